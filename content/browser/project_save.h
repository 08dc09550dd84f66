// "projectsave", the save-by-name field's client that duplicates a project
// (made in "nobox" with the object to notify, the window frame or none, the
// toolbar command and the project).
#pragma once

#include <cstdint>

#include "qor/qor.h"

namespace qor::content {

// When a project's field last went away (milliseconds of
// favoritesave_now_ms); none opens within a second of it.
int64_t &projectsave_last_disappear();

}  // namespace qor::content

extern "C" {
void projectsave_initclass(void);
}
