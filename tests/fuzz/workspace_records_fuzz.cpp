// libFuzzer target: bytes read back as the workspace's records file, each
// record cleaned and restored (see workspace_records_checks.h).
#include <cstdio>
#include <cstdlib>

#include "silent_kernel.h"
#include "workspace_records_checks.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::use_scratch_home("workspace_records_fuzz");
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::workspace_records_restore(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "workspace records: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
