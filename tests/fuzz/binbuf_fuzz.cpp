// libFuzzer target: arbitrary bytes through the binbuf and atom-buffer text
// readers, the text form and back, and evaluation (see binbuf_roundtrip.h for
// what must hold).
#include <cstdio>
#include <cstdlib>

#include "binbuf_roundtrip.h"
#include "qor/qor_app.h"
#include "quiet_core_table.h"

namespace {

// Evaluating arbitrary text posts an error for nearly every input: the
// console stays silent so that the run spends its time on the readers.
class silent_console : public qor::test::quiet_qorcore_interface {
public:
    void object_poststring(object *, long, long, const char *) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    static silent_console console;
    qorcore_set_interface(&console);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::binbuf_roundtrip(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "binbuf round trip: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
