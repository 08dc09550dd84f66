// The array.* boxes that join, reorder, measure, compare, index, slice,
// edit, iterate, convert and treat arrays as ordered sets: their classes and
// aliases, what each sends for the inputs of a table of cases, lists longer
// than a message carries, sizes computed from message numbers, deep values,
// and the set-like boxes against the element-by-element rule they replace.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "box_cases.h"
#include "box_harness.h"
#include "qor/qor.h"

namespace {

using qor::test::F;
using qor::test::L;
using qor::test::O;
using qor::test::S;
using qor::test::test_box;
using log = std::vector<std::string>;

// --- Helpers ----------------------------------------------------------------------------------------

// A new array value of the atoms (flags 3), owned by the caller.
t_atomarray *array_of(std::vector<atom> atoms) {
    // An empty vector passes a null pointer with a count of 0, so data() of an empty vector is
    // never handed on.
    return atomarray_newflags(static_cast<long>(atoms.size()), atoms.empty() ? nullptr : atoms.data(), 3);
}

// The atoms of array outlet i's value, as the recorder writes them ("[..]"
// for a nested array).
std::string outlet_contents(object *x, long i) {
    symbol *name = nullptr;
    t_atomarray *a = arrayobj_outlet_value(x, i, &name);
    if (!a) return "<none>";
    std::string out;
    long n = 0;
    atom *av = nullptr;
    atomarray_getatoms(a, &n, &av);
    for (long k = 0; k < n; ++k) {
        if (k) out += " ";
        // The object pointer is checked before its class name is read. A nested array is shown by
        // its size alone, so [1, 2] inside an array appears as "[2]"; other atoms are written by
        // recorded_atom.
        if (av[k].type == ATOM_OBJ && av[k].value.w_obj && object_classname(av[k].value.w_obj) == gensym("atomarray"))
            out += "[" + std::to_string(atomarray_getsize(reinterpret_cast<t_atomarray *>(av[k].value.w_obj))) + "]";
        else
            out += qor::test::recorded_atom(av[k]);
    }
    return out;
}

using qor::test::run;
using qor::test::step;
using qor::test::run_cases;

// --- Classes and aliases ---------------------------------------------------------------------------------

TEST(ArrayBoxClasses, EachNameMakesItsClassWithItsInletsOutletsAndHelpName) {
    // Each row gives the name to create, the class it must resolve to, the expected help name, and
    // the inlet and outlet counts. A null help means the box leaves the buffer empty. Aliases
    // differ here: array.sub answers with the help name array.subarray, whereas array.slice, of
    // the same class, answers with its own.
    struct row {
        const char *name, *cls, *help;
        long inlets, outlets;
    } rows[] = {
        {"array.concat", "array.concat", nullptr, 2, 1},
        {"array.rotate", "array.rotate", nullptr, 2, 1},
        {"array.reverse", "array.reverse", nullptr, 1, 1},
        {"array.length", "array.length", nullptr, 1, 1},
        {"array.split", "array.split", nullptr, 2, 2},
        {"array.iter", "array.iter", "array.iter", 1, 1},
        {"array.foreach", "array.iter", "array.foreach", 1, 3},
        {"array.tolist", "array.tolist", "array.tolist", 1, 1},
        {"array.tosymbol", "array.tolist", "array.tosymbol", 1, 1},
        {"array.tostring", "array.tolist", "array.tostring", 1, 1},
        {"array.thin", "array.thin", nullptr, 1, 1},
        {"array.indexof", "array.indexof", nullptr, 2, 1},
        {"array.compare", "array.compare", nullptr, 2, 1},
        {"array.change", "array.change", nullptr, 2, 2},
        {"array.index", "array.index", nullptr, 2, 2},
        {"array.at", "array.index", nullptr, 2, 2},
        {"array.shuffle", "array.shuffle", "array.shuffle", 2, 2},
        {"array.scramble", "array.shuffle", "array.scramble", 2, 2},
        {"array.subarray", "array.subarray", "array.subarray", 2, 1},
        {"array.sub", "array.subarray", "array.subarray", 2, 1},
        {"array.slice", "array.subarray", "array.slice", 2, 1},
        {"array.remove", "array.remove", nullptr, 3, 1},
        {"array.replace", "array.replace", nullptr, 3, 1},
        {"array.union", "array.union", "array.union", 2, 1},
        {"array.unique", "array.union", "array.unique", 2, 1},
        {"array.sect", "array.union", "array.sect", 2, 1},
        {"array.indexmap", "array.indexmap", nullptr, 2, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        test_box b(r.name);
        ASSERT_NE(b.x, nullptr);
        EXPECT_STREQ(object_classname(b.x)->name, r.cls);
        EXPECT_EQ(inlet_count(b.x), r.inlets);
        EXPECT_EQ(outlet_count(b.x), r.outlets);
        // Starts empty, so a box that writes no help name compares equal to "".
        char help[512] = "";
        qor::test::call(b.x, "helpname", help);
        EXPECT_STREQ(help, r.help ? r.help : "");
    }
}

TEST(ArrayBoxClasses, TheTextAliasesHideTheListAttributes) {
    for (const char *name : {"array.tolist", "array.tosymbol", "array.tostring"}) {
        SCOPED_TRACE(name);
        test_box b(name);
        // The two text aliases share the class of array.tolist, so the attributes exist on them
        // too. They must be both invisible and disabled there, and neither on array.tolist itself.
        const bool hidden = std::string(name) != "array.tolist";
        for (const char *attr : {"flatten", "stringmode"}) {
            EXPECT_EQ(object_attr_getinvisible(b.x, gensym(attr)) != 0, hidden) << attr;
            EXPECT_EQ(object_attr_getdisabled(b.x, gensym(attr)) != 0, hidden) << attr;
        }
    }
}

TEST(ArrayBoxClasses, AssistTextsFollowTheAlias) {
    // An io of 1 asks about an inlet and 2 about an outlet; index counts from 0. The slice and sub
    // rows ask for the same inlet of one class and must get different texts.
    struct row {
        const char *name;
        long io, index;
        const char *text;
    } rows[] = {
        {"array.slice", 1, 1, "slice extents (0-based)"},
        {"array.sub", 1, 1, "subarray extents (0-based)"},
        {"array.slice", 2, 0, "sliced array out"},
        {"array.foreach", 2, 2, "element index"},
        {"array.tosymbol", 2, 0, "symbol out"},
        {"array.change", 2, 1, "1 if different, 0 if equivalent"},
        {"array.replace", 1, 2, "replacement start index (0-based, -1 = bypass)"},
    };
    for (const row &r : rows) {
        test_box b(r.name);
        char text[512] = "";
        // The untyped call passes its arguments as pointers, so the two numbers are cast to
        // pointer size, and nulls fill the places that are not used.
        object_method(b.x, gensym("assist"), nullptr, reinterpret_cast<void *>(r.io), reinterpret_cast<void *>(r.index),
                      text, nullptr, nullptr, nullptr, nullptr);
        EXPECT_STREQ(text, r.text) << r.name;
    }
}

// --- The shared shape --------------------------------------------------------------------------------

TEST(ArrayBoxShape, ARightInletStoresAndTheNextLeftInputUsesIt) {
    test_box b("array.concat");
    b.say(1, "list 3 4");
    EXPECT_TRUE(b.take().empty());
    b.say(0, "list 1 2");
    // A recorded message reads as the outlet number, a colon, then the selector and its atoms
    // separated by bars. take also empties the record, so the next check sees just what the bang
    // produced.
    EXPECT_EQ(b.take(), (log{"0:list|1|2|3|4"}));
    b.say(0, "bang");  // the stored inputs again
    EXPECT_EQ(b.take(), (log{"0:list|1|2|3|4"}));
}

TEST(ArrayBoxShape, ValuesArriveAndLeaveByName) {
    symbol *name = gensym("array_boxes_source");
    // The test keeps the registered array until the end, so the name still resolves when the box
    // looks it up.
    t_atomarray *source = arrayobj_register(array_of({L(1), L(2), L(3)}), &name);
    test_box b("array.reverse");
    b.send(0, "array", {S("array_boxes_source")});
    EXPECT_EQ(b.take(), (log{"0:list|3|2|1"}));
    symbol *out = nullptr;
    t_atomarray *value = arrayobj_outlet_value(b.x, 0, &out);
    // The lookup adds a reference, which is given back two lines below. Finding the very object
    // the outlet holds shows that the outlet's name is registered for it.
    t_atomarray *found = arrayobj_findregistered_retain(out);
    EXPECT_EQ(found, value);
    arrayobj_release(found);
    arrayobj_release(source);
}

TEST(ArrayBoxShape, ACordIntoARightInletCarriesNestedValuesAsTheyAre) {
    // An array box's array outlet corded to the right inlet of array.concat:
    // the value arrives by name, as at the left inlet, so a nested array
    // stays a nested array (not a name that dies with the send, nor, when
    // it is the only element, its own elements).
    struct row {
        const char *what;
        bool lone;
        const char *expected;
    };
    for (const row &r : {row{"a nested array among others", false, "x [2] 3"},
                         row{"a nested array alone", true, "x [2]"}}) {
        SCOPED_TRACE(r.what);
        t_atomarray *pair = array_of({L(1), L(2)});
        test_box src("array"), dst("array.concat");
        outlet_add(outlet_nth(src.x, 0), static_cast<object *>(inlet_nth(dst.x, 1)));
        // The lone case sends [[1, 2]] and the other [[1, 2], 3]. The test frees its pair straight
        // after this, so the later checks depend on what the boxes hold themselves.
        src.send("list", r.lone ? std::vector<atom>{O(pair)} : std::vector<atom>{O(pair), L(3)});
        freeobject(&pair->ob);
        dst.send(0, "list", {S("x")});
        EXPECT_EQ(outlet_contents(dst.x, 0), r.expected);
        // The nested value in the result is the concat's own and still there.
        t_atomarray *out = arrayobj_outlet_value(dst.x, 0, nullptr);
        // Guards the direct read of atoms[1] below, where the left input x takes index 0 and the
        // nested array index 1.
        ASSERT_GE(atomarray_getsize(out), 2);
        ASSERT_EQ(out->atoms[1].type, ATOM_OBJ);
        EXPECT_EQ(atomarray_getsize(reinterpret_cast<t_atomarray *>(out->atoms[1].value.w_obj)), 2);
        EXPECT_TRUE(dst.errors().empty());
    }
}

// --- Join and reorder ----------------------------------------------------------------------------------

TEST(ArrayReorder, ConcatRotateReverseByCase) {
    // A case holds the box name, its arguments, the inputs as inlet and text, and the complete
    // expected record. Rotation is to the right and wraps by the length: 7 on five elements moves
    // by 2 and gives 4 5 1 2 3, and -7 moves 2 to the left and gives 3 4 5 1 2. A number at the
    // right inlet replaces the argument and sends nothing.
    run_cases({
        {"array.concat", "", {{1, "list 3"}, {0, "list 1 2"}}, {"0:list|1|2|3"}},
        {"array.concat", "", {{0, "list 1 2"}}, {"0:list|1|2"}},
        {"array.rotate", "7", {{0, "list 1 2 3 4 5"}}, {"0:list|4|5|1|2|3"}},
        {"array.rotate", "1", {{0, "list 1 2 3 4 5"}}, {"0:list|5|1|2|3|4"}},
        {"array.rotate", "-1", {{0, "list 1 2 3 4 5"}}, {"0:list|2|3|4|5|1"}},
        {"array.rotate", "-7", {{0, "list 1 2 3 4 5"}}, {"0:list|3|4|5|1|2"}},
        {"array.rotate", "-5", {{0, "list 1 2 3 4 5"}}, {"0:list|1|2|3|4|5"}},
        {"array.rotate", "0", {{1, "int 2"}, {0, "list 1 2 3"}}, {"0:list|2|3|1"}},
        // An empty input sends the previous result again.
        {"array.rotate", "1", {{0, "list 1 2 3"}, {0, "list"}}, {"0:list|3|1|2", "0:list|3|1|2"}},
        {"array.reverse", "", {{0, "list a b c"}}, {"0:c|b|a"}},
        {"array.reverse", "", {{0, "list 7"}}, {"0:list|7"}},
    });
}

TEST(ArrayReorder, ReverseKeepsANestedArrayAsTheSameValue) {
    t_atomarray *inner = array_of({L(1), L(2)});
    test_box b("array.reverse");
    b.send(0, "list", {L(0), O(inner)});
    freeobject(&inner->ob);
    // Input and output are read directly because the record would show a name or text, not whether
    // both hold the same object.
    t_atomarray *in = arrayobj_inlet_value(b.x, 0);
    t_atomarray *out = arrayobj_outlet_value(b.x, 0, nullptr);
    ASSERT_EQ(atomarray_getsize(out), 2);
    EXPECT_EQ(out->atoms[0].type, ATOM_OBJ);
    EXPECT_EQ(out->atoms[0].value.w_obj, in->atoms[1].value.w_obj);  // retained, not copied
    b.send(0, "bang");  // a second result over the first releases what the first held
    b.send(0, "list", {L(5)});
    EXPECT_EQ(outlet_contents(b.x, 0), "5");
}

TEST(ArrayReorder, ShuffleSendsThePermutationThenTheArray) {
    // With one element there is a single permutation, so the exact record can be checked: the
    // index list leaves outlet 1 before the array leaves outlet 0. An empty input sends nothing.
    EXPECT_EQ(run("array.shuffle", "", {{0, "list a"}}), (log{"1:list|0", "0:a"}));
    EXPECT_EQ(run("array.scramble", "", {{0, "list"}}), log{});
    test_box b("array.shuffle");
    std::vector<atom> input;
    // Values start at 100, so an element minus 100 is its original index and cannot be mistaken
    // for its position.
    for (long i = 0; i < 50; ++i) input.push_back(L(100 + i));
    b.send(0, "list", input);
    const log out = b.take();
    ASSERT_EQ(out.size(), 2u);
    // The index list holds 0 to n-1 once each, and element k is input
    // element (index k).
    std::vector<long> index;
    for (std::size_t at = out[0].find('|'); at != std::string::npos; at = out[0].find('|', at + 1))
        index.push_back(std::stol(out[0].substr(at + 1)));
    ASSERT_EQ(index.size(), 50u);
    // Sorting a copy checks that the indexes are complete, while index keeps its order for the
    // element check below.
    std::vector<long> sorted = index;
    std::sort(sorted.begin(), sorted.end());
    for (long i = 0; i < 50; ++i) EXPECT_EQ(sorted[static_cast<size_t>(i)], i);
    t_atomarray *result = arrayobj_outlet_value(b.x, 0, nullptr);
    for (long k = 0; k < 50; ++k) EXPECT_EQ(result->atoms[k].value.w_long, 100 + index[static_cast<size_t>(k)]);
    // Input at the right inlet is reshuffled by each bang.
    b.say(1, "list x");
    // Input at the right inlet is stored silently, and the following bang shuffles it in place of
    // the fifty numbers.
    EXPECT_TRUE(b.take().empty());
    b.say(0, "bang");
    EXPECT_EQ(b.take(), (log{"1:list|0", "0:x"}));
}

// --- Measure, compare, index ---------------------------------------------------------------------------

TEST(ArrayMeasure, LengthIndexofCompareChangeIndexByCase) {
    // array.indexof takes the array at the right inlet and the term at the left; @offset 2 skips
    // the match at 1 and finds the one at 3, and int 1 does not match float 1.0. array.change
    // sends its flag first and the array only if it differs, with an empty first input counting as
    // unchanged. array.index counts negative positions from the end and clamps: in a b c, -1 and
    // 10 give c and -10 gives a, with the remainder sent first.
    run_cases({
        {"array.length", "", {{0, "list 1 2 3"}}, {"0:int|3"}},
        {"array.length", "", {{0, "list 1 2 3"}, {0, "clear"}, {0, "bang"}}, {"0:int|3", "0:int|0"}},
        {"array.indexof", "", {{1, "list 1 2 3 2"}, {0, "int 2"}}, {"0:int|1"}},
        {"array.indexof", "@all 1", {{1, "list 1 2 3 2"}, {0, "int 2"}}, {"0:list|1|3"}},
        {"array.indexof", "@offset 2", {{1, "list 1 2 3 2"}, {0, "int 2"}}, {"0:int|3"}},
        {"array.indexof", "", {{1, "list 1 2 3 2"}, {0, "int 5"}}, {"0:int|-1"}},
        {"array.indexof", "", {{1, "list 1.5 1 2"}, {0, "int 1"}}, {"0:int|1"}},
        {"array.indexof", "", {{1, "list 1.0 2"}, {0, "int 1"}}, {"0:int|-1"}},
        {"array.indexof", "", {{1, "list a b c"}, {0, "c"}}, {"0:int|2"}},
        {"array.indexof", "", {{0, "int 1"}}, {"0:int|-1"}},
        {"array.compare", "", {{1, "list 3 2 1"}, {0, "list 1 2 3"}}, {"0:int|0"}},
        {"array.compare", "@unordered 1", {{1, "list 3 2 1"}, {0, "list 1 2 3"}}, {"0:int|1"}},
        {"array.compare", "", {{1, "list 1 2 2"}, {0, "list 1 1 2"}}, {"0:int|0"}},
        {"array.compare", "@unordered 1", {{1, "list 1 2 2"}, {0, "list 1 1 2"}}, {"0:int|0"}},
        {"array.compare", "", {{1, "list 1 2"}, {0, "list 1 2"}}, {"0:int|1"}},
        {"array.change", "", {{0, "list 1 2"}, {0, "list 1 2"}}, {"1:int|1", "0:list|1|2", "1:int|0"}},
        {"array.change", "", {{0, "list"}}, {"1:int|0"}},
        {"array.change", "", {{0, "list 1"}, {0, "list 2"}}, {"1:int|1", "0:list|1", "1:int|1", "0:list|2"}},
        {"array.index", "-1", {{0, "list a b c"}}, {"1:a|b", "0:c"}},
        {"array.index", "10", {{0, "list a b c"}}, {"1:a|b", "0:c"}},
        {"array.index", "-10", {{0, "list a b c"}}, {"1:b|c", "0:a"}},
        {"array.index", "1 @remainder 0", {{0, "list a b c"}}, {"0:b"}},
        {"array.at", "0", {{1, "int 2"}, {0, "list 1 2.5 3"}}, {"1:list|1|2.5", "0:int|3"}},
        {"array.index", "0", {{0, "list"}}, {"1:emptyarray"}},
    });
}

TEST(ArrayMeasure, IndexofTermsThatResolveOrCompareByValue) {
    // A term of two atoms finds a nested array, not the run inside the array.
    t_atomarray *pair = array_of({L(1), L(2)});
    {
        test_box b("array.indexof");
        // The run 1 2 also stands at index 0, but the expected answer is 3, the nested array,
        // because a list term is compared as one array value.
        b.send(1, "list", {L(1), L(2), L(0), O(pair)});
        b.send(0, "list", {L(1), L(2)});
        EXPECT_EQ(b.take(), (log{"0:int|3"}));
    }
    // The same nested array given by its registered name.
    symbol *name = gensym("array_boxes_pair");
    // Registered under a fixed name so that the symbol obj:array:array_boxes_pair in the searched
    // list can be resolved to it.
    t_atomarray *named = arrayobj_register(array_of({L(1), L(2)}), &name);
    {
        test_box b("array.indexof");
        b.send(1, "list", {L(1), L(2), S("obj:array:array_boxes_pair")});
        b.send(0, "list", {L(1), L(2)});
        EXPECT_EQ(b.take(), (log{"0:int|2"}));
    }
    arrayobj_release(named);
    // The float sum 0.1 + 0.2 matches 0.3; the symbol abc a string abc.
    t_string *abc = string_new("abc");
    {
        test_box b("array.indexof");
        b.send(1, "list", {L(1), O(abc), F(0.3)});
        // In doubles 0.1 + 0.2 is slightly more than 0.3, so an exact comparison would miss index
        // 2; floats are matched within a tolerance.
        b.send(0, "float", {F(0.1 + 0.2)});
        b.send(0, "abc");
        EXPECT_EQ(b.take(), (log{"0:int|2", "0:int|1"}));
    }
    // The test's own references go last, after the boxes that were given these objects are gone.
    freeobject(reinterpret_cast<object *>(abc));
    freeobject(&pair->ob);
}

// --- Slice and edit ---------------------------------------------------------------------------------------

TEST(ArraySlice, SplitSubarraySliceRemoveReplaceIndexmapByCase) {
    // Shared inputs. In the cases array.subarray includes both ends, so 1 3 on a b c d e gives b c
    // d, and 3 1 gives the same reversed. array.slice leaves the end out: 1 3 gives b c, an end of
    // 0 means up to the last element, -1 stops before it, and 3 1 is empty.
    const step abcd{0, "list a b c d"}, abcde{0, "list a b c d e"}, base{1, "list 1 2 3 4"};
    // array.remove takes inclusive ends in either order: 3 1 on a b c d leaves a, while -1 alone
    // removes nothing. array.replace writes over the stored base from its start index: 3 with 9 9
    // extends the list, 6 fills the gap with two zeros, -1 passes the input through and -2 gives
    // the base unchanged. array.indexmap clamps its indexes, so in a b c -5 gives a and 9 gives c,
    // and 2.7 is cut to 2.
    run_cases({
        {"array.split", "2", {abcd}, {"1:c|d", "0:a|b"}},
        {"array.split", "0", {abcd}, {"1:a|b|c|d", "0:emptyarray"}},
        {"array.split", "-3", {abcd}, {"1:a|b|c|d", "0:emptyarray"}},
        {"array.split", "10", {abcd}, {"1:emptyarray", "0:a|b|c|d"}},
        {"array.subarray", "1 3", {abcde}, {"0:b|c|d"}},
        {"array.subarray", "3 1", {abcde}, {"0:d|c|b"}},
        {"array.subarray", "-2", {abcde}, {"0:d|e"}},
        {"array.sub", "10", {abcde}, {"0:e"}},
        {"array.subarray", "", {{1, "list 1 3"}, abcde}, {"0:b|c|d"}},
        {"array.subarray", "0 1", {{1, "list 3"}, abcde}, {"0:d|e"}},
        {"array.slice", "1 3", {abcde}, {"0:b|c"}},
        {"array.slice", "1 0", {abcde}, {"0:b|c|d|e"}},
        {"array.slice", "0 -1", {abcde}, {"0:a|b|c|d"}},
        {"array.slice", "3 1", {abcde}, {"0:emptyarray"}},
        {"array.remove", "1 0", {abcd}, {"0:a|c|d"}},
        {"array.remove", "1 2", {abcd}, {"0:a|d"}},
        {"array.remove", "3 1", {abcd}, {"0:a"}},
        {"array.remove", "-1", {abcd}, {"0:a|b|c|d"}},
        {"array.remove", "2 -1", {abcd}, {"0:d"}},
        {"array.remove", "0 0", {{1, "int 1"}, {2, "int 3"}, abcd}, {"0:a"}},
        {"array.replace", "1", {base, {0, "list 9 9"}}, {"0:list|1|9|9|4"}},
        {"array.replace", "3", {base, {0, "list 9 9"}}, {"0:list|1|2|3|9|9"}},
        {"array.replace", "6", {base, {0, "list 9 9"}}, {"0:list|1|2|3|4|0|0|9|9"}},
        {"array.replace", "-1", {base, {0, "list 9 9"}}, {"0:list|9|9"}},
        {"array.replace", "-2", {base, {0, "list 9 9"}}, {"0:list|1|2|3|4"}},
        {"array.replace", "0", {base, {2, "int 2"}, {0, "list 9"}}, {"0:list|1|2|9|4"}},
        {"array.indexmap", "2 0 0 -5 9", {{0, "list a b c"}}, {"0:c|a|a|a|c"}},
        {"array.indexmap", "", {{1, "list 1 1"}, {0, "list a b c"}}, {"0:b|b"}},
        {"array.indexmap", "0", {{1, "float 2.7"}, {0, "list a b c"}}, {"0:c"}},
        {"array.indexmap", "1", {{1, "list"}, {1, "foo"}, {0, "list a b c"}}, {"0:b"}},
        {"array.indexmap", "", {{0, "list a b c"}}, {"0:emptyarray"}},
    });
}

TEST(ArraySlice, AnArrayCordedIntoTheRightInletGivesTheExtentsOrIndexes) {
    // An array box corded to the right inlet sends its value by name; the
    // numbers in it set the extents or the index list as a list does.
    struct row {
        const char *box;
        const char *value;
        const char *expected;
    };
    // The same kind of value is read by each box's own rule: 2 4 as a slice leaves out index 4 and
    // gives c d, and 3 1 as a subarray runs backwards and gives d c b.
    for (const row &r : {row{"array.slice", "2 4", "c d"}, row{"array.subarray", "3 1", "d c b"},
                         row{"array.indexmap", "2 0", "c a"}, row{"array.indexmap", "", "b"}}) {
        SCOPED_TRACE(std::string(r.box) + " " + r.value);
        // The argument 1 is what remains when an empty value arrives, which is why the last row
        // expects b.
        test_box src("array"), dst(r.box, "1");
        outlet_add(outlet_nth(src.x, 0), static_cast<object *>(inlet_nth(dst.x, 1)));
        src.say(0, std::string("list ") + r.value);  // an empty value leaves the setting as it was
        dst.say(0, "list a b c d e");
        EXPECT_EQ(outlet_contents(dst.x, 0), r.expected);
        EXPECT_TRUE(dst.errors().empty());
    }
}

// --- Iterate and convert --------------------------------------------------------------------------------

TEST(ArrayIterate, ForeachTolistTosymbolByCase) {
    // array.foreach sends the index from outlet 2, then the element from outlet 1, and one bang
    // from outlet 0 at the end; an empty array sends not even the bang. In array.tolist a leading
    // symbol becomes the selector, so a 1 2 leaves as "a|1|2" without the word list, and a single
    // 7 leaves as an int. array.tosymbol puts the whole array into one symbol.
    run_cases({
        {"array.foreach",
         "",
         {{0, "list a 2 3.5"}},
         {"2:int|0", "1:a", "2:int|1", "1:int|2", "2:int|2", "1:float|3.5", "0:bang"}},
        {"array.iter", "", {{0, "list a 2"}}, {"0:a", "0:int|2"}},
        {"array.foreach", "", {{0, "list"}}, {}},
        {"array.tolist", "", {{0, "list 1 a b"}}, {"0:list|1|a|b"}},
        {"array.tolist", "", {{0, "list a 1 2"}}, {"0:a|1|2"}},
        {"array.tolist", "", {{0, "list 7"}}, {"0:int|7"}},
        {"array.tolist", "", {{0, "list"}}, {}},
        {"array.tosymbol", "", {{0, "list 1 2 3"}}, {"0:[ 1, 2, 3 ]"}},
    });
}

TEST(ArrayIterate, TolistNamesNestedValuesOrFlattensThemAndReadsStrings) {
    t_atomarray *inner = array_of({L(2), L(3)});
    // The same nested input goes through both settings: flattened it is four numbers, otherwise
    // the inner array appears as one symbol between 1 and 4.
    for (const char *flatten : {"0", "1"}) {
        test_box b("array.tolist", std::string("@flatten ") + flatten);
        b.send(0, "list", {L(1), O(inner), L(4)});
        const log out = b.take();
        ASSERT_EQ(out.size(), 1u);
        if (flatten[0] == '1') {
            EXPECT_EQ(out[0], "0:list|1|2|3|4");
        } else {
            // The generated part of the name is not predictable, so the test checks how the
            // message starts and that 4 still follows. A result of 0 from rfind with position 0
            // means the text begins with the prefix.
            EXPECT_EQ(out[0].rfind("0:list|1|obj:array:", 0), 0u) << out[0];
            EXPECT_EQ(out[0].substr(out[0].size() - 2), "|4");
        }
    }
    freeobject(&inner->ob);
    t_string *twelve = string_new("12");
    // Mode 2 reads the string 12 as a number and sends an int, mode 1 sends it as a symbol, and
    // mode 0, checked after the loop, sends a name for the string object.
    struct row {
        const char *mode;
        const char *expected;
    } rows[] = {{"2", "0:int|12"}, {"1", "0:12"}};
    for (const row &r : rows) {
        test_box b("array.tolist", std::string("@stringmode ") + r.mode);
        b.send(0, "list", {O(twelve)});
        EXPECT_EQ(b.take(), (log{r.expected})) << r.mode;
    }
    test_box b("array.tolist", "@stringmode 0");
    b.send(0, "list", {O(twelve)});
    const log out = b.take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rfind("0:obj:string:", 0), 0u) << out[0];
    freeobject(reinterpret_cast<object *>(twelve));
}

TEST(ArrayIterate, TostringSendsItsOwnNamedString) {
    // The box keeps the string and sends its name, and the record is searched for the text because
    // the rest of the message is not fixed.
    test_box b("array.tostring");
    b.say(0, "list 1 2");
    const log out = b.take();
    ASSERT_EQ(out.size(), 1u);
    // The receiver is handed the string by name.
    EXPECT_NE(out[0].find("[ 1, 2 ]"), std::string::npos) << out[0];
}

// --- Set-like boxes ------------------------------------------------------------------------------------------

TEST(ArraySets, ThinUnionUniqueSectByCase) {
    // The right list is sent first, since the left inlet triggers the output. With left 1 2 2 and
    // right 2 3, union gives 1 2 3, unique gives 1, the left elements missing on the right, and
    // sect gives 2.
    const step left{0, "list 1 2 2"}, right{1, "list 2 3"};
    // The first of several equal elements stays, so 0.1 is kept and 0.1000000001 dropped. Int 1
    // and float 1.0 count as different and both remain, the float being written as 1. In the last
    // case 1.0 goes because 1.0000001 on the right matches it, while int 1 stays.
    run_cases({
        {"array.thin", "", {{0, "list 1 2 1 3 2"}}, {"0:list|1|2|3"}},
        {"array.thin", "", {{0, "list 1 1.0"}}, {"0:list|1|1"}},
        {"array.thin", "", {{0, "list 0.1 0.1000000001"}}, {"0:list|0.1"}},
        {"array.thin", "", {{0, "list a b a"}}, {"0:a|b"}},
        {"array.union", "", {right, left}, {"0:list|1|2|3"}},
        {"array.unique", "", {right, left}, {"0:list|1"}},
        {"array.sect", "", {right, left}, {"0:list|2"}},
        {"array.sect", "", {{0, "list a b"}}, {"0:emptyarray"}},
        {"array.union", "", {{0, "list"}}, {"0:emptyarray"}},
        {"array.unique", "", {{1, "list 1.0000001 b"}, {0, "list 1 1.0 b c"}}, {"0:list|1|c"}},
    });
}

TEST(ArraySets, ANestedElementGoesIntoTheResultByItsName) {
    t_atomarray *inner = array_of({L(5)});
    test_box b("array.union");
    b.send(0, "list", {O(inner), L(1), O(inner)});  // two equal values, two names: both kept
    freeobject(&inner->ob);
    t_atomarray *out = arrayobj_outlet_value(b.x, 0, nullptr);
    ASSERT_EQ(atomarray_getsize(out), 3);
    // The element in the result is a symbol and not an object atom, and its prefix shows that it
    // names an array.
    ASSERT_EQ(out->atoms[0].type, ATOM_SYM);
    EXPECT_EQ(std::string(out->atoms[0].value.w_sym->name).rfind("obj:array:", 0), 0u);
    // A nested element of the right input stays valid by its name while the
    // result holds it, also after the right input has been replaced.
    t_atomarray *right = array_of({L(6)});
    b.send(1, "list", {O(right)});
    freeobject(&right->ob);
    b.send(0, "list", {L(1)});
    // The pointer from the first result is used again, so the box must refill the same array
    // object. It now holds 1 and the name of the nested [6].
    ASSERT_EQ(atomarray_getsize(out), 2);
    ASSERT_EQ(out->atoms[1].type, ATOM_SYM);
    symbol *named = out->atoms[1].value.w_sym;
    // Replaces the right input without triggering a new result, so from here the name can stay
    // valid only through the current result.
    b.send(1, "list", {L(9)});
    symbol *space = nullptr, *name = nullptr;
    object *o = nullptr;
    // Splits the symbol into namespace and name and looks up the object. A return of 0 with a
    // non-null object means that the name still resolves, and a size of 1 fits the array [6].
    ASSERT_EQ(reg_object_singlesym_split_resolve(named, &space, &name, &o), 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(atomarray_getsize(reinterpret_cast<t_atomarray *>(o)), 1);
    // A string element of the right input matches a symbol of the left.
    t_string *text = string_new("word");
    test_box sect("array.sect");
    sect.send(1, "list", {O(text), L(1)});
    // word matches the string on the right and stays as the left input's symbol; other has no
    // match and is dropped, which leaves word 1.
    sect.send(0, "list", {S("word"), S("other"), L(1)});
    EXPECT_EQ(outlet_contents(sect.x, 0), "word 1");
    freeobject(reinterpret_cast<object *>(text));
}

// The rule the set-like boxes follow, element by element: each prepared
// element is compared with every kept one.
std::vector<atom> naive(const std::vector<atom> &a, const std::vector<atom> &b, int mode) {
    // A comparison result of 0 means equal, which for floats includes the tolerance.
    auto equal = [](const atom &x, const atom &y) { return arrayobj_compare_atoms(&x, &y) == 0; };
    auto in_b = [&](const atom &x) {
        return std::any_of(b.begin(), b.end(), [&](const atom &y) { return equal(x, y); });
    };
    std::vector<atom> kept;
    auto add = [&](const atom &x) {
        // Compares with the kept elements and not with all those seen. Under a tolerance x can
        // match y and y match z while x and z differ, so the outcome depends on this choice and on
        // the order of the input.
        if (std::none_of(kept.begin(), kept.end(), [&](const atom &y) { return equal(x, y); })) kept.push_back(x);
    };
    // Mode -1 keeps the distinct elements of a, and -2 adds those of b after them. Mode 0 keeps
    // the elements of a that b lacks, and 1 those that b has.
    for (const atom &x : a)
        if (mode < 0 || (mode == 0 && !in_b(x)) || (mode == 1 && in_b(x))) add(x);
    if (mode == -2)
        for (const atom &x : b) add(x);
    return kept;
}

TEST(ArraySets, FastSetsGiveTheElementByElementResults) {
    // The fixed seed gives the same numbers on each run, so a failure reported for some round can
    // be repeated.
    std::mt19937_64 random(65);
    // Values that crowd each other within the tolerance, at every scale,
    // around zero and across signs, with exact kinds mixed in.
    auto draw = [&]() -> atom {
        switch (random() % 6) {
            case 0:
                // The cast to a signed type comes before the subtraction; in unsigned arithmetic a
                // draw below 10 would wrap around. The range is -10 to 9.
                return L(static_cast<t_atom_long>(random() % 20) - 10);
            case 1:
                return S(std::string(1, static_cast<char>('a' + random() % 5)));
            case 2:
                // Whole numbers 0 to 6 with relative steps of 4e-7, up to 1.6e-6, so some
                // neighbours are close and others further apart.
                return F(static_cast<double>(random() % 7) * (1.0 + static_cast<double>(random() % 5) * 4e-7));
            case 3:
                // Scales close values by powers of two from -1000 to 999, which exercises the
                // tolerance on very small and very large numbers.
                return F(std::ldexp(1.0 + static_cast<double>(random() % 9) * 6e-7,
                                    static_cast<int>(random() % 2000) - 1000));
            case 4:
                // Values far below the smallest normal double, on both sides of zero, including
                // zero with either sign.
                return F((random() % 2 ? -1 : 1) * DBL_MIN * static_cast<double>(random() % 4) * 1e-7);
            default:
                // Yields -0.5, -0.5000003 or -0.5000006, close neighbours on the negative side.
                return F(-0.5 - static_cast<double>(random() % 3) * 3e-7);
        }
    };
    for (int round = 0; round < 200; ++round) {
        // Lengths run from 0 to 59, so empty inputs on either side can occur as well.
        std::vector<atom> a(random() % 60), b(random() % 60);
        for (atom &x : a) x = draw();
        for (atom &x : b) x = draw();
        struct box_mode {
            const char *box;
            int mode;
        } boxes[] = {{"array.thin", -1}, {"array.union", -2}, {"array.unique", 0}, {"array.sect", 1}};
        for (const box_mode &m : boxes) {
            // A new box for each run, so no right input or result is left from the round before.
            test_box t(m.box);
            // The right input must be in place before the left one triggers the result.
            // array.thin, mode -1, works on the left list alone and gets none.
            if (m.mode != -1) t.send(1, "list", b);
            t.send(0, "list", a);
            const std::vector<atom> want = naive(a, m.mode == -1 ? std::vector<atom>{} : b, m.mode);
            t_atomarray *out = arrayobj_outlet_value(t.x, 0, nullptr);
            ASSERT_EQ(atomarray_getsize(out), static_cast<long>(want.size())) << m.box << " round " << round;
            // The atoms must agree byte for byte and not just within the tolerance, which shows
            // that the box kept the same one of several close values as the plain rule. The size
            // check above keeps the index in range.
            for (std::size_t k = 0; k < want.size(); ++k)
                ASSERT_EQ(std::memcmp(&out->atoms[k], &want[k], sizeof(atom)), 0)
                    << m.box << " round " << round << " at " << k;
        }
    }
}

// --- Lists longer than a message, sizes from messages, deep values ----------------------------------------

TEST(ArrayFaults, ListsBeyondOneMessageAreRefusedByNameNotCut) {
    std::vector<atom> many(40000);
    for (atom &a : many) a = L(1);
    symbol *name = gensym("array_boxes_many");
    t_atomarray *source = arrayobj_register(array_of(many), &name);
    // The boxes differ in what still goes out. array.shuffle can send the shuffled array by name
    // and refuses just its index list, so one message remains. array.indexof with @all 1 would
    // have to list 40000 positions, since the term 1 matches each element.
    struct row {
        const char *box;
        step before;
        long sent;  // messages that still go out
    } rows[] = {
        {"array.tolist", {0, "bang"}, 0}, {"array.shuffle", {0, "bang"}, 1}, {"array.indexof", {0, "int 1"}, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.box);
        test_box b(r.box, std::string(r.box) == "array.indexof" ? "@all 1" : "");
        // A list that long reaches a box only by name.
        b.send(std::string(r.box) == "array.indexof" ? 1 : 0, "array", {S("array_boxes_many")});
        // Drops what loading the array already sent, so the count below covers only the message
        // that follows.
        b.take();
        b.say(r.before.inlet, r.before.text);
        const log out = b.take();
        EXPECT_EQ(static_cast<long>(out.size()), r.sent) << (out.empty() ? "" : out[0].substr(0, 50));
        for (const std::string &s : out) EXPECT_EQ(s.rfind("0:", 0), 0u);  // the array message alone
        const log errors = b.errors();
        ASSERT_FALSE(errors.empty());
        // The last error is checked, since loading the array may already have reported one; it
        // must name the box.
        EXPECT_NE(errors.back().find(r.box), std::string::npos) << errors.back();
    }
    arrayobj_release(source);
}

// A receiver that keeps a count and the last number. As in other objects the header comes first,
// so &c->ob can be connected to an outlet.
struct counter {
    object ob;
    long count;
    t_atom_long last;
};
void counter_int(counter *c, t_atom_long n) {
    ++c->count;
    c->last = n;
}

TEST(ArrayFaults, IterSendsAMillionElementsOneMessageEach) {
    // The static initializer makes and registers the class once, even if the test is repeated in
    // the same process.
    static qorclass *cls = [] {
        qorclass *c = class_new("array_boxes_counter", nullptr, nullptr, sizeof(counter), nullptr, 0);
        class_addmethod(c, qor::test::as_method(counter_int), "int", ARG_LONG, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    constexpr long n = 1000000;
    std::vector<atom> numbers(n);
    for (long i = 0; i < n; ++i) numbers[static_cast<size_t>(i)] = L(i);
    symbol *name = gensym("array_boxes_million");
    t_atomarray *source = arrayobj_register(array_of(numbers), &name);
    // Built directly and not through test_box, so the messages go to the counter and a million
    // strings need not be recorded.
    auto *iter = static_cast<object *>(object_new_typed(gensym("box"), gensym("array.iter"), 0, nullptr));
    auto *c = static_cast<counter *>(object_alloc(cls));
    outlet_add(outlet_nth(iter, 0), &c->ob);
    atom a = S("array_boxes_million");
    // The whole iteration finishes within this call, so the count can be read on the next line.
    object_method_typed(iter, gensym("array"), 1, &a, nullptr);
    // The count shows that nothing was lost or doubled, and a last value of 999999 that the
    // iteration reached the end.
    EXPECT_EQ(c->count, n);
    EXPECT_EQ(c->last, n - 1);
    // The sender goes before the counter it is connected to.
    freeobject(iter);
    freeobject(&c->ob);
    arrayobj_release(source);
}

TEST(ArrayFaults, ReplaceStartsFromMessagesAreCheckedAndCapped) {
    // For the first two starts, adding the two new elements would overflow a 64-bit integer. The
    // other two, a million million and 2 to the power of 28, fit the type but would ask for a huge
    // gap of zeros, so they must be refused by size.
    struct row {
        t_atom_long start;
    } rows[] = {{LLONG_MAX - 1}, {LLONG_MAX}, {1000000000000LL}, {(1LL << 28)}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.start);
        test_box b("array.replace");
        b.say(1, "list 1 2 3 4");
        b.send(2, "int", {L(r.start)});
        b.say(0, "list 9 9");
        EXPECT_TRUE(b.take().empty());  // nothing is sent
        EXPECT_EQ(outlet_contents(b.x, 0), "");
        ASSERT_EQ(b.errors().size(), 1u);
        EXPECT_NE(b.errors()[0].find("array.replace"), std::string::npos) << b.errors()[0];
    }
    // Just below the cap a start still works (the gap is zeros).
    test_box b("array.replace", "10");
    b.say(1, "list 1");
    b.say(0, "list 9");
    // The base holds index 0, nine zeros fill indexes 1 to 9, and the new 9 lands at index 10.
    EXPECT_EQ(outlet_contents(b.x, 0), "1 0 0 0 0 0 0 0 0 0 9");
}

TEST(ArrayFaults, FlattenWalksDeepValuesWithoutTheStack) {
    constexpr long kDepth = 200000;
    atom seven = L(7);
    // Starts with [7], and each round wraps the array in another one with a single element, so 7
    // ends up 200001 arrays deep. A walk that called itself for each level could run out of stack.
    t_atomarray *inner = atomarray_newflags(1, &seven, 3);
    for (long i = 0; i < kDepth; ++i) {
        atom a = O(inner);
        inner = atomarray_newflags(1, &a, 3);
    }
    test_box b("array.tolist", "@flatten 1");
    atom a = O(inner);
    atom_setobj(&a, inner);
    // Into the box's inlet value directly: the box owns it from here.
    t_atomarray *in = arrayobj_inlet_value(b.x, 0);
    // Writes into the stored value without sending anything, so the bang below is what starts the
    // flattening.
    atomarray_setatoms(in, 1, &a);
    b.send(0, "bang");
    // Flattening leaves the single element 7, which goes out as an int and not as a list.
    EXPECT_EQ(b.take(), (log{"0:int|7"}));
}

}  // namespace
