// A fixture external that the build cuts short: its constant table puts its
// writable data (with zeroed storage after it) far into the file, past the
// first page that the cut keeps.
#include "qor/qor.h"

namespace {

const char g_table[64 * 1024] = {1};
long g_count = 0;
char g_zeroed[256];

}  // namespace

extern "C" __attribute__((visibility("default"))) void ext_main(void *) {
    g_count += g_table[g_count] + g_zeroed[g_count];
    post("qe_truncated: loaded %ld", g_count);
}
