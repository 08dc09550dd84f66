// What the patcher asks of the editing layers above it. The layer that
// provides a service fills its entry at start-up; an empty entry does
// nothing.
#pragma once

#include "qor/qor_types.h"

namespace qor::patcher {

struct editor_services {
    // Sets the attribute of x that a defaults record names to its class's
    // changed default (the object defaults).
    void (*defaults_setdefaultvalue)(object *x, void *record) = nullptr;
    // Registers a class attribute carrying "defaultname" with the object
    // defaults, as the class's prototype is built.
    void (*defaults_register)(qorclass *c, object *classattr) = nullptr;
    // Applies the changes of the defaults' update transaction to x.
    void (*defaults_update_transaction_object_apply)(object *defaults, object *x) = nullptr;
    // The debug output object: whether its output is on, and publishing a
    // value under an attribute name, built from format letters.
    long (*debug_isenabled)() = nullptr;
    t_qor_err (*debug_setformat)(symbol *name, const char *fmt, ...) = nullptr;
    // Whether the workspace is restoring its windows.
    bool (*workspace_inside_restore)() = nullptr;
    // Whether the program runs without its interface: no window will ever
    // show a patcher's message bar.
    bool (*runs_without_interface)() = nullptr;
    // The object database: a typed object name counted as used, a name
    // declared by a substitution recorded as a placeholder object (with its
    // package and tags), and a typed box text kept in a collection.
    void (*object_typed)(object *database, symbol *name) = nullptr;
    void (*fakeobject_register)(const char *name, const char *package, const char *tags) = nullptr;
    void (*objectcollection_addtext)(symbol *name_space, symbol *collection, symbol *sublist,
                                     const char *text) = nullptr;
    // A tag added to the database row of a file name of a kind ("patcher").
    void (*tag)(symbol *name, symbol *kind, symbol *tag) = nullptr;
};

// The patcher view's toolkit set-up and shut-down, and its class. The view
// layer files them when the library loads; the patcher layer's start-up runs
// the set-up and the class registration as two of its steps, the
// application's shut-down the toolkit's shut-down.
struct view_toolkit {
    void (*initjuce)() = nullptr;
    void (*uninitjuce)() = nullptr;
    void (*initclass)() = nullptr;
};
void view_toolkit_set(const view_toolkit &toolkit);
const view_toolkit &view_toolkit_get();

// The steps of the patcher interface start-up that a layer above fills: the
// step's name (as the start-up lists it) and its function. Filed when the
// library loads; a step nobody filed does nothing.
void interface_step_set(const char *name, void (*step)());
void (*interface_step_get(const char *name))();

// Fills the table; called once at start-up, before other threads use it.
void editor_services_set(const editor_services &services);
const editor_services &editor_services_get();

// Publishes the instance count of a record kind on the debug output object
// and, while its output is on, adds delta to the kind's byte count and
// publishes that too. Records made or freed while it is off leave the byte
// count as it is.
void debug_report_counts(const char *instances_name, t_atom_long instances, const char *bytes_name,
                         t_atom_long &bytes, t_atom_long delta);

// --- Watchpoint marks ----------------------------------------------------------------------------
// Repaints the cords' watchpoint badges and displays in every view; the
// cords' layer files it when the library loads, the console's watchpoints
// call it. Nothing while none is filed.
void watchpoint_marks_redraw_set(void (*redraw)());
void watchpoint_marks_redraw_run();
// --- end of watchpoint marks ---------------------------------------------------------------------

}  // namespace qor::patcher
