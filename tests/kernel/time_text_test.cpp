// The text of times: note values, every form itm_parse reads, itm_format's
// atoms and the comparison of times, read against the global transport at
// 120 beats per minute in 4/4.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "qor/qor.h"

using qor::test::F;
using qor::test::L;
using qor::test::S;

namespace {

constexpr double kUnset = -12345;

struct parsed {
    long result = -1;
    double ticks = kUnset;
    double ms = kUnset;
    std::string unit = "(unset)";
    t_bbu bbu{-7, -7, -7};
    char wasbbu = -1;
};

parsed parse(std::vector<atom> atoms, long flags = 0) {
    parsed p;
    symbol *unit = nullptr;
    p.result = itm_parse(itm_getglobal(), static_cast<long>(atoms.size()), atoms.data(), flags, &p.ticks, &p.ms, &unit,
                         &p.bbu, &p.wasbbu);
    if (unit) p.unit = unit->name;
    return p;
}

// The atoms as text: numbers as they are, symbols by name.
std::string text_of(long ac, const atom *av) {
    std::string out;
    for (long i = 0; i < ac; ++i) {
        if (i) out += ' ';
        if (av[i].type == ATOM_LONG) {
            out += std::to_string(av[i].value.w_long);
        } else if (av[i].type == ATOM_FLOAT) {
            char b[64];
            std::snprintf(b, sizeof b, "%g.", av[i].value.w_float);
            out += b;
        } else if (av[i].type == ATOM_SYM) {
            out += av[i].value.w_sym->name;
        }
    }
    return out;
}

std::string format(long flags, const char *unit, double ms, double ticks) {
    long ac = 0;
    atom *av = nullptr;
    if (itm_format(itm_getglobal(), flags, gensym(unit), ms, ticks, &ac, &av) != 0) return "(error)";
    std::string out = text_of(ac, av);
    sysmem_freeptr(av);
    return out;
}

}  // namespace

// --- Note values ----------------------------------------------------------------------------

TEST(NoteValues, EveryNameHasItsTicksAndItsMillisecondsAt120) {
    const struct {
        const char *name;
        double ticks;
    } table[] = {{"1nd", 2880}, {"1n", 1920}, {"2nd", 1440}, {"1nt", 1280}, {"2n", 960},   {"4nd", 720},
                 {"2nt", 640},  {"4n", 480},  {"8nd", 360},  {"4nt", 320},  {"8n", 240},   {"16nd", 180},
                 {"8nt", 160},  {"16n", 120}, {"32nd", 90},  {"16nt", 80},  {"32n", 60},   {"64nd", 45},
                 {"32nt", 40},  {"64n", 30},  {"128nd", 22}, {"64nt", 20},  {"128n", 15},  {"128nt", 10}};
    for (const auto &e : table) {
        SCOPED_TRACE(e.name);
        parsed p = parse({S(e.name)});
        ASSERT_EQ(p.result, 0);
        EXPECT_DOUBLE_EQ(p.ticks, e.ticks);
        EXPECT_EQ(p.unit, "notevalues");
        // Wanted in milliseconds: through ticks at 500 ms per quarter note.
        parsed m = parse({S(e.name)}, TIME_FLAGS_FIXEDONLY);
        ASSERT_EQ(m.result, 0);
        EXPECT_DOUBLE_EQ(m.ms, e.ticks / 480.0 * 500.0);
        EXPECT_EQ(m.unit, "ms");
        // And back: the nearest note value of its ticks is itself.
        EXPECT_EQ(format(0, "notevalues", 0, e.ticks), std::string(e.name) + " notevalues");
    }
}

// --- Parsing ---------------------------------------------------------------------------------

TEST(TimeParse, EachFormGivesItsValueAndUnit) {
    const struct {
        const char *what;
        std::vector<atom> atoms;
        long flags;
        double ticks;  // kUnset: not written
        double ms;
        const char *unit;
    } cases[] = {
        {"one number is ms", {L(250)}, 0, kUnset, 250, "ms"},
        {"one number, ticks wanted", {F(96.5)}, TIME_FLAGS_TICKSONLY, 96.5, kUnset, "ticks"},
        {"bbu symbol as a position", {S("1.2.240")}, TIME_FLAGS_POSITION, 720, kUnset, "bbu"},
        {"bbu symbol as a duration", {S("1.2.240")}, 0, 3120, kUnset, "bbu"},
        {"clock text", {S("00:01:02.500")}, 0, kUnset, 62500, "hh:mm:ss"},
        {"clock text with a short fraction", {S("00:00:01.5")}, 0, kUnset, 1500, "hh:mm:ss"},
        {"clock text without a fraction", {S("1:30")}, 0, kUnset, 5400000, "hh:mm:ss"},
        {"a list in fixed units", {L(1), L(2), L(3)}, TIME_FLAGS_FIXEDONLY, kUnset, 3723000, "hh:mm:ss"},
        {"a list of four with ms", {L(0), L(0), L(1), L(250)}, TIME_FLAGS_FIXEDONLY, kUnset, 1250, "hh:mm:ss"},
        {"a list with a fixed unit", {L(1), L(30), S("ms")}, 0, kUnset, 90000, "ms"},
        {"a list as bars beats units", {L(1), L(2), L(0)}, 0, 2880, kUnset, "bars.beats.units"},
        {"beats and units", {L(2), L(240)}, 0, 1200, kUnset, "bars.beats.units"},
        {"a fourth number is left out", {L(1), L(2), L(3), L(4)}, 0, 2883, kUnset, "bars.beats.units"},
        {"a list with a tempo unit", {L(1), L(0), L(0), S("ticks")}, 0, 1920, kUnset, "ticks"},
        {"hertz", {L(100), S("hz")}, 0, kUnset, 10, "hz"},
        {"zero hertz", {L(0), S("hz")}, 0, kUnset, 0, "hz"},
        {"samples at 44100", {L(44100), S("samples")}, 0, kUnset, 1000, "samples"},
        {"ms wanted as ticks", {L(500), S("ms")}, TIME_FLAGS_TICKSONLY, 480, 500, "ticks"},
        {"ticks wanted as ms", {L(960), S("ticks")}, TIME_FLAGS_FIXEDONLY, 960, 1000, "ms"},
        {"ticks", {F(33.5), S("ticks")}, 0, 33.5, kUnset, "ticks"},
        {"a number as note values snaps", {L(470), S("notevalues")}, 0, 480, kUnset, "notevalues"},
        {"a number as bbu", {L(720), S("bbu")}, 0, 720, kUnset, "bbu"},
        {"a note value in ms", {S("4n"), S("ms")}, 0, 480, 500, "ms"},
        {"a note value in ms, ticks wanted", {S("4n"), S("ms")}, TIME_FLAGS_TICKSONLY, 480, 500, "ticks"},
        {"clock text in ticks", {S("00:00:01"), S("ticks")}, 0, 960, 1000, "ticks"},
        {"negative clamped", {L(-100), S("ms")}, TIME_FLAGS_POSITIVE, kUnset, 0, "ms"},
        {"negative kept", {L(-100), S("ms")}, 0, kUnset, -100, "ms"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        parsed p = parse(c.atoms, c.flags);
        ASSERT_EQ(p.result, 0);
        EXPECT_DOUBLE_EQ(p.ticks, c.ticks);
        EXPECT_DOUBLE_EQ(p.ms, c.ms);
        EXPECT_EQ(p.unit, c.unit);
    }
}

TEST(TimeParse, BarsBeatsUnitsAreGivenBackAndMarked) {
    parsed p = parse({S("3.2.120")}, TIME_FLAGS_POSITION);
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(p.bbu.bars, 3);
    EXPECT_EQ(p.bbu.beats, 2);
    EXPECT_DOUBLE_EQ(p.bbu.units, 120);
    EXPECT_EQ(p.wasbbu, 1);
    // A number with the unit fills them from the ticks, counting from 1 for a position.
    parsed n = parse({L(2400), S("bars.beats.units")}, TIME_FLAGS_POSITION);
    EXPECT_EQ(n.bbu.bars, 2);
    EXPECT_EQ(n.bbu.beats, 2);
    EXPECT_DOUBLE_EQ(n.bbu.units, 0);
    EXPECT_EQ(n.wasbbu, 0);
    // In milliseconds a bars.beats.units text is no longer bars.beats.units.
    parsed m = parse({S("1.1.0"), S("ms")}, TIME_FLAGS_POSITION);
    EXPECT_DOUBLE_EQ(m.ms, 0);
    EXPECT_EQ(m.wasbbu, 0);
}

// Bars as large as a 64-bit integer, in text or as numbers, give ticks as
// large, of their own sign, never a count that wrapped around.
TEST(TimeParse, HugeBarsGiveHugeTicksOfTheirSign) {
    const struct {
        const char *what;
        std::vector<atom> atoms;
        long flags;
        bool positive;
    } cases[] = {
        {"the largest bar as text", {S("9223372036854775807.1.0")}, 0, true},
        {"a bar beyond it as text", {S("99999999999999999999.1.0")}, TIME_FLAGS_POSITION, true},
        {"the smallest bar as a position", {S("-9223372036854775808.1.0")}, TIME_FLAGS_POSITION, false},
        {"the largest bar as numbers", {L(INT64_MAX), L(3), L(0)}, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        parsed p = parse(c.atoms, c.flags);
        ASSERT_EQ(p.result, 0);
        if (c.positive) {
            EXPECT_GT(p.ticks, 1e21);
        } else {
            EXPECT_LT(p.ticks, -1e21);
        }
    }
}

TEST(TimeParse, UnreadableTextFailsAndLeavesTheOutputsAlone) {
    const struct {
        const char *what;
        std::vector<atom> atoms;
    } cases[] = {
        {"no atoms", {}},
        {"a word of none of the forms", {S("soon")}},
        {"a name that is not a note value", {S("3n")}},
        {"two words", {S("foo"), S("bar")}},
        {"a word in the list", {L(1), S("x"), L(3)}},
        {"a word before the unit", {S("later"), S("ms")}},
        {"an object first", {qor::test::O(itm_getglobal()), S("ms")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        parsed p = parse(c.atoms, TIME_FLAGS_POSITION);
        EXPECT_EQ(p.result, -1);
        EXPECT_DOUBLE_EQ(p.ticks, kUnset);
        EXPECT_DOUBLE_EQ(p.ms, kUnset);
        EXPECT_EQ(p.unit, "(unset)");
        EXPECT_EQ(p.bbu.bars, -7);
        EXPECT_EQ(p.wasbbu, -1);
    }
}

// --- Formatting ------------------------------------------------------------------------------

TEST(TimeFormat, EachUnitGivesItsAtoms) {
    const struct {
        long flags;
        const char *unit;
        double ms, ticks;
        const char *expected;
    } cases[] = {
        {0, "hh:mm:ss", 3723004, 0, "1 2 3 4 hh:mm:ss"},
        {0, "bbu", 0, 720, "0 1 240 bbu"},
        {TIME_FLAGS_POSITION, "bars.beats.units", 0, 720, "1 2 240 bars.beats.units"},
        // Just below a bar line, as a position read from the clock may be: the next bar's first beat.
        {TIME_FLAGS_POSITION, "bbu", 0, 1919.999999, "2 1 0 bbu"},
        // Beyond the bars a 64-bit integer counts: its ends; no number: none.
        {0, "bbu", 0, 1e30, "9223372036854775807 0 0 bbu"},
        {0, "bbu", 0, -1e30, "-9223372036854775808 0 0 bbu"},
        {0, "bbu", 0, std::nan(""), "0 0 0 bbu"},
        {0, "ms", 62.5, 0, "62.5. ms"},
        {0, "ticks", 0, 480, "480. ticks"},
        {0, "hz", 10, 0, "100. hz"},
        {0, "hz", 0, 0, "0. hz"},
        {0, "samples", 1000, 0, "44100. samples"},
        {0, "notevalues", 0, 250, "8n notevalues"},
        {0, "notevalues", 0, 0, "0. notevalues"},
        {TIME_FLAGS_NOUNITS, "hh:mm:ss", 61000, 0, "0 1 1 0"},
        {TIME_FLAGS_NOUNITS, "ms", 5, 0, "5."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(format(c.flags, c.unit, c.ms, c.ticks), c.expected);
    }
}

TEST(TimeFormat, FillsTheCallersAtomsOnlyWhenTheyAreEnough) {
    atom room[5];
    long ac = 5;
    atom *av = room;
    ASSERT_EQ(itm_format(itm_getglobal(), 0, gensym("hh:mm:ss"), 1000, 0, &ac, &av), 0);
    EXPECT_EQ(av, room);
    EXPECT_EQ(text_of(ac, av), "0 0 1 0 hh:mm:ss");
    ac = 2;
    EXPECT_NE(itm_format(itm_getglobal(), 0, gensym("bbu"), 0, 480, &ac, &av), 0);
    EXPECT_EQ(itm_format(itm_getglobal(), 0, gensym("ms"), 0, 0, nullptr, &av), QOR_ERR_INVALID_PTR);
}

TEST(TimeFormat, WhatIsFormattedParsesBackToTheSameTime) {
    const struct {
        long flags;
        const char *unit;
        double ms, ticks;
    } cases[] = {{0, "hh:mm:ss", 3723004, 0},      {TIME_FLAGS_POSITION, "bbu", 0, 4200}, {0, "bbu", 0, 4200},
                 {0, "ticks", 0, 77},              {0, "hz", 40, 0},                      {0, "samples", 250, 0},
                 {0, "notevalues", 0, 160},        {0, "ms", 12.25, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.unit);
        long ac = 0;
        atom *av = nullptr;
        ASSERT_EQ(itm_format(itm_getglobal(), c.flags, gensym(c.unit), c.ms, c.ticks, &ac, &av), 0);
        double ticks = 0, ms = 0;
        symbol *unit = nullptr;
        ASSERT_EQ(itm_parse(itm_getglobal(), ac, av, c.flags, &ticks, &ms, &unit, nullptr, nullptr), 0);
        sysmem_freeptr(av);
        if (itm_isunitfixed(gensym(c.unit))) {
            EXPECT_NEAR(ms, c.ms, 1e-9);
        } else {
            EXPECT_NEAR(ticks, c.ticks, 1e-9);
        }
    }
}

// --- Units and comparison --------------------------------------------------------------------

TEST(TimeUnits, FixedUnitsAreThoseThatDoNotFollowTheTempo) {
    for (const char *u : {"ms", "hz", "hh:mm:ss", "samples"}) EXPECT_EQ(itm_isunitfixed(gensym(u)), 1) << u;
    for (const char *u : {"ticks", "bbu", "bars.beats.units", "notevalues", "minutes"})
        EXPECT_EQ(itm_isunitfixed(gensym(u)), 0) << u;
    EXPECT_EQ(itm_isunitfixed(nullptr), 0);
}

TEST(TimeUnits, ComparingConvertsTheSecondIntoTheDomainOfTheFirst) {
    t_itm *x = itm_getglobal();
    symbol *ms = gensym("ms"), *ticks = gensym("ticks"), *nv = gensym("notevalues");
    EXPECT_EQ(itm_compare_times(x, 500, 0, ms, 0, 480, ticks), 0);
    EXPECT_EQ(itm_compare_times(x, 499, 0, ms, 0, 480, ticks), -1);
    EXPECT_EQ(itm_compare_times(x, 0, 481, ticks, 500, 0, ms), 1);
    EXPECT_EQ(itm_compare_times(x, 0, 60, nv, 0, 120, nv), -1);
    // Same fixed unit: the milliseconds decide, whatever the ticks say.
    EXPECT_EQ(itm_compare_times(x, 10, 999, ms, 10, 0, ms), 0);
}
