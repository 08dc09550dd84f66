// A receiver that records every message it gets as "selector|atom|atom..."
// (an int as "int|7"), and a sender whose outlet leads to it. For tests of
// objects and helpers that send out of outlets. And a listener that records
// the notifications it hears as text.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "probe_objects.h"
#include "qor/qor.h"

namespace qor::test {

struct message_recorder {
    object ob;
    std::vector<std::string> *log;
    const char *tag;  // when set, entries read "tag:selector|..."
};

inline std::string recorded_atom(const atom &a) {
    char buf[64];
    switch (a.type) {
        case ATOM_LONG: return std::to_string(a.value.w_long);
        case ATOM_FLOAT:
            if (std::isnan(a.value.w_float)) return "nan";  // whatever its sign
            std::snprintf(buf, sizeof buf, "%g", a.value.w_float);
            return buf;
        case ATOM_SYM: return a.value.w_sym ? a.value.w_sym->name : "(null)";
        case ATOM_OBJ: return std::string("<") + (a.value.w_obj ? object_classname(a.value.w_obj)->name : "null") + ">";
        default: return "?";
    }
}

inline void recorder_add(message_recorder *x, const std::string &entry) {
    if (x->log) x->log->push_back(x->tag ? std::string(x->tag) + ":" + entry : entry);
}
inline void recorder_bang(message_recorder *x) { recorder_add(x, "bang"); }
inline void recorder_int(message_recorder *x, t_atom_long n) { recorder_add(x, "int|" + std::to_string(n)); }
inline void recorder_float(message_recorder *x, double f) {
    atom a;
    atom_setfloat(&a, f);
    recorder_add(x, "float|" + recorded_atom(a));
}
inline void recorder_message(message_recorder *x, symbol *s, long argc, atom *argv) {
    std::string entry = s ? s->name : "(null)";
    for (long i = 0; i < argc; ++i) entry += "|" + recorded_atom(argv[i]);
    recorder_add(x, entry);
}

inline qorclass *message_recorder_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_message_recorder", nullptr, nullptr, sizeof(message_recorder), nullptr, 0);
        class_addmethod(k, as_method(recorder_bang), "bang", 0);
        class_addmethod(k, as_method(recorder_int), "int", ARG_LONG, 0);
        class_addmethod(k, as_method(recorder_float), "float", ARG_FLOAT, 0);
        class_addmethod(k, as_method(recorder_message), "list", ARG_ATOMS, 0);
        class_addmethod(k, as_method(recorder_message), "anything", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A recorder listening to an outlet for a scope: the outlet of its own
// sender (out), or an outlet given to it.
struct recorded_outlet {
    std::vector<std::string> log;
    message_recorder *rec;
    message_recorder *owner = nullptr;
    void *out;
    void *listened;

    explicit recorded_outlet(void *outlet = nullptr) {
        rec = static_cast<message_recorder *>(object_alloc(message_recorder_class()));
        rec->log = &log;
        if (!outlet) {
            owner = static_cast<message_recorder *>(object_alloc(message_recorder_class()));
            owner->log = nullptr;
            outlet = outlet_new(owner, nullptr);
        }
        out = outlet;
        listened = outlet;
        outlet_add(outlet, &rec->ob);
    }
    ~recorded_outlet() {
        if (owner)
            freeobject(&owner->ob);
        else
            outlet_rm(listened, &rec->ob);
        freeobject(&rec->ob);
    }
    recorded_outlet(const recorded_outlet &) = delete;
    recorded_outlet &operator=(const recorded_outlet &) = delete;
    std::vector<std::string> take() {
        std::vector<std::string> out_log;
        out_log.swap(log);
        return out_log;
    }
};

// A listener that records, as text, the notifications of the objects it is
// attached to: the message, and for "attr_modified" the attribute's name
// after a space ("attr_modified title").
struct note_listener {
    object ob;
    std::vector<std::string> *notes;
};

inline t_qor_err note_listener_notify(note_listener *x, symbol *, symbol *msg, object *, void *data) {
    std::string note = msg->name;
    if (msg == gensym("attr_modified") && data)
        note += std::string(" ") + static_cast<symbol *>(object_method(data, gensym("getname")))->name;
    if (x->notes) x->notes->push_back(note);
    return 0;
}

inline qorclass *note_listener_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("lt_notes", nullptr, nullptr, sizeof(note_listener), nullptr, 0);
        class_addmethod(k, as_method(note_listener_notify), "notify", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

}  // namespace qor::test
