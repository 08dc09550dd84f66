// "results": the list box of the file browser that asks its controller for
// everything it shows (see results_box.cpp).
#pragma once

#include "qor/qor.h"

extern "C" {
void results_initclass(void);
}
