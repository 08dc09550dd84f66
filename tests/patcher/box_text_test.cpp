// Boxes from typed text, class prototypes and the defaults they give new box
// dictionaries (modern and legacy documents, a patcher's override), and
// patcher attributes set from a subpatcher box's arguments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atom_builders.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;

namespace {

symbol *Y(const char *s) { return gensym(s); }

std::string text_of(t_dictionary *d, const char *key) {
    symbol *s = nullptr;
    if (dictionary_getsym(d, Y(key), &s) != 0 || !s) return "<none>";
    return s->name;
}

// A missing key gives an empty vector and a single number a vector of one. The atoms stay the
// dictionary's and are not freed here.
std::vector<double> numbers_of(t_dictionary *d, const char *key) {
    long ac = 0;
    atom *av = nullptr;
    std::vector<double> v;
    if (dictionary_getatoms(d, Y(key), &ac, &av) != 0) return v;
    for (long i = 0; i < ac; ++i) v.push_back(atom_getfloat(av + i));
    return v;
}

// --- Typed text ---------------------------------------------------------------------------------

TEST(BoxText, TypedTextReadsAsTheAttributeTextOfAnObjectBox) {
    struct {
        const char *typed, *attributes;
    } cases[] = {
        {"metro 100", R"(@qorclass newobj @text "metro 100")"},
        {R"(print "a b")", R"(@qorclass newobj @text "print \"a b\"")"},
        {R"(newobj @text "metro 100" @varname clock)", R"(@qorclass newobj @text "metro 100" @varname clock)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Both texts are parsed and the two dictionaries compared as wholes, so an extra or
        // missing entry on either side fails the case as well; 0 means equal.
        t_dictionary *got = dictionary_fromboxtext(c.typed);
        t_dictionary *want = dictionary_fromtext(c.attributes);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(dictionary_compare(got, want, 0), 0);
        EXPECT_EQ(text_of(got, "qorclass"), "newobj");
        object_free(got);
        object_free(want);
    }
}

TEST(BoxText, TheTextAttributeHoldsTheTypedTextUnchanged) {
    const std::string longtext = "metro " + std::string(6000, '7');
    struct {
        std::string typed, text;
    } cases[] = {
        {"metro 100", "metro 100"},
        {R"(print "a b")", R"(print "a b")"},
        {R"(route "x" y)", R"(route "x" y)"},
        // Escapes reach the box as typed: the text is not read twice.
        {R"(print a\ b "c\"d" \\ \$1)", R"(print a\ b "c\"d" \\ \$1)"},
        // Far longer than a line of attribute text used to hold: nothing is cut.
        {longtext, longtext},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.substr(0, 40));
        t_dictionary *d = dictionary_fromboxtext(c.typed.c_str());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(text_of(d, "text"), c.text);
        object_free(d);
    }
    EXPECT_EQ(dictionary_fromboxtext(nullptr), nullptr);
}

// A patcher double: answers "newobject" with the box it is given to return
// (or an error) and keeps what it was sent.
struct recorder {
    object ob;
    object *answer;
    t_dictionary *override_proto;  // what "getoverriddenprototype" gives; not owned
    long refuse;
    long calls;
    t_dictionary *sent;         // the dictionary of the last call, while the call runs
    // Held by pointer because object_alloc gives plain memory and runs no constructors;
    // recorder_new allocates them and recorder_free deletes them.
    std::string *sent_class, *sent_text;
};

qorclass *g_recorder = nullptr;

// Records the call before looking at refuse, so a refused call is counted and its dictionary noted
// too. On refusal rv is left unwritten.
t_qor_err recorder_newobject(recorder *x, symbol *, long argc, atom *argv, atom *rv) {
    ++x->calls;
    x->sent = argc > 0 ? reinterpret_cast<t_dictionary *>(atom_getobj(argv)) : nullptr;
    t_dictionary *box = nullptr;
    if (x->sent) dictionary_getdictionary(x->sent, Y("box"), reinterpret_cast<object **>(&box));
    *x->sent_class = box ? text_of(box, "qorclass") : "<no box>";
    *x->sent_text = box ? text_of(box, "text") : "<no box>";
    if (x->refuse) return -1;
    atom_setobj(rv, x->answer);
    return 0;
}

t_dictionary *recorder_override(recorder *x, qorclass *) { return x->override_proto; }

// Frees only the strings that recorder_new made. answer and override_proto belong to the test,
// which frees them itself.
void recorder_free(recorder *x) {
    delete x->sent_class;
    delete x->sent_text;
}

void *recorder_new() {
    auto *x = static_cast<recorder *>(object_alloc(g_recorder));
    x->sent_class = new std::string;
    x->sent_text = new std::string;
    return x;
}

recorder *make_recorder() {
    // g_recorder must be set before the first object is made, because recorder_new allocates from
    // it. The class is built on the first call and reused after that.
    if (!g_recorder) {
        g_recorder = class_new("bt.recorder", as_method(recorder_new), as_method(recorder_free), sizeof(recorder),
                               nullptr, 0);
        class_addmethod(g_recorder, as_method(recorder_newobject), "newobject", ARG_ATOMSRET, 0);
        class_addmethod(g_recorder, as_method(recorder_override), "getoverriddenprototype", ARG_DIRECT, 0);
        class_register(Y("nobox"), g_recorder);
    }
    return static_cast<recorder *>(object_new_typed(Y("nobox"), Y("bt.recorder"), 0, nullptr));
}

TEST(BoxText, ABoxFromTypedTextIsWhatThePatchersNewobjectAnswers) {
    recorder *p = make_recorder();
    // A second recorder serves as the answer because the test needs only an object it can
    // recognise by its pointer; it does not have to be a box.
    object *token = reinterpret_cast<object *>(make_recorder());
    p->answer = token;
    EXPECT_EQ(reinterpret_cast<object *>(newobject_fromboxtext(&p->ob, "metro 100")), token);
    EXPECT_EQ(p->calls, 1);
    EXPECT_EQ(*p->sent_class, "newobj");
    EXPECT_EQ(*p->sent_text, "metro 100");

    // answer is still set, so the null result comes from the error code alone. A null patcher
    // gives null as well.
    p->refuse = 1;
    EXPECT_EQ(newobject_fromboxtext(&p->ob, "metro 100"), nullptr);
    EXPECT_EQ(newobject_fromboxtext(nullptr, "metro 100"), nullptr);
    object_free(token);
    object_free(p);
}

TEST(BoxText, ABoxFromADictionaryLeavesTheDictionaryToTheCaller) {
    recorder *p = make_recorder();
    object *token = reinterpret_cast<object *>(make_recorder());
    p->answer = token;
    t_dictionary *d = dictionary_fromjson(R"({"box": {"qorclass": "newobj", "text": "pipe 5"}})");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(reinterpret_cast<object *>(newobject_fromdictionary(&p->ob, d)), token);
    // The very same dictionary reached the patcher, not a copy. The pointer is compared here while
    // d is still alive.
    EXPECT_EQ(p->sent, d);
    EXPECT_EQ(*p->sent_text, "pipe 5");
    // Still the caller's, whole.
    EXPECT_TRUE(dictionary_hasentry(d, Y("box")));
    object_free(d);
    object_free(token);
    object_free(p);
}

// --- Class prototypes ----------------------------------------------------------------------------

struct proto_object {
    object ob;
    double fontsize;
    double corner[4];
    symbol *shade;
    t_atom_long plain;
    t_atom_long pair[2];
    t_atom_long single;
};

// No object of the classes that use this is made; they exist for their attributes and prototypes,
// so the constructor can return nothing.
void *proto_new() { return nullptr; }

// A class whose attributes carry defaults, a style default name, none, and
// legacy defaults of two atoms and one.
qorclass *proto_class() {
    // Built once and shared by the prototype tests, and its prototype with it, so a test that
    // changes a prototype uses a class of its own.
    static qorclass *c = [] {
        qorclass *k = class_new("bt.proto", as_method(proto_new), nullptr, sizeof(proto_object), nullptr, 0);
        symbol *atomtype = Y("atom");
        class_addattr(k, attr_offset_new("fontsize", Y("float64"), 0, nullptr, nullptr, offsetof(proto_object, fontsize)));
        class_attr_addattr_parse(k, "fontsize", "default", atomtype, 0, "12.");
        class_addattr(k, attr_offset_array_new("corner", Y("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(proto_object, corner)));
        class_attr_addattr_parse(k, "corner", "default", atomtype, 0, "1. 2. 3. 4.");
        class_addattr(k, attr_offset_new("shade", Y("symbol"), 0, nullptr, nullptr, offsetof(proto_object, shade)));
        // A style default holds a name, not a value: the prototype receives the symbol
        // "shadecolor" itself.
        class_attr_addattr_parse(k, "shade", "defaultname", atomtype, 0, "shadecolor");
        // Has no default, so the tests can check that neither the prototype nor a new box gets an
        // entry for it.
        class_addattr(k, attr_offset_new("plain", Y("long"), 0, nullptr, nullptr, offsetof(proto_object, plain)));
        class_addattr(k, attr_offset_array_new("pair", Y("long"), 2, 0, nullptr, nullptr, 0, offsetof(proto_object, pair)));
        class_attr_addattr_parse(k, "pair", "default", atomtype, 0, "0 0");
        // Both defaults are given, with different numbers, so the result tells which was taken: 0
        // 0 for a modern document and 5 6 for a legacy one.
        class_attr_addattr_parse(k, "pair", "legacydefault", atomtype, 0, "5 6");
        class_addattr(k, attr_offset_new("single", Y("long"), 0, nullptr, nullptr, offsetof(proto_object, single)));
        class_attr_addattr_parse(k, "single", "default", atomtype, 0, "0");
        class_attr_addattr_parse(k, "single", "legacydefault", atomtype, 0, "7");
        class_register(Y("nobox"), k);
        return k;
    }();
    return c;
}

TEST(Prototypes, AClassPrototypeHoldsTheDefaultsOfItsAttributes) {
    // The prototype stays with the class and is not freed here; tests below ask for it again.
    t_dictionary *proto = dictionary_prototypefromclass(proto_class());
    t_dictionary *want = dictionary_fromjson(
        R"({"fontsize": 12.0, "corner": [1.0, 2.0, 3.0, 4.0], "shade": "shadecolor", "pair": [0, 0], "single": 0})");
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(dictionary_compare(proto, want, 1), 0);
    EXPECT_FALSE(dictionary_hasentry(proto, Y("plain")));
    object_free(want);
}

TEST(Prototypes, AClonedPrototypeIsTheCallersOwnCopy) {
    t_dictionary *proto = dictionary_prototypefromclass(proto_class());
    t_dictionary *copy = class_cloneprototype(proto_class());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, proto);
    EXPECT_EQ(dictionary_compare(copy, proto, 1), 0);
    // Deletes from the copy and then looks in the prototype: a shared dictionary would lose the
    // entry in both.
    dictionary_deleteentry(copy, Y("fontsize"));
    EXPECT_TRUE(dictionary_hasentry(proto, Y("fontsize")));
    object_free(copy);

    // A class without attributes gives an empty dictionary, not nothing.
    static qorclass *bare = [] {
        qorclass *k = class_new("bt.bare", as_method(proto_new), nullptr, sizeof(object), nullptr, 0);
        class_register(Y("nobox"), k);
        return k;
    }();
    t_dictionary *empty = class_cloneprototype(bare);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(dictionary_getentrycount(empty), 0);
    object_free(empty);
}

// Binds "#PD" (the patcher dictionary being loaded) for the scope.
class loading_document {
public:
    // Remembers the old binding and puts it back on leaving the scope. The dictionary is not
    // owned, so it must outlive this object.
    explicit loading_document(t_dictionary *pd) : before_(Y("#PD")->binding) { Y("#PD")->binding = pd; }
    ~loading_document() { Y("#PD")->binding = before_; }

private:
    void *before_;
};

TEST(Prototypes, MissingDefaultsAreAddedAndPresentEntriesKept) {
    // fontsize is 20 here and 12 in the class, so the value afterwards shows which one won.
    // patching_rect is no attribute of the class and must pass through untouched.
    t_dictionary *box = dictionary_fromjson(R"({"patching_rect": [5.0, 6.0, 7.0, 8.0], "fontsize": 20.0})");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(dictionary_copyunique_defaults(box, proto_class()), 0);
    EXPECT_EQ(numbers_of(box, "patching_rect"), (std::vector<double>{5, 6, 7, 8}));
    EXPECT_EQ(numbers_of(box, "fontsize"), (std::vector<double>{20}));
    EXPECT_EQ(numbers_of(box, "corner"), (std::vector<double>{1, 2, 3, 4}));
    // This test binds nothing to "#PD", and the regular default is taken, not the legacy 5 6.
    EXPECT_EQ(numbers_of(box, "pair"), (std::vector<double>{0, 0}));
    EXPECT_EQ(text_of(box, "shade"), "shadecolor");
    EXPECT_FALSE(dictionary_hasentry(box, Y("plain")));

    // The box got its own copy of a list default.
    object *mine = nullptr, *theirs = nullptr;
    // Compares the objects held under "corner", not their numbers: equal numbers alone would not
    // show whether the box shares its list with the prototype.
    dictionary_getobject(box, Y("corner"), &mine);
    dictionary_getobject(dictionary_prototypefromclass(proto_class()), Y("corner"), &theirs);
    ASSERT_NE(mine, nullptr);
    EXPECT_NE(mine, theirs);
    object_free(box);
}

TEST(Prototypes, LegacyDocumentsTakeTheLegacyDefaults) {
    // A document with no appversion counts as legacy, as does one with major 5 and modernui 0;
    // major 8 with modernui 1 takes the regular defaults.
    struct {
        const char *document;
        std::vector<double> pair;
        double single;
    } cases[] = {
        {R"({"boxes": []})", {5, 6}, 7},
        {R"({"appversion": {"major": 5, "modernui": 0}})", {5, 6}, 7},
        {R"({"appversion": {"major": 8, "modernui": 1}})", {0, 0}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.document);
        t_dictionary *pd = dictionary_fromjson(c.document);
        t_dictionary *box = dictionary_new();
        {
            // Its block ends before pd is freed below, so "#PD" is not left pointing at a freed
            // dictionary.
            loading_document loading(pd);
            dictionary_copyunique_defaults(box, proto_class());
        }
        EXPECT_EQ(numbers_of(box, "pair"), c.pair);
        EXPECT_EQ(numbers_of(box, "single"), std::vector<double>{c.single});
        // Two atoms are held as an atom array.
        object *pair = nullptr;
        dictionary_getobject(box, Y("pair"), &pair);
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(object_classname(pair), Y("atomarray"));
        object_free(box);
        object_free(pd);
    }
}

TEST(Prototypes, ALoadingPatchersOverrideTakesThePlaceOfTheClassPrototype) {
    recorder *p = make_recorder();
    // Only fontsize is in the override. The box then gets 30 and no "corner", which shows that the
    // class prototype is replaced as a whole and not merged.
    t_dictionary *override_proto = dictionary_fromjson(R"({"fontsize": 30.0})");
    p->override_proto = override_proto;
    void *before = Y("#P")->binding;
    Y("#P")->binding = p;
    t_dictionary *box = dictionary_new();
    dictionary_copyunique_defaults(box, proto_class());
    // With no override the same patcher leads back to the class prototype, so plain gets fontsize
    // 12.
    p->override_proto = nullptr;
    t_dictionary *plain = dictionary_new();
    dictionary_copyunique_defaults(plain, proto_class());
    Y("#P")->binding = before;

    EXPECT_EQ(numbers_of(box, "fontsize"), (std::vector<double>{30}));
    EXPECT_FALSE(dictionary_hasentry(box, Y("corner")));
    EXPECT_EQ(numbers_of(plain, "fontsize"), (std::vector<double>{12}));
    object_free(plain);
    object_free(box);
    object_free(override_proto);
    object_free(p);
}

TEST(Prototypes, ADefaultThatCannotBeClonedIsReportedAndLeftEmpty) {
    static qorclass *odd = [] {
        // A separate class, because the test puts an entry into the prototype itself, which would
        // otherwise show in the other prototype tests.
        qorclass *k = class_new("bt.oddproto", as_method(proto_new), nullptr, sizeof(object), nullptr, 0);
        class_register(Y("nobox"), k);
        return k;
    }();
    recorder *unclonable = make_recorder();
    t_dictionary *proto = dictionary_prototypefromclass(odd);
    // The prototype only refers to the recorder; the test keeps ownership and frees it at the end.
    dictionary_appendobject_flags(proto, Y("thing"), &unclonable->ob, DICTIONARY_FLAG_REFERENCE);
    t_dictionary *box = dictionary_new();
    console heard;
    {
        core_table_scope scope(&heard);
        dictionary_copyunique_defaults(box, odd);
    }
    EXPECT_TRUE(heard.heard("dictionary_copyunique_defaults_cb: non-clonable entity for key thing; class is bt.recorder"));
    EXPECT_TRUE(dictionary_hasentry(box, Y("thing")));
    // Starts as a non-null marker, so that reading nullptr afterwards proves the entry was read
    // and holds nothing.
    object *held = reinterpret_cast<object *>(1);
    dictionary_getobject(box, Y("thing"), &held);
    EXPECT_EQ(held, nullptr);
    object_free(box);
    // Takes the entry out without freeing the object. It has to happen before the recorder is
    // freed, or the class prototype would keep a dead pointer.
    dictionary_chuckentry(proto, Y("thing"));
    object_free(unclonable);
}

// --- Patcher attributes from box arguments ------------------------------------------------------

TEST(PatcherAttrArgs, GroupsSetThePatchersAttributes) {
    install_patcher_standins();
    // An empty gridsize means that the attribute must keep the value it had, not that it becomes
    // empty.
    struct {
        const char *name;
        std::vector<atom> args;
        std::string title;
        std::vector<double> gridsize;
    } cases[] = {
        {"two groups", {S("@patcherattr"), S("gridsize"), F(8), F(9), S("@patcherattr"), S("title"), S("foo")},
         "foo", {8, 9}},
        {"a final @patcherattr", {S("@patcherattr"), S("title"), S("foo"), S("@patcherattr")}, "foo", {}},
        {"an @-word ends a group", {S("@patcherattr"), S("title"), S("foo"), S("@gridsize"), L(3), L(4)}, "foo", {}},
        {"alone at the end", {L(1), L(2), S("@patcherattr")}, "", {}},
        {"no name", {S("@patcherattr"), L(5), S("title")}, "", {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        object *p = make_patcher();
        ASSERT_NE(p, nullptr);
        t_dictionary *before = dictionary_new();
        // The starting gridsize is read from the patcher, so the test does not depend on what that
        // default is.
        dictionary_appendattribute(before, Y("gridsize"), Y("gridsize"), p);
        // In "an @-word ends a group", title takes foo and stops at "@gridsize", whose 3 4 then
        // sets nothing, since it is "@patcherattr" that opens a group. In "no name" a number
        // stands where the attribute name belongs, so the group is passed over.
        jpatcher_process_patcherattr_args(p, static_cast<long>(c.args.size()), c.args.data());
        symbol *title = object_attr_getsym(p, Y("title"));
        EXPECT_EQ(title ? std::string(title->name) : std::string(), c.title);
        t_dictionary *after = dictionary_new();
        dictionary_appendattribute(after, Y("gridsize"), Y("gridsize"), p);
        if (c.gridsize.empty())
            EXPECT_EQ(numbers_of(after, "gridsize"), numbers_of(before, "gridsize"));
        else
            EXPECT_EQ(numbers_of(after, "gridsize"), c.gridsize);
        object_free(after);
        object_free(before);
        object_free(p);
    }
}

}  // namespace
