// trigger (t) and unpack: one incoming message fanned out to several outlets,
// always from the rightmost outlet to the leftmost.
#include <cstring>

#include "kernel/messaging/symbol_by_text.h"
#include "objects/builtin_classes.h"
#include "objects/builtin_helpers.h"

using namespace qor::objects;

namespace {

// Splits one message over several outlets, working from the last entry down to the first so that
// the leftmost outlet fires last. trigger turns each argument into an entry holding a kind, an
// optional constant and an outlet; its handlers reduce any input to one trigger_input, and
// trigger_fire converts that for each entry. unpack gives each list element its own outlet and
// remembers the last atom at each place, so a bang can send them all again. In both, the entry
// index is the outlet number from the left.
qorclass *g_trigger = nullptr;
qorclass *g_unpack = nullptr;

// ---- trigger --------------------------------------------------------------------------------------

enum trigger_kind : short {
    // Sends the input on in a form that depends on what arrived, for arguments left unfilled.
    T_PASS = 0,
    // The constant kinds ignore the content of the input and send the stored value.
    T_INTCONST = 1,
    T_FLOATCONST = 2,
    T_SYMCONST = 3,
    // From here on the kinds convert the input to the type they name.
    T_INT = 5,
    T_FLOAT = 6,
    T_SYM = 7,
    T_LIST = 8,
    T_BANG = -1,
};

// The kind tells which member of the union is valid: i, f or s for the three constants. The other
// kinds do not read it.
struct trigger_entry {
    short kind;
    union {
        t_atom_long i;
        double f;
        symbol *s;
    } constant;
    void *outlet;
};

struct t_trigger {
    object ob;
    // Number of entries in use, which can be smaller than the array when some arguments made none.
    long count;
    trigger_entry *entries;
};

// An argument of an enclosing patcher that was not filled in: "#1", "#2"...
bool is_unfilled_argument(symbol *s) {
    const char *n = s && s->name ? s->name : "";
    // Reading the second character is fine even for "#" alone, since it is then the terminator and
    // fails the digit test.
    return n[0] == '#' && n[1] >= '0' && n[1] <= '9';
}

// The entry an argument makes and its outlet's type name; false when the
// argument makes none.
bool trigger_entry_of(const atom &a, trigger_entry &e, const char **type) {
    e.constant.i = 0;
    *type = nullptr;
    if (a.type == ATOM_LONG) {
        e.kind = T_INTCONST;
        e.constant.i = a.value.w_long;
        *type = "int";
        return true;
    }
    if (a.type == ATOM_FLOAT) {
        e.kind = T_FLOATCONST;
        e.constant.f = a.value.w_float;
        *type = "float";
        return true;
    }
    if (a.type != ATOM_SYM || !a.value.w_sym) return false;
    symbol *s = a.value.w_sym;
    const char *n = s->name ? s->name : "";
    // Only one-letter names are type codes. The word "int" is thus a constant message, and so is a
    // single letter outside these five.
    if (std::strlen(n) == 1) {
        switch (n[0]) {
            case 'i': e.kind = T_INT; *type = "int"; return true;
            case 'f': e.kind = T_FLOAT; *type = "float"; return true;
            // List and symbol outlets stay untyped, because they can also send numbers, bangs or
            // other messages.
            case 'l': e.kind = T_LIST; return true;
            case 's': e.kind = T_SYM; return true;
            case 'b': e.kind = T_BANG; *type = "bang"; return true;
            default: break;
        }
    }
    if (is_unfilled_argument(s)) {
        e.kind = T_PASS;
        return true;
    }
    e.kind = T_SYMCONST;
    e.constant.s = s;
    // The outlet takes the message's own name as its type, except for names starting with "get",
    // which leave it untyped.
    if (std::strncmp(n, "get", 3) != 0) *type = n;
    return true;
}

void *trigger_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_trigger *>(object_alloc(g_trigger));
    if (!x) return nullptr;
    atom two_ints[2];
    // With no arguments the object acts as if created with two "i" arguments.
    if (argc <= 0) {
        atom_setsym(&two_ints[0], S("i"));
        atom_setsym(&two_ints[1], S("i"));
        argc = 2;
        argv = two_ints;
    }
    x->entries = new trigger_entry[argc];
    const char **types = new const char *[argc];
    long n = 0;
    // The index moves on only when an argument makes an entry, so a rejected argument's slot is
    // reused by the next one and the used entries stay contiguous.
    for (long i = 0; i < argc; ++i)
        if (trigger_entry_of(argv[i], x->entries[n], &types[n])) ++n;
    x->count = n;
    // Outlets are made from right to left once the final count is known, so entry 0 gets the
    // leftmost.
    for (long i = n - 1; i >= 0; --i) x->entries[i].outlet = outlet_new(x, types[i]);
    delete[] types;
    return x;
}

void trigger_free(t_trigger *x) { delete[] x->entries; }

// One incoming message, reduced to what the entries send.
struct trigger_input {
    enum { number, list, other } form;
    bool is_float;  // the number (or the list's first atom) was a float
    t_atom_long v;
    double f;
    symbol *selector;  // bang and anything
    long argc;
    atom *argv;
};

void trigger_fire(t_trigger *x, const trigger_input &in) {
    symbol *empty = _sym_empty;
    for (long i = x->count - 1; i >= 0; --i) {
        const trigger_entry &e = x->entries[i];
        void *out = e.outlet;
        short kind = e.kind;
        // A number, or a list starting with one, passes as a single number of its own type: the
        // list 3 4 5 sends just the int 3.
        if (kind == T_PASS) {
            if (in.form == trigger_input::number ||
                (in.form == trigger_input::list && in.argc > 0 &&
                 (in.argv[0].type == ATOM_LONG || in.argv[0].type == ATOM_FLOAT))) {
                if (in.is_float)
                    outlet_float(out, in.f);
                else
                    outlet_int(out, in.v);
                continue;
            }
            // Reading the first atom relies on trigger_list having turned away empty lists. A list
            // starting with neither a number nor a symbol sends nothing here.
            if (in.form == trigger_input::list && in.argv[0].type != ATOM_SYM) continue;
            // What remains is a message or a list starting with a symbol, handled as a symbol
            // entry.
            kind = T_SYM;
        }
        switch (kind) {
            case T_INTCONST: outlet_int(out, e.constant.i); break;
            case T_FLOATCONST: outlet_float(out, e.constant.f); break;
            case T_SYMCONST: outlet_anything(out, e.constant.s, 0, nullptr); break;
            // Input without a leading number has v and f at zero, so the message "foo" makes an
            // int entry send 0.
            case T_INT: outlet_int(out, in.v); break;
            case T_FLOAT: outlet_float(out, in.f); break;
            case T_BANG: outlet_bang(out); break;
            case T_SYM:
            case T_LIST:
                if (in.form == trigger_input::other) {
                    // A bang with no arguments goes out as a real bang; any other message keeps
                    // its selector and arguments.
                    if (in.selector == _sym_bang && in.argc == 0)
                        outlet_bang(out);
                    else
                        outlet_anything(out, in.selector, static_cast<short>(in.argc), in.argv);
                } else if (kind == T_SYM) {
                    // A symbol entry sends a list's atoms behind the empty selector, and for a
                    // number sends that selector with no atoms.
                    outlet_anything(out, empty, static_cast<short>(in.form == trigger_input::list ? in.argc : 0),
                                    in.form == trigger_input::list ? in.argv : nullptr);
                } else if (in.form == trigger_input::list) {
                    // A list entry keeps the whole list, while a plain number goes out as a number
                    // rather than as a list of one.
                    outlet_list(out, _sym_list, static_cast<short>(in.argc), in.argv);
                } else if (in.is_float) {
                    outlet_float(out, in.f);
                } else {
                    outlet_int(out, in.v);
                }
                break;
            default: break;
        }
    }
}

void trigger_int(t_trigger *x, t_atom_long n) {
    trigger_fire(x, {trigger_input::number, false, n, static_cast<double>(n), nullptr, 0, nullptr});
}
void trigger_float(t_trigger *x, double f) {
    // An input of 3.7 gives int entries the value from trunc_long and float entries 3.7 itself.
    trigger_fire(x, {trigger_input::number, true, trunc_long(f), f, nullptr, 0, nullptr});
}
void trigger_bang(t_trigger *x) { trigger_fire(x, {trigger_input::other, false, 0, 0.0, _sym_bang, 0, nullptr}); }
void trigger_list(t_trigger *x, symbol *, long argc, atom *argv) {
    // Empty lists stop here, which trigger_fire depends on when it looks at the first atom.
    if (argc <= 0 || !argv) return;
    trigger_input in{trigger_input::list, false, 0, 0.0, nullptr, argc, argv};
    // A leading number fills v and f, so int and float entries answer a list with its first
    // element; a leading symbol leaves both at zero.
    if (argv[0].type == ATOM_LONG) {
        in.v = argv[0].value.w_long;
        in.f = static_cast<double>(in.v);
    } else if (argv[0].type == ATOM_FLOAT) {
        in.is_float = true;
        in.f = argv[0].value.w_float;
        in.v = trunc_long(in.f);
    }
    trigger_fire(x, in);
}
void trigger_anything(t_trigger *x, symbol *s, long argc, atom *argv) {
    // The selector and its arguments are passed unconverted; the number fields are zero.
    trigger_fire(x, {trigger_input::other, false, 0, 0.0, s, argc, argv});
}

void trigger_assist(t_trigger *x, void *, long m, long a, char *s) {
    if (m != assist_outlet) {
        assist_text(s, "Message to be Fanned to Multiple Outputs");
        return;
    }
    // The default text also serves bang entries, which have no case of their own below.
    char what[256] = "bang";
    if (a >= 0 && a < x->count) {
        const trigger_entry &e = x->entries[a];
        switch (e.kind) {
            case T_PASS: std::snprintf(what, sizeof what, "anything"); break;
            case T_INTCONST: std::snprintf(what, sizeof what, "%lld", static_cast<long long>(e.constant.i)); break;
            case T_FLOATCONST: std::snprintf(what, sizeof what, "%f", e.constant.f); break;
            case T_SYMCONST: std::snprintf(what, sizeof what, "%s", e.constant.s->name); break;
            case T_INT: std::snprintf(what, sizeof what, "int"); break;
            case T_FLOAT: std::snprintf(what, sizeof what, "float"); break;
            case T_SYM: std::snprintf(what, sizeof what, "symbol"); break;
            case T_LIST: std::snprintf(what, sizeof what, "list"); break;
            default: break;
        }
    }
    // Counts in firing order, not in position: of three outlets the leftmost is output 3 and the
    // rightmost output 1.
    assist_text(s, "Output Order %ld (%s)", x->count - a, what);
}

// ---- unpack ---------------------------------------------------------------------------------------

struct unpack_entry {
    // The atom as it was received, before conversion to the declared type; until something arrives
    // it holds the creation value.
    atom last;
    short declared;  // ATOM_LONG, ATOM_FLOAT, ATOM_SYM, or another atom type (sends nothing)
    void *outlet;
};

struct t_unpack {
    object ob;
    long count;
    unpack_entry *entries;
};

void unpack_free(t_unpack *x) { delete[] x->entries; }

void unpack_send(t_unpack *x, long i, const atom &e) {
    unpack_entry &entry = x->entries[i];
    // Stored before sending, so a message that returns to this object during output already finds
    // the new value. On a bang the atom is the stored one itself, and the assignment changes
    // nothing.
    entry.last = e;
    switch (entry.declared) {
        case ATOM_LONG: outlet_int(entry.outlet, atom_int_value(&e)); break;
        case ATOM_FLOAT: outlet_float(entry.outlet, atom_tofloat(&e)); break;
        case ATOM_SYM:
            // A symbol outlet sends whatever arrived in its own type, so the number 5 leaves as an
            // int.
            if (e.type == ATOM_SYM)
                outlet_anything(entry.outlet, e.value.w_sym, 0, nullptr);
            else if (e.type == ATOM_LONG)
                outlet_int(entry.outlet, e.value.w_long);
            else if (e.type == ATOM_FLOAT)
                outlet_float(entry.outlet, e.value.w_float);
            break;
        // Other declared types still remember the atom, but nothing is sent.
        default: break;
    }
}

void unpack_bang(t_unpack *x) {
    // Sends every stored value again, including those that recent, shorter lists did not reach.
    for (long i = x->count - 1; i >= 0; --i) unpack_send(x, i, x->entries[i].last);
}
void unpack_list(t_unpack *x, symbol *, long argc, atom *argv) {
    if (!argv) return;
    // The shorter of list and outlets decides. With three outlets the list 7 8 sends 8 from the
    // second, then 7 from the first; the third stays silent and keeps its old value. Surplus atoms
    // are dropped.
    for (long i = (argc < x->count ? argc : x->count) - 1; i >= 0; --i) unpack_send(x, i, argv[i]);
}
void unpack_int(t_unpack *x, t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    // A single number is the first element of a list. Entry 0 exists because the count is never
    // below 1.
    unpack_send(x, 0, a);
}
void unpack_float(t_unpack *x, double f) {
    atom a;
    atom_setfloat(&a, f);
    unpack_send(x, 0, a);
}
void unpack_anything(t_unpack *x, symbol *s, long argc, atom *argv) {
    // The selector takes the first place, which leaves one outlet fewer for the arguments. With
    // two outlets, "foo 1 2" sends 1 on the right, then foo on the left, and drops the 2.
    const long n = argv ? (argc < x->count - 1 ? argc : x->count - 1) : 0;
    for (long i = n - 1; i >= 0; --i) unpack_send(x, i + 1, argv[i]);
    atom a;
    atom_setsym(&a, s);
    // The selector goes last to keep the right-to-left order.
    unpack_send(x, 0, a);
}
void unpack_assist(t_unpack *, void *, long m, long a, char *s) {
    if (m == assist_outlet)
        assist_text(s, "Element %ld of List", a + 1);
    else
        assist_text(s, "List to be Unpacked");
}

}  // namespace

extern "C" {

void *unpack_new(symbol *, long argc, atom *argv) {
    if (!g_unpack) return nullptr;
    auto *x = static_cast<t_unpack *>(object_alloc(g_unpack));
    if (!x) return nullptr;
    if (argc < 0 || !argv) argc = 0;
    // Without arguments there are two int outlets, each starting at 0.
    x->count = argc > 0 ? argc : 2;
    x->entries = new unpack_entry[x->count];
    const char **types = new const char *[x->count];
    for (long i = 0; i < x->count; ++i) {
        unpack_entry &e = x->entries[i];
        types[i] = nullptr;
        if (argc == 0) {
            atom_setlong(&e.last, 0);
            e.declared = ATOM_LONG;
            types[i] = "int";
            continue;
        }
        const atom &a = argv[i];
        // The argument gives both the type and the starting value, so an object made with 5 and
        // 2.5 answers an early bang with 2.5, then 5.
        e.last = a;
        e.declared = a.type;
        // The symbols "i" and "f" stand for types and are replaced by a zero of that type; any
        // other symbol is itself the starting value.
        if (a.type == ATOM_SYM && a.value.w_sym == S("i")) {
            atom_setlong(&e.last, 0);
            e.declared = ATOM_LONG;
        } else if (a.type == ATOM_SYM && a.value.w_sym == S("f")) {
            atom_setfloat(&e.last, 0.0);
            e.declared = ATOM_FLOAT;
        }
        // Only int and float outlets are typed. A symbol outlet may send numbers too, so it stays
        // untyped.
        if (e.declared == ATOM_LONG) types[i] = "int";
        if (e.declared == ATOM_FLOAT) types[i] = "float";
    }
    // Made from right to left, matching entry 0 to the leftmost outlet.
    for (long i = x->count - 1; i >= 0; --i) x->entries[i].outlet = outlet_new(x, types[i]);
    delete[] types;
    return x;
}

void trigger_initclass(void) {
    qorclass *c = class_new("trigger", as_method(trigger_new), as_method(trigger_free), sizeof(t_trigger), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(trigger_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(trigger_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(trigger_list), "list", ARG_ATOMS, 0);
    class_addmethod(c, as_method(trigger_bang), "bang", 0);
    class_addmethod(c, as_method(trigger_anything), "anything", ARG_ATOMS, 0);
    class_addmethod(c, as_method(trigger_assist), "assist", ARG_DIRECT, 0);
    c->flags |= CLASS_FLAG_REFERENCE;
    // The additional name "t" is registered along with the full one.
    register_box_class(g_trigger, c, "t");
}

void unpack_initclass(void) {
    qorclass *c = class_new("unpack", as_method(unpack_new), as_method(unpack_free), sizeof(t_unpack), nullptr,
                            ARG_ATOMS, 0);
    // If the class cannot be made, nothing is registered.
    if (!c) return;
    class_addmethod(c, as_method(unpack_bang), "bang", 0);
    class_addmethod(c, as_method(unpack_list), "list", ARG_ATOMS, 0);
    class_addmethod(c, as_method(unpack_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(unpack_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(unpack_anything), "anything", ARG_ATOMS, 0);
    class_addmethod(c, as_method(unpack_assist), "assist", ARG_DIRECT, 0);
    register_box_class(g_unpack, c);
}

}  // extern "C"
