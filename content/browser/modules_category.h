// The module categories of the file browser: "Modules" (the clippings and
// snippets of every package but the application's own, in a tree of
// packages and folders) and one category per package that brings clippings
// or snippets, with a command and a toolbar button of its own.
#pragma once

#include <string>

#include "qor/qor.h"

extern "C" {
void modules_categoryowner_initclass(void);
void singlemod_categoryowner_initclass(void);
object *modules_categoryowner_new(symbol *command, symbol *classnamespace);
object *singlemod_categoryowner_new(symbol *package, symbol *classnamespace);
// Files the per-package categories of the packages known now.
void singlemod_categoryowner_startup(void);
void singlemod_categoryowner_maketoolbaritem(symbol *package, symbol *icon);
}

namespace qor::content {

// The name a module file shows under: after the package's module prefix
// (when it has one and the name holds it), up to its last dot. Sets
// stripped when the prefix was taken off.
std::string module_displayname(const char *filename, symbol *package, bool *stripped);
// The folder of a module: the text after the last "/" of its path (empty
// when there is none).
std::string module_folder(const char *path);
// The icon file a package's toolbar button looks for.
std::string singlemod_toolbar_iconfile(symbol *package, symbol *icon);

}  // namespace qor::content
