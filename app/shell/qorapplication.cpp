// The application object "qorapplication": it owns the three main-thread
// pumps (the scheduler queue, the system queue and the scheduler poll), keeps
// their intervals in step with the receiver's "eventinterval" and
// "refreshrate", runs nested loops ("run") and ends them or the application
// ("quit"). Without a toolkit the main thread serves the pumps itself.
#include <atomic>
#include <limits>

#include "app/qor_receiver.h"
#include "app/shell/event_pump.h"
#include "app/shell/shell.h"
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
// Clocks run on the timer thread in overdrive, and wait while the message
// debugger holds a message.
void serve_poll() {
    if (!qor::kernel::overdrive_flag() && !msg_debug_intraceloop()) sched_poll(1);
}

qor::app::run_loop g_loop;
event_pump g_queue(g_loop, serve_queue, kDefaultEventInterval);
event_pump g_sysqueue(g_loop, serve_sysqueue, kDefaultSystemInterval);
event_pump g_poll(g_loop, serve_poll, kDefaultEventInterval);
event_pump *const g_pumps[] = {&g_queue, &g_sysqueue, &g_poll};

// Set when the application is to quit; the loop that ends on it clears it.
std::atomic<bool> g_quit{false};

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
    const auto ms = static_cast<double>(object_attr_getlong(qor, syms().eventinterval));
    g_queue.set_interval(ms);
    g_poll.set_interval(ms);
}

void follow_refreshrate(object *qor) {
    if (!object_attr_get(qor, syms().refreshrate)) return;
    const double rate = object_attr_getfloat(qor, syms().refreshrate);
    g_sysqueue.set_interval(rate < 1.0 ? kDefaultSystemInterval : 1000.0 / rate);
}

long app_run(t_qorapplication *x) {
    const long level = ++x->depth;
    serve(std::numeric_limits<double>::infinity(), [x, level] { return x->depth != level || g_quit.load(); });
    return 0;
}

long app_quit(t_qorapplication *x, long flag) {
    qorlogger_log(nullptr, QORLOG_LEVEL_TRACE, "qorapplication_quit");
    if (x->depth > 0) {
        --x->depth;
        g_loop.wake();
    } else if (static_cast<short>(flag) != 0) {
        // The embedded browser has nothing to prepare: it would call back at once.
        qorapplication_finishquit();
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

extern "C" {

void qorapplication_triggerscheddequeue(void) { g_queue.trigger(); }
void qorapplication_triggersysqelemdequeue(void) { g_sysqueue.trigger(); }
void qorapplication_triggerschedpoll(void) { g_poll.trigger(); }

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
    g_queue.set_interval(kDefaultEventInterval);
    g_poll.set_interval(kDefaultEventInterval);
    g_sysqueue.set_interval(kDefaultSystemInterval);
    for (event_pump *p : g_pumps) p->set_live(true);
    if (qor) {
        follow_eventinterval(qor);
        follow_refreshrate(qor);
    }
    // What start-up queued (its second phase among it) runs as soon as the loop turns.
    g_queue.trigger();
    g_sysqueue.trigger();
}

void qorapplication_shutdown(void) {
    for (event_pump *p : g_pumps) p->set_live(false);
    if (!g_app) return;
    t_qorapplication *x = g_app;
    g_app = nullptr;
    if (syms().qorapplication->binding == x) syms().qorapplication->binding = nullptr;
    object_free(x);
}

void qorapplication_finishquit(void) {
    qorlogger_log(nullptr, QORLOG_LEVEL_TRACE, "qorapplication_finishquit");
    g_quit.store(true);
    g_loop.wake();
}

long qorapplication_pumps_run(double max_ms) {
    const double deadline = max_ms > 0 ? steadyclock_gettime() + max_ms : std::numeric_limits<double>::infinity();
    if (!serve(deadline, [] { return g_quit.load(); })) return 0;
    g_quit.store(false);
    return 1;
}

void qorapplication_pumps_getintervals(double *event_ms, double *system_ms) {
    if (event_ms) *event_ms = g_queue.interval();
    if (system_ms) *system_ms = g_sysqueue.interval();
}

}  // extern "C"

namespace qor::app {

void install_pump_triggers() {
    sched_set_triggerschedpollmethod(qorapplication_triggerschedpoll);
    sched_set_triggerscheddequeuemethod(qorapplication_triggerscheddequeue);
    sysqelem_set_triggersysqelemdequeuemethod(qorapplication_triggersysqelemdequeue);
}

}  // namespace qor::app
