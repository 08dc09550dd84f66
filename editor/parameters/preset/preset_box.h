// The preset box: numbered slots holding the state of other boxes of its
// patcher as messages, recalled, mixed between slots, saved with the patcher
// and in preset files, drawn as a grid of squares.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_parameters.h"

namespace qor::preset {

constexpr t_atom_long kMaxSlots = 2048;

// One message to one object, or (with `message` null) a group of the
// messages one object gave in a row, in `list`.
struct entry {
    symbol *regname = nullptr;  // the object's name in the "box" name space; null while unbound
    object *pointer = nullptr;  // the object, not owned
    symbol *id = nullptr;       // the id of the object's box ("" without a box)
    symbol *classname = nullptr;
    symbol *message = nullptr;
    std::vector<atom> args;
    std::vector<entry> list;
    bool dead = false;  // found unbound by the last check of its slot
    bool is_group() const { return message == nullptr; }
};

struct slot {
    bool stored = false;
    char legacy = 0;
    std::vector<entry> entries;
    std::vector<atom> legacy_atoms;  // a legacy patcher's atoms until converted
    double weight = 0;
    symbol *name = nullptr;
    // The box's count of freed objects when the entries were last checked:
    // while it holds, the bound entries are still bound.
    t_atom_long checked = -1;
    bool trustable = true;  // every bound object is watched
};

struct t_preset {
    t_jbox box;
    char embed;
    char busy;
    char pendingstore;
    char needsconversion;
    char needsresolution;
    char displaymode;
    t_atom_long current;
    t_atom_long pressed;
    t_atom_long modifiers;
    t_atom_long hovered;
    std::vector<slot> *slots;
    symbol *filetype;
    void *out_include;
    void *out_recalled;
    void *out_exclude;
    void *out_stored;
    void *out_capture;
    t_atom_long spacing;
    t_atom_long bubblesize;
    t_atom_long margin;
    t_jrgba bgcolor;
    t_jrgba textcolor;
    t_jrgba emptycolor;
    t_jrgba stored1;
    t_jrgba active1;
    symbol *linkedname;
    symbol *pattrstorage;
    object *linked;
    t_jbox *linkedbox;
    char paramonly;
    char dirty;
    t_atom_long singleslot;
    std::vector<object *> *capturelist;
    std::vector<object *> *nodeslist;
    std::vector<object *> *menulist;
    object *patcher;
    char ignoreemptyinterp;
    char ignoreconnected;
    // The objects the entries are bound to, each attached to hear of its
    // freeing; the count of those freed so far.
    std::unordered_set<object *> *watched;
    t_atom_long freegen;
};

// Slots (1-based); null when the slot does not exist.
slot *slot_at(t_preset *x, t_atom_long n);
slot &grow_to(t_preset *x, t_atom_long n);
void empty_slot(slot &s);
// Attaches to the objects of a slot's entries; `fresh` when they were bound
// just now (no entry holds an object that may be gone).
void watch_slot(t_preset *x, slot &s, bool fresh);

// Entries.
bool entry_bound(const entry &e);
void bind_entry(entry &e, object *o);
void *send_entry(object *o, const entry &e);

// Operations the display and the interpolation share with the messages.
void preset_loadtime(t_preset *x);
void preset_recall(t_preset *x, t_atom_long n);
void preset_store_slot(t_preset *x, t_atom_long n, symbol *name);
void preset_clear_slot(t_preset *x, t_atom_long n, bool forget_current);
void preset_update_links(t_preset *x);
bool preset_attach(t_preset *x);
void preset_redraw(t_preset *x);
symbol *slot_name(t_preset *x, t_atom_long n);
void preset_debug_error(t_preset *x, const char *fmt, const char *arg = nullptr);

// Interpolation.
void preset_float(t_preset *x, double f);
void preset_recallmulti(t_preset *x, symbol *s, long argc, atom *argv);
void preset_nodeweights(t_preset *x, long argc, atom *argv);
t_atom_long round_half_away(double v);

// Storage.
void preset_jsave(t_preset *x, t_dictionary *d);
t_qor_err preset_data_set(t_preset *x, void *attr, long argc, atom *argv);
void preset_read(t_preset *x, symbol *s, long argc, atom *argv);
void preset_write(t_preset *x, symbol *s, long argc, atom *argv);
void preset_convert_legacy(t_preset *x);
std::vector<entry> entries_from_runs(long argc, const atom *argv, t_preset *x);
std::vector<atom> runs_from_entries(t_preset *x, const std::vector<entry> &entries);
std::string presets_file_name(const std::string &name);

// Display (filed by the view at start-up).
struct grid {
    long columns;
    long rows;
};
grid grid_of(t_preset *x, double w, double h);
void preset_view_methods(qorclass *c);

}  // namespace qor::preset

extern "C" void jpreset_initclass(void);
