// Comparing floats with a tolerance relative to their size, and the
// self-test that shows how the comparison treats the awkward cases.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>

#include "kernel/foundation/utilities.h"
#include "qor/qor_core.h"

extern "C" {

// Judges two doubles equal when they differ by less than the tolerance times the larger magnitude,
// and runs a table of expected verdicts through that test. A tolerance of zero asks for exact
// equality, and a negative one accepts only values that compare equal. Where a value is zero or
// both are tiny, a fixed limit replaces the relative one. The self-test posts a line for each row
// and returns the number of failures, so 0 means success.
long fuzzy_floatcmp(double a, double b, double tolerance) {
    if (tolerance == 0.0) return a == b ? 1 : 0;
    // Needed before the subtraction: infinity minus infinity is NaN, which would fail the tests
    // below.
    if (a == b) return 1;  // infinities of one sign included
    // May overflow to infinity, as for DBL_MAX and -DBL_MAX; the finite limit of an ordinary
    // tolerance then gives unequal.
    const double d = std::fabs(a - b);
    const double abs_a = std::fabs(a);
    const double abs_b = std::fabs(b);
    // Near zero a relative difference means nothing: compare with the
    // tolerance scaled to the smallest normal double.
    if (a == 0.0 || b == 0.0 || abs_a + abs_b < DBL_MIN) return d < tolerance * DBL_MIN ? 1 : 0;
    // At 1e-5, 1000000 and 1000001 differ by 1 against a limit of about 10 and are equal; 10000
    // and 10001 have a limit of about 0.1 and are not. The strict < also keeps infinity apart from
    // DBL_MAX, where both sides are infinite.
    return d < tolerance * (abs_a > abs_b ? abs_a : abs_b) ? 1 : 0;  // NaN: false
}

}  // extern "C"

namespace {

constexpr double kTolerance = 1e-5;  // of the rows that give none of their own
constexpr double kMax = DBL_MAX;
constexpr double kMin = DBL_MIN;           // the smallest normal double
constexpr double kTiny = DBL_TRUE_MIN;     // the smallest subnormal double
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct pair_test {
    double a;
    double b;
    bool equal;               // the expected verdict
    double tolerance = kTolerance;  // 0: the exact comparison
};

// The list does not own its rows; they live as long as the group initialised from them, so a copy
// must not outlive that group.
struct group {
    const char *heading;
    std::initializer_list<pair_test> tests;
};

}  // namespace

extern "C" long fuzzy_floatcmp_runtests(void) {
    post("DBL_MIN: %g, DBL_TRUE_MIN: %g, DBL_MAX: %g, DBL_EPSILON: %g, DBL_DIG: %d", kMin, kTiny, kMax,
         DBL_EPSILON, DBL_DIG);
    // Some rows sit close to a limit. With tolerance 0.01, 100 and 101 are equal only because the
    // larger value sets the limit, 1.01. In OPPOSITE the fixed limit is about 2.2e-313: ten times
    // kTiny either side of zero differs by about 1e-322 and passes as equal, while 1e11 times
    // differs by about 1e-312 and does not.
    const group groups[] = {
        {"\nVALS",
         {{1.0, 1.0, true, 0.0}, {1.0, 1.0000001, true, 1e-6}, {1.0, 1.0000001, false, 1e-8}, {2.5, 2.5, true}}},
        {"\nBIG POS",
         {{1000000, 1000001, true}, {1000001, 1000000, true}, {10000, 10001, false}, {10001, 10000, false}}},
        {"\nBIG NEG",
         {{-1000000, -1000001, true}, {-1000001, -1000000, true}, {-10000, -10001, false}, {-10001, -10000, false}}},
        {"\nMID",
         {{1.0000001, 1.0000002, true}, {1.0000002, 1.0000001, true}, {1.0002, 1.0001, false},
          {1.0001, 1.0002, false}}},
        {"\nMID NEG",
         {{-1.0000001, -1.0000002, true}, {-1.0000002, -1.0000001, true}, {-1.0002, -1.0001, false},
          {-1.0001, -1.0002, false}}},
        {"\nSMALL",
         {{0.000000001000001, 0.000000001000002, true}, {0.000000001000002, 0.000000001000001, true},
          {0.000000000001002, 0.000000000001001, false}, {0.000000000001001, 0.000000000001002, false}}},
        {"\nSMALL NEG",
         {{-0.000000001000001, -0.000000001000002, true}, {-0.000000001000002, -0.000000001000001, true},
          {-0.000000000001002, -0.000000000001001, false}, {-0.000000000001001, -0.000000000001002, false}}},
        {"\nSMALL DIFFS",
         {{0.3, 0.30000003, true}, {-0.3, -0.30000003, true}, {0.1 + 0.2, 0.3, true, 1e-15},
          {0.1 + 0.2, 0.3, false, 0.0}}},
        {"\nZERO",
         {{0.0, 0.0, true}, {0.0, -0.0, true}, {0.00000001, 0.0, false}, {0.0, 0.00000001, false},
          {-0.00000001, 0.0, false}, {0.0, -0.00000001, false}, {0.0, 1e-310, true, 1.0},
          {0.0, 1e-300, false, 1.0}, {1e-310, 0.0, true, 1.0}, {0.0, 1e-40, false, 0.01}}},
        {"\nEXTREME MAX",
         {{kMax, kMax, true}, {kMax, -kMax, false}, {-kMax, kMax, false}, {kMax, kMax / 2, false},
          {kMax, -kMax / 2, false}, {-kMax, kMax / 2, false}}},
        {"\nINFINITIES",
         {{kInf, kInf, true}, {-kInf, -kInf, true}, {-kInf, kInf, false}, {kInf, kMax, false},
          {-kInf, -kMax, false}}},
        {"\nNaN",
         {{kNaN, kNaN, false}, {kNaN, 0.0, false}, {-0.0, kNaN, false}, {kNaN, -0.0, false}, {0.0, kNaN, false},
          {kNaN, kInf, false}, {kInf, kNaN, false}, {kNaN, kMax, false}, {kNaN, kMin, false},
          {kNaN, kTiny, false}, {kNaN, kNaN, false, 0.0}}},
        {"\nOPPOSITE",
         {{1.000000001, -1.0, false}, {-1.0, 1.000000001, false}, {-1.000000001, 1.0, false},
          {1.0, -1.000000001, false}, {10 * kTiny, 10 * -kTiny, true}, {1e11 * kTiny, 1e11 * -kTiny, false}}},
        {"\nULP",
         {{kTiny, kTiny, true}, {kTiny, -kTiny, true}, {-kTiny, kTiny, true}, {kTiny, 0, true}, {0, kTiny, true},
          {-kTiny, 0, true}, {0, -kTiny, true}, {0.000000001, -kTiny, false}, {0.000000001, kTiny, false},
          {kTiny, 0.000000001, false}, {-kTiny, 0.000000001, false}}},
        {"\nUSER",
         {{100.0, 101.0, true, 0.01}, {100.0, 102.0, false, 0.01}, {1.0, 2.0, true, 1.0}, {1.0, 1.5, false, -1.0}}},
    };
    int passed = 0;
    int failed = 0;
    for (const group &g : groups) {
        post("%s", g.heading);
        for (const pair_test &t : g.tests) {
            const bool equal = fuzzy_floatcmp(t.a, t.b, t.tolerance) != 0;
            char suffix[48] = "";
            if (t.tolerance != 0.0) std::snprintf(suffix, sizeof suffix, " (e = %g)", t.tolerance);
            // PASSED means the verdict matched the expected one, so a row showing != can pass.
            post("%s: %g %s %g%s", equal == t.equal ? "PASSED" : "FAILED", t.a, equal ? "==" : "!=", t.b, suffix);
            // The conditional yields the counter itself, not a copy, so exactly one of the two is
            // incremented.
            ++(equal == t.equal ? passed : failed);
        }
    }
    post("\nPASSED: %d, FAILED: %d", passed, failed);
    return failed;
}
