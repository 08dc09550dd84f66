// The built-in functions of the expression language. Each takes its
// evaluated arguments and writes its result; errors are posted from the
// expression.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "kernel/foundation/atoms.h"
#include "objects/expr_lang.h"

namespace qor::expr {

namespace {

using value = t_ex_ex;


// --- Numbers -------------------------------------------------------------------------------------

// min and max: the chosen argument with its own type; on a tie the second.
bool less(const value &a, const value &b) {
    // Two non-floats compare as 64-bit integers, which stays exact beyond 2^53; a single float
    // moves both to doubles.
    if (a.ex_type != EX_FLT && b.ex_type != EX_FLT) return a.ex_cont.v_long < b.ex_cont.v_long;
    return to_double(a) < to_double(b);
}
// The copy keeps the type of the chosen argument, so min(3, 3.0) gives 3.0. A comparison with
// not-a-number is false, which also picks the second argument.
void fn_min(long, value *a, value *r, object *) { *r = less(a[0], a[1]) ? a[0] : a[1]; }
void fn_max(long, value *a, value *r, object *) { *r = less(a[1], a[0]) ? a[0] : a[1]; }

void fn_int(long, value *a, value *r, object *) { set_int(r, to_long(a[0])); }
void fn_float(long, value *a, value *r, object *) { set_float(r, to_double(a[0])); }

void fn_pow(long, value *a, value *r, object *) {
    const double p = std::pow(to_double(a[0]), to_double(a[1]));
    // The power is computed in doubles even for integers and then truncated: pow(2, -1) gives 0,
    // pow(2, 0.5) stays a float, and pow(10, 30) saturates at the largest integer.
    if (a[0].ex_type != EX_FLT && a[1].ex_type != EX_FLT)
        set_int(r, trunc_to_long(p));
    else
        set_float(r, p);
}

// The float functions of one argument.
template <double (*F)(double)>
void fn_float1(long, value *a, value *r, object *) {
    // Arguments outside the function's domain post no error: sqrt(-1) simply yields not a number.
    set_float(r, F(to_double(a[0])));
}
// The std functions are overloaded, so these wrappers each provide one double-to-double function
// that can serve as a template argument of fn_float1.
double d_sqrt(double v) { return std::sqrt(v); }
double d_exp(double v) { return std::exp(v); }
double d_log10(double v) { return std::log10(v); }
double d_log(double v) { return std::log(v); }
double d_sin(double v) { return std::sin(v); }
double d_cos(double v) { return std::cos(v); }
double d_tan(double v) { return std::tan(v); }
double d_asin(double v) { return std::asin(v); }
double d_acos(double v) { return std::acos(v); }
double d_atan(double v) { return std::atan(v); }
double d_sinh(double v) { return std::sinh(v); }
double d_cosh(double v) { return std::cosh(v); }
double d_tanh(double v) { return std::tanh(v); }
double d_ceil(double v) { return std::ceil(v); }
double d_floor(double v) { return std::floor(v); }

// Half away from zero; an integer only becomes a float.
void fn_round(long, value *a, value *r, object *) {
    const double v = to_double(a[0]);
    // The constant is the largest double below 0.5. Adding a full 0.5 to 0.49999999999999994 would
    // round up to 1.0 and give 1, where this gives 0. For 2.5 the sum still rounds to 3.0, so
    // halves move away from zero.
    set_float(r, a[0].ex_type == EX_FLT ? std::trunc(v + std::copysign(0.49999999999999994, v)) : v);
}

void fn_atan2(long, value *a, value *r, object *) { set_float(r, std::atan2(to_double(a[0]), to_double(a[1]))); }

void fn_fmod(long, value *a, value *r, object *) {
    double d = to_double(a[1]);
    // A zero divisor silently becomes 1, so fmod(7.25, 0) gives 0.25. Unlike the % operator, no
    // error is posted.
    if (d == 0.0) d = 1.0;
    set_float(r, std::fmod(to_double(a[0]), d));
}

// 1 to n multiplied, wrapping at 64 bits. From 66 on the product holds at
// least 64 factors of two, so it wraps to 0 and stays there.
void fn_fact(long, value *a, value *r, object *) {
    const std::int64_t n = to_long(a[0]);
    // Negative input gives 0, while 0 and 1 skip the loop and give 1. The result is exact up to
    // 20; 21! no longer fits in 64 bits and wraps.
    if (n < 0) {
        set_int(r, 0);
        return;
    }
    std::uint64_t product = 1;
    const std::int64_t last = n < 66 ? n : 66;
    for (std::int64_t i = 2; i <= last; ++i) product *= static_cast<std::uint64_t>(i);
    set_int(r, static_cast<std::int64_t>(product));
}

// Keeps the low 32 bits as a signed number, so 4294967297 becomes 1. fn_random relies on this
// range to keep its product within 64 bits.
std::int32_t to_int32(const value &v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(to_long(v))); }

void fn_random(long, value *a, value *r, object *) {
    const std::int64_t lo = to_int32(a[0]), hi = to_int32(a[1]);
    // The mask leaves 31 bits, so draw runs from 0 to 2^31 - 1 and is never negative.
    const std::int64_t draw = rerand() & 0x7FFFFFFF;
    // Scales draw / 2^31 to the span. For 0 and 10 the largest draw gives 21474836470 >> 31, which
    // is 9, so with lo < hi the upper bound is not reached. Equal bounds give lo.
    set_int(r, lo + (((hi - lo) * draw) >> 31));
}

// The most negative integer gives the largest one, as the abs box does.
void fn_abs(long, value *a, value *r, object *) {
    if (a[0].ex_type == EX_FLT)
        set_float(r, std::fabs(a[0].ex_cont.v_flt));
    else
        set_int(r, qor::kernel::saturate_abs(a[0].ex_cont.v_long));
}

// Only the lowest bit counts: 3 gives 127 and 2 gives 0.
void fn_bitfill(long, value *a, value *r, object *) { set_int(r, (to_long(a[0]) & 1) ? 127 : 0); }

// A fresh generator at every call, seeded from the steady clock: its first
// 53 bits as a double from 0 up to 1.
void fn_noise(long, value *, value *r, object *) {
    std::mt19937_64 generator(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // The 53 bits kept fit a double exactly, so no rounding can lift the largest value to 1.
    set_float(r, static_cast<double>(generator() >> 11) * 0x1.0p-53);
}

// --- Tables --------------------------------------------------------------------------------------

// The elements of the named table; an unbound name counts as an empty table.
struct table_view {
    t_atom_long *data = nullptr;
    std::int64_t size = 0;
    // data and size are set together, so a size above 0 means that data is usable. The view only
    // borrows the table's memory; each function builds its own for one call and must not keep it.
    explicit table_view(symbol *name) {
        t_atom_long **handle = nullptr;
        long n = 0;
        if (table_get(name, &handle, &n) == 0 && handle && *handle && n > 0) {
            data = *handle;
            size = n;
        }
    }
    // Adds the half-open range from..to, wrapping at 64 bits. It checks no bounds: callers keep
    // the range within 0 and size, as clipped_sum does.
    std::int64_t sum(std::int64_t from, std::int64_t to) const {
        std::uint64_t total = 0;
        for (std::int64_t i = from; i < to; ++i) total += static_cast<std::uint64_t>(data[i]);
        return static_cast<std::int64_t>(total);
    }
};

// The table name of the first argument, or null after posting "<fn>: need a table name".
symbol *table_name(const value &v, const char *fn, object *owner) {
    // The type must be tested before v_sym is read, since a number in that place is no pointer.
    if (v.ex_type == EX_SYM && v.ex_cont.v_sym) return v.ex_cont.v_sym;
    object_error(owner, "%s: need a table name", fn);
    return nullptr;
}

void fn_size(long, value *a, value *r, object *owner) {
    symbol *name = table_name(a[0], "size", owner);
    set_int(r, name ? table_view(name).size : 0);
}

void fn_sum(long, value *a, value *r, object *owner) {
    symbol *name = table_name(a[0], "sum", owner);
    if (!name) return set_int(r, 0);
    const table_view t(name);
    set_int(r, t.sum(0, t.size));
}

void fn_avg(long, value *a, value *r, object *owner) {
    symbol *name = table_name(a[0], "avg", owner);
    if (!name) return set_int(r, 0);
    const table_view t(name);
    // The test for an empty table prevents a division by zero. The integer quotient truncates:
    // elements 1, 2 and 4 give 7 / 3, which is 2.
    set_int(r, t.size ? t.sum(0, t.size) / t.size : 0);
}

// The bounds of Sum and Avg: false after posting when they are not integers.
bool bounds(const value *a, const char *fn, object *owner, std::int64_t *lo, std::int64_t *hi) {
    // Only true integers pass; floats are not truncated here, and a symbol is refused as well. lo
    // and hi stay unset on failure, so callers must leave before reading them.
    if (a[1].ex_type != EX_INT || a[2].ex_type != EX_INT) {
        object_error(owner, "%s: boundries have to be int values", fn);
        return false;
    }
    *lo = a[1].ex_cont.v_long;
    *hi = a[2].ex_cont.v_long;
    return true;
}

// The sum of the elements from max(lo, 0) up to min(hi, size).
std::int64_t clipped_sum(const table_view &t, std::int64_t lo, std::int64_t hi) {
    // With 5 elements, bounds -2 and 3 cover elements 0 to 2, and bounds 3 and 10 cover elements 3
    // and 4. A range that ends up empty or reversed gives 0.
    const std::int64_t from = lo < 0 ? 0 : lo, to = hi < t.size ? hi : t.size;
    return from < to ? t.sum(from, to) : 0;
}

void fn_Sum(long, value *a, value *r, object *owner) {
    symbol *name = table_name(a[0], "Sum", owner);
    std::int64_t lo, hi;
    if (!name || !bounds(a, "Sum", owner, &lo, &hi)) return set_int(r, 0);
    const table_view t(name);
    // An upper bound of -1 stands for the end of the table. Any other negative bound leaves an
    // empty range and gives 0.
    if (hi == -1) hi = t.size;
    set_int(r, clipped_sum(t, lo, hi));
}

void fn_Avg(long, value *a, value *r, object *owner) {
    symbol *name = table_name(a[0], "Avg", owner);
    std::int64_t lo, hi;
    // Leaving when lo >= hi guarantees a span of at least 1 for the division. The order matters
    // too: lo and hi are compared only after bounds has filled them.
    if (!name || !bounds(a, "Avg", owner, &lo, &hi) || lo >= hi) return set_int(r, 0);
    const table_view t(name);
    // Divided by hi - lo, whatever part of that range the table holds.
    const __int128 span = static_cast<__int128>(hi) - lo;
    set_int(r, static_cast<std::int64_t>(clipped_sum(t, lo, hi) / span));
}

void fn_store(long, value *a, value *r, object *owner) {
    symbol *name = table_name(a[0], "store", owner);
    if (!name) return set_int(r, 0);
    if (a[1].ex_type != EX_INT || a[2].ex_type != EX_INT) {
        object_error(owner, "store: arguments have to be integer");
        return set_int(r, 0);
    }
    const std::int64_t index = a[1].ex_cont.v_long, v = a[2].ex_cont.v_long;
    const table_view t(name);
    // The size test also guards the remainder below. With an empty or unbound table nothing is
    // written, yet the value is still returned.
    if (t.size > 0) {
        // Negative indexes all go to element 0, unlike table reads, which wrap them from the end.
        // Indexes past the end wrap: with 8 elements, 10 writes element 2.
        t.data[index < 0 ? 0 : index % t.size] = v;
        // Reported after the write, so that whoever reacts to it finds the new value.
        table_dirty(name);
    }
    set_int(r, v);
}

void fn_checksum(long, value *a, value *r, object *owner) {
    // The object is looked up by its binding at every call, so replacing or removing it takes
    // effect at once.
    auto *formatter = static_cast<object *>(gensym("__sxformat__")->binding);
    symbol *sel = gensym("checksum");
    // The tests depend on their order: the pointer must be non-null and the object valid before
    // its method is looked up.
    if (!formatter || object_isnogood(formatter) || !zgetfn(formatter, sel)) {
        object_error(owner, "checksum: no current object");
        return set_int(r, 0);
    }
    // Starts at 0, so the result is 0 if the method writes nothing. Its address is passed along
    // with the three integers, which travel in pointer-sized arguments; the result lies from 0 to
    // 255.
    unsigned char byte = 0;
    object_method_imp(formatter, sel, reinterpret_cast<void *>(to_long(a[0])), reinterpret_cast<void *>(to_long(a[1])),
                      reinterpret_cast<void *>(to_long(a[2])), &byte, nullptr, nullptr, nullptr, nullptr);
    set_int(r, byte);
}

template <typename F>
method as_fn(F *f) {
    // Stores functions of one signature under the common method type. call_function casts them
    // back before the call, so each function in the table must have exactly the built-in
    // signature.
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// The count in each entry tells ex_eval how many operands to collect, so it must cover every a[]
// element the function reads and not exceed kMaxArgs. Names are case-sensitive: sum takes a whole
// table and Sum a range. ln and log share one function, the natural logarithm.
const t_ex_func kBuiltins[] = {
    {"min", as_fn(fn_min), 2, nullptr},
    {"max", as_fn(fn_max), 2, nullptr},
    {"int", as_fn(fn_int), 1, nullptr},
    {"float", as_fn(fn_float), 1, nullptr},
    {"pow", as_fn(fn_pow), 2, nullptr},
    {"sqrt", as_fn(fn_float1<d_sqrt>), 1, nullptr},
    {"exp", as_fn(fn_float1<d_exp>), 1, nullptr},
    {"log10", as_fn(fn_float1<d_log10>), 1, nullptr},
    {"ln", as_fn(fn_float1<d_log>), 1, nullptr},
    {"log", as_fn(fn_float1<d_log>), 1, nullptr},
    {"sin", as_fn(fn_float1<d_sin>), 1, nullptr},
    {"cos", as_fn(fn_float1<d_cos>), 1, nullptr},
    {"tan", as_fn(fn_float1<d_tan>), 1, nullptr},
    {"asin", as_fn(fn_float1<d_asin>), 1, nullptr},
    {"acos", as_fn(fn_float1<d_acos>), 1, nullptr},
    {"atan", as_fn(fn_float1<d_atan>), 1, nullptr},
    {"atan2", as_fn(fn_atan2), 2, nullptr},
    {"sinh", as_fn(fn_float1<d_sinh>), 1, nullptr},
    {"cosh", as_fn(fn_float1<d_cosh>), 1, nullptr},
    {"tanh", as_fn(fn_float1<d_tanh>), 1, nullptr},
    {"fact", as_fn(fn_fact), 1, nullptr},
    {"random", as_fn(fn_random), 2, nullptr},
    {"abs", as_fn(fn_abs), 1, nullptr},
    {"size", as_fn(fn_size), 1, nullptr},
    {"sum", as_fn(fn_sum), 1, nullptr},
    {"Sum", as_fn(fn_Sum), 3, nullptr},
    {"avg", as_fn(fn_avg), 1, nullptr},
    {"Avg", as_fn(fn_Avg), 3, nullptr},
    {"store", as_fn(fn_store), 3, nullptr},
    {"checksum", as_fn(fn_checksum), 3, nullptr},
    {"bitfill", as_fn(fn_bitfill), 1, nullptr},
    {"round", as_fn(fn_round), 1, nullptr},
    {"ceil", as_fn(fn_float1<d_ceil>), 1, nullptr},
    {"floor", as_fn(fn_float1<d_floor>), 1, nullptr},
    {"fmod", as_fn(fn_fmod), 2, nullptr},
    {"noise", as_fn(fn_noise), 0, nullptr},
};

}  // namespace

// A linear search for an exact match; null means that the name is no built-in. The entry found
// lives in a static table, so the pointer stays valid and must not be freed.
const t_ex_func *ex_builtin_find(const char *name) {
    for (const t_ex_func &f : kBuiltins)
        if (std::strcmp(f.f_name, name) == 0) return &f;
    return nullptr;
}

// Derived from the array itself, so it stays right when entries are added or removed.
long ex_builtin_count() { return static_cast<long>(sizeof kBuiltins / sizeof kBuiltins[0]); }

}  // namespace qor::expr
