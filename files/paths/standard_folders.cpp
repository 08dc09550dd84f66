// The standard folders: where each one is, and when it is made.
#include "files/paths/standard_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

#include "files/paths/app_paths.h"
#include "files/paths/desktop_files.h"
#include "files/paths/folders.h"
#include "files/paths/path_lists.h"
#include "files/paths/path_names.h"
#include "platform/file_manager.h"
#include "platform/standard_dirs.h"
#include "qor/qor_core.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_dictionary.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_legacy.h"
#include "qor/qor_logging.h"
#include "qor/qor_memory.h"
#include "qor/qor_object.h"
#include "qor/qor_scheduler.h"
#include "qor/qor_symbols.h"
#include "qor/qor_threads.h"

namespace fs = std::filesystem;
using qor::files::path_id_of_folder;
using qor::files::path_name_is_single;
using qor::files::path_resolve;

namespace {

constexpr const char *kMakerFolder = "Hollowmere";
constexpr const char *kSettingsFolder = "Settings";
constexpr const char *kExamplesFolder = "Examples";
constexpr const char *kExamplesInfo = "examples_info.json";
constexpr t_fourcc kFolderType = 0x666f6c64;  // 'fold'

// The targets that keep a versioned folder of their own in the documents.
bool makes_user_folder() {
    return qor_core_is_qor_target_editor() || (qor_target_flags_get() & QOR_TARGET_QTX);
}
// ... and those that may make the versioned folder below any parent.
bool makes_versioned_folders() { return makes_user_folder() || (qor_target_flags_get() & QOR_TARGET_ACCESSORY); }

// The native path of a folder id (0 is refused: it names whatever folder is
// the default), or empty.
std::string native_of(t_path id) {
    pathobject rec;
    if (id == 0 || !path_resolve(id, rec)) return {};
    return rec.path;
}

// The named subfolder of a folder, made when missing and create is set; 0
// when it is not there (or the name is not a single name).
t_path subfolder(t_path parent, const char *name, bool create) {
    t_path out = 0;
    if (parent == 0 || !path_name_is_single(name)) return 0;
    if (create) return path_createfolder(parent, name, &out) == 0 ? out : 0;
    pathobject rec, sub{};
    if (!path_resolve(parent, rec) || pathobject_subfolder(&rec, name, &sub) != 0) return 0;
    return pathobject_genpath_dir(&sub);
}

// A well-known folder of the desktop, made (with its parents) when missing.
t_path desktop_folder(const std::string &native) {
    if (native.empty()) return 0;
    std::error_code ignored;
    fs::create_directories(native, ignored);
    return path_id_of_folder(native.c_str());
}

// The content modification date of a native folder in seconds since 1904.
bool moddate_of(const std::string &native, std::uint64_t &date) {
    qor::platform::folder_ref ref;
    return qor::platform::folder_ref_make(native.c_str(), ref, nullptr) &&
           qor::platform::folder_ref_moddate(ref, &date);
}

// --- The support folder, found once at start-up ------------------------------

std::mutex g_support_mutex;
t_path g_support_path = 0;
t_path g_resources_path = 0;
std::string g_support_name;
t_path g_systemqor_path = 0;

// --- The main application of the host-sequencer edition ----------------------

std::mutex g_qtx_mutex;
std::string g_qtx_folder;  // the located main application's folder (native)
std::string g_qtx_file;    // and its file name

// The folder and file name of a native path ("/" holds "x" for "/x").
void split_native(std::string native, std::string &folder, std::string &file) {
    std::size_t slash = native.find_last_of('/');
    if (slash == std::string::npos) slash = 0;
    folder = slash == 0 ? std::string("/") : native.substr(0, slash);
    file = native.substr(slash + 1);
}

// The main application among the entries of a native folder (in name order),
// or empty.
std::string main_application_in(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (dirent *entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string &name : names)
        if (qor::files::is_main_application((folder == "/" ? folder : folder + "/") + name)) return name;
    return {};
}

// Finds the main application from where this code runs: its own bundle when
// that is the application, else the first folder, climbing from the one that
// holds the running code, that is the application or holds it.
bool locate_main_application(std::string &folder, std::string &file) {
    if (qor_target_flags_get() & QOR_TARGET_EDITOR_NODB) {
        split_native(qor::files::app_file(), folder, file);
        return !file.empty();
    }
    std::string running = qor::files::GetCurrentlyExecutingBundle();
    if (running.empty()) running = qor::platform::image_file_of(reinterpret_cast<const void *>(&split_native));
    if (running.empty()) return false;
    if (qor::files::is_main_application(running)) {
        split_native(running, folder, file);
        return true;
    }
    std::string at, ignored;
    split_native(running, at, ignored);
    for (;;) {
        if (at != "/" && qor::files::is_main_application(at)) {
            split_native(at, folder, file);
            return true;
        }
        if (std::string found = main_application_in(at); !found.empty()) {
            folder = at;
            file = found;
            return true;
        }
        if (at == "/") return false;
        split_native(at, at, ignored);
    }
}

// --- The temporary folder ------------------------------------------------------

std::mutex g_temp_mutex;
bool g_temp_first = true;
int g_lock_fd = -1;

// "temp64-" and the program's name cut to 20 characters (the last
// dot-separated component of it, as of a bundle identifier).
std::string temp_folder_name() {
    std::string name = qor::files::app_name();
    if (std::size_t dot = name.find_last_of('.'); dot != std::string::npos) name.erase(0, dot + 1);
    name.resize(qor::files::utf8_cut_length(name.c_str(), name.size(), 20));
    if (!path_name_is_single(name.c_str())) name = "Marrowtonic";
    return "temp64-" + name;
}

// True when the folder at native is a real folder (not a symbolic link) of
// this user that nobody else can write to; a folder of this user that others
// could write to is closed first.
bool temp_folder_is_safe(const std::string &native) {
    struct stat st{};
    if (lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    if ((st.st_mode & 077) != 0 && chmod(native.c_str(), 0700) != 0) return false;
    return true;
}

// Makes the folder closed to others; false unless a safe folder is there
// afterwards (a symbolic link or someone else's folder in its place is not).
bool make_temp_folder(const std::string &native) {
    if (mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return temp_folder_is_safe(native);
}

// Deletes stale lock files; true when another running instance holds one.
bool temp_folder_held(const std::string &native) {
    DIR *dir = opendir(native.c_str());
    if (!dir) return false;
    bool held = false;
    while (dirent *entry = readdir(dir)) {
        char rest[8];
        if (std::sscanf(entry->d_name, "yorv_lock_%6s", rest) != 1) continue;
        std::string file = native + "/" + entry->d_name;
        int fd = open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
            held = true;
        } else {
            unlink(file.c_str());
        }
        if (fd >= 0) close(fd);
    }
    closedir(dir);
    return held;
}

void take_temp_lock(const std::string &native) {
    if (g_lock_fd >= 0) return;
    std::string pattern = native + "/yorv_lock_XXXXXX";
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        unlink(pattern.c_str());
        close(fd);
        return;
    }
    g_lock_fd = fd;
}

// --- The examples ---------------------------------------------------------------

// Calls each(name, native) for the subfolders of a folder in listing order.
template <class Each>
void each_subfolder(t_path folder, const std::string &native, Each each) {
    void *it = path_openfolder(folder);
    if (!it) return;
    char name[QOR_FILENAME_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(it, &type, name, 0)) {
        if (type == kFolderType) each(name, native + "/" + name);
    }
    path_closefolder(it);
}

std::string date_text(std::uint64_t date) { return std::to_string(static_cast<unsigned long long>(date)); }

t_dictionary *read_examples_info(t_path settings) {
    // Anything but a JSON object reads as no record: no match.
    t_dictionary *info = nullptr;
    if (!settings || !path_exists(settings, kExamplesInfo)) return nullptr;
    return dictionary_read(kExamplesInfo, settings, &info) == 0 ? info : nullptr;
}

std::string dictionary_text(t_dictionary *d, const char *key) {
    symbol *value = nullptr;
    if (!d || dictionary_getsym(d, gensym(key), &value) != 0 || !value) return {};
    return value->name;
}

// True when the copy at dest is the one recorded for this version: the same
// version, the folder's date and every subfolder's date as written down.
bool examples_unchanged(t_path dest, const std::string &native, t_path settings, const std::string &version) {
    t_dictionary *info = read_examples_info(settings);
    if (!info) return false;
    std::uint64_t date = 0;
    object *contents = nullptr;
    bool same = dictionary_text(info, "version") == version && moddate_of(native, date) &&
                dictionary_text(info, "signature") == date_text(date) &&
                dictionary_getdictionary(info, gensym("contents"), &contents) == 0 && contents;
    long matched = 0;
    if (same) {
        each_subfolder(dest, native, [&](const char *name, const std::string &sub) {
            std::uint64_t subdate = 0;
            if (!same) return;
            if (!moddate_of(sub, subdate) ||
                dictionary_text(reinterpret_cast<t_dictionary *>(contents), name) != date_text(subdate))
                same = false;
            else
                ++matched;
        });
    }
    object_free(info);
    return same && matched > 0;
}

void write_examples_info(t_path dest, const std::string &native, t_path settings, const std::string &version) {
    if (!settings) return;
    std::uint64_t date = 0;
    moddate_of(native, date);
    t_dictionary *info = dictionary_new();
    t_dictionary *contents = dictionary_new();
    dictionary_appendsym(info, gensym("version"), gensym(version.c_str()));
    dictionary_appendsym(info, gensym("signature"), gensym(date_text(date).c_str()));
    each_subfolder(dest, native, [&](const char *name, const std::string &sub) {
        std::uint64_t subdate = 0;
        if (moddate_of(sub, subdate)) dictionary_appendsym(contents, gensym(name), gensym(date_text(subdate).c_str()));
    });
    dictionary_appenddictionary(info, gensym("contents"), reinterpret_cast<object *>(contents));
    dictionary_write(info, kExamplesInfo, settings);
    object_free(info);
}

// --- The copy of the previous version's packages -------------------------------

std::atomic<bool> g_copy_thread{false};  // started: at most once per process

void *copy_thread_body(void *) {
    path_copyuserfolder_frompreviousversion();
    return nullptr;
}

// True when the folder holds at least one subfolder.
bool has_subfolder(t_path folder) {
    bool found = false;
    each_subfolder(folder, native_of(folder), [&](const char *, const std::string &) { found = true; });
    return found;
}

// Starts the copy when the previous version left packages behind and the
// package start-up can still wait for it.
void start_copy_from_previous_version(t_path docs) {
    t_path packages = subfolder(subfolder(docs, path_userqorfolderbasename_previousversion(), false), "Packages", false);
    if (!packages || !has_subfolder(packages) || g_copy_thread.load()) return;
    if (qorcore_packages_suspend_startup() != 0) return;
    if (g_copy_thread.exchange(true)) return;
    t_systhread thread = nullptr;
    if (systhread_create(reinterpret_cast<t_systhread_entry>(&copy_thread_body), nullptr, 0, 0, 0, &thread) != 0) {
        g_copy_thread = false;
        qorcore_packages_resume_startup();
        return;
    }
    systhread_detach(thread);
}

// Copies a folder's contents without replacing anything that is there.
bool copy_keeping(const std::string &from, const std::string &to) {
    std::error_code error;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::skip_existing,
             error);
    if (error) object_error(nullptr, "could not copy %s to %s: %s", from.c_str(), to.c_str(), error.message().c_str());
    return !error;
}

void resume_package_startup(void *, symbol *, short, atom *) { qorcore_packages_resume_startup(); }

// The Settings folder as last found: finding it walks (and makes) every
// folder above it, resolving each one, and the preferences ask for it dozens
// of times in a start-up and a quit. A later call takes it from here when the
// folders it comes from are still the same ones and the folder is still there.
struct settings_folder_cache {
    std::mutex lock;
    std::string support;  // the application-data folder it was found in
    std::string user;     // the versioned folder's name
    std::string native;   // the Settings folder itself
    t_path id = 0;
};

settings_folder_cache &settings_cache() {
    static settings_folder_cache *cache = new settings_folder_cache;  // used until the very end
    return *cache;
}

t_path cached_settings_folder(const std::string &support, const char *user) {
    settings_folder_cache &cache = settings_cache();
    std::string native;
    t_path id = 0;
    {
        std::lock_guard<std::mutex> hold(cache.lock);
        if (!cache.id || cache.support != support || cache.user != user) return 0;
        native = cache.native;
        id = cache.id;
    }
    // The path table may have been rebuilt, or the folder taken away since.
    return native_of(id) == native && qor::platform::item_is_folder(native.c_str()) ? id : 0;
}

void remember_settings_folder(std::string support, const char *user, t_path id) {
    std::string native = native_of(id);
    settings_folder_cache &cache = settings_cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.support = std::move(support);
    cache.user = user;
    cache.native = std::move(native);
    cache.id = cache.native.empty() ? 0 : id;
}

}  // namespace

// --- Making folders ---------------------------------------------------------------

long pathobject_createfolder(pathobject *parent, const char *name, pathobject *out, long replace) {
    if (!parent || !out || !path_name_is_single(name, "path_createfolder") || !pathobject_validate(parent)) return -1;
    // name is one name, so what is replaced is exactly this subfolder, never
    // its parent or anything above it.
    std::string native = qor::files::path_item_native(*parent, name);
    struct stat st{};
    if (lstat(native.c_str(), &st) == 0) {
        bool folder = S_ISDIR(st.st_mode) || (S_ISLNK(st.st_mode) && pathobject_subfolder(parent, name, out) == 0);
        if (folder && !replace) return pathobject_subfolder(parent, name, out) == 0 ? 0 : -1;
        // Replaced through the desktop helpers' deletion, which removes a
        // symbolic link itself and refuses the home folder and what holds it.
        if (folder && qor::files::cocoa_utils_path_deletefolder(pathobject_genpath_dir(parent), name) != 0) return -1;
    }
    if (mkdir(native.c_str(), 0777) != 0) return errno;
    *out = pathobject{};
    return pathobject_subfolder(parent, name, out) == 0 ? 0 : -1;
}

void pathobject_releasetemplock() {
    std::lock_guard<std::mutex> hold(g_temp_mutex);
    if (g_lock_fd < 0) return;
    // Deleted by the path the OS gives for the open file.
    char link[64], native[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", g_lock_fd);
    ssize_t n = readlink(link, native, sizeof native - 1);
    if (n > 0) {
        native[n] = 0;
        unlink(native);
    }
    close(g_lock_fd);
    g_lock_fd = -1;
}

long pathobject_tempfolder(pathobject *out) {
    if (!out) return -1;
    std::lock_guard<std::mutex> hold(g_temp_mutex);
    t_path parent = 0;
    if (preferences_path(nullptr, 1, &parent) != 0) parent = 0;
    std::string folder = parent ? native_of(parent) : native_of(qor::files::path_defaultlist_first());
    if (folder.empty()) return -1;
    std::string native = folder + "/" + temp_folder_name();
    struct stat st{};
    bool exists = lstat(native.c_str(), &st) == 0;
    if (g_temp_first && exists) {
        // Left over from an earlier run: emptied unless a running instance uses it.
        if (!temp_folder_is_safe(native)) return EPERM;
        if (!temp_folder_held(native)) {
            std::error_code ignored;
            fs::remove_all(native, ignored);
        }
    }
    g_temp_first = false;
    if (!make_temp_folder(native)) return errno ? errno : EPERM;
    take_temp_lock(native);
    return pathobject_fromstring(out, native.c_str()) == 0 ? 0 : -1;
}

extern "C" {

short path_createfolder(t_path path, const char *name, t_path *outpath) {
    if (outpath) *outpath = 0;
    pathobject parent, sub{};
    if (!outpath || !path_resolve(path, parent) || pathobject_createfolder(&parent, name, &sub, 0) != 0) return -1;
    *outpath = pathobject_genpath_dir(&sub);
    return *outpath ? 0 : -1;
}

const char *path_userqorfoldername(void) {
    // Made once; not before the application's file is known.
    static std::mutex mutex;
    static std::string name;
    std::lock_guard<std::mutex> hold(mutex);
    if (!name.empty()) return name.c_str();
    if (makes_versioned_folders()) {
        name = path_userqorfolderbasename();
    } else {
        std::string file = qor::files::app_file_name();
        if (file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".app") == 0) file.resize(file.size() - 4);
        file.resize(qor::files::utf8_cut_length(file.c_str(), file.size(), 511));
        name = file;
    }
    return name.c_str();
}

t_path path_getapppath(void) { return qor::files::path_apppath_id(); }

t_path path_resourcespath(void) {
    std::lock_guard<std::mutex> hold(g_support_mutex);
    return g_resources_path;
}

t_path path_getsupportpath(void) {
    std::lock_guard<std::mutex> hold(g_support_mutex);
    return g_support_path;
}

void path_getplugpaths(void) {
    const bool qtx = qor_target_flags_get() & QOR_TARGET_QTX;
    t_path app = path_getapppath();
    std::string file = qor::files::app_file_name();
    if (qtx) {
        std::lock_guard<std::mutex> hold(g_qtx_mutex);
        file = g_qtx_file;
    }
    t_path resources = subfolder(subfolder(subfolder(app, file.c_str(), false), "Contents", false), "Resources", false);
    t_path support = subfolder(resources, "Yorv", false);
    if (!support) support = subfolder(resources, "resources", false);
    if (!support) support = subfolder(app, "resources", false);
    if (!resources) resources = subfolder(app, "resources", false);
    if (!support && qtx) {
        // The host-sequencer edition, which has its plug-in support folder,
        // takes the application folder itself; others are left without one.
        t_path pluginlib = 0;
        if (path_getpluginlibpath(&pluginlib) == 0) support = app;
    }
    char name[QOR_FILENAME_CHARS] = "resources";
    if (support && path_getname(support, name, nullptr) != 0) std::strcpy(name, "resources");
    {
        std::lock_guard<std::mutex> hold(g_support_mutex);
        g_support_path = support;
        g_resources_path = resources;
        g_support_name = support ? name : "";
    }
    path_buildresources();
}

void path_buildresources(void) {
    using qor::files::path_list;
    t_path support = path_getsupportpath();
    if (!support) return;
    pathlink **search = qor::files::path_list_head(path_list::search);
    // The support folder is searched with its tree, which is not walked here:
    // only its package folders below are.
    auto *entry = new (std::nothrow) pathlink{support, support, 0, nullptr, 0, 1};
    if (entry && !pathlink_append(search, entry, nullptr)) delete entry;
    const char **names = qorcore_packages_getsearchpaths();
    if (!names) return;
    qor::files::path_skiptable_set({"unibrowser", "userguide"});
    for (; *names; ++names) {
        t_path folder = subfolder(support, *names, false);
        if (!folder) continue;
        auto *sub = new (std::nothrow) pathlink{folder, support, 0, nullptr, support, 1};
        if (sub && !pathlink_append(search, sub, nullptr)) delete sub;
        path_eachdo(folder, pathlink_add, search, support);
    }
    qor::files::path_skiptable_clear();
}

void path_getapppaths(void) {
    using qor::files::path_list;
    t_path app = path_getapppath();
    pathlink **search = qor::files::path_list_head(path_list::search);
    pathlink **support_list = qor::files::path_list_head(path_list::support);
    const bool standalone = qorcore_single_check() != 0;
    const bool own_bundle = qor::files::path_running_from_own_bundle();
    if (!(own_bundle && path_isroot(app))) path_build(search, app, standalone ? 0 : 1);
    if (!standalone) return;
    t_path taken = 0;
    if (own_bundle) {
        taken = path_resourcespath();
    } else {
        // Down through the application's own folders as far as they go.
        t_path reached = app;
        const std::string file = qor::files::app_file_name();
        const char *steps[] = {file.c_str(), "Contents", "Resources", "Yorv"};
        bool complete = true;
        for (const char *step : steps) {
            t_path next = subfolder(reached, step, false);
            if (!next && std::strcmp(step, "Yorv") == 0) next = subfolder(reached, "resources", false);
            if (!next) {
                complete = false;
                break;
            }
            reached = next;
        }
        taken = complete ? subfolder(reached, "support", false) : 0;
        if (!taken) taken = subfolder(reached, "resources", false);
    }
    if (!taken) return;
    path_build(search, taken, 1);
    path_build(support_list, taken, 1);
}

t_path path_userdocfolder(void) { return desktop_folder(qor::platform::standard_dir_documents()); }

t_path path_userfolder(void) { return path_id_of_folder(qor::platform::standard_dir_home().c_str()); }

t_path path_desktopfolder(void) { return desktop_folder(qor::platform::standard_dir_desktop()); }

t_path path_doqorfolder(t_path parent, long nocreate) {
    if (parent == 0) return 0;
    const char *name = path_userqorfoldername();
    if (t_path found = subfolder(parent, name, false)) return found;
    if (nocreate || !makes_versioned_folders()) return 0;
    return subfolder(parent, name, true);
}

t_path path_userqorfolder(void) {
    t_path docs = path_userdocfolder();
    if (!docs) return 0;
    const char *name = path_userqorfoldername();
    t_path found = subfolder(docs, name, false);
    if (!found && makes_user_folder()) {
        found = path_doqorfolder(docs, 0);
        if (!found) object_error(nullptr, "could not create '%s' folder in the documents folder", name);
        if (found && qor_core_is_qor_target_editor()) start_copy_from_previous_version(docs);
    }
    // Unless the copy of the previous version's packages is under way (it
    // says so itself when done), the object database may update now.
    if (!g_copy_thread.load()) interface_qordb_update_setready(1);
    return found;
}

t_path path_systemqorfolder(void) {
    {
        std::lock_guard<std::mutex> hold(g_support_mutex);
        if (g_systemqor_path) return g_systemqor_path;
    }
    t_path shared = path_id_of_folder(qor::platform::standard_dir_shared().c_str());
    if (!shared) {
        object_error(nullptr, "could not locate shared folder");
        return 0;
    }
    t_path found = path_doqorfolder(shared, 0);
    if (!found && qor_core_is_qor_target_editor())
        object_error(nullptr, "could not create 'Qor/%s' folder in the shared folder", path_userqorfoldername());
    std::lock_guard<std::mutex> hold(g_support_mutex);
    if (found) g_systemqor_path = found;
    return found;
}

t_path path_appsupport_yorvfolder(void) {
    return subfolder(desktop_folder(qor::platform::standard_dir_appsupport()), kMakerFolder, true);
}

t_path path_appsupport_qorfolder(void) { return subfolder(path_appsupport_yorvfolder(), path_userqorfoldername(), true); }

short preferences_path(const char *, short create, t_path *outpath) {
    if (!outpath) return -1;
    *outpath = 0;
    const std::string support = qor::platform::standard_dir_appsupport();
    const char *user = path_userqorfoldername();
    if (t_path known = cached_settings_folder(support, user)) {
        *outpath = known;
        return 0;
    }
    // The Settings folder's own parent may not be made unless asked for.
    t_path versioned = subfolder(path_appsupport_yorvfolder(), user, create != 0);
    t_path settings = subfolder(versioned, kSettingsFolder, create != 0);
    if (!settings) {
        if (create) qorlogger_log(nullptr, 4, "preferences_path: unable to create prefs folder in yorv folder!");
        return -1;
    }
    remember_settings_folder(support, user, settings);
    *outpath = settings;
    return 0;
}


short preferences_subpath(const char *name, t_path path, short create, t_path *outpath) {
    if (!outpath) return -1;
    *outpath = subfolder(path, name, false);
    if (!*outpath && create) return path_createfolder(path, name, outpath);
    return *outpath ? 0 : -1;
}

t_path path_examplesfolder(void) { return subfolder(path_appsupport_qorfolder(), kExamplesFolder, false); }

t_path path_tempfolder(void) {
    pathobject rec{};
    return pathobject_tempfolder(&rec) == 0 ? pathobject_genpath_dir(&rec) : 0;
}

short path_getpluginlibpath(t_path *outpath) {
    if (!outpath) return -1;
    *outpath = 0;
    const char *fallback = qor_core_is_qor_target_qtx() ? "/Library/Application Support/Yorv Crandle Support"
                                                        : "/Library/Application Support/Yorv Plug-In Support";
    std::string location;
    const char *root = std::getenv("QOR_PLUGIN_LOCATION_ROOT");
    std::ifstream in(std::string(root ? root : "") + "/YorvPlugInLibraryLocation.txt", std::ios::binary);
    if (in) {
        std::getline(in, location);
        location.resize(qor::files::utf8_cut_length(location.c_str(), location.size(), 511));
    }
    for (const std::string &candidate : {location, std::string(fallback)}) {
        char native[QOR_PATH_CHARS];
        if (candidate.empty() || !qor::files::path_to_native(candidate.c_str(), native)) continue;
        if ((*outpath = path_id_of_folder(native)) != 0) return 0;
    }
    return -1;
}

void path_copyuserfolder_frompreviousversion(void) {
    const char *previous = path_userqorfolderbasename_previousversion();
    const char *current = path_userqorfolderbasename();
    t_path docs = path_userdocfolder();
    t_path packages = qor_core_is_qor_target_editor() ? subfolder(subfolder(docs, previous, false), "Packages", false) : 0;
    t_path destination = packages ? subfolder(docs, current, true) : 0;
    if (destination) {
        std::string target = native_of(destination) + "/Packages";
        std::error_code ignored;
        fs::create_directory(target, ignored);
        copy_keeping(native_of(packages), target);
        t_path settings = 0;
        std::string old_support = native_of(subfolder(path_appsupport_yorvfolder(), previous, false));
        if (preferences_path(nullptr, 1, &settings) == 0 && !old_support.empty()) {
            std::string file = old_support + "/qorpackages.json";
            if (fs::is_regular_file(file, ignored))
                fs::copy_file(file, native_of(settings) + "/qorpackages.json", fs::copy_options::skip_existing,
                              ignored);
        }
        object_warn(nullptr, "Qor copied your %s Packages to '~/Documents/%s/Packages'.", previous, current);
        object_warn(nullptr, "Restart Qor to complete the transition process.");
    }
    interface_qordb_update_setready(1);
    defer(gensym("qor")->binding, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&resume_package_startup)), nullptr, 0, nullptr);
}

void path_copyexamples(void) {
    if (!qor_core_is_qor_target_editor()) return;
    char version[8];
    std::snprintf(version, sizeof version, "%x", static_cast<unsigned>(static_cast<unsigned short>(qorversion())));
    t_path support = path_getsupportpath();
    t_path holder = 0;
    char name[QOR_FILENAME_CHARS];
    if (!support || path_getname(support, name, &holder) != 0) return;
    t_path source = subfolder(holder, kExamplesFolder, false);
    t_path versioned = path_appsupport_qorfolder();
    t_path settings = 0;
    if (!source || !versioned || preferences_path(nullptr, 1, &settings) != 0) return;
    t_path dest = subfolder(versioned, kExamplesFolder, false);
    if (dest && examples_unchanged(dest, native_of(dest), settings, version)) return;
    // Only the "Examples" folder inside the versioned folder is replaced: the
    // folder copy takes the name as one name and refuses a destination that
    // holds the source or the home folder.
    if (int error = qor::files::cocoa_utils_path_copyfolder(source, versioned, kExamplesFolder, &dest, nullptr, false)) {
        object_error(nullptr, "could not copy the examples: error %d", error);
        return;
    }
    write_examples_info(dest, native_of(dest), settings, version);
    path_addpath(dest, 1, 0);
}

}  // extern "C"

// --- The host-sequencer edition and the application folder's name ----------------

short path_qtx_apppath(pathobject *out) {
    if (!out) return -1;
    *out = pathobject{};
    std::string folder, file;
    if (!locate_main_application(folder, file)) {
        cpost("Could not locate the Qor executable. The Qor installation is probably broken.\n");
        return -1;
    }
    {
        std::lock_guard<std::mutex> hold(g_qtx_mutex);
        g_qtx_folder = folder;
        g_qtx_file = file;
    }
    return pathobject_fromstring(out, folder.c_str()) == 0 ? 0 : -1;
}

short path_qtx_getapppath(char *buffer) {
    if (!buffer) return -1;
    buffer[0] = 0;
    std::string folder, file;
    {
        std::lock_guard<std::mutex> hold(g_qtx_mutex);
        folder = g_qtx_folder;
        file = g_qtx_file;
    }
    if (file.empty()) {
        pathobject found{};
        if (path_qtx_apppath(&found) != 0) return -1;
        std::lock_guard<std::mutex> hold(g_qtx_mutex);
        folder = g_qtx_folder;
        file = g_qtx_file;
    }
    std::string native = (folder == "/" ? folder : folder + "/") + file;
    if (::access(native.c_str(), F_OK) != 0) return -1;
    return qor::files::copy_fitting(buffer, native, QOR_PATH_CHARS) ? 0 : -1;
}

short path_qtx_appl_isqor(const char *pathname) {
    char native[QOR_PATH_CHARS];
    if (!pathname || !qor::files::path_to_native(pathname, native)) return 0;
    return qor::files::is_main_application(native) ? 1 : 0;
}

void path_sendapppath(object *, symbol *name) {
    auto *receiver = name ? static_cast<object *>(name->binding) : nullptr;
    char text[QOR_PATH_CHARS + 1];
    if (!receiver || path_topathname(path_getapppath(), "", text) != 0) return;
    std::strcat(text, "/");
    typedmess(receiver, gensym(text), 0, nullptr);
}
