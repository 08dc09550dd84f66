// The object database in its least form: it knows the classes registered in
// "box" and the abstractions (patcher files) in the folders of the search
// path, all of kind "object", and answers searches on their names. A search
// gives criteria as dictionaries whose values are the texts to look for:
// nothing a user types is ever read as a pattern, so "%" and "_" are plain
// characters. Descriptions and tags are not known: criteria on "_desc" or
// "_tags" match nothing.
//
// Criteria: one criterion, or several under "or" (an array of criteria, any
// of which may match). A criterion maps columns to conditions: a text or
// symbol value must equal the column; a dictionary value holds "begins",
// "contains" and "alsocontains" texts, each of which must hold. Columns:
// "_name", "_kind", "_status" (always empty), "_desc", "_tags". Keys
// beginning with "@" are options ("@select", "@distinct"), accepted and not
// needed: rows are distinct name and kind pairs.
//
// The result dictionary gets "results": an array of dictionaries with
// "_name" and "_kind", in the order of the names (classes, then
// abstractions, each group sorted). Criteria holding "@rows" "symbols" (at
// their top, beside "or") get instead "_name" and "_kind": two arrays of
// symbols, a row's name and kind at the same index, in the same order. A
// caller listing thousands of rows as it types (the object box's
// completion) is spared a dictionary per row.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/pending_services.h"
#include "files/paths/path_lists.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_path.h"

namespace {

struct row {
    symbol *name;
    symbol *kind;
};

// The text of a string or symbol entry of d.
bool entry_text(t_dictionary *d, symbol *key, std::string &out) {
    atom a;
    if (dictionary_getatom(d, key, &a) != 0) return false;
    if (atom_gettype(&a) == ATOM_SYM && atom_getsym(&a)) {
        out = atom_getsym(&a)->name;
        return true;
    }
    if (atom_gettype(&a) == ATOM_OBJ && atom_getobj(&a) && object_classname(atom_getobj(&a)) == gensym("string")) {
        const char *s = nullptr;
        if (dictionary_getstring(d, key, &s) != 0 || !s) return false;
        out = s;
        return true;
    }
    return false;
}

// A criterion read once: for each column, the exact text or the texts it
// must begin with and contain. A criterion on anything but the name, the
// kind and the status matches nothing. Every row is of kind "object" with an
// empty status, so the conditions on those two columns are settled as the
// criterion is read, and only those on the name are left for the rows.
struct condition {
    bool exact = false;
    std::string equals, begins;
    std::vector<std::string> contains;
    symbol *equals_symbol = nullptr;  // names are symbols: an exact name is its symbol
    bool holds(const char *text) const {
        if (exact) return equals == text;
        if (std::strncmp(text, begins.data(), begins.size()) != 0) return false;
        for (const std::string &c : contains)
            if (!std::strstr(text, c.c_str())) return false;
        return true;
    }
};

struct criterion {
    bool never = false;
    std::vector<condition> name;
    bool matches(const row &r) const {
        for (const condition &c : name)
            if (c.exact ? r.name != c.equals_symbol : !c.holds(r.name->name)) return false;
        return true;
    }
};

criterion read_criterion(t_dictionary *d) {
    criterion out;
    long n = 0;
    symbol **keys = nullptr;
    if (dictionary_getkeys(d, &n, &keys) != 0) {
        out.never = true;
        return out;
    }
    bool columns = false;
    for (long i = 0; i < n && !out.never; ++i) {
        const char *k = keys[i]->name;
        if (k[0] == '@') continue;
        const int column = !std::strcmp(k, "_name") ? 0 : !std::strcmp(k, "_kind") ? 1 : !std::strcmp(k, "_status") ? 2 : -1;
        if (column < 0) {
            out.never = true;  // descriptions and tags are not known; nor is anything else
            continue;
        }
        columns = true;
        condition c;
        std::string text;
        object *sub = nullptr;
        if (entry_text(d, keys[i], text)) {
            c.exact = true;
            c.equals = text;
            c.equals_symbol = gensym(text.c_str());
        } else if (dictionary_getdictionary(d, keys[i], &sub) == 0 && sub) {
            auto *cond = reinterpret_cast<t_dictionary *>(sub);
            bool any = false;
            if (entry_text(cond, gensym("begins"), text)) {
                c.begins = text;
                any = true;
            }
            for (const char *name : {"contains", "alsocontains"})
                if (entry_text(cond, gensym(name), text)) {
                    c.contains.push_back(text);
                    any = true;
                }
            if (!any) out.never = true;
        } else {
            out.never = true;
        }
        if (column == 0)
            out.name.push_back(std::move(c));
        else if (!c.holds(column == 1 ? "object" : ""))
            out.never = true;
    }
    if (keys) dictionary_freekeys(d, n, keys);
    if (!columns) out.never = true;
    return out;
}

// The names of the classes of "box", sorted; read again when their count
// changes (classes are registered, never taken away).
void class_names(std::vector<row> &rows) {
    static std::mutex lock;
    static std::vector<symbol *> cached;
    static long cached_count = -1;
    t_hashtab *all = qor::kernel::class_namespace_table();
    object *space = nullptr;
    if (!all || hashtab_lookup(all, gensym("box"), &space) != 0 || !space) return;
    auto *table = reinterpret_cast<t_hashtab *>(space);
    std::lock_guard<std::mutex> hold(lock);
    if (hashtab_getsize(table) != cached_count) {
        long n = 0;
        symbol **keys = nullptr;
        if (hashtab_getkeys(table, &n, &keys) != 0 || !keys) return;
        cached.clear();
        for (long i = 0; i < n; ++i)
            if (keys[i] && keys[i]->name[0]) cached.push_back(keys[i]);
        sysmem_freeptr(keys);
        std::sort(cached.begin(), cached.end(), [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
        cached_count = n;
    }
    symbol *object = gensym("object");
    rows.reserve(rows.size() + cached.size());
    for (symbol *s : cached) rows.push_back({s, object});
}

// The patcher files of the search path's folders, without their extension;
// read again at most every two seconds.
void abstraction_names(std::vector<row> &rows) {
    static std::mutex lock;
    static std::vector<symbol *> cached;
    static std::chrono::steady_clock::time_point read_at{};
    std::lock_guard<std::mutex> hold(lock);
    const auto now = std::chrono::steady_clock::now();
    if (read_at == std::chrono::steady_clock::time_point{} || now - read_at > std::chrono::seconds(2)) {
        read_at = now;
        std::vector<std::string> read;
        pathlink **list = qor::files::path_list_head(qor::files::path_list::search);
        for (t_path at = 0; list && path_getnext(list, &at) == 0;) {
            void *folder = path_openfolder(at);
            if (!folder) continue;
            char name[QOR_FILENAME_CHARS];
            t_fourcc type = 0;
            while (path_foldernextfile(folder, &type, name, 0)) {
                const std::size_t len = std::strlen(name);
                constexpr std::size_t ext = sizeof(".qorpat") - 1;
                if (len > ext && !std::strcmp(name + len - ext, ".qorpat")) read.emplace_back(name, len - ext);
            }
            path_closefolder(folder);
        }
        std::sort(read.begin(), read.end());
        read.erase(std::unique(read.begin(), read.end()), read.end());
        cached.clear();
        for (const std::string &name : read) cached.push_back(gensym(name.c_str()));
    }
    symbol *object = gensym("object");
    rows.reserve(rows.size() + cached.size());
    for (symbol *s : cached) rows.push_back({s, object});
}

// The rows [from, to) of a sorted group that any of the criteria can match:
// for each, the names beginning with the text its name must begin with (or
// equal), or the whole group when it says nothing of the name's beginning.
std::pair<std::size_t, std::size_t> reach(const std::vector<criterion> &any, const std::vector<row> &rows,
                                          std::size_t from, std::size_t to) {
    std::size_t lo = to, hi = from;
    for (const criterion &c : any) {
        const std::string *prefix = nullptr;
        for (const condition &n : c.name) {
            const std::string &text = n.exact ? n.equals : n.begins;
            if (!text.empty() && (!prefix || text.size() > prefix->size())) prefix = &text;
        }
        if (!prefix) return {from, to};
        const auto begin = rows.begin() + static_cast<std::ptrdiff_t>(from), end = rows.begin() + static_cast<std::ptrdiff_t>(to);
        const auto first = std::lower_bound(begin, end, *prefix, [](const row &r, const std::string &p) {
            return std::strcmp(r.name->name, p.c_str()) < 0;
        });
        auto last = first;
        while (last != end && std::strncmp(last->name->name, prefix->c_str(), prefix->size()) == 0) ++last;
        lo = std::min(lo, static_cast<std::size_t>(first - rows.begin()));
        hi = std::max(hi, static_cast<std::size_t>(last - rows.begin()));
    }
    return lo < hi ? std::make_pair(lo, hi) : std::make_pair(from, from);
}

}  // namespace

extern "C" t_dictionary *qordb_search(t_dictionary *criteria, t_dictionary *result) {
    if (!criteria || !result) return nullptr;
    // Snapshot files are searched by their metadata.
    if (dictionary_hasentry(criteria, gensym("_meta"))) return qordb_snapshot_search(criteria, result);
    std::vector<t_dictionary *> given;
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(criteria, gensym("or"), &ac, &av) == 0) {
        for (long i = 0; i < ac; ++i)
            if (atom_gettype(av + i) == ATOM_OBJ && atom_getobj(av + i) &&
                object_classname(atom_getobj(av + i)) == gensym("dictionary"))
                given.push_back(reinterpret_cast<t_dictionary *>(atom_getobj(av + i)));
    } else {
        object *one = nullptr;
        if (dictionary_getdictionary(criteria, gensym("or"), &one) == 0 && one)
            given.push_back(reinterpret_cast<t_dictionary *>(one));
        else
            given.push_back(criteria);
    }
    std::vector<criterion> any;
    for (t_dictionary *d : given)
        if (criterion c = read_criterion(d); !c.never) any.push_back(std::move(c));
    // Criteria that can match nothing leave nothing to look through.
    std::vector<row> rows;
    if (!any.empty()) class_names(rows);
    const std::size_t classes = rows.size();
    if (!any.empty()) abstraction_names(rows);
    // Each group is sorted and holds a name once: a pair is seen twice only
    // when an abstraction has a class's name, looked for among the classes
    // found. Only the part of a group that some criterion can match is
    // looked through (the names beginning with a text are next to each other).
    const auto by_name = [](const row *a, const row *b) { return std::strcmp(a->name->name, b->name->name) < 0; };
    std::vector<const row *> hits;
    std::size_t class_hits = 0;
    const std::pair<std::size_t, std::size_t> parts[2] = {reach(any, rows, 0, classes),
                                                          reach(any, rows, classes, rows.size())};
    for (int part = 0; part < 2; ++part) {
        if (part == 1) class_hits = hits.size();
        const auto [from, to] = parts[part];
        for (std::size_t i = from; i < to; ++i) {
            const row &r = rows[i];
            bool hit = false;
            for (const criterion &c : any)
                if ((hit = c.matches(r))) break;
            if (!hit) continue;
            if (i >= classes) {
                const auto same = std::equal_range(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(class_hits), &r, by_name);
                if (std::any_of(same.first, same.second, [&](const row *o) { return o->kind == r.kind; })) continue;
            }
            hits.push_back(&r);
        }
    }
    symbol *name_key = gensym("_name"), *kind_key = gensym("_kind");
    symbol *rows_option = nullptr;
    if (dictionary_getsym(criteria, gensym("@rows"), &rows_option) == 0 && rows_option == gensym("symbols")) {
        std::vector<atom> names(hits.size()), kinds(hits.size());
        for (std::size_t i = 0; i < hits.size(); ++i) {
            atom_setsym(&names[i], hits[i]->name);
            atom_setsym(&kinds[i], hits[i]->kind);
        }
        dictionary_deleteentry(result, name_key);
        dictionary_deleteentry(result, kind_key);
        dictionary_appendatoms(result, name_key, static_cast<long>(names.size()), names.empty() ? nullptr : names.data());
        dictionary_appendatoms(result, kind_key, static_cast<long>(kinds.size()), kinds.empty() ? nullptr : kinds.data());
        return result;
    }
    std::vector<atom> found;
    for (const row *r : hits) {
        t_dictionary *d = dictionary_new();
        if (!d) break;
        dictionary_appendsym(d, name_key, r->name);
        dictionary_appendsym(d, kind_key, r->kind);
        atom a;
        atom_setobj(&a, reinterpret_cast<object *>(d));
        found.push_back(a);
    }
    dictionary_deleteentry(result, gensym("results"));
    if (found.empty()) {
        dictionary_appendatoms(result, gensym("results"), 0, nullptr);
    } else if (dictionary_appendatoms(result, gensym("results"), static_cast<long>(found.size()), found.data()) != 0) {
        for (atom &a : found) object_free(atom_getobj(&a));
    }
    return result;
}
