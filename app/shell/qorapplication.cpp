// The application object "qorapplication": it owns the three main-thread
// pumps (the scheduler queue, the system queue and the scheduler poll), keeps
// their intervals in step with the receiver's "eventinterval" and
// "refreshrate", runs nested loops ("run") and ends them or the application
// ("quit"). When the toolkit runs the main loop the pumps are its timers and
// message listeners; without it the main thread serves them itself.
#include <atomic>
#include <limits>
#include <memory>
#include <shared_mutex>

#include "app/pending_services.h"
#include "app/qor_receiver.h"
#include "app/shell/event_pump.h"
#include "app/shell/shell.h"
#include "app/shell/toolkit_pumps.h"
#include "kernel/model/object_model.h"
#include "kernel/scheduling/scheduler.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_debugger.h"
#include "qor/qor_scheduler.h"

namespace {

using qor::app::event_pump;
using qor::kernel::as_method;

constexpr double kDefaultEventInterval = 2.0;
constexpr double kDefaultSystemInterval = 1000.0 / 30.0;

void serve_queue() { sched_dequeue(); }
void serve_sysqueue() { sysqelem_dequeue(); }
void serve_poll() { qor::app::poll_scheduler(); }

qor::app::run_loop g_loop;
event_pump g_queue(g_loop, serve_queue, kDefaultEventInterval);
event_pump g_sysqueue(g_loop, serve_sysqueue, kDefaultSystemInterval);
event_pump g_poll(g_loop, serve_poll, kDefaultEventInterval);
event_pump *const g_pumps[] = {&g_queue, &g_sysqueue, &g_poll};

// Set when the application is to quit; the loop that ends on it clears it.
std::atomic<bool> g_quit{false};

// The toolkit's pumps, while the toolkit runs the main loop. Triggers come
// from any thread: they hold the lock shared, the main thread holds it
// alone to make or delete the pumps.
struct toolkit_pumps {
    qor::app::QueueHandler queue{kDefaultEventInterval};
    qor::app::SysqueueHandler sysqueue{kDefaultSystemInterval};
    qor::app::SchedPollHandler poll{kDefaultEventInterval};
};
std::shared_mutex g_toolkit_lock;
std::unique_ptr<toolkit_pumps> g_toolkit;

// Asks the pump for a run: the toolkit's when it runs, else the headless one.
template <typename Toolkit>
void trigger(Toolkit toolkit_pump, event_pump &headless) {
    {
        std::shared_lock<std::shared_mutex> hold(g_toolkit_lock);
        if (g_toolkit) {
            (g_toolkit.get()->*toolkit_pump).triggerEvent();
            return;
        }
    }
    headless.trigger();
}

void set_event_interval(double ms) {
    g_queue.set_interval(ms);
    g_poll.set_interval(ms);
    std::shared_lock<std::shared_mutex> hold(g_toolkit_lock);
    if (g_toolkit) {
        g_toolkit->queue.setInterval(ms);
        g_toolkit->poll.setInterval(ms);
    }
}

void set_system_interval(double ms) {
    g_sysqueue.set_interval(ms);
    std::shared_lock<std::shared_mutex> hold(g_toolkit_lock);
    if (g_toolkit) g_toolkit->sysqueue.setInterval(ms);
}

// Whether the toolkit runs the main loop on this thread.
bool toolkit_runs_here() {
    auto *mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm && mm->isThisTheMessageThread();
}

struct t_qorapplication {
    object ob;
    long depth;  // nested loops entered with "run" and not yet ended
};

qorclass *g_class = nullptr;
t_qorapplication *g_app = nullptr;

struct app_symbols {
    symbol *eventinterval, *refreshrate, *attr_modified, *getname, *qorapplication;
};

const app_symbols &syms() {
    static const app_symbols s{gensym("eventinterval"), gensym("refreshrate"), gensym("attr_modified"),
                               gensym("getname"), gensym("qorapplication")};
    return s;
}

bool serve(double deadline, const std::function<bool()> &done) {
    return g_loop.serve(g_pumps, 3, deadline, done);
}

// The pumps follow the receiver's attributes; one it does not have leaves its
// pumps as they are.
void follow_eventinterval(object *qor) {
    if (!object_attr_get(qor, syms().eventinterval)) return;
    set_event_interval(static_cast<double>(object_attr_getlong(qor, syms().eventinterval)));
}

void follow_refreshrate(object *qor) {
    if (!object_attr_get(qor, syms().refreshrate)) return;
    const double rate = object_attr_getfloat(qor, syms().refreshrate);
    set_system_interval(rate < 1.0 ? kDefaultSystemInterval : 1000.0 / rate);
}

long app_run(t_qorapplication *x) {
    const long level = ++x->depth;
    if (g_toolkit) {
        qor::app::run_nested_loop([x, level] { return x->depth != level; });
        return 0;
    }
    serve(std::numeric_limits<double>::infinity(), [x, level] { return x->depth != level || g_quit.load(); });
    return 0;
}

long app_quit(t_qorapplication *x, long flag) {
    qorlogger_log(nullptr, QORLOG_LEVEL_TRACE, "qorapplication_quit");
    if (x->depth > 0) {
        --x->depth;
        g_loop.wake();
    } else if (static_cast<short>(flag) != 0) {
        qor_cef_preparetoquit(qorapplication_finishquit);
    }
    return 0;
}

long app_notify(t_qorapplication *, symbol *, symbol *msg, void *sender, void *data) {
    object *qor = qor::app::bound_receiver();
    if (msg != syms().attr_modified || !qor || sender != qor || !data) return 0;
    auto *name = static_cast<symbol *>(object_method(data, syms().getname));
    if (name == syms().eventinterval)
        follow_eventinterval(qor);
    else if (name == syms().refreshrate)
        follow_refreshrate(qor);
    return 0;
}

void app_free(t_qorapplication *x) {
    if (object *qor = qor::app::bound_receiver()) object_detach_byptr(x, qor);
}

qorclass *app_class() {
    if (g_class) return g_class;
    qorclass *c = class_new("qorapplication", nullptr, as_method(app_free), sizeof(t_qorapplication), nullptr, 0);
    if (!c) return nullptr;
    class_addmethod(c, as_method(app_run), "run", ARG_DIRECT, 0);
    class_addmethod(c, as_method(app_quit), "quit", ARG_DIRECT, 0);
    class_addmethod(c, as_method(app_notify), "notify", ARG_DIRECT, 0);
    class_register(gensym("nobox"), c);
    return g_class = c;
}

}  // namespace

namespace qor::app {

void call_soon_on_main_thread(void (*fn)()) {
    if (!fn) return;
    {
        std::shared_lock<std::shared_mutex> hold(g_toolkit_lock);
        if (g_toolkit) {
            juce::MessageManager::callAsync([fn] { fn(); });
            return;
        }
    }
    g_loop.call_soon(fn);
}

}  // namespace qor::app

extern "C" {

void qorapplication_triggerscheddequeue(void) { trigger(&toolkit_pumps::queue, g_queue); }
void qorapplication_triggersysqelemdequeue(void) { trigger(&toolkit_pumps::sysqueue, g_sysqueue); }
void qorapplication_triggerschedpoll(void) { trigger(&toolkit_pumps::poll, g_poll); }

void qorapplication_init(void) {
    if (g_app) return;
    qorclass *c = app_class();
    syms();
    auto *x = c ? static_cast<t_qorapplication *>(object_alloc(c)) : nullptr;
    if (!x) {
        object_error(nullptr, "qorapplication: could not be made");
        return;
    }
    x->depth = 0;
    g_app = x;
    syms().qorapplication->binding = x;
    object *qor = qor::app::bound_receiver();
    if (qor) object_attach_byptr(x, qor);
    if (toolkit_runs_here()) {
        std::unique_lock<std::shared_mutex> hold(g_toolkit_lock);
        g_toolkit = std::make_unique<toolkit_pumps>();
    } else {
        for (event_pump *p : g_pumps) p->set_live(true);
    }
    set_event_interval(kDefaultEventInterval);
    set_system_interval(kDefaultSystemInterval);
    if (qor) {
        follow_eventinterval(qor);
        follow_refreshrate(qor);
    }
    // What start-up queued (its second phase among it) runs as soon as the loop turns.
    qorapplication_triggerscheddequeue();
    qorapplication_triggersysqelemdequeue();
}

void qorapplication_shutdown(void) {
    for (event_pump *p : g_pumps) p->set_live(false);
    {
        std::unique_lock<std::shared_mutex> hold(g_toolkit_lock);
        g_toolkit.reset();
    }
    if (!g_app) return;
    t_qorapplication *x = g_app;
    g_app = nullptr;
    if (syms().qorapplication->binding == x) syms().qorapplication->binding = nullptr;
    object_free(x);
}

void qorapplication_finishquit(void) {
    qorlogger_log(nullptr, QORLOG_LEVEL_TRACE, "qorapplication_finishquit");
    if (g_toolkit) {
        if (juce::JUCEApplicationBase::getInstance())
            juce::JUCEApplicationBase::quit();
        else
            juce::MessageManager::getInstance()->stopDispatchLoop();
        return;
    }
    g_quit.store(true);
    g_loop.wake();
}

long qorapplication_pumps_run(double max_ms) {
    const double deadline = max_ms > 0 ? steadyclock_gettime() + max_ms : std::numeric_limits<double>::infinity();
    // While the toolkit runs the main loop the pumps are its timers: its loop
    // serves them, and paints the windows and hands them the display's events.
    if (g_toolkit && toolkit_runs_here()) {
        const bool ended =
            qor::app::run_nested_loop([deadline] { return g_quit.load() || steadyclock_gettime() >= deadline; });
        // The toolkit's own loop was stopped: that is the quit.
        if (!ended) return 1;
        if (!g_quit.load()) return 0;
        g_quit.store(false);
        return 1;
    }
    if (!serve(deadline, [] { return g_quit.load(); })) return 0;
    g_quit.store(false);
    return 1;
}

void qorapplication_pumps_getintervals(double *event_ms, double *system_ms) {
    std::shared_lock<std::shared_mutex> hold(g_toolkit_lock);
    if (event_ms) *event_ms = g_toolkit ? g_toolkit->queue.getInterval() : g_queue.interval();
    if (system_ms) *system_ms = g_toolkit ? g_toolkit->sysqueue.getInterval() : g_sysqueue.interval();
}

}  // extern "C"

namespace qor::app {

// Clocks run on the timer thread in overdrive, and wait while the message
// debugger holds a message.
void poll_scheduler() {
    if (!qor::kernel::overdrive_flag() && !msg_debug_intraceloop()) sched_poll(1);
}

void install_pump_triggers() {
    sched_set_triggerschedpollmethod(qorapplication_triggerschedpoll);
    sched_set_triggerscheddequeuemethod(qorapplication_triggerscheddequeue);
    sysqelem_set_triggersysqelemdequeuemethod(qorapplication_triggersysqelemdequeue);
}

}  // namespace qor::app
