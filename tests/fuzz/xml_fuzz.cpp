// libFuzzer target: arbitrary bytes through the XML reader, and what it
// reads through the writer and back (see xml_roundtrip.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "silent_kernel.h"
#include "xml_roundtrip.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::xml_roundtrip(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "XML round trip: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
