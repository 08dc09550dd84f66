// Setting the path layer up at start-up.
#include <mutex>
#include <string>

#include "files/app_paths.h"
#include "files/path_table.h"
#include "kernel/interfaces.h"
#include "qor/qor_app.h"
#include "qor/qor_core.h"
#include "qor/qor_eventcontext.h"
#include "qor/qor_symbols.h"

namespace qor::files {
namespace {

bool g_in_own_bundle = false;  // not hosted in another process
t_path g_app_path = 0;

// The id of the folder that holds a file, given by its native path.
t_path folder_id_of_file(const std::string &file) {
    auto slash = file.find_last_of('/');
    if (slash == std::string::npos) return 0;
    pathobject rec{};
    std::string folder = slash ? file.substr(0, slash) : "/";
    return pathobject_fromstring(&rec, folder.c_str()) == 0 ? pathobject_genpath_dir(&rec) : 0;
}

bool project_is_current() {
    return kernel::g_qorcore_interface && kernel::g_qorcore_interface->event_getproject(nullptr);
}

}  // namespace

void path_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_in_own_bundle = !(qor_target_flags_get() & QOR_TARGET_HOSTED);
        gensym("##remoteqorpathsync_instance##");
        gensym("<none>");
        path_allocate_internal();
        g_app_path = folder_id_of_file(app_file());
        if (g_app_path && !project_is_current() && !eventcontext_insideclass(EVENTCONTEXT_CLASS_STARTUP))
            path_defaultlist_set(g_app_path);
    });
}

t_path path_apppath_id() { return g_app_path; }

bool path_running_from_own_bundle() { return g_in_own_bundle; }

}  // namespace qor::files
