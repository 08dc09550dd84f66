// trigger and unpack (fanning one message out right to left) and random
// (seeded sequences, cycles, ranges and the legacy generator).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "box_harness.h"
#include "kernel/messaging/inlet_outlet.h"
#include "kernel/model/dispatch.h"
#include "qor/qor.h"

namespace {


using qor::test::box_probe;
using qor::test::F;
using qor::test::L;
using qor::test::S;
using qor::test::T;
using log = std::vector<std::string>;

// Drives trigger, unpack and random boxes with messages and compares the drained log with exact
// text. An entry reads outlet, colon, selector, then the atoms after bars, so "2:float|2.7" checks
// outlet, type and value at once, and the order of entries checks right-to-left sending. Taking
// the log empties it, so each comparison covers just what was sent since the one before. In the
// random tests every bang uses up one draw, so an added or removed bang shifts the expected values
// that follow.
constexpr t_atom_long kMax = std::numeric_limits<t_atom_long>::max();
constexpr t_atom_long kMin = std::numeric_limits<t_atom_long>::min();

// Gives "" both for an outlet without a type and for one that does not exist, so an empty result
// alone does not prove the outlet is there.
const char *outlet_type(object *x, long n) {
    auto *o = static_cast<qor::kernel::t_outlet *>(outlet_nth(x, n));
    return o && o->type ? o->type->name : "";
}

// ---- trigger --------------------------------------------------------------------------------------

TEST(Trigger, ConvertsPerArgumentRightToLeft) {
    // Each argument converts the input for its own outlet: 2.7 leaves as 2.7 for f, 2 for i and a
    // bang for b. Constants and other symbols send themselves whatever arrives, and no arguments
    // means two int outlets. An s outlet given a number sends the empty symbol. With #1 the
    // input's own type decides: a list led by a number sends that number alone, a list led by a
    // symbol goes out whole.
    struct row {
        std::vector<atom> args;
        const char *selector;
        std::vector<atom> in;
        log out;
    } rows[] = {
        {{S("b"), S("i"), S("f")}, "float", {F(2.7)}, {"2:float|2.7", "1:int|2", "0:bang"}},
        {{S("l"), S("s")}, "foo", {L(1), L(2)}, {"1:foo|1|2", "0:foo|1|2"}},
        {{S("s")}, "int", {L(5)}, {"0:"}},
        {{S("s")}, "list", {L(1), S("x")}, {"0:|1|x"}},
        {{L(5), S("set")}, "bang", {}, {"1:set", "0:int|5"}},
        {{F(0.5), S("a")}, "int", {L(1)}, {"1:a", "0:float|0.5"}},  // "a" is no letter
        {{}, "int", {L(3)}, {"1:int|3", "0:int|3"}},
        {{S("l"), S("i"), S("f")}, "list", {F(2.5), S("x")}, {"2:float|2.5", "1:int|2", "0:list|2.5|x"}},
        {{S("i"), S("f"), S("l")}, "bang", {}, {"2:bang", "1:float|0", "0:int|0"}},
        {{S("i"), S("f")}, "float", {F(1e300)}, {"1:float|1e+300", "0:int|" + std::to_string(kMax)}},
        {{S("#1")}, "float", {F(1.5)}, {"0:float|1.5"}},
        {{S("#1")}, "list", {S("foo"), L(1)}, {"0:|foo|1"}},
        {{S("#1")}, "list", {L(4), L(1)}, {"0:int|4"}},
        {{S("#1")}, "bar", {L(1)}, {"0:bar|1"}},
        {{S("f")}, "list", {}, {}},  // an empty list sends nothing
    };
    for (const row &r : rows) {
        box_probe b("t", r.args);
        ASSERT_NE(b.x, nullptr);
        b.send(r.selector, r.in);
        EXPECT_EQ(b.take(), r.out) << r.selector << " into " << outlet_count(b.x) << " outlets";
    }
}

TEST(Trigger, OutletTypes) {
    box_probe b("trigger", {S("getvalue"), S("foo"), S("b"), S("l"), L(1), F(1.0), S("bang"), T(ATOM_COMMA)});
    ASSERT_EQ(outlet_count(b.x), 7);  // the comma makes no entry
    // Both getvalue and foo are sent as plain symbols, yet only foo gives its outlet a type.
    const char *types[] = {"", "foo", "bang", "", "int", "float", "bang"};
    for (long i = 0; i < 7; ++i) EXPECT_STREQ(outlet_type(b.x, i), types[i]) << i;
    b.send("bang");
    EXPECT_EQ(b.take(), (log{"6:bang", "5:float|1", "4:int|1", "3:bang", "2:bang", "1:foo", "0:getvalue"}));

    char text[500];
    object_method(b.x, gensym("assist"), nullptr, reinterpret_cast<void *>(2), reinterpret_cast<void *>(1), text);
    // The order counts from the right: outlet 6 fires first, so outlet 1 of seven is number 7 - 1
    // = 6.
    EXPECT_STREQ(text, "Output Order 6 (foo)");
}

// ---- unpack ---------------------------------------------------------------------------------------

TEST(Unpack, ElementsByDeclaredType) {
    box_probe b("unpack", {L(0), F(0.5), S("foo")});
    b.send("list", {L(1), L(2), L(3)});
    EXPECT_EQ(b.take(), (log{"2:int|3", "1:float|2", "0:int|1"}));
    b.send("list", {S("x"), S("y"), F(4.5), L(9)});  // extra elements are ignored
    // Symbols become 0 in number elements, while the third element, declared by a symbol, passes
    // on whatever it gets.
    EXPECT_EQ(b.take(), (log{"2:float|4.5", "1:float|0", "0:int|0"}));
    b.send("bang");
    EXPECT_EQ(b.take(), (log{"2:float|4.5", "1:float|0", "0:int|0"}));
}

TEST(Unpack, SelectorsNumbersAndRepeats) {
    // Without arguments there are two int elements. In the message "foo 7 8" the selector takes
    // element 0 and reads as 0, 7 goes to element 1, and 8 is left over.
    box_probe b("unpack");
    b.send("foo", {L(7), L(8)});
    EXPECT_EQ(b.take(), (log{"1:int|7", "0:int|0"}));
    b.send("int", {L(4)});
    EXPECT_EQ(b.take(), log{"0:int|4"});
    b.send("float", {F(1e300)});  // saturates on an int outlet
    EXPECT_EQ(b.take(), log{"0:int|" + std::to_string(kMax)});
    // The single numbers replaced element 0 only, so the bang still finds the 7 stored earlier in
    // element 1.
    b.send("bang");
    EXPECT_EQ(b.take(), (log{"1:int|7", "0:int|" + std::to_string(kMax)}));

    box_probe s("unpack", {S("i"), S("f"), S("s")});
    EXPECT_STREQ(outlet_type(s.x, 0), "int");
    EXPECT_STREQ(outlet_type(s.x, 1), "float");
    EXPECT_STREQ(outlet_type(s.x, 2), "");
    s.send("bang");
    // The letters i and f only choose a type and start at 0, while s is itself the symbol first
    // held.
    EXPECT_EQ(s.take(), (log{"2:s", "1:float|0", "0:int|0"}));
    // A list shorter than the box sends only from the outlets it has elements for.
    s.send("list", {L(1)});
    EXPECT_EQ(s.take(), log{"0:int|1"});
}

// ---- random ---------------------------------------------------------------------------------------

log draws(box_probe &b, int n) {
    // The result also holds anything left in the log from before, so a caller expecting n entries
    // must have drained it.
    for (int i = 0; i < n; ++i) b.send("bang");
    return b.take();
}

log ints(std::vector<t_atom_long> values) {
    log out;
    for (t_atom_long v : values) out.push_back("0:int|" + std::to_string(v));
    return out;
}

std::vector<atom> attr_value(object *x, const char *name) {
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(x, gensym(name), &ac, &av);
    // The atoms are copied so that the array handed out by the call can be freed here. If none
    // comes back, null and 0 make an empty vector.
    std::vector<atom> out(av, av + ac);
    if (av) sysmem_freeptr(av);
    return out;
}

TEST(Random, SeededSequencesArePinned) {
    // xoshiro256+ seeded by splitmix64 from 42, each draw shifted right by 4.
    const log expected = ints({4, 5, 0, 0, 5, 1, 1, 3});
    // The second box must start the sequence afresh, which shows that the generator state belongs
    // to the box and not to the class.
    for (int creation = 0; creation < 2; ++creation) {
        box_probe b("random", {L(6), L(42)});
        EXPECT_EQ(draws(b, 8), expected);
    }
    // The float draw is not the integer draw rescaled: 2.48477 of 5 is about 0.497, which of 6
    // would truncate to 2, but the first integer is 4.
    box_probe f("random", {F(5.0), L(42)});
    EXPECT_EQ(draws(f, 2), (log{"0:float|2.48477", "0:float|3.44809"}));
}

TEST(Random, DegenerateRangesGiveZero) {
    // The upper bound is exclusive, so a bound of 1 leaves only 0, the same as a bound of 0.
    for (t_atom_long high : {0, 1}) {
        box_probe b("random", {L(high)});
        EXPECT_EQ(draws(b, 20), ints(std::vector<t_atom_long>(20, 0))) << high;
    }
    box_probe r("random", {L(50)});
    r.send_to(1, "int", {L(1)});
    EXPECT_EQ(draws(r, 10), ints(std::vector<t_atom_long>(10, 0)));
}

TEST(Random, CycleRepeatsAndResetReplays) {
    box_probe b("random", {L(10), L(7), S("@cycle"), L(3)});
    EXPECT_EQ(draws(b, 6), ints({8, 6, 6, 8, 6, 6}));

    // No seed is given, so the values cannot be written down; the first cycle is recorded and
    // later draws are compared with it.
    box_probe clock("random", {L(1000), S("@cycle"), L(3)});
    const log first = draws(clock, 3);
    EXPECT_EQ(draws(clock, 3), first);
    // Moves to position 1 of the cycle. The next draw gives first[1] and leaves position 2, which
    // is why first[2] follows after the ignored reset.
    clock.send("reset", {L(1)});
    EXPECT_EQ(draws(clock, 1), log{first[1]});
    clock.send("reset", {L(3)});  // not below the cycle: nothing
    EXPECT_EQ(draws(clock, 1), log{first[2]});
}

TEST(Random, RangeFromTheRightInlet) {
    box_probe b("random", {L(100), L(5)});
    // The bounds arrive in reverse and are stored in ascending order, 2 then 10.
    b.send_to(1, "list", {L(10), L(2)});
    const std::vector<atom> range = attr_value(b.x, "range");
    ASSERT_EQ(range.size(), 2u);
    EXPECT_EQ(atom_getlong(&range[0]), 2);
    EXPECT_EQ(atom_getlong(&range[1]), 10);
    b.send("list", {L(1), L(2)});  // the left inlet takes no range
    b.send("int", {L(3)});
    // Exactly four entries also proves that the two left-inlet messages above sent nothing.
    EXPECT_EQ(draws(b, 4), ints({8, 5, 6, 6}));

    b.send_to(1, "int", {L(7)});
    const std::vector<atom> r2 = attr_value(b.x, "range");
    // A single number sets the upper bound and puts the lower one back to 0, discarding the
    // earlier 2.
    EXPECT_EQ(atom_getlong(&r2[0]), 0);
    EXPECT_EQ(atom_getlong(&r2[1]), 7);
}

TEST(Random, ExtremeBoundsStayDefined) {
    box_probe b("random", {L(10), L(3)});
    // The distance between these bounds does not fit a signed integer. Any integer is a valid
    // draw, so only the form of the output is checked.
    b.send_to(1, "list", {L(kMax), L(kMin)});
    for (const std::string &out : draws(b, 50)) EXPECT_EQ(out.rfind("0:int|", 0), 0u) << out;
    b.send_to(1, "list", {L(kMax), L(kMax)});
    EXPECT_EQ(draws(b, 3), ints({kMax, kMax, kMax}));
    const std::vector<atom> range = attr_value(b.x, "range");
    EXPECT_EQ(atom_getlong(&range[1]), kMax);  // low + 1 would overflow
    b.send_to(1, "list", {F(-1e300), F(1e300)});
    for (const std::string &out : draws(b, 20)) EXPECT_EQ(out.rfind("0:int|", 0), 0u) << out;
}

TEST(Random, SeedZeroReadsBackTheClockSeed) {
    box_probe b("random", {L(1000)});
    object_attr_setlong(b.x, gensym("seed"), 0);
    const t_atom_long used = object_attr_getlong(b.x, gensym("seed"));
    EXPECT_NE(used, 0);
    // Drawn before anything else uses the generator, so that both boxes are compared from the
    // start of their sequences.
    const log sequence = draws(b, 5);
    box_probe again("random", {L(1000), L(used)});
    EXPECT_EQ(draws(again, 5), sequence);
}

TEST(Random, ClassicDrawsFromTheLegacyGenerator) {
    box_probe b("random", {L(100), L(9), S("@classic"), L(1)});
    // Only the range is checked, not the values. The prefix is asserted first because substr(6)
    // skips exactly the six characters of "0:int|".
    for (const std::string &out : draws(b, 200)) {
        ASSERT_EQ(out.rfind("0:int|", 0), 0u);
        const long v = std::stol(out.substr(6));
        EXPECT_TRUE(v >= 0 && v < 100) << v;
    }
}

}  // namespace
