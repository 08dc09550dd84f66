// The program's own fonts: font files in folders of the program (the
// support folder's and the packages' "fonts" folders) registered with
// fontconfig and with the toolkit's typeface list, so that text, font
// matching and the font panel find their families by name.
#pragma once

#include <string>

namespace qor::platform {

// Registers every font file of the folder and of the folders inside it,
// once per folder for the run. False when the folder is not there or was
// registered already (itself or a folder holding it).
bool app_fonts_add_folder(const std::string &folder);

// Changes each time fonts are registered: a cache of the installed families
// made under another number is out of date.
unsigned app_fonts_generation();

// fontconfig's configuration and caches are given back when the program
// ends; call before using fontconfig.
void fontconfig_in_use();

}  // namespace qor::platform
