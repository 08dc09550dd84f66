// The JSON writer: the exact text of dictionaries, arrays and every kind of
// atom, the layout attributes, and the output handle's ownership.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "probe_objects.h"
#include "quiet_core_table.h"
#include "qor/qor.h"

namespace {

using qor::test::F;
using qor::test::L;
using qor::test::O;
using qor::test::posts_of;
using qor::test::S;
using qor::test::T;

symbol *K(const char *s) { return gensym(s); }

struct writer {
    t_jsonwriter *w = jsonwriter_new();
    ~writer() { object_free(w); }
    operator t_jsonwriter *() const { return w; }
    std::string text() const {
        t_handle h = nullptr;
        EXPECT_EQ(jsonwriter_getoutput(w, &h), 0);
        return h && *h ? std::string(*h) : std::string();
    }
    void set(const char *attr, t_atom_long v) { object_attr_setlong(w, gensym(attr), v); }
};

t_atomarray *array_of(std::vector<atom> v) {
    return atomarray_newflags(static_cast<long>(v.size()), v.data(), ATOMARRAY_FLAG_FREECHILDREN);
}

std::string write_dict(t_dictionary *d, void (*setup)(writer &) = nullptr) {
    writer w;
    if (setup) setup(w);
    EXPECT_EQ(jsonwriter_writedictionary(w, d), 0);
    return w.text();
}

std::string write_atom(const atom &a) {
    writer w;
    EXPECT_EQ(jsonwriter_writeatom(w, &a), 0);
    return w.text();
}

// a = 1, b = [1, 2]
t_dictionary *sample() {
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, K("a"), 1);
    atom two[] = {L(1), L(2)};
    dictionary_appendatoms(d, K("b"), 2, two);
    return d;
}

TEST(JsonWriter, DictionaryLayoutIsExact) {
    t_dictionary *d = sample();
    EXPECT_EQ(write_dict(d), "{\n    \"a\": 1,\n    \"b\": [ 1, 2 ]\n}");
    EXPECT_EQ(write_dict(d, [](writer &w) { w.set("format", 0); }), "{ \"a\": 1, \"b\": [ 1, 2 ] }");
    EXPECT_EQ(write_dict(d, [](writer &w) { w.set("indentspaces", 0); }), "{\n\t\"a\": 1,\n\t\"b\": [ 1, 2 ]\n}");
    EXPECT_EQ(write_dict(d, [](writer &w) { w.set("spacebeforecolon", 1); }),
              "{\n    \"a\" : 1,\n    \"b\" : [ 1, 2 ]\n}");
    EXPECT_EQ(write_dict(d, [](writer &w) { w.set("indentspaces", 2); }), "{\n  \"a\": 1,\n  \"b\": [ 1, 2 ]\n}");
    object_free(d);
}

TEST(JsonWriter, NestedAndEmptyContainers) {
    t_dictionary *top = dictionary_new();
    EXPECT_EQ(write_dict(top), "{}");
    dictionary_appenddictionary(top, K("empty"), reinterpret_cast<object *>(dictionary_new()));
    t_dictionary *inner = dictionary_new();
    dictionary_appendsym(inner, K("k"), K("v"));
    // An array holding a dictionary goes one value per line.
    dictionary_appendatomarray(top, K("mixed"), &array_of({O(inner), L(1)})->ob);
    dictionary_appendatomarray(top, K("none"), &array_of({})->ob);
    t_string *s = string_new("txt");
    dictionary_appendatomarray(top, K("strings"), &array_of({L(1), O(s)})->ob);
    EXPECT_EQ(write_dict(top),
              "{\n"
              "    \"empty\": {    },\n"
              "    \"mixed\": [\n"
              "        {\n"
              "            \"k\": \"v\"\n"
              "        },\n"
              "        1\n"
              "    ],\n"
              "    \"none\": [],\n"
              "    \"strings\": [ 1, \"txt\" ]\n"
              "}");
    EXPECT_EQ(write_dict(top, [](writer &w) { w.set("format", 0); }),
              "{ \"empty\": {}, \"mixed\": [ { \"k\": \"v\" }, 1 ], \"none\": [], \"strings\": [ 1, \"txt\" ] }");
    object_free(top);
}

// Arrays inside arrays, from one level to many more than a document
// usually holds: each opens on its own line at its depth's indentation.
std::string nested_arrays(int level, int levels, bool format) {
    if (levels == 0) return "[ 1, 2 ]";
    const std::string in = format ? "\n" + std::string(4 * (level + 1), ' ') : " ";
    const std::string out = format ? "\n" + std::string(4 * level, ' ') : " ";
    return "[" + in + nested_arrays(level + 1, levels - 1, format) + "," + in + "3" + out + "]";
}

TEST(JsonWriter, ArraysNestedToAnyDepthKeepTheirLayout) {
    for (int levels : {0, 1, 7, 8, 9, 40}) {
        SCOPED_TRACE(levels);
        // [ [ ... [ 1, 2 ] ..., 3 ], 3 ], the innermost levels deep.
        t_atomarray *inner = array_of({L(1), L(2)});
        for (int i = 0; i < levels; ++i) inner = array_of({O(inner), L(3)});
        t_dictionary *d = dictionary_new();
        dictionary_appendatomarray(d, K("a"), &inner->ob);
        EXPECT_EQ(write_dict(d, [](writer &w) { w.set("format", 0); }),
                  "{ \"a\": " + nested_arrays(1, levels, false) + " }");
        EXPECT_EQ(write_dict(d), "{\n    \"a\": " + nested_arrays(1, levels, true) + "\n}");
        object_free(d);
    }
}

TEST(JsonWriter, AtomTexts) {
    t_string *str = string_new("a\"b");
    t_string *blank = string_new(nullptr);
    t_dictionary *other = dictionary_new();
    t_linklist *list = linklist_new();
    struct row {
        atom a;
        const char *text;
    };
    const row rows[] = {
        {L(-42), "-42"},
        {L(std::numeric_limits<t_atom_long>::min()), "-9223372036854775808"},
        {F(3.0), "3.0"},
        {F(2.5e-8), "2.5e-08"},
        {F(0.1), "0.1"},
        {F(1e100), "1e+100"},
        {F(-0.0), "-0.0"},
        {F(123456.5), "123456.5"},
        {S("plain"), "\"plain\""},
        {S(";"), "\"\\u003b\""},
        {S(","), "\"\\u002c\""},
        {S("$"), "\"\\u0024\""},
        {S(";;"), "\";;\""},
        {S(""), "\"\""},
        {T(ATOM_SYM, 0), "\"\""},
        {T(ATOM_NONE), "null"},
        {T(ATOM_SEMI), "\";\""},
        {T(ATOM_COMMA), "\",\""},
        {T(ATOM_DOLLAR, 3), "\"$3\""},
        {qor::test::DS("1x"), "\"$1x\""},
        {T(ATOM_DOLLSYM, 0), "\"$\""},
        {O(str), "\"a\\\"b\""},
        {O(blank), "\"\""},
        {O(list), "\"linklist\""},
        {O(other), "{}"},
    };
    for (const row &r : rows) EXPECT_EQ(write_atom(r.a), r.text) << r.text;
    object_free(str);
    object_free(blank);
    object_free(other);
    object_free(list);
}

// A text the reader would take for a separator or a placeholder has its first
// character escaped, so that it reads back as text: the same whether the text
// is a symbol or a string object.
TEST(JsonWriter, TextsThatLookLikeSpecialAtomsAreEscaped) {
    struct row {
        const char *text, *json;
    };
    const row rows[] = {
        {";", "\"\\u003b\""},
        {",", "\"\\u002c\""},
        {"$", "\"\\u0024\""},
        {"$1", "\"\\u00241\""},
        {"$9", "\"\\u00249\""},
        {"$1x", "\"\\u00241x\""},
        {"$10", "\"\\u002410\""},
        {"$2\"", "\"\\u00242\\\"\""},
        // Texts the reader keeps as text go as they are.
        {"$12", "\"$12\""},
        {"$0", "\"$0\""},
        {"$x", "\"$x\""},
        {";;", "\";;\""},
        {", ", "\", \""},
        {"a;", "\"a;\""},
        {"#1", "\"#1\""},
        {"#2", "\"#2\""},
    };
    for (const row &r : rows) {
        EXPECT_EQ(write_atom(S(r.text)), r.json) << "symbol " << r.text;
        t_string *str = string_new(r.text);
        EXPECT_EQ(write_atom(O(str)), r.json) << "string " << r.text;
        object_free(str);
    }
}

// Backspace, tab, line feed and carriage return keep their letters; every
// other control byte is a \u escape (raw, it is no valid JSON and the reader
// would skip it); the slash, DEL and UTF-8 go as they are.
TEST(JsonWriter, StringEscapes) {
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, K("q\"b\\s/\f\x01\x7f"), 1);
    dictionary_appendstring(d, K("v"), "\b\t\n\r\xc3\xa9\x1b[0m\x1f");
    EXPECT_EQ(write_dict(d, [](writer &w) { w.set("format", 0); }),
              "{ \"q\\\"b\\\\s/\\u000c\\u0001\x7f\": 1, \"v\": \"\\b\\t\\n\\r\xc3\xa9\\u001b[0m\\u001f\" }");
    object_free(d);
    // A long text takes six bytes for each control byte.
    std::string expected = "\"";
    for (int i = 0; i < 5000; ++i) expected += "\\u0002";
    t_string *controls = string_new(std::string(5000, '\x02').c_str());
    EXPECT_EQ(write_atom(O(controls)), expected + "\"");
    object_free(controls);
}

TEST(JsonWriter, NonFiniteFloatsBecomeZeroWithAWarning) {
    for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        std::string text;
        const std::string posted = posts_of([&] { text = write_atom(F(v)); });
        EXPECT_EQ(text, "0.0");
        EXPECT_NE(posted.find("detected out-of-range float value (inf or nan) when writing JSON file, replacing with 0"),
                  std::string::npos)
            << posted;
    }
}

TEST(JsonWriter, UnsupportedAtomTypeIsPostedAndWrittenAsNull) {
    std::string text;
    const std::string posted = posts_of([&] { text = write_atom(T(77, 0)); });
    EXPECT_EQ(text, "null");
    EXPECT_NE(posted.find("jsonwriter_writeatom: unsupported atom type: 77"), std::string::npos) << posted;
}

TEST(JsonWriter, DetachedOutputOutlivesTheWriter) {
    t_dictionary *d = sample();
    t_jsonwriter *w = jsonwriter_new();
    ASSERT_EQ(jsonwriter_writedictionary(w, d), 0);
    t_handle h = nullptr;
    ASSERT_EQ(jsonwriter_getoutput(w, &h), 0);
    ASSERT_EQ(jsonwriter_detachoutput(w, 1), 0);
    object_free(w);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(*h), "{\n    \"a\": 1,\n    \"b\": [ 1, 2 ]\n}");
    EXPECT_EQ(sysmem_handlesize(h), static_cast<long>(std::string(*h).size() + 1));
    sysmem_freehandle(h);
    object_free(d);
}

TEST(JsonWriter, ResetEmptiesTheOutputAndRestoresDefaults) {
    t_dictionary *d = sample();
    writer w;
    w.set("format", 0);
    w.set("spacebeforecolon", 1);
    jsonwriter_writedictionary(w, d);
    t_handle first = nullptr;
    jsonwriter_getoutput(w, &first);
    jsonwriter_detachoutput(w, 1);
    ASSERT_EQ(jsonwriter_reset(w), 0);
    EXPECT_EQ(w.text(), "");
    jsonwriter_writedictionary(w, d);
    EXPECT_EQ(w.text(), "{\n    \"a\": 1,\n    \"b\": [ 1, 2 ]\n}");
    EXPECT_EQ(std::string(*first), "{ \"a\" : 1, \"b\" : [ 1, 2 ] }");
    sysmem_freehandle(first);
    object_free(d);
}

TEST(JsonWriter, IndentSpacesAreClipped) {
    writer w;
    w.set("indentspaces", 100000);
    EXPECT_EQ(object_attr_getlong(w, gensym("indentspaces")), 511);
    w.set("indentspaces", -3);
    EXPECT_EQ(object_attr_getlong(w, gensym("indentspaces")), 0);
}

TEST(JsonWriter, MethodsAreReachableByName) {
    t_dictionary *d = sample();
    auto *w = static_cast<object *>(object_new(gensym("nobox"), gensym("jsonwriter")));
    ASSERT_NE(w, nullptr);
    object_method(w, gensym("writedictionary"), d);
    t_handle h = nullptr;
    object_method(w, gensym("getoutput"), &h);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(*h), "{\n    \"a\": 1,\n    \"b\": [ 1, 2 ]\n}");
    object_free(w);
    object_free(d);
}

TEST(JsonWriter, LargeOutputGrowsIntact) {
    t_dictionary *d = dictionary_new();
    std::string expected = "{";
    for (int i = 0; i < 20000; ++i) {
        const std::string key = "key" + std::to_string(i);
        dictionary_appendstring(d, K(key.c_str()), std::string(i % 50, 'x').c_str());
        expected += std::string(i ? "," : "") + " \"" + key + "\": \"" + std::string(i % 50, 'x') + "\"";
    }
    expected += " }";
    EXPECT_EQ(write_dict(d, [](writer &w) { w.set("format", 0); }), expected);
    object_free(d);
}

// Whole numbers take a short path; the text must stay the shortest form that
// reads back, switching to an exponent at 1e16 as for any other double.
TEST(JsonWriter, DoublesAroundTheWholeNumberShortcut) {
    struct row {
        double v;
        const char *text;
    };
    const row rows[] = {
        {0.0, "0.0"},
        {-5.0, "-5.0"},
        {100000.0, "100000.0"},
        {999999999999999.0, "999999999999999.0"},
        {1e15, "1000000000000000.0"},
        {-1e15, "-1000000000000000.0"},
        {9007199254740992.0, "9007199254740992.0"},
        {4503599627370495.5, "4503599627370495.5"},
        {1e16, "1e+16"},
        {123456789012345680.0, "1.2345678901234568e+17"},
        {1e-5, "1e-05"},
        {0.0001, "0.0001"},
        {0.30000000000000004, "0.30000000000000004"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const row &r : rows) EXPECT_EQ(write_atom(F(r.v)), r.text) << r.text;
}

// Symbols are written from a per-thread table of their quoted forms, which
// keeps short ones only: the texts on both sides of its limit, with and
// without escapes, as keys and as values, written twice.
TEST(JsonWriter, SymbolTextsOfEveryLengthAndTheirEscapes) {
    auto quoted = [](const std::string &t) {
        std::string q = "\"";
        for (char c : t) {
            if (c == '\x01') {
                q += "\\u0001";
                continue;
            }
            if (c == '"' || c == '\\') q += '\\';
            q += c;
        }
        return q + "\"";
    };
    for (std::size_t n : {0u, 1u, 7u, 8u, 22u, 23u, 24u, 45u, 46u, 47u, 48u, 200u}) {
        for (const char *unit : {"k", "\"", "a\\", "\x01"}) {
            std::string text;
            while (text.size() < n) text += unit;
            symbol *s = K(text.c_str());
            t_dictionary *d = dictionary_new();
            dictionary_appendsym(d, s, s);
            const std::string expected = "{ " + quoted(text) + ": " + quoted(text) + " }";
            for (int round = 0; round < 2; ++round)
                EXPECT_EQ(write_dict(d, [](writer &w) { w.set("format", 0); }), expected) << n << " " << unit;
            object_free(d);
        }
    }
}

// Texts are checked and copied a word or sixteen bytes at a time, the last
// piece overlapping the one before: every length around those sizes, with one
// byte that needs escaping (a letter escape, a \u escape, or a byte of 0x80
// and above, which needs none) at each place, written as string values.
TEST(JsonWriter, StringValuesOfEveryLengthWithASpecialByteAnywhere) {
    auto expected_of = [](const std::string &t) {
        std::string q = "\"";
        for (char c : t) {
            switch (c) {
                case '"': q += "\\\""; break;
                case '\\': q += "\\\\"; break;
                case '\n': q += "\\n"; break;
                case '\t': q += "\\t"; break;
                case '\x01': q += "\\u0001"; break;
                case '\x1f': q += "\\u001f"; break;
                default: q += c;
            }
        }
        return q + "\"";
    };
    for (std::size_t n = 1; n <= 40; ++n) {
        for (char special : {'"', '\\', '\n', '\t', '\x01', '\x1f', '\xe9', ' '}) {
            for (std::size_t at = 0; at < n; ++at) {
                std::string text(n, 'x');
                for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + i % 26);
                text[at] = special;
                t_dictionary *d = dictionary_new();
                dictionary_appendstring(d, K("v"), text.c_str());
                ASSERT_EQ(write_dict(d, [](writer &w) { w.set("format", 0); }), "{ \"v\": " + expected_of(text) + " }")
                    << n << " bytes, byte " << static_cast<int>(static_cast<unsigned char>(special)) << " at " << at;
                object_free(d);
            }
        }
    }
}

// Indentation wider than the prepared run of blanks, and a string longer than
// any fixed buffer, with escapes at both ends.
TEST(JsonWriter, WideIndentationAndLongStrings) {
    t_dictionary *top = dictionary_new();
    t_dictionary *mid = dictionary_new();
    t_dictionary *low = dictionary_new();
    std::string body(40000, 'x');
    body.front() = '\n';
    body.back() = '"';
    dictionary_appendstring(low, K("s"), body.c_str());
    dictionary_appenddictionary(mid, K("low"), reinterpret_cast<object *>(low));
    dictionary_appenddictionary(top, K("mid"), reinterpret_cast<object *>(mid));
    const std::string escaped = "\\n" + std::string(39998, 'x') + "\\\"";
    for (long unit : {300L, 0L}) {
        const std::string one = unit ? std::string(static_cast<std::size_t>(unit), ' ') : "\t";
        auto at = [&](int level) {
            std::string s;
            for (int i = 0; i < level; ++i) s += one;
            return s;
        };
        writer w;
        w.set("indentspaces", unit);
        ASSERT_EQ(jsonwriter_writedictionary(w, top), 0);
        EXPECT_EQ(w.text(), "{\n" + at(1) + "\"mid\": {\n" + at(2) + "\"low\": {\n" + at(3) + "\"s\": \"" + escaped +
                                "\"\n" + at(2) + "}\n" + at(1) + "}\n}")
            << unit;
    }
    object_free(top);
}

// Writes on one writer append to its text, and a writer can follow a write
// too large for the block a thread keeps.
TEST(JsonWriter, WritesAppendAndOutliveALargeWrite) {
    const std::string big(17 * 1024 * 1024, 'y');
    t_string *text = string_new(big.c_str());
    atom s = O(text);
    writer w;
    ASSERT_EQ(jsonwriter_writeatom(w, &s), 0);
    object_free(text);
    std::string expected = "\"" + big + "\"";
    for (int i = 0; i < 300; ++i) {
        atom n = L(i);
        ASSERT_EQ(jsonwriter_writeatom(w, &n), 0);
        expected += std::to_string(i);
    }
    EXPECT_TRUE(w.text() == expected);
    EXPECT_EQ(write_atom(L(7)), "7");
}

// Arrays that carry their own lock are copied before they are written: short
// ones and long ones.
TEST(JsonWriter, LockedArraysOfAnyLength) {
    for (long n : {1L, 64L, 65L, 1000L}) {
        std::vector<atom> atoms;
        std::string expected = "[ ";
        for (long i = 0; i < n; ++i) {
            atoms.push_back(L(i));
            expected += (i ? ", " : "") + std::to_string(i);
        }
        expected += " ]";
        t_atomarray *a = atomarray_newflags(static_cast<long>(atoms.size()), atoms.data(), ATOMARRAY_FLAG_USELOCK);
        writer w;
        ASSERT_EQ(jsonwriter_writeatomarray(w, a), 0);
        EXPECT_EQ(w.text(), expected) << n;
        object_free(a);
    }
}

// A write made while another of the same thread is under way (here from the
// console, on the warning of the first) keeps both texts whole.
TEST(JsonWriter, AWriteFromInsideAnotherKeepsBothTexts) {
    struct console final : qor::test::quiet_qorcore_interface {
        std::string inner;
        void object_poststring(object *, long, long, const char *) override {
            if (!inner.empty()) return;
            t_dictionary *d = dictionary_new();
            dictionary_appendsym(d, K("during"), K("warning"));
            inner = write_dict(d, [](writer &w) { w.set("format", 0); });
            object_free(d);
        }
    } app;
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, K("before"), 1);
    dictionary_appendfloat(d, K("bad"), std::nan(""));
    dictionary_appendlong(d, K("after"), 2);
    // A first write leaves the thread a block to write into.
    posts_of([&] { write_dict(d); });
    std::string outer;
    {
        qor::test::core_table_scope scope(&app);
        outer = write_dict(d, [](writer &w) { w.set("format", 0); });
    }
    EXPECT_EQ(outer, "{ \"before\": 1, \"bad\": 0.0, \"after\": 2 }");
    EXPECT_EQ(app.inner, "{ \"during\": \"warning\" }");
    object_free(d);
}

TEST(JsonBlob, AtomArrayRoundTripsAndStringsComeBackAsSymbols) {
    t_atomarray *a = array_of({L(1), F(2.5), S("s"), T(ATOM_SEMI)});
    char **blob = nullptr;
    ASSERT_EQ(atomarray_serializeblob(a, &blob), 0);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(std::string(*blob), "[ 1, 2.5, \"s\", \";\" ]");
    t_atomarray *back = atomarray_new(0, nullptr);
    ASSERT_EQ(atomarray_deserializeblob(back, 0, *blob), 0);
    ASSERT_EQ(back->count, 4);
    EXPECT_EQ(back->atoms[0].value.w_long, 1);
    EXPECT_EQ(back->atoms[1].value.w_float, 2.5);
    EXPECT_EQ(back->atoms[2].type, ATOM_SYM);
    EXPECT_EQ(back->atoms[2].value.w_sym, gensym("s"));
    EXPECT_EQ(back->atoms[3].type, ATOM_SEMI);
    sysmem_freehandle(blob);
    EXPECT_EQ(atomarray_serializeblob(nullptr, &blob), -1);
    EXPECT_EQ(atomarray_serializeblob(a, nullptr), -1);
    object_free(back);
    object_free(a);
}

TEST(JsonBlob, AtomArrayDeserializeLeavesObjectsItDoesNotOwn) {
    // A reference array (no ownership): replacing its atoms must not free the
    // objects it only pointed to.
    qor::test::probes_freed().take();
    auto *p = qor::test::make_probe(901);
    atom ref = O(p);
    t_atomarray *a = atomarray_newflags(1, &ref, 0);
    EXPECT_EQ(atomarray_deserializeblob(a, 0, "[ 7 ]"), 0);
    EXPECT_TRUE(qor::test::probes_freed().take().empty());
    ASSERT_EQ(a->count, 1);
    EXPECT_EQ(a->atoms[0].value.w_long, 7);
    object_free(a);
    EXPECT_TRUE(qor::test::probes_freed().take().empty());
    object_free(p);
    EXPECT_EQ(qor::test::probes_freed().take(), std::vector<long>{901});
}

TEST(JsonBlob, AtomArrayKeepsItsAtomsForOtherTexts) {
    t_atomarray *a = array_of({L(5)});
    for (const char *text : {"{ \"a\": 1 }", "[ 1,", "nonsense"}) {
        EXPECT_EQ(atomarray_deserializeblob(a, 0, text), text[0] == '{' ? 0 : -1) << text;
        ASSERT_EQ(a->count, 1) << text;
        EXPECT_EQ(a->atoms[0].value.w_long, 5);
    }
    object_free(a);
}

TEST(JsonBlob, DictionaryRoundTripAndReplacement) {
    t_dictionary *d = sample();
    char **blob = nullptr;
    ASSERT_EQ(dictionary_serializeblob(d, &blob), 0);
    EXPECT_EQ(std::string(*blob), "{\n    \"a\": 1,\n    \"b\": [ 1, 2 ]\n}");
    t_dictionary *target = dictionary_new();
    dictionary_appendlong(target, K("old"), 9);
    ASSERT_EQ(dictionary_deserializeblob(target, 0, *blob), 0);
    EXPECT_EQ(dictionary_hasentry(target, K("old")), 0);
    EXPECT_EQ(write_dict(target), std::string(*blob));
    // The target keeps its locking: it still works from two threads' view.
    dictionary_appendlong(target, K("c"), 3);
    EXPECT_EQ(dictionary_getentrycount(target), 3);
    sysmem_freehandle(blob);
    EXPECT_EQ(dictionary_serializeblob(nullptr, &blob), -1);
    EXPECT_EQ(dictionary_serializeblob(d, nullptr), -1);

    // An array text, a malformed text and an incomplete one change nothing.
    for (const char *text : {"[ 1, 2 ]", "{ \"x\" 1 }", "{ \"x\": 1"}) {
        dictionary_deserializeblob(target, 0, text);
        EXPECT_EQ(dictionary_getentrycount(target), 3) << text;
    }
    EXPECT_EQ(dictionary_deserializeblob(target, 0, "[ 1 ]"), 0);
    EXPECT_EQ(dictionary_deserializeblob(target, 0, "{ \"x\": 1"), -1);

    // By name, as the value protocol calls it.
    object_method(target, gensym("deserializeblob"), reinterpret_cast<void *>(0), "{ \"m\": 1 }");
    EXPECT_EQ(dictionary_hasentry(target, K("m")), 1);
    object_free(target);
    object_free(d);
}

}  // namespace
