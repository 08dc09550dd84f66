// A recording stand-in of a patcher view as its window frame sees it: it
// answers "patchercomponent" with a plain component of the test's toolkit
// copy and keeps the attributes the frame and its toolbars read ("toolbarid",
// "toolbarvisible", "aspectcmd", "drawercontroller", "drawerwidth", "active"
// and the patcher's pinned attributes; its "patcher" is itself) and notes
// the messages it is sent.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::test {

struct frame_view {
    object ob;
    void *extension;
    symbol *toolbarid;
    t_atom_long toolbarvisible;
    symbol *aspectcmd;
    object *drawercontroller;
    t_atom_long drawerwidth;
    t_atom_long active;
    object *patcher;
    t_atom_long pinned[4];  // bottom, top, left, right
    t_atom_long unpinned_last_save;
    juce::Component *canvas;
    std::vector<std::string> *heard;
    // What the toolbar controls read of a view.
    object *owner;
    double zoomfactor;
    symbol *title;
    object *patcherframe;  // the frame component, as the view keeps it
    t_atom_long hasfocus;
    // What the mode controls read and send: the patcher's tracing, the
    // presentation mode, the current layout and the named layouts.
    char tracing;
    t_atom_long presentation;
    symbol *layoutname;
    std::vector<symbol *> *layouts;
    object *captionowner;  // asked for toolbar captions with "caption"
};

inline void frame_view_patchercomponent(frame_view *x, juce::Component **out) {
    if (out) *out = x->canvas;
}
inline void frame_view_activate(frame_view *x, long on) { x->heard->push_back("activate " + std::to_string(on)); }
inline object *frame_view_self(frame_view *x) { return &x->ob; }
inline void *frame_view_hasfocus(frame_view *x) { return reinterpret_cast<void *>(x->hasfocus); }
inline void frame_view_free(frame_view *x) {
    delete x->canvas;
    delete x->heard;
    delete x->layouts;
}
inline void frame_view_traceenable(frame_view *x) { x->heard->push_back("traceenable"); }
inline void frame_view_illustration(frame_view *x) { x->heard->push_back("illustration"); }
inline void frame_view_getlayoutlist(frame_view *x, long *count, symbol ***names) {
    *count = static_cast<long>(x->layouts->size());
    *names = nullptr;
    if (x->layouts->empty()) return;
    *names = reinterpret_cast<symbol **>(sysmem_newptr(static_cast<long>(x->layouts->size() * sizeof(symbol *))));
    for (size_t i = 0; i < x->layouts->size(); ++i) (*names)[i] = (*x->layouts)[i];
}

inline qorclass *frame_view_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_frameview", nullptr, qor::kernel::as_method(frame_view_free), sizeof(frame_view),
                                nullptr, 0);
        class_obexoffset_set(k, offsetof(frame_view, extension));
        auto add = [k](const char *name, const char *type, size_t offset) {
            class_addattr(k, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, static_cast<long>(offset)));
        };
        add("toolbarid", "symbol", offsetof(frame_view, toolbarid));
        add("toolbarvisible", "long", offsetof(frame_view, toolbarvisible));
        add("aspectcmd", "symbol", offsetof(frame_view, aspectcmd));
        add("drawercontroller", "object", offsetof(frame_view, drawercontroller));
        add("drawerwidth", "long", offsetof(frame_view, drawerwidth));
        add("active", "long", offsetof(frame_view, active));
        add("patcher", "object", offsetof(frame_view, patcher));
        add("bottomtoolbarpinned", "long", offsetof(frame_view, pinned));
        add("toptoolbarpinned", "long", offsetof(frame_view, pinned) + sizeof(t_atom_long));
        add("lefttoolbarpinned", "long", offsetof(frame_view, pinned) + 2 * sizeof(t_atom_long));
        add("righttoolbarpinned", "long", offsetof(frame_view, pinned) + 3 * sizeof(t_atom_long));
        add("toolbars_unpinned_last_save", "long", offsetof(frame_view, unpinned_last_save));
        class_addmethod(k, qor::kernel::as_method(frame_view_patchercomponent), "patchercomponent", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(frame_view_activate), "activate", ARG_DIRECT, 0);
        add("owner", "object", offsetof(frame_view, owner));
        add("captionowner", "object", offsetof(frame_view, captionowner));
        add("zoomfactor", "float64", offsetof(frame_view, zoomfactor));
        add("title", "symbol", offsetof(frame_view, title));
        add("patcherframe", "object", offsetof(frame_view, patcherframe));
        // The view is its own window, and the window's view.
        class_addmethod(k, qor::kernel::as_method(frame_view_self), "getwind", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(frame_view_self), "getassoc", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(frame_view_hasfocus), "hasfocus", ARG_DIRECT, 0);
        add("tracing", "char", offsetof(frame_view, tracing));
        add("presentation", "long", offsetof(frame_view, presentation));
        add("layoutname", "symbol", offsetof(frame_view, layoutname));
        class_addmethod(k, qor::kernel::as_method(frame_view_traceenable), "traceenable", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(frame_view_illustration), "illustration", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(frame_view_getlayoutlist), "getlayoutlist", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A view whose canvas has these bounds.
inline frame_view *frame_view_new(symbol *toolbarid, long toolbarvisible, juce::Rectangle<int> canvas) {
    auto *x = static_cast<frame_view *>(object_alloc(frame_view_class()));
    x->toolbarid = toolbarid;
    x->toolbarvisible = toolbarvisible;
    x->aspectcmd = gensym("aspect_none");
    x->drawercontroller = nullptr;
    x->drawerwidth = 0;
    x->active = 1;
    x->patcher = &x->ob;
    for (t_atom_long &p : x->pinned) p = 0;
    x->unpinned_last_save = 0;
    x->canvas = new juce::Component();
    x->canvas->setBounds(canvas);
    x->heard = new std::vector<std::string>;
    x->owner = nullptr;
    x->zoomfactor = 1.0;
    x->title = gensym("");
    x->patcherframe = nullptr;
    x->hasfocus = 0;
    x->tracing = 0;
    x->presentation = 0;
    x->layoutname = gensym("");
    x->layouts = new std::vector<symbol *>;
    return x;
}

}  // namespace qor::test
