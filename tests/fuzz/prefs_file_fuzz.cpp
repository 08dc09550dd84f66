// libFuzzer target: arbitrary bytes read as two preferences files in turn,
// saved after each, and loaded as a skin (see prefs_file_checks.h for what
// must hold). Its settings live in a home of its own.
#include <cstdio>
#include <cstdlib>

#include "prefs_file_checks.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::use_scratch_home("prefs_file_fuzz");
    qor::fuzz::start_silent_kernel();
    qor::fuzz::prefs_skin_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::prefs_file_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "preferences files: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
