// What a patcher's notify method acts on, for the servers it attaches to.
#pragma once

#include "qor/qor_types.h"

namespace qor::patcher {

// Tells the registry that the patcher p, attached to server, takes from it
// only the notices its notify method acts on (it lets every other go first
// thing, whoever sends it). Nothing for an object that is not a patcher.
void patcher_attach_takes(object *p, object *server);

}  // namespace qor::patcher
