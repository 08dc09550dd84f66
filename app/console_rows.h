// Console rows as the terminal sees them while no console window shows
// them: each row is one line, "error: ", "warning: " or "bug: " first for
// those kinds, then (in the program) the name it was posted under and ": "
// when it has one, then the text.
#pragma once

#include <string>

#include "qor/qor.h"

namespace qor::app {

// The line of a row, with its line feed; named: with the post name.
std::string row_line(long kind, symbol *postname, const char *text, bool named);
// Appends that line to lines.
void append_row_line(std::string &lines, long kind, symbol *postname, const char *text, bool named);

// Writes rows to the terminal in their order: in the program plain rows to
// standard output and the others to standard error, in a host every row to
// standard error. Consecutive lines for the same stream go out in one write.
void terminal_write(const t_postrow *const *rows, size_t count);
// Writes one post that has no row (no console exists).
void terminal_write_post(symbol *postname, long kind, const char *text);

// Counts an error post; how many there have been.
void console_count_error();
long console_error_count();

}  // namespace qor::app
