// The standard folders of the system and their names.
#pragma once

#include "qor/qor_export.h"

QOR_BEGIN_C

// "Qor " and the major version number: the base name of the versioned user
// folders ("Qor 9"). Made once; the text lives as long as the process.
const char *path_userqorfolderbasename(void);
// The same name for the previous major version ("Qor 8").
const char *path_userqorfolderbasename_previousversion(void);

QOR_END_C
