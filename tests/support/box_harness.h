// A box made by class name with a recorder on each of its outlets; all of
// them write into one log, "outlet:message" (outlets counted from 0, an int
// as "0:int|7"), so the order of outputs across outlets shows. The console
// is recorded while the box lives.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "message_recorder.h"
#include "qor/qor.h"
#include "quiet_core_table.h"

namespace qor::test {

// The texts of the errors the console heard, in order.
inline std::vector<std::string> error_texts(console &heard) {
    std::vector<std::string> e;
    for (const auto &p : heard.posts())
        if (p.kind == POST_ERROR) e.push_back(p.text);
    return e;
}

// The atoms of a typed text, one per word: integers and floats (words with
// a point) as numbers, the rest as symbols.
inline std::vector<atom> words(const std::string &text) {
    std::vector<atom> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string w = text.substr(at, end - at);
        at = end + 1;
        if (w.empty()) continue;
        atom a{};
        char *stop = nullptr;
        const bool numeric = w.find_first_not_of("-0123456789.e") == std::string::npos && w != "-" && w != ".";
        if (numeric && w.find_first_of(".e") == std::string::npos) {
            const long long v = std::strtoll(w.c_str(), &stop, 10);
            if (*stop == 0) {
                atom_setlong(&a, v);
                out.push_back(a);
                continue;
            }
        } else if (numeric) {
            const double v = std::strtod(w.c_str(), &stop);
            if (*stop == 0) {
                atom_setfloat(&a, v);
                out.push_back(a);
                continue;
            }
        }
        atom_setsym(&a, gensym(w.c_str()));
        out.push_back(a);
    }
    return out;
}

// A direct method call with the eight arguments the kernel reads.
inline void *call(object *x, const char *selector, void *a = nullptr, void *b = nullptr, void *c = nullptr,
                  void *d = nullptr) {
    return object_method(x, gensym(selector), a, b, c, d, nullptr, nullptr, nullptr, nullptr);
}

// A method that answers in a result atom, called as a script calls it.
inline t_qor_err call_returning(object *x, const char *selector, std::vector<atom> args, atom *rv) {
    return object_method_typed(x, gensym(selector), static_cast<long>(args.size()),
                               args.empty() ? nullptr : args.data(), rv);
}

struct test_box {
    console heard;
    core_table_scope scope{&heard};
    object *x = nullptr;
    std::vector<std::string> log;
    std::vector<message_recorder *> recorders;
    std::deque<std::string> tags;

    test_box(const char *cls, std::vector<atom> args) {
        x = static_cast<object *>(object_new_typed(gensym("box"), gensym(cls), static_cast<long>(args.size()),
                                                   args.empty() ? nullptr : args.data()));
        if (!x) return;
        for (long i = 0, n = outlet_count(x); i < n; ++i) {
            auto *r = static_cast<message_recorder *>(object_alloc(message_recorder_class()));
            r->log = &log;
            r->tag = tags.emplace_back(std::to_string(i)).c_str();
            outlet_add(outlet_nth(x, i), &r->ob);
            recorders.push_back(r);
        }
    }
    test_box(const char *cls, const std::string &text) : test_box(cls, words(text)) {}
    explicit test_box(const char *cls) : test_box(cls, std::vector<atom>{}) {}
    ~test_box() {
        if (x) freeobject(x);
        for (auto *r : recorders) freeobject(&r->ob);
    }
    test_box(const test_box &) = delete;
    test_box &operator=(const test_box &) = delete;

    // A message into inlet k (0 the left one).
    void send(long k, const char *selector, std::vector<atom> args = {}) {
        object *to = k == 0 ? x : static_cast<object *>(inlet_nth(x, k));
        ASSERT_NE(to, nullptr) << "no inlet " << k;
        object_method_typed(to, gensym(selector), static_cast<long>(args.size()), args.empty() ? nullptr : args.data(),
                            nullptr);
    }
    void send(const char *selector, std::vector<atom> args = {}) { send(0, selector, std::move(args)); }
    void send_to(long k, const char *selector, std::vector<atom> args = {}) { send(k, selector, std::move(args)); }
    // A typed text into inlet k: its first word is the selector.
    void say(long k, const std::string &text) {
        std::vector<atom> w = words(text);
        if (w.empty()) return;
        if (w[0].type == ATOM_SYM) {
            send(k, w[0].value.w_sym->name, std::vector<atom>(w.begin() + 1, w.end()));
        } else {
            const char *sel = w.size() > 1 ? "list" : (w[0].type == ATOM_LONG ? "int" : "float");
            send(k, sel, w);
        }
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    std::vector<std::string> errors() { return error_texts(heard); }
};

// The same harness under the name some tests know it by.
using box_probe = test_box;

}  // namespace qor::test
