// libFuzzer target: arbitrary JSON handed to the host colours (see
// hostcolors_checks.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "hostcolors_checks.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::hostcolors_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "host colours: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
