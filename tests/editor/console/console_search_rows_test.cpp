// The console's search rows on an Xvfb of the test's own: adding, inserting
// and deleting rows with their boxes and bands, the menus' items, the filter
// they make of the console's rows, "this patcher" following the host's tabs,
// filtering to one object, and the minus button's deferred deletion outliving
// its window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/windows/window_holder.h"
#include "editor/console/qorwindow_controller.h"
#include "editor/console/search_rows.h"
#include "editor/console/viewer_box.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "screen_image.h"
#include "test_support.h"
#include "editor_display.h"

namespace {

using qor::editor::console::search_menu;
using qor::editor::console::t_qorwindowcontroller;
using qor::editor::console::t_searchrow;

symbol *S(const char *s) { return gensym(s); }
object *console() { return static_cast<object *>(S("__qorwindow__")->binding); }

void serve(double ms = 60) {
    qor::test::serve_posts();
    qorapplication_pumps_run(ms);
}

t_qorwindowcontroller *standalone() {
    for (long i = 0; i < jwind_getcount(); ++i) {
        auto *holder = reinterpret_cast<qor::desktop::window_holder *>(jwind_getat(i));
        object *view = holder ? holder->owner : nullptr;
        object *owner = view ? object_attr_getobj(view, S("owner")) : nullptr;
        if (owner && object_classname(owner) == S("qorwindowcontroller"))
            return reinterpret_cast<t_qorwindowcontroller *>(owner);
    }
    return nullptr;
}

long run(t_qorwindowcontroller *x, const char *command) {
    atom rv;
    atom_setlong(&rv, 0);
    object_method_typed(&x->ob, S(command), 0, nullptr, &rv);
    return static_cast<long>(atom_getlong(&rv));
}

std::vector<t_searchrow *> rows_of(t_qorwindowcontroller *x) {
    std::vector<t_searchrow *> out;
    for (long i = 0; i < static_cast<long>(linklist_getsize(x->searchrows)); ++i)
        out.push_back(static_cast<t_searchrow *>(linklist_getindex(x->searchrows, i)));
    return out;
}

std::vector<double> rect_of(object *box) {
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(box, S("patching_rect"), 4, r);
    return {r[0], r[1], r[2], r[3]};
}

long box_count(object *patcher) {
    long n = 0;
    for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        ++n;
    return n;
}

// The texts of the console's rows that pass the viewer's filters.
std::vector<std::string> shown(t_qorwindowcontroller *x) {
    std::vector<std::string> out;
    long n = 0;
    object_method(x->viewer->console, S("getsize"), &n);
    for (long i = 0; i < n; ++i) {
        t_postrow *row = nullptr;
        const char *text = nullptr;
        object_method(x->viewer->console, S("getdata"), reinterpret_cast<void *>(i), &row, nullptr, nullptr, nullptr,
                      &text);
        long passes = 0;
        object_method(&x->viewer->box.b_ob, S("performfilter"), row, &passes);
        if (passes) out.push_back(text ? text : "");
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

search_menu value_menu(t_searchrow *row, object *current = nullptr) {
    search_menu menu;
    object_method(&row->ob, S("valuemenu"), current, &menu);
    return menu;
}

// Chooses the value menu's item with the label (fails the test without one).
void choose(t_searchrow *row, const std::string &label, object *current = nullptr) {
    search_menu menu = value_menu(row, current);
    auto at = std::find(menu.labels.begin(), menu.labels.end(), label);
    ASSERT_NE(at, menu.labels.end()) << label;
    object_method(&row->ob, S("choosevalue"), &menu, reinterpret_cast<void *>(at - menu.labels.begin() + 2), current);
}

void choose_criterion(t_searchrow *row, long item) {
    object_method(&row->ob, S("choosecriterion"), reinterpret_cast<void *>(item));
}

// A click area's press or release reaching its row, as the area sends it.
void click(t_searchrow *row, const char *message, object *area, object *view) {
    using fn = void (*)(object *, object *, object *, t_pt, long);
    method m = zgetfn(&row->ob, S(message));
    ASSERT_NE(m, nullptr) << message;
    reinterpret_cast<fn>(m)(&row->ob, area, view, t_pt{5, 5}, 0);
}

// The text a comment box shows.
std::string label_text(object *label) {
    object *tf = label ? jbox_get_textfield(reinterpret_cast<t_jbox *>(label)) : nullptr;
    char *text = nullptr;
    long size = 0;
    if (tf) object_method(tf, S("gettextptr"), &text, &size);
    return text ? std::string(text) : std::string();
}

// A patcher named name with a random and a print box that post.
struct posting_patcher {
    object *patcher = nullptr;
    object *random = nullptr;
    object *print = nullptr;
    explicit posting_patcher(const char *name, const char *printname) {
        patcher = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        object_attr_setsym(patcher, S("name"), S(name));
        random = jbox_get_object(&newobject_fromboxtext(patcher, "random 10")->b_ob);
        print = jbox_get_object(&newobject_fromboxtext(patcher, (std::string("print ") + printname).c_str())->b_ob);
    }
    ~posting_patcher() { object_free(patcher); }
};

class SearchRows : public ::testing::Test {
protected:
    void SetUp() override {
        if (qor::test::editor_display().name().empty()) GTEST_SKIP() << "no Xvfb";
        ASSERT_EQ(qorcore_qorwindowcontroller_showstandalone(), 0);
        x = standalone();
        ASSERT_NE(x, nullptr);
        ASSERT_NE(x->viewer, nullptr);
        object_method(console(), S("clear"));
        serve();
    }
    void TearDown() override {
        if (t_qorwindowcontroller *s = standalone()) object_free(s->patcher);
        serve();
    }
    t_searchrow *add() {
        run(x, "addsearchrow");
        return rows_of(x).empty() ? nullptr : rows_of(x).front();
    }
    t_qorwindowcontroller *x = nullptr;
};

TEST_F(SearchRows, AddingPutsARowOnTopAndPlusPutsOneBelowItsRow) {
    const long before = box_count(x->patcher);
    t_searchrow *first = add();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(box_count(x->patcher), before + 11);
    t_searchrow *second = add();
    EXPECT_EQ(rows_of(x), (std::vector<t_searchrow *>{second, first}));
    // A new row reads "Class is Any".
    EXPECT_EQ(second->criterion, 1u);
    EXPECT_EQ(atom_getlong(&second->value), -1);
    EXPECT_EQ(label_text(second->criterionlabel).rfind("Class", 0), 0u) << label_text(second->criterionlabel);
    EXPECT_NE(label_text(second->criterionlabel).find("\xe2\x96\xbe"), std::string::npos);
    EXPECT_EQ(label_text(second->valuelabel).rfind("Any", 0), 0u);
    EXPECT_EQ(label_text(second->islabel), "is");
    EXPECT_EQ(object_attr_getobj(second->criterionarea, S("listener")), &second->ob);

    // The plus button of the top row: a row directly below it.
    click(second, "clickscreen_mouseup", second->plusarea, x->patcherview);
    const std::vector<t_searchrow *> rows = rows_of(x);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], second);
    EXPECT_EQ(rows[2], first);

    // Bands of 30 from the top; the viewer below them.
    double view[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(x->patcherview, S("rect"), 4, view);
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::vector<double> band = rect_of(rows[i]->background);
        EXPECT_EQ(band, (std::vector<double>{0, 30.0 * i, view[2], 30})) << i;
        EXPECT_EQ(rect_of(rows[i]->separator), (std::vector<double>{0, 30.0 * i + 29, view[2], 1})) << i;
        // A label is as high as its text needs.
        const std::vector<double> label = rect_of(rows[i]->criterionlabel);
        EXPECT_EQ(std::vector<double>(label.begin(), label.begin() + 3), (std::vector<double>{5, 30.0 * i + 4, 100}))
            << i;
        EXPECT_EQ(rect_of(rows[i]->islabel)[0], 110) << i;
        EXPECT_EQ(rect_of(rows[i]->valuelabel)[0], 127) << i;
        EXPECT_EQ(rect_of(rows[i]->minusicon)[1], 30.0 * i + 8) << i;
        EXPECT_EQ(rect_of(rows[i]->minusicon)[3], 14) << i;
        EXPECT_EQ(rect_of(rows[i]->minusarea), rect_of(rows[i]->minusicon)) << i;
        EXPECT_EQ(rect_of(rows[i]->plusicon)[0], rect_of(rows[i]->minusicon)[0] + 22) << i;
    }
    EXPECT_EQ(rect_of(&x->viewer->box.b_ob)[1], 90);
}

TEST_F(SearchRows, DeletingARowFreesItsElevenBoxesAndAStrangerAnswersMinusOne) {
    const long before = box_count(x->patcher);
    t_searchrow *row = add();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(box_count(x->patcher), before + 11);
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(&x->ob, S("deletesearchrow"), &row->ob)), 0);
    EXPECT_EQ(box_count(x->patcher), before);
    EXPECT_TRUE(rows_of(x).empty());
    EXPECT_EQ(rect_of(&x->viewer->box.b_ob)[1], 0);
    // A row of another console is not this one's.
    atom a;
    atom_setlong(&a, 1);
    auto *other = static_cast<t_qorwindowcontroller *>(object_new_typed(S("nobox"), S("qorwindowcontroller"), 1, &a));
    ASSERT_NE(other, nullptr);
    auto *stranger = reinterpret_cast<t_searchrow *>(object_method(&other->ob, S("insertsearchrow"), nullptr));
    ASSERT_NE(stranger, nullptr);
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(&x->ob, S("deletesearchrow"), &stranger->ob)), -1);
    EXPECT_EQ(rows_of(other).size(), 1u);
    object_free(other->patcher);
}

TEST_F(SearchRows, ClassAndPatcherRowsFilterTheConsolesRows) {
    posting_patcher a("alpha", "inalpha"), b("beta", "inbeta");
    object_post(a.random, "random a");
    object_post(b.random, "random b");
    object_method(a.print, S("bang"));
    object_method(b.print, S("bang"));
    object_post(x->viewer->console, "other");
    serve(100);
    const std::vector<std::string> all = shown(x);
    ASSERT_EQ(all.size(), 5u);

    // A row at "Any" narrows nothing.
    t_searchrow *one = add();
    EXPECT_EQ(shown(x), all);

    // The class menu names each class once, the print helpers as "print".
    search_menu classes = value_menu(one);
    EXPECT_EQ(std::count(classes.labels.begin(), classes.labels.end(), "random"), 1);
    EXPECT_EQ(std::count(classes.labels.begin(), classes.labels.end(), "print"), 1);
    EXPECT_EQ(std::count(classes.labels.begin(), classes.labels.end(), "printobj"), 0);

    choose(one, "random");
    EXPECT_EQ(shown(x), sorted({"random a", "random b"}));
    EXPECT_EQ(label_text(one->valuelabel).rfind("random", 0), 0u);
    // Two rows of one criterion widen.
    t_searchrow *two = add();
    choose(two, "print");
    EXPECT_EQ(shown(x).size(), 4u);
    // A patcher row narrows.
    choose_criterion(two, 2);
    EXPECT_EQ(atom_getlong(&two->value), -1) << "another criterion starts at Any";
    search_menu patchers = value_menu(two);
    EXPECT_EQ(std::count(patchers.labels.begin(), patchers.labels.end(), "alpha"), 1);
    EXPECT_EQ(std::count(patchers.labels.begin(), patchers.labels.end(), "beta"), 1);
    choose(two, "alpha");
    EXPECT_EQ(shown(x), (std::vector<std::string>{"random a"}));
    // The same criterion again keeps the value.
    choose_criterion(two, 2);
    EXPECT_EQ(atom_getobj(&two->value), a.patcher);
    // Back to Any through the menu's first item.
    search_menu menu = value_menu(two);
    object_method(&two->ob, S("choosevalue"), &menu, reinterpret_cast<void *>(1), nullptr);
    EXPECT_EQ(shown(x), sorted({"random a", "random b"}));
}

TEST_F(SearchRows, TheObjectMenuNamesObjectsAndTheirPatchersAndOutsideTheHostThreeCriteria) {
    posting_patcher a("alpha", "loud");
    object_post(a.random, "tick");
    object_method(a.print, S("bang"));
    serve(100);
    t_searchrow *row = add();
    std::vector<std::string> criteria;
    object_method(&row->ob, S("criterionmenu"), &criteria);
    EXPECT_EQ(criteria, (std::vector<std::string>{"Class", "Patcher", "Object"}));
    EXPECT_EQ(rect_of(row->criterionlabel)[2], 100);
    choose_criterion(row, 4);  // not offered: nothing changes
    EXPECT_EQ(row->criterion, 1u);
    choose_criterion(row, 3);
    const search_menu objects = value_menu(row);
    EXPECT_EQ(std::count(objects.labels.begin(), objects.labels.end(), "random (in alpha)"), 1);
    EXPECT_EQ(std::count(objects.labels.begin(), objects.labels.end(), "print loud (in alpha)"), 1);
    // The print helper's rows belong to it; the label names the print object.
    choose(row, "print loud (in alpha)");
    EXPECT_EQ(shown(x).size(), 1u);
    EXPECT_EQ(label_text(row->valuelabel).rfind("print", 0), 0u) << label_text(row->valuelabel);
    // Outside the host the device menu offers only "Any".
    row->criterion = 4;
    EXPECT_TRUE(value_menu(row).labels.empty());
}

// The viewer's row menu and a print box's "show output" filter the console
// on one object: one row, Object is that object, whose helpers' rows show.
TEST_F(SearchRows, FilteringByAnObjectLeavesOneObjectRow) {
    posting_patcher a("alpha", "said");
    add();
    add();
    object_method(a.print, S("bang"));
    object_post(a.random, "tick");
    serve(100);
    object_method(&x->ob, S("filterbyobject"), a.print);
    const std::vector<t_searchrow *> rows = rows_of(x);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->criterion, 3u);
    EXPECT_EQ(atom_getobj(&rows[0]->value), a.print);
    EXPECT_EQ(label_text(rows[0]->criterionlabel).rfind("Object", 0), 0u);
    EXPECT_EQ(label_text(rows[0]->valuelabel).rfind("print", 0), 0u);
    const std::vector<std::string> texts = shown(x);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("bang"), std::string::npos) << texts[0];
}

// While a row's menu is open the controller holds its guard: a second press
// opens nothing (it would block here, with no one to close it).
TEST_F(SearchRows, APressWhileAMenuIsOpenIsIgnored) {
    t_searchrow *row = add();
    x->popupguard = 1;
    click(row, "clickscreen_mousedown", row->criterionarea, x->patcherview);
    click(row, "clickscreen_mousedown", row->valuearea, x->patcherview);
    EXPECT_EQ(x->popupguard, 1);
    EXPECT_EQ(row->criterion, 1u);
    x->popupguard = 0;
}

// The minus button deletes its row at low priority; a window closed before
// the queue is served takes the row and the controller with it, and the
// deferred call then finds neither.
TEST_F(SearchRows, TheMinusButtonDeletesLaterAndSurvivesItsWindowClosing) {
    t_searchrow *row = add();
    click(row, "clickscreen_mouseup", row->minusarea, x->patcherview);
    EXPECT_EQ(rows_of(x).size(), 1u) << "not yet";
    serve();
    EXPECT_TRUE(rows_of(x).empty());

    row = add();
    click(row, "clickscreen_mouseup", row->minusarea, x->patcherview);
    object *window = static_cast<object *>(object_method(x->patcherview, S("getwind")));
    ASSERT_NE(window, nullptr);
    object_method_typed(window, S("close"), 0, nullptr, nullptr);
    x = nullptr;
    serve();
    serve();
    EXPECT_EQ(standalone(), nullptr);
}

// "this patcher" in a sidebar follows the host window's current tab.
TEST_F(SearchRows, ThisPatcherFollowsTheHostsTab) {
    atom one;
    atom_setlong(&one, 1);
    auto *side = static_cast<t_qorwindowcontroller *>(object_new_typed(S("nobox"), S("qorwindowcontroller"), 1, &one));
    ASSERT_NE(side, nullptr);
    auto *view = static_cast<object *>(object_method(&side->ob, S("vis"), reinterpret_cast<void *>(1)));
    ASSERT_NE(view, nullptr);
    posting_patcher host("host", "inhost"), other("other", "inother");
    atom hp;
    atom_setobj(&hp, host.patcher);
    auto *hostview = static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 1, &hp));
    ASSERT_NE(hostview, nullptr);
    object_notify(view, S("indrawer"), host.patcher);
    ASSERT_EQ(side->rootpatcherview, hostview);
    object_post(host.random, "from the host");
    object_post(other.random, "from the other");
    serve(100);

    auto *row = reinterpret_cast<t_searchrow *>(object_method(&side->ob, S("insertsearchrow"), nullptr));
    ASSERT_NE(row, nullptr);
    choose_criterion(row, 2);
    search_menu menu = value_menu(row, host.patcher);
    ASSERT_FALSE(menu.labels.empty());
    EXPECT_EQ(menu.labels[0], "host (this patcher)");
    object_method(&row->ob, S("choosevalue"), &menu, reinterpret_cast<void *>(2), host.patcher);
    EXPECT_EQ(row->followsthispatcher, 1);
    EXPECT_EQ(shown(side), (std::vector<std::string>{"from the host"}));

    atom op[2];
    atom_setobj(op, other.patcher);
    atom_setsym(op + 1, S(""));
    auto *otherview = static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 2, op));
    ASSERT_NE(otherview, nullptr);
    object_notify(hostview, S("activetabviewchanged"), otherview);
    EXPECT_EQ(atom_getobj(&row->value), other.patcher);
    EXPECT_EQ(shown(side), (std::vector<std::string>{"from the other"}));
    EXPECT_EQ(label_text(row->valuelabel).rfind("other", 0), 0u);

    // A patcher chosen by name stays when the tab changes.
    choose(row, "host", other.patcher);
    EXPECT_EQ(row->followsthispatcher, 0);
    object_notify(hostview, S("activetabviewchanged"), hostview);
    EXPECT_EQ(atom_getobj(&row->value), host.patcher);
    object_free(side->patcher);
    serve();
    object_free(otherview);
    object_free(hostview);
}

// The standalone console with two search rows, rows of each kind and the
// command line, written where QOR_SEARCH_ROWS_SHOT says for a person to
// look at.
TEST_F(SearchRows, TheStandaloneConsoleShowsItsSearchRows) {
    posting_patcher a("alpha", "said");
    object_post(a.random, "an ordinary post");
    object_error(a.random, "an error");
    object_warn(a.random, "a warning");
    object_method(a.print, S("bang"));
    serve(100);
    t_searchrow *second = add();
    t_searchrow *first = add();
    choose(first, "random");
    choose_criterion(second, 2);
    for (int i = 0; i < 10; ++i) serve(50);
    EXPECT_EQ(shown(x).size(), 3u);
    const char *shot = std::getenv("QOR_SEARCH_ROWS_SHOT");
    if (shot) EXPECT_TRUE(qor::test::capture_screen(qor::test::editor_display().name()).write_ppm(shot));
}

}  // namespace
