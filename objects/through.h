// The record bound to a name that send, receive, value and the MIDI input
// objects share: its outlet leads to the receivers' outlets, one further
// record per scheduler holds the receivers of that scheduler, and the value
// area holds what the value objects of the name store.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "qor/qor.h"

namespace qor::objects {

struct sendit_data;

struct t_through {
    object ob;
    void *outlet;
    symbol *name;
    std::atomic<int32_t> refcount;
    // The value area: guarded by the critical region.
    atom *value;
    long valuecount;
    void *scheduler;  // none for the record bound to the name
    t_critical critical;
    std::vector<sendit_data *> *pending;  // guarded by the critical region
    void *clock;
    systhread_rwlock lock;                // guards the per-scheduler list
    std::vector<t_through *> *perscheduler;
    std::atomic<long> removals;  // receivers taken off this record so far
};

// The longest message a record passes on.
constexpr long kThroughMaxAtoms = 32767;

using sendit_done = void (*)(void *arg);

}  // namespace qor::objects

extern "C" {

// The record of the name with one more reference, made and bound when the
// name has none; null (after an error) when the name names another object.
qor::objects::t_through *through_new(symbol *name);
// Attaches a receiver's outlet for the scheduler (or none): 0, or -1 when the
// per-scheduler list is busy and nothing was attached.
long through_add(qor::objects::t_through *x, void *scheduler, void *outlet);
void through_rm(qor::objects::t_through *x, void *scheduler, void *outlet);
// Gives a reference back; the last one unbinds the name and frees the record.
void through_detach(qor::objects::t_through *x);
// Delivers a message to every receiver of the name. Flag bit 0: never queued
// for another scheduler.
void through_scheduler_sendit(qor::objects::t_through *x, void *scheduler, object *device, long flags, symbol *s,
                              long argc, atom *argv);
void through_scheduler_sendit_extended(qor::objects::t_through *x, void *scheduler, object *device, long flags,
                                       symbol *s, long argc, atom *argv, qor::objects::sendit_done done,
                                       void *arg);
void through_sendit(qor::objects::t_through *x, symbol *s, long argc, atom *argv);
void through_initclass(void);

}

namespace qor::objects {

// The value area, read and written inside the record's critical region.
void through_value_store(t_through *x, long argc, const atom *argv);
// The record of a value object, null for any other object.
t_through *value_through(object *x);
// A copy of the stored atoms, taken inside the region.
std::vector<atom> through_value_copy(t_through *x);
// Holds the name's record and returns its record for the receivers of the
// scheduler, held as well, so that both stay while a message passes through
// outside the list's lock; null when there is none (the name's own record
// serves).
t_through *through_hold_scheduler_record(t_through *x, void *scheduler);
// Gives back what through_hold_scheduler_record held.
void through_release_scheduler_record(t_through *x, t_through *held);

}  // namespace qor::objects
