// The count of attribute changes for a test's copy of the drawing layer,
// whose styles and theme colours tell it of their changes; the library's
// own count is not reachable from a copy.
#include <atomic>

#include "kernel/model/attribute_epoch.h"

namespace qor::kernel {

namespace {
std::atomic<std::uint64_t> g_epoch{1};
}

std::uint64_t attribute_epoch() { return g_epoch.load(std::memory_order_acquire); }
void attribute_values_changed() { g_epoch.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace qor::kernel
