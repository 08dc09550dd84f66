// libFuzzer target: arbitrary bytes through one code tokeniser, chosen by
// QOR_TOKENISER (0 JavaScript, 1 JSON, 2 coll, 3 expressions, 4 Lua, 5 C
// family); see tokeniser_checks.h for what must hold.
#include <cstdio>
#include <cstdlib>

#include "tokeniser_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::tokeniser_check(QOR_TOKENISER, data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "tokeniser: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
