// The file index in the program: built from the search path's folders and
// the box classes on a thread of its own after start-up, and again whenever
// one of those folders changes; its listener notifies "update" on the main
// thread after each build.
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "content/database/file_index.h"
#include "files/paths/path_lists.h"
#include "files/paths/standard_folders.h"
#include "kernel/model/object_model.h"
#include "qor/qor_path.h"
#include "qor/qor_scheduler.h"

namespace qor::content {
namespace {

// Gives an empty string when the path cannot be converted; lies_within then rejects it as a root.
std::string folder_native(t_path path) {
    char out[QOR_PATH_CHARS];
    return path_toabsolutesystempath(path, "", out) == 0 ? std::string(out) : std::string();
}

// A shared prefix must end at a folder boundary: with root "/a/app", "/a/app/x" passes because '/'
// follows the prefix, while "/a/apple" fails on 'l'. A root that already ends in '/' needs no
// further check.
bool lies_within(const std::string &folder, const std::string &root) {
    if (root.empty() || folder.compare(0, root.size(), root) != 0) return false;
    return folder.size() == root.size() || folder[root.size()] == '/' || root.back() == '/';
}

// The state of the folders, to notice a change.
std::string folders_signature(const std::vector<index_folder> &folders) {
    std::string out;
    for (const index_folder &f : folders) {
        const std::string native = folder_native(f.path);
        struct stat st {};
        // A folder that cannot be read adds nothing, so its coming or going changes the signature
        // too. The time is the folder's own, which moves when entries are added, removed or
        // renamed, not when a file's contents are edited in place.
        if (::stat(native.c_str(), &st) == 0)
            out += native + ':' + std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + ';';
    }
    return out;
}

std::mutex g_thread_lock;
std::condition_variable g_wake;
std::thread g_thread;
bool g_stop = false;

void stop_builder() {
    {
        // Setting the flag under the lock keeps the builder from missing the wake between testing
        // g_stop and going to sleep.
        std::lock_guard<std::mutex> hold(g_thread_lock);
        g_stop = true;
    }
    g_wake.notify_all();
    // Joined with the lock released, since the builder must take it again to leave its loop. A
    // build already running is waited for.
    if (g_thread.joinable()) g_thread.join();
}

// The builder ends with the program.
struct builder_end {
    // Destroying a joinable std::thread ends the process; this object is declared after g_thread
    // and so is destroyed before it.
    ~builder_end() { stop_builder(); }
} g_builder_end;

struct t_index_listener {
    object ob;
};
qorclass *g_listener_class = nullptr;
object *g_listener = nullptr;

void notify_update(object *x, symbol *, long, atom *) {
    if (x) object_notify(x, gensym("update"), nullptr);
}

}  // namespace

std::vector<std::string> file_index_box_classes() {
    std::vector<std::string> out;
    t_hashtab *all = qor::kernel::class_namespace_table();
    object *space = nullptr;
    if (!all || hashtab_lookup(all, gensym("box"), &space) != 0 || !space) return out;
    long n = 0;
    symbol **keys = nullptr;
    if (hashtab_getkeys(reinterpret_cast<t_hashtab *>(space), &n, &keys) != 0 || !keys) return out;
    for (long i = 0; i < n; ++i)
        if (keys[i] && keys[i]->name[0]) out.emplace_back(keys[i]->name);
    // The names were copied into out, so the key array can go.
    sysmem_freeptr(keys);
    return out;
}

std::vector<index_folder> file_index_searchpath_folders() {
    std::vector<index_folder> out;
    const std::string app = folder_native(path_getapppath());
    const std::string support = folder_native(path_getsupportpath());
    pathlink **list = qor::files::path_list_head(qor::files::path_list::search);
    for (t_path at = 0; list && path_getnext(list, &at) == 0;) {
        const std::string native = folder_native(at);
        out.push_back({at, lies_within(native, app) || lies_within(native, support)});
    }
    return out;
}

void file_index_start() {
    std::lock_guard<std::mutex> hold(g_thread_lock);
    // A second start while the builder runs changes nothing; after stop_builder has joined it, a
    // new start is possible.
    if (g_thread.joinable()) return;
    if (!g_listener_class) {
        g_listener_class = class_new("qordb_listener", nullptr, nullptr, sizeof(t_index_listener), nullptr, 0);
        // Registered outside "box", so file_index_box_classes does not list it.
        class_register(gensym("nobox"), g_listener_class);
    }
    if (!g_listener && g_listener_class) g_listener = static_cast<object *>(object_alloc(g_listener_class));
    static bool quit_filed = false;
    if (!quit_filed) {
        // The builder stops when the program quits, before the kernel goes.
        quittask_install(qor::kernel::as_method(+[](void *) { stop_builder(); }), nullptr);
        quit_filed = true;
    }
    g_stop = false;
    g_thread = std::thread([] {
        std::string seen;
        std::unique_lock<std::mutex> lock(g_thread_lock);
        while (!g_stop) {
            // Released during the build so that stop_builder can set g_stop meanwhile.
            lock.unlock();
            const std::vector<index_folder> folders = file_index_searchpath_folders();
            // Taken before the build, so a change during it shows up on the next pass. A failed
            // build leaves seen as it was and is tried again.
            const std::string now = folders_signature(folders);
            if (now != seen && file_index_build(folders, file_index_box_classes()) == 0) {
                seen = now;
                if (g_listener) defer(g_listener, qor::kernel::as_method(notify_update), nullptr, 0, nullptr);
            }
            lock.lock();
            g_wake.wait_for(lock, std::chrono::seconds(2), [] { return g_stop; });
        }
    });
}

void file_index_stop() {
    // The builder must end first, or it could put a new index in place after the clearing.
    stop_builder();
    file_index_clear();
}

// Null until the first start has created the listener.
object *file_index_listener() { return g_listener; }

}  // namespace qor::content
