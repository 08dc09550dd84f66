// A parameter's value arithmetic on every automation tick: clip and step and
// the three domain conversions over 10 million values, beside a hand-written
// std::clamp / std::pow loop doing the same sums; and the display text of a
// value in each unit style beside snprintf of the same number. The
// arithmetic rows count the heap bytes they leave and the allocations the
// C++ heap saw (both must stay 0).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "editor/parameters/object/param_object.h"

using namespace qor::parameters;

namespace {

std::atomic<long> g_news{0};

constexpr long kValues = 10'000'000;

const std::vector<double> &inputs() {
    static const std::vector<double> v = [] {
        std::vector<double> out(kValues);
        unsigned state = 12345;
        for (double &d : out) {
            state = state * 1664525u + 1013904223u;
            d = static_cast<double>(state % 1200000) / 10000.0 - 10.0;  // -10 .. 110
        }
        return out;
    }();
    return v;
}

void make_record(t_param_object &x, long type, long style) {
    std::memset(static_cast<void *>(&x), 0, sizeof x);
    x.type = type;
    x.mmin = 0;
    x.mmax = 100;
    x.exponent = 2;
    x.steps = 0;
    x.unitstyle = style;
    x.units = gensym("");
}

void BM_ParameterArithmetic(benchmark::State &state) {
    static t_param_object x;
    make_record(x, type_float, unit_float);
    const std::vector<double> &v = inputs();
    const long before = g_news.load();
    const size_t heap = mallinfo2().uordblks;
    for (auto _ : state) {
        double sum = 0;
        for (double d : v) {
            const double linear = param_object_clip_and_step(&x, param_object_real2linear(&x, d));
            const double distance = param_object_linear2distance(&x, linear);
            sum += distance + param_object_distance2real(&x, distance);
        }
        benchmark::DoNotOptimize(sum);
    }
    // Both read before the counters' own map takes memory.
    const long news = g_news.load() - before;
    const long left = static_cast<long>(mallinfo2().uordblks) - static_cast<long>(heap);
    state.counters["allocations"] = static_cast<double>(news);
    state.counters["heap_bytes_left"] = static_cast<double>(left);
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ParameterArithmetic)->Unit(benchmark::kMillisecond);

// The bounds and exponent of the hand-written loop, read at run time as the
// parameter's are. A local handed to benchmark::DoNotOptimize is not enough:
// GCC dropped the stores of such locals, and the loop then ran on whatever
// the stack held (an exponent of 0, a width near 0).
volatile double g_lo = 0, g_hi = 100, g_exponent = 2;

// The same sums written out by hand: its distance and real value of d.
struct HandWritten {
    double lo = g_lo, hi = g_hi, e = g_exponent;
    void operator()(double d, double &distance, double &real) const {
        const double c = std::clamp(d, lo, hi);
        const double linear = std::clamp(lo + (hi - lo) * std::pow((c - lo) / (hi - lo), 1 / e), lo, hi);
        distance = (linear - lo) / (hi - lo);
        real = lo + (hi - lo) * std::pow(std::clamp(distance, 0.0, 1.0), e);
    }
};

void BM_HandWrittenArithmetic(benchmark::State &state) {
    const HandWritten hand;
    const std::vector<double> &v = inputs();
    for (auto _ : state) {
        double sum = 0;
        for (double d : v) {
            double distance, real;
            hand(d, distance, real);
            sum += distance + real;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_HandWrittenArithmetic)->Unit(benchmark::kMillisecond);

// Whether the two loops store the same values: the distances and real values
// over the same 10 million inputs that differ in any bit.
void BM_SameResults(benchmark::State &state) {
    static t_param_object x;
    make_record(x, type_float, unit_float);
    const HandWritten hand;
    long distances = 0, reals = 0;
    for (auto _ : state) {
        distances = reals = 0;
        for (double d : inputs()) {
            double distance, real;
            hand(d, distance, real);
            const double linear = param_object_clip_and_step(&x, param_object_real2linear(&x, d));
            const double ours = param_object_linear2distance(&x, linear);
            distances += std::memcmp(&ours, &distance, sizeof ours) != 0;
            const double back = param_object_distance2real(&x, ours);
            reals += std::memcmp(&back, &real, sizeof back) != 0;
        }
    }
    state.counters["distances_differing"] = static_cast<double>(distances);
    state.counters["reals_differing"] = static_cast<double>(reals);
}
BENCHMARK(BM_SameResults)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ParameterText(benchmark::State &state) {
    const long style = state.range(0);
    static t_param_object x;
    make_record(x, style == unit_native ? type_enum : type_float, style);
    atom names[4];
    for (int i = 0; i < 4; ++i) atom_setsym(names + i, gensym(i % 2 ? "on" : "off"));
    if (style == unit_native) {
        x.enumvals = names;
        x.enumcount = 4;
    }
    if (style == unit_custom) x.units = gensym("%.1f Hz");
    x.exponent = 1;
    char buffer[kTextSize];
    double v = 0;
    for (auto _ : state) {
        param_object_format_text(&x, v, buffer, nullptr);
        benchmark::DoNotOptimize(buffer);
        v = v > 99 ? 0 : v + 1.37;
    }
}
BENCHMARK(BM_ParameterText)->DenseRange(0, 10);

void BM_SnprintfText(benchmark::State &state) {
    char buffer[kTextSize];
    double v = 0;
    for (auto _ : state) {
        snprintf(buffer, sizeof buffer, "%.2f ms", v);
        benchmark::DoNotOptimize(buffer);
        v = v > 99 ? 0 : v + 1.37;
    }
}
BENCHMARK(BM_SnprintfText);

}  // namespace

// Every C++ allocation of the process is counted.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(std::size_t n) {
    ++g_news;
    if (void *p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
