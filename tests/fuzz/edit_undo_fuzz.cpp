// libFuzzer target: bytes read as a run of edit-controller messages on a
// small patcher, with undo, redo, nested and cancelled transactions (see
// edit_undo_roundtrip.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "edit_undo_roundtrip.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::edit_undo_roundtrip(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "edit undo: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
