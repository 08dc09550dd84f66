// The "expr" box (inlets made from the expression, hot left inlet, cold
// others, "set", the result sent as an int or a float) and the embedded
// expressions other boxes make with expr_new, expr_new_owner and expr_eval.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atom_builders.h"
#include "message_recorder.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "table_fixture.h"

namespace {

using qor::test::F;
using qor::test::L;
using qor::test::recorded_outlet;
using qor::test::S;
using log = std::vector<std::string>;

symbol *K(const char *s) { return gensym(s); }

// The atoms of a typed text, one symbol per word ("$i1 + 2" is three).
std::vector<atom> words(const std::string &text) {
    // Runs of spaces give empty pieces, which are dropped: "a  b" is two atoms.
    std::vector<atom> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find(' ', at);
        const std::string w = text.substr(at, end - at);
        if (!w.empty()) out.push_back(S(w));
        // The last word has no space after it. Leaving here matters, because npos + 1 wraps to 0
        // and the scan would start over.
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

// An expr box with a recorder on its outlet and on the console.
struct box {
    // Declared before the scope that takes its address, so it is built first and destroyed last.
    // Both exist before the constructor body makes the object, which is how errors posted during
    // creation are heard.
    qor::test::console heard;
    qor::test::core_table_scope scope{&heard};
    object *x;
    recorded_outlet *out = nullptr;

    explicit box(std::vector<atom> args) {
        x = static_cast<object *>(
            object_new_typed(K("box"), K("expr"), static_cast<long>(args.size()), args.data()));
        // A refused expression leaves x and out null. Such a box can still be asked for errors(),
        // but not for take(), which goes through out.
        if (x) out = new recorded_outlet(outlet_nth(x, 0));
    }
    explicit box(const std::string &text) : box(words(text)) {}
    ~box() {
        // The recorder sits on the box's outlet, so it goes before the box does.
        delete out;
        if (x) freeobject(x);
    }
    // The box owns x and out as plain pointers; a copy would free them twice.
    box(const box &) = delete;
    box &operator=(const box &) = delete;

    void send(const char *selector, std::vector<atom> args = {}) {
        object_method_typed(x, K(selector), static_cast<long>(args.size()), args.data(), nullptr);
    }
    log take() { return out->take(); }
    // Gives the errors posted since the box was made, oldest first, and clears nothing. A test
    // that looks for a new error has to remember how many there were before.
    log errors() {
        log e;
        for (const auto &p : heard.posts())
            if (p.kind == POST_ERROR) e.push_back(p.text);
        return e;
    }
};

// Messages sent to the box itself arrive at the left inlet and evaluate; the others go through
// inlet_nth and only store. With 3 waiting in $i2, the int 4 gives 7.
TEST(ExprBox, HotLeftColdRight) {
    box b("$i1 + $i2");
    ASSERT_NE(b.x, nullptr);
    EXPECT_EQ(inlet_count(b.x), 2);
    inlet_int(inlet_nth(b.x, 1), 3);
    EXPECT_TRUE(b.take().empty());
    b.send("int", {L(4)});
    EXPECT_EQ(b.take(), log{"int|7"});
    b.send("float", {F(2.5)});  // truncated into $i1
    EXPECT_EQ(b.take(), log{"int|5"});
    // Truncation is toward zero, so -1.9 is stored as -1. $i1 still holds the 2 left from 2.5, and
    // 2 + -1 is 1; rounding down to -2 would have given 0.
    inlet_float(inlet_nth(b.x, 1), -1.9);
    b.send("bang");
    EXPECT_EQ(b.take(), log{"int|1"});
    EXPECT_TRUE(b.errors().empty());
}

// One float operand is enough to make the result a float: the int 3 is stored in $f1 as 3.0, and
// 3.0 * 2 goes out as a float although it is a whole number.
TEST(ExprBox, FloatInletsAndResults) {
    box b("$f1 * 2");
    ASSERT_NE(b.x, nullptr);
    b.send("int", {L(3)});
    EXPECT_EQ(b.take(), log{"float|6"});
    box c("$i1 + $f2");
    ASSERT_NE(c.x, nullptr);
    inlet_int(inlet_nth(c.x, 1), 2);  // converted for the float inlet
    c.send("int", {L(1)});
    EXPECT_EQ(c.take(), log{"float|3"});
    // A float typed in the box stays a float.
    box d(std::vector<atom>{S("7"), S("/"), F(2.0)});
    ASSERT_NE(d.x, nullptr);
    d.send("bang");
    // Had the atom 2.0 been turned into the text "2", this would be the integer division 7 / 2 and
    // send 3.
    EXPECT_EQ(d.take(), log{"float|3.5"});
}

// The highest inlet number decides the count, whatever numbers are skipped below it: $f9 with $i1
// makes nine. An expression without variables still gets one inlet, which takes the bang.
TEST(ExprBox, OneInletPerNumberUpToTheHighest) {
    const struct {
        const char *text;
        long inlets;
    } rows[] = {{"$i3", 3}, {"1 + 2", 1}, {"$f9 + $i1", 9}, {"$s2[0]", 2}};
    for (const auto &row : rows) {
        box b(row.text);
        ASSERT_NE(b.x, nullptr) << row.text;
        EXPECT_EQ(inlet_count(b.x), row.inlets) << row.text;
        EXPECT_EQ(outlet_count(b.x), 1) << row.text;
    }
    // The unnamed middle inlet of $i3 takes ints without complaint.
    box b("$i3");
    inlet_int(inlet_nth(b.x, 1), 5);
    inlet_int(inlet_nth(b.x, 2), 8);
    b.send("bang");
    EXPECT_EQ(b.take(), log{"int|8"});
    EXPECT_TRUE(b.errors().empty());
}

TEST(ExprBox, SetStoresWithoutSending) {
    box b("$i1 + $i2");
    // The atoms fill the inlets from the left: 1 goes to $i1 and 2 to $i2.
    b.send("set", {L(1), L(2)});
    EXPECT_TRUE(b.take().empty());
    b.send("bang");
    EXPECT_EQ(b.take(), log{"int|3"});
    b.send("set", {F(4.7), F(5.2)});  // truncated into integer inlets
    b.send("bang");
    // 4 + 5; rounding the inputs to the nearest integer would have given 10.
    EXPECT_EQ(b.take(), log{"int|9"});
}

// The expression has an integer, a symbol, an integer and a float inlet, so each kind of message
// finds an inlet that refuses it. The digit in in1, ft1 and sm1 counts inlets from 0 while the
// error texts count from 1: in1 is reported as inlet 2, and in9 as inlet 10.
TEST(ExprBox, MismatchedInputIsReportedAndIgnored) {
    qor::test::bound_table t("xb_t", {10, 20, 30});
    box b("$i1 + $s2[$i3] + $f4");
    ASSERT_NE(b.x, nullptr);
    // For the set with ten integers the first error names inlet 10, ahead of inlet 2, which would
    // refuse its integer too.
    const struct {
        const char *selector;
        std::vector<atom> args;
        const char *error;
    } rows[] = {
        {"in1", {L(1)}, "expr_integer: bad type for inlet 2"},
        {"in9", {L(1)}, "expr_integer: inlet out of range 10"},
        {"ft1", {F(1)}, "expr_flt: bad type for inlet 2"},
        {"ft9", {F(1)}, "expr_flt: inlet out of range 10"},
        {"sm2", {S("x")}, "list: bad type for inlet 3"},
        {"sm1", {L(2)}, "list: inlet 2 expects a symbol"},
        {"sm1", {}, "list: inlet 2 expects a symbol"},
        {"sm9", {S("x")}, "list: inlet out of range 10"},
        {"symbol", {S("x")}, "set: bad type for inlet 1"},
        {"set", {L(1), L(2)}, "expr_integer: bad type for inlet 2"},
        {"set", {L(1), L(2), L(3), L(4), L(5), L(6), L(7), L(8), L(9), L(10)}, "expr_integer: inlet out of range 10"},
        {"set", {S("x")}, "set: bad type for inlet 1"},
    };
    for (const auto &row : rows) {
        // Errors pile up over the rows, so the count from before the message is the index of the
        // first new one. Further errors from the same message are not compared.
        const std::size_t before = b.errors().size();
        b.send(row.selector, row.args);
        const log e = b.errors();
        ASSERT_GT(e.size(), before) << row.selector;
        EXPECT_EQ(e[before], row.error) << row.selector;
    }
    // Drops whatever the rows sent, so that the last check sees a single result.
    b.take();
    // None of it stopped later evaluations.
    b.send("sm1", {S("xb_t")});
    b.send("in2", {L(1)});
    b.send("ft3", {F(0.5)});
    b.send("int", {L(1)});
    // 1 + xb_t[1] + 0.5, with 20 at index 1 of the table.
    EXPECT_EQ(b.take(), log{"float|21.5"});
}

// Index -1 reads as the table's own name. The box has no way to send that symbol and posts an
// error, while expr_eval hands it back as a symbol atom.
TEST(ExprBox, TheResultOfASymbolIsNotSent) {
    qor::test::bound_table t("xb_t", {10, 20, 30});
    box b("xb_t[-1]");
    ASSERT_NE(b.x, nullptr);
    b.send("bang");
    EXPECT_TRUE(b.take().empty());
    EXPECT_EQ(b.errors(), log{"bang: unrecognized result 7"});
    // A failed evaluation sends nothing.
    box c("nobody[0]");
    c.send("bang");
    EXPECT_TRUE(c.take().empty());
    EXPECT_EQ(c.errors(), log{"no such table \"nobody\""});
}

// Creation gives null and the reason stays on the console. Each box has its own block, so the
// first console scope is closed before the second opens.
TEST(ExprBox, NotMadeWithoutAnExpressionOrWithABadOne) {
    {
        box b(std::vector<atom>{});
        EXPECT_EQ(b.x, nullptr);
        EXPECT_EQ(b.errors(), log{"missing an expression"});
    }
    {
        box b("1 +");
        EXPECT_EQ(b.x, nullptr);
        EXPECT_EQ(b.errors(), log{"ex_parse: unary operator should be first"});
    }
}

// In the assist rows m is 1 for an inlet and 2 for an outlet, and a counts from 0. The text
// follows from a alone: a = 4 is answered with $i5 although this box has two inlets.
TEST(ExprBox, AssistAndColdInlets) {
    box b("$i1 + $i2");
    char text[256] = "";
    const struct {
        long m, a;
        const char *text;
    } rows[] = {
        {1, 0, " Evaluate Expression, int $i1, float $f1, table $s1"},
        {1, 1, "int $i2, float $f2, table $s2"},
        {1, 4, "int $i5, float $f5, table $s5"},
        {2, 0, " Expression Result"},
    };
    for (const auto &row : rows) {
        object_method(b.x, K("assist"), nullptr, reinterpret_cast<void *>(row.m), reinterpret_cast<void *>(row.a),
                      text, nullptr, nullptr, nullptr, nullptr);
        EXPECT_STREQ(text, row.text);
    }
    for (long i : {0L, 1L}) {
        // Starts at 0, so the right inlet has to set it and the left one has to leave it at 0.
        char cold = 0;
        object_method(b.x, K("inletinfo"), nullptr, reinterpret_cast<void *>(i), &cold, nullptr, nullptr, nullptr, nullptr,
                      nullptr);
        EXPECT_EQ(cold, i == 0 ? 0 : 1) << i;
    }
}

// --- Embedded expressions ------------------------------------------------------------------------

TEST(ExprEmbedded, KindsOfTheInputs) {
    qor::test::console heard;
    qor::test::core_table_scope scope(&heard);
    std::vector<atom> text = words("$i1 + $f2 + $s4[0] + $~5");
    atom kinds[9];
    // Filled with a type that is not expected anywhere, so an entry that expr_new left unwritten
    // would show up as 99.
    for (atom &k : kinds) k = L(99);
    object *e = expr_new(static_cast<long>(text.size()), text.data(), kinds);
    ASSERT_NE(e, nullptr);
    // Entry i describes inlet i + 1. The text has no inlet 3, hence the 0 between $f2 and $s4, and
    // nothing above $~5.
    const short expected[9] = {1, 2, 0, 3, 4, 0, 0, 0, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(kinds[i].type, expected[i]) << i;
    object_free(e);
    // Failures post the reason and "bad expression" with the text.
    std::vector<atom> bad = words("pow ( $f1 )");
    EXPECT_EQ(expr_new(static_cast<long>(bad.size()), bad.data(), kinds), nullptr);
    EXPECT_TRUE(heard.heard("function \"pow\" needs 2 arguments"));
    EXPECT_TRUE(heard.heard("bad expression pow ( $f1 )"));
    EXPECT_EQ(expr_new(0, nullptr, kinds), nullptr);
    EXPECT_TRUE(heard.heard("missing an expression"));
}

// Unlike the box, expr_eval does not convert: an int for $f2 or a float for $i1 is passed over and
// the stored value stays in use.
TEST(ExprEmbedded, EvaluatingStoresOnlyFittingInputs) {
    qor::test::console heard;
    qor::test::core_table_scope scope(&heard);
    qor::test::bound_table t("xe_t", {10, 20, 30});
    std::vector<atom> text = words("$i1 * 100 + $f2 * 10 + $s3[1]");
    object *e = expr_new(static_cast<long>(text.size()), text.data(), nullptr);
    ASSERT_NE(e, nullptr);
    atom r;
    std::vector<atom> in = {L(2), F(1.5), S("xe_t")};
    ASSERT_EQ(expr_eval(e, 3, in.data(), &r), 1);
    EXPECT_EQ(r.type, ATOM_FLOAT);
    // 2 * 100 + 1.5 * 10 + xe_t[1], which is 200 + 15 + 20.
    EXPECT_EQ(r.value.w_float, 235.0);
    // Atoms of the wrong type leave their inlets as they were.
    std::vector<atom> wrong = {F(9.0), L(9), L(9)};
    ASSERT_EQ(expr_eval(e, 3, wrong.data(), &r), 1);
    EXPECT_EQ(r.value.w_float, 235.0);
    // Inputs beyond the count read as 0; a symbol input then holds no symbol.
    ASSERT_EQ(expr_eval(e, 2, in.data(), &r), 0);
    EXPECT_TRUE(heard.heard("no string for inlet 3"));
    object_free(e);

    // An inlet beyond the count becomes the integer 0 and its type integer:
    // later inputs of its former type, or any other, no longer fit it.
    std::vector<atom> sum = words("$i1 + $f2");
    e = expr_new(static_cast<long>(sum.size()), sum.data(), nullptr);
    // The calls share one expression, so their order matters. The second call leaves out inlet 2,
    // and from then on 0.5 no longer fits there: 6 + 0 is 6. The empty call does the same to inlet
    // 1, so the last call gives 0 even though its first input is the integer 4 for $i1. The result
    // stays a float throughout.
    const struct {
        std::vector<atom> in;
        double result;
    } calls[] = {
        {{L(4), F(0.5)}, 4.5},
        {{L(6)}, 6.0},
        {{L(6), F(0.5)}, 6.0},
        {{L(6), L(1)}, 6.0},
        {{}, 0.0},
        {{L(4), F(0.5)}, 0.0},
    };
    for (const auto &call : calls) {
        std::vector<atom> args = call.in;
        ASSERT_EQ(expr_eval(e, static_cast<long>(args.size()), args.data(), &r), 1);
        EXPECT_EQ(r.type, ATOM_FLOAT);
        EXPECT_EQ(r.value.w_float, call.result) << args.size();
    }
    object_free(e);

    std::vector<atom> name = words("xe_t[-1]");
    e = expr_new(static_cast<long>(name.size()), name.data(), nullptr);
    ASSERT_EQ(expr_eval(e, 0, nullptr, &r), 1);
    EXPECT_EQ(r.type, ATOM_SYM);
    // Compared as a pointer: the result is the very symbol the table is bound to.
    EXPECT_EQ(r.value.w_sym, t.name);
    object_free(e);
}

// A null pointer and an object of another class are refused alike, with result 0 and the same
// message, hence the count of 2.
TEST(ExprEmbedded, OnlyAnExpressionCanBeEvaluated) {
    qor::test::console heard;
    qor::test::core_table_scope scope(&heard);
    qor::test::bound_table t("xe_t", {1});
    atom r;
    EXPECT_EQ(expr_eval(nullptr, 0, nullptr, &r), 0);
    EXPECT_EQ(expr_eval(&t.table->ob, 0, nullptr, &r), 0);
    EXPECT_EQ(heard.count("invalid object for expr_eval"), 2);
}

// An owner that supplies "scale"(x): x times its factor.
struct scaler {
    // Comes first, so a pointer to the scaler and one to its object are the same address.
    object ob;
    t_atom_long factor;
};

// Reads its argument as an integer without looking at the type, which holds here because the
// expression passes $i1.
void scale(scaler *owner, long, t_ex_ex *argv, t_ex_ex *result, object *) {
    result->ex_type = EX_INT;
    result->ex_cont.v_long = argv[0].ex_cont.v_long * owner->factor;
}

// Answers the lookup the parser makes through "expr_find_func"; null means the name is not known
// here. The entry is static because the parsed expression keeps a pointer to it, and f_owner is
// what later brings the scaler back to scale as its first argument.
void *scaler_find(scaler *owner, symbol *name) {
    static t_ex_func entry = {"scale", reinterpret_cast<method>(reinterpret_cast<void (*)()>(scale)), 1, nullptr};
    entry.f_owner = &owner->ob;
    return name == gensym("scale") ? &entry : nullptr;
}

TEST(ExprEmbedded, AnOwnerSuppliesItsFunctions) {
    // Built on the first run only, so repeating the test in one process does not register the
    // class again.
    static qorclass *c = [] {
        qorclass *k = class_new("expr_box_test_scaler", nullptr, nullptr, sizeof(scaler), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(scaler_find)), "expr_find_func",
                        ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *owner = static_cast<scaler *>(object_alloc(c));
    owner->factor = 3;
    std::vector<atom> text = words("scale($i1) + 1");
    object *e = expr_new_owner(static_cast<long>(text.size()), text.data(), nullptr, &owner->ob);
    ASSERT_NE(e, nullptr);
    atom in = L(5), r;
    ASSERT_EQ(expr_eval(e, 1, &in, &r), 1);
    // 5 * 3 + 1.
    EXPECT_EQ(r.value.w_long, 16);
    // Freed before the owner, whose address the function entry still holds.
    object_free(e);
    {
        qor::test::console heard;
        qor::test::core_table_scope scope(&heard);
        // The same text without an owner: the lookup has nobody left to ask and creation fails.
        EXPECT_EQ(expr_new(static_cast<long>(text.size()), text.data(), nullptr), nullptr);
        EXPECT_TRUE(heard.heard("function scale not found"));
    }
    freeobject(&owner->ob);
}

}  // namespace
