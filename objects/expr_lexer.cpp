// Cutting an expression text into tokens. Every parse reads its own text
// through its own lexer, so several threads may parse at once.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "objects/expr_lang.h"

namespace qor::expr {

// Cuts an expression from left to right into typed tokens: ex_lex calls getoken until the end
// token arrives, and getoken hands inlet variables, quoted names and numbers to helpers. The
// lexer's cursor is the one position they share, and a finished token leaves it just past its own
// text. Reading an inlet variable also records that inlet's type in the owner, so lexing changes
// more than the token list. Failures are posted through run_err and passed up as 1, null or false.
// Names, brackets and minus signs leave here unresolved, for ex_match to settle.
void run_err(ex_owner *x, const char *fmt, ...) {
    // 256 characters and the terminator; vsnprintf cuts off what does not fit.
    char buf[257];
    va_list args;
    va_start(args, fmt);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::vsnprintf(buf, sizeof buf, fmt, args);
#pragma GCC diagnostic pop
    va_end(args);
    // The finished text goes through "%s", since it may quote the expression, where "%" is an
    // operator and must not be read as a format again.
    object_error(x ? x->source : nullptr, "%s", buf);
}

namespace {

// Letters only: callers test for decimal digits first.
bool is_hex_letter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The cast matters because isalpha is undefined for negative char values, which bytes above 127
// can be.
bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '#'; }
bool is_name_char(char c) { return is_name_start(c) || std::isdigit(static_cast<unsigned char>(c)); }

void set_op(ex_node *t, long op) {
    t->v.ex_type = EX_OP;
    t->v.ex_cont.v_long = op;
}

// An operator of one or two characters: `two` when the second character is
// `second`, else `one`.
const char *op_pair(const char *p, char second, long two, long one, ex_node *t) {
    // p[0] is never the terminator here, so p[1] is at worst the terminator itself, which matches
    // no second character.
    if (p[1] == second) {
        set_op(t, two);
        return p + 2;
    }
    set_op(t, one);
    return p + 1;
}

// "<" or ">" at p: doubled a shift, followed by "=" an inclusive comparison.
const char *comparison(const char *p, long shift, long inclusive, long strict, ex_node *t) {
    // Doubling is tested first: "<<" is one shift, "<=" goes on to op_pair, and "<<=" yields a
    // shift and leaves "=" for the next token.
    if (p[1] == p[0]) {
        set_op(t, shift);
        return p + 2;
    }
    return op_pair(p, '=', inclusive, strict, t);
}

// Records the type of inlet n (zero-based) or reports a second type.
bool record_inlet(ex_owner *x, long n, long type, const char *text) {
    // Type 0 means the inlet has not been used yet. "$i1 + $i1" passes, while "$i1 + $f1" is
    // refused at the second variable.
    t_ex_ex &in = x->inlets[n];
    if (in.ex_type == 0) {
        in.ex_type = type;
        return true;
    }
    if (in.ex_type != type) {
        run_err(x, "inlets can only have one type: %s", text);
        return false;
    }
    return true;
}

// "$" followed by the type letter and the inlet number, at p.
int inlet_variable(lexer &lx, ex_node *t) {
    const char *start = lx.cur;
    const char *p = start + 1;
    long type;
    switch (*p) {
        case 'i': case 'I': type = EX_II; break;
        case 'f': case 'F': type = EX_FI; break;
        case 's': case 'S': type = EX_SI; break;
        case '~': type = EX_VI; break;
        default: run_err(lx.owner, "syntax error %s", start); return 1;
    }
    ++p;
    // Without this test a bare "$i" would reach atoif and be reported as a bad number instead of a
    // bad variable.
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
        run_err(lx.owner, "syntax error %s", start);
        return 1;
    }
    t_ex_ex number{};
    const char *after = atoif(lx.owner, p, &number);
    if (!after) return 1;
    if (number.ex_type != EX_INT) {
        run_err(lx.owner, "syntax error %s", start);
        return 1;
    }
    const std::int64_t n = number.ex_cont.v_long;
    // Compared as 64 bits, before any narrowing. A huge number such as 0x8000000000000000 arrives
    // negative and fails the lower bound.
    if (n < 1 || n > kInlets) {
        run_err(lx.owner, "inlet out of range: %s", start);
        return 1;
    }
    if (!record_inlet(lx.owner, n - 1, type, start)) return 1;
    t->v.ex_type = type;
    // Stored zero-based, as an index into the owner's inlets: $i3 holds 2.
    t->v.ex_cont.v_long = n - 1;
    lx.cur = after;
    return 0;
}

void skip_blanks(lexer &lx) {
    while (*lx.cur == ' ' || *lx.cur == '\t') ++lx.cur;
}

// A quoted name or $sN; the opening quote is at the cursor.
int quoted_symbol(lexer &lx, ex_node *t) {
    const char *start = lx.cur;
    ++lx.cur;
    skip_blanks(lx);
    // Tested before getoken is called, because a quote here would make it enter this function
    // again. With quotes ruled out, the nesting stops at one level.
    if (*lx.cur == '"') {
        run_err(lx.owner, "empty symbol: %s", start);
        return 1;
    }
    ex_node inner{};
    if (getoken(lx, &inner)) return 1;
    // The index is already zero-based and the inlet already recorded as a symbol: "$s2" in quotes
    // becomes EX_VSYM holding 1.
    if (inner.v.ex_type == EX_SI) {
        t->v.ex_type = EX_VSYM;
        t->v.ex_cont.v_long = inner.v.ex_cont.v_long;
    } else if (inner.v.ex_type == EX_STR) {
        t->v.ex_type = EX_SYM;
        t->v.ex_cont.v_sym = inner.v.ex_cont.v_sym;
    } else {
        run_err(lx.owner, "bad symbol name: %s", start);
        return 1;
    }
    skip_blanks(lx);
    // Just one token fits between the quotes, so a name with a blank or a dot inside it ends up
    // here.
    if (*lx.cur != '"') {
        run_err(lx.owner, "missing '\"'");
        return 1;
    }
    ++lx.cur;
    return 0;
}

// Numbers longer than the reader takes are refused.
bool too_long(ex_owner *x, const char *text, const char *end) {
    if (static_cast<std::size_t>(end - text) <= kMaxNumberText) return false;
    run_err(x, "expr: syntax error %s", text);
    return true;
}

}  // namespace

const char *atoif(ex_owner *x, const char *text, t_ex_ex *value) {
    const char *p = text;
    // An integer is read as the 64-bit word it fits in (0x8000000000000000
    // and 9223372036854775808 are both the most negative integer); one that
    // needs more than 64 bits is refused, never wrapped.
    std::uint64_t n = 0;
    bool too_large = false, any_digit = false;
    const auto accumulate = [&](unsigned base, unsigned digit) {
        // Tested before multiplying, so the check itself cannot overflow. In base 10, n =
        // 1844674407370955161 still takes a 5, giving exactly UINT64_MAX, but a 6 sets the flag.
        // The flag stays set while the scan goes on to find the number's end.
        if (n > (UINT64_MAX - digit) / base) too_large = true;
        n = n * base + digit;
        any_digit = true;
    };
    bool is_float = false;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        for (;; ++p) {
            const char c = *p;
            if (std::isdigit(static_cast<unsigned char>(c)))
                accumulate(16, static_cast<unsigned>(c - '0'));
            else if (is_hex_letter(c))
                accumulate(16, static_cast<unsigned>((c | 0x20) - 'a' + 10));
            else if (c == '.') {
                run_err(x, "expr: syntax error %s", text);
                return nullptr;
            } else
                break;
        }
    } else {
        for (;; ++p) {
            const char c = *p;
            if (std::isdigit(static_cast<unsigned char>(c))) {
                // Digits after the point only prove that there is a digit; strtod computes the
                // value from the text later.
                if (is_float)
                    any_digit = true;
                else
                    accumulate(10, static_cast<unsigned>(c - '0'));
            } else if (c == '.') {
                if (is_float) {
                    run_err(x, "expr: syntax error %s", text);
                    return nullptr;
                }
                is_float = true;
            } else if (is_hex_letter(c)) {
                run_err(x, "expr: syntax error %s", text);  // no exponents: 1e5 is refused
                return nullptr;
            } else
                break;
        }
    }
    // A number has a digit: neither "." nor "0x" alone is one.
    if (!any_digit) {
        run_err(x, "expr: syntax error %s", text);
        return nullptr;
    }
    if (too_long(x, text, p)) return nullptr;
    // Floats return before too_large is looked at, so 99999999999999999999.5 is accepted although
    // its whole part overflows n. "5." and ".5" are floats too.
    if (is_float) {
        const std::string digits(text, p);
        value->ex_type = EX_FLT;
        value->ex_cont.v_flt = std::strtod(digits.c_str(), nullptr);
        return p;
    }
    if (too_large) {
        run_err(x, "expr: integer too large %.*s", static_cast<int>(p - text), text);
        return nullptr;
    }
    value->ex_type = EX_INT;
    // The upper half of the unsigned range turns negative: 0xFFFFFFFFFFFFFFFF becomes -1.
    value->ex_cont.v_long = static_cast<std::int64_t>(n);
    return p;
}

int getoken(lexer &lx, ex_node *t) {
    t->fowner = nullptr;
    if (!lx.cur) {
        run_err(lx.owner, "getoken: expression string not set\n");
        return 1;
    }
    skip_blanks(lx);
    const char *p = lx.cur;
    switch (*p) {
        case '\0':
            // The cursor stays on the terminator, so another call gives the end token again.
            t->v.ex_type = EX_END;
            t->v.ex_cont.v_long = 0;
            return 0;
        case '!': lx.cur = op_pair(p, '=', OP_NE, OP_LNOT, t); return 0;
        case '%': set_op(t, OP_MOD); break;
        case '*': set_op(t, OP_MUL); break;
        case '+': set_op(t, OP_ADD); break;
        case '-': set_op(t, OP_SUB); break;  // the matcher tells negation from subtraction
        case '/': set_op(t, OP_DIV); break;
        case '^': set_op(t, OP_XOR); break;
        case '~': set_op(t, OP_NOT); break;
        case ',': set_op(t, OP_COMMA); break;
        case '(': set_op(t, OP_LP); break;
        case ')': set_op(t, OP_RP); break;
        case '[': set_op(t, OP_LB); break;
        case ']': set_op(t, OP_RB); break;
        case '&': lx.cur = op_pair(p, '&', OP_LAND, OP_AND, t); return 0;
        case '|': lx.cur = op_pair(p, '|', OP_LOR, OP_OR, t); return 0;
        case '<': lx.cur = comparison(p, OP_SL, OP_LE, OP_LT, t); return 0;
        case '>': lx.cur = comparison(p, OP_SR, OP_GE, OP_GT, t); return 0;
        case '=':
            if (p[1] != '=') {
                run_err(lx.owner, " =");
                return 1;
            }
            set_op(t, OP_EQ);
            lx.cur = p + 2;
            return 0;
        case ';': run_err(lx.owner, "expr: ';' not implemented\n"); return 1;
        case '$': return inlet_variable(lx, t);
        case '"': return quoted_symbol(lx, t);
        default:
            if (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.') {
                // A sign is never part of a number: "-5" gives OP_SUB and then 5.
                const char *after = atoif(lx.owner, p, &t->v);
                if (!after) return 1;
                lx.cur = after;
                return 0;
            }
            if (is_name_start(*p)) {
                const char *q = p;
                while (is_name_char(*q)) ++q;
                symbol *s = gensym(std::string(p, q).c_str());
                if (!s) {
                    run_err(lx.owner, "getoken: problms with ex_getsym");
                    return 1;
                }
                t->v.ex_type = EX_STR;
                t->v.ex_cont.v_sym = s;
                lx.cur = q;
                return 0;
            }
            run_err(lx.owner, "syntax error %s", p);
            return 1;
    }
    // Shared by the one-character operators that break out of the switch; the other cases set the
    // cursor themselves.
    lx.cur = p + 1;
    return 0;
}

bool ex_lex(ex_owner *x, const char *text, std::vector<ex_node> &tokens) {
    lexer lx{x, text};
    tokens.clear();
    tokens.reserve(200);
    for (;;) {
        ex_node t{};
        if (getoken(lx, &t)) {
            // A failed call leaves no partial list behind.
            tokens.clear();
            return false;
        }
        // The end token is stored as well: ex_match stops at it, and looks one token past a name
        // without checking the size.
        tokens.push_back(t);
        if (t.v.ex_type == EX_END) return true;
    }
}

}  // namespace qor::expr
