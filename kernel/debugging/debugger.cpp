// The message debugger: each thread's stack of traced sends, the stop
// decision made before every connection a traced send serves, the trace
// loops that hold a send at a patch cord while the application's event loop
// runs nested, and the user's controls.
//
// The process-wide flags are read on whatever thread a send runs, so they
// are atomics. The trace flag is mirrored in the send path's rare word: while
// it is 0 the send path does not look at anything here.
#include "kernel/debugging/debugger.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "kernel/model/object_model.h"
#include "kernel/scheduling/scheduler.h"
#include "qor/qor.h"
#include "qor/qor_debugger.h"

namespace qor::kernel {

// A traced send makes three kinds of call: message_debug_push_outlet puts a frame on the thread's
// stack, message_debug_outlet_target sets the receiver for one connection and may hold the send,
// and message_debug_pop_outlet removes the frame and, once the stack is empty, resets the one-time
// requests. A hold is a trace loop at the head of g_traceloops around a nested run of the event
// loop. The controls ask that run to quit and mark the newest stop. Listeners follow through the
// "modified" and "zero" notifications. The classes made by msg_stack_init must exist before any
// stack or frame.
std::atomic<char> g_debug_abort{0};

}  // namespace qor::kernel

using namespace qor::kernel;

namespace {

// Longer messages are cut in their frame only: of 300 atoms the frame shows the first 256.
constexpr t_atom_long kMaxFrameAtoms = 256;
constexpr t_atom_long kMaxStatsAtoms = 4;
constexpr t_atom_long kBreakFlag = 2;  // a connection's flag bit: a watchpoint asks for a break

struct debugger_symbols {
    symbol *stack, *nobox, *modified, *zero, *linefromobjects, *pulsate, *pulsationtime, *wiretap, *id, *tracing,
        *showdebugger, *qor, *qorapplication, *run, *quit, *set, *free, *pound_P, *patcher, *name, *none, *empty,
        *sysqelem;
};

// The initialiser is positional, so the names must stay in the order of the struct's members. As a
// function-local static it is built on first use, by one thread even if several arrive together.
const debugger_symbols &dsyms() {
    static const debugger_symbols s{
        gensym("stack"),        gensym("nobox"),   gensym("modified"),   gensym("zero"),
        gensym("linefromobjects"), gensym("pulsate"), gensym("pulsationtime"), gensym("wiretap"),
        gensym("id"),           gensym("tracing"), gensym("showdebugger"), gensym("qor"),
        gensym("qorapplication"), gensym("run"),   gensym("quit"),       gensym("set"),
        gensym("free"),         gensym("#P"),      gensym("patcher"),    gensym("name"),
        gensym("<none>"),       gensym(""),        gensym("sysqelem")};
    return s;
}

// --- Process-wide state ----------------------------------------------------------------------

std::atomic<t_atom_long> g_trace{0};
std::mutex g_trace_writer;  // keeps the flag and its bit in the rare word together
// A one-time request shared by all threads: the first connection that can stop takes it and sets
// it back to 0.
std::atomic<char> g_pause{0};
std::atomic<char> g_autostep{0};
// In milliseconds. Read when a stop is made and when a paused illustration continues, so a change
// does not move the deadline of a stop already waiting.
std::atomic<uint64_t> g_autostep_ms{2000};
std::atomic<char> g_quitting{0};

qorclass *g_stack_class = nullptr;
qorclass *g_node_class = nullptr;
qorclass *g_stats_class = nullptr;
qorclass *g_traceloop_class = nullptr;

// The stacks by thread identity. A thread keeps its own stack in a
// thread-local word after the first look-up; the table is locked because two
// threads may make their first traced send at once.
t_hashtab *g_stacks = nullptr;
std::mutex g_stacks_mutex;
thread_local t_msg_stack *t_stack = nullptr;

// The stops in progress, newest at index 0.
t_linklist *g_traceloops = nullptr;

// Records the receiver's class and not the receiver, so it says nothing about whether that object
// still lives. argv is the record's own copy.
struct t_msg_stack_stats {
    object ob;
    symbol *messagesym;
    t_atom_long argc;
    atom *argv;
    qorclass *cls;
};

// Gives atomic access to a plain char field of a stack. While other threads may use the field,
// each access has to go through here, since atomic_ref does not order plain reads and writes of
// the same object.
inline std::atomic_ref<char> byte(char &c) { return std::atomic_ref<char>(c); }

double now() { return static_cast<double>(systime_ms()); }

// The receiver a connection serves, or the owner when it is an inlet.
object *receiving_object(object *r) {
    if (r && is_inlet(r)) return reinterpret_cast<t_inlet *>(r)->owner;
    return r;
}

// The caller owns the copy and frees it with sysmem_freeptr. Null means either that there was
// nothing to copy or that memory ran out.
atom *copy_atoms(t_atom_long n, const atom *argv) {
    if (n <= 0 || !argv) return nullptr;
    auto *copy = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(n * sizeof(atom))));
    if (copy) std::memcpy(copy, argv, static_cast<size_t>(n) * sizeof(atom));
    return copy;
}

// A symbol's binding can be any pointer, so it is checked before use. With no application object
// msg_stack_traceloop does not hold the send.
object *application() {
    void *b = dsyms().qorapplication->binding;
    return is_object(b) ? static_cast<object *>(b) : nullptr;
}

// Ends the innermost run of the application's event loop.
void end_innermost() {
    // Called from inside the nested run, this only asks it to end; the held send goes on when
    // object_method with run returns in msg_stack_traceloop.
    if (object *a = application()) object_method(a, dsyms().quit);
}

// Modes used here: 0 when the stop is over or a paused illustration continues, 1 for a plain stop
// or a paused illustration, 2 for a running illustration, 3 for a stop suspended by a newer one. A
// null line is accepted, because the cord can be freed during the stop.
void pulsate(object *line, t_atom_long mode) {
    if (line) object_method(line, dsyms().pulsate, reinterpret_cast<void *>(mode));
}

t_atom_long traceloop_count() { return g_traceloops ? linklist_getsize(g_traceloops) : 0; }

t_traceloop *newest() {
    return traceloop_count() > 0 ? static_cast<t_traceloop *>(linklist_getindex(g_traceloops, 0)) : nullptr;
}

// New stops go in at index 0, so the oldest is at the end: index 2 of three.
t_traceloop *oldest() {
    t_atom_long n = traceloop_count();
    return n > 0 ? static_cast<t_traceloop *>(linklist_getindex(g_traceloops, static_cast<long>(n - 1))) : nullptr;
}

// Skips the notification when nobody has called addclient, which keeps an unwatched traced send
// cheap.
void notify_modified(t_msg_stack *s) {
    if (s->clients > 0) object_notify(s, dsyms().modified, nullptr);
}

// --- Frames ---------------------------------------------------------------------------------

// Copies the frame's atoms into its block, which grows only when they do
// not fit: a reused frame keeps its block.
void node_setargs(t_msg_stack_node *f, long argc, atom *argv) {
    // A negative count or a null argv becomes an empty message. With room for 10 atoms, a message
    // of 3 reuses the block and leaves argroom at 10.
    t_atom_long n = argc < 0 || !argv ? 0 : (argc < kMaxFrameAtoms ? argc : kMaxFrameAtoms);
    if (n > f->argroom) {
        auto *block = reinterpret_cast<atom *>(sysmem_resizeptr(f->argv, static_cast<t_ptr_size>(n) * sizeof(atom)));
        // When the block cannot grow, the old one stays with its old argroom and the frame merely
        // shows no arguments.
        if (!block) n = 0;
        else {
            f->argv = block;
            f->argroom = n;
        }
    }
    if (n > 0) std::memcpy(f->argv, argv, static_cast<size_t>(n) * sizeof(atom));
    f->argc = n;
}

// src and outletnum are not set here; message_debug_push_outlet fills them in once the frame is on
// the stack.
t_msg_stack_node *node_make(object *receiver, symbol *s, long argc, atom *argv) {
    auto *f = static_cast<t_msg_stack_node *>(object_alloc(g_node_class));
    if (!f) return nullptr;
    f->dst = receiving_object(receiver);
    f->messagesym = s;
    node_setargs(f, argc, argv);
    return f;
}

// Popped frames are kept on their stack for the next pushes, so that a
// traced chain allocates nothing after its first message: as many as a deep
// chain nests, each with a block of a few atoms at most.
constexpr t_atom_long kSpareFrames = 1024;
constexpr t_atom_long kSpareFrameAtoms = 16;

// Whether nothing was ever attached to the frame: no registration, client or
// retain (they live in an extension at the head of the inlet chain). Such a
// frame is known to no one once it is off the stack.
bool node_untouched(t_msg_stack_node *f) {
    return !std::atomic_ref<void *>(f->ob.inlet).load(std::memory_order_acquire) &&
           !std::atomic_ref<void *>(f->ob.outlet).load(std::memory_order_acquire);
}

// Whether a frame off the stack may be kept for reuse: no one can know it.
// Called with the stack's lock held.
bool node_keep(t_msg_stack *stack, t_msg_stack_node *f) {
    // The room limit stops a few long messages from pinning large blocks: a frame whose block grew
    // to 40 atoms is freed, one with 16 is kept.
    if (stack->sparecount >= kSpareFrames || f->argroom > kSpareFrameAtoms || !node_untouched(f)) return false;
    f->newer = nullptr;
    // Spare frames form a chain through older alone, and the last one kept is the first one taken.
    f->older = stack->spare;
    stack->spare = f;
    ++stack->sparecount;
    return true;
}

// A frame for a push: a kept one, reset, or a new one.
t_msg_stack_node *node_take(t_msg_stack *stack, object *receiver, symbol *s, long argc, atom *argv) {
    t_msg_stack_node *f = stack->spare;
    if (!f) return node_make(receiver, s, argc, argv);
    stack->spare = f->older;
    --stack->sparecount;
    f->older = f->newer = nullptr;
    // Each field of the former send has to be cleared, or the frame would report an old sender or
    // watchpoint. argv and argroom stay on purpose, as node_setargs writes into that block. The
    // stack's lock is held by msg_stack_push.
    f->src = nullptr;
    f->outletnum = 0;
    f->watchpoint = 0;
    f->dst = receiving_object(receiver);
    f->messagesym = s;
    node_setargs(f, argc, argv);
    return f;
}

void *msg_stack_node_new(object *receiver, symbol *s, long argc, atom *argv) {
    return node_make(receiver, s, argc, argv);
}

void msg_stack_node_free(t_msg_stack_node *f) {
    if (f->argv) sysmem_freeptr(f->argv);
    f->argv = nullptr;
    f->argroom = 0;
}

// Counts from the given frame towards newer ones. Started at the base of a stack of three it gives
// 3, at the top 1.
t_atom_long msg_stack_node_getsize(t_msg_stack_node *f) {
    t_atom_long n = 0;
    for (; f; f = f->newer) ++n;
    return n;
}

// Index 0 is the given frame itself. From the base of a stack of three, 2 gives the top and 3
// gives null.
t_msg_stack_node *msg_stack_node_getindex(t_msg_stack_node *f, t_atom_long n) {
    if (n < 0) return nullptr;
    for (; f && n > 0; --n) f = f->newer;
    return f;
}

object *msg_stack_node_getsrc(t_msg_stack_node *f) { return f->src; }
object *msg_stack_node_getdst(t_msg_stack_node *f) { return f->dst; }

// The class name of a frame's object: "<none>" for none (when asked), the
// empty symbol for an invalid one (after the bad-object post) or a class
// without a name.
symbol *class_name_of(object *o, symbol *when_none) {
    if (!o) return when_none;
    qorclass *c = checked_class_of(o);
    return c && c->name ? c->name : dsyms().empty;
}

// The getters hand out one atom, in the caller's block or a new one.
t_qor_err hand_out(long *ac, atom **av, const atom &value) {
    if (!ac || !av) return 0;
    if (atom_alloc(ac, av, nullptr) != 0) return 0;
    **av = value;
    *ac = 1;
    return 0;
}

t_qor_err hand_out_sym(long *ac, atom **av, symbol *s) {
    atom a;
    atom_setsym(&a, s);
    return hand_out(ac, av, a);
}

t_qor_err node_get_classsym(t_msg_stack_node *f, object *, long *ac, atom **av) {
    if (!ac || !av) return 0;
    return hand_out_sym(ac, av, class_name_of(f->dst, dsyms().none));
}

t_qor_err node_get_arguments(t_msg_stack_node *f, object *, long *ac, atom **av) {
    if (!ac || !av) return 0;
    // A non-zero count together with a block means the caller's own memory, with *ac as its room:
    // 3 places for a message of 5 atoms receive the first 3. Otherwise a new block is handed over,
    // which the caller must free.
    if (*ac && *av) {
        long n = *ac < f->argc ? *ac : static_cast<long>(f->argc);
        if (n > 0) std::memcpy(*av, f->argv, static_cast<size_t>(n) * sizeof(atom));
        *ac = n;
        return 0;
    }
    *av = copy_atoms(f->argc, f->argv);
    *ac = *av ? static_cast<long>(f->argc) : 0;
    return 0;
}

t_qor_err node_get_patchersym(t_msg_stack_node *f, object *, long *ac, atom **av) {
    if (!ac || !av) return 0;
    object *p = msg_stack_getpatcher(f);
    symbol *name = p ? object_attr_getsym(p, dsyms().name) : nullptr;
    return hand_out_sym(ac, av, name ? name : dsyms().none);
}

t_qor_err node_get_breakpoint(t_msg_stack_node *f, object *, long *ac, atom **av) {
    if (!ac || !av) return 0;
    // The number is filled in by msg_stack_node_hilite, so a frame at which no cord was
    // highlighted answers with the empty symbol.
    if (f->watchpoint == 0) return hand_out_sym(ac, av, dsyms().empty);
    atom a;
    atom_setlong(&a, f->watchpoint);
    return hand_out(ac, av, a);
}

t_qor_err node_get_senderclasssym(t_msg_stack_node *f, object *, long *ac, atom **av) {
    if (!ac || !av) return 0;
    return hand_out_sym(ac, av, class_name_of(f->src, dsyms().empty));
}

// --- Stacks ---------------------------------------------------------------------------------

void *msg_stack_new() {
    auto *s = static_cast<t_msg_stack *>(object_alloc(g_stack_class));
    if (s) systhread_mutex_new(&s->lock, SYSTHREAD_MUTEX_NORMAL);
    return s;
}

void msg_stack_free(t_msg_stack *s) {
    // Spare frames are linked from nowhere but this chain, so they have to go with the stack.
    while (t_msg_stack_node *f = s->spare) {
        s->spare = f->older;
        freeobject(&f->ob);
    }
    s->sparecount = 0;
    if (s->lock) systhread_mutex_free(s->lock);
    s->lock = nullptr;
}

t_msg_stack_node *msg_stack_getstackbase(t_msg_stack *s) { return s->base; }
t_msg_stack_node *msg_stack_getstacktop(t_msg_stack *s) { return s->top; }
// The count steers two things: msg_stack_push registers new frames only while it is not 0, and
// notify_modified sends only while it is above 0.
long msg_stack_addclient(t_msg_stack *s) {
    ++s->clients;
    return 0;
}
long msg_stack_removeclient(t_msg_stack *s) {
    --s->clients;
    return 0;
}

// Locks a stack for a scope. The mutex is of the normal kind, so code holding it must not push or
// pop on the same stack.
struct stack_lock {
    t_msg_stack *s;
    explicit stack_lock(t_msg_stack *stack) : s(stack) { systhread_mutex_lock(s->lock); }
    ~stack_lock() { systhread_mutex_unlock(s->lock); }
};

// Takes the top frame off and keeps it for reuse, or hands it back for the
// caller to free (outside the lock: its clients hear it go). False when the
// stack is empty.
bool unlink_top(t_msg_stack *s, t_msg_stack_node **to_free) {
    *to_free = nullptr;
    stack_lock lock(s);
    t_msg_stack_node *f = s->top;
    if (!f) return false;
    // Popping C from A, B, C makes B the top and cuts its link to C. Popping the last frame clears
    // base too, which message_debug_pop_outlet reads as the end of the whole send.
    s->top = f->older;
    if (s->top) s->top->newer = nullptr;
    if (s->base == f) s->base = nullptr;
    if (!node_keep(s, f)) *to_free = f;
    return true;
}

bool pop_top(t_msg_stack *s) {
    t_msg_stack_node *gone = nullptr;
    if (!unlink_top(s, &gone)) return false;
    if (gone) freeobject(&gone->ob);
    return true;
}

// --- Statistics records ----------------------------------------------------------------------

void *msg_stack_stats_new(object *x, symbol *s, long argc, atom *argv) {
    auto *r = static_cast<t_msg_stack_stats *>(object_alloc(g_stats_class));
    if (!r) return nullptr;
    r->messagesym = s;
    // argc keeps the message's full length while at most four atoms are copied: a message of ten
    // gives argc 10 and four atoms in argv.
    r->argc = argc;
    r->argv = copy_atoms(argc < kMaxStatsAtoms ? argc : kMaxStatsAtoms, argv);
    if (x && is_object(x)) r->cls = class_of_valid(x);
    return r;
}

void msg_stack_stats_free(t_msg_stack_stats *r) {
    if (r->argv) sysmem_freeptr(r->argv);
    r->argv = nullptr;
}

// --- Trace loops -----------------------------------------------------------------------------

void msg_debug_pollautostep(t_traceloop *tl, void *element);

void traceloop_suspend(t_traceloop *tl) {
    pulsate(tl->line, 3);
    tl->suspended = 1;
    // Saves the time left so that the wait does not count down behind a newer stop. A deadline of
    // 5000 suspended at 3800 leaves 1200; resumed at 9000, the stop is due at 10200.
    tl->remaining = tl->nexttime - now();
}

void traceloop_resume(t_traceloop *tl) {
    pulsate(tl->line, tl->illustration ? 2 : 1);
    tl->nexttime = now() + tl->remaining;
    tl->suspended = 0;
}

// A suspended stop whose time runs again: or, when its stack was told to
// continue automatically, the newest stop continues.
void traceloop_wake(t_traceloop *tl) {
    if (byte(tl->stack->autocontinue).load())
        msg_debug_continue();
    else
        traceloop_resume(tl);
}

void *traceloop_new(t_msg_stack *stack) {
    auto *tl = static_cast<t_traceloop *>(object_alloc(g_traceloop_class));
    if (!tl) return nullptr;
    // The poller exists only if its class has been registered. Without one a stop has no timed
    // step and waits for a control.
    if (class_findbyname(dsyms().nobox, dsyms().sysqelem, nullptr))
        tl->poller = static_cast<object *>(sysqelem_new(tl, as_method(msg_debug_pollautostep), 0, 0));
    tl->stack = stack;
    // A first deadline from the autostep time; msg_stack_traceloop replaces it when the cord has a
    // pulsation time of its own.
    tl->nexttime = static_cast<double>(static_cast<uint64_t>(systime_ms()) + g_autostep_ms.load());
    t_eventcontext *e = eventcontext_get();
    tl->eventid = e ? e->id : 0;
    // Marks a stop reached in a different event from the oldest stop's, that is, while the loop of
    // the first was serving something else. Only a stop so marked wakes the oldest one when it is
    // freed.
    if (t_traceloop *o = oldest()) tl->nested = o->eventid != tl->eventid ? 1 : 0;
    return tl;
}

void traceloop_free(t_traceloop *tl) {
    // Taken off the list first, so that the oldest stop looked up below cannot be the one being
    // freed.
    if (g_traceloops) linklist_chuckobject(g_traceloops, tl);
    if (is_object(tl->poller)) freeobject(tl->poller);
    tl->poller = nullptr;
    if (tl->nested)
        if (t_traceloop *o = oldest(); o && o->suspended) traceloop_wake(o);
}

long traceloop_notify(t_traceloop *tl, symbol *, symbol *msg, void *sender, void *) {
    // The cord went away while the send was held at it. The abort flag is set, and the pointer is
    // dropped so that later pulsate calls do nothing instead of reaching a freed object.
    if (msg == dsyms().free && sender && sender == tl->line) {
        g_debug_abort.store(1);
        tl->line = nullptr;
    }
    return 0;
}

void msg_debug_pollautostep(t_traceloop *tl, void *) {
    // Timed steps come either from the global autostep or from an illustration that is not paused.
    // A suspended stop is passed over, since its deadline is stale until traceloop_resume sets a
    // new one.
    bool running = g_autostep.load() || (tl->illustration && !byte(tl->stack->illustrationpaused).load());
    if (running && !tl->suspended && now() > tl->nexttime) {
        if (t_traceloop *n = newest()) {
            end_innermost();
            // Read after the nested run has returned, when msg_stack_traceloop turns it into the
            // stack's steprequest.
            n->step = 1;
        }
    }
    // Arms itself again on each call, so the check repeats for as long as the stop exists.
    if (tl->poller) sysqelem_set(tl->poller);
}

// Gives null, and so no hold, when the stack is empty, the receiver has no patcher or the patcher
// knows no cord for this sender, outlet and receiver.
t_traceloop *traceloop_add(t_msg_stack *stack) {
    t_msg_stack_node *top = stack->top;
    if (!top) return nullptr;
    object *p = msg_stack_getpatcher(top);
    if (!p) return nullptr;
    if (!object_method(p, dsyms().linefromobjects, top->src, top->dst, reinterpret_cast<void *>(top->outletnum),
                       nullptr))
        return nullptr;
    auto *tl = static_cast<t_traceloop *>(traceloop_new(stack));
    if (!tl) return nullptr;
    // The older stops are suspended before the new one goes in, otherwise it would be suspended
    // along with them.
    for (t_atom_long i = 0, n = traceloop_count(); i < n; ++i)
        traceloop_suspend(static_cast<t_traceloop *>(linklist_getindex(g_traceloops, static_cast<long>(i))));
    linklist_insertindex(g_traceloops, tl, 0);
    if (tl->poller) sysqelem_set(tl->poller);
    return tl;
}

// Attaches the trace loop to its patch cord, registering the cord when it is
// not, so that the loop hears when the cord is freed.
void watch_line(t_traceloop *tl) {
    symbol *ns = nullptr, *name = nullptr;
    // A cord that is already registered keeps its name, as others may be attached to it under that
    // name. Only an unregistered one gets a fresh unique name.
    if (object_findregisteredbyptr(&ns, &name, tl->line) != 0) {
        ns = dsyms().nobox;
        name = symbol_unique();
        if (object_register(ns, name, tl->line) != tl->line) return;
    }
    object_attach(ns, name, tl);
}

void show_debugger() {
    void *r = dsyms().qor->binding;
    // Does nothing unless the object bound to the symbol really has such a method, since which
    // object stands there depends on the running application.
    if (!is_object(r) || !typedmess_lookup_quiet(static_cast<object *>(r), dsyms().showdebugger, 0)) return;
    atom args[2];
    atom_setlong(args, 0);
    atom_setlong(args + 1, 1);
    object_method_typed(r, dsyms().showdebugger, 2, args, nullptr);
}

void set_trace_flag(t_atom_long v) {
    // Without the lock, two threads setting 1 and 0 at once could leave the flag at 1 and the bit
    // at 0, and the send path would pass the debugger by.
    std::lock_guard<std::mutex> g(g_trace_writer);
    g_trace.store(v);
    send_rare_set(SEND_RARE_TRACE, v != 0);
}

// Keeps the four classes in globals, because the constructors above allocate from them. The stack
// and frame methods are added by name so that listeners can reach them through messages.
void make_classes() {
    symbol *nobox = dsyms().nobox;
    qorclass *c = class_new("msg_stack", as_method(msg_stack_new), as_method(msg_stack_free), sizeof(t_msg_stack),
                            nullptr, ARG_DIRECT, 0);
    class_addmethod(c, as_method(msg_stack_getstackbase), "getstackbase", ARG_DIRECT, 0);
    class_addmethod(c, as_method(msg_stack_getstacktop), "getstacktop", ARG_DIRECT, 0);
    class_addmethod(c, as_method(msg_stack_addclient), "addclient", ARG_DIRECT, 0);
    class_addmethod(c, as_method(msg_stack_removeclient), "removeclient", ARG_DIRECT, 0);
    class_register(nobox, c);
    g_stack_class = c;

    c = class_new("msg_stack_node", as_method(msg_stack_node_new), as_method(msg_stack_node_free),
                  sizeof(t_msg_stack_node), nullptr, ARG_DIRECT, 0);
    class_addmethod(c, as_method(msg_stack_node_getsize), "getsize", ARG_DIRECT, 0);
    class_addmethod(c, as_method(msg_stack_node_getindex), "getindex", ARG_DIRECT, 0);
    class_addmethod(c, as_method(msg_stack_node_getsrc), "getsrc", ARG_DIRECT, 0);
    class_addmethod(c, as_method(msg_stack_node_getdst), "getdst", ARG_DIRECT, 0);
    // Closes the frame attributes to setting both from code and by the user: a frame reports what
    // was sent.
    const long readonly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;
    symbol *sym = gensym("symbol");
    struct attr_def {
        const char *name, *label;
        object *attr;
    };
    const attr_def attrs[] = {
        {"classsym", "Target Class", attribute_new("classsym", sym, readonly, as_method(node_get_classsym), nullptr)},
        {"messagesym", "Message Name",
         attr_offset_new("messagesym", sym, readonly, nullptr, nullptr, offsetof(t_msg_stack_node, messagesym))},
        {"arguments", "Message Arguments",
         attribute_new("arguments", gensym("atom"), readonly, as_method(node_get_arguments), nullptr)},
        {"patchersym", "Patcher Name",
         attribute_new("patchersym", sym, readonly, as_method(node_get_patchersym), nullptr)},
        {"breakpoint", "Watchpoint Number",
         attribute_new("breakpoint", sym, readonly, as_method(node_get_breakpoint), nullptr)},
        {"senderclasssym", "Sender Class",
         attribute_new("senderclasssym", sym, readonly, as_method(node_get_senderclasssym), nullptr)},
    };
    for (const attr_def &d : attrs) {
        class_addattr(c, d.attr);
        atom label;
        atom_setsym(&label, gensym_tr(d.label));
        class_attr_addattr_atoms(c, d.name, "label", sym, 0, 1, &label);
    }
    class_register(nobox, c);
    g_node_class = c;

    c = class_new("msg_stack_stats", as_method(msg_stack_stats_new), as_method(msg_stack_stats_free),
                  sizeof(t_msg_stack_stats), nullptr, ARG_DIRECT, 0);
    class_register(nobox, c);
    g_stats_class = c;

    c = class_new("traceloop", as_method(traceloop_new), as_method(traceloop_free), sizeof(t_traceloop), nullptr,
                  ARG_DIRECT, 0);
    class_addmethod(c, as_method(traceloop_notify), "notify", ARG_DIRECT, 0);
    class_register(nobox, c);
    g_traceloop_class = c;
}

}  // namespace

namespace qor::kernel {

// The main thread may always trace. Another thread may only when overdrive is off and the
// scheduler count is exactly one above the chained count: 3 and 2 pass, 3 and 1 do not.
bool debug_thread_may_trace() {
    if (systhread_ismainthread()) return true;
    return !overdrive_flag() && scheduler_count().load() == chained_count().load() + 1;
}

// True only for code running inside a stop's nested loop, recognised by the debugger event context
// that msg_stack_traceloop opens around it.
bool debug_holds_sends() {
    return traceloop_count() > 0 && eventcontext_insideclass(EVENTCONTEXT_CLASS_DEBUGGER) != 0;
}

}  // namespace qor::kernel

extern "C" {

long msg_stack_init(void) {
    // g_stacks is made last and so serves as the mark that everything else here is done; further
    // calls change nothing.
    if (g_stacks) return 0;
    make_classes();
    g_traceloops = linklist_new_locktype(LOCKTYPE_MUTEX);
    linklist_flags(g_traceloops, OWNFLAG_KEEP);
    gensym("__MSG_STACK_CURRENT__")->binding = reinterpret_cast<void *>(&msg_stack_current);
    debugqueue_initclass();
    {
        std::lock_guard<std::mutex> g(g_stacks_mutex);
        g_stacks = hashtab_new(59);
    }
    return 0;
}

t_atom_long msg_debug_gettraceflag(void) { return g_trace.load(); }

void msg_debug_settraceflag(t_atom_long value) { set_trace_flag(value); }

// While this is set, a stop that ends raises the abort flag and leaves its cord alone.
void qor_quitflag_set(char on) { g_quitting.store(on ? 1 : 0); }
char qor_quitflag_get(void) { return g_quitting.load(); }

// --- Stacks ---------------------------------------------------------------------------------

t_msg_stack *msg_stack_current(void) {
    if (t_stack) return t_stack;
    if (!g_stacks) msg_stack_init();
    t_systhread self = systhread_self();
    // The thread identity serves purely as a key value and is not followed as a symbol here.
    auto *key = static_cast<symbol *>(self);
    t_msg_stack *s = nullptr;
    bool made = false;
    {
        std::lock_guard<std::mutex> g(g_stacks_mutex);
        object *found = nullptr;
        if (hashtab_lookup(g_stacks, key, &found) == 0 && is_object(found)) {
            s = reinterpret_cast<t_msg_stack *>(found);
        } else {
            s = static_cast<t_msg_stack *>(msg_stack_new());
            if (!s) return nullptr;
            s->thread = self;
            hashtab_storeflags(g_stacks, key, &s->ob, 0);
            made = true;
        }
    }
    // Done after the table's lock is released, because std::mutex cannot be taken twice by one
    // thread. A call that comes back into msg_stack_current from here finds the stack already in
    // the table.
    if (made) {
        // Clients follow the stack by its registration; the queue hears it run empty.
        object_register(dsyms().stack, symbol_unique(), s);
        if (object *q = debugqueue_getinstance()) object_attach_byptr(q, s);
    }
    t_stack = s;
    return s;
}

t_msg_stack_node *msg_stack_push(t_msg_stack *stack, object *receiver, symbol *s, long argc, atom *argv) {
    if (!stack) return nullptr;
    stack_lock lock(stack);
    t_msg_stack_node *f = node_take(stack, receiver, s, argc, argv);
    if (!f) return nullptr;
    // Naming a frame costs time and leaves an extension on it, after which node_untouched refuses
    // it for reuse. It is therefore done only while a client is there to follow frames.
    if (stack->clients != 0) object_register(dsyms().stack, symbol_unique(), f);
    if (!stack->base) stack->base = f;
    // The new frame must take its older link before top is overwritten, or the rest of the stack
    // would be lost to it.
    f->older = stack->top;
    if (stack->top) stack->top->newer = f;
    stack->top = f;
    return f;
}

long message_debug_push_outlet(t_msg_stack *stack, void *outlet, symbol *s, long argc, atom *argv) {
    // The receiver is not known yet, so the frame starts with a null dst;
    // message_debug_outlet_target sets it for each connection in turn.
    t_msg_stack_node *f = msg_stack_push(stack, nullptr, s, argc, argv);
    if (!f) return 0;
    auto *x = static_cast<t_outlet *>(outlet);
    f->src = x ? x->owner : nullptr;
    f->outletnum = outlet_ordinal(outlet);
    return 0;
}

long message_debug_outlet_target(t_msg_stack *stack, void *, void *connection) {
    auto *c = static_cast<t_dll *>(connection);
    if (!stack || !c) return 0;
    t_msg_stack_node *top = nullptr;
    {
        stack_lock lock(stack);
        top = stack->top;
    }
    if (!top) return 0;
    // One frame serves all connections of the outlet, so the previous connection's receiver is
    // overwritten.
    top->dst = receiving_object(c->receiver);
    notify_modified(stack);
    if (object *p = msg_stack_getpatcher(top)) {
        char tracing = object_attr_getchar(p, dsyms().tracing);
        // A value of 1 stops only for a reason: a pause, a step or a watchpoint. A stack set to
        // continue automatically ignores all three until it has run empty.
        if (tracing == 1 && !byte(stack->autocontinue).load()) {
            bool stop = false;
            char pending = 1;
            // Compare and exchange tests and clears the request in one move, so of two threads
            // arriving together only one stops for it.
            if (g_pause.compare_exchange_strong(pending, 0)) {
                stop = true;
            } else if (byte(stack->steprequest).load()) {
                // Cleared as it is used: one step gives one stop.
                byte(stack->steprequest).store(0);
                // Catches a send made by the nested loop after a step was asked for but before
                // that loop has returned.
                stop = true;
            } else if (t_traceloop *n = newest(); n && n->step) {
                stop = true;
            } else if (c->flags & kBreakFlag) {
                stop = true;
            }
            if (stop) msg_stack_traceloop(stack, c, 0);
        } else if (tracing == 2) {
            // An illustration stops at each connection anyway, so a watchpoint does not add a stop
            // but pauses this one, and the poll then no longer steps it on by time.
            if (c->flags & kBreakFlag) byte(stack->illustrationpaused).store(1);
            msg_stack_traceloop(stack, c, 1);
        }
    }
    notify_modified(stack);
    return 0;
}

long message_debug_pop_outlet(t_msg_stack *stack) {
    if (!stack) return 0;
    pop_top(stack);
    notify_modified(stack);
    // Frames below mean this was a send inside another one; the clean-up waits for the outermost.
    if (stack->base) return 0;
    debug_abort_clear();
    object_notify(stack, dsyms().zero, nullptr);
    if (byte(stack->autocontinue).load()) {
        // Continuing automatically lasts for one whole send and then switches tracing off for the
        // process, not just for this stack.
        set_trace_flag(0);
        byte(stack->autocontinue).store(0);
    }
    // Drops a step asked for at the last connection, which would otherwise stop the next,
    // unrelated send.
    byte(stack->steprequest).store(0);
    qorcore_wiretap_redraw();
    return 0;
}

long msg_stack_obliterate(t_msg_stack *stack) {
    if (!stack) return 0;
    // Each pop takes the lock by itself and nothing is notified, so clients do not receive "zero"
    // from here.
    while (pop_top(stack)) {
    }
    return 0;
}

long msg_stack_contains_object(object *x) {
    t_msg_stack *s = msg_stack_current();
    t_msg_stack_node *f = s ? s->base : nullptr;
    if (!f || !x) return 0;
    // Only the base's sender needs its own test. In a chain A to B to C the frames hold A to B and
    // B to C, so later senders are found as earlier receivers.
    if (f->src == x) return 1;
    for (; f; f = f->newer)
        if (f->dst == x) return 1;
    return 0;
}

object *msg_stack_getpatcher(t_msg_stack_node *frame) {
    if (!frame || !frame->dst) return nullptr;
    object *p = nullptr;
    // Asks for the patcher stored with the object first and falls back on its patcher attribute,
    // which counts only if it holds an object. The result is borrowed: only the atom block is
    // freed.
    if (object_obex_lookup(frame->dst, dsyms().pound_P, &p) == 0 && p) return p;
    long ac = 0;
    atom *av = nullptr;
    object *found = nullptr;
    if (object_attr_getvalueof_imp(frame->dst, dsyms().patcher, &ac, &av, 0) == 0 && ac >= 1 && av &&
        av[0].type == ATOM_OBJ)
        found = av[0].value.w_obj;
    if (av) sysmem_freeptr(av);
    return found;
}

object *msg_stack_node_hilite(t_msg_stack_node *frame, long illustration, long paused) {
    object *p = msg_stack_getpatcher(frame);
    if (!p) return nullptr;
    auto *line = static_cast<object *>(object_method(p, dsyms().linefromobjects, frame->src, frame->dst,
                                                     reinterpret_cast<void *>(frame->outletnum), nullptr));
    if (!line) return nullptr;
    qorcore_object_reveal(frame->src, 1);
    pulsate(line, illustration && !paused ? 2 : 1);
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof_imp(line, dsyms().wiretap, &ac, &av, 0) == 0 && ac >= 1 && av &&
        av[0].type == ATOM_OBJ && av[0].value.w_obj)
        frame->watchpoint = object_attr_getlong(av[0].value.w_obj, dsyms().id);
    if (av) sysmem_freeptr(av);
    return line;
}

// Holds the send by not returning: the caller waits on this thread's call stack while the
// application's loop runs inside. Each early return lets the send go on without a stop.
void msg_stack_traceloop(t_msg_stack *stack, void *, long illustration) {
    if (!(qor_target_flags_get() & (QOR_TARGET_EDITOR | QOR_TARGET_EDITOR_NODB))) return;
    // Without an event loop to wait in, a stop cannot be held: the send goes on.
    object *app = application();
    if (!app) return;
    t_traceloop *tl = traceloop_add(stack);
    if (!tl) return;
    tl->illustration = illustration ? 1 : 0;
    if (!illustration) show_debugger();
    // Opens the span in which msg_debug_canstep offers this stop to the user; it closes when the
    // nested run returns.
    tl->inloop = 1;
    object_notify(stack, dsyms().modified, nullptr);
    sysqelem_dequeue();
    if (t_msg_stack_node *top = stack->top) {
        tl->line = msg_stack_node_hilite(top, illustration, byte(stack->illustrationpaused).load());
        if (tl->line) {
            watch_line(tl);
            double pulsation = object_attr_getfloat(tl->line, dsyms().pulsationtime);
            // A pulsation time of 0 leaves the deadline from traceloop_new. With NaN the deadline
            // compares false against any clock value, so the poll does not step this stop.
            if (pulsation != 0.0 || std::isnan(pulsation)) tl->nexttime = now() + pulsation;
        }
    }
    // Begin and end must enclose the run exactly, because debug_holds_sends tells sends made
    // during the stop by this context.
    eventcontext_begin(EVENTCONTEXT_CLASS_DEBUGGER, 0, 0, nullptr);
    object_method(app, dsyms().run);
    eventcontext_end_imp(eventcontext_get());
    tl->inloop = 0;
    // The loop can end while a newer stop has this one suspended, so its suspension is lifted
    // before the stop is taken down.
    if (tl->suspended) traceloop_wake(tl);
    if (g_quitting.load())
        g_debug_abort.store(1);
    else
        pulsate(tl->line, 0);
    // The stop is freed below, so the step has to move to the stack, where the next connection
    // looks for it.
    if (tl->step) byte(stack->steprequest).store(1);
    linklist_chuckobject(g_traceloops, tl);
    freeobject(&tl->ob);
    call_dequeue_trigger();
}

// --- Controls and queries --------------------------------------------------------------------

void msg_debug_step(void) {
    if (t_traceloop *n = newest()) {
        end_innermost();
        n->step = 1;
    }
}

// Without a step mark the send runs on to the next reason to stop; an illustration still stops at
// its next connection.
void msg_debug_continue(void) {
    t_traceloop *n = newest();
    if (!n) return;
    if (byte(n->stack->illustrationpaused).load()) {
        byte(n->stack->illustrationpaused).store(0);
        // Half the autostep time from now: with the default of 2000 that is one second.
        n->nexttime = now() + static_cast<double>(g_autostep_ms.load()) / 2.0;
        pulsate(n->line, 0);
    }
    end_innermost();
}

// Looks up the stop before continuing, so that the flag goes to the stack whose send was released.
void msg_debug_autocontinue(void) {
    t_traceloop *n = newest();
    msg_debug_continue();
    if (n) byte(n->stack->autocontinue).store(1);
}

void msg_debug_abort(void) {
    // Raised before the loop is ended, so the send finds it when it goes on. It is cleared once
    // the stack is empty.
    g_debug_abort.store(1);
    msg_debug_step();
}

void msg_debug_pause(void) {
    t_msg_stack *s = msg_stack_current();
    if (!s || g_trace.load() == 0 || trace_overridden() || !debug_thread_may_trace()) return;
    t_traceloop *n = newest();
    // A running illustration is paused where it stands. In the other case nothing is being shown,
    // so the request waits for the next connection that can stop.
    if (n && n->illustration) {
        byte(s->illustrationpaused).store(1);
        pulsate(n->line, 1);
    } else {
        g_pause.store(1);
    }
}

void msg_debug_setautostep(long on) { g_autostep.store(on ? 1 : 0); }

void msg_debug_setautosteptime(t_atom_long ms) { g_autostep_ms.store(static_cast<uint64_t>(ms)); }

t_atom_long msg_debug_getautosteptime(void) { return static_cast<t_atom_long>(g_autostep_ms.load()); }

t_traceloop *msg_debug_canstep(void) {
    t_traceloop *n = newest();
    return n && n->inloop ? n : nullptr;
}

long msg_debug_canpause(void) {
    // Checked first, so that asking while tracing is off does not create a stack for the calling
    // thread.
    if (g_trace.load() == 0) return 0;
    t_msg_stack *s = msg_stack_current();
    return s && s->base ? 1 : 0;
}

long msg_debug_illustrationpaused(void) {
    t_traceloop *n = newest();
    return n && n->illustration ? byte(n->stack->illustrationpaused).load() : 0;
}

long msg_debug_intraceloop(void) { return traceloop_count() > 0 ? 1 : 0; }

t_atom_long outlet_ordinal(void *outlet) {
    auto *x = static_cast<t_outlet *>(outlet);
    if (!x || !is_object(x->owner)) return 0;
    qorclass *c = class_of_valid(x->owner);
    // Objects of such classes answer 0 before their outlet field is read.
    if (c && c->smallheader) return 0;
    auto *p = static_cast<t_outlet *>(x->owner->outlet);
    int16_t n = 0;
    // Position in the owner's chain counted from 0: the third outlet in the chain gives 2.
    while (p && p != x) {
        ++n;
        p = p->next;
    }
    return n;
}

t_atom_long evnum_get(void) {
    t_eventcontext *e = eventcontext_get();
    return e ? e->id : 0;
}

}  // extern "C"
