// Setting the path layer up at start-up.
#include <mutex>

#include "files/paths/named_places.h"
#include "files/paths/path_lists.h"
#include "files/paths/path_table.h"
#include "files/paths/standard_folders.h"
#include "qor/qor_app.h"
#include "qor/qor_core.h"
#include "qor/qor_eventcontext.h"
#include "qor/qor_locate.h"
#include "qor/qor_symbols.h"
#include "qor/qor_textfile.h"

namespace qor::files {
namespace {

bool g_in_own_bundle = false;  // not hosted in another process
t_path g_app_path = 0;
short g_pref_resfile = 0;  // no resource files here: bound for old callers

// The id of the folder that holds the application; in the host-sequencer
// edition the folder of the main application it belongs to.
t_path application_folder_id() {
    if (qor_target_flags_get() & QOR_TARGET_QTX) {
        pathobject rec{};
        return path_qtx_apppath(&rec) == 0 ? pathobject_genpath_dir(&rec) : 0;
    }
    char folder[QOR_PATH_CHARS];
    return named_place_folder(named_place::application, nullptr, folder) == 0 ? path_id_of_folder(folder) : 0;
}

}  // namespace

void path_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_in_own_bundle = !(qor_target_flags_get() & QOR_TARGET_HOSTED);
        gensym("##temppath##")->binding = reinterpret_cast<void *>(&path_tempfolder);
        gensym("##remoteqorpathsync_instance##");
        gensym("<none>");
        path_allocate_internal();
        path_lists_init();
        g_app_path = application_folder_id();
        if (g_app_path && !named_place_has_project() && !eventcontext_insideclass(EVENTCONTEXT_CLASS_STARTUP))
            path_defaultlist_set(g_app_path);
        path_getplugpaths();
        gensym("__pref_resfile__")->binding = &g_pref_resfile;
        gensym("__locatefile_extended_flags__")->binding = reinterpret_cast<void *>(&locatefile_extended_flags);
        gensym("__path_getsearchpath_forcontext__")->binding =
            reinterpret_cast<void *>(&path_getsearchpath_forcontext);
        search_prefs_init();
        // The file layer's object classes, made by name.
        obfile_initclass();
    });
}

t_path path_apppath_id() { return g_app_path; }

bool path_running_from_own_bundle() { return g_in_own_bundle; }

}  // namespace qor::files
