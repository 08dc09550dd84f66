// The Collections category of the file browser: one tab per collection,
// the files of the chosen one narrowed by the search text.
#pragma once

#include "qor/qor.h"

extern "C" {
void collections_categoryowner_initclass(void);
}

namespace qor::content {

// Whether a collection's file name passes the search text: it begins with
// the text, or (for texts of 3 characters or more) holds it; case ignored.
bool collections_name_matches(const char *name, const char *text);

}  // namespace qor::content
