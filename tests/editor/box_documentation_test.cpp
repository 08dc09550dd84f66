// What boxes answer about their documentation (help, reference pages,
// searches, descriptions) and the quick-reference box made above an inlet.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_documentation.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;

namespace {

symbol *S(const char *s) { return gensym(s); }

// A view that records the typing it is asked to start.
struct doc_view {
    // Has to stay the first member, because the fixture keeps only &v->ob and casts it back to
    // doc_view to reach the rest.
    object ob;
    object *patcher;
    char gridsnap;
    // A pointer rather than a vector, because object_alloc hands out raw memory and runs no C++
    // constructor. SetUp creates the vector and v_free deletes it.
    std::vector<std::string> *heard;
};
void v_begin(doc_view *v, object *) { v->heard->push_back("begineditbox"); }
void v_caret(doc_view *v, long at) { v->heard->push_back("caret " + std::to_string(at)); }
void v_region(doc_view *v, long from, long to) {
    v->heard->push_back("highlight " + std::to_string(from) + " " + std::to_string(to));
}
void v_free(doc_view *v) { delete v->heard; }
qorclass *doc_view_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_docview", nullptr, as_method(v_free), sizeof(doc_view), nullptr, 0);
        class_addattr(k, attr_offset_new("patcher", S("object"), 0, nullptr, nullptr, offsetof(doc_view, patcher)));
        class_addattr(k, attr_offset_new("gridsnap", S("char"), 0, nullptr, nullptr, offsetof(doc_view, gridsnap)));
        // ARG_DIRECT methods receive plain C arguments, so these signatures have to match what the
        // caller passes: the caret position as one long, the region as two.
        class_addmethod(k, as_method(v_begin), "begineditbox", ARG_DIRECT, 0);
        class_addmethod(k, as_method(v_caret), "seteditboxcaretposition", ARG_DIRECT, 0);
        class_addmethod(k, as_method(v_region), "seteditboxhighlightedregion", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// "doc.three": one inlet, a method with three typed arguments.
struct three {
    object ob;
};
qorclass *three_class() {
    static qorclass *c = [] {
        // The constructor calls three_class() again, which works because it runs only when a box
        // is made, after the static has its value. Making an instance inside this initialiser
        // would re-enter it.
        qorclass *k = class_new("doc.three", as_method(+[](symbol *, long, atom *) -> void * {
                                    auto *x = static_cast<three *>(object_alloc(three_class()));
                                    outlet_new(x, nullptr);
                                    return x;
                                }),
                                nullptr, sizeof(three), nullptr, ARG_ATOMS, 0);
        // The declared types decide the placeholders: two longs and a float give "place $1 $2 $3",
        // while "stop" has none and gives its bare name. The float arrives as a double.
        class_addmethod(k, as_method(+[](three *, long, long, double) {}), "place", ARG_LONG, ARG_LONG, ARG_FLOAT, 0);
        class_addmethod(k, as_method(+[](three *) {}), "stop", 0);
        class_register(S("box"), k);
        return k;
    }();
    return c;
}

// Global because record_page is reached as a bare function pointer with no context argument. SetUp
// empties it before each test.
std::vector<std::string> g_opened;
void record_page(const char *page) { g_opened.push_back(page); }

class BoxDocumentation : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        // The class must be registered before a test asks make_newobj for "doc.three" by name.
        three_class();
        patcher = make_patcher();
        controller = jpatcher_get_controller(patcher);
        auto *v = static_cast<doc_view *>(object_alloc(doc_view_class()));
        v->patcher = patcher;
        v->heard = new std::vector<std::string>;
        view = &v->ob;
        g_opened.clear();
    }
    void TearDown() override {
        object_free(view);
        object_free(patcher);
        close_orphan_views();  // the subpatcher's window, left by its patcher
        // Symbols outlive the test, so a binding left here would still call record_page from later
        // tests.
        S("refpage_open")->binding = nullptr;
    }
    std::vector<std::string> &heard() { return *reinterpret_cast<doc_view *>(view)->heard; }
    // The box made since the last call (null when none was).
    t_jbox *newest() {
        // Walks the patcher's whole list and adds each unseen box to known. If several are new,
        // all are marked as seen and the last in list order is returned, so call it after each
        // creation that matters.
        t_jbox *found = nullptr;
        for (object *o = jpatcher_get_firstobject(patcher); o; o = jbox_get_nextobject(reinterpret_cast<t_jbox *>(o)))
            if (std::find(known.begin(), known.end(), o) == known.end()) {
                found = reinterpret_cast<t_jbox *>(o);
                known.push_back(o);
            }
        return found;
    }
    std::vector<object *> known;
    // The text the box saves.
    std::string text_of(t_jbox *b) {
        // Has the controller copy this one box as it would for saving, then follows "boxes", the
        // first entry, "box" and "text". If a step fails the result is an empty string. The text
        // is copied into value before the dictionary is freed.
        atom a;
        atom_setobj(&a, b);
        t_dictionary *d = nullptr;
        jpatchercontroller_copytodictionary(controller, 1, &a, &d);
        std::string value;
        object *arr = nullptr, *box = nullptr;
        long ac = 0;
        atom *av = nullptr;
        if (d && dictionary_getatomarray(d, S("boxes"), &arr) == 0 && arr &&
            atomarray_getatoms(reinterpret_cast<t_atomarray *>(arr), &ac, &av) == 0 && ac > 0 &&
            dictionary_getdictionary(reinterpret_cast<t_dictionary *>(atom_getobj(av)), S("box"), &box) == 0) {
            const char *t = nullptr;
            if (dictionary_getstring(reinterpret_cast<t_dictionary *>(box), S("text"), &t) == 0 && t) value = t;
        }
        if (d) object_free(d);
        return value;
    }

    // Declared before scope, which takes its address. Members are destroyed in reverse order, so
    // the console outlives the scope that points to it, and both last through TearDown.
    console posted;
    core_table_scope scope{&posted};
    object *patcher = nullptr;
    object *controller = nullptr;
    object *view = nullptr;
};

TEST_F(BoxDocumentation, HelpNamesTheClassAsNotFound) {
    t_jbox *b = make_newobj(patcher, "print", 10, 10);
    ASSERT_NE(b, nullptr);
    object_method(b, S("help"));
    EXPECT_TRUE(posted.heard("no help file found for print"));
    // What pcontrol reaches by name is the same entry.
    posted.clear();
    using help_fn = long (*)(const char *);
    // The binding is an untyped pointer, so help_fn must match the real signature exactly; nothing
    // checks the cast.
    auto bound = reinterpret_cast<help_fn>(S("classname_openhelp")->binding);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound("metro"), -1);
    EXPECT_TRUE(posted.heard("no help file found for metro"));
    // pcontrol's "help" (later) reaches it by that name.
    posted.clear();
    object *pc = jbox_getobject(make_newobj(patcher, "pcontrol", 10, 40));
    ASSERT_NE(pc, nullptr);
    atom name;
    atom_setsym(&name, S("counter"));
    object_method_typed(pc, S("help"), 1, &name, nullptr);
    // The request is queued rather than performed at once, and nothing else in the test runs the
    // queue, so it is emptied by hand before the console is read.
    for (int i = 0; i < 8; ++i) sched_dequeue();
    EXPECT_TRUE(posted.heard("no help file found for counter"));
}

TEST_F(BoxDocumentation, DescriptionsNameTheClassOrThePatcherHeld) {
    t_jbox *print = make_newobj(patcher, "print hello", 10, 10);
    // The argument "hello" is left out of the description. Comparing pointers is enough here,
    // since gensym returns the same symbol for the same text.
    EXPECT_EQ(object_attr_getsym(print, S("description")), S("print"));
    t_jbox *sub = make_newobj(patcher, "p synth", 10, 60);
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(object_attr_getsym(sub, S("description"))->name, "patcher - synth");
}

TEST_F(BoxDocumentation, ReferencePagesAreNamedByTheirNameSpace) {
    S("refpage_open")->binding = reinterpret_cast<void *>(&record_page);
    // A name space "dsp.tresk" is turned round in front of the name: "cycle" becomes
    // "tresk_dsp_cycle". One without that ending falls to "tresk_common_", and a name given with
    // no name space is passed on unchanged. The calls return -1 even though the recorder was
    // reached.
    EXPECT_EQ(classname_openrefpage_ex(S("dsp.tresk"), "cycle"), -1);
    EXPECT_EQ(classname_openrefpage_ex(S("brz.tresk"), "noise"), -1);
    EXPECT_EQ(classname_openrefpage_ex(S("other"), "mix"), -1);
    EXPECT_EQ(classname_openrefpage("metro"), -1);
    EXPECT_EQ(g_opened, (std::vector<std::string>{"tresk_dsp_cycle", "tresk_brz_noise", "tresk_common_mix", "metro"}));
    // A box asks for its object's class page.
    g_opened.clear();
    object_method(make_newobj(patcher, "print", 0, 0), S("reference"));
    EXPECT_EQ(g_opened, (std::vector<std::string>{"print"}));
}

// SetUp does not empty this list. The sizes 1 and 2 expected below count from the start of the
// program, so another test that searches must clear it first.
std::vector<std::string> g_browsed;
struct browser {
    object ob;
};
qorclass *browser_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("unibrowser", as_method(+[](symbol *s) -> void * {
                                    g_browsed.push_back(s ? s->name : "");
                                    return object_alloc(browser_class());
                                }),
                                nullptr, sizeof(browser), nullptr, ARG_SYM, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

TEST_F(BoxDocumentation, SearchesAreEncodedIntoTheAddress) {
    // Registered before the first search, so that the object made by the name "unibrowser" is this
    // recorder.
    browser_class();
    classname_openquery("a b&c/#?");
    ASSERT_EQ(g_browsed.size(), 1u);
    // rfind with position 0 is a test for a prefix. The next check starts at index 1 because the
    // leading "#" is itself one of the characters that must not appear later.
    EXPECT_EQ(g_browsed[0].rfind("#search/a", 0), 0u);
    EXPECT_EQ(g_browsed[0].find_first_of(" &#?", 1), std::string::npos) << g_browsed[0];
    // A search text far longer than an address has room for is cut, not overrun.
    classname_openquery(std::string(5000, '%').c_str());
    ASSERT_EQ(g_browsed.size(), 2u);
    EXPECT_LT(g_browsed[1].size(), 1024u);
}

t_rect rect_of(t_jbox *b) {
    t_rect r{};
    jbox_get_patching_rect(b, &r);
    return r;
}

TEST_F(BoxDocumentation, QuickReferenceBangMakesAConnectedButtonAbove) {
    t_jbox *target = make_newobj(patcher, "doc.three", 100, 200);
    ASSERT_NE(target, nullptr);
    // Called for its side effect: it marks the target as known, so the next call returns only the
    // box made by the quick reference.
    newest();
    jbox_quickref_makeobject(target, view, 0, S("bang"));
    t_jbox *made = newest();
    ASSERT_NE(made, target);
    // A box marked bogus passes too, so the test does not depend on a "button" class being
    // registered in this program.
    EXPECT_EQ(jbox_getclassname(made) == S("button") || jbox_get_bogus(made), true);
    EXPECT_EQ(rect_of(made).x, 100);
    // The new box keeps the target's x and sits 30 above its top: 200 - 30 = 170.
    EXPECT_EQ(rect_of(made).y, 170);
    auto *cord = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(patcher));
    ASSERT_NE(cord, nullptr);
    EXPECT_EQ(jpatchline_get_box1(cord), made);
    EXPECT_EQ(jpatchline_get_box2(cord), target);
    EXPECT_TRUE(heard().empty()) << "nothing opened for typing";
    // One undo must remove both the box and its cord, leaving the target as the only box.
    EXPECT_EQ(jpatchercontroller_undo(controller), 0);
    EXPECT_EQ(jpatcher_get_firstobject(patcher), &target->b_ob) << "one undoable step";
    EXPECT_EQ(jbox_get_nextobject(target), nullptr);
    EXPECT_EQ(jpatcher_get_firstline(patcher), nullptr);
}

TEST_F(BoxDocumentation, QuickReferenceMessageOpensWithItsPlaceholdersSelected) {
    t_jbox *target = make_newobj(patcher, "doc.three", 100, 200);
    newest();
    jbox_quickref_makeobject(target, view, 0, S("place"));
    t_jbox *made = newest();
    ASSERT_NE(made, target);
    EXPECT_EQ(text_of(made), "place $1 $2 $3");
    // "place " takes 6 characters and "$1 $2 $3" another 8, so the selection runs from 6 to 14 and
    // the caret stands at the end, 14.
    EXPECT_EQ(heard(), (std::vector<std::string>{"begineditbox", "caret 14", "highlight 6 14"}));
    // Without arguments: the name alone, nothing to type.
    heard().clear();
    jbox_quickref_makeobject(target, view, 0, S("stop"));
    EXPECT_EQ(text_of(newest()), "stop");
    EXPECT_TRUE(heard().empty());
}

// An attribute of the box (its patching rectangle, four values) gives an
// attribute box, opened for typing with one placeholder per value selected.
TEST_F(BoxDocumentation, QuickReferenceOfAnAttributeTakesItsFormat) {
    t_jbox *target = make_newobj(patcher, "doc.three", 100, 200);
    newest();
    // The offsets add up from the text: "sendbox " is 8 characters and "patching_rect " 14, so the
    // values start at 22, and the 11 characters of "$1 $2 $3 $4" end at 33.
    jbox_quickref_makeobject(target, view, 0, S("patching_rect"));
    ASSERT_NE(newest(), target);
    // "sendbox patching_rect $1 $2 $3 $4": 33 characters, the values from 22.
    EXPECT_EQ(heard(), (std::vector<std::string>{"begineditbox", "caret 33", "highlight 22 33"}));
}

TEST_F(BoxDocumentation, QuickReferenceSnapsToTheGrid) {
    reinterpret_cast<doc_view *>(view)->gridsnap = 1;
    jpatcher_set_gridsize(patcher, 15, 15);
    t_jbox *target = make_newobj(patcher, "doc.three", 100, 200);
    newest();
    jbox_quickref_makeobject(target, view, 0, S("int"));
    // Without the grid the box would be at 200 - 30 = 170. With a spacing of 15 it moves to 165,
    // which is 11 steps.
    EXPECT_EQ(rect_of(newest()).y, 165);
}

}  // namespace
