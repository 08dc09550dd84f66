// Patch cords: construction and its refusals, delivery, the midpoint trail,
// the saved form, disabled cords, cord order and the "velk" name space.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;
using ::testing::ElementsAre;

namespace {

// Each test starts from a new patcher holding two "pt.pass" boxes, a at y 10 and b below it at y
// 100, and joins them either live through connect or from a saved dictionary. Values go in by
// sending "emit" to a's first inlet and are read back as text with got_by. Trails, colours and
// saved forms are mostly read through attributes and messages, as another client of the cord would
// do. The outlet refuses a second cord between the same ends, so tests that make such cords in a
// loop must free each one before the next.
class Cords : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        patcher = make_patcher();
        a = make_newobj(patcher, "pt.pass", 10, 10);
        b = make_newobj(patcher, "pt.pass", 10, 100);
        // A fatal failure here makes the framework skip the test body, so the tests use a and b
        // without checking them again.
        ASSERT_TRUE(a && b);
    }
    // Only the patcher is freed here. Boxes and remaining cords are left to it, while a test that
    // makes a dictionary or a view frees that itself.
    void TearDown() override { object_free(patcher); }
    // Counts by walking the patcher's own list from its first cord through "nextline". A refused
    // cord that stayed linked would therefore show up in the count.
    long cords() {
        long n = 0;
        for (object *l = jpatcher_get_firstline(patcher); l; l = object_attr_getobj(l, gensym("nextline"))) ++n;
        return n;
    }
    object *patcher = nullptr;
    t_jbox *a = nullptr, *b = nullptr;
};

// Returns the trail flat, as x, y, x, y: two midpoints give four numbers. The null pointer and
// zero count ask the attribute to allocate the atoms, which then have to be freed here. With no
// midpoints the result is an empty vector.
std::vector<double> midpoints(t_jpatchline *l) {
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(l, gensym("midpoints"), &ac, &av);
    std::vector<double> v;
    for (long i = 0; i < ac; ++i) v.push_back(atom_getfloat(av + i));
    if (av) sysmem_freeptr(av);
    return v;
}

// Returns the keys in the dictionary's stored order, so a test can check which entry was written
// first. The names are copied into strings before the key array is released, so the result
// outlives the dictionary.
std::vector<std::string> keys_of(t_dictionary *d) {
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    std::vector<std::string> v;
    for (long i = 0; i < n; ++i) v.push_back(keys[i]->name);
    if (keys) dictionary_freekeys(d, n, keys);
    return v;
}

// The saved form of the cord, owned by the caller.
t_dictionary *saved(t_jpatchline *l) {
    t_dictionary *d = dictionary_new();
    object_method(l, gensym("appendtodictionary"), d);
    return d;
}

// The saved form's entry as a number, or -1 when absent.
t_atom_long saved_long(t_jpatchline *l, const char *key) {
    t_dictionary *d = saved(l);
    // Starting from -1 keeps a missing entry apart from a stored 0, which is a real value for
    // "order".
    t_atom_long v = -1;
    dictionary_getlong(d, gensym(key), &v);
    object_free(d);
    return v;
}

// Tells whether the entry is present at all, whatever its value or type.
bool saves(t_jpatchline *l, const char *key) {
    t_dictionary *d = saved(l);
    const bool has = dictionary_hasentry(d, gensym(key));
    object_free(d);
    return has;
}

// Takes the constructor's two arguments in order, patcher and then dictionary. The caller still
// owns d afterwards and frees it. The result is null when the cord is refused.
t_jpatchline *cord_from_dictionary(object *patcher, t_dictionary *d) {
    atom a[2];
    atom_setobj(a, patcher);
    atom_setobj(a + 1, d);
    return static_cast<t_jpatchline *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 2, a));
}

// The dictionary is freed as soon as the constructor returns, so the tests that use the cord
// afterwards also rely on it keeping nothing that points into d.
t_jpatchline *cord_from_json(object *patcher, const std::string &json) {
    t_dictionary *d = dictionary_fromjson(json.c_str());
    t_jpatchline *l = cord_from_dictionary(patcher, d);
    object_free(d);
    return l;
}

TEST_F(Cords, AConnectedCordDeliversFromItsOutletToItsInlet) {
    t_jpatchline *l = connect(patcher, a, 0, b, 1);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->connected);
    EXPECT_EQ(jpatcher_get_firstline(patcher), &l->ob);
    object_method_parse(a->b_firstin, gensym("emit"), "7", nullptr);
    EXPECT_THAT(got_by(b), ElementsAre("in1 7"));
    EXPECT_EQ(jpatcher_getpatchline(patcher, a, 0, b, 1), l);
    object_free(l);
    // got_by does not empty its list when read, so finding only "in1 7" again shows that 8 was not
    // delivered after the cord was freed.
    object_method_parse(a->b_firstin, gensym("emit"), "8", nullptr);
    EXPECT_THAT(got_by(b), ElementsAre("in1 7"));
    EXPECT_EQ(cords(), 0);
}

TEST_F(Cords, RefusedCordsAreReportedAndLeaveNothing) {
    console posts;
    core_table_scope scope(&posts);
    // This good cord has two uses: it makes the last row a duplicate, and it is the one cord that
    // must still be counted after each refusal.
    t_jpatchline *first = connect(patcher, a, 0, b, 0);
    ASSERT_NE(first, nullptr);
    // Holding a function rather than a finished cord delays each attempt until the loop, so the
    // console and the cord count are checked straight after it.
    struct row {
        std::function<t_jpatchline *()> make;
        const char *message;
    };
    // For example, json("obj-99", 0, "obj-1", 0) gives {"source": ["obj-99", 0], "destination":
    // ["obj-1", 0]}: each end is a box id followed by an outlet or inlet index counted from 0.
    auto json = [&](const std::string &src, long out, const std::string &dst, long in) {
        return "{\"source\": [\"" + src + "\", " + std::to_string(out) + "], \"destination\": [\"" + dst + "\", " +
               std::to_string(in) + "]}";
    };
    const std::string ida = a->b_id->name, idb = b->b_id->name;
    // Indices in the calls count from 0 but the connection error counts from 1, so outlet 0 to
    // inlet 0 is reported as outlet 1 to inlet 1.
    const row rows[] = {
        {[&] {
             atom none;
             atom_setlong(&none, 3);
             return static_cast<t_jpatchline *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 1, &none));
         },
         "jpatchline_new: missing patcher"},
        {[&] { return cord_from_json(patcher, json(ida, 5, idb, 0)); },
         "patchcord outlet out of range: deleting patchcord"},
        {[&] { return cord_from_json(patcher, json("obj-99", 0, idb, 0)); }, "patchcord source not found: deleting patchcord"},
        {[&] { return cord_from_json(patcher, json(ida, 0, "obj-99", 0)); },
         "patchcord destination not found: deleting patchcord"},
        {[&] { return cord_from_json(patcher, json("obj-98", 0, "obj-99", 0)); },
         "patchcord source and destination not found: deleting patchcord"},
        {[&] { return connect(patcher, a, 0, b, 4); }, "patchcord inlet out of range: deleting patchcord"},
        // The same ends again: the outlet refuses the second link.
        {[&] { return connect(patcher, a, 0, b, 0); }, "error connecting outlet 1 to pt.pass inlet 1"},
    };
    for (const row &r : rows) {
        EXPECT_EQ(r.make(), nullptr) << r.message;
        // One console collects the posts of all rows, so each row needs a message of its own; a
        // repeated one could be satisfied by an earlier row.
        EXPECT_TRUE(posts.heard(r.message)) << r.message;
        EXPECT_EQ(cords(), 1) << r.message;
    }
    object_method_parse(a->b_firstin, gensym("emit"), "1", nullptr);
    // Exactly one "int 1" shows both that the first cord survived the refusals and that the
    // refused duplicate did not add a second delivery.
    EXPECT_THAT(got_by(b), ElementsAre("int 1"));
}

// A document's cord end may hold any value: a dictionary there names no box
// (it was read as one, past its end), so the end is not found.
TEST_F(Cords, AnEndThatIsADictionaryNamesNoBox) {
    const std::string ida = a->b_id->name, idb = b->b_id->name;
    // Each case spoils one end and keeps the other valid, so the message has to name the right
    // end.
    const std::pair<std::string, const char *> cases[] = {
        {R"({"source": [{"a": 1}, 0], "destination": [")" + idb + R"(", 0]})",
         "patchcord source not found: deleting patchcord"},
        {R"({"source": [")" + ida + R"(", 0], "destination": [{"b": [1, 2]}, 0]})",
         "patchcord destination not found: deleting patchcord"},
    };
    for (const auto &[json, reported] : cases) {
        console posts;
        core_table_scope scope(&posts);
        EXPECT_EQ(cord_from_json(patcher, json), nullptr) << json;
        EXPECT_TRUE(posts.heard(reported)) << json;
        // The refusal must come from the box lookup. A complaint about the range would mean that
        // the index was checked against something taken for a box.
        EXPECT_FALSE(posts.heard("out of range")) << json;
        EXPECT_EQ(cords(), 0) << json;
    }
}

TEST_F(Cords, TheMidpointTrail) {
    t_jpatchline *l = connect(patcher, a, 0, b, 0);
    ASSERT_NE(l, nullptr);
    double sx = 0, sy = 0;
    ASSERT_EQ(jpatchline_getstartpoint(l, &sx, &sy), 0);
    EXPECT_EQ(sx, 19.5);  // the centre of outlet 0 of a 60-wide box at 10
    EXPECT_EQ(sy, 32);
    // An odd trailing atom is ignored.
    ASSERT_EQ(object_attr_setparse(l, gensym("midpoints"), "200 300 250 350 999"), 0);
    EXPECT_THAT(midpoints(l), ElementsAre(200., 300., 250., 350.));
    EXPECT_EQ(object_attr_getlong(l, gensym("nummidpoints")), 2);
    // -1 removes the last one.
    object_method_parse(l, gensym("removesegment"), "-1", nullptr);
    EXPECT_THAT(midpoints(l), ElementsAre(200., 300.));
    // Point 0 of a cord with a source box snaps vertically only.
    jpatchline_setmidpoint(l, 0, 22, 80);
    EXPECT_THAT(midpoints(l), ElementsAre(19.5, 80.));
    jpatchline_setmidpoint(l, 0, 100, 34);
    EXPECT_THAT(midpoints(l), ElementsAre(100., 34.));
    // Other points snap flat against the point before them.
    jpatchline_insertsegment(l, -1, 150, 90);
    jpatchline_setmidpoint(l, 1, 150, 36);
    EXPECT_THAT(midpoints(l), ElementsAre(100., 34., 150., 34.));
    object_method_parse(l, gensym("removesegment"), "-1", nullptr);
    object_method_parse(l, gensym("removesegment"), "-1", nullptr);
    // Two points are left before these three removals, so the last one runs on an empty trail and
    // must do no harm.
    object_method_parse(l, gensym("removesegment"), "-1", nullptr);
    EXPECT_TRUE(midpoints(l).empty());
    EXPECT_EQ(jpatchline_setmidpoint(l, 0, 1, 1), -1);
}

// JSON holds no infinity, but an exponent past the largest double reads as
// one: such a point is refused and the cord keeps its trail.
TEST_F(Cords, AMidpointThatIsNoNumberKeepsTheCordsTrail) {
    const std::string ends = std::string("\"source\": [\"") + a->b_id->name + "\", 0], \"destination\": [\"" +
                             b->b_id->name + "\", 0]";
    // The bad number is the very first coordinate in one text and the very last in the other, so a
    // check of only one end of the list would not pass.
    for (const char *points : {"[1e309, 50, 60, 70]", "[40, 50, 60, -1e309]"}) {
        console posts;
        t_jpatchline *l = nullptr;
        {
            core_table_scope scope(&posts);
            l = cord_from_json(patcher, "{" + ends + ", \"midpoints\": " + points + "}");
        }
        // Only the trail is refused: the cord itself is still made, with no midpoints.
        ASSERT_NE(l, nullptr) << points;
        EXPECT_TRUE(midpoints(l).empty()) << points;
        EXPECT_TRUE(posts.heard("a point that is not a finite number")) << points;
        EXPECT_FALSE(saves(l, "midpoints")) << points;
        object_free(l);
    }
    t_jpatchline *l = connect(patcher, a, 0, b, 0);
    ASSERT_EQ(object_attr_setparse(l, gensym("midpoints"), "200 300 250 350"), 0);
    // The bad value sits in the second point, after a valid (40, 50). The old trail must stay
    // whole, so the points have to be checked before any of them is stored.
    for (const double bad : {std::nan(""), HUGE_VAL}) {
        atom av[4];
        atom_setfloat(av, 40);
        atom_setfloat(av + 1, 50);
        atom_setfloat(av + 2, bad);
        atom_setfloat(av + 3, 70);
        console posts;
        {
            core_table_scope scope(&posts);
            object_attr_setvalueof(l, gensym("midpoints"), 4, av);
        }
        EXPECT_THAT(midpoints(l), ElementsAre(200., 300., 250., 350.)) << bad;
        EXPECT_TRUE(posts.heard("a point that is not a finite number")) << bad;
        EXPECT_EQ(jpatchline_settrail(l, 4, av), -1) << "the C interface keeps it silently";
        EXPECT_THAT(midpoints(l), ElementsAre(200., 300., 250., 350.)) << bad;
    }
}

// A cord that never had a midpoint (as loaded cords mostly are) answers as
// one whose trail is empty, and takes its first point from any road.
TEST_F(Cords, ACordWithoutMidpointsTakesItsFirstFromAnyRoad) {
    // Index 5 is beyond the end of an empty trail and still gives the first point. In the last
    // entry alloctrail only makes room: the trail ends with one point, not two.
    const std::vector<std::function<void(t_jpatchline *)>> first_point = {
        [](t_jpatchline *l) { EXPECT_EQ(jpatchline_insertsegment(l, 5, 200, 300), 0); },
        [](t_jpatchline *l) { EXPECT_EQ(object_attr_setparse(l, gensym("midpoints"), "200 300"), 0); },
        [](t_jpatchline *l) {
            EXPECT_EQ(jpatchline_alloctrail(l, 1), 0);
            EXPECT_EQ(jpatchline_insertsegment(l, 0, 200, 300), 0);
        },
    };
    for (const auto &add : first_point) {
        t_jpatchline *l = connect(patcher, a, 0, b, 0);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(object_attr_getlong(l, gensym("nummidpoints")), 0);
        EXPECT_TRUE(midpoints(l).empty());
        // On an empty trail, removing, offsetting and setting zero points succeed with 0, and only
        // moving a point that does not exist gives -1. None of them may leave a trail behind, as
        // the check on the saved form shows.
        EXPECT_EQ(jpatchline_removesegment(l, -1), 0);
        EXPECT_EQ(jpatchline_setmidpoint(l, 0, 1, 1), -1);
        EXPECT_EQ(jpatchline_offsetmidpoints(l, 5, 5), 0);
        EXPECT_EQ(jpatchline_settrail(l, 0, nullptr), 0);
        EXPECT_FALSE(saves(l, "midpoints"));
        add(l);
        EXPECT_THAT(midpoints(l), ElementsAre(200., 300.));
        EXPECT_TRUE(saves(l, "midpoints"));
        object_free(l);
    }
}

// The view's pulsation time reads 0 until set, then what was set.
TEST_F(Cords, ThePulsationTimeIsKeptOnceSet) {
    t_jpatchline *l = connect(patcher, a, 0, b, 0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(object_attr_getfloat(l, gensym("pulsationtime")), 0.);
    object_attr_setfloat(l, gensym("pulsationtime"), 250.);
    EXPECT_EQ(object_attr_getfloat(l, gensym("pulsationtime")), 250.);
    // The cord's own object is used merely as a non-null value. Freeing the path must clear this
    // field and leave the pulsation time at 250.
    jpatchline_view(l)->path = &l->ob;
    jpatchline_freepath(l);
    EXPECT_EQ(l->view->path, nullptr);
    EXPECT_EQ(object_attr_getfloat(l, gensym("pulsationtime")), 250.);
}

TEST_F(Cords, TheSavedFormNamesItsEndsFirst) {
    t_jpatchline *l = connect(patcher, a, 1, b, 0);
    t_dictionary *d = dictionary_new();
    object_method(l, gensym("appendtodictionary"), d);
    // The match is exact, so a plain cord saves nothing beyond its two ends: no midpoints, colour,
    // order or disabled entry.
    EXPECT_THAT(keys_of(d), ElementsAre("source", "destination"));
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("source"), &ac, &av), 0);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getsym(av), a->b_id);
    EXPECT_EQ(atom_getlong(av + 1), 1);
    object_free(d);
    // The patcher's own cord colour is not saved; another is.
    object_attr_setparse(l, gensym("patchlinecolor"), "0.5 0.5 0.5 1");
    EXPECT_TRUE(saves(l, "color"));
    object_attr_setparse(l, gensym("patchlinecolor"), "0 0 0 1");
    EXPECT_FALSE(saves(l, "color"));
}

// The cord's colour takes part in inheritance through its own
// "defaultattr" methods: made local it is the cord's own, made inherited
// again it follows the patcher.
TEST_F(Cords, ItsColourIsMadeLocalAndInheritedAgain) {
    t_jpatchline *l = connect(patcher, a, 0, b, 0);
    auto *cord = reinterpret_cast<object *>(l);
    symbol *colour = gensym("patchlinecolor");
    EXPECT_EQ(object_attr_getinherited(cord, colour), 1);
    // A third argument of 0 makes the colour local and 1 makes it inherited. The cord's owncolor
    // flag holds the opposite of the inherited state.
    object_attr_setinherited(cord, colour, 0, 0);
    EXPECT_EQ(object_attr_getinherited(cord, colour), 0);
    EXPECT_EQ(l->owncolor, 1);
    object_attr_setinherited(cord, colour, 1, 0);
    EXPECT_EQ(object_attr_getinherited(cord, colour), 1);
    EXPECT_EQ(l->owncolor, 0);
}

TEST_F(Cords, ADisabledCordIsSavedRemadeConnectedAndDeliversNothing) {
    t_jpatchline *l = connect(patcher, a, 0, b, 0);
    object_attr_setlong(l, gensym("disabled"), 1);
    object_method_parse(a->b_firstin, gensym("emit"), "1", nullptr);
    EXPECT_TRUE(got_by(b).empty());
    EXPECT_EQ(saved_long(l, "disabled"), 1);
    // The form is taken while the cord still exists, and the cord is freed before the remake
    // because the outlet would refuse a second link between the same ends.
    t_dictionary *form = saved(l);
    object_free(l);
    t_jpatchline *again = cord_from_dictionary(patcher, form);
    object_free(form);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->disabled);
    EXPECT_TRUE(again->connected);
    object_method_parse(a->b_firstin, gensym("emit"), "2", nullptr);
    EXPECT_TRUE(got_by(b).empty());
    object_attr_setlong(again, gensym("disabled"), 0);
    object_method_parse(a->b_firstin, gensym("emit"), "3", nullptr);
    // The values 1, 2 and 3 differ so that this single "int 3" shows the earlier two were dropped,
    // not held back until the cord was enabled.
    EXPECT_THAT(got_by(b), ElementsAre("int 3"));
}

TEST_F(Cords, CordsFromOneOutletEachCarryTheirOrder) {
    t_jbox *c = make_newobj(patcher, "pt.pass", 100, 100);
    t_jpatchline *l1 = connect(patcher, a, 0, b, 0);
    EXPECT_FALSE(saves(l1, "order"));  // a single connection
    t_jpatchline *l2 = connect(patcher, a, 0, c, 0);
    // Right to left: the box at x 100 receives first.
    object_method_parse(a->b_firstin, gensym("emit"), "4", nullptr);
    // Order counts from 0 in the sequence of delivery, not of creation: c at x 100 comes first, so
    // l2 has 0, and b at x 10 follows, so the older l1 has 1.
    EXPECT_EQ(saved_long(l1, "order"), 1);
    EXPECT_EQ(saved_long(l2, "order"), 0);
    EXPECT_THAT(got_by(c), ElementsAre("int 4"));
    EXPECT_THAT(got_by(b), ElementsAre("int 4"));
}

TEST_F(Cords, CordsOfTheVelkNameSpaceAreConnectedButCarryNothing) {
    // The name space is set on the patcher before the cord is made. The connected flag is still
    // true, so it alone does not tell whether values will pass.
    object_attr_setsym(patcher, gensym("classnamespace"), gensym("velk"));
    t_jpatchline *l = connect(patcher, a, 0, b, 0);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->connected);
    object_method_parse(a->b_firstin, gensym("emit"), "5", nullptr);
    EXPECT_TRUE(got_by(b).empty());
}

TEST_F(Cords, ViewsHearCordsMadeConnectedAndFreed) {
    // The view has to exist before the cord to hear it being made. Making it accounts for the
    // notes up to "newobject", and freeing it for the rest.
    object *view = make_view(patcher);
    t_jpatchline *l = connect(patcher, a, 0, b, 0);
    object_free(l);
    std::vector<std::string> heard;
    for (const view_note &n : notes_of(view))
        if (n.channel == "linenotify") heard.push_back(n.selector);
    EXPECT_THAT(heard, ElementsAre("linechanged", "lineconnected", "newobject", "linedisconnected", "linechanged",
                                   "free"));
    object_free(view);
}

}  // namespace
