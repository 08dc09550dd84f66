// libFuzzer target: tags texts, package, folder and module names and "##"
// descriptions through the browser categories' text handling and SQL (see
// category_text_checks.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "category_text_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::category_text_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "category text check: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
