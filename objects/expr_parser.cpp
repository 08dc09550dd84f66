// From tokens to an evaluable expression: the matcher pairs brackets and
// resolves names, the parser rewrites the tokens into prefix order
// (1 + 2 * 3 becomes + 1 * 2 3).
#include <new>
#include <utility>

#include "objects/expr_lang.h"

namespace qor::expr {

const char *op_text(long op) {
    switch (op) {
        case OP_SEMI: return ";";
        case OP_COMMA: return ",";
        case OP_LOR: return "||";
        case OP_LAND: return "&&";
        case OP_OR: return "|";
        case OP_XOR: return "^";
        case OP_AND: return "&";
        case OP_NE: return "!=";
        case OP_EQ: return "==";
        case OP_GE: return ">=";
        case OP_GT: return ">";
        case OP_LE: return "<=";
        case OP_LT: return "<";
        case OP_SR: return ">>";
        case OP_SL: return "<<";
        case OP_SUB: return "-";
        case OP_ADD: return "+";
        case OP_MOD: return "%";
        case OP_DIV: return "/";
        case OP_MUL: return "*";
        case OP_NEG: return "-";
        case OP_NOT: return "~";
        case OP_LNOT: return "!";
        case OP_RB: return "]";
        case OP_LB: return "[";
        case OP_RP: return ")";
        case OP_LP: return "(";
        default: return nullptr;
    }
}

namespace {

bool is_op(const ex_node &t, long op) { return t.v.ex_type == EX_OP && t.v.ex_cont.v_long == op; }

// The function named, from the built-in table or else from the function
// owner (then *supplied is set).
const t_ex_func *find_function(object *fowner, symbol *name, bool *supplied) {
    *supplied = false;
    if (const t_ex_func *f = ex_builtin_find(name->name)) return f;
    if (!fowner) return nullptr;
    *supplied = true;
    symbol *finder = gensym("expr_find_func");
    if (!zgetfn(fowner, finder)) return nullptr;
    return static_cast<const t_ex_func *>(
        object_method_imp(fowner, finder, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

}  // namespace

long ex_match(ex_owner *x, object *fowner, std::vector<ex_node> &tokens, long from, long closing) {
    // The brackets still open, innermost last; each is turned into its group
    // token when its closing one is met.
    std::vector<long> open;
    const auto expected = [&]() -> long {
        if (open.empty()) return closing;
        return is_op(tokens[static_cast<std::size_t>(open.back())], OP_LP) ? OP_RP : OP_RB;
    };
    for (long i = from;; ++i) {
        ex_node &t = tokens[static_cast<std::size_t>(i)];
        switch (t.v.ex_type) {
            case EX_END:
                if (const long want = expected()) {
                    run_err(x, "open %s not matched", want == OP_RP ? "parenthesis" : "bracket");
                    return -1;
                }
                return i;
            case EX_OP: {
                const long op = t.v.ex_cont.v_long;
                if (op == OP_LP || op == OP_LB) {
                    if (static_cast<long>(open.size()) >= kMaxDepth) {
                        run_err(x, "expression nested too deeply (more than %ld levels)", kMaxDepth);
                        return -1;
                    }
                    open.push_back(i);
                } else if (op == OP_RP || op == OP_RB) {
                    const long want = expected();
                    if (op == want) {
                        if (open.empty()) return i;
                        ex_node &opening = tokens[static_cast<std::size_t>(open.back())];
                        opening.v.ex_type = is_op(opening, OP_LP) ? EX_LP : EX_LB;
                        opening.v.ex_cont.v_long = i;
                        open.pop_back();
                    } else if (want) {
                        run_err(x, "parenthesis or brackets not matched");
                        return -1;
                    }
                    // A stray closing one at the top level is left to the parser.
                } else if (op == OP_SUB) {
                    // Negation at the start of the list or of a group (after its
                    // opening bracket, still an operator here), or after an
                    // operator other than a closing bracket.
                    const ex_node *before = i > from ? &tokens[static_cast<std::size_t>(i - 1)] : nullptr;
                    if (!before || (before->v.ex_type == EX_OP && !is_op(*before, OP_RP) && !is_op(*before, OP_RB)))
                        t.v.ex_cont.v_long = OP_NEG;
                }
                break;
            }
            case EX_STR: {
                symbol *name = t.v.ex_cont.v_sym;
                const ex_node &next = tokens[static_cast<std::size_t>(i + 1)];
                if (is_op(next, OP_LP)) {
                    bool supplied;
                    const t_ex_func *f = find_function(fowner, name, &supplied);
                    if (!f) {
                        run_err(x, "function %s not found", name->name);
                        return -1;
                    }
                    t.v.ex_type = EX_FUNC;
                    t.v.ex_cont.v_ptr = const_cast<t_ex_func *>(f);
                    t.fowner = supplied ? fowner : nullptr;
                } else if (is_op(next, OP_LB)) {
                    t.v.ex_type = EX_TBL;
                } else {
                    run_err(x, "bad string \"%s\"", name->name);
                    return -1;
                }
                break;
            }
            case EX_INT: case EX_FLT: case EX_SYM: case EX_VSYM:
            case EX_II: case EX_FI: case EX_SI: case EX_VI:
                break;
            case EX_TBL: case EX_FUNC: case EX_LP: case EX_LB:
                run_err(x, "ex_match: unexpected type, %ld", t.v.ex_type);
                return -1;
            default:
                run_err(x, "ex_match: bad type\n");
                return -1;
        }
    }
}

namespace {

// A piece of the parser's work. The parser keeps its work on a stack of its
// own, so that neither nesting nor the length of an operator chain uses the
// thread's stack.
struct task {
    enum kind_t { LIST, CHECK_ARGS } kind;
    long begin, end;  // LIST: the tokens to parse; CHECK_ARGS: the function token
    long origin;      // the start of the list an error here belongs to (the tokens are posted from it)
    long counter;     // the argument counter to count commas in (LIST) or to check (CHECK_ARGS); -1 none
    long not_unary;   // LIST: the operator whose right side this is, refused when it is unary; 0 none
};

struct parser {
    ex_owner *x;
    const std::vector<ex_node> &tokens;
    std::vector<ex_node> &out;
    long failed_from = -1;  // where the innermost failing list began
    std::vector<task> work{};
    std::vector<long> counters{};  // the argument counters of the function calls met
    // The list being split: where each of its elements begins (and its end),
    // and for every j the element holding the operator that splits its first
    // j elements, or -1.
    std::vector<long> starts{}, lowest{};

    const ex_node &at(long i) const { return tokens[static_cast<std::size_t>(i)]; }
    long close_of(long i) const { return at(i).v.ex_cont.v_long; }

    // One past the element that begins at i: a group, a function call or a
    // table access counts as one element.
    long element_end(long i, long end) const {
        const ex_node &t = at(i);
        long next = i + 1;
        switch (t.v.ex_type) {
            case EX_LP: case EX_LB: next = close_of(i) + 1; break;
            case EX_FUNC:
                if (i + 1 < end && at(i + 1).v.ex_type == EX_LP) next = close_of(i + 1) + 1;
                break;
            case EX_TBL: case EX_SI:
                if (i + 1 < end && at(i + 1).v.ex_type == EX_LB) next = close_of(i + 1) + 1;
                break;
            default: break;
        }
        return next > end ? end : next;
    }

    bool fail(long begin, const char *fmt, const char *arg = nullptr, long n = 0) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
        if (arg)
            run_err(x, fmt, arg, n);
        else
            run_err(x, fmt, n);
#pragma GCC diagnostic pop
        if (failed_from < 0) failed_from = begin;
        return false;
    }

    void schedule(task::kind_t kind, long begin, long end, long origin, long counter, long not_unary = 0) {
        work.push_back(task{kind, begin, end, origin, counter, not_unary});
    }

    bool run(long begin, long end, long *argc) {
        long counter = -1;
        if (argc) {
            counters.push_back(*argc);
            counter = 0;
        }
        schedule(task::LIST, begin, end, begin, counter);
        // Last scheduled, first done: what a list schedules is done before
        // what was scheduled ahead of it.
        while (!work.empty()) {
            const task t = work.back();
            work.pop_back();
            if (!(t.kind == task::LIST ? list(t) : check_args(t))) return false;
        }
        if (argc) *argc = counters[0];
        return true;
    }

    // A list of one element.
    bool single(long begin, long end, long counter) {
        const ex_node &t = at(begin);
        if (end - begin == 1) {
            switch (t.v.ex_type) {
                case EX_INT: case EX_FLT: case EX_II: case EX_FI: case EX_VI:
                    out.push_back(t);
                    return true;
                case EX_SYM: case EX_VSYM:
                    if (counter < 0) return fail(begin, "symbols allowed for functions only");
                    out.push_back(t);
                    return true;
                case EX_FUNC: return fail(begin, "ex_parse: no parenthesis\n");
                case EX_TBL: case EX_SI: return fail(begin, "tables need left bracket");
                case EX_OP:
                    return fail(begin, is_op(t, OP_COMMA) ? "illegal comma" : "missing operand");
                default: return fail(begin, "ex_parse: type = 0x%lx\n", nullptr, t.v.ex_type);
            }
        }
        switch (t.v.ex_type) {
            case EX_FUNC: {
                const auto *f = static_cast<const t_ex_func *>(t.v.ex_cont.v_ptr);
                out.push_back(t);
                if (f->f_argc == 0) return true;  // what the parentheses hold is not read
                const long close = close_of(begin + 1);
                if (close == begin + 2) return fail(begin, "missing argument");
                counters.push_back(0);
                const long arguments = static_cast<long>(counters.size()) - 1;
                schedule(task::CHECK_ARGS, begin, begin, begin, arguments);
                schedule(task::LIST, begin + 2, close, begin + 2, arguments);
                return true;
            }
            case EX_TBL: case EX_SI: {
                out.push_back(t);
                const long close = close_of(begin + 1);
                if (close == begin + 2) return fail(begin, "empty \"%s\"", "[]");
                schedule(task::LIST, begin + 2, close, begin + 2, -1);
                return true;
            }
            case EX_LP: case EX_LB: {
                const long close = close_of(begin);
                if (close == begin + 1) return fail(begin, "empty \"%s\"", t.v.ex_type == EX_LP ? "()" : "[]");
                schedule(task::LIST, begin + 1, close, begin + 1, -1);
                return true;
            }
            default: return fail(begin, "ex_parse: type = 0x%lx\n", nullptr, t.v.ex_type);
        }
    }

    // The function's arguments, counted once they are parsed.
    bool check_args(const task &t) {
        const auto *f = static_cast<const t_ex_func *>(at(t.begin).v.ex_cont.v_ptr);
        if (counters[static_cast<std::size_t>(t.counter)] + 1 != f->f_argc)
            return fail(t.origin, "function \"%s\" needs %ld arguments", f->f_name, f->f_argc);
        return true;
    }

    // Splits a list at its operator of lowest precedence, the rightmost among
    // equals, so that binary operators group to the left: the operator is
    // written, then the elements before it, then those after it. The left
    // side is split in turn here; each right side is scheduled behind it.
    bool list(const task &t) {
        const long begin = t.begin, end = t.end;
        if (op_is_unary(t.not_unary)) return fail(t.origin, "ex_parse: unary operator should be first");
        if (begin >= end) return fail(begin, "missing operand");
        starts.clear();
        lowest.assign(1, -1);
        for (long i = begin; i < end; i = element_end(i, end)) {
            long split = lowest.back();
            const ex_node &e = at(i);
            if (e.v.ex_type == EX_OP &&
                (split < 0 || op_precedence(e.v.ex_cont.v_long) <=
                                  op_precedence(at(starts[static_cast<std::size_t>(split)]).v.ex_cont.v_long)))
                split = static_cast<long>(starts.size());
            starts.push_back(i);
            lowest.push_back(split);
        }
        starts.push_back(end);
        long counter = t.counter;
        for (long count = static_cast<long>(starts.size()) - 1;;) {
            const long stop = starts[static_cast<std::size_t>(count)];  // the end of the first count elements
            if (count == 1) return single(begin, stop, counter);
            const long op_index = lowest[static_cast<std::size_t>(count)];
            if (op_index < 0) return fail(begin, "missing operation");
            const long op_at = starts[static_cast<std::size_t>(op_index)];
            const ex_node &op = at(op_at);
            const long code = op.v.ex_cont.v_long;
            if (count == 2) {
                if (code == OP_COMMA) return fail(begin, "illegal comma");
                if (op_index != 0) return fail(begin, "ex_parse: unary operator should be first");
                if (!op_is_unary(code)) return fail(begin, "not a unary operator");
                out.push_back(op);
                schedule(task::LIST, op_at + 1, stop, op_at + 1, -1);
                return true;
            }
            if (op_index == 0) return fail(begin, "missing operand");
            if (op_at + 1 >= stop) return fail(begin, code == OP_COMMA ? "illegal comma" : "missing operand");
            // Only a bracket left over at the top level can be one here.
            if (op_precedence(code) == op_precedence(OP_LP)) return fail(begin, "missing operation");
            if (code == OP_COMMA) {
                if (counter < 0) return fail(begin, "illegal comma");
                ++counters[static_cast<std::size_t>(counter)];
                schedule(task::LIST, op_at + 1, stop, op_at + 1, counter);
            } else {
                out.push_back(op);
                // A unary operator takes nothing before it ("1 ! 2"): refused
                // once the left side has parsed.
                schedule(task::LIST, op_at + 1, stop, begin, -1, code);
                counter = -1;  // no comma and no symbol on this side of an operator
            }
            count = op_index;
        }
    }
};

void print_token(const ex_node &t) {
    const t_ex_ex &v = t.v;
    switch (v.ex_type) {
        case EX_INT: post("%ld ", v.ex_cont.v_long); break;
        case EX_FLT: post("%f ", v.ex_cont.v_flt); break;
        case EX_OP: {
            const char *text = op_text(v.ex_cont.v_long);
            if (!text)
                post("ex_print: bad op 0x%lx", static_cast<unsigned long>(v.ex_cont.v_long));
            else if (v.ex_cont.v_long == OP_RP || v.ex_cont.v_long == OP_RB)
                post("%s ", text);
            else
                post("%s", text);
            break;
        }
        case EX_STR: post("%s", v.ex_cont.v_sym->name); break;
        case EX_FUNC: post("%s", static_cast<const t_ex_func *>(v.ex_cont.v_ptr)->f_name); break;
        case EX_TBL: post("%s \"%s\"", v.ex_cont.v_sym->name, v.ex_cont.v_sym->name); break;
        case EX_SYM: post("\"%s\" ", v.ex_cont.v_sym->name); break;
        case EX_VSYM: post("\"$s%ld\" ", v.ex_cont.v_long); break;
        case EX_II: post("$i%ld ", v.ex_cont.v_long); break;
        case EX_FI: post("$f%ld ", v.ex_cont.v_long); break;
        case EX_SI: post("$s%ld ", v.ex_cont.v_long); break;
        case EX_VI: post("$~%ld ", v.ex_cont.v_long); break;
        case EX_LP: post("("); break;
        case EX_LB: post("["); break;
        default: post("ex_print: bad type 0x%lx", static_cast<unsigned long>(v.ex_type)); break;
    }
}

}  // namespace

bool ex_parse(ex_owner *x, const std::vector<ex_node> &tokens, long begin, long end, std::vector<ex_node> &out,
              long *argc) {
    parser p{x, tokens, out};
    if (p.run(begin, end, argc)) return true;
    ex_print(tokens, p.failed_from < 0 ? begin : p.failed_from);
    return false;
}

void ex_print(const std::vector<ex_node> &tokens, long from) {
    for (std::size_t i = static_cast<std::size_t>(from); i < tokens.size() && tokens[i].v.ex_type != EX_END; ++i)
        print_token(tokens[i]);
    post("%s", "");
}

long ex_new_owner(ex_owner *x, object *fowner, const char *text) {
    ex_free(x);
    if (!text) {
        run_err(x, "getoken: expression string not set\n");
        return 1;
    }
    std::vector<ex_node> tokens;
    if (!ex_lex(x, text, tokens)) return 1;
    const long end = ex_match(x, fowner, tokens, 0, 0);
    if (end < 0) return 1;
    std::vector<ex_node> out;
    out.reserve(tokens.size());
    if (!ex_parse(x, tokens, 0, end, out, nullptr)) return 1;
    out.push_back(ex_node{});
    x->nodes = new (std::nothrow) ex_node[out.size()];
    if (!x->nodes) {
        run_err(x, "out of memory");
        return 1;
    }
    std::copy(out.begin(), out.end(), x->nodes);
    return 0;
}

void ex_free(ex_owner *x) {
    delete[] x->nodes;
    x->nodes = nullptr;
}

}  // namespace qor::expr
