// The libFuzzer target: arbitrary bytes read as remote-object messages (see
// remote_message_checks.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "qor/qor.h"
#include "qor/qor_app.h"
#include "remote_message_checks.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::remote_message_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "remote message: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
