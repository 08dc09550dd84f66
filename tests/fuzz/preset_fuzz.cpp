// libFuzzer target: bytes read by a preset box as a preset file, as its
// saved slots and as a legacy patcher's slot atoms (see preset_checks.h for
// what must hold).
#include <cstdio>
#include <cstdlib>

#include "preset_checks.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::use_scratch_home("preset_fuzz");
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::preset_replay(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "preset: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
