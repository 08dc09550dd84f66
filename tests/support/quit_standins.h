// A stand-in for the application object bound to "qorapplication", for tests
// of the quit road: it records each "quit" it gets, with what the road had
// done by then (the receiver's "quitting" attribute, the workspace's
// might-quit state) and whether it came on the main thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "app/shell/workspace.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_interfaces.h"

namespace qor::test {

struct quit_heard {
    long flag;
    bool on_main;
    long quitting;    // the receiver's "quitting" attribute
    bool might_quit;  // the global workspace's state
    bool snapshot;    // whether it held a quit snapshot
};

struct application_standin {
    object ob;
};

inline std::mutex &quits_lock() {
    static std::mutex m;
    return m;
}
inline std::vector<quit_heard> &quits_heard() {
    static std::vector<quit_heard> v;
    return v;
}

inline std::vector<quit_heard> take_quits() {
    std::lock_guard<std::mutex> g(quits_lock());
    std::vector<quit_heard> out;
    out.swap(quits_heard());
    return out;
}

inline void application_standin_quit(application_standin *, long flag) {
    auto *ws = reinterpret_cast<t_qorworkspace *>(interface_qorworkspace_getglobal());
    auto *receiver = static_cast<object *>(gensym("qor")->binding);
    quit_heard h{flag, systhread_ismainthread() != 0, object_attr_getlong(receiver, gensym("quitting")),
                 ws && ws->might_quit, ws && ws->quit_snapshot};
    std::lock_guard<std::mutex> g(quits_lock());
    quits_heard().push_back(h);
}

// Binds a stand-in to "qorapplication" for the life of the process.
inline void install_application_standin() {
    static application_standin *x = [] {
        qorclass *c = class_new("test_qorapplication", nullptr, nullptr, sizeof(application_standin), nullptr, 0);
        class_addmethod(c, as_method(application_standin_quit), "quit", ARG_LONG, 0);
        class_register(gensym("nobox"), c);
        auto *made = static_cast<application_standin *>(object_alloc(c));
        gensym("qorapplication")->binding = made;
        return made;
    }();
    (void)x;
}

// Serves the main thread's queue until the stand-in has heard n quits or
// about five seconds have passed.
inline std::vector<quit_heard> serve_until_quits(size_t n) {
    for (int i = 0; i < 5000; ++i) {
        sched_dequeue();
        {
            std::lock_guard<std::mutex> g(quits_lock());
            if (quits_heard().size() >= n) break;
        }
        systhread_sleep(1);
    }
    return take_quits();
}

}  // namespace qor::test
