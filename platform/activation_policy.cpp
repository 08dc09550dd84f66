#include "platform/activation_policy.h"

#include <atomic>

namespace qor::platform {

namespace {
std::atomic<activation_policy> g_policy{activation_policy::regular};
}

void set_activation_policy(activation_policy policy) { g_policy.store(policy); }
activation_policy current_activation_policy() { return g_policy.load(); }

}  // namespace qor::platform
