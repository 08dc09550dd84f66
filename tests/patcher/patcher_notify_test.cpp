// Patcher notifications: what views receive and in which order, delivery of
// notifications raised on other threads (also for objects freed meanwhile),
// the cords of a freed or moved box, the name table, and selection tinges.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The variable marks the second run of this program, started by the locking test. That test reads
// it to decide which half to check.
constexpr const char *kEditorChild = "QOR_PATCHER_NOTIFY_TEST_EDITOR_CHILD";

namespace {

// "pt.watch": one inlet and one outlet; records every cord update it is told of.
struct watch_object {
    object ob;
    void *out;
};
struct cord_update {
    // The pointer is kept for comparing only; the cord may be gone by the time the record is read.
    t_jpatchline *cord;
    long kind;
};
// The watching method has no access to the fixture, so its records go into one list for the whole
// process. A test must clear it after making its cords and before the change it wants to observe.
std::vector<cord_update> &cord_updates() {
    static std::vector<cord_update> v;
    return v;
}
// The method is registered with ARG_DIRECT and takes its arguments as plain pointer-sized values,
// so the kind arrives as a pointer and is turned back into a number.
void watch_patchlineupdate(watch_object *, t_jpatchline *l, void *kind, object *, void *, object *, void *) {
    cord_updates().push_back({l, static_cast<long>(reinterpret_cast<intptr_t>(kind))});
}
void *watch_new(symbol *, long, atom *);
qorclass *watch_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.watch", as_method(watch_new), nullptr, sizeof(watch_object), nullptr, ARG_ATOMS, 0);
        // The plus sign turns the lambda into an ordinary function pointer, which is what
        // as_method takes here.
        class_addmethod(k, as_method(+[](watch_object *, t_atom_long) {}), "int", ARG_LONG, 0);
        class_addmethod(k, as_method(watch_patchlineupdate), "patchlineupdate", ARG_DIRECT, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}
void *watch_new(symbol *, long, atom *) {
    auto *x = static_cast<watch_object *>(object_alloc(watch_class()));
    x->out = outlet_new(x, nullptr);
    return x;
}

class Notifications : public ::testing::Test {
protected:
    // The fixtures are installed before the class is registered, and the class is there before a
    // test in this suite makes a "pt.watch" box.
    static void SetUpTestSuite() {
        install_patcher_standins();
        watch_class();
    }
    void SetUp() override {
        install_patcher_standins();
        // another_view changes this shared setting, so it is put back before the first view of
        // each test is made.
        patcher_standins().views_own_window = true;
        patcher = make_patcher();
        view = make_view(patcher);
        // What start-up left queued (the one redraw of every window after
        // the colour theme was loaded) runs before the test's own notices.
        for (int i = 0; i < 5; ++i) sched_dequeue();
        notes_of(view).clear();
    }
    void TearDown() override {
        // The views are freed before the patcher, the additional ones first.
        patcher_standins().views_own_window = true;
        for (object *v : extra) object_free(v);
        object_free(view);
        object_free(patcher);
    }
    object *another_view(bool ownswindow) {
        // The setting is read while the view is being made, so it is changed just before and
        // restored just after. Views made later then own a window again.
        patcher_standins().views_own_window = ownswindow;
        object *v = make_view(patcher);
        patcher_standins().views_own_window = true;
        extra.push_back(v);
        return v;
    }
    // Serves the main thread's queue until the view has a note or a second has passed.
    void serve_until_noted(object *v) {
        // The wait ends with the first note, not after a fixed time. If none comes within a
        // second, the function returns without failing, and the caller's check on the notes
        // reports it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (notes_of(v).empty() && std::chrono::steady_clock::now() < deadline) {
            sched_dequeue();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A few more rounds let notes that follow the first one arrive, so that a surplus
        // notification is seen too.
        for (int i = 0; i < 5; ++i) sched_dequeue();
    }
    long cords() {
        long n = 0;
        // The cords form a chain: the patcher gives the first, and "nextline" leads on until it is
        // null.
        for (object *l = jpatcher_get_firstline(patcher); l; l = object_attr_getobj(l, gensym("nextline"))) ++n;
        return n;
    }
    object *patcher = nullptr;
    object *view = nullptr;
    std::vector<object *> extra;
};

std::vector<std::string> described(object *v) {
    std::vector<std::string> out;
    for (const view_note &n : notes_of(v)) out.push_back(n.channel + " " + n.selector);
    return out;
}

TEST_F(Notifications, EveryViewHearsTwoAtomsInListOrder) {
    object *inbox = another_view(false);
    t_jbox *a = make_newobj(patcher, "pt.pass", 0, 0);
    t_jbox *b = make_newobj(patcher, "pt.pass", 0, 100);
    t_jpatchline *cord = connect(patcher, a, 0, b, 0);
    ASSERT_NE(cord, nullptr);
    // Making the boxes and the cord has already produced notes, so both views are emptied before
    // the three calls being checked.
    for (object *v : {view, inbox}) notes_of(v).clear();
    jpatcher_patchernotify(patcher, gensym("dirty"));
    jpatcher_boxnotify(patcher, a, gensym("color"));
    jpatcher_linenotify(patcher, cord, gensym("hidden"));
    for (object *v : {view, inbox}) {
        EXPECT_THAT(described(v), ElementsAre("patchernotify dirty", "boxnotify color", "linenotify hidden"));
        const std::vector<object *> changed = {patcher, &a->b_ob, &cord->ob};
        for (size_t i = 0; i < notes_of(v).size(); ++i) {
            // The two atoms are the selector and the object concerned; the entry in changed at the
            // same position is that object.
            EXPECT_EQ(notes_of(v)[i].atoms, 2);
            EXPECT_EQ(notes_of(v)[i].changed, changed[i]);
        }
    }
    // The view inside a box hears each notification before the window's view.
    for (size_t i = 0; i < 3; ++i) EXPECT_LT(notes_of(inbox)[i].serial, notes_of(view)[i].serial);
}

TEST_F(Notifications, ANotificationFromAnotherThreadArrivesLaterOnTheMainThread) {
    t_jbox *a = make_newobj(patcher, "pt.pass", 0, 0);
    // What start-up left queued (the one redraw of every window after the
    // colour theme was loaded) runs first.
    for (int i = 0; i < 5; ++i) sched_dequeue();
    notes_of(view).clear();
    std::thread t([&] {
        // The atoms handed over live on this thread's stack only.
        jpatcher_boxnotify(patcher, a, gensym("color"));
    });
    // After the join the other thread and its stack are gone, so the queued notification must have
    // its own copy of the atoms. The view has heard nothing yet because the main thread has not
    // served its queue.
    t.join();
    EXPECT_TRUE(notes_of(view).empty());
    serve_until_noted(view);
    ASSERT_EQ(notes_of(view).size(), 1u);
    const view_note &n = notes_of(view)[0];
    EXPECT_EQ(n.selector, "color");
    EXPECT_EQ(n.changed, &a->b_ob);
    EXPECT_EQ(n.atoms, 2);
    // The note must be delivered on the main thread, not on the one that raised it.
    EXPECT_TRUE(n.main_thread);
}

// "pt.closer": a view inside a box whose handler frees the view it was
// given (as a window closing another window of its patcher would), and that
// counts what reaches it.
struct closer_view {
    object ob;
    // The free function uses this pointer to unlink the view, so it has to be set before the view
    // is freed.
    object *patcher;
    object *victim;
    long heard;
};
void closer_heard(closer_view *x, symbol *, long, atom *) {
    ++x->heard;
    // The field is emptied before the view is freed. Should freeing cause another notification,
    // the handler finds null and does not free the same view twice.
    if (object *v = std::exchange(x->victim, nullptr)) object_free(v);
}
qorclass *closer_class() {
    static qorclass *c = [] {
        qorclass *k = class_new(
            "pt.closer", as_method(+[](symbol *, long, atom *) -> void * {
                auto *x = static_cast<closer_view *>(object_alloc(closer_class()));
                // The fields get their start values here because the handler reads the victim, and
                // adds to the count, on the first notification.
                x->patcher = x->victim = nullptr;
                x->heard = 0;
                return x;
            }),
            as_method(+[](closer_view *x) { jpatcher_unlinkview(x->patcher, &x->ob); }), sizeof(closer_view), nullptr,
            ARG_ATOMS, 0);
        // One handler serves all three channels, so the count covers whatever kind of notification
        // reaches the view.
        for (const char *channel : {"patchernotify", "boxnotify", "linenotify"})
            class_addmethod(k, as_method(closer_heard), channel, ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST_F(Notifications, AViewFreedByAnotherViewsHandlerHearsNoMoreOfIt) {
    closer_class();
    auto closer = [this] {
        auto *x = static_cast<closer_view *>(object_new(gensym("nobox"), gensym("pt.closer")));
        x->patcher = patcher;
        jpatcher_linkview(patcher, &x->ob);  // a view inside a box goes first
        return x;
    };
    // The order of these two matters. Each newly linked view goes to the front, so the killer,
    // made second, is told first and frees the victim just before its turn.
    closer_view *victim = closer();
    closer_view *killer = closer();
    ASSERT_EQ(jpatcher_get_firstview(patcher), &killer->ob);
    killer->victim = &victim->ob;
    console heard;
    // Console lines are collected while this scope lasts. A message sent to the freed view would
    // show up there as "invalid object".
    core_table_scope scope{&heard};
    jpatcher_patchernotify(patcher, gensym("dirty"));
    EXPECT_EQ(killer->heard, 1);
    EXPECT_THAT(described(view), ElementsAre("patchernotify dirty")) << "the views after it still hear it";
    for (const std::string &line : heard.lines()) EXPECT_THAT(line, Not(HasSubstr("invalid object")));
    // Only the killer is left to free, as the victim went during the notification. For the same
    // reason its count is never read.
    object_free(killer);
}

// A cord or box freed while a notification about it waits for the main
// thread: the notification is dropped, and "free" arrives as an identity
// that nobody reads (the stand-in view reads every other object it is told of).
TEST_F(Notifications, ObjectsFreedWhileTheirNotificationsWaitAreNeverRead) {
    t_jbox *a = make_newobj(patcher, "pt.pass", 0, 0);
    t_jbox *b = make_newobj(patcher, "pt.pass", 0, 100);
    t_jbox *lone = make_newobj(patcher, "pt.pass", 200, 0);
    t_jpatchline *cord = connect(patcher, a, 0, b, 0);
    ASSERT_NE(cord, nullptr);
    // The addresses are saved before the objects go. Later they are only compared and never
    // followed.
    object *cordid = &cord->ob, *loneid = &lone->b_ob;
    // For each object one ordinary notification and one "free" are queued. Only the second kind
    // may survive the freeing of the object.
    std::thread t([&] {
        jpatcher_linenotify(patcher, cord, gensym("linechanged"));
        jpatcher_linenotify(patcher, cord, gensym("free"));
        jpatcher_boxnotify(patcher, lone, gensym("hidden"));
        jpatcher_boxnotify(patcher, lone, gensym("free"));
    });
    t.join();
    jpatcher_updateline_func(cord, nullptr);  // always queued, also on the main thread
    object_free(cord);
    object_free(lone);
    // A new cord may take the freed one's memory: it is still another object.
    t_jpatchline *newer = connect(patcher, b, 0, a, 0);
    ASSERT_NE(newer, nullptr);
    // Connecting has told the view about the new cord, so its notes are cleared to leave only what
    // the queue delivers.
    notes_of(view).clear();
    jpatcher_updateline_func(newer, nullptr);
    EXPECT_TRUE(notes_of(view).empty());
    serve_until_noted(view);
    // Seven notifications or updates lead to three notes at most that matter: the waiting
    // "linechanged" and "hidden" are dropped, and so is the queued update of the freed cord. The
    // only "linechanged" left must belong to the new cord, even if it lies at the old address.
    EXPECT_THAT(described(view), ElementsAre("linenotify free", "boxnotify free", "linenotify linechanged"));
    ASSERT_EQ(notes_of(view).size(), 3u);
    EXPECT_EQ(notes_of(view)[0].changed, cordid);
    EXPECT_EQ(notes_of(view)[1].changed, loneid);
    EXPECT_EQ(notes_of(view)[2].changed, &newer->ob);
    EXPECT_EQ(cords(), 1);
}

TEST_F(Notifications, AFreedBoxTakesItsCordsAndItsName) {
    t_jbox *a = make_newobj(patcher, "pt.pass", 0, 0);
    t_jbox *b = make_newobj(patcher, "pt.pass", 0, 100);
    t_jbox *c = make_newobj(patcher, "pt.pass", 0, 200);
    // The cords are a to b, b to c and a to c. Two of them touch b and go with it; the third must
    // stay and becomes the first in the list.
    ASSERT_NE(connect(patcher, a, 0, b, 0), nullptr);
    ASSERT_NE(connect(patcher, b, 0, c, 0), nullptr);
    t_jpatchline *ac = connect(patcher, a, 1, c, 1);
    ASSERT_NE(ac, nullptr);
    object_attr_setsym(b, gensym("varname"), gensym("middle"));
    EXPECT_EQ(jpatcher_getnamedbox(patcher, gensym("middle")), b) << "stored, though never announced";
    object_free(b);
    EXPECT_EQ(jpatcher_getnamedbox(patcher, gensym("middle")), nullptr);
    EXPECT_EQ(cords(), 1);
    EXPECT_EQ(jpatcher_get_firstline(patcher), &ac->ob);
}

// The channels' handlers, called with the atoms [selector, object], tell the
// views at once; fewer atoms, or atoms of other kinds, do nothing.
TEST_F(Notifications, TheChannelHandlersTakeASelectorAndAnObject) {
    t_jbox *a = make_newobj(patcher, "pt.pass", 0, 0);
    t_jbox *b = make_newobj(patcher, "pt.pass", 0, 100);
    t_jpatchline *cord = connect(patcher, a, 0, b, 0);
    ASSERT_NE(cord, nullptr);
    atom box_atoms[2], line_atoms[2];
    atom_setsym(box_atoms, gensym("color"));
    atom_setobj(box_atoms + 1, a);
    atom_setsym(line_atoms, gensym("hidden"));
    atom_setobj(line_atoms + 1, cord);
    notes_of(view).clear();
    // No queue is served before the check, so the handlers must have told the view within the
    // call.
    jpatcher_doboxnotify(patcher, nullptr, 2, box_atoms);
    jpatcher_dolinenotify(patcher, nullptr, 2, line_atoms);
    EXPECT_THAT(described(view), ElementsAre("boxnotify color", "linenotify hidden"));
    ASSERT_EQ(notes_of(view).size(), 2u);
    EXPECT_EQ(notes_of(view)[0].changed, &a->b_ob);
    EXPECT_EQ(notes_of(view)[1].changed, &cord->ob);

    notes_of(view).clear();
    // One set has the right atoms in the wrong places, the other a proper selector with a null
    // object.
    atom swapped[2] = {box_atoms[1], box_atoms[0]}, empty[2];
    atom_setsym(empty, gensym("color"));
    atom_setobj(empty + 1, nullptr);
    // Both handlers must ignore four cases: too few atoms, wrong kinds, a null object, and a count
    // of two with no atoms at all.
    for (auto handler : {jpatcher_doboxnotify, jpatcher_dolinenotify}) {
        handler(patcher, nullptr, 1, box_atoms);
        handler(patcher, nullptr, 2, swapped);
        handler(patcher, nullptr, 2, empty);
        handler(patcher, nullptr, 2, nullptr);
    }
    EXPECT_TRUE(notes_of(view).empty());
    EXPECT_EQ(cords(), 1);
}

// Updating the cords: each drops its drawn paths and the views hear
// "linechanged" for it, as when the patcher's cord colour changes.
TEST_F(Notifications, UpdatingTheCordsRedrawsEachOnce) {
    t_jbox *a = make_newobj(patcher, "pt.pass", 0, 0);
    t_jbox *b = make_newobj(patcher, "pt.pass", 0, 100);
    t_jpatchline *ab = connect(patcher, a, 0, b, 0);
    t_jpatchline *ba = connect(patcher, b, 0, a, 0);
    ASSERT_TRUE(ab && ba);
    // Only the address of this variable is used. It stands as a drawn path that is not null, so
    // that dropping the paths can be seen.
    static int drawn = 0;
    auto update = [&](const std::function<void()> &call) {
        // The paths are filled again before each update, because the previous one set them back to
        // null.
        for (t_jpatchline *l : {ab, ba}) jpatchline_view(l)->path = jpatchline_view(l)->strokedpath = &drawn;
        notes_of(view).clear();
        call();
        std::vector<object *> changed;
        for (const view_note &n : notes_of(view)) {
            EXPECT_EQ(n.channel + " " + n.selector, "linenotify linechanged");
            changed.push_back(n.changed);
        }
        EXPECT_THAT(changed, ElementsAre(&ba->ob, &ab->ob));  // cord-list order, newest first
        for (t_jpatchline *l : {ab, ba}) EXPECT_TRUE(l->view->path == nullptr && l->view->strokedpath == nullptr);
    };
    update([&] { jpatcher_updatelines(patcher); });
    const double red[4] = {1, 0, 0, 1};
    // Setting the colour attribute must have the same effect as the direct call: one note for each
    // cord, and no paths left.
    update([&] { object_attr_setdouble_array(patcher, gensym("default_plcolor"), 4, red); });
    // A null patcher must be accepted and simply do nothing.
    jpatcher_updatelines(nullptr);
}

TEST_F(Notifications, MovingABoxResortsTheOutletsFeedingItAnnouncingOnlyRealChanges) {
    t_jbox *src = make_newobj(patcher, "pt.watch", 0, 300);
    t_jbox *right = make_newobj(patcher, "pt.pass", 100, 0);
    t_jbox *left = make_newobj(patcher, "pt.pass", 50, 0);
    // One outlet feeds both boxes. The right one stands at x 100 and the left one at 50, and the
    // outlet serves them from right to left, so the left one has order 1.
    ASSERT_NE(connect(patcher, src, 0, right, 0), nullptr);
    t_jpatchline *toleft = connect(patcher, src, 0, left, 0);
    ASSERT_NE(toleft, nullptr);
    void *outlet = jbox_getoutlet(src, 0);
    auto reorders = [] {
        long n = 0;
        // Only records of kind 2 are counted, as this is the kind sent when an outlet's order
        // changes; other cord updates are left out.
        for (const cord_update &u : cord_updates()) n += u.kind == 2;
        return n;
    };
    cord_updates().clear();
    // At x 60 the box is still left of 100, so the order stays and nothing may be announced. At
    // 200 it passes the other box, its order becomes 0, and one update is sent, for its own cord.
    object_attr_setparse(left, gensym("patching_rect"), "60 0 60 22");  // still left of the other
    EXPECT_EQ(reorders(), 0);
    EXPECT_EQ(outlet_getorder(outlet, jbox_getobject(left)), 1);
    object_attr_setparse(left, gensym("patching_rect"), "200 0 60 22");
    ASSERT_EQ(reorders(), 1);
    EXPECT_EQ(cord_updates().back().cord, toleft);
    EXPECT_EQ(outlet_getorder(outlet, jbox_getobject(left)), 0);
}

// The patcher is locked when every view is; the runtime targets ignore the reports.
TEST_F(Notifications, APatcherIsLockedOnlyWhenEveryViewIs) {
    object *other = another_view(false);
    object_attr_setchar(patcher, gensym("locked"), 1);
    object_attr_setchar(other, gensym("locked"), 0);
    jpatcher_viewnotify(patcher, other, gensym("locked"));
    // The targets are set when the program starts, so the test runs itself a second time as an
    // editor. The variable is found only in that second run, which takes the other branch and
    // starts no further one.
    const bool editor = std::getenv(kEditorChild) != nullptr;
    if (!editor) {
        EXPECT_EQ(object_attr_getlong(patcher, gensym("locked")), 1);
        auto r = run_program("/proc/self/exe", {"--gtest_filter=Notifications.APatcherIsLockedOnlyWhenEveryViewIs"},
                             {"QOR_TEST_TARGET_FLAGS=1", std::string(kEditorChild) + "=1"});
        EXPECT_EQ(r.exit_code, 0) << r.out;
        // The exit code alone is not enough: a filter that matched no test would also end with 0.
        // This line makes sure that one test really ran.
        EXPECT_THAT(r.out, HasSubstr("[  PASSED  ] 1 test")) << r.out;
        return;
    }
    // One unlocked view is enough to unlock the patcher, and it is locked again once that view
    // reports that it is.
    EXPECT_EQ(object_attr_getlong(patcher, gensym("locked")), 0);
    object_attr_setchar(other, gensym("locked"), 1);
    jpatcher_viewnotify(patcher, other, gensym("locked"));
    EXPECT_EQ(object_attr_getlong(patcher, gensym("locked")), 1);
    jpatcher_viewnotify(patcher, other, gensym("dirty"));
    EXPECT_EQ(object_attr_getlong(patcher, gensym("locked")), 1) << "only \"locked\" reports count";
}

struct attribute_handle {
    // The notification carries an attribute object as its data. This one belongs to no class and
    // serves only to bring the name "selectedboxes"; it is freed with the handle.
    object *attr = static_cast<object *>(attribute_new("selectedboxes", gensym("atom"), 0, nullptr, nullptr));
    ~attribute_handle() { object_free(attr); }
};

TEST_F(Notifications, SelectionChangesTingeOnlyOtherUnlockedViewsOfTheOtherMode) {
    attribute_handle selected;
    // This calls the patcher's "notify" method directly, as if the given view had sent the
    // message, so no real selection is needed.
    auto tell = [this](object *sender, const char *msg, void *data = nullptr) {
        object_method(patcher, gensym("notify"), gensym("nobox"), gensym(msg), sender, data);
    };
    auto tinges = [](object *v, const char *kind = "tinge") {
        long n = 0;
        for (const view_note &note : notes_of(v)) n += note.channel == kind;
        return n;
    };
    object_attr_setchar(view, gensym("locked"), 0);
    tell(view, "attr_modified", selected.attr);
    EXPECT_EQ(tinges(view), 0) << "a single view tinges nothing";

    object *other = another_view(true);
    object_attr_setchar(other, gensym("locked"), 0);
    // The two views now show different modes, presentation and patching, which is the condition
    // for one to tinge the other.
    object_attr_setchar(other, gensym("presentation"), 1);
    tell(other, "attr_modified", selected.attr);
    EXPECT_EQ(tinges(view), 1);
    EXPECT_EQ(tinges(other), 0);

    tell(other, "startdrag");
    tell(other, "attr_modified", selected.attr);
    EXPECT_EQ(tinges(view), 1) << "not while a selection is dragged";
    tell(other, "enddrag");
    // The change held back during the drag is made up for once when it ends, so the count goes
    // from 1 to 2.
    EXPECT_EQ(tinges(view), 2);

    tell(other, "startmoveboxes");
    // Starting to move boxes tinges at once. The end of the move adds no tinge but asks for the
    // existing one to fade.
    EXPECT_EQ(tinges(view), 3);
    tell(other, "endmoveboxes");
    EXPECT_EQ(tinges(view, "fadetinge"), 1);
    EXPECT_EQ(notes_of(view).back().changed, view) << "the tinge the view answered is the one faded";
    // The last note is the fade, so the one before it is the tinge made when the move began.
    EXPECT_EQ(notes_of(view)[notes_of(view).size() - 2].flags, (std::vector<long>{0, 0, 1})) << "kept";

    object_attr_setchar(view, gensym("locked"), 1);
    tell(other, "attr_modified", selected.attr);
    EXPECT_EQ(tinges(view), 3) << "a locked view is not tinged";
}

}  // namespace
