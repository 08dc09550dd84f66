// What the kernel and the formats ask of the file layer above them: a path
// name in the native form, the native path of an item in a folder or in the
// Settings folder, and the test for a single file name. The program's start-up fills the table once the file layer is
// up; until then every call answers as if nothing were there.
#pragma once

#include <string>

#include "qor/qor_types.h"

namespace qor::kernel {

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
};

// Fills the table; called once at start-up, before other threads use it.
void file_services_set(const file_services &services);

// The calls through the table; false while it is empty.
bool file_path_to_native(const char *text, char *native);
bool file_item_native_path(t_path folder, const char *name, const char *caller, std::string &native);
bool file_name_is_single(const char *name, const char *caller = nullptr);
bool file_settings_item_native_path(const char *name, const char *caller, std::string &native);

}  // namespace qor::kernel
