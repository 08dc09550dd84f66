// The array boxes that ask the patch (array.sort, filter, some, every, map,
// reduce) and the statistics boxes: answers through cords and by hand, a job
// cancelled, replaced or its box freed from inside its own question chain,
// the simple orders against the kernel's list sort on mixed elements, and
// what each statistic sends.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "atom_builders.h"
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

object *make_box(const char *cls, const std::string &args = "") {
    // An empty argument string gives no atoms, and the call then gets a null pointer with a count
    // of 0 instead of whatever data() returns for an empty vector. The atoms live in this local
    // vector, so they last just until the box is made.
    std::vector<atom> a = qor::test::words(args);
    return static_cast<object *>(
        object_new_typed(gensym("box"), gensym(cls), static_cast<long>(a.size()), a.empty() ? nullptr : a.data()));
}

// Helper boxes and the cords between boxes, for a scope: declared after the
// boxes and receivers they join, it takes the cords away before any of them
// goes, then frees its own boxes.
struct patch {
    // Each pair is kept exactly as it was given to outlet_add, so that the destructor can hand the
    // same two pointers to outlet_rm.
    std::vector<std::pair<void *, object *>> cords;
    std::vector<object *> boxes;
    // Returns null when the box can't be made, and records nothing then, so the destructor frees
    // just boxes that exist. The patch owns the result; a test must not free it.
    object *box(const char *cls, const std::string &args = "") {
        object *x = make_box(cls, args);
        if (x) boxes.push_back(x);
        return x;
    }
    // A cord from outlet i of one box to inlet k of another.
    void cord(object *from, long i, object *to, long k) {
        // The left inlet is the box itself, while a further inlet is an object of its own that has
        // to be looked up by index.
        void *out = outlet_nth(from, i);
        object *in = k == 0 ? to : static_cast<object *>(inlet_nth(to, k));
        outlet_add(out, in);
        cords.emplace_back(out, in);
    }
    // A copy would hold the same pointers and free every box twice, so a patch can't be copied.
    patch() = default;
    patch(const patch &) = delete;
    patch &operator=(const patch &) = delete;
    ~patch() {
        for (auto &[out, in] : cords) outlet_rm(out, in);
        for (object *x : boxes) freeobject(x);
    }
};

// A receiver that runs a function on every message it gets.
struct hook {
    // The object header comes first, so a pointer to the hook and a pointer to its object are the
    // same address, which the cast from object_alloc relies on.
    object ob;
    // Borrowed from the hook_scope that made the hook. It is a pointer because object_alloc runs
    // no C++ constructor, so a std::function held by value here would never be constructed.
    std::function<void()> *fn;
};
// The function isn't told which message came or what it carried. The other hook methods only
// differ in signature, so that each message type finds a method with matching arguments.
void hook_any(hook *h) {
    if (h->fn && *h->fn) (*h->fn)();
}
void hook_int(hook *h, t_atom_long) { hook_any(h); }
void hook_float(hook *h, double) { hook_any(h); }
void hook_message(hook *h, symbol *, long, atom *) { hook_any(h); }

// Owns one hook and the function it runs. The hook points at this scope's own fn member, so the
// scope must stay where it was built, and it has to be declared before the patch whose cords end
// in it: the patch then goes first and takes the cords away.
struct hook_scope {
    std::function<void()> fn;
    hook *h;
    explicit hook_scope(std::function<void()> f) : fn(std::move(f)) {
        // The class is built and registered once, when the first scope is made, and later scopes
        // share it.
        static qorclass *cls = [] {
            qorclass *c = class_new("array_jobs_hook", nullptr, nullptr, sizeof(hook), nullptr, 0);
            class_addmethod(c, qor::test::as_method(hook_any), "bang", 0);
            class_addmethod(c, qor::test::as_method(hook_int), "int", ARG_LONG, 0);
            class_addmethod(c, qor::test::as_method(hook_float), "float", ARG_FLOAT, 0);
            class_addmethod(c, qor::test::as_method(hook_message), "list", ARG_ATOMS, 0);
            class_addmethod(c, qor::test::as_method(hook_message), "anything", ARG_ATOMS, 0);
            class_register(gensym("nobox"), c);
            return c;
        }();
        h = static_cast<hook *>(object_alloc(cls));
        h->fn = &fn;
    }
    // The destructor body runs before the members are destroyed, so the hook is gone before the
    // function it points to.
    ~hook_scope() { freeobject(&h->ob); }
    hook_scope(const hook_scope &) = delete;
    hook_scope &operator=(const hook_scope &) = delete;
};

// --- array.sort ---------------------------------------------------------------------------------------

TEST(ArraySort, SimpleOrdersSortByThemselves) {
    // Symbols sort before numbers, so ascending gives a b 1.5 2 3. That message starts with a
    // symbol, which takes the place of the word list in the log; the descending one starts with
    // the number 3 and keeps it. An empty input sends nothing at all.
    struct row {
        const char *args, *input;
        log expected;
    } rows[] = {
        {"@simple 1", "list 3 a 1.5 b 2", {"0:a|b|1.5|2|3"}},
        {"@simple 2", "list 3 a 1.5 b 2", {"0:list|3|2|1.5|b|a"}},
        {"@simple 1", "list 7", {"0:list|7"}},
        {"@simple 2", "list 2 2.0 1", {"0:list|2|2|1"}},
        {"@simple 1", "list", {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.args) + " " + r.input);
        test_box b("array.sort", r.args);
        b.say(0, r.input);
        EXPECT_EQ(b.take(), r.expected);
    }
}

TEST(ArraySort, TiesFollowTheListSort) {
    // Ascending takes the later of two equal elements first, descending keeps
    // their order: the integer 2 and the float 2.0 tell them apart.
    test_box up("array.sort", "@simple 1");
    up.say(0, "list 2 1 2.0");
    EXPECT_EQ(up.take(), (log{"0:list|1|2|2"}));
    // The log prints the integer 2 and the float 2.0 both as 2, so the element types have to be
    // read from the array that the outlet holds. Ascending, the input 2 1 2.0 becomes 1, 2.0, 2,
    // which puts the float at index 1.
    long n = 0;
    atom *av = nullptr;
    atomarray_getatoms(arrayobj_outlet_value(up.x, 0, nullptr), &n, &av);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(av[1].type, ATOM_FLOAT);
    test_box down("array.sort", "@simple 2");
    down.say(0, "list 2 1 2.0");
    atomarray_getatoms(arrayobj_outlet_value(down.x, 0, nullptr), &n, &av);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(av[0].type, ATOM_LONG);
    EXPECT_EQ(av[1].type, ATOM_FLOAT);
}

TEST(ArraySort, AGreaterThanWiredBackSortsAscendingAndKeepsTies) {
    struct row {
        const char *input;
        log expected;
    } rows[] = {
        {"list 3 1 2", {"0:list|1|2|3"}},
        {"list 2 1 2.0", {"0:list|1|2|2"}},
        {"list 5 4 3 2 1 0 9 8 7 6", {"0:list|0|1|2|3|4|5|6|7|8|9"}},
        {"list 4", {"0:list|4"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.input);
        // The box is declared before the patch, so the patch is destroyed first and removes its
        // cords while the box still exists.
        test_box b("array.sort");
        patch p;
        object *gt = p.box(">");
        ASSERT_NE(gt, nullptr);
        // Outlet 2 sends before outlet 1, so the right operand is already stored when the left one
        // arrives and triggers the comparison. The answer returns to inlet 1 while the question is
        // still being sent, and the sort runs to its end inside the one say below.
        p.cord(b.x, 1, gt, 0);
        p.cord(b.x, 2, gt, 1);
        p.cord(gt, 0, b.x, 1);
        b.say(0, r.input);
        log got = b.take();
        // Only the sorted array reaches outlet 0; the questions are on 1 and 2.
        log results;
        for (const std::string &e : got)
            if (e.rfind("0:", 0) == 0) results.push_back(e);
        EXPECT_EQ(results, r.expected);
        // Here ties keep their input order, unlike the simple ascending sort: 2 > 2.0 answers 0,
        // so the left element goes first and the integer stays ahead of the float.
        if (std::string(r.input) == "list 2 1 2.0") {
            long n = 0;
            atom *av = nullptr;
            atomarray_getatoms(arrayobj_outlet_value(b.x, 0, nullptr), &n, &av);
            ASSERT_EQ(n, 3);
            EXPECT_EQ(av[1].type, ATOM_LONG);
            EXPECT_EQ(av[2].type, ATOM_FLOAT);
        }
    }
}

TEST(ArraySort, UnconnectedItAsksAndWaitsForAnswersByHand) {
    test_box b("array.sort");
    // Nothing is wired to the box, so it sends one question and stops: is 3 greater than 1, with
    // the right operand on outlet 2 first.
    b.say(0, "list 3 1 2");
    EXPECT_EQ(b.take(), (log{"2:int|1", "1:int|3"}));
    b.say(1, "int 1");  // 3 > 1: the right run's 1 first
    EXPECT_EQ(b.take(), (log{"2:int|2", "1:int|1"}));
    // 1 > 2 is false, so the left run 1 3 gives its 1, and its 3 is then compared with the same 2.
    b.say(1, "int 0");
    EXPECT_EQ(b.take(), (log{"2:int|2", "1:int|3"}));
    // 3 > 2 is true, so 2 goes out. The right run is now used up and the remaining 3 follows
    // without another question.
    b.say(1, "int 1");
    EXPECT_EQ(b.take(), (log{"0:list|1|2|3"}));
    b.say(1, "int 1");  // no comparison waits
    EXPECT_TRUE(b.take().empty());

    b.say(0, "list 3 1 2");
    b.take();
    b.say(0, "cancel");
    // The cancel dropped the waiting comparison, so neither answer may start the merge again or
    // bring out a result.
    b.say(1, "int 1");
    b.say(1, "int 0");
    EXPECT_TRUE(b.take().empty());
    // A new bang starts over on the stored input.
    b.say(0, "bang");
    EXPECT_EQ(b.take(), (log{"2:int|1", "1:int|3"}));
}

TEST(ArraySort, SimpleModeIgnoresAnswersAndDescribesItsInactiveOutlets) {
    test_box b("array.sort", "@simple 1");
    b.say(1, "int 1");
    EXPECT_TRUE(b.take().empty());
    char s[512] = "";
    // The first number chooses outlets (2) or inlets (1) and the second is the index, so this asks
    // about outlet 1 and the next call about inlet 1.
    qor::test::call(b.x, "assist", nullptr, reinterpret_cast<void *>(2), reinterpret_cast<void *>(1), s);
    EXPECT_STREQ(s, "sort comparison output 1 (inactive)");
    qor::test::call(b.x, "assist", nullptr, reinterpret_cast<void *>(1), reinterpret_cast<void *>(1), s);
    EXPECT_STREQ(s, "disabled in simple sort mode");
}

// The same merge on the kernel's list, with the same comparison written out
// from the rule: symbols and strings before numbers by text, numbers by
// value, other objects equal to everything.
long rule_less(void *pa, void *pb) {
    // The arguments are list items, and each item is the address of an atom, so they are cast to
    // atoms directly.
    const atom &a = *static_cast<atom *>(pa);
    const atom &b = *static_cast<atom *>(pb);
    auto num = [](const atom &x) { return x.type == ATOM_LONG || x.type == ATOM_FLOAT; };
    // Integers are compared as doubles, so 2 and 2.0 are equal. Anything that isn't an integer is
    // read as a float, so num has to be checked before this is called.
    auto val = [](const atom &x) { return x.type == ATOM_LONG ? static_cast<double>(x.value.w_long) : x.value.w_float; };
    // Null means that the atom has no text: it is a number or an object other than a string.
    auto text = [](const atom &x) -> const char * {
        if (x.type == ATOM_SYM) return x.value.w_sym->name;
        if (x.type == ATOM_OBJ && object_classname(x.value.w_obj) == gensym("string"))
            return string_getptr(reinterpret_cast<t_string *>(x.value.w_obj));
        return nullptr;
    };
    // A number is never less than a text or another object. A NaN compares false with every
    // number, so it counts as equal to all of them.
    if (num(a)) return num(b) && val(a) < val(b);
    const char *ta = text(a);
    // An object without text is less than nothing, and the last line gives 0 when only b lacks
    // text, so it ties with everything from both sides.
    if (!ta) return 0;
    if (num(b)) return 1;
    const char *tb = text(b);
    return tb && std::strcmp(ta, tb) < 0;
}
// Ties give 1 here and 0 in rule_less, so this is not the same as swapping the arguments. That
// difference is what the tie order of the descending sort depends on.
long rule_not_less(void *a, void *b) { return !rule_less(a, b); }

TEST(ArraySortFaults, MixedElementsComeOutAsTheListSortLeavesThem) {
    // The seed is fixed, and the draws are reduced with % instead of a library distribution, so
    // each run sorts the same elements. NaNs and arrays tie with elements that differ from each
    // other, so there is no single correct order: the result depends on which comparisons the
    // merge makes.
    std::mt19937 rng(66);
    for (long simple : {1L, 2L}) {
        for (long n : {2L, 3L, 17L, 200L, 1000L}) {
            SCOPED_TRACE("simple " + std::to_string(simple) + ", " + std::to_string(n) + " elements");
            std::vector<atom> input;
            // The objects made for this round. The test frees them itself, after the comparison
            // has read the last of them.
            std::vector<object *> made;
            for (long i = 0; i < n; ++i) {
                switch (rng() % 6) {
                    case 0: input.push_back(L(static_cast<t_atom_long>(rng() % 10))); break;
                    case 1: input.push_back(F(static_cast<double>(rng() % 10) / 2)); break;
                    case 2: input.push_back(F(std::numeric_limits<double>::quiet_NaN())); break;
                    case 3: input.push_back(S(rng() % 2 ? "b" : "a")); break;
                    case 4: {
                        auto *s = string_new(rng() % 2 ? "b" : "c");
                        made.push_back(reinterpret_cast<object *>(s));
                        input.push_back(O(s));
                        break;
                    }
                    default: {
                        atom one = L(1);
                        auto *a = atomarray_newflags(1, &one, 3);
                        made.push_back(reinterpret_cast<object *>(a));
                        input.push_back(O(a));
                        break;
                    }
                }
            }
            test_box b("array.sort", "@simple " + std::to_string(simple));
            t_atomarray *in = arrayobj_inlet_value(b.x, 0);
            // The atoms go straight into the inlet's array, so the bang sorts them without a list
            // message in between.
            atomarray_setatoms_clone(in, n, input.data());
            b.send(0, "bang");
            long cn = 0;
            atom *cv = nullptr;
            // The expected order is built from the inlet's array and not from input, because
            // objects are compared by pointer below and this array holds the ones that the box
            // sorted.
            atomarray_getatoms(in, &cn, &cv);
            t_linklist *list = linklist_new();
            // The list holds addresses inside the inlet's array, so that array must not change
            // until the comparison is done.
            for (long i = 0; i < cn; ++i) linklist_append(list, cv + i);
            linklist_sort(list, simple == 1 ? rule_less : rule_not_less);
            long on = 0;
            atom *ov = nullptr;
            atomarray_getatoms(arrayobj_outlet_value(b.x, 0, nullptr), &on, &ov);
            ASSERT_EQ(on, cn);
            for (long i = 0; i < on; ++i) {
                const atom &want = *static_cast<atom *>(linklist_getindex(list, i));
                // The type is compared first because 2 and 2.0 tie in the sort; a value check
                // alone would miss the two being swapped.
                ASSERT_EQ(ov[i].type, want.type) << i;
                if (want.type == ATOM_OBJ) {
                    EXPECT_EQ(ov[i].value.w_obj, want.value.w_obj) << i;
                } else if (want.type == ATOM_FLOAT) {
                    // NaN is not equal to itself, so two NaNs in the same place need their own
                    // test.
                    EXPECT_TRUE(ov[i].value.w_float == want.value.w_float ||
                                (std::isnan(ov[i].value.w_float) && std::isnan(want.value.w_float)))
                        << i;
                } else {
                    EXPECT_EQ(std::memcmp(&ov[i].value, &want.value, sizeof want.value), 0) << i;
                }
            }
            // The items point into the inlet's array and were never allocated one by one, so the
            // list has to go without freeing them.
            linklist_chuck(list);
            for (object *o : made) freeobject(o);
        }
    }
}

// --- array.filter, array.some, array.every ---------------------------------------------------------------

// A box whose element outlet feeds [% 2] and [== 0] back into its right
// inlet: the even elements pass.
struct even_patch {
    // The box comes before the patch because members are destroyed in reverse order: the cords are
    // removed first, then the box goes.
    test_box b;
    patch p;
    explicit even_patch(const char *cls) : b(cls) {
        object *mod = p.box("%", "2");
        object *eq = p.box("==", "0");
        // For the element 3, 3 % 2 is 1 and 1 == 0 answers 0; for 4, 4 % 2 is 0 and 0 == 0 answers
        // 1.
        p.cord(b.x, 1, mod, 0);
        p.cord(mod, 0, eq, 0);
        p.cord(eq, 0, b.x, 1);
    }
};

TEST(ArrayFilter, ThePatchDecidesWhatPasses) {
    even_patch p("array.filter");
    // Each question sends the element's index on outlet 2 and then the element on outlet 1. The
    // answers come back during the send, so one say logs all the questions and the result.
    p.b.say(0, "list 1 2 3 4");
    EXPECT_EQ(p.b.take(), (log{"2:int|0", "1:int|1", "2:int|1", "1:int|2", "2:int|2", "1:int|3", "2:int|3",
                               "1:int|4", "0:list|2|4"}));
    p.b.say(0, "list 1 3");
    log got = p.b.take();
    ASSERT_FALSE(got.empty());
    // When no element passes, the box still sends a result, an empty array, instead of staying
    // silent.
    EXPECT_EQ(got.back(), "0:emptyarray");
}

TEST(ArrayFilter, EmptyInputsAndAnswersByHand) {
    test_box f("array.filter");
    f.say(0, "list");
    EXPECT_EQ(f.take(), (log{"0:emptyarray"}));
    f.say(0, "list 5 6");
    EXPECT_EQ(f.take(), (log{"2:int|0", "1:int|5"}));
    f.say(1, "int 7");  // any number but 0 counts as 1
    EXPECT_EQ(f.take(), (log{"2:int|1", "1:int|6"}));
    // A new input while a question waits starts over.
    f.say(0, "list 8 9");
    EXPECT_EQ(f.take(), (log{"2:int|0", "1:int|8"}));
    // The 0 drops 8 and the 1 passes 9. The 5 accepted for the earlier input must not show up in
    // this result.
    f.say(1, "int 0");
    f.say(1, "int 1");
    EXPECT_EQ(f.take(), (log{"2:int|1", "1:int|9", "0:list|9"}));

    // With no elements there is nothing to ask: some finds no passing element and sends 0, every
    // finds no failing one and sends 1.
    struct row {
        const char *box, *input;
        log expected;
    } rows[] = {
        {"array.some", "list", {"0:int|0"}},
        {"array.every", "list", {"0:int|1"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.box);
        test_box b(r.box);
        b.say(0, r.input);
        EXPECT_EQ(b.take(), r.expected);
    }
}

TEST(ArraySome, SomeAndEveryAskAboutEveryElement) {
    struct row {
        const char *box, *input;
        t_atom_long result;
    } rows[] = {
        {"array.some", "list 1 3 4", 1}, {"array.some", "list 1 3", 0},  {"array.every", "list 2 4", 1},
        {"array.every", "list 2 3", 0},  {"array.every", "list 2", 1},   {"array.some", "list 2 1", 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.box) + " " + r.input);
        even_patch p(r.box);
        p.b.say(0, r.input);
        log got = p.b.take();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), "0:int|" + std::to_string(r.result));
        // Two entries for each element and one for the result; the word list is not an element.
        // For "list 1 3 4" that is 1 + 2 * 3 = 7. "list 2 1" still gives 5 for array.some,
        // although its first element already passes, so the box doesn't stop early.
        EXPECT_EQ(static_cast<long>(got.size()), 1 + 2 * static_cast<long>(qor::test::words(r.input).size() - 1));
    }
    test_box every("array.every");
    char help[512] = "";
    qor::test::call(every.x, "helpname", help);
    EXPECT_STREQ(help, "array.every");
    char s[512] = "";
    qor::test::call(every.x, "assist", nullptr, reinterpret_cast<void *>(2), reinterpret_cast<void *>(0), s);
    EXPECT_STREQ(s, "every element of input array passes test (0/1)");
}

// --- array.map and array.reduce ----------------------------------------------------------------------

TEST(ArrayMap, AnswersBecomeTheMappedArray) {
    test_box b("array.map");
    patch p;
    object *times = p.box("*", "10");
    p.cord(b.x, 1, times, 0);
    p.cord(times, 0, b.x, 1);
    b.say(0, "list 1 2 3");
    EXPECT_EQ(b.take(), (log{"2:int|0", "1:int|1", "2:int|1", "1:int|2", "2:int|2", "1:int|3", "0:list|10|20|30"}));
    b.say(0, "list");
    EXPECT_EQ(b.take(), (log{"0:emptyarray"}));
}

TEST(ArrayMap, ListAnswersNestAndSecondAnswersAreIgnored) {
    test_box b("array.map");
    // Runs inside the box's own question. If the 5 were taken as the answer for the next element,
    // the result would hold integers between the nested arrays and the type check below would
    // fail.
    std::function<void()> answer = [&] {
        b.say(1, "list a b");
        b.say(1, "int 5");  // a second answer for the same element
    };
    hook_scope h(answer);
    patch p;
    p.cord(b.x, 1, &h.h->ob, 0);
    b.say(0, "list 1 2 3");
    long n = 0;
    atom *av = nullptr;
    atomarray_getatoms(arrayobj_outlet_value(b.x, 0, nullptr), &n, &av);
    ASSERT_EQ(n, 3);
    for (long i = 0; i < n; ++i) {
        ASSERT_EQ(av[i].type, ATOM_OBJ);
        auto *nested = reinterpret_cast<t_atomarray *>(av[i].value.w_obj);
        long m = 0;
        atom *mv = nullptr;
        atomarray_getatoms(nested, &m, &mv);
        ASSERT_EQ(m, 2);
        EXPECT_EQ(mv[0].value.w_sym, gensym("a"));
        EXPECT_EQ(mv[1].value.w_sym, gensym("b"));
    }
}

TEST(ArrayReduce, FoldsWithTheAccumulatedValue) {
    test_box b("array.reduce", "@initial 0");
    patch p;
    object *add = p.box("+");
    p.cord(b.x, 1, add, 0);  // the accumulated value, sent last, triggers the sum
    p.cord(b.x, 2, add, 1);  // the element
    p.cord(add, 0, b.x, 1);
    b.say(0, "list 1 2 3");
    // The sums are 0 + 1 = 1, 1 + 2 = 3 and 3 + 3 = 6. Each becomes the accumulated value on
    // outlet 1 of the next question, and the last one leaves by outlet 0.
    EXPECT_EQ(b.take(), (log{"3:int|0", "2:int|1", "1:int|0", "3:int|1", "2:int|2", "1:int|1", "3:int|2", "2:int|3",
                             "1:int|3", "0:int|6"}));
    // An empty input sends nothing, not even the initial value.
    b.say(0, "list");
    EXPECT_TRUE(b.take().empty());
}

TEST(ArrayReduce, WaitsForAnswersAndCancels) {
    test_box b("array.reduce", "@initial x");
    b.say(0, "list 4 5");
    // The initial value is a symbol, so it goes out as a message of its own, without a type word
    // in front.
    EXPECT_EQ(b.take(), (log{"3:int|0", "2:int|4", "1:x"}));
    b.say(1, "list p q");  // a list answer becomes a nested array
    log got = b.take();
    ASSERT_EQ(got.size(), 3u);
    // The end of this entry names the particular array object, so only the start of it can be
    // compared.
    EXPECT_EQ(got[2].rfind("1:obj:array:", 0), 0u) << got[2];
    b.say(1, "int 9");
    EXPECT_EQ(b.take(), (log{"0:int|9"}));
    // The job ended with the second element's answer, so this one has no question to belong to.
    b.say(1, "int 10");
    EXPECT_TRUE(b.take().empty());
    b.say(0, "list 1 2");
    b.take();
    b.say(0, "cancel");
    b.say(1, "int 1");
    EXPECT_TRUE(b.take().empty());
    // A list as the last answer goes out as an array value, by name.
    b.say(0, "list 1");
    b.take();
    b.say(1, "list p q");
    EXPECT_EQ(b.take(), (log{"0:p|q"}));
}

// --- The job protocol ----------------------------------------------------------------------------------

// Each job box with the question that its first element sends, and an
// answer that finishes a one-element input.
struct job_row {
    const char *box;
    long question_outlet;
    // Always the word int and one number: the test that frees its box skips the first word and
    // sends the rest as an int message.
    const char *answer;
    const char *result;
};
// The sort is given 2 1 where the others get the single element 2, since a comparison takes two
// elements. The answer 1 then says that 2 is greater than 1.
const job_row kJobBoxes[] = {
    {"array.sort", 1, "int 1", "0:list|1|2"},
    {"array.filter", 1, "int 1", "0:list|2"},
    {"array.some", 1, "int 1", "0:int|1"},
    {"array.map", 1, "int 7", "0:list|7"},
    {"array.reduce", 1, "int 7", "0:int|7"},
};

TEST(ArrayJobs, ACancelOrBangFromInsideTheQuestionEndsTheOldJob) {
    for (const job_row &r : kJobBoxes) {
        for (const char *inside : {"cancel", "bang"}) {
            SCOPED_TRACE(std::string(r.box) + " " + inside);
            test_box b(r.box);
            int calls = 0;
            hook_scope h([&] {
                // With bang, the new job starts inside this call and asks its first question at
                // once. That runs this function again, and the second call answers and finishes
                // the new job. Back in the first call, the answer below finds nothing waiting.
                // With cancel there is no second call.
                if (++calls == 1) {
                    b.say(0, inside);
                    b.say(1, r.answer);  // too late for the old job
                } else {
                    b.say(1, r.answer);
                }
            });
            patch p;
            p.cord(b.x, r.question_outlet, &h.h->ob, 0);
            const std::string input = std::string(r.box) == "array.sort" ? "list 2 1" : "list 2";
            b.say(0, input);
            log results;
            for (const std::string &e : b.take())
                if (e.rfind("0:", 0) == 0) results.push_back(e);
            if (std::string(inside) == "cancel")
                EXPECT_TRUE(results.empty()) << results.front();
            else
                EXPECT_EQ(results, (log{r.result}));
        }
    }
}

TEST(ArrayJobs, ALaterAnswerFromAnotherThreadContinuesThere) {
    for (const job_row &r : kJobBoxes) {
        SCOPED_TRACE(r.box);
        test_box b(r.box);
        // Written on the answering thread and read after the join, so the two accesses can't
        // overlap. It keeps its default value if no result was sent.
        std::thread::id finished_on;
        hook_scope h([&] { finished_on = std::this_thread::get_id(); });
        patch p;
        p.cord(b.x, 0, &h.h->ob, 0);
        // No cord leads from the question outlet, so the job is left waiting when this returns on
        // the main thread.
        b.say(0, std::string(r.box) == "array.sort" ? "list 2 1" : "list 2");
        std::thread answering([&] { b.say(1, r.answer); });
        // The id has to be taken before the join, because a joined thread object no longer has
        // one.
        const std::thread::id answerer = answering.get_id();
        answering.join();
        log results;
        for (const std::string &e : b.take())
            if (e.rfind("0:", 0) == 0) results.push_back(e);
        EXPECT_EQ(results, (log{r.result}));
        EXPECT_EQ(finished_on, answerer);
    }
}

TEST(ArrayJobFaults, ABoxFreedFromItsOwnQuestionStopsAndGoes) {
    for (const job_row &r : kJobBoxes) {
        SCOPED_TRACE(r.box);
        qor::test::console heard;
        qor::test::core_table_scope scope(&heard);
        // The hook captures this by reference, since it is made before the box and needs the
        // pointer only when the question arrives.
        object *x = nullptr;
        int questions = 0, results = 0;
        // The last question outlet frees the box and then answers, as a
        // script reacting to the question might: the box stays until the
        // send returns, asks nothing more and sends no result.
        hook_scope asked([&] {
            if (++questions > 1) return;
            // The inlet is looked up while the box is still whole; after freeobject the test
            // doesn't use x again.
            object *answer_inlet = static_cast<object *>(inlet_nth(x, 1));
            freeobject(x);
            std::vector<atom> a = qor::test::words(r.answer);
            object_method_typed(answer_inlet, gensym("int"), 1, a.data() + 1, nullptr);
        });
        hook_scope finished([&] { ++results; });
        x = make_box(r.box);
        ASSERT_NE(x, nullptr);
        // These cords don't go through a patch: its destructor would call outlet_rm on the outlets
        // of a box that has already gone.
        outlet_add(outlet_nth(x, r.question_outlet), &asked.h->ob);
        outlet_add(outlet_nth(x, 0), &finished.h->ob);
        // Three elements leave every kind of box with more to ask after its first question, so a
        // job that wrongly went on would raise the count.
        std::vector<atom> input{L(3), L(2), L(1)};
        object_method_typed(x, gensym("list"), 3, input.data(), nullptr);
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(results, 0);
    }
}

// --- Statistics -----------------------------------------------------------------------------------------

TEST(ArrayStatistics, EachStatisticOfATableOfInputs) {
    // For 3 1.5 7 2 the sum is 13.5 and the mean 13.5 / 4 = 3.375. The squared deviations add up
    // to 18.6875, and the deviation divides by the count 4, not by 3: the root of 4.671875 is
    // 2.16145. A picked element keeps its type, so the maximum is the integer 7.
    struct row {
        const char *box, *args, *input;
        log expected;
    } rows[] = {
        {"array.min", "", "list 3 1.5 7 2", {"0:float|1.5"}},
        {"array.max", "", "list 3 1.5 7 2", {"0:int|7"}},
        {"array.mean", "", "list 3 1.5 7 2", {"0:float|3.375"}},
        {"array.median", "", "list 3 1.5 7 2", {"0:float|2.5"}},
        {"array.median", "@evenmode 1", "list 3 1.5 7 2", {"0:int|2"}},
        {"array.median", "@evenmode 2", "list 3 1.5 7 2", {"0:int|3"}},
        {"array.median", "", "list 5 1 3", {"0:int|3"}},
        {"array.stddev", "", "list 3 1.5 7 2", {"0:float|2.16145"}},
        {"array.min", "", "list 4 1 4 1", {"0:int|1"}},
        {"array.mode", "", "list 4 1 4 1", {"0:list|4|1"}},
        {"array.mode", "", "list 1 1.0 2", {"0:list|1|1|2"}},
        {"array.mode", "", "list 2 5 5", {"0:int|5"}},
        {"array.min", "", "list 5 a 3", {"0:int|3"}},
        {"array.min", "", "list", {}},
        {"array.max", "", "list", {}},
        {"array.mode", "", "list", {}},
        {"array.stddev", "", "list", {}},
        {"array.mean", "", "list", {"0:float|nan"}},
        {"array.median", "", "list", {"0:float|0"}},
        {"array.median", "@evenmode 1", "list a", {}},
    };
    // Sorted, the four numbers are 1.5 2 3 7: the median is (2 + 3) / 2 = 2.5, with evenmode 1 the
    // lower 2 and with 2 the upper 3. Modes with equal counts come out in order of first
    // appearance, and 1 and 1.0 count as different values. Symbols are skipped. Without numbers,
    // the mean is NaN and the plain median 0, while the others send nothing.
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.box) + " " + r.args + " " + r.input);
        test_box b(r.box, r.args);
        ASSERT_NE(b.x, nullptr);
        b.say(0, r.input);
        EXPECT_EQ(b.take(), r.expected);
    }
}

TEST(ArrayStatistics, OnlyTheMedianCarriesEvenmode) {
    for (const char *name : {"array.min", "array.max", "array.mean", "array.median", "array.mode", "array.stddev"}) {
        SCOPED_TRACE(name);
        test_box b(name);
        ASSERT_NE(b.x, nullptr);
        const bool median = std::string(name) == "array.median";
        // The lookup gives null for a box without the attribute, so the result must be non-null
        // for the median alone.
        EXPECT_EQ(object_attr_get(b.x, gensym("evenmode")) != nullptr, median);
        // Only a median box is made from the median class (the others'
        // names are aliases of it, but they are made from array.min's).
        EXPECT_STREQ(object_classname(b.x)->name, median ? "array.median" : "array.min");
        char help[512] = "";
        qor::test::call(b.x, "helpname", help);
        // The help name follows the name the box was made with, not the class name, which is
        // array.min for five of the six.
        EXPECT_STREQ(help, name);
    }
}

TEST(ArrayStatisticsFaults, AModeLongerThanAMessageIsRefused) {
    test_box b("array.mode");
    std::vector<atom> numbers;
    // All the numbers differ, so each occurs once and all of them are modes: the result would be
    // as long as the input.
    for (long i = 0; i < 40000; ++i) numbers.push_back(L(i));
    // Straight into the inlet value: a message carries fewer atoms.
    atomarray_setatoms(arrayobj_inlet_value(b.x, 0), static_cast<long>(numbers.size()), numbers.data());
    b.send(0, "bang");
    EXPECT_TRUE(b.take().empty());
    // Asserted because the next line reads the first error. A refused result gives one error and
    // sends nothing, not even a shortened list.
    ASSERT_EQ(b.errors().size(), 1u);
    EXPECT_NE(b.errors()[0].find("array.mode"), std::string::npos);
    // The same numbers cut to 32767 go in as an ordinary list and come out whole as one message,
    // which also shows that the box still works after refusing.
    numbers.resize(32767);
    b.send(0, "list", numbers);
    log got = b.take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rfind("0:list|0|1|2|", 0), 0u);
}

}  // namespace
