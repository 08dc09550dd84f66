// A string box with a text recorder on each outlet: string and array values
// sent by name are recorded by their contents at the moment they arrive.
// Entries: "0'text'" a string value from outlet 0, "1[a,b]" an array value
// (strings by their text, nested arrays in brackets), "0:7" an int, "0:sel a b" any other message
// ("0:list 1 2" a list).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "box_harness.h"
#include "message_recorder.h"
#include "qor/qor.h"
#include "string_text.h"

namespace qor::test {

struct text_recorder {
    object ob;
    std::vector<std::string> *log;
    long tag;
};

inline void text_recorder_add(text_recorder *x, const std::string &entry) {
    if (x->log) x->log->push_back(std::to_string(x->tag) + entry);
}

inline void text_recorder_string(text_recorder *x, symbol *, long ac, atom *av) {
    std::string entry = "<bad>";
    if (ac == 1 && av[0].type == ATOM_SYM)
        if (t_string *s = stringobj_findregistered_retain(av[0].value.w_sym)) {
            entry = locked_text(s);
            stringobj_release(s);
        }
    text_recorder_add(x, "'" + entry + "'");
}

// An array's elements: strings by their text, nested arrays in brackets.
inline std::string array_entry(t_atomarray *a) {
    std::string entry = "[";
    atomarray_rdlock(a);
    for (long i = 0; i < a->count; ++i) {
        if (i) entry += ",";
        const atom &e = a->atoms[i];
        if (e.type == ATOM_OBJ && e.value.w_obj && object_classname(e.value.w_obj) == gensym("string"))
            entry += locked_text(reinterpret_cast<t_string *>(e.value.w_obj));
        else if (e.type == ATOM_OBJ && e.value.w_obj && object_classname(e.value.w_obj) == gensym("atomarray"))
            entry += array_entry(reinterpret_cast<t_atomarray *>(e.value.w_obj));
        else
            entry += recorded_atom(e);
    }
    atomarray_rdunlock(a);
    return entry + "]";
}

inline void text_recorder_array(text_recorder *x, symbol *, long ac, atom *av) {
    std::string entry = "[]";
    if (ac == 1 && av[0].type == ATOM_SYM)
        if (t_atomarray *a = arrayobj_findregistered_retain(av[0].value.w_sym)) {
            entry = array_entry(a);
            arrayobj_release(a);
        }
    text_recorder_add(x, entry);
}

inline void text_recorder_int(text_recorder *x, t_atom_long n) { text_recorder_add(x, ":" + std::to_string(n)); }
inline void text_recorder_float(text_recorder *x, double f) {
    atom a;
    atom_setfloat(&a, f);
    text_recorder_add(x, ":" + recorded_atom(a));
}
inline void text_recorder_message(text_recorder *x, symbol *s, long ac, atom *av) {
    std::string entry = ":" + std::string(s ? s->name : "(null)");
    for (long i = 0; i < ac; ++i) entry += " " + recorded_atom(av[i]);
    text_recorder_add(x, entry);
}

inline qorclass *text_recorder_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_text_recorder", nullptr, nullptr, sizeof(text_recorder), nullptr, 0);
        class_addmethod(k, as_method(text_recorder_string), "string", ARG_ATOMS, 0);
        class_addmethod(k, as_method(text_recorder_array), "array", ARG_ATOMS, 0);
        class_addmethod(k, as_method(text_recorder_int), "int", ARG_LONG, 0);
        class_addmethod(k, as_method(text_recorder_float), "float", ARG_FLOAT, 0);
        class_addmethod(k, as_method(text_recorder_message), "list", ARG_ATOMS, 0);
        class_addmethod(k, as_method(text_recorder_message), "anything", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

struct string_probe : test_box {
    std::vector<std::string> got;
    std::vector<text_recorder *> texts;

    string_probe(const char *cls, std::vector<atom> args) : test_box(cls, std::move(args)) { attach(); }
    string_probe(const char *cls, const std::string &args) : test_box(cls, args) { attach(); }
    explicit string_probe(const char *cls) : test_box(cls) { attach(); }
    ~string_probe() {
        if (x) freeobject(x);
        x = nullptr;
        for (auto *r : texts) freeobject(&r->ob);
    }

    void attach() {
        if (!x) return;
        for (long i = 0, n = outlet_count(x); i < n; ++i) {
            auto *r = static_cast<text_recorder *>(object_alloc(text_recorder_class()));
            r->log = &got;
            r->tag = i;
            outlet_add(outlet_nth(x, i), &r->ob);
            texts.push_back(r);
        }
    }

    // Exact text (any bytes but zero) into inlet k, as a string value sent
    // by name.
    void put(long k, const std::string &text) {
        symbol *name = nullptr;
        t_string *s = stringobj_register(string_new_lock(text.c_str()), &name);
        ASSERT_NE(s, nullptr);
        atom a;
        atom_setsym(&a, name);
        send(k, "string", {a});
        stringobj_release(s);
    }

    std::vector<std::string> results() {
        std::vector<std::string> out;
        out.swap(got);
        log.clear();
        return out;
    }
};

// Tables of cases for string boxes: each row makes a box, gives it inputs
// (exact text sent as a string value, or a typed message) and expects what
// its outlets send, with no error on the console.
struct string_step {
    long inlet;
    std::string what;
    bool typed;
};
inline string_step txt(std::string s, long k = 0) { return {k, std::move(s), false}; }
inline string_step msg(std::string s, long k = 0) { return {k, std::move(s), true}; }

struct string_case {
    const char *box;
    std::string args;
    std::vector<string_step> steps;
    std::vector<std::string> expect;
};

inline void run_string_cases(const std::vector<string_case> &rows) {
    for (const string_case &r : rows) {
        std::string trace = std::string(r.box) + " " + r.args + ":";
        for (const string_step &s : r.steps) trace += " [" + std::to_string(s.inlet) + "] " + s.what;
        SCOPED_TRACE(trace);
        string_probe p(r.box, r.args);
        ASSERT_NE(p.x, nullptr);
        for (const string_step &s : r.steps) {
            if (s.typed)
                p.say(s.inlet, s.what);
            else
                p.put(s.inlet, s.what);
        }
        EXPECT_EQ(p.results(), r.expect);
        EXPECT_TRUE(p.errors().empty()) << p.errors()[0];
    }
}

}  // namespace qor::test
