// The parameter companion: the record of `param_object`, the setting states
// that tag value changes with their origin, and the value arithmetic.
#pragma once

#include <atomic>

#include "editor/parameters/symbols/param_symbols.h"
#include "editor/parameters/symbols/param_utils.h"
#include "kernel/model/object_model.h"
#include "kernel/scheduling/eventcontext.h"
#include "qor/qor.h"

namespace qor::parameters {

enum param_type : long { type_float = 0, type_int = 1, type_enum = 2, type_blob = 3, type_file = 4 };
enum param_unitstyle : long {
    unit_int = 0,
    unit_float = 1,
    unit_time = 2,
    unit_hertz = 3,
    unit_decibel = 4,
    unit_percent = 5,
    unit_pan = 6,
    unit_semitones = 7,
    unit_midi = 8,
    unit_custom = 9,
    unit_native = 10
};
enum param_modmode : long { mod_none = 0, mod_unipolar = 1, mod_bipolar = 2, mod_additive = 3, mod_absolute = 4 };
enum param_visibility : long { vis_automated = 0, vis_stored = 1, vis_hidden = 2 };
enum param_bogus : long { bogus_alive = 0, bogus_disabled = 1, bogus_freed = 2, bogus_replaced = 3 };

// Setting states (event contexts of kind 9), and the notify bit.
constexpr long kStateOrdinary = 2304;
constexpr long kStateAutomation = 2305;
constexpr long kStateValueOf = 2306;
constexpr long kStateToOwner = 2307;
constexpr long kStateOwnerSetter = 2308;
constexpr long kStateNotify = 0x10000000;

constexpr long kTextSize = 256;

// Halves go away from zero.
inline double round_away(double v) { return __builtin_trunc(v + (v < 0 ? -0.5 : 0.5)); }

inline bool is_numeric(long type) { return type >= type_float && type <= type_enum; }

// real = low + (high - low) * ratio^exponent maps a range only for a finite
// exponent above 0 whose inverse is finite too: 0 puts every value at the top
// of the range, a negative one beyond it, and one so small that its inverse is
// infinite sends every real value to the low end.
inline bool exponent_maps_a_range(double e) { return e > 0 && __builtin_isfinite(e) && __builtin_isfinite(1.0 / e); }

// The class name of an object, read from its class directly (null for what is
// no object or has no class): the value road compares the classes of the hub,
// the companion and the value attribute with a kept name at every set.
inline symbol *class_name_of(const void *x) {
    if (!qor::kernel::is_object(x)) return nullptr;
    qorclass *c = qor::kernel::class_of_valid(static_cast<const object *>(x));
    return c ? c->name : nullptr;
}

}  // namespace qor::parameters

struct t_param_dataclock;

struct t_param_object {
    object ob;
    // The extension table, kept in the record (class_obexoffset_set): a
    // notification or look-up of the companion reads no container besides.
    object *obex;
    // What every value set and read reads or writes comes first, together,
    // so that a set touches a few cache lines of the record rather than most
    // of its kilobyte; the settings the value road never reads follow.
    object *owner;
    long type;
    t_atom_long index;
    double mmin;
    double mmax;
    long enumcount;
    double exponent;
    t_atom_long steps;
    double lmin;
    double lmax;
    double speedlim;
    double tarvval;
    long modmode;
    char initialized;
    char invisible;
    char changed_since_tick;
    char marks_dirty;
    char in_abstraction;
    char defer;
    char restored;
    char plugdevice_known;
    // Whether a hand-over may wait on the speed limit's clock: set when the
    // tick arms it, cleared when a tick takes it off, both under the
    // hand-over lock; left set after the clock runs, so that a tick asks the
    // clock only when it may be waiting.
    char speedlim_pending;
    // The value being pushed into the owner; read by the owner's getter on
    // any thread while the pushing thread writes it.
    std::atomic<double> realval;
    std::atomic<long> applying;
    double automation_value;
    t_param_rampstate automation_ramp;
    double clipmod_value;
    t_param_rampstate clipmod_ramp;
    double parammod_value;
    t_param_rampstate parammod_ramp;
    double last_output_time;
    t_param_dataclock *speedlim_clock;  // a "dataclock"
    t_atom_long autoclients;
    t_critical handover;
    object *hub;
    object *plugdevice;
    t_atom_long changelist_slot;
    void (*finisher)(t_param_object *x, double time);
    symbol *longname;
    t_atomarray *blobval;
    object *valueof;
    char valueof_known;
    char noblobcache;
    char dirty;
    char focus;
    char setting_scriptname;
    char type_enabled;
    char linknames;
    char initial_enable;
    long enabled;
    t_atom_long order;
    symbol *shortname;
    atom *enumvals;
    atom *enumicons;
    long enumiconcount;
    atom qorval;
    t_systhread_mutex bloblock;
    double modmin;
    double modmax;
    t_atomarray *initial;
    long unitstyle;
    symbol *units;
    object *patcher;
    symbol *regname;
    long bogus;
    long automation_state;
    symbol *assign_midi;
    symbol *assign_key;
    symbol *assign_macro;
    t_atom_long mapping_index;
    long learning_mode;
    symbol *fileref_path;
    symbol *fileref_displaypath;
    symbol *fileref_displayname;
    symbol *boxpath;
    atom *keptval;
    long keptcount;
    t_param_dataclock *defer_request;   // a "dataqelem"
    void *gesture_request;
    t_dictionary *overrides;
    t_atom_long pending_restore_state;
    double pending_restore_value;
    t_atom_long osc_enabled;
    symbol *osc_name;
    t_atom_long osc_valuemode;
    symbol *button_mode;
    // Set while parameter mode is being turned on and the companion is made:
    // the type's rules for the owner's proxies wait until its value
    // attribute exists and are applied then, once.
    char owner_rules_later;
    char text[qor::parameters::kTextSize];
};

extern "C" {

// --- The class ---------------------------------------------------------------
void param_object_initclass(void);
qorclass *param_object_class(void);
t_param_object *param_object_new(object *owner);
void param_object_free(t_param_object *x);
void param_object_notify(t_param_object *x, symbol *s, symbol *msg, void *sender, void *data);
// The type's rules for the owner's proxies and its value attribute's
// settings: each disabled or enabled as the type, units and modulation ask.
void param_object_apply_owner_rules(t_param_object *x);

// --- Setting states ----------------------------------------------------------
long param_get_notify_state(t_param_object *x);
t_eventcontext *param_begin_setting_state(t_param_object *x, long index, long notify);
void param_end_setting_state(t_eventcontext *context);
// The code of the innermost setting state carried by x (notify bit included),
// or -1 when none is open.
long param_current_setting_state(t_param_object *x);

// --- Values (the record alone; no owner needed) ------------------------------
double param_object_parameter_do_mmin_get(const t_param_object *x);
double param_object_parameter_do_mmax_get(const t_param_object *x);
double param_object_clip_and_step(const t_param_object *x, double value);
double param_object_real2linear(const t_param_object *x, double value);
double param_object_linear2distance(const t_param_object *x, double value);
double param_object_distance2real(const t_param_object *x, double value);
double param_object_real2distance(const t_param_object *x, double value);
// The real value of a linear one: clipped to the range, exponent applied.
double param_object_linear2real(const t_param_object *x, double value);
long param_object_parameter_needs_update(t_param_object *x, double value);
// The display text of a linear value into buffer (at most 256 bytes); the
// error for a native style on a non-enum is posted for owner (none: silent).
// Answers false when it left the buffer unchanged.
bool param_object_format_text(const t_param_object *x, double linear, char *buffer, object *owner);
bool param_object_format_edittext(const t_param_object *x, double linear, char *buffer, object *owner);
// Custom units applied to a display text: one numeric conversion of a
// bounded form, or plain text; anything else is printed as it stands.
void param_units_apply(const char *units, double value, char *text, long size);

// --- Values (through the owner) ----------------------------------------------
void param_object_parameter_tarvval_setter(t_param_object *x, double linear);
// The same, for a caller holding the companion's hand-over lock.
void param_object_parameter_tarvval_setter_held(t_param_object *x, double linear);
// The linear value as a whole: automation sets it on the scheduler thread
// while windows and the host read it on theirs.
inline double param_object_tarvval(const t_param_object *x) {
    return std::atomic_ref<double>(const_cast<t_param_object *>(x)->tarvval).load(std::memory_order_relaxed);
}
inline void param_object_set_tarvval(t_param_object *x, double v) {
    std::atomic_ref<double>(x->tarvval).store(v, std::memory_order_relaxed);
}
// The long and short names: the main thread renames a parameter while the
// scheduler's lookups and notices read its names. Interned symbols never
// change or go away, so the pointer is swapped whole and a reader sees the
// old name or the new one.
inline symbol *param_object_name(symbol *const &field) {
    return std::atomic_ref<symbol *>(const_cast<symbol *&>(field)).load(std::memory_order_acquire);
}
inline void param_object_set_name(symbol *&field, symbol *name) {
    std::atomic_ref<symbol *>(field).store(name, std::memory_order_release);
}
inline symbol *param_object_longname(const t_param_object *x) { return param_object_name(x->longname); }
// Notes that a parameter's long name or order changed, for the hubs' indexes
// of their lists (param_hub.cpp): every change to either goes through the two
// setters below.
void param_object_note_listing_change(t_param_object *x);
inline void param_object_set_longname(t_param_object *x, symbol *name) {
    param_object_set_name(x->longname, name);
    param_object_note_listing_change(x);
}
inline void param_object_set_order(t_param_object *x, t_atom_long order) {
    x->order = order;
    param_object_note_listing_change(x);
}
// Whether the parameter is registered and takes values: read on the
// threads that set values, changed by registration on the main thread.
inline bool param_object_initialized(const t_param_object *x) {
    return std::atomic_ref<char>(const_cast<t_param_object *>(x)->initialized).load(std::memory_order_acquire) != 0;
}
inline void param_object_set_initialized(t_param_object *x, bool on) {
    std::atomic_ref<char>(x->initialized).store(on ? 1 : 0, std::memory_order_release);
}
// The parameter's index in its hub: given under the hub mutex on the main
// thread, read by automation and its notices on any thread.
inline t_atom_long param_object_index(const t_param_object *x) {
    return std::atomic_ref<t_atom_long>(const_cast<t_param_object *>(x)->index).load(std::memory_order_relaxed);
}
inline void param_object_set_index(t_param_object *x, t_atom_long index) {
    std::atomic_ref<t_atom_long>(x->index).store(index, std::memory_order_relaxed);
}
// The "parameter_bogus" state: changed on the main thread as a box goes or
// comes back, read by lookups by name on any thread.
inline long param_object_bogus(const t_param_object *x) {
    return std::atomic_ref<long>(const_cast<t_param_object *>(x)->bogus).load(std::memory_order_relaxed);
}
inline void param_object_set_bogus(t_param_object *x, long state) {
    std::atomic_ref<long>(x->bogus).store(state, std::memory_order_relaxed);
}
// The hub and the plug device found through the owner, kept once found:
// read by the threads that hand values over, dropped on the main thread when
// the owner goes (param_object_forget_owner).
inline object *param_object_kept(object *const &field) {
    return std::atomic_ref<object *>(const_cast<object *&>(field)).load(std::memory_order_acquire);
}
inline void param_object_keep(object *&field, object *value) {
    std::atomic_ref<object *>(field).store(value, std::memory_order_release);
}
void param_object_parameter_settarvval(t_param_object *x, double linear);
void param_object_update_values(t_param_object *x);
void param_object_parameter_setblobval(t_param_object *x, long ac, atom *av);
long param_object_atomlist_fix_objects(t_param_object *x, long ac, atom *source, atom *destination,
                                       long freestrings);
const char *param_object_parameter_string_get(t_param_object *x, char **newbuffer, double linear);
const char *param_object_parameter_editstring_get(t_param_object *x, double linear);
double param_object_parameter_value_get_editstring(t_param_object *x, const char *text);
object *param_object_get_hub(t_param_object *x);
// Whether this thread is inside the hub's end of a preset restore for the
// subject (a parameter context of state 0x905 whose subject it is).
long object_parameter_is_in_endrestorepreset(object *subject);
// The hub of any object (a patcher's, or that of the object's patcher), never made.
object *object_parameter_get_hub(object *x);
object *param_object_get_valueof(t_param_object *x);
long param_plugdevice_is_Tarv(object *plugdevice);
long object_parameter_is_in_Tarv(object *x);
// The patcher of an object: its "#P", else its box's patcher.
object *param_owner_patcher(object *x);
// Takes a companion off the layer's list of live companions.
void param_live_remove(t_param_object *x);

}  // extern "C"

// Whether the companion keeps its owner's value as a list besides (a stored
// number, a shown blob, a shown file outside the host sequencer). Asked at
// every value set, mostly of numbers that keep none.
inline bool param_object_keeps_list(t_param_object *x) {
    using namespace qor::parameters;
    if (is_numeric(x->type)) return x->invisible == vis_stored;
    if (x->type == type_blob) return x->invisible != vis_hidden;
    return x->type == type_file && x->invisible != vis_hidden && !object_parameter_is_in_Tarv(x->owner);
}

// An owner's "valueof" attribute keeps the owner's companion once found:
// every store or removal of a companion in an owner's table is followed by
// this, after which the attribute finds it again on its next use (told by
// message, which every copy of the parameter code can send).
inline void param_owner_companion_moved(object *owner) {
    static symbol *const valueof = gensym("valueof"), *const moved = gensym("companion_moved");
    object *attr = owner ? object_attr_get(owner, valueof) : nullptr;
    if (method m = attr ? zgetfn(attr, moved) : nullptr) m(attr);
}

namespace qor::parameters {

// The function bound to a name interned once (as bound_function reads a
// binding), or null.
template <typename F>
F bound_to(symbol *name) {
    void *bound = name->binding;
    return !bound || qor::kernel::could_be_object(bound) ? nullptr : reinterpret_cast<F>(bound);
}

// The code of a setting state by its index (0 or -1 ordinary, 1 automation, 3
// to the owner, 4 the owner's setter, any other "valueof"), with the notify bit.
inline long setting_code(long index, long notify) {
    long code = kStateValueOf;
    switch (index) {
    case -1:
    case 0:
        code = kStateOrdinary;
        break;
    case 1:
        code = kStateAutomation;
        break;
    case 3:
        code = kStateToOwner;
        break;
    case 4:
        code = kStateOwnerSetter;
        break;
    default:
        break;
    }
    return notify ? code | kStateNotify : code;
}

// A setting state open for the scope that makes it, in a context record of
// that scope's own (the value road opens four a set): as
// param_begin_setting_state and param_end_setting_state, without claiming a
// record from the kernel's pool.
class setting_state {
public:
    setting_state(t_param_object *x, long index, long notify)
        : begun_(qor::kernel::eventcontext_begin_in(&record_, EVENTCONTEXT_CLASS_PARAMETER, setting_code(index, notify),
                                                    0, x)) {}
    ~setting_state() { qor::kernel::eventcontext_end_in(begun_); }
    setting_state(const setting_state &) = delete;
    setting_state &operator=(const setting_state &) = delete;

private:
    t_eventcontext record_;
    t_eventcontext *begun_;
};

}  // namespace qor::parameters
