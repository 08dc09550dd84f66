// libFuzzer target: arbitrary bytes through the legacy binary message file
// reader, from memory and from a file, and what it read written and read
// again (see binfile_roundtrip.h for what must hold).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "binfile_roundtrip.h"
#include "silent_kernel.h"

namespace {

std::string g_folder;
t_path g_path = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::start_silent_kernel();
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
