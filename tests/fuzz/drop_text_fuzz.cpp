// libFuzzer target: any bytes dropped as text by another program, and any
// description handed to a drop target (see drop_text_checks.h).
#include <cstdio>
#include <cstdlib>

#include "drop_text_checks.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::drop_text_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "drop text check: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
