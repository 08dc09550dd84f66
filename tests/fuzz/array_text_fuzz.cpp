// libFuzzer target: arbitrary text read as an array value and as the index
// path of "get" (see array_text_roundtrip.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "array_text_roundtrip.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::array_text_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "array text check: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
