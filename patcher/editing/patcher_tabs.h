// Subpatchers shown on tabs: the tab record class and the patcher's tab
// attributes ("showontab", "showrootpatcherontab", "taborientation").
#pragma once

#include "qor/qor.h"

extern "C" {

// Registers "patchertabimpl" in "nobox" (once).
void patchertabimpl_initclass(void);

}  // extern "C"

// The patcher's tab list: its "patchertabimpl" records in tab order, or null
// when it shows no tabs. Read through the patcher's extension, so callers
// outside the patcher layer need nothing of it but this header.
inline t_linklist *jpatcher_get_tablist(object *patcher) {
    object *list = nullptr;
    if (!patcher || object_obex_lookup(patcher, gensym("##tablist##"), &list) != 0) return nullptr;
    return reinterpret_cast<t_linklist *>(list);
}
