// Any bytes as a class name given to the snippet name proposal (the checks are in palette_layout_checks.h).
#include <cstdio>
#include <cstdlib>

#include "palette_layout_checks.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::snippet_name_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "snippet_name: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
