// The names that the save-by-name field's clients propose: a snippet's when
// the selection is saved as one, a project copy's when a project is duplicated.
#pragma once

#include <cstddef>
#include <functional>

namespace qor::content {

// "snippet-", the class name of the selection's first object with any
// folder separator or control character replaced by "_", then the serial
// in three or more digits; cut to size - 1 characters, so it never leaves the
// snippets folder nor the buffer.
void favoritesave_proposal(char *out, std::size_t size, const char *classname, long serial);

// The tries of a free copy name before giving up.
constexpr long kProjectCopyTries = 10000;

// The first of "<name> Copy", "<name> Copy 1", "<name> Copy 2" ... (each cut
// to 255 characters) that is not taken, into out (size bytes); false and an
// empty text when none of the first kProjectCopyTries is free.
bool projectsave_copyname(char *out, std::size_t size, const char *name,
                          const std::function<bool(const char *candidate)> &taken);

}  // namespace qor::content
