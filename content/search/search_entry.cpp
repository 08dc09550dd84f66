// The search entry points of the file browser: the file search, completion,
// snippets, the collection listing, the object of the day and opening the
// browser at a search.
#include "content/search/search_entry.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <random>
#include <unordered_set>

#include "content/database/file_index.h"
#include "content/search/search_compiler.h"
#include "content/search/search_services.h"
#include "kernel/model/object_model.h"
#include "qor/qor_charset.h"
#include "qor/qor_locate.h"
#include "qor/qor_path.h"
#include "qor/qor_pathnames.h"
#include "qor/qor_search.h"

namespace qor::content {

namespace {

std::string lowered(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A piece of a completion text before the last: a piece holding a blank is
// put in double quotes behind its field name.
std::string prepared_piece(std::string piece) {
    trim(piece);
    if (piece.find(' ') == std::string::npos) return piece;
    const std::size_t colon = piece.find(':');
    const std::size_t at = colon == std::string::npos ? 0 : colon + 1;
    if (at < piece.size() && (piece[at] == '"' || piece[at] == '(')) return piece;
    return piece.substr(0, at) + "\"" + piece.substr(at) + "\"";
}

t_atomarray *symbols_array(const std::vector<std::string> &names) {
    std::vector<atom> atoms(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) atom_setsym(&atoms[i], gensym(names[i].c_str()));
    return atomarray_new(static_cast<long>(atoms.size()), atoms.empty() ? nullptr : atoms.data());
}

t_atomarray *objects_array(const std::vector<t_dictionary *> &dicts) {
    std::vector<atom> atoms(dicts.size());
    for (std::size_t i = 0; i < dicts.size(); ++i) atom_setobj(&atoms[i], reinterpret_cast<object *>(dicts[i]));
    t_atomarray *a = atomarray_new(static_cast<long>(atoms.size()), atoms.empty() ? nullptr : atoms.data());
    if (a) atomarray_flags(a, ATOMARRAY_FLAG_FREECHILDREN);
    return a;
}

bool is_tresk(const char *meta) { return meta && std::strstr(meta, "\"type\" : \"tresk"); }

// The snippet info of a snippet file, or null.
t_dictionary *snippet_info(const char *filename, t_path folder) {
    t_dictionary *file = nullptr;
    if (dictionary_read(filename, folder, &file) != 0 || !file) return nullptr;
    object *patcher = nullptr, *info = nullptr;
    t_dictionary *copy = nullptr;
    if (dictionary_getdictionary(file, gensym("patcher"), &patcher) == 0 && patcher &&
        dictionary_getdictionary(reinterpret_cast<t_dictionary *>(patcher), gensym("snippetinfo"), &info) == 0 && info)
        copy = dictionary_clone(reinterpret_cast<t_dictionary *>(info));
    object_free(file);
    return copy;
}

void mark_snippet(t_dictionary *info, long id, t_path folder, const char *meta) {
    const auto &readonly = search_services_get().snippet_pathisreadonly;
    if (readonly && readonly(folder)) dictionary_appendlong(info, gensym("readonly"), 1);
    dictionary_appendlong(info, gensym("id"), id);
    if (is_tresk(meta)) dictionary_appendlong(info, gensym("tresksnippet"), 1);
}

// A snippet's name and references matching one escaped value.
std::string snippet_match(const std::string &v) {
    const std::string e = escape_suffix(v);
    return "(_name LIKE '" + v + "%'" + e + "OR _name LIKE '% " + v + "%'" + e + "OR _name LIKE '%." + v + "%'" + e +
           "OR _name LIKE '%-" + v + "%'" + e + "OR _name LIKE '%\\_" + v + "%' ESCAPE '\\' OR _refs LIKE '%:" + v +
           "%'" + e + "OR _refs LIKE '%." + v + "%'" + e + "OR _refs LIKE '%-" + v + "%'" + e + "OR _refs LIKE '%\\_" +
           v + "%' ESCAPE '\\')";
}

std::vector<std::string> matching_names(const std::vector<std::string> &names, const std::string &word) {
    std::vector<std::string> out;
    for (const std::string &n : names) {
        const std::string l = lowered(n);
        if (word.empty() || l.compare(0, word.size(), word) == 0 || l.find(" " + word) != std::string::npos)
            out.push_back(n);
    }
    return out;
}

void openbrowser(object *, symbol *section, long argc, atom *argv) {
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_SYM) return;
    if (!class_findbyname(gensym("nobox"), gensym("unibrowser"), nullptr)) return;
    atom args[2];
    atom_setsym(args, atom_getsym(argv));
    atom_setsym(args + 1, section);
    object_new_typed(gensym("nobox"), gensym("unibrowser"), 2, args);
}

}  // namespace

bool completion_split(const char *text, std::string &filter, std::string &word) {
    const std::vector<std::string> pieces = split(text ? text : "", ",");
    if (pieces.empty()) return false;
    filter.clear();
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (i) filter += " ";
        filter += prepared_piece(pieces[i]);
    }
    word = pieces.back();
    trim(word);
    word = lowered(word);
    filter += " " + word;
    return true;
}

std::string autocomplete_statement(long mode, const char *text) {
    std::string filter, word;
    if ((mode != 0 && mode != 1) || !completion_split(text, filter, word)) return std::string();
    // The word is unquoted once, then escaped once.
    const std::string w = escape_forlike(unquote(word));
    const std::string e = escape_suffix(w);
    token_list tokens = unibrowser_search_searchstring_to_tokenlist(filter.c_str());
    if (tokens.empty()) return std::string();
    t_unibrowser_queryinfo q;
    q.tokens = &tokens;
    unibrowser_search_parse(q, std::string());
    std::string statement;
    if (mode == 1) {
        statement = "SELECT DISTINCT _tags FROM _things WHERE (_tags LIKE '" + w + "%'" + e + "OR _tags LIKE '% " + w +
                    "%'" + e + "OR _tags LIKE '%," + w + "%'" + e + ")";
    } else {
        statement = "SELECT _filename, _desc, _kind FROM _things WHERE (_filename IS NOT NULL AND (_status IS ''" +
                    unibrowser_search_addprojectstatus() +
                    ") AND _kind NOT IN ('folder', 'application')) AND (_filename LIKE '" + w + "%'" + e;
        if (w.size() > 2)
            statement += " OR _filename LIKE '%" + w + "%'" + e;
        else if (w.size() == 2)
            statement += " OR _filename LIKE '% " + w + "%'" + e + "OR _filename LIKE '%-" + w + "%'" + e +
                         "OR _filename LIKE '%." + w + "%'" + e + "OR _filename LIKE '%\\_" + w + "%' ESCAPE '\\'";
        statement += ")";
    }
    // The filter's condition goes inside the parentheses; an ordering or a
    // limit it asks for ("lastadded:") closes the whole statement.
    const std::string compiled = q.base + q.where;
    if (!compiled.empty()) statement += " AND (" + compiled + ")";
    return statement + q.tail();
}

std::string snippets_statement(t_atom_long id, const char *text, long exact) {
    std::string statement =
        "SELECT _filename, _path, _id, _meta FROM _things WHERE _kind IS 'snippetfile' AND _status IS '' AND (";
    if (id != 0) {
        statement += "_id IS " + std::to_string(id);
    } else {
        if (!text || !*text) return std::string();
        const std::string w = escape_forlike(text);
        const std::string e = escape_suffix(w);
        if (exact) {
            statement += "(_name IS '" + sql_quoted(text) + "' OR _refs LIKE '%:" + w + ":%'" + e + ") ";
        } else {
            statement += snippet_match(w) + " ";
            if (std::strchr(text, ' '))
                for (const std::string &word : split(text, " ")) statement += " OR " + snippet_match(escape_forlike(word)) + " ";
        }
    }
    return statement + ")";
}

std::string file_search_statement(const char *text, std::string &optimized, t_dictionary *elements,
                                  file_search_words *words) {
    token_list tokens = unibrowser_search_searchstring_to_tokenlist(text);
    if (tokens.empty()) return std::string();
    std::string statement = unibrowser_search_statement_head();
    optimized = search_normalised(tokens, elements);
    if (optimized.find("kind:") == std::string::npos && optimized.find("collection:") == std::string::npos &&
        optimized.find("lastadded:") == std::string::npos)
        statement += std::string(" (_kind NOT IN ") + dockinds + ") AND ";
    t_unibrowser_queryinfo q;
    q.tokens = &tokens;
    q.base = statement;
    if (unibrowser_search_parse(q, std::string()) != 0) return std::string();
    if (words) {
        words->words = unibrowser_search_plainwords(tokens);
        words->head = statement;
        words->tail = " AND" + unibrowser_search_factory_query();
    }
    return q.querystring();
}

void db_result_to_dictionary(t_db_result *result, t_dictionary *d) {
    std::vector<t_dictionary *> rows;
    const long n = db_result_numrecords(result), fields = db_result_numfields(result);
    std::vector<symbol *> keys;
    for (long c = 0; c < fields; ++c) keys.push_back(gensym(db_result_fieldname(result, c)));
    for (long r = 0; r < n; ++r) {
        t_dictionary *row = dictionary_new();
        if (!row) break;
        for (long c = 0; c < fields; ++c) {
            const char *cell = db_result_string(result, r, c);
            dictionary_appendstring(row, keys[static_cast<std::size_t>(c)], cell ? cell : "");
        }
        rows.push_back(row);
    }
    dictionary_appendatomarray(d, gensym("sqlresult"), reinterpret_cast<object *>(objects_array(rows)));
}

long unibrowser_search_autocomplete_collections(const std::string &prepared, t_dictionary *result) {
    std::string word = lowered(prepared);
    word = word.substr(0, word.find('@'));
    t_dictionary *d = dictionary_new();
    const search_services &services = search_services_get();
    const std::pair<const char *, long> places[] = {{"collections", 1}, {"hollowmere", 2}};
    for (const auto &place : places) {
        if (!services.collection_names) break;
        const std::vector<std::string> found = matching_names(services.collection_names(place.second), word);
        if (!found.empty())
            dictionary_appendatomarray(d, gensym(place.first), reinterpret_cast<object *>(symbols_array(found)));
    }
    if (services.package_collection_names) {
        const auto packages = services.package_collection_names();
        if (!packages.empty()) {
            std::vector<t_dictionary *> entries;
            for (const auto &p : packages) {
                const std::vector<std::string> found = matching_names(p.second, word);
                if (found.empty()) continue;
                t_dictionary *entry = dictionary_new();
                dictionary_appendatomarray(entry, gensym(p.first.c_str()),
                                           reinterpret_cast<object *>(symbols_array(found)));
                entries.push_back(entry);
            }
            dictionary_appendatomarray(d, gensym("packages"), reinterpret_cast<object *>(objects_array(entries)));
        }
    }
    dictionary_appenddictionary(result, gensym("sqlresult"), reinterpret_cast<object *>(d));
    return 1;
}

void unibrowser_search_openbrowser(object *x, symbol *section, long argc, atom *argv) {
    openbrowser(x, section, argc, argv);
}

long unibrowser_openwithsearchstring(const char *text, long mode) {
    if (!text) return -1;
    const char *const head = mode == 1 ? "#browse/" : "#search/";
    char address[2048];
    // A long text is cut at its last whole escape that fits behind the
    // head: cut anywhere else it would end in half an escape.
    const std::size_t n = std::strlen(head);
    std::memcpy(address, head, n);
    charset_urlencode_bounded(text, address + n, sizeof address - n);
    atom a;
    atom_setsym(&a, gensym(address));
    defer(nullptr, qor::kernel::as_method(openbrowser), gensym(mode == 1 ? "file" : "docs"), 1, &a);
    return 0;
}

long unibrowser_search_ootd(t_dictionary *result) {
    t_db_result *r = nullptr;
    const long rv = qordb_query_direct(
        &r,
        "SELECT _name, _desc FROM _things WHERE _status IS '' AND _kind IS 'object' AND _aliasof IS NULL AND _name "
        "IN (SELECT _name from _things WHERE _kind IS 'reffile' AND _status IS '' AND _package in ('Qor', 'Vyx', "
        "'Brizel', 'Qor for Tarv') AND (_path LIKE 'Yorv:/docs%'))");
    const long n = db_result_numrecords(r);
    if (rv == 0 && n > 0 && result) {
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
        // A generator of its own, seeded by the day: the same object all day.
        std::mt19937 draw(static_cast<std::uint32_t>(std::mktime(&tm)));
        const auto &exists = search_services_get().snippet_exists_forobjectname;
        long row = 0;
        for (int attempt = 0; attempt < 64; ++attempt) {
            row = static_cast<long>(draw() % static_cast<std::uint32_t>(n));
            const char *name = db_result_string(r, row, 0);
            if (exists && name && exists(name)) break;
        }
        const char *name = db_result_string(r, row, 0);
        const char *desc = db_result_string(r, row, 1);
        dictionary_appendstring(result, gensym("name"), name ? name : "");
        dictionary_appendstring(result, gensym("description"), desc ? desc : "");
    }
    db_result_free(r);
    return rv;
}

}  // namespace qor::content

using namespace qor::content;

extern "C" {

long unibrowser_search_dosearch(const char *text, t_dictionary *result) {
    if (!text || !*text || !result) return -1;
    t_dictionary *elements = dictionary_new();
    std::string optimized;
    file_search_words words;
    const std::string statement = file_search_statement(text, optimized, elements, &words);
    t_db_result *r = nullptr;
    // Plain words are looked up in the index's folded names, the same test
    // as the statement's patterns without running them over every row.
    const auto keep = [&words](const index_texts &t) {
        for (const std::string &w : words.words)
            if (!unibrowser_search_plainword_matches(w, t.filename, t.name, t.tags, t.desc)) return false;
        return true;
    };
    const long rv = statement.empty()         ? -1
                    : !words.words.empty() ? file_index_select(&r, keep, words.head, words.tail)
                                           : qordb_query_direct(&r, statement.c_str());
    if (rv != 0 || !r) {
        object_free(elements);
        return -1;
    }
    db_result_to_dictionary(r, result);
    dictionary_appendstring(result, gensym("optimized"), optimized.c_str());
    dictionary_appenddictionary(result, gensym("elements"), reinterpret_cast<object *>(elements));
    db_result_free(r);
    return 0;
}

long unibrowser_search_autocomplete_dosearch(long mode, const char *text, t_dictionary *result) {
    if (!text || !*text || !result) return -1;
    std::string filter, word;
    if (!completion_split(text, filter, word)) return -1;
    if (mode == 2) return unibrowser_search_autocomplete_collections(unquote(word), result);
    const std::string statement = autocomplete_statement(mode, text);
    if (statement.empty()) return -1;
    const std::string bare = unquote(word);
    t_db_result *r = nullptr;
    if (qordb_query_direct(&r, statement.c_str()) != 0 || !r) return -1;
    if (mode == 0) {
        db_result_to_dictionary(r, result);
    } else {
        std::vector<std::string> found;
        std::unordered_set<std::string> seen;
        for (long row = 0; row < db_result_numrecords(r); ++row) {
            const char *tags = db_result_string(r, row, 0);
            if (!tags) continue;
            for (const std::string &piece : split(tags, ",")) {
                std::string l = lowered(piece);
                trim(l);
                if ((l.compare(0, bare.size(), bare) == 0 || l.find(" " + bare) != std::string::npos) &&
                    seen.insert(piece).second)
                    found.push_back(piece);
            }
        }
        dictionary_appendatomarray(result, gensym("sqlresult"), reinterpret_cast<object *>(symbols_array(found)));
    }
    db_result_free(r);
    return 0;
}

long unibrowser_search_snippets_dosearch(t_atom_long id, const char *text, t_dictionary *result, long exact) {
    if (!result) return -1;
    const std::string statement = snippets_statement(id, text, exact);
    if (statement.empty()) return -1;
    t_db_result *r = nullptr;
    if (qordb_query_direct(&r, statement.c_str()) != 0 || !r) return -1;
    long added = 0;
    for (long row = 0; row < db_result_numrecords(r); ++row) {
        const char *filename = db_result_string(r, row, 0);
        const char *pathtext = db_result_string(r, row, 1);
        const char *meta = db_result_string(r, row, 3);
        if (!filename || !pathtext) continue;
        t_path folder = 0;
        char rest[QOR_FILENAME_CHARS] = {0};
        if (path_frompathname(pathtext, &folder, rest) != 0 || rest[0]) continue;
        t_dictionary *info = snippet_info(filename, folder);
        if (!info) continue;
        mark_snippet(info, db_result_long(r, row, 2), folder, meta);
        dictionary_appenddictionary(result, gensym(filename), reinterpret_cast<object *>(info));
        ++added;
    }
    db_result_free(r);
    return added ? 0 : -1;
}

t_dictionary *unibrowser_search_getsnippetdictionary(const char *name) {
    if (!name || !*name) return nullptr;
    char located[QOR_PATH_CHARS];
    std::snprintf(located, std::min<std::size_t>(sizeof located, 2049), "%s", name);
    t_path folder = 0;
    t_fourcc type = 0;
    if (locatefile_extended(located, &folder, &type, nullptr, 0) != 0) return nullptr;
    t_dictionary *info = snippet_info(located, folder);
    if (!info) return nullptr;
    char pathname[QOR_PATH_CHARS], conformed[QOR_PATH_CHARS];
    if (path_topathname(folder, "", pathname) != 0 ||
        path_nameconform(pathname, conformed, QOR_PATHSTYLE_DEFAULT, QOR_PATHTYPE_DATABASE) != 0) {
        object_free(info);
        return nullptr;
    }
    const std::string statement =
        "SELECT DISTINCT _id, _meta FROM _things WHERE _status IS '' AND _kind IS 'snippetfile' AND _filename IS '" +
        sql_quoted(located) + "' AND _path IS '" + sql_quoted(conformed) + "'";
    t_db_result *r = nullptr;
    if (qordb_query_direct(&r, statement.c_str()) != 0 || db_result_numrecords(r) < 1) {
        db_result_free(r);
        object_free(info);
        return nullptr;
    }
    mark_snippet(info, db_result_long(r, 0, 0), folder, db_result_string(r, 0, 1));
    db_result_free(r);
    return info;
}

long unibrowser_search_collection_getall(t_dictionary *result) {
    if (!result) return -1;
    const search_services &services = search_services_get();
    if (!services.collection_dictionaries) return -1;
    const std::pair<const char *, long> places[] = {{"factory", 2}, {"collections", 1}};
    for (const auto &place : places)
        if (t_atomarray *a = objects_array(services.collection_dictionaries(place.second, std::string())))
            dictionary_appendatomarray(result, gensym(place.first), reinterpret_cast<object *>(a));
    std::vector<t_dictionary *> packages;
    if (services.package_collection_names)
        for (const auto &p : services.package_collection_names()) {
            std::vector<t_dictionary *> contents = services.collection_dictionaries(0, p.first);
            if (contents.empty()) continue;
            t_dictionary *entry = dictionary_new();
            dictionary_appendsym(entry, gensym("name"), gensym(p.first.c_str()));
            dictionary_appendsym(entry, gensym("type"), gensym("container"));
            dictionary_appendatomarray(entry, gensym("contents"), reinterpret_cast<object *>(objects_array(contents)));
            packages.push_back(entry);
        }
    dictionary_appendatomarray(result, gensym("packages"), reinterpret_cast<object *>(objects_array(packages)));
    return -1;
}

}  // extern "C"
