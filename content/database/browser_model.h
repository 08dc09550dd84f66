// The query model of the file browser: runs a category owner's statements on
// the file index, hands each row to the owner, and answers the browser with
// the kept rows ("displayresults"). One model serves every browser.
#pragma once

#include "qor/qor.h"

extern "C" {
void browsermodel_initclass(void);
}

namespace qor::content {

// The shared model, made on first use.
object *browsermodel_get();
// Frees the shared model (at exit, and in tests).
void browsermodel_release();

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
