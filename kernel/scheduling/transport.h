// Kernel-internal parts of transports and time values shared by their files.
#pragma once

#include <vector>

#include "qor/qor_eventcontext.h"
#include "qor/qor_itm.h"
#include "qor/qor_types.h"

// A transport event: fires fn (owner, 0, value) when its transport's position
// reaches its time.
struct _itmclock {
    object ob;
    double time;          // ticks
    method fn;
    void *extra;
    object *owner;
    long permanent;
    double quantum;       // ticks; 0 for none
    symbol *eventlist;    // the named list of a permanent event
    t_itm *transport;     // the transport it is installed in, or null
    void *value;          // passed to fn; a time value's event holds the time value
    char installedrunning;  // the transport was running when it was installed
};

namespace qor::kernel {
struct itm_lists;
struct t_scheduler;
}  // namespace qor::kernel

// A transport.
struct _itm {
    object ob;
    symbol *name;
    qor::kernel::itm_lists *lists;  // the event lists
    qor::kernel::t_scheduler *scheduler;
    double basetime;   // ms
    double baseticks;
    double eventtime;  // the time of the event being fired, 0 otherwise
    void *tickclock;
    void *permclock;
    t_atom_long running;  // the internal clock source's state
    t_atom_long eventspertick;
    t_itmclock *lastperm;
    char debug;
    double internaltempo;
    double tickspms;
    double mspertick;
    t_atom_long numerator;
    t_atom_long denominator;
    std::vector<t_itmclock *> *current;  // the event list the permanent run walks; null: the permanent list
    char eventlistchanged;
    char seeked;
    t_itm_syncinfo sync;
    double nexttick;  // ticks
    double nextperm;  // ticks, -1 when none
    t_itm_clocksource *source;
    symbol *sourcename;
    double baroffset;  // beats
    char resetbarcount;
    char externalsync;  // the attribute's storage; its getter computes it
    double tempovalue;
    t_atom_long timesigchanged;
    t_atom_long refcount;
    t_atom_long holding;  // clock functions of its own under way that hold a reference
    double lastpermpos;
    t_eventcontext *context;
};

namespace qor::kernel {

// Puts an event into a transport's lists at its time (taking it out of the
// list it was in): a one-shot event into the event list, a permanent one into
// the named event list (made on demand) or, without a name, the permanent
// list; then sets the transport's clock for what comes first.
void itmclock_install(t_itmclock *e, t_itm *x, symbol *eventlist);
// The clock functions of a transport: the one-shot events due, and the
// permanent events at the position.
void itm_tick(t_itm *x);
void itm_permtick(t_itm *x);
// The transport's "notify" method, for its clock source's notifications.
void itm_notify(t_itm *x, symbol *sender_name, symbol *msg, void *sender, void *data);
// Runs the permanent events at a position; the event ending the walk, or null.
t_itmclock *itm_runperm(t_itm *x, double position);
// Sets or clears the posting of the permanent run's trace.
void itm_setdebug(t_itm *x, char on);

// Made by the first transport: the two-way map of note values to ticks.
void itm_notevalues_init();
// Makes the classes "time" and "itm_interface"; called by itm_initclass.
void time_initclass();
// Whether an object is a time value (a transport event's value may be one).
bool is_timeobject(void *x);

}  // namespace qor::kernel
