// Console rows as the terminal and the log see them, until the console window
// exists: each row is one line, "error: " or "warning: " first for those
// kinds, then (in the program) the name of the object that posted it and ": "
// when it has one, then the text.
#pragma once

#include <string>

#include "qor/qor_types.h"

namespace qor::app {

// The name a row is posted under: what the object answers to "postname",
// else its class name; null for no object.
symbol *source_name(object *x);

// The line of a row, with its line feed; named: with its source's name.
std::string row_line(object *x, long kind, const char *text, bool named);

// Writes the row to the terminal and its text to the log at the level of its
// kind; any thread.
void console_row(object *x, long kind, const char *text);

// How many error rows have been written so far.
long console_error_count();

}  // namespace qor::app
