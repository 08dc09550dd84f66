// The statistics boxes: array.min, max, mean, median, mode and stddev send
// one statistic of the numbers in an array; symbols, strings and nested
// values take no part. Only array.median carries evenmode, for the middle
// of an even count.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "objects/values/array_family.h"

using qor::kernel::as_method;
using namespace qor::objects::values;
using namespace qor::objects::values::family;

namespace {

// The values index kNames and follow the order of the name list in stats_new, so all three must be
// changed together.
enum statistic : t_atom_long { st_min, st_max, st_mean, st_median, st_mode, st_stddev };
const char *const kNames[] = {"array.min", "array.max", "array.mean", "array.median", "array.mode", "array.stddev"};
// The order matches the "Average Low High" menu built in register_array_statistics.
enum even : t_atom_long { even_average, even_low, even_high };

// Shared by both classes. The statistic is fixed at creation; evenmode is offered as an attribute
// only on the median's class and read only by median.
struct t_stats {
    object ob;
    t_atom_long statistic;
    void *outlet;
    t_atom_long evenmode;
};
qorclass *g_min = nullptr;     // every statistic but the median
qorclass *g_median = nullptr;  // the median, with evenmode

// The class must be known before allocation, so the name is checked for the median first and
// looked up in the full list afterwards. A name not in the list gives the minimum.
void *stats_new(symbol *s, long ac, atom *av) {
    const bool median = s == gensym("array.median");
    qorclass *c = median ? g_median : g_min;
    auto *x = c ? static_cast<t_stats *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    setup_box(&x->ob, false);
    // The classes are declared with no array outlet, so the box makes this plain one for its
    // numbers.
    x->outlet = outlet_new(&x->ob, nullptr);
    const long which = alias_index(s, {"array.min", "array.max", "array.mean", "array.median", "array.mode",
                                       "array.stddev"});
    x->statistic = which < 0 ? st_min : which;
    ac = list_count(ac, av);
    if (ac > 0) attr_args_process(x, static_cast<short>(ac > 32767 ? 32767 : ac), av);
    return x;
}

bool is_number(const atom &a) { return a.type == ATOM_LONG || a.type == ATOM_FLOAT; }
// Integers and floats are compared and summed as doubles. Functions that pick an element return
// the original atom, so an integer comes out as an integer.
double value_of(const atom &a) { return a.type == ATOM_LONG ? static_cast<double>(a.value.w_long) : a.value.w_float; }

atom float_atom(double f) {
    atom a;
    atom_setfloat(&a, f);
    return a;
}

// The first number strictly beyond every one before it (below for min,
// above for max), as it stands.
void extreme(const std::vector<atom> &numbers, bool max, std::vector<atom> &result) {
    double kept = max ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    const atom *best = nullptr;
    for (const atom &a : numbers) {
        const double v = value_of(a);
        // The comparison is strict, so the first of several equal numbers wins: the maximum of 3,
        // 3.0 and 1 is the integer 3. A NaN fails both tests and is not picked.
        if (max ? v > kept : v < kept) {
            kept = v;
            best = &a;
        }
    }
    // With nothing picked the result stays empty and stats_bang sends nothing.
    if (best) result.push_back(*best);
}

// Sorts the caller's vector in place, so the original order is lost afterwards. Any evenmode other
// than low or high works as the average.
void median(std::vector<atom> &numbers, t_atom_long evenmode, std::vector<atom> &result) {
    const auto n = static_cast<t_atom_long>(numbers.size());
    if (n == 0) {
        // With no numbers there is no lower or upper element: Low and High
        // send nothing, like the other statistics.
        if (evenmode != even_low && evenmode != even_high) result.push_back(float_atom(0.0));
        return;
    }
    // Scratch space for the merge sort, which needs as many atoms as there are numbers.
    std::vector<atom> buf(numbers.size());
    merge_sort(numbers.data(), buf.data(), n, simple_less);
    // Integer division finds the middle: five numbers give index 2. Four give 2 for high and 1 for
    // low, so 1 2 3 10 yields 3, 2 or the average 2.5.
    if (n % 2 == 1) {
        result.push_back(numbers[n / 2]);
    } else if (evenmode == even_high) {
        result.push_back(numbers[n / 2]);
    } else if (evenmode == even_low) {
        result.push_back(numbers[n / 2 - 1]);
    } else {
        // The average is a float even when both numbers are integers: 1 and 3 give 2.0.
        result.push_back(float_atom((value_of(numbers[n / 2]) + value_of(numbers[n / 2 - 1])) * 0.5));
    }
}

// The values of the highest count, an integer and a float of the same
// number being different values, in the order they first occur.
void mode(const std::vector<atom> &numbers, std::vector<atom> &result) {
    // The standard library has no hash for pairs. The unsigned multiplication may overflow, which
    // simply wraps and is well defined.
    struct key_hash {
        std::size_t operator()(const std::pair<long, std::uint64_t> &k) const {
            return std::hash<std::uint64_t>()(k.second * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(k.first));
        }
    };
    // Maps each value to its place in counts. The map has no order of its own, so the vector keeps
    // the order of first occurrence.
    std::unordered_map<std::pair<long, std::uint64_t>, std::size_t, key_hash> index;
    std::vector<std::pair<atom, t_atom_long>> counts;
    for (const atom &a : numbers) {
        // Type and raw bits together form the key, which keeps 1 and 1.0 apart. The copy reads
        // eight bytes, so w_float must be a 64-bit float.
        std::uint64_t bits = 0;
        if (a.type == ATOM_LONG)
            bits = static_cast<std::uint64_t>(a.value.w_long);
        else
            std::memcpy(&bits, &a.value.w_float, sizeof bits);
        // For a new value counts.size() is the slot that emplace_back fills next, so nothing may
        // be added to counts between the two steps.
        auto [at, fresh] = index.try_emplace({a.type, bits}, counts.size());
        if (fresh)
            counts.emplace_back(a, 1);
        else
            ++counts[at->second].second;
    }
    // Two passes, since the top count is known only at the end. 1 1 2 2 3 has a top count of 2 and
    // gives 1 2; if no number repeats, all of them are returned.
    t_atom_long top = 0;
    for (const auto &c : counts) top = std::max(top, c.second);
    for (const auto &c : counts)
        if (c.second == top) result.push_back(c.first);
}

// Divides by the full count, not by one less. For 2 and 4 the mean is 3, the squares add up to 2,
// and the result is 1. A single number gives 0.
void stddev(const std::vector<atom> &numbers, std::vector<atom> &result) {
    if (numbers.empty()) return;
    double sum = 0;
    for (const atom &a : numbers) sum += value_of(a);
    const double m = sum / static_cast<double>(numbers.size());
    double squares = 0;
    for (const atom &a : numbers) squares += (value_of(a) - m) * (value_of(a) - m);
    result.push_back(float_atom(std::sqrt(squares / static_cast<double>(numbers.size()))));
}

// Copies the numbers out and computes under the lock, then sends after it. The copied atoms hold
// no objects, so they stay valid once the array is free to change.
void stats_bang(t_stats *x) {
    std::vector<atom> numbers, result;
    {
        locked l(&x->ob);
        if (t_atomarray *v = l.in(0))
            for (t_atom_long i = 0; i < v->count; ++i)
                if (is_number(v->atoms[i])) numbers.push_back(v->atoms[i]);
        switch (x->statistic) {
            case st_min:
            case st_max:
                extreme(numbers, x->statistic == st_max, result);
                break;
            case st_mean: {
                double sum = 0;
                for (const atom &a : numbers) sum += value_of(a);
                // With no numbers the mean is NaN and is still sent, whereas min, max, mode and
                // stddev then send nothing.
                result.push_back(float_atom(numbers.empty() ? std::numeric_limits<double>::quiet_NaN()
                                                            : sum / static_cast<double>(numbers.size())));
                break;
            }
            case st_median:
                median(numbers, x->evenmode, result);
                break;
            case st_mode:
                mode(numbers, result);
                break;
            default:
                stddev(numbers, result);
                break;
        }
    }
    const auto n = static_cast<long>(result.size());
    if (n == 0) return;
    // Only mode can return more than one value. The limit is checked before the count is cast to a
    // short for outlet_list.
    if (n > kMaxMessageAtoms) {
        object_error(&x->ob, "array.mode: %ld values share the highest count, more than one message carries (%ld); "
                             "nothing was sent",
                     n, kMaxMessageAtoms);
        return;
    }
    // A single result goes out as a plain element, not as a list of length one.
    if (n == 1)
        send_element(x->outlet, result[0], vsyms().unknown);
    else
        outlet_list(x->outlet, nullptr, static_cast<short>(n), result.data());
}

void stats_assist(t_stats *, void *, long io, long, char *s) {
    write_name(s, io == assist_inlet ? "array in" : "result out");
}

// The clamp keeps the index inside the six names.
void stats_helpname(t_stats *x, char *s) { write_name(s, kNames[std::clamp<t_atom_long>(x->statistic, 0, 5)]); }

}  // namespace

namespace qor::objects::values {

void register_array_statistics() {
    // Registers two classes from the same functions. They differ in the evenmode attribute, which
    // is added for the median alone.
    for (bool median : {false, true}) {
        qorclass *c = declare({median ? "array.median" : "array.min", as_method(stats_new), nullptr, sizeof(t_stats),
                               args::atoms, 1, 0, as_method(stats_bang)});
        if (median && c) {
            add_attribute(c, "evenmode", "long", offsetof(t_stats, evenmode), "enumindex", "Even Length Behavior",
                          "0");
            // The menu position is the stored value, so Average, Low and High must stay in the
            // order of the enum even.
            class_attr_addattr_parse(c, "evenmode", "enumvals", gensym("atom"), 0, "Average Low High");
        }
        if (median)
            finish(g_median, c, as_method(stats_assist), as_method(stats_helpname),
                   {"array.max", "array.mean", "array.mode", "array.stddev"});
        else
            finish(g_min, c, as_method(stats_assist), as_method(stats_helpname));
    }
}

}  // namespace qor::objects::values
