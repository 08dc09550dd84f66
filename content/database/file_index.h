// The file index: until the object database exists, an in-memory SQL
// database with its "_things" and "_environment" tables answers the search
// statements. One row per visible file of the search path's folders and one
// "object" row per class registered in "box". Only statements that read are
// run. The db_ calls read its results.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qor/qor.h"

struct t_db_result;

// 0 and a new result (the caller frees it with db_result_free) when the
// statement ran; -1 before the index is first built; 1 when the statement
// was refused (it does not only read, or it does not compile).
long qordb_query_direct(t_db_result **result, const char *sql);
long db_result_numrecords(t_db_result *result);
long db_result_numfields(t_db_result *result);
const char *db_result_fieldname(t_db_result *result, long column);
const char *db_result_string(t_db_result *result, long row, long column);
long db_result_long(t_db_result *result, long row, long column);
void db_result_free(t_db_result *result);
// The text with its single quotes doubled in *out; 1 when *out is a new
// block that the caller frees with sysmem_freeptr, 0 when it is the text.
long qordb_escape_singlequotes(const char *text, char **out);

namespace qor::content {

// One folder to index: its path id, and whether it holds the application's
// own content.
struct index_folder {
    t_path path = 0;
    bool factory = false;
};

// Builds the index over these folders and these object classes on the
// calling thread and puts it in place of the one before; 0 on success.
// rows are further rows given whole, column name to text (the harvesting of
// tags, descriptions and snippets belongs to the object database).
using index_row = std::vector<std::pair<std::string, std::string>>;
long file_index_build(const std::vector<index_folder> &folders, const std::vector<std::string> &classes,
                      const std::vector<index_row> &rows = {});
// The searched texts of one row, lower-cased in ASCII only (as LIKE
// compares); a NULL column is empty.
struct index_texts {
    std::string_view filename, name, tags, desc;
};
// The statement head + "_id IN (...)" + tail, the list naming the rows the
// keep test picks; returns as qordb_query_direct does. The test reads texts
// kept at build time, so no pattern is run over every row and nothing from
// outside is put in the list.
long file_index_select(t_db_result **result, const std::function<bool(const index_texts &)> &keep,
                       const std::string &head, const std::string &tail);
// Runs one reading statement as qordb_query_direct does, handing each row's
// texts (null for NULL) to row as it is read instead of keeping them: they
// last until row returns. row may run other statements on the index. On a
// failure after the first rows, the rows given stay given.
long file_index_each(const char *sql, const std::function<void(long fields, const char *const *values)> &row);
// Takes the index away: the statements answer -1 again.
void file_index_clear();
// The names of the classes registered in "box".
std::vector<std::string> file_index_box_classes();
// The search path's folders, each marked factory when it lies in the
// application's own folders.
std::vector<index_folder> file_index_searchpath_folders();
// Starts building the index from the search path on a thread of its own, and
// rebuilding it when a folder of the search path changes.
void file_index_start();
// Stops the rebuilding and takes the index away.
void file_index_stop();
// Puts the index's database table in place of the one before (once).
void file_index_install_table();
// The number of completed builds.
long file_index_buildcount();
// Changes whenever an index is put in place or taken away: while it stays
// the same, a statement reads the same rows (an index in place is never
// written to).
long file_index_generation();
// The listener that notifies "update" on the main thread after each build.
object *file_index_listener();

}  // namespace qor::content
