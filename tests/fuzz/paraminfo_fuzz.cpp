// libFuzzer target: arbitrary bytes reaching a patcher's parameters over
// OSC, as a datagram or as saved controller banks (see paraminfo_checks.h
// for what must hold).
#include <cstdio>
#include <cstdlib>

#include "paraminfo_checks.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::paraminfo_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "paraminfo: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
