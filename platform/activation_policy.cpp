/*
 * Holds one process-wide policy in an atomic, so threads may set and read it without a lock; the
 * numbered C functions go through the typed pair.
 */
#include "platform/activation_policy.h"

#include "platform/desktop.h"

#include <atomic>

namespace qor::platform {

namespace {
std::atomic<activation_policy> g_policy{activation_policy::regular};
}

void set_activation_policy(activation_policy policy) { g_policy.store(policy); }
activation_policy current_activation_policy() { return g_policy.load(); }

}  // namespace qor::platform

extern "C" {

// 0 regular, 1 accessory; any other number the prohibited policy.
void cocoa_utils_setactivationpolicy(long policy) {
    using qor::platform::activation_policy;
    // Negative numbers count as other too: setting -1 reads back as 2.
    qor::platform::set_activation_policy(policy == 0   ? activation_policy::regular
                                         : policy == 1 ? activation_policy::accessory
                                                       : activation_policy::prohibited);
}

// The cast relies on the enumerators' explicit values matching the setter's numbers.
long cocoa_utils_getactivationpolicy(void) { return static_cast<long>(qor::platform::current_activation_policy()); }

}  // extern "C"
