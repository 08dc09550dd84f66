// Placeholder boxes: interface boxes of missing classes keep their whole box
// dictionary, object boxes whose text made nothing hold a "jbogus"; both grow
// inlets and outlets for the cords that reach them, swallow every message
// and name themselves after what they stand for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

#include <memory>
#include <string>
#include <vector>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;

namespace {

// Reads an attribute as a list of integers. object_attr_getvalueof hands back an atom array that
// is freed here after copying. If it hands back nothing, the count stays 0 and the result is an
// empty vector.
std::vector<t_atom_long> longs_of(object *x, const char *attr) {
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(x, gensym(attr), &ac, &av);
    std::vector<t_atom_long> v;
    for (long i = 0; i < ac; ++i) v.push_back(atom_getlong(av + i));
    if (av) sysmem_freeptr(av);
    return v;
}

// A class that needs one integer to be made.
struct needs_int {
    object ob;
};
// The constructor is a plain function and needs the class to allocate from, so it is kept here.
// Being non-null also tells register_needs_int that its work is done.
qorclass *g_needs_int = nullptr;
// The value of the integer is ignored. What counts is that ARG_LONG asks for one, so that a box
// text without it is refused.
void *needs_int_new(t_atom_long) { return object_alloc(g_needs_int); }

void register_needs_int() {
    if (g_needs_int) return;
    g_needs_int = class_new("bt.needsint", as_method(needs_int_new), nullptr, sizeof(needs_int), nullptr, ARG_LONG, 0);
    class_register(gensym("box"), g_needs_int);
}

// The placeholders a test makes sit in the patcher, so no test frees them: TearDown frees the
// patcher alone.
class Placeholders : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        patcher = make_patcher();
        ASSERT_NE(patcher, nullptr);
    }
    void TearDown() override { object_free(patcher); }

    // An interface placeholder for a class of that name, made from the JSON box dictionary.
    t_jbox *ui_placeholder(const char *classname, const char *json, console *heard = nullptr) {
        // Made and freed by this helper. The placeholder works from its own copy, so the
        // dictionary can go as soon as the box exists.
        t_dictionary *d = dictionary_fromjson(json);
        EXPECT_NE(d, nullptr);
        object *b = nullptr;
        {
            // Posts go to heard only while the scope lives. The inner block ends it right after
            // the box is made, so nothing that happens later is counted. Without a console no
            // scope is opened at all.
            std::unique_ptr<core_table_scope> scope;
            if (heard) scope = std::make_unique<core_table_scope>(heard);
            b = jpatcher_makejuibogus(patcher, gensym(classname), d);
        }
        if (d) object_free(d);
        return reinterpret_cast<t_jbox *>(b);
    }

    object *patcher = nullptr;
};

// The entries cover three cases: patching_rect and id, which a box knows; steps, label and inner,
// which it does not, as a list, a symbol and a dictionary; and arguments, which is dropped. The
// adjacent literals join into a single JSON text.
constexpr const char *kMissingBox =
    R"({"qorclass": "nowhere.knob", "patching_rect": [30.0, 40.0, 80.0, 25.0], "id": "obj-7",)"
    R"( "steps": [1, 2, 3], "label": "hello", "inner": {"a": 1}, "arguments": [9, 9]})";

TEST_F(Placeholders, AnInterfaceBoxOfAMissingClassTakesItsPlaceAndSaysSo) {
    console heard;
    t_jbox *b = ui_placeholder("nowhere.knob", kMissingBox, &heard);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_classname(b), gensym("juibogus"));
    EXPECT_EQ(jbox_get_bogus(b), 1);
    EXPECT_EQ(b->b_patcher, patcher);
    EXPECT_EQ(b->b_patching_rect.x, 30.0);
    EXPECT_EQ(b->b_patching_rect.y, 40.0);
    EXPECT_EQ(b->b_patching_rect.width, 80.0);
    EXPECT_EQ(b->b_patching_rect.height, 25.0);
    EXPECT_EQ(b->b_id, gensym("obj-7"));
    // The box's own class is juibogus, so the name of the missing class lives on in this
    // attribute. Naming and saving the placeholder both yield this name.
    EXPECT_EQ(object_attr_getsym(b, gensym("realclass")), gensym("nowhere.knob"));
    EXPECT_EQ(jpatcher_get_count(patcher), 1);

    const auto posts = heard.posts();
    // Exactly one post, with the placeholder itself as its source, so the message belongs to a box
    // in the patcher.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].text, "nowhere.knob: no such object");
    EXPECT_EQ(posts[0].kind, POST_ERROR);
    EXPECT_EQ(posts[0].source, &b->b_ob);
}

TEST_F(Placeholders, EveryEntryTheBoxDoesNotKnowBecomesASavedAttribute) {
    t_jbox *b = ui_placeholder("nowhere.knob", kMissingBox);
    ASSERT_NE(b, nullptr);
    // Entries of the document that no box knows are kept with their values.
    EXPECT_EQ(longs_of(&b->b_ob, "steps"), (std::vector<t_atom_long>{1, 2, 3}));
    EXPECT_EQ(object_attr_getsym(b, gensym("label")), gensym("hello"));
    // The dictionary stays with the placeholder: the test reads it and does not free it.
    object *inner = object_attr_getobj(b, gensym("inner"));
    ASSERT_NE(inner, nullptr);
    t_atom_long a = 0;
    EXPECT_EQ(dictionary_getlong(reinterpret_cast<t_dictionary *>(inner), gensym("a"), &a), 0);
    EXPECT_EQ(a, 1);
    for (const char *key : {"steps", "label", "inner"}) {
        SCOPED_TRACE(key);
        // "bogus" marks an attribute that was made from an unknown entry, and "save" has it
        // written out again, which the saving test below depends on.
        EXPECT_EQ(object_attr_attr_getlong(b, gensym(key), gensym("bogus")), 1);
        EXPECT_EQ(object_attr_attr_getlong(b, gensym(key), gensym("save")), 1);
    }
    // The box's own entries stay the box's; "arguments" and the patcher are not kept.
    EXPECT_EQ(object_attr_attr_getlong(b, gensym("patching_rect"), gensym("bogus")), 0);
    // realclass belongs to the placeholder and did not come from the document, so it is not marked
    // as a kept entry.
    EXPECT_EQ(object_attr_attr_getlong(b, gensym("realclass"), gensym("bogus")), 0);
    EXPECT_EQ(object_attr_get(b, gensym("arguments")), nullptr);
    EXPECT_EQ(object_attr_get(b, gensym("#P")), nullptr);
}

TEST_F(Placeholders, TheCallersDictionaryIsLeftAsItWas) {
    t_dictionary *d = dictionary_fromjson(kMissingBox);
    ASSERT_NE(d, nullptr);
    // An entry added while another is removed would leave the count unchanged, so #P and realclass
    // are also looked for by name.
    const long before = static_cast<long>(dictionary_getentrycount(d));
    object *b = jpatcher_makejuibogus(patcher, gensym("nowhere.knob"), d);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(dictionary_getentrycount(d), before);
    EXPECT_FALSE(dictionary_hasentry(d, gensym("#P")));
    EXPECT_FALSE(dictionary_hasentry(d, gensym("realclass")));
    object_free(d);
    // The placeholder kept a copy: its values outlive the caller's dictionary.
    EXPECT_EQ(object_attr_getsym(b, gensym("label")), gensym("hello"));
}

TEST_F(Placeholders, WithoutADictionaryThePlaceholderStillStands) {
    console heard;
    object *b = nullptr;
    {
        core_table_scope scope(&heard);
        // With null there are no entries to keep. The name still arrives as an argument, so
        // realclass and the console message are the same as with a dictionary.
        b = jpatcher_makejuibogus(patcher, gensym("bare.thing"), nullptr);
    }
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_attr_getsym(b, gensym("realclass")), gensym("bare.thing"));
    EXPECT_TRUE(heard.heard("bare.thing: no such object"));
}

TEST_F(Placeholders, SavingWritesTheRealClassAndTheKeptEntries) {
    t_jbox *b = ui_placeholder("nowhere.knob", kMissingBox);
    ASSERT_NE(b, nullptr);
    t_dictionary *saved = dictionary_new();
    object_method(b, gensym("appendtodictionary"), saved);
    ASSERT_TRUE(dictionary_hasentry(saved, gensym("qorclass")));
    symbol *cls = nullptr;
    dictionary_getsym(saved, gensym("qorclass"), &cls);
    // The class written is the missing one and not juibogus, so the saved document names the same
    // class as the one it was made from.
    EXPECT_EQ(cls, gensym("nowhere.knob"));
    for (const char *key : {"steps", "label", "inner", "patching_rect", "id"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(dictionary_hasentry(saved, gensym(key)));
    }
    EXPECT_FALSE(dictionary_hasentry(saved, gensym("arguments")));
    // The name already went out under qorclass, so the placeholder's private attribute must not
    // appear beside it.
    EXPECT_FALSE(dictionary_hasentry(saved, gensym("realclass")));
    object_free(saved);
}

// --- Object boxes whose text made nothing -------------------------------------------------------

TEST_F(Placeholders, AnObjectBoxOfUnknownTextHoldsAPlaceholderWithOneInletAndOneOutlet) {
    t_jbox *b = make_newobj(patcher, "no.such.class 1 2", 10, 20);
    ASSERT_NE(b, nullptr);
    // Here the placeholder is the object held by the box, whereas for a missing interface class it
    // is the box itself. The bogus flag is read from the box in both cases.
    object *held = jbox_getobject(b);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(object_classname(held), gensym("jbogus"));
    EXPECT_EQ(jbox_get_bogus(b), 1);
    EXPECT_EQ(jbox_numinlets(b), 1);
    EXPECT_EQ(jbox_numoutlets(b), 1);
}

TEST_F(Placeholders, PlaceholdersGrowToTheIndexAskedForAndNeverShrink) {
    t_jbox *objectbox = make_newobj(patcher, "no.such.class");
    t_jbox *uibox = ui_placeholder("nowhere.knob", kMissingBox);
    ASSERT_TRUE(objectbox && uibox);
    for (t_jbox *b : {objectbox, uibox}) {
        SCOPED_TRACE(object_classname(b)->name);
        // An index needs every outlet up to it: outlet 3 means 0 to 3, so four, and inlet 2 below
        // means three. Asking for outlet 1 afterwards succeeds without a change, because it
        // already exists.
        EXPECT_EQ(jbogus_makeoutlet(b, 3), 0);
        EXPECT_EQ(jbox_numoutlets(b), 4);
        // The attribute is read as well, so that it cannot fall behind the real number of outlets.
        EXPECT_EQ(longs_of(&b->b_ob, "numoutlets"), (std::vector<t_atom_long>{4}));
        EXPECT_EQ(jbogus_makeinlet(b, 2), 0);
        EXPECT_EQ(jbox_numinlets(b), 3);
        EXPECT_EQ(jbogus_makeoutlet(b, 1), 0);
        EXPECT_EQ(jbox_numoutlets(b), 4);
        EXPECT_NE(jbox_getoutlet(b, 3), nullptr);
        EXPECT_NE(jbox_getinlet(b, 2), nullptr);
    }
    // A negative index and a null box are both refused with -1.
    EXPECT_EQ(jbogus_makeoutlet(objectbox, -1), -1);
    EXPECT_EQ(jbogus_makeinlet(nullptr, 0), -1);
    // A damaged file's cord to inlet 2^63 - 1 is refused, not grown toward.
    EXPECT_EQ(jbogus_makeinlet(objectbox, LONG_MAX), -1);
    // An index far below LONG_MAX is refused too, so growth has a ceiling well short of the
    // integer range.
    EXPECT_EQ(jbogus_makeoutlet(uibox, 4096), -1);
    // Still the three inlets from the loop above: a refused request leaves the count alone.
    EXPECT_EQ(jbox_numinlets(objectbox), 3);
}

TEST_F(Placeholders, CordsToMissingInletsAndOutletsGrowThePlaceholder) {
    t_jbox *bogus = make_newobj(patcher, "no.such.class", 10, 10);
    t_jbox *pass = make_newobj(patcher, "pt.pass", 10, 100);
    ASSERT_TRUE(bogus && pass);
    // The placeholder starts with one inlet and one outlet, so neither cord has an end to attach
    // to yet. Outlet 3 makes it grow to four outlets, and inlet 2 in the next line to three
    // inlets.
    t_jpatchline *out = connect(patcher, bogus, 3, pass, 0);
    t_jpatchline *in = connect(patcher, pass, 0, bogus, 2);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(jbox_numoutlets(bogus), 4);
    EXPECT_EQ(jbox_numinlets(bogus), 3);
    // What reaches the placeholder through the cord is swallowed without a word.
    console heard;
    {
        core_table_scope scope(&heard);
        atom five;
        atom_setlong(&five, 5);
        // The five leaves pt.pass and travels over the second cord to inlet 2 of the placeholder,
        // one that exists only because the cord asked for it.
        object_method_typed(jbox_getobject(pass), gensym("emit"), 1, &five, nullptr);
    }
    EXPECT_TRUE(heard.lines().empty());
}

// A cord whose other end is missing is not made, and the placeholder keeps
// the inlets and outlets it had.
TEST_F(Placeholders, ACordThatCannotBeMadeLeavesThePlaceholderAsItWas) {
    t_jbox *bogus = make_newobj(patcher, "no.such.class", 10, 10);
    t_jbox *pass = make_newobj(patcher, "pt.pass", 10, 100);
    ASSERT_TRUE(bogus && pass);
    console heard;
    core_table_scope scope(&heard);
    // The placeholder could grow to inlet 2, but outlet 5 of pt.pass is not there and will not
    // appear. The other end has to be checked before the placeholder grows, or it would be left
    // with inlets that no cord uses.
    EXPECT_EQ(connect(patcher, pass, 5, bogus, 2), nullptr) << "pt.pass has two outlets";
    EXPECT_EQ(connect(patcher, bogus, 3, pass, 4), nullptr) << "and two inlets";
    EXPECT_EQ(jbox_numinlets(bogus), 1);
    EXPECT_EQ(jbox_numoutlets(bogus), 1);
    EXPECT_EQ(jpatcher_get_firstline(patcher), nullptr);
}

TEST_F(Placeholders, PlaceholdersTakeAnyMessageSilently) {
    t_jbox *objectbox = make_newobj(patcher, "no.such.class");
    t_jbox *uibox = ui_placeholder("nowhere.knob", kMissingBox);
    ASSERT_TRUE(objectbox && uibox);
    console heard;
    {
        core_table_scope scope(&heard);
        // Messages go to whatever would receive them: the held jbogus for the object box, the box
        // itself for the interface placeholder.
        for (object *x : {jbox_getobject(objectbox), &uibox->b_ob}) {
            atom av[2];
            atom_setlong(av, 1);
            atom_setsym(av + 1, gensym("two"));
            // The mix covers the usual messages and names that no class would know, sent both
            // through object_method_typed and through typedmess, so neither way in may post a
            // complaint.
            object_method_typed(x, gensym("bang"), 0, nullptr, nullptr);
            object_method_typed(x, gensym("int"), 1, av, nullptr);
            object_method_typed(x, gensym("list"), 2, av, nullptr);
            object_method_typed(x, gensym("whatever"), 2, av, nullptr);
            typedmess(x, gensym("float"), 1, av);
            typedmess(x, gensym("anything.at.all"), 2, av);
        }
    }
    EXPECT_TRUE(heard.lines().empty());
}

// --- Names ---------------------------------------------------------------------------------------

std::string helpname_of(object *x) {
    // The starting text shows up if the message writes nothing. The 256 bytes hold 255 characters
    // and the closing zero, which is why the name of 300 letters is expected back cut to 255.
    char buf[256] = "unset";
    object_method(x, gensym("helpname"), buf);
    return buf;
}

TEST_F(Placeholders, AnObjectBoxPlaceholderIsNamedByTheFirstWordOfItsText) {
    // Gives bt.documented a help name of its own without registering a class for it. Its box is
    // still a placeholder, but helpname answers bt.helpfile instead of the first word.
    nametab_add(gensym("bt.documented"), gensym("bt.documented"), gensym("bt.helpfile"), nullptr);
    const std::string longword(300, 'w');
    struct {
        std::string text, helpname;
    } cases[] = {
        {"foo 1 2", "foo"},
        {"", "jbogus"},
        {"bt.documented 3", "bt.helpfile"},
        {longword, longword.substr(0, 255)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        t_jbox *b = make_newobj(patcher, c.text);
        ASSERT_NE(b, nullptr);
        object *held = jbox_getobject(b);
        ASSERT_EQ(object_classname(held), gensym("jbogus"));
        EXPECT_EQ(helpname_of(held), c.helpname);
    }
    // The console posts under the same name.
    t_jbox *b = make_newobj(patcher, "foo 1 2");
    EXPECT_EQ(object_method(jbox_getobject(b), gensym("postname"), nullptr), gensym("foo"));
}

TEST_F(Placeholders, AnInterfacePlaceholderIsNamedByItsRealClass) {
    t_jbox *b = ui_placeholder("nowhere.knob", kMissingBox);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(helpname_of(&b->b_ob), "nowhere.knob");
    EXPECT_EQ(object_method(b, gensym("postname"), nullptr), gensym("nowhere.knob"));
    t_string *summary = nullptr;
    // The answer is a string object handed over through the pointer; it belongs to the caller, who
    // frees it below.
    object_method(b, gensym("summary"), &summary);
    ASSERT_NE(summary, nullptr);
    EXPECT_STREQ(string_getptr(summary), "nowhere.knob");
    object_free(summary);
}

// --- Refused arguments ------------------------------------------------------------------------------

TEST_F(Placeholders, AClassThatRefusesItsArgumentsLeavesAPlaceholderThatSaysWhy) {
    // Unlike the unknown names used above, this class exists, so making the box fails over its
    // arguments and not over its name.
    register_needs_int();
    // The first text gives a symbol where an integer is wanted, the second gives nothing at all,
    // and each has its own message.
    struct {
        const char *text, *said;
    } cases[] = {
        {"bt.needsint notanumber", "bad arguments creating object"},
        {"bt.needsint", "missing required arguments creating object"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        console heard;
        // Declared outside the scope, so that the box can still be examined once the console is
        // back to normal.
        t_jbox *b = nullptr;
        {
            core_table_scope scope(&heard);
            b = make_newobj(patcher, c.text);
        }
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(object_classname(jbox_getobject(b)), gensym("jbogus"));
        // Counted and not just looked for, because the refusal must be reported exactly once.
        EXPECT_EQ(heard.count(c.said), 1);
        // Reported once: the next placeholder has nothing left to report.
        console later;
        {
            core_table_scope scope(&later);
            make_newobj(patcher, "no.such.class");
        }
        EXPECT_FALSE(later.heard("arguments creating object"));
    }
}

}  // namespace
