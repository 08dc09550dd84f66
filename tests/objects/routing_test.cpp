// route and routepass, messfilt, select, gate, spigot and grab: which outlet a
// message leaves, in what form, and in what order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "atom_builders.h"
#include "box_harness.h"

namespace {

using qor::test::L;
using qor::test::S;
using qor::test::test_box;
using log = std::vector<std::string>;

struct step {
    long inlet;
    const char *message;
};

struct routing_case {
    const char *cls;
    const char *args;
    std::vector<step> steps;
    log expected;
};

void PrintTo(const routing_case &c, std::ostream *os) { *os << "[" << c.cls << " " << c.args << "]"; }

class Routing : public testing::TestWithParam<routing_case> {};

TEST_P(Routing, Steers) {
    const routing_case &c = GetParam();
    test_box b(c.cls, c.args);
    ASSERT_NE(b.x, nullptr);
    for (const step &s : c.steps) b.say(s.inlet, s.message);
    EXPECT_EQ(b.take(), c.expected);
    EXPECT_TRUE(b.errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Route, Routing, testing::Values(
    routing_case{"route", "1 1", {{0, "1"}}, {"0:bang", "1:bang"}},
    routing_case{"route", "1 2", {{0, "3"}, {0, "2.5"}}, {"2:int|3", "2:float|2.5"}},
    routing_case{"routepass", "1", {{0, "1"}}, {"0:int|1"}},
    routing_case{"route", "3", {{0, "3."}, {0, "3. 5"}}, {"1:float|3", "0:int|5"}},
    routing_case{"route", "3.", {{0, "3 5 6"}}, {"0:list|5|6"}},
    routing_case{"route", "16777217", {{0, "16777217. 5"}}, {"1:list|1.67772e+07|5"}},
    routing_case{"route", "foo", {{0, "foo 1 2"}, {0, "foo bar 2"}, {0, "foo"}, {0, "foo 4"}},
                 {"0:list|1|2", "0:bar|2", "0:bang", "0:int|4"}},
    routing_case{"route", "foo", {{0, "9 foo"}, {0, "baz 1"}}, {"1:list|9|foo", "1:baz|1"}},
    routing_case{"route", "list int float", {{0, "1 2"}, {0, "7"}, {0, "1.5"}},
                 {"0:list|1|2", "1:int|7", "2:float|1.5"}},
    routing_case{"route", "bang foo", {{0, "bang"}}, {"0:bang"}},
    routing_case{"routepass", "foo", {{0, "foo 1 2"}}, {"0:foo|1|2"}},
    // The right inlets change what is matched.
    routing_case{"route", "1 2", {{2, "5"}, {0, "5"}, {1, "bar"}, {0, "bar 3"}}, {"1:bang", "0:int|3"}},
    routing_case{"route", "", {{0, "0 4"}}, {"0:int|4"}}));

INSTANTIATE_TEST_SUITE_P(Messfilt, Routing, testing::Values(
    routing_case{"messfilt", "int int", {{0, "5"}}, {"1:int|5", "0:int|5"}},
    routing_case{"messfilt", "float foo list", {{0, "1.5"}, {0, "foo 1 2"}, {0, "foo bar"}, {0, "1 2"}, {0, "baz"}},
                 {"0:float|1.5", "1:list|1|2", "1:bar", "2:list|1|2", "3:baz"}}));

INSTANTIATE_TEST_SUITE_P(Select, Routing, testing::Values(
    routing_case{"select", "3", {{0, "3.7"}, {0, "4"}}, {"0:bang", "1:int|4"}},
    routing_case{"select", "3 @matchfloat 1", {{0, "3.7"}, {0, "3"}}, {"1:float|3.7", "0:bang"}},
    routing_case{"select", "2.5", {{0, "2.5"}, {0, "2"}}, {"0:bang", "1:int|2"}},
    routing_case{"select", "2.5 @matchfloat 1 @fuzzy 0.01", {{0, "2.51"}}, {"0:bang"}},
    routing_case{"select", "", {{0, "5 7"}, {0, "7"}}, {"1:int|5", "0:bang"}},
    routing_case{"select", "foo", {{0, "bang"}, {0, "foo"}, {0, "symbol foo"}, {0, "symbol baz"}},
                 {"1:symbol|bang", "0:bang", "0:bang", "1:symbol|baz"}},
    routing_case{"select", "foo bar", {{0, "bar 1"}, {0, "baz 1"}}, {"1:bang", "2:baz|1"}},
    routing_case{"select", "bang", {{0, "bang"}}, {"0:bang"}},
    // A number in a right inlet makes the match loose: 4.2 then stands for 4.
    routing_case{"select", "1", {{1, "4.2"}, {0, "4"}}, {"0:bang"}},
    routing_case{"select", "1", {{1, "sym"}, {0, "sym"}, {1, "1 2"}, {0, "1"}}, {"0:bang", "1:int|1"}}));

INSTANTIATE_TEST_SUITE_P(GateSpigot, Routing, testing::Values(
    routing_case{"gate", "2", {{1, "9"}, {0, "-3"}, {1, "9"}, {0, "7"}, {1, "foo 1"}, {0, "bang"}},
                 {"0:int|9", "1:foo|1", "0:int|2"}},
    routing_case{"gate", "3 2", {{1, "1 2"}, {0, "0"}, {1, "5"}, {0, "next"}, {0, "next"}, {1, "bang"}},
                 {"1:list|1|2", "1:bang"}},
    routing_case{"gate", "3", {{0, "3"}, {0, "next"}, {1, "4"}, {0, "set 0 1 1."}, {1, "5"}, {0, "set 0 -1 1."},
                               {1, "6"}},
                 {"0:int|4", "1:int|5"}},
    routing_case{"spigot", "1", {{0, "2.5"}, {0, "foo 2"}, {1, "0"}, {0, "3"}, {1, "bang"}},
                 {"0:int|2", "0:foo|2", "0:int|0"}},
    routing_case{"spigot", "", {{0, "3"}, {1, "1"}, {0, "bang"}}, {"0:bang"}}));

TEST(RoutingBoxes, TooManyEntriesAreRefused) {
    for (const char *cls : {"route", "select"}) {
        std::vector<atom> args(32768, L(1));
        test_box b(cls, args);
        EXPECT_EQ(b.x, nullptr) << cls;
        ASSERT_EQ(b.errors().size(), 1u) << cls;
        EXPECT_NE(b.errors()[0].find("too many arguments"), std::string::npos);
    }
    // A count of outlets past it, as grab takes one, is refused before a
    // single outlet is made (a billion of them took all the memory there was).
    for (const char *count : {"32768", "1000000000"}) {
        test_box g("grab", count);
        EXPECT_EQ(g.x, nullptr) << count;
        ASSERT_EQ(g.errors().size(), 1u) << count;
        EXPECT_EQ(g.errors()[0], std::string("grab: too many outlets (") + count + ", at most 32767)");
    }
    // The largest box is made bare: wiring a recorder to each of its 32,768
    // outlets would cost more than the box.
    std::vector<atom> args(32767, L(1));
    auto *most = static_cast<object *>(
        object_new_typed(gensym("box"), gensym("select"), static_cast<long>(args.size()), args.data()));
    ASSERT_NE(most, nullptr);
    EXPECT_EQ(outlet_count(most), 32768);
    freeobject(most);
}

TEST(RoutingBoxes, GateCountAndHelp) {
    test_box wide("gate", "150");
    ASSERT_NE(wide.x, nullptr);
    EXPECT_EQ(outlet_count(wide.x), 100);
    test_box one("gate", "0");
    EXPECT_EQ(outlet_count(one.x), 1);
    test_box g("gate", "2 9");  // starts on its last outlet
    char text[500] = {};
    qor::test::call(g.x, "assist", nullptr, reinterpret_cast<void *>(2), reinterpret_cast<void *>(1), text);
    EXPECT_STREQ(text, "Gate Output 2 (Currently Open)");
    test_box r("routepass", "1");
    qor::test::call(r.x, "helpname", text);
    EXPECT_STREQ(text, "routepass");
}

TEST(RoutingBoxes, GateConnectionDictionary) {
    test_box g("gate", "3 2");
    ASSERT_NE(g.x, nullptr);
    t_dictionary *d = dictionary_new();
    qor::test::call(g.x, "getconnections", d);
    t_atom_long v = 0;
    EXPECT_EQ(dictionary_getlong(d, gensym("numouts"), &v), 0);
    EXPECT_EQ(v, 3);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("connections"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    auto *one = reinterpret_cast<t_dictionary *>(atom_getobj(av));
    EXPECT_EQ(dictionary_getlong(one, gensym("out"), &v), 0);
    EXPECT_EQ(v, 1);
    object_free(d);

    // Open outlet 3 from a description, then close with an empty one.
    t_dictionary *set = dictionary_new();
    t_dictionary *c = dictionary_new();
    dictionary_appendlong(c, gensym("in"), 0);
    dictionary_appendlong(c, gensym("out"), 2);
    atom a;
    atom_setobj(&a, c);
    dictionary_appendatomarray(set, gensym("connections"),
                               reinterpret_cast<object *>(atomarray_newflags(1, &a, ATOMARRAY_FLAG_FREECHILDREN)));
    qor::test::call(g.x, "setdictionary", set);
    g.say(1, "8");
    object_free(set);
    t_dictionary *none = dictionary_new();
    qor::test::call(g.x, "setdictionary", none);
    g.say(1, "9");
    object_free(none);
    EXPECT_EQ(g.take(), log{"2:int|8"});
}

// A small object that answers "bang" with 42 from its outlet.
struct answerer {
    object ob;
    void *out;
};

void answerer_bang(answerer *x) { outlet_int(x->out, 42); }

qorclass *answerer_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_answerer", nullptr, nullptr, sizeof(answerer), nullptr, 0);
        class_addmethod(k, qor::test::as_method(answerer_bang), "bang", 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST(RoutingBoxes, GrabCollectsTheAnswer) {
    auto *target = static_cast<answerer *>(object_alloc(answerer_class()));
    target->out = outlet_new(target, nullptr);
    std::vector<std::string> own;
    auto *listener = static_cast<qor::test::message_recorder *>(object_alloc(qor::test::message_recorder_class()));
    listener->log = &own;
    listener->tag = "9";
    outlet_add(target->out, &listener->ob);

    test_box g("grab", "");
    ASSERT_NE(g.x, nullptr);
    ASSERT_EQ(outlet_count(g.x), 2);
    // The grab outlet leads to the object alone.
    outlet_rm(outlet_nth(g.x, 1), &g.recorders[1]->ob);
    outlet_add(outlet_nth(g.x, 1), &target->ob);
    g.send("bang");
    EXPECT_EQ(g.take(), log{"0:int|42"});
    EXPECT_TRUE(own.empty());
    // Afterwards the object's own outlet is its own again.
    answerer_bang(target);
    EXPECT_EQ(own, log{"9:int|42"});

    // By name: no grab outlet; the object bound to the name answers.
    symbol *name = gensym("__grab_test_target");
    name->binding = &target->ob;
    test_box named("grab", std::vector<atom>{L(1), S("__grab_test_target")});
    ASSERT_EQ(outlet_count(named.x), 1);
    named.send("bang");
    EXPECT_EQ(named.take(), log{"0:int|42"});
    name->binding = nullptr;
    named.send("bang");
    EXPECT_TRUE(named.take().empty());

    outlet_rm(outlet_nth(g.x, 1), &target->ob);
    freeobject(&target->ob);
    freeobject(&listener->ob);
}

TEST(RoutingBoxes, GrabByNameReachesTheReceiversOfTheName) {
    // A named receive hangs on its scheduler's record of the name; grab
    // reaches it there, and the message goes on to what the receive feeds
    // (here a recorder, which answers nothing).
    test_box r("receive", std::vector<atom>{S("__grab_test_receive")});
    ASSERT_NE(r.x, nullptr);
    test_box g("grab", std::vector<atom>{L(1), S("__grab_test_receive")});
    ASSERT_NE(g.x, nullptr);
    g.send("int", {L(7)});
    EXPECT_EQ(r.take(), log{"0:int|7"});
    EXPECT_TRUE(g.take().empty());
}

// Told a bang, sets its receive to another name.
struct rebinder {
    object ob;
    object *target;
    symbol *to;
};
void rebinder_bang(rebinder *x) {
    atom a;
    atom_setsym(&a, x->to);
    typedmess(x->target, gensym("set"), 1, &a);
}

TEST(RoutingBoxes, AReceiveGrabbedByNameMayLeaveTheNameFromWithinTheGrab) {
    static qorclass *c = [] {
        qorclass *k = class_new("rt_rebinder", nullptr, nullptr, sizeof(rebinder), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(rebinder_bang)), "bang", 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    test_box r("receive", std::vector<atom>{S("__grab_test_leaving")});
    ASSERT_NE(r.x, nullptr);
    auto *mover = static_cast<rebinder *>(object_alloc(c));
    mover->target = r.x;
    mover->to = gensym("__grab_test_left");
    outlet_add(outlet_nth(r.x, 0), &mover->ob);
    test_box g("grab", std::vector<atom>{L(1), S("__grab_test_leaving")});
    ASSERT_NE(g.x, nullptr);
    // The receive is the last of its scheduler on the name: leaving frees
    // the record the grab passes the message through, and must not wait on
    // the grab's hold of the name's list.
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 400 && !finished.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!finished.load()) {
            std::fprintf(stderr, "the grab never returned\n");
            std::_Exit(1);
        }
    });
    g.send("bang");
    finished = true;
    watchdog.join();
    EXPECT_EQ(r.take(), log{"0:bang"});
    outlet_rm(outlet_nth(r.x, 0), &mover->ob);
    freeobject(&mover->ob);
    g.send("bang");
    EXPECT_TRUE(r.take().empty());
}

}  // namespace
