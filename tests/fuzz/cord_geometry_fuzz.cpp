// libFuzzer target: patch cords with any end points and midpoints in a
// patcher of boxes placed anywhere, asked for their path, bounds, hit tests,
// segment moves and routes (see cord_geometry_checks.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "cord_geometry_checks.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::cord_geometry_roundtrip(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "cord geometry: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
