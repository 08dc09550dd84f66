// libFuzzer target: any format and any inlet texts through string.sprintf's
// format cutter and formatter (see sprintf_checks.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "silent_kernel.h"
#include "sprintf_checks.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::sprintf_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "sprintf check: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
