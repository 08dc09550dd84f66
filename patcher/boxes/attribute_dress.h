// How the inspector presents a class's attribute: label and category
// (translated), style, enumerated values, default and the marks that say
// whether and how it is saved and shown.
#pragma once

#include <vector>

#include "qor/qor_types.h"

namespace qor::patcher {

enum attribute_mark : unsigned {
    ATTR_MARK_SAVE = 1,
    ATTR_MARK_SELFSAVE = 2,
    ATTR_MARK_INVISIBLE = 4,
    ATTR_MARK_BASIC = 8,
    ATTR_MARK_PAINT = 16
};

struct attribute_presentation {
    const char *label = nullptr;
    const char *category = nullptr;
    const char *style = nullptr;
    std::vector<const char *> enumvals;
    const char *def = nullptr;      // the "default" attribute-attribute, parsed
    const char *defname = nullptr;  // "defaultname" instead
    unsigned marks = 0;
};

// Adds the presentation to the class's attribute of that name.
void dress_attribute(qorclass *c, const char *name, const attribute_presentation &d);

}  // namespace qor::patcher
