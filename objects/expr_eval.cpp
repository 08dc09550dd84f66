// Evaluating a parsed expression against its owner's inlet values: the
// integer and float rules of the operators and the access to named tables.
// Integer arithmetic wraps at 64 bits and never divides the most negative
// integer by -1; floats become integers by truncation, saturating at the
// 64-bit range (not a number gives 0).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "kernel/foundation/atoms.h"
#include "objects/expr_lang.h"
#include "objects/work_stack.h"

namespace qor::expr {

// A plain cast of a double outside the 64-bit range is undefined, so every float operand that must
// become an integer goes through here: 2.9 gives 2, -2.9 gives -2 and 1e30 the largest integer.
std::int64_t trunc_to_long(double f) { return qor::kernel::saturate_to_long(f); }

// Everything that is not a float is read through v_long, so a symbol yields its word. Callers that
// accept only certain types must check them first.
std::int64_t to_long(const t_ex_ex &v) {
    return v.ex_type == EX_FLT ? trunc_to_long(v.ex_cont.v_flt) : v.ex_cont.v_long;
}

// Integers beyond 2^53 may lose their low bits here, so operations on two integers avoid this path
// wherever the exact value matters.
double to_double(const t_ex_ex &v) {
    return v.ex_type == EX_FLT ? v.ex_cont.v_flt : static_cast<double>(v.ex_cont.v_long);
}

namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// A symbol takes part in arithmetic with its word, as an integer.
bool is_int(const t_ex_ex &v) { return v.ex_type == EX_INT || v.ex_type == EX_SYM; }
bool is_value(const t_ex_ex &v) { return v.ex_type == EX_INT || v.ex_type == EX_FLT || v.ex_type == EX_SYM; }

// The three wrap helpers compute in unsigned arithmetic, where overflow is defined, and cast back.
// The largest integer plus 1 becomes the most negative one; signed arithmetic would be undefined
// there.
std::int64_t wrap_add(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
std::int64_t wrap_sub(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
std::int64_t wrap_mul(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}


// The operator number that error messages show.
int op_number(long code) { return static_cast<int>(code & 0xFFFF); }

// Applies a one-operand operator. False means an error was posted and r holds no result.
bool unary(ex_owner *x, long code, const t_ex_ex &v, t_ex_ex *r) {
    if (!is_value(v)) {
        run_err(x, "ex_eval(%d): bad left type %ld", op_number(code), v.ex_type);
        return false;
    }
    switch (code) {
        case OP_NEG:
            // The sign of a float is flipped directly, so 0.0 becomes -0.0. An integer is
            // subtracted from 0 with wrapping, which leaves the most negative integer unchanged.
            if (v.ex_type == EX_FLT)
                set_float(r, -v.ex_cont.v_flt);
            else
                set_int(r, wrap_sub(0, v.ex_cont.v_long));
            return true;
        // A float operand is truncated first, so the complement of 2.7 is that of 2, which is -3.
        case OP_NOT: set_int(r, ~to_long(v)); return true;
        case OP_LNOT:
            // The float is compared untruncated: 0.5 counts as true and gives 0, while 0.0 and
            // -0.0 both give 1.
            set_int(r, v.ex_type == EX_FLT ? v.ex_cont.v_flt == 0.0 : v.ex_cont.v_long == 0);
            return true;
        default: run_err(x, "ex_eval: bad operator 0x%lx", static_cast<unsigned long>(code)); return false;
    }
}

// The most negative integer divided by -1 does not fit in 64 bits, so a divisor of -1 becomes a
// wrapping negation. The caller must rule out r == 0. Other quotients truncate toward zero: -7 / 2
// is -3.
std::int64_t int_divide(std::int64_t l, std::int64_t r) { return r == -1 ? wrap_sub(0, l) : l / r; }
// Dividing by -1 leaves no remainder, and answering 0 directly avoids the same overflow. Otherwise
// the sign follows the left operand: -7 % 3 is -1.
std::int64_t int_remainder(std::int64_t l, std::int64_t r) { return r == -1 ? 0 : l % r; }

// Applies a two-operand operator to operands that are both already evaluated. The result type
// follows the operands for arithmetic and comparisons; remainder, logic, bit and shift operators
// give integers.
bool binary(ex_owner *x, long code, const t_ex_ex &l, const t_ex_ex &r, t_ex_ex *res) {
    if (!is_value(l)) {
        run_err(x, "ex_eval(%d): bad left type %ld", op_number(code), l.ex_type);
        return false;
    }
    if (!is_value(r)) {
        run_err(x, "ex_eval(%d): bad right type %ld", op_number(code), r.ex_type);
        return false;
    }
    // One float operand is enough to move arithmetic and comparisons to doubles.
    const bool ints = is_int(l) && is_int(r);
    // These two are meaningful only when ints is true; for a float operand v_long is not its
    // value, so the other branches go through to_double or to_long.
    const std::int64_t li = l.ex_cont.v_long, ri = r.ex_cont.v_long;
    switch (code) {
        case OP_ADD: ints ? set_int(res, wrap_add(li, ri)) : set_float(res, to_double(l) + to_double(r)); return true;
        case OP_SUB: ints ? set_int(res, wrap_sub(li, ri)) : set_float(res, to_double(l) - to_double(r)); return true;
        case OP_MUL: ints ? set_int(res, wrap_mul(li, ri)) : set_float(res, to_double(l) * to_double(r)); return true;
        case OP_DIV:
            if (ints) {
                std::int64_t d = ri;
                // A zero divisor posts an error but does not stop the evaluation: the divisor
                // becomes 1, so 7 / 0 yields 7.
                if (d == 0) {
                    run_err(x, "divide by zero detected");
                    d = 1;
                }
                set_int(res, int_divide(li, d));
            } else {
                double d = to_double(r);
                if (d == 0.0) {
                    // The message depends on the left operand: 7 / 0.0 posts it and yields 7.0,
                    // while 7.5 / 0.0 yields 7.5 silently.
                    if (is_int(l)) run_err(x, "divide by zero detected");
                    d = 1.0;
                }
                set_float(res, to_double(l) / d);
            }
            return true;
        case OP_MOD: {
            // Both sides are truncated before the remainder: 7.9 % 2.5 is 7 % 2, which is 1. The
            // zero test must follow the truncation, because a divisor of 0.5 turns into 0 only
            // then.
            std::int64_t d = to_long(r);
            if (d == 0) {
                run_err(x, "divide by zero detected");
                d = 1;
            }
            set_int(res, int_remainder(to_long(l), d));
            return true;
        }
        case OP_EQ: case OP_NE: case OP_LT: case OP_LE: case OP_GT: case OP_GE: {
            bool truth;
            if (ints) {
                // Integers are compared exactly. Through doubles, 2^53 and 2^53 + 1 would come out
                // equal.
                truth = code == OP_EQ ? li == ri : code == OP_NE ? li != ri : code == OP_LT ? li < ri
                      : code == OP_LE ? li <= ri : code == OP_GT ? li > ri : li >= ri;
                set_int(res, truth);
            } else {
                const double a = to_double(l), b = to_double(r);
                truth = code == OP_EQ ? a == b : code == OP_NE ? a != b : code == OP_LT ? a < b
                      : code == OP_LE ? a <= b : code == OP_GT ? a > b : a >= b;
                // A comparison involving a float answers with a float, so 2 < 2.5 gives 1.0 and
                // not the integer 1.
                set_float(res, truth ? 1.0 : 0.0);
            }
            return true;
        }
        // There is no short cut at this level: ex_eval has evaluated both sides before this runs,
        // including any side effects of the right one. Floats are truncated, so 0.5 && 1 gives 0.
        case OP_LAND: set_int(res, to_long(l) && to_long(r)); return true;
        case OP_LOR: set_int(res, to_long(l) || to_long(r)); return true;
        case OP_AND: set_int(res, to_long(l) & to_long(r)); return true;
        case OP_OR: set_int(res, to_long(l) | to_long(r)); return true;
        case OP_XOR: set_int(res, to_long(l) ^ to_long(r)); return true;
        case OP_SL:
            // Shifting by 64 or more, or by a negative count, is undefined, so only the low six
            // bits of the count are used: 1 << 65 is 1 << 1, which is 2. The unsigned cast lets
            // bits move into and past the sign.
            set_int(res, static_cast<std::int64_t>(static_cast<std::uint64_t>(to_long(l)) << (to_long(r) & 63)));
            return true;
        // The left value stays signed, so the shift keeps the sign: -8 >> 1 is -4.
        case OP_SR: set_int(res, to_long(l) >> (to_long(r) & 63)); return true;
        default: run_err(x, "ex_eval: bad operator 0x%lx", static_cast<unsigned long>(code)); return false;
    }
}

// Fetches the symbol held by an inlet, or null after posting an error. The index counts from 0 and
// must name an existing inlet; the message counts from 1.
symbol *inlet_symbol(ex_owner *x, long index) {
    symbol *s = x->inlets[index].ex_cont.v_sym;
    if (!s) run_err(x, "no string for inlet %ld", index + 1);
    return s;
}

}  // namespace

// Reads one table element. Returns 0 on success and 1 after posting an error, which apply turns
// into its own true or false.
long qor_ex_tab(ex_owner *x, symbol *name, const t_ex_ex *index, t_ex_ex *result) {
    t_atom_long **handle = nullptr;
    long size = 0;
    if (table_get(name, &handle, &size) != 0) {
        set_int(result, 0);
        run_err(x, "no such table \"%s\"", name->name);
        return 1;
    }
    const t_atom_long *data = handle ? *handle : nullptr;
    // An empty table reads as 0 without an error, whatever the type of the index. Leaving here
    // also keeps wrap from dividing by zero.
    if (size <= 0 || !data) {
        set_int(result, 0);
        return 0;
    }
    // Indexes wrap into the table from either side.
    auto wrap = [size](std::int64_t i) { return static_cast<long>(((i % size) + size) % size); };
    if (index->ex_type == EX_INT) {
        // The integer -1 is tested before wrapping and yields the table's name as a symbol, which
        // functions such as size or store can take. Other negative integers wrap: with 4 elements,
        // -2 reads element 2.
        if (index->ex_cont.v_long == -1) {
            result->ex_type = EX_SYM;
            result->ex_cont.v_sym = name;
        } else
            set_int(result, data[wrap(index->ex_cont.v_long)]);
        return 0;
    }
    if (index->ex_type == EX_FLT) {
        const double f = index->ex_cont.v_flt;
        const std::int64_t whole = trunc_to_long(f);
        const long i = wrap(whole);
        std::int64_t value = data[i];
        // The last element has no right neighbour and is returned as it is; without this test
        // data[i + 1] would read past the end.
        if (i + 1 < size) {
            // Between two elements: the fraction of their difference, element
            // i minus element i+1, in single precision.
            const auto d = static_cast<float>(static_cast<double>(data[i]) - static_cast<double>(data[i + 1]));
            double fraction = f - std::trunc(f);
            // For an infinite index f - trunc(f) is not a number, so the fraction is taken as 0.
            if (!std::isfinite(fraction)) fraction = 0.0;
            value = wrap_add(value, trunc_to_long(static_cast<double>(d) * fraction));
        }
        set_int(result, value);
        return 0;
    }
    run_err(x, "bad argument for table \"%s\"", name->name);
    return 1;
}

namespace {

using qor::objects::work_stack;

// An operator, function call or table access waiting for its operands.
struct pending {
    const ex_node *node;
    symbol *table;     // the table's name, for a table access
    // Counting operands from base keeps nested nodes apart: a node sees only the values pushed
    // after it began waiting.
    std::size_t base;  // where its operands begin on the value stack
    long wanted;       // how many operands it takes
};

// Arguments are copied into a local array, so a function may overwrite them without touching the
// value stack. The array holds kMaxArgs entries, so f_argc must have been checked before, as
// ex_eval does.
void call_function(ex_owner *x, const ex_node *node, const t_ex_ex *operands, t_ex_ex *result) {
    const auto *f = static_cast<const t_ex_func *>(node->v.ex_cont.v_ptr);
    t_ex_ex args[kMaxArgs] = {};
    std::copy(operands, operands + f->f_argc, args);
    // A function that writes no result thus yields the integer 0.
    set_int(result, 0);
    // An fowner selects the signature that takes the owner first. f_func must really have the type
    // it is cast to, because calling through another type is undefined.
    if (node->fowner)
        reinterpret_cast<t_ex_ownerfn>(reinterpret_cast<void (*)()>(f->f_func))(node->fowner, f->f_argc, args, result,
                                                                                x->source);
    else
        reinterpret_cast<t_ex_builtin>(reinterpret_cast<void (*)()>(f->f_func))(f->f_argc, args, result, x->source);
}

// The waiting node applied to its operands: false after posting an error.
bool apply(ex_owner *x, const pending &p, const t_ex_ex *operands, t_ex_ex *result) {
    switch (p.node->v.ex_type) {
        case EX_TBL: case EX_SI: return qor_ex_tab(x, p.table, &operands[0], result) == 0;
        case EX_FUNC: call_function(x, p.node, operands, result); return true;
        default: {
            const long code = p.node->v.ex_cont.v_long;
            if (op_is_unary(code)) return unary(x, code, operands[0], result);
            return binary(x, code, operands[0], operands[1], result);
        }
    }
}

}  // namespace

// The prefix form is walked from left to right: an operator, a function call
// or a table access waits on a stack of its own until its operands are
// evaluated (left before right, arguments in order), so that neither a long
// chain of operators nor deep nesting uses the thread's stack.
const ex_node *ex_eval(ex_owner *x, const ex_node *node, t_ex_ex *result) {
    work_stack<pending, 32> waiting;
    work_stack<t_ex_ex, 64> values;
    for (;;) {
        // The node begins a subexpression whose value is wanted.
        const t_ex_ex &n = node->v;
        // The expression ended while something still waits. The number posted is 2 when an
        // operator already has its left operand and 1 otherwise. With nothing waiting, EX_END
        // falls to the unexpected-type error below.
        if (n.ex_type == EX_END && !waiting.empty()) {
            const pending &p = waiting.back();
            const bool right = p.node->v.ex_type == EX_OP && values.size() > p.base;
            run_err(x, "ex_eval: not enough nodes %d\n", right ? 2 : 1);
            return nullptr;
        }
        t_ex_ex v{};
        switch (n.ex_type) {
            case EX_INT: case EX_FLT: case EX_SYM: v = n; break;
            // The field is read without looking at the inlet's type, so an inlet used this way
            // must already hold an integer; the float case below likewise needs a float.
            case EX_II: set_int(&v, x->inlets[n.ex_cont.v_long].ex_cont.v_long); break;
            case EX_FI: set_float(&v, x->inlets[n.ex_cont.v_long].ex_cont.v_flt); break;
            case EX_VSYM: {
                symbol *s = inlet_symbol(x, n.ex_cont.v_long);
                if (!s) return nullptr;
                v.ex_type = EX_SYM;
                v.ex_cont.v_sym = s;
                break;
            }
            case EX_TBL: case EX_SI: {
                symbol *name = n.ex_type == EX_TBL ? n.ex_cont.v_sym : inlet_symbol(x, n.ex_cont.v_long);
                if (!name) return nullptr;
                // The name is resolved before the index is evaluated and kept in the entry. node
                // moves on to the index, while n still refers to the table node.
                waiting.push_back(pending{node++, name, values.size(), 1});
                continue;
            }
            case EX_FUNC: {
                const long argc = static_cast<const t_ex_func *>(n.ex_cont.v_ptr)->f_argc;
                // This check protects the fixed argument array in call_function and must come
                // before the node is queued or called.
                if (argc > kMaxArgs || argc < 0) {
                    run_err(x, "eval_func: asking too many arguments");
                    return nullptr;
                }
                // A function without arguments is called at once. If it waited, the completion
                // test below would run only after a push and would take a value belonging to
                // another node.
                if (argc > 0) {
                    waiting.push_back(pending{node++, nullptr, values.size(), argc});
                    continue;
                }
                call_function(x, node, nullptr, &v);
                break;
            }
            case EX_OP:
                waiting.push_back(pending{node++, nullptr, values.size(), op_is_unary(n.ex_cont.v_long) ? 1 : 2});
                continue;
            default:
                run_err(x, "ex_eval: unexpected type %d", static_cast<int>(n.ex_type));
                return nullptr;
        }
        ++node;
        // The value is an operand of what waits last; it completes it or
        // waits for the next one.
        for (;;) {
            // With nothing waiting, v is the value of the whole expression, and the returned
            // pointer is the node just after it. Null is returned on an error.
            if (waiting.empty()) {
                *result = v;
                return node;
            }
            values.push_back(v);
            const pending p = waiting.back();
            // For 2 + 3 * 4 the nodes are + 2 * 3 4. The + waits at base 0 and the * at base 1.
            // After 3 and 4 the * has two operands and gives 12, which is pushed beside 2 and
            // completes the + with 14.
            if (static_cast<long>(values.size() - p.base) < p.wanted) break;
            // The result goes into v, outside the stack, so the operands stay intact while it is
            // written. They must lie side by side from p.base, since call_function copies them as
            // one run.
            if (!apply(x, p, values.at(p.base), &v)) return nullptr;
            // The operands are dropped only after use, and the entry is popped so that the next
            // round offers v to the node that waits outside it.
            values.shrink_to(p.base);
            waiting.pop_back();
        }
    }
}

}  // namespace qor::expr
