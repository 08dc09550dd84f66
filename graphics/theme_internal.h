// What the theme colour table, the style defaults and the theme files share.
// Internal to the library.
#pragma once

#include "qor/qor.h"

namespace qor::graphics {

// 3 or 4 numbers: a colour as a theme or style-defaults file may hold it.
bool colour_numbers(long ac, const atom *av);

// The first listed theme (syntax false) or syntax colour set (syntax true)
// of that name: its folder and file name. false when none is listed.
bool theme_list_find(bool syntax, symbol *name, t_path *path, symbol **filename);

}  // namespace qor::graphics
