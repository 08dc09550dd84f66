// The event reporter's class, made at start-up.
#pragma once

namespace qor::kernel {

// Makes the box class "eventreporter" and registers it.
void eventreporter_init();

}  // namespace qor::kernel
