// Interface texts looked up by group and key, from "qorelements.json" in the
// "interfaces" folder; a missing file, group or key leaves the key's text.
#pragma once

#include "qor/qor_types.h"

extern "C" {

// Reads the table at start-up, when the "interfaces" folder is found.
void localize_init(void);
// Reads the groups of a file: the dictionary reader's answer.
long localize_interface_fromjsonfile(const char *filename, t_path path);
// One group: "class" and its "elements" ("id" and "label"); replaces an
// earlier group of that name. Answers 0.
long localize_class_fromdictionary(t_dictionary *group);
// The text of the key in the group: 0, or -1 with the key's own text.
long localize_lookupstring(symbol *group, symbol *key, const char **text);
// Drops the table (the tests start again from nothing).
void localize_free(void);

}  // extern "C"
