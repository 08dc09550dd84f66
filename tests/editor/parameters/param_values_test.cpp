// The parameter layer's tables, note names, typed values, ramps, setting
// states, value arithmetic and texts, on a companion record of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "editor/parameters/object/param_object.h"
#include "editor/parameters/symbols/param_symbols.h"
#include "editor/parameters/symbols/param_utils.h"
#include "corpus_replay.h"
#include "fuzz/param_text_checks.h"
#include "quiet_core_table.h"

using namespace qor::parameters;

namespace {

// A companion record as the constructor leaves it, without an owner.
struct record {
    // Held by value, so pointers from get() die with the record. The setting-state tests rely on
    // each record having its own address, since states are looked up by object.
    t_param_object x{};
    // Owns the atoms that enumvals points at. Changing this vector outside enum_of would leave
    // that pointer stale.
    std::vector<atom> names;
    record(long type, double lo, double hi) {
        // Fields the constructor does not set, such as steps, tarvval, enumvals and enumcount,
        // start at zero. Tests that need another value set it themselves.
        std::memset(static_cast<void *>(&x), 0, sizeof x);
        x.type = type;
        // Both pairs of limits get the same range, so a test cannot tell which pair a conversion
        // reads.
        x.mmin = x.lmin = lo;
        x.mmax = x.lmax = hi;
        x.exponent = 1.0;
        x.unitstyle = unit_native;
        x.units = gensym("");
    }
    // Turns the record into an enum over the given entries. The range from the constructor stays
    // as it was, which is why the enum tests can pass 0, 0 and still reach the last entry.
    record &enum_of(std::initializer_list<const char *> entries) {
        names.clear();
        for (const char *e : entries) {
            atom a;
            atom_setsym(&a, gensym(e));
            names.push_back(a);
        }
        x.type = type_enum;
        // Taken only after the loop, because push_back may move the atoms while the vector grows.
        // An empty list gives a null pointer and a count of zero.
        x.enumvals = names.empty() ? nullptr : names.data();
        x.enumcount = static_cast<long>(names.size());
        return *this;
    }
    t_param_object *operator->() { return &x; }
    t_param_object *get() { return &x; }
};

// Returns the display text for a linear value. The buffer starts as "unchanged", so a formatter
// that writes nothing can be told apart from one that writes an empty text.
std::string text_of(record &r, double linear) {
    char buffer[kTextSize] = "unchanged";
    param_object_format_text(r.get(), linear, buffer, nullptr);
    return buffer;
}

// The same probe for the text offered for editing, which differs from the display text: an enum
// gives its index there, and decibels come without their unit.
std::string edit_of(record &r, double linear) {
    char buffer[kTextSize] = "unchanged";
    param_object_format_edittext(r.get(), linear, buffer, nullptr);
    return buffer;
}

class ParamTables : public ::testing::Test {
protected:
    // Runs once, before the first test of this suite. The lookups below need the tables to be
    // filled by then.
    static void SetUpTestSuite() {
        parameter_symbol_init();
        parameter_symtab_init();
        parameter_utils_init();
    }
};

TEST_F(ParamTables, CodesAndNamesBothWays) {
    // 19 and 40 lie inside the code range but have no name, while 99 and -1 lie outside it. All
    // four give the empty symbol rather than null, so a caller may read the name without a check.
    EXPECT_EQ(object_parameter_type2symbol(19), gensym(""));
    EXPECT_EQ(object_parameter_type2symbol(40), gensym(""));
    EXPECT_EQ(object_parameter_type2symbol(99), gensym(""));
    EXPECT_EQ(object_parameter_type2symbol(-1), gensym(""));
    EXPECT_EQ(object_parameter_type2symbol(39), gensym("parameter_range"));
    EXPECT_EQ(object_parameter_type2symbol(35), gensym("devicestatechanged"));
    EXPECT_EQ(object_parameter_symbol2type(gensym("parameter_defer")), 36);
    EXPECT_EQ(object_parameter_symbol2type(gensym("parameter_button_mode")), 46);
    // 0 is a real code, so an unknown name has to be reported as -1. A caller that tests for zero
    // would mistake this parameter for a missing one.
    EXPECT_EQ(object_parameter_symbol2type(gensym("parameter_qorval")), 0);
    EXPECT_EQ(object_parameter_symbol2type(gensym("no_such_parameter")), -1);
    // Every assigned code comes back from its name.
    for (long code = 0; code <= 46; ++code) {
        symbol *s = object_parameter_type2symbol(code);
        // Codes without a name share the empty symbol and cannot be mapped back, so they are
        // skipped.
        if (s->name[0]) {
            EXPECT_EQ(object_parameter_symbol2type(s), code) << code;
        }
    }
    // A second set-up keeps the tables.
    parameter_symtab_init();
    EXPECT_EQ(object_parameter_symbol2type(gensym("parameter_defer")), 36);
    // The symbol table is interned once.
    EXPECT_EQ(psym().parameter_enable, gensym("parameter_enable"));
    EXPECT_EQ(psym().minmax, gensym("##parameter_minmax##"));
    EXPECT_EQ(psym().Toggle, gensym("Toggle"));
}

// The names of the tables kept by address are the "%p" texts they always
// were, whatever the address.
TEST_F(ParamTables, PointerNamesAreThePrintedAddress) {
    int here = 0;
    // Covers null, a tiny address, a middling one, a real stack address and the highest one, so
    // both short and full-width hexadecimal texts are compared.
    const void *cases[] = {nullptr, reinterpret_cast<const void *>(0x1), reinterpret_cast<const void *>(0xabcdef0),
                           &here, reinterpret_cast<const void *>(~std::uintptr_t{0})};
    for (const char *prefix : {"", "__parameter_"}) {
        for (const void *p : cases) {
            char expected[96];
            // The expected text comes from the platform's own printf, because the form of "%p",
            // null included, is left to the implementation.
            std::snprintf(expected, sizeof expected, "%s%p", prefix, p);
            EXPECT_EQ(pointer_symbol(prefix, p), gensym(expected)) << expected;
        }
    }
}

TEST_F(ParamTables, NoteNames) {
    // The octave is the note divided by 12, less 2. For 63 that is 5 with 3 left over, so the
    // fourth name, D#, in octave 3. For 127 it is 10 with 7 left over, which gives G8.
    struct {
        long note;
        const char *name;
    } cases[] = {{60, "C3"}, {63, "D#3"}, {0, "C-2"}, {23, "B-1"}, {127, "G8"}, {12, "C-1"}, {24, "C0"}};
    for (const auto &c : cases) {
        char buffer[16];
        param_utils_parameter_num2note(c.note, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.name) << c.note;
    }
    char b[16];
    // Notes outside 0 to 127 become a bare sign that tells on which side they fell.
    param_utils_parameter_cnote2str(-1, b, sizeof b, 0);
    EXPECT_STREQ(b, "-");
    param_utils_parameter_cnote2str(128, b, sizeof b, 0);
    EXPECT_STREQ(b, "+");
    // With 1 as the last argument the octave number is one higher, so 60 reads C4 instead of C3.
    param_utils_parameter_cnote2str(60, b, sizeof b, 1);
    EXPECT_STREQ(b, "C4");
    // Never past the caller's size.
    char small[4] = {'x', 'x', 'x', 'x'};
    // "C#3" needs four bytes with its terminator. Given a size of 3, the octave is cut and the
    // text still ends in a zero.
    param_utils_parameter_cnote2str(61, small, 3, 0);
    EXPECT_STREQ(small, "C#");
    char tiny[2] = {'x', 'x'};
    // A size of 1 leaves room for the terminator alone. The second byte keeps its 'x', which shows
    // that nothing was written behind the given size.
    param_utils_parameter_num2note(63, tiny, 1);
    EXPECT_EQ(tiny[0], '\0');
    EXPECT_EQ(tiny[1], 'x');
}

TEST_F(ParamTables, NoteNumbersFromText) {
    // The reverse of the note names: F#-1 is 6 + 12 * (-1 + 2) = 18. Case and a space before the
    // octave do not matter, plain digits are taken as the note number, and text that is no note
    // gives -1.
    struct {
        const char *text;
        long note;
    } cases[] = {{"C3", 60}, {"c3", 60}, {"C 3", 60}, {"F#-1", 18}, {"60", 60}, {"H", -1},
                 {"c-2", 0}, {"D#3", 63}, {"", -1},   {"G8", 127}};
    for (const auto &c : cases) EXPECT_EQ(param_utils_parameter_note2num(c.text), c.note) << c.text;
}

TEST_F(ParamTables, ValuesWithUnits) {
    const double inf = std::numeric_limits<double>::infinity();
    // Units come back in upper case and are cut to what is known: "seconds" gives "S". A number
    // without a unit leaves the unit empty.
    struct {
        const char *text;
        double value;
        const char *unit;
    } cases[] = {{"2.5 s", 2.5, "S"},    {"440hz", 440, "HZ"}, {"1 khz", 1, "KHZ"}, {"-inf db", -inf, "DB"},
                 {"7 st", 7, "ST"},      {"12 ms", 12, "MS"},  {"50%", 50, "%"},    {"-3", -3, ""},
                 {"10 seconds", 10, "S"}};
    for (const auto &c : cases) {
        // A start value that no row expects, so a parser that failed to write the value would be
        // noticed.
        double value = 12345;
        // Room for three characters and the terminator, which is the longest unit the parser may
        // write.
        char unit[4] = "";
        param_utils_get_value_and_unit(c.text, &value, unit);
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_STREQ(unit, c.unit) << c.text;
        EXPECT_LE(std::strlen(unit), 3u);
    }
    // Nothing that reads leaves the value and unit alone.
    double value = 7;
    char unit[4] = "";
    param_utils_get_value_and_unit("abc", &value, unit);
    EXPECT_EQ(value, 7);
    EXPECT_STREQ(unit, "");
}

// The parser used to upper-case the caller's text in place; an interned
// name would then have changed under every holder of the symbol.
TEST_F(ParamTables, ParsingLeavesTheCallersTextAlone) {
    symbol *s = gensym("5 khz");
    double value = 0;
    char unit[4] = "";
    param_utils_get_value_and_unit(s->name, &value, unit);
    EXPECT_STREQ(s->name, "5 khz");
    // gensym finds symbols by their text, so an altered name would make this lookup return a
    // different symbol. The next line checks that the upper-case spelling was not the one stored.
    EXPECT_EQ(gensym("5 khz"), s);
    EXPECT_NE(gensym("5 KHZ"), s);
    EXPECT_EQ(value, 5);
    EXPECT_STREQ(unit, "KHZ");
}

TEST_F(ParamTables, Ramps) {
    t_param_rampstate ramp;
    double v = 0;
    // Runs from 0 to 10 over the times 0 to 100, so time 50 is half way and gives 5.
    param_utils_set_rampstate(&ramp, 0, 10, 0, 100);
    param_utils_update_value_from_rampstate(&v, &ramp, 50);
    EXPECT_DOUBLE_EQ(v, 5);
    EXPECT_NE(ramp.rate, 0);
    // An update past the end lands exactly on the target instead of going on to 15, and sets the
    // rate to zero. That zero marks the ramp as finished, so later updates stay at 10.
    param_utils_update_value_from_rampstate(&v, &ramp, 150);
    EXPECT_DOUBLE_EQ(v, 10);
    EXPECT_EQ(ramp.rate, 0);  // idle
    param_utils_update_value_from_rampstate(&v, &ramp, 200);
    EXPECT_DOUBLE_EQ(v, 10);
    // A zero-length ramp reaches its end at the first update, whatever the time.
    for (double at : {0.0, 3.0}) {
        double z = 0;
        // With no duration a rate computed by division would not be finite. The ramp must still
        // count as pending until one update has delivered its end value.
        param_utils_set_rampstate(&ramp, 0, 1, 0, 0);
        param_utils_update_value_from_rampstate(&z, &ramp, at);
        EXPECT_DOUBLE_EQ(z, 1) << at;
        EXPECT_EQ(ramp.rate, 0);
    }
    // No change, no rate.
    param_utils_set_rampstate(&ramp, 4, 4, 0, 10);
    EXPECT_EQ(ramp.rate, 0);
}

TEST(ParamStates, CodesByIndexAndNesting) {
    record r(type_float, 0, 1);
    // With no state open the code is -1 and notifying is on.
    EXPECT_EQ(param_current_setting_state(r.get()), -1);
    EXPECT_EQ(param_get_notify_state(r.get()), 1);
    // Indices 0 to 4 map to 2304 plus the index. -1 counts as 0, and other values outside the
    // range, such as 5 and -7, fall back to 2306, the code of index 2.
    struct {
        long index;
        long code;
    } cases[] = {{-1, 2304}, {0, 2304}, {1, 2305}, {2, 2306}, {3, 2307}, {4, 2308}, {5, 2306}, {-7, 2306}};
    for (const auto &c : cases) {
        for (long notify : {0L, 1L}) {
            t_eventcontext *e = param_begin_setting_state(r.get(), c.index, notify);
            // Fatal on null, since the next lines read through the pointer.
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->kind, EVENTCONTEXT_CLASS_PARAMETER);
            EXPECT_EQ(e->object, r.get());
            // The notify flag is carried as an extra bit on top of the code: index 1 gives 2305
            // without it and 2305 + 0x10000000 with it.
            EXPECT_EQ(param_current_setting_state(r.get()), c.code + (notify ? 0x10000000 : 0)) << c.index;
            EXPECT_EQ(param_get_notify_state(r.get()), notify);
            // Closed within each round. A state left open would still be found for this record by
            // the later checks.
            param_end_setting_state(e);
        }
    }
    // Nested states close innermost first; another parameter's state is not ours.
    record other(type_float, 0, 1);
    t_eventcontext *outer = param_begin_setting_state(r.get(), 1, 1);
    t_eventcontext *theirs = param_begin_setting_state(other.get(), 3, 0);
    // The other record's state is the innermost one now, yet the lookup passes over it and finds
    // this record's own.
    EXPECT_EQ(param_current_setting_state(r.get()), 2305 + 0x10000000);
    t_eventcontext *inner = param_begin_setting_state(r.get(), 4, 0);
    // The inner state hides the outer one completely: its notify of 0 applies, so the extra bit is
    // gone as well.
    EXPECT_EQ(param_current_setting_state(r.get()), 2308);
    param_end_setting_state(inner);
    EXPECT_EQ(param_current_setting_state(other.get()), 2307);
    param_end_setting_state(theirs);
    EXPECT_EQ(param_current_setting_state(r.get()), 2305 + 0x10000000);
    param_end_setting_state(outer);
    EXPECT_EQ(param_current_setting_state(r.get()), -1);
}

TEST(ParamValues, ClipAndStep) {
    record f(type_float, 0, 10);
    // Three steps are three positions, with two intervals between them: 0, 5 and 10. 3.9 / 5 is
    // 0.78 and rounds to position 1, which is 5; 2.4 / 5 is 0.48 and falls back to 0.
    f->steps = 3;
    struct {
        double in, out;
    } stepped[] = {{3.9, 5}, {2.4, 0}, {12, 10}, {-3, 0}, {7.6, 10}};
    for (const auto &c : stepped) EXPECT_DOUBLE_EQ(param_object_clip_and_step(f.get(), c.in), c.out) << c.in;
    // A single step would have no interval to divide the range by, so the value is only clipped.
    f->steps = 1;
    EXPECT_DOUBLE_EQ(param_object_clip_and_step(f.get(), 3.9), 3.9);
    EXPECT_DOUBLE_EQ(param_object_clip_and_step(f.get(), std::nan("")), 0);

    record e(type_enum, 0, 0);
    e.enum_of({"a", "b", "c", "d"});
    EXPECT_DOUBLE_EQ(param_object_clip_and_step(e.get(), -1), 0);
    // The limit for an enum is its last index, here 3 for four entries, and not the record's own
    // range of 0 to 0.
    EXPECT_DOUBLE_EQ(param_object_clip_and_step(e.get(), 7), 3);
    EXPECT_DOUBLE_EQ(param_object_clip_and_step(e.get(), 2.6), 2.6);  // not rounded here

    record b(type_blob, 0, 1);
    // A blob is not clipped at all: 99 passes although the range ends at 1.
    EXPECT_DOUBLE_EQ(param_object_clip_and_step(b.get(), 99), 99);
}

// The clip under the conversions: the low end for NaN and anything not
// above it, else at most the high end, for ordered and inverted ranges alike.
TEST(ParamValues, ClipEdges) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const struct {
        double lo, hi, in, out;
    } rows[] = {
        {0, 10, nan, 0},   {0, 10, -inf, 0},  {0, 10, inf, 10}, {0, 10, -0.5, 0}, {0, 10, 10.5, 10},
        {0, 10, 4.25, 4.25}, {-5, -1, -3, -3}, {2, 2, 7, 2},     {2, 2, nan, 2},
        // Inverted: the low end up to it, the high end above it.
        {10, 0, 5, 10},    {10, 0, 20, 0},    {10, 0, nan, 10},
    };
    for (const auto &r : rows) {
        record f(type_float, r.lo, r.hi);
        EXPECT_DOUBLE_EQ(param_object_clip_and_step(f.get(), r.in), r.out) << r.lo << ".." << r.hi << " " << r.in;
        // With an exponent of 1 the real and linear values coincide, so the conversion must return
        // just the clipped value.
        EXPECT_DOUBLE_EQ(param_object_real2linear(f.get(), r.in), r.out) << r.lo << ".." << r.hi << " " << r.in;
    }
}

TEST(ParamValues, DomainsWithAnExponent) {
    record r(type_float, 0, 100);
    // The exponent bends the distance along the range: linear 50 is distance 0.5, and 0.5 squared
    // is 0.25 of 100, so the real value is 25. Going back takes the square root.
    r->exponent = 2;
    EXPECT_DOUBLE_EQ(param_object_linear2real(r.get(), 50), 25);
    EXPECT_DOUBLE_EQ(param_object_real2linear(r.get(), 25), 50);
    EXPECT_DOUBLE_EQ(param_object_linear2distance(r.get(), 50), 0.5);
    EXPECT_DOUBLE_EQ(param_object_distance2real(r.get(), 0.5), 25);
    EXPECT_DOUBLE_EQ(param_object_real2distance(r.get(), 25), 0.5);
    // Outside the range the input is clipped first.
    EXPECT_DOUBLE_EQ(param_object_distance2real(r.get(), 2), 100);
    EXPECT_DOUBLE_EQ(param_object_real2linear(r.get(), -5), 0);
    // Every type but float rounds the real value.
    r->type = type_int;
    r->exponent = 1;
    // 0.333 of 100 is 33.3 and rounds down to 33, while 0.335 gives 33.5 and rounds up to 34.
    EXPECT_DOUBLE_EQ(param_object_distance2real(r.get(), 0.333), 33);
    EXPECT_DOUBLE_EQ(param_object_distance2real(r.get(), 0.335), 34);
}

// A range whose ends meet gave non-finite linear and distance values
// (a division by zero); they are the low end and 0 now.
TEST(ParamValues, ARangeWithoutWidth) {
    for (double exponent : {1.0, 2.0}) {
        record r(type_float, 5, 5);
        r->exponent = exponent;
        // Steps are set as well, since stepping would also divide by the width of the range.
        r->steps = 4;
        EXPECT_DOUBLE_EQ(param_object_real2linear(r.get(), 7), 5);
        EXPECT_DOUBLE_EQ(param_object_linear2distance(r.get(), 5), 0);
        EXPECT_DOUBLE_EQ(param_object_real2distance(r.get(), 5), 0);
        EXPECT_DOUBLE_EQ(param_object_distance2real(r.get(), 0.7), 5);
        EXPECT_DOUBLE_EQ(param_object_linear2real(r.get(), 1), 5);
        EXPECT_DOUBLE_EQ(param_object_clip_and_step(r.get(), 9), 5);
        r->unitstyle = unit_hertz;
        EXPECT_EQ(text_of(r, 5), "5.00 Hz");
    }
    record e(type_enum, 0, 0);
    // One entry gives an index range from 0 to 0, the same case of a range without width as above.
    e.enum_of({"only"});
    EXPECT_DOUBLE_EQ(param_object_linear2distance(e.get(), 0), 0);
    EXPECT_EQ(text_of(e, 0), "only");
}

TEST(ParamValues, IntNeedsUpdateByState) {
    record r(type_int, 0, 10);
    r->tarvval = 3;
    // Outside a setting state an int is compared after rounding: 3.2 becomes 3, which equals the
    // current value, and 3.6 becomes 4.
    EXPECT_FALSE(param_object_parameter_needs_update(r.get(), 3.2));
    EXPECT_TRUE(param_object_parameter_needs_update(r.get(), 3.6));
    for (long index : {0L, 1L, 2L, 3L, 4L}) {
        t_eventcontext *e = param_begin_setting_state(r.get(), index, 1);
        const bool moved = index != 1;  // hub automation moves by whole steps only
        // Within a state the fraction counts too, except for index 1, which keeps the rounded
        // comparison.
        EXPECT_EQ(param_object_parameter_needs_update(r.get(), 3.2) != 0, moved) << index;
        EXPECT_TRUE(param_object_parameter_needs_update(r.get(), 3.6)) << index;
        param_end_setting_state(e);
    }
    record f(type_float, 0, 10);
    f->tarvval = 3;
    // A float asks for an update even when the new value equals the current one.
    EXPECT_TRUE(param_object_parameter_needs_update(f.get(), 3));
}

TEST(ParamTexts, ByUnitStyle) {
    struct text_case {
        long type, style;
        double value;
        const char *text;
    };
    // Time and frequency keep about three digits and change unit at 1000, so 1500 reads "1.50 s"
    // and 50 reads "50.0 ms". Semitones take their sign from the value before rounding, so 0.2
    // gives "+0 st" and 0 has no sign. Percent on an int drops the fraction, 49.9 to 49, where
    // other styles round.
    const text_case cases[] = {
        {type_float, unit_time, 5, "5.00 ms"},       {type_float, unit_time, 1500, "1.50 s"},
        {type_float, unit_time, 25000, "25.0 s"},    {type_float, unit_time, 50, "50.0 ms"},
        {type_float, unit_time, 500, "500 ms"},      {type_float, unit_hertz, 440, "440 Hz"},
        {type_float, unit_hertz, 12345, "12.3 kHz"}, {type_float, unit_hertz, 2500, "2.50 kHz"},
        {type_float, unit_decibel, -3.3, "-3.3 dB"}, {type_float, unit_decibel, -12, "-12 dB"},
        {type_float, unit_decibel, -70, "-inf dB"},  {type_float, unit_pan, -0.4, "C"},
        {type_float, unit_pan, -12, "12L"},          {type_float, unit_pan, 7.6, "8R"},
        {type_float, unit_semitones, -2.5, "-3 st"}, {type_float, unit_semitones, 0, "0 st"},
        {type_float, unit_semitones, 0.2, "+0 st"},  {type_int, unit_percent, 49.9, "49 %"},
        {type_float, unit_percent, 49.9, "49.9 %"},  {type_float, unit_midi, 60, "C3"},
        {type_float, unit_midi, 130, "+"},           {type_float, unit_int, 2.5, "3"},
        {type_float, unit_float, 2.5, "2.50"},       {type_int, unit_native, 7, "7"},
        {type_float, unit_custom, 3, "3.00"},
    };
    for (const text_case &c : cases) {
        // The range is wide enough that no value in the table is clipped before it is formatted.
        record r(c.type, -30000, 30000);
        r->unitstyle = c.style;
        EXPECT_EQ(text_of(r, c.value), c.text) << c.style << " " << c.value;
    }
    record db(type_float, -100, 0);
    db->unitstyle = unit_decibel;
    // The display shows "-inf dB" here, but an edit field needs a number, so -140 stands for
    // silence even though it lies below this range.
    EXPECT_EQ(edit_of(db, -70), "-140");
    EXPECT_EQ(edit_of(db, -3.25), "-3.2");
    EXPECT_EQ(edit_of(db, -12), "-12");
}

TEST(ParamTexts, EnumsAndNative) {
    record e(type_enum, 0, 0);
    e.enum_of({"a", "b", "c"});
    EXPECT_EQ(text_of(e, 1), "b");
    EXPECT_EQ(text_of(e, 5), "c");  // clipped first
    EXPECT_EQ(edit_of(e, 1), "1");
    record none(type_enum, 0, 0);
    // An enum without entries writes an empty text. That differs from the blob below, whose buffer
    // is not touched.
    EXPECT_EQ(text_of(none, 0), "");
    // A native style on a blob says so and leaves the buffer.
    record b(type_blob, 0, 1);
    b->unitstyle = unit_native;
    EXPECT_EQ(text_of(b, 0), "unchanged");
    EXPECT_EQ(edit_of(b, 0), "unchanged");
}

TEST(ParamTexts, NativeStyleErrorIsPostedForTheOwner) {
    qor::test::console heard;
    // Declared after the console it points to, so it is destroyed first and does not outlive it.
    qor::test::core_table_scope scope{&heard};
    // A dictionary serves as a real object to own the error. Only its address is compared below.
    object *owner = reinterpret_cast<object *>(dictionary_new());
    ASSERT_NE(owner, nullptr);
    record b(type_file, 0, 1);
    char buffer[kTextSize] = "kept";
    // The false result tells the caller that no text was written, and the buffer keeps what it
    // held.
    EXPECT_FALSE(param_object_format_text(b.get(), 0, buffer, owner));
    EXPECT_STREQ(buffer, "kept");
    bool found = false;
    // Both the source and the text must match in the same post, so an unrelated message for the
    // owner does not count.
    for (const auto &p : heard.posts()) found = found || (p.source == owner && p.text.find("error in native unit style resolution") != std::string::npos);
    EXPECT_TRUE(found);
    object_free(owner);
}

TEST(ParamTexts, CustomUnits) {
    // Units without a conversion follow the number, as in "3.00 Hz". With one, the units are the
    // whole format and the number goes inside: "%d" rounds 2.6 to 3, "%+05.1f" pads 3 to "+03.0",
    // and "%%" prints one percent sign.
    struct {
        const char *units;
        double value;
        const char *text;
    } cases[] = {
        {"Hz", 3, "3.00 Hz"},
        {"%.1f Hz", 3, "3.0 Hz"},
        {"%d steps", 2.6, "3 steps"},
        {"gain %+05.1f%%", 3, "gain +03.0%"},
        // Anything but one bounded numeric conversion is printed as it stands.
        {"%n", 3, "3.00 %n"},
        {"%s%s%s", 3, "3.00 %s%s%s"},
        {"%999999d", 3, "3.00 %999999d"},
        {"%.99999f", 3, "3.00 %.99999f"},
        {"%d %d", 3, "3.00 %d %d"},
        {"%*d", 3, "3.00 %*d"},
        {"%", 3, "3.00 %"},
    };
    for (const auto &c : cases) {
        record r(type_float, 0, 10);
        r->unitstyle = unit_custom;
        r->units = gensym(c.units);
        EXPECT_EQ(text_of(r, c.value), c.text) << c.units;
    }
    // Long units stay within the buffer, with or without a conversion.
    const struct {
        std::string units, text;
    } longest[] = {
        {std::string(600, 'u'), "1.00 " + std::string(kTextSize - 6, 'u')},
        {std::string(300, 'u') + "%d" + std::string(300, 'v'), std::string(kTextSize - 1, 'u')},
        {"%d" + std::string(300, 'v'), "1" + std::string(kTextSize - 2, 'v')},
    };
    for (const auto &c : longest) {
        record r(type_float, 0, 10);
        r->unitstyle = unit_custom;
        r->units = gensym(c.units.c_str());
        EXPECT_EQ(text_of(r, 1), c.text) << c.units.size();
    }
    // A conversion replaces an enum's entry and an int's number alike; a
    // custom style with no display of its own posts its error and writes none.
    record e(type_enum, 0, 0);
    e.enum_of({"a", "b", "c"});
    e->unitstyle = unit_custom;
    // The number filled in is the entry's index, counted from 0, so "b" gives 1.
    e->units = gensym("%d of 3");
    EXPECT_EQ(text_of(e, 1), "1 of 3");
    e->units = gensym("entries");
    EXPECT_EQ(text_of(e, 1), "b entries");
    record i(type_int, 0, 10);
    i->unitstyle = unit_custom;
    // The width is kept for an int: 7.4 is printed as 7, padded to three places.
    i->units = gensym("[%3d]");
    EXPECT_EQ(text_of(i, 7.4), "[  7]");
    record b(type_blob, 0, 10);
    // The blob has no display for a conversion to replace, so even a valid "%d" writes nothing.
    b->unitstyle = unit_custom;
    b->units = gensym("%d");
    EXPECT_EQ(text_of(b, 3), "unchanged");
}

TEST(ParamTexts, FuzzCorpusHolds) { qor::test::replay_corpus("paramtext", qor::fuzz::param_text_roundtrip); }

}  // namespace
