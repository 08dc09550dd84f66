// libFuzzer target: bytes read as an object box's text or box dictionary,
// made against a small substitution table, then retyped, undone and redone
// (see objectbox_roundtrip.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "objectbox_roundtrip.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::objectbox_roundtrip(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "object box: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
