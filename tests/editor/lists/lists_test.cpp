// The list widgets on an Xvfb of the test's own, driven by mouse and key
// events given to the windows' peers as the X event loop gives them: the
// variable-height list's geometry, scrolling on selection, keys, selection
// trimming and drags; the sectioned list's mapping, header clicks, default
// colours and selection walks. Pictures are kept in the build folder's
// artefacts/lists.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <set>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/lists/data_tree.h"
#include "editor/lists/hierarchical_list_box.h"
#include "editor/lists/hierarchical_table_list_box.h"
#include "editor/lists/hypertext.h"
#include "editor/lists/irregular_list_box.h"
#include "displaced_class.h"
#include "event_window.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"
#include "quiet_core_table.h"
#include "test_support.h"
#include "toolkit_display.h"

namespace {

using qor::test::gui_session;

// The display is one session shared by the fixtures, asked for at 1024 by 768 with 24-bit colour.
// The windows sit at 40, 40 and reach at most 600 high, so their rows and edges lie on the screen.
// The fixture asks this session whether it is ready before a test body runs.
gui_session &session() { return qor::test::shared_gui_session("1024x768x24"); }

using Type = juce::MouseInputSource::InputSourceType;

// The modifiers of a pointer event with the left button held. Tests pass this or an empty set to
// the window's pointer call: empty, left, left, empty at successive points is a hover, a press, a
// drag and a release.
juce::ModifierKeys left() { return juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier); }

using Window = qor::test::event_window;

class Fixture : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, but googletest still calls TearDown. The
    // derived fixtures must therefore cope with members that were never made, which resetting a
    // null unique_ptr does. A derived SetUp that does more work has to ask IsSkipped itself, since
    // the skip returns from this function only.
    void SetUp() override {
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
    }
};

void keep(const juce::Image &image, const std::string &name) { qor::test::keep_png(image, "lists", name); }

// Compares the three colour channels one by one and ignores alpha. With the default tolerance a
// red of 40 matches 44 but not 45, and one channel too far off is enough to fail.
bool near(juce::Colour a, juce::Colour b, int tolerance = 4) {
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// --- Variable-height list ---------------------------------------------------------------------------

struct LinesModel final : juce::IrregularListBoxModel {
    // One entry for each row, holding how many text lines high it is. The vector's size is the row
    // count, so a test changes the list by changing this and then calling one of the box's update
    // methods.
    std::vector<int> lines;
    // The row handed over by each selection callback, in order of arrival. A test clears it before
    // the step it measures, so that the size counts the callbacks of that step.
    std::vector<int> selections;
    std::vector<int> moved;
    // What the list is told to drag. It starts as a void var, with which no drag begins.
    juce::var description;
    int backgrounds = 0;
    int painted = 0;

    // Counts questions and not rows, so reading one row twice shows as two. The partial update
    // test rests on this.
    int asked = 0;  // line counts asked for

    int getNumRows() override { return static_cast<int>(lines.size()); }
    // The counter goes up before the range is checked, so questions about rows that do not exist
    // are counted too. Those get one line as their answer and never index the vector.
    int getLinesForRow(int row) override {
        ++asked;
        return row >= 0 && row < getNumRows() ? lines[static_cast<size_t>(row)] : 1;
    }
    void paintListBoxItem(int row, juce::Graphics &g, int, int, bool selected) override {
        // A negative row is a component that stands for no row. It stays unpainted and is not
        // counted.
        if (row < 0) return;
        ++painted;
        // Selection wins over the striping: a selected row is blue whatever its number, and
        // otherwise odd rows are grey and even rows white. The picture test looks for this blue.
        g.fillAll(selected ? juce::Colour(40, 90, 200) : (row % 2 ? juce::Colour(230, 230, 230) : juce::Colours::white));
        g.setColour(juce::Colours::black);
        g.drawText(juce::String(row), 4, 0, 60, 20, juce::Justification::centredLeft);
    }
    void selectedRowsChanged(int last) override { selections.push_back(last); }
    void listBoxItemMouseMoved(int row, const juce::MouseEvent &) override { moved.push_back(row); }
    void paintBackground(juce::Graphics &, int, int, int, int) override { ++backgrounds; }
    juce::var getDragSourceDescription(const juce::SparseSet<int> &) override { return description; }
};

class IrregularList : public Fixture {
protected:
    // A list of the rows given, line height 22, in a window; the view is
    // `height` high.
    void show(std::vector<int> lines, int height, bool multiple = false) {
        // The model is filled before the box exists, and the updateContent below then has the
        // final line counts to measure.
        model.lines = std::move(lines);
        window = std::make_unique<Window>(juce::Rectangle<int>(40, 40, 200, height));
        box = std::make_unique<juce::IrregularListBox>("list", &model);
        box->setMultipleSelectionEnabled(multiple);
        box->setBounds(0, 0, 200, height);
        window->addAndMakeVisible(box.get());
        box->updateContent();
        // Pending window events and asynchronous updates are let through before focus is asked
        // for. Key events go to the focused component, so the key tests depend on the assertion
        // after it.
        gui_session::dispatch_for(20);
        ASSERT_TRUE(window->focus(*box));
    }
    // The box is taken down while its parent window still lives, and the model, a member of the
    // fixture, outlives both. Keep this order, since the box holds a pointer to the model.
    void TearDown() override {
        box.reset();
        window.reset();
    }
    // The content coordinate shown at the top of the view: 0 when unscrolled, and content height
    // minus view height when scrolled to the end.
    int viewY() const { return box->getViewport()->getViewPositionY(); }

    LinesModel model;
    std::unique_ptr<Window> window;
    std::unique_ptr<juce::IrregularListBox> box;
};

// With 22 pixels a line, rows of 1, 3 and 2 lines start at 0, 22 and 22 + 66 = 88, and end at 132.
// The same figures are checked in the box's own arithmetic, in the scrolled component and in a
// row's component.
TEST_F(IrregularList, RowsSitAtTheirSummedLineHeights) {
    show({1, 3, 2}, 200);
    EXPECT_EQ(box->getRowTop(0), 0);
    EXPECT_EQ(box->getRowTop(1), 22);
    EXPECT_EQ(box->getRowTop(2), 88);
    EXPECT_EQ(box->getContentHeight(), 132);
    EXPECT_EQ(box->getViewport()->getViewedComponent()->getHeight(), 132);
    // The row components on screen carry the same geometry.
    auto *second = box->getComponentForRowNumber(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getBounds(), juce::Rectangle<int>(0, 22, box->getViewport()->getViewWidth(), 66));
    // A row owns its top pixel but not the one at its bottom edge: 87 is still row 1 and 88 is
    // already row 2. The content height itself, 132, lies past the last row and gives -1.
    EXPECT_EQ(box->getRowContainingContentY(87), 1);
    EXPECT_EQ(box->getRowContainingContentY(88), 2);
    EXPECT_EQ(box->getRowContainingContentY(132), -1);

    // Line heights below 1 are raised to 1, so 0 and -5 both act as 1. Setting one measures the
    // content again at once: six lines at height 30 make 180 without a call to updateContent.
    for (const auto &[asked, got] : std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 2}, {-5, 1}, {30, 30}}) {
        box->setLineHeight(asked);
        EXPECT_EQ(box->getLineHeight(), got) << asked;
        EXPECT_EQ(box->getContentHeight(), 6 * got) << asked;
    }
}

// Appending reads the line counts of the rows from the first changed one on;
// a whole update reads them all again.
TEST_F(IrregularList, UpdatingFromARowAsksOnlyTheRowsFromThere) {
    show(std::vector<int>(1000, 1), 200);
    // The first full measurement has already asked about all the rows, so the count starts afresh
    // for the partial update.
    model.asked = 0;
    model.lines[999] = 2;       // the last row re-measured
    model.lines.push_back(3);   // and one appended
    model.lines[10] = 5;        // changed above: not read by the partial update
    box->updateContentFrom(999);
    // Only rows 999 and 1000 are asked about. Row 10 still counts as one line, so row 1000 starts
    // after 999 + 2 = 1001 lines and the content is 1004 lines high.
    EXPECT_EQ(model.asked, 2);
    EXPECT_EQ(box->getNumRows(), 1001);
    EXPECT_EQ(box->getRowTop(1000), 1001 * 22);
    EXPECT_EQ(box->getContentHeight(), 1004 * 22);

    // The full update now sees the 5 lines of row 10 in place of 1, which adds four: 1004 becomes
    // 1008.
    box->updateContent();
    EXPECT_EQ(box->getContentHeight(), 1008 * 22);
    for (int from : {-3, 5000}) {  // out of range: from the top, or nothing kept past the end
        model.asked = 0;
        box->updateContentFrom(from);
        EXPECT_EQ(box->getContentHeight(), 1008 * 22) << from;
        // A start of -3 reads all 1001 rows from the top. A start of 5000 reads none, and the
        // heights already measured stay valid.
        EXPECT_EQ(model.asked, from < 0 ? 1001 : 0) << from;
    }
}

TEST_F(IrregularList, AClickOnThePartlyShownBottomRowDoesNotScrollButDownDoes) {
    // Rows of 1, 3 and 2 lines in a view 100 high: row 2 (88 to 132) is the
    // last wholly visible index though only partly shown.
    show({1, 3, 2, 1, 1}, 100);
    // Y 95 is inside row 2, whose top is at 88, while the view ends at 100. The click selects the
    // row and must leave the scroll position alone, or the row would jump away under the pointer.
    window->click(*box, {50, 95});
    EXPECT_TRUE(box->isRowSelected(2));
    EXPECT_EQ(viewY(), 0);

    // Row 1 spans 22 to 88 and is wholly in view, so selecting it does not scroll. That gives the
    // key press below a known starting point at offset 0.
    box->selectRow(1);
    ASSERT_EQ(viewY(), 0);
    window->key(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_TRUE(box->isRowSelected(2));
    EXPECT_EQ(viewY(), 132 - 100);  // the row's bottom at the view's bottom
}

TEST_F(IrregularList, KeysMoveBySelectionRules) {
    // Ten one-line rows, three on screen (66 high).
    show(std::vector<int>(10, 1), 66);
    // Down with nothing selected selects row 1.
    window->key(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_EQ(box->getLastRowSelected(), 1);

    box->selectRow(0);
    window->key(juce::KeyPress(juce::KeyPress::pageDownKey));
    EXPECT_EQ(box->getLastRowSelected(), 4);  // the visible row count: three rows plus one
    // A page is four rows here, as the press before it moved from 0 to 4. From 4 the next presses
    // give 8, then 12 cut to 9, and the third stays at 9.
    for (int i = 0; i < 3; ++i) window->key(juce::KeyPress(juce::KeyPress::pageDownKey));
    EXPECT_EQ(box->getLastRowSelected(), 9);  // bounded by the last row
    // Ten rows of 22 are 220 high. With a view of 66 the largest offset is 154, which puts the
    // last row's bottom at the view's bottom.
    EXPECT_EQ(viewY(), 10 * 22 - 66);
    window->key(juce::KeyPress(juce::KeyPress::homeKey));
    EXPECT_EQ(box->getLastRowSelected(), 0);
    EXPECT_EQ(viewY(), 0);
    window->key(juce::KeyPress(juce::KeyPress::endKey));
    EXPECT_EQ(box->getLastRowSelected(), 9);
    window->key(juce::KeyPress(juce::KeyPress::upKey));
    EXPECT_EQ(box->getLastRowSelected(), 8);
    // Multiple selection is off, so each key has moved the one selected row and left nothing
    // selected behind it.
    EXPECT_EQ(box->getSelectedRows().size(), 1);
}

// Row 2 is the anchor of the ranges. Two shifted downs reach row 4 and select 2 to 4, three rows;
// shifted End keeps the anchor and extends to row 9, eight rows. The command modifier is Ctrl on
// Linux, and with A it takes in the rows above the anchor as well.
TEST_F(IrregularList, ShiftKeysSelectRangesWithMultipleSelection) {
    show(std::vector<int>(10, 1), 66, true);
    box->selectRow(2);
    window->key(juce::KeyPress(juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0));
    window->key(juce::KeyPress(juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ(box->getSelectedRows().size(), 3);
    EXPECT_EQ(box->getLastRowSelected(), 4);
    window->key(juce::KeyPress(juce::KeyPress::endKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ(box->getSelectedRows().size(), 8);  // rows 2 to 9
    window->key(juce::KeyPress('a', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ(box->getSelectedRows().size(), 10);
}

TEST_F(IrregularList, RowsRemovedBelowASelectionLeaveIt) {
    show(std::vector<int>(8, 2), 200, true);
    box->selectRow(2);
    box->selectRangeOfRows(2, 6);
    ASSERT_EQ(box->getSelectedRows().size(), 5);
    // Selecting the range has already called the model. Clearing the record leaves only the
    // callback that the trimming itself causes.
    model.selections.clear();
    model.lines.resize(4);
    box->updateContent();
    // With four rows left, the selection 2 to 6 is cut to those that still exist. The model hears
    // of it once, with row 2 as the row passed.
    EXPECT_EQ(box->getSelectedRows().size(), 2);  // rows 2 and 3
    ASSERT_EQ(model.selections.size(), 1u);
    EXPECT_EQ(model.selections[0], 2);
    // Growing back does not select the rows again.
    model.lines.resize(8, 2);
    box->updateContent();
    EXPECT_EQ(box->getSelectedRows().size(), 2);
}

TEST_F(IrregularList, AnEmptyListShowsOneComponentForNoRow) {
    show({}, 100);
    EXPECT_EQ(box->getContentHeight(), 0);
    // With no rows there is nothing for Down to land on. The last selected row stays -1, where a
    // filled list would have selected row 1, and a click inside the view selects nothing either.
    window->key(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_EQ(box->getLastRowSelected(), -1);
    window->click(*box, {50, 50});
    EXPECT_TRUE(box->getSelectedRows().isEmpty());
}

// Counts the drags that begin below it. A JUCE component looks for its drag container among its
// parents, so the list has to be put inside this one for a drag to be possible at all.
struct DragContainer final : juce::Component, juce::DragAndDropContainer {
    int started = 0;
    void dragOperationStarted(const juce::DragAndDropTarget::SourceDetails &) override { ++started; }
};

TEST_F(IrregularList, DragsStartOnlyWithADescription) {
    for (const auto &[description, starts] :
         std::vector<std::pair<juce::var, bool>>{{juce::var(), false}, {juce::var(""), false}, {juce::var("rows"), true}}) {
        // The description is set before the list is made. A void var and an empty string both mean
        // no drag, and only the text "rows" starts one.
        model.description = description;
        show({1, 1, 1}, 100);
        // The list moves from the window into the container, which fills the same area. The points
        // used below keep their meaning after the change of parent.
        window->removeChildComponent(box.get());
        DragContainer container;
        container.setBounds(window->getLocalBounds());
        window->addAndMakeVisible(container);
        container.addAndMakeVisible(box.get());
        box->selectRow(0);
        window->pointer(*box, {50, 10}, {});
        window->pointer(*box, {50, 10}, left());
        // Eight moves with the button held take the pointer from 12 to 54 in steps of 6, starting
        // from a press at 10. That is a long enough path to count as a drag and not as a shaky
        // click.
        for (int y = 12; y < 60; y += 6) window->pointer(*box, {50, y}, left());
        window->pointer(*box, {50, 60}, {});
        EXPECT_EQ(container.started, starts ? 1 : 0) << description.toString();
        // A drag that did start is given time to end before the components it refers to are taken
        // apart.
        if (container.isDragAndDropActive()) gui_session::dispatch_for(50);
        // The container is a local that dies at the end of each round and the box belongs to the
        // fixture. The box is taken out and destroyed first, so that the next call to show begins
        // with nothing left over.
        container.removeChildComponent(box.get());
        box.reset();
        window.reset();
    }
}

TEST_F(IrregularList, TheModelHearsPointerMovesAndPaintsTheBackground) {
    show({1, 3, 2}, 200);
    window->repaint();
    // Painting happens in the event loop after repaint, so the test waits for the first background
    // call and does not expect it at once.
    gui_session::dispatch_until([this] { return model.backgrounds > 0; });
    EXPECT_GT(model.backgrounds, 0);
    // The points fall in row 1 (22 to 88), in row 2 (88 to 132) and below the content. The last
    // pointer call leaves the window.
    window->pointer(*box, {50, 30}, {});
    window->pointer(*box, {50, 100}, {});
    window->pointer(*box, {50, 170}, {});  // below the rows: the box itself
    window->pointer(*window, {-100, -100}, {});
    ASSERT_GE(model.moved.size(), 3u);
    EXPECT_EQ(model.moved[0], 1);
    // Row 2 is looked for anywhere in the record, because the model may be told of more than one
    // move for a step. Only the first entry and the last one are fixed.
    EXPECT_NE(std::find(model.moved.begin(), model.moved.end(), 2), model.moved.end());
    EXPECT_EQ(model.moved.back(), -1);
}

TEST_F(IrregularList, PictureOfRowsOfOneThreeAndTwoLines) {
    show({1, 3, 2}, 150, true);
    box->selectRangeOfRows(0, 2);
    const juce::Image picture = box->createComponentSnapshot(box->getLocalBounds());
    keep(picture, "irregular_list.png");
    const juce::Colour selected(40, 90, 200);
    // X 150 is to the right of the row numbers, which end at 64, so only the fill is sampled. The
    // heights take in row 0 at 10, row 1 at 30 and 80, and row 2 at 100 and 130.
    for (int y : {10, 30, 80, 100, 130}) EXPECT_TRUE(near(picture.getPixelAt(150, y), selected)) << y;
    EXPECT_FALSE(near(picture.getPixelAt(150, 140), selected));  // below the content
}

// --- Sectioned list ---------------------------------------------------------------------------------

struct Section {
    // Tests fill this struct by position, as in {"a", 25, true, false, true, false, 0}. Adding or
    // moving a field changes the meaning of those lists without a compile error wherever the types
    // still convert.
    std::string name;
    int rows = 0;
    bool open = true;
    bool showsAll = false;
    bool header = true;
    bool selectable = false;
    // How many rows an open section shows before it is cut short; 0 means no limit. The two models
    // read the default differently: the list model takes 20 as a request for the base class's own
    // answer, and the table model returns it as it is.
    int showing = 20;
};

struct SectionsModel : HierarchicalListBoxModel {
    std::vector<Section> sections;
    bool circular = true;
    bool topSelectable = false;
    bool swallowHeaderClicks = false;
    int topSelected = 0;
    // Item clicks as section and row within the section. Header clicks do not come here.
    std::vector<std::pair<void *, int>> clicked;
    std::vector<std::pair<void *, int>> returns;

    // The box passes sections around as opaque pointers, and here they are the addresses of vector
    // elements. Adding or removing sections while a box still holds such pointers would move or
    // end the elements behind them.
    Section *at(void *s) { return static_cast<Section *>(s); }
    int getNumSections() override { return static_cast<int>(sections.size()); }
    void *getSectionAtIndex(int i) override { return &sections[static_cast<size_t>(i)]; }
    bool sectionHeaderIsSelectable(void *s) override { return at(s)->selectable; }
    bool isSectionOpen(void *s) override { return at(s)->open; }
    void sectionSetOpen(void *s, bool open) override { at(s)->open = open; }
    bool sectionShowsAll(void *s) override { return at(s)->showsAll; }
    void sectionSetShowsAll(void *s, bool all) override { at(s)->showsAll = all; }
    bool isSectionHeaderVisible(void *s) override { return at(s)->header; }
    int getNumRowsForSection(void *s) override { return at(s)->rows; }
    juce::String getSectionHeaderName(void *s) override { return at(s)->name; }
    // Any value but 20 replaces the base class's answer, so a test can set a limit of 3 or 0 while
    // other sections run through the real default.
    int getSectionDefaultShowingItemCount(void *s) override {
        return at(s)->showing == 20 ? HierarchicalListBoxModel::getSectionDefaultShowingItemCount(s) : at(s)->showing;
    }
    // Only the text is filled in, as the section's name and the row within it. The images and the
    // second string keep what the caller gave them.
    void getSectionItem(void *s, int row, juce::Image &, juce::Image *, juce::String &text,
                        juce::String &) override {
        text = juce::String(at(s)->name) + " " + juce::String(row);
    }
    void topWasSelected() override { ++topSelected; }
    bool getSelectionIsCircular() override { return circular; }
    bool getTopIsSelectable() override { return topSelectable; }
    // Returning true says that the model has dealt with the click, and the box then neither
    // toggles the section nor switches its length.
    bool sectionHeaderClicked(void *, const juce::MouseEvent &) override { return swallowHeaderClicks; }
    void sectionItemClicked(void *s, int row, const juce::MouseEvent &) override { clicked.emplace_back(s, row); }
    void returnKeyPressed(void *s, int row) override { returns.emplace_back(s, row); }
};

class SectionedList : public Fixture {
protected:
    void show(int height = 400) {
        window = std::make_unique<Window>(juce::Rectangle<int>(40, 40, 300, height));
        box = std::make_unique<HierarchicalListBox>("sections", &model);
        // The sectioned box is not itself the component shown. Its inner list box is, so bounds,
        // parent and content updates are given to that one.
        box->listBox.setBounds(0, 0, 300, height);
        window->addAndMakeVisible(box->listBox);
        box->listBox.updateContent();
        gui_session::dispatch_for(20);
    }
    void TearDown() override {
        box.reset();
        window.reset();
    }
    // The picture of one flat row as the box paints it.
    juce::Image row_picture(int row, bool selected = false) {
        // The row is painted straight into an image through the box's paint method. Colours can be
        // read this way without scrolling, repainting or waiting for the event loop.
        juce::Image image(juce::Image::RGB, 300, 20, true);
        juce::Graphics g(image);
        box->paintListBoxItem(row, g, 300, 20, selected);
        return image;
    }
    void click_row(int row, int x) {
        // The row's area is asked for relative to the list box and not to its scrolled content,
        // because the click is given in the list box's coordinates. The caller chooses x, since a
        // header reacts differently along its width.
        const auto area = box->listBox.getRowPosition(row, true);
        window->click(box->listBox, {x, area.getCentreY()});
    }
    // The same address that the model hands to the box, so it can be compared directly with what
    // the box reports.
    void *section(int i) { return &model.sections[static_cast<size_t>(i)]; }

    SectionsModel model;
    std::unique_ptr<Window> window;
    std::unique_ptr<HierarchicalListBox> box;
};

TEST_F(SectionedList, RowsMapToSectionsAndBack) {
    // In flat rows, a has its header at 0 and items at 1 to 3, and the hidden closed section takes
    // no row. Section b has its header at 4 and 20 of its 25 items at 5 to 24, c only its header
    // at 25, and d, without a header, its items at 26 and 27.
    model.sections = {{"a", 3}, {"hidden", 4, false, false, false}, {"b", 25}, {"c", 2, false}, {"d", 2, true, false, false}};
    show();
    // a: header + 3; hidden: nothing; b: header + 20; c: header; d: 2 rows.
    EXPECT_EQ(box->getNumRows(), 4 + 0 + 21 + 1 + 2);
    struct Case {
        int row;
        int section;  // -1: none
        int inSection;
        bool header;
    };
    for (const Case &c : std::vector<Case>{{0, 0, -1, true}, {3, 0, 2, false}, {4, 2, -1, true}, {24, 2, 19, false},
                                           {25, 3, -1, true}, {26, 4, 0, false}, {27, 4, 1, false}, {28, -1, 7, false}}) {
        void *s = nullptr;
        // The starting values show what the call writes. For flat row 28, past the end, the row
        // keeps its 7, while the section stays null and the header flag is turned off.
        int r = 7;
        bool header = true;
        box->rowToSectionAndRow(c.row, s, r, header);
        EXPECT_EQ(s, c.section < 0 ? nullptr : section(c.section)) << c.row;
        EXPECT_EQ(r, c.inSection) << c.row;
        EXPECT_EQ(header, c.header) << c.row;
        if (c.section >= 0) {
            int back = -1;
            // The way back is checked for each row that exists: section and row within it, with -1
            // for the header, must give the flat row the loop started from.
            box->sectionAndRowToRow(section(c.section), c.inSection, back);
            EXPECT_EQ(back, c.row);
        }
    }
}

TEST_F(SectionedList, EmptyModelsHaveNoRowsAndWalkNowhere) {
    show();
    EXPECT_EQ(box->getNumRows(), 0);
    // With no rows the walk has to end at once. It also must not fall through to the top item,
    // which the zero count below confirms.
    box->selectNext();
    box->selectPrevious();
    EXPECT_EQ(box->listBox.getNumSelectedRows(), 0);
    EXPECT_EQ(model.topSelected, 0);
}

TEST_F(SectionedList, HeaderClicksShowMoreAndToggleOpen) {
    model.sections = {{"results", 25}};
    // At 600 high, all 26 rows of 20 pixels fit. The clicks on rows therefore never depend on
    // scrolling.
    show(600);
    ASSERT_EQ(box->getNumRows(), 21);
    EXPECT_EQ(model.getSectionHeaderShowMoreText(section(0)), "Show More");
    // X 100 lies outside the triangle, so the click switches the length: 1 + 20 rows become 1 +
    // 25. The clicks at 17 and 5 hit the triangle and toggle the section.
    click_row(0, 100);
    EXPECT_EQ(box->getNumRows(), 26);
    EXPECT_TRUE(model.sections[0].showsAll);
    EXPECT_EQ(model.getSectionHeaderShowMoreText(section(0)), "Show Less");
    click_row(0, 17);
    EXPECT_FALSE(model.sections[0].open);
    EXPECT_EQ(box->getNumRows(), 1);
    click_row(0, 5);
    // Opening again gives 26 rows and not 21, because closing the section did not reset its choice
    // to show everything.
    EXPECT_EQ(box->getNumRows(), 26);
    // A model that handles header clicks itself changes nothing here.
    model.swallowHeaderClicks = true;
    click_row(0, 14);  // not a double click with the last one
    click_row(0, 100);
    EXPECT_TRUE(model.sections[0].open);
    EXPECT_EQ(box->getNumRows(), 26);
    // Item clicks reach the model with the row in the section.
    click_row(3, 100);
    ASSERT_EQ(model.clicked.size(), 1u);
    EXPECT_EQ(model.clicked[0].second, 2);
}

TEST_F(SectionedList, ShortSectionsAndUnlimitedOnesHaveNoSwitch) {
    // Section a has a limit of 0 and shows all 25 rows; b has 5 rows, fewer than the default
    // limit. Neither has anything to hide, so no switch is offered and a click where it would be
    // changes nothing.
    model.sections = {{"a", 25, true, false, true, false, 0}, {"b", 5}};
    show();
    EXPECT_EQ(box->getNumRows(), 26 + 6);
    EXPECT_FALSE(model.sectionShowsMoreOrLess(section(0)));
    EXPECT_FALSE(model.sectionShowsMoreOrLess(section(1)));
    click_row(0, 100);  // nothing to switch
    EXPECT_FALSE(model.sections[0].showsAll);
}

TEST_F(SectionedList, DefaultColoursAndHeaderPainting) {
    model.sections = {{"a", 25}};
    show();
    // X 250 is to the right of the text and y 2 near the top edge, so the pixel holds the plain
    // background. Striping follows the row within the section and not the flat row: flat row 1 is
    // item 0 and gets the grey.
    EXPECT_EQ(row_picture(1).getPixelAt(250, 2), juce::Colour(245, 245, 245));  // row 0 of the section
    EXPECT_EQ(row_picture(2).getPixelAt(250, 2), juce::Colours::white);        // row 1
    EXPECT_EQ(row_picture(2, true).getPixelAt(250, 2), juce::Colour(173, 216, 230));
    const juce::Image header = row_picture(0);
    EXPECT_EQ(header.getPixelAt(5, 2), juce::Colour(211, 211, 211));
    // The closed triangle's middle is filled with the header text colour.
    EXPECT_TRUE(near(header.getPixelAt(13, 10), juce::Colour(85, 85, 85), 30));
    keep(header, "section_header.png");
}

TEST_F(SectionedList, WalksWrapStopOrGoToTheTop) {
    struct Case {
        bool circular, topSelectable;
        int expectedRow;  // after selectNext from the last row
        int topCalls;
    };
    // All cases start from flat row 4, the last item. With a selectable top the walk ends there
    // and no row stays selected, which reads as -1. Without one it wraps past header 0 to row 1,
    // and when it is not circular it stays at 4.
    for (const Case &c : std::vector<Case>{{true, true, -1, 1}, {true, false, 1, 0}, {false, false, 4, 0}}) {
        model = SectionsModel();
        model.sections = {{"a", 2}, {"b", 1}};  // rows: header, 0, 1, header, 0
        model.circular = c.circular;
        model.topSelectable = c.topSelectable;
        show();
        box->listBox.selectRow(4);
        box->selectNext();
        EXPECT_EQ(box->listBox.getSelectedRow(0), c.expectedRow) << c.circular << c.topSelectable;
        EXPECT_EQ(model.topSelected, c.topCalls);
        // The box points at the model, so it is destroyed before the next round assigns a new
        // model over the old one. The same holds for the case after the loop.
        box.reset();
        window.reset();
    }
    // selectPrevious from row 1 under a non-selectable first header is the top.
    model = SectionsModel();
    model.sections = {{"a", 2}, {"b", 1}};
    model.topSelectable = true;
    show();
    box->listBox.selectRow(1);
    box->selectPrevious();
    EXPECT_EQ(model.topSelected, 1);
    EXPECT_EQ(box->listBox.getNumSelectedRows(), 0);
    // Down and up keys steer the walk; headers are skipped.
    model.topSelectable = false;
    box->listBox.selectRow(2);
    EXPECT_TRUE(box->otherKeyPressed(juce::KeyPress(juce::KeyPress::downKey), 2));
    EXPECT_EQ(box->listBox.getSelectedRow(0), 4);
    EXPECT_TRUE(box->otherKeyPressed(juce::KeyPress(juce::KeyPress::upKey), 4));
    EXPECT_EQ(box->listBox.getSelectedRow(0), 2);
}

TEST_F(SectionedList, AllHeaderListsEndAfterOnePass) {
    // Two closed sections leave two header rows that cannot be selected. As the walk is circular
    // by default, it could go round for ever; it must stop after one pass in either direction.
    model.sections = {{"a", 3, false}, {"b", 2, false}};
    show();
    box->selectNext();
    box->selectPrevious();
    EXPECT_EQ(box->listBox.getNumSelectedRows(), 0);
}

TEST_F(SectionedList, ReturnOnAHeaderGivesRowMinusOne) {
    model.sections = {{"a", 2}};
    show();
    box->returnKeyPressed(0);
    box->returnKeyPressed(2);
    // Flat row 9 does not exist, as the list has rows 0 to 2. The model is still called, with a
    // null section, so a model has to test the section before using it.
    box->returnKeyPressed(9);
    ASSERT_EQ(model.returns.size(), 3u);
    EXPECT_EQ(model.returns[0], std::make_pair(section(0), -1));
    EXPECT_EQ(model.returns[1], std::make_pair(section(0), 1));
    EXPECT_EQ(model.returns[2].first, nullptr);
}

TEST_F(SectionedList, EachBoxKeepsItsOwnTransformedRows) {
    model.sections = {{"a", 5}, {"b", 5}};
    show();
    SectionsModel other;
    other.sections = {{"x", 5}};
    HierarchicalListBox second("second", &other);
    juce::SparseSet<int> rows;
    // A juce range leaves out its end, so these are flat rows 8 and 9. Section b has its header at
    // 6 and its first item at 7, which makes them items 1 and 2.
    rows.addRange({8, 10});  // rows 1 and 2 of section b
    void *s1 = nullptr;
    void *s2 = nullptr;
    // The result is a reference to a set kept by the box. It is read only after the second box has
    // transformed its own rows: a set shared between boxes would by then hold item 0 of the other
    // model.
    const auto &mine = box->transformRows(rows, s1);
    juce::SparseSet<int> theirs;
    theirs.addRange({1, 2});
    second.transformRows(theirs, s2);
    EXPECT_EQ(s1, section(1));
    EXPECT_EQ(s2, &other.sections[0]);
    ASSERT_EQ(mine.size(), 2);
    EXPECT_EQ(mine[0], 1);
    EXPECT_EQ(mine[1], 2);
}

TEST_F(SectionedList, PictureOfOpenClosedAndShortenedSections) {
    // The eight flat rows are: header 0, items at 1 and 2, the closed header 3, header 4 and the
    // first three of 25 items at 5 to 7.
    model.sections = {{"open", 2}, {"closed", 4, false}, {"shortened", 25, true, false, true, false, 3}};
    show(200);
    box->listBox.selectRow(1);
    window->repaint();
    gui_session::dispatch_for(50);
    const juce::Image picture = box->listBox.createComponentSnapshot(box->listBox.getLocalBounds());
    keep(picture, "sectioned_list.png");
    // Rows 20 high: header, 2 rows, closed header, header, 3 rows.
    EXPECT_EQ(picture.getPixelAt(250, 5), juce::Colour(211, 211, 211));
    // Y 25 is in the selected flat row 1, so the selection colour covers the grey stripe that item
    // 0 would otherwise have. The same stripe shows unselected at 105, for item 0 of the last
    // section.
    EXPECT_EQ(picture.getPixelAt(250, 25), juce::Colour(173, 216, 230));
    EXPECT_EQ(picture.getPixelAt(150, 45), juce::Colours::white);
    EXPECT_EQ(picture.getPixelAt(150, 65), juce::Colour(211, 211, 211));
    EXPECT_EQ(picture.getPixelAt(150, 85), juce::Colour(211, 211, 211));
    EXPECT_EQ(picture.getPixelAt(150, 105), juce::Colour(245, 245, 245));
    EXPECT_EQ(box->getNumRows(), 8);
}


// --- Sectioned table --------------------------------------------------------------------------------

struct TableModel : HierarchicalTableListBoxModel {
    std::vector<Section> sections;
    std::vector<std::string> events;
    std::vector<std::pair<void *, int>> returns;
    // Counts how often the table reports that no item is selected any more. Selecting a section
    // header also leads to it.
    int unselected = 0;
    // When set, the list is refreshed as soon as a section changes, as the
    // data view's clients refresh theirs.
    HierarchicalTableListBox *refreshing = nullptr;

    Section *at(void *s) { return static_cast<Section *>(s); }
    int getNumSections() override { return static_cast<int>(sections.size()); }
    void *getSectionAtIndex(int i) override { return &sections[static_cast<size_t>(i)]; }
    bool isSectionOpen(void *s) override { return at(s)->open; }
    // The new state is stored before the refresh, since updateContent asks the model which
    // sections are open. With the two lines swapped the list would be built from the old state.
    // The same order holds for showing all rows.
    void sectionSetOpen(void *s, bool open) override {
        at(s)->open = open;
        if (refreshing) refreshing->updateContent();
    }
    bool sectionShowsAll(void *s) override { return at(s)->showsAll; }
    void sectionSetShowsAll(void *s, bool all) override {
        at(s)->showsAll = all;
        if (refreshing) refreshing->updateContent();
    }
    bool isSectionHeaderVisible(void *s) override { return at(s)->header; }
    bool sectionHeaderDrawsGradient(void *) override { return false; }
    int getNumRowsForSection(void *s) override { return at(s)->rows; }
    juce::String getSectionHeaderName(void *s) override { return at(s)->name; }
    int getSectionDefaultShowingItemCount(void *s) override { return at(s)->showing; }
    juce::Image getSectionHeaderIcon(void *) override { return {}; }
    juce::Font getSectionHeaderFont(void *) override { return juce::Font(15.0f); }
    void paintSectionCell(juce::Graphics &, void *, int, int, int, int, bool) override {}
    void paintSectionRowBackground(juce::Graphics &g, void *, int, int, int, bool selected) override {
        g.fillAll(selected ? juce::Colour(173, 216, 230) : juce::Colours::white);
    }
    // By the JUCE convention the cell's former component belongs to this call. It is deleted here,
    // and null says that the cell has none now; deleting a null pointer does nothing.
    juce::Component *refreshComponentForSectionCell(void *, int, int, bool, juce::Component *existing) override {
        delete existing;
        return nullptr;
    }
    void sectionCellClicked(void *, int, int, const juce::MouseEvent &) override {}
    void sectionCellDoubleClicked(void *, int, int, const juce::MouseEvent &) override {}
    void backgroundClicked(const juce::MouseEvent &) override {}
    void sortOrderChanged(int, bool) override {}
    juce::String getSectionCellTooltip(void *, int, int) override { return {}; }
    juce::String getBackgroundTooltip() override { return {}; }
    juce::String getSectionDragSourceDescription(void *, const juce::SparseSet<int> &) override { return {}; }
    void mouseEnteredSectionCell(void *, int row, int column, const juce::MouseEvent &) override {
        events.push_back("enter " + std::to_string(row) + " " + std::to_string(column));
    }
    void mouseExitedSectionCell(void *, int row, int column, const juce::MouseEvent &) override {
        events.push_back("exit " + std::to_string(row) + " " + std::to_string(column));
    }
    // Repeated moves in one cell are folded into one entry, because one pointer step may be
    // reported more than once. Only a direct repeat is dropped: a move in the same cell after an
    // exit and an enter is recorded again.
    void mouseMovedInSectionCell(void *, int row, int column, const juce::MouseEvent &) override {
        const std::string e = "move " + std::to_string(row) + " " + std::to_string(column);
        if (events.empty() || events.back() != e) events.push_back(e);
    }
    void paintBackground(juce::Graphics &, int, int, int, int) override {}
    // Row -1 stands for the section's header, as in the list model.
    void returnKeyPressedInSection(void *s, int row) override { returns.emplace_back(s, row); }
    void deleteKeyPressedInSection(void *, int) override {}
    bool otherKeyPressedInSection(const juce::KeyPress &, void *, int) override { return false; }
    bool keyPressedWhenNothingSelected(const juce::KeyPress &) override { return false; }
    bool ignoreAllKeyPresses() override { return false; }
    juce::Colour getSectionHeaderBackgroundColour(void *, bool) override { return juce::Colour(211, 211, 211); }
    juce::Colour getSectionHeaderTextColour(void *, bool) override { return juce::Colour(85, 85, 85); }
    juce::Colour getSectionItemBackgroundColour(void *, int, bool) override { return juce::Colours::white; }
    void getSectionHeaderOutline(bool &, bool &) override {}
    juce::Colour getSectionHeaderOutlineColour(void *, bool) override { return juce::Colours::black; }
    void selectedRowsChangedInSection(void *, int) override {}
    void allRowsUnselected() override { ++unselected; }
    // A fixed width that differs from the widths of the three columns in the fixture, so a column
    // that was resized can be told from one that was not.
    int getColumnAutoSizeWidthForSection(void *, int) override { return 80; }
};

class SectionedTable : public Fixture {
protected:
    void show(int height = 400) {
        window = std::make_unique<Window>(juce::Rectangle<int>(40, 40, 400, height));
        box = std::make_unique<HierarchicalTableListBox>("table", &model);
        // The three columns are together 310 wide in a table of 400. The strip from 310 on belongs
        // to no column, and the picture test samples it to see that fills run across the whole
        // row.
        auto &header = box->getHeader();
        header.addColumn("one", 1, 100);
        header.addColumn("two", 2, 120);
        header.addColumn("three", 3, 90);
        box->setBounds(0, 0, 400, height);
        window->addAndMakeVisible(box.get());
        box->updateContent();
        gui_session::dispatch_for(30);
        ASSERT_TRUE(window->focus(*box));
    }
    void TearDown() override {
        box.reset();
        window.reset();
    }
    void *section(int i) { return &model.sections[static_cast<size_t>(i)]; }
    // The section header components on the header row, by column id.
    std::map<int, juce::Component *> header_cells(int row) {
        // A cell without a component, or with one of another type, is left out of the map: the
        // cast gives null for both. The map's size is therefore the number of header components on
        // the row.
        std::map<int, juce::Component *> found;
        for (int id : {1, 2, 3})
            if (auto *c = dynamic_cast<HTLBSectionHeaderComponent *>(box->getCellComponent(id, row))) found[id] = c;
        return found;
    }

    TableModel model;
    std::unique_ptr<Window> window;
    std::unique_ptr<HierarchicalTableListBox> box;
};

TEST_F(SectionedTable, ClosedSectionsHaveNoFlatRows) {
    // The closed section a takes only flat row 0. Section b has its header at 1 and its items at 2
    // and 3.
    model.sections = {{"a", 3, false, false, true, false, 0}, {"b", 2, true, false, true, false, 0}};
    show();
    EXPECT_EQ(box->getNumRows(), 1 + 3);
    // The starting value is no possible answer, so the -1 for an item in a closed section must
    // have been written by the call and was not just left there.
    int row = 7;
    box->sectionAndRowToRow(section(0), 1, row);
    EXPECT_EQ(row, -1);
    box->sectionAndRowToRow(section(1), 1, row);
    EXPECT_EQ(row, 3);
    // Selecting an item that has no flat row does nothing. It does not open the section, and it
    // selects no other row in its place.
    box->selectRowInSection(section(0), 1, false, true);
    EXPECT_EQ(box->getNumSelectedRows(), 0);
    EXPECT_FALSE(box->isRowSelectedInSection(section(0), 1));
    box->selectRowInSection(section(1), 1, false, true);
    EXPECT_TRUE(box->isRowSelectedInSection(section(1), 1));
    EXPECT_TRUE(box->isRowSelected(3));
}

TEST_F(SectionedTable, OnlyTheFirstVisibleColumnHoldsTheHeaderComponent) {
    model.sections = {{"a", 3, true, false, true, false, 0}};
    show();
    auto cells = header_cells(0);
    ASSERT_EQ(cells.size(), 1u);
    ASSERT_EQ(cells.begin()->first, 1);
    EXPECT_EQ(cells.begin()->second->getWidth(), box->getWidth());  // across all columns
    // Column 3 goes to the first place. The header component is tied to the position and not to
    // the column id, so after an update the cell of column 3 holds it and the other two hold none.
    box->getHeader().moveColumn(3, 0);
    box->updateContent();
    gui_session::dispatch_for(20);
    cells = header_cells(0);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells.begin()->first, 3);
    // Item rows get no header component.
    EXPECT_TRUE(header_cells(1).empty());
}

TEST_F(SectionedTable, ShowMoreTextsOfTheModelDefaults) {
    struct Case {
        int rows, showing;
        bool showsAll;
        const char *text;
        bool switchable;
    };
    // The number offered is what is hidden: 25 rows with a limit of 10 leave 15. When all is
    // shown, the text names the limit to go back to. A limit of 0, or one above the row count,
    // gives 0 and never a negative number, and then no switch is offered.
    for (const Case &c : std::vector<Case>{{25, 10, false, "Show 15 More", true},
                                           {25, 10, true, "Show First 10 Results", true},
                                           {12, 5, false, "Show 7 More", true},
                                           {12, 5, true, "Show First 5 Results", true},
                                           {12, 0, false, "Show 0 More", false},
                                           {4, 5, false, "Show 0 More", false}}) {
        Section s{"s", c.rows, true, c.showsAll, true, false, c.showing};
        model.sections = {s};
        EXPECT_EQ(model.getSectionHeaderShowMoreText(section(0)), juce::String(c.text)) << c.text;
        EXPECT_EQ(model.sectionShowsMoreOrLess(section(0)), c.switchable) << c.text;
    }
    // The test's model overrides neither the row height nor the item text colour, so these are the
    // base class's own defaults.
    TableModel fresh;
    EXPECT_EQ(fresh.getRowHeight(), 20);
    EXPECT_EQ(fresh.getSectionItemTextColour(nullptr, 0, false), juce::Colours::black);
}

TEST_F(SectionedTable, HeaderClicksToggleAndShowMore) {
    model.sections = {{"a", 25, true, false, true, false, 10}};
    show(600);
    ASSERT_EQ(box->getNumRows(), 11);
    gui_session::dispatch_for(30);  // painted: the more/less start is known
    auto *header = dynamic_cast<HTLBSectionHeaderComponent *>(box->getCellComponent(1, 0));
    ASSERT_NE(header, nullptr);
    ASSERT_GT(header->getMoreOrLessStartX(), 100);
    // The position is copied as a number while the component is at hand. It is known only once the
    // header has been painted, which is why the event loop runs before it is read.
    const int more = header->getMoreOrLessStartX() + 10;
    window->click(*header, {60, 10});  // the title: nothing
    EXPECT_EQ(box->getNumRows(), 11);
    // The component is looked up again for each click. An update of the list may replace it, so a
    // pointer kept from before an earlier change must not be used.
    window->click(*box->getCellComponent(1, 0), {more, 10});
    EXPECT_EQ(box->getNumRows(), 26);
    window->click(*box->getCellComponent(1, 0), {10, 10});
    EXPECT_EQ(box->getNumRows(), 1);
    EXPECT_FALSE(model.sections[0].open);
}

// The refresh deletes the header component under the click, in the middle
// of its answer to it: the header touches nothing of its own after the
// change (the sanitizers watch).
TEST_F(SectionedTable, HeaderClicksSurviveAModelThatRefreshesTheListAtOnce) {
    model.sections = {{"a", 25, true, false, true, false, 10}};
    show(600);
    // This is set after the table has been built. From here on, each change of the section calls
    // updateContent from inside the header's own mouse handler.
    model.refreshing = box.get();
    gui_session::dispatch_for(30);  // painted: the more/less start is known
    auto *first = dynamic_cast<HTLBSectionHeaderComponent *>(box->getCellComponent(1, 0));
    ASSERT_NE(first, nullptr);
    const int more = first->getMoreOrLessStartX() + 10;
    struct Case {
        const char *what;
        int x, rows;
    };
    // The rows go from 11 to 26, to 1 for the header alone, and back to 26, as the section still
    // shows everything when it is opened again. The position of the switch comes from the first
    // header, and the clicks at x 10 hit the triangle.
    for (const Case &c : std::vector<Case>{{"show more", more, 26}, {"close", 10, 1}, {"open", 10, 26}}) {
        auto *header = dynamic_cast<HTLBSectionHeaderComponent *>(box->getCellComponent(1, 0));
        ASSERT_NE(header, nullptr) << c.what;
        window->click(*header, {c.x, 10});
        EXPECT_EQ(box->getNumRows(), c.rows) << c.what;
        gui_session::dispatch_for(20);
    }
}

TEST_F(SectionedTable, ReturnOnAHeaderAndSelectingItReport) {
    model.sections = {{"a", 3, true, false, true, true, 0}};
    show();
    // This section's header may be selected, so flat row 0 takes the selection. As a header is no
    // item, the model is told that no item is selected.
    box->selectRow(0);
    EXPECT_GE(model.unselected, 1);
    window->key(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_EQ(model.returns.size(), 1u);
    EXPECT_EQ(model.returns[0], std::make_pair(section(0), -1));
    // Flat row 2 is the second item under the header at 0, so Return reports row 1 of the section.
    box->selectRow(2);
    window->key(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_EQ(model.returns.size(), 2u);
    EXPECT_EQ(model.returns[1], std::make_pair(section(0), 1));
}

TEST_F(SectionedTable, HeaderMenuOffersAutoSize) {
    model.sections = {{"a", 3, true, false, true, false, 0}};
    show();
    juce::PopupMenu menu;
    box->getHeader().addMenuItems(menu, 2);
    std::map<int, std::pair<juce::String, bool>> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        items[it.getItem().itemID] = {it.getItem().text, it.getItem().isEnabled};
    ASSERT_EQ(items.count(260269891), 1u);
    ASSERT_EQ(items.count(260269892), 1u);
    EXPECT_EQ(items[260269891].first, "Auto-size this column");
    EXPECT_EQ(items[260269892].first, "Auto-size all columns");
    EXPECT_TRUE(items[260269891].second);
    juce::PopupMenu none;
    // A column id of 0 means that the menu was opened over no column, so the entry for a single
    // column is there but greyed out.
    box->getHeader().addMenuItems(none, 0);
    for (juce::PopupMenu::MenuItemIterator it(none); it.next();)
        if (it.getItem().itemID == 260269891) {
            EXPECT_FALSE(it.getItem().isEnabled);
        }
    // The entry is carried out directly, without opening a menu. Column 2 starts 120 wide and
    // takes the 80 that the model gives as its auto size.
    box->getHeader().reactToMenuItem(260269891, 2);
    EXPECT_EQ(box->getHeader().getColumnWidth(2), 80);
}

TEST_F(SectionedTable, PointerCrossingCellsEntersMovesAndExits) {
    model.sections = {{"a", 3, true, false, true, false, 0}};
    show();
    const int headerHeight = box->getHeader().getHeight();
    // Row 1 (item 0) and row 2 (item 1), across columns 1 and 2.
    const int y1 = headerHeight + 20 + 10, y2 = headerHeight + 40 + 10;
    window->pointer(*box, {50, y1}, {});
    window->pointer(*box, {60, y1}, {});
    window->pointer(*box, {150, y1}, {});
    window->pointer(*box, {150, y2}, {});
    window->pointer(*box, {50, headerHeight + 10}, {});  // the header row: no cells
    window->pointer(*window, {-500, -500}, {});
    // Each change of cell sends the exit of the old one before the enter of the new one, then a
    // move. Rows are counted within the section. Going onto the section header ends the last cell,
    // so leaving the window afterwards adds nothing.
    const std::vector<std::string> expected{"enter 0 1", "move 0 1", "exit 0 1", "enter 0 2", "move 0 2",
                                            "exit 0 2",  "enter 1 2", "move 1 2", "exit 1 2"};
    EXPECT_EQ(model.events, expected);
}

TEST_F(SectionedTable, PictureOfATableWithAHeaderRow) {
    model.sections = {{"section", 3, true, false, true, false, 0}};
    show(200);
    box->selectRow(2);
    window->repaint();
    gui_session::dispatch_for(50);
    const juce::Image picture = box->createComponentSnapshot(box->getLocalBounds());
    keep(picture, "sectioned_table.png");
    const int top = box->getHeader().getHeight();
    EXPECT_EQ(picture.getPixelAt(380, top + 5), juce::Colour(211, 211, 211));  // the header spans every column
    // Flat row 2 spans 40 to 60 below the column header and is selected. X 380 lies past the last
    // column, so the selection colour must reach the table's edge.
    EXPECT_EQ(picture.getPixelAt(380, top + 45), juce::Colour(173, 216, 230));
    EXPECT_EQ(picture.getPixelAt(380, top + 25), juce::Colours::white);
}

// --- Hypertext --------------------------------------------------------------------------------------

struct LinkClicks final : HypertextComponent::Listener {
    std::vector<std::string> targets;
    void linkClicked(HypertextComponent *, const juce::String &target) override {
        targets.push_back(target.toStdString());
    }
};

class Hypertext : public Fixture {
protected:
    juce::Font font{juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain};
    juce::Colour ink = juce::Colours::black;
    // Joins the runs through the component and returns its text. Nothing is laid out or shown, so
    // this tests only how spaces are put in or dropped.
    std::string build(const std::vector<std::string> &runs) {
        HypertextComponent text;
        for (const auto &run : runs) text.appendText(run, font, ink);
        return text.getText().toStdString();
    }
    // The centre of a link's first glyph, in the component.
    static juce::Point<int> link_point(const HypertextComponent &t, int link) {
        const auto &layout = t.getLayout();
        // The point comes from the component's current layout, so relayout has to be called after
        // the last run was added. Before that, the link's character range and the layout would not
        // belong together.
        const int first = t.getLink(link).first;
        for (int i = 0; i < layout.getNumLines(); ++i) {
            const auto &line = layout.getLine(i);
            for (const auto *run : line.runs)
                if (run->stringRange.contains(first) && !run->glyphs.isEmpty()) {
                    const auto &g = run->glyphs.getReference(0);
                    // Glyph anchors count from the start of their line, so the line's own left
                    // edge is added first. Half the glyph's width then moves the point from its
                    // left side to its centre.
                    const float x = line.getLineBoundsX().getStart() + g.anchor.x + g.width / 2.0f;
                    return {juce::roundToInt(x), juce::roundToInt(line.getLineBounds().getCentreY())};
                }
        }
        // A link not found in any line gives the origin. A test that gets 0, 0 here is pointing at
        // the wrong place and not at a link.
        return {};
    }
};

TEST_F(Hypertext, RunsAreSpacedLikeWords) {
    struct Case {
        std::vector<std::string> runs;
        std::string text;
    };
    // A space is put between two words but not before a comma, and none is doubled when both sides
    // bring one. Spaces at the very start are dropped, while both spaces after "hello," stay. An
    // empty run adds nothing, so "a", "", "b" gets one space.
    for (const Case &c : std::vector<Case>{{{"hello", "world"}, "hello world"},
                                           {{"hello", ","}, "hello,"},
                                           {{"  hello", "world"}, "hello world"},
                                           {{"hello ", " there"}, "hello there"},
                                           {{"hello,", "  there"}, "hello,  there"},
                                           {{"see", "(this)"}, "see (this)"},
                                           {{"a", "", "b"}, "a b"}})
        EXPECT_EQ(build(c.runs), c.text) << c.text;
    // After clear the first run loses its leading spaces again.
    HypertextComponent text;
    text.appendText("one", font, ink);
    text.clear();
    text.appendText("   two", font, ink);
    EXPECT_EQ(text.getText(), "two");
}

TEST_F(Hypertext, LinksClickOnlyWhenPressedAndReleasedOnTheSameLink) {
    Window window({40, 40, 400, 200});
    HypertextComponent text;
    text.setBounds(0, 0, 400, 200);
    window.addAndMakeVisible(text);
    text.appendText("go to", font, ink);
    text.appendLink("first", "target-1", "", font, juce::Colours::blue);
    text.appendText("or", font, ink);
    text.appendLink("second", "target-2", "tip", font, juce::Colours::blue);
    text.relayout();
    ASSERT_EQ(text.getText(), "go to first or second");
    // Positions count characters of the joined text, with the inserted spaces included. "go to "
    // takes 0 to 5, so "first" runs from 6 to 10 with its last position inside the link, and
    // "second" begins at 15.
    EXPECT_EQ(text.getLink(0).first, 6);
    EXPECT_EQ(text.getLink(0).last, 10);
    EXPECT_EQ(text.getLink(1).first, 15);
    LinkClicks one, two;
    text.addLinkListener(&one);
    text.addLinkListener(&two);
    text.addLinkListener(&one);  // once only
    text.addLinkListener(nullptr);
    const auto a = link_point(text, 0), b = link_point(text, 1);
    window.pointer(text, a, {});
    // Pressed on the first link, dragged to the second and released there. Neither link counts as
    // clicked, because the press and the release have to be on the same one.
    window.pointer(text, a, left());
    window.pointer(text, b, left());
    window.pointer(text, b, {});
    EXPECT_TRUE(one.targets.empty());
    window.pointer(*&window, {-100, -100}, {});
    juce::Thread::sleep(1);
    window.click(text, a);
    // One entry each proves two things: the earlier drag sent nothing, and the listener added
    // twice is called once.
    EXPECT_EQ(one.targets, std::vector<std::string>{"target-1"});
    EXPECT_EQ(two.targets, std::vector<std::string>{"target-1"});
    // Over a link without a tooltip: the pointing hand and no tooltip.
    window.pointer(text, a, {});
    EXPECT_EQ(text.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    EXPECT_TRUE(text.getTooltip().isEmpty());
    window.pointer(text, b, {});
    EXPECT_EQ(text.getTooltip(), "tip");
    window.pointer(text, {390, 190}, {});
    EXPECT_EQ(text.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
    // The listeners are locals declared after the text and so are destroyed before it. Taking them
    // off first leaves the text with no pointer to either of them.
    text.removeLinkListener(&one);
    text.removeLinkListener(&two);
}

TEST_F(Hypertext, InAShortViewportTheTextMakesRoomForTheScrollBar) {
    juce::Viewport viewport;
    viewport.setBounds(0, 0, 200, 100);
    HypertextComponent text(&viewport);
    // The false keeps ownership with the test, since the text is a local and must not be deleted
    // by the viewport. For the same reason the text is taken out of the viewport at the end.
    viewport.setViewedComponent(&text, false);
    // Enough lines for about 150 pixels at the full width.
    const juce::Font big(juce::Font::getDefaultSansSerifFontName(), 15.0f, juce::Font::plain);
    // Words are added until the text is at least 150 high, well over the viewport's 100, so that a
    // vertical scroll bar is needed whatever the font's exact measures are.
    while (true) {
        text.appendText("words that wrap", big, ink);
        text.relayout();
        if (text.getHeight() >= 150) break;
    }
    const int bar = viewport.getScrollBarThickness();
    // The width left for the text is the viewport's 200 less the bar's thickness. Text as wide as
    // the viewport would run under the bar.
    EXPECT_EQ(text.getWidth(), 200 - bar);
    juce::TextLayout narrow;
    juce::AttributedString copy;
    copy.setWordWrap(juce::AttributedString::byWord);
    copy.setJustification(juce::Justification::left);
    copy.setLineSpacing(0.0f);
    copy.append(text.getText(), big, ink);
    // The expected height comes from a separate layout of the same text at the narrowed width. It
    // shows that the text was wrapped again for that width and not merely cut, with the fraction
    // of the height dropped.
    narrow.createLayout(copy, static_cast<float>(200 - bar));
    EXPECT_EQ(text.getHeight(), static_cast<int>(narrow.getHeight()));
    // A short text fills the viewport's width.
    text.clear();
    text.appendText("short", big, ink);
    text.relayout();
    EXPECT_EQ(text.getWidth(), 200);
    viewport.setViewedComponent(nullptr, false);
}

// --- Data trees -------------------------------------------------------------------------------------

symbol *S(const char *s) { return gensym(s); }

// A patcher view as the tree boxes see it: it shows what it gets with
// "setcontainedcomponent" in a window of its own and deletes it with the
// window, after telling the box "freepatcherview" (as a box's component does).
struct view_standin {
    // The object header has to come first in each of these structs, because the kernel's calls
    // take a pointer to the struct as a pointer to the object.
    object ob;
    Window *window;
    // The box that handed over the contained component, and so the one to be told when it goes.
    object *box;
    juce::Component *contained;
};

qorclass *g_view_class = nullptr;

// A second component replaces the first. The old box is told while its component is still alive,
// then the component is deleted, and only then are the new ones stored. From here on the view owns
// what it was given.
void view_setcontained(view_standin *v, object *box, juce::Component *c) {
    if (v->contained) {
        object_method(v->box, S("freepatcherview"), v);
        delete v->contained;
    }
    v->box = box;
    v->contained = c;
    c->setBounds(0, 0, 200, 200);
    v->window->addAndMakeVisible(c);
}

view_standin *new_view() {
    // The class is made with the first view and kept for the rest of the program, since the
    // pointer is global. Later views only allocate an object of it.
    if (!g_view_class) {
        g_view_class = class_new("lists_test_view", nullptr, nullptr, sizeof(view_standin), nullptr, 0, 0);
        class_addmethod(g_view_class, qor::kernel::as_method(view_setcontained), "setcontainedcomponent", ARG_DIRECT,
                        0);
        class_register(S("nobox"), g_view_class);
    }
    auto *v = static_cast<view_standin *>(object_alloc(g_view_class));
    v->window = new Window({40, 40, 200, 200});
    v->box = nullptr;
    v->contained = nullptr;
    return v;
}

// The box component going away: "freepatcherview", then the contained view.
void free_view(view_standin *v) {
    if (v->contained) {
        // The box may already be gone, in which case a test sets it to null and no message is
        // sent. Otherwise the message comes before the deletion, so the box can still reach its
        // component.
        if (v->box) object_method(v->box, S("freepatcherview"), v);
        delete v->contained;
    }
    delete v->window;
    object_free(v);
}


void window_click(view_standin *v, juce::Point<int> at) {
    auto *tv = dynamic_cast<DataTreeComponent *>(v->contained);
    // The point counts from the top left of the scrolled content and not of the tree's frame. The
    // event therefore goes to the viewport's inner component.
    auto *content = tv->getViewport()->getViewedComponent();
    v->window->click(*content, at);
}

// Drawn dark on the (transparent or light) tree.
bool inked(juce::Colour c) { return c.getAlpha() > 100 && c.getBrightness() < 0.6f; }

void window_repaint(view_standin *v) {
    // Repaint only marks the window, so the event loop has to run before a snapshot can be relied
    // on to follow a finished paint.
    v->window->repaint();
    gui_session::dispatch_for(40);
}

// Gives null when the view holds nothing or something other than a tree. Callers assert on it
// before going on.
DataTreeComponent *tree_view(view_standin *v) { return dynamic_cast<DataTreeComponent *>(v->contained); }

// Hears the notifications of what it is attached to.
struct listener_object {
    object ob;
    // Points to a vector in the test, which has to live until the listener is freed. The same goes
    // for the calls kept by the recording owner.
    std::vector<std::string> *heard;
};
qorclass *g_listener_class = nullptr;

// Only the message's name is kept, in order of arrival. Tests look at the last name or count one
// of them.
t_qor_err listener_notify(listener_object *x, symbol *, symbol *msg, void *, void *) {
    x->heard->push_back(msg->name);
    return QOR_ERR_NONE;
}

listener_object *new_listener(std::vector<std::string> *heard) {
    if (!g_listener_class) {
        g_listener_class = class_new("lists_test_listener", nullptr, nullptr, sizeof(listener_object), nullptr, 0, 0);
        class_addmethod(g_listener_class, qor::kernel::as_method(listener_notify), "notify", ARG_DIRECT, 0);
        class_register(S("nobox"), g_listener_class);
    }
    auto *x = static_cast<listener_object *>(object_alloc(g_listener_class));
    x->heard = heard;
    return x;
}

// An owner of a tree that answers every owner method and records the calls.
struct recording_owner {
    object ob;
    std::vector<std::string> *calls;
};
qorclass *g_owner_class = nullptr;

// The text handed back is the item's own name, stored in its symbol. No copy is made, so the
// caller has nothing to free.
void owner_getitemtext(recording_owner *, t_jdatatreeitem *item, const char **text) { *text = item->name->name; }
// The x position goes into the record along with the name. This lets the click test check that it
// counts from the item's left edge.
void owner_onclick(recording_owner *x, t_jdatatreeitem *item, t_atom_long px, t_atom_long) {
    x->calls->push_back(std::string("click ") + item->name->name + " " + std::to_string(px));
}
// The open state becomes part of the word. One record then shows both which item changed and in
// which direction.
void owner_onopenclose(recording_owner *x, t_jdatatreeitem *item, t_atom_long open) {
    x->calls->push_back(std::string(open ? "open " : "close ") + item->name->name);
}

recording_owner *new_owner(std::vector<std::string> *calls) {
    if (!g_owner_class) {
        g_owner_class = class_new("lists_test_owner", nullptr, nullptr, sizeof(recording_owner), nullptr, 0, 0);
        using qor::kernel::as_method;
        class_addmethod(g_owner_class, as_method(owner_getitemtext), "getitemtext", ARG_DIRECT, 0);
        class_addmethod(g_owner_class, as_method(owner_onclick), "onclick", ARG_DIRECT, 0);
        class_addmethod(g_owner_class, as_method(owner_onopenclose), "onopenclose", ARG_DIRECT, 0);
        class_register(S("nobox"), g_owner_class);
    }
    auto *x = static_cast<recording_owner *>(object_alloc(g_owner_class));
    x->calls = calls;
    return x;
}

class DataTree : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        // A skip in the base SetUp ends only that function. Without this check the classes would
        // be registered and the patcher made with no display ready.
        if (IsSkipped()) return;
        // The copy's classes in place of the library's, once for the program.
        static const bool own = [] {
            for (const char *name : {"jdatatreeitem", "jdatatree"}) qor::test::displace_class("nobox", name);
            // The registered names are cleared before the copy's own class setup runs, as that
            // setup registers them again. A static initialiser does this once, and later tests
            // reuse the stored result.
            qor::test::displace_class("box", "jdatatreetest");
            return qor::test::register_own_copy("box", "jdtquery", jdatatree_initclass);
        }();
        ASSERT_TRUE(own);
        ASSERT_NE(class_findbyname(S("nobox"), S("jdatatreeitem"), nullptr), nullptr);
        patcher_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher_, nullptr);
    }
    void TearDown() override {
        // Still null when the test was skipped before the patcher was made.
        if (patcher_) object_free(patcher_);
    }
    object *query() { return newobject_sprintf(patcher_, "@qorclass jdtquery @patching_rect 10 10 200 200"); }
    static t_jdatatreeitem *add(object *box, t_jdatatreeitem *parent, const char *name) {
        // Asks the box to add an item, with a null parent meaning the tree's root. The result is
        // null while the box has no view, because the items live in the view's tree.
        return static_cast<t_jdatatreeitem *>(object_method(box, S("add"), parent, S(name), nullptr));
    }
    object *patcher_ = nullptr;
};

TEST_F(DataTree, QueryBoxAddsShowsAndSelects) {
    object *box = query();
    ASSERT_NE(box, nullptr);
    std::vector<std::string> heard;
    listener_object *client = new_listener(&heard);
    object_attach_byptr_register(client, box, S("box"));
    EXPECT_EQ(add(box, nullptr, "early"), nullptr);  // no view yet
    view_standin *view = new_view();
    // The box answers by making its tree and handing it to the view through
    // "setcontainedcomponent". From then on items can be added, and the attached client has heard
    // "vis".
    object_method(box, S("newpatcherview"), view);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), "vis");
    EXPECT_EQ(object_method(box, S("getselected")), nullptr);

    t_jdatatreeitem *a = add(box, nullptr, "a");
    t_jdatatreeitem *b = add(box, nullptr, "b");
    // This item goes below a, not beside it. The root then has two children although three items
    // were added.
    t_jdatatreeitem *a1 = add(box, a, "a1");
    ASSERT_TRUE(a && b && a1);
    DataTreeComponent *tv = tree_view(view);
    ASSERT_NE(tv, nullptr);
    auto *root = tv->getRootItem();
    ASSERT_EQ(root->getNumSubItems(), 2);
    EXPECT_EQ(root->getSubItem(1), b->component);  // a null parent: the root's last child
    EXPECT_EQ(object_method(a1, S("getparent")), a);
    // An item at the top is not without a parent: it reports the hidden root item, which is named
    // "root".
    EXPECT_EQ(object_method(a, S("getparent")), static_cast<DataTreeItemComponent *>(root)->getItem());
    EXPECT_EQ(static_cast<DataTreeItemComponent *>(root)->getItem()->name, S("root"));

    // The query box answers "getdisclosurestyle" 1: filled triangles (a, with
    // its child, on the first row).
    window_repaint(view);
    const juce::Image picture = tv->createComponentSnapshot(tv->getLocalBounds());
    // X 12 in the first row lies in the middle of the triangle. Dark there means filled; the
    // outlined style of the folder test is light at the same x.
    EXPECT_TRUE(inked(picture.getPixelAt(12, 10)));

    object_method(b, S("select"));
    EXPECT_EQ(object_method(box, S("getselected")), b);
    EXPECT_NE(std::find(heard.begin(), heard.end(), "selected"), heard.end());
    // The method takes its arguments as pointer-sized values, so the number is widened to the atom
    // integer and then cast. A plain int would not have the width that the receiver reads.
    object_method(a, S("setopen"), reinterpret_cast<void *>(static_cast<t_atom_long>(1)));
    EXPECT_EQ(heard.back(), "itemopened");
    object_method(a, S("setopen"), reinterpret_cast<void *>(static_cast<t_atom_long>(0)));
    EXPECT_EQ(heard.back(), "itemclosed");

    EXPECT_FALSE(tv->isRootItemVisible());
    object_method_long(box, S("showroot"), 1, nullptr);
    EXPECT_TRUE(tv->isRootItemVisible());
    object_method_long(box, S("showroot"), 0, nullptr);
    EXPECT_FALSE(tv->isRootItemVisible());

    // After the view goes, nothing can be added until a new view.
    std::vector<std::string> itemFrees;
    listener_object *itemClient = new_listener(&itemFrees);
    // This listener hangs on one item and not on the box, so it hears that item being freed.
    // Exactly one "free" shows that the item went with the view and was not released twice.
    object_attach_byptr_register(itemClient, a1, S("nobox"));
    free_view(view);
    EXPECT_EQ(std::count(itemFrees.begin(), itemFrees.end(), "free"), 1);  // the items went with the view
    EXPECT_EQ(add(box, nullptr, "late"), nullptr);
    view = new_view();
    object_method(box, S("newpatcherview"), view);
    EXPECT_NE(add(box, nullptr, "again"), nullptr);
    free_view(view);
    object_free(itemClient);
    object_free(client);
    object_free(box);
}

// An item's text is drawn in the interface font's face as it is installed
// ("Lato Regular": Lato's regular face at 13), not in the toolkit's fallback
// for a name no family has; the section lists' default fonts alike.
TEST_F(DataTree, ItemsAndSectionsAreDrawnInTheInterfaceFace) {
    if (!juce::Font::isTypefaceFamilyAvailable("Lato")) GTEST_SKIP() << "Lato is not installed";
    object *box = query();
    ASSERT_NE(box, nullptr);
    view_standin *view = new_view();
    object_method(box, S("newpatcherview"), view);
    t_jdatatreeitem *a = add(box, nullptr, "AVoT kc Wy");
    ASSERT_NE(a, nullptr);
    auto *item = static_cast<DataTreeItemComponent *>(a->component);
    ASSERT_NE(item, nullptr);
    const int width = 200, height = 18;
    // Both images start out fully transparent. After the item and the reference text have been
    // drawn, any pixel that differs comes from the drawing.
    juce::Image drawn(juce::Image::ARGB, width, height, true), wanted(juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g(drawn);
        item->paintItem(g, width, height);
    }
    {
        juce::Graphics g(wanted);
        t_jrgba c{0, 0, 0, 1}, off{};
        // The reference looks up the same named colour and falls back to black when the lookup
        // fails. The test therefore holds whatever the user's colour settings are.
        if (jcolor_getcolor(S("patcherbrowser_results_textcolor"), &c, &off) != 0) c = t_jrgba{0, 0, 0, 1};
        g.setColour(juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                                static_cast<float>(c.blue), static_cast<float>(c.alpha)));
        g.setFont(juce::Font("Lato", "Regular", 13.0f));
        // The text begins 22 pixels in. This is the same limit up to which a click in the tree
        // toggles an item.
        g.drawText("AVoT kc Wy", 22, 0, width - 22, height, juce::Justification::centredLeft, true);
    }
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) differing += drawn.getPixelAt(x, y) != wanted.getPixelAt(x, y);
    // No tolerance is allowed: a different face, size, offset or colour would change at least some
    // pixels of the 200 by 18 image.
    EXPECT_EQ(differing, 0);

    HierarchicalListBoxModel model;
    const juce::String text = "AVoT kc Wy";
    // The section fonts are compared by the width of one string, each against Lato in its own
    // style and height. A fallback face would give other widths.
    for (const juce::Font &f : {model.getSectionHeaderFont(nullptr), model.getSectionItemFont(nullptr, 0)})
        EXPECT_NEAR(f.getStringWidthFloat(text), juce::Font("Lato", f.getTypefaceStyle(), f.getHeight()).getStringWidthFloat(text), 1e-3);
    free_view(view);
    object_free(box);
}

TEST_F(DataTree, PatchingRectDefault) {
    // No rectangle is given here, unlike in query, so the box has to take the default of its
    // class.
    object *box = newobject_sprintf(patcher_, "@qorclass jdtquery");
    ASSERT_NE(box, nullptr);
    t_rect r{};
    jbox_get_patching_rect(reinterpret_cast<t_jbox *>(box), &r);
    EXPECT_EQ(r.x, 0.);
    EXPECT_EQ(r.y, 0.);
    EXPECT_EQ(r.width, 200.);
    EXPECT_EQ(r.height, 200.);
    object_free(box);
}

TEST_F(DataTree, ClicksLeftOfTheTextToggleBeforeTheOwnerHears) {
    std::vector<std::string> calls;
    recording_owner *owner = new_owner(&calls);
    t_jdatatree *tree = jdatatree_new(&owner->ob);
    view_standin *view = new_view();
    t_jdatatreeitem *root = jdatatreeitem_new(S("root"), nullptr);
    t_jdatatreeitem *parent = jdatatreeitem_new(S("parent"), nullptr);
    t_jdatatreeitem *child = jdatatreeitem_new(S("child"), nullptr);
    // The tree is put together by hand, root over parent over child, before it is given to the
    // view. The child matters, as only an item with something below it can be opened.
    root->component->addSubItem(parent->component);
    parent->component->addSubItem(child->component);
    jdatatree_patchervis(tree, &view->ob, root);
    // The view has to know the owner, since free_view sends "freepatcherview" to the box stored
    // here before it deletes the tree.
    view->box = &owner->ob;
    DataTreeComponent *tv = tree_view(view);
    ASSERT_NE(tv, nullptr);
    gui_session::dispatch_for(30);
    // The item is closed first and the records are cleared, so the click below starts from a known
    // state and the closing does not show up in the calls.
    parent->component->setOpen(false);
    calls.clear();
    const auto area = parent->component->getItemPosition(true);
    // At 21 pixels from the item's left edge the click toggles, and the owner hears "open" before
    // "click". One pixel further, at 22, it hears only the click and the item stays open.
    window_click(view, {area.getX() + 21, area.getCentreY()});
    EXPECT_EQ(calls, (std::vector<std::string>{"open parent", "click parent 21"}));
    calls.clear();
    window_click(view, {area.getX() + 22, area.getCentreY()});
    EXPECT_EQ(calls, (std::vector<std::string>{"click parent 22"}));
    free_view(view);
    object_free(tree);
    object_free(owner);
}

TEST_F(DataTree, ViewsMadeAndFreedWhileItemsAreAdded) {
    object *box = query();
    ASSERT_NE(box, nullptr);
    for (int round = 0; round < 100; ++round) {
        view_standin *view = new_view();
        object_method(box, S("newpatcherview"), view);
        t_jdatatreeitem *parent = nullptr;
        // The parent changes with each step: items 0, 2 and 4 go to the root, 1 goes under 0 and 3
        // under 2. Each round therefore frees a tree with nested items.
        for (int i = 0; i < 5; ++i) parent = add(box, i % 2 ? parent : nullptr, "item");
        ASSERT_NE(parent, nullptr);
        // A second view of the same box takes over; the first one's items stay with it.
        if (round % 10 == 0) {
            view_standin *second = new_view();
            object_method(box, S("newpatcherview"), second);
            EXPECT_NE(add(box, nullptr, "in second"), nullptr);
            free_view(second);
        }
        free_view(view);
        EXPECT_EQ(add(box, nullptr, "none"), nullptr);
    }
    // The box goes before its last view.
    view_standin *view = new_view();
    object_method(box, S("newpatcherview"), view);
    add(box, nullptr, "left");
    object_free(box);
    // The box is already freed, so it must not be sent a message. With null here, free_view only
    // deletes the component, and that has to work without its box.
    view->box = nullptr;  // its component would have been told
    gui_session::dispatch_for(20);
    free_view(view);
}

class DataTreeTestBox : public DataTree {
protected:
    void SetUp() override {
        DataTree::SetUp();
        if (IsSkipped()) return;
        // The process id in the name keeps test programs that run at the same time out of each
        // other's folders. Remains of an earlier run under the same id are removed before the
        // folder is filled.
        folder_ = std::filesystem::temp_directory_path() / ("lists_test_tree_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "sub" / "deeper");
        std::ofstream(folder_ / "file.txt") << "x";
        std::ofstream(folder_ / "sub" / "inner.txt") << "x";
        std::ofstream(folder_ / ".hidden") << "x";
        // A link back up: the walk must not follow it for ever.
        std::filesystem::create_directory_symlink(folder_, folder_ / "sub" / "deeper" / "loop");
        t_path path = 0;
        char name[QOR_FILENAME_CHARS];
        ASSERT_EQ(path_frompathname(folder_.c_str(), &path, name), 0);
        // Boxes find their patcher's folder as the default path while they are made.
        qor::patcher::as_patcher(patcher_)->vol = path;
    }
    void TearDown() override {
        // The patcher's path is cleared before the folder is deleted, and the patcher itself is
        // freed last by the base class.
        if (patcher_) qor::patcher::as_patcher(patcher_)->vol = 0;
        std::filesystem::remove_all(folder_);
        DataTree::TearDown();
    }
    std::filesystem::path folder_;
};

// Counts the item itself and everything below it, so an item without children gives 1. Closed
// items are included, as the walk follows the tree and not what is shown.
int count_items(juce::TreeViewItem *item) {
    int n = 1;
    for (int i = 0; i < item->getNumSubItems(); ++i) n += count_items(item->getSubItem(i));
    return n;
}

TEST_F(DataTreeTestBox, ShowsTheFoldersBoundedAndFreesTheirRecords) {
    qor::test::console console;
    // While this scope lives, console output goes to the recorder, where the lines about freed
    // records can be counted later.
    qor::test::core_table_scope scope(&console);
    object *box = newobject_sprintf(patcher_, "@qorclass jdatatreetest @patching_rect 0 0 200 200");
    ASSERT_NE(box, nullptr);
    view_standin *view = new_view();
    object_method(box, S("newpatcherview"), view);
    DataTreeComponent *tv = tree_view(view);
    ASSERT_NE(tv, nullptr);
    auto *root = tv->getRootItem();
    ASSERT_NE(root, nullptr);
    // file.txt and sub at the top (no hidden entries); sub holds deeper and inner.txt.
    ASSERT_EQ(root->getNumSubItems(), 2);
    std::set<std::string> top;
    for (int i = 0; i < 2; ++i) top.insert(static_cast<DataTreeItemComponent *>(root->getSubItem(i))->getItem()->name->name);
    EXPECT_EQ(top, (std::set<std::string>{"file.txt", "sub"}));
    // The root, file.txt, sub, deeper, inner.txt and the link "loop", which
    // leads back to a folder already walked and is not entered again.
    const int total = count_items(root);
    EXPECT_EQ(total, 6);
    // Outlined triangles and empty texts: the test box answers no owner method.
    window_repaint(view);
    const juce::Image picture = tv->createComponentSnapshot(tv->getLocalBounds());
    keep(picture, "data_tree.png");
    // "sub", on the second row, has an outlined triangle: dark edge, light middle.
    EXPECT_FALSE(inked(picture.getPixelAt(12, 30)));
    EXPECT_TRUE(inked(picture.getPixelAt(11, 30)));
    free_view(view);
    EXPECT_EQ(console.count("jdatatreetest: free called for sub"), 1);
    EXPECT_EQ(console.count("jdatatreetest: free called for file.txt"), 1);
    int frees = 0;
    // A position of 0 means that the line starts with the prefix, and each such line adds one. The
    // sum has to equal the six items counted while the view was alive, so each record is freed
    // once and the root is included.
    for (const auto &line : console.lines()) frees += line.rfind("jdatatreetest: free called for ", 0) == 0;
    EXPECT_EQ(frees, total);
    // The root record went with the root item: a second view shows no items.
    view = new_view();
    object_method(box, S("newpatcherview"), view);
    // The tree is there but has no root item, since freeing the first view took the root record
    // with it. The box does not walk the folder again for a new view.
    EXPECT_EQ(tree_view(view)->getRootItem(), nullptr);
    free_view(view);
    object_free(box);
}

}  // namespace
