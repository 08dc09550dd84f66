// A parameter's values on their way to and from its owner: the hand-over of
// a linear value, list values, texts, and the look-ups of hub and value
// attribute.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "editor/parameters/host/plug_device.h"
#include "editor/parameters/object/param_object.h"
#include "kernel/model/object_model.h"
#include "qor/qor_accessors.h"
#include "qor/qor_jpatcher_tree.h"

using namespace qor::parameters;

namespace {

// Carries parameter values between a companion record and the object that owns it. A linear value
// is clipped, stored and converted to the owner's real value before the owner's attribute is set;
// a separate call then lets the hub refresh its side. Lists are rebuilt with object atoms replaced
// and swapped in under their own lock, while texts go through the formatters or the owner's own
// method. The hand-over lock guards reaching the owner for linear values and hub look-ups, and the
// current setting state stops a value from being sent back to an owner that is already setting it.
bool class_handles_objects(object *owner) {
    qorclass *c = owner ? object_class(owner) : nullptr;
    return c && (c->flags & (1L << 28));
}

// Keeps the owner's value as the companion's list, for a companion that keeps one.
void store_list(t_param_object *x, long ac, atom *av);

}  // namespace

extern "C" {

// The attribute is looked up once and then kept in x. A failed look-up leaves valueof_known false,
// so the next call tries again.
object *param_object_get_valueof(t_param_object *x) {
    if (!x->owner) return nullptr;
    if (!x->valueof_known || !x->valueof) {
        x->valueof = object_attr_get(x->owner, psym().valueof);
        x->valueof_known = x->valueof != nullptr;
    }
    return x->valueof;
}

// The patcher stored with the object itself comes first; failing that, the object's box is asked
// for its patcher. Null means neither entry led to one.
object *param_owner_patcher(object *x) {
    object *patcher = nullptr, *box = nullptr;
    if (!x) return nullptr;
    static symbol *const pound_p = gensym("#P"), *const pound_b = gensym("#B");
    if (object_obex_lookup(x, pound_p, &patcher) == 0 && patcher) return patcher;
    if (object_obex_lookup(x, pound_b, &box) == 0 && box) return jbox_get_patcher(reinterpret_cast<t_jbox *>(box));
    return nullptr;
}

object *object_parameter_get_hub(object *x) {
    if (!x) return nullptr;
    object *patcher = nullptr;
    static symbol *const jpatcher = gensym("jpatcher"), *const param = gensym("param");
    if (object_classname(x) == jpatcher)
        patcher = x;
    else
        patcher = param_owner_patcher(x);
    if (!patcher) return nullptr;
    // The second argument is 1 just for objects of class "param"; a patcher passed in directly
    // gets 0.
    object *holder = jpatcher_get_hubholder_ext(patcher, object_classname(x) == param ? 1 : 0);
    using hub_fn = object *(*)(object *, long);
    static symbol *const hub_for_patcher = gensym("parameter_get_hub_for_patcher");
    // The look-up function is found through its symbol at run time. Without that binding, or
    // without a holder, the answer is null.
    auto lookup = bound_to<hub_fn>(hub_for_patcher);
    return holder && lookup ? lookup(holder, 0) : nullptr;
}

object *param_object_get_hub(t_param_object *x) {
    // A hub already kept is returned without taking the lock, so just the first look-up and those
    // after the hub has gone pay for it.
    if (object *hub = param_object_kept(x->hub)) return hub;
    // Found through the owner, which the main thread may be freeing: under
    // the lock under which it is dropped.
    critical_enter(x->handover);
    // Another thread may have stored the hub while this one waited for the lock, so the kept value
    // is read again before searching.
    object *hub = param_object_kept(x->hub);
    if (!hub && x->owner && (hub = object_parameter_get_hub(x->owner))) {
        // Kept, not listened to: the hub clears it when it goes.
        param_object_keep(x->hub, hub);
    }
    critical_exit(x->handover);
    return hub;
}

long param_plugdevice_is_Tarv(object *plugdevice) {
    if (!plugdevice) return 0;
    // Symbols are interned, so comparing pointers is enough to compare the class name with each
    // listed name.
    symbol *name = object_classname(plugdevice);
    for (const char *device : kHostSequencerDevices)
        if (name == gensym(device)) return 1;
    return 0;
}

long object_parameter_is_in_Tarv(object *x) {
    if (!x) return 0;
    object *patcher = param_owner_patcher(x);
    if (!patcher) return 0;
    static symbol *const getplugdevice = gensym("getplugdevice");
    // The result may be null; the class test that follows answers 0 for that.
    object *device = static_cast<object *>(object_method(patcher, getplugdevice));
    return param_plugdevice_is_Tarv(device);
}

void param_object_update_values(t_param_object *x) {
    object *hub = param_object_get_hub(x);
    if (!hub || class_name_of(hub) != psym().param_hub) return;
    // The hub's side, published by the hub's class set-up.
    static symbol *const update = gensym("param_hub_update_values_for_param");
    using update_fn = void (*)(object *, t_param_object *);
    // A symbol's binding may also hold an object, so the pointer is called as a function just when
    // it can't be one.
    if (void *bound = update->binding; bound && !qor::kernel::could_be_object(bound))
        reinterpret_cast<update_fn>(bound)(hub, x);
}

void param_object_parameter_tarvval_setter(t_param_object *x, double linear) {
    if (!is_numeric(x->type)) return;
    // The owner is read and reached under the hand-over lock: the main
    // thread drops it under that lock before it is freed.
    critical_enter(x->handover);
    // The variant ending in _held doesn't lock; code calling it directly must already hold the
    // hand-over lock.
    param_object_parameter_tarvval_setter_held(x, linear);
    critical_exit(x->handover);
}

void param_object_parameter_tarvval_setter_held(t_param_object *x, double linear) {
    if (!is_numeric(x->type)) return;
    const long state = param_current_setting_state(x);
    // The low 16 bits carry the state's code and the bits above carry flags. A negative state
    // means no setting is in progress, so the code becomes -1 and matches none of the cases below.
    const long code = state >= 0 ? (state & 0xFFFF) : -1;
    if (!x->owner || code == kStateToOwner || code == kStateOwnerSetter ||
        !param_object_parameter_needs_update(x, linear))
        return;
    double v = linear;
    if (x->type == type_enum) {
        const double hi = static_cast<double>(x->enumcount - 1);
        // NaN and negative values become 0. With three entries hi is 2, so 5 becomes 2; with no
        // entries hi is -1 and the inner test still gives 0.
        v = !(v > 0) ? 0 : (v > hi ? (hi > 0 ? hi : 0) : v);
        v = round_away(v);
    } else {
        v = param_object_clip_and_step(x, v);
        if (x->type == type_int) v = round_away(v);
    }
    // The new linear value is stored before the owner is told, so code run by the attribute call
    // already finds it in place.
    param_object_set_tarvval(x, v);
    // This object keeps the setting state open until the function returns, covering the attribute
    // call below. Notification is on when no setting was in progress or when the surrounding one
    // asked for it.
    setting_state to_owner(x, 3, state < 0 || (state & kStateNotify) ? 1 : 0);
    object_attr_setfloat(x->owner, psym().valueof, param_object_linear2real(x, v));
}

void param_object_parameter_settarvval(t_param_object *x, double linear) {
    // An owner is required and initialization must be complete; otherwise neither the owner nor
    // the hub is touched.
    if (!x->owner || !param_object_initialized(x)) return;
    param_object_parameter_tarvval_setter(x, linear);
    param_object_update_values(x);
}

long param_object_atomlist_fix_objects(t_param_object *x, long ac, atom *source, atom *destination,
                                       long freestrings) {
    // An empty list also answers -1. Otherwise destination must have room for ac atoms, as each
    // source atom yields exactly one.
    if (!x || !source || !destination || ac <= 0) return -1;
    const bool modern = class_handles_objects(x->owner);
    for (long i = 0; i < ac; ++i) {
        if (modern)
            param_utils_atom_fix_objects(source + i, destination + i);
        else
            param_utils_atom_fix_objects_legacy(source + i, destination + i, freestrings);
    }
    return 0;
}

void param_object_parameter_setblobval(t_param_object *x, long ac, atom *av) {
    if (param_object_keeps_list(x)) store_list(x, ac, av);
}

}  // extern "C"

namespace {

[[gnu::noinline]] void store_list(t_param_object *x, long ac, atom *av) {
    // The array is told to free its child objects, which fits because the atoms put into it have
    // been through the object fixing. If it can't be made, the previous list stays.
    t_atomarray *fresh = atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_USELOCK | ATOMARRAY_FLAG_FREECHILDREN);
    if (!fresh) return;
    if (ac > 0 && av) {
        std::vector<atom> safe(static_cast<size_t>(ac));
        // A freestrings of 0 leaves the caller's string objects alive, since the caller still
        // holds those atoms.
        param_object_atomlist_fix_objects(x, ac, av, safe.data(), 0);
        atomarray_setatoms(fresh, ac, safe.data());
    }
    // The new list is complete before the lock is taken, so the lock covers just the pointer swap.
    // The old list is freed after unlocking, keeping its clean-up out of the locked section.
    systhread_mutex_lock(x->bloblock);
    t_atomarray *old = x->blobval;
    x->blobval = fresh;
    systhread_mutex_unlock(x->bloblock);
    if (old) object_free(old);
}

}  // namespace

extern "C" {

const char *param_object_parameter_string_get(t_param_object *x, char **newbuffer, double linear) {
    // Without newbuffer the text goes into x->text, which the edit text function also uses, so the
    // next call overwrites it. With newbuffer the caller receives a buffer of its own to release.
    char *buffer = x->text;
    if (newbuffer) {
        *newbuffer = static_cast<char *>(sysmem_newptrclear(kTextSize));
        if (!*newbuffer) return "";
        buffer = *newbuffer;
    }
    if (!x->owner) {
        buffer[0] = '\0';
        return buffer;
    }
    param_object_format_text(x, linear, buffer, x->owner);
    return buffer;
}

const char *param_object_parameter_editstring_get(t_param_object *x, double linear) {
    if (!x->owner) {
        x->text[0] = '\0';
        return x->text;
    }
    // An owner with its own "valuetoeditstring" method decides the text alone; the cast must match
    // that method's argument list exactly.
    if (method m = zgetfn(x->owner, gensym("valuetoeditstring"))) {
        qor::kernel::fn_cast<void (*)(object *, char *, long, double)>(m)(x->owner, x->text, kTextSize, linear);
        return x->text;
    }
    param_object_format_edittext(x, linear, x->text, x->owner);
    return x->text;
}

double param_object_parameter_value_get_editstring(t_param_object *x, const char *text) {
    double v = 0;
    // Reading stops after the leading number, so "12 dB" gives 12. Text without a number gives 0,
    // which isn't clipped to the range.
    if (!x->owner || !text || std::sscanf(text, "%lf", &v) != 1) return 0;
    const double lo = param_object_parameter_do_mmin_get(x), hi = param_object_parameter_do_mmax_get(x);
    v = !(v > lo) ? lo : (v > hi ? hi : v);
    if (x->exponent != 1.0 && hi != lo) {
        double ratio = (v - lo) / (hi - lo);
        ratio = ratio < 0 ? 0 : (ratio > 1 ? 1 : ratio);
        // This undoes the exponent to get back to the linear value. For 0 to 100 with exponent 2,
        // typing 25 gives a ratio of 0.25, whose square root 0.5 leads to 50.
        v = lo + (hi - lo) * std::pow(ratio, 1.0 / x->exponent);
    }
    return x->type == type_float ? v : round_away(v);
}

// The hub's end of a preset restore opens a parameter context of state
// 0x905 for the subject; the notify flag in the upper bits is ignored.
long object_parameter_is_in_endrestorepreset(object *subject) {
    // The whole chain of contexts is walked, so the answer stays 1 when other contexts have been
    // opened inside the restore.
    for (t_eventcontext *c = eventcontext_get(); c; c = c->previous)
        if (c->kind == EVENTCONTEXT_CLASS_PARAMETER && c->object == subject && (c->variant & 0xFFFF) == 0x905)
            return 1;
    return 0;
}

}  // extern "C"
