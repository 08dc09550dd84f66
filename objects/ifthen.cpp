// "if": tests a condition over up to nine inputs and sends the message of its
// "then" or "else" branch, with the inputs put into the message's $i, $f and
// $s placeholders. A branch led by "out2" leaves the right outlet, one led by
// "send" goes to a named receiver.
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "objects/builtin_classes.h"
#include "objects/ops_common.h"

using namespace qor::ops;

namespace {

constexpr int kInputs = 9;

enum input_type : char { type_none = 0, type_int = 1, type_float = 2, type_symbol = 3, type_signal = 4 };
enum branch_kind { branch_plain, branch_out2, branch_send };

struct t_if {
    object ob;
    object *condition;
    t_binbuf *then_msg;
    void *then_out;
    t_binbuf *else_msg;  // none without "else"
    void *else_out;
    atom result;
    long count;
    char types[kInputs];
    atom inputs[kInputs];
};

qorclass *g_if = nullptr;

bool is_word(const atom &a, const char *w) { return a.type == ATOM_SYM && a.value.w_sym == gensym(w); }

// The branch's kind; its atoms become the message, placeholders replaced.
branch_kind build_branch(t_if *x, long argc, const atom *argv, t_binbuf **out) {
    branch_kind kind = branch_plain;
    std::vector<atom> atoms(argv, argv + argc);
    if (!atoms.empty() && is_word(atoms[0], "out2")) {
        kind = branch_out2;
        atoms.erase(atoms.begin());
    } else if (!atoms.empty() && is_word(atoms[0], "send")) {
        kind = branch_send;
        atoms[0].type = ATOM_SEMI;
        atoms[0].value.w_long = 0;
    }
    for (atom &a : atoms) {
        if (a.type != ATOM_SYM || !a.value.w_sym) continue;
        const char *t = a.value.w_sym->name;
        if (t[0] != '$' || (t[1] != 'i' && t[1] != 'f' && t[1] != 's') || t[2] < '1' || t[2] > '9') continue;
        const int k = t[2] - '0';
        if (x->types[k - 1] == type_none)
            x->types[k - 1] = t[1] == 'i' ? type_int : (t[1] == 'f' ? type_float : type_symbol);
        if (k > x->count) x->count = k;
        a.type = ATOM_DOLLAR;
        a.value.w_long = k;
    }
    *out = binbuf_new();
    if (!atoms.empty()) binbuf_append(*out, nullptr, static_cast<short>(atoms.size()), atoms.data());
    return kind;
}

// Stores atoms into the inputs from position p on, converting numbers to
// the declared type; an atom of another type is reported and skipped.
void store_atoms(t_if *x, long p, long argc, const atom *argv) {
    for (long i = 0; i < argc && p < kInputs; ++i, ++p) {
        const atom &a = argv[i];
        const char t = x->types[p];
        if (t == type_none || t == a.type)
            x->inputs[p] = a;
        else if (t == type_int && a.type == ATOM_FLOAT)
            atom_setlong(&x->inputs[p], trunc_long(a.value.w_float));
        else if (t == type_float && a.type == ATOM_LONG)
            atom_setfloat(&x->inputs[p], static_cast<double>(a.value.w_long));
        else
            object_error(&x->ob, "type conflict, %d, if %d, in %d", static_cast<int>(p), static_cast<int>(t),
                         static_cast<int>(a.type));
    }
}

void if_eval(t_if *x) {
    atom r;
    if (!expr_eval(x->condition, kInputs, x->inputs, &r)) return;
    x->result = r;
    // Any set bit counts as true: -0.0 and every symbol take "then".
    const bool yes = r.value.w_long != 0;
    t_binbuf *msg = yes ? x->then_msg : x->else_msg;
    if (!msg) return;
    binbuf_eval_dynamic(msg, kInputs, x->inputs, static_cast<object *>(yes ? x->then_out : x->else_out), 0);
}

void if_int(t_if *x, t_atom_long n) {
    switch (x->types[0]) {
        case type_none: case type_int: atom_setlong(&x->inputs[0], n); break;
        case type_float: atom_setfloat(&x->inputs[0], static_cast<double>(n)); break;
        default: break;
    }
    if_eval(x);
}

void if_float(t_if *x, double f) {
    switch (x->types[0]) {
        case type_none: case type_float: atom_setfloat(&x->inputs[0], f); break;
        case type_int: atom_setlong(&x->inputs[0], trunc_long(f)); break;
        default: break;
    }
    if_eval(x);
}

void if_bang(t_if *x) { if_eval(x); }

void if_symbol(t_if *x, symbol *, long argc, atom *argv) {
    store_atoms(x, 0, argc, argv);
    if_eval(x);
}

void if_set(t_if *x, symbol *, long argc, atom *argv) { store_atoms(x, 0, argc, argv); }

template <int K>
void if_in(t_if *x, t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    store_atoms(x, K, 1, &a);
}
template <int K>
void if_ft(t_if *x, double f) {
    atom a;
    atom_setfloat(&a, f);
    store_atoms(x, K, 1, &a);
}
template <int K>
void if_sm(t_if *x, symbol *, long argc, atom *argv) {
    store_atoms(x, K, argc > 0 ? 1 : 0, argv);
}

void if_assist(t_if *, void *, long m, long a, char *s) {
    if (!s) return;
    if (m == assist_inlet)
        std::snprintf(s, kAssistMax, "int = $i%ld, float = $f%ld", a + 1, a + 1);
    else if (a == 0)
        std::snprintf(s, kAssistMax, " Message Following \"then\" or \"else\"");
    else
        std::snprintf(s, kAssistMax, " Message if \"out2\" Follows then or else");
}

void if_free(t_if *x) {
    if (x->condition) object_free(x->condition);
    if (x->then_msg) object_free(x->then_msg);
    if (x->else_msg) object_free(x->else_msg);
}

void *if_new(symbol *, long argc, atom *argv) {
    if (!argv) argc = 0;
    long then_at = -1;
    for (long i = 0; i < argc && then_at < 0; ++i)
        if (is_word(argv[i], "then")) then_at = i;
    if (then_at < 0) {
        object_error(box_being_made(), "if: missing then");
        return nullptr;
    }
    atom kinds[kInputs] = {};
    object *condition = expr_new(then_at, argv, kinds);
    if (!condition) return nullptr;
    auto *x = static_cast<t_if *>(object_alloc(g_if));
    if (!x) {
        object_free(condition);
        return nullptr;
    }
    x->condition = condition;
    x->count = 1;
    for (int k = 0; k < kInputs; ++k) {
        x->types[k] = static_cast<char>(kinds[k].type);
        if (x->types[k] == type_float)
            atom_setfloat(&x->inputs[k], 0);
        else if (x->types[k] == type_none || x->types[k] == type_int)
            atom_setlong(&x->inputs[k], 0);
        if (k >= 1 && x->types[k] != type_none) x->count = k + 1;
    }
    long else_at = -1;
    for (long i = then_at + 1; i < argc && else_at < 0; ++i)
        if (is_word(argv[i], "else")) else_at = i;
    const long then_end = else_at < 0 ? argc : else_at;
    const branch_kind then_kind = build_branch(x, then_end - then_at - 1, argv + then_at + 1, &x->then_msg);
    branch_kind else_kind = branch_send;
    if (else_at >= 0) else_kind = build_branch(x, argc - else_at - 1, argv + else_at + 1, &x->else_msg);
    const bool has_else = else_at >= 0;
    const bool out2 = then_kind == branch_out2 || (has_else && else_kind == branch_out2);
    const bool plain = then_kind == branch_plain || (has_else && else_kind == branch_plain);
    void *right = nullptr, *left = nullptr;
    if (out2) {
        right = outlet_new(x, nullptr);
        left = outlet_new(x, nullptr);
    } else if (plain) {
        left = outlet_new(x, nullptr);
    }
    auto target = [&](branch_kind k) { return k == branch_out2 ? right : (k == branch_plain ? left : nullptr); };
    x->then_out = target(then_kind);
    x->else_out = has_else ? target(else_kind) : nullptr;
    for (long k = x->count; k >= 2; --k) {
        const short n = static_cast<short>(k - 1);
        switch (x->types[k - 1]) {
            case type_none: case type_int: intin(x, n); break;
            case type_float: floatin(x, n); break;
            case type_symbol: {
                char sel[16];
                std::snprintf(sel, sizeof sel, "sm%d", static_cast<int>(n));
                c_inlet_new(&x->ob, x, gensym("symbol"), gensym(sel));
                break;
            }
            default: break;  // signal inputs have no inlet
        }
    }
    return x;
}

template <int... K>
void add_input_methods(qorclass *c, std::integer_sequence<int, K...>) {
    char name[16];
    auto add = [&](method m, const char *prefix, int k, short type) {
        std::snprintf(name, sizeof name, "%s%d", prefix, k);
        class_addmethod(c, m, name, type, 0);
    };
    (add(as_method(if_in<K + 1>), "in", K + 1, ARG_LONG), ...);
    (add(as_method(if_ft<K + 1>), "ft", K + 1, ARG_FLOAT), ...);
}
template <int... K>
void add_symbol_methods(qorclass *c, std::integer_sequence<int, K...>) {
    char name[16];
    auto add = [&](method m, int k) {
        std::snprintf(name, sizeof name, "sm%d", k);
        class_addmethod(c, m, name, ARG_ATOMS, 0);
    };
    (add(as_method(if_sm<K + 1>), K + 1), ...);
}

}  // namespace

extern "C" void ifthen_initclass(void) {
    static bool done = false;
    if (done) return;
    done = true;
    qorclass *c = class_new("if", as_method(if_new), as_method(if_free), sizeof(t_if), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(if_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(if_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(if_bang), "bang", 0);
    class_addmethod(c, as_method(if_symbol), "symbol", ARG_ATOMS, 0);
    add_input_methods(c, std::make_integer_sequence<int, kInputs>{});
    add_symbol_methods(c, std::make_integer_sequence<int, kInputs - 1>{});
    class_addmethod(c, as_method(if_set), "set", ARG_ATOMS, 0);
    class_addmethod(c, as_method(if_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(stdinletinfo), "inletinfo", ARG_DIRECT, 0);
    g_if = c;
    class_register(gensym("box"), c);
}
