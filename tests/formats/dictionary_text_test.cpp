// Dictionaries as text: JSON texts in and out, the compressed one-line form,
// attribute-style text, the readable listing, posting and dumping, the
// clipboard and YAML through outside classes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dictionary_helpers.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "clipboard_standin.h"
#include "quiet_core_table.h"
#include "test_support.h"

namespace {

using qor::test::as_method;
using qor::test::console;
using qor::test::core_table_scope;
using qor::test::dict_holder;
using qor::test::ordered_keys;

symbol *K(const char *s) { return gensym(s); }

// Entries of every kind: numbers, an atom array, nested dictionaries (one
// inside an array), strings (one empty) and an empty array.
const char *const kFixture =
    R"({ "a": 1, "b": [ 1, 2.5, "foo" ], "sub": { "x": 1, "deep": { "y": 2 } }, "e": [], )"
    R"("s": "two words", "n": "", "m": [ 7, { "z": 3 } ] })";

std::string blob_of(t_dictionary *d) {
    char **blob = nullptr;
    EXPECT_EQ(dictionary_serializeblob(d, &blob), 0);
    std::string text = blob ? *blob : "";
    if (blob) sysmem_freehandle(blob);
    return text;
}

std::string take(char *block) {
    std::string s = block ? block : "<null>";
    if (block) sysmem_freeptr(block);
    return s;
}

std::string atoms_of(t_dictionary *d, const char *key) {
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, K(key), &ac, &av) != 0) return "<missing>";
    long size = 0;
    char *text = nullptr;
    atom_gettext(ac, av, &size, &text, 0);
    return take(text);
}

// A nesting of depth levels: {"a":{"a":...1...}}.
std::string nested_json(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "{\"a\":";
    s += "1";
    s.append(static_cast<size_t>(depth), '}');
    return s;
}

// --- Attribute-style text ----------------------------------------------------------------------

TEST(DictionaryFromText, KeysTakeTheAtomsUpToTheNextKey) {
    struct row {
        const char *text;
        std::vector<std::string> keys;
        std::vector<std::string> values;  // the atoms under each key, as text
    } rows[] = {
        {"@a 1 @b 2 3", {"a", "b"}, {"1", "2 3"}},
        {"x y @a foo", {"a"}, {"foo"}},  // atoms before the first key are ignored
        {"@a @b 1.5", {"b"}, {"1.5"}},   // a key without atoms stores nothing
        {"@a 1 @a 2", {"a"}, {"2"}},
        {"no keys at all", {}, {}},
        {"", {}, {}},
    };
    for (const row &r : rows) {
        dict_holder d(dictionary_fromtext(r.text));
        ASSERT_NE(d.d, nullptr) << r.text;
        EXPECT_EQ(ordered_keys(d), r.keys) << r.text;
        for (size_t i = 0; i < r.keys.size() && i < r.values.size(); ++i)
            EXPECT_EQ(atoms_of(d, r.keys[i].c_str()), r.values[i]) << r.text;
    }
}

TEST(DictionaryFromText, SprintfMakesOneValueAnAtomAndSeveralAnArray) {
    dict_holder d(dictionary_sprintf("@a %d @b %d %d", 1, 2, 3));
    t_atom_long a = 0;
    EXPECT_EQ(dictionary_getlong(d, K("a"), &a), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(dictionary_entryisatomarray(d, K("a")), 0);
    EXPECT_EQ(dictionary_entryisatomarray(d, K("b")), 1);
    EXPECT_EQ(atoms_of(d, "b"), "2 3");

    // The formatted text is cut to 4,095 characters.
    const std::string longword(5000, 'w');
    dict_holder cut(dictionary_sprintf("@long %s", longword.c_str()));
    symbol *s = nullptr;
    ASSERT_EQ(dictionary_getsym(cut, K("long"), &s), 0);
    EXPECT_EQ(std::strlen(s->name), 4095 - std::strlen("@long "));
}

// --- JSON text in ------------------------------------------------------------------------------

TEST(DictionaryFromJson, AnObjectGivesADictionaryAndEverythingElseNull) {
    dict_holder d(dictionary_fromjson(kFixture));
    ASSERT_NE(d.d, nullptr);
    EXPECT_EQ(ordered_keys(d), (std::vector<std::string>{"a", "b", "sub", "e", "s", "n", "m"}));

    console app;
    {
        core_table_scope scope(&app);
        EXPECT_EQ(dictionary_fromjson("[ 1, 2 ]"), nullptr);  // valid, but not an object
        EXPECT_EQ(dictionary_fromjson(nullptr), nullptr);
    }
    EXPECT_TRUE(app.lines().empty());

    const std::string too_deep = nested_json(JSON_MAX_DEPTH + 10);
    for (const char *text : {"", "{", "{ \"a\": ", "{ \"a\": [ 1, 2", "{ \"a\" 1 }", "nonsense", too_deep.c_str()}) {
        console bad;
        core_table_scope scope(&bad);
        EXPECT_EQ(dictionary_fromjson(text), nullptr) << text;
        EXPECT_TRUE(bad.heard("dictionary_fromjson: the JSON text does not parse")) << text;
    }
    dict_holder deep(dictionary_fromjson(nested_json(100).c_str()));
    EXPECT_NE(deep.d, nullptr);
}

TEST(DictionaryDeserialize, BadOrTooDeepTextIsReportedAndChangesNothing) {
    dict_holder target(dictionary_fromjson(R"({ "keep": 1, "also": [ 1, 2 ] })"));
    const std::string before = blob_of(target);
    const std::string too_deep = nested_json(JSON_MAX_DEPTH + 10);
    for (const char *text : {"{ \"x\": 1", "{ \"x\" 1 }", too_deep.c_str()}) {
        console app;
        core_table_scope scope(&app);
        EXPECT_EQ(dictionary_deserializeblob(target, 0, text), -1) << text;
        EXPECT_TRUE(app.heard("dictionary_deserializeblob: the JSON text does not parse")) << text;
        EXPECT_EQ(blob_of(target), before) << text;
    }
    EXPECT_EQ(dictionary_deserializeblob(target, 0, "[ 1 ]"), 0);
    EXPECT_EQ(blob_of(target), before);
    EXPECT_EQ(dictionary_deserializeblob(target, 0, R"({ "new": 2 })"), 0);
    EXPECT_EQ(ordered_keys(target), (std::vector<std::string>{"new"}));
}

// --- JSON text out -----------------------------------------------------------------------------

TEST(DictionaryStringifyJson, TheThreeFormsOfTheText) {
    dict_holder d(dictionary_fromjson(kFixture));
    const std::string full = blob_of(d);
    EXPECT_NE(full.find('\n'), std::string::npos);
    EXPECT_EQ(take(dictionary_object_stringify(d, 0)), full);

    const std::string oneline = take(dictionary_object_stringify(d, DICTIONARY_STRINGIFY_ONELINE));
    EXPECT_EQ(oneline.find('\n'), std::string::npos);
    dict_holder back(dictionary_fromjson(oneline.c_str()));
    ASSERT_NE(back.d, nullptr);
    EXPECT_EQ(dictionary_compare(d, back, 0), 0);

    const std::string packed = take(dictionary_object_stringify(d, DICTIONARY_STRINGIFY_COMPRESSED));
    t_handle h = sysmem_newhandle(0);
    ASSERT_EQ(compression_decompressjson_headless(packed.c_str(), static_cast<long>(packed.size()), h), 0);
    EXPECT_EQ(std::string(*h), oneline);
    sysmem_freehandle(h);

    EXPECT_EQ(dictionary_object_stringify(nullptr, 0), nullptr);
}

TEST(DictionaryStringifyJson, ValueTextIsTheOneLineForm) {
    dict_holder d(dictionary_fromjson(R"({ "a": 1, "b": [ 1, 2 ] })"));
    long len = 0;
    char *text = nullptr;
    ASSERT_EQ(dictionary_getvaluetext(d, &len, &text), 0);
    EXPECT_EQ(len, static_cast<long>(std::strlen(text)));
    const std::string oneline = take(text);
    EXPECT_EQ(oneline, take(dictionary_object_stringify(d, DICTIONARY_STRINGIFY_ONELINE)));
    EXPECT_EQ(dictionary_getvaluetext(d, nullptr, &text), -1);

    // By name, as the atom writer asks objects for their text.
    len = 0;
    text = nullptr;
    object_method(d, K("getvaluetext"), &len, &text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(take(text), oneline);
    atom a;
    atom_setobj(&a, d.d);
    long size = 0;
    char *written = nullptr;
    atom_gettext(1, &a, &size, &written, ATOMTEXT_NOQUOTES);
    EXPECT_EQ(take(written), oneline);
}

TEST(DictionaryStringifyJson, PostIsTheJsonTextTakenVerbatim) {
    dict_holder d;
    dictionary_appendsym(d, K("100%s"), K("%d%n"));
    console app;
    {
        core_table_scope scope(&app);
        postdictionary(d);
        postdictionary(nullptr);
    }
    EXPECT_EQ(app.lines(), std::vector<std::string>{blob_of(d)});
}

// --- The readable listing and the dump ---------------------------------------------------------

TEST(DictionaryListing, NestedDictionariesAreIndentedBelowTheirKey) {
    dict_holder d(dictionary_fromjson(kFixture));
    char *text = nullptr;
    ASSERT_EQ(dictionary_stringify(d, &text), 0);
    EXPECT_EQ(take(text),
              "a: 1\n"
              "b: 1 2.5 foo\n"
              "sub: \n"
              "   x: 1\n"
              "   deep: \n"
              "      y: 2\n"
              "e: \n"
              "s: two words\n"
              "n: \n"
              "m: 7\n"
              "   z: 3");
    EXPECT_EQ(dictionary_stringify(nullptr, &text), -1);
    EXPECT_EQ(dictionary_stringify(d, nullptr), -1);
    dict_holder empty;
    ASSERT_EQ(dictionary_stringify(empty, &text), 0);
    EXPECT_EQ(take(text), "");
}

TEST(DictionaryDump, LinesPerEntryAndNestedValuesBetweenBraces) {
    dict_holder d(dictionary_fromjson(kFixture));
    struct row {
        long recurse;
        std::vector<std::string> lines;
    } rows[] = {
        {0,
         {"a: 1", "b: atomarray", "sub: dictionary", "e: atomarray", "s: string: two words", "n: string: (empty)",
          "m: atomarray"}},
        {1,
         {"a: 1", "b: atomarray", "-> atomarray (3 items)", "0: 1", "1: 2.50", "2: string", "sub: dictionary", "{",
          "x: 1", "deep: dictionary", "{", "y: 2", "}", "}", "e: atomarray", "-> atomarray (0 items)",
          "s: string: two words", "n: string: (empty)", "m: atomarray", "-> atomarray (2 items)", "0: 7",
          "1: dictionary", "{", "z: 3", "}"}},
    };
    for (const row &r : rows) {
        console app;
        {
            core_table_scope scope(&app);
            dictionary_dump(d, r.recurse, 0);
        }
        EXPECT_EQ(app.lines(), r.lines) << r.recurse;
    }
}

TEST(DictionaryDump, ToTheLogNothingReachesTheConsole) {
    dict_holder d(dictionary_sprintf("@dumped_to_the_log_key %d", 4711));
    console app;
    {
        core_table_scope scope(&app);
        dictionary_dump(d, 1, 1);
    }
    EXPECT_TRUE(app.lines().empty());
    ASSERT_TRUE(qor::test::log_caught_up());
    EXPECT_EQ(qor::test::log_count("dumped_to_the_log_key: 4711"), 1);
}

// --- Outside classes: the clipboard and YAML ---------------------------------------------------

// The clipboard class is the editor's: with the tests' clipboard in its
// place, the dictionary lands there as JSON text.
TEST(DictionaryClipboard, HandsTheDictionaryToTheClipboardClass) {
    dict_holder d(dictionary_sprintf("@a 1 @b two"));
    qor::test::clipboard_standin_scope clipboard;
    console app;
    {
        core_table_scope scope(&app);
        dictionary_copytoclipboard(d);
        object_method(d, K("copytoclipboard"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    EXPECT_TRUE(app.lines().empty());
    t_dictionary *back = dictionary_fromjson(qor::test::clipboard_standin().text.c_str());
    ASSERT_NE(back, nullptr) << qor::test::clipboard_standin().text;
    t_atom_long a = 0;
    EXPECT_EQ(dictionary_getlong(back, K("a"), &a), 0);
    EXPECT_EQ(a, 1);
    object_free(back);
}

struct yaml_probe {
    object ob;
};
std::vector<std::string> g_yaml_calls;

void *yaml_new() { return object_alloc(class_findbyname(K("nobox"), K("yaml"), nullptr)); }
long yaml_read(yaml_probe *, const char *name, t_path path, t_dictionary **d) {
    g_yaml_calls.push_back(std::string("read ") + name + " " + std::to_string(path));
    *d = dictionary_sprintf("@from yaml");
    return 0;
}
long yaml_write(yaml_probe *, t_dictionary *d, const char *name, t_path path) {
    g_yaml_calls.push_back(std::string("write ") + name + " " + std::to_string(path) + " " +
                           std::to_string(dictionary_getentrycount(d)));
    return 7;
}

TEST(DictionaryYaml, FailsWithAReportUntilTheYamlClassIsThereThenCallsIt) {
    dict_holder d(dictionary_sprintf("@a 1 @b 2"));
    t_dictionary *read = reinterpret_cast<t_dictionary *>(0x1);
    {
        console app;
        core_table_scope scope(&app);
        EXPECT_EQ(dictionary_read_yaml("in.yaml", -3, &read), -1);
        EXPECT_EQ(read, nullptr);
        EXPECT_EQ(dictionary_write_yaml(d, "out.yaml", -3), -1);
        EXPECT_TRUE(app.heard("dictionary_read_yaml: cannot handle in.yaml"));
        EXPECT_TRUE(app.heard("dictionary_write_yaml: cannot handle out.yaml"));
        EXPECT_EQ(dictionary_read_yaml("in.yaml", -3, nullptr), -1);
    }

    qorclass *c = class_new("yaml", as_method(yaml_new), nullptr, sizeof(yaml_probe), nullptr, 0);
    class_addmethod(c, as_method(yaml_read), "dictionary_yamlread", ARG_DIRECT, 0);
    class_addmethod(c, as_method(yaml_write), "dictionary_yamlwrite", ARG_DIRECT, 0);
    ASSERT_EQ(class_register(K("nobox"), c), 0);
    ASSERT_EQ(dictionary_read_yaml("in.yaml", -3, &read), 0);
    dict_holder got(read);
    EXPECT_EQ(ordered_keys(got), std::vector<std::string>{"from"});
    EXPECT_EQ(dictionary_write_yaml(d, "out.yaml", -4), 7);
    EXPECT_EQ(g_yaml_calls, (std::vector<std::string>{"read in.yaml -3", "write out.yaml -4 2"}));
}

}  // namespace
