// The parameter hub: the registry of the parameters of one top-level patcher
// or device, with the gathered (double-buffered) lists, the change lists that
// automation fills from any thread, and the by-index and by-name questions.
//
// Button modes come in two encodings, both kept for the callers that rely on
// them: the attribute "parameter_button_mode" takes 0 Toggle, 1 Momentary,
// 2 Cycle, while the hub's "getparambuttonmode" answers 0 Toggle,
// 2 Momentary, 1 Cycle (the host's order).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/parameters/object/param_object.h"

namespace qor::parameters {

// Where each long name first appears in a buffer's list, so that a question
// by name need not walk the list. Made on demand and made again when the
// list's length or any parameter's name or the list's order has changed
// since (param_hub_names_changed); every answer is checked against the list.
struct name_index {
    std::mutex lock;  // the index, and the buffer's list while a lookup walks it or the main thread changes it
    std::unordered_map<symbol *, size_t> first;
    size_t size = 0;
    uint64_t epoch = 0;
    bool built = false;
};

// What a parameter joining the hub asks of a buffer's list: whether one of
// its parameters has a long name, and where the first of an order stands.
// Kept by the main thread as parameters join (param_hub_join_*), it follows
// their renames and new orders through param_object_note_listing_change and
// is made again after any other change to the list (list_edit).
struct join_index {
    struct member {
        symbol *name = nullptr;  // the long name and order as last seen
        t_atom_long order = 0;
        unsigned times = 0;      // how often the parameter is listed
    };
    std::unordered_map<t_param_object *, member> members;
    std::unordered_map<symbol *, unsigned> named;  // listed parameters by long name
    uint64_t seen = 0;        // the changes noted so far
    bool valid = false;
    bool by_order = false;    // the list's orders never decrease
};

// One buffer of gathered data. Counts of -1 mean never gathered.
struct hub_data {
    std::vector<t_param_object *> list;   // every registered parameter, sorted
    bool has_list = false;
    std::unique_ptr<name_index> names = std::make_unique<name_index>();
    join_index joins;  // under the same locks as the list
    std::vector<t_param_object *> index;  // position = parameter index
    t_atom_long count = -1;
    std::vector<object *> remotes;
    t_atom_long remotecount = -1;
    std::vector<object *> modulators;
    t_atom_long modulatorcount = -1;
    t_hashtab *filerefs = nullptr;  // long name -> file parameter (not owned)
    std::vector<t_param_object *> fileref_list;
    t_atom_long filerefcount = -1;
    bool attached = false;
};

// Held while the main thread changes a buffer's list in place: lookups by
// name walk it from any thread (param_hub_first_named). Taken after the hub
// mutex when both are held, and nothing is taken under it. The join index
// is made again after such a change.
inline std::unique_lock<std::mutex> list_edit(hub_data *d) {
    std::unique_lock<std::mutex> held(d->names->lock);
    d->joins.valid = false;
    return held;
}

// For a parameter joining the buffer's list, under the list's lock (taken
// without list_edit): the first listed parameter of that long name, or the
// list's end; where the list's walk from its start first meets an order at
// least `order`; and the index told of a change made to the list.
std::vector<t_param_object *>::iterator param_hub_join_first_named(hub_data *d, symbol *name);
std::vector<t_param_object *>::iterator param_hub_join_first_order(hub_data *d, t_atom_long order);
void param_hub_join_listed(hub_data *d, t_param_object *p);
void param_hub_join_unlisted(hub_data *d, t_param_object *p);
// After p took a place in the list (at), or the list was sorted again.
void param_hub_join_placed(hub_data *d, std::vector<t_param_object *>::iterator at);
void param_hub_join_sorted(hub_data *d);

// Holds the mapping engine of a patcher for the length of a change to a
// parameter's name or range or to the hub's lists (see
// parameter_map_holdforchange); holds nothing without an engine.
class change_hold {
public:
    explicit change_hold(object *patcher);
    explicit change_hold(t_param_object *p);
    ~change_hold();
    change_hold(const change_hold &) = delete;
    change_hold &operator=(const change_hold &) = delete;

private:
    void *held_;
};

// Keeps the hand-overs to a parameter's owner out while it lasts: holds the
// hub's mutex (when the parameter knows its hub) and the parameter's
// hand-over lock. A hand-over holds the second from reading the owner until
// it is done with it, and the values that the hub's automation and ticks
// hand over, and read by name on the way, are reached under the first: one
// in progress on another thread ends first. Both may be held again.
class handover_hold {
public:
    explicit handover_hold(t_param_object *p);
    ~handover_hold();
    handover_hold(const handover_hold &) = delete;
    handover_hold &operator=(const handover_hold &) = delete;

private:
    t_param_object *p_;
    t_critical hub_mutex_;
};

// A slot of a change list: the parameter and its notify state.
struct change_slot {
    t_param_object *param = nullptr;
    long notify = 0;
};

struct change_list {
    t_atom_long filled = 0;
    std::vector<change_slot> slots;
};

// The long and short names of a hub's parameters, in one block of text, as
// the Parameters window's search reads them: walking the parameters reads
// each one's object and its two names, scattered in memory. The hub forgets
// them when a parameter's name changes (on any thread); they are made again
// at the next search, and also when the list searched is not the one they
// were made from.
class search_names {
public:
    void forget() { stale_.store(true, std::memory_order_release); }
    // The parameters of the list whose long or short name holds the text
    // (all of them for an empty text), in the list's order.
    void match(const std::vector<t_param_object *> &list, const char *text, std::vector<t_param_object *> &out);

private:
    void fill(const std::vector<t_param_object *> &list);
    std::vector<t_param_object *> params_;
    std::string texts_;           // each one's long name and short name, each ended by a zero
    std::vector<std::size_t> starts_;  // where each one's names start, and the end
    std::atomic<bool> stale_{true};
};

}  // namespace qor::parameters

struct t_param_hub {
    object ob;
    object *owner;
    object *parameters_window;
    qor::parameters::hub_data *data_a;
    qor::parameters::hub_data *data_b;
    qor::parameters::hub_data *current;
    object *pluginterface;
    object *plugdevice;
    t_hashtab *restore_cache;      // long name -> atom array, between the restore bracket
    t_hashtab *restore_applying;   // while "endrestore" applies values
    t_dictionary *saved_parameters;
    t_param_object *focused;
    char in_setblob;
    char setblob_begun;
    uint32_t devicestate;
    char owner_freed;
    qor::parameters::change_list *changes_1;
    qor::parameters::change_list *changes_2;
    qor::parameters::change_list *changes;  // the current one
    t_critical mutex;                       // guards the change lists only (recursive)
    void *blobchanged_request;
    void *valuechanged_request;
    char visible_value_changed;
    char valuechanged_pending;              // the request is queued and has not begun
    object *banks_window;
    std::vector<const char *> *enum_names;
    std::vector<const char *> *enum_icons;
    char restored_once;
    long restore_nesting;
    t_hashtab *deletion_log;  // long name -> 1
    char floatprecision;
    void *scheduler;  // the owner's, taken when the hub is made
    char *pending_blob;  // the host's bytes given while collecting
    long pending_blob_size;
    char *blob_buffer;  // what "getblob" handed out last
    long blob_buffer_size;
    void *banks;  // the controller banks (param_banks.cpp), made on first use
    // The most entries the holder's name table can hold since it was last
    // counted (a registration adds one at most), and the count at which it
    // widens next: counting walks every slot, so it is not done each time.
    long names_at_most;
    long names_widen_at;
    // The registry's epoch (param_hub_registry_epoch) at which the current
    // buffer was gathered without keeping back and swapped in, or 0: while
    // it stands, a gather and swap would make the same buffer again.
    uint64_t gathered_epoch;
    // The epoch the pending buffer was gathered at, 0 when it was gathered
    // keeping back or nothing was gathered since the last swap.
    uint64_t pending_epoch;
    qor::parameters::search_names *names;  // the texts a search matches, made on first use
};

// The current buffer, as lookups on any thread take it: the swap changes it
// on the main thread, under the hub mutex. Both buffers live as long as the
// hub, and a lookup walks either under its list lock.
inline qor::parameters::hub_data *param_hub_current(t_param_hub *x) {
    return std::atomic_ref<qor::parameters::hub_data *>(x->current).load(std::memory_order_acquire);
}
inline void param_hub_set_current(t_param_hub *x, qor::parameters::hub_data *d) {
    std::atomic_ref<qor::parameters::hub_data *>(x->current).store(d, std::memory_order_release);
}

// What the hub's "api_getinfo" answers of a parameter named: the first of
// that name whose object is alive.
struct t_parameter_info {
    object *owner;
    symbol *name;
    symbol *shortname;
    t_atom_long type;  // 0 float, 1 int, 2 enum, 3 blob, 4 file
    double min, max;
    char numeric;  // float, int or enum
};

extern "C" {

// --- Creation and lookup ---------------------------------------------------------
void param_hub_initclass(void);
object *parameter_get_hub_for_patcher(object *patcher, long create);
object *param_hub_get_device_hub(t_param_hub *x);
symbol *param_object_patcher_to_hashtab_name(object *holder);
// The name table of a hub holder, or null.
t_hashtab *param_hub_name_table(object *holder);
t_param_object *object_parameter_getparameter(object *x);
long object_parameter_is_parameter(object *x);
t_param_object *object_parameter_get_param_object(object *x, symbol *name);
long param_hub_get_param_index(t_param_hub *x, symbol *name);
long param_hub_is_in_qor(t_param_hub *x);
object *object_parameter_getplugdevice(object *x, object **result);
// Registers a companion in the name table of its hub holder (the hub made on
// demand) under its long name, or the first free "name[n]" when a live
// parameter holds it; 0, or -1 without an owner patcher.
long param_hub_register_parameter(t_param_object *p);

// The first parameter of the buffer's list with that long name that accept
// takes (every one when accept is null), as a walk of the list from its
// start finds it; null when there is none.
t_param_object *param_hub_first_named(qor::parameters::hub_data *d, symbol *name,
                                      bool (*accept)(const t_param_object *));
// Tells the name indexes that a parameter's long name or a list's order
// changed (which changes the registry too).
void param_hub_names_changed(void);
// Tells every hub that what its gather reads changed: a registration or
// removal, a parameter's name, order, type, visibility, bogus state or
// owner. A hub gathers again at its next need.
void param_hub_registry_changed(void);
uint64_t param_hub_registry_epoch(void);

// --- Registry ---------------------------------------------------------------------
// Every parameter of a name table, in the table's order.
void param_hub_table_values(t_hashtab *table, std::vector<t_param_object *> &out);
void param_hub_gather(t_param_hub *x, long keep);
void param_hub_swap(t_param_hub *x);
void param_hub_gatherandswap(t_param_hub *x);
// "gather" (keep 0) and "swap" unless nothing they read changed since the
// last time they ran: the current buffer is then what they would make.
void param_hub_gatherandswap_if_stale(t_param_hub *x);
bool param_hub_sort_byorder(const t_param_object *a, const t_param_object *b);
void param_hub_prune(t_param_hub *x, symbol *name);
void param_hub_beginrestore(t_param_hub *x);
void param_hub_endrestore(t_param_hub *x);

// --- Persistence --------------------------------------------------------------------
// The class's persistence messages.
void param_hub_add_persistence_methods(qorclass *c);
// Frees the blob buffers of a hub going away.
void param_hub_free_blobs(t_param_hub *x);
t_dictionary *param_hub_getblob_dictionary(t_param_hub *x);
long param_hub_setblob_dictionary(t_param_hub *x, t_dictionary *d);
long param_hub_saveparamstodictionary(t_param_hub *x, t_dictionary *d);
long param_hub_restoreparamsfromdictionary(t_param_hub *x, t_dictionary *d);
long param_hub_appendtodictionary(t_param_hub *x, t_dictionary *patcherdict);
long param_hub_restorefromdictionary(t_param_hub *x, t_dictionary *d);
// The cached [long, short, order(, value)] of a parameter being created, or
// null; the caller frees it.
t_atomarray *param_hub_getcachedvalsforboxpath(t_param_hub *x, symbol *path, t_dictionary **overrides);
long param_hub_getblob(t_param_hub *x, char **bytes, long *size);
long param_hub_setblob(t_param_hub *x, const char *bytes, long size);
// Hands a registered number parameter's linear value to its owner as a
// restore does (not for a hidden one, nor one with an initial value).
void param_object_apply_saved_value(t_param_object *p);
void dictionary_stringstosyms(t_dictionary *d, symbol *key);
void dictionary_stringstosyms_atom(atom *a);

// --- Watchers by name ("paramlistener", "paraminfoprovider") ------------------------
void param_watchers_initclass(void);
// The "param" box.
void param_box_initclass(void);

// --- Data clocks and qelems ("dataclock", "dataqelem") ------------------------------
// A clock or qelem carrying an owner, a callback and an 8-byte payload; the
// callback gets the owner and the payload as it stands when it runs.
typedef long (*param_data_callback)(void *owner, unsigned char *payload);
typedef struct t_param_dataclock t_param_dataclock;
void param_dataclocks_initclass(void);
// On the scheduler given, or an ordinary clock without one.
t_param_dataclock *param_dataclock_new(void *owner, param_data_callback callback, void *scheduler);
// The scheduler the clock was made on (null for the ordinary one).
void *param_dataclock_scheduler(t_param_dataclock *x);
void param_dataclock_free(t_param_dataclock *x);
// Keeps up to 8 bytes of payload and runs the callback after `delay` ms.
void param_dataclock_delay(t_param_dataclock *x, const unsigned char *payload, long size, double delay);
void param_dataclock_unset(t_param_dataclock *x);
void param_dataclock_cfn(t_param_dataclock *x);
t_param_dataclock *param_dataqelem_new(void *owner, param_data_callback callback);
void param_dataqelem_free(t_param_dataclock *x);
// Keeps the payload and asks for the callback on the main thread.
void param_dataqelem_set(t_param_dataclock *x, const unsigned char *payload, long size);
long param_dataqelem_qfn(t_param_dataclock *x);

// --- Load-time restore ------------------------------------------------------------
void param_object_loadfn(t_param_object *p);
// Registers a renamed parameter again at once, under its new name (or the
// first free one); it stays initialised throughout.
void param_object_reregister(t_param_object *p);

// --- Automation -------------------------------------------------------------------
long param_hub_set_automation_value_imp(t_param_hub *x, t_atom_long index, long manual, double value, double time,
                                        double duration, double fifth);
long param_hub_setautomationvalue(t_param_hub *x, double index, double value, double time, double duration,
                                  double fifth);
long param_hub_setclipmodulationvalue(t_param_hub *x, double index, double value, double time, double duration,
                                      double fifth);
long param_hub_setparammodulationvalue(t_param_hub *x, double index, double value, double time, double duration,
                                       double fifth);
long param_hub_tick(t_param_hub *x);
long param_object_set_automation_value(t_param_object *p, double linear);
void param_hub_create_param_automation(t_param_hub *x, t_param_object *p);
long param_hub_write_param_automation(t_param_hub *x, t_atom_long index, float value);
void param_hub_gather_automation_state(t_param_hub *x);
void param_hub_update_values_for_param(t_param_hub *x, t_param_object *p);
void param_hub_notify_valuemodified(t_param_hub *x, t_param_object *p);
void param_hub_gather_remotelike(t_param_hub *x, long keep, long which);
// Puts a parameter into the current change list (under the hub mutex).
void param_hub_changelist_add(t_param_hub *x, t_param_object *p, long notify);
// The number of filled slots of the current change list.
t_atom_long param_hub_changelist_count(t_param_hub *x);
// Shows the Parameters window of the object's hub; without one, says so.
long param_hub_summon(object *x);
// Tells the host that a file parameter's file changed.
void param_object_fileref_changed(t_param_object *p);

// Drops what was found through the owner (its hub, plug device and value
// attribute), and the owner itself with `owner` set, as the owner goes or
// leaves parameter mode. Done inside a hand-over hold.
void param_object_forget_owner(t_param_object *x, bool owner);

// --- Ticking (the companion's side) ---------------------------------------------
void param_object_tick(t_param_object *p, long force, double now);
// Hands the value over to the owner; its callers hold the hand-over lock.
void param_object_tick_finisher(t_param_object *p, double time);
void param_object_speedlim_cfn(t_param_object *p, unsigned char *bytes);
void param_object_defer_set(t_param_object *p, unsigned char *bytes);
// The defer request's callback: hands the value on in the state the bytes name.
long param_object_defer_qfn(void *owner, unsigned char *bytes);
void param_object_tarv_gesture_begin_qfn(t_param_object *p);
void param_object_tarv_gesture_begin(t_param_object *p);
long param_object_is_visible(t_param_object *p);
long param_object_is_automated(t_param_object *p);
object *param_object_toplevelpatcher(t_param_object *p);
object *param_object_get_plugdevice(t_param_object *p);
// The parameter's logical time on its hub's scheduler.
double param_object_gettime(t_param_object *p);
// Makes the speed-limit clock on the hub's scheduler (the load-time set-up).
void param_object_make_speedlim_clock(t_param_object *p);

}  // extern "C"
