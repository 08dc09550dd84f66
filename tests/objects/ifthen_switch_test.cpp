// The if box (condition, then/else messages, out2 and send branches, inputs
// and their types) and the switch and stripnote boxes.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "box_harness.h"

namespace {

using qor::test::F;
using qor::test::L;
using qor::test::S;
using qor::test::test_box;
using log = std::vector<std::string>;

// Steps run in the order written, so inputs that must be in place before the box answers come
// ahead of the step on inlet 0.
struct step {
    long inlet;
    const char *message;
};

// Expected output is written as outlet, colon, selector, then the atoms split by bars: "0:int|7"
// is the int 7 from the left outlet.
struct if_case {
    const char *text;
    long outlets;
    std::vector<step> steps;
    log expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// if_case.
void PrintTo(const if_case &c, std::ostream *os) { *os << "[if " << c.text << "]"; }

class IfBox : public testing::TestWithParam<if_case> {};

TEST_P(IfBox, Branches) {
    const if_case &c = GetParam();
    test_box b("if", c.text);
    ASSERT_NE(b.x, nullptr);
    EXPECT_EQ(outlet_count(b.x), c.outlets);
    // Output is read once after the last step, so a step that must stay silent is checked by its
    // absence from the expected log.
    for (const step &s : c.steps) b.say(s.inlet, s.message);
    EXPECT_EQ(b.take(), c.expected);
    EXPECT_TRUE(b.errors().empty());
}

// In the first case 7 > 5 sends 7 left, while 3 fails and its else part goes to the second outlet
// that out2 creates. Negative zero counts as true although 0. is false. In the set case 2.9 and
// -2.9 are cut towards zero, giving 1, 2 and -2, whose sum 1 is true. After the first else, a
// second one is plain message text.
INSTANTIATE_TEST_SUITE_P(Cases, IfBox, testing::Values(
    if_case{"$i1 > 5 then $i1 else out2 0", 2, {{0, "7"}, {0, "3"}}, {"0:int|7", "1:int|0"}},
    if_case{"$i1 == $i2 then equal", 1, {{1, "4"}, {0, "4"}, {0, "5"}}, {"0:equal"}},
    if_case{"$f1 then yes else no", 1, {{0, "-0."}, {0, "0."}, {0, "0.5"}}, {"0:yes", "0:no", "0:yes"}},
    if_case{"$i1 then out2 $f2 $i1", 2, {{1, "2.5"}, {0, "3"}}, {"1:list|2.5|3"}},
    // An int input goes out as an int through a $f placeholder.
    if_case{"$i1 + $i2 then $f2", 1, {{1, "4"}, {0, "bang"}}, {"0:int|4"}},
    if_case{"$i1 + $i2 + $i3 then $i1 $i2 $i3", 1, {{0, "set 1 2.9 -2.9"}, {0, "bang"}}, {"0:list|1|2|-2"}},
    if_case{"$i1 then", 1, {{0, "1"}}, {}},
    if_case{"$i1 then a else b else c", 1, {{0, "0"}}, {"0:b|else|c"}}));

TEST(IfBoxes, SendBranchHasNoOutlet) {
    std::vector<std::string> heard;
    auto *receiver = static_cast<qor::test::message_recorder *>(object_alloc(qor::test::message_recorder_class()));
    // The recorder writes through this pointer, so heard has to outlive it; the tag becomes the
    // "5:" prefix in the log.
    receiver->log = &heard;
    receiver->tag = "5";
    symbol *name = gensym("__if_test_foo");
    name->binding = &receiver->ob;
    {
        // The inner scope destroys the box while its target is still bound and alive.
        test_box b("if", "$i1 then send __if_test_foo bang");
        ASSERT_NE(b.x, nullptr);
        EXPECT_EQ(outlet_count(b.x), 0);
        b.say(0, "0");
        EXPECT_TRUE(heard.empty());
        b.say(0, "3");
        EXPECT_EQ(heard, log{"5:bang"});
    }
    // The symbol stays in the global table after the test, so its binding is cleared before the
    // receiver is freed.
    name->binding = nullptr;
    freeobject(&receiver->ob);
}

TEST(IfBoxes, InletsFollowTheInputs) {
    test_box b("if", "$i1 then $s3");
    ASSERT_NE(b.x, nullptr);
    // The highest input number sets the count: $s3 gives three inlets although $2 does not occur
    // in the text.
    EXPECT_EQ(inlet_count(b.x), 3);
    b.send(2, "symbol", {S("hello")});
    // This value goes to the unused second input, which takes it without output or error.
    b.send(1, "int", {L(7)});
    EXPECT_TRUE(b.take().empty());
    b.say(0, "1");
    EXPECT_EQ(b.take(), log{"0:hello"});
    EXPECT_TRUE(b.errors().empty());
}

TEST(IfBoxes, TypeConflictSkipsTheAtom) {
    test_box b("if", "$i1 then $i1 $i2");
    ASSERT_NE(b.x, nullptr);
    b.send("set", {L(4), S("word")});
    // The 4 is stored, but the word does not fit $i2, which stays 0. The bang therefore still
    // sends 4 and 0.
    EXPECT_EQ(b.errors(), log{"type conflict, 1, if 1, in 3"});
    b.say(0, "bang");
    EXPECT_EQ(b.take(), log{"0:list|4|0"});
}

TEST(IfBoxes, MissingThenIsNotCreated) {
    for (const char *text : {"$i1 > 5 yes", "then $i1", ""}) {
        test_box b("if", text);
        EXPECT_EQ(b.x, nullptr) << text;
        EXPECT_FALSE(b.errors().empty()) << text;
    }
    test_box none("if", "$i1 > 5 yes");
    EXPECT_EQ(none.errors(), log{"if: missing then"});
}

// --- switch ------------------------------------------------------------------

TEST(SwitchBox, DataInletsAndStart) {
    // With no argument, 1 or 2 the box has a control inlet and two data inlets. It starts closed,
    // so 5 and 6 are dropped and bang reports 0.
    for (const char *args : {"", "1", "2"}) {
        test_box b("switch", args);
        ASSERT_NE(b.x, nullptr);
        EXPECT_EQ(inlet_count(b.x), 3) << args;
        b.say(1, "5");
        b.say(2, "6");
        b.say(0, "bang");
        EXPECT_EQ(b.take(), log{"0:int|0"}) << args;
    }
    test_box wide("switch", "300");
    // The request for 300 is cut to 100 data inlets, plus the control inlet.
    EXPECT_EQ(inlet_count(wide.x), 101);
}

TEST(SwitchBox, OpenInletPassesAnything) {
    // Three data inlets with the second open from the start: the messages on inlets 3 and 1 are
    // dropped.
    test_box b("switch", "3 2");
    ASSERT_NE(b.x, nullptr);
    b.say(2, "foo 1 2");
    b.say(3, "foo 1 2");
    b.say(1, "bar");
    b.send(2, "bang");
    EXPECT_EQ(b.take(), (log{"0:foo|1|2", "0:bang"}));
    // After -2 inlet 2 is open and 7 passes; 9 is limited to the last inlet, 3; 0 closes the
    // switch, so 8 is lost. From closed, next opens inlet 1, and from 3 it wraps round to 1.
    b.say(0, "-2");
    b.say(2, "7");
    b.say(0, "9");
    b.say(3, "1.5");
    b.say(0, "0");
    b.say(3, "8");
    b.say(0, "next");
    b.say(1, "1 2");
    b.say(0, "3");
    b.say(0, "next");
    b.say(0, "bang");
    b.say(0, "2.7");  // truncated
    b.say(0, "bang");
    EXPECT_EQ(b.take(), (log{"0:int|7", "0:float|1.5", "0:list|1|2", "0:int|1", "0:int|2"}));
}

TEST(SwitchBox, ConnectionDictionary) {
    test_box b("switch", "3");
    ASSERT_NE(b.x, nullptr);
    t_dictionary *off = dictionary_new();
    qor::test::call(b.x, "getconnections", off);
    EXPECT_FALSE(dictionary_hasentry(off, gensym("connections")));
    t_atom_long v = 0;
    dictionary_getlong(off, gensym("numins"), &v);
    EXPECT_EQ(v, 3);
    object_free(off);

    b.say(0, "2");
    t_dictionary *on = dictionary_new();
    qor::test::call(b.x, "getconnections", on);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(on, gensym("connections"), &ac, &av), 0);
    auto *one = reinterpret_cast<t_dictionary *>(atom_getobj(av));
    ASSERT_NE(one, nullptr);
    dictionary_getlong(one, gensym("in"), &v);
    // The dictionary counts data inlets from zero, so open inlet 2 is stored as 1.
    EXPECT_EQ(v, 1);

    // Read back: the described inlet opens; a description without "out" changes nothing.
    dictionary_deleteentry(one, gensym("in"));
    // Zero-based 2 is the third data inlet, which is why 33 passes on inlet 3.
    dictionary_appendlong(one, gensym("in"), 2);
    qor::test::call(b.x, "setdictionary", on);
    b.say(3, "33");
    dictionary_deleteentry(one, gensym("out"));
    dictionary_deleteentry(one, gensym("in"));
    // Were this description applied, inlet 1 would open and 34 would be lost on inlet 3.
    dictionary_appendlong(one, gensym("in"), 0);
    qor::test::call(b.x, "setdictionary", on);
    b.say(3, "34");
    // A zero as the last value closes the switch although inlet 3 was the open one, so 35 is
    // dropped.
    b.say(0, "set 0 0 0.");
    b.say(3, "35");
    EXPECT_EQ(b.take(), (log{"0:int|33", "0:int|34"}));
    object_free(on);
}

TEST(SwitchBox, RoutingChangesAreAnnounced) {
    test_box b("switch", "3");
    ASSERT_NE(b.x, nullptr);
    std::vector<std::string> notes;
    auto *p = qor::test::make_probe(1, &notes);
    ASSERT_EQ(object_attach_byptr_register(p, b.x, gensym("box")), 0);
    b.say(0, "2");
    b.say(0, "2");
    b.say(0, "set 0 0 1.");
    b.say(0, "next");
    EXPECT_EQ(notes, (log{"connectionschanged", "connectionschanged"}));
    // The box outlives the probe, so the probe is detached before it is freed.
    object_detach_byptr(p, b.x);
    object_unregister(b.x);
    freeobject(&p->ob);
}

// --- stripnote -------------------------------------------------------------------

TEST(StripnoteBox, PassesNoteOnsOnly) {
    test_box b("stripnote", "");
    ASSERT_NE(b.x, nullptr);
    // The velocity is stored silently; the pitch on the left inlet then sends both, velocity
    // first. With velocity 0 the pitch is dropped, and 90.7 and 61.9 are truncated to 90 and 61.
    b.say(1, "64");
    b.say(0, "60");
    b.say(1, "0");
    b.say(0, "60");
    b.say(1, "90.7");
    b.say(0, "61.9");
    EXPECT_EQ(b.take(), (log{"1:int|64", "0:int|60", "1:int|90", "0:int|61"}));
    // Velocities beyond the integer range saturate; not a number is 0.
    b.say(1, "1e300");
    b.say(0, "60");
    // Read as velocity 0, this turns the second pitch into a note-off, so one pair goes out.
    b.send(1, "float", {F(std::numeric_limits<double>::quiet_NaN())});
    b.say(0, "60");
    EXPECT_EQ(b.take(), (log{"1:int|9223372036854775807", "0:int|60"}));
}

}  // namespace
