// Watchpoints: a "wiretap" on one patch cord records, while the debugger
// traces, the messages the cord carries (the last one, a count and a ring of
// atoms), can post each to the console and marks the cord as a place for the
// debugger to stop. The cord owns its watchpoint and makes it through
// wiretap_new; every watchpoint is also kept in a list in number order for
// the watchpoints window.
#pragma once

#include <cstdint>
#include <atomic>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "kernel/foundation/threads.h"
#include "qor/qor.h"

namespace qor::app {

// The flags' bits.
enum : long { WIRETAP_WATCH = 1, WIRETAP_BREAK = 2, WIRETAP_PRINT = 4 };

// A ring of atoms: entry i (0 the oldest) is at (start + i) % capacity.
struct t_history {
    object ob;
    long capacity;
    long start;
    long count;
    atom *atoms;
};

// The watchpoint's lock: the monitor holds it for a few stores.
using wiretap_lock = qor::kernel::spin_lock;

struct t_wiretap {
    object ob;
    symbol *classname;  // of the source object, or the empty symbol
    object *patcher;
    object *source;
    object *destination;
    object *cord;
    void *outlet;
    long id;
    long lastcount;
    atom *last;  // owned
    void *inlet;
    long count;
    t_history *history;  // owned
    long historyon;
    int32_t flags;
    // Guards last, lastcount, count, the history and historyon: the monitor
    // writes them on the sending thread, the window reads them on the main
    // thread. While one thread alone sends (`writer`), it records without
    // the lock, marking itself `busy`; whoever takes the lock then shuts it
    // out (`excluded`) and waits until it is no longer busy. Once a second
    // thread sends, `writer` is "shared" and every thread takes the lock.
    wiretap_lock *lock;
    const void *writer;  // null until the first message
    char busy;
    char excluded;
    // Set by the monitor on the sending thread when the main thread is to
    // send the notification below; beside the fields each message touches.
    char notify_due;
    symbol *name;  // the unique name it is registered under in "nobox"
    object *lastattr;  // the "lastmessage" attribute, which its notification names
    // The notification that messages went by, sent from the main thread once
    // for however many came since it was last sent.
    void *notifyqelem;
};

t_history *history_new(long capacity);
void history_append(t_history *h, long ac, const atom *av);
void history_clear(t_history *h);
// The entries, oldest first.
std::vector<atom> history_entries(const t_history *h);
// The whole history as text, oldest first (atom text flag 1): when the ring
// has wrapped, the part from the start position to the end, a space, then the
// part from position 0. Empty when the ring is.
std::string history_text(const t_history *h);

void wiretap_initclass();

// A consistent copy of what the watchpoint recorded, read under its lock.
struct wiretap_snapshot {
    std::vector<atom> last;
    long count = 0;
    std::vector<atom> history;  // oldest first
    long historyon = 1;
};
wiretap_snapshot wiretap_read(t_wiretap *x, bool with_history);
long wiretap_history_count(t_wiretap *x);
void wiretap_reset_count(t_wiretap *x);
void wiretap_clear_history(t_wiretap *x);
void wiretap_toggle_history(t_wiretap *x);
std::string wiretap_history_text(t_wiretap *x);

// The watchpoints in number order (main thread).
const std::vector<t_wiretap *> &wiretap_list();

// Gives the watchpoint's cord the watchpoint number and flags (0 and 0
// remove it) as one undoable step of the cord's patcher, named by the
// transaction text (translated).
void wiretap_set_through_cord(t_wiretap *w, long id, long flags, const char *transaction);
// Removes every watchpoint, each as an undoable step of its patcher.
void wiretap_remove_all();

// What the watchpoints window hears of: a watchpoint made (to add its row)
// and a redraw of every row. Filed by the window when its class is made.
struct wiretap_window_hooks {
    void (*added)(t_wiretap *x) = nullptr;
    void (*redraw_all)() = nullptr;
};
void wiretap_window_hooks_set(const wiretap_window_hooks &hooks);
// Redraws every row of the window, when there is one.
void wiretap_window_redraw();

// The line posted for a message (without the posting): "(to <class>) <sel> <args>".
std::string wiretap_print_line(t_wiretap *x, symbol *s, long ac, const atom *av);

}  // namespace qor::app

extern "C" {

// A watchpoint on the connection from the outlet to the inlet, for the cord
// in the patcher: made through the "wiretap" class filed in "nobox" (with the
// eight arguments as atoms), or none when no such class is filed.
object *wiretap_new(void *outlet, object *source, object *destination, void *inlet, object *patcher, object *cord,
                    long id, long flags);
// Takes the watchpoint's monitor off its connection before the cord frees it.
void wiretap_remove(object *wiretap);
// The number of watchpoints.
long wiretap_count(void);

}  // extern "C"
