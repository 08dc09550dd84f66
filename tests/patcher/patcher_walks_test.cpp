// Walking patcher trees with the iterate flags, searching them (text,
// connected boxes, nearest neighbours), the class factories that make
// objects in patchers of other class name spaces, and the arrays of saved
// boxes that grow instead of dropping one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atom_builders.h"
#include "patcher_standins.h"
#include "patcher_tree_fixtures.h"
#include "qor/qor.h"

using namespace qor::test;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// Classes named alike, for searches by class name.
qorclass *named_class(const char *name) {
    // SetUp asks for the same two names before each test. From the second test on, the lookup
    // finds the class made earlier and returns it, so neither name is registered twice in one run.
    qorclass *c = class_findbyname(gensym("box"), gensym(name), nullptr);
    if (c) return c;
    // The lambda captures nothing, so the unary plus can turn it into the plain function pointer
    // that as_method needs. It finds its class again through the symbol it is handed, which lets
    // one body serve both pt.metro and pt.metronome.
    c = class_new(name, as_method(+[](symbol *s, long, atom *) -> void * {
                      return object_alloc(class_findbyname(gensym("box"), s, nullptr));
                  }),
                  nullptr, sizeof(object), nullptr, ARG_ATOMS, 0);
    class_register(gensym("box"), c);
    return c;
}

// Walk visits, by what they were given.
struct visits {
    // Kept in the order the walk passed them, so a test can check order as well as membership.
    std::vector<object *> seen;
    // With the default null no real target matches, so note_target goes on answering 0 and the
    // walk runs to its end.
    object *answer_for = nullptr;  // the target to answer 1 for
};

// Records the target before choosing the answer, so the one that gets the 1 is itself in seen.
// What the 1 does depends on the flags: in the 0x01 walk it stops everything, in the 0x11 walk a 1
// for a subpatcher only keeps the walk out of it.
long note_target(void *data, object *target) {
    auto *v = static_cast<visits *>(data);
    v->seen.push_back(target);
    return target == v->answer_for ? 1 : 0;
}

// Each test gets a fresh, empty patcher p. Tests that walk nested patchers call build_tree first;
// the others put their own boxes into p. Boxes left in p are not freed one by one, because
// TearDown frees the patcher that holds them.
class Walks : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_tree_fixtures();
        named_class("pt.metro");
        named_class("pt.metronome");
        p = make_patcher();
    }
    void TearDown() override {
        object_free(p);
        close_orphan_views();  // the windows of the subpatchers made
        // gensym gives the same symbol to every test, so a binding to the freed p left on #P would
        // carry over into the next one.
        gensym("#P")->binding = nullptr;
    }

    // The tree: a plain box, a plain subpatcher, an abstraction (a
    // subpatcher read from a file of its own) and a polyphonic host, each
    // holding one box.
    void build_tree() {
        // Made in this order, the boxes are met in the reverse one: poly, abs, sub, plain. The
        // expected sequences, and what counts as coming after a stop, rest on it, so a box added
        // or moved here changes them.
        plain = make_newobj(p, "pt.pass");
        sub = make_newobj(p, "p inner");
        abs = make_newobj(p, "p saved");
        poly = make_newobj(p, "poly~ 1");
        // A failed ASSERT returns from the function it stands in, which is why build_tree returns
        // void.
        ASSERT_TRUE(plain && sub && abs && poly);
        // The boxes made from "p ..." hold their patcher directly as their object. The host's
        // patcher is fetched through sub_of instead.
        subp = jbox_getobject(sub);
        absp = jbox_getobject(abs);
        polyp = sub_of(poly);
        ASSERT_TRUE(jpatcher_is_patcher(subp) && jpatcher_is_patcher(absp) && jpatcher_is_patcher(polyp));
        // Both sub and abs are made from the same kind of text, so the file name is what sets them
        // apart. Without it the 0x21 walk would have no reason to leave out the box inside absp.
        object_attr_setsym(absp, gensym("filename"), gensym("saved.qorpat"));
        in_sub = make_newobj(subp, "pt.pass");
        in_abs = make_newobj(absp, "pt.pass");
        in_poly = make_newobj(polyp, "pt.pass");
        ASSERT_TRUE(in_sub && in_abs && in_poly);
    }

    // Runs the walk over p and hands back what note_target recorded. The box it stopped under and
    // the returned object are passed out only if asked for; stop starts as null, so *out is null
    // when the walk reports no box.
    visits walk(long flags, object *answer_for = nullptr, t_jbox **out = nullptr, object **result = nullptr) {
        visits v;
        v.answer_for = answer_for;
        t_jbox *stop = nullptr;
        object *r = jpatcher_iterate_flags(p, note_target, &v, flags, &stop);
        if (out) *out = stop;
        if (result) *result = r;
        return v;
    }

    object *p = nullptr;
    t_jbox *plain = nullptr, *sub = nullptr, *abs = nullptr, *poly = nullptr;
    t_jbox *in_sub = nullptr, *in_abs = nullptr, *in_poly = nullptr;
    object *subp = nullptr, *absp = nullptr, *polyp = nullptr;
};

// obj and box give the two things a walk can pass for one box: the object it holds, or the box
// itself as an object.
object *obj(t_jbox *b) { return jbox_getobject(b); }
object *box(t_jbox *b) { return &b->b_ob; }

// --- iterate -------------------------------------------------------------------------------------

TEST_F(Walks, IterateFlagsChooseWhatIsPassedAndWhereTheWalkGoes) {
    build_tree();
    // Boxes go front to back: the newest first.
    EXPECT_THAT(walk(0).seen, ElementsAre(obj(poly), obj(abs), obj(sub), obj(plain)))
        << "flags 0: the objects of the patcher's own boxes, no subpatcher entered";
    // 0x05 is 0x01 | 0x04. The first bit makes the walk enter subpatchers, the second makes it
    // pass boxes instead of their objects. Four boxes in p and one in each of the three
    // subpatchers make seven. The order between levels is left open.
    EXPECT_THAT(walk(0x05).seen, UnorderedElementsAre(box(poly), box(in_poly), box(abs), box(in_abs), box(sub),
                                                      box(in_sub), box(plain)))
        << "0x05: every box of the tree";
    // Five targets: the four objects of p and the one inside sub. obj(abs) and obj(poly) are still
    // passed, because 0x20 limits which patchers are entered, not which boxes of p are visited.
    EXPECT_THAT(walk(0x21).seen, UnorderedElementsAre(obj(poly), obj(abs), obj(sub), obj(in_sub), obj(plain)))
        << "1 | 0x20: only plain subpatchers, neither the abstraction nor the host's instances";
}

TEST_F(Walks, AskingFirstSkipsASubpatcherThatAnswersNonZero) {
    build_tree();
    // 0x11 is 0x01 | 0x10, and 0x10 makes the walk hand a patcher to the callback before going
    // into it. note_target answers 1 for subp, so its contents stay out of seen while subp itself
    // is in it.
    visits v = walk(0x11, subp);
    EXPECT_THAT(v.seen, ::testing::Contains(subp)) << "asked about the subpatcher before entering it";
    EXPECT_THAT(v.seen, ::testing::Not(::testing::Contains(obj(in_sub))));
    EXPECT_THAT(v.seen, ::testing::Contains(obj(in_abs))) << "the others are still entered";
}

TEST_F(Walks, AWalkStoppedBelowABoxReportsThatBox) {
    build_tree();
    t_jbox *stop = nullptr;
    // Starting from p rather than null makes the null check below mean that the walk really handed
    // a result back.
    object *result = p;
    // The callback answers 1 one level down, inside subp, yet stop names sub, the box of p that
    // leads there. In the order poly, abs, sub, plain the walk has not reached plain by then.
    visits v = walk(0x01, obj(in_sub), &stop, &result);
    EXPECT_EQ(stop, sub) << "the box of this patcher under which the walk stopped";
    EXPECT_EQ(result, nullptr);
    EXPECT_THAT(v.seen, ::testing::Not(::testing::Contains(obj(plain)))) << "nothing after the stop";

    // Stopped on the patcher itself: the patcher is the result, the out box untouched.
    t_jbox *untouched = plain;
    visits first;
    first.answer_for = p;
    // Sent as a message with its own out box, since the walk helper starts its stop at null and
    // could not show that the box is left alone. 0x11 asks about p before entering it, and the 1
    // given there ends the walk with p as the single target seen.
    EXPECT_EQ(object_method(p, gensym("iterate"), reinterpret_cast<void *>(&note_target), &first,
                            reinterpret_cast<void *>(0x11), &untouched),
              p);
    EXPECT_EQ(untouched, plain);
    EXPECT_THAT(first.seen, ElementsAre(p));
}

// --- find ----------------------------------------------------------------------------------------

struct found {
    // Ids of the matching boxes in the searched patcher itself, not of those further down.
    std::vector<std::string> ids;
    // One entry for each subpatcher with matches; its boxes are counted here and do not appear in
    // ids.
    std::vector<std::string> others;  // "pat-n:count"
};

// Turns the outputs of jpatcher_find into strings. ids holds one symbol atom for each match, while
// records holds two atoms for each patcher, its id and then its count, so record i starts at atom
// 2 * i. The caller owns both arrays and frees them.
found find(object *p, const char *text, long flags) {
    // With -1, a count that was never written makes its loop run zero times instead of reading
    // through a null array.
    long count = -1, count2 = -1;
    atom *ids = nullptr, *records = nullptr;
    EXPECT_EQ(jpatcher_find(p, text, flags, &count, &ids, &count2, &records), 0);
    found f;
    for (long i = 0; i < count; ++i) f.ids.push_back(atom_getsym(ids + i)->name);
    for (long i = 0; i < count2; ++i)
        f.others.push_back(std::string(atom_getsym(records + 2 * i)->name) + ":" +
                           std::to_string(atom_getlong(records + 2 * i + 1)));
    if (ids) sysmem_freeptr(ids);
    if (records) sysmem_freeptr(records);
    return f;
}

TEST_F(Walks, FindMatchesClassTextAndNamesAndCountsOtherPatchers) {
    t_jbox *metro = make_newobj(p, "pt.metro 100");
    t_jbox *metronome = make_newobj(p, "pt.metronome");
    t_jbox *inner = make_newobj(p, "p Inner");
    ASSERT_TRUE(metro && metronome && inner);
    object *innerp = jbox_getobject(inner);
    // The two matches inside the subpatcher come back as a count of 2 under its patcher id.
    make_newobj(innerp, "pt.metro 5");
    make_newobj(innerp, "pt.metro 6");
    object_attr_setsym(metronome, gensym("varname"), gensym("Clock"));
    const std::string id_metro = metro->b_id->name, id_metronome = metronome->b_id->name;
    const std::string inner_id = std::string(jpatcher_get_patcherid(innerp)->name);

    // The pattern is compared with the class alone, so the box made from "pt.metro 100" is a whole
    // match even though its text goes on with an argument.
    found whole = find(p, "pt.metro", JPATCHER_FIND_CLASS | JPATCHER_FIND_WHOLE);
    EXPECT_THAT(whole.ids, ElementsAre(id_metro)) << "metro, not metronome";
    EXPECT_THAT(whole.others, ElementsAre(inner_id + ":2"));

    EXPECT_THAT(find(p, "pt.metro", JPATCHER_FIND_CLASS).ids, UnorderedElementsAre(id_metro, id_metronome))
        << "without 0x20000 the pattern may occur anywhere";
    EXPECT_THAT(find(p, "inner", JPATCHER_FIND_TEXT).ids, ElementsAre(std::string(inner->b_id->name)))
        << "box text, lower-cased";
    // The box was made from "p Inner", so the lower-case pattern misses it once case counts.
    EXPECT_TRUE(find(p, "inner", JPATCHER_FIND_TEXT | JPATCHER_FIND_CASESENSITIVE).ids.empty());
    // The varname was set to "Clock"; names, like box text, are compared without regard to case by
    // default.
    EXPECT_THAT(find(p, "clock", JPATCHER_FIND_VARNAME).ids, ElementsAre(id_metronome));
    EXPECT_TRUE(find(p, "", JPATCHER_FIND_CLASS).ids.empty());

    long count = 0;
    atom *ids = nullptr;
    EXPECT_EQ(jpatcher_find(p, "x", 1, &count, &ids, nullptr, nullptr), -1) << "every output must be given";
}

// --- findconnected and getneighbors ----------------------------------------------------------------

TEST_F(Walks, FindConnectedFollowsCordsDownstreamOnly) {
    t_jbox *a = make_newobj(p, "pt.pass"), *b = make_newobj(p, "pt.pass"), *c = make_newobj(p, "pt.pass");
    t_jbox *d = make_newobj(p, "pt.pass");
    // The cords form the chain d to a to b to c. From a the search goes on through b to c and
    // lists them newest first: c, b, a. As the newest box, d would head that list if upstream
    // boxes counted.
    connect(p, a, 0, b, 0);
    connect(p, b, 0, c, 1);
    connect(p, d, 0, a, 0);
    auto connected = [&](t_jbox *from) {
        atom given;
        atom_setobj(&given, from);
        long n = 0;
        atom *out = nullptr;
        jpatcher_findconnected(p, 1, &given, &n, &out);
        return take_object_atoms(n, out);
    };
    EXPECT_THAT(connected(c), ElementsAre(box(c))) << "no outgoing cords: the box only";
    EXPECT_THAT(connected(a), ElementsAre(box(c), box(b), box(a))) << "box-list order; d is upstream";
    // The marks are plain flags here: none is left behind, so a mark level opens cleanly.
    EXPECT_EQ(jpatcher_box_pushtemp(p), 0);
    // a was in the last result, so a mark forgotten by the search could show on it here.
    EXPECT_EQ(jpatcher_box_checktemp(p, a), 0);
    // Closes the level opened above, so that p is not left with one open.
    jpatcher_box_poptemp(p);
}

TEST_F(Walks, NeighboursAreTheNearestBelowHeldInTheOrderMet) {
    // Each box is 20 by 20 and placed through its JSON. std::to_string writes the doubles with a
    // decimal point, so 40 becomes 40.000000.
    auto at = [&](double x, double y) {
        return make_box_from_json(p, "newobj",
                                  "{\"qorclass\": \"newobj\", \"text\": \"pt.pass\", \"patching_rect\": [" +
                                      std::to_string(x) + ", " + std::to_string(y) + ", 20., 20.]}");
    };
    t_jbox *ref = at(0, 0);  // bottom centre (10, 20)
    // Walked front to back, so made in reverse: met at distances 10, 30, 20.
    t_jbox *d20 = at(0, 40), *d30 = at(0, 50), *d10 = at(0, 30);
    // count and out start empty on each call, so no result carries over from the search before it.
    auto neighbours = [&](long n, long flags, symbol **excluded) {
        long count = 0;
        atom *out = nullptr;
        jpatcher_getneighbors(p, ref, flags, n, excluded, &count, &out);
        return take_object_atoms(count, out);
    };
    // All boxes share one column, so only heights matter: ref ends at 20, and the others begin at
    // 30, 50 and 40 in the order met. With room for two, the box at distance 20 replaces the one
    // at 30.
    EXPECT_THAT(neighbours(2, 0, nullptr), ElementsAre(box(d10), box(d20)));
    // Asking for more than there are gives the three found, still in the order met (10, 30, 20)
    // and not sorted by distance.
    EXPECT_THAT(neighbours(5, 0, nullptr), ElementsAre(box(d10), box(d30), box(d20)));
    // All three candidates hold a pt.pass, so excluding that class leaves no neighbour.
    symbol *excluded[] = {gensym("pt.pass"), gensym("")};
    EXPECT_TRUE(neighbours(2, 0, excluded).empty());
}

// --- Class factories ---------------------------------------------------------------------------------

struct factory_call {
    std::string name_space, classname;
    long argc = 0;
};
// Globals, because a creation function is a plain function without a data argument of its own. The
// list keeps growing until the test clears it.
std::vector<factory_call> g_factory_calls;
object *g_factory_made = nullptr;

// Makes a pt.gain whatever class was asked for. A box that holds this very object therefore got it
// from the factory and not from a lookup of its text.
object *make_by_factory(symbol *name_space, symbol *classname, long argc, atom *) {
    g_factory_calls.push_back({name_space->name, classname->name, argc});
    return g_factory_made = static_cast<object *>(object_new(gensym("box"), gensym("pt.gain")));
}

TEST_F(Walks, ClassFactoriesServeEachNameSpace) {
    // Neither a null patcher nor one whose name space has not been set gets a factory of its own:
    // both are answered with what is bound to #N.
    EXPECT_EQ(jpatcher_getclassfactory(nullptr), gensym("#N")->binding) << "the standard maker";
    EXPECT_EQ(jpatcher_getclassfactory(p), gensym("#N")->binding);

    object_attr_setsym(p, gensym("classnamespace"), gensym("pt.space"));
    // By the time this returns, a factory is registered under the name space's name, and the later
    // call finds that same one again.
    object *f = jpatcher_getclassfactory(p);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(object_classname(f), gensym("jpatcher_classfactory"));
    EXPECT_EQ(object_findregistered(gensym("jpatcher_classfactory"), gensym("pt.space")), f);
    EXPECT_EQ(jpatcher_getclassfactory(p), f) << "one factory per name space";

    // A factory with a creation function: what it makes becomes the box's object.
    object *custom = jpatcher_classfactory_new(gensym("pt.custom"), make_by_factory);
    // Registered before the patcher needs it, so that pt.custom already leads to this factory and
    // its creation function when the box is made.
    ASSERT_EQ(object_register(gensym("jpatcher_classfactory"), gensym("pt.custom"), custom), custom);
    object_attr_setsym(p, gensym("classnamespace"), gensym("pt.custom"));
    g_factory_calls.clear();
    // The text splits into the class name "thing" and two arguments, hence an argc of 2.
    t_jbox *b = make_newobj(p, "thing 1 2");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(g_factory_calls.size(), 1u);
    EXPECT_EQ(g_factory_calls[0].name_space, "pt.custom");
    EXPECT_EQ(g_factory_calls[0].classname, "thing");
    EXPECT_EQ(g_factory_calls[0].argc, 2);
    EXPECT_EQ(jbox_getobject(b), g_factory_made);
    // The test made the factory and frees it itself, after the box whose object came from it.
    object_free(b);
    object_free(custom);
}

// --- Saving marked boxes ------------------------------------------------------------------------------

// A record of capacity 1: the second box must not be dropped.
TEST_F(Walks, TheAtomArrayGrowsInsteadOfDroppingABox) {
    std::vector<t_jbox *> boxes;
    for (int i = 0; i < 5; ++i) boxes.push_back(make_newobj(p, "pt.pass"));
    // Room for one atom and a capacity of 1, so the second marked box already forces the array to
    // grow. The buffer comes from sysmem_newptr because growing may replace it; from then on only
    // r.atoms is good to use or to free.
    t_jpatcher_atomarray r{gensym("box"), static_cast<atom *>(static_cast<void *>(sysmem_newptr(sizeof(atom)))), 0, 1};
    jpatcher_box_pushtemp(p);
    // Marks the first four boxes and leaves the fifth alone. Marking and appending both have to
    // happen before the mark level is closed.
    for (int i = 0; i < 4; ++i) jpatcher_box_settemp(p, boxes[static_cast<size_t>(i)], 1);
    // The unmarked box also answers 0: being left out is no error, so only the count tells the
    // difference.
    for (t_jbox *b : boxes) EXPECT_EQ(jpatcher_maybeappendboxtoatomarray(b, &r), 0);
    jpatcher_box_poptemp(p);
    ASSERT_EQ(r.count, 4) << "every marked box, the unmarked one left out";
    EXPECT_GE(r.capacity, 4);
    for (long i = 0; i < r.count; ++i) {
        // Each atom holds a dictionary with the saved box under "box". The test owns these and has
        // to free them before the atom buffer that points to them.
        auto *wrapped = reinterpret_cast<t_dictionary *>(atom_getobj(r.atoms + i));
        EXPECT_TRUE(dictionary_hasentry(wrapped, gensym("box")));
        object_free(wrapped);
    }
    sysmem_freeptr(r.atoms);
}

}  // namespace
