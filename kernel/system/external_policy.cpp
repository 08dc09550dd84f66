// The loader's table of the application's answers about bundles.
#include "kernel/system/external_policy.h"

namespace qor::kernel {
namespace {

external_policy g_policy;

}  // namespace

void external_policy_set(const external_policy &policy) { g_policy = policy; }
const external_policy &external_policy_get() { return g_policy; }

}  // namespace qor::kernel
