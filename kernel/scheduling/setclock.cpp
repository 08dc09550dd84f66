// Named clock sources: the "setclock" box class. A setclock keeps a list of
// clocks waiting for its own time, which the patcher drives with numbers (or,
// in some modes, its own clock advances); objects set their clocks against it
// with setclock_delay and read its time with setclock_gettime. A setclock is
// found through its name's thing; a null setclock stands for the scheduler.
//
// Waiting clocks are ordinary clocks whose set marker points at the
// setclock's list, so clock_unset, clock_isset_nolock and a later clock_fdelay
// (which takes the clock out of whatever list it hangs from) work on them as
// on any clock. The locking rule is in kernel/scheduler.h.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "kernel/model/object_model.h"
#include "kernel/scheduling/free_watch.h"
#include "kernel/scheduling/scheduler.h"
#include "qor/qor.h"
#include "qor/qor_legacy.h"
#include "qor/qor_scheduler.h"
#include "qor/qor_setclock.h"

using namespace qor::kernel;

namespace {

enum setclock_mode : t_atom_long {
    MODE_NONE = 0,  // the mode word was none of the modes
    MODE_PASS = 1,
    MODE_ADD = 2,
    MODE_EXT = 4,
    MODE_INTERP = 5,
    MODE_MUL = 6,
    MODE_SMPTE = 7,
};

constexpr double kDefaultInterval = 5.0;
constexpr double kMinInterval = 0.001;
constexpr double kMaxInterval = 50000.0;
constexpr double kInterpScale = 1024.0;  // interp keeps its time in 1/1024 ms
// In the ext and smpte modes a change of time larger than this is a jump of
// the time source, which the waiting clocks follow.
constexpr double kJumpMs = 500.0;

struct t_setclock {
    object ob;
    void *outlet;
    t_clock *own;     // ticks the modes that run on their own
    t_clock *clocks;  // the waiting clocks, by requested time
    symbol *name;
    t_atom_long mode;
    double time;  // written by whoever drives the setclock, read from any thread
    double lastupdate;
    double multiplier;
    double interval;
    double increment;
    double accumulator;
    double lastinput;
    double base;
    t_setclock *master;
    t_setclock *primary;
    symbol *modeword;
    t_setclock *next;
    bool *freed;  // while it fires its waiting clocks: set when one of them frees it
};

// Guards the waiting lists of every setclock (taken after a scheduler list's lock).
std::mutex g_waiting_lock;
// Guards the list of all setclocks, newest first.
std::mutex g_all_lock;
t_setclock *g_all = nullptr;

t_messlist *g_handle = nullptr;  // the class handle that c_setclock fills
qorclass *g_class = nullptr;

t_setclock *as_setclock(void *p) {
    return g_class && could_be_object(p) && class_of_valid(static_cast<object *>(p)) == g_class
               ? static_cast<t_setclock *>(p)
               : nullptr;
}

// The setclock that answers for x: its primary when x is an alias; null for
// anything that is no setclock (the scheduler answers then).
t_setclock *answering(object *x) {
    t_setclock *s = as_setclock(x);
    return s && s->primary ? s->primary : s;
}

t_clock *as_clock(void *p) { return is_object(p) ? static_cast<t_clock *>(p) : nullptr; }

double time_of(t_setclock *x) { return load_relaxed(x->time); }
void set_time(t_setclock *x, double t) { store_relaxed(x->time, t); }

bool ticks_on_its_own(t_atom_long mode) {
    return mode == MODE_EXT || mode == MODE_INTERP || mode == MODE_MUL || mode == MODE_SMPTE;
}

t_atom_long symtomode(t_setclock *x, symbol *word) {
    struct entry {
        const char *word;
        t_atom_long mode;
    };
    static const entry modes[] = {{"", MODE_PASS},      {"pass", MODE_PASS}, {"add", MODE_ADD}, {"ext", MODE_EXT},
                                  {"interp", MODE_INTERP}, {"mul", MODE_MUL},   {"smpte", MODE_SMPTE}};
    const char *text = word ? word->name : "";
    for (const entry &e : modes)
        if (std::strcmp(text, e.word) == 0) return e.mode;
    object_error(&x->ob, "setclock: no mode %s", text);
    return MODE_NONE;
}

// Sets c to wait in x's list at time when.
void insert_waiting(t_setclock *x, t_clock *c, double when) {
    clock_list_lock g(c->scheduler);
    clock_unlink_listed(g.list(), c);
    std::lock_guard<std::mutex> l(g_waiting_lock);
    clock_list_insert(&x->clocks, c, when, 0.0);
}

// Fires, in order, the waiting clocks whose time is at or before upto; each
// sees the setclock's time at its own. A clock function may set and unset
// clocks, this setclock's among them, and may free the setclock: the firing
// then ends, and false tells the caller that x is gone.
bool fire_due(t_setclock *x, double upto) {
    qor::kernel::free_watch watch(x->freed);
    for (;;) {
        t_clock *c = nullptr;
        double at = 0;
        {
            std::lock_guard<std::mutex> l(g_waiting_lock);
            c = x->clocks;
            if (!c || c->logical_time > upto) break;
            at = c->logical_time;
            clock_list_unlink(c);
        }
        set_time(x, at);
        clock_execute(c);
        if (watch.freed()) return false;
    }
    return true;
}

// Sets the own clock to fire after delay: in the master's list at the
// master's time + delay, else on the scheduler.
void arm(t_setclock *x, double delay) {
    if (!x->own) return;
    if (x->master) insert_waiting(x->master, x->own, time_of(x->master) + delay);
    else clock_fdelay(x->own, delay);
}

// The ext and smpte modes have no outside time source here: their time stays
// at 0 (their input time). A jump of the time by more than kJumpMs (a "set"
// that moved it) is taken as the source jumping: the waiting clocks move with
// it and keep their distance from the setclock's time, instead of all firing
// at once or never. A smaller change is an ordinary step back to 0, which
// fires what is due at 0.
void follow_jump(t_setclock *x, double from, double to) {
    const double d = to - from;
    if (!(std::fabs(d) > kJumpMs)) return;
    std::lock_guard<std::mutex> l(g_waiting_lock);
    for (t_clock *c = x->clocks; c; c = c->next) {
        c->time += d;
        c->logical_time += d;
    }
}

void setclock_tick(t_setclock *x) {
    double t = time_of(x);
    switch (x->mode) {
        case MODE_PASS:
        case MODE_ADD:
            break;
        case MODE_MUL:
            x->lastupdate = t;
            t += x->increment;
            break;
        case MODE_INTERP:
            x->accumulator += x->increment;
            t = std::fmin(x->base + x->lastinput - 1.0, x->accumulator / kInterpScale);
            break;
        case MODE_EXT:
        case MODE_SMPTE:
            follow_jump(x, t, 0.0);
            t = 0.0;
            break;
        default:
            break;
    }
    set_time(x, t);
    if (!fire_due(x, t)) return;
    set_time(x, t);
    if (ticks_on_its_own(x->mode)) arm(x, x->interval);
}

void setclock_setup(t_setclock *x) {
    if (!x->own) x->own = static_cast<t_clock *>(clock_new(x, as_method(setclock_tick)));
    x->name->binding = x;
    x->mode = symtomode(x, x->modeword);
    switch (x->mode) {
        case MODE_EXT:
        case MODE_SMPTE:
            set_time(x, 0.0);
            x->lastupdate = 0.0;
            break;
        case MODE_MUL:
            set_time(x, clock_returntime());
            x->lastupdate = time_of(x);
            if (x->multiplier == 0.0) x->multiplier = 1.0;
            x->increment = x->interval / x->multiplier;
            x->accumulator = 0.0;
            break;
        default:
            return;  // pass, add and interp tick only when driven
    }
    arm(x, 0.0);
}

// --- Messages ----------------------------------------------------------------------

// Each input completes the increment before it and spreads this one over the
// next period, at the speed measured between the last two inputs, never
// passing base + x - 1 before the next input arrives.
void interp_input(t_setclock *x, double v) {
    double t = x->base + x->lastinput - 1.0;
    set_time(x, t);
    if (!fire_due(x, t)) return;
    t += 1.0;
    set_time(x, t);
    x->lastinput = v;
    const double now = clock_returntime();
    double elapsed = now - x->lastupdate;
    if (elapsed <= 0.0) elapsed = 1.0;
    x->increment = v * x->interval * kInterpScale / elapsed;
    x->accumulator = t * kInterpScale;
    x->lastupdate = now;
    x->base = t;
    arm(x, 0.0);
}

void setclock_float(t_setclock *x, double v) {
    if (x->primary) return setclock_float(x->primary, v);
    // A time, a step or a multiplier that is no finite number would stay in
    // the clock for good (an add clock adds to it, a mul clock divides by it).
    if (!std::isfinite(v)) return;
    switch (x->mode) {
        case MODE_PASS:
            set_time(x, v);
            setclock_tick(x);
            break;
        case MODE_ADD:
            set_time(x, time_of(x) + v);
            setclock_tick(x);
            break;
        case MODE_MUL:
            if (v != 0.0) {
                x->multiplier = v;
                x->increment = x->interval / v;
                x->accumulator = 0.0;
            }
            arm(x, 0.0);
            break;
        case MODE_INTERP:
            interp_input(x, v);
            break;
        default:
            break;  // ext and smpte follow no input
    }
}

void setclock_int(t_setclock *x, t_atom_long v) { setclock_float(x, static_cast<double>(v)); }

void setclock_ft1(t_setclock *x, double v) {
    if (x->primary) return setclock_ft1(x->primary, v);
    x->interval = std::fmin(std::fmax(v, kMinInterval), kMaxInterval);
    if (x->mode == MODE_MUL) {
        x->increment = x->interval / (x->multiplier != 0.0 ? x->multiplier : 1.0);
        x->accumulator = 0.0;
    }
}

void setclock_set(t_setclock *x, double v) {
    if (x->primary) return setclock_set(x->primary, v);
    if (!std::isfinite(v)) return;
    if (x->mode == MODE_PASS || x->mode == MODE_ADD) set_time(x, v);
    else set_time(x, time_of(x) + v);
    setclock_tick(x);
}

void setclock_reset(t_setclock *x, double v) {
    if (x->primary) return setclock_reset(x->primary, v);
    if (x->mode != MODE_INTERP || !std::isfinite(v)) return;
    set_time(x, v);
    x->base = v;
    x->lastupdate = v;
    x->accumulator = v * kInterpScale;
}

void setclock_bang(t_setclock *x) {
    t_setclock *p = x->primary ? x->primary : x;
    if (p->mode != MODE_NONE) outlet_float(x->outlet, time_of(p));
}

// Whether making m the master of x would close a loop of masters, in which
// each setclock's ticks would fire the next one's for ever.
bool makes_loop(t_setclock *x, t_setclock *m) {
    for (int depth = 0; m && depth < 10000; m = m->master, ++depth)
        if (m == x) return true;
    return m != nullptr;
}

void setclock_clock(t_setclock *x, symbol *s) {
    if (x->mode == MODE_NONE) return;
    t_setclock *m = nullptr;
    if (s && s->name[0]) {
        m = as_setclock(s->binding);
        if (!m) {
            object_error(&x->ob, "%s not a setclock", s->name);
            return;
        }
        if (makes_loop(x, m)) {
            object_error(&x->ob, "setclock: %s would drive itself", s->name);
            return;
        }
    }
    x->master = m;
    if (x->mode == MODE_PASS || x->mode == MODE_ADD) return;
    if (x->own) clock_unset(x->own);
    // Modes that run on their own keep running: on the master's time when
    // there is one, else on the scheduler's.
    arm(x, 0.0);
}

void setclock_assist(t_setclock *, void *, long kind, long index, char *text) {
    if (!text) return;
    constexpr long kInlet = 1;
    const char *what = kind != kInlet ? " Current Time of Clock (bang Message)"
                       : index == 0   ? " Time Values or Adjustments"
                       : index == 1   ? " Time Update Interval"
                                      : nullptr;
    if (what) std::strcpy(text, what);
}

void setclock_dblclick(t_setclock *x) { setclock_print(&x->ob); }

// --- Creation and freeing ------------------------------------------------------------

void list_add(t_setclock *x) {
    std::lock_guard<std::mutex> l(g_all_lock);
    x->next = g_all;
    g_all = x;
}

void *setclock_new(symbol *, long argc, atom *argv) {
    if (argc < 1 || !argv || argv[0].type != ATOM_SYM || !argv[0].value.w_sym) {
        auto *box = static_cast<object *>(gensym("#B")->binding);
        object_error(is_object(box) ? box : nullptr, "setclock: bad arguments");
        return nullptr;
    }
    auto *x = g_handle ? static_cast<t_setclock *>(newobject(g_handle)) : nullptr;
    if (!x) return nullptr;
    floatin(x, 1);
    x->outlet = floatout(x);
    x->name = argv[0].value.w_sym;
    x->modeword = argc > 1 ? atom_getsym(argv + 1) : gensym("");
    x->multiplier = argc > 2 ? atom_getfloat(argv + 2) : 1.0;
    x->interval = kDefaultInterval;
    if (void *thing = x->name->binding) {
        t_setclock *primary = as_setclock(thing);
        if (!primary) {
            object_error(&x->ob, "%s in use", x->name->name);
            return x;
        }
        x->primary = primary->primary ? primary->primary : primary;
    } else {
        setclock_setup(x);
    }
    list_add(x);
    return x;
}

void setclock_free(t_setclock *x) {
    qor::kernel::free_watch::tell(x->freed);
    {
        // The waiting clocks are let go unset: they will not fire.
        std::lock_guard<std::mutex> l(g_waiting_lock);
        while (t_clock *c = x->clocks) {
            x->clocks = c->next;
            c->next = nullptr;
            clock_set_listhead(c, nullptr);
        }
    }
    if (t_clock *own = x->own) {
        x->own = nullptr;
        freeobject(reinterpret_cast<object *>(own));  // unsets it wherever it waits
    }
    std::lock_guard<std::mutex> l(g_all_lock);
    t_setclock *heir = nullptr;
    for (t_setclock **link = &g_all; *link;) {
        t_setclock *y = *link;
        if (y == x) {
            *link = x->next;
            continue;
        }
        if (y->primary == x) {
            if (!heir) heir = y;
            else y->primary = heir;
        }
        if (y->master == x) {
            // Its own clock waited in the list let go above: it goes back to
            // the scheduler rather than stop.
            y->master = nullptr;
            if (ticks_on_its_own(y->mode) && y->own) clock_fdelay(y->own, 0.0);
        }
        link = &y->next;
    }
    x->next = nullptr;
    if (heir) {
        heir->primary = nullptr;
        setclock_setup(heir);  // takes the name
    } else if (x->name && x->name->binding == x) {
        x->name->binding = nullptr;
    }
}

}  // namespace

namespace qor::kernel {

void *setclock_construct(symbol *s, long argc, atom *argv) {
    c_setclock();
    return setclock_new(s, argc, argv);
}

bool setclock_take_waiting(t_clock *c) {
    std::lock_guard<std::mutex> l(g_waiting_lock);
    if (!clock_listhead(c)) return false;
    clock_list_unlink(c);
    return true;
}

}  // namespace qor::kernel

extern "C" {

void c_setclock(void) {
    if (g_handle) return;
    static t_messlist constructor{};
    symbol *name = gensym("setclock");
    constructor.selector = name;
    c_setup(&constructor, name, 0, nullptr);
    setup(&g_handle, as_method(setclock_new), as_method(setclock_free), sizeof(t_setclock), nullptr, ARG_ATOMS, 0);
    addint(as_method(setclock_int));
    addfloat(as_method(setclock_float));
    addftx(as_method(setclock_ft1), 1);
    addmess(as_method(setclock_set), "set", ARG_FLOAT, 0);
    addmess(as_method(setclock_reset), "reset", ARG_DEFFLOAT, 0);
    addbang(as_method(setclock_bang));
    addmess(as_method(setclock_clock), "clock", ARG_DEFSYM, 0);
    addmess(as_method(setclock_delay), "delay", ARG_DIRECT, 0);
    addmess(as_method(setclock_fdelay), "fdelay", ARG_DIRECT, 0);
    addmess(as_method(setclock_unset), "unset", ARG_DIRECT, 0);
    addmess(as_method(setclock_dblclick), "dblclick", ARG_DIRECT, 0);
    addmess(as_method(setclock_assist), "assist", ARG_DIRECT, 0);
    c_install(nullptr);
    g_class = g_handle ? class_of_entry(g_handle[0]) : nullptr;
}

void setclock_delay(object *x, void *clock, t_atom_long delay) { setclock_fdelay(x, clock, static_cast<double>(delay)); }

void setclock_fdelay(object *x, void *clock, double delay) {
    t_setclock *s = answering(x);
    if (!s) {
        clock_fdelay(clock, delay);
        return;
    }
    if (t_clock *c = as_clock(clock)) insert_waiting(s, c, time_of(s) + delay);
}

void setclock_unset(object *, void *clock) { clock_unset(clock); }

double setclock_fgettime(object *x) {
    t_setclock *s = answering(x);
    switch (s ? s->mode : MODE_NONE) {
        case MODE_PASS:
        case MODE_ADD:
        case MODE_MUL:
            return time_of(s);
        case MODE_EXT:
        case MODE_SMPTE:
            return 0.0;
        default:
            return clock_returntime();
    }
}

t_atom_long setclock_gettime(object *x) { return static_cast<t_atom_long>(setclock_fgettime(x)); }

void setclock_getftime(object *x, double *time) {
    double t = setclock_fgettime(x);
    if (time) *time = t;
}

void setclock_print(object *x) {
    t_setclock *s = as_setclock(x);
    if (!s) {
        post("system clock");
        return;
    }
    struct waiting {
        double time;
        method fn;
        const char *owner;
    };
    std::vector<waiting> clocks;
    {
        std::lock_guard<std::mutex> l(g_waiting_lock);
        for (t_clock *c = s->clocks; c; c = c->next) {
            symbol *cls = could_be_object(c->owner) ? object_classname(c->owner) : nullptr;
            clocks.push_back({c->logical_time, c->fn, cls ? cls->name : "?"});
        }
    }
    post("setclock %s at %.4f:", s->name ? s->name->name : "", time_of(s));
    long i = 0;
    for (const waiting &w : clocks)
        post(" %ld time %.4f fun %lx owner %s", i++, w.time,
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(w.fn)), w.owner);
}

}  // extern "C"
