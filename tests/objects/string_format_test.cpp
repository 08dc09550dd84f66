// string.sprintf, string.withpass, string.regexp and array.join: what each
// makes of its inlets' texts, the formats and match lists that cannot be
// trusted, and the buffer boxes before the audio framework is there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "answering_console.h"
#include "atom_builders.h"
#include "corpus_replay.h"
#include "fuzz/sprintf_checks.h"
#include "string_probe.h"

namespace {

using qor::test::L;
using qor::test::S;
using qor::test::string_probe;
using log = std::vector<std::string>;

using qor::test::msg;
using qor::test::txt;
// Steps for the right inlets come first in the rows, since a text at inlet 0 makes the box send
// with what the others hold at that moment.
const auto run = qor::test::run_string_cases;

// --- string.sprintf --------------------------------------------------------------------------------

TEST(StringSprintf, ConversionsFromTheirInlets) {
    // Numbers are read from the front of the text, so 2.7 gives 2 for %d and abc gives 0. A format
    // without a conversion comes out as written, both percent signs included, while %% beside a
    // real conversion becomes one. An unknown conversion before the first real one stays as text;
    // after one it takes an inlet and its piece writes nothing, so '%d %q %d' gives '1 2' with one
    // space. Short types wrap: 300 - 256 = 44 for %hhd, 70000 - 65536 = 4464 for %hd.
    run({
        {"string.sprintf", "x=%d y=%f", {txt("2.5", 1), txt("3")}, {"0'x=3 y=2.500000'"}},
        {"string.sprintf", "%s-%s", {txt("b", 1), txt("a")}, {"0'a-b'"}},
        {"string.sprintf", "%05.1f", {txt("3.14159"), txt("abc")}, {"0'003.1'", "0'000.0'"}},
        {"string.sprintf", "%x", {txt("255")}, {"0'ff'"}},
        {"string.sprintf", "%d", {txt("2.7")}, {"0'2'"}},
        {"string.sprintf", "100%% sure", {txt("anything")}, {"0'100%% sure'"}},
        {"string.sprintf", "%d%% done", {txt("50")}, {"0'50% done'"}},
        {"string.sprintf", "%q and %d", {txt("7")}, {"0'%q and 7'"}},
        {"string.sprintf", "%d %q %d", {txt("x", 1), txt("2", 2), txt("1")}, {"0'1 2'"}},
        {"string.sprintf", "a%", {txt("z")}, {"0'a%'"}},
        {"string.sprintf", "", {txt("z")}, {"0''"}},
        {"string.sprintf", "", {msg("bang")}, {"0''"}},
        {"string.sprintf", "%c%c", {txt("105", 1), txt("104")}, {"0'hi'"}},
        {"string.sprintf", "%hhd %hd %ld", {txt("70000", 1), txt("9999999999", 2), txt("300")},
         {"0'44 4464 9999999999'"}},
    });
}

// Plain conversions are written by the box itself; what it writes is what
// the C formatter writes for the value read from the text.
TEST(StringSprintf, WrittenAsTheFormatterWritesThem) {
    const char *const reals[] = {"%f", "%.3f", "%.0f", "%e", "%.2E", "%g", "%.0g", "%.10g", "%G", "%F", "%.40f"};
    const char *const real_texts[] = {"0",   "-0",  "3.14159", "1e300", "-2.5e-7", "123456789.125", "1e-320",
                                      "inf", "-inf", "nan",    "abc",   "  7.5",   "+2",            "1e999"};
    const char *const ints[] = {"%d", "%i", "%u", "%x", "%X", "%o", "%ld", "%lld", "%hd", "%hhd", "%hu", "%hhx", "%lx", "%c"};
    const char *const int_texts[] = {"0", "-1", "255", "2147483648", "-9223372036854775808", "99999999999999999999",
                                     "12abc", "  42", "+7", "x"};
    // Large enough for the longest case here: 1e300 with %.40f takes 301 digits, a point and 40
    // decimals.
    char want[1024];
    for (const char *f : reals) {
        // The format goes in as a single symbol atom, so it is not parsed as typed words first.
        string_probe p("string.sprintf", std::vector<atom>{S(f)});
        for (const char *t : real_texts) {
            SCOPED_TRACE(std::string(f) + " " + t);
            char *end = nullptr;
            double v = std::strtod(t, &end);
            // strtod leaves end at the start when it finds no number, as for abc; the box is
            // expected to write 0 then.
            if (end == t) v = 0;
            std::snprintf(want, sizeof want, f, v);
            p.put(0, t);
            EXPECT_EQ(p.results(), (log{"0'" + std::string(want) + "'"}));
        }
    }
    for (const char *f : ints) {
        string_probe p("string.sprintf", std::vector<atom>{S(f)});
        const std::string conv(f);
        for (const char *t : int_texts) {
            SCOPED_TRACE(conv + " " + t);
            // strtoll stops at the first character that is no digit (12abc is 12) and clamps at
            // the limits of its type. 99999999999999999999 becomes 9223372036854775807, whose low
            // 32 bits are all ones, so %d writes -1.
            const long long v = std::strtoll(t, nullptr, 10);
            // The argument must have the type the format names, or snprintf would misread it. The
            // test for ll has to come first, because a search for a single l finds those formats
            // as well.
            if (conv.find("ll") != std::string::npos)
                std::snprintf(want, sizeof want, f, v);
            else if (conv.find('l') != std::string::npos)
                std::snprintf(want, sizeof want, f, static_cast<long>(v));
            else
                std::snprintf(want, sizeof want, f, static_cast<int>(v));
            p.put(0, t);
            const log got = p.results();
            ASSERT_EQ(got.size(), 1u);
            // A character 0 ends the text as the string holds it.
            EXPECT_EQ(got[0], "0'" + std::string(want) + "'");
        }
    }
}

TEST(StringSprintf, InletsFollowTheFormatAndAssistNamesThem) {
    // A box has one inlet per conversion and at least one, so an empty format and '100%% sure'
    // both get 1. The unknown %q counts between two real conversions (3 inlets) but not in front
    // of the first (1 inlet), in step with the outputs above.
    struct shape {
        const char *format;
        long inlets;
    } shapes[] = {{"x=%d y=%f", 2}, {"%s-%s", 2}, {"100%% sure", 1}, {"%q and %d", 1}, {"%d %q %d", 3}, {"", 1},
                  {"a%d%d%d%d%d%d%d%d", 8}};
    for (const shape &s : shapes) {
        string_probe p("string.sprintf", s.format);
        ASSERT_NE(p.x, nullptr) << s.format;
        EXPECT_EQ(inlet_count(p.x), s.inlets) << s.format;
        EXPECT_EQ(outlet_count(p.x), 1) << s.format;
    }
    string_probe p("string.sprintf", "%d %d");
    char text[512] = {};
    // Inlet indexes count from 0 but the text counts arguments from 1, so inlet 1 is described as
    // argument 2.
    object_method(p.x, gensym("assist"), nullptr, reinterpret_cast<void *>(1), reinterpret_cast<void *>(1), text);
    EXPECT_STREQ(text, "string in (argument 2 in format string)");
}

// Conversions that read other types, take their width from an argument or
// ask for gigabytes never reach the formatter as they were written.
TEST(StringSprintfFaults, PatchTextNeverMisleadsTheFormatter) {
    // The rows show what becomes of such a conversion. %Lf is written like %f, and a star is
    // dropped, which leaves the default width or precision. %hs, %ls and %n write nothing, and the
    // text up to the next conversion goes with them, so '<%hs>' gives '<' alone. Numbers too large
    // for %lld clamp at its limits, while %d keeps the low 32 bits: 4294967297 is 2 to the 32nd
    // plus 1 and gives 1.
    run({
        {"string.sprintf", "%Lf", {txt("2.5")}, {"0'2.500000'"}},
        {"string.sprintf", "%lc", {txt("65")}, {"0'A'"}},
        {"string.sprintf", "%*d|", {txt("5")}, {"0'5|'"}},
        {"string.sprintf", "%.*f|", {txt("2.5")}, {"0'2.500000|'"}},
        {"string.sprintf", "<%hs>", {txt("1")}, {"0'<'"}},
        {"string.sprintf", "<%ls>", {txt("1")}, {"0'<'"}},
        {"string.sprintf", "a %n", {txt("1")}, {"0'a '"}},
        {"string.sprintf", "%lld", {txt("99999999999999999999")}, {"0'9223372036854775807'"}},
        {"string.sprintf", "%lld", {txt("-99999999999999999999")}, {"0'-9223372036854775808'"}},
        {"string.sprintf", "%d", {txt("4294967297")}, {"0'1'"}},
        {"string.sprintf", "%u", {txt("-1")}, {"0'4294967295'"}},
    });
    // %p formats a pointer made from the number, never reads another argument.
    string_probe p("string.sprintf", "%p");
    p.put(0, "0");
    const log got = p.results();
    ASSERT_EQ(got.size(), 1u);
    // How a pointer is written depends on the C library, so the test asks just for something
    // beyond the outlet digit and two quotes.
    EXPECT_GT(got[0].size(), 3u);
}

TEST(StringSprintfFaults, WideCharacterTheLocaleCannotWriteGivesAnEmptyPiece) {
    // In the C locale the formatter fails on this character; the piece is
    // then empty and the rest of the text still comes out.
    string_probe p("string.sprintf", "<%lc>");
    p.put(0, "300000");
    const log got = p.results();
    ASSERT_EQ(got.size(), 1u);
    // The check stops after the first bracket, so it also holds where the C library can write the
    // character.
    EXPECT_EQ(got[0].substr(0, 3), "0'<");
}

TEST(StringSprintfFaults, HugeFieldsAreRefusedWithAnError) {
    // The sizes sit at the largest int, beyond 64 bits, and one above 1048576, so a size must be
    // caught even when its digits overflow an integer.
    for (const char *format : {"%2147483647d", "%.2147483647f", "%99999999999999999999s", "%.1048577d"}) {
        SCOPED_TRACE(format);
        // The box is still made with such a format. Its output is then an empty string with one
        // error, not silence.
        string_probe p("string.sprintf", std::vector<atom>{S(format)});
        ASSERT_NE(p.x, nullptr);
        p.put(0, "1");
        EXPECT_EQ(p.results(), (log{"0''"}));
        ASSERT_EQ(p.errors().size(), 1u);
        EXPECT_NE(p.errors()[0].find("is refused"), std::string::npos);
    }
    // The cap is far above any field a patch needs.
    string_probe p("string.sprintf", std::vector<atom>{S("%1000d")});
    p.put(0, "7");
    const log got = p.results();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), 1000u + 3u);
}

TEST(StringSprintfFaults, MoreConversionsThanInletsAreRefused) {
    string_probe nine("string.sprintf", "%d %d %d %d %d %d %d %d %d");
    // Here the box itself is refused: creation returns null, and the reason stands in the error
    // log, which can be read without a box.
    EXPECT_EQ(nine.x, nullptr);
    ASSERT_FALSE(nine.errors().empty());
    EXPECT_NE(nine.errors()[0].find("9 conversions"), std::string::npos);
    string_probe eight("string.sprintf", "%d %d %d %d %d %d %d %d");
    ASSERT_NE(eight.x, nullptr);
    // Filled from right to left, so the hot inlet 0 comes last and the eight texts go out as one
    // result.
    for (long i = 7; i >= 0; --i) eight.put(i, std::to_string(i));
    EXPECT_EQ(eight.results(), (log{"0'0 1 2 3 4 5 6 7'"}));
}

TEST(StringSprintfFaults, AnyFormatAndTextsKeepTheChecks) {
    qor::test::replay_corpus("sprintf", qor::fuzz::sprintf_check);
    // A zero byte separates the format from the texts and the texts from one another, so the
    // length is given; without it the string would end at the first zero. The literals are split
    // after \0 because a digit right behind it would be read as part of an octal escape.
    const std::string made[] = {std::string("%d %s\0" "12\0" "abc", 13), std::string("%-08.3e|%+x\0-2.5\0" "31", 20),
                                std::string("%lc%c\0" "300000\0" "65", 15)};
    for (const std::string &input : made)
        EXPECT_EQ(qor::fuzz::sprintf_check(reinterpret_cast<const std::uint8_t *>(input.data()), input.size()), "");
}

// --- string.withpass -------------------------------------------------------------------------------

TEST(StringWithpass, RoutesByTheFirstFittingMatchString) {
    // A text leaves at the outlet of the first match string that fits, or at the last outlet if
    // none does: abc with 'a ab' goes to outlet 0. By default the text must begin with the match
    // string; match 2 also finds it inside, and 3 and 4 turn the tests for the start and the end
    // around. An empty match string fits the empty text alone, so storing emptystring at inlet 1
    // makes foo fall through to outlet 1.
    run({
        {"string.withpass", "foo bar", {txt("foobar"), txt("barfoo"), txt("baz")}, {"0'foobar'", "1'barfoo'", "2'baz'"}},
        {"string.withpass", "bar @match 1", {txt("foobar"), txt("ba")}, {"0'foobar'", "1'ba'"}},
        {"string.withpass", "ob @match 2", {txt("foobar")}, {"0'foobar'"}},
        {"string.withpass", "fo @match 3", {txt("foo"), txt("ofoo")}, {"1'foo'", "0'ofoo'"}},
        {"string.withpass", "ar @match 4", {txt("bar"), txt("barx")}, {"1'bar'", "0'barx'"}},
        {"string.withpass", "b @match 5", {txt("abc"), txt("bc"), txt("b")}, {"0'abc'", "1'bc'", "1'b'"}},
        {"string.withpass", "emptystring", {msg("emptystring"), txt("x")}, {"0''", "1'x'"}},
        {"string.withpass", "foo", {msg("emptystring", 1), txt("foo")}, {"1'foo'"}},
        {"string.withpass", "foo", {msg("x y", 1), txt("ax y")}, {"1'ax y'"}},
        {"string.withpass", "foo @match 2", {msg("x y", 1), txt("ax y")}, {"0'ax y'"}},
        {"string.withpass", "a ab", {txt("abc")}, {"0'abc'"}},
        {"string.passcmp", "a", {txt("a")}, {"0'a'"}},
    });
}

TEST(StringWithpass, MatchListSizesTheBoxAndAssistNamesTheMatches) {
    string_probe seven("string.withpass", "a b c d e f g");
    // Seven match strings give eight inlets, one for the text and one per match, and eight
    // outlets, one per match and a last one for texts that fit none.
    ASSERT_NE(seven.x, nullptr);
    EXPECT_EQ(inlet_count(seven.x), 8);
    EXPECT_EQ(outlet_count(seven.x), 8);
    seven.put(0, "g!");
    seven.put(0, "h");
    EXPECT_EQ(seven.results(), (log{"6'g!'", "7'h'"}));
    char text[512] = {};
    // Outlets line up with the matches (outlet 1 is b), but inlets are shifted by one since inlet
    // 0 takes the text, so inlet 3 belongs to c.
    object_method(seven.x, gensym("assist"), nullptr, reinterpret_cast<void *>(2), reinterpret_cast<void *>(1), text);
    EXPECT_STREQ(text, "string out if comparison matches 'b'");
    object_method(seven.x, gensym("assist"), nullptr, reinterpret_cast<void *>(1), reinterpret_cast<void *>(3), text);
    EXPECT_STREQ(text, "change selector for match 'c'");

    // Eight match strings would need a ninth outlet slot.
    string_probe eight("string.withpass", "a b c d e f g h");
    EXPECT_EQ(eight.x, nullptr);
    EXPECT_FALSE(eight.errors().empty());
}

// --- string.regexp ---------------------------------------------------------------------------------

TEST(StringRegexp, MatchesGroupsOffsetsAndSubstitution) {
    run({
        {"string.regexp", "o", {txt("foo")}, {"4[[1,2],[2,3]]", "2[o,o]"}},
        {"string.regexp", "(\\w)(\\d)", {txt("a1 b2")}, {"4[[0,2],[3,5]]", "2[a1,b2]", "1[[a,1],[b,2]]"}},
        {"string.regexp", "(\\d+) [%1]", {txt("a12b3")}, {"4[[1,3],[4,5]]", "2[12,3]", "1[[12],[3]]", "0'a[12]b[3]'"}},
        {"string.regexp", "\\s emptystring", {txt("a b\tc")}, {"4[[1,2],[3,4]]", "2[ ,\t]", "0'abc'"}},
        {"string.regexp", "x", {txt("abc")}, {"3'abc'"}},
        {"string.regexp", "\xc3\xa9", {txt("caf\xc3\xa9")}, {"4[[3,5]]", "2[\xc3\xa9]"}},
        {"string.regexp", "", {txt("abc")}, {"3'abc'"}},
        {"string.regexp", "", {msg("b+", 1), msg("<", 2), txt("abbc")}, {"4[[1,3]]", "2[bb]", "0'a<c'"}},
        {"string.regexp", "b [%1]", {msg("<none>", 2), txt("abc")}, {"4[[1,2]]", "2[b]"}},
    });
}

TEST(StringRegexp, AttributesShowThePatternAndTemplate) {
    string_probe p("string.regexp", "a+");
    auto get = [&](const char *name) { return std::string(object_attr_getsym(p.x, gensym(name))->name); };
    EXPECT_EQ(get("re"), "a+");
    EXPECT_EQ(get("substitute"), "<none>");
    p.send("substitute", {S("-")});
    p.send("re", {S("b")});
    EXPECT_EQ(get("substitute"), "-");
    p.put(0, "abc");
    EXPECT_EQ(p.results(), (log{"4[[1,2]]", "2[b]", "0'a-c'"}));
    // A pattern that does not compile is reported; the one before keeps working.
    p.say(1, "(");
    // The attribute shows the pattern as it was given, which after a failed compile is not the one
    // at work: b still matches below.
    EXPECT_EQ(get("re"), "(");
    EXPECT_FALSE(p.errors().empty());
    p.put(0, "bb");
    EXPECT_EQ(p.results(), (log{"4[[0,1],[1,2]]", "2[b,b]", "0'--'"}));
}

TEST(StringRegexpFaults, RunawayPatternsEndAsNoMatch) {
    // A run of 40 letters can be divided among the repeats of (a+)+ in 2 to the 39th ways, and
    // without a b at the end a backtracking search would try them all. The box has to give up and
    // treat the text as unmatched.
    const std::string as(40, 'a');
    string_probe p("string.regexp", "(a+)+b");
    p.put(0, as);
    EXPECT_EQ(p.results(), (log{"3'" + as + "'"}));
    p.say(1, "(a|aa)+$");
    p.put(0, as + "!");
    EXPECT_EQ(p.results(), (log{"3'" + as + "!'"}));
}

using qor::test::answering_console;

TEST(StringRegexpFaults, AnErrorAnsweredAtOnceReachesTheBoxAgain) {
    // The box's errors are posted with its lock let go: an answer sent
    // straight back into the box is taken, and the results already sent
    // keep their text.
    const std::string runaway = std::string(40, 'a') + "b";
    // answer goes into inlet while the error is being posted. At inlet 0 it is a text that gives a
    // second result; at inlet 1 it is a new pattern that sends nothing but must be in force
    // afterwards.
    struct row {
        long inlet;
        const char *answer;
        std::string pattern_after;
        log expect;
    };
    const row rows[] = {
        {0, "again", "(a+)+$", {"3'" + runaway + "'", "3'again'"}},
        {1, "g", "g", {"3'" + runaway + "'"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.inlet);
        string_probe p("string.regexp", "(a+)+$");
        answering_console heard;
        heard.box = p.x;
        heard.inlet = r.inlet;
        heard.answer = r.answer;
        // Declared after the console and the box, so it ends before either of them is destroyed.
        // Box, inlet and answer are filled in first because an error may come as soon as text is
        // put in.
        qor::test::core_table_scope scope{&heard};
        p.put(0, runaway);
        EXPECT_TRUE(heard.answered);
        EXPECT_EQ(p.results(), r.expect);
        EXPECT_EQ(std::string(object_attr_getsym(p.x, gensym("re"))->name), r.pattern_after);
    }
    // A pattern that does not compile, answered with another one.
    string_probe p("string.regexp", "a");
    answering_console heard;
    heard.box = p.x;
    heard.inlet = 1;
    heard.answer = "b";
    qor::test::core_table_scope scope{&heard};
    p.say(1, "(");
    EXPECT_TRUE(heard.answered);
    // The failed pattern must not be written over the answer: b, which came in during the error,
    // is the later one and stays.
    EXPECT_EQ(std::string(object_attr_getsym(p.x, gensym("re"))->name), "b");
    // The attribute alone could show b while an older pattern is still at work, so a match proves
    // that b was compiled too.
    p.put(0, "abc");
    EXPECT_EQ(p.results(), (log{"4[[1,2]]", "2[b]"}));
}

// --- array.join ------------------------------------------------------------------------------------

TEST(ArrayJoin, ElementsJoinedByTheSeparator) {
    string_probe p("array.join");
    ASSERT_NE(p.x, nullptr);
    p.put(1, ", ");
    p.send("list", {L(1), qor::test::F(2.5), S("foo")});
    EXPECT_EQ(p.results(), (log{"0'1, 2.5, foo'"}));
    // clear at the left inlet drops the separator but keeps the elements, so the bang joins 1, 2.5
    // and foo with nothing between them.
    p.send(0, "clear");
    p.send("bang");
    EXPECT_EQ(p.results(), (log{"0'12.5foo'"}));
    p.put(1, "-");
    // The name of a message counts as its first element, and an empty symbol is an element as
    // well, which gives 'a-b-' with a separator at the end.
    p.send("a", {S("b"), S("")});
    EXPECT_EQ(p.results(), (log{"0'a-b-'"}));
    // The separator alone sends nothing; a bang joins again with it.
    p.put(1, "+");
    EXPECT_TRUE(p.results().empty());
    p.send("bang");
    EXPECT_EQ(p.results(), (log{"0'a+b+'"}));
    // A string at the left inlet replaces the elements with itself as the single one, so the
    // separator + does not appear.
    p.put(0, "text");
    EXPECT_EQ(p.results(), (log{"0'text'"}));
    p.send("dictionary", {S("whatever")});
    EXPECT_TRUE(p.heard.heard("doesn't understand 'dictionary'"));
}

TEST(ArrayJoin, ArrayMessageAtTheLeftInletOnly) {
    symbol *name = nullptr;
    atom items[3] = {S("x"), L(2), S("z")};
    t_atomarray *a = arrayobj_register(atomarray_newflags(3, items, 3), &name);
    ASSERT_NE(a, nullptr);
    string_probe p("array.join");
    p.put(1, "/");
    // The right inlet takes a separator, not elements, so the array message must send nothing
    // there. The same message at inlet 0 then joins with '/', which shows that the stored
    // separator was left alone.
    p.send(1, "array", {S(name->name)});
    EXPECT_TRUE(p.results().empty());
    p.send(0, "array", {S(name->name)});
    EXPECT_EQ(p.results(), (log{"0'x/2/z'"}));
    // Released after the result has been read, so the array stays registered under its name for as
    // long as the box may look it up.
    arrayobj_release(a);
}

// --- Buffer boxes without the audio framework ------------------------------------------------------

TEST(ArrayBufferUnresolved, BoxesSayTheyCannotFindTheBufferFunctions) {
    for (const char *box : {"array.tobuffer", "array.frombuffer"}) {
        SCOPED_TRACE(box);
        string_probe p(box, "somebuffer");
        ASSERT_NE(p.x, nullptr);
        // array.tobuffer needs values to write, array.frombuffer a bang to read. The boxes are
        // made without complaint being checked; the error is looked for once they have been put to
        // work.
        if (std::string(box) == "array.tobuffer")
            p.send("list", {L(1), L(2)});
        else
            p.send("bang");
        EXPECT_TRUE(p.results().empty());
        ASSERT_FALSE(p.errors().empty());
        EXPECT_EQ(p.errors()[0], "can't resolve Vyx methods");
    }
}

}  // namespace
