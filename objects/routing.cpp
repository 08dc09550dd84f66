// Boxes that steer a message to one of several outlets: route and routepass
// (by selector or first atom), messfilt (by selector), select (by value, with
// a bang), gate and spigot (by an open/closed state) and grab (sends to
// another object and collects that object's output on its own outlets).
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "objects/builtin_classes.h"
#include "objects/ops_common.h"
#include "objects/through.h"

using namespace qor::ops;

namespace {

// Entries are counted in 16 bits: more arguments than this are refused.
constexpr long kMaxEntries = 32767;

// True means the caller must give up before allocating anything. The limit lets the casts of the
// count to short keep its value: 32767 passes, 32768 is reported on the box being made and
// refused.
bool too_many(const char *cls, t_atom_long count, const char *what = "arguments") {
    if (count <= kMaxEntries) return false;
    object_error(box_being_made(), "%s: too many %s (%lld, at most %ld)", cls, what, static_cast<long long>(count),
                 kMaxEntries);
    return true;
}

bool is_number(const atom &a) { return a.type == ATOM_LONG || a.type == ATOM_FLOAT; }

// Sends atoms as what they are: nothing is a bang, one number an int or a
// float, a list led by a number a list, else a message led by the symbol.
void send_atoms(void *out, long argc, atom *argv) {
    // The count is tested before the atoms are looked at, so route_list may pass argv + 1 with a
    // count of 0: the list "5" stripped of its head leaves as a bang.
    if (argc <= 0)
        outlet_bang(out);
    else
        outlet_atoms(out, argc, argv);
}

// The text is copied into a string, and null becomes empty text, so the assist methods can hand
// the result to %s without a test.
std::string atom_text_of(const atom *a) {
    const char *t = atom_string(a);
    return t ? t : "";
}

// The proxies of alike right inlets 1..n, made right to left.
std::vector<void *> make_proxies(object *x, long n, long *slot) {
    // proxies[i - 1] belongs to inlet i. They share one slot, which must therefore outlive them;
    // callers pass a field of the box itself.
    std::vector<void *> proxies(static_cast<std::size_t>(n));
    for (long i = n; i >= 1; --i) proxies[static_cast<std::size_t>(i - 1)] = proxy_new(x, i, slot);
    return proxies;
}

// Frees the proxies and the vector that holds them, so the caller must clear its own pointer
// afterwards. A null vector and null entries are passed over.
void free_proxies(std::vector<void *> *proxies) {
    if (!proxies) return;
    for (void *p : *proxies)
        if (p) freeobject(static_cast<object *>(p));
    delete proxies;
}

// ============================================================================================
// route, routepass

struct route_entry {
    atom value;
    void *out;
};

// Entry i is tied to outlet i and to right inlet i + 1, which changes its value. What matches no
// entry leaves by reject.
struct t_route {
    object ob;
    void *reject;
    short n;
    long inlet;
    std::vector<void *> *proxies;
    route_entry *entries;  // in argument order
    // Nonzero when made as routepass: a matching message then leaves whole, not reduced to a bang
    // or stripped of its first atom or selector.
    char pass;
};

qorclass *g_route = nullptr;

// Serves both names: the one the box was made under arrives in s and sets pass. Without arguments
// the box gets a single entry, the integer 0.
void *route_new(symbol *s, long argc, atom *argv) {
    // Must come before the allocation, so that a refusal has nothing to undo, and before the cast
    // to short below.
    if (too_many("route", argc)) return nullptr;
    atom zero;
    atom_setlong(&zero, 0);
    if (argc <= 0 || !argv) {
        argc = 1;
        argv = &zero;
    }
    auto *x = static_cast<t_route *>(object_alloc(g_route));
    if (!x) return nullptr;
    x->pass = s == gensym("routepass");
    x->n = static_cast<short>(argc);
    x->entries = reinterpret_cast<route_entry *>(sysmem_newptrclear(argc * static_cast<long>(sizeof(route_entry))));
    // Outlets are made right to left. The reject outlet comes first and ends up rightmost, then
    // the entries go from last to first, so that outlet 0 belongs to the first argument, as
    // route_assist counts them.
    x->reject = outlet_new(x, nullptr);
    for (long i = argc - 1; i >= 0; --i) {
        x->entries[i].value = argv[i];
        x->entries[i].out = outlet_new(x, nullptr);
    }
    x->proxies = new std::vector<void *>(make_proxies(&x->ob, argc, &x->inlet));
    return x;
}

// Frees the proxies and the entry array, but not the outlets the entries point to, and clears both
// pointers.
void route_free(t_route *x) {
    free_proxies(x->proxies);
    x->proxies = nullptr;
    if (x->entries) sysmem_freeptr(x->entries);
    x->entries = nullptr;
}

// The right inlet the current message came in by, or 0.
long route_inlet(t_route *x) { return proxy_getinlet(&x->ob); }

// k counts from 1, as the inlets do, and is ignored outside 1..n. Only the value changes; the
// entry keeps its outlet, and nothing is sent.
void route_setvalue(t_route *x, long k, const atom &a) {
    if (k >= 1 && k <= x->n) x->entries[k - 1].value = a;
}

// The loop does not stop at a match, so all matching entries send, in argument order. "route 5
// int" given 5 sends a bang from outlet 0, then 5 from outlet 1, and nothing from reject. Types
// must agree here: an entry 5.0 does not match the int 5, though it can match the head of a list.
void route_int(t_route *x, t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    // A right inlet only stores the value. This has to come before the matching, or the new value
    // would be routed as well.
    if (long k = route_inlet(x)) return route_setvalue(x, k, a);
    bool matched = false;
    for (long i = 0; i < x->n; ++i) {
        const atom &e = x->entries[i].value;
        if (e.type == ATOM_SYM && e.value.w_sym == _sym_int) {
            outlet_int(x->entries[i].out, n);
            matched = true;
        } else if (e.type == ATOM_LONG && e.value.w_long == n) {
            if (x->pass)
                outlet_int(x->entries[i].out, n);
            else
                outlet_bang(x->entries[i].out);
            matched = true;
        }
    }
    if (!matched) outlet_int(x->reject, n);
}

// Works like route_int with the types swapped. Floats are compared exactly in double precision,
// and an entry that is the integer 5 does not match 5.0, which then leaves by reject unless
// another entry takes it.
void route_float(t_route *x, double f) {
    atom a;
    atom_setfloat(&a, f);
    if (long k = route_inlet(x)) return route_setvalue(x, k, a);
    bool matched = false;
    for (long i = 0; i < x->n; ++i) {
        const atom &e = x->entries[i].value;
        if (e.type == ATOM_SYM && e.value.w_sym == _sym_float) {
            outlet_float(x->entries[i].out, f);
            matched = true;
        } else if (e.type == ATOM_FLOAT && e.value.w_float == f) {
            if (x->pass)
                outlet_float(x->entries[i].out, f);
            else
                outlet_bang(x->entries[i].out);
            matched = true;
        }
    }
    if (!matched) outlet_float(x->reject, f);
}

// Numbers of a list match across types through single precision, as the
// lists of older patchers held them.
bool list_head_matches(const atom &e, const atom &a) {
    // Decides on the first atom alone. Values of the same type are compared exactly; atoms other
    // than symbols, ints and floats match nothing.
    switch (e.type) {
        case ATOM_SYM: return a.type == ATOM_SYM && a.value.w_sym == e.value.w_sym;
        case ATOM_LONG:
            if (a.type == ATOM_LONG) return a.value.w_long == e.value.w_long;
            // The integer is the side that gets narrowed, here and in the float case below. An
            // entry 16777217 becomes 16777216 in single precision, so it matches a head of
            // 16777216.0, while the integer head 16777216 fails the exact test above.
            return a.type == ATOM_FLOAT &&
                   a.value.w_float == static_cast<double>(static_cast<float>(e.value.w_long));
        case ATOM_FLOAT:
            if (a.type == ATOM_FLOAT) return a.value.w_float == e.value.w_float;
            return a.type == ATOM_LONG &&
                   static_cast<double>(static_cast<float>(a.value.w_long)) == e.value.w_float;
        default: return false;
    }
}

// An empty list is dropped, since the rest relies on a first atom. In a right inlet that atom
// becomes the entry's value and the others are ignored.
void route_list(t_route *x, symbol *s, long argc, atom *argv) {
    if (argc < 1 || !argv) return;
    if (long k = route_inlet(x)) return route_setvalue(x, k, argv[0]);
    const atom &head = argv[0];
    bool matched = false;
    for (long i = 0; i < x->n; ++i) {
        const atom &e = x->entries[i].value;
        void *out = x->entries[i].out;
        // A "list" entry takes any list led by a number and sends it whole, even without pass.
        // Both continues keep it out of the head comparison, so a list whose first atom is the
        // word "list" does not match it.
        if (e.type == ATOM_SYM && e.value.w_sym == _sym_list) {
            if (!is_number(head)) continue;
            outlet_list(out, _sym_list, static_cast<short>(argc), argv);
            matched = true;
            continue;
        }
        if (!list_head_matches(e, head)) continue;
        matched = true;
        // With an entry 5, the list "5 6 7" leaves as "6 7", "5 6" as the int 6, and "5" alone as
        // a bang. routepass sends all three as they came.
        if (x->pass)
            outlet_list(out, _sym_list, static_cast<short>(argc), argv);
        else
            send_atoms(out, argc - 1, argv + 1);
    }
    // The rejected list keeps the selector it came with, and gets "list" only when there was none.
    if (!matched) outlet_list(x->reject, s ? s : _sym_list, static_cast<short>(argc), argv);
}

// Compares the selector with the symbol entries and never looks at the arguments. In a right inlet
// the selector becomes the entry's value and its arguments are dropped.
void route_anything(t_route *x, symbol *s, long argc, atom *argv) {
    if (!s) return;
    if (long k = route_inlet(x)) {
        atom a;
        atom_setsym(&a, s);
        return route_setvalue(x, k, a);
    }
    bool matched = false;
    for (long i = 0; i < x->n; ++i) {
        const atom &e = x->entries[i].value;
        if (e.type != ATOM_SYM || e.value.w_sym != s) continue;
        matched = true;
        // With an entry foo, "foo 1 2" leaves as the list "1 2" and "foo" alone as a bang;
        // routepass sends "foo 1 2".
        if (x->pass)
            outlet_anything(x->entries[i].out, s, static_cast<short>(argc), argv);
        else
            send_atoms(x->entries[i].out, argc, argv);
    }
    if (!matched) {
        // A bang arrives here as a selector without atoms, through route_bang, and is turned back
        // into a real bang.
        if (s == _sym_bang && argc == 0)
            outlet_bang(x->reject);
        else
            outlet_anything(x->reject, s, static_cast<short>(argc), argv);
    }
}

// Treating a bang as the word "bang" lets an entry of that name match it, and lets a bang in a
// right inlet store that word.
void route_bang(t_route *x) { route_anything(x, _sym_bang, 0, nullptr); }

// Inlet a describes entry a - 1, because inlet 0 takes the input, while outlet a describes entry
// a. The texts are built from the current values, so they follow changes made through the right
// inlets.
void route_assist(t_route *x, void *, long m, long a, char *s) {
    if (!s) return;
    if (m == assist_inlet) {
        if (a == 0)
            std::snprintf(s, kAssistMax, "Number or list to be Routed");
        else if (a <= x->n)
            std::snprintf(s, kAssistMax, "Change Selector for Match %s", atom_text_of(&x->entries[a - 1].value).c_str());
        else
            s[0] = 0;
    } else if (a < x->n) {
        std::snprintf(s, kAssistMax, "Outputs if Input Matches %s", atom_text_of(&x->entries[a].value).c_str());
    } else {
        std::snprintf(s, kAssistMax, "Input if Input Doesn't Match");
    }
}

// Both names share one class, so the name has to come from pass. The buffer is taken to hold 256
// bytes.
void route_helpname(t_route *x, char *s) {
    if (s) std::snprintf(s, 256, "%s", x->pass ? "routepass" : "route");
}

// ============================================================================================
// messfilt

constexpr long kMessfiltMax = 10;

// outs[i] goes with sels[i] for i below n. The arrays sit inside the object, which is why the
// class is registered without a free method.
struct t_messfilt {
    object ob;
    long n;
    void *reject;
    void *outs[kMessfiltMax];
    symbol *sels[kMessfiltMax];
};

qorclass *g_messfilt = nullptr;

void *messfilt_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_messfilt *>(object_alloc(g_messfilt));
    if (!x) return nullptr;
    // Arguments past the tenth are ignored: 12 given make 10 entries. With none, n is 0 and all
    // input leaves by reject.
    x->n = argc < kMessfiltMax ? (argc > 0 && argv ? argc : 0) : kMessfiltMax;
    x->reject = outlet_new(x, nullptr);
    for (long i = x->n - 1; i >= 0; --i) {
        x->sels[i] = atom_getsym(argv + i);
        x->outs[i] = outlet_new(x, nullptr);
    }
    return x;
}

// Sends through every entry named s, last argument first: whether one did.
template <typename Send>
bool messfilt_each(t_messfilt *x, symbol *s, Send send) {
    // Goes on after a match, so a selector given twice sends twice, the later outlet first; this
    // is the reverse of route's order. The result tells the caller whether reject still has to
    // send.
    bool matched = false;
    for (long i = x->n - 1; i >= 0; --i)
        if (x->sels[i] == s) {
            send(x->outs[i]);
            matched = true;
        }
    return matched;
}

void messfilt_bang(t_messfilt *x) {
    if (!messfilt_each(x, _sym_bang, [](void *o) { outlet_bang(o); })) outlet_bang(x->reject);
}
// The kind of message is matched, not its value: 5 leaves by an outlet named "int" as 5, and is
// never compared with an argument 5. Floats and lists work the same way.
void messfilt_int(t_messfilt *x, t_atom_long n) {
    if (!messfilt_each(x, _sym_int, [n](void *o) { outlet_int(o, n); })) outlet_int(x->reject, n);
}
void messfilt_float(t_messfilt *x, double f) {
    if (!messfilt_each(x, _sym_float, [f](void *o) { outlet_float(o, f); })) outlet_float(x->reject, f);
}
// The same lambda serves the matches and reject, so a list leaves unchanged either way.
void messfilt_list(t_messfilt *x, symbol *s, long argc, atom *argv) {
    auto send = [&](void *o) { outlet_list(o, s, static_cast<short>(argc), argv); };
    if (!messfilt_each(x, _sym_list, send)) send(x->reject);
}
// A match strips the selector: with an entry foo, "foo 3" leaves as the int 3. Without a match the
// whole message goes on.
void messfilt_anything(t_messfilt *x, symbol *s, long argc, atom *argv) {
    if (!messfilt_each(x, s, [&](void *o) { send_atoms(o, argc, argv); }))
        outlet_anything(x->reject, s, static_cast<short>(argc), argv);
}

void messfilt_assist(t_messfilt *x, void *, long m, long a, char *s) {
    if (!s) return;
    if (m == assist_inlet)
        std::snprintf(s, kAssistMax, "Message to be Routed");
    else if (a < x->n)
        std::snprintf(s, kAssistMax, "Message Arguments if Message is %s", x->sels[a] ? x->sels[a]->name : "");
    else
        std::snprintf(s, kAssistMax, "Input Message if Message Doesn't Match");
}

// ============================================================================================
// select, sel

struct t_select {
    object ob;
    void *reject;
    long inlet;
    // One proxy for each value: right inlet i + 1 replaces values[i].
    std::vector<void *> *proxies;
    void **outs;    // outs[i] matches values[i]
    atom *values;
    short n;
    // Lets floats and ints match by their truncated values while matchfloat is off. It is set when
    // the box is made without arguments or a number enters a right inlet, and nothing here clears
    // it again.
    char loose;
    // Written directly through the attributes "matchfloat" and "exact". When on, numbers are
    // compared as doubles and loose has no say in the matching of numbers.
    char matchfloat;
    // The attribute's own atom. Comparisons read epsilon, which fuzzy_set is handed together with
    // this atom; an epsilon of 0 means exact comparison.
    atom fuzzy;
    double epsilon;
};

qorclass *g_select = nullptr;

void select_free(t_select *x) {
    free_proxies(x->proxies);
    x->proxies = nullptr;
    if (x->outs) sysmem_freeptr(x->outs);
    if (x->values) sysmem_freeptr(x->values);
    x->outs = nullptr;
    x->values = nullptr;
}

long select_inlet(t_select *x) { return proxy_getinlet(&x->ob); }

// The index of the first value that matches, or -1.
template <typename Match>
long select_find(t_select *x, Match match) {
    // Stops at the first match, unlike route, so one input bangs at most one outlet: with "select
    // 3 3" the second outlet stays silent for a 3.
    for (long i = 0; i < x->n; ++i)
        if (match(x->values[i])) return i;
    return -1;
}

// Used only with matchfloat on. Stored values are read as doubles whatever their type, so the int
// 1 matches a stored 1.0 even with an epsilon of 0.
long select_find_number(t_select *x, double d) {
    return select_find(x, [&](const atom &v) {
        const double w = atom_getfloat(&v);
        return x->epsilon != 0.0 ? fuzzy_floatcmp(d, w, x->epsilon) != 0 : d == w;
    });
}

// A number in a right inlet replaces the value; with matchfloat off, it
// also makes the comparison loose.
void select_setvalue(t_select *x, long k, const atom &a) {
    // k counts from 1; numbers outside 1..n are ignored. A symbol is stored too, but leaves loose
    // as it was.
    if (k < 1 || k > x->n) return;
    x->values[k - 1] = a;
    if (is_number(a) && !x->matchfloat) x->loose = 1;
}

void select_int(t_select *x, t_atom_long n) {
    if (long k = select_inlet(x)) {
        atom a;
        atom_setlong(&a, n);
        return select_setvalue(x, k, a);
    }
    long i;
    // matchfloat picks the comparison at the time of the input, so changing the attribute takes
    // effect on the next number.
    if (x->matchfloat)
        i = select_find_number(x, static_cast<double>(n));
    else
        i = select_find(x, [&](const atom &v) {
            if (v.type == ATOM_LONG) return v.value.w_long == n;
            // A stored 3.5 is matched by the int 3 only when loose is set, through its truncated
            // value 3; otherwise the 3 leaves by reject.
            return x->loose && v.type == ATOM_FLOAT && trunc_long(v.value.w_float) == n;
        });
    if (i >= 0)
        outlet_bang(x->outs[i]);
    else
        outlet_int(x->reject, n);
}

void select_float(t_select *x, double f) {
    if (long k = select_inlet(x)) {
        atom a;
        atom_setfloat(&a, f);
        return select_setvalue(x, k, a);
    }
    long i;
    if (x->matchfloat) {
        i = select_find_number(x, f);
    } else {
        const t_atom_long t = trunc_long(f);
        i = select_find(x, [&](const atom &v) {
            // A stored int is compared with the truncated input whether or not loose is set: 3.7
            // bangs the outlet of a stored 3. For a stored 3.5, the input 3.5 matches exactly,
            // while 3.7 needs loose, both being cut to 3.
            if (v.type == ATOM_LONG) return v.value.w_long == t;
            if (v.type != ATOM_FLOAT) return false;
            return v.value.w_float == f || (x->loose && trunc_long(v.value.w_float) == t);
        });
    }
    // Truncation serves the comparison only: an unmatched 3.7 leaves as 3.7.
    if (i >= 0)
        outlet_bang(x->outs[i]);
    else
        outlet_float(x->reject, f);
}

// Sets the first value without going through select_setvalue, so loose stays as it was.
void select_in1(t_select *x, t_atom_long n) {
    if (x->n >= 1) atom_setlong(x->values, n);
}

// A word: its own selector (no atoms) or the symbol message.
void select_word(t_select *x, symbol *s, long argc, atom *argv, bool as_symbol) {
    // In a right inlet the word becomes the value to match and nothing is sent; argv is not kept.
    if (long k = select_inlet(x)) {
        atom a;
        atom_setsym(&a, s);
        return select_setvalue(x, k, a);
    }
    const long i = select_find(x, [&](const atom &v) { return v.type == ATOM_SYM && v.value.w_sym == s; });
    if (i >= 0) {
        outlet_bang(x->outs[i]);
    } else if (as_symbol) {
        // The symbol selector was taken off before the word got here, so it is put back for
        // reject. Other words leave with their own selector and atoms.
        atom a;
        atom_setsym(&a, s);
        outlet_anything(x->reject, gensym("symbol"), 1, &a);
    } else {
        outlet_anything(x->reject, s, static_cast<short>(argc), argv);
    }
}

// A null symbol is replaced by the empty one, so select_word has a real symbol to compare and
// send.
void select_symbol(t_select *x, symbol *s) { select_word(x, s ? s : gensym(""), 0, nullptr, true); }
void select_bang(t_select *x) { select_word(x, _sym_bang, 0, nullptr, true); }
void select_anything(t_select *x, symbol *s, long argc, atom *argv) {
    if (s) select_word(x, s, argc, argv, false);
}

void select_list(t_select *x, symbol *, long argc, atom *argv) {
    // Lists are taken in the left inlet only. The handlers called below ask for the inlet again
    // and find 0, so they test the first atom and do not store it.
    if (argc < 1 || !argv || select_inlet(x)) return;
    // With loose set, the second atom replaces the first value before the test. In a box made
    // without arguments, "5 5" stores 5 and bangs, while "5 6" stores 6 and sends the int 5 from
    // reject. Atoms after the second are ignored.
    if (x->loose && argc >= 2 && x->n >= 1) x->values[0] = argv[1];
    switch (argv[0].type) {
        case ATOM_LONG: select_int(x, argv[0].value.w_long); break;
        case ATOM_FLOAT: select_float(x, argv[0].value.w_float); break;
        case ATOM_SYM: select_anything(x, argv[0].value.w_sym, 0, nullptr); break;
        default: break;
    }
}

t_qor_err select_fuzzy_set(t_select *x, void *, long ac, atom *av) { return fuzzy_set(&x->fuzzy, &x->epsilon, ac, av); }

void select_assist(t_select *x, void *, long m, long a, char *s) {
    if (!s) return;
    if (m == assist_inlet) {
        if (a == 0)
            std::snprintf(s, kAssistMax, "Value to be Tested");
        else if (a <= x->n)
            std::snprintf(s, kAssistMax, "Set Value (%s) to Match", atom_text_of(&x->values[a - 1]).c_str());
        else
            s[0] = 0;
    } else if (a < x->n) {
        std::snprintf(s, kAssistMax, "bang if Input Matches %s", atom_text_of(&x->values[a]).c_str());
    } else {
        std::snprintf(s, kAssistMax, "Input if Input Doesn't Match");
    }
}

// ============================================================================================
// gate, spigot

constexpr long kGateMax = 100;

// Shared by both classes. A gate uses data and leaves control null; its gated messages run from
// that inlet straight to the open outlet without reaching these methods. A spigot has one outlet,
// uses control and leaves data null, and its methods pass the messages on themselves.
struct t_gate {
    object ob;
    void **outs;
    long count;
    void *data;  // gate: the inlet re-pointed to the open outlet
    long open;   // 0 closed, else 1..count
    char spigot;
    void *control;  // spigot: the proxy of the control inlet
    long inlet;
};

qorclass *g_gate = nullptr;
qorclass *g_spigot = nullptr;

// Must follow each change of open in a gate, or the data inlet would go on feeding the previous
// outlet. A closed gate points it at nothing; a spigot has no such inlet and is skipped.
void gate_point(t_gate *x) {
    if (x->data) inlet_to(x->data, x->open ? x->outs[x->open - 1] : nullptr);
}

// Opens outlet n (limited to the count; a negative n opens 1), or closes for 0.
void gate_open(t_gate *x, t_atom_long n) {
    // With 4 outlets, 2 opens the second, 9 the fourth and -3 the first. The value is compared
    // with the count before it is narrowed to long, so a huge number ends at the last outlet.
    if (n == 0)
        x->open = 0;
    else if (n < 0)
        x->open = 1;
    else
        x->open = n < x->count ? static_cast<long>(n) : x->count;
    gate_point(x);
}

// Sent when the gate is made and when it is changed by a number or next. The set message and
// gate_setdictionary change the state without it.
void gate_changed(t_gate *x) { object_notify(x, gensym("connectionschanged"), nullptr); }

void *gate_new(t_atom_long count, t_atom_long initial) {
    auto *x = static_cast<t_gate *>(object_alloc(g_gate));
    if (!x) return nullptr;
    // Kept within 1..100, so outs[0] exists in any gate: 0 gives 1 outlet, 250 gives 100.
    x->count = count < 1 ? 1 : (count > kGateMax ? kGateMax : static_cast<long>(count));
    x->outs = reinterpret_cast<void **>(sysmem_newptrclear(x->count * static_cast<long>(sizeof(void *))));
    for (long i = x->count; i >= 1; --i) x->outs[i - 1] = outlet_new(x, nullptr);
    x->data = inlet_new(x, nullptr);
    // The inlet starts out leading nowhere; gate_open below points it once the outlets exist.
    inlet_to(x->data, nullptr);
    // A negative starting value closes the gate, whereas a negative number received later opens
    // outlet 1.
    gate_open(x, initial < 0 ? 0 : initial);
    gate_changed(x);
    return x;
}

// Opens for a positive argument only. open is set directly because there is no data inlet to
// point. The control inlet is the proxy, number 1, so gated messages come in at the left.
void *spigot_new(t_atom_long a) {
    auto *x = static_cast<t_gate *>(object_alloc(g_spigot));
    if (!x) return nullptr;
    x->count = 1;
    x->spigot = 1;
    x->outs = reinterpret_cast<void **>(sysmem_newptrclear(static_cast<long>(sizeof(void *))));
    x->outs[0] = outlet_new(x, nullptr);
    x->control = proxy_new(x, 1, &x->inlet);
    x->open = a > 0 ? 1 : 0;
    return x;
}

// Serves both classes: control is null in a gate. Only the array of outlet pointers is freed, not
// the outlets.
void gate_free(t_gate *x) {
    if (x->control) freeobject(static_cast<object *>(x->control));
    x->control = nullptr;
    if (x->outs) sysmem_freeptr(x->outs);
    x->outs = nullptr;
}

// Whether the message came in by the control inlet.
bool gate_is_control(t_gate *x) { return !x->spigot || proxy_getinlet(&x->ob) == 1; }

void gate_control_int(t_gate *x, t_atom_long n) {
    gate_open(x, n);
    gate_changed(x);
}

void gate_int(t_gate *x, t_atom_long n) {
    if (gate_is_control(x))
        gate_control_int(x, n);
    else if (x->open)
        outlet_int(x->outs[0], n);
}

// The fraction is cut off first, so 0.5 in the control inlet counts as 0 and closes.
void gate_float(t_gate *x, double f) { gate_int(x, trunc_long(f)); }

// In the control inlet a bang reports the state and changes nothing: the number of the open
// outlet, or 0 when closed, leaves by the first outlet.
void gate_bang(t_gate *x) {
    if (gate_is_control(x))
        outlet_int(x->outs[0], x->open);
    else if (x->open)
        outlet_bang(x->outs[0]);
}

// With 3 outlets the state runs 0, 1, 2, 3, 1: a closed gate opens its first outlet, and the last
// one wraps to the first, never to closed.
void gate_next(t_gate *x) {
    gate_open(x, x->open >= x->count ? 1 : x->open + 1);
    gate_changed(x);
}

// Takes inlet, outlet and gain, with the outlet counted from 0: "0 2 1." opens the third. An
// outlet of -1 or a gain of 0 closes, and lower outlets open the first. An inlet other than 0 or
// an outlet past the end leaves the gate as it is.
void gate_set(t_gate *x, symbol *, long argc, atom *argv) {
    if (argc < 3 || !argv) return;
    const t_atom_long in = atom_getlong(argv), out = atom_getlong(argv + 1);
    const double gain = atom_getfloat(argv + 2);
    if (in != 0 || out >= x->count) return;
    if (out == -1 || gain == 0.0)
        gate_open(x, 0);
    else
        gate_open(x, out < 0 ? 1 : out + 1);
}

// Registered for spigot alone, whose single outlet is outs[0].
void gate_anything(t_gate *x, symbol *s, long argc, atom *argv) {
    if (x->open) outlet_anything(x->outs[0], s, static_cast<short>(argc), argv);
}

// open counts from 1 and the dictionary's outlets from 0: open 3 is written as in 0, out 2. When
// closed both are -1, which makes connections_write leave the connection out.
void gate_getconnections(t_gate *x, t_dictionary *d) {
    connections_write(d, 1, x->count, x->open ? 0 : -1, x->open - 1);
}

// The counterpart of gate_getconnections. A dictionary without connections closes the gate, but
// one that can't be read leaves it alone. A given connection follows the same limits as gate_set.
void gate_setdictionary(t_gate *x, t_dictionary *d) {
    connection c;
    switch (connections_read(d, &c)) {
        case connection_none: gate_open(x, 0); break;
        case connection_unreadable: break;
        case connection_given:
            if (c.in != 0 || c.out >= x->count) break;
            if (c.gain != 0.0 && c.out != -1)
                gate_open(x, c.out < 0 ? 1 : c.out + 1);
            else
                gate_open(x, 0);
            break;
    }
}

void gate_assist(t_gate *x, void *, long m, long a, char *s) {
    if (!s) return;
    // a counts from 0 and open from 1, hence the a + 1. A closed gate has open 0, so no outlet is
    // shown as open.
    if (m == assist_outlet) {
        std::snprintf(s, kAssistMax, "Gate Output %ld (Currently %s)", a + 1, x->open == a + 1 ? "Open" : "Closed");
        return;
    }
    const bool control = x->spigot ? a == 1 : a == 0;
    std::snprintf(s, kAssistMax, "%s",
                  control ? " 0 Closes gate, Non-zero Opens Gate Outlet" : " Incoming Gated Messages");
}

// The control inlet is reported as the cold one: the right inlet of a spigot, the left of a gate.
void gate_inletinfo(t_gate *x, void *, long index, char *cold) {
    if (cold) *cold = index == (x->spigot ? 1 : 0) ? 1 : 0;
}

// ============================================================================================
// grab

struct t_grab {
    object ob;
    // Null when no name is given. The symbol is kept, not the object bound to it.
    symbol *name;
    // Made only when the box has no name; otherwise null. Where it exists, grab_send uses it and
    // ignores name.
    void *grab_out;
    long results;
    void *sched;
};

qorclass *g_grab = nullptr;

void *grab_new(t_atom_long n, symbol *name) {
    // Refuses before the object exists, since one outlet would be made for each count.
    if (too_many("grab", n, "outlets")) return nullptr;
    auto *x = static_cast<t_grab *>(object_alloc(g_grab));
    if (!x) return nullptr;
    x->name = name && name->name[0] ? name : nullptr;
    // Made before the result outlets, which puts it to their right, where grab_assist describes
    // it.
    if (!x->name) x->grab_out = outlet_new(x, nullptr);
    // 0, also the value of a missing argument, gives one result outlet; a negative number gives
    // none.
    x->results = n == 0 ? 1 : (n < 0 ? 0 : static_cast<long>(n));
    for (long i = 0; i < x->results; ++i) outlet_new(x, nullptr);
    x->sched = scheduler_fromobject(&x->ob);
    return x;
}

// All handlers end here. The message goes out by the cord outlet, to the receivers of a named
// through, or to another named object, and first marks the outlet where the results begin. Without
// result outlets first is null, so that the cord outlet is not taken for one.
void grab_send(t_grab *x, symbol *s, long argc, atom *argv) {
    void *first = x->results ? outlet_nth(&x->ob, 0) : nullptr;
    const short n = static_cast<short>(argc);
    if (x->grab_out) {
        outlet_substmess(x->grab_out, first, s, n, argv);
        return;
    }
    // The binding is looked up for each message, so the name may be bound, rebound or unbound
    // after the box was made. With no usable object behind it the message is dropped.
    auto *target = x->name ? static_cast<object *>(x->name->binding) : nullptr;
    if (!target || object_isnogood(target)) return;
    if (object_classname(target) == gensym("through")) {
        // The receivers of this object's scheduler hang on that scheduler's
        // record; those attached without one, on the name's own.
        // That record is held, not the name's list: what the receivers do
        // may make them leave the name, which frees a record left unused.
        auto *thru = reinterpret_cast<qor::objects::t_through *>(target);
        if (!thru->lock) return;
        qor::objects::t_through *held = qor::objects::through_hold_scheduler_record(thru, x->sched);
        // When no record is held for this scheduler, the name's own outlet is used. If that is
        // null too, nothing is sent.
        void *channel = held ? held->outlet : thru->outlet;
        if (channel) outlet_fanmess(channel, first, s, n, argv);
        // Pairs with the hold above and must run whether or not anything was sent, so no return
        // may be put between the two.
        qor::objects::through_release_scheduler_record(thru, held);
        return;
    }
    substmess(target, nullptr, first, s, n, argv);
}

void grab_bang(t_grab *x) { grab_send(x, _sym_bang, 0, nullptr); }
void grab_int(t_grab *x, t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    grab_send(x, _sym_int, 1, &a);
}
void grab_float(t_grab *x, double f) {
    atom a;
    atom_setfloat(&a, f);
    grab_send(x, _sym_float, 1, &a);
}
// The list goes on under the "list" selector, whatever selector it arrived with.
void grab_list(t_grab *x, symbol *, long argc, atom *argv) { grab_send(x, _sym_list, argc, argv); }
void grab_anything(t_grab *x, symbol *s, long argc, atom *argv) {
    if (s) grab_send(x, s, argc, argv);
}
// An empty or null name clears the target. Outlets are not added or removed, so a box made with a
// name then drops its messages until a new name is set.
void grab_set(t_grab *x, symbol *s) { x->name = s && s->name[0] ? s : nullptr; }

void grab_assist(t_grab *x, void *, long m, long a, char *s) {
    if (!s) return;
    if (m == assist_inlet)
        std::snprintf(s, kAssistMax, "Message to Send to Object");
    else if (a < x->results)
        std::snprintf(s, kAssistMax, "Result of Remote Message");
    else
        std::snprintf(s, kAssistMax, "Connect to Object That Will Receive Message");
}

// Call it after the method has been added: it looks up the method's object and does nothing when
// there is none. The value is parsed from text as a symbol.
void add_method_attr(qorclass *c, const char *selector, const char *key, const char *value) {
    object *mo = class_getmethod_object(c, gensym(selector));
    if (!mo) return;
    if (object *a = attribute_new_parse(key, gensym("symbol"), 0, value)) object_addattr(mo, a);
}

void gate_methods(qorclass *c, bool spigot) {
    class_addmethod(c, as_method(gate_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(gate_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(gate_set), "set", ARG_ATOMS, 0);
    add_method_attr(c, "set", "undocumented", "1");
    class_addmethod(c, as_method(gate_bang), "bang", 0);
    class_addmethod(c, as_method(gate_next), "next", 0);
    class_addmethod(c, as_method(gate_getconnections), "getconnections", ARG_DIRECT, 0);
    class_addmethod(c, as_method(gate_setdictionary), "setdictionary", ARG_DIRECT, 0);
    class_addmethod(c, as_method(gate_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(gate_inletinfo), "inletinfo", ARG_DIRECT, 0);
    // A gate gets no such method, because words in its data inlet go straight to the open outlet.
    if (spigot) class_addmethod(c, as_method(gate_anything), "anything", ARG_ATOMS, 0);
    c->flags |= CLASS_FLAG_REFERENCE;
}

}  // namespace

namespace qor::ops {

void connections_write(t_dictionary *d, long ins, long outs, long in, long out) {
    if (!d) return;
    dictionary_appendlong(d, gensym("numins"), ins);
    dictionary_appendlong(d, gensym("numouts"), outs);
    dictionary_appendlong(d, gensym("exclusive"), 3);
    dictionary_appendlong(d, gensym("offset"), 1);
    dictionary_appendlong(d, gensym("enablegain"), 0);
    // A negative number means no connection. The "connections" key is then left out altogether,
    // which connections_read reports as connection_none, so a closed state survives being written
    // and read back.
    if (in < 0 || out < 0) return;
    t_dictionary *one = dictionary_new();
    dictionary_appendlong(one, gensym("in"), in);
    dictionary_appendlong(one, gensym("out"), out);
    dictionary_appendfloat(one, gensym("gain"), 1.0);
    // The dictionary goes into the array as an object atom, and the flag has the array free it
    // along with itself, so it must not be freed here.
    atom a;
    atom_setobj(&a, one);
    dictionary_appendatomarray(d, gensym("connections"),
                               reinterpret_cast<object *>(atomarray_newflags(1, &a, ATOMARRAY_FLAG_FREECHILDREN)));
}

// Tells apart no connection, one that can't be read and one given. Only the first connection in
// the array is read, and c is filled in for connection_given alone, so callers must check the
// result before using it.
connection_state connections_read(t_dictionary *d, connection *c) {
    if (!d) return connection_unreadable;
    long ac = 0;
    atom *av = nullptr;
    // The dictionary calls return nonzero on failure, so a missing key, a failed read and an empty
    // array all count as no connection.
    if (!dictionary_hasentry(d, gensym("connections")) || dictionary_getatoms(d, gensym("connections"), &ac, &av) ||
        ac < 1 || !av)
        return connection_none;
    auto *one = reinterpret_cast<t_dictionary *>(atom_getobj(av));
    if (!one || object_classname(one) != gensym("dictionary")) return connection_unreadable;
    t_atom_long in = 0, out = 0;
    if (dictionary_getlong(one, gensym("in"), &in) || dictionary_getlong(one, gensym("out"), &out))
        return connection_unreadable;  // a missing key leaves the routing as it is
    // A connection without a gain counts as fully on, and therefore opens a gate.
    double gain = 1.0;
    if (dictionary_hasentry(one, gensym("gain"))) dictionary_getfloat(one, gensym("gain"), &gain);
    c->in = in;
    c->out = out;
    c->gain = gain;
    return connection_given;
}

}  // namespace qor::ops

extern "C" {

// A second call does nothing, so the classes are registered once. route_new and messfilt_new
// allocate from the global pointers, which are set before the classes are registered.
void route_initclass(void) {
    static bool done = false;
    if (done) return;
    done = true;
    qorclass *c = class_new("route", as_method(route_new), as_method(route_free), sizeof(t_route), nullptr,
                            ARG_ATOMS, 0);
    class_addmethod(c, as_method(route_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(route_list), "list", ARG_ATOMS, 0);
    class_addmethod(c, as_method(route_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(route_anything), "anything", ARG_ATOMS, 0);
    class_addmethod(c, as_method(route_bang), "bang", 0);
    class_addmethod(c, as_method(route_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(route_helpname), "helpname", ARG_DIRECT, 0);
    c->flags |= CLASS_FLAG_REFERENCE;
    g_route = c;
    class_register(gensym("box"), c);
    // The second name shares the class and its constructor, which tells the two apart by the name
    // it is given.
    class_alias(c, gensym("routepass"));

    c = class_new("messfilt", as_method(messfilt_new), nullptr, sizeof(t_messfilt), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(messfilt_bang), "bang", 0);
    class_addmethod(c, as_method(messfilt_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(messfilt_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(messfilt_list), "list", ARG_ATOMS, 0);
    class_addmethod(c, as_method(messfilt_anything), "anything", ARG_ATOMS, 0);
    class_addmethod(c, as_method(messfilt_assist), "assist", ARG_DIRECT, 0);
    c->flags |= CLASS_FLAG_REFERENCE;
    g_messfilt = c;
    class_register(gensym("box"), c);
}

void *select_new(symbol *, long argc, atom *argv) {
    if (too_many("select", argc)) return nullptr;
    // The constructor may be called before the class is set up; once that is done the call returns
    // at once.
    select_initclass();
    if (!g_select) return nullptr;
    if (argc < 0 || !argv) argc = 0;
    // Counts attribute arguments too, while values below covers those before the first attribute.
    // "select @matchfloat 1" thus has 2 given and no values: it gets the default 0, but loose
    // stays off.
    const long given = argc;
    long values = argc ? attr_args_offset(static_cast<short>(argc), argv) : 0;
    atom zero;
    atom_setlong(&zero, 0);
    const atom *src = argv;
    if (values <= 0) {
        values = 1;
        src = &zero;
    }
    auto *x = static_cast<t_select *>(object_alloc(g_select));
    if (!x) return nullptr;
    x->n = static_cast<short>(values);
    x->values = reinterpret_cast<atom *>(sysmem_newptrclear(values * static_cast<long>(sizeof(atom))));
    x->outs = reinterpret_cast<void **>(sysmem_newptrclear(values * static_cast<long>(sizeof(void *))));
    for (long i = 0; i < values; ++i) x->values[i] = src[i];
    x->reject = outlet_new(x, nullptr);
    // Made after reject and from last to first, so the outlets stand in argument order with reject
    // at the right.
    for (long i = values - 1; i >= 0; --i) x->outs[i] = outlet_new(x, nullptr);
    x->proxies = new std::vector<void *>(make_proxies(&x->ob, values, &x->inlet));
    atom_setfloat(&x->fuzzy, 0);
    x->epsilon = 0;
    x->loose = given == 0;
    // Attributes come last, or the defaults set above for the tolerance would overwrite what the
    // arguments ask for.
    if (argc > 0) attr_args_process(x, static_cast<short>(argc), argv);
    return x;
}

void select_initclass(void) {
    static bool done = false;
    if (done) return;
    done = true;
    qorclass *c = class_new("select", as_method(select_new), as_method(select_free), sizeof(t_select), nullptr,
                            ARG_ATOMS, 0);
    class_addmethod(c, as_method(select_bang), "bang", 0);
    class_addmethod(c, as_method(select_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(select_in1), "in1", ARG_LONG, 0);
    class_addmethod(c, as_method(select_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(select_list), "list", ARG_ATOMS, 0);
    class_addmethod(c, as_method(select_anything), "anything", ARG_ATOMS, 0);
    class_addmethod(c, as_method(select_symbol), "symbol", ARG_DEFSYM, 0);
    class_addmethod(c, as_method(select_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(stdinletinfo), "inletinfo", ARG_DIRECT, 0);
    // Both names are laid over the same byte, so setting one changes the other; "exact" is then
    // marked as an alias.
    for (const char *name : {"matchfloat", "exact"}) {
        class_addattr(c, attr_offset_new(name, gensym("char"), 0, nullptr, nullptr, offsetof(t_select, matchfloat)));
        class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "onoff");
        attr_text(c, name, "label", "Match Float Values");
        class_attr_addattr_parse(c, name, "introduced", gensym("symbol"), 0, "8.3.0");
        class_attr_addattr_parse(c, name, "default", gensym("char"), 0, "0");
    }
    class_attr_addattr_parse(c, "exact", "alias", gensym("symbol"), 0, "matchfloat");
    add_fuzzy_attr(c, as_method(select_fuzzy_set), offsetof(t_select, fuzzy));
    g_select = c;
    class_register(gensym("box"), c);
}

void gate_initclass(void) {
    static bool done = false;
    if (done) return;
    done = true;
    // Missing arguments arrive as 0, so a gate made without any has one outlet and starts closed.
    qorclass *c = class_new("gate", as_method(gate_new), as_method(gate_free), sizeof(t_gate), nullptr, ARG_DEFLONG,
                            ARG_DEFLONG, 0);
    gate_methods(c, false);
    g_gate = c;
    class_register(gensym("box"), c);
    // Uses the same structure and free method as gate, but its one argument is the starting state,
    // not a number of outlets.
    c = class_new("spigot", as_method(spigot_new), as_method(gate_free), sizeof(t_gate), nullptr, ARG_DEFLONG, 0);
    gate_methods(c, true);
    g_spigot = c;
    class_register(gensym("box"), c);
}

void grab_initclass(void) {
    static bool done = false;
    if (done) return;
    done = true;
    // Missing arguments give a count of 0 and an empty name: one result outlet and the cord
    // outlet. No free method is given, as the box holds no memory of its own beyond its fields and
    // outlets.
    qorclass *c = class_new("grab", as_method(grab_new), nullptr, sizeof(t_grab), nullptr, ARG_DEFLONG, ARG_DEFSYM, 0);
    class_addmethod(c, as_method(grab_bang), "bang", 0);
    class_addmethod(c, as_method(grab_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(grab_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(grab_set), "set", ARG_SYM, 0);
    class_addmethod(c, as_method(grab_list), "list", ARG_ATOMS, 0);
    class_addmethod(c, as_method(grab_anything), "anything", ARG_ATOMS, 0);
    class_addmethod(c, as_method(grab_assist), "assist", ARG_DIRECT, 0);
    g_grab = c;
    class_register(gensym("box"), c);
}

}  // extern "C"
