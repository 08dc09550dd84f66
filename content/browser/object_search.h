// "objectsearch": the controller of an object search field's result list. It
// answers the list's "results_" questions with three placeholder rows built
// from the current search text, and refreshes the list when told a new text.
#pragma once

#include "qor/qor.h"

extern "C" {
// Registers "objectsearch" in "nobox".
void objectsearch_initclass(void);
}
