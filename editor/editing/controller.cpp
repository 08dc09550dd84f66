// The patcher's edit controller: transactions (nesting, naming, coalescing,
// ending and cancelling), undo and redo through the undo manager, the
// objects waiting for their load message, the patcher's dirty state and
// the names under which the layers below reach the controller.
#include <cstring>
#include <string>
#include <vector>

#include "editor/editing/controller.h"
#include "editor/editing/crash_log.h"
#include "editor/editing/workspace_recovery.h"
#include "kernel/model/object_model.h"
#include "patcher/documents/localize.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_hittest.h"
#include "qor/qor_menus.h"

namespace qor::editing {

namespace {

// Stays null until jpatchercontroller_initclass has registered the class. It serves both as that
// function's guard against a second run and as the class as_controller compares with, so
// as_controller answers null for every object before then.
qorclass *g_controller_class = nullptr;
// Keyed by interned symbol pointers, so a lookup compares addresses and not text. The typed
// messages, run, is_replayable_edit and invocation_invoke all read this one table, and the first
// add_atoms_message makes it, which is why the readers test it for null.
std::unordered_map<symbol *, atoms_message> *g_atoms_messages = nullptr;

// Measured from lastend with a strict comparison: after a command that ended at 1000.0, a begin at
// 1199 can still join it, but one at 1200 opens a new command.
constexpr double kCoalesceMs = 200.0;

// The front of either stack is the command the next undo or redo takes. An empty stack gives null,
// which callers have to test.
t_undoable_command *top(std::deque<t_undoable_command *> *stack) { return stack->empty() ? nullptr : stack->front(); }

// The transaction just set up is open: views hear of it, load messages wait.
void opened(t_jpatchercontroller *x) {
    // The request to coalesce is used up by the transaction that opens next, whether or not it
    // joined an older command. A nested begin returns before this point and leaves the request
    // standing.
    x->coalesce = 0;
    x->depth = 1;
    // Balanced by the loadbang_resume in endtransaction_loadbang, which finish reaches. A path
    // that opens a transaction and never gets to finish would leave load messages held back.
    loadbang_suspend();
    notify_views(x, true);
}

// The newest command taken off the undo stack and open again; what it held
// stays committed (a cancel drops only what comes after).
long reopen_newest(t_jpatchercontroller *x) {
    // Both callers have checked that the undo stack is not empty, so newest is not null here.
    // Popping it matters: while open, the command belongs to x->transaction and to neither stack.
    t_undoable_command *newest = top(x->manager->undostack);
    x->manager->undostack->pop_front();
    undoable_command_forgetlogtext(newest);
    newest->reopened = true;
    // New do steps go to the back of their list and new undo steps to the front, so these two
    // lengths are enough to tell old steps from new ones. With 3 do steps held here, whatever
    // later sits at index 3 or above is new.
    newest->reopen_do = newest->doinvocations->size();
    newest->reopen_undo = newest->undoinvocations->size();
    x->transaction = newest;
    opened(x);
    return 0;
}

// Whether the command leads to the state the patcher's file holds (saved
// just after it): it is not opened again, or what it held already would be
// logged with the new steps since the save and replayed onto the file that
// has it (a box made and saved before its text was typed came back twice).
bool holds_file_state(t_jpatchercontroller *x, t_undoable_command *c) { return c->serialnumber == x->fileserial; }

}  // namespace

long begin_named(t_jpatchercontroller *x, const char *name) {
    // Inside an open transaction the name is ignored and just the depth grows, so the outermost
    // begin names the command. Every begin that returns 0 needs its own end or cancel.
    if (x->transaction) {
        ++x->depth;
        return 0;
    }
    t_undomanager *m = x->manager;
    t_undoable_command *newest = top(m->undostack);
    // Joining needs all of these at once: a request through coalesce, a newest command with the
    // same non-empty name, the time window, and a state other than the one in the file. If one
    // fails, a separate command is opened. An unnamed transaction therefore never joins another.
    if (x->coalesce && newest && !newest->name->empty() && name && *newest->name == name &&
        steadyclock_gettime() < x->lastend + kCoalesceMs && !holds_file_state(x, newest))
        return reopen_newest(x);
    x->transaction = undoable_command_new(name);
    opened(x);
    return 0;
}

// Unlike begin_named this looks at neither name nor time, since typing may start long after the
// box was made; the box id alone decides. On true the depth is 1 and the caller owes an end; on
// false nothing has changed.
bool begin_typing_into_new_box(t_jpatchercontroller *x, symbol *id) {
    t_undoable_command *newest = top(x->manager->undostack);
    if (x->transaction || !id || !newest || newest->typing_box != id || holds_file_state(x, newest)) return false;
    newest->typing_box = nullptr;  // only the first text joins it
    reopen_newest(x);
    return true;
}

namespace {

// The tables hold plain pointers to invocations in the command's lists and do not own them. They
// serve merging while the command is open and go before it returns to a stack, so that no entry
// outlives its step. Deleting null tables does nothing.
void drop_tables(t_undoable_command *c) {
    delete c->dohash;
    delete c->undohash;
    c->dohash = c->undohash = nullptr;
}

// A command that coalescing reopened goes back where it was, with its serial
// number, keeping what it held before.
void put_back(t_undomanager *m, t_undoable_command *c) {
    drop_tables(c);
    undoable_command_forgetlogtext(c);
    c->reopened = false;
    m->undostack->push_front(c);
}

// Callers clear x->transaction first. The views hear of the end before the load messages go out,
// and a load message that begins a transaction opens a new one instead of nesting in the one just
// closed.
void finish(t_jpatchercontroller *x) {
    notify_views(x, false);
    endtransaction_loadbang(x);
}

void update_dirty(t_jpatchercontroller *x) {
    if (x->patcher) jpatcher_updatedirty(x->patcher);
}

long undo_or_redo(t_jpatchercontroller *x, bool undo) {
    // Undoing in the middle of a transaction would leave it recording onto a
    // state that is no longer there.
    if (x->transaction) return -1;
    t_undomanager *m = x->manager;
    // Both refusals come before loadbang_suspend and the begin notice, so an undo with nothing to
    // do leaves neither of them unbalanced.
    if ((undo ? m->undostack : m->redostack)->empty()) return -1;
    loadbang_suspend();
    notify_views(x, true);
    // The selection is emptied before the steps run, because undoing or redoing may remove the
    // very boxes and cords it names.
    if (x->patcherview) {
        object_attr_setvalueof(x->patcherview, S("selectedboxes"), 0, nullptr);
        object_attr_setvalueof(x->patcherview, S("selectedlines"), 0, nullptr);
    }
    const long result = undo ? undomanager_undo(m) : undomanager_redo(m);
    finish(x);
    update_dirty(x);
    return result;
}

// An unknown command, or one without a label, gives an empty text. The transaction then still
// opens, but it can't be coalesced with a later one.
std::string command_label(symbol *command) {
    t_jcommand *c = command ? jcommand_lookup(command) : nullptr;
    return c && c->label ? c->label->name : "";
}

// --- The class ---

void *controller_new(object *patcher) {
    // Just two fields are filled in here. The other methods test pointers such as transaction,
    // savebox and loadbangobjects for null, so the code relies on object_alloc handing out cleared
    // memory.
    auto *x = static_cast<t_jpatchercontroller *>(object_alloc(g_controller_class));
    if (!x) return nullptr;
    x->patcher = patcher;
    x->manager = undomanager_new(&x->ob);
    return x;
}

// A subpatcher saved inside its parent that goes with changes of its own
// leaves the parent's document without them: undoing the parent back to its
// saved step may bring the subpatcher back from its edited copy, so that step
// no longer stands for what the file holds.
void forget_parent_saved_step(t_jpatchercontroller *x) {
    if (!x->patcher || !x->manager || x->savedserial == undomanager_topserial(x->manager)) return;
    if (qor::patcher::as_patcher(x->patcher)->vol != 0) return;
    object *parent = jpatcher_getparentpatcher(x->patcher);
    if (!parent || parent == x->patcher) return;
    // The parent's fileserial is left alone: its file still holds that state, and both the crash
    // log and holds_file_state go by it.
    if (auto *up = as_controller(jpatcher_get_controller(parent))) up->savedserial = -1;
}

void controller_free(t_jpatchercontroller *x) {
    // Has to come first, as it compares savedserial with the manager's top serial and the manager
    // is freed further down.
    forget_parent_saved_step(x);
    for (t_undoable_command **stash : {&x->savebox, &x->savetext})
        if (*stash) {
            object_free(*stash);
            *stash = nullptr;
        }
    // An open transaction is on neither stack, even when coalescing took it from the undo stack,
    // so freeing the manager would not reach it.
    if (x->transaction) object_free(x->transaction);
    x->transaction = nullptr;
    jpatchercontroller_deletelogfile(x);
    if (x->manager) object_free(x->manager);
    x->manager = nullptr;
    free_selection(x);
    if (x->loadbangobjects) {
        // Entries may be null, since controller_notify strikes out objects that were freed while
        // waiting. Those left are detached so that they no longer notify a controller that is
        // gone.
        for (object *o : *x->loadbangobjects)
            if (o) object_detach_byptr(x, o);
        delete x->loadbangobjects;
        x->loadbangobjects = nullptr;
    }
}

// A waiting object that is freed no longer gets its load message.
void controller_notify(t_jpatchercontroller *x, symbol *, symbol *msg, object *sender, void *) {
    if (msg != S("free")) return;
    // Entries are set to null and not erased: endtransaction_loadbang may be walking the firing
    // list by index at this moment, and erasing would shift the entries it has yet to reach.
    for (std::vector<object *> *list : {x->loadbangobjects, x->firing})
        if (list)
            for (object *&o : *list)
                if (o == sender) o = nullptr;
}

// --- The editor's part of the patcher class: its dirty state ---

long dirty_walk(object *p, void *data) {
    auto *x = as_controller(jpatcher_get_controller(p));
    // Dirtiness is a comparison of serial numbers, not a flag. With savedserial 7, a top serial of
    // 8 or 6 reads as dirty, and undoing or redoing back to 7 reads as clean again. Patchers
    // without a controller don't count.
    if (x && x->savedserial != undomanager_topserial(x->manager)) {
        *static_cast<long *>(data) = 1;
        return 1;
    }
    return 0;
}

t_qor_err dirty_get(object *p, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -1;
    long dirty = 0;
    // A patcher marked as a collective answers 0 without being walked, whatever its serial numbers
    // say.
    if (!qor::patcher::as_patcher(p)->collective) {
        long result = 0;
        jpatcher_traverse(p, dirty_walk, &dirty, &result);
    }
    atom_setlong(*av, dirty);
    return 0;
}

long mark_saved(object *p, void *data) {
    // Both serials move together here, unlike in the dirty branch of dirty_set. The patcher joins
    // the list even without a controller, so its windows are told too.
    if (auto *x = as_controller(jpatcher_get_controller(p)))
        x->savedserial = x->fileserial = undomanager_topserial(x->manager);
    static_cast<std::vector<object *> *>(data)->push_back(p);
    return 0;
}

// Declaring a patcher clean makes its saved serial number its present one (and
// that of the patchers saved inside it); declaring it dirty makes them differ.
t_qor_err dirty_set(object *p, object *, long ac, atom *av) {
    if (!ac || !av) return 0;
    if (atom_getlong(av)) {
        // Only savedserial changes. fileserial keeps pointing at the state in the file, so the
        // newest command can still be recognised as the one the file ends with.
        if (auto *x = as_controller(jpatcher_get_controller(p))) x->savedserial = -1;
    } else {
        // The subpatchers saved with it are clean now too; their windows are
        // told once all of them are marked, so that none reads a deeper one
        // still unmarked.
        std::vector<object *> cleaned;
        long result = 0;
        jpatcher_traverse_flags(p, mark_saved, &cleaned, &result, JPATCHER_TRAVERSE_SKIPFILES);
        // The patcher p itself is skipped because jpatcher_updatedirty below takes care of it.
        for (object *sub : cleaned)
            if (sub != p) jpatcher_patchernotify(sub, S("dirty"));
    }
    jpatcher_updatedirty(p);
    return 0;
}

void jpatcher_register_editor(qorclass *c) {
    const long flags = (qor_target_flags_get() & 0x04) ? 514 : 0;
    class_addattr(c, attribute_new("dirty", gensym("long"), flags, qor::kernel::as_method(dirty_get),
                                   qor::kernel::as_method(dirty_set)));
    class_attr_addattr_parse(c, "dirty", "invisible", gensym("long"), 0, "1");
    class_addmethod(c, qor::kernel::as_method(jpatcher_hittest), "hittest", ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(jpatcher_boxspan), "boxspan", ARG_DIRECT, 0);
    // Crash recovery: the workspace record and the restore from one.
    jpatcher_register_workspace(c);
}

// The variable exists for its initializer: it runs during static initialization and files the hook
// without any call from elsewhere.
const bool g_hook_filed = [] {
    register_class_registration_hook("jpatcher", jpatcher_register_editor);
    return true;
}();

// Object lists set the attributes of a dictionary's entries through this.
t_qor_err objectlist_dictionary_setattr(object *controller, long count, object **objects, t_dictionary *d) {
    auto *x = as_controller(controller);
    if (!x || !d) return -1;
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys(d, &n, &keys);
    // One transaction spans all the keys, so a single undo takes back the whole dictionary. An
    // empty dictionary records nothing, and end then frees the command without touching the undo
    // stack.
    begin_localized(x, "setattr");
    for (long i = 0; i < n; ++i) {
        long ac = 0;
        atom *av = nullptr;
        if (dictionary_getatoms(d, keys[i], &ac, &av) == 0)
            jpatchercontroller_setattr(controller, count, objects, keys[i], 0, ac, av);
    }
    end(x);
    if (keys) dictionary_freekeys(d, n, keys);
    return 0;
}

// The function's address is stored in the interned symbol, where a lower layer can find it by name
// without linking against this one. A second bind of the same name replaces the first.
void bind(const char *name, void *fn) { gensym(name)->binding = fn; }

}  // namespace

symbol *S(const char *s) { return gensym(s); }

std::string localized(const char *key) {
    const char *text = nullptr;
    localize_lookupstring(S("transactions"), S(key ? key : ""), &text);
    return text ? text : (key ? key : "");
}

t_jpatchercontroller *as_controller(object *x) {
    // The cast is valid only because the class has been compared first and ob is the first member
    // of the controller.
    return x && g_controller_class && object_class(x) == g_controller_class ? reinterpret_cast<t_jpatchercontroller *>(x)
                                                                            : nullptr;
}

void notify_views(t_jpatchercontroller *x, bool begin) {
    if (!x->patcher) return;
    if (begin)
        jpatcher_notifybegintransaction(x->patcher, x->patcherview);
    else
        jpatcher_notifyendtransaction(x->patcher, x->patcherview);
}

long begin_localized(t_jpatchercontroller *x, const char *key) { return begin_named(x, localized(key).c_str()); }

long begin_command(t_jpatchercontroller *x, const char *command) {
    return begin_named(x, command_label(S(command)).c_str());
}

long begin_submenu(t_jpatchercontroller *x, const char *menu, const char *command) {
    t_jmenu *m = menu ? jmenu_lookup(S(menu)) : nullptr;
    const std::string title = m && m->label ? m->label->name : "";
    const std::string label = command_label(command ? S(command) : nullptr);
    // A menu labelled "Arrange" with a command labelled "Align" gives "Arrange Align"; a null or
    // empty command leaves just "Arrange".
    std::string name = command && *command ? title + " " + label : title;
    if (name.size() > 2047) name.resize(2047);
    return begin_named(x, name.c_str());
}

long end(t_jpatchercontroller *x) {
    if (x->depth <= 0) return -1;
    if (--x->depth > 0) return 0;
    t_undoable_command *c = x->transaction;
    t_undomanager *m = x->manager;
    // Cleared before the command is pushed or freed, so that nothing called from here on can
    // record into a closed command.
    x->transaction = nullptr;
    // A reopened command whose lists are still at their reopened lengths, say 3 and 3, goes back
    // through put_back and not through the push. lastend is not renewed, so an empty transaction
    // doesn't stretch the coalescing window.
    if (c->reopened && c->doinvocations->size() == c->reopen_do && c->undoinvocations->size() == c->reopen_undo) {
        put_back(m, c);
    } else if (!c->doinvocations->empty()) {
        // The do list alone decides whether there is a command to keep. One that has undo steps
        // but no do step falls to the last branch and is freed.
        drop_tables(c);
        c->reopened = false;
        undomanager_pushundoablecommand(m, c);
        x->lastend = steadyclock_gettime();
        update_dirty(x);
    } else {
        object_free(c);
    }
    finish(x);
    return 0;
}

long end_or_discard(t_jpatchercontroller *x, long result) {
    if (result)
        jpatchercontroller_canceltransaction(&x->ob, 0);
    else
        end(x);
    return result;
}

void endtransaction_loadbang(t_jpatchercontroller *x) {
    // Comes before the early return, so every call balances one loadbang_suspend even when no
    // object is waiting or a nested end arrives while messages are running.
    loadbang_resume();
    std::vector<object *> *waiting = x->loadbangobjects;
    // A load message may free a waiting object or end a transaction of its
    // own: the list stays where a freed object is struck off, and a nested
    // end leaves it to this one.
    if (!waiting || x->firing) return;
    // The list is taken off the controller before the first message goes out. Objects queued
    // meanwhile can't lengthen the vector this loop walks; they wait for a later end.
    x->loadbangobjects = nullptr;
    x->firing = waiting;
    static symbol *const loadbang = S("loadbang");
    std::vector<atom> boxes;
    for (size_t i = 0; i < waiting->size(); ++i) {
        object *b = (*waiting)[i];
        if (!b) continue;
        // Detached and struck off before its message is sent, so each entry gets at most one load
        // message from this list.
        object_detach_byptr(x, b);
        (*waiting)[i] = nullptr;
        atom a;
        atom_setobj(&a, b);
        boxes.push_back(a);
        object *o = jbox_getobject(reinterpret_cast<t_jbox *>(b));
        if (o && zgetfn(o, loadbang)) object_method(o, loadbang);
    }
    x->firing = nullptr;
    delete waiting;
    object *toplevel = x->patcher ? jpatcher_gettoppatcher(x->patcher) : nullptr;
    object *hub = nullptr;
    if (toplevel && zgetfn(toplevel, S("gethub"))) hub = static_cast<object *>(object_method(toplevel, S("gethub")));
    if (hub && !boxes.empty())
        object_method_typed(hub, S("backtodefault_selected"), static_cast<long>(boxes.size()), boxes.data(), nullptr);
}

// --- Steps ---

object *moniker_of(t_jpatchercontroller *x, object *o) {
    return reinterpret_cast<object *>(jpatcher_monikerforobject(x->patcher, o));
}

object *resolve(t_jpatchercontroller *x, atom *a) {
    if (!a) return nullptr;
    if (atom_gettype(a) == ATOM_SYM) return jpatcher_boxfromatom(x->patcher, a);
    if (atom_gettype(a) != ATOM_OBJ) return nullptr;
    object *o = atom_getobj(a);
    if (!o) return nullptr;
    // A dictionary is read as a moniker, never as the object itself, so its contents have to lead
    // to something in this patcher.
    if (object_classname(o) == S("dictionary")) return jpatcher_objectformoniker(x->patcher, o);
    return o;
}

t_jbox *resolve_box(t_jpatchercontroller *x, atom *a) {
    object *o = jpatcher_boxfromatom(x->patcher, a);
    if (!o || object_classname(o) == S("jpatchline") || object_classname(o) == S("dictionary")) return nullptr;
    qorclass *c = object_class(o);
    if (!c || !(c->flags & CLASS_FLAG_UIOBJECT)) return nullptr;
    auto *b = reinterpret_cast<t_jbox *>(o);
    // A box that lives in another patcher, a subpatcher for instance, gives null: the controller's
    // steps concern its own patcher.
    return jbox_get_patcher(b) == x->patcher ? b : nullptr;
}

object *resolve_cord(t_jpatchercontroller *x, atom *a) {
    object *o = resolve(x, a);
    return o && object_classname(o) == S("jpatchline") ? o : nullptr;
}

std::vector<atom> owned_copy(t_jpatchercontroller *x, long ac, atom *av) {
    std::vector<atom> out(av, av + ac);
    for (atom &a : out) {
        if (atom_gettype(&a) != ATOM_OBJ || !atom_getobj(&a)) continue;
        object *o = atom_getobj(&a);
        if (object_classname(o) == S("dictionary")) {
            // The invocation frees the objects in its atoms, so the caller's dictionary must not
            // go in directly; the clone is the step's own.
            atom_setobj(&a, dictionary_clone(reinterpret_cast<t_dictionary *>(o)));
        } else {
            // A step can't keep a box's address, since undo and redo may delete the box and make
            // it again elsewhere. A moniker is looked up afresh at each replay. Where none can be
            // made, an empty symbol takes the place so that the atoms after it keep their
            // positions.
            object *m = moniker_of(x, o);
            if (m)
                atom_setobj(&a, m);
            else
                atom_setsym(&a, S(""));
        }
    }
    return out;
}

// Ownership of the objects in the atoms passes to the invocation. Atoms given to this must not go
// through free_atoms_objects as well, or their objects would be freed twice.
t_invocation *step(t_jpatchercontroller *x, const char *selector, std::vector<atom> atoms) {
    return invocation_new(&x->ob, S(selector), static_cast<long>(atoms.size()), atoms.data());
}

// For atoms that did not become a step. Clearing the vector keeps freed pointers from being used
// or freed again.
void free_atoms_objects(std::vector<atom> &atoms) {
    for (atom &a : atoms)
        if (atom_gettype(&a) == ATOM_OBJ && atom_getobj(&a)) object_free(atom_getobj(&a));
    atoms.clear();
}

void add_atoms_message(qorclass *c, const char *name, atoms_message fn) {
    if (!g_atoms_messages) g_atoms_messages = new std::unordered_map<symbol *, atoms_message>;
    (*g_atoms_messages)[S(name)] = fn;
    // The same function is registered under every name and finds the edit by the selector it was
    // called with. The lambda captures nothing, so the plus sign can turn it into the plain
    // function pointer a class method needs.
    class_addmethod(c, qor::kernel::as_method(+[](t_jpatchercontroller *x, symbol *s, long ac, atom *av, atom *) {
                        auto it = g_atoms_messages->find(s);
                        return reinterpret_cast<void *>(
                            static_cast<intptr_t>(it == g_atoms_messages->end() ? -1 : it->second(x, ac, av)));
                    }),
                    name, ARG_ATOMSRET, 0);
}

bool is_replayable_edit(symbol *selector) {
    static const std::unordered_map<symbol *, bool> kNotRecorded = {
        {S("setglobalattr"), true}, {S("copy"), true},      {S("cut"), true},           {S("paste"), true},
        {S("pastereplace"), true},  {S("duplicate"), true}, {S("disableoffset"), true},
    };
    // Two conditions hold together: the message is a registered atom-list edit and it is not on
    // the exception list. "paste" is refused even though it may be registered, and so is a name
    // that is not in the table.
    return selector && g_atoms_messages && g_atoms_messages->count(selector) && !kNotRecorded.count(selector);
}

// Opens no transaction itself. An unknown name gives -1, which a caller can't tell from an edit
// that answered -1.
long run(t_jpatchercontroller *x, const char *selector, long ac, atom *av) {
    if (!g_atoms_messages) return -1;
    auto it = g_atoms_messages->find(S(selector));
    return it == g_atoms_messages->end() ? -1 : it->second(x, ac, av);
}

void invocation_invoke(t_invocation *inv) {
    // A step without a receiver or selector is passed over quietly, so the rest of its command
    // still runs.
    if (!inv->receiver || !inv->selector) return;
    // The controller's own steps take the short road.
    if (auto *x = as_controller(inv->receiver); x && g_atoms_messages) {
        auto it = g_atoms_messages->find(inv->selector);
        if (it != g_atoms_messages->end()) {
            // The edit's result is dropped, and the atoms stay with the invocation, so the same
            // step can be run again by a later undo or redo.
            it->second(x, inv->argc, inv->argv);
            return;
        }
    }
    atom rv;
    object_method_typed(inv->receiver, inv->selector, inv->argc, inv->argv, &rv);
}

}  // namespace qor::editing

using namespace qor::editing;

extern "C" {

void jpatchercontroller_initclass(void) {
    using qor::kernel::as_method;
    if (g_controller_class) return;
    // Needed before any controller exists, because controller_new creates an undo manager straight
    // away.
    undomanager_initclass();
    qorclass *c = class_new("jpatchercontroller", as_method(controller_new), as_method(controller_free),
                            sizeof(t_jpatchercontroller), nullptr, ARG_OBJ, 0);
    class_addmethod(c, as_method(controller_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchercontroller_begintransaction), "begintransaction", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchercontroller_endtransaction), "endtransaction", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchercontroller_canceltransaction), "canceltransaction", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchercontroller_canundo), "canundo", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchercontroller_canredo), "canredo", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchercontroller_topundoname), "topundoname", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchercontroller_topredoname), "topredoname", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchercontroller_topserialnumber), "topserialnumber", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchercontroller_topundocategory), "topundocategory", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchercontroller_topredocategory), "topredocategory", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchercontroller_undo), "undo", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchercontroller_redo), "redo", ARG_DIRECT, 0);
    add_geometry_edits(c);
    add_box_edits(c);
    add_attribute_edits(c);
    add_text_edits(c);
    add_route_edits(c);
    add_group_edits(c);
    add_new_object_edits(c);
    add_parameter_edits(c);
    add_default_edits(c);
    add_dependency_edits(c);
    add_copy_paste_edits(c);
    class_addmethod(c, as_method(jpatchercontroller_createobject), "createobject", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchercontroller_connectobjects), "connectobjects", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchercontroller_reverttosaved), "reverttosaved", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatchercontroller_restoreundofromdictionary), "restoreundofromdictionary",
                    ARG_DIRECT, 0);
    add_crash_log_methods(c);
    class_register(gensym("nobox"), c);
    // Set after every method has been added and the class registered, so as_controller accepts no
    // object before the class is complete.
    g_controller_class = c;

    // The layers below reach these by name.
    bind("jpatchercontroller_setattr", reinterpret_cast<void *>(&jpatchercontroller_setattr));
    bind("jpatchercontroller_dictionary_setattr", reinterpret_cast<void *>(&objectlist_dictionary_setattr));
    bind("jpatchercontroller_setpatcherattr", reinterpret_cast<void *>(&jpatchercontroller_setpatcherattr));
    bind("jpatchercontroller_createobject", reinterpret_cast<void *>(&jpatchercontroller_createobject));
    bind("jpatchercontroller_setpatcherview", reinterpret_cast<void *>(&jpatchercontroller_setpatcherview));
    bind("jpatchercontroller_begintransaction_localized",
         reinterpret_cast<void *>(&jpatchercontroller_begintransaction_localized));
    bind("jpatchercontroller_endtransaction", reinterpret_cast<void *>(&jpatchercontroller_endtransaction));
}

long jpatchercontroller_begintransaction(object *controller, const char *name) {
    auto *x = as_controller(controller);
    return x ? begin_named(x, name) : -1;
}

long jpatchercontroller_begintransaction_localized(object *controller, symbol *key) {
    auto *x = as_controller(controller);
    return x ? begin_localized(x, key ? key->name : "") : -1;
}

long jpatchercontroller_begintransaction_command(object *controller, symbol *command) {
    auto *x = as_controller(controller);
    return x ? begin_command(x, command ? command->name : "") : -1;
}

long jpatchercontroller_begintransaction_submenu_command(object *controller, symbol *menu, symbol *command) {
    auto *x = as_controller(controller);
    return x ? begin_submenu(x, menu ? menu->name : nullptr, command ? command->name : nullptr) : -1;
}

long jpatchercontroller_endtransaction(object *controller) {
    auto *x = as_controller(controller);
    return x ? end(x) : -1;
}

long jpatchercontroller_canceltransaction(object *controller, long rollback) {
    auto *x = as_controller(controller);
    if (!x || x->depth <= 0) return -1;
    // Cancelling a nested level only lowers the depth and undoes nothing, even with rollback set.
    // What becomes of the steps is decided by the call that brings the depth to 0.
    if (--x->depth > 0) return 0;
    t_undoable_command *c = x->transaction;
    t_undomanager *m = x->manager;
    // Only what the transaction itself recorded is undone and dropped: a
    // command that coalescing reopened keeps its earlier, committed steps.
    const size_t fresh_undo = c->reopened ? c->undoinvocations->size() - c->reopen_undo : c->undoinvocations->size();
    // The transaction is closed before its steps are undone: replaying them
    // records nothing into it, as an undo records nothing into its command.
    x->transaction = nullptr;
    // Without rollback the patcher stays as the edits left it and just the recorded steps are
    // dropped, which is what end_or_discard asks for.
    if (rollback) {
        const std::vector<t_invocation *> steps(c->undoinvocations->begin(),
                                                c->undoinvocations->begin() + static_cast<long>(fresh_undo));
        // While this is raised, recording answers false, so the edits that the steps call can see
        // that they are being replayed.
        ++m->undoing;
        for (t_invocation *inv : steps) invocation_invoke(inv);
        --m->undoing;
    }
    if (c->reopened) {
        // New undo steps sit at the front and new do steps at the back. A command reopened with 3
        // and 3 steps that now has 5 and 5 gives fresh_undo = 5 - 3 = 2: the first two undo steps
        // and the last two do steps are freed, and the older three of each remain.
        for (size_t i = 0; i < fresh_undo; ++i) {
            object_free(c->undoinvocations->front());
            c->undoinvocations->pop_front();
        }
        while (c->doinvocations->size() > c->reopen_do) {
            object_free(c->doinvocations->back());
            c->doinvocations->pop_back();
        }
        put_back(m, c);
    } else {
        object_free(c);
    }
    finish(x);
    return 0;
}

long jpatchercontroller_renametransaction_localized(object *controller, symbol *key) {
    auto *x = as_controller(controller);
    // Works at any depth and renames the whole open command. Later coalescing compares with the
    // new name, so a begin under the old one no longer joins it.
    if (!x || !x->transaction) return -1;
    *x->transaction->name = localized(key ? key->name : "");
    return 0;
}

void jpatchercontroller_coalesce_next_transaction(object *controller) {
    // This only permits joining; begin_named still checks the name, the time and the file state.
    if (auto *x = as_controller(controller)) x->coalesce = 1;
}

long jpatchercontroller_insidetransaction(object *controller) {
    auto *x = as_controller(controller);
    return x && x->transaction ? 1 : 0;
}

void jpatchercontroller_setpatcherview(object *controller, object *view) {
    // The view is borrowed: the controller sends it transaction notices and clears its selection,
    // but does not free it. It has to be replaced here before the view goes away.
    if (auto *x = as_controller(controller)) x->patcherview = view;
}

long jpatchercontroller_undo(object *controller) {
    auto *x = as_controller(controller);
    return x ? undo_or_redo(x, true) : -1;
}

long jpatchercontroller_redo(object *controller) {
    auto *x = as_controller(controller);
    return x ? undo_or_redo(x, false) : -1;
}

long jpatchercontroller_canundo(object *controller) {
    auto *x = as_controller(controller);
    // Looks at the stack alone. Inside a transaction undo still answers -1, and a command that
    // coalescing has reopened doesn't count until it is back on the stack.
    return x && !x->manager->undostack->empty() ? 1 : 0;
}

long jpatchercontroller_canredo(object *controller) {
    auto *x = as_controller(controller);
    return x && !x->manager->redostack->empty() ? 1 : 0;
}

const char *jpatchercontroller_topundoname(object *controller) {
    auto *x = as_controller(controller);
    t_undoable_command *c = x ? top(x->manager->undostack) : nullptr;
    // The text belongs to the command, so the pointer holds only until the command is renamed or
    // freed. Copy it to keep it longer.
    return c ? c->name->c_str() : "";
}

const char *jpatchercontroller_topredoname(object *controller) {
    auto *x = as_controller(controller);
    t_undoable_command *c = x ? top(x->manager->redostack) : nullptr;
    return c ? c->name->c_str() : "";
}

symbol *jpatchercontroller_topundocategory(object *controller) {
    auto *x = as_controller(controller);
    t_undoable_command *c = x ? top(x->manager->undostack) : nullptr;
    return c ? c->category : gensym("");
}

symbol *jpatchercontroller_topredocategory(object *controller) {
    auto *x = as_controller(controller);
    t_undoable_command *c = x ? top(x->manager->redostack) : nullptr;
    return c ? c->category : gensym("");
}

t_atom_long jpatchercontroller_topserialnumber(object *controller) {
    auto *x = as_controller(controller);
    return x ? undomanager_topserial(x->manager) : 0;
}

void *jpatchercontroller_wrapper_begin(object *controller, symbol *key) {
    auto *x = as_controller(controller);
    // During undo or redo no transaction is begun, or the replayed edits would be recorded as a
    // new command. jpatchercontroller_wrapper_end makes the same test, so the two balance as long
    // as the replay state is the same at both calls.
    if (x && recording(x)) begin_localized(x, key ? key->name : "");
    return nullptr;
}

void *jpatchercontroller_wrapper_end(object *controller, long discard) {
    auto *x = as_controller(controller);
    if (!x || replaying(x)) return nullptr;
    if (discard)
        jpatchercontroller_canceltransaction(controller, 0);
    else
        end(x);
    return nullptr;
}

}  // extern "C"
