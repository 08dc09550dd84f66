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

// The toolkit lists the system's fonts once, at the first text it lays out
// or font it looks up: it walks the system's font folders and reads
// fontconfig's configuration and cache (a few milliseconds; a font file
// fontconfig has not listed is opened). A program about to show windows
// starts that list on a thread of its own as it starts up, so that the list
// is made while the library starts; app_fonts_ready() waits for it, and must
// be called before the toolkit's fonts are used: the list is the toolkit's
// unguarded singleton. Once only; nothing where it was never started.
void app_fonts_prepare();
void app_fonts_ready();

// fontconfig's configuration and caches are given back when the program
// ends; call before using fontconfig.
void fontconfig_in_use();

}  // namespace qor::platform
