// The file browser's query model: the base scan that lets an owner learn its
// tabs, and the query whose kept rows become the browser's results.
#include "content/database/browser_model.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "content/browser/category_owner.h"
#include "content/database/file_index.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::content {
namespace {

// A statement's rows as the index gave them, each cell's text ending in a
// zero byte in one block (kNull marks a NULL), row by row. An index in place
// is never written to, so the next run of the same statement on the same
// index hands these rows over instead of reading them again: a base scan at
// each opening, the query an opening repeats, a search text typed back. The
// owner still sees every row: what it makes of them (the collections it
// tests them against, its tabs, its filter's settings) may have changed
// since.
struct kept_rows {
    static constexpr std::size_t kNull = static_cast<std::size_t>(-1);
    long generation = 0;
    std::string statement;
    long fields = 0;
    long rows = 0;
    std::string text;
    std::vector<std::size_t> cells;
};
using kept_rows_ptr = std::shared_ptr<const kept_rows>;
// The statements used last, up to a few and a size.
constexpr std::size_t kKeptStatements = 8;
constexpr std::size_t kKeptBytes = std::size_t{32} << 20;

struct t_browsermodel {
    object ob;
    t_dictionary *query;    // a copy of the last query
    t_dictionary *results;  // the last result list, for a browser that takes one
    result_rows_ptr *rows;  // the last rows, for a browser that takes rows
    // Rows a query replaced, freed once the query's call is over: freeing
    // ten thousand rows is not what a query's caller waits for.
    std::vector<result_rows_ptr> *spent;
    void *reaper;
    std::vector<kept_rows_ptr> *kept;  // the last used first
};

qorclass *g_class = nullptr;
t_browsermodel *g_model = nullptr;

template <typename F>
F owner_method(object *owner, const char *name) {
    return qor::kernel::fn_cast<F>(zgetfn(owner, gensym(name)));
}

void browsermodel_reap(t_browsermodel *x) { x->spent->clear(); }

void browsermodel_free(t_browsermodel *x) {
    if (x->reaper) qelem_free(x->reaper);
    if (x->query) object_free(reinterpret_cast<object *>(x->query));
    if (x->results) object_release(reinterpret_cast<object *>(x->results));
    delete x->rows;
    delete x->spent;
    delete x->kept;
    x->kept = nullptr;
    x->reaper = nullptr;
    x->query = nullptr;
    x->results = nullptr;
    x->rows = nullptr;
    x->spent = nullptr;
}

t_browsermodel *browsermodel_new() {
    auto *x = static_cast<t_browsermodel *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->query = nullptr;
    x->results = nullptr;
    x->rows = new result_rows_ptr;
    x->spent = new std::vector<result_rows_ptr>;
    x->reaper = qelem_new(x, as_method(browsermodel_reap));
    x->kept = new std::vector<kept_rows_ptr>;
    return x;
}

// Runs one reading statement, handing each row to row(row index, fields,
// values): from the rows kept for it when the index is the one they were
// read from, else from the index (keeping them when the statement ran to its
// end). Returns as file_index_each does.
template <typename Row>
long run_kept_statement(t_browsermodel *x, const char *statement, Row &&row) {
    // Read before the statement runs: rows read from an index put in place
    // after this are kept under an older number, and never handed out.
    const long generation = file_index_generation();
    std::vector<kept_rows_ptr> &kept = *x->kept;
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [generation](const kept_rows_ptr &k) { return k->generation != generation; }),
               kept.end());
    const auto found = std::find_if(kept.begin(), kept.end(),
                                    [statement](const kept_rows_ptr &k) { return k->statement == statement; });
    if (found != kept.end()) {
        // Held here: the owner may run another statement from inside a row.
        const kept_rows_ptr rows = *found;
        std::rotate(kept.begin(), found, found + 1);
        std::vector<const char *> values(static_cast<std::size_t>(rows->fields > 0 ? rows->fields : 1), nullptr);
        const std::size_t *cell = rows->cells.data();
        for (long j = 0; j < rows->rows; ++j) {
            for (long c = 0; c < rows->fields; ++c, ++cell)
                values[static_cast<std::size_t>(c)] = *cell == kept_rows::kNull ? nullptr : rows->text.data() + *cell;
            row(j, rows->fields, values.data());
        }
        return 0;
    }
    auto read = std::make_shared<kept_rows>();
    read->generation = generation;
    read->statement = statement;
    long j = 0;
    const long rc = file_index_each(statement, [&](long fields, const char *const *values) {
        read->fields = fields;
        for (long c = 0; c < fields; ++c) {
            const char *v = values[c];
            if (!v) {
                read->cells.push_back(kept_rows::kNull);
                continue;
            }
            read->cells.push_back(read->text.size());
            read->text.append(v).push_back('\0');
        }
        ++read->rows;
        row(j++, fields, const_cast<const char **>(values));
    });
    if (rc != 0) return rc;
    kept.insert(kept.begin(), std::move(read));
    std::size_t bytes = 0, n = 0;
    for (; n < kept.size() && n < kKeptStatements; ++n) {
        bytes += kept[n]->text.size() + kept[n]->cells.size() * sizeof(std::size_t);
        if (n > 0 && bytes > kKeptBytes) break;
    }
    kept.resize(n);
    return 0;
}

void browsermodel_basequery(t_browsermodel *x, object *owner) {
    if (!owner) return;
    auto finalize = owner_method<owner_finalize_fn>(owner, "finalize");
    auto basequery = owner_method<owner_basequery_fn>(owner, "basequery");
    auto baseresult = owner_method<owner_baseresult_fn>(owner, "baseresult");
    if (finalize) finalize(owner, 0);
    if (basequery) {
        for (long i = 0;; ++i) {
            const char *statement = nullptr;
            basequery(owner, i, &statement);
            if (!statement) break;
            if (!baseresult) continue;
            // The rows go to the owner as they are read.
            run_kept_statement(x, statement, [owner, baseresult, i](long row, long fields, const char **values) {
                baseresult(owner, i, row, fields, values);
            });
        }
    }
    if (finalize) finalize(owner, 1);
}

void browsermodel_query(t_browsermodel *x, object *browser, object *owner, t_dictionary *query) {
    if (!owner || !query) return;
    // Rows still waiting for the queue (one that has not run since) go now:
    // at most one query's rows wait.
    x->spent->clear();
    // The copy stays this call's own until the rows are through: an owner or
    // a browser may start another query from inside this one (an index
    // update arriving while the rows are filtered).
    t_dictionary *copy = dictionary_clone(query);
    symbol *text = nullptr;
    if (dictionary_getsym(copy, gensym("text"), &text) != 0 || !text) text = gensym("");
    object *extra_object = nullptr;
    dictionary_getdictionary(copy, gensym("extra"), &extra_object);
    auto *extra = reinterpret_cast<t_dictionary *>(extra_object);

    // The methods were looked up when the owner was made: an owner without
    // them gets no query, never a call through a missing method.
    const categoryowner_methods &m = categoryowner_getmethods(owner);
    if (!m.query || !m.filter) {
        object_error(owner, "%s: a category owner needs \"query\" and \"filter\"", object_classname(owner)->name);
        object_free(reinterpret_cast<object *>(copy));
        return;
    }
    auto query_fn = qor::kernel::fn_cast<owner_query_fn>(m.query);
    auto filter_fn = qor::kernel::fn_cast<owner_filter_fn>(m.filter);
    auto nthresult_fn = qor::kernel::fn_cast<owner_nthresult_fn>(m.nthresult);

    auto kept = std::make_shared<result_rows>();
    // One row through the owner's filter; a kept row becomes a result.
    const auto filter_row = [&](long j, long fields, const char **values) {
        const char *displayname = nullptr;
        char skip = 0;
        t_dictionary *metadata = nullptr;
        symbol *kind = nullptr;
        filter_fn(owner, j, fields, values, extra, &displayname, &skip, &metadata, &kind);
        if (skip) {
            if (metadata) object_free(reinterpret_cast<object *>(metadata));
            return;
        }
        kept->add(fields > 0 ? values[0] : nullptr, kind, displayname, metadata);
    };

    const char *statement = nullptr;
    query_fn(owner, text, extra, &statement);
    if (statement) {
        // The rows are filtered as they are read; a statement that fails on
        // the way shows no rows, as one refused.
        const long rc = run_kept_statement(
            x, statement, [&](long j, long fields, const char **values) { filter_row(j, fields, values); });
        if (rc != 0) kept = std::make_shared<result_rows>();
    } else {
        if (!m.results || !m.nthresult) {
            object_error(owner, "%s: a category owner without a statement needs \"results\" and \"nthresult\"",
                         object_classname(owner)->name);
            object_free(reinterpret_cast<object *>(copy));
            return;
        }
        long rows = 0, fields = 0;
        qor::kernel::fn_cast<owner_results_fn>(m.results)(owner, &rows, &fields);
        if (rows < 0) rows = 0;
        if (fields < 0) fields = 0;
        std::vector<const char *> values(static_cast<size_t>(fields > 0 ? fields : 1), nullptr);
        for (long j = 0; j < rows; ++j) {
            std::fill(values.begin(), values.end(), nullptr);
            nthresult_fn(owner, j, values.data());
            filter_row(j, fields, values.data());
        }
    }

    if (x->query) object_free(reinterpret_cast<object *>(x->query));
    x->query = copy;
    if (x->results) object_release(reinterpret_cast<object *>(x->results));
    x->results = nullptr;
    if (*x->rows) {
        x->spent->push_back(std::move(*x->rows));
        qelem_set(x->reaper);
    }
    static symbol *const s_displayrows = gensym("displayrows");
    if (browser && zgetfn(browser, s_displayrows)) {
        *x->rows = kept;
        object_method(browser, s_displayrows, &kept);
        return;
    }
    // Any other browser is given the result list, every row a dictionary.
    const std::vector<atom> results = kept->release_dictionaries();
    t_dictionary *list = dictionary_new();
    dictionary_appendatoms(list, gensym("results"), static_cast<long>(results.size()), results.data());
    x->results = list;
    if (browser) object_method(browser, gensym("displayresults"), list);
}

}  // namespace

result_rows::~result_rows() {
    for (row_record &r : rows_) {
        if (r.made) object_free(reinterpret_cast<object *>(r.made));
        if (r.metadata) object_free(reinterpret_cast<object *>(r.metadata));
    }
}

void result_rows::add(const char *filename, symbol *kind, const char *displayname, t_dictionary *metadata) {
    row_record r;
    r.filename = static_cast<std::uint32_t>(text_.size());
    text_.append(filename ? filename : "").push_back('\0');
    r.displayname = static_cast<std::uint32_t>(text_.size());
    text_.append(displayname ? displayname : "").push_back('\0');
    r.kind = kind;
    r.metadata = metadata;
    rows_.push_back(r);
}

t_dictionary *result_rows::dictionary(long row) {
    if (!in(row)) return nullptr;
    row_record &r = rows_[index(row)];
    if (r.made) return r.made;
    static symbol *const s_filename = gensym("filename"), *const s_kind = gensym("kind"),
                         *const s_displayname = gensym("displayname"), *const s_metadata = gensym("metadata"),
                         *const s_empty = gensym("");
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, s_filename, gensym(text_.data() + r.filename));
    dictionary_appendsym(d, s_kind, r.kind ? r.kind : s_empty);
    dictionary_appendsym(d, s_displayname, gensym(text_.data() + r.displayname));
    if (r.metadata) dictionary_appenddictionary(d, s_metadata, reinterpret_cast<object *>(r.metadata));
    r.metadata = nullptr;
    r.made = d;
    return d;
}

std::vector<atom> result_rows::release_dictionaries() {
    std::vector<atom> out(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        atom_setobj(&out[i], dictionary(static_cast<long>(i)));
        rows_[i].made = nullptr;
    }
    return out;
}

object *browsermodel_get() {
    browsermodel_initclass();
    if (!g_model) g_model = browsermodel_new();
    return reinterpret_cast<object *>(g_model);
}

void browsermodel_release() {
    if (g_model) object_free(reinterpret_cast<object *>(g_model));
    g_model = nullptr;
}

}  // namespace qor::content

extern "C" void browsermodel_initclass(void) {
    using namespace qor::content;
    if (g_class) return;
    qorclass *c = class_new("browsermodel", as_method(browsermodel_new), as_method(browsermodel_free),
                            sizeof(t_browsermodel), nullptr, 0, 0);
    if (!c) return;
    class_addmethod(c, as_method(browsermodel_basequery), "basequery", ARG_DIRECT, 0);
    class_addmethod(c, as_method(browsermodel_query), "query", ARG_DIRECT, 0);
    class_register(gensym("nobox"), c);
    g_class = c;
}
