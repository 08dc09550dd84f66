// "rslider": a horizontal range of two whole numbers from 0 to 127, the low
// and the high end, drawn as a bar in "fgcolor" within a frame in
// "bordercolor" over "bgcolor". The file browser's duration range is one.
#pragma once

#include "qor/qor.h"

extern "C" {
// Registers "rslider" in "box".
void rslider_initclass(void);
}
