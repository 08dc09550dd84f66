// Styles and inherited style attributes: the style and inheritance records,
// the style tables and how a style is found by name, how a style attribute's
// value is resolved and set, the local/inherited flags and the global style
// with its built-in defaults.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/pending_services.h"
#include "graphics/styles_internal.h"
#include "graphics/theme_internal.h"
#include "kernel/model/attribute_epoch.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_colors.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_styles.h"
#include "kernel/model/attributes.h"

using qor::kernel::as_method;
using qor::kernel::fn_cast;
using qor::kernel::is_object;

namespace qor::graphics {

// The table is built on the first call and shared from then on. gensym returns the same pointer
// for the same text, so the code here compares names with == instead of comparing strings.
const style_symbols &ssyms() {
    static const style_symbols s = [] {
        style_symbols k{};
        k.empty = gensym("");
        k.style = gensym("style");
        k.parentstyle = gensym("parentstyle");
        k.inheritab = gensym("inheritab");
        k.default_ = gensym("default");
        k.global = gensym("global");
        k.stylemap = gensym("stylemap");
        k.stylemaptab = gensym("stylemaptab");
        k.fill = gensym("fill");
        k.get = gensym("get");
        k.set = gensym("set");
        k.paint = gensym("paint");
        k.save = gensym("save");
        k.rgba = gensym("rgba");
        k.dynamiccolor_default = gensym("dynamiccolor_default");
        k.defaultattr = gensym("defaultattr");
        k.setdefaultattr = gensym("setdefaultattr");
        k.style_attrlookup = gensym("style_attrlookup");
        k.style_getparent = gensym("style_getparent");
        k.jpatcher = gensym("jpatcher");
        k.pound_P = gensym("#P");
        k.styletab = gensym("__styletab__");
        k.styleoverride = gensym("styleoverride");
        k.type = gensym("type");
        k.color = gensym("color");
        k.color1 = gensym("color1");
        k.color2 = gensym("color2");
        k.angle = gensym("angle");
        k.proportion = gensym("proportion");
        k.autogradient = gensym("autogradient");
        k.pt1 = gensym("pt1");
        k.pt2 = gensym("pt2");
        k.gradient = gensym("gradient");
        k.dynamiccolor = gensym("dynamiccolor");
        k.name = gensym("name");
        k.multi = gensym("multi");
        k.classname = gensym("classname");
        k.nobox = gensym("nobox");
        k.fill_dictattrname = gensym("fill_dictattrname");
        k.fill_dictentryname = gensym("fill_dictentryname");
        k.bgfillcolor = gensym("bgfillcolor");
        k.bgcolor = gensym("bgcolor");
        k.selfsave = gensym("selfsave");
        k.invisible = gensym("invisible");
        k.stylealias = gensym("stylealias");
        k.aliaslegacy = gensym("aliaslegacy");
        k.setlegacyonly = gensym("setlegacyonly");
        k.label = gensym("label");
        k.category = gensym("category");
        k.undocumented = gensym("undocumented");
        k.getmethod = gensym("getmethod");
        k.setmethod = gensym("setmethod");
        k.get_default = gensym("get_default");
        k.set_default = gensym("set_default");
        k.get_filterset = gensym("get_filterset");
        k.getname = gensym("getname");
        k.long_ = gensym("long");
        k.float64 = gensym("float64");
        k.float32 = gensym("float32");
        k.symbol_ = gensym("symbol");
        k.atom_ = gensym("atom");
        k.object_ = gensym("object");
        k.pointer = gensym("pointer");
        k.char_ = gensym("char");
        k.jsave = gensym("jsave");
        k.jsave_internal = gensym("jsave_internal");
        k.subpatcher_template = gensym("subpatcher_template");
        k.fontname = gensym("fontname");
        k.fontsize = gensym("fontsize");
        k.fontface = gensym("fontface");
        k.textjustification = gensym("textjustification");
        k.centerjust = gensym("centerjust");
        k.attr_modified = gensym("attr_modified");
        return k;
    }();
    return s;
}

namespace {

// One row serves several users: make_classes declares an attribute from it, style_resetdefault
// stores its colour in the global style, and the dictionary functions write and read it by name.
// Components run from 0 to 1.
struct colour_row {
    const char *name;
    const char *label;
    const char *preview;
    double r, g, b, a;
};

// Turns byte components into the 0 to 1 range, so 74 / k255 is about 0.29. It is a double, so the
// division is not done in integers.
constexpr double k255 = 255.0;
// The order matters: fill_defaultgradient takes rows 0 and 2 by index, and style_defaultcolor_row
// hands the index to callers. Put a new row at the end, or adjust those indices.
const colour_row kColourRows[] = {
    {"bgcolor", "Object Background Color", "rect_fill", 74 / k255, 79 / k255, 77 / k255, 1},
    {"color", "Object Color", "", 205 / k255, 229 / k255, 232 / k255, 1},
    {"elementcolor", "Object Element Color", "circle_frame", 96 / k255, 98 / k255, 102 / k255, 1},
    {"accentcolor", "Object Accent Color", "horizontal_lines", 125 / k255, 127 / k255, 132 / k255, 1},
    {"selectioncolor", "Object Selection Color", "rect_fill", 208 / k255, 219 / k255, 89 / k255, 1},
    {"textcolor", "Comment Text Color", "text_letter", 0, 0, 0, 1},
    {"darkcolor", "Dark Color", "", 0, 0, 0, 1},
    {"textcolor_inverse", "Object Text Color", "text_letter", 235 / k255, 234 / k255, 238 / k255, 1},
    {"lightcolor", "Light Color", "", 235 / k255, 234 / k255, 238 / k255, 1},
    {"patchlinecolor", "Patchline Color", "diagonal_line", 0.65, 0.65, 0.65, 0.9},
    {"clearcolor", "Comment Background Color", "rect_fill", 1, 1, 1, 0},
    {"locked_bgcolor", "Locked Patcher Background Color", "rect_fill", 0.88, 0.88, 0.86, 1},
    {"bubble_outlinecolor", "Bubble Outline Color", "circle_frame", 0.75, 0.75, 0.75, 1},
    {"bubble_bgcolor", "Bubble Background Color", "circle_fill", 1, 1, 1, 1},
    {"stripecolor", "Background Stripe Color", "rect_fill", 79 / k255, 81 / k255, 79 / k255, 1},
    {"editing_bgcolor", "Unlocked Patcher Background Color", "rect_fill", 0.88, 0.88, 0.86, 1},
    {"syntax_objectcolor", "Syntax Object Name Color", "text_letter", 235 / k255, 234 / k255, 238 / k255, 1},
    {"syntax_attributecolor", "Syntax Attribute Name Color", "text_letter", 235 / k255, 234 / k255, 238 / k255, 1},
    {"syntax_attrargcolor", "Syntax Attribute Argument Color", "text_letter", 235 / k255, 234 / k255, 238 / k255, 1},
    {"syntax_objargcolor", "Syntax Object Argument Color", "text_letter", 235 / k255, 234 / k255, 238 / k255, 1},
};
constexpr long kColourRowCount = sizeof kColourRows / sizeof kColourRows[0];

// Doubles as the "initialised" mark: style_initclass returns early once it is set, and is_style
// and style_new refuse to work before that.
qorclass *g_style_class = nullptr;
qorclass *g_inheritab_class = nullptr;
t_hashtab *g_library = nullptr;
t_hashtab *g_factory = nullptr;
t_hashtab *g_hidden_factory = nullptr;
// The global style is reached through this pointer. style_initclass enters it in none of the three
// tables, so style_record_getparent has to handle its name separately.
style_record *g_global = nullptr;

// Writes four atoms, red, green, blue and alpha, so av must have room for four.
void colour_atoms(const colour_row &r, atom *av) {
    const t_jrgba c{r.r, r.g, r.b, r.a};
    jrgba_to_atoms(&c, av);
}

// --- Records -----------------------------------------------------------------

void inheritab_free(inheritab_record *x) {
    // The record owns both tables, and either may be missing: flags is made by flags_table on the
    // first flag written.
    if (x->fills) object_free(x->fills);
    if (x->flags) object_free(x->flags);
}

void *inheritab_new() { return object_alloc(g_inheritab_class); }

void style_record_free(style_record *x) {
    if (x->values) object_free(x->values);
}

void *style_notify(style_record *, symbol *, symbol *, void *, void *) { return nullptr; }

// Gives the next holder to ask once a style's own chain has no value. 0 comes with *next set; -1
// means no parent is named or it can't be found, and object_style_getter passes that on as its
// result. *next is cleared first, so a failure leaves no old pointer behind.
long style_record_getparent(style_record *x, object *resolving, object **next) {
    if (next) *next = nullptr;
    const style_symbols &s = ssyms();
    if (!x->parent || x->parent == s.empty) return -1;
    // A style without an owner (one a document brought) finds its parent
    // where the object being resolved finds its styles.
    object *context = x->owner || !is_object(resolving) ? &x->ob : resolving;
    // The global name is answered from g_global directly. Other names go through style_lookup,
    // which for an owned style searches the owner's table first and then the factory tables.
    object *p = x->parent == s.global ? &g_global->ob : style_lookup(context, x->parent);
    if (next) *next = p;
    return p ? 0 : -1;
}

// A style answers with itself when its local bit (1) for the attribute is set, else with null. It
// does not look at its parents.
object *style_record_attrlookup(style_record *x, symbol *attrname) {
    return (inheritab_getflags(&x->ob, attrname) & 1) ? &x->ob : nullptr;
}

void style_record_setvalueof_method(style_record *x, symbol *attrname, symbol *classname, long ac, atom *av) {
    style_setvalueof(&x->ob, attrname, classname, ac, av);
}

// Shared by "parentstyle" and "style": on a style record both names read the one parent field.
t_qor_err style_parent_get(style_record *x, object *, long *ac, atom **av) {
    atom a;
    atom_setsym(&a, x->parent ? x->parent : ssyms().empty);
    return put_atoms(1, &a, ac, av);
}

t_qor_err style_parent_set(style_record *x, object *, long ac, atom *av) {
    qor::kernel::attribute_values_changed();
    // An empty list or a first atom that is not a symbol clears the parent to the empty name, so
    // after a set the field is not left null by such input.
    x->parent = ac > 0 && atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : ssyms().empty;
    return 0;
}

// No field of style_record holds these values, hence the null accessors and offset 0. That is why
// style_class_setaccessors must run after the attributes have been added.
void add_style_attribute(qorclass *c, const char *name, symbol *type, long size) {
    // The accessors are replaced by the style ones, which keep the values
    // in the style's value dictionary.
    class_addattr(c, size == 1 ? attribute_new(name, type, 0, nullptr, nullptr)
                               : attr_offset_array_new(name, type, size, 0, nullptr, nullptr, 0, 0));
}

// Gives every attribute of the style class the style accessors, the two
// that name the parent excepted.
void style_class_setaccessors(qorclass *c) {
    const style_symbols &s = ssyms();
    long n = 0;
    symbol **names = nullptr;
    class_attr_getnames(c, &n, &names);
    for (long i = 0; i < n; ++i) {
        // These two live in the parent field, which chosen_style reads. With the style accessors a
        // set would land in the value dictionary and the chain would not follow it.
        if (names[i] == s.parentstyle || names[i] == s.style) continue;
        object *attr = class_attr_get(c, names[i]);
        attr_install(attr, true, as_method(object_style_getter));
        attr_install(attr, false, as_method(object_style_setter));
    }
    if (names) sysmem_freeptr(names);
}

// Order counts here: attributes are added first, then bgfillcolor is marked as a fill, then the
// accessors are swapped on whatever the class has by then. g_style_class is set last, when the
// class is complete and registered.
void make_classes() {
    const style_symbols &s = ssyms();
    g_inheritab_class = class_new("inheritab", as_method(inheritab_new), as_method(inheritab_free),
                                  sizeof(inheritab_record), nullptr, 0);
    class_register(s.nobox, g_inheritab_class);

    qorclass *c = class_new("style", nullptr, as_method(style_record_free), sizeof(style_record), nullptr, 0);
    add_style_attribute(c, "fontname", s.symbol_, 1);
    add_style_attribute(c, "fontsize", s.float64, 1);
    add_style_attribute(c, "fontface", s.char_, 1);
    add_style_attribute(c, "textjustification", s.char_, 1);
    add_style_attribute(c, "centerjust", s.char_, 1);
    for (const colour_row &r : kColourRows) {
        add_style_attribute(c, r.name, s.float64, 4);
        class_attr_addattr_parse(c, r.name, "paint", s.long_, 0, "1");
        // These five colours get "paint" but no "style" entry; the other rows get both.
        const bool plain = !std::strcmp(r.name, "clearcolor") || !std::strcmp(r.name, "locked_bgcolor") ||
                           !std::strcmp(r.name, "editing_bgcolor") || !std::strcmp(r.name, "lightcolor") ||
                           !std::strcmp(r.name, "darkcolor");
        if (!plain) class_attr_addattr_parse(c, r.name, "style", s.symbol_, 0, "rgba");
    }
    // These three have no row in kColourRows. style_resetdefault gives bgfillcolor a gradient;
    // gradientcolor and bordercolor get no built-in value there.
    for (const char *name : {"bgfillcolor", "gradientcolor", "bordercolor"}) {
        add_style_attribute(c, name, s.float64, 4);
        class_attr_addattr_parse(c, name, "paint", s.long_, 0, "1");
        class_attr_addattr_parse(c, name, "style", s.symbol_, 0, "rgba");
    }
    class_addattr(c, attribute_new("parentstyle", s.symbol_, 0x200, as_method(style_parent_get),
                                   as_method(style_parent_set)));
    class_addattr(c, attribute_new("style", s.symbol_, 0, as_method(style_parent_get), as_method(style_parent_set)));
    class_attr_setfill(c, "bgfillcolor", 0);
    // An attribute added after this call would keep its null accessors and bypass the value
    // dictionary.
    style_class_setaccessors(c);
    class_addmethod(c, as_method(style_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(style_appendtodictionary), "appendtodictionary", ARG_DIRECT, 0);
    class_addmethod(c, as_method(style_record_attrlookup), "style_attrlookup", ARG_DIRECT, 0);
    class_addmethod(c, as_method(style_record_getparent), "style_getparent", ARG_DIRECT, 0);
    class_addmethod(c, as_method(style_record_setvalueof_method), "style_setvalueof", ARG_DIRECT, 0);
    class_register(s.nobox, c);
    g_style_class = c;
}

// The flags table of an object, made when asked. It holds at most the
// class's style attributes, a few dozen, and every box of a patcher may have
// one: a small table (a 13-slot array of 120 bytes instead of the default
// 59-slot one of 488).
constexpr long kFlagSlots = 13;

// Null means the object has no inheritance record, or, without create, that no flag was ever
// stored for it. The callers hold style_mutex, since two threads could otherwise both make the
// table.
t_hashtab *flags_table(object *x, bool create) {
    inheritab_record *r = inheritab_of(x);
    if (!r) return nullptr;
    if (!r->flags && create) r->flags = hashtab_new(kFlagSlots);
    return r->flags;
}

// The "defaultattr" protocol of objects without an inheritance record.
bool uses_defaultattr(object *x, symbol *attrname) {
    // The marker sits on the attribute object, not on x: an attribute takes part when it has an
    // attribute of its own called "defaultattr".
    object *attr = object_attr_get(x, attrname);
    return attr && attr_has_attr(attr, ssyms().defaultattr);
}

// The user's style chain of one holder: its chosen style and that style's
// parents, the first that supplies the attribute, or null (cut or ended).
// *cut is set when the walk came back to a style already passed.
object *supplying_style(object *holder, object *x, symbol *n, bool *cut) {
    const style_symbols &s = ssyms();
    // The guard starts with the holder, so a style chain that leads back to it is cut. It also
    // refuses a further style after STYLE_CHAIN_LIMIT entries, and *cut is set in that case too.
    chain_guard guard;
    guard.take(holder);
    object *at = holder;
    for (;;) {
        // Example: a box uses style "a", whose parent is "b", and b alone has the value. The first
        // turn finds a, which lacks it; chosen_style(a) then gives "b", and b is returned. An
        // empty or unknown name ends the walk with null and *cut untouched, so the caller can go
        // on to the next parent.
        symbol *name = chosen_style(at);
        if (!name || name == s.empty) return nullptr;
        // A style without an owner (one a document brought) finds its parent
        // where the holder finds its styles.
        style_record *st = as_style(at);
        object *next = style_lookup(st && !st->owner ? holder : at, name);
        if (!next) return nullptr;
        if (!guard.take(next)) {
            *cut = true;
            return nullptr;
        }
        // x is passed along with the style because a multi style has a value only for certain
        // classes, and x's class is the one that counts.
        if (object_attr_get(next, n) && style_object_attr_containsvalue(next, x, n)) return next;
        at = next;
    }
}

// The value a non-style holder supplies itself.
t_qor_err holder_value(object *holder, symbol *n, long *ac, atom **av) {
    object *hattr = object_attr_get(holder, n);
    if (!hattr) return -1;
    // A fill is read by the fill code before accessors are considered, since its value is a
    // dictionary and not a plain list.
    if (attr_attr_long(hattr, ssyms().fill)) return object_style_fill_getvalueof(holder, n, ac, av);
    // The value the holder stores: through the accessor a style attribute
    // saved, else through the one in place when the holder's attribute is
    // not a style attribute of its class (yet), else the default one.
    method g = attr_attr_pointer(hattr, ssyms().get);
    if (!g) {
        method now = attr_current(hattr, true);
        // For a style attribute the accessor in place can be object_style_getter. Calling it here
        // would lead back to holder_value for the same holder without end, so the default getter
        // is used instead.
        g = now && !attribute_isstyleattr(hattr) ? now : attr_default(hattr, true);
    }
    return g ? call_getter(g, holder, hattr, ac, av) : -1;
}

// The deferred half of the style setter, on the main thread.
void style_setter_defer(object *x, symbol *attrname, short ac, atom *av) {
    qor::kernel::attribute_values_changed();
    const style_symbols &s = ssyms();
    // object_style_setter passes a clone when the value is a dictionary, and this function owns
    // it. It is remembered before the branches so that it is freed at the end on each path, also
    // when the attribute does not exist.
    t_dictionary *copied = single_dictionary(ac, av);
    object *attr = object_attr_get(x, attrname);
    if (attr) {
        if (style_record *st = as_style(x)) {
            // A style keeps its values in its value dictionary.
            style_setvalueof(x, attrname, st->classname, ac, av);
            // The flag goes with the value: style_getvalueof gives nothing for an attribute whose
            // local bit is clear, even if a value is stored.
            inheritab_setflag(x, attrname, 1, 1, 0);
        } else if (object_attr_dynamiccolor_setsym_setup(x, attrname, ac, av)) {
            // a theme colour's name: the theme-colour layer took it
        } else if (attr_attr_long(attr, s.fill)) {
            object_style_fill_setvalueof(x, attrname, ac, av);
        } else if (!object_attr_getinherited(x, attrname)) {
            object_attr_invoke_setter(x, attr, ac, av, 1);
        } else {
            long cac = 0;
            atom *cav = nullptr;
            // The value in effect is read before the setter runs, to compare with the new one. If
            // 12 is inherited and 12 is set, the attribute stays inherited and goes on following
            // its style; setting 14 makes it local.
            object_style_getter(x, attr, &cac, &cav);
            object_attr_invoke_setter(x, attr, ac, av, 1);
            if (!same_atoms(cac, cav, ac, av)) inheritab_setflag(x, attrname, 1, 1, 0);
            if (cav) sysmem_freeptr(cav);
        }
    }
    if (copied) object_free(copied);
}

}  // namespace

// Guards the flags tables of inheritance records. It is recursive, so a thread that holds it may
// call another flag function without blocking itself.
std::recursive_mutex &style_mutex() {
    static std::recursive_mutex m;
    return m;
}

qorclass *style_class() { return g_style_class; }
// Tests for exactly the style class, and gives false before style_initclass has run. The casts
// from object to style_record depend on this kind of test.
bool is_style(object *x) { return g_style_class && is_object(x) && object_class(x) == g_style_class; }
style_record *global_record() { return g_global; }
const char *default_colour_preview(long i) { return i >= 0 && i < kColourRowCount ? kColourRows[i].preview : ""; }
t_hashtab *library_table() { return g_library; }
t_hashtab *factory_table(bool hidden) { return hidden ? g_hidden_factory : g_factory; }

// The record is attached to the object under the name "inheritab". The class is checked before the
// cast, so another object stored under that name counts as no record.
inheritab_record *inheritab_of(object *x) {
    if (!is_object(x)) return nullptr;
    object *found = nullptr;
    if (object_obex_lookup(x, ssyms().inheritab, &found) != 0 || !is_object(found)) return nullptr;
    if (object_class(found) != g_inheritab_class) return nullptr;
    return reinterpret_cast<inheritab_record *>(found);
}

symbol *attr_name_of(object *attr) {
    return attr ? static_cast<symbol *>(object_method(attr, ssyms().getname)) : nullptr;
}

bool attr_has_attr(object *attr, symbol *name) { return attr && object_attr_get(attr, name) != nullptr; }

// Reads an attribute of an attribute, such as "stylemap". Null stands for missing, failed, empty
// or not a symbol. The atoms are allocated for this call and freed here; the symbol outlives them.
symbol *attr_attr_sym(object *attr, symbol *name) {
    if (!attr_has_attr(attr, name)) return nullptr;
    long ac = 0;
    atom *av = nullptr;
    symbol *out = nullptr;
    if (object_attr_getvalueof(attr, name, &ac, &av) == 0 && ac > 0 && atom_gettype(av) == ATOM_SYM)
        out = atom_getsym(av);
    if (av) sysmem_freeptr(av);
    return out;
}

// Missing, failed and empty all read as 0, so a caller can't tell an absent mark from one set to
// 0.
t_atom_long attr_attr_long(object *attr, symbol *name) {
    if (!attr_has_attr(attr, name)) return 0;
    long ac = 0;
    atom *av = nullptr;
    t_atom_long out = 0;
    if (object_attr_getvalueof(attr, name, &ac, &av) == 0 && ac > 0) out = atom_getlong(av);
    if (av) sysmem_freeptr(av);
    return out;
}

// Accessors saved on an attribute travel as an ATOM_OBJ that really holds a function pointer. It
// must be cast back and not treated as an object.
method attr_attr_pointer(object *attr, symbol *name) {
    if (!attr_has_attr(attr, name)) return nullptr;
    long ac = 0;
    atom *av = nullptr;
    method out = nullptr;
    if (object_attr_getvalueof(attr, name, &ac, &av) == 0 && ac > 0 && atom_gettype(av) == ATOM_OBJ)
        out = reinterpret_cast<method>(atom_getobj(av));
    if (av) sysmem_freeptr(av);
    return out;
}

// There are three accessors to keep apart: the one in place now (this), the default one
// (attr_default), and the one saved under "get" or "set" (attr_attr_pointer). On a style attribute
// the one in place may be a style accessor.
method attr_current(object *attr, bool getter) {
    const style_symbols &s = ssyms();
    return reinterpret_cast<method>(object_method(attr, s.getmethod, getter ? s.get : s.set));
}

method attr_default(object *attr, bool getter) {
    const style_symbols &s = ssyms();
    return reinterpret_cast<method>(object_method(attr, getter ? s.get_default : s.set_default));
}

void attr_install(object *attr, bool getter, method m) {
    const style_symbols &s = ssyms();
    if (attr) object_method(attr, s.setmethod, getter ? s.get : s.set, m);
}

// The method is called with exactly this signature, so an accessor installed on an attribute must
// take object, attribute, count and atoms in this form.
t_qor_err call_getter(method m, object *x, object *attr, long *ac, atom **av) {
    return fn_cast<t_qor_err (*)(object *, object *, long *, atom **)>(m)(x, attr, ac, av);
}

t_qor_err call_setter(method m, object *x, object *attr, long ac, atom *av) {
    return fn_cast<t_qor_err (*)(object *, object *, long, atom *)>(m)(x, attr, ac, av);
}

// For a style this is its parent, for other objects the style they use. That lets supplying_style
// walk from a box through its styles with one step. Objects without a style give the empty name.
symbol *chosen_style(object *x) {
    if (style_record *st = as_style(x)) return st->parent;
    symbol *name = nullptr;
    if (!is_object(x) || object_obex_lookupsym(x, ssyms().style, &name) != 0) return ssyms().empty;
    return name ? name : ssyms().empty;
}

std::vector<symbol *> style_attribute_names(qorclass *c) {
    std::vector<symbol *> out;
    if (!c) return out;
    const style_symbols &s = ssyms();
    long n = 0;
    symbol **names = nullptr;
    class_attr_getnames(c, &n, &names);
    for (long i = 0; i < n; ++i) {
        if (names[i] == s.style || names[i] == s.parentstyle) continue;
        if (attribute_isstyleattr(qor::kernel::class_attr_find(c, names[i]))) out.push_back(names[i]);
    }
    if (names) sysmem_freeptr(names);
    // Sorted by name, so the result does not depend on the order in which the class added its
    // attributes.
    std::sort(out.begin(), out.end(), [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
    return out;
}

// Works in two ways. With *ac > 0 and a buffer in *av, it fills the buffer and lowers *ac to what
// was copied: a buffer of 4 takes the first 4 of 9 atoms, and 3 atoms set *ac to 3. Otherwise it
// allocates n atoms, which the caller frees. Callers that want an allocation must start with *ac 0
// and *av null.
t_qor_err put_atoms(long n, const atom *src, long *ac, atom **av) {
    if (!ac || !av) return -1;
    char alloc = 0;
    if (*ac > 0 && *av) {
        if (n < *ac) *ac = n;
    } else {
        *ac = 0;
        *av = nullptr;
        if (n > 0 && atom_alloc_array(n, ac, av, &alloc) != 0) return -4;
        *ac = n;
    }
    if (*ac > 0) std::memcpy(*av, src, sizeof(atom) * static_cast<size_t>(*ac));
    return 0;
}


// An empty list counts as plain. Lists with an object in them are refused by style_setvalueof.
bool plain_atoms(long ac, const atom *av) {
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == ATOM_OBJ) return false;
    return true;
}

// Recognises a fill: exactly one atom, holding a dictionary. The pointer is borrowed; clone it to
// keep it beyond the life of the atoms or their owner.
t_dictionary *single_dictionary(long ac, const atom *av) {
    if (ac != 1 || !av || atom_gettype(av) != ATOM_OBJ) return nullptr;
    object *o = atom_getobj(av);
    if (!is_object(o) || object_classname(o) != gensym("dictionary")) return nullptr;
    return reinterpret_cast<t_dictionary *>(o);
}

// False means stop walking: the holder is null, was seen before, or the limit is reached. Without
// it two styles that name each other as parent would be followed forever.
bool chain_guard::take(const void *holder) {
    if (!holder || seen_.size() >= STYLE_CHAIN_LIMIT) return false;
    if (std::find(seen_.begin(), seen_.end(), holder) != seen_.end()) return false;
    seen_.push_back(holder);
    return true;
}

object *container_of(object *x) {
    if (!is_object(x)) return nullptr;
    object *p = nullptr;
    object_obex_lookup(x, ssyms().pound_P, &p);
    qorclass *c = object_class(x);
    // A box not linked through "#P" is asked for its patcher. A patcher is left out of this step,
    // although its class may be a box class.
    if (!is_object(p) && c && class_is_box(c) && object_classname(x) != ssyms().jpatcher)
        p = jbox_get_patcher(reinterpret_cast<t_jbox *>(x));
    // An object is not given as its own container, so a caller that climbs can't get stuck on it.
    return is_object(p) && p != x ? p : nullptr;
}

}  // namespace qor::graphics

using namespace qor::graphics;

extern "C" {

// --- Start-up, records and tables ---------------------------------------------

void style_initclass(void) {
    // Later calls do nothing. The steps below depend on each other: style_new needs the class, and
    // style_resetdefault returns at once without g_global.
    if (g_style_class) return;
    make_classes();
    g_library = hashtab_new(0);
    g_factory = hashtab_new(0);
    g_hidden_factory = hashtab_new(0);
    object *global = style_new(ssyms().global);
    g_global = as_style(global);
    style_resetdefault();
    // The object lists of the patcher layer ask their style questions by name.
    gensym("object_hasstyle")->binding = reinterpret_cast<void *>(&object_hasstyle);
    gensym("object_attr_isstyleattr")->binding = reinterpret_cast<void *>(&object_attr_isstyleattr);
    gensym("object_attr_getinherited")->binding = reinterpret_cast<void *>(&object_attr_getinherited);
    gensym("object_attr_style_isdefault")->binding = reinterpret_cast<void *>(&object_attr_style_isdefault);
    gensym("object_attr_attrname_forstylemap")->binding =
        reinterpret_cast<void *>(&object_attr_attrname_forstylemap);
}

// The new style is in no table and has no owner, so the caller has to enter it or free it. It
// starts single (multi 0), with the empty parent and its own value dictionary.
object *style_new(symbol *name) {
    if (!g_style_class) return nullptr;
    const style_symbols &s = ssyms();
    auto *x = static_cast<style_record *>(object_alloc(g_style_class));
    if (!x) return nullptr;
    x->multi = 0;
    x->name = name ? name : s.empty;
    x->parent = s.empty;
    x->classname = s.default_;
    x->owner = nullptr;
    x->values = dictionary_new();
    x->librarydirty = 0;
    x->mark = 0;
    // Without this record no local flag could be stored, and style_getvalueof would then give none
    // of the style's values.
    object *record = static_cast<object *>(inheritab_new());
    if (record) object_obex_store(x, s.inheritab, record);
    return &x->ob;
}

// Ignores an object that is not a style. It does not remove the style from any table, so the
// caller has to see to the entry.
void style_free(object *style) {
    qor::kernel::attribute_values_changed();
    if (is_style(style)) object_free(style);
}

object *style_getglobal(void) { return g_global ? &g_global->ob : nullptr; }

t_hashtab *style_getfactorytab(long hidden) { return factory_table(hidden != 0); }

// A style's context is its owner, null for a style without one; a patcher is its own context;
// another object has the patcher or object that contains it. Null leads to the library table and
// bare names.
object *style_context(object *x) {
    if (!is_object(x)) return nullptr;
    if (style_record *st = as_style(x)) return st->owner;
    if (object_classname(x) == ssyms().jpatcher) return x;
    return container_of(x);
}

// The key of a style in a patcher's table is made of the patcher's address, "|||" and the name;
// without a context it is the name alone. Two patchers can so have different styles called "blue".
// Code that enters or finds a patcher's style must use this key.
symbol *style_hash(object *context, symbol *name) {
    if (!name) return nullptr;
    object *p = style_context(context);
    if (!p) return name;
    char key[512];
    std::snprintf(key, sizeof key, "%p|||%s", static_cast<void *>(p), name->name);
    return gensym(key);
}

// Without create, a patcher that has no table of its own gives the library table. Pass create
// before entering a patcher's style, or it could land in the library.
t_hashtab *style_gethashtab(object *patcher, long create) {
    if (!is_object(patcher)) return g_library;
    object *found = nullptr;
    if (object_obex_lookup(patcher, ssyms().styletab, &found) == 0 && is_object(found))
        return reinterpret_cast<t_hashtab *>(found);
    if (!create) return g_library;
    t_hashtab *t = hashtab_new(0);
    if (!t) return g_library;
    object_obex_store(patcher, ssyms().styletab, obj(t));
    return t;
}

// Searches the context's own table first, then the factory table, then the hidden one, so a
// patcher's style hides a factory style of the same name. With a context the first key carries its
// address and does not match a bare library name; the factory tables are asked by bare name.
object *style_lookup(object *context, symbol *name) {
    if (!g_style_class || !name || name == ssyms().empty) return nullptr;
    object *p = style_context(context);
    t_hashtab *table = context ? style_gethashtab(p, 0) : g_library;
    symbol *key = p ? style_hash(p, name) : name;
    object *found = nullptr;
    if (table && hashtab_lookup(table, key, &found) == 0 && is_style(found)) return found;
    if (hashtab_lookup(g_factory, name, &found) == 0 && is_style(found)) return found;
    if (hashtab_lookup(g_hidden_factory, name, &found) == 0 && is_style(found)) return found;
    return nullptr;
}

// This and the small accessors below accept an object that is not a style: the getters then give
// null or 0 and the setters leave it alone.
symbol *style_getname(object *style) {
    style_record *st = as_style(style);
    return st ? st->name : nullptr;
}
symbol *style_getparentname(object *style) {
    style_record *st = as_style(style);
    return st ? st->parent : nullptr;
}
// A null parent is stored as the empty name, which chosen_style's callers take as the end of the
// chain.
void style_setparentname(object *style, symbol *parent) {
    qor::kernel::attribute_values_changed();
    if (style_record *st = as_style(style)) st->parent = parent ? parent : ssyms().empty;
}
long style_getmulti(object *style) {
    style_record *st = as_style(style);
    return st ? st->multi : 0;
}
// Stored values keep their keys when this changes. A multi style is read by class name, so a value
// kept under "default" by a single style is not found for a "button" after the switch.
void style_setmulti(object *style, long multi) {
    if (style_record *st = as_style(style)) st->multi = multi ? 1 : 0;
}
// The style keeps ownership: do not free the result.
t_dictionary *style_getvalues(object *style) {
    style_record *st = as_style(style);
    return st ? st->values : nullptr;
}
char style_getmark(object *style) {
    style_record *st = as_style(style);
    return st ? st->mark : 0;
}
void style_setmark(object *style, char mark) {
    if (style_record *st = as_style(style)) st->mark = mark;
}

// Stores the value but not the local flag. The caller sets bit 1 with inheritab_setflag, as
// style_resetdefault does, or style_getvalueof will refuse the attribute.
void style_setvalueof(object *style, symbol *attrname, symbol *classname, long ac, atom *av) {
    qor::kernel::attribute_values_changed();
    style_record *st = as_style(style);
    if (!st || !attrname) return;
    const style_symbols &s = ssyms();
    object *found = nullptr;
    t_dictionary *group = nullptr;
    if (dictionary_getdictionary(st->values, attrname, &found) == 0 && found)
        group = reinterpret_cast<t_dictionary *>(found);
    // Values are kept two levels deep: attribute name, then class key, then the value. The group
    // for an attribute is made with its first value and belongs to the style's dictionary from
    // then on.
    if (!group) {
        group = dictionary_new();
        dictionary_appenddictionary(st->values, attrname, obj(group));
    }
    // A multi style keeps one value per class: "color" set for "button" goes under "button". A
    // single style keeps one value under "default", whatever class was given, and merely notes
    // that class at the end.
    symbol *key = st->multi ? (classname ? classname : s.default_) : s.default_;
    // A fill is cloned, so the caller still owns its dictionary and may free it straight away, as
    // style_resetdefault does.
    if (t_dictionary *d = single_dictionary(ac, av))
        dictionary_appenddictionary(group, key, obj(dictionary_clone(d)));
    else if (plain_atoms(ac, av))
        dictionary_appendatoms(group, key, ac, av);
    else
        return;  // objects in a list belong to their caller: no style value
    if (!st->multi && classname) st->classname = classname;
}

// ownname is the attribute read on x; attrname is the style's name for it, which differs when a
// stylemap is used. A null x asks for the stored value as it is. Returns 0, or -1 with no value;
// the *ac and *av rules are those of put_atoms.
long style_getvalueof(object *style, symbol *attrname, symbol *ownname, symbol *classname, long *ac, atom **av,
                      object *x) {
    style_record *st = as_style(style);
    if (!st || !attrname || !ac || !av) return -1;
    if (!(inheritab_getflags(style, attrname) & 1)) return -1;
    object *found = nullptr;
    if (dictionary_getdictionary(st->values, attrname, &found) != 0 || !found) return -1;
    auto *group = reinterpret_cast<t_dictionary *>(found);
    long vac = 0;
    atom *vav = nullptr;
    // The class's own value comes first. A multi style without one has no value for that class,
    // while a single style falls back on its first key, normally "default".
    if (!classname || dictionary_getatoms(group, classname, &vac, &vav) != 0) {
        vac = 0;
        vav = nullptr;
        if (st->multi) return -1;
        long n = 0;
        symbol **keys = nullptr;
        dictionary_getkeys_ordered(group, &n, &keys);
        if (n > 0) dictionary_getatoms(group, keys[0], &vac, &vav);
        if (keys) dictionary_freekeys(group, n, keys);
        if (!vav) return -1;
    }
    if (t_dictionary *fill = single_dictionary(vac, vav)) {
        const style_symbols &s = ssyms();
        // The attribute being read decides: a fill takes the fill, a plain
        // colour mapped onto a fill takes its colour.
        bool wants_fill = !x;
        if (x) {
            // Example: a plain colour attribute mapped to "bgfillcolor" finds a fill in the style.
            // Its own attribute is not a fill, so it gets the fill's colour and not the
            // dictionary.
            object *own = ownname ? object_attr_get(x, ownname) : nullptr;
            wants_fill = attr_attr_long(own ? own : object_attr_get(x, attrname), s.fill) != 0;
        }
        // A buffer of exactly four atoms is taken as a request for a colour, so the caller gets
        // numbers even when the attribute is a fill.
        if (*ac == 4 && *av) {
            long cac = 0;
            atom *cav = nullptr;
            if (dictionary_getatoms(fill, s.color, &cac, &cav) != 0 || cac < 1) {
                *ac = 0;  // a fill without a colour gives none
                return -1;
            }
            return put_atoms(std::min(cac, 4L), cav, ac, av) == 0 ? 0 : -1;
        }
        // Copies the atom, not the dictionary in it: the caller gets the style's own fill. It must
        // not free it, nor use it after the value is replaced.
        if (wants_fill) return put_atoms(vac, vav, ac, av) == 0 ? 0 : -1;
        long cac = 0;
        atom *cav = nullptr;
        if (dictionary_getatoms(fill, s.color, &cac, &cav) != 0) return -1;
        return put_atoms(std::min(cac, 4L), cav, ac, av) == 0 ? 0 : -1;
    }
    return put_atoms(vac, vav, ac, av) == 0 ? 0 : -1;
}

// Tells whether a holder would supply the attribute to x. An object that is not a style answers by
// its local flag alone. A style also needs a stored value, and a multi style one for x's class;
// with x null a multi style answers no.
long style_object_attr_containsvalue(object *holder, object *x, symbol *attrname) {
    style_record *st = as_style(holder);
    if (!st) return (inheritab_getflags(holder, attrname) & 1) ? 1 : 0;
    // The global style says yes to every attribute, so a search that reaches it ends there.
    // Whether it has a value shows afterwards, when style_getvalueof returns 0 or -1.
    if (st == g_global) return 1;
    if (!(inheritab_getflags(holder, attrname) & 1)) return 0;
    object *found = nullptr;
    if (dictionary_getdictionary(st->values, attrname, &found) != 0 || !found) return 0;
    if (!st->multi) return 1;
    symbol *cls = x ? object_classname(x) : nullptr;
    return cls && dictionary_hasentry(reinterpret_cast<t_dictionary *>(found), cls) ? 1 : 0;
}

// --- The accessors --------------------------------------------------------------

t_qor_err object_style_getter(object *x, object *attr, long *ac, atom **av) {
    if (!is_object(x) || !attr || !ac || !av) return -1;
    const style_symbols &s = ssyms();
    symbol *own = attr_name_of(attr);
    if (!own) return -1;
    symbol *n = own;
    // The style's name for the attribute is used just while it is inherited. A local value is
    // stored on x under its own name and has to be read by that name.
    if (!(inheritab_getflags(x, own) & 1)) {
        symbol *mapped = attr_attr_sym(attr, s.stylemap);
        if (mapped && mapped != s.empty) n = mapped;
    }
    symbol *classname = object_classname(x);
    // Two walks are nested, each with a guard: this one goes from x along the "style_getparent"
    // methods, and supplying_style follows the styles chosen by each start.
    chain_guard starts;
    object *start = x;
    while (start && starts.take(start)) {
        object *holder = start;
        // Each start is asked for its own value first, then its style chain. For a box with
        // "color" inherited and a style "a" that lacks it, both fail, and the search moves on to
        // the box's parent.
        if (!(object_attr_get(holder, n) && style_object_attr_containsvalue(holder, x, n))) {
            bool cut = false;
            holder = supplying_style(start, x, n, &cut);
            // A looping style chain fails the whole read. The search does not go on to the
            // parents, so no inherited value covers up the loop.
            if (cut) return -1;
        }
        if (holder) {
            if (is_style(holder)) return style_getvalueof(holder, n, own, classname, ac, av, x);
            return holder_value(holder, n, ac, av);
        }
        method parent = object_getmethod(start, s.style_getparent);
        if (!parent) return -1;
        object *next = nullptr;
        auto r = reinterpret_cast<intptr_t>(
            fn_cast<void *(*)(object *, object *, object **)>(parent)(start, x, &next));
        // A nonzero result is handed back as the error. A result of 0 with a null next ends the
        // loop, and the read fails with -1.
        if (r) return static_cast<t_qor_err>(r);
        start = next;
    }
    return -1;
}

// Checks the arguments and hands the work to style_setter_defer, so 0 means the request was
// accepted, not that the value has been stored.
t_qor_err object_style_setter(object *x, object *attr, long ac, atom *av) {
    if (!is_object(x) || !attr) return -1;
    symbol *name = attr_name_of(attr);
    if (!name) return -1;
    atom copy;
    atom *args = av;
    if (t_dictionary *d = single_dictionary(ac, av)) {
        // The caller may free its own dictionary as soon as this returns.
        atom_setobj(&copy, obj(dictionary_clone(d)));
        // The clone passes to style_setter_defer, which frees it. For other values the caller's
        // atoms are passed on.
        args = &copy;
    }
    // The deferred call carries its count in a short. A longer list is cut to 32767 atoms, as the
    // cast would otherwise wrap the count.
    if (ac > 32767) ac = 32767;
    defer(x, as_method(style_setter_defer), name, static_cast<short>(ac), args);
    return 0;
}

// Calls the setter saved under "set", not the one in place, which may be object_style_setter and
// would queue the same work again. With usedefault the attribute's default setter is the second
// choice. No setter at all gives 0, not an error.
t_qor_err object_attr_invoke_setter(object *x, object *attr, long ac, atom *av, long usedefault) {
    qor::kernel::attribute_values_changed();
    if (!attr) return -1;
    if (method m = attr_attr_pointer(attr, ssyms().set)) return call_setter(m, x, attr, ac, av);
    if (!usedefault) return 0;
    method m = attr_default(attr, false);
    return m ? call_setter(m, x, attr, ac, av) : 0;
}

// --- Local and inherited --------------------------------------------------------

long inheritab_getflags(object *x, symbol *attrname) {
    if (!attrname) return 0;
    if (inheritab_of(x)) {
        std::lock_guard<std::recursive_mutex> hold(style_mutex());
        // Asked without create, so reading a flag does not make a table. No table and no entry
        // both mean 0, that is, inherited.
        t_hashtab *t = flags_table(x, false);
        t_atom_long v = 0;
        if (t && hashtab_lookuplong(t, attrname, &v) == 0) return static_cast<long>(v);
        return 0;
    }
    if (is_object(x) && uses_defaultattr(x, attrname)) {
        // The object's method answers the opposite question, whether the attribute is at its
        // default, so a nonzero answer becomes 0 and a zero answer becomes the local bit 1.
        if (method m = object_getmethod(x, ssyms().defaultattr))
            return fn_cast<long (*)(object *)>(m)(x) ? 0 : 1;
    }
    return 0;
}

// Sets or clears the given bits and leaves the others as they are. Bit 1 means the attribute has a
// local value. An object without a record can take this bit alone, through its own method.
void inheritab_setflag(object *x, symbol *attrname, long bits, long set, long notify) {
    qor::kernel::attribute_values_changed();
    if (!attrname) return;
    if (inheritab_of(x)) {
        {
            std::lock_guard<std::recursive_mutex> hold(style_mutex());
            t_hashtab *t = flags_table(x, true);
            if (!t) return;
            t_atom_long v = 0;
            hashtab_lookuplong(t, attrname, &v);
            v = set ? (v | bits) : (v & ~static_cast<t_atom_long>(bits));
            // Entries that reach 0 are deleted, which keeps the table small. Clearing bit 1 turns
            // a 3 into a stored 2, but removes an entry that was 1.
            if (v == 0)
                hashtab_delete(t, attrname);
            else
                hashtab_storelong(t, attrname, v);
        }
        // The lock ends with the block above, so whatever the touch sets off does not run while
        // the flags are locked.
        if (notify) object_attr_touch(x, attrname);
        return;
    }
    if (!(bits & 1) || !is_object(x) || !uses_defaultattr(x, attrname)) return;
    // The object's own methods take the flag (1: inherited) and whether to
    // redraw; the attribute is the one its "defaultattr" attribute names.
    if (method m = object_getmethod(x, ssyms().setdefaultattr))
        fn_cast<void (*)(object *, long, long)>(m)(x, set ? 0 : 1, notify);
}

// Turns the local bit round: 1 when inherited, which includes an object with neither a record nor
// the "defaultattr" protocol.
long object_attr_getinherited(object *x, symbol *attrname) { return (inheritab_getflags(x, attrname) & 1) ? 0 : 1; }

// The flag is set with notify 0 and the touch is made here. It so happens once, and also for
// objects without a record, which inheritab_setflag itself does not touch.
void object_attr_setinherited(object *x, symbol *attrname, long inherited, long touch) {
    inheritab_setflag(x, attrname, 1, inherited ? 0 : 1, 0);
    if (touch) object_attr_touch(x, attrname);
}

// An object without a record gives 0, since it has nothing to inherit with; a record whose table
// was never made gives 1, as no flag was ever set.
long object_attr_allinherited(object *x) {
    if (!inheritab_of(x)) return 0;
    std::lock_guard<std::recursive_mutex> hold(style_mutex());
    t_hashtab *t = flags_table(x, false);
    if (!t) return 1;
    const style_symbols &s = ssyms();
    long n = 0;
    symbol **keys = nullptr;
    hashtab_getkeys(t, &n, &keys);
    long all = 1;
    for (long i = 0; i < n && all; ++i) {
        // The style an object uses is its own choice and not a styled value, so these two do not
        // count as local.
        if (keys[i] == s.style || keys[i] == s.parentstyle) continue;
        t_atom_long v = 0;
        if (hashtab_lookuplong(t, keys[i], &v) == 0 && (v & 1)) all = 0;
    }
    if (keys) sysmem_freeptr(keys);
    return all;
}

// --- The global style -------------------------------------------------------------

long style_defaultcolor_count(void) { return kColourRowCount; }

// Returns 1 and fills the outputs that are not null, or 0 for an index out of range, leaving them
// untouched. Callers can step up from 0 until it returns 0.
long style_defaultcolor_row(long i, symbol **name, const char **label, t_jrgba *color) {
    if (i < 0 || i >= kColourRowCount) return 0;
    const colour_row &r = kColourRows[i];
    if (name) *name = gensym(r.name);
    if (label) *label = r.label;
    if (color) *color = t_jrgba{r.r, r.g, r.b, r.a};
    return 1;
}

// The caller owns the result and frees it. "color" repeats color2, since it is what a plain colour
// attribute gets when it reads this fill.
t_dictionary *fill_defaultgradient(void) {
    const style_symbols &s = ssyms();
    t_dictionary *d = dictionary_new();
    atom elem[4], bg[4];
    colour_atoms(kColourRows[2], elem);
    colour_atoms(kColourRows[0], bg);
    dictionary_appendsym(d, s.type, s.gradient);
    dictionary_appendatoms(d, s.color1, 4, elem);
    dictionary_appendatoms(d, s.color2, 4, bg);
    dictionary_appendatoms(d, s.color, 4, bg);
    dictionary_appendfloat(d, s.angle, 270.0);
    dictionary_appendfloat(d, s.proportion, 0.39);
    return d;
}

void style_resetdefault(void) {
    if (!g_global) return;
    const style_symbols &s = ssyms();
    object *g = &g_global->ob;
    // Value and flag are written together, because a value without its local bit can't be read.
    // The global style is single, so the values are kept under "default".
    const auto put = [&](symbol *n, long ac, atom *av) {
        style_setvalueof(g, n, s.default_, ac, av);
        inheritab_setflag(g, n, 1, 1, 0);
    };
    atom a;
    symbol *font = interface_preferences_getdefaultfontname();
    atom_setsym(&a, font ? font : gensym("Arial"));
    put(s.fontname, 1, &a);
    double size = interface_preferences_getdefaultfontsize();
    // A preference of 0 or less is replaced by 12.
    atom_setfloat(&a, size > 0 ? size : 12.0);
    put(s.fontsize, 1, &a);
    atom_setlong(&a, 0);
    put(s.fontface, 1, &a);
    put(s.textjustification, 1, &a);
    atom_setlong(&a, 1);
    put(s.centerjust, 1, &a);
    for (const colour_row &r : kColourRows) {
        atom c[4];
        colour_atoms(r, c);
        put(gensym(r.name), 4, c);
    }
    t_dictionary *fill = fill_defaultgradient();
    atom_setobj(&a, obj(fill));
    put(s.bgfillcolor, 1, &a);
    // style_setvalueof stored a clone, so this dictionary is still owned here.
    object_free(fill);
}

// Replaces a value of the global style without setting its flag. An attribute that
// style_resetdefault did not already mark as local would stay unreadable.
void style_setdefaultvalue(symbol *attrname, long ac, atom *av) {
    if (!g_global || !attrname || ac < 0) return;
    const style_symbols &s = ssyms();
    // A flat gradient list has the word "gradient" at 0, color1 at 1 to 4, color2 at 5 to 8, and
    // optionally the angle at 9 and the proportion at 10. Nine atoms is therefore the shortest: it
    // gets angle 270 and proportion 0.39, the same as fill_defaultgradient.
    if (ac > 8 && atom_gettype(av) == ATOM_SYM && atom_getsym(av) == s.gradient) {
        t_dictionary *fill = dictionary_new();
        dictionary_appendsym(fill, s.type, s.gradient);
        dictionary_appendatoms(fill, s.color1, 4, av + 1);
        dictionary_appendatoms(fill, s.color2, 4, av + 5);
        dictionary_appendatoms(fill, s.color, 4, av + 5);
        dictionary_appendfloat(fill, s.angle, ac > 9 ? atom_getfloat(av + 9) : 270.0);
        dictionary_appendfloat(fill, s.proportion, ac > 10 ? atom_getfloat(av + 10) : 0.39);
        atom a;
        atom_setobj(&a, obj(fill));
        style_setvalueof(&g_global->ob, attrname, s.default_, 1, &a);
        object_free(fill);
        return;
    }
    style_setvalueof(&g_global->ob, attrname, s.default_, ac, av);
    char id[256];
    std::snprintf(id, sizeof id, "theme_%s", attrname->name);
    symbol *theme = gensym(id);
    // A colour known to the theme as "theme_" plus the attribute name is kept in step with the
    // global style. For an attribute without such a colour, such as a font, the work ends here.
    if (!jcolor_lookup(theme)) return;
    double c[4] = {0, 0, 0, 0};
    for (long i = 0; i < 4 && i < ac; ++i) c[i] = atom_getfloat(av + i);
    const t_jrgba on{c[0], c[1], c[2], c[3]};
    jcolor_setcolor(theme, &on, nullptr);
}

void style_defaultcolors_appendtodictionary(t_dictionary *d) {
    if (!d || !g_global) return;
    for (const colour_row &r : kColourRows) {
        long ac = 0;
        atom *av = nullptr;
        symbol *n = gensym(r.name);
        if (style_getvalueof(&g_global->ob, n, n, ssyms().default_, &ac, &av, nullptr) == 0 && ac > 0) {
            // Written out as four floats whatever was stored; a missing alpha becomes 1, opaque.
            double c[4] = {0, 0, 0, 1};
            for (long i = 0; i < 4 && i < ac; ++i) c[i] = atom_getfloat(av + i);
            atom out[4];
            for (long i = 0; i < 4; ++i) atom_setfloat(out + i, c[i]);
            dictionary_appendatoms(d, n, 4, out);
        }
        if (av) sysmem_freeptr(av);
    }
    // The read below gives the style's own fill and not a copy, so the lock is held until the fill
    // has been written to d.
    object_attr_lock(&g_global->ob);
    long ac = 0;
    atom *av = nullptr;
    symbol *f = ssyms().bgfillcolor;
    if (style_getvalueof(&g_global->ob, f, f, ssyms().default_, &ac, &av, nullptr) == 0)
        if (t_dictionary *fill = single_dictionary(ac, av)) fill_appendtodictionary(fill, f, d);
    // Frees the atom array alone. The fill it points to belongs to the global style.
    if (av) sysmem_freeptr(av);
    object_attr_unlock(&g_global->ob);
}

void style_defaultcolors_fromdictionary(t_dictionary *d) {
    if (!d || !g_global) return;
    const style_symbols &s = ssyms();
    for (const colour_row &r : kColourRows) {
        // These two are written by style_defaultcolors_appendtodictionary but not read back, so
        // they keep their present values.
        if (!std::strcmp(r.name, "lightcolor") || !std::strcmp(r.name, "darkcolor")) continue;
        symbol *n = gensym(r.name);
        long ac = 0;
        atom *av = nullptr;
        // Only a colour (3 or 4 numbers) is taken: the file may come from anywhere.
        if (dictionary_getatoms(d, n, &ac, &av) != 0 || !qor::graphics::colour_numbers(ac, av)) continue;
        double c[4] = {0, 0, 0, 1};
        for (long i = 0; i < 4 && i < ac; ++i) {
            c[i] = atom_getfloat(av + i);
            // Integers are taken as 0 to 255 and floats as 0 to 1, decided for each number: the
            // integer 128 becomes about 0.502, and 0.5 stays as it is.
            if (atom_gettype(av + i) == ATOM_LONG) c[i] /= 255.0;
        }
        atom out[4];
        for (long i = 0; i < 4; ++i) atom_setfloat(out + i, c[i]);
        style_setvalueof(&g_global->ob, n, s.default_, 4, out);
        char id[256];
        std::snprintf(id, sizeof id, "theme_%s", r.name);
        const t_jrgba colour{c[0], c[1], c[2], c[3]};
        jcolor_newnotify(gensym(id), &colour, &colour, 1, r.label, "Qor Theme Colors", "essential");
    }
    symbol *type = nullptr;
    // The type key decides whether there is a fill at all. Without it the present bgfillcolor
    // stays, even if its colour keys are in the dictionary.
    if (dictionary_getsym(d, gensym("bgfillcolor_type"), &type) == 0 && type) {
        t_dictionary *fill = dictionary_new();
        dictionary_appendsym(fill, s.type, type);
        long ac = 0;
        atom *av = nullptr;
        if (dictionary_getatoms(d, gensym("bgfillcolor_color1"), &ac, &av) == 0 && qor::graphics::colour_numbers(ac, av))
            dictionary_appendatoms(fill, s.color1, ac, av);
        if (dictionary_getatoms(d, gensym("bgfillcolor_color2"), &ac, &av) == 0 && qor::graphics::colour_numbers(ac, av)) {
            // As in the default gradient, "color" follows color2. If color2 is missing or not a
            // colour, neither is written.
            dictionary_appendatoms(fill, s.color2, ac, av);
            dictionary_appendatoms(fill, s.color, ac, av);
        }
        double v = 0;
        // Missing keys get the same angle and proportion as fill_defaultgradient, so change these
        // numbers in both places and in style_setdefaultvalue.
        dictionary_getdeffloat(d, gensym("bgfillcolor_angle"), &v, 270.0);
        dictionary_appendfloat(fill, s.angle, v);
        dictionary_getdeffloat(d, gensym("bgfillcolor_proportion"), &v, 0.39);
        dictionary_appendfloat(fill, s.proportion, v);
        atom a;
        atom_setobj(&a, obj(fill));
        style_setvalueof(&g_global->ob, s.bgfillcolor, s.default_, 1, &a);
        object_free(fill);
    }
}

}  // extern "C"
