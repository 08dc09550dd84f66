// What a view hands its window holder (saving the window, the window words
// of old files, full screen, floating, closing), the rectangle a patcher
// saves for its window, the boxes' re-creation around a window rebuild and
// the view's temporary windows.
#include <algorithm>
#include <vector>

#include "editor/view/patcherview.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::editor {

namespace {

using qor::kernel::as_method;
using qor::kernel::fn_cast;

symbol *S(const char *s) { return gensym(s); }

// The holder's method of that name, or null (and null without a holder).
method holder_method(patcherview *x, const char *name) {
    return x && x->holder ? zgetfn(x->holder, S(name)) : nullptr;
}

void view_savewindow(patcherview *x, void *data, void *name) {
    if (method m = holder_method(x, "savewindow")) fn_cast<void (*)(object *, void *, void *)>(m)(x->holder, data, name);
}

void view_window(patcherview *x, symbol *selector, long argc, atom *argv) {
    if (!x || !x->holder || argc < 1 || !argv) return;
    method m = holder_method(x, "window");
    if (!m) return;
    const char rebuilding = x->rebuildingwindow;
    // "exec" rebuilds the window: the activation changes it brings are not reported.
    if (x->visible && atom_gettype(argv) == ATOM_SYM && atom_getsym(argv) == S("exec")) {
        x->skipactivatereport = 1;
        x->rebuildingwindow = 1;
    }
    fn_cast<void (*)(object *, symbol *, long, atom *)>(m)(x->holder, selector, argc, argv);
    x->rebuildingwindow = rebuilding;
}

void view_fullscreen(patcherview *x, void *a, void *b) {
    if (!x || !x->holder) return;
    patcherview_aspect(x, S("aspect_none"));
    if (method m = holder_method(x, "fullscreen")) fn_cast<void (*)(object *, void *, void *)>(m)(x->holder, a, b);
}

void view_topmost(patcherview *x, void *a, void *b) {
    if (method m = holder_method(x, "topmost")) fn_cast<void (*)(object *, void *, void *)>(m)(x->holder, a, b);
}

object *view_getwind(patcherview *x) {
    if (!x) return nullptr;
    if (!x->holder) return &x->ob;
    method m = holder_method(x, "getwind");
    return m ? fn_cast<object *(*)(object *)>(m)(x->holder) : nullptr;
}

void *view_getsyswind(patcherview *x) {
    method m = holder_method(x, "getsyswind");
    return m ? fn_cast<void *(*)(object *)>(m)(x->holder) : nullptr;
}

void *view_wclose(patcherview *x) {
    if (!x || !x->holder) return nullptr;
    if (patcherview_rootview(x) != &x->ob) return nullptr;
    method m = holder_method(x, "close");
    return m ? fn_cast<void *(*)(object *)>(m)(x->holder) : nullptr;
}

long view_ownerdrawsresizer(patcherview *x) {
    method m = x && x->owner ? zgetfn(x->owner, S("drawsresizer")) : nullptr;
    return m ? static_cast<long>(reinterpret_cast<intptr_t>(fn_cast<void *(*)(object *)>(m)(x->owner))) : 0;
}

void view_extension(patcherview *x, void *text, void *length) {
    if (x && x->patcher) object_method(x->patcher, S("extension"), text, length);
}

void each_box(patcherview *x, const char *selector) {
    if (!x || !x->patcher) return;
    for (object *b = jpatcher_get_firstobject(x->patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        object_method(b, S(selector), &x->ob);
}

void view_recreate_vis(patcherview *x) { each_box(x, "recreate_vis"); }
void view_recreate_invis(patcherview *x) { each_box(x, "recreate_invis"); }

void view_addtempwindow(patcherview *x, object *w) {
    if (!x || !w) return;
    if (!x->tempwindows) x->tempwindows = new std::vector<object *>;
    x->tempwindows->push_back(w);
}

void view_removetempwindow(patcherview *x, object *w) {
    if (x && x->tempwindows) std::erase(*x->tempwindows, w);
}

void view_processactive(patcherview *x, long flag) {
    if (!x || !x->tempwindows) return;
    const std::vector<object *> windows = *x->tempwindows;
    for (object *w : windows) object_method(w, S(flag ? "vis" : "invis"), &x->ob);
}

}  // namespace

// The view's rectangle; the patcher's own default while its window is shown
// full screen (the frame's bars, when there is a frame, count in it).
void patcherview_getsaverect(patcherview *x, t_rect *r) {
    if (!x || !r) return;
    *r = t_rect{};
    object *wind = view_getwind(x);
    const bool fullscreen = x->holder && wind && wind != &x->ob && object_attr_get(wind, S("fullscreen")) &&
                            object_attr_getlong(wind, S("fullscreen")) != 0;
    if (fullscreen)
        jpatcher_get_defrect(x->patcher, r);
    else
        patcherview_get_rect(&x->ob, r);
}

void patcherview_register_window_services(qorclass *c) {
    struct row {
        const char *name;
        method m;
    };
    const row rows[] = {
        {"savewindow", as_method(view_savewindow)},
        {"fullscreen", as_method(view_fullscreen)},
        {"topmost", as_method(view_topmost)},
        {"extension", as_method(view_extension)},
        {"getwind", as_method(view_getwind)},
        {"ownerdrawsresizer", as_method(view_ownerdrawsresizer)},
        {"getsaverect", as_method(patcherview_getsaverect)},
        {"getsyswind", as_method(view_getsyswind)},
        {"recreate_vis", as_method(view_recreate_vis)},
        {"recreate_invis", as_method(view_recreate_invis)},
        {"wclose", as_method(view_wclose)},
        {"processactive", as_method(view_processactive)},
        {"addtempwindow", as_method(view_addtempwindow)},
        {"removetempwindow", as_method(view_removetempwindow)},
    };
    for (const row &r : rows) class_addmethod(c, r.m, r.name, ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_window), "window", ARG_DIRECT, 0);
}

}  // namespace qor::editor
