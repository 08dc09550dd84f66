// The package services the menus need: the folders of one name in the
// application and its enabled packages, and a copy of the package table.
// Package discovery is not written yet: until it is, the table is the
// dictionary bound to "##qor_packages##" (package name to its information:
// "name", "vol", "enable", "homepatcher", "package_extra" ...), and without
// one only the application's own folders are listed.
#pragma once

#include <vector>

#include "qor/qor.h"

namespace qor::app {

// The package table (borrowed), or null.
t_dictionary *package_table();

// The folders named name: first, with a positive extra, the application's
// own (the support folder for "."), then the subfolder name of every enabled
// package with a folder, each once. Empty in safe mode, with the target flag
// of an editor without its object database, or before there is a table and
// no own folder was asked for.
std::vector<t_path> packages_createsubpathlist_ext(const char *name, t_atom_long extra);

// A copy of the package table that the caller frees, or null when there is
// none.
t_dictionary *packages_cloneinfo();

}  // namespace qor::app
