// The collective object and its entries as the reader, the writer, the path
// services and the merge share them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "qor/qor_collectives.h"
#include "qor/qor_types.h"

struct _xpcentry {
    t_xpcoll *collective = nullptr;
    symbol *lookup = nullptr;    // the file name lower-cased
    symbol *filename = nullptr;  // with its case
    t_fourcc type = 0;
    uint32_t offset = 0, size = 0;
    t_fourcc restype = 0;
    short resid = 0;
    symbol *resname = nullptr;
    uint32_t flags = 0, version = 0;
    symbol *author = nullptr;
    t_fourcc creator = 0;
    uint32_t creatorversion = 0, compression = 0, checksum = 0;
    uint32_t moddate = 0;  // seconds since 1904
    // Found on disk by the last merge check.
    t_path diskpath = 0;
    uint32_t diskdate = 0;
    uint64_t disksize = 0;
    long mergeaction = XPCENTRY_MERGE_USECOLLECTIVE;
};

namespace qor::files::collectives {

// A file of the collective's temporary folder.
struct temp_file {
    std::string name;  // as on disk, relative to its folder
    t_path folder = 0;
    t_fourcc type = 0;
};

struct state {
    symbol *name = nullptr;
    std::vector<std::unique_ptr<_xpcentry>> entries;
    // The first entry found by each look-up name; rebuilt when the entries
    // change (their number, a name or the flags).
    std::unordered_map<symbol *, _xpcentry *> index;
    std::unordered_map<std::string, int> bases;  // look-up names without their extension (entries and temporary files)
    size_t indexed = static_cast<size_t>(-1);
    t_path vol = 0;
    t_path folder = 0;
    t_filehandle file = nullptr;
    t_path loadarg = 0;
    void *loaddata = nullptr;
    bool loading = false;
    int64_t refs = 0;
    object *client = nullptr;
    method clientfn = nullptr;
    long conflicts = 0, unresolved = 0;
    bool stale = true;
    bool freelate = false;     // made from memory: freed a while after its last reference
    void *latefree = nullptr;  // the clock of that, made at the first release
    t_path temp = 0;
    std::string tempnative;  // its name; made on first use
    bool tempmade = false;
    std::map<std::string, temp_file> tempcache;  // by lower-case name
    // Writing.
    bool writing = false;
    long writeerror = 0;
    std::string partnative, finalnative;  // the temporary name and the name it gets
    // External bundles of a collective opened from a document: asked once.
    int bundlesallowed = -1;
};

}  // namespace qor::files::collectives

struct _xpcoll {
    object ob;
    qor::files::collectives::state *s;
};

namespace qor::files::collectives {

constexpr uint32_t kEpochOffset = 2082844800u;  // 1904 to 1970, in seconds

// The process-wide list, in opening order.
std::vector<t_xpcoll *> &open_list();
// Whether an open collective is loading its entries now.
bool any_loading();
// The collective's entries, names or flags changed (or it opened or
// closed): its index is made again, and searches by name may find otherwise.
void entries_changed(t_xpcoll *x);
bool debugging();

// A new collective object (not in the list, volume 0).
t_xpcoll *make(symbol *name);
// Removes it from the list, frees its entries, clock, cache, file and temporary folder.
void destroy(t_xpcoll *x);
void add_to_list(t_xpcoll *x);
long next_volume();

// The entry by look-up name (no 0x02 entries), the main entry when name is
// null or empty; with a type, only an entry of that type.
_xpcentry *find_entry(t_xpcoll *x, const char *name, t_fourcc type = 0);
// The look-up index brought up to date; whether some entry or temporary
// file has the name followed by an extension.
void reindex(t_xpcoll *x);
bool may_hold_base(t_xpcoll *x, const char *name);
std::string lower(const char *s);

// Opens the entry's data as a file window; the collective gets a reference
// and the file sends it "fclose" when closed. 0 or an error.
long open_entry(_xpcentry *e, t_filehandle *fh);
// The whole data of an entry. False when it cannot be read.
bool read_entry(_xpcentry *e, std::string &out);

// Whether a name taken from a collective may become a path under a folder:
// relative, without "." or ".." components, backslashes or empty parts.
bool safe_relative_name(const std::string &name);
// native folder + "/" + name, when the name is safe; posts why not and
// returns false otherwise.
// A folder of the collective's own (its temporary folder, which holds no
// links) is checked by the name alone.
bool confined_path(const std::string &folder, const std::string &name, const char *what, std::string &out,
                   bool ownfolder = false);
// Writes the bytes as the whole file through a temporary name; false after
// posting the error.
bool write_file_atomically(const std::string &native, const std::string &bytes, uint32_t moddate);
// Writes the file in place (a file in the collective's own temporary folder,
// where nothing else reads it while it is written); a failed write leaves
// no file. False after nothing is posted.
bool write_temporary_file(const std::string &native, const char *bytes, size_t size, uint32_t moddate);

// The temporary folder: named when the root exists, made on first use
// (false when it cannot be); the cache of its files.
void make_temp_folder(t_xpcoll *x);
bool ensure_temp_folder(t_xpcoll *x);
void rebuild_temp_cache(t_xpcoll *x);
const temp_file *temp_lookup(t_xpcoll *x, const char *name);
std::string native_of(t_path path);
std::string temp_root_native();

// The zip of a "%s/zipfolder" entry unpacked into the folder; false after posting.
bool unzip_entry(_xpcentry *e, const std::string &destination);

}  // namespace qor::files::collectives

namespace qor::files::collectives {

// What the conflict window shows of an entry: its name, type, size and date
// in the collective, the volume it lives in, and the disk copy's folder, date
// and size found by the last merge check.
struct entry_view {
    symbol *name = nullptr;
    t_fourcc type = 0;
    uint64_t size = 0;
    uint32_t date = 0;
    t_path vol = 0;
    t_path diskpath = 0;
    uint32_t diskdate = 0;
    uint64_t disksize = 0;
};

// The n-th (counting from 1) entry that conflicts with its disk copy, in
// entry order, or null.
t_xpcentry *conflict_at(t_xpcoll *x, long n);
entry_view view_of(const t_xpcentry *e);

}  // namespace qor::files::collectives
