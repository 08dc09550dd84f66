// libFuzzer target: "_meta" texts through the Audio category's duration
// parse, and plug-in names, paths and type descriptions through the row
// naming and the type tab's condition (see browser_rows_checks.h).
#include <cstdio>
#include <cstdlib>

#include "browser_rows_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::browser_rows_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "browser rows check: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
