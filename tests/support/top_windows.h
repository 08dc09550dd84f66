// Stand-in top-level windows: the window class "jwind" ("nobox") with the
// two class methods the application asks of it, "closeall" (non-zero when a
// window refuses to close) and "iterate" (a function called for each
// window), and windows that show a patcher through their "patcher"
// attribute. The class is registered once per test program that asks.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "displaced_class.h"
#include "probe_objects.h"
#include "qor/qor.h"

namespace qor::test {

struct top_window {
    object ob;
    object *patcher;
};

struct top_windows_state {
    std::vector<top_window *> windows;
    // What "closeall" does and answers; without it every window closes.
    std::function<long()> closeall;
};

inline top_windows_state &top_windows() {
    static top_windows_state s;
    return s;
}

inline long top_windows_closeall() { return top_windows().closeall ? top_windows().closeall() : 0; }

inline void *top_windows_iterate(void (*fn)(object *, void *), void *arg) {
    const std::vector<top_window *> windows = top_windows().windows;
    for (top_window *w : windows) fn(&w->ob, arg);
    return nullptr;
}

inline qorclass *top_window_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("jwind", nullptr, nullptr, sizeof(top_window), nullptr, 0);
        class_addmethod(k, as_method(top_windows_closeall), "closeall", ARG_DIRECT, 0);
        class_addmethod(k, as_method(top_windows_iterate), "iterate", ARG_DIRECT, 0);
        class_addattr(k, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr,
                                         static_cast<long>(offsetof(top_window, patcher))));
        displace_class("nobox", "jwind");  // the program's window class
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A window showing the patcher (which may be null), listed last.
inline top_window *add_top_window(object *patcher) {
    auto *w = static_cast<top_window *>(object_alloc(top_window_class()));
    w->patcher = patcher;
    top_windows().windows.push_back(w);
    return w;
}

// Frees every window, and the patchers they show, and forgets what closing does.
inline void clear_top_windows() {
    for (top_window *w : top_windows().windows) {
        if (w->patcher) freeobject(w->patcher);
        freeobject(&w->ob);
    }
    top_windows() = top_windows_state{};
}

}  // namespace qor::test
