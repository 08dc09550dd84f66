// Undo built from recorded message calls: invocations (one message to one
// object with atoms it owns), undoable commands (a name, a serial number, a
// redo list and an undo list) and the undo manager's two stacks with the
// serial numbers that name the patcher's states.
#include <algorithm>
#include <cstring>

#include "editor/editing/controller.h"
#include "editor/editing/crash_log.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"

namespace qor::editing {

namespace {

// Stores edits as lists of messages and moves between patcher states by running them. Steps enter
// a command's redo or undo list, where a later one may merge into an earlier one. Pushing a
// finished command gives it a serial number and empties the redo stack; undo and redo then pass
// the command between the stacks. Ownership runs downwards: the manager frees its commands, a
// command its steps, and a step the objects in its atoms. The three class pointers have to be set
// by undomanager_initclass before an object is made.
qorclass *g_invocation_class = nullptr;
qorclass *g_command_class = nullptr;
qorclass *g_manager_class = nullptr;

// Frees the objects the atoms hold but not the array, which the caller releases itself.
void free_object_atoms(long ac, atom *av) {
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == ATOM_OBJ)
            if (object *o = atom_getobj(av + i)) object_free(o);
}

// The receiver is carried over as a plain pointer, while the atoms are cloned so that both
// invocations can be freed. If cloning fails, null is returned before anything is allocated.
t_invocation *invocation_clone(t_invocation *inv) {
    long ac = 0;
    atom *av = nullptr;
    if (inv->argc > 0 && cloneatoms(inv->argc, inv->argv, &ac, &av) != 0) return nullptr;
    auto *copy = static_cast<t_invocation *>(object_alloc(g_invocation_class));
    copy->receiver = inv->receiver;
    copy->selector = inv->selector;
    copy->argc = ac;
    copy->argv = av;
    return copy;
}

void free_list(invocation_list *list) {
    if (!list) return;
    for (t_invocation *inv : *list) object_free(inv);
    delete list;
}

// Empties the stack but keeps the deque, because pushing a command clears the redo stack and goes
// on using it. undomanager_free deletes the deques.
void free_stack(std::deque<t_undoable_command *> *stack) {
    if (!stack) return;
    for (t_undoable_command *c : *stack) object_free(c);
    stack->clear();
}

void log_write(t_undomanager *m) { undomanager_doupdatelogfile(m); }

// The newer invocation takes the place of the one it merges with; the older
// keeps its place.
void merge(t_invocation *found, t_invocation *inv, bool newer_wins) {
    // Contents are swapped rather than pointers, so the list position and the merge table entry
    // for found stay valid. If found holds 10 and inv holds 20, newer_wins leaves 20 in found and
    // frees 10 with inv; otherwise 20 is freed.
    if (newer_wins) {
        std::swap(found->receiver, inv->receiver);
        std::swap(found->selector, inv->selector);
        std::swap(found->argc, inv->argc);
        std::swap(found->argv, inv->argv);
    }
    object_free(inv);
}

}  // namespace

// The atoms are copied bit by bit, so objects inside them now belong to the invocation and the
// caller must not free them. A negative count is stored as 0, and argv is then not read.
t_invocation *invocation_new(object *receiver, symbol *selector, long argc, atom *argv) {
    auto *inv = static_cast<t_invocation *>(object_alloc(g_invocation_class));
    inv->receiver = receiver;
    inv->selector = selector;
    inv->argc = argc > 0 ? argc : 0;
    inv->argv = nullptr;
    if (inv->argc) {
        inv->argv = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(sizeof(atom)) * inv->argc));
        std::memcpy(inv->argv, argv, sizeof(atom) * static_cast<size_t>(inv->argc));
    }
    return inv;
}

// Runs as the class's free function. The receiver is left alone because an invocation does not own
// it, and the cleared fields make a second call find nothing to release.
void invocation_free(t_invocation *inv) {
    if (inv->argv) {
        free_object_atoms(inv->argc, inv->argv);
        sysmem_freeptr(inv->argv);
    }
    inv->argv = nullptr;
    inv->argc = 0;
}

t_undoable_command *undoable_command_new(const char *name) {
    auto *c = static_cast<t_undoable_command *>(object_alloc(g_command_class));
    c->name = new std::string(name ? name : "");
    // The number stays 0 until the command is pushed, when the manager assigns the real one.
    c->serialnumber = 0;
    c->doinvocations = new invocation_list;
    c->undoinvocations = new invocation_list;
    // The merge tables are made on first use by undoable_command_add_invocation, so a command that
    // never merges by key has none.
    c->dohash = c->undohash = nullptr;
    c->category = gensym("");
    c->reopened = false;
    c->reopen_do = c->reopen_undo = 0;
    c->logtext = nullptr;
    c->typing_box = nullptr;
    return c;
}

// Has to be called whenever the command's stored log text may be out of date. Push, undo and redo
// do so before they schedule a new log.
void undoable_command_forgetlogtext(t_undoable_command *c) {
    if (!c) return;
    delete c->logtext;
    c->logtext = nullptr;
}

void undoable_command_free(t_undoable_command *c) {
    free_list(c->doinvocations);
    free_list(c->undoinvocations);
    // The tables only point at invocations that the lists owned, so deleting them frees no steps.
    delete c->dohash;
    delete c->undohash;
    delete c->name;
    undoable_command_forgetlogtext(c);
    c->doinvocations = c->undoinvocations = nullptr;
    c->dohash = c->undohash = nullptr;
    c->name = nullptr;
}

// Lists are run from front to back. Edits 1, 2, 3 therefore give a redo list of 1, 2, 3 and an
// undo list of 3, 2, 1, which takes back the latest edit first.
void add_by_rule(t_undoable_command *c, invocation_list *list, t_invocation *inv) {
    if (list == c->doinvocations)
        list->push_back(inv);
    else
        list->push_front(inv);
}

// Takes ownership of inv on every path: it is stored, merged away or freed, so the caller must not
// use it afterwards. Without a match function it is added unmerged.
void undoable_command_add_invocation(t_undoable_command *c, invocation_list *list, long flags, t_invocation *inv,
                                     match_fn match, key_fn key) {
    if (!c || !list || !inv) {
        if (inv) object_free(inv);
        return;
    }
    const bool is_do = list == c->doinvocations;
    merge_table *table = nullptr;
    if (key) {
        merge_table *&slot = is_do ? c->dohash : c->undohash;
        if (!slot) slot = new merge_table;
        table = slot;
    }
    // With MERGE_NEWER_IN_DO alone, redo keeps the latest value and undo the earliest. Moving 10
    // to 20 to 30 leaves one redo step to 30 and one undo step to 10.
    const bool newer_wins = (flags & MERGE_NEWER) || ((flags & MERGE_NEWER_IN_DO) && is_do);
    merge_key k;
    const bool keyed = key && table && key(inv, &k);
    t_invocation *found = nullptr;
    if (match && keyed) {
        auto it = table->find(k);
        // A key not seen before is taken to mean that there is nothing to merge with, so the list
        // is not searched. Steps that entered the list without a key are not found this way.
        if (it == table->end()) {
            add_by_rule(c, list, inv);
            (*table)[k] = inv;
            return;
        }
        if (match(it->second, inv)) {
            merge(it->second, inv, newer_wins);
            return;
        }
    }
    // Reached without a key, or when the entry under the key did not match. The first matching
    // step from the front of the list is used.
    if (match)
        for (t_invocation *e : *list)
            if (match(e, inv)) {
                found = e;
                break;
            }
    if (found) {
        merge(found, inv, newer_wins);
        return;
    }
    add_by_rule(c, list, inv);
    // Replaces an older entry under the same key, so later lookups compare with this newest step.
    if (keyed) (*table)[k] = inv;
}

t_undomanager *undomanager_new(object *controller) {
    auto *m = static_cast<t_undomanager *>(object_alloc(g_manager_class));
    m->controller = controller;
    m->undostack = new std::deque<t_undoable_command *>;
    m->redostack = new std::deque<t_undoable_command *>;
    m->lastserial = m->baseserial = 0;
    m->current = nullptr;
    m->logqelem = nullptr;
    m->undoing = m->redoing = m->restoring = 0;
    return m;
}

void undomanager_free(t_undomanager *m) {
    // The queue element was created with m as its argument, so it goes before the stacks that a
    // log write would concern.
    if (m->logqelem) qelem_free(m->logqelem);
    m->logqelem = nullptr;
    free_stack(m->undostack);
    free_stack(m->redostack);
    delete m->undostack;
    delete m->redostack;
    m->undostack = m->redostack = nullptr;
}

void undomanager_schedulelog(t_undomanager *m) {
    if (crashrecovery_off()) return;
    auto *x = as_controller(m->controller);
    if (x && x->patcher) {
        object *assoc = qor::patcher::as_patcher(x->patcher)->owner;
        // An owner that answers nosave with a nonzero result keeps its patcher from being logged.
        if (assoc && zgetfn(assoc, gensym("nosave")) && object_method(assoc, gensym("nosave"))) return;
    }
    // The queue element is created on first use and kept, so later changes only set it again.
    if (!m->logqelem) m->logqelem = qelem_new(m, qor::kernel::as_method(log_write));
    if (m->logqelem) qelem_set(m->logqelem);
}

void undomanager_pushundoablecommand(t_undomanager *m, t_undoable_command *c) {
    // Nothing here lowers lastserial. After undoing command 5, a new edit gets 6, so a number is
    // not given to two different states.
    c->serialnumber = ++m->lastserial;
    undoable_command_forgetlogtext(c);
    m->undostack->push_front(c);
    // The undone commands lead on from a state that the new edit has left behind, so they are
    // freed.
    free_stack(m->redostack);
    undomanager_schedulelog(m);
}

t_atom_long undomanager_topserial(t_undomanager *m) {
    // The state is named by the last command applied, or by baseserial when none is. With commands
    // 4 and 5 on the stack it is 5, and after one undo it is 4.
    return m->undostack->empty() ? m->baseserial : m->undostack->front()->serialnumber;
}

long undomanager_undo(t_undomanager *m) {
    if (m->undostack->empty()) return -1;
    t_undoable_command *c = m->undostack->front();
    // The command is off both stacks while its steps run, so undomanager_topserial already reports
    // the state below it. Code called by the steps can find the command through current.
    m->undostack->pop_front();
    ++m->undoing;
    m->current = c;
    // An invocation may change the command's other list, never this one.
    for (t_invocation *inv : *c->undoinvocations) invocation_invoke(inv);
    m->current = nullptr;
    --m->undoing;
    // The results of the steps are not looked at: the command moves to the redo stack whatever
    // they returned.
    undoable_command_forgetlogtext(c);
    m->redostack->push_front(c);
    undomanager_schedulelog(m);
    return 0;
}

// The command keeps its serial number, so redoing returns to the same numbered state. The rest of
// the redo stack is kept, unlike after a push.
long undomanager_redo(t_undomanager *m) {
    if (m->redostack->empty()) return -1;
    t_undoable_command *c = m->redostack->front();
    m->redostack->pop_front();
    ++m->redoing;
    m->current = c;
    for (t_invocation *inv : *c->doinvocations) invocation_invoke(inv);
    m->current = nullptr;
    --m->redoing;
    undoable_command_forgetlogtext(c);
    m->undostack->push_front(c);
    undomanager_schedulelog(m);
    return 0;
}

}  // namespace qor::editing

using namespace qor::editing;

// Each class is registered only while its pointer is null, so calling this again changes nothing.
// The free functions given here are what object_free runs for these objects.
extern "C" void undomanager_initclass(void) {
    using qor::kernel::as_method;
    if (!g_invocation_class) {
        g_invocation_class = class_new("invocation", nullptr, as_method(invocation_free), sizeof(t_invocation),
                                       nullptr, 0);
        class_addmethod(g_invocation_class, as_method(invocation_invoke), "invoke", ARG_DIRECT, 0);
        class_addmethod(g_invocation_class, as_method(invocation_clone), "object_clone", ARG_DIRECT, 0);
        class_register(gensym("nobox"), g_invocation_class);
    }
    if (!g_command_class) {
        g_command_class = class_new("undoable_command", nullptr, as_method(undoable_command_free),
                                    sizeof(t_undoable_command), nullptr, 0);
        class_register(gensym("nobox"), g_command_class);
    }
    if (!g_manager_class) {
        g_manager_class = class_new("undomanager", nullptr, as_method(undomanager_free), sizeof(t_undomanager),
                                    nullptr, 0);
        class_register(gensym("nobox"), g_manager_class);
    }
    gensym("nosave");
}
