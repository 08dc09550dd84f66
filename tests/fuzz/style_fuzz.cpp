// libFuzzer target: JSON text read as a style dictionary, compared, written
// and read back (see style_roundtrip.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "silent_kernel.h"
#include "style_roundtrip.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    style_initclass();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::style_roundtrip(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "style round trip: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
