// libFuzzer target: any bytes as a cached movie thumbnail, a picture file,
// a vector picture and a snippet's preview image through the picture
// categories' thumbnails (see grid_thumbnail_checks.h).
#include <cstdio>
#include <cstdlib>

#include "grid_thumbnail_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::grid_thumbnail_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "grid thumbnail check: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
