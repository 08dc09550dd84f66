// The browsing boxes on an Xvfb of the test's own, with the test's copy of
// their sources: the objects-by-category box over a table of categories, the
// object search controller's rows, the palette popup's layout and icons, the
// play circle's run, the playlist's rows and drops, caption bubbles, drag
// lists and the snippet-save client. Views are stand-ins: windows holding the
// component a box hands over.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/object_categories.h"
#include "app/widgets/widget_services.h"
#include "contained_view_standin.h"
#include "content/browser/interface_helpers.h"
#include "content/browser/object_palette.h"
#include "content/browser/object_search.h"
#include "content/browser/palette_popup.h"
#include "content/browser/play_circle.h"
#include "corpus_replay.h"
#include "displaced_class.h"
#include "fuzz/palette_layout_checks.h"
#include "event_window.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "mouse_events.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

using namespace qor::content;
using qor::kernel::as_method;
using qor::kernel::fn_cast;
using qor::test::gui_session;
using Window = qor::test::event_window;

gui_session &session() { return qor::test::shared_gui_session("1280x800x24"); }
symbol *S(const char *s) { return gensym(s); }

// Handling messages can queue more work and the reverse, so one pass isn't enough. Three rounds of
// ms each are spent, about 30 ms by default.
void pump(int ms = 10) {
    for (int i = 0; i < 3; ++i) {
        sysqelem_dequeue();
        sched_dequeue();
        gui_session::dispatch_for(ms);
    }
}

bool own_classes() {
    static const bool filed = [] {
        // Registration happens once for the process and later callers get the same answer. &=
        // doesn't stop at the first failure, so the other classes are still registered.
        bool ok = true;
        // The classes registered beside them give way first.
        qor::test::displace_class("nobox", "obc_objectinfo");
        qor::test::displace_class("box", "webtest");
        ok &= qor::test::register_own_copy("box", "obc", obc_initclass);
        ok &= qor::test::register_own_copy("nobox", "objectsearch", objectsearch_initclass);
        ok &= qor::test::register_own_copy("box", "palettepopup", palettepopup_initclass);
        ok &= qor::test::register_own_copy("box", "playcircle", playcircle_initclass);
        ok &= qor::test::register_own_copy("nobox", "caption", caption_initclass);
        ok &= qor::test::register_own_copy("nobox", "draglist", draglist_initclass);
        ok &= qor::test::register_own_copy("nobox", "favoritesave", favoritesave_initclass);
        return ok;
    }();
    return filed;
}

// --- A view: a window that holds the component a box hands it ---------------------------------------

using view_handle = qor::test::contained_view;

// --- Objects by category ---------------------------------------------------------------------------

// The table the database answers: category names and their class names.
std::vector<std::pair<std::string, std::vector<std::string>>> g_table;

int g_filters = 0;  // answers given

// Stands in for the database behind perform_filter and ignores the test and its arguments, so each
// call gives the whole of g_table. Each class becomes a new dictionary, for instance {name: snd0,
// digest: about snd0}, whose pointer passes to the caller.
std::vector<qor::app::object_category> table_filter(qor::app::object_test, void *, long, long, object **) {
    ++g_filters;
    std::vector<qor::app::object_category> out;
    for (const auto &[name, classes] : g_table) {
        qor::app::object_category c{S(name.c_str()), {}};
        for (const std::string &cls : classes) {
            t_dictionary *d = dictionary_new();
            dictionary_appendsym(d, S("name"), S(cls.c_str()));
            dictionary_appendsym(d, S("digest"), S(("about " + cls).c_str()));
            c.objects.push_back(d);
        }
        out.push_back(std::move(c));
    }
    return out;
}

// Counts from 0: numbered("snd", 3) is snd0, snd1, snd2.
std::vector<std::string> numbered(const std::string &stem, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(stem + std::to_string(i));
    return out;
}

// A listener that writes down what a box announces. The case makes and deletes heard itself, as
// the class has no free method.
struct notes {
    object ob;
    std::vector<std::string> *heard;
};
// A changed attribute is written with its name, which the data object is asked for, as
// "attr_modified selectedname"; other messages are written as they come.
t_qor_err notes_notify(notes *x, symbol *, symbol *msg, void *, void *data) {
    std::string line = msg->name;
    if (msg == S("attr_modified") && data) {
        if (auto *name = static_cast<symbol *>(object_method(data, S("getname")))) line += std::string(" ") + name->name;
    }
    x->heard->push_back(line);
    return 0;
}
qorclass *notes_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("browsing_test_notes", nullptr, nullptr, sizeof(notes), nullptr, 0, 0);
        class_addmethod(k, as_method(notes_notify), "notify", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

class ObjectsByCategoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(own_classes());
        // The hook belongs to the whole program, so TearDown has to put the default services back.
        qor::app::object_categories().perform_filter = table_filter;
        patcher_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher_, nullptr);
        // Three categories of 3, 14 and 2 classes, 19 in all. Control has more than the ten rows
        // that a shortened category shows.
        g_table = {{"Audio", numbered("snd", 3)}, {"Control", numbered("ctl", 14)}, {"Data", numbered("dat", 2)}};
    }
    void TearDown() override {
        // The views go before the patcher, while the boxes they show still exist.
        views_.clear();
        if (patcher_) object_free(patcher_);
        qor::app::object_categories() = qor::app::default_object_category_services();
    }
    object *make_box() {
        return newobject_sprintf(patcher_, "@qorclass obc @patching_rect 0 0 300 500");
    }
    // Making a view leaves a filter waiting that runs when pump() comes round, so on return the
    // list is already filled. The views are held by pointer, so the reference returned stays good
    // when views_ grows.
    view_handle &show(object *box) {
        views_.push_back(std::make_unique<view_handle>(juce::Rectangle<int>{60, 60, 300, 500}));
        object_method(box, S("newpatcherview"), views_.back()->ob());
        pump();
        return *views_.back();
    }
    void hide(object *box, view_handle &v) {
        // The box is told before its component is deleted. The pointer is then cleared so that the
        // view doesn't hold a deleted component.
        object_method(box, S("freepatcherview"), v.ob());
        delete v.v->contained;
        v.v->contained = nullptr;
    }
    static void filter(object *box) {
        object_method(box, S("performfilter"), nullptr, nullptr, 0L, 0L, nullptr);
    }
    static ObjectsByCategoryComponent *component(view_handle &v) {
        return dynamic_cast<ObjectsByCategoryComponent *>(v.v->contained);
    }
    // "Audio open", "Control closed", ...
    static std::vector<std::string> states(view_handle &v) {
        // One string a section, built from the header name, the open state and, when only the
        // first rows are shown, the word first: "Control open first".
        std::vector<std::string> out;
        auto &m = component(v)->model;
        for (int i = 0; i < m.getNumSections(); ++i) {
            void *s = m.getSectionAtIndex(i);
            out.push_back(m.getSectionHeaderName(s).toStdString() + (m.isSectionOpen(s) ? " open" : " closed") +
                          (m.sectionShowsAll(s) ? "" : " first"));
        }
        return out;
    }
    // The method returns its number in a pointer. Closed categories add nothing and a shortened
    // one adds ten at most, so the result is what can be seen, not the size of the table.
    static long count(object *box) { return reinterpret_cast<long>(object_method(box, S("count"))); }
    object *patcher_ = nullptr;
    std::vector<std::unique_ptr<view_handle>> views_;
};

TEST_F(ObjectsByCategoryTest, DisclosingOpensAllOrOnlyTheNamedCategoryAndScrollsToIt) {
    // Two categories of 30 give the list something to scroll. With only Video open, the four
    // closed headers are rows 0 to 3, so its header is row 4, which must be the one at the top
    // edge.
    g_table.push_back({"Effects", numbered("fx", 30)});
    g_table.push_back({"Video", numbered("vid", 30)});
    object *box = make_box();
    view_handle &v = show(box);
    filter(box);
    object_method(box, S("disclosecategory"), S("Video"));
    pump();
    EXPECT_EQ(states(v), (std::vector<std::string>{"Audio closed", "Control closed", "Data closed", "Effects closed",
                                                   "Video open"}));
    // Its header is the first row on screen.
    auto *list = &component(v)->list;
    EXPECT_EQ(list->listBox.getRowContainingPosition(5, 5), 4);
    EXPECT_EQ(count(box), 30);
    object_method(box, S("disclosecategory"), S("Nothing"));
    EXPECT_EQ(count(box), 30);
    object_method(box, S("disclosecategory"), S(""));
    EXPECT_EQ(states(v), (std::vector<std::string>{"Audio open", "Control open", "Data open", "Effects open",
                                                   "Video open"}));
    EXPECT_EQ(count(box), 3 + 14 + 2 + 30 + 30);
    hide(box, v);
}

TEST_F(ObjectsByCategoryTest, RefilterKeepsOldCategoriesStatesAndOpensNewOnes) {
    object *box = make_box();
    view_handle &v = show(box);
    filter(box);
    object_method(box, S("disclosecategory"), S(""));
    auto &m = component(v)->model;
    m.sectionSetOpen(m.getSectionAtIndex(0), false);     // Audio
    m.sectionSetShowsAll(m.getSectionAtIndex(1), false);  // Control: first ten
    // Against the last table Audio grows, Control stays, Data is gone and Lists is new. Audio
    // stays closed and adds nothing, Control adds its first ten and Lists opens with four, which
    // makes 14.
    g_table = {{"Audio", numbered("snd", 5)}, {"Control", numbered("ctl", 14)}, {"Lists", numbered("lst", 4)}};
    filter(box);
    EXPECT_EQ(states(v), (std::vector<std::string>{"Audio closed", "Control open first", "Lists open"}));
    EXPECT_EQ(count(box), 10 + 4);
    EXPECT_EQ(m.headerText(m.getSectionAtIndex(1)).toStdString(), "Control (10 of 14)");
    EXPECT_EQ(m.headerText(m.getSectionAtIndex(2)).toStdString(), "Lists (4)");
    hide(box, v);
}

TEST_F(ObjectsByCategoryTest, AnotherViewOfAnyBoxRestoresOpenStatesByName) {
    object *box = make_box();
    view_handle &first = show(box);
    filter(box);
    // The open states are kept by category name beyond any one box, so earlier views may have left
    // some behind. Opening everything first gives a known start.
    object_method(box, S("disclosecategory"), S(""));
    auto &m = component(first)->model;
    m.sectionSetOpen(m.getSectionAtIndex(1), false);  // Control
    hide(box, first);
    EXPECT_EQ(obc_remembered_openness(S("Control")), 0);

    view_handle &again = show(box);
    filter(box);
    EXPECT_EQ(states(again), (std::vector<std::string>{"Audio open", "Control closed", "Data open"}));
    hide(box, again);

    object *other = make_box();
    view_handle &elsewhere = show(other);
    filter(other);
    EXPECT_EQ(states(elsewhere), (std::vector<std::string>{"Audio open", "Control closed", "Data open"}));
    // Opened there, it is open in the next view of the first box.
    auto &m2 = component(elsewhere)->model;
    m2.sectionSetOpen(m2.getSectionAtIndex(1), true);
    hide(other, elsewhere);
    view_handle &last = show(box);
    filter(box);
    EXPECT_EQ(states(last)[1], "Control open");
    hide(box, last);
}

TEST_F(ObjectsByCategoryTest, EmptyCategoryHasNoHeaderAndNoCategoriesReportNone) {
    object *box = make_box();
    long n = -1;
    // Neither start value is a possible answer, so the 0 and the null must have been written by
    // the call.
    symbol **names = reinterpret_cast<symbol **>(1);
    object_method(box, S("getcategories"), &n, &names);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(names, nullptr);

    g_table = {{"Audio", numbered("snd", 2)}, {"Empty", {}}, {"Data", numbered("dat", 1)}};
    view_handle &v = show(box);
    filter(box);
    object_method(box, S("disclosecategory"), S(""));
    // Audio has a header and two rows, Data a header and one. Empty takes no row in the list but
    // is still among the three names given by getcategories.
    EXPECT_EQ(component(v)->list.getNumRows(), 3 + 2);  // two headers, three rows
    object_method(box, S("getcategories"), &n, &names);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(names[1]->name, "Empty");
    sysmem_freeptr(names);

    g_table.clear();
    filter(box);
    object_method(box, S("getcategories"), &n, &names);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(count(box), 0);
    hide(box, v);
}

TEST_F(ObjectsByCategoryTest, AViewNobodyFiltersShowsEveryClassAndAnOwnersFilterIsTheOnlyOne) {
    // Nobody filters: once the loop has come round, every class.
    object *box = make_box();
    g_filters = 0;
    view_handle &v = show(box);
    EXPECT_EQ(g_filters, 1);
    EXPECT_EQ(count(box), 3 + 14 + 2);
    hide(box, v);

    // The owner filters right after making the view: the database is asked
    // once, and not again when the loop comes round.
    object *other = make_box();
    g_filters = 0;
    // Built by hand, because show() would pump and let the waiting filter run before the owner's.
    // filter() must come before the first pump, and then takes the place of the waiting one.
    views_.push_back(std::make_unique<view_handle>(juce::Rectangle<int>{60, 60, 300, 500}));
    object_method(other, S("newpatcherview"), views_.back()->ob());
    filter(other);
    pump();
    EXPECT_EQ(g_filters, 1);
    EXPECT_EQ(count(other), 3 + 14 + 2);
    hide(other, *views_.back());
}

TEST_F(ObjectsByCategoryTest, SelectingARowSetsTheNameAndTellsListenersAndDraggingDragsItsEntry) {
    object *box = make_box();
    view_handle &v = show(box);
    filter(box);
    object_method(box, S("disclosecategory"), S(""));
    auto *n = static_cast<notes *>(object_alloc(notes_class()));
    n->heard = new std::vector<std::string>();
    object_attach_byptr_register(n, box, S("box"));

    auto &lb = component(v)->list.listBox;
    // With everything open row 0 is the Audio header, 1 to 3 are snd0 to snd2, row 4 is the
    // Control header and row 5 is ctl0.
    lb.selectRow(2);  // Audio's second row: snd1
    pump();
    symbol *name = nullptr;
    object_method(box, S("getname"), &name);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->name, "snd1");
    EXPECT_NE(std::find(n->heard->begin(), n->heard->end(), "attr_modified selectedname"), n->heard->end());

    // A click selects; a second one at once is a double click, which asks
    // for one; a click with Alt also names the object.
    Window *w = v.v->window;
    // The middle of the row for ctl0, turned into window coordinates because the pointer events
    // are given to the window.
    const juce::Point<float> at = w->getLocalPoint(&lb, lb.getRowPosition(5, true).getCentre()).toFloat();
    n->heard->clear();
    for (int i = 0; i < 2; ++i) {
        // Each click is a move without a button, a press and a release at the same spot; the
        // second follows without a pump between them, close enough to count as double.
        w->pointer_at(at, {});
        w->pointer_at(at, Window::left());
        w->pointer_at(at, {});
    }
    pump();
    object_method(box, S("getname"), &name);
    EXPECT_STREQ(name->name, "ctl0");
    EXPECT_NE(std::find(n->heard->begin(), n->heard->end(), "action"), n->heard->end())
        << ::testing::PrintToString(*n->heard);
    auto &m = component(v)->model;
    // Called on the model directly with a made-up event, so that Alt needs no keyboard state. Item
    // 3 of section 1 is ctl3.
    m.sectionItemClicked(m.getSectionAtIndex(1), 3,
                         qor::test::mouse_event_on(&lb, {40, 5}, juce::ModifierKeys(juce::ModifierKeys::altModifier)));
    EXPECT_NE(std::find(n->heard->begin(), n->heard->end(), "iconaltclicked"), n->heard->end());
    object_method(box, S("getname"), &name);
    EXPECT_STREQ(name->name, "ctl3");

    juce::SparseSet<int> rows;
    // Ranges leave out their end: {5, 6} is row 5 alone, ctl0, and {0, 1} below is the Audio
    // header alone.
    rows.addRange({5, 6});
    const juce::var description = component(v)->list.getDragSourceDescription(rows);
    t_jdrag *drag = jdrag_fromstring(description.toString().toRawUTF8());
    ASSERT_NE(drag, nullptr);
    ASSERT_EQ(jdrag_itemcount(drag), 1);
    object *entry = jdrag_getobject(drag, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(object_classname(entry), S("obc_objectinfo"));
    EXPECT_EQ(object_attr_getsym(entry, S("dragrole")), S("object"));
    symbol *entry_name = nullptr;
    object_method(entry, S("getname"), &entry_name);
    EXPECT_STREQ(entry_name->name, "ctl0");
    // A header row drags nothing.
    juce::SparseSet<int> header;
    header.addRange({0, 1});
    EXPECT_TRUE(component(v)->list.getDragSourceDescription(header).toString().isEmpty());

    // Detached before it's freed, or the box would go on telling a listener that no longer exists.
    object_detach_byptr(n, box);
    delete n->heard;
    object_free(n);
    hide(box, v);
}

TEST_F(ObjectsByCategoryTest, PictureOfOneOpenAndOneClosedCategory) {
    g_table = {{"Control", {"button", "metro", "toggle", "number"}}, {"Audio", {"cycle~", "dac~"}}};
    object *box = make_box();
    view_handle &v = show(box);
    filter(box);
    object_method(box, S("disclosecategory"), S(""));
    auto &m = component(v)->model;
    component(v)->list.setHeaderOpen(m.getSectionAtIndex(1), false);
    pump(30);
    qor::test::keep_png(v.v->window->picture(*v.v->contained), "browsing_boxes", "obc_open_and_closed.png");
    hide(box, v);
}

// --- Object search ----------------------------------------------------------------------------------

TEST(ObjectSearch, RowsReadThePlaceholderWordsWithTheSearchTextAndAlternateColours) {
    if (!session().ready()) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(own_classes());
    object *x = static_cast<object *>(object_new_typed(S("nobox"), S("objectsearch"), 0, nullptr));
    ASSERT_NE(x, nullptr);
    using item_fn = void (*)(object *, long, long, const char **, const char **, const char **, char *);
    auto item = fn_cast<item_fn>(zgetfn(x, S("results_getitem")));
    ASSERT_NE(item, nullptr);
    // Collects the names of rows 0 to 2 and checks on the way that each file text is empty.
    auto rows = [&] {
        std::vector<std::string> out;
        for (long r = 0; r < 3; ++r) {
            const char *name = nullptr, *file = nullptr, *info = nullptr;
            item(x, r, 0, &name, &file, &info, nullptr);
            out.push_back(name);
            EXPECT_STREQ(file, "");
        }
        return out;
    };
    const std::vector<std::string> fresh = rows();
    ASSERT_EQ(fresh.size(), 3u);
    std::vector<std::string> words;
    // Without search text a name ends in the underscore that would join the two parts. It is cut
    // off here, so the words needn't be spelled out in the test.
    for (const std::string &r : fresh) {
        ASSERT_EQ(r.back(), '_') << r;
        words.push_back(r.substr(0, r.size() - 1));
    }
    EXPECT_NE(words[0], words[1]);
    EXPECT_NE(words[1], words[2]);
    EXPECT_NE(words[0], words[2]);

    // Stands for a search field reporting its new text. A row then reads as its word, an
    // underscore and the text, for instance words[0] + "_osc".
    object_method(x, S("notify"), S("field"), S("searchtext"), nullptr, S("osc"));
    EXPECT_EQ(rows(), (std::vector<std::string>{words[0] + "_osc", words[1] + "_osc", words[2] + "_osc"}));
    long n = 0;
    object_method(x, S("results_count"), &n);
    EXPECT_EQ(n, 3);

    using colours_fn = void (*)(object *, long, long, t_jrgba *, t_jrgba *, t_jrgba *);
    auto colours = fn_cast<colours_fn>(zgetfn(x, S("results_itemcolors")));
    t_jrgba dark{0.2, 0.2, 0.25, 1}, light{0.3, 0.3, 0.35, 1}, off{};
    // The colours are filed only when missing. They are read back afterwards because ones already
    // there may differ from the values above, and the rows are compared with what is in force.
    if (jcolor_getcolor(S("objectsearch_results_darkrowbg"), &off, &off) != 0)
        jcolor_new(S("objectsearch_results_darkrowbg"), &dark, nullptr, 0, "Dark Row", "Browser", "");
    if (jcolor_getcolor(S("objectsearch_results_lightrowbg"), &off, &off) != 0)
        jcolor_new(S("objectsearch_results_lightrowbg"), &light, nullptr, 0, "Light Row", "Browser", "");
    jcolor_getcolor(S("objectsearch_results_darkrowbg"), &dark, &off);
    jcolor_getcolor(S("objectsearch_results_lightrowbg"), &light, &off);
    t_jrgba bg{}, border{}, text{};
    colours(x, 1, 0, &bg, &border, &text);
    EXPECT_EQ(jrgba_compare(&bg, &dark), 1);
    EXPECT_EQ(border.alpha, 0);
    colours(x, 2, 1, &bg, &border, &text);
    EXPECT_EQ(jrgba_compare(&bg, &light), 1);
    object_free(x);
}

// --- Palette popup ---------------------------------------------------------------------------------

TEST(PaletteLayout, GridAndSizeFollowTheIconCounts) {
    // In these cases a column takes 32 and the edges 16, with 240 the least width: 9 columns give
    // 304, while 5 would give 176 and get 240. A row takes 32 on top of 49 for a single category
    // or 82 for several, so 3 rows of one category give 145.
    struct row {
        std::vector<int> counts;
        int columns, rows, width, height;
    } cases[] = {
        {{40}, 17, 3, 560, 145},
        {{29}, 15, 2, 496, 113},
        {{5}, 5, 1, 240, 81},
        {{17}, 17, 1, 560, 81},
        {{3, 9, 4}, 9, 1, 304, 114},
        {std::vector<int>(12, 2), 2, 1, 240, 114},
    };
    for (const row &c : cases) {
        const palette_grid g = palette_grid_for(c.counts, 0);
        EXPECT_EQ(g.columns, c.columns) << c.counts.size() << " x " << c.counts[0];
        EXPECT_EQ(g.rows, c.rows) << c.counts[0];
        EXPECT_EQ(g.width, c.width) << c.counts[0];
        EXPECT_EQ(g.height, c.height) << c.counts[0];
    }
    // Icons fill rows; below titles they start at y 45.
    int x = 0, y = 0;
    // Icon 15 of a 15-column grid is the first of the second row: x is back at the left edge, 12,
    // and y is one row of 32 below the first row, which starts at 12.
    palette_icon_origin(palette_grid_for({29}, 0), 15, x, y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 44);
    palette_icon_origin(palette_grid_for({3, 9, 4}, 1), 0, x, y);
    EXPECT_EQ(y, 45);
    EXPECT_EQ(palette_rule_y(palette_grid_for({40}, 0)), 3 * 32 + 17);
}

TEST(PaletteLayout, TitleShowsTheKeyInParenthesesWithThinSpaces) {
    EXPECT_EQ(palette_object_title("metro", "m"), "metro  (\u2009m\u2009)");
    EXPECT_EQ(palette_object_title("metro", nullptr), "metro");
}

// Builds the kind of dictionary the popup reads: categories named Cat0, Cat1 and so on, each with
// its classes. A category without classes gets no primary_classes entry. Callers free only the
// outer dictionary.
t_dictionary *palette_of(const std::vector<std::vector<std::string>> &categories) {
    t_dictionary *d = dictionary_new();
    std::vector<atom> cats;
    for (size_t i = 0; i < categories.size(); ++i) {
        t_dictionary *c = dictionary_new();
        dictionary_appendsym(c, S("name"), S(("Cat" + std::to_string(i)).c_str()));
        std::vector<atom> primary;
        for (const std::string &cls : categories[i]) {
            atom a;
            atom_setsym(&a, S(cls.c_str()));
            primary.push_back(a);
        }
        if (!primary.empty()) dictionary_appendatoms(c, S("primary_classes"), static_cast<long>(primary.size()), primary.data());
        atom a;
        atom_setobj(&a, reinterpret_cast<object *>(c));
        cats.push_back(a);
    }
    dictionary_appendatoms(d, S("categories"), static_cast<long>(cats.size()), cats.data());
    return d;
}

TEST(PaletteLayout, EveryCategoryOfALargePaletteIsKeptAndNoDictionaryGivesNone) {
    EXPECT_TRUE(palette_categories_of(nullptr).empty());
    std::vector<std::vector<std::string>> many(14, std::vector<std::string>{"metro", "toggle"});
    t_dictionary *d = palette_of(many);
    const std::vector<palette_category> cats = palette_categories_of(d);
    ASSERT_EQ(cats.size(), 14u);
    EXPECT_EQ(cats[13].name, "Cat13");
    EXPECT_EQ(cats[13].classes, (std::vector<std::string>{"metro", "toggle"}));
    object_free(reinterpret_cast<object *>(d));
}

// The popup holder: a stand-in patcher view that keeps its patcher and rect.
struct t_holder {
    object ob;
    object *patcher;
    double rect[4];
    long visible;
};
// Every holder made since the last clear(). The cases free them and clear the list, since each
// expects to find exactly one.
std::vector<t_holder *> g_holders;
void *holder_new(symbol *, long argc, atom *argv) {
    static qorclass *c = nullptr;
    if (!c) c = class_findbyname(S("nobox"), S("patcherview"), nullptr);
    auto *x = static_cast<t_holder *>(object_alloc(c));
    x->patcher = argc > 0 && atom_gettype(argv) == ATOM_OBJ ? atom_getobj(argv) : nullptr;
    // A view takes the patcher's rectangle.
    if (x->patcher) object_attr_getdouble_array(x->patcher, S("defrect"), 4, x->rect);
    g_holders.push_back(x);
    return x;
}
void holder_vis(t_holder *x) { x->visible = 1; }

bool holder_class() {
    static const bool made = [] {
        qor::test::displace_class("nobox", "patcherview");
        qorclass *k = class_new("patcherview", as_method(holder_new), nullptr, sizeof(t_holder), nullptr, ARG_ATOMS, 0);
        class_addmethod(k, as_method(holder_vis), "vis", 0);
        class_addattr(k, attr_offset_array_new("rect", S("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(t_holder, rect)));
        class_register(S("nobox"), k);
        return true;
    }();
    return made;
}

TEST(PalettePopup, ThreeCategoriesPopUpAndReleasingOnAnIconInsertsItInTheOwnerView) {
    if (!session().ready()) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(own_classes());
    ASSERT_TRUE(holder_class());
    object *patcher = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    object *popup = newobject_sprintf(patcher, "@qorclass palettepopup @patching_rect 10 10 20 20");
    ASSERT_NE(popup, nullptr);
    view_handle owner({40, 40, 200, 200});
    t_dictionary *palette = palette_of({{"metro", "toggle"}, numbered("button", 9), {"number"}});
    object_method(popup, S("setup"), owner.ob(), palette);
    // Freed before the popup opens, so setup must have taken out all that popup needs.
    object_free(reinterpret_cast<object *>(palette));
    object_method(popup, S("popup"), S("palette_cmd"));
    ASSERT_EQ(g_holders.size(), 1u);
    t_holder *holder = g_holders.back();
    EXPECT_EQ(holder->visible, 1);
    // The widest of the three categories has nine icons, which gives the same 304 by 114 as the
    // layout table.
    EXPECT_EQ(holder->rect[2], 304);
    EXPECT_EQ(holder->rect[3], 114);

    // The first category's icons sit in a row from (12, 45); the others are
    // out of sight.
    std::map<std::string, object *> icons;
    for (object *b = jpatcher_get_firstobject(holder->patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        if (object_classname(jbox_get_object(b)) == S("svgcolor"))
            icons[object_attr_getsym(jbox_get_object(b), S("dataname"))->name] = b;
    // 2 + 9 + 1: the icons of all categories are made at once, and only their places decide which
    // are seen.
    ASSERT_EQ(icons.size(), 12u);
    double r[4];
    // toggle is the second icon, one step of 32 right of 12, which makes 44. The icon is 24 wide,
    // so 8 are left between two.
    object_attr_getdouble_array(icons["toggle"], S("patching_rect"), 4, r);
    EXPECT_EQ(r[0], 44);
    EXPECT_EQ(r[1], 45);
    EXPECT_EQ(r[2], 24);
    // button3 is in the second category; a negative x puts it left of the visible part.
    object_attr_getdouble_array(icons["button3"], S("patching_rect"), 4, r);
    EXPECT_LT(r[0], 0);

    // The notice stands for letting go of the mouse on the icon. The class name goes to the owner
    // view given to setup, not to the holder.
    object_notify(jbox_get_object(icons["toggle"]), S("mouseup"), nullptr);
    EXPECT_EQ(*owner.v->heard, (std::vector<std::string>{"insertincenter toggle"}));

    object_free(patcher);
    for (t_holder *h : g_holders) object_free(h);
    g_holders.clear();
}

TEST(PalettePopup, WithoutADictionaryThereAreNoIconsAndWebtestIsAnEmptyBox) {
    if (!session().ready()) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(own_classes());
    ASSERT_TRUE(holder_class());
    object *patcher = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    object *popup = newobject_sprintf(patcher, "@qorclass palettepopup @patching_rect 10 10 20 20");
    ASSERT_NE(popup, nullptr);
    // setup is never called, so there is no palette; the holder is still made, with no icon in it.
    object_method(popup, S("popup"), S("palette_cmd"));
    ASSERT_EQ(g_holders.size(), 1u);
    int icons = 0;
    for (object *b = jpatcher_get_firstobject(g_holders[0]->patcher); b;
         b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        if (object_classname(jbox_get_object(b)) == S("svgcolor")) ++icons;
    EXPECT_EQ(icons, 0);
    object *web = newobject_sprintf(patcher, "@qorclass webtest @patching_rect 40 10 20 20");
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(object_classname(jbox_get_object(web)), S("webtest"));
    object_free(patcher);
    for (t_holder *h : g_holders) object_free(h);
    g_holders.clear();
}

// --- Play circle -----------------------------------------------------------------------------------

class PlayCircleTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(own_classes());
        patcher_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        box_ = newobject_sprintf(patcher_, "@qorclass playcircle @patching_rect 0 0 44 44");
        ASSERT_NE(box_, nullptr);
        view_ = std::make_unique<view_handle>(juce::Rectangle<int>{80, 80, 44, 44});
        object_method(box_, S("newpatcherview"), view_->ob());
    }
    void TearDown() override {
        view_.reset();
        if (patcher_) object_free(patcher_);
    }
    // Steps the run by hand instead of waiting for a clock, so the progress is exact. The queue
    // and pump() afterwards let the component catch up with the box.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) playcircle_tick(box_);
        sysqelem_dequeue();
        pump();
    }
    object *patcher_ = nullptr;
    object *box_ = nullptr;
    std::unique_ptr<view_handle> view_;
};

TEST_F(PlayCircleTest, RunsTakeOneHundredFiftyTicksAndResumeWhereTheyStopped) {
    PlayCircleComponent *c = playcircle_component(box_);
    ASSERT_NE(c, nullptr);
    object_method(box_, S("int"), 1L);
    EXPECT_EQ(c->playing(), 1);
    // 75 of 150 ticks is 0.5. Stopping keeps that place, so 74 more make 149 and the run still
    // plays; the next one reaches 1.0 and ends it.
    ticks(75);
    EXPECT_DOUBLE_EQ(c->progress(), 0.5);
    object_method(box_, S("int"), 0L);
    EXPECT_EQ(c->playing(), 0);
    object_method(box_, S("int"), 1L);
    EXPECT_DOUBLE_EQ(playcircle_progress(box_), 0.5);
    ticks(74);
    EXPECT_EQ(c->playing(), 1);
    ticks(1);
    EXPECT_DOUBLE_EQ(c->progress(), 1.0);
    EXPECT_EQ(c->playing(), 0);
    // A finished run starts again from 0.
    object_method(box_, S("int"), 1L);
    EXPECT_DOUBLE_EQ(playcircle_progress(box_), 0.0);
    ticks(1);
    EXPECT_NEAR(c->progress(), 1.0 / 150, 1e-12);
}

TEST_F(PlayCircleTest, ZeroProgressDrawsTheWholeRingAndHalfwayHalfOfIt) {
    PlayCircleComponent *c = playcircle_component(box_);
    ASSERT_NE(c, nullptr);
    const juce::Colour ink = qor::app::theme_colour("toolbar_enabled_off");
    // Draws the component anew at each call, so it shows the state at that moment. The mask
    // 0xffffff drops the alpha and compares red, green and blue only.
    auto inked = [&](juce::Point<int> p) {
        const juce::Image img = c->createComponentSnapshot(c->getLocalBounds());
        return (img.getPixelAt(p.x, p.y).getARGB() & 0xffffffu) == (ink.getARGB() & 0xffffffu) ? 1 : 0;
    };
    // The ring's leftmost point lies halfway down, 1.5 in; the arc runs
    // clockwise from the top, so at half progress the left side is grey.
    const juce::Point<int> left{1, 22}, right{42, 22};
    EXPECT_EQ(inked(left), 1);
    EXPECT_EQ(inked(right), 1);
    object_method(box_, S("int"), 1L);
    ticks(75);
    EXPECT_EQ(inked(right), 1);
    EXPECT_EQ(inked(left), 0);
    qor::test::keep_png(c->createComponentSnapshot(c->getLocalBounds()), "browsing_boxes", "playcircle_half.png");
    object_method(box_, S("int"), 0L);
}

// --- Playlist ----------------------------------------------------------------------------------------

struct t_owner {
    // The box header comes first, so a pointer to the owner is a pointer to its object too. The
    // numbers are what the methods below answer, and a case can change them at will.
    t_jbox box;
    std::vector<std::string> *heard;
    long reorder;
    long items;
    long acceptsdrag;
};

long owner_getnumitems(t_owner *x) { return x->items; }
long owner_display_reorder(t_owner *x) { return x->reorder; }
void owner_itemselected(t_owner *x, long index) { x->heard->push_back("itemselected " + std::to_string(index)); }
void owner_mousedown(t_owner *x, long index, double *, double *, long *) {
    x->heard->push_back("itemmousedown " + std::to_string(index));
}
// Always accepts, whatever the drag; the answer of owner_acceptsdrag is the one a case can set.
long owner_item_acceptsdrag(t_owner *x, void *, void *, t_jdrag *) {
    x->heard->push_back("item_acceptsdrag");
    return 1;
}
long owner_item_dragdrop(t_owner *x, long onrow, long index, t_jdrag *) {
    x->heard->push_back("item_dragdrop " + std::to_string(onrow) + " " + std::to_string(index));
    return 0;
}
long owner_acceptsdrag(t_owner *x, t_jdrag *, object *) {
    x->heard->push_back("acceptsdrag");
    return x->acceptsdrag;
}

qorclass *owner_class() {
    static qorclass *const c = [] {
        // No method for painting or for dropped files is registered, and one case relies on that.
        qorclass *k = class_new("browsing_test_owner", nullptr, nullptr, sizeof(t_owner), nullptr, 0, 0);
        class_addmethod(k, as_method(owner_getnumitems), "getnumitems", 0);
        class_addmethod(k, as_method(owner_display_reorder), "display_reorder", 0);
        class_addmethod(k, as_method(owner_itemselected), "itemselected", ARG_DIRECT, 0);
        class_addmethod(k, as_method(owner_mousedown), "itemmousedown", ARG_DIRECT, 0);
        class_addmethod(k, as_method(owner_item_acceptsdrag), "item_acceptsdrag", ARG_DIRECT, 0);
        class_addmethod(k, as_method(owner_item_dragdrop), "item_dragdrop", ARG_DIRECT, 0);
        class_addmethod(k, as_method(owner_acceptsdrag), "acceptsdrag", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

class PlaylistTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(own_classes());
        owner_ = static_cast<t_owner *>(object_alloc(owner_class()));
        owner_->heard = new std::vector<std::string>();
        // Set before the list is made, so that it finds four rows with reorder handles from the
        // start.
        owner_->items = 4;
        owner_->reorder = 1;
        atom a;
        atom_setobj(&a, &owner_->box.b_ob);
        list_ = static_cast<object *>(object_new_typed(S("nobox"), S("draglist"), 1, &a));
        ASSERT_NE(list_, nullptr);
        view_ = std::make_unique<view_handle>(juce::Rectangle<int>{100, 100, 240, 200});
        object_method(list_, S("newpatcherview"), view_->ob());
        pump();
        playlist_ = draglist_component(list_);
        ASSERT_NE(playlist_, nullptr);
    }
    void TearDown() override {
        // View, list, owner: each goes before the one it depends on. heard is deleted just before
        // the owner, when the list that could still write to it is gone.
        view_.reset();
        if (list_) object_free(list_);
        if (owner_) {
            delete owner_->heard;
            object_free(owner_);
        }
    }
    // Null for a row that doesn't exist, and also when the tree has no component for it, as for a
    // row out of sight; callers check before use.
    juce::Component *row(int i) {
        juce::TreeViewItem *item = playlist_->getRoot()->getSubItem(i);
        return item ? playlist_->tree()->getItemComponent(item) : nullptr;
    }
    t_owner *owner_ = nullptr;
    object *list_ = nullptr;
    std::unique_ptr<view_handle> view_;
    PlaylistComponent *playlist_ = nullptr;
};

TEST_F(PlaylistTest, AClickOnTheReorderHandleIsNoMouseDownAndSelectionReportsZeroBothWays) {
    ASSERT_EQ(playlist_->getRoot()->getNumSubItems(), 4);
    juce::Component *second = row(1);
    ASSERT_NE(second, nullptr);
    // x 4 is on the reorder handle at the left end, x 40 past it; only the second click may reach
    // the owner as a mouse down.
    view_->v->window->click(*second, {4, 10});
    pump();
    EXPECT_EQ(std::count(owner_->heard->begin(), owner_->heard->end(), "itemmousedown 1"), 0);
    owner_->heard->clear();
    view_->v->window->click(*second, {40, 10});
    pump();
    EXPECT_EQ(std::count(owner_->heard->begin(), owner_->heard->end(), "itemmousedown 1"), 1);

    owner_->heard->clear();
    // Row 1 loses the selection, then row 0 gains it. Each change sends one message and both carry
    // 0, so the number doesn't tell the rows apart.
    playlist_->getRoot()->getSubItem(1)->setSelected(false, true);
    playlist_->getRoot()->getSubItem(0)->setSelected(true, true);
    EXPECT_EQ(*owner_->heard, (std::vector<std::string>{"itemselected 0", "itemselected 0"}));
}

TEST_F(PlaylistTest, DropsBelowTheLastRowPassTheInsertionIndexAndBadDescriptionsAreRefused) {
    juce::TreeViewItem *root = playlist_->getRoot();
    t_jdrag *drag = jdrag_new();
    const juce::String description(jdrag_tostring(drag));
    juce::DragAndDropTarget::SourceDetails details(description, nullptr, {10, 190});
    // The owner's general answer is no, yet the drag is taken, as item_acceptsdrag always says 1.
    owner_->acceptsdrag = 0;
    ASSERT_TRUE(root->isInterestedInDragSource(details));
    // Index 4 is past the last of the rows 0 to 3: the drop is not on a row, so the flag is 0 and
    // the index tells where to insert.
    root->itemDropped(details, 4);
    EXPECT_EQ(owner_->heard->back(), "item_dragdrop 0 4");
    // On a row: the row's index and the on-row flag.
    juce::TreeViewItem *third = root->getSubItem(2);
    ASSERT_TRUE(third->isInterestedInDragSource(details));
    // The 0 given here isn't what the owner gets; a drop on an item reports the item's own index,
    // 2.
    third->itemDropped(details, 0);
    EXPECT_EQ(owner_->heard->back(), "item_dragdrop 1 2");

    owner_->heard->clear();
    // Text that jdrag_tostring didn't make. The drop is tried even after the refusal, and the
    // owner hears of neither.
    juce::DragAndDropTarget::SourceDetails bad(juce::String("0xdeadbeef"), nullptr, {10, 10});
    EXPECT_FALSE(root->isInterestedInDragSource(bad));
    root->itemDropped(bad, 1);
    EXPECT_TRUE(owner_->heard->empty());
}

TEST_F(PlaylistTest, AnOwnerWithoutPaintOrDropMethodsGetsEmptyRowsAndIgnoredFileDrops) {
    juce::Component *first = row(0);
    ASSERT_NE(first, nullptr);
    const juce::Image img = first->createComponentSnapshot(first->getLocalBounds());
    EXPECT_TRUE(img.isValid());
    juce::StringArray files{"/tmp/a.wav"};
    EXPECT_FALSE(playlist_->getRoot()->isInterestedInFileDrag(files));
    // The drop is sent although the root showed no interest in files; it must leave the four rows
    // as they are.
    playlist_->getRoot()->filesDropped(files, 2);
    EXPECT_EQ(playlist_->getRoot()->getNumSubItems(), 4);
}

TEST_F(PlaylistTest, PictureWithADropIndicator) {
    t_jdrag *drag = jdrag_new();
    const juce::String description(jdrag_tostring(drag));
    juce::TreeView *tree = playlist_->tree();
    juce::DragAndDropTarget::SourceDetails details(description, tree, {40, 45});
    // Enter comes before move and exit last, the order in which JUCE brings them during a drag.
    // The picture and the count are taken in between, while the indicator is up.
    tree->itemDragEnter(details);
    tree->itemDragMove(details);
    pump(30);
    qor::test::keep_png(view_->v->window->picture(*view_->v->contained), "browsing_boxes", "playlist_drop.png");
    int shown = 0;
    // The tree's children are its viewport and the marks it draws for a drop. Leaving out the
    // viewport and whatever is hidden or has no height must leave just one mark.
    for (juce::Component *child : tree->getChildren())
        if (child != tree->getViewport() && child->isVisible() && child->getHeight() > 0) ++shown;
    EXPECT_EQ(shown, 1);
    tree->itemDragExit(details);
}

// --- Drag lists ------------------------------------------------------------------------------------

TEST_F(PlaylistTest, SizeChangesTheRowHeightOnlyWhenItDiffersAndNeverBelowOnePixel) {
    EXPECT_EQ(draglist_rowsize(list_), 30);
    auto size = [this](double v) { fn_cast<void (*)(object *, double)>(zgetfn(list_, S("size")))(list_, v); };
    size(30.0);
    EXPECT_EQ(playlist_->rowHeight, 30);
    size(24.0);
    EXPECT_EQ(playlist_->rowHeight, 24);
    EXPECT_EQ(playlist_->getRoot()->getSubItem(0)->getItemHeight(), 24);
    // 0.25 is raised to 1 rather than cut to 0, and painting the list with rows that small must
    // still come to an end.
    size(0.25);
    EXPECT_EQ(playlist_->rowHeight, 1);
    // The lines of a one-pixel row height end.
    const juce::Image img = playlist_->createComponentSnapshot(playlist_->getLocalBounds());
    EXPECT_TRUE(img.isValid());
}

TEST(DragList, BackgroundBeforeAnyViewIsIgnored) {
    if (!session().ready()) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(own_classes());
    object *list = static_cast<object *>(object_new_typed(S("nobox"), S("draglist"), 0, nullptr));
    ASSERT_NE(list, nullptr);
    using bg_fn = void (*)(object *, double, double, double, double);
    // No component exists before a view is made, so there is nothing to colour, and the call must
    // not make one.
    fn_cast<bg_fn>(zgetfn(list, S("bgcolor")))(list, 1, 0, 0, 1);
    EXPECT_EQ(draglist_component(list), nullptr);
    object_free(list);
}

// --- Captions -----------------------------------------------------------------------------------------

TEST(Caption, TranslucentCaptionWithoutColoursUsesTheThemeAtSeventyPercent) {
    if (!session().ready()) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(own_classes());
    object *caption = static_cast<object *>(object_new_typed(S("nobox"), S("caption"), 0, nullptr));
    ASSERT_NE(caption, nullptr);
    auto show = fn_cast<caption_show_fn>(zgetfn(caption, S("show")));
    // The anchor is 40 by 20 at (200.7, 300.2). 300.2 + 20 is 320.2, which becomes the 320 checked
    // for the top edge. The two colours are null, so the theme's are used.
    show(caption, nullptr, 200.7, 300.2, 40, 20, "Zoom", nullptr, nullptr, 1, 0, 1);
    CaptionBubble *b = caption_container(caption)->caption();
    ASSERT_NE(b, nullptr);
    const juce::Colour off = qor::app::theme_colour("toolbar_enabled_off");
    EXPECT_EQ(b->textColour, off.withAlpha(0.7f));
    EXPECT_EQ(b->background, qor::app::theme_colour("toolbar_background_active"));
    EXPECT_EQ(b->getHeight(), 26);
    EXPECT_EQ(b->getY(), 320);  // below the anchor

    // Kept while the mouse is within 3 pixels of it, on both axes.
    const juce::Rectangle<int> r = b->getBounds();
    // The right and bottom edges lie one past the last pixel, so getRight() + 2 is the third pixel
    // outside, just as getX() - 3 is on the left. One pixel further, on any side, the caption
    // goes.
    struct probe {
        juce::Point<int> at;
        bool kept;
    } probes[] = {
        {{r.getX() - 3, r.getCentreY()}, true},   {{r.getRight() + 2, r.getCentreY()}, true},
        {{r.getX() - 4, r.getCentreY()}, false},  {{r.getRight() + 3, r.getCentreY()}, false},
        {{r.getCentreX(), r.getY() - 3}, true},   {{r.getCentreX(), r.getBottom() + 2}, true},
        {{r.getCentreX(), r.getY() - 4}, false},  {{r.getCentreX(), r.getBottom() + 3}, false},
    };
    for (const probe &p : probes) {
        // Shown again for each point, since a point too far away takes the caption down.
        show(caption, nullptr, 200.7, 300.2, 40, 20, "Zoom", nullptr, nullptr, 1, 0, 1);
        caption_container(caption)->hideCaptionIfNotOver(p.at);
        EXPECT_EQ(caption_container(caption)->caption() != nullptr, p.kept) << p.at.toString();
    }
    object_method(caption, S("hide"));
    EXPECT_EQ(caption_container(caption)->caption(), nullptr);
    object_free(caption);
}

// --- The snippet-save client ----------------------------------------------------------------------

std::vector<long> g_browsed;

class FavoriteSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(own_classes());
        // Serial, time of the last field and services are shared by the whole program. The serial
        // starts at 1 so that the first name ends in 001, and with a last time of 0 no recent
        // field stands in the way of a new client.
        favoritesave_serial() = 1;
        favoritesave_last_disappear() = 0;
        favoritesave().show_snippet_browser = [](long id) { g_browsed.push_back(id); };
        g_browsed.clear();
        patcher_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        // The selection starts with a comment box.
        metro_ = newobject_sprintf(patcher_, "@qorclass comment @patching_rect 0 0 60 22");
    }
    void TearDown() override {
        favoritesave() = default_favoritesave_services();
        if (patcher_) object_free(patcher_);
    }
    // Passes two null objects, a symbol and the box at the start of the selection. The result is
    // null when the client refuses to be made, which one case expects.
    object *make() {
        atom args[4];
        atom_setobj(args, nullptr);
        atom_setobj(args + 1, nullptr);
        atom_setsym(args + 2, S("savesnippet"));
        atom_setobj(args + 3, metro_);
        return static_cast<object *>(object_new_typed(S("nobox"), S("favoritesave"), 4, args));
    }
    static std::string text(object *x) {
        const char *t = nullptr;
        object_method(x, S("gettext"), &t);
        return t ? t : "";
    }
    object *patcher_ = nullptr;
    // Holds a comment box, which is why the proposed names read snippet-comment.
    object *metro_ = nullptr;
};

TEST_F(FavoriteSaveTest, ProposesNumberedNamesThatCountOnAfterEveryReturn) {
    ASSERT_NE(metro_, nullptr);
    object *x = make();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(text(x), "snippet-comment001");
    long n = 0;
    object_method(x, S("getcount"), &n);
    EXPECT_EQ(n, 1);
    // The number goes up although nothing was saved, from 001 to 002, and the typed name doesn't
    // change the next proposal. No id has been given, so editclicked has nothing to open.
    object_method(x, S("savebynamereturnkey"), "my metro");  // the save fails: no id
    EXPECT_EQ(text(x), "snippet-comment002");
    object_method(x, S("editclicked"));
    EXPECT_TRUE(g_browsed.empty());
    object_free(x);
}

TEST_F(FavoriteSaveTest, EditOpensTheBrowserOnlyForASavedSnippet) {
    object *x = make();
    ASSERT_NE(x, nullptr);
    object_method(x, S("editclicked"));
    EXPECT_TRUE(g_browsed.empty());
    // Setting the id and returning 0 makes this a successful save, so the same editclicked that
    // opened nothing before now opens the browser with 77. TearDown puts the default back.
    favoritesave().save_snippet = [](object *, const char *, long, long *id) -> long {
        *id = 77;
        return 0;
    };
    object_method(x, S("savebynamereturnkey"), "kept");
    object_method(x, S("editclicked"));
    EXPECT_EQ(g_browsed, (std::vector<long>{77}));
    object_free(x);
}

TEST_F(FavoriteSaveTest, NoClientWithinASecondOfTheFieldGoing) {
    // 500 ms is well inside the second. At 1000 ms the client is made again, so the limit itself
    // is outside; time passing between the two lines can only add to that.
    favoritesave_last_disappear() = favoritesave_now_ms() - 500;
    EXPECT_EQ(make(), nullptr);
    favoritesave_last_disappear() = favoritesave_now_ms() - 1000;
    object *x = make();
    EXPECT_NE(x, nullptr);
    if (x) object_free(x);
}

TEST(FavoriteSaveNames, ClassNamesNeverLeaveTheSnippetsFolderNorTheBuffer) {
    // Room for 23 characters and the end. "snippet-" takes 8, so 15 are left for the class name
    // and number. "../../etc/passwd" has its slashes turned into underscores and is cut after
    // ".._.._etc_passw", which leaves no room for 002.
    char out[24];
    struct row {
        const char *cls;
        long serial;
        const char *expected;
    } cases[] = {
        {"metro", 1, "snippet-metro001"},
        {"../../etc/passwd", 2, "snippet-.._.._etc_passw"},
        {"a\\b:c", 1234, "snippet-a_b_c1234"},
        {"", 7, "snippet-007"},
    };
    for (const row &c : cases) {
        // The serial is padded to three digits, 1 to 001, and a longer one such as 1234 is kept
        // whole.
        favoritesave_proposal(out, sizeof out, c.cls, c.serial);
        EXPECT_STREQ(out, c.expected);
        EXPECT_EQ(std::strchr(out, '/'), nullptr);
    }
}

}  // namespace

namespace {

TEST(PaletteCorpus, TheCorporaHold) {
    // Each stored input goes through the check shared with the fuzz code, which states what must
    // hold for any input.
    qor::test::replay_corpus("palettelayout", qor::fuzz::palette_layout_check);
    qor::test::replay_corpus("snippetname", qor::fuzz::snippet_name_check);
}

}  // namespace
