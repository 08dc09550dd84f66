// The toolkit as the tests start it: their own session is up before anything
// asks, unless a test says the toolkit cannot start.
#include "platform/desktop_components.h"

namespace qor::test {
bool g_toolkit_started = true;
}  // namespace qor::test

namespace qor::platform {

bool ensure_toolkit() { return qor::test::g_toolkit_started; }

}  // namespace qor::platform
