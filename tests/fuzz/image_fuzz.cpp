// libFuzzer target: arbitrary bytes read as image file data and as Base64
// text of image data (see image_roundtrip.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "image_roundtrip.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::image_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "image check: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
