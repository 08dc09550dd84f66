// Kernel-internal parts of time values shared by their files: the record of a
// time value, the per-owner time table and the text of times.
#pragma once

#include "kernel/scheduling/transport.h"
#include "qor/qor_itm.h"
#include "qor/qor_types.h"

// A time value: a duration or position owned by an object.
struct _timeobject {
    object ob;
    double ticks;           // the value in ticks (tempo-relative units)
    double ms;              // the value in milliseconds (fixed units)
    double samples;         // the value in samples when the unit is "samples"
    double lookahead;       // the "lookahead" attribute, stored negated
    symbol *unit;
    symbol *name;           // the attribute name it is stored under
    int64_t flags;          // TIME_FLAGS_...
    object *owner;
    void *clock;            // fixed units, made with TIME_FLAGS_USECLOCK
    t_itmclock *event;      // tempo-relative units, made with TIME_FLAGS_USECLOCK
    method callback;
    symbol *eventlist;
    symbol *listened;       // an owner attribute kept equal to the value in ms
    double nextallowed;     // for time_schedule_limit
    t_timeobject *quantize; // the quantization of the last limited schedule
    short defer;
    char attached;          // attached to the global transport
    char pending;           // a limited schedule waits
    int64_t bars;
    int64_t beats;
    double units;
    symbol *clockname;      // a setclock's name; empty for the scheduler
    object *cbowner;        // the callback's first argument
    t_atomarray *minimum;   // the positive minimum, or null
    t_itm *listening;       // the owner's transport, attached to by time_listen
    bool *freed;            // while its callback runs: set when the value is freed meanwhile
};

namespace qor::kernel {

struct time_symbols {
    symbol *empty, *ms, *hhmmss, *ticks, *bbu, *barsbeatsunits, *notevalues, *hz, *samples, *list, *time,
        *itm_interface, *nobox, *tempo, *attr_modified, *timesigchanged, *schedresumed, *canschedule, *reschedule,
        *getowner, *notify, *timeobj, *sampledefault, *quantize, *transport, *setclock, *pound_S, *masterclock,
        *default_, *atom, *symbol_, *long_, *float64, *positiveminimum;
};
const time_symbols &tsyms();

// "bbu" and "bars.beats.units" are one unit.
inline bool is_bbu_unit(symbol *u) { return u == tsyms().bbu || u == tsyms().barsbeatsunits; }

// The transport to read times against: the one given, else the global one.
t_itm *itm_or_global(t_itm *x);

// Ticks of a note value's name (scaled to the resolution), -1 when the name
// is not one; and the name nearest to a number of ticks, null for none.
double notevalue_ticks(symbol *name);
symbol *notevalue_nearest(double ticks);

}  // namespace qor::kernel
