// libFuzzer target: arbitrary bytes read as a URL request dictionary and
// prepared by a jurl, short of the network (see url_request_checks.h for what
// must hold).
#include <cstdio>
#include <cstdlib>

#include "silent_kernel.h"
#include "url_request_checks.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::url_request_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "URL request: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
