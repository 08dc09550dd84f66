// libFuzzer target: arbitrary bytes reaching a patcher's parameters over
// OSC, as a datagram or as saved controller banks (see paraminfo_checks.h
// for what must hold).
#include <cstdio>
#include <cstdlib>

#include "paraminfo_checks.h"
#include "qor/qor_app.h"

// The kernel with the application's own tables: the quiet table of the other
// targets answers for the parameter layer too, and the patcher would hold no
// parameters. Run with -close_fd_mask=1 to keep the console's lines out.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    qor_startup();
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
