// Windows and the things they show, opened, closed and freed in random but
// seeded orders, in the editor on an Xvfb of the test's own under a window
// manager: a patcher file holding subpatchers two deep, an abstraction used
// twice, a bpatcher, interface boxes with parameters, a cord and a comment.
// The steps open the patcher's and its subpatchers' windows (by message and
// by a double-click on the locked box), the Inspector window on a box, a cord
// or the patcher, the Parameters window; they delete the box a window shows
// (the Delete key, the "script delete" message), undo and redo it, cut and
// paste it, close windows in any order and by "wclose", bring them to the
// front, revert the file, save it under another name, free the top patcher
// while an inspector or a text edit in a box is open, and reload it. After
// every step the windows show only living things: the Inspector window
// inspects boxes, cords or patchers that exist, each patcher's views are its
// own, an undone deletion gives the box back, and the log tells of no
// message sent to something that is no object. The sanitizers watch the
// rest. A failure names the seed and the steps so far (QOR_TEST_TRACE_STEPS
// prints each step with its time as it ends).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "editor/inspector/controller.h"
#include "display_session.h"
#include "editor_display.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_dialogs.h"
#include "bound_services.h"
#include "test_support.h"
#include "typed_keys.h"
#include "window_manager.h"

namespace {

using qor::editor::inspector::t_inspectorcontroller;

symbol *S(const char *s) { return gensym(s); }

using qor::test::bound;
object *open_inspector(object *view, long select, long sidebar) {
    return bound<object *(*)(object *, long, long)>("inspectorcontroller_open")(view, select, sidebar);
}
t_inspectorcontroller *window_controller() {
    return bound<t_inspectorcontroller *(*)()>("inspectorcontroller_window")();
}

void serve(double ms = 30) {
    qor::test::serve_posts();
    qorapplication_pumps_run(ms);
}

// The save prompt of a closing dirty window, answered as a user would:
// "Don't Save" (the third button's answer).
int g_prompts = 0;
short dont_save(const t_alert_request *, void *) {
    ++g_prompts;
    return 2;
}

// Clears the pointer it watches when that object is freed (the top patcher
// goes with the last window of its own, as a user closes it).
struct watcher {
    object ob;
    object **watched;
};
t_qor_err watcher_notify(watcher *x, symbol *, symbol *msg, object *sender, void *) {
    if (msg == gensym("free") && x->watched && *x->watched == sender) *x->watched = nullptr;
    return 0;
}
qorclass *watcher_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("wl.watcher", nullptr, nullptr, sizeof(watcher), nullptr, 0);
        class_addmethod(k, qor::test::as_method(watcher_notify), "notify", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

const char *kAbstraction = R"({"patcher": {"rect": [300, 300, 320, 240], "boxes": [
    {"box": {"id": "obj-1", "qorclass": "newobj", "text": "p absinner", "varname": "absinner",
             "patching_rect": [20, 20, 80, 22],
             "patcher": {"rect": [340, 340, 240, 200], "boxes": [
                 {"box": {"id": "obj-1", "qorclass": "newobj", "text": "print absdeep", "patching_rect": [20, 20, 90, 22]}}],
                 "lines": []}}},
    {"box": {"id": "obj-2", "qorclass": "slider", "varname": "absslider", "parameter_enable": 1,
             "patching_rect": [20, 60, 20, 100]}},
    {"box": {"id": "obj-3", "qorclass": "newobj", "text": "print abs", "varname": "absprint",
             "patching_rect": [120, 60, 70, 22]}}],
    "lines": [{"patchline": {"source": ["obj-2", 0], "destination": ["obj-3", 0]}}]}})";

const char *kBpatcher = R"({"patcher": {"rect": [0, 0, 160, 100], "boxes": [
    {"box": {"id": "obj-1", "qorclass": "comment", "text": "inside the bpatcher", "patching_rect": [4, 4, 140, 20]}},
    {"box": {"id": "obj-2", "qorclass": "newobj", "text": "print bp", "patching_rect": [4, 40, 60, 22]}}],
    "lines": []}})";

const char *kTop = R"({"patcher": {"rect": [40, 40, 620, 460], "boxes": [
    {"box": {"id": "obj-1", "qorclass": "newobj", "text": "p outer", "varname": "outer",
             "patching_rect": [20, 20, 70, 22],
             "patcher": {"rect": [120, 120, 360, 280], "boxes": [
                 {"box": {"id": "obj-1", "qorclass": "newobj", "text": "p inner", "varname": "inner",
                          "patching_rect": [20, 20, 70, 22],
                          "patcher": {"rect": [200, 200, 300, 220], "boxes": [
                              {"box": {"id": "obj-1", "qorclass": "newobj", "text": "print deep",
                                       "varname": "deep", "patching_rect": [20, 20, 80, 22]}},
                              {"box": {"id": "obj-2", "qorclass": "comment", "text": "two deep",
                                       "patching_rect": [20, 60, 80, 20]}}],
                              "lines": []}}},
                 {"box": {"id": "obj-2", "qorclass": "slider", "varname": "outerslider", "parameter_enable": 1,
                          "patching_rect": [120, 20, 20, 100]}},
                 {"box": {"id": "obj-3", "qorclass": "newobj", "text": "print outer", "varname": "outerprint",
                          "patching_rect": [20, 140, 80, 22]}}],
                 "lines": [{"patchline": {"source": ["obj-2", 0], "destination": ["obj-3", 0]}}]}}},
    {"box": {"id": "obj-2", "qorclass": "newobj", "text": "lc_abs", "varname": "abs1", "patching_rect": [120, 20, 60, 22]}},
    {"box": {"id": "obj-3", "qorclass": "newobj", "text": "lc_abs", "varname": "abs2", "patching_rect": [220, 20, 60, 22]}},
    {"box": {"id": "obj-4", "qorclass": "bpatcher", "name": "lc_bp.qorpat", "varname": "bp",
             "patching_rect": [320, 20, 170, 110]}},
    {"box": {"id": "obj-5", "qorclass": "slider", "varname": "topslider", "parameter_enable": 1,
             "patching_rect": [20, 80, 20, 120]}},
    {"box": {"id": "obj-6", "qorclass": "newobj", "text": "print top", "varname": "topprint",
             "patching_rect": [20, 240, 70, 22]}},
    {"box": {"id": "obj-7", "qorclass": "comment", "text": "a comment", "varname": "note",
             "patching_rect": [120, 240, 100, 20]}},
    {"box": {"id": "obj-8", "qorclass": "newobj", "text": "p lone", "varname": "lone",
             "patching_rect": [240, 240, 60, 22],
             "patcher": {"rect": [260, 260, 240, 160], "boxes": [], "lines": []}}}],
    "lines": [{"patchline": {"source": ["obj-5", 0], "destination": ["obj-6", 0]}}]}})";

// The boxes and subpatchers living under a patcher.
struct living {
    std::vector<object *> patchers;  // the top first
    std::vector<object *> boxes;
    std::vector<object *> cords;
    std::set<object *> all;
    // What each is, for the failures' words: "box outer in the top".
    std::map<object *, std::string> what;
};

std::string box_name(object *b) {
    symbol *var = jbox_get_varname(reinterpret_cast<t_jbox *>(b));
    return var && var->name[0] ? var->name : object_classname(b)->name;
}

void gather(object *p, living &l, const std::string &where = "the top", int depth = 0) {
    if (!p || depth > 6) return;
    l.patchers.push_back(p);
    l.all.insert(p);
    l.what[p] = "patcher " + where;
    for (object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
        l.boxes.push_back(b);
        l.all.insert(b);
        l.what[b] = "box " + box_name(b) + " in " + where;
        object *o = jbox_get_object(b);
        if (!o) continue;
        for (long index = 0;;) {
            long before = index;
            object *sub = object_subpatcher(o, &index, nullptr);
            if (!sub || index == before) break;
            gather(sub, l, "in " + box_name(b) + " of " + where, depth + 1);
        }
    }
    for (object *c = jpatcher_get_firstline(p); c; c = reinterpret_cast<object *>(jpatchline_get_nextline(reinterpret_cast<t_jpatchline *>(c)))) {
        l.cords.push_back(c);
        l.all.insert(c);
        l.what[c] = "a cord in " + where;
    }
}

class WindowLifecycle : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        if (qor::test::editor_display().name().empty()) GTEST_SKIP() << "no Xvfb";
        if (qor::test::command_output("command -v xdotool").empty()) GTEST_SKIP() << "no xdotool";
        ASSERT_NE(S("inspectorcontroller_open")->binding, nullptr);
        if (!wm_) {
            wm_ = new qor::test::window_manager;  // kept for the whole program
            Display *d = XOpenDisplay(qor::test::editor_display().name().c_str());
            for (int i = 0; d && i < 100 && !wm_->running(d); ++i) serve(50);
            if (d) XCloseDisplay(d);
        }
        folder_ = qor::test::scratch_folder("window-lifecycle-" + std::to_string(GetParam()));
        std::ofstream(folder_ + "/lc_abs.qorpat") << kAbstraction;
        std::ofstream(folder_ + "/lc_bp.qorpat") << kBpatcher;
        std::ofstream(folder_ + "/lc_top.qorpat") << kTop;
        char name[QOR_FILENAME_CHARS] = {};
        ASSERT_EQ(path_frompathname((folder_ + "/lc_top.qorpat").c_str(), &path_, name), 0);
        wind_advise_setanswerer(dont_save, nullptr);
    }
    void TearDown() override {
        if (t_inspectorcontroller *x = window_controller(); x && x->patcher) object_free(x->patcher);
        if (top_) object_free(top_);
        top_ = nullptr;
        if (watcher_) object_free(watcher_);
        watcher_ = nullptr;
        for (int i = 0; i < 5; ++i) serve(40);
        wind_advise_setanswerer(nullptr, nullptr);
    }

    void load() {
        top_ = jpatcher_load("lc_top.qorpat", path_, 0, nullptr);
        ASSERT_NE(top_, nullptr);
        if (!watcher_) {
            watcher_ = static_cast<watcher *>(object_alloc(watcher_class()));
            watcher_->watched = &top_;
        }
        object_attach_byptr(watcher_, top_);
        object_method(top_, S("front"));
        serve(200);
    }

    living now() const {
        living l;
        gather(top_, l);
        return l;
    }
    object *by_varname(const char *name) const {
        for (object *b : now().boxes)
            if (jbox_get_varname(reinterpret_cast<t_jbox *>(b)) == S(name)) return b;
        return nullptr;
    }
    static object *view_of(object *p) { return p ? jpatcher_get_firstview(p) : nullptr; }
    static object *controller_of(object *p) { return p ? jpatcher_get_controller(p) : nullptr; }

    // The screen's point at the middle of the box in its patcher's window.
    static bool box_on_screen(object *box, long &x, long &y) {
        object *v = view_of(jbox_get_patcher(reinterpret_cast<t_jbox *>(box)));
        t_rect r{};
        if (!v || jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(box), v, &r) != 0) return false;
        return patcherview_canvas_to_screen(v, r.x + r.width / 2, r.y + r.height / 2, &x, &y) == 0;
    }
    // A double-click on the box in its patcher's window, locked or not
    // (which opens a subpatcher's window or the box's text); false when the
    // box is not on screen.
    static bool double_click(object *box, long locked) {
        object_attr_setlong(jbox_get_patcher(reinterpret_cast<t_jbox *>(box)), S("locked"), locked);
        serve(40);
        long x = 0, y = 0;
        if (!box_on_screen(box, x, y)) return false;
        xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.1 click --repeat 2 --delay 60 1");
        return true;
    }
    // The box's text opened for editing by a double-click in its unlocked
    // patcher, and typed into.
    static void edit_text(object *box) {
        if (!double_click(box, 0)) return;
        serve(150);
        xdo("type --delay 20 zz");
        serve(60);
    }
    // The "script delete" message to the patcher for the box of that name.
    static void script_delete(object *patcher, symbol *name) {
        atom a[2];
        atom_setsym(a, S("delete"));
        atom_setsym(a + 1, name);
        object_method_typed(patcher, S("script"), 2, a, nullptr);
    }
    static void xdo(const std::string &args) { qor::test::xdotool(args); }
    // Keys typed into the patcher's window, as a user types them: the
    // window is made active first.
    void type_into(object *p, const std::string &keys) {
        object *v = view_of(p);
        object *w = v ? static_cast<object *>(object_method(v, S("getwind"))) : nullptr;
        const auto id = reinterpret_cast<uintptr_t>(w && w != v ? object_method(w, S("getsyswind")) : nullptr);
        if (!id) return;
        // Not --sync: a window that is not shown (its view kept while it is
        // closed) never becomes active, and xdotool waits for its time-out.
        xdo("windowactivate " + std::to_string(id));
        serve(100);
        xdo("key --clearmodifiers " + keys);
        serve(60);
    }
    void select_only(object *p, object *box) {
        object *v = view_of(p);
        if (!v) return;
        atom a;
        atom_setobj(&a, box);
        object_attr_setvalueof(v, S("selectedboxes"), box ? 1 : 0, &a);
        object_attr_setvalueof(v, S("selectedlines"), 0, nullptr);
    }

    // The patchers the program's windows show (the Inspector's, the
    // Parameters window's and the like beside the file's own).
    static std::vector<object *> window_patchers() {
        std::vector<object *> out;
        for (long i = 0, n = jwind_getcount(); i < n; ++i) {
            object *holder = jwind_getat(i);
            object *assoc = holder ? static_cast<object *>(object_method(holder, S("getassoc"))) : nullptr;
            if (assoc && object_classname(assoc) == S("patcherview"))
                if (object *p = patcherview_get_patcher(assoc)) out.push_back(p);
        }
        return out;
    }

    // How many posts of the program's log tell of a message sent to
    // something that is no object (a freed one, a symbol). Read from the log
    // rather than the terminal: a crash report written to the terminal must
    // reach it.
    static int calls_on_no_object() {
        EXPECT_TRUE(qor::test::log_caught_up());
        return qor::test::log_count("called on invalid object") + qor::test::log_count("bad object");
    }

    // What must hold after every step.
    void check(const std::string &where) {
        const living l = now();
        // The file's patchers and those of the program's own windows.
        living alive = l;
        for (object *p : window_patchers())
            if (!alive.all.count(p)) gather(p, alive, "a window of the program's");
        std::set<object *> views;
        for (object *p : alive.patchers)
            for (object *v = jpatcher_get_firstview(p); v; v = patcherview_get_nextview(v)) {
                EXPECT_EQ(patcherview_get_patcher(v), p) << where;
                views.insert(v);
            }
        auto gone = [&](object *o) { return "(" + (seen_.count(o) ? seen_[o] : std::string("never seen")) + ")"; };
        if (t_inspectorcontroller *x = window_controller()) {
            EXPECT_TRUE(!x->inspectedview || views.count(x->inspectedview))
                << where << ": the Inspector window follows a view that is gone " << gone(x->inspectedview);
            EXPECT_TRUE(!x->inspectedpatcher || alive.all.count(x->inspectedpatcher))
                << where << ": the Inspector window inspects a patcher that is gone " << gone(x->inspectedpatcher);
            long ac = 0;
            atom *av = nullptr;
            if (x->inspected) objectlist_toatoms(x->inspected, &ac, &av);
            for (long i = 0; i < ac; ++i) {
                object *o = atom_getobj(av + i);
                EXPECT_TRUE(!o || alive.all.count(o))
                    << where << ": the Inspector window shows an object that is gone " << gone(o);
            }
            if (av) sysmem_freeptr(av);
        }
        for (const auto &[o, w] : l.what) seen_[o] = w;
    }

    std::string folder_;
    t_path path_ = 0;
    object *top_ = nullptr;
    watcher *watcher_ = nullptr;
    std::map<object *, std::string> seen_;
    static qor::test::window_manager *wm_;
};

qor::test::window_manager *WindowLifecycle::wm_ = nullptr;

TEST_P(WindowLifecycle, RandomOpeningsClosingsDeletionsAndFreesLeaveNoWindowOnAFreedThing) {
    std::mt19937 rng(GetParam());
    auto pick = [&](size_t n) { return n ? static_cast<size_t>(rng() % n) : 0; };
    load();
    ASSERT_NE(top_, nullptr);
    std::vector<std::string> steps;
    auto trail = [&] {
        std::string t = "seed " + std::to_string(GetParam()) + ":";
        for (const std::string &s : steps) t += " " + s;
        return t;
    };
    // The varname of the box deleted last, the box count before it and
    // whether the deletion was an edit that undo takes back (the scripting's
    // is not: an undo then takes back an earlier edit).
    std::string deleted;
    long count_before = 0;
    object *deleted_from = nullptr;
    bool undoable = false;
    int called_on_no_object = calls_on_no_object();
    const int kSteps = qor::test::under_sanitizer() ? 70 : 110;
    for (int step = 0; step < kSteps && !HasFatalFailure(); ++step) {
        const auto started = std::chrono::steady_clock::now();
        if (!top_) {
            load();
            steps.push_back("load");
            continue;
        }
        living l = now();
        object *p = l.patchers[pick(l.patchers.size())];
        object *box = l.boxes.empty() ? nullptr : l.boxes[pick(l.boxes.size())];
        const int op = static_cast<int>(rng() % 22);
        std::string name;
        switch (op) {
        case 0:
            name = "front";
            object_method(p, S("front"));
            break;
        case 1: {
            // A double-click on a locked subpatcher box opens its window.
            name = "dblclick";
            object *sub = nullptr;
            for (object *b : l.boxes) {
                long index = 0;
                object *o = jbox_get_object(b);
                if (o && object_subpatcher(o, &index, nullptr) && (rng() & 1)) sub = b;
            }
            if (sub && double_click(sub, 1)) name += " " + box_name(sub);
            break;
        }
        case 2:
        case 3: {
            // The Inspector window on a box, a cord or the patcher.
            object *v = view_of(p);
            if (!v) {
                object_method(p, S("front"));
                serve(60);
                v = view_of(p);
            }
            if (!v) break;
            const int what = static_cast<int>(rng() % 3);
            object *shown = nullptr;
            if (what == 0)
                for (object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
                    if (!shown || (rng() & 1)) shown = b;
            if (what == 0 && shown) {
                select_only(p, shown);
                name = "inspect box";
            } else if (what == 1 && jpatcher_get_firstline(p)) {
                atom a;
                atom_setobj(&a, jpatcher_get_firstline(p));
                object_attr_setvalueof(v, S("selectedboxes"), 0, nullptr);
                object_attr_setvalueof(v, S("selectedlines"), 1, &a);
                name = "inspect cord";
            } else {
                select_only(p, nullptr);
                name = "inspect patcher";
            }
            open_inspector(v, 0, 0);
            break;
        }
        case 4: {
            name = "parameters";
            auto hub_for = bound<object *(*)(object *, long)>("parameter_get_hub_for_patcher");
            object *hub = hub_for ? hub_for(top_, 0) : nullptr;
            if (hub && zgetfn(hub, S("show_window"))) object_method(hub, S("show_window"));
            break;
        }
        case 5:
        case 6: {
            // The box the inspector or a window shows deleted: by the key, or
            // by the scripting message.
            if (!box) break;
            object *parent = jbox_get_patcher(reinterpret_cast<t_jbox *>(box));
            symbol *var = jbox_get_varname(reinterpret_cast<t_jbox *>(box));
            if (!var || var == S("")) break;
            count_before = jpatcher_get_count(parent);
            deleted = var->name;
            deleted_from = parent;
            undoable = op == 5 && view_of(parent);
            if (undoable) {
                object_attr_setlong(parent, S("locked"), 0);
                select_only(parent, box);
                name = "delete key " + deleted;
                type_into(parent, "Delete");
            } else {
                script_delete(parent, var);
                name = "script delete " + deleted;
            }
            break;
        }
        case 7:
        case 8: {
            // Undo (then, sometimes, redo) in the patcher of the last deletion.
            bool alive = false;
            for (object *q : l.patchers) alive = alive || q == deleted_from;
            if (!alive || deleted.empty()) break;
            object *c = controller_of(deleted_from);
            if (!c) break;
            const bool had = by_varname(deleted.c_str()) != nullptr;
            if (op == 7 && view_of(deleted_from)) {
                type_into(deleted_from, "ctrl+z");
                name = "undo key";
            } else {
                jpatchercontroller_undo(c);
                name = "undo";
            }
            serve(40);
            if (undoable && !had && by_varname(deleted.c_str())) {
                EXPECT_EQ(jpatcher_get_count(deleted_from), count_before) << trail() << " " << name;
                if (rng() & 1) {
                    jpatchercontroller_redo(c);
                    name += " redo";
                }
            }
            break;
        }
        case 9: {
            // Cut and paste the box in its window.
            if (!box) break;
            object *parent = jbox_get_patcher(reinterpret_cast<t_jbox *>(box));
            if (!view_of(parent)) break;
            object_attr_setlong(parent, S("locked"), 0);
            select_only(parent, box);
            type_into(parent, "ctrl+x");
            type_into(parent, "ctrl+v");
            name = "cut paste";
            break;
        }
        case 10:
            name = "wclose";
            object_method(p, S("wclose"));
            break;
        case 11: {
            // The top's window closed while others are open.
            name = "wclose top";
            object_method(top_, S("wclose"));
            break;
        }
        case 12: {
            // A window's own close, as its close button makes it.
            object *v = view_of(p);
            object *w = v ? static_cast<object *>(object_method(v, S("getwind"))) : nullptr;
            // A view in a box has no window of its own (it answers itself).
            if (!w || w == v) break;
            name = "close button";
            object_method(w, S("close"));
            break;
        }
        case 13:
            // The file changed on disk: the top reverts, an abstraction's
            // instances reload.
            name = "revert";
            if (rng() & 1) {
                for (object *q : l.patchers)
                    if (jpatcher_get_name(q) == S("lc_abs.qorpat")) {
                        jpatcher_filechanged(q);
                        name = "reload abstraction";
                        break;
                    }
            } else {
                jpatcher_filechanged(top_);
            }
            break;
        case 14: {
            name = "save as";
            object_method(top_, S("saveto"), nullptr, const_cast<char *>("lc_saved.qorpat"),
                          reinterpret_cast<void *>(static_cast<intptr_t>(path_)));
            break;
        }
        case 15: {
            // The top freed while an inspector looks at one of its boxes.
            if (box && view_of(jbox_get_patcher(reinterpret_cast<t_jbox *>(box)))) {
                object *parent = jbox_get_patcher(reinterpret_cast<t_jbox *>(box));
                select_only(parent, box);
                open_inspector(view_of(parent), 0, 0);
                serve(60);
            }
            name = "free top (inspector)";
            object_free(top_);
            top_ = nullptr;
            break;
        }
        case 16: {
            // The top freed while a box's text is being edited.
            object *edited = nullptr;
            for (object *b : l.boxes)
                if (jbox_get_patcher(reinterpret_cast<t_jbox *>(b)) == top_ &&
                    object_classname(b) == S("newobj") && (!edited || (rng() & 1)))
                    edited = b;
            name = "free top (text edit)";
            if (edited && view_of(top_)) edit_text(edited);
            object_free(top_);
            top_ = nullptr;
            break;
        }
        case 17: {
            // The subpatcher's window stays while its box leaves by the key.
            object *outer = by_varname("outer");
            if (!outer) break;
            object *o = jbox_get_object(outer);
            long index = 0;
            object *sub = o ? object_subpatcher(o, &index, nullptr) : nullptr;
            if (sub) object_method(sub, S("front"));
            serve(60);
            count_before = jpatcher_get_count(top_);
            deleted = "outer";
            deleted_from = top_;
            undoable = true;
            object_attr_setlong(top_, S("locked"), 0);
            select_only(top_, outer);
            type_into(top_, "Delete");
            name = "delete outer with its window open";
            break;
        }
        case 18:
            name = "lock toggle";
            object_attr_setlong(p, S("locked"), object_attr_getlong(p, S("locked")) ? 0 : 1);
            break;
        case 19: {
            // The Inspector window closed by its own close, as its close
            // button makes it, while it may inspect anything.
            t_inspectorcontroller *x = window_controller();
            object *w = x && x->view ? static_cast<object *>(object_method(x->view, S("getwind"))) : nullptr;
            if (!w || w == x->view) break;
            name = "close inspector";
            object_method(w, S("close"));
            break;
        }
        case 20: {
            // A box's text being edited when the scripting deletes the box.
            if (!box || object_classname(box) != S("newobj")) break;
            object *parent = jbox_get_patcher(reinterpret_cast<t_jbox *>(box));
            symbol *var = jbox_get_varname(reinterpret_cast<t_jbox *>(box));
            if (!var || var == S("") || !view_of(parent)) break;
            object_method(parent, S("front"));
            serve(60);
            edit_text(box);
            count_before = jpatcher_get_count(parent);
            deleted = var->name;
            deleted_from = parent;
            undoable = false;
            script_delete(parent, var);
            name = "script delete while editing " + deleted;
            break;
        }
        default:
            name = "serve";
            serve(100);
            break;
        }
        steps.push_back(name.empty() ? "(nothing " + std::to_string(op) + ")" : name);
        if (std::getenv("QOR_TEST_TRACE_STEPS"))
            std::fprintf(stderr, "step %d: %s (%lld ms)\n", step, steps.back().c_str(),
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::steady_clock::now() - started)
                                                    .count()));
        serve(40);
        if (const int now = calls_on_no_object(); now != called_on_no_object) {
            ADD_FAILURE() << trail() << ": a message went to something that is no object (see the log)";
            called_on_no_object = now;
        }
        check(trail());
    }
    // Quitting with the windows open: the top and every window it made go.
    if (top_) object_free(top_);
    top_ = nullptr;
    serve(100);
    check(trail() + " (the top freed at the end)");
}

INSTANTIATE_TEST_SUITE_P(Seeds, WindowLifecycle, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

// An Inspector window on a patcher hears the patcher drop the name of a box
// deleted from it: that message carries the name, not an attribute, and
// the name is not asked for an attribute's name.
class InspectorOnAPatcher : public WindowLifecycle {};

TEST_P(InspectorOnAPatcher, HearsANamedBoxLeaveWithoutAskingTheNameForAnAttributesName) {
    load();
    ASSERT_NE(view_of(top_), nullptr);
    select_only(top_, nullptr);
    open_inspector(view_of(top_), 0, 0);
    serve(100);
    t_inspectorcontroller *x = window_controller();
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->inspectedpatcher, top_);
    const int before = calls_on_no_object();
    script_delete(top_, S("topprint"));
    serve(100);
    EXPECT_EQ(by_varname("topprint"), nullptr);
    EXPECT_EQ(calls_on_no_object(), before);
    check("the named box deleted");
}

INSTANTIATE_TEST_SUITE_P(Once, InspectorOnAPatcher, ::testing::Values(0u));

}  // namespace
