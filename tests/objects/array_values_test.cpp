// Named array values: the "array" box bound to a name, the input road with
// its placeholders, element edits at indexes and index paths, text, the
// script wrapper, the registry, equality and output preparation, and values
// nested deeper than any stack.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "box_harness.h"
#include "qor/qor.h"

namespace {

using qor::test::box_probe;
using qor::test::call_returning;
using qor::test::F;
using qor::test::L;
using qor::test::O;
using qor::test::S;
using log = std::vector<std::string>;

symbol *name_of(object *x) { return object_attr_getsym(x, gensym("name")); }
long size_of(object *x) { return static_cast<long>(object_attr_getlong(x, gensym("size"))); }

// The value's atoms as text: numbers as the recorder writes them, a nested
// array as [..], a string as "text".
std::string describe(t_atomarray *a);
// Calls describe for a nested array, which calls back here for its elements, so [1 [2]] comes out
// with its brackets in place. An object of a class other than atomarray or string is shown as its
// class name in angle brackets, and an object atom with a null pointer falls through to the
// recorder's form.
std::string describe_atom(const atom &at) {
    if (at.type == ATOM_OBJ && at.value.w_obj) {
        symbol *cls = object_classname(at.value.w_obj);
        if (cls == gensym("atomarray")) return describe(reinterpret_cast<t_atomarray *>(at.value.w_obj));
        if (cls == gensym("string")) {
            const char *t = string_getptr(reinterpret_cast<t_string *>(at.value.w_obj));
            return std::string("\"") + (t ? t : "") + "\"";
        }
        return std::string("<") + cls->name + ">";
    }
    return qor::test::recorded_atom(at);
}
// Reads the atoms in place, without copying or freeing them. It recurses once per nesting level,
// so it suits the shallow values of these tests and not the ones nest builds.
std::string describe(t_atomarray *a) {
    long n = 0;
    atom *av = nullptr;
    atomarray_getatoms(a, &n, &av);
    std::string out = "[";
    for (long i = 0; i < n; ++i) out += (i ? " " : "") + describe_atom(av[i]);
    return out + "]";
}
// Looks the value up in the registry by the box's name instead of asking the box, so it also
// proves that the name is registered. The lookup takes a reference, which must be given back here:
// a leftover one would keep the value alive and spoil the tests that expect it to go with its last
// box.
std::string contents(object *x) {
    t_atomarray *a = arrayobj_findregistered_retain(name_of(x));
    if (!a) return "<none>";
    std::string d = describe(a);
    arrayobj_release(a);
    return d;
}

// --- Binding and sharing ---------------------------------------------------------------------------

TEST(ArrayBox, WithoutArgumentsIsBoundToAFreshUniqueName) {
    // Both boxes are alive at the same time, so the two names have to differ.
    box_probe a("array"), b("array");
    ASSERT_NE(a.x, nullptr);
    const std::string n = name_of(a.x)->name;
    // Ten characters are the letter u and nine digits; the digit search below starts at position 1
    // to skip the letter.
    ASSERT_EQ(n.size(), 10u);
    EXPECT_EQ(n[0], 'u');
    EXPECT_EQ(n.find_first_not_of("0123456789", 1), std::string::npos);
    EXPECT_NE(name_of(a.x), name_of(b.x));
    EXPECT_EQ(size_of(a.x), 0);
}

TEST(ArrayBox, BoxesOfOneNameShareOneValueWhichGoesWithTheLast) {
    {
        // The inner braces end the life of both boxes before the registry is asked again below.
        box_probe a("array", std::vector<atom>{S("@name"), S("shared_a")});
        box_probe b("array", std::vector<atom>{S("@name"), S("shared_a")});
        a.send("append", {L(7), L(8)});
        EXPECT_EQ(size_of(b.x), 2);
        EXPECT_EQ(contents(b.x), "[7 8]");
        EXPECT_TRUE(b.take().empty());  // an edit sends nothing
    }
    // A null result carries no reference, so there is nothing to release after this lookup.
    EXPECT_EQ(arrayobj_findregistered_retain(gensym("shared_a")), nullptr);
}

TEST(ArrayBox, ArgumentsStartTheValueWithoutSending) {
    box_probe a("array", "1 2 3");
    EXPECT_EQ(contents(a.x), "[1 2 3]");
    EXPECT_TRUE(a.take().empty());
}

TEST(ArrayBox, RefusedNamesKeepAUniqueNamedValueAndReportWhy) {
    // A string registered in the array name space holds the name.
    auto *held = static_cast<object *>(
        object_register(gensym("array"), gensym("array_name_taken_by_a_string"), string_new("x")));
    ASSERT_NE(held, nullptr);
    struct row {
        const char *name;
        const char *report;
    } rows[] = {{"obj:array:foo", "single symbol registered object syntax"},
                {"array_name_taken_by_a_string", "taken by an object of another kind"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        box_probe a("array", std::vector<atom>{S("@name"), S(r.name)});
        ASSERT_NE(a.x, nullptr);
        // Compares the text, since r.name is a plain C string; the comparison with before further
        // down can use pointers because symbols are unique per text.
        EXPECT_NE(std::string(name_of(a.x)->name), r.name);
        EXPECT_EQ(name_of(a.x)->name[0], 'u');
        EXPECT_TRUE(a.heard.heard(r.report));
        a.send("append", {L(1)});  // the box still has a value to work on
        EXPECT_EQ(contents(a.x), "[1]");
        // Rebinding a bound box to a refused name keeps what it has.
        symbol *before = name_of(a.x);
        object_attr_setsym(a.x, gensym("name"), gensym(r.name));
        EXPECT_EQ(name_of(a.x), before);
        EXPECT_EQ(contents(a.x), "[1]");
    }
    // Gives the name back, so that the string does not stay registered for tests that run later in
    // the same process.
    object_release(held);
}

// --- The input road --------------------------------------------------------------------------------

TEST(ArrayBox, PlaceholdersStandForEmptyValues) {
    // Each row starts from a box holding 9 9, so the expected text also shows that the old
    // elements were replaced and not added to. A placeholder works as an element of a list (first
    // row) and as a message of its own (the other two).
    struct row {
        std::vector<atom> list;
        const char *selector;
        const char *expected;
    } rows[] = {
        {{L(1), S("emptyarray"), S("emptystring")}, "list", "[1 [] \"\"]"},
        {{}, "emptyarray", "[]"},
        {{}, "nestedarray", "[[]]"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.expected);
        box_probe a("array", "9 9");
        a.send(r.selector, r.list);
        EXPECT_EQ(contents(a.x), r.expected);
    }
}

TEST(ArrayBox, RightInletStoresSilentlyLeftInletAnnounces) {
    box_probe a("array");
    // Inlet 1 is the right one. The value is stored there although nothing comes out, which is why
    // contents is checked before the output.
    a.send(1, "list", {L(4), L(5)});
    EXPECT_EQ(contents(a.x), "[4 5]");
    EXPECT_TRUE(a.take().empty());
    a.send(0, "list", {L(6)});
    EXPECT_EQ(contents(a.x), "[6]");
    // The recorder has no "array" method, so the value arrives as its atoms.
    EXPECT_EQ(a.take(), (log{"0:list|6"}));
}

TEST(ArrayBox, ArrayMessageByNameCopiesTheValueAndClonesNestedOnes) {
    box_probe source("array", std::vector<atom>{S("@name"), S("road_source")});
    // Builds [[] 1], a value with a nested array in it, so that the copy below has more than plain
    // numbers to carry over.
    source.send("nestedarray");
    source.send("append", {L(1)});
    box_probe a("array");
    a.send("array", {S("road_source")});
    EXPECT_EQ(contents(a.x), "[[] 1]");
    source.send("clear");
    EXPECT_EQ(size_of(a.x), 2);  // a copy: the receiver does not see the source's later edits
    // A name that is not registered is an atom like any other.
    a.send("array", {S("no_such_array_value")});
    EXPECT_EQ(contents(a.x), "[no_such_array_value]");
}

// --- Element edits ---------------------------------------------------------------------------------

TEST(ArrayBox, GetAnswersThroughDumpoutWithTheIndexAndTheElement) {
    box_probe a("array");
    // The value has six elements, with an array at index 1 and numbers elsewhere. It is loaded
    // through setvalueof as one symbol of JSON text, since a plain list message could not spell
    // the nested array.
    std::vector<atom> saved{S("[10, [5], 20, 30, 99, 3]")};
    // object_method passes its arguments untyped, so the atom count 1 travels as a pointer-sized
    // value in front of the atoms.
    object_method(a.x, gensym("setvalueof"), reinterpret_cast<void *>(1L), saved.data());
    struct row {
        atom index;
        std::string answer;
    } rows[] = {
        {L(-1), "2:get|-1|3"},
        {L(0), "2:get|0|10"},
        {S("[1][0]"), "2:get|[1][0]|5"},
        {S("[4][0]"), "2:get|[4][0]"},  // element 4 is a number: no path through it
        {S("[1][-1]"), "2:get|[1][-1]|5"},
        {L(6), "2:get|6"},
        {F(2.9), "2:get|2.9|20"},
        {S("99999999999999999999999"), "2:get|99999999999999999999999"},  // saturates, out of range
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.answer);
        a.send("get", {r.index});
        EXPECT_EQ(a.take(), (log{r.answer}));
    }
    // An index without an element is an ordinary answer, not an error.
    EXPECT_TRUE(a.errors().empty());
}

TEST(ArrayBox, GetOfANestedArrayNamesItWhileItsContainerLives) {
    box_probe a("array");
    a.send("nestedarray");
    a.take();
    a.send("get", {L(0)});
    const log got = a.take();
    ASSERT_EQ(got.size(), 1u);
    const std::string prefix = "2:get|0|obj:array:";
    // rfind with start position 0 tests whether the text begins with the prefix; what follows is
    // the generated name, which differs between runs.
    ASSERT_EQ(got[0].rfind(prefix, 0), 0u) << got[0];
    const std::string name = got[0].substr(prefix.size());
    t_atomarray *nested = arrayobj_findregistered_retain(gensym(name.c_str()));
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(atomarray_getsize(nested), 0);
    // This reference has to go before the clear. While it is held the nested value has a second
    // owner, and the lookup at the end could still find it after its container let go.
    arrayobj_release(nested);
    a.send("clear");
    EXPECT_EQ(arrayobj_findregistered_retain(gensym(name.c_str())), nullptr);
}

// Indexes are taken against the length before the edit. Inserting at 100 into three elements
// appends, and inserting at -1 goes to position 2, in front of the 3. Deleting at -3 removes
// element 0, whereas deleting at 3 or replacing at 7 changes nothing. Reserve cuts a longer value
// down to the count, but a larger count adds no elements.
TEST(ArrayBox, InsertDeleteReplaceAndReserve) {
    struct row {
        const char *start;
        const char *message;
        std::vector<atom> args;
        const char *expected;
    } rows[] = {
        {"1 2 3", "insert", {L(100), S("x")}, "[1 2 3 x]"},
        {"1 2 3", "insert", {L(-1), S("y")}, "[1 2 y 3]"},
        {"1 2 3", "insert", {L(0), S("array"), S("ins_named")}, "[[4] 1 2 3]"},
        {"1 2 3", "delete", {L(-3)}, "[2 3]"},
        {"1 2 3", "delete", {L(3)}, "[1 2 3]"},
        {"1 2 3", "replace", {L(2), F(2.5)}, "[1 2 2.5]"},
        {"1 2 3", "replace", {L(7), L(0)}, "[1 2 3]"},
        {"1 2 3 4 5", "reserve", {L(2)}, "[1 2]"},
        {"1 2", "reserve", {L(100)}, "[1 2]"},
        {"1 2", "prepend", {S("a"), S("b")}, "[a b 1 2]"},
    };
    symbol *named = gensym("ins_named");
    // The rows name this array by symbol and look it up when their message is sent, so it must be
    // registered before the loop and held until after it. It is filled with 4 afterwards, through
    // the registered pointer.
    t_atomarray *held = arrayobj_register(atomarray_newflags(1, nullptr, 3), &named);
    atom four = L(4);
    atomarray_setatoms(held, 1, &four);
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.message) + " on " + r.start);
        box_probe a("array", r.start);
        a.send(r.message, r.args);
        EXPECT_EQ(contents(a.x), r.expected);
        // Edits are silent: the value changes and no outlet fires.
        EXPECT_TRUE(a.take().empty());
    }
    arrayobj_release(held);
}

TEST(ArrayBox, BadNumbersInMessagesAreRefusedWithAnError) {
    const double inf = std::numeric_limits<double>::infinity();
    struct row {
        const char *message;
        std::vector<atom> args;
        const char *error;  // null: refused silently as an invalid index
    } rows[] = {
        {"reserve", {L(-1)}, "reserve: the count must be 0 or more"},
        {"reserve", {L(std::numeric_limits<t_atom_long>::max())}, "more than an array holds"},
        {"reserve", {F(std::nan(""))}, "not a number"},
        {"delete", {F(inf)}, nullptr},
        {"replace", {F(-inf), L(1)}, nullptr},
        {"insert", {S("-99999999999999999999999"), L(1)}, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.message);
        box_probe a("array", "1 2 3");
        a.send(r.message, r.args);
        // A refused message must leave the value whole, with no part of the edit done.
        EXPECT_EQ(contents(a.x), "[1 2 3]");
        const auto errors = a.errors();
        if (r.error) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(r.error), std::string::npos) << errors[0];
        }
    }
}

TEST(ArrayBox, AtomsSendsTheReducedValueAndRefusesWhatNoMessageCarries) {
    box_probe a("array", "set 1 2");
    // No string of this name is registered yet, so the two words stay in the value as plain
    // symbols. The same message after the registration below appends the string itself, and in the
    // output that one appears as its text, a b.
    a.send("append", {S("string"), S("atoms_str")});
    a.take();
    symbol *sname = gensym("atoms_str");
    t_string *s = stringobj_register(string_new_lock("a b"), &sname);
    a.send("append", {S("string"), S("atoms_str")});
    a.send("atoms");
    // The first element is the symbol set, so it becomes the message name and the rest its
    // arguments.
    EXPECT_EQ(a.take(), (log{"1:set|1|2|string|atoms_str|a b"}));
    stringobj_release(s);

    // A lone number goes out as an int message, not as a list of one.
    box_probe one("array", "7");
    one.send("atoms");
    EXPECT_EQ(one.take(), (log{"1:int|7"}));

    box_probe big("array");
    std::vector<atom> many(40000, L(1));
    // The elements are written straight into the registered value, because 40000 atoms are more
    // than a message to the box could bring in.
    t_atomarray *v = arrayobj_findregistered_retain(name_of(big.x));
    atomarray_setatoms(v, static_cast<long>(many.size()), many.data());
    arrayobj_release(v);
    big.send("atoms");
    // The refusal is complete: no shortened message goes out before the error.
    EXPECT_TRUE(big.take().empty());
    ASSERT_EQ(big.errors().size(), 1u);
    EXPECT_NE(big.errors()[0].find("40000 atoms are more than one message carries"), std::string::npos);
}

// --- Text --------------------------------------------------------------------------------------------

TEST(ArrayText, JsonOrPlainAtomsAndRefusedValues) {
    // Text that reads as JSON keeps its structure, and other text is split at white space into
    // atoms. "1, 2" is not JSON, so it gives the symbol "1," and the number 2; as a JSON array it
    // would show as [1 2], without the comma. Quoted JSON text becomes a string object, hence the
    // quotes in the expected column. Empty text is an empty array, while null reads as JSON but
    // has no array to become.
    struct row {
        const char *text;
        const char *expected;  // null: refused
    } rows[] = {
        {"[1, 2.5, \"a b\"]", "[1 2.5 \"a b\"]"},
        {"a;b,c", "[a;b,c]"},
        {"7", "[7]"},
        {"\"solo\"", "[\"solo\"]"},
        {"1, 2", "[1, 2]"},
        {"[[1, [2]], []]", "[[1 [2]] []]"},
        {"", "[]"},
        {"null", nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        qor::test::console heard;
        // Installed for one row at a time, so an error heard belongs to this row's text. It is
        // declared after heard and therefore removed before heard is destroyed.
        qor::test::core_table_scope scope(&heard);
        atom t = S(r.text);
        t_atomarray *a = arrayobj_parse(nullptr, nullptr, &t);
        if (!r.expected) {
            EXPECT_EQ(a, nullptr);
            EXPECT_TRUE(heard.heard("could not parse text to arrayobj"));
            continue;
        }
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(describe(a), r.expected);
        // The parsed array is not registered and belongs to the caller, so it is freed directly
        // and not released.
        freeobject(&a->ob);
    }
}

TEST(ArrayText, SetvalueofParsesTextAndStringifyWritesJson) {
    box_probe a("array");
    std::vector<atom> saved{S("[1, 2.5, \"a b\"]")};
    object_method(a.x, gensym("setvalueof"), reinterpret_cast<void *>(1L), saved.data());
    EXPECT_EQ(contents(a.x), "[1 2.5 \"a b\"]");
    EXPECT_TRUE(a.take().empty());  // replaced silently
    t_atomarray *v = arrayobj_findregistered_retain(name_of(a.x));
    t_string *json = arrayobj_atomarray_stringify(v);
    // Called directly, the writer puts everything on one line; the wrapper's stringify method,
    // tested below, breaks lines.
    EXPECT_STREQ(string_getptr(json), "[ 1, 2.5, \"a b\" ]");
    // The text is a new string owned by the caller, whereas v is a registered value of which a
    // reference is given back.
    freeobject(&json->ob);
    arrayobj_release(v);
}

// --- Script wrapper ----------------------------------------------------------------------------------

TEST(ArrayWrap, ReturningMethodsShareTheBoxValue) {
    box_probe box("array", std::vector<atom>{L(1), L(2), L(3), S("@name"), S("wrapped_one")});
    std::vector<atom> args{S("@name"), S("wrapped_one")};
    // The wrapper is given the box's name, so both work on one value: edits through w show up in
    // contents(box.x).
    auto *w = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("arraywrap"), 2, args.data()));
    ASSERT_NE(w, nullptr);
    atom rv{};
    // The wrapper's at takes no negative index: it returns an error code and leaves the result
    // empty. The box's own get, sent -1 a few lines below, counts from the end and finds 3.
    EXPECT_NE(call_returning(w, "at", {L(-1)}, &rv), 0);
    EXPECT_EQ(rv.type, ATOM_NONE);
    EXPECT_EQ(call_returning(w, "at", {L(2)}, &rv), 0);
    EXPECT_EQ(qor::test::recorded_atom(rv), "3");
    box.send("get", {L(-1)});
    EXPECT_EQ(box.take(), (log{"2:get|-1|3"}));

    // The <undefined> symbol is dropped and takes no place, so three arguments leave two elements.
    EXPECT_EQ(call_returning(w, "set", {L(1), S("<undefined>"), L(2)}, &rv), 0);
    EXPECT_EQ(rv.type, ATOM_NONE);
    EXPECT_EQ(contents(box.x), "[1 2]");
    EXPECT_TRUE(box.take().empty());  // the box sends nothing by itself

    EXPECT_EQ(call_returning(w, "parse", {S("[ [5], \"s\" ]")}, &rv), 0);
    EXPECT_EQ(contents(box.x), "[[5] \"s\"]");
    EXPECT_EQ(call_returning(w, "get", {}, &rv), 0);
    ASSERT_EQ(rv.type, ATOM_OBJ);
    auto *copy = reinterpret_cast<t_atomarray *>(rv.value.w_obj);
    // getatomarray hands out the shared value itself, which this test must not free. The result of
    // get is a copy that the caller owns and frees.
    t_atomarray *value = reinterpret_cast<t_atomarray *>(object_method(w, gensym("getatomarray")));
    EXPECT_NE(copy, value);
    EXPECT_EQ(describe(copy), "[[5] \"s\"]");
    // Element 0 is the nested [5]. Two different pointers there show that freeing the copy cannot
    // take the nested array away from the box's value.
    atom c0{}, v0{};
    atomarray_getindex(copy, 0, &c0);
    atomarray_getindex(value, 0, &v0);
    EXPECT_NE(c0.value.w_obj, v0.value.w_obj);  // nested values cloned too
    freeobject(&copy->ob);

    EXPECT_EQ(call_returning(w, "stringify", {}, &rv), 0);
    ASSERT_EQ(rv.type, ATOM_OBJ);
    // One element of the outer array per line, with the nested array kept on a single line.
    EXPECT_STREQ(string_getptr(reinterpret_cast<t_string *>(rv.value.w_obj)), "[\n    [ 5 ],\n    \"s\"\n]");
    freeobject(rv.value.w_obj);
    EXPECT_EQ(object_attr_getlong(w, gensym("length")), 2);
    freeobject(w);
}

// --- Registry ----------------------------------------------------------------------------------------

TEST(ArrayRegistry, CloneIsUnregisteredAndDeepAndTheLastReleaseFrees) {
    symbol *name = gensym("registry_clone_src");
    t_atomarray *v = arrayobj_register(atomarray_newflags(0, nullptr, 3), &name);
    // Once appended, the nested array belongs to v and is freed with it; the test keeps the atom
    // just to compare pointers.
    atom nested;
    atom_setobj(&nested, atomarray_newflags(0, nullptr, 3));
    atomarray_appendatom(v, &nested);
    t_atomarray *clone = arrayobj_findregistered_clone(name);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(arrayobj_namefromptr(clone), nullptr);
    atom c{};
    atomarray_getindex(clone, 0, &c);
    EXPECT_NE(c.value.w_obj, nested.value.w_obj);
    // A clone has no name and no reference count in the registry, so it is freed directly.
    freeobject(&clone->ob);
    EXPECT_EQ(arrayobj_findregistered_clone(gensym("registry_no_such")), nullptr);

    // Retaining finds the same object, not a copy. There are now two references: the first release
    // leaves the name in place, and the second, further down, removes the value and its name.
    t_atomarray *again = arrayobj_findregistered_retain(name);
    EXPECT_EQ(again, v);
    arrayobj_release(again);
    EXPECT_EQ(arrayobj_namefromptr(v), name);
    arrayobj_release(v);
    EXPECT_EQ(arrayobj_findregistered_retain(name), nullptr);
}

// --- Equality and output preparation -----------------------------------------------------------------

TEST(ArrayCompare, AtomsAndValues) {
    t_atomarray *empty = atomarray_new(0, nullptr);
    t_string *abc = string_new("abc");
    symbol *abc_name = gensym("compare_abc");
    t_string *named = stringobj_register(string_new("abc"), &abc_name);
    // A symbol that stands for the registered string, so a row can hold the string in the form in
    // which messages name it.
    symbol *single = reg_object_singlesymbyptr(named);
    ASSERT_NE(single, nullptr);
    // The two functions answer in opposite senses. arrayobj_compare_atoms gives 1 for equal, while
    // arrayobj_compare_atoms_complex gives 0 for equal and looks through obj: names, so abc
    // matches the string named by single and abd does not. Numbers do not follow one fixed
    // tolerance: 0 and 1e-10 count as equal, but 0.1+0.2 and 0.3 do not, although they lie only
    // about 5.6e-17 apart.
    struct row {
        const char *what;
        atom a, b;
        bool complex;
        long expected;
    } rows[] = {
        {"1 and 1.0", L(1), F(1.0), false, 1},
        {"0.1+0.2 and 0.3", F(0.1 + 0.2), F(0.3), false, 0},
        {"0 and 1e-10", F(0.0), F(0.0000000001), false, 1},
        {"emptyarray", S("emptyarray"), O(empty), false, 0},
        {"abc and string abc", S("abc"), O(abc), false, 0},
        {"abc and its obj: name", S("abc"), S(single->name), true, 0},
        {"abd and obj: abc", S("abd"), S(single->name), true, 1},
        {"two plain symbols", S("p"), S("p"), true, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const long got = r.complex ? arrayobj_compare_atoms_complex(&r.a, &r.b) : arrayobj_compare_atoms(&r.a, &r.b);
        EXPECT_EQ(got, r.expected);
    }
    // Whole arrays are compared more strictly than single atoms: 1 and 1.0 are equal as atoms
    // above, but [1] and [1.0] differ here. A result of 0 means equal, and a null object differs
    // from an array.
    atom p = L(1), q = F(1.0);
    t_atomarray *x = atomarray_new(1, &p), *y = atomarray_new(1, &p), *z = atomarray_new(1, &q);
    EXPECT_EQ(arrayobj_compare_objects(&x->ob, &y->ob), 0);
    EXPECT_EQ(arrayobj_compare_objects(&x->ob, &z->ob), 1);
    EXPECT_EQ(arrayobj_compare_objects(&x->ob, nullptr), 1);
    for (t_atomarray *a : {x, y, z, empty}) freeobject(&a->ob);
    freeobject(&abc->ob);
    // The registered string is given back through its registry, unlike the unregistered values
    // freed just above.
    stringobj_release(named);
}

TEST(ArrayOutput, StringsBySymbolOrParsedAndValuesByName) {
    t_string *twelve = string_new("12");
    t_string *half = string_new("1.5");
    // Mode 1 turns the string's text into a symbol, and mode 2 parses it, so 12 becomes an integer
    // and 1.5 a float. Both print alike, which is why the atom's type is checked as well as its
    // text.
    struct row {
        t_string *s;
        long mode;
        const char *expected;
    } rows[] = {{twelve, 1, "12"}, {twelve, 2, "12"}, {half, 2, "1.5"}};
    for (const row &r : rows) {
        atom in = O(r.s), out{};
        object *rel = nullptr;
        arrayobj_prep_atom_for_output(&in, &out, &rel, r.mode);
        EXPECT_EQ(qor::test::recorded_atom(out), r.expected);
        EXPECT_EQ(out.type, r.mode == 1 ? ATOM_SYM : (std::string(r.expected) == "12" ? ATOM_LONG : ATOM_FLOAT));
        // Symbols and numbers stand on their own, so there is no object for the caller to release.
        EXPECT_EQ(rel, nullptr);
    }
    atom in = O(twelve), out{};
    object *rel = nullptr;
    // Mode 0 sends the string by name. The receiver looks that name up later, so the string must
    // stay registered until the message has gone out; rel tells the caller which object to release
    // after that.
    arrayobj_prep_atom_for_output(&in, &out, &rel, 0);
    ASSERT_EQ(out.type, ATOM_SYM);
    EXPECT_EQ(std::string(out.value.w_sym->name).rfind("obj:string:", 0), 0u);
    EXPECT_EQ(rel, &twelve->ob);
    object_release(rel);
    // The release gave back what the output step took. The test still owns the string it made and
    // frees it here.
    freeobject(&twelve->ob);
    freeobject(&half->ob);
}

// --- The shared shape of array boxes -------------------------------------------------------------------

// A box with two array inlets and one array outlet on the shared records: it
// joins the left list and the right one.
struct joiner {
    // The object header comes first, so a joiner can be handed to the kernel as an object. The
    // arrays of its inlets and outlet are reached through the shared records and need no fields
    // here.
    object ob;
};
qorclass *g_joiner = nullptr;

// Locks the values of both inlets and the outlet, builds the result, unlocks, and then sends it by
// name. Inlet arrays fill the slots from 0 and outlet arrays those from 8. With [1 2] on the left
// and [3 4] on the right, slot 8 first becomes [1 2] and then [1 2 3 4].
void joiner_bang(joiner *x) {
    t_atomarray *slots[ARRAYOBJ_LOCK_SLOTS] = {};
    arrayobj_lock_direct(&x->ob, slots, 2, 1);
    // Setting replaces the result of the bang before, so repeated bangs do not pile up elements.
    // The nolock calls rely on the lock taken above.
    atomarray_setatoms_clone_nolock(slots[8], static_cast<long>(slots[0]->count), slots[0]->atoms);
    atomarray_appendatoms_nolock(slots[8], static_cast<long>(slots[1]->count), slots[1]->atoms);
    // The locks must go before the outlet is used: whatever is connected reads the result by name
    // and may send back into this box.
    arrayobj_unlock(&x->ob, slots);
    symbol *name = nullptr;
    arrayobj_outlet_value(&x->ob, 0, &name);
    outlet_array(outlet_nth(&x->ob, 0), name);
}

void *joiner_new() {
    auto *x = static_cast<joiner *>(object_alloc(g_joiner));
    // Two array inlets and one array outlet, the same counts that the class setup and the lock
    // call use; the three have to agree.
    arrayobj_setupobject_direct(&x->ob, 2, 1);
    return x;
}

TEST(ArrayRecords, RightInletStoresLeftInletComputesAndValuesArriveByName) {
    // A class is registered once per process, so a repeated run of this test reuses the one
    // already made.
    if (!g_joiner) {
        g_joiner = class_new("test_array_joiner", qor::test::as_method(joiner_new), nullptr, sizeof(joiner), nullptr, 0);
        class_addmethod(g_joiner, qor::test::as_method(joiner_bang), "bang", 0);
        arrayobj_setupclass(g_joiner, 2, 1, 0);
        class_register(gensym("box"), g_joiner);
    }
    box_probe j("test_array_joiner");
    ASSERT_NE(j.x, nullptr);
    // The right inlet comes first, because the left one triggers the computation and needs the
    // second list in place.
    j.send(1, "list", {L(3), L(4)});
    EXPECT_TRUE(j.take().empty());
    box_probe source("array", std::vector<atom>{L(1), L(2), S("@name"), S("joiner_source")});
    j.send(0, "array", {S("joiner_source")});
    EXPECT_EQ(j.take(), (log{"0:list|1|2|3|4"}));
    symbol *out = nullptr;
    t_atomarray *result = arrayobj_outlet_value(j.x, 0, &out);
    EXPECT_EQ(arrayobj_findregistered_retain(out), result);
    // Pairs with the lookup in the line above. arrayobj_outlet_value lends its pointer without a
    // reference to give back.
    arrayobj_release(result);
}

// --- Deep values ---------------------------------------------------------------------------------------

// An array that holds an array that holds an array ..., depth levels deep,
// as a patch makes it by wrapping a value in itself again and again.
t_atomarray *nest(long depth) {
    t_atomarray *inner = atomarray_newflags(0, nullptr, 3);
    for (long i = 0; i < depth; ++i) {
        atom a;
        atom_setobj(&a, inner);
        inner = atomarray_newflags(1, &a, 3);
    }
    return inner;
}

TEST(DeepValues, FreeCloneCompareAndReadDoNotUseTheStack) {
    // With this many levels, a walk that used one stack frame per level would run out of stack, so
    // each operation below has to keep its own list of pending work.
    constexpr long kDepth = 200000;
    t_atomarray *a = nest(kDepth);
    t_atomarray *b = atomarray_clone(a);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(arrayobj_compare_objects(&a->ob, &b->ob), 0);
    freeobject(&b->ob);
    t_jsonwriter *writer = jsonwriter_new();
    object_attr_setlong(writer, gensym("format"), 0);  // one line: the text grows with the depth, no more
    ASSERT_EQ(jsonwriter_writeatomarray(writer, a), 0);
    t_handle text = nullptr;
    jsonwriter_getoutput(writer, &text);
    ASSERT_NE(text, nullptr);
    const std::string json = *text;
    // At 200000 levels this is 400000 characters of openings, 2 for the innermost array and 400000
    // of closings, 800002 in all.
    EXPECT_EQ(json.size(), static_cast<size_t>(2 * kDepth + 2 + 2 * kDepth));  // "[ " and " ]" at each level, [] inside
    EXPECT_EQ(json.substr(0, 4), "[ [ ");
    freeobject(reinterpret_cast<object *>(writer));
    freeobject(&a->ob);

    box_probe box("array");
    std::string deep(kDepth, '[');
    deep += std::string(kDepth, ']');
    atom t = S(deep);
    atom rv{};
    auto *w = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("arraywrap"), 0, nullptr));
    call_returning(w, "parse", {t}, &rv);  // refused as JSON (too deep), kept as one word
    EXPECT_EQ(object_attr_getlong(w, gensym("size")), 1);
    freeobject(w);
}

}  // namespace
