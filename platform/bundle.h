// External bundles on Linux: a folder NAME.qbo holding the shared library
// NAME.qbo/NAME.so and its information NAME.qbo/Info.json. Stands in for
// the desktop's bundle loader and its executable-architecture query.
#pragma once

#include <string>

namespace qor::platform {

// The native path of the bundle's shared library: the bundle's base name
// (its own name without the suffix) with ".so", inside the bundle.
std::string bundle_executable_path(const std::string &bundle);

// Whether the shared library at the path is an ELF object built for the
// machine this program runs on (class, byte order and machine of its
// header); false when it cannot be read or is no ELF object.
bool executable_matches_machine(const std::string &library);

// Whether someone other than the user may have put or changed the bundle:
// its folder or its library belongs to neither the user nor root, or its
// group or others may write to it. Also true when either cannot be read.
bool bundle_changeable_by_others(const std::string &bundle, const std::string &library);

// The library loaded with every symbol bound at once (so that a missing
// symbol fails the load rather than a later call); null with the loader's
// description of the failure in error. A truncated library (one whose
// loadable segments reach past the end of its file) is refused before the
// loader sees it.
void *bundle_load(const std::string &library, std::string &error);

// The native path of the file of the bundle's resource folder
// ("Contents/Resources" inside the bundle folder), or empty when there is no
// such file.
std::string bundle_resource_path(const std::string &bundle, const std::string &file);

// The address of an exported function of a loaded library, or null.
void *bundle_function(void *handle, const char *name);

}  // namespace qor::platform
