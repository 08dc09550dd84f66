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
    state.counters["allocations"] = static_cast<double>(g_news.load() - before);
    state.counters["heap_bytes_left"] = static_cast<double>(mallinfo2().uordblks - heap);
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ParameterArithmetic)->Unit(benchmark::kMillisecond);

// The same sums written out by hand.
void BM_HandWrittenArithmetic(benchmark::State &state) {
    // The bounds and exponent come from the parameter at run time, as ours do.
    double lo = 0, hi = 100, e = 2;
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
    benchmark::DoNotOptimize(e);
    const std::vector<double> &v = inputs();
    for (auto _ : state) {
        double sum = 0;
        for (double d : v) {
            const double c = std::clamp(d, lo, hi);
            const double linear = std::clamp(lo + (hi - lo) * std::pow((c - lo) / (hi - lo), 1 / e), lo, hi);
            const double distance = (linear - lo) / (hi - lo);
            const double real = lo + (hi - lo) * std::pow(std::clamp(distance, 0.0, 1.0), e);
            sum += distance + real;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_HandWrittenArithmetic)->Unit(benchmark::kMillisecond);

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
