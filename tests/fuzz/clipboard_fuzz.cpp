// libFuzzer target: bytes as the clipboard's text, read by the "clipboard"
// class and pasted into a small patcher, undone and redone (see
// clipboard_roundtrip.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "clipboard_roundtrip.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::clipboard_roundtrip(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "clipboard: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
