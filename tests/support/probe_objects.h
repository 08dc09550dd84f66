// Probe objects for tests of containers and the object model: each probe has
// an id, records its freeing, counts "ping" messages and records the
// notifications it receives as a client.
#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qor/qor.h"

namespace qor::test {

template <typename F>
method as_method(F *f) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

struct probe {
    object ob;
    long id;
    long pings;
    std::vector<std::string> *notes;  // "message" or "message:data" of each notification, when set
};

struct probe_log {
    std::mutex mutex;
    std::vector<long> freed;  // ids, in freeing order

    void add(long id) {
        std::lock_guard<std::mutex> g(mutex);
        freed.push_back(id);
    }
    std::vector<long> take() {
        std::lock_guard<std::mutex> g(mutex);
        std::vector<long> out;
        out.swap(freed);
        return out;
    }
};

inline probe_log &probes_freed() {
    static probe_log log;
    return log;
}

inline void probe_free(probe *p) { probes_freed().add(p->id); }

inline void *probe_ping(probe *p) {
    ++p->pings;
    return reinterpret_cast<void *>(p->id);
}

inline long probe_notify(probe *p, symbol *, symbol *msg, void *, void *data) {
    if (!p->notes) return 0;
    std::string note = msg ? msg->name : "(null)";
    if (data) {
        // Notification data of the hash tables are keys; others are shown as present.
        note += ":";
        note += std::string(static_cast<symbol *>(data)->name);
    }
    p->notes->push_back(note);
    return 0;
}

inline qorclass *probe_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_probe", nullptr, as_method(probe_free), sizeof(probe), nullptr, 0);
        class_addmethod(k, as_method(probe_ping), "ping", ARG_DIRECT, 0);
        class_addmethod(k, as_method(probe_notify), "notify", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

inline probe *make_probe(long id, std::vector<std::string> *notes = nullptr) {
    auto *p = static_cast<probe *>(object_alloc(probe_class()));
    p->id = id;
    p->notes = notes;
    return p;
}

// Serves the main thread's queue, where console rows reach the console and,
// through it, the terminal. Main thread.
inline void serve_posts() {
    for (int i = 0; i < 16; ++i) {
        sched_dequeue();
        sysqelem_dequeue();  // while the message debugger traces
    }
}

// What the call posted to the console, one line per post.
inline std::string posts_of(const std::function<void()> &call) {
    testing::internal::CaptureStderr();
    call();
    serve_posts();
    return testing::internal::GetCapturedStderr();
}

// Posts captured while the process's file-size limit is lowered: the logging
// thread may write them out before the limit is lifted and then reports its
// failed write on the console too. Those reports are left out.
inline std::string without_logger_complaints(const std::string &posted) {
    std::string ours;
    for (std::size_t at = 0, end; at < posted.size(); at = end + 1) {
        end = posted.find('\n', at);
        if (end == std::string::npos) end = posted.size();
        if (posted.compare(at, 17, "[*** LOG ERROR #0") != 0) ours += posted.substr(at, end - at + 1);
    }
    return ours;
}

inline std::string bad_object_post(const void *o) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "error: object_class_internal: bad object %x\n",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(o)));
    return buf;
}

}  // namespace qor::test
