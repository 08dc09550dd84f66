// The history of lines entered on command lines, shared by all of them and
// kept across runs in the simple preferences under "repl_history", newest
// first. Like a shell's history it is bounded: the newest kMostHistoryEntries
// entries of at most kMostHistoryBytes bytes each. Main thread.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "qor/qor.h"

namespace qor::editor::console {

constexpr std::size_t kMostHistoryEntries = 1000;
constexpr std::size_t kMostHistoryBytes = 2048;

// The entries, newest first.
const std::deque<std::string> &repl_history();
// Adds a line unless it equals the newest entry; true when it was added.
bool repl_history_add(const std::string &line);
bool repl_history_changed();
// Replaces the history with the entries of the dictionary's "repl_history"
// (string objects, symbols, floats as "%.4f", integers as "%lld").
void repl_history_read(t_dictionary *d);
// Stores every entry under "repl_history", replacing the key, and marks the
// history unchanged.
void repl_history_write(t_dictionary *d);
// Empties the history (for tests and a fresh start).
void repl_history_clear();

// The text cut to at most kMostHistoryBytes bytes, on a character boundary.
std::string repl_history_clipped(const std::string &line);

}  // namespace qor::editor::console
