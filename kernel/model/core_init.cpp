// The target flags and the object system's start (obex_init). The start-up
// sequence that runs them with the other layers' steps is the program's
// (app/startup.cpp).
#include "kernel/containers/multigraph.h"
#include "kernel/model/obex.h"
#include "kernel/model/object_model.h"
#include "kernel/scheduling/scheduler.h"
#include "qor/qor_atomarray.h"
#include "qor/qor_attr.h"
#include "qor/qor_containers.h"
#include "qor/qor_class.h"
#include "qor/qor_core.h"
#include "qor/qor_dictionary.h"
#include "qor/qor_hashtab.h"
#include "qor/qor_linklist.h"
#include "kernel/messaging/inlet_outlet.h"
#include "qor/qor_string.h"
#include "qor/qor_symbols.h"

namespace {

// Bits are only ever ORed in, so a target once added stays set for the rest of the process.
int g_target_flags = 0;

// The first flag is set on entry to obex_init and the second after its last step; the first
// without the second means the start is still running or stopped at one of its error returns.
struct obex_state {
    bool initialised = false;
    bool complete = false;
};
obex_state g_obex;

}  // namespace

namespace qor::kernel {

bool obex_initialised() { return g_obex.initialised; }
bool obex_complete() { return g_obex.complete; }

void target_flags_add(int flags) { g_target_flags |= flags; }

}  // namespace qor::kernel

extern "C" {

int qor_target_flags_get(void) { return g_target_flags; }

long qor_core_is_qor_target_editor(void) {
    // Either editor bit is enough, and the answer is 1 rather than the value of the bit.
    return (g_target_flags & (QOR_TARGET_EDITOR | QOR_TARGET_EDITOR_NODB)) ? 1 : 0;
}

long qor_core_is_qor_target_qtx(void) { return (g_target_flags & QOR_TARGET_QTX) ? 1 : 0; }

long obex_init(void) {
    // A later call answers 0 whatever became of the first one; obex_complete tells whether the
    // steps ran to their end.
    if (g_obex.initialised) return 0;
    g_obex.initialised = true;
    rand_setseed(rand_make_seed());
    rerand();
    qor::kernel::premade_entries_init();
    for (const char *name : {"default", "object_clone", "methods", "stdargs", "all", "time", "#S", "stylenames",
                             "parentstyle", "##fresh_#B##"})
        gensym(name);
    linklist_initclass();
    hashtab_initclass();
    if (!qor::kernel::class_namespace_table_make()) {
        object_error(nullptr, "couldn't make class namespace");
        return -1;
    }
    symbol *nobox = gensym("nobox");
    // class_register answers -1 while there is no name space table, so these container classes,
    // set up before it, are registered only now.
    for (qorclass *c : {qor::kernel::linklist_class(), qor::kernel::hashtab_class(), qor::kernel::hashtab_entry_class()})
        class_register(nobox, c);
    if (!qor::kernel::registration_tables_make()) {
        object_error(nullptr, "couldn't make registered object namespace");
        return -1;
    }
    // The method object class may exist already, since the first class_addmethod makes it on
    // demand; this call files it under nobox unless it is there.
    method_object_initclass();
    qor::kernel::dll_initclass();
    atomarray_init();
    attr_init();
    qor::kernel::scheduler_global_init();
    reg_object_init();
    qor::kernel::outlet_lock_init();
    qor::kernel::object_reference_initclass();
    string_initclass();
    dictionary_initclass();
    quickmap_initclass();
    qor::kernel::symobject_initclass();
    qor::kernel::multinode_init();
    qor::kernel::multigraph_initclass();
    g_obex.complete = true;
    return 0;
}

}  // extern "C"
