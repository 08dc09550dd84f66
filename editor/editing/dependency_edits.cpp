// The patcher's declared dependencies as undoable edits: "adddependency"
// (name, file type, optional place) and "removedependency" (name and type,
// or a place), each one step that undo takes back to the list as it was.
#include "editor/editing/controller.h"
#include "patcher/editing/dependencies.h"

namespace qor::editing {

namespace {

atom dep_sym(symbol *s) {
    atom a;
    atom_setsym(&a, s);
    return a;
}
atom dep_long(t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    return a;
}

// Both callers run begin_localized first, because x->transaction supplies the command and its two
// lists. A call made before that has no transaction to record into.
void dep_record(t_jpatchercontroller *x, invocation_list *list, const char *selector, std::vector<atom> atoms) {
    add_by_rule(x->transaction, list, step(x, selector, std::move(atoms)));
}

// The name must be a non-empty symbol, otherwise the answer is -1 and nothing is opened. A type or
// place that is absent, or not an integer atom, falls back to 0 and -1 respectively.
long adddependency_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (!x->patcher || ac < 1 || !is_sym(av) || !*atom_getsym(av)->name) return -1;
    symbol *name = atom_getsym(av);
    const auto type = static_cast<t_fourcc>(ac > 1 && atom_gettype(av + 1) == ATOM_LONG ? atom_getlong(av + 1) : 0);
    const long index = ac > 2 && atom_gettype(av + 2) == ATOM_LONG ? static_cast<long>(atom_getlong(av + 2)) : -1;
    // During replay the list is changed without opening a command, so playing an undo or redo step
    // does not record further steps.
    if (replaying(x)) return jpatcher_insertdependency(x->patcher, index, name, type);
    begin_localized(x, "adddependency");
    const long result = jpatcher_insertdependency(x->patcher, index, name, type);
    if (result == 0) {
        // The place is looked up after the insertion because the caller may have passed -1. If the
        // entry landed at 4, the redo step carries 4 and asks for that same place again.
        const long at = jpatcher_finddependency(x->patcher, name, type);
        dep_record(x, x->transaction->doinvocations, "adddependency",
               {dep_sym(name), dep_long(static_cast<t_atom_long>(type)), dep_long(at)});
        dep_record(x, x->transaction->undoinvocations, "removedependency",
               {dep_sym(name), dep_long(static_cast<t_atom_long>(type))});
    }
    return end_or_discard(x, result);
}

// The first atom selects the form: a symbol is searched for together with its type, an integer is
// taken as the place itself. Anything else leaves index at -1, which goes through the same lookup
// below as a failed search.
long removedependency_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (!x->patcher || ac < 1) return -1;
    long index = -1;
    if (is_sym(av))
        index = jpatcher_finddependency(x->patcher, atom_getsym(av),
                                        static_cast<t_fourcc>(ac > 1 && atom_gettype(av + 1) == ATOM_LONG
                                                                  ? atom_getlong(av + 1)
                                                                  : 0));
    else if (atom_gettype(av) == ATOM_LONG)
        index = static_cast<long>(atom_getlong(av));
    symbol *name = nullptr;
    t_fourcc type = 0;
    // Name and type are read before the removal, since the undo step needs them and the index no
    // longer leads to the entry afterwards. A failed lookup also returns here, before a command
    // has been opened.
    if (jpatcher_getdependencyat(x->patcher, index, &name, &type) != 0) return -1;
    if (replaying(x)) return jpatcher_removedependencyat(x->patcher, index);
    begin_localized(x, "removedependency");
    const long result = jpatcher_removedependencyat(x->patcher, index);
    if (result == 0) {
        // Redo finds the entry by name and type, while undo also carries the index. An entry
        // removed from place 2 is therefore put back with 2, not appended with -1.
        dep_record(x, x->transaction->doinvocations, "removedependency",
               {dep_sym(name), dep_long(static_cast<t_atom_long>(type))});
        dep_record(x, x->transaction->undoinvocations, "adddependency",
               {dep_sym(name), dep_long(static_cast<t_atom_long>(type)), dep_long(index)});
    }
    return end_or_discard(x, result);
}

}  // namespace

void add_dependency_edits(qorclass *c) {
    add_atoms_message(c, "adddependency", adddependency_imp);
    add_atoms_message(c, "removedependency", removedependency_imp);
}

// Reached from outside the namespace for the exported entry points.
long dependency_add(t_jpatchercontroller *x, long ac, atom *av) { return adddependency_imp(x, ac, av); }
long dependency_remove(t_jpatchercontroller *x, long ac, atom *av) { return removedependency_imp(x, ac, av); }

}  // namespace qor::editing

extern "C" {

// Two atoms are passed, without a place, so the insertion runs with index -1.
long jpatchercontroller_adddependency(object *controller, symbol *name, long type) {
    auto *x = qor::editing::as_controller(controller);
    if (!x || !name) return -1;
    atom av[2];
    atom_setsym(av, name);
    atom_setlong(av + 1, type);
    return qor::editing::dependency_add(x, 2, av);
}

// The integer atom sends this call into the branch that takes a place, so no name search happens.
long jpatchercontroller_removedependencyat(object *controller, long index) {
    auto *x = qor::editing::as_controller(controller);
    if (!x) return -1;
    atom a;
    atom_setlong(&a, index);
    return qor::editing::dependency_remove(x, 1, &a);
}

}  // extern "C"
