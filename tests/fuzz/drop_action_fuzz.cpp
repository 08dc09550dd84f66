// libFuzzer target: drags of any item names, roles and name spaces decided
// and performed on a small patcher (see drop_action_checks.h).
#include <cstdio>
#include <cstdlib>

#include "drop_action_checks.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::drop_action_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "drop action check: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
