// Colour attributes bound to named theme colours. A class makes a colour
// attribute theme-capable; each instance then keeps, per attribute, either a
// binding (the attribute follows the named colour) or its own colour. The
// bindings live in a list stored in the object's extension under
// "dynamiccolor"; the attribute gets two attributes of its own ("dynamiccolor"
// and "expression") so that a binding other than the class's default is saved
// with the object and restored.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "app/pending_services.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_colors.h"
#include "qor/qor_dynamiccolors.h"
#include "qor/qor_styles.h"
#include "kernel/model/attributes.h"
#include "patcher/model/patcher_records.h"

namespace {

using qor::kernel::as_method;

// Lets an object's colour attribute follow a named theme colour or hold a colour of its own.
// class_attr_dynamiccolor_init records per class which attributes can do this; the first getinfo
// or object_dynamiccolor_postprocess on an object then builds its list of entries, and attr_alloc
// equips an attribute with its own attributes and a setter. The setters change an entry through
// rename, set_on and the own colour, and an apply then makes it visible: apply_impl links the
// attribute to the named colour when bound, or writes the own colour as its value. Changing an
// entry without applying it leaves the shown value behind. The flags below are kept per class and
// steer how a new list is filled.
enum : long { CLASS_DYNAMIC = 1, CLASS_BIND_BY_DEFAULT = 2, CLASS_HOSTONLY = 4 };

// Names interned once by gensym, which gives equal strings the same pointer. That is why names are
// compared by pointer throughout, also with the interned empty symbol, which stands for "no name"
// and is distinct from null.
struct dyn_symbols {
    symbol *dynamiccolor, *dynamiccolor_default, *possible, *tarvonly, *expression, *owner, *alias, *get_ext,
        *set_ext, *attr_attr_save, *save, *default_, *empty, *undocumented, *symbol_, *long_, *jpatcher,
        *patchlinecolor, *default_plcolor, *bgcolor, *locked_bgcolor, *default_bgcolor, *bgfillcolor, *proportion,
        *grad1, *getname;
};

const dyn_symbols &dsy() {
    static const dyn_symbols s = [] {
        dyn_symbols k{};
        k.dynamiccolor = gensym("dynamiccolor");
        k.dynamiccolor_default = gensym("dynamiccolor_default");
        k.possible = gensym("possible_dynamic_colors");
        k.tarvonly = gensym("dynamiccolor_tarvonly");
        k.expression = gensym("expression");
        k.owner = gensym("dynamiccolor_owner");
        k.alias = gensym("alias");
        k.get_ext = gensym("get_ext");
        k.set_ext = gensym("set_ext");
        k.attr_attr_save = gensym("attr_attr_save");
        k.save = gensym("save");
        k.default_ = gensym("default");
        k.empty = gensym("");
        k.undocumented = gensym("undocumented");
        k.symbol_ = gensym("symbol");
        k.long_ = gensym("long");
        k.jpatcher = gensym("jpatcher");
        k.patchlinecolor = gensym("patchlinecolor");
        k.default_plcolor = gensym("default_plcolor");
        k.bgcolor = gensym("bgcolor");
        k.locked_bgcolor = gensym("locked_bgcolor");
        k.default_bgcolor = gensym("default_bgcolor");
        k.bgfillcolor = gensym("bgfillcolor");
        k.proportion = gensym("proportion");
        k.grad1 = gensym("grad1");
        k.getname = gensym("getname");
        return k;
    }();
    return s;
}

// Class flags of the theme-capable classes.
std::mutex g_class_mutex;
// Allocated once and not destroyed, so the table still exists while other statics are torn down.
// Both users, class_flags and class_attr_dynamiccolor_init, hold g_class_mutex while they touch
// it.
std::map<qorclass *, long> &class_flags_table() {
    static auto *t = new std::map<qorclass *, long>;
    return *t;
}

long class_flags(qorclass *c) {
    std::lock_guard lock(g_class_mutex);
    auto it = class_flags_table().find(c);
    return it == class_flags_table().end() ? 0 : it->second;
}

qorclass *class_of(object *x) { return x ? object_class(x) : nullptr; }

// A set of attribute names kept on the class itself under the given key. Without make a missing
// table gives null, which names_hold reads as an empty set, so lookups leave no tables behind on
// classes that have none.
t_hashtab *class_names(qorclass *c, symbol *key, bool make) {
    if (!c) return nullptr;
    auto *t = static_cast<t_hashtab *>(class_extra_lookup(c, key));
    if (!t && make) {
        t = hashtab_new(0);
        if (t) class_extra_store(c, key, reinterpret_cast<object *>(t));
    }
    return t;
}

// Membership is the success of the lookup (0); the stored value is not looked at.
bool names_hold(t_hashtab *t, symbol *name) {
    t_atom_long v = 0;
    return t && name && hashtab_lookuplong(t, name, &v) == 0;
}

// One binding.
struct entry {
    bool on = false;
    symbol *name = nullptr;
    // The attribute's own colour, written to it when the binding is off.
    t_jrgba regular{0, 0, 0, 0};
    // What the fill was when the binding was switched on: 1 a gradient, 0 a plain colour, -1
    // nothing remembered. unbound_fill uses it once and sets it back to -1.
    int32_t fillstate = -1;
};

// The per-object list: name -> entry, or no value for an attribute that is
// explicitly unbound.
struct runtime_list {
    object ob;
    std::map<symbol *, entry *> *entries;
};

// Frees the entries the list owns. A null value in the map needs no test, as deleting null does
// nothing.
void runtime_list_free(runtime_list *x) {
    if (!x->entries) return;
    for (auto &[name, e] : *x->entries) delete e;
    delete x->entries;
    x->entries = nullptr;
}

qorclass *runtime_list_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("dynamiccolor_list", nullptr, as_method(runtime_list_free), sizeof(runtime_list),
                                nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A null name gives transparent black, 0 0 0 0.
t_jrgba colour_of(symbol *name) {
    t_jrgba c{0, 0, 0, 0};
    if (name) jcolor_getcolor(name, &c, nullptr);
    return c;
}

// Accepts a colour's id or its label and returns the id. An id wins over a label of the same
// spelling, and a name found as neither is returned unchanged, so a binding to an unknown colour
// keeps its name.
symbol *colour_id_of(symbol *name) {
    if (!name || jcolor_lookup(name)) return name;
    if (t_jcolor *c = jcolor_lookup_label(name)) return c->id;
    return name;
}

// True when the global style carries the name either as an attribute or among its values.
// default_name then hands the attribute to the style layer.
bool global_style_has(symbol *name) {
    object *g = style_getglobal();
    if (!g || !name || name == dsy().empty) return false;
    if (object_attr_get(g, name)) return true;
    t_dictionary *values = style_getvalues(g);
    return values && dictionary_hasentry(values, name);
}

object *class_attr_of(object *x, symbol *attr) {
    qorclass *c = class_of(x);
    return c && attr ? qor::kernel::class_attr_find(c, attr) : nullptr;
}

// The default theme colour (null: none; the empty symbol: the attribute has
// one but it is left to the style layer or to the host).
symbol *default_name(object *x, symbol *attr, long *hasdefault, long *flags, long hostmode) {
    // The outputs are cleared first, so that they hold 0 on the early returns too. Null means the
    // attribute has no default at all and gets no entry, while the empty symbol means it has one
    // that must not be bound here; callers have to test for both.
    if (hasdefault) *hasdefault = 0;
    if (flags) *flags = 0;
    object *ca = class_attr_of(x, attr);
    if (!ca) return nullptr;
    symbol *d = object_attr_getsym(ca, dsy().dynamiccolor_default);
    if (!object_attr_get(ca, dsy().dynamiccolor_default)) return nullptr;
    if (hasdefault) *hasdefault = 1;
    // The default attribute exists but holds no symbol, which counts as "left to others" and not
    // as "no default".
    if (!d) d = dsy().empty;
    if (names_hold(class_names(class_of(x), dsy().tarvonly, false), attr)) {
        if (flags) *flags = 2;
        // With a hostmode of 0 or below, a name from the host-only table stops here with the empty
        // symbol. A positive hostmode goes on to the style test.
        if (hostmode <= 0) return dsy().empty;
    }
    if (global_style_has(d)) return dsy().empty;
    return d;
}

bool theme_capable(object *x, symbol *attr) {
    return names_hold(class_names(class_of(x), dsy().possible, false), attr);
}

bool is_patcher(object *x) { return x && object_classname(x) == dsy().jpatcher; }

runtime_list *list_lookup(object *x) {
    object *v = nullptr;
    if (!x || object_obex_lookup(x, dsy().dynamiccolor, &v) != 0 || !v) return nullptr;
    return reinterpret_cast<runtime_list *>(v);
}

// The patcher's "patchlinecolor" wins over the older "default_plcolor".
bool exception_allows(object *x, runtime_list *l, symbol *attr) {
    if (!is_patcher(x)) return true;
    if (attr == dsy().patchlinecolor) {
        auto it = l->entries->find(dsy().default_plcolor);
        if (it != l->entries->end()) {
            delete it->second;
            l->entries->erase(it);
        }
        return true;
    }
    if (attr == dsy().default_plcolor) return !l->entries->count(dsy().patchlinecolor);
    return true;
}

// The own colour starts as the theme colour, so unbinding at first changes nothing visible. For
// the empty symbol the entry starts off and nameless.
entry *new_entry(symbol *d) {
    auto *e = new entry;
    if (d != dsy().empty) {
        e->on = true;
        e->name = d;
    } else {
        e->name = dsy().empty;
    }
    e->regular = colour_of(d);
    return e;
}

// Takes ownership of the entry and frees the one it replaces, so pointers got earlier from getinfo
// for this attribute are dead afterwards. A null entry is allowed and marks the attribute as
// unbound.
void put(runtime_list *l, symbol *attr, entry *e) {
    auto [it, made] = l->entries->emplace(attr, e);
    if (!made) {
        delete it->second;
        it->second = e;
    }
}

void attr_alloc(object *x, symbol *attr);

void add_entry(object *x, runtime_list *l, symbol *attr, t_dictionary *saved, bool with_attrs) {
    auto it = l->entries->find(attr);
    entry *e = it == l->entries->end() ? nullptr : it->second;
    // An entry that is already there is kept, while a null value counts as none and may be
    // replaced.
    if (!e && exception_allows(x, l, attr)) {
        symbol *d = default_name(x, attr, nullptr, nullptr, 0);
        if (d) {
            e = new_entry(d);
            if (class_flags(class_of(x)) & CLASS_BIND_BY_DEFAULT) {
                t_dictionary *own = nullptr;
                symbol *expr = nullptr;
                if (saved && dictionary_getdictionary(saved, attr, reinterpret_cast<object **>(&own)) == 0 && own &&
                    dictionary_getsym(own, dsy().expression, &expr) == 0 && expr == dsy().empty)
                    e->on = false;
            }
            put(l, attr, e);
        }
    }
    if (with_attrs && e && e->on) attr_alloc(x, attr);
}

// Returns the object's list, building it on first use. The dictionary counts only in the call that
// builds the list: once a getinfo has made it without one, a later call with a dictionary gets the
// existing list unchanged.
runtime_list *runtime_list_get(object *x, t_dictionary *dict) {
    if (runtime_list *l = list_lookup(x)) return l;
    if (!x) return nullptr;
    auto *l = static_cast<runtime_list *>(object_alloc(runtime_list_class()));
    if (!l) return nullptr;
    l->entries = new std::map<symbol *, entry *>;
    // Stored before it is filled, so that a lookup reached while filling finds this list and does
    // not build a second one. If storing fails, freeing the list also frees its map through
    // runtime_list_free.
    if (object_obex_store(x, dsy().dynamiccolor, &l->ob) != 0) {
        object_free(l);
        return nullptr;
    }
    const long flags = class_flags(class_of(x));
    // Decides what the list starts with. A class that binds by default takes the defaults in any
    // case. For the others, no dictionary means defaults; a dictionary with saved entries, say for
    // two attributes, means those two at most and no defaults; a dictionary without saved entries
    // means defaults too, unless the class is host-only, which then starts empty.
    bool fill_defaults = true;
    if (!(flags & CLASS_BIND_BY_DEFAULT)) {
        t_dictionary *saved = nullptr;
        static symbol *const saved_key = gensym("saved_attribute_attributes");
        if (dict) dictionary_getdictionary(dict, saved_key,
                                           reinterpret_cast<object **>(&saved));
        const bool has_saved = saved && dictionary_getentrycount(saved) > 0;
        if (!dict || has_saved) {
            if (saved) {
                long n = 0;
                symbol **keys = nullptr;
                dictionary_getkeys(saved, &n, &keys);
                for (long i = 0; i < n; ++i)
                    if (theme_capable(x, keys[i])) add_entry(x, l, keys[i], saved, false);
                if (keys) dictionary_freekeys(saved, n, keys);
                fill_defaults = false;
            }
        } else if (flags & CLASS_HOSTONLY) {
            fill_defaults = false;  // outside the host
        }
    }
    if (fill_defaults) {
        // Boxes made together (a load, a paste, an undo) read their class's
        // default colours once.
        using qor::patcher::making_scope;
        // Tells whether the shared bindings still have to be read. If they were read for an
        // earlier object of the class in the same scope, the table walk below is skipped.
        bool fresh = false;
        std::vector<making_scope::theme_binding> read;
        std::vector<making_scope::theme_binding> *bindings = making_scope::theme_bindings(class_of(x), &fresh);
        if (!bindings) {
            bindings = &read;  // outside a scope: read for this object alone
            fresh = true;
        }
        if (fresh) {
            if (t_hashtab *names = class_names(class_of(x), dsy().possible, false)) {
                long n = 0;
                symbol **keys = nullptr;
                hashtab_getkeys(names, &n, &keys);
                // Names for which default_name gives null are left out; those with the empty
                // symbol are kept, since they need a null value in the list below.
                for (long i = 0; i < n; ++i)
                    if (symbol *d = default_name(x, keys[i], nullptr, nullptr, 0)) bindings->push_back({keys[i], d});
                if (keys) sysmem_freeptr(keys);
            }
        }
        for (const making_scope::theme_binding &b : *bindings) {
            // The count also finds null values, so an attribute that is already marked as unbound
            // stays so. The patcher rule may remove an entry here, which is harmless to the loop
            // because it runs over the bindings and not over the list.
            if (l->entries->count(b.attr) || !exception_allows(x, l, b.attr)) continue;
            if (b.colour == dsy().empty) {
                // A default left to the style or the host is remembered as "no entry". getinfo
                // without create then reports nothing for it, and with create it makes a real
                // entry on demand.
                put(l, b.attr, nullptr);
            } else {
                put(l, b.attr, new_entry(b.colour));
                attr_alloc(x, b.attr);
            }
        }
    }
    return l;
}

// The way to an entry for the functions that read or change one attribute. It is null for an
// attribute the class has not made theme-capable, and with create also when there is no default or
// the patcher rule refuses. Even without create the call may build the object's list. The list
// owns the result, which stays valid until put replaces it or the patcher rule removes it.
entry *getinfo(object *x, symbol *attr, bool create) {
    if (!theme_capable(x, attr)) return nullptr;
    runtime_list *l = runtime_list_get(x, nullptr);
    if (!l) return nullptr;
    auto it = l->entries->find(attr);
    if (it != l->entries->end() && it->second) return it->second;
    if (!create || !exception_allows(x, l, attr)) return nullptr;
    symbol *d = default_name(x, attr, nullptr, nullptr, -1);
    if (!d) return nullptr;
    entry *e = new_entry(d);
    put(l, attr, e);
    return e;
}

// Called when the attribute receives a colour of its own, so that a style no longer counts as its
// source.
void stop_inheriting(object *x, symbol *attr) {
    if (object_attr_isstyleattr(x, attr) && object_attr_getinherited(x, attr)) object_attr_setinherited(x, attr, 0, 0);
}

// Compares resolved ids, so giving the label of the colour already bound changes nothing. The old
// colour is unlinked while its name is still on the entry; the new one is not linked here, which
// is left to apply_impl.
void rename(object *x, symbol *attr, entry *e, symbol *name) {
    symbol *id = colour_id_of(name);
    if (e->name != id) {
        if (e->name && e->name != dsy().empty) jcolor_unlinkcolor_fromdynamic(x, e->name, attr);
        e->name = id;
    }
}

// The fill dictionary a fill attribute shows now (the attribute's own, not a
// copy), or null when it is no fill or its fill cannot be read.
t_dictionary *current_fill(object *x, symbol *attr) {
    if (!object_attr_getfill(x, attr)) return nullptr;
    long ac = 0;
    atom *av = nullptr;
    t_dictionary *d = nullptr;
    if (object_attr_getvalueof(x, attr, &ac, &av) == 0 && ac == 1 && atom_gettype(av) == ATOM_OBJ) {
        object *o = atom_getobj(av);
        // The dictionary belongs to the attribute. Freeing the atom array below releases the array
        // and not the object it points to, so the pointer can be returned, but the caller must not
        // free it.
        if (o && object_classname(o) == gensym("dictionary")) d = reinterpret_cast<t_dictionary *>(o);
    }
    if (av) sysmem_freeptr(av);
    return d;
}

bool is_gradient(t_dictionary *fill) {
    t_fillspec spec{};
    fillspec_fromdictionary(fill, &spec);
    return spec.gradient != 0;
}

// Binding a fill that shows a gradient remembers the gradient, so that
// unbinding brings it back.
void set_on(object *x, symbol *attr, entry *e, bool on) {
    // Only the step from off to on reads the fill. Switching on an entry that is already on must
    // not overwrite the remembered state, because the fill may by then show the bound colour
    // instead of the gradient.
    if (on && !e->on)
        if (t_dictionary *fill = current_fill(x, attr)) e->fillstate = is_gradient(fill) ? 1 : 0;
    e->on = on;
}

// A copy of the attribute's fill with the entry's own colour and the
// gradient it had when it was bound; null when the attribute is no fill.
t_dictionary *unbound_fill(object *x, symbol *attr, entry *e) {
    t_dictionary *fill = current_fill(x, attr);
    if (!fill) return nullptr;
    // Works on a clone, so the attribute's own dictionary stays untouched until the new value is
    // set. The caller frees the clone.
    t_dictionary *copy = dictionary_clone(fill);
    if (!copy) return nullptr;
    atom colour[4];
    jrgba_to_atoms(&e->regular, colour);
    dictionary_appendatoms(copy, gensym("color"), 4, colour);
    // Example: a gradient fill is bound and fillstate becomes 1; on unbinding the copy gets the
    // type "gradient" again and fillstate returns to -1. A second apply then finds -1 and leaves
    // the type as the fill has it.
    if (e->fillstate != -1) {
        dictionary_appendsym(copy, gensym("type"), e->fillstate ? gensym("gradient") : gensym("color"));
        e->fillstate = -1;
    }
    return copy;
}

// Makes the entry visible. A bound entry with a name is linked and its own colour is not written.
// Otherwise the link is dropped and the own colour is set, as a fill dictionary for a fill
// attribute or as four numbers; without an entry these are 0 0 0 0.
void apply_impl(object *x, symbol *attr) {
    entry *e = getinfo(x, attr, false);
    if (e && e->on && e->name && e->name != dsy().empty) {
        jcolor_linkcolor_fromdynamic(x, e->name, attr);
        return;
    }
    t_jrgba c = e ? e->regular : t_jrgba{0, 0, 0, 0};
    t_dictionary *fill = e ? unbound_fill(x, attr, e) : nullptr;
    if (e && e->name && e->name != dsy().empty) jcolor_unlinkcolor_fromdynamic(x, e->name, attr);
    if (fill) {
        atom a;
        atom_setobj(&a, reinterpret_cast<object *>(fill));
        object_attr_setvalueof(x, attr, 1, &a);
        // The clone from unbound_fill belongs to this function, so it is freed once the attribute
        // has been set.
        object_free(fill);
        return;
    }
    atom av[4];
    jrgba_to_atoms(&c, av);
    object_attr_setvalueof(x, attr, 4, av);
}

// --- The attribute's own attributes -------------------------------------------------------------

object *owner_of(object *attrobj) {
    object *v = nullptr;
    if (!attrobj || object_obex_lookup(attrobj, dsy().owner, &v) != 0) return nullptr;
    return v;
}

symbol *name_of(object *attrobj) { return static_cast<symbol *>(object_method(attrobj, dsy().getname)); }

t_qor_err one_symbol(long *ac, atom **av, symbol *s) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -4;
    atom_setsym(*av, s);
    *ac = 1;
    return 0;
}

// The binding as saved: null when the default is followed.
symbol *saved_binding(object *x, symbol *attr, bool *has) {
    *has = false;
    // With a default "a": bound to "a" saves nothing, bound to "b" saves "b", and switched off
    // saves the empty symbol, so that loading does not bind the attribute to "a" again. Switched
    // off without a usable default saves nothing, as there is no binding to hold back.
    symbol *d = default_name(x, attr, nullptr, nullptr, -1);
    entry *e = getinfo(x, attr, false);
    if (e && e->on) {
        if (e->name == d) return nullptr;
        *has = true;
        return e->name ? e->name : dsy().empty;
    }
    if (!d || d == dsy().empty) return nullptr;
    *has = true;
    return dsy().empty;
}

// The saved binding of the owner of an attribute: false when none is saved.
bool owner_binding(object *attrobj, long *ac, symbol **s) {
    object *x = owner_of(attrobj);
    bool has = false;
    if (x) *s = saved_binding(x, name_of(attrobj), &has);
    // A count of 0 together with the getter's -1 marks that there is nothing to save.
    if (!has) *ac = 0;
    return has;
}

t_qor_err dynamiccolor_get(object *attrobj, object *, long *ac, atom **av) {
    symbol *s = nullptr;
    return owner_binding(attrobj, ac, &s) ? one_symbol(ac, av, s) : -1;
}

// Shared by both setters of the attribute's own attributes. It calls apply_impl directly and not
// object_attr_dynamiccolor_apply, which would set "dynamiccolor" again and come back here without
// end.
void bind_to(object *x, symbol *attr, symbol *name) {
    entry *e = getinfo(x, attr, true);
    if (!e) return;
    // The empty symbol only switches the binding off. The entry keeps its name, and the
    // attribute's value is not written here.
    if (name == dsy().empty) {
        set_on(x, attr, e, false);
        return;
    }
    rename(x, attr, e, name);
    set_on(x, attr, e, true);
    apply_impl(x, attr);
}

// A value that is not exactly one symbol is ignored and still reported as success.
t_qor_err dynamiccolor_set(object *attrobj, object *, long ac, atom *av) {
    if (ac != 1 || atom_gettype(av) != ATOM_SYM) return 0;
    object *x = owner_of(attrobj);
    if (x) bind_to(x, name_of(attrobj), atom_getsym(av));
    return 0;
}

constexpr const char *kPrefix = "themecolor.";

t_qor_err expression_get(object *attrobj, object *, long *ac, atom **av) {
    symbol *s = nullptr;
    if (!owner_binding(attrobj, ac, &s)) return -1;
    if (s == dsy().empty) return one_symbol(ac, av, s);
    // The saved text is the prefix and the colour's name, cut at 511 characters. The prefix takes
    // 11 of them, which leaves 500 for the name. An unbound attribute gives the bare empty symbol
    // without the prefix.
    std::string text = std::string(kPrefix) + s->name;
    if (text.size() > 511) text.resize(511);
    return one_symbol(ac, av, gensym(text.c_str()));
}

// The reverse of expression_get: "themecolor.abc" binds to "abc". Text without the prefix, such as
// "abc", becomes the empty symbol and switches the binding off, while the prefix with no name
// after it is refused with -1.
t_qor_err expression_set(object *attrobj, object *, long ac, atom *av) {
    if (ac < 1 || !av || atom_gettype(av) != ATOM_SYM) return -1;
    object *x = owner_of(attrobj);
    const char *text = atom_getsym(av)->name;
    const size_t n = std::strlen(kPrefix);
    symbol *name = dsy().empty;
    if (std::strncmp(text, kPrefix, n) == 0) {
        if (!text[n]) return -1;
        name = gensym(text + n);
    }
    if (x) bind_to(x, name_of(attrobj), name);
    return 0;
}

t_qor_err setter_override(object *x, symbol *attr, long ac, atom *av);

// Gives an attribute its "dynamiccolor" and "expression" attributes and its own setter. May be
// called repeatedly: the presence of "dynamiccolor" ends later calls at once.
void attr_alloc(object *x, symbol *attr) {
    if (!x || !attr || object_attr_attr_get(x, attr, dsy().dynamiccolor)) return;
    symbol *d = default_name(x, attr, nullptr, nullptr, -1);
    object *dyn = attribute_new("dynamiccolor", dsy().symbol_, 0, as_method(dynamiccolor_get),
                                as_method(dynamiccolor_set));
    if (!dyn) return;
    if (object_attr_addattr(x, attr, dyn) != 0) {
        freeobject(dyn);
        return;
    }
    object *attrobj = object_attr_get(x, attr);
    // Records the class's default beside the attribute. object_dynamiccolor_postprocess reads it
    // back to tell a binding the user chose from the default one.
    object_attr_addattr_parse(attrobj, dsy().dynamiccolor, dsy().default_, dsy().symbol_, 0,
                              d && d != dsy().empty ? d->name : "\"\"");
    // Without this pointer the getters and setters could not reach the object, since they are
    // called on the attribute and not on its carrier.
    object_obex_storeflags(attrobj, dsy().owner, x, 1);
    if (object *expr = attribute_new("expression", dsy().symbol_, 0, as_method(expression_get),
                                     as_method(expression_set))) {
        if (object_addattr(attrobj, expr) != 0) {
            freeobject(expr);
        } else {
            const std::string def = d && d != dsy().empty ? std::string("\"") + kPrefix + d->name + "\"" : "\"\"";
            // The save mark goes on "expression", so the binding is saved in that form. If adding
            // "expression" failed above, the binding still works through "dynamiccolor".
            object_attr_addattr_parse(attrobj, dsy().expression, dsy().save, dsy().long_, 0, "1");
            object_attr_addattr_parse(attrobj, dsy().expression, dsy().default_, dsy().symbol_, 0, def.c_str());
        }
    }
    // Adds a method named like the attribute to this one object, so that a message such as the
    // attribute's name followed by values reaches setter_override, which keeps the entry in step
    // with the value.
    object_addmethod(x, as_method(setter_override), attr->name, ARG_ATOMS, 0);
}

t_qor_err setter_override(object *x, symbol *attr, long ac, atom *av) {
    if (!x || ac <= 0 || !av || !theme_capable(x, attr)) return 0;
    entry *e = getinfo(x, attr, true);
    if (!e) return 0;
    // One symbol binds to that colour, anything else is read as numbers and unbinds.
    if (ac == 1 && atom_gettype(av) == ATOM_SYM) {
        set_on(x, attr, e, true);
        rename(x, attr, e, atom_getsym(av));
    } else {
        double v[4] = {0, 0, 0, 0};
        for (long i = 0; i < 4 && i < ac; ++i) v[i] = atom_getfloat(av + i);
        // Three numbers are an opaque colour: 1 0 0 gives 1 0 0 1. With one or two numbers the
        // missing parts stay 0, alpha included.
        if (ac == 3) v[3] = 1.0;
        set_on(x, attr, e, false);
        e->regular = {v[0], v[1], v[2], v[3]};
        stop_inheriting(x, attr);
    }
    object_attr_dynamiccolor_apply(x, attr);
    return 0;
}

// --- The extended value ---------------------------------------------------------------------

t_qor_err get_ext(object *x, object *attrobj, long *ac, atom **av) {
    symbol *attr = name_of(attrobj);
    if (!object_attr_attr_get(x, attr, dsy().dynamiccolor)) return object_attr_getvalueof(x, attr, ac, av);
    char alloc = 0;
    if (atom_alloc_array(6, ac, av, &alloc) != 0 || *ac < 6) return -4;
    entry *e = getinfo(x, attr, false);
    long n = 0;
    atom *regular = nullptr;
    // Goes through the public call and not straight to the entry, because that call first
    // refreshes an unbound colour that comes from a style.
    if (e && object_attr_dynamiccolor_getregular(x, attr, &n, &regular) == 0 && n >= 4) {
        for (long i = 0; i < 4; ++i) (*av)[i] = regular[i];
    } else {
        for (long i = 0; i < 4; ++i) atom_setfloat(*av + i, 0);
    }
    if (regular) sysmem_freeptr(regular);
    atom_setsym(*av + 4, e && e->name ? e->name : dsy().empty);
    atom_setlong(*av + 5, e ? e->on : 0);
    *ac = 6;
    return 0;
}

// Tells the form by the count: four atoms are an own colour and unbind, six are the form of
// get_ext, and any other count must start with a fill dictionary.
t_qor_err set_ext(object *x, object *attrobj, long ac, atom *av) {
    symbol *attr = name_of(attrobj);
    if (!object_attr_attr_get(x, attr, dsy().dynamiccolor)) {
        if (ac != 6) return object_attr_setvalueof(x, attr, ac, av);
        // Six atoms describe a binding, so an attribute that has no attributes of its own yet gets
        // them first. Other counts were passed on above as a plain value.
        attr_alloc(x, attr);
    }
    if (ac <= 0 || !av) return -1;
    entry *e = getinfo(x, attr, true);
    if (!e) return -1;
    if (ac == 4 || ac == 6) {
        atoms_to_jrgba(4, av, &e->regular);
        stop_inheriting(x, attr);
        if (ac == 4) {
            set_on(x, attr, e, false);
        } else {
            // A fifth atom that is no symbol leaves the name as it is. The own colour was stored
            // above even if the sixth atom switches the binding on, so it is there for a later
            // unbinding.
            if (atom_gettype(av + 4) == ATOM_SYM) rename(x, attr, e, atom_getsym(av + 4));
            set_on(x, attr, e, atom_getlong(av + 5) != 0);
        }
    } else {
        // A fill of the user's own: its colour becomes the entry's.
        object *given = atom_gettype(av) == ATOM_OBJ ? atom_getobj(av) : nullptr;
        if (!object_attr_getfill(x, attr) || !given || object_classname(given) != gensym("dictionary")) return -1;
        long cac = 0;
        atom *cav = nullptr;
        if (dictionary_getatoms(reinterpret_cast<t_dictionary *>(given), gensym("color"), &cac, &cav) == 0)
            atoms_to_jrgba(cac, cav, &e->regular);
        stop_inheriting(x, attr);
        set_on(x, attr, e, false);
        e->fillstate = -1;  // the fill given says itself whether it is a gradient
        // Sets the fill before the apply below, which clones the current fill and writes the
        // entry's colour into it. Because fillstate is -1, the type given here survives.
        object_style_fill_setvalueof(x, attr, ac, av);
    }
    object_attr_dynamiccolor_apply(x, attr);
    return 0;
}

bool near(const t_jrgba &a, const t_jrgba &b) {
    // The tolerance is 2 to the power of -23, the single-precision epsilon. 0.2 stored as a float
    // is off by about 3e-9 and still matches, whereas 0.333333 against one third differs by about
    // 3.3e-7 and does not.
    constexpr double tol = 1.1920928955078125e-7;
    return std::fabs(a.red - b.red) <= tol && std::fabs(a.green - b.green) <= tol &&
           std::fabs(a.blue - b.blue) <= tol && std::fabs(a.alpha - b.alpha) <= tol;
}

}  // namespace

extern "C" {

long class_attr_dynamiccolor_init(qorclass *c, symbol *attr, long flags) {
    if (!c) return -1;
    {
        std::lock_guard lock(g_class_mutex);
        // The flags argument is compared as a value and not as bits: 1 binds by default, 2 is
        // host-only, and other values just mark the class as dynamic. The mark stays even if the
        // call returns -1 further down.
        long &f = class_flags_table()[c];
        f |= CLASS_DYNAMIC;
        if (flags == 1) f |= CLASS_BIND_BY_DEFAULT;
        if (flags == 2) f |= CLASS_HOSTONLY;
    }
    // A shared attribute (those of every box class) is made ready in place,
    // once, with what every class would give it; one without a dynamic colour
    // by default, or an alias, is the class's to change.
    object *found = attr && qor::kernel::class_attr_shared(c, attr) ? qor::kernel::class_attr_find(c, attr) : nullptr;
    const bool shared = found && object_attr_get(found, dsy().dynamiccolor_default) &&
                        !object_attr_get(found, dsy().alias);
    object *ca = !attr ? nullptr : shared ? found : class_attr_get(c, attr);
    if (!ca) return -1;
    // Recorded before the alias test, so an alias is theme-capable too although the call returns
    // -1 for it. Its default is removed, so default_name finds none and no entry is created for
    // it.
    if (t_hashtab *t = class_names(c, dsy().possible, true)) hashtab_storelong(t, attr, 1);
    if (object_attr_get(ca, dsy().alias)) {
        if (object_attr_get(ca, dsy().dynamiccolor_default)) object_deleteattr(ca, dsy().dynamiccolor_default);
        return -1;
    }
    if (flags == 2)
        if (t_hashtab *t = class_names(c, dsy().tarvonly, true)) hashtab_storelong(t, attr, 1);
    static symbol *const attr_attr_save = gensym("attr_attr_save");
    // The class's own tables are filled above this line, because each class sharing the attribute
    // needs them. What follows changes the attribute itself and must happen once.
    if (shared && object_attr_get(ca, attr_attr_save)) return 0;  // made ready by another class
    object_method(ca, gensym("setmethod"), dsy().get_ext, as_method(get_ext));
    object_method(ca, gensym("setmethod"), dsy().set_ext, as_method(set_ext));
    if (shared)
        object_addattr_parse(ca, "attr_attr_save", dsy().long_, 0, "1");
    else
        class_attr_addattr_parse(c, attr->name, "attr_attr_save", dsy().long_, 0, "1");
    return 0;
}

// Asks whether the class attribute has a default colour. This is a different question from
// theme_capable, which looks in the class's table of names.
long object_attr_dynamiccolor_supported(object *x, symbol *attr) {
    object *ca = class_attr_of(x, attr);
    return ca && object_attr_get(ca, dsy().dynamiccolor_default) ? 1 : 0;
}

symbol *object_attr_dynamiccolor_getname(object *x, symbol *attr) {
    entry *e = getinfo(x, attr, false);
    return e ? e->name : nullptr;
}

symbol *object_attr_dynamiccolor_gethumanname(object *x, symbol *attr) {
    entry *e = getinfo(x, attr, false);
    return e ? dynamiccolor_colorname_to_humanname(e->name) : nullptr;
}

// Changes the entry and unlinks the old colour, but shows nothing new until
// object_attr_dynamiccolor_apply is called. The same holds for switching on or off and for setting
// the own colour through the functions below.
long object_attr_dynamiccolor_setname(object *x, symbol *attr, symbol *name) {
    entry *e = getinfo(x, attr, true);
    if (!e || !name) return -1;
    rename(x, attr, e, name);
    return 0;
}

long object_attr_dynamiccolor_geton(object *x, symbol *attr) {
    entry *e = getinfo(x, attr, false);
    return e ? e->on : 0;
}

long object_attr_dynamiccolor_seton(object *x, symbol *attr, long on) {
    entry *e = getinfo(x, attr, true);
    if (!e) return -1;
    set_on(x, attr, e, on != 0);
    return 0;
}

long object_attr_dynamiccolor_getregular(object *x, symbol *attr, long *ac, atom **av) {
    entry *e = getinfo(x, attr, false);
    if (!e || !ac || !av) return -1;
    // An unbound attribute that inherits from a style shows the style's colour, so the entry is
    // brought up to date from the current value before it is read. This getter can therefore
    // change the entry.
    if (!e->on && object_attr_isstyleattr(x, attr) && object_attr_getinherited(x, attr)) {
        long n = 0;
        atom *cur = nullptr;
        if (object_attr_getvalueof(x, attr, &n, &cur) == 0 && n >= 4) atoms_to_jrgba(4, cur, &e->regular);
        if (cur) sysmem_freeptr(cur);
    }
    char alloc = 0;
    if (atom_alloc_array(4, ac, av, &alloc) != 0 || *ac < 4) return -4;
    jrgba_to_atoms(&e->regular, *av);
    *ac = 4;
    return 0;
}

long object_attr_dynamiccolor_setregular(object *x, symbol *attr, long ac, atom *av) {
    entry *e = getinfo(x, attr, true);
    if (!e) return -1;
    atoms_to_jrgba(ac, av, &e->regular);
    stop_inheriting(x, attr);
    return 0;
}

t_jrgba object_attr_dynamiccolor_getregularrgba(object *x, symbol *attr) {
    entry *e = getinfo(x, attr, false);
    return e ? e->regular : t_jrgba{0, 0, 0, 0};
}

long object_attr_dynamiccolor_setregularrgba(object *x, symbol *attr, const t_jrgba *c) {
    entry *e = getinfo(x, attr, true);
    if (!e || !c) return -1;
    e->regular = *c;
    stop_inheriting(x, attr);
    return 0;
}

void object_attr_dynamiccolor_apply(object *x, symbol *attr) {
    entry *e = getinfo(x, attr, false);
    // A bound attribute is applied by setting its "dynamiccolor" attribute, whose setter ends in
    // apply_impl through bind_to. Unbound ones, and those without that attribute, go to apply_impl
    // directly.
    if (e && e->on && object_attr_attr_get(x, attr, dsy().dynamiccolor)) {
        atom a;
        atom_setsym(&a, e->name ? e->name : dsy().empty);
        object_attr_attr_setvalueof(x, attr, dsy().dynamiccolor, 1, &a);
        return;
    }
    apply_impl(x, attr);
}

// Handles the first symbol sent to an attribute that was not yet equipped, and returns 1 when it
// has done so. Afterwards the method installed by attr_alloc takes such messages, so this returns
// 0.
long object_attr_dynamiccolor_setsym_setup(object *x, symbol *attr, long argc, atom *argv) {
    if (argc != 1 || !argv || atom_gettype(argv) != ATOM_SYM || !theme_capable(x, attr)) return 0;
    if (object_attr_attr_get(x, attr, dsy().dynamiccolor)) return 0;
    attr_alloc(x, attr);
    setter_override(x, attr, argc, argv);
    return 1;
}

// The count tells the reader which form it got: 1 or 5 atoms ending in the mark for an attribute
// not yet equipped, 12 for an equipped one, and the plain value for one that cannot follow a theme
// colour.
long object_attr_dynamiccolor_getatomsforinspector(object *x, symbol *attr, long *ac, atom **av) {
    if (!ac || !av) return -1;
    if (!theme_capable(x, attr)) return object_attr_getvalueof(x, attr, ac, av);
    char alloc = 0;
    if (!object_attr_attr_get(x, attr, dsy().dynamiccolor)) {
        // Capable, never bound: the value (none for a fill) and the mark.
        if (object_attr_getfill(x, attr)) {
            if (atom_alloc_array(1, ac, av, &alloc) != 0) return -4;
            atom_setsym(*av, dsy().dynamiccolor);
            return 0;
        }
        long vc = 0;
        atom *vv = nullptr;
        object_attr_getvalueof(x, attr, &vc, &vv);
        atom value[4];
        for (long i = 0; i < 4; ++i) atom_setfloat(value + i, 0);
        // Copies what the value has, up to four parts, and leaves the rest 0, so the mark always
        // sits at index 4.
        for (long i = 0; i < 4 && i < vc; ++i) value[i] = vv[i];
        if (vv) sysmem_freeptr(vv);
        if (atom_alloc_array(5, ac, av, &alloc) != 0) return -4;
        for (long i = 0; i < 4; ++i) (*av)[i] = value[i];
        atom_setsym(*av + 4, dsy().dynamiccolor);
        return 0;
    }
    entry *e = getinfo(x, attr, false);
    t_jrgba regular{0, 0, 0, 0};
    if (e) {
        long rc = 0;
        atom *rv = nullptr;
        if (object_attr_dynamiccolor_getregular(x, attr, &rc, &rv) == 0 && rc >= 4) atoms_to_jrgba(4, rv, &regular);
        if (rv) sysmem_freeptr(rv);
    }
    symbol *name = e ? e->name : nullptr;
    const t_jrgba named = colour_of(name);
    // Layout: 0 to 3 the own colour, 4 the name, 5 the on state, 6 to 9 the named colour, 10 its
    // readable name, 11 the remembered fill state. Without an entry the names are null and the
    // last atom is -1.
    if (atom_alloc_array(12, ac, av, &alloc) != 0) return -4;
    jrgba_to_atoms(&regular, *av);
    atom_setsym(*av + 4, name);
    atom_setlong(*av + 5, e ? e->on : 0);
    jrgba_to_atoms(&named, *av + 6);
    atom_setsym(*av + 10, dynamiccolor_colorname_to_humanname(name));
    atom_setlong(*av + 11, e ? e->fillstate : -1);
    return 0;
}

long object_attr_dynamiccolor_equalsdefault(object *x, symbol *attr) {
    if (!theme_capable(x, attr)) return 0;
    symbol *d = default_name(x, attr, nullptr, nullptr, -1);
    entry *e = getinfo(x, attr, false);
    // A default left to the style or the host does not count, so the answer is then 0 whatever the
    // entry holds.
    return d && d != dsy().empty && e && e->on && e->name == d ? 1 : 0;
}

// Builds the six atoms that set_ext accepts for a return to the default: the default's name with
// the on state 1. The own colour is taken from the entry, so resetting does not lose it.
long object_attr_dynamiccolor_getdefaultatoms(object *x, symbol *attr, long *ac, atom **av) {
    symbol *d = default_name(x, attr, nullptr, nullptr, -1);
    if (!d || d == dsy().empty || !ac || !av) return -1;
    char alloc = 0;
    if (atom_alloc_array(6, ac, av, &alloc) != 0 || *ac < 6) return -4;
    entry *e = getinfo(x, attr, false);
    t_jrgba r = e ? e->regular : colour_of(d);
    jrgba_to_atoms(&r, *av);
    atom_setsym(*av + 4, d);
    atom_setlong(*av + 5, 1);
    *ac = 6;
    return 0;
}

t_jrgba dynamiccolor_rgba_from_colorname(symbol *name) { return colour_of(name); }

symbol *dynamiccolor_humanname_to_colorname(symbol *label) {
    t_jcolor *c = label ? jcolor_lookup_label(label) : nullptr;
    return c ? c->id : nullptr;
}

symbol *dynamiccolor_colorname_to_humanname(symbol *id) {
    t_jcolor *c = id ? jcolor_lookup(id) : nullptr;
    if (!c) return nullptr;
    // A colour without a label is shown by its id.
    return c->label && c->label[0] ? gensym(c->label) : c->id;
}

// Equips the attributes named in the saved dictionary, so that their "dynamiccolor" and
// "expression" exist before saved values are set on them. It sets no values itself.
void dynamiccolor_process_saved_attr_attributes(object *x, t_dictionary *saved) {
    if (!x || !saved) return;
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys(saved, &n, &keys);
    for (long i = 0; i < n; ++i)
        if (theme_capable(x, keys[i])) attr_alloc(x, keys[i]);
    if (keys) dictionary_freekeys(saved, n, keys);
}

// Reconciles the entries with the colours saved in the object's dictionary. The first pass decides
// for each entry whether it stays bound and what its own colour is; the second makes the bindings
// that remain visible.
void object_dynamiccolor_postprocess(object *x, t_dictionary *dict) {
    if (!x || !(class_flags(class_of(x)) & CLASS_DYNAMIC)) return;
    runtime_list *l = runtime_list_get(x, dict);
    if (!l) return;
    const dyn_symbols &s = dsy();
    for (auto &[attr, e] : *l->entries) {
        if (!e) continue;
        const t_jrgba theme = colour_of(e->name);
        symbol *key = attr;
        if (is_patcher(x)) {
            // A patcher saves these two under other keys: the entry "locked_bgcolor" reads
            // "bgcolor", and the entry "bgcolor" reads "default_bgcolor". The else keeps the first
            // result from being mapped again.
            if (attr == s.locked_bgcolor) key = s.bgcolor;
            else if (attr == s.bgcolor) key = s.default_bgcolor;
        }
        long ac = 0;
        atom *av = nullptr;
        bool found = dict && dictionary_getatoms(dict, key, &ac, &av) == 0 && ac >= 3;
        // A fill colour without a saved value of its own falls back to the saved "bgcolor".
        if (!found && key == s.bgfillcolor && dict)
            found = dictionary_getatoms(dict, s.bgcolor, &ac, &av) == 0 && ac >= 3;
        if (!found) {
            // No plain colour was saved, but gradient fields were, so the fill is the object's own
            // and the binding is switched off. Without them the entry stays as it was, with the
            // theme colour as its own.
            if (dict && (dictionary_hasentry(dict, s.proportion) || dictionary_hasentry(dict, s.grad1)))
                e->on = false;
            else
                e->regular = theme;
            continue;
        }
        object *dyn = object_attr_attr_get(x, attr, s.dynamiccolor);
        symbol *chosen_default = dyn ? object_attr_getsym(dyn, s.default_) : nullptr;
        if (dyn && e->name != chosen_default) {
            e->regular = theme;  // a binding the user chose
            continue;
        }
        t_jrgba saved{0, 0, 0, 1};
        atoms_to_jrgba(ac, av, &saved);
        e->regular = saved;
        // For a default binding, or an attribute not yet equipped, the saved colour decides. With
        // a theme colour of 0.2 0.2 0.2 1, the same saved value keeps the binding, while 1 0 0 1
        // switches it off and becomes the own colour.
        if (!near(saved, theme)) e->on = false;
    }
    for (auto &[attr, e] : *l->entries) {
        if (!e || !e->on) continue;
        // A binding other than the default goes through the full apply, and a default one is just
        // linked. Entries that are off are skipped, so their attribute's value is not written
        // here.
        if (e->name != default_name(x, attr, nullptr, nullptr, -1)) object_attr_dynamiccolor_apply(x, attr);
        else jcolor_linkcolor_fromdynamic(x, e->name, attr);
    }
}

}  // extern "C"
