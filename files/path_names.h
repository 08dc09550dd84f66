// Path names inside the file layer: the test for a single name that is about
// to be joined onto a folder, and cutting texts to size.
#pragma once

#include <cstddef>

namespace qor::files {

// True when name is one file or folder name that can be joined onto a folder:
// not null, not empty, not "." or "..", no '/', ':' or backslash, at most 511
// characters. When it is not and caller is given, posts the error
// "<caller>: <name> is not a single name".
bool path_name_is_single(const char *name, const char *caller = nullptr);

// The length of text cut to at most max bytes without splitting a UTF-8
// character (a character that does not fit is left out whole).
std::size_t utf8_cut_length(const char *text, std::size_t length, std::size_t max);

}  // namespace qor::files
