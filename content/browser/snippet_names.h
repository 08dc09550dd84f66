// The name proposed when the selection is saved as a snippet.
#pragma once

#include <cstddef>

namespace qor::content {

// "snippet-", the class name of the selection's first object with any
// folder separator or control character replaced by "_", then the serial
// in three or more digits; cut to size - 1 characters, so it never leaves the
// snippets folder nor the buffer.
void favoritesave_proposal(char *out, std::size_t size, const char *classname, long serial);

}  // namespace qor::content
