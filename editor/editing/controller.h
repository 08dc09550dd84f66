// The edit controller's records and what its sources share: the undo
// manager with its commands and recorded invocations, the controller, and
// the helpers every edit uses to record its redo and undo steps.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_controller.h"

namespace qor::editing {

// One recorded message: the receiver, the selector and atoms it owns (every
// object atom among them is freed with it).
struct t_invocation {
    object ob;
    object *receiver;
    symbol *selector;
    long argc;
    atom *argv;
};

using invocation_list = std::deque<t_invocation *>;

// Merge keys: two identities (the target and the attribute, say).
struct merge_key {
    const void *a = nullptr;
    const void *b = nullptr;
    bool operator==(const merge_key &o) const { return a == o.a && b == o.b; }
};
struct merge_key_hash {
    size_t operator()(const merge_key &k) const {
        return std::hash<const void *>()(k.a) * 31u ^ std::hash<const void *>()(k.b);
    }
};
using merge_table = std::unordered_map<merge_key, t_invocation *, merge_key_hash>;

struct t_undoable_command {
    object ob;
    std::string *name;
    t_atom_long serialnumber;
    invocation_list *doinvocations;    // run first to last by redo
    invocation_list *undoinvocations;  // run first to last by undo
    merge_table *dohash, *undohash;    // only while the command is the open transaction
    symbol *category;
    // Set while coalescing has reopened the command: the lengths of its lists
    // then, so that a cancel drops only what came after.
    bool reopened;
    size_t reopen_do, reopen_undo;
    // The command's JSON text in the crash-recovery log, kept between two
    // writes of the log; dropped whenever the command may have changed.
    std::string *logtext;
    // The id of the box the command made and opened for typing: the first
    // text typed into it joins the command while it is still the newest, so
    // one undo takes the typed box away.
    symbol *typing_box;
};

struct t_undomanager {
    object ob;
    object *controller;
    std::deque<t_undoable_command *> *undostack;  // newest first
    std::deque<t_undoable_command *> *redostack;  // most recently undone first
    t_atom_long lastserial;
    t_atom_long baseserial;
    t_undoable_command *current;
    void *logqelem;  // made when first scheduled
    char undoing, redoing, restoring;
};

// The box descriptions a paste made its boxes from, by the ids the boxes
// got: the step that re-creates the pasted boxes is built from them instead
// of describing every box again.
struct pasted_descriptions {
    // Each box's description, and the entry of the pasted document that
    // holds it (as "box").
    struct pasted {
        t_dictionary *box, *holder;
    };
    std::unordered_map<symbol *, pasted> by_id;
    // The pasted document is the paste's own, freed once the paste is done:
    // the step takes each description out of it rather than a copy.
    bool disposable = false;
};

struct t_jpatchercontroller {
    object ob;
    object *patcher;
    t_undomanager *manager;
    t_undoable_command *transaction;
    t_atom_long depth;
    char coalesce;
    double lastend;
    long selboxcount;
    atom *selboxes;
    long sellinecount;
    atom *sellines;
    object *patcherview;
    t_atom_long keepnewobjects;
    t_atom_long autoeditnextbox;
    // While text is typed into a box: the steps that re-create the box as
    // it was, and those that give it back its text and rectangles.
    t_undoable_command *savebox;
    t_undoable_command *savetext;
    std::vector<object *> *loadbangobjects;
    std::vector<object *> *firing;  // the waiting objects while their load messages run
    // The serial number the patcher was saved (or declared clean) at; -1 when
    // declared dirty.
    t_atom_long savedserial;
    // The serial number of the state its file holds: the saved one, kept when
    // the patcher is declared dirty (a change no step records, a subpatcher
    // gone with edits of its own), since the file still holds that state. The
    // crash-recovery log leads from it, so that a restore replays onto the
    // file only the steps the file lacks.
    t_atom_long fileserial;
    // New-object processing: the prototype name the next new boxes get
    // (0x080) and the point they are placed at (0x100).
    symbol *prototypename;
    double placementpoint[2];
    // Where the next paste from the clipboard lands, relative to what was
    // copied; while disableoffset is set, pastes leave the patcher's offset
    // to their caller.
    double offsetx, offsety;
    char disableoffset;
    // The crash-recovery log of the undo history since the save: its file
    // name in the "Crash Recovery" folder (empty: none), and whether a
    // failed write of it was reported already.
    char logfilename[512];
    char logwarned;
    // While a paste's new boxes are processed: what they were made from.
    pasted_descriptions *pasted;
};

// New-object processing flags (processnewobjects).
enum : long {
    NEW_FRONT = 0x001,
    NEW_SCROLL = 0x002,
    NEW_AT_OFFSET = 0x004,
    NEW_FIXWIDTH = 0x008,
    NEW_SELECT = 0x010,
    NEW_AVOID = 0x020,
    NEW_KEEPVISIBLE = 0x040,
    NEW_PROTOTYPE = 0x080,
    NEW_AT_POINT = 0x100,
    NEW_NORECORD = 0x200,
    NEW_AUTOCONNECT = 0x400,
    NEW_RECENT = 0x800,
};

// Flags of undoable_command_add_invocation.
enum : long { MERGE_OLDER = 0, MERGE_NEWER_IN_DO = 1, MERGE_NEWER = 2 };
using match_fn = long (*)(t_invocation *existing, t_invocation *added);
using key_fn = bool (*)(t_invocation *inv, merge_key *key);

// --- Invocations, commands, the manager ---
t_invocation *invocation_new(object *receiver, symbol *selector, long argc, atom *argv);  // takes the atoms' objects
void invocation_invoke(t_invocation *inv);
void invocation_free(t_invocation *inv);
t_undoable_command *undoable_command_new(const char *name);
void undoable_command_free(t_undoable_command *c);
void undoable_command_add_invocation(t_undoable_command *c, invocation_list *list, long flags, t_invocation *inv,
                                     match_fn match, key_fn key);
// Appends to the do list, inserts at the front of any other.
void add_by_rule(t_undoable_command *c, invocation_list *list, t_invocation *inv);
// Drops the command's text kept for the log (call on any change to it).
void undoable_command_forgetlogtext(t_undoable_command *c);
t_undomanager *undomanager_new(object *controller);
void undomanager_free(t_undomanager *m);
void undomanager_pushundoablecommand(t_undomanager *m, t_undoable_command *c);
long undomanager_undo(t_undomanager *m);
long undomanager_redo(t_undomanager *m);
void undomanager_schedulelog(t_undomanager *m);
t_atom_long undomanager_topserial(t_undomanager *m);

// --- The controller ---
t_jpatchercontroller *as_controller(object *x);  // null for anything else
inline bool replaying(t_jpatchercontroller *x) { return x->manager->undoing || x->manager->redoing; }
inline bool recording(t_jpatchercontroller *x) { return !replaying(x); }
inline bool log_replay(t_jpatchercontroller *x) { return x->manager->restoring != 0; }

// Lets go of the controller's copy of the view's selection.
inline void free_selection(t_jpatchercontroller *x) {
    if (x->selboxes) sysmem_freeptr(x->selboxes);
    if (x->sellines) sysmem_freeptr(x->sellines);
    x->selboxes = x->sellines = nullptr;
    x->selboxcount = x->sellinecount = 0;
}

// A symbol atom, and the one named when `s` is given.
inline bool is_sym(const atom *a, symbol *s = nullptr) {
    return atom_gettype(a) == ATOM_SYM && (!s || atom_getsym(a) == s);
}
long begin_named(t_jpatchercontroller *x, const char *name);
long begin_localized(t_jpatchercontroller *x, const char *key);
// Reopens the newest command as the open transaction when it made the box of
// that id and opened it for typing, and nothing was recorded since; false
// (nothing begun) otherwise.
bool begin_typing_into_new_box(t_jpatchercontroller *x, symbol *id);
long begin_command(t_jpatchercontroller *x, const char *command);
long begin_submenu(t_jpatchercontroller *x, const char *menu, const char *command);
long end(t_jpatchercontroller *x);
// Closes one level of the transaction when the edit's result is 0, else
// drops it without undoing anything (a refused change leaves no step);
// answers the result.
long end_or_discard(t_jpatchercontroller *x, long result);
// The views told about transactions: the controller's view, or all the patcher's.
void notify_views(t_jpatchercontroller *x, bool begin);

// --- Building steps ---
// A moniker of a box, cord or the object of a box (owned by the caller).
object *moniker_of(t_jpatchercontroller *x, object *o);
// The object an atom names: a box (object, moniker or id), a cord (object or
// moniker) or the object itself.
object *resolve(t_jpatchercontroller *x, atom *a);
t_jbox *resolve_box(t_jpatchercontroller *x, atom *a);
object *resolve_cord(t_jpatchercontroller *x, atom *a);
// A copy of the atoms with every object replaced by its moniker and every
// dictionary cloned, so that the step owns them.
std::vector<atom> owned_copy(t_jpatchercontroller *x, long ac, atom *av);
t_invocation *step(t_jpatchercontroller *x, const char *selector, std::vector<atom> atoms);
void free_atoms_objects(std::vector<atom> &atoms);
// Adds the objects to the view's selection ("selectedboxes", or
// "selectedlines" for cords).
void add_to_selection(object *view, const char *attr, const std::vector<object *> &objects);

// The edits' entry points the other sources call.
long setboxrect_imp(t_jpatchercontroller *x, long ac, atom *av);
long dosaveboxrects(t_jpatchercontroller *x, invocation_list *list, symbol *which, long ac, atom *av);
// The step that sets the box's rectangle (which) to r.
t_invocation *setboxrect_step(t_jpatchercontroller *x, t_jbox *b, symbol *which, const t_rect &r);
long setattr_imp(t_jpatchercontroller *x, long ac, atom *av);
// Records where each box stands in the stacking order (the box above it)
// into the list, as one "setzorder" step.
long savezorders(t_jpatchercontroller *x, invocation_list *list, long ac, atom *av);
long saveattr(t_jpatchercontroller *x, invocation_list *list, long count, object **objects, symbol *name);
long savelines(t_jpatchercontroller *x, invocation_list *list, long count, atom *cords);
long removelines_imp(t_jpatchercontroller *x, long ac, atom *av);
long newobjects_imp(t_jpatchercontroller *x, long ac, atom *av);
// Records the boxes and their cords for re-creation into the command's list
// (boxes before cords in the order the list runs); -1 when nothing could be
// described. A box found among the given descriptions is recorded from its
// own (its id and rectangles as the box has them now).
long saveboxes(t_jpatchercontroller *x, t_undoable_command *c, invocation_list *list, long flags, long count,
               atom *boxes, pasted_descriptions *given = nullptr);
// The descriptions the boxes of the pasted patcher dictionary were made
// from, by the ids they got (the patcher's renames of the paste).
pasted_descriptions describe_pasted(object *patcher, t_dictionary *pasted, t_dictionary *renames);
long removeobjects_imp(t_jpatchercontroller *x, long ac, atom *av);
// What the controller does with the boxes in the patcher's new-object log
// (presentation, selection, stacking, load messages, the steps that undo and
// redo their creation) by the new-object flags.
long processnewobjects(t_jpatchercontroller *x, object *view, long flags);
// Changes the bends of the cords as one undoable step named by the menu
// command, recording each cord's `midpoints` before and after.
long edit_cord_bends(t_jpatchercontroller *x, long ac, atom *av, const char *command,
                     const std::function<void(t_jpatchline *)> &change);
void endtransaction_loadbang(t_jpatchercontroller *x);

// Registration of the edits' messages with the controller class.
void add_box_edits(qorclass *c);
void add_geometry_edits(qorclass *c);
void add_attribute_edits(qorclass *c);
void add_text_edits(qorclass *c);
void add_route_edits(qorclass *c);
void add_group_edits(qorclass *c);
void add_new_object_edits(qorclass *c);
void add_parameter_edits(qorclass *c);
void add_default_edits(qorclass *c);
void add_dependency_edits(qorclass *c);
// Records the patcher attribute's value into the open transaction's undo
// list (which 0) or do list (which 1).
long savepatcherattr(t_jpatchercontroller *x, long which, symbol *name);
long setdefaults_nonstyle(t_jpatchercontroller *x, object *o, symbol *name, object *target);
long setpatcherdefaults(t_jpatchercontroller *x, long colours_only);
long setdefaults_imp(t_jpatchercontroller *x, long count, atom *boxes, long keep_style, long colours_only,
                     long patcher_flag);

// Typing into a grouped box: its groups are taken apart (recorded) before
// the box is entered and made again from the kept ids after.
std::vector<atom> ungroup_for_entry(t_jpatchercontroller *x, t_jbox *b);
void regroup_after_entry(t_jpatchercontroller *x, std::vector<atom> &ids);
// What the controller does with the boxes an edit made (new-object
// processing); always -1.
long processnewobjects(t_jpatchercontroller *x, object *view, long flags);
// Fits one box's width to its text through its "bfixwidth": in the view's
// rectangle when a view is given, else the patching rectangle and, for a
// box in the presentation, the presentation one. Records nothing.
void dofixwidth(t_jbox *b, object *view);
long autoconnectnewobjects(t_jpatchercontroller *x, object *view);
void queueloadbangs(t_jpatchercontroller *x, long count, atom *objects);
long movetoavoidcollision(t_jpatchercontroller *x, long count, atom *boxes, object *view, double *dx, double *dy);
void add_copy_paste_edits(qorclass *c);

long match_setboxrect(t_invocation *a, t_invocation *b);
bool key_setboxrect(t_invocation *inv, merge_key *key);
long match_setattr(t_invocation *a, t_invocation *b);
bool key_setattr(t_invocation *inv, merge_key *key);
long match_newobjects(t_invocation *a, t_invocation *b);

// An atom-list message of the controller: (controller, selector, count, atoms, result).
using atoms_message = long (*)(t_jpatchercontroller *x, long ac, atom *av);
void add_atoms_message(qorclass *c, const char *name, atoms_message fn);
// Whether a recorded step may name this message when it is read back from a
// file: the atom-list edits a recording makes, not the few that only act on
// something outside the patcher (the clipboard, a global object).
bool is_replayable_edit(symbol *selector);
// Runs the controller's message of that name (the recorded road).
long run(t_jpatchercontroller *x, const char *selector, long ac, atom *av);

symbol *S(const char *s);
// The "transactions" translation of the key, or the key's own text.
std::string localized(const char *key);

}  // namespace qor::editing

