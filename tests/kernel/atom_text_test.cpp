// Atom text: the two lexers, the list readers, the writer, the diagnostic
// texts, the quoting helpers and the bounded C strings.
#include <gtest/gtest.h>

#include <barrier>
#include <cstdarg>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "qor/qor.h"
#include "atom_builders.h"
#include "probe_objects.h"

namespace {

using qor::test::L;
using qor::test::F;
using qor::test::S;
using qor::test::O;
using qor::test::T;
using qor::test::DS;
using qor::test::bad_object_post;
using qor::test::posts_of;

// One atom as a short text: L7, F2.5, S:foo, D:1-vol (type 13), T12:2.
std::string repr(const atom &a) {
    char buf[64];
    switch (a.type) {
        case ATOM_LONG: return "L" + std::to_string(a.value.w_long);
        // Seventeen significant digits tell any two different doubles apart, so comparing two of
        // these texts compares the exact values and not rounded ones.
        case ATOM_FLOAT: std::snprintf(buf, sizeof buf, "F%.17g", a.value.w_float); return buf;
        // A null symbol prints as a marker instead of being dereferenced, so a failing expectation
        // reports it and the run goes on.
        case ATOM_SYM: return a.value.w_sym ? std::string("S:") + a.value.w_sym->name : "S:(null)";
        case ATOM_DOLLSYM: return a.value.w_sym ? std::string("D:") + a.value.w_sym->name : "D:(null)";
        case ATOM_OBJ: return "O";
        case ATOM_SEMI: return ";";
        case ATOM_COMMA: return ",";
        // Numbered placeholders land here too, which is why $2 appears as T12:2 in the expected
        // texts below.
        default: return "T" + std::to_string(a.type) + ":" + std::to_string(a.value.w_long);
    }
}

// The emptiness check adds a blank before each atom but the first, which works because the text of
// a single atom is never empty.
std::string repr(const std::vector<atom> &v) {
    std::string s;
    for (const atom &a : v) s += (s.empty() ? "" : " ") + repr(a);
    return s;
}

// Picks the reader in lex: current calls readatom_new_flags, older calls readatom_old, which takes
// no flags.
enum lexer { current, older };

// Reads the whole text with one lexer, atom by atom.
std::vector<atom> lex(const std::string &text, long flags = 0, lexer which = current) {
    std::vector<atom> out;
    std::vector<char> token(QOR_TOKEN_BUFFER);
    // The readers want a pointer to a writable char pointer, so the const of the string is cast
    // away here. They get the length separately, and pos carries the place reached from one call
    // to the next.
    char *t = const_cast<char *>(text.data());
    long pos = 0;
    atom a{};
    while (which == current ? readatom_new_flags(token.data(), &t, &pos, static_cast<long>(text.size()), &a, flags)
                            : readatom_old(token.data(), &t, &pos, static_cast<long>(text.size()), &a)) {
        out.push_back(a);
        // A separator leaves the value word as it was, so without this reset a comma or semicolon
        // would be stored with the value of the atom before it.
        a = atom{};
    }
    return out;
}

// Returns the writer's text as a string and checks the size reported for it. A size of 0 with a
// null pointer asks the writer for a new block, which this helper frees. A precision of -1 leaves
// the number of decimals to the flags and the defaults.
std::string write(const std::vector<atom> &v, long flags = 0, long precision = -1) {
    long size = 0;
    char *text = nullptr;
    EXPECT_EQ(atom_gettext_precision(static_cast<long>(v.size()), const_cast<atom *>(v.data()), &size, &text, flags,
                                     precision),
              0);
    if (!text) return "(null)";
    std::string s(text);
    // The reported size counts the terminating zero, hence one more than the length of the string.
    EXPECT_EQ(size, static_cast<long>(s.size() + 1));
    sysmem_freeptr(text);
    return s;
}

// ---------------------------------------------------------------------------
// The current lexer.

struct lex_case {
    // Read up to its first zero byte, because lex takes it as a std::string built from a C string.
    const char *text;
    // Lexer flags as plain numbers: 2 keeps semicolons inside words, 3 keeps commas as well, 4
    // keeps line breaks and 16 keeps double quotes. The table for the older lexer leaves this at
    // 0.
    long flags;
    const char *expected;
};

// Overflow differs by notation: a decimal number too large stops at the limit of a signed 64-bit
// value, while sixteen hexadecimal F digits fill all 64 bits and read as -1. Hexadecimal fractions
// work too: 0x1.8 is 1 + 8/16 = 1.5.
TEST(CurrentLexer, ReadsWordsNumbersPlaceholdersAndSeparators) {
    // A closed pair of quotes forces a symbol, so "12" gives S:12, but an opening quote alone does
    // not and gives L12. The string literal with the A0 byte is split before the b because a C++
    // hexadecimal escape takes in every hexadecimal digit that follows it.
    const lex_case cases[] = {
        {"foo 1 2.5 -3 0x1F $2 $1-vol", 0, "S:foo L1 F2.5 L-3 L31 T12:2 D:1-vol"},
        // Only digits, points, a leading minus and the hexadecimal form make numbers.
        {"1.2.3 +5 1e5 - . 0x", 0, "S:1.2.3 S:+5 S:1e5 S:- S:. S:0x"},
        {".5 -.5 1. -0 007", 0, "F0.5 F-0.5 F1 L0 L7"},
        {"0xff 0xFFFFFFFFFFFFFFFF 0X1F 00x1 -0x1", 0, "L255 L-1 S:0X1F S:00x1 S:-0x1"},
        {"0x1.8 0x.8 0x.", 0, "F1.5 F0.5 S:0x."},
        {"99999999999999999999 -99999999999999999999", 0, "L9223372036854775807 L-9223372036854775808"},
        {"$1 $0 $10 $12 $a $ $1-", 0, "T12:1 T12:0 D:10 S:$12 S:$a S:$ D:1-"},
        // Quoting and escaping.
        {"\"12\" \"\" \"a b\"c", 0, "S:12 S: S:a bc"},
        {"\"12", 0, "L12"},
        {"a\\ b \\$1 \\\"q ab\\", 0, "S:a b S:$1 S:\"q S:ab"},
        {"\"a,b;c\"", 0, "S:a,b;c"},
        // Separators and their flags.
        {"a;b", 0, "S:a ; S:b"},
        {"a;b", 2, "S:a;b"},
        {"a,b", 0, "S:a , S:b"},
        {"a,b;c", 3, "S:a,b;c"},
        {" , ;", 0, ", ;"},
        // Whitespace is the blank and 9 to 13; other bytes belong to words.
        {"a\tb\nc\vd\fe\rf", 0, "S:a S:b S:c S:d S:e S:f"},
        {"caf\xC3\xA9 a\xC2\xA0" "b", 0, "S:caf\xC3\xA9 S:a\xC2\xA0" "b"},
        // Line breaks kept: the token ends before the next character that is not one.
        {"a\n\nb c", 4, "S:a\n\n S:b S:c"},
        {"\"a\nb\"", 4, "S:a\n S:b"},
        // Double quotes kept in the text.
        {"\"a b\" x", 16, "S:\"a b\" S:x"},
        {"\"12\"", 16, "S:\"12\""},
    };
    // Both sides are compared as repr texts, so one expectation covers the types, the values and
    // the number of atoms.
    for (const lex_case &c : cases) EXPECT_EQ(repr(lex(c.text, c.flags)), c.expected) << c.text << " flags " << c.flags;
}

// Stands apart from the table because EXPECT_EQ treats 0.0 and -0.0 as equal, while repr would
// print them differently. Only the float type and the zero value are fixed here, not the sign.
TEST(CurrentLexer, LoneMinusPointIsAFloat) {
    std::vector<atom> v = lex("-.");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].type, ATOM_FLOAT);
    EXPECT_EQ(v[0].value.w_float, 0.0);
}

TEST(CurrentLexer, EndOfTextAndPosition) {
    std::vector<char> token(QOR_TOKEN_BUFFER);
    std::string text = "  ab   ";
    char *t = text.data();
    long pos = 0;
    atom a{};
    ASSERT_EQ(readatom_new_flags(token.data(), &t, &pos, 7, &a, 0), 1);
    // Two blanks and two letters were used up. The position stops right behind the word and the
    // blanks after it stay unread.
    EXPECT_EQ(pos, 4);
    EXPECT_STREQ(token.data(), "ab");
    EXPECT_EQ(readatom_new_flags(token.data(), &t, &pos, 7, &a, 0), 0);
    // The failed read still moves over the three trailing blanks, so the position ends at the
    // length.
    EXPECT_EQ(pos, 7);
    // At or past the end nothing changes.
    pos = 9;
    EXPECT_EQ(readatom_new_flags(token.data(), &t, &pos, 7, &a, 0), 0);
    EXPECT_EQ(pos, 9);
    // A separator leaves the value word alone.
    std::string semi = ";";
    t = semi.data();
    pos = 0;
    a.value.w_long = 77;
    ASSERT_EQ(readatom_new_flags(token.data(), &t, &pos, 1, &a, 0), 1);
    EXPECT_EQ(a.type, ATOM_SEMI);
    EXPECT_EQ(a.value.w_long, 77);
}

TEST(CurrentLexer, NeverReadsPastTheLengthItIsGiven) {
    // The text goes on beyond len; only len bytes count.
    std::string text = "abc def\"ghi";
    EXPECT_EQ(repr(lex(text.substr(0, 2))), "S:ab");
    std::vector<char> token(QOR_TOKEN_BUFFER);
    char *t = text.data();
    long pos = 4;
    atom a{};
    // Starting at 4 with a length of 6 leaves two bytes to read, so the word is "de" although an f
    // and a quote follow in memory.
    ASSERT_EQ(readatom_new_flags(token.data(), &t, &pos, 6, &a, 0), 1);
    EXPECT_STREQ(a.value.w_sym->name, "de");
    EXPECT_EQ(pos, 6);
}

// Outside long-text mode the rest of a cut word is not dropped: 40000 characters come back as one
// atom of 32767 and a second of 7233.
TEST(CurrentLexer, LongWordsAreCutAt32767CharactersOutsideLongTextMode) {
    const std::string word(40000, 'w');
    std::vector<atom> v = lex(word);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(std::strlen(v[0].value.w_sym->name), 32767u);
    EXPECT_EQ(std::strlen(v[1].value.w_sym->name), 7233u);

    // Long-text mode reads the word whole; the token buffer holds its start.
    std::vector<char> token(QOR_TOKEN_BUFFER);
    std::string text = word + " 5";
    char *t = text.data();
    long pos = 0;
    atom a{};
    ASSERT_EQ(readatom_new_flags(token.data(), &t, &pos, static_cast<long>(text.size()), &a, LEX_LONGTEXT), 1);
    // The position counts every character of the word, not just the ones the token buffer could
    // hold, so the next read starts at the blank before the 5.
    EXPECT_EQ(pos, 40000);
    EXPECT_EQ(std::strlen(token.data()), 32767u);
    // Depending on the build, a long word comes back as a string object or as a symbol, and both
    // are accepted. The object belongs to the caller, who has to free it.
    if (a.type == ATOM_OBJ) {
        EXPECT_EQ(std::string(atom_getsym(&a)->name).size(), 32767u);  // symbols are cut; the string is whole
        object_free(a.value.w_obj);
    } else {
        EXPECT_EQ(a.type, ATOM_SYM);  // no string objects in this build: the word stays a symbol
    }
    // Reading goes on normally after the long word, which shows that no part of it is left over as
    // an extra atom.
    ASSERT_EQ(readatom_new_flags(token.data(), &t, &pos, static_cast<long>(text.size()), &a, LEX_LONGTEXT), 1);
    EXPECT_EQ(repr(a), "L5");
}

TEST(CurrentLexer, AnEscapeAtTheLimitStartsTheNextToken) {
    // The escaped comma does not fit the first token and is not lost.
    const std::string text = std::string(32767, 'x') + "\\,y";
    // If the backslash were used up with the first token, the bare comma would be read as a
    // separator and the text would give three atoms instead of two.
    std::vector<atom> v = lex(text);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_STREQ(v[1].value.w_sym->name, ",y");
}

// ---------------------------------------------------------------------------
// The older lexer.

TEST(OlderLexer, DiffersFromTheCurrentOneAsLegacyTextExpects) {
    // Symbols holding blanks make some expected texts look odd. In "S:ab  ;" the first blank
    // belongs to the symbol and the second is the one repr puts between atoms. In "S:  , S:x" the
    // first symbol is a single blank.
    const lex_case cases[] = {
        {"foo 1 2.5 -3 0x1F $2 $1-vol", 0, "S:foo L1 F2.5 L-3 L31 T12:2 D:1-vol"},
        {"\"12\"", 0, "L12"},
        {"a \"\" b", 0, "S:a"},                     // a pair of quotes ends the reading
        {"\"a,b\"", 0, "S:a , S:b"},                // separators end tokens inside quotes
        {"ab\"c d\"e", 0, "S:ab\"c d\"e"},          // a part with whitespace keeps its quotes
        {"ab\"cd\"e", 0, "S:abcde"},
        {"\",x", 0, "S:  , S:x"},                   // cut right after the opening quote: a blank
        {"ab\";", 0, "S:ab  ;"},
        {"\"a b\"\",x", 0, "S:\"a b\" , S:x"},      // no blank once a part kept its quotes
        {"a\\,b \\$1", 0, "S:a,b S:$1"},
    };
    for (const lex_case &c : cases) EXPECT_EQ(repr(lex(c.text, 0, older)), c.expected) << c.text;
}

TEST(OlderLexer, LongWordsAreCutAndQuotedPartsStayInTheLimit) {
    const std::string word(40000, 'w');
    std::vector<atom> v = lex(word, 0, older);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(std::strlen(v[0].value.w_sym->name), 32767u);
    // The word and the quoted part come to 32765 + 5 = 32770 characters, three over the limit, so
    // a quoted part that keeps its quotes has to be bounded as well.
    const std::string quoted = std::string(32765, 'q') + "\"a b\"";
    v = lex(quoted, 0, older);
    ASSERT_FALSE(v.empty());
    // Only the upper bound is fixed, not the exact place where the older lexer cuts.
    EXPECT_LE(std::strlen(v[0].value.w_sym->name), 32767u);
}

// ---------------------------------------------------------------------------
// The switch and the list readers.

TEST(ListReaders, FollowTheLexerSwitch) {
    char text[] = "a \"\" b 1";
    // The switch returns the setting it replaces: 0 here, and 1 when the test sets it back. It has
    // to be set back because the setting outlives the call and the tests that follow expect the
    // current lexer.
    EXPECT_EQ(cmdlex_setoldreadatom(1), 0);
    // The older lexer stops at the pair of quotes and counts just the a. The current one reads the
    // pair as an empty symbol and counts four atoms in the same text.
    EXPECT_EQ(text_toatomcount(text), 1);
    std::vector<char> token(QOR_TOKEN_BUFFER);
    char *t = text;
    long pos = 0;
    atom a{};
    // The older lexer ignores flags: the semicolon flag changes nothing.
    std::string semi = "a;b";
    char *st = semi.data();
    ASSERT_EQ(readatom_flags(token.data(), &st, &pos, 3, &a, LEX_SEMI_IS_TEXT), 1);
    EXPECT_EQ(repr(a), "S:a");
    EXPECT_EQ(cmdlex_setoldreadatom(0), 1);
    EXPECT_EQ(text_toatomcount(text), 4);
    // The reads of both texts share one position, so it has to return to 0 before the other text
    // is read.
    pos = 0;
    ASSERT_EQ(readatom(token.data(), &t, &pos, static_cast<long>(std::strlen(text)), &a), 1);
    EXPECT_EQ(repr(a), "S:a");
}

TEST(ListReaders, TextToAtomsReadsTheWholeText) {
    char text[] = "set 1 2.5 \"a b\";";
    const long n = text_toatomcount(text);
    ASSERT_EQ(n, 5);
    // text_toatoms is told no capacity, so the array must be sized from text_toatomcount first,
    // under the same lexer setting.
    std::vector<atom> av(static_cast<size_t>(n));
    // Starts at an impossible count, so a call that never set it would be noticed.
    short ac = -1;
    text_toatoms(text, &ac, av.data());
    ASSERT_EQ(ac, 5);
    EXPECT_EQ(repr(av), "S:set L1 F2.5 S:a b ;");
}

TEST(ListReaders, TextToAtomsStopsWhereItsCountCanStillTellHowManyWereRead) {
    std::string text;
    for (int i = 0; i < 40000; ++i) text += "1 ";
    const long n = text_toatomcount(text.data());
    ASSERT_EQ(n, 40000);
    // One element more than the text needs, all filled with a recognisable atom, so that a write
    // past the returned count shows up.
    std::vector<atom> av(static_cast<size_t>(n) + 1, T(99, 4242));
    short ac = 0;
    text_toatoms(text.data(), &ac, av.data());
    // The count is a short, whose largest value is 32767. The counting function returns a long and
    // can report all 40000.
    EXPECT_EQ(ac, 32767);
    EXPECT_EQ(repr(av[32766]), "L1");
    EXPECT_EQ(repr(av[32767]), "T99:4242");  // nothing written past the count
}

TEST(ListReaders, BoundedFormKeepsToTheCallersCapacity) {
    const char *text = "a b c d e";
    std::vector<atom> av(4, T(99, 1));
    // The count goes in as the capacity and comes out as the number of atoms read. The array has a
    // fourth element that must stay untouched when three are allowed.
    long ac = 3;
    text_toatoms_bounded(text, &ac, av.data());
    EXPECT_EQ(ac, 3);
    EXPECT_EQ(repr(av), "S:a S:b S:c T99:1");
    ac = 0;
    text_toatoms_bounded(text, &ac, av.data());
    // A capacity of 0 is valid and reads nothing.
    EXPECT_EQ(ac, 0);
    ac = 4;
    text_toatoms_bounded(nullptr, &ac, av.data());
    // A null text counts as an empty one: the count becomes 0 although there was room for four.
    EXPECT_EQ(ac, 0);
}

TEST(ListReaders, ParseWithoutFlagsReadsSeparators) {
    long ac = 0;
    // A null pointer with a count of 0 makes the parser allocate the array, and the caller frees
    // it with sysmem_freeptr.
    atom *av = nullptr;
    ASSERT_EQ(atom_setparse(&ac, &av, "a;b 2"), 0);
    EXPECT_EQ(repr(std::vector<atom>(av, av + ac)), "S:a ; S:b L2");
    sysmem_freeptr(av);
}

TEST(ListReaders, ParseUsesTheCurrentLexerWithTheCallersFlags) {
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(atom_setparse_flags(&ac, &av, "a;b 2", 0), 0);
    ASSERT_EQ(ac, 4);
    EXPECT_EQ(repr(std::vector<atom>(av, av + ac)), "S:a ; S:b L2");
    sysmem_freeptr(av);
    // Both are cleared because the block was just freed. Left as they were, they would offer the
    // freed array to the next parse as room to write in.
    ac = 0;
    av = nullptr;
    ASSERT_EQ(atom_setparse_flags(&ac, &av, "a;b 2", LEX_SEMI_IS_TEXT), 0);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(repr(std::vector<atom>(av, av + ac)), "S:a;b L2");
    sysmem_freeptr(av);
}

// ---------------------------------------------------------------------------
// The writer.

TEST(Writer, FloatTexts) {
    // By default six decimals are written and trailing zeros trimmed, but the point stays, so
    // 100.000000 becomes "100." and still reads back as a float. Flag 0x10 keeps the zeros, 0x40
    // gives two decimals and 0x20 gives twelve. Precision 0 rounds 2.5 to the even neighbour 2.
    struct float_case {
        double v;
        long flags, precision;
        const char *expected;
    } cases[] = {
        {100, 0, -1, "100."},
        {1.5, 0, -1, "1.5"},
        {-0.25, 0, -1, "-0.25"},
        {1e20, 0, -1, "1.000000e+20"},
        {1e15, 0, -1, "1000000000000000."},
        {-1e20, 0, -1, "-100000000000000000000."},
        {1.5, 0x10, -1, "1.500000"},
        {3.14159, 0, 2, "3.14"},
        {3.14159, 0x40, -1, "3.14"},
        {1.0 / 3, 0x20, -1, "0.333333333333"},
        {1.0 / 3, 0x60, -1, "0.333333333333"},  // 12 wins over 2
        {2.5, 0, 0, "2"},                       // no point: nothing to trim
        {0.1, 0, 3, "0.1"},
    };
    for (const float_case &c : cases) EXPECT_EQ(write({F(c.v)}, c.flags, c.precision), c.expected) << c.v;
    EXPECT_EQ(write({F(std::numeric_limits<double>::quiet_NaN())}), "nan");
    EXPECT_EQ(write({F(std::numeric_limits<double>::infinity())}), "inf");
    // The precision is clamped to 256 digits.
    EXPECT_EQ(write({F(0.5)}, 0x10, 1000), "0." + std::string("5") + std::string(255, '0'));
}

// Atoms, writer flags and the text they must give.
struct write_case {
    std::vector<atom> atoms;
    // Writer flags, whose bits mean something else than the lexer flags in lex_case.
    long flags;
    const char *expected;
};

void expect_texts(const std::vector<write_case> &cases) {
    for (const write_case &c : cases) EXPECT_EQ(write(c.atoms, c.flags), c.expected) << repr(c.atoms) << " " << c.flags;
}

// Each list, written with each of the flags, reads back as itself with the
// lexer flags given.
void expect_read_back(const std::vector<std::vector<atom>> &lists, std::initializer_list<long> write_flags,
                      long lex_flags) {
    for (const long flags : write_flags) {
        for (const auto &v : lists) {
            const std::string text = write(v, flags);
            // The failure message is shortened because some lists hold symbols of 32767
            // characters.
            EXPECT_EQ(repr(lex(text, lex_flags)), repr(v)) << text.substr(0, 200) << " flags " << flags;
        }
    }
}

TEST(Writer, SymbolTextsQuotedAndEscaped) {
    // Whitespace makes the writer quote a symbol, while separators and dollar signs get a
    // backslash. A placeholder is never quoted, not even with 0x4, since quotes would turn it into
    // a plain symbol, so its blanks are escaped instead. A comma follows the atom before it
    // directly, but a semicolon has a blank on both sides.
    expect_texts({
        {{S("a b")}, 0, "\"a b\""},
        {{S("a,b")}, 0, "a\\,b"},
        {{S("a;b$c")}, 0, "a\\;b\\$c"},
        {{S("x")}, 0x4, "\"x\""},
        {{S("a b")}, 0x2, "a b"},
        {{S("a,b")}, 0x2, "a,b"},
        {{S("12")}, 0x200, "\"12\""},
        {{S("12")}, 0x202, "\"12\""},
        {{S("12")}, 0, "12"},
        {{S("$1")}, 0, "\\$1"},
        {{S("a\"b\\c")}, 0, "a\\\"b\\\\c"},
        {{S("a \"b\" ,;$")}, 0, "\"a \\\"b\\\" ,;$\""},  // inside quotes only quote and backslash
        {{S("a,b")}, 0x80, "a,b"},
        {{S("\"q\"")}, 0x280, "\\\"q\\\""},
        {{S("\"q r\"")}, 0x280, "\"\\\"q r\\\"\""},
        // Texts that would otherwise read back as no atom or as several.
        {{S("")}, 0, "\"\""},
        {{S("a\tb")}, 0, "\"a\tb\""},
        {{S("a\nb")}, 0, "\"a\nb\""},
        // Placeholder atoms.
        {{DS("1-vol")}, 0, "$1-vol"},
        {{DS("1-vol")}, 0x4, "$1-vol"},
        {{DS("1 x,y")}, 0, "$1\\ x\\,y"},
        {{T(ATOM_DOLLAR, 3)}, 0, "$3"},
        // Separators.
        {{S("a"), T(ATOM_COMMA), S("b")}, 0, "a, b"},
        {{S("a"), T(ATOM_SEMI), S("b")}, 0, "a ; b"},
        {{L(1), L(2), T(ATOM_COMMA), L(3)}, 0x8, "1, 2,, 3"},
        {{S("a\n"), S("b"), S("\n"), S("c")}, 0x102, "a\nb\nc"},
        {{S("a\n"), S("b")}, 0x2, "a\n b"},
        // What has no text.
        {{T(ATOM_NONE), T(5), T(9), T(14)}, 0, "<unknown> <unknown> <unknown> <unknown>"},
        {{T(ATOM_SYM)}, 0, "<unknown>"},
        {{O(nullptr)}, 0, "<nogood_object>"},
    });
    // A zeroed object lacks the mark of a live one, so the writer gives it the same text as a null
    // object.
    object no_magic{};
    EXPECT_EQ(write({O(&no_magic)}), "<nogood_object>");
}

TEST(Writer, ReadingTheTextBackGivesTheSameAtoms) {
    // The second long symbol holds 32766 commas, so escaping nearly doubles its text to 65533
    // characters, yet it must return as one atom. Among the floats only the negative 1e20 appears,
    // as the positive one is written with an exponent, a form the lexer reads as a symbol.
    const std::vector<std::vector<atom>> lists = {
        {S("foo"), L(1), F(2.5), L(-3), T(ATOM_DOLLAR, 2), DS("1-vol")},
        {S("a b"), S("a,b"), S("a;b"), S("$1"), S("$1 x"), S("a\"b"), S("a\\")},
        {S("12"), S("-3"), S("2.5"), S("0x1F"), S("1."), S(".5"), S("-."), S("1e5"), S("inf"), S("-")},
        {S(""), S("a\tb"), S("\n"), S("a\r\n"), S(" "), S("\"")},
        {DS("1 x"), DS("1,y"), DS("0\"q\""), DS("10")},
        {S("a"), T(ATOM_COMMA), S("b"), T(ATOM_SEMI), T(ATOM_SEMI), L(0)},
        {F(100), F(-0.25), F(1.5), F(0), F(-1e20)},
        {S(std::string(32767, 'z')), S(std::string(32766, ',') + "x")},
    };
    // Each set of flags includes 0x200, which quotes symbols that look like numbers. Without it
    // the symbol 12 would be written bare and come back as a long.
    expect_read_back(lists, {0x200L, 0x204L, 0x210L}, 0);
}

TEST(Writer, LineModeLeavesTheLineBreaksThatEndASymbolBare) {
    // In line mode the quotes close before the final line break, and the break itself separates
    // the atoms, so no blank follows it. A placeholder differs: the atom after its line break
    // still gets a leading blank.
    expect_texts({
        {{S("x\n"), S("y")}, 0x100, "x\ny"},
        {{S("x\r\n"), L(1)}, 0x100, "x\r\n1"},
        {{S("a b\n"), S("y")}, 0x100, "\"a b\"\ny"},
        {{S("a\tb\n")}, 0x100, "\"a\tb\"\n"},
        {{S("x\n"), S("y")}, 0x104, "\"x\"\n\"y\""},
        {{S("a"), S("\n"), S("b")}, 0x100, "a\nb"},
        {{S("a\nb")}, 0x100, "\"a\nb\""},  // a break inside the word would split it
        {{DS("1 x\n"), S("y")}, 0x100, "$1\\ x\n y"},
        // Outside line mode a line break is quoted like any whitespace.
        {{S("x\n"), S("y")}, 0, "\"x\n\" y"},
        {{DS("1-vol\n")}, 0, "$1-vol\\\n"},
    });

    // Read back plainly, the lines' ends are blanks between the atoms; read
    // with line breaks kept, the atoms come back as they were.
    EXPECT_EQ(repr(lex(write({S("x\n"), S("y")}, 0x100))), "S:x S:y");
    const std::vector<std::vector<atom>> lists = {
        {S("x\n"), S("y")},
        {S("a b\n"), S("12\n"), L(3), S("\"q\"\r\n"), T(ATOM_COMMA), S("12")},
        {DS("1-vol\n"), S("z\n\n"), F(2.5)},
        {S("a\tb\r\n"), T(ATOM_SEMI), S("$1\n")},
    };
    // 0x300 joins line mode with the quoting of numbers, needed for the symbols 12 in the lists,
    // and 0x304 quotes the other symbols as well. The last atom of a list needs no line break to
    // read back.
    expect_read_back(lists, {0x300L, 0x304L}, LEX_KEEP_LINEBREAKS);
}

TEST(Writer, CallersBufferSizeAndErrors) {
    std::vector<atom> v = {S("hello"), L(42)};
    // Exactly enough for "hello" and its terminating zero, so the second atom has to be dropped.
    char buf[6] = "XXXXX";
    char *text = buf;
    long size = sizeof buf;
    ASSERT_EQ(atom_gettext(2, v.data(), &size, &text, 0), 0);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(text, buf);
    // For a caller's buffer the size stays the capacity that was passed in.
    EXPECT_EQ(size, 6);
    // No atoms: the empty text, in the caller's buffer or in a new block.
    ASSERT_EQ(atom_gettext(0, nullptr, &size, &text, 0), 0);
    EXPECT_STREQ(buf, "");
    size = 0;
    text = nullptr;
    ASSERT_EQ(atom_gettext(0, nullptr, &size, &text, 0), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    // An empty list leaves the size at 0 even though a block was allocated, so the pointer and not
    // the size tells whether there is something to free.
    EXPECT_EQ(size, 0);
    sysmem_freeptr(text);
    // Bad arguments.
    size = 0;
    text = nullptr;
    // Each failing call has one fault: a negative count, no atoms for a count of one, no place for
    // the size, and a negative size.
    EXPECT_EQ(atom_gettext(-1, v.data(), &size, &text, 0), -1);
    EXPECT_EQ(atom_gettext(1, nullptr, &size, &text, 0), -1);
    EXPECT_EQ(atom_gettext(1, v.data(), nullptr, &text, 0), -1);
    size = -5;
    text = buf;
    std::strcpy(buf, "keep");
    EXPECT_EQ(atom_gettext(1, v.data(), &size, &text, 0), -1);
    // The rejected call returns before it touches the caller's buffer.
    EXPECT_STREQ(buf, "keep");
}

TEST(Writer, ObjectsShowTheirValueTextOrTheirClassName) {
    struct valued {
        // Has to come first: the object and the whole struct then share one address, and the
        // method can take the object pointer as a pointer to valued.
        object ob;
        const char *text;
    };
    static const auto getvaluetext = [](valued *x, long *size, char **text) -> long {
        // Leaving size and text alone while returning 0 means that there is no text, and the
        // writer then falls back to the class name.
        if (!x->text) return 0;
        *size = static_cast<long>(std::strlen(x->text) + 1);
        *text = sysmem_newptr(*size);
        std::strcpy(*text, x->text);
        return 0;
    };
    using gvt = long (*)(valued *, long *, char **);
    // A lambda without captures converts to a plain function pointer, the form that can be cast
    // for class_addmethod.
    gvt fn = getvaluetext;
    qorclass *c = class_new("atomtext_valued", nullptr, nullptr, sizeof(valued), nullptr, 0);
    ASSERT_NE(c, nullptr);
    class_addmethod(c, reinterpret_cast<method>(reinterpret_cast<void (*)()>(fn)), "getvaluetext", ARG_DIRECT, 0);
    ASSERT_EQ(class_register(gensym("nobox"), c), 0);
    auto *x = static_cast<valued *>(object_alloc(c));
    ASSERT_NE(x, nullptr);
    x->text = "a b, \"c\"";
    EXPECT_EQ(write({O(&x->ob), L(1)}), "a b, \"c\" 1");  // never quoted nor escaped
    x->text = nullptr;
    EXPECT_EQ(write({O(&x->ob)}), "atomtext_valued");
    object_free(x);
}

// ---------------------------------------------------------------------------
// Diagnostic texts.

TEST(DiagnosticTexts, OneAtomByType) {
    struct diag_case {
        atom a;
        // The three functions differ on the same atom: a float has two decimals in atom_string, a
        // question mark in attostr and six decimals in appendatom. appendatom also puts a blank
        // behind what it adds and adds nothing for separators.
        const char *string_text, *attostr_text, *append_text;
    } cases[] = {
        {T(ATOM_NONE), "(end)", "(end)", ""},
        {L(-7), "-7", "-7", "-7 "},
        {F(2.5), "2.50", "?", "2.500000 "},
        {S("foo bar"), "foo bar", "foo bar", "foo bar "},
        {O(nullptr), "NULL", "", " "},
        {T(ATOM_SEMI), ";", ";", ""},
        {T(ATOM_COMMA), ",", ",", ""},
        {T(ATOM_DOLLAR, 3), "$3", "$3", "$3 "},
        {DS("1-vol"), "$1-vol", "$1-vol", "$1-vol "},
        {T(7), "?", "?", ""},
    };
    for (const diag_case &c : cases) {
        EXPECT_STREQ(atom_string(&c.a), c.string_text) << repr(c.a);
        EXPECT_STREQ(attostr(c.a.type, &c.a.value), c.attostr_text) << repr(c.a);
        // Starts with text of its own, so the check shows that appendatom adds to the end and does
        // not overwrite.
        char buf[64] = "x ";
        appendatom(&c.a, buf);
        EXPECT_EQ(std::string(buf), std::string("x ") + c.append_text) << repr(c.a);
    }
}

TEST(DiagnosticTexts, ObjectsWithoutTheMagicAreReported) {
    object no_magic{};
    atom a = O(&no_magic);
    // All three functions must post exactly this message for the same object.
    const std::string expected = bad_object_post(&no_magic);
    EXPECT_EQ(posts_of([&] { EXPECT_STREQ(atom_string(&a), ""); }), expected);
    EXPECT_EQ(posts_of([&] { EXPECT_STREQ(attostr(ATOM_OBJ, &a.value), ""); }), expected);
    char buf[16] = "";
    EXPECT_EQ(posts_of([&] { appendatom(&a, buf); }), expected);
    // The object adds no text of its own, but the blank that follows an atom is still appended.
    EXPECT_STREQ(buf, " ");
}

TEST(DiagnosticTexts, LongSymbolsAreCutToTheBuffer) {
    const std::string word(40000, 'k');
    symbol *s = gensym(word.c_str());  // the symbol table keeps 32,767 characters
    atom a{};
    atom_setsym(&a, s);
    // The name was already cut when the symbol was made, so atom_string has to show all of it.
    EXPECT_EQ(std::strlen(atom_string(&a)), std::strlen(s->name));
    EXPECT_LE(std::strlen(atom_string(&a)), 32767u);
}

TEST(PlainListText, JoinsWithBlanks) {
    std::vector<atom> v = {S("a"), L(1), T(ATOM_SEMI), F(0.5), T(ATOM_COMMA)};
    char buf[64];
    std::memset(buf, 'X', sizeof buf);
    // The semicolon and the comma add nothing here. The result is one more than the 12 characters
    // of the text, while an empty list gives 0.
    EXPECT_EQ(atoms_totext(buf, static_cast<short>(v.size()), v.data()), 13);
    EXPECT_STREQ(buf, "a 1 0.500000");
    EXPECT_EQ(atoms_totext(buf, 0, v.data()), 0);
    EXPECT_STREQ(buf, "");
}

TEST(PlainListText, BoundedFormsCutLongTextsToTheBuffer) {
    const std::string word(32767, 'm');
    std::vector<atom> v = {S(word), L(12345), S("tail")};
    std::vector<char> buf(100, 'X');
    buf[99] = '#';  // beyond the size given
    // A size of 99 leaves room for 98 characters and the terminating zero. Unlike the call in the
    // test above, the result here equals the length of the text.
    EXPECT_EQ(atoms_totext_bounded(buf.data(), 99, 3, v.data()), 98);
    EXPECT_EQ(std::string(buf.data()), std::string(98, 'm'));
    EXPECT_EQ(buf[99], '#');

    // Eight bytes hold seven characters. Three are taken, so four of the five digits fit.
    char small[8] = "ab ";
    appendatom_bounded(&v[1], small, sizeof small);
    EXPECT_STREQ(small, "ab 1234");
    appendatom_bounded(&v[2], small, sizeof small);  // full: unchanged
    EXPECT_STREQ(small, "ab 1234");
    // With no terminating zero inside the given size, the function has to stop at the size and put
    // a zero in the last byte instead of searching on through memory.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    appendatom_bounded(&v[2], unterminated, sizeof unterminated);
    EXPECT_EQ(unterminated[3], 0);

    std::vector<char> big(8 * 32768);
    // The symbol, a blank, five digits, a blank and "tail" make 32778 characters, with no blank
    // after the last atom.
    EXPECT_EQ(atoms_totext_bounded(big.data(), big.size(), 3, v.data()), 32767 + 1 + 5 + 1 + 4);
}

// The shared result buffers belong to the calling thread: a result stays as
// it was while another thread calls the same function.
TEST(DiagnosticTexts, ResultBuffersArePerThread) {
    struct fn_case {
        const char *name;
        std::function<const char *(int)> call;
        std::function<std::string(int)> expected;
    };
    // Both texts contain a blank, so the quoting helpers must build their result in their buffer.
    // A text without one would come back as the caller's pointer and prove nothing.
    static char texts[2][64];
    std::snprintf(texts[0], sizeof texts[0], "first text");
    std::snprintf(texts[1], sizeof texts[1], "second one");
    const fn_case cases[] = {
        {"atom_string", [](int i) { atom a = L(1000 + i); return atom_string(&a); },
         [](int i) { return std::to_string(1000 + i); }},
        {"attostr", [](int i) { atom a = L(2000 + i); return attostr(ATOM_LONG, &a.value); },
         [](int i) { return std::to_string(2000 + i); }},
        {"mayquote", [](int i) { return mayquote(texts[i]); },
         [](int i) { return std::string("\"") + texts[i] + "\""; }},
        {"quotestring", [](int i) { return static_cast<const char *>(quotestring(texts[i])); },
         [](int i) { return std::string("\"") + texts[i] + "\""; }},
    };
    for (const fn_case &c : cases) {
        // Two threads meet here twice. The second waits for the first to call, then calls itself,
        // and only after the next meeting do both copy their results. With one shared buffer the
        // first thread would then find the second thread's text.
        std::barrier sync(2);
        std::string seen[2];
        auto run = [&](int i) {
            if (i == 1) sync.arrive_and_wait();  // the second thread calls after the first
            const char *r = c.call(i);
            if (i == 0) {
                sync.arrive_and_wait();
                sync.arrive_and_wait();  // ... and the first reads its result after that
            } else {
                sync.arrive_and_wait();
            }
            // The copy must come after the last meeting. Made earlier, it would hold the right
            // text even if the buffer were overwritten later.
            seen[i] = r;
        };
        std::thread a(run, 0), b(run, 1);
        a.join();
        b.join();
        EXPECT_EQ(seen[0], c.expected(0)) << c.name;
        EXPECT_EQ(seen[1], c.expected(1)) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Quoting helpers.

TEST(Quoting, QuotestringAndMayquote) {
    struct q_case {
        const char *in, *quotestring_out, *mayquote_out;
    } cases[] = {
        {"", "", ""},
        {"abc", "abc", "abc"},
        {"a b", "\"a b\"", "\"a b\""},
        {"a\tb", "\"a\tb\"", "a\tb"},  // mayquote looks at the blank only
        {"\"a b\"", "\"a b\"", "\"a b\""},
        {"\"", "\"", "\""},
    };
    for (const q_case &c : cases) {
        // quotestring takes a writable char pointer, so each case works on a copy of the literal.
        std::string in = c.in;
        EXPECT_STREQ(quotestring(in.data()), c.quotestring_out) << c.in;
        EXPECT_STREQ(mayquote(c.in), c.mayquote_out) << c.in;
    }
    // Unchanged texts come back as the very pointer.
    char plain[] = "plain";
    EXPECT_EQ(quotestring(plain), plain);
    EXPECT_EQ(mayquote(plain), plain);
    // quotestring's own buffer comes back as it is.
    char spaced[] = "x y";
    char *q = quotestring(spaced);
    EXPECT_EQ(quotestring(q), q);
    // Long texts: quotestring copies 2045 characters and looks for whitespace
    // only there; mayquote copies 32,765.
    std::string longer = std::string(3000, 'a') + " b";
    // The only blank is at index 3000, beyond the 2045 characters looked at, so the text counts as
    // having none and is returned unchanged.
    EXPECT_EQ(quotestring(longer.data()), longer.data());
    longer[0] = ' ';
    // 2045 characters with two quotes and the terminating zero fill 2048 bytes. For mayquote below
    // the same sum is 32765 + 3 = 32768.
    EXPECT_EQ(std::string(quotestring(longer.data())), "\"" + longer.substr(0, 2045) + "\"");
    std::string huge = "a " + std::string(40000, 'h');
    EXPECT_EQ(std::string(mayquote(huge.c_str())), "\"" + huge.substr(0, 32765) + "\"");
}

TEST(Quoting, QuotestringCopy) {
    struct qc_case {
        const char *src;
        // With force set, a text without whitespace is quoted too, and one with whitespace gets a
        // second, outer pair of quotes around the escaped inner pair. With escape set, the quotes
        // already in the text get backslashes.
        char force, escape;
        const char *expected;
    } cases[] = {
        {"\"a\"", 0, 1, "\\\"a\\\""},
        {"\"a\"", 0, 0, "\"a\""},
        {"a b", 1, 0, "\"\\\"a b\\\"\""},
        {"a b", 0, 0, "\"a b\""},
        {"ab", 1, 0, "\"ab\""},
        {"ab", 0, 0, "ab"},
    };
    for (const qc_case &c : cases) {
        char dst[64];
        quotestring_copy(c.src, dst, c.force, c.escape);
        EXPECT_STREQ(dst, c.expected) << c.src;
    }
}

TEST(Quoting, UnquoteStripquotesAndNumericTest) {
    struct u_case {
        // Quotes are removed only when both ends carry the same kind, so a double quote closed by
        // a single one stays. A lone double quote counts as a pair and leaves the empty text.
        const char *in, *out;
    } cases[] = {{"\"ab\"", "ab"}, {"'ab'", "ab"}, {"\"ab'", "\"ab'"}, {"\"", ""}, {"ab", "ab"}, {"", ""}};
    for (const u_case &c : cases) {
        std::string s = c.in;
        EXPECT_STREQ(unquote_string(s.data()), c.out) << c.in;
    }
    // Symbols of equal name are one and the same pointer, so comparing pointers is enough here.
    EXPECT_EQ(symbol_stripquotes(gensym("\"a b\"")), gensym("a b"));
    EXPECT_EQ(symbol_stripquotes(gensym("\"")), gensym(""));
    EXPECT_EQ(symbol_stripquotes(gensym("ab")), gensym("ab"));
    EXPECT_EQ(symbol_stripquotes(nullptr), nullptr);

    // This test does not follow the lexer's idea of a number. It accepts 1e5 and +4, which the
    // lexer reads as symbols, and rejects "-.", which the lexer reads as a float. A leading blank
    // is allowed but a trailing one is not, and the empty text counts as numeric.
    for (const char *yes : {"12", "-3", " 7", "2.5", "1e5", "inf", "0x1F", "", "+4"}) EXPECT_EQ(text_is_numeric(yes), 1) << yes;
    for (const char *no : {"12a", "a", "1 ", "-.", "0x", "1.2.3"}) EXPECT_EQ(text_is_numeric(no), 0) << no;
    EXPECT_EQ(text_is_numeric(nullptr), 0);
}

// ---------------------------------------------------------------------------
// Message-buffer helpers.

TEST(BufferHelpers, EatzerosCleansSinglePrecisionNoise) {
    struct ez_case {
        const char *in;
        // The integer part of the number, needed when the rounding carries over the point:
        // 7.999910 with 7 becomes "8.", and -7.999910 with -7 becomes "-8.".
        long whole;
        const char *out;
    } cases[] = {
        {"1234.560059", 1234, "1234.56"},
        {"1234.569946", 1234, "1234.57"},
        {"0.299999", 0, "0.299999"},
        {"3.000000", 3, "3."},
        {"2.399960", 2, "2.4"},
        {"7.999910", 7, "8."},
        {"-7.999910", -7, "-8."},
        {"5.100040", 5, "5.1"},
        {"5.000040", 5, "5."},
        {"5.100401", 5, "5.1"},
        {"5.000401", 5, "5."},
        {"5.000000", 5, "5."},
        {"5.123456", 5, "5.123456"},
        {"5.1234", 5, "5.1234"},
        {"500", 500, "500"},
    };
    for (const ez_case &c : cases) {
        char buf[64];
        // eatzeros edits the text in place, so it gets a writable copy.
        std::strcpy(buf, c.in);
        eatzeros(buf, c.whole);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

TEST(BufferHelpers, SlashFlagsEscapesWhatWouldReadBackAsSomethingElse) {
    struct sf_case {
        const char *src;
        long flags;
        // 1 means that an escaped text was written. 0 means that nothing needed escaping: the
        // destination is then empty and the caller has to go on using the source.
        short result;
        const char *dst;
    } cases[] = {
        {"a;b", 0, 1, "a\\;b"},
        {"a;b", 2, 0, ""},
        {"a,b", 1, 0, ""},
        {"ab", 0, 0, ""},
        {"$3x", 0, 1, "\\$3x"},
        {"$0x", 0, 0, ""},
        {"a\"b\\", 3, 1, "a\\\"b\\\\"},
        // A placeholder text with separators: every part escaped.
        {"$1;x", 0, 1, "\\$1\\;x"},
    };
    for (const sf_case &c : cases) {
        // Filled with X so that the empty result of a 0 return is proven to be written and not
        // just left over from a zeroed buffer.
        std::vector<char> dst(QOR_TOKEN_BUFFER, 'X');
        EXPECT_EQ(slash_flags(dst.data(), c.src, c.flags), c.result) << c.src;
        EXPECT_STREQ(dst.data(), c.dst) << c.src;
    }
    // What it writes reads back as the text it was given.
    for (const char *src : {"$1;x", "a,b;c", "q\"\\"}) {
        std::vector<char> dst(QOR_TOKEN_BUFFER);
        ASSERT_EQ(slash_flags(dst.data(), src, 0), 1);
        EXPECT_EQ(repr(lex(dst.data())), std::string("S:") + src);
    }
    // Long texts stay within the 32,768-byte buffer.
    const std::string commas(40000, ',');
    std::vector<char> dst(QOR_TOKEN_BUFFER + 16, 'Z');
    ASSERT_EQ(slash_flags(dst.data(), commas.c_str(), 0), 1);
    // Each comma takes two bytes, and 32767 usable bytes hold 16383 whole pairs, which is 32766.
    // The odd byte stays unused, since a backslash without its comma would change how the text
    // reads.
    EXPECT_EQ(std::strlen(dst.data()), 32766u);
    EXPECT_EQ(dst[QOR_TOKEN_BUFFER], 'Z');
}

TEST(BufferHelpers, RequoteQuotesBlanksAndNumbers) {
    struct rq_case {
        // Once a text is quoted, the backslash before a comma is no longer needed and goes, while
        // escaped quotes and backslashes stay escaped. A single backslash at the end is dropped.
        const char *in, *out;
    } cases[] = {
        {"-1.5", "\"-1.5\""},
        {"a b", "\"a b\""},
        {"1-2", "1-2"},
        {"12", "\"12\""},
        {"-", "-"},
        {".", "."},
        {"a\\,b c", "\"a,b c\""},
        {"a\\\\b c\\\"", "\"a\\\\b c\\\"\""},
        {"a b\\", "\"a b\""},
    };
    for (const rq_case &c : cases) {
        // requote works in place and can make the text longer, so the buffer has to be larger than
        // the input.
        std::vector<char> buf(QOR_TOKEN_BUFFER);
        std::strcpy(buf.data(), c.in);
        requote(buf.data());
        EXPECT_STREQ(buf.data(), c.out) << c.in;
    }
    std::vector<char> buf(QOR_TOKEN_BUFFER + 16, 'Z');
    std::string longer = "a " + std::string(32764, 'r');
    std::strcpy(buf.data(), longer.c_str());
    requote(buf.data());
    // The 32766 characters with two quotes would need 32768 plus the terminating zero. One
    // character is dropped so that the closing quote still fits at index 32766.
    EXPECT_EQ(std::strlen(buf.data()), 32767u);
    EXPECT_EQ(buf[32766], '"');
    EXPECT_EQ(buf[QOR_TOKEN_BUFFER], 'Z');
}

// ---------------------------------------------------------------------------
// Bounded C strings.

TEST(BoundedStrings, CopyAppendAndFormat) {
    char buf[8];
    // The size includes the terminating zero, so 4 copies three characters. A null pointer or a
    // size of 0 returns null.
    EXPECT_EQ(strncpy_zero(buf, "abcdef", 4), buf);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(strncpy_zero(nullptr, "a", 4), nullptr);
    EXPECT_EQ(strncpy_zero(buf, nullptr, 4), nullptr);
    EXPECT_EQ(strncpy_zero(buf, "a", 0), nullptr);

    std::strcpy(buf, "ab");
    // The size is that of the whole buffer and not of the room left: two characters present, three
    // added and the terminating zero make 6.
    EXPECT_EQ(strncat_zero(buf, "cdefgh", 6), buf);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(strncat_zero(buf, "x", 6), nullptr);  // full
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(strncat_zero(buf, "x", 0), nullptr);

    char f[5];
    // The result is the length the full text would have, so a value not below the buffer size
    // tells the caller that the text was cut.
    EXPECT_EQ(snprintf_zero(f, sizeof f, "%d", 123456), 6);
    EXPECT_STREQ(f, "1234");
    EXPECT_EQ(snprintf_zero(f, sizeof f, "%s", "abcde"), 5);
    EXPECT_STREQ(f, "abcd");
    // With a size of 0 nothing is written, which lets a caller measure a text first.
    EXPECT_EQ(snprintf_zero(nullptr, 0, "%d", 42), 2);
}

// vsnprintf_zero takes a va_list, which exists only inside a variadic function, so this wrapper
// makes one for the test.
int vformat(char *buf, size_t size, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int r = vsnprintf_zero(buf, size, fmt, args);
    va_end(args);
    return r;
}

TEST(BoundedStrings, VsnprintfZeroCutsAndEndsTheBufferWhenFormattingFails) {
    char f[5];
    EXPECT_EQ(vformat(f, sizeof f, "%s", "abcdef"), 6);
    EXPECT_STREQ(f, "abcd");
    // A wide character no locale can write (a lone surrogate) makes the
    // formatting fail.
    std::memset(f, 'x', sizeof f);
    const wchar_t wide[] = {0xD800, 0};
    EXPECT_LT(vformat(f, sizeof f, "%ls", wide), 0);
    // After a failure only the last byte is fixed, so the buffer ends within its size but its
    // contents mean nothing.
    EXPECT_EQ(f[sizeof f - 1], 0);
}

}  // namespace
