// libFuzzer target: bytes read as a ".qorsnap" file and as a document's
// snapshots (see snapshot_checks.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "silent_kernel.h"
#include "snapshot_checks.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The editor: snapshot files are written and embedding changes.
    qor::fuzz::use_scratch_home("snapshot_fuzz");
    qor::fuzz::start_silent_kernel(QOR_TARGET_EDITOR);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::snapshot_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "snapshot: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
