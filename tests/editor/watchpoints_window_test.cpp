// The watchpoints window: the viewer's rows and their cells as the data view
// asks for them, the actions of its menus, the controller's window, its
// place and column widths; and a scheduler thread sending through watched
// cords while the main thread reads the cells, clears the history, changes
// the flags and removes the watchpoint, and what the main thread reads while
// one or two threads send.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/console/wiretap.h"
#include "atom_builders.h"
#include "displaced_class.h"
#include "editor/console/tapwindow.h"
#include "editor/dataview/dataview_records.h"
#include "file_tool_standins.h"
#include "patcher_standins.h"
#include "qor/qor.h"

using namespace qor::test;
using namespace qor::editor::console;
using qor::app::t_wiretap;
using ::testing::ElementsAre;

namespace {

class WatchpointsWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_patcher_standins();
        for (const char *name : {"wiretap", "history", "tapdisplay", "tapcontroller"}) displace_class("nobox", name);
        displace_class("box", "tapviewer");
        qor::app::wiretap_initclass();
        tapwindow_initclass();
    }
    void SetUp() override {
        install_patcher_standins();
        text_window_standin::window_class();
        patcher = make_patcher();
        msg_debug_settraceflag(1);
    }
    void TearDown() override {
        msg_debug_settraceflag(0);
        if (viewerpatcher) object_free(viewerpatcher);
        object_free(patcher);
        for (int i = 0; i < 5; ++i) {
            sysqelem_dequeue();
            sched_dequeue();
        }
        // The windows of the watchpoints window's patchers close with them.
        qor::test::close_orphan_views();
    }
    t_jpatchline *watched(long flags, t_jbox **source = nullptr) {
        t_jbox *a = make_newobj(patcher, "pt.pass", 10, 10);
        t_jbox *b = make_newobj(patcher, "pt.pass", 10, 100);
        if (source) *source = a;
        t_jpatchline *l = connect(patcher, a, 0, b, 0);
        atom info[2] = {L(0), L(flags)};
        object_attr_setvalueof(l, gensym("wiretap_info"), 2, info);
        return l;
    }
    t_tapviewer *make_viewer() {
        viewerpatcher = make_patcher();
        object *box = newobject_sprintf(viewerpatcher, "@qorclass tapviewer @patching_rect 0. 0. 380. 400.");
        return box ? reinterpret_cast<t_tapviewer *>(jbox_get_object(box)) : nullptr;
    }
    static void *emit(t_jbox *a) { return reinterpret_cast<pass_object *>(jbox_getobject(a))->out[0]; }
    static t_tapdisplay *row_of(t_tapviewer *v, t_jpatchline *l) {
        for (t_tapdisplay *r : *v->rows)
            if (&r->wiretap->ob == l->wiretap) return r;
        return nullptr;
    }
    static std::string cell(t_tapviewer *v, const char *col, void *row) {
        char text[2048];
        text[0] = 0;
        object_method(&v->box.b_ob, gensym("getcelltext"), gensym(col), row, text, reinterpret_cast<void *>(2048));
        return text;
    }
    static long value(t_tapviewer *v, void *row) {
        atom a[4];
        long n = 4;
        object_method(&v->box.b_ob, gensym("getcellvalue"), gensym("action"), row, &n, a);
        return n == 1 ? static_cast<long>(atom_getlong(a)) : -1;
    }
    static void choose(t_tapviewer *v, const char *col, void *row, long index) {
        atom a = L(index);
        const std::string msg = std::string(col) + "_setvalue";
        object_method(&v->box.b_ob, gensym(msg.c_str()), gensym(col), row, reinterpret_cast<void *>(1), &a);
    }
    struct menu {
        std::vector<std::string> items;
        std::vector<int> enabled;
        long ticked = -1;
    };
    static menu menu_of(t_tapviewer *v, const char *col, void *row) {
        atom items[16];
        long n = 16;
        char *on = nullptr;
        menu m;
        object_method(&v->box.b_ob, gensym("getcellmenu"), gensym(col), row, &n, items, &on, &m.ticked);
        for (long i = 0; i < n; ++i) {
            m.items.emplace_back(atom_getsym(items + i)->name);
            m.enabled.push_back(on ? on[i] : 1);
        }
        if (on) sysmem_freeptr(on);
        return m;
    }

    object *patcher = nullptr;
    object *viewerpatcher = nullptr;
};

TEST_F(WatchpointsWindow, RowsFollowTheWatchpointsMadeBeforeAndAfterTheViewer) {
    t_jpatchline *before = watched(1);
    t_tapviewer *v = make_viewer();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(tapviewer_current(), v);
    EXPECT_EQ(v->rows->size(), 1u) << "a watchpoint made while no viewer existed";
    t_jpatchline *after = watched(2);
    ASSERT_EQ(v->rows->size(), 2u);
    EXPECT_EQ(jdataview_getnumrows(v->dv), 2);
    atom none[2] = {L(0), L(0)};
    object_attr_setvalueof(before, gensym("wiretap_info"), 2, none);
    EXPECT_EQ(v->rows->size(), 1u) << "the freed watchpoint's row went";
    EXPECT_EQ(jdataview_getnumrows(v->dv), 1);
    EXPECT_NE(row_of(v, after), nullptr);
}

TEST_F(WatchpointsWindow, CellsShowTheClassValueCountHistoryAndAction) {
    t_jbox *a = nullptr;
    t_jpatchline *l = watched(1, &a);
    t_tapviewer *v = make_viewer();
    t_tapdisplay *r = row_of(v, l);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(cell(v, "classname", r), "pt.pass");
    EXPECT_EQ(cell(v, "count", r), "0");
    outlet_int(emit(a), 1);
    EXPECT_EQ(cell(v, "history", r), "") << "below two atoms";
    for (long n = 2; n <= 5; ++n) outlet_int(emit(a), n);
    EXPECT_EQ(cell(v, "history", r), "4 3 2");
    EXPECT_EQ(cell(v, "value", r), "5");
    EXPECT_EQ(cell(v, "count", r), "5");

    struct Case {
        long flags, index;
    };
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{5, 4}, Case{4, 0}, Case{6, 0}}) {
        object_attr_setlong(l->wiretap, gensym("flags"), c.flags);
        EXPECT_EQ(value(v, r), c.index) << "flags " << c.flags;
    }
    const long kFlags[] = {0, 1, 2, 3, 5};
    for (long i = 0; i < 5; ++i) EXPECT_EQ(tapwindow_action_flags(i), kFlags[i]);

    struct Colour {
        long flags;
        double red;
    };
    for (Colour c : {Colour{5, 95 / 255.0}, Colour{1, 235 / 255.0}, Colour{3, 235 / 255.0}, Colour{2, 221 / 255.0},
                     Colour{4, 204 / 255.0}, Colour{0, 204 / 255.0}})
        EXPECT_DOUBLE_EQ(tapwindow_number_colour(c.flags).red, c.red) << "flags " << c.flags;
}

TEST_F(WatchpointsWindow, TheActionMenuChangesTheCordsFlagsAndTheNumberMenuManagesTheHistory) {
    t_jbox *a = nullptr;
    t_jpatchline *l = watched(1, &a);
    t_tapviewer *v = make_viewer();
    t_tapdisplay *r = row_of(v, l);
    ASSERT_NE(r, nullptr);
    menu m = menu_of(v, "action", r);
    EXPECT_THAT(m.items, ElementsAre("none", "watch", "break", "break/watch", "print"));
    EXPECT_EQ(m.ticked, 1);
    choose(v, "action", r, 4);
    EXPECT_EQ(wiretap_get_flags(l->wiretap), 5);
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(l, gensym("wiretap_info"), &ac, &av);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getlong(av + 1), 5) << "the change went through the cord";
    sysmem_freeptr(av);
    choose(v, "action", r, 1);
    EXPECT_EQ(wiretap_get_flags(l->wiretap), 1);

    m = menu_of(v, "number", r);
    EXPECT_THAT(m.items, ElementsAre("Remove Watchpoint", "Show in Patcher", "Reset Count", "-", "Disable History",
                                     "Clear History", "Open History in Text Window"));
    EXPECT_THAT(m.enabled, ElementsAre(1, 1, 1, 0, 1, 0, 0)) << "no history yet";

    for (int i = 0; i < 2050; ++i) outlet_int(emit(a), i);
    EXPECT_THAT(menu_of(v, "number", r).enabled, ElementsAre(1, 1, 1, 0, 1, 1, 1));
    text_windows().clear();
    choose(v, "number", r, 6);
    ASSERT_EQ(text_windows().size(), 1u);
    auto *window = reinterpret_cast<text_window *>(text_windows().front());
    EXPECT_STREQ(window->title->name, "Wiretap History (pt.pass)");
    ASSERT_GT(window->text->size(), 9u);
    EXPECT_EQ(window->text->substr(0, 4), "2 3 ") << "the last 2048, oldest first";
    EXPECT_EQ(window->text->substr(window->text->size() - 9), "2048 2049");
    object_free(window);

    choose(v, "number", r, 2);
    EXPECT_EQ(cell(v, "count", r), "0");
    choose(v, "number", r, 4);
    EXPECT_EQ(menu_of(v, "number", r).items[4], "Enable History");
    outlet_int(emit(a), 7);
    EXPECT_EQ(cell(v, "count", r), "1");
    EXPECT_EQ(cell(v, "history", r), "2048 2047 2046") << "history off records none";
    choose(v, "number", r, 5);
    EXPECT_EQ(cell(v, "history", r), "");
    EXPECT_THAT(menu_of(v, "number", r).enabled, ElementsAre(1, 1, 1, 0, 1, 0, 0));

    choose(v, "number", r, 0);
    EXPECT_NE(l->wiretap, nullptr) << "removing waits for the low-priority queue";
    for (int i = 0; i < 5; ++i) {
        sysqelem_dequeue();
        sched_dequeue();
    }
    EXPECT_EQ(l->wiretap, nullptr);
    EXPECT_TRUE(v->rows->empty());
}

TEST_F(WatchpointsWindow, TheViewerAnswersItsClueAndSizeMessages) {
    t_tapviewer *v = make_viewer();
    ASSERT_NE(v, nullptr);
    symbol *category = nullptr, *name = nullptr;
    long flag = 0;
    object_method(&v->box.b_ob, gensym("columnclue"), gensym("count"), &category, &name, &flag);
    EXPECT_EQ(category, gensym("tapwindow"));
    EXPECT_EQ(name, gensym("count"));
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(jdataview_getnumcolumns(v->dv), 7);
    EXPECT_EQ(jcolumn_getname(jdataview_getnthcolumn(v->dv, 0)), gensym("number"));
}

TEST_F(WatchpointsWindow, TheWindowsRectangleIsAPreferenceWithItsDefault) {
    double r[4];
    tapwindow_default_rect(r);
    EXPECT_THAT(std::vector<double>(r, r + 4), ElementsAre(300, 100, 380, 400));
    const double moved[4] = {10, 20, 500, 600};
    tapwindow_set_default_rect(moved);
    tapwindow_default_rect(r);
    EXPECT_THAT(std::vector<double>(r, r + 4), ElementsAre(10, 20, 500, 600));
    const double back[4] = {300, 100, 380, 400};
    tapwindow_set_default_rect(back);
}

TEST_F(WatchpointsWindow, TheControllerOpensItsPatcherOnceAndKeepsTheColumnWidthsWhenHidden) {
    watched(1);
    tapcontroller_show();
    t_tapcontroller *c = tapcontroller_current();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->patcher, nullptr);
    ASSERT_NE(c->viewer, nullptr) << "the viewer box in the window's patcher";
    EXPECT_EQ(tapviewer_current(), c->viewer);
    EXPECT_EQ(c->viewer->rows->size(), 1u);
    EXPECT_EQ(object_attr_getlong(c->patcher, gensym("locked")), 1);
    tapcontroller_show();
    EXPECT_EQ(tapcontroller_current(), c) << "showing again reuses the controller";

    // Hidden: the widths (which the on-screen view reports) go to the file,
    // which the next controller reads.
    object_method(&c->ob, gensym("patcherview_invis"), nullptr);
    t_dictionary *saved = nullptr;
    ASSERT_EQ(preferences_readdictionary("tapwindow.qorpref", &saved), 0);
    ASSERT_NE(saved, nullptr);
    object_free(saved);

    object_free(c);
    EXPECT_EQ(tapcontroller_current(), nullptr);
    EXPECT_EQ(tapviewer_current(), nullptr) << "the viewer went with the window's patcher";
    tapcontroller_show();
    ASSERT_NE(tapcontroller_current(), nullptr);
    EXPECT_NE(tapcontroller_current()->widths, nullptr) << "read from tapwindow.qorpref";
    object_free(tapcontroller_current());
}

TEST_F(WatchpointsWindow, ActionChangesAndRemovalAreUndoableStepsOfThePatcher) {
    object *c = jpatcher_get_controller(patcher);
    ASSERT_NE(c, nullptr);
    const auto top = [&] {
        const char *name = jpatchercontroller_topundoname(c);
        return std::string(name ? name : "");
    };
    t_jpatchline *l = watched(1);
    t_tapviewer *v = make_viewer();
    ASSERT_NE(row_of(v, l), nullptr);
    const long id = wiretap_get_id(l->wiretap);
    const std::string before = top();
    const long canundo = jpatchercontroller_canundo(c);

    choose(v, "action", row_of(v, l), 1);
    EXPECT_EQ(top(), before) << "the action already set opens no transaction";
    EXPECT_EQ(jpatchercontroller_canundo(c), canundo);

    choose(v, "action", row_of(v, l), 2);
    EXPECT_EQ(top(), "Modify Watchpoint");
    EXPECT_EQ(wiretap_get_flags(l->wiretap), 2);
    ASSERT_EQ(jpatchercontroller_undo(c), 0);
    ASSERT_NE(l->wiretap, nullptr);
    EXPECT_EQ(wiretap_get_flags(l->wiretap), 1);
    EXPECT_EQ(wiretap_get_id(l->wiretap), id);
    ASSERT_EQ(jpatchercontroller_redo(c), 0);
    EXPECT_EQ(wiretap_get_flags(l->wiretap), 2);

    choose(v, "number", row_of(v, l), 0);
    for (int i = 0; i < 5; ++i) {
        sysqelem_dequeue();
        sched_dequeue();
    }
    EXPECT_EQ(l->wiretap, nullptr);
    EXPECT_EQ(top(), "Remove Watchpoint");
    EXPECT_TRUE(v->rows->empty());
    ASSERT_EQ(jpatchercontroller_undo(c), 0);
    ASSERT_NE(l->wiretap, nullptr) << "undo gives the cord its watchpoint back";
    EXPECT_EQ(wiretap_get_id(l->wiretap), id);
    EXPECT_EQ(wiretap_get_flags(l->wiretap), 2);
    EXPECT_NE(row_of(v, l), nullptr) << "and the window its row";
    ASSERT_EQ(jpatchercontroller_redo(c), 0);
    EXPECT_EQ(l->wiretap, nullptr);
}

TEST_F(WatchpointsWindow, SavedColumnWidthsComeBackIntoANewWindow) {
    // What the window writes when it is hidden: each column's width, 0 for a
    // hidden column.
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("action"), 80);
    dictionary_appendlong(d, gensym("count"), 0);
    dictionary_appendlong(d, gensym("no_such_column"), 40);
    ASSERT_EQ(preferences_writedictionary(d, "tapwindow.qorpref"), 0);
    object_free(d);

    tapcontroller_show();
    t_tapcontroller *c = tapcontroller_current();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->viewer, nullptr);
    t_jdataview *dv = c->viewer->dv;
    EXPECT_EQ(jdataview_getnamedcolumn(dv, gensym("action"))->width, 80);
    EXPECT_EQ(jcolumn_getvisible(jdataview_getnamedcolumn(dv, gensym("count"))), 0);
    EXPECT_EQ(jdataview_getnamedcolumn(dv, gensym("value"))->width, 75) << "columns not saved keep their width";
    EXPECT_EQ(jcolumn_getvisible(jdataview_getnamedcolumn(dv, gensym("history"))), 1);
    object_free(c);

    d = dictionary_new();
    preferences_writedictionary(d, "tapwindow.qorpref");
    object_free(d);
}

TEST_F(WatchpointsWindow, WithoutTheViewerClassTheWindowHasNoViewer) {
    qorclass *viewer = class_findbyname(gensym("box"), gensym("tapviewer"), nullptr);
    ASSERT_NE(viewer, nullptr);
    displace_class("box", "tapviewer");
    tapcontroller_show();
    t_tapcontroller *c = tapcontroller_current();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->viewer, nullptr) << "\"could not make tapviewer\" is posted";
    object_free(c);
    class_register(gensym("box"), viewer);
}

// --- Threads -------------------------------------------------------------------------------------

TEST_F(WatchpointsWindow, ASchedulerThreadSendsThroughWatchedCordsWhileTheMainThreadReadsAndChangesThem) {
    t_jbox *a = nullptr;
    t_jpatchline *l = watched(1, &a);
    t_tapviewer *v = make_viewer();
    void *out = emit(a);
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        long n = 0;
        while (!stop.load()) {
            outlet_int(out, n++);
            atom list[3] = {L(n), F(0.5), L(2)};
            outlet_list(out, nullptr, 3, list);
        }
    });
    for (int round = 0; round < 300; ++round) {
        t_tapdisplay *r = row_of(v, l);
        ASSERT_NE(r, nullptr);
        for (const char *col : {"value", "count", "history", "classname"}) cell(v, col, r);
        value(v, r);
        if (round % 7 == 0) choose(v, "number", r, 5);
        if (round % 11 == 0) choose(v, "number", r, 2);
        if (round % 13 == 0) choose(v, "action", r, round % 2 ? 4 : 1);
        if (round % 50 == 49) {
            atom none[2] = {L(0), L(0)};
            object_attr_setvalueof(l, gensym("wiretap_info"), 2, none);
            atom again[2] = {L(0), L(1)};
            object_attr_setvalueof(l, gensym("wiretap_info"), 2, again);
        }
        sysqelem_dequeue();
        sched_dequeue();
    }
    stop = true;
    sender.join();
    tapwindow_flush_redraws();
    EXPECT_NE(row_of(v, l), nullptr);
}

// "ww.count": counts the numbers and lists it takes, from any thread.
struct count_object {
    object ob;
    std::atomic<long> got;
};
void count_any(count_object *x) { x->got.fetch_add(1, std::memory_order_relaxed); }
void *count_new(symbol *, long, atom *) {
    auto *x = static_cast<count_object *>(object_alloc(class_findbyname(gensym("box"), gensym("ww.count"), nullptr)));
    if (x) x->got.store(0);
    return x;
}
void count_class() {
    if (class_findbyname(gensym("box"), gensym("ww.count"), nullptr)) return;
    qorclass *c = class_new("ww.count", as_method(count_new), nullptr, sizeof(count_object), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(count_any), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(count_any), "list", ARG_ATOMS, 0);
    class_register(gensym("box"), c);
}

// A watched cord into a "ww.count" box, for sending from several threads.
t_jpatchline *counted(object *patcher, t_jbox **source) {
    count_class();
    *source = make_newobj(patcher, "pt.pass", 10, 10);
    t_jpatchline *l = connect(patcher, *source, 0, make_newobj(patcher, "ww.count", 10, 100), 0);
    atom info[2] = {L(0), L(1)};
    object_attr_setvalueof(l, gensym("wiretap_info"), 2, info);
    return l;
}

t_wiretap *tap_of(t_jpatchline *l) { return reinterpret_cast<t_wiretap *>(l->wiretap); }

// A thread sends lists of two equal numbers counting up from 1 while the main
// thread reads: every copy holds whole messages (the last one a pair whose
// number is the count, the history pairs counting up by one) and nothing is
// lost.
TEST_F(WatchpointsWindow, ReadsWhileAThreadSendsSeeWholeMessagesAndNothingIsLost) {
    t_jbox *a = nullptr;
    t_jpatchline *l = counted(patcher, &a);
    void *out = emit(a);
    constexpr long kSends = 20000;
    std::atomic<bool> done{false};
    std::thread sender([&] {
        for (long n = 1; n <= kSends; ++n) {
            atom two[2] = {L(n), L(n)};
            outlet_list(out, nullptr, 2, two);
        }
        done = true;
    });
    long reads = 0, torn = 0, earlier = 0;
    const auto n = [](atom &x) { return static_cast<long>(atom_getlong(&x)); };
    while (!done.load() || reads == 0) {
        qor::app::wiretap_snapshot s = qor::app::wiretap_read(tap_of(l), true);
        ++reads;
        if (s.count < earlier) ++torn;
        earlier = s.count;
        if (s.count == 0) continue;
        if (s.last.size() != 2 || n(s.last[0]) != n(s.last[1]) || n(s.last[0]) != s.count) ++torn;
        if (s.history.size() % 2 || s.history.empty() || n(s.history.back()) != s.count) ++torn;
        for (size_t i = 0; i + 1 < s.history.size(); i += 2)
            if (n(s.history[i]) != n(s.history[i + 1]) || (i >= 2 && n(s.history[i]) != n(s.history[i - 2]) + 1))
                ++torn;
    }
    sender.join();
    EXPECT_EQ(torn, 0) << "in " << reads << " reads";
    qor::app::wiretap_snapshot s = qor::app::wiretap_read(tap_of(l), false);
    EXPECT_EQ(s.count, kSends);
    ASSERT_EQ(s.last.size(), 2u);
    EXPECT_EQ(n(s.last[0]), kSends);
}

// One thread sends alone, then a second one with it, while the main thread
// reads and finally sends too: every message is counted.
TEST_F(WatchpointsWindow, MessagesFromSeveralThreadsThroughOneCordAreAllCounted) {
    t_jbox *a = nullptr;
    t_jpatchline *l = counted(patcher, &a);
    void *out = emit(a);
    constexpr long kSends = 20000;
    std::atomic<bool> second{false};
    std::thread first([&] {
        for (long n = 0; n < kSends; ++n) {
            if (n == kSends / 4) second = true;
            outlet_int(out, n);
        }
    });
    while (!second.load()) std::this_thread::yield();
    std::thread other([&] {
        for (long n = 0; n < kSends; ++n) outlet_int(out, n);
    });
    for (int i = 0; i < 50; ++i) (void)qor::app::wiretap_read(tap_of(l), false);
    first.join();
    other.join();
    for (long n = 0; n < 10; ++n) outlet_int(out, n);
    qor::app::wiretap_snapshot s = qor::app::wiretap_read(tap_of(l), true);
    EXPECT_EQ(s.count, 2 * kSends + 10);
    EXPECT_EQ(s.history.size(), 2048u);
    EXPECT_EQ(reinterpret_cast<count_object *>(jbox_getobject(l->box2))->got.load(), 2 * kSends + 10);
}

}  // namespace
