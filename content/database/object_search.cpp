// The object database in its least form: it knows the classes registered in
// "box" (with the subpatcher names "p" and "patcher") and the abstractions
// (patcher files) in the folders of the search path, all of kind "object",
// and answers searches on their names. A search gives criteria as
// dictionaries whose values are the texts to look for: nothing a user types
// is ever read as a pattern, so "%" and "_" are plain characters.
// Descriptions and tags are not known: criteria on "_desc" or "_tags" match
// nothing.
//
// Criteria: one criterion, or several under "or" (an array of criteria, any
// of which may match). A criterion maps columns to conditions: a text or
// symbol value must equal the column; a dictionary value holds "begins",
// "contains" and "alsocontains" texts, each of which must hold, ignoring the
// case of ASCII letters as the database's LIKE does. Columns:
// "_name", "_kind", "_status" (always empty), "_desc", "_tags". Keys
// beginning with "@" are options ("@select", "@distinct"), accepted and not
// needed: rows are distinct name and kind pairs.
//
// The result dictionary gets "results": an array of dictionaries with
// "_name" and "_kind", in the order of the names (classes, then
// abstractions, each group sorted ignoring case, names that differ only in
// case in their own order). Criteria holding "@rows" "symbols" (at
// their top, beside "or") get instead "_name" and "_kind": two arrays of
// symbols, a row's name and kind at the same index, in the same order. A
// caller listing thousands of rows as it types (the object box's
// completion) is spared a dictionary per row.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/pending_services.h"
#include "content/database/ascii_fold.h"
#include "files/paths/path_lists.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_path.h"

namespace {

using qor::content::ascii_lower;

// A sorted group of names, as read last: a search holds the one it took
// while a later read puts another in its place.
using names_read = std::shared_ptr<const std::vector<symbol *>>;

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

// Compares at most n bytes of a and b with ASCII letters folded.
int compare_folded(const char *a, const char *b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(ascii_lower(a[i])),
                            y = static_cast<unsigned char>(ascii_lower(b[i]));
        if (x != y || !x) return x < y ? -1 : x > y ? 1 : 0;
    }
    return 0;
}

bool begins_folded(const char *text, const std::string &prefix) {
    return compare_folded(text, prefix.c_str(), prefix.size()) == 0;
}

bool contains_folded(const char *text, const std::string &part) {
    if (part.empty()) return true;
    for (; *text; ++text)
        if (begins_folded(text, part)) return true;
    return false;
}

// The order of a group: ignoring case, then as the bytes are.
bool before(symbol *a, symbol *b) {
    const int c = compare_folded(a->name, b->name, static_cast<std::size_t>(-1));
    return c != 0 ? c < 0 : std::strcmp(a->name, b->name) < 0;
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
        if (!begins_folded(text, begins)) return false;
        for (const std::string &c : contains)
            if (!contains_folded(text, c)) return false;
        return true;
    }
};

struct criterion {
    bool never = false;
    std::vector<condition> name;
    bool matches(symbol *n) const {
        for (const condition &c : name)
            if (c.exact ? n != c.equals_symbol : !c.holds(n->name)) return false;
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
names_read class_names() {
    static std::mutex lock;
    static names_read cached;
    static long cached_count = -1;
    t_hashtab *all = qor::kernel::class_namespace_table();
    object *space = nullptr;
    if (!all || hashtab_lookup(all, gensym("box"), &space) != 0 || !space) return nullptr;
    auto *table = reinterpret_cast<t_hashtab *>(space);
    std::lock_guard<std::mutex> hold(lock);
    if (hashtab_getsize(table) != cached_count) {
        long n = 0;
        symbol **keys = nullptr;
        if (hashtab_getkeys(table, &n, &keys) != 0 || !keys) return cached;
        auto read = std::make_shared<std::vector<symbol *>>();
        for (long i = 0; i < n; ++i)
            if (keys[i] && keys[i]->name[0]) read->push_back(keys[i]);
        sysmem_freeptr(keys);
        // The object box makes a subpatcher of these itself, with no class
        // of the name: they are objects a user types all the same.
        for (const char *own : {"p", "patcher"})
            if (std::find(read->begin(), read->end(), gensym(own)) == read->end()) read->push_back(gensym(own));
        std::sort(read->begin(), read->end(), before);
        cached = std::move(read);
        cached_count = n;
    }
    return cached;
}

// The patcher files of the search path's folders, without their extension;
// read again at most every two seconds.
names_read abstraction_names() {
    static std::mutex lock;
    static names_read cached;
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
        auto names = std::make_shared<std::vector<symbol *>>();
        names->reserve(read.size());
        for (const std::string &name : read) names->push_back(gensym(name.c_str()));
        std::sort(names->begin(), names->end(), before);
        cached = std::move(names);
    }
    return cached;
}

// The names of a sorted group that any of the criteria can match: for
// each, the names beginning with the text its name must begin with (or
// equal) whatever its case, or the whole group when it says nothing of the
// name's beginning.
std::pair<std::size_t, std::size_t> reach(const std::vector<criterion> &any, const std::vector<symbol *> &names) {
    std::size_t lo = names.size(), hi = 0;
    for (const criterion &c : any) {
        const std::string *prefix = nullptr;
        for (const condition &n : c.name) {
            const std::string &text = n.exact ? n.equals : n.begins;
            if (!text.empty() && (!prefix || text.size() > prefix->size())) prefix = &text;
        }
        if (!prefix) return {0, names.size()};
        const auto first = std::lower_bound(names.begin(), names.end(), *prefix, [](symbol *n, const std::string &p) {
            return compare_folded(n->name, p.c_str(), static_cast<std::size_t>(-1)) < 0;
        });
        // The names beginning with the text follow one another from there.
        const auto last =
            std::partition_point(first, names.end(), [prefix](symbol *n) { return begins_folded(n->name, *prefix); });
        lo = std::min(lo, static_cast<std::size_t>(first - names.begin()));
        hi = std::max(hi, static_cast<std::size_t>(last - names.begin()));
    }
    return lo < hi ? std::make_pair(lo, hi) : std::make_pair(std::size_t{0}, std::size_t{0});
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
    const names_read groups[2] = {any.empty() ? nullptr : class_names(), any.empty() ? nullptr : abstraction_names()};
    // Each group is sorted and holds a name once: a name is seen twice only
    // when an abstraction has a class's name, looked for among the classes
    // found (every row is of kind "object"). Only the part of a group that
    // some criterion can match is looked through (the names beginning with a
    // text are next to each other).
    std::vector<symbol *> hits;
    std::size_t class_hits = 0;
    for (int part = 0; part < 2; ++part) {
        if (part == 1) class_hits = hits.size();
        if (!groups[part]) continue;
        const std::vector<symbol *> &names = *groups[part];
        const auto [from, to] = reach(any, names);
        for (std::size_t i = from; i < to; ++i) {
            symbol *n = names[i];
            bool hit = false;
            for (const criterion &c : any)
                if ((hit = c.matches(n))) break;
            if (!hit) continue;
            if (part == 1 && std::binary_search(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(class_hits), n, before))
                continue;
            hits.push_back(n);
        }
    }
    symbol *name_key = gensym("_name"), *kind_key = gensym("_kind");
    symbol *rows_option = nullptr;
    symbol *object_kind = gensym("object");
    if (dictionary_getsym(criteria, gensym("@rows"), &rows_option) == 0 && rows_option == gensym("symbols")) {
        std::vector<atom> names, kinds;
        names.reserve(hits.size());
        kinds.reserve(hits.size());
        atom a;
        for (symbol *n : hits) {
            atom_setsym(&a, n);
            names.push_back(a);
            atom_setsym(&a, object_kind);
            kinds.push_back(a);
        }
        dictionary_deleteentry(result, name_key);
        dictionary_deleteentry(result, kind_key);
        // Each array made straight from the atoms, holding no objects to
        // free: thousands of names are copied once, not into a copy first,
        // and nothing walks them again to free them.
        for (auto [key, atoms] : {std::pair{name_key, &names}, std::pair{kind_key, &kinds}}) {
            t_atomarray *array = atomarray_new(static_cast<long>(atoms->size()), atoms->empty() ? nullptr : atoms->data());
            if (array && dictionary_appendatomarray(result, key, reinterpret_cast<object *>(array)) != 0)
                object_free(array);
        }
        return result;
    }
    std::vector<atom> found;
    for (symbol *n : hits) {
        t_dictionary *d = dictionary_new();
        if (!d) break;
        dictionary_appendsym(d, name_key, n);
        dictionary_appendsym(d, kind_key, object_kind);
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
