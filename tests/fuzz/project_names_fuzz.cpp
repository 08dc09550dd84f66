// Any bytes as a filter text and item names through the project view's filter and order (the checks are in project_names_checks.h).
#include <cstdio>
#include <cstdlib>

#include "project_names_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::project_names_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "project_names: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
