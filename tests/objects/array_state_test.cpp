// The array boxes that keep state or make arrays: push, pop, shift and
// unshift with their working array, wrap and insert, the stream, tuplewise
// and group windows, fill and random, array.expr and array.routepass. Each
// box is run through a table of message steps; the numbers that come from
// messages (lengths, ranges, counts of inlets and outlets) are pushed to
// their limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "box_cases.h"
#include "box_harness.h"
#include "qor/qor.h"

namespace {

using qor::test::F;
using qor::test::L;
using qor::test::S;
using qor::test::test_box;
using log = std::vector<std::string>;

// --- Helpers ----------------------------------------------------------------------------------------

std::string render(long n, const atom *av);

// An atom holding an atomarray object is printed in brackets by calling back into render, so 1
// followed by an array of 8 and 9 reads "1 [8 9]" and an empty inner array reads "[]". The null
// test stands before object_classname, so an empty object slot falls through to recorded_atom like
// the other atoms.
std::string render_atom(const atom &a) {
    if (a.type == ATOM_OBJ && a.value.w_obj && object_classname(a.value.w_obj) == gensym("atomarray")) {
        long n = 0;
        atom *av = nullptr;
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(a.value.w_obj), &n, &av);
        return "[" + render(n, av) + "]";
    }
    return qor::test::recorded_atom(a);
}

// The separator goes before every element but the first. With n at 0 the loop never touches av, so
// a null pointer is fine there and the result is the empty string.
std::string render(long n, const atom *av) {
    std::string out;
    for (long k = 0; k < n; ++k) out += (k ? " " : "") + render_atom(av[k]);
    return out;
}

std::string render_atoms_of(const std::vector<atom> &v) { return render(static_cast<long>(v.size()), v.data()); }

// The atoms of array outlet i's value, nested arrays in brackets.
std::string contents(object *x, long i = 0) {
    t_atomarray *a = arrayobj_outlet_value(x, i, nullptr);
    if (!a) return "<none>";
    long n = 0;
    atom *av = nullptr;
    atomarray_getatoms(a, &n, &av);
    return render(n, av);
}

// Copies the atoms into a vector so that they outlive the box, which draw needs because its box
// dies on return. The copy is shallow: an object atom in it would still point at the array's own
// object. Callers first send the box a message that gives the outlet a value.
std::vector<atom> result_atoms(object *x, long i = 0) {
    long n = 0;
    atom *av = nullptr;
    atomarray_getatoms(arrayobj_outlet_value(x, i, nullptr), &n, &av);
    return std::vector<atom>(av, av + n);
}

// For results that must be integers throughout. The type check is an EXPECT because gtest's ASSERT
// macros return without a value and so cannot be used in a function that returns one.
std::vector<t_atom_long> result_longs(object *x) {
    std::vector<t_atom_long> out;
    for (const atom &a : result_atoms(x)) {
        EXPECT_EQ(a.type, ATOM_LONG);
        out.push_back(a.value.w_long);
    }
    return out;
}

// Asks for the help text of one inlet (io 1) or outlet (io 2), with i counted from 0. The numbers
// travel as pointers because object_method passes its arguments untyped. The buffer starts empty,
// so a box that writes nothing gives "".
std::string assist(object *x, long io, long i) {
    char text[512] = "";
    object_method(x, gensym("assist"), nullptr, reinterpret_cast<void *>(io), reinterpret_cast<void *>(i), text,
                  nullptr, nullptr, nullptr, nullptr);
    return text;
}

using qor::test::run_cases;

// --- Classes --------------------------------------------------------------------------------------------

TEST(ArrayStateClasses, EachNameMakesItsClassWithItsInletsOutletsAndHelpName) {
    // cls and name differ where one class serves several boxes: array.unshift, array.pop and
    // array.shift report the class array.push, and what tells them apart here is the help name and
    // the number of outlets. An empty help means the buffer is still empty after the call. For
    // array.routepass the two match values give three inlets and three outlets.
    struct row {
        const char *name, *args, *cls, *help;
        long inlets, outlets;
    } rows[] = {
        {"array.push", "", "array.push", "array.push", 2, 1},
        {"array.unshift", "", "array.push", "array.unshift", 2, 1},
        {"array.pop", "", "array.push", "array.pop", 2, 3},
        {"array.shift", "", "array.push", "array.shift", 2, 3},
        {"array.wrap", "", "array.wrap", "", 1, 1},
        {"array.insert", "", "array.insert", "", 3, 1},
        {"array.stream", "3", "array.stream", "array.stream", 2, 2},
        {"array.tuplewise", "3", "array.stream", "array.tuplewise", 2, 2},
        {"array.group", "3", "array.group", "", 2, 1},
        {"array.fill", "4 1 2", "array.fill", "array.fill", 2, 1},
        {"array.random", "4", "array.fill", "array.random", 2, 1},
        {"array.expr", "$f1 + $i2", "array.expr", "", 2, 1},
        {"array.routepass", "a b", "array.routepass", "", 3, 3},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        test_box b(r.name, r.args);
        // The checks below dereference b.x, so a box that was not made has to end the test here.
        ASSERT_NE(b.x, nullptr);
        EXPECT_STREQ(object_classname(b.x)->name, r.cls);
        EXPECT_EQ(inlet_count(b.x), r.inlets);
        EXPECT_EQ(outlet_count(b.x), r.outlets);
        char help[512] = "";
        qor::test::call(b.x, "helpname", help);
        EXPECT_STREQ(help, r.help);
    }
}

TEST(ArrayStateClasses, AssistTextsFollowTheVariantAndTheSettings) {
    // Texts that quote a setting follow its current value: length -3 is shown as 3, without the
    // sign. For array.routepass with "a 2", inlet 2 belongs to the second value, '2', whereas
    // outlet 2 is the one for input that matched nothing, since the outlets of the two values are
    // 0 and 1.
    struct row {
        const char *name, *args;
        long io, index;
        const char *text;
    } rows[] = {
        {"array.pop", "", 1, 0, "bang, 'clear' in"},
        {"array.pop", "", 2, 1, "popped element"},
        {"array.shift", "", 2, 2, "shifted array out"},
        {"array.unshift", "", 2, 0, "unshifted array out"},
        {"array.insert", "", 1, 2, "position in array to insert"},
        {"array.stream", "-3", 2, 1, "1 if 3 elements are defined"},
        {"array.tuplewise", "2", 2, 1, "0-based output index since the last clear message was received"},
        {"array.group", "5", 1, 1, "number of elements to group (currently 5)"},
        {"array.random", "", 1, 0, "range in (array)"},
        {"array.fill", "", 1, 0, "array in"},
        {"array.routepass", "a 2", 1, 2, "change selector for match '2'"},
        {"array.routepass", "a 2", 2, 0, "array out if comparison matches 'a'"},
        {"array.routepass", "a 2", 2, 2, "array out if there are no matches"},
    };
    for (const row &r : rows) {
        test_box b(r.name, r.args);
        EXPECT_EQ(assist(b.x, r.io, r.index), r.text) << r.name << " " << r.io << " " << r.index;
    }
}

// --- Push, pop, shift, unshift ----------------------------------------------------------------------------

TEST(ArrayPush, TheWorkingArrayGrowsShrinksAndClears) {
    // Steps are {inlet, message}, and the expected log reads "outlet:message|atoms". The right
    // inlet stores the working array without output. Popping 1 2 3 sends what is left from outlet
    // 2 before the element from outlet 1: 1 2 and then 3. The third bang leaves an empty array and
    // still sends 1; the fourth finds nothing to pop, so outlet 0 sends a bang in place of an
    // element. After a shift of a b the single atom left goes out as plain "b", not as a list.
    run_cases({
        {"array.push",
         "",
         {{1, "list 1 2"}, {0, "3"}, {0, "4"}, {0, "bang"}, {0, "clear"}, {0, "5"}},
         {"0:list|1|2|3", "0:list|1|2|3|4", "0:list|1|2|3|4", "0:list|5"}},
        {"array.unshift", "", {{1, "list 1 2"}, {0, "3"}, {0, "4"}}, {"0:list|3|1|2", "0:list|4|3|1|2"}},
        // A new right array replaces the working array at the next bang.
        {"array.push", "", {{1, "list 1 2"}, {0, "3"}, {1, "list 7"}, {0, "bang"}}, {"0:list|1|2|3", "0:list|7"}},
        {"array.pop",
         "",
         {{1, "list 1 2 3"}, {0, "bang"}, {0, "bang"}, {0, "bang"}, {0, "bang"}},
         {"2:list|1|2", "1:int|3", "2:list|1", "1:int|2", "2:emptyarray", "1:int|1", "2:emptyarray", "0:bang"}},
        {"array.shift", "", {{1, "list 1 2 3"}, {0, "bang"}}, {"2:list|2|3", "1:int|1"}},
        {"array.shift", "", {{1, "list a b"}, {0, "bang"}}, {"2:b", "1:a"}},
    });
}

// The two variants share a class but answer a list at the left inlet differently: pop reports an
// error, shift stays silent. The bang that follows on pop shows that the refused list left the
// working array alone, as 1 2 gives up its 2 and keeps 1.
TEST(ArrayPush, PopRefusesListsAtItsLeftInletAndShiftIgnoresThem) {
    test_box pop("array.pop");
    pop.say(1, "list 1 2");
    pop.say(0, "list 5 6");
    EXPECT_TRUE(pop.take().empty());
    EXPECT_TRUE(pop.heard.heard("only accepts bang or 'clear' in left inlet"));
    pop.say(0, "bang");
    EXPECT_EQ(pop.take(), (log{"2:list|1", "1:int|2"}));

    test_box shift("array.shift");
    shift.say(1, "list 1 2");
    shift.say(0, "list 5 6");
    EXPECT_TRUE(shift.take().empty());
    EXPECT_TRUE(shift.heard.posts().empty());
}

// With wrapmode on, an input becomes one nested element instead of being joined atom by atom. This
// holds for the right inlet's array, for a list at the left, and for the single number 5, which
// arrives as [5].
TEST(ArrayPush, WrapModeNestsBothInputs) {
    test_box b("array.push", "@wrapmode 1");
    b.say(1, "list 1 2");
    b.say(0, "list 3 4");
    EXPECT_EQ(contents(b.x), "[1 2] [3 4]");
    b.say(0, "5");
    EXPECT_EQ(contents(b.x), "[1 2] [3 4] [5]");
    test_box pop("array.pop");
    // The attribute belongs to the class that push and pop share, so on a pop box it is still
    // there but marked invisible.
    EXPECT_NE(object_attr_getinvisible(pop.x, gensym("wrapmode")), 0);
}

// A receiver that reads the array named by an "array" message while it is sent.
struct array_reader {
    // The object header has to be the first member, because the memory from object_alloc is used
    // both as an object and as this struct.
    object ob;
    // A pointer and not a string: object_alloc knows just the class and its size, so no C++
    // constructor would run for a string member. The string it points to must outlive the
    // receiver.
    std::string *seen;
};
void reader_array(array_reader *r, symbol *, long ac, atom *av) {
    // Accepts exactly one symbol and looks the array up by that name at the moment of the message.
    // The lookup also retains the array, so it stays alive while its atoms are read.
    t_atomarray *a = ac == 1 && av[0].type == ATOM_SYM ? arrayobj_findregistered_retain(av[0].value.w_sym) : nullptr;
    if (!a) {
        *r->seen = "<not found>";
        // Nothing was retained on this path, so there is nothing to release. The marker keeps a
        // failed lookup apart from an empty array, which would leave "".
        return;
    }
    long n = 0;
    atom *items = nullptr;
    atomarray_getatoms(a, &n, &items);
    *r->seen = render(n, items);
    // Balances the retain of the lookup. It comes after render because items points to atoms
    // reached through the array.
    arrayobj_release(a);
}

TEST(ArrayPush, APoppedNestedArrayGoesOutByNameAndIsGoneAfterwards) {
    // The static makes the class once, so running the test again in the same process does not
    // register the name a second time.
    static qorclass *cls = [] {
        qorclass *c = class_new("array_state_reader", nullptr, nullptr, sizeof(array_reader), nullptr, 0);
        class_addmethod(c, qor::test::as_method(reader_array), "array", ARG_ATOMS, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    test_box b("array.pop");
    std::string seen;
    auto *r = static_cast<array_reader *>(object_alloc(cls));
    r->seen = &seen;
    // Outlet 1 carries the popped element, so the reader runs inside the bang below and has filled
    // seen by the time say returns.
    outlet_add(outlet_nth(b.x, 1), &r->ob);
    // The vector is a temporary that ends with this statement, so the array has to hold its own
    // atoms by then; the 8 9 expected further down depends on it.
    t_atomarray *inner = atomarray_newflags(2, std::vector<atom>{L(8), L(9)}.data(), 3);
    std::vector<atom> input{L(1), qor::test::O(inner)};
    // Uses send with ready-made atoms because an object atom cannot be spelled in the text that
    // say takes.
    b.send(1, "list", input);
    freeobject(reinterpret_cast<object *>(inner));  // the box keeps a clone
    b.say(0, "bang");
    EXPECT_EQ(seen, "8 9");
    EXPECT_EQ(contents(b.x, 0), "1");
    // The box outlives the receiver in this scope, so the outlet must let go of it before it is
    // freed.
    outlet_rm(outlet_nth(b.x, 1), &r->ob);
    freeobject(&r->ob);
}

// --- Wrap and insert ---------------------------------------------------------------------------------------

TEST(ArrayWrapInsert, WrapNestsAndInsertClampsItsPosition) {
    {
        test_box b("array.wrap");
        b.say(0, "list 1 2");
        EXPECT_EQ(contents(b.x), "[1 2]");
        // An empty array at the input is still wrapped: the result is one element that is an empty
        // array, "[]", and not an empty result, "".
        b.send(0, "array", {});
        EXPECT_EQ(contents(b.x), "[]");
    }
    // Positions from 0 up count from the front. Negative ones count from the end, with -1 meaning
    // after the last element: for three elements, -2 gives 3 + 1 - 2 = 2, hence 1 2 9 3. What
    // falls outside 0 to 3 is clamped, so -10 lands in front and 10 at the back. The last two rows
    // check that the sum does not wrap near the 64-bit limits.
    struct row {
        const char *position;
        const char *expected;
    } rows[] = {{"0", "9 1 2 3"},   {"1", "1 9 2 3"},   {"-1", "1 2 3 9"},
                {"-2", "1 2 9 3"},  {"-10", "9 1 2 3"}, {"10", "1 2 3 9"},
                {"-9223372036854775807", "9 1 2 3"}, {"9223372036854775807", "1 2 3 9"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.position);
        test_box b("array.insert", r.position);
        b.say(1, "9");
        b.say(0, "list 1 2 3");
        EXPECT_EQ(contents(b.x), r.expected);
    }
    // The list 7 8 goes in as two elements, not as a nested array. The left inlet comes last
    // because it sets off the output; the other two store their values. With one element, -1 gives
    // position 1, after the 1.
    test_box b("array.insert");
    b.say(1, "list 7 8");
    b.say(2, "-1");
    b.say(0, "list 1");
    EXPECT_EQ(contents(b.x), "1 7 8");
}

// --- Stream, tuplewise, group ------------------------------------------------------------------------------

TEST(ArrayWindows, StreamTuplewiseAndGroupByCase) {
    // A list is taken element by element, and outlet 1 reports before outlet 0. In the first
    // stream row 1 and 2 give 0, then 5 fills the window and 7 slides it to 2 5 7; a negative
    // length sends the newest element first. Group 3 sends 1 2 3 and 4 5 6, keeps 7, and completes
    // it with 8 9; a bang sends the remainder, or an empty array if there is none. In the last row
    // the four old elements go out before 5 is added, then 5 6, and 7 stays behind.
    run_cases({
        {"array.stream",
         "3",
         {{0, "list 1 2 5"}, {0, "7"}, {0, "clear"}},
         {"1:int|0", "1:int|0", "1:int|1", "0:list|1|2|5", "1:int|1", "0:list|2|5|7", "1:int|0"}},
        {"array.stream", "-2", {{0, "list 1 2 3"}}, {"1:int|0", "1:int|1", "0:list|2|1", "1:int|1", "0:list|3|2"}},
        {"array.stream", "1", {{0, "4"}}, {"1:int|1", "0:list|4"}},
        {"array.stream", "3", {{0, "list 1 2 5"}, {1, "4"}}, {"1:int|0", "1:int|0", "1:int|1", "0:list|1|2|5", "1:int|0"}},
        // Length 0 drops every element at once.
        {"array.stream", "0", {{0, "list 1 2"}}, {"1:int|1", "0:emptyarray", "1:int|1", "0:emptyarray"}},
        {"array.tuplewise",
         "2",
         {{0, "list 1 2 3"}, {0, "bang"}, {0, "clear"}, {0, "4"}, {0, "5"}},
         {"1:int|0", "0:list|1|2", "1:int|1", "0:list|2|3", "1:int|2", "0:list|2|3", "1:int|0", "0:list|4|5"}},
        {"array.tuplewise", "3", {{0, "list 1 2 3"}, {1, "2.7"}, {0, "list 5 6"}}, {"1:int|0", "0:list|1|2|3", "1:int|0", "0:list|5|6"}},
        {"array.group",
         "3",
         {{0, "list 1 2 3 4 5 6 7"}, {0, "list 8 9"}, {0, "bang"}},
         {"0:list|1|2|3", "0:list|4|5|6", "0:list|7|8|9", "0:emptyarray"}},
        {"array.group", "3", {{0, "list 1 2"}, {0, "bang"}, {0, "bang"}}, {"0:list|1|2", "0:emptyarray"}},
        {"array.group", "0", {{0, "list 1 2"}, {0, "3"}, {0, "bang"}}, {"0:list|1|2|3"}},
        {"array.group", "3", {{1, "-5"}, {0, "list 1 2"}, {0, "bang"}}, {"0:list|1|2"}},
        {"array.group", "3", {{0, "list 1 2"}, {0, "clear"}, {0, "list 3 4 5"}}, {"0:list|3|4|5"}},
        // An accumulator left longer than a lowered size completes at once.
        {"array.group", "0", {{0, "list 1 2 3 4"}, {1, "2"}, {0, "list 5 6 7"}}, {"0:list|1|2|3|4", "0:list|5|6"}},
    });
}

// --- Fill and random ----------------------------------------------------------------------------------------

TEST(ArrayFill, ModesRepeatHoldPadAndInterpolate) {
    // The first number is the length and the rest is the source. Mode 0 repeats it, 1 holds the
    // last value, 2 pads with 0 and 3 interpolates in steps of (last - first) / (length - 1). From
    // 0 to 10 in five values the step is 2.5: starting from an integer the results are cut to 0 2
    // 5 7 10, starting from 0. they keep their fractions. A symbol counts as 0, so "a 4" gives 0 2
    // 4.
    struct row {
        const char *args;
        const char *expected;
    } rows[] = {
        {"8 1 2 3", "1 2 3 1 2 3 1 2"},
        {"8 1 2 3 @mode 1", "1 2 3 3 3 3 3 3"},
        {"8 1 2 3 @mode 2", "1 2 3 0 0 0 0 0"},
        {"2 1 2 3 @mode 1", "1 2"},
        {"3 @mode 3", "0 0 0"},
        {"3 @mode 7", ""},
        {"5 0 10 @mode 3", "0 2 5 7 10"},
        {"5 0. 10 @mode 3", "0 2.5 5 7.5 10"},
        {"4 7 @mode 3", "7 7 7 7"},
        {"3 a 4 @mode 3", "0 2 4"},
        {"0 1 2 3", ""},
        {"0 1 2 3 @mode 3", ""},
        // Length 1 takes the first element, the limit of the rule.
        {"1 4 10 @mode 3", "4"},
        {"1 4.5 10 @mode 3", "4.5"},
        {"-3 1 2", ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.args);
        test_box b("array.fill", r.args);
        b.say(0, "bang");
        EXPECT_EQ(contents(b.x), r.expected);
        // Lengths of 0 and below and a mode outside 0 to 3 are quiet cases: they give an empty
        // array without an error.
        EXPECT_TRUE(b.errors().empty());
    }
    // In mode 7 an empty input gives zeros up to the length, while a list gives an empty result.
    // The list is stored all the same: after the switch to mode 0 a bang fills five places from
    // it, 1.5 2 1.5 2 1.5.
    test_box b("array.fill", "3 1 2 @mode 7");
    b.send(0, "array", {});
    EXPECT_EQ(contents(b.x), "0 0 0");
    b.say(1, "5");
    b.say(0, "list 1.5 2");
    EXPECT_EQ(contents(b.x), "");
    object_attr_setlong(b.x, gensym("mode"), 0);
    b.say(0, "bang");
    EXPECT_EQ(contents(b.x), "1.5 2 1.5 2 1.5");
}

TEST(ArrayFill, LengthsBeyondTheCapAreRefused) {
    test_box b("array.fill", "3 1");
    b.say(1, "1000000000000");
    EXPECT_FALSE(b.errors().empty());
    b.say(0, "bang");
    EXPECT_EQ(contents(b.x), "1 1 1");  // the length before
    // The same length as a creation argument has no earlier value to fall back on, so the box is
    // made, reports the error and fills nothing.
    test_box created("array.fill", "1000000000000 1");
    EXPECT_FALSE(created.errors().empty());
    created.say(0, "bang");
    EXPECT_EQ(contents(created.x), "");
}

// Makes a random box, sets its length and draws once.
std::vector<atom> draw(const std::string &args, long length) {
    // The length sent to inlet 1 replaces the one in args, so "4 0 10" with length 400 draws 400
    // values from 0 to 9. Errors are checked here for every range the tests use.
    test_box b("array.random", args);
    if (!b.x) return {};
    b.say(1, std::to_string(length));
    b.say(0, "bang");
    EXPECT_TRUE(b.errors().empty());
    // The atoms are copied before b is destroyed at the end of the function.
    return result_atoms(b.x);
}

TEST(ArrayRandom, RangesGiveTheirValues) {
    // One number after the length is the other end of a range that starts or ends at 0: 7 gives 0
    // to 6 and -5 gives -5 to -1. Reversed ends are swapped, and equal ends are widened by one, so
    // 3 3 draws just 3 and a lone 0 draws just 0. A float among the ends makes the results floats.
    struct row {
        const char *args;
        double lo, hi;  // values lie in [lo, hi)
        bool floats;
    } rows[] = {
        {"", 0, 1, false},        {"4 0 10", 0, 10, false}, {"4 10 0", 0, 10, false},
        {"4 0. 1.", 0, 1, true},  {"4 -5", -5, 0, false},   {"4 3 3", 3, 4, false},
        {"4 7", 0, 7, false},     {"4 2.5", 0, 2.5, true},  {"4 0", 0, 1, false},
        {"4 @range 20 30", 20, 30, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.args);
        std::set<double> seen;
        for (const atom &a : draw(r.args, 400)) {
            ASSERT_EQ(a.type, r.floats ? ATOM_FLOAT : ATOM_LONG);
            const double v = r.floats ? a.value.w_float : static_cast<double>(a.value.w_long);
            EXPECT_GE(v, r.lo);
            EXPECT_LT(v, r.hi);
            seen.insert(v);
        }
        // Integer ranges must also show every value. With ten values and even draws, the chance
        // that a given one is missing after 400 is 0.9 to the power 400, far below one in a
        // billion.
        if (!r.floats) {
            EXPECT_EQ(seen.size(), static_cast<size_t>(r.hi - r.lo));
        }
    }
    // The widening is visible from outside: after a draw the attribute reads 3 4, not the 3 3 that
    // was typed. The result is read through av, since the call is given the address of that
    // pointer.
    test_box b("array.random", "4 3 3");
    atom rv[2];
    long n = 2;
    atom *av = rv;
    b.say(0, "bang");
    ASSERT_EQ(object_attr_getvalueof(b.x, gensym("range"), &n, &av), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(render(2, av), "3 4");
}

TEST(ArrayRandom, WideRangesNeitherOverflowNorDivideByZero) {
    // The distance between these ends is 2^64 - 1, which does not fit a signed 64-bit integer, so
    // a plain hi - lo would overflow.
    const std::string lo = std::to_string(INT64_MIN), hi = std::to_string(INT64_MAX);
    std::set<t_atom_long> seen;
    for (const atom &a : draw("1 " + lo + " " + hi, 200)) {
        ASSERT_EQ(a.type, ATOM_LONG);
        EXPECT_LT(a.value.w_long, INT64_MAX);
        seen.insert(a.value.w_long);
    }
    // Two hundred draws from so wide a range should hardly ever repeat; a span that wrapped to
    // something small would give few distinct values.
    EXPECT_GT(seen.size(), 190u);
    // Equal ends at the maximum cannot be widened upwards, so this is the one case here where the
    // top value itself is drawn. At the minimum the range can grow by one, which leaves INT64_MIN
    // as the single result.
    for (const atom &a : draw("1 " + hi + " " + hi, 5)) EXPECT_EQ(a.value.w_long, INT64_MAX);
    for (const atom &a : draw("1 " + lo + " " + lo, 5)) EXPECT_EQ(a.value.w_long, INT64_MIN);
    // At 1e300 adding 1 does not change a double, so the range keeps a width of zero. Just the
    // type is checked.
    for (const atom &a : draw("1 1e300 1e300", 3)) EXPECT_EQ(a.type, ATOM_FLOAT);
    // The urn has to work here without an entry for each possible value, as the range holds nearly
    // 2^64 of them.
    for (const atom &a : draw("1 " + lo + " " + hi + " @urn 1", 50)) EXPECT_LT(a.value.w_long, INT64_MAX);
}

TEST(ArrayRandom, SeedsRepeatAndZeroReadsBackTheClockSeed) {
    EXPECT_EQ(render_atoms_of(draw("5 0 1000 @seed 77", 20)), render_atoms_of(draw("5 0 1000 @seed 77", 20)));
    EXPECT_NE(render_atoms_of(draw("5 0 1000 @seed 77", 20)), render_atoms_of(draw("5 0 1000 @seed 78", 20)));
    test_box b("array.random", "4 0 10");
    EXPECT_NE(object_attr_getlong(b.x, gensym("seed")), 0);
    object_attr_setlong(b.x, gensym("seed"), 0);
    // Setting 0 does not store 0: the attribute reads back a seed that can be used again. It is
    // read before the bang so that setting it later replays the same draws.
    const t_atom_long seed = object_attr_getlong(b.x, gensym("seed"));
    EXPECT_NE(seed, 0);
    b.say(0, "bang");
    const std::string first = contents(b.x);
    // Setting a seed restarts the sequence even when the number is the one in force, so this bang
    // repeats the first result instead of carrying on from it.
    object_attr_setlong(b.x, gensym("seed"), seed);
    b.say(0, "bang");
    EXPECT_EQ(contents(b.x), first);
}

// The urn keeps, from the plain stream of draws, each value not yet drawn in
// the current cycle; a cycle ends when it holds the whole range.
std::vector<t_atom_long> urn_of(const std::vector<t_atom_long> &draws, size_t n, t_atom_long span) {
    // With span 3, the draws 0 0 2 1 1 give 0 2 1 1: the second 0 is skipped, the 1 completes the
    // cycle and clears it, and the next 1 is then accepted again. If the draws run out first, the
    // result is shorter than n.
    std::vector<t_atom_long> out, cycle;
    for (t_atom_long v : draws) {
        if (out.size() == n) break;
        if (std::find(cycle.begin(), cycle.end(), v) != cycle.end()) continue;
        out.push_back(v);
        cycle.push_back(v);
        if (static_cast<t_atom_long>(cycle.size()) == span) cycle.clear();
    }
    return out;
}

TEST(ArrayRandom, TheUrnDrawsEachValueOncePerCycle) {
    {
        test_box b("array.random", "10 0 10 @urn 1");
        b.say(0, "bang");
        std::vector<t_atom_long> v = result_longs(b.x);
        std::sort(v.begin(), v.end());
        EXPECT_EQ(v, (std::vector<t_atom_long>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        // The first bang used up exactly one cycle of ten, so these twelve values are a full cycle
        // and the first two of the next. Those two must differ from each other but may repeat
        // values from the ten before.
        b.say(1, "12");
        b.say(0, "bang");
        v = result_longs(b.x);
        ASSERT_EQ(v.size(), 12u);
        EXPECT_NE(v[10], v[11]);
        std::sort(v.begin(), v.begin() + 10);
        EXPECT_EQ(std::vector<t_atom_long>(v.begin(), v.begin() + 10),
                  (std::vector<t_atom_long>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }
    // The same seed without the urn shows the draws the urn chose from.
    struct row {
        // The upper end is excluded, so "-3 4" spans seven values. The lengths run over several
        // cycles: 120 values out of 50 make two full ones and 20 values of a third.
        const char *range;
        t_atom_long span;
        long n;
    } rows[] = {{"0 6", 6, 40}, {"-3 4", 7, 30}, {"0 50", 50, 120}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.range);
        // The urn throws draws away, so the plain box needs many more than n. One cycle of 50
        // values takes about 225 draws on average, which 4000 covers for the three cycles needed
        // at most there.
        test_box plain("array.random", std::string("4000 ") + r.range + " @seed 4242");
        plain.say(0, "bang");
        test_box urn("array.random", std::to_string(r.n) + " " + r.range + " @seed 4242 @urn 1");
        urn.say(0, "bang");
        EXPECT_EQ(result_longs(urn.x), urn_of(result_longs(plain.x), static_cast<size_t>(r.n), r.span));
    }
}

// --- array.expr -------------------------------------------------------------------------------------------------

TEST(ArrayExpr, EvaluatesOverEveryElementWithTheFillModes) {
    // The left array sets the output length, and fillmode says how a shorter right array is
    // stretched. For 1 2 3 4 plus 10 20, mode 0 repeats (11 22 13 24), mode 1 holds 20 (23 24 at
    // the end) and mode 2 adds 0 (3 4). Mode 3 spreads the right array over the left length, both
    // ways: 10 20 over four places steps by 3.3333, and five values over three places give 10 30
    // 50. $i inputs drop the fraction first, so 1.5 * 2 gives 2.
    run_cases({
        {"array.expr", "$i1 * 2", {{0, "list 1 2 3"}}, {"0:list|2|4|6"}},
        {"array.expr", "$i1 * 2", {{0, "list 1.5 2"}}, {"0:list|2|4"}},
        {"array.expr", "$f1 + $f2", {{1, "list 10 20"}, {0, "list 1 2 3 4"}}, {"0:list|11|22|13|24"}},
        {"array.expr", "$f1 + $f2 @fillmode 1", {{1, "list 10 20"}, {0, "list 1 2 3 4"}}, {"0:list|11|22|23|24"}},
        {"array.expr", "$f1 + $f2 @fillmode 2", {{1, "list 10 20"}, {0, "list 1 2 3 4"}}, {"0:list|11|22|3|4"}},
        {"array.expr", "$f1 + $f2 @fillmode 3", {{1, "list 10 20"}, {0, "list 0 0 0 0"}},
         {"0:list|10|13.3333|16.6667|20"}},
        {"array.expr", "$f1 + $f2 @fillmode 3", {{1, "list 10 20 30 40 50"}, {0, "list 0 0 0"}},
         {"0:list|10|30|50"}},
        {"array.expr", "$f1 + $f2", {{1, "list 10 20 30"}, {0, "list 1"}}, {"0:list|11"}},
        {"array.expr", "$f1 + $f2", {{0, "list 1 2"}}, {"0:list|1|2"}},
        // One left element and a longer right array: the first element.
        {"array.expr", "$f1 + $f2 @fillmode 3", {{1, "list 10 20"}, {0, "5"}}, {"0:list|15"}},
        {"array.expr", "arrayidx() * 10", {{0, "list a b c d"}}, {"0:list|0|10|20|30"}},
        {"array.expr", "$i1 + $i3", {{1, "list 100"}, {0, "list 1 2"}}, {"0:list|1|2"}},
        {"array.expr", "$i1 * 2", {{0, "bang"}}, {}},
    });
    // The inlets follow the inputs the expression really uses: $i1 and $i3 make two, not three. In
    // the table above, $i3 reads 0 there, so 100 at inlet 1 does not change the result.
    test_box gap("array.expr", "$i1 + $i3");
    EXPECT_EQ(inlet_count(gap.x), 2);
    test_box empty("array.expr", "$i1 * 2");
    empty.send(0, "array", {});
    EXPECT_TRUE(empty.take().empty());
}

TEST(ArrayExpr, ResultsAreFloatsWhereTheExpressionSaysSo) {
    // The type is checked on the atoms because the log prints a whole float such as 11. without
    // its point, like an integer.
    test_box b("array.expr", "$f1 + $f2");
    b.say(1, "list 10 20");
    b.say(0, "list 1 2 3 4");
    for (const atom &a : result_atoms(b.x)) EXPECT_EQ(a.type, ATOM_FLOAT);
}

TEST(ArrayExpr, BadOrOverlongExpressionsAreReported) {
    test_box none("array.expr");
    EXPECT_EQ(inlet_count(none.x), 1);
    EXPECT_TRUE(none.heard.heard("missing an expression"));
    none.say(0, "list 1 2");
    EXPECT_TRUE(none.take().empty());
    // Nine inputs want nine inlets; a box has eight lock slots, and the
    // ninth input reads 0.
    test_box nine("array.expr", "$i1 + $i2 + $i3 + $i4 + $i5 + $i6 + $i7 + $i8 + $i9");
    ASSERT_NE(nine.x, nullptr);
    EXPECT_EQ(inlet_count(nine.x), 8);
    EXPECT_FALSE(nine.errors().empty());
    // The right inlets are filled first because the left one starts the evaluation. Eight ones and
    // a ninth input of 0 give 8 for both elements.
    for (long k = 7; k >= 1; --k) nine.say(k, "list 1 1");
    nine.say(0, "list 1 1");
    EXPECT_EQ(nine.take(), (log{"0:list|8|8"}));
    // The seven stored arrays add 1 each, so 2 + 7 = 9. They still hold two elements, but the
    // single left element limits the output to one. The log shows this result alone, as take has
    // already emptied it.
    nine.say(0, "list 2");  // stored right inputs are kept
    EXPECT_EQ(nine.take(), (log{"0:list|9"}));
}

// --- array.routepass -----------------------------------------------------------------------------------------

TEST(ArrayRoutepass, RoutesByTheComparedElements) {
    // A match sends the whole input, the compared element included, to the outlet of its value;
    // the last outlet gets the rest. Without @match the first element decides. With match 1,
    // elements are compared with the values place by place: 5 2 meets "1 2" in the second place
    // and leaves outlet 1, while 2 5 meets neither. With match 2, y x contains both values and the
    // earlier value, x, wins. Types count too: 1. does not match the integer 1.
    run_cases({
        {"array.routepass",
         "a b",
         {{0, "list a 1 2"}, {0, "list b 3"}, {0, "c"}, {0, "list 1 a"}},
         {"0:a|1|2", "1:b|3", "2:c", "2:list|1|a"}},
        {"array.routepass", "1 2 @match 1", {{0, "list 5 2"}, {0, "list 2 5"}}, {"1:list|5|2", "2:list|2|5"}},
        {"array.routepass", "x y @match 2", {{0, "list y x"}}, {"0:y|x"}},
        {"array.routepass", "x @match 5", {{0, "list x 1 x"}, {0, "list 1 x 2"}, {0, "list x x"}},
         {"1:x|1|x", "0:list|1|x|2", "1:x|x"}},
        {"array.routepass", "x @match 3", {{0, "list x 1"}, {0, "list 1 x"}}, {"1:x|1", "0:list|1|x"}},
        {"array.routepass", "x @match 4", {{0, "list 1 x"}, {0, "list x 1"}}, {"1:list|1|x", "0:x|1"}},
        {"array.routepass", "1", {{0, "1."}, {0, "1"}}, {"1:list|1", "0:list|1"}},
        {"array.routepass", "a <empty>", {{0, "list 1 2"}}, {"2:list|1|2"}},
        {"array.routepass", "a b", {{2, "7"}, {0, "list 7 1"}}, {"1:list|7|1"}},
    });
    // The two boxes log the same text for different reasons. Here outlet 1 belongs to the second
    // value, <empty>, which the empty input matches; in the next box, with the single value a,
    // outlet 1 is the one for input without a match.
    test_box empty("array.routepass", "a <empty>");
    empty.send(0, "array", {});
    EXPECT_EQ(empty.take(), (log{"1:emptyarray"}));
    test_box none("array.routepass", "a");
    none.send(0, "array", {});
    EXPECT_EQ(none.take(), (log{"1:emptyarray"}));
    test_box b("array.routepass", "a b");
    b.say(2, "7");
    EXPECT_EQ(assist(b.x, 1, 2), "change selector for match '7'");
    EXPECT_EQ(assist(b.x, 2, 1), "array out if comparison matches '7'");
    // An empty array sent to a selector inlet is shown as 'emptyarray' but does not act as
    // <empty>: the empty input below passes both values and leaves by outlet 2.
    b.send(1, "array", {});
    EXPECT_EQ(assist(b.x, 1, 1), "change selector for match 'emptyarray'");
    b.send(0, "array", {});  // only <empty> matches an empty input
    EXPECT_EQ(b.take(), (log{"2:emptyarray"}));
}

TEST(ArrayRoutepass, MatchValuesBeyondTheOutletSlotsAreLeftOutWithAnError) {
    // One of the eight outlets is kept for input without a match, so seven values fit, a to g.
    // That is why g leaves by its own outlet 6, while h, which was left out, comes from outlet 7
    // as unmatched input.
    test_box b("array.routepass", "a b c d e f g h i");
    ASSERT_NE(b.x, nullptr);
    EXPECT_FALSE(b.errors().empty());
    EXPECT_EQ(inlet_count(b.x), 8);
    EXPECT_EQ(outlet_count(b.x), 8);
    b.say(0, "list g 1");
    b.say(0, "list h 1");
    EXPECT_EQ(b.take(), (log{"6:g|1", "7:h|1"}));
}

}  // namespace
