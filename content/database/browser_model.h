// The query model of the file browser: runs a category owner's statements on
// the file index, hands each row to the owner, and answers the browser with
// the kept rows ("displayresults"). One model serves every browser.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qor/qor.h"

extern "C" {
void browsermodel_initclass(void);
}

namespace qor::content {

// The shared model, made on first use.
object *browsermodel_get();
// Frees the shared model (at exit, and in tests).
void browsermodel_release();

// The rows a query kept, for a browser that takes them whole ("displayrows",
// a direct method given a `result_rows_ptr *`) instead of a result list: a
// row is its texts, its kind and the owner's metadata, and its result
// dictionary is made only when something asks for that row's dictionary
// (then kept with the rows). Main thread only.
class result_rows {
public:
    result_rows() = default;
    result_rows(const result_rows &) = delete;
    result_rows &operator=(const result_rows &) = delete;
    ~result_rows();

    // Takes the metadata (may be null); a null text is kept as empty.
    void add(const char *filename, symbol *kind, const char *displayname, t_dictionary *metadata);
    long size() const { return static_cast<long>(rows_.size()); }
    // The row's texts, or null outside the rows.
    const char *filename(long row) const { return in(row) ? text_.data() + rows_[index(row)].filename : nullptr; }
    const char *displayname(long row) const {
        return in(row) ? text_.data() + rows_[index(row)].displayname : nullptr;
    }
    // The row's result dictionary ("filename", "kind", "displayname" and the
    // metadata), owned by the rows; null outside them.
    t_dictionary *dictionary(long row);
    // Moves the rows' result dictionaries into a result list's atoms (the
    // rows keep nothing then).
    std::vector<atom> release_dictionaries();

private:
    struct row_record {
        std::uint32_t filename = 0, displayname = 0;  // offsets into text_
        symbol *kind = nullptr;
        t_dictionary *metadata = nullptr;  // owned until its dictionary is made
        t_dictionary *made = nullptr;      // owned
    };
    bool in(long row) const { return row >= 0 && row < size(); }
    static std::size_t index(long row) { return static_cast<std::size_t>(row); }
    std::vector<row_record> rows_;
    std::string text_;
};
using result_rows_ptr = std::shared_ptr<result_rows>;

// The owner messages the model calls, as the owners define them.
using owner_finalize_fn = void (*)(object *owner, long phase);
using owner_basequery_fn = void (*)(object *owner, long index, const char **statement);
using owner_baseresult_fn = void (*)(object *owner, long index, long row, long fields, const char **values);
using owner_query_fn = void (*)(object *owner, symbol *text, t_dictionary *extra, const char **statement);
using owner_results_fn = void (*)(object *owner, long *count, long *fields);
using owner_nthresult_fn = void (*)(object *owner, long row, const char **values);
using owner_filter_fn = void (*)(object *owner, long row, long fields, const char **values, t_dictionary *extra,
                                 const char **displayname, char *skip, t_dictionary **metadata, symbol **kind);

}  // namespace qor::content
