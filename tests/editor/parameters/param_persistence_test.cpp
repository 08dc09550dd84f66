// The hub's persistence and the load-time restore: the values dictionary and
// its JSON, blobs, the restore bracket, the patcher's "parameters"
// dictionary and the names cached by box path, unique names and placeholders,
// and a patcher saved and loaded again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "clipboard_standin.h"
#include "param_hub_support.h"
#include "probe_objects.h"
#include "qor/qor_controller.h"
#include "qor/qor_patchersort.h"

using namespace hubtest;
using namespace qor::parameters;
using strings = std::vector<std::string>;

namespace {

// Fixture giving each test its own patcher, built in SetUp and freed in TearDown. Tests send hub
// messages through hub() and change owners through attributes, then read results straight out of
// the owner or its companion.
class ParamPersistence : public ::testing::Test {
protected:
    void SetUp() override {
        qor::test::install_patcher_standins();
        patcher = qor::test::make_patcher();
    }
    void TearDown() override {
        for (object *o : extra) object_free(o);
        object_free(patcher);
    }
    // The hub is looked up from the patcher on each call, so no test keeps a hub pointer that
    // could go stale.
    t_param_hub *hub() { return hub_of(patcher); }
    object *add(const param_setup &s) { return add_parameter(patcher, s); }
    t_param_object *param(object *owner) { return companion(owner); }
    // Reads the owner's field directly, with no attribute getter or hub in between, so a test sees
    // what really reached the object. The cast is unchecked: the object passed must be a t_owner.
    static double value(object *owner) { return reinterpret_cast<t_owner *>(owner)->value; }
    static std::vector<double> &got(object *owner) { return *reinterpret_cast<t_owner *>(owner)->got; }

    object *patcher = nullptr;
    std::vector<object *> extra;
};

// Copies the key names into strings in the order the dictionary reports them, then releases the
// key array. The result stays valid after the dictionary is freed, which held() relies on.
strings keys_of(t_dictionary *d) {
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    strings out;
    for (long i = 0; i < n; ++i) out.emplace_back(keys[i]->name);
    if (keys) dictionary_freekeys(d, n, keys);
    return out;
}

// Returns the nested dictionary under a key, or null when the lookup fails. The result is
// borrowed: it lives inside d, so callers free just the outermost dictionary and must be done with
// the inner one by then.
t_dictionary *sub(t_dictionary *d, const char *key) {
    object *o = nullptr;
    return dictionary_getdictionary(d, gensym(key), &o) == 0 ? reinterpret_cast<t_dictionary *>(o) : nullptr;
}


// --- The values dictionary ---------------------------------------------------------------

TEST_F(ParamPersistence, ValuesDictionaryHoldsAutomationValuesInIndexOrderThenBlobs) {
    // b is created first but has order 2, while a has order 1. The expected key order a, b can
    // therefore come only from the orders, not from the sequence of creation.
    object *b = add({"b", 0, 2, 0, 0, 10});
    object *a = add({"a", 0, 1, 0, 0, 10});
    object *stored = add({"stored", 1, 0, 1, 0, 10});  // stored only: a blob entry
    object_attr_setfloat(a, gensym("valueof"), 4);
    object_attr_setfloat(b, gensym("valueof"), 7);
    reinterpret_cast<t_owner *>(stored)->value = 3;
    t_dictionary *d = dictionary_new();
    ASSERT_EQ(call<long>(hub(), "saveparamstodictionary", d), 0);
    EXPECT_EQ(keys_of(d), (strings{"a", "b", "blob"}));
    double v = -1;
    dictionary_getfloat(d, gensym("a"), &v);
    EXPECT_DOUBLE_EQ(v, 4);
    dictionary_getfloat(d, gensym("b"), &v);
    EXPECT_DOUBLE_EQ(v, 7);
    t_dictionary *blob = sub(d, "blob");
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(keys_of(blob), (strings{"stored"}));

    // Back through JSON, into a hub whose values moved on.
    char *text = nullptr;
    ASSERT_EQ(call<long>(hub(), "saveparamstojson", &text), 0);
    ASSERT_NE(text, nullptr);
    // A second pointer to the same text, handed to the call that must fail. The original in text
    // stays untouched for the restore and the free below.
    char *taken = text;
    EXPECT_EQ(call<long>(hub(), "saveparamstojson", &taken), -1);  // the out-argument must be empty
    object_attr_setfloat(a, gensym("valueof"), 9);
    object_attr_setfloat(b, gensym("valueof"), 1);
    // The text was written while a was 4 and b was 7. The owners now hold 9 and 1, so finding 4
    // and 7 again proves that the restore wrote to them.
    EXPECT_EQ(call<long>(hub(), "restoreparamsfromjson", static_cast<const char *>(text)), 0);
    EXPECT_DOUBLE_EQ(value(a), 4);
    EXPECT_DOUBLE_EQ(value(b), 7);
    // The hub hands the JSON text over to the caller, who releases it with sysmem_freeptr.
    sysmem_freeptr(text);
    object_free(d);
}

TEST_F(ParamPersistence, RestoreTouchesOnlyTheNamedExistingParameters) {
    object *a = add({"a", 0, 0, 0, 0, 10});
    object *b = add({"b", 0, 0, 0, 0, 10});
    object_attr_setfloat(a, gensym("valueof"), 1);
    object_attr_setfloat(b, gensym("valueof"), 2);
    // Gathers so that a and b are both in the hub's current data before the text is applied.
    call<long>(hub(), "gatherandswap");
    // "a" named twice (the later wins in the text) and a name nobody has.
    const char *text = R"({"a": 5, "nobody": 8, "a": 6})";
    EXPECT_EQ(call<long>(hub(), "restoreparamsfromjson", text), 0);
    EXPECT_DOUBLE_EQ(value(a), 6);
    EXPECT_DOUBLE_EQ(value(b), 2);
    // An unknown name does not make the restore fail, since the call above returned 0, and it does
    // not create a parameter either: the index lookup still answers -1.
    EXPECT_EQ(param_hub_get_param_index(hub(), gensym("nobody")), -1);
}

TEST_F(ParamPersistence, TextThatIsNotADictionaryIsRefused) {
    add({"a"});
    // The refused texts include valid JSON of the wrong kind, an array and a number, and an object
    // cut off after its key. That last one names the existing parameter a, so being well begun is
    // not enough: the whole text has to parse as a dictionary.
    for (const char *text : {"", "[1, 2]", "12", "{\"a\": ", "not json"})
        EXPECT_EQ(call<long>(hub(), "restoreparamsfromjson", text), -1) << text;
    EXPECT_EQ(call<long>(hub(), "restoreparamsfromjson", static_cast<const char *>(nullptr)), -1);
    EXPECT_EQ(call<long>(hub(), "restoreremotesfromjson", "[]"), -1);
}

TEST_F(ParamPersistence, AValueDictionaryRestoresInsideOneBracket) {
    object *a = add({"a", 0, 0, 0, 0, 10});
    // Here the values sit one level down, under "parameter_values", unlike the flat dictionary
    // that saveparamstodictionary fills. The same wrapper key comes back from getvaluedictionary
    // below.
    t_dictionary *outer = dictionary_fromjson(R"({"parameter_values": {"a": 3.5}})");
    ASSERT_EQ(call<long>(hub(), "setvaluedictionary", outer), 0);  // gathers first
    EXPECT_DOUBLE_EQ(value(a), 3.5);
    t_dictionary *back = dictionary_new();
    ASSERT_EQ(call<long>(hub(), "getvaluedictionary", back), 0);
    EXPECT_EQ(keys_of(back), (strings{"parameter_values"}));
    // A dictionary without the "parameter_values" key is refused with -1 instead of being taken as
    // a restore of nothing.
    t_dictionary *empty = dictionary_new();
    EXPECT_EQ(call<long>(hub(), "setvaluedictionary", empty), -1);
    object_free(empty);
    object_free(back);
    object_free(outer);
}

// What the hub's values dictionary holds, as text: each key in order with its
// value, the blob's keys in braces.
std::string held(t_param_hub *hub) {
    // The dictionary is made here and filled by the hub. Both values and the blob dictionary are
    // borrowed from it, so a single free at the end releases them all.
    t_dictionary *outer = dictionary_new();
    call<long>(hub, "getvaluedictionary", outer);
    t_dictionary *values = sub(outer, "parameter_values");
    std::string out;
    // When "parameter_values" is missing the loop runs over an empty list and the function returns
    // an empty string, which no expected text in these tests matches.
    for (const std::string &key : values ? keys_of(values) : strings{}) {
        if (!out.empty()) out += " ";
        // "blob" is treated as the key of the nested dictionary, so a parameter with that long
        // name could not be used in the tests that call this helper.
        if (key == "blob") {
            out += "blob{";
            for (const std::string &b : keys_of(sub(values, "blob"))) out += b + ";";
            out += "}";
            continue;
        }
        double v = -1;
        dictionary_getfloat(values, gensym(key.c_str()), &v);
        // The cast drops any fraction, so 4.0 prints as 4 and 4.5 would print as 4 too. Tests that
        // compare this text therefore use whole numbers.
        out += key + "=" + std::to_string(static_cast<long>(v));
    }
    object_free(outer);
    return out;
}

// A change to what the hub gathers, made after one values dictionary, shows
// in the next one just as a gather made anew shows it.
TEST_F(ParamPersistence, EveryRegistryChangeBetweenTwoValuesDictionariesShows) {
    // One change to the registry and the text held() must give after it. The function pointer can
    // be filled by a lambda without captures, so each change gets the patcher and the three owners
    // as arguments.
    struct change_case {
        const char *what;
        void (*change)(object *patcher, object *a, object *b, object *c);
        const char *expected;
    };
    // a and b share order 1 and c has order 3, with ties settled by name. So "renamed" falls
    // behind b but stays ahead of c, and c moves to the front once its order is 0. Blob type (3)
    // and stored only (1) both move b into the blob braces, while hidden (2) drops it altogether.
    const change_case cases[] = {
        {"a parameter registered", [](object *p, object *, object *, object *) { add_parameter(p, {"d", 0, 0, 0, 0, 10}); },
         "d=0 a=1 b=2 c=3"},
        {"a box deleted",
         [](object *p, object *, object *b, object *) {
             // The owner's box is found under "#B" and freed itself. The parameter has to leave
             // the hub as a consequence of that, without any call that unregisters it.
             object *box = nullptr;
             object_obex_lookup(b, gensym("#B"), &box);
             object_free(box);
         },
         "a=1 c=3"},
        {"a parameter renamed",
         [](object *, object *a, object *, object *) {
             object_attr_setsym(companion(a), gensym("parameter_longname"), gensym("renamed"));
         },
         "b=2 renamed=1 c=3"},
        {"a name taken by another parameter",
         [](object *, object *a, object *b, object *) {
             object_attr_setsym(companion(a), gensym("parameter_longname"), gensym("b"));  // a gets b[1]
         },
         "b=2 b[1]=1 c=3"},
        {"an order changed",
         [](object *, object *, object *, object *c) { object_attr_setlong(companion(c), gensym("parameter_order"), 0); },
         "c=3 a=1 b=2"},
        {"a type changed to blob",
         [](object *, object *, object *b, object *) { object_attr_setlong(companion(b), gensym("parameter_type"), 3); },
         "a=1 c=3 blob{b;}"},
        {"stored only", [](object *, object *, object *b, object *) { object_attr_setlong(companion(b), gensym("parameter_invisible"), 1); },
         "a=1 c=3 blob{b;}"},
        {"hidden", [](object *, object *, object *b, object *) { object_attr_setlong(companion(b), gensym("parameter_invisible"), 2); },
         "a=1 c=3"},
        {"parameter mode turned off",
         [](object *, object *, object *b, object *) { object_attr_setlong(b, gensym("parameter_enable"), 0); }, "a=1 c=3"},
    };
    for (const change_case &k : cases) {
        // A fresh patcher for each row, because the changes rename, delete and retype parameters
        // and would otherwise carry over into the next row.
        object *p = qor::test::make_patcher();
        object *a = add_parameter(p, {"a", 0, 1, 0, 0, 10});
        object *b = add_parameter(p, {"b", 0, 1, 0, 0, 10});  // at a's order: the names decide
        object *c = add_parameter(p, {"c", 0, 3, 0, 0, 10});
        object_attr_setfloat(a, gensym("valueof"), 1);
        object_attr_setfloat(b, gensym("valueof"), 2);
        object_attr_setfloat(c, gensym("valueof"), 3);
        t_param_hub *h = hub_of(p);
        // This first call is part of the test and not just a check: it makes the hub build a
        // values dictionary before the change, so anything the hub kept from that could show up
        // stale in the next one.
        ASSERT_EQ(held(h), "a=1 b=2 c=3") << k.what;
        k.change(p, a, b, c);
        EXPECT_EQ(held(h), k.expected) << k.what;
        // Forces a gather and compares again. The text seen right after the change and the text
        // from a complete gather must agree, so a shortcut that merely happens to work is caught.
        param_hub_gatherandswap(h);
        EXPECT_EQ(held(h), k.expected) << k.what << ", gathered anew";
        object_free(p);
    }
}

// Values change and nothing else: the dictionary follows the values, in the
// same order, and the hub does not gather again for it.
TEST_F(ParamPersistence, AnUnchangedRegistryGivesTheSameDictionaryWithoutAGather) {
    // b has order 1 and a has order 2, so b takes index 0 and comes first in the text. "stored"
    // has order 0 but is a blob entry, and those follow the automation values.
    object *a = add({"a", 0, 2, 0, 0, 10});
    object *b = add({"b", 0, 1, 0, 0, 10});
    object *stored = add({"stored", 1, 0, 1, 0, 10});
    object_attr_setfloat(a, gensym("valueof"), 4);
    object_attr_setfloat(b, gensym("valueof"), 5);
    EXPECT_EQ(held(hub()), "b=5 a=4 blob{stored;}");
    // The pointer serves as the sign of a gather: a gather puts another hub_data in its place, so
    // finding the same pointer later means that none has run.
    const hub_data *gathered = hub()->current;
    object_attr_setfloat(a, gensym("valueof"), 8);
    // b is changed by two routes in a row, first to 6 through its owner and then to 7 through the
    // hub. The expected text shows the later one.
    double real = 6;
    object_parameter_value_set(b, 1, nullptr, &real, 1);
    call<long>(hub(), "setautomationvalue", 0.0, 7.0, 0.0, 0.0, 0.0);  // b, by its index
    param_hub_tick(hub());
    // held() prints blob names without their values, so the 9 does not appear in the text. It
    // matters for the pointer check: a changed blob value is no reason to gather.
    reinterpret_cast<t_owner *>(stored)->value = 9;
    const std::string after = held(hub());
    EXPECT_EQ(after, "b=7 a=8 blob{stored;}");
    EXPECT_EQ(hub()->current, gathered);
    EXPECT_EQ(held(hub()), after);
    EXPECT_EQ(hub()->current, gathered);
    // A gather asked for by name still runs.
    call<long>(hub(), "gatherandswap");
    // Nothing in the registry has changed, yet the explicit request still replaces the data. The
    // text must stay the same, since a gather by itself alters no value.
    EXPECT_NE(hub()->current, gathered);
    EXPECT_EQ(held(hub()), after);
}

// --- Blobs ----------------------------------------------------------------------------------

TEST_F(ParamPersistence, BlobFloatsForIntegerParametersRoundHalvesAwayFromZero) {
    object *n = add({"n", 1, 0, 1, -10, 10});  // int, stored only
    // A float from the blob and the integer the parameter must end with, limited to -10..10. 2.5
    // gives 3 and -2.5 gives -3, where rounding halves to even would give 2 and -2. 1e30 and 1e300
    // fit in no 64-bit integer, so the range has to limit them before any conversion to one.
    struct row {
        double given;
        double expected;
    } rows[] = {{2.5, 3}, {-2.5, -3}, {2.4999, 2}, {-0.4, 0}, {7, 7}, {1e30, 10}, {-1e30, -10}, {1e300, 10}};
    call<long>(hub(), "gatherandswap");
    for (const row &r : rows) {
        t_dictionary *d = dictionary_new();
        // The value is a bare float under the parameter's name, not wrapped in a list as in the
        // JSON texts of the next test. Both forms are accepted.
        dictionary_appendfloat(d, gensym("n"), r.given);
        EXPECT_EQ(param_hub_setblob_dictionary(hub(), d), 0);
        EXPECT_DOUBLE_EQ(value(n), r.expected) << r.given;
        object_free(d);
    }
}

TEST_F(ParamPersistence, BlobRoundTripAndBytesGivenWhileCollecting) {
    object *s = add({"s", 0, 0, 1, 0, 10});
    reinterpret_cast<t_owner *>(s)->value = 6;
    call<long>(hub(), "gatherandswap");
    char *bytes = nullptr;
    long size = 0;
    ASSERT_EQ(call<long>(hub(), "getblob", &bytes, &size), 0);
    ASSERT_GT(size, 0);
    // Copied by its explicit length, because bytes and size are filled again by the next "getblob"
    // while these first contents are still needed for the last restore.
    std::string first(bytes, static_cast<size_t>(size));

    // While collecting, "getblob" hands back what "setblob" was given.
    const std::string given = R"({"s": [2.0]})";
    call<long>(hub(), "beginrestore");
    // The method is found by name at run time, so the compiler cannot convert its arguments. The
    // length is cast to long to match what the method reads.
    EXPECT_EQ(call<long>(hub(), "setblob", given.data(), static_cast<long>(given.size())), 0);
    ASSERT_EQ(call<long>(hub(), "getblob", &bytes, &size), 0);
    EXPECT_EQ(std::string(bytes, static_cast<size_t>(size)), given);
    // Inside the bracket the blob was just kept; ending it is what applies the blob. s goes from 6
    // to 2 here, and the copied first bytes take it back to 6 afterwards.
    call<long>(hub(), "endrestore");
    EXPECT_DOUBLE_EQ(value(s), 2);

    // Outside a bracket the first bytes bring the first value back.
    EXPECT_EQ(call<long>(hub(), "setblob", first.data(), static_cast<long>(first.size())), 0);
    EXPECT_DOUBLE_EQ(value(s), 6);
    EXPECT_EQ(call<long>(hub(), "beginsetblob"), 0);
    // The same "beginsetblob" that has just returned 0 is tried again inside a bracket, where it
    // must answer -1. The bracket is then closed so that none is left open.
    call<long>(hub(), "beginrestore");
    EXPECT_EQ(call<long>(hub(), "beginsetblob"), -1);  // not while collecting
    call<long>(hub(), "endrestore");
}

// A blob's dictionary value given while collecting is applied when the
// restore ends, after the blob's own dictionary has gone: it gives the
// parameter what the same blob gives outside a restore.
TEST_F(ParamPersistence, ADictionaryValueGivenWhileCollectingOutlivesItsBlob) {
    object *b = add({"b", 3});
    const std::string given = R"({"b": {"steps": [3.0]}})";
    // Renders the stored atoms as text, each as its type followed by the symbol name if it is a
    // symbol. Comparing text compares contents, whereas the atom array may be a different object
    // after each restore. With no blob value the text is empty.
    auto blob_value = [&] {
        t_param_object *p = param(b);
        long ac = 0;
        atom *av = nullptr;
        if (p->blobval) atomarray_getatoms(p->blobval, &ac, &av);
        std::string text;
        for (long i = 0; i < ac; ++i)
            text += std::to_string(atom_gettype(av + i)) + ":" +
                    (atom_gettype(av + i) == ATOM_SYM ? atom_getsym(av + i)->name : "") + " ";
        return text;
    };
    ASSERT_EQ(call<long>(hub(), "setblob", given.data(), static_cast<long>(given.size())), 0);
    const std::string outside = blob_value();
    // Guards the comparison at the end: two empty texts would be equal even if neither restore had
    // stored anything.
    ASSERT_FALSE(outside.empty());
    call<long>(hub(), "beginrestore");
    ASSERT_EQ(call<long>(hub(), "setblob", given.data(), static_cast<long>(given.size())), 0);
    call<long>(hub(), "endrestore");
    EXPECT_EQ(blob_value(), outside);
}

TEST_F(ParamPersistence, BytesThatDoNotReadBackAreRefusedWhole) {
    object *s = add({"s", 0, 0, 1, 0, 10});
    reinterpret_cast<t_owner *>(s)->value = 6;
    call<long>(hub(), "gatherandswap");
    // The third text is built with an explicit length because it holds a zero byte: 12 characters
    // of a valid dictionary, the zero, 10 more characters and the literal's own terminator make
    // 24. A reader that stopped at the first zero would accept it and set s to 1.
    const std::string cases[] = {
        "not a blob", "[1, 2, 3]", std::string("{\"s\": [1.0]}\0{\"s\": [9]}", 24), "{\"s\": [1.0",
    };
    for (const std::string &c : cases) {
        EXPECT_EQ(call<long>(hub(), "setblob", c.data(), static_cast<long>(c.size())), -1) << c;
        // Refusal must leave no partial effect: s keeps its 6 after each bad text, including those
        // that begin with a readable value for it.
        EXPECT_DOUBLE_EQ(value(s), 6) << c;
    }
    // The size bounds the read: a valid text cut short is refused.
    const std::string whole = R"({"s": [1.0]})";
    // The text has 12 characters and 10 are announced, which leaves off the closing bracket and
    // brace. They still follow in memory, so a reader that ignored the size would find a valid
    // dictionary and accept it.
    EXPECT_EQ(call<long>(hub(), "setblob", whole.data(), static_cast<long>(whole.size() - 2)), -1);
    EXPECT_DOUBLE_EQ(value(s), 6);
    // No bytes at all is different from bad bytes: a null pointer with length 0 is accepted and
    // returns 0.
    EXPECT_EQ(call<long>(hub(), "setblob", static_cast<const char *>(nullptr), 0L), 0);
}

// --- The restore bracket ----------------------------------------------------------------------

TEST_F(ParamPersistence, NestedAndUnbalancedBracketsGoOn) {
    // (What they post goes to the system console.)
    object *a = add({"a", 0, 0, 0, 0, 10});
    // After the gather a has index 0, the index that the automation calls below pass as their
    // first argument.
    call<long>(hub(), "gatherandswap");
    call<long>(hub(), "beginrestore");
    call<long>(hub(), "beginrestore");  // nested: answered by one more bracket after the outer end
    // The counter holds the extra begins and not the depth: two begins give 1.
    EXPECT_EQ(hub()->restore_nesting, 1);
    call<long>(hub(), "setautomationvalue", 0.0, 5.0, 0.0, 0.0, 0.0);
    // While the bracket is open the 5 is merely collected, and the owner has been handed nothing
    // yet.
    EXPECT_TRUE(got(a).empty());
    // One end closes both begins: the collected 5 reaches a, the counter returns to 0 and the
    // cache is gone. That is why the next end counts as one without a begin.
    call<long>(hub(), "endrestore");
    EXPECT_DOUBLE_EQ(value(a), 5);
    EXPECT_EQ(hub()->restore_nesting, 0);
    EXPECT_EQ(hub()->restore_cache, nullptr);
    call<long>(hub(), "endrestore");  // without begin: nothing happens
    EXPECT_EQ(hub()->restore_cache, nullptr);

    // A begin inside the extra bracket changes nothing.
    call<long>(hub(), "beginrestore");
    // Sets by hand the state that the hub has during its extra bracket. It lasts only while
    // endrestore runs, so a plain sequence of calls from here would not stop in it.
    hub()->restore_nesting = 2;
    call<long>(hub(), "beginrestore");
    EXPECT_EQ(hub()->restore_nesting, 2);
    // Put back before the end below, so that it closes an ordinary bracket.
    hub()->restore_nesting = 0;
    call<long>(hub(), "endrestore");

    // Off the main thread the bracket still works.
    std::thread([this] { call<long>(hub(), "beginrestore"); }).join();
    // The thread has been joined, so its begin is complete and visible here. The cache it created
    // is the hub's own, and the main thread can go on to fill and close it.
    EXPECT_NE(hub()->restore_cache, nullptr);
    call<long>(hub(), "setautomationvalue", 0.0, 7.0, 0.0, 0.0, 0.0);
    // This way of ending drops what was collected instead of applying it, so the 7 never arrives
    // and a keeps the 5 from the first bracket.
    call<long>(hub(), "endrestorepreset_invalid");  // discarded
    EXPECT_EQ(hub()->restore_cache, nullptr);
    EXPECT_DOUBLE_EQ(value(a), 5);
}

// --- The patcher's parameters dictionary ------------------------------------------------------

TEST_F(ParamPersistence, PatcherParametersAreWrittenByPathSortedWithTheirNamesAndOrder) {
    std::vector<object *> owners;
    // The orders run from 10 for p0 down to 0 for p10, opposite to the creation of the boxes. Keys
    // written in parameter order would therefore fail the sort check below.
    for (int i = 0; i < 11; ++i) owners.push_back(add({"p" + std::to_string(i), 0, 10 - i}));
    param(owners[3])->shortname = gensym("three");
    t_dictionary *d = dictionary_new();
    ASSERT_EQ(call<long>(hub(), "appendtodictionary", d), 0);
    t_dictionary *params = sub(d, "parameters");
    ASSERT_NE(params, nullptr);
    strings keys = keys_of(params);
    // Eleven boxes and the "inherited_shortname" entry, which comes last and is not a box path.
    ASSERT_EQ(keys.size(), 12u);
    EXPECT_EQ(keys.back(), "inherited_shortname");
    // Compares neighbours among the box paths and stops before the last key, since
    // "inherited_shortname" takes no part in the sort. The comparison is the patcher's own string
    // order, not that of std::string.
    for (size_t i = 1; i + 1 < keys.size(); ++i)
        EXPECT_TRUE(jpatcher_string_cmpfn(keys[i - 1].c_str(), keys[i].c_str())) << keys[i - 1] << " " << keys[i];
    object *box = nullptr;
    object_obex_lookup(owners[3], gensym("#B"), &box);
    long n = 0;
    atom *v = nullptr;
    ASSERT_EQ(dictionary_getatoms(params, jbox_get_boxpath(reinterpret_cast<t_jbox *>(box)), &n, &v), 0);
    // An entry holds the long name, the short name and the order, in that sequence. p3 was created
    // with order 10 - 3 = 7.
    ASSERT_EQ(n, 3);
    EXPECT_EQ(atom_getsym(v), gensym("p3"));
    EXPECT_EQ(atom_getsym(v + 1), gensym("three"));
    EXPECT_EQ(atom_getlong(v + 2), 7);
    t_atom_long inherited = 0;
    dictionary_getlong(params, gensym("inherited_shortname"), &inherited);
    EXPECT_EQ(inherited, 1);
    object_free(d);
}

TEST_F(ParamPersistence, CachedNamesByBoxPathAreHandedOutOnce) {
    // No parameter exists yet in this test, so the hub is asked for explicitly before hub() looks
    // it up.
    parameter_get_hub_for_patcher(patcher, 1);
    t_dictionary *saved = dictionary_fromjson(
        R"({"obj-9": ["lead", "ld", 4], "obj-8": ["solo"],)"
        R"( "parameter_overrides": {"obj-9": {"parameter_units": "Hz"}}, "inherited_shortname": 1})");
    ASSERT_EQ(call<long>(hub(), "restorefromdictionary", saved), 0);
    // Freed before anything is asked back, so the hub has to hold its own copy of the names and
    // overrides.
    object_free(saved);
    t_dictionary *overrides = nullptr;
    // Both results pass to the caller, who frees them below. The overrides come through a separate
    // out-argument, taken from the "parameter_overrides" entry for the same box path.
    t_atomarray *got = param_hub_getcachedvalsforboxpath(hub(), gensym("obj-9"), &overrides);
    ASSERT_NE(got, nullptr);
    long n = 0;
    atom *v = nullptr;
    atomarray_getatoms(got, &n, &v);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(atom_getsym(v), gensym("lead"));
    EXPECT_EQ(atom_getsym(v + 1), gensym(""));  // short names are inherited
    EXPECT_EQ(atom_getlong(v + 2), 4);
    ASSERT_NE(overrides, nullptr);
    EXPECT_TRUE(dictionary_hasentry(overrides, gensym("parameter_units")));
    object_free(overrides);
    object_free(got);
    // The first request used the entry up. overrides still points at the freed dictionary when
    // this call is made, so the call has to set it to null even though it finds nothing.
    EXPECT_EQ(param_hub_getcachedvalsforboxpath(hub(), gensym("obj-9"), &overrides), nullptr);
    EXPECT_EQ(overrides, nullptr);
    // The overrides argument may be null when the caller has no use for it. An entry with just a
    // long name comes back with its single atom and is not filled up to three.
    t_atomarray *one = param_hub_getcachedvalsforboxpath(hub(), gensym("obj-8"), nullptr);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(atomarray_getsize(one), 1);
    object_free(one);
}

// --- Load-time restore: names ------------------------------------------------------------------

TEST_F(ParamPersistence, NamesTakenGetTheSmallestFreeIndexAndNoStrangersPlaceholder) {
    object *gain = add({"gain"});
    object *one = add({"gain[1]"});
    add({"gain[2]"});
    add({"gain[5]"});
    // gain[1]'s box is deleted: its placeholder belongs to another box.
    object_attr_setlong(param(one), gensym("parameter_bogus"), bogus_freed);
    // "gain" is taken, [1] is held by the placeholder and [2] is in use, so the search arrives at
    // [3]. It does not continue after the highest index, 5.
    object *fresh = add({"gain"});
    EXPECT_EQ(param(fresh)->longname, gensym("gain[3]"));
    object *held = nullptr;
    // The placeholder must still own its name: the table leads to the same object as before, so
    // its box can claim the name again.
    ASSERT_EQ(hashtab_lookup(param_hub_name_table(patcher), gensym("gain[1]"), &held), 0);
    EXPECT_EQ(held, &param(one)->ob);
    // Asking for a taken numbered name gives the first free one of its base.
    object *again = add({"gain[2]"});
    // The index is stripped from "gain[2]" and the search starts over from "gain". With 1, 2 and 3
    // taken by now, 4 is the smallest free one; appending to the full name would have given
    // "gain[2][1]".
    EXPECT_EQ(param(again)->longname, gensym("gain[4]"));
    EXPECT_EQ(param(gain)->longname, gensym("gain"));
}

TEST_F(ParamPersistence, RenamingToItsOwnNameKeepsTheRegistration) {
    object *a = add({"a"});
    t_param_object *p = param(a);
    // The name is found in the table, but held by the parameter itself. That must not count as
    // taken, or a would end up as "a[1]".
    object_attr_setsym(p, gensym("parameter_longname"), gensym("a"));
    EXPECT_TRUE(p->initialized);
    object *held = nullptr;
    ASSERT_EQ(hashtab_lookup(param_hub_name_table(patcher), gensym("a"), &held), 0);
    EXPECT_EQ(held, &p->ob);
    // A rename to a new name moves the registration.
    object_attr_setsym(p, gensym("parameter_longname"), gensym("b"));
    EXPECT_TRUE(p->initialized);
    // A nonzero answer means that the key is gone. An old name left in the table would still lead
    // to p and block the name for others.
    EXPECT_NE(hashtab_lookup(param_hub_name_table(patcher), gensym("a"), &held), 0);
    ASSERT_EQ(hashtab_lookup(param_hub_name_table(patcher), gensym("b"), &held), 0);
    EXPECT_EQ(held, &p->ob);
}

TEST_F(ParamPersistence, AParameterWithoutNameTakesItsBoxsScriptingName) {
    // The class must exist before make_newobj can create a box from its name. The box is built by
    // hand here instead of with add(), so that its scripting name is set before parameter mode is
    // turned on.
    owner_class();
    t_jbox *box = qor::test::make_newobj(patcher, "phub.owner");
    ASSERT_NE(box, nullptr);
    jbox_set_varname(box, gensym("vol"));
    object *owner = jbox_get_object(&box->b_ob);
    // Turning parameter mode on creates the companion. The registration below is what settles its
    // names.
    object_attr_setlong(owner, gensym("parameter_enable"), 1);
    ASSERT_NE(param(owner), nullptr);
    param_hub_register_parameter(param(owner));
    EXPECT_EQ(param(owner)->longname, gensym("vol"));
    EXPECT_EQ(param(owner)->shortname, gensym("vol"));
}

TEST_F(ParamPersistence, ANewParameterTakesTheNamesCachedForItsBox) {
    parameter_get_hub_for_patcher(patcher, 1);
    owner_class();
    t_jbox *box = qor::test::make_newobj(patcher, "phub.owner");
    // The cache is keyed by box path, so the entry has to use the path this very box reports and
    // not a fixed id.
    symbol *path = jbox_get_boxpath(box);
    t_dictionary *saved = dictionary_new();
    atom a[3];
    atom_setsym(a, gensym("cutoff"));
    atom_setsym(a + 1, gensym("cut"));
    atom_setlong(a + 2, 6);
    dictionary_appendatoms(saved, path, 3, a);
    // The names must be in the hub before the parameter registers, because registration is the
    // moment when they are looked up.
    call<long>(hub(), "restorefromdictionary", saved);
    object_free(saved);
    object *owner = jbox_get_object(&box->b_ob);
    object_attr_setlong(owner, gensym("parameter_enable"), 1);
    param_hub_register_parameter(param(owner));
    EXPECT_EQ(param(owner)->longname, gensym("cutoff"));
    // The saved dictionary has no "inherited_shortname" entry, so the stored short name is used.
    EXPECT_EQ(param(owner)->shortname, gensym("cut"));
    EXPECT_EQ(param(owner)->order, 6);
}

TEST_F(ParamPersistence, AnEarlyValueWithoutInitialValueWaitsForTheRestore) {
    owner_class();
    t_jbox *box = qor::test::make_newobj(patcher, "phub.owner");
    object *owner = jbox_get_object(&box->b_ob);
    object_attr_setlong(owner, gensym("parameter_enable"), 1);
    object_attr_setlong(param(owner), gensym("parameter_type"), type_float);
    atom early;
    atom_setfloat(&early, 0.75);
    // The value is left with the owner before its parameter is registered, as an atom array under
    // "earlyarrival".
    object_obex_store(owner, gensym("earlyarrival"), reinterpret_cast<object *>(atomarray_new(1, &early)));
    param_hub_register_parameter(param(owner));
    // Registration does not apply the early value but parks it in the companion, with state 2
    // marking it as waiting. The entry on the owner is removed, so it cannot be picked up a second
    // time.
    EXPECT_EQ(param(owner)->pending_restore_state, 2);
    EXPECT_DOUBLE_EQ(param(owner)->pending_restore_value, 0.75);
    object *left = nullptr;
    EXPECT_NE(object_obex_lookup(owner, gensym("earlyarrival"), &left), 0);
    // The hub's next restore applies it.
    call<long>(hub(), "gatherandswap");
    call<long>(hub(), "beginrestore");
    // The bracket is empty, so the 0.75 that arrives can only be the parked value. The state then
    // goes to -1, which means that nothing is waiting.
    call<long>(hub(), "endrestore");
    EXPECT_EQ(param(owner)->pending_restore_state, -1);
    EXPECT_DOUBLE_EQ(value(owner), 0.75);
}

}  // namespace

namespace {

// --- A patcher saved and loaded again ------------------------------------------------------------

std::string dial_box(int id, const std::string &name) {
    // A box whose parameter mode and name come from its saved attributes. The name is inserted
    // without escaping, so it must not contain quotes or backslashes.
    return R"({"box": {"id": "obj-)" + std::to_string(id) +
           R"(", "qorclass": "newobj", "text": "phub.owner", "patching_rect": [10, 10, 60, 22],)"
           R"( "saved_object_attributes": {"parameter_enable": 1},)"
           R"( "saved_attribute_attributes": {"valueof": {"parameter_longname": ")" + name +
           R"(", "parameter_type": 0}}}})";
}

// A box that gets its parameter from the arguments in its text: "cutoff @min 0 @max 1" gives the
// name and the range. It has no saved attributes at all.
std::string param_box(int id, const std::string &args) {
    return R"({"box": {"id": "obj-)" + std::to_string(id) + R"(", "qorclass": "newobj", "text": "param )" + args +
           R"(", "patching_rect": [10, 60, 60, 22]}})";
}

object *load(t_dictionary *d) {
    object *p = jpatcher_load_fromdictionary("roundtrip.qorpat", 0, d, 0, nullptr);
    // Runs the queued load bangs at once, so the patcher is complete when it is returned. The
    // caller still owns both d and the patcher.
    loadbang_dequeue();
    return p;
}

// "name@boxpath" of every registered parameter, sorted.
strings registered(object *patcher) {
    strings out;
    long n = 0;
    symbol **keys = nullptr;
    t_hashtab *table = param_hub_name_table(patcher);
    hashtab_getkeys(table, &n, &keys);
    for (long i = 0; i < n; ++i) {
        // Reset for each key, so that a name whose box cannot be found shows as "?" instead of
        // borrowing the path of the one before.
        object *o = nullptr, *box = nullptr;
        hashtab_lookup(table, keys[i], &o);
        if (o) object_obex_lookup(reinterpret_cast<t_param_object *>(o)->owner, gensym("#B"), &box);
        out.emplace_back(std::string(keys[i]->name) + "@" +
                         (box ? jbox_get_boxpath(reinterpret_cast<t_jbox *>(box))->name : "?"));
    }
    if (keys) sysmem_freeptr(keys);
    // A hash table promises no order, and tests compare these lists as a whole. '@' sorts before
    // '[', so "gain@..." comes before "gain[1]@...".
    std::sort(out.begin(), out.end());
    return out;
}

strings names_only(const strings &registered) {
    strings out;
    // Cuts at the first '@', which works as long as no long name contains one. The order of the
    // sorted list is kept.
    for (const std::string &r : registered) out.push_back(r.substr(0, r.find('@')));
    return out;
}

// The value of a registered parameter's owner, by long name.
double value_named(object *patcher, const char *name) {
    // Returns -1 when the name is not registered or the owner gives no value. The values tested
    // with this helper are zero or above, so -1 cannot pass for one of them. The atoms are
    // allocated by object_getvalueof and freed here.
    object *held = nullptr;
    hashtab_lookup(param_hub_name_table(patcher), gensym(name), &held);
    if (!held) return -1;
    long ac = 0;
    atom *av = nullptr;
    double v = -1;
    if (object_getvalueof(reinterpret_cast<t_param_object *>(held)->owner, &ac, &av) == 0 && ac > 0) v = atom_getfloat(av);
    if (av) sysmem_freeptr(av);
    return v;
}

void set_value_named(object *patcher, const char *name, double v) {
    object *held = nullptr;
    hashtab_lookup(param_hub_name_table(patcher), gensym(name), &held);
    // A failed ASSERT leaves just this helper, not the test that called it. It also needs a
    // function returning void, which is why the setter reports nothing back.
    ASSERT_NE(held, nullptr) << name;
    object_attr_setfloat(reinterpret_cast<t_param_object *>(held)->owner, gensym("valueof"), v);
}

// The patcher as its document saves it, read back from the file's text.
t_dictionary *saved_through_text(object *patcher) {
    // Writing to JSON text and parsing it again leaves behind everything that text cannot carry,
    // such as live objects. The returned dictionary is independent of saved and the writer, which
    // are both freed here, and belongs to the caller; it is null if no text was produced.
    t_dictionary *saved = dictionary_new();
    object_method(patcher, gensym("appendtodictionary"), saved);
    t_jsonwriter *writer = jsonwriter_new();
    jsonwriter_writedictionary(writer, saved);
    t_handle h = nullptr;
    jsonwriter_getoutput(writer, &h);
    t_dictionary *document = h && *h ? dictionary_fromjson(*h) : nullptr;
    object_free(writer);
    object_free(saved);
    return document;
}

// All five differ, so values swapped between the gain boxes would show. Each is an exact binary
// fraction and lies within 0..1, so it survives the text without rounding.
const std::vector<std::pair<const char *, double>> kChangedValues = {
    {"gain", 0.25}, {"gain[1]", 0.5}, {"gain[2]", 1.0}, {"cutoff", 0.125}, {"reso", 0.75}};

TEST_F(ParamPersistence, APatcherSavedAndLoadedAgainKeepsNamesOrderAndValues) {
    owner_class();
    // Three boxes ask for the same name "gain", so loading has to number them. The other two boxes
    // are of a different kind and take their names from their text.
    const std::string text = R"({"patcher": {"rect": [0, 0, 400, 300], "boxes": [)" + dial_box(1, "gain") + "," +
                             dial_box(2, "gain") + "," + dial_box(3, "gain") + "," + param_box(4, "cutoff @min 0 @max 1") +
                             "," + param_box(5, "reso @min 0 @max 1") + R"(], "lines": []}})";
    t_dictionary *d = dictionary_fromjson(text.c_str());
    ASSERT_NE(d, nullptr);
    object *first = load(d);
    object_free(d);
    ASSERT_NE(first, nullptr);
    const strings before = registered(first);
    EXPECT_EQ(names_only(before), (strings{"cutoff", "gain", "gain[1]", "gain[2]", "reso"}));
    // The user reorders one, changes every value, then saves.
    object *held = nullptr;
    hashtab_lookup(param_hub_name_table(first), gensym("reso"), &held);
    ASSERT_NE(held, nullptr);
    // The order is changed after loading, so the 4 found in the second patcher can only have come
    // through the saved file.
    object_attr_setlong(held, gensym("parameter_order"), 4);
    for (const auto &[name, v] : kChangedValues) set_value_named(first, name, v);
    // Checks that the values took hold before saving. A later mismatch then points to the save or
    // the load and not to the setter.
    for (const auto &[name, v] : kChangedValues) ASSERT_DOUBLE_EQ(value_named(first, name), v) << name;
    t_dictionary *saved = dictionary_new();
    object_method(first, gensym("appendtodictionary"), saved);
    ASSERT_NE(sub(saved, "patcher"), nullptr);
    t_dictionary *params = sub(sub(saved, "patcher"), "parameters");
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(keys_of(params), (strings{"obj-1", "obj-2", "obj-3", "obj-4", "obj-5", "inherited_shortname"}));
    object_free(saved);
    // Through the text of the file.
    saved = saved_through_text(first);
    ASSERT_NE(saved, nullptr);
    // The first patcher is gone before the second is loaded, so no name or value can be left over
    // in a live hub.
    object_free(first);

    object *second = load(saved);
    ASSERT_NE(second, nullptr);
    // Compares names together with box paths. Matching names alone would not show that two of the
    // gain boxes had traded theirs.
    EXPECT_EQ(registered(second), before);  // each box keeps its name
    hashtab_lookup(param_hub_name_table(second), gensym("reso"), &held);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(reinterpret_cast<t_param_object *>(held)->order, 4);
    for (const auto &[name, v] : kChangedValues) EXPECT_DOUBLE_EQ(value_named(second, name), v) << name;
    object_free(second);
    object_free(saved);
}

// An exponent maps the range as low + (high - low) * ratio^exponent: 0 would
// put every value at the top of the range (a value of 0 saved so opened at
// 127), one below 0 beyond it. Typed into the Parameters window (a word
// arrives as 0), set on the parameter or read from a file, such an exponent
// is refused with a word on the console, and a saved 0 opens as 0.
TEST_F(ParamPersistence, AnExponentThatMapsNoRangeIsRefusedAndASavedZeroOpensAtZero) {
    owner_class();
    std::string from_file = dial_box(2, "old");
    // Slips an exponent of 0 into the saved settings of "old". The searched text must match what
    // dial_box writes character for character, because replace throws when find comes back with
    // nothing.
    from_file.replace(from_file.find(R"("parameter_type": 0)"), std::strlen(R"("parameter_type": 0)"),
                      R"("parameter_type": 0, "parameter_exponent": 0.0)");
    const std::string text = R"({"patcher": {"rect": [0, 0, 400, 300], "boxes": [)" + dial_box(1, "gain") + "," +
                             from_file + R"(], "lines": []}})";
    t_dictionary *d = dictionary_fromjson(text.c_str());
    ASSERT_NE(d, nullptr);
    object *first = nullptr;
    const std::string loading = qor::test::posts_of([&] { first = load(d); });
    object_free(d);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(loading.find("no exponent"), std::string::npos) << loading;
    // Finds a companion by its long name, or gives null if the name is not registered.
    auto named = [](object *patcher, const char *name) {
        object *held = nullptr;
        hashtab_lookup(param_hub_name_table(patcher), gensym(name), &held);
        return reinterpret_cast<t_param_object *>(held);
    };
    ASSERT_NE(named(first, "old"), nullptr);
    // The refused exponent from the file leaves 1, at which the range is mapped in a straight
    // line.
    EXPECT_EQ(named(first, "old")->exponent, 1.0);
    t_param_object *gain = named(first, "gain");
    ASSERT_NE(gain, nullptr);
    object *controller = jpatcher_get_controller(first);
    ASSERT_NE(controller, nullptr);
    // One whose inverse is infinite maps every real value to the low end.
    const std::string posted = qor::test::posts_of([&] { object_attr_setfloat(gain, gensym("parameter_exponent"), 1e-320); });
    EXPECT_NE(posted.find("no exponent"), std::string::npos) << posted;
    EXPECT_EQ(gain->exponent, 1.0);
    // The same refusal through the controller, which is the way an edit in the window takes. 1 /
    // 1e-320 is larger than a double can hold and becomes infinite, so this one is refused
    // although it is above 0.
    for (double e : {-2.0, 0.0, 1e-320}) {
        atom a;
        atom_setfloat(&a, e);
        const std::string posted = qor::test::posts_of(
            [&] { jpatchercontroller_setparameterattr(controller, gensym("gain"), gensym("parameter_exponent"), 1, &a); });
        EXPECT_NE(posted.find("no exponent"), std::string::npos) << e << ": " << posted;
        EXPECT_EQ(gain->exponent, 1.0) << e;
    }
    EXPECT_EQ(jpatchercontroller_canundo(controller), 0) << "a refused exponent leaves no step";
    // pow(0, 0) is 1, so with exponent 0 and a range of 0 to 127 a ratio of 0 would give 0 + 127 *
    // 1 = 127. With exponent 1 it gives 0, which is what must come back after the reload.
    set_value_named(first, "gain", 0);
    ASSERT_EQ(value_named(first, "gain"), 0);
    t_dictionary *saved = saved_through_text(first);
    ASSERT_NE(saved, nullptr);
    object_free(first);
    object *second = load(saved);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(value_named(second, "gain"), 0);
    ASSERT_NE(named(second, "gain"), nullptr);
    EXPECT_EQ(named(second, "gain")->exponent, 1.0);
    object_free(second);
    object_free(saved);
}

// The saved settings of the owner's "valueof", as the patcher writes them
// (the caller frees the document).
t_dictionary *saved_settings(object *patcher, object *owner, t_dictionary **document) {
    // Finds the owner's box in the saved document by its id. The returned dictionary lives inside
    // *document, which the caller has to free after use, even when the result is null.
    object *box = nullptr;
    object_obex_lookup(owner, gensym("#B"), &box);
    symbol *id = box ? jbox_get_id(reinterpret_cast<t_jbox *>(box)) : nullptr;
    *document = dictionary_new();
    object_method(patcher, gensym("appendtodictionary"), *document);
    long n = 0;
    atom *av = nullptr;
    dictionary_getatoms(sub(*document, "patcher"), gensym("boxes"), &n, &av);
    // Each entry of "boxes" is an object atom whose dictionary wraps the real one under "box". Ids
    // are symbols, and equal names share one symbol, so comparing pointers is enough.
    for (long i = 0; i < n; ++i) {
        if (av[i].type != ATOM_OBJ) continue;
        t_dictionary *b = sub(reinterpret_cast<t_dictionary *>(av[i].value.w_obj), "box");
        symbol *bid = nullptr;
        if (b && dictionary_getsym(b, gensym("id"), &bid) == 0 && bid == id)
            return sub(sub(b, "saved_attribute_attributes"), "valueof");
    }
    return nullptr;
}

TEST_F(ParamPersistence, BoxesPastedIntoAnotherPatcherBringTheirValues) {
    owner_class();
    // Declared before the copy and alive until the test ends, so that the copy and the paste use
    // the same clipboard.
    qor::test::clipboard_standin_scope clipboard;
    const std::string text = R"({"patcher": {"rect": [0, 0, 400, 300], "boxes": [)" + dial_box(1, "gain") + "," +
                             dial_box(2, "gain") + "," + dial_box(3, "gain") + "," + param_box(4, "cutoff @min 0 @max 1") +
                             "," + param_box(5, "reso @min 0 @max 1") + R"(], "lines": []}})";
    t_dictionary *d = dictionary_fromjson(text.c_str());
    object *from = load(d);
    object_free(d);
    ASSERT_NE(from, nullptr);
    for (const auto &[name, v] : kChangedValues) set_value_named(from, name, v);
    std::vector<atom> all;
    // Walks the patcher's linked list of boxes and wraps each in an atom, the form in which
    // copyboxes takes them along with their count.
    for (object *b = jpatcher_get_firstobject(from); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
        atom a;
        atom_setobj(&a, b);
        all.push_back(a);
    }
    ASSERT_EQ(all.size(), 5u);
    ASSERT_EQ(jpatchercontroller_copyboxes(jpatcher_get_controller(from), static_cast<long>(all.size()), all.data(), 0), 0);

    // The target patcher has no parameters, so no pasted name is taken and each keeps its number.
    object *to = qor::test::make_patcher();
    ASSERT_EQ(jpatchercontroller_paste(jpatcher_get_controller(to)), 0);
    ASSERT_EQ(jpatcher_get_count(to), 5);
    // Compares names without box paths, since which ids the pasted boxes get is not the point
    // here.
    EXPECT_EQ(names_only(registered(to)), (strings{"cutoff", "gain", "gain[1]", "gain[2]", "reso"}));
    for (const auto &[name, v] : kChangedValues) EXPECT_DOUBLE_EQ(value_named(to, name), v) << name;
    object_free(to);
    object_free(from);
}

TEST_F(ParamPersistence, OnlyANumberValueIsSavedWithTheSettings) {
    struct row {
        long type;
        bool saved;
    };
    const row rows[] = {{type_float, true}, {type_int, true}, {type_enum, true}, {type_blob, false}, {type_file, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.type);
        // Each row adds another parameter called "kept", so later ones are numbered.
        // saved_settings looks for the box and not the name, so this does no harm. The three enum
        // entries make 2 a valid index as well as a valid number.
        object *o = add(param_setup("kept", r.type, 0, 0, 0, 10, {"a", "b", "c"}));
        ASSERT_NE(o, nullptr);
        if (r.saved) object_attr_setfloat(o, gensym("valueof"), 2);
        t_dictionary *document = nullptr;
        t_dictionary *valueof = saved_settings(patcher, o, &document);
        // The settings themselves are written for blob and file types too; what those lack is just
        // the "parameter_qorval" entry.
        ASSERT_NE(valueof, nullptr);
        EXPECT_EQ(dictionary_hasentry(valueof, gensym("parameter_qorval")) != 0, r.saved);
        if (r.saved) {
            double v = -1;
            dictionary_getfloat(valueof, gensym("parameter_qorval"), &v);
            EXPECT_DOUBLE_EQ(v, 2);
        }
        object_free(document);
    }
    // A type changed back to a number saves its value again.
    object *o = add(param_setup("changing", type_blob));
    object_attr_setlong(param(o), gensym("parameter_type_enable"), 2);
    // The type is changed on a live parameter, so saving has to go by its present type and not by
    // the one it was created with.
    object_attr_setlong(param(o), gensym("parameter_type"), type_float);
    t_dictionary *document = nullptr;
    t_dictionary *valueof = saved_settings(patcher, o, &document);
    ASSERT_NE(valueof, nullptr);
    EXPECT_TRUE(dictionary_hasentry(valueof, gensym("parameter_qorval")));
    object_free(document);
}

}  // namespace
