// Any bytes as a palette dictionary laid out (the checks are in palette_layout_checks.h).
#include <cstdio>
#include <cstdlib>

#include "palette_layout_checks.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::palette_layout_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "palette_layout: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
