// Named dictionaries and what travels with them: key paths, atoms made safe to
// travel as text or to be stored, values sent out of outlets by name, loose
// dictionary text to JSON and dictionaries, dictionaries back to loose atoms,
// template checks, and the change broadcast.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "dictionary_helpers.h"
#include "formats/dictobj.h"
#include "listeners.h"
#include "message_recorder.h"
#include "qor/qor.h"
#include "quiet_core_table.h"

namespace {

using qor::test::console;
using qor::test::core_table_scope;
using qor::test::dict_holder;
using qor::test::F;
using qor::test::L;
using qor::test::O;
using qor::test::ordered_keys;
using qor::test::recorded_outlet;
using qor::test::S;
using qor::test::T;

// Symbols of the same spelling are one pointer, so the tests compare them with == or EXPECT_EQ.
// Without that, checks such as last against K("c") would have to compare text.
symbol *K(const char *s) { return gensym(s); }
object *Ob(void *p) { return static_cast<object *>(p); }
t_dictionary *D(void *p) { return static_cast<t_dictionary *>(p); }

// The one-line JSON text of a dictionary.
std::string json_of(t_dictionary *d) {
    // The text comes back in a block the caller owns: it is copied into a std::string and then
    // released with sysmem_freeptr. A failed call gives a marker string, so the comparing test
    // fails with readable output instead of building a string from null.
    long len = 0;
    char *text = nullptr;
    if (dictionary_getvaluetext(d, &len, &text) != 0 || !text) return "<no text>";
    std::string out(text);
    sysmem_freeptr(text);
    return out;
}

// A null result is recorded as a failure here and still returned, because a function with a return
// value cannot use ASSERT. The caller takes over the dictionary, usually by handing it to a
// dict_holder or named_dict.
t_dictionary *from_json(const char *text) {
    t_dictionary *d = dictionary_fromjson(text);
    EXPECT_NE(d, nullptr) << text;
    return d;
}

// The one-line JSON text the writer makes of a JSON text.
std::string normal(const char *json) {
    // Expected JSON goes through the same writer as the actual result, so spacing and number
    // format cannot make a row fail; only a difference in content can. Bad JSON in a table gives a
    // marker string that quotes the text.
    t_dictionary *d = dictionary_fromjson(json);
    if (!d) return std::string("<bad JSON ") + json + ">";
    std::string out = json_of(d);
    object_free(d);
    return out;
}

// The loose text read into a dictionary, as one-line JSON ("<failed N>").
std::string loose_to_json(const char *text) {
    // The third argument 0 reads the text as loose text; the tests further down pass 1 for strict
    // JSON. The report buffer starts as an empty string, so it can be appended to the result even
    // when nothing was written to it.
    t_dictionary *d = nullptr;
    char report[4096] = "";
    long r = dictobj_dictionaryfromstring(&d, text, 0, report);
    if (r != 0) return "<failed " + std::to_string(r) + ": " + report + ">";
    std::string out = json_of(d);
    object_free(d);
    return out;
}

// A registered dictionary, unregistered and freed with the scope.
struct named_dict {
    // The member order matters: d is initialised before name, and the constructor body then uses
    // both. Without a wanted name, a null symbol goes in and registration writes a generated one
    // back through &name.
    t_dictionary *d;
    symbol *name;
    explicit named_dict(const char *json, const char *want = nullptr) : d(from_json(json)), name(nullptr) {
        if (want) name = K(want);
        // Getting d itself back proves that this dictionary, and not another one, now stands under
        // the name.
        EXPECT_EQ(dictobj_register(d, &name), d);
    }
    ~named_dict() { object_free(d); }
    named_dict(const named_dict &) = delete;
    named_dict &operator=(const named_dict &) = delete;
};

// A generated name is the letter u and nine digits, ten characters in all: "u123456789" passes,
// while "u12" fails on its length and "u12345678x" on its last character. The search starts at
// position 1 to pass over the letter.
bool looks_unique(const std::string &name) {
    if (name.size() != 10 || name[0] != 'u') return false;
    return name.find_first_not_of("0123456789", 1) == std::string::npos;
}

// --- Key paths -----------------------------------------------------------------------------------

TEST(DictKeyPath, CreateMakesEveryMissingDictionaryOnTheWay) {
    dict_holder d;
    atom key = S("a::b::c");
    t_dictionary *holder = nullptr;
    symbol *last = nullptr;
    // The path is split at "::". The first two segments are made as dictionaries because create is
    // 1; the last one is handed back as a key and never looked up. Here holder becomes the
    // dictionary "b" and last becomes "c".
    ASSERT_EQ(dictobj_key_parse(nullptr, d, &key, 1, &holder, &last, nullptr), 0);
    EXPECT_EQ(last, K("c"));
    object *a = nullptr, *b = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, K("a"), &a), 0);
    ASSERT_EQ(dictionary_getdictionary(D(a), K("b"), &b), 0);
    EXPECT_EQ(holder, D(b));
    // The final key is not created: "b" exists but is empty, and storing under "c" is left to the
    // caller.
    EXPECT_EQ(dictionary_getentrycount(D(b)), 0);
    // A second walk finds the same dictionaries and makes nothing new.
    t_dictionary *again = nullptr;
    ASSERT_EQ(dictobj_key_parse(nullptr, d, &key, 0, &again, &last, nullptr), 0);
    EXPECT_EQ(again, holder);
    EXPECT_EQ(ordered_keys(d), std::vector<std::string>{"a"});
}

TEST(DictKeyPath, MissingDictionariesAreReportedUnlessSilent) {
    console heard;
    core_table_scope scope(&heard);
    dict_holder d;
    dictionary_appendlong(d, K("n"), 3);
    auto *untouched = reinterpret_cast<t_dictionary *>(0x1234);  // no failed call may write over it
    symbol *key_out = K("untouched");
    struct row {
        const char *key;
        const char *message;  // posted without the silent flag
    };
    // With create 0, a segment has to lead to an existing dictionary. The entry "n" holds the
    // number 3, so it is reported in the same words as the absent "a", and the message quotes the
    // segment together with its brackets.
    const row rows[] = {
        {"a::b", "no dictionary named a, cannot access values"},
        {"n::x", "no dictionary named n, cannot access values"},      // a value, not a dictionary
        {"x]::y", "no dictionary named x], cannot access values"},    // brackets without "["
        {"n[0]::y", "no dictionary named n[0], cannot access values"},  // the element is a number
        {"n[-1]::y", "no dictionary named n[-1], cannot access values"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.key);
        atom key = S(r.key);
        t_dictionary *out = untouched;
        // The loud pass runs before the silent one with the same out pointer. That works because a
        // failed call leaves out and key_out alone, which both passes check.
        for (long silent : {0L, 1L}) {
            const long before = dictobj_silent_get();
            dictobj_silent_set(silent);
            // The console keeps the lines of earlier rows, so a call is judged by how far the
            // count grows from here: by one when loud, by nothing when silent.
            const size_t posted = heard.lines().size();
            EXPECT_EQ(dictobj_key_parse(nullptr, d, &key, 0, &out, &key_out, nullptr), -1);
            // The silent flag is global state. It is put back before the checks, so a failing
            // expectation or the next row never runs with the wrong setting.
            dictobj_silent_set(before);
            EXPECT_EQ(out, untouched);
            EXPECT_EQ(key_out, K("untouched"));
            const std::vector<std::string> lines = heard.lines();
            if (silent) {
                EXPECT_EQ(lines.size(), posted);
            } else {
                // This has to be an ASSERT: lines.back() on an empty vector would be undefined.
                ASSERT_EQ(lines.size(), posted + 1);
                EXPECT_EQ(lines.back(), r.message);
            }
        }
    }
    EXPECT_EQ(ordered_keys(d), std::vector<std::string>{"n"});  // nothing was made
}

TEST(DictKeyPath, FinalIndexIsReadInEveryBase) {
    dict_holder d;
    struct row {
        const char *key;
        const char *final_key;
        long index;
    };
    // Indices follow the C prefixes: "010" is octal 8 and "0x1f" is 31. Empty brackets and a
    // negative index both give -1, the same value as no index at all, yet the brackets are still
    // cut from the key. In "x]" nothing opens the bracket, so the key stays whole.
    const row rows[] = {
        {"list[3]", "list", 3},  {"list[010]", "list", 8},    {"list[0x1f]", "list", 31},
        {"a::list[2]", "list", 2}, {"x]", "x]", -1},         {"list[]", "list", -1},
        {"plain", "plain", -1},  {"list[-1]", "list", -1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.key);
        atom key = S(r.key);
        t_dictionary *holder = nullptr;
        symbol *last = nullptr;
        long index = -1;
        // Create is 1 for the sake of "a::list[2]", whose dictionary "a" does not exist yet. The
        // other rows have a single segment and need no dictionary made.
        ASSERT_EQ(dictobj_key_parse(nullptr, d, &key, 1, &holder, &last, &index), 0);
        EXPECT_EQ(std::string(last->name), r.final_key);
        EXPECT_EQ(index, r.index);
    }
    // Without an index pointer the brackets stay in the key.
    atom key = S("list[2]");
    t_dictionary *holder = nullptr;
    symbol *last = nullptr;
    ASSERT_EQ(dictobj_key_parse(nullptr, d, &key, 0, &holder, &last, nullptr), 0);
    EXPECT_EQ(last, K("list[2]"));
}

TEST(DictKeyPath, IndicesTooLargeForANumberAreRefused) {
    console heard;
    core_table_scope scope(&heard);
    dict_holder d;
    // The first two texts have the oversized index in the final key, the third in a segment on the
    // way. All of them must fail before anything is created, although create is 1; the entry count
    // of 0 after the loop checks that.
    for (const char *text : {"list[99999999999999999999]", "list[0x7fffffffffffffffff]", "a[99999999999999999999]::b"}) {
        SCOPED_TRACE(text);
        atom key = S(text);
        t_dictionary *holder = nullptr;
        symbol *last = nullptr;
        long index = -1;
        EXPECT_EQ(dictobj_key_parse(nullptr, d, &key, 1, &holder, &last, &index), -1);
        EXPECT_EQ(holder, nullptr);
        EXPECT_EQ(index, -1);
        EXPECT_TRUE(heard.heard("index out of range in ")) << text;
    }
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    // The plain reader of key paths reads such an index as out of range.
    dictionary_appendatoms(d, K("list"), 2, std::vector<atom>{L(1), L(2)}.data());
    // Both outputs start with values the reader would not give by itself, so the 0 checked below
    // must have been written by the call. The result is still 0: an index out of range counts as
    // an empty value here, not as an error. The pointer 1 is never dereferenced.
    long ac = 5;
    atom *av = reinterpret_cast<atom *>(1);
    EXPECT_EQ(dictionary_get_ex(d, K("list[99999999999999999999]"), &ac, &av, nullptr), 0);
    EXPECT_EQ(ac, 0);
}

TEST(DictKeyPath, IndexedSegmentsWalkIntoArrayElements) {
    t_dictionary *d = from_json(R"({"list": [ {"k": 1}, {"k": 2} ], "one": {"x": 0}})");
    dict_holder holder_of(d);
    object *one = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, K("one"), &one), 0);
    struct row {
        const char *key;
        long create;
        long result;
        t_atom_long k;  // the value of "k" in the dictionary found, or -1 for a new empty one
    };
    // The rows share one dictionary and their order matters. The last one creates an entry for
    // "list[7]", so the row expecting -1 for the same path has to run before it.
    const row rows[] = {
        {"list[1]::k", 0, 0, 2},
        {"list[0]::k", 0, 0, 1},
        {"list[7]::k", 0, -1, 0},  // past the end: no dictionary there
        {"list[7]::k", 1, 0, -1},  // made under the whole segment
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.key) + (r.create ? " create" : ""));
        atom key = S(r.key);
        t_dictionary *holder = nullptr;
        symbol *last = nullptr;
        // The row that fails would otherwise post its message; this table checks results and not
        // what is posted.
        dictobj_silent_set(1);
        EXPECT_EQ(dictobj_key_parse(nullptr, d, &key, r.create, &holder, &last, nullptr), r.result);
        dictobj_silent_set(0);
        if (r.result != 0) continue;
        EXPECT_EQ(last, K("k"));
        // A freshly made dictionary has no "k", so v keeps its -1, which is what the last row
        // expects. In the first row the walk ends in the second array element and v becomes 2.
        t_atom_long v = -1;
        dictionary_getlong(holder, K("k"), &v);
        EXPECT_EQ(v, r.k);
    }
    // The created entry has the literal key "list[7]", brackets included. The array "list" is not
    // extended to eight elements.
    EXPECT_EQ(dictionary_hasentry(d, K("list[7]")), 1);
}

TEST(DictKeyPath, KeysFromAtomsAndOverlongPaths) {
    t_string *str = string_new("from::string");
    // Symbols, integers and string objects give a key, the integer as its decimal digits. A float
    // or a semicolon gives null, and for such an atom dictobj_key_parse returns -1, as the call
    // with fl shows.
    const struct {
        atom a;
        const char *key;  // null: no key
    } rows[] = {{S("sym"), "sym"}, {L(-42), "-42"}, {O(str), "from::string"}, {F(1.5), nullptr}, {T(ATOM_SEMI), nullptr}};
    for (const auto &r : rows) {
        symbol *k = dictobj_atom_to_key(&r.a);
        if (r.key)
            EXPECT_STREQ(k ? k->name : "<null>", r.key);
        else
            EXPECT_EQ(k, nullptr);
    }
    dict_holder d;
    t_dictionary *holder = nullptr;
    symbol *last = nullptr;
    atom fl = F(1.5);
    EXPECT_EQ(dictobj_key_parse(nullptr, d, &fl, 1, &holder, &last, nullptr), -1);
    // A string object's text is split like a symbol's.
    atom sk = O(str);
    ASSERT_EQ(dictobj_key_parse(nullptr, d, &sk, 1, &holder, &last, nullptr), 0);
    EXPECT_EQ(last, K("string"));
    EXPECT_EQ(dictionary_entryisdictionary(d, K("from")), 1);
    freeobject(&str->ob);

    // A path is cut to 2,047 bytes before it is split, never read beyond.
    std::string path = "a::" + std::string(5000, 'b');
    atom big = S(path);
    ASSERT_EQ(dictobj_key_parse(nullptr, d, &big, 1, &holder, &last, nullptr), 0);
    // The cut falls at 2,047 bytes of the whole path, not of the last segment. "a::" takes three
    // of them, so 2,044 of the 5,000 letters remain.
    EXPECT_EQ(std::string(last->name), std::string(2047 - 3, 'b'));
}

// --- Type names ----------------------------------------------------------------------------------

TEST(DictAtomType, NamesOfEveryKindOfAtom) {
    dict_holder d;
    t_atomarray *arr = atomarray_new(0, nullptr);
    t_string *str = string_new("x");
    // The atoms hold plain pointers to arr, str and d.d, so these have to outlive the loop; arr
    // and str are freed after it. Atoms that stand for punctuation have an empty type name, as
    // does a null atom, so the caller can read the name without a null check.
    const struct {
        atom a;
        const char *type;
    } rows[] = {{T(ATOM_NONE), "null"}, {L(1), "int"},          {F(1), "float"},     {S("s"), "symbol"},
                {O(d.d), "dictionary"}, {O(arr), "array"},       {O(str), "string"},  {T(ATOM_SEMI), ""},
                {T(ATOM_COMMA), ""},    {T(ATOM_DOLLAR, 1), ""}};
    for (const auto &r : rows) EXPECT_STREQ(dictobj_atomtotype(&r.a)->name, r.type) << r.type;
    EXPECT_STREQ(dictobj_atomtotype(nullptr)->name, "");
    freeobject(&arr->ob);
    freeobject(&str->ob);
}

// --- Atoms safe to travel as text ----------------------------------------------------------------

TEST(DictSafeAtoms, ValuesBecomeSymbolsOfTheirRegistration) {
    named_dict named("{}", "dk_safe_named");
    t_dictionary *loose = dictionary_new();
    t_atomarray *arr = atomarray_new(0, nullptr);
    qor::test::probe *other = qor::test::make_probe(7);

    // The atom is rewritten in place, from an object to the symbol "obj:dictionary:" followed by
    // the registered name. A receiver can find the dictionary again from that text alone.
    atom a = O(named.d);
    EXPECT_EQ(dictobj_atom_safety(&a), 0);
    EXPECT_EQ(a.type, ATOM_SYM);
    EXPECT_STREQ(a.value.w_sym->name, "obj:dictionary:dk_safe_named");

    // Unregistered values are named by their class unless the receiver is
    // to own them.
    atom b = O(loose), c = O(arr);
    EXPECT_EQ(dictobj_atom_safety_flags(&b, 0), 0);
    EXPECT_EQ(dictobj_atom_safety_flags(&c, 2), 0);
    EXPECT_STREQ(b.value.w_sym->name, "dictionary_object");
    EXPECT_STREQ(c.value.w_sym->name, "atomarray_object");
    // Naming a value by its class must not register it as a side effect; otherwise the flags 1
    // case below would start with a name already present.
    EXPECT_EQ(dictobj_namefromptr(loose), nullptr);

    // With flags 1 the value is registered and holds a reference for the
    // receiver: the owner's free leaves it alive until the receiver releases.
    atom e = O(loose);
    EXPECT_EQ(dictobj_atom_safety_flags(&e, 1), 0);
    symbol *name = dictobj_namefromptr(loose);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(looks_unique(name->name));
    EXPECT_EQ(std::string(e.value.w_sym->name), std::string("obj:dictionary:") + name->name);
    object_free(loose);
    EXPECT_EQ(object_findregistered(K("dictionary"), name), Ob(loose));
    // The atom e now holds a symbol, so the receiver's release needs a new atom around the
    // pointer. After object_free above, this release gives up the last reference: the name
    // disappears from the registry, and loose must not be used any more.
    atom held = O(loose);
    dictobj_atom_release(&held);
    EXPECT_EQ(object_findregistered(K("dictionary"), name), nullptr);

    atom f = O(other), n = L(3), s = S("plain");
    // An object that is neither a dictionary nor an array gets a fixed text and the result 1,
    // which tells the caller that nothing can be looked up by it. Numbers and plain symbols pass
    // unchanged with 0.
    EXPECT_EQ(dictobj_atom_safety_flags(&f, 1), 1);
    EXPECT_STREQ(f.value.w_sym->name, "<other-object>");
    EXPECT_EQ(dictobj_atom_safety(&n), 0);
    EXPECT_EQ(n.value.w_long, 3);
    EXPECT_EQ(dictobj_atom_safety(&s), 0);
    EXPECT_EQ(s.value.w_sym, K("plain"));
    freeobject(&arr->ob);
    // Replacing the object in the atom did not free it, so the probe still belongs to the test.
    freeobject(&other->ob);
}

// --- Atoms for storing ---------------------------------------------------------------------------

TEST(DictConvertAtoms, ValuesBecomeOwnedClones) {
    named_dict foo(R"({"v": 1})", "dk_convert_foo");
    t_string *str = string_new("text");
    qor::test::probe *other = qor::test::make_probe(9);
    struct row {
        const char *what;
        std::vector<atom> in;
        bool resolve;
        std::vector<std::string> out;  // type names, or the symbol's text
    };
    // A single symbol of the form "obj:dictionary:name" is resolved even without the flag, while a
    // pair of kind and name needs it. A resolved pair becomes one atom, so three atoms in give two
    // out. If the name is unknown or belongs to another kind, the pair passes through as it was.
    const row rows[] = {
        {"object atoms", {O(foo.d), L(1), O(str), O(other)}, false, {"dictionary", "int", "string", "test_probe"}},
        {"single symbol without resolving", {S("obj:dictionary:dk_convert_foo")}, false, {"dictionary"}},
        {"single symbol of another space", {S("obj:patcher:x")}, true, {"obj:patcher:x"}},
        {"pair resolved", {S("dictionary"), S("dk_convert_foo"), L(5)}, true, {"dictionary", "int"}},
        {"pair not resolved without the flag", {S("dictionary"), S("dk_convert_foo"), L(5)}, false,
         {"dictionary", "dk_convert_foo", "int"}},
        {"pair of an unknown name", {S("dictionary"), S("dk_nobody"), L(5)}, true, {"dictionary", "dk_nobody", "int"}},
        {"pair of the wrong kind", {S("array"), S("dk_convert_foo")}, true, {"array", "dk_convert_foo"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The output gets as many atoms as the input has. That is enough because conversion keeps
        // the count or shrinks it.
        std::vector<atom> out(r.in.size());
        std::vector<atom> in = r.in;
        const long n = r.resolve ? dictobj_convertatoms2(static_cast<long>(in.size()), in.data(), out.data())
                                 : dictobj_convertatoms(static_cast<long>(in.size()), in.data(), nullptr, out.data());
        ASSERT_EQ(n, static_cast<long>(r.out.size()));
        for (long i = 0; i < n; ++i) {
            const atom &a = out[static_cast<size_t>(i)];
            // The word "dictionary" can stand for a converted object or for the untouched symbol
            // of a pair. The rows still tell them apart: an unresolved pair is followed by its
            // name and has one more atom.
            const std::string got = a.type == ATOM_SYM ? a.value.w_sym->name : dictobj_atomtotype(&a)->name;
            EXPECT_EQ(got, r.out[static_cast<size_t>(i)]) << i;
            // Clones, never the originals (other objects go as they are).
            if (a.type == ATOM_OBJ && a.value.w_obj != Ob(other)) {
                EXPECT_NE(a.value.w_obj, Ob(foo.d));
                EXPECT_NE(a.value.w_obj, Ob(str));
                // The class is checked before the cast, since a string clone must not be read as a
                // dictionary. dictionary_compare gives 0 for equal contents.
                if (object_classname(a.value.w_obj) == K("dictionary")) {
                    EXPECT_EQ(dictionary_compare(D(a.value.w_obj), foo.d, 0), 0);
                }
                freeobject(a.value.w_obj);
            }
        }
    }
    // In place: the pair shrinks to one atom in the source itself.
    atom list[] = {S("dictionary"), S("dk_convert_foo"), L(5)};
    // Source and destination are the same array, so the function must read the whole pair before
    // it overwrites the first atom. The 5 then moves from position 2 to position 1.
    ASSERT_EQ(dictobj_convertatoms2(3, list, list), 2);
    ASSERT_EQ(list[0].type, ATOM_OBJ);
    EXPECT_EQ(list[1].value.w_long, 5);
    freeobject(list[0].value.w_obj);
    freeobject(&str->ob);
    freeobject(&other->ob);
}

// --- Sending by name -----------------------------------------------------------------------------

TEST(DictOutletAtoms, AnUnnamedDictionaryIsNamedOnceAndKeepsItsName) {
    dict_holder d;
    recorded_outlet out;
    atom a = O(d.d);
    dictobj_outlet_atoms(out.out, 1, &a);
    std::vector<std::string> got = out.take();
    ASSERT_EQ(got.size(), 1u);
    // The recorder joins the selector and its atoms with "|", and rfind with position 0 tests for
    // a prefix. The prefix "dictionary|" is 11 characters long, which is where the name is cut out
    // below.
    ASSERT_EQ(got[0].rfind("dictionary|", 0), 0u) << got[0];
    const std::string name = got[0].substr(11);
    EXPECT_TRUE(looks_unique(name)) << name;
    EXPECT_EQ(dictobj_namefromptr(d.d), K(name.c_str()));

    // Sending the same dictionary twice must give the same name; a new name for every message
    // would leave receivers with names that no longer match.
    dictobj_outlet_atoms(out.out, 1, &a);
    EXPECT_EQ(out.take(), std::vector<std::string>{"dictionary|" + name});
    // With a prefix the selector leads, then the name space and the name.
    dictobj_outlet_atoms_prefix(out.out, K("key"), 1, &a);
    EXPECT_EQ(out.take(), std::vector<std::string>{"key|dictionary|" + name});
}

TEST(DictOutletAtoms, EveryShapeOfValue) {
    t_atomarray *arr = atomarray_new(0, nullptr);
    symbol *arr_name = K("dk_out_array");
    ASSERT_EQ(arrayobj_register(arr, &arr_name), arr);
    qor::test::probe *other = qor::test::make_probe(11);
    struct row {
        const char *what;
        symbol *prefix;
        std::vector<atom> atoms;
        std::vector<std::string> sent;
    };
    // Without a prefix the value chooses the selector: "int" for one number, "list" when a number
    // leads, and the symbol itself when a symbol leads. A prefix takes that place, so 4 is sent as
    // "key|4" and not as "key|int|4".
    const row rows[] = {
        {"one number", nullptr, {L(4)}, {"int|4"}},
        {"one number with a prefix", K("key"), {L(4)}, {"key|4"}},
        {"a list", nullptr, {L(1), S("a")}, {"list|1|a"}},
        {"a message", nullptr, {S("go"), L(1)}, {"go|1"}},
        {"an array", nullptr, {O(arr)}, {"array|dk_out_array"}},
        {"another object", nullptr, {O(other)}, {"<other-object>"}},
        {"another object with a prefix", K("key"), {O(other)}, {"key|<other-object>"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        recorded_outlet out;
        // The table is const but the call takes a pointer it could write through, so the row's
        // atoms are copied first.
        std::vector<atom> atoms = r.atoms;
        dictobj_outlet_atoms_prefix(out.out, r.prefix, static_cast<long>(atoms.size()), atoms.data());
        EXPECT_EQ(out.take(), r.sent);
    }
    freeobject(&arr->ob);
    freeobject(&other->ob);
}

TEST(DictOutletAtoms, ListsLedByAnObjectTravelAsOneRegisteredArray) {
    dict_holder d;
    recorded_outlet out;
    atom list[] = {O(d.d), L(2)};
    dictobj_outlet_atoms(out.out, 2, list);
    std::vector<std::string> got = out.take();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].rfind("obj:array:", 0), 0u) << got[0];
    symbol *space = nullptr, *name = nullptr;
    object *o = nullptr;
    // The selector is the whole reference: splitting it gives the name space and the name, and
    // resolving it gives the array object. The name is kept for the lookup after the release.
    ASSERT_EQ(reg_object_singlesym_split_resolve(K(got[0].c_str()), &space, &name, &o), 0);
    auto *arr = reinterpret_cast<t_atomarray *>(o);
    ASSERT_EQ(arr->count, 2);
    // The array holds the very dictionary that was sent, not a clone, so a change made by the
    // receiver is seen by the sender.
    EXPECT_EQ(arr->atoms[0].value.w_obj, Ob(d.d));
    // The receiver's release is the last: the array goes with it.
    atom held = O(arr);
    // The sender keeps no reference of its own to the temporary array. A receiver that does not
    // release it would leave it registered.
    dictobj_atom_release(&held);
    EXPECT_EQ(object_findregistered(K("array"), name), nullptr);

    // Legacy output makes each atom safe instead; the receiver owns the reference.
    dictobj_outlet_atoms_prefix_ext(out.out, nullptr, 2, list, 1);
    got = out.take();
    symbol *dname = dictobj_namefromptr(d.d);
    ASSERT_NE(dname, nullptr);
    EXPECT_EQ(got, std::vector<std::string>{std::string("obj:dictionary:") + dname->name + "|2"});
    // The safe atom carried a reference to d for the receiver. The test plays the receiver and
    // gives it back; otherwise the dictionary would still be referenced after its holder lets go.
    atom ref = O(d.d);
    dictobj_atom_release(&ref);
}

// --- Loose text ----------------------------------------------------------------------------------

TEST(DictLooseText, TheJsonTextOfLooseText) {
    long len = 0;
    char *json = nullptr;
    ASSERT_EQ(dictobj_jsonfromstring(&len, &json, "a : 1 b : hello"), 0);
    EXPECT_STREQ(json, "{\n\t\"a\" : 1,\n\t\"b\" : \"hello\"\n}\n");
    // The reported length leaves out the terminating zero. The text is a new block that the caller
    // frees.
    EXPECT_EQ(len, static_cast<long>(std::strlen(json)));
    sysmem_freeptr(json);

    // Validation wants a key.
    json = nullptr;
    // With validation on, text without any key is refused and the slot stays null, so there is
    // nothing to free. "a:" is accepted although no value follows its key.
    EXPECT_EQ(dictobj_jsonfromstring_validate(&len, &json, "hello world", 1), -1);
    EXPECT_EQ(json, nullptr);
    ASSERT_EQ(dictobj_jsonfromstring_validate(&len, &json, "a:", 1), 0);
    sysmem_freeptr(json);
}

TEST(DictLooseText, ValuesNumbersAndNesting) {
    struct row {
        const char *loose;
        const char *json;
    };
    // A word directly before a colon is a key, so in "a : b : c" the b starts a new entry and a,
    // left without a value, gets "*". A float needs a dot: "1.5e3" becomes 1500.0 but "1e5" stays
    // text. Quotes keep "12" a string and turn braces and colons into plain text. Words before the
    // first key, and surplus closing braces, are dropped.
    const row rows[] = {
        {"a : 1 b : hello", R"({"a":1,"b":"hello"})"},
        {"c : 1 2", R"({"c":[1,2]})"},
        {"c : 5", R"({"c":5})"},
        {"c : -5", R"({"c":-5})"},
        {"c : -", R"({"c":"-"})"},
        {"c : 1e5", R"({"c":"1e5"})"},
        {"c : 1.5", R"({"c":1.5})"},
        {"c : 1.5e3 1e5 abc 7 -2", R"({"c":[1500.0,"1e5","abc",7,-2]})"},
        {"d : { e : 5 }", R"({"d":{"e":5}})"},
        {"d : { e : { f : x } } g : 1", R"({"d":{"e":{"f":"x"}},"g":1})"},
        {"a : b : c", R"({"a":"*","b":"c"})"},
        {"n : \"12\"", R"({"n":"12"})"},
        {"n : 12", R"({"n":12})"},
        {"q : \"{\"", R"({"q":"{"})"},
        {"q : \"}\" \":\"", R"({"q":["}",":"]})"},
        {"{ a : 1 }", R"({"a":1})"},
        {"\"my key:\" some value", R"({"my key":["some","value"]})"},
        {"t : \"two words\"", R"({"t":"two words"})"},
        {"a : } }", R"({"a":"*"})"},
        {"hello", R"({})"},
        {": 1", R"({})"},
    };
    for (const row &r : rows) EXPECT_EQ(loose_to_json(r.loose), normal(r.json)) << r.loose;
}

TEST(DictLooseText, BadTextIsReportedAndDeepNestingRefused) {
    console heard;
    core_table_scope scope(&heard);
    // Too deep: refused before the converter runs out of stack. A nested
    // dictionary followed by another key is converted on its own, one level
    // deeper each time.
    std::string deep = "b : 1";
    // Each turn wraps the text in one more dictionary, so 600 turns go past the limit of 512 that
    // the message names.
    for (int i = 0; i < 600; ++i) deep = "a : { " + deep + " } z : 1";
    long len = 0;
    char *json = nullptr;
    EXPECT_EQ(dictobj_jsonfromstring(&len, &json, deep.c_str()), -1);
    EXPECT_TRUE(heard.heard("dictionary text nests more deeply than 512 levels"));

    // A text the reader refuses leaves the slot empty, with the report in the buffer.
    t_dictionary *d = dictionary_new();
    char report[4096] = "";
    EXPECT_EQ(dictobj_dictionaryfromstring(&d, "{\"a\" 1}", 1, report), -1);
    EXPECT_EQ(d, nullptr);
    EXPECT_NE(std::string(report).find("':' character expected after key"), std::string::npos) << report;
    // A missing slot has its own result, -2, which sets it apart from the -1 for text that cannot
    // be read. A null report buffer is accepted.
    EXPECT_EQ(dictobj_dictionaryfromstring(nullptr, "a : 1", 0, nullptr), -2);
    // JSON whose top level is no object makes no dictionary.
    EXPECT_EQ(dictobj_dictionaryfromstring(&d, "[1, 2]", 1, nullptr), -1);
    EXPECT_EQ(d, nullptr);
}

TEST(DictLooseText, ObjectsFromAMessagesAtoms) {
    // The headless compressed form of a JSON text.
    t_handle h = sysmem_newhandle(0);
    const char *packed_json = "{\"z\": 26}";
    ASSERT_EQ(compression_compressjson_headless(packed_json, static_cast<long>(std::strlen(packed_json)), h), 0);
    // The handle is read as a C string just below, so it needs its terminator first. The text is
    // copied into packed before the handle is freed.
    sysmem_nullterminatehandle(h);
    const std::string packed = *h;
    sysmem_freehandle(h);

    struct row {
        const char *what;
        std::vector<atom> atoms;
        long result;
        const char *type;  // of the object made, "" for none
        const char *json;  // a dictionary's one-line JSON
    };
    // The first character that is not a space decides the reading: a brace or bracket means JSON,
    // a quote means a string object, and otherwise the text is taken as loose. In loose atoms the
    // kind of the atom counts: the symbol "12" stays a string while L(1) becomes a number. An
    // empty symbol gives an empty dictionary, but no atoms at all is a failure.
    const row rows[] = {
        {"key:value", {S("key:value")}, 0, "dictionary", R"({"key":"value"})"},
        {"a lone word", {S("hello")}, 0, "dictionary", "{}"},
        {"several atoms", {S("a"), S(":"), L(1), S("b"), S(":"), S("x")}, 0, "dictionary", R"({"a":1,"b":"x"})"},
        {"a numeral stays a string", {S("n"), S(":"), S("12")}, 0, "dictionary", R"({"n":"12"})"},
        {"JSON object", {S(R"({"a": [1, 2]})")}, 0, "dictionary", R"({"a":[1,2]})"},
        {"JSON array", {S("[1, 2]")}, 0, "array", ""},
        {"bad JSON", {S("{\"a\" 1}")}, -1, "", ""},
        {"quoted text", {S("  \"some \\\" text\" rest")}, 0, "string", ""},
        {"unclosed quote", {S("\"open")}, -1, "", ""},
        {"compressed JSON", {S(packed)}, 0, "dictionary", R"({"z":26})"},
        {"empty text", {S("")}, 0, "dictionary", "{}"},
        {"a number first", {L(1)}, -1, "", ""},
        {"no atoms", {}, -1, "", ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        object *o = nullptr;
        std::vector<atom> atoms = r.atoms;
        EXPECT_EQ(dictobj_objectfromatoms_extended(&o, nullptr, static_cast<long>(atoms.size()), atoms.data()),
                  r.result);
        if (!*r.type) {
            EXPECT_EQ(o, nullptr);
            continue;
        }
        ASSERT_NE(o, nullptr);
        atom a = O(o);
        EXPECT_STREQ(dictobj_atomtotype(&a)->name, r.type);
        // The JSON column is empty for arrays and strings, which must not be cast to a dictionary
        // and written out.
        if (*r.json) {
            EXPECT_EQ(json_of(D(o)), normal(r.json));
        }
        if (object_classname(o) == K("string")) {
            // The string ends at the first quote that is not escaped. The backslash before the
            // inner quote is kept, while the leading spaces and the word after the closing quote
            // are left out.
            EXPECT_STREQ(string_getptr(reinterpret_cast<t_string *>(o)), "some \\\" text");
        }
        freeobject(o);
    }

    // Only a dictionary counts for the dictionary form.
    t_dictionary *d = nullptr;
    atom quoted = S("\"text\"");
    EXPECT_EQ(dictobj_dictionaryfromatoms_extended(&d, nullptr, 1, &quoted), -1);
    EXPECT_EQ(d, nullptr);
    atom kv = S("k:v");
    ASSERT_EQ(dictobj_dictionaryfromatoms_extended(&d, nullptr, 1, &kv), 0);
    EXPECT_EQ(json_of(d), normal(R"({"k":"v"})"));
    object_free(d);
}

TEST(DictLooseText, DictionariesToLooseAtomsAndBack) {
    dict_holder d(from_json(R"({"a": 1, "b": {"c": ":"}, "l": ["{", 2.5, "x"], "s": "two words"})"));
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictobj_dictionarytoatoms(d, &ac, &av), 0);
    std::vector<std::string> texts;
    for (long i = 0; i < ac; ++i) texts.push_back(qor::test::recorded_atom(av[i]));
    // A value that would read as syntax, such as ":" or "{", is sent with quotes around it, so it
    // cannot be taken for structure on the way back. "two words" needs none, because it travels as
    // a single atom. The outermost dictionary has no braces of its own.
    const std::vector<std::string> expected = {"a", ":", "1",       "b", ":", "{",   "c", ":",   "\":\"", "}",
                                               "l", ":", "\"{\"", "2.5", "x", "s", ":", "two words"};
    EXPECT_EQ(texts, expected);
    sysmem_freeptr(av);

    // Read back as a message, the same dictionary comes out.
    dict_holder plain(from_json(R"({"a": 1, "b": {"c": "x", "e": [1, -2]}, "l": [2.5, "x"], "s": "two words"})"));
    ac = 0;
    // The pointer was freed above and has to be cleared: a pointer that is not null counts as a
    // block of the caller's, as the case of the small block shows.
    av = nullptr;
    ASSERT_EQ(dictobj_dictionarytoatoms(plain, &ac, &av), 0);
    t_dictionary *back = nullptr;
    ASSERT_EQ(dictobj_dictionaryfromatoms(&back, ac, av), 0);
    // Comparing the two texts also checks the order of the keys, and that the nested list with its
    // negative number survives the trip.
    EXPECT_EQ(json_of(back), json_of(plain));
    object_free(back);

    // A block of the caller's, too small, grows (by doubling) and is handed back.
    atom *small = reinterpret_cast<atom *>(sysmem_newptr(2 * sizeof(atom)));
    // On the way in n is the room in atoms, on the way out the number written. This dictionary
    // needs 21 atoms, so the room doubles from 2 to 32, and the size check therefore asks for at
    // least the needed bytes rather than an exact fit. small may point to a new block afterwards.
    long n = 2;
    ASSERT_EQ(dictobj_dictionarytoatoms(plain, &n, &small), 0);
    EXPECT_EQ(n, ac);
    EXPECT_GE(sysmem_ptrsize(small), static_cast<unsigned long>(ac) * sizeof(atom));
    sysmem_freeptr(small);
    sysmem_freeptr(av);

    // An empty dictionary: -1, the block still handed back.
    dict_holder empty;
    ac = 0;
    av = nullptr;
    // The block has to be freed even though the call reports failure; a caller that stops at -1
    // without looking at av would leak it.
    EXPECT_EQ(dictobj_dictionarytoatoms(empty, &ac, &av), -1);
    EXPECT_EQ(ac, 0);
    EXPECT_NE(av, nullptr);
    sysmem_freeptr(av);
}

// --- Templates -----------------------------------------------------------------------------------

TEST(DictValidate, CandidatesAgainstTemplates) {
    struct row {
        const char *what;
        const char *templ;
        const char *candidate;
        long result;
    };
    // The template sets the minimum: its keys must be present and match, while additional keys and
    // additional array elements in the candidate are allowed. So [1, 2] accepts [1, 2, 3], but [1,
    // 2, 3] refuses [1]. Types count, since 1 does not match 1.0, and an empty array fails even
    // against the wildcard.
    const row rows[] = {
        {"wildcard takes anything", R"({"k": "*"})", R"({"k": [1, 2, 3], "other": 1})", 1},
        {"wildcard still wants the key", R"({"k": "*"})", R"({"j": 1})", 0},
        {"same values", R"({"a": 1, "b": [1, "x"]})", R"({"b": [1, "x"], "a": 1})", 1},
        {"different value", R"({"a": 1})", R"({"a": 2})", 0},
        {"int and float differ", R"({"a": 1})", R"({"a": 1.0})", 0},
        {"longer candidate", R"({"a": [1, 2]})", R"({"a": [1, 2, 3]})", 1},
        {"shorter candidate", R"({"a": [1, 2, 3]})", R"({"a": [1]})", 0},
        {"nested", R"({"n": {"x": "*", "y": 2}})", R"({"n": {"x": 0, "y": 2}})", 1},
        {"nested mismatch", R"({"n": {"y": 2}})", R"({"n": {"y": 3}})", 0},
        {"nested against a value", R"({"n": {"y": 2}})", R"({"n": 5})", 0},
        {"empty template", R"({})", R"({"a": 1})", 1},
        {"empty array in the candidate", R"({"a": "*"})", R"({"a": []})", 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        dict_holder t(from_json(r.templ)), c(from_json(r.candidate));
        EXPECT_EQ(dictobj_validate(t, c), r.result);
    }
    dict_holder any;
    // A null on either side is a plain mismatch and not an error, so it gives the same 0 as a
    // differing value.
    EXPECT_EQ(dictobj_validate(nullptr, any), 0);
    EXPECT_EQ(dictobj_validate(any, nullptr), 0);

    // A symbol in the template matches a string object of the same text.
    dict_holder t, c;
    dictionary_appendsym(t, K("k"), K("x"));
    dictionary_appendstring(c, K("k"), "x");
    EXPECT_EQ(dictobj_validate(t, c), 1);
    EXPECT_EQ(dictionary_entryisstring(c, K("k")), 1);  // read without changing it
}

// --- Change broadcast ----------------------------------------------------------------------------

// A stand-in for a dict object: a name and an "embed" switch as attributes,
// its patcher in its extension store; a listener attached to it hears what
// it is told.
struct fake_dict {
    // The object header has to be the first member: the struct is allocated by the class and
    // passed on both as itself and as &ob, and both must be the same address.
    object ob;
    symbol *name;
    char embed;
};
struct fake_patcher {
    object ob;
    t_atom_long dirty;
};

qorclass *fake_dict_class() {
    // The class is built on the first call and kept in a static, so the name is registered once
    // however many objects are made.
    static qorclass *c = [] {
        qorclass *k = class_new("dk_fake_dict", nullptr, nullptr, sizeof(fake_dict), nullptr, 0);
        // Attributes are reached by name through the offset given here, so the declared type has
        // to fit the field: "symbol" for the pointer, "char" for the one-byte switch. Changing a
        // field without its attribute would make reads go wrong.
        class_addattr(k, attr_offset_new("name", K("symbol"), 0, nullptr, nullptr, offsetof(fake_dict, name)));
        class_addattr(k, attr_offset_new("embed", K("char"), 0, nullptr, nullptr, offsetof(fake_dict, embed)));
        class_register(K("nobox"), k);
        return k;
    }();
    return c;
}

qorclass *fake_patcher_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("dk_fake_patcher", nullptr, nullptr, sizeof(fake_patcher), nullptr, 0);
        // The dirty mark is written through this attribute, and the test then reads the field
        // directly. The field is a t_atom_long to suit the "long" type.
        class_addattr(k, attr_offset_new("dirty", K("long"), 0, nullptr, nullptr, offsetof(fake_patcher, dirty)));
        class_register(K("nobox"), k);
        return k;
    }();
    return c;
}

TEST(DictModify, TheDictionaryAndEveryObjectBoundToItsNameHear) {
    named_dict shared("{}", "dk_modify_shared");
    std::vector<qor::test::heard> dict_heard;
    qor::test::listener *watcher = qor::test::make_listener(1, &dict_heard);
    ASSERT_NE(object_attach(K("dictionary"), shared.name, watcher), nullptr);

    std::vector<qor::test::heard> heard_by[3];
    qor::test::listener *clients[3];
    fake_dict *dicts[3];
    fake_patcher *patchers[3];
    for (int i = 0; i < 3; ++i) {
        dicts[i] = static_cast<fake_dict *>(object_alloc(fake_dict_class()));
        dicts[i]->name = shared.name;
        // Only the first object has embed on. That lets the test show whose switch decides about
        // marking: the one of the object passed to dictobj_modify.
        dicts[i]->embed = i == 0;
        clients[i] = qor::test::make_listener(10 + i, &heard_by[i]);
        ASSERT_EQ(object_attach_byptr_register(clients[i], dicts[i], K("nobox")), 0);
        patchers[i] = static_cast<fake_patcher *>(object_alloc(fake_patcher_class()));
        patchers[i]->dirty = 0;
        // The broadcast finds an object's patcher in its store under "#P", so this entry must be
        // present before dictobj_modify is called.
        object_obex_store(dicts[i], K("#P"), &patchers[i]->ob);
        dictobj_instances_bind(&dicts[i]->ob, shared.name);
    }
    // Being bound to the name is not enough: the object's current name attribute has to agree.
    // This one is therefore passed over, hears nothing, and its patcher stays clean.
    dicts[2]->name = K("dk_modify_renamed");  // bound under the old name, no longer carrying it

    // A null dictionary means the one the object names itself. The first object has embed on, yet
    // its patcher stays clean too, because the call was made for the second one.
    dictobj_modify(&dicts[1]->ob, nullptr);  // embed off: nothing is marked
    EXPECT_EQ(qor::test::messages(dict_heard), std::vector<std::string>{"modified"});
    EXPECT_EQ(qor::test::messages(heard_by[0]), std::vector<std::string>{"modified"});
    EXPECT_EQ(qor::test::messages(heard_by[1]), std::vector<std::string>{"modified"});
    EXPECT_TRUE(heard_by[2].empty());
    EXPECT_EQ(patchers[0]->dirty + patchers[1]->dirty, 0);

    // Now the second patcher is marked although its own object has embed off: the switch of the
    // object passed in holds for all objects that are told.
    dictobj_modify(&dicts[0]->ob, nullptr);  // embed on: both patchers are marked
    EXPECT_EQ(patchers[0]->dirty, 1);
    EXPECT_EQ(patchers[1]->dirty, 1);
    EXPECT_EQ(patchers[2]->dirty, 0);

    // Another dictionary changed: it hears, and so does the object's own.
    dict_holder other;
    std::vector<qor::test::heard> other_heard;
    qor::test::listener *other_watcher = qor::test::make_listener(2, &other_heard);
    symbol *other_name = nullptr;
    ASSERT_EQ(dictobj_register(other, &other_name), other.d);
    object_attach(K("dictionary"), other_name, other_watcher);
    // The list already holds a message from both earlier calls. Clearing it makes sure that the
    // single "modified" expected below comes from the next call.
    dict_heard.clear();
    dictobj_modify(&dicts[1]->ob, other);
    EXPECT_EQ(qor::test::messages(other_heard), std::vector<std::string>{"modified"});
    EXPECT_EQ(qor::test::messages(dict_heard), std::vector<std::string>{"modified"});

    for (int i = 0; i < 3; ++i) {
        // Unbinding uses the name the object was bound under, which for the renamed one is no
        // longer its name attribute. The store entry is emptied and the listener detached before
        // anything is freed, so no object being freed still refers to another.
        dictobj_instances_unbind(&dicts[i]->ob, shared.name);
        object_obex_store(dicts[i], K("#P"), nullptr);
        object_detach_byptr(clients[i], dicts[i]);
        freeobject(&clients[i]->ob);
        freeobject(&dicts[i]->ob);
        freeobject(&patchers[i]->ob);
    }
    // With no buffer and no room the call just gives the number of bound objects; 0 shows that the
    // renamed one was unbound as well.
    EXPECT_EQ(dictobj_instances_get(shared.name, nullptr, 0), 0);
    // The watchers are detached while both dictionaries are still registered, since the attachment
    // is looked up by name, and are freed after that.
    object_detach(K("dictionary"), shared.name, watcher);
    object_detach(K("dictionary"), other_name, other_watcher);
    freeobject(&watcher->ob);
    freeobject(&other_watcher->ob);
}

TEST(DictNames, CloningByNameAndNamesOfObjects) {
    named_dict foo(R"({"v": [1, 2]})", "dk_names_foo");
    // The clone has equal contents but is a separate object without a registered name, so changing
    // it does not touch the original. It belongs to the caller, who frees it. An unknown name
    // gives null.
    t_dictionary *copy = dictobj_findregistered_clone(foo.name);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, foo.d);
    EXPECT_EQ(dictionary_compare(copy, foo.d, 0), 0);
    EXPECT_EQ(dictobj_namefromptr(copy), nullptr);
    object_free(copy);
    EXPECT_EQ(dictobj_findregistered_clone(K("dk_names_nobody")), nullptr);
    EXPECT_EQ(dictobj_namefromptr(foo.d), foo.name);
}

}  // namespace
