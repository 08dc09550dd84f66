/* Searches of the file browser over the object database. Search texts are
   search expressions: blank-separated words and field:value terms (kind:,
   tag:, name:, path:, before:, after:, package:, collection:, recent:,
   lastadded:, factory:), joined by AND, OR and NOT and grouped in
   parentheses. Results are added to a dictionary the caller owns; nothing is
   added when a search fails. */
#ifndef QOR_SEARCH_H
#define QOR_SEARCH_H

#include "qor_export.h"
#include "qor_types.h"

QOR_BEGIN_C

/* The files and objects the text finds: "sqlresult" (an array of one
   dictionary per row, column name to text), "optimized" (the normalised
   text) and "elements" (the words by field). 0, or -1. */
QOR_API long unibrowser_search_dosearch(const char *text, t_dictionary *result);
/* Completion of what is being typed: mode 0 file names, 1 tags, 2 collection
   names. 0 on success, 1 for mode 2, -1 otherwise. */
QOR_API long unibrowser_search_autocomplete_dosearch(long mode, const char *text, t_dictionary *result);
/* The snippets of row id (when non-zero) or matching text (by name and
   references, or exactly with exact non-zero), each file name to its info
   dictionary. 0 when one was added, else -1. */
QOR_API long unibrowser_search_snippets_dosearch(t_atom_long id, const char *text, t_dictionary *result, long exact);
/* A new info dictionary of the snippet file of that name, or null. */
QOR_API t_dictionary *unibrowser_search_getsnippetdictionary(const char *name);
/* "factory", "collections" and "packages": all collections. Always -1 (the
   dictionary is the answer). */
QOR_API long unibrowser_search_collection_getall(t_dictionary *result);

QOR_END_C

#endif
