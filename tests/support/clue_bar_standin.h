// The application's active window with a view whose clue bar notes what it
// is told ("writeinfo kind headline | text", "clearinfo code value"): where
// clues go while a window is active.
#pragma once

#include <string>
#include <vector>

#include "atom_builders.h"
#include "qor/qor.h"

namespace qor::test {

// Defines two small object classes, a window and the view it answers with, and sets an instance of
// the window as the application's active one. Whoever holds the window gets its view through
// "getassoc", and the view turns each clue message into one line in a vector that the test reads.
// The scope class completes both objects before it announces the window and withdraws the window
// before it frees them, so the active window is not left pointing at a freed object.
template <typename F>
method clue_method(F *f) {
    // The cast drops the parameter types, so the compiler can't check that a handler's parameters
    // fit what the sender of its message passes.
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

struct clue_bar {
    object ob;
    // Held by pointer because object_alloc makes the object, not a C++ constructor;
    // active_clue_bar creates the vector and clue_bar_free deletes it.
    std::vector<std::string> *heard;
};

struct clue_window {
    object ob;
    char active;
    clue_bar *view;
};

inline void clue_bar_writeinfo(clue_bar *x, long kind, object *, const char *head, const char *text) {
    x->heard->push_back("writeinfo " + std::to_string(kind) + " " + head + " | " + text);
}
inline void clue_bar_clearinfo(clue_bar *x, long code, long value) {
    x->heard->push_back("clearinfo " + std::to_string(code) + " " + std::to_string(value));
}
inline void clue_bar_free(clue_bar *x) { delete x->heard; }
inline object *clue_window_getassoc(clue_window *w) { return &w->view->ob; }
inline void clue_window_bringtofront(clue_window *) {}

inline qorclass *clue_bar_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("standin.cluebar", nullptr, clue_method(clue_bar_free), sizeof(clue_bar), nullptr, 0);
        class_addmethod(k, clue_method(clue_bar_writeinfo), "writeinfo", ARG_DIRECT, 0);
        class_addmethod(k, clue_method(clue_bar_clearinfo), "clearinfo", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

inline qorclass *clue_window_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("standin.cluewindow", nullptr, nullptr, sizeof(clue_window), nullptr, 0);
        // The attribute reaches the field by its offset, so the type named here has to stay the
        // type of clue_window::active.
        class_addattr(k, attr_offset_new("active", gensym("char"), 0, nullptr, nullptr, offsetof(clue_window, active)));
        class_addmethod(k, clue_method(clue_window_getassoc), "getassoc", ARG_DIRECT, 0);
        class_addmethod(k, clue_method(clue_window_bringtofront), "bringtofront", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Makes the window the application's active one (null: none).
inline void set_active_window(object *w) {
    std::vector<atom> a = {O(w)};
    object_attr_setvalueof(static_cast<object *>(gensym("qor")->binding), gensym("activewindow"), 1, a.data());
}

// An active window and its clue bar for the life of the object.
class active_clue_bar {
public:
    active_clue_bar() {
        bar = static_cast<clue_bar *>(object_alloc(clue_bar_class()));
        bar->heard = new std::vector<std::string>;
        win = static_cast<clue_window *>(object_alloc(clue_window_class()));
        win->active = 1;
        win->view = bar;
        set_active_window(&win->ob);
    }
    ~active_clue_bar() {
        set_active_window(nullptr);
        object_free(&win->ob);
        object_free(&bar->ob);
    }
    active_clue_bar(const active_clue_bar &) = delete;
    active_clue_bar &operator=(const active_clue_bar &) = delete;
    // The reference ends with the scope, since freeing the bar deletes the vector; copy the lines
    // to keep them longer.
    std::vector<std::string> &heard() { return *bar->heard; }

    clue_bar *bar = nullptr;
    clue_window *win = nullptr;
};

}  // namespace qor::test
