// Kernel-internal parts of transports and time values shared by their files.
#pragma once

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

// Made by the first transport: the two-way map of note values to ticks.
void itm_notevalues_init();
// Makes the classes "time" and "itm_interface"; called by itm_initclass.
void time_initclass();
// Whether an object is a time value (a transport event's value may be one).
bool is_timeobject(void *x);

}  // namespace qor::kernel
