// libFuzzer target: arbitrary bytes through the JSON reader, and what it
// reads through the writer and back (see json_roundtrip.h for what must
// hold).
#include <cstdio>
#include <cstdlib>

#include "json_roundtrip.h"
#include "qor/qor_app.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::json_roundtrip(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "JSON round trip: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
