// What the array boxes that ask the patch share: a job lock (recursive),
// the number of the job in progress, and the sending of a question with
// that lock let go. The patch answers at the box's right inlet, during the
// send (through a cord) or later, from another event or thread; a job that
// is dropped or replaced while its question is out, or whose box is freed
// from the question chain, is over when the send returns.
#pragma once

#include <vector>

#include "objects/values/array_family.h"

namespace qor::objects::values::jobs {

// The header every job box begins with.
struct t_jobbox {
    object ob;
    t_systhread_mutex lock;  // the job lock, recursive; the box lock is taken inside it
    t_atom_long job;         // the job in progress, 0 for none
    t_atom_long numbered;    // the last job number given
    t_atom_long sending;     // the job whose question is out, 0 for none
    int32_t holds;           // references the box's own runs hold on it (atomic access)
};

// Makes the job lock; false when it cannot be made.
bool make_lock(t_jobbox *x);
void free_lock(t_jobbox *x);

// A new job number, made the job in progress.
t_atom_long start_job(t_jobbox *x);

// A run of the box (a bang, an answer, a "cancel"): a reference on the box
// and the job lock, both let go at the end of the scope, the reference last
// (it may free a box its owner let go of during the run).
//
// An answer that arrives on the asking thread while its question is being
// sent (through a cord: the usual case) hands the job lock back to the
// asking run instead of letting it go: the send's remainder then runs with
// the lock held, and the asking run does not take it again. Each element
// of a job costs two lock operations fewer that way; other threads wait for
// the rest of that send, as they would for any run.
class run {
public:
    // Without keep, the reference is taken only by hold(): an answer that
    // arrives during a send needs none, the sending run holds one.
    explicit run(t_jobbox *x, bool keep = true);
    ~run();
    void hold();
    run(const run &) = delete;
    run &operator=(const run &) = delete;
    // Lets the job lock go and takes it again around a send (unless an
    // answer on this thread handed it back during the send).
    template <class F>
    void unlocked(F &&send) {
        asking a(x_);
        systhread_mutex_unlock(x_->lock);
        send();
        if (!a.handed_back()) systhread_mutex_lock(x_->lock);
    }

private:
    // The box whose question the calling thread is sending, innermost
    // first, and whether an answer handed its lock back.
    class asking {
    public:
        explicit asking(t_jobbox *x);
        ~asking();
        bool handed_back() const;
    private:
        t_jobbox *x_;
        t_jobbox *outer_;
        t_jobbox *outer_handed_;
    };
    t_jobbox *x_;
    bool retained_;
};

// True when only the box's own runs hold it: its owner freed it.
bool orphaned_after_send(t_jobbox *x);

// Sends a question of the job in progress with the job lock let go. True
// when the job goes on afterwards; false when it is over: dropped or
// replaced during the send (then nothing of it is touched), or its box let
// go by its owner (then the caller drops it, see orphaned).
template <class F>
bool ask(run &r, t_jobbox *x, F &&send) {
    const t_atom_long id = x->job;
    x->sending = id;
    r.unlocked(send);
    if (x->job != id) return false;
    x->sending = 0;
    return !orphaned_after_send(x);
}

// True when an answer arrives while the job's question is being sent.
inline bool during_send(const t_jobbox *x) { return x->job != 0 && x->sending == x->job; }

// Sends an element prepared for output as a message of its type; any other
// atom as the message atom_getsym gives for it.
void send_job_element(void *outlet, const atom &a);

// Atoms a job owns (one reference per object atom), and whether any is an
// object: a million numbers are then let go of without a look at each.
struct job_atoms : std::vector<atom> {
    bool objects = false;
};

// The elements of v copied, each object atom retained once.
void copy_elements(t_atomarray *v, job_atoms &into);
// Releases the object atoms of a list and empties it.
void release_elements(job_atoms &atoms);
// Releases the object atoms of a list, which keeps its size and its other
// atoms (the storage of a job's answers, each written before it is read).
void release_objects(job_atoms &atoms);
void release_atom(atom &a);

}  // namespace qor::objects::values::jobs
