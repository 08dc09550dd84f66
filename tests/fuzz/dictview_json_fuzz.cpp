// Any bytes read as the dictionary viewer's window reads a JSON file, then
// shown as a "dict.view" tree (see dictview_json_checks.h).
#include <cstdio>
#include <cstdlib>

#include "dictview_json_checks.h"
#include "silent_kernel.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::dictview_json_roundtrip(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "dict.view json: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
