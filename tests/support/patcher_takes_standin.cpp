// The parameter hub's own code linked into a test program cannot reach the
// registry's record of what a client takes, which the library keeps to
// itself: here the patcher such a hub is attached to hears everything the
// hub sends, as a client that declared nothing does.
#include "patcher/model/patcher_notices.h"

namespace qor::patcher {

void patcher_attach_takes(object *, object *) {}

}  // namespace qor::patcher
