// The search entry points that are not exported (the exported ones are in
// qor/qor_search.h).
#pragma once

#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_search.h"

struct t_db_result;

namespace qor::content {

// A search of plain words only, answered from the index's folded texts: the
// words, and the statement's head and tail around the condition on the rows
// that hold them.
struct file_search_words {
    std::vector<std::string> words;
    std::string head, tail;
};
// The statement of the file search for a text, its normalised text and its
// element lists; empty when the text compiles to no condition. words, when
// given, is filled for a search of plain words only.
std::string file_search_statement(const char *text, std::string &optimized, t_dictionary *elements,
                                  file_search_words *words = nullptr);
// A completion text split at its commas: the earlier pieces prepared as one
// filter text (with the last word after it) and the last word, trimmed and
// lowered; false when the text has no piece.
bool completion_split(const char *text, std::string &filter, std::string &word);
// The statement of a file-name (mode 0) or tag (mode 1) completion of a
// text; empty for another mode or a text without a piece.
std::string autocomplete_statement(long mode, const char *text);
// The statement of a snippet search by id (when not 0) or by text; empty
// without either.
std::string snippets_statement(t_atom_long id, const char *text, long exact);
// Appends "sqlresult": one dictionary per row, column name to cell text.
void db_result_to_dictionary(t_db_result *result, t_dictionary *d);
// Collection names matching a completion word: "sqlresult" gets
// "collections", "hollowmere" and "packages". Answers 1.
long unibrowser_search_autocomplete_collections(const std::string &prepared, t_dictionary *result);
// Opens the file browser (mode 1) or the documentation at a search, on the
// main thread; -1 for a missing text.
long unibrowser_openwithsearchstring(const char *text, long mode);
// The deferred half: makes a "unibrowser" with the address and the section.
void unibrowser_search_openbrowser(object *x, symbol *section, long argc, atom *argv);
// The object of the day: "name" and "description"; the statement's result.
long unibrowser_search_ootd(t_dictionary *result);
// Registers the search's names and the object of the day, and starts the
// file index in the editor.
void unibrowser_search_initclass();

}  // namespace qor::content
