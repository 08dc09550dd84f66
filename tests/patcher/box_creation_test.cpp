// Putting boxes and cords into a patcher: "newobject" with a dictionary or a
// message, its forms for code, the legacy box messages, the new-objects log,
// and the cord messages "connect", "fasten", "disconnect" and "lcolor".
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
using ::testing::ElementsAre;

namespace {

// "metro" for the object box's text: one inlet and one outlet, nothing more
// but a count of those alive.
struct metro_object {
    object ob;
    void *out;
};
// Goes up in metro_new and down in metro_free. It runs on across tests, so a test notes its value
// beforehand and compares with that, not with zero.
long g_metros = 0;
// Declared ahead because the two need each other: metro_class names metro_new as the constructor,
// and metro_new allocates from metro_class.
void *metro_new(symbol *, long, atom *);
void metro_free(metro_object *) { --g_metros; }
qorclass *metro_class() {
    // The static local builds and registers the class on the first call; later calls return the
    // same pointer, so SetUp can call this before each test without registering "metro" twice.
    static qorclass *c = [] {
        qorclass *k = class_new("metro", as_method(metro_new), as_method(metro_free), sizeof(metro_object), nullptr,
                                ARG_ATOMS, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}
void *metro_new(symbol *, long, atom *) {
    auto *x = static_cast<metro_object *>(object_alloc(metro_class()));
    x->out = outlet_new(x, nullptr);
    ++g_metros;
    return x;
}

// Turns the atoms in the box's binbuf back into one string. A null box or one with no binbuf gives
// an empty string, so a failed creation shows up as a text mismatch and not as a crash.
std::string text_of(t_jbox *b) {
    if (!b || !b->b_binbuf) return "";
    long size = 0;
    char *text = nullptr;
    atom_gettext(static_cast<long>(b->b_binbuf->a_argc), b->b_binbuf->a_argv, &size, &text, 0);
    std::string s = text ? text : "";
    if (text) sysmem_freeptr(text);
    return s;
}

// Reads an attribute's atoms as doubles, so integer and float attributes compare the same way. The
// getter allocates the atom array, which is freed here; an attribute with no values gives an empty
// vector.
std::vector<double> doubles(object *o, const char *attr) {
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(o, gensym(attr), &ac, &av);
    std::vector<double> v;
    for (long i = 0; i < ac; ++i) v.push_back(atom_getfloat(av + i));
    if (av) sysmem_freeptr(av);
    return v;
}

class Creating : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        metro_class();
        p = make_patcher();
    }
    void TearDown() override {
        object_free(p);
        // Symbols are global and outlive the fixture. Some tests bind "#P" to the patcher, so the
        // binding is cleared lest the next test start with a pointer to a freed one.
        gensym("#P")->binding = nullptr;
    }
    // "newobject" with a dictionary from JSON: the method result and the object made.
    std::pair<long, object *> newobject(const std::string &json, t_dictionary **kept = nullptr) {
        // Sends the parsed dictionary as the single argument. With kept given, the dictionary
        // passes to the caller, who must free it; otherwise it is freed once the call has
        // returned.
        t_dictionary *d = dictionary_fromjson(json.c_str());
        EXPECT_NE(d, nullptr);
        atom a = O(d), rv = O(nullptr);
        const long err = object_method_typed(p, gensym("newobject"), 1, &a, &rv);
        if (kept)
            *kept = d;
        else
            object_free(d);
        return {err, atom_getobj(&rv)};
    }
    // The result comes back as a long because some messages answer a status such as 0 or -1 and
    // others a box, which the caller casts back.
    long send(const char *selector, std::vector<atom> av) {
        return reinterpret_cast<long>(typedmess(p, gensym(selector), static_cast<short>(av.size()), av.data()));
    }
    // Positions count from 0 at the newest box, so with two boxes nth(1) is the one made first.
    t_jbox *nth(long i) { return reinterpret_cast<t_jbox *>(jpatcher_getnthobject(p, i)); }
    object *p = nullptr;
};

// --- newobject and its forms ----------------------------------------------------------------------

TEST_F(Creating, NewobjectFromAtomsMakesAnObjectBoxOfTheText) {
    atom av[] = {S("metro"), L(100)};
    auto *b = reinterpret_cast<t_jbox *>(newobject_fromatoms(p, 2, av));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_classname(b), gensym("newobj"));
    EXPECT_EQ(text_of(b), "metro 100");
    EXPECT_EQ(object_classname(jbox_getobject(b)), gensym("metro"));
    EXPECT_EQ(jpatcher_get_count(p), 1);

    // With "newobj" first the rest are attribute arguments; the text may
    // come as its words or as one quoted symbol ("script newobject newobj
    // @text \"metro 5\""), which is the text itself, not a class name.
    const std::vector<std::vector<atom>> texts = {{S("newobj"), S("@text"), S("metro"), L(5)},
                                                  {S("newobj"), S("@text"), S("metro 5")}};
    for (std::vector<atom> attrs : texts) {
        auto *c = reinterpret_cast<t_jbox *>(newobject_fromatoms(p, static_cast<long>(attrs.size()), attrs.data()));
        ASSERT_NE(c, nullptr) << attrs.size();
        EXPECT_EQ(text_of(c), "metro 5") << attrs.size();
        EXPECT_EQ(object_classname(jbox_getobject(c)), gensym("metro")) << attrs.size();
    }

    // av still points at two valid atoms; the count of 0 alone decides, and no box is added. The
    // total stays 3: one from the plain text and one from each of the two attribute forms.
    EXPECT_EQ(newobject_fromatoms(p, 0, av), nullptr);
    EXPECT_EQ(jpatcher_get_count(p), 3);
}

TEST_F(Creating, NewobjectSprintfWrapsTheDescription) {
    auto *b = reinterpret_cast<t_jbox *>(
        newobject_sprintf(p, "@qorclass newobj @text \"metro %d\" @patching_position %d %d", 250, 30, 40));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(text_of(b), "metro 250");
    EXPECT_THAT(doubles(&b->b_ob, "patching_position"), ElementsAre(30, 40));
}

TEST_F(Creating, NewobjectWithADictionaryMovesTheBoxByThePasteOffset) {
    // The offset is added to the corner only: 10 + 5 = 15 and 20 + 7 = 27, while the width 60 and
    // height 22 stay as given.
    jpatcher_setoffset(p, 5, 7);
    auto [err, o] = newobject(R"({"box": {"qorclass": "NEWOBJ", "text": "metro",
                                "patching_rect": [10, 20, 60, 22]}})");
    EXPECT_EQ(err, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(object_classname(o), gensym("newobj"));  // found ignoring case
    EXPECT_THAT(doubles(o, "patching_rect"), ElementsAre(15, 27, 60, 22));
}

TEST_F(Creating, ADictionaryClassSeesThePatcherOnlyWhileItIsMade) {
    t_dictionary *kept = nullptr;
    auto [err, o] = newobject(R"({"qorclass": "newobj", "text": "metro"})", &kept);
    EXPECT_EQ(err, 0);
    EXPECT_NE(o, nullptr);
    EXPECT_FALSE(dictionary_hasentry(kept, gensym("#P")));
    object_free(kept);
    EXPECT_EQ(gensym("#P")->binding, nullptr);
}

TEST_F(Creating, ABoxThatCannotBeMadeAsksForAPlaceholderAtItsPosition) {
    t_dictionary *kept = nullptr;
    auto [err, o] = newobject(R"({"box": {"qorclass": "pb.nowhere", "patching_position": [40, 60]}})", &kept);
    // box is borrowed from kept, as are the atoms read from it, so only kept is freed, and only
    // after the numbers are copied into rect.
    t_dictionary *box = nullptr;
    dictionary_getdictionary(kept, gensym("box"), reinterpret_cast<object **>(&box));
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(box, gensym("patching_rect"), &ac, &av), 0);
    std::vector<double> rect;
    for (long i = 0; i < ac; ++i) rect.push_back(atom_getfloat(av + i));
    // The 40 and 60 come from patching_position, and 100 by 20 is the size filled in when none is
    // given. The rect is written into the caller's own dictionary.
    EXPECT_THAT(rect, ElementsAre(40, 60, 100, 20));
    // atom_getfloat would convert an integer without a sign of it, so the stored type is checked
    // separately.
    EXPECT_EQ(atom_gettype(av + 2), ATOM_FLOAT);
    object_free(kept);
    // Without a placeholder there is no box, and that is a failure.
    if (!o) {
        EXPECT_NE(err, 0);
    }
}

// A class of objects that object boxes hold, named as a box's class where
// "newobj" belongs, makes no box: the object it made goes, and what comes
// back is a box of the patcher (the placeholder) or nothing, never the
// object itself.
TEST_F(Creating, AnObjectClassNamedAsTheBoxsClassMakesNoBoxOfItself) {
    const long metros = g_metros;
    auto [err, o] = newobject(R"({"box": {"qorclass": "metro", "patching_rect": [10, 20, 60, 22]}})");
    EXPECT_EQ(g_metros, metros) << "the object made is not left behind";
    if (o) {
        EXPECT_EQ(err, 0);
        EXPECT_NE(object_classname(o), gensym("metro"));
        EXPECT_EQ(jpatcher_get_count(p), 1);
        EXPECT_EQ(reinterpret_cast<object *>(nth(0)), o);
    } else {
        EXPECT_NE(err, 0);
        EXPECT_EQ(jpatcher_get_count(p), 0);
    }
}

TEST_F(Creating, NewobjectRefusesWhatNamesNoClass) {
    for (const char *json : {R"({"box": {"text": "metro"}})", R"({"box": {"qorclass": ""}})", R"({})"}) {
        auto [err, o] = newobject(json);
        EXPECT_NE(err, 0) << json;
        EXPECT_EQ(o, nullptr) << json;
    }
    // A refusal leaves the patcher as it was: after three failed calls there is still no box.
    EXPECT_EQ(jpatcher_get_count(p), 0);
}

TEST_F(Creating, NewobjectWithAMessageTakesOnlyAnObjectItMade) {
    std::vector<atom> legacy = {S("newobj"), L(10), L(20), L(60), L(0), S("metro"), L(3)};
    atom rv = O(nullptr);
    EXPECT_EQ(object_method_typed(p, gensym("newobject"), static_cast<long>(legacy.size()), legacy.data(), &rv), 0);
    auto *b = reinterpret_cast<t_jbox *>(atom_getobj(&rv));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(text_of(b), "metro 3");

    // "connect" answers a number, never an object.
    std::vector<atom> cord = {S("connect"), L(0), L(0), L(0), L(0)};
    // Emptied first, since rv still holds the box from the previous call and would hide a missing
    // answer.
    rv = O(nullptr);
    EXPECT_NE(object_method_typed(p, gensym("newobject"), 5, cord.data(), &rv), 0);
    EXPECT_EQ(atom_getobj(&rv), nullptr);
}

// --- Legacy box messages --------------------------------------------------------------------------

TEST_F(Creating, LegacyObjectBoxMessagesPlaceTheBoxAndKeepTheText) {
    // The pointer to the box comes back as the message's result. The first two numbers are the
    // position, and the words after the fourth number become the text.
    auto *b = reinterpret_cast<t_jbox *>(send("newobj", {L(10), L(20), L(60), L(0), S("metro"), L(7)}));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(text_of(b), "metro 7");
    EXPECT_THAT(doubles(&b->b_ob, "patching_position"), ElementsAre(10, 20));
    // "user" names the class itself.
    auto *c = reinterpret_cast<t_jbox *>(send("user", {S("newobj"), L(30), L(40), L(60), L(0), S("metro")}));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(text_of(c), "metro");
    EXPECT_THAT(doubles(&c->b_ob, "patching_position"), ElementsAre(30, 40));
    EXPECT_EQ(gensym("#P")->binding, nullptr);
}

TEST_F(Creating, LegacyArgumentPreparation) {
    // A result of -1 means the arguments are refused; classname and count are then not read.
    // Otherwise count is the number of atoms prepared, the leading patcher or dictionary included.
    struct row {
        const char *selector;
        std::vector<atom> args;
        long result;
        const char *classname;
        long count;
    };
    // For example, "user metro 1" yields two atoms, the patcher or its dictionary and then the
    // argument, while "user com 1 2" yields four: that first atom, "twobytecomment" and the two
    // numbers. "user 3" is refused because a class name must come first.
    const row rows[] = {
        {"user", {S("metro"), L(1)}, 0, "metro", 2},
        {"user", {L(3)}, -1, nullptr, 0},
        {"user", {S("com"), L(1), L(2)}, 0, "comment", 4},
        {"vpicture", {L(1)}, 0, "fpic", 2},
        {"newobj", {L(1), L(2), L(3), L(0), S("metro")}, 0, "newobj", 1},
    };
    for (const row &r : rows) {
        symbol *cls = gensym(r.selector);
        long ac = 0;
        atom *av = nullptr;
        std::vector<atom> args = r.args;
        EXPECT_EQ(jpatcher_newinstance_prepareargs(p, &cls, static_cast<long>(args.size()), args.data(), &ac, &av),
                  r.result)
            << r.selector;
        if (r.result != 0) continue;
        EXPECT_EQ(cls, gensym(r.classname)) << r.selector;
        EXPECT_EQ(ac, r.count) << r.selector;
        if (std::string(r.classname) == "comment") {
            EXPECT_EQ(atom_getsym(av + 1), gensym("twobytecomment"));
        }
        if (std::string(r.classname) == "newobj") {
            // For an object box the five arguments become a single dictionary, hence a count of 1.
            // It is freed on its own here, because freeing av below releases only the atom array.
            auto *d = reinterpret_cast<t_dictionary *>(atom_getobj(av));
            EXPECT_TRUE(dictionary_hasentry(d, gensym("patching_rect")));
            object_free(d);
        } else if (t_dictionary *d = object_dictionaryarg(1, av)) {
            // A class made from its dictionary alone gets one holding "#P".
            object *patcher = nullptr;
            dictionary_getobject(d, gensym("#P"), &patcher);
            EXPECT_EQ(patcher, p) << r.selector;
            object_free(d);
        } else {
            EXPECT_EQ(atom_getobj(av), p);
        }
        sysmem_freeptr(av);
    }
    // With "_preset" bound, a request for the class "preset" is refused with -1. The symbol is
    // global and TearDown clears only "#P", so the test unbinds it itself.
    gensym("_preset")->binding = p;
    symbol *preset = gensym("preset");
    long ac = 0;
    atom *av = nullptr;
    EXPECT_EQ(jpatcher_newinstance_prepareargs(p, &preset, 0, nullptr, &ac, &av), -1);
    gensym("_preset")->binding = nullptr;
}

// A legacy object line packs a font number above a legacy size. A patcher
// without a legacy font setting names the box's font after the number, as the
// legacy font table the graphics layer publishes does ("Arial" for a number
// it does not name, or while it publishes none), and keeps the line's size.
TEST_F(Creating, ALegacyObjectLinesFontIsNamedByItsNumber) {
    symbol *const published = gensym("fontinfo_getname");
    // Saved and put back at the end, because the symbol is global and later tests would otherwise
    // get their font names from this test's table.
    void *before = published->binding;
    t_fontinfo_getname table = [](long number) -> symbol * { return number == 3 ? gensym("Geneva") : nullptr; };
    // What may stand under the name: nothing, the table, or an object a patch
    // bound there (a receive of that name), which is no table.
    enum bound { none, the_table, an_object };
    struct row {
        bound publish;
        long number;
        const char *name;
    };
    for (const row &r : {row{none, 3, "Arial"}, row{the_table, 3, "Geneva"}, row{the_table, 7, "Arial"},
                         row{an_object, 3, "Arial"}}) {
        SCOPED_TRACE(testing::Message() << "published " << r.publish << ", font " << r.number);
        published->binding = r.publish == the_table   ? reinterpret_cast<void *>(table)
                             : r.publish == an_object ? static_cast<void *>(p)
                                                      : nullptr;
        // The name is checked by three routes that must agree: a font made from the number,
        // jpatcher_getboxfont, and the dictionary built from a legacy line.
        t_jfont *font = jfont_create_from_qorfont(static_cast<short>(r.number), 12);
        EXPECT_EQ(jfont_get_family(font), gensym(r.name));
        jfont_destroy(font);
        double size = -1;
        symbol *name = nullptr;
        EXPECT_EQ(jpatcher_getboxfont(p, r.number, &size, &name), r.number);
        EXPECT_EQ(name, gensym(r.name));
        EXPECT_EQ(size, -1);  // left to the caller
        EXPECT_EQ(jpatcher_getboxfont(nullptr, r.number, nullptr, &name), r.number);
        EXPECT_EQ(name, gensym(r.name));

        t_dictionary *d = dictionary_new();
        // Added as a reference, so that freeing the dictionary at the end of the round does not
        // free the patcher with it.
        dictionary_appendobject_flags(d, gensym("#P"), p, DICTIONARY_FLAG_REFERENCE);
        // The shift binds tighter than the or: for number 3 the atom is 3 * 65536 + 9 = 196617.
        // The upper part gives the font name and the low part the size 9 checked below.
        std::vector<atom> line = {L(10), L(20), L(60), L(r.number << 16 | 9), S("metro")};
        EXPECT_EQ(jnewobj_stdargs(d, gensym("newobj"), static_cast<long>(line.size()), line.data()), 0);
        symbol *fontname = nullptr;
        EXPECT_EQ(dictionary_getsym(d, gensym("fontname"), &fontname), 0);
        EXPECT_EQ(fontname, gensym(r.name));
        double fontsize = 0;
        EXPECT_EQ(dictionary_getfloat(d, gensym("fontsize"), &fontsize), 0);
        EXPECT_EQ(fontsize, 9);
        object_free(d);
    }
    // The loop above uses only EXPECT checks, so this line is reached after a mismatch too. An
    // ASSERT inside it would return early and leave the test's binding in place.
    published->binding = before;
}

TEST_F(Creating, ALegacyTextIsEvaluatedIntoThePatcher) {
    t_binbuf *b = binbuf_new();
    // The cord line counts from the newest box: pt.pass, made last, is 0 and metro is 1, so
    // "connect 1 0 0 0" runs from metro to pt.pass.
    std::string text = "#P newex 10 20 60 0 metro 4; #P newex 10 60 60 0 pt.pass; #P connect 1 0 0 0;";
    char *buf = text.data();
    binbuf_text(b, &buf, static_cast<long>(text.size()));
    EXPECT_EQ(jpatcher_pastefrombinbuf(p, b, 0), 0);
    freeobject(reinterpret_cast<object *>(b));
    ASSERT_EQ(jpatcher_get_count(p), 2);
    EXPECT_EQ(text_of(nth(1)), "metro 4");
    auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(p));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->box1, nth(1));
    EXPECT_EQ(gensym("#P")->binding, nullptr);
}

// What the text's "#N" lines make and no patcher takes does not outlive the
// paste; the patcher pasted into, which its "vpatcher" line takes, stays.
TEST_F(Creating, APastedLegacyTextLeavesOnlyWhatThePatcherTakes) {
    const long before = g_metros;
    t_binbuf *b = binbuf_new();
    // Three metros come from "#N" lines, one from the first and two from "metro, metro", where the
    // comma starts a second message. The fourth, "metro 4", belongs to a box. Only that one may be
    // left, so the count ends at before + 1.
    std::string text = "#N metro; #N vpatcher 0 0 100 100; #N metro, metro; #P newobj 10 20 60 0 metro 4; "
                       "#N vpatcher 0 0 50 50; #P pop; #P pop;";
    char *buf = text.data();
    binbuf_text(b, &buf, static_cast<long>(text.size()));
    EXPECT_EQ(jpatcher_pastefrombinbuf(p, b, 1), 0);
    freeobject(reinterpret_cast<object *>(b));
    ASSERT_EQ(object_classname(p), gensym("jpatcher"));
    ASSERT_EQ(jpatcher_get_count(p), 1);
    EXPECT_EQ(text_of(nth(0)), "metro 4");
    EXPECT_EQ(g_metros, before + 1) << "only the box's metro";
}

TEST_F(Creating, PopEndsASubpatcherDefinition) {
    gensym("#P")->binding = p;
    object *sub = make_patcher({L(0), L(0), L(200), L(100)});
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(gensym("#P")->binding, sub);  // boxes of the definition go into it
    // "pop" answers the subpatcher it closes and binds "#P" to the outer patcher again. The
    // subpatcher is then the test's to free.
    EXPECT_EQ(typedmess(sub, gensym("pop"), 0, nullptr), sub);
    EXPECT_EQ(gensym("#P")->binding, p);
    object_free(sub);
}

// --- The new-objects log and hidden boxes ---------------------------------------------------------

TEST_F(Creating, TheLogHoldsWhatWasMadeWhileItRan) {
    atom first[] = {S("metro")};
    newobject_fromatoms(p, 1, first);
    long n = 0;
    atom *av = nullptr;
    EXPECT_EQ(jpatcher_getnewobjects(p, &n, &av), -1);
    jpatcher_beginlognewobjects(p);
    object *a = newobject_fromatoms(p, 1, first);
    object *b = newobject_fromatoms(p, 1, first);
    ASSERT_EQ(jpatcher_getnewobjects(p, &n, &av), 0);
    ASSERT_EQ(n, 2);
    // Logged boxes come in the order they were made, the reverse of the patcher's own list, where
    // the newest is first.
    EXPECT_EQ(atom_getobj(av), a);
    EXPECT_EQ(atom_getobj(av + 1), b);
    // Only the atom array is released; the boxes in it still belong to the patcher.
    sysmem_freeptr(av);
    EXPECT_EQ(jpatcher_getnewobjectssize(p), 2);
    jpatcher_endlognewobjects(p);
    EXPECT_EQ(jpatcher_getnewobjects(p, &n, &av), -1);
}

// A box freed while the log runs leaves it: the log never hands out a freed box.
TEST_F(Creating, AFreedBoxLeavesTheLog) {
    jpatcher_beginlognewobjects(p);
    atom text[] = {S("metro")};
    object *a = newobject_fromatoms(p, 1, text);
    object *b = newobject_fromatoms(p, 1, text);
    auto logged = [&] {
        std::vector<object *> out;
        long n = 0;
        atom *av = nullptr;
        if (jpatcher_getnewobjects(p, &n, &av) != 0) return out;
        for (long i = 0; i < n; ++i) out.push_back(atom_getobj(av + i));
        sysmem_freeptr(av);
        return out;
    };
    EXPECT_THAT(logged(), ElementsAre(a, b));
    object_free(a);
    EXPECT_THAT(logged(), ElementsAre(b));
    object_free(b);
    EXPECT_TRUE(logged().empty());
    jpatcher_endlognewobjects(p);
}

TEST_F(Creating, HiddenMakesBoxesAndCordsHiddenForOneMessage) {
    // The rest of the message is itself a message, here "newex" with its arguments, and its result
    // is passed back as the result of "hidden".
    auto *a = reinterpret_cast<t_jbox *>(send("hidden", {S("newex"), L(0), L(0), L(60), L(0), S("pt.pass")}));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->b_hidden, 1);
    t_jbox *b = make_newobj(p, "pt.pass");
    EXPECT_EQ(b->b_hidden, 0);
    EXPECT_EQ(send("hidden", {S("connect"), O(a), L(0), O(b), L(0)}), 0);
    auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(p));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->hidden, 1);
}

// --- Cords ----------------------------------------------------------------------------------------

class Cording : public Creating {
protected:
    void SetUp() override {
        // The base SetUp comes first because it makes p, which the boxes go into. The order of the
        // next two lines matters as well: newer, made last, gets position 0 in the box list and
        // older position 1.
        Creating::SetUp();
        older = make_newobj(p, "pt.pass", 10, 10);
        newer = make_newobj(p, "pt.pass", 10, 100);
        ASSERT_TRUE(older && newer);
    }
    long cords() {
        long n = 0;
        for (object *l = jpatcher_get_firstline(p); l; l = object_attr_getobj(l, gensym("nextline"))) ++n;
        return n;
    }
    // A new cord goes to the front of the list, so right after a "connect" this is the cord just
    // made.
    t_jpatchline *first() { return reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(p)); }
    t_jbox *older = nullptr, *newer = nullptr;
};

TEST_F(Cording, ConnectMakesOneCordPerFourEnds) {
    EXPECT_EQ(send("connect", {O(older), L(0), O(newer), L(0)}), 0);
    EXPECT_EQ(send("connect", {O(older), L(0), O(newer), L(0)}), -1);
    EXPECT_EQ(cords(), 1);
    // Sends a value out of the object in older. Receiving "int 4" once shows that the refused
    // second connect left no extra cord behind.
    object_method_parse(older->b_firstin, gensym("emit"), "4", nullptr);
    EXPECT_THAT(got_by(newer), ElementsAre("int 4"));
}

TEST_F(Cording, IntegerBoxAtomsAreBoxListPositions) {
    // The newest box is first in the list.
    EXPECT_EQ(send("connect", {L(0), L(0), L(1), L(1)}), 0);
    ASSERT_NE(first(), nullptr);
    EXPECT_EQ(first()->box1, newer);
    EXPECT_EQ(first()->box2, older);
    EXPECT_EQ(first()->inletnum, 1);
    EXPECT_EQ(send("connect", {L(0), L(0), L(2), L(0)}), -1);  // no third box
    EXPECT_EQ(cords(), 1);
}

TEST_F(Cording, ConnectRefusesOtherShapes) {
    console posts;
    core_table_scope scope(&posts);
    // The rows fail for different reasons: too few atoms, a float as the outlet, a name where a
    // box belongs, and a word where the fifth atom must be a number.
    const std::vector<std::vector<atom>> bad = {
        {L(0), L(0), L(1)},
        {L(0), F(0.5), L(1), L(0)},
        {S("a"), L(0), L(1), L(0)},
        {L(0), L(0), L(1), L(0), S("red")},
    };
    for (const auto &args : bad) EXPECT_EQ(send("connect", args), -1);
    long invalid = 0;
    for (const std::string &line : posts.lines()) invalid += line.find("patcher: connect: invalid arguments") != std::string::npos;
    EXPECT_EQ(invalid, 4);
    EXPECT_EQ(cords(), 0);
}

TEST_F(Cording, AFifthAtomColoursOrHidesTheCord) {
    // Colour index 7: the palette's entry 6.
    EXPECT_EQ(send("connect", {O(newer), L(0), O(older), L(0), L(7)}), 0);
    t_jrgba yellow{};
    set_jrgba_from_boxcolor_index(6, &yellow);
    EXPECT_THAT(doubles(&first()->ob, "patchlinecolor"), ElementsAre(yellow.red, yellow.green, yellow.blue, yellow.alpha));
    EXPECT_EQ(first()->hidden, 0);
    // Uses inlet 1 because a cord with the same four ends would be refused. A fifth atom of -1
    // hides the cord, where the 7 above coloured it.
    EXPECT_EQ(send("connect", {O(newer), L(0), O(older), L(1), L(-1)}), 0);
    EXPECT_EQ(first()->hidden, 1);
}

TEST_F(Cording, FastenSetsMidpointsInPairs) {
    // After the four ends come (200, 300) and (400, 500). The final 7 has no partner and is
    // dropped, so four numbers remain.
    EXPECT_EQ(send("fasten", {O(older), L(0), O(newer), L(0), L(200), L(300), L(400), L(500), L(7)}), 0);
    ASSERT_EQ(cords(), 1);
    EXPECT_THAT(doubles(&first()->ob, "midpoints"), ElementsAre(200, 300, 400, 500));
    // A failed connection sets nothing.
    EXPECT_EQ(send("fasten", {O(older), L(0), O(newer), L(0), L(1), L(2)}), -1);
    EXPECT_EQ(cords(), 1);
}

TEST_F(Cording, LcolorRecolorsOnlyTheLastCordMade) {
    // Made with the helper and not with the message, so there is no last cord for "lcolor" to act
    // on yet.
    t_jpatchline *plain = connect(p, older, 0, newer, 0);
    ASSERT_NE(plain, nullptr);
    const std::vector<double> before = doubles(&plain->ob, "patchlinecolor");
    send("lcolor", {L(1)});
    EXPECT_EQ(doubles(&plain->ob, "patchlinecolor"), before);

    EXPECT_EQ(send("connect", {O(older), L(0), O(newer), L(1)}), 0);
    send("lcolor", {L(1)});
    EXPECT_THAT(doubles(&first()->ob, "patchlinecolor"), ElementsAre(0.6667, 0.6667, 0.6667, 1.0));
    send("lcolor", {L(0)});
    EXPECT_EQ(first()->owncolor, 0);
    // A freed last cord is forgotten.
    object_free(first());
    // plain is now the first cord in the list, so an unchanged colour shows that "lcolor" goes by
    // the cord it remembers and not by list position.
    send("lcolor", {L(1)});
    EXPECT_EQ(doubles(&plain->ob, "patchlinecolor"), before);
}

TEST_F(Cording, DisconnectAndSendpatchlineFindTheCordByItsEnds) {
    EXPECT_EQ(send("connect", {O(older), L(0), O(newer), L(1)}), 0);
    t_jpatchline *l = first();
    atom ends[] = {O(older), L(0), O(newer), L(1)};
    EXPECT_EQ(jpatcher_findline(l, ends), 1);
    atom other[] = {O(older), L(0), O(newer), L(0)};
    EXPECT_EQ(jpatcher_findline(l, other), 0);
    // The first four atoms pick the cord, and the rest, "hidden 1", is applied to it.
    EXPECT_EQ(send("sendpatchline", {O(older), L(0), O(newer), L(1), S("hidden"), L(1)}), 0);
    EXPECT_EQ(l->hidden, 1);
    EXPECT_EQ(jpatcher_linefromobjects(p, older->b_firstin, newer->b_firstin, 0, 99), l);
    EXPECT_EQ(send("disconnect", {O(older), L(0), O(newer), L(0)}), -1);
    EXPECT_EQ(send("disconnect", {O(older), L(0), O(newer), L(1)}), 0);
    EXPECT_EQ(cords(), 0);
    EXPECT_EQ(send("disconnect", {O(older), L(0), O(newer), L(1)}), -1);
}

TEST_F(Cording, NewpatchlineAndRestorelinesMakeCordsFromDictionaries) {
    const std::string json = std::string("{\"patchline\": {\"source\": [\"") + older->b_id->name +
                             "\", 0], \"destination\": [\"" + newer->b_id->name + "\", 1]}}";
    t_dictionary *d = dictionary_fromjson(json.c_str());
    atom a = O(d), rv = O(nullptr);
    EXPECT_EQ(object_method_typed(p, gensym("newpatchline"), 1, &a, &rv), 0);
    EXPECT_EQ(atom_getobj(&rv), &first()->ob);
    // Frees the cord first, since restoring it from the same dictionary would otherwise ask for a
    // second cord with the same four ends.
    object_free(first());
    EXPECT_EQ(jpatcher_restorelines(p, 1, &a), 0);
    EXPECT_EQ(cords(), 1);
    object_free(d);
    EXPECT_EQ(jpatcher_connectobj(p, newer, 0, older, 0, 0, 0, 1), 0);
    EXPECT_EQ(first()->hidden, 1);
    EXPECT_EQ(jpatcher_doconnectobj(p, nullptr, 0, older, 0), nullptr);
}

TEST_F(Cording, CordsBecomeTheirSavedDictionariesAtTheirPositions) {
    t_jpatchline *l = connect(p, older, 0, newer, 1);
    ASSERT_NE(l, nullptr);
    t_dictionary *moniker = jpatcher_monikerforobject(p, &l->ob);
    // Two entries stand for the same cord, one as its moniker and one as the cord itself; the box
    // and the number 3 are there to be passed over.
    atom given[] = {O(newer), O(moniker), O(l), L(3)};
    atom *out = nullptr;
    ASSERT_EQ(jpatcher_linestodictionaries(p, 4, given, &out), 0);
    // The output keeps the places of the input: a slot whose entry is no cord is marked ATOM_NONE,
    // so slot i answers given[i].
    EXPECT_EQ(atom_gettype(out), ATOM_NONE);
    EXPECT_EQ(atom_gettype(out + 3), ATOM_NONE);
    for (int i : {1, 2}) {
        ASSERT_EQ(atom_gettype(out + i), ATOM_OBJ) << i;
        auto *d = reinterpret_cast<t_dictionary *>(atom_getobj(out + i));
        t_dictionary *line = nullptr;
        ASSERT_EQ(dictionary_getdictionary(d, gensym("patchline"), reinterpret_cast<object **>(&line)), 0);
        long ac = 0;
        atom *av = nullptr;
        ASSERT_EQ(dictionary_getatoms(line, gensym("destination"), &ac, &av), 0);
        EXPECT_EQ(atom_getsym(av), newer->b_id);
        EXPECT_EQ(atom_getlong(av + 1), 1);
        // Each of these slots holds a dictionary of its own that the caller frees, and the array
        // itself is freed after them.
        object_free(d);
    }
    sysmem_freeptr(out);
    object_free(moniker);
    EXPECT_EQ(jpatcher_linestodictionaries(p, 0, given, &out), -1);
}

}  // namespace
