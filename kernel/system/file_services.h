// What the kernel and the formats ask of the file layer above them: a path
// name in the native form, the native path of an item in a folder or in the
// Settings folder, the test for a single file name, and what a search of a
// file by name depends on. The program's start-up fills the table once the
// file layer is up; until then every call answers as if nothing were there.
#pragma once

#include <string>

#include "qor/qor_types.h"

namespace qor::kernel {

// What a search of a file by name looks at besides the lists of folders and
// the files in them: the folder of the patcher behind the event (a
// collective's volume for a patcher inside one), the first folder of the
// default list, and the switches that change where the search goes. Two
// searches of one name in equal scopes find the same, unless the lists or
// their files changed in between (which the file layer announces with
// class_search_changed).
struct search_scope {
    t_path patcher_folder = 0;
    t_path default_folder = 0;
    long switches = 0;
    bool operator==(const search_scope &) const = default;
};

struct file_services {
    // A path name in any form as a native absolute path (QOR_PATH_CHARS bytes).
    bool (*path_to_native)(const char *text, char *native) = nullptr;
    // The native path of the named item of a folder; posts an error naming
    // the caller when the name is not a single name.
    bool (*item_native_path)(t_path folder, const char *name, const char *caller, std::string &native) = nullptr;
    // One file or folder name that can be joined onto a folder; posts an
    // error naming the caller (when given) when it is not.
    bool (*name_is_single)(const char *name, const char *caller) = nullptr;
    // The native path of the named item of the user's Settings folder, which
    // is made when missing; false (posting an error that names the caller
    // when the name is not a single name) when there is no such folder.
    bool (*settings_item_native_path)(const char *name, const char *caller, std::string &native) = nullptr;
    // The scope of a search made now; false when the search goes where no
    // notice follows the changes (a project's files, a collective loading).
    bool (*scope_of_search)(search_scope &scope) = nullptr;
};

// Fills the table; called once at start-up, before other threads use it.
void file_services_set(const file_services &services);

// The calls through the table; false while it is empty.
bool file_path_to_native(const char *text, char *native);
bool file_item_native_path(t_path folder, const char *name, const char *caller, std::string &native);
bool file_name_is_single(const char *name, const char *caller = nullptr);
bool file_settings_item_native_path(const char *name, const char *caller, std::string &native);
bool file_search_scope(search_scope &scope);

}  // namespace qor::kernel
