// The console object "qorwindow": the row store, the queue its rows come
// through, the partial line being assembled, the referent counts and the
// error and warning counters. One instance, bound to "__qorwindow__", serves
// the program; viewers may make private ones. Main thread, but for posting.
#pragma once

#include <atomic>
#include <vector>

#include "qor/qor.h"

namespace qor::app {
class Postqueue;
}

struct t_qorwindow {
    object ob;
    std::vector<t_postrow *> *rows;  // the store, oldest first
    qor::app::Postqueue *queue;
    object *traceqelem;  // wakes the row taker while the message debugger traces
    void *rowqelem;
    void *countqelem;
    std::atomic<char> overflowpending;
    object *overflowobject;
    object *loop;
    t_postrow *pending;         // the partial row being assembled
    t_hashtab *referentcounts;  // referent -> rows stored
    t_hashtab *referentdevices; // referent -> its device (not owned)
    std::atomic<t_atom_long> errorcount;
    t_atom_long seencount;
    t_atom_long seenerrors;
    std::atomic<t_atom_long> warningcount;
    t_atom_long seenwarnings;
    // Beyond the counters that viewers read:
    void *overflowqelem;
    t_ptr_uint overflowserial;   // the serial of overflowobject's rows
    std::atomic<bool> wakepending; // the row taker is queued
    t_atom_long storedtotal;     // rows stored since the last clear
    t_atom_long textbytes;       // bytes of text in the store
};

namespace qor::app {

// The store's limit: past either, the oldest tenth of the rows leaves.
constexpr size_t kStoreRowLimit = 100000;
constexpr t_atom_long kStoreByteLimit = 64L * 1024 * 1024;

// Builds, counts and queues one row and wakes the main thread; any thread.
// written: the terminal has shown the post already.
void qorwindow_poststring(t_qorwindow *x, object *poster, long type, long flags, const char *text,
                          bool written = false);
// Stores or merges the rows (main thread); 1 when the store changed.
long qorwindow_addrows(t_qorwindow *x, t_postrow *const *rows, size_t count);
// The row taker, the counter notice and the overflow notice; main thread.
void qorwindow_qfn(t_qorwindow *x);
void qorwindow_pvqfn(t_qorwindow *x);
void qorwindow_notifyoverflow(t_qorwindow *x);

// The global console while posts may use it: acquire before, release after
// (the console is not freed in between); null when there is none.
t_qorwindow *console_acquire();
void console_release();
// The console that rows attach to their referents.
object *console_attacher();
// The console made by the class initialisation, until shut-down (main thread).
t_qorwindow *console_global();
// Called by the class initialisation once the start-up posts are replayed.
void console_publish(t_qorwindow *x);

// The settings of the console preferences; a refused value gives -1.
long console_queuesize();
long console_dequeuesize();
long console_set_queuesize(long n);
long console_set_dequeuesize(long n);

// --- The terminal, while no console window shows the rows ----------------
void terminal_client_new(t_qorwindow *x);
void terminal_client_free();
// A row of the console leaves it (freed, dropped) before the terminal wrote it.
void terminal_row_leaving(t_qorwindow *x, t_postrow *row);
// Whether rows go to the terminal (off once a console window shows them).
void console_terminal_enable(bool on);

// --- The start-up buffer ----------------------------------------------------------
// Replays the posts made before the console existed into it, then publishes it.
void console_replay(t_qorwindow *x);

}  // namespace qor::app
