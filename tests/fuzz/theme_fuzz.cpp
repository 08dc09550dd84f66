// libFuzzer target: arbitrary bytes loaded as a theme file (see
// theme_checks.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "silent_kernel.h"
#include "theme_checks.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    jcolor_initclass();
    jcolorlistener_initclass();
    style_initclass();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::theme_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "theme file: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
