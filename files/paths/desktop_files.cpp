/*
 * Turns folder ids and names into absolute native paths, applies the refusals that protect the
 * home folder and the source of a copy, and hands the work to the platform layer. The folder
 * operations keep a fixed order: the parent id is tested, the path is built, the path is checked,
 * and only then is something removed, moved or copied. The other half finds the bundle around
 * running code, going from a function's address to its image file and on to the folders that stand
 * before "Contents" in that path, told apart by bundle identifier.
 */
#include "files/paths/desktop_files.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/paths/path_names.h"
#include "files/paths/path_table.h"
#include "kernel/system/bundle_info.h"
#include "platform/platform.h"
#include "platform/standard_dirs.h"
#include "qor/qor_core.h"
#include "qor/qor_pathnames.h"

namespace qor::files {
namespace {

// The identifier of the application's own bundle.
constexpr const char *kApplicationIdentifier = "com.hollowmere.Qor";
// The file name of the main program where it is installed without a bundle.
constexpr const char *kMainProgramName = "qor";

// True when path lies below folder (both absolute, without trailing separators).
bool inside(const std::string &path, const std::string &folder) {
    // The root ends in a separator itself, so the general test below would not find one after it.
    if (folder == "/") return path.size() > 1 && path[0] == '/';
    // The separator test keeps neighbours apart: "/usr/library" is not inside "/usr/lib", because
    // character 8 is 'r' and not '/'.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// True when removing the item at native would remove the home folder.
bool holds_home(const std::string &native) {
    char home[QOR_PATH_CHARS];
    char resolved[PATH_MAX];
    if (path_nameconform("~", home, QOR_PATHSTYLE_NATIVE, QOR_PATHTYPE_NATIVE) != 0 || !home[0]) return false;
    const char *canonical = ::realpath(home, resolved) ? resolved : home;
    // With the home at "/home/user", both "/home/user" and "/home" give true, and
    // "/home/user/docs" gives false.
    return native == canonical || inside(canonical, native);
}

// The source and destination of a folder copy, checked so that replacing the
// destination removes neither the source nor the home folder, and the copy
// never lands inside what it copies.
bool copy_allowed(const std::string &source, const std::string &destination) {
    if (destination == source || inside(destination, source)) {
        object_error(nullptr, "path: refusing to copy %s into itself (%s)", source.c_str(), destination.c_str());
        return false;
    }
    // The destination is removed before the copy, so a source inside it would be lost: copying
    // /a/b/c over /a/b is refused here, copying /a/b to /a/b/c by the test above.
    if (inside(source, destination) || holds_home(destination)) {
        object_error(nullptr, "path: refusing to replace %s, which holds %s", destination.c_str(),
                     inside(source, destination) ? source.c_str() : "the home folder");
        return false;
    }
    return true;
}

// Deleting or replacing a folder with everything in it never happens below a
// parent given as id 0: it only stands for whatever the default folder is,
// and is what a failed look-up gives. False (posted) for 0.
bool parent_allowed(t_path parent, const char *caller) {
    if (parent != 0) return true;
    object_error(nullptr, "%s: refusing to replace or delete in the default folder (id 0)", caller);
    return false;
}

std::string bundle_identifier(const std::string &bundle) { return qor::kernel::bundle_info_string(bundle, "CFBundleIdentifier"); }

}  // namespace

short cocoa_utils_appsupportfolderpath(t_path *folder) {
    if (!folder) return -1;
    std::string support = platform::standard_dir_appsupport();
    std::error_code ignored;
    // A relative path would be made below the working directory, so only an absolute one is
    // created. An error is not reported here; the look-up that follows decides the result.
    if (!support.empty() && support[0] == '/') std::filesystem::create_directories(support, ignored);
    t_path id = path_id_of_folder(support.c_str());
    if (!id) return -1;
    *folder = id;
    return 0;
}

short cocoa_utils_usersharedfolderpath(t_path *folder) {
    if (!folder) return -1;
    std::string shared = platform::standard_dir_shared();
    t_path id = path_id_of_folder(shared.c_str());
    if (!id) return -1;
    *folder = id;
    return 0;
}

int cocoa_utils_path_deletefolder(t_path parent, const char *name) {
    if (!parent_allowed(parent, "path_deletefolder")) return 1;
    std::string native;
    if (!item_native_path(parent, name, "path_deletefolder", native) || !platform::item_exists(native.c_str()))
        return 1;
    if (holds_home(native)) {
        object_error(nullptr, "path: refusing to delete %s, which holds the home folder", native.c_str());
        return 1;
    }
    return platform::remove_item(native.c_str());
}

int copy_folder(t_path source, t_path parent, const char *name, t_path *newfolder,
                const platform::copy_filter &filter, bool move) {
    // Cleared at once, so that a refusal or a failure leaves 0 there.
    if (newfolder) *newfolder = 0;
    pathobject from;
    std::string destination;
    // The order of the tests counts: copy_allowed needs the source record and the destination that
    // the calls before it fill in.
    if (!parent_allowed(parent, "path_copyfolder") || !path_resolve(source, from) || !item_native_path(parent, name, "path_copyfolder", destination) ||
        !copy_allowed(from.path, destination))
        return 1;
    // The old item goes before the copy starts, so every refusal has to stand above this line. If
    // it cannot be removed, that error is returned and the source is untouched.
    if (platform::item_exists(destination.c_str()))
        if (int removed = platform::remove_item(destination.c_str())) return removed;
    // A move takes the folder whole; the filter applies to copies only.
    int result = move ? platform::move_item(from.path, destination.c_str())
                      : platform::copy_item(from.path, destination.c_str(), filter);
    if (result == 0 && newfolder) *newfolder = path_id_of_folder(destination.c_str());
    return result;
}

int cocoa_utils_path_copyfolder(t_path source, t_path parent, const char *name, t_path *newfolder,
                                const std::vector<std::string> *exclusions, bool move) {
    platform::copy_filter filter;
    if (exclusions && !exclusions->empty())
        filter = [exclusions](std::string_view relative, bool) {
            // The texts match anywhere in the relative path: "build" leaves out "src/build.txt" as
            // well as "build/a". An empty text is found in every path and would leave out
            // everything, so it is passed over.
            for (const std::string &text : *exclusions)
                if (!text.empty() && relative.find(text) != std::string_view::npos) return false;
            return true;
        };
    return copy_folder(source, parent, name, newfolder, filter, move);
}

int cocoa_utils_copymovefile(const char *source, const char *destination, bool copy) {
    char from[QOR_PATH_CHARS], to[QOR_PATH_CHARS];
    if (!source || !destination || !path_to_native(source, from) || !path_to_native(destination, to)) return -1;
    // Tested before the folder refusal, so one folder given on both sides results in 0 and not -1.
    if (platform::same_item(from, to)) return 0;
    if (platform::item_is_folder(to)) {
        post("path: refusing to overwrite folder in %s: %s\n", copy ? "copy" : "move", to);
        return -1;
    }
    return platform::replace_item(from, to, copy);
}

int cocoa_utils_copyfile(const char *source, const char *destination) {
    return cocoa_utils_copymovefile(source, destination, true);
}

int cocoa_utils_movefile(const char *source, const char *destination) {
    return cocoa_utils_copymovefile(source, destination, false);
}

int cocoa_utils_removexattr(t_path folder, const char *name, const char *attribute) {
    if (!attribute || !attribute[0]) return -1;
    std::string native;
    if (name && name[0]) {
        if (!item_native_path(folder, name, "cocoa_utils_removexattr", native)) return -1;
    } else {
        pathobject rec;
        if (!path_resolve(folder, rec)) return -1;
        native = rec.path;
    }
    platform::remove_xattr(native.c_str(), attribute);
    return 0;
}

bool is_main_application(const std::string &native) {
    struct stat st;
    if (native.empty() || ::stat(native.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return strcasecmp(bundle_identifier(native).c_str(), kApplicationIdentifier) == 0;
    // Without a slash this is npos, and slash + 1 wraps to 0, so the whole text is compared with
    // the program name.
    std::size_t slash = native.find_last_of('/');
    return S_ISREG(st.st_mode) && native.compare(slash + 1, std::string::npos, kMainProgramName) == 0 &&
           ::access(native.c_str(), X_OK) == 0;
}

std::string enclosing_bundle_of_image(const std::string &image_file) {
    // The folders before each "Contents" component, innermost first.
    std::vector<std::string> candidates;
    for (std::size_t at = image_file.find("/Contents"); at != std::string::npos;
         at = image_file.find("/Contents", at + 1)) {
        // "/Contents" is 9 characters long, and a '/' or the end must follow, so "/ContentsOld"
        // does not count. "/a/X.app/Contents/Y.app/Contents/m" gives "/a/X.app/Contents/Y.app" and
        // then "/a/X.app". A match at position 0 has no folder before it and is passed over.
        char next = at + 9 < image_file.size() ? image_file[at + 9] : '/';
        if (next == '/' && at > 0) candidates.insert(candidates.begin(), image_file.substr(0, at));
    }
    if (candidates.empty()) return {};
    for (const std::string &candidate : candidates)
        if (platform::item_is_folder(candidate.c_str()) &&
            strcasecmp(bundle_identifier(candidate).c_str(), kApplicationIdentifier) == 0)
            return candidate;
    return platform::item_is_folder(candidates.front().c_str()) ? candidates.front() : std::string();
}

std::string GetCurrentlyExecutingBundleOfFunction(const void *function) {
    std::string image = platform::image_file_of(function);
    return image.empty() ? image : enclosing_bundle_of_image(image);
}

std::string GetCurrentlyExecutingBundle() {
    // The function's own address is the probe, so the image found is the one that holds this code.
    return GetCurrentlyExecutingBundleOfFunction(reinterpret_cast<const void *>(&GetCurrentlyExecutingBundle));
}

}  // namespace qor::files
