// The mapping layer's start-up: its classes, the key tables and the router,
// and the names by which the hub, the controller, the view and the patcher
// reach it.
#include "editor/parameters/mapping/parameter_map.h"
#include "patcher/editing/editor_services.h"
#include "qor/qor_filetypes.h"

using namespace qor::parameters::mapping;

// The steps run in this order on the first call: engines, events, box and sources, then the file
// type, then the name bindings. A second call does nothing, so the function may be called from
// more than one place.
extern "C" void parameter_map_init(void) {
    static bool done = false;
    if (done) return;
    // The flag goes up before the work, so a call that comes in while the steps below are still
    // running returns at once instead of starting them again.
    done = true;
    engine_init();
    events_init();
    mappings_box_init();
    // This call makes the router, whose constructor registers the "midi" and "key" sources and
    // then tries to listen to the key notifier.
    sources_init();
    // Mappings files, so that the dialogs and the search path know them.
    fileformat_add(gensym(".qormap"), gensym("qMap"), 0, gensym("Qor Parameter Mappings"), gensym("parametermap"));
    // Each row pairs a name with a function address stripped of its type. Whoever fetches it must
    // cast it back to the exact signature, and the compiler can't check that, so a changed
    // parameter list has to be changed at the fetching side too.
    const struct {
        const char *name;
        void *fn;
    } bound[] = {
        {"parameter_map_initpatcher", reinterpret_cast<void *>(&parameter_map_initpatcher)},
        {"parameter_map_mappingenabled", reinterpret_cast<void *>(&parameter_map_mappingenabled)},
        {"parameter_map_ismapping", reinterpret_cast<void *>(&parameter_map_ismapping)},
        {"parameter_map_ismapped", reinterpret_cast<void *>(&parameter_map_ismapped)},
        {"parameter_map_holdforchange", reinterpret_cast<void *>(&parameter_map_holdforchange)},
        {"parameter_map_endchange", reinterpret_cast<void *>(&parameter_map_endchange)},
        {"parameter_map_mapcount_forsource", reinterpret_cast<void *>(&parameter_map_mapcount_forsource)},
        {"parameter_map_setlearning_forparameter", reinterpret_cast<void *>(&parameter_map_setlearning_forparameter)},
        {"parameter_map_deletemap_forsource", reinterpret_cast<void *>(&parameter_map_deletemap_forsource)},
        {"parameter_map_deletemaps", reinterpret_cast<void *>(&parameter_map_deletemaps)},
        {"parameter_map_active", reinterpret_cast<void *>(&parameter_map_active)},
        {"parameter_map_updatesrcdst", reinterpret_cast<void *>(&parameter_map_updatesrcdst)},
        {"parameter_map_updatemap", reinterpret_cast<void *>(&parameter_map_updatemap)},
        {"parameter_map_docreate_direct", reinterpret_cast<void *>(&parameter_map_docreate_direct)},
        {"parameter_map_dodelete_direct", reinterpret_cast<void *>(&parameter_map_dodelete_direct)},
        {"parameter_map_doupdate_direct", reinterpret_cast<void *>(&parameter_map_doupdate_direct)},
        {"parameter_map_showmappings", reinterpret_cast<void *>(&parameter_map_showmappings)},
        {"parameter_map_global_verify_srctype", reinterpret_cast<void *>(&parameter_map_global_verify_srctype)},
        {"parameter_map_readablesrcname_fromsrcname",
         reinterpret_cast<void *>(&parameter_map_readablesrcname_fromsrcname)},
        {"parameter_map_global_midievent", reinterpret_cast<void *>(&parameter_map_global_midievent)},
        {"parameter_map_valueof_set", reinterpret_cast<void *>(&parameter_map_valueof_set)},
        {"parameter_map_appendtodictionary", reinterpret_cast<void *>(&parameter_map_appendtodictionary)},
        {"parameter_map_fromdictionary_direct", reinterpret_cast<void *>(&parameter_map_fromdictionary_direct)},
        {"parameter_map_savemappings", reinterpret_cast<void *>(&parameter_map_savemappings)},
        {"parameter_map_loadmappings", reinterpret_cast<void *>(&parameter_map_loadmappings)},
        {"parameter_map_default_mapping", reinterpret_cast<void *>(&parameter_map_default_mapping)},
        {"parameter_map_default_trigger", reinterpret_cast<void *>(&parameter_map_default_trigger)},
        {"parameter_map_source_keycode_readablesym",
         reinterpret_cast<void *>(&parameter_map_source_keycode_readablesym)},
        {"parameter_map_source_keycode_fromreadablesym",
         reinterpret_cast<void *>(&parameter_map_source_keycode_fromreadablesym)},
        {"parameter_map_source_key_fromreadablesym",
         reinterpret_cast<void *>(&parameter_map_source_key_fromreadablesym)},
    };
    // gensym gives one shared symbol per name, so a later gensym of the same text finds the
    // address in its binding. A value already held there is overwritten.
    for (const auto &b : bound) gensym(b.name)->binding = b.fn;
}

namespace {

// This constant exists for the side effect of its initialiser, which runs during static
// initialisation. It only files the function's address under its name; no class or symbol of the
// mapping layer is made at that point.
const bool g_parameter_map_filed = [] {
    qor::patcher::interface_step_set("parameter_map_init", parameter_map_init);
    return true;
}();

}  // namespace
