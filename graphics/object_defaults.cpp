// The object defaults: a registry of the user's defaults of class attributes
// declared with "defaultname", bound to "defs", and the named defaults a
// patcher may keep for the boxes inside it. A changed default reaches every
// client of its defaults object, which sets it on the objects that still show
// the old default; objects with a value of their own keep it.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/pending_services.h"
#include "formats/dictionary.h"
#include "kernel/foundation/atoms.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_defaults.h"
#include "qor/qor_dynamiccolors.h"

namespace {

using qor::kernel::as_method;

// One default attribute of a defaults object.
struct default_entry {
    // Both names repeat the map key, so code that holds just an entry, such as defaults_attr_set,
    // can build the key and the update record from it.
    symbol *classname = nullptr;
    symbol *attrname = nullptr;
    object *attr = nullptr;  // the instance attribute "<class>_<attribute>"
    std::vector<atom> value;
};

using od_key = std::pair<symbol *, symbol *>;  // class name, attribute name

struct t_defaults {
    // Must stay the first member: as_defaults turns an object pointer into a t_defaults pointer by
    // a plain cast.
    object ob;
    std::map<od_key, default_entry> *defaults;  // the class table
    std::map<symbol *, od_key> *byname;         // default attribute name -> key
    // A flag, not a depth count: a second begin changes nothing and the first end closes the
    // transaction.
    long intransaction;
    std::map<od_key, t_defaults_update *> *updates;  // null outside transactions
};

// Set as the last step of make_class; until then as_defaults answers null for everything.
qorclass *s_defaults_class = nullptr;
// The one shared registry, made on demand by defaults_getinstance. Patchers' own defaults objects
// have the same class but are not stored here.
t_defaults *s_registry = nullptr;
// The value each registered default had when it was registered.
std::map<symbol *, std::vector<atom>> *s_registered = nullptr;
bool s_changed = false;  // the user changed a default of the registry

// The gate for the public functions, which take plain object pointers: null, or an object of
// another class, becomes null and the caller gives up.
t_defaults *as_defaults(object *x) {
    return x && s_defaults_class && object_class(x) == s_defaults_class ? reinterpret_cast<t_defaults *>(x) : nullptr;
}

// The copy comes from sysmem_newptr and must be released with sysmem_freeptr, as update_free does.
// Zero atoms give null, which update_free skips.
atom *copy_atoms(const atom *av, long ac) {
    if (ac <= 0 || !av) return nullptr;
    auto *out = reinterpret_cast<atom *>(sysmem_newptr(static_cast<t_ptr_size>(ac) * sizeof(atom)));
    if (out) std::memcpy(out, av, static_cast<std::size_t>(ac) * sizeof(atom));
    return out;
}

// For records made inside a transaction, which own both arrays. The record defaults_attr_set
// builds on the stack borrows its arrays and must not come here.
void update_free(t_defaults_update *u) {
    if (!u) return;
    if (u->oldav) sysmem_freeptr(u->oldav);
    if (u->newav) sysmem_freeptr(u->newav);
    sysmem_freeptr(u);
}

void free_updates(t_defaults *x) {
    if (!x->updates) return;
    for (auto &kv : *x->updates) update_free(kv.second);
    delete x->updates;
    x->updates = nullptr;
}

// The pointer stays valid while other defaults are added, since std::map does not move its
// elements.
default_entry *find(t_defaults *x, symbol *classname, symbol *attrname) {
    if (!x || !x->defaults) return nullptr;
    auto it = x->defaults->find({classname, attrname});
    return it == x->defaults->end() ? nullptr : &it->second;
}

// An attribute object yields just its full name, so the lookup takes two steps: byname turns
// "<class>_<attribute>" into the key, and the key finds the entry.
default_entry *find_by_attr(t_defaults *x, object *attr) {
    if (!x || !attr || !x->byname) return nullptr;
    auto *name = static_cast<symbol *>(object_method(attr, S("getname")));
    auto it = x->byname->find(name);
    return it == x->byname->end() ? nullptr : find(x, it->second.first, it->second.second);
}

// Mirrors the value into the attribute's "value" for whoever shows it.
void mirror_value(t_defaults *x, const default_entry &e) {
    // The entry's vector is the real value and this is a copy for display, so code that changes
    // e.value calls this afterwards.
    if (!e.attr) return;
    auto *name = static_cast<symbol *>(object_method(e.attr, S("getname")));
    object_attr_attr_setvalueof(x, name, S("value"), static_cast<long>(e.value.size()),
                                const_cast<atom *>(e.value.data()));
}


// Hands out a copy the receiver has to free. For an empty value it sets the count to 0 and leaves
// av untouched, so callers that test av must clear it first.
t_qor_err answer(const std::vector<atom> &value, long *ac, atom **av) {
    char alloc = 0;
    if (value.empty()) {
        if (ac) *ac = 0;
        return 0;
    }
    if (t_qor_err r = static_cast<t_qor_err>(atom_alloc_array(static_cast<long>(value.size()), ac, av, &alloc)))
        return r;
    std::memcpy(*av, value.data(), value.size() * sizeof(atom));
    return 0;
}

// A list held in an object (one answering "getatoms", "setatoms",
// "copyatoms" and "getsize") as a prototype's entry: the defaults keep its
// atoms, not the object, which belongs to the prototype.
bool prototype_list(t_dictionary *proto, symbol *key, std::vector<atom> *out) {
    object *o = nullptr;
    if (!proto || !dictionary_hasentry(proto, key) || dictionary_getobject(proto, key, &o) != 0 ||
        !qor::kernel::is_object(o))
        return false;
    // All four methods must be present before the object counts as a list; an object stored for
    // another reason is rejected here.
    for (const char *m : {"getatoms", "setatoms", "copyatoms", "getsize"})
        if (!zgetfn(o, S(m))) return false;
    long n = 0;
    atom *items = nullptr;
    // The items are borrowed from the object, so they are copied into out before returning. An
    // empty list still answers true, with out cleared.
    object_method(o, S("getatoms"), &n, &items);
    if (n > 0 && items)
        out->assign(items, items + n);
    else
        out->clear();
    return true;
}

// The class attribute's "defaultname" value, else its class's prototype entry.
std::vector<atom> registered_value(qorclass *c, symbol *attrname, object *classattr) {
    std::vector<atom> out;
    long ac = 0;
    atom *av = nullptr;
    t_dictionary *proto = dictionary_prototypefromclass(c);
    // The prototype wins over the class attribute: first a list object, then plain atoms, and
    // "defaultname" is asked last. An empty list object ends the search with an empty value.
    if (prototype_list(proto, attrname, &out)) return out;
    if (proto && dictionary_hasentry(proto, attrname) && dictionary_getatoms(proto, attrname, &ac, &av) == 0 && ac > 0)
        out.assign(av, av + ac);
    else if (classattr && object_attr_getvalueof(classattr, S("defaultname"), &ac, &av) == 0 && ac > 0 && av) {
        out.assign(av, av + ac);
        // This array was allocated for the caller and must be freed, unlike the prototype's atoms
        // above, which are copied and left alone.
        sysmem_freeptr(av);
    }
    return out;
}

// The patcher's defaults come first, as "Patcher"; a class with a picture of
// its own ("<class>.svg" where files are found) is listed under it, except
// in a runtime application, which has none.
symbol *category_of(symbol *classname) {
    if (classname == S("jpatcher")) return S("Patcher");
    if (!(qor_target_flags_get() & 0x02)) {
        char file[QOR_PATH_CHARS];
        const int n = std::snprintf(file, sizeof file, "%s.svg", classname->name);
        t_path path = 0;
        t_fourcc type = 0;
        // A name too long for the buffer is not looked up in its cut form, which could match
        // another file; the class name is used instead.
        if (n > 0 && static_cast<size_t>(n) < sizeof file && locatefile_extended(file, &path, &type, nullptr, 0) == 0)
            return S(file);
    }
    return classname;
}

// Attaches the display attributes to the default attribute called name, which must already be on
// x. The first call creates them and fills them in; later calls refresh them from the class
// attribute.
void describe(t_defaults *x, symbol *name, object *classattr, symbol *classname, symbol *attrname, bool first) {
    symbol *label = classattr ? object_attr_getsym(classattr, S("label")) : nullptr;
    if (first) {
        object_attr_addattr_parse(x, name, S("label"), S("symbol"), 0, "\"\"");
        atom a;
        // The label is set as an atom after being declared empty, so its text does not pass
        // through the parser.
        atom_setsym(&a, label ? label : S(""));
        object_attr_attr_setvalueof(x, name, S("label"), 1, &a);
        object_attr_addattr_parse(x, name, S("classname"), S("symbol"), 0, classname->name);
        object_attr_addattr_parse(x, name, S("attrname"), S("symbol"), 0, attrname->name);
        object_attr_addattr_parse(x, name, S("style"), S("symbol"), 0, "\"\"");
        object_attr_addattr_parse(x, name, S("category"), S("symbol"), 0, "\"\"");
        object_attr_addattr_parse(x, name, S("value"), S("atom"), 0, "0");
    } else if (classattr) {
        // A default made before its class attribute said what it is called.
        symbol *now = object_attr_attr_getsym(x, name, S("label"));
        // Fills in a label that is still empty and leaves an existing one alone. A label "Size" on
        // class "slider" becomes "Size (slider)".
        if ((!now || !*now->name) && label && *label->name) {
            char text[512];
            std::snprintf(text, sizeof text, "%s (%s)", label->name, classname->name);
            atom a;
            atom_setsym(&a, S(text));
            object_attr_attr_setvalueof(x, name, S("label"), 1, &a);
        }
    }
    if (!classattr) return;  // a class attribute no longer there: left as it was
    if (symbol *style = object_attr_getsym(classattr, S("style")); style && *style->name) {
        atom a;
        atom_setsym(&a, style);
        object_attr_attr_setvalueof(x, name, S("style"), 1, &a);
    }
    atom a;
    atom_setsym(&a, category_of(classname));
    object_attr_attr_setvalueof(x, name, S("category"), 1, &a);
    if (category_of(classname) == S("Patcher") && first)
        object_attr_addattr_parse(x, name, S("category_first"), S("long"), 0, "1");
    // The list of choices is copied once, when the default is made; later calls do not add it
    // again.
    if (first) {
        long ac = 0;
        atom *av = nullptr;
        if (object_attr_getvalueof(classattr, S("enumvals"), &ac, &av) == 0 && ac > 0 && av)
            object_attr_addattr_atoms(x, name, S("enumvals"), S("atom"), 0, ac, av);
        if (av) sysmem_freeptr(av);
    }
}

// The key used in byname and in s_registered, and the attribute's own name on the defaults object.
// "slider" and "size" give "slider_size".
symbol *default_name(symbol *classname, symbol *attrname) {
    std::string n = std::string(classname->name) + "_" + attrname->name;
    return S(n.c_str());
}

// Enters a default attribute in the object (made with the value given).
default_entry *add_default(t_defaults *x, symbol *classname, symbol *attrname, std::vector<atom> value,
                           object *classattr) {
    symbol *name = default_name(classname, attrname);
    object *attr = attribute_new(name->name, S("atom"), 0, as_method(defaults_attr_get), as_method(defaults_attr_set));
    if (!attr) return nullptr;
    // The order counts from here on: this puts the attribute on the object and creates the entry,
    // describe then declares "value" among others, and mirror_value can fill it.
    defaults_class_addattr(&x->ob, classname, attr);
    default_entry *e = find(x, classname, attrname);
    if (!e) return nullptr;
    e->attrname = attrname;
    e->value = std::move(value);
    describe(x, name, classattr, classname, attrname, true);
    mirror_value(x, *e);
    return e;
}

// The defaults object in effect for an object: its own, its patcher's, else
// the registry.
t_defaults *in_effect(object *x, symbol *classname, symbol *attrname) {
    object *own = nullptr;
    // A defaults object is used just when it holds this very attribute. If the patcher's defaults
    // cover "size" but not "color", a lookup of "color" goes on to the registry.
    if (x && object_obex_lookup(x, S("defaults"), &own) == 0)
        if (t_defaults *d = as_defaults(own); d && find(d, classname, attrname)) return d;
    object *patcher = nullptr;
    if (x && object_obex_lookup(x, S("#P"), &patcher) == 0 && patcher && object_obex_lookup(patcher, S("defaults"), &own) == 0)
        if (t_defaults *d = as_defaults(own); d && find(d, classname, attrname)) return d;
    auto *registry = as_defaults(defaults_getinstance());
    return registry && find(registry, classname, attrname) ? registry : nullptr;
}

// --- Methods -------------------------------------------------------------------------

void *defaults_alloc() {
    // Covers creation before anything has asked for the registry. defaults_getinstance calls
    // make_class before it comes back here, so the two do not recurse without end.
    if (!s_defaults_class) defaults_getinstance();
    auto *x = static_cast<t_defaults *>(object_alloc(s_defaults_class));
    if (!x) return nullptr;
    // Both maps are made with new and held by pointer, because the object comes from object_alloc
    // rather than a C++ constructor. defaults_free deletes them.
    x->defaults = new std::map<od_key, default_entry>;
    x->byname = new std::map<symbol *, od_key>;
    x->intransaction = 0;
    x->updates = nullptr;
    // A unique name keeps the registry and the patchers' defaults objects apart in the same
    // namespace.
    object_register(S("nobox"), symbol_unique(), x);
    object_attach_byptr(x, x);
    return x;
}

// Detaches and unregisters before the tables go, undoing the steps of defaults_alloc while the
// object is still whole.
void defaults_free(t_defaults *x) {
    object_detach_byptr(x, x);
    object_unregister(x);
    free_updates(x);
    delete x->defaults;
    delete x->byname;
    x->defaults = nullptr;
    x->byname = nullptr;
    // Clears the shared pointer so that the next defaults_getinstance makes a new registry instead
    // of returning a freed one.
    if (x == s_registry) s_registry = nullptr;
}

// The object is attached to itself, so its own notifications come back here and are ignored.
t_qor_err defaults_notify(t_defaults *, symbol *, symbol *, void *, void *) { return 0; }

symbol *inspector_title(t_defaults *) { return S("Object Defaults"); }
void inspector_color(t_defaults *, t_jrgba *c) {
    if (c) *c = t_jrgba{0.9, 0.9, 0.9, 1.0};
}
// Gives a size and leaves the position as the caller had it.
void inspector_rect(t_defaults *, t_rect *r) {
    if (!r) return;
    r->width = 500;
    r->height = 400;
}
symbol *inspector_clueclass(t_defaults *) { return S("defaults"); }
long inspector_tabheight(t_defaults *) { return 30; }
symbol *inspector_tabextras(t_defaults *) { return S("@scrollmode 1 @tabcolor 0.9 0.9 0.9 1."); }
symbol *inspector_toolbarid(t_defaults *) { return S("defaultswindow"); }
void inspector_customize(t_defaults *, object *inspector) {
    if (inspector) object_attr_setlong(inspector, S("name_width"), 240);
}
symbol *inspector_getcommontabname(t_defaults *) { return S("Patcher"); }
// Keeps the default attributes of the patcher (answers 1 to keep).
long common_tab_filter(object *x, object *attr) {
    // Relies on the "category" that describe sets, so a default described without its class
    // attribute does not appear on the common tab.
    if (!x || !attr) return 0;
    auto *name = static_cast<symbol *>(object_method(attr, S("getname")));
    return name && object_attr_attr_getsym(x, name, S("category")) == S("Patcher") ? 1 : 0;
}
method inspector_getcommontabfiltermethod(t_defaults *) { return as_method(common_tab_filter); }
long command_enable(t_defaults *, symbol *, long *enable) {
    if (enable) *enable = 1;
    return 1;
}

// This and the two functions after it are the message forms of the public calls, so both routes
// share one implementation.
void do_defaultdefaults(t_defaults *x) { defaults_defaultdefaults(&x->ob); }
void do_initnameddefault(t_defaults *x, symbol *classname, symbol *attrname) {
    defaults_initnameddefault(&x->ob, classname, attrname);
}
t_dictionary *do_createoverriddenprototype(t_defaults *x, qorclass *c) {
    return defaults_createoverriddenprototype(&x->ob, c);
}

void make_class() {
    if (s_defaults_class) return;
    qorclass *c = class_new("defaults", as_method(defaults_alloc), as_method(defaults_free), sizeof(t_defaults),
                            nullptr, 0);
    class_addmethod(c, as_method(defaults_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(inspector_title), "inspector_title", ARG_DIRECT, 0);
    class_addmethod(c, as_method(inspector_color), "inspector_color", ARG_DIRECT, 0);
    class_addmethod(c, as_method(inspector_rect), "inspector_rect", ARG_DIRECT, 0);
    class_addmethod(c, as_method(inspector_clueclass), "inspector_clueclass", ARG_DIRECT, 0);
    class_addmethod(c, as_method(inspector_tabheight), "inspector_tabheight", ARG_DIRECT, 0);
    class_addmethod(c, as_method(inspector_tabextras), "inspector_tabextras", ARG_DIRECT, 0);
    class_addmethod(c, as_method(inspector_toolbarid), "inspector_toolbarid", ARG_DIRECT, 0);
    class_addmethod(c, as_method(inspector_customize), "inspector_customize", ARG_DIRECT, 0);
    class_addmethod(c, as_method(inspector_getcommontabname), "inspector_getcommontabname", ARG_DIRECT, 0);
    class_addmethod(c, as_method(inspector_getcommontabfiltermethod), "inspector_getcommontabfiltermethod",
                    ARG_DIRECT, 0);
    class_addmethod(c, as_method(command_enable), "command_enable", ARG_DIRECT, 0);
    class_addmethod(c, as_method(do_defaultdefaults), "defaultdefaults", 0);
    class_addmethod(c, as_method(do_initnameddefault), "initnameddefault", ARG_SYM, ARG_SYM, 0);
    class_addmethod(c, as_method(do_createoverriddenprototype), "createoverriddenprototype", ARG_DIRECT, 0);
    run_class_registration(c);  // the skins' "loadskin" and "saveskin"
    class_register(S("nobox"), c);
    // Stored after registration is complete, so the guard at the top never sees a half-built
    // class.
    s_defaults_class = c;
}

}  // namespace

extern "C" {

object *defaults_getinstance(void) {
    if (s_registry) return &s_registry->ob;
    make_class();
    if (!s_registered) s_registered = new std::map<symbol *, std::vector<atom>>;
    // s_registered has to exist by now, because defaults_register writes to it as soon as it has a
    // registry.
    s_registry = static_cast<t_defaults *>(defaults_alloc());
    if (s_registry) S("defs")->binding = &s_registry->ob;
    return s_registry ? &s_registry->ob : nullptr;
}

void defaults_startup(void) { defaults_getinstance(); }

// Changed defaults are not kept between runs; the registry lives until the
// process ends.
void defaults_shutdown(void) {}

// Makes the class if needed, but not the registry: a separate defaults object can exist before the
// shared one.
object *defaults_new(void) {
    make_class();
    return static_cast<object *>(defaults_alloc());
}

// Puts the attribute on the object and enters it in both maps. The value is not touched, so a new
// entry is empty until add_default gives it one.
void defaults_class_addattr(object *defaults, symbol *classname, object *defaultattr) {
    t_defaults *x = as_defaults(defaults);
    if (!x || !classname || !defaultattr) return;
    auto *name = static_cast<symbol *>(object_method(defaultattr, S("getname")));
    if (!name) return;
    // The attribute's own name tells its attribute: "<class>_<attribute>".
    const std::size_t skip = std::strlen(classname->name) + 1;
    // The prefix is cut by length, not at the first underscore, so class names that contain one
    // work: with "my_box" 7 characters are skipped and "my_box_size" gives "size". A name no
    // longer than the prefix is kept whole.
    symbol *attrname = std::strlen(name->name) > skip ? S(name->name + skip) : name;
    object_addattr(x, defaultattr);
    default_entry &e = (*x->defaults)[{classname, attrname}];
    e.classname = classname;
    e.attrname = attrname;
    e.attr = defaultattr;
    (*x->byname)[name] = {classname, attrname};
}

object *defaults_class_attr_get(object *defaults, symbol *classname, symbol *attrname) {
    default_entry *e = find(as_defaults(defaults), classname, attrname);
    return e ? e->attr : nullptr;
}

// Safe to repeat for the same attribute: a known default keeps its value and has its description
// refreshed, and a new one is created and remembered for defaults_defaultdefaults.
void defaults_register(qorclass *c, object *classattr) {
    t_defaults *x = as_defaults(defaults_getinstance());
    if (!x || !c || !classattr) return;
    auto *attrname = static_cast<symbol *>(object_method(classattr, S("getname")));
    symbol *classname = class_nameget(c);
    if (!attrname || !classname) return;
    if (default_entry *e = find(x, classname, attrname)) {
        describe(x, default_name(classname, attrname), classattr, classname, attrname, false);
        // A list in the prototype that changed its length replaces the default.
        std::vector<atom> list;
        // The length is what decides. A prototype list grown from 3 to 5 atoms replaces the
        // default, while one of the same length does not, which keeps a changed value in place.
        if (prototype_list(dictionary_prototypefromclass(c), attrname, &list) && list.size() != e->value.size()) {
            e->value = list;
            mirror_value(x, *e);
            (*s_registered)[default_name(classname, attrname)] = e->value;
        }
        return;
    }
    // Tested after the lookup above, so the flag stops new defaults from being made and has no
    // effect on one that already exists.
    if (object_attr_getlong(classattr, S("nodefaultname")) != 0) return;
    std::vector<atom> value = registered_value(c, attrname, classattr);
    if (default_entry *e = add_default(x, classname, attrname, value, classattr))
        (*s_registered)[default_name(classname, attrname)] = e->value;
}

// Answers the default that applies to this object, from the nearest defaults object that has it.
// The caller's incoming array is ignored and a new one is handed out.
t_qor_err defaults_attr_getvalueof(object *x, symbol *attrname, long *ac, atom **av, char *mustfree) {
    if (mustfree) *mustfree = 0;
    if (!x || !attrname || !ac || !av) return -1;
    symbol *classname = object_classname(x);
    t_defaults *d = in_effect(x, classname, attrname);
    default_entry *e = d ? find(d, classname, attrname) : nullptr;
    if (!e) return -1;
    *ac = 0;
    *av = nullptr;
    if (answer(e->value, ac, av) != 0) return -1;
    // An empty default succeeds with no atoms and no array, so there is nothing to free.
    if (mustfree) *mustfree = *av ? 1 : 0;
    return 0;
}

// Answers 1 when the object shows its default. A difference, a missing default and an empty
// default all answer 0, so 0 does not prove that the user changed the value.
long defaults_comparevalue(object *x, symbol *attrname) {
    long dc = 0, oc = 0;
    atom *dv = nullptr, *ov = nullptr;
    char mustfree = 0;
    if (defaults_attr_getvalueof(x, attrname, &dc, &dv, &mustfree) != 0 || dc <= 0) {
        if (mustfree && dv) sysmem_freeptr(dv);
        return 0;
    }
    long same = 0;
    if (object_attr_getvalueof(x, attrname, &oc, &ov) == 0) same = qor::kernel::same_atoms(oc, ov, dc, dv, true) ? 1 : 0;
    if (ov) sysmem_freeptr(ov);
    if (mustfree && dv) sysmem_freeptr(dv);
    return same;
}

t_qor_err defaults_attr_get(object *defaults, object *defaultattr, long *ac, atom **av) {
    default_entry *e = find_by_attr(as_defaults(defaults), defaultattr);
    if (!e) return -1;
    return answer(e->value, ac, av);
}

// The setter behind each default attribute made by add_default. Outside a transaction clients are
// told at once; inside one the change is recorded and they hear of it at the end. The stored value
// changes immediately in both cases.
t_qor_err defaults_attr_set(object *defaults, object *defaultattr, long ac, atom *av) {
    t_defaults *x = as_defaults(defaults);
    default_entry *e = find_by_attr(x, defaultattr);
    if (!e || e->value.empty() || ac < 0 || (ac > 0 && !av)) return 0;  // no old value: nothing changes
    const od_key key{e->classname, e->attrname};
    if (x->intransaction && x->updates) {
        auto it = x->updates->find(key);
        if (it != x->updates->end()) {
            // The first old value stays; the new one is the last.
            t_defaults_update *u = it->second;
            // Setting 1 to 2 and then to 3 in one transaction leaves a single record from 1 to 3,
            // so objects still showing 1 go straight to 3.
            if (u->newav) sysmem_freeptr(u->newav);
            u->newac = ac;
            u->newav = copy_atoms(av, ac);
        } else {
            // This record outlives the call, so it gets its own copies of both arrays;
            // free_updates releases them when the transaction ends.
            auto *u = reinterpret_cast<t_defaults_update *>(sysmem_newptrclear(sizeof(t_defaults_update)));
            if (u) {
                *u = t_defaults_update{{e->classname, e->attrname}, &x->ob, static_cast<long>(e->value.size()),
                                       copy_atoms(e->value.data(), static_cast<long>(e->value.size())), ac,
                                       copy_atoms(av, ac), default_name(e->classname, e->attrname)};
                (*x->updates)[key] = u;
            }
        }
    } else {
        // The old atoms are copied because the next assignment overwrites them. The record below
        // points into this copy and into the caller's atoms, so clients may use it just during the
        // notification.
        std::vector<atom> old = e->value;
        t_defaults_update u{{e->classname, e->attrname}, &x->ob, static_cast<long>(old.size()), old.data(), ac, av,
                            default_name(e->classname, e->attrname)};
        e->value.assign(av, av + ac);
        mirror_value(x, *e);
        // Sent after the new value is stored, since defaults_setdefaultvalue and other readers
        // look up the current default while handling it.
        object_notify(x, S("defaultvaluechanged"), &u);
        if (x == s_registry) s_changed = true;
        return 0;
    }
    e->value.assign(av, av + ac);
    mirror_value(x, *e);
    if (x == s_registry) s_changed = true;
    return 0;
}

void defaults_update_transaction_begin(object *defaults) {
    t_defaults *x = as_defaults(defaults);
    if (!x) return;
    x->intransaction = 1;
    if (!x->updates) x->updates = new std::map<od_key, t_defaults_update *>;
}

void defaults_update_transaction_end(object *defaults) {
    t_defaults *x = as_defaults(defaults);
    if (!x || !x->intransaction) return;
    // No record is passed along: clients call defaults_update_transaction_object_apply for their
    // objects, which reads x->updates. The records must therefore be freed after this, not before.
    // An empty transaction sends nothing.
    if (x->updates && !x->updates->empty()) object_notify(x, S("defaultupdatetransaction"), nullptr);
    free_updates(x);
    x->intransaction = 0;
}

// Has an effect just between begin and the end of the closing notification, while the records
// exist.
void defaults_update_transaction_object_apply(object *defaults, object *o) {
    t_defaults *x = as_defaults(defaults);
    if (!x || !x->updates || !o) return;
    symbol *classname = object_classname(o);
    for (auto &kv : *x->updates)
        if (kv.first.first == classname) defaults_setdefaultvalue(o, kv.second);
}

// The patcher layer hands the record as its first member; every record comes
// from this file, so it is the whole update.
void defaults_setdefaultvalue(object *o, void *record) {
    auto *u = static_cast<t_defaults_update *>(record);
    if (!o || !u || !u->key.attrname) return;
    symbol *attrname = u->key.attrname;
    // An object without the attribute is left alone.
    if (!object_attr_get(o, attrname)) return;
    // Defaults of the object's own or of its patcher that override the
    // changed one keep the object as it is.
    if (u->defaults && in_effect(o, u->key.classname, attrname) != as_defaults(u->defaults)) return;
    // A colour bound to a theme colour follows its binding; an unbound one
    // is compared like any other value.
    if (object_attr_dynamiccolor_supported(o, attrname) && object_attr_dynamiccolor_getname(o, attrname) &&
        object_attr_dynamiccolor_geton(o, attrname)) {
        object_attr_dynamiccolor_apply(o, attrname);
        return;
    }
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof(o, attrname, &ac, &av) != 0) return;
    // Nothing marks an object as following the default; the values are compared. When 100 becomes
    // 120, an object at 100 moves to 120 and one at 90 stays. One set to 100 by hand counts as
    // showing the default and moves too.
    const bool showing_old = qor::kernel::same_atoms(ac, av, u->oldac, u->oldav, true);
    if (av) sysmem_freeptr(av);
    if (showing_old) object_attr_setvalueof(o, attrname, u->newac, u->newav);
}

// Returns to the values recorded at registration, also for a patcher's defaults object, which does
// not take the registry's current values here.
void defaults_defaultdefaults(object *defaults) {
    t_defaults *x = as_defaults(defaults);
    if (!x || !s_registered) return;
    // The values are collected before any is set, because each set can notify clients, and their
    // code should not run while the map is being walked.
    std::vector<std::pair<object *, std::vector<atom>>> restore;
    for (auto &kv : *x->defaults) {
        auto it = s_registered->find(default_name(kv.first.first, kv.first.second));
        if (it != s_registered->end() && kv.second.attr) restore.emplace_back(kv.second.attr, it->second);
    }
    for (auto &r : restore) {
        auto *name = static_cast<symbol *>(object_method(r.first, S("getname")));
        // Goes through the attribute, and so through defaults_attr_set, so that clients are
        // notified and the displayed value follows. Inside a transaction these changes are
        // gathered like any others.
        object_attr_setvalueof(x, name, static_cast<long>(r.second.size()), r.second.data());
    }
}

void defaults_initnameddefault(object *defaults, symbol *classname, symbol *attrname) {
    t_defaults *x = as_defaults(defaults);
    // An existing default is left as it is, so repeating the call does not overwrite a value the
    // patcher has changed.
    if (!x || !classname || !attrname || find(x, classname, attrname)) return;
    t_defaults *registry = as_defaults(defaults_getinstance());
    // The registry cannot be its own source, so calling this on it does nothing. The value copied
    // is the registry's current one, not the one first registered.
    default_entry *theirs = registry && registry != x ? find(registry, classname, attrname) : nullptr;
    if (!theirs) return;
    // Box classes are tried before the others. If neither is found the default is still made, but
    // with an empty label and no style, category or choices.
    qorclass *c = class_findbyname(S("box"), classname, nullptr);
    if (!c) c = class_findbyname(S("nobox"), classname, nullptr);
    add_default(x, classname, attrname, theirs->value, c ? class_attr_get(c, attrname) : nullptr);
}

// Answers a new dictionary: the class's prototype with this object's defaults in place of its
// entries. The shared prototype is not altered, and null comes back if the class has none.
t_dictionary *defaults_createoverriddenprototype(object *defaults, qorclass *c) {
    t_defaults *x = as_defaults(defaults);
    t_dictionary *proto = c ? dictionary_prototypefromclass(c) : nullptr;
    if (!x || !proto) return nullptr;
    t_dictionary *d = dictionary_clone(proto);
    if (!d) return nullptr;
    symbol *classname = class_nameget(c);
    for (auto &kv : *x->defaults) {
        // An empty default means no known value, so the prototype's entry stays in the copy.
        if (kv.first.first != classname || kv.second.value.empty()) continue;
        dictionary_deleteentry(d, kv.first.second);
        // A single value is stored as a plain atom and longer ones as a list, so an entry of one
        // number does not turn into a list of one.
        if (kv.second.value.size() == 1)
            dictionary_appendatom(d, kv.first.second, kv.second.value.data());
        else
            dictionary_appendatoms(d, kv.first.second, static_cast<long>(kv.second.value.size()),
                                   kv.second.value.data());
    }
    // Locked last, once the entries have been replaced.
    dictionary_readonly(d, 1);
    return d;
}

}  // extern "C"
