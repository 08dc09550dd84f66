// libFuzzer target: typed texts and caret positions through the text rules
// of completion (see completion_text_checks.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "completion_text_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::completion_text_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "completion text check: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
