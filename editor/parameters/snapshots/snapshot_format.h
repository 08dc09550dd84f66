// The snapshot dictionary and file: its reader and writer, the file
// reference and file id, the snapshot folder and the names of new files.
#pragma once

#include <string>

#include "qor/qor.h"
#include "qor/qor_snapshots.h"

struct _snapshotreader {
    object ob;
    t_dictionary *held;     // owned
    t_dictionary *payload;  // borrowed from held
    t_dictionary *list;     // borrowed from held
    symbol *filetype, *type, *subtype;
    t_atom_long version, minorversion;
    symbol *name, *origin;
    symbol *ref_filename, *ref_folder;
    t_atom_long ref_pos;
    t_atom_long zipped;
};

struct _snapshotwriter {
    object ob;
    symbol *name, *origin, *type, *subtype;
    t_dictionary *built;
    t_dictionary *payload;
    t_dictionary *list;
    symbol *filename, *folder;
    t_atom_long filepos;
    char embed, zipped, byref;
    // The file reference came from a document: the file it names is
    // overwritten only when it is one of our snapshot files.
    char ref_from_document;
    symbol *ref_fileid;
    char built_for_file;  // the built dictionary is the last file write's, without the reference
    long save_error;      // what the last file write gave: 0 when the file was written
};

namespace qor::snapshots {

// The symbols the format uses, made once.
struct format_symbols {
    symbol *filetype, *version, *minorversion, *name, *origin, *type, *subtype, *embed, *zipped, *snapshot,
        *snapshotlist, *fileref, *filename, *filepath, *filepos, *snapshotfileid, *entries, *current_snapshot,
        *momentary_snapshot, *list, *undefined, *empty, *yorvsnapshot, *patcher;
};
const format_symbols &fsym();

inline symbol *ssym(const char *s) { return gensym(s); }
// The object as a dictionary, null for anything else.
inline t_dictionary *as_dict(object *o) {
    return o && object_classname(o) == gensym("dictionary") ? reinterpret_cast<t_dictionary *>(o) : nullptr;
}

constexpr const char *kSuffix = ".qorsnap";
constexpr t_fourcc kFileType = 0x71624073;  // 'qb@s'

bool runtime_only();  // a plain runtime: files and embedding stay as they are

t_snapshotreader *snapshotreader_new();
t_snapshotreader *snapshotreader_from_filename(const char *name, t_path folder);
t_snapshotreader *snapshotreader_from_fileref(t_snapshotreader *x);
long snapshotreader_getsnapshot(t_snapshotreader *x, t_dictionary **d);
symbol *snapshotreader_gettype(t_snapshotreader *x);
symbol *snapshotreader_getsubtype(t_snapshotreader *x);
symbol *snapshotreader_getfileid(t_snapshotreader *x);

t_snapshotwriter *snapshotwriter_new(symbol *name, symbol *origin, const char *type, const char *subtype, long embed,
                                     long byref);
t_snapshotwriter *snapshotwriter_fromsnapshot(t_dictionary *d);
void snapshotwriter_addfileref(t_snapshotwriter *x, symbol *filename, symbol *folder, t_atom_long pos);
void snapshotwriter_copyfileref(t_snapshotwriter *x, t_dictionary *d);
void snapshotwriter_setembed(t_snapshotwriter *x, long embed);
void snapshotwriter_setorigin(t_snapshotwriter *x, symbol *origin);
void snapshotwriter_resetfilename(t_snapshotwriter *x);
long snapshotwriter_buildtodictionary(t_snapshotwriter *x, t_dictionary **d);
t_dictionary *snapshotwriter_extractdictionary(t_snapshotwriter *x);
// As snapshotwriter_extractdictionary, taking over what the file write just
// built instead of building it again.
t_dictionary *snapshotwriter_extractwritten(t_snapshotwriter *x);
long snapshotwriter_writefilesnapshot(t_snapshotwriter *x);
long snapshotwriter_saveto(t_snapshotwriter *x, const char *name, t_path folder);

symbol *snapshot_getname(t_dictionary *d);
symbol *snapshot_getorigin(t_dictionary *d);
symbol *snapshot_gettype(t_dictionary *d);
symbol *snapshot_getsubtype(t_dictionary *d);
void snapshot_setname(t_dictionary *d, symbol *name);
long snapshot_getembed(t_dictionary *d);
void snapshot_setembed(t_dictionary *d, long mode);
symbol *snapshot_getfileid(t_dictionary *d);
void snapshot_getfilepathandname(t_dictionary *d, symbol **folder, symbol **name);
long snapshot_getfilenameandvol(t_dictionary *d, symbol **name, t_path *folder);
long snapshot_fileexists(t_dictionary *d);
void snapshot_deletefile(t_dictionary *d);
void snapshot_ensurefilesnapshot(t_dictionary *d, symbol **name, symbol **folder);
void snapshot_append_fileref(t_dictionary *d, symbol *name, symbol *filename, symbol *folder, symbol *origin,
                             t_atom_long pos);
symbol *snapshot_createfileid(const char *filename, t_path folder, symbol *origin, t_atom_long pos);
symbol *snapshot_snapshotfolder();
symbol *snapshot_newname(t_snapshotwriter *x);
long snapshot_userpathtofilename(symbol *path, symbol *snapshotname, symbol **filename, symbol **folder);
long snapshotlist_createmetatag(t_dictionary *snapshot, t_dictionary **meta, const char *filename, t_path folder,
                                t_atom_long pos);

// The native path of a folder symbol and file name; empty when it does not resolve.
std::string native_path(symbol *folder, const char *name);
// Whether the file of a reference is one of ours: a ".qorsnap" file inside
// a snapshot folder whose content gives the reference's file id.
bool owned_snapshot_file(const char *filename, t_path folder, t_atom_long pos, symbol *fileid);
// The origin a snapshot file holds; null when it is none. A file this
// program wrote and that has not changed since is not read again.
symbol *stored_origin(const char *filename, t_path folder);

}  // namespace qor::snapshots
