// libFuzzer target: typed texts through the file search, the completions and
// the snippet search (see search_text_checks.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "qor/qor_app.h"
#include "search_text_checks.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::search_text_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "search text check: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
