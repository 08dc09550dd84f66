// libFuzzer target: a text editor object given any bytes with any length and
// encoding (see jed_text_checks.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "jed_text_checks.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::jed_text_roundtrip(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "jed text: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
