// The operator boxes: the integer and float forms picked by the first
// argument, hot left and cold right inlets, division and remainder by zero,
// shifts, the fuzzy comparisons, and integer edge values that must wrap or
// saturate rather than overflow.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "box_harness.h"

namespace {

using qor::test::test_box;
using log = std::vector<std::string>;

// The text's spelling picks the message type: "1001" goes in as an int and "1001." as a float,
// which the fuzzy cases depend on.
struct step {
    long inlet;
    const char *message;  // a typed text: selector and atoms, or numbers
};

// `args` is the text typed after the class name. `expected` holds the outputs in order as
// "outlet:type|value"; a step that only stores a value adds nothing. For "-" with 3, the left 1
// gives -2, the 10 at inlet 1 is silent, and the bang gives 1 - 10 = -9.
struct op_case {
    const char *cls;
    const char *args;
    std::vector<step> steps;
    log expected;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// `op_case`.
void PrintTo(const op_case &c, std::ostream *os) { *os << "[" << c.cls << " " << c.args << "]"; }

class Operators : public testing::TestWithParam<op_case> {};

TEST_P(Operators, Compute) {
    const op_case &c = GetParam();
    test_box b(c.cls, c.args);
    ASSERT_NE(b.x, nullptr);
    for (const step &s : c.steps) b.say(s.inlet, s.message);
    EXPECT_EQ(b.take(), c.expected);
    EXPECT_TRUE(b.errors().empty());
}

// The integer forms truncate: 2.9 + 1 gives 3, and -7 / -2 gives 3. An integer zero divisor acts
// as 1, so 9 / 0 is 9 and 7 % 0 is 0. For float "%", a zero typed as the argument also acts as 1
// (7.5 gives 0.5), while a zero sent later gives nan. Float "/" keeps its zero either way.
INSTANTIATE_TEST_SUITE_P(Arithmetic, Operators, testing::Values(
    op_case{"+", "1", {{0, "2.9"}}, {"0:int|3"}},
    op_case{"+", "1.", {{0, "2"}}, {"0:float|3"}},
    op_case{"+", "foo", {{0, "3"}}, {"0:int|3"}},
    op_case{"-", "3", {{0, "1"}, {1, "10"}, {0, "bang"}}, {"0:int|-2", "0:int|-9"}},
    op_case{"*", "2.5", {{0, "2"}, {0, "set 4."}, {0, "bang"}}, {"0:float|5", "0:float|10"}},
    op_case{"/", "0", {{0, "7"}, {1, "0"}, {0, "9"}, {1, "2"}, {0, "9"}}, {"0:int|7", "0:int|9", "0:int|4"}},
    op_case{"/", "-2", {{0, "-7"}}, {"0:int|3"}},
    op_case{"/", "2.", {{0, "5"}, {1, "4."}, {0, "bang"}}, {"0:float|2.5", "0:float|1.25"}},
    op_case{"/", "0.", {{0, "3."}, {0, "-3."}, {0, "0."}}, {"0:float|inf", "0:float|-inf", "0:float|nan"}},
    op_case{"/", "2.", {{1, "0."}, {0, "1."}}, {"0:float|inf"}},
    op_case{"%", "0", {{0, "7"}, {1, "3"}, {0, "-7"}, {1, "0"}, {0, "5"}}, {"0:int|0", "0:int|-1", "0:int|0"}},
    op_case{"%", "0.", {{0, "7.5"}}, {"0:float|0.5"}},
    op_case{"%", "3.", {{0, "-7.5"}}, {"0:float|-1.5"}},
    op_case{"%", "2.", {{1, "0."}, {0, "1."}}, {"0:float|nan"}}));

// Shift counts wrap at 64: 8 >> 65 shifts by 1 and gives 4, and 5 << 64 leaves 5. A right shift
// keeps the sign, so -8 >> 2 is -2.
INSTANTIATE_TEST_SUITE_P(LogicAndShifts, Operators, testing::Values(
    op_case{">>", "65", {{0, "8"}}, {"0:int|4"}},
    op_case{">>", "2", {{0, "-8"}}, {"0:int|-2"}},
    op_case{"<<", "3", {{0, "1"}, {1, "64"}, {0, "5"}}, {"0:int|8", "0:int|5"}},
    op_case{"&&", "2", {{0, "3"}, {0, "0"}, {1, "0"}, {0, "3"}}, {"0:int|1", "0:int|0", "0:int|0"}},
    op_case{"||", "0", {{0, "0"}, {0, "-4"}, {1, "1"}, {0, "0"}}, {"0:int|0", "0:int|1", "0:int|1"}},
    op_case{"&", "6", {{0, "3"}}, {"0:int|2"}},
    op_case{"|", "4", {{0, "3"}}, {"0:int|7"}}));

// With an integer argument the input is truncated first, so 2.9 > 2 is false. The tolerance scales
// with the operands: at 1000 and 0.01, a float that is 1 away still counts as equal. The bang
// after it answers 0, so a bang does not apply the tolerance.
INSTANTIATE_TEST_SUITE_P(Comparisons, Operators, testing::Values(
    op_case{">", "2", {{0, "3"}, {0, "2.9"}}, {"0:int|1", "0:int|0"}},
    op_case{"<", "2.", {{0, "1.5"}, {0, "2"}}, {"0:int|1", "0:int|0"}},
    op_case{"!=", "2", {{0, "2"}, {0, "3"}}, {"0:int|0", "0:int|1"}},
    op_case{"==", "1. @fuzzy 0.001", {{0, "1.0005"}, {0, "1.002"}}, {"0:int|1", "0:int|0"}},
    // An int compares exactly even where the tolerance would call it equal.
    op_case{"==", "1000. @fuzzy 0.01", {{0, "1001"}, {0, "1001."}, {0, "bang"}}, {"0:int|0", "0:int|1", "0:int|0"}},
    op_case{"==", "1. @fuzzy epsilon", {{0, "1.0000005"}, {0, "1.00001"}}, {"0:int|1", "0:int|0"}},
    op_case{"==", "1. @fuzzy 0", {{0, "1.0000001"}}, {"0:int|0"}},
    op_case{"!=", "1. @fuzzy 0.001", {{0, "1.0005"}, {0, "1.1"}}, {"0:int|0", "0:int|1"}},
    op_case{">=", "1. @fuzzy 0.1", {{0, "0.95"}, {0, "0.5"}, {0, "2."}}, {"0:int|1", "0:int|0", "0:int|1"}},
    op_case{"<=", "1. @fuzzy 0.1", {{0, "1.05"}, {0, "1.5"}}, {"0:int|1", "0:int|0"}}));

// A refused box leaves `x` null, yet the harness can still be asked for the error.
TEST(OperatorBoxes, FloatArgumentRefusedByIntegerOnlyOperators) {
    for (const char *cls : {"&&", "&", "||", "|", ">>", "<<"}) {
        test_box b(cls, "1.5");
        EXPECT_EQ(b.x, nullptr) << cls;
        EXPECT_EQ(b.errors(), log{"int only"}) << cls;
    }
}

TEST(OperatorBoxes, FuzzyRefusesOtherSymbols) {
    test_box b("==", "1.");
    ASSERT_NE(b.x, nullptr);
    atom bad = qor::test::S("loose");
    // A nonzero return means the attribute refused the value.
    EXPECT_NE(object_attr_setvalueof(b.x, gensym("fuzzy"), 1, &bad), 0);
    atom good = qor::test::F(0.5);
    EXPECT_EQ(object_attr_setvalueof(b.x, gensym("fuzzy"), 1, &good), 0);
    // 1.2 equals 1 only within the 0.5 just set, so this shows that the accepted value took
    // effect.
    b.say(0, "1.2");
    EXPECT_EQ(b.take(), log{"0:int|1"});
}

TEST(OperatorBoxes, OperatorNameAndHelp) {
    test_box b("<=", "3");
    ASSERT_NE(b.x, nullptr);
    char text[500] = {};
    qor::test::call(b.x, "opname", text);
    EXPECT_STREQ(text, "<=");
    // The call is untyped, so the two small integers travel as pointer-sized arguments. The answer
    // overwrites the name left in `text`.
    qor::test::call(b.x, "assist", nullptr, reinterpret_cast<void *>(2), reinterpret_cast<void *>(0), text);
    EXPECT_STREQ(text, "Result = Left <= Right");
}

// Integer edge values: wrapping, the most negative integer over -1, and
// floats beyond the 64-bit range or not a number.
constexpr t_atom_long kMax = std::numeric_limits<t_atom_long>::max();
// It has no positive counterpart in 64 bits: negating it wraps back to itself.
constexpr t_atom_long kMin = std::numeric_limits<t_atom_long>::min();

// `right` is an integer, so the integer form is picked even where `input` is a float.
struct edge_case {
    const char *cls;
    t_atom_long right;
    atom input;
    t_atom_long expected;
};

TEST(OperatorBoxes, IntegerEdgesWrapAndSaturate) {
    using qor::test::F;
    using qor::test::L;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Floats are clamped to the integer range before the operator runs, and nan becomes 0. So
    // 9.3e18 becomes kMax, and adding 1 wraps it to kMin. Doubling kMax gives -2 by the same
    // wrapping.
    const edge_case cases[] = {
        {"/", -1, L(kMin), kMin},  {"%", -1, L(kMin), 0},     {"+", 1, L(kMax), kMin},
        {"-", 1, L(kMin), kMax},   {"*", 2, L(kMax), -2},     {"*", -1, L(kMin), kMin},
        {"<<", 1, L(kMin), 0},     {">>", 63, L(kMin), -1},   {"+", 0, F(1e300), kMax},
        {"+", 0, F(-1e300), kMin}, {"+", 0, F(nan), 0},       {"+", 0, F(inf), kMax},
        {"+", 1, F(9.3e18), kMin}, {"/", -1, F(-1e19), kMin}, {"%", 0, F(-inf), 0},
    };
    for (const edge_case &c : cases) {
        test_box b(c.cls, std::vector<atom>{L(c.right)});
        ASSERT_NE(b.x, nullptr);
        // The message name must match the atom's type, or the float conversions would not be
        // exercised.
        b.send(c.input.type == ATOM_LONG ? "int" : "float", {c.input});
        EXPECT_EQ(b.take(), log{"0:int|" + std::to_string(c.expected)})
            << c.cls << " " << c.right << " given " << qor::test::recorded_atom(c.input);
    }
}

}  // namespace
