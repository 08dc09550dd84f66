// The console's row list, viewer box and message view on an Xvfb of the
// test's own: ages, filters, measuring and line counts, colours by post type,
// the box's notifications, input and context menu, the message view's rows
// and output, and saving rows to a text file.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/console/postrow.h"
#include "app/console/qorwindow.h"
#include "displaced_class.h"
#include "event_window.h"
#include "editor/console/list_view.h"
#include "editor/console/viewer_box.h"
#include "file_size_limit.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "message_recorder.h"
#include "probe_objects.h"
#include "qor/qor_regex.h"
#include "test_support.h"

// The system clipboard, as the boxes' copy commands reach it.
namespace {
// Holds the last text passed to systemclip_puttext. It lives as long as the process, so SetUp
// clears it before each test, and a case that expects nothing to be copied has to clear it again
// first.
std::string g_clipboard;
}
// The length counts bytes and no terminator is looked for. A null text, or a length of zero or
// less, stores the empty string, so a copy of nothing looks the same as a cleared clipboard.
extern "C" long systemclip_puttext(const char *text, long length) {
    g_clipboard.assign(text ? text : "", text && length > 0 ? static_cast<size_t>(length) : 0);
    return 0;
}

// The row menu's pop-up, as the boxes reach it: it answers the item the test
// chose, after running what the test has the program do while the menu is
// open (the patch keeps running then).
namespace {
// The id handed back as the chosen menu item. It starts at 0, which is not among the ids the menu
// tests below expect.
int g_popup_choice = 0;
// An empty function is skipped. The test that sets this captures its own locals by reference, so
// it must be set back to nullptr before those locals go out of scope.
std::function<void()> g_while_popped_up;
}  // namespace
extern "C" int jpopupmenu_popup_belowrect(t_jpopupmenu *, t_rect, int) {
    if (g_while_popped_up) g_while_popped_up();
    return g_popup_choice;
}

namespace {

using namespace qor::editor::console;
using qor::test::gui_session;

// One Xvfb display, 1024 by 768 pixels at 24 bits, is shared by the tests. The fixture asks it
// whether it is ready before it makes anything that needs a display.
gui_session &session() { return qor::test::shared_gui_session("1024x768x24"); }

symbol *S(const char *s) { return gensym(s); }

// Compares the four 8-bit channels one by one, alpha included. With the default tolerance a red of
// 95 matches 97 but not 98. Pixels read from a picture are compared this way, while colours asked
// of the model are compared exactly.
bool near(juce::Colour a, juce::Colour b, int tolerance = 2) {
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance && std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}

// Attribute colours keep their channels as fractions from 0 to 1. Converting the expected value to
// a JUCE colour lets it be compared with what the model returns.
juce::Colour colour(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// A patcher view that takes the box's list into a window of its own.
struct view_standin {
    // The object header has to stay the first member, because object_alloc's result is cast
    // straight to this struct.
    object ob;
    juce::Component *window;
    // Owned by this struct: it is deleted when another component replaces it and when the view is
    // freed.
    juce::Component *contained;
};

// The old component is deleted first, which does nothing when there is none yet. The new one must
// not be null; it becomes a child of the window and fills it, so the window's size decides how
// many rows show and whether a scroll bar is needed.
void view_setcontained(view_standin *x, object *, juce::Component *c) {
    delete x->contained;
    x->contained = c;
    x->window->addAndMakeVisible(c);
    c->setBounds(x->window->getLocalBounds());
}
// A JUCE parent does not delete its children, so both are deleted here. The child goes first and
// takes itself out of the window, which is still alive at that point.
void view_free(view_standin *x) {
    delete x->contained;
    delete x->window;
}

view_standin *new_view(int w = 400, int h = 300) {
    // The class is registered once, on the first call, and kept in the static for later views,
    // since registering it for each view would repeat the same name.
    static qorclass *c = [] {
        using qor::kernel::as_method;
        qorclass *k = class_new("console_list_test_view", nullptr, as_method(view_free), sizeof(view_standin),
                                nullptr, 0, 0);
        // The handler takes raw object and component pointers, which a list of atoms could not
        // carry, so it is registered for direct arguments.
        class_addmethod(k, as_method(view_setcontained), "setcontainedcomponent", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    auto *v = static_cast<view_standin *>(object_alloc(c));
    v->window = new juce::Component();
    v->window->setOpaque(true);
    v->window->setBounds(50, 50, w, h);
    // Gives the window a native peer on the Xvfb display. The style flags are 0, so no title bar
    // or border takes space from the size the test asked for.
    v->window->addToDesktop(0);
    v->window->setVisible(true);
    // Must be null before the first setcontainedcomponent, which deletes whatever this points to.
    v->contained = nullptr;
    return v;
}

class ConsoleList : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from this function only. The members are then still null, which is
        // what the checks in TearDown rely on, and a derived SetUp has to ask IsSkipped itself.
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        // Classes are registered once per process, so this runs for the first test alone and its
        // result is kept: if it fails, each later test of the fixture fails at the assertion too.
        // Only qorviewerbox is registered by name here, so the lookup at the end checks that
        // messageview came along with the init functions.
        static const bool own = [] {
            qorpcre_init();
            // The copy's console (and its classes) in place of the library's.
            qorwindow_initclass();
            qor::test::displace_class("box", "messageview");
            const bool viewer = qor::test::register_own_copy("box", "qorviewerbox", qorviewerbox_initclass);
            return viewer && class_findbyname(S("box"), S("messageview"), nullptr) != nullptr;
        }();
        ASSERT_TRUE(own);
        console_ = reinterpret_cast<t_qorwindow *>(qorwindow_new());
        ASSERT_NE(console_, nullptr);
        patcher_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher_, nullptr);
        g_clipboard.clear();
    }
    void TearDown() override {
        if (patcher_) object_free(patcher_);
        if (console_) object_free(console_);
    }

    // A row stored in the console; a name and a badge when given.
    t_postrow *store(const char *text, long type = 0, object *referent = nullptr, const char *name = nullptr,
                     t_atom_long badge = 0) {
        // The console keeps the row and the tests do not free it; the pointer returned is for
        // changing fields such as the time and for comparing. Storing sends no notification, so a
        // model made by hand sees the row only after updateData or add.
        t_postrow *row = qor::app::postrow_new(referent, type, 7, text, badge, nullptr);
        if (name) row->postname = S(name);
        qor::app::qorwindow_addrows(console_, &row, 1);
        return row;
    }
    // This model stands alone, with no box around it unless an owner is given for its colours.
    // Tests hold it in a local variable, so it is destroyed before TearDown frees the console it
    // reads from.
    std::unique_ptr<QorWindowEventViewerModel> model(object *owner = nullptr, float size = 12) {
        return std::make_unique<QorWindowEventViewerModel>(console_, owner, juce::Font("Arial", size, 0));
    }
    object *box(const char *cls, const char *extra = "") {
        // Attributes in extra come last in the text, after the class and the rectangle. The box is
        // made inside patcher_, which matters to the tests that filter by patcher.
        return newobject_sprintf(patcher_, "@qorclass %s @patching_rect 10 10 300 200 %s", cls, extra);
    }

    t_qorwindow *console_ = nullptr;
    object *patcher_ = nullptr;
};

// --- Ages ----------------------------------------------------------------------------------------

TEST(RowAge, BoundariesOfTheAgeTexts) {
    // Ages are listed in seconds but the function takes minutes, hence the division by 60 below.
    // Minutes are cut, not rounded: 119 s is 1.98 and still reads "1 min", and 299 s is 4.98 and
    // reads "4 mins". Exactly 300 s is "5 mins", while 300.6 s, or 5.01 minutes, is already ">5
    // mins".
    const struct {
        double seconds;
        const char *text;
    } cases[] = {{0, "< 30 s"},   {29, "< 30 s"},  {30, "< 1 min"},   {59, "< 1 min"}, {60, "1 min"},
                 {119, "1 min"},  {120, "2 mins"}, {299, "4 mins"},   {300, "5 mins"}, {300.6, ">5 mins"},
                 {3600, ">5 mins"}};
    for (const auto &c : cases) EXPECT_EQ(row_age_text(c.seconds / 60.0), c.text) << c.seconds << " s";
}

TEST_F(ConsoleList, AgeOfARowComesFromItsTime) {
    t_postrow *row = store("old");
    double now = 0;
    // The clock and the row's time are in milliseconds, so taking off 90000 makes the row 1.5
    // minutes old. Another 30 seconds would have to pass before the text became "2 mins".
    clock_getftime(&now);
    row->time = now - 90000;  // well inside "1 min", however loaded the machine
    auto m = model();
    m->updateData();
    EXPECT_EQ(m->getTimeStampForRow(0), "1 min");
    // An index past the last row gives an empty text, not a failure.
    EXPECT_EQ(m->getTimeStampForRow(5), "");
}

// --- Filters -------------------------------------------------------------------------------------

TEST_F(ConsoleList, TextFiltersBySubstringOrRegularExpression) {
    store("abc");
    store("xyz", 0, nullptr, "foo");
    store("a/b");
    store("A.C upper");
    // Slashes at both ends make a regular expression, which minds case: /a.c/ finds "abc" but not
    // "A.C upper". Without them the filter is a plain substring that ignores case and takes the
    // dot literally, so a.c finds "A.C upper" alone. A lone slash is plain text, and so is "//",
    // which matches no row here instead of acting as an empty expression that matches all of them.
    const struct {
        const char *filter;
        bool regex;
        std::vector<std::string> shown;
    } cases[] = {
        {"", false, {"abc", "xyz", "a/b", "A.C upper"}},
        {"/a.c/", true, {"abc"}},
        {"/", false, {"a/b"}},
        {"//", false, {}},
        {"FOO", false, {"xyz"}},     // on the post name, ignoring case
        {"a.c", false, {"A.C upper"}},
        {"/a(c/", false, {}},        // invalid: a plain substring
    };
    auto m = model();
    m->updateData();
    for (const auto &c : cases) {
        m->setTextFilter(c.filter);
        EXPECT_EQ(m->hasRegularExpression(), c.regex) << c.filter;
        std::vector<std::string> shown;
        // The rows come in the order they were stored, so the comparison checks order as well as
        // membership.
        for (t_postrow *r : m->visibleRows()) shown.push_back(r->text);
        EXPECT_EQ(shown, c.shown) << c.filter;
    }
}

TEST_F(ConsoleList, ErrorsOnlyShowsTypeOneRows) {
    store("post", 0);
    store("error", 1);
    store("warning", 2);
    store("bug", 3);
    auto m = model();
    m->updateData();
    EXPECT_EQ(m->getNumRows(), 4);
    // The filter matches the type exactly: warnings (2) and bugs (3) are left out along with plain
    // posts. The return value tells whether the filter changed, so setting the same type again
    // gives false. A filter of -1 lets every type through.
    EXPECT_TRUE(m->setTypeFilter(1));
    ASSERT_EQ(m->getNumRows(), 1);
    EXPECT_STREQ(m->rowAt(0)->text, "error");
    EXPECT_FALSE(m->setTypeFilter(1));
    m->setTypeFilter(-1);
    EXPECT_EQ(m->getNumRows(), 4);
}

TEST_F(ConsoleList, ClassListsWidenPatcherListsNarrowAndFreedRowsStay) {
    // A second patcher, so that class and patcher filters can be told apart: v1, m1 and gone are
    // in patcher_, and v2 is in this one.
    object *other = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    object *v1 = box("qorviewerbox");
    object *m1 = box("messageview");
    object *v2 = newobject_sprintf(other, "@qorclass qorviewerbox @patching_rect 0 0 100 100");
    object *gone = box("messageview");
    ASSERT_TRUE(v1 && m1 && v2 && gone);
    store("v1", 0, v1);
    store("m1", 0, m1);
    store("v2", 0, v2);
    store("none");
    store("gone", 0, gone);
    auto m = model();
    auto shown = [&] {
        // The filter lists are plain members and changing them refilters nothing, so each look at
        // the rows updates the model first.
        m->updateData();
        std::string s;
        for (t_postrow *r : m->visibleRows()) s += std::string(r->text) + " ";
        return s;
    };
    // Class lists hold the class's name as a symbol, cast to an object pointer, not the class
    // itself. One name shows its boxes in both patchers; the row "none", which has no object,
    // drops out as soon as a filter on objects is set.
    m->classList = {reinterpret_cast<object *>(S("qorviewerbox"))};
    EXPECT_EQ(shown(), "v1 v2 ");
    m->classList.push_back(reinterpret_cast<object *>(S("messageview")));
    EXPECT_EQ(shown(), "v1 m1 v2 gone ");
    // A row now has to pass both lists: v2 has the right class but the wrong patcher, while m1 and
    // gone have the right patcher but the wrong class. Only v1 is left.
    m->patcherList = {patcher_};
    m->classList = {reinterpret_cast<object *>(S("qorviewerbox"))};
    EXPECT_EQ(shown(), "v1 ");
    m->patcherList.clear();
    m->classList.clear();
    // With both lists empty the current patcher filters by itself, and only the row whose object
    // lives in it stays.
    m->currentPatcher = other;
    EXPECT_EQ(shown(), "v2 ");
    m->currentPatcher = nullptr;

    // A freed object's rows stay visible until an object filter is on.
    object_free(gone);
    EXPECT_EQ(shown(), "v1 m1 v2 none gone ");
    // ... and their names never take the highlight.
    object *owner = box("qorviewerbox");
    // Two clearly different colours, so that equal results for a highlighted and an ordinary name
    // can only mean that the highlight was not applied.
    const t_jrgba name{0, 0, 0, 1}, hilite{1, 0, 0, 1};
    object_attr_setjrgba(owner, S("postobject"), &name);
    object_attr_setjrgba(owner, S("hilitetext"), &hilite);
    auto mo = model(owner);
    mo->updateData();
    // With no filter the rows keep their stored order, so the last one belongs to the freed object
    // and row 0 to v1, which is still alive and does take the highlight.
    const int last = mo->getNumRows() - 1;
    EXPECT_EQ(mo->getObjectTextColor(last, true), mo->getObjectTextColor(last, false));
    EXPECT_NE(mo->getObjectTextColor(0, true), mo->getObjectTextColor(0, false));
    // The freed object's old address is in the list on purpose: its row must not be matched by
    // that address, so only v1 shows.
    m->objectList = {gone, v1};
    EXPECT_EQ(shown(), "v1 ");
    // TearDown frees only patcher_, so the second patcher is freed by the test itself.
    object_free(other);
}

// --- Measuring -----------------------------------------------------------------------------------

TEST_F(ConsoleList, RowsTakeTheirLinesAndAreMeasuredOnce) {
    store("one\ntwo\nthree");
    store(std::string(200, 'w').c_str(), 0, nullptr, "print");
    store("short");
    auto m = model();
    // Wide enough for the 200 letters on one line, so at this width the line counts come from the
    // line breaks alone.
    m->setDestinationWidth(3000);
    m->updateData();
    // Counts how many rows had their text measured, not how often lines were worked out. Later
    // width changes must leave it at 3, because wrapping is computed from the measures kept for
    // each row.
    EXPECT_EQ(m->measurements(), 3);
    EXPECT_EQ(m->getLinesForRow(0), 3);
    EXPECT_EQ(m->getLinesForRow(1), 1);
    EXPECT_EQ(m->getLinesForRow(2), 1);
    // There is no row 3 yet, and an index past the end gives 0 lines.
    EXPECT_EQ(m->getLinesForRow(3), 0);

    // Narrowing: the long row wraps, nothing is measured again.
    m->setDestinationWidth(300);
    EXPECT_GT(m->getLinesForRow(1), 3);
    EXPECT_EQ(m->getLinesForRow(2), 1);
    m->setDestinationWidth(150);
    const int narrower = m->getLinesForRow(1);
    m->setDestinationWidth(300);
    EXPECT_LT(m->getLinesForRow(1), narrower);
    // A rebuild keeps the measures; a new row is appended and measured alone.
    m->setTextFilter("o");
    m->setTextFilter("");
    EXPECT_EQ(m->measurements(), 3);
    const t_postrow *before = m->rowAt(0);
    t_postrow *more = store("more");
    // Storing the row gave it to the console only; add hands it to the model. One more
    // measurement, and the same pointer still at index 0, show that the earlier rows were not gone
    // through again.
    m->add(more);
    EXPECT_EQ(m->measurements(), 4);
    EXPECT_EQ(m->rowAt(0), before);
    EXPECT_EQ(m->rowAt(3), more);
}

// A text's line breaks are line feeds, carriage returns followed by one
// and lone carriage returns (a text with old Mac line ends): the list lays
// out a line for each, so the row takes that many lines (else the lines
// after a lone carriage return would not show).
TEST_F(ConsoleList, EveryKindOfLineBreakGivesTheRowALine) {
    // A carriage return with a line feed after it is one break, while the reverse order is two:
    // "one\n\rtwo" has an empty line in the middle and takes 3. The same goes for two carriage
    // returns in a row.
    const struct {
        const char *text;
        int lines;
    } rows[] = {{"one\ntwo\nthree", 3}, {"one\r\ntwo\r\nthree", 3}, {"one\rtwo\rthree", 3},
                {"one\r\rtwo", 3},      {"one\n\rtwo", 3},         {"no break", 1}};
    for (const auto &r : rows) store(r.text);
    // A proportional and a fixed-width font, because the fixed-width one has its own way of
    // measuring, by counting characters, and has to find the same breaks.
    for (const char *font : {"Arial", "Liberation Mono"}) {
        auto m = std::make_unique<QorWindowEventViewerModel>(console_, nullptr, juce::Font(font, 12, 0));
        m->setDestinationWidth(3000);
        m->updateData();
        for (int i = 0; i < static_cast<int>(std::size(rows)); ++i)
            EXPECT_EQ(m->getLinesForRow(i), rows[i].lines) << font << " " << i;
    }
}

TEST_F(ConsoleList, FixedWidthFontCountsCharacters) {
    store("abc\nlongest line\nxy", 0, nullptr, "name");
    auto m = std::make_unique<QorWindowEventViewerModel>(console_, nullptr, juce::Font("Liberation Mono", 12, 0));
    // In a fixed-width font any letter gives the width of one character. If it were 7 pixels, the
    // row would need (4 + 3) * 7 = 49 for the name, 12 * 7 = 84 for "longest line", and 16 more:
    // 149 in all.
    const float w = juce::Font("Liberation Mono", 12, 0).getStringWidthFloat("m");
    // With room for "name" + 3 and the 12 characters of the longest line.
    const int needed = static_cast<int>(std::ceil((4 + 3) * w + std::ceil(12 * w))) + 16;
    m->setDestinationWidth(needed);
    m->updateData();
    EXPECT_EQ(m->getLinesForRow(0), 3);
    // The exact width above has to fit in 3 lines. Three pixels less is under one character's
    // width and must already wrap, so a measure that is slightly too generous would fail here.
    m->setDestinationWidth(needed - 3);
    EXPECT_GT(m->getLinesForRow(0), 3) << "one character less than the rule's width wraps";
}

TEST_F(ConsoleList, AFontChangeMeasuresNamesAgain) {
    store("a b", 0, nullptr, "some_rather_long_name");
    auto m = model(nullptr, 10);
    m->updateData();
    // Room for the name at 10 points and the text at 30, not for both at 30.
    const int room = static_cast<int>(juce::Font("Arial", 10, juce::Font::bold).getStringWidthFloat(
                                          "some_rather_long_name \xe2\x80\xa2 ") +
                                      juce::Font("Arial", 30, 0).getStringWidthFloat("a b")) + 15 + 20;
    m->setDestinationWidth(room);
    ASSERT_EQ(m->getLinesForRow(0), 1);
    // There is one row, so a font change should add exactly one measurement.
    const long before = m->measurements();
    m->setFont(juce::Font("Arial", 30, 0));
    EXPECT_EQ(m->measurements(), before + 1);
    // Had the name kept its 10-point width, the row would still fit in one line.
    EXPECT_GT(m->getLinesForRow(0), 1);
}

// --- Colours -------------------------------------------------------------------------------------

TEST_F(ConsoleList, ColoursByPostTypeAndStripe) {
    object *b = box("qorviewerbox");
    ASSERT_NE(b, nullptr);
    auto *vb = reinterpret_cast<t_qorviewerbox *>(b);
    const t_jrgba warnbg1{0.1, 0.2, 0.3, 1}, warnbg2{0.4, 0.5, 0.6, 1}, bugtext{0.9, 0.1, 0.1, 1},
        bgcolor{1, 1, 1, 1}, stripe2{0.8, 0.8, 0.8, 1};
    object_attr_setjrgba(b, S("warnbg1"), &warnbg1);
    object_attr_setjrgba(b, S("warnbg2"), &warnbg2);
    object_attr_setjrgba(b, S("bugtext"), &bugtext);
    object_attr_setjrgba(b, S("bgcolor"), &bgcolor);
    object_attr_setjrgba(b, S("stripe2"), &stripe2);
    t_qorwindow *own = reinterpret_cast<t_qorwindow *>(vb->console);
    // The order of types puts the bug (3) at the even index 2 and the warning (2) at the odd index
    // 3. Bugs share the warning backgrounds and differ in text colour, so index 2 takes warnbg1
    // with bugtext and index 3 takes warnbg2.
    for (long type : {0L, 1L, 3L, 2L}) {
        t_postrow *row = qor::app::postrow_new(nullptr, type, 7, "r", 0, nullptr);
        qor::app::qorwindow_addrows(own, &row, 1);
    }
    // This only notifies: the rows stay in the console. The box answers by building its list again
    // from what the console holds, which brings in the four rows just stored without a
    // notification.
    object_notify(own, S("clear"), nullptr);
    QorWindowEventViewerModel *m = vb->model;
    ASSERT_EQ(m->getNumRows(), 4);
    EXPECT_EQ(m->getBackgroundRowColor(3), colour(warnbg2));
    EXPECT_EQ(m->getBackgroundRowColor(2), colour(warnbg1));
    EXPECT_EQ(m->getTextRowColor(2), colour(bugtext));
    EXPECT_EQ(m->getBackgroundRowColor(10), colour(bgcolor));   // past the rows: type 0
    EXPECT_EQ(m->getBackgroundRowColor(11), colour(stripe2));
    // A colour is clamped like every colour attribute.
    const t_jrgba wild{2, -1, 0.5, 1};
    object_attr_setjrgba(b, S("bgcolor"), &wild);
    EXPECT_EQ(vb->bgcolor.red, 1);
    EXPECT_EQ(vb->bgcolor.green, 0);

    const t_jrgba sel{0.2, 0.4, 0.6, 1};
    object_attr_setjrgba(b, S("selectionbg"), &sel);
    // With the focus, an even row gets the selection colour as it is and an odd row gets it
    // slightly brighter, so stripes stay visible in a selection. Without the focus the same colour
    // is used at half its opacity.
    object_method(b, S("focusgained"));
    EXPECT_EQ(m->getSelectedBackgroundRowColor(0), colour(sel));
    EXPECT_EQ(m->getSelectedBackgroundRowColor(1), colour(sel).brighter(0.05f));
    object_method(b, S("focuslost"));
    EXPECT_EQ(m->getSelectedBackgroundRowColor(0), colour(sel).withAlpha(0.5f));
}

// --- The viewer box ------------------------------------------------------------------------------

TEST_F(ConsoleList, NoBoxWithoutADictionary) {
    // Created directly with no arguments, the box gets no dictionary and refuses to exist. The box
    // helper of the fixture goes through newobject_sprintf instead.
    EXPECT_EQ(object_new_typed(S("box"), S("qorviewerbox"), 0, nullptr), nullptr);
    EXPECT_EQ(object_new_typed(S("box"), S("messageview"), 0, nullptr), nullptr);
}

TEST_F(ConsoleList, BoxAppendsNewRowsThatPassAndScrollsToTheEnd) {
    object *b = box("qorviewerbox");
    auto *vb = reinterpret_cast<t_qorviewerbox *>(b);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(vb->autoscroll, 1);
    // Only 120 pixels high, so that the 20 rows that pass the filter do not fit and scrolling to
    // the end can be seen.
    view_standin *view = new_view(300, 120);
    object_method(b, S("newpatcherview"), view);
    EventViewerComponent *c = viewerbox_component(vb);
    ASSERT_NE(c, nullptr);
    qorviewerbox_textfilter(vb, "keep");
    // Odd numbers post "keep" and even ones "drop", so 20 of the 40 rows pass the filter set
    // before.
    for (int i = 0; i < 40; ++i) object_method_typed(b, S(i % 2 ? "keep" : "drop"), 0, nullptr, nullptr);
    // Posted rows reach the console when the queue of posts is served, so this has to come before
    // any look at the row count.
    qor::test::serve_posts();
    QorWindowEventViewerModel *m = vb->model;
    ASSERT_EQ(m->getNumRows(), 20);
    const t_postrow *first = m->rowAt(0);
    object_method_typed(b, S("keep"), 0, nullptr, nullptr);
    qor::test::serve_posts();
    EXPECT_EQ(m->getNumRows(), 21);
    EXPECT_EQ(m->rowAt(0), first) << "appended, not rebuilt";
    juce::Viewport *vp = c->getListBox().getViewport();
    // The bottom edge of the visible part, its top plus its height, falls exactly on the end of
    // the content.
    EXPECT_EQ(vp->getViewPositionY() + vp->getViewHeight(), c->getListBox().getContentHeight());

    // Clearing the console rebuilds the list and deselects.
    c->getListBox().selectRow(3);
    // The selection is made just before so that the check below shows it was dropped with the
    // rows; a kept index 3 would point at nothing.
    object_method(b, S("clear"));
    EXPECT_EQ(m->getNumRows(), 0);
    EXPECT_EQ(c->getListBox().getSelectedRows().size(), 0);
    object_free(b);
    object_free(view);
}

TEST_F(ConsoleList, InputIsPostedIntoTheBoxConsoleOnly) {
    object *b = box("qorviewerbox");
    auto *vb = reinterpret_cast<t_qorviewerbox *>(b);
    // The program's main console is found through the symbol's binding and may be absent or have
    // no rows yet. Both cases count as 0, before and after, so the comparison still holds.
    t_qorwindow *global = reinterpret_cast<t_qorwindow *>(S("__qorwindow__")->binding);
    const size_t global_before = global && global->rows ? global->rows->size() : 0;
    atom av[2];
    atom_setlong(av, 1);
    atom_setlong(av + 1, 2);
    // A bang and a plain word show as their name, and a named message as its name followed by its
    // arguments. A list shows its values only: "1 2", not "list 1 2".
    object_method(b, S("bang"));
    object_method_typed(b, S("foo"), 2, av, nullptr);
    object_method_typed(b, S("list"), 2, av, nullptr);
    object_method_typed(b, S("baz"), 0, nullptr, nullptr);
    qor::test::serve_posts();
    t_qorwindow *own = reinterpret_cast<t_qorwindow *>(vb->console);
    ASSERT_EQ(own->rows->size(), 4u);
    EXPECT_STREQ((*own->rows)[0]->text, "bang");
    EXPECT_STREQ((*own->rows)[1]->text, "foo 1 2");
    EXPECT_STREQ((*own->rows)[2]->text, "1 2");
    EXPECT_STREQ((*own->rows)[3]->text, "baz");
    EXPECT_EQ((*own->rows)[1]->type, 0);
    EXPECT_EQ(global && global->rows ? global->rows->size() : 0, global_before);
    object_free(b);
}

TEST_F(ConsoleList, FontAttributesMeasureTheRowsAgain) {
    object *b = box("qorviewerbox", "@fontsize 10");
    auto *vb = reinterpret_cast<t_qorviewerbox *>(b);
    object_method_typed(b, S("row"), 0, nullptr, nullptr);
    qor::test::serve_posts();
    QorWindowEventViewerModel *m = vb->model;
    const long before = m->measurements();
    const float height = m->getFont().getHeight();
    object_attr_setfloat(b, S("fontsize"), 24);
    EXPECT_GT(m->getFont().getHeight(), height);
    EXPECT_GT(m->measurements(), before);
    // The console's font notification carries two atoms, the name and then the size. The size of 9
    // is below the 10 the box began with, so the check can compare with the height taken before
    // the change to 24.
    atom font[2];
    atom_setsym(font, S("Arial"));
    atom_setfloat(font + 1, 9);
    object_notify(vb->console, S("font"), font);
    EXPECT_LT(m->getFont().getHeight(), height);
    object_free(b);
}

// A vertical scroll bar comes when the rows outgrow the list and goes when
// they leave: the rows are shown narrower or wider then, and take the lines
// they need at that width (else the end of a long row would not show).
TEST_F(ConsoleList, RowsTakeTheLinesOfTheWidthTheListShowsThemIn) {
    object *b = box("qorviewerbox");
    auto *vb = reinterpret_cast<t_qorviewerbox *>(b);
    t_qorwindow *own = reinterpret_cast<t_qorwindow *>(vb->console);
    view_standin *view = new_view(460, 320);
    object_method(b, S("newpatcherview"), view);
    EventViewerComponent *c = viewerbox_component(vb);
    ASSERT_NE(c, nullptr);
    juce::IrregularListBox &list = c->getListBox();
    // Stores a row, tells the box about it and lets the message loop run for a while, since the
    // list settles its layout and scroll bar in the loop and not during the call.
    auto post = [&](const std::string &text) {
        t_postrow *row = qor::app::postrow_new(nullptr, 0, 7, text.c_str(), 0, nullptr);
        row->postname = S("print");
        qor::app::qorwindow_addrows(own, &row, 1);
        object_notify(own, S("add"), nullptr);
        gui_session::dispatch_for(50);
    };
    // The lines a row needs in the width it is shown in.
    auto needed = [&](int index) {
        // A new model with nothing kept from earlier widths works out the lines for the width
        // shown right now. Comparing the list with it catches a row that still has the lines of
        // the width before the scroll bar came or went.
        QorWindowEventViewerModel fresh(own, nullptr, vb->model->getFont());
        fresh.setDestinationWidth(list.getVisibleRowWidth());
        fresh.updateData();
        return fresh.getLinesForRow(index);
    };
    post("short");
    // The width with one short row, when no scroll bar is there. It is the reference for both
    // changes below.
    const int wide = list.getVisibleRowWidth();
    std::string words;
    // Five thousand numbered words make a row far higher than the 320 pixels of the view, which
    // forces the scroll bar to appear.
    for (int i = 0; i < 5000; ++i) words += "w" + std::to_string(i) + " ";
    post(words);
    ASSERT_LT(list.getVisibleRowWidth(), wide) << "a scroll bar";
    EXPECT_EQ(list.getRowHeight(1), needed(1) * list.getLineHeight());
    EXPECT_EQ(vb->model->getDestinationWidth(), list.getVisibleRowWidth());

    object_method(own, S("clear"));
    // The first 400 characters still wrap but fit in the height, so the bar goes away and the row
    // gets the full width back. Lines counted for the narrower width would be wrong now.
    post(words.substr(0, 400));
    ASSERT_EQ(list.getVisibleRowWidth(), wide) << "the scroll bar gone";
    EXPECT_EQ(list.getRowHeight(0), needed(0) * list.getLineHeight());
    object_free(b);
    object_free(view);
}

// --- The picture ---------------------------------------------------------------------------------

TEST_F(ConsoleList, ThePictureStripesRowsInTheBoxColours) {
    object *b = box("qorviewerbox");
    auto *vb = reinterpret_cast<t_qorviewerbox *>(b);
    // The expected colours further down pick entries by position, 0 for bgcolor up to 6 for
    // selectionbg, so the order of this table must be kept or changed together with them.
    const struct {
        const char *attr;
        t_jrgba c;
    } colours[] = {{"bgcolor", {0.97, 0.97, 0.95, 1}},  {"stripe2", {0.90, 0.91, 0.93, 1}},
                   {"errorbg1", {0.98, 0.80, 0.80, 1}}, {"errorbg2", {0.95, 0.72, 0.72, 1}},
                   {"warnbg1", {0.99, 0.93, 0.75, 1}},  {"warnbg2", {0.96, 0.88, 0.66, 1}},
                   {"selectionbg", {0.55, 0.70, 0.95, 1}}, {"posttext", {0.1, 0.1, 0.1, 1}},
                   {"postobject", {0.2, 0.3, 0.6, 1}},   {"errortext", {0.6, 0, 0, 1}},
                   {"warntext", {0.5, 0.35, 0, 1}},     {"bugtext", {0.5, 0, 0.5, 1}}};
    for (const auto &c : colours) object_attr_setjrgba(b, S(c.attr), &c.c);
    t_qorwindow *own = reinterpret_cast<t_qorwindow *>(vb->console);
    object *referent = box("messageview");
    double now = 0;
    clock_getftime(&now);
    // One row for each post type, plus a badge, a device name and a row of two lines. The ages, in
    // seconds, are spread over the different age texts.
    const struct {
        long type;
        const char *text;
        t_atom_long badge;
        const char *device;
        double age_s;
    } rows[] = {{0, "a post with a badge", 7, nullptr, 10},
                {0, "from a device", 0, "Bass Device", 45},
                {1, "an error", 0, nullptr, 90},
                {2, "a warning", 0, nullptr, 200},
                {3, "a bug", 0, nullptr, 400},
                {0, "the selected row\nof two lines", 0, nullptr, 5},
                {0, "the last row", 0, nullptr, 1}};
    for (const auto &r : rows) {
        t_postrow *row = qor::app::postrow_new(referent, r.type, 7, r.text, r.badge, nullptr);
        if (r.device) row->devicename = S(r.device);
        row->time = now - r.age_s * 1000;
        qor::app::qorwindow_addrows(own, &row, 1);
    }
    // One notification is enough for all seven rows: the box takes in whatever the console has
    // gained.
    object_notify(own, S("add"), nullptr);
    view_standin *view = new_view(460, 320);
    vb->model->setShowTimes(true);
    object_method(b, S("newpatcherview"), view);
    EventViewerComponent *c = viewerbox_component(vb);
    ASSERT_NE(c, nullptr);
    // The focus comes before the picture is taken, because a selection without it is drawn at half
    // opacity and would not match the expected colour.
    object_method(b, S("focusgained"));
    c->getListBox().selectRow(5);
    gui_session::dispatch_for(100);
    const juce::Image shot = c->createComponentSnapshot(c->getLocalBounds());
    qor::test::keep_png(shot, "console", "row_list");
    juce::IrregularListBox &list = c->getListBox();
    auto pixel_of_row = [&](int row) {
        // Row tops are counted from the start of the content, so the scroll position is taken off
        // to get a place in the picture: a top of 40, a height of 20 and no scrolling give 50. The
        // x is near the row's right edge, where these short texts do not reach, so the pixel is
        // background.
        const int y = list.getRowTop(row) + list.getRowHeight(row) / 2 - list.getViewport()->getViewPositionY();
        return shot.getPixelAt(list.getVisibleRowWidth() - 4, y);
    };
    // Even rows take the first colour of a pair and odd rows the second: the error at 2 gets
    // errorbg1, the warning at 3 warnbg2, the bug at 4 warnbg1. Row 5 is selected and odd, so it
    // gets the brighter selection colour.
    const juce::Colour expected[] = {colour(colours[0].c), colour(colours[1].c), colour(colours[2].c),
                                     colour(colours[5].c), colour(colours[4].c),
                                     colour(colours[6].c).brighter(0.05f), colour(colours[0].c)};
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(near(pixel_of_row(i), expected[i], 3)) << "row " << i;
    // Below the last row the stripes go on: odd index 7 in stripe2.
    const int below = list.getContentHeight() + list.getLineHeight() / 2;
    // The point must lie inside the picture. It would fall outside if the rows filled the view,
    // and no empty space would be left to check.
    ASSERT_LT(below, shot.getHeight());
    EXPECT_TRUE(near(shot.getPixelAt(list.getVisibleRowWidth() - 4, below), colour(colours[1].c), 3));
    // The badge's oval sits left of the first row's text.
    const int badge_y = list.getRowTop(0) + list.getRowHeight(0) / 2;
    // The badge's colour is not among those set above. The tolerance of 30 is wide, yet far from
    // bgcolor, whose red is about 247 against the 95 expected here.
    EXPECT_TRUE(near(shot.getPixelAt(14, badge_y), juce::Colour(95, 173, 210), 30));
    EXPECT_EQ(list.getRowHeight(5), 2 * list.getLineHeight());
    object_free(b);
    object_free(view);
    object_free(referent);
}

// --- The message view ----------------------------------------------------------------------------

TEST_F(ConsoleList, MessageViewShowsMessagesAndSendsThemBack) {
    object *a = box("messageview");
    object *b = box("messageview");
    ASSERT_TRUE(a && b);
    // The message view carries the viewer box's fields in its member v, so the model and the
    // console are reached through that.
    auto *mv = reinterpret_cast<t_messageview *>(a);
    EXPECT_EQ(mv->v.showcontextmenu, 1);
    EXPECT_EQ(mv->v.globalqorwindow, 0);
    EXPECT_NE(mv->v.console, reinterpret_cast<t_messageview *>(b)->v.console);
    // Records what leaves the outlet. It is attached to the box's outlet, so it is released before
    // the box is freed at the end.
    auto out = std::make_unique<qor::test::recorded_outlet>(mv->outlet);
    atom av[3];
    atom_setlong(av, 1);
    atom_setlong(av + 1, 2);
    object_method_typed(a, S("foo"), 2, av, nullptr);
    atom_setlong(av, 3);
    atom_setfloat(av + 1, 4.5);
    object_method_typed(a, S("list"), 2, av, nullptr);
    // An append without arguments makes a row with no message in it. It counts among the three
    // rows, but a double click on it sends nothing, so only two messages are recorded.
    object_method_typed(a, S("append"), 0, nullptr, nullptr);  // an empty row
    qor::test::serve_posts();
    QorWindowEventViewerModel *m = mv->v.model;
    ASSERT_EQ(m->getNumRows(), 3);
    EXPECT_STREQ(m->rowAt(0)->text, "foo 1 2");
    EXPECT_EQ(reinterpret_cast<t_messageview *>(b)->v.model->getNumRows(), 0);
    // The row's index travels in the pointer argument itself and is not an address. The recorder
    // writes the message name and its arguments with bars between them; numbers come back as
    // numbers, and the list regains its name.
    for (int i = 0; i < 3; ++i) object_method(a, S("rowdoubleclicked"), reinterpret_cast<void *>(i));
    EXPECT_EQ(out->take(), (std::vector<std::string>{"foo|1|2", "list|3|4.5"}));
    out.reset();

    char assist[256] = "";
    // The first number selects the side described: 1 is the inlet and 2 the outlet.
    object_method(a, S("assist"), nullptr, reinterpret_cast<void *>(1), reinterpret_cast<void *>(0), assist);
    EXPECT_STREQ(assist, "message input");
    object_method(a, S("assist"), nullptr, reinterpret_cast<void *>(2), reinterpret_cast<void *>(0), assist);
    EXPECT_STREQ(assist, "message output when double clicked");
    long count = 0;
    char **items = nullptr;
    object_method(a, S("objectspecific_enumerate"), nullptr, &count, &items);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(items[0], "Clear Contents");
    EXPECT_STREQ(items[1], "Export to Text File...");
    // The chosen item is given by its position in the enumerated list, so 0 is "Clear Contents".
    object_method(a, S("objectspecific_itemchosen"), nullptr, reinterpret_cast<void *>(0));
    EXPECT_EQ(m->getNumRows(), 0);
    object_free(a);
    object_free(b);
}

// --- The row menu --------------------------------------------------------------------------------

std::vector<long> ids(const std::vector<viewer_menu_item> &items) {
    // Keeps the order of the items, so the tests check the menu's order along with its contents.
    std::vector<long> v;
    for (const auto &i : items) v.push_back(i.id);
    return v;
}

TEST_F(ConsoleList, RowMenuItemsAndDeletingAnObjectsVisibleRows) {
    object *b = box("qorviewerbox");
    object *ref = box("messageview");
    object *other = box("messageview");
    auto *vb = reinterpret_cast<t_qorviewerbox *>(b);
    t_qorwindow *own = reinterpret_cast<t_qorwindow *>(vb->console);
    auto add = [&](const char *text, object *r) {
        t_postrow *row = qor::app::postrow_new(r, 0, 7, text, 0, nullptr);
        qor::app::qorwindow_addrows(own, &row, 1);
        return row;
    };
    t_postrow *r1 = add("keep me", ref);
    add("hidden", ref);
    add("keep too", ref);
    t_postrow *plain = add("keep plain", nullptr);
    add("keep other", other);
    // Only "hidden" fails the filter, so four of the five rows show. It has the same object as two
    // of the visible rows, which lets the test tell "rows of this object" from "visible rows of
    // this object".
    qorviewerbox_textfilter(vb, "keep");
    ASSERT_EQ(vb->model->getNumRows(), 4);

    // A row with an object offers 1, 3, 4 and 5, and selected text adds 10. A row without an
    // object has only 6, and only when text is selected; otherwise the list is empty, as it is
    // when there is no row at all.
    EXPECT_EQ(ids(viewerbox_menu_items(vb, r1, "")), (std::vector<long>{1, 3, 4, 5}));
    EXPECT_EQ(ids(viewerbox_menu_items(vb, r1, "text")), (std::vector<long>{1, 3, 4, 5, 10}));
    EXPECT_EQ(ids(viewerbox_menu_items(vb, plain, "text")), (std::vector<long>{6}));
    EXPECT_TRUE(viewerbox_menu_items(vb, plain, "").empty());
    EXPECT_TRUE(viewerbox_menu_items(vb, nullptr, "").empty());

    // Item 4 copies the object's visible rows, one per line, with the class name in front.
    // "hidden" is left out by the filter and "keep other" because it comes from another object.
    viewerbox_menu_choose(vb, r1, "", 4);
    EXPECT_EQ(g_clipboard, "messageview: keep me\nmessageview: keep too\n");
    viewerbox_menu_choose(vb, plain, "chosen", 6);
    EXPECT_EQ(g_clipboard, "chosen");

    // Deletes the same rows that item 4 copied. "hidden" belongs to the object but does not show,
    // so it survives in the console. r1 goes too and must not be used after this.
    viewerbox_menu_choose(vb, r1, "", 5);
    std::vector<std::string> left;
    for (t_postrow *r : *own->rows) left.push_back(r->text);
    EXPECT_EQ(left, (std::vector<std::string>{"hidden", "keep plain", "keep other"}));
    EXPECT_EQ(vb->model->getNumRows(), 2);

    // No menu at all with the context menu off: nothing is popped up (the
    // call returns at once without a display round).
    vb->showcontextmenu = 0;
    object_method(b, S("contextmenu"), plain, nullptr, nullptr);
    object_free(b);
    object_free(ref);
    object_free(other);
}

// The row menu is open while the patch runs on: the console may be cleared,
// or its oldest rows leave it, before a choice is made. A row gone meanwhile
// takes no action; the text copied before stays at hand.
TEST_F(ConsoleList, ARowGoneWhileItsMenuIsOpenTakesNoAction) {
    object *b = box("qorviewerbox", "@showcontextmenu 1");
    object *ref = box("messageview");
    auto *vb = reinterpret_cast<t_qorviewerbox *>(b);
    t_qorwindow *own = reinterpret_cast<t_qorwindow *>(vb->console);
    auto add = [&](const char *text) {
        t_postrow *row = qor::app::postrow_new(ref, 0, 7, text, 0, nullptr);
        qor::app::qorwindow_addrows(own, &row, 1);
        object_notify(own, S("add"), nullptr);
        return row;
    };
    // When the console was cleared, the one row left is "three", posted by the same object. An
    // action that went by the object and not by the row would copy or delete it, so an empty
    // clipboard and one remaining row show that nothing was done.
    const struct {
        int choice;
        bool cleared;
        std::string clipboard;
        size_t left;
    } cases[] = {
        {4, false, "messageview: one\nmessageview: two\n", 2},  // copy all output by this object
        {5, false, "", 0},                                          // delete all output by this object
        {4, true, "", 1},
        {5, true, "", 1},
        {1, true, "", 1},  // show this object
    };
    for (const auto &c : cases) {
        // Each case starts from an empty console, so the rows of the case before do not count
        // towards the number left.
        object_method(own, S("clear"));
        t_postrow *one = add("one");
        add("two");
        g_clipboard.clear();
        g_popup_choice = c.choice;
        // Cleared meanwhile, and the object posted again.
        g_while_popped_up = [&] {
            if (!c.cleared) return;
            object_method(own, S("clear"));
            add("three");
        };
        object_method(b, S("contextmenu"), one, reinterpret_cast<void *>(10), reinterpret_cast<void *>(10));
        // The function refers to this round's locals, so it is dropped as soon as the menu has
        // closed.
        g_while_popped_up = nullptr;
        EXPECT_EQ(g_clipboard, c.clipboard) << c.choice;
        EXPECT_EQ(own->rows->size(), c.left) << c.choice;
    }
    object_free(b);
    object_free(ref);
}

// --- Saving --------------------------------------------------------------------------------------

class Saving : public ConsoleList {
protected:
    void SetUp() override {
        ConsoleList::SetUp();
        // A skip in the base class returns from the base's SetUp only, so it has to be asked for
        // here; without a display there is no patcher to put the box in.
        if (IsSkipped()) return;
        // The process id in the name keeps test runs that go on at the same time out of each
        // other's folder.
        dir_ = std::filesystem::temp_directory_path() / ("console_list_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        char name[QOR_FILENAME_CHARS];
        // The slash at the end makes the whole string a folder, leaving no file name to split off.
        // The save function takes the folder's id and the file name apart, so only the id is kept.
        ASSERT_EQ(path_frompathname((dir_.string() + "/").c_str(), &folder_, name), 0);
        box_ = box("messageview");
        ASSERT_NE(box_, nullptr);
    }
    void TearDown() override {
        // The box is freed before the base class frees the patcher it sits in. After a skip there
        // is no box and no folder, and removing a path that does not exist is not an error.
        if (box_) object_free(box_);
        std::filesystem::remove_all(dir_);
        ConsoleList::TearDown();
    }
    // The box is a message view. The cast holds as long as the viewer box's fields come first in
    // it, which is also what lets the save function work on both kinds of box.
    t_qorviewerbox *vb() { return reinterpret_cast<t_qorviewerbox *>(box_); }
    // A list with one symbol becomes a row with just that text. The queue is served after each
    // post, so the row is in place when this returns.
    void post(const char *text) {
        atom a;
        atom_setsym(&a, S(text));
        object_method_typed(box_, S("list"), 1, &a, nullptr);
        qor::test::serve_posts();
    }
    std::string read(const char *name) {
        // Binary, so that bytes and line ends are compared as written. A file that is not there
        // reads as an empty string.
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir_;
    t_path folder_ = 0;
    object *box_ = nullptr;
};

TEST_F(Saving, EveryUtf8ByteIsWrittenAndAnEmptyListWritesNothing) {
    // Saving an empty list counts as a success but creates no file.
    EXPECT_EQ(qorviewerbox_savetotext(vb(), "empty.txt", folder_), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "empty.txt"));
    // The first text is 4 characters but 5 bytes, so a writer that took the number of characters
    // for the length would cut its end off.
    post("caf\xc3\xa9");
    post("\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x8e\xb5");
    EXPECT_EQ(qorviewerbox_savetotext(vb(), "messages.txt", folder_), 0);
    EXPECT_EQ(read("messages.txt"), "caf\xc3\xa9\n\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x8e\xb5\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "no temporary file is left";
}

TEST_F(Saving, AWriteFailingHalfWayLeavesTheOldFileWhole) {
    const std::string old(100, 'o');
    // The unnamed stream is closed at the end of this statement, so the old contents are on disk
    // before the save begins.
    std::ofstream(dir_ / "messages.txt", std::ios::binary) << old;
    for (int i = 0; i < 200; ++i) post("a_row_of_some_length_to_pass_the_limit");
    {
        // The rows come to 200 * 39 = 7800 bytes, so a limit of 4096 stops the write about half
        // way. The block ends the limit again, before the files are checked and the save is
        // repeated.
        qor::test::file_size_limit limit(4096);
        ASSERT_TRUE(limit.ok());
        EXPECT_NE(qorviewerbox_savetotext(vb(), "messages.txt", folder_), 0);
    }
    EXPECT_EQ(read("messages.txt"), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "no temporary file is left";
    // The failed attempt must leave the box usable: with the limit gone, the same rows replace the
    // old file completely.
    EXPECT_EQ(qorviewerbox_savetotext(vb(), "messages.txt", folder_), 0);
    EXPECT_EQ(read("messages.txt").size(), 200u * 39u) << "a row and its line feed each";
}

}  // namespace

