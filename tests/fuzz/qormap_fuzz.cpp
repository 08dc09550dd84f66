// libFuzzer target: arbitrary bytes read as a mappings file and written back
// (see qormap_roundtrip.h for what must hold), and read as typed MIDI source
// names.
#include <cstdio>
#include <cstdlib>

#include "qormap_roundtrip.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel(QOR_TARGET_EDITOR);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::qormap_roundtrip(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "qormap: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
