// libFuzzer target: bytes encoded as dictionary text and decoded back, and
// entries made of any count and text decoded (see binary_data_checks.h).
#include <cstdio>
#include <cstdlib>

#include "binary_data_checks.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::binary_data_roundtrip(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "binary data: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
