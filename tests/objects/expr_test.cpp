// The expression language: tokens and operator codes, the prefix form the
// parser writes, its error texts, the integer and float rules of evaluation,
// the built-in functions, named tables, parsing on several threads at once,
// and the fuzz corpus.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "atom_builders.h"
#include "corpus_replay.h"
#include "fuzz/expr_roundtrip.h"
#include "objects/expr_lang.h"
#include "quiet_core_table.h"
#include "race.h"
#include "table_fixture.h"

namespace {

using namespace qor::expr;
using qor::test::bound_table;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// An expression parsed for a test, with what the console heard meanwhile.
struct parsed {
    // Kept in the object rather than in the constructor, so evaluate() can listen on the same
    // console again and error() covers both steps.
    qor::test::console heard;
    // Zeroed first, because the destructor hands it to ex_free even when the parse failed.
    ex_owner x{};
    long failed;

    explicit parsed(const std::string &text, object *fowner = nullptr) {
        // Lasts for the constructor only; code that evaluates x later installs its own scope if it
        // wants the errors.
        qor::test::core_table_scope scope(&heard);
        // 0 when the text was parsed, 1 when it was refused. fowner, when given, is asked for
        // functions the built-ins lack.
        failed = ex_new_owner(&x, fowner, text.c_str());
    }
    ~parsed() { ex_free(&x); }
    // A copy would free the same node list twice.
    parsed(const parsed &) = delete;
    parsed &operator=(const parsed &) = delete;

    // The first error posted, or "".
    std::string error() {
        // Posts of other kinds are passed over, and so are errors after the first.
        for (const auto &p : heard.posts())
            if (p.kind == POST_ERROR) return p.text;
        return "";
    }

    // The node list as text: "+ 1 * 2 3"; negation as "neg", floats with a
    // trailing "f", inlets 1-based.
    std::string prefix() const {
        std::string out;
        // The list is closed by an EX_END node. After a failed parse nodes is null and the text
        // comes out empty.
        for (const ex_node *n = x.nodes; n && n->v.ex_type != EX_END; ++n) {
            if (!out.empty()) out += ' ';
            const t_ex_ex &v = n->v;
            // Inlet nodes count from 0, so $i1 is stored as 0. Only the inlet cases below use this
            // number.
            const long i = v.ex_cont.v_long + 1;
            switch (v.ex_type) {
                case EX_INT: out += std::to_string(v.ex_cont.v_long); break;
                case EX_FLT: {
                    char buf[32];
                    std::snprintf(buf, sizeof buf, "%gf", v.ex_cont.v_flt);
                    out += buf;
                    break;
                }
                case EX_OP: out += v.ex_cont.v_long == OP_NEG ? "neg" : op_text(v.ex_cont.v_long); break;
                // The node holds a pointer to the function's entry, not a copy, so an entry
                // supplied by an owner has to outlive the expression.
                case EX_FUNC: out += static_cast<const t_ex_func *>(v.ex_cont.v_ptr)->f_name; break;
                case EX_TBL: out += v.ex_cont.v_sym->name; break;
                case EX_SYM: out += std::string("\"") + v.ex_cont.v_sym->name + "\""; break;
                case EX_VSYM: out += "\"$s" + std::to_string(i) + "\""; break;
                case EX_II: out += "$i" + std::to_string(i); break;
                case EX_FI: out += "$f" + std::to_string(i); break;
                case EX_SI: out += "$s" + std::to_string(i); break;
                case EX_VI: out += "$~" + std::to_string(i); break;
                // Shows a type the list above lacks as a number, so it appears in the failed
                // comparison instead of vanishing.
                default: out += "?" + std::to_string(v.ex_type); break;
            }
        }
        return out;
    }
};

// What an evaluation gave: "int 3", "float 3.5", "symbol t", or "failed".
std::string shown(const t_ex_ex &v) {
    // Floats are printed with %g, that is, six significant digits. Expected texts are written to
    // match: the square root of 2 is "float 1.41421", and 99999999999999999999.5 - 1 is "float
    // 1e+20".
    char buf[64];
    switch (v.ex_type) {
        case EX_INT: return "int " + std::to_string(v.ex_cont.v_long);
        case EX_FLT: std::snprintf(buf, sizeof buf, "float %g", v.ex_cont.v_flt); return buf;
        case EX_SYM: return std::string("symbol ") + v.ex_cont.v_sym->name;
        default: return "type " + std::to_string(v.ex_type);
    }
}

struct evaluated {
    std::string result;  // "failed" when the evaluation failed
    std::string error;   // the first error posted, or ""
};

// Parses and evaluates the text with inlet values set by `inlets` (called
// with the owner between the two).
template <typename F>
evaluated evaluate(const std::string &text, F &&inlets) {
    parsed p(text);
    EXPECT_EQ(p.failed, 0) << text << ": " << p.error();
    // The expectation above has already reported the failure; going on would evaluate an
    // expression without nodes.
    if (p.failed) return {"not parsed", p.error()};
    // Runs after the parse, which sets the inlet types, and before the evaluation, which reads the
    // values.
    inlets(p.x);
    t_ex_ex r{};
    // Receives the node after the evaluated value, or null when the evaluation failed.
    const ex_node *end;
    {
        // The constructor's scope has ended, so the console is installed again to hear errors of
        // the evaluation.
        qor::test::core_table_scope scope(&p.heard);
        end = ex_eval(&p.x, p.x.nodes, &r);
    }
    if (end) {
        // In prefix form one value uses up the whole list: for "+ 1 * 2 3" the plus takes 1 and
        // then the product. Stopping before EX_END would mean that nodes were left over.
        EXPECT_EQ(end->v.ex_type, EX_END) << text << ": the whole expression is one value";
    }
    return {end ? shown(r) : "failed", p.error()};
}
// For expressions without inlets, or to see what inlets nobody has set give.
evaluated evaluate(const std::string &text) {
    return evaluate(text, [](ex_owner &) {});
}

// --- Tokens and prefix form ------------------------------------------------------------------------

TEST(ExprParse, OperatorCodesAndTokens) {
    ex_owner x{};
    std::vector<ex_node> tokens;
    ASSERT_TRUE(ex_lex(&x, "+ - ( 0x1F 1. .5 7 $f2 ab_#1 \"q\" \"$s3\" <= << ! != || |", tokens));
    struct want {
        long type;
        long word;
    };
    // A word of 0 is not compared. It stands for the floats and names, which are checked one by
    // one after the loop, and for the closing EX_END. Inlet words count from 0, so $f2 has 1 and
    // "$s3" has 2.
    const want expected[] = {
        {EX_OP, 0xB0011}, {EX_OP, 0xB0010}, {EX_OP, 0xE001B}, {EX_INT, 31}, {EX_FLT, 0}, {EX_FLT, 0},
        {EX_INT, 7}, {EX_FI, 1}, {EX_STR, 0}, {EX_SYM, 0}, {EX_VSYM, 2}, {EX_OP, OP_LE}, {EX_OP, OP_SL},
        {EX_OP, OP_LNOT}, {EX_OP, OP_NE}, {EX_OP, OP_LOR}, {EX_OP, OP_OR}, {EX_END, 0},
    };
    // Has to stop the test on a difference, since the loop uses one index for both lists.
    ASSERT_EQ(tokens.size(), std::size(expected));
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // Adds the token's position to a failure message.
        SCOPED_TRACE(i);
        EXPECT_EQ(tokens[i].v.ex_type, expected[i].type);
        if (expected[i].word) {
            EXPECT_EQ(tokens[i].v.ex_cont.v_long, expected[i].word);
        }
    }
    EXPECT_EQ(tokens[4].v.ex_cont.v_flt, 1.0);
    EXPECT_EQ(tokens[5].v.ex_cont.v_flt, 0.5);
    // A bare name and a quoted one get different token types, EX_STR and EX_SYM; the quotes are
    // not part of the name.
    EXPECT_STREQ(tokens[8].v.ex_cont.v_sym->name, "ab_#1");
    EXPECT_STREQ(tokens[9].v.ex_cont.v_sym->name, "q");
    // Inlet 3 is recorded as a symbol inlet, inlet 2 as a float inlet.
    EXPECT_EQ(x.inlets[1].ex_type, EX_FI);
    EXPECT_EQ(x.inlets[2].ex_type, EX_SI);

    // The matcher turns a leading minus into negation (0xD0015) and pairs
    // the parenthesis with its closing position.
    ex_owner y{};
    ASSERT_TRUE(ex_lex(&y, "-(1 - 2)", tokens));
    // The tokens are - ( 1 - 2 ) and the end, at 0 to 6, so the result 6 is the position of
    // EX_END. The opening parenthesis at 1 stores 5, where its partner stands. The minus at 3 has
    // an operand on its left and stays a subtraction.
    ASSERT_EQ(ex_match(&y, nullptr, tokens, 0, 0), 6);
    EXPECT_EQ(tokens[0].v.ex_cont.v_long, 0xD0015);
    EXPECT_EQ(tokens[1].v.ex_type, EX_LP);
    EXPECT_EQ(tokens[1].v.ex_cont.v_long, 5);
    EXPECT_EQ(tokens[3].v.ex_cont.v_long, OP_SUB);
}

// An operator or function comes before its operands, so the list needs no parentheses: "(1 + 2) *
// 3" is "* + 1 2 3". Equal precedence groups to the left, as the two minus signs show. In the rows
// with many operators each one binds tighter than the one before, so the form nests to the right.
// Inlet letters may be upper case.
TEST(ExprParse, PrefixForms) {
    const struct {
        const char *text, *prefix;
    } rows[] = {
        {"1 + 2 * 3", "+ 1 * 2 3"},
        {"(1 + 2) * 3", "* + 1 2 3"},
        {"$i1 - $i2 - $i3", "- - $i1 $i2 $i3"},
        {"2 - -3", "- 2 neg 3"},
        {"-$i1 * 2", "* neg $i1 2"},
        {"-(-1)", "neg neg 1"},
        {"$I1/$F2", "/ $i1 $f2"},
        {"1 || 2 && 3 | 4 ^ 5 & 6", "|| 1 && 2 | 3 ^ 4 & 5 6"},
        {"1 == 2 < 3 << 4 + 5 % 6", "== 1 < 2 << 3 + 4 % 5 6"},
        {"!$i1 + ~2", "+ ! $i1 ~ 2"},
        {"pow($f1, 2)", "pow $f1 2"},
        {"max(min(1, 2), 3)", "max min 1 2 3"},
        {"noise()", "noise"},
        {"noise(1, 2, 3)", "noise"},  // what the parentheses of a function without arguments hold is not read
        {"tab[$i1 % 8]", "tab % $i1 8"},
        {"$s2[0]", "$s2 0"},
        {"size(\"tab\")", "size \"tab\""},
        {"store(\"$s1\", 1, 2)", "store \"$s1\" 1 2"},
        {"0x1F", "31"},
        {"1.", "1f"},
        {".5", "0.5f"},
        {"((((7))))", "7"},
    };
    for (const auto &row : rows) {
        // Parsed without an owner; the functions in these rows are built in.
        parsed p(row.text);
        EXPECT_EQ(p.failed, 0) << row.text << ": " << p.error();
        EXPECT_EQ(p.prefix(), row.prefix) << row.text;
    }
}

// Each row gives the first error posted. Near neighbours differ: "--1" is refused, while "-(-1)"
// and "2 - -3" parse. A name without a bracket or parenthesis is a bad string, whether a function
// or a table has that name.
TEST(ExprParse, ErrorsAreNamedAndLeaveNoExpression) {
    // More digits than any 64-bit integer has, yet the error is a syntax error and not "integer
    // too large". The text before the digits takes 19 characters, so 237 of the 1100 sevens fit
    // into the 256.
    const std::string long_number(1100, '7');
    const struct {
        std::string text, error;
    } rows[] = {
        {"1e3", "expr: syntax error 1e3"},
        {"1.2.3", "expr: syntax error 1.2.3"},
        {"0x1.5", "expr: syntax error 0x1.5"},
        // A number has a digit.
        {".", "expr: syntax error ."},
        {". + 1", "expr: syntax error . + 1"},
        {"$i1 * .", "expr: syntax error ."},
        {"0x", "expr: syntax error 0x"},
        {"0xg", "expr: syntax error 0xg"},
        // An integer that needs more than 64 bits is refused, not wrapped.
        {"99999999999999999999", "expr: integer too large 99999999999999999999"},
        {"18446744073709551616 + 1", "expr: integer too large 18446744073709551616"},
        {"0x10000000000000000", "expr: integer too large 0x10000000000000000"},
        {"$i1 + 0x1FFFFFFFFFFFFFFFF", "expr: integer too large 0x1FFFFFFFFFFFFFFFF"},
        {long_number, ("expr: syntax error " + long_number).substr(0, 256)},  // posts are cut at 256
        {"1 ; 2", "expr: ';' not implemented\n"},
        {"$i1 + $f1", "inlets can only have one type: $f1"},
        {"$i0", "inlet out of range: $i0"},
        {"$i10", "inlet out of range: $i10"},
        {"$i1.5", "syntax error $i1.5"},
        {"$x1", "syntax error $x1"},
        {"$i", "syntax error $i"},
        {"@1", "syntax error @1"},
        {"1 = 2", " ="},
        {"--1", "missing operand"},
        {"1 + ", "ex_parse: unary operator should be first"},
        {"1 + * 2", "not a unary operator"},
        {"+ 1", "not a unary operator"},
        {"1 2", "missing operation"},
        {"1 ! 2", "ex_parse: unary operator should be first"},
        {"1 ) 2", "missing operation"},
        {"pow($f1)", "function \"pow\" needs 2 arguments"},
        {"pow(1, 2, 3)", "function \"pow\" needs 2 arguments"},
        {"pow()", "missing argument"},
        {"min(1, )", "illegal comma"},
        {"1, 2", "illegal comma"},
        {"tab[1, 2]", "illegal comma"},
        {"sin", "bad string \"sin\""},
        {"tab", "bad string \"tab\""},
        {"tab + 1", "bad string \"tab\""},
        {"foo(1)", "function foo not found"},
        {"\"tab\"", "symbols allowed for functions only"},
        {"\"tab\" + 1", "symbols allowed for functions only"},
        {"\"\"", "empty symbol: \"\""},
        {"\"12\"", "bad symbol name: \"12\""},
        {"size(\"tab)", "missing '\"'"},
        {"$s1", "tables need left bracket"},
        {"()", "empty \"()\""},
        {"tab[]", "empty \"[]\""},
        {"(1 + 2", "open parenthesis not matched"},
        {"tab[1", "open bracket not matched"},
        {"tab[1)", "parenthesis or brackets not matched"},
    };
    for (const auto &row : rows) {
        parsed p(row.text);
        // Exactly 1, not just nonzero.
        EXPECT_EQ(p.failed, 1) << row.text;
        EXPECT_EQ(p.error(), row.error) << row.text;
        // Nothing of the partly read expression may remain in the owner.
        EXPECT_EQ(p.x.nodes, nullptr) << row.text;
    }
}

// --- Depth and length ------------------------------------------------------------------------------

std::string nested(long depth, const char *open, const char *close, const char *inner = "1") {
    // Depth 2 with "(" and ")" gives "((1))". An empty close leaves the openings unmatched, which
    // one of the depth rows uses.
    std::string text;
    for (long i = 0; i < depth; ++i) text += open;
    text += inner;
    for (long i = 0; i < depth; ++i) text += close;
    return text;
}

// first op term op term ...: `terms` terms in all, the k-th (from 0) made by term(k).
template <typename F>
std::string chain(const char *op, long terms, F &&term) {
    // Three terms "1" joined by "+" give "1 + 1 + 1": one operator fewer than terms.
    std::string text = term(0);
    for (long k = 1; k < terms; ++k) text += std::string(" ") + op + " " + term(k);
    return text;
}
// Takes a fixed text for each term and passes it on as a function of k.
std::string chain(const char *op, long terms, const char *term) {
    return chain(op, terms, [&](long) { return std::string(term); });
}

// Runs the work on a thread of its own with a stack of the given size, as
// small as a secondary thread's may be.
template <typename F>
void on_small_stack(std::size_t size, F &&work) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    // The size has to be set before the thread is made.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, size), 0);
    // pthread_create takes a plain function, so the lambda captures nothing and reaches the work
    // through its argument. F may be deduced as a reference, which has to be stripped before a
    // pointer type can be formed from it.
    auto run = [](void *w) -> void * {
        (*static_cast<std::remove_reference_t<F> *>(w))();
        return nullptr;
    };
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, run, &work), 0);
    // The thread works on the caller's objects by address, so this waits for it before they go out
    // of scope.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// 524288 bytes. Shared among the 100000 terms of a long chain that is about five bytes each, so
// code that calls itself once per term cannot get through.
constexpr std::size_t kSmallStack = 512 * 1024;

TEST(ExprDepth, NestingUpToTheBoundParsesEvaluatesAndFrees) {
    // With three values the nested lookups go round in a circle: t[1] is 20, t[20] is t[2] or 30,
    // t[30] is t[0] or 10, and t[10] is t[1] or 20 again.
    bound_table t("t", {10, 20, 30});
    const std::string too_deep = "expression nested too deeply (more than " + std::to_string(kMaxDepth) + " levels)";
    // The expected values depend on kMaxDepth being 10000. An even number of negations gives 1
    // back; 10000 is 1 modulo 3, so the nested lookups end on 20; and 5000 levels of "(1 + "
    // around a 1 give 5001. A new bound needs new values here.
    const struct {
        std::string text;
        const char *result;  // null when refused for its depth
    } rows[] = {
        {nested(kMaxDepth, "(", ")"), "int 1"},
        {nested(kMaxDepth, "-(", ")"), "int 1"},
        {nested(kMaxDepth, "abs(", ")", "-1"), "int 1"},
        {nested(kMaxDepth, "t[", "]"), "int 20"},
        {nested(kMaxDepth / 2, "(1 + ", ")"), "int 5001"},
        {nested(kMaxDepth, "max(0, ", ")", "7"), "int 7"},
        {nested(kMaxDepth + 1, "(", ")"), nullptr},
        {nested(kMaxDepth + 1, "-(", ")"), nullptr},
        {nested(kMaxDepth + 1, "t[", "]"), nullptr},
        {nested(kMaxDepth + 1, "abs(", ")"), nullptr},
        {nested(kMaxDepth + 1, "(", ""), nullptr},  // refused for its depth before the missing parentheses are found
    };
    // Parsing, evaluating and freeing all happen on the small stack, because the parsed object
    // lives and dies inside the call.
    on_small_stack(kSmallStack, [&] {
        for (const auto &row : rows) {
            // The texts run to thousands of characters, so a failure shows the first 24 and the
            // length.
            const std::string head = row.text.substr(0, 24) + "... (" + std::to_string(row.text.size()) + ")";
            if (!row.result) {
                parsed p(row.text);
                EXPECT_EQ(p.failed, 1) << head;
                // The depth has to be the first error, also for the row whose parentheses are
                // never closed.
                EXPECT_EQ(p.error(), too_deep) << head;
                continue;
            }
            const evaluated e = evaluate(row.text);
            EXPECT_EQ(e.result, row.result) << head;
            EXPECT_EQ(e.error, "") << head;
        }
    });
}

// An operator chain is no nesting: it is as long as memory allows, and
// groups to the left however long it is.
TEST(ExprDepth, ChainsOfAnyLengthEvaluate) {
    // Ten times the depth allowed for nesting, so a chain counted as nesting would be refused.
    constexpr long kTerms = 100000;
    // The index chain reads 1, 2, 3 in turn: 33333 full rounds of 6 and one last 1 make 199999.
    bound_table t("t", {1, 2, 3});
    const auto index = [](long k) { return "t[" + std::to_string(k % 3) + "]"; };
    // Grouping shows in the minus chain: from the left it is 1 - 99999 = -99998, and abs of that
    // is kTerms - 2. The product has kTerms + 1 factors, an odd number, so it is -1.
    const struct {
        std::string text;
        std::string result;
    } rows[] = {
        {chain("+", 258, "1"), "int 258"},
        {chain("+", kTerms, "1"), "int " + std::to_string(kTerms)},
        {chain("-", kTerms, "1"), "int " + std::to_string(1 - (kTerms - 1))},
        {chain("*", kTerms + 1, "-1"), "int -1"},
        {chain("||", kTerms, "0") + " || 2", "int 1"},
        {chain("&&", kTerms, "$i1"), "int 1"},
        {chain("+", kTerms, index), "int " + std::to_string(kTerms / 3 * 6 + 1)},
        {chain("+", kTerms, "2 * 3"), "int " + std::to_string(kTerms * 6)},
        {chain("+", kTerms, "-(1)"), "int " + std::to_string(-kTerms)},
        {"abs(" + chain("-", kTerms, "1") + ")", "int " + std::to_string(kTerms - 2)},
        {"min(" + chain("+", kTerms, "1") + ", " + chain("+", kTerms, "2") + ")", "int " + std::to_string(kTerms)},
        {"(" + chain("+", kTerms, "((1))") + ")", "int " + std::to_string(kTerms)},
    };
    on_small_stack(kSmallStack, [&] {
        for (const auto &row : rows) {
            const std::string head = row.text.substr(0, 24) + "... (" + std::to_string(row.text.size()) + ")";
            // Inlet 1 is set for every row, but only the && chain reads it; 3 counts as true there
            // and the result is 1, not 3.
            const evaluated e = evaluate(row.text, [](ex_owner &x) { x.inlets[0].ex_cont.v_long = 3; });
            EXPECT_EQ(e.result, row.result) << head;
            EXPECT_EQ(e.error, "") << head;
        }
    });
}

// An owner that supplies the function "twice" (one argument), and records
// which owner its function was called with.
struct fn_owner {
    // First member, so the owner can be passed as an object and read back as an fn_owner.
    object ob;
    object *called_with;
};

// The owner arrives as the first argument, taken from the entry's f_owner. A call with another
// number of arguments would give -1 and so show in the result.
void twice(fn_owner *owner, long argc, t_ex_ex *argv, t_ex_ex *result, object *) {
    owner->called_with = &owner->ob;
    result->ex_type = EX_INT;
    result->ex_cont.v_long = argc == 1 ? argv[0].ex_cont.v_long * 2 : -1;
}

// Global because the parsed nodes point to it. The 1 is the number of arguments.
t_ex_func g_twice = {"twice", reinterpret_cast<method>(reinterpret_cast<void (*)()>(twice)), 1, nullptr};

// Called by the parser for a name it does not know. Null means the name is unknown here too, and
// the parse is refused with "function ... not found".
void *find_func(fn_owner *owner, symbol *name) {
    g_twice.f_owner = &owner->ob;
    return std::string(name->name) == "twice" ? &g_twice : nullptr;
}

qorclass *fn_owner_class() {
    // The class is made and registered on the first call; later calls get the same one.
    static qorclass *c = [] {
        qorclass *k = class_new("expr_test_fn_owner", nullptr, nullptr, sizeof(fn_owner), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(find_func)), "expr_find_func",
                        ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST(ExprParse, AFunctionOwnerSuppliesFunctionsTheBuiltInsLack) {
    auto *owner = static_cast<fn_owner *>(object_alloc(fn_owner_class()));
    // The class has no constructor, so the field is set by hand before the test relies on it.
    owner->called_with = nullptr;
    {
        // The block ends the lives of both parsed expressions before their owner is freed.
        parsed p("twice($i1) + abs(-1)", &owner->ob);
        ASSERT_EQ(p.failed, 0) << p.error();
        EXPECT_EQ(p.prefix(), "+ twice $i1 abs neg 1");
        p.x.inlets[0].ex_cont.v_long = 21;
        t_ex_ex r{};
        ASSERT_NE(ex_eval(&p.x, p.x.nodes, &r), nullptr);
        // 21 * 2 + 1.
        EXPECT_EQ(shown(r), "int 43");
        EXPECT_EQ(owner->called_with, &owner->ob);
        // Without the owner the name is unknown; the built-ins come first.
        EXPECT_EQ(parsed("twice(1)").error(), "function twice not found");
        parsed none("thrice(1)", &owner->ob);
        // The owner was asked and answered null; the error is the same as without an owner.
        EXPECT_EQ(none.error(), "function thrice not found");
    }
    freeobject(&owner->ob);
}

// --- Evaluation ----------------------------------------------------------------------------------

TEST(ExprEval, IntegerAndFloatRules) {
    // Division by zero posts this and still gives a value: / acts as if the divisor were 1 and %
    // gives 0. With a float on the left, "7. / 0" gives 7 without the message.
    const std::string zero = "divide by zero detected";
    // An operation with a float on either side gives a float, comparisons included: "3 > 2.0" is
    // float 1. The exceptions are %, &, && and ||, which cut their operands to integers first. So
    // "0.5 && 1" is 0, and "7 % 0.5" is a division by zero. "!0.5" does not cut, and is 0 because
    // 0.5 is not zero.
    const struct {
        const char *text, *result;
        // Empty for rows that must post nothing. Shift counts are taken modulo 64: 65 shifts by 1,
        // and -1 shifts by 63, which leaves just the sign bit set.
        std::string error;
    } rows[] = {
        {"7 / 2", "int 3", ""},
        {"7 / 2.", "float 3.5", ""},
        {"-7 / 2", "int -3", ""},
        {"7 / 0", "int 7", zero},
        {"7 / 0.", "float 7", zero},
        {"7. / 0", "float 7", ""},
        {"7 % 0", "int 0", zero},
        {"7 % 0.5", "int 0", zero},
        {"7.9 % 2", "int 1", ""},
        {"-7 % 3", "int -1", ""},
        {"1 << 65", "int 2", ""},
        {"1 << -1", "int -9223372036854775808", ""},
        {"-8 >> 1", "int -4", ""},
        {"3 > 2", "int 1", ""},
        {"3 > 2.0", "float 1", ""},
        {"2 == 2.", "float 1", ""},
        {"1 != 1", "int 0", ""},
        {"0.5 && 1", "int 0", ""},
        {"0.5 || 0", "int 0", ""},
        {"2 || 0", "int 1", ""},
        {"6 & 3 | 8 ^ 1", "int 11", ""},
        {"5.9 & 3", "int 1", ""},
        {"~0", "int -1", ""},
        {"!0", "int 1", ""},
        {"!0.", "int 1", ""},
        {"!0.5", "int 0", ""},
        {"-2.5", "float -2.5", ""},
        {"1 + 2 * 3", "int 7", ""},
        {"(1 + 2) * 3", "int 9", ""},
        {"10 - 3 - 2", "int 5", ""},
        {"2 - -3", "int 5", ""},
        {"1 + 0.5", "float 1.5", ""},
        // Integers wrap at 64 bits; the most negative one divided by -1 stays itself.
        {"0x7FFFFFFFFFFFFFFF + 1", "int -9223372036854775808", ""},
        {"-0x8000000000000000", "int -9223372036854775808", ""},
        {"0x8000000000000000 - 1", "int 9223372036854775807", ""},
        {"0x4000000000000000 * 4", "int 0", ""},
        {"0x8000000000000000 / -1", "int -9223372036854775808", ""},
        {"0x8000000000000000 % -1", "int 0", ""},
        {"0x8000000000000000 % -1.5", "int 0", ""},
        // A literal that fits in 64 bits is read as that word; with more
        // digits it would be refused, a float is read whatever its size.
        {"9223372036854775807", "int 9223372036854775807", ""},
        {"-9223372036854775808", "int -9223372036854775808", ""},
        {"18446744073709551615", "int -1", ""},
        {"0xFFFFFFFFFFFFFFFF", "int -1", ""},
        {"0x00000000000000000001", "int 1", ""},
        {"99999999999999999999.", "float 1e+20", ""},
        {"99999999999999999999.5 - 1", "float 1e+20", ""},
    };
    for (const auto &row : rows) {
        const evaluated e = evaluate(row.text);
        EXPECT_EQ(e.result, row.result) << row.text;
        EXPECT_EQ(e.error, row.error) << row.text;
    }
}

// The values are written straight into the inlets, so each goes into the member its type reads:
// v_long for $i, v_flt for $f. The sum is 5 * 2 + 0.25 - 1.
TEST(ExprEval, InletsAreReadByTheirVariablesType) {
    const evaluated e = evaluate("$i1 * 2 + $f2 + $i3", [](ex_owner &x) {
        x.inlets[0].ex_cont.v_long = 5;
        x.inlets[1].ex_cont.v_flt = 0.25;
        x.inlets[2].ex_cont.v_long = -1;
    });
    EXPECT_EQ(e.result, "float 9.25");
    // A quoted $sN without a symbol fails the evaluation.
    const evaluated none = evaluate("size(\"$s1\")");
    EXPECT_EQ(none.result, "failed");
    EXPECT_EQ(none.error, "no string for inlet 1");
}

// min and max return the chosen argument with its own type, and min takes the second of two equal
// ones: min(1, 1.0) is a float, min(1.0, 1) an int. round, ceil and floor give floats even for
// integers, and round takes halves away from zero.
TEST(ExprEval, BuiltInFunctions) {
    // Conversions to integer stop at the 64-bit limits, as in int() of a huge float, pow(2, 100)
    // and abs of the most negative integer; a NaN becomes 0. fact wraps instead: 21! no longer
    // fits and comes out negative, and 100! contains the factor 2 more than 64 times, so its low
    // 64 bits are 0. fmod with a zero divisor works as if it were 1, which leaves 0.5 of 7.5.
    const struct {
        const char *text, *result;
    } rows[] = {
        {"min(1, 1.0)", "float 1"},
        {"min(1.0, 1)", "int 1"},
        {"min(3, 2.5)", "float 2.5"},
        {"max(2, 1.5)", "int 2"},
        {"max(-1, -1.5)", "int -1"},
        {"int(-2.7)", "int -2"},
        {"int(7)", "int 7"},
        {"int(10000000000000000000000.)", "int 9223372036854775807"},
        {"int(-10000000000000000000000.)", "int -9223372036854775808"},
        {"int(sqrt(-1))", "int 0"},
        {"float(3)", "float 3"},
        {"round(-2.5)", "float -3"},
        {"round(2.4999)", "float 2"},
        {"round(0.5)", "float 1"},
        {"round(7)", "float 7"},
        {"ceil(1.2)", "float 2"},
        {"floor(-1.2)", "float -2"},
        {"floor(3)", "float 3"},
        {"fact(5)", "int 120"},
        {"fact(0)", "int 1"},
        {"fact(-1)", "int 0"},
        {"fact(5.9)", "int 120"},
        {"fact(20)", "int 2432902008176640000"},
        {"fact(21)", "int -4249290049419214848"},
        {"fact(100)", "int 0"},
        {"fact(0x7FFFFFFFFFFFFFFF)", "int 0"},
        {"pow(2, 10)", "int 1024"},
        {"pow(2, 0.5)", "float 1.41421"},
        {"pow(2, 100)", "int 9223372036854775807"},
        {"sqrt(16)", "float 4"},
        {"exp(0)", "float 1"},
        {"log(1)", "float 0"},
        {"ln(1)", "float 0"},
        {"log10(100)", "float 2"},
        {"sin(0) + cos(0) + tan(0)", "float 1"},
        {"asin(1) * 2", "float 3.14159"},
        {"acos(1) + atan(0)", "float 0"},
        {"atan2(1, 0)", "float 1.5708"},
        {"atan2(0, -1)", "float 3.14159"},
        {"sinh(0) + cosh(0) + tanh(0)", "float 1"},
        {"abs(-3)", "int 3"},
        {"abs(-3.5)", "float 3.5"},
        {"abs(-0x8000000000000000)", "int 9223372036854775807"},
        {"abs(-0x7FFFFFFFFFFFFFFF)", "int 9223372036854775807"},
        {"abs(0x8000000000000000 + 1)", "int 9223372036854775807"},
        {"bitfill(3)", "int 127"},
        {"bitfill(4.5)", "int 0"},
        {"fmod(7, 3)", "float 1"},
        {"fmod(7.5, 0)", "float 0.5"},
        {"fmod(7.5, -0.)", "float 0.5"},
        {"random(5, 5)", "int 5"},
    };
    for (const auto &row : rows) {
        const evaluated e = evaluate(row.text);
        EXPECT_EQ(e.result, row.result) << row.text;
        EXPECT_EQ(e.error, "") << row.text;
    }
    // The upper bound is left out: random(0, 1) can only give 0, and random(-3, 3) gives one of
    // the six integers from -3 to 2.
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(evaluate("random(0, 1)").result, "int 0");
        const std::string r = evaluate("random(-3, 3)").result;
        ASSERT_TRUE(r == "int -3" || r == "int -2" || r == "int -1" || r == "int 0" || r == "int 1" || r == "int 2")
            << r;
    }
    // Parsed once and evaluated many times; an evaluation leaves the node list ready for the next.
    parsed p("noise()");
    for (int i = 0; i < 50; ++i) {
        t_ex_ex r{};
        ASSERT_NE(ex_eval(&p.x, p.x.nodes, &r), nullptr);
        ASSERT_EQ(r.ex_type, EX_FLT);
        ASSERT_GE(r.ex_cont.v_flt, 0.0);
        ASSERT_LT(r.ex_cont.v_flt, 1.0);
    }
    // Changes whenever a built-in is added or removed.
    EXPECT_EQ(ex_builtin_count(), 36);
}

// A message formatter whose checksum is the sum of the three numbers.
struct formatter {
    object ob;
};

// Writes one byte, so sums wrap at 256: 200 + 50 + 10 is 260 and leaves 4. The 50.5 in the
// expression arrives here as 50.
void formatter_checksum(formatter *, long a, long b, long c, unsigned char *out) {
    *out = static_cast<unsigned char>(a + b + c);
}

TEST(ExprEval, ChecksumAsksTheCurrentFormatter) {
    // No formatter is bound yet. The error is posted, but the evaluation goes on with 0 instead of
    // failing.
    const evaluated e = evaluate("checksum(1, 2, 3)");
    EXPECT_EQ(e.result, "int 0");
    EXPECT_EQ(e.error, "checksum: no current object");

    static qorclass *c = [] {
        qorclass *k = class_new("expr_test_formatter", nullptr, nullptr, sizeof(formatter), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(formatter_checksum)), "checksum",
                        ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *f = static_cast<formatter *>(object_alloc(c));
    // The function finds its formatter through this symbol's binding, which the whole process
    // shares.
    gensym("__sxformat__")->binding = f;
    const evaluated bound = evaluate("checksum(200, 50.5, 10)");
    // Cleared before the formatter is freed, so that no later checksum reaches a dead object.
    gensym("__sxformat__")->binding = nullptr;
    freeobject(&f->ob);
    EXPECT_EQ(bound.result, "int 4");
    EXPECT_EQ(bound.error, "");
}

// --- Tables --------------------------------------------------------------------------------------

TEST(ExprTables, ReadingByIndex) {
    // Whole indexes wrap modulo the length: 4 reads entry 1, -2 also entry 1, and -4 entry 2. The
    // exception is -1, which gives the table's name; size(t[-1]) uses it as an argument. A NaN
    // index reads entry 0.
    bound_table t("t", {10, 20, 30});
    // Sum leaves out its upper bound, so 0 to 2 adds 10 and 20; a negative start counts as 0, and
    // an end of -1 means the end of the table. Avg does not read -1 that way and gives 0. It also
    // divides by the width asked for: from -1 to 2 it finds 30 and divides by 3, not by the two
    // entries read.
    const struct {
        const char *text, *result;
    } rows[] = {
        {"t[1]", "int 20"},
        {"t[4]", "int 20"},
        {"t[1.5]", "int 15"},
        {"t[2.5]", "int 30"},
        {"t[0.25]", "int 8"},
        {"t[-1]", "symbol t"},
        // Indexes below -1 wrap into the table from its end, integer or float.
        {"t[-2]", "int 20"},
        {"t[-4]", "int 30"},
        {"t[-0.5]", "int 15"},
        {"t[-1.5]", "int 30"},
        {"t[-0x8000000000000000]", "int 20"},
        {"t[sqrt(-1)]", "int 10"},
        {"t[10000000000000000000000.]", "int 20"},
        {"size(\"t\")", "int 3"},
        {"sum(\"t\")", "int 60"},
        {"avg(\"t\")", "int 20"},
        {"Sum(\"t\", 0, 2)", "int 30"},
        {"Sum(\"t\", -5, 2)", "int 30"},
        {"Sum(\"t\", 1, -1)", "int 50"},
        {"Sum(\"t\", 2, 1)", "int 0"},
        {"Avg(\"t\", 0, 2)", "int 15"},
        {"Avg(\"t\", 0, -1)", "int 0"},
        {"Avg(\"t\", -1, 2)", "int 10"},
        {"Avg(\"t\", -0x8000000000000000, 0x7FFFFFFFFFFFFFFF)", "int 0"},
        {"size(t[-1])", "int 3"},
        {"size(\"nothing\")", "int 0"},
        {"sum(\"nothing\") + avg(\"nothing\")", "int 0"},
    };
    for (const auto &row : rows) {
        const evaluated e = evaluate(row.text);
        EXPECT_EQ(e.result, row.result) << row.text;
        EXPECT_EQ(e.error, "") << row.text;
    }
    // $sN names the table from its inlet.
    const evaluated e = evaluate("$s1[$i2] + size(\"$s1\")", [&](ex_owner &x) {
        // Symbol inlets take their value in v_sym. The sum is t[2] + 3, or 33.
        x.inlets[0].ex_cont.v_sym = t.name;
        x.inlets[1].ex_cont.v_long = 2;
    });
    EXPECT_EQ(e.result, "int 33");
}

// There are two grades of error. A lookup with no table or a bad index fails the whole evaluation;
// a function given a wrong argument posts its error and answers the integer 0.
TEST(ExprTables, Errors) {
    bound_table t("t", {10, 20, 30});
    const struct {
        const char *text, *result, *error;
    } rows[] = {
        {"nobody[0]", "failed", "no such table \"nobody\""},
        {"t[t[-1]]", "failed", "bad argument for table \"t\""},
        {"$s1[0]", "failed", "no string for inlet 1"},
        {"size(1)", "int 0", "size: need a table name"},
        {"sum(1.5)", "int 0", "sum: need a table name"},
        {"avg(2)", "int 0", "avg: need a table name"},
        {"Sum(1, 0, 1)", "int 0", "Sum: need a table name"},
        {"Avg(1, 0, 1)", "int 0", "Avg: need a table name"},
        {"store(1, 0, 1)", "int 0", "store: need a table name"},
        {"Sum(\"t\", 0.5, 2)", "int 0", "Sum: boundries have to be int values"},
        {"Avg(\"t\", 0, 2.)", "int 0", "Avg: boundries have to be int values"},
        {"store(\"t\", 1.5, 2)", "int 0", "store: arguments have to be integer"},
        {"store(\"t\", 1, 2.)", "int 0", "store: arguments have to be integer"},
    };
    for (const auto &row : rows) {
        const evaluated e = evaluate(row.text);
        EXPECT_EQ(e.result, row.result) << row.text;
        EXPECT_EQ(e.error, row.error) << row.text;
    }
    // The refused stores must neither write nor notify.
    EXPECT_EQ(t.values, (std::vector<t_atom_long>{10, 20, 30}));
    EXPECT_EQ(t.table->modified, 0);
}

TEST(ExprTables, StoreWritesAndNotifies) {
    bound_table t("t", {10, 20, 30});
    bound_table empty("empty", {});
    // The rows run in order on one table, so each expected state builds on the row before. A
    // negative index writes entry 0 instead of wrapping as a read does; one past the end wraps, so
    // 5 writes entry 2.
    const struct {
        const char *text, *result;
        std::vector<t_atom_long> after;
    } rows[] = {
        {"store(\"t\", 1, 5)", "int 5", {10, 5, 30}},
        {"store(\"t\", -5, 7)", "int 7", {7, 5, 30}},
        {"store(\"t\", 5, 9)", "int 9", {7, 5, 9}},
        {"store(\"t\", 0x7FFFFFFFFFFFFFFF, 1)", "int 1", {7, 1, 9}},  // 2^63 - 1 is 1 modulo 3
    };
    long notified = 0;
    for (const auto &row : rows) {
        EXPECT_EQ(evaluate(row.text).result, row.result) << row.text;
        EXPECT_EQ(t.values, row.after) << row.text;
        // One notification for each store, no more.
        EXPECT_EQ(t.table->modified, ++notified) << row.text;
    }
    // Both sides of a logical operator are evaluated.
    EXPECT_EQ(evaluate("0 && store(\"t\", 0, 4)").result, "int 0");
    // The 0 on the left already settles the result, but the store on the right has still been
    // made.
    EXPECT_EQ(t.values[0], 4);
    // An empty or unbound table stores nothing and answers the value.
    EXPECT_EQ(evaluate("store(\"empty\", 1, 5)").result, "int 5");
    EXPECT_EQ(empty.table->modified, 0);
    EXPECT_EQ(evaluate("store(\"nowhere\", 1, 5)").result, "int 5");
    // A bound table without entries reads as 0, while a name with no table fails.
    EXPECT_EQ(evaluate("empty[3]").result, "int 0");
}

TEST(ExprTables, LongTablesAreCountedWholly) {
    // More entries than a 16-bit count can hold (65535). The odd value sits in the last place, so
    // a sum that stops short misses it: 69999 * 2 + 5 is 140003.
    std::vector<t_atom_long> values(70000, 2);
    values[69999] = 5;
    bound_table t("long_t", values);
    EXPECT_EQ(evaluate("sum(\"long_t\")").result, "int 140003");
    // Entries 40000 to 69999: 29999 twos and the 5.
    EXPECT_EQ(evaluate("Sum(\"long_t\", 40000, -1)").result, "int 60003");
    EXPECT_EQ(evaluate("avg(\"long_t\")").result, "int 2");
    // The left side is evaluated first, so the lookup sees the stored 1 and the sum is 1 + 1.
    // Reading first would give 6.
    EXPECT_EQ(evaluate("store(\"long_t\", 69999, 1) + long_t[69999]").result, "int 2");
}

// --- Threads and the corpus ----------------------------------------------------------------------

// Every parse reads its own text: threads parsing at once each get the
// expression they asked for. (Making an "expr" instance is box creation,
// which stays on one thread; the language itself is what runs here.)
TEST(ExprThreads, ParsingOnSeveralThreadsAtOnce) {
    qor::test::console quiet;
    // Installed once, before the threads start, and shared by them; they do not change it.
    qor::test::core_table_scope scope(&quiet);
    const struct {
        const char *text;
        long first_inlet;  // the type the parse gives inlet 1
        const char *result;  // with 3 in inlet 1, or null when the text is refused
    } cases[] = {
        {"$i1 * 2 + 1", EX_II, "int 7"},
        {"($f1 - 0.5) * 4", EX_FI, "float 10"},
        {"pow($i1, 3) - 7 % 4", EX_II, "int 24"},
        {"$i1 + + 1", EX_II, nullptr},
    };
    // Counted on the threads and compared once after they finish.
    std::atomic<int> wrong{0};
    qor::test::race(4, [&](int thread) {
        for (int round = 0; round < 300; ++round) {
            // The thread number shifts the choice, so threads in the same round work on different
            // texts.
            const auto &c = cases[(thread + round) % 4];
            ex_owner x{};
            const long failed = ex_new_owner(&x, nullptr, c.text);
            // The refused text must still give inlet 1 its type: the tokens are read, and the
            // inlets recorded, before the second plus is found to be wrong.
            if (failed != (c.result ? 0 : 1) || x.inlets[0].ex_type != c.first_inlet) {
                ++wrong;
                // A failed parse is released like a good one.
                ex_free(&x);
                continue;
            }
            if (c.result) {
                // The 3 goes into the member the inlet's type reads. For the $f1 text that gives
                // (3 - 0.5) * 4 = 10.
                if (c.first_inlet == EX_FI)
                    x.inlets[0].ex_cont.v_flt = 3.0;
                else
                    x.inlets[0].ex_cont.v_long = 3;
                t_ex_ex r{};
                if (!ex_eval(&x, x.nodes, &r) || shown(r) != c.result) ++wrong;
            }
            ex_free(&x);
        }
    });
    EXPECT_EQ(wrong.load(), 0);
}

TEST(ExprFuzz, TheCorpusHolds) {
    qor::test::console quiet;  // many inputs post errors by design
    qor::test::core_table_scope scope(&quiet);
    qor::test::replay_corpus("expr", qor::fuzz::expr_check);
}

}  // namespace
