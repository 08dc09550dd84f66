// S("name"): the symbol of a name written in the source, for code that
// looks up or sends by a fixed name.
#pragma once

#include "qor/qor_symbols.h"

inline symbol *S(const char *text) { return gensym(text); }
