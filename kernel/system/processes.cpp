// Other processes: starting programs with arguments split from a text,
// asking about processes, and watcher objects whose thread calls back when a
// process ends. The OS side is platform/processes.h.
#include "qor/qor_process.h"

#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "kernel/foundation/atomic_fields.h"
#include "kernel/foundation/text_fit.h"
#include "kernel/model/object_model.h"
#include "kernel/system/bundle_info.h"
#include "kernel/system/file_services.h"
#include "platform/processes.h"
#include "qor/qor.h"

using namespace qor::kernel;
namespace platform = qor::platform;
namespace fs = std::filesystem;

namespace {

// Arguments passed to a program at most (after its own path).
constexpr std::size_t kMaxArguments = 62;
// How long a watcher sleeps between looks at its process.
constexpr long kWatchIntervalMs = 100;

bool unescaped(const char *text, std::size_t at, char c) { return text[at] == c && (at == 0 || text[at - 1] != '\\'); }

// A token ended by a space or the end of the text: each backslash before a
// space stands for the space.
std::string unescape_spaces(const std::string &token) {
    std::string out;
    out.reserve(token.size());
    for (std::size_t i = 0; i < token.size(); ++i)
        if (!(token[i] == '\\' && i + 1 < token.size() && token[i + 1] == ' ')) out += token[i];
    return out;
}

// Splits the argument text into at most max arguments; cut is set when
// arguments were left over.
std::vector<std::string> split_arguments(const char *text, std::size_t max, bool &cut) {
    std::vector<std::string> out;
    cut = false;
    if (!text) return out;
    const std::size_t n = std::strlen(text);
    auto add = [&](std::string arg) {
        if (arg.empty()) return true;
        if (out.size() >= max) {
            cut = true;
            return false;
        }
        out.push_back(std::move(arg));
        return true;
    };
    std::string token;
    std::size_t i = 0;
    while (i < n) {
        if (unescaped(text, i, ' ')) {
            if (!add(unescape_spaces(token))) return out;
            token.clear();
            ++i;
        } else if (unescaped(text, i, '"')) {
            // A quoted part drops what came before it in the token and is
            // taken as it is; an unclosed one runs to the end of the text.
            token.clear();
            std::size_t close = i + 1;
            while (close < n && !unescaped(text, close, '"')) ++close;
            if (!add(std::string(text + i + 1, close - i - 1))) return out;
            i = close < n ? close + 1 : n;
        } else {
            token += text[i++];
        }
    }
    add(unescape_spaces(token));
    return out;
}

// The executable of an application bundle: "Contents/MacOS/" and the name
// its information gives (a single name only), else the folder's own name
// without ".app".
std::string bundle_executable(const fs::path &bundle) {
    std::string name = bundle_info_string(bundle.string(), "CFBundleExecutable");
    if (!file_name_is_single(name.c_str())) {
        name = bundle.filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0) name.resize(name.size() - 4);
    }
    fs::path exe = bundle / "Contents" / "MacOS" / name;
    std::error_code ec;
    fs::path resolved = fs::canonical(exe, ec);
    return ec ? exe.string() : resolved.string();
}

// --- Watchers -------------------------------------------------------------------------------

// Set on a watcher's thread while it calls back, so that a callback that
// frees its own watcher is not made to wait for itself.
thread_local t_sysprocesswatcher *tl_calling = nullptr;
thread_local bool tl_freed_while_calling = false;

qorclass *watcher_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("sysprocesswatcher", as_method(sysprocesswatcher_new),
                                as_method(sysprocesswatcher_free), sizeof(t_sysprocesswatcher), nullptr, ARG_DIRECT,
                                0);
        if (!k) return k;
        class_addattr(k, attr_offset_new("pid", gensym("long"), 0, nullptr, nullptr,
                                         static_cast<long>(offsetof(t_sysprocesswatcher, pid))));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

}  // namespace

extern "C" {

// --- Starting programs ----------------------------------------------------------------------

t_atom_long sysprocess_launch(const char *path, const char *args) { return sysprocess_launch_withflags(path, args); }

t_atom_long sysprocess_launch_withflags(const char *path, const char *args) {
    char exe[SYSPROCESS_PATH_CHARS];
    sysprocess_execpath(path, exe);
    if (!exe[0]) return 0;
    bool cut = false;
    std::vector<std::string> argv = split_arguments(args, kMaxArguments, cut);
    if (cut) object_error(nullptr, "sysprocess_launch: too many arguments, skipping %s\n", args);
    argv.insert(argv.begin(), exe);
    const long pid = platform::process_spawn(exe, argv);
    return pid > 0 ? pid : -1;
}

long sysprocess_execpath(const char *path, char *out) {
    if (!out) return 0;
    out[0] = 0;
    char native[QOR_PATH_CHARS];
    if (!path || !path[0] || !file_path_to_native(path, native)) return 0;
    std::error_code ec;
    const fs::path item = fs::canonical(native, ec);
    if (ec) return 0;
    if (fs::is_directory(item, ec) && fs::is_regular_file(item / "Contents" / "Info.plist", ec))
        return copy_fitting(out, bundle_executable(item), SYSPROCESS_PATH_CHARS) ? 1 : 0;
    copy_fitting(out, item.string(), SYSPROCESS_PATH_CHARS);
    return 0;
}

// --- Asking about processes -----------------------------------------------------------------

long sysprocess_kill(t_atom_long pid) {
    if (!platform::process_id_valid(pid) || platform::process_kill(pid) != 0) return -1;
    return platform::process_reap_nowait(pid, nullptr) == platform::reap_result::ended ? 0 : -1;
}

long sysprocess_isrunning(t_atom_long pid) { return sysprocess_isrunning_with_returnvalue(pid, nullptr); }

long sysprocess_isrunning_with_returnvalue(t_atom_long pid, t_atom_long *status) {
    if (!platform::process_exists(pid)) return 0;
    int raw = 0;
    if (platform::process_reap_nowait(pid, &raw) != platform::reap_result::ended) return 1;
    if (status) *status = raw;
    return 0;
}

long sysprocess_activate(t_atom_long) { return -1; }

long sysprocess_isfront(void) { return 0; }

t_atom_long sysprocess_getid(const char *path) {
    char exe[SYSPROCESS_PATH_CHARS];
    sysprocess_execpath(path, exe);
    if (!exe[0]) return 0;
    for (long pid : platform::process_ids())
        if (platform::process_executable(pid) == exe) return pid;
    return 0;
}

t_atom_long sysprocess_getcurrentid(void) { return static_cast<t_atom_long>(getpid()); }

long sysprocess_getpath(t_atom_long pid, char **path) {
    if (!path) return -1;
    *path = nullptr;
    const std::string exe = platform::process_executable(pid);
    if (exe.empty()) return -1;
    char *block = sysmem_newptr(static_cast<long>(exe.size() + 1));
    if (!block) return -1;
    std::memcpy(block, exe.c_str(), exe.size() + 1);
    *path = block;
    return 0;
}

long sysprocess_fitsarch(t_atom_long pid) {
    bool known = false;
    const bool wide = platform::process_is_64bit(pid, known);
    return known && wide ? SYSPROCESS_ARCH_ABI64 : 0;
}

// --- Watchers -------------------------------------------------------------------------------

t_sysprocesswatcher *sysprocesswatcher_new(t_atom_long pid, t_sysprocesswatcher_callback callback, void *data) {
    qorclass *c = watcher_class();
    auto *x = c ? static_cast<t_sysprocesswatcher *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    x->stop = 0;
    x->pid = pid;
    x->callback = callback;
    x->data = data;
    x->thread = nullptr;
    t_systhread thread = nullptr;
    if (systhread_create(reinterpret_cast<t_systhread_entry>(sysprocesswatcher_threadproc), x, 0, 0, 0, &thread) != 0)
        thread = nullptr;
    x->thread = thread;
    return x;
}

void sysprocesswatcher_free(t_sysprocesswatcher *x) {
    if (!x) return;
    store(x->stop, t_atom_long{1});
    if (!x->thread) return;
    if (tl_calling == x)
        tl_freed_while_calling = true;  // the thread lets itself go when the callback returns
    else
        systhread_join(x->thread, nullptr);
    x->thread = nullptr;
}

void *sysprocesswatcher_threadproc(t_sysprocesswatcher *x) {
    if (!x) return nullptr;
    systhread_set_name("processwatcher");
    const long pid = static_cast<long>(x->pid);
    const int end_handle = platform::process_end_open(pid);
    bool saw_end = false;
    for (;;) {
        if (load(x->stop)) break;
        if (!platform::process_exists(pid)) break;
        const platform::reap_result r = platform::process_reap_nowait(pid, nullptr);
        if (r == platform::reap_result::ended) break;
        // Another process's child that has ended stays in the table until
        // its parent reaps it; it counts as ended here.
        if (saw_end && r == platform::reap_result::not_child) break;
        saw_end = platform::process_end_wait(end_handle, kWatchIntervalMs);
    }
    platform::process_end_close(end_handle);
    if (load(x->stop) || !x->callback) return nullptr;
    tl_calling = x;
    tl_freed_while_calling = false;
    x->callback(x->data);
    // The callback may have freed the watcher: x is not read from here on.
    tl_calling = nullptr;
    if (tl_freed_while_calling) systhread_detach(systhread_self());
    return nullptr;
}

}  // extern "C"
