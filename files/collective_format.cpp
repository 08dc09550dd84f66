// The collective file: chunks, the directory and the writer. Every size read
// from the file is checked against what is left of its parent before it is
// used, and nothing is allocated beyond what the file holds.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "files/collectives_internal.h"
#include "kernel/foundation/utilities.h"
#include "qor/qor_charset.h"
#include "qor/qor_console.h"
#include "qor/qor_core.h"
#include "qor/qor_memory.h"
#include "qor/qor_path.h"
#include "qor/qor_symbols.h"
#include "qor/qor_sysfile.h"

namespace {

using namespace qor::files::collectives;

using qor::kernel::fourcc;

// The casts come before the shifts so that a first byte of 0x80 or more can't land in the sign bit
// of an int. Bytes 00 00 01 02 give 258. The caller must have checked that four bytes are there.
uint32_t be32(const unsigned char *p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// Puts the highest byte first whatever the host's byte order, so be32 reads the same value back.
void put32(std::string &out, uint32_t v) {
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
    // The count is given because small numbers begin with zero bytes, where appending a C string
    // would stop.
    out.append(b, 4);
}

// The code may come from a damaged file, so bytes outside printable ASCII become question marks:
// 0x41420143 prints as AB?C.
std::string type_text(t_fourcc t) {
    if (!t) return "<zero>";
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((t >> shift) & 0xFF);
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

const char *name_of(t_xpcoll *x) { return x && x->s->name ? x->s->name->name : ""; }

unsigned long id_of(t_xpcoll *x) { return reinterpret_cast<unsigned long>(x); }

// The chunk's body length.
uint32_t body_length(const t_xpcchunk *c) { return c->size - 8; }

// --- Writing -----------------------------------------------------------------

// Writes all the bytes; the first error is kept and later writes do nothing.
void write_bytes(t_xpcoll *x, const void *data, int64_t n) {
    // Skipping a count of zero lets xpcoll_addhandle pass a null pointer for an empty entry.
    if (x->s->writeerror || n <= 0) return;
    int64_t count = n;
    long err = sysfile_write(x->s->file, &count, data);
    // A short write that reports no error still counts as a failure, since the offsets recorded
    // later rely on full lengths.
    if (err == 0 && count != n) err = -1;
    // Errors are stored as negative numbers, so zero keeps meaning that nothing has failed.
    if (err) x->s->writeerror = err < 0 ? err : -err;
}

void write_text(t_xpcoll *x, const std::string &s) { write_bytes(x, s.data(), static_cast<int64_t>(s.size())); }

// A failed query returns 0, which looks like a real offset. The failure shows in writeerror
// instead: write_bytes then does nothing, and the add functions return null before they record an
// entry.
int64_t position(t_xpcoll *x) {
    int64_t pos = 0;
    if (sysfile_getpos(x->s->file, &pos) != 0 && !x->s->writeerror) x->s->writeerror = -1;
    return pos;
}

// The length 12 counts the four bytes each of type, length and value. The array reference of five
// characters accepts a four-letter literal with its closing zero.
void int_field(std::string &out, const char (&type)[5], uint32_t value) {
    put32(out, fourcc(type));
    put32(out, 12);
    put32(out, value);
}

// Text, its zero and zeros up to a multiple of 4 counted from the body's start.
void string_field(std::string &out, const char (&type)[5], const char *text) {
    const size_t n = std::strlen(text);
    // "abc" needs 4 bytes with its zero and stays at 4; "abcd" needs 5 and grows to 8, so its
    // chunk is 16 bytes long. xpcoll_getchunkstring rounds in the same way, and the two must stay
    // in step.
    const size_t body = (n + 1 + 3) / 4 * 4;
    put32(out, fourcc(type));
    put32(out, static_cast<uint32_t>(8 + body));
    out.append(text, n);
    out.append(body - n, '\0');
}

// The fields are gathered first because the chunk's length stands before them and is known only
// when they are complete.
std::string directory_entry(const _xpcentry &e) {
    std::string f;
    int_field(f, "type", e.type);
    // An empty name is left out. xpcoll_loaddirectory starts an entry with empty names, so a
    // missing field reads back the same.
    if (e.filename && e.filename->name[0]) string_field(f, "fnam", e.filename->name);
    int_field(f, "sz32", e.size);
    int_field(f, "of32", e.offset);
    int_field(f, "vers", e.version);
    if (e.type == fourcc("rsrc")) {
        int_field(f, "rsrc", e.restype);
        // Going through 16 unsigned bits stops a negative id from filling the upper half: -1 is
        // stored as 0x0000FFFF, and the cast to short in read_field makes it -1 again.
        int_field(f, "rsid", static_cast<uint16_t>(e.resid));
        if (e.resname && e.resname->name[0]) string_field(f, "rnam", e.resname->name);
    }
    if (e.author && e.author->name[0]) string_field(f, "auth", e.author->name);
    if (e.creator) int_field(f, "crea", e.creator);
    if (e.creatorversion) int_field(f, "cvrs", e.creatorversion);
    if (e.compression) int_field(f, "comp", e.compression);
    int_field(f, "flag", e.flags);
    int_field(f, "mdat", e.moddate);
    std::string chunk;
    put32(chunk, fourcc("dire"));
    put32(chunk, static_cast<uint32_t>(8 + f.size()));
    return chunk + f;
}

// Called once the entry's bytes are written, so a failed write leaves nothing in the directory.
// The filename keeps its case for display and writing, while lookup holds the lower-case symbol
// that find_entry compares. The returned pointer stays valid as the list grows, because the list
// holds pointers and not the entries themselves.
_xpcentry *new_entry(t_xpcoll *x, const char *name) {
    auto e = std::make_unique<_xpcentry>();
    e->collective = x;
    e->filename = gensym(name ? name : "");
    e->lookup = gensym(lower(name ? name : "").c_str());
    x->s->entries.push_back(std::move(e));
    entries_changed(x);
    return x->s->entries.back().get();
}

// Room for the entry below 4 GiB, where offsets and sizes are 32 bits wide.
bool fits(t_xpcoll *x, int64_t at, int64_t size) {
    // The sum is taken in 64 bits. An entry of 32 bytes at 0xFFFFFFF0 ends past the limit and is
    // refused, where 32 bits would wrap to 16.
    if (at >= 0 && size >= 0 && at + size <= 0xFFFFFFFFll) return true;
    object_error(nullptr, "%s: a collective holds at most 4 GiB", name_of(x));
    // One entry that doesn't fit fails the whole collective: later adds return null and
    // xpcoll_endwrite discards the output.
    if (!x->s->writeerror) x->s->writeerror = -1;
    return false;
}

// --- Reading -----------------------------------------------------------------

void trace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void trace(const char *fmt, ...) {
    // This saves the formatting but not the arguments, which the caller has already built.
    // trace_date therefore makes its own test before it converts a date.
    if (!debugging()) return;
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // The finished text goes through "%s" because it may hold a file name with percent signs,
    // which would otherwise be read as a format.
    post("%s", text);
}

// A body shorter than four bytes leaves v alone, so the entry keeps the value it had. Extra bytes
// in a longer body are ignored.
bool int_of(const t_xpcchunk *field, uint32_t *v) {
    if (body_length(field) < 4) return false;
    *v = be32(field->body);
    return true;
}

void trace_date(uint32_t date) {
    if (!debugging()) return;
    if (!date) {
        trace("  file mod date is zero\n");
        return;
    }
    // Widening before the subtraction lets a date earlier than the offset come out negative
    // instead of wrapping in 32 bits.
    const time_t t = static_cast<time_t>(static_cast<int64_t>(date) - kEpochOffset);
    struct tm parts{};
    localtime_r(&t, &parts);
    trace("  file mod date: %d/%d/%d, %d:%d:%d\n", parts.tm_mon + 1, parts.tm_mday, parts.tm_year + 1900,
          parts.tm_hour, parts.tm_min, parts.tm_sec);
}

// Fields may come in any order, and when a type is repeated the last readable one wins. A damaged
// field is passed over without failing the entry.
void read_field(_xpcentry *e, t_xpcchunk *field) {
    uint32_t v = 0;
    // xpcoll_getchunkstring writes up to 511 bytes and a zero, so this can't be made smaller.
    char text[512];
    switch (field->type) {
        case fourcc("type"):
            if (!int_of(field, &v)) return;
            // An entry stored as xcfm is kept as iLaF in memory, so code that compares the type
            // meets one code for both.
            e->type = v == fourcc("xcfm") ? fourcc("iLaF") : v;
            trace("  filetype: %s\n", type_text(e->type).c_str());
            return;
        case fourcc("fnam"):
            if (xpcoll_getchunkstring(field, text) != 0) return;
            e->filename = gensym(text);
            e->lookup = gensym(lower(text).c_str());
            trace("  filename: %s\n", text);
            return;
        case fourcc("sz32"):
            if (int_of(field, &v)) e->size = v, trace("  size: %ld\n", static_cast<long>(v));
            return;
        case fourcc("of32"):
            if (int_of(field, &v)) e->offset = v, trace("  offset: %ld\n", static_cast<long>(v));
            return;
        case fourcc("vers"):
            if (int_of(field, &v)) {
                e->version = v;
                if (v) trace("  version: %ld\n", static_cast<long>(v));
            }
            return;
        case fourcc("rsrc"):
            if (int_of(field, &v)) e->restype = v, trace("  resource type: %s\n", type_text(v).c_str());
            return;
        case fourcc("rsid"):
            if (int_of(field, &v)) e->resid = static_cast<short>(v), trace("  resource id: %d\n", e->resid);
            return;
        case fourcc("rnam"):
            if (xpcoll_getchunkstring(field, text) == 0) e->resname = gensym(text), trace("  resource name: %s\n", text);
            return;
        case fourcc("auth"):
            if (xpcoll_getchunkstring(field, text) == 0) e->author = gensym(text), trace("  author info: %s\n", text);
            return;
        case fourcc("crea"):
            if (int_of(field, &v)) e->creator = v, trace("  creator type: %s\n", type_text(v).c_str());
            return;
        case fourcc("cvrs"):
            if (int_of(field, &v)) e->creatorversion = v, trace("  creator version: %d\n", static_cast<int>(v));
            return;
        case fourcc("comp"):
            if (int_of(field, &v)) e->compression = v, trace("  compression data: %lx\n", static_cast<unsigned long>(v));
            return;
        case fourcc("flag"):
            if (int_of(field, &v)) {
                e->flags = v;
                if (v) trace("  item flags: %lx\n", static_cast<unsigned long>(v));
            }
            return;
        case fourcc("cksm"):
            if (int_of(field, &v)) e->checksum = v, trace("  checksum: %ld\n", static_cast<long>(v));
            return;
        case fourcc("mdat"):
            if (int_of(field, &v)) e->moddate = v, trace_date(v);
            return;
        default: return;  // unknown fields are skipped
    }
}

}  // namespace

extern "C" {

// --- Writing -----------------------------------------------------------------

short xpcoll_beginwrite(const char *name, t_path path, t_xpcoll **out) {
    // Cleared before the checks, so a caller that ignores the result finds null and not an old
    // pointer.
    if (out) *out = nullptr;
    if (!name || !name[0] || !out) return -1;
    // Written under a temporary name and renamed at the end, so a collective
    // of that name is never half written.
    const std::string folder = native_of(path);
    std::string finalnative;
    if (folder.empty() || !confined_path(folder, name, "collective", finalnative)) {
        object_error(nullptr, "%s: can't create file error %d", name, -43);
        return -1;
    }
    char part[QOR_PATH_CHARS];
    // The process id keeps two running programs that write the same name from sharing one
    // temporary file.
    std::snprintf(part, sizeof part, ".%s.%ld.part", name, static_cast<long>(::getpid()));
    t_filehandle fh = nullptr;
    const short err = path_createsysfile(part, path, fourcc("qb@c"), &fh);
    if (err || !fh) {
        object_error(nullptr, "%s: can't create file error %d", name, err ? err : -1);
        return -1;
    }
    // The call fails without closing fh, so the file is closed and removed here. After success the
    // collective owns fh, and the two paths set below are what makes xpcoll_endwrite sync and
    // rename.
    if (xpcoll_beginwritetofilehandle(name, path, fh, out) != 0) {
        sysfile_close(fh);
        ::unlink((folder + "/" + part).c_str());
        return -1;
    }
    (*out)->s->partnative = folder + "/" + part;
    (*out)->s->finalnative = finalnative;
    return 0;
}

// Empties the given file and writes into it directly. The part path stays empty here, so
// xpcoll_endwrite does no rename. On success the collective owns fh and closes it at the end; on
// failure fh is still the caller's.
short xpcoll_beginwritetofilehandle(const char *name, t_path path, t_filehandle fh, t_xpcoll **out) {
    if (out) *out = nullptr;
    if (!fh || !out) return -1;
    sysfile_seteof(fh, 0);
    sysfile_setpos(fh, SYSFILE_FROMSTART, 0);
    t_xpcoll *x = make(gensym(name ? name : ""));
    if (!x) return -1;
    x->s->folder = path;
    x->s->file = fh;
    x->s->writing = true;
    add_to_list(x);
    make_temp_folder(x);
    std::string header;
    put32(header, fourcc("qb@c"));
    put32(header, 16);
    // Two zero words hold the place of the 64-bit directory offset, which isn't known yet.
    // xpcoll_endwrite writes these 16 bytes again with the real value, so entry data begins at
    // offset 16.
    put32(header, 0);
    put32(header, 0);
    write_text(x, header);
    *out = x;
    return 0;
}

// Appends the bytes at the file's current position and then records where they went. A null handle
// gives an empty entry. The handle is read but not freed here.
t_xpcentry *xpcoll_addhandle(t_xpcoll *x, t_handle data, const char *name, t_fourcc type, t_fourcc restype,
                             long resid, long flags, t_ptr_uint moddate) {
    if (!x || !x->s->writing || x->s->writeerror) return nullptr;
    const int64_t size = data ? sysmem_handlesize(data) : 0;
    const int64_t at = position(x);
    if (!fits(x, at, size)) return nullptr;
    write_bytes(x, data && size ? *data : nullptr, size);
    if (x->s->writeerror) return nullptr;
    _xpcentry *e = new_entry(x, name);
    e->mergeaction = XPCENTRY_MERGE_USECOLLECTIVE;
    e->offset = static_cast<uint32_t>(at);
    e->size = static_cast<uint32_t>(size);
    e->type = type;
    e->restype = restype;
    e->resid = static_cast<short>(resid);
    e->moddate = static_cast<uint32_t>(moddate);
    // A resource type sets the resource flag, which keeps the entry out of the name index that
    // reindex builds.
    e->flags = static_cast<uint32_t>(flags) | (restype ? XPCOLL_FLAG_RESOURCE : 0);
    return e;
}

t_xpcentry *xpcoll_addfilehandle(t_xpcoll *x, const char *name, t_filehandle fh, t_fourcc type, t_ptr_uint moddate,
                                 long flags) {
    if (!x || !fh || !x->s->writing || x->s->writeerror) return nullptr;
    int64_t size = 0;
    if (sysfile_geteof(fh, &size) != 0) return nullptr;
    const int64_t at = position(x);
    if (!fits(x, at, size)) return nullptr;
    // The copy covers the file from its start wherever the caller had left the position.
    sysfile_setpos(fh, SYSFILE_FROMSTART, 0);
    char buffer[65536];
    for (int64_t left = size; left > 0 && !x->s->writeerror;) {
        int64_t n = left < static_cast<int64_t>(sizeof buffer) ? left : static_cast<int64_t>(sizeof buffer);
        // A source that shrinks during the copy gives a read of zero bytes, which must end the
        // loop. Part of the entry may be in the file by then, so the whole write is marked as
        // failed.
        if (sysfile_read(fh, &n, buffer) != 0 || n <= 0) {
            x->s->writeerror = -1;
            break;
        }
        write_bytes(x, buffer, n);
        left -= n;
    }
    if (x->s->writeerror) return nullptr;
    _xpcentry *e = new_entry(x, name);
    e->offset = static_cast<uint32_t>(at);
    e->size = static_cast<uint32_t>(size);
    e->type = type;
    e->moddate = static_cast<uint32_t>(moddate);
    e->flags = static_cast<uint32_t>(flags);
    return e;
}

// Ends the write and destroys the collective whether it worked or not, so x must not be used
// afterwards. The exception is the early -1 for a collective that isn't being written, which
// leaves x alone.
long xpcoll_endwrite(t_xpcoll *x) {
    if (!x || !x->s->writing) return -1;
    // The directory starts where the last entry ended, so the position must be taken before the
    // seek back to the header.
    const int64_t directory = position(x);
    std::string header;
    put32(header, fourcc("qb@c"));
    put32(header, 16);
    put32(header, static_cast<uint32_t>(static_cast<uint64_t>(directory) >> 32));
    put32(header, static_cast<uint32_t>(directory));
    std::string list;
    for (const auto &e : x->s->entries) list += directory_entry(*e);
    std::string dlst;
    put32(dlst, fourcc("dlst"));
    put32(dlst, static_cast<uint32_t>(8 + list.size()));
    // The length above may already be cut to 32 bits, but setting the error here keeps it from
    // reaching the file, since write_text then does nothing.
    if (8 + list.size() > 0xFFFFFFFFull) x->s->writeerror = -1;
    if (!x->s->writeerror && sysfile_setpos(x->s->file, SYSFILE_FROMSTART, 0) != 0) x->s->writeerror = -1;
    write_text(x, header);
    if (!x->s->writeerror && sysfile_setpos(x->s->file, SYSFILE_FROMSTART, directory) != 0) x->s->writeerror = -1;
    write_text(x, dlst);
    write_text(x, list);
    long err = x->s->writeerror;
    if (!x->s->partnative.empty()) {
        // The data must be on the disk before the final name points at it.
        if (!err && ::fsync(x->s->file->refnum) != 0) err = -errno;
        if (sysfile_close(x->s->file) != 0 && !err) err = -1;
        // Cleared because destroy runs coll_free, which closes a file that is still set.
        x->s->file = nullptr;
        if (!err && ::rename(x->s->partnative.c_str(), x->s->finalnative.c_str()) != 0) err = -errno;
        // A failure removes the part file. A file that already had the final name has not been
        // touched unless the rename succeeded.
        if (err) ::unlink(x->s->partnative.c_str());
    } else {
        // There is no temporary name to drop in this case, so a failed write empties the file
        // rather than leave a partial collective.
        if (err) sysfile_seteof(x->s->file, 0);
        sysfile_close(x->s->file);
        x->s->file = nullptr;
    }
    if (err) object_error(nullptr, "%s: error %ld writing collective", name_of(x), err);
    x->s->writing = false;
    destroy(x);
    return err;
}

// --- Reading -----------------------------------------------------------------

short xpcoll_readheader(t_xpcoll *x, int64_t *offset) {
    if (offset) *offset = 0;
    if (!x || !x->s->file) return -1;
    if (sysfile_setpos(x->s->file, SYSFILE_FROMSTART, 0) != 0) return -1;
    t_xpcchunk *header = nullptr;
    if (xpcoll_getchunk(x, nullptr, &header) != 0) return -1;
    short result = -1;
    if (body_length(header) >= 8) {
        const uint64_t v = (static_cast<uint64_t>(be32(header->body)) << 32) | be32(header->body + 4);
        // A larger value would turn negative as a file position.
        if (v <= static_cast<uint64_t>(INT64_MAX)) {
            if (offset) *offset = static_cast<int64_t>(v);
            result = 0;
        }
    }
    xpcoll_freechunk(header);
    return result;
}

// Works in two ways. With a parent, the chunk is a view into the parent's body and moves the
// parent's readpos on; without one, it is read from the file's current position into memory of its
// own. A child must therefore be freed and forgotten before its parent goes.
short xpcoll_getchunk(t_xpcoll *x, t_xpcchunk *parent, t_xpcchunk **out) {
    if (!out) return -1;
    *out = nullptr;
    if (parent) {
        const uint32_t length = body_length(parent);
        // The first test keeps the subtraction from wrapping. Fewer than 8 bytes left can't hold a
        // type and a length.
        if (parent->readpos >= length || length - parent->readpos < 8) return -1;
        const unsigned char *at = parent->body + parent->readpos;
        const uint32_t size = be32(at + 4);
        // A size below the header or beyond the parent ends the list here.
        if (size < 8 || size > length - parent->readpos) return -1;
        auto *c = new t_xpcchunk{};
        c->parent = parent;
        c->type = be32(at);
        c->size = size;
        c->body = parent->body + parent->readpos + 8;
        c->filepos = -1;
        // Moves past the whole child, so the next call meets its sibling. The size is at least 8,
        // which guarantees that loops over children come to an end.
        parent->readpos += size;
        *out = c;
        return 0;
    }
    if (!x || !x->s->file) return -1;
    int64_t pos = 0, eof = 0;
    if (sysfile_getpos(x->s->file, &pos) != 0 || sysfile_geteof(x->s->file, &eof) != 0 || pos >= eof) return -1;
    unsigned char head[8];
    int64_t n = 8;
    if (sysfile_read(x->s->file, &n, head) != 0 || n != 8) return -1;
    const uint32_t size = be32(head + 4);
    // The body must lie within the file: nothing larger is allocated.
    if (size < 8 || static_cast<int64_t>(size) - 8 > eof - pos - 8) return -1;
    auto *c = new t_xpcchunk{};
    c->type = be32(head);
    c->size = size;
    c->filepos = pos + 8;
    // The extra byte keeps the request above zero for an empty body. The nothrow form turns a lack
    // of memory into an error code instead of an exception.
    c->body = new (std::nothrow) unsigned char[size - 8 + 1];
    if (!c->body) {
        delete c;
        return -1;
    }
    n = size - 8;
    if (n > 0 && (sysfile_read(x->s->file, &n, c->body) != 0 || n != static_cast<int64_t>(size) - 8)) {
        delete[] c->body;
        delete c;
        return -1;
    }
    *out = c;
    return 0;
}

// Reads one text and moves past its padding, so repeated calls read texts that follow one another.
// The caller's buffer must hold 512 bytes.
short xpcoll_getchunkstring(t_xpcchunk *chunk, char *text) {
    if (!chunk || !text) return -1;
    text[0] = 0;
    const uint32_t length = body_length(chunk);
    if (chunk->readpos >= length) return -1;
    const unsigned char *start = chunk->body + chunk->readpos;
    const uint32_t room = length - chunk->readpos;
    const void *zero = std::memchr(start, 0, room);
    // A text without its zero within the chunk is damaged.
    if (!zero) {
        chunk->readpos = length;
        return -1;
    }
    const uint32_t n = static_cast<uint32_t>(static_cast<const unsigned char *>(zero) - start);
    const uint32_t kept = n < 511 ? n : 511;
    std::memcpy(text, start, kept);
    text[kept] = 0;
    // Counted from the full length even when the copy was cut to 511 bytes, so the next text is
    // still found. A length of 3 moves on by 4, and a length of 4 by 8. Padding missing at the
    // chunk's end is tolerated.
    const uint32_t advance = (n + 1 + 3) / 4 * 4;
    chunk->readpos = advance >= room ? length : chunk->readpos + advance;
    bool high = false;
    for (uint32_t i = 0; i < kept; ++i) high |= static_cast<unsigned char>(text[i]) >= 0x80;
    // Plain ASCII needs no conversion. A converted text may be longer than the original, so it is
    // cut again to fit the buffer.
    if (high) {
        char *conformed = nullptr;
        long size = 0;
        if (qorstring_conform(text, static_cast<long>(kept), &conformed, &size) && conformed) {
            std::snprintf(text, 512, "%s", conformed);
            sysmem_freeptr(conformed);
        }
    }
    return 0;
}

void xpcoll_freechunk(t_xpcchunk *chunk) {
    if (!chunk) return;
    // A child's body points into its parent's memory; only a chunk read from the file owns what it
    // points to.
    if (!chunk->parent) delete[] chunk->body;
    delete chunk;
}

// Goes from the header to the directory offset and turns its dire chunks into entries. Entries are
// added without clearing the list, so a second call would list them twice. On failure the
// collective is left for the caller to destroy.
short xpcoll_loaddirectory(t_xpcoll *x) {
    if (!x || !x->s->file) return -1;
    int64_t offset = 0;
    if (xpcoll_readheader(x, &offset) != 0) {
        trace("xpcoll %lx (%s) error %d getting header\n", id_of(x), name_of(x), -1);
        return -1;
    }
    trace("xpcoll %lx (%s) reading directory: starts at offset %ld\n", id_of(x), name_of(x),
          static_cast<long>(offset));
    if (sysfile_setpos(x->s->file, SYSFILE_FROMSTART, 0) != 0) {
        trace("xpcoll %lx (%s) error %d seeking to zero\n", id_of(x), name_of(x), -1);
        return -1;
    }
    int64_t eof = 0;
    sysfile_geteof(x->s->file, &eof);
    if (offset >= eof || sysfile_setpos(x->s->file, SYSFILE_FROMSTART, offset) != 0) {
        trace("xpcoll %lx (%s) error %d seeking to %ld\n", id_of(x), name_of(x), -1, static_cast<long>(offset));
        return -1;
    }
    t_xpcchunk *directory = nullptr;
    if (xpcoll_getchunk(x, nullptr, &directory) != 0) {
        trace("xpcoll %lx (%s) error %d getting directory chunk\n", id_of(x), name_of(x), -1);
        return -1;
    }
    if (directory->type != fourcc("dlst")) {
        trace("the first chunk is %s, not dlst, bailing\n", type_text(directory->type).c_str());
        xpcoll_freechunk(directory);
        return -1;
    }
    t_xpcchunk *item = nullptr;
    // A damaged item ends the loop just as the end of the list does; the entries read before it
    // are kept and the result is still 0.
    while (xpcoll_getchunk(x, directory, &item) == 0) {
        trace("--- chunk type %s:\n", type_text(item->type).c_str());
        if (item->type == fourcc("dire")) {
            auto e = std::make_unique<_xpcentry>();
            e->collective = x;
            // Lookups and extraction use the name symbols without a null test, so an entry with no
            // fnam field needs empty ones.
            e->filename = e->lookup = gensym("");
            t_xpcchunk *field = nullptr;
            while (xpcoll_getchunk(x, item, &field) == 0) {
                read_field(e.get(), field);
                xpcoll_freechunk(field);
            }
            x->s->entries.push_back(std::move(e));
            entries_changed(x);
            trace("-------\n");
        }
        xpcoll_freechunk(item);
    }
    xpcoll_freechunk(directory);
    trace("---- end of directory for %lx (%s)\n", id_of(x), name_of(x));
    return 0;
}

}  // extern "C"
