// Path names inside the file layer: the test for a single name that is about
// to be joined onto a folder; cutting texts to size comes from the kernel.
#pragma once

#include <cstddef>

#include "kernel/foundation/text_fit.h"

namespace qor::files {

// '/', ':' and the backslash separate the components of every path name.
inline bool is_path_separator(char c) { return c == '/' || c == ':' || c == '\\'; }

// True when name is one file or folder name that can be joined onto a folder:
// not null, not empty, not "." or "..", no '/', ':' or backslash, at most 511
// characters. When it is not and caller is given, posts the error
// "<caller>: <name> is not a single name".
bool path_name_is_single(const char *name, const char *caller = nullptr);

using qor::kernel::copy_cut;
using qor::kernel::utf8_cut_length;

}  // namespace qor::files
