// Every key of a patcher window typed with the real keyboard (xdotool on an
// Xvfb of the test's own, under a window manager) in each state a user puts
// the editor in: locked; unlocked with nothing selected, one box selected,
// several boxes and a cord selected, a grouped selection; a box being typed
// into (object, message, comment, code box); presentation; zoomed (one box
// selected); a subpatcher's own window (its box selected). Each printable
// key, the arrows, Tab, Return, Escape, Delete and Backspace, Home, End,
// the page keys, Insert and the F-keys, plain and with Shift, and a share
// of them with Ctrl, Alt and their pairs (less those the window manager
// keeps and those that quit, close or open a modal dialog), then the menus'
// key commands. Nothing may crash or write outside its memory (the
// sanitizer build checks that); a key that changes the patcher is undone
// exactly by Undo and done again by Redo (the saved document is compared);
// only the keys that mean something change the patcher; the selection names
// only boxes and cords of the patcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "editor_display.h"
#include "message_standin.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_boxgroups.h"
#include "qor/qor_json.h"
#include "test_support.h"
#include "typed_keys.h"
// The X headers last: their macros would rename the library's words.
#include "window_manager.h"

namespace {

symbol *S(const char *s) { return gensym(s); }

void serve(int ms) { qor::test::serve_events(ms); }
using qor::test::xdotool;
using qor::test::window_id;

// The patcher as its file holds it, less whether a subpatcher's window is
// open ("visible"): typing "p" into a box opens the new subpatcher's window,
// and Redo of that typing makes the subpatcher again with its window closed.
std::string document(object *patcher) {
    t_dictionary *d = dictionary_new();
    object_method(patcher, S("appendtodictionary"), d);
    t_jsonwriter *w = jsonwriter_new();
    t_handle text = nullptr;
    std::string out;
    if (jsonwriter_writedictionary(w, d) == 0 && jsonwriter_getoutput(w, &text) == 0 && text && *text) out = *text;
    object_free(reinterpret_cast<object *>(w));
    object_free(d);
    const std::string visible = "\"visible\": 1,\n";
    for (size_t at; (at = out.find(visible)) != std::string::npos;) {
        const size_t line = out.rfind('\n', at);
        const size_t start = line == std::string::npos ? 0 : line + 1;
        out.erase(start, at + visible.size() - start);
    }
    return out;
}

// The first line where two documents differ, with its neighbours.
std::string first_difference(const std::string &a, const std::string &b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    if (at == a.size() && at == b.size()) return "";
    const size_t from = at > 80 ? at - 80 : 0;
    return "at " + std::to_string(at) + ": \"" + a.substr(from, 200) + "\" then \"" + b.substr(from, 200) + "\"";
}

std::vector<object *> boxes_of(object *patcher) {
    std::vector<object *> out;
    for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        out.push_back(b);
    return out;
}
std::vector<object *> lines_of(object *patcher) {
    std::vector<object *> out;
    for (auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(patcher)); l; l = jpatchline_get_nextline(l))
        out.push_back(reinterpret_cast<object *>(l));
    return out;
}
// The box whose rectangle starts at (x, y) in the patching layout.
object *box_at(object *patcher, double x, double y) {
    for (object *b : boxes_of(patcher)) {
        t_rect r{};
        jbox_get_patching_rect(reinterpret_cast<t_jbox *>(b), &r);
        if (std::fabs(r.x - x) < 0.5 && std::fabs(r.y - y) < 0.5) return b;
    }
    return nullptr;
}
std::string text_of(object *box) {
    long size = 0;
    char *t = nullptr;
    object *tf = jbox_get_textfield(reinterpret_cast<t_jbox *>(box));
    if (!tf) return "";
    object_method(tf, S("gettextptr"), &t, &size);
    return t ? std::string(t) : std::string();
}

// The code box's code as the patcher holds it.
constexpr const char *kCode = "out1 = in1;";

// The patcher the sweep types into: two object boxes joined by a cord, a
// message, a comment, a code box, a subpatcher holding a box of its own, and
// two grouped boxes; all shown in presentation too.
const char *kPatcher = R"({"patcher": {"rect": [10, 40, 620, 460], "gridsize": [15.0, 15.0], "boxes": [
  {"box": {"id": "a", "qorclass": "newobj", "text": "route a b", "patching_rect": [40.0, 40.0, 80.0, 22.0],
           "presentation": 1, "presentation_rect": [40.0, 40.0, 80.0, 22.0]}},
  {"box": {"id": "b", "qorclass": "newobj", "text": "print k7", "patching_rect": [40.0, 120.0, 80.0, 22.0],
           "presentation": 1, "presentation_rect": [40.0, 120.0, 80.0, 22.0]}},
  {"box": {"id": "m", "qorclass": "message", "text": "hello", "patching_rect": [180.0, 40.0, 60.0, 22.0],
           "presentation": 1, "presentation_rect": [180.0, 40.0, 60.0, 22.0]}},
  {"box": {"id": "c", "qorclass": "comment", "text": "a note", "patching_rect": [180.0, 120.0, 80.0, 20.0]}},
  {"box": {"id": "k", "qorclass": "codebox", "code": "out1 = in1;", "patching_rect": [300.0, 40.0, 160.0, 60.0]}},
  {"box": {"id": "p", "qorclass": "newobj", "text": "p inner", "patching_rect": [300.0, 140.0, 70.0, 22.0],
           "patcher": {"rect": [400, 80, 300, 260], "boxes": [
             {"box": {"id": "i", "qorclass": "newobj", "text": "print inside", "patching_rect": [30.0, 30.0, 90.0, 22.0]}}],
             "lines": []}}},
  {"box": {"id": "g1", "qorclass": "newobj", "text": "+ 1", "patching_rect": [40.0, 200.0, 40.0, 22.0]}},
  {"box": {"id": "g2", "qorclass": "newobj", "text": "* 2", "patching_rect": [100.0, 200.0, 40.0, 22.0]}}],
  "lines": [{"patchline": {"source": ["a", 0], "destination": ["b", 0]}}],
  "boxgroups": [{"boxes": ["g1", "g2"]}]}})";

// Where the pointer rests over the empty canvas (in the window's own
// coordinates), and where that is on the canvas at zoom 1: the insertion
// keys put their box there.
constexpr int kPointerX = 250, kPointerY = 330;

// The keys, by their names to xdotool.
std::vector<std::string> printable_keys() {
    std::vector<std::string> out;
    for (char c = 'a'; c <= 'z'; ++c) out.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) out.emplace_back(1, c);
    for (const char *k : {"space", "minus", "equal", "bracketleft", "bracketright", "backslash", "semicolon",
                          "apostrophe", "grave", "comma", "period", "slash"})
        out.emplace_back(k);
    return out;
}
std::vector<std::string> other_keys() {
    std::vector<std::string> out = {"Up",   "Down", "Left",  "Right", "Tab",  "Return", "Escape",
                                    "Delete", "BackSpace", "Home", "End", "Prior", "Next", "Insert"};
    for (int f = 1; f <= 12; ++f) out.push_back("F" + std::to_string(f));
    return out;
}
const std::vector<std::string> &modifier_sets() {
    static const std::vector<std::string> m = {"", "shift+", "ctrl+", "alt+", "shift+ctrl+", "shift+alt+", "ctrl+alt+"};
    return m;
}
// Keys left out of the sweep: those the window manager keeps for itself,
// the menu keys that quit, close the window or open a modal dialog (Save
// asks where, the patcher having no file yet; the menu keys are pressed
// once each in a test of their own), "k", whose key-command menu holds the
// keyboard until it is dismissed, and Ctrl with the period, held down,
// which stops the scheduler and says so in a modal alert.
bool left_out(const std::string &combo) {
    static const std::set<std::string> out = {
        "alt+Escape", "alt+F4", "alt+Tab", "shift+alt+Tab", "alt+space", "ctrl+alt+Up", "ctrl+alt+Down",
        "ctrl+alt+Left", "ctrl+alt+Right", "ctrl+alt+Tab", "shift+alt+Up", "shift+alt+Down", "shift+alt+Left",
        "shift+alt+Right", "ctrl+q", "ctrl+w", "ctrl+o", "ctrl+n", "shift+ctrl+s", "ctrl+comma", "shift+ctrl+q",
        "shift+ctrl+w", "shift+ctrl+o", "shift+ctrl+n", "ctrl+s"};
    const bool key_command_menu = combo.size() >= 1 && combo.back() == 'k' &&
                                  (combo.size() == 1 || combo[combo.size() - 2] == '+') &&
                                  combo.find("ctrl+") == std::string::npos;
    const bool stops_the_scheduler = combo.find("ctrl+") != std::string::npos && combo.find("period") != std::string::npos;
    return key_command_menu || stops_the_scheduler || out.count(combo) != 0;
}

enum class state {
    locked,
    nothing_selected,
    one_box,
    boxes_and_cord,
    grouped,
    typing_object,
    typing_message,
    typing_comment,
    typing_code,
    presentation,
    zoomed,
    subpatcher,
};
const char *state_name(state s) {
    switch (s) {
        case state::locked: return "locked";
        case state::nothing_selected: return "nothing selected";
        case state::one_box: return "one box selected";
        case state::boxes_and_cord: return "boxes and a cord selected";
        case state::grouped: return "grouped selection";
        case state::typing_object: return "typing into an object box";
        case state::typing_message: return "typing into a message";
        case state::typing_comment: return "typing into a comment";
        case state::typing_code: return "typing into a code box";
        case state::presentation: return "presentation";
        case state::zoomed: return "zoomed";
        case state::subpatcher: return "subpatcher window";
    }
    return "";
}

class EditorKeys : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The program defines the message box's key only when the class was
        // there as it started.
        qor::test::install_message_standin();
        if (auto *app = static_cast<object *>(S("qor")->binding)) {
            atom line[4];
            atom_setsym(line, S("m"));
            atom_setsym(line + 1, S("patcher"));
            atom_setsym(line + 2, S("insertobj"));
            atom_setsym(line + 3, S("message"));
            object_method_typed(app, S("definecommand"), 4, line, nullptr);
        }
        if (qor::test::editor_display().name().empty()) return;
        wm_ = new qor::test::window_manager;
        wm_->wait_running(qor::test::editor_display().name(), serve);
        const std::string name = qor::test::editor_display().name();
        if (!name.empty()) x_ = XOpenDisplay(name.c_str());
    }
    static void TearDownTestSuite() {
        if (x_) XCloseDisplay(x_);
        x_ = nullptr;
        delete wm_;
        wm_ = nullptr;
    }

    // Whether the system window named has the keyboard focus (it or a window
    // inside it) and, when x is not negative, the pointer at x, y in it with
    // no modifier held: then a key needs no activation before it, which
    // xdotool pays for with a wait for the window manager at every key.
    static bool ready_for_keys(const std::string &window, int x = -1, int y = -1) {
        const Window w = std::strtoul(window.c_str(), nullptr, 10);
        if (!x_ || !w) return false;
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(x_, &focus, &revert);
        bool inside = false;
        for (Window f = focus; f && f != PointerRoot;) {
            if (f == w) {
                inside = true;
                break;
            }
            Window root = 0, parent = 0, *children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(x_, f, &root, &parent, &children, &n)) break;
            if (children) XFree(children);
            if (parent == root) break;
            f = parent;
        }
        if (!inside || x < 0) return inside;
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        if (!XQueryPointer(x_, w, &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
        return wx == x && wy == y && (mask & (ShiftMask | ControlMask | Mod1Mask)) == 0;
    }

    void SetUp() override {
        if (qor::test::editor_display().name().empty()) GTEST_SKIP() << "no Xvfb";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
        folder_ = qor::test::scratch_folder("editor_keys_sweep");
        char file[QOR_PATH_CHARS];
        ASSERT_EQ(path_frompathname(folder_.c_str(), &path_, file), 0);
        preferences_setlong("autoboxedit_patching", 0);
        open_patcher();
    }
    void TearDown() override { close_patcher(); }

    void open_patcher() {
        patcher_ = qor::test::show_patcher(kPatcher, "keysweep.qorpat", 0, 400);
        ASSERT_NE(patcher_, nullptr);
        object_method(patcher_, S("filename"), const_cast<char *>("keysweep.qorpat"),
                      reinterpret_cast<void *>(intptr_t{path_}));
        view_ = jpatcher_get_firstview(patcher_);
        ASSERT_NE(view_, nullptr);
        typed_view_ = view_;
        original_ = document(patcher_);
        ASSERT_FALSE(original_.empty());
    }
    void close_patcher() {
        if (patcher_) {
            object_attr_setlong(patcher_, S("dirty"), 0);
            object_free(patcher_);
        }
        patcher_ = nullptr;
        view_ = typed_view_ = nullptr;
        serve(100);
    }
    // The patcher as it was opened again, when a key left it otherwise.
    void reopen() {
        close_patcher();
        open_patcher();
    }

    object *sub_patcher() {
        object *p = box_at(patcher_, 300, 140);
        return p ? jbox_get_object(p) : nullptr;
    }

    // The view, its selection, its mode and its edited box made what the
    // state asks for, the keyboard focus on its canvas and the pointer over
    // the empty canvas.
    bool enter(state s) {
        typed_view_ = view_;
        if (s == state::subpatcher) {
            object *sub = sub_patcher();
            if (!sub) return false;
            if (!jpatcher_get_firstview(sub)) {
                object_method(sub, S("vis"));
                serve(150);
            }
            typed_view_ = jpatcher_get_firstview(sub);
            if (!typed_view_) return false;
        }
        object *v = typed_view_;
        object_method(v, S("endeditbox"));
        object_method(v, S("finddoneclicked"));
        object_attr_setlong(v, S("locked"), s == state::locked ? 1 : 0);
        object_attr_setlong(v, S("presentation"), s == state::presentation ? 1 : 0);
        object_attr_setfloat(v, S("zoomfactor"), s == state::zoomed ? 1.5 : 1.0);
        std::vector<object *> boxes;
        std::vector<object *> cords;
        auto add = [&](double x, double y) {
            if (object *b = box_at(patcher_, x, y)) boxes.push_back(b);
        };
        switch (s) {
            case state::one_box:
            case state::zoomed:
            case state::typing_object: add(40, 40); break;
            case state::typing_message: add(180, 40); break;
            case state::typing_comment: add(180, 120); break;
            case state::boxes_and_cord:
                add(40, 40);
                add(40, 120);
                add(180, 40);
                cords = lines_of(patcher_);
                break;
            case state::grouped: add(40, 200); break;
            case state::subpatcher:
                if (object *sub = sub_patcher())
                    if (object *inner = jpatcher_get_firstobject(sub)) boxes.push_back(inner);
                break;
            default: break;
        }
        auto select = [v](const char *attr, const std::vector<object *> &objects) {
            std::vector<atom> a(objects.size() + 1);
            for (size_t i = 0; i < objects.size(); ++i) atom_setobj(&a[i], objects[i]);
            object_attr_setvalueof(v, S(attr), static_cast<long>(objects.size()), a.data());
        };
        select("selectedlines", {});
        select("selectedboxes", boxes);
        if (!cords.empty()) select("selectedlines", cords);
        object_method(v, S("select"));
        // The window is activated and the pointer put in the same run of
        // xdotool as the key that follows.
        activation_ = ready_for_keys(window_id(v), kPointerX, kPointerY)
                          ? std::string()
                          : "windowactivate --sync " + window_id(v) + " mousemove --window " + window_id(v) + " " +
                                std::to_string(kPointerX) + " " + std::to_string(kPointerY) + " ";
        if (s == state::typing_code) {
            // A click into the code box's editor puts the keyboard there.
            long sx = 0, sy = 0;
            if (patcherview_canvas_to_screen(v, 380, 70, &sx, &sy) != 0) return false;
            xdotool(activation_ + "mousemove " + std::to_string(sx) + " " + std::to_string(sy) + " click 1");
            activation_.clear();
            serve(60);
            return true;
        }
        if (s == state::typing_object || s == state::typing_message || s == state::typing_comment) {
            // Return on the one selected box opens it for typing.
            xdotool(activation_ + "key Return");
            activation_.clear();
            serve(60);
            if (!object_attr_getobj(v, S("editbox"))) return false;
        }
        return true;
    }
    // The box being typed into, when any, takes what was typed.
    void leave(state s) {
        if (s == state::typing_object || s == state::typing_message || s == state::typing_comment) {
            object_method(typed_view_, S("endeditbox"));
            serve(20);
        } else if (s == state::typing_code) {
            // The code box takes its code as its editor loses the keyboard.
            xdotool("mousemove --window " + window_id(typed_view_) + " " + std::to_string(kPointerX) + " " +
                    std::to_string(kPointerY) + " click 1");
            serve(40);
        }
    }

    // Every box the view's selection names is a box of the patcher shown.
    std::string selection_faults() {
        object *p = typed_view_ == view_ ? patcher_ : sub_patcher();
        if (!p) return "";
        std::vector<object *> boxes = boxes_of(p);
        std::vector<object *> lines = lines_of(p);
        std::string out;
        long n = 0;
        atom *av = nullptr;
        object_attr_getvalueof(typed_view_, S("selectedboxes"), &n, &av);
        for (long i = 0; i < n; ++i)
            if (std::find(boxes.begin(), boxes.end(), atom_getobj(av + i)) == boxes.end()) out += "a box not there; ";
        if (av) sysmem_freeptr(av);
        n = 0;
        av = nullptr;
        object_attr_getvalueof(typed_view_, S("selectedlines"), &n, &av);
        for (long i = 0; i < n; ++i)
            if (std::find(lines.begin(), lines.end(), atom_getobj(av + i)) == lines.end()) out += "a cord not there; ";
        if (av) sysmem_freeptr(av);
        return out;
    }

    // The patcher's code box.
    object *code_box() {
        for (t_jbox *b = reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(patcher_)); b;
             b = reinterpret_cast<t_jbox *>(jbox_get_nextobject(b)))
            if (object_classname(&b->b_ob) == S("codebox")) return &b->b_ob;
        return nullptr;
    }

    // Undo gives back the document from before, Redo the one after; the
    // patcher is left as it was before.
    void undo_and_redo(const std::string &before, const std::string &after, const std::string &said) {
        const std::string w = window_id(typed_view_);
        object_method(typed_view_, S("endeditbox"));
        object_method(typed_view_, S("select"));
        xdotool((ready_for_keys(w) ? "" : "windowactivate --sync " + w + " ") + "key ctrl+z");
        serve(40);
        const std::string undone = document(patcher_);
        EXPECT_EQ(first_difference(before, undone), "") << said << ": undo";
        xdotool("key ctrl+shift+z");
        serve(40);
        EXPECT_EQ(first_difference(after, document(patcher_)), "") << said << ": redo";
        xdotool("key ctrl+z");
        serve(40);
    }

    // Presses each key in the state. `changes` says which keys may change
    // the patcher there; every other key must leave it as it was.
    void sweep(state s, const std::function<bool(const std::string &)> &changes) {
        std::vector<std::string> keys = printable_keys();
        for (const std::string &k : other_keys()) keys.push_back(k);
        // Every key is pressed plain and with Shift; with each other set of
        // modifiers a third of the keys, another third in each state, unless
        // QOR_KEYS_SWEEP_ALL asks for every one. Under the sanitizers, which
        // watch for memory misused rather than for what a key does, a key
        // typed into a box (where nearly every one is an edit undone and
        // redone) is pressed either plain or with Shift, and the other sets
        // take a sixth of the keys.
        const bool all = std::getenv("QOR_KEYS_SWEEP_ALL") != nullptr;
        const bool lighter = !all && qor::test::under_sanitizer();
        const bool typing = s == state::typing_object || s == state::typing_message || s == state::typing_comment ||
                            s == state::typing_code;
        const size_t share = lighter ? 6 : 3;
        // The patcher as the state first left it (a subpatcher's window
        // moved into place, say): opened again only when a key left it
        // otherwise.
        std::string entered;
        for (size_t m = 0; m < modifier_sets().size(); ++m)
            for (size_t j = 0; j < keys.size(); ++j) {
                if (m >= 2 && !all && (j + m + static_cast<size_t>(s)) % share != 0) continue;
                if (m < 2 && lighter && typing && (j + m) % 2 != 0) continue;
                const std::string &k = keys[j];
                const std::string combo = modifier_sets()[m] + k;
                if (left_out(combo)) continue;
                const std::string said = std::string(state_name(s)) + ", " + combo;
                if (!enter(s)) {
                    ADD_FAILURE() << said << ": the state could not be set up";
                    reopen();
                    continue;
                }
                const std::string before = document(patcher_);
                if (entered.empty()) entered = before;
                xdotool(activation_ + "key " + combo);
                serve(30);
                EXPECT_EQ(selection_faults(), "") << said;
                leave(s);
                EXPECT_EQ(selection_faults(), "") << said << " (after the typing ended)";
                const std::string after = document(patcher_);
                if (std::getenv("QOR_SWEEP_VERBOSE") && after != before) std::printf("%s changed\n", said.c_str());
                if (after != before && s == state::typing_code) {
                    // The code typed is the code box's own text, undone in its
                    // editor, not a step of the patcher's: it is given back
                    // here, and nothing else may have changed.
                    ++code_edits_;
                    if (t_string *code = string_new(kCode)) {
                        object_method(code_box(), S("setcode"), code);
                        object_free(code);
                    }
                    serve(20);
                    EXPECT_EQ(first_difference(before, document(patcher_)), "") << said << ": more than the code";
                } else if (after != before) {
                    EXPECT_TRUE(changes(combo)) << said << " changed the patcher: "
                                                << first_difference(before, after);
                    undo_and_redo(before, after, said);
                }
                if (document(patcher_) != entered) {
                    reopen();
                    entered.clear();
                }
            }
    }

    static qor::test::window_manager *wm_;
    static Display *x_;  // the test's own connection to the display
    long code_edits_ = 0;  // keys that reached the code box's editor
    std::string folder_;
    short path_ = 0;
    object *patcher_ = nullptr;
    object *view_ = nullptr;
    object *typed_view_ = nullptr;
    std::string activation_;
    std::string original_;
};

qor::test::window_manager *EditorKeys::wm_ = nullptr;
Display *EditorKeys::x_ = nullptr;

// The keys that edit a patcher whose view is unlocked: the box-inserting
// key commands (a letter alone or with Shift or Alt, which leave the
// letter the same), and the menu's edit keys.
bool editing_menu_key(const std::string &combo) {
    static const std::set<std::string> keys = {"ctrl+x", "ctrl+v", "ctrl+d", "ctrl+z", "shift+ctrl+z"};
    return keys.count(combo) != 0;
}
bool inserting_key(const std::string &combo) {
    for (const char *k : {"n", "m", "c"})
        for (const char *mod : {"", "shift+", "alt+", "shift+alt+"})
            if (combo == std::string(mod) + k) return true;
    return false;
}
bool arrow(const std::string &combo) {
    for (const char *k : {"Up", "Down", "Left", "Right"})
        if (combo == k || combo == std::string("shift+") + k) return true;
    return false;
}
// Delete and Backspace, with Shift or Alt too (with Ctrl they are the
// menu's Clear).
bool deleting(const std::string &combo) {
    for (const char *k : {"Delete", "BackSpace"})
        for (const char *mod : {"", "shift+", "alt+", "shift+alt+"})
            if (combo == std::string(mod) + k) return true;
    return false;
}

// With boxes selected the arrows move them and Delete removes them too.
bool editing_a_selection(const std::string &c) {
    return inserting_key(c) || editing_menu_key(c) || arrow(c) || deleting(c);
}

TEST_F(EditorKeys, Locked) {
    sweep(state::locked, [](const std::string &combo) { return combo == "ctrl+z" || combo == "shift+ctrl+z"; });
}
TEST_F(EditorKeys, NothingSelected) {
    sweep(state::nothing_selected, [](const std::string &c) { return inserting_key(c) || editing_menu_key(c); });
}
TEST_F(EditorKeys, OneBoxSelected) {
    sweep(state::one_box, editing_a_selection);
}
TEST_F(EditorKeys, BoxesAndACordSelected) {
    sweep(state::boxes_and_cord, editing_a_selection);
}
TEST_F(EditorKeys, GroupedSelection) {
    sweep(state::grouped, editing_a_selection);
}
// Typed into a box, every key that is a character changes its text.
TEST_F(EditorKeys, TypingIntoAnObjectBox) {
    sweep(state::typing_object, [](const std::string &) { return true; });
}
TEST_F(EditorKeys, TypingIntoAMessage) {
    sweep(state::typing_message, [](const std::string &) { return true; });
}
TEST_F(EditorKeys, TypingIntoAComment) {
    sweep(state::typing_comment, [](const std::string &) { return true; });
}
// A click into the code box of an unlocked patcher puts the keyboard in its
// editor, and the editor takes what is typed.
TEST_F(EditorKeys, TypingIntoACodeBox) {
    sweep(state::typing_code, [](const std::string &) { return true; });
    EXPECT_GT(code_edits_, 0) << "no key reached the code box's editor";
}
TEST_F(EditorKeys, Presentation) {
    sweep(state::presentation,
          [](const std::string &c) { return inserting_key(c) || editing_menu_key(c); });
}
TEST_F(EditorKeys, Zoomed) {
    sweep(state::zoomed, editing_a_selection);
}
TEST_F(EditorKeys, SubpatcherWindow) {
    sweep(state::subpatcher, editing_a_selection);
}

// --- The keys that mean something do it -------------------------------------------------------------

// Arrows move the selected box by 1, Shift-arrows by the grid (15 here);
// with "gridsnap" on the two are the other way round; at any zoom (where
// the box lands on the nearest whole screen pixel) and in presentation
// (which moves the box's presentation rectangle). Each press is undone by
// Undo.
TEST_F(EditorKeys, ArrowsMoveByOneAndShiftArrowsByTheGrid) {
    struct mode {
        const char *name;
        double zoom;
        long presentation, gridsnap;
    };
    const mode modes[] = {{"plain", 1.0, 0, 0}, {"zoomed", 1.5, 0, 0}, {"zoomed out", 0.75, 0, 0},
                          {"presentation", 1.0, 1, 0}, {"gridsnap", 1.0, 0, 1}, {"gridsnap zoomed", 2.0, 0, 1}};
    struct press {
        const char *key;
        double dx, dy;
    };
    const press presses[] = {{"Up", 0, -1}, {"Down", 0, 1}, {"Left", -1, 0}, {"Right", 1, 0}};
    for (const mode &m : modes)
        for (const press &p : presses)
            for (bool shift : {false, true}) {
                const std::string said = std::string(m.name) + ", " + (shift ? "shift+" : "") + p.key;
                ASSERT_TRUE(enter(state::one_box)) << said;
                object_attr_setfloat(view_, S("zoomfactor"), m.zoom);
                object_attr_setlong(view_, S("presentation"), m.presentation);
                object_attr_setlong(view_, S("gridsnap"), m.gridsnap);
                object *a = box_at(patcher_, 40, 40);
                ASSERT_NE(a, nullptr) << said;
                atom sel;
                atom_setobj(&sel, a);
                object_attr_setvalueof(view_, S("selectedboxes"), 1, &sel);
                object_method(view_, S("select"));
                symbol *which = S(m.presentation ? "presentation_rect" : "patching_rect");
                t_rect before{};
                jbox_get_rect_for_sym(a, which, &before);
                const std::string doc = document(patcher_);
                xdotool(std::string("key ") + (shift ? "shift+" : "") + p.key);
                serve(40);
                t_rect after{};
                jbox_get_rect_for_sym(a, which, &after);
                // The box lands on the whole screen pixel nearest the step.
                const double step = shift != (m.gridsnap != 0) ? 15.0 : 1.0;
                auto on_pixel = [&m](double v) { return std::round(v * m.zoom + 1.5e-8) / m.zoom; };
                EXPECT_NEAR(after.x, on_pixel(before.x + p.dx * step), 1e-4) << said;
                EXPECT_NEAR(after.y, on_pixel(before.y + p.dy * step), 1e-4) << said;
                EXPECT_DOUBLE_EQ(after.width, before.width) << said;
                xdotool("key ctrl+z");
                serve(40);
                t_rect undone{};
                jbox_get_rect_for_sym(a, which, &undone);
                EXPECT_DOUBLE_EQ(undone.x, before.x) << said << ": undo";
                EXPECT_DOUBLE_EQ(undone.y, before.y) << said << ": undo";
                object_attr_setlong(view_, S("gridsnap"), 0);
                object_attr_setlong(view_, S("presentation"), 0);
                object_attr_setfloat(view_, S("zoomfactor"), 1.0);
                EXPECT_EQ(first_difference(original_, document(patcher_)), "") << said;
                if (document(patcher_) != original_) reopen();
            }
}

// Delete and Backspace remove the selected box with its cords, and the
// selected cord alone; Undo brings back exactly what was there.
TEST_F(EditorKeys, DeleteRemovesTheBoxWithItsCords) {
    for (const char *key : {"Delete", "BackSpace"}) {
        ASSERT_TRUE(enter(state::one_box)) << key;
        ASSERT_EQ(lines_of(patcher_).size(), 1u);
        const size_t boxes = boxes_of(patcher_).size();
        xdotool(std::string("key ") + key);
        serve(40);
        EXPECT_EQ(box_at(patcher_, 40, 40), nullptr) << key;
        EXPECT_EQ(boxes_of(patcher_).size(), boxes - 1) << key;
        EXPECT_TRUE(lines_of(patcher_).empty()) << key;
        EXPECT_EQ(selection_faults(), "") << key;
        xdotool("key ctrl+z");
        serve(40);
        EXPECT_EQ(first_difference(original_, document(patcher_)), "") << key << ": undo";

        // The cord alone.
        ASSERT_TRUE(enter(state::nothing_selected)) << key;
        atom cord;
        atom_setobj(&cord, lines_of(patcher_).front());
        object_attr_setvalueof(view_, S("selectedlines"), 1, &cord);
        object_method(view_, S("select"));
        xdotool(std::string("key ") + key);
        serve(40);
        EXPECT_TRUE(lines_of(patcher_).empty()) << key << " on the cord";
        EXPECT_EQ(boxes_of(patcher_).size(), boxes) << key << " on the cord";
        xdotool("key ctrl+z");
        serve(40);
        EXPECT_EQ(first_difference(original_, document(patcher_)), "") << key << " on the cord: undo";
        if (document(patcher_) != original_) reopen();
    }
}

// The box an insertion key makes is put under the pointer: moved by the
// pointer between two presses, at zoom 1 and zoomed.
TEST_F(EditorKeys, InsertionKeysPutTheBoxUnderThePointer) {
    for (double zoom : {1.0, 1.5})
        for (const char *key : {"n", "m", "c"}) {
            const std::string said = std::string(key) + " at zoom " + std::to_string(zoom);
            std::vector<t_rect> made;
            for (int shift : {0, 60}) {
                ASSERT_TRUE(enter(state::nothing_selected)) << said;
                object_attr_setfloat(view_, S("zoomfactor"), zoom);
                const std::string w = window_id(view_);
                xdotool("mousemove --window " + w + " " + std::to_string(kPointerX + shift) + " " +
                        std::to_string(kPointerY + shift / 2));
                serve(30);
                const std::vector<object *> before = boxes_of(patcher_);
                xdotool(std::string("key ") + key);
                serve(60);
                object_method(view_, S("endeditbox"));
                serve(30);
                object *made_box = nullptr;
                for (object *b : boxes_of(patcher_))
                    if (std::find(before.begin(), before.end(), b) == before.end()) made_box = b;
                if (!made_box) {
                    ADD_FAILURE() << said << ": no box made";
                    break;
                }
                t_rect r{};
                jbox_get_patching_rect(reinterpret_cast<t_jbox *>(made_box), &r);
                made.push_back(r);
                object_attr_setfloat(view_, S("zoomfactor"), 1.0);
                reopen();
            }
            if (made.size() == 2) {
                EXPECT_NEAR(made[1].x - made[0].x, 60 / zoom, 1.0) << said;
                EXPECT_NEAR(made[1].y - made[0].y, 30 / zoom, 1.0) << said;
            }
        }
}

// What is typed into a new box is what the box holds once the typing ends:
// with Return in an object box or a message, with a click on the empty
// canvas in a comment (where Return types a new line).
TEST_F(EditorKeys, TheTextTypedIntoABoxIsWhatItHoldsWhenTheTypingEnds) {
    struct typing {
        const char *key;  // the insertion key
        const char *text;
    };
    const typing cases[] = {
        {"n", "gate 2"}, {"n", "pack 0 0 0"}, {"n", "route a b c"},
        {"m", "hello world 1 2"}, {"m", "set 5"}, {"c", "a short note"}, {"c", "x 1 2"},
    };
    for (const typing &t : cases) {
        const std::string said = std::string(t.key) + " \"" + t.text + "\"";
        ASSERT_TRUE(enter(state::nothing_selected)) << said;
        const std::vector<object *> before = boxes_of(patcher_);
        xdotool(std::string("key ") + t.key);
        serve(60);
        xdotool(std::string("type --delay 10 -- '") + t.text + "'");
        serve(60);
        if (std::string(t.key) == "c")
            xdotool("mousemove --window " + window_id(view_) + " 520 300 click 1");
        else
            xdotool("key Return");
        serve(80);
        object *made_box = nullptr;
        for (object *b : boxes_of(patcher_))
            if (std::find(before.begin(), before.end(), b) == before.end()) made_box = b;
        ASSERT_NE(made_box, nullptr) << said;
        EXPECT_EQ(text_of(made_box), t.text) << said;
        EXPECT_EQ(selection_faults(), "") << said;
        reopen();
    }
}

// The menus' key commands with the "route" box (joined by the cord to
// "print") selected in the unlocked window: what each leaves in the patcher
// and in the selection, and Undo giving back the patcher as it was.
TEST_F(EditorKeys, MenuKeysDoWhatTheirItemsSay) {
    struct command {
        const char *keys;  // pressed in order
        long boxes, cords;  // the change in the patcher's boxes and cords
        long selected;     // boxes selected afterwards, or -1 for any
        bool route_there;  // the selected box is still in the patcher
    };
    const long all = 8;
    const command commands[] = {
        {"ctrl+a", 0, 0, all, true},
        {"ctrl+c", 0, 0, 1, true},
        {"ctrl+c ctrl+v", 1, 0, 1, true},
        {"ctrl+x", -1, -1, 0, false},
        {"ctrl+x ctrl+v", 0, -1, 1, false},
        {"ctrl+d", 1, 0, 1, true},
        {"Delete", -1, -1, 0, false},
        {"ctrl+a ctrl+d", all, 1, all, true},
        {"ctrl+a ctrl+x", -all, -1, 0, false},
        {"ctrl+f", 0, 0, -1, true},
        {"ctrl+g", 0, 0, -1, true},
        {"shift+ctrl+k", 0, 0, -1, true},
    };
    for (const command &c : commands) {
        ASSERT_TRUE(enter(state::one_box)) << c.keys;
        object *route = box_at(patcher_, 40, 40);
        const long boxes = static_cast<long>(boxes_of(patcher_).size());
        const long cords = static_cast<long>(lines_of(patcher_).size());
        xdotool(activation_ + "key --delay 60 " + c.keys);
        serve(80);
        const std::vector<object *> now = boxes_of(patcher_);
        EXPECT_EQ(static_cast<long>(now.size()) - boxes, c.boxes) << c.keys;
        EXPECT_EQ(static_cast<long>(lines_of(patcher_).size()) - cords, c.cords) << c.keys;
        EXPECT_EQ(std::find(now.begin(), now.end(), route) != now.end(), c.route_there) << c.keys;
        long n = 0;
        atom *av = nullptr;
        object_attr_getvalueof(view_, S("selectedboxes"), &n, &av);
        if (av) sysmem_freeptr(av);
        if (c.selected >= 0) {
            EXPECT_EQ(n, c.selected) << c.keys;
        }
        EXPECT_EQ(selection_faults(), "") << c.keys;
        // Each edit is one step of Undo.
        const std::string keys = c.keys;
        const long edits = c.boxes != 0 || c.cords != 0 ? 1 + (keys.find(" ctrl+v") != std::string::npos &&
                                                                  keys.find("ctrl+x") != std::string::npos)
                                                         : 0;
        for (long i = 0; i < edits; ++i) {
            xdotool("key ctrl+z");
            serve(60);
        }
        EXPECT_EQ(first_difference(original_, document(patcher_)), "") << c.keys << ": undo";
        object_method(view_, S("finddoneclicked"));
        reopen();
    }
}

// Command-E locks and unlocks the window; locked, the editing keys do nothing.
TEST_F(EditorKeys, CommandELocksAndUnlocks) {
    ASSERT_TRUE(enter(state::one_box));
    xdotool(activation_ + "key ctrl+e");
    serve(60);
    EXPECT_EQ(object_attr_getlong(view_, S("locked")), 1);
    xdotool("key Delete");
    serve(40);
    EXPECT_EQ(first_difference(original_, document(patcher_)), "") << "Delete while locked";
    xdotool("key ctrl+e");
    serve(60);
    EXPECT_EQ(object_attr_getlong(view_, S("locked")), 0);
}

}  // namespace
