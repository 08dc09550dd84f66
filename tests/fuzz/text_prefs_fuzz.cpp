// libFuzzer target: arbitrary bytes (gzip data inflated) read as a text
// preference file (see text_prefs_checks.h for what must hold). Its settings
// live in a home of its own.
#include <cstdio>
#include <cstdlib>

#include "silent_kernel.h"
#include "text_prefs_checks.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::use_scratch_home("text_prefs_fuzz");
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::text_prefs_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "text preference file: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
