// midiformat turns note, pressure, controller, program, aftertouch and pitch
// bend values into MIDI bytes; midiparse sorts a byte stream back into
// complete channel messages. Both also send every message as "midievent".
#include <cmath>
#include <cstddef>

#include "kernel/messaging/symbol_by_text.h"
#include "objects/builtin_classes.h"
#include "objects/builtin_helpers.h"
#include "objects/midi/midi_classes.h"

using namespace qor::objects;

namespace {

// Indices of the stored status bytes.
enum { st_noteoff, st_poly, st_noteon, st_ctl, st_pgm, st_touch, st_bend, st_count };
// Listed in the order of the st_ indices, so a new kind needs both lists changed together. The low
// four bits are zero, which lets the channel nibble be ORed in.
constexpr t_atom_long kBases[st_count] = {128, 160, 144, 176, 192, 208, 224};

// A hires other than 1 or 2 reads as the plain 0-127 mode, the same fallback format_bend and
// parse_int take.
const char *bend_text(long hires) {
    return hires == 1 ? "Pitch Bend (-1 to 1)" : hires == 2 ? "Pitch Bend (-8192 to 8191)" : "Pitch Bend (0-127)";
}

// The channel nibble of a channel number (1-16; 0 is 16, 17 is 1).
// (The remainder is taken first, so that no channel number overflows.)
t_atom_long nibble_of(t_atom_long channel) { return (channel % 16 + 15) % 16; }

// The buffer holds three atoms, so n must not exceed 3; the callers pass 2 or 3.
void send_midievent(void *out, const t_atom_long *bytes, long n) {
    atom a[3];
    for (long i = 0; i < n; ++i) atom_setlong(a + i, bytes[i]);
    outlet_anything(out, S("midievent"), static_cast<short>(n), a);
}

// --- midiformat ------------------------------------------------------------------

qorclass *g_midiformat = nullptr;

// The status bytes are stored with the channel already merged in, so sending a message needs no
// channel arithmetic. hires is a char because the attribute is registered with that type.
struct t_midiformat {
    object ob;
    void *bytesout;
    void *eventout;
    t_atom_long status[st_count];
    char hires;
    void *proxy;
    long inletnum;
};

// Data is cut to seven bits, not clamped: 128 goes out as 0 and -1 as 127. The whole message
// leaves the midievent outlet before its bytes leave the other one, status first. With n of 2, d2
// is ignored.
void format_send(t_midiformat *x, t_atom_long status, t_atom_long d1, t_atom_long d2, long n) {
    const t_atom_long bytes[3] = {status, d1 & 127, d2 & 127};
    send_midievent(x->eventout, bytes, n);
    for (long i = 0; i < n; ++i) outlet_int(x->bytesout, bytes[i]);
}

void format_in1(t_midiformat *x, symbol *, long argc, atom *argv) {
    if (argc < 2 || !argv) return;
    const t_atom_long pitch = atom_int_value(argv), second = atom_int_value(argv + 1);
    // Exactly three values, with a zero velocity and a positive third, make a note-off carrying a
    // release velocity: 60 0 64 sends 128 60 64. Anything else is a note-on, so 60 0 sends 144 60
    // 0, and values past the second are ignored.
    if (argc == 3 && second == 0 && atom_int_value(argv + 2) > 0)
        format_send(x, x->status[st_noteoff], pitch, atom_int_value(argv + 2), 3);
    else
        format_send(x, x->status[st_noteon], pitch, second, 3);
}

// A list of fewer than two values sends nothing, and values past the second are ignored.
void format_pair(t_midiformat *x, int which, long argc, atom *argv) {
    if (argc < 2 || !argv) return;
    format_send(x, x->status[which], atom_int_value(argv), atom_int_value(argv + 1), 3);
}
void format_in2(t_midiformat *x, symbol *, long argc, atom *argv) { format_pair(x, st_poly, argc, argv); }
void format_in3(t_midiformat *x, symbol *, long argc, atom *argv) { format_pair(x, st_ctl, argc, argv); }
void format_in4(t_midiformat *x, t_atom_long n) { format_send(x, x->status[st_pgm], n, 0, 2); }
void format_in5(t_midiformat *x, t_atom_long n) { format_send(x, x->status[st_touch], n, 0, 2); }

// Builds the two seven-bit halves of a bend, low half first in the message. In both
// high-resolution modes the signed value is offset by 8192, so a centred wheel gives 0 and 64.
void format_bend(t_midiformat *x, double f, bool isfloat) {
    t_atom_long lsb = 0, msb = 0;
    if (x->hires == 1) {
        // NaN passes through clamp unchanged and has no integer equivalent, so it is turned into
        // the centre position first.
        double v = std::isnan(f) ? 0 : std::clamp(f, -1.0, 1.0);
        // The two sides scale differently because the range is lopsided: -1 must reach -8192 while
        // 1 must stop at 8191.
        v = std::round(v * (v < 0 ? 8192.0 : 8191.0));
        const auto n = static_cast<t_atom_long>(v);
        // The remainder of a negative number is negative in C++, hence the second step. For n = -1
        // it gives 127, and the next line gives 8191 / 128 = 63; together 63 * 128 + 127 is 8191,
        // one below centre.
        lsb = ((n % 128) + 128) % 128;
        msb = ((n + 8192) / 128) % 128;
    } else if (x->hires == 2) {
        const t_atom_long n = std::clamp<t_atom_long>(isfloat ? trunc_long(f) : static_cast<t_atom_long>(f), -8192, 8191);
        // The offset of 8192 is a multiple of 128, so the low seven bits are the same with or
        // without it. The clamp above keeps the high half within 0-127.
        lsb = n & 127;
        msb = (n + 8192) / 128;
    } else {
        // Here the number is the high half itself and the low half stays 0, so 64 is the centre.
        msb = std::clamp<t_atom_long>(isfloat ? trunc_long(f) : static_cast<t_atom_long>(f), 0, 127);
    }
    format_send(x, x->status[st_bend], lsb, msb, 3);
}

// Only the bend inlet, the proxy numbered 5, is served here; an int that reaches this method from
// another inlet is ignored. isfloat is false because the number was whole to begin with.
void format_int(t_midiformat *x, t_atom_long n) {
    if (proxy_getinlet(&x->ob) == 5) format_bend(x, static_cast<double>(n), false);
}
void format_float(t_midiformat *x, double f) {
    if (proxy_getinlet(&x->ob) == 5) format_bend(x, f, true);
}

void format_in7(t_midiformat *x, t_atom_long n) {
    // Keeps the kind in the high four bits and swaps the channel: 144 with channel 10 becomes 153.
    // Nothing is sent; the next message uses the new channel.
    for (t_atom_long &s : x->status) s = (s & 0xF0) | nibble_of(n);
}

void format_assist(t_midiformat *x, void *, long io, long index, char *s) {
    if (io == assist_outlet) return assist_text(s, index == 0 ? " MIDI Message Output" : "midievent Message Output");
    static const char *const texts[] = {" Note-on or Note-off (list: Pitch, Velocity)",
                                        " Poly Key Pressure (list: Key, Value)",
                                        " Control Change (list: Controller Number, Value)",
                                        " Program Change",
                                        " After Touch",
                                        nullptr,
                                        " Set MIDI Channel"};
    // The text of this inlet depends on hires, so its slot in the table is null and must be
    // handled before the lookup.
    if (index == 5) return assist_text(s, "%s", bend_text(x->hires));
    if (index >= 0 && index < 7) assist_text(s, "%s", texts[index]);
}

void format_inletinfo(t_midiformat *, void *, long index, char *cold) {
    // The channel inlet is marked cold because it only stores a value, while the others send a
    // message.
    if (cold) *cold = index == 6 ? 1 : 0;
}

void *midiformat_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_midiformat *>(object_alloc(g_midiformat));
    if (!x) return nullptr;
    const long plain = argv ? attr_args_offset(static_cast<short>(argc), argv) : 0;
    const t_atom_long channel = plain > 0 ? atom_int_value(argv) : 0;
    // A missing or zero argument means channel 1 here, whereas a 0 sent to the channel inlet goes
    // through nibble_of and means 16.
    const t_atom_long nib = channel == 0 ? 0 : nibble_of(channel);
    for (int i = 0; i < st_count; ++i) x->status[i] = kBases[i] | nib;
    x->hires = 0;
    // Inlets are made from right to left, so the order of these calls fixes their positions. The
    // proxy's number 5 is what format_int and format_float test for.
    intin(x, 7);
    x->proxy = proxy_new(x, 5, &x->inletnum);
    intin(x, 5);
    intin(x, 4);
    c_inlet_new(&x->ob, x, S("list"), S("in3"));
    c_inlet_new(&x->ob, x, S("list"), S("in2"));
    // Outlets also go from right to left: the midievent outlet is made first and the byte outlet,
    // index 0 in format_assist, last.
    x->eventout = outlet_new(x, nullptr);
    x->bytesout = intout(x);
    // Runs after the defaults are set, so that a typed-in attribute is not overwritten by them.
    if (argv) attr_args_process(x, static_cast<short>(argc), argv);
    return x;
}

void midiformat_free(t_midiformat *x) {
    if (x->proxy) proxy_delete(x->proxy);
}

// Shared by both classes. The type must match the field at offset, char in t_midiformat and long
// in t_midiparse, since the attribute is stored directly there.
void hires_attr(qorclass *c, const char *type, long offset) {
    class_addattr(c, attr_offset_new("hires", S(type), 0, nullptr, nullptr, offset));
    class_attr_addattr_parse(c, "hires", "style", S("symbol"), 0, "enumindex");
    // The chosen entry's position is the stored number, so this order must agree with the tests
    // for hires 1 and 2.
    class_attr_addattr_parse(c, "hires", "enumvals", S("symbol"), 0,
                             "\"Off (0-127)\" \"Float (-1 to 1)\" \"14-bit Fixed (-8192 to 8191)\"");
    class_attr_addattr_parse(c, "hires", "label", S("symbol"), 0, "\"High-resolution Pitch Bend\"");
    class_attr_addattr_parse(c, "hires", "category", S("symbol"), 0, "Behavior");
    class_attr_addattr_parse(c, "hires", "basic", S("long"), 0, "1");
    class_attr_addattr_parse(c, "hires", "introduced", S("symbol"), 0, "7.2.0");
    class_attr_addattr_parse(c, "hires", "default", S("long"), 0, "0");
}

// --- midiparse -------------------------------------------------------------------------

qorclass *g_midiparse = nullptr;

// Outlets are indexed from left to right. status and pending carry a partly received message from
// one parse_int call to the next.
struct t_midiparse {
    object ob;
    void *out[8];
    t_atom_long status;   // running status, -1 none
    t_atom_long pending;  // first data byte, -1 none
    t_atom_long hires;
};

// Forgets the running status and any half message without sending anything. Data bytes are then
// ignored until a new status arrives; hires is kept.
void parse_bang(t_midiparse *x) {
    x->status = -1;
    x->pending = -1;
}

// Called before the value itself is sent, so the midievent and the channel (nibble 0-15 shown as
// 1-16) are out by the time the value arrives.
void parse_head(t_midiparse *x, const t_atom_long *bytes, long n) {
    send_midievent(x->out[7], bytes, n);
    outlet_int(x->out[6], (bytes[0] & 15) + 1);
}

// The status outlives a complete message, so 144 60 100 62 100 yields two note-ons. A new status
// drops a data byte that was still waiting for its partner.
void parse_int(t_midiparse *x, t_atom_long v) {
    if (v >= 128) {
        x->status = v & 0xFF;
        x->pending = -1;
        return;
    }
    // The value is below 128 here, so the mask only changes negative numbers: -1 becomes 127.
    const t_atom_long d = v & 127;
    const t_atom_long st = x->status;
    // A number of 256 or more whose low eight bits are below 128 (256, 300)
    // leaves no channel status: its data bytes make no message.
    if (st < 128 || st >= 240) return;
    // Program change (192-207) and aftertouch (208-223) take a single data byte and are complete
    // at once, so pending is not used.
    if (st >= 192 && st <= 223) {
        const t_atom_long bytes[2] = {st, d};
        parse_head(x, bytes, 2);
        outlet_int(x->out[st < 208 ? 3 : 4], d);
        return;
    }
    if (x->pending < 0) {
        x->pending = d;
        return;
    }
    const t_atom_long first = x->pending;
    // Cleared before anything is sent, so that a byte arriving while the outlets fire starts a new
    // pair. The locals st and first keep this message intact meanwhile.
    x->pending = -1;
    const t_atom_long bytes[3] = {st, first, d};
    parse_head(x, bytes, 3);
    if (st >= 224) {
        // The second byte is the high half: 224 0 64 gives 64 * 128 + 0 - 8192 = 0.
        const t_atom_long value = d * 128 + first - 8192;
        // Mode 1 divides by 8192 up to the centre and by 8191 above it, undoing format_bend's
        // scaling so both ends come out as exactly -1 and 1. The plain mode sends only the high
        // half.
        if (x->hires == 2)
            outlet_int(x->out[5], value);
        else if (x->hires == 1)
            outlet_float(x->out[5], static_cast<double>(value) / (value + 8192 <= 8192 ? 8192.0 : 8191.0));
        else
            outlet_int(x->out[5], d);
        return;
    }
    atom pair[2];
    atom_setlong(pair, first);
    // A note-off is reported as velocity 0; its release velocity is still seen in the midievent
    // message.
    atom_setlong(pair + 1, st < 144 ? 0 : d);
    // Bends and one-byte kinds have returned already, so what is left is notes (128-159), key
    // pressure (160-175) and controllers (176-191).
    const int outlet = st < 160 ? 0 : st < 176 ? 1 : 2;
    outlet_list(x->out[outlet], nullptr, 2, pair);
}

void parse_float(t_midiparse *x, double f) { parse_int(x, trunc_long(f)); }

void parse_assist(t_midiparse *x, void *, long io, long index, char *s) {
    if (io == assist_inlet) return assist_text(s, " MIDI Message Input");
    static const char *const texts[] = {"Note-on and Note-off (list: Pitch, Velocity)",
                                        "Poly Key Pressure (list: Key, Value)",
                                        "Control Change (list: Controller Number, Value)",
                                        "Program Change",
                                        "Aftertouch",
                                        nullptr,
                                        "MIDI Channel",
                                        "midievent Message"};
    if (index == 5) return assist_text(s, "%s", bend_text(x->hires));
    if (index >= 0 && index < 8) assist_text(s, "%s", texts[index]);
}

void *midiparse_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_midiparse *>(object_alloc(g_midiparse));
    if (!x) return nullptr;
    x->status = x->pending = -1;
    x->hires = 0;
    // Made from the last index down, which puts out[0] leftmost. The bend outlet is untyped
    // because it sends a float in mode 1 and an int otherwise.
    x->out[7] = outlet_new(x, nullptr);
    x->out[6] = intout(x);
    x->out[5] = outlet_new(x, nullptr);
    x->out[4] = intout(x);
    x->out[3] = intout(x);
    for (int i = 2; i >= 0; --i) x->out[i] = outlet_new(x, nullptr);
    if (argv) attr_args_process(x, static_cast<short>(argc), argv);
    return x;
}

}  // namespace

extern "C" {

void midiformat_initclass(void) {
    // Once the class is registered, a further call does nothing.
    if (g_midiformat) return;
    qorclass *c = class_new("midiformat", as_method(midiformat_new), as_method(midiformat_free),
                            sizeof(t_midiformat), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(format_in1), "list", ARG_ATOMS, 0);
    class_addmethod(c, as_method(format_in1), "in1", ARG_ATOMS, 0);
    // The names in2 and in3 must match those given to c_inlet_new, which is how a list in one of
    // those inlets reaches its method.
    class_addmethod(c, as_method(format_in2), "in2", ARG_ATOMS, 0);
    class_addmethod(c, as_method(format_in3), "in3", ARG_ATOMS, 0);
    class_addmethod(c, as_method(format_in4), "in4", ARG_LONG, 0);
    class_addmethod(c, as_method(format_in5), "in5", ARG_LONG, 0);
    class_addmethod(c, as_method(format_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(format_in7), "in7", ARG_LONG, 0);
    class_addmethod(c, as_method(format_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(format_inletinfo), "inletinfo", ARG_DIRECT, 0);
    class_addmethod(c, as_method(format_float), "float", ARG_FLOAT, 0);
    hires_attr(c, "char", static_cast<long>(offsetof(t_midiformat, hires)));
    register_box_class(g_midiformat, c);
}

void midiparse_initclass(void) {
    if (g_midiparse) return;
    // No free method is given, since an instance makes no proxy to delete, unlike midiformat.
    qorclass *c = class_new("midiparse", as_method(midiparse_new), nullptr, sizeof(t_midiparse), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(parse_bang), "bang", 0);
    class_addmethod(c, as_method(parse_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(parse_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(parse_assist), "assist", ARG_DIRECT, 0);
    hires_attr(c, "long", static_cast<long>(offsetof(t_midiparse, hires)));
    register_box_class(g_midiparse, c);
}

}  // extern "C"
