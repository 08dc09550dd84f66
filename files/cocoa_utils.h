// Desktop calendar and file helpers that the path layer and the kernel share.
#pragma once

namespace qor::files {

// The first weekday of the user's current calendar: 1 Sunday ... 7 Saturday.
int cocoa_utils_getfirstweekday();

}  // namespace qor::files
