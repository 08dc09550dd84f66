// libFuzzer target: arbitrary bytes read as SVG text, drawn into a small
// surface (see svg_checks.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "silent_kernel.h"
#include "svg_checks.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::svg_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "svg check: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
