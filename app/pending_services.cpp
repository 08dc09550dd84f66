// Stand-ins for application services whose subsystems are not written yet.
// Each function stays separate so that its subsystem can take it over alone.
#include "app/pending_services.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/shell/shell.h"
#include "files/paths/standard_folders.h"
#include "kernel/model/object_model.h"
#include "kernel/system/interfaces.h"
#include "objects/builtin_classes.h"
#include "patcher/editing/editor_services.h"
#include "qor/qor_patchererrors.h"
#include "qor/qor_console.h"
#include "qor/qor_core.h"
#include "qor/qor_logging.h"
#include "qor/qor_symbols.h"
#include "qor/qor_sysmidi.h"


extern "C" {

// --- Core services -----------------------------------------------------------

object *event_getproject(object **toppatcher) {
    if (toppatcher) *toppatcher = nullptr;
    return nullptr;
}

t_dictionary *object_refpage_get_class_info_fromclassname(symbol *) { return nullptr; }

t_path packages_getpackagepath_caseinsensitive(const char *) { return 0; }
const char **packages_getsearchpaths(void) { return nullptr; }
void packages_path_build(void) {}
void packages_resume_startup(void) {}
long packages_suspend_startup(void) { return -1; }
void packages_handlesupportfolder(t_path) {}
t_hashtab *packages_getpackagebasepaths(void) { return nullptr; }

// --- Patcher bridge ----------------------------------------------------------

}  // extern "C"

extern "C" {


void *packages_getserverpackages(void) { return nullptr; }
void *snippet_file_to_dbid(const char *, t_path) { return nullptr; }
void templates_applyattributes(object *, symbol *) {}
t_dictionary *templates_loaddefault(symbol *) { return nullptr; }



// --- The object database -----------------------------------------------------

long qordb_addfile(const char *, long *) { return -1; }
void *qordb_addfolder(t_path) { return nullptr; }
void qordb_enablenotifications(long) {}

void *qordb_pathname_conform(const char *, char *conformed) {
    if (conformed) conformed[0] = 0;
    return nullptr;
}

long qordb_removefile(const char *) { return -1; }
void qordb_removefolder(t_path) {}
void qordb_transaction_start(void) {}
void qordb_transaction_end(void) {}
long qordb_update_setready(long) { return 0; }
long qordb_user_singleton_import(t_atomarray *) { return -1; }
void qordb_user_singleton_add(const char *) {}
void qordb_user_singleton_remove(const char *) {}
long qordb_user_singleton_exists(const char *) { return 0; }
t_atomarray *qordb_user_singleton_getall(void) { return nullptr; }
object *qordb_getlistener(void) { return nullptr; }
// qordb_search: the object database's least form (content/database/object_search.cpp).

}  // extern "C"

// Until the object database exists, what the object box tells it is only
// recorded, one line a call, for whoever wants to see it.
std::vector<std::string> &qordb_recorded_calls() {
    static auto *calls = new std::vector<std::string>;
    return *calls;
}

extern "C" {

void qordb_object_typed(object *, symbol *name) {
    qordb_recorded_calls().push_back(std::string("qordb_object_typed ") + (name ? name->name : ""));
}

void fakeobject_register(const char *name, const char *package, const char *tags) {
    // Only the editor keeps placeholder objects.
    if (!(qor_target_flags_get() & 0x01)) return;
    const auto cut = [](const char *s) { return std::string(s ? s : "").substr(0, 511); };
    qordb_recorded_calls().push_back("fakeobject_register " + cut(name) + "|" + cut(package) + "|" + cut(tags));
}

void objectcollection_addtext(symbol *name_space, symbol *collection, symbol *sublist, const char *text) {
    qordb_recorded_calls().push_back(std::string("objectcollection_addtext ") + (name_space ? name_space->name : "") +
                                     " " + (collection ? collection->name : "") + " " +
                                     (sublist ? sublist->name : "") + " " + (text ? text : ""));
}

void qordb_tag(symbol *name, symbol *kind, symbol *tag) {
    const auto text = [](symbol *s) { return std::string(s ? s->name : ""); };
    qordb_recorded_calls().push_back("qordb_tag " + text(name) + " " + text(kind) + " " + text(tag));
}

// --- Projects ----------------------------------------------------------------

t_path project_getdefaultpotentialvol(bool) { return 0; }
long project_object_locatefile(object *, char *, t_path *, t_fourcc *, const t_fourcc *, long, long) {
    return -1;
}
object *project_newfrompatcherdictionary(object *, t_dictionary *) { return nullptr; }
object *project_newfromdevicepatcher(symbol *, object *) { return nullptr; }
t_path project_getpackagepath(const char *) { return 0; }

// --- MIDI: a port registry with no ports, MIDI switched off ---------------------
// The start-up step installs it; the MIDI objects find no port through it and
// send nothing.
void sysmidi_initclass(void) {
    static const t_sysmidi_interface none{};
    sysmidi_set_interface(&none);
}

}  // extern "C"

// --- The toolkit application's neighbours ------------------------------------

extern "C" {

void fontpanel_refresh(void) {
    if (auto refresh = qor::patcher::interface_step_get("fontpanel_refresh")) refresh();
}

void qor_cef_preparetoquit(void (*done)(void)) {
    if (done) done();
}

void qor_cef_shutdown(void) {}

}  // extern "C"

// --- The file cache folder -----------------------------------------------------
// Until the object database keeps its file cache, cached files go to a
// "Cache" folder in the user's data folder and their use is not recorded. The
// file browser finds both by name.
namespace {

t_path qorcache_getpath_standin() {
    static t_path cache = [] {
        const t_path user = path_userqorfolder();
        char root[4096] = {};
        // The folder is made by the system's calls, so it is named in the system's form.
        if (!user || path_toabsolutesystempath(user, "", root) != 0) return t_path{0};
        const std::string folder = std::string(root) + "/Cache";
        std::error_code err;
        std::filesystem::create_directories(folder, err);
        t_path id = 0;
        char name[4096] = {};
        return path_frompathname(folder.c_str(), &id, name) == 0 ? id : t_path{0};
    }();
    return cache;
}

void qorcache_usefile_standin(const char *, t_path, const char *) {}

const bool g_cache_bound = [] {
    gensym("qorcache_getpath")->binding = reinterpret_cast<void *>(&qorcache_getpath_standin);
    gensym("qorcache_usefile")->binding = reinterpret_cast<void *>(&qorcache_usefile_standin);
    return true;
}();

}  // namespace
