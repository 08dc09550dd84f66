// libFuzzer target: any text read as a note name, as a value with a unit and
// as a parameter's units format (see param_text_checks.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "param_text_checks.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::param_text_roundtrip(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "parameter text: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
