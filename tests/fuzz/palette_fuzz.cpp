// libFuzzer target: arbitrary bytes as a palette file, as a style file and
// as the colour popup's clipboard text (see palette_checks.h for what must
// hold).
#include <cstdio>
#include <cstdlib>

#include "editor/colours/colour_tools.h"
#include "palette_checks.h"
#include "silent_kernel.h"

// The palette code asks whether dialogs are suppressed; it opens none here.
namespace qor::editor::colours {
outside_services &services() {
    static outside_services s;
    return s;
}
}  // namespace qor::editor::colours

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::palette_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "palette: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
