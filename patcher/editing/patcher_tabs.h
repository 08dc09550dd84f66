// Subpatchers shown on tabs: the tab record class and the patcher's tab
// attributes ("showontab", "showrootpatcherontab", "taborientation").
#pragma once

extern "C" {

// Registers "patchertabimpl" in "nobox" (once).
void patchertabimpl_initclass(void);

}  // extern "C"
