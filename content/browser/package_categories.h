// The categories of the packages Dwyn, Ombrix and Qor for Tarv in the file
// browser: each lists its package's clippings (and, for Qor for Tarv, its
// objects), by folder or tag.
#pragma once

#include "qor/qor.h"

extern "C" {
// Registers the three classes and their creator rows.
void package_categoryowners_initclass(void);
object *dwyn_categoryowner_new(symbol *key, symbol *classnamespace);
object *ombrix_categoryowner_new(symbol *key, symbol *classnamespace);
object *qorfortarv_categoryowner_new(symbol *key, symbol *classnamespace);
}
