// Array boxes side by side with their std::vector counterparts, in one run:
// the time from "array <name>" at a box's left inlet to the result at a
// receiver that reads only the count, against the same work done on a
// std::vector of the same atoms. Each benchmark alternates the two and
// reports the median of each and their ratio (box over vector).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "qor/qor.h"

namespace {

// Mixed integers and floats, all distinct.
std::vector<atom> mixed(long n) {
    std::vector<atom> list(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) {
        atom &a = list[static_cast<size_t>(i)];
        if (i % 2)
            atom_setfloat(&a, static_cast<double>(i) + 0.25);
        else
            atom_setlong(&a, i);
    }
    return list;
}

symbol *register_value(const std::vector<atom> &atoms, const char *name) {
    symbol *s = gensym(name);
    arrayobj_register(atomarray_newflags(static_cast<long>(atoms.size()), const_cast<atom *>(atoms.data()), 3), &s);
    return s;
}

// The receiver: reads only the count of an array that arrives by name, or
// the integer that arrives.
struct receiver {
    object ob;
    long count;
};
void receiver_array(receiver *r, symbol *, long ac, atom *av) {
    if (ac < 1 || av[0].type != ATOM_SYM) return;
    t_atomarray *a = arrayobj_findregistered_retain(av[0].value.w_sym);
    r->count = a ? atomarray_getsize(a) : -1;
    if (a) arrayobj_release(a);
}
void receiver_int(receiver *r, t_atom_long n) { r->count = static_cast<long>(n); }

receiver *new_receiver() {
    static qorclass *c = [] {
        qorclass *k = class_new("array_bench_receiver", nullptr, nullptr, sizeof(receiver), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(receiver_array)), "array", ARG_ATOMS,
                        0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(receiver_int)), "int", ARG_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<receiver *>(object_alloc(c));
}

struct atom_equal {
    bool operator()(const atom &a, const atom &b) const {
        return a.type == b.type && std::memcmp(&a.value, &b.value, sizeof a.value) == 0;
    }
};
struct atom_hash {
    size_t operator()(const atom &a) const {
        uint64_t bits = 0;
        std::memcpy(&bits, &a.value, sizeof bits);
        return std::hash<uint64_t>()(bits * 31 + static_cast<uint64_t>(a.type));
    }
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
double time_ms(F &&f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

enum op { concat, reverse, rotate, slice, indexof, thin };
const char *const box_names[] = {"array.concat", "array.reverse", "array.rotate",
                                 "array.slice",  "array.indexof", "array.thin"};

void BM_ArrayBoxBesideVector(benchmark::State &state) {
    const auto which = static_cast<op>(state.range(0));
    const long n = static_cast<long>(state.range(1));
    const std::vector<atom> input = mixed(n);
    const std::string tag = std::to_string(which) + "_" + std::to_string(n);
    // What goes into the left inlet, and what the right inlet holds before.
    std::vector<atom> left = input, right;
    std::vector<atom> args;
    switch (which) {
        case concat:
            left.assign(input.begin(), input.begin() + n / 2);
            right.assign(input.begin() + n / 2, input.end());
            break;
        case rotate: {
            atom a;
            atom_setlong(&a, n / 3);
            args.push_back(a);
            break;
        }
        case slice: {
            atom a[2];
            atom_setlong(a, n / 4);
            atom_setlong(a + 1, n / 4 + n / 2);
            args.assign(a, a + 2);
            break;
        }
        case indexof: {
            right = input;
            left.assign(1, atom{});
            atom_setlong(&left[0], -1);  // absent
            break;
        }
        default:
            break;
    }
    symbol *left_name = register_value(left, ("bench_left_" + tag).c_str());
    symbol *right_name = right.empty() ? nullptr : register_value(right, ("bench_right_" + tag).c_str());
    auto *box = static_cast<object *>(
        object_new_typed(gensym("box"), gensym(box_names[which]), static_cast<long>(args.size()), args.data()));
    receiver *r = new_receiver();
    outlet_add(outlet_nth(box, 0), &r->ob);
    atom message;
    if (right_name) {
        atom_setsym(&message, right_name);
        object_method_typed(static_cast<object *>(inlet_nth(box, 1)), gensym("array"), 1, &message, nullptr);
    }
    atom_setsym(&message, left_name);
    symbol *array = gensym("array");

    // The vector side keeps its storage from one round to the next, as the
    // box keeps its inlet and outlet values.
    long vector_count = 0;
    std::vector<atom> in, out;
    std::unordered_set<atom, atom_hash, atom_equal> seen;
    auto vector_side = [&] {
        in.assign(left.begin(), left.end());  // the copy the box keeps of its input
        out.clear();
        switch (which) {
            case concat:
                out.assign(in.begin(), in.end());
                out.insert(out.end(), right.begin(), right.end());
                break;
            case reverse:
                out.resize(in.size());
                std::reverse_copy(in.begin(), in.end(), out.begin());
                break;
            case rotate:
                out.resize(in.size());
                std::rotate_copy(in.begin(), in.end() - (n / 3), in.end(), out.begin());
                break;
            case slice:
                out.assign(in.begin() + n / 4, in.begin() + n / 4 + n / 2);
                break;
            case indexof: {
                auto it =
                    std::find_if(right.begin(), right.end(), [&](const atom &a) { return atom_equal()(a, in[0]); });
                vector_count = it == right.end() ? -1 : static_cast<long>(it - right.begin());
                benchmark::DoNotOptimize(vector_count);
                return;
            }
            case thin: {
                seen.clear();
                for (const atom &a : in)
                    if (seen.insert(a).second) out.push_back(a);
                break;
            }
        }
        vector_count = static_cast<long>(out.size());
        benchmark::DoNotOptimize(out.data());
    };
    auto box_side = [&] { object_method_typed(box, array, 1, &message, nullptr); };

    box_side();  // storage grows once
    vector_side();
    std::vector<double> box_ms, vector_ms;
    for (auto _ : state) {
        box_ms.push_back(time_ms(box_side));
        vector_ms.push_back(time_ms(vector_side));
    }
    if (r->count != vector_count) state.SkipWithError("the box and the vector disagree");
    const double b = median(box_ms), v = median(vector_ms);
    state.counters["box_ms"] = b;
    state.counters["vector_ms"] = v;
    state.counters["ratio"] = v > 0 ? b / v : 0;
    state.counters["count"] = static_cast<double>(r->count);
    freeobject(box);
    freeobject(&r->ob);
    if (t_atomarray *a = arrayobj_findregistered_retain(left_name)) {
        arrayobj_release(a);
        arrayobj_release(a);
    }
    if (right_name)
        if (t_atomarray *a = arrayobj_findregistered_retain(right_name)) {
            arrayobj_release(a);
            arrayobj_release(a);
        }
}
BENCHMARK(BM_ArrayBoxBesideVector)
    ->ArgsProduct({{concat, reverse, rotate, slice, indexof, thin}, {100000, 1000000}})
    ->ArgNames({"op", "n"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

}  // namespace
