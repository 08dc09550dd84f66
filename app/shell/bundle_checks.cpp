// The check of external bundles that others may have changed, as the
// application answers it: see bundle_checks.h.
#include "app/shell/bundle_checks.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string>

#include "app/shell/quit_road.h"
#include "files/paths/path_table.h"
#include "files/paths/standard_folders.h"
#include "kernel/system/external_policy.h"
#include "platform/bundle.h"
#include "qor/qor_jdialog.h"
#include "qor/qor_patchererrors.h"

namespace {

// What a file is now: a changed, replaced or re-permitted file differs.
struct file_state {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    // Both in nanoseconds. The change time also moves when only the mode or owner changes, or when
    // a program sets the modification time back.
    long long modified = 0, changed = 0;
    bool operator==(const file_state &) const = default;
};

// The two are kept apart because writing into the library in place leaves the folder's own times
// as they were.
struct bundle_state {
    file_state folder, library;
    bool operator==(const bundle_state &) const = default;
};

// Leaves out untouched on failure. stat follows symbolic links, so the state is that of the
// target.
bool state_of(const std::string &path, file_state &out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // The values must stand in the order of file_state's fields. A time of 2 s and 5 ns becomes
    // 2000000005.
    out = {st.st_dev,
           st.st_ino,
           st.st_size,
           st.st_mode,
           st.st_uid,
           st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
           st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
    return true;
}

// The bundle's native path and its present state; false when it is not there.
bool bundle_now(t_path path, const char *filename, std::string &bundle, bundle_state &state) {
    return filename && qor::files::item_native_path(path, filename, nullptr, bundle) &&
           state_of(bundle, state.folder) && state_of(qor::platform::bundle_executable_path(bundle), state.library);
}

// The bundles accepted in this run, by native path.
std::mutex g_lock;
// Built on first use and never destroyed, so it does not depend on the order in which static
// objects start and end. Callers hold g_lock for as long as they use the map.
std::map<std::string, bundle_state> &accepted() {
    static auto *m = new std::map<std::string, bundle_state>;
    return *m;
}

constexpr const char *kHelpPage = "https://hollowmere.com/support/qor/external-files";

// The initializer runs during static initialization, so the loader's policy is filed without a
// call from start-up code.
const bool g_filed = [] {
    qor::kernel::external_policy policy;
    policy.needs_check = external_bundleload_checkvalid;
    policy.mark_checked = external_bundleload_markaschecked;
    policy.ask = install_showtext_withtoggle;
    policy.refused_notice = external_bundleload_obtrusiveerror;
    qor::kernel::external_policy_set(policy);
    return true;
}();

}  // namespace

extern "C" {

// The support folder is tested first, so its bundles are let through without looking at the disk.
bool external_bundleload_checkvalid(t_path path, const char *filename) {
    const t_path support = path_getsupportpath();
    if (support && path_inpath(path, support)) return false;
    std::string bundle;
    bundle_state now;
    // A bundle that cannot be found or read counts as needing the check.
    if (!bundle_now(path, filename, bundle, now)) return true;
    // Taken after the disk has been read, so that slow file access does not hold up other threads.
    std::lock_guard<std::mutex> hold(g_lock);
    auto found = accepted().find(bundle);
    return found == accepted().end() || !(found->second == now);
}

// Takes the state afresh and replaces an earlier entry, so a bundle accepted again after a change
// passes the next external_bundleload_checkvalid. Nothing is recorded when the bundle cannot be
// read.
void external_bundleload_markaschecked(t_path path, const char *filename) {
    std::string bundle;
    bundle_state now;
    if (!bundle_now(path, filename, bundle, now)) return;
    std::lock_guard<std::mutex> hold(g_lock);
    accepted()[bundle] = now;
}

void external_bundleload_obtrusiveerror(void) {
    object *patcher = jpatcher_frontmost_or_qorwindow();
    if (!patcher) return;
    jpatcher_error_obtrusive(patcher, nullptr, str_tr("Could not load external(s) due to system security policy."),
                             str_tr("Learn more..."), kHelpPage, gensym("external_bundleload_security"));
}

long install_showtext_withtoggle(const char *title, const char *text, const char *checkbox, char *state) {
    constexpr long kNoField = 0x04, kCheckBox = 0x20;
    char *unused = nullptr;
    // Only the answer 1 counts as consent; every other result becomes 0.
    return jdialog_showtext_withtoggle(title, text, checkbox, kNoField | kCheckBox, &unused, state) == 1 ? 1 : 0;
}

}  // extern "C"
