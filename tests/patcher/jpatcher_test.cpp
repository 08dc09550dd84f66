// Patchers: identity, defaults, the default window rectangle, the class's
// runtime shape, views and their channels, freeing order, and construction
// refused off the main thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "patcher_standins.h"
#include "patcher_tree_fixtures.h"
#include "qor/qor.h"
#include "qor/qor_boxcreation.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

constexpr const char *kEditorChild = "QOR_JPATCHER_TEST_EDITOR_CHILD";

class Patchers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_patcher_standins();
        install_patcher_tree_fixtures();
    }
    void SetUp() override {
        install_patcher_standins();  // a console scope puts the application's tables back
        set_display(true, 1280, 800);
        set_default_patcher_size(0);
        patcher_standins().holder = nullptr;
        patcher_standins().views_own_window = true;
    }
    void TearDown() override {
        gensym("#P")->binding = nullptr;  // the legacy form leaves its patcher current
        for (object *p : made) object_free(p);
    }
    object *patcher(std::vector<atom> args = {}) {
        object *p = make_patcher(std::move(args));
        if (p) made.push_back(p);
        return p;
    }
    std::vector<object *> made;
};

std::vector<double> doubles(object *x, const char *attr, long n) {
    std::vector<double> v(static_cast<size_t>(n));
    object_attr_getdouble_array(x, gensym(attr), n, v.data());
    return v;
}

std::vector<atom> numbers(std::initializer_list<double> values) {
    std::vector<atom> v;
    for (double d : values) {
        atom a;
        atom_setlong(&a, static_cast<t_atom_long>(d));
        v.push_back(a);
    }
    return v;
}

// Runs first in the program: the first patchers of the process.
TEST_F(Patchers, TheFirstPatchersTakeTheFirstIdsAndDollarZeros) {
    object *first = patcher();
    object *second = patcher();
    ASSERT_TRUE(first && second);
    EXPECT_STREQ(jpatcher_get_patcherid(first)->name, "pat-1");
    EXPECT_EQ(jpatcher_get_dollarzero(first), 1000);
    EXPECT_STREQ(jpatcher_get_patcherid(second)->name, "pat-2");
    EXPECT_EQ(object_attr_getlong(second, gensym("dollarzero")), 1001);
    EXPECT_EQ(jpatcher_frompatcherid(gensym("pat-2")), second);
    object_free(second);
    made.pop_back();
    EXPECT_EQ(jpatcher_frompatcherid(gensym("pat-2")), nullptr);
}

TEST_F(Patchers, APatcherWithoutArgumentsHasTheDefaults) {
    object *p = patcher();
    ASSERT_TRUE(p);
    t_rect def{};
    jpatcher_get_default_defrect(&def);
    EXPECT_EQ(object_attr_getlong(p, gensym("locked")), 1);
    EXPECT_EQ(object_attr_getlong(p, gensym("presentation")), 0);
    EXPECT_THAT(doubles(p, "defrect", 4), ElementsAre(def.x, def.y, def.width, def.height));
    EXPECT_THAT(doubles(p, "gridsize", 2), ElementsAre(15., 15.));
    EXPECT_EQ(object_attr_getfloat(p, gensym("zoomfactor")), 1.0);
    EXPECT_EQ(object_attr_getsym(p, gensym("classnamespace")), gensym("box"));
    EXPECT_EQ(jpatcher_getfirstview(p), nullptr);
    EXPECT_EQ(object_attr_getobj(p, gensym("toppatcher")), p);
    EXPECT_EQ(object_attr_getobj(p, gensym("parentpatcher")), nullptr);
    // Made with the patcher: its edit controller; the editor's hook adds dirty and toolbarid.
    object *controller = object_attr_getobj(p, gensym("controller"));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(object_classname(controller), gensym("jpatchercontroller"));
    EXPECT_EQ(object_attr_getsym(p, gensym("toolbarid")), gensym(""));  // the runtime targets
    EXPECT_EQ(object_attr_setlong(p, gensym("dirty"), 1), 0);
    EXPECT_EQ(object_attr_getlong(p, gensym("dirty")), 1);
}

TEST_F(Patchers, TheLegacyAtomsGiveTheRectangleLockAndVisibility) {
    object *p = patcher(numbers({10, 20, 300, 200}));
    ASSERT_TRUE(p);
    EXPECT_EQ(gensym("#P")->binding, p);  // stays current until the legacy loader pops it
    EXPECT_THAT(doubles(p, "defrect", 4), ElementsAre(10., 20., 300., 200.));
    EXPECT_EQ(object_attr_getlong(p, gensym("locked")), 1);
    EXPECT_EQ(jpatcher_getfirstview(p), nullptr);
    gensym("#P")->binding = nullptr;
    // The runtime targets never unlock; a sixth atom 1 shows the patcher.
    object *shown = patcher(numbers({0, 0, 100, 100, 0, 1}));
    gensym("#P")->binding = nullptr;
    ASSERT_TRUE(shown);
    EXPECT_EQ(object_attr_getlong(shown, gensym("locked")), 1);
    object *view = jpatcher_getfirstview(shown);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(object_classname(view), gensym("patcherview"));
    EXPECT_EQ(object_attr_getlong(shown, gensym("numviews")), 1);
    object_free(view);  // the window would own it
}

// A patcher shown as it loads, from a document or the legacy atoms, asks its
// view to come back onto a display: a file saved on a larger or a second
// screen opened its window out of reach.
TEST_F(Patchers, APatcherShownAsItLoadsIsBroughtOntoADisplay) {
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("visible"), 1);
    atom from_file;
    atom_setobj(&from_file, d);
    for (std::vector<atom> args : {std::vector<atom>{from_file}, numbers({5000, 5000, 100, 100, 0, 1})}) {
        object *p = patcher(args);
        gensym("#P")->binding = nullptr;
        ASSERT_TRUE(p);
        object *view = jpatcher_getfirstview(p);
        ASSERT_NE(view, nullptr);
        bool moved = false;
        for (const view_note &n : notes_of(view)) moved = moved || n.channel == "moveifoffdisplay";
        EXPECT_TRUE(moved) << args.size();
        object_free(view);
    }
    object_free(reinterpret_cast<object *>(d));
}

TEST_F(Patchers, TheDefaultRectangleFollowsTheSizePreferenceAndTheDisplay) {
    struct row {
        char size;
        bool known;
        double display_w, display_h, width, height;
    };
    const row rows[] = {
        {1, true, 1280, 800, 896, 640},   {1, true, 2560, 1440, 1000, 780}, {2, true, 1280, 800, 896, 640},
        {0, true, 2560, 1440, 640, 480},  {7, true, 2560, 1440, 640, 480},  {1, false, 0, 0, 1000, 780},
        {2, false, 0, 0, 640, 480},
    };
    for (const row &r : rows) {
        set_default_patcher_size(r.size);
        set_display(r.known, r.display_w, r.display_h);
        t_rect def{};
        jpatcher_get_default_defrect(&def);
        EXPECT_EQ(def.x, 0);
        EXPECT_EQ(def.y, 0);
        EXPECT_DOUBLE_EQ(def.width, r.width) << int(r.size) << " " << r.display_w;
        EXPECT_DOUBLE_EQ(def.height, r.height) << int(r.size) << " " << r.display_w;
    }
    gensym("__defaultpatchersize__")->binding = nullptr;  // unbound: small
    t_rect def{};
    jpatcher_get_default_defrect(&def);
    EXPECT_EQ(def.width, 640);
}

TEST_F(Patchers, AMissingDisplayFunctionIsLoggedAsAnError) {
    ASSERT_TRUE(log_caught_up());
    const int before = log_count("couldn't get jmonitor_getdisplayrect");
    set_display(false);
    t_rect def{};
    jpatcher_get_default_defrect(&def);
    ASSERT_TRUE(log_caught_up());
    EXPECT_EQ(log_count("couldn't get jmonitor_getdisplayrect"), before + 1);

    // An object a patch bound to the name (a receive) is no display function:
    // the patcher is made at its default size, as without one.
    object *receive = patcher();
    ASSERT_TRUE(log_caught_up());
    const int made = log_count("couldn't get jmonitor_getdisplayrect");
    gensym("jmonitor_getdisplayrect")->binding = receive;
    def = t_rect{};
    jpatcher_get_default_defrect(&def);
    EXPECT_EQ(def.width, 640);
    ASSERT_TRUE(log_caught_up());
    EXPECT_EQ(log_count("couldn't get jmonitor_getdisplayrect"), made + 1);
    gensym("jmonitor_getdisplayrect")->binding = nullptr;
}

TEST_F(Patchers, TheRuntimeTargetsLackTheCollectorAndTheSavingMessages) {
    object *p = patcher();
    const bool editor = std::getenv(kEditorChild) != nullptr;
    EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("collector"), nullptr) != nullptr, editor);
    EXPECT_EQ(zgetfn(p, gensym("saveto")) != nullptr, editor);
    EXPECT_EQ(zgetfn(p, gensym("collectfiles")) != nullptr, editor);
    EXPECT_NE(zgetfn(p, gensym("appendtodictionary")), nullptr);
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym("jpatcher_classfactory"), nullptr), nullptr);
    if (editor) {
        // The editor's toolbar and unlocking.
        EXPECT_EQ(object_attr_getsym(p, gensym("toolbarid")), gensym("patchereditor"));
        object *legacy = patcher(numbers({0, 0, 100, 100, 0}));
        gensym("#P")->binding = nullptr;
        EXPECT_EQ(object_attr_getlong(legacy, gensym("locked")), 0);
        return;
    }
    auto r = run_program("/proc/self/exe",
                         {"--gtest_filter=Patchers.TheRuntimeTargetsLackTheCollectorAndTheSavingMessages"},
                         {"QOR_TEST_TARGET_FLAGS=1", std::string(kEditorChild) + "=1"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("[  PASSED  ] 1 test")) << r.out;
}

TEST_F(Patchers, TheWindowRectangleComesFromTheFirstViewWithAHolder) {
    object *p = patcher(numbers({5, 6, 200, 100}));
    gensym("#P")->binding = nullptr;
    t_rect r{};
    // No view: defrect.
    EXPECT_EQ(jpatcher_getrect_imp(p, &r, 0), 0);
    EXPECT_EQ(r.width, 200);
    EXPECT_EQ(jpatcher_getrect_imp(nullptr, &r, 0), -1);
    EXPECT_EQ(jpatcher_getrect_imp(p, nullptr, 0), -1);
    object *bare = make_view(p);  // answers "getholder" with null
    EXPECT_EQ(jpatcher_getrect_imp(p, &r, 0), 0);
    EXPECT_EQ(r.width, 200);
    patcher_standins().holder = bare;  // any non-null holder
    object *held = make_view(p);
    EXPECT_EQ(jpatcher_getrect_imp(p, &r, 0), 0);
    EXPECT_EQ(r.x, 100);
    EXPECT_EQ(r.width, 640);
    EXPECT_THAT(doubles(p, "rect", 4), ElementsAre(100., 50., 640., 480.));
    EXPECT_EQ(jpatcher_getrect_imp(p, &r, 1), 0);
    EXPECT_EQ(r.x, 1);
    EXPECT_EQ(r.height, 4);
    object_free(held);
    object_free(bare);
    EXPECT_EQ(jpatcher_getfirstview(p), nullptr);
}

TEST_F(Patchers, ViewsInsideBoxesComeFirstAndTheLockStateIsGathered) {
    object *p = patcher();
    object *window = make_view(p);
    patcher_standins().views_own_window = false;
    object *inbox = make_view(p);
    EXPECT_EQ(jpatcher_getfirstview(p), inbox);
    // Every view must report locked; the runtime targets keep the patcher as it is.
    object_attr_setchar(window, gensym("locked"), 0);
    jpatcher_viewnotify(p, window, gensym("locked"));
    EXPECT_EQ(object_attr_getlong(p, gensym("locked")), 1);
    jpatcher_patchernotify(p, gensym("dirty"));
    for (object *v : {window, inbox}) {
        ASSERT_EQ(notes_of(v).size(), 1u);
        EXPECT_EQ(notes_of(v)[0].channel, "patchernotify");
        EXPECT_EQ(notes_of(v)[0].selector, "dirty");
        EXPECT_EQ(notes_of(v)[0].changed, p);
    }
    object_free(window);
    object_free(inbox);
}

TEST_F(Patchers, FreeingAnnouncesThenFreesCordsThenBoxesFromTheFront) {
    object *p = make_patcher();
    object *view = make_view(p);
    t_jbox *a = make_newobj(p, "pt.pass", 10, 10);
    t_jbox *b = make_newobj(p, "pt.pass", 10, 100);
    ASSERT_TRUE(a && b);
    t_jpatchline *cord = connect(p, a, 0, b, 0);
    ASSERT_NE(cord, nullptr);
    const long first = reinterpret_cast<pass_object *>(a->b_firstin)->serial;
    patcher_standins().events.clear();
    object_free(p);
    // The newest box is at the front of the box list.
    EXPECT_THAT(patcher_standins().events,
                ElementsAre("patcher free", "cord free", "pass " + std::to_string(first + 1) + " free",
                            "pass " + std::to_string(first) + " free"));
    object_free(view);
}

// The "#P", "#B" and prototype bindings are process-wide: construction is
// refused off the main thread, and the refused one takes no id.
TEST_F(Patchers, ConstructionIsRefusedOffTheMainThread) {
    console posts;
    core_table_scope scope(&posts);
    object *before = patcher();
    object *from_thread = reinterpret_cast<object *>(1);
    std::thread t([&] { from_thread = make_patcher(); });
    t.join();
    object *after = patcher();
    EXPECT_EQ(from_thread, nullptr);
    EXPECT_TRUE(posts.heard("patchers can only be made on the main thread"));
    EXPECT_EQ(jpatcher_get_dollarzero(after), jpatcher_get_dollarzero(before) + 1);
    t_jbox *box = nullptr;
    std::thread u([&] { box = make_newobj(before, "pt.pass"); });
    u.join();
    EXPECT_EQ(box, nullptr);
    EXPECT_TRUE(posts.heard("boxes can only be made on the main thread"));
    EXPECT_EQ(jpatcher_get_count(before), 0);
}

// --- The top-level patcher and its outlets ----------------------------------------------------

// A box made as the patcher makes a box of a document (its objects know
// their patcher).
t_jbox *box_of(object *patcher, const char *text) {
    return reinterpret_cast<t_jbox *>(newobject_sprintf(patcher, "@qorclass newobj @text \"%s\"", text));
}

// The subpatcher of a box made in the patcher (the box goes with the patcher).
object *subpatcher_in(object *top) { return sub_of(box_of(top, "pt.sub")); }

// An external that calls the exported accessors loads (its undefined
// symbols are all the program's) and finds its top-level patcher.
TEST_F(Patchers, AnExternalReachesTheTopLevelPatcherAndItsOutletsFlag) {
    t_path bundles = 0;
    char name[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(test_externals_dir().c_str(), &bundles, name), 0);
    path_addpath(bundles, 0, 0);
    object *top = patcher();
    object *sub = subpatcher_in(top);
    ASSERT_NE(sub, nullptr);
    t_jbox *b = box_of(sub, "qe_toppatcher");
    path_removepath(bundles);
    path_freecache();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(jbox_get_bogus(b), 0) << "the external did not load";
    object *x = jbox_getobject(b);
    EXPECT_EQ(object_method(x, gensym("top")), top);
    EXPECT_EQ(jpatcher_get_toppatcher(sub), top);
    EXPECT_EQ(jpatcher_get_toppatcher(top), top);
    EXPECT_EQ(jpatcher_get_toppatcher(x), nullptr) << "not a patcher";
    object_method_long(x, gensym("disable"), 1, nullptr);
    EXPECT_EQ(jpatcher_get_outletsdisabled(top), 1);
    EXPECT_EQ(object_method(x, gensym("outletsdisabled")), reinterpret_cast<void *>(1));
    EXPECT_EQ(jpatcher_get_outletsdisabled(sub), 0) << "the flag is the top-level patcher's";
    object_method_long(x, gensym("disable"), 0, nullptr);
    EXPECT_EQ(jpatcher_get_outletsdisabled(top), 0);
    jpatcher_set_outletsdisabled(x, 1);  // not a patcher: nothing
    EXPECT_EQ(jpatcher_get_outletsdisabled(x), 0);
}

// These recurse until the stack guard cuts the loop; under ThreadSanitizer,
// whose frames are larger, the program dies before that.
TEST_F(Patchers, AFeedbackLoopStopsTheOutletsOfItsTopLevelPatcherOnly) {
    QOR_SKIP_UNDER_TSAN("recurses on purpose until the stack guard cuts the loop");
    object *looping = patcher(), *other = patcher();
    object *inside = subpatcher_in(looping);
    ASSERT_NE(inside, nullptr);
    t_jbox *t1 = box_of(inside, "t i"), *t2 = box_of(inside, "t i");
    ASSERT_TRUE(t1 && t2);
    ASSERT_TRUE(connect(inside, t1, 0, t2, 0) && connect(inside, t2, 0, t1, 0));
    t_jbox *a1 = box_of(looping, "pt.pass"), *a2 = box_of(looping, "pt.pass");
    t_jbox *b1 = box_of(other, "pt.pass"), *b2 = box_of(other, "pt.pass");
    ASSERT_TRUE(connect(looping, a1, 0, a2, 0) && connect(other, b1, 0, b2, 0));
    auto emit = [](t_jbox *b, long n) { object_method_long(b->b_firstin, gensym("emit"), n, nullptr); };

    object_method_long(t1->b_firstin, gensym("int"), 1, nullptr);
    EXPECT_EQ(jpatcher_get_outletsdisabled(looping), 1);
    EXPECT_EQ(jpatcher_get_outletsdisabled(other), 0);
    sched_dequeue();  // the error is shown in the patcher that overflowed
    EXPECT_EQ(jpatcher_obtrusiveerror_count(looping), 1);
    emit(a1, 5);
    emit(b1, 5);
    EXPECT_TRUE(got_by(a2).empty());
    EXPECT_THAT(got_by(b2), ElementsAre("int 5"));
    // Switching the flag off lets the patcher's outlets send again.
    jpatcher_set_outletsdisabled(looping, 0);
    emit(a1, 6);
    EXPECT_THAT(got_by(a2), ElementsAre("int 6"));
    jpatcher_set_outletsdisabled(looping, 1);
    emit(a1, 7);
    EXPECT_THAT(got_by(a2), ElementsAre("int 6"));
    // Dismissing the error switches it off for good.
    jpatcher_clear_obtrusiveerror(looping, 0);
    EXPECT_EQ(jpatcher_get_outletsdisabled(looping), 0);
    EXPECT_EQ(outlet_overflow_count(), 0);
    emit(a1, 8);
    EXPECT_THAT(got_by(a2), ElementsAre("int 6", "int 8"));
}

}  // namespace
