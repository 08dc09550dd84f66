// The patcher's loadbang messages ("loadbang", "closebang" and the queue of
// the next loadbang), added to the class "jpatcher" when it registers.
#pragma once

#include "qor/qor_types.h"

namespace qor::patcher {

void jpatcher_register_loadbang(qorclass *c);

}  // namespace qor::patcher
