// libFuzzer target: bytes read back as the crash-recovery log of a small
// saved patcher and as the "undo" of a patcher document (see
// crash_log_checks.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "crash_log_checks.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::use_scratch_home("crash_log_fuzz");
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::crash_log_replay(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "crash log: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
