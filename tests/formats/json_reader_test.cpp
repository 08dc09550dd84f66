// The JSON reader: how each JSON value maps to atoms, the error reports with
// their positions, incomplete texts, nesting limits, reading back what the
// writer wrote, and the 2 MB pages a large text brings from any buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "dictionary_helpers.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

using qor::test::ordered_keys;
using qor::test::posts_of;

symbol *K(const char *s) { return gensym(s); }

struct parsed {
    long result = 0;
    atom value{};
    std::string report;
    ~parsed() {
        if (value.type == ATOM_OBJ && value.value.w_obj) object_free(value.value.w_obj);
    }
};

void parse_into(parsed &p, const std::string &text) {
    t_jsonreader *r = jsonreader_new();
    p.result = jsonreader_parse_len(r, text.data(), static_cast<t_atom_long>(text.size()), &p.value);
    char buf[256];
    jsonreader_errorstring(r, text.c_str(), buf);
    p.report = buf;
    object_free(r);
}

// A text the reader must refuse, and the report it must give.
struct failure {
    const char *json, *report;
};

void expect_failure(const failure &r) {
    parsed p;
    parse_into(p, r.json);
    EXPECT_EQ(p.result, -1) << r.json;
    EXPECT_EQ(p.value.type, ATOM_NONE) << r.json;
    EXPECT_EQ(p.report, r.report) << r.json;
}

std::string write_value(const atom &a, bool one_line = true) {
    t_jsonwriter *w = jsonwriter_new();
    if (one_line) object_attr_setlong(w, gensym("format"), 0);
    jsonwriter_writeatom(w, &a);
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    std::string out = h && *h ? *h : "";
    object_free(w);
    return out;
}

// A short description of an atom, with the class of an object.
std::string kind(const atom &a) {
    switch (a.type) {
        case ATOM_NONE: return "none";
        case ATOM_LONG: return "L" + std::to_string(a.value.w_long);
        case ATOM_FLOAT: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "F%g", a.value.w_float);
            return buf;
        }
        case ATOM_SYM: return std::string("S:") + a.value.w_sym->name;
        case ATOM_SEMI: return "semi";
        case ATOM_COMMA: return "comma";
        case ATOM_DOLLAR: return "$" + std::to_string(a.value.w_long);
        case ATOM_DOLLSYM: return std::string("D:") + a.value.w_sym->name;
        case ATOM_OBJ: {
            std::string cls = object_classname(a.value.w_obj)->name;
            if (cls == "string") return "str:" + std::string(string_getptr(reinterpret_cast<t_string *>(a.value.w_obj)));
            return cls;
        }
        default: return "?";
    }
}

// The single value of a one-element top-level array.
std::string single(const std::string &json) {
    parsed p;
    parse_into(p, "[" + json + "]");
    if (p.result != 0) return "failed: " + p.report;
    auto *a = reinterpret_cast<t_atomarray *>(p.value.value.w_obj);
    if (a->count != 1) return "count " + std::to_string(a->count);
    return kind(a->atoms[0]);
}

TEST(JsonReader, ValuesMapToAtoms) {
    struct row {
        const char *json, *atom;
    };
    const row rows[] = {
        {"5", "L5"},
        {"-0", "L0"},
        {"9223372036854775807", "L9223372036854775807"},
        {"-9223372036854775808", "L-9223372036854775808"},
        {"5.0", "F5"},
        {"1.", "F1"},
        {"1E+2", "F100"},
        {"2.5e-1", "F0.25"},
        {"-0.5", "F-0.5"},
        {"31415926535897932", "L31415926535897932"},
        {"123.4375", "F123.438"},
        {"-12.5e12", "F-1.25e+13"},
        {"1.25E-10", "F1.25e-10"},
        {"100e0010", "F1e+12"},
        {"true", "L1"},
        {"false", "L0"},
        {"null", "none"},
        {"\"text\"", "str:text"},
        {"\"\"", "str:"},
        {"\";\"", "semi"},
        {"\",\"", "comma"},
        {"\"\\u003b\"", "str:;"},
        {"\"\\u00241x\"", "str:$1x"},
        {"\"$1x\\u000c\"", "D:1x\f"},
        {"\"$1\"", "$1"},
        {"\"$9\"", "$9"},
        {"\"$1x\"", "D:1x"},
        {"\"$10\"", "D:10"},
        {"\"$12\"", "str:$12"},
        {"\"$0\"", "str:$0"},
        {"\"$\"", "str:$"},
        {"\"\\u00e9\"", "str:\xc3\xa9"},
        {"\"\\u000c\\u001B\"", "str:\f\x1b"},
        {"\"a\\u0000b\"", "str:a"},
        {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "str:\"\\/\b\f\n\r\t"},
        {"\"a\x01z\"", "str:az"},
        {"\"\xc2\xa0\"", "str:\xc2\xa0"},
        {"{}", "dictionary"},
        {"[]", "atomarray"},
    };
    for (const row &r : rows) EXPECT_EQ(single(r.json), r.atom) << r.json;
}

TEST(JsonReader, IntegersBeyondSixtyFourBitsBecomeFloats) {
    EXPECT_EQ(single("18446744073709551616"), "F1.84467e+19");
    EXPECT_EQ(single("-99999999999999999999"), "F-1e+20");
}

TEST(JsonReader, DocumentStructureAndOrder) {
    parsed p;
    parse_into(p, "{ \"z\": 1, \"a\": { \"in\": [ 1, \"two\", { } ] }, \"m\": [] }");
    ASSERT_EQ(p.result, 0) << p.report;
    EXPECT_EQ(p.report, "error: none");
    EXPECT_EQ(write_value(p.value), "{ \"z\": 1, \"a\": { \"in\": [ 1, \"two\", {} ] }, \"m\": [] }");
}

TEST(JsonReader, AKeyGivenTwiceKeepsItsPlaceAndTakesTheLaterValue) {
    parsed p;
    parse_into(p, "{ \"a\": { \"x\": 1 }, \"b\": 2, \"a\": [ 3 ], \"a\": \"last\" }");
    ASSERT_EQ(p.result, 0) << p.report;
    EXPECT_EQ(write_value(p.value), "{ \"a\": \"last\", \"b\": 2 }");
}

// Keys are interned through a small per-reader cache: keys that share a
// cache slot, keys that are prefixes of each other, long keys and escaped keys
// must each still name their own symbol, in one parse and across parses with
// the same reader.
TEST(JsonReader, KeysNameTheirOwnSymbolsWhateverTheReaderSawBefore) {
    const std::string long_key(80, 'k');
    const std::string docs[] = {
        "{ \"abcd\": 1, \"axcd\": 2, \"abcd\": 3, \"abc\": 4, \"abcde\": 5 }",
        "{ \"" + long_key + "\": 1, \"" + long_key + "x\": 2, \"" + long_key + "\": 3 }",
        "{ \"a\\u0062cd\": 1, \"abcd\": 2, \"a\\u0000z\": 3 }",
    };
    const std::string expected[] = {
        "{ \"abcd\": 3, \"axcd\": 2, \"abc\": 4, \"abcde\": 5 }",
        "{ \"" + long_key + "\": 3, \"" + long_key + "x\": 2 }",
        "{ \"abcd\": 2, \"a\": 3 }",
    };
    t_jsonreader *r = jsonreader_new();
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < std::size(docs); ++i) {
            atom value{};
            ASSERT_EQ(jsonreader_parse(r, docs[i].c_str(), &value), 0) << docs[i];
            EXPECT_EQ(write_value(value), expected[i]) << docs[i];
            object_free(value.value.w_obj);
        }
    }
    object_free(r);
}

// A high surrogate escaped just before a low one makes one character of four
// bytes, in values and in keys; a surrogate on its own keeps its three bytes.
TEST(JsonReader, EscapedSurrogatePairsMakeOneCharacter) {
    struct row {
        const char *json, *text;
    };
    const row rows[] = {
        {"\\ud83d\\ude00", "\xf0\x9f\x98\x80"},
        {"\\uD834\\uDD1E", "\xf0\x9d\x84\x9e"},
        {"\\ud800\\udc00", "\xf0\x90\x80\x80"},
        {"\\udbff\\udfff", "\xf4\x8f\xbf\xbf"},
        {"a\\ud83d\\ude00\\ud83d\\ude00b", "a\xf0\x9f\x98\x80\xf0\x9f\x98\x80" "b"},
        {"\\ud83d", "\xed\xa0\xbd"},
        {"\\ude00", "\xed\xb8\x80"},
        {"\\ude00\\ud83d", "\xed\xb8\x80\xed\xa0\xbd"},
        {"\\ud83dx\\ude00", "\xed\xa0\xbdx\xed\xb8\x80"},
        {"\\ud83d\\ud83d\\ude00", "\xed\xa0\xbd\xf0\x9f\x98\x80"},
        {"\\ud83d\\u0041", "\xed\xa0\xbd" "A"},
    };
    for (const row &r : rows) {
        EXPECT_EQ(single(std::string("\"") + r.json + "\""), std::string("str:") + r.text) << r.json;
        parsed p;
        parse_into(p, std::string("{ \"") + r.json + "\": 1 }");
        ASSERT_EQ(p.result, 0) << p.report;
        EXPECT_EQ(ordered_keys(reinterpret_cast<t_dictionary *>(p.value.value.w_obj)),
                  std::vector<std::string>{r.text})
            << r.json;
    }
    // The halves of a pair in two strings stay apart, however long the second
    // string is when its low half comes.
    parsed p;
    parse_into(p, "[ \"\\ud83d\", \"\\ude00\", \"abc\\ude00\" ]");
    ASSERT_EQ(p.result, 0) << p.report;
    auto *a = reinterpret_cast<t_atomarray *>(p.value.value.w_obj);
    ASSERT_EQ(a->count, 3);
    EXPECT_EQ(kind(a->atoms[0]), "str:\xed\xa0\xbd");
    EXPECT_EQ(kind(a->atoms[1]), "str:\xed\xb8\x80");
    EXPECT_EQ(kind(a->atoms[2]), "str:abc\xed\xb8\x80");
}

// A \u escape is four hexadecimal digits: a control byte among them, which the
// reader skips elsewhere, makes the escape fail at that byte, not read from
// the wrong four bytes.
TEST(JsonReader, AControlByteInsideAUnicodeEscapeFails) {
    for (std::size_t at = 0; at <= 3; ++at) {
        for (const char control : {'\x01', '\x0c', '\x1f'}) {
            std::string escape = "\\u00e9";
            escape.insert(2 + at, 1, control);
            parsed p;
            parse_into(p, "[\"" + escape + "\"]");
            EXPECT_EQ(p.result, -1) << at;
            const std::string where = "parsing unicode escape: line=1, char=" + std::to_string(6 + at) + ",";
            EXPECT_EQ(p.report.rfind(where, 0), 0u) << at << " " << p.report;
        }
    }
    // Before the backslash and after the fourth digit the byte is skipped.
    EXPECT_EQ(single("\"\x01\\u00e9\x01\""), "str:\xc3\xa9");
}

// The symbol table holds keys of up to 32767 bytes: a longer key is refused,
// not read as its first 32767 bytes.
TEST(JsonReader, KeysLongerThanASymbolAreRefused) {
    const std::string longest(32767, 'k');
    parsed p;
    parse_into(p, "{ \"" + longest + "\": 1 }");
    ASSERT_EQ(p.result, 0) << p.report;
    EXPECT_EQ(ordered_keys(reinterpret_cast<t_dictionary *>(p.value.value.w_obj)), std::vector<std::string>{longest});

    for (const std::string &key : {longest + "k", longest + "\\u00e9", std::string(40000, 'k')}) {
        parsed q;
        parse_into(q, "{ \"a\": 1, \"" + key + "\": 2 }");
        EXPECT_EQ(q.result, -1);
        EXPECT_EQ(q.value.type, ATOM_NONE);
        EXPECT_EQ(q.report.rfind("key longer than 32767 bytes: line=1, char=", 0), 0u) << q.report.substr(0, 80);
    }
    // String values of any length are kept whole.
    EXPECT_EQ(single("\"" + longest + "kk\""), "str:" + longest + "kk");
}

TEST(JsonReader, FailuresReportWhatWasExpected) {
    const failure rows[] = {
        {"{\"a\" 1}", "':' character expected after key: line=1, char=7, text='...{\"a\" 1'"},
        {"[1}", "'}' character unexpected: line=1, char=4, text='...[1}'"},
        {"{\"a\":1]", "']' character unexpected: line=1, char=8, text='...{\"a\":1]'"},
        {"[1 2]", "',' or ']' character expected in array: line=1, char=5, text='...[1 2'"},
        {"[true}", "',' or ']' character expected in array: line=1, char=7, text='...[true}'"},
        {"{\"k\":true ]", "',' or '}' character expected after value for key 'k': line=1, char=12, text='...{\"k\":true ]'"},
        {"[1x]", "syntax error in array: line=1, char=4, text='...[1x'"},
        {"[12.50x]", "syntax error in array: line=1, char=8, text='...[12.50x'"},
        {"[1.5e120.]", "syntax error in array: line=1, char=10, text='...[1.5e120.'"},
        {"{\"k\":1x}", "syntax error in value for key 'k': line=1, char=8, text='...{\"k\":1x'"},
        {"{\"a\":1,}", "key expected, possible extra comma or missing '}': line=1, char=9, text='...{\"a\":1,}'"},
        {"[1,]", "value expected in array, possible extra comma or missing ']': line=1, char=5, text='...[1,]'"},
        {"{\"a\":}", "value expected for key 'a': line=1, char=7, text='...{\"a\":}'"},
        {"5", "parsing object, possible missing initial '{' character: line=1, char=2, text='...5'"},
        {"\"s\"", "parsing object, possible missing initial '{' character: line=1, char=2, text='...\"'"},
        {"{1}", "parsing object: line=1, char=3, text='...{1'"},
        {"[}", "parsing array: line=1, char=3, text='...[}'"},
        {"[01]", "syntax error in array: line=1, char=4, text='...[01'"},
        {"[1e]", "syntax error in array: line=1, char=5, text='...[1e]'"},
        {"[-x]", "syntax error in array: line=1, char=4, text='...[-x'"},
        {"[tru]", "parsing boolean: line=1, char=6, text='...[tru]'"},
        {"[nul]", "parsing null: line=1, char=6, text='...[nul]'"},
        {"[\"\\x\"]", "parsing string, possible missing quote: line=1, char=5, text='...[\"\\x'"},
        {"{\"a\tb\":1}", "parsing key, possible missing quote: line=1, char=5, text='...{\"a '"},
        {"[\"\\u12g4\"]", "parsing unicode escape: line=1, char=8, text='...[\"\\u12g'"},
        {"[\"\\u00\te9\"]", "parsing unicode escape: line=1, char=8, text='...[\"\\u00 '"},
        {"{} {}", "',' or ']' or '}' character expected: line=1, char=5, text='...{} {'"},
        {"[\"a\xa0\"]", "parsing string, possible missing quote: line=1, char=5, text='...[\"a\xa0'"},
    };
    for (const failure &r : rows) expect_failure(r);
}

TEST(JsonReader, ReportsCountLinesAndCollapseBlanks) {
    parsed p;
    parse_into(p, "{\n  \"a\": 1,\r\n  \"b\"  \t 2\n}");
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.report, "':' character expected after key: line=3, char=11, text='...{ \"a\": 1, \"b\" 2'");

    // Only the 64 characters before the failing one are shown.
    std::string long_text = "[" + std::string(100, '1') + "x]";
    parse_into(p, long_text);
    EXPECT_EQ(p.report, "syntax error in array: line=1, char=103, text='..." + std::string(64, '1') + "x'");
}

TEST(JsonReader, IncompleteTextFails) {
    const failure rows[] = {
        {"{\"a\": 1", "unexpected end of text, possible missing '}': line=1, char=8, text='...{\"a\": 1'"},
        {"{\"a\": [1, 2", "unexpected end of text, possible missing ']': line=1, char=12, text='...{\"a\": [1, 2'"},
        {"{\"a\"", "unexpected end of text, possible missing '}': line=1, char=5, text='...{\"a\"'"},
        {"{", "unexpected end of text, possible missing '}': line=1, char=2, text='...{'"},
        {"[1", "unexpected end of text, possible missing ']': line=1, char=3, text='...[1'"},
        {"{\"a\": \"b", "unexpected end of text, possible missing quote: line=1, char=9, text='...{\"a\": \"b'"},
        {"[12.50", "unexpected end of text, possible missing ']': line=1, char=7, text='...[12.50'"},
        {"[-3e104", "unexpected end of text, possible missing ']': line=1, char=8, text='...[-3e104'"},
        {"[tr", "unexpected end of text, possible missing ']': line=1, char=4, text='...[tr'"},
        {"", "unexpected end of text, no value: line=1, char=1, text='...'"},
        {" \n\t ", "unexpected end of text, no value: line=2, char=3, text='... '"},
    };
    for (const failure &r : rows) expect_failure(r);
    // An embedded zero ends the text, even where the length says more.
    parsed p;
    parse_into(p, std::string("{\"a\":1\0}", 8));
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.report, "unexpected end of text, possible missing '}': line=1, char=8, text='...{\"a\":1'");
    // A final zero is not part of the text.
    parse_into(p, std::string("{}\0", 3));
    EXPECT_EQ(p.result, 0);
}

std::string nested(int levels, char open, char close, const char *inner) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += open == '{' ? std::string("{\"k\":") : std::string(1, open);
    s += inner;
    for (int i = 0; i < levels; ++i) s += close;
    return s;
}

TEST(JsonReader, NestingIsLimited) {
    for (char open : {'[', '{'}) {
        const char close = open == '[' ? ']' : '}';
        const char *inner = "1";
        {
            parsed p;
            parse_into(p, nested(JSON_MAX_DEPTH, open, close, inner));
            ASSERT_EQ(p.result, 0) << p.report;
            // The writer copes with the deepest document the reader takes.
            const std::string again = write_value(p.value);
            parsed q;
            parse_into(q, again);
            EXPECT_EQ(q.result, 0);
            EXPECT_EQ(write_value(q.value), again);
        }
        parsed p;
        parse_into(p, nested(JSON_MAX_DEPTH + 1, open, close, inner));
        EXPECT_EQ(p.result, -1);
        EXPECT_EQ(p.report.rfind("nesting deeper than 512 levels: line=1, char=", 0), 0u) << p.report;
        // Far deeper texts fail the same way, without exhausting anything.
        parse_into(p, nested(200000, open, close, inner));
        EXPECT_EQ(p.result, -1);
    }
}

TEST(JsonReader, WhitespaceAndControlBytes) {
    // A lone 0xA0 between tokens is whitespace; control bytes are skipped.
    parsed p;
    parse_into(p, "\xa0{\x01\"a\"\xa0:\x02 [\xa0 1\x7f");
    EXPECT_EQ(p.result, -1);  // DEL is no token
    parse_into(p, "\xa0{\x01\"a\"\xa0:\x02 [\xa0 1 ] }\xa0");
    ASSERT_EQ(p.result, 0) << p.report;
    EXPECT_EQ(write_value(p.value), "{ \"a\": [ 1 ] }");
    // Inside a UTF-8 character 0xA0 stays part of the text.
    for (const char *text : {"\xc2\xa0", "\xe2\x80\xa0", "\xf0\x9f\x82\xa0", "\xe0\xa0\x80"}) {
        EXPECT_EQ(single(std::string("\"") + text + "\""), std::string("str:") + text);
    }
}

// Strings and blanks are taken in blocks of bytes: whatever ends a run must be
// found at every offset within a block and across the block's end.
TEST(JsonReader, RunsOfStringBytesAndSpacesEndAtTheRightByte) {
    for (std::size_t n = 0; n <= 40; ++n) {
        const std::string plain(n, 'x');
        // Escapes, UTF-8 with 0xA0 in it and the closing quote after n plain bytes.
        EXPECT_EQ(single("\"" + plain + "\\\"y\""), "str:" + plain + "\"y") << n;
        EXPECT_EQ(single("\"" + plain + "\\n\""), "str:" + plain + "\n") << n;
        EXPECT_EQ(single("\"" + plain + "\xc2\xa0" + plain + "\""), "str:" + plain + "\xc2\xa0" + plain) << n;
        EXPECT_EQ(single("\"" + plain + "\xe9\x80\x80z\""), "str:" + plain + "\xe9\x80\x80z") << n;
        // A tab inside a string and a lone 0xA0 end it with an error at that byte.
        parsed p;
        parse_into(p, "[\"" + plain + "\t\"]");
        EXPECT_EQ(p.result, -1) << n;
        EXPECT_NE(p.report.find("line=1, char=" + std::to_string(n + 4) + ","), std::string::npos) << n << p.report;
        parse_into(p, "[\"" + plain + "\xa0\"]");
        EXPECT_NE(p.report.find("char=" + std::to_string(n + 4) + ","), std::string::npos) << n << p.report;

        // Indentation of n spaces, then a token; the failing byte's column counts every space.
        const std::string spaces(n, ' ');
        parse_into(p, "{\n" + spaces + "\"a\":\n" + spaces + "1" + spaces + "\n" + spaces + "}");
        ASSERT_EQ(p.result, 0) << n << p.report;
        EXPECT_EQ(write_value(p.value), "{ \"a\": 1 }");
        parse_into(p, "[\n" + spaces + "1,\n" + spaces + spaces + "x]");
        EXPECT_EQ(p.result, -1) << n;
        EXPECT_NE(p.report.find("line=3, char=" + std::to_string(2 * n + 2) + ","), std::string::npos)
            << n << p.report;
    }
}

TEST(JsonReader, ReadsBackWhatTheWriterWrote) {
    const char *doc =
        "{\n"
        "    \"patcher\": {\n"
        "        \"rect\": [ 34.0, 79.0, 640.5, 480.0 ],\n"
        "        \"boxes\": [\n"
        "            {\n"
        "                \"box\": {\n"
        "                    \"maxclass\": \"newobj\",\n"
        "                    \"text\": \"route \\\"a\\\" b\\\\c\",\n"
        "                    \"semi\": \";\",\n"
        "                    \"args\": [ \"$1\", \"$1x\", \",\", null ]\n"
        "                }\n"
        "            }\n"
        "        ],\n"
        "        \"empty\": {        },\n"
        "        \"none\": []\n"
        "    }\n"
        "}";
    parsed p;
    parse_into(p, doc);
    ASSERT_EQ(p.result, 0) << p.report;
    EXPECT_EQ(write_value(p.value, false), doc);
}

TEST(JsonReader, LargeDocumentsReadTheSame) {
    // Past the pre-sizing threshold, with braces and colons inside strings
    // that the sizing scan does not recognise.
    std::string doc = "{ \"top\": {";
    for (int i = 0; i < 3000; ++i) {
        if (i) doc += ",";
        doc += " \"k" + std::to_string(i) + "\": { \"s\": \"{:}}}{::\", \"n\": [ " + std::to_string(i) +
               ", 1.5, \"x:y\" ], \"d\": { \"deep\": { \"er\": {} } } }";
    }
    doc += " }, \"after\": { \"a\": 1 } }";
    while (doc.size() < 300000) doc.insert(doc.size() - 1, " ");
    parsed p;
    parse_into(p, doc);
    ASSERT_EQ(p.result, 0) << p.report;
    auto *d = reinterpret_cast<t_dictionary *>(p.value.value.w_obj);
    object *top = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, K("top"), &top), 0);
    EXPECT_EQ(dictionary_getentrycount(reinterpret_cast<t_dictionary *>(top)), 3000);
    std::string squeezed;
    for (std::size_t i = 0; i < doc.size(); ++i)
        if (!(doc[i] == ' ' && i + 1 < doc.size() && doc[i + 1] == ' ')) squeezed += doc[i];
    const std::string written = write_value(p.value);
    EXPECT_EQ(written.size(), squeezed.size());
    EXPECT_EQ(written, squeezed);
}

TEST(JsonReader, FailedParsesFreeWhatTheyBuilt) {
    qor::test::probes_freed().take();
    // Under the sanitizers a leak here fails the run; the objects inside are
    // strings, arrays and dictionaries at several levels.
    for (const char *text : {"{\"a\": [\"x\", {\"b\": \"y\"}, [1, \"z\"", "{\"a\": {\"b\": [\"s\"]}, \"c\": \"d\" x",
                             "[[[{\"k\": \"v\"}]], \"w\""}) {
        parsed p;
        parse_into(p, text);
        EXPECT_EQ(p.result, -1) << text;
    }
}

TEST(JsonReader, NullArgumentsAndReuse) {
    t_jsonreader *r = jsonreader_new();
    atom a{};
    EXPECT_EQ(jsonreader_parse(nullptr, "{}", &a), -1);
    EXPECT_EQ(jsonreader_parse(r, nullptr, &a), -1);
    EXPECT_EQ(jsonreader_parse(r, "{}", nullptr), -1);
    EXPECT_EQ(jsonreader_parse(r, "[1", &a), -1);
    EXPECT_EQ(jsonreader_parse(r, "[1]", &a), 0);
    char buf[256];
    jsonreader_errorstring(r, "[1]", buf);
    EXPECT_STREQ(buf, "error: none");
    object_free(a.value.w_obj);
    // By name, as the file layer calls it.
    atom b{};
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(r, gensym("parse"), "{\"q\": 1}", &b)), 0);
    EXPECT_EQ(kind(b), "dictionary");
    object_free(b.value.w_obj);
    object_free(r);
}

// --- A large text from the caller's own buffer ------------------------------------------------

constexpr const char *kLargeTextChild = "QOR_JSON_LARGE_TEXT_CHILD";

// The mappings of this process marked for 2 MB pages.
int large_page_mappings() {
    std::ifstream smaps("/proc/self/smaps");
    int marked = 0;
    for (std::string line; std::getline(smaps, line);)
        if (line.rfind("VmFlags:", 0) == 0 && (line + " ").find(" hg ") != std::string::npos) ++marked;
    return marked;
}

// A patcher-like document of at least the size, in a std::string of its own.
std::string document_of(size_t bytes) {
    std::string text = "{\"boxes\": [";
    for (int i = 0; text.size() < bytes; ++i)
        text += (i ? ", " : "") + std::string(R"({"box": {"id": "obj-)") + std::to_string(i) +
                R"(", "text": "+ 0", "patching_rect": [20.0, 60.0, 50.0, 22.0]}})";
    return text + "]}";
}

// A large document makes many times its size in objects: parsed from any
// buffer (not only read from a file by the loader), a text of 256 KB takes
// the allocator's memory to 2 MB pages, which saves most page faults of the
// read; a smaller one leaves a fresh process on small pages. Each in a fresh
// process: the marking holds for the rest of one.
TEST(JsonLargeText, ATextOfAQuarterMegabyteBringsLargePagesWhateverItsBuffer) {
    if (qor::test::under_sanitizer()) GTEST_SKIP() << "the sanitizers' allocator takes no pages of its own";
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "no 2 MB pages here";
    auto r = qor::test::run_program("/proc/self/exe", {"--gtest_filter=JsonLargeTextChild.*"},
                                    {std::string(kLargeTextChild) + "=1"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

TEST(JsonLargeTextChild, ParsedFromACallersBuffer) {
    if (!std::getenv(kLargeTextChild)) GTEST_SKIP() << "runs as a child of JsonLargeText";
    ASSERT_EQ(large_page_mappings(), 0) << "the start-up stays on small pages";
    for (size_t bytes : {size_t{200} << 10, size_t{256} << 10}) {
        const std::string text = document_of(bytes);
        parsed p;
        parse_into(p, text);
        ASSERT_EQ(p.result, 0) << p.report;
        if (text.size() < (size_t{256} << 10))
            EXPECT_EQ(large_page_mappings(), 0) << text.size() << " bytes";
        else
            EXPECT_GE(large_page_mappings(), 1) << text.size() << " bytes";
    }
}

TEST(JsonSkipObject, FindsTheEndOfTheFirstObject) {
    struct row {
        const char *text;
        long end;  // offset past the object, -1 for null
    };
    const row rows[] = {
        {"{}", 2},
        {"{} tail", 2},
        {"{\"a\": {\"b\": {}}} x", 16},
        {"{\"a\": \"}\"} x", 10},
        {"{\"a\": \"\\\"}\"}", 10},  // a backslash does not protect a quote
        {"{\"a\": 1", -1},
        {" {}", -1},
        {"[]", -1},
        {"", -1},
    };
    for (const row &r : rows) {
        const char *end = json_skipobject(r.text);
        EXPECT_EQ(end ? end - r.text : -1, r.end) << r.text;
    }
    EXPECT_EQ(json_skipobject(nullptr), nullptr);
}

}  // namespace
