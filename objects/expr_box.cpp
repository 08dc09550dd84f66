// "expr": evaluates an expression over up to nine inlets and sends the
// result. The same class is the expression holder that other boxes embed
// through expr_new, expr_new_owner and expr_eval (an instance without inlets
// and outlets). Tables are objects of class "tabledata" bound to their names.
#include <charconv>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "kernel/model/object_model.h"
#include "objects/expr_lang.h"

using namespace qor::expr;

namespace {

// Turns creation atoms into text, has it compiled into an ex_owner and evaluates that on demand.
// The type of each inlet slot decides which inlets a box gets and how an incoming number is
// converted. Messages store into the slots; bang, int, float and symbol then evaluate, while "set"
// and the messages of the other inlets only store. An embedded holder has neither inlets nor
// outlet and is driven by expr_eval, which writes its slots from atoms. The class must be
// registered by expr_initclass before a holder is allocated.
struct t_expr {
    object ob;
    void *outlet;  // none in an embedded expression
    // Holds the nodes, the inlet slots and the last result; expr_free releases it through ex_free.
    ex_owner ex;
};

// Null until the class is registered, and after a failed registration; expr_new_owner then returns
// null.
qorclass *g_class = nullptr;

using qor::kernel::as_method;

// The text of the creation atoms: joined by single blanks, symbols as they
// are, no blank before a comma. Floats keep a decimal point so that they stay
// floats.
std::string expr_text(long argc, const atom *argv) {
    std::string text;
    for (long i = 0; argv && i < argc; ++i) {
        const atom &a = argv[i];
        std::string word;
        switch (a.type) {
            case ATOM_LONG: word = std::to_string(a.value.w_long); break;
            case ATOM_FLOAT: {
                char buf[400];
                // The shortest fixed form that reads back as the same value, without an exponent.
                // Even the longest such text of a double fits into 400 characters.
                const auto r = std::to_chars(buf, buf + sizeof buf, a.value.w_float, std::chars_format::fixed);
                word.assign(buf, r.ec == std::errc() ? r.ptr : buf);
                // 2.0 is written as "2" and becomes "2.", while "0.5" has its point already. The
                // letters of "inf" and "nan" keep them out of this test.
                if (word.find_first_not_of("-0123456789") == std::string::npos) word += '.';
                break;
            }
            case ATOM_SYM: case ATOM_DOLLSYM: word = a.value.w_sym ? a.value.w_sym->name : ""; break;
            case ATOM_DOLLAR: word = "$" + std::to_string(a.value.w_long); break;
            case ATOM_SEMI: word = ";"; break;
            // Goes on without the blank step below, so the atoms $i1 , 2 give "$i1, 2".
            case ATOM_COMMA: text += ","; continue;
            default: continue;
        }
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

// Used to report errors while there is no usable expression object to report them from.
object *box_being_made() { return static_cast<object *>(gensym("#B")->binding); }

// Must follow the allocation directly: freeing the object hands ex to ex_free, also when compiling
// fails. The source is set after the reset, which would otherwise wipe it.
void expr_init(t_expr *x) {
    x->outlet = nullptr;
    x->ex = ex_owner{};
    x->ex.source = &x->ob;
}

void expr_free(t_expr *x) { ex_free(&x->ex); }

// --- Storing into inlets (k counts from 1) -------------------------------------------------------

void store_int(t_expr *x, long k, t_atom_long n) {
    // "set" can pass more arguments than there are slots. All callers pass a k of at least 1, so
    // the index k - 1 is never negative.
    if (k > kInlets) {
        object_error(&x->ob, "expr_integer: inlet out of range %d", static_cast<int>(k));
        return;
    }
    t_ex_ex &in = x->ex.inlets[k - 1];
    // The slot's type decides the conversion: 3 for a float variable is stored as 3.0. Type 0 is
    // an inlet the expression does not name, and the value is dropped silently. Other types are an
    // error except at the left inlet, where the number can still serve to trigger the evaluation.
    switch (in.ex_type) {
        case EX_II: in.ex_cont.v_long = n; break;
        case EX_FI: in.ex_cont.v_flt = static_cast<double>(n); break;
        case 0: break;
        default:
            if (k != 1) object_error(&x->ob, "expr_integer: bad type for inlet %d", static_cast<int>(k));
            break;
    }
}

void store_float(t_expr *x, long k, double f) {
    if (k > kInlets) {
        object_error(&x->ob, "expr_flt: inlet out of range %d", static_cast<int>(k));
        return;
    }
    t_ex_ex &in = x->ex.inlets[k - 1];
    switch (in.ex_type) {
        case EX_II: in.ex_cont.v_long = trunc_to_long(f); break;
        case EX_FI: in.ex_cont.v_flt = f; break;
        case 0: break;
        default:
            if (k != 1) object_error(&x->ob, "expr_flt: bad type for inlet %d", static_cast<int>(k));
            break;
    }
}

// A symbol (or a list that should start with one) for inlet k.
void store_list(t_expr *x, long k, long argc, const atom *argv) {
    if (k > kInlets) {
        object_error(&x->ob, "list: inlet out of range %d", static_cast<int>(k));
        return;
    }
    t_ex_ex &in = x->ex.inlets[k - 1];
    const bool first_is_symbol = argc > 0 && argv[0].type == ATOM_SYM;
    // A symbol variable takes the first atom only. If that is no symbol, the error is reported and
    // the slot keeps its old value.
    if (in.ex_type == EX_SI) {
        if (first_is_symbol)
            in.ex_cont.v_sym = argv[0].value.w_sym;
        else
            object_error(&x->ob, "list: inlet %d expects a symbol", static_cast<int>(k));
        return;
    }
    // From here on the slot is no symbol variable. Only the left inlet accepts a number this way:
    // 5 6 stores 5 for an integer variable. Elsewhere a slot in use reports an error.
    if (k != 1) {
        if (in.ex_type) object_error(&x->ob, "list: bad type for inlet %d", static_cast<int>(k));
        return;
    }
    if (in.ex_type != EX_II && in.ex_type != EX_FI) return;
    if (argc < 1 || first_is_symbol) {
        object_error(&x->ob, "set: bad type for inlet %d", 1);
        return;
    }
    if (in.ex_type == EX_II)
        in.ex_cont.v_long = atom_getlong(argv);
    else
        in.ex_cont.v_flt = atom_getfloat(argv);
}

// --- Messages ------------------------------------------------------------------------------------

void expr_bang(t_expr *x) {
    // The result is evaluated into a local and copied only on success, so a failure sends nothing
    // and leaves the last result in place. The copy is made before the outlet test, so an
    // expression without an outlet keeps its result too.
    if (!x->ex.nodes) return;
    t_ex_ex r{};
    if (!ex_eval(&x->ex, x->ex.nodes, &r)) return;
    x->ex.result = r;
    if (!x->outlet) return;
    // Only numbers go out; a symbol as the result ends in the error.
    if (r.ex_type == EX_FLT)
        outlet_float(x->outlet, r.ex_cont.v_flt);
    else if (r.ex_type == EX_INT)
        outlet_int(x->outlet, r.ex_cont.v_long);
    else
        object_error(&x->ob, "bang: unrecognized result %ld", r.ex_type);
}

// The evaluation follows even when nothing was stored, so an int acts as a bang if the expression
// has no first variable.
void expr_int(t_expr *x, t_atom_long n) {
    store_int(x, 1, n);
    expr_bang(x);
}

void expr_float(t_expr *x, double f) {
    store_float(x, 1, f);
    expr_bang(x);
}

void expr_symbol(t_expr *x, symbol *, long argc, atom *argv) {
    store_list(x, 1, argc, argv);
    expr_bang(x);
}

// "set": the arguments into inlets 1, 2, ..., last first, without evaluating.
void expr_set(t_expr *x, symbol *, long argc, atom *argv) {
    // Arguments beyond the last slot are reported one by one, and those that fit are still stored.
    // Atoms of other types leave their slot unchanged.
    for (long k = argc; k >= 1; --k) {
        const atom &a = argv[k - 1];
        switch (a.type) {
            case ATOM_SYM: store_list(x, k, 1, &a); break;
            case ATOM_FLOAT: store_float(x, k, a.value.w_float); break;
            case ATOM_LONG: store_int(x, k, a.value.w_long); break;
            default: break;
        }
    }
}

// The messages of the other inlets: "in1" to "in9", "ft1" to "ft9" and "sm1"
// to "sm9", numbered from 0 at the left inlet.
template <int N>
void expr_in(t_expr *x, t_atom_long n) {
    // N counts from 0 and store_int from 1, so "in1" has N = 1 and stores into slot 2, that of the
    // second inlet.
    store_int(x, N + 1, n);
}
template <int N>
void expr_ft(t_expr *x, double f) {
    store_float(x, N + 1, f);
}
template <int N>
void expr_sm(t_expr *x, symbol *, long argc, atom *argv) {
    store_list(x, N + 1, argc, argv);
}

template <int... N>
void add_inlet_methods(qorclass *c, std::integer_sequence<int, N...>) {
    // Room for two letters, one digit and the terminator. The left inlet gets no name here, as it
    // is served by int, float and symbol.
    char name[4];
    auto add = [&](method m, const char *prefix, int n, short type) {
        std::snprintf(name, sizeof name, "%s%d", prefix, n);
        class_addmethod(c, m, name, type, 0);
    };
    (add(as_method(expr_in<N + 1>), "in", N + 1, ARG_LONG), ...);
    (add(as_method(expr_ft<N + 1>), "ft", N + 1, ARG_FLOAT), ...);
    (add(as_method(expr_sm<N + 1>), "sm", N + 1, ARG_ATOMS), ...);
}

enum { assist_inlet = 1, assist_outlet = 2 };

// a counts from 0 and the variables from 1, so the third inlet, a = 2, is described with $i3, $f3
// and $s3. The caller's buffer must hold 256 characters.
void expr_assist(t_expr *, void *, long m, long a, char *s) {
    if (!s) return;
    if (m == assist_outlet)
        std::snprintf(s, 256, " Expression Result");
    else if (a == 0)
        std::snprintf(s, 256, " Evaluate Expression, int $i1, float $f1, table $s1");
    else
        std::snprintf(s, 256, "int $i%ld, float $f%ld, table $s%ld", a + 1, a + 1, a + 1);
}

// Every inlet but the left one is cold, since a value there is stored without evaluating.
void expr_inletinfo(t_expr *, void *, long index, char *cold) {
    if (cold && index != 0) *cold = 1;
}

// Makes the inlets from the highest one an expression variable names down to
// the second, each to the left of those made before.
void make_inlets(t_expr *x) {
    // An index from 0, so naming no variable or only the first makes no extra inlet. With $i1 and
    // $f4 it is 3, and inlets 3, 2 and 1 are made; the unnamed 2 and 1 become integer inlets, so
    // that positions keep matching the variable numbers.
    int highest = 0;
    for (int i = 0; i < kInlets; ++i)
        if (x->ex.inlets[i].ex_type) highest = i;
    for (int i = highest; i >= 1; --i) {
        const long type = x->ex.inlets[i].ex_type;
        switch (type) {
            case 0: case EX_II: intin(x, static_cast<short>(i)); break;
            case EX_FI: floatin(x, static_cast<short>(i)); break;
            case EX_SI:
                // A "symbol" arriving at this inlet is delivered as "sm" with the inlet's number,
                // which the matching expr_sm stores.
                c_inlet_new(&x->ob, x, gensym("symbol"), gensym(("sm" + std::to_string(i)).c_str()));
                break;
            default: object_error(&x->ob, "bad type (%lx) inlet = %d\n", static_cast<unsigned long>(type), i); break;
        }
    }
}

void *c_expr_new(symbol *, long argc, atom *argv) {
    const std::string text = expr_text(argc, argv);
    if (text.empty()) {
        object_error(box_being_made(), "missing an expression");
        return nullptr;
    }
    auto *x = static_cast<t_expr *>(object_alloc(g_class));
    if (!x) return nullptr;
    expr_init(x);
    // A nonzero return is a failure. The object has been initialised by now, so freeing it is
    // allowed; the inlets and the outlet are made only after success.
    if (ex_new_owner(&x->ex, nullptr, text.c_str())) {
        object_free(x);
        return nullptr;
    }
    make_inlets(x);
    x->outlet = outlet_new(x, nullptr);
    return x;
}

// The "tabledata" object bound to the name, or null.
object *bound_table(symbol *name) {
    // Any object may be bound to the name, so it is checked for being valid before its class is
    // asked for, and for its class before a caller sends it table messages.
    auto *table = name ? static_cast<object *>(name->binding) : nullptr;
    if (!table || object_isnogood(table) || object_classname(table) != gensym("tabledata")) return nullptr;
    return table;
}

// Protects the cast in expr_eval, which receives a plain object pointer.
bool is_expr(object *x) { return x && !object_isnogood(x) && object_classname(x) == gensym("expr"); }

}  // namespace

extern "C" {

// May be called repeatedly, as expr_new_owner does each time; the body runs once. A failed
// registration is not tried again.
void expr_initclass(void) {
    static std::once_flag once;
    std::call_once(once, [] {
        qorclass *c = class_new("expr", as_method(c_expr_new), as_method(expr_free), sizeof(t_expr), nullptr,
                                ARG_ATOMS, 0);
        if (!c) return;
        class_addmethod(c, as_method(expr_int), "int", ARG_LONG, 0);
        class_addmethod(c, as_method(expr_float), "float", ARG_FLOAT, 0);
        class_addmethod(c, as_method(expr_bang), "bang", 0);
        class_addmethod(c, as_method(expr_symbol), "symbol", ARG_ATOMS, 0);
        class_addmethod(c, as_method(expr_set), "set", ARG_ATOMS, 0);
        add_inlet_methods(c, std::make_integer_sequence<int, kInlets>{});
        class_addmethod(c, as_method(expr_assist), "assist", ARG_DIRECT, 0);
        class_addmethod(c, as_method(expr_inletinfo), "inletinfo", ARG_DIRECT, 0);
        g_class = c;
        if (class_register(gensym("box"), c) != 0) {
            class_free(c);
            g_class = nullptr;
        }
    });
}

object *expr_new(long argc, atom *argv, atom *kinds) { return expr_new_owner(argc, argv, kinds, nullptr); }

// If kinds is given it must have room for kInlets atoms. Each gets a type code from the switch
// below, 0 for an unused inlet, and the value 0. The object is freed here on failure; after
// success it is left to the caller.
object *expr_new_owner(long argc, atom *argv, atom *kinds, object *function_owner) {
    expr_initclass();
    const std::string text = expr_text(argc, argv);
    if (text.empty()) {
        object_error(box_being_made(), "missing an expression");
        return nullptr;
    }
    if (!g_class) return nullptr;
    auto *x = static_cast<t_expr *>(object_alloc(g_class));
    if (!x) return nullptr;
    expr_init(x);
    if (ex_new_owner(&x->ex, function_owner, text.c_str())) {
        object_error(box_being_made(), "bad expression %s", text.c_str());
        object_free(x);
        return nullptr;
    }
    for (int i = 0; i < kInlets; ++i) {
        const long type = x->ex.inlets[i].ex_type;
        short kind;
        switch (type) {
            case 0: kind = 0; break;
            case EX_II: kind = 1; break;
            case EX_FI: kind = 2; break;
            case EX_SI: kind = 3; break;
            case EX_VI: kind = 4; break;
            // One unknown type rejects the whole expression, though the kinds of the inlets before
            // it have already been written.
            default:
                object_error(box_being_made(), "expr: bad type (%lx) inlet = %d", static_cast<unsigned long>(type),
                             i + 1);
                object_free(x);
                return nullptr;
        }
        if (kinds) {
            kinds[i].type = kind;
            kinds[i].value.w_long = 0;
        }
    }
    return &x->ob;
}

// Returns 1 when the expression was evaluated, otherwise 0 with *result untouched. Null arguments
// count as none, whatever argc says.
long expr_eval(object *expression, long argc, atom *argv, atom *result) {
    if (!is_expr(expression)) {
        object_error(nullptr, "invalid object for expr_eval");
        return 0;
    }
    auto *x = reinterpret_cast<t_expr *>(expression);
    if (!argv) argc = 0;
    for (long i = 0; i < kInlets; ++i) {
        t_ex_ex &in = x->ex.inlets[i];
        if (i >= argc) {
            // The integer 0, read as 0.0 by a float variable and as no symbol
            // by a symbol one. Its type becomes integer (that of a constant,
            // not of an inlet variable), which no later input fits.
            in.ex_type = EX_INT;
            in.ex_cont.v_long = 0;
            continue;
        }
        // An atom is stored only if its type is exactly that of the slot; there is no conversion
        // as in store_int. The long 3 for a float variable leaves the earlier value, so callers
        // should go by the kinds from expr_new.
        const atom &a = argv[i];
        if (a.type == ATOM_SYM && in.ex_type == EX_SI)
            in.ex_cont.v_sym = a.value.w_sym;
        else if (a.type == ATOM_FLOAT && in.ex_type == EX_FI)
            in.ex_cont.v_flt = a.value.w_float;
        else if (a.type == ATOM_LONG && in.ex_type == EX_II)
            in.ex_cont.v_long = a.value.w_long;
    }
    if (!x->ex.nodes) return 0;
    t_ex_ex r{};
    if (!ex_eval(&x->ex, x->ex.nodes, &r)) return 0;
    x->ex.result = r;
    // Without a place for the result the evaluation has still run, and its value is in ex.result.
    if (!result) return 1;
    switch (r.ex_type) {
        case EX_INT: atom_setlong(result, r.ex_cont.v_long); break;
        case EX_FLT: atom_setfloat(result, r.ex_cont.v_flt); break;
        case EX_SYM: atom_setsym(result, r.ex_cont.v_sym); break;
        case EX_END:
            result->type = ATOM_NONE;
            result->value.w_long = 0;
            break;
        // An unknown type is reported and delivered as 0, and the call still counts as evaluated.
        default:
            object_error(&x->ob, "extoa: unknown expr type %ld", r.ex_type);
            atom_setlong(result, 0);
            break;
    }
    return 1;
}

// Returns -1 without a table and leaves both outputs alone. Either output pointer may be null. The
// locals start as null and 0, which is what the caller gets if the table does not fill them in.
long table_get(symbol *name, t_atom_long ***handle, long *size) {
    object *table = bound_table(name);
    if (!table) return -1;
    t_atom_long **h = nullptr;
    long n = 0;
    object_method_imp(table, gensym("gettabhandle"), &h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    object_method_imp(table, gensym("getsize"), &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (handle) *handle = h;
    if (size) *size = n;
    return 0;
}

// Sends the table "modified"; without a table bound to the name it does nothing and returns -1.
long table_dirty(symbol *name) {
    object *table = bound_table(name);
    if (!table) return -1;
    object_method_imp(table, gensym("modified"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return 0;
}

void *tabfromhandle(t_atom_long **, long) { return nullptr; }

}  // extern "C"
