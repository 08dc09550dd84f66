// The expression language inside: tokens and nodes, the lexer, the bracket
// matcher, the prefix parser and the evaluator. An expression holder keeps an
// ex_owner: its nine inlet values, its parsed node list and its last result.
#pragma once

#include <cstdint>
#include <vector>

#include "qor/qor.h"

namespace qor::expr {

// Operator codes: precedence * 65536 + operator number; larger binds tighter.
enum : long {
    OP_SEMI = 0x10001,
    OP_COMMA = 0x20002,
    OP_LOR = 0x30003,
    OP_LAND = 0x40004,
    OP_OR = 0x50005,
    OP_XOR = 0x60006,
    OP_AND = 0x70007,
    OP_NE = 0x80008,
    OP_EQ = 0x80009,
    OP_GE = 0x9000A,
    OP_GT = 0x9000B,
    OP_LE = 0x9000C,
    OP_LT = 0x9000D,
    OP_SR = 0xA000E,
    OP_SL = 0xA000F,
    OP_SUB = 0xB0010,
    OP_ADD = 0xB0011,
    OP_MOD = 0xC0012,
    OP_DIV = 0xC0013,
    OP_MUL = 0xC0014,
    OP_NEG = 0xD0015,
    OP_NOT = 0xD0016,   // "~"
    OP_LNOT = 0xD0017,  // "!"
    OP_RB = 0xE0018,
    OP_LB = 0xE0019,
    OP_RP = 0xE001A,
    OP_LP = 0xE001B,
};

inline long op_precedence(long op) { return op >> 16; }
inline bool op_is_unary(long op) { return op == OP_NEG || op == OP_NOT || op == OP_LNOT; }
// The operator's text, or null for a code outside the table.
const char *op_text(long op);

// Inlets an expression can read: $i1 to $i9.
constexpr int kInlets = 9;
// How deep brackets (groups, function calls, table indexes) may nest. The
// matcher, the parser and the evaluator keep their work on the heap, not on
// the thread's stack, so an expression parses and evaluates on any thread,
// however small its stack; the bound only refuses absurd texts plainly. A
// chain of operators at one level is no nesting and has no bound but memory.
constexpr long kMaxDepth = 10000;
// Number texts longer than this are refused.
constexpr std::size_t kMaxNumberText = 1023;
// A function may take at most this many arguments.
constexpr long kMaxArgs = 10;

// A token, and a node of a parsed expression. A function node also names the
// owner that supplied its function (none for a built-in one).
struct ex_node {
    t_ex_ex v;
    object *fowner;
};

struct ex_owner {
    object *source;  // errors are posted from it
    t_ex_ex inlets[kInlets];
    ex_node *nodes;  // the parsed expression, ending with an EX_END node; owned
    t_ex_ex result;
};

// Posts an error from the owner (at most 256 characters).
void run_err(ex_owner *x, const char *fmt, ...) QOR_PRINTF(2, 3);

// --- Lexer ---------------------------------------------------------------------------------------

// The text being cut into tokens; each parse has its own.
struct lexer {
    ex_owner *owner;
    const char *cur;
};

// Reads one token: 0, or 1 after posting an error.
int getoken(lexer &lx, ex_node *token);
// Reads a number: the position after it, or null after posting the error.
const char *atoif(ex_owner *x, const char *text, t_ex_ex *value);
// Every token of the text, ending with the end token; false after an error.
bool ex_lex(ex_owner *x, const char *text, std::vector<ex_node> &tokens);

// --- Matcher and parser ---------------------------------------------------------------------------

// Pairs brackets and resolves names in tokens[from...] up to the closing
// operator (0 at the top level): the closing token's position, or -1.
long ex_match(ex_owner *x, object *fowner, std::vector<ex_node> &tokens, long from, long closing);
// Writes the prefix form of tokens[begin, end) to out: false after an error.
// argc, when given, counts the commas of a function's arguments.
bool ex_parse(ex_owner *x, const std::vector<ex_node> &tokens, long begin, long end, std::vector<ex_node> &out,
              long *argc);
// Posts tokens[from...] up to the end token, one post each, then an empty post.
void ex_print(const std::vector<ex_node> &tokens, long from);

// Parses the text into the owner's node list and inlet types: 0, or 1 after
// posting the error (the owner then has no node list).
long ex_new_owner(ex_owner *x, object *fowner, const char *text);
// Frees the owner's node list.
void ex_free(ex_owner *x);

// --- Evaluation -----------------------------------------------------------------------------------

// Evaluates the subexpression at the node: the node after it, or null after
// posting an error.
const ex_node *ex_eval(ex_owner *x, const ex_node *node, t_ex_ex *result);
// One table access: 0, or 1 after posting an error.
long qor_ex_tab(ex_owner *x, symbol *name, const t_ex_ex *index, t_ex_ex *result);

// The built-in function of the name, or null.
const t_ex_func *ex_builtin_find(const char *name);
// How many built-in functions there are.
long ex_builtin_count();

inline void set_int(t_ex_ex *r, std::int64_t n) {
    r->ex_type = EX_INT;
    r->ex_cont.v_long = n;
}
inline void set_float(t_ex_ex *r, double f) {
    r->ex_type = EX_FLT;
    r->ex_cont.v_flt = f;
}

// Numbers as the language converts them.
std::int64_t to_long(const t_ex_ex &v);  // floats truncated (saturating; not a number is 0)
double to_double(const t_ex_ex &v);
std::int64_t trunc_to_long(double f);

}  // namespace qor::expr
