// closebang, freebang and savebang: which window closing, hiding, freeing and
// saving bangs; pcontrol: what reaches the connected subpatchers, when, and
// loading by name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "atom_builders.h"
#include "folder_fixture.h"
#include "message_recorder.h"
#include "patcher_tree_fixtures.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;
using ::testing::ElementsAre;

namespace {

// Environment variable that marks the child process: `EventsInTheEditor` sets it, and
// `EditorEvents` checks only that it is present.
constexpr const char *kEditorChild = "QOR_EVENTS_EDITOR_CHILD";
// An empty patcher, enough for the loading tests to have a file that opens.
constexpr const char *kDocument = "{\"patcher\": {\"boxes\": [], \"lines\": []}}";

// Several passes give work queued during an earlier pass its turn. The fixed count keeps work that
// queues itself again from looping forever.
void serve_queue() {
    for (int i = 0; i < 8; ++i) sched_dequeue();
}

// Passes null through, so a box that could not be made shows up in the caller's assertion.
object *object_of(t_jbox *b) { return b ? jbox_getobject(b) : nullptr; }

// What the objects of this test heard: "<tag> <message> <value>".
std::vector<std::string> &heard_log() {
    // One log for the whole process, shared by the recorders, the enablers and the views, so that
    // order across them can be checked. It outlives each test, hence the clearing in `SetUp`.
    static std::vector<std::string> log;
    return log;
}

// "h60.enabler": notes "enable" with its value; "h60.enabler" boxes tell by tag.
struct enabler {
    // The object header must come first, since the runtime handles the whole struct through a
    // pointer to it.
    object ob;
    symbol *tag;
};
// The method is registered with ARG_DIRECT and gets its number in a pointer-sized argument, which
// is cast back here.
void enabler_enable(enabler *x, void *value) {
    heard_log().push_back(std::string(x->tag->name) + " enable " +
                          std::to_string(static_cast<long>(reinterpret_cast<intptr_t>(value))));
}
// Declared ahead because the class names its constructor and the constructor asks for the class.
void *enabler_new(symbol *, long argc, atom *argv);
qorclass *enabler_class() {
    // The static initializer runs once per process, so the class is registered a single time
    // however many tests ask for it.
    static qorclass *c = [] {
        qorclass *k = class_new("h60.enabler", as_method(enabler_new), nullptr, sizeof(enabler), nullptr, ARG_ATOMS, 0);
        class_addmethod(k, as_method(enabler_enable), "enable", ARG_DIRECT, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}
void *enabler_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<enabler *>(object_alloc(enabler_class()));
    // Without an argument the tag is still a valid symbol, so `enabler_enable` can read its name.
    x->tag = argc > 0 ? atom_getsym(argv) : gensym("");
    return x;
}

// The stand-in views note "wclose".
void view_wclose(object *view) {
    heard_log().push_back("view wclose " + std::to_string(reinterpret_cast<uintptr_t>(view) != 0));
}

class Events : public folder_test {
protected:
    void SetUp() override {
        folder_test::SetUp();
        install_patcher_tree_fixtures();
        enabler_class();
        // The class outlives the single test, so the method is added once per process and not at
        // each `SetUp`.
        static const bool wclose_added = [] {
            class_addmethod(class_findbyname(gensym("nobox"), gensym("patcherview"), nullptr), as_method(view_wclose),
                            "wclose", ARG_NONE, 0);
            return true;
        }();
        (void)wclose_added;
        heard_log().clear();
        top = make_patcher();
    }
    // The order matters: freeing `top` can still bang, so the recorders in `extra` go after it.
    // The queue is served next, so that nothing left pending runs in a later test.
    void TearDown() override {
        if (top) object_free(top);
        for (auto it = extra.rbegin(); it != extra.rend(); ++it) object_free(*it);
        serve_queue();
        close_orphan_views();
        // The symbol is global; a binding left here would carry over into the next test.
        gensym("#P")->binding = nullptr;
    }
    // A recorder on the object's outlet 0 writing "<tag>" for each bang.
    void listen(object *x, const char *tag) {
        // The recorder belongs to the fixture and not to the patcher, so it still hears bangs sent
        // while the patcher is being freed.
        auto *r = static_cast<message_recorder *>(object_alloc(message_recorder_class()));
        r->log = &heard_log();
        r->tag = tag;
        outlet_add(outlet_nth(x, 0), &r->ob);
        extra.push_back(&r->ob);
    }
    // A test that frees this itself must set it to null, or `TearDown` would free it again.
    object *top = nullptr;
    // Objects the fixture owns, freed in reverse order after `top`.
    std::vector<object *> extra;
    // Must be declared before `scope`, which holds its address and is destroyed first.
    console heard;
    core_table_scope scope{&heard};
};

// --- closebang, freebang -------------------------------------------------------------------------

TEST_F(Events, ClosebangInASubpatcherBangsWhenItsWindowCloses) {
    object *sub = sub_of(make_newobj(top, "pt.sub"));
    listen(object_of(make_newobj(sub, "closebang")), "sub");
    listen(object_of(make_newobj(top, "closebang")), "top");
    object *subview = make_view(sub);
    object *topview = make_view(top);
    // Each box answers for its own patcher: closing the subpatcher's window leaves the top one
    // silent.
    object_free(subview);
    EXPECT_THAT(heard_log(), ElementsAre("sub:bang"));
    object_free(topview);
    EXPECT_THAT(heard_log(), ElementsAre("sub:bang")) << "the top patcher's first window waits for the patcher";
    object_free(top);
    top = nullptr;
    EXPECT_THAT(heard_log(), ElementsAre("sub:bang", "top:bang")) << "the top-level one bangs when it is freed";
}

// Frees a view when its patcher announces that it goes, as a window does.
struct view_closer {
    object ob;
    object *patcher, *view;
};
// Acts only on "free" from the watched patcher. The view pointer is cleared before the view is
// freed, so a notification arriving during that free finds nothing left to close.
t_qor_err view_closer_notify(view_closer *x, symbol *, symbol *msg, void *sender, void *) {
    if (msg == gensym("free") && sender == x->patcher && x->view) {
        object_free(std::exchange(x->view, nullptr));
        object_detach_byptr(x, x->patcher);
    }
    return 0;
}
// There is no constructor: the test allocates the object and fills in its fields by hand.
qorclass *view_closer_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("h60.viewcloser", nullptr, nullptr, sizeof(view_closer), nullptr, 0);
        class_addmethod(k, as_method(view_closer_notify), "notify", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Disposing of a top-level patcher frees it while its window is open: the
// window goes after the patcher has said so, and the patcher's bang is the
// only one.
TEST_F(Events, ATopLevelPatcherFreedBeforeItsWindowBangsOnce) {
    listen(object_of(make_newobj(top, "closebang")), "top");
    auto *closer = static_cast<view_closer *>(object_alloc(view_closer_class()));
    closer->patcher = top;
    closer->view = make_view(top);
    object_attach_byptr(closer, top);
    // The closer has to outlive `top`, because its `view` field is read after the patcher is gone.
    extra.push_back(&closer->ob);
    object_free(top);
    top = nullptr;
    // Null here proves that the window was closed from within the freeing of the patcher.
    EXPECT_EQ(closer->view, nullptr);
    EXPECT_THAT(heard_log(), ElementsAre("top:bang"));
}

TEST_F(Events, HidingASubpatcherWindowBangsAndClosingItThenDoesNot) {
    object *sub = sub_of(make_newobj(top, "pt.sub"));
    object *view = make_view(sub);
    // Made after the view: the views are found when it is made.
    listen(object_of(make_newobj(sub, "closebang")), "sub");
    // Shown first, so that setting 0 afterwards is a real change from visible to hidden.
    object_attr_setlong(view, gensym("visible"), 1);
    EXPECT_TRUE(heard_log().empty());
    object_attr_setlong(view, gensym("visible"), 0);
    EXPECT_THAT(heard_log(), ElementsAre("sub:bang"));
    // The hide has already banged for this window, so the log must stay at one entry.
    object_free(view);
    EXPECT_THAT(heard_log(), ElementsAre("sub:bang"));
}

TEST_F(Events, WithoutAPatcherOnlyBangAndDoubleClickBang) {
    for (const char *cls : {"closebang", "freebang", "savebang"}) {
        heard_log().clear();
        auto *x = static_cast<object *>(object_new_typed(gensym("box"), gensym(cls), 0, nullptr));
        ASSERT_NE(x, nullptr) << cls;
        listen(x, cls);
        object_method(x, gensym("bang"));
        object_method(x, gensym("dblclick"));
        // One bang for each of the two messages; the log is cleared per class, so the count starts
        // from zero.
        EXPECT_EQ(heard_log().size(), 2u) << cls;
        char help[500] = "";
        object_method(x, gensym("assist"), nullptr, reinterpret_cast<void *>(1), nullptr, help);
        EXPECT_EQ(help[0], ' ') << cls;
        // Added after its recorder, so the reverse order in `TearDown` frees the box while its
        // listener still exists.
        extra.push_back(x);
    }
}

TEST_F(Events, FreebangBangsOnceWhenItsPatcherIsFreed) {
    object *sub = sub_of(make_newobj(top, "pt.sub"));
    listen(object_of(make_newobj(sub, "freebang")), "sub");
    listen(object_of(make_newobj(top, "freebang")), "top");
    EXPECT_TRUE(heard_log().empty());
    // Freeing the top patcher alone must reach both boxes, since the subpatcher goes with it.
    object_free(top);
    top = nullptr;
    EXPECT_THAT(heard_log(), ElementsAre("sub:bang", "top:bang")) << "the subpatcher first";
}

// --- pcontrol ------------------------------------------------------------------------------------

// A subpatcher box "p name" whose patcher takes what arrives at an inlet of its own.
struct connected_sub {
    object *patcher;
    void *inlet;
};

// Makes an inlet inside the new subpatcher and adds it straight to outlet 0 of `from`, with no
// patch line. That connection is what leads a pcontrol to the subpatcher.
connected_sub connect_sub(object *from, object *in_patcher, const char *name) {
    t_jbox *b = make_newobj(in_patcher, std::string("p ") + name);
    object *sub = object_of(b);
    void *inlet = c_inlet_new(sub, sub, nullptr, nullptr);
    outlet_add(outlet_nth(from, 0), static_cast<object *>(inlet));
    return {sub, inlet};
}

TEST_F(Events, PcontrolEnableReachesConnectedSubpatchersLater) {
    object *pc = object_of(make_newobj(top, "pcontrol"));
    ASSERT_NE(pc, nullptr);
    connected_sub one = connect_sub(pc, top, "one");
    ASSERT_EQ(object_classname(one.patcher), gensym("jpatcher"));
    make_newobj(one.patcher, "h60.enabler inner");
    object *nested = object_of(make_newobj(one.patcher, "p nested"));
    make_newobj(nested, "h60.enabler nested");
    // Sits in the pcontrol's own patcher, which is not connected to its outlet, so it must stay
    // out of the log in both rounds.
    make_newobj(top, "h60.enabler beside");

    // With one argument only the connected patcher's own boxes hear it: "inner" does, "nested"
    // does not.
    object_method_typed(pc, gensym("enable"), 1, std::vector<atom>{L(0)}.data(), nullptr);
    EXPECT_TRUE(heard_log().empty()) << "later, not while the message runs";
    serve_queue();
    EXPECT_THAT(heard_log(), ElementsAre("inner enable 0"));

    heard_log().clear();
    // The first number is the value passed on; a second nonzero one carries it into nested
    // subpatchers as well. Their relative order is left open by the matcher.
    std::vector<atom> both{L(1), L(1)};
    object_method_typed(pc, gensym("enable"), 2, both.data(), nullptr);
    serve_queue();
    EXPECT_THAT(heard_log(), ::testing::UnorderedElementsAre("inner enable 1", "nested enable 1"));
}

TEST_F(Events, PcontrolOpensAndClosesTheWindowsOfConnectedSubpatchers) {
    object *pc = object_of(make_newobj(top, "pcontrol"));
    connected_sub one = connect_sub(pc, top, "one");
    // A new subpatcher comes up in a window: closed first.
    for (object *v : std::vector<object *>(patcher_standins().views))
        if (standin_view(v)->patcher == one.patcher) object_free(v);
    const size_t before = patcher_standins().views.size();
    object_method_typed(pc, gensym("open"), 0, nullptr, nullptr);
    // Opening is deferred like "enable": no view appears until the queue is served.
    EXPECT_EQ(patcher_standins().views.size(), before);
    serve_queue();
    ASSERT_EQ(patcher_standins().views.size(), before + 1);
    EXPECT_EQ(standin_view(patcher_standins().views.back())->patcher, one.patcher);
    object_method_typed(pc, gensym("close"), 0, nullptr, nullptr);
    serve_queue();
    EXPECT_THAT(heard_log(), ElementsAre("view wclose 1"));
}

TEST_F(Events, PcontrolRequestsDieWithIt) {
    t_jbox *box = make_newobj(top, "pcontrol");
    object *pc = object_of(box);
    connected_sub one = connect_sub(pc, top, "one");
    make_newobj(one.patcher, "h60.enabler inner");
    std::vector<atom> on{L(1)};
    object_method_typed(pc, gensym("enable"), 1, on.data(), nullptr);
    // Frees the pcontrol and its target while the request is still queued. Serving the queue must
    // then neither deliver it nor touch the freed objects.
    object_free(top);
    top = nullptr;
    serve_queue();
    EXPECT_TRUE(heard_log().empty());
}

TEST_F(Events, PcontrolLoaduniqueOfAnOpenPatcherLoadsNothing) {
    write("h60unique.qorpat", kDocument);
    // Puts the test's folder where files are looked up, so the bare name is found.
    path_setdefault(folder_, 0);
    object *pc = object_of(make_newobj(top, "pcontrol"));
    const size_t before = patcher_standins().views.size();
    object_method_typed(pc, gensym("loadunique"), 1, std::vector<atom>{S("h60unique.qorpat")}.data(), nullptr);
    serve_queue();
    ASSERT_EQ(patcher_standins().views.size(), before + 1) << "loaded and shown";
    object *loaded = standin_view(patcher_standins().views.back())->patcher;
    // The loaded patcher is not part of `top`, so the fixture has to free it.
    extra.push_back(loaded);
    object_method_typed(pc, gensym("loadunique"), 1, std::vector<atom>{S("h60unique.qorpat")}.data(), nullptr);
    serve_queue();
    EXPECT_EQ(patcher_standins().views.size(), before + 1) << "already open: nothing more loaded";
    object_method_typed(pc, gensym("shroud"), 1, std::vector<atom>{S("h60unique.qorpat")}.data(), nullptr);
    object_method_typed(pc, gensym("load"), 1, std::vector<atom>{L(3)}.data(), nullptr);
    serve_queue();
    EXPECT_EQ(patcher_standins().views.size(), before + 1) << "shroud shows nothing; a number names no file";
}

// A name the search path does not know is an error of the pcontrol; a
// subpatcher file found loads without one.
TEST_F(Events, PcontrolLoadOfAFileNotFoundSaysSo) {
    write("h60found.qorpat", kDocument);
    path_setdefault(folder_, 0);
    object *pc = object_of(make_newobj(top, "pcontrol"));
    const size_t before = patcher_standins().views.size();
    // Drops earlier console lines, so that what is checked next comes from this load.
    heard.clear();
    object_method_typed(pc, gensym("load"), 1, std::vector<atom>{S("h60nowhere.qorpat")}.data(), nullptr);
    serve_queue();
    EXPECT_TRUE(heard.heard("h60nowhere.qorpat: can't find file"));
    EXPECT_EQ(patcher_standins().views.size(), before);
    heard.clear();
    object_method_typed(pc, gensym("load"), 1, std::vector<atom>{S("h60found.qorpat")}.data(), nullptr);
    serve_queue();
    // The text after the macro is evaluated only on failure, so `front()` is not called on an
    // empty list.
    EXPECT_TRUE(heard.lines().empty()) << heard.lines().front();
    ASSERT_EQ(patcher_standins().views.size(), before + 1);
    extra.push_back(standin_view(patcher_standins().views.back())->patcher);
}

// --- In the editor ---------------------------------------------------------------------------------

TEST(EventsInTheEditor, Run) {
    // Runs this same binary again through Linux's link to the running program. The filter leaves
    // this test out of the child, so it cannot start itself again.
    auto r = run_program("/proc/self/exe", {"--gtest_filter=EditorEvents.*"},
                         {"QOR_TEST_TARGET_FLAGS=1", std::string(kEditorChild) + "=1"}, 120);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // Skipped tests also exit with 0, so the count of passes is checked too. It must change when a
    // test is added to or removed from `EditorEvents`.
    EXPECT_NE(r.out.find("[  PASSED  ] 2 tests"), std::string::npos) << r.out;
}

class EditorEvents : public Events {
protected:
    void SetUp() override {
        // The skip returns before the base `SetUp`, but googletest still calls `TearDown`. That is
        // why `TearDown` tests the same variable: it must not take down what was not set up.
        if (!std::getenv(kEditorChild)) GTEST_SKIP() << "runs as a child of the editor test";
        Events::SetUp();
    }
    void TearDown() override {
        if (std::getenv(kEditorChild)) Events::TearDown();
    }
};

TEST_F(EditorEvents, SavebangBangsAtEachSave) {
    object *sub = sub_of(make_newobj(top, "pt.sub"));
    listen(object_of(make_newobj(sub, "savebang")), "sub");
    listen(object_of(make_newobj(top, "savebang")), "top");
    for (int i = 0; i < 2; ++i) {
        // The save fills in the handle and the caller owns it, so each round frees its own.
        t_handle h = nullptr;
        object_method(top, gensym("savetohandle"), &h);
        EXPECT_NE(h, nullptr);
        if (h) sysmem_freehandle(h);
    }
    // Within each save the subpatcher's box comes before the top one, and the second save repeats
    // the pair.
    EXPECT_THAT(heard_log(), ElementsAre("sub:bang", "top:bang", "sub:bang", "top:bang"));
}

TEST_F(EditorEvents, LockdownLocksEveryView) {
    object *view = make_view(top);
    // Unlocked first, so that the 1 read back can only come from "lockdown".
    patcherview_set_locked(view, 0);
    object_method(top, gensym("lockdown"));
    EXPECT_EQ(patcherview_get_locked(view), 1);
    EXPECT_EQ(jpatcher_get_noedit(top), 1);
    object_free(view);
}

}  // namespace
