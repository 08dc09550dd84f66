// The base names of the versioned user folders.
#include "files/paths/folders.h"

#include <string>

#include "kernel/foundation/version.h"

extern "C" {

const char *path_userqorfolderbasename(void) {
    static const std::string name = qor::kernel::versioned_folder_name(qor::kernel::kVersion.major);
    return name.c_str();
}

const char *path_userqorfolderbasename_previousversion(void) {
    static const std::string name = qor::kernel::versioned_folder_name(qor::kernel::kVersion.major - 1);
    return name.c_str();
}

}  // extern "C"
