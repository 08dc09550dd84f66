// The project view, the project duplicate field and the calendar stream on an
// Xvfb of the test's own, with the test's copy of their sources. The project
// is a recording model (tests/support), the calendar a stand-in store bound
// where the calendar goes, and views are windows holding the component a box
// hands over.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/widget_services.h"
#include "contained_view_standin.h"
#include "content/browser/calendar_stream.h"
#include "content/browser/interface_helpers.h"
#include "content/browser/project_save.h"
#include "content/browser/project_view.h"
#include "content/browser/snippet_names.h"
#include "corpus_replay.h"
#include "displaced_class.h"
#include "event_window.h"
#include "folder_fixture.h"
#include "fuzz/project_names_checks.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "mouse_events.h"
#include "project_model_standin.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

using namespace qor::content;
using qor::test::gui_session;
using qor::test::model_standin_new;
using qor::test::t_model_standin;
using view_handle = qor::test::contained_view;

// The tests share one session. Its screen is 1280 by 800, which leaves room for two views side by
// side: the second is placed at x 400 and is 300 wide, so it ends at 700.
gui_session &session() { return qor::test::shared_gui_session("1280x800x24"); }
symbol *S(const char *s) { return gensym(s); }

// Drains the deferred queue, then the scheduler's, then runs the message loop, three times over,
// so work that a later step posts to an earlier one is met in the next round. The time is per
// round: pump(30) dispatches for about 90 ms.
void pump(int ms = 10) {
    for (int i = 0; i < 3; ++i) {
        sysqelem_dequeue();
        sched_dequeue();
        gui_session::dispatch_for(ms);
    }
}

// The static inside makes the filing happen once per process, whichever test asks first; later
// calls only return the stored answer. The two helper classes are displaced before the init
// functions run. Because &= does not short-circuit, a failed registration still lets the others be
// tried.
bool own_classes() {
    static const bool filed = [] {
        bool ok = true;
        qor::test::displace_class("nobox", "projectview_modelwatch");
        qor::test::displace_class("nobox", "calendarstream_datamodel");
        ok &= qor::test::register_own_copy("box", "projectview", projectview_initclass);
        ok &= qor::test::register_own_copy("box", "calendarstream", calendarstream_initclass);
        ok &= qor::test::register_own_copy("nobox", "projectsave", projectsave_initclass);
        return ok;
    }();
    return filed;
}

// A theme colour the test can see drawn, defined when the theme lacks it.
juce::Colour ensure_colour(const char *name, t_jrgba fallback) {
    // A non-zero answer is taken as "not defined", and only then is the fallback filed. The colour
    // returned is read back from the theme, so a test compares pixels with what is really drawn
    // and not with its own fallback.
    t_jrgba c{}, off{};
    if (jcolor_getcolor(S(name), &c, &off) != 0) jcolor_new(S(name), &fallback, nullptr, 0, name, "Test", "");
    return qor::app::theme_colour(name);
}

// A click that the toolkit cannot take for the second of a double click.
void click_alone(qor::test::event_window &w, juce::Component &c, juce::Point<int> at) {
    // The wait comes before the click, so the distance to whatever click came earlier exceeds the
    // double click time by 50 ms, even across calls at the same point.
    juce::Thread::sleep(juce::MouseEvent::getDoubleClickTimeout() + 50);
    w.click(c, at);
}

// Compares whole lines. Tests that care only about the kind of message match its beginning with
// rfind(..., 0) instead.
bool has(const std::vector<std::string> &heard, const std::string &line) {
    return std::find(heard.begin(), heard.end(), line) != heard.end();
}

// --- The project view -----------------------------------------------------------------------------

class ProjectViewTest : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, but gtest still calls
    // TearDown, which is why the pointers start out null and are checked there.
    void SetUp() override {
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(own_classes());
        patcher_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher_, nullptr);
        model_ = model_standin_new();
        // The row height is shared by every view in the process, so it is set on the way in and
        // again on the way out; otherwise a test that sends "size" would change the geometry the
        // next one counts on.
        projectview_rowheight() = 24;
    }
    void TearDown() override {
        // The windows go first, since they hold components that belong to boxes in the patcher;
        // then the patcher, and the model last, because boxes may still refer to it. A test that
        // frees the model itself must set model_ to null, or it would be freed twice here.
        views_.clear();
        if (patcher_) object_free(patcher_);
        if (model_) object_free(model_);
        projectview_rowheight() = 24;
        projectview_menu() = jmenu_proxy_popup;
    }
    // Reaches through model_, so neither this nor heard() can be used once a test has given the
    // model away.
    qor::test::model_state &state() { return *model_->state; }
    std::vector<std::string> &heard() { return state().heard; }
    // Returns the object inside the box, the one that takes the messages, and not the box itself.
    // The model goes in as an object atom; a refusal is reported as a test failure but the box is
    // still returned.
    object *make_box() {
        object *box = newobject_sprintf(patcher_, "@qorclass projectview @patching_rect 0 0 300 400");
        if (!box) return nullptr;
        atom a;
        atom_setobj(&a, &model_->ob);
        EXPECT_EQ(object_attr_setvalueof(jbox_get_object(box), S("model"), 1, &a), 0);
        return jbox_get_object(box);
    }
    // Sends the box a window and lets the box put its component in it. The handles are kept by
    // pointer, so the reference returned stays good when a second call makes views_ grow, as the
    // tests with two views need.
    view_handle &show(object *box, juce::Rectangle<int> bounds = {60, 60, 300, 400}) {
        views_.push_back(std::make_unique<view_handle>(bounds));
        object_method(box, S("newpatcherview"), views_.back()->ob());
        pump();
        return *views_.back();
    }
    // Null when the window holds nothing or a component of another kind.
    static ProjectViewComponent *component(view_handle &v) {
        return dynamic_cast<ProjectViewComponent *>(v.v->contained);
    }
    // "Header: row row" per header, sub-rows in brackets.
    static std::vector<std::string> shown(view_handle &v) {
        // Reads the items of the tree and not the pixels, so closed or scrolled-away rows are
        // listed too. A file with two files under it and one without come out as "Patchers:
        // main.qorpat [a.js z.js] solo.qorpat".
        std::vector<std::string> out;
        juce::TreeViewItem *root = component(v)->root();
        for (int i = 0; i < root->getNumSubItems(); ++i) {
            auto *h = dynamic_cast<ProjectCategoryHeaderItem *>(root->getSubItem(i));
            // The cast relies on the categories being those of the recording model; the tree
            // itself hands them back without their type.
            std::string line = static_cast<qor::test::model_category *>(h->category())->header + ":";
            for (int k = 0; k < h->getNumSubItems(); ++k) {
                auto *row = dynamic_cast<ProjectItem *>(h->getSubItem(k));
                line += std::string(" ") + row->item()->name;
                if (row->getNumSubItems() > 0) {
                    line += " [";
                    for (int j = 0; j < row->getNumSubItems(); ++j)
                        line += std::string(j ? " " : "") +
                                dynamic_cast<ProjectItem *>(row->getSubItem(j))->item()->name;
                    line += "]";
                }
            }
            out.push_back(line);
        }
        return out;
    }
    static void set_filter(object *box, const char *text) { object_attr_setsym(box, S("filtertext"), S(text)); }
    // Both numbers count what the tree shows, not what the model holds: a category without rows
    // has no header, so the headers after it move up by one. Neither number is checked, so the row
    // must exist.
    static ProjectItem *file_row(view_handle &v, int header, int row) {
        return dynamic_cast<ProjectItem *>(component(v)->root()->getSubItem(header)->getSubItem(row));
    }
    object *patcher_ = nullptr;
    t_model_standin *model_ = nullptr;
    std::vector<std::unique_ptr<view_handle>> views_;
};

TEST(ProjectFilter, NamesPassWithoutSpacesOrCaseAndSortIgnoringCase) {
    // The filter loses its white space and case before the search: "  main\tPATCH " turns into
    // "mainpatch", which occurs inside "mymainpatch.qorpat". A hyphen is not white space, so
    // "main-patch.qorpat" does not contain it. An empty filter lets names pass, while an empty
    // name cannot contain "x".
    struct row {
        const char *filter, *name;
        bool passes;
    } cases[] = {
        {"Main Patch", "mainpatch.qorpat", true},
        {"Main Patch", "main-patch.qorpat", false},
        {"  main\tPATCH ", "MyMainPatch.qorpat", true},
        {"", "anything", true},
        {"x", "", false},
    };
    for (const row &c : cases)
        EXPECT_EQ(project_name_passes(c.name, project_filter_form(c.filter)), c.passes) << c.filter << " / " << c.name;
    // Names that differ only in case compare as equal, so their order in the tree has to come from
    // somewhere else; the sort mode test below pins it to the order of arrival.
    EXPECT_EQ(project_compare_names("abc", "ABC"), 0);
    EXPECT_LT(project_compare_names("A", "b"), 0);
    EXPECT_GT(project_compare_names("c", "B"), 0);
}

TEST_F(ProjectViewTest, FilterTextKeepsMatchingRowsAndDropsHeadersLeftEmpty) {
    state().add("Patchers", {"mainpatch.qorpat", "main-patch.qorpat", "other.qorpat"});
    state().add("Media", {"drums.wav"});
    // A category without items has no header even when no filter is set, so the first list already
    // has two lines for three categories.
    state().add("Nothing", {});
    object *box = make_box();
    ASSERT_NE(box, nullptr);
    view_handle &v = show(box);
    EXPECT_EQ(shown(v), (std::vector<std::string>{"Patchers: mainpatch.qorpat main-patch.qorpat other.qorpat",
                                                  "Media: drums.wav"}));
    // Only one of the three patchers contains "mainpatch", and Media loses its single row and with
    // it its header. No refresh is sent: setting the attribute has to rebuild the tree by itself.
    set_filter(box, "Main Patch");
    EXPECT_EQ(shown(v), (std::vector<std::string>{"Patchers: mainpatch.qorpat"}));
    set_filter(box, "");
    EXPECT_EQ(shown(v).size(), 2u);
}

TEST_F(ProjectViewTest, SortModesOrderRowsAndKeepEqualNamesInArrivalOrder) {
    state().add("Patchers", {"b", "A", "c", "B"});
    object *box = make_box();
    view_handle &v = show(box);
    // The order "b" before "B" is what to watch. It is the order of arrival and it holds in both
    // directions, so the descending result is "c b B A" and not the ascending one read backwards,
    // which would be "c B b A". Any sort used here must therefore be stable.
    struct row {
        long sortmode;
        const char *expected;
    } cases[] = {
        {0, "Patchers: b A c B"},
        {1, "Patchers: A b B c"},
        {2, "Patchers: c b B A"},
        {-1, "Patchers: c b B A"},
    };
    for (const row &c : cases) {
        // The mode is written straight into the model, which tells nobody, so the box has to be
        // sent "refresh" before the tree can follow.
        model_->sortmode = c.sortmode;
        object_method(box, S("refresh"));
        EXPECT_EQ(shown(v), std::vector<std::string>{c.expected}) << c.sortmode;
    }
}

TEST_F(ProjectViewTest, ImplicitItemsGoUnderTheirFileGroupedByCategoryAndSortedAndAreAllFreed) {
    auto &patchers = state().add("Patchers", {"main.qorpat", "solo.qorpat"});
    state().add("Code", {"z.js", "a.js"});
    state().add("Media", {"loop.wav"});
    // The number beside each name is the position of its category in the order they were added: 1
    // is Code and 2 is Media. The names are given out of order, and Code returns after Media, to
    // show how grouping and sorting interact.
    patchers.implicit["main.qorpat"] = {{1, "z.js"}, {1, "a.js"}, {2, "loop.wav"}, {1, "m.js"}};
    // In view mode 0 the files that a file brings in appear as rows under it; mode 1 leaves them
    // out.
    model_->viewmode = 0;
    object *box = make_box();
    view_handle &v = show(box);
    // Each run of neighbours from the same category is sorted by itself. z.js and a.js change
    // places, loop.wav stands alone, and m.js stays last although it is Code again, because
    // separate runs are not merged.
    EXPECT_EQ(shown(v)[0], "Patchers: main.qorpat [a.js z.js loop.wav m.js] solo.qorpat");
    EXPECT_EQ(state().implicit_arrays, 1);
    // A filter keeps a file whose brought-in files match, and those only.
    set_filter(box, "loop");
    EXPECT_EQ(shown(v), (std::vector<std::string>{"Patchers: main.qorpat [loop.wav]", "Media: loop.wav"}));
    // Here the file's own name matches and nothing under main.qorpat does, so main.qorpat goes
    // with all its rows, and Code and Media lose their headers.
    set_filter(box, "solo");
    EXPECT_EQ(shown(v), (std::vector<std::string>{"Patchers: solo.qorpat"}));
}

TEST_F(ProjectViewTest, AnEmptyProjectShowsAPlusFromTwentyOnePixelsHigh) {
    const juce::Colour ink = ensure_colour("toolbar_enabled_off", {0.2, 0.2, 0.2, 1});
    object *box = make_box();
    view_handle &v = show(box, {60, 60, 200, 120});
    // Lays the component out at the given height, draws it alone into an image and counts the
    // pixels whose red, green and blue equal the ink exactly. Blended edge pixels have other
    // values and are not counted, so the result shows that the plus is there, not how large it is.
    auto inked = [&](int height) {
        ProjectViewComponent *c = component(v);
        c->setSize(200, height);
        const juce::Image img = c->createComponentSnapshot(c->getLocalBounds());
        int n = 0;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                if (img.getPixelAt(x, y).getAlpha() > 0 &&
                    (img.getPixelAt(x, y).getARGB() & 0xffffffu) == (ink.getARGB() & 0xffffffu))
                    ++n;
        return n;
    };
    // The tall view has to show a solid amount of ink; at the limit a single pixel is enough. 21
    // and 20 stand on either side of the height at which the plus disappears.
    EXPECT_GT(inked(120), 100);
    EXPECT_GT(inked(21), 0);
    EXPECT_EQ(inked(20), 0);
    // One item ends the empty state, so the same height that gave more than 100 pixels of ink must
    // now give none.
    state().add("Patchers", {"a.qorpat"});
    object_method(box, S("refresh"));
    EXPECT_EQ(inked(120), 0);
}

TEST_F(ProjectViewTest, SizeSetsTheFileRowHeightOfEveryViewAtItsNextLayout) {
    state().add("Patchers", {"a", "b"});
    object *first = make_box();
    object *second = make_box();
    view_handle &one = show(first);
    view_handle &two = show(second, {400, 60, 300, 400});
    // Sent to the first box only. The height is shared, so the second view takes it up as well,
    // but not before something makes that view lay itself out again.
    object_method_double(first, S("size"), 30.0, nullptr);
    pump();
    EXPECT_EQ(file_row(one, 0, 0)->getItemPosition(false).getHeight(), 30);
    // Brings on the second view's next layout by hand: the scroll position is put at the top and
    // the tree is told that its items changed.
    component(two)->tree()->getViewport()->setViewPosition(0, 0);
    component(two)->root()->treeHasChanged();
    pump();
    EXPECT_EQ(file_row(two, 0, 1)->getItemPosition(false).getHeight(), 30);
    // The message changes file rows only; a header keeps its 24 pixels.
    EXPECT_EQ(component(two)->root()->getSubItem(0)->getItemHeight(), 24);
}

TEST_F(ProjectViewTest, DeleteActsOnASelectedFileRowOnly) {
    state().add("Patchers", {"a", "b"});
    object *box = make_box();
    view_handle &v = show(box);
    // Key presses go to the component with the focus, so without this the first half of the test
    // would pass simply because no key arrived.
    ASSERT_TRUE(v.v->window->focus(*component(v)->tree()));
    component(v)->root()->getSubItem(0)->setSelected(true, true);
    heard().clear();
    v.v->window->key(juce::KeyPress(juce::KeyPress::deleteKey));
    EXPECT_TRUE(std::none_of(heard().begin(), heard().end(),
                             [](const std::string &l) { return l.rfind("deleteitem", 0) == 0; }));
    // The second argument deselects everything else first, so the header chosen above is no longer
    // part of the selection when backspace is pressed.
    file_row(v, 0, 1)->setSelected(true, true);
    heard().clear();
    v.v->window->key(juce::KeyPress(juce::KeyPress::backspaceKey));
    // The order matters: the view drops its selection, written as two dashes, before it asks the
    // model to delete. The model can then remove the item without the view still having it
    // selected.
    EXPECT_EQ(heard(), (std::vector<std::string>{"categoryitemselected - -", "deleteitem Patchers b"}));
}

TEST_F(ProjectViewTest, GetSelectionWritesOnlyForASelectedFileRow) {
    state().add("Patchers", {"a", "b"});
    object *box = make_box();
    // Both variables start with values the box would not give, so a write that should not happen
    // shows up. The pointer is only compared, never followed.
    void *category = reinterpret_cast<void *>(0x1);
    symbol *item = S("untouched");
    object_method(box, S("getselection"), &category, &item);  // no view
    EXPECT_EQ(item, S("untouched"));
    view_handle &v = show(box);
    object_method(box, S("getselection"), &category, &item);  // nothing selected
    EXPECT_EQ(item, S("untouched"));
    component(v)->root()->getSubItem(0)->setSelected(true, true);  // a header
    object_method(box, S("getselection"), &category, &item);
    EXPECT_EQ(item, S("untouched"));
    file_row(v, 0, 1)->setSelected(true, true);
    // The name comes back twice, as the result of the call and through the second pointer; the
    // category comes back through the first and is the model's own pointer.
    EXPECT_EQ(object_method(box, S("getselection"), &category, &item), S("b"));
    EXPECT_EQ(item, S("b"));
    EXPECT_EQ(category, state().categories[0].get());

    // The model restores a selection after a rebuild through the box.
    heard().clear();
    // The box tells the model what is selected before it takes the tree apart, hence the check on
    // the front of the list. The recording model does not answer, so nothing is selected after the
    // rebuild until the test sends "restoreselection" in its place.
    object_method(box, S("refresh"));
    EXPECT_EQ(heard().front(), "regenerate_cacheselection Patchers b");
    EXPECT_EQ(component(v)->selectedFile(), nullptr);
    object_method(box, S("restoreselection"), state().categories[0].get(), S("b"));
    ASSERT_NE(component(v)->selectedFile(), nullptr);
    EXPECT_EQ(component(v)->selectedFile()->item(), S("b"));
    object_method(box, S("deselect"));
    EXPECT_EQ(component(v)->selectedFile(), nullptr);
}

TEST_F(ProjectViewTest, TheModelIsAnObjectThatSpeaksTheProjectsProtocol) {
    object *box = make_box();
    // A list is a genuine object that lacks the project's messages, so it tells a check for "is an
    // object" apart from a check for "is a project".
    object *other = reinterpret_cast<object *>(linklist_new());
    ASSERT_NE(other, nullptr);
    atom a;
    struct row {
        const char *what;
        // The setters capture nothing and so fit a plain function pointer; each writes one kind of
        // atom from the object it is given, or ignores that object.
        void (*set)(atom *, object *);
    } refused[] = {
        {"a long holding the address", [](atom *x, object *o) { atom_setlong(x, reinterpret_cast<t_atom_long>(o)); }},
        {"a symbol", [](atom *x, object *) { atom_setsym(x, gensym("project")); }},
        {"an object that is no project", [](atom *x, object *o) { atom_setobj(x, o); }},
    };
    for (const row &r : refused) {
        // The first case gets the address of the real model, stored as a number. It must still be
        // refused, because the type of the atom decides and not where the number points.
        r.set(&a, std::string(r.what) == "an object that is no project" ? other : &model_->ob);
        EXPECT_EQ(object_attr_setvalueof(box, S("model"), 1, &a), -1) << r.what;
        // A refused value must leave the earlier model in place, not clear it.
        EXPECT_EQ(object_attr_getobj(box, S("model")), &model_->ob) << r.what;
    }
    EXPECT_EQ(object_attr_setvalueof(box, S("model"), 0, nullptr), -1);
    // The box did not take the list, so the test still owns it and has to free it.
    object_free(other);
}

TEST(ProjectRowStyle, FlagsChooseFaceColourAndPlace) {
    struct row {
        // The table reads bit by bit. Without 4 the face is italic, 1 makes it bold, 8 chooses the
        // error colour, and 8 together with 16 the warning colour. 2 gives full alpha where the
        // other rows have 0.7, and 32, checked after the loop, asks for an outline.
        long flags;
        bool viewmode;
        bool bold, italic;
        const char *colour;
        // The text starts 22 pixels after the icon in every case. In view mode 0 both stand 10
        // pixels further right, at 36 and 58 instead of 26 and 48, unless bit 2 is set.
        int icon, text;
        float alpha;
    } cases[] = {
        {4, false, false, false, "qorwindow_posttext", 36, 58, 0.7f},
        {0, false, false, true, "qorwindow_posttext", 36, 58, 0.7f},
        {1 | 4, false, true, false, "qorwindow_posttext", 36, 58, 0.7f},
        {8 | 4, true, false, false, "qorwindow_errortext", 26, 48, 0.7f},
        {8 | 16, true, false, true, "qorwindow_warningtext", 26, 48, 0.7f},
        {2 | 4, false, false, false, "qorwindow_posttext", 26, 48, 1.0f},
    };
    for (const row &c : cases) {
        const project_row_style s = project_row_style_for(c.flags, c.viewmode);
        EXPECT_EQ(s.bold, c.bold) << c.flags;
        EXPECT_EQ(s.italic, c.italic) << c.flags;
        EXPECT_STREQ(s.colour, c.colour) << c.flags;
        EXPECT_EQ(s.iconX, c.icon) << c.flags;
        EXPECT_EQ(s.textX, c.text) << c.flags;
        EXPECT_EQ(s.alpha, c.alpha) << c.flags;
    }
    EXPECT_TRUE(project_row_style_for(32, false).outline);
}

TEST_F(ProjectViewTest, FileRowsReportOpennessOnlyWithRowsUnderThem) {
    auto &patchers = state().add("Patchers", {"main.qorpat", "solo.qorpat"});
    state().add("Code", {"a.js"});
    patchers.implicit["main.qorpat"] = {{1, "a.js"}};
    model_->viewmode = 0;
    object *box = make_box();
    view_handle &v = show(box);
    // Cleared after the view is up, so that what is found below was said while the picture was
    // drawn: rows report their openness when they are painted.
    heard().clear();
    (void)v.v->window->picture(*component(v));
    EXPECT_TRUE(has(heard(), "setitemdisclosed Patchers main.qorpat 1"));
    EXPECT_FALSE(has(heard(), "setitemdisclosed Patchers solo.qorpat 1"));
    // Mode 1 puts no rows under a file, so even main.qorpat, which reported before, must now keep
    // quiet.
    model_->viewmode = 1;
    object_method(box, S("refresh"));
    heard().clear();
    (void)v.v->window->picture(*component(v));
    EXPECT_TRUE(std::none_of(heard().begin(), heard().end(),
                             [](const std::string &l) { return l.rfind("setitemdisclosed", 0) == 0; }));
}

TEST_F(ProjectViewTest, ClicksOnAHeaderToggleItOnlyWithinTwentyFourPixels) {
    state().add("Patchers", {"a", "b"});
    object *box = make_box();
    view_handle &v = show(box);
    juce::TreeViewItem *header = component(v)->root()->getSubItem(0);
    juce::TreeView *tree = component(v)->tree();
    // (A header's place spans its rows too.)
    const int y = header->getItemPosition(true).getY() + header->getItemHeight() / 2;
    ASSERT_TRUE(header->isOpen());
    heard().clear();
    // One pixel beyond the limit: the model still hears of the click, but the header stays open.
    // The next two clicks are on the last pixel that counts and close and open it again.
    click_alone(*v.v->window, *tree, {25, y});
    EXPECT_TRUE(header->isOpen());
    EXPECT_TRUE(has(heard(), "headeritemclicked Patchers"));
    click_alone(*v.v->window, *tree, {24, y});
    EXPECT_FALSE(header->isOpen());
    click_alone(*v.v->window, *tree, {24, y});
    EXPECT_TRUE(header->isOpen());

    // A file row: clicked, selected, double-clicked, and its path as tooltip.
    heard().clear();
    // Taken after the header is open again, because a closed header's rows have no place on the
    // screen to click.
    const juce::Rectangle<int> second = file_row(v, 0, 1)->getItemPosition(true);
    click_alone(*v.v->window, *tree, second.getCentre());
    EXPECT_TRUE(has(heard(), "categoryitemselected Patchers b"));
    EXPECT_TRUE(has(heard(), "categoryitemclicked Patchers b"));
    EXPECT_EQ(file_row(v, 0, 1)->getTooltip(), "/projects/demo/b");
}

TEST_F(ProjectViewTest, APopupClickOnAHeaderOrTheEmptyTreeAsksTheViewForTheAddMenu) {
    state().add("Patchers", {"a"});
    // The menu is made only if none is filed under that name yet, and only a menu made here is
    // freed at the end.
    t_jmenu *made = nullptr;
    if (!jmenu_lookup(S("addprojectitem")))
        made = jmenu_new(S("addprojectitem"), S("Add"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0,
                         nullptr);
    object *box = make_box();
    view_handle &v = show(box, {60, 60, 300, 300});
    juce::TreeView *tree = component(v)->tree();
    // Hovers, presses and releases the right button, then moves far away so that nothing stays
    // under the pointer. The wait keeps the next call from counting as a double click. What the
    // window heard, not the model, is copied and cleared, so each call returns only its own lines.
    auto popup = [&](juce::Point<int> at) {
        const juce::Point<float> p = v.v->window->getLocalPoint(tree, at).toFloat();
        v.v->window->pointer_at(p, {});
        v.v->window->pointer_at(p, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
        v.v->window->pointer_at(p, {});
        v.v->window->pointer_at({-1000, -1000}, {});
        juce::Thread::sleep(juce::MouseEvent::getDoubleClickTimeout() + 50);
        const std::vector<std::string> heard = *v.v->heard;
        v.v->heard->clear();
        return heard;
    };
    // With rows of 24 pixels, y 12 is the middle of the header, y 36 the middle of the only file
    // row, and y 250 lies below both.
    const juce::Point<int> header{100, 12}, empty{100, 250}, row{100, 36};
    // The view is told where to open the menu in screen coordinates, so the point is converted
    // before it is compared.
    const juce::Point<int> screen = tree->localPointToGlobal(header);
    EXPECT_EQ(popup(header),
              (std::vector<std::string>{"popupmenu " + std::to_string(screen.x) + " " + std::to_string(screen.y)}));
    EXPECT_EQ(popup(empty).size(), 1u);
    EXPECT_TRUE(popup(row).empty());  // a file row has its own menu (none here)
    if (made) jmenu_free(made);
}

TEST_F(ProjectViewTest, FileDropsPassTheItemAtTheInsertionPointOrNone) {
    state().add("Patchers", {"a", "b", "c"});
    object *box = make_box();
    view_handle &v = show(box, {60, 60, 300, 300});
    juce::TreeView *tree = component(v)->tree();
    const juce::StringArray files{"/tmp/x.qorpat"};
    // Calls the tree's file drag methods directly, in the order a real drag would, and returns the
    // first "dropfiles" line heard, or "no drop" if there was none.
    auto drop_at = [&](juce::Point<int> p) {
        heard().clear();
        tree->fileDragEnter(files, p.x, p.y);
        tree->fileDragMove(files, p.x, p.y);
        tree->filesDropped(files, p.x, p.y);
        for (const std::string &line : heard())
            if (line.rfind("dropfiles", 0) == 0) return line;
        return std::string("no drop");
    };
    const juce::Rectangle<int> b = file_row(v, 0, 1)->getItemPosition(true);
    const juce::Rectangle<int> last = file_row(v, 0, 2)->getItemPosition(true);
    // Two pixels below the top of b the insertion point is before b, so b is named. Near the
    // bottom of the last row it is behind c, where there is no item to name, so only the category
    // is. The header and three rows end at 96, so y 280 belongs to no category either.
    EXPECT_EQ(drop_at({100, b.getY() + 2}), "dropfiles Patchers b /tmp/x.qorpat");       // between a and b
    EXPECT_EQ(drop_at({100, last.getBottom() - 2}), "dropfiles Patchers - /tmp/x.qorpat");  // after c
    EXPECT_EQ(drop_at({100, 280}), "dropfiles - - /tmp/x.qorpat");                         // empty space

    // A drop the model takes rebuilds the tree.
    state().dropchanges = 1;
    state().categories[0]->items.push_back("x.qorpat");
    drop_at({100, b.getY() + 2});
    EXPECT_EQ(shown(v)[0], "Patchers: a b c x.qorpat");
}

TEST_F(ProjectViewTest, NamelessRowsAreBlankTheRootDragsNothingAndBadDragsAreRefused) {
    auto &patchers = state().add("Patchers", {"a", "b"});
    // A row whose display name is a single dash is to be left entirely blank.
    patchers.names["a"] = "-";
    const juce::Colour stripe = ensure_colour("inspector_background", {1, 1, 1, 1});
    (void)stripe;
    object *box = make_box();
    view_handle &v = show(box);
    ProjectViewComponent *c = component(v);
    const juce::Rectangle<int> a = file_row(v, 0, 0)->getItemPosition(true);
    const juce::Image img = c->createComponentSnapshot(c->getLocalBounds());
    // Counts every pixel in the row's area that is not fully transparent, so a stripe or an icon
    // would be noticed as well as text.
    int painted = 0;
    for (int x = 0; x < a.getWidth(); ++x)
        for (int y = a.getY(); y < a.getBottom(); ++y) painted += img.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_EQ(painted, 0);

    // JUCE starts no drag for an item whose description is void.
    EXPECT_TRUE(c->root()->getDragSourceDescription().isVoid());
    heard().clear();
    juce::TreeViewItem *header = c->root()->getSubItem(0);
    // The text has the look of an address but belongs to no drag. It is refused when interest is
    // asked and again when it is dropped regardless, and in neither case may the model be
    // consulted.
    const juce::DragAndDropTarget::SourceDetails bad(juce::String("0xdeadbeef"), nullptr, {10, 10});
    EXPECT_FALSE(header->isInterestedInDragSource(bad));
    header->itemDropped(bad, 0);
    EXPECT_TRUE(heard().empty());

    // A row's drag asks the model, sets the box's role and name and drags
    // the box.
    const juce::var description = file_row(v, 0, 1)->getDragSourceDescription();
    // The description is text that must lead back to a live drag, whose first object is the box
    // itself and not the file.
    t_jdrag *drag = jdrag_fromstring(description.toString().toRawUTF8());
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(jdrag_getobject(drag, 0), box);
    EXPECT_EQ(object_attr_getsym(box, S("dragrole")), S("projectitem"));
    symbol *name = nullptr;
    object_method(box, S("getname"), &name);
    EXPECT_EQ(name, S("b"));
    const juce::DragAndDropTarget::SourceDetails good(description, nullptr, {10, 10});
    // Over a header, interest is decided by asking the model about the header's first item, a. The
    // drop that follows names the item at its insertion index, so index 1 gives b.
    EXPECT_TRUE(header->isInterestedInDragSource(good));
    EXPECT_TRUE(has(heard(), "item_acceptsdrag Patchers a"));
    header->itemDropped(good, 1);
    EXPECT_TRUE(has(heard(), "item_dragdrop Patchers b"));
    // The header drags its first item.
    heard().clear();
    (void)header->getDragSourceDescription();
    EXPECT_EQ(heard(), (std::vector<std::string>{"getdragdescription Patchers a"}));
}

// The menu replacements below capture nothing, so they reach the model and the call count through
// these globals.
t_model_standin *g_doomed = nullptr;
long g_menu_calls = 0;

TEST_F(ProjectViewTest, TheModelMayGoWhileARowMenuIsUpOrADragIsUnderWay) {
    state().add("Patchers", {"a", "b"});
    state().menu = {"Open", "Remove"};
    object *box = make_box();
    view_handle &v = show(box);
    // The menu's answer to a kept model.
    projectview_menu() = [](long count, symbol **items, object *, long, long) -> long {
        ++g_menu_calls;
        return count == 2 && items[1] == gensym("Remove") ? 1 : -1;
    };
    ProjectItem *row = file_row(v, 0, 1);
    const juce::Point<int> at = row->getItemPosition(true).getCentre();
    juce::TreeView *tree = component(v)->tree();
    auto popup = [&] {
        const juce::Point<float> p = v.v->window->getLocalPoint(tree, at).toFloat();
        const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier);
        v.v->window->pointer_at(p, {});
        v.v->window->pointer_at(p, right);
        v.v->window->pointer_at(p, {});
        v.v->window->pointer_at({-1000, -1000}, {});
    };
    popup();
    EXPECT_EQ(g_menu_calls, 1);
    EXPECT_TRUE(has(heard(), "contextualmenuresult Patchers b 1"));

    // The model goes, and the tree is asked to rebuild, while the menu is up.
    const juce::var description = file_row(v, 0, 0)->getDragSourceDescription();
    // Ownership moves from the fixture to the menu replacement, which frees the model; TearDown
    // then finds null and leaves it alone.
    g_doomed = model_;
    model_ = nullptr;
    // Frees the model in the middle of the row's own menu call and then returns 0, a valid choice,
    // so the caller comes back with a result but with no model left to give it to.
    projectview_menu() = [](long, symbol **, object *, long, long) -> long {
        object_free(g_doomed);
        g_doomed = nullptr;
        return 0;
    };
    object *kept = box;
    popup();
    object_method(kept, S("refresh"));
    pump();
    // Null here shows that the second menu really came up; without this check the test could pass
    // with the model still alive.
    EXPECT_EQ(g_doomed, nullptr);
    ProjectViewComponent *c = component(v);
    ASSERT_NE(c, nullptr);
    // The component outlives the model: it stays in its window with no model and no rows, rather
    // than going away or keeping rows that point into freed memory.
    EXPECT_EQ(c->model(), nullptr);
    EXPECT_EQ(c->root()->getNumSubItems(), 0);
    // The drag started before lands on nothing that asks the model.
    EXPECT_EQ(object_attr_getobj(box, S("model")), nullptr);
    // The description was made while the model was alive. After that only a refusal will do, and
    // painting the empty view must still work.
    const juce::DragAndDropTarget::SourceDetails details(description, nullptr, {10, 10});
    EXPECT_FALSE(c->root()->isInterestedInDragSource(details));
    (void)v.v->window->picture(*c);
}

TEST_F(ProjectViewTest, PictureOfBothViewModes) {
    ensure_colour("qorwindow_errortext", {0.85, 0.1, 0.1, 1});
    ensure_colour("qorwindow_warningtext", {0.9, 0.55, 0, 1});
    ensure_colour("inspector_header_background", {0.82, 0.82, 0.82, 1});
    ensure_colour("inspector_selectedrow", {0.65, 0.8, 1, 1});
    ensure_colour("refbar_stripe2", {0.95, 0.95, 0.95, 1});
    ensure_colour("inspector_background", {1, 1, 1, 1});
    auto &patchers = state().add("Patchers", {"main.qorpat", "draft.qorpat", "broken.qorpat", "old.qorpat"});
    // One row for each look: bold at full strength, italic, the error colour, and a row with bit
    // 16 but without bit 8.
    patchers.flags = {{"main.qorpat", 1 | 2 | 4}, {"draft.qorpat", 0}, {"broken.qorpat", 8 | 4}, {"old.qorpat", 16 | 4}};
    state().add("Code", {"helper.js", "synth.js"});
    // The model says that this category was left closed, and the view has to start from that.
    state().add("Media", {"drums.wav"}).open = false;
    patchers.implicit["main.qorpat"] = {{1, "synth.js"}, {1, "helper.js"}};
    // Mode 1 is placed at x 60 and mode 0 at x 380, so the two views stand side by side with 20
    // pixels between them. Both stay up until TearDown.
    for (char mode : {char(1), char(0)}) {
        model_->viewmode = mode;
        object *box = make_box();
        view_handle &v = show(box, {60 + 320 * (1 - mode), 60, 300, 300});
        pump(30);
        EXPECT_TRUE(component(v)->root()->getSubItem(0)->isOpen());
        EXPECT_FALSE(component(v)->root()->getSubItem(2)->isOpen());  // Media was left closed
        // The picture is kept for a person to look at and is not compared with anything here; the
        // test itself checks only which headers are open.
        qor::test::keep_png(v.v->window->picture(*component(v)), "project_boxes",
                            mode ? "projectview_mode1.png" : "projectview_mode0.png");
    }
}

// --- The duplicate field ------------------------------------------------------------------------------

class ProjectSaveTest : public qor::test::folder_test {
protected:
    // The base class goes first, because folder_ and path() come from it and the model is given
    // that folder as its default path.
    void SetUp() override {
        qor::test::folder_test::SetUp();
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(own_classes());
        // The time at which the last field went is kept for the whole process. Cleared here, so
        // that a field from an earlier test cannot block the first one of this test.
        projectsave_last_disappear() = 0;
        model_ = model_standin_new();
        model_->state->defaultpath = folder_;
        // Replaces the step that would show the field and notes the client instead. The function
        // captures nothing, which is why g_fields is static.
        favoritesave().show_save_by_name = [](void *, object *client) { g_fields.push_back(client); };
        g_fields.clear();
    }
    void TearDown() override {
        favoritesave() = default_favoritesave_services();
        if (model_) object_free(model_);
    }
    // The arguments go by position: whom to notify, the frame, the command, the model. A null
    // result is a normal answer, given when a field went less than a second ago.
    object *make(object *frame, object *notify = nullptr) {
        atom args[4];
        atom_setobj(args, notify);
        atom_setobj(args + 1, frame);
        atom_setsym(args + 2, S("duplicateproject"));
        atom_setobj(args + 3, &model_->ob);
        return static_cast<object *>(object_new_typed(S("nobox"), S("projectsave"), 4, args));
    }
    // Copies the text at once, so the caller keeps nothing that belongs to the object; no text
    // becomes an empty string.
    static std::string text(object *x) {
        const char *t = nullptr;
        object_method(x, S("gettext"), &t);
        return t ? t : "";
    }
    t_model_standin *model_ = nullptr;
    static std::vector<object *> g_fields;
};
std::vector<object *> ProjectSaveTest::g_fields;

TEST_F(ProjectSaveTest, ProposesTheFirstFreeCopyNameAndClonesOnReturn) {
    object *x = make(nullptr);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(text(x), "Demo Copy");
    // Each folder made here takes the name just proposed. The text is worked out anew on every
    // request, so the same object moves on from "Demo Copy" to "Demo Copy 1" and then "Demo Copy
    // 2".
    std::filesystem::create_directory(path("Demo Copy"));
    EXPECT_EQ(text(x), "Demo Copy 1");
    std::filesystem::create_directory(path("Demo Copy 1"));
    EXPECT_EQ(text(x), "Demo Copy 2");
    long n = 0;
    object_method(x, S("getcount"), &n);
    EXPECT_EQ(n, 1);
    object_method(x, S("savebynamereturnkey"), "Demo Copy 2");
    // The name typed goes to the model together with the number of the folder in which the copy is
    // to be made.
    EXPECT_EQ(model_->state->heard.back(), "clone Demo Copy 2 " + std::to_string(folder_));
    object_free(x);
}

TEST_F(ProjectSaveTest, OneFieldPerSecondAfterAFieldWentAndCleanupFreesTheClient) {
    // Only its address is used, as a frame that is not null; the replaced show function ignores
    // it.
    int frame = 0;
    view_handle toolbar({60, 60, 100, 40});
    object *first = make(reinterpret_cast<object *>(&frame), toolbar.ob());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(g_fields, (std::vector<object *>{first}));
    symbol *command = nullptr;
    object_method(first, S("getcmd"), &command);
    EXPECT_EQ(command, S("duplicateproject"));
    using time_fn = void (*)(object *, int64_t);
    // The method takes a 64-bit time, so it is looked up and called through its exact type rather
    // than through object_method.
    qor::kernel::fn_cast<time_fn>(zgetfn(first, S("disappeartime")))(first, favoritesave_now_ms());
    // Cleanup tells the toolbar and frees the client, so the test must not touch or free first
    // after this line.
    object_method(first, S("cleanup"));
    EXPECT_EQ(*toolbar.v->heard, (std::vector<std::string>{"commandupdate"}));
    // The field went only just now, so creation is refused and no second field is shown, as the
    // unchanged list confirms.
    EXPECT_EQ(make(reinterpret_cast<object *>(&frame)), nullptr);
    EXPECT_EQ(g_fields.size(), 1u);
    // Moves the stored time back instead of waiting: 1000 ms is already enough for the next field
    // to be allowed.
    projectsave_last_disappear() = favoritesave_now_ms() - 1000;
    object *later = make(nullptr);
    EXPECT_NE(later, nullptr);
    if (later) object_free(later);
}

TEST(ProjectCopyName, TheSearchEndsAfterItsBound) {
    char out[256];
    long asked = 0;
    // Every name is said to be taken, so the search can end only at its limit. It must then report
    // failure, leave an empty string and have asked exactly kProjectCopyTries times.
    EXPECT_FALSE(projectsave_copyname(out, sizeof out, "Demo", [&](const char *) {
        ++asked;
        return true;
    }));
    EXPECT_STREQ(out, "");
    EXPECT_EQ(asked, kProjectCopyTries);
    // Long names are cut to 255 characters.
    const std::string longname(300, 'n');
    // The buffer holds 256 bytes and one of them is for the terminator, so 255 characters of the
    // 300 and more can remain.
    ASSERT_TRUE(projectsave_copyname(out, sizeof out, longname.c_str(), [](const char *) { return false; }));
    EXPECT_EQ(std::strlen(out), 255u);
}

// --- The calendar stream ---------------------------------------------------------------------------

struct t_calendar {
    // The calendar object carries no data of its own. The box needs an object it can find and hear
    // from, while the events come from g_calendar through the replaced services.
    object ob;
};

// Owns the strings its events point to and frees them when it is deleted, so it must outlive
// whatever still reads an event. An event's address holds until the next add to the same range,
// because the vector may then move; adding to another range does not disturb it.
struct calendar_table {
    std::map<std::string, std::vector<calendar_event>> ranges;
    std::vector<t_string *> strings;
    std::vector<std::string> opened;
    void add(const char *range, t_atom_long time, const std::string &path, const char *title) {
        t_string *p = string_new(path.c_str()), *t = string_new(title);
        strings.push_back(p);
        strings.push_back(t);
        ranges[range].push_back({time, p, t, S("JSON"), S("patcher")});
    }
    ~calendar_table() {
        for (t_string *s : strings) object_free(s);
    }
};
// Global because the replaced calendar services capture nothing and need a way to reach the table.
calendar_table *g_calendar = nullptr;

// Filed once per process on the first call. The class has no constructor, so its objects are made
// with object_alloc.
qorclass *calendar_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("test.calendar", nullptr, nullptr, sizeof(t_calendar), nullptr, 0, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

class CalendarStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(own_classes());
        g_calendar = new calendar_table();
        calendar_ = static_cast<object *>(object_alloc(calendar_class()));
        // The box looks for the calendar behind this symbol, so it has to be bound before a box is
        // made.
        S("##calhack##")->binding = calendar_;
        calendar_access() = {
            [](object *, symbol *range) -> long {
                // An unknown range counts as empty.
                auto it = g_calendar->ranges.find(range->name);
                return it == g_calendar->ranges.end() ? 0 : static_cast<long>(it->second.size());
            },
            [](object *, symbol *range, long n, calendar_event **out) {
                // For an unknown range or an index outside it, the caller's pointer is left as it
                // was.
                auto it = g_calendar->ranges.find(range->name);
                if (it != g_calendar->ranges.end() && n >= 0 && n < static_cast<long>(it->second.size()))
                    *out = &it->second[static_cast<size_t>(n)];
            },
            [](const char *name, t_path, t_fourcc) { g_calendar->opened.push_back(name); },
        };
        patcher_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        calendarstream_rowheight() = 24;
    }
    void TearDown() override {
        // The order runs from user to used: windows, then the patcher with its boxes, then the
        // calendar, then the services, and last the table that the services read. After a skip all
        // of these are still null, which each step allows for.
        views_.clear();
        if (patcher_) object_free(patcher_);
        S("##calhack##")->binding = nullptr;
        if (calendar_) object_free(calendar_);
        calendar_access() = default_calendar_services();
        delete g_calendar;
        g_calendar = nullptr;
        calendarstream_rowheight() = 24;
    }
    object *make_box() {
        object *box = newobject_sprintf(patcher_, "@qorclass calendarstream @patching_rect 0 0 300 400");
        return box ? jbox_get_object(box) : nullptr;
    }
    view_handle &show(object *box, juce::Rectangle<int> bounds = {60, 60, 300, 400}) {
        views_.push_back(std::make_unique<view_handle>(bounds));
        object_method(box, S("newpatcherview"), views_.back()->ob());
        pump();
        return *views_.back();
    }
    static CalendarStreamComponent *component(view_handle &v) {
        return dynamic_cast<CalendarStreamComponent *>(v.v->contained);
    }
    // "range: title title" per header.
    static std::vector<std::string> shown(view_handle &v, object *box) {
        std::vector<std::string> out;
        juce::TreeViewItem *root = component(v)->root();
        for (int i = 0; i < root->getNumSubItems(); ++i) {
            auto *h = dynamic_cast<CalendarStreamHeaderItem *>(root->getSubItem(i));
            std::string line = std::string(h->range()->name) + ":";
            // The titles come from the box's list for the range and are matched to the rows by
            // index, so this relies on rows and entries being in the same order. Only as many are
            // read as the tree has rows.
            const auto *entries = calendarstream_entries(box, h->range());
            for (int k = 0; k < h->getNumSubItems(); ++k) line += " " + (*entries)[static_cast<size_t>(k)].title;
            out.push_back(line);
        }
        return out;
    }
    object *calendar_ = nullptr;
    object *patcher_ = nullptr;
    std::vector<std::unique_ptr<view_handle>> views_;
};

TEST_F(CalendarStreamTest, EventsShowUnderTheirFirstRangeOnceAndEmptyRangesHaveNoHeader) {
    // The second and third events share the first one's time. b has another path and stays; "a
    // again" repeats both path and time and is dropped. The week event is met first under
    // 7daysago, so last2weeks keeps only "older". The stream has no header for morethan30days, so
    // "ancient" appears nowhere.
    g_calendar->add("today", 1000, "/docs/a.qorpat", "a");
    g_calendar->add("today", 1000, "/docs/b.qorpat", "b");  // the same second, another file
    g_calendar->add("today", 1000, "/docs/a.qorpat", "a again");
    g_calendar->add("7daysago", 500, "/docs/week.qorpat", "week");
    g_calendar->add("last2weeks", 500, "/docs/week.qorpat", "week");
    g_calendar->add("last2weeks", 400, "/docs/older.qorpat", "older");
    g_calendar->add("morethan30days", 10, "/docs/ancient.qorpat", "ancient");
    object *box = make_box();
    ASSERT_NE(box, nullptr);
    view_handle &v = show(box);
    EXPECT_EQ(shown(v, box), (std::vector<std::string>{"today: a b", "7daysago: week", "last2weeks: older"}));
}

TEST_F(CalendarStreamTest, AModifiedCalendarRebuildsTheListsAndTheTree) {
    g_calendar->add("today", 1000, "/docs/a.qorpat", "a");
    object *box = make_box();
    view_handle &v = show(box);
    g_calendar->add("yesterday", 900, "/docs/y.qorpat", "y");
    // A change in the store goes unnoticed until the calendar announces it, so the new event must
    // not show yet.
    EXPECT_EQ(shown(v, box).size(), 1u);
    // Nothing is pumped before the next check, so lists and tree have to be rebuilt within the
    // notification itself.
    object_notify(calendar_, S("modified"), nullptr);
    EXPECT_EQ(shown(v, box), (std::vector<std::string>{"today: a", "yesterday: y"}));
    // A range's heading is its text in the shipped table; a missing one
    // shows the range's own name.
    const char *title = nullptr;
    object *model = component(v)->model();
    object_method(model, S("getcategoryheadername"), S("yesterday"), &title);
    EXPECT_STREQ(title, "Yesterday");
    // Cleared so that a call which writes nothing cannot pass with the previous heading.
    title = nullptr;
    object_method(model, S("getcategoryheadername"), S("nosuchrange"), &title);
    EXPECT_STREQ(title, "nosuchrange");
}

TEST_F(CalendarStreamTest, DoubleClicksOpenOnlyFilesThatStillExist) {
    // One entry names a file that is really written to disk and the other a path that does not
    // exist. Row 0 is the kept file and row 1 the one that is gone.
    const std::string kept = qor::test::scratch_folder("CalendarStreamTest-open") + "/kept.qorpat";
    { juce::File(kept).replaceWithText("{}"); }
    g_calendar->add("today", 1000, kept, "kept");
    g_calendar->add("today", 999, "/no/such/folder/gone.qorpat", "gone");
    object *box = make_box();
    view_handle &v = show(box);
    juce::TreeView *tree = component(v)->tree();
    juce::TreeViewItem *header = component(v)->root()->getSubItem(0);
    // The missing file is tried first, so a wrong open would stand at the front of the list.
    for (int i : {1, 0}) {
        const juce::Point<int> at = header->getSubItem(i)->getItemPosition(true).getCentre();
        const juce::Point<float> p = v.v->window->getLocalPoint(tree, at).toFloat();
        // Two presses at the same point with no pause between them make the double click;
        // click_alone would prevent exactly that.
        for (int k = 0; k < 2; ++k) {
            v.v->window->pointer_at(p, {});
            v.v->window->pointer_at(p, qor::test::event_window::left());
            v.v->window->pointer_at(p, {});
        }
        v.v->window->pointer_at({-1000, -1000}, {});
        // Lets the double click time run out, so the presses on the next row are not joined to
        // these.
        juce::Thread::sleep(600);
        pump();
    }
    // The opening service gets the file's name without its folder.
    EXPECT_EQ(g_calendar->opened, (std::vector<std::string>{"kept.qorpat"}));
}

TEST_F(CalendarStreamTest, SizeSetsEveryStreamsItemRowsAndHeadersStay) {
    g_calendar->add("today", 1000, "/docs/a.qorpat", "a");
    g_calendar->add("today", 900, "/docs/b.qorpat", "b");
    object *first = make_box();
    object *second = make_box();
    view_handle &one = show(first);
    view_handle &two = show(second, {400, 60, 300, 400});
    object_method_double(first, S("size"), 30.0, nullptr);
    // The size went to the first stream only. The second shares the height and uses it once its
    // tree is told to lay itself out.
    component(two)->root()->treeHasChanged();
    pump();
    for (view_handle *v : {&one, &two}) {
        juce::TreeViewItem *header = component(*v)->root()->getSubItem(0);
        const juce::Rectangle<int> first = header->getSubItem(0)->getItemPosition(false);
        // Measured from the header's top, the first row starts at 24, is 30 high and ends at 54,
        // where the second begins. This shows the header keeping its height and the rows closing
        // up without a gap.
        EXPECT_EQ(first.getY() - header->getItemPosition(false).getY(), 24);
        EXPECT_EQ(first.getHeight(), 30);
        EXPECT_EQ(header->getSubItem(1)->getItemPosition(false).getY(), first.getBottom());
    }
}

TEST_F(CalendarStreamTest, WithoutACalendarThereIsNoBox) {
    // Nothing bound, or something that is no object: at most the placeholder
    // of a box that could not be made.
    static long not_an_object[8] = {};
    for (void *bound : {static_cast<void *>(nullptr), static_cast<void *>(not_an_object)}) {
        S("##calhack##")->binding = bound;
        object *box = make_box();
        EXPECT_TRUE(!box || object_classname(box) != S("calendarstream"));
    }
    // TearDown clears the binding only after freeing the patcher, so the bogus pointer is taken
    // away before that. The real calendar is still freed through calendar_.
    S("##calhack##")->binding = nullptr;
}

TEST_F(CalendarStreamTest, PictureOfThreeRanges) {
    ensure_colour("inspector_header_background", {0.82, 0.82, 0.82, 1});
    ensure_colour("refbar_stripe2", {0.95, 0.95, 0.95, 1});
    ensure_colour("inspector_background", {1, 1, 1, 1});
    g_calendar->add("today", 1000, "/docs/song.qorpat", "song.qorpat");
    g_calendar->add("today", 990, "/docs/mixer.qorpat", "mixer.qorpat");
    g_calendar->add("yesterday", 900, "/docs/drums.qorpat", "drums.qorpat");
    // This range adds a third header. Three headers and five rows of 24 pixels make 192, so
    // everything fits into the view's height of 240 without scrolling.
    g_calendar->add("last30days", 100, "/docs/sketch.qorpat", "sketch.qorpat");
    g_calendar->add("last30days", 90, "/docs/notes.txt", "notes.txt");
    object *box = make_box();
    view_handle &v = show(box, {60, 60, 260, 240});
    pump(30);
    qor::test::keep_png(v.v->window->picture(*component(v)), "project_boxes", "calendarstream.png");
}

TEST(ProjectNamesCorpus, TheCorporaHold) {
    // Runs the stored inputs through the check functions shared with the fuzz code, so they are
    // tried again in every ordinary test run and need no fuzzer.
    qor::test::replay_corpus("projectnames", qor::fuzz::project_names_check);
    qor::test::replay_corpus("projectcopyname", qor::fuzz::project_copyname_check);
}

}  // namespace
