// A box object made by class name with a recorder on every outlet, all
// writing to one log as "<outlet>:selector|atom|atom..." (outlet 0 is the
// leftmost), so a test sees what went out of which outlet in which order.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "message_recorder.h"
#include "qor/qor.h"
#include "quiet_core_table.h"

namespace qor::test {

struct tagged_recorder {
    object ob;
    std::vector<std::string> *log;
    long outlet;
};

inline void tagged_add(tagged_recorder *x, const std::string &entry) {
    if (x->log) x->log->push_back(std::to_string(x->outlet) + ":" + entry);
}
inline void tagged_bang(tagged_recorder *x) { tagged_add(x, "bang"); }
inline void tagged_int(tagged_recorder *x, t_atom_long n) { tagged_add(x, "int|" + std::to_string(n)); }
// Floats to 15 significant digits, so that near values stay apart.
inline void tagged_float(tagged_recorder *x, double f) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", f);
    tagged_add(x, std::string("float|") + buf);
}
inline void tagged_message(tagged_recorder *x, symbol *s, long argc, atom *argv) {
    std::string entry = s ? s->name : "(null)";
    for (long i = 0; i < argc; ++i) entry += "|" + recorded_atom(argv[i]);
    tagged_add(x, entry);
}

inline qorclass *tagged_recorder_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_tagged_recorder", nullptr, nullptr, sizeof(tagged_recorder), nullptr, 0);
        class_addmethod(k, as_method(tagged_bang), "bang", 0);
        class_addmethod(k, as_method(tagged_int), "int", ARG_LONG, 0);
        class_addmethod(k, as_method(tagged_float), "float", ARG_FLOAT, 0);
        class_addmethod(k, as_method(tagged_message), "list", ARG_ATOMS, 0);
        class_addmethod(k, as_method(tagged_message), "anything", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

struct box_probe {
    console heard;
    core_table_scope scope{&heard};
    object *x = nullptr;
    std::vector<std::string> log;
    std::vector<tagged_recorder *> recorders;

    box_probe(const char *classname, std::vector<atom> args) {
        x = static_cast<object *>(
            object_new_typed(gensym("box"), gensym(classname), static_cast<long>(args.size()), args.data()));
        if (!x) return;
        for (long i = 0; i < outlet_count(x); ++i) {
            auto *r = static_cast<tagged_recorder *>(object_alloc(tagged_recorder_class()));
            r->log = &log;
            r->outlet = i;
            outlet_add(outlet_nth(x, i), &r->ob);
            recorders.push_back(r);
        }
    }
    ~box_probe() {
        if (x) freeobject(x);
        for (auto *r : recorders) freeobject(&r->ob);
    }
    box_probe(const box_probe &) = delete;
    box_probe &operator=(const box_probe &) = delete;

    // A message into the left inlet.
    void send(const char *selector, std::vector<atom> args = {}) {
        object_method_typed(x, gensym(selector), static_cast<long>(args.size()), args.data(), nullptr);
    }
    // A message into inlet n (0 is the left one).
    void send_to(long n, const char *selector, std::vector<atom> args = {}) {
        if (n == 0) {
            send(selector, std::move(args));
            return;
        }
        void *in = inlet_nth(x, n);
        const std::string sel = selector;
        if (sel == "int" && args.size() == 1)
            inlet_int(in, atom_getlong(&args[0]));
        else if (sel == "float" && args.size() == 1)
            inlet_float(in, atom_getfloat(&args[0]));
        else if (sel == "bang")
            inlet_bang(in);
        else if (sel == "list")
            inlet_list(in, gensym("list"), static_cast<short>(args.size()), args.data());
        else
            inlet_anything(in, gensym(selector), static_cast<short>(args.size()), args.data());
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    std::vector<std::string> errors() {
        std::vector<std::string> e;
        for (const auto &p : heard.posts())
            if (p.kind == POST_ERROR) e.push_back(p.text);
        return e;
    }
};

}  // namespace qor::test
