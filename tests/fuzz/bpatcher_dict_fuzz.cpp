// libFuzzer target: bpatcher boxes made from any saved dictionary or typed
// text, over a folder of small patcher files (see bpatcher_dict_checks.h).
#include <cstdio>
#include <cstdlib>

#include "bpatcher_dict_checks.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::bpatcher_dict_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "bpatcher check: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
