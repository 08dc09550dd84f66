// The Tresk-file categories (signal and matrix patchers of the code-
// generating language) and the plug-in category of the file browser.
#pragma once

#include <string>

#include "qor/qor.h"

extern "C" {
void query_categoryowner_initclass(void);
void plugin_categoryowner_initclass(void);
}

namespace qor::content {

// The file name a plug-in row carries: its path, a "/" unless the path
// already ends with one, then its name inside a plug-in pseudo-folder
// ("Yorv_VST:/" and the like) or its file name elsewhere.
std::string plugin_row_filename(const char *path, const char *name, const char *filename);
// The condition of a type-description tab ("AND _typedesc IS '...'").
std::string plugin_typedesc_condition(symbol *typedesc);

}  // namespace qor::content
