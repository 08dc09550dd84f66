// libFuzzer target: arbitrary bytes through the interface definition reader
// and the shortcut parser (see interface_checks.h for what must hold).
#include <cstdio>
#include <cstdlib>

#include "interface_checks.h"
#include "qor/qor_app.h"
#include "quiet_core_table.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    static qor::test::quiet_qorcore_interface quiet;
    qorcore_set_interface(&quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::interface_check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "interface definition: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
