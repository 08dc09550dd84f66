// The version text: "Version 9.1.2 (revision) (processor platform)".
#include <cstdio>

#include "kernel/foundation/version.h"
#include "qor/qor_core.h"

// Formats the version text on the first call and answers the same static buffer from then on.
extern "C" const char *qor_source_revision();


extern "C" const char *qor_version_text(void) {
    static char text[256];
    // A local static is initialised once even when threads race here, so text is complete before
    // any caller gets it.
    static const bool made = [] {
#if defined(__x86_64__)
        const char *cpu = "x64";
#elif defined(__aarch64__)
        const char *cpu = "arm64";
#else
        const char *cpu = "unknown";
#endif
        // A long revision is cut to fit, still ending in a NUL.
        std::snprintf(text, sizeof text, "Version %s (%s) (%s linux)", QOR_VERSION_TEXT, qor_source_revision(), cpu);
        return true;
    }();
    (void)made;
    return text;
}
