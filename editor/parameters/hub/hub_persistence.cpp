// The hub's persistence: the parameter values dictionary (and its JSON), the
// patcher's saved "parameters" dictionary with the cached names by box path,
// blobs, and the restore bracket that collects values and applies them in
// parameter order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "editor/parameters/host/plug_device.h"
#include "editor/parameters/hub/param_hub.h"
#include "kernel/foundation/atoms.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_jpatcher.h"
#include "qor/qor_jpatcher_tree.h"
#include "qor/qor_loadbang.h"
#include "qor/qor_parameters.h"
#include "qor/qor_patchersort.h"

using namespace qor::parameters;
using qor::kernel::as_method;
using qor::kernel::is_object;

namespace {

symbol *ps_S(const char *s) { return gensym(s); }

hub_data *ps_cur(t_param_hub *x) { return x->current; }

bool ps_blob_stored(t_param_object *p) {
    if (p->invisible == vis_hidden) return false;
    if (is_numeric(p->type)) return p->invisible == vis_stored;
    if (p->type == type_blob) return true;
    return p->type == type_file && !object_parameter_is_in_Tarv(p->owner);
}

void ps_free_atoms(long ac, atom *av) {
    if (av) sysmem_freeptr(av);
    (void)ac;
}

// Stores an entry of the restore cache (or another table) under the hub
// mutex, which the automation entry takes for the same table.
// A null table means the restore cache, looked up under the mutex: a host
// thread's blob may arrive while the main thread closes the bracket.
// `flags`: those of the stored array (ATOMARRAY_FLAG_FREECHILDREN when it
// takes over the objects of the atoms).
void ps_cache_store(t_param_hub *x, t_hashtab *table, symbol *name, long ac, atom *av, long flags = 0) {
    t_atomarray *a = atomarray_newflags(ac, av, flags);
    if (!a) return;
    critical_enter(x->mutex);
    t_hashtab *target = table ? table : x->restore_cache;
    if (target) hashtab_store(target, name, reinterpret_cast<object *>(a));
    critical_exit(x->mutex);
    if (!target) object_free(a);
}

bool ps_collecting(t_param_hub *x) {
    critical_enter(x->mutex);
    const bool collecting = x->restore_cache != nullptr;
    critical_exit(x->mutex);
    return collecting;
}

// The owner's value for its blob (the parameter's stored blob value, or the
// owner's own answer when it has none or wants none cached).
bool ps_acquire_blob(t_param_object *p, long *ac, atom **av) {
    *ac = 0;
    *av = nullptr;
    systhread_mutex_lock(p->bloblock);
    if (!p->blobval || p->noblobcache) {
        systhread_mutex_unlock(p->bloblock);
        long n = 0;
        atom *v = nullptr;
        if (p->owner && object_getvalueof(p->owner, &n, &v) == 0 && n > 0 && v)
            param_object_parameter_setblobval(p, n, v);
        ps_free_atoms(n, v);
        systhread_mutex_lock(p->bloblock);
    }
    bool got = false;
    if (p->blobval) got = atomarray_copyatoms(p->blobval, ac, av) == 0 && *ac > 0;
    systhread_mutex_unlock(p->bloblock);
    return got;
}

bool ps_fileref_kept(t_param_object *p) {
    return p->type == type_file && (p->invisible == vis_hidden || object_parameter_is_in_Tarv(p->owner));
}

// Whether the current list holds p (and p is still an object).
std::vector<t_param_object *> ps_current_list(t_param_hub *x) {
    std::vector<t_param_object *> out;
    if (hub_data *d = ps_cur(x))
        for (t_param_object *p : d->list)
            if (p && is_object(p)) out.push_back(p);
    return out;
}

void ps_sort_keys(std::vector<symbol *> &keys) {
    std::stable_sort(keys.begin(), keys.end(), [](symbol *a, symbol *b) {
        return std::strcmp(a->name, b->name) != 0 && jpatcher_string_cmpfn(a->name, b->name) != 0;
    });
}

t_dictionary *ps_sorted_copy(t_dictionary *d) {
    t_dictionary *out = dictionary_new();
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    std::vector<symbol *> sorted(keys, keys + n);
    if (keys) dictionary_freekeys(d, n, keys);
    ps_sort_keys(sorted);
    for (symbol *k : sorted) {
        atom a;
        if (dictionary_getatom(d, k, &a) != 0) continue;
        if (a.type == ATOM_OBJ && a.value.w_obj) {
            object *o = a.value.w_obj;
            if (object_classname(o) == ps_S("dictionary")) {
                dictionary_appenddictionary(out, k, reinterpret_cast<object *>(ps_sorted_copy(reinterpret_cast<t_dictionary *>(o))));
                continue;
            }
            long ac = 0;
            atom *av = nullptr;
            if (dictionary_copyatoms(d, k, &ac, &av) == 0) dictionary_appendatoms(out, k, ac, av);
            ps_free_atoms(ac, av);
            continue;
        }
        dictionary_appendatom(out, k, &a);
    }
    return out;
}

bool ps_main_thread_or_post(const char *what) {
    if (systhread_ismainthread()) return true;
    cpost("%s should only be called from the main thread\n", what);
    return false;
}

// Sets a parameter's linear value from its automation value as the bracket's
// "apply" step does.
void ps_apply_automation(t_param_object *p) {
    p->automation_ramp.rate = 0;
    p->automation_ramp.remaining = 0;
    p->applying.fetch_add(1);
    t_eventcontext *c = param_begin_setting_state(p, 1, param_get_notify_state(p));
    param_object_parameter_settarvval(p, p->automation_value);
    param_end_setting_state(c);
    p->applying.fetch_sub(1);
}

void ps_set_owner_valueof(t_param_object *p, long ac, atom *av) {
    if (p->owner && ac > 0) object_attr_setvalueof(p->owner, psym().valueof, ac, av);
}

// Turns a string atom into a symbol in place; dictionaries and arrays are
// walked.
// `owned`: the atom's container owns its object, which goes when the atom
// becomes a symbol.
void ps_strings_to_syms(atom *a, bool owned = false) {
    if (a->type != ATOM_OBJ || !a->value.w_obj) return;
    object *o = a->value.w_obj;
    symbol *cls = object_classname(o);
    if (cls == ps_S("dictionary")) {
        auto *d = reinterpret_cast<t_dictionary *>(o);
        long n = 0;
        symbol **keys = nullptr;
        dictionary_getkeys_ordered(d, &n, &keys);
        for (long i = 0; i < n; ++i) dictionary_stringstosyms(d, keys[i]);
        if (keys) dictionary_freekeys(d, n, keys);
    } else if (cls == ps_S("atomarray")) {
        long n = 0;
        atom *v = nullptr;
        auto *array = reinterpret_cast<t_atomarray *>(o);
        atomarray_getatoms(array, &n, &v);
        const bool owns = (atomarray_getflags(array) & ATOMARRAY_FLAG_FREECHILDREN) != 0;
        for (long i = 0; i < n; ++i) ps_strings_to_syms(v + i, owns);
    } else if (cls == ps_S("string")) {
        atom_setsym(a, gensym(string_getptr(reinterpret_cast<t_string *>(o))));
        if (owned) object_free(o);
    } else {
        atom_setsym(a, cls);
        if (owned) object_free(o);
    }
}

// Integer parameters take the nearest integer of a blob's float, halves
// away from zero, after narrowing to single precision; floats beyond the
// integers take the nearest end of them.
void ps_round_for_int(long ac, atom *av) {
    for (long i = 0; i < ac; ++i)
        if (av[i].type == ATOM_FLOAT) {
            const double v = static_cast<float>(atom_getfloat(av + i));
            atom_setlong(av + i, qor::kernel::saturate_to_long(std::trunc(v + (v < 0 ? -0.5 : 0.5))));
        }
}

bool ps_in_tarv(t_param_hub *x) {
    object *device = x->owner ? static_cast<object *>(object_method(x->owner, ps_S("getplugdevice"))) : nullptr;
    return device && param_plugdevice_is_Tarv(device);
}

bool ps_in_qortilde(t_param_hub *x) {
    object *device = object_parameter_getplugdevice(reinterpret_cast<object *>(x), nullptr);
    return device && object_classname(device) == ps_S(kPluginDevice);
}

bool ps_indexed_automated(t_param_object *p) { return p->index >= 0 && p->invisible == vis_automated; }

// --- Messages --------------------------------------------------------------------------------

long m_saveparamstodictionary(t_param_hub *x, t_dictionary *d) { return param_hub_saveparamstodictionary(x, d); }

// JSON text in a new block the caller frees.
long ps_to_json(t_dictionary *d, char **out) {
    char **handle = nullptr;
    if (dictionary_serializeblob(d, &handle) != 0 || !handle || !*handle) {
        if (handle) sysmem_freehandle(handle);
        return -1;
    }
    const size_t n = std::strlen(*handle);
    *out = static_cast<char *>(sysmem_newptr(static_cast<long>(n + 1)));
    if (*out) std::memcpy(*out, *handle, n + 1);
    sysmem_freehandle(handle);
    return *out ? 0 : -1;
}

long m_saveparamstojson(t_param_hub *x, char **out) {
    if (!x || !out || *out) return -1;
    t_dictionary *d = dictionary_new();
    long r = param_hub_saveparamstodictionary(x, d);
    if (r == 0) r = ps_to_json(d, out);
    object_free(d);
    return r;
}

long m_restoreparamsfromdictionary(t_param_hub *x, t_dictionary *d) {
    return param_hub_restoreparamsfromdictionary(x, d);
}

// Parses a JSON text that must hold a dictionary at its top; null otherwise.
t_dictionary *ps_parse_dictionary(const char *text) {
    if (!text) return nullptr;
    t_jsonreader *reader = jsonreader_new();
    if (!reader) return nullptr;
    atom result;
    atom_setlong(&result, 0);
    const long r = jsonreader_parse(reader, text, &result);
    object_free(reader);
    if (r != 0 || result.type != ATOM_OBJ || !result.value.w_obj) return nullptr;
    if (object_classname(result.value.w_obj) != ps_S("dictionary")) {
        object_free(result.value.w_obj);
        return nullptr;
    }
    return reinterpret_cast<t_dictionary *>(result.value.w_obj);
}

long m_restoreparamsfromjson(t_param_hub *x, const char *text) {
    t_dictionary *d = ps_parse_dictionary(text);
    if (!d) return -1;
    const long r = param_hub_restoreparamsfromdictionary(x, d);
    object_free(d);
    return r;
}

// Remotes and modulators (which 0 remotes, 1 modulators).
long ps_save_remotelike(t_param_hub *x, t_dictionary *d, int which) {
    if (!d) return -1;
    hub_data *data = ps_cur(x);
    if (!data) return 0;
    for (object *o : which == 0 ? data->remotes : data->modulators) {
        object *box = nullptr;
        if (!o || object_obex_lookup(o, ps_S("#B"), &box) != 0 || !box) continue;
        symbol *path = jbox_get_boxpath(reinterpret_cast<t_jbox *>(box));
        if (!path) continue;
        t_dictionary *e = dictionary_new();
        dictionary_appendlong(e, ps_S("index"), object_attr_getlong(o, ps_S("lastindex")));
        dictionary_appendlong(e, ps_S("normalized"), object_attr_getlong(o, ps_S("normalized")));
        dictionary_appenddictionary(d, path, reinterpret_cast<object *>(e));
    }
    return 0;
}

long ps_restore_remotelike(t_param_hub *x, t_dictionary *d, int which) {
    if (!x || !d || !x->owner) return -1;
    // The current remotes (or modulators) are put in a new order below.
    param_hub_registry_changed();
    object *registry = nullptr;
    object_obex_lookup(x->owner, ps_S(which == 0 ? "_remote_hash" : "_modulate_hash"), &registry);
    if (registry) {
        long n = 0;
        symbol **keys = nullptr;
        auto *table = reinterpret_cast<t_hashtab *>(registry);
        hashtab_getkeys(table, &n, &keys);
        for (long i = 0; i < n; ++i) {
            object *o = nullptr;
            if (hashtab_lookup(table, keys[i], &o) == 0 && o && is_object(o))
                object_method_long(o, ps_S("index"), -1, nullptr);
        }
        if (keys) sysmem_freeptr(keys);
    }
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    for (long i = 0; i < n; ++i) {
        object *o = jpatcher_resolveobj_boxpath(x->owner, keys[i]);
        object *e = nullptr;
        if (!o || dictionary_getdictionary(d, keys[i], &e) != 0 || !e) continue;
        auto *entry = reinterpret_cast<t_dictionary *>(e);
        t_atom_long v = 0;
        if (dictionary_getlong(entry, ps_S("index"), &v) == 0) object_method_long(o, ps_S("index"), v, nullptr);
        if (dictionary_getlong(entry, ps_S("normalized"), &v) == 0) object_attr_setlong(o, ps_S("normalized"), v);
    }
    if (keys) dictionary_freekeys(d, n, keys);
    hub_data *data = ps_cur(x);
    std::vector<object *> *list = data ? (which == 0 ? &data->remotes : &data->modulators) : nullptr;
    if (list && !list->empty()) {
        std::vector<object *> kept;
        for (object *o : *list)
            if (o) kept.push_back(o);
        std::stable_sort(kept.begin(), kept.end(), [](object *a, object *b) {
            return object_attr_getlong(a, ps_S("lastindex")) < object_attr_getlong(b, ps_S("lastindex"));
        });
        *list = kept;
        for (size_t i = 0; i < kept.size(); ++i) object_method_long(kept[i], ps_S("index"), static_cast<t_atom_long>(i), nullptr);
    }
    return 0;
}

long m_saveremotesjson(t_param_hub *x, char **out, int which) {
    if (!out || *out) return -1;
    t_dictionary *d = dictionary_new();
    long r = ps_save_remotelike(x, d, which);
    if (r == 0) r = ps_to_json(d, out);
    object_free(d);
    return r;
}

long m_restoreremotesjson(t_param_hub *x, const char *text, int which) {
    t_dictionary *d = ps_parse_dictionary(text);
    if (!d) return -1;
    const long r = ps_restore_remotelike(x, d, which);
    object_free(d);
    return r;
}

long m_save_all(t_param_hub *x, t_dictionary *d) {
    if (!d) return -1;
    struct part {
        const char *key;
        int which;
    };
    for (part p : {part{"parameters", -1}, part{"remotes", 0}, part{"modulators", 1}}) {
        t_dictionary *sub = dictionary_new();
        const long r = p.which < 0 ? param_hub_saveparamstodictionary(x, sub) : ps_save_remotelike(x, sub, p.which);
        if (r == 0)
            dictionary_appenddictionary(d, ps_S(p.key), reinterpret_cast<object *>(sub));
        else
            object_free(sub);
    }
    return 0;
}

long m_restore_all(t_param_hub *x, t_dictionary *d) {
    if (!d) return -1;
    object *sub = nullptr;
    if (dictionary_getdictionary(d, ps_S("parameters"), &sub) == 0 && sub)
        param_hub_restoreparamsfromdictionary(x, reinterpret_cast<t_dictionary *>(sub));
    if (dictionary_getdictionary(d, ps_S("remotes"), &sub) == 0 && sub) ps_restore_remotelike(x, reinterpret_cast<t_dictionary *>(sub), 0);
    if (dictionary_getdictionary(d, ps_S("modulators"), &sub) == 0 && sub)
        ps_restore_remotelike(x, reinterpret_cast<t_dictionary *>(sub), 1);
    return 0;
}

long m_getvaluedictionary(t_param_hub *x, t_dictionary *d) {
    if (!d) return -1;
    t_dictionary *values = dictionary_new();
    if (param_hub_saveparamstodictionary(x, values) != 0) {
        object_free(values);
        return -1;
    }
    dictionary_appenddictionary(d, ps_S("parameter_values"), reinterpret_cast<object *>(values));
    return 0;
}

long m_setvaluedictionary(t_param_hub *x, t_dictionary *d) {
    object *values = nullptr;
    if (!x || !d || dictionary_getdictionary(d, ps_S("parameter_values"), &values) != 0 || !values) return -1;
    if (!ps_cur(x) || ps_cur(x)->count < 0) {
        param_hub_gather(x, 0);
        param_hub_swap(x);
    } else {
        for (t_param_object *p : ps_cur(x)->index)
            if (p && (p->bogus == bogus_freed || p->bogus == bogus_replaced)) {
                param_hub_gather(x, 0);
                param_hub_swap(x);
                break;
            }
    }
    return param_hub_restoreparamsfromdictionary(x, reinterpret_cast<t_dictionary *>(values));
}

long m_getcachedvals(t_param_hub *x, symbol *path, t_dictionary **overrides) {
    return reinterpret_cast<t_atom_long>(param_hub_getcachedvalsforboxpath(x, path, overrides));
}

long m_backtodefault_selected(t_param_hub *x, long ac, atom *av) {
    if (!ps_cur(x)) return 0;
    std::vector<t_param_object *> list = ps_current_list(x);
    std::stable_sort(list.begin(), list.end(), param_hub_sort_byorder);
    std::vector<object *> selection;
    if (ac > 0 && av)
        for (long i = 0; i < ac; ++i)
            if (av[i].type == ATOM_OBJ && av[i].value.w_obj && is_object(av[i].value.w_obj))
                selection.push_back(av[i].value.w_obj);
    const bool selected = ac > 0 && av && !list.empty();
    for (t_param_object *p : list) {
        if (!p->owner) continue;
        if (selected) {
            object *box = nullptr;
            object_obex_lookup(p->owner, ps_S("#B"), &box);
            const bool in = std::find(selection.begin(), selection.end(), p->owner) != selection.end() ||
                            (box && std::find(selection.begin(), selection.end(), box) != selection.end());
            if (!in) continue;
        }
        if (!p->initial_enable || !p->initial) continue;
        long n = 0;
        atom *v = nullptr;
        atomarray_getatoms(p->initial, &n, &v);
        if (n > 0) object_attr_setvalueof(p, psym().parameter_qorval, n, v);
    }
    return 0;
}

long m_beginsetblob(t_param_hub *x) {
    if (x->restore_cache) return -1;
    x->setblob_begun = 1;
    return 0;
}

long m_endsetblob(t_param_hub *x) {
    x->setblob_begun = 0;
    return 0;
}

long m_blobtest(t_param_hub *x) {
    param_hub_beginrestore(x);
    char *bytes = nullptr;
    long size = 0;
    if (param_hub_getblob(x, &bytes, &size) == 0 && bytes) {
        std::vector<char> copy(bytes, bytes + size);
        param_hub_setblob(x, copy.data(), static_cast<long>(copy.size()));
    }
    param_hub_endrestore(x);
    return 0;
}

long m_endrestorepreset(t_param_hub *x) {
    object *subject = x->plugdevice ? x->plugdevice : reinterpret_cast<object *>(x);
    eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, 0x905 | kStateNotify, 0, subject);
    param_hub_endrestore(x);
    eventcontext_end_checked();
    return 0;
}

long m_endrestorepreset_invalid(t_param_hub *x) {
    critical_enter(x->mutex);
    t_hashtab *cache = x->restore_cache;
    x->restore_cache = nullptr;
    critical_exit(x->mutex);
    if (cache) object_free(cache);
    if (x->restore_applying) object_free(x->restore_applying);
    x->restore_applying = nullptr;
    param_hub_free_blobs(x);
    return 0;
}

}  // namespace

extern "C" {

void param_object_apply_saved_value(t_param_object *p) {
    if (!p || !p->owner || !param_object_initialized(p) || !is_numeric(p->type) || p->invisible == vis_hidden) return;
    long n = 0;
    atom *v = nullptr;
    if (p->initial_enable && p->initial && atomarray_getatoms(p->initial, &n, &v) == 0 && n > 0) return;
    p->automation_value = p->tarvval;
    ps_apply_automation(p);
}

void dictionary_stringstosyms_atom(atom *a) {
    if (a) ps_strings_to_syms(a);
}

void dictionary_stringstosyms(t_dictionary *d, symbol *key) {
    if (!d || !key) return;
    atom a;
    if (dictionary_getatom(d, key, &a) != 0 || a.type != ATOM_OBJ || !a.value.w_obj) return;
    symbol *cls = object_classname(a.value.w_obj);
    if (cls == ps_S("string")) {
        symbol *text = gensym(string_getptr(reinterpret_cast<t_string *>(a.value.w_obj)));
        dictionary_deleteentry(d, key);
        dictionary_appendsym(d, key, text);
    } else if (cls == ps_S("dictionary") || cls == ps_S("atomarray")) {
        ps_strings_to_syms(&a);
    }
}

void param_hub_free_blobs(t_param_hub *x) {
    if (x->pending_blob) sysmem_freeptr(x->pending_blob);
    x->pending_blob = nullptr;
    x->pending_blob_size = 0;
}

t_dictionary *param_hub_getblob_dictionary(t_param_hub *x) {
    if (!x) return nullptr;
    t_dictionary *out = nullptr;
    for (t_param_object *p : ps_current_list(x)) {
        if (!p->owner || !ps_blob_stored(p) || p->bogus != bogus_alive) continue;
        if (!p->restored && x->restore_cache) {
            object *o = nullptr;
            critical_enter(x->mutex);
            const bool found = hashtab_lookup(x->restore_cache, p->longname, &o) == 0 && o;
            long n = 0;
            atom *v = nullptr;
            if (found) atomarray_copyatoms(reinterpret_cast<t_atomarray *>(o), &n, &v);
            critical_exit(x->mutex);
            if (n > 0) param_object_parameter_setblobval(p, n, v);
            ps_free_atoms(n, v);
        }
        long n = 0;
        atom *v = nullptr;
        if (ps_acquire_blob(p, &n, &v)) {
            std::vector<atom> fixed(static_cast<size_t>(n));
            param_object_atomlist_fix_objects(p, n, v, fixed.data(), 0);
            if (!out) out = dictionary_new();
            dictionary_appendatoms(out, p->longname, n, fixed.data());
        }
        ps_free_atoms(n, v);
    }
    return out;
}

long param_hub_setblob_dictionary(t_param_hub *x, t_dictionary *d) {
    if (!x || !d) return -1;
    const bool collecting = ps_collecting(x);
    t_hashtab *target = collecting ? nullptr : hashtab_new(0);
    if (!collecting) hashtab_flags(target, OWNFLAG_SILENT);
    const bool take_current = !collecting && x->setblob_begun;
    t_dictionary *copy = dictionary_clone(d);
    if (!copy) {
        if (!collecting) object_free(target);
        return -1;
    }
    atom whole;
    atom_setobj(&whole, copy);
    ps_strings_to_syms(&whole);
    std::vector<t_param_object *> list = ps_current_list(x);
    for (t_param_object *p : list) {
        if (!ps_blob_stored(p)) continue;
        long n = 0;
        atom *v = nullptr;
        if (dictionary_copyatoms(copy, p->longname, &n, &v) == 0 && n > 0) {
            if (p->type == type_int || p->type == type_enum) ps_round_for_int(n, v);
            if (collecting) {
                // The restore cache is read when the restore ends, long after
                // the copy is gone: it keeps copies of the values' objects.
                std::vector<atom> own(static_cast<size_t>(n));
                param_object_atomlist_fix_objects(p, n, v, own.data(), 0);
                ps_cache_store(x, target, p->longname, n, own.data(), ATOMARRAY_FLAG_FREECHILDREN);
            } else {
                ps_cache_store(x, target, p->longname, n, v);
            }
        } else if (take_current && p->owner) {
            long cn = 0;
            atom *cv = nullptr;
            if (ps_acquire_blob(p, &cn, &cv)) ps_cache_store(x, target, p->longname, cn, cv);
            ps_free_atoms(cn, cv);
        }
        ps_free_atoms(n, v);
    }
    if (!collecting) {
        for (t_param_object *p : list) {
            if (!ps_blob_stored(p) || !p->owner) continue;
            object *o = nullptr;
            if (hashtab_lookup(target, p->longname, &o) != 0 || !o) continue;
            long n = 0;
            atom *v = nullptr;
            atomarray_getatoms(reinterpret_cast<t_atomarray *>(o), &n, &v);
            ps_set_owner_valueof(p, n, v);
        }
        object_free(target);
    }
    object_free(copy);
    x->setblob_begun = 0;
    return 0;
}

long param_hub_getblob(t_param_hub *x, char **bytes, long *size) {
    if (!x || !bytes || !size) return -1;
    *bytes = nullptr;
    *size = 0;
    if (x->blob_buffer) sysmem_freeptr(x->blob_buffer);
    x->blob_buffer = nullptr;
    x->blob_buffer_size = 0;
    critical_enter(x->mutex);
    if (x->restore_cache && x->pending_blob) {
        x->blob_buffer = static_cast<char *>(sysmem_newptr(x->pending_blob_size));
        if (x->blob_buffer) {
            std::memcpy(x->blob_buffer, x->pending_blob, static_cast<size_t>(x->pending_blob_size));
            x->blob_buffer_size = x->pending_blob_size;
        }
        critical_exit(x->mutex);
        if (!x->blob_buffer) return -1;
        *bytes = x->blob_buffer;
        *size = x->blob_buffer_size;
        return 0;
    }
    critical_exit(x->mutex);
    t_dictionary *d = param_hub_getblob_dictionary(x);
    if (!d) return -1;
    char **handle = nullptr;
    object_method(d, ps_S("serializeblob"), &handle);
    object_free(d);
    if (!handle || !*handle) {
        if (handle) sysmem_freehandle(handle);
        return -1;
    }
    const long n = static_cast<long>(std::strlen(*handle));
    x->blob_buffer = static_cast<char *>(sysmem_newptr(n));
    if (x->blob_buffer) {
        std::memcpy(x->blob_buffer, *handle, static_cast<size_t>(n));
        x->blob_buffer_size = n;
    }
    sysmem_freehandle(handle);
    if (!x->blob_buffer) return -1;
    *bytes = x->blob_buffer;
    *size = x->blob_buffer_size;
    return 0;
}

long param_hub_setblob(t_param_hub *x, const char *bytes, long size) {
    if (!x) return -1;
    if (!bytes || size <= 0) return 0;
    // The bytes are read within their size only: a blob is refused whole when
    // it holds a stray zero byte or does not read back as one dictionary.
    if (std::memchr(bytes, 0, static_cast<size_t>(size))) return -1;
    std::string text(bytes, static_cast<size_t>(size));
    t_dictionary *d = ps_parse_dictionary(text.c_str());
    if (!d) return -1;
    if (ps_collecting(x)) {
        char *copy = static_cast<char *>(sysmem_newptr(size));
        if (!copy) {
            object_free(d);
            return -1;
        }
        std::memcpy(copy, bytes, static_cast<size_t>(size));
        critical_enter(x->mutex);
        char *old = x->pending_blob;
        x->pending_blob = copy;
        x->pending_blob_size = size;
        critical_exit(x->mutex);
        if (old) sysmem_freeptr(old);
    }
    x->in_setblob = 1;
    param_hub_setblob_dictionary(x, d);
    x->in_setblob = 0;
    object_free(d);
    return 0;
}

long param_hub_saveparamstodictionary(t_param_hub *x, t_dictionary *d) {
    if (!x || !d) return -1;
    param_hub_gatherandswap_if_stale(x);
    hub_data *data = ps_cur(x);
    if (data)
        for (t_atom_long i = 0; i < data->count && i < static_cast<t_atom_long>(data->index.size()); ++i) {
            t_param_object *p = data->index[static_cast<size_t>(i)];
            if (!p || !p->longname || !p->longname->name[0]) continue;
            dictionary_appendfloat(d, p->longname, p->owner ? p->automation_value : 0.0);
        }
    if (t_dictionary *blob = param_hub_getblob_dictionary(x))
        dictionary_appenddictionary(d, ps_S("blob"), reinterpret_cast<object *>(blob));
    t_dictionary *files = nullptr;
    for (t_param_object *p : ps_current_list(x)) {
        if (!ps_fileref_kept(p)) continue;
        if (!files) files = dictionary_new();
        dictionary_appendsym(files, p->longname, p->fileref_path);
    }
    if (files) dictionary_appenddictionary(d, ps_S("fileref"), reinterpret_cast<object *>(files));
    return 0;
}

long param_hub_restoreparamsfromdictionary(t_param_hub *x, t_dictionary *d) {
    if (!x || !d) return -1;
    hub_data *data = ps_cur(x);
    const t_atom_long count = data ? data->count : 0;
    param_hub_beginrestore(x);
    if (data && x->restore_cache)
        for (t_atom_long i = 0; i < count && i < static_cast<t_atom_long>(data->index.size()); ++i) {
            t_param_object *p = data->index[static_cast<size_t>(i)];
            if (!p || !p->longname || !p->longname->name[0]) continue;
            atom a;
            if (dictionary_getatom(d, p->longname, &a) != 0 || (a.type != ATOM_FLOAT && a.type != ATOM_LONG)) continue;
            param_hub_set_automation_value_imp(x, i, 0, atom_getfloat(&a), 0, 0, 0);
        }
    object *blob = nullptr;
    if (dictionary_getdictionary(d, ps_S("blob"), &blob) == 0 && blob)
        param_hub_setblob_dictionary(x, reinterpret_cast<t_dictionary *>(blob));
    object *files = nullptr;
    if (dictionary_getdictionary(d, ps_S("fileref"), &files) == 0 && files && x->restore_cache)
        for (t_param_object *p : ps_current_list(x)) {
            atom a;
            if (p->type != type_file || dictionary_getatom(reinterpret_cast<t_dictionary *>(files), p->longname, &a) != 0)
                continue;
            ps_cache_store(x, nullptr, p->longname, 1, &a);
        }
    param_hub_endrestore(x);
    return 0;
}

long param_hub_appendtodictionary(t_param_hub *x, t_dictionary *patcherdict) {
    if (!x || !patcherdict || !x->owner) return -1;
    t_hashtab *table = param_hub_name_table(x->owner);
    if (!table) return 0;
    const param_symbol_table &s = psym();
    std::vector<t_param_object *> params;
    param_hub_table_values(table, params);
    struct row {
        symbol *path;
        t_param_object *p;
    };
    std::vector<row> rows;
    t_dictionary *overrides = nullptr;
    const bool tarv = ps_in_tarv(x);
    for (t_param_object *p : params) {
        if (!p || !p->owner || !object_attr_get(p->owner, s.valueof)) continue;
        object *box = nullptr;
        if (object_obex_lookup(p->owner, ps_S("#B"), &box) != 0 || !box) continue;
        symbol *path = jbox_get_boxpath(reinterpret_cast<t_jbox *>(box));
        if (!path || !path->name[0]) continue;
        rows.push_back({path, p});
        if (p->overrides) {
            if (!overrides) overrides = dictionary_new();
            dictionary_appenddictionary(overrides, path, reinterpret_cast<object *>(ps_sorted_copy(p->overrides)));
        }
        if (!tarv && p->index >= 0) p->dirty = 0;
    }
    if (!tarv && !x->plugdevice) param_hub_gatherandswap_if_stale(x);
    std::stable_sort(rows.begin(), rows.end(), [](const row &a, const row &b) {
        return a.path != b.path && jpatcher_string_cmpfn(a.path->name, b.path->name) != 0;
    });
    t_dictionary *out = dictionary_new();
    for (const row &r : rows) {
        atom a[3];
        atom_setsym(a, r.p->longname);
        atom_setsym(a + 1, r.p->shortname ? r.p->shortname : s.empty);
        atom_setlong(a + 2, r.p->order);
        dictionary_appendatoms(out, r.path, 3, a);
    }
    using banks_fn = t_dictionary *(*)(t_param_hub *);
    if (auto banks = qor::kernel::bound_function<banks_fn>("param_banks_tosaved"))
        if (t_dictionary *saved = banks(x)) dictionary_appenddictionary(out, ps_S("parameterbanks"), reinterpret_cast<object *>(saved));
    if (overrides) {
        dictionary_appenddictionary(out, ps_S("parameter_overrides"), reinterpret_cast<object *>(ps_sorted_copy(overrides)));
        object_free(overrides);
    }
    dictionary_appendlong(out, ps_S("inherited_shortname"), 1);
    if (dictionary_hasentry(patcherdict, ps_S("parameters"))) dictionary_deleteentry(patcherdict, ps_S("parameters"));
    dictionary_appenddictionary(patcherdict, ps_S("parameters"), reinterpret_cast<object *>(out));
    // The patcher's mappings follow its parameters.
    using append_fn = long (*)(object *, t_dictionary *);
    if (auto append = qor::kernel::bound_function<append_fn>("parameter_map_appendtodictionary"))
        append(x->owner, patcherdict);
    return 0;
}

long param_hub_restorefromdictionary(t_param_hub *x, t_dictionary *d) {
    if (!x) return -1;
    t_dictionary *copy = d ? dictionary_clone(d) : nullptr;
    if (x->saved_parameters) object_free(x->saved_parameters);
    x->saved_parameters = copy;
    return 0;
}

t_atomarray *param_hub_getcachedvalsforboxpath(t_param_hub *x, symbol *path, t_dictionary **overrides) {
    if (overrides) *overrides = nullptr;
    if (!x || !path) return nullptr;
    const param_symbol_table &s = psym();
    // Asked once for every parameter a load makes.
    static symbol *const inherited_shortname = ps_S("inherited_shortname"),
                         *const parameter_overrides = ps_S("parameter_overrides");
    if (t_dictionary *saved = x->saved_parameters) {
        const bool inherited = dictionary_hasentry(saved, inherited_shortname);
        object *o = nullptr;
        if (dictionary_getdictionary(saved, parameter_overrides, &o) == 0 && o) {
            auto *all = reinterpret_cast<t_dictionary *>(o);
            object *entry = nullptr;
            if (dictionary_getdictionary(all, path, &entry) == 0 && entry) {
                if (overrides) *overrides = dictionary_clone(reinterpret_cast<t_dictionary *>(entry));
                dictionary_deleteentry(all, path);
                if (dictionary_getentrycount(all) == 0) dictionary_deleteentry(saved, parameter_overrides);
            }
        }
        long n = 0;
        atom *v = nullptr;
        if (dictionary_hasentry(saved, path) && !dictionary_entryisdictionary(saved, path) &&
            dictionary_copyatoms(saved, path, &n, &v) == 0 && n > 0) {
            if (n > 1 && inherited) atom_setsym(v + 1, s.empty);
            t_atomarray *out = atomarray_new(n, v);
            ps_free_atoms(n, v);
            dictionary_deleteentry(saved, path);
            return out;
        }
        ps_free_atoms(n, v);
    }
    if (!jpatcher_loading_eventcontext()) {
        // Only a paste that replaces boxes finds a placeholder by its path.
        object *controller = x->owner ? jpatcher_get_controller(x->owner) : nullptr;
        static const char *const replace[] = {"Paste Replace"};
        using test_fn = long (*)(object *, long, const char *const *);
        auto test = qor::kernel::bound_function<test_fn>("param_object_bogusify_testtransactions");
        if (!controller || !test || !test(x->owner, 1, replace)) return nullptr;
    }
    for (t_param_object *p : ps_current_list(x)) {
        if (p->boxpath != path || p->bogus <= bogus_disabled) continue;
        std::vector<atom> a(4);
        atom_setsym(&a[0], p->longname);
        atom_setsym(&a[1], x->saved_parameters && dictionary_hasentry(x->saved_parameters, inherited_shortname)
                               ? s.empty
                               : p->shortname);
        atom_setlong(&a[2], p->order);
        long n = 3;
        if (p->keptval && p->keptcount > 0) {
            t_atomarray *kept = atomarray_new(p->keptcount, p->keptval);
            atom_setobj(&a[3], kept);
            n = 4;
        }
        if (overrides && p->overrides) {
            if (*overrides) object_free(*overrides);
            *overrides = dictionary_clone(p->overrides);
        }
        t_atomarray *out = atomarray_newflags(n, a.data(), ATOMARRAY_FLAG_FREECHILDREN);
        return out;
    }
    return nullptr;
}

void param_hub_beginrestore(t_param_hub *x) {
    ps_main_thread_or_post("param_hub_beginrestore");
    if (x->restore_cache || x->restore_applying) {
        if (x->restore_nesting == 2)
            cpost(x->restore_cache ? "param hub restore -- recursive restore: THIS IS BAD\n"
                                   : "param hub restore -- recursive restore (inrestore): THIS IS BAD\n");
        else
            x->restore_nesting = 1;
        return;
    }
    t_hashtab *cache = hashtab_new(0);
    hashtab_flags(cache, OWNFLAG_SILENT);
    critical_enter(x->mutex);
    x->restore_cache = cache;
    critical_exit(x->mutex);
    if (!ps_cur(x) || !ps_cur(x)->has_list) return;
    const bool tarv = ps_in_tarv(x), qortilde = !tarv && ps_in_qortilde(x);
    const param_symbol_table &s = psym();
    for (t_param_object *p : ps_current_list(x)) {
        if (!p->owner) continue;
        p->restored = 0;
        long in = 0;
        atom *iv = nullptr;
        const bool initial = p->initial_enable && p->initial && atomarray_getatoms(p->initial, &in, &iv) == 0 && in > 0;
        bool entry = false;
        if (tarv) {
            if (!x->restored_once) {
                if (ps_blob_stored(p)) {
                    entry = true;
                } else if (initial) {
                    object *kind = nullptr;
                    object *patcher = param_owner_patcher(p->owner);
                    const bool processing = patcher && object_obex_lookup(patcher, ps_S("###tzdvtype###"), &kind) == 0 &&
                                            is_processing_tzdv_type(static_cast<t_fourcc>(reinterpret_cast<t_atom_long>(kind)));
                    entry = !(processing && p->invisible != vis_hidden);
                }
            }
        } else if (qortilde) {
            entry = initial || p->invisible != vis_hidden;
        } else {
            entry = initial;
        }
        if (!entry) continue;
        long n = 0;
        atom *v = nullptr;
        std::vector<atom> values;
        if (p->initial_enable && initial) {
            values.assign(iv, iv + in);
        } else if (object_attr_getvalueof(p->owner, s.valueof, &n, &v) == 0 && n > 0) {
            values.assign(v, v + n);
            if (param_object_is_automated(p) && (values[0].type == ATOM_FLOAT || values[0].type == ATOM_LONG))
                atom_setfloat(&values[0], param_object_real2linear(p, atom_getfloat(&values[0])));
        }
        ps_free_atoms(n, v);
        if (values.empty()) continue;
        std::vector<atom> fixed(values.size());
        param_object_atomlist_fix_objects(p, static_cast<long>(values.size()), values.data(), fixed.data(), 0);
        ps_cache_store(x, cache, p->longname, static_cast<long>(fixed.size()), fixed.data());
    }
}

void param_hub_endrestore(t_param_hub *x) {
    ps_main_thread_or_post("param_hub_endrestore");
    if (!x->restore_cache) {
        if (x->restore_nesting == 0) cpost("param_hub_endrestore called without begin: THIS IS BAD\n");
        return;
    }
    critical_enter(x->mutex);
    t_hashtab *table = x->restore_cache;
    x->restore_cache = nullptr;
    critical_exit(x->mutex);
    x->restore_applying = table;
    x->restored_once = 1;
    const bool tarv = ps_in_tarv(x);
    const param_symbol_table &s = psym();
    for (t_param_object *p : ps_current_list(x)) {
        if (!p->owner || !is_object(p)) continue;
        p->restored = 1;
        bool apply = false;
        object *o = nullptr;
        const bool has = hashtab_lookup(table, p->longname, &o) == 0 && o;
        t_atom_long decoding = 0;
        static symbol *const indecode = ps_S("fileref_indecode");
        object_obex_lookuplong(p, indecode, &decoding);
        if (p->pending_restore_state != -1) {
            p->automation_value = p->pending_restore_value;
            p->pending_restore_state = -1;
            apply = true;
        } else if (!has) {
            if (p->type == type_file) {
                if (!decoding && p->fileref_path && p->fileref_path->name[0]) {
                    atom a;
                    atom_setsym(&a, p->fileref_path);
                    ps_set_owner_valueof(p, 1, &a);
                }
            } else if (tarv) {
                object *device = param_object_get_plugdevice(p);
                if (is_numeric(p->type) && ps_indexed_automated(p) && device) {
                    atom a;
                    atom_setlong(&a, p->index);
                    atom answer;
                    atom_setlong(&answer, 0);
                    object_method_typed(device, ps_S("getparamvalue_typemanual"), 1, &a, &answer);
                    if (answer.type == ATOM_FLOAT) {
                        p->tarvval = p->automation_value = atom_getfloat(&answer);
                        apply = true;
                    }
                }
            } else if (is_numeric(p->type) && p->invisible != vis_hidden) {
                p->automation_value = p->tarvval;
                apply = true;
            }
        } else {
            long n = 0;
            atom *v = nullptr;
            atomarray_getatoms(reinterpret_cast<t_atomarray *>(o), &n, &v);
            if (n < 1) {
            } else if (ps_fileref_kept(p) || (p->type == type_file && tarv)) {
                if (!decoding) {
                    eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, 0x906 | kStateNotify, 0, p);
                    if (v[0].type == ATOM_SYM) {
                        std::string path = atom_getsym(v)->name;
                        const size_t cut = path.find_last_of('/');
                        std::string file = cut == std::string::npos ? path : path.substr(cut + 1);
                        std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut);
                        p->fileref_path = p->fileref_displaypath = atom_getsym(v);
                        p->fileref_displayname = gensym(file.empty() ? folder.c_str() : file.c_str());
                    }
                    ps_set_owner_valueof(p, n, v);
                    eventcontext_end_checked();
                }
            } else if (p->type > type_enum || !ps_indexed_automated(p)) {
                if (p->invisible == vis_hidden) {
                    t_eventcontext *c = param_begin_setting_state(p, 1, param_get_notify_state(p));
                    object_attr_setvalueof(p, s.parameter_qorval, n, v);
                    param_end_setting_state(c);
                } else {
                    ps_set_owner_valueof(p, n, v);
                }
            } else {
                p->automation_value = atom_getfloat(v);
                apply = true;
            }
        }
        if (apply) ps_apply_automation(p);
    }
    x->restore_applying = nullptr;
    object_free(table);
    param_hub_free_blobs(x);
    if (x->restore_nesting == 1) {
        x->restore_nesting = 2;
        if (ps_cur(x)) std::stable_sort(ps_cur(x)->list.begin(), ps_cur(x)->list.end(), param_hub_sort_byorder);
        param_hub_names_changed();
        param_hub_beginrestore(x);
        param_hub_endrestore(x);
        x->restore_nesting = 0;
    }
}

void param_hub_add_persistence_methods(qorclass *c) {
    struct entry {
        const char *name;
        method fn;
    };
    const entry table[] = {
        {"saveparamstodictionary", as_method(m_saveparamstodictionary)},
        {"saveparamstojson", as_method(m_saveparamstojson)},
        {"restoreparamsfromdictionary", as_method(m_restoreparamsfromdictionary)},
        {"restoreparamsfromjson", as_method(m_restoreparamsfromjson)},
        {"saveremotestodictionary", as_method(+[](t_param_hub *x, t_dictionary *d) -> long { return ps_save_remotelike(x, d, 0); })},
        {"savemodulatorstodictionary", as_method(+[](t_param_hub *x, t_dictionary *d) -> long { return ps_save_remotelike(x, d, 1); })},
        {"saveremotestojson", as_method(+[](t_param_hub *x, char **out) -> long { return m_saveremotesjson(x, out, 0); })},
        {"savemodulatorstojson", as_method(+[](t_param_hub *x, char **out) -> long { return m_saveremotesjson(x, out, 1); })},
        {"restoreremotesfromdictionary", as_method(+[](t_param_hub *x, t_dictionary *d) -> long { return ps_restore_remotelike(x, d, 0); })},
        {"restoremodulatorsfromdictionary", as_method(+[](t_param_hub *x, t_dictionary *d) -> long { return ps_restore_remotelike(x, d, 1); })},
        {"restoreremotesfromjson", as_method(+[](t_param_hub *x, const char *t) -> long { return m_restoreremotesjson(x, t, 0); })},
        {"restoremodulatorsfromjson", as_method(+[](t_param_hub *x, const char *t) -> long { return m_restoreremotesjson(x, t, 1); })},
        {"save_params_and_remotelikes_todictionary", as_method(m_save_all)},
        {"restore_params_and_remotelikes_fromdictionary", as_method(m_restore_all)},
        {"appendtodictionary", as_method(param_hub_appendtodictionary)},
        {"restorefromdictionary", as_method(param_hub_restorefromdictionary)},
        {"getvaluedictionary", as_method(m_getvaluedictionary)},
        {"setvaluedictionary", as_method(m_setvaluedictionary)},
        {"getcachedvalsforboxpath", as_method(m_getcachedvals)},
        {"beginrestore", as_method(+[](t_param_hub *x) -> long { param_hub_beginrestore(x); return 0; })},
        {"endrestore", as_method(+[](t_param_hub *x) -> long { param_hub_endrestore(x); return 0; })},
        {"endrestorepreset", as_method(m_endrestorepreset)},
        {"endrestorepreset_invalid", as_method(m_endrestorepreset_invalid)},
        {"getblob", as_method(param_hub_getblob)},
        {"setblob", as_method(param_hub_setblob)},
        {"beginsetblob", as_method(m_beginsetblob)},
        {"endsetblob", as_method(m_endsetblob)},
        {"blobtest", as_method(m_blobtest)},
        {"backtodefault", as_method(+[](t_param_hub *x) -> long { return m_backtodefault_selected(x, 0, nullptr); })},
        {"backtodefault_selected", as_method(m_backtodefault_selected)},
    };
    for (const entry &e : table) class_addmethod(c, e.fn, e.name, ARG_DIRECT, 0);
}

}  // extern "C"
