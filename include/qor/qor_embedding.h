/* Native windows inside patcher views: the class "jglbox", with which a box
   places a window of its own in each view that shows it, to draw into with
   its own GPU code. */
#pragma once

#include "qor_export.h"

QOR_BEGIN_C

/* Registers "jglbox" in the "nobox" name space. */
QOR_API void jglbox_initclass(void);

QOR_END_C
