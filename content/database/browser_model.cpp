// The file browser's query model: the base scan that lets an owner learn its
// tabs, and the query whose kept rows become the browser's results.
#include "content/database/browser_model.h"

#include <vector>

#include "content/browser/category_owner.h"
#include "content/database/file_index.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::content {
namespace {

struct t_browsermodel {
    object ob;
    t_dictionary *query;    // a copy of the last query
    t_dictionary *results;  // the last result list
};

qorclass *g_class = nullptr;
t_browsermodel *g_model = nullptr;

template <typename F>
F owner_method(object *owner, const char *name) {
    return qor::kernel::fn_cast<F>(zgetfn(owner, gensym(name)));
}

void browsermodel_free(t_browsermodel *x) {
    if (x->query) object_free(reinterpret_cast<object *>(x->query));
    if (x->results) object_release(reinterpret_cast<object *>(x->results));
    x->query = nullptr;
    x->results = nullptr;
}

t_browsermodel *browsermodel_new() {
    auto *x = static_cast<t_browsermodel *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->query = nullptr;
    x->results = nullptr;
    return x;
}

void browsermodel_basequery(t_browsermodel *, object *owner) {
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
            long row = 0;
            file_index_each(statement, [owner, baseresult, i, &row](long fields, const char *const *values) {
                baseresult(owner, i, row++, fields, const_cast<const char **>(values));
            });
        }
    }
    if (finalize) finalize(owner, 1);
}

t_dictionary *make_result(const char *filename, symbol *kind, const char *displayname, t_dictionary *metadata) {
    // One for every row kept: the keys are made once.
    static symbol *const s_filename = gensym("filename"), *const s_kind = gensym("kind"),
                         *const s_displayname = gensym("displayname"), *const s_metadata = gensym("metadata"),
                         *const s_empty = gensym("");
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, s_filename, filename ? gensym(filename) : s_empty);
    dictionary_appendsym(d, s_kind, kind ? kind : s_empty);
    dictionary_appendsym(d, s_displayname, displayname ? gensym(displayname) : s_empty);
    if (metadata) dictionary_appenddictionary(d, s_metadata, reinterpret_cast<object *>(metadata));
    return d;
}

void browsermodel_query(t_browsermodel *x, object *browser, object *owner, t_dictionary *query) {
    if (!owner || !query) return;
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

    std::vector<atom> kept;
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
        atom a;
        atom_setobj(&a, make_result(fields > 0 ? values[0] : nullptr, kind, displayname, metadata));
        kept.push_back(a);
    };

    const char *statement = nullptr;
    query_fn(owner, text, extra, &statement);
    if (statement) {
        // The rows are filtered as they are read; a statement that fails on
        // the way shows no rows, as one refused.
        long j = 0;
        const long rc = file_index_each(statement, [&](long fields, const char *const *values) {
            filter_row(j++, fields, const_cast<const char **>(values));
        });
        if (rc != 0) {
            for (atom &a : kept) object_free(atom_getobj(&a));
            kept.clear();
        }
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
        kept.reserve(static_cast<size_t>(rows));
        std::vector<const char *> values(static_cast<size_t>(fields > 0 ? fields : 1), nullptr);
        for (long j = 0; j < rows; ++j) {
            std::fill(values.begin(), values.end(), nullptr);
            nthresult_fn(owner, j, values.data());
            filter_row(j, fields, values.data());
        }
    }

    t_dictionary *list = dictionary_new();
    dictionary_appendatoms(list, gensym("results"), static_cast<long>(kept.size()), kept.data());
    if (x->query) object_free(reinterpret_cast<object *>(x->query));
    x->query = copy;
    if (x->results) object_release(reinterpret_cast<object *>(x->results));
    x->results = list;
    if (browser) object_method(browser, gensym("displayresults"), list);
}

}  // namespace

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
