// libFuzzer target: arbitrary bytes through the OSC message and bundle
// readers, what they read written back and read again, and the address
// pattern matcher (see osc_roundtrip.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "osc_roundtrip.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::osc_roundtrip(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "osc round trip: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
