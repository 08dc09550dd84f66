// The legacy font table's start-up and additions, and the import font scale
// the application receiver sets ("importfontscale").
#pragma once

#include "qor/qor.h"

extern "C" {

// Builds the number and name tables once.
void fontinfo_init(void);
// Adds a number and name, replacing entries of either.
void fontinfo_add(void *context, long number, const char *name);

}  // extern "C"

namespace qor::objects {

void fontinfo_setimportscale(double scale);

}  // namespace qor::objects
