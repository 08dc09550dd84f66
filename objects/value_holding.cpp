// Boxes that hold or count values and send them on demand: int (i), accum,
// bag, change, bangbang (b), abs, active and pack (list).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

#include "kernel/messaging/symbol_by_text.h"
#include "objects/builtin_classes.h"
#include "objects/builtin_helpers.h"

using namespace qor::objects;

namespace {

qorclass *g_int = nullptr;
qorclass *g_accum = nullptr;
qorclass *g_bag = nullptr;
qorclass *g_change = nullptr;
qorclass *g_bangbang = nullptr;
qorclass *g_abs = nullptr;
qorclass *g_active = nullptr;
qorclass *g_pack = nullptr;

// ---- int ------------------------------------------------------------------------------------------

struct t_int {
    object ob;
    void *out;
    t_atom_long value;
};

void *int_new(t_atom_long n) {
    auto *x = static_cast<t_int *>(object_alloc(g_int));
    if (!x) return nullptr;
    x->value = n;
    intin(x, 1);
    x->out = outlet_new(x, "int");
    return x;
}

void int_bang(t_int *x) { outlet_int(x->out, x->value); }
void int_int(t_int *x, t_atom_long n) {
    x->value = n;
    int_bang(x);
}
void int_float(t_int *x, double f) { int_int(x, trunc_long(f)); }
void int_in1(t_int *x, t_atom_long n) { x->value = n; }

void int_send(t_int *x, symbol *, long argc, atom *argv) {
    object *target = send_target(&x->ob, argc, argv);
    if (!target) return;
    if (argc > 1 && argv[1].type == ATOM_LONG) x->value = argv[1].value.w_long;
    atom a;
    atom_setlong(&a, x->value);
    typedmess(target, _sym_int, 1, &a);
}

void int_assist(t_int *, void *, long m, long a, char *s) {
    if (m == assist_outlet)
        assist_text(s, " Value");
    else if (a == 0)
        assist_text(s, " bang Outputs Value, int Sets and Outputs Value");
    else
        assist_text(s, " Set Value Without Output");
}

// ---- accum ----------------------------------------------------------------------------------------

struct t_accum {
    object ob;
    void *out;
    void *middle;
    void *right;
    double value;
    char floatmode;
};

void *accum_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_accum *>(object_alloc(g_accum));
    if (!x) return nullptr;
    x->value = 0;
    x->floatmode = 0;
    if (argc > 0 && argv[0].type == ATOM_LONG) {
        x->value = static_cast<double>(argv[0].value.w_long);
    } else if (argc > 0 && argv[0].type == ATOM_FLOAT) {
        x->value = argv[0].value.w_float;
        x->floatmode = 1;
    }
    x->right = inlet4(x, x, "float", "in2");
    x->middle = x->floatmode ? floatin(x, 1) : intin(x, 1);
    x->out = outlet_new(x, x->floatmode ? "float" : "int");
    return x;
}

// Halves round away from zero; the result saturates at the 64-bit range.
t_atom_long accum_round(double v) { return trunc_long(v >= 0 ? v + 0.5 : v - 0.5); }

void accum_bang(t_accum *x) {
    if (x->floatmode)
        outlet_float(x->out, x->value);
    else
        outlet_int(x->out, accum_round(x->value));
}
void accum_set(t_accum *x, symbol *, long argc, atom *argv) {
    if (argc < 1) return;
    if (x->floatmode)
        x->value = atom_getfloat(argv);
    else
        x->value = static_cast<double>(argv[0].type == ATOM_FLOAT ? trunc_long(argv[0].value.w_float)
                                                                  : atom_getlong(argv));
}
void accum_float(t_accum *x, double f) {
    x->value = f;
    accum_bang(x);
}
void accum_int(t_accum *x, t_atom_long n) {
    x->value = static_cast<double>(n);
    accum_bang(x);
}
void accum_in1(t_accum *x, t_atom_long n) { x->value += static_cast<double>(n); }
void accum_ft1(t_accum *x, double f) { x->value += f; }
void accum_in2(t_accum *x, double f) { x->value *= f; }

void accum_assist(t_accum *, void *, long m, long a, char *s) {
    if (m == assist_outlet)
        assist_text(s, " Accumulator Output");
    else if (a == 0)
        assist_text(s, " int Sets and Outputs Value, bang Outputs Value");
    else if (a == 1)
        assist_text(s, " Add Input to Current Value");
    else
        assist_text(s, " Multiplies Current Value by Input");
}

// ---- active ---------------------------------------------------------------------------------------

struct t_active {
    object ob;
    void *out;
};

void *active_new() {
    auto *x = static_cast<t_active *>(object_alloc(g_active));
    if (!x) return nullptr;
    x->out = outlet_new(x, "int");
    return x;
}
void active_int(t_active *x, t_atom_long n) { outlet_int(x->out, n != 0); }
void active_assist(t_active *, void *, long, long, char *s) {
    assist_text(s, " 1 When Window Active, O When Window Inactive");
}

// ---- bag ------------------------------------------------------------------------------------------

struct t_bag {
    object ob;
    void *out;
    t_atom_long mode;
    std::deque<t_atom_long> *items;  // the most recently added first
    char duplicates;
};

void *bag_new(symbol *s) {
    auto *x = static_cast<t_bag *>(object_alloc(g_bag));
    if (!x) return nullptr;
    x->mode = 0;
    x->items = new std::deque<t_atom_long>;
    x->duplicates = s && s->name && s->name[0];
    intin(x, 1);
    x->out = outlet_new(x, "int");
    return x;
}
void bag_free(t_bag *x) { delete x->items; }

void bag_int(t_bag *x, t_atom_long n) {
    auto &items = *x->items;
    if (x->mode) {
        if (!x->duplicates)
            for (t_atom_long v : items)
                if (v == n) return;
        items.push_front(n);
        return;
    }
    for (auto it = items.begin(); it != items.end(); ++it)
        if (*it == n) {
            items.erase(it);
            return;
        }
}
void bag_float(t_bag *x, double f) { bag_int(x, trunc_long(f)); }
void bag_clear(t_bag *x) { x->items->clear(); }
// A copy goes out, so a receiver that changes the bag does not disturb the walk.
void bag_bang(t_bag *x) {
    const std::vector<t_atom_long> items(x->items->begin(), x->items->end());
    for (t_atom_long v : items) outlet_int(x->out, v);
}
void bag_cut(t_bag *x) {
    if (x->items->empty()) return;
    const t_atom_long v = x->items->back();
    x->items->pop_back();
    outlet_int(x->out, v);
}
void bag_in1(t_bag *x, t_atom_long m) { x->mode = m; }
void bag_length(t_bag *x) { outlet_int(x->out, static_cast<t_atom_long>(x->items->size())); }
void bag_send(t_bag *x, symbol *, long argc, atom *argv) {
    object *target = send_target(&x->ob, argc, argv);
    if (!target) return;
    atom a;
    if (argc == 1) {
        const std::vector<t_atom_long> items(x->items->begin(), x->items->end());
        for (t_atom_long v : items) {
            atom_setlong(&a, v);
            typedmess(target, _sym_int, 1, &a);
        }
    } else if (argv[1].type == ATOM_SYM && argv[1].value.w_sym == S("length")) {
        atom_setlong(&a, static_cast<t_atom_long>(x->items->size()));
        typedmess(target, _sym_int, 1, &a);
    }
}
void bag_assist(t_bag *, void *, long m, long a, char *s) {
    if (m == assist_outlet)
        assist_text(s, " Output for Items When bang is Received");
    else if (a == 0)
        assist_text(s, " list Adds Items, bang Dumps Items");
    else
        assist_text(s, " Item Value in List");
}

// ---- bangbang -------------------------------------------------------------------------------------

constexpr long kMaxBangs = 40;

struct t_bangbang {
    object ob;
    void **outlets;  // index 0 is the leftmost
    long count;
};

void *bangbang_new(t_atom_long n) {
    auto *x = static_cast<t_bangbang *>(object_alloc(g_bangbang));
    if (!x) return nullptr;
    x->count = n <= 0 ? 2 : (n > kMaxBangs ? kMaxBangs : static_cast<long>(n));
    x->outlets = new void *[x->count];
    for (long i = x->count - 1; i >= 0; --i) x->outlets[i] = outlet_new(x, "bang");
    return x;
}
void bangbang_free(t_bangbang *x) { delete[] x->outlets; }
void bangbang_bang(t_bangbang *x) {
    for (long i = x->count - 1; i >= 0; --i) outlet_bang(x->outlets[i]);
}
void bangbang_int(t_bangbang *x, t_atom_long) { bangbang_bang(x); }
void bangbang_float(t_bangbang *x, double) { bangbang_bang(x); }
void bangbang_anything(t_bangbang *x, symbol *, long, atom *) { bangbang_bang(x); }
void bangbang_assist(t_bangbang *x, void *, long m, long a, char *s) {
    if (m != assist_outlet)
        assist_text(s, "Any Message, Repeated as One or More bangs");
    else if (a == x->count - 1)
        assist_text(s, "First bang Output");
    else if (a == 0)
        assist_text(s, "Last bang Output");
    else
        assist_text(s, "bang Output After Right Outlet");
}

// ---- change ---------------------------------------------------------------------------------------

struct t_change {
    object ob;
    long mode;  // 0 any change, 1 downward, 2 upward
    char nonzero;
    char floatmode;
    atom held;
    void *right;
    void *middle;
    void *left;
};

long change_mode_of(symbol *s) {
    if (s == S("+")) return 2;
    if (s == S("-")) return 1;
    return 0;
}

bool atom_is_nonzero(const atom &a) { return a.type == ATOM_FLOAT ? a.value.w_float != 0 : a.value.w_long != 0; }

void *change_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_change *>(object_alloc(g_change));
    if (!x) return nullptr;
    x->mode = 0;
    x->floatmode = 0;
    atom_setlong(&x->held, 0);
    if (argc > 0) {
        if (argv[0].type == ATOM_LONG || argv[0].type == ATOM_FLOAT) {
            x->held = argv[0];
            x->floatmode = argv[0].type == ATOM_FLOAT;
            if (argc > 1 && argv[1].type == ATOM_SYM) x->mode = change_mode_of(argv[1].value.w_sym);
        } else if (argv[0].type == ATOM_SYM) {
            x->mode = change_mode_of(argv[0].value.w_sym);
        }
    }
    x->nonzero = atom_is_nonzero(x->held);
    x->right = outlet_new(x, "int");
    x->middle = outlet_new(x, "int");
    x->left = outlet_new(x, nullptr);
    return x;
}

// -1, 0 or 1 as the new value is below, equal to or above the held one;
// not-a-number counts as equal.
int change_compare(const atom &held, const atom &in) {
    if (held.type == ATOM_LONG && in.type == ATOM_LONG)
        return in.value.w_long > held.value.w_long ? 1 : (in.value.w_long < held.value.w_long ? -1 : 0);
    const double h = atom_getfloat(&held), v = atom_getfloat(&in);
    if (std::isnan(v) || std::isnan(h)) return 0;
    return v > h ? 1 : (v < h ? -1 : 0);
}

void change_in(t_change *x, const atom &in) {
    const int d = change_compare(x->held, in);
    if (d == 0) return;
    const bool was = x->nonzero;
    x->held = in;
    x->nonzero = atom_is_nonzero(in);
    if (was && !x->nonzero)
        outlet_int(x->right, 1);
    else if (!was && x->nonzero)
        outlet_int(x->middle, 1);
    if (x->mode == 0) {
        if (in.type == ATOM_FLOAT)
            outlet_float(x->left, in.value.w_float);
        else
            outlet_int(x->left, in.value.w_long);
    } else if (x->mode == 1 && d < 0) {
        outlet_int(x->left, -1);
    } else if (x->mode == 2 && d > 0) {
        outlet_int(x->left, 1);
    }
}

void change_int(t_change *x, t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    change_in(x, a);
}
void change_float(t_change *x, double f) {
    atom a;
    if (x->floatmode)
        atom_setfloat(&a, f);
    else
        atom_setlong(&a, trunc_long(f));
    change_in(x, a);
}
void change_set(t_change *x, symbol *, long argc, atom *argv) {
    if (argc < 1 || (argv[0].type != ATOM_LONG && argv[0].type != ATOM_FLOAT)) return;
    if (change_compare(x->held, argv[0]) == 0) return;
    x->held = argv[0];
    x->nonzero = atom_is_nonzero(argv[0]);
}
void change_mode(t_change *x, symbol *s) { x->mode = change_mode_of(s); }
void change_assist(t_change *, void *, long m, long a, char *s) {
    if (m != assist_outlet)
        assist_text(s, " Repeated to Output if Number Changes");
    else if (a == 0)
        assist_text(s, " Number if it Changes");
    else if (a == 1)
        assist_text(s, " 1 for Logical Transition from 0 to Non-Zero");
    else
        assist_text(s, " 1 for Logical Transition from Non-Zero to 0");
}

// ---- abs ------------------------------------------------------------------------------------------

struct t_abs {
    object ob;
    long mode;  // 1 integer, 2 float
    void *out;
};

void *absval_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_abs *>(object_alloc(g_abs));
    if (!x) return nullptr;
    x->mode = argc > 0 && argv[0].type == ATOM_FLOAT ? 2 : 1;
    x->out = outlet_new(x, x->mode == 2 ? "float" : "int");
    return x;
}

void absval_int(t_abs *x, t_atom_long n) {
    if (x->mode == 2)
        outlet_float(x->out, static_cast<double>(static_cast<float>(qor::kernel::saturate_abs(n))));
    else
        outlet_int(x->out, qor::kernel::saturate_abs(n));
}
void absval_float(t_abs *x, double f) {
    if (x->mode == 2)
        outlet_float(x->out, std::fabs(f));
    else
        outlet_int(x->out, qor::kernel::saturate_abs(trunc_long(f)));
}
void absval_assist(t_abs *, void *, long m, long, char *s) {
    assist_text(s, m == assist_outlet ? " Absolute Value of Input" : " Input for Absolute Value");
}

// ---- pack -----------------------------------------------------------------------------------------

constexpr long kMaxPackElements = 32767;  // outputs count their atoms in 16 bits

struct t_pack {
    object ob;
    void *out;
    long count;
    atom *elements;
    void **proxies;  // index k serves inlet k; index 0 unused
    long inlet;
};

void *pack_new(symbol *, long argc, atom *argv) {
    if (argc > kMaxPackElements) {
        object_error(nullptr, "pack: too many elements (%ld, at most %ld)", argc, kMaxPackElements);
        return nullptr;
    }
    auto *x = static_cast<t_pack *>(object_alloc(g_pack));
    if (!x) return nullptr;
    x->count = argc > 0 ? argc : 2;
    x->elements = new atom[x->count];
    x->proxies = new void *[x->count]();
    for (long i = 0; i < x->count; ++i) {
        atom &e = x->elements[i];
        if (argc == 0)
            atom_setlong(&e, 0);
        else if (argv[i].type == ATOM_SYM && argv[i].value.w_sym == S("i"))
            atom_setlong(&e, 0);
        else if (argv[i].type == ATOM_SYM && argv[i].value.w_sym == S("f"))
            atom_setfloat(&e, 0.0);
        else
            e = argv[i];
    }
    for (long i = x->count - 1; i >= 1; --i) x->proxies[i] = proxy_new(x, i, &x->inlet);
    x->out = outlet_new(x, nullptr);
    return x;
}

void pack_free(t_pack *x) {
    for (long i = 1; x->proxies && i < x->count; ++i)
        if (x->proxies[i]) proxy_delete(x->proxies[i]);
    delete[] x->proxies;
    delete[] x->elements;
}

long pack_inlet(t_pack *x) { return proxy_getinlet(&x->ob); }

void pack_store(t_pack *x, long k, const atom &a) {
    if (k < 0 || k >= x->count) return;
    atom &e = x->elements[k];
    switch (e.type) {
        case ATOM_FLOAT: atom_setfloat(&e, a.type == ATOM_SYM ? 0.0 : atom_getfloat(&a)); break;
        case ATOM_LONG: atom_setlong(&e, atom_int_value(&a)); break;
        case ATOM_SYM: atom_setsym(&e, a.type == ATOM_SYM ? a.value.w_sym : _sym_empty); break;
        default: break;
    }
}

// The elements as a message: led by element 1 when it is a symbol, else a list.
void pack_message(t_pack *x, symbol **s, short *argc, atom **argv) {
    if (x->elements[0].type == ATOM_SYM) {
        *s = x->elements[0].value.w_sym;
        *argc = static_cast<short>(x->count - 1);
        *argv = x->elements + 1;
    } else {
        *s = _sym_list;
        *argc = static_cast<short>(x->count);
        *argv = x->elements;
    }
}

void pack_output(t_pack *x) {
    symbol *s;
    short argc;
    atom *argv;
    pack_message(x, &s, &argc, &argv);
    if (s == _sym_list)
        outlet_list(x->out, s, argc, argv);
    else
        outlet_anything(x->out, s, argc, argv);
}

void pack_bang(t_pack *x) {
    if (pack_inlet(x) == 0) pack_output(x);
}
void pack_int(t_pack *x, t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    const long k = pack_inlet(x);
    pack_store(x, k, a);
    if (k == 0) pack_output(x);
}
void pack_float(t_pack *x, double f) {
    atom a;
    atom_setfloat(&a, f);
    const long k = pack_inlet(x);
    pack_store(x, k, a);
    if (k == 0) pack_output(x);
}
void pack_send(t_pack *x, symbol *, long argc, atom *argv) {
    if (pack_inlet(x) != 0) return;
    object *target = send_target(&x->ob, argc, argv);
    if (!target) return;
    symbol *s;
    short n;
    atom *av;
    pack_message(x, &s, &n, &av);
    typedmess(target, s, n, av);
}
void pack_nth(t_pack *x, t_atom_long n) {
    if (n < 1 || n > x->count) return;
    const atom &e = x->elements[n - 1];
    switch (e.type) {
        case ATOM_LONG: outlet_int(x->out, e.value.w_long); break;
        case ATOM_FLOAT: outlet_float(x->out, e.value.w_float); break;
        case ATOM_SYM: outlet_anything(x->out, e.value.w_sym, 0, nullptr); break;
        default: break;
    }
}
void pack_store_list(t_pack *x, long k, long argc, const atom *argv) {
    for (long i = 0; i < argc && k + i < x->count; ++i) pack_store(x, k + i, argv[i]);
}
void pack_set(t_pack *x, symbol *, long argc, atom *argv) { pack_store_list(x, pack_inlet(x), argc, argv); }
void pack_list(t_pack *x, symbol *, long argc, atom *argv) {
    const long k = pack_inlet(x);
    pack_store_list(x, k, argc, argv);
    if (k == 0) pack_output(x);
}
void pack_symbol(t_pack *x, symbol *s) {
    atom a;
    atom_setsym(&a, s);
    const long k = pack_inlet(x);
    pack_store(x, k, a);
    if (k == 0) pack_output(x);
}
void pack_anything(t_pack *x, symbol *s, long argc, atom *argv) {
    if (s == _sym_list) {
        pack_list(x, s, argc, argv);
        return;
    }
    const long k = pack_inlet(x);
    pack_store_list(x, k + 1, argc, argv);
    atom a;
    atom_setsym(&a, s);
    pack_store(x, k, a);
    if (k == 0) pack_output(x);
}
// A preset capture binds its buffer to "_preset": the line written there is
// the box, its class, "list" and the elements, which a recall sends back as
// a list into the left inlet. A line holds at most 120 atoms.
void pack_preset(t_pack *x) {
    auto *buffer = static_cast<t_binbuf *>(gensym("_preset")->binding);
    if (!buffer) return;
    constexpr long kLineMax = 120;
    const long n = std::min(x->count, kLineMax - 3);
    std::vector<atom> line(static_cast<size_t>(n + 3));
    atom_setobj(&line[0], &x->ob);
    atom_setsym(&line[1], object_classname(&x->ob));
    atom_setsym(&line[2], _sym_list);
    std::copy(x->elements, x->elements + n, line.begin() + 3);
    binbuf_insert(buffer, nullptr, static_cast<short>(line.size()), line.data());
}

const char *pack_type_name(const atom &a) {
    switch (a.type) {
        case ATOM_LONG: return "int";
        case ATOM_FLOAT: return "float";
        case ATOM_SYM: return "symbol";
        default: return "???";
    }
}
void pack_assist(t_pack *x, void *, long m, long a, char *s) {
    if (m == assist_outlet)
        assist_text(s, "Combined list from Inputs");
    else if (a == 0)
        assist_text(s, "%s to be Element 1 In List, Causes Output", pack_type_name(x->elements[0]));
    else if (a < x->count)
        assist_text(s, "%s to be Element %ld In List", pack_type_name(x->elements[a]), a + 1);
}

// ---- Registration ---------------------------------------------------------------------------------

void add_inletinfo(qorclass *c) { class_addmethod(c, as_method(stdinletinfo), "inletinfo", ARG_DIRECT, 0); }

}  // namespace

extern "C" {

void absval_initclass(void) {
    qorclass *c = class_new("abs", as_method(absval_new), nullptr, sizeof(t_abs), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(absval_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(absval_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(absval_assist), "assist", ARG_DIRECT, 0);
    register_box_class(g_abs, c);
}

void accum_initclass(void) {
    qorclass *c = class_new("accum", as_method(accum_new), nullptr, sizeof(t_accum), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(accum_bang), "bang", 0);
    class_addmethod(c, as_method(accum_set), "set", ARG_ATOMS, 0);
    class_addmethod(c, as_method(accum_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(accum_in1), "in1", ARG_LONG, 0);
    class_addmethod(c, as_method(accum_ft1), "ft1", ARG_FLOAT, 0);
    class_addmethod(c, as_method(accum_in2), "in2", ARG_FLOAT, 0);
    class_addmethod(c, as_method(accum_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(accum_assist), "assist", ARG_DIRECT, 0);
    add_inletinfo(c);
    register_box_class(g_accum, c);
}

void active_initclass(void) {
    qorclass *c = class_new("active", as_method(active_new), nullptr, sizeof(t_active), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(active_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(active_assist), "assist", ARG_DIRECT, 0);
    register_box_class(g_active, c);
}

void bag_initclass(void) {
    qorclass *c = class_new("bag", as_method(bag_new), as_method(bag_free), sizeof(t_bag), nullptr, ARG_DEFSYM, 0);
    if (!c) return;
    class_addmethod(c, as_method(bag_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(bag_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(bag_clear), "clear", 0);
    class_addmethod(c, as_method(bag_bang), "bang", 0);
    class_addmethod(c, as_method(bag_cut), "cut", 0);
    class_addmethod(c, as_method(bag_in1), "in1", ARG_LONG, 0);
    class_addmethod(c, as_method(bag_length), "length", 0);
    class_addmethod(c, as_method(bag_send), "send", ARG_ATOMS, 0);
    class_addmethod(c, as_method(bag_assist), "assist", ARG_DIRECT, 0);
    add_inletinfo(c);
    register_box_class(g_bag, c);
}

void bangbang_initclass(void) {
    qorclass *c = class_new("bangbang", as_method(bangbang_new), as_method(bangbang_free), sizeof(t_bangbang),
                            nullptr, ARG_DEFLONG, 0);
    if (!c) return;
    class_addmethod(c, as_method(bangbang_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(bangbang_bang), "bang", 0);
    class_addmethod(c, as_method(bangbang_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(bangbang_anything), "anything", ARG_ATOMS, 0);
    class_addmethod(c, as_method(bangbang_assist), "assist", ARG_DIRECT, 0);
    register_box_class(g_bangbang, c, "b");
}

void change_initclass(void) {
    qorclass *c = class_new("change", as_method(change_new), nullptr, sizeof(t_change), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(change_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(change_set), "set", ARG_ATOMS, 0);
    class_addmethod(c, as_method(change_mode), "mode", ARG_DEFSYM, 0);
    class_addmethod(c, as_method(change_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(change_assist), "assist", ARG_DIRECT, 0);
    register_box_class(g_change, c);
}

void integer_initclass(void) {
    qorclass *c = class_new("int", as_method(int_new), nullptr, sizeof(t_int), nullptr, ARG_DEFLONG, 0);
    if (!c) return;
    class_addmethod(c, as_method(int_bang), "bang", 0);
    class_addmethod(c, as_method(int_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(int_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(int_in1), "in1", ARG_LONG, 0);
    class_addmethod(c, as_method(int_send), "send", ARG_ATOMS, 0);
    class_addmethod(c, as_method(int_in1), "set", ARG_LONG, 0);
    class_addmethod(c, as_method(int_assist), "assist", ARG_DIRECT, 0);
    add_inletinfo(c);
    register_box_class(g_int, c, "i");
}

void pack_initclass(void) {
    qorclass *c = class_new("pack", as_method(pack_new), as_method(pack_free), sizeof(t_pack), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(pack_bang), "bang", 0);
    class_addmethod(c, as_method(pack_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(pack_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(pack_send), "send", ARG_ATOMS, 0);
    class_addmethod(c, as_method(pack_nth), "nth", ARG_LONG, 0);
    class_addmethod(c, as_method(pack_set), "set", ARG_ATOMS, 0);
    class_addmethod(c, as_method(pack_symbol), "symbol", ARG_SYM, 0);
    class_addmethod(c, as_method(pack_list), "list", ARG_ATOMS, 0);
    class_addmethod(c, as_method(pack_anything), "anything", ARG_ATOMS, 0);
    class_addmethod(c, as_method(pack_preset), "preset", 0);
    class_addmethod(c, as_method(pack_assist), "assist", ARG_DIRECT, 0);
    add_inletinfo(c);
    register_box_class(g_pack, c, "list");
}

}  // extern "C"
