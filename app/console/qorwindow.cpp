// The console object "qorwindow": see qorwindow.h. Posting threads build
// and queue rows; the main thread takes them in chunks, merges partial
// lines, stores them and tells the clients.
#include "app/console/qorwindow.h"
#include "app/console/console_window.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <unordered_set>

#include "app/console/postqueue.h"
#include "app/console/postrow.h"
#include "app/console/repl_dispatch.h"
#include "kernel/model/object_model.h"
#include "patcher/editing/editor_services.h"

namespace qor::app {
namespace {

using qor::kernel::as_method;
using qor::kernel::is_object;

struct console_symbols {
    symbol *nobox, *add, *clear, *updated, *info, *free, *bound;
};

const console_symbols &syms() {
    static const console_symbols s{gensym("nobox"), gensym("add"),  gensym("clear"), gensym("qorwindow_updated"),
                                   gensym("info"),  gensym("free"), gensym("__qorwindow__")};
    return s;
}

// The data of "add" and "clear": a pair of zero longs.
long g_zero_pair[2] = {0, 0};

qorclass *g_class = nullptr;
std::atomic<t_qorwindow *> g_console{nullptr};   // posts reach it
std::atomic<object *> g_attacher{nullptr};       // rows attach it to their referents

// The posts using g_console, counted in slots of their own, so that posting
// threads do not all write one line of memory: a thread counts in its slot.
struct alignas(64) inflight_slot {
    std::atomic<long> n{0};
};
constexpr size_t kInflightSlots = 16;
inflight_slot g_inflight[kInflightSlots];

std::atomic<long> &my_inflight() {
    static std::atomic<size_t> next{0};
    thread_local const size_t slot = next.fetch_add(1, std::memory_order_relaxed) % kInflightSlots;
    return g_inflight[slot].n;
}

bool posts_inflight() {
    for (const inflight_slot &s : g_inflight)
        if (s.n.load() != 0) return true;
    return false;
}
t_qorwindow *g_global = nullptr;                 // made by the class initialisation
std::atomic<long> g_queuesize{10000};
std::atomic<long> g_dequeuesize{128};

void *as_data(long code) { return reinterpret_cast<void *>(static_cast<intptr_t>(code)); }
symbol *as_key(object *o) { return reinterpret_cast<symbol *>(o); }

void wake(t_qorwindow *x) {
    if (msg_debug_gettraceflag() > 0) {
        sysqelem_set(x->traceqelem);
        return;
    }
    // Once the row taker is queued, posts only read the flag: no write to a
    // line all posting threads share.
    if (x->wakepending.load() || x->wakepending.exchange(true)) return;
    qelem_set(x->rowqelem);
    qelem_set(x->countqelem);
}

// --- The store ----------------------------------------------------------------------

void count_row(t_qorwindow *x, const t_postrow *row) {
    object *referent = postrow_referent(row);
    if (!referent || !row->classname) return;
    t_atom_long n = 0;
    hashtab_lookuplong(x->referentcounts, as_key(referent), &n);
    hashtab_storelong(x->referentcounts, as_key(referent), n + 1);
    if (row->device) hashtab_storeflags(x->referentdevices, as_key(referent), row->device, OWNFLAG_DATA);
}

void uncount_row(t_qorwindow *x, const t_postrow *row) {
    object *referent = postrow_referent(row);
    if (!referent) return;
    if (row->classname) {
        t_atom_long n = 0;
        if (hashtab_lookuplong(x->referentcounts, as_key(referent), &n) == 0) {
            if (n <= 1)
                hashtab_chuckkey(x->referentcounts, as_key(referent));
            else
                hashtab_storelong(x->referentcounts, as_key(referent), n - 1);
        }
    }
    hashtab_chuckkey(x->referentdevices, as_key(referent));
}

void release_row(t_qorwindow *x, t_postrow *row) {
    if (!row) return;
    if (!row->written) terminal_row_leaving(x, row);
    postrow_free(row);
}

// The oldest tenth leaves at once; the viewers hear "clear" before the rows
// are freed.
void evict(t_qorwindow *x) {
    std::vector<t_postrow *> &rows = *x->rows;
    const size_t n = std::max<size_t>(1, rows.size() / 10);
    std::vector<t_postrow *> gone(rows.begin(), rows.begin() + static_cast<long>(n));
    rows.erase(rows.begin(), rows.begin() + static_cast<long>(n));
    for (t_postrow *row : gone) {
        uncount_row(x, row);
        x->textbytes -= row->textlength;
        if (row == x->pending) x->pending = nullptr;
    }
    object_notify(x, syms().clear, g_zero_pair);
    for (t_postrow *row : gone) release_row(x, row);
}

void store(t_qorwindow *x, t_postrow *row, bool keep_pending = false) {
    x->rows->push_back(row);
    count_row(x, row);
    x->textbytes += row->textlength;
    ++x->storedtotal;
    if (!keep_pending) x->pending = nullptr;
    if (x->rows->size() > kStoreRowLimit || x->textbytes > kStoreByteLimit) evict(x);
}

// Text joins the pending row; a row in the store grows in place.
void merge(t_qorwindow *x, t_postrow *into, t_postrow *row) {
    const long before = into->textlength;
    postrow_appendtext(into, row);
    if (into->shown) x->textbytes += into->textlength - before;
    row->written = 1;  // its text lives on in the row it joined
    postrow_free(row);
}

// A partial row that was never shown stands as a row of its own.
void end_pending(t_qorwindow *x) {
    t_postrow *p = x->pending;
    if (!p) return;
    if (p->shown)
        x->pending = nullptr;
    else
        store(x, p);
}

void take_rows(t_qorwindow *x, std::vector<t_postrow *> &rows) {
    if (rows.empty()) return;
    if (qorwindow_addrows(x, rows.data(), rows.size())) object_notify(x, syms().add, g_zero_pair);
}

// --- Methods --------------------------------------------------------------------------

void qw_notify(t_qorwindow *, symbol *, symbol *msg, void *sender, void *) {
    if (msg == syms().free && sender && referent_serial(static_cast<object *>(sender)))
        referent_forget(static_cast<object *>(sender));
}

void qw_getsize(t_qorwindow *x, long *size) {
    if (size) *size = static_cast<long>(x->rows->size());
}

void qw_getdata(t_qorwindow *x, long index, t_postrow **row, object **referent, object **loop, const char **postname,
                const char **text, long *type) {
    if (index < 0 || static_cast<size_t>(index) >= x->rows->size()) {
        if (referent) *referent = nullptr;
        return;
    }
    t_postrow *r = (*x->rows)[static_cast<size_t>(index)];
    if (row) *row = r;
    if (referent) *referent = postrow_referent(r);
    if (loop) *loop = r->loop;
    if (postname) *postname = r->postname ? r->postname->name : "";
    if (text) *text = r->text;
    if (type) *type = r->type;
}

void qw_clear(t_qorwindow *x) {
    std::vector<t_postrow *> gone;
    gone.swap(*x->rows);
    t_postrow *pending = x->pending;
    x->pending = nullptr;
    x->errorcount.store(0);
    x->warningcount.store(0);
    x->seencount = x->seenerrors = x->seenwarnings = 0;
    x->storedtotal = 0;
    x->textbytes = 0;
    hashtab_clear(x->referentcounts);
    hashtab_clear(x->referentdevices);
    object_notify(x, syms().updated, as_data(0));
    object_notify(x, syms().clear, g_zero_pair);
    // Viewers have let go of the rows; a partial row never shown goes too.
    if (pending && !pending->shown) release_row(x, pending);
    for (t_postrow *row : gone) release_row(x, row);
}

void qw_getalltext(t_qorwindow *x, t_handle h) {
    if (!h) return;
    char *text = qorwindow_gettext(x->rows->data(), static_cast<long>(x->rows->size()));
    const size_t n = text ? std::strlen(text) : 0;
    if (sysmem_resizehandle(h, static_cast<long>(n + 1)) == 0 && *h) {
        std::memcpy(*h, text ? text : "", n);
        (*h)[n] = 0;
    }
    if (text) sysmem_freeptr(text);
}

// A row the full queue refused: the first refusal of a burst schedules one
// notice.
void refuse_row(void *context, t_postrow *row) {
    auto *x = static_cast<t_qorwindow *>(context);
    if (!x->overflowpending.exchange(1)) {
        x->overflowobject = row->referent;
        x->overflowserial = row->serial;
        qelem_set(x->overflowqelem);
    }
    postrow_free(row);
}

void trace_fn(void *x, void *) { qorwindow_qfn(static_cast<t_qorwindow *>(x)); }

void qw_free(t_qorwindow *x) {
    // Rows still on their way are stored, so that none is lost.
    std::vector<t_postrow *> left;
    if (x->queue)
        while (x->queue->dequeue(left, static_cast<int>(console_dequeuesize())) > 0) {
        }
    take_rows(x, left);
    if (x->pending && !x->pending->shown) release_row(x, x->pending);
    x->pending = nullptr;
    if (x->rows) {
        for (t_postrow *row : *x->rows) release_row(x, row);
        delete x->rows;
        x->rows = nullptr;
    }
    delete x->queue;
    x->queue = nullptr;
    for (void *q : {x->rowqelem, x->countqelem, x->overflowqelem})
        if (q) qelem_free(q);
    if (x->traceqelem) object_free(x->traceqelem);
    if (x->referentcounts) object_free(x->referentcounts);
    if (x->referentdevices) object_free(x->referentdevices);
    if (x == g_global) {
        referents_release(&x->ob);
        g_global = nullptr;
    }
}

t_qor_err pref_get(long value, long *ac, atom **av) {
    if (!ac || !av) return -1;
    if (!*ac || !*av) {
        *av = reinterpret_cast<atom *>(sysmem_newptr(sizeof(atom)));
        if (!*av) return -1;
    }
    *ac = 1;
    atom_setlong(*av, value);
    return 0;
}

t_qor_err queuesize_get(object *, object *, long *ac, atom **av) { return pref_get(console_queuesize(), ac, av); }
t_qor_err dequeuesize_get(object *, object *, long *ac, atom **av) { return pref_get(console_dequeuesize(), ac, av); }
t_qor_err queuesize_set(object *, object *, long ac, atom *av) {
    return ac > 0 && av ? static_cast<t_qor_err>(console_set_queuesize(atom_getlong(av))) : -1;
}
t_qor_err dequeuesize_set(object *, object *, long ac, atom *av) {
    return ac > 0 && av ? static_cast<t_qor_err>(console_set_dequeuesize(atom_getlong(av))) : -1;
}

void define_preferences() {
    preferences_define("qorwindow_dequeuesize", "long", "Qor Console Dequeue Chunk Size", nullptr, "Console", 0,
                       as_method(dequeuesize_get), as_method(dequeuesize_set), 0);
    preferences_define("qorwindow_queuesize", "long", "Qor Console Queue Size", nullptr, "Console", 0,
                       as_method(queuesize_get), as_method(queuesize_set), 0);
}

void register_class() {
    qorclass *c = class_new("qorwindow", nullptr, as_method(qw_free), sizeof(t_qorwindow), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(qw_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(qw_getsize), "getsize", ARG_DIRECT, 0);
    class_addmethod(c, as_method(qw_getdata), "getdata", ARG_DIRECT, 0);
    class_addmethod(c, as_method(qw_clear), "clear", ARG_DIRECT, 0);
    class_addmethod(c, as_method(qw_getalltext), "getalltext", ARG_DIRECT, 0);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    class_addattr(c, attr_offset_new("loop", gensym("object"), 0, nullptr, nullptr, offsetof(t_qorwindow, loop)));
#pragma GCC diagnostic pop
    class_register(syms().nobox, c);
    g_class = c;
}

}  // namespace

// --- Posting ---------------------------------------------------------------------------

void qorwindow_poststring(t_qorwindow *x, object *poster, long type, long flags, const char *text, bool written) {
    object *referent = poster;
    t_atom_long badge = 0;
    if (type == POST_ONBEHALF) {
        object *named = poster;
        if (is_object(poster) && zgetfn(poster, syms().info)) object_method(poster, syms().info, &named, &badge);
        referent = named;
        type = POST_PLAIN;
    } else if (type == POST_ERROR || type == POST_BUG) {
        x->errorcount.fetch_add(1);
    } else if (type == POST_WARNING) {
        x->warningcount.fetch_add(1);
    }
    t_postrow *row = postrow_new(referent, type, flags, text, badge, x->loop);
    if (!row) return;
    row->written = written ? 1 : 0;
    x->queue->post(row);
    wake(x);
}

long qorwindow_addrows(t_qorwindow *x, t_postrow *const *rows, size_t count) {
    long changed = 0;
    for (size_t i = 0; i < count; ++i) {
        t_postrow *r = rows[i];
        if (!r) continue;
        const unsigned char flags = r->flags;  // r may be merged away below
        t_postrow *p = x->pending;
        object *rr = postrow_referent(r);
        object *pr = p ? postrow_referent(p) : nullptr;
        if (flags & POSTFLAG_LINEEND) {
            if (p && rr == pr) {
                merge(x, p, r);
                end_pending(x);
            } else {
                // The partial row of another referent stands on its own first.
                end_pending(x);
                store(x, r);
            }
            changed = 1;
        } else if ((flags & POSTFLAG_REFERENTEND) && p && rr != pr) {
            end_pending(x);
            store(x, r);
            changed = 1;
        } else {
            bool taken = false;
            if (flags & POSTFLAG_PARTIAL) {
                if (p) {
                    merge(x, p, r);
                    changed = 1;
                } else {
                    x->pending = r;
                }
                taken = true;
            }
            if ((flags & POSTFLAG_SHOWNOW) && x->pending && !x->pending->shown) {
                x->pending->shown = 1;
                store(x, x->pending, true);
                changed = 1;
            }
            if (!taken) release_row(x, r);
        }
    }
    return changed;
}

void qorwindow_qfn(t_qorwindow *x) {
    x->wakepending.store(false);
    std::vector<t_postrow *> rows;
    if (x->queue->dequeue(rows, static_cast<int>(console_dequeuesize())) == 0) return;
    take_rows(x, rows);
    if (x->queue->waiting() > 0) wake(x);
}

void qorwindow_pvqfn(t_qorwindow *x) {
    if (x->storedtotal == x->seencount) return;
    x->seencount = x->storedtotal;
    long code = 1;
    const t_atom_long warnings = x->warningcount.load(), errors = x->errorcount.load();
    if (warnings != x->seenwarnings) {
        x->seenwarnings = warnings;
        code = -2;
    }
    if (errors != x->seenerrors) {
        x->seenerrors = errors;
        code = -1;
    }
    object_notify(x, syms().updated, as_data(code));
}

void qorwindow_notifyoverflow(t_qorwindow *x) {
    char text[256];
    std::snprintf(text, sizeof text,
                  str_tr("Too many lines (more than %ld) were posted to the Qor Console at once; output truncated."),
                  static_cast<long>(x->queue->capacity()));
    // A poster that has gone since (or none) still lets the user know.
    object *poster = x->overflowobject;
    const bool alive = poster && x->overflowserial && referent_serial(poster) == x->overflowserial;
    x->overflowpending.store(0);
    if (alive)
        object_error_obtrusive(poster, "%s", text);
    else
        object_poststring(nullptr, POST_ERROR, POSTFLAG_LINEEND | POSTFLAG_PARTIAL | POSTFLAG_SHOWNOW, text);
}

// --- The global console -----------------------------------------------------------------

// A post counts itself before it looks for the console, the shut-down takes
// the console away before it looks at the counts: either the shut-down sees
// the post, or the post sees no console.
t_qorwindow *console_acquire() {
    std::atomic<long> &mine = my_inflight();
    mine.fetch_add(1);
    t_qorwindow *x = g_console.load();
    if (!x) mine.fetch_sub(1);
    return x;
}

void console_release() { my_inflight().fetch_sub(1); }
object *console_attacher() { return g_attacher.load(); }
t_qorwindow *console_global() { return g_global; }
void console_publish(t_qorwindow *x) { g_console.store(x); }

long console_queuesize() { return g_queuesize.load(); }
long console_dequeuesize() { return g_dequeuesize.load(); }

// The ring's capacity and the chunk are ints. The ring holds a pointer for
// each row it can take and is filled at once: a capacity beyond ten million
// rows (80 MB) is a slip of the keyboard that would take all memory.
constexpr long kMaxQueueSize = 10'000'000;

long console_set_dequeuesize(long n) {
    if (n < 128 || n > std::numeric_limits<int>::max()) return -1;
    g_dequeuesize.store(n);
    return 0;
}

long console_set_queuesize(long n) {
    if (n < 10000 || n > kMaxQueueSize) return -1;
    if (n == g_queuesize.exchange(n)) return 0;
    t_qorwindow *x = g_global;
    if (!x || !x->queue) return 0;
    // Rows that were waiting are stored rather than lost.
    std::vector<t_postrow *> left = x->queue->resize(static_cast<int>(n));
    take_rows(x, left);
    if (x->queue->waiting() > 0) wake(x);
    return 0;
}

}  // namespace qor::app

using namespace qor::app;

extern "C" {

object *qorwindow_new(void) {
    if (!g_class) return nullptr;
    auto *x = static_cast<t_qorwindow *>(object_alloc(g_class));
    if (!x) return nullptr;
    new (&x->overflowpending) std::atomic<char>(0);
    new (&x->errorcount) std::atomic<t_atom_long>(0);
    new (&x->warningcount) std::atomic<t_atom_long>(0);
    new (&x->wakepending) std::atomic<bool>(false);
    x->rows = new std::vector<t_postrow *>;
    x->queue = new Postqueue(static_cast<int>(console_queuesize()), refuse_row, x);
    x->traceqelem = static_cast<object *>(sysqelem_new(x, as_method(trace_fn), 0, 0));
    x->rowqelem = qelem_new(x, as_method(qorwindow_qfn));
    x->countqelem = qelem_new(x, as_method(qorwindow_pvqfn));
    x->overflowqelem = qelem_new(x, as_method(qorwindow_notifyoverflow));
    x->overflowobject = nullptr;
    x->loop = nullptr;
    x->pending = nullptr;
    x->seencount = x->seenerrors = x->seenwarnings = 0;
    x->storedtotal = x->textbytes = 0;
    x->overflowserial = 0;
    x->referentcounts = hashtab_new(0);
    x->referentdevices = hashtab_new(0);
    hashtab_flags(x->referentcounts, OWNFLAG_DATA | OWNFLAG_SILENT);
    hashtab_flags(x->referentdevices, OWNFLAG_DATA | OWNFLAG_SILENT);
    object_register(syms().nobox, symbol_unique(), x);
    return &x->ob;
}

void qorwindow_initclass(void) {
    if (g_global) return;
    if (!g_class) register_class();
    for (const char *name : {"now", "qorwindow_posttext", "js", "repl", "<", "##patcher_repltab##", "printobj"})
        gensym(name);
    auto *x = reinterpret_cast<t_qorwindow *>(qorwindow_new());
    if (!x) return;
    g_global = x;
    g_attacher.store(&x->ob);
    syms().bound->binding = x;
    define_preferences();
    // The viewer box classes live in the editor layer, which files their set-up.
    if (auto viewers = qor::patcher::interface_step_get("qorviewerbox_initclass")) viewers();
    // The command line: its dispatcher here, its box in the editing layer.
    genericrepl_initclass();
    if (auto repler = qor::patcher::interface_step_get("repler_initclass")) repler();
    // The console windows' controller, its commands and preferences.
    if (auto controller = qor::patcher::interface_step_get("qorwindowcontroller_initclass")) controller();
    terminal_client_new(x);
    console_replay(x);
}

void qorwindow_shutdown(void) {
    t_qorwindow *x = g_global;
    if (!x) return;
    g_console.store(nullptr);
    g_attacher.store(nullptr);
    if (syms().bound->binding == x) syms().bound->binding = nullptr;
    // A post that found the console finishes with it before it goes.
    while (posts_inflight()) std::this_thread::yield();
    object_free(x);
    terminal_client_free();
}

// The console opens at start-up when it was left open, unless the program
// runs inside another process.
void qorwindow_mayshow(void) {
    if (qor_target_flags_get() & QOR_TARGET_HOSTED) return;
    object *receiver = static_cast<object *>(gensym("qor")->binding);
    if (!receiver || !object_attr_getlong(receiver, gensym("qoratstartup"))) return;
    qorwindowcontroller_showstandalone();
}

void qorwindow_delete(object *console, t_postrow **rows, long count) {
    auto *x = reinterpret_cast<t_qorwindow *>(console);
    if (!x || !x->rows) return;
    // One pass over the store, whatever the number of rows to delete.
    std::unordered_set<t_postrow *> doomed;
    for (long i = 0; rows && i < count; ++i)
        if (rows[i]) doomed.insert(rows[i]);
    std::vector<t_postrow *> gone;
    if (!doomed.empty()) {
        auto keep = std::stable_partition(x->rows->begin(), x->rows->end(),
                                          [&](t_postrow *r) { return !doomed.count(r); });
        gone.assign(keep, x->rows->end());
        x->rows->erase(keep, x->rows->end());
        for (t_postrow *r : gone) {
            uncount_row(x, r);
            x->textbytes -= r->textlength;
            if (r == x->pending) x->pending = nullptr;
        }
    }
    object_notify(x, syms().clear, g_zero_pair);
    for (t_postrow *r : gone) release_row(x, r);
}

char *qorwindow_gettext(t_postrow **rows, long count) {
    std::string text;
    text.reserve(2048);
    for (long i = 0; rows && i < count; ++i) {
        const t_postrow *r = rows[i];
        if (!r) continue;
        if (r->postname && r->postname->name[0]) {
            text += r->postname->name;
            text += ": ";
        }
        text += r->text ? r->text : "";
        text += '\n';
    }
    auto *block = static_cast<char *>(sysmem_newptr(static_cast<long>(text.size() + 1)));
    if (!block) return nullptr;
    std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

long postrow_alive(const t_postrow *row) { return postrow_referent(row) ? 1 : 0; }

}  // extern "C"
