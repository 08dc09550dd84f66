// The Tresk operator and Velk object categories of the file browser: the
// classes of a patcher's own class name space, by category.
#pragma once

#include "qor/qor.h"

extern "C" {
void internal_categoryowner_initclass(void);
// An owner for "browsetreskop_dsp", "browsetreskop_brz" or "browsevelk";
// null for any other key.
object *internal_categoryowner_new(symbol *key, symbol *classnamespace);
}
