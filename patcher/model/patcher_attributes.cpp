// The patcher's attributes, in registration order.
#include <cstring>
#include <string>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kernel/messaging/symbol_by_text.h"
#include "patcher/boxes/attribute_dress.h"
#include "patcher/boxes/text_cut.h"
#include "patcher/documents/device_loader.h"
#include "patcher/model/patcher_tree.h"
#include "qor/qor_patcherstyles.h"

namespace qor::patcher {

// Registers the patcher's attributes on its class and supplies the getters and setters behind
// them. jpatcher_addattributes is the table: its rows go through add, add_computed, add_array or
// add_color, which create the attribute and then dress it with label, category, default and marks.
// Getters fill an atom array through small helpers like this one, while setters store into
// t_jpatcher and may then notify the patcher. For the lock, presentation, zoom and window
// rectangle, existing views take the value, and the patcher's own field serves when there is no
// view. Global patcher names are kept unique through a registered table shared by the patchers.
t_qor_err attr_getdoubles(const double *v, long n, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc_array(n, ac, av, &alloc) != 0) return -1;
    for (long i = 0; i < n; ++i) atom_setfloat(*av + i, v[i]);
    *ac = n;
    return 0;
}

// The order x, y, width, height is the one set_rect and set_openrect read back.
t_qor_err attr_getrect(const t_rect &r, long *ac, atom **av) {
    const double v[4] = {r.x, r.y, r.width, r.height};
    return attr_getdoubles(v, 4, ac, av);
}

// Gives four numbers, alpha included, so a colour that was set with three reads back with its
// alpha of 1.
t_qor_err attr_getcolor(const t_jrgba &c, long *ac, atom **av) {
    const double v[4] = {c.red, c.green, c.blue, c.alpha};
    return attr_getdoubles(v, 4, ac, av);
}

// Makes room for one atom. Callers write through *av only after a 0, since a failure may leave no
// atom there.
t_qor_err attr_getone(long *ac, atom **av) {
    char alloc = 0;
    return atom_alloc(ac, av, &alloc) == 0 ? 0 : -1;
}

t_qor_err attr_getlongvalue(t_atom_long value, long *ac, atom **av) {
    if (attr_getone(ac, av)) return -1;
    atom_setlong(*av, value);
    return 0;
}

// A null symbol goes out as the empty symbol, so a reader gets a symbol it can use without a null
// test.
t_qor_err attr_getsymvalue(symbol *value, long *ac, atom **av) {
    if (attr_getone(ac, av)) return -1;
    atom_setsym(*av, value ? value : psyms().empty);
    return 0;
}

// A null value is allowed and gives one object atom holding null, not an empty answer.
t_qor_err attr_getobject(object *value, long *ac, atom **av) {
    if (attr_getone(ac, av)) return -1;
    atom_setobj(*av, value);
    return 0;
}

void *method_stub(void *, ...) { return nullptr; }

// Leaves *c untouched when it returns false, so callers that pass an unset colour must test the
// result before storing it. Atoms after the fourth are ignored and the numbers are not clamped.
bool color_from_atoms(long ac, atom *av, t_jrgba *c) {
    if (ac < 3 || !av) return false;
    c->red = atom_getfloat(av);
    c->green = atom_getfloat(av + 1);
    c->blue = atom_getfloat(av + 2);
    c->alpha = ac > 3 ? atom_getfloat(av + 3) : 1.0;
    return true;
}

// Fields that are null or empty are skipped, so an empty presentation writes nothing. The
// attribute must already be on the class, as it is found here by name.
void dress_attribute(qorclass *c, const char *name, const attribute_presentation &d) {
    symbol *sym = gensym("symbol");
    // Passes the translated text as one symbol atom instead of text to be parsed, so a label with
    // spaces such as "Open in Presentation" stays one symbol.
    auto tr = [&](const char *attrattr, const char *text) {
        atom a;
        atom_setsym(&a, gensym_tr(text));
        class_attr_addattr_atoms(c, name, attrattr, sym, 0, 1, &a);
    };
    if (d.label) tr("label", d.label);
    if (d.category) tr("category", d.category);
    if (d.style) class_attr_addattr_parse(c, name, "style", sym, 0, d.style);
    if (!d.enumvals.empty()) {
        std::vector<atom> vals(d.enumvals.size());
        // The entries are translated but keep their order, which matters for the "enumindex"
        // style, where the stored value is a place in this list.
        for (size_t i = 0; i < vals.size(); ++i) atom_setsym(&vals[i], gensym_tr(d.enumvals[i]));
        class_attr_addattr_atoms(c, name, "enumvals", gensym("atom"), 0, static_cast<long>(vals.size()), vals.data());
    }
    if (d.def) class_attr_addattr_parse(c, name, "default", gensym("atom"), 0, d.def);
    if (d.defname) class_attr_addattr_parse(c, name, "defaultname", gensym("atom"), 0, d.defname);
    // Pairs each bit with the key it writes. BASIC | SELFSAVE, for example, writes "selfsave" and
    // "basic", each with the value 1. A bit without a row here has no effect, so a new mark needs
    // one.
    const std::pair<unsigned, const char *> marks[] = {
        {ATTR_MARK_SAVE, "save"},   {ATTR_MARK_SELFSAVE, "selfsave"}, {ATTR_MARK_INVISIBLE, "invisible"},
        {ATTR_MARK_BASIC, "basic"}, {ATTR_MARK_PAINT, "paint"}};
    for (auto [bit, key] : marks)
        if (d.marks & bit) class_attr_addattr_parse(c, name, key, gensym("long"), 0, "1");
}

namespace {

t_jpatcher *P(object *x) { return as_patcher(x); }
// Null and the empty symbol both count as "no name"; the fallbacks for titles, file names and
// paths below rest on this.
bool empty(symbol *s) { return !s || s == psyms().empty; }
// Asked at registration, where it makes "locked" read-only, and again whenever set_locked runs.
bool runtime_target() { return (qor_target_flags_get() & 0x04) != 0; }

// Lets one setter serve several attributes: set_title, set_flag and set_snippet_text learn from it
// which one they were called for.
symbol *attr_name(object *attr) { return static_cast<symbol *>(object_method(attr, psyms().getname)); }

constexpr auto get_long = attr_getlongvalue;
constexpr auto get_sym = attr_getsymvalue;

// Counts the views that have a window of their own, so the result is at most what get_numviews
// gives.
long count_windowviews(object *x) {
    long n = 0;
    for (object *v : views_of(x))
        if (object_attr_getlong(v, psyms().viewownswindow)) ++n;
    return n;
}

t_qor_err get_count(object *x, object *, long *ac, atom **av) { return get_long(jpatcher_get_count(x), ac, av); }
// The counter is handed to jpatcher_countfgboxes box after box, so it must start at 0 and be
// shared by the whole walk.
t_qor_err get_fgcount(object *x, object *, long *ac, atom **av) {
    long n = 0;
    for (t_jbox *b : boxes_of(x)) jpatcher_countfgboxes(b, &n);
    return get_long(n, ac, av);
}
t_qor_err get_bgcount(object *x, object *, long *ac, atom **av) {
    long n = 0;
    for (t_jbox *b : boxes_of(x)) jpatcher_countbgboxes(b, &n);
    return get_long(n, ac, av);
}
t_qor_err get_numviews(object *x, object *, long *ac, atom **av) {
    return get_long(static_cast<t_atom_long>(views_of(x).size()), ac, av);
}
t_qor_err get_numwindowviews(object *x, object *, long *ac, atom **av) { return get_long(count_windowviews(x), ac, av); }

t_qor_err get_firstobject(object *x, object *, long *ac, atom **av) { return attr_getobject(jpatcher_get_firstobject(x), ac, av); }
t_qor_err get_lastobject(object *x, object *, long *ac, atom **av) { return attr_getobject(jpatcher_get_lastobject(x), ac, av); }
t_qor_err get_firstline(object *x, object *, long *ac, atom **av) { return attr_getobject(jpatcher_get_firstline(x), ac, av); }
t_qor_err get_firstview(object *x, object *, long *ac, atom **av) { return attr_getobject(jpatcher_get_firstview(x), ac, av); }

t_qor_err set_locked(object *x, object *, long ac, atom *av) {
    if (ac < 1) return -1;
    if (runtime_target()) return 0;  // the runtime targets never change it
    t_jpatcher *p = P(x);
    const char v = atom_getlong(av) ? 1 : 0;
    // Refuses to unlock a patcher marked noedit, or an abstraction that is not being edited. The
    // refusal returns 0, so the sender sees no error; locking is still allowed.
    if (!v && (p->noedit || (p->abstraction && !p->editedabstraction))) return 0;
    std::vector<object *> views = views_of(x);
    // Without views the patcher's own field holds the state. With views each one is told, and this
    // setter leaves the field alone.
    if (views.empty())
        p->locked = v;
    else
        for (object *view : views) patcherview_set_locked(view, v);
    return 0;
}

// Reads the first view when there is one, since set_presentation then changes the views and not
// the patcher's field.
t_qor_err get_presentation(object *x, object *, long *ac, atom **av) {
    object *first = jpatcher_get_firstview(x);
    return get_long(first ? patcherview_get_presentation(first) : P(x)->presentation, ac, av);
}
t_qor_err set_presentation(object *x, object *, long ac, atom *av) {
    if (ac < 1) return -1;
    const char v = atom_getlong(av) ? 1 : 0;
    std::vector<object *> views = views_of(x);
    // The field is the value for a patcher without views; otherwise all views get the same value,
    // so that the first view can answer for them.
    if (views.empty())
        P(x)->presentation = v;
    else
        for (object *view : views) patcherview_set_presentation(view, v);
    return 0;
}

t_qor_err get_zoomfactor(object *x, object *, long *ac, atom **av) {
    if (attr_getone(ac, av)) return -1;
    object *first = jpatcher_get_firstview(x);
    // The same rule as for presentation: the first view's zoom if there is a view, the stored one
    // if not.
    atom_setfloat(*av, first ? patcherview_get_zoomfactor(first) : P(x)->zoomfactor);
    return 0;
}
t_qor_err set_zoomfactor(object *x, object *, long ac, atom *av) {
    if (ac < 1) return -1;
    const double v = atom_getfloat(av);
    std::vector<object *> views = views_of(x);
    if (views.empty())
        P(x)->zoomfactor = v;
    else
        for (object *view : views) patcherview_set_zoomfactor(view, v);
    return 0;
}

// Stores the value and sends a patcher notification.
template <char t_jpatcher::*field>
t_qor_err set_char_redraw(object *x, object *, long ac, atom *av) {
    // A missing argument stores 0 instead of failing, and the number is not reduced to 0 or 1: a 2
    // stays 2. set_flag differs on both points.
    P(x)->*field = ac > 0 ? static_cast<char>(atom_getlong(av)) : 0;
    jpatcher_patchernotify(x, psyms().redraw);
    return 0;
}

// Without an argument -1; stores 1 for nonzero; an optional notification of the attribute's name.
template <char t_jpatcher::*field, bool notify>
t_qor_err set_flag(object *x, object *attr, long ac, atom *av) {
    if (ac < 1) return -1;
    P(x)->*field = atom_getlong(av) ? 1 : 0;
    // Sent after the store, so a listener that reads the field on this message finds the new
    // value.
    if (notify) jpatcher_patchernotify(x, attr_name(attr));
    return 0;
}

// The name or the title from atoms joined as text, then the "title" notification.
void store_title(object *x, bool name, long ac, atom *av) {
    long size = 0;
    char *text = nullptr;
    // The text as it reads: a title of one symbol with a space in it is not
    // put in quotes (which each save and load would add again).
    atom_gettext(ac, av, &size, &text, ATOMTEXT_NOQUOTES);
    char joined[512];
    // At most 511 bytes: a longer title is cut, never written past the
    // buffer, and never inside a character (a cut one showed as a broken
    // character and was saved as such).
    utf8_copy(joined, sizeof joined, text ? text : "");
    // utf8_copy has already put the bytes into joined, so the atoms' text can be released before
    // gensym reads the copy. A null text became an empty string there.
    if (text) sysmem_freeptr(text);
    symbol *value = gensym(joined);
    if (name)
        P(x)->name = value;
    else
        P(x)->title = value;
    jpatcher_patchernotify(x, psyms().title);
}

// Registered for both "title" and "name"; the attribute's own name decides which field is written.
t_qor_err set_title(object *x, object *attr, long ac, atom *av) {
    store_title(x, attr_name(attr) == S("name"), ac, av);
    return 0;
}

// The patcher's owner is asked first, then the title, then the name. With an empty title and the
// name "mix" the answer is "mix", unless the owner supplies its own text.
t_qor_err get_fulltitle(object *x, object *, long *ac, atom **av) {
    t_jpatcher *p = P(x);
    // The method is looked for before it is called, so an owner without "titleassoc" simply falls
    // through to the title.
    if (p->owner && zgetfn(p->owner, S("titleassoc"))) {
        char *text = nullptr;
        object_method(p->owner, S("titleassoc"), x, &text);
        if (text) {
            symbol *s = gensym(text);
            // The owner's text belongs to this function. It is freed once gensym has made a symbol
            // of it, and the symbol is what gets returned.
            sysmem_freeptr(text);
            return get_sym(s, ac, av);
        }
    }
    return get_sym(empty(p->title) ? p->name : p->title, ac, av);
}

// Falls back to the title when there is no file name: an empty filename with the title "mix" reads
// as "mix". The stored field is not changed by this.
t_qor_err get_filename(object *x, object *, long *ac, atom **av) {
    return get_sym(empty(P(x)->filename) ? P(x)->title : P(x)->filename, ac, av);
}

t_qor_err get_filepath(object *x, object *, long *ac, atom **av) { return get_sym(jpatcher_getfilepath(x), ac, av); }
t_qor_err get_pathname(object *x, object *, long *ac, atom **av) { return get_sym(jpatcher_getpathname(x), ac, av); }

// Climbs from the patcher to the one that contains its box until one has a file path, so a
// subpatcher reports the path of the nearest patcher around it that has one. With none on the way
// the answer is the empty symbol.
t_qor_err get_savefilepath(object *x, object *, long *ac, atom **av) {
    object *at = x;
    // The depth limit ends the climb even if the chain of containing patchers runs in a circle; a
    // patcher that contains itself is caught by the next == at test below.
    for (int depth = 0; depth < 4096 && is_patcher(at); ++depth) {
        symbol *path = jpatcher_getfilepath(at);
        if (!empty(path)) return get_sym(path, ac, av);
        object *box = jpatcher_get_box_loadsafe(at);
        object *next = box ? object_attr_getobj(box, S("patcher")) : nullptr;
        if (next == at) break;
        at = next;
    }
    return get_sym(psyms().empty, ac, av);
}

t_qor_err get_vol(object *x, object *, long *ac, atom **av) { return get_long(P(x)->vol, ac, av); }
t_qor_err set_vol(object *x, object *, long ac, atom *av) {
    if (ac < 1) return -1;
    P(x)->vol = static_cast<short>(atom_getlong(av));
    return 0;
}

// Uses the same condition as set_locked: an abstraction that is not being edited reads as 1 even
// when the stored noedit field is 0.
t_qor_err get_noedit(object *x, object *, long *ac, atom **av) {
    t_jpatcher *p = P(x);
    return get_long((p->noedit || (p->abstraction && !p->editedabstraction)) ? 1 : 0, ac, av);
}
// Works in one direction: a nonzero value marks the tree through noedit_tree, while 0 or no
// argument returns -1 and clears nothing.
t_qor_err set_noedit(object *x, object *, long ac, atom *av) {
    if (ac < 1 || !atom_getlong(av)) return -1;
    noedit_tree(x, true);
    return 0;
}

t_qor_err set_collective(object *x, object *, long ac, atom *av) {
    if (ac < 1 || atom_gettype(av) != ATOM_OBJ || !atom_getobj(av)) return -1;
    object *next = atom_getobj(av);
    object *previous = P(x)->collective;
    // Setting the same collective again neither holds nor releases, so the two calls stay
    // balanced. For a different one the new hold is taken before the old one is let go.
    if (next != previous) {
        qor::patcher::collective_hold(next);
        if (previous) qor::patcher::collective_release(previous);
    }
    P(x)->collective = next;
    return 0;
}

t_qor_err set_bglocked(object *x, object *, long ac, atom *av) {
    // Without an argument the background is unlocked, as with 0, and the notification still goes
    // out.
    P(x)->bglocked = (ac > 0 && atom_getlong(av)) ? 1 : 0;
    jpatcher_patchernotify(x, S("bglocked"));
    return 0;
}

t_qor_err get_rect(object *x, object *, long *ac, atom **av) {
    // Starts at zero, so the answer is defined even if the call below writes nothing into it.
    t_rect r{};
    jpatcher_getrect_imp(x, &r, 0);
    return attr_getrect(r, ac, av);
}
t_qor_err set_rect(object *x, object *, long ac, atom *av) {
    if (ac < 4) return -1;
    t_rect r{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    // With a view open the rectangle goes to the first view and its result is returned; defrect is
    // written only when there is none.
    if (object *view = jpatcher_get_firstview(x)) return patcherview_set_rect(view, &r);
    P(x)->defrect = r;
    return 0;
}

t_qor_err set_openrect(object *x, object *, long ac, atom *av) {
    if (ac < 4) return -1;
    t_jpatcher *p = P(x);
    p->openrect = t_rect{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    // A device size follows the new window size only if it was in use. With devicewidth 320 and
    // deviceheight 0, an openrect of 0 0 400 300 gives a devicewidth of 400 and leaves
    // deviceheight at 0.
    if (p->devicewidth != 0) p->devicewidth = p->openrect.width;
    if (p->deviceheight != 0) p->deviceheight = p->openrect.height;
    jpatcher_patchernotify(x, psyms().redraw);
    return 0;
}

// Boxes without a size of their own take the patcher's: one that is no
// finite size above zero (a document may hold 1e309, read as infinite) made
// every such box as large as the canvas allows, or left it no text, so the
// patcher keeps its own and the user hears why.
t_qor_err set_fontsize(object *x, object *, long ac, atom *av) {
    if (ac < 1) return -1;
    const double size = atom_getfloat(av);
    // The isfinite test is needed beside the comparison, because a NaN is not <= 0 and would pass
    // it. A refused size still returns 0, with the message as the only sign.
    if (!std::isfinite(size) || size <= 0) {
        object_error(x, "fontsize: a size that is not a finite number above zero is left as it was");
        return 0;
    }
    P(x)->fontsize = size;
    return 0;
}

t_qor_err set_devicewidth(object *x, object *, long ac, atom *av) {
    // No argument means 0, and a width of 0 also stops set_openrect from updating it.
    P(x)->devicewidth = ac > 0 ? atom_getfloat(av) : 0;
    jpatcher_patchernotify(x, psyms().redraw);
    return 0;
}

t_qor_err get_parentpatcher(object *x, object *, long *ac, atom **av) {
    return attr_getobject(jpatcher_getparentpatcher(x), ac, av);
}
t_qor_err get_toppatcher(object *x, object *, long *ac, atom **av) { return attr_getobject(jpatcher_gettoppatcher(x), ac, av); }

t_qor_err get_qorclass(object *x, object *, long *ac, atom **av) { return get_sym(object_classname(x), ac, av); }
t_qor_err get_parentclass(object *x, object *, long *ac, atom **av) {
    object *parent = jpatcher_getparentpatcher(x);
    // Without a parent the answer is an object atom holding null; with one it is a symbol, so
    // readers must check the atom's type.
    if (!parent) return attr_getobject(nullptr, ac, av);
    return get_sym(object_classname(parent), ac, av);
}
t_qor_err get_filetype(object *x, object *, long *ac, atom **av) { return get_sym(jpatcher_getfiletype(x), ac, av); }

t_qor_err set_project(object *x, object *, long ac, atom *av) {
    t_jpatcher *p = P(x);
    // The old project is detached while the field still points to it. Anything but an object atom,
    // or no argument, then leaves the patcher with no project.
    if (p->project) object_detach_byptr(x, p->project);
    p->project = (ac > 0 && atom_gettype(av) == ATOM_OBJ) ? atom_getobj(av) : nullptr;
    // Attaching lets the project's notifications reach the patcher, and the detach above undoes it
    // when another project is set.
    if (p->project) object_attach_byptr_register(x, p->project, psyms().nobox);
    return 0;
}

// The colours: three numbers give alpha 1, four give all; fewer change nothing.
template <t_jrgba t_jpatcher::*field>
t_qor_err get_color(object *x, object *, long *ac, atom **av) {
    return attr_getcolor(P(x)->*field, ac, av);
}
template <t_jrgba t_jpatcher::*field>
t_qor_err set_plcolor(object *x, object *, long ac, atom *av) {
    t_jrgba c;
    // Returns 0 for a list that is too short, so the sender sees no error and the old colour
    // stays.
    if (!color_from_atoms(ac, av, &c)) return 0;
    P(x)->*field = c;
    // Cords draw with these colours, so the lines are updated here, where set_color_redraw sends a
    // redraw notification instead.
    jpatcher_updatelines(x);
    return 0;
}
template <t_jrgba t_jpatcher::*field>
t_qor_err set_color_redraw(object *x, object *, long ac, atom *av) {
    t_jrgba c;
    if (!color_from_atoms(ac, av, &c)) return 0;
    P(x)->*field = c;
    jpatcher_patchernotify(x, psyms().redraw);
    return 0;
}

// One value for the whole process, not a field: setting it through one patcher changes what all of
// them read. Only the patcher it was set through is notified. The default text in the "boguscolor"
// row below repeats these numbers, so the two should change together.
t_jrgba g_boguscolor{0.73, 0.62, 0.52, 0.35};
t_qor_err get_boguscolor(object *, object *, long *ac, atom **av) { return attr_getcolor(g_boguscolor, ac, av); }
t_qor_err set_boguscolor(object *x, object *, long ac, atom *av) {
    t_jrgba c;
    if (!color_from_atoms(ac, av, &c)) return 0;
    g_boguscolor = c;
    jpatcher_patchernotify(x, psyms().redraw);
    return 0;
}

t_qor_err set_editing_bgcolor(object *x, object *, long ac, atom *av) {
    t_jrgba c;
    if (!color_from_atoms(ac, av, &c)) return 0;
    P(x)->editing_bgcolor = c;
    // Announced as "bgcolor" and not under its own name, so listeners for the background colour
    // hear this change too.
    jpatcher_patchernotify(x, S("bgcolor"));
    return 0;
}

t_qor_err set_locked_bgcolor(object *x, object *, long ac, atom *av) {
    // Takes short lists, unlike color_from_atoms: numbers that are not given keep these starting
    // values. One atom of 0.5 gives 0.5 0 0 1, and no atoms give opaque black.
    t_jrgba c{0, 0, 0, 1};
    double *parts[4] = {&c.red, &c.green, &c.blue, &c.alpha};
    for (long i = 0; i < 4 && i < ac; ++i) *parts[i] = atom_getfloat(av + i);
    P(x)->locked_bgcolor = c;
    jpatcher_patchernotify(x, S("locked_bgcolor"));
    // Passes the address of the stored colour, not of the local copy, which ends with this call.
    object_notify(x, S("locked_bgcolor"), &P(x)->locked_bgcolor);
    return 0;
}

template <int index>
t_qor_err get_stylecolor(object *x, object *, long *ac, atom **av) {
    // The index is a template argument, fixed by the row that registers the getter; it must be a
    // valid place in stylecolors and the same one its setter uses.
    return attr_getcolor(P(x)->stylecolors[index], ac, av);
}
template <int index>
t_qor_err set_stylecolor(object *x, object *, long ac, atom *av) {
    t_jrgba c;
    if (!color_from_atoms(ac, av, &c)) return 0;
    // Stored without any notification from here, unlike the other colour setters.
    P(x)->stylecolors[index] = c;
    return 0;
}

t_qor_err set_gridsize(object *x, object *, long ac, atom *av) {
    if (ac < 1) return -1;
    // One number sets both directions: 20 means 20 by 20.
    double g[2] = {atom_getfloat(av), ac > 1 ? atom_getfloat(av + 1) : atom_getfloat(av)};
    t_jpatcher *p = P(x);
    // An unchanged grid returns early, so repeating a value sends no notification.
    if (g[0] == p->gridsize[0] && g[1] == p->gridsize[1]) return 0;
    // A size below 1 is ignored for its own direction only. On a grid of 15 15, the values 20 0.5
    // give 20 15, and the notification follows.
    for (int i = 0; i < 2; ++i)
        if (g[i] >= 1.0) p->gridsize[i] = g[i];
    jpatcher_patchernotify(x, S("snaptogrid"));
    return 0;
}

t_qor_err set_boxanimatetime(object *x, object *, long ac, atom *av) {
    if (ac < 1) return -1;
    // Kept within 0 to 10000: -5 becomes 0 and 20000 becomes 10000.
    P(x)->boxanimatetime = std::clamp<t_atom_long>(atom_getlong(av), 0, 10000);
    return 0;
}

t_qor_err set_integercoordinates(object *x, object *, long ac, atom *av) {
    if (ac < 1) return -1;
    // Clamped before the cast to char, so 256 gives 1 where a bare cast would lose it. A negative
    // number gives 0 here, while set_flag would store 1 for it.
    P(x)->integercoordinates = static_cast<char>(std::clamp<t_atom_long>(atom_getlong(av), 0, 1));
    return 0;
}

t_qor_err set_tallnewobj(object *x, object *, long ac, atom *av) {
    if (ac < 1) return -1;
    // Stored before the walk, because jpatcher_updatetallnewobj is handed the patcher and should
    // find the new value in it.
    P(x)->tallnewobj = atom_getlong(av) ? 1 : 0;
    for (t_jbox *b : boxes_of(x)) jpatcher_updatetallnewobj(b, x);
    return 0;
}

// description and tags also go into the snippet dictionary when there is one.
template <symbol *t_jpatcher::*field>
t_qor_err set_snippet_text(object *x, object *attr, long ac, atom *av) {
    // A missing argument or an atom that is not a symbol stores the empty symbol, so v is valid
    // when its name is used below.
    symbol *v = (ac > 0 && atom_gettype(av) == ATOM_SYM) ? atom_getsym(av) : psyms().empty;
    P(x)->*field = v;
    if (P(x)->snippetinfo) {
        // The old entry is deleted before the new text is appended, so the key keeps a single
        // value. The key is the attribute's own name.
        dictionary_deleteentry(P(x)->snippetinfo, attr_name(attr));
        dictionary_appendstring(P(x)->snippetinfo, attr_name(attr), v->name);
    }
    return 0;
}

t_qor_err set_globalpatchername(object *x, object *, long ac, atom *av) {
    auto *table = static_cast<t_hashtab *>(object_findregistered(psyms().nobox, S("__pattr_marker_tab")));
    // Without the table nothing can be checked or claimed, so the call fails and the old name
    // stays.
    if (!table) return -1;
    t_jpatcher *p = P(x);
    symbol *wanted = (ac > 0 && atom_gettype(av) == ATOM_SYM) ? atom_getsym(av) : psyms().empty;
    // The old name is given up before a new one is sought, so setting "mix" on the patcher that
    // already holds "mix" finds it free and keeps it.
    if (!empty(p->globalpatchername)) {
        object *holder = nullptr;
        // The entry is removed only if it still points to this patcher; one that names another
        // holder stays.
        if (hashtab_lookup(table, p->globalpatchername, &holder) == 0 && holder == x)
            hashtab_chuckkey(table, p->globalpatchername);
        p->globalpatchername = psyms().empty;
    }
    // An empty name is a request to have none: the old one is already released, so this is a
    // success.
    if (empty(wanted)) return 0;
    // The name may come back changed, with a number added when another patcher holds the wanted
    // one, so the field stores this result and not the request.
    symbol *name = jpatcher_uniqueglobalpatchername(x, wanted);
    if (!name) return -1;
    hashtab_storeflags(table, name, x, 1);
    p->globalpatchername = name;
    return 0;
}

t_qor_err set_commentary(object *x, object *, long ac, atom *av) {
    const bool given = ac > 0 && atom_gettype(av) == ATOM_SYM;
    P(x)->commentary = given ? atom_getsym(av) : psyms().empty;
    // The toolbar lists belong to the windows' toolbars, which add these
    // messages to the patcher; without them there is no toolbar to change.
    symbol *change = S(given ? "includetoolbaritem" : "excludetoolbaritem");
    // The message is looked up quietly first, so a patcher that does not have it gets no error;
    // the commentary itself is stored by then.
    if (!typedmess_lookup_quiet(x, change, 1)) return 0;
    atom a;
    atom_setsym(&a, S("showsidebarcommentary"));
    object_method_typed(x, change, 1, &a, nullptr);
    return 0;
}

// --- Registration ---------------------------------------------------------------------------------

enum mark : unsigned {
    SAVE = ATTR_MARK_SAVE,
    SELFSAVE = ATTR_MARK_SELFSAVE,
    INVISIBLE = ATTR_MARK_INVISIBLE,
    BASIC = ATTR_MARK_BASIC,
    PAINT = ATTR_MARK_PAINT
};

// kHiddenRO is the union of the two before it: 0x300 | 0x202 = 0x302.
constexpr long kNormal = 0, kRO = 0x202, kHidden = 0x300, kHiddenRO = 0x302;

using presentation = attribute_presentation;
void dress(qorclass *c, const char *name, const presentation &d) { dress_attribute(c, name, d); }

// For attributes backed by a field of t_jpatcher: the offset says where, and a null get or set
// means the row brings no accessor of its own. The class gets the attribute first, since dress
// finds it by name.
void add(qorclass *c, const char *name, const char *type, long flags, method get, method set, long offset,
         const presentation &d = {}) {
    class_addattr(c, attr_offset_new(name, gensym(type), flags, get, set, offset));
    dress(c, name, d);
}
// For values with no field to point at: there is no offset, so what is read comes from the getter.
// Read-only rows pass a null setter.
void add_computed(qorclass *c, const char *name, const char *type, long flags, method get, method set,
                  const presentation &d = {}) {
    class_addattr(c, attribute_new(name, gensym(type), flags, get, set));
    dress(c, name, d);
}
// For a run of size doubles inside t_jpatcher. The rectangles are registered this way with size 4,
// so t_rect must stay four consecutive doubles.
void add_array(qorclass *c, const char *name, long size, long flags, method get, method set, long offset,
               const presentation &d = {}) {
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), size, flags, get, set, 0, offset));
    dress(c, name, d);
}
// Colours are float64 attributes without an offset, so both accessors are needed. Flags are fixed
// at 0; a colour that needs others is registered by hand, as "darkcolor" is.
void add_color(qorclass *c, const char *name, method get, method set, const presentation &d) {
    class_addattr(c, attribute_new(name, gensym("float64"), 0, get, set));
    dress(c, name, d);
}

#define OFF(field) offsetof(t_jpatcher, field)
#define M(fn) as_method(fn)

// A presentation without label, category or style: just marks and, if given, a default text.
presentation only(unsigned marks, const char *def = nullptr) { return {nullptr, nullptr, nullptr, {}, def, nullptr, marks}; }
const presentation kInvisible = only(INVISIBLE);

}  // namespace

// The braces in the rows follow the order of attribute_presentation: label, category, style,
// enumvals, default, default name, marks. Rows run in registration order, so moving one changes
// the order of the attributes on the class.
void jpatcher_addattributes(qorclass *c) {
    // On a runtime target "locked" is registered read-only, in line with set_locked, which changes
    // nothing there.
    const long lockedflags = runtime_target() ? kRO : kNormal;
    const presentation onoff_view = {};
    (void)onoff_view;
    add(c, "box", "object", kRO, nullptr, nullptr, OFF(box), kInvisible);
    add(c, "locked", "char", lockedflags, nullptr, M(set_locked), OFF(locked), kInvisible);
    // Computed although t_jpatcher has a field for it, because the value belongs to the views
    // while there are any; "zoomfactor" and "rect" are set up likewise.
    add_computed(c, "presentation", "char", kNormal, M(get_presentation), M(set_presentation), kInvisible);
    add(c, "openinpresentation", "char", kNormal, nullptr, M(set_char_redraw<&t_jpatcher::openinpresentation>),
        OFF(openinpresentation), {"Open in Presentation", "View", "onoff", {}, "0", nullptr, BASIC | SELFSAVE});
    add_computed(c, "count", "long", kRO, M(get_count), nullptr, kInvisible);
    add_computed(c, "fgcount", "long", kRO, M(get_fgcount), nullptr, kInvisible);
    add_computed(c, "bgcount", "long", kRO, M(get_bgcount), nullptr, kInvisible);
    add_computed(c, "numviews", "long", kRO, M(get_numviews), nullptr, kInvisible);
    add_computed(c, "numwindowviews", "long", kRO, M(get_numwindowviews), nullptr, kInvisible);
    add_computed(c, "firstobject", "object", kRO, M(get_firstobject), nullptr, kInvisible);
    add_computed(c, "lastobject", "object", kRO, M(get_lastobject), nullptr, kInvisible);
    add_computed(c, "firstline", "object", kRO, M(get_firstline), nullptr, kInvisible);
    add_computed(c, "firstview", "object", kRO, M(get_firstview), nullptr, kInvisible);
    add(c, "title", "symbol", kNormal, nullptr, M(set_title), OFF(title), {"Title", "Description", nullptr, {}, nullptr, nullptr, SELFSAVE});
    add_computed(c, "fulltitle", "symbol", kRO, M(get_fulltitle), nullptr, kInvisible);
    // Shares set_title with "title". The flags make it read-only as an attribute;
    // jpatcher_patcher_message stores the name by calling store_title directly.
    add(c, "name", "symbol", kRO, nullptr, M(set_title), OFF(name), kInvisible);
    add(c, "filename", "symbol", kNormal, M(get_filename), nullptr, OFF(filename), kInvisible);
    add(c, "abstraction", "char", kNormal, nullptr, nullptr, OFF(abstraction), kInvisible);
    add(c, "editedabstraction", "char", kNormal, nullptr, nullptr, OFF(editedabstraction), kInvisible);
    add_computed(c, "filepath", "symbol", kRO, M(get_filepath), nullptr, {"File Path", "Description", nullptr, {}, nullptr, nullptr, SELFSAVE});
    add_computed(c, "vol", "long", kRO, M(get_vol), M(set_vol), kInvisible);
    add_computed(c, "savefilepath", "symbol", kRO, M(get_savefilepath), nullptr, kInvisible);
    add_computed(c, "pathname", "symbol", kHiddenRO, M(get_pathname), nullptr, kInvisible);
    add(c, "fileversion", "long", kNormal, nullptr, nullptr, OFF(fileversion), kInvisible);
    // Has an offset and two accessors: the getter adds the state of abstractions to the stored
    // field, and the setter refuses to clear it.
    add(c, "noedit", "char", kNormal, M(get_noedit), M(set_noedit), OFF(noedit), kInvisible);
    add(c, "collective", "object", kNormal, nullptr, M(set_collective), OFF(collective), kInvisible);
    add(c, "cansave", "char", kRO, nullptr, nullptr, OFF(cansave), kInvisible);
    add(c, "bglocked", "char", kNormal, nullptr, M(set_bglocked), OFF(bglocked), only(INVISIBLE, "0"));
    add_computed(c, "rect", "float64", kNormal, M(get_rect), M(set_rect), kInvisible);
    // The stored default rectangle itself, whereas "rect" above prefers the first view's actual
    // one.
    add_array(c, "defrect", 4, kNormal, nullptr, nullptr, OFF(defrect), kInvisible);
    add_array(c, "openrect", 4, kNormal, nullptr, M(set_openrect), OFF(openrect),
              {"Initial Window", "View", "rect", {}, nullptr, nullptr, SELFSAVE});
    // The value is an index into the list: 0 is "Window" and 1 is "bpatcher", so the entries must
    // not be reordered.
    add(c, "openrectmode", "char", kNormal, nullptr, nullptr, OFF(openrectmode),
        {"Initial Window Mode", nullptr, "enumindex", {"Window", "bpatcher"}, nullptr, nullptr, SELFSAVE});
    add(c, "devicewidth", "float64", kNormal, nullptr, M(set_devicewidth), OFF(devicewidth),
        {"Device Width", "View", nullptr, {}, "0", nullptr, INVISIBLE});
    add(c, "deviceheight", "float64", kNormal, nullptr, nullptr, OFF(deviceheight), kInvisible);
    add_computed(c, "parentpatcher", "object", kRO, M(get_parentpatcher), nullptr, kInvisible);
    add_computed(c, "toppatcher", "object", kRO, M(get_toppatcher), nullptr, kInvisible);
    add_computed(c, "qorclass", "object", kRO, M(get_qorclass), nullptr, kInvisible);
    add_computed(c, "parentclass", "object", kRO, M(get_parentclass), nullptr, kInvisible);
    add(c, "controller", "object", kRO, nullptr, nullptr, OFF(controller), kInvisible);
    add(c, "classnamespace", "symbol", kHidden, nullptr, nullptr, OFF(classnamespace), kInvisible);
    add_computed(c, "filetype", "object", kRO, M(get_filetype), nullptr, kInvisible);
    add(c, "project", "object", kNormal, nullptr, M(set_project), OFF(project), kInvisible);
    add(c, "knobwire", "object", kNormal, nullptr, nullptr, OFF(knobwire), kInvisible);
    using J = t_jpatcher;
    add_color(c, "default_plcolor", M(get_color<&J::default_plcolor>), M(set_plcolor<&J::default_plcolor>),
              {"Default Patchline Color", "Color", "rgba", {}, ".8 .8 .8 .9", nullptr, INVISIBLE});
    add_color(c, "default_sigplcolor", M(get_color<&J::default_sigplcolor>), M(set_plcolor<&J::default_sigplcolor>),
              {"Default Signal Patchline Color", "Color", "rgba", {}, nullptr, "0.854 1. 0.514 1.", INVISIBLE});
    add_color(c, "default_matrixplcolor", M(get_color<&J::default_matrixplcolor>),
              M(set_plcolor<&J::default_matrixplcolor>),
              {"Default Matrix Patchline Color", "Color", "rgba", {}, nullptr, "0.5 0.9 .5 1.", INVISIBLE});
    add_color(c, "default_multichannelplcolor", M(get_color<&J::default_multichannelplcolor>),
              M(set_plcolor<&J::default_multichannelplcolor>),
              {"Default Multichannel Patchline Color", "Color", "rgba", {}, nullptr, "0.43 0.85 1. 1.", INVISIBLE});
    add_color(c, "locked_iocolor", M(get_color<&J::locked_iocolor>), M(set_color_redraw<&J::locked_iocolor>),
              {"Locked Inlet Outlet Color", "Color", "rgba", {}, nullptr, ".45 .45 .45 1.", INVISIBLE});
    add_color(c, "unlocked_iocolor", M(get_color<&J::unlocked_iocolor>), M(set_color_redraw<&J::unlocked_iocolor>),
              {"Unlocked Inlet Outlet Color", "Color", "rgba", {}, nullptr, ".33 .33 .33 1.", INVISIBLE});
    add_color(c, "boguscolor", M(get_boguscolor), M(set_boguscolor),
              {"Bogus Object Color", "Color", "rgba", {}, nullptr, "0.73 0.62 0.52 0.35", INVISIBLE});
    add_array(c, "gridsize", 2, kNormal, nullptr, M(set_gridsize), OFF(gridsize),
              {"Grid Size", "Editing", nullptr, {}, "15. 15.", nullptr, SELFSAVE});
    add(c, "gridonopen", "char", kNormal, nullptr, nullptr, OFF(gridonopen),
        {"Show Grid on Open", "View", "onoff", {}, "0", nullptr, SELFSAVE});
    add(c, "gridsnaponopen", "char", kNormal, nullptr, nullptr, OFF(gridsnaponopen),
        {"Snap to Grid on Open", "View", "onoff", {}, "0", nullptr, SELFSAVE});
    add(c, "objectsnaponopen", "char", kNormal, nullptr, nullptr, OFF(objectsnaponopen),
        {"Snap to Objects on Open", "View", "onoff", {}, "1", nullptr, SELFSAVE});
    add(c, "defaultfocusbox", "symbol", kNormal, nullptr, nullptr, OFF(defaultfocusbox),
        {"Default Focus Box", "View", "text_onesymbol", {}, nullptr, nullptr, SELFSAVE});
    // The inner parentheses are needed: without them the comma between the template arguments
    // would split the macro's argument in two.
    add(c, "enablehscroll", "char", kNormal, nullptr, M((set_flag<&J::enablehscroll, true>)), OFF(enablehscroll),
        {"Show Horizontal Scrollbar", "View", "onoff", {}, "1", nullptr, BASIC | SELFSAVE});
    add(c, "enablevscroll", "char", kNormal, nullptr, M((set_flag<&J::enablevscroll, true>)), OFF(enablevscroll),
        {"Show Vertical Scrollbar", "View", "onoff", {}, "1", nullptr, BASIC | SELFSAVE});
    add(c, "boxanimatetime", "long", kNormal, nullptr, M(set_boxanimatetime), OFF(boxanimatetime),
        {"Box Animate Time", "Editing", nullptr, {}, "200", nullptr, SELFSAVE});
    add(c, "integercoordinates", "char", kNormal, nullptr, M(set_integercoordinates), OFF(integercoordinates),
        {"Snap to Pixel", "Editing", "onoff", {}, nullptr, nullptr, SELFSAVE});
    add(c, "fontname", "symbol", kNormal, nullptr, nullptr, OFF(fontname),
        {"Default Font Name", "Font", "font", {}, nullptr, nullptr, SELFSAVE | PAINT | BASIC});
    // Stored as an index: 0 regular, 1 bold, 2 italic, 3 bold italic.
    add(c, "fontface", "long", kNormal, nullptr, nullptr, OFF(fontface),
        {"Default Font Style", "Font", "enumindex", {"regular", "bold", "italic", "bold italic"}, nullptr, nullptr,
         SELFSAVE | PAINT | BASIC});
    // The listed sizes are choices, not limits: set_fontsize takes any finite size above zero,
    // such as 15.
    add(c, "fontsize", "float64", kNormal, nullptr, M(set_fontsize), OFF(fontsize),
        {"Default Font Size", "Font", "enum",
         {"8", "9", "10", "11", "12", "13", "14", "16", "18", "20", "24", "30", "36", "48", "64", "72"}, nullptr,
         nullptr, SELFSAVE | PAINT | BASIC});
    add(c, "statusbarvisible", "char", kNormal, nullptr, nullptr, OFF(statusbarvisible), only(INVISIBLE, "2"));
    add(c, "toolbarvisible", "char", kNormal, nullptr, M((set_flag<&J::toolbarvisible, false>)), OFF(toolbarvisible),
        {"Show Toolbar on Open", "View", "onoff", {}, "1", nullptr, SELFSAVE | BASIC});
    const char *pinned[4][2] = {{"lefttoolbarpinned", "Pin Left Toolbar on Open"},
                                {"toptoolbarpinned", "Pin Top Toolbar on Open"},
                                {"righttoolbarpinned", "Pin Right Toolbar on Open"},
                                {"bottomtoolbarpinned", "Pin Bottom Toolbar on Open"}};
    // Each side is one char of toolbarpinned, so adding i to the offset reaches its element:
    // "bottomtoolbarpinned" is at i = 3. The order of the names above therefore fixes which
    // element belongs to which side.
    for (int i = 0; i < 4; ++i)
        add(c, pinned[i][0], "char", kNormal, nullptr, nullptr, OFF(toolbarpinned) + i,
            {pinned[i][1], "View", "enumindex", {"last saved", "pin", "unpin"}, "0", nullptr, SELFSAVE});
    add(c, "toolbars_unpinned_last_save", "char", kNormal, nullptr, nullptr, OFF(toolbars_unpinned_last_save),
        only(INVISIBLE, "0"));
    add(c, "tallnewobj", "char", kNormal, nullptr, M(set_tallnewobj), OFF(tallnewobj),
        {"Tall Object Box", "Editing", "onoff", {}, "0", nullptr, SELFSAVE | BASIC});
    add(c, "subpatcher_template", "symbol", kNormal, nullptr, nullptr, OFF(subpatcher_template),
        {"Subpatcher Template", "Editing", "enum", {}, "\"\"", nullptr, SELFSAVE});
    add(c, "tracing", "char", kNormal, nullptr, nullptr, OFF(tracing), kInvisible);
    add(c, "importing", "char", kNormal, nullptr, nullptr, OFF(importing), kInvisible);
    add(c, "save_frozen_text", "char", kNormal, nullptr, nullptr, OFF(save_frozen_text), kInvisible);
    add_computed(c, "zoomfactor", "float64", kNormal, M(get_zoomfactor), M(set_zoomfactor), kInvisible);
    add(c, "inlettargetwidth", "float64", kNormal, nullptr, nullptr, OFF(inlettargetwidth),
        {"Inlet/Outlet Width", nullptr, nullptr, {}, nullptr, nullptr, PAINT | INVISIBLE});
    add(c, "inletscaleratio", "float64", kNormal, nullptr, nullptr, OFF(inletscaleratio),
        {"Inlet/Outlet Scale Ratio", nullptr, nullptr, {}, nullptr, nullptr, PAINT | INVISIBLE});
    add(c, "inletinset", "float64", kNormal, nullptr, nullptr, OFF(inletinset),
        {"Inlet/Outlet Inset", nullptr, nullptr, {}, nullptr, nullptr, PAINT | INVISIBLE});
    add(c, "helpsidebarclosed", "char", kNormal, nullptr, nullptr, OFF(helpsidebarclosed),
        {"Help File Sidebar Closed", "Editing", "onoff", {}, nullptr, nullptr, SELFSAVE});
    add(c, "description", "symbol", kNormal, nullptr, M(set_snippet_text<&J::description>), OFF(description),
        {"Description", "Description", "text_onesymbol", {}, "\"\"", nullptr, SAVE});
    // Has no setter of its own, so unlike "description" and "tags" it is not copied into the
    // snippet dictionary from here.
    add(c, "digest", "symbol", kNormal, nullptr, nullptr, OFF(digest),
        {"Digest", "Description", "text_onesymbol", {}, "\"\"", nullptr, SAVE});
    add(c, "tags", "symbol", kNormal, nullptr, M(set_snippet_text<&J::tags>), OFF(tags),
        {"Tags", "Description", "text_onesymbol", {}, "\"\"", nullptr, SAVE});
    add(c, "saver", "object", kHidden, nullptr, nullptr, OFF(saver), kInvisible);
    add(c, "showcpuusage", "char", kNormal, nullptr, nullptr, OFF(showcpuusage), kInvisible);
    add(c, "ishelpfile", "char", kNormal, nullptr, nullptr, OFF(ishelpfile), kInvisible);
    add(c, "lockededit", "char", kNormal, nullptr, nullptr, OFF(lockededit), kInvisible);
    add(c, "newviewdisabled", "char", kNormal, nullptr, nullptr, OFF(newviewdisabled), only(INVISIBLE, "0"));
    add(c, "workspacedisabled", "char", kNormal, nullptr, nullptr, OFF(workspacedisabled),
        {"Disable Workspace", "Editing", "onoff", {}, nullptr, nullptr, SELFSAVE});
    add(c, "globalpatchername", "symbol", kNormal, nullptr, M(set_globalpatchername), OFF(globalpatchername),
        {"Global Patcher Name", "Description", nullptr, {}, "\"\"", nullptr, SAVE | SELFSAVE});
    // The style attributes: names, order and storage; the style layer gives them their working.
    const char *styles[] = {"bgcolor",      "color",          "elementcolor", "selectioncolor", "accentcolor",
                            "stripecolor",  "textcolor",      "textcolor_inverse", "clearcolor"};
    const presentation style = only(0);
    // The rows are written out because the index is a template argument and cannot come from a
    // loop variable. Name i in styles goes with slot i of stylecolors, so a change to one order
    // must be made in the other.
    add_color(c, styles[0], M(get_stylecolor<0>), M(set_stylecolor<0>), style);
    add_color(c, styles[1], M(get_stylecolor<1>), M(set_stylecolor<1>), style);
    add_color(c, styles[2], M(get_stylecolor<2>), M(set_stylecolor<2>), style);
    add_color(c, styles[3], M(get_stylecolor<3>), M(set_stylecolor<3>), style);
    add_color(c, styles[4], M(get_stylecolor<4>), M(set_stylecolor<4>), only(PAINT));
    add_color(c, styles[5], M(get_stylecolor<5>), M(set_stylecolor<5>), style);
    add_color(c, styles[6], M(get_stylecolor<6>), M(set_stylecolor<6>), style);
    add_color(c, styles[7], M(get_stylecolor<7>), M(set_stylecolor<7>), style);
    add_color(c, styles[8], M(get_stylecolor<8>), M(set_stylecolor<8>), style);
    // A second name for default_plcolor: both attributes use the same field and accessors, so a
    // change through either shows in both.
    add_color(c, "patchlinecolor", M(get_color<&J::default_plcolor>), M(set_plcolor<&J::default_plcolor>), style);
    // Slots continue here after the nine names of the array, from 9 up to 17 for "lightcolor"; two
    // attributes with the same slot would overwrite each other.
    add_color(c, "bubble_outlinecolor", M(get_stylecolor<9>), M(set_stylecolor<9>), style);
    add_color(c, "bubble_bgcolor", M(get_stylecolor<10>), M(set_stylecolor<10>), style);
    add_color(c, "syntax_objectcolor", M(get_stylecolor<11>), M(set_stylecolor<11>), style);
    add_color(c, "syntax_attributecolor", M(get_stylecolor<12>), M(set_stylecolor<12>), style);
    add_color(c, "syntax_objargcolor", M(get_stylecolor<13>), M(set_stylecolor<13>), style);
    add_color(c, "syntax_attrargcolor", M(get_stylecolor<14>), M(set_stylecolor<14>), style);
    // This and "editing_bgcolor" have fields of their own outside stylecolors, and setters that
    // notify.
    add_color(c, "locked_bgcolor", M(get_color<&J::locked_bgcolor>), M(set_locked_bgcolor), only(SELFSAVE));
    add_color(c, "editing_bgcolor", M(get_color<&J::editing_bgcolor>), M(set_editing_bgcolor), only(SELFSAVE));
    add(c, "enabletransparentbgwithtitlebar", "char", kNormal, nullptr, nullptr, OFF(enabletransparentbgwithtitlebar),
        {"Enable Transparent Patcher With Title Bar", "Color", "onoff", {}, "0", nullptr, SELFSAVE});
    add_color(c, "bgfillcolor", M(get_stylecolor<15>), M(set_stylecolor<15>),
              {"Object Background Gradient", nullptr, nullptr, {}, nullptr, nullptr, 0});
    // Registered directly because add_color always passes flags of 0, and this row and the next
    // need 0x200.
    class_addattr(c, attribute_new("darkcolor", gensym("float64"), 0x200, M(get_stylecolor<16>), M(set_stylecolor<16>)));
    dress(c, "darkcolor", kInvisible);
    class_addattr(c, attribute_new("lightcolor", gensym("float64"), 0x200, M(get_stylecolor<17>), M(set_stylecolor<17>)));
    dress(c, "lightcolor", kInvisible);
    // The braces stop after the list of choices, so this row has no default text and no marks.
    add(c, "textjustification", "char", kNormal, nullptr, nullptr, OFF(textjustification),
        {"Text Justification", "Font", "enumindex", {"left", "center", "right"}});
    add(c, "isolateaudio", "char", kNormal, nullptr, nullptr, OFF(isolateaudio),
        {"Isolate Start and Stop of Patcher Audio", "Editing", "onoff", {}, nullptr, nullptr, SELFSAVE});
    add(c, "assistshowspatchername", "char", kNormal, nullptr, nullptr, OFF(assistshowspatchername),
        {"Assistance Shows Patcher Name", "Description", "onoff", {}, "0", nullptr, SELFSAVE});
    add(c, "boxidprefix", "symbol", kNormal, nullptr, nullptr, OFF(boxidprefix),
        {"Box ID Prefix", "Description", nullptr, {}, nullptr, nullptr, INVISIBLE});
    add(c, "commentary", "symbol", kNormal, nullptr, M(set_commentary), OFF(commentary),
        {"Sidebar Commentary URL", "Description", nullptr, {}, "\"\"", nullptr, SELFSAVE});
    add(c, "showcommentary", "char", kNormal, nullptr, nullptr, OFF(showcommentary),
        {"Show Commentary on Open", "Description", "onoff", {}, "0", nullptr, SELFSAVE});
    // Stored as an index, with 0 for the current preference, which is also the default.
    add(c, "cluebar", "char", kNormal, nullptr, nullptr, OFF(cluebar),
        {"Show Clue Bar on Open", "View", "enumindex", {"Current Preference", "Yes", "No"}, "0", nullptr, SELFSAVE});
    add(c, "titleindent", "char", kNormal, nullptr, nullptr, OFF(titleindent), kInvisible);
    add(c, "dollarzero", "long", kNormal, nullptr, nullptr, OFF(dollarzero), kInvisible);
    // Read by the saving code; not part of the inspector's table.
    add(c, "imprint", "char", kHidden, nullptr, nullptr, OFF(imprint), only(INVISIBLE, "0"));
    // Comes last, when the style attributes registered above are on the class for the style layer
    // to work with.
    jpatcher_class_style_init(c);
}

#undef OFF
#undef M

// Sets the name, not the title, from the message's atoms. An object that is not a patcher is
// ignored, which protects the cast made in store_title.
void jpatcher_patcher_message(object *p, symbol *, long ac, atom *av) {
    if (is_patcher(p)) store_title(p, true, ac, av);
}

}  // namespace qor::patcher

using namespace qor::patcher;

// Only proposes a name and claims nothing: the caller must store it in the table, as
// set_globalpatchername does. A null name, or a missing table, gives the name back unchanged.
extern "C" symbol *jpatcher_uniqueglobalpatchername(object *p, symbol *name) {
    auto *table = static_cast<t_hashtab *>(object_findregistered(psyms().nobox, gensym("__pattr_marker_tab")));
    if (!name || !table) return name;
    // A name is usable when the lookup fails, meaning nobody has it, or when p itself is the
    // holder; a patcher thus never gets a number because of its own entry.
    auto free_or_mine = [&](symbol *s) {
        object *holder = nullptr;
        return hashtab_lookup(table, s, &holder) != 0 || holder == p;
    };
    if (free_or_mine(name)) return name;
    // Tries numbers from 1 upward, always on the original name. With "mix" and "mix[1]" held by
    // others the result is "mix[2]", not "mix[1][1]".
    for (long n = 1;; ++n) {
        symbol *s = gensym((std::string(name->name) + "[" + std::to_string(n) + "]").c_str());
        if (free_or_mine(s)) return s;
    }
}
