// The workspace and the quit road with windows: stand-in windows of the
// window class ("jwind" in "nobox") that close or refuse to, and that hold
// patchers with a "dirty" attribute. The workspace functions are this
// program's copy of their source, applied to workspaces of the library (the
// global one, reached through its interface, or new ones made by name).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/shell/workspace.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_interfaces.h"
#include "quit_standins.h"
#include "top_windows.h"

namespace {

using namespace qor::test;

// Exercises quitting in two layers: the workspace functions applied directly to one workspace, and
// whole quits started by interface_wind_quit while windows are there. In the second layer a test
// adds windows, installs a closing hook through on_close and runs the road. The hook notes the
// state of the global workspace and the receiver at the moment of closing, and take_quits then
// tells what was heard of the quit itself. The global workspace, the receiver's quitting
// attribute, the window list and the heard quits outlive a test, so the fixture resets the last
// three around each one.
object *receiver() { return static_cast<object *>(gensym("qor")->binding); }
t_qorworkspace *global_workspace() { return reinterpret_cast<t_qorworkspace *>(interface_qorworkspace_getglobal()); }

// A fresh workspace of the library's class (the global one made it exist).
struct fresh_workspace {
    object *ob;
    fresh_workspace() {
        global_workspace();
        ob = static_cast<object *>(object_new(gensym("nobox"), gensym("qorworkspace")));
    }
    ~fresh_workspace() { object_free(ob); }
    // Copying is forbidden because the destructor frees ob: a copy would free the same workspace a
    // second time.
    fresh_workspace(const fresh_workspace &) = delete;
    fresh_workspace &operator=(const fresh_workspace &) = delete;
    t_qorworkspace *operator->() const { return reinterpret_cast<t_qorworkspace *>(ob); }
};

// The tests give the result to qorworkspace_adddata and do not free it themselves.
t_dictionary *dictionary_with(const char *key, t_atom_long value) {
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym(key), value);
    return d;
}

// --- The workspace ---------------------------------------------------------------------

TEST(Workspace, GlobalOneIsKeptOnTheReceiver) {
    t_qorworkspace *ws = global_workspace();
    ASSERT_NE(ws, nullptr);
    EXPECT_EQ(object_classname(&ws->ob), gensym("qorworkspace"));
    EXPECT_EQ(global_workspace(), ws);
    object *kept = nullptr;
    EXPECT_EQ(object_obex_lookup(receiver(), gensym("workspace"), &kept), 0);
    EXPECT_EQ(kept, &ws->ob);
    EXPECT_FALSE(qorworkspace_prior_launch_did_crash(&ws->ob));
    EXPECT_FALSE(qorworkspace_prior_launch_did_crash(nullptr));
}

TEST(Workspace, NestedRestoresCountUntilBothEnd) {
    fresh_workspace ws;
    ASSERT_NE(ws.ob, nullptr);
    // Starts true so that the false below can only come from the call writing it.
    bool crashed = true;
    EXPECT_FALSE(qorworkspace_inside_restore(ws.ob, &crashed));
    EXPECT_FALSE(crashed);
    // The open restores go 1, 2, 1, 0 over these steps. The third step tells a count from a plain
    // flag: one restore is still open, so the answer must stay true.
    const bool steps[] = {true, true, false, false};
    const bool inside_after[] = {true, true, true, false};
    for (int i = 0; i < 4; ++i) {
        qorworkspace_set_inside_restore(ws.ob, steps[i]);
        EXPECT_EQ(qorworkspace_inside_restore(ws.ob, nullptr), inside_after[i]) << "after step " << i;
    }
}

TEST(Workspace, DataIsStoredUnderTheClientsName) {
    fresh_workspace ws;
    t_dictionary *d = dictionary_with("x", 7);
    EXPECT_EQ(qorworkspace_adddata(ws.ob, gensym("patcher1"), d), 0);
    t_dictionary *found = nullptr;
    EXPECT_EQ(qorworkspace_getdata(ws.ob, gensym("patcher1"), &found), 0);
    // The same pointer comes back, so the workspace keeps the dictionary it was given and not a
    // copy.
    EXPECT_EQ(found, d);
    EXPECT_EQ(dictionary_hasentry(ws->data, gensym("qorworkspacedata-patcher1")), 1);
    qorworkspace_removedata(ws.ob, gensym("patcher1"));
    // Set to something other than null first, so that the null below shows the failed lookup
    // cleared it.
    found = d;
    EXPECT_NE(qorworkspace_getdata(ws.ob, gensym("patcher1"), &found), 0);
    EXPECT_EQ(found, nullptr);
    // A name too long for the key is cut, not overrun.
    const std::string longname(300, 'n');
    EXPECT_EQ(qorworkspace_adddata(ws.ob, gensym(longname.c_str()), dictionary_new()), 0);
    EXPECT_EQ(qorworkspace_getdata(ws.ob, gensym(longname.c_str()), &found), 0);
    // The entry for patcher1 was removed above, so the one left is the long name's. Storing and
    // looking up cut the name in the same way, which is why the lookup finds it.
    EXPECT_EQ(dictionary_getentrycount(ws->data), 1);
}

TEST(Workspace, NeverStoredNameLeavesTheOutParameterNull) {
    fresh_workspace ws;
    t_dictionary *found = reinterpret_cast<t_dictionary *>(&ws->ob);  // anything but null
    object *direct = nullptr;
    // The plain dictionary lookup gives the error code to compare with: qorworkspace_getdata must
    // pass that code on unchanged, while a null out-parameter has its own answer, -1.
    const long lookup = dictionary_getdictionary(ws->data, gensym("qorworkspacedata-nobody"), &direct);
    ASSERT_NE(lookup, 0);
    EXPECT_EQ(qorworkspace_getdata(ws.ob, gensym("nobody"), &found), lookup);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(qorworkspace_getdata(ws.ob, gensym("nobody"), nullptr), -1);
}

TEST(Workspace, MightQuitKeepsASnapshotUntilTheQuitEnds) {
    fresh_workspace ws;
    qorworkspace_adddata(ws.ob, gensym("a"), dictionary_with("v", 1));
    // Quit-cancelled alone changes nothing.
    qorworkspace_notifyquitcancelled(ws.ob);
    EXPECT_FALSE(ws->might_quit);
    EXPECT_EQ(ws->quit_snapshot, nullptr);
    EXPECT_EQ(dictionary_getentrycount(ws->data), 1);

    qorworkspace_notifymightquit(ws.ob);
    EXPECT_TRUE(ws->might_quit);
    ASSERT_NE(ws->quit_snapshot, nullptr);
    EXPECT_NE(ws->quit_snapshot, ws->data);
    EXPECT_EQ(dictionary_compare(ws->quit_snapshot, ws->data, 0), 0);
    // The snapshot is a copy: later changes leave it as it was.
    qorworkspace_removedata(ws.ob, gensym("a"));
    EXPECT_EQ(dictionary_getentrycount(ws->quit_snapshot), 1);
    // Both ways a quit can end must drop the snapshot. In the first pass one is still held from
    // above, so this also announces a possible quit twice in a row.
    for (void (*end)(object *) : {qorworkspace_notifywillquit, qorworkspace_notifyquitcancelled}) {
        qorworkspace_notifymightquit(ws.ob);
        end(ws.ob);
        EXPECT_FALSE(ws->might_quit);
        EXPECT_EQ(ws->quit_snapshot, nullptr);
    }
}

// --- The quit road with windows ----------------------------------------------------------

struct dirty_patcher {
    object ob;
    char dirty;
};

qorclass *dirty_patcher_class() {
    // The static makes the class once, at the first call, however many windows the tests add.
    static qorclass *c = [] {
        qorclass *k = class_new("test_dirty_patcher", nullptr, nullptr, sizeof(dirty_patcher), nullptr, 0);
        class_addattr(k, attr_offset_new("dirty", gensym("char"), 0, nullptr, nullptr,
                                         static_cast<long>(offsetof(dirty_patcher, dirty))));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// What the windows saw while they were being closed.
struct closing_seen {
    int calls = 0;
    bool might_quit = false;
    bool snapshot = false;
    // Begins at -1, which is neither answer of the attribute, so a hook that never ran cannot pass
    // for one that saw 0 or 1.
    long quitting = -1;
    bool inner_road_left_it_alone = false;
};

class QuitRoad : public ::testing::Test {
protected:
    closing_seen seen;

    static void SetUpTestSuite() {
        install_application_standin();
        top_window_class();
    }
    // Throws away quits heard before this test, so that the counts below are its own.
    void SetUp() override { take_quits(); }
    void TearDown() override {
        clear_top_windows();
        // A quit that goes through raises this attribute, and the next test must not begin with
        // the application already quitting.
        object_attr_setchar(receiver(), gensym("quitting"), 0);
    }
    // Closing records what it sees, runs more, then answers refuse.
    void on_close(long refuse, std::function<void()> more = {}) {
        // The state is noted before more runs, so an inner road cannot change what is recorded.
        // The hook holds this and must not be called once the fixture is gone. A later on_close
        // replaces the hook but not seen, so calls goes on counting across both.
        top_windows().closeall = [this, refuse, more] {
            ++seen.calls;
            t_qorworkspace *ws = global_workspace();
            seen.might_quit = ws->might_quit;
            seen.snapshot = ws->quit_snapshot != nullptr;
            seen.quitting = object_attr_getlong(receiver(), gensym("quitting"));
            if (more) more();
            return refuse;
        };
    }
    top_window *add_window(bool with_patcher) {
        object *patcher = nullptr;
        if (with_patcher) {
            auto *p = static_cast<dirty_patcher *>(object_alloc(dirty_patcher_class()));
            // Dirty from the start, so that the clean message has something to change.
            p->dirty = 1;
            patcher = &p->ob;
        }
        return add_top_window(patcher);
    }
};

TEST_F(QuitRoad, WindowsThatCloseLetTheApplicationQuit) {
    add_window(true);
    on_close(0);
    interface_wind_quit();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_TRUE(seen.might_quit);
    EXPECT_TRUE(seen.snapshot);
    EXPECT_EQ(seen.quitting, 1);
    const std::vector<quit_heard> heard = take_quits();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].flag, 1);
    EXPECT_FALSE(heard[0].might_quit);  // will-quit came first
    EXPECT_FALSE(heard[0].snapshot);
    EXPECT_EQ(heard[0].quitting, 1);
    EXPECT_EQ(qor_quitflag_get(), 1);
}

TEST_F(QuitRoad, AWindowThatRefusesCancelsTheQuit) {
    add_window(true);
    on_close(1);
    interface_wind_quit();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_TRUE(seen.might_quit);
    // A refusal stops the road before the quit is passed on: nothing is heard, and the quitting
    // attribute goes back to 0.
    EXPECT_TRUE(take_quits().empty());
    EXPECT_EQ(object_attr_getlong(receiver(), gensym("quitting")), 0);
    EXPECT_FALSE(global_workspace()->might_quit);
    EXPECT_EQ(global_workspace()->quit_snapshot, nullptr);
    // The next road asks the windows again.
    on_close(0);
    interface_wind_quit();
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(take_quits().size(), 1u);
}

// As from the nested event loop of a save prompt.
TEST_F(QuitRoad, ASecondRoadWhileTheFirstRunsReturnsAtOnce) {
    add_window(true);
    on_close(0, [this] {
        interface_wind_quit();
        // Worked out after the inner call has returned but while the outer road is still closing
        // windows. The quit must still be pending and unheard, so the inner call has neither
        // finished nor cancelled it. That calls stays at 1 shows it did not ask the windows again
        // either.
        seen.inner_road_left_it_alone = global_workspace()->might_quit && quits_heard().empty();
    });
    interface_wind_quit();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_TRUE(seen.inner_road_left_it_alone);
    EXPECT_EQ(take_quits().size(), 1u);
    // The road is free again once the first has ended.
    on_close(0);
    interface_wind_quit();
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(take_quits().size(), 1u);
}

TEST_F(QuitRoad, CleanMarksEveryWindowsPatcherNotDirty) {
    top_window *a = add_window(true);
    // A window without a patcher stands between the two others, so the walk must pass over it and
    // still reach the third.
    top_window *b = add_window(false);
    top_window *c = add_window(true);
    typedmess(receiver(), gensym("clean"), 0, nullptr);
    EXPECT_EQ(reinterpret_cast<dirty_patcher *>(a->patcher)->dirty, 0);
    EXPECT_EQ(b->patcher, nullptr);
    EXPECT_EQ(reinterpret_cast<dirty_patcher *>(c->patcher)->dirty, 0);
}

}  // namespace
