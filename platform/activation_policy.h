// The desktop's activation policy of the process. The accessory policy means
// no taskbar entry: windows made from then on carry the toolkit's
// skip-taskbar style. Nothing else changes on this platform.
#pragma once

namespace qor::platform {

enum class activation_policy { regular = 0, accessory = 1 };

void set_activation_policy(activation_policy policy);
activation_policy current_activation_policy();

}  // namespace qor::platform
