// libFuzzer target: arbitrary bytes through the binbuf and atom-buffer text
// readers, the text form and back, and evaluation (see binbuf_roundtrip.h for
// what must hold).
#include <cstdio>
#include <cstdlib>

#include "binbuf_roundtrip.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::binbuf_roundtrip(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "binbuf round trip: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
