// The desktop's activation policy of the process. The accessory policy means
// no taskbar entry: windows made from then on carry the toolkit's
// skip-taskbar style. Nothing else changes on this platform.
// cocoa_utils_setactivationpolicy and cocoa_utils_getactivationpolicy
// (platform/desktop.h) set and read it by number.
#pragma once

namespace qor::platform {

enum class activation_policy { regular = 0, accessory = 1, prohibited = 2 };

void set_activation_policy(activation_policy policy);
activation_policy current_activation_policy();

}  // namespace qor::platform
