// libFuzzer target: arbitrary bytes read as a device file, its blocks and the patcher in them (see collective_checks.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "collective_checks.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::device_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "device: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
