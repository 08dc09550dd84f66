/*
 * Asks the platform layer for the date locale's first weekday.
 */
#include "files/cocoa_utils.h"

#include "platform/time.h"

namespace qor::files {

int cocoa_utils_getfirstweekday() { return platform::first_weekday(platform::date_locale()); }

}  // namespace qor::files
