// The standard folders of the system and their names.
#include "files/folders.h"

#include <cstdio>
#include <cstdlib>

#include "kernel/version.h"


namespace {

// The major version: the leading number of the version text.
long major_version() { return qor::kernel::kVersion.major; }

struct basename_text {
    char text[32];
    explicit basename_text(long major) { std::snprintf(text, sizeof text, "Qor %ld", major); }
};

}  // namespace

extern "C" {

const char *path_userqorfolderbasename(void) {
    static const basename_text name(major_version());
    return name.text;
}

const char *path_userqorfolderbasename_previousversion(void) {
    static const basename_text name(major_version() - 1);
    return name.text;
}

}  // extern "C"
