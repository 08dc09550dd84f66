// Helpers of the benchmarks that time a first run in a fresh process:
// medians of the samples, with the clocks and child processes of
// child_process.h.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "child_process.h"

namespace qor::bench {

// Samples by counter name; each counter reports the median of its samples.
struct medians {
    std::map<std::string, std::vector<double>> samples;
    void add(const char *name, double value) { samples[name].push_back(value); }
    void report(benchmark::State &state) const {
        for (const auto &[name, values] : samples) state.counters[name] = median(values);
    }
};

}  // namespace qor::bench
