// The snapshot files of a snapshot list: the update that follows the object
// database, the clean-up of duplicates and vanished files, the origin
// rewrite after a document is saved under a name, and the deletion of all.
#include <cstring>
#include <string>

#include "editor/parameters/snapshots/snapshot_list.h"
#include "kernel/model/object_model.h"
#include "qor/qor_interfaces.h"

namespace qor::snapshots {

namespace {

// The value list_cleanup puts in fileids once it has kept a snapshot with that id. A later
// snapshot with the same id is then recognised by comparing symbols.
constexpr const char *kDuplicate = "##DUPLICATEXXDETECTOR##";



// Quotes and the pattern's wildcards in a value are taken literally.
std::string escaped(const char *text) {
    // One pass over the text, so a backslash added here is not escaped again: A_1" becomes A\_1"".
    std::string out;
    for (const char *p = text; *p; ++p) {
        if (*p == '"') out += "\"\"";
        else if (*p == '%' || *p == '_' || *p == '\\') {
            out += '\\';
            out += *p;
        } else
            out += *p;
    }
    return out;
}

// Builds the search text for one metadata entry. Key name and value Lead_1 give %""name"" :
// ""Lead\_1""%, so the match depends on the metadata text having one space on each side of the
// colon. The closing quotes keep Lead from matching Leader.
symbol *pattern(const char *key, symbol *value) {
    const std::string v = escaped(value->name);
    return gensym(("%\"\"" + std::string(key) + "\"\" : \"\"" + v + "\"\"%").c_str());
}

// A null field means that the client sets no condition on it; an empty symbol is a condition like
// any other.
struct search_data {
    symbol *name = nullptr, *origin = nullptr, *type = nullptr, *subtype = nullptr;
};

// A client without the method leaves all four fields null, which matches any snapshot and starts
// no search.
search_data client_search(t_snapshotlist *x) {
    search_data s;
    if (zgetfn(x->client, ssym("getsearchdata")))
        object_method(x->client, ssym("getsearchdata"), &s.name, &s.origin, &s.type, &s.subtype);
    return s;
}

// Symbols are interned, so comparing pointers compares the texts. The snapshot getters intern
// string entries too, which keeps this true for both kinds of entry.
bool matches(const search_data &s, t_dictionary *snap) {
    if (s.name && s.name != snapshot_getname(snap)) return false;
    if (s.origin && s.origin != snapshot_getorigin(snap)) return false;
    if (s.type && s.type != snapshot_gettype(snap)) return false;
    if (s.subtype && s.subtype != snapshot_getsubtype(snap)) return false;
    return true;
}

// Returns null when the entry is absent or the dictionary is null, so a caller can tell a missing
// entry from an empty one.
symbol *sym_or_string(t_dictionary *d, const char *key) {
    symbol *s = nullptr;
    if (d && dictionary_getsym(d, ssym(key), &s) == 0 && s) return s;
    const char *text = nullptr;
    if (d && dictionary_getstring(d, ssym(key), &text) == 0 && text) return gensym(text);
    return nullptr;
}

}  // namespace

symbol *list_client_origin(t_snapshotlist *x) { return client_search(x).origin; }

// Takes one search hit into the list. The id comes from the metadata; the new entry gets a file
// reference and no payload, which is read from the file when asked for.
void list_add_filesnapshot(t_snapshotlist *x, symbol *filename, symbol *folder, t_atom_long pos, t_dictionary *meta) {
    symbol *id = sym_or_string(meta, "snapshotfileid");
    if (!id || !*id->name) return;
    symbol *name = sym_or_string(meta, "name");
    if (!name) name = ssym("");
    auto found = x->fileids->find(id);
    // The id is known already, so no second container is made. The name is only noted here;
    // list_cleanup writes it into the snapshot.
    if (found != x->fileids->end()) {
        found->second = name;
        return;
    }
    // The writer takes type and subtype as text, so a missing entry must become an empty symbol
    // before its name is read.
    auto or_empty = [&](const char *key) {
        symbol *s = sym_or_string(meta, key);
        return s ? s : ssym("");
    };
    t_snapshotwriter *w = snapshotwriter_new(name, or_empty("origin"), or_empty("type")->name, or_empty("subtype")->name,
                                             0, 0);
    if (!w) return;
    snapshotwriter_addfileref(w, filename, folder, pos);
    t_dictionary *d = snapshotwriter_extractdictionary(w);
    object_free(w);
    if (!d) return;
    t_dictionary *c = dictionary_new();
    dictionary_appendsym(c, ssym("ID"), symbol_unique());
    dictionary_appenddictionary(c, fsym().snapshot, reinterpret_cast<object *>(d));
    list_appendcontainer(x, c, false);
    object_free(c);
    (*x->fileids)[id] = name;
}

// Walks the containers and uses fileids as a state for each id: a name to apply, empty for no
// news, or the duplicate marker. With two unembedded snapshots of id A and the name Lead noted,
// the first is renamed and A is marked; the second then meets the marker and is deleted.
void list_cleanup(t_snapshotlist *x) {
    symbol *duplicate = ssym(kDuplicate);
    const search_data s = client_search(x);
    long i = 0;
    while (i < list_count(x)) {
        t_dictionary *snap = container_snapshot(list_container(x, i));
        symbol *id = snapshot_getfileid(snap);
        // A snapshot without an id has no file to follow, so it is neither checked nor removed.
        if (!snap || !id || !*id->name) {
            ++i;
            continue;
        }
        auto found = x->fileids->find(id);
        symbol *value = found != x->fileids->end() ? found->second : nullptr;
        const bool embedded = snapshot_getembed(snap) != 0;
        if (value == duplicate) {
            if (!embedded) {
                list_deletecontainer(x, i);
                // The index stays, because the next container has moved into this place.
                continue;
            }
        } else if (value && *value->name) {
            // The search has just reported this id, so the name is taken over and the file and the
            // conditions are not checked again.
            snapshot_setname(snap, value);
        } else if (!embedded && (!snapshot_fileexists(snap) || !matches(s, snap))) {
            // Only an unembedded snapshot goes when its file is gone or the client's conditions no
            // longer fit; an embedded one carries its own data.
            list_deletecontainer(x, i);
            continue;
        }
        (*x->fileids)[id] = duplicate;
        ++i;
    }
    // The markers must not outlive the pass, or the next one would take the first snapshot of each
    // id for a duplicate. The ids themselves stay known.
    for (auto &entry : *x->fileids) entry.second = ssym("");
}

// Does nothing while the list is up to date. The updating flag also turns away a call that arrives
// while this one is still running.
void list_fileupdate(t_snapshotlist *x) {
    if (!x || x->uptodate || x->updating) return;
    x->updating = 1;
    const search_data s = client_search(x);
    std::vector<atom> patterns;
    auto add = [&](const char *key, symbol *value) {
        if (!value) return;
        atom a;
        atom_setsym(&a, pattern(key, value));
        patterns.push_back(a);
    };
    add("name", s.name);
    add("origin", s.origin);
    add("type", s.type);
    add("subtype", s.subtype);
    // Without a condition the database is not asked, but the clean-up below still runs.
    if (!patterns.empty()) {
        t_dictionary *query = dictionary_new();
        dictionary_appendatoms(query, ssym("_meta"), static_cast<long>(patterns.size()), patterns.data());
        t_dictionary *result = dictionary_new();
        interface_qordb_search(query, result);
        long n = 0;
        atom *rows = nullptr;
        if (dictionary_getatoms(result, ssym("results"), &n, &rows) == 0)
            for (long r = 0; r < n; ++r) {
                t_dictionary *row = atom_gettype(rows + r) == ATOM_OBJ ? as_dict(atom_getobj(rows + r)) : nullptr;
                if (!row) continue;
                symbol *status = sym_or_string(row, "_status");
                // A row with a non-empty status is passed over.
                if (status && *status->name) continue;
                symbol *metatext = sym_or_string(row, "_meta");
                t_dictionary *meta = metatext ? dictionary_fromjson(metatext->name) : nullptr;
                if (!meta) continue;
                symbol *filename = sym_or_string(row, "_filename");
                symbol *folder = sym_or_string(row, "_path");
                if (filename && folder) {
                    long count = 0;
                    atom *entries = nullptr;
                    // A file holding a list gives one snapshot for each metadata entry, with the
                    // entry's index as its position.
                    if (dictionary_getatoms(meta, ssym("snapshotlist"), &count, &entries) == 0) {
                        for (long e = 0; e < count; ++e)
                            if (t_dictionary *em = atom_gettype(entries + e) == ATOM_OBJ
                                                       ? as_dict(atom_getobj(entries + e))
                                                       : nullptr)
                                list_add_filesnapshot(x, filename, folder, e, em);
                    } else {
                        // Position -1 stands for the file as a whole.
                        list_add_filesnapshot(x, filename, folder, -1, meta);
                    }
                }
                object_free(meta);
            }
        // The rows belong to the result, so it is freed only after the loop.
        object_free(query);
        object_free(result);
    }
    list_cleanup(x);
    x->updating = 0;
    x->uptodate = 1;
    std::lock_guard<std::mutex> lock(*x->mutex);
    x->cached_valid = 0;
}

// Gives the snapshots a new origin by building a replacement container for each one that changes.
// Embedded snapshots and those with a file are rewritten; one with neither has no data to carry
// over.
void snapshotlist_rewriteorigin(t_snapshotlist *x, symbol *origin) {
    if (!x || !origin) return;
    bool changed = false;
    const char *untitled = jwind_getuntitledprefix();
    // A missing prefix counts as length 0 and is tested for below, since comparing zero characters
    // would call any name untitled.
    const size_t prefix = untitled ? std::strlen(untitled) : 0;
    for (long i = 0; i < list_count(x); ++i) {
        t_dictionary *c = list_container(x, i);
        t_dictionary *snap = container_snapshot(c);
        if (!snap || snapshot_getorigin(snap) == origin) continue;
        if (!snapshot_getembed(snap) && !snapshot_fileexists(snap)) continue;
        t_snapshotwriter *w = snapshotwriter_fromsnapshot(snap);
        if (!w) continue;
        const char *old = snapshot_getorigin(snap)->name;
        snapshotwriter_setorigin(w, origin);
        // Snapshots of an untitled patcher (named so, or not named at all)
        // go along with it; a named patcher's stay with the old document.
        const bool was_untitled = !*old || (prefix && std::strncmp(old, untitled, prefix) == 0);
        // Without a file name the writer picks a new one, so the old document's file is left as it
        // is.
        if (!was_untitled) snapshotwriter_resetfilename(w);
        if (!runtime_only()) snapshotwriter_writefilesnapshot(w);
        t_dictionary *d = nullptr;
        // Built after the write, so that the reference holds the file name and folder the write
        // settled on.
        snapshotwriter_buildtodictionary(w, &d);
        object_free(w);
        if (!d) continue;
        t_dictionary *fresh = dictionary_new();
        dictionary_appendsym(fresh, ssym("ID"), symbol_unique());
        dictionary_appenddictionary(fresh, fsym().snapshot, reinterpret_cast<object *>(d));
        symbol *id = nullptr;
        dictionary_getsym(c, ssym("ID"), &id);
        // The new container has an ID of its own; the old ID says which one it replaces.
        object_method(&x->ob, ssym("replacecontainer"), id, fresh);
        object_free(fresh);
        changed = true;
    }
    if (changed) list_notify(x);
}

void snapshotlist_deleteallsnapshots(t_snapshotlist *x) {
    // Taking the first container each time avoids indexes that shift. The file goes first, because
    // its reference is in the container about to be deleted.
    while (x && list_count(x) > 0) {
        snapshot_deletefile(container_snapshot(list_container(x, 0)));
        list_deletecontainer(x, 0);
    }
}

}  // namespace qor::snapshots

using namespace qor::snapshots;

extern "C" {

void snapshotlist_fileusage(t_snapshotlist *x, t_binbuf *collector) {
    if (!x || !collector) return;
    for (long i = 0; i < list_count(x); ++i) {
        symbol *name = nullptr;
        t_path folder = 0;
        if (snapshot_getfilenameandvol(container_snapshot(list_container(x, i)), &name, &folder) == 0)
            fileusage_addfile(collector, 0, name->name, folder);
    }
}

// Clearing the flag is what lets list_fileupdate past its first test.
void snapshotlist_forceupdatefilesnapshots(t_snapshotlist *x) {
    if (!x) return;
    x->uptodate = 0;
    list_request_update(x);
    list_notify(x);
}

}  // extern "C"
