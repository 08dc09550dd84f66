// Helpers shared by the file type, format, kind and file reference code.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/foundation/utilities.h"
#include "qor/qor_types.h"

namespace qor::files {

using qor::kernel::fourcc;

// The code's four characters, blanks kept.
std::string fourcc_text(t_fourcc type);

// A text with A to Z turned into a to z and nothing else changed.
std::string lower_ascii(const char *text);

// Reads up to size leading bytes of the file at a native path into buffer,
// with a plain POSIX open and read. The number of bytes read, or -1 when the
// file cannot be opened or is no regular file; *filesize (may be null) gets
// its size.
long read_leading_bytes(const char *native, unsigned char *buffer, long size, std::int64_t *filesize);

// The type of a package (a folder whose suffix is registered as a package
// suffix) from its name: the type registered for the suffix, else the
// package's own type. 0 for a name that is no package name.
t_fourcc package_type_by_name(const char *name);

// The type and creator codes stored with the item at a native path (user
// extended attributes); false when none are stored. *unsupported, when
// given, tells whether the item's file system keeps no such attributes.
bool stored_type_and_creator(const char *native, t_fourcc *type, t_fourcc *creator, bool *unsupported = nullptr);
// Stores (or, for 0, removes) the codes with the item. False on failure.
bool store_type_and_creator(const char *native, t_fourcc type, t_fourcc creator);

}  // namespace qor::files
