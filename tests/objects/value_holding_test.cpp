// The value-holding and counting boxes: int, accum, bag, change, bangbang,
// abs, active and pack, made by name as a patcher makes them, with what each
// sends out of which outlet.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "box_harness.h"
#include "message_recorder.h"
#include "qor/qor.h"

namespace {

using qor::test::box_probe;
using qor::test::F;
using qor::test::L;
using qor::test::S;
using log = std::vector<std::string>;

// Creates each box by name, feeds its inlets and compares the log of what it sent, written as
// outlet, selector and atoms. Left inlets mostly store and send, the others store silently, so
// many tests set a value in a cold inlet and use a later bang to reveal it. Taking the log empties
// it, and several messages are often checked by one comparison, where a missing entry shows that a
// message was silent. For messages sent to a named receiver, bound_name collects what arrives
// while it is in scope.
constexpr t_atom_long kMax = std::numeric_limits<t_atom_long>::max();
constexpr t_atom_long kMin = std::numeric_limits<t_atom_long>::min();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A recorder bound to a name for the scope, as a receive object would be.
struct bound_name {
    // The recorder writes here through a pointer, so a bound_name has to stay where it was built;
    // a copy would also free the same recorder twice.
    std::vector<std::string> heard;
    qor::test::message_recorder *rec;
    symbol *name;
    explicit bound_name(const char *n) : name(gensym(n)) {
        rec = static_cast<qor::test::message_recorder *>(object_alloc(qor::test::message_recorder_class()));
        rec->log = &heard;
        name->binding = rec;
    }
    ~bound_name() {
        // Unbound before the recorder is freed, because the symbol outlives this scope and other
        // tests bind the same name again.
        name->binding = nullptr;
        freeobject(&rec->ob);
    }
};

TEST(BuiltinRegistration, NamesAndAliasesMakeTheirClasses) {
    struct row {
        const char *name;
        const char *made;
    } rows[] = {{"abs", "abs"},     {"accum", "accum"}, {"active", "active"},   {"bag", "bag"},
                {"b", "bangbang"},  {"i", "int"},       {"t", "trigger"},       {"list", "pack"},
                {"change", "change"}, {"random", "random"}, {"unpack", "unpack"}};
    for (const row &r : rows) {
        // Made without arguments, so every class listed must cope with an empty argument list.
        auto *x = static_cast<object *>(object_new_typed(gensym("box"), gensym(r.name), 0, nullptr));
        ASSERT_NE(x, nullptr) << r.name;
        EXPECT_STREQ(object_classname(x)->name, r.made) << r.name;
        freeobject(x);
    }
}

TEST(IntBox, StoresTruncatesAndSends) {
    box_probe b("int");
    b.send("float", {F(3.9)});
    b.send("float", {F(-3.9)});
    b.send_to(1, "int", {L(12)});  // cold
    // Overwrites the 12 from the right inlet without sending, so the bang gives 5 and 12 never
    // appears.
    b.send("set", {L(5)});
    b.send("bang");
    EXPECT_EQ(b.take(), (log{"0:int|3", "0:int|-3", "0:int|5"}));

    // Floats beyond the integer range saturate; not-a-number gives 0.
    b.send("float", {F(1e300)});
    b.send("float", {F(-1e300)});
    b.send("float", {F(kNaN)});
    EXPECT_EQ(b.take(), (log{"0:int|" + std::to_string(kMax), "0:int|" + std::to_string(kMin), "0:int|0"}));
}

TEST(IntBox, SendStoresAndAddressesTheBoundObject) {
    box_probe b("int", {L(2)});
    bound_name foo("foo");
    // The value is both delivered and stored, but does not leave by the outlet: the log below
    // holds nothing but the bang's 7.
    b.send("send", {S("foo"), L(7)});
    EXPECT_EQ(foo.heard, log{"int|7"});
    b.send("bang");
    EXPECT_EQ(b.take(), log{"0:int|7"});

    b.send("send", {S("nobody_bound_here"), L(9)});  // nothing bound: the value stays
    b.send("bang");
    EXPECT_EQ(b.take(), log{"0:int|7"});

    b.send("send", {L(3)});
    EXPECT_EQ(b.errors(), log{"missing or incorrect arguments to send"});
}

TEST(AccumBox, RoundsHalvesAwayFromZeroAndSaturates) {
    // Unlike the int box, which truncates, accum rounds to the nearest integer and takes halves
    // away from zero: 2.5 gives 3 and -2.5 gives -3.
    struct row {
        double in;
        t_atom_long out;
    } rows[] = {{2.5, 3}, {-2.5, -3}, {2.4, 2}, {-0.4, 0}, {1e300, kMax}, {-1e300, kMin}, {kNaN, 0}};
    box_probe b("accum");
    for (const row &r : rows) {
        b.send("float", {F(r.in)});
        EXPECT_EQ(b.take(), log{"0:int|" + std::to_string(r.out)}) << r.in;
    }
}

TEST(AccumBox, AddsAndMultipliesInColdInlets) {
    // The float argument selects float mode, so even the int 2 leaves as a float. The right inlet
    // then multiplies silently, 2 * 0.5 = 1, and the middle one adds, 1 + 0.25 = 1.25.
    box_probe f("accum", {F(1.0)});
    f.send("int", {L(2)});
    f.send_to(2, "float", {F(0.5)});
    f.send("bang");
    EXPECT_EQ(f.take(), (log{"0:float|2", "0:float|1"}));
    f.send_to(1, "float", {F(0.25)});  // the float form's middle inlet adds floats
    f.send("bang");
    EXPECT_EQ(f.take(), log{"0:float|1.25"});

    // The integer form multiplies as a float and rounds the product: (10 + 5) * 0.5 = 7.5 is held
    // as 8. The set below truncates instead, 7.9 to 7.
    box_probe i("accum", {L(10)});
    i.send_to(1, "int", {L(5)});
    i.send_to(2, "float", {F(0.5)});
    i.send("bang");
    i.send("set", {F(7.9)});  // integer mode reads the first atom as an integer
    i.send("bang");
    EXPECT_EQ(i.take(), (log{"0:int|8", "0:int|7"}));
}

TEST(BagBox, RemovesInMode0AddsOtherwise) {
    box_probe b("bag");
    b.send("int", {L(5)});  // mode 0: nothing to remove
    b.send("bang");
    EXPECT_TRUE(b.take().empty());
    // The right inlet sets the mode: nonzero makes later numbers join the bag, zero makes them
    // leave it.
    b.send_to(1, "int", {L(1)});
    b.send("int", {L(5)});
    b.send("int", {L(6)});
    b.send("int", {L(5)});  // no duplicates without an argument
    b.send("bang");
    b.send("length");
    // A bang lists the newest item first, whereas cut below takes out the oldest first, so 5 and 6
    // change places between the two logs.
    EXPECT_EQ(b.take(), (log{"0:int|6", "0:int|5", "0:int|2"}));
    b.send("cut");
    b.send("cut");
    b.send("cut");  // empty: nothing
    EXPECT_EQ(b.take(), (log{"0:int|5", "0:int|6"}));

    // Any argument, here a symbol, lets the bag hold the same number more than once.
    box_probe dup("bag", {S("x")});
    dup.send_to(1, "int", {L(1)});
    dup.send("int", {L(5)});
    dup.send("int", {L(5)});
    dup.send_to(1, "int", {L(0)});
    dup.send("float", {F(7.8)});  // removes nothing: 7 is not held
    dup.send("bang");
    EXPECT_EQ(dup.take(), (log{"0:int|5", "0:int|5"}));
    dup.send("int", {L(5)});  // removes one of them
    dup.send("length");
    EXPECT_EQ(dup.take(), log{"0:int|1"});
}

TEST(BagBox, SendsItemsOrCountToTheBoundObject) {
    box_probe b("bag");
    bound_name foo("foo");
    b.send_to(1, "int", {L(1)});
    b.send("int", {L(3)});
    b.send("int", {L(4)});
    b.send("send", {S("foo")});
    b.send("send", {S("foo"), S("length")});
    // The items arrive newest first as with a bang, and the extra word length sends their count
    // instead.
    EXPECT_EQ(foo.heard, (log{"int|4", "int|3", "int|2"}));
}

TEST(ChangeBox, ReportsChangesAndTransitions) {
    box_probe b("change");
    // The box starts at 0, so a first 0 is no change.
    b.send("int", {L(0)});
    EXPECT_TRUE(b.take().empty());
    b.send("int", {L(3)});
    // Outlet 1 reports leaving zero and outlet 2, further down, reports returning to it. Both fire
    // before the value itself leaves outlet 0.
    EXPECT_EQ(b.take(), (log{"1:int|1", "0:int|3"}));
    b.send("int", {L(3)});
    b.send("float", {F(3.7)});  // integer mode: truncated to 3, unchanged
    EXPECT_TRUE(b.take().empty());
    b.send("int", {L(0)});
    EXPECT_EQ(b.take(), (log{"2:int|1", "0:int|0"}));
    b.send("set", {L(9)});
    b.send("int", {L(9)});
    EXPECT_TRUE(b.take().empty());
}

TEST(ChangeBox, DirectionModesAndFloats) {
    // With + or - the box sends the direction, 1 or -1, in place of the value, and only for a move
    // that way: from 0 up to 2 reports, from 2 down to 1 does not.
    box_probe up("change", {L(0), S("+")});
    up.send("int", {L(2)});
    EXPECT_EQ(up.take(), (log{"1:int|1", "0:int|1"}));
    up.send("int", {L(1)});
    EXPECT_TRUE(up.take().empty());

    box_probe down("change", {S("-")});
    down.send("int", {L(-4)});
    // Outlet 1 fires for any step away from zero, including one to a negative number.
    EXPECT_EQ(down.take(), (log{"1:int|1", "0:int|-1"}));
    down.send("mode");  // back to any change
    down.send("int", {L(2)});
    // Going from -4 to 2 touches zero at neither end, so no transition is reported.
    EXPECT_EQ(down.take(), log{"0:int|2"});

    box_probe f("change", {F(0.5)});
    f.send("float", {F(0.75)});
    f.send("float", {F(kNaN)});  // not a number counts as unchanged
    EXPECT_EQ(f.take(), log{"0:float|0.75"});
}

TEST(BangbangBox, OutletCountsAndOrder) {
    // Counts below 1 fall back to two outlets and large ones stop at 40.
    struct row {
        t_atom_long arg;
        long outlets;
    } rows[] = {{3, 3}, {0, 2}, {-5, 2}, {1, 1}, {100, 40}};
    for (const row &r : rows) {
        box_probe b("bangbang", {L(r.arg)});
        ASSERT_NE(b.x, nullptr);
        EXPECT_EQ(outlet_count(b.x), r.outlets) << r.arg;
    }
    box_probe b("b", {L(3)});
    b.send("foo", {L(1)});
    b.send("int", {L(1)});
    EXPECT_EQ(b.take(), (log{"2:bang", "1:bang", "0:bang", "2:bang", "1:bang", "0:bang"}));
}

TEST(AbsBox, IntegerAndFloatModes) {
    box_probe i("abs");
    i.send("int", {L(-4)});
    i.send("float", {F(-2.9)});
    // The smallest integer has no positive counterpart, so its magnitude is held at the largest
    // integer, one less than the true value.
    i.send("int", {L(kMin)});  // no overflow: the largest integer
    i.send("float", {F(-1e300)});
    EXPECT_EQ(i.take(), (log{"0:int|4", "0:int|2", "0:int|" + std::to_string(kMax), "0:int|" + std::to_string(kMax)}));

    box_probe f("abs", {F(0.0)});
    // Negative zero must lose its sign and print as 0.
    f.send("float", {F(-0.0)});
    f.send("float", {F(-2.5)});
    EXPECT_EQ(f.take(), (log{"0:float|0", "0:float|2.5"}));
    // An int goes through single precision: read the exact value through an int box.
    box_probe exact("int");
    // The number 16777217 is 2^24 + 1, which single precision cannot hold, so it rounds to
    // 16777216. The log prints floats with too few digits to show that.
    outlet_add(outlet_nth(f.x, 0), exact.x);
    f.send("int", {L(-16777217)});
    EXPECT_EQ(exact.take(), log{"0:int|16777216"});
    // The local exact is destroyed before f, so the cord is removed while both ends still exist.
    outlet_rm(outlet_nth(f.x, 0), exact.x);
}

TEST(ActiveBox, OneForNonZero) {
    box_probe b("active");
    b.send("int", {L(7)});
    b.send("int", {L(0)});
    EXPECT_EQ(b.take(), (log{"0:int|1", "0:int|0"}));
}

TEST(PackBox, ElementsKeepTheirTypes) {
    box_probe b("pack", {L(1), S("foo"), F(2.5)});
    ASSERT_EQ(inlet_count(b.x), 3);
    b.send_to(1, "bar");
    b.send("int", {L(4)});
    EXPECT_EQ(b.take(), log{"0:list|4|bar|2.5"});

    b.send_to(2, "int", {L(7)});      // a float element takes it as a float
    b.send_to(1, "int", {L(3)});      // a symbol element takes a number as the empty symbol
    b.send("float", {F(9.9)});        // an integer element truncates
    // The two bars in a row mark the empty symbol in element 1.
    EXPECT_EQ(b.take(), log{"0:list|9||7"});
    b.send_to(2, "bang");  // cold
    // The atoms fill the elements from the left and the fourth has no element, so 99 is dropped.
    b.send("list", {L(1), S("x"), F(0.5), L(99)});
    EXPECT_EQ(b.take(), log{"0:list|1|x|0.5"});
    b.send_to(1, "list", {S("y"), L(8)});  // stored from element 2 on, no output
    b.send("bang");
    EXPECT_EQ(b.take(), log{"0:list|1|y|8"});
}

TEST(PackBox, SymbolFirstElementLeadsTheMessage) {
    box_probe b("pack", {S("sym"), L(2)});
    b.send("bang");
    b.send("other", {L(5)});  // the selector into element 1, the atoms after it
    // When the first element is a symbol it becomes the selector, and the word list does not
    // appear.
    EXPECT_EQ(b.take(), (log{"0:sym|2", "0:other|5"}));

    box_probe d("pack");
    d.send_to(1, "int", {L(3)});
    d.send("symbol", {S("z")});  // an integer element becomes 0
    EXPECT_EQ(d.take(), log{"0:list|0|3"});

    // The letters i and f choose int and float elements that start at 0, instead of being stored
    // as symbols.
    box_probe t("pack", {S("i"), S("f")});
    t.send("int", {L(2)});
    EXPECT_EQ(t.take(), log{"0:list|2|0"});
    EXPECT_EQ(t.errors(), log{});
}

TEST(PackBox, NthAndSend) {
    box_probe b("pack", {L(1), S("foo"), F(2.5)});
    // Elements are numbered from 1, so 0, -1 and 4 are all outside a box of three and send
    // nothing.
    for (t_atom_long n : {0, 4, -1}) b.send("nth", {L(n)});
    EXPECT_TRUE(b.take().empty());
    b.send("nth", {L(1)});
    b.send("nth", {L(2)});
    b.send("nth", {L(3)});
    EXPECT_EQ(b.take(), (log{"0:int|1", "0:foo", "0:float|2.5"}));

    bound_name foo("foo");
    b.send("send", {S("foo")});
    b.send_to(1, "send", {S("foo")});  // ignored in a right inlet
    // The single entry also shows that the send in the right inlet did nothing.
    EXPECT_EQ(foo.heard, log{"list|1|foo|2.5"});
}

TEST(PackBox, RefusesMoreElementsThanAMessageHolds) {
    qor::test::console heard;
    // Set up by hand because the creation is expected to fail, and its complaint has to be caught
    // without a box to probe.
    qor::test::core_table_scope scope{&heard};
    std::vector<atom> args(32768, L(0));
    EXPECT_EQ(object_new_typed(gensym("box"), gensym("pack"), static_cast<long>(args.size()), args.data()), nullptr);
    EXPECT_TRUE(heard.heard("too many elements"));

    // Exactly at the limit the box is made, with one inlet per element; one more, as above,
    // returns null.
    args.resize(32767);
    auto *x = static_cast<object *>(
        object_new_typed(gensym("box"), gensym("pack"), static_cast<long>(args.size()), args.data()));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(inlet_count(x), 32767);
    freeobject(x);
}

}  // namespace
