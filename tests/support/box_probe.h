// A box object made by class name with a recorder on every outlet, all
// writing to one log as "<outlet>:selector|atom|atom..." (outlet 0 is the
// leftmost), so a test sees what went out of which outlet in which order.
#pragma once

#include <deque>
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

struct box_probe {
    console heard;
    core_table_scope scope{&heard};
    object *x = nullptr;
    std::vector<std::string> log;
    std::vector<message_recorder *> recorders;
    std::deque<std::string> tags;

    box_probe(const char *classname, std::vector<atom> args) {
        x = static_cast<object *>(
            object_new_typed(gensym("box"), gensym(classname), static_cast<long>(args.size()), args.data()));
        if (!x) return;
        for (long i = 0; i < outlet_count(x); ++i) {
            auto *r = static_cast<message_recorder *>(object_alloc(message_recorder_class()));
            r->log = &log;
            r->tag = tags.emplace_back(std::to_string(i)).c_str();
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
    std::vector<std::string> errors() { return error_texts(heard); }
};

}  // namespace qor::test
