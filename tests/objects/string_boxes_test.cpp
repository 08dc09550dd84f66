// The string.* boxes: text at their inlets, what each computes and sends,
// their names and help, text that is not valid UTF-8, and the limits of
// what they accept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atom_builders.h"
#include "corpus_replay.h"
#include "fuzz/string_walk_roundtrip.h"
#include "string_probe.h"

namespace {

using qor::test::L;
using qor::test::S;
using qor::test::string_probe;
using log = std::vector<std::string>;

using qor::test::msg;
using qor::test::txt;
// A row gives the box name, its creation arguments, the steps in order, and then all that is
// expected from the box across those steps. A step without an inlet number goes to inlet 0. In an
// expected entry the leading digit is the outlet; quotes follow for a string, a colon for a plain
// message, brackets for an array. Entries stand in sending order: string.split lists 1'llo' before
// 0'he' because its right outlet sends first.
const auto run = qor::test::run_string_cases;

// A msg step is parsed as a typed message before it becomes text, so 1.50 arrives as a number and
// comes out as 1.5. The word emptystring stands for no text, which leaves two spaces in 'a  b'. In
// the last row 'right' is stored silently, 'left' sends leftright, 'more' replaces the stored text
// silently, and bang joins the kept 'left' with it.
TEST(StringBoxInputs, LeftInletTextOfEveryKindColdInletsStore) {
    run({
        {"string.concat", "", {msg("42")}, {"0'42'"}},
        {"string.concat", "", {msg("1.50")}, {"0'1.5'"}},
        {"string.concat", "", {msg("1 2 3")}, {"0'1 2 3'"}},
        {"string.concat", "", {msg("a emptystring b")}, {"0'a  b'"}},
        {"string.concat", "", {msg("x"), msg("emptystring")}, {"0'x'", "0''"}},
        {"string.concat", "", {msg("string no_string_has_this_name")}, {"0'no_string_has_this_name'"}},
        {"string.concat", "", {msg("right", 1)}, {}},
        {"string.concat", "", {msg("right", 1), msg("left"), msg("more", 1), msg("bang")},
         {"0'leftright'", "0'leftmore'"}},
    });
}

TEST(StringBoxInputs, DictionaryAndArrayAreNotUnderstood) {
    // string.toarray is among them although it sends arrays: its input is text.
    for (const char *box : {"string.concat", "string.length", "string.toarray", "string.frombytes"})
        for (const char *sel : {"dictionary", "array"}) {
            SCOPED_TRACE(std::string(box) + " " + sel);
            string_probe p(box);
            p.send(sel, {S("whatever")});
            // Both checks are needed. A box that took the message as ordinary words would send
            // text such as 'dictionary whatever' and fail the second one.
            EXPECT_TRUE(p.heard.heard(std::string("doesn't understand '") + sel + "'"));
            EXPECT_TRUE(p.results().empty());
        }
}

TEST(StringBoxInputs, TextsOfAnyLengthReachEveryInletThroughACord) {
    // A text travels by name from one box's outlet to another's inlet, the
    // cold ones too: never as a symbol, which holds at most 32767 bytes.
    const std::string big(40000, 'x');
    // The steps in after make the box send once the long text has arrived. A cold inlet just
    // stores, so those rows need a text or a bang at inlet 0; the row for inlet 0 leaves after
    // empty because the arriving text already triggers the box.
    struct row {
        const char *box;
        long inlet;
        std::vector<qor::test::string_step> after;
        std::string expect;
    };
    // The expected strings also fix the side on which the long text lands: string.concat puts
    // inlet 1 behind the left text, string.prepend puts it in front.
    const row rows[] = {
        {"string.concat", 1, {txt("a")}, "0'a" + big + "'"},
        {"string.prepend", 1, {txt("a")}, "0'" + big + "a'"},
        {"string", 1, {msg("bang")}, "0'" + big + "'"},
        {"string.concat", 0, {}, "0'" + big + "'"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.box) + " inlet " + std::to_string(r.inlet));
        // The sender goes first, and its cord with it.
        string_probe to(r.box);
        string_probe from("string.concat");
        ASSERT_NE(to.x, nullptr);
        // The left inlet is the box object itself, so inlet_nth is asked just for the others.
        void *into = r.inlet ? inlet_nth(to.x, r.inlet) : to.x;
        ASSERT_EQ(outlet_add(outlet_nth(from.x, 0), static_cast<object *>(into)), 0);
        // With no right string set, string.concat passes its left text on unchanged, which makes
        // it a plain source for the cord.
        from.put(0, big);
        for (const qor::test::string_step &step : r.after) {
            // A bang has to be typed; put would deliver the word as text.
            if (step.typed)
                to.say(step.inlet, step.what);
            else
                to.put(step.inlet, step.what);
        }
        const log got = to.results();
        ASSERT_EQ(got.size(), 1u);
        // The sizes are compared first and the content inside EXPECT_TRUE, so a failure reports
        // two lengths instead of printing 40000 characters.
        EXPECT_EQ(got[0].size(), r.expect.size());
        EXPECT_TRUE(got[0] == r.expect);
    }
}

// Rotation counts characters and wraps on the length: 2 moves the last two of abcde to the front
// (deabc), 7 leaves 7 - 5 = 2 and gives the same, -2 and -7 both move the first two to the end,
// and 5 changes nothing. An empty text, whose length cannot serve as a divisor, comes back empty.
// The four-byte text of two characters shows that the bytes of a character stay together.
TEST(StringJoin, ConcatPrependAppendRotateReverse) {
    // For string.prepend and string.append inlet 1 holds the other text and inlet 2 the separator,
    // so the same three steps give 'hello world' from one and 'world hello' from the other.
    run({
        {"string.concat", "", {txt("cd", 1), txt("ab")}, {"0'abcd'"}},
        {"string.concat", "", {txt("ab")}, {"0'ab'"}},
        {"string.concat", "c d", {txt("ab")}, {"0'abc d'"}},
        {"string.concat", "emptystring", {txt("ab")}, {"0'abemptystring'"}},  // creation words as they are
        {"string.prepend", "", {txt("hello", 1), txt(" ", 2), txt("world")}, {"0'hello world'"}},
        {"string.append", "", {txt("hello", 1), txt(" ", 2), txt("world")}, {"0'world hello'"}},
        {"string.prepend", "hello @separator -", {txt("world")}, {"0'hello-world'"}},
        {"string.rotate", "2", {txt("abcde")}, {"0'deabc'"}},
        {"string.rotate", "-2", {txt("abcde")}, {"0'cdeab'"}},
        {"string.rotate", "7", {txt("abcde")}, {"0'deabc'"}},
        {"string.rotate", "-7", {txt("abcde")}, {"0'cdeab'"}},
        {"string.rotate", "5", {txt("abcde")}, {"0'abcde'"}},
        {"string.rotate", "", {msg("2", 1), txt("abcde")}, {"0'deabc'"}},
        {"string.rotate", "1", {txt("\xc3\xa9\xc3\xbc")}, {"0'\xc3\xbc\xc3\xa9'"}},
        {"string.rotate", "3", {txt("")}, {"0''"}},
        {"string.reverse", "", {txt("h\xc3\xa9llo")}, {"0'oll\xc3\xa9h'"}},
        {"string.reverse", "", {txt("")}, {"0''"}},
    });
}

// The attribute and inlet 2 lead to one stored text: a write at the inlet must show in the
// attribute, and a write to the attribute must show in the next output.
TEST(StringJoin, SeparatorAttributeReadsAndWritesTheThirdInlet) {
    string_probe p("string.prepend", "hello");
    // The attribute is read anew at each call, as its symbol differs after a write. An empty
    // separator reads back as the word emptystring, not as an empty symbol.
    auto separator = [&] { return object_attr_getsym(p.x, gensym("separator"))->name; };
    EXPECT_STREQ(separator(), "emptystring");
    p.put(2, "::");
    EXPECT_STREQ(separator(), "::");
    p.send("separator", {S("emptystring")});
    EXPECT_STREQ(separator(), "emptystring");
    // Several atoms become one separator with a space between them, 'a 1', which then stands
    // between hello and x in the output below.
    p.send("separator", {S("a"), L(1)});
    EXPECT_STREQ(separator(), "a 1");
    p.put(0, "x");
    EXPECT_EQ(p.results(), (log{"0'helloa 1x'"}));
    p.send("separator");
    EXPECT_STREQ(separator(), "emptystring");
}

TEST(StringMeasure, LengthIndexofCompareChangeStartswith) {
    // string.compare answers 1 for equal texts by default, but with cmpmode 1 equal is 0 and the
    // sign gives the order: 1 when the left text sorts first (a against b), -1 when it sorts last.
    // string.change sends its flag first, and the text just when it differs from the last one. A
    // creation argument or inlet 1 sets that last text silently, so a, then b at inlet 1, then a
    // gives flag 0 and then flag 1.
    run({
        {"string.length", "", {txt("h\xc3\xa9llo")}, {"0:5"}},
        {"string.length", "", {txt("")}, {"0:0"}},
        {"string.length", "", {txt("abc"), msg("clear"), msg("bang")}, {"0:3", "0:0"}},
        {"string.indexof", "", {txt("hello", 1), txt("ll")}, {"0:2"}},
        {"string.indexof", "", {txt("caf\xc3\xa9", 1), txt("\xc3\xa9")}, {"0:3"}},
        {"string.indexof", "", {txt("hello", 1), txt("lo")}, {"0:3"}},
        {"string.indexof", "", {txt("hello", 1), txt("x")}, {"0:-1"}},
        {"string.indexof", "", {txt("hello", 1), txt("")}, {"0:-1"}},
        {"string.indexof", "", {txt("\xc3\xa9t\xc3\xa9 ete", 1), txt("et")}, {"0:4"}},
        {"string.compare", "", {txt("abc", 1), txt("abc")}, {"0:1"}},
        {"string.compare", "", {txt("ABC", 1), txt("abc")}, {"0:0"}},
        {"string.compare", "@casemode 1", {txt("ABC", 1), txt("abc")}, {"0:1"}},
        {"string.compare", "abc @casemode 1", {txt("aBc")}, {"0:1"}},
        {"string.compare", "@cmpmode 1", {txt("b", 1), txt("a")}, {"0:-1"}},
        {"string.compare", "@cmpmode 1", {txt("a", 1), txt("b")}, {"0:1"}},
        {"string.compare", "@cmpmode 1", {txt("ab", 1), txt("ab")}, {"0:0"}},
        {"string.compare", "", {msg("casemode 1"), txt("X", 1), txt("x")}, {"0:1"}},
        {"string.change", "", {txt("a"), txt("a"), txt("b")}, {"1:1", "0'a'", "1:0", "1:1", "0'b'"}},
        {"string.change", "a", {txt("a"), txt("b", 1), txt("a")}, {"1:0", "1:1", "0'a'"}},
        {"string.startswith", "he", {txt("hello"), txt("ahe")}, {"0:1", "0:0"}},
        {"string.endswith", "lo", {txt("hello"), txt("o")}, {"0:1", "0:0"}},
        {"string.contains", "ell", {txt("hello"), txt("help")}, {"0:1", "0:0"}},
        {"string.startswith", "", {txt("hello")}, {"0:0"}},
        {"string.endswith", "", {txt("hello")}, {"0:0"}},
        {"string.contains", "", {txt("hello")}, {"0:0"}},
    });
}

// The range rules differ between boxes; take hello as positions 0 to 4. string.substring includes
// its end (1 3 is ell), reads backwards when the start is past the end (3 1 is lle) and pulls a
// start of 10 back to o. string.slice leaves its end out (1 3 is el), takes an end of 0 as the
// whole rest (ello) and treats 5 like -1 (ell). string.remove includes both ends in either order
// (3 1 gives ho), but with an end of 0 it takes out the start alone: 2 0 gives helo.
TEST(StringCut, SplitIndexSubstringSliceRemove) {
    // string.split clamps its point, so 9 puts the whole text left and -3 the whole text right.
    // string.index counts negative positions from the end; a position outside the text sends the
    // full text at outlet 1 and nothing at outlet 0. A list at inlet 1 sets both ends at once.
    // Words that are not numbers, foo or 'string x', leave the earlier 1 3 in force, and a single
    // 2 means from there to the end.
    run({
        {"string.split", "2", {txt("hello")}, {"1'llo'", "0'he'"}},
        {"string.split", "0", {txt("hello")}, {"1'hello'", "0''"}},
        {"string.split", "9", {txt("hello")}, {"1''", "0'hello'"}},
        {"string.split", "-3", {txt("hello")}, {"1'hello'", "0''"}},
        {"string.split", "", {msg("1", 1), txt("\xc3\xa9t\xc3\xa9")}, {"1't\xc3\xa9'", "0'\xc3\xa9'"}},
        {"string.index", "1", {txt("h\xc3\xa9llo")}, {"1'hllo'", "0:\xc3\xa9"}},
        {"string.index", "-1", {txt("h\xc3\xa9llo")}, {"1'h\xc3\xa9ll'", "0:o"}},
        {"string.index", "7", {txt("h\xc3\xa9llo")}, {"1'h\xc3\xa9llo'"}},
        {"string.at", "", {msg("2", 1), txt("abc")}, {"1'ab'", "0:c"}},
        {"string.index", "0", {txt("")}, {"1''"}},
        {"string.substring", "1 3", {txt("hello")}, {"0'ell'"}},
        {"string.substring", "3 1", {txt("hello")}, {"0'lle'"}},
        {"string.substring", "-2", {txt("hello")}, {"0'lo'"}},
        {"string.substring", "10", {txt("hello")}, {"0'o'"}},
        {"string.sub", "1 3", {txt("h\xc3\xa9llo")}, {"0'\xc3\xa9ll'"}},
        {"string.slice", "1 3", {txt("hello")}, {"0'el'"}},
        {"string.slice", "1 0", {txt("hello")}, {"0'ello'"}},
        {"string.slice", "1 -1", {txt("hello")}, {"0'ell'"}},
        {"string.slice", "1 5", {txt("hello")}, {"0'ell'"}},
        {"string.slice", "3 1", {txt("hello")}, {"0''"}},
        {"string.substring", "", {msg("1 3", 1), txt("hello")}, {"0'ell'"}},
        {"string.substring", "", {msg("1 3", 1), msg("foo", 1), msg("string x", 1), txt("hello")}, {"0'ell'"}},
        {"string.substring", "", {msg("2", 1), txt("hello")}, {"0'llo'"}},
        {"string.substring", "1 3", {txt("")}, {"0''"}},
        {"string.slice", "1 3", {txt("")}, {"0''"}},
        {"string.remove", "1 2", {txt("hello")}, {"0'hlo'"}},
        {"string.remove", "2 0", {txt("hello")}, {"0'helo'"}},
        {"string.remove", "3 1", {txt("hello")}, {"0'ho'"}},
        {"string.remove", "-5 0", {txt("hello")}, {"0'ello'"}},
        {"string.remove", "", {msg("1", 1), msg("9", 2), txt("h\xc3\xa9llo")}, {"0'h'"}},
        {"string.remove", "1 2", {txt("")}, {"0''"}},
    });
}

// Matches are taken from left to right and do not overlap: aa to x turns aaaa into xx and aaa into
// xa. An empty search text replaces nothing, while emptystring as the replacement deletes the
// matches. Trimming and case change act on ASCII: the no-break space (c2 a0) stays, accented
// letters keep their case, and @ and [, the neighbours of A to Z, are left as they are.
TEST(StringEdit, ReplaceTrimCase) {
    // Some literals are broken after a hex escape because a letter from a to f right behind it
    // would be read as another hex digit; the break keeps a9 a byte of its own.
    run({
        {"string.replace", "a o", {txt("banana")}, {"0'bonana'"}},
        {"string.replaceall", "a o", {txt("banana")}, {"0'bonono'"}},
        {"string.replaceall", "aa x", {txt("aaaa")}, {"0'xx'"}},
        {"string.replaceall", "aa x", {txt("aaa")}, {"0'xa'"}},
        {"string.replace", "\xc3\xa9 e", {txt("caf\xc3\xa9")}, {"0'cafe'"}},
        {"string.replaceall", "a emptystring", {txt("banana")}, {"0'bnn'"}},
        {"string.replaceall", "z o", {txt("banana")}, {"0'banana'"}},
        {"string.replaceall", "", {txt("", 1), txt("o", 2), txt("banana")}, {"0'banana'"}},
        {"string.replaceall", "", {txt("n", 1), txt("\xc3\xa9\xc3\xa9", 2), txt("banana")},
         {"0'ba\xc3\xa9\xc3\xa9"
          "a\xc3\xa9\xc3\xa9"
          "a'"}},
        {"string.trim", "", {txt("  ab\t\n")}, {"0'ab'"}},
        {"string.trimstart", "", {txt("  ab\t\n")}, {"0'ab\t\n'"}},
        {"string.trimend", "", {txt("  ab\t\n")}, {"0'  ab'"}},
        {"string.trim", "", {txt("   ")}, {"0''"}},
        {"string.trimstart", "", {txt("   ")}, {"0''"}},
        {"string.trimend", "", {txt("   ")}, {"0''"}},
        {"string.trim", "", {txt("\xc2\xa0"
                                 "ab\xc2\xa0")},
         {"0'\xc2\xa0"
          "ab\xc2\xa0'"}},
        {"string.toupper", "", {txt("h\xc3\xa9llo 1z")}, {"0'H\xc3\xa9LLO 1Z'"}},
        {"string.tolower", "", {txt("\xc3\x80"
                                    "BC@[")},
         {"0'\xc3\x80"
          "bc@['"}},
    });
}

TEST(StringConvert, TosymbolIterToarrayFrombytes) {
    // string.toarray keeps empty parts at the front and in the middle but drops the one behind a
    // closing separator. Without an argument it splits at spaces, with emptystring into
    // characters, and after clear it leaves the text whole until a new separator comes in at inlet
    // 1. string.tolist sends a list message when the first item is a number; otherwise the first
    // word becomes the name of the message.
    run({
        {"string.tosymbol", "", {txt("hello world")}, {"0:hello world"}},
        {"string.chars", "", {txt("h\xc3\xa9")}, {"0:h", "0:\xc3\xa9"}},
        {"string.iter", "", {txt("")}, {}},
        {"string.bytes", "", {txt("h\xc3\xa9")}, {"0:104", "0:195", "0:169", "0:0"}},
        {"string.bytes", "", {txt("")}, {"0:0"}},
        {"string.utf8", "", {txt("h\xc3\xa9")}, {"0:104", "0:50089", "0:0"}},
        {"string.utf8", "", {txt("\xe2\x82\xac")}, {"0:14844588", "0:0"}},
        {"string.tolist", "", {txt("1 2.5 foo")}, {"0:list 1 2.5 foo"}},
        {"string.tolist", "", {txt("foo 1")}, {"0:foo 1"}},
        {"string.tolist", ",", {txt("a b,2")}, {"0:a b 2"}},
        {"string.toarray", "-", {txt("a--b")}, {"0[a,,b]"}},
        {"string.toarray", "-", {txt("a-b-")}, {"0[a,b]"}},
        {"string.toarray", "-", {txt("-a")}, {"0[,a]"}},
        {"string.toarray", "-", {txt("ab")}, {"0[ab]"}},
        {"string.toarray", "", {txt("a b")}, {"0[a,b]"}},
        {"string.toarray", "emptystring", {txt("a\xc3\xa9" "c")}, {"0[a,\xc3\xa9,c]"}},
        {"string.toarray", "emptystring", {msg("clear"), txt("abc")}, {"0[abc]"}},
        {"string.toarray", "emptystring", {msg("clear"), txt("-", 1), txt("a-b")}, {"0[a,b]"}},
        {"string.toarray", "xx", {txt("axxxb")}, {"0[a,xb]"}},
        {"string.frombytes", "", {msg("104 105 0 33")}, {"0'hi!'"}},
        {"string.frombytes", "", {msg("321")}, {"0'A'"}},
        {"string.frombytes", "", {msg("104 105"), msg("bang")}, {"0'hi'", "0'hi'"}},
        {"string.fromutf8", "", {msg("104 50089")}, {"0'h\xc3\xa9'"}},
        {"string.fromutf8", "", {msg("14844588 0 4036991104")}, {"0'\xe2\x82\xac\xf0\x9f\x98\x80'"}},
        {"string.fromsymlist", "", {msg("h e l l o")}, {"0'hello'"}},
        {"string.fromsymlist", "", {msg("1 2 3")}, {"0'123'"}},
        {"string.fromchars", "", {msg("a 1.5")}, {"0'a1.5'"}},
    });
}

// --- Faults ----------------------------------------------------------------------------------------

TEST(StringFaults, FromUtf8RefusesValuesThatAreNotOneCharacter) {
    // A value holds the UTF-8 bytes of one character, first byte highest, and the rows break that
    // in different ways: a lead byte alone (200 is c8), a continuation byte alone (80), a lead
    // byte before a plain letter (c3 41), a lead byte UTF-8 does not have (f8), a negative number.
    // The error quotes the index from 0 and the value in decimal, so c3 41 appears as 49985.
    struct bad {
        std::vector<atom> values;
        const char *error;
    } rows[] = {
        {{L(104), L(200)}, "invalid utf8 char (index 1 [200]), could not parse"},
        // Bits above the fourth byte are not cut away.
        {{L((t_atom_long{1} << 32) | 0x41)}, "invalid utf8 char (index 0 [4294967361]), could not parse"},
        {{L((t_atom_long{0x5A} << 40) | 0xC3A9)}, "invalid utf8 char (index 0 [98956046549929]), could not parse"},
        {{L(-1)}, "invalid utf8 char (index 0 [-1]), could not parse"},
        {{L(0x80)}, "invalid utf8 char (index 0 [128]), could not parse"},
        {{L(0xC341)}, "invalid utf8 char (index 0 [49985]), could not parse"},
        {{L(0xF8808080)}, "invalid utf8 char (index 0 [4169171072]), could not parse"},
    };
    // A fresh box for each row keeps the text and errors of one row out of the next, so the error
    // log must hold exactly one entry.
    for (const bad &b : rows) {
        SCOPED_TRACE(b.error);
        string_probe p("string.fromutf8");
        p.send("list", b.values);
        EXPECT_TRUE(p.results().empty());
        EXPECT_EQ(p.errors(), (log{b.error}));
    }
    // What came before the bad value is the text a later "bang" sends.
    string_probe p("string.fromutf8");
    // 104 and 105 are taken, 200 stops the list, and the 33 behind it is not added. The refused
    // list sends nothing itself, so the single 'hi' comes from the bang.
    p.send("list", {L(104), L(105), L(200), L(33)});
    p.send("bang");
    EXPECT_EQ(p.results(), (log{"0'hi'"}));
}

TEST(StringFaults, ToListRefusesMoreElementsThanAMessageCarries) {
    // Builds n one-letter words with single spaces between them: words(3) is 'a a a'.
    auto words = [](long n) {
        std::string t;
        for (long i = 0; i < n; ++i) t += i ? " a" : "a";
        return t;
    };
    string_probe p("string.tolist");
    // One element above the limit refuses the whole message; no shortened list goes out. The box
    // stays usable, as the next text with exactly 32767 elements shows.
    p.put(0, words(32768));
    EXPECT_TRUE(p.results().empty());
    ASSERT_EQ(p.errors().size(), 1u);
    EXPECT_NE(p.errors()[0].find("32768 elements"), std::string::npos) << p.errors()[0];
    p.put(0, words(32767));
    const log got = p.results();
    ASSERT_EQ(got.size(), 1u);
    // The first element accounts for '0:a' and each of the other 32766 for a space and a letter,
    // so a lost element would show in the size.
    EXPECT_EQ(got[0].size(), std::string("0:a").size() + 2 * 32766);
}

// Text that is not valid UTF-8 at every box that walks characters: the
// table's expectations, and the walk checks of the fuzz target (no byte
// that is not in the input, sizes within the input's).
TEST(StringFaults, MalformedTextNeverReadsPastItsEnd) {
    // cut4 ends with the first byte of a four-byte character and cut3 with two bytes of a
    // three-byte one. stray has a continuation byte that belongs to no character before its z, and
    // lone is a first byte with nothing behind it.
    const std::string cut4 = "ab\xf0", cut3 = "ab\xe2\x82", stray = "a\xc3\xa9\x80z", lone = "\xc3";
    // Counting stops at the first byte that begins no whole character, so stray has length 2 and
    // its z is not counted. Boxes that cut the text in two keep the tail as raw bytes
    // (string.split, string.rotate), while string.reverse, string.substring and string.remove drop
    // it. Searching goes on past a bad byte, which takes one position and puts z at 3, but a match
    // may not end inside a character: e2 82 is not found in e2 82 ac, though a loose e2 82 behind
    // it is replaced.
    run({
        {"string.length", "", {txt(cut4), txt(cut3), txt(stray), txt(lone)}, {"0:2", "0:2", "0:2", "0:0"}},
        {"string.reverse", "", {txt(cut4), txt(cut3), txt(stray)}, {"0'ba'", "0'ba'", "0'\xc3\xa9" "a'"}},
        {"string.rotate", "1", {txt(cut4), txt(stray)}, {"0'b\xf0" "a'", "0'\xc3\xa9\x80z" "a'"}},
        {"string.rotate", "-1", {txt(cut3)}, {"0'b\xe2\x82" "a'"}},
        {"string.index", "-1", {txt(cut4), txt(stray)}, {"1'a'", "0:b", "1'a'", "0:\xc3\xa9"}},
        {"string.index", "2", {txt(cut4)}, {"1'ab\xf0'"}},
        {"string.substring", "1 9", {txt(cut4), txt(cut3)}, {"0'b'", "0'b'"}},
        {"string.slice", "0 0", {txt(stray)}, {"0'a\xc3\xa9'"}},
        {"string.remove", "0 0", {txt(cut4), txt(lone)}, {"0'b'", "0''"}},
        {"string.split", "5", {txt(cut4)}, {"1'\xf0'", "0'ab'"}},
        {"string.split", "1", {txt(stray)}, {"1'\xc3\xa9\x80z'", "0'a'"}},
        {"string.chars", "", {txt(cut3)}, {"0:a", "0:b"}},
        {"string.utf8", "", {txt(cut4), txt(stray)}, {"0:97", "0:98", "0:0", "0:97", "0:50089", "0:0"}},
        {"string.bytes", "", {txt(lone)}, {"0:195", "0:0"}},
        {"string.indexof", "", {txt(cut4, 1), txt("\xf0")}, {"0:2"}},
        {"string.indexof", "", {txt("\xe2\x82\xac", 1), txt("\xe2\x82")}, {"0:-1"}},
        {"string.indexof", "", {txt(stray, 1), txt("z")}, {"0:3"}},
        {"string.replaceall", "", {txt("\xe2\x82", 1), txt("-", 2), txt("\xe2\x82\xac\xe2\x82")},
         {"0'\xe2\x82\xac-'"}},
        {"string.toarray", "", {txt("\xf0", 1), txt("a\xf0")}, {"0[a]"}},
        {"string.toarray", "emptystring", {txt(cut3)}, {"0[a,b]"}},
    });
    const std::string texts[] = {cut4, cut3, stray, lone, "\xff\xfe\xfd", "\x80\x80", "\xf4\x8f\xbf", "a\xdf",
                                 "\xef\xbf", "h\xc3\xa9l\xe2\x82\xac\xf0\x9f\x98"};
    const std::string patterns[] = {"", "a", "\xf0", "\x80", "\xe2\x82", "\xc3\xa9"};
    // Ten texts, six patterns, six values of p and three of q make 1080 inputs, with positions
    // before the start, inside and past the end of these short texts.
    for (const std::string &t : texts)
        for (const std::string &pat : patterns)
            for (int p : {-9, -1, 0, 1, 2, 7})
                for (int q : {-2, 0, 3}) {
                    // The bytes are p, q and the length of the pattern, then the pattern and the
                    // text. A negative position is stored as its low eight bits, -9 as f7.
                    std::string input;
                    input += static_cast<char>(p & 0xFF);
                    input += static_cast<char>(q & 0xFF);
                    input += static_cast<char>(pat.size());
                    input += pat + t;
                    EXPECT_EQ(qor::fuzz::string_walk_check(reinterpret_cast<const std::uint8_t *>(input.data()),
                                                           input.size()),
                              "");
                }
}

// Long valid text is counted and indexed by blocks of bytes instead of
// character by character; the answers are the same as the walk's. The same
// text with one bad byte at either end is walked.
TEST(StringFaults, LongTextCutByBlocksAsByWalking) {
    std::string words;
    const char *const pieces[] = {"a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", " ", "needle", "\xd0\xb6"};
    // i * 7 leaves no remainder by 7, so the index comes to (i / 5) % 7: five copies of a piece,
    // then five of the next, 20 times through the seven pieces. That makes 1900 bytes but 1200
    // characters, so byte and character positions drift far apart.
    for (int i = 0; i < 700; ++i) words += pieces[(i * 7 + i / 5) % 7];
    // A bad byte in front stops a walk before its first character; one at the end lets it pass all
    // 1200 good characters first.
    for (const std::string &t : {words, words + "\x80", "\xf0" + words, words + "\xe2\x82"})
        for (int p : {-65, 0, 63, 127})
            for (int q : {-3, 70}) {
                SCOPED_TRACE(std::to_string(p) + " " + std::to_string(q));
                for (const std::string &pat : {std::string(" "), std::string("\xf0\x9f\x98\x80"), std::string("le")}) {
                    std::string input;
                    // The values of p and q fit a signed byte, so the casts lose nothing. 127 is
                    // the furthest position such a byte can carry, which is why larger ones are
                    // tried on real boxes after the loops.
                    input += static_cast<char>(p);
                    input += static_cast<char>(q);
                    input += static_cast<char>(pat.size());
                    input += pat + t;
                    EXPECT_EQ(qor::fuzz::string_walk_check(reinterpret_cast<const std::uint8_t *>(input.data()),
                                                           input.size()),
                              "");
                }
            }
    // Positions far beyond the first blocks.
    string_probe p("string.substring", std::vector<atom>{L(1000), L(1003)});
    p.put(0, words + words);
    string_probe q("string.substring", std::vector<atom>{L(1000), L(1003)});
    // The extra byte comes after 2400 characters, far behind position 1003, so both boxes must cut
    // out the same piece although one text is valid and the other is not.
    q.put(0, words + words + "\x80");
    const log a = p.results(), b = q.results();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a, b);
    // The pieces repeat in rounds of 60 characters, and position 1000 is 40 into a round, at the d
    // of a needle. Positions 1000 to 1003 therefore hold 'dlen': four letters, the outlet digit
    // and two quotes make 7.
    EXPECT_GT(a[0].size(), 6u);
}

TEST(StringWalkCorpus, EveryInputHolds) { qor::test::replay_corpus("stringwalk", qor::fuzz::string_walk_check); }

// --- Names, help and assistance --------------------------------------------------------------------

std::string help_of(object *x) {
    char buf[512] = "";
    // A box without a helpname method is reported as '-', which keeps it apart from one that
    // answers with an empty name.
    if (!zgetfn(x, gensym("helpname"))) return "-";
    object_method(x, gensym("helpname"), buf);
    return buf;
}

// io is 1 for an inlet and 2 for an outlet, and index counts from 0. Both travel as pointer-sized
// arguments, hence the casts from long. The buffer starts zeroed, so a box that writes nothing
// yields an empty text.
std::string assist_of(object *x, long io, long index) {
    char buf[512] = "";
    object_method(x, gensym("assist"), nullptr, reinterpret_cast<void *>(io), reinterpret_cast<void *>(index), buf);
    return buf;
}

TEST(StringNames, EveryNameMakesItsVariant) {
    // An empty inlet1 means that the row makes no claim about the second inlet. Some names answer
    // with the help name of another: string.chars with string.iter, string.sub with
    // string.substring, string.fromchars with string.fromsymlist. Assist texts are compared letter
    // for letter, so a change of wording in a box has to be made here too.
    struct row {
        const char *name, *help, *inlet1, *outlet0;
    } rows[] = {
        {"string.concat", "-", "set right string", "string out"},
        {"string.rotate", "-", "positions to rotate (negative to rotate left)", "string out"},
        {"string.reverse", "-", "", "reversed string out"},
        {"string.length", "-", "", "length out"},
        {"string.split", "-", "split point (int)", "string < of split point"},
        {"string.iter", "string.iter", "", "iterated string characters"},
        {"string.chars", "string.iter", "", "iterated string characters"},
        {"string.bytes", "string.bytes", "", "iterated string characters"},
        {"string.utf8", "string.utf8", "", "iterated string characters"},
        {"string.tosymbol", "-", "", "symbol out"},
        {"string.toarray", "string.toarray", "separator string in", "array out"},
        {"string.tolist", "string.tolist", "separator string in", "list out"},
        {"string.indexof", "-", "string in", "index out"},
        {"string.compare", "-", "string in", "1 if identical, 0 if different"},
        {"string.change", "-", "string in", "string out if changed"},
        {"string.index", "-", "position in string to extract (0-based)", "indexed element of the string"},
        {"string.at", "-", "position in string to extract (0-based)", "indexed element of the string"},
        {"string.replace", "string.replace", "search string", "string out"},
        {"string.replaceall", "string.replaceall", "search string", "string out"},
        {"string.substring", "string.substring", "subsstring indices (0-based)", "substring out"},
        {"string.sub", "string.substring", "subsstring indices (0-based)", "substring out"},
        {"string.slice", "string.slice", "slice indices (0-based)", "sliced string out"},
        {"string.remove", "-", "remove start index (0-based)", "string out"},
        {"string.startswith", "string.startswith", "comparison string in (string2)",
         "1 if string1 starts with string2, 0 if not"},
        {"string.endswith", "string.endswith", "comparison string in (string2)",
         "1 if string1 ends with string2, 0 if not"},
        {"string.contains", "string.contains", "comparison string in (string2)",
         "1 if string1 contains string2, 0 if not"},
        {"string.trim", "string.trim", "", "trimmed string out"},
        {"string.trimstart", "string.trimstart", "", "trimmed string out"},
        {"string.trimend", "string.trimend", "", "trimmed string out"},
        {"string.toupper", "string.toupper", "", "uppercase string out"},
        {"string.tolower", "string.tolower", "", "lowercase string out"},
        {"string.frombytes", "string.frombytes", "", "string out"},
        {"string.fromutf8", "string.fromutf8", "", "string out"},
        {"string.fromsymlist", "string.fromsymlist", "", "string out"},
        {"string.fromchars", "string.fromsymlist", "", "string out"},
        {"string.prepend", "string.prepend", "string in will be prepended to the string in the left inlet",
         "string out"},
        {"string.append", "string.append", "string in will be appended to the string in the left inlet",
         "string out"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        string_probe p(r.name);
        ASSERT_NE(p.x, nullptr);
        EXPECT_EQ(help_of(p.x), r.help);
        if (r.inlet1[0]) {
            EXPECT_EQ(assist_of(p.x, 1, 1), r.inlet1);
        }
        EXPECT_EQ(assist_of(p.x, 2, 0), r.outlet0);
    }
    // The table has no column for the left inlet or the second outlet, so one example of each is
    // checked apart.
    string_probe from("string.fromutf8");
    EXPECT_EQ(assist_of(from.x, 1, 0), "bytes (list) in");
    string_probe change("string.change");
    EXPECT_EQ(assist_of(change.x, 2, 1), "1 if different, 0 if identical");
}

TEST(StringNames, OnlyTheLeftInletIsHot) {
    string_probe p("string.replace");
    for (long i = 0; i < 3; ++i) {
        // Set back to 0 for each inlet: should a box leave the flag untouched for a hot inlet, a
        // value kept from a cold one would give a false answer.
        char cold = 0;
        object_method(p.x, gensym("inletinfo"), nullptr, reinterpret_cast<void *>(i), &cold);
        EXPECT_EQ(cold != 0, i > 0) << i;
    }
}

}  // namespace
