// How a patcher is set up for the place it sits in: allowing modification of
// a patcher read from a file, locking a tree down for the runtime, the class
// name space of its boxes, the attributes of a host-sequencer device, an
// embedded project, the mixer owner, freeing, overridden box prototypes and
// the path ids of the files below it.
#include <array>

#include "kernel/messaging/symbol_by_text.h"
#include "patcher/model/patcher_tree.h"
#include "patcher/model/patcher_walks.h"

namespace qor::patcher {

namespace {

t_jpatcher *patcher(object *p) { return is_patcher(p) ? as_patcher(p) : nullptr; }

bool runtime_target() { return (qor_target_flags_get() & 0x04) != 0; }

// "allowmod": the nearest patcher up the chain that was read from a file of
// its own, with every subpatcher below it that was not, may be changed.
void allowmod(object *p) {
    object *file = nearest_patcher(p, [](object *q) { return as_patcher(q)->vol != 0; });
    if (!file) return;
    as_patcher(file)->allowmod = 1;
    long result = 0;
    jpatcher_traverse_flags(file, jpatcher_allowmod_fun, nullptr, &result, 0);
    // A patcher opened as a copy says so, in the words of its clue.
    const char *text = nullptr;
    if (as_patcher(file)->iscopy && jclue_getmessage("jpatcher", "allowmodwarning", nullptr, &text) == 0 && *text)
        jpatcher_error_obtrusive(file, file, text, nullptr, nullptr, nullptr);
}

// "lockdown": every view locked (outside the runtime, which never unlocks),
// or the lock kept for the first view; no editing anywhere in the tree.
void lockdown(object *p) {
    t_jpatcher *x = patcher(p);
    if (!x) return;
    const std::vector<object *> views = views_of(p);
    if (views.empty()) {
        x->locked = static_cast<char>(255);
    } else if (!runtime_target()) {
        for (object *v : views) patcherview_set_locked(v, 1);
    }
    noedit_tree(p, true);
}

void setclassnamespace(object *p, symbol *s) {
    if (t_jpatcher *x = patcher(p); x && s && s != psyms().empty) x->classnamespace = s;
}

// --- Device attributes -------------------------------------------------------------------------

struct device_attribute {
    const char *name;
    const char *type;
    const char *label;
    const char *style;  // null for none
};

constexpr std::array<device_attribute, 6> kDeviceAttributes{{
    {"latency", "atom_long", "Defined Latency", nullptr},
    {"is_mpe", "char", "Patch supports MPE", "onoff"},
    {"external_mpe_tuning_enabled", "char", "Tuning via MPE", "onoff"},
    {"minimum_tarv_version", "symbol", "Minimum required Tarv version", "text_onesymbol"},
    {"minimum_qor_version", "symbol", "Minimum required Qor version", "text_onesymbol"},
    {"platform_compatibility", "atom_long", "Platform Compatibility", "enumindex"},
}};

void dress_device_attribute(object *o, const device_attribute &d) {
    symbol *name = S(d.name);
    atom a;
    atom_setsym(&a, gensym_tr(d.label));
    object_attr_addattr_atoms(o, name, S("label"), S("symbol"), 0, 1, &a);
    atom_setsym(&a, gensym_tr("Qor for Tarv"));
    object_attr_addattr_atoms(o, name, S("category"), S("symbol"), 0, 1, &a);
    if (d.style) object_attr_addattr_parse(o, name, S("style"), S("symbol"), 0, d.style);
    if (name == S("platform_compatibility")) {
        atom vals[3];
        atom_setsym(vals, gensym_tr("All"));
        atom_setsym(vals + 1, gensym_tr("Mac Only"));
        atom_setsym(vals + 2, gensym_tr("Windows Only"));
        object_attr_addattr_atoms(o, name, S("enumvals"), S("atom"), 0, 3, vals);
    }
    object_attr_addattr_parse(o, name, S("save"), S("long"), 0, "1");
}

// "defineattributes" (object, dictionary or null).
void defineattributes(object *, object *o, t_dictionary *d) {
    if (!o) return;
    t_qtxattrs *r = device_record_new(o);
    if (!r) return;
    for (const device_attribute &a : kDeviceAttributes) {
        if (!object_attr_get(o, S(a.name)))
            object_addattr(o, attribute_new(a.name, S(a.type), 0, as_method(jpatcher_qorfortarv_attribute_getter),
                                            as_method(jpatcher_qorfortarv_attribute_setter)));
        dress_device_attribute(o, a);
    }
    if (!d) return;
    t_atom_long v = 0;
    if (dictionary_getlong(d, S("latency"), &v) == 0) r->latency = v;
    if (dictionary_getlong(d, S("is_mpe"), &v) == 0) r->is_mpe = v ? 1 : 0;
    if (dictionary_getlong(d, S("external_mpe_tuning_enabled"), &v) == 0) r->external_mpe_tuning_enabled = v ? 1 : 0;
    symbol *s = nullptr;
    if (dictionary_getsym(d, S("minimum_tarv_version"), &s) == 0 && s) r->minimum_tarv_version = s;
    if (dictionary_getsym(d, S("minimum_qor_version"), &s) == 0 && s) r->minimum_qor_version = s;
    if (dictionary_getlong(d, S("platform_compatibility"), &v) == 0) r->platform_compatibility = v;
}

// "saveattributes" (object, dictionary): the record's six values, in order.
// The save of a document asks the object that defined them with the
// dictionary alone.
void saveattributes(object *self, object *o, t_dictionary *d) {
    if (!d && o && object_classname(o) == psyms().dictionary) {
        d = reinterpret_cast<t_dictionary *>(o);
        o = self;
    }
    t_qtxattrs *r = device_record_of(o);
    if (!r || !d) return;
    dictionary_appendlong(d, S("latency"), r->latency);
    dictionary_appendlong(d, S("is_mpe"), r->is_mpe);
    dictionary_appendlong(d, S("external_mpe_tuning_enabled"), r->external_mpe_tuning_enabled);
    dictionary_appendsym(d, S("minimum_tarv_version"), r->minimum_tarv_version);
    dictionary_appendsym(d, S("minimum_qor_version"), r->minimum_qor_version);
    dictionary_appendlong(d, S("platform_compatibility"), r->platform_compatibility);
}

// --- Plug-in devices and projects --------------------------------------------------------------

object *obex_entry(object *o, const char *key) {
    object *v = nullptr;
    if (!o || object_obex_lookup(o, S(key), &v) != 0) return nullptr;
    return v;
}

object *plugdevice_of(object *p) {
    object *holder = patcher(p) ? jpatcher_get_hubholder_ext(p, 0) : nullptr;
    return obex_entry(holder ? holder : p, "##plugdevice##");
}

void *answer(bool yes) { return reinterpret_cast<void *>(static_cast<intptr_t>(yes ? 1 : 0)); }

void *holdstzdv(object *p) {
    t_jpatcher *x = patcher(p);
    return answer(x && x->project && obex_entry(p, "##tzdv##"));
}

object *getplugdevice(object *p, object **out) {
    object *device = plugdevice_of(p);
    if (out) *out = device;
    return device;
}

bool plugdevice_is(object *p, std::initializer_list<const char *> classes) {
    object *device = plugdevice_of(p);
    if (!device) return false;
    symbol *name = object_classname(device);
    for (const char *c : classes)
        if (name == S(c)) return true;
    return false;
}

void *isintarv(object *p) { return answer(plugdevice_is(p, {"tarvowner", "qtx_device"})); }
void *isinqortilde(object *p) { return answer(plugdevice_is(p, {"qortilde_plugdevice"})); }

void embedproject(object *p, object *project) {
    t_jpatcher *x = patcher(p);
    if (!x || !project) return;
    atom a;
    atom_setobj(&a, project);
    object_attr_setvalueof(p, S("project"), 1, &a);
    x->embeddedproject = 1;
    t_atom_long vol = 0;
    if (object_obex_lookuplong(p, S("###pluginvol###"), &vol) == 0) object_attr_setlong(project, S("pluginvol"), vol);
    t_atom_long kind = 0;
    if (object_obex_lookuplong(p, S("###tzdvtype###"), &kind) == 0) {
        object_method_long(project, S("settzdvtype"), kind, nullptr);
    }
}

// The mixer owner, asked for later: only once a mixer engine exists, and
// only one for the top patcher.
void make_mixer_owner(object *p) {
    auto *engine = static_cast<object *>(S("##mixerengineinstance##")->binding);
    if (!engine || !patcher(p)) return;
    object *top = jpatcher_gettoppatcher(p);
    if (!patcher(top) || obex_entry(top, "##mixerpatcherowner##")) return;
    object_new(psyms().nobox, S("mixerpatcherowner"), engine, top);
}

void makemixerpatcherowner(object *p) {
    // A queued request of a freed patcher is dropped with it.
    if (patcher(p)) defer_low(p, as_method(make_mixer_owner), nullptr, 0, nullptr);
}

void *preparetofree(object *p) {
    object *top = jpatcher_gettoppatcher(p);
    object *hub = patcher(top) ? static_cast<object *>(object_method(top, S("gethub"), nullptr)) : nullptr;
    return hub && hub != top ? object_method(hub, S("bogusify"), p) : nullptr;
}

// "getoverriddenprototype" (key): one dictionary per key, made by the
// patcher's defaults object and kept with the patcher.
t_dictionary *getoverriddenprototype(object *p, symbol *key) {
    // Asked for every box a load makes.
    static symbol *const defaults_key = S("defaults");
    object *defaults = nullptr;
    if (!p || object_obex_lookup(p, defaults_key, &defaults) != 0 || !defaults || !key) return nullptr;
    static symbol *const tablekey = S("overriddenprototypes");
    auto *table = reinterpret_cast<t_hashtab *>(obex_entry(p, "overriddenprototypes"));
    if (!table) {
        table = hashtab_new(0);
        if (!table) return nullptr;
        hashtab_readonly(table, 1);
        object_obex_store(p, tablekey, reinterpret_cast<object *>(table));
    }
    object *found = nullptr;
    if (hashtab_lookup(table, key, &found) == 0 && found) return reinterpret_cast<t_dictionary *>(found);
    static symbol *const create = S("createoverriddenprototype");
    auto *made = static_cast<object *>(object_method(defaults, create, key));
    if (!made || object_classname(made) != psyms().dictionary) return nullptr;
    auto *d = reinterpret_cast<t_dictionary *>(made);
    dictionary_appendobject_flags(d, psyms().pound_P, p, DICTIONARY_FLAG_REFERENCE);
    hashtab_store(table, key, made);
    return d;
}

long updatepaths_fun(object *p, void *) { return jpatcher_updateobjectpaths(p); }

void updatepathids(object *p) {
    if (!patcher(p)) return;
    long result = 0;
    jpatcher_traverse_flags(p, updatepaths_fun, nullptr, &result, JPATCHER_TRAVERSE_SKIPONLY);
}

void add_embedding_methods(qorclass *c) {
    add_methods(c, {
        {"allowmod", as_method(allowmod), ARG_DIRECT},
        {"lockdown", as_method(lockdown), ARG_NONE},
        {"setclassnamespace", as_method(setclassnamespace), ARG_SYM},
        {"defineattributes", as_method(defineattributes), ARG_DIRECT},
        {"saveattributes", as_method(saveattributes), ARG_DIRECT},
        {"holdstzdv", as_method(holdstzdv), ARG_DIRECT},
        {"getplugdevice", as_method(getplugdevice), ARG_DIRECT},
        {"isintarv", as_method(isintarv), ARG_DIRECT},
        {"isinqortilde", as_method(isinqortilde), ARG_DIRECT},
        {"embedproject", as_method(embedproject), ARG_DIRECT},
        {"makemixerpatcherowner", as_method(makemixerpatcherowner), ARG_DIRECT},
        {"preparetofree", as_method(preparetofree), ARG_DIRECT},
        {"getoverriddenprototype", as_method(getoverriddenprototype), ARG_DIRECT},
        {"updatepathids", as_method(updatepathids), ARG_DIRECT},
    });
}

const bool g_embedding_filed = [] {
    register_class_registration_hook("jpatcher", add_embedding_methods);
    return true;
}();

}  // namespace

}  // namespace qor::patcher
