// Array boxes side by side with their std::vector counterparts, in one run:
// the time from "array <name>" at a box's left inlet to the result at a
// receiver that reads only the count, against the same work done on a
// std::vector of the same atoms. Each benchmark alternates the two and
// reports the median of each and their ratio (box over vector). The boxes
// that ask the patch run beside the std algorithm with the same comparison
// or transform called through a function pointer: array.sort in its simple
// order, the patch-driven sort through [>], array.map through [* 10], and
// array.median beside std::sort of a copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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
        // Even positions hold the integer i, odd ones the float i + 0.25: mixed(4) is 0, 1.25, 2,
        // 3.25, which is also ascending.
        atom &a = list[static_cast<size_t>(i)];
        if (i % 2)
            atom_setfloat(&a, static_cast<double>(i) + 0.25);
        else
            atom_setlong(&a, i);
    }
    return list;
}

// Registers a copy-constructed array value under a name and returns that name. The symbol is
// passed by address, so what is returned is whatever stands in s after the call. Pair it with
// unregister_value.
symbol *register_value(const std::vector<atom> &atoms, const char *name) {
    symbol *s = gensym(name);
    arrayobj_register(atomarray_newflags(static_cast<long>(atoms.size()), const_cast<atom *>(atoms.data()), 3), &s);
    return s;
}

// Takes back a value registered by register_value.
void unregister_value(symbol *name) {
    // A null name is accepted, so callers can pass the name of an input they never registered.
    if (t_atomarray *a = name ? arrayobj_findregistered_retain(name) : nullptr) {
        // Two releases: the first gives back the reference the lookup just took, the second the
        // one held since registration. With one alone the array would outlive the benchmark.
        arrayobj_release(a);
        arrayobj_release(a);
    }
}

// The receiver: reads only the count of an array that arrives by name, or
// the integer that arrives.
struct receiver {
    // Must stay the first member: the memory from object_alloc is used as a receiver, and &r->ob
    // is what gets wired and freed.
    object ob;
    long count;
};
void receiver_array(receiver *r, symbol *, long ac, atom *av) {
    if (ac < 1 || av[0].type != ATOM_SYM) return;
    t_atomarray *a = arrayobj_findregistered_retain(av[0].value.w_sym);
    // A name with no array behind it is recorded as -1. The size is read before the release, while
    // the reference still keeps the array alive.
    r->count = a ? atomarray_getsize(a) : -1;
    if (a) arrayobj_release(a);
}
void receiver_int(receiver *r, t_atom_long n) { r->count = static_cast<long>(n); }

receiver *new_receiver() {
    // The class is made and registered on the first call; later benchmark runs reuse it and
    // allocate just another object.
    static qorclass *c = [] {
        qorclass *k = class_new("array_bench_receiver", nullptr, nullptr, sizeof(receiver), nullptr, 0);
        // The step through void (*)() is the generic function type that compilers let pass without
        // a warning about mismatched signatures.
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(receiver_array)), "array", ARG_ATOMS,
                        0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(receiver_int)), "int", ARG_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<receiver *>(object_alloc(c));
}

// Equality by type and raw bits, not by number: the integer 1 and the float 1.0 differ, and so do
// 0.0 and -0.0. Symbols are equal when their pointers are.
struct atom_equal {
    bool operator()(const atom &a, const atom &b) const {
        return a.type == b.type && std::memcmp(&a.value, &b.value, sizeof a.value) == 0;
    }
};
// Must agree with atom_equal: it reads the same type and value bits, so equal atoms land in the
// same bucket. Multiplying before adding the type keeps the type from simply cancelling against
// the low bits.
struct atom_hash {
    size_t operator()(const atom &a) const {
        uint64_t bits = 0;
        std::memcpy(&bits, &a.value, sizeof bits);
        return std::hash<uint64_t>()(bits * 31 + static_cast<uint64_t>(a.type));
    }
};

// Takes the samples by value, so sorting leaves the caller's list in its order of measurement. 15
// samples give index 7, the true middle; an even count gives the upper of the two middle ones; an
// empty list gives 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
double time_ms(F &&f) {
    // The steady clock never runs backwards, so a change of the system time during a round can't
    // produce a negative sample.
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The values index box_names and are passed through state.range(0), so both lists must keep the
// same order.
enum op { concat, reverse, rotate, slice, indexof, thin };
const char *const box_names[] = {"array.concat", "array.reverse", "array.rotate",
                                 "array.slice",  "array.indexof", "array.thin"};

// Prepares the input, wires the box to a receiver, warms up both sides and then times them in
// turn. Setup and cleanup stay outside the samples. A new case needs its input set up in the first
// switch and its std::vector work in the second.
void BM_ArrayBoxBesideVector(benchmark::State &state) {
    const auto which = static_cast<op>(state.range(0));
    const long n = static_cast<long>(state.range(1));
    const std::vector<atom> input = mixed(n);
    // Makes the registered names differ by case and size, such as "0_100000" for concat at 100000
    // atoms.
    const std::string tag = std::to_string(which) + "_" + std::to_string(n);
    // What goes into the left inlet, and what the right inlet holds before.
    std::vector<atom> left = input, right;
    std::vector<atom> args;
    switch (which) {
        case concat:
            // The two halves together are the input again, so the expected count is n: 50000 +
            // 50000 for n = 100000.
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
            // Start and end of the middle half: 25000 and 75000 for n = 100000, which leaves 50000
            // atoms.
            atom_setlong(a, n / 4);
            atom_setlong(a + 1, n / 4 + n / 2);
            args.assign(a, a + 2);
            break;
        }
        case indexof: {
            // Here the right side is the array to search and the left a single value to look for.
            // The mixed input holds nothing negative, so -1 is never found and the search runs
            // through all n atoms.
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
    // The right inlet is filled before the first message to the left one, and just once: the
    // rounds repeat the left message alone.
    if (right_name) {
        atom_setsym(&message, right_name);
        object_method_typed(static_cast<object *>(inlet_nth(box, 1)), gensym("array"), 1, &message, nullptr);
    }
    // The same atom now carries the left name. box_side captures it by reference, so it must not
    // change again before the last round.
    atom_setsym(&message, left_name);
    symbol *array = gensym("array");

    // The vector side keeps its storage from one round to the next, as the
    // box keeps its inlet and outlet values.
    long vector_count = 0;
    std::vector<atom> in, out;
    std::unordered_set<atom, atom_hash, atom_equal> seen;
    // All storage is captured by reference and cleared, not rebuilt, so after the warm-up call the
    // vectors reuse their memory.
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
                // The last n / 3 atoms move to the front: with n = 6, 0 1 2 3 4 5 becomes 4 5 0 1
                // 2 3.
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
                // Leaves early because the result is an index, not a length; falling through would
                // overwrite it with the size of out, which is 0 here.
                return;
            }
            case thin: {
                // insert reports true for the first sight of an atom, so the first of equal atoms
                // is kept, in input order. The mixed input has no duplicates, so the set grows to
                // n entries and out keeps them all.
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
    // Both sides run inside one iteration, so the library's own time column is their sum. The
    // separate figures are in the counters.
    for (auto _ : state) {
        box_ms.push_back(time_ms(box_side));
        vector_ms.push_back(time_ms(vector_side));
    }
    // Compares the counts of the last round, not the atoms, so a different order would go
    // unnoticed. For indexof both must be -1. The error doesn't return, so the cleanup below still
    // runs.
    if (r->count != vector_count) state.SkipWithError("the box and the vector disagree");
    const double b = median(box_ms), v = median(vector_ms);
    state.counters["box_ms"] = b;
    state.counters["vector_ms"] = v;
    state.counters["ratio"] = v > 0 ? b / v : 0;
    state.counters["count"] = static_cast<double>(r->count);
    // The box goes before the receiver its outlet is connected to.
    freeobject(box);
    freeobject(&r->ob);
    unregister_value(left_name);
    unregister_value(right_name);
}
BENCHMARK(BM_ArrayBoxBesideVector)
    ->ArgsProduct({{concat, reverse, rotate, slice, indexof, thin}, {100000, 1000000}})
    ->ArgNames({"op", "n"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

// --- The boxes that ask the patch, and the median --------------------------------------------------------

// The simple ascending order of array.sort for numbers (symbols and strings
// sort before them), called through a pointer as a patch's rule would be.
bool number_less(const atom &a, const atom &b) {
    // An atom that is not an integer is read as a float, so the input must hold numbers alone.
    // Integers up to 2^53 convert to double exactly, far above the sizes used here.
    auto v = [](const atom &x) { return x.type == ATOM_LONG ? static_cast<double>(x.value.w_long) : x.value.w_float; };
    return v(a) < v(b);
}
// The pointer itself is volatile: it is loaded again for each call, which keeps the compiler from
// seeing through it and inlining the comparison. g_times below works the same way.
bool (*volatile g_less)(const atom &, const atom &) = number_less;
t_atom_long times_ten(t_atom_long v) { return v * 10; }
t_atom_long (*volatile g_times)(t_atom_long) = times_ten;

// The comparisons the box's bottom-up merge makes on the input: its number
// of questions.
long merge_questions(std::vector<atom> a) {
    std::vector<atom> buf(a.size());
    long asked = 0;
    const long n = static_cast<long>(a.size());
    // Runs of length k are merged in pairs into runs of 2k until a pass needs at most one merge.
    // For n = 5 the passes make 3, 2 and 1 merges; merges starts at 2 just to enter the loop. An
    // empty list ends after one pass with no questions.
    for (long k = 1, merges = 2; merges > 1; k *= 2) {
        merges = 0;
        long o = 0;
        for (long start = 0; start < n; start += 2 * k) {
            ++merges;
            // The clamps cut the last runs at n. For n = 5, k = 1 and start = 4 the right run is
            // empty, so atom 4 is copied over without a question.
            long i = start, iend = std::min(start + k, n), j = iend, jend = std::min(iend + k, n);
            while (i < iend && j < jend) {
                ++asked;
                // The right atom goes first only when it is strictly less, so equal atoms keep
                // their order. Asking the other way round would change both that and the count.
                buf[static_cast<size_t>(o++)] = number_less(a[static_cast<size_t>(j)], a[static_cast<size_t>(i)])
                                                    ? a[static_cast<size_t>(j++)]
                                                    : a[static_cast<size_t>(i++)];
            }
            while (i < iend) buf[static_cast<size_t>(o++)] = a[static_cast<size_t>(i++)];
            while (j < jend) buf[static_cast<size_t>(o++)] = a[static_cast<size_t>(j++)];
        }
        // Each pass fills buf completely, so after the swap a holds the longer runs for the next
        // pass.
        a.swap(buf);
    }
    return asked;
}

// Shuffled mixed numbers, the same every run.
std::vector<atom> shuffled(long n) {
    std::vector<atom> list = mixed(n);
    uint64_t state = 66;
    // Walks down from the end and swaps each place with one at or below it, so nothing is lost or
    // doubled. The index comes from the upper bits of the state, as the low bits of such a
    // generator repeat quickly; the unsigned arithmetic wraps by definition.
    for (long i = n - 1; i > 0; --i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        std::swap(list[static_cast<size_t>(i)], list[static_cast<size_t>((state >> 33) % static_cast<uint64_t>(i + 1))]);
    }
    return list;
}

// Keeps the number itself, for the median. Integer and float messages both end up in value as a
// double, so the box may answer with either. As in receiver, ob must come first.
struct float_receiver {
    object ob;
    double value;
};
void float_receiver_float(float_receiver *r, double f) { r->value = f; }
void float_receiver_int(float_receiver *r, t_atom_long n) { r->value = static_cast<double>(n); }

// The values index job_names, so the order of the two must match.
enum job_op { simple_sort, patch_sort, patch_map, median_of };
const char *const job_names[] = {"simple_sort", "patch_sort", "patch_map", "median"};

void BM_ArrayJobBesideStd(benchmark::State &state) {
    const auto which = static_cast<job_op>(state.range(0));
    const long n = static_cast<long>(state.range(1));
    std::vector<atom> input = shuffled(n);
    // The transform reads w_long from each atom, so the mixed floats are replaced by plain
    // integers; a float's bits would otherwise be taken for an integer.
    if (which == patch_map)
        for (long i = 0; i < n; ++i) atom_setlong(&input[static_cast<size_t>(i)], i);
    const std::string tag = std::string(job_names[which]) + "_" + std::to_string(n);
    symbol *name = register_value(input, ("bench_job_" + tag).c_str());
    // simple_sort and patch_sort use the same class; they differ in the @simple argument and in
    // the helper box wired below.
    const char *cls = which == median_of ? "array.median" : which == patch_map ? "array.map" : "array.sort";
    std::vector<atom> args;
    if (which == simple_sort) {
        atom a[2];
        atom_setsym(a, gensym("@simple"));
        atom_setlong(a + 1, 1);
        args.assign(a, a + 2);
    }
    auto *box = static_cast<object *>(
        object_new_typed(gensym("box"), gensym(cls), static_cast<long>(args.size()), args.data()));
    object *helper = nullptr;
    if (which == patch_sort) {
        helper = static_cast<object *>(object_new_typed(gensym("box"), gensym(">"), 0, nullptr));
        // A loop through the patch: outlets 1 and 2 feed the two inlets of [>], and its answer
        // returns to the box's inlet 1.
        outlet_add(outlet_nth(box, 1), helper);
        outlet_add(outlet_nth(box, 2), static_cast<object *>(inlet_nth(helper, 1)));
        outlet_add(outlet_nth(helper, 0), static_cast<object *>(inlet_nth(box, 1)));
    } else if (which == patch_map) {
        atom ten;
        // The same factor as times_ten, so both sides do the same multiplication.
        atom_setlong(&ten, 10);
        helper = static_cast<object *>(object_new_typed(gensym("box"), gensym("*"), 1, &ten));
        outlet_add(outlet_nth(box, 1), helper);
        outlet_add(outlet_nth(helper, 0), static_cast<object *>(inlet_nth(box, 1)));
    }
    receiver *r = new_receiver();
    static qorclass *fc = [] {
        qorclass *k = class_new("array_bench_float_receiver", nullptr, nullptr, sizeof(float_receiver), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(float_receiver_float)), "float",
                        ARG_FLOAT, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(float_receiver_int)), "int", ARG_LONG,
                        0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *fr = static_cast<float_receiver *>(object_alloc(fc));
    // One of the two receivers is wired, depending on whether the result is a number or an array.
    // The other stays idle but is freed all the same.
    outlet_add(outlet_nth(box, 0), which == median_of ? &fr->ob : &r->ob);
    atom message;
    atom_setsym(&message, name);
    symbol *array = gensym("array");

    std::vector<atom> copy;
    std::vector<t_atom_long> mapped;
    double vector_median = 0;
    auto vector_side = [&] {
        // Copied afresh each round: sorting in place would hand the next round sorted input. It
        // also leaves input as it was for merge_questions at the end.
        copy.assign(input.begin(), input.end());
        switch (which) {
            case simple_sort:
            case patch_sort:
                // The lambda matters: it reads g_less at each comparison, while passing the
                // pointer itself would load it once for the whole sort.
                std::stable_sort(copy.begin(), copy.end(), [](const atom &a, const atom &b) { return g_less(a, b); });
                break;
            case patch_map:
                mapped.resize(copy.size());
                std::transform(copy.begin(), copy.end(), mapped.begin(),
                               [](const atom &a) { return g_times(a.value.w_long); });
                break;
            case median_of: {
                std::sort(copy.begin(), copy.end(), [](const atom &a, const atom &b) { return g_less(a, b); });
                // The mean of the two middle atoms, which suits an even count of at least 2; with
                // fewer atoms the first index would wrap around. For n = 1000000 these are places
                // 499999 and 500000, holding 499999.25 and 500000, so the median is 499999.625.
                const atom &lo = copy[copy.size() / 2 - 1], &hi = copy[copy.size() / 2];
                auto v = [](const atom &x) {
                    return x.type == ATOM_LONG ? static_cast<double>(x.value.w_long) : x.value.w_float;
                };
                vector_median = (v(lo) + v(hi)) * 0.5;
                break;
            }
        }
        benchmark::DoNotOptimize(copy.data());
        benchmark::DoNotOptimize(mapped.data());
    };
    auto box_side = [&] { object_method_typed(box, array, 1, &message, nullptr); };

    // One untimed round each, so that first-time growth of storage stays out of the samples.
    box_side();
    vector_side();
    std::vector<double> box_ms, vector_ms;
    for (auto _ : state) {
        box_ms.push_back(time_ms(box_side));
        vector_ms.push_back(time_ms(vector_side));
    }
    // The median is compared exactly, which works because its eighths have an exact double form.
    // The other jobs compare just the number of atoms with n.
    if (which == median_of ? fr->value != vector_median : r->count != n)
        state.SkipWithError("the box and the std algorithm disagree");
    const double b = median(box_ms), v = median(vector_ms);
    state.counters["box_ms"] = b;
    state.counters["std_ms"] = v;
    state.counters["ratio"] = v > 0 ? b / v : 0;
    if (which == patch_sort || which == patch_map) {
        // A map asks once per atom. For the sort the questions are counted here, after the timing,
        // by replaying the merges on the same input.
        const long questions = which == patch_sort ? merge_questions(input) : n;
        state.counters["questions"] = static_cast<double>(questions);
        // Milliseconds times 1e6 are nanoseconds: 2 ms over 100000 questions is 20 ns each.
        state.counters["box_ns_per_question"] = b * 1e6 / static_cast<double>(questions);
        state.counters["std_ns_per_question"] = v * 1e6 / static_cast<double>(questions);
    }
    freeobject(box);
    if (helper) freeobject(helper);
    freeobject(&r->ob);
    freeobject(&fr->ob);
    unregister_value(name);
}
BENCHMARK(BM_ArrayJobBesideStd)
    ->Args({simple_sort, 100000})
    ->Args({simple_sort, 1000000})
    ->Args({patch_sort, 100000})
    ->Args({patch_map, 1000000})
    ->Args({median_of, 1000000})
    ->ArgNames({"op", "n"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);


// --- Boxes that compute or draw arrays ------------------------------------------------------------------

// array.expr "$f1 * 2 + $f2" over two arrays of floats beside the same
// expression's expr_eval called in a plain loop on the same values (the
// engine's own cost); array.random with urn beside the same draws without it.
enum make_op { expr_over, urn_draw };
// Indexed by make_op, so the order must match it.
const char *const make_names[] = {"expr", "urn"};

void BM_ArrayMakeBesideEngine(benchmark::State &state) {
    const auto which = static_cast<make_op>(state.range(0));
    const long n = static_cast<long>(state.range(1));
    const std::string tag = std::string(make_names[which]) + "_" + std::to_string(n);
    receiver *r = new_receiver();
    // Each case fills just some of these; the rest stay null, and the cleanup relies on that.
    object *box = nullptr, *anchor_box = nullptr, *expression = nullptr;
    symbol *left = nullptr, *right = nullptr;
    std::vector<atom> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    std::vector<atom> text;
    // Turns words into atoms as a box's text would be: a word that strtoll reads to its end
    // becomes an integer, anything else a symbol. "2" gives the integer 2, "$f1" a symbol, and
    // "0.5" would be a symbol too, as parsing stops at the point.
    auto words = [](std::initializer_list<const char *> w) {
        std::vector<atom> out;
        for (const char *s : w) {
            atom x;
            char *end = nullptr;
            const long long v = std::strtoll(s, &end, 10);
            if (*end == 0)
                atom_setlong(&x, v);
            else
                atom_setsym(&x, gensym(s));
            out.push_back(x);
        }
        return out;
    };
    if (which == expr_over) {
        // The two ramps cancel: i * 0.5 * 2 + (n - i) is n for each element. With n = 1000000 and
        // i = 10 that is 5 * 2 + 999990 = 1000000.
        for (long i = 0; i < n; ++i) {
            atom_setfloat(&a[static_cast<size_t>(i)], static_cast<double>(i) * 0.5);
            atom_setfloat(&b[static_cast<size_t>(i)], static_cast<double>(n - i));
        }
        left = register_value(a, ("bench_make_left_" + tag).c_str());
        right = register_value(b, ("bench_make_right_" + tag).c_str());
        text = words({"$f1", "*", "2", "+", "$f2"});
        box = static_cast<object *>(
            object_new_typed(gensym("box"), gensym("array.expr"), static_cast<long>(text.size()), text.data()));
        // The same atoms are given to the engine directly, so both sides evaluate one and the same
        // expression.
        expression = expr_new(static_cast<long>(text.size()), text.data(), nullptr);
        atom name;
        atom_setsym(&name, right);
        // Sets the right operand once, before any message reaches the left inlet.
        object_method_typed(inlet_nth(box, 1), gensym("array"), 1, &name, nullptr);
    } else {
        const std::string len = std::to_string(n);
        // Both boxes get the same length, bounds and seed and differ in @urn alone, so the ratio
        // shows what urn costs.
        std::vector<atom> urn = words({len.c_str(), "0", "1000000000", "@seed", "9", "@urn", "1"});
        std::vector<atom> plain = words({len.c_str(), "0", "1000000000", "@seed", "9"});
        box = static_cast<object *>(
            object_new_typed(gensym("box"), gensym("array.random"), static_cast<long>(urn.size()), urn.data()));
        anchor_box = static_cast<object *>(
            object_new_typed(gensym("box"), gensym("array.random"), static_cast<long>(plain.size()), plain.data()));
    }
    outlet_add(outlet_nth(box, 0), &r->ob);
    atom message;
    // left is null in the urn case, where this message is never sent: box_side bangs the box
    // instead.
    atom_setsym(&message, left);
    auto box_side = [&] {
        if (which == expr_over)
            object_method_typed(box, gensym("array"), 1, &message, nullptr);
        else
            object_method(box, gensym("bang"));
    };
    double sum = 0;
    auto anchor_side = [&] {
        if (which == urn_draw) {
            object_method(anchor_box, gensym("bang"));
            return;
        }
        atom args[2], result;
        // Reset each round, as sum lives outside the lambda and would otherwise carry over.
        sum = 0;
        for (long i = 0; i < n; ++i) {
            args[0] = a[static_cast<size_t>(i)];
            args[1] = b[static_cast<size_t>(i)];
            expr_eval(expression, 2, args, &result);
            // Adding up the results gives each evaluation a use; DoNotOptimize on the sum then
            // keeps the loop from being dropped.
            sum += result.value.w_float;
        }
        benchmark::DoNotOptimize(sum);
    };
    box_side();
    anchor_side();
    std::vector<double> box_ms, anchor_ms;
    for (auto _ : state) {
        box_ms.push_back(time_ms(box_side));
        anchor_ms.push_back(time_ms(anchor_side));
    }
    // Checks the box's count alone; the anchor's results are not compared.
    if (r->count != n) state.SkipWithError("the box made fewer elements");
    const double bm = median(box_ms), am = median(anchor_ms);
    state.counters["box_ms"] = bm;
    state.counters["anchor_ms"] = am;
    state.counters["ratio"] = am > 0 ? bm / am : 0;
    state.counters["ns_per_element"] = bm * 1e6 / static_cast<double>(n);
    freeobject(box);
    if (anchor_box) freeobject(anchor_box);
    // The expression was made by expr_new and is not a box, so it is released with object_free.
    if (expression) object_free(expression);
    freeobject(&r->ob);
    // Both names are null in the urn case, which unregister_value accepts.
    unregister_value(left);
    unregister_value(right);
}
BENCHMARK(BM_ArrayMakeBesideEngine)
    ->Args({expr_over, 1000000})
    ->Args({urn_draw, 100000})
    ->Args({urn_draw, 1000000})
    ->ArgNames({"op", "n"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

}  // namespace

