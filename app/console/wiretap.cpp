// Watchpoints on patch cords and the history ring they record into.
#include "app/console/wiretap.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "kernel/messaging/inlet_outlet.h"
#include "kernel/model/object_model.h"
#include "platform/threads.h"
#include "qor/qor.h"

namespace qor::app {

namespace {

using qor::kernel::as_method;

constexpr long kHistoryCapacity = 2048;
constexpr long kMostNumbers = 1000;

struct wiretap_symbols {
    symbol *empty = gensym(""), *bang = gensym("bang"), *int_ = gensym("int"), *float_ = gensym("float");
    symbol *list = gensym("list"), *dictionary = gensym("dictionary"), *monitor = gensym("monitor");
    symbol *lastmessage = gensym("lastmessage"), *nobox = gensym("nobox"), *wiretap = gensym("wiretap");
    symbol *remove = gensym("remove"), *attr_modified = gensym("attr_modified");
};

const wiretap_symbols &wsyms() {
    static const wiretap_symbols s;
    return s;
}

qorclass *g_history_class = nullptr;
qorclass *g_wiretap_class = nullptr;

// Number slots and the list, main thread only.
std::array<unsigned char, kMostNumbers + 1> g_slots{};
std::vector<t_wiretap *> g_list;
wiretap_window_hooks g_hooks;

long take_number(long requested) {
    if (requested >= 1 && requested <= kMostNumbers && !g_slots[static_cast<size_t>(requested)]) {
        g_slots[static_cast<size_t>(requested)] = 1;
        return requested;
    }
    for (long n = 1; n <= kMostNumbers; ++n)
        if (!g_slots[static_cast<size_t>(n)]) {
            g_slots[static_cast<size_t>(n)] = 1;
            return n;
        }
    return 0;
}

void release_number(long n) {
    if (n >= 1 && n <= kMostNumbers) g_slots[static_cast<size_t>(n)] = 0;
}

bool is_number(const atom *a) { return a->type == ATOM_LONG || a->type == ATOM_FLOAT; }

// --- History -------------------------------------------------------------------------------------

void history_free(t_history *h) {
    if (h->atoms) sysmem_freeptr(h->atoms);
    h->atoms = nullptr;
}

// --- Recording -----------------------------------------------------------------------------------

// Stores the message as it is recorded: bang the symbol, int and float the
// number, a list starting with a number its atoms, anything else the
// selector and then the atoms. The block is only reallocated when the count
// changes. Called with the lock held.
void store_last(t_wiretap *x, symbol *s, long ac, const atom *av) {
    const wiretap_symbols &w = wsyms();
    long n = 0;
    bool selector_first = false;
    if (s == w.bang) {
        n = 1;
    } else if ((s == w.int_ || s == w.float_) && ac >= 1) {
        n = 1;
    } else if ((s == w.list || s == w.empty || !s) && ac >= 1 && av && is_number(av)) {
        n = ac;
    } else {
        selector_first = true;
        n = ac + 1;
    }
    if (n != x->lastcount || !x->last) {
        atom *block = reinterpret_cast<atom *>(sysmem_resizeptr(x->last, static_cast<t_ptr_size>(n) * sizeof(atom)));
        if (!block) return;
        x->last = block;
        x->lastcount = n;
    }
    if (s == w.bang)
        atom_setsym(x->last, w.bang);
    else if (selector_first) {
        atom_setsym(x->last, s ? s : w.empty);
        if (ac > 0 && av) std::memcpy(x->last + 1, av, static_cast<size_t>(ac) * sizeof(atom));
    } else {
        std::memcpy(x->last, av, static_cast<size_t>(n) * sizeof(atom));
    }
}

std::string atoms_text(long ac, atom *av, long flags) {
    if (ac <= 0 || !av) return {};
    long size = 0;
    char *text = nullptr;
    if (atom_gettext(ac, av, &size, &text, flags) != 0 || !text) return {};
    std::string out(text);
    sysmem_freeptr(text);
    return out;
}

void post_message(t_wiretap *x, symbol *s, long ac, const atom *av) {
    const std::string line = wiretap_print_line(x, s, ac, av);
    object_poststring(&x->ob, POST_ONBEHALF, 7, line.c_str());
}

// The writer of a watchpoint that more than one thread has sent through.
const void *const kSharedWriter = reinterpret_cast<const void *>(uintptr_t{1});

// One atom into the ring.
inline void history_push(t_history *h, const atom &a) {
    if (h->count < h->capacity) {
        h->atoms[h->count++] = a;
    } else {
        h->atoms[h->start] = a;
        if (++h->start >= h->capacity) h->start = 0;
    }
}

// "int" and "float", for the recording's first test; set with the class.
symbol *g_int = nullptr, *g_float = nullptr;

__attribute__((always_inline)) inline void record(t_wiretap *x, symbol *s, long ac, const atom *av) {
    // A number after a number, as most messages are: the block of one atom
    // takes it in place.
    if ((s == g_int || s == g_float) && s && ac >= 1 && x->lastcount == 1 && x->last)
        x->last[0] = av[0];
    else
        store_last(x, s, ac, av);
    ++x->count;
    if (!x->historyon || !x->history->atoms || !x->last) return;
    if (x->lastcount == 1)
        history_push(x->history, x->last[0]);
    else
        history_append(x->history, x->lastcount, x->last);
}

// Waits until the thread that records alone is not recording and will not
// start again before `excluded` is cleared. Called with the lock held.
void shut_out_writer(t_wiretap *x) {
    __atomic_store_n(&x->excluded, 1, __ATOMIC_RELAXED);
    // Pairs with the light fence of record_alone: either the writer sees the
    // mark, or its busy mark is seen here.
    qor::platform::heavy_fence();
    for (int spins = 0; __atomic_load_n(&x->busy, __ATOMIC_ACQUIRE); ++spins) {
        if (spins < 64)
            qor::platform::cpu_relax();
        else
            std::this_thread::yield();
    }
}

// Holds the lock, with the thread that records alone shut out.
class exclusive {
public:
    explicit exclusive(t_wiretap *x) : x_(x) {
        x_->lock->lock();
        const void *w = __atomic_load_n(&x_->writer, __ATOMIC_RELAXED);
        if (w && w != kSharedWriter && w != qor::platform::thread_token()) {
            shut_out_writer(x_);
            shut_ = true;
        }
    }
    ~exclusive() {
        if (shut_) __atomic_store_n(&x_->excluded, 0, __ATOMIC_RELEASE);
        x_->lock->unlock();
    }
    exclusive(const exclusive &) = delete;
    exclusive &operator=(const exclusive &) = delete;

private:
    t_wiretap *x_;
    bool shut_ = false;
};

// The thread that sends alone records without a locked instruction; false
// when it was shut out.
inline bool record_alone(t_wiretap *x, symbol *s, long ac, const atom *av) {
    __atomic_store_n(&x->busy, 1, __ATOMIC_RELAXED);
    qor::platform::light_fence();
    const bool shut = __atomic_load_n(&x->excluded, __ATOMIC_ACQUIRE);
    if (!shut) record(x, s, ac, av);
    __atomic_store_n(&x->busy, 0, __ATOMIC_RELEASE);
    return !shut;
}

__attribute__((noinline)) void record_locked(t_wiretap *x, const void *me, symbol *s, long ac, const atom *av) {
    std::lock_guard<wiretap_lock> guard(*x->lock);
    const void *w = __atomic_load_n(&x->writer, __ATOMIC_RELAXED);
    if (!w) {
        // The first thread to send records alone from its next message on.
        __atomic_store_n(&x->writer, me, __ATOMIC_RELAXED);
    } else if (w != me && w != kSharedWriter) {
        // A second thread: from now on every thread takes the lock.
        __atomic_store_n(&x->writer, kSharedWriter, __ATOMIC_RELAXED);
        shut_out_writer(x);
    }
    record(x, s, ac, av);
}

void wiretap_monitor(t_wiretap *x, symbol *s, long ac, atom *av) {
    if (!msg_debug_gettraceflag()) return;
    if (ac < 0 || (ac > 0 && !av)) return;
    const void *me = qor::platform::thread_token();
    if (__atomic_load_n(&x->writer, __ATOMIC_RELAXED) != me || !record_alone(x, s, ac, av))
        record_locked(x, me, s, ac, av);
    // The cord and the window's row hear of it on the main thread, once for
    // the messages that come until then.
    if (!__atomic_load_n(&x->notify_due, __ATOMIC_RELAXED) && !__atomic_exchange_n(&x->notify_due, 1, __ATOMIC_ACQ_REL))
        qelem_set(x->notifyqelem);
    if (__atomic_load_n(&x->flags, __ATOMIC_RELAXED) & WIRETAP_PRINT) post_message(x, s, ac, av);
}

// The attribute stores nothing: its change tells the cord and the window's
// row that a message went by. The mark is cleared first, so a message that
// comes meanwhile sets the notification again.
void notify_gotmessage(t_wiretap *x) {
    __atomic_store_n(&x->notify_due, 0, __ATOMIC_RELEASE);
    if (!x->lastattr) x->lastattr = object_attr_get(&x->ob, wsyms().lastmessage);
    if (x->lastattr) object_notify(&x->ob, wsyms().attr_modified, x->lastattr);
}

// The monitor on the cord's connection: called only while tracing, since it
// records nothing otherwise.
void register_monitor(t_wiretap *x, int32_t flags) {
    if (!x->outlet) return;
    const t_atom_long wanted = (flags & WIRETAP_WATCH) ? flags | qor::kernel::CONNECTION_MONITOR_TRACED : flags;
    outlet_addmonitor(x->outlet, &x->ob, static_cast<object *>(x->inlet), wsyms().monitor, wanted);
}

// --- Attributes ----------------------------------------------------------------------------------

t_qor_err lastmessage_get(t_wiretap *x, object *, long *ac, atom **av) {
    if (!ac || !av) return -1;
    exclusive guard(x);
    if (x->lastcount <= 0 || !x->last) {
        if (*ac && *av) {
            *ac = 0;
            return 0;
        }
        *ac = 0;
        *av = nullptr;
        return 0;
    }
    char alloc = 0;
    if (atom_alloc_array(x->lastcount, ac, av, &alloc) != 0) return -1;
    const long n = std::min(*ac, x->lastcount);
    std::memcpy(*av, x->last, static_cast<size_t>(n) * sizeof(atom));
    *ac = n;
    return 0;
}

t_qor_err lastmessage_set(t_wiretap *, object *, long, atom *) { return 0; }

t_qor_err flags_set(t_wiretap *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    const auto flags = static_cast<int32_t>(atom_getlong(av));
    register_monitor(x, flags);
    __atomic_store_n(&x->flags, flags, __ATOMIC_RELAXED);  // the monitor reads it on the sending thread
    if (x->cord) jpatchline_notifychanged(reinterpret_cast<t_jpatchline *>(x->cord));
    return 0;
}

// --- The object ----------------------------------------------------------------------------------

void wiretap_info(t_wiretap *x, object **source, t_atom_long *number) {
    if (source) *source = x->source;
    if (number) *number = x->id;
}

void wiretap_doremove(t_wiretap *x) {
    if (x->outlet)
        outlet_removemonitor(x->outlet, static_cast<object *>(x->inlet), wsyms().monitor,
                             x->flags | qor::kernel::CONNECTION_MONITOR_TRACED);
}

void *wiretap_make(symbol *, long argc, atom *argv) {
    if (argc < 8 || !argv) return nullptr;
    auto *x = static_cast<t_wiretap *>(object_alloc(g_wiretap_class));
    if (!x) return nullptr;
    x->lock = new (std::nothrow) wiretap_lock;
    x->history = history_new(kHistoryCapacity);
    x->notifyqelem = qelem_new(x, as_method(notify_gotmessage));
    if (!x->lock || !x->history || !x->notifyqelem) {
        object_free(x);
        return nullptr;
    }
    x->outlet = atom_getobj(argv);
    x->source = atom_getobj(argv + 1);
    x->destination = atom_getobj(argv + 2);
    x->inlet = atom_getobj(argv + 3);
    x->patcher = atom_getobj(argv + 4);
    x->cord = atom_getobj(argv + 5);
    x->id = take_number(static_cast<long>(atom_getlong(argv + 6)));
    x->classname = x->source ? object_classname(x->source) : wsyms().empty;
    if (!x->classname) x->classname = wsyms().empty;
    x->historyon = 1;
    const auto flags = static_cast<int32_t>(atom_getlong(argv + 7));
    // Whole before the monitor is filed: a sending thread may call it at once.
    x->flags = flags;
    register_monitor(x, flags);
    x->name = symbol_unique();
    object_register(wsyms().nobox, x->name, x);
    auto at = std::find_if(g_list.begin(), g_list.end(), [&](t_wiretap *w) { return w->id > x->id; });
    g_list.insert(at, x);
    if (g_hooks.added) g_hooks.added(x);
    return x;
}

void wiretap_free(t_wiretap *x) {
    // The cord takes the monitor off its connection first, so no message sets it again.
    if (x->notifyqelem) qelem_free(x->notifyqelem);
    x->notifyqelem = nullptr;
    release_number(x->id);
    std::erase(g_list, x);
    if (x->last) sysmem_freeptr(x->last);
    x->last = nullptr;
    if (x->history) object_free(x->history);
    x->history = nullptr;
    delete x->lock;
    x->lock = nullptr;
}

}  // namespace

// --- History -------------------------------------------------------------------------------------

t_history *history_new(long capacity) {
    if (!g_history_class) wiretap_initclass();
    auto *h = static_cast<t_history *>(object_alloc(g_history_class));
    if (!h) return nullptr;
    h->capacity = capacity > 0 ? capacity : kHistoryCapacity;
    h->atoms = reinterpret_cast<atom *>(sysmem_newptrclear(static_cast<t_ptr_size>(h->capacity) * sizeof(atom)));
    if (!h->atoms) {
        object_free(h);
        return nullptr;
    }
    return h;
}

void history_append(t_history *h, long ac, const atom *av) {
    if (!h || !h->atoms || !av) return;
    for (long i = 0; i < ac; ++i) history_push(h, av[i]);
}

void history_clear(t_history *h) {
    if (!h) return;
    h->start = 0;
    h->count = 0;
}

std::vector<atom> history_entries(const t_history *h) {
    std::vector<atom> out;
    if (!h || !h->atoms) return out;
    out.reserve(static_cast<size_t>(h->count));
    for (long i = 0; i < h->count; ++i) out.push_back(h->atoms[(h->start + i) % h->capacity]);
    return out;
}

std::string history_text(const t_history *h) {
    if (!h || !h->atoms || h->count <= 0) return {};
    if (h->start == 0) return atoms_text(h->count, h->atoms, 1);
    std::string out = atoms_text(h->capacity - h->start, h->atoms + h->start, 1);
    out += ' ';
    out += atoms_text(h->start, h->atoms, 1);
    return out;
}

// --- Reading and changing, from the window ----------------------------------------------------------

wiretap_snapshot wiretap_read(t_wiretap *x, bool with_history) {
    wiretap_snapshot s;
    if (!x || !x->lock) return s;
    exclusive guard(x);
    if (x->last && x->lastcount > 0) s.last.assign(x->last, x->last + x->lastcount);
    s.count = x->count;
    s.historyon = x->historyon;
    if (with_history) s.history = history_entries(x->history);
    return s;
}

long wiretap_history_count(t_wiretap *x) {
    exclusive guard(x);
    return x->history ? x->history->count : 0;
}

void wiretap_reset_count(t_wiretap *x) {
    exclusive guard(x);
    x->count = 0;
}

void wiretap_clear_history(t_wiretap *x) {
    exclusive guard(x);
    history_clear(x->history);
}

void wiretap_toggle_history(t_wiretap *x) {
    exclusive guard(x);
    x->historyon = x->historyon ? 0 : 1;
}

std::string wiretap_history_text(t_wiretap *x) {
    exclusive guard(x);
    return history_text(x->history);
}

const std::vector<t_wiretap *> &wiretap_list() { return g_list; }

void wiretap_set_through_cord(t_wiretap *w, long id, long flags, const char *transaction) {
    if (!w || !w->cord) return;
    object *controller = w->patcher ? jpatcher_get_controller(w->patcher) : nullptr;
    if (controller) jpatchercontroller_begintransaction(controller, str_tr(transaction));
    atom a[2];
    atom_setlong(a, id);
    atom_setlong(a + 1, flags);
    // Through the controller the change is recorded, so that undo gives the
    // cord its watchpoint back as it was.
    object *cord = w->cord;
    if (!controller || jpatchercontroller_setattr(controller, 1, &cord, gensym("wiretap_info"), -1, 2, a) != 0)
        object_attr_setvalueof(cord, gensym("wiretap_info"), 2, a);
    if (controller) jpatchercontroller_endtransaction(controller);
}

void wiretap_remove_all() {
    // Each removal takes its watchpoint out of the list.
    const std::vector<t_wiretap *> all = g_list;
    for (t_wiretap *w : all)
        if (std::find(g_list.begin(), g_list.end(), w) != g_list.end())
            wiretap_set_through_cord(w, 0, 0, "Remove Watchpoint");
}

void wiretap_window_hooks_set(const wiretap_window_hooks &hooks) { g_hooks = hooks; }

void wiretap_window_redraw() {
    if (g_hooks.redraw_all) g_hooks.redraw_all();
}

std::string wiretap_print_line(t_wiretap *x, symbol *s, long ac, const atom *av) {
    const wiretap_symbols &w = wsyms();
    std::string args;
    if (s == w.dictionary && ac == 1 && av && av->type == ATOM_SYM) {
        if (t_dictionary *d = dictobj_findregistered_retain(av->value.w_sym)) {
            char *text = nullptr;
            if (dictionary_stringify(d, &text) == 0 && text) {
                args = text;
                sysmem_freeptr(text);
            }
            dictobj_release(d);
        }
    } else if (s != w.bang && ac > 0 && av) {
        args = atoms_text(ac, const_cast<atom *>(av), 2);
    }
    const char *selector = "";
    if (s && s != w.int_ && s != w.float_ && s != w.list && s != w.empty) selector = s->name;
    symbol *to = x->destination ? object_classname(x->destination) : nullptr;
    std::string line = "(";
    line += str_tr("to");
    line += ' ';
    line += to ? to->name : "";
    line += ") ";
    line += selector;
    line += ' ';
    line += args;
    return line;
}

void wiretap_initclass() {
    if (g_wiretap_class) return;
    g_int = wsyms().int_;
    g_float = wsyms().float_;
    g_history_class = class_new("history", nullptr, as_method(history_free), sizeof(t_history), nullptr, 0);
    class_register(wsyms().nobox, g_history_class);
    qorclass *c = class_new("wiretap", as_method(wiretap_make), as_method(wiretap_free), sizeof(t_wiretap), nullptr,
                            ARG_ATOMS, 0);
    class_addmethod(c, as_method(wiretap_monitor), "monitor", ARG_DIRECT, 0);
    class_addmethod(c, as_method(wiretap_doremove), "remove", ARG_DIRECT, 0);
    class_addmethod(c, as_method(wiretap_info), "info", ARG_DIRECT, 0);
    class_addattr(c, attribute_new("lastmessage", gensym("atom"), ATTR_SET_OPAQUE_USER, as_method(lastmessage_get),
                                   as_method(lastmessage_set)));
    class_addattr(c, attr_offset_new("id", gensym("long"), ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                     offsetof(t_wiretap, id)));
    class_addattr(c, attr_offset_new("flags", gensym("long"), ATTR_SET_OPAQUE_USER, nullptr, as_method(flags_set),
                                     offsetof(t_wiretap, flags)));
    class_register(wsyms().nobox, c);
    g_wiretap_class = c;
}

}  // namespace qor::app

using namespace qor::app;

extern "C" {

object *wiretap_new(void *outlet, object *source, object *destination, void *inlet, object *patcher, object *cord,
                    long id, long flags) {
    if (!class_getifloaded(gensym("nobox"), gensym("wiretap"), nullptr)) return nullptr;
    atom a[8];
    atom_setobj(a, outlet);
    atom_setobj(a + 1, source);
    atom_setobj(a + 2, destination);
    atom_setobj(a + 3, inlet);
    atom_setobj(a + 4, patcher);
    atom_setobj(a + 5, cord);
    atom_setlong(a + 6, id);
    atom_setlong(a + 7, flags);
    return static_cast<object *>(object_new_typed(gensym("nobox"), gensym("wiretap"), 8, a));
}

void wiretap_remove(object *wiretap) {
    if (wiretap && zgetfn(wiretap, gensym("remove"))) object_method(wiretap, gensym("remove"));
}

long wiretap_count(void) { return static_cast<long>(g_list.size()); }

}  // extern "C"
