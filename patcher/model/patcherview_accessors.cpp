// The patcher-view accessors and the load-safe box of a patcher.
#include "patcher/model/patcher_tree.h"

using namespace qor::patcher;

extern "C" {

// Reads and writes a view's attributes by name, then answers questions about the patcher itself.
// The scalar getters turn a null view into 0 and the setters turn it into -1, so callers need no
// check before the call. The functions at the end take the patcher and test what it is first.
char patcherview_get_locked(object *view) {
    return view ? static_cast<char>(object_attr_getlong(view, psyms().locked)) : 0;
}

t_qor_err patcherview_set_locked(object *view, char locked) {
    return view ? object_attr_setchar(view, psyms().locked, static_cast<unsigned char>(locked)) : -1;
}

char patcherview_get_presentation(object *view) {
    return view ? static_cast<char>(object_attr_getlong(view, psyms().presentation)) : 0;
}

t_qor_err patcherview_set_presentation(object *view, char presentation) {
    return view ? object_attr_setchar(view, psyms().presentation, static_cast<unsigned char>(presentation)) : -1;
}

double patcherview_get_zoomfactor(object *view) {
    return view ? object_attr_getfloat(view, gensym("zoomfactor")) : 0;
}

t_qor_err patcherview_set_zoomfactor(object *view, double zoom) {
    return view ? object_attr_setfloat(view, gensym("zoomfactor"), zoom) : -1;
}

t_qor_err patcherview_get_rect(object *view, t_rect *r) {
    if (!view || !r) return -1;
    double v[4] = {0, 0, 0, 0};
    // A count other than 4 fails before r is written, so the caller's rectangle keeps its old
    // value.
    if (object_attr_getdouble_array(view, psyms().rect, 4, v) != 4) return -1;
    *r = t_rect{v[0], v[1], v[2], v[3]};
    return 0;
}

t_qor_err patcherview_set_rect(object *view, t_rect *r) {
    if (!view || !r) return -1;
    double v[4] = {r->x, r->y, r->width, r->height};
    return object_attr_setdouble_array(view, psyms().rect, 4, v);
}

// Tries the box field, then the object stored under ###box###, then the creation box. The last one
// counts only while a creation parent is set and live_serial still accepts the box.
object *jpatcher_get_box_loadsafe(object *p) {
    if (!is_patcher(p)) return nullptr;
    t_jpatcher *x = as_patcher(p);
    if (x->box) return x->box;
    object *stored = nullptr;
    if (object_obex_lookup(p, gensym("###box###"), &stored) == 0 && stored) return stored;
    if (x->creation_parent && x->creation_box && live_serial(x->creation_box)) return x->creation_box;
    return nullptr;
}

long jpatcher_is_patcher(object *o) { return o && o->magic == QOR_MAGIC && object_classname(o) == psyms().jpatcher; }

long jpatcher_is_box_namespace(object *p) {
    if (!is_patcher(p)) return 0;
    symbol *ns = as_patcher(p)->classnamespace;
    // A patcher with no namespace counts as a box patcher. Symbols are unique per string, so
    // comparing pointers is enough.
    return (!ns || ns == psyms().empty || ns == psyms().box) ? 1 : 0;
}

}  // extern "C"
