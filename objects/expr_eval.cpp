// Evaluating a parsed expression against its owner's inlet values: the
// integer and float rules of the operators and the access to named tables.
// Integer arithmetic wraps at 64 bits and never divides the most negative
// integer by -1; floats become integers by truncation, saturating at the
// 64-bit range (not a number gives 0).
#include <cmath>
#include <cstdint>
#include <limits>

#include "kernel/foundation/atoms.h"
#include "objects/expr_lang.h"

namespace qor::expr {

std::int64_t trunc_to_long(double f) { return qor::kernel::saturate_to_long(f); }

std::int64_t to_long(const t_ex_ex &v) {
    return v.ex_type == EX_FLT ? trunc_to_long(v.ex_cont.v_flt) : v.ex_cont.v_long;
}

double to_double(const t_ex_ex &v) {
    return v.ex_type == EX_FLT ? v.ex_cont.v_flt : static_cast<double>(v.ex_cont.v_long);
}

namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// A symbol takes part in arithmetic with its word, as an integer.
bool is_int(const t_ex_ex &v) { return v.ex_type == EX_INT || v.ex_type == EX_SYM; }
bool is_value(const t_ex_ex &v) { return v.ex_type == EX_INT || v.ex_type == EX_FLT || v.ex_type == EX_SYM; }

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

bool unary(ex_owner *x, long code, const t_ex_ex &v, t_ex_ex *r) {
    if (!is_value(v)) {
        run_err(x, "ex_eval(%d): bad left type %ld", op_number(code), v.ex_type);
        return false;
    }
    switch (code) {
        case OP_NEG:
            if (v.ex_type == EX_FLT)
                set_float(r, -v.ex_cont.v_flt);
            else
                set_int(r, wrap_sub(0, v.ex_cont.v_long));
            return true;
        case OP_NOT: set_int(r, ~to_long(v)); return true;
        case OP_LNOT:
            set_int(r, v.ex_type == EX_FLT ? v.ex_cont.v_flt == 0.0 : v.ex_cont.v_long == 0);
            return true;
        default: run_err(x, "ex_eval: bad operator 0x%lx", static_cast<unsigned long>(code)); return false;
    }
}

std::int64_t int_divide(std::int64_t l, std::int64_t r) { return r == -1 ? wrap_sub(0, l) : l / r; }
std::int64_t int_remainder(std::int64_t l, std::int64_t r) { return r == -1 ? 0 : l % r; }

bool binary(ex_owner *x, long code, const t_ex_ex &l, const t_ex_ex &r, t_ex_ex *res) {
    if (!is_value(l)) {
        run_err(x, "ex_eval(%d): bad left type %ld", op_number(code), l.ex_type);
        return false;
    }
    if (!is_value(r)) {
        run_err(x, "ex_eval(%d): bad right type %ld", op_number(code), r.ex_type);
        return false;
    }
    const bool ints = is_int(l) && is_int(r);
    const std::int64_t li = l.ex_cont.v_long, ri = r.ex_cont.v_long;
    switch (code) {
        case OP_ADD: ints ? set_int(res, wrap_add(li, ri)) : set_float(res, to_double(l) + to_double(r)); return true;
        case OP_SUB: ints ? set_int(res, wrap_sub(li, ri)) : set_float(res, to_double(l) - to_double(r)); return true;
        case OP_MUL: ints ? set_int(res, wrap_mul(li, ri)) : set_float(res, to_double(l) * to_double(r)); return true;
        case OP_DIV:
            if (ints) {
                std::int64_t d = ri;
                if (d == 0) {
                    run_err(x, "divide by zero detected");
                    d = 1;
                }
                set_int(res, int_divide(li, d));
            } else {
                double d = to_double(r);
                if (d == 0.0) {
                    if (is_int(l)) run_err(x, "divide by zero detected");
                    d = 1.0;
                }
                set_float(res, to_double(l) / d);
            }
            return true;
        case OP_MOD: {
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
                truth = code == OP_EQ ? li == ri : code == OP_NE ? li != ri : code == OP_LT ? li < ri
                      : code == OP_LE ? li <= ri : code == OP_GT ? li > ri : li >= ri;
                set_int(res, truth);
            } else {
                const double a = to_double(l), b = to_double(r);
                truth = code == OP_EQ ? a == b : code == OP_NE ? a != b : code == OP_LT ? a < b
                      : code == OP_LE ? a <= b : code == OP_GT ? a > b : a >= b;
                set_float(res, truth ? 1.0 : 0.0);
            }
            return true;
        }
        case OP_LAND: set_int(res, to_long(l) && to_long(r)); return true;
        case OP_LOR: set_int(res, to_long(l) || to_long(r)); return true;
        case OP_AND: set_int(res, to_long(l) & to_long(r)); return true;
        case OP_OR: set_int(res, to_long(l) | to_long(r)); return true;
        case OP_XOR: set_int(res, to_long(l) ^ to_long(r)); return true;
        case OP_SL:
            set_int(res, static_cast<std::int64_t>(static_cast<std::uint64_t>(to_long(l)) << (to_long(r) & 63)));
            return true;
        case OP_SR: set_int(res, to_long(l) >> (to_long(r) & 63)); return true;
        default: run_err(x, "ex_eval: bad operator 0x%lx", static_cast<unsigned long>(code)); return false;
    }
}

// The node's operand: null after posting "not enough nodes" when the list
// ends first.
const ex_node *operand(ex_owner *x, const ex_node *node, t_ex_ex *v, int which, int depth) {
    if (node->v.ex_type == EX_END) {
        run_err(x, "ex_eval: not enough nodes %d\n", which);
        return nullptr;
    }
    return ex_eval(x, node, v, depth);
}

symbol *inlet_symbol(ex_owner *x, long index) {
    symbol *s = x->inlets[index].ex_cont.v_sym;
    if (!s) run_err(x, "no string for inlet %ld", index + 1);
    return s;
}

}  // namespace

long qor_ex_tab(ex_owner *x, symbol *name, const t_ex_ex *index, t_ex_ex *result) {
    t_atom_long **handle = nullptr;
    long size = 0;
    if (table_get(name, &handle, &size) != 0) {
        set_int(result, 0);
        run_err(x, "no such table \"%s\"", name->name);
        return 1;
    }
    const t_atom_long *data = handle ? *handle : nullptr;
    if (size <= 0 || !data) {
        set_int(result, 0);
        return 0;
    }
    // Indexes wrap into the table from either side.
    auto wrap = [size](std::int64_t i) { return static_cast<long>(((i % size) + size) % size); };
    if (index->ex_type == EX_INT) {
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
        if (i + 1 < size) {
            // Between two elements: the fraction of their difference, element
            // i minus element i+1, in single precision.
            const auto d = static_cast<float>(static_cast<double>(data[i]) - static_cast<double>(data[i + 1]));
            double fraction = f - std::trunc(f);
            if (!std::isfinite(fraction)) fraction = 0.0;
            value = wrap_add(value, trunc_to_long(static_cast<double>(d) * fraction));
        }
        set_int(result, value);
        return 0;
    }
    run_err(x, "bad argument for table \"%s\"", name->name);
    return 1;
}

const ex_node *ex_eval(ex_owner *x, const ex_node *node, t_ex_ex *result, int depth) {
    if (depth > kMaxDepth) {
        run_err(x, "expression nested too deeply (more than %d levels)", kMaxDepth);
        return nullptr;
    }
    const t_ex_ex &v = node->v;
    switch (v.ex_type) {
        case EX_INT: case EX_FLT: case EX_SYM:
            *result = v;
            return node + 1;
        case EX_II: set_int(result, x->inlets[v.ex_cont.v_long].ex_cont.v_long); return node + 1;
        case EX_FI: set_float(result, x->inlets[v.ex_cont.v_long].ex_cont.v_flt); return node + 1;
        case EX_VSYM: {
            symbol *s = inlet_symbol(x, v.ex_cont.v_long);
            if (!s) return nullptr;
            result->ex_type = EX_SYM;
            result->ex_cont.v_sym = s;
            return node + 1;
        }
        case EX_TBL: case EX_SI: {
            symbol *name = v.ex_type == EX_TBL ? v.ex_cont.v_sym : inlet_symbol(x, v.ex_cont.v_long);
            if (!name) return nullptr;
            t_ex_ex index{};
            const ex_node *next = operand(x, node + 1, &index, 1, depth + 1);
            if (!next || qor_ex_tab(x, name, &index, result)) return nullptr;
            return next;
        }
        case EX_FUNC: {
            const auto *f = static_cast<const t_ex_func *>(v.ex_cont.v_ptr);
            if (f->f_argc > kMaxArgs || f->f_argc < 0) {
                run_err(x, "eval_func: asking too many arguments");
                return nullptr;
            }
            t_ex_ex args[kMaxArgs] = {};
            const ex_node *next = node + 1;
            for (long i = 0; i < f->f_argc; ++i) {
                next = operand(x, next, &args[i], 1, depth + 1);
                if (!next) return nullptr;
            }
            set_int(result, 0);
            if (node->fowner)
                reinterpret_cast<t_ex_ownerfn>(reinterpret_cast<void (*)()>(f->f_func))(node->fowner, f->f_argc, args,
                                                                                        result, x->source);
            else
                reinterpret_cast<t_ex_builtin>(reinterpret_cast<void (*)()>(f->f_func))(f->f_argc, args, result,
                                                                                        x->source);
            return next;
        }
        case EX_OP: {
            const long code = v.ex_cont.v_long;
            t_ex_ex l{}, r{};
            const ex_node *next = operand(x, node + 1, &l, 1, depth + 1);
            if (!next) return nullptr;
            if (op_is_unary(code)) return unary(x, code, l, result) ? next : nullptr;
            next = operand(x, next, &r, 2, depth + 1);
            if (!next) return nullptr;
            return binary(x, code, l, r, result) ? next : nullptr;
        }
        default:
            run_err(x, "ex_eval: unexpected type %d", static_cast<int>(v.ex_type));
            return nullptr;
    }
}

}  // namespace qor::expr
