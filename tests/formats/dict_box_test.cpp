// The "dict" box (names, key messages, files, embedded data), its editor
// protocol with the text editor window, and "dictwrap", the dictionary as
// scripts see it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "folder_fixture.h"
#include "listeners.h"
#include "message_recorder.h"
#include "quiet_core_table.h"
#include "stand_in_patchers.h"
#include "window_standins.h"

namespace {

using qor::test::F;
using qor::test::L;
using qor::test::O;
using qor::test::recorded_outlet;
using qor::test::S;
using log_t = std::vector<std::string>;

// The tests compare the returned pointers directly, which relies on gensym giving one symbol for
// one text.
symbol *K(const char *s) { return gensym(s); }

// A direct call with up to eight pointer-sized arguments, the rest zeros.
template <class... A>
void *call(void *x, const char *selector, A... args) {
    // The C-style cast lets pointers and integers through alike. Slots without an argument are
    // zero-initialised, so the method sees nulls there, and a ninth argument does not compile.
    void *a[8] = {(void *)(args)...};
    return object_method_imp(x, K(selector), a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
}

// JSON text without the blanks outside its strings.
std::string compact(const char *text) {
    // A null text gives an empty string. Blanks inside quotes stay: {"a b": 1} becomes {"a b":1}.
    std::string out;
    bool quoted = false;
    for (const char *p = text ? text : ""; *p; ++p) {
        // A quote that follows a backslash belongs to the string and does not end it; the first
        // character has no predecessor to look at.
        if (*p == '"' && (p == text || p[-1] != '\\')) quoted = !quoted;
        if (!quoted && (*p == ' ' || *p == '\n' || *p == '\t')) continue;
        out += *p;
    }
    return out;
}

// A dict box with recorders on its five outlets.
struct dict_box {
    object *x = nullptr;
    recorded_outlet *out[5] = {};

    explicit dict_box(std::vector<atom> args = {}) {
        x = static_cast<object *>(object_new_typed(K("box"), K("dict"), static_cast<long>(args.size()), args.data()));
        EXPECT_NE(x, nullptr);
        // Without a box the recorders stay null, and the destructor copes with that: deleting a
        // null recorder does nothing, and the box is freed only if it was made.
        if (!x) return;
        for (int i = 0; i < 5; ++i) out[i] = new recorded_outlet(outlet_nth(x, i));
    }
    // The recorders go first, while the box whose outlets they were built on still exists.
    ~dict_box() {
        for (recorded_outlet *o : out) delete o;
        if (x) freeobject(x);
    }
    // The struct owns raw pointers, so a copy would delete the recorders and free the box a second
    // time.
    dict_box(const dict_box &) = delete;
    dict_box &operator=(const dict_box &) = delete;

    // The method's result is dropped, since the tests judge a message by the outlets, the console
    // and the contents.
    void send(const char *selector, std::vector<atom> args = {}) {
        object_method_typed(x, K(selector), static_cast<long>(args.size()), args.data(), nullptr);
    }
    // A message in the right inlet.
    void send_right(const char *selector, std::vector<atom> args) {
        inlet_anything(inlet_nth(x, 1), K(selector), static_cast<short>(args.size()), args.data());
    }
    // Taking also empties the log, so a test sees what was sent since its last take. Two "getkeys"
    // before one take give two lines.
    log_t take(int outlet) { return out[outlet]->take(); }
    symbol *name() const { return object_attr_getsym(x, K("name")); }
    // The dictionary as one-line JSON.
    std::string json() const {
        t_dictionary *d = dictobj_findregistered_retain(name());
        if (!d) return "<none>";
        long len = 0;
        char *text = nullptr;
        // The text is allocated for the caller, who frees it once it has been compacted.
        dictionary_getvaluetext(d, &len, &text);
        std::string out = compact(text);
        if (text) sysmem_freeptr(text);
        dictobj_release(d);
        return out;
    }
    // The text travels as a single symbol, so its blanks and brackets reach the box unsplit.
    void parse(const std::string &text) { send("parse", {S(text)}); }
};

// Console lines and notifications heard by a listener attached to a box.
class DictBox : public ::testing::Test {
protected:
    // The scope routes the core's console output to console_ from here until TearDown, so boxes
    // made in a test body live and die inside it.
    void SetUp() override { scope_ = new qor::test::core_table_scope(&console_); }
    void TearDown() override { delete scope_; }

    bool posted(const std::string &part) { return console_.heard(part); }
    long posts() { return static_cast<long>(console_.lines().size()); }

    qor::test::console console_;
    qor::test::core_table_scope *scope_ = nullptr;
};

// Listens to the "modified" notifications of a box.
struct modified_counter {
    // Declared before the listener because the constructor hands the log's address to
    // make_listener.
    std::vector<qor::test::heard> log;
    qor::test::listener *l;
    object *server;
    // A counter has to be destroyed before its box, as the destructor still detaches from it. The
    // tests get this by declaring the counter after the box.
    explicit modified_counter(object *box) : l(qor::test::make_listener(1, &log)), server(box) {
        object_attach_byptr_register(l, box, gensym("dbx_listened"));
    }
    ~modified_counter() {
        // Detach first: afterwards the box no longer holds a listener that is about to be freed.
        object_detach_byptr(l, server);
        object_free(l);
    }
    long count() const {
        long n = 0;
        // The log holds other messages too, such as "editor_closed", so the count filters by name.
        for (const auto &h : log) n += h.message == "modified";
        return n;
    }
};

// --- Names ----------------------------------------------------------------------------------------

TEST_F(DictBox, BoxesOfOneNameShareTheDictionary) {
    dict_box a({S("dbx_shared")}), b({S("dbx_shared")}), unnamed;
    a.send("set", {S("k"), L(7)});
    // The value set through a is read through b: the two boxes hold one dictionary, and the
    // "clear" sent to b empties it for a as well.
    b.send("get", {S("k")});
    EXPECT_EQ(b.take(1), (log_t{"k|7"}));
    b.send("clear");
    EXPECT_EQ(a.json(), "{}");

    // A box without a name argument gets a unique name. Plain "getnames" leaves such names out,
    // and an argument of 1 brings them in.
    EXPECT_TRUE(symbol_is_unique(unnamed.name()));
    unnamed.send("getnames");
    const log_t names = unnamed.take(3);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_NE(names[0].find("dbx_shared"), std::string::npos);
    EXPECT_EQ(names[0].find(unnamed.name()->name), std::string::npos);
    unnamed.send("getnames", {L(1)});
    EXPECT_NE(unnamed.take(3)[0].find(unnamed.name()->name), std::string::npos);
}

TEST_F(DictBox, ChangesReachEveryBoxOfTheName) {
    dict_box a({S("dbx_heard")}), b({S("dbx_heard")}), other({S("dbx_other")});
    // The third box has another name and shows that the broadcast follows the name and does not go
    // to all dict boxes.
    modified_counter ha(a.x), hb(b.x), ho(other.x);
    a.send("set", {S("k"), L(1)});
    EXPECT_EQ(ha.count(), 1);
    EXPECT_EQ(hb.count(), 1);
    EXPECT_EQ(ho.count(), 0);
}

TEST_F(DictBox, RetypingBindsTheNewName) {
    // The second box stays bound to the name while the first one moves away, so the entry k is
    // still there when the first one comes back.
    dict_box box({S("dbx_retype")}), keeper({S("dbx_retype")});
    box.send("set", {S("k"), L(1)});
    box.send("dict");  // retyped to a plain "dict"
    // Dropping the name binds a fresh, empty dictionary under a unique name; the old contents do
    // not come along.
    EXPECT_TRUE(symbol_is_unique(box.name()));
    EXPECT_EQ(box.json(), "{}");
    symbol *unique = box.name();
    box.send("dict");  // a unique name stays
    EXPECT_EQ(box.name(), unique);
    box.send("dict", {S("dbx_retype")});
    EXPECT_EQ(box.name(), K("dbx_retype"));
    EXPECT_EQ(box.json(), R"({"k":1})");
}

// --- Keys ------------------------------------------------------------------------------------------

TEST_F(DictBox, GetSendsTheKeyAndItsValue) {
    dict_box box;
    box.parse(R"({"foo": 5, "list": [1, 2, 3], "sub": {"x": "text"}, "none": []})");
    // The expected text is compared as a prefix, because a string is sent under a generated name
    // that differs from run to run. An index past the end, list[7] in an array of three, sends 0
    // and is no error.
    struct row {
        std::vector<atom> key;
        log_t sent;
    } rows[] = {
        {{S("foo")}, {"foo|5"}},
        {{S("list")}, {"list|1|2|3"}},
        {{S("list[1]")}, {"list[1]|2"}},
        {{S("sub::x")}, {"sub::x|string|"}},  // a string goes by name; checked below
        {{S("list[7]")}, {"list[7]|0"}},       // nothing there
    };
    for (const row &r : rows) {
        box.send("get", r.key);
        log_t got = box.take(1);
        // Checked with ASSERT because the next line reads got[0].
        ASSERT_EQ(got.size(), 1u) << qor::test::recorded_atom(r.key[0]);
        EXPECT_EQ(got[0].substr(0, r.sent[0].size()), r.sent[0]);
    }
    box.send("get", {S("sub")});
    const log_t sub = box.take(1);
    ASSERT_EQ(sub.size(), 1u);
    // rfind with position 0 is a starts-with test; the name after the last bar is generated and
    // cannot be compared.
    EXPECT_EQ(sub[0].rfind("sub|dictionary|", 0), 0u);

    // Unlike the index past the end, a key that does not exist sends nothing and posts an error.
    box.send("get", {S("missing")});
    EXPECT_TRUE(box.take(1).empty());
    EXPECT_TRUE(posted("could not retrieve key missing"));
}

TEST_F(DictBox, LegacyOutputGivesStringsAsSymbols) {
    dict_box box({S("@legacy"), L(1)});
    box.parse(R"({"s": "text"})");
    box.send("get", {S("s")});
    EXPECT_EQ(box.take(1), (log_t{"s|text"}));
}

TEST_F(DictBox, QuietKeepsLookupErrorsOffTheConsole) {
    dict_box box({S("@quiet"), L(1)});
    // The count is compared with an earlier one, so lines posted while the box was made do not
    // matter. The three messages are a missing key, a missing parent dictionary and an index into
    // a missing array.
    const long before = posts();
    box.send("get", {S("missing")});
    box.send("set", {S("a::b"), L(1)});
    box.send("set", {S("list[3]"), L(1)});
    EXPECT_EQ(posts(), before);
}

TEST_F(DictBox, SetAndReplace) {
    // The json field is the whole dictionary after the message; posted is null where no console
    // line is looked for. With list[2] and 7, [1,2,3] becomes [1,2,7]. With list[-2] the brackets
    // address no member, so 7 replaces the whole array under "list". A refused message leaves the
    // contents as they were.
    struct row {
        const char *what;
        std::vector<atom> message;
        bool replace;
        const char *json;
        const char *posted;
    } rows[] = {
        {"element", {S("list[2]"), L(7)}, false, R"({"list":[1,2,7],"n":1})", nullptr},
        {"element, two values", {S("list[2]"), L(7), L(8)}, false, R"({"list":[1,2,3],"n":1})",
         "wrong number of values for setting array member list[2]"},
        {"element past the end", {S("list[3]"), L(7)}, false, R"({"list":[1,2,3],"n":1})",
         "index out of range for key list[3]"},
        {"below 0 is no index", {S("list[-2]"), L(7)}, false, R"({"list":7,"n":1})", nullptr},
        {"a list", {S("n"), L(1), F(2.5), S("x")}, false, R"({"list":[1,2,3],"n":[1,2.5,"x"]})", nullptr},
        {"key alone", {S("n")}, false, R"({"list":[1,2,3],"n":""})", nullptr},
        {"missing dictionary", {S("a::b"), L(1)}, false, R"({"list":[1,2,3],"n":1})",
         "no dictionary named a, cannot access values"},
        {"replace makes it", {S("a::b"), L(1)}, true, R"({"list":[1,2,3],"n":1,"a":{"b":1}})", nullptr},
    };
    // The rows share the console, but each expected line names its own key, so one row's line
    // cannot stand in for another's.
    for (const row &r : rows) {
        dict_box box;
        box.parse(R"({"list": [1, 2, 3], "n": 1})");
        box.send(r.replace ? "replace" : "set", r.message);
        EXPECT_EQ(box.json(), r.json) << r.what;
        if (r.posted) {
            EXPECT_TRUE(posted(r.posted)) << r.what;
        }
    }
}

TEST_F(DictBox, SetStoresACloneOfANamedDictionary) {
    dict_box source({S("dbx_src")}), box;
    source.parse(R"({"x": 1})");
    box.send("set", {S("d"), S("dictionary"), S("dbx_src")});
    // Emptying the source afterwards tells a copy from a reference: with a reference, d would now
    // be empty.
    source.send("clear");
    EXPECT_EQ(box.json(), R"({"d":{"x":1}})");
}

TEST_F(DictBox, AppendParseRemove) {
    dict_box box;
    box.parse(R"({"one": 1, "list": [1]})");
    // Appending to a single value turns it into an array, so 1 becomes [1,2,3]. With list[0] the
    // value goes to the end of the array and not into member 0. A new key with one value stays a
    // single value.
    box.send("append", {S("one"), L(2), L(3)});
    box.send("append", {S("list[0]"), L(5)});
    box.send("append", {S("fresh"), S("a")});
    EXPECT_EQ(box.json(), R"({"one":[1,2,3],"list":[1,5],"fresh":"a"})");

    // The atoms after the key are read as loose dictionary text, so a : 1 makes the subdictionary
    // {"a":1}.
    box.send("setparse", {S("sub"), S("a"), S(":"), L(1)});
    box.send("remove", {S("one")});
    // An index removes one member, here the 1 of [1,5], and leaves the key with the rest.
    box.send("remove", {S("list[0]")});
    EXPECT_EQ(box.json(), R"({"list":[5],"fresh":"a","sub":{"a":1}})");
    box.send("remove", {S("nothing")});
    EXPECT_TRUE(posted("failed to remove key named 'nothing'"));

    box.parse("not json at all");  // loose text without a key gives an empty dictionary
    EXPECT_EQ(box.json(), "{}");
}

TEST_F(DictBox, QuestionsAboutKeys) {
    dict_box box;
    box.send("getkeys");
    EXPECT_TRUE(box.take(2).empty());  // nothing for an empty dictionary
    box.parse(R"({"z": "word", "a": [1, 2], "one": [4.5], "d": {"p": 1, "q": 2}, "arr": [{"k": 1}, 2]})");
    // Without an argument the keys come in the order they were stored; with 1 they come sorted by
    // name.
    box.send("getkeys");
    box.send("getkeys", {L(1)});
    EXPECT_EQ(box.take(2), (log_t{"z|a|one|d|arr", "a|arr|d|one|z"}));
    // A key whose parent dictionary does not exist is answered with 0, just like a missing key
    // inside an existing one.
    box.send("contains", {S("d::p")});
    box.send("contains", {S("d::missing")});
    box.send("contains", {S("nowhere::x")});
    EXPECT_EQ(box.take(2), (log_t{"int|1", "int|0", "int|0"}));

    // An array of one value reports the type of that value, so [4.5] is a float. A dictionary has
    // size 1 however many entries it holds: d has two. A plain number inside an array, arr[1], has
    // size 0, as have an index past the end and a missing key.
    struct row {
        const char *message, *key, *sent;
    } rows[] = {
        {"gettype", "z", "z|symbol"},     {"gettype", "a", "a|array"}, {"gettype", "one", "one|float"},
        {"gettype", "d", "d|dictionary"}, {"gettype", "a[1]", "a[1]|int"},
        {"getsize", "a", "a|2"},          {"getsize", "d", "d|1"},     {"getsize", "arr[0]", "arr[0]|1"},
        {"getsize", "arr[1]", "arr[1]|0"}, {"getsize", "arr[9]", "arr[9]|0"}, {"getsize", "missing", "missing|0"},
    };
    for (const row &r : rows) {
        box.send(r.message, {S(r.key)});
        EXPECT_EQ(box.take(1), log_t{r.sent}) << r.message << " " << r.key;
    }
    // "gettype" sends nothing for a missing key, where "getsize" sends 0.
    box.send("gettype", {S("missing")});
    EXPECT_TRUE(box.take(1).empty());
    // The string was read as a symbol and stays one.
    box.send("get", {S("z")});
    EXPECT_EQ(box.take(1), (log_t{"z|word"}));
}

TEST_F(DictBox, CloneAndDictionaryMessages) {
    dict_box source({S("dbx_clone_src")}), box({S("dbx_clone_dst")});
    source.parse(R"({"x": 1})");
    modified_counter heard(box.x);
    box.send("clone", {S("dbx_clone_src")});
    EXPECT_EQ(box.json(), R"({"x":1})");
    // The whole clone counts as one change and is announced once.
    EXPECT_EQ(heard.count(), 1);

    // Cloning a dictionary onto itself is refused before anything changes, so the count stays at
    // 1.
    box.send("clone", {S("dbx_clone_dst")});
    EXPECT_TRUE(posted("cannot clone dictionary 'dbx_clone_dst' to itself."));
    EXPECT_EQ(heard.count(), 1);

    box.send("dictionary", {S("dbx_clone_dst")});  // inlet 0: the warning, then sent and broadcast all the same
    EXPECT_EQ(box.take(0), (log_t{"dictionary|dbx_clone_dst"}));
    EXPECT_EQ(heard.count(), 2);

    source.parse(R"({"y": 2})");
    box.send_right("dictionary", {S("dbx_clone_src")});  // inlet 1: copied, not sent
    EXPECT_TRUE(box.take(0).empty());
    EXPECT_EQ(box.json(), R"({"y":2})");
    box.send("bang");
    EXPECT_EQ(box.take(0), (log_t{"dictionary|dbx_clone_dst"}));
}

TEST_F(DictBox, ValueAndTextAccess) {
    dict_box box;
    box.parse(R"({"a": 1})");
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(box.x, K("name"), &ac, &av), 0);
    sysmem_freeptr(av);
    // av still holds the pointer just freed, so both variables are cleared before they are passed
    // in again. The atoms that come back are again the caller's to free.
    ac = 0;
    av = nullptr;
    call(box.x, "getvalueof", &ac, &av);
    ASSERT_EQ(ac, 1);
    // This access hands out the dictionary object itself and not its name.
    EXPECT_EQ(object_classname(atom_getobj(av)), K("dictionary"));
    sysmem_freeptr(av);

    // The count of atoms, 1, is passed as a pointer-sized argument. Setting the value also sends
    // the dictionary from outlet 0.
    atom text = S(R"({"b": 2})");
    call(box.x, "setvalueof", reinterpret_cast<void *>(1), &text);
    EXPECT_EQ(box.json(), R"({"b":2})");
    EXPECT_EQ(box.take(0).size(), 1u);

    // Text that cannot be parsed is refused as a whole here, so b survives, whereas the loose text
    // given to "parse" in AppendParseRemove left an empty dictionary.
    call(box.x, "settext", "[broken");
    EXPECT_TRUE(posted("Error parsing dictionary. Dictionary contents not updated."));
    EXPECT_EQ(box.json(), R"({"b":2})");
    char *out = nullptr;
    // The text comes back in memory the caller frees. Its layout is not fixed here, so the test
    // looks for the quoted key alone.
    call(box.x, "gettext", &out);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(std::string(out).find("\"b\""), std::string::npos);
    sysmem_freeptr(out);
}

// A stand-in "coll": numbered and named entries, walked in order; the ones
// made by name record what they are told to "store".
struct standin_coll {
    // The object header comes first, because a pointer to the struct is handed around as a pointer
    // to an object.
    object ob;
    symbol *name;
};

std::vector<std::string> &coll_stores() {
    // One log serves all instances and outlives them, so a test clears it before it counts
    // entries.
    static std::vector<std::string> log;
    return log;
}

using coll_entry_fn = void (*)(void *, long, long, t_atom_long, symbol *, atom *);

// An entry is known by a number or by a symbol. The first has number 3, a null symbol and the
// value 10; the second has number 0, the symbol "named" and two values.
void coll_walk(standin_coll *, coll_entry_fn fn, void *arg) {
    atom one[1] = {L(10)};
    atom two[2] = {S("p"), F(1.5)};
    fn(arg, 1, 1, 3, nullptr, one);
    fn(arg, 2, 2, 0, K("named"), two);
}

void coll_store(standin_coll *, symbol *, long argc, atom *argv) {
    std::string entry;
    // The bar goes before each atom but the first, so "named", "p" and 1.5 become named|p|1.5, the
    // same form the outlet recorders use.
    for (long i = 0; i < argc; ++i) entry += (i ? "|" : "") + qor::test::recorded_atom(argv[i]);
    coll_stores().push_back(entry);
}

// Declared ahead because the class needs its constructor and the constructor needs the class.
void *coll_new(symbol *, long argc, atom *argv);

qorclass *coll_class() {
    // The static initialiser runs on first use and once per process, so the class is registered a
    // single time however often a coll is made.
    static qorclass *c = [] {
        qorclass *k = class_new("coll", qor::test::as_method(coll_new), nullptr, sizeof(standin_coll), nullptr,
                                ARG_ATOMS, 0);
        // Registered as a direct method, so the callback and its argument arrive as raw pointers,
        // while "store" below gets its arguments as atoms.
        class_addmethod(k, qor::test::as_method(coll_walk), "coll_walk", ARG_DIRECT, 0);
        class_addmethod(k, qor::test::as_method(coll_store), "store", ARG_ATOMS, 0);
        class_addattr(k, attr_offset_new("name", K("symbol"), 0, nullptr, nullptr, offsetof(standin_coll, name)));
        class_register(K("box"), k);
        return k;
    }();
    return c;
}

void *coll_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<standin_coll *>(object_alloc(coll_class()));
    // Without an argument the name stays null and the caller has to set it, as
    // EntriesTradedWithAColl does.
    x->name = argc > 0 ? atom_getsym(argv) : nullptr;
    return x;
}

TEST_F(DictBox, EntriesTradedWithAColl) {
    dict_box box;
    box.send("pull_from_coll", {S("dbx_nocoll")});
    EXPECT_TRUE(posted("dbx_nocoll is not an object reference"));

    auto *coll = static_cast<standin_coll *>(coll_new(nullptr, 0, nullptr));
    coll->name = K("dbx_coll");
    // The same object is bound to two symbols but carries one name. Being bound is not enough:
    // dbx_wrongname reaches the object, yet is refused because the object's own name differs.
    K("dbx_coll")->binding = coll;
    K("dbx_wrongname")->binding = coll;
    box.send("pull_from_coll", {S("dbx_wrongname")});
    EXPECT_TRUE(posted("dbx_wrongname is not a valid coll reference"));

    box.parse(R"({"3": "old", "keep": 1})");
    box.send("pull_from_coll", {S("dbx_coll")});
    // The number 3 becomes the key "3". Its old value is replaced and the entry moves to the end,
    // so "keep" now comes first. The two values of the second entry become an array.
    EXPECT_EQ(box.json(), R"({"keep":1,"3":10,"named":["p",1.5]})");

    // The value is a clone of the box's own dictionary. The clone is not registered under a name,
    // which the last check below depends on.
    box.send("set", {S("sub"), S("dictionary"), S(box.name()->name)});
    coll_stores().clear();
    box.send("push_to_coll", {S("dbx_coll")});
    // The entries are stored in dictionary order: keep, 3, named, sub.
    ASSERT_EQ(coll_stores().size(), 4u);
    EXPECT_EQ(coll_stores()[0], "keep|1");
    EXPECT_EQ(coll_stores()[2], "named|p|1.5");
    EXPECT_EQ(coll_stores()[3], "sub|dictionary");  // an unregistered dictionary goes without a name

    // Symbols outlive the test, so the bindings are cleared before the coll is freed; otherwise
    // they would point at freed memory.
    K("dbx_coll")->binding = nullptr;
    K("dbx_wrongname")->binding = nullptr;
    object_free(coll);
}

// --- Data kept in the patcher -----------------------------------------------------------------------

// Binds a box dictionary (made from the JSON text) while boxes are made, as
// the patcher layer does; with a patcher that has no view yet, so that the
// patcher counts as loading.
struct box_being_made {
    t_dictionary *boxdict;
    qor::test::stand_in_patcher *patcher = nullptr;
    void *saved;
    explicit box_being_made(const char *json, bool loading = true) : boxdict(dictionary_fromjson(json)) {
        if (loading) {
            patcher = qor::test::make_patcher();
            // Added as a reference, so freeing the dictionary leaves the patcher alone and the
            // destructor frees it separately.
            dictionary_appendobject_flags(boxdict, K("#P"), &patcher->ob, DICTIONARY_FLAG_REFERENCE);
        }
        // The earlier binding is kept and put back by the destructor, so a box made afterwards,
        // like the last one in LegacyOutputDefaultsOnForOldPatchers, does not see this dictionary.
        saved = K("#D")->binding;
        K("#D")->binding = boxdict;
    }
    ~box_being_made() {
        // The binding is restored before the dictionary is freed, so the symbol does not point at
        // a freed object in between.
        K("#D")->binding = saved;
        object_free(boxdict);
        if (patcher) object_free(patcher);
    }
};

TEST_F(DictBox, EmbeddedDataIsSavedAndRestored) {
    dict_box box({S("@embed"), L(1)});
    // The attribute counts as disabled even though the box has just been made with it set to 1.
    EXPECT_TRUE(object_attr_getdisabled(box.x, K("embed")));
    box.parse(R"({"kept": [1, 2]})");
    t_dictionary *boxdict = dictionary_new();
    call(box.x, "appendtodictionary", boxdict);
    object *data = nullptr;
    // data stays the property of boxdict, which is therefore freed only after the block below has
    // used it.
    ASSERT_EQ(dictionary_getdictionary(boxdict, K("data"), &data), 0);

    {
        box_being_made made(R"({"maxclass": "newobj"})");
        // A clone, because made.boxdict frees its entries and the original still belongs to the
        // other dictionary.
        dictionary_appenddictionary(made.boxdict, K("data"), reinterpret_cast<object *>(dictionary_clone(
                                                                reinterpret_cast<t_dictionary *>(data))));
        dict_box restored;  // embed off: the data fills it all the same
        EXPECT_EQ(restored.json(), R"({"kept":[1,2]})");
        t_dictionary *again = dictionary_new();
        call(restored.x, "appendtodictionary", again);
        // With embed off the restored data is used but not written out again.
        EXPECT_FALSE(dictionary_hasentry(again, K("data")));
        object_free(again);
    }
    object_free(boxdict);
}

TEST_F(DictBox, LegacyOutputDefaultsOnForOldPatchers) {
    // legacy comes up as 1 when the patcher is loading and the box has no saved legacy value, even
    // if it has other saved attributes. A saved 0 wins, and outside loading the default is 0.
    struct row {
        const char *boxdict;
        bool loading;
        long legacy;
    } rows[] = {
        {R"({"maxclass": "newobj"})", true, 1},
        {R"({"saved_object_attributes": {"legacy": 0}})", true, 0},
        {R"({"saved_object_attributes": {"embed": 0}})", true, 1},
        {R"({"maxclass": "newobj"})", false, 0},
    };
    for (const row &r : rows) {
        box_being_made made(r.boxdict, r.loading);
        dict_box box;
        EXPECT_EQ(object_attr_getlong(box.x, K("legacy")), r.legacy) << r.boxdict;
    }
    // Made after the loop, with no box dictionary of the rows bound any more.
    dict_box plain;
    EXPECT_EQ(object_attr_getlong(plain.x, K("legacy")), 0);
}

// --- Files --------------------------------------------------------------------------------------------

class DictBoxFiles : public qor::test::folder_test {
protected:
    void SetUp() override {
        // The base class goes first, because folder_ is used below as the default path.
        folder_test::SetUp();
        scope_ = new qor::test::core_table_scope(&console_);
        // The default path is shared by the whole process, so it is remembered here and put back
        // in TearDown.
        saved_default_ = path_getdefault();
        path_setdefault(folder_, 0);
    }
    void TearDown() override {
        path_setdefault(saved_default_, 0);
        delete scope_;
    }
    qor::test::console console_;
    qor::test::core_table_scope *scope_ = nullptr;
    t_path saved_default_ = 0;
};

TEST_F(DictBoxFiles, ReadLooksForJsonAndReports) {
    write("foo.json", R"({"from": "foo.json"})");
    write("foo", R"({"from": "foo"})");
    dict_box box;
    // Both foo and foo.json exist. "read" adds the suffix and takes foo.json; "readany" takes the
    // name as it stands.
    box.send("read", {S("foo")});
    EXPECT_EQ(box.json(), R"({"from":"foo.json"})");
    // Outlet 4 reports the message, the file name with its suffix and 1 for success or 0 for
    // failure.
    EXPECT_EQ(box.take(4), (log_t{"read|foo.json|1"}));
    box.send("readany", {S("foo")});
    EXPECT_EQ(box.json(), R"({"from":"foo"})");
    EXPECT_EQ(box.take(4), (log_t{"read|foo|1"}));
    box.send("import", {S("foo.json")});
    EXPECT_EQ(box.take(4), (log_t{"import|foo.json|1"}));

    // A missing file is still reported on the outlet, under the name that was looked for.
    box.send("read", {S("absent")});
    EXPECT_EQ(box.take(4), (log_t{"read|absent.json|0"}));
    EXPECT_TRUE(console_.heard("file not found: absent.json"));

    // A file that is found but cannot be parsed also reports 0, and the dictionary keeps what the
    // last good import gave it.
    write("bad.json", "{ not json");
    box.send("read", {S("bad.json")});
    EXPECT_EQ(box.take(4), (log_t{"read|bad.json|0"}));
    EXPECT_TRUE(console_.heard("cannot read dictionary:"));
    EXPECT_EQ(box.json(), R"({"from":"foo.json"})");  // unchanged
}

TEST_F(DictBoxFiles, ABoxArgumentNamesAFileToRead) {
    write("start.json", R"({"n": 1})");
    // The second argument is a file name, completed to start.json and read from the default folder
    // while the box is being made.
    dict_box box({S("dbx_file_arg"), S("start")});
    EXPECT_EQ(box.name(), K("dbx_file_arg"));
    EXPECT_EQ(box.json(), R"({"n":1})");
}

TEST_F(DictBoxFiles, WriteThenAgainThenUsage) {
    dict_box box;
    box.parse(R"({"v": 1})");
    box.send("write", {S(path("out"))});
    // The suffix is added to the path, but the report carries the bare file name.
    EXPECT_EQ(box.take(4), (log_t{"write|out.json|1"}));
    EXPECT_NE(qor::test::read_file(path("out.json")).find("\"v\""), std::string::npos);

    box.send("set", {S("v"), L(2)});
    // Takes no name: it goes back to the file of the last write, now with the changed value.
    box.send("writeagain");
    EXPECT_EQ(box.take(4), (log_t{"write|out.json|1"}));
    EXPECT_NE(qor::test::read_file(path("out.json")).find("2"), std::string::npos);

    // The file changes on disk: the watcher's call reads it again.
    write("out.json", R"({"v": 3})");
    // The folder id is an integer passed in a pointer-sized slot, hence the two casts.
    call(box.x, "filechanged", "out.json", reinterpret_cast<void *>(static_cast<t_ptr_int>(folder_)));
    EXPECT_EQ(box.take(4), (log_t{"read|out.json|1"}));
    EXPECT_EQ(box.json(), R"({"v":3})");

    write("out.json", R"({"v": 4})");
    box.send("readagain");
    EXPECT_EQ(box.json(), R"({"v":4})");

    t_binbuf *usage = binbuf_new();
    call(box.x, "fileusage", usage);
    long len = 0;
    // Starts at size 0; binbuf_totext sets the length, and the text is copied by that length and
    // not up to a terminator.
    t_handle h = sysmem_newhandle(0);
    binbuf_totext(usage, h, &len);
    const std::string reported(*h, static_cast<std::size_t>(len));
    // A starts-with check: the folder id has to follow the file name.
    EXPECT_EQ(reported.rfind("#CX addfile 0 out.json " + std::to_string(folder_), 0), 0u) << reported;
    sysmem_freehandle(h);
    object_free(usage);
}

TEST_F(DictBoxFiles, SuffixRules) {
    // An empty type means none is asked for: a known suffix then decides it, and a bare name
    // becomes JSON. A type that disagrees with the suffix adds its own, so a.yaml asked for as
    // JSON becomes a.yaml.json.
    struct row {
        const char *name;
        const char *type;
        const char *out_name;
        const char *out_type;
    } rows[] = {
        {"a", "", "a.json", "JSON"},         {"a.json", "", "a.json", "JSON"},
        {"a.yml", "", "a.yml", "YAML"},      {"a.yaml", "JSON", "a.yaml.json", "JSON"},
        {"a.json", "YAML", "a.json.yaml", "YAML"}, {"a.txt", "TEXT", "a.txt", "TEXT"},
        {"a", "YAML", "a.yaml", "YAML"},
    };
    auto code = [](const char *t) -> t_fourcc {
        // Packs four characters with the first in the highest byte, so "JSON" gives 0x4A534F4E.
        // The empty string gives 0 and is tested first, since t[1] to t[3] would lie past its end.
        return t[0] ? (t_fourcc(t[0]) << 24 | t_fourcc(t[1]) << 16 | t_fourcc(t[2]) << 8 | t_fourcc(t[3])) : 0;
    };
    for (const row &r : rows) {
        // The name is changed in place, so it needs a writable buffer with room to grow. The
        // longest result, a.yaml.json, takes 12 of the 16 bytes with its terminator.
        char name[16];
        std::snprintf(name, sizeof name, "%s", r.name);
        t_fourcc type = code(r.type);
        dictobj_enforce_filesuffix(name, sizeof name, &type);
        EXPECT_STREQ(name, r.out_name) << r.name << " " << r.type;
        EXPECT_EQ(type, code(r.out_type)) << r.name << " " << r.type;
    }
    // Six characters and the terminator leave one byte free, so the dot is all of ".json" that
    // fits.
    char tight[8] = "abcdef";
    t_fourcc none = 0;
    dictobj_enforce_filesuffix(tight, sizeof tight, &none);
    EXPECT_STREQ(tight, "abcdef.");  // never past the buffer
}

// --- The script-side wrapper -------------------------------------------------------------------------

// Stand-ins for the script layer's wrapper classes: each keeps the object it
// was made with.
struct standin_wrapper {
    object ob;
    object *held;
};

void *wrapper_new(symbol *, long argc, atom *argv);
void wrapper_free(standin_wrapper *w) {
    // The wrapper owns the object it was given, so freeing a result frees the wrapped array or
    // string with it.
    if (w->held) object_free(w->held);
}

qorclass *wrapper_class(const char *name) {
    // Looked up first, so asking for the same name again returns the registered class and does not
    // register it twice.
    qorclass *c = class_findbyname(K("nobox"), K(name), nullptr);
    if (c) return c;
    c = class_new(name, qor::test::as_method(wrapper_new), qor::test::as_method(wrapper_free),
                  sizeof(standin_wrapper), nullptr, ARG_ATOMS, 0);
    class_register(K("nobox"), c);
    return c;
}

void *wrapper_new(symbol *cls, long argc, atom *argv) {
    // One constructor serves both wrapper classes and learns from the symbol it was called with
    // which of them to allocate.
    auto *w = static_cast<standin_wrapper *>(object_alloc(wrapper_class(cls->name)));
    w->held = argc > 0 ? atom_getobj(argv) : nullptr;
    return w;
}

struct wrap {
    object *x;
    explicit wrap(std::vector<atom> args = {})
        : x(static_cast<object *>(
              object_new_typed(K("nobox"), K("dictwrap"), static_cast<long>(args.size()), args.data()))) {
        EXPECT_NE(x, nullptr);
    }
    ~wrap() { object_free(x); }
    wrap(const wrap &) = delete;
    wrap &operator=(const wrap &) = delete;
    // Returns the method's error code and leaves its result in rv, so a test can check the two
    // apart.
    t_qor_err call(const char *selector, std::vector<atom> args, atom *rv) {
        return object_method_typed(x, K(selector), static_cast<long>(args.size()), args.data(), rv);
    }
};

// What a result atom holds, as text; frees an object made for the result.
std::string result_text(atom &rv) {
    // Plain values are no objects and come back as text alone; objects are shown as class and
    // content, for example atomarray:1 2 3.
    if (rv.type != ATOM_OBJ) return qor::test::recorded_atom(rv);
    object *o = rv.value.w_obj;
    std::string cls = object_classname(o)->name;
    std::string text;
    if (cls == "atomarray") {
        long n = 0;
        atom *av = nullptr;
        // The atoms are read where they lie in the array and are not freed here; they go with the
        // array at the end.
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(o), &n, &av);
        for (long i = 0; i < n; ++i) text += (i ? " " : "") + qor::test::recorded_atom(av[i]);
    } else if (cls == "string") {
        text = compact(string_getptr(reinterpret_cast<t_string *>(o)));
    } else if (cls == "arraywrap" || cls == "stringwrap") {
        text = object_classname(reinterpret_cast<standin_wrapper *>(o)->held)->name;
    } else if (cls == "dictwrap") {
        // The wrapper is followed by name to its dictionary, which stays retained while its text
        // is made.
        t_dictionary *d = dictobj_findregistered_retain(object_attr_getsym(o, K("name")));
        long len = 0;
        char *json = nullptr;
        dictionary_getvaluetext(d, &len, &json);
        text = compact(json);
        sysmem_freeptr(json);
        dictobj_release(d);
    }
    // Freed last, because all the branches above still read from the object or from what it holds.
    object_free(o);
    return cls + ":" + text;
}

TEST_F(DictBox, WrapperGetResults) {
    // Both classes have to be registered before the first "get", which makes its results from
    // them.
    wrapper_class("arraywrap");
    wrapper_class("stringwrap");
    wrap w({S("dbx_wrapped"), S(R"({"nums": [1, 2, 3], "mixed": [1, {"k": 2}], "s": "text", "one": 7,
                                   "strs": ["a", "b"], "d": {"k": 1}})")});
    // An array of plain values or strings comes as an atomarray, one with a dictionary inside as
    // an arraywrap, and "getpedantic" wraps strings and arrays of strings too. nums[3] is past the
    // end and fails with -1, while nums[-1] is no index and gives the whole array.
    struct row {
        const char *message, *key;
        t_qor_err result;
        const char *value;
    } rows[] = {
        {"get", "nums", 0, "atomarray:1 2 3"},
        {"get", "nums[1]", 0, "2"},
        {"get", "nums[3]", -1, nullptr},
        {"get", "nums[-1]", 0, "atomarray:1 2 3"},
        {"get", "mixed", 0, "arraywrap:atomarray"},
        {"get", "mixed[1]", 0, R"(dictwrap:{"k":2})"},
        {"get", "s", 0, "string:text"},
        {"getpedantic", "s", 0, "stringwrap:string"},
        {"get", "strs", 0, "atomarray:<string> <string>"},
        {"getpedantic", "strs", 0, "arraywrap:atomarray"},
        {"get", "one", 0, "7"},
        {"get", "d", 0, R"(dictwrap:{"k":1})"},
        {"get", "absent", -1, nullptr},
    };
    for (const row &r : rows) {
        atom rv = S("untouched");
        EXPECT_EQ(w.call(r.message, {S(r.key)}, &rv), r.result) << r.key;
        // A failing row has no value and is judged by its return code alone; otherwise result_text
        // also frees the object that was made.
        if (r.value) {
            EXPECT_EQ(result_text(rv), r.value) << r.message << " " << r.key;
        }
    }
}

TEST_F(DictBox, WrapperKeysAndStores) {
    wrap w;
    atom rv;
    EXPECT_EQ(w.call("getkeys", {}, &rv), -1);  // an empty dictionary has none

    // The key and both values are packed into one array and passed as a single object. The array
    // stays with the caller and is freed right after the call.
    t_atomarray *args = atomarray_new(0, nullptr);
    for (atom a : {S("list"), L(4), L(5)}) atomarray_appendatom(args, &a);
    EXPECT_EQ(w.call("set", {O(args)}, &rv), 0);  // taken apart
    object_free(args);
    EXPECT_EQ(w.call("set", {S("b"), S("x")}, &rv), 0);
    // The 1 asks for sorted keys, so b comes before list, although list was stored first, as the
    // JSON text further down shows.
    EXPECT_EQ(w.call("getkeys", {L(1)}, &rv), 0);
    EXPECT_EQ(result_text(rv), "atomarray:b list");
    EXPECT_EQ(w.call("contains", {S("list")}, &rv), 0);
    EXPECT_EQ(result_text(rv), "1");
    EXPECT_EQ(w.call("gettype", {S("list")}, &rv), 0);
    EXPECT_EQ(result_text(rv), "array");
    // A missing key is no error here: the call succeeds with 0, where the box would send nothing.
    EXPECT_EQ(w.call("gettype", {S("none")}, &rv), 0);
    EXPECT_EQ(result_text(rv), "0");
    EXPECT_EQ(w.call("getsize", {S("list")}, &rv), 0);
    EXPECT_EQ(result_text(rv), "2");
    EXPECT_EQ(w.call("stringify_unformatted", {}, &rv), 0);
    EXPECT_EQ(result_text(rv), R"(string:{"list":[4,5],"b":"x"})");
    EXPECT_EQ(w.call("parse", {S(R"({"p": 1})")}, &rv), 0);
    EXPECT_EQ(w.call("stringify_unformatted", {}, &rv), 0);
    EXPECT_EQ(result_text(rv), R"(string:{"p":1})");
}

TEST_F(DictBox, WrapperExportsJsonWhateverTheMessage) {
    const std::string folder = qor::test::scratch_folder("dbx-wrap-export");
    wrap w({S("dbx_export"), S("k"), S(":"), L(1)});
    atom rv;
    // The message names YAML and the path has no suffix, yet the file that appears is data.json
    // with JSON inside.
    EXPECT_EQ(w.call("export_yaml", {S(folder + "/data")}, &rv), 0);
    EXPECT_NE(qor::test::read_file(folder + "/data.json").find("\"k\""), std::string::npos);
}

// --- The editor ---------------------------------------------------------------------------------------

class DictEditor : public DictBox {
protected:
    void SetUp() override {
        DictBox::SetUp();
        qor::test::install_window_standins();
    }
    void TearDown() override {
        qor::test::close_editors();
        DictBox::TearDown();
    }
    // An editor is recognised by its owner, the box that opened it; null means the box has no open
    // editor.
    static qor::test::standin_editor *editor_of(object *x) {
        auto &open = qor::test::windows().open_editors;
        for (object *e : open) {
            auto *ed = reinterpret_cast<qor::test::standin_editor *>(e);
            if (ed->owner == x) return ed;
        }
        return nullptr;
    }
    // The short goes in as the proposed answer and comes out as the box's own, or unchanged if the
    // box leaves it alone.
    static long okclose(object *x, short preset) {
        short result = preset;
        call(x, "okclose", "close?", &result);
        return result;
    }
    qor::test::standin_alerts alerts_;
};

TEST_F(DictEditor, OpeningTwiceShowsTheSameEditor) {
    dict_box box;
    box.parse(R"({"a": 1})");
    box.send("edit");
    qor::test::standin_editor *ed = editor_of(box.x);
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->title, K("Dictionary Editor"));
    EXPECT_EQ(ed->scratch, 1);
    EXPECT_EQ(*ed->encoding, "utf-8");
    EXPECT_NE(ed->text->find("\"a\""), std::string::npos);
    *ed->text = "edited, not yet saved";
    call(box.x, "dblclick");
    EXPECT_EQ(editor_of(box.x), ed);
    EXPECT_EQ(ed->visible, 1);
    EXPECT_EQ(*ed->text, "edited, not yet saved");
    // The text is set once and the window opened twice: the second opening does not refill the
    // editor, so unsaved typing stays.
    EXPECT_EQ(*ed->log, (log_t{"settext", "openwindow", "openwindow"}));
    symbol *syntax = nullptr;
    call(box.x, "getsyntax", &syntax);
    EXPECT_EQ(syntax, K(".json"));
}

TEST_F(DictEditor, SavingInvalidJsonKeepsTheDictionary) {
    dict_box box;
    box.parse(R"({"a": 1})");
    box.send("edit");
    char text[] = "{\"a\": ";
    // The method takes a handle, a pointer to the text pointer, together with the length, 6 for
    // this unfinished text.
    char *handle = text;
    alerts_.answer = 1;  // "Stop and Fix Problem"
    // 0 refuses the save and 1, further down, allows it after the dictionary has been updated.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(call(box.x, "edcansave", &handle,
                                                          reinterpret_cast<void *>(6))),
              0);
    EXPECT_EQ(box.json(), R"({"a":1})");
    ASSERT_EQ(alerts_.shown.size(), 1u);
    EXPECT_EQ(alerts_.shown[0].rfind("Cannot Parse JSON: Please Fix The Errors|", 0), 0u);
    // The second button is empty: on saving, the alert offers no way to discard the text.
    EXPECT_NE(alerts_.shown[0].find("|Stop and Fix Problem||"), std::string::npos);
    // The console line belongs to discarding a broken text, and here the answer was to fix it.
    EXPECT_FALSE(posted("unable to parse dictionary from the editor window"));

    char good[] = R"({"b": 2})";
    handle = good;
    EXPECT_EQ(reinterpret_cast<t_atom_long>(call(box.x, "edcansave", &handle,
                                                          reinterpret_cast<void *>(std::strlen(good)))),
              1);
    EXPECT_EQ(box.json(), R"({"b":2})");
}

TEST_F(DictEditor, ClosingWithInvalidJson) {
    dict_box box;
    box.parse(R"({"a": 1})");
    box.send("edit");
    qor::test::standin_editor *ed = editor_of(box.x);
    ASSERT_NE(ed, nullptr);
    *ed->text = "{ broken";

    alerts_.answer = 1;  // fix it: the window stays open
    // The preset 3 is turned into 4 when the user wants to go on fixing; discarding leaves it at
    // 3.
    EXPECT_EQ(okclose(box.x, 3), 4);
    EXPECT_FALSE(posted("unable to parse dictionary from the editor window"));

    alerts_.answer = 2;  // "Discard Changes and Continue"
    EXPECT_EQ(okclose(box.x, 3), 3);
    EXPECT_TRUE(posted("unable to parse dictionary from the editor window"));
    EXPECT_EQ(box.json(), R"({"a":1})");
    ASSERT_EQ(alerts_.shown.size(), 2u);
    EXPECT_NE(alerts_.shown[1].find("|Stop and Fix Problem|Discard Changes and Continue|"), std::string::npos);

    *ed->text = R"({"c": 3})";
    // The preset is 0 here, so the 3 that comes back was written by the call, and the valid text
    // has replaced the dictionary.
    EXPECT_EQ(okclose(box.x, 0), 3);
    EXPECT_EQ(box.json(), R"({"c":3})");
    *ed->text = "";
    EXPECT_EQ(okclose(box.x, 7), 7);  // an empty text leaves the preset answer
}

TEST_F(DictEditor, ClosingADirtyEditorTellsEveryBoxOfTheName) {
    dict_box box({S("dbx_edited")}), other({S("dbx_edited")});
    box.send("edit");
    qor::test::standin_editor *ed = editor_of(box.x);
    ASSERT_NE(ed, nullptr);
    // The counters are attached after the editor has opened, so they hear the closing alone.
    modified_counter here(box.x), there(other.x);
    // Set by hand in place of typing; the box decides by this flag whether closing is announced as
    // a change.
    ed->dirty = 1;
    call(box.x, "edclose", nullptr, nullptr);
    EXPECT_EQ(here.count(), 1);
    EXPECT_EQ(there.count(), 1);
    ASSERT_FALSE(here.log.empty());
    // The box that owns the editor reports the closing before the change.
    EXPECT_EQ(here.log.front().message, "editor_closed");
    object_free(ed);  // the window layer frees a closed editor

    box.send("edit");  // a new editor, closed clean: no broadcast
    ed = editor_of(box.x);
    ASSERT_NE(ed, nullptr);
    call(box.x, "edclose", nullptr, nullptr);
    // Still 1 from the first closing: an editor that was not dirty adds nothing.
    EXPECT_EQ(there.count(), 1);
    object_free(ed);
}

TEST_F(DictEditor, TheCodeboxConversionIsForPlainBoxes) {
    dict_box box({S("dbx_codebox"), S("@legacy"), L(1), S("@embed"), L(1)});
    box.parse(R"({"a": 1})");
    // Starts at -1, so a method that wrote nothing would not pass for a yes or a no.
    long enabled = -1;
    call(box.x, "transform_to_codebox_enable", nullptr, &enabled);
    EXPECT_EQ(enabled, 1);

    t_dictionary *made = nullptr;
    call(box.x, "transform_to_codebox", K("transform_to_codebox"), &made);
    ASSERT_NE(made, nullptr);
    symbol *cls = nullptr;
    EXPECT_EQ(dictionary_getsym(made, K("qorclass"), &cls), 0);
    EXPECT_EQ(cls, K("dict.codebox"));
    // The string stays inside the made dictionary and is not freed here; the same holds for the
    // saved attributes read below. Freeing made ends them all.
    const char *code = nullptr;
    ASSERT_EQ(dictionary_getstring(made, K("code"), &code), 0);
    EXPECT_NE(std::string(code).find("\"a\""), std::string::npos);
    EXPECT_TRUE(dictionary_hasentry(made, K("data")));  // it embeds
    object *saved = nullptr;
    ASSERT_EQ(dictionary_getdictionary(made, K("saved_object_attributes"), &saved), 0);
    symbol *name = nullptr;
    t_atom_long legacy = 0;
    EXPECT_EQ(dictionary_getsym(reinterpret_cast<t_dictionary *>(saved), K("name"), &name), 0);
    EXPECT_EQ(name, K("dbx_codebox"));
    EXPECT_EQ(dictionary_getlong(reinterpret_cast<t_dictionary *>(saved), K("legacy"), &legacy), 0);
    EXPECT_EQ(legacy, 1);
    object_free(made);

    // Inside a "dict.codebox" box it is not offered.
    static qorclass *codebox =
        class_new("dict.codebox", nullptr, nullptr, sizeof(object), nullptr, 0);
    // Static, so that running the test again in one process does not register the class twice.
    static bool registered = class_register(K("box"), codebox) == 0;
    ASSERT_TRUE(registered);
    auto *outer = static_cast<object *>(object_alloc(codebox));
    {
        dict_box wrapped;  // the object a code box holds
        // The outer box is stored in the inner one under "#B", which is where the method finds out
        // what it sits in. The block ends the inner box before outer is freed.
        object_obex_storeflags(wrapped.x, K("#B"), outer, OWNFLAG_DATA);
        call(wrapped.x, "transform_to_codebox_enable", nullptr, &enabled);
        // enabled still held 1 from the first call, so the 0 was written by this one.
        EXPECT_EQ(enabled, 0);
    }
    object_free(outer);
}

}  // namespace
