// MIDI and key mappings of parameters: the mapping record, the engine that
// each top-level patcher keeps under "##parameter_maps##", the process-wide
// router with its registered sources, and the functions the hub, the
// controller, the view and the "mappings" box reach (mostly by the bindings
// of their names).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_sysmidi.h"

// One mapping. Made as one raw memory block; the engine owns the stored ones.
struct t_parameter_mapinfo {
    object *patcher;
    symbol *srctype;
    symbol *srcname;
    symbol *dstname;
    double min;
    double max;
    double scale;  // curve exponent
    int64_t steps;
    int32_t flags;  // 1 keys, 2 MIDI controllers and bend, 3 MIDI notes
    char active;
    uint32_t relative;  // 0 off, 1..3 the encoder conventions
    uint32_t trigger;   // 0 toggle, 1 momentary, 2 cycle, 3 retrigger
    uint32_t pickup;    // 0 off, 1 pickup, 2 scale
    double lastsrcval;
    char pickuparmed;
};

// One source event, as the router hands it to every engine.
struct t_parameter_map_sourceevent {
    symbol *srctype;
    symbol *srcname;
    t_midi_eventnotification *raw;  // null for keys
    atom value;                     // the raw value as an integer
    double normalized;
    struct t_parameter_map_source *source;
    int32_t flags;
    int32_t handled;
};

using t_map_custommap = long (*)(object *source, t_parameter_mapinfo *m, double position, double *result);
using t_map_readable = symbol *(*)(object *source, symbol *name);
using t_map_isequal = long (*)(object *source, symbol *a, symbol *b);

// A registered source type.
struct t_parameter_map_source {
    object ob;
    object *srcobj;
    symbol *srctype;
    t_map_readable getreadablename;
    t_map_readable setreadablename;
    t_map_custommap custommap;
    t_map_isequal isequal;
    int32_t flags;
    double red, green, blue;
};

namespace qor::parameters::mapping {

// The mappings of one source type: the records by parameter, in the order
// they were stored, and the index from source name to its records.
struct type_store {
    symbol *type = nullptr;
    std::vector<t_parameter_mapinfo *> order;
    std::unordered_map<symbol *, t_parameter_mapinfo *> by_param;
    std::unordered_map<symbol *, std::vector<t_parameter_mapinfo *>> sources;
};

struct outgoing;

}  // namespace qor::parameters::mapping

struct t_parameter_map {
    object ob;
    object *patcher;
    std::vector<qor::parameters::mapping::type_store> *types;
    systhread_rwlock lock;
    void *update_request;
    char mapping;
    symbol *mappingtype;
    std::unordered_map<symbol *, qor::parameters::mapping::outgoing *> *senders;
    t_systhread_mutex senders_lock;
    std::vector<object *> *watched;  // the param_objects it listens to
    // Changes made off the main thread whose undo steps wait for it; an
    // engine freed first frees them.
    std::vector<t_dictionary *> *unrecorded;
    t_systhread_mutex unrecorded_lock;
    char changing;  // a parameter change holds the lock for writing
};

namespace qor::parameters::mapping {

constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52
// The entry of a mapping's full form, in the edit controller's steps only,
// that tells where in its kind's list the mapping stood before it was
// deleted: undoing the deletion gives it back there.
constexpr const char *kPlaceKey = "place";
// The entry of the settings an update's undo step puts back: they were the
// mapping's own and are not fitted into the parameter's range again.
constexpr const char *kRestoreKey = "restore";

// --- The router and the names (map_sources.cpp) ---
t_parameter_map_source *source_of(symbol *type);
bool type_registered(symbol *type);
void each_engine(void (*fn)(t_parameter_map *, void *), void *data);
void engines_add(t_parameter_map *x);
void engines_remove(t_parameter_map *x);
void sources_init();
void attach_router();
symbol *midi_readable(symbol *name);
symbol *midi_from_readable(const char *text);
long midi_isequal(symbol *a, symbol *b);
symbol *key_readable(symbol *name);
symbol *key_from_readable(const char *text);
long source_resolution(symbol *type, symbol *name);

// --- The event path (map_events.cpp) ---
double default_mapping(const t_parameter_mapinfo *m, double x);
long default_trigger(t_parameter_mapinfo *m, double v, double *result);
void feedback_free_all(t_parameter_map *x);
bool dispatching_here(t_parameter_map *x);  // this thread applies an event of x
void feedback_after_event(t_parameter_map *x, t_parameter_mapinfo *m, t_midi_eventnotification *raw);
void events_init();

// --- The engine (map_engine.cpp) ---
t_parameter_map *engine_of(object *patcher, bool create);
// The engine's lock. A thread that holds the engine for a parameter change
// (parameter_map_holdforchange) already has it for writing: on that thread
// these do nothing, so that the change may reach the engine again.
void engine_rdlock(t_parameter_map *x);
void engine_rdunlock(t_parameter_map *x);
void engine_wrlock(t_parameter_map *x);
void engine_wrunlock(t_parameter_map *x);
// The read lock unless a parameter change holds the engine: false then, and
// nothing is locked. For readers that may hold a parameter's own lock, which
// the change may be waiting for.
bool engine_rdlock_unless_changing(t_parameter_map *x);
// What parameters of x did while this thread applied an event of x: their
// renames, new ranges and removals, applied once the event let go of x.
void engine_run_postponed(t_parameter_map *x);
t_parameter_mapinfo *mapinfo_new();
t_parameter_mapinfo *mapinfo_copy(const t_parameter_mapinfo *m);
void request_update(t_parameter_map *x);
t_parameter_mapinfo *lookup_dst(t_parameter_map *x, symbol *type, symbol *name);  // no locking
long docreate(t_parameter_map *x, t_parameter_mapinfo *m);
long dodelete(t_parameter_map *x, t_parameter_mapinfo *m, bool update);
// Takes m; puts it at the place in its kind's list (past the end: last).
long insert_imp(t_parameter_map *x, t_parameter_mapinfo *m, bool lock, long place = -1);
long remove_imp(t_parameter_map *x, const t_parameter_mapinfo *m, bool lock);
bool any_mapping(t_parameter_map *x);  // no locking
// The full form of the stored mapping of m's kind and parameter, with its
// place, for a step that deletes it (m's own form when none is stored). No
// locking.
t_dictionary *stored_todictionary(t_parameter_map *x, const t_parameter_mapinfo *m);
void clear_imp(t_parameter_map *x);
object *learning_focus_box(t_parameter_map *x);
void engine_init();

// --- Storage (map_storage.cpp) ---
t_dictionary *mapinfo_todictionary(const t_parameter_mapinfo *m, bool full);
t_parameter_mapinfo *mapinfo_fromdictionary(object *patcher, symbol *type, symbol *name, t_dictionary *d);
void doappendtodictionary(t_parameter_map *x, t_dictionary *d);
long dosavemappings(t_parameter_map *x, symbol *name);
// With record the change is an undoable step of the patcher's controller.
long doloadmappings(t_parameter_map *x, symbol *name, bool record = true);

// --- The box (mappings_box.cpp) ---
void mappings_box_init();

}  // namespace qor::parameters::mapping

extern "C" {
void parameter_map_init(void);
long parameter_map_initpatcher(object *patcher);
long parameter_map_mappingenabled(object *patcher, symbol *type, long on);
long parameter_map_enablemapping(t_parameter_map *x, symbol *type, long on);
long parameter_map_ismapping(object *patcher, symbol **type);
long parameter_map_ismapped(object *patcher, symbol *type, symbol *name);
// Holds the patcher's engine for writing while a parameter's name, range or
// place in its hub changes on this thread, so that controller events applied
// on the scheduler thread see the parameter before or after the change, never
// during it. Answers what to hand to parameter_map_endchange (null: nothing
// held: no engine, or this thread is applying an event of that engine).
void *parameter_map_holdforchange(object *patcher);
void parameter_map_endchange(void *held);
long parameter_map_mapcount_forsource(object *patcher, symbol *type);
long parameter_map_setlearning_forparameter(object *patcher, symbol *name);
long parameter_map_deletemap_forsource(object *patcher, symbol *type, symbol *name);
long parameter_map_deletemaps(object *patcher, t_linklist *list);
long parameter_map_active(object *patcher, t_parameter_mapinfo *m, long on);
long parameter_map_updatesrcdst(object *patcher, t_parameter_mapinfo *m, symbol *text, long which,
                                t_parameter_mapinfo **out);
long parameter_map_updatemap(object *patcher, t_parameter_mapinfo *oldm, t_parameter_mapinfo *newm);
long parameter_map_docreate_direct(object *patcher, t_dictionary *d);
long parameter_map_dodelete_direct(object *patcher, t_dictionary *d);
long parameter_map_doupdate_direct(object *patcher, t_dictionary *id, t_dictionary *d);
object *parameter_map_showmappings(object *patcher);
object *parameter_map_showwindow(t_parameter_map *x);
void parameter_map_updatewindow(t_parameter_map *x, object *window);
long parameter_map_global_verify_srctype(symbol *type);
symbol *parameter_map_readablesrcname_fromsrcname(symbol *type, symbol *name);
void parameter_map_global_midievent(t_midi_eventnotification *event);
void parameter_map_event(t_parameter_map *x, t_parameter_map_sourceevent *e);
double parameter_map_default_mapping(t_parameter_mapinfo *m, double x);
long parameter_map_default_trigger(t_parameter_mapinfo *m, double v, double *result);
void parameter_map_valueof_set(object *patcher, symbol *name);
long parameter_map_appendtodictionary(object *patcher, t_dictionary *d);
long parameter_map_fromdictionary_direct(object *patcher, t_dictionary *d, long only_existing);
long parameter_map_savemappings(object *patcher, symbol *name);
long parameter_map_loadmappings(object *patcher, symbol *name);
symbol *parameter_map_source_keycode_readablesym(long code, long modifiers);
long parameter_map_source_keycode_fromreadablesym(symbol *name);
long parameter_map_source_key_fromreadablesym(symbol *name);
const char *getStringForKey(long code);
}
