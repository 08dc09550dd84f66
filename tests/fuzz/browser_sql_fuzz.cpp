// libFuzzer target: names from files and packages through the category
// owners' SQL helpers (see browser_sql_checks.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "browser_sql_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::browser_sql_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "browser sql check: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
