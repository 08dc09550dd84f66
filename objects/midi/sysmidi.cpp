// The registry table the MIDI layer installs, and the two services built on
// it that every MIDI object's creation and "port" message use: resolving a
// port symbol and parsing the port and number arguments.
#include "objects/midi/sysmidi.h"

#include <atomic>

#include "objects/builtin_helpers.h"
#include "objects/ui_neighbours.h"

#include <string>
#include <vector>

namespace qor::objects::midi {

namespace {
// Keeps the installed table pointer, which every port lookup reads through layer(), and turns what
// a user typed or picked into a port. getmidiargs is the main path: it splits the arguments before
// the first attribute name from the rest, resolves a leading port symbol with sysmidi_parseport,
// then calls the object's creator. Details that do not fit the creator's parameters travel in the
// bindings of three marker symbols, set just before that call and cleared just after. The two
// dialogs and the item list both draw on usable_ports, so they show the same ports in the same
// order.
std::atomic<const t_sysmidi_interface *> g_table{nullptr};

// Only the first two characters count: "#1" and "#1foo" both pass, "#x" does not.
bool is_placeholder(const atom &a) {
    return a.type == ATOM_SYM && a.value.w_sym && a.value.w_sym->name[0] == '#' && a.value.w_sym->name[1] >= '0' &&
           a.value.w_sym->name[1] <= '9';
}
// A lone "@" is not an attribute name, so it stays among the leading arguments.
bool is_attr_name(const atom &a) {
    return a.type == ATOM_SYM && a.value.w_sym && a.value.w_sym->name[0] == '@' && a.value.w_sym->name[1];
}
}  // namespace

// The acquire load pairs with the exchange in sysmidi_set_interface: a thread that sees a new
// table pointer also sees what was written to the table before it was installed.
const t_sysmidi_interface *layer() { return g_table.load(std::memory_order_acquire); }

namespace {

// The usable ports of a direction, at most this many.
constexpr long kMostPorts = 4096;

// Asks for index 0, 1, 2 and so on until the first null, so a gap in the indices would end the
// list. With no table installed the first call already gives null and the list is empty.
std::vector<t_midiportinfo *> usable_ports(long input) {
    std::vector<t_midiportinfo *> out;
    for (long i = 0; i < kMostPorts; ++i) {
        t_midiportinfo *p = indextoport(i, input);
        if (!p) break;
        out.push_back(p);
    }
    return out;
}

std::string port_label(const t_midiportinfo *p) {
    std::string s = p->name ? p->name->name : "";
    if (!p->enabled) s += " (disabled)";
    return s;
}

// Returns -1 for "None", 1 for all devices or a port, and 0 when nothing was chosen or there are
// no ports. *port is cleared before the menu opens and is set again only for a chosen port, so a 1
// with a null port means all devices.
long port_dialog(symbol *classname, long flags, t_midiportinfo **port, long input) {
    t_midiportinfo *current = port ? *port : nullptr;
    if (port) *port = nullptr;
    const std::vector<t_midiportinfo *> ports = usable_ports(input);
    if (ports.empty()) return 0;
    ui::popupmenu menu;
    // Item numbers carry the meaning of the choice: 1 is "None", 2 is all devices and ports start
    // at 3, so choosing 4 gives ports[1]. The numbers stay the same when the first two items are
    // left out.
    if (flags & 2) menu.additem(1, "None", !current && (flags & 4));
    if (input && !(flags & 1)) {
        const bool plain = classname == gensym("sysexin") || classname == gensym("xmidiin");
        menu.additem(2, plain ? "All Devices" : "All Devices by Channel", !current && !(flags & 4));
    }
    for (size_t i = 0; i < ports.size(); ++i)
        menu.additem(static_cast<t_atom_long>(i + 3), port_label(ports[i]).c_str(), ports[i] == current);
    const t_atom_long chosen = menu.popup_at_mouse();
    if (chosen == 1) return -1;
    if (chosen == 2) return 1;
    if (chosen >= 3 && chosen < static_cast<t_atom_long>(ports.size() + 3)) {
        if (port) *port = ports[static_cast<size_t>(chosen - 3)];
        return 1;
    }
    return 0;
}

}  // namespace

}  // namespace qor::objects::midi

using namespace qor::objects::midi;

extern "C" {

// Returns the table that was installed before. The pointer is kept, not a copy, so the table must
// stay alive while it is installed.
const t_sysmidi_interface *sysmidi_set_interface(const t_sysmidi_interface *table) {
    return g_table.exchange(table, std::memory_order_acq_rel);
}

// Tries the exact name first, then a one-letter abbreviation, then falls back to the first port's
// id, or -1 without ports. The fallback leaves found at 0, which is how a caller tells it from a
// real match. A null symbol, "none", "all" or a missing table gives id 0.
t_atom_long sysmidi_parseport(symbol *s, long input, short *abbrev, short *found) {
    short a = 0, f = 0;
    t_atom_long id = 0;
    static symbol *const none = gensym("none"), *const all = gensym("all");
    if (s && layer() && s != none && s != all) {
        if (t_midiportinfo *p = nametoport_flags(s, input, 0)) {
            a = p->abbrev;
            f = 1;
            id = p->id;
        } else if (s->name[0] && !s->name[1]) {
            // "a" is character 97, so it becomes 1 and "c" becomes 3.
            const long letter = static_cast<unsigned char>(s->name[0]) - 96;
            if (t_midiportinfo *q = abbrevtoport(letter, input)) {
                a = static_cast<short>(letter);
                f = 1;
                id = q->id;
            } else {
                t_midiportinfo *first = firstport(input);
                id = first ? first->id : -1;
            }
        } else {
            t_midiportinfo *first = firstport(input);
            id = first ? first->id : -1;
        }
    }
    if (abbrev) *abbrev = a;
    if (found) *found = f;
    return id;
}

// Hands over a new array from sysmem_newptr and keeps no reference to it. If the allocation fails,
// the count stays 0 and the items null. The current choice is marked by a leading "!".
void sysmidi_listportitems(long flags, t_midiportinfo *current, long input, long *count, symbol ***items) {
    if (!count || !items) return;
    *count = 0;
    *items = nullptr;
    std::vector<std::string> v;
    auto mark = [](const std::string &s, bool on) { return on ? "!" + s : s; };
    if (flags & 2) {
        v.push_back("-");
        v.push_back(mark("None", !current && (flags & 4)));
        v.push_back("-");
    }
    if (!(flags & 1)) {
        v.push_back(mark("All Devices by Channel", !current && !(flags & 4)));
        v.push_back("-");
    }
    for (t_midiportinfo *p : usable_ports(input)) v.push_back(mark(port_label(p), p == current));
    auto **array = reinterpret_cast<symbol **>(sysmem_newptr(static_cast<long>(v.size() * sizeof(symbol *))));
    if (!array) return;
    for (size_t i = 0; i < v.size(); ++i) array[i] = gensym(v[i].c_str());
    *items = array;
    *count = static_cast<long>(v.size());
}

long sysmidi_inputdialog(symbol *classname, long flags, t_midiportinfo **port) {
    return port_dialog(classname, flags, port, 1);
}

long sysmidi_outputdialog(symbol *classname, long flags, t_midiportinfo **port) {
    return port_dialog(classname, flags, port, 0);
}

void *getmidiargs(midiargs_creator creator, long input, symbol *classname, long argc, atom *argv) {
    if (!creator) return nullptr;
    // Without arguments the creator gets all zeros, and neither the marker symbols nor the
    // attributes are touched.
    if (argc <= 0 || !argv) return creator(0, 0, 0, 0, 0, 0);
    long leading = 0;
    while (leading < argc && !is_attr_name(argv[leading])) ++leading;

    t_atom_long id = 0;
    short abbrev = 0, found = 0;
    symbol *portsym = nullptr;
    long start = 0;
    if (leading > 0) {
        const atom &first = argv[0];
        // A leading placeholder is ambiguous. With three or more leading arguments it is taken as
        // the port, so "#1 #2 #3" gives id 1, numbers 1 and 1 and a count of 2. With fewer it is a
        // number, so "#1 #2" gives id 0 with the same numbers and count.
        if (is_placeholder(first)) {
            if (leading >= 3) {
                id = 1;
                start = 1;
            }
        } else if (first.type == ATOM_SYM) {
            portsym = first.value.w_sym;
            id = sysmidi_parseport(portsym, input, &abbrev, &found);
            start = 1;
        }
    }
    // The count passed on covers every argument after the port, though only the first two are
    // checked and stored.
    const long count = leading - start;
    t_atom_long numbers[2] = {0, 0};
    for (long i = 0; i < count && i < 2; ++i) {
        const atom &a = argv[start + i];
        if (a.type == ATOM_LONG)
            numbers[i] = a.value.w_long;
        else if (is_placeholder(a))
            numbers[i] = 1;
        else {
            object_error(nullptr, "%s: bad argument", classname ? classname->name : "midi");
            return nullptr;
        }
    }

    t_dictionary *d = dictionary_new();
    // The attributes are read ahead of creation because "matchport" and "name" decide whether the
    // second lookup below may run.
    attr_args_dictionary(d, static_cast<short>(argc), argv);
    t_atom_long matchport = 0;
    symbol *name = nullptr;
    if (d) {
        dictionary_getlong(d, gensym("matchport"), &matchport);
        dictionary_getsym(d, gensym("name"), &name);
    }
    const short letter = letter_of(portsym);
    // A second lookup, with flag 1, for a symbol the first one did not find. A hit replaces the
    // first-port fallback id. Single letters a to z, a set matchport and a saved name all keep the
    // earlier result.
    if (portsym && !found && !letter && !matchport && (!name || !name->name[0])) {
        if (t_midiportinfo *p = nametoport_flags(portsym, input, 1)) {
            id = p->id;
            found = 1;
        }
    }

    symbol *s_match = gensym("##sysmidi_matchport##"), *s_name = gensym("##sysmidi_savedportname##"),
           *s_abbrev = gensym("##sysmidi_savedportabbrev##");
    s_match->binding = reinterpret_cast<void *>(static_cast<intptr_t>(matchport != 0));
    s_name->binding = portsym;
    s_abbrev->binding = reinterpret_cast<void *>(static_cast<intptr_t>(letter));
    void *x = creator(id, numbers[0], numbers[1], static_cast<short>(count), abbrev, found);
    // Cleared at once, so the creator must read the bindings during its call and a later creation
    // does not inherit them.
    s_match->binding = nullptr;
    s_name->binding = nullptr;
    s_abbrev->binding = nullptr;
    if (x) attr_args_process(x, static_cast<short>(argc), argv);
    if (d) object_free(d);
    return x;
}

}  // extern "C"
