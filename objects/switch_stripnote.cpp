// "switch": one control inlet picks which of several data inlets is joined
// straight to the single outlet, so whatever reaches the open inlet leaves
// unchanged. "stripnote": passes note-ons (pitch and velocity), drops
// note-offs.
#include <cstdio>

#include "objects/builtin_classes.h"
#include "objects/ops_common.h"

using namespace qor::ops;

namespace {

// Routes data inlets by rewiring rather than by copying messages: opening an input points its
// inlet at the outlet, so switch has no handler for data. Requests from int, float, next, set, a
// dictionary or the creation arguments all end in switch_open, which keeps the open number and the
// wiring in step. stripnote instead holds the last velocity in its right inlet and lets each pitch
// on the left decide whether the pair goes out. The initclass functions must run before objects
// are made, as they fill the class pointers used for allocation.
constexpr long kSwitchMax = 100;

// The open number counts from 1, so 0 is free to mean off, while the array counts from 0; each
// access to inlets therefore subtracts 1. At most one inlet leads to the outlet at a time.
struct t_switch {
    object ob;
    void **inlets;  // data inlet k is inlets[k - 1]
    long open;      // 0: off
    long n;
    void *out;
};

qorclass *g_switch = nullptr;

// The data inlet numbered |k|, limited to the count (k may be any integer).
long limit_input(t_switch *x, t_atom_long k) {
    // The negation is done unsigned because the most negative integer has no positive counterpart.
    // With four inputs, -3 selects 3, -500 selects 4 and 0 stays off.
    const std::uint64_t magnitude = k < 0 ? 0 - static_cast<std::uint64_t>(k) : static_cast<std::uint64_t>(k);
    return magnitude > static_cast<std::uint64_t>(x->n) ? x->n : static_cast<long>(magnitude);
}

// Joins data inlet k to the outlet, cutting the one open before: whether the
// routing changed.
bool switch_open(t_switch *x, long k) {
    // Callers must pass 0 to n, since k is not checked here before it indexes the array. Asking
    // for the input already open leaves the wiring alone and returns false, which keeps repeated
    // requests from sending notifications.
    if (k == x->open) return false;
    // The old inlet is cut before the new one is joined, so two inputs are not connected at once.
    // Going from 2 to 0 does just this cut.
    if (x->open) inlet_to(x->inlets[x->open - 1], nullptr);
    if (k) inlet_to(x->inlets[k - 1], x->out);
    x->open = k;
    return true;
}

void switch_changed(t_switch *x) { object_notify(x, gensym("connectionschanged"), nullptr); }

void *switch_new(t_atom_long n, t_atom_long k) {
    auto *x = static_cast<t_switch *>(object_alloc(g_switch));
    if (!x) return nullptr;
    // Counts below 3, including zero and negative ones, give two inputs, and the upper end is
    // kSwitchMax.
    x->n = n < 3 ? 2 : (n > kSwitchMax ? kSwitchMax : static_cast<long>(n));
    x->inlets = reinterpret_cast<void **>(sysmem_newptrclear(x->n * static_cast<long>(sizeof(void *))));
    // Inlets are made from the highest number down, each starting with no destination, so the
    // switch is fully closed until the initial input is opened below.
    for (long i = x->n; i >= 1; --i) {
        x->inlets[i - 1] = inlet_new(x, nullptr);
        inlet_to(x->inlets[i - 1], nullptr);
    }
    x->out = outlet_new(x, nullptr);
    // A negative initial input means off here, whereas a negative int message selects by
    // magnitude. A count of 0 with an initial input of 5 gives two inputs with input 2 open.
    const long initial = k < 0 ? 0 : (k > x->n ? x->n : static_cast<long>(k));
    if (switch_open(x, initial)) switch_changed(x);
    return x;
}

void switch_free(t_switch *x) {
    if (x->inlets) sysmem_freeptr(x->inlets);
    x->inlets = nullptr;
}

void switch_int(t_switch *x, t_atom_long n) {
    // Listeners are told only when the routing really changed.
    if (switch_open(x, limit_input(x, n))) switch_changed(x);
}

// Reports the number of the open input, or 0 when off; the routing is untouched.
void switch_bang(t_switch *x) { outlet_int(x->out, x->open); }

void switch_next(t_switch *x) {
    // Steps upward and wraps from the last input to 1, so it never turns the switch off; from off
    // it goes to 1.
    if (switch_open(x, x->open >= x->n ? 1 : x->open + 1)) switch_changed(x);
}

// The inlet named by a connection's "in" (counted from 0).
long input_of(t_switch *x, t_atom_long in) {
    // The addition is unsigned so that it cannot overflow as a signed sum. Connection input 0
    // becomes data inlet 1.
    return limit_input(x, static_cast<t_atom_long>(static_cast<std::uint64_t>(in) + 1));
}

void switch_set(t_switch *x, symbol *, long argc, atom *argv) {
    // Three atoms are needed: input, output and gain, with both numbers counted from 0.
    if (argc < 3 || !argv) return;
    const t_atom_long in = atom_getlong(argv), out = atom_getlong(argv + 1);
    const double gain = atom_getfloat(argv + 2);
    if (out != 0 || in >= x->n) return;
    // A gain is treated as on or off: 0.5 opens the input just as 1.0 does, and zero turns the
    // switch off. The result is dropped, so this route sends no connectionschanged, unlike int and
    // next.
    switch_open(x, gain != 0.0 ? input_of(x, in) : 0);
}

void switch_getconnections(t_switch *x, t_dictionary *d) {
    // Converts back to counting from 0, with -1 as the input when the switch is off.
    connections_write(d, x->n, 1, x->open ? x->open - 1 : -1, 0);
}

void switch_setdictionary(t_switch *x, t_dictionary *d) {
    connection c;
    // An absent connection turns the switch off, but an unreadable one leaves the current routing
    // as it is.
    switch (connections_read(d, &c)) {
        case connection_none: switch_open(x, 0); break;
        case connection_unreadable: break;
        case connection_given:
            if (c.out != 0 || c.in >= x->n) break;
            switch_open(x, c.gain != 0.0 ? input_of(x, c.in) : 0);
            break;
    }
}

void switch_assist(t_switch *x, void *, long m, long a, char *s) {
    if (!s) return;
    if (m == assist_outlet)
        std::snprintf(s, kAssistMax, "Output if Open Input Receives Anything");
    else if (a == 0)
        std::snprintf(s, kAssistMax, "0 Turns switch Off, Non-zero Selects Input");
    else
        std::snprintf(s, kAssistMax, "Switch Input %ld (Currently %s)", a, x->open == a ? "Open" : "Closed");
}

void switch_inletinfo(t_switch *, void *, long index, char *cold) {
    // Only the control inlet is marked cold, because a number there changes the routing without
    // sending anything; data inlets pass messages on at once.
    if (cold) *cold = index == 0 ? 1 : 0;
}

void switch_float(t_switch *x, double f) { switch_int(x, trunc_long(f)); }

// ============================================================================================
// stripnote

struct t_stripnote {
    object ob;
    void *pitch;
    void *velocity_out;
    // Kept between notes, so several pitches can follow one velocity.
    t_atom_long velocity;
};

qorclass *g_stripnote = nullptr;

void stripnote_int(t_stripnote *x, t_atom_long p) {
    // A stored velocity of zero marks a note-off, and the pitch is dropped with nothing sent.
    if (!x->velocity) return;
    // Velocity leaves before pitch, so a receiver has it stored by the time the pitch arrives.
    // With 64 stored, pitch 60 sends 64, then 60.
    outlet_int(x->velocity_out, x->velocity);
    outlet_int(x->pitch, p);
}
void stripnote_float(t_stripnote *x, double p) { stripnote_int(x, trunc_long(p)); }
// Stores without output; velocity must arrive before the pitch it belongs to.
void stripnote_in1(t_stripnote *x, t_atom_long v) { x->velocity = v; }
void stripnote_ft1(t_stripnote *x, double v) { x->velocity = trunc_long(v); }

void stripnote_assist(t_stripnote *, void *, long m, long a, char *s) {
    if (!s) return;
    if (m == assist_outlet)
        std::snprintf(s, kAssistMax, "%s", a == 0 ? " Pitch" : " Velocity if Note-on Message");
    else
        std::snprintf(s, kAssistMax, "%s",
                      a == 0 ? " Pitch (from notein Left Outlet)" : " Velocity (from notein Velocity Outlet)");
}

}  // namespace

extern "C" {

void switch_initclass(void) {
    static bool done = false;
    // Repeated calls return here, so the class is registered once.
    if (done) return;
    done = true;
    qorclass *c = class_new("switch", as_method(switch_new), as_method(switch_free), sizeof(t_switch), nullptr,
                            ARG_DEFLONG, ARG_DEFLONG, 0);
    class_addmethod(c, as_method(switch_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(switch_set), "set", ARG_ATOMS, 0);
    if (object *mo = class_getmethod_object(c, gensym("set")))
        if (object *a = attribute_new_parse("undocumented", gensym("symbol"), 0, "1")) object_addattr(mo, a);
    class_addmethod(c, as_method(switch_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(switch_bang), "bang", 0);
    class_addmethod(c, as_method(switch_next), "next", 0);
    class_addmethod(c, as_method(switch_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(switch_inletinfo), "inletinfo", ARG_DIRECT, 0);
    class_addmethod(c, as_method(switch_getconnections), "getconnections", ARG_DIRECT, 0);
    class_addmethod(c, as_method(switch_setdictionary), "setdictionary", ARG_DIRECT, 0);
    c->flags |= CLASS_FLAG_REFERENCE;
    g_switch = c;
    class_register(gensym("box"), c);
}

void *stripnote_new(void) {
    // Registers the class on demand, so this can be called before any other setup; later calls
    // return at once.
    stripnote_initclass();
    if (!g_stripnote) return nullptr;
    auto *x = static_cast<t_stripnote *>(object_alloc(g_stripnote));
    if (!x) return nullptr;
    intin(x, 1);
    // The velocity outlet is made first and the pitch outlet second, which leaves pitch as outlet
    // 0, as the assist text numbers them.
    x->velocity_out = outlet_new(x, "int");
    x->pitch = outlet_new(x, "int");
    return x;
}

void stripnote_initclass(void) {
    static bool done = false;
    if (done) return;
    done = true;
    qorclass *c = class_new("stripnote", as_method(stripnote_new), nullptr, sizeof(t_stripnote), nullptr, 0);
    class_addmethod(c, as_method(stripnote_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(stripnote_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(stripnote_in1), "in1", ARG_LONG, 0);
    class_addmethod(c, as_method(stripnote_ft1), "ft1", ARG_FLOAT, 0);
    class_addmethod(c, as_method(stripnote_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(stdinletinfo), "inletinfo", ARG_DIRECT, 0);
    g_stripnote = c;
    class_register(gensym("box"), c);
}

}  // extern "C"
