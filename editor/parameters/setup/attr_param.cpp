// The "attr_param" class: the owner's "valueof" attribute, whose getter and
// setter carry every value read and set, and whose own attributes are the
// parameter's settings. Each setting forwards to the companion, except the
// scripting name (the box's) and whether the initial value is editable (an
// attribute-attribute of the initial value). The owner's "_parameter_*"
// proxies, which the inspector lists, forward to it in turn.
#include "editor/parameters/setup/class_setup.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/parameters/hub/param_hub.h"
#include "kernel/model/attributes.h"
#include "kernel/model/object_model.h"
#include "qor/qor_jpatcher_tree.h"
#include "qor/qor_patcherutils.h"

using qor::kernel::as_method;
using namespace qor::parameters;

namespace qor::parameters::attrparam {

symbol *sym(const char *s) { return gensym(s); }  // NOLINT

struct t_attr_param {
    qor::kernel::attr_selfstored a;
    object *owner;
    // The owner's companion, kept while known (the owner's own attribute
    // only, not a copy); atomic access only.
    t_param_object *companion;
    char keeps, known;
    // The owner's "getvalueof" and "setvalueof" from its class, found in the
    // methods' epoch one below methods_epoch; atomic access only.
    method owner_methods[2];
    t_atom_long methods_epoch;
};

// Finding a companion to keep and forgetting it: one at a time, so that a
// companion found before it moved is never kept after.
std::mutex g_companion_fill;

qorclass *g_attr_param = nullptr;

// How a setting reaches the companion.
enum class road {
    integer,   // one integer, read and written on the companion
    real,      // one float
    name,      // one symbol
    list,      // the whole list
    type,      // refused unless the type-enable allows it
    linknames,
    type_enable,
    qorval,    // the owner's own value
    tarvval,   // pushed into the owner as a host value
    initial,
    initial_editable,
    scriptname,
    path,
};

// Attribute-attributes set to 1 on a row.
enum : unsigned {
    f_save = 1u << 0,
    f_enabled = 1u << 1,   // "disabled" 0
    f_disabled = 1u << 2,  // "disabled" 1
    f_blob = 1u << 3,      // "showforblob"
    f_file = 1u << 4,      // "showforfile"
    f_basic = 1u << 5,
    f_invisible = 1u << 6,
    f_inspector = 1u << 7,
    f_not_inspector = 1u << 8,  // "inspector" 0
    f_host_only = 1u << 9,      // "showonlyinTarv9"
};

struct row {
    const char *name;
    const char *type;
    road how;
    const char *label;  // translated
    const char *order;
    unsigned flags;
    const char *style;
    const char *menu;  // the "enumvals", as text
    bool menu_translated;
    const char *fallback;  // the "default", as text
};

// The unit styles' menu is one untranslated text.
constexpr const char *kUnitStyles =
    "Int Float \"Time (ms)\" \"Frequency (Hz)\" \"Loudness (dB)\" \"Percent (%)\" Pan Semitone \"Midi Note\" Custom "
    "\"Native (Type)\"";

const row kRows[] = {
    {"parameter_order", "long", road::integer, "Order", "15", f_save | f_enabled | f_blob | f_file, nullptr, nullptr, false, "0"},
    {"parameter_linknames", "char", road::linknames, "Link to Scripting Name", "20", f_save | f_enabled, "onoff", nullptr, false, "0"},
    {"parameter_longname", "symbol", road::list, "Long Name", "25", f_save | f_enabled | f_blob | f_file | f_basic, nullptr, nullptr, false, nullptr},
    {"parameter_shortname", "symbol", road::list, "Short Name", "30", f_save | f_enabled | f_blob | f_basic, nullptr, nullptr, false, nullptr},
    {"parameter_index", "long", road::integer, nullptr, nullptr, 0, nullptr, nullptr, false, nullptr},
    {"parameter_path", "symbol", road::path, nullptr, nullptr, 0, nullptr, nullptr, false, nullptr},
    {"parameter_type", "long", road::type, "Type", "35", f_save | f_basic, "enumindex", "Float Int Enum", true, nullptr},
    {"parameter_type_enable", "char", road::type_enable, nullptr, nullptr, f_invisible, nullptr, nullptr, false, "1"},
    {"parameter_mmin", "float64", road::list, "Min", "40", f_save | f_enabled | f_invisible, nullptr, nullptr, false, "0"},
    {"parameter_mmax", "float64", road::list, "Max", "45", f_save | f_enabled | f_invisible, nullptr, nullptr, false, "127"},
    {"parameter_qorval", "atom", road::qorval, nullptr, nullptr, 0, nullptr, nullptr, false, nullptr},
    {"parameter_enum", "atom", road::list, "Enumeration Values", nullptr, f_save | f_invisible, nullptr, nullptr, false, nullptr},
    {"parameter_range", "atom", road::list, "Range/Enum", "50", f_inspector | f_enabled | f_basic, nullptr, nullptr, false, nullptr},
    {"parameter_enum_icons", "atom", road::list, "Enumeration Icons", "55", f_save | f_disabled, nullptr, nullptr, false, nullptr},
    {"parameter_lmin", "float64", road::real, nullptr, nullptr, 0, nullptr, nullptr, false, nullptr},
    {"parameter_lmax", "float64", road::real, nullptr, nullptr, 0, nullptr, nullptr, false, nullptr},
    {"parameter_tarvval", "float64", road::tarvval, nullptr, nullptr, 0, nullptr, nullptr, false, nullptr},
    {"parameter_modmode", "long", road::list, "Clip Modulation Mode", "60", f_save | f_enabled, "enumindex",
     "None Unipolar Bipolar Additive Absolute", true, nullptr},
    {"parameter_modmin", "float64", road::real, "Modulation Min", "65", f_save | f_enabled | f_invisible, nullptr, nullptr, false, "0"},
    {"parameter_modmax", "float64", road::real, "Modulation Max", "70", f_save | f_enabled | f_invisible, nullptr, nullptr, false, "127"},
    {"parameter_modrange", "atom", road::list, "Clip Modulation Range", "75", f_inspector | f_disabled, nullptr, nullptr, false, nullptr},
    {"parameter_initial_enable", "char", road::integer, "Initial Enable", "80", f_save | f_enabled | f_blob | f_file | f_basic, "onoff",
     nullptr, false, "0"},
    {"parameter_initial", "atom", road::initial, "Initial Value", "85", f_save | f_blob | f_file | f_inspector | f_basic, nullptr,
     nullptr, false, nullptr},
    {"parameter_initial_editable", "char", road::initial_editable, nullptr, nullptr, f_not_inspector, nullptr, nullptr, false, "1"},
    {"parameter_unitstyle", "long", road::integer, "Unit Style", "90", f_save | f_enabled | f_basic, "enumindex", kUnitStyles, false,
     "10"},
    {"parameter_units", "symbol", road::list, "Custom Units", "95", f_save | f_enabled, nullptr, nullptr, false, "\"\""},
    {"parameter_exponent", "float64", road::real, "Exponent", "100", f_save | f_enabled, nullptr, nullptr, false, "1"},
    {"parameter_steps", "long", road::integer, "Steps", "105", f_save | f_enabled, nullptr, nullptr, false, "0"},
    {"parameter_button_mode", "symbol", road::name, "Control Surface Button Mode", "107", f_save | f_enabled, "enum",
     "Toggle Momentary Cycle", false, "Toggle"},
    {"parameter_speedlim", "float64", road::real, "Update Limit (ms)", "110", f_save | f_enabled, nullptr, nullptr, false, "1"},
    {"parameter_defer", "char", road::integer, "Defer Automation Output", "115", f_save | f_enabled, "onoff", nullptr, false, "0"},
    {"parameter_invisible", "char", road::integer, "Parameter Visibility", "125", f_save | f_enabled | f_blob, "enumindex",
     "\"Automated and Stored\" \"Stored Only\" Hidden", true, "0"},
    {"parameter_scriptname", "symbol", road::scriptname, nullptr, nullptr, f_invisible, nullptr, nullptr, false, nullptr},
    {"parameter_mapping_index", "long", road::integer, "Automapping Index", "130", f_save | f_enabled | f_host_only, nullptr, nullptr,
     false, "0"},
    {"parameter_osc_enabled", "long", road::integer, "OSC Enabled", "150", f_save | f_enabled, "enumindex",
     "Default Enabled Disabled", true, "0"},
    {"parameter_osc_name", "symbol", road::list, "OSC Name", "145", f_save | f_enabled, nullptr, nullptr, false, "<default>"},
    {"parameter_osc_valuemode", "long", road::integer, "OSC Value Mode", "150", f_save | f_enabled, "enumindex",
     "Default \"Raw Only\" \"Raw With Suffix\" \"Normalized Only\" \"Normalized With Suffix\" \"Raw & Normalized\"", true, "0"},
};

std::unordered_map<symbol *, const row *> &rows_by_name() {
    static std::unordered_map<symbol *, const row *> table = [] {
        std::unordered_map<symbol *, const row *> t;
        for (const row &r : kRows) t.emplace(sym(r.name), &r);
        return t;
    }();
    return table;
}

t_param_object *companion_of(object *owner) {
    object *p = nullptr;
    if (!owner || object_obex_lookup(owner, psym().p_parameter, &p) != 0 || !p) return nullptr;
    return reinterpret_cast<t_param_object *>(p);
}

t_param_object *companion_of_ap(t_attr_param *x) { return x ? companion_of(x->owner) : nullptr; }

t_param_object *find_companion(t_attr_param *x);

// The companion that x keeps, found again after it moved.
inline t_param_object *kept_companion(t_attr_param *x) {
    if (std::atomic_ref<char>(x->known).load(std::memory_order_acquire))
        return std::atomic_ref<t_param_object *>(x->companion).load(std::memory_order_relaxed);
    return find_companion(x);
}

[[gnu::noinline]] t_param_object *find_companion(t_attr_param *x) {
    std::lock_guard<std::mutex> hold(g_companion_fill);
    t_param_object *p = companion_of(x->owner);
    std::atomic_ref<t_param_object *>(x->companion).store(p, std::memory_order_relaxed);
    std::atomic_ref<char>(x->known).store(1, std::memory_order_release);
    return p;
}

// "companion_moved": the owner's table changed; found again on the next use.
void attr_param_companion_moved(t_attr_param *x) {
    std::lock_guard<std::mutex> hold(g_companion_fill);
    std::atomic_ref<char>(x->known).store(0, std::memory_order_release);
}

symbol *name_of(object *attr) { return qor::kernel::attr_name(attr); }

// The row of the setting an attribute-attribute stands for; null for none.
const row *row_of(object *attr) {
    auto found = rows_by_name().find(name_of(attr));
    return found == rows_by_name().end() ? nullptr : found->second;
}

t_jbox *box_of(object *o) {
    object *box = nullptr;
    static symbol *const pound_b = sym("#B");
    if (!o || object_obex_lookup(o, pound_b, &box) != 0) return nullptr;
    return reinterpret_cast<t_jbox *>(box);
}

// Room for one atom in the caller's list; -1 when there is none.
t_qor_err one_atom(long *ac, atom **av) {
    if (!ac || !av) return -1;
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    *ac = 1;
    return 0;
}

// --- The path of a parameter: box identifiers from the outermost patcher in.

t_qor_err path_get(t_attr_param *x, long *ac, atom **av) {
    if (one_atom(ac, av) != 0) return -1;
    t_param_object *p = companion_of_ap(x);
    if (!p) {
        atom_setsym(*av, sym(""));
        return 0;
    }
    object *owner = x->owner;
    if (!owner) return -1;
    std::string text;
    if (t_jbox *own = box_of(owner))
        if (symbol *id = jbox_get_id(own); id) text = id->name;
    object *patcher = param_owner_patcher(owner);
    static symbol *const getassoc = sym("getassoc"), *const getindex = sym("getindex");
    while (patcher) {
        object *box = jpatcher_get_box(patcher);
        bool hosted = false;
        long index = 0;
        if (!box) {
            object *assoc = nullptr;
            if (zgetfn(patcher, getassoc)) object_method(patcher, getassoc, &assoc);
            t_jbox *b = assoc ? box_of(assoc) : nullptr;
            if (!b) break;
            box = &b->b_ob;
            hosted = true;
            if (zgetfn(assoc, getindex))
                index = static_cast<long>(reinterpret_cast<t_ptr_int>(object_method(assoc, getindex, patcher)));
        }
        symbol *id = jbox_get_id(reinterpret_cast<t_jbox *>(box));
        if (!id || !id->name[0]) {
            object_error(owner, "error constructing path for parameter object");
            break;
        }
        text = hosted && index > 0 ? std::string(id->name) + "." + std::to_string(index) + "::" + text
                                   : std::string(id->name) + "::" + text;
        patcher = jpatcher_get_parentpatcher(patcher);
    }
    if (text.size() > 2047) text.resize(2047);
    atom_setsym(*av, sym(text.c_str()));
    return 0;
}

// --- The scripting name, which the owner's box holds.

symbol *scriptname_of(t_attr_param *x) {
    t_jbox *box = companion_of_ap(x) ? box_of(x->owner) : nullptr;
    symbol *name = box ? jbox_get_varname(box) : nullptr;
    return name ? name : sym("");
}

t_qor_err scriptname_set(t_attr_param *x, long ac, atom *av) {
    t_param_object *p = companion_of_ap(x);
    if (!p) return 0;
    t_jbox *box = box_of(x->owner);
    if (!box) return -1;
    symbol *current = jbox_get_varname(box);
    if (ac > 0 && av) {
        symbol *wanted = atom_getsym(av);
        if (wanted != current) jbox_set_varname(box, wanted);
    } else if (!current || !current->name[0]) {
        symbol *base = jbox_get_qorclass(box);
        static symbol *const newobj = sym("newobj");
        if (!base || base == newobj) {
            static symbol *const helpname = sym("helpname");
            if (zgetfn(x->owner, helpname)) {
                std::vector<char> buffer(32768, 0);
                object_method(x->owner, helpname, buffer.data());
                buffer.back() = 0;
                base = buffer[0] ? sym(buffer.data()) : object_classname(x->owner);
            } else {
                base = object_classname(x->owner);
            }
        }
        object *patcher = param_owner_patcher(x->owner);
        if (symbol *unique = patcher ? jpatcher_uniqueboxname(patcher, base) : base) jbox_set_varname(box, unique);
    }
    if (p->linknames) object_attr_setlong(&x->a.c.ob, sym("parameter_linknames"), 1);
    return 0;
}

// --- Proxies shown together.

// The owner whose proxies parameter mode is about to show together, and
// which of the type's and the initial value's proxies its value attribute's
// first settings asked to show meanwhile.
struct waiting_proxies {
    object *owner = nullptr;
    bool type = false, initial = false;
};
thread_local waiting_proxies t_waiting;

bool waits(object *owner) { return owner && t_waiting.owner == owner; }

// --- The type and what may be chosen.

// The types the type's proxy offers: all four when a blob may be chosen,
// else the first three.
const std::vector<atom> &type_menu() {
    static const std::vector<atom> menu = [] {
        std::vector<atom> m(4);
        const char *names[] = {"Float", "Int", "Enum", "Blob"};
        for (size_t i = 0; i < m.size(); ++i) atom_setsym(&m[i], sym(names[i]));
        return m;
    }();
    return menu;
}

t_qor_err type_enable_set(t_attr_param *x, long ac, atom *av) {
    t_param_object *p = companion_of_ap(x);
    if (ac <= 0 || !av || !p || !p->owner) return 0;
    object *owner = p->owner;
    t_atom_long v = atom_getlong(av);
    v = v < 0 ? 0 : (v > 3 ? 3 : v);
    const bool shown = v == 1 || v == 2;
    const long old = p->type_enabled;
    const bool was_shown = old == 1 || old == 2;
    const bool blob_changed = (v >= 2) != (old >= 2);
    static symbol *const dummy = sym("_parameter_type");
    if (object_attr_get(owner, dummy)) {
        if (shown && waits(owner))
            t_waiting.type = true;
        else
            object_attr_setinvisible(owner, dummy, shown ? 0 : 1);
        // The menu is the owner's own. The proxy its class holds is shared
        // (with every owner of the class, often of every class) and offers
        // the four types, as most owners may choose a blob; an owner that
        // may not gets a copy of its own the first time, and keeps writing
        // its menu there.
        object *a = object_attr_get(owner, dummy);
        const long n = v >= 2 ? 4 : 3;
        bool own = a && a != qor::kernel::class_attr_find(qor::kernel::class_of_valid(owner), dummy);
        if (a && !own && n != 4 && object_attr_enforcelocal(owner, dummy) == 0) {
            a = object_attr_get(owner, dummy);
            own = true;
        }
        if (a && own) {
            static symbol *const enumvals = sym("enumvals");
            atom *items = const_cast<atom *>(type_menu().data());
            if (object_attr_get(a, enumvals))
                object_attr_setvalueof(a, enumvals, n, items);
            else
                object_addattr_atoms(a, "enumvals", sym("atom"), 0, n, items);
        }
        if (shown != was_shown || blob_changed) object_attr_setdisabled(owner, dummy, shown ? 0 : 1);
    }
    p->type_enabled = static_cast<char>(v);
    object_attr_touch(p, psym().parameter_type_enable);
    return 0;
}

t_qor_err type_set(t_attr_param *x, long ac, atom *av) {
    t_param_object *p = companion_of_ap(x);
    if (ac <= 0 || !av || !p) return 0;
    const t_atom_long v = atom_getlong(av);
    if (p->type_enabled != 1 && p->type_enabled != 2) return 0;
    if (v >= type_blob && p->type_enabled != 2) return 0;
    object_attr_setlong(p, psym().parameter_type, v);
    return 0;
}

// --- The initial value and whether the inspector edits it.

object *initial_attr(t_attr_param *x) { return object_attr_get(&x->a.c.ob, psym().parameter_initial); }

t_atom_long initial_editable(t_attr_param *x) {
    object *a = initial_attr(x);
    static symbol *const inspector = sym("inspector");
    return a && object_attr_get(a, inspector) ? object_attr_getlong(a, inspector) : 1;
}

t_qor_err initial_editable_set(t_attr_param *x, long ac, atom *av) {
    t_param_object *p = companion_of_ap(x);
    if (ac <= 0 || !av || !p || !p->owner) return 0;
    const t_atom_long v = atom_getlong(av);
    // This instance's own copy, so that other owners keep theirs; none is
    // made for the value that it reads already.
    if (v != initial_editable(x))
        object_attr_addattr_format(&x->a.c.ob, psym().parameter_initial, sym("inspector"), sym("long"), 0, "l", v);
    static symbol *const dummy = sym("_parameter_initial");
    if (object_attr_get(p->owner, dummy)) {
        const long hidden = object_attr_getinvisible(p->owner, dummy);
        if (v && hidden && waits(p->owner))
            t_waiting.initial = true;
        else if (v && hidden)
            object_attr_setinvisible(p->owner, dummy, 0);
        else if (!v && !hidden)
            object_attr_setinvisible(p->owner, dummy, 1);
    }
    return 0;
}

t_qor_err initial_set(t_attr_param *x, long ac, atom *av) {
    t_param_object *p = companion_of_ap(x);
    if (!p) return 0;
    if (object_attr_setvalueof(p, psym().parameter_initial, ac, av) != 0) return 0;
    const char wanted = ac > 0 && av ? 1 : 0;
    if (p->initial_enable != wanted) {
        p->initial_enable = wanted;
        object_attr_touch(p, psym().parameter_initial_enable);
    }
    return 0;
}

// --- The accessors of every row.

t_qor_err attr_param_get(t_attr_param *x, object *attr, long *ac, atom **av) {
    const row *found = row_of(attr);
    if (!found) return -1;
    const row &r = *found;
    // The row was found by the attribute's name.
    symbol *name = name_of(attr);
    t_param_object *p = companion_of_ap(x);
    switch (r.how) {
        case road::list:
            return p ? object_attr_getvalueof(p, name, ac, av) : 0;
        case road::qorval:
            return p && p->owner ? object_attr_getvalueof(p->owner, psym().valueof, ac, av) : 0;
        case road::path:
            return path_get(x, ac, av);
        case road::scriptname:
            if (one_atom(ac, av) != 0) return -1;
            atom_setsym(*av, scriptname_of(x));
            return 0;
        case road::initial:
            return p ? object_attr_getvalueof(p, name, ac, av) : 0;
        case road::initial_editable:
            if (one_atom(ac, av) != 0) return -1;
            atom_setlong(*av, initial_editable(x));
            return 0;
        case road::linknames:
            if (one_atom(ac, av) != 0) return -1;
            atom_setlong(*av, p ? p->linknames : 0);
            return 0;
        case road::type_enable:
            if (one_atom(ac, av) != 0) return -1;
            atom_setlong(*av, p ? p->type_enabled : 2);
            return 0;
        default:
            break;
    }
    if (one_atom(ac, av) != 0) return -1;
    atom_setlong(*av, 0);
    if (!p) return 0;
    switch (r.how) {
        case road::real:
        case road::tarvval:
            atom_setfloat(*av, object_attr_getfloat(p, name));
            break;
        case road::name: {
            symbol *s = object_attr_getsym(p, name);
            atom_setsym(*av, s ? s : sym(""));
            break;
        }
        default:
            atom_setlong(*av, object_attr_getlong(p, name));
            break;
    }
    return 0;
}

t_qor_err attr_param_set(t_attr_param *x, object *attr, long ac, atom *av) {
    const row *found = row_of(attr);
    if (!found) return -1;
    const row &r = *found;
    // The row was found by the attribute's name.
    symbol *name = name_of(attr);
    t_param_object *p = companion_of_ap(x);
    switch (r.how) {
        case road::list:
            return p ? object_attr_setvalueof(p, name, ac, av) : 0;
        case road::qorval:
            return p && p->owner ? object_attr_setvalueof(p->owner, psym().valueof, ac, av) : 0;
        case road::path:
            return 0;
        case road::scriptname:
            return scriptname_set(x, ac, av);
        case road::initial:
            return initial_set(x, ac, av);
        case road::initial_editable:
            return initial_editable_set(x, ac, av);
        case road::type_enable:
            return type_enable_set(x, ac, av);
        case road::type:
            return type_set(x, ac, av);
        default:
            break;
    }
    if (ac <= 0 || !av || !p) return 0;
    switch (r.how) {
        case road::real:
            object_attr_setfloat(p, name, atom_getfloat(av));
            break;
        case road::name:
            object_attr_setsym(p, name, atom_getsym(av));
            break;
        case road::linknames: {
            object_attr_setlong(p, name, atom_getlong(av) != 0 ? 1 : 0);
            if (!p->linknames) break;
            object *self = &x->a.c.ob;
            symbol *script = scriptname_of(x);
            if (!script->name[0]) {
                object_attr_setsym(self, psym().parameter_scriptname, object_attr_getsym(self, psym().parameter_longname));
            } else {
                object_attr_setsym(self, psym().parameter_longname, script);
            }
            break;
        }
        case road::tarvval: {
            param_object_parameter_tarvval_setter(p, atom_getfloat(av));
            static symbol *const attr_modified = sym("attr_modified");
            object_notify(p, attr_modified, attr);
            object_notify(p, attr_modified, object_attr_get(p, psym().parameter_qorval));
            break;
        }
        default:
            object_attr_setlong(p, name, atom_getlong(av));
            break;
    }
    return 0;
}

void *attr_param_clone(t_attr_param *x) {
    auto *copy = static_cast<t_attr_param *>(object_alloc(g_attr_param));
    if (!copy) return nullptr;
    const qor::kernel::attr_common &c = x->a.c;
    attr_object_setup(&copy->a.c.ob, c.name, c.type, static_cast<long>(c.flags), c.getter, c.setter);
    systhread_mutex_new(&copy->a.lock, 0);
    copy->a.count = 1;
    copy->owner = x->owner;
    attr_object_clone(&x->a.c.ob, &copy->a.c.ob);
    return copy;
}

void add_row(qorclass *c, const row &r) {
    symbol *lg = sym("long"), *sy = sym("symbol");
    class_addattr(c, attribute_new(r.name, sym(r.type), 0, as_method(attr_param_get), as_method(attr_param_set)));
    if (r.label) class_attr_addattr_format(c, r.name, "label", sy, 0, "s", gensym_tr(r.label));
    if (r.order) class_attr_addattr_format(c, r.name, "order", sy, 0, "s", sym(r.order));
    const struct {
        unsigned bit;
        const char *name;
        const char *value;
    } flags[] = {{f_save, "save", "1"},
                 {f_enabled, "disabled", "0"},
                 {f_disabled, "disabled", "1"},
                 {f_blob, "showforblob", "1"},
                 {f_file, "showforfile", "1"},
                 {f_basic, "basic", "1"},
                 {f_invisible, "invisible", "1"},
                 {f_inspector, "inspector", "1"},
                 {f_not_inspector, "inspector", "0"},
                 {f_host_only, "showonlyinTarv9", "1"}};
    for (const auto &f : flags)
        if (r.flags & f.bit) class_attr_addattr_parse(c, r.name, f.name, lg, 0, f.value);
    if (r.style) class_attr_addattr_parse(c, r.name, "style", sy, 0, r.style);
    if (r.menu) {
        long n = 0;
        atom *items = nullptr;
        atom_setparse(&n, &items, r.menu);
        if (r.menu_translated)
            for (long i = 0; i < n; ++i) atom_setsym(items + i, gensym_tr(atom_getsym(items + i)->name));
        class_attr_addattr_atoms(c, r.name, "enumvals", sym("atom"), 0, n, items);
        if (items) sysmem_freeptr(items);
    }
}

void attr_param_initclass() {
    if (g_attr_param) return;
    qorclass *base = class_findbyname(sym("nobox"), sym("attribute"), nullptr);
    if (!base) return;
    // Freed by the attribute class's own free function (the record adds
    // nothing that it owns); a free function here would run before it and
    // release the attribute's lock twice.
    qorclass *c = class_new("attr_param", nullptr, nullptr, static_cast<long>(sizeof(t_attr_param)), nullptr, 0, 0);
    class_subclass(base, c);
    class_addmethod(c, as_method(attr_param_clone), "object_clone", ARG_DIRECT, 0);
    class_addmethod(c, as_method(attr_param_companion_moved), "companion_moved", ARG_DIRECT, 0);
    for (const row &r : kRows) add_row(c, r);
    // The defaults come last, once every row exists.
    for (const row &r : kRows)
        if (r.fallback) class_attr_addattr_parse(c, r.name, "default", sym(r.type), 0, r.fallback);
    class_register(sym("nobox"), c);
    g_attr_param = c;
}

// --- The owner's proxies "_parameter_*" ----------------------------------------

object *valueof_of(object *x) { return x ? object_attr_get(x, psym().valueof) : nullptr; }

// The name of the "valueof" setting a proxy stands for, or null.
symbol *proxied(object *attr) {
    symbol *name = attr ? name_of(attr) : nullptr;
    if (!name || std::strncmp(name->name, "_parameter_", 11) != 0) return nullptr;
    return sym(name->name + 1);
}

t_qor_err dummy_get(object *x, object *attr, long *ac, atom **av) {
    object *valueof = valueof_of(x);
    symbol *name = proxied(attr);
    if (!valueof || !name) return -1;
    return object_attr_getvalueof(valueof, name, ac, av);
}

t_qor_err dummy_set(object *x, object *attr, long ac, atom *av) {
    object *valueof = valueof_of(x);
    symbol *name = proxied(attr);
    if (!valueof || !name) return -1;
    // A user's change of a device in the host marks the device as changed.
    if (!(qor_target_flags_get() & 0x08) && !jpatcher_loading_eventcontext()) {
        t_param_object *p = companion_of(x);
        if (p && p->index >= 0 && object_parameter_is_in_Tarv(x)) object_attr_setlong(p, sym("parameter_dirty"), 1);
    }
    return object_attr_setvalueof(valueof, name, ac, av);
}

}  // namespace qor::parameters::attrparam

namespace ap = qor::parameters::attrparam;

extern "C" {

void attr_param_value_saving(object *valueof, long type) {
    if (!valueof) return;
    static symbol *const save = gensym("save");
    object *qorval = object_attr_get(valueof, qor::parameters::psym().parameter_qorval);
    const t_atom_long wanted = qor::parameters::is_numeric(type) ? 1 : 0;
    const t_atom_long now = qorval && object_attr_get(qorval, save) ? object_attr_getlong(qorval, save) : 0;
    // This instance's own copy: the class's row is not saved, and gives the
    // owner classes no proxy of it.
    if (now != wanted)
        object_attr_addattr_format(valueof, qor::parameters::psym().parameter_qorval, save, gensym("long"), 0, "l",
                                   wanted);
}

long attr_param_init(void) {
    ap::attr_param_initclass();
    return 0;
}

}  // extern "C"

namespace {

// The value attribute attr as the owner's own, or null.
inline ap::t_attr_param *own_value_attr(object *attr, object *owner) {
    if (!ap::g_attr_param || !attr || !owner || qor::kernel::class_of_valid(attr) != ap::g_attr_param) return nullptr;
    auto *x = reinterpret_cast<ap::t_attr_param *>(attr);
    return x->keeps && x->owner == owner ? x : nullptr;
}

inline t_param_object *companion_for(object *attr, object *owner) {
    if (ap::t_attr_param *x = own_value_attr(attr, owner)) return ap::kept_companion(x);
    return ap::companion_of(owner);
}

method find_owner_method(ap::t_attr_param *x, object *owner, int which, t_atom_long epoch);

inline method owner_method_for(object *attr, object *owner, int which) {
    ap::t_attr_param *x = own_value_attr(attr, owner);
    if (!x) return nullptr;
    const t_atom_long epoch = qor::kernel::class_methods_epoch() + 1;
    if (std::atomic_ref<t_atom_long>(x->methods_epoch).load(std::memory_order_acquire) == epoch)
        return std::atomic_ref<method>(x->owner_methods[which]).load(std::memory_order_relaxed);
    return find_owner_method(x, owner, which, epoch);
}

}  // namespace

extern "C" {

t_param_object *attr_param_companion(object *attr, object *owner) { return companion_for(attr, owner); }

}  // extern "C"

namespace {

[[gnu::noinline]] method find_owner_method(ap::t_attr_param *x, object *owner, int which, t_atom_long epoch) {
    std::atomic_ref<t_atom_long> kept(x->methods_epoch);
    static symbol *const selectors[2] = {gensym("getvalueof"), gensym("setvalueof")};
    method found[2] = {nullptr, nullptr};
    qorclass *c = qor::kernel::class_of_valid(owner);
    if (c && !(c->flags & CLASS_FLAG_OBJECT_METHOD))
        for (int i = 0; i < 2; ++i)
            if (t_messlist *e = class_fastmess(c, selectors[i])) found[i] = e->fun;
    // One filler at a time, so that the epoch kept goes with the methods kept.
    std::lock_guard<std::mutex> hold(ap::g_companion_fill);
    for (int i = 0; i < 2; ++i) std::atomic_ref<method>(x->owner_methods[i]).store(found[i], std::memory_order_relaxed);
    kept.store(epoch, std::memory_order_release);
    return found[which];
}

}  // namespace

extern "C" {

method attr_param_owner_method(object *attr, object *owner, int which) { return owner_method_for(attr, owner, which); }

object *attr_param_new(object *owner, symbol *name, symbol *type, long flags, method getter, method setter) {
    if (!ap::g_attr_param) ap::attr_param_initclass();
    if (!ap::g_attr_param) return nullptr;
    auto *x = static_cast<ap::t_attr_param *>(object_alloc(ap::g_attr_param));
    if (!x) return nullptr;
    attr_object_setup(&x->a.c.ob, name, type, flags, getter, setter);
    systhread_mutex_new(&x->a.lock, 0);
    x->a.count = 1;
    x->owner = owner;
    x->keeps = 1;
    x->methods_epoch = 0;
    // "valueof" itself is hidden and never saved; its settings are.
    object *self = &x->a.c.ob;
    static symbol *const lg = ap::sym("long"), *const sy = ap::sym("symbol"), *const any = ap::sym("atom");
    object_addattr_parse(self, "invisible", lg, 0, "1");
    object_addattr_format(self, "label", sy, 0, "s", gensym_tr("Parameter Value"));
    object_addattr_parse(self, "save", lg, 0, "0");
    object_addattr_format(self, "category", sy, 0, "s", gensym_tr("Parameter"));
    object_addattr_parse(self, "default", any, 0, "0");
    object_addattr_parse(self, "attr_attr_save", lg, 0, "1");
    return self;
}

namespace {

// Whether the source setting is shown as a dummy attribute of a parameter's class.
bool shows_dummy(object *source) {
    auto flag = [source](const char *n) {
        object *a = object_attr_get(source, ap::sym(n));
        return a ? object_attr_getlong(source, ap::sym(n)) : 0;
    };
    return (flag("save") && !flag("invisible")) || flag("inspector");
}

// The dummy attribute "_<name>" of a source setting: everything the setting
// shows the inspector, but never saved (the value is saved through
// "valueof"). `place` is called first with the attribute alone, to put it
// where it goes (a class's table, which may give it sticky
// attribute-attributes first), then with each attribute-attribute to add.
object *make_dummy(object *source, const char *proxy, const std::function<void(object *, object *)> &place) {
    auto *type = static_cast<symbol *>(object_method(source, ap::sym("gettype")));
    object *dummy = attribute_new(proxy, type, 0, as_method(ap::dummy_get), as_method(ap::dummy_set));
    if (!dummy) return nullptr;
    place(dummy, nullptr);
    // The type's proxy is shared by owners that may choose any type (see
    // type_enable_set) and offers all four.
    const bool types = !std::strcmp(proxy, "_parameter_type");
    long n = 0;
    symbol **names = nullptr;
    object_attr_getnames(source, &n, &names);
    for (long i = 0; i < n; ++i) {
        const char *aa = names[i]->name;
        if (!std::strcmp(aa, "save") || !std::strcmp(aa, "default") || !std::strcmp(aa, "invisible") ||
            !std::strcmp(aa, "category") || (types && !std::strcmp(aa, "enumvals")))
            continue;
        object *attrattr = object_attr_get(source, names[i]);
        auto *aatype = attrattr ? static_cast<symbol *>(object_method(attrattr, ap::sym("gettype"))) : nullptr;
        long ac = 0;
        atom *av = nullptr;
        if (aatype && object_attr_getvalueof(source, names[i], &ac, &av) == 0 && ac > 0)
            place(dummy, attribute_new_atoms(aa, aatype, 0, ac, av));
        if (av) sysmem_freeptr(av);
    }
    if (names) sysmem_freeptr(names);
    if (types) {
        const std::vector<atom> &menu = ap::type_menu();
        place(dummy, attribute_new_atoms("enumvals", ap::sym("atom"), 0, static_cast<long>(menu.size()),
                                         const_cast<atom *>(menu.data())));
    }
    symbol *lg = ap::sym("long");
    place(dummy, attribute_new_parse("invisible", lg, 0, "1"));
    place(dummy, attribute_new_format("category", ap::sym("symbol"), 0, "s", gensym_tr("Parameter")));
    for (const char *aa : {"hidefromquickref", "nofreeze", "dragdisabled"}) place(dummy, attribute_new_parse(aa, lg, 0, "1"));
    return dummy;
}

// Every parameter class's dummy attributes are alike: one set, made the
// first time, serves them all, as the class set-up makes them, with the
// "category" its sticky attribute-attributes give each attribute first.
// Never destroyed: classes refer to them until the very end of the process
// (and the leak check at exit finds them through this pointer).
const std::unordered_map<symbol *, object *> &shared_dummies(qorclass *source) {
    static const std::unordered_map<symbol *, object *> &dummies = *[source] {
        auto *kept = new std::unordered_map<symbol *, object *>;
        std::unordered_map<symbol *, object *> &made = *kept;
        for (const ap::row &r : ap::kRows) {
            symbol *name = ap::sym(r.name);
            object *attr = qor::kernel::class_attr_find(source, name);
            if (!attr || name == psym().parameter_mapping_index || !shows_dummy(attr)) continue;
            const std::string proxy = std::string("_") + r.name;
            object *dummy = make_dummy(attr, proxy.c_str(), [](object *d, object *aa) {
                if (!aa) aa = attribute_new_parse("category", ap::sym("symbol"), 0, "Parameter");
                if (aa && object_addattr_impl(d, aa, 1) != 0) freeobject(aa);
            });
            if (dummy) made[ap::sym(proxy.c_str())] = dummy;
        }
        return kept;
    }();
    return dummies;
}

// Whether the class's sticky attribute-attributes are the "category" alone
// that the class set-up gives them (which every dummy sets again).
bool sticky_is_category_alone(qorclass *c) {
    t_hashtab *sticky = qor::kernel::sticky_attrs(c);
    if (!sticky) return false;
    long n = 0;
    symbol **keys = nullptr;
    hashtab_getkeys(sticky, &n, &keys);
    const bool alone = n == 1 && keys[0] == ap::sym("category");
    if (keys) sysmem_freeptr(keys);
    return alone;
}

}  // namespace

long class_parameter_add_dummy_attr(qorclass *c, qorclass *source_class, symbol *name) {
    object *source = source_class && name ? qor::kernel::class_attr_find(source_class, name) : nullptr;
    if (!c || !source) return -1;
    if (!shows_dummy(source)) return 0;
    char proxy[1024];
    std::snprintf(proxy, sizeof proxy, "_%s", name->name);
    if (qor::kernel::class_attr_find(c, ap::sym(proxy))) return 0;
    object *dummy = make_dummy(source, proxy, [c, proxy](object *d, object *aa) {
        if (!aa)
            class_addattr(c, d);
        else
            class_attr_addattr(c, proxy, aa);
    });
    return dummy ? 0 : -1;
}

long class_parameter_dummy_attr_init(qorclass *c) {
    if (!ap::g_attr_param) ap::attr_param_initclass();
    qorclass *source = class_findbyname(ap::sym("nobox"), ap::sym("attr_param"), nullptr);
    if (!source || !c) return -1;
    const bool share = sticky_is_category_alone(c);
    const auto &dummies = shared_dummies(source);
    for (const ap::row &r : ap::kRows) {
        symbol *name = ap::sym(r.name);
        if (name == psym().parameter_mapping_index) continue;
        const std::string proxy = std::string("_") + r.name;
        const auto found = share ? dummies.find(ap::sym(proxy.c_str())) : dummies.end();
        if (found != dummies.end() && !qor::kernel::class_attr_find(c, found->first) &&
            qor::kernel::class_addattr_shared(c, found->second, false) == 0)
            continue;
        class_parameter_add_dummy_attr(c, source, name);
    }
    return 0;
}

void object_parameter_enable_dummy_attrs(object *x) {
    object *valueof = ap::valueof_of(x);
    t_param_object *p = ap::companion_of(x);
    if (!valueof || !p) return;
    const param_symbol_table &s = psym();
    // Each row's name and proxy, interned once (every box in parameter mode
    // comes through here), with the row's attribute of the class and which
    // of the showing attribute-attributes it carries: a value attribute that
    // has no copy of its own of a row reads these.
    struct names {
        symbol *name, *proxy;
        object *shared;
        bool blob, file, host_only;
        qor::kernel::attr_flag_known invisible;  // of the proxy every parameter class shares
    };
    static const std::vector<names> rows = [] {
        const param_symbol_table &s = psym();
        std::vector<names> out;
        for (const ap::row &r : ap::kRows) {
            symbol *name = ap::sym(r.name);
            if (name == s.parameter_type || name == s.parameter_initial) continue;
            object *a = ap::g_attr_param ? qor::kernel::class_attr_find(ap::g_attr_param, name) : nullptr;
            out.push_back({name, proxy_symbol(name), a, a && object_attr_getlong(a, s.showforblob) != 0,
                           a && object_attr_getlong(a, s.showforfile) != 0,
                           a && object_attr_getlong(a, s.showonlyinTarv9) != 0,
                           shared_setting_of(name).proxy_invisible});
        }
        return out;
    }();
    const bool in_host = object_parameter_is_in_Tarv(x) != 0;
    symbol *shown[std::size(ap::kRows) + 2];
    qor::kernel::attr_flag_known known[std::size(ap::kRows) + 2];
    long count = 0;
    const auto show = [&](const qor::kernel::attr_flag_known &invisible, symbol *proxy) {
        known[count] = invisible;
        shown[count++] = proxy;
    };
    // The type's and the initial value's proxies that the value attribute's
    // first settings asked to show, in that order, then the rows.
    if (ap::waits(x)) {
        static symbol *const type = proxy_symbol(s.parameter_type), *const initial = proxy_symbol(s.parameter_initial);
        if (ap::t_waiting.type) show(shared_setting_of(s.parameter_type).proxy_invisible, type);
        if (ap::t_waiting.initial) show(shared_setting_of(s.parameter_initial).proxy_invisible, initial);
        ap::t_waiting.type = ap::t_waiting.initial = false;
    }
    // The value attribute's settings, found together.
    static const std::vector<symbol *> row_names = [] {
        std::vector<symbol *> out;
        for (const names &r : rows) out.push_back(r.name);
        return out;
    }();
    object *settings[std::size(ap::kRows)];
    qor::kernel::object_attr_get_many(valueof, static_cast<long>(row_names.size()), row_names.data(), settings);
    for (size_t i = 0; i < rows.size(); ++i) {
        const names &r = rows[i];
        object *a = settings[i];
        const bool own = a != r.shared;
        auto has = [a, own](symbol *flag, bool shared) { return own ? a && object_attr_getlong(a, flag) != 0 : shared; };
        bool eligible = false;
        if (is_numeric(p->type))
            eligible = true;
        else if (p->type == type_blob)
            eligible = p->type_enabled != 0 || has(s.showforblob, r.blob);
        else if (p->type == type_file)
            eligible = has(s.showforfile, r.file);
        if (!eligible || (has(s.showonlyinTarv9, r.host_only) && !in_host)) continue;
        show(r.invisible, r.proxy);
    }
    // All made visible together, each telling the owner's listeners as before.
    qor::kernel::object_attr_setinvisible_many(x, count, shown, 0, known);
}

void object_parameter_disable_dummy_attrs(object *x) {
    long n = 0;
    symbol **names = nullptr;
    object_attr_getnames(x, &n, &names);
    for (long i = 0; i < n; ++i)
        if (!std::strncmp(names[i]->name, "_parameter_", 11) && !object_attr_getinvisible(x, names[i]))
            object_attr_setinvisible(x, names[i], 1);
    if (names) sysmem_freeptr(names);
}

}  // extern "C"

namespace qor::parameters {

proxies_shown_together::proxies_shown_together(object *owner)
    : owner_(ap::t_waiting.owner), type_(ap::t_waiting.type), initial_(ap::t_waiting.initial) {
    ap::t_waiting = {owner, false, false};
}

proxies_shown_together::~proxies_shown_together() {
    // Whatever still waits (the proxies were not shown) is shown now, as it
    // would have been.
    object *owner = ap::t_waiting.owner;
    const bool type = ap::t_waiting.type, initial = ap::t_waiting.initial;
    ap::t_waiting = {owner_, type_, initial_};
    if (owner && type) object_attr_setinvisible(owner, proxy_symbol(psym().parameter_type), 0);
    if (owner && initial) object_attr_setinvisible(owner, proxy_symbol(psym().parameter_initial), 0);
}

}  // namespace qor::parameters

namespace qor::parameters {

const shared_setting &shared_setting_of(symbol *name) {
    static const shared_setting none{};
    using table_type = std::unordered_map<symbol *, shared_setting>;
    // Made once the value attribute's class exists (every owner's set-up
    // comes after it), kept for the process.
    static const table_type *table = nullptr;
    static std::once_flag made;
    if (!ap::g_attr_param) return none;
    std::call_once(made, [] {
        auto *t = new table_type;
        qorclass *source = ap::g_attr_param;
        const auto &dummies = shared_dummies(source);
        static symbol *const disabled = gensym("disabled"), *const invisible = gensym("invisible");
        for (const ap::row &r : ap::kRows) {
            symbol *n = ap::sym(r.name);
            shared_setting e;
            if (object *row = qor::kernel::class_attr_find(source, n))
                e.row_disabled = {row, object_attr_getlong(row, disabled) != 0};
            const auto found = dummies.find(proxy_symbol(n));
            if (found != dummies.end()) {
                e.proxy_disabled = {found->second, object_attr_getlong(found->second, disabled) != 0};
                e.proxy_invisible = {found->second, object_attr_getlong(found->second, invisible) != 0};
            }
            t->emplace(n, e);
        }
        table = t;
    });
    const auto found = table->find(name);
    return found == table->end() ? none : found->second;
}

}  // namespace qor::parameters

// --- The value attribute's own accessors ------------------------------------------------
// Beside the companion and owner methods the attribute keeps, which every
// value read and set asks for.

extern "C" {

// Asks the owner for its own value. An owner without a "getvalueof" of its
// own would be answered by this very attribute (the message "getvalueof"
// reads the attribute "valueof"), and so on without end: asked again while
// it is being asked, it answers what an object without a value answers.
static long owner_value(object *x, object *attr, long *ac, atom **av) {
    static thread_local object *asking = nullptr;
    if (asking == x) return object_getvalueof_default(x, ac, av);
    object *outer = asking;
    asking = x;
    long r;
    if (method get = owner_method_for(attr, x, 0))
        r = qor::kernel::fn_cast<long (*)(object *, long *, atom **)>(get)(x, ac, av);
    else
        r = object_getvalueof(x, ac, av);
    asking = outer;
    return r;
}

// The owner's own setter with the news that follows it, as object_setvalueof
// sends them.
static long owner_set_value(object *x, object *attr, long ac, atom *av) {
    method set = ac > 0 && av ? owner_method_for(attr, x, 1) : nullptr;
    if (!set) return object_setvalueof(x, ac, av);
    static symbol *const setvalueof = gensym("setvalueof");
    const long r = qor::kernel::fn_cast<long (*)(object *, long, atom *)>(set)(x, ac, av);
    object_notify(x, setvalueof, nullptr);
    return r;
}

t_qor_err object_valueof_get(object *x, object *attr, long *ac, atom **av) {
    if (!ac || !av) return 0;
    t_param_object *p = companion_for(attr, x);
    if (!p || !is_numeric(p->type)) return static_cast<t_qor_err>(owner_value(x, attr, ac, av));
    const long state = param_current_setting_state(p);
    double value = 0;
    if (state >= 0 && !(state & kStateNotify)) {
        // The owner is inside this change: the value on its way, not the
        // owner, answers.
        value = p->realval.load(std::memory_order_acquire);
    } else {
        // Read into an atom of this frame; an owner that answers more
        // allocates its own list, which is freed here.
        atom one;
        atom_setlong(&one, 0);
        long n = 1;
        atom *v = &one;
        if (owner_value(x, attr, &n, &v) == 0 && n > 0 && v && (v->type == ATOM_LONG || v->type == ATOM_FLOAT))
            value = atom_getfloat(v);
        if (v && v != &one) sysmem_freeptr(v);
    }
    if (t_qor_err r = param_value_room(ac, av)) return r;
    atom_setfloat(*av, p->type == type_float ? value : std::floor(value));
    return 0;
}

t_qor_err object_valueof_set(object *x, object *attr, long ac, atom *av) {
    t_param_object *p = companion_for(attr, x);
    if (!p || ac <= 0 || !av) return 0;
    const long state = param_current_setting_state(p);
    const long code = state >= 0 ? (state & 0xFFFF) : -1;
    const bool notify = state < 0 || (state & kStateNotify);
    const bool numeric = is_numeric(p->type);
    static symbol *const attr_modified = gensym("attr_modified");
    if (numeric && (code < kStateAutomation || code > kStateOwnerSetter)) {
        // A value set on the owner from outside: clipped to the range, its
        // exponent undone, it becomes the parameter's automation value, and
        // the companion brings the owner up to date.
        {
            setting_state state(p, 2, notify ? 1 : 0);
            const double lo = p->type == type_enum ? 0 : param_object_parameter_do_mmin_get(p);
            const double hi = p->type == type_enum ? static_cast<double>(p->enumcount > 0 ? p->enumcount - 1 : 0)
                                                   : param_object_parameter_do_mmax_get(p);
            double v = atom_getfloat(av);
            v = !(v > lo) ? lo : std::min(v, hi);
            if (p->exponent != 1.0 && hi != lo) v = lo + (hi - lo) * std::pow((v - lo) / (hi - lo), 1.0 / p->exponent);
            param_object_set_automation_value(p, v);
        }
        param_object_parameter_setblobval(p, ac, av);
        object_notify(p, attr_modified, attr);
        return 0;
    }
    if (code == kStateValueOf && numeric) return 0;
    if (code == kStateOwnerSetter) return 0;
    if (code == kStateToOwner && numeric) {
        p->realval.store(atom_getfloat(av), std::memory_order_release);
        if (state & kStateNotify) {
            atom one;
            atom_setfloat(&one, atom_getfloat(av));
            setting_state inside(p, 4, 1);
            owner_set_value(x, attr, 1, &one);
        }
        param_object_parameter_setblobval(p, ac, av);
        return 0;
    }
    // Straight to the owner's own value method.
    if (!param_object_initialized(p)) return 0;
    param_object_parameter_setblobval(p, ac, av);
    if (p->type == type_file) {
        if (av->type != ATOM_SYM) return 0;
        ac = 1;
    }
    t_qor_err result = 0;
    if (notify) {
        p->applying.fetch_add(1);
        result = static_cast<t_qor_err>(owner_set_value(x, attr, ac, av));
        p->applying.fetch_sub(1);
    }
    object_notify(p, attr_modified, attr);
    return result;
}

}  // extern "C"
