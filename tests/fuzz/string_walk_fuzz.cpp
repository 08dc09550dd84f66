// libFuzzer target: arbitrary bytes and positions through the string boxes
// that walk text by characters (see string_walk_roundtrip.h for what must
// hold).
#include <cstdio>
#include <cstdlib>

#include "silent_kernel.h"
#include "string_walk_roundtrip.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::string_walk_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "string walk check: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
