// libFuzzer target: arbitrary bytes read as the swatches file and as the
// recent fonts file (see swatches_checks.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "silent_kernel.h"
#include "swatches_checks.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::swatches_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "swatches: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
