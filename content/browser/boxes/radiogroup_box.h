// "radiogroup": a column of "size" items, round buttons of which one is
// chosen ("itemtype" 0, "value" the chosen item's index) or check boxes
// ("itemtype" 1, "value" one bit per item, the first item the lowest bit).
// The file browser's option switches are one check box of this class.
#pragma once

#include "qor/qor.h"

extern "C" {
// Registers "radiogroup" in "box".
void radiogroup_initclass(void);
}
