// The least object database for snapshot files: the ".qorsnap" files of the
// snapshot folders are read when searched and their metadata (made by the
// snapshot layer, reached by name) matched against the "_meta" patterns of
// the search.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/pending_services.h"
#include "files/paths/standard_folders.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_json.h"

namespace fs = std::filesystem;

namespace {

using metatag_fn = long (*)(t_dictionary *snapshot, t_dictionary **meta, const char *filename, t_path folder,
                            long pos);

// Answers a snapshot search by reading the files anew on each call, with no index kept between
// calls. The criteria's "_meta" symbols are parsed into key and value patterns, then each
// ".qorsnap" file in the snapshot folders is parsed as JSON and given to a metadata function found
// by name. Files whose metadata meets all patterns become rows of the result's "results" entry.
struct pattern {
    std::string key, value;
};

// `%""key"" : ""value""%`, the value's quotes doubled and its wildcards
// escaped; false for anything else.
bool parse_pattern(const std::string &text, pattern &out) {
    const std::string open = "%\"\"", middle = "\"\" : \"\"", close = "\"\"%";
    // The three fixed parts take 3, 7 and 3 characters, so anything under 13 is refused. The size
    // is tested first because the comparison with the closing part counts back from the end.
    if (text.size() < open.size() + middle.size() + close.size() || text.compare(0, open.size(), open) != 0 ||
        text.compare(text.size() - close.size(), close.size(), close) != 0)
        return false;
    // The first separator ends the key; a later one belongs to the value.
    const size_t mid = text.find(middle, open.size());
    if (mid == std::string::npos) return false;
    out.key = text.substr(open.size(), mid - open.size());
    const std::string raw = text.substr(mid + middle.size(), text.size() - close.size() - mid - middle.size());
    out.value.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        // Undoes the escaping: a backslash yields the character after it, so 50\% becomes 50%, and
        // a doubled quote yields one. A backslash at the very end has nothing to escape and is
        // kept.
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            out.value += raw[++i];
        } else if (raw[i] == '"' && i + 1 < raw.size() && raw[i + 1] == '"') {
            out.value += '"';
            ++i;
        } else {
            out.value += raw[i];
        }
    }
    return true;
}

std::string entry_text(t_dictionary *d, const std::string &key) {
    const char *t = nullptr;
    // The value may be stored as a string or as a symbol, and the string is tried first. Returning
    // std::string copies the text, so it outlives the dictionary.
    if (dictionary_getstring(d, gensym(key.c_str()), &t) == 0 && t) return t;
    symbol *s = nullptr;
    return dictionary_getsym(d, gensym(key.c_str()), &s) == 0 && s ? s->name : "";
}

std::string json_text(t_dictionary *d) {
    t_jsonwriter *w = jsonwriter_new();
    if (!w) return {};
    jsonwriter_writedictionary(w, d);
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    std::string out = h && *h ? *h : "";
    // The text has been copied to out by now, so the writer can go.
    object_free(reinterpret_cast<object *>(w));
    return out;
}

std::vector<t_path> snapshot_folders() {
    std::vector<t_path> out;
    t_path folder = 0;
    // A path of 0 means no folder, so a missing Snapshots folder is left out rather than searched.
    // The user's folder comes first, and its rows therefore precede those of the desktop.
    if (t_path user = path_userqorfolder(); user && path_getpath(user, "Snapshots", &folder) == 0 && folder)
        out.push_back(folder);
    if (t_path desktop = path_desktopfolder()) out.push_back(desktop);
    return out;
}

// Values must be equal in full, including case. With no patterns every snapshot matches.
bool matches(t_dictionary *meta, const std::vector<pattern> &patterns) {
    for (const pattern &p : patterns)
        if (entry_text(meta, p.key) != p.value) return false;
    return true;
}

}  // namespace

extern "C" {

t_dictionary *qordb_snapshot_search(t_dictionary *criteria, t_dictionary *result) {
    long n = 0;
    atom *av = nullptr;
    std::vector<pattern> patterns;
    if (dictionary_getatoms(criteria, gensym("_meta"), &n, &av) == 0)
        for (long i = 0; i < n; ++i) {
            pattern p;
            // Atoms that are not symbols, or do not have the pattern's form, are dropped without
            // failing the search. If none is left, the search returns all snapshots.
            if (atom_gettype(av + i) == ATOM_SYM && parse_pattern(atom_getsym(av + i)->name, p)) patterns.push_back(p);
        }
    auto metatag = qor::kernel::bound_function<metatag_fn>("snapshotlist_createmetatag");
    std::vector<atom> rows;
    for (t_path folder : snapshot_folders()) {
        char native[QOR_PATH_CHARS];
        char pathname[QOR_PATH_CHARS];
        // Both forms are needed: the native path to walk the folder, the other for the row's
        // "_path". Without the metadata function every folder is skipped and no rows are made.
        if (!metatag || path_toabsolutesystempath(folder, nullptr, native) != 0 ||
            path_topathname(folder, nullptr, pathname) != 0)
            continue;
        std::error_code ec;
        // With ec, a folder that cannot be opened gives an empty walk instead of an exception.
        // Subfolders are not entered.
        for (const auto &item : fs::directory_iterator(native, ec)) {
            // The comparison is case-sensitive, so "a.QORSNAP" is passed over.
            if (!item.is_regular_file(ec) || item.path().extension() != ".qorsnap") continue;
            std::ifstream in(item.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            t_dictionary *content = dictionary_fromjson(text.str().c_str());
            if (!content) continue;
            const std::string name = item.path().filename().string();
            t_dictionary *meta = nullptr;
            if (metatag(content, &meta, name.c_str(), folder, -1) == 0 && meta && matches(meta, patterns)) {
                t_dictionary *row = dictionary_new();
                dictionary_appendsym(row, gensym("_name"), gensym(name.c_str()));
                dictionary_appendsym(row, gensym("_filename"), gensym(name.c_str()));
                dictionary_appendsym(row, gensym("_path"), gensym(pathname));
                // The metadata goes in as JSON text, so the row does not depend on meta, which is
                // freed below.
                dictionary_appendstring(row, gensym("_meta"), json_text(meta).c_str());
                atom a;
                atom_setobj(&a, reinterpret_cast<object *>(row));
                rows.push_back(a);
            }
            // Freed whether or not the file matched, since metatag may have made it even then. The
            // row is not freed here, because its pointer goes into the result.
            if (meta) object_free(meta);
            object_free(content);
        }
    }
    dictionary_appendatoms(result, gensym("results"), static_cast<long>(rows.size()), rows.data());
    return result;
}

}  // extern "C"
