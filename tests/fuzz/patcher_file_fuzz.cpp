// libFuzzer target: arbitrary bytes opened as a patcher file, JSON or legacy
// text (see patcher_file_roundtrip.h for what must hold). Started as the
// editor, so that what opens is also saved and opened again.
#include <cstdio>
#include <cstdlib>

#include "patcher_file_roundtrip.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel(QOR_TARGET_EDITOR);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::patcher_file_roundtrip(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "patcher file: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
