// The patcher's attributes, in registration order.
#include <cstring>
#include <string>

#include "patcher/patcher_records.h"

namespace qor::patcher {

// Supplies the getters and setters behind the patcher's attributes and registers them on its
// class. A getter obtains atoms through the attr_get helpers, fills them and reports their count.
// A setter writes the patcher's fields or hands the value to a view, and some setters then tell
// views or cords. jpatcher_addattributes ties each name to a field offset, to custom accessors, or
// to both.
t_qor_err attr_getdoubles(const double *v, long n, long *ac, atom **av) {
    char alloc = 0;
    // The atoms are obtained before any value is written, so a failed allocation returns -1 with
    // nothing stored.
    if (atom_alloc_array(n, ac, av, &alloc) != 0) return -1;
    for (long i = 0; i < n; ++i) atom_setfloat(*av + i, v[i]);
    *ac = n;
    return 0;
}

t_qor_err attr_getrect(const t_rect &r, long *ac, atom **av) {
    const double v[4] = {r.x, r.y, r.width, r.height};
    return attr_getdoubles(v, 4, ac, av);
}

t_qor_err attr_getcolor(const t_jrgba &c, long *ac, atom **av) {
    const double v[4] = {c.red, c.green, c.blue, c.alpha};
    return attr_getdoubles(v, 4, ac, av);
}

// Only makes room for one atom. After a 0 return the caller must still fill *av, as attr_getobject
// and the count getters do.
t_qor_err attr_getone(long *ac, atom **av) {
    char alloc = 0;
    return atom_alloc(ac, av, &alloc) == 0 ? 0 : -1;
}

t_qor_err attr_getobject(object *value, long *ac, atom **av) {
    if (attr_getone(ac, av)) return -1;
    atom_setobj(*av, value);
    return 0;
}

void *method_stub(void *, ...) { return nullptr; }

bool color_from_atoms(long ac, atom *av, t_jrgba *c) {
    // With too few atoms c is not written, so a caller must not use it after false.
    if (ac < 3 || !av) return false;
    c->red = atom_getfloat(av);
    c->green = atom_getfloat(av + 1);
    c->blue = atom_getfloat(av + 2);
    // The numbers 0.2 0.4 0.6 give alpha 1.0; a fourth atom replaces that, and atoms after it are
    // ignored.
    c->alpha = ac > 3 ? atom_getfloat(av + 3) : 1.0;
    return true;
}

namespace {

t_jpatcher *P(object *x) { return as_patcher(x); }

t_qor_err get_count(object *x, object *, long *ac, atom **av) {
    if (attr_getone(ac, av)) return -1;
    // The box list can be null, which counts as no boxes.
    atom_setlong(*av, P(x)->boxes ? static_cast<t_atom_long>(P(x)->boxes->size()) : 0);
    return 0;
}

t_qor_err get_numviews(object *x, object *, long *ac, atom **av) {
    if (attr_getone(ac, av)) return -1;
    atom_setlong(*av, P(x)->views ? static_cast<t_atom_long>(P(x)->views->size()) : 0);
    return 0;
}

t_qor_err get_firstobject(object *x, object *, long *ac, atom **av) { return attr_getobject(jpatcher_get_firstobject(x), ac, av); }
t_qor_err get_lastobject(object *x, object *, long *ac, atom **av) { return attr_getobject(jpatcher_get_lastobject(x), ac, av); }
t_qor_err get_firstline(object *x, object *, long *ac, atom **av) { return attr_getobject(jpatcher_get_firstline(x), ac, av); }
t_qor_err get_firstview(object *x, object *, long *ac, atom **av) { return attr_getobject(jpatcher_get_firstview(x), ac, av); }

// The patcher of the box that holds this one, else what the owner answers,
// else the creation parent while it is still recorded.
object *parent_of(object *x) {
    t_jpatcher *p = P(x);
    if (p->box) {
        object *parent = nullptr;
        // The #P entry stored on the box is tried first; its patcher attribute is asked only when
        // this lookup fails or gives null.
        if (object_obex_lookup(p->box, psyms().pound_P, &parent) == 0 && parent) return parent;
        if (object *boxpatcher = object_attr_getobj(p->box, gensym("patcher"))) return boxpatcher;
    }
    // zgetfn confirms that the owner has the method before it is called. From then on the owner's
    // answer is final, even when it is null, and the creation parent is not consulted.
    if (p->owner && zgetfn(p->owner, gensym("parentpatcher"))) {
        object *parent = nullptr;
        object_method(p->owner, gensym("parentpatcher"), &parent);
        return parent;
    }
    if (p->creation_parent && p->creation_parent->magic == QOR_MAGIC) return p->creation_parent;
    return nullptr;
}

t_qor_err get_vol(object *x, object *, long *ac, atom **av) {
    if (attr_getone(ac, av)) return -1;
    atom_setlong(*av, P(x)->vol);
    return 0;
}

t_qor_err get_parentpatcher(object *x, object *, long *ac, atom **av) { return attr_getobject(parent_of(x), ac, av); }

t_qor_err get_toppatcher(object *x, object *, long *ac, atom **av) {
    object *top = x;
    // Climbs one parent at a time and stops at an object that has no parent, is its own parent or
    // is not a patcher. A patcher without a parent therefore answers itself. The cap ends a longer
    // loop, such as A inside B inside A, which the parent == top test does not catch.
    for (int depth = 0; depth < 4096; ++depth) {
        object *parent = is_patcher(top) ? parent_of(top) : nullptr;
        if (!parent || parent == top) break;
        top = parent;
    }
    return attr_getobject(top, ac, av);
}

t_qor_err set_locked(object *x, object *, long ac, atom *av) {
    if (ac < 1) return -1;
    // The result is 0 although nothing changed, so a caller that must know the state has to read
    // locked back.
    if (qor_target_flags_get() & 0x04) return 0;  // the runtime targets never unlock
    // noedit blocks only unlocking: a 0 is dropped here, while a 1 still locks the patcher.
    if (!atom_getlong(av) && P(x)->noedit) return 0;
    P(x)->locked = atom_getlong(av) ? 1 : 0;
    // Each view has a locked attribute of its own, so the new state is copied to them.
    // jpatcher_viewnotify goes the other way and works out the patcher's flag from its views.
    for (object *v : views_of(x)) object_attr_setchar(v, psyms().locked, static_cast<unsigned char>(P(x)->locked));
    return 0;
}

// Serves both title and name. The atoms are joined into one text, cut to 511 bytes and made a
// symbol, and the attribute's own name decides which field receives it.
t_qor_err set_title(object *x, object *attr, long ac, atom *av) {
    long size = 0;
    char *text = nullptr;
    // With size and pointer starting at zero, atom_gettext allocates the text itself. It is copied
    // into joined and then released here, so nothing after that may use text.
    atom_gettext(ac, av, &size, &text, 0);
    std::string joined = text ? text : "";
    if (text) sysmem_freeptr(text);
    if (joined.size() > 511) joined.resize(511);
    symbol *value = gensym(joined.c_str());
    symbol *which = static_cast<symbol *>(object_method(attr, psyms().getname));
    if (which == gensym("name"))
        P(x)->name = value;
    else
        P(x)->title = value;
    // A change of name is announced with the title selector as well, so a listener has to read
    // both fields to learn which one changed.
    jpatcher_patchernotify(x, psyms().title);
    return 0;
}

t_qor_err get_rect(object *x, object *, long *ac, atom **av) {
    t_rect r{};
    jpatcher_getrect_imp(x, &r, 0);
    return attr_getrect(r, ac, av);
}

t_qor_err set_rect(object *x, object *, long ac, atom *av) {
    if (ac < 4) return -1;
    // While a view exists its rect is the one that changes, and defrect keeps its value. defrect
    // is written only when the patcher has no view.
    if (object *view = jpatcher_get_firstview(x)) return object_attr_setvalueof(view, psyms().rect, 4, av);
    P(x)->defrect = t_rect{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    return 0;
}

t_qor_err set_openrect(object *x, object *, long ac, atom *av) {
    if (ac < 4) return -1;
    t_jpatcher *p = P(x);
    p->openrect = t_rect{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    // A device size of 0 stays 0, but any other value follows the new rectangle. With devicewidth
    // 640 and deviceheight 0, an openrect of 0 0 320 480 gives 320 and 0.
    if (p->devicewidth != 0) p->devicewidth = p->openrect.width;
    if (p->deviceheight != 0) p->deviceheight = p->openrect.height;
    jpatcher_patchernotify(x, psyms().redraw);
    return 0;
}

t_qor_err set_gridsize(object *x, object *, long ac, atom *av) {
    if (ac < 1) return -1;
    // One number sets both directions: 15 gives a grid of 15 by 15.
    double g[2] = {atom_getfloat(av), ac > 1 ? atom_getfloat(av + 1) : atom_getfloat(av)};
    t_jpatcher *p = P(x);
    // An unchanged grid returns here, so views are not notified for nothing.
    if (g[0] == p->gridsize[0] && g[1] == p->gridsize[1]) return 0;
    // Each direction is checked by itself, and a size below 1 leaves the old one in place. From 15
    // 15, the input 0.5 10 gives 15 10.
    for (int i = 0; i < 2; ++i)
        if (g[i] >= 1.0) p->gridsize[i] = g[i];
    jpatcher_patchernotify(x, gensym("snaptogrid"));
    return 0;
}

// The colours: three numbers give alpha 1, four give all; fewer change nothing.
template <t_jrgba t_jpatcher::*field>
t_qor_err get_color(object *x, object *, long *ac, atom **av) {
    return attr_getcolor(P(x)->*field, ac, av);
}
// The field is a template argument, so each colour gets a plain function of its own that can be
// registered as a method without extra data. Too few atoms still return 0, so the caller sees no
// error.
template <t_jrgba t_jpatcher::*field>
t_qor_err set_color(object *x, object *, long ac, atom *av) {
    t_jrgba c;
    if (!color_from_atoms(ac, av, &c)) return 0;
    P(x)->*field = c;
    return 0;
}

// patchlinecolor shares default_plcolor's storage and announces every cord changed.
t_qor_err set_patchlinecolor(object *x, object *, long ac, atom *av) {
    t_jrgba c;
    if (!color_from_atoms(ac, av, &c)) return 0;
    P(x)->default_plcolor = c;
    // The loop walks a copy of the list, so a notification that adds or removes cords cannot upset
    // the iteration.
    if (P(x)->lines)
        for (t_jpatchline *l : std::vector<t_jpatchline *>(*P(x)->lines)) jpatchline_notifychanged(l);
    return 0;
}

// A null getter or setter leaves that side to the standard access, which reads or writes the field
// at offset using the given type. The type must therefore match the field's real size.
void add(qorclass *c, const char *name, const char *type, long flags, method get, method set, long offset) {
    class_addattr(c, attr_offset_new(name, gensym(type), flags, get, set, offset));
}
// There is no offset here, so the attribute has no storage of its own and depends on the accessors
// it is given.
void add_computed(qorclass *c, const char *name, const char *type, long flags, method get, method set) {
    class_addattr(c, attribute_new(name, gensym(type), flags, get, set));
}
// The 0 before offset says that there is no field holding a count, so the array has a fixed size.
void add_array(qorclass *c, const char *name, long size, long flags, method get, method set, long offset) {
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), size, flags, get, set, 0, offset));
}

}  // namespace

void jpatcher_addattributes(qorclass *c) {
    // hidden_ro joins the bits of the other two: 0x202 | 0x300 is 0x302.
    constexpr long ro = 0x202, hidden = 0x300, hidden_ro = 0x302;
    // Chosen once, when the class is set up. With target bit 0x04 set, locked is registered with
    // the ro flags, in line with the early return in set_locked.
    const long lockedflags = (qor_target_flags_get() & 0x04) ? ro : 0;
    add(c, "box", "object", ro, nullptr, nullptr, offsetof(t_jpatcher, box));
    add(c, "locked", "char", lockedflags, nullptr, as_method(set_locked), offsetof(t_jpatcher, locked));
    add(c, "presentation", "char", 0, nullptr, nullptr, offsetof(t_jpatcher, presentation));
    add(c, "openinpresentation", "char", 0, nullptr, nullptr, offsetof(t_jpatcher, openinpresentation));
    add_computed(c, "count", "long", ro, as_method(get_count), nullptr);
    add_computed(c, "numviews", "long", ro, as_method(get_numviews), nullptr);
    add_computed(c, "firstobject", "object", ro, as_method(get_firstobject), nullptr);
    add_computed(c, "lastobject", "object", ro, as_method(get_lastobject), nullptr);
    add_computed(c, "firstline", "object", ro, as_method(get_firstline), nullptr);
    add_computed(c, "firstview", "object", ro, as_method(get_firstview), nullptr);
    // title and name share set_title, which compares the attribute's name with "name". Renaming
    // the second attribute would send its value to the title field.
    add(c, "title", "symbol", 0, nullptr, as_method(set_title), offsetof(t_jpatcher, title));
    add(c, "name", "symbol", 0, nullptr, as_method(set_title), offsetof(t_jpatcher, name));
    add(c, "filename", "symbol", ro, nullptr, nullptr, offsetof(t_jpatcher, filename));
    add(c, "abstraction", "char", hidden_ro, nullptr, nullptr, offsetof(t_jpatcher, abstraction));
    add_computed(c, "vol", "long", ro, as_method(get_vol), nullptr);
    add(c, "fileversion", "long", hidden, nullptr, nullptr, offsetof(t_jpatcher, fileversion));
    add(c, "noedit", "char", 0, nullptr, nullptr, offsetof(t_jpatcher, noedit));
    add(c, "cansave", "char", ro, nullptr, nullptr, offsetof(t_jpatcher, cansave));
    add(c, "bglocked", "char", 0, nullptr, nullptr, offsetof(t_jpatcher, bglocked));
    // rect is computed because its value may live in a view: it is read through
    // jpatcher_getrect_imp and written to the first view, or to defrect when there is none.
    add_computed(c, "rect", "float64", 0, as_method(get_rect), as_method(set_rect));
    add_array(c, "defrect", 4, 0, nullptr, nullptr, offsetof(t_jpatcher, defrect));
    add_array(c, "openrect", 4, 0, nullptr, as_method(set_openrect), offsetof(t_jpatcher, openrect));
    add(c, "devicewidth", "float64", 0, nullptr, nullptr, offsetof(t_jpatcher, devicewidth));
    add(c, "deviceheight", "float64", 0, nullptr, nullptr, offsetof(t_jpatcher, deviceheight));
    add_computed(c, "parentpatcher", "object", ro, as_method(get_parentpatcher), nullptr);
    add_computed(c, "toppatcher", "object", ro, as_method(get_toppatcher), nullptr);
    add(c, "controller", "object", hidden_ro, nullptr, nullptr, offsetof(t_jpatcher, controller));
    add(c, "classnamespace", "symbol", hidden, nullptr, nullptr, offsetof(t_jpatcher, classnamespace));
    // These colours go through color_from_atoms instead of a plain array, which is what lets three
    // numbers stand for an opaque colour.
    add_computed(c, "default_plcolor", "float64", 0, as_method(get_color<&t_jpatcher::default_plcolor>),
                 as_method(set_color<&t_jpatcher::default_plcolor>));
    add_computed(c, "default_sigplcolor", "float64", 0, as_method(get_color<&t_jpatcher::default_sigplcolor>),
                 as_method(set_color<&t_jpatcher::default_sigplcolor>));
    add_computed(c, "locked_iocolor", "float64", 0, as_method(get_color<&t_jpatcher::locked_iocolor>),
                 as_method(set_color<&t_jpatcher::locked_iocolor>));
    add_computed(c, "unlocked_iocolor", "float64", 0, as_method(get_color<&t_jpatcher::unlocked_iocolor>),
                 as_method(set_color<&t_jpatcher::unlocked_iocolor>));
    add_array(c, "gridsize", 2, 0, nullptr, as_method(set_gridsize), offsetof(t_jpatcher, gridsize));
    add(c, "enablehscroll", "char", 0, nullptr, nullptr, offsetof(t_jpatcher, enablehscroll));
    add(c, "enablevscroll", "char", 0, nullptr, nullptr, offsetof(t_jpatcher, enablevscroll));
    add(c, "boxanimatetime", "long", 0, nullptr, nullptr, offsetof(t_jpatcher, boxanimatetime));
    add(c, "fontname", "symbol", 0, nullptr, nullptr, offsetof(t_jpatcher, fontname));
    add(c, "fontface", "long", 0, nullptr, nullptr, offsetof(t_jpatcher, fontface));
    add(c, "fontsize", "float64", 0, nullptr, nullptr, offsetof(t_jpatcher, fontsize));
    add(c, "zoomfactor", "float64", 0, nullptr, nullptr, offsetof(t_jpatcher, zoomfactor));
    add(c, "inlettargetwidth", "float64", hidden, nullptr, nullptr, offsetof(t_jpatcher, inlettargetwidth));
    add(c, "inletscaleratio", "float64", hidden, nullptr, nullptr, offsetof(t_jpatcher, inletscaleratio));
    add(c, "inletinset", "float64", hidden, nullptr, nullptr, offsetof(t_jpatcher, inletinset));
    add(c, "globalpatchername", "symbol", hidden, nullptr, nullptr, offsetof(t_jpatcher, globalpatchername));
    // Reads the same field as default_plcolor, but only a write under this name notifies the
    // cords.
    add_computed(c, "patchlinecolor", "float64", 0, as_method(get_color<&t_jpatcher::default_plcolor>), as_method(set_patchlinecolor));
    add(c, "textjustification", "char", 0, nullptr, nullptr, offsetof(t_jpatcher, textjustification));
    add(c, "imprint", "char", hidden, nullptr, nullptr, offsetof(t_jpatcher, imprint));
    add(c, "boxidprefix", "symbol", 0, nullptr, nullptr, offsetof(t_jpatcher, boxidprefix));
    add(c, "dollarzero", "long", ro, nullptr, nullptr, offsetof(t_jpatcher, dollarzero));
}

}  // namespace qor::patcher
