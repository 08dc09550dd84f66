// A stand-in patcher view for boxes whose view is a toolkit component: a
// window that holds the component a box hands over with
// "setcontainedcomponent", records "insertincenter" and "commandupdate",
// and frees the component with itself.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "event_window.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::test {

// Joins a framework object to a real toolkit window, so that a box can hand over its component and
// send its view messages without the program's own patcher view. Each message reaches a plain
// function, which either puts the component in the window or adds a line to the heard list.
// contained_view makes the object and everything it points to, and its destructor takes all of it
// apart, including the component it was given.
struct t_contained_view {
    object ob;
    event_window *window;
    juce::Component *contained;
    std::vector<std::string> *heard;
};

namespace contained_view_methods {

inline void setcontained(t_contained_view *x, object *, juce::Component *c) {
    x->contained = c;
    x->window->addAndMakeVisible(c);
    // Local bounds start at 0, 0, so the component fills the window wherever that stands: a window
    // at 100, 50 sized 300 by 200 gives 0, 0, 300, 200.
    c->setBounds(x->window->getLocalBounds());
}
inline void insertincenter(t_contained_view *x, long count, atom *atoms) {
    // Only a leading symbol is noted; an empty message or a leading number leaves no line, and
    // later atoms are not read.
    if (count > 0 && atoms && atom_gettype(atoms) == ATOM_SYM)
        x->heard->push_back(std::string("insertincenter ") + atom_getsym(atoms)->name);
}
inline void commandupdate(t_contained_view *x) { x->heard->push_back("commandupdate"); }
inline void popupmenu(t_contained_view *x, void *, long sx, long sy) {
    x->heard->push_back("popupmenu " + std::to_string(sx) + " " + std::to_string(sy));
}

}  // namespace contained_view_methods

inline qorclass *contained_view_class() {
    using namespace contained_view_methods;
    using qor::kernel::as_method;
    static qorclass *const c = [] {
        qorclass *k = class_new("test.containedview", nullptr, nullptr, sizeof(t_contained_view), nullptr, 0, 0);
        class_addmethod(k, as_method(setcontained), "setcontainedcomponent", ARG_DIRECT, 0);
        class_addmethod(k, as_method(insertincenter), "insertincenter", ARG_DIRECT, 0);
        class_addmethod(k, as_method(commandupdate), "commandupdate", 0);
        class_addmethod(k, as_method(popupmenu), "popupmenu", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

struct contained_view {
    t_contained_view *v = nullptr;
    explicit contained_view(juce::Rectangle<int> bounds) {
        v = static_cast<t_contained_view *>(object_alloc(contained_view_class()));
        v->window = new event_window(bounds);
        v->contained = nullptr;
        v->heard = new std::vector<std::string>();
    }
    ~contained_view() {
        // A JUCE component leaves its parent when deleted, so the window no longer lists it when
        // its own turn comes. The pointer is still null if no box handed a component over, and
        // deleting null does nothing.
        delete v->contained;
        delete v->window;
        delete v->heard;
        object_free(v);
    }
    contained_view(const contained_view &) = delete;
    contained_view &operator=(const contained_view &) = delete;
    object *ob() { return &v->ob; }
};

}  // namespace qor::test
