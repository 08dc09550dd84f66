// Patchers as documents and trees: the attribute table and its setters,
// global names, the walks, the hierarchy, dirty state, pending redraws,
// listeners, titles and descriptions, file types and the device attributes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "box_harness.h"
#include "patcher_standins.h"
#include "patcher_tree_fixtures.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "test_support.h"

using namespace qor::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Drives patchers through attribute setters, messages and tree functions, then reads back values,
// notes and lists. The Attributes fixture makes one patcher p per test and owns whatever its
// patcher() helper returns; views and probes belong to the test that made them and are freed
// there. Nested trees come from boxes with the text "pt.sub", whose inner patcher sub_of() hands
// out. Two things outlive a test and need resetting: the binding of "#P", which TearDown clears,
// and the list behind heard_in_order(), which its user clears. The locking test also runs this
// program again as a child, told apart by the variable named here.
constexpr const char *kEditorChild = "QOR_PATCHER_ATTRIBUTES_TEST_EDITOR_CHILD";

// One list for all order_view objects, so that notes from different views keep their order
// relative to one another. It is static and keeps its content between tests; clear it just before
// the call under test.
std::vector<std::string> &heard_in_order() {
    static std::vector<std::string> v;
    return v;
}

// A view that writes "<tag> <selector>" of every patcher notification to one list.
struct order_view {
    // Must stay the first member: object_alloc's result is used as an order_view, and &v->ob is
    // what gets linked to a patcher, so both have to be the same address.
    object ob;
    long tag;
};
// The channel symbol is ignored; the selector is the first atom of the list. The argc check keeps
// an empty notification from reading argv.
void order_note(order_view *v, symbol *, long argc, atom *argv) {
    if (argc > 0) heard_in_order().push_back(std::to_string(v->tag) + " " + atom_getsym(argv)->name);
}
// The lambda runs on the first call and the static keeps its class, so the name is registered once
// however many views are made. The class has no constructor, which is why the test fills in tag by
// hand after object_alloc.
qorclass *order_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.orderview", nullptr, nullptr, sizeof(order_view), nullptr, 0);
        class_addmethod(k, as_method(order_note), "patchernotify", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class Attributes : public ::testing::Test {
protected:
    // The fixtures have to be installed before the first patcher is made, and p is therefore the
    // first entry of made.
    void SetUp() override {
        install_patcher_tree_fixtures();
        p = patcher();
    }
    // Frees in reverse order of creation, so p goes last. The symbol "#P" is global, and clearing
    // its binding keeps the next test from finding a patcher that is gone.
    void TearDown() override {
        for (auto it = made.rbegin(); it != made.rend(); ++it) object_free(*it);
        gensym("#P")->binding = nullptr;
    }
    // The fixture owns the result. A test that frees such a patcher itself must also take it out
    // of made, or TearDown would free it a second time.
    object *patcher(std::vector<atom> args = {}) {
        object *q = make_patcher(std::move(args));
        made.push_back(q);
        return q;
    }
    t_jbox *box_in(object *patcher, const std::string &text) { return make_newobj(patcher, text); }
    std::vector<object *> made;
    object *p = nullptr;
};

// The buffer starts at zero, so values the attribute doesn't write read as 0. The attribute's
// error code is dropped; a test that needs it calls the setter or getter directly.
std::vector<double> doubles(object *x, const char *attr, long n) {
    std::vector<double> v(static_cast<size_t>(n));
    object_attr_getdouble_array(x, gensym(attr), n, v.data());
    return v;
}

// Sends all numbers as float atoms in one call, because the count of atoms is what several setters
// decide on. The result is the setter's own error code, which the openrect test compares with -1.
t_qor_err set(object *x, const char *attr, std::initializer_list<double> values) {
    std::vector<atom> a;
    for (double d : values) {
        atom one;
        atom_setfloat(&one, d);
        a.push_back(one);
    }
    return object_attr_setvalueof(x, gensym(attr), static_cast<long>(a.size()), a.data());
}

// --- Setters -------------------------------------------------------------------------------------

TEST_F(Attributes, LockingFollowsTheTargetAndTheNoEditFlag) {
    // This body runs in two processes. In the usual one the variable is unset and the patcher
    // refuses to unlock; in the child started at the end it is set and unlocking works.
    // Expectations that differ choose their value by this flag.
    const bool editor = std::getenv(kEditorChild) != nullptr;
    ASSERT_EQ(object_attr_getlong(p, gensym("locked")), 1);
    // While noedit is on, a request to unlock is ignored and locked stays 1, in both processes.
    object_attr_setlong(p, gensym("noedit"), 1);
    object_attr_setlong(p, gensym("locked"), 0);
    EXPECT_EQ(object_attr_getlong(p, gensym("locked")), 1);
    atom please;
    atom_setsym(&please, gensym("please"));
    // Any word but the expected one leaves noedit as it was; the next call, with "please", clears
    // it.
    object_method(p, gensym("allowedit"), gensym("not now"));
    EXPECT_EQ(object_attr_getlong(p, gensym("noedit")), 1);
    object_method(p, gensym("allowedit"), gensym("please"));
    EXPECT_EQ(object_attr_getlong(p, gensym("noedit")), 0);
    object_attr_setlong(p, gensym("locked"), 0);
    // With noedit out of the way the target alone decides: the child gets 0, the usual run still
    // reads 1.
    EXPECT_EQ(object_attr_getlong(p, gensym("locked")), editor ? 0 : 1);
    // An abstraction that was not opened for editing stays locked too.
    object_attr_setlong(p, gensym("locked"), 1);
    // The patcher is locked again first, since the child had just unlocked it. As an abstraction
    // it then refuses to unlock even in the child, and the attempt leaves noedit at 1.
    object_attr_setlong(p, gensym("abstraction"), 1);
    object_attr_setlong(p, gensym("locked"), 0);
    EXPECT_EQ(object_attr_getlong(p, gensym("locked")), 1);
    EXPECT_EQ(object_attr_getlong(p, gensym("noedit")), 1);
    // With views the value goes to every view.
    object_attr_setlong(p, gensym("abstraction"), 0);
    // From here the value is read from the view, not from the patcher, to see that the setter
    // passed it on.
    object *view = make_view(p);
    object_attr_setlong(p, gensym("locked"), 0);
    EXPECT_EQ(patcherview_get_locked(view), editor ? 0 : 1);
    object_free(view);
    if (editor) {
        // Five integers are the older form of creation arguments. A patcher made from them starts
        // unlocked in the child, without any call to set locked.
        std::vector<atom> legacy(5);
        for (int i = 0; i < 5; ++i) atom_setlong(&legacy[static_cast<size_t>(i)], std::vector<long>{10, 20, 300, 200, 0}[static_cast<size_t>(i)]);
        object *old = patcher(legacy);
        gensym("#P")->binding = nullptr;
        EXPECT_EQ(object_attr_getlong(old, gensym("locked")), 0);
        // Ends the child here. Without this return it would start a child of its own, and so on
        // without end.
        return;
    }
    // The target flags go in through the environment of a fresh process, leaving this one
    // unchanged. The filter repeats the test's full name, so renaming the test means changing this
    // string too.
    auto r = run_program("/proc/self/exe", {"--gtest_filter=Attributes.LockingFollowsTheTargetAndTheNoEditFlag"},
                         {"QOR_TEST_TARGET_FLAGS=1", std::string(kEditorChild) + "=1"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // An exit code of 0 alone could also come from a filter that matched nothing; this text proves
    // that one test ran and passed.
    EXPECT_THAT(r.out, HasSubstr("[  PASSED  ] 1 test")) << r.out;
}

TEST_F(Attributes, NoEditReachesEverySubpatcherAndCannotBeSetToZero) {
    t_jbox *holder = box_in(p, "pt.sub");
    object *inside = sub_of(holder);
    // The setter refuses 0 with -1, even though the flag is already off. The way to clear it is
    // the "allowedit" message, used below, which reaches the inner patcher as well.
    EXPECT_EQ(object_attr_setlong(p, gensym("noedit"), 0), -1);
    object_attr_setlong(p, gensym("noedit"), 1);
    EXPECT_EQ(object_attr_getlong(inside, gensym("noedit")), 1);
    object_method(p, gensym("allowedit"), gensym("please"));
    EXPECT_EQ(object_attr_getlong(inside, gensym("noedit")), 0);
}

// The rows run in order on the same patcher, so each starts from the result of the one before. The
// values begin at 15 by 15, which 0.5 leaves alone. One number sets both sides, 20 by 20. In {30,
// 0.5} the first is taken and the second refused, giving 30 by 20.
TEST_F(Attributes, GridSizeTakesOnlyValuesOfAtLeastOne) {
    const struct {
        std::initializer_list<double> given;
        std::vector<double> expected;
    } cases[] = {
        {{0.5}, {15, 15}},
        {{20}, {20, 20}},
        {{30, 0.5}, {30, 20}},
        {{7, 9}, {7, 9}},
    };
    for (const auto &c : cases) {
        set(p, "gridsize", c.given);
        EXPECT_EQ(doubles(p, "gridsize", 2), c.expected);
    }
}

TEST_F(Attributes, TheOpeningRectangleCarriesTheDeviceSizeOnlyWhenThereIsOne) {
    set(p, "openrect", {0, 0, 400, 300});
    // A device size of 0 counts as none, so a 400 wide rectangle doesn't write it. Once the width
    // is 200, the same rectangle changes it to 400. The height was never set and stays 0, which
    // shows that the two sides are decided separately.
    EXPECT_EQ(object_attr_getfloat(p, gensym("devicewidth")), 0);
    object_attr_setfloat(p, gensym("devicewidth"), 200);
    set(p, "openrect", {0, 0, 400, 300});
    EXPECT_EQ(object_attr_getfloat(p, gensym("devicewidth")), 400);
    EXPECT_EQ(object_attr_getfloat(p, gensym("deviceheight")), 0);
    // Three numbers are no rectangle: the call fails and the four stored values stay whole, with
    // none of the new ones written.
    EXPECT_EQ(set(p, "openrect", {1, 2, 3}), -1);
    EXPECT_THAT(doubles(p, "openrect", 4), ElementsAre(0, 0, 400, 300));
}

// Two numbers change nothing, three set the colour with alpha 1. "patchlinecolor" writes the same
// value that "default_plcolor" reads back. The rule is per attribute: "locked_bgcolor" accepts a
// single number and fills in the others.
TEST_F(Attributes, ColoursNeedThreeNumbers) {
    set(p, "default_plcolor", {0.1, 0.2, 0.3, 0.4});
    set(p, "default_plcolor", {0.9, 0.9});
    EXPECT_THAT(doubles(p, "default_plcolor", 4), ElementsAre(0.1, 0.2, 0.3, 0.4));
    set(p, "patchlinecolor", {0.5, 0.6, 0.7});
    EXPECT_THAT(doubles(p, "default_plcolor", 4), ElementsAre(0.5, 0.6, 0.7, 1.0));
    set(p, "locked_bgcolor", {0.5});  // the rest 0, alpha 1
    EXPECT_THAT(doubles(p, "locked_bgcolor", 4), ElementsAre(0.5, 0, 0, 1));
}

TEST_F(Attributes, TheFileNameFallsBackToTheTitleAndTitlesAreCut) {
    object_attr_setsym(p, gensym("title"), gensym("Lead"));
    // No file name was set, so the getter answers with the title.
    EXPECT_EQ(object_attr_getsym(p, gensym("filename")), gensym("Lead"));
    EXPECT_EQ(object_attr_getsym(p, gensym("fulltitle")), gensym("Lead"));
    // 511 bytes is the longest title kept whole. With one more byte, the "u", the title is cut
    // back to the same 511.
    const std::string longest(511, 't');
    object_attr_setsym(p, gensym("title"), gensym(longest.c_str()));
    EXPECT_EQ(object_attr_getsym(p, gensym("title")), gensym(longest.c_str()));
    object_attr_setsym(p, gensym("title"), gensym((longest + "u").c_str()));
    EXPECT_EQ(object_attr_getsym(p, gensym("title")), gensym(longest.c_str()));
    // Cut at a whole character: 300 two-byte letters keep 255 of them, not
    // 255 and the first byte of the next.
    std::string accents;
    // 300 letters of two bytes make 600. A plain cut at 511 would split the 256th letter, so the
    // title ends after 255 letters, at byte 510.
    for (int i = 0; i < 300; ++i) accents += "\xc3\xa9";
    object_attr_setsym(p, gensym("title"), gensym(accents.c_str()));
    EXPECT_EQ(object_attr_getsym(p, gensym("title")), gensym(accents.substr(0, 510).c_str()));
}

// A title is the text of its atoms as it reads: no quotes around a symbol
// with a space, nothing escaped, several atoms joined by spaces.
TEST_F(Attributes, TitlesAreTheirAtomsTextWithoutQuotes) {
    struct row {
        std::vector<atom> atoms;
        const char *title;
    };
    auto sym = [](const char *s) { return qor::test::S(s); };
    auto num = [](long n) { return qor::test::L(n); };
    for (row r : {row{{sym("chain inspector")}, "chain inspector"}, row{{sym("a \"b\" c\\d")}, "a \"b\" c\\d"},
                  row{{sym("Lead"), num(2), sym("two words")}, "Lead 2 two words"}}) {
        // The atoms go in as a list, since the last row has three of them and one is a number;
        // setting a single symbol would not reach the joining.
        object_attr_setvalueof(p, gensym("title"), static_cast<long>(r.atoms.size()), r.atoms.data());
        EXPECT_EQ(object_attr_getsym(p, gensym("title")), gensym(r.title)) << r.title;
    }
}

// The first to ask gets the bare name, the next gets "[1]" added. Asking again for a name the
// patcher already holds is no clash with itself, so it keeps the bare form.
TEST_F(Attributes, GlobalPatcherNamesAreUniqueAndFreedWithTheirPatcher) {
    object *second = patcher();
    object *first = p;
    object_attr_setsym(first, gensym("globalpatchername"), gensym("attr_test_mixer"));
    object_attr_setsym(second, gensym("globalpatchername"), gensym("attr_test_mixer"));
    EXPECT_EQ(object_attr_getsym(first, gensym("globalpatchername")), gensym("attr_test_mixer"));
    EXPECT_EQ(object_attr_getsym(second, gensym("globalpatchername")), gensym("attr_test_mixer[1]"));
    object_attr_setsym(first, gensym("globalpatchername"), gensym("attr_test_mixer"));
    EXPECT_EQ(object_attr_getsym(first, gensym("globalpatchername")), gensym("attr_test_mixer"));
    // first is p, the first entry of made, and is erased there so that TearDown doesn't free it
    // again. p must not be used after this. Its name is free at once: the third patcher gets it
    // without a number, although "attr_test_mixer[1]" is still in use.
    object_free(first);
    made.erase(made.begin());
    object *third = patcher();
    object_attr_setsym(third, gensym("globalpatchername"), gensym("attr_test_mixer"));
    EXPECT_EQ(object_attr_getsym(third, gensym("globalpatchername")), gensym("attr_test_mixer"));
}

// --- Tree ----------------------------------------------------------------------------------------

TEST_F(Attributes, ParentsTopsAndFilePatchers) {
    t_jbox *b1 = box_in(p, "pt.sub");
    object *mid = sub_of(b1);
    t_jbox *b2 = box_in(mid, "pt.sub");
    object *low = sub_of(b2);
    EXPECT_EQ(jpatcher_getparentpatcher(low), mid);
    EXPECT_EQ(object_attr_getobj(low, gensym("parentpatcher")), mid);
    EXPECT_EQ(jpatcher_gettoppatcher(low), p);
    EXPECT_EQ(object_attr_getobj(low, gensym("toppatcher")), p);
    // Neither inner patcher has a file name yet, so the walk ends at the top. Once mid gets one,
    // the answer for low is mid, the nearest above it with a file.
    EXPECT_EQ(jpatcher_gettopfilepatcher(low), p);
    object_attr_setsym(mid, gensym("filename"), gensym("middle.qorpat"));
    EXPECT_EQ(jpatcher_gettopfilepatcher(low), mid);
    // low sits in a "newobj" box, so the answer is 1; p sits in no box at all and gives 0.
    EXPECT_EQ(jpatcher_containedwithin(low, gensym("newobj"), 1), 1);
    EXPECT_EQ(jpatcher_containedwithin(p, gensym("newobj"), 0), 0);
    EXPECT_EQ(jpatcher_get_box_loadsafe(low), &b2->b_ob);
}

// A patcher put into a box ("imbed") knows that box and, through it, its
// parent; it takes the parent's noedit, applies "@patcherattr" arguments of
// the box text, tells its views, and refuses a second box. It is its own
// subpatcher 0; "p" and "patcher" name it.
TEST_F(Attributes, APatcherImbeddedInABoxKnowsItsBoxAndParent) {
    // The console collects error posts for as long as the scope is alive; the refusal of the
    // second box is checked through it.
    console heard;
    core_table_scope scope{&heard};
    // Set before sub exists and while sub has no parent, so sub still reads 0 further down and can
    // get the flag only by being put into the box.
    object_attr_setlong(p, gensym("noedit"), 1);
    t_jbox *holder = box_in(p, "nowhere.thing @patcherattr title Inside");
    t_jbox *second = box_in(p, "nowhere.else");
    object *sub = patcher();
    gensym("#P")->binding = nullptr;
    object *view = make_view(sub);
    EXPECT_EQ(jpatcher_get_box(sub), nullptr);
    EXPECT_EQ(object_attr_getlong(sub, gensym("noedit")), 0);
    object_method(sub, gensym("imbed"), holder);
    EXPECT_EQ(jpatcher_get_box(sub), &holder->b_ob);
    EXPECT_EQ(object_attr_getobj(sub, gensym("box")), &holder->b_ob);
    EXPECT_EQ(jpatcher_get_parentpatcher(sub), p);
    EXPECT_EQ(object_attr_getlong(sub, gensym("noedit")), 1);
    EXPECT_EQ(object_attr_getsym(sub, gensym("title")), gensym("Inside"));
    bool told = false;
    // Other notes may have reached the view as well, so the loop looks for one with both the right
    // channel and the right selector instead of comparing the whole list.
    for (const view_note &n : notes_of(view)) told = told || (n.channel == "patchernotify" && n.selector == "imbed");
    EXPECT_TRUE(told);
    object_method(sub, gensym("imbed"), second);
    EXPECT_EQ(jpatcher_get_box(sub), &holder->b_ob);
    EXPECT_THAT(error_texts(heard), ::testing::Contains("patcher: already in a box"));
    // The call moves index forward itself. At 0 it returns the patcher, and the second call, with
    // the index it left, ends the enumeration with null.
    long index = 0;
    EXPECT_EQ(object_subpatcher(sub, &index, nullptr), sub);
    EXPECT_EQ(object_subpatcher(sub, &index, nullptr), nullptr);
    // Two atoms, "two" and "words", arrive and are joined with a space into one name.
    std::vector<atom> name = words("two words");
    object_method_typed(sub, gensym("patcher"), 2, name.data(), nullptr);
    EXPECT_EQ(object_attr_getsym(sub, gensym("name")), gensym("two words"));
    name = words("inner");
    object_method_typed(sub, gensym("p"), 1, name.data(), nullptr);
    EXPECT_EQ(object_attr_getsym(sub, gensym("name")), gensym("inner"));
    object_free(view);
}

TEST_F(Attributes, TheHubHolderIsTheOutermostPatcherOfTheNearestDevice) {
    t_jbox *b1 = box_in(p, "pt.sub");
    object *mid = sub_of(b1);
    object *low = sub_of(box_in(mid, "pt.sub"));
    EXPECT_EQ(jpatcher_get_hubholder_ext(low, 0), p);  // no device: where the walk stopped
    // The probes stand for two different devices. What counts is whether neighbouring patchers
    // hold the same pointer under the key, not what the device is.
    probe *device = make_probe(7), *other = make_probe(8);
    symbol *key = gensym("##plugdevice##");
    object_obex_storeflags(mid, key, &device->ob, OWNFLAG_DATA);
    // mid and low share a device while p has none, so the climb from low ends at mid. A different
    // device on p doesn't extend it; the same device on p does, and then p is the answer.
    object_obex_storeflags(low, key, &device->ob, OWNFLAG_DATA);
    EXPECT_EQ(jpatcher_get_hubholder_ext(low, 0), mid);
    object_obex_storeflags(p, key, &other->ob, OWNFLAG_DATA);  // another device above
    EXPECT_EQ(jpatcher_get_hubholder_ext(low, 0), mid);
    object_obex_storeflags(p, key, &device->ob, OWNFLAG_DATA);
    EXPECT_EQ(jpatcher_get_hubholder_ext(low, 0), p);
    // The entries are removed from all three patchers before the probes are freed, so no patcher
    // is left holding a pointer to a freed one.
    for (object *q : {p, mid, low}) object_obex_chuck(q, key);
    object_free(device);
    object_free(other);
}

// Returning 0 tells the walk to go on, so this callback records every patcher it is shown and
// never stops one.
long note_patcher(object *patcher, void *data) {
    auto *seen = static_cast<std::vector<object *> *>(data);
    seen->push_back(patcher);
    return 0;
}

TEST_F(Attributes, WalksVisitSubpatchersBeforeOrAfterTheirContents) {
    t_jbox *b1 = box_in(p, "pt.sub");
    object *mid = sub_of(b1);
    t_jbox *b2 = box_in(mid, "pt.sub");
    object *low = sub_of(b2);
    std::vector<object *> seen;
    long result = -1;
    // result starts at -1 so that the 0 of a completed walk is seen to be written by the call.
    jpatcher_traverse_flags(p, note_patcher, &seen, &result, 0);
    EXPECT_THAT(seen, ElementsAre(p, mid, low));
    EXPECT_EQ(result, 0);
    seen.clear();
    jpatcher_traverse_flags(p, note_patcher, &seen, &result, JPATCHER_TRAVERSE_POSTORDER);
    EXPECT_THAT(seen, ElementsAre(low, mid, p));

    // A pre-order stop ends the walk, or with flag 4 only skips that subpatcher.
    struct stopper {
        object *at;
        std::vector<object *> seen;
    } s{mid, {}};
    // Returns 1 at the chosen patcher and 0 elsewhere. It has no captures, so it can be passed as
    // a plain function pointer; its state comes in through data.
    auto stop_at = [](object *patcher, void *data) -> long {
        auto *st = static_cast<stopper *>(data);
        st->seen.push_back(patcher);
        return patcher == st->at;
    };
    t_jbox *b3 = box_in(p, "pt.sub");  // a sibling, visited first (newest first)
    object *side = sub_of(b3);
    // The order is p, side, mid; the stop at mid keeps low from being visited, and the callback's
    // 1 becomes the result.
    jpatcher_traverse_flags(p, stop_at, &s, &result, 0);
    EXPECT_THAT(s.seen, ElementsAre(p, side, mid));
    EXPECT_EQ(result, 1);
    s.seen.clear();
    s.at = side;
    // The same non-zero answer, now at side, no longer ends the walk: mid and low still follow,
    // and the result is 0.
    jpatcher_traverse_flags(p, stop_at, &s, &result, JPATCHER_TRAVERSE_SKIPONLY);
    EXPECT_THAT(s.seen, ElementsAre(p, side, mid, low));
    EXPECT_EQ(result, 0);

    // With a visited table, a patcher reported twice is entered once.
    t_hashtab *visited = hashtab_new(0);
    // The patchers noted in the table belong to their boxes and are used after it is gone, so the
    // table must not own them.
    hashtab_flags(visited, OWNFLAG_KEEP);
    seen.clear();
    t_jpatcher_traverse record{note_patcher, &seen, 0, visited};
    // The same box is passed twice. The first call reports mid and low and notes them in the
    // table, the second finds mid there and adds nothing.
    jpatcher_traverse_iterfun(b1, &record);
    jpatcher_traverse_iterfun(b1, &record);
    EXPECT_THAT(seen, ElementsAre(mid, low));
    hashtab_chuck(visited);

    // Iterating: with flags 1 and 0x20 only plain subpatchers are entered.
    std::vector<object *> targets;
    // The targets here are boxes, not patchers. Each level goes newest first, and b2 comes after
    // b1 because it lies inside it. A callback that always returns 0 lets the iteration run out,
    // which gives null.
    t_jpatcher_iterate it{[](void *data, object *target) -> long {
                              static_cast<std::vector<object *> *>(data)->push_back(target);
                              return 0;
                          },
                          &targets, JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_BOXES};
    EXPECT_EQ(jpatcher_iterate(p, &it), nullptr);
    EXPECT_THAT(targets, ElementsAre(&b3->b_ob, &b1->b_ob, &b2->b_ob));
    targets.clear();
    // b2 drops out, since the iteration no longer goes into the "pt.sub" box that holds it. The
    // boxes of p itself are still reported.
    it.flags |= JPATCHER_ITERATE_PLAINSUBPATCHERS;  // pt.sub is not a patcher
    jpatcher_iterate(p, &it);
    EXPECT_THAT(targets, ElementsAre(&b3->b_ob, &b1->b_ob));
}

// The walks as messages: "traverse" walks the tree from the patcher;
// "traverseunique" does so once per patcher of a table shared across walks.
TEST_F(Attributes, TheTraverseMessagesWalkThePatcherTree) {
    object *mid = sub_of(box_in(p, "pt.sub"));
    object *low = sub_of(box_in(mid, "pt.sub"));
    std::vector<object *> seen;
    long result = -1;
    // A message carries its arguments as untyped pointers, hence the cast of the callback.
    object_method(p, gensym("traverse"), reinterpret_cast<void *>(note_patcher), &seen, &result);
    EXPECT_THAT(seen, ElementsAre(p, mid, low));
    EXPECT_EQ(result, 0);
    t_hashtab *visited = hashtab_new(0);
    hashtab_flags(visited, OWNFLAG_KEEP);
    seen.clear();
    // Starting at mid gives mid and low. The walk from p shares the table, so it adds p alone, and
    // a third walk finds all of them noted and reports nothing.
    object_method(mid, gensym("traverseunique"), reinterpret_cast<void *>(note_patcher), &seen, visited, &result);
    object_method(p, gensym("traverseunique"), reinterpret_cast<void *>(note_patcher), &seen, visited, &result);
    EXPECT_THAT(seen, ElementsAre(mid, low, p));
    seen.clear();
    object_method(p, gensym("traverseunique"), reinterpret_cast<void *>(note_patcher), &seen, visited, &result);
    EXPECT_TRUE(seen.empty());
    hashtab_chuck(visited);
}

// Flags of 0 accept any view of the patcher itself. 1 asks for a visible one, and the inner view
// is hidden, so the answer is null. Adding 4 lets the search climb to the parent, where the
// visible view is found. The two counts take in p's own views and not the hidden one below.
TEST_F(Attributes, ViewsAreFoundUpTheTreeWhenAsked) {
    t_jbox *b1 = box_in(p, "pt.sub");
    object *inside = sub_of(b1);
    object *top = make_view(p);
    object *hidden = make_view(inside);
    object_attr_setlong(hidden, gensym("visible"), 0);
    EXPECT_EQ(jpatcher_getview(inside, 0), hidden);
    EXPECT_EQ(jpatcher_getview(inside, 1), nullptr);
    EXPECT_EQ(jpatcher_getview(inside, 1 | 4), top);
    EXPECT_EQ(object_attr_getlong(p, gensym("numviews")), 1);
    EXPECT_EQ(object_attr_getlong(p, gensym("numwindowviews")), 1);
    object_free(hidden);
    object_free(top);
}

TEST_F(Attributes, ConnectedCordsComeNewestFirst) {
    t_jbox *a = box_in(p, "pt.pass"), *b = box_in(p, "pt.pass"), *c = box_in(p, "pt.pass");
    t_jpatchline *l1 = connect(p, a, 0, b, 0);
    t_jpatchline *l2 = connect(p, a, 0, c, 0);
    t_jpatchline *l3 = connect(p, a, 0, b, 1);
    // This cord leaves another outlet and is there to be left out: the query for outlet 0 below
    // must still count 3.
    connect(p, a, 1, c, 1);
    long n = 0;
    atom *lines = nullptr;
    ASSERT_EQ(jpatcher_getconnectedlines(p, a, 0, 1, &n, &lines), 0);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(atom_getobj(lines), &l3->ob);
    EXPECT_EQ(atom_getobj(lines + 1), &l2->ob);
    EXPECT_EQ(atom_getobj(lines + 2), &l1->ob);
    // The array was allocated for the caller, who frees it after each query that found something.
    // The cords in it still belong to the patcher.
    sysmem_freeptr(lines);
    // The fourth argument picks the side: 1 asks for cords at an outlet, 0 for cords at an inlet.
    // Inlet 1 of b has just l3.
    ASSERT_EQ(jpatcher_getconnectedlines(p, b, 1, 0, &n, &lines), 0);
    EXPECT_EQ(n, 1);
    sysmem_freeptr(lines);
    // An inlet that doesn't exist is not an error: the call succeeds with a count of 0 and a null
    // array, so there is nothing to free. A missing place for the result, as in the next query,
    // gives -1.
    EXPECT_EQ(jpatcher_getconnectedlines(p, b, 5, 0, &n, &lines), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(lines, nullptr);
    EXPECT_EQ(jpatcher_getboxes(p, &n, nullptr), -1);
    // The patcher's message of that name answers the same.
    n = 0;
    object_method(p, gensym("getconnectedlines"), a, reinterpret_cast<void *>(0), reinterpret_cast<void *>(1), &n,
                  &lines);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(atom_getobj(lines), &l3->ob);
    sysmem_freeptr(lines);
}

// --- Dirty state, redraws, listeners ----------------------------------------------------------

TEST_F(Attributes, DirtyClimbsToThePatcherThatOwnsTheFile) {
    object *above = p;  // not reached: the saved patcher is below it
    t_jbox *b0 = box_in(above, "pt.sub");
    object *saved = sub_of(b0);
    object_attr_setlong(saved, gensym("vol"), -3);
    object *chain[4] = {saved, nullptr, nullptr, nullptr};
    // Each patcher sits in a box of the one before, so chain[3] is the innermost and chain[0] the
    // one marked as saved.
    for (int i = 1; i < 4; ++i) chain[i] = sub_of(box_in(chain[i - 1], "pt.sub"));
    std::vector<order_view *> views;
    for (int i = 0; i < 4; ++i) {
        auto *v = static_cast<order_view *>(object_alloc(order_class()));
        v->tag = i;
        jpatcher_linkview(chain[i], &v->ob);
        views.push_back(v);
    }
    // A view on the patcher above the saved one. Were the climb to go too far, "9 dirty" would
    // turn up at the end of the list.
    auto *v = static_cast<order_view *>(object_alloc(order_class()));
    v->tag = 9;
    jpatcher_linkview(above, &v->ob);
    // Linking the views may already have left notes, and the list is shared, so it is emptied
    // right before the call.
    heard_in_order().clear();
    jpatcher_updatedirty(chain[3]);
    EXPECT_THAT(heard_in_order(), ElementsAre("3 dirty", "2 dirty", "1 dirty", "0 dirty"));
    // Views are unlinked before they are freed, so that no patcher keeps a pointer to one that is
    // gone.
    for (int i = 0; i < 4; ++i) jpatcher_unlinkview(chain[i], &views[static_cast<size_t>(i)]->ob);
    jpatcher_unlinkview(above, &v->ob);
    for (order_view *w : views) object_free(w);
    object_free(v);
}

TEST_F(Attributes, APendingRedrawIsIssuedOnce) {
    object *view = make_view(p);
    t_jbox *b = box_in(p, "pt.pass");
    t_jbox *c = box_in(p, "pt.pass");
    auto count = [&](const char *selector) {
        long n = 0;
        for (const view_note &note : notes_of(view)) n += note.selector == selector;
        return n;
    };
    // Kind 3 asks for the contents and goes out as "redrawcontents"; kind 2 goes out as "redraw".
    // Issuing them resets the kind to 0, so the later call for b finds nothing pending and the
    // count stays at 1.
    b->b_redrawkind = 3;
    c->b_redrawkind = 2;
    jpatcher_redrawpendingnow(p);
    EXPECT_EQ(count("redrawcontents"), 1);
    EXPECT_EQ(count("redraw"), 1);
    jbox_boxnotifyredrawifspooled(b);
    EXPECT_EQ(count("redrawcontents"), 1);
    EXPECT_EQ(b->b_redrawkind, 0);
    object_free(view);
}

// a is added twice and listed twice: a, b, a. One removal takes one entry, the first, and leaves
// b, a. It therefore takes as many removals as additions before a listener may be freed.
TEST_F(Attributes, BoxListenersAreKeptInOrderWithRepeats) {
    probe *a = make_probe(1), *b = make_probe(2);
    jpatcher_addboxlistener(p, &a->ob);
    jpatcher_addboxlistener(p, &b->ob);
    jpatcher_addboxlistener(p, &a->ob);
    long n = 0;
    object **list = nullptr;
    jpatcher_getboxlisteners(p, &n, &list);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(list[0], &a->ob);
    EXPECT_EQ(list[1], &b->ob);
    sysmem_freeptr(list);
    jpatcher_removeboxlistener(p, &a->ob);
    jpatcher_getboxlisteners(p, &n, &list);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(list[0], &b->ob);
    sysmem_freeptr(list);
    jpatcher_removeboxlistener(p, &b->ob);
    jpatcher_removeboxlistener(p, &a->ob);
    jpatcher_getboxlisteners(p, &n, &list);
    EXPECT_EQ(n, 0);
    object_free(a);
    object_free(b);
}

// --- Names, titles, descriptions, file types, device attributes ----------------------------------

TEST_F(Attributes, DisplayNamesWindowTitlesAndDescriptions) {
    // jpatcher_namestring is given no size, so the buffer has to be large enough for any name it
    // may write.
    char text[512];
    jpatcher_namestring(p, text);
    EXPECT_STREQ(text, "patcher");
    object_attr_setsym(p, gensym("filename"), gensym("synth.qorpat"));
    jpatcher_namestring(p, text);
    EXPECT_STREQ(text, "synth");
    // Starts at a value that is neither answer, so both the 0 for a name and the 1 for a title are
    // seen to be written.
    long istitle = -1;
    EXPECT_EQ(jpatcher_get_windowtitle(p, &istitle), object_attr_getsym(p, gensym("name")));
    EXPECT_EQ(istitle, 0);
    object_attr_setsym(p, gensym("title"), gensym("Lead"));
    EXPECT_EQ(jpatcher_get_windowtitle(p, &istitle), gensym("Lead"));
    EXPECT_EQ(istitle, 1);

    t_jbox *holder = box_in(p, "pt.sub synth");
    object *inside = sub_of(holder);
    jpatcher_getdescription(inside, text, sizeof text);
    EXPECT_STREQ(text, "subpatcher synth");
    // The size includes the closing zero: 5 leaves room for the four letters "subp".
    jpatcher_getdescription(inside, text, 5);
    EXPECT_STREQ(text, "subp");
    t_jbox *bare = box_in(p, "pt.sub");
    jpatcher_getdescription(sub_of(bare), text, sizeof text);
    // Without an argument in the box text the space after the word stays. A patcher in no box has
    // an empty description.
    EXPECT_STREQ(text, "subpatcher ");
    jpatcher_getdescription(p, text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST_F(Attributes, FileTypesFollowTheNameSpace) {
    EXPECT_EQ(jpatcher_getfiletype(p), gensym("JSON"));
    EXPECT_EQ(object_attr_getsym(p, gensym("filetype")), gensym("JSON"));
    // The same type as a number: the four ASCII codes of "JSON", the first letter in the highest
    // byte.
    EXPECT_EQ(jpatcher_filetype(p), static_cast<t_fourcc>(0x4A534F4E)  /* JSON */);
    object_attr_setsym(p, gensym("classnamespace"), gensym("dsp.tresk"));
    EXPECT_EQ(jpatcher_getfiletype(p), gensym("tDSP"));
    object_attr_setsym(p, gensym("classnamespace"), gensym("box"));
}

TEST_F(Attributes, DeviceAttributesNeedTheDeviceRecord) {
    // These attributes are never added to a class. The setter and getter know them by name, and
    // the test has to free them itself.
    object *attr = static_cast<object *>(attribute_new("minimum_qor_version", gensym("symbol"), 0, nullptr, nullptr));
    object *other = static_cast<object *>(attribute_new("colour", gensym("symbol"), 0, nullptr, nullptr));
    atom a;
    atom_setsym(&a, gensym("9.1"));
    long ac = 0;
    atom *av = nullptr;
    // Without the record both directions fail. Once it exists the setter still refuses an empty
    // list and a name it doesn't know, such as "colour".
    EXPECT_EQ(jpatcher_qorfortarv_attribute_setter(p, attr, 1, &a), -1);
    EXPECT_EQ(jpatcher_qorfortarv_attribute_getter(p, attr, &ac, &av), -1);
    ASSERT_NE(jpatcher_qtxattrs_new(p), nullptr);
    EXPECT_EQ(jpatcher_qorfortarv_attribute_setter(p, attr, 0, &a), -1);
    EXPECT_EQ(jpatcher_qorfortarv_attribute_setter(p, other, 1, &a), -1);
    EXPECT_EQ(jpatcher_qorfortarv_attribute_setter(p, attr, 1, &a), 0);
    // ac and av start as 0 and null, so the getter allocates the atoms and the test frees them.
    ASSERT_EQ(jpatcher_qorfortarv_attribute_getter(p, attr, &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getsym(av), gensym("9.1"));
    sysmem_freeptr(av);
    object_free(attr);
    object_free(other);
}

}  // namespace
