// Controller banks of a parameter hub. The list is made on first use, from
// the saved "parameterbanks" dictionary or else from the parameters'
// automapping indexes, and stays sorted by index with every gap filled by a
// placeholder. Each change queues one notification, run later on the main
// thread, to the host owner ("bankschanged") and the banks window
// ("addsomerows").
#include "editor/parameters/hub/param_banks.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_accessors.h"
#include "qor/qor_controller.h"

using qor::kernel::as_method;
using qor::kernel::is_object;

namespace {

// Turns messages, saved dictionaries and edit arguments into one list of bank records reached
// through the hub's banks pointer. The functions that add, remove, edit or read banks fetch that
// list through param_banks_getbanks, so it is built before they search it. A new or edited record
// is checked against the hub's parameters before it enters the list. In a runtime an edit changes
// the list at once; elsewhere it goes to the edit controller, while the _fromcontroller functions
// change the list and also tell an open banks window. param_banks_init puts the messages on the
// hub class and binds functions to symbols for lookup by name.
constexpr long kSlots = 8;
// The highest bank index taken. Gaps below an index are filled with
// placeholders, so one far past the end (a damaged file, a typing slip)
// would make a placeholder for every number below it.
constexpr long kMaxBankIndex = 4095;
constexpr long kFullForm = 17;  // eight names, "@buttons", eight names

// What a hub keeps of its banks: the list (records are memory blocks it
// owns) and the request that runs the change notification.
struct bank_state {
    t_linklist *list = nullptr;
    void *changed = nullptr;
};

// Names are compared by pointer throughout. That works because gensym gives the same symbol for
// the same text, so a name must come from gensym or an atom before it is compared.
symbol *S(const char *s) { return gensym(s); }
symbol *dash() { return gensym("-"); }
symbol *empty() { return gensym(""); }
symbol *marker() { return gensym("@buttons"); }

// Decides the route of the public edit functions: true means they change the list themselves,
// false means they hand the edit to the controller.
bool runtime() { return (qor_target_flags_get() & QOR_TARGET_ANY_RUNTIME) != 0; }

bank_state *state_of(t_param_hub *x) { return static_cast<bank_state *>(x->banks); }

// Every slot starts as "-", so readers can treat a slot that was never set like one that was
// cleared. The caller owns the record until it is put in the list.
t_param_bank *new_record(t_atom_long index, symbol *name, char placeholder) {
    auto *b = reinterpret_cast<t_param_bank *>(sysmem_newptrclear(sizeof(t_param_bank)));
    if (!b) return nullptr;
    b->index = index;
    b->name = name ? name : empty();
    // kSlots has to agree with the two array sizes in t_param_bank, which are written out as 8 in
    // the header.
    for (long k = 0; k < kSlots; ++k) b->parameters[k] = b->buttons[k] = dash();
    b->placeholder = placeholder;
    return b;
}
// A flat copy is enough because the record holds numbers and symbol pointers, and symbols are
// shared rather than owned.
t_param_bank *copy_record(const t_param_bank *from) {
    auto *b = reinterpret_cast<t_param_bank *>(sysmem_newptr(sizeof(t_param_bank)));
    if (b) std::memcpy(b, from, sizeof *b);
    return b;
}

long size_of(t_linklist *l) { return l ? static_cast<long>(linklist_getsize(l)) : 0; }
t_param_bank *at(t_linklist *l, long i) { return static_cast<t_param_bank *>(linklist_getindex(l, i)); }

// Searches by the stored index instead of taking it as a position, so it also works while the list
// is unsorted or has gaps. Gives -1 for an absent index or a null list.
long position_of(t_linklist *l, t_atom_long index) {
    for (long i = 0, n = size_of(l); i < n; ++i)
        if (at(l, i)->index == index) return i;
    return -1;
}

// --- The change notification ------------------------------------------------------------------

void bankschanged(t_param_hub *x) {
    // The window is handed the list itself, not a copy, so the records it sees are the live ones.
    // Without a state there is no list to pass and the window is skipped.
    bank_state *st = state_of(x);
    if (x->plugdevice) object_method(x->plugdevice, S("bankschanged"));
    if (x->banks_window && st) object_method(x->banks_window, S("addsomerows"), st->list);
}

void queue_changed(t_param_hub *x) {
    // Does nothing until param_banks_getbanks has made the state and its request.
    if (bank_state *st = state_of(x); st && st->changed) qelem_set(st->changed);
}

// --- Parameters of the hub ----------------------------------------------------------------------

t_param_object *named(t_param_hub *x, symbol *name) {
    t_param_object *p = nullptr;
    // The hub's own lookup is asked first. If the hub has no such method or finds nothing, p stays
    // null and the name table is searched below.
    if (method m = zgetfn(&x->ob, S("getnamedparameter")))
        qor::kernel::fn_cast<long (*)(t_param_hub *, symbol *, t_param_object **)>(m)(x, name, &p);
    if (p) return p;
    // Before anything was gathered the name table knows the parameters.
    std::vector<t_param_object *> all;
    if (x->owner) param_hub_table_values(param_hub_name_table(x->owner), all);
    // Entries not marked alive are passed over, so a leftover entry with the same long name cannot
    // fill a slot.
    for (t_param_object *q : all)
        if (q && q->longname == name && q->bogus == qor::parameters::bogus_alive) return q;
    return nullptr;
}

// Keeps a slot that names a number parameter the hub knows; clears others.
void verify_slot(t_param_hub *x, object *box, symbol *&slot) {
    // Null and the empty symbol both become "-", which leaves later code one value to test for an
    // unused slot.
    if (!slot || slot == empty()) {
        slot = dash();
        return;
    }
    if (slot == dash()) return;
    t_param_object *p = named(x, slot);
    if (p && qor::parameters::is_numeric(p->type)) return;
    if (p)
        object_post(box, "parameter '%s' cannot be automated (nor in a bank)", slot->name);
    else
        object_post(box, "parameter '%s' not found", slot->name);
    // An unknown or non-numeric name costs the bank that slot and a posted message, but does not
    // make verify refuse the bank.
    slot = dash();
}

// Prepares a record for the list. The index is the one ground for refusal, and it is tested before
// anything in the record is changed; bad names are cleared instead. The caller keeps ownership
// when this returns false.
bool verify(t_param_hub *x, object *box, t_param_bank *b) {
    if (b->index < 0 || b->index > kMaxBankIndex) {
        object_error(box, "bad index for parameter bank");
        return false;
    }
    if (!b->name) b->name = empty();
    for (long k = 0; k < kSlots; ++k) {
        verify_slot(x, box, b->parameters[k]);
        verify_slot(x, box, b->buttons[k]);
    }
    // A record that passes here counts as a real bank. Editing a placeholder therefore turns it
    // into a bank that a later add shifts up instead of replacing.
    b->placeholder = 0;
    return true;
}

// --- The list -----------------------------------------------------------------------------------

t_atom_long by_index(void *a, void *b) {
    // Answers 1 when a may stand before b, equal indexes included, which gives ascending order.
    return static_cast<t_param_bank *>(a)->index <= static_cast<t_param_bank *>(b)->index ? 1 : 0;
}

// Sorted, then every missing index from 0 filled with a placeholder.
void sort_and_fill(t_linklist *l) {
    linklist_sort(l, by_index);
    const long n = size_of(l);
    // In a sorted list of distinct indexes, a last index one below the size means there is no gap.
    // With 0, 1 and 2 the size is 3 and 2 + 1 is 3, so nothing is inserted.
    if (n == 0 || at(l, n - 1)->index + 1 == n) return;
    // The size is read again on each turn because the insertions lengthen the list. With indexes 0
    // and 3, position 1 holds 3, so a placeholder 1 goes in before it, then a placeholder 2, and
    // the loop ends at 3.
    for (t_atom_long want = 0; want < at(l, size_of(l) - 1)->index; ++want)
        if (want >= size_of(l) || at(l, static_cast<long>(want))->index != want)
            linklist_insertindex(l, new_record(want, empty(), 1), static_cast<long>(want));
}

// A record from arguments: up to eight parameter names, then "@buttons" and
// up to eight button names; slots take their atom's text.
t_param_bank *record_from_args(long count_now, long index, symbol *name, long ac, atom *av) {
    // A negative index means "at the end": the current size is the next free index in a gapless
    // list. With three banks, -1 gives index 3.
    t_param_bank *b = new_record(index < 0 ? count_now : index, name, 0);
    if (!b) return nullptr;
    bool buttons = false;
    long p = 0, q = 0;
    for (long i = 0; i < ac && av; ++i) {
        // The first marker with something after it switches the remaining atoms to button slots
        // and takes no slot itself.
        if (!buttons && atom_gettype(av + i) == ATOM_SYM && atom_getsym(av + i) == marker() && i < ac - 1) {
            buttons = true;
            continue;
        }
        symbol *slot;
        if (atom_gettype(av + i) == ATOM_SYM) {
            slot = atom_getsym(av + i);
        } else {
            // A number is turned into its text, so 12 names the parameter "12". The text buffer
            // belongs to this function and is freed once gensym has made the symbol.
            long size = 0;
            char *text = nullptr;
            atom_gettext(1, av + i, &size, &text, ATOMTEXT_NOQUOTES);
            slot = gensym(text ? text : "");
            if (text) sysmem_freeptr(text);
        }
        // Parameters and buttons have their own counters, so the first button lands in slot 0
        // however many parameter names came before. Names beyond the eighth of either kind are
        // dropped.
        if (!buttons && p < kSlots)
            b->parameters[p++] = slot;
        else if (buttons && q < kSlots)
            b->buttons[q++] = slot;
    }
    return b;
}

// Puts a new bank at its index without overwriting a real one. On success the list owns the
// record; on refusal it is freed here and the list is unchanged. Callers queue the notification
// themselves.
long add_bank(t_param_hub *x, object *box, long index, symbol *name, long ac, atom *av) {
    t_linklist *l = param_banks_getbanks(x);
    if (!l || !name) return -1;
    t_param_bank *b = record_from_args(size_of(l), index, name, ac, av);
    if (!b) return -1;
    if (!verify(x, box, b)) {
        sysmem_freeptr(b);
        return -1;
    }
    // There are three cases: a free index is appended and the gaps filled, a placeholder is
    // replaced, and a real bank is moved up to make room.
    const long pos = position_of(l, b->index);
    if (pos < 0) {
        linklist_append(l, b);
        sort_and_fill(l);
    } else if (at(l, pos)->placeholder) {
        // The list owns its memory, so the deletion also frees the placeholder. The new record
        // then takes the same position and no other index changes.
        linklist_deleteindex(l, pos);
        linklist_insertindex(l, b, pos);
    } else {
        // The indexes are raised before the insertion so that the new record is not raised with
        // them. Adding at 1 to banks 0, 1, 2 makes the old 1 and 2 into 2 and 3, and the new
        // record goes in at position 1.
        for (long i = pos, n = size_of(l); i < n; ++i) ++at(l, i)->index;
        linklist_insertindex(l, b, pos);
    }
    return 0;
}

long remove_bank(t_param_hub *x, object *box, long index) {
    t_linklist *l = param_banks_getbanks(x);
    const long pos = l ? position_of(l, index) : -1;
    if (pos < 0) {
        if (index == 0)
            object_post(box, "cannot delete Best of Bank");
        else
            object_post(box, "cannot delete missing bank %ld", index);
        return -1;
    }
    // Frees the record as well, so a pointer to this bank taken earlier must not be used
    // afterwards.
    linklist_deleteindex(l, pos);
    // Closes the gap by renumbering, not with a placeholder. After bank 1 of 0 to 3 is deleted,
    // the old banks 2 and 3 become 1 and 2.
    for (long i = pos, n = size_of(l); i < n; ++i) --at(l, i)->index;
    return 0;
}

// Overwrites the bank of the record's index, or adds the record.
void store(t_linklist *l, t_param_bank *b) {
    // Takes ownership of b in both branches: it is either freed after its contents are copied or
    // handed to the list. The caller must not touch it after this call.
    const long pos = position_of(l, b->index);
    if (pos >= 0) {
        // Copying into the existing record keeps its address and position, so pointers to the
        // listed bank stay valid through an edit.
        std::memcpy(at(l, pos), b, sizeof *b);
        sysmem_freeptr(b);
        return;
    }
    linklist_append(l, b);
    sort_and_fill(l);
}

// --- Edit arguments -----------------------------------------------------------------------------

const char *kind_of(const atom *a) {
    switch (atom_gettype(a)) {
    case ATOM_LONG: return "int";
    case ATOM_FLOAT: return "float";
    case ATOM_SYM: return "symbol";
    default: return "unknown";
    }
}

// Writes edit arguments into a record in one of two forms: names in slot order, or pairs of slot
// index and name. It touches the slots that are given and leaves the others as they were. It
// reports bad arguments itself and returns nothing, so the caller goes on with what has been
// written so far.
void parse_edit(t_param_bank *b, long ac, atom *av) {
    if (ac <= 0 || !av) return;
    const bool first_is_marker = atom_gettype(av) == ATOM_SYM && atom_getsym(av) == marker();
    // The first atom picks the form, except that a leading marker leaves the choice to the atom
    // after it. "@buttons 2 mute" is read as pairs, "@buttons mute solo" as names in order.
    const bool positional =
        atom_gettype(av) == ATOM_SYM && !(first_is_marker && ac > 1 && atom_gettype(av + 1) != ATOM_SYM);
    if (positional) {
        long i = 0;
        if (!first_is_marker) {
            for (long k = 0; i < ac && k < kSlots; ++i, ++k) {
                if (atom_gettype(av + i) == ATOM_SYM && atom_getsym(av + i) == marker()) break;
                b->parameters[k] = atom_getsym(av + i);
            }
            while (i < ac && !(atom_gettype(av + i) == ATOM_SYM && atom_getsym(av + i) == marker())) ++i;
        }
        // Reached with i at the marker, or at ac when there was none. Names between the eighth
        // parameter and the marker have been skipped by then.
        if (i < ac - 1) {  // a marker with at least one atom after it
            ++i;
            for (long k = 0; i < ac && k < kSlots; ++i, ++k) b->buttons[k] = atom_getsym(av + i);
        }
        return;
    }
    // Pairs go to the parameters until a marker redirects them to the buttons. "0 cutoff 3 gain
    // @buttons 1 mute" sets parameters[0], parameters[3] and buttons[1].
    symbol **slots = b->parameters;
    long i = 0;
    while (i < ac) {
        if (atom_gettype(av + i) == ATOM_SYM && atom_getsym(av + i) == marker()) {
            slots = b->buttons;
            ++i;
            continue;
        }
        if (atom_gettype(av + i) != ATOM_LONG) {
            object_error(nullptr, "edit bank: bad argument, expected int, got %s", kind_of(av + i));
            return;
        }
        if (i + 1 >= ac) {
            object_error(nullptr,
                         "edit bank: incorrect number of arguments, expected a multiple of 2 (index/name pairs)");
            return;
        }
        const t_atom_long slot = atom_getlong(av + i);
        if (atom_gettype(av + i + 1) != ATOM_SYM) {
            object_error(nullptr, "edit bank: bad argument, expected symbol, got %s", kind_of(av + i + 1));
            return;
        }
        // The range test has to come before the write below, since the index comes straight from
        // the arguments and the arrays hold eight entries.
        if (slot < 0 || slot >= kSlots) {
            object_error(nullptr, "edit bank: bad argument, index must be between 0 and %ld", kSlots - 1);
            return;
        }
        slots[slot] = atom_getsym(av + i + 1);
        i += 2;
    }
}

// Works on a copy and stores it once verify accepts it, so a refused edit leaves the listed bank
// as it was. Unlike store, it does not add a bank that is missing; it returns -1, with a message
// if report_missing is set.
long edit_bank(t_param_hub *x, object *box, long index, symbol *name, long ac, atom *av, bool report_missing) {
    if (index < 0) return -1;
    t_linklist *l = param_banks_getbanks(x);
    const long pos = l ? position_of(l, index) : -1;
    if (pos < 0) {
        if (report_missing) object_post(box, "cannot edit missing bank %ld", index);
        return -1;
    }
    t_param_bank *copy = copy_record(at(l, pos));
    if (!copy) return -1;
    // Null and "-" both mean "keep the name". The empty symbol is a real value here and clears it.
    if (name && name != dash()) copy->name = name;
    parse_edit(copy, ac, av);
    if (!verify(x, box, copy)) {
        sysmem_freeptr(copy);
        return -1;
    }
    store(l, copy);
    return 0;
}

// --- The editor's way: a step of the edit controller ---------------------------------------------

object *controller_for(t_param_hub *x, object *box) {
    // Without a box the hub's owner serves as the patcher. With a box, the "#P" entry is tried
    // when param_owner_patcher finds nothing. A null result makes the callers return -1.
    object *patcher = box ? param_owner_patcher(box) : x->owner;
    if (!patcher && box) {
        object *p = nullptr;
        if (object_obex_lookup(box, S("#P"), &p) == 0) patcher = p;
    }
    return patcher ? jpatcher_get_controller(patcher) : nullptr;
}

// Writes kFullForm atoms, so out must have room for 17. Sent through parse_edit this is the form
// of names in order, where each slot is given and "-" clears one.
void full_form(const t_param_bank *b, atom *out) {
    for (long k = 0; k < kSlots; ++k) atom_setsym(out + k, b->parameters[k]);
    atom_setsym(out + kSlots, marker());
    for (long k = 0; k < kSlots; ++k) atom_setsym(out + kSlots + 1 + k, b->buttons[k]);
}

// --- Building the list -------------------------------------------------------------------------

void from_automapping(t_param_hub *x) {
    // Mapping indexes count from 1 and fill banks of eight in order: 1 to 8 go to bank 0, 9 to 16
    // to bank 1. Slots that no parameter claims stay "-".
    std::vector<t_param_object *> all;
    if (x->owner) param_hub_table_values(param_hub_name_table(x->owner), all);
    all.erase(std::remove(all.begin(), all.end(), nullptr), all.end());
    if (all.empty()) return;
    t_atom_long highest = 0;
    for (t_param_object *p : all) highest = std::max(highest, p->mapping_index);
    // The test for i == 1 makes bank 0 even when no parameter has an index. With a highest index
    // of 20 the loop runs for 1, 9 and 17 and makes banks 0, 1 and 2.
    for (t_atom_long i = 1; i == 1 || i <= highest; i += kSlots) {
        atom slots[kSlots];
        for (atom &a : slots) atom_setsym(&a, dash());
        // An index of 0 or below falls outside every range and is left out. If two parameters
        // share an index, the later one in the table takes the slot.
        for (t_param_object *p : all)
            if (p->mapping_index >= i && p->mapping_index < i + kSlots && p->longname)
                atom_setsym(slots + (p->mapping_index - i), p->longname);
        if (add_bank(x, nullptr, static_cast<long>((i - 1) / kSlots), empty(), kSlots, slots) == 0) queue_changed(x);
    }
}

// A non-symbol atom counts as content, because record_from_args would turn it into a name. No
// atoms at all count as empty.
bool all_empty(long ac, atom *av) {
    for (long i = 0; i < ac; ++i) {
        if (atom_gettype(av + i) != ATOM_SYM) return false;
        symbol *s = atom_getsym(av + i);
        if (s != dash() && s != empty()) return false;
    }
    return true;
}

// --- The hub's messages and attribute ---------------------------------------------------------

t_qor_err state_get(t_param_hub *x, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -1;
    // The dictionary is built for this call and is not the one in the saved parameters, so
    // changing it does not change the banks.
    atom_setobj(*av, reinterpret_cast<object *>(param_banks_todictionary(x)));
    *ac = 1;
    return 0;
}
// Accepts exactly one atom holding a dictionary object. Anything else returns -1 before the
// current banks are cleared.
t_qor_err state_set(t_param_hub *x, object *, long ac, atom *av) {
    if (ac != 1 || !av || atom_gettype(av) != ATOM_OBJ || !atom_getobj(av) ||
        object_classname(atom_getobj(av)) != S("dictionary"))
        return -1;
    param_banks_fromdictionary(x, reinterpret_cast<t_dictionary *>(atom_getobj(av)));
    return 0;
}

long m_getbankcount(t_param_hub *x) { return param_banks_getbankcount(x); }

// Button support is asked of the host once per run.
long g_buttonsupport = -1;

}  // namespace

extern "C" {

// Creates the state and the list on the first call and returns the same list afterwards. The hub
// keeps ownership; callers must not free the list.
t_linklist *param_banks_getbanks(t_param_hub *x) {
    if (!x) return nullptr;
    bank_state *st = state_of(x);
    if (!st) {
        st = new bank_state;
        st->changed = qelem_new(x, as_method(bankschanged));
        x->banks = st;
    }
    if (st->list) return st->list;
    // The list is stored in the state before it is filled. Loading calls add_bank, which calls
    // back into this function, and without the stored pointer that call would start building
    // again.
    st->list = linklist_new();
    linklist_flags(st->list, OWNFLAG_MEMORY);
    t_dictionary *saved = nullptr;
    object *o = nullptr;
    if (x->saved_parameters && dictionary_getdictionary(x->saved_parameters, S("parameterbanks"), &o) == 0 && o)
        saved = reinterpret_cast<t_dictionary *>(o);
    // A saved dictionary wins even if none of its entries can be used. The list is then empty, and
    // the automapping indexes are not consulted.
    if (saved)
        param_banks_fromdictionary(x, saved);
    else
        from_automapping(x);
    return st->list;
}

void param_banks_fromdictionary(t_param_hub *x, t_dictionary *d) {
    bank_state *st = state_of(x);
    // Called first from outside, this builds the list and then replaces its contents with d.
    // Called from param_banks_getbanks, the list already exists and this branch is skipped.
    if (!st || !st->list) {
        param_banks_getbanks(x);  // makes the list, which may read this very dictionary
        st = state_of(x);
        if (!st) return;
    }
    if (size_of(st->list) > 0) {
        // Clearing frees the records, and the window has been given pointers to them, so it is
        // told to clear at once instead of waiting for the queued notification.
        linklist_clear(st->list);
        if (x->banks_window) object_method(x->banks_window, S("clear"));
    }
    long n = 0;
    symbol **keys = nullptr;
    // A null dictionary leaves n at 0: the banks are emptied and the change is still notified.
    if (d) dictionary_getkeys_ordered(d, &n, &keys);
    // Entries with distinct indexes may come in any order. If 10 is read before 2, adding 10 makes
    // placeholders 0 to 9, and 2 then replaces its own.
    for (long i = 0; i < n; ++i) {
        object *o = nullptr;
        if (dictionary_getdictionary(d, keys[i], &o) != 0 || !o || object_classname(o) != S("dictionary")) continue;
        auto *entry = reinterpret_cast<t_dictionary *>(o);
        atom index, name;
        // The index stored in the entry decides the bank's place, not the key. An entry without an
        // integer index or a symbol name is skipped, and the rest are still read.
        if (dictionary_getatom(entry, S("index"), &index) != 0 || atom_gettype(&index) != ATOM_LONG) continue;
        if (dictionary_getatom(entry, S("name"), &name) != 0 || atom_gettype(&name) != ATOM_SYM) continue;
        std::vector<atom> slots;
        long ac = 0;
        atom *av = nullptr;
        if (dictionary_getatoms(entry, S("parameters"), &ac, &av) == 0)
            slots.assign(av, av + std::min(ac, kSlots));
        // Short parameter lists are padded to eight so that the marker, if there is one, follows
        // the last parameter slot.
        while (static_cast<long>(slots.size()) < kSlots) {
            atom a;
            atom_setsym(&a, dash());
            slots.push_back(a);
        }
        if (dictionary_getatoms(entry, S("buttons"), &ac, &av) == 0) {
            atom m;
            atom_setsym(&m, marker());
            slots.push_back(m);
            slots.insert(slots.end(), av, av + std::min(ac, kSlots));
        }
        // The marker is a symbol other than "-", so it has to be taken out before the test or a
        // bank with no names would look used.
        std::vector<atom> names = slots;
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [](const atom &a) {
                                       return atom_gettype(&a) == ATOM_SYM && atom_getsym(&a) == marker();
                                   }),
                    names.end());
        // A skipped bank below a later one comes back as a placeholder through the gap filling;
        // one above all the others is gone.
        if (all_empty(static_cast<long>(names.size()), names.data())) continue;
        add_bank(x, nullptr, static_cast<long>(atom_getlong(&index)), atom_getsym(&name),
                 static_cast<long>(slots.size()), slots.data());
    }
    if (keys) dictionary_freekeys(d, n, keys);
    queue_changed(x);
}

// Writes a new dictionary with one entry per record, placeholders included, keyed by the index as
// decimal text. Null means there are no banks.
t_dictionary *param_banks_todictionary(t_param_hub *x) {
    t_linklist *l = param_banks_getbanks(x);
    const long n = size_of(l);
    if (n == 0) return nullptr;
    t_dictionary *out = dictionary_new();
    for (long i = 0; i < n; ++i) {
        const t_param_bank *b = at(l, i);
        t_dictionary *entry = dictionary_new();
        dictionary_appendlong(entry, S("index"), b->index);
        dictionary_appendsym(entry, S("name"), b->name ? b->name : empty());
        atom slots[kSlots];
        for (long k = 0; k < kSlots; ++k) atom_setsym(slots + k, b->parameters[k]);
        dictionary_appendatoms(entry, S("parameters"), kSlots, slots);
        for (long k = 0; k < kSlots; ++k) atom_setsym(slots + k, b->buttons[k]);
        dictionary_appendatoms(entry, S("buttons"), kSlots, slots);
        char key[32];
        std::snprintf(key, sizeof key, "%ld", static_cast<long>(b->index));
        dictionary_appenddictionary(out, gensym(key), reinterpret_cast<object *>(entry));
    }
    return out;
}

t_dictionary *param_banks_tosaved(t_param_hub *x) {
    // Banks whose slots are all empty are not read back: a list of only
    // such banks (the automapped bank 0 of parameters without indexes)
    // leaves no entry in the document.
    t_linklist *l = param_banks_getbanks(x);
    for (long i = 0, n = size_of(l); i < n; ++i) {
        const t_param_bank *b = at(l, i);
        // One used slot anywhere is enough to write the whole list, so the empty banks around it
        // are written too.
        for (long k = 0; k < kSlots; ++k)
            if (b->parameters[k] != dash() || b->buttons[k] != dash()) return param_banks_todictionary(x);
    }
    return nullptr;
}

void param_banks_free(t_param_hub *x) {
    bank_state *st = x ? state_of(x) : nullptr;
    if (!st) return;
    // The request is freed before the list and the state, because its callback reads both through
    // the hub.
    if (st->changed) qelem_free(st->changed);
    if (st->list) object_free(st->list);
    delete st;
    // With the pointer cleared, a second call returns early, and a later param_banks_getbanks
    // would start again with a new state.
    x->banks = nullptr;
}

// The message behind "newbank". The list changes here in a runtime; otherwise the arguments are
// passed on unverified and the controller's result is returned.
long param_banks_newbank(t_param_hub *x, object *box, long index, symbol *name, long ac, atom *av) {
    if (!x || !name) return -1;
    if (runtime()) {
        const long r = add_bank(x, box, index, name, ac, av);
        if (r == 0) queue_changed(x);
        return r;
    }
    object *controller = controller_for(x, box);
    if (!controller) return -1;
    return jpatchercontroller_parameterbanks_newbank(controller, box, index, name, ac, av);
}

// Makes the change and sends the window its row directly, in addition to the queued refresh.
long param_banks_newbank_fromcontroller(t_param_hub *x, object *box, long index, symbol *name, long ac, atom *av) {
    if (!x) return -1;
    const long r = add_bank(x, box, index, name, ac, av);
    if (r != 0) return r;
    queue_changed(x);
    if (x->banks_window) {
        t_linklist *l = param_banks_getbanks(x);
        // A negative index was appended, so the new bank is the last one. Otherwise its position
        // is looked up after the add, when sorting and filling are done.
        const long pos = index < 0 ? size_of(l) - 1 : position_of(l, index);
        if (pos >= 0) object_method(x->banks_window, S("newbank"), reinterpret_cast<void *>(pos), at(l, pos));
    }
    return 0;
}

long param_banks_editbank(t_param_hub *x, object *box, long index, symbol *name, long ac, atom *av) {
    if (!x || index < 0) return -1;
    if (runtime()) {
        const long r = edit_bank(x, box, index, name, ac, av, true);
        if (r == 0) queue_changed(x);
        return r;
    }
    object *controller = controller_for(x, box);
    if (!controller) return -1;
    // A null name is passed on as "-", which edit_bank reads as "keep the name".
    return jpatchercontroller_parameterbanks_editbank(controller, box, index, name ? name : dash(), ac, av);
}

// A missing bank returns -1 without a message here, unlike the runtime route of
// param_banks_editbank.
long param_banks_editbank_fromcontroller(t_param_hub *x, object *box, long index, symbol *name, long ac, atom *av) {
    if (!x) return -1;
    const long r = edit_bank(x, box, index, name, ac, av, false);
    if (r != 0) return r;
    queue_changed(x);
    if (x->banks_window) {
        t_linklist *l = param_banks_getbanks(x);
        const long pos = position_of(l, index);
        if (pos >= 0) object_method(x->banks_window, S("editbank"), reinterpret_cast<void *>(pos), at(l, pos));
    }
    return 0;
}

long param_banks_deletebank(t_param_hub *x, object *box, long index) {
    if (!x || index < 0) return -1;
    if (runtime()) {
        // In a runtime the answer is 0 even when the bank is missing; remove_bank has then posted
        // the message, and no notification is queued.
        if (remove_bank(x, box, index) == 0) queue_changed(x);
        return 0;
    }
    object *controller = controller_for(x, box);
    if (!controller) return -1;
    return jpatchercontroller_parameterbanks_deletebank(controller, box, index);
}

long param_banks_deletebank_fromcontroller(t_param_hub *x, object *box, long index) {
    if (!x) return -1;
    const long r = remove_bank(x, box, index);
    if (r != 0) return r;
    queue_changed(x);
    // The window gets the index the bank had before the deletion. The banks after it have already
    // been renumbered.
    if (x->banks_window) object_method(x->banks_window, S("deletebank"), reinterpret_cast<void *>(index));
    return 0;
}

// Takes a complete record and leaves it with the caller, since a copy is what gets verified and
// stored. In a runtime an index that is not in the list adds a bank, because store appends what it
// cannot find.
long param_banks_editbank_direct(t_param_hub *x, object *box, t_param_bank *record) {
    if (!x || !record) return -1;
    if (runtime()) {
        t_linklist *l = param_banks_getbanks(x);
        t_param_bank *copy = copy_record(record);
        if (!l || !copy) return -1;
        if (!verify(x, box, copy)) {
            sysmem_freeptr(copy);
            return -1;
        }
        store(l, copy);
        queue_changed(x);
        return 0;
    }
    object *controller = controller_for(x, box);
    if (!controller) return -1;
    // The controller takes arguments, not a record, so all sixteen slots are written out. Slots
    // that are "-" in the record are thereby cleared as well.
    atom full[kFullForm];
    full_form(record, full);
    return jpatchercontroller_parameterbanks_editbank(controller, box, static_cast<long>(record->index),
                                                                record->name ? record->name : empty(), kFullForm,
                                                                full);
}

long param_banks_getbankcount(t_param_hub *x) {
    t_linklist *l = param_banks_getbanks(x);
    const long n = size_of(l);
    // The list is sorted, so the last index plus one is the count, placeholders included.
    return n ? static_cast<long>(at(l, n - 1)->index) + 1 : 0;
}

symbol *param_banks_getbankname(t_param_hub *x, long bank) {
    t_linklist *l = param_banks_getbanks(x);
    // A negative bank number is read as bank 0. The empty symbol answers for a bank that does not
    // exist as well as for one without a name.
    const long pos = l ? position_of(l, std::max(bank, 0L)) : -1;
    return pos >= 0 && at(l, pos)->name ? at(l, pos)->name : empty();
}

static long bank_indexes(t_param_hub *x, long bank, long count, int32_t *out, bool buttons) {
    if (!out || count <= 0) return 0;
    // The whole output is set to -1 first, so a missing bank or a count above eight leaves no
    // entry unset. With a count of 12, entries 8 to 11 stay -1.
    for (long k = 0; k < count; ++k) out[k] = -1;
    t_linklist *l = param_banks_getbanks(x);
    const long pos = l ? position_of(l, std::max(bank, 0L)) : -1;
    if (pos < 0) return 0;
    const t_param_bank *b = at(l, pos);
    for (long k = 0; k < std::min(count, kSlots); ++k) {
        symbol *name = buttons ? b->buttons[k] : b->parameters[k];
        out[k] = name == dash() ? -1 : static_cast<int32_t>(param_hub_get_param_index(x, name));
    }
    return 0;
}

long param_banks_getbankparameters(t_param_hub *x, long bank, long count, int32_t *out) {
    return bank_indexes(x, bank, count, out, false);
}
long param_banks_getbankbuttonparameters(t_param_hub *x, long bank, long count, int32_t *out) {
    return bank_indexes(x, bank, count, out, true);
}

long param_banks_getbankparamnames(t_param_hub *x, long bank, long count, atom *out) {
    if (!out || count <= 0) return 0;
    for (long k = 0; k < count; ++k) atom_setsym(out + k, dash());
    t_linklist *l = param_banks_getbanks(x);
    const long pos = l ? position_of(l, std::max(bank, 0L)) : -1;
    if (pos < 0) return 0;
    const t_param_bank *b = at(l, pos);
    // Null and empty slots are shown as "-", so the caller sees one mark for an unused slot.
    auto shown = [](symbol *s) { return !s || s == empty() ? dash() : s; };
    for (long k = 0; k < std::min(count, kSlots); ++k) atom_setsym(out + k, shown(b->parameters[k]));
    // The caller's count decides how much of the form it gets: 8 gives the parameters alone, 12
    // adds the marker at 8 and three buttons at 9 to 11, and 17 gives everything. A missing bank
    // leaves "-" at 8 too, not the marker.
    if (count > kSlots) atom_setsym(out + kSlots, marker());
    for (long k = 0; k < kSlots && kSlots + 1 + k < count; ++k) atom_setsym(out + kSlots + 1 + k, shown(b->buttons[k]));
    return 0;
}

// Registered under two message names, and which tells them apart. Any name other than
// "getbankparameters_array" reads the buttons, so a further message using this function would get
// buttons as well.
t_atomarray *param_banks_getbankparameters_array(t_param_hub *x, symbol *which, long bank) {
    int32_t indexes[kSlots];
    bank_indexes(x, bank, kSlots, indexes, which != S("getbankparameters_array"));
    atom a[kSlots];
    for (long k = 0; k < kSlots; ++k) atom_setlong(a + k, indexes[k]);
    return atomarray_new(kSlots, a);
}

long tarv_has_buttonsupport(t_param_hub *x) {
    if (g_buttonsupport < 0 && x && x->plugdevice) {
        // Set to 0 before the question, so a host that lacks the method or reports an error counts
        // as having no support and is not asked again. With no host attached the value stays -1,
        // and a later call can still ask.
        g_buttonsupport = 0;
        if (zgetfn(x->plugdevice, S("tarv_requested_api"))) {
            t_atom_long answer = 0;
            if (object_method(x->plugdevice, S("tarv_requested_api"), S("GetBankButtonParameters"), &answer) ==
                nullptr)
                g_buttonsupport = answer;
        }
    }
    return g_buttonsupport > 0 ? 1 : 0;
}

void param_banks_init(qorclass *c) {
    gensym("buttons");
    gensym("@buttons");
    // The function is stored in a symbol's binding, so code elsewhere can find it by this name
    // without linking to it.
    gensym("##tarv_has_buttonsupport##")->binding = reinterpret_cast<void *>(&tarv_has_buttonsupport);
    struct entry {
        const char *name;
        method m;
    };
    // The entries have different signatures but share one method type, so the compiler does not
    // match them against the way a message is sent. A change to a function's parameters has to be
    // made on the senders' side too.
    const entry table[] = {
        {"newbank", as_method(param_banks_newbank)},
        {"editbank", as_method(param_banks_editbank)},
        {"deletebank", as_method(param_banks_deletebank)},
        {"getbankcount", as_method(m_getbankcount)},
        {"getbankname", as_method(param_banks_getbankname)},
        {"getbankparameters", as_method(param_banks_getbankparameters)},
        {"getbankbuttonparameters", as_method(param_banks_getbankbuttonparameters)},
        {"getbankparamnames", as_method(param_banks_getbankparamnames)},
        {"getbankparameters_array", as_method(param_banks_getbankparameters_array)},
        {"getbankbuttonparameters_array", as_method(param_banks_getbankparameters_array)},
    };
    for (const entry &e : table) class_replacemethod(c, e.m, e.name, ARG_DIRECT, 0);
    // The attribute has no storage in the hub, as its value is built by state_get and taken apart
    // by state_set. It is marked invisible.
    object *attr = attribute_new("parameterbanks_state", S("object"), 0, as_method(state_get), as_method(state_set));
    class_addattr(c, attr);
    class_attr_addattr_parse(c, "parameterbanks_state", "invisible", S("long"), 0, "1");
    // The edit controller and the hub reach these by name.
    const std::pair<const char *, void *> bound[] = {
        {"param_banks_newbank_fromcontroller", reinterpret_cast<void *>(&param_banks_newbank_fromcontroller)},
        {"param_banks_editbank_fromcontroller", reinterpret_cast<void *>(&param_banks_editbank_fromcontroller)},
        {"param_banks_deletebank_fromcontroller", reinterpret_cast<void *>(&param_banks_deletebank_fromcontroller)},
        {"param_banks_getbankcount", reinterpret_cast<void *>(&param_banks_getbankcount)},
        {"param_banks_getbankname", reinterpret_cast<void *>(&param_banks_getbankname)},
        {"param_banks_getbankparamnames", reinterpret_cast<void *>(&param_banks_getbankparamnames)},
        {"param_banks_editbank_direct", reinterpret_cast<void *>(&param_banks_editbank_direct)},
        {"param_banks_todictionary", reinterpret_cast<void *>(&param_banks_todictionary)},
        {"param_banks_tosaved", reinterpret_cast<void *>(&param_banks_tosaved)},
        {"param_banks_free", reinterpret_cast<void *>(&param_banks_free)},
    };
    // Whoever reads a binding must cast it back to the exact function type, because the void
    // pointer carries no signature. Renaming an entry breaks those lookups without a compile
    // error.
    for (const auto &[name, fn] : bound) gensym(name)->binding = fn;
}

}  // extern "C"
