// array.flatten, array.deserialize, array.regexp and the buffer boxes
// (array.tobuffer, array.frombuffer) over the stand-in audio buffers: what
// each sends, and the inputs and settings that must not take them out of
// bounds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "answering_console.h"
#include "atom_builders.h"
#include "buffer_standin.h"
#include "string_probe.h"

namespace {

using qor::test::buffer_standin;
using qor::test::F;
using qor::test::L;
using qor::test::O;
using qor::test::S;
using qor::test::string_probe;
using log = std::vector<std::string>;

// Nested arrays for inputs, freed with the fixture (the boxes clone them).
// An array owns the arrays nested in it, so only the outermost are freed here.
struct arrays {
    std::vector<t_atomarray *> made;
    ~arrays() {
        for (t_atomarray *a : made) freeobject(&a->ob);
    }
    atom operator()(std::vector<atom> items) {
        for (const atom &e : items)
            if (e.type == ATOM_OBJ) std::erase(made, reinterpret_cast<t_atomarray *>(e.value.w_obj));
        t_atomarray *a = atomarray_newflags(static_cast<long>(items.size()), items.empty() ? nullptr : items.data(), 3);
        made.push_back(a);
        return O(a);
    }
};

// --- array.flatten ---------------------------------------------------------------------------------

TEST(ArrayFlatten, SequentialAndInterleaved) {
    struct row {
        const char *mode;
        bool nested_case;
        log expect;
    } rows[] = {
        {"0", true, {"0[1,2,3,4,5]"}},
        {"1", true, {"0[1,2,[3,4],5]"}},
        {"2", true, {"0[2,[3,4]]"}},
        {"2", false, {"0[1,4,2,5,3,0]"}},
        {"7", false, {"0[1,4,2,5,3,0]"}},
        {"0", false, {"0[1,2,3,4,5,x]"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string("mode ") + r.mode + (r.nested_case ? " nested" : " flat"));
        arrays A;
        string_probe p("array.flatten", std::string("@mode ") + r.mode);
        ASSERT_NE(p.x, nullptr);
        if (r.nested_case)
            p.send("list", {L(1), A({L(2), A({L(3), L(4)})}), L(5)});
        else
            p.send("list", {A({L(1), L(2), L(3)}), A({L(4), L(5)}), S("x")});
        EXPECT_EQ(p.results(), r.expect);
    }
}

// 1, then the numbers 2 to depth + 1 each one array deeper than the one
// before, then 9: depth 2 is [1, [2, [3]], 9]. array.flatten mode 0
// flattens every level and mode 1 one level, keeping deeper arrays whole;
// array.tolist with flatten on sends every number.
TEST(ArrayFlatten, EveryDepthFlattensFullyOrByOneLevel) {
    struct row {
        int depth;
        const char *mode0, *mode1, *tolist;
    } rows[] = {
        {0, "0[1,9]", "0[1,9]", "0:list 1 9"},
        {1, "0[1,2,9]", "0[1,2,9]", "0:list 1 2 9"},
        {2, "0[1,2,3,9]", "0[1,2,[3],9]", "0:list 1 2 3 9"},
        {3, "0[1,2,3,4,9]", "0[1,2,[3,[4]],9]", "0:list 1 2 3 4 9"},
        {4, "0[1,2,3,4,5,9]", "0[1,2,[3,[4,[5]]],9]", "0:list 1 2 3 4 5 9"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE("depth " + std::to_string(r.depth));
        arrays A;
        auto input = [&] {
            std::vector<atom> v{L(1)};
            if (r.depth > 0) {
                atom inner = A({L(r.depth + 1)});
                for (int d = r.depth - 1; d >= 1; --d) inner = A({L(d + 1), inner});
                v.push_back(inner);
            }
            v.push_back(L(9));
            return v;
        };
        string_probe full("array.flatten", "@mode 0"), one("array.flatten", "@mode 1");
        string_probe list("array.tolist", "@flatten 1");
        full.send("list", input());
        one.send("list", input());
        list.send("list", input());
        EXPECT_EQ(full.results(), log{r.mode0});
        EXPECT_EQ(one.results(), log{r.mode1});
        EXPECT_EQ(list.results(), log{r.tolist});
    }
}

TEST(ArrayFlatten, DeepNestingIsKeptBeyondItsLimit) {
    // An array nested far deeper than any patch makes flattens without
    // exhausting the stack.
    arrays A;
    atom inner = L(7);
    for (int i = 0; i < 2000; ++i) inner = A({inner});
    string_probe p("array.flatten");
    p.send("list", {inner});
    const log got = p.results();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].substr(0, 3), "0[[");
}

// --- array.deserialize -----------------------------------------------------------------------------

TEST(ArrayDeserialize, TextBecomesAnArray) {
    string_probe p("array.deserialize");
    ASSERT_NE(p.x, nullptr);
    p.send("[1,", {S("[2,"), S("3],"), S("4]")});
    EXPECT_EQ(p.results(), (log{"0[1,[2,3],4]"}));
    p.put(0, "[1, \"a b\"]");
    EXPECT_EQ(p.results(), (log{"0[1,a b]"}));
    p.put(0, "");
    EXPECT_EQ(p.results(), (log{"0[]"}));
    p.send("list", {L(1), L(2), S("foo")});
    EXPECT_EQ(p.results(), (log{"0[1,2,foo]"}));
    string_probe alias("array.parse");
    EXPECT_NE(alias.x, nullptr);
}

// --- array.regexp ----------------------------------------------------------------------------------

TEST(ArrayRegexp, MatchesSubstitutionsGroupsAndOffsets) {
    struct row {
        std::vector<atom> args;
        std::vector<atom> input;
        log expect;
    } rows[] = {
        {{S("a+")}, {L(98), L(97), L(97), L(99)}, {"4[[1,3]]", "2[[97,97]]"}},
        {{S("a+"), L(88)}, {L(98), L(97), L(97), L(99)}, {"4[[1,3]]", "2[[97,97]]", "0[98,88,99]"}},
        {{S("a+"), S("X")}, {L(98), L(97), L(97), L(99)}, {"4[[1,3]]", "2[[97,97]]", "0[98,0,99]"}},
        {{S("(a)(b)")},
         {L(97), L(98), L(97), L(98)},
         {"4[[0,2],[2,4]]", "2[[97,98],[97,98]]", "1[[[97],[98]],[[97],[98]]]"}},
        {{S("(a)(b)"), S("%2"), S("%1")},
         {L(97), L(98), L(97), L(98)},
         {"4[[0,2],[2,4]]", "2[[97,98],[97,98]]", "1[[[97],[98]],[[97],[98]]]", "0[98,97,98,97]"}},
        {{S("z")}, {L(97), S("q"), F(2.5)}, {"3[97,q,2.5]"}},
        // Elements above 255 count as 255, negative ones and others as 0.
        {{S("\xff\\x00\\x00")}, {L(1), L(300), L(-4), S("w")}, {"4[[1,4]]", "2[[255,0,0]]"}},
        // A percent sign byte in the substitution stays one byte.
        {{S("b"), L(37), L(49)}, {L(97), L(98)}, {"4[[1,2]]", "2[[98]]", "0[97,37,49]"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.args[0].value.w_sym->name));
        string_probe p("array.regexp", r.args);
        ASSERT_NE(p.x, nullptr);
        p.send("list", r.input);
        EXPECT_EQ(p.results(), r.expect);
        EXPECT_TRUE(p.errors().empty()) << p.errors()[0];
    }
}

TEST(ArrayRegexp, InletsAndAttributes) {
    string_probe p("array.regexp");
    ASSERT_NE(p.x, nullptr);
    EXPECT_EQ(inlet_count(p.x), 3);
    EXPECT_EQ(outlet_count(p.x), 5);
    auto substitute = [&] {
        long ac = 0;
        atom *av = nullptr;
        object_attr_getvalueof(p.x, gensym("substitute"), &ac, &av);
        std::string t;
        for (long i = 0; i < ac; ++i) t += (i ? " " : "") + qor::test::recorded_atom(av[i]);
        if (av) sysmem_freeptr(av);
        return t;
    };
    EXPECT_EQ(substitute(), "<none>");
    p.send(2, "emptyarray");
    EXPECT_EQ(substitute(), "emptyarray");
    p.send(2, "%{1}", {L(45)});
    EXPECT_EQ(substitute(), "%1 45");
    p.send(2, "<none>");
    EXPECT_EQ(substitute(), "<none>");
    p.send(2, "list", {F(300.5), L(-2), S("y")});
    EXPECT_EQ(substitute(), "255 0 0");

    p.send(1, "(b)");
    EXPECT_STREQ(object_attr_getsym(p.x, gensym("re"))->name, "(b)");
    p.send(2, "emptyarray");
    p.send("list", {L(97), L(98), L(99)});
    EXPECT_EQ(p.results(), (log{"4[[1,2]]", "2[[98]]", "1[[[98]]]", "0[97,99]"}));
    p.send(2, "%{1}", {S("%{1}")});
    p.send("list", {L(98)});
    EXPECT_EQ(p.results(), (log{"4[[0,1]]", "2[[98]]", "1[[[98]]]", "0[98,98]"}));
}

// Group references past 9 are written in decimal: %12 is group 12, never
// some other byte.
TEST(ArrayRegexpFaults, GroupReferencesAboveNine) {
    std::vector<atom> args{S("(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(b)"), S("%12"), S("%1")};
    string_probe p("array.regexp", args);
    std::vector<atom> input(11, L(97));
    input.push_back(L(98));
    p.send("list", input);
    const log got = p.results();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "0[98,97]");
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(p.x, gensym("substitute"), &ac, &av);
    ASSERT_EQ(ac, 2);
    EXPECT_STREQ(av[0].value.w_sym->name, "%12");
    sysmem_freeptr(av);
}

TEST(ArrayRegexpFaults, AnErrorAnsweredAtOnceReachesTheBoxAgain) {
    // The box's errors are posted with its locks let go: an answer sent
    // straight back into the box (here a new expression) is taken.
    std::vector<atom> runaway(40, L(97));
    runaway.push_back(L(98));
    {
        string_probe p("array.regexp", std::vector<atom>{S("(a+)+$")});
        qor::test::answering_console heard;
        heard.box = p.x;
        heard.inlet = 1;
        heard.answer = "g";
        qor::test::core_table_scope scope{&heard};
        p.send("list", runaway);
        EXPECT_TRUE(heard.answered);
        EXPECT_STREQ(object_attr_getsym(p.x, gensym("re"))->name, "g");
    }
    // An expression that does not compile, answered with another one.
    string_probe p("array.regexp", std::vector<atom>{S("a")});
    qor::test::answering_console heard;
    heard.box = p.x;
    heard.inlet = 1;
    heard.answer = "b";
    qor::test::core_table_scope scope{&heard};
    p.send(1, "(");
    EXPECT_TRUE(heard.answered);
    EXPECT_STREQ(object_attr_getsym(p.x, gensym("re"))->name, "b");
}

TEST(ArrayRegexpFaults, RunawayPatternsAndZeroBytes) {
    {
        string_probe p("array.regexp", std::vector<atom>{S("(a+)+b")});
        p.send("list", std::vector<atom>(40, L(97)));
        const log got = p.results();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].substr(0, 2), "3[");
    }
    {
        // A long input of one byte: the recursion limit ends it as no match.
        string_probe p("array.regexp", std::vector<atom>{S("(a|b)*c")});
        p.send("list", std::vector<atom>(100000, L(97)));
        const log got = p.results();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].substr(0, 2), "3[");
    }
    {
        // A zero byte is a byte like any other, not the end of the input.
        string_probe p("array.regexp", std::vector<atom>{S("\\x00b")});
        p.send("list", {L(97), L(0), L(98)});
        EXPECT_EQ(p.results(), (log{"4[[1,3]]", "2[[0,98]]"}));
    }
}

// --- Buffers ---------------------------------------------------------------------------------------

std::vector<float> floats(std::initializer_list<float> f) { return f; }

// Without the audio framework a patch may hold receives named like its six
// buffer functions: those objects are no functions, so the box still finds
// none (it called the first receive's memory as code and crashed). It runs
// before the tests below publish the stand-in functions, which stay.
TEST(ArrayBufferFunctions, ReceivesOnTheirNamesAreNoFunctions) {
    if (gensym("##buffer_ref_new##")->binding)
        GTEST_SKIP() << "the stand-in functions were published earlier in this process and stay";
    std::vector<std::unique_ptr<qor::test::test_box>> receives;
    for (const char *name : {"##buffer_ref_new##", "##buffer_ref_getobject##", "##buffer_getframecount##",
                             "##buffer_getchannelcount##", "##buffer_locksamples##", "##buffer_unlocksamples##"}) {
        receives.push_back(std::make_unique<qor::test::test_box>("receive", name));
        ASSERT_NE(receives.back()->x, nullptr) << name;
        ASSERT_NE(gensym(name)->binding, nullptr) << name;
    }
    for (const char *box : {"array.tobuffer", "array.frombuffer"}) {
        string_probe p(box, "tb_receives");
        ASSERT_NE(p.x, nullptr) << box;
        if (std::string(box) == "array.tobuffer")
            p.send("list", {L(1)});
        else
            p.send("bang");
        EXPECT_TRUE(p.results().empty()) << box;
        EXPECT_EQ(p.errors(), (log{"can't resolve Vyx methods"})) << box;
    }
}

TEST(ArrayToBuffer, WritesFramesAndChannels) {
    {
        buffer_standin buf("tb_one", 8, 1);
        string_probe p("array.tobuffer", "tb_one");
        ASSERT_NE(p.x, nullptr);
        p.send("list", {F(0.5), L(1), L(2)});
        EXPECT_EQ(p.results(), (log{"0:1"}));
        EXPECT_EQ(buf.samples(), floats({0.5f, 1, 2, 0, 0, 0, 0, 0}));
        EXPECT_EQ(buf.b->dirty, 1);
        p.send("frameoffset", {L(6)});
        p.send("list", {L(3), L(4), L(5)});
        EXPECT_EQ(p.results(), (log{"0:1"}));
        EXPECT_EQ(buf.samples(), floats({0.5f, 1, 2, 0, 0, 0, 3, 4}));
        p.send("frameoffset", {L(0)});
        p.send("list", {L(1), L(2), S("a")});
        EXPECT_EQ(buf.samples(), floats({1, 2, 0, 0, 0, 0, 3, 4}));
        p.results();
        // An empty array writes nothing and succeeds.
        p.send("emptyarray");
        EXPECT_EQ(p.results(), (log{"0:1"}));
        EXPECT_TRUE(p.errors().empty());
    }
    {
        arrays A;
        buffer_standin buf("tb_two", 4, 2);
        string_probe p("array.tobuffer", "tb_two");
        p.send("list", {A({L(1), L(2), L(3)}), A({L(4), L(5)}), A({L(6)})});
        EXPECT_EQ(p.results(), (log{"0:1"}));
        EXPECT_EQ(buf.samples(), floats({1, 4, 2, 5, 3, 0, 0, 0}));
        p.send("resize", {L(1)});
        p.send("list", {A({L(1), L(2), L(3)}), A({L(4), L(5)}), A({L(6)})});
        EXPECT_EQ(p.results(), (log{"0:1"}));
        EXPECT_EQ(buf.b->frames, 3);
        EXPECT_EQ(buf.b->channels, 3);
        EXPECT_EQ(buf.samples(), floats({1, 4, 6, 2, 5, 0, 3, 0, 0}));
        p.send("list", {A({L(1), L(2)}), L(3)});
        EXPECT_EQ(p.results(), (log{"0:0"}));
        ASSERT_EQ(p.errors().size(), 1u);
        EXPECT_EQ(p.errors()[0], "bad format of input array, only values or arrays are permitted");
    }
}

TEST(ArrayToBuffer, NoBufferAndOffsetsPastTheEnd) {
    buffer_standin buf("tb_short", 4, 1);
    string_probe nobody("array.tobuffer", "tb_nobody");
    nobody.send("list", {L(1)});
    EXPECT_EQ(nobody.results(), (log{"0:0"}));
    string_probe unnamed("array.tobuffer");
    unnamed.send("list", {L(1)});
    EXPECT_EQ(unnamed.results(), (log{"0:0"}));

    string_probe p("array.tobuffer", "tb_short @frameoffset 4");
    p.send("list", {L(1)});
    EXPECT_EQ(p.results(), (log{"0:0"}));
    EXPECT_EQ(p.errors(), (log{"bad offset, buffer is too short"}));
    string_probe q("array.tobuffer", "tb_short @channelstart 1");
    q.send("list", {L(1)});
    EXPECT_EQ(q.results(), (log{"0:0"}));
    EXPECT_EQ(q.errors(), (log{"bad channel start, buffer is too short"}));
    EXPECT_EQ(buf.samples(), floats({0, 0, 0, 0}));
}

// Offsets and lengths of any size are checked in 64-bit arithmetic: nothing
// is written outside the buffer and a resize to a size that cannot exist is
// refused.
TEST(ArrayToBufferFaults, HugeAttributesStayInsideTheBuffer) {
    buffer_standin buf("tb_huge", 4, 2);
    // 2^62: exact as a double, as the attributes' range filter reads it.
    const t_atom_long big = t_atom_long{1} << 62;
    for (const char *attr : {"frameoffset", "channelstart", "framelength", "frameoffset framelength"}) {
        SCOPED_TRACE(attr);
        string_probe p("array.tobuffer", "tb_huge");
        for (const atom &name : qor::test::words(attr)) p.send(name.value.w_sym->name, {L(big)});
        p.send("list", {L(1), L(2)});
        p.results();
        EXPECT_EQ(buf.b->samples->size(), 8u);
        p.send("resize", {L(1)});
        p.send("list", {L(1), L(2)});
        const log got = p.results();
        EXPECT_EQ(got, (log{"0:0"}));
        EXPECT_FALSE(p.errors().empty());
        EXPECT_EQ(buf.b->frames, 4);
        EXPECT_EQ(buf.b->resizes, 0);
    }
    // The large but fitting framelength writes only what the buffer holds.
    string_probe p("array.tobuffer", "tb_huge @framelength 1000000");
    p.send("list", {L(1), L(2)});
    EXPECT_EQ(p.results(), (log{"0:1"}));
    EXPECT_EQ(buf.samples(), floats({1, 0, 2, 0, 0, 0, 0, 0}));
}

TEST(ArrayFromBuffer, ReadsChannelsAsArrays) {
    buffer_standin buf("fb_two", 4, 2);
    for (int f = 0; f < 4; ++f) {
        buf.at(f, 0) = static_cast<float>(f);
        buf.at(f, 1) = 10.0f + static_cast<float>(f);
    }
    struct row {
        std::string args;
        log expect;
        log errors;
    } rows[] = {
        {"fb_two", {"1:2", "0[[0,1,2,3],[10,11,12,13]]"}, {}},
        {"fb_two @channelcount 1 @flatsinglechannel 1", {"1:1", "0[0,1,2,3]"}, {}},
        {"fb_two @channelstart 1 @channelcount 5", {"1:1", "0[[10,11,12,13]]"}, {}},
        {"fb_two @frameoffset 1 @framelength 2", {"1:2", "0[[1,2],[11,12]]"}, {}},
        {"fb_two @frameoffset 4", {}, {"bad frame offset"}},
        {"fb_two @channelstart 2", {}, {"bad channel start"}},
        {"fb_nobody", {}, {}},
        {"fb_two @frameoffset 4611686018427387904", {}, {"bad frame offset"}},
        {"fb_two @framelength 4611686018427387904 @channelcount 4611686018427387904",
         {"1:2", "0[[0,1,2,3],[10,11,12,13]]"},
         {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.args);
        string_probe p("array.frombuffer", r.args);
        ASSERT_NE(p.x, nullptr);
        p.send("bang");
        EXPECT_EQ(p.results(), r.expect);
        EXPECT_EQ(p.errors(), r.errors);
    }
    buffer_standin empty("fb_empty", 0, 3);
    string_probe p("array.frombuffer", "fb_empty");
    p.send("bang");
    EXPECT_EQ(p.results(), (log{"1:3", "0[[],[],[]]"}));
    // Samples that cannot be locked: the channel count and an empty array.
    buf.b->refuse_lock = true;
    string_probe q("array.frombuffer", "fb_two");
    q.send("bang");
    EXPECT_EQ(q.results(), (log{"1:2", "0[]"}));
}

}  // namespace
