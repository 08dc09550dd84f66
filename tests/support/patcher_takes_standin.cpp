// The copies of the parameter hub compiled into the tests cannot reach the
// registry's record of what a client takes, which the library keeps to
// itself: here the patcher a copy attaches to its hub hears everything the
// hub sends, as a client that declared nothing does.
#include "patcher/model/patcher_notices.h"

namespace qor::patcher {

void patcher_attach_takes(object *, object *) {}

}  // namespace qor::patcher
