// The seven resampling filters and their sampled tables: the library's
// exported filter functions and the program that writes the tables at build
// time (graphics/bitwrap_tables/main.cpp) compute the same weights with this
// code.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "kernel/foundation/memory.h"

namespace qor::graphics::bitwrap {

inline double filter_filter(double x) {
    const double t = std::fabs(x);
    return t < 1.0 ? (2.0 * t - 3.0) * t * t + 1.0 : 0.0;
}

inline double box_filter(double x) { return x > -0.5 && x <= 0.5 ? 1.0 : 0.0; }

inline double triangle_filter(double x) {
    const double t = std::fabs(x);
    return t < 1.0 ? 1.0 - t : 0.0;
}

inline double bell_filter(double x) {
    const double t = std::fabs(x);
    if (t < 0.5) return 0.75 - t * t;
    if (t < 1.5) return 0.5 * (t - 1.5) * (t - 1.5);
    return 0.0;
}

inline double bspline_filter(double x) {
    const double t = std::fabs(x);
    if (t < 1.0) return 0.5 * t * t * t - t * t + 2.0 / 3.0;
    if (t < 2.0) return (2.0 - t) * (2.0 - t) * (2.0 - t) / 6.0;
    return 0.0;
}

inline double mitchell_filter(double x) {
    const double t = std::fabs(x);
    if (t < 1.0) return (7.0 * t * t * t - 12.0 * t * t + 16.0 / 3.0) / 6.0;
    if (t < 2.0) return (-(7.0 / 3.0) * t * t * t + 12.0 * t * t - 20.0 * t + 32.0 / 3.0) / 6.0;
    return 0.0;
}

inline double sinc(double t) {
    if (t == 0.0) return 1.0;
    t *= M_PI;
    return std::sin(t) / t;
}

inline double lanczos3_filter(double x) {
    const double t = std::fabs(x);
    return t < 3.0 ? sinc(t) * sinc(t / 3.0) : 0.0;
}

// Each table samples its filter this many times a unit, from 0 to the
// filter's support inclusive.
constexpr long kSamplesPerUnit = 16384;

constexpr long sample_count(double support) { return static_cast<long>(support * kSamplesPerUnit) + 1; }

// The filters in the order of their tables; a table's last sample is set to
// `last` unless that is not a number (then it is the filter's own weight).
struct filter_description {
    const char *name;
    double (*fn)(double);
    double support;
    double last;
};
inline constexpr filter_description kFilters[] = {
    {"lanczos3", lanczos3_filter, 3.0, std::numeric_limits<double>::quiet_NaN()},
    {"mitchell", mitchell_filter, 2.0, std::numeric_limits<double>::quiet_NaN()},
    {"bspline", bspline_filter, 2.0, std::numeric_limits<double>::quiet_NaN()},
    {"bell", bell_filter, 1.5, 0.0},
    {"triangle", triangle_filter, 1.0, 0.0},
    {"filter", filter_filter, 1.0, 0.0},
    {"box", box_filter, 0.5, 1.0},
};

// A table laid out as a kernel memory block, its header first, so that
// sysmem_ptrsize answers for it as for any block. The tables are written at
// build time (bitwrap_tables.cpp in the build folder): the process reads
// their pages from the library's file when something reads them, and makes
// nothing at start-up.
template <long Count>
struct table_block {
    kernel::block_header header;
    double samples[Count];
};

extern table_block<sample_count(3.0)> lanczos3_table;
extern table_block<sample_count(2.0)> mitchell_table;
extern table_block<sample_count(2.0)> bspline_table;
extern table_block<sample_count(1.5)> bell_table;
extern table_block<sample_count(1.0)> triangle_table;
extern table_block<sample_count(1.0)> filter_table;
extern table_block<sample_count(0.5)> box_table;

}  // namespace qor::graphics::bitwrap
