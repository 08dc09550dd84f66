// Headless stand-ins for what the message debugger asks of the patcher
// layer and the application:
// - the application object bound to "qorapplication": "run" runs a nested
//   loop that serves scripted events (each inside an event context of kind
//   2, as the application opens one around each event) and otherwise the
//   system and main queues, until "quit" takes its level back (or a deadline
//   passes);
// - a patcher ("jpatcher") with the attributes "tracing", "name", "filename"
//   and "project", answering "linefromobjects" from its list of cords;
// - a patch cord recording each "pulsate", with "pulsationtime" and
//   "wiretap";
// - a box recording each "pending".
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "probe_objects.h"
#include "qor/qor.h"

namespace qor::test {

// --- The application's event loop ------------------------------------------------------------------

struct standin_app {
    object ob;
    long depth;
    long runs;           // "run" calls
    long deepest;        // the deepest nesting reached
    bool timed_out;      // a run gave up at its deadline
    std::deque<std::function<void()>> *events;  // served in order by whichever run is innermost
    void *replaced;      // what "qorapplication" was bound to before
};

inline long app_run(standin_app *a) {
    const long level = ++a->depth;
    ++a->runs;
    if (level > a->deepest) a->deepest = level;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (a->depth == level) {
        if (!a->events->empty()) {
            std::function<void()> event = std::move(a->events->front());
            a->events->pop_front();
            eventcontext_begin(EVENTCONTEXT_CLASS_UI, 0, 0, nullptr);
            event();
            eventcontext_end();
            continue;
        }
        sysqelem_dequeue();
        sched_dequeue();
        if (std::chrono::steady_clock::now() > deadline) {
            a->timed_out = true;
            --a->depth;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return 0;
}

inline long app_quit(standin_app *a, long flag) {
    if (a->depth >= 1) --a->depth;
    return 0;
}

inline void app_free(standin_app *a) { delete a->events; }

inline qorclass *standin_app_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_qorapplication", nullptr, as_method(app_free), sizeof(standin_app), nullptr, 0);
        class_addmethod(k, as_method(app_run), "run", ARG_DIRECT, 0);
        class_addmethod(k, as_method(app_quit), "quit", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Makes the application object and binds "qorapplication" to it in place of
// the program's own.
inline standin_app *install_standin_app() {
    auto *a = static_cast<standin_app *>(object_alloc(standin_app_class()));
    a->events = new std::deque<std::function<void()>>;
    a->replaced = gensym("qorapplication")->binding;
    gensym("qorapplication")->binding = a;
    return a;
}

inline void uninstall_standin_app(standin_app *a) {
    gensym("qorapplication")->binding = a->replaced;
    freeobject(&a->ob);
}

// An attribute kept in the instance at the offset, with the default accessors.
inline void add_offset_attr(qorclass *k, const char *name, const char *type, long offset) {
    class_addattr(k, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, offset));
}

// --- Patch cords -----------------------------------------------------------------------------------

struct standin_cord {
    object ob;
    object *src;
    object *dst;
    long outlet;
    double pulsationtime;
    object *wiretap;
    std::vector<long> *pulses;  // each "pulsate", in order
};

inline void cord_pulsate(standin_cord *c, long mode) { c->pulses->push_back(mode); }
inline void cord_free(standin_cord *c) { delete c->pulses; }

inline qorclass *standin_cord_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_patchline", nullptr, as_method(cord_free), sizeof(standin_cord), nullptr, 0);
        class_addmethod(k, as_method(cord_pulsate), "pulsate", ARG_LONG, 0);
        add_offset_attr(k, "pulsationtime", "float64", offsetof(standin_cord, pulsationtime));
        add_offset_attr(k, "wiretap", "object", offsetof(standin_cord, wiretap));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// --- Patchers --------------------------------------------------------------------------------------

struct standin_patcher_d {
    object ob;
    char tracing;
    symbol *name;
    symbol *filename;
    object *project;
    std::vector<standin_cord *> *cords;
};

// The first cord from src's outlet to dst; the inlet is not compared.
inline void *patcher_linefromobjects(standin_patcher_d *p, object *src, object *dst, long outlet, long) {
    for (standin_cord *c : *p->cords)
        if (c->src == src && c->dst == dst && c->outlet == outlet) return c;
    return nullptr;
}

inline void patcher_d_free(standin_patcher_d *p) {
    for (standin_cord *c : *p->cords) freeobject(&c->ob);
    delete p->cords;
}

inline qorclass *standin_patcher_d_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("jpatcher", nullptr, as_method(patcher_d_free), sizeof(standin_patcher_d), nullptr, 0);
        class_addmethod(k, as_method(patcher_linefromobjects), "linefromobjects", ARG_DIRECT, 0);
        add_offset_attr(k, "tracing", "char", offsetof(standin_patcher_d, tracing));
        add_offset_attr(k, "name", "symbol", offsetof(standin_patcher_d, name));
        add_offset_attr(k, "filename", "symbol", offsetof(standin_patcher_d, filename));
        add_offset_attr(k, "project", "object", offsetof(standin_patcher_d, project));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

inline standin_patcher_d *make_standin_patcher(char tracing) {
    auto *p = static_cast<standin_patcher_d *>(object_alloc(standin_patcher_d_class()));
    p->tracing = tracing;
    p->name = gensym("");
    p->filename = gensym("");
    p->cords = new std::vector<standin_cord *>;
    return p;
}

// A cord of the patcher from src's outlet number `outlet` to dst; the patcher owns it.
inline standin_cord *add_cord(standin_patcher_d *p, object *src, object *dst, long outlet = 0) {
    auto *c = static_cast<standin_cord *>(object_alloc(standin_cord_class()));
    c->src = src;
    c->dst = dst;
    c->outlet = outlet;
    c->pulses = new std::vector<long>;
    p->cords->push_back(c);
    return c;
}

// Frees the cord as the patcher would when the user deletes it.
inline void delete_cord(standin_patcher_d *p, standin_cord *c) {
    std::erase(*p->cords, c);
    freeobject(&c->ob);
}

// --- Boxes -----------------------------------------------------------------------------------------

struct standin_box_d {
    object ob;
    std::vector<long> *pending;  // the counts told, in order
};

inline void box_pending(standin_box_d *b, void *, long count) { b->pending->push_back(count); }
inline void box_d_free(standin_box_d *b) { delete b->pending; }

inline standin_box_d *make_standin_box() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_dbgbox", nullptr, as_method(box_d_free), sizeof(standin_box_d), nullptr, 0);
        class_addmethod(k, as_method(box_pending), "pending", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *b = static_cast<standin_box_d *>(object_alloc(c));
    b->pending = new std::vector<long>;
    return b;
}

}  // namespace qor::test
