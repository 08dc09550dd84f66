// libFuzzer target: arbitrary text through the expression parser, and what
// parsed evaluated with fixed inputs and a table (see expr_roundtrip.h for
// what must hold).
#include <cstdio>
#include <cstdlib>

#include "expr_roundtrip.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::expr_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "expr check: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
