// The MIDI input and output objects: the channel-message inputs (notein,
// polyin, ctlin, pgmin, touchin, bendin) and outputs (noteout, polyout,
// ctlout, pgmout, touchout, bendout), and the raw objects (midiin, xmidiin,
// midiout, rtin, sysexin). Input arrives from the scheduler's packet parser
// on one named bus per kind; each object filters by port and channel.
// Outputs build their bytes and hand them to the port.
#include <algorithm>
#include <limits>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "kernel/messaging/symbol_by_text.h"
#include "objects/builtin_classes.h"
#include "objects/builtin_helpers.h"
#include "objects/midi/midi_classes.h"
#include "objects/midi/sysmidi.h"
#include "objects/through.h"

using namespace qor::objects;
using namespace qor::objects::midi;

namespace {

// The order of the enumerators carries meaning. kInfo and g_classes are indexed by it, is_stdout
// tests the range k_noteout to k_bendout, midi_create subtracts k_noteout to pick a status byte,
// and midi_assist indexes its texts the same way. A new kind put in the middle must be matched in
// each of those tables.
enum kind : int {
    k_notein, k_polyin, k_ctlin, k_pgmin, k_touchin, k_bendin,
    k_noteout, k_polyout, k_ctlout, k_pgmout, k_touchout, k_bendout,
    k_midiin, k_xmidiin, k_midiout, k_rtin, k_sysexin, k_count
};

// One row per kind, in enum order. The bus name must match the one the scheduler hooks
// stdin_sendinput and midiin_sendinput look up, or the object joins a bus on which nothing is
// sent.
struct class_info {
    const char *name;
    bool input;
    const char *bus;  // input objects only
};

// midiin and xmidiin name the same bus, so one raw message is delivered to both kinds of object.
const class_info kInfo[k_count] = {
    {"notein", true, "##stdin_notein##"},   {"polyin", true, "##stdin_polyin##"},
    {"ctlin", true, "##stdin_ctlin##"},     {"pgmin", true, "##stdin_pgmin##"},
    {"touchin", true, "##stdin_touchin##"}, {"bendin", true, "##stdin_bendin##"},
    {"noteout", false, nullptr},            {"polyout", false, nullptr},
    {"ctlout", false, nullptr},             {"pgmout", false, nullptr},
    {"touchout", false, nullptr},           {"bendout", false, nullptr},
    {"midiin", true, "##midiin_midiin##"},  {"xmidiin", true, "##midiin_midiin##"},
    {"midiout", false, nullptr},            {"rtin", true, "##midiin_rtin##"},
    {"sysexin", true, "##midiin_sysexin##"}};

// A slot stays null until the class is registered. The initclass functions use that to register a
// class once, and midi_create makes nothing while the slot is empty.
qorclass *g_classes[k_count] = {};

// Input arrives on the scheduler thread while port messages, "enable" and
// the port name's attribute come from the main thread: the words that both
// read or write are atomic.
struct t_midiobj {
    // Must stay the first member: the code casts freely between the object pointer and the
    // t_midiobj pointer.
    object ob;
    // Null outside a hosted patcher. When set, the port comes from the host's interface, and the
    // port messages, dialog and menu are ignored.
    object *plug;
    std::atomic<t_midiportinfo *> port;
    // Held by input objects only; midi_free leaves the bus and then detaches from it.
    t_through *bus;
    // 1 for inputs and 0 for outputs, passed as it stands to the port lookups to choose the side
    // of the registry.
    t_atom_long isinput;
    // The registry id of the bound port plus one, so that 0 can mean no chosen port even though
    // ids may start at 0. A port picked from the channel leaves this at 0, which lets a later
    // channel change pick again.
    t_atom_long portnum;
    // Counts across ports, so 18 means channel 2 of the second block of sixteen.
    short channel;
    // Letter of the bound port. It outlives the port itself, so midi_portchanged can find the port
    // again by its letter.
    short abbrev;
    // Letter found when the object was made, used while no port has been bound.
    short savedabbrev;
    std::atomic<char> enabled;
    // When set, an object whose port is missing takes no substitute on creation, and an output
    // does not choose a port from its channel.
    char matchport;
    char raw;
    std::atomic<signed char> portmode;  // -1 by channel number, 0 no port, 1 all ports
    // Channel-message inputs.
    void *mainout;
    // Null when the class has no second value or when a number filter makes it redundant.
    void *secondout;
    // Null when the object was typed with a valid channel; stdin_channel then filters by channel
    // instead of reporting it.
    void *chanout;
    // Tells which data byte is the main value: 1 sends the second byte from the main outlet
    // (ctlin, polyin), 0 the first (notein).
    char seconddata;
    // The controller or key number to let through, or -1 to let every number through.
    t_atom_long filter;
    char zerobased;
    // Raw inputs.
    void *portout;
    std::atomic<symbol *> lastport;
    // Channel-message outputs.
    short status;
    // The data byte that is remembered rather than sent at once: velocity for noteout, key for
    // polyout, controller for ctlout, and a constant 0 for bendout.
    short data2;
    unsigned char base;
    char nbytes;
    // 1 sends data2 before the incoming value, 0 after it.
    char order;
    int kind;
    void *scheduler;
};

// Raw here covers only the objects that bind to a single port on creation. rtin and sysexin are
// raw inputs in is_raw_input but not here, so without a port they listen to all ports.
bool is_raw(int k) { return k == k_midiin || k == k_xmidiin || k == k_midiout; }
bool is_raw_input(int k) { return k == k_midiin || k == k_xmidiin || k == k_rtin || k == k_sysexin; }
bool is_stdout(int k) { return k >= k_noteout && k <= k_bendout; }
bool three_inlets(int k) { return k == k_noteout || k == k_polyout || k == k_ctlout; }

// Symbols are unique per text, so comparing pointers compares names. Only these two spellings of
// each word count; "ALL" would be looked up as a port name.
bool is_special(symbol *s) {
    return s && (s == S("none") || s == S("None") || s == S("all") || s == S("All"));
}
bool is_all(symbol *s) { return s && (s == S("all") || s == S("All")); }

t_atom_long clamp7(t_atom_long v) { return std::clamp<t_atom_long>(v, 0, 127); }

// The class being made: getmidiargs calls the creation function with numbers only.
thread_local int t_making = -1;

// The plug-in host's interface of the patcher that holds the object, when
// the object sits in a hosted patcher.
object *plug_interface_of(t_midiobj *x) {
    object *patcher = nullptr;
    if (object_obex_lookup(x, S("#P"), &patcher) != 0 || !patcher) return nullptr;
    object *plug = nullptr;
    if (object_obex_lookup(patcher, S("##pluginterface##"), &plug) != 0 || !plug) return nullptr;
    // Context 2 is treated as not hosted, so such an object uses the port registry like any other.
    if (object_attr_getlong(plug, S("plugcontext")) == 2) return nullptr;
    return plug;
}

// Null when the object is not hosted or the host has no port to give. Callers on the message path
// ask again on the next message while the port is null.
t_midiportinfo *plug_port(t_midiobj *x) {
    if (!x->plug) return nullptr;
    return static_cast<t_midiportinfo *>(
        object_method(x->plug, x->isinput ? S("midiinport") : S("midioutport"), nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr));
}

// The outputs' port taken from the block of channels their channel lies in.
void stdout_port_by_channel(t_midiobj *x) {
    // Applies only while nobody has chosen a port, the object is not hosted and no exact match is
    // demanded. Channel 18 gives ((18 - 1) / 16) * 16 = 16, the port whose channels start at
    // offset 16; channels 1 to 16 give offset 0.
    if (x->portnum == 0 && !x->plug && !x->matchport && x->portmode == -1)
        x->port = offsettoport(((x->channel - 1) / 16) * 16, 0);
}

// Keeps port, portnum and abbrev in step. It leaves portmode alone, which callers set afterwards.
void bind_port(t_midiobj *x, t_midiportinfo *p) {
    x->port = p;
    x->portnum = p ? p->id + 1 : 0;
    x->abbrev = p ? p->abbrev : 0;
}

// The channel number as typed, and the first number of polyin without a port.
t_atom_long typed_channel(int k, t_atom_long n1, t_atom_long n2, bool polyin_port) {
    switch (k) {
        case k_ctlin:
        case k_ctlout:
            return n2;
        case k_polyin:
            return polyin_port ? n1 : n2;
        case k_polyout:
            return n2;
        default:
            return n1;
    }
}

// Returns -1 for no filter. The count separates a typed 0 from no argument at all, since both
// arrive as n = 0: "ctlin 0" filters controller 0, a bare "ctlin" filters nothing. 128 is another
// way to write 0, and numbers outside 0 to 128 mean no filter.
t_atom_long number_filter(t_atom_long n, short count) {
    if (n == 128) return 0;
    if (n >= 1 && n <= 127) return n;
    if (n == 0 && count >= 1) return 0;
    return -1;
}

// Called back by getmidiargs with the numbers it parsed. The kind comes from t_making, and the
// typed port name, its letter and the match flag come from symbol bindings, so it works only
// within midi_new.
void *midi_create(t_atom_long id, t_atom_long n1, t_atom_long n2, short count, short, short found) {
    const int k = t_making;
    if (k < 0 || !g_classes[k]) return nullptr;
    auto *x = static_cast<t_midiobj *>(object_alloc(g_classes[k]));
    if (!x) return nullptr;
    x->kind = k;
    const char matchport = S("##sysmidi_matchport##")->binding != nullptr;
    auto *typed = static_cast<symbol *>(S("##sysmidi_savedportname##")->binding);
    const auto typedletter = static_cast<short>(reinterpret_cast<intptr_t>(S("##sysmidi_savedportabbrev##")->binding));
    const bool special = is_special(typed);

    x->plug = nullptr;
    x->port = nullptr;
    x->bus = nullptr;
    x->isinput = kInfo[k].input ? 1 : 0;
    x->matchport = matchport;
    x->savedabbrev = typedletter;
    x->lastport = nullptr;
    x->filter = -1;
    x->scheduler = scheduler_fromobject(&x->ob);

    x->plug = plug_interface_of(x);
    if (x->plug) object_method(x->plug, x->isinput ? S("announcemidiin") : S("announcemidiout"));
    openports();

    x->raw = is_raw(k) ? 1 : 0;
    // Mode -1 permits a port to be chosen from the channel. Raw objects and exact matching start
    // at 0 instead, and a typed "all" or "none" overrides both.
    x->portmode = (x->raw || matchport) ? 0 : -1;
    if (special) x->portmode = is_all(typed) ? 1 : 0;

    const bool polyin_port = k == k_polyin && typed && !special;
    t_atom_long channel = typed_channel(k, n1, n2, polyin_port);
    // Kept before the channel is folded into the port's block, because the channel outlet depends
    // on what was typed.
    const t_atom_long typedchannel = channel;
    if (x->plug) {
        if (!(x->isinput && object_attr_getlong(x->plug, S("plugcontext")) == 2)) x->port = plug_port(x);
    } else {
        x->port = id ? idtoport(id, x->isinput) : offsettoport(0, x->isinput);
        // An id that was not found must not leave the default port bound; the fallback further
        // down decides what happens then.
        if (!found) x->port = nullptr;
        if (found && x->port) {
            x->portnum = id + 1;
            // Moves the typed channel into the block of the named port. Channel 3 on a port with
            // offset 16 becomes ((3 - 1) % 16) + 16 + 1 = 19. A number outside 1 to inchans()
            // becomes 0. Outputs set their channel again below from the typed number.
            channel = (channel >= 1 && channel <= inchans()) ? ((channel - 1) % 16) + x->port.load()->offset + 1 : 0;
        }
    }
    x->channel = static_cast<short>(std::clamp<t_atom_long>(channel, -32768, 32767));
    t_midiportinfo *const bound = x->port;
    x->abbrev = bound ? bound->abbrev : 0;
    if (x->isinput) {
        x->bus = through_new(S(kInfo[k].bus));
        if (x->bus) through_add(x->bus, x->scheduler, &x->ob);
    }
    x->enabled = 1;
    // No port was named or found. Inputs that are not raw listen to all ports. Raw objects read
    // their first number as a block of sixteen channels, so 1 asks for offset 16, and take the
    // first port when that block has none. Channel outputs stay in mode -1.
    if (!x->plug && !x->port && !matchport && !special) {
        if (x->isinput && !x->raw)
            x->portmode = 1;
        else if (x->raw) {
            t_midiportinfo *p = offsettoport(static_cast<long>(16 * n1), x->isinput);
            if (!p) p = indextoport(0, x->isinput);
            bind_port(x, p);
        }
    }

    if (is_stdout(k)) {
        // Status bytes of the first channel, in the order noteout to bendout. For ctlout on
        // channel 3 the status is 176 + 2 = 178.
        static const unsigned char bases[] = {144, 160, 176, 192, 208, 224};
        x->base = bases[k - k_noteout];
        // Program change and channel pressure carry one data byte, the others two.
        x->nbytes = (k == k_pgmout || k == k_touchout) ? 2 : 3;
        // polyout and ctlout send their stored number before the value. bendout does so as well:
        // its stored 0 is the low byte of the bend and the incoming value the high byte.
        x->order = (k == k_polyout || k == k_ctlout || k == k_bendout) ? 1 : 0;
        x->data2 = 0;
        // Inlets are made from right to left, so the higher number comes first.
        if (three_inlets(k)) {
            intin(x, 2);
            intin(x, 1);
        } else {
            intin(x, 1);
        }
        // Without arguments ctlout sends controller 1; a typed 0 is kept as controller 0 because
        // count is then at least 1.
        if (k == k_ctlout) x->data2 = static_cast<short>(count >= 1 ? clamp7(n1) : 1);
        if (k == k_polyout) x->data2 = static_cast<short>(clamp7(n1));
        t_atom_long ch = k == k_ctlout || k == k_polyout ? n2 : n1;
        ch = ch < 2 ? 1 : std::min<t_atom_long>(ch, outchans());
        x->channel = static_cast<short>(ch);
        // Needs base, and must be set before the first value is sent.
        x->status = static_cast<short>(((ch - 1) % 16) + x->base);
        stdout_port_by_channel(x);
    } else if (is_raw_input(k)) {
        // Outlets are made from right to left too, so mainout, made last, is the leftmost one. The
        // same holds for the channel-message inputs below.
        if (k == k_xmidiin) x->portout = outlet_new(x, nullptr);
        x->mainout = intout(x);
    } else if (x->isinput) {
        if (k == k_ctlin) {
            x->filter = number_filter(n1, count);
        } else if (k == k_polyin && !polyin_port) {
            x->filter = number_filter(n1, count);
        }
        x->seconddata = (k == k_ctlin || k == k_polyin) ? 1 : 0;
        // An untyped or out-of-range channel gives the object a channel outlet, and with it
        // messages of all channels.
        if (typedchannel < 1 || typedchannel > inchans()) x->chanout = intout(x);
        // With a filter the number is already known, so ctlin and polyin have no outlet for it.
        const bool second = k == k_notein || ((k == k_ctlin || k == k_polyin) && x->filter < 0);
        if (second) x->secondout = intout(x);
        x->mainout = intout(x);
    }
    return x;
}

void *midi_new(int k, long argc, atom *argv) {
    // The previous kind is put back at the end, so that making one object while another is being
    // made leaves the outer one's kind intact.
    const int before = t_making;
    t_making = k;
    // midiin and xmidiin are made inside the scheduler's critical region, so
    // that input cannot reach a half-made object.
    const bool guarded = k == k_midiin || k == k_xmidiin;
    if (guarded) critical_enter(nullptr);
    void *x = getmidiargs(midi_create, kInfo[k].input ? 1 : 0, S(kInfo[k].name), argc, argv);
    if (guarded) critical_exit(nullptr);
    t_making = before;
    return x;
}

void midi_free(t_midiobj *x) {
    // Null for outputs, which join no bus. The object leaves the bus before the bus reference is
    // given up.
    if (x->bus) {
        through_rm(x->bus, x->scheduler, &x->ob);
        through_detach(x->bus);
        x->bus = nullptr;
    }
}

// --- Port selection ------------------------------------------------------------

void midi_clear_special(t_midiobj *x, symbol *s) {
    x->port = nullptr;
    x->portnum = 0;
    x->abbrev = 0;
    // A raw object gets mode 0 here even for "all".
    x->portmode = (is_all(s) && !x->raw) ? 1 : 0;
}

void midi_port(t_midiobj *x, symbol *s) {
    // A hosted object keeps the host's port whatever it is told.
    if (x->plug || !s) return;
    if (is_special(s)) {
        midi_clear_special(x, s);
        return;
    }
    short abbrev = 0, found = 0;
    const t_atom_long id = sysmidi_parseport(s, x->isinput, &abbrev, &found);
    // An unknown name leaves the present binding untouched.
    if (!found) return;
    t_midiportinfo *p = idtoport(id, x->isinput);
    if (!p) return;
    bind_port(x, p);
    x->portmode = 0;
}

// Lets a bare port name work as a message: the selector itself is taken as the name and the
// arguments are ignored.
void midi_anything(t_midiobj *x, symbol *s, long, atom *) { midi_port(x, s); }

void midi_enable(t_midiobj *x, t_atom_long n) { x->enabled = n != 0; }

t_qor_err midi_name_get(t_midiobj *x, object *, long *ac, atom **av) {
    char alloc;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    t_midiportinfo *const bound = x->port;
    // Without a port the mode decides the name: mode 1 reads as "all", modes 0 and -1 as "none".
    // Raw objects read as "none" in each mode.
    symbol *s = bound ? bound->name : (x->raw ? S("none") : (x->portmode == 1 ? S("all") : S("none")));
    atom_setsym(*av, s);
    *ac = 1;
    return 0;
}

t_qor_err midi_name_set(t_midiobj *x, object *, long ac, atom *av) {
    // Malformed or unknown values are ignored without an error, and the binding stays as it was.
    if (ac < 1 || !av || av[0].type != ATOM_SYM) return 0;
    symbol *s = av[0].value.w_sym;
    if (is_special(s)) {
        midi_clear_special(x, s);
        return 0;
    }
    if (t_midiportinfo *p = nametoport_flags(s, x->isinput, 1)) {
        bind_port(x, p);
        x->portmode = 0;
    }
    return 0;
}

// A port of the registry went away or changed: an object bound to it, or
// waiting for its letter, takes the port with its letter, else the first.
void midi_portchanged(t_midiobj *x, t_midiportinfo *p) {
    if (!p) return;
    // Three ways to be concerned: bound to this very port, bound to a port with this letter, or
    // never bound but made with this letter.
    const bool concerned = p == x->port || (x->abbrev && x->abbrev == p->abbrev) ||
                           (!x->abbrev && !x->portnum && x->savedabbrev && x->savedabbrev == p->abbrev);
    if (!concerned) return;
    x->port = nullptr;
    // A hosted object only forgets its port; the next message asks the host for it again.
    if (x->plug) return;
    const short letter = x->abbrev ? x->abbrev : x->savedabbrev;
    t_midiportinfo *q = letter ? abbrevtoport(letter, x->isinput) : nullptr;
    if (!q) q = indextoport(0, x->isinput);
    if (q) {
        // abbrev is deliberately not changed. After falling back to the first port an object that
        // had letter b still holds b, so a later notice for a port with that letter passes the
        // test above and brings the object back to it.
        x->port = q;
        x->portnum = q->id + 1;
    }
}

void midi_nothing(t_midiobj *) {}

// --- The port menu and double-click ----------------------------------------------

long menu_flags(t_midiobj *x) {
    // The larger value is for an object set to "none", with neither a port nor a mode. An unbound
    // raw object in mode 0 gives 6 | 1 = 7, a bound noteout gives 2.
    return ((x->port.load() || x->portmode != 0) ? 2 : 6) | (x->raw ? 1 : 0);
}

void unbind(t_midiobj *x, signed char mode) {
    x->port = nullptr;
    x->portnum = 0;
    x->abbrev = 0;
    x->portmode = mode;
}

void midi_dblclick(t_midiobj *x) {
    if (x->plug) return;
    // The dialog gets a local copy to read and overwrite, since the member is atomic and must not
    // change until the answer is known.
    t_midiportinfo *port = x->port;
    symbol *cls = object_classname(x);
    const long answer = x->isinput ? sysmidi_inputdialog(cls, menu_flags(x), &port)
                                   : sysmidi_outputdialog(cls, menu_flags(x), &port);
    // 0 leaves everything as it was. Otherwise a port means bind to it, and no port means "none"
    // for -1 or for a raw object, else "all".
    if (answer == 0) return;
    if (port) {
        bind_port(x, port);
        x->portmode = 0;
    } else {
        unbind(x, (!x->raw && answer != -1) ? 1 : 0);
    }
    // Reports the change, as the binding was altered without going through the attribute's setter.
    object_attr_touch(x, S("name"));
}

void midi_enumerate(t_midiobj *x, long *count, symbol ***items) {
    if (!count || !items) return;
    *count = 0;
    // Comes after the count is cleared, so a hosted object shows an empty list.
    if (x->plug) return;
    sysmidi_listportitems(menu_flags(x), x->port, x->isinput, count, items);
}

// Takes a row of the list made by midi_enumerate: row 1 is "none", and row 3 is "all" where the
// object can have it. Ports start at row 3 for raw objects and at row 5 for others, so row 6 on a
// notein is index 1, the second port.
void midi_itemchosen(t_midiobj *x, long k) {
    if (x->plug) return;
    if (k == 1) unbind(x, 0);
    if (k == 3 && !x->raw) unbind(x, 1);
    const long index = k - (x->raw ? 3 : 5);
    t_midiportinfo *p = index >= 0 ? indextoport(index, x->isinput) : nullptr;
    x->port = p;
    x->portnum = p ? p->id + 1 : 0;
}

// --- Channel-message input ------------------------------------------------------

// The common filter; the channel becomes the channel within the bound port.
// The port is read once: the main thread may change it meanwhile. `bound`
// tells whether the object is bound to a port.
bool stdin_accepts(t_midiobj *x, t_midiportinfo *from, t_atom_long &channel, bool &bound) {
    if (!x->enabled) return false;
    t_midiportinfo *port = x->port;
    // A hosted object may have no port yet, or may have lost it in midi_portchanged, so it is
    // fetched when a message arrives.
    if (x->plug && !port) x->port = port = plug_port(x);
    bound = port != nullptr;
    if (port) {
        if (from != port) return false;
        // Only a bound object sees channels relative to its port: 19 from a port with offset 16
        // becomes 3. An unbound one keeps 19.
        channel -= port->offset;
        return true;
    }
    return x->portmode == 1;
}

// Sends the channel, or tests it when the object has no channel outlet.
bool stdin_channel(t_midiobj *x, t_atom_long channel, bool bound) {
    if (x->chanout) {
        outlet_int(x->chanout, channel);
        return true;
    }
    // A stored channel 19 on a bound port is compared as ((19 - 1) % 16) + 1 = 3, matching the
    // relative channel from stdin_accepts. Unbound, the full number is compared.
    if (bound) return channel == ((x->channel - 1) % 16) + 1;
    return channel == x->channel;
}

void stdin_input1(t_midiobj *x, t_midiportinfo *from, t_atom_long value, t_atom_long channel) {
    bool bound = false;
    if (!stdin_accepts(x, from, channel, bound)) return;
    if (!stdin_channel(x, channel, bound)) return;
    // Programs arrive as 0 to 127 and are shown as 1 to 128 unless zerobased is set.
    if (x->kind == k_pgmin && !x->zerobased) ++value;
    outlet_int(x->mainout, value);
}

void stdin_input2(t_midiobj *x, t_midiportinfo *from, t_atom_long d1, t_atom_long d2, t_atom_long channel) {
    bool bound = false;
    if (!stdin_accepts(x, from, channel, bound)) return;
    if (x->filter >= 0) {
        // Tested before stdin_channel, or the channel outlet would fire for a message that is then
        // dropped.
        if (d1 != x->filter) return;
        if (!stdin_channel(x, channel, bound)) return;
        outlet_int(x->mainout, d2);
        return;
    }
    if (!stdin_channel(x, channel, bound)) return;
    // Outlets fire from right to left: channel, second value, then the main one, so the receiver
    // has the rest in hand when the main value triggers it.
    if (x->seconddata) {
        if (x->secondout) outlet_int(x->secondout, d1);
        outlet_int(x->mainout, d2);
    } else {
        if (x->secondout) outlet_int(x->secondout, d2);
        outlet_int(x->mainout, d1);
    }
}

t_midiportinfo *port_atom(const atom *a) {
    return a->type == ATOM_OBJ ? reinterpret_cast<t_midiportinfo *>(a->value.w_obj) : nullptr;
}

// The atom form of a message: port, one or two data values, and the channel last. Three atoms
// therefore carry one value and four carry two, as built by stdin_sendinput.
void stdin_input(t_midiobj *x, symbol *, long argc, atom *argv) {
    if (argc <= 2 || !argv) return;
    if (argc == 3)
        stdin_input1(x, port_atom(argv), atom_int_value(argv + 1), atom_int_value(argv + 2));
    else
        stdin_input2(x, port_atom(argv), atom_int_value(argv + 1), atom_int_value(argv + 2),
                     atom_int_value(argv + 3));
}

// --- Raw input ---------------------------------------------------------------------

void midiin_input1(t_midiobj *x, t_midiportinfo *from, const unsigned char *bytes, long length) {
    if (!x->enabled) return;
    t_midiportinfo *const port = x->port;
    // Equality also holds when both are null, so a message without a port record reaches an
    // unbound object in any mode.
    if (!(from == port || (!port && x->portmode == 1))) return;
    // The port is announced only when it differs from that of the previous message, and ahead of
    // the bytes that came from it. The name is remembered even without a port outlet.
    if (from && from->name != x->lastport) {
        x->lastport = from->name;
        if (x->portout && from->name && from->name->name[0]) {
            atom a;
            atom_setsym(&a, from->name);
            outlet_anything(x->portout, S("port"), 1, &a);
        }
    }
    for (long i = 0; i < length; ++i) outlet_int(x->mainout, bytes[i]);
}

// Expects the port, the address of the bytes packed as an object atom, and the length. The block
// belongs to the sender, so it is neither freed nor kept here.
void midiin_input(t_midiobj *x, symbol *, long argc, atom *argv) {
    if (argc < 3 || !argv || argv[1].type != ATOM_OBJ) return;
    midiin_input1(x, port_atom(argv), reinterpret_cast<const unsigned char *>(argv[1].value.w_obj),
                  atom_int_value(argv + 2));
}

// Repeats the last announcement on request; silent until some input has arrived.
void xmidiin_lastport(t_midiobj *x) {
    symbol *const last = x->lastport;
    if (!x->portout || !last) return;
    atom a;
    atom_setsym(&a, last);
    outlet_anything(x->portout, S("port"), 1, &a);
}

symbol *xmidiin_refpagename(t_midiobj *) { return S("xmidiin"); }

// --- Channel-message output ------------------------------------------------------

void stdout_send(t_midiobj *x, t_atom_long n) {
    if (!x->enabled) return;
    if (x->plug && !x->port) x->port = plug_port(x);
    // Tried again on each send while the port is null, as no port may have existed for the channel
    // when it was set.
    if (!x->port && !x->plug && !x->matchport && x->portmode == -1)
        x->port = offsettoport(((x->channel - 1) / 16) * 16, 0);
    if (!x->port) return;
    // Out-of-range values are clamped, not dropped or wrapped. ctlout with controller 7 on channel
    // 3 turns 200 into the bytes 178, 7, 127; noteout with velocity 100 on channel 1 turns 60 into
    // 144, 60, 100.
    const t_atom_long v = clamp7(n);
    if (x->nbytes == 2)
        sendbytes(x->port, 2, x->status, v);
    else if (x->order)
        sendbytes(x->port, 3, x->status, x->data2, v);
    else
        sendbytes(x->port, 3, x->status, v, x->data2);
}

void stdout_int(t_midiobj *x, t_atom_long n) {
    // The lowest number (a float far below any program, truncated) has no
    // number below it; it is sent as program 0 either way.
    if (x->kind == k_pgmout && !x->zerobased && n > std::numeric_limits<t_atom_long>::min()) --n;
    stdout_send(x, n);
}

void stdout_float(t_midiobj *x, double f) { stdout_int(x, trunc_long(f)); }

void stdout_chan(t_midiobj *x, t_atom_long n) {
    // Anything below 2 becomes channel 1 and anything above the last output channel becomes that
    // one. On noteout 18 gives status 144 + 1 = 145 and, if no port was chosen, the port at offset
    // 16.
    const t_atom_long ch = n < 2 ? 1 : std::min<t_atom_long>(n, outchans());
    x->channel = static_cast<short>(ch);
    x->status = static_cast<short>(((ch - 1) % 16) + x->base);
    if (x->portnum == 0 && !x->plug && !x->matchport && x->portmode == -1)
        x->port = offsettoport(((ch - 1) / 16) * 16, 0);
}

void stdout_data(t_midiobj *x, t_atom_long n) { x->data2 = static_cast<short>(clamp7(n)); }

// The inlet next to the left one holds the stored data byte on objects with three inlets and the
// channel on the others. With three inlets the channel comes in through in2.
void stdout_in1(t_midiobj *x, t_atom_long n) {
    if (three_inlets(x->kind))
        stdout_data(x, n);
    else
        stdout_chan(x, n);
}

// --- midiout -----------------------------------------------------------------------

void midiout_int(t_midiobj *x, t_atom_long n) {
    if (!x->enabled || !x->port) return;
    // Keeps the low eight bits, so 400 goes out as 144 and -1 as 255. No message structure is
    // checked or completed here.
    sendbytes(x->port, 1, static_cast<long>(n & 0xFF));
}
void midiout_float(t_midiobj *x, double f) { midiout_int(x, trunc_long(f)); }
void midiout_list(t_midiobj *x, symbol *, long argc, atom *argv) {
    for (long i = 0; i < argc; ++i)
        if (argv[i].type == ATOM_LONG) midiout_int(x, argv[i].value.w_long);
}
void midiout_info(t_midiobj *) {
    if (hasdriver()) listinfo();
}

// --- Help texts ---------------------------------------------------------------------

void midi_assist(t_midiobj *x, void *, long io, long index, char *s) {
    const int k = x->kind;
    if (io == assist_inlet) {
        if (k == k_midiout) return assist_text(s, " Raw MIDI Messages");
        if (x->isinput) return assist_text(s, " port Message Sets MIDI Input Port/Device");
        static const char *const first[] = {" Pitch", " Key Pressure", " Controller Value", " Program Change",
                                             " After Touch", " Pitch Bend Amount"};
        const char *second = k == k_noteout ? " Velocity (0 for Note-off)" : k == k_polyout ? " Key Number"
                                                                            : " Controller Number";
        // The index stays within the table because midiout and the inputs have returned above,
        // leaving the six channel outputs.
        if (index == 0) return assist_text(s, "%s", first[k - k_noteout]);
        if (index == 1 && three_inlets(k)) return assist_text(s, "%s", second);
        return assist_text(s, " MIDI Channel");
    }
    switch (k) {
        case k_midiin:
            return assist_text(s, " Raw MIDI Messages");
        case k_xmidiin:
            return assist_text(s, index == 0 ? " Raw MIDI Messages" : " Port Name of MIDI Input");
        case k_rtin:
            return assist_text(s, " Incoming MIDI Clock Messages");
        case k_sysexin:
            return assist_text(s, " System-Exclusive Messages");
        default:
            break;
    }
    if (!x->isinput) return;
    static const char *const main[] = {" Pitch", " Key Pressure", " Controller Value", " Program Change",
                                       " After Touch", " Pitch Bend Amount"};
    // The outlets present depend on the arguments, so an index alone does not tell which one is
    // meant; the pointer does. Only the six channel inputs get this far, which keeps main[k] in
    // range.
    void *o = outlet_nth(&x->ob, index);
    if (o == x->mainout) return assist_text(s, "%s", main[k]);
    if (o == x->chanout) return assist_text(s, " MIDI Channel");
    if (o == x->secondout)
        return assist_text(s, k == k_notein ? " Velocity" : k == k_ctlin ? " Controller Number" : " Key Number");
}

void midi_attrs(qorclass *c) {
    // Has no storage of its own: the getter and setter work on the bound port.
    class_addattr(c, attr_offset_new("name", S("symbol"), 0, as_method(midi_name_get), as_method(midi_name_set), 0));
    class_attr_addattr_parse(c, "name", "label", S("symbol"), 0, "\"Port Name\"");
    class_attr_addattr_parse(c, "name", "style", S("symbol"), 0, "text_onesymbol");
    class_attr_addattr_parse(c, "name", "category", S("symbol"), 0, "Behavior");
    class_attr_addattr_parse(c, "name", "basic", S("long"), 0, "1");
    // Read and written directly at its offset in t_midiobj, without a setter, so a change rebinds
    // nothing by itself.
    class_addattr(c, attr_offset_new("matchport", S("char"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_midiobj, matchport))));
    class_attr_addattr_parse(c, "matchport", "label", S("symbol"), 0, "\"Enable MIDI for exact port match only\"");
    class_attr_addattr_parse(c, "matchport", "style", S("symbol"), 0, "onoff");
    class_attr_addattr_parse(c, "matchport", "category", S("symbol"), 0, "Behavior");
    class_attr_addattr_parse(c, "matchport", "default", S("long"), 0, "0");
}

// Added to pgmin and pgmout only, the two kinds whose value methods read the field.
void zerobased_attr(qorclass *c) {
    class_addattr(c, attr_offset_new("zerobased", S("char"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_midiobj, zerobased))));
    class_attr_addattr_parse(c, "zerobased", "style", S("symbol"), 0, "onoff");
    class_attr_addattr_parse(c, "zerobased", "default", S("long"), 0, "0");
}

// Entries that do nothing until midicommon_ui_initclass replaces them with the dialog and menu
// methods.
void ui_methods(qorclass *c) {
    class_addmethod(c, as_method(midi_nothing), "dblclick", ARG_DIRECT, 0);
    class_addmethod(c, as_method(midi_nothing), "objectspecific_enumerate", ARG_DIRECT, 0);
    class_addmethod(c, as_method(midi_nothing), "objectspecific_itemchosen", ARG_DIRECT, 0);
}

// What every MIDI input and output class answers: turning on and off,
// choosing a port by name, any other message, and the port registry's notices
// (in or out side) that its port was deleted or changed.
void port_methods(qorclass *c, bool input) {
    class_addmethod(c, as_method(midi_enable), "enable", ARG_LONG, 0);
    class_addmethod(c, as_method(midi_port), "port", ARG_SYM, 0);
    class_addmethod(c, as_method(midi_anything), "anything", ARG_ATOMS, 0);
    class_addmethod(c, as_method(midi_portchanged), input ? "inportdeleted" : "outportdeleted", ARG_DIRECT, 0);
    class_addmethod(c, as_method(midi_portchanged), input ? "inportupdate" : "outportupdate", ARG_DIRECT, 0);
}

// A creation function receives no kind, so each class gets its own instance with the kind built
// in.
template <int K>
void *midi_new_k(symbol *, long argc, atom *argv) {
    return midi_new(K, argc, argv);
}

template <int K>
qorclass *make_class() {
    return class_new(kInfo[K].name, as_method(midi_new_k<K>), as_method(midi_free), sizeof(t_midiobj), nullptr,
                     ARG_ATOMS, 0);
}

template <int K>
void stdin_initclass() {
    if (g_classes[K]) return;
    qorclass *c = make_class<K>();
    if (!c) return;
    port_methods(c, true);
    // Two entries for the same message: input1 and input2 take plain C arguments, while input
    // takes atoms and is the one the scheduler's hook sends.
    class_addmethod(c, as_method(stdin_input1), "input1", ARG_DIRECT, 0);
    class_addmethod(c, as_method(stdin_input), "input", ARG_ATOMS, 0);
    if (K == k_notein || K == k_ctlin || K == k_polyin)
        class_addmethod(c, as_method(stdin_input2), "input2", ARG_DIRECT, 0);
    class_addmethod(c, as_method(stdinletinfo), "inletinfo", ARG_DIRECT, 0);
    class_addmethod(c, as_method(midi_assist), "assist", ARG_DIRECT, 0);
    ui_methods(c);
    midi_attrs(c);
    if (K == k_pgmin) zerobased_attr(c);
    // Fills the slot that marks the class as registered, once all its methods and attributes are
    // in place.
    register_box_class(g_classes[K], c);
}

template <int K>
void stdout_initclass() {
    if (g_classes[K]) return;
    qorclass *c = make_class<K>();
    if (!c) return;
    // in2 exists only with three inlets, where it is the channel; in1 sorts out its own meaning in
    // stdout_in1.
    if (three_inlets(K)) class_addmethod(c, as_method(stdout_chan), "in2", ARG_LONG, 0);
    class_addmethod(c, as_method(stdout_in1), "in1", ARG_LONG, 0);
    class_addmethod(c, as_method(stdout_float), "float", ARG_FLOAT, 0);
    port_methods(c, false);
    class_addmethod(c, as_method(stdinletinfo), "inletinfo", ARG_DIRECT, 0);
    class_addmethod(c, as_method(midi_assist), "assist", ARG_DIRECT, 0);
    ui_methods(c);
    midi_attrs(c);
    class_addmethod(c, as_method(stdout_int), "int", ARG_LONG, 0);
    if (K == k_pgmout) zerobased_attr(c);
    register_box_class(g_classes[K], c);
}

template <int K>
void midiin_initclass_k() {
    if (g_classes[K]) return;
    qorclass *c = make_class<K>();
    if (!c) return;
    port_methods(c, true);
    class_addmethod(c, as_method(midiin_input1), "input1", ARG_DIRECT, 0);
    class_addmethod(c, as_method(midiin_input), "input", ARG_ATOMS, 0);
    ui_methods(c);
    class_addmethod(c, as_method(midi_assist), "assist", ARG_DIRECT, 0);
    midi_attrs(c);
    if (K == k_xmidiin) {
        class_addmethod(c, as_method(xmidiin_lastport), "lastport", 0);
        class_addmethod(c, as_method(xmidiin_refpagename), "refpagename", ARG_DIRECT, 0);
    }
    register_box_class(g_classes[K], c);
}

void midiout_initclass() {
    if (g_classes[k_midiout]) return;
    qorclass *c = make_class<k_midiout>();
    if (!c) return;
    class_addmethod(c, as_method(midiout_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(midiout_float), "float", ARG_FLOAT, 0);
    port_methods(c, false);
    class_addmethod(c, as_method(midi_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(midiout_info), "info", 0);
    class_addmethod(c, as_method(midiout_list), "list", ARG_ATOMS, 0);
    ui_methods(c);
    midi_attrs(c);
    register_box_class(g_classes[k_midiout], c);
}

// --- The scheduler's hooks ------------------------------------------------------------

t_midiportinfo *record_of(t_sched_midiport *p) {
    return p ? reinterpret_cast<t_midiportinfo *>(reinterpret_cast<char *>(p) - offsetof(t_midiportinfo, parse))
             : nullptr;
}

// A bus is found through the binding of its name's symbol. Null means there is no such bus, and
// the callers drop the message.
t_through *bus_named(const char *name) {
    auto *t = static_cast<t_through *>(gensym(name)->binding);
    return t;
}

// info[0] is the message kind, used as an index into the buses, and info[1] the channel counted
// from 0. Kind 3 with bytes 7, 100 and channel 2 is sent as port, 7, 100, 3; kind 4 with byte 5 as
// port, 5, 3.
void stdin_sendinput(void *scheduler, t_atom_long *info, t_sched_midiport *p, const unsigned char *bytes) {
    if (!info || !bytes) return;
    static const char *const buses[] = {"##stdin_notein##", "##stdin_notein##", "##stdin_polyin##",
                                        "##stdin_ctlin##",  "##stdin_pgmin##",  "##stdin_touchin##",
                                        "##stdin_bendin##"};
    const t_atom_long k = info[0];
    if (k < 0 || k > 6) return;
    t_through *bus = bus_named(buses[k]);
    if (!bus) return;
    atom a[4];
    atom_setobj(a, record_of(p));
    long n = 0;
    switch (k) {
        case 0:
            atom_setlong(a + 1, bytes[0]);
            // Kind 0 shares the notein bus with kind 1 and is told apart by velocity 0; its second
            // byte is not passed on.
            atom_setlong(a + 2, 0);
            n = 4;
            break;
        case 1:
        case 2:
        case 3:
            atom_setlong(a + 1, bytes[0]);
            atom_setlong(a + 2, bytes[1]);
            n = 4;
            break;
        case 4:
        case 5:
            atom_setlong(a + 1, bytes[0]);
            n = 3;
            break;
        default:
            // For a bend only the second byte, the high one, is passed on, giving 0 to 127.
            atom_setlong(a + 1, bytes[1]);
            n = 3;
            break;
    }
    // The channel is the last atom in both lengths, and is counted from 1 from here on.
    atom_setlong(a + n - 1, info[1] + 1);
    through_scheduler_sendit(bus, scheduler, nullptr, 0, S("input"), n, a);
}

void stdin_handlemapping(t_atom_long *info, t_sched_midiport *p, const unsigned char *bytes) {
    t_midiportinfo *port = record_of(p);
    if (!info || !bytes || !port || !port->mapping) return;
    if ((qor_target_flags_get() & 0x23) == 0) return;
    const t_atom_long k = info[0];
    // Notes, controllers and bends, by the kind numbers of stdin_sendinput. Each of them has two
    // data bytes, and both are read below.
    if (k != 0 && k != 1 && k != 3 && k != 6) return;
    // The channel is handed on as it came, counted from 0, unlike in stdin_sendinput.
    t_midi_eventnotification event{static_cast<unsigned char>(k), bytes[0], bytes[1], info[1], port, port->abbrev};
    qorcore_parameter_map_global_midievent(&event);
}

void release_block(void *block) { sysmem_freeptr(block); }

void midiin_sendinput(long kind, void *scheduler, t_atom_long *, t_sched_midiport *p, const unsigned char *bytes,
                      long length) {
    static const char *const buses[] = {nullptr, "##midiin_rtin##", "##midiin_midiin##", "##midiin_sysexin##"};
    if (kind < 1 || kind > 3 || !bytes || length <= 0) return;
    t_through *bus = bus_named(buses[kind]);
    // Returns before the block is allocated, so nothing is left to free when there is no bus.
    if (!bus) return;
    auto *block = reinterpret_cast<unsigned char *>(sysmem_newptr(length));
    if (!block) return;
    // The message goes through the scheduler with its own copy, so it does not depend on how long
    // the parser keeps its buffer.
    std::memcpy(block, bytes, static_cast<size_t>(length));
    atom a[3];
    atom_setobj(a, record_of(p));
    atom_setobj(a + 1, block);
    atom_setlong(a + 2, length);
    // The block is handed over together with release_block, the function that frees it. All
    // listeners on the bus read this one block.
    through_scheduler_sendit_extended(bus, scheduler, nullptr, 0, S("input"), 3, a, release_block, block);
}

}  // namespace

extern "C" {

// Each function returns null until qor_internals_midi_init has registered its class.
#define QOR_MIDI_GETCLASS(name) \
    qorclass *name##_getclass(void) { return g_classes[k_##name]; }
QOR_MIDI_GETCLASS(notein)
QOR_MIDI_GETCLASS(polyin)
QOR_MIDI_GETCLASS(ctlin)
QOR_MIDI_GETCLASS(pgmin)
QOR_MIDI_GETCLASS(touchin)
QOR_MIDI_GETCLASS(bendin)
QOR_MIDI_GETCLASS(noteout)
QOR_MIDI_GETCLASS(polyout)
QOR_MIDI_GETCLASS(ctlout)
QOR_MIDI_GETCLASS(pgmout)
QOR_MIDI_GETCLASS(touchout)
QOR_MIDI_GETCLASS(bendout)
QOR_MIDI_GETCLASS(midiin)
QOR_MIDI_GETCLASS(xmidiin)
QOR_MIDI_GETCLASS(midiout)
QOR_MIDI_GETCLASS(rtin)
QOR_MIDI_GETCLASS(sysexin)
#undef QOR_MIDI_GETCLASS

void midicommon_ui_initclass(const char *classname) {
    // Does nothing for a class that is not loaded, so it has to run after qor_internals_midi_init
    // for the built-in objects.
    qorclass *c = class_getifloaded(S("box"), S(classname), nullptr);
    if (!c) return;
    class_replacemethod(c, as_method(midi_dblclick), "dblclick", ARG_DIRECT, 0);
    class_replacemethod(c, as_method(midi_enumerate), "objectspecific_enumerate", ARG_DIRECT, 0);
    class_replacemethod(c, as_method(midi_itemchosen), "objectspecific_itemchosen", ARG_DIRECT, 0);
}

void qor_internals_midi_init(void) {
    static bool done = false;
    // Later calls do nothing, so the classes and the scheduler's hooks are set up once.
    if (done) return;
    done = true;
    stdin_initclass<k_bendin>();
    stdout_initclass<k_bendout>();
    stdin_initclass<k_ctlin>();
    stdout_initclass<k_ctlout>();
    midiformat_initclass();
    midiin_initclass_k<k_midiin>();
    midiin_initclass_k<k_xmidiin>();
    sched_set_midiin_sendinput_method(midiin_sendinput);
    stdin_initclass<k_notein>();
    stdout_initclass<k_noteout>();
    midiout_initclass();
    midiparse_initclass();
    stdin_initclass<k_pgmin>();
    stdout_initclass<k_pgmout>();
    stdin_initclass<k_polyin>();
    stdout_initclass<k_polyout>();
    midiin_initclass_k<k_rtin>();
    midiin_initclass_k<k_sysexin>();
    stdin_initclass<k_touchin>();
    stdout_initclass<k_touchout>();
    sched_set_stdin_sendinput_method(stdin_sendinput);
    sched_set_stdin_handlemapping_method(stdin_handlemapping);
}

}  // extern "C"
