// libFuzzer target: arbitrary bytes through the legacy binary message file
// reader, from memory and from a file, and what it read written and read
// again (see binfile_roundtrip.h for what must hold).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "binfile_roundtrip.h"
#include "qor/qor_app.h"
#include "quiet_core_table.h"

namespace {

// Damaged files post an error for nearly every input: the console stays
// silent so that the run spends its time on the reader.
class silent_console : public qor::test::quiet_qorcore_interface {
public:
    void object_poststring(object *, long, long, const char *) override {}
};

std::string g_folder;
t_path g_path = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    static silent_console console;
    qorcore_set_interface(&console);
    char templ[] = "/tmp/binfile_fuzz.XXXXXX";
    if (!mkdtemp(templ)) std::abort();
    g_folder = templ;
    char name[QOR_FILENAME_CHARS];
    if (path_frompathname(templ, &g_path, name) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = qor::fuzz::binfile_roundtrip(data, size, g_folder, g_path);
    if (!failure.empty()) {
        std::fprintf(stderr, "binfile round trip: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
