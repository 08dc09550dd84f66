// libFuzzer target: bytes read as a run of editing messages ("script",
// "remove", "replace", "moveboxes", z-order) on a small patcher (see
// patcher_script_roundtrip.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "patcher_script_roundtrip.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::patcher_script_roundtrip(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "patcher script: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
