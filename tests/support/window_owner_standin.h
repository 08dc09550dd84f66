// A stand-in owner of a window holder: it answers the owner messages a
// holder and its window send, keeps the document attributes they read and
// write, and records what it was sent. Its content component is a plain
// toolkit component of the test's own toolkit copy.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "kernel/model/object_model.h"

namespace qor::test {

struct window_owner {
    object ob;
    void *extension;
    symbol *title;
    char dirty;
    double bgcolor[4];
    double windowrect[4];
    double rect[4];
    t_atom_long inhibit;
    t_atom_long transparent_with_title;
    symbol *filepath;
    juce::Component *content;
    std::vector<std::string> *log;  // "recreate_invis", "activate -1", ...
    double aspect;                  // width / height kept by "constrain_aspect"; 0 keeps none
};

inline void owner_note(window_owner *x, const std::string &s) { x->log->push_back(s); }
inline void owner_getcomponent(window_owner *x, juce::Component **out) {
    if (out) *out = x->content;
}
// The content is the frame a window's bounds constrainer asks (it takes
// the frame path only when the content is a patcher frame).
inline void *owner_getframecomponent(window_owner *x) { return x->content; }
inline long owner_constrain_aspect(window_owner *x, double *r) {
    if (x->aspect <= 0) return 0;
    r[3] = r[2] / x->aspect;
    return 1;
}
inline void owner_recreate_invis(window_owner *x) { owner_note(x, "recreate_invis"); }
inline void owner_recreate_vis(window_owner *x) { owner_note(x, "recreate_vis"); }
inline void owner_activate(window_owner *x, long flag) { owner_note(x, "activate " + std::to_string(flag)); }
inline void owner_clearinfo(window_owner *x) { owner_note(x, "clearinfo"); }
inline void owner_processactive(window_owner *x, long flag) {
    owner_note(x, "processactive " + std::to_string(flag));
}
// A menu command sent to the owner: "menucommand <id>".
inline void owner_menucommand(window_owner *x, symbol *, long argc, atom *argv) {
    owner_note(x, "menucommand " + std::to_string(argc > 0 ? atom_getlong(argv) : 0));
}

inline void owner_free(window_owner *x) {
    object_notify(x, gensym("free"), nullptr);
    delete x->content;
    delete x->log;
}

inline qorclass *window_owner_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_windowowner", nullptr, qor::kernel::as_method(owner_free), sizeof(window_owner),
                                nullptr, 0);
        class_obexoffset_set(k, offsetof(window_owner, extension));
        class_addattr(k, attr_offset_new("title", gensym("symbol"), 0, nullptr, nullptr, offsetof(window_owner, title)));
        class_addattr(k, attr_offset_new("dirty", gensym("char"), 0, nullptr, nullptr, offsetof(window_owner, dirty)));
        class_addattr(k, attr_offset_array_new("bgcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(window_owner, bgcolor)));
        class_addattr(k, attr_offset_array_new("windowrect", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(window_owner, windowrect)));
        class_addattr(k, attr_offset_array_new("rect", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(window_owner, rect)));
        class_addattr(k, attr_offset_new("inhibitosboundsconstraints", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(window_owner, inhibit)));
        class_addattr(k, attr_offset_new("enabletransparentbgwithtitlebar", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(window_owner, transparent_with_title)));
        class_addattr(k, attr_offset_new("filepath", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(window_owner, filepath)));
        class_addmethod(k, qor::kernel::as_method(owner_getcomponent), "getcomponent", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(owner_getframecomponent), "getframecomponent", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(owner_constrain_aspect), "constrain_aspect", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(owner_recreate_invis), "recreate_invis", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(owner_recreate_vis), "recreate_vis", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(owner_activate), "activate", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(owner_processactive), "processactive", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(owner_clearinfo), "clearinfo", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(owner_menucommand), "menucommand", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// An owner whose "windowrect" is x, y, w, h (x = y = 0 asks for a cascade
// position) and whose background is opaque white.
inline window_owner *new_window_owner(double x = 0, double y = 0, double w = 300, double h = 200) {
    auto *o = static_cast<window_owner *>(object_alloc(window_owner_class()));
    o->title = gensym("untitled");
    o->dirty = 0;
    for (int i = 0; i < 4; ++i) o->bgcolor[i] = 1.0;
    o->windowrect[0] = x;
    o->windowrect[1] = y;
    o->windowrect[2] = w;
    o->windowrect[3] = h;
    for (double &v : o->rect) v = 0;
    o->inhibit = 0;
    o->transparent_with_title = 0;
    o->filepath = gensym("");
    o->content = new juce::Component();
    o->aspect = 0;
    o->log = new std::vector<std::string>();
    object_register(gensym("nobox"), symbol_unique(), o);  // holders attach to it
    return o;
}

}  // namespace qor::test
