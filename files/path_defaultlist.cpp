// The default list as far as id 0 needs it: its first folder.
#include <atomic>

#include "files/path_table.h"

namespace qor::files {
namespace {

std::atomic<t_path> g_default_first{0};

}  // namespace

void path_defaultlist_set(t_path path) { g_default_first.store(path, std::memory_order_release); }

t_path path_defaultlist_first() { return g_default_first.load(std::memory_order_acquire); }

}  // namespace qor::files
