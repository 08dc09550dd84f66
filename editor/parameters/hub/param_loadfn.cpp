// The load-time restore of a parameter: it joins the hub of its hub holder
// under a long name unique in it, takes back what the hub cached for its box
// path, takes over the place of a placeholder left by a removed parameter,
// and starts from its cached, initial or early value.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/editing/controller.h"
#include "editor/parameters/host/plug_device.h"
#include "editor/parameters/hub/param_hub.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_accessors.h"
#include "qor/qor_jpatcher.h"
#include "qor/qor_jpatcher_tree.h"
#include "qor/qor_loadbang.h"
#include "qor/qor_parameters.h"

using namespace qor::parameters;
using qor::kernel::is_object;

namespace {

symbol *lf_S(const char *s) { return gensym(s); }

// The names every registration looks up, made once.
struct lf_names {
    symbol *box = gensym("#B"), *param = gensym("param"), *filepath = gensym("filepath"),
           *earlyarrival = gensym("earlyarrival"), *has_gathered = gensym("has_gathered"),
           *dictionary = gensym("dictionary"), *atomarray = gensym("atomarray"), *string = gensym("string");
};
// The table is built on the first call rather than during static initialisation, so no `gensym`
// runs for it before some code here asks for a name.
const lf_names &lf_N() {
    static const lf_names n;
    return n;
}

// Keys the reverse table by the parameter's address. An entry can therefore still be found after
// `longname` has changed, which a key made from the name would not allow.
symbol *lf_reverse_key(t_param_object *p) { return pointer_symbol("", p); }

// The reverse table hangs on the binding of `regname`, so `regname` must be set for the current
// holder first; `lf_register` assigns it just before calling this. Without a `regname` the result
// is null, which the callers accept.
t_hashtab *lf_reverse_table(t_param_object *p) {
    return p->regname ? static_cast<t_hashtab *>(p->regname->binding) : nullptr;
}

// The name p is registered under in the reverse table, or null.
symbol *lf_registered_name(t_hashtab *reverse, t_param_object *p) {
    // The table's values are symbols stored in object slots, hence the cast back on return. The
    // pointer must not be used as an object.
    object *o = nullptr;
    if (!reverse || hashtab_lookup(reverse, lf_reverse_key(p), &o) != 0 || !o) return nullptr;
    return reinterpret_cast<symbol *>(o);
}

// Takes p out of both tables under the name it was registered with, not its present `longname`,
// which may already be a new one. It does nothing if p was not registered.
void lf_unregister(t_hashtab *table, t_hashtab *reverse, t_param_object *p) {
    symbol *name = lf_registered_name(reverse, p);
    if (!name) return;
    object *held = nullptr;
    // The name may meanwhile belong to another parameter, so the forward entry goes only if it
    // still points at p. The reverse entry is p's own and goes in either case.
    if (table && hashtab_lookup(table, name, &held) == 0 && held == &p->ob) hashtab_chuckkey(table, name);
    hashtab_chuckkey(reverse, lf_reverse_key(p));
}

// Takes a placeholder out of the tables: it no longer holds the name.
void lf_release_placeholder(t_hashtab *table, t_hashtab *reverse, symbol *name, t_param_object *q) {
    // The name's entry is removed without checking its holder, so the caller must just have found
    // q under exactly this name.
    if (table) hashtab_chuckkey(table, name);
    if (reverse) hashtab_chuckkey(reverse, lf_reverse_key(q));
    q->regname = psym().empty;
}

// Both states give up their name to a newcomer, but `lf_register` treats them differently: a freed
// one can hand over its settings during undo or redo, while only a replaced one lets the cached
// value be used.
bool lf_is_placeholder(const t_param_object *q) { return q->bogus == bogus_freed || q->bogus == bogus_replaced; }

// Null means either no owner or an owner without a box entry. `lf_register` then works with an
// empty box path and takes no scripting name.
object *lf_owner_box(t_param_object *p) {
    object *box = nullptr;
    if (!p->owner || object_obex_lookup(p->owner, lf_N().box, &box) != 0) return nullptr;
    return box;
}

// The controller comes back as a plain object, so its class is checked before the cast gives
// access to the manager. No patcher, no controller, another class or no manager all count as not
// undoing.
bool lf_undoing_or_redoing(object *patcher) {
    object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    if (!controller || object_classname(controller) != lf_S("jpatchercontroller")) return false;
    auto *c = reinterpret_cast<qor::editing::t_jpatchercontroller *>(controller);
    return c->manager && (c->manager->undoing || c->manager->redoing);
}

template <typename T>
T *lf_clone_object(T *o) {
    return o ? reinterpret_cast<T *>(object_clone(reinterpret_cast<object *>(o))) : nullptr;
}

// Copies the atoms bit by bit, so an atom that holds an object pointer shares that object with the
// source. An empty or failed copy gives null, and callers must then set their count to 0.
atom *lf_copy_block(const atom *src, long n) {
    if (!src || n <= 0) return nullptr;
    auto *out = reinterpret_cast<atom *>(sysmem_newptr(n * static_cast<long>(sizeof(atom))));
    if (out) std::memcpy(out, src, static_cast<size_t>(n) * sizeof(atom));
    return out;
}

// An undone deletion brings the parameter's whole set-up back.
void lf_take_settings(t_param_object *p, t_param_object *q) {
    // Everything p takes from q must be a plain value, a symbol or a copy of its own, because
    // `lf_register` frees q at its end. Changing the long name is followed by
    // `param_hub_names_changed`, as at the other places here that set it.
    param_object_set_longname(p, q->longname);
    param_hub_names_changed();
    param_object_set_name(p->shortname, q->shortname);
    param_object_set_order(p, q->order);
    p->index = q->index;
    p->automation_state = q->automation_state;
    p->dirty = q->dirty;
    p->assign_midi = q->assign_midi;
    p->assign_key = q->assign_key;
    p->assign_macro = q->assign_macro;
    p->learning_mode = q->learning_mode;
    p->mapping_index = q->mapping_index;
    p->fileref_path = q->fileref_path;
    p->fileref_displaypath = q->fileref_displaypath;
    p->fileref_displayname = q->fileref_displayname;
    p->in_abstraction = q->in_abstraction;
    p->type = q->type;
    p->type_enabled = q->type_enabled;
    p->mmin = q->mmin;
    p->mmax = q->mmax;
    if (p->enumvals) sysmem_freeptr(p->enumvals);
    p->enumvals = lf_copy_block(q->enumvals, q->enumcount);
    // The count follows the copy rather than q, so a null block is never paired with a positive
    // count.
    p->enumcount = p->enumvals ? q->enumcount : 0;
    if (p->enumicons) sysmem_freeptr(p->enumicons);
    p->enumicons = lf_copy_block(q->enumicons, q->enumiconcount);
    p->enumiconcount = p->enumicons ? q->enumiconcount : 0;
    p->lmin = q->lmin;
    p->lmax = q->lmax;
    p->modmode = q->modmode;
    p->modmin = q->modmin;
    p->modmax = q->modmax;
    p->initial_enable = q->initial_enable;
    if (p->initial) object_free(p->initial);
    p->initial = lf_clone_object(q->initial);
    p->unitstyle = q->unitstyle;
    p->exponent = q->exponent;
    p->steps = q->steps;
    p->speedlim = q->speedlim;
    p->defer = q->defer;
    p->units = q->units;
    p->invisible = q->invisible;
    // The blob is cloned under q's lock and swapped in under p's, so the two locks are never held
    // together and cannot deadlock against each other. The old blob is freed after the unlock,
    // when p no longer points at it.
    systhread_mutex_lock(q->bloblock);
    t_atomarray *blob = lf_clone_object(q->blobval);
    systhread_mutex_unlock(q->bloblock);
    systhread_mutex_lock(p->bloblock);
    t_atomarray *old = p->blobval;
    p->blobval = blob;
    systhread_mutex_unlock(p->bloblock);
    if (old) object_free(old);
    if (p->overrides) object_free(p->overrides);
    p->overrides = lf_clone_object(q->overrides);
    p->osc_enabled = q->osc_enabled;
    p->osc_name = q->osc_name;
    p->osc_valuemode = q->osc_valuemode;
    p->marks_dirty = 1;
    param_object_set_initialized(p, true);
    // The value the placeholder kept comes back too.
    param_object_set_tarvval(p, param_object_tarvval(q));
    p->automation_value = q->automation_value;
}

bool lf_in_qortilde(object *holder) {
    object *device = holder ? object_parameter_getplugdevice(holder, nullptr) : nullptr;
    return device && object_classname(device) == lf_S(kPluginDevice);
}

// The name held by nobody (or by p, or by a placeholder of p's box) with the
// smallest free index after the base.
struct choice {
    // `name` is set on every return of `lf_choose_free_name`. With `own`, p already holds it in
    // the table; with `placeholder`, the caller must release that parameter before p is stored
    // under the name.
    symbol *name = nullptr;
    bool own = false;
    t_param_object *placeholder = nullptr;
};

// Needs a non-null table. A candidate nobody holds is returned unchanged, so an index is added
// only on a clash.
choice lf_choose_free_name(t_hashtab *table, symbol *candidate, t_param_object *p, symbol *path) {
    choice c;
    object *held = nullptr;
    if (hashtab_lookup(table, candidate, &held) != 0 || !held) {
        c.name = candidate;
        return c;
    }
    // The base is capped at 256 characters so that it fits `text`: with a bracket pair, up to 19
    // digits and the terminator it needs at most 278 of the 300 bytes.
    std::string base(candidate->name, std::min<size_t>(std::strlen(candidate->name), 256));
    // Cutting at the first bracket keeps indexes from piling up: a taken "gain[3]" is retried as
    // "gain[1]", not as "gain[3][1]".
    if (size_t cut = base.find('['); cut != std::string::npos) base.resize(cut);
    // Stops at the lowest index that is free, p's own, or a matching placeholder. If others hold
    // "gain" and "gain[1]", the result is "gain[2]"; if p itself holds "gain[1]", it keeps that
    // name.
    for (long n = 1;; ++n) {
        char text[300];
        std::snprintf(text, sizeof text, "%s[%ld]", base.c_str(), n);
        symbol *name = gensym(text);
        object *o = nullptr;
        if (hashtab_lookup(table, name, &o) != 0 || !o) {
            c.name = name;
            return c;
        }
        auto *q = reinterpret_cast<t_param_object *>(o);
        if (q == p) {
            c.name = name;
            c.own = true;
            return c;
        }
        // An empty path matches nothing, as otherwise parameters without a box could take over
        // each other's placeholders.
        if (lf_is_placeholder(q) && path && path->name[0] && q->boxpath == path) {
            c.name = name;
            c.placeholder = q;
            return c;
        }
    }
}

// Registers p with the hub of holder under a free name.
void lf_register(t_param_object *p, object *holder) {
    const param_symbol_table &s = psym();
    // A renamed parameter registers again while it takes values.
    const bool live = param_object_initialized(p) && p->bogus == bogus_alive;
    auto *hub = reinterpret_cast<t_param_hub *>(parameter_get_hub_for_patcher(holder, 1));
    if (!hub) cpost("missing phub in loadfn\n");
    param_object_make_speedlim_clock(p);
    // Comes before `lf_reverse_table`, which reads `regname`. Hub and tables may each be missing;
    // the work then goes on after a console message, and each later use tests its pointer.
    p->regname = param_object_patcher_to_hashtab_name(holder);
    t_hashtab *table = param_hub_name_table(holder);
    if (!table) cpost("missing htab in loadfn\n");
    t_hashtab *reverse = lf_reverse_table(p);
    if (!reverse) cpost("missing rtab in loadfn\n");

    object *box = lf_owner_box(p);
    symbol *path = box ? jbox_get_boxpath(reinterpret_cast<t_jbox *>(box)) : s.empty;
    if (!path) path = s.empty;
    symbol *longcand = p->longname, *shortcand = p->shortname;
    // -1 stands for no cached order, so the order is left alone further down.
    t_atom_long order = -1;
    t_atomarray *value = nullptr;
    t_dictionary *attrs = nullptr;
    if (hub) {
        // The cached array is freed at the end of this block, so whatever outlives it is cloned.
        // From here on this function owns `value` and `attrs`, and each way out must free them or
        // hand them on.
        if (t_atomarray *cached = param_hub_getcachedvalsforboxpath(hub, path, &attrs)) {
            long n = 0;
            atom *v = nullptr;
            atomarray_getatoms(cached, &n, &v);
            // A dictionary at the end is split off first, so the counts below refer to the rest.
            // Long name, short name, order, value array and dictionary make n = 5, which becomes
            // 4, and all four are read. The trailing dictionary is cloned only if the hub did not
            // already supply `attrs`.
            if (n > 0 && v[n - 1].type == ATOM_OBJ && v[n - 1].value.w_obj &&
                object_classname(v[n - 1].value.w_obj) == lf_N().dictionary) {
                if (!attrs) attrs = dictionary_clone(reinterpret_cast<t_dictionary *>(v[n - 1].value.w_obj));
                --n;
            }
            auto name_of = [](const atom *a) -> symbol * {
                if (a->type == ATOM_SYM) return a->value.w_sym;
                if (a->type == ATOM_OBJ && a->value.w_obj && object_classname(a->value.w_obj) == lf_N().string)
                    return gensym(string_getptr(reinterpret_cast<t_string *>(a->value.w_obj)));
                return nullptr;
            };
            if (n >= 1)
                if (symbol *name = name_of(v)) longcand = name;
            // Position two is taken as a short name only in arrays of two to four entries; a
            // longer one yields just the long name. The value is read only when exactly four
            // remain.
            if (n >= 2 && n <= 4)
                if (symbol *name = name_of(v + 1)) shortcand = name;
            if (n >= 3 && n <= 4 && (v[2].type == ATOM_LONG || v[2].type == ATOM_FLOAT)) order = atom_getlong(v + 2);
            if (n == 4 && v[3].type == ATOM_OBJ && v[3].value.w_obj &&
                object_classname(v[3].value.w_obj) == lf_N().atomarray)
                value = atomarray_clone(reinterpret_cast<t_atomarray *>(v[3].value.w_obj));
            object_free(cached);
        }
    }

    bool longchanged = false, shortchanged = false;
    if (!p->longname || !p->longname->name[0]) {
        symbol *varname = box ? jbox_get_varname(reinterpret_cast<t_jbox *>(box)) : nullptr;
        if (longcand && longcand->name[0]) {
            // A cached name wins over the box's scripting name.
        } else if (varname && varname->name[0]) {
            longcand = varname;
        } else if (box) {
            // The class name is the same for all unnamed boxes of a class. That is fine here,
            // because the table check below adds an index where it is taken.
            longcand = object_classname(p->owner);
        } else {
            longcand = p->owner ? jpatcher_uniqueboxname(holder, object_classname(p->owner)) : s.empty;
        }
        param_object_set_longname(p, longcand);
        param_hub_names_changed();
        longchanged = true;
    }
    // Reached with an empty candidate when the cached name was empty although p has one; p's own
    // name then stands.
    if (!longcand || !longcand->name[0]) longcand = p->longname;

    t_param_object *replaced = nullptr;
    symbol *chosen = longcand;
    if (table) {
        object *held = nullptr;
        const bool taken = hashtab_lookup(table, longcand, &held) == 0 && held;
        auto *q = taken ? reinterpret_cast<t_param_object *>(held) : nullptr;
        // p already holds the wanted name, so the tables stay as they are and the cached order,
        // attributes and value are dropped. Both owned objects must be freed before leaving.
        if (q == p) {
            param_object_set_initialized(p, true);
            if (value) object_free(value);
            if (attrs) object_free(attrs);
            return;
        }
        if (q && lf_is_placeholder(q)) {
            // p gives up its earlier name first, otherwise that entry would go on pointing at p
            // beside the new one.
            lf_unregister(table, reverse, p);
            if (q->bogus == bogus_freed && lf_undoing_or_redoing(param_owner_patcher(p->owner))) lf_take_settings(p, q);
            // A live parameter renamed onto a placeholder's name is alive and
            // its owner's already: neither is written again, as the threads
            // that set values read both.
            if (!live) {
                object_attr_setlong(p, s.parameter_bogus, bogus_alive);
                param_object_set_bogus(p, bogus_alive);
            }
            lf_release_placeholder(table, reverse, longcand, q);
            // The placeholder is only remembered here. The hub's substitution and the test of its
            // `bogus` state still need it, so it is freed near the end.
            replaced = q;
            object *held = nullptr;
            // The owner's entry may still name another parameter, such as the placeholder. It is
            // pointed at p, and the move is announced only if the entry really changed.
            if (p->owner && (object_obex_lookup(p->owner, s.p_parameter, &held) != 0 || held != &p->ob)) {
                object_obex_storeflags(p->owner, s.p_parameter, &p->ob, OWNFLAG_KEEP);
                param_owner_companion_moved(p->owner);
            }
        } else {
            choice c = lf_choose_free_name(table, longcand, p, path);
            // p already sits in the table under an indexed form of the candidate. Asking for
            // "gain" while another holds it and p holds "gain[1]" leaves p there, and only
            // `longname` is brought into line with the table.
            if (c.own) {
                if (p->longname != c.name) {
                    param_object_set_longname(p, c.name);
                    param_hub_names_changed();
                    object_attr_touch(p, s.parameter_longname);
                }
                param_object_set_initialized(p, true);
                if (value) object_free(value);
                if (attrs) object_free(attrs);
                return;
            }
            chosen = c.name;
            if (c.placeholder) {
                lf_release_placeholder(table, reverse, c.name, c.placeholder);
                replaced = c.placeholder;
            }
            // Comes after the choice, which needs p's old entry in the table to report `own`.
            lf_unregister(table, reverse, p);
        }
    }
    if (chosen != p->longname) {
        object *kept = nullptr;
        // Keeps the first name p had before a change, for the rename notice at the end. An entry
        // already there is not overwritten; instead, if the table still lists p under that older
        // name, p is unregistered.
        if (object_obex_lookup(p, s.old_longname, &kept) != 0) {
            object_obex_storeflags(p, s.old_longname, reinterpret_cast<object *>(p->longname), OWNFLAG_DATA);
        } else if (kept && reinterpret_cast<symbol *>(kept)->name[0] && table) {
            object *o = nullptr;
            if (hashtab_lookup(table, reinterpret_cast<symbol *>(kept), &o) == 0 && o == &p->ob)
                lf_unregister(table, reverse, p);
        }
        param_object_set_longname(p, chosen);
        param_hub_names_changed();
        longchanged = true;
    }
    if (shortcand && shortcand->name[0]) {
        if (shortcand != p->shortname) {
            param_object_set_name(p->shortname, shortcand);
            shortchanged = true;
        }
    } else if (!p->shortname || !p->shortname->name[0]) {
        // Runs after the long name is final, so a short name made from it carries the index too,
        // as in "gain[1]".
        param_object_set_name(p->shortname, p->longname);
        shortchanged = true;
    }
    if (order >= 0 && order != p->order) param_object_set_order(p, order);

    // Inside an abstraction (a patcher with a file path below the holder).
    // Written only when it changes: the owner's notices read it on the
    // threads that set values while a renamed parameter registers again.
    char in_abstraction = 0;
    const bool is_param_box = p->owner && object_classname(p->owner) == lf_N().param;
    // Walks up from the owner's patcher and stops short of the holder, so the holder's own file
    // path does not count. An owner directly in the holder gives 0; one nested in a patcher with a
    // file path gives 1.
    for (object *patcher = param_owner_patcher(p->owner); patcher && patcher != holder;
         patcher = jpatcher_get_parentpatcher(patcher)) {
        symbol *filepath = object_attr_getsym(patcher, lf_N().filepath);
        if (filepath && filepath->name[0]) {
            in_abstraction = 1;
            break;
        }
        // For an owner of class `param` the walk also ends at a patcher that is its own hub
        // holder, after that patcher's file path has been looked at.
        if (is_param_box && jpatcher_get_hubholder_ext(patcher, 1) == patcher) break;
    }
    if (p->in_abstraction != in_abstraction) p->in_abstraction = in_abstraction;

    // The two tables must agree: `lf_unregister` finds the name through the reverse one, and
    // without that entry would leave the forward one behind.
    if (table) hashtab_store(table, p->longname, &p->ob);
    if (reverse) hashtab_storesym(reverse, lf_reverse_key(p), p->longname);
    if (replaced && hub) object_method(hub, lf_S("substitute_curdata"), replaced, p);
    if (attrs) {
        long n = 0;
        symbol **keys = nullptr;
        dictionary_getkeys_ordered(attrs, &n, &keys);
        for (long i = 0; i < n; ++i) {
            // Name and order were settled above. Setting the cached long name here could bring
            // back one that clashes and was just replaced by an indexed one.
            if (keys[i] == s.parameter_longname || keys[i] == s.parameter_order) continue;
            long ac = 0;
            atom *av = nullptr;
            if (dictionary_getatoms(attrs, keys[i], &ac, &av) == 0 && ac > 0) object_attr_setvalueof(p, keys[i], ac, av);
        }
        if (keys) dictionary_freekeys(attrs, n, keys);
        if (p->overrides) object_free(p->overrides);
        // Ownership of `attrs` passes to p, so it must not be freed below.
        p->overrides = attrs;
    }
    param_object_set_initialized(p, true);

    // The cached value counts only when p takes the place of a replaced parameter. Otherwise it is
    // dropped and set to null, which opens the way for the early or initial value.
    const bool use_cached = value && replaced && replaced->bogus == bogus_replaced;
    if (value && !use_cached) {
        object_free(value);
        value = nullptr;
    }
    long in = 0;
    atom *iv = nullptr;
    const bool initial = p->initial_enable && p->initial && atomarray_getatoms(p->initial, &in, &iv) == 0 && in > 0;
    // An early value is used only if there is neither a cached nor an initial one; in those cases
    // it stays with the owner. Once looked at, it is removed and freed even when empty, so it
    // cannot be applied twice.
    if (!value && !initial && p->owner) {
        object *early = nullptr;
        if (object_obex_lookup(p->owner, lf_N().earlyarrival, &early) == 0 && early) {
            long n = 0;
            atom *v = nullptr;
            atomarray_getatoms(reinterpret_cast<t_atomarray *>(early), &n, &v);
            if (n > 0) {
                p->pending_restore_state = 2;
                p->pending_restore_value = atom_getfloat(v);
            }
            object_obex_chuck(p->owner, lf_N().earlyarrival);
            object_free(early);
        }
    }
    // Comes after the settings and attributes have been applied, because these can change the
    // range the present value has to fit.
    if (is_numeric(p->type)) {
        // Unchanged (as for a renamed parameter) it is left alone, so that a
        // value set meanwhile on another thread is not written over.
        const double now = param_object_tarvval(p), clipped = param_object_clip_and_step(p, now);
        if (clipped != now) param_object_set_tarvval(p, clipped);
    }
    if (value) {
        long n = 0;
        atom *v = nullptr;
        atomarray_getatoms(value, &n, &v);
        t_eventcontext *c = eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, 0x900 | kStateNotify, 0, p);
        if (n > 0) object_attr_setvalueof(p, s.parameter_qorval, n, v);
        // The context is ended only if one was begun, so that begin and end stay paired.
        if (c) eventcontext_end_checked();
        object_free(value);
    } else if (initial) {
        const bool early_load = jpatcher_in_toplevel_load(holder) || lf_in_qortilde(holder);
        const bool gathered = hub && object_method(hub, lf_N().has_gathered);
        // The initial value is held back only during an early load whose hub has not gathered yet.
        // With no hub, `gathered` is false, so an early load then sets nothing here.
        if (!(early_load && !gathered)) {
            t_eventcontext *c = eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, 0x900 | kStateNotify, 0, p);
            object_attr_setvalueof(p, s.parameter_qorval, in, iv);
            if (c) eventcontext_end_checked();
        }
    }
    // Automation starts from the value, unless the parameter was live: a
    // renamed one keeps what automation has set and not yet handed over.
    // Automation on other threads changes it under the hub mutex, and the
    // tick under the hand-over lock.
    if (!live) {
        // The hub mutex is taken before the hand-over lock and released after it. Code that needs
        // both must keep this order, or two threads could block each other.
        if (hub) critical_enter(hub->mutex);
        critical_enter(p->handover);
        p->automation_value = param_object_tarvval(p);
        critical_exit(p->handover);
        if (hub) critical_exit(hub->mutex);
    }
    // The last use of the placeholder is behind us: its settings, its current data and its state
    // have all been read.
    if (replaced) object_free(replaced);
    if (p->owner && p->index >= 0)
        if (object *device = param_object_get_plugdevice(p)) {
            atom a, answer;
            atom_setlong(&a, p->index);
            // The answer starts as a long 0, and anything but a long that comes back also counts
            // as 0.
            atom_setlong(&answer, 0);
            object_method_typed(device, lf_S("getparameterstate"), 1, &a, &answer);
            p->automation_state = answer.type == ATOM_LONG ? static_cast<long>(atom_getlong(&answer)) : 0;
        }
    // Listeners are told last, when tables, value and automation state are settled. If "gain"
    // became "gain[1]", the rename notice carries "gain".
    if (longchanged) {
        object_attr_touch(p, s.parameter_longname);
        object *old = nullptr;
        if (object_obex_lookup(p, s.old_longname, &old) == 0 && old) {
            // Removed before the notice goes out, so the next rename stores its own old name
            // instead of finding this one.
            object_obex_chuck(p, s.old_longname);
            if (reinterpret_cast<symbol *>(old)->name[0]) object_notify(p, lf_S("rename"), old);
        }
    }
    if (shortchanged) object_attr_touch(p, s.parameter_shortname);
}

}  // namespace

extern "C" {

// Can be called repeatedly: a parameter already initialized with the same holder's tables returns
// at once, while one whose holder has changed is registered anew. Without a holder nothing
// happens.
void param_object_loadfn(t_param_object *p) {
    if (!p) return;
    object *holder = param_object_toplevelpatcher(p);
    if (!holder || (p->bogus != bogus_alive && !param_object_initialized(p))) return;
    // The companion keeps listening to its owner's patcher (whose edits it
    // follows); the registration tables are the holder's.
    if (param_object_initialized(p) && p->regname == param_object_patcher_to_hashtab_name(holder)) return;
    lf_register(p, holder);
}

// Unlike `param_object_loadfn`, this skips the test for an existing registration, so a renamed
// parameter goes through `lf_register` again under the same holder. Without a holder the parameter
// is marked uninitialized, and a later load call no longer takes it for registered.
void param_object_reregister(t_param_object *p) {
    if (!p) return;
    object *holder = param_object_toplevelpatcher(p);
    if (!holder) {
        param_object_set_initialized(p, false);
        return;
    }
    lf_register(p, holder);
}

}  // extern "C"
