// Legacy binary message files and binbuf files. The binary reader and writer
// keep one file's state at a time; binbuf_read and binbuf_writefiletype read
// and write either that form or the binbuf's text form. Files are always
// replaced whole (path_savefile), so a failed save leaves the old file as it
// was.
#include "qor/qor_binfile.h"

#include <cstdint>
#include <cstring>

#include "files/paths/file_ops.h"
#include "files/kinds/toolfile_memory.h"
#include "qor/qor.h"

namespace {

// Written as the first header byte, with three zero bytes after it. The readers take a header
// whose fourth byte is 1 for the old form, so a file starting 2, 0, 0, 0 counts as new.
constexpr long kVersion = 2;
constexpr long kTableChunk = 1024;   // symbol table entries added at a time
constexpr long kHashChains = 1024;
// Longest symbol name kept when reading. bf_getsym has a buffer one byte larger for the
// terminator.
constexpr long kMaxName = 4095;
// Includes the terminator, so bf_opentowrite accepts names of at most 4095 bytes.
constexpr std::size_t kMaxPath = 4096;

// The last file error code, set only when a write ends.
short g_last_error = 0;

// --- Reading ---------------------------------------------------------------------

struct read_state {
    // Borrowed when set by bf_openfromtoolfile, whose caller still frees it. load_from, by
    // contrast, frees the file itself.
    t_toolfile *file = nullptr;
    short binary = 0;
    t_handle table = nullptr;  // symbol pointers, room in chunks of kTableChunk
    // Symbols read so far. It is also the next unused index, which is how bf_getatom knows that a
    // new name follows.
    long count = 0;
    // Tells a damaged file from an ordinary end, since bf_getatom returns -1 for both. Callers
    // must check it after their read loop.
    bool failed = false;
};
read_state g_read;

// Looked up through the handle each time, because growing the table can move its block. Don't keep
// the result across a table_add.
symbol **table_entries() { return reinterpret_cast<symbol **>(*g_read.table); }

void free_table() {
    if (g_read.table) sysmem_freehandle(g_read.table);
    g_read.table = nullptr;
    g_read.count = 0;
}

bool start_table() {
    free_table();
    g_read.table = sysmem_newhandle(static_cast<long>(kTableChunk * sizeof(symbol *)));
    return g_read.table != nullptr;
}

// start_table made room for the first 1024 entries, so the table grows only when count is a
// nonzero multiple of 1024. With count at 1024 it is resized to 2048 entries before entry 1024 is
// stored. On false the table and count are unchanged.
bool table_add(symbol *s) {
    if (!g_read.table) return false;
    if (g_read.count && g_read.count % kTableChunk == 0 &&
        sysmem_resizehandle(g_read.table, static_cast<long>((g_read.count + kTableChunk) * sizeof(symbol *))) != 0)
        return false;
    table_entries()[g_read.count++] = s;
    return true;
}

// The file is bad: reading stops and the caller refuses what was read.
short read_fails(atom *a, const char *why, long detail) {
    object_error(nullptr, why, detail);
    g_read.failed = true;
    a->type = ATOM_NONE;
    return -1;
}

// n bytes little-endian into *out; false when the file ends first.
bool read_number(short n, long *out) {
    // n must be 1, 2 or 4, which callers check first, as the buffer holds four bytes. One byte is
    // read unsigned, two and four signed: FF gives 255, but FF FF gives -1. bf_putint32 relies on
    // this when it chooses a size.
    unsigned char bytes[4];
    if (toolfile_fread(g_read.file, bytes, n) != n) return false;
    switch (n) {
        case 1: *out = bytes[0]; break;
        case 2: *out = static_cast<int16_t>(bytes[0] | bytes[1] << 8); break;
        default:
            *out = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                        static_cast<uint32_t>(bytes[2]) << 16 |
                                        static_cast<uint32_t>(bytes[3]) << 24);
    }
    return true;
}

// Takes the file as an argument because it runs before g_read is set up. It leaves the file just
// past the header, where the atoms start.
bool read_version(t_toolfile *file, long *version) {
    unsigned char bytes[4];
    if (toolfile_fread(file, bytes, 4) != 4) return false;
    *version = static_cast<long>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                 static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

// --- Writing ---------------------------------------------------------------------

struct hash_entry {
    symbol *sym;
    hash_entry *next;
    long index;
};

// State of the one write in progress, from bf_opentowrite to bs_quit. The atoms gather in memory,
// and name and path are kept here because the disk is touched only at the end.
struct write_state {
    t_toolfile *file = nullptr;  // a memory stream, saved whole by bs_quit
    short binary = 0;
    hash_entry **hash = nullptr;
    // Symbols numbered so far, and so the index the next new one gets. It must stay in step with
    // the reader's count.
    long count = 0;
    char name[kMaxPath] = {};
    t_path path = 0;
    bool writing = false;
    // Remembers a failed symbol entry until the end, since bf_putatom returns nothing.
    // bf_writeerror and bs_quit both turn it into -4.
    bool out_of_memory = false;
};
write_state g_write;

// Adds up the running sums, so the order of letters matters: "ab" gives 97 + 195 = 292, "ba" gives
// 98 + 195 = 293. The result is below kHashChains, and an empty name gives chain 0.
long chain_of(const char *text) {
    unsigned long sum = 0, h = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        sum += *p;
        h += sum;
    }
    return static_cast<long>(h % kHashChains);
}

void free_hash() {
    if (!g_write.hash) return;
    for (long i = 0; i < kHashChains; ++i)
        for (hash_entry *e = g_write.hash[i]; e;) {
            // The link must be saved before the entry holding it is freed.
            hash_entry *next = e->next;
            sysmem_freeptr(e);
            e = next;
        }
    sysmem_freeptr(g_write.hash);
    g_write.hash = nullptr;
}

// The symbol's index; *fresh when it is new to the file. -1 when memory ran out.
long symbol_index(symbol *s, bool *fresh) {
    *fresh = false;
    if (!g_write.hash) return -1;
    long chain = chain_of(s->name);
    // Symbols are compared by pointer, not by text. The name only picks the chain.
    for (hash_entry *e = g_write.hash[chain]; e; e = e->next)
        if (e->sym == s) return e->index;
    auto *e = reinterpret_cast<hash_entry *>(sysmem_newptr(sizeof(hash_entry)));
    if (!e) return -1;
    *e = {s, g_write.hash[chain], g_write.count++};
    // New entries go to the head of the chain. Indexes run from 0 in order of first use, the same
    // order in which the reader fills its table.
    g_write.hash[chain] = e;
    *fresh = true;
    return e->index;
}

void put_byte(long c) { toolfile_putc(g_write.file, c); }

// --- Loading ---------------------------------------------------------------------

// Reads the current file's atoms into a new handle (*n of them); null after
// posting when memory runs out or the file is bad.
atom *read_all(const char *name, bool convert, long *n, t_handle *held) {
    // Room in atoms, not bytes. It grows from 1024 to 3072, then 5120, and so on.
    long capacity = 1024;
    t_handle h = sysmem_newhandle(static_cast<long>(capacity * sizeof(atom)));
    *n = 0;
    if (!h) {
        object_error(nullptr, "%s: can't read, out of memory", name);
        return nullptr;
    }
    atom a;
    while (bf_getatom(&a) == 0) {
        if (*n == capacity) {
            capacity += 2048;
            if (sysmem_resizehandle(h, static_cast<long>(capacity * sizeof(atom))) != 0) {
                object_error(nullptr, "%s: can't read, out of memory", name);
                sysmem_freehandle(h);
                return nullptr;
            }
        }
        // A symbol for which the conversion gives null keeps its original name.
        if (convert && a.type == ATOM_SYM) {
            if (symbol *u = charset_macromantoutf8_sym(a.value.w_sym)) a.value.w_sym = u;
        }
        // The handle is dereferenced anew for each atom because the resize above may have moved
        // the block.
        reinterpret_cast<atom *>(*h)[(*n)++] = a;
    }
    // The loop also ends on a damaged file, and then the atoms already read are thrown away rather
    // than evaluated in part.
    if (g_read.failed) {
        object_error(nullptr, "%s: bad binary file", name);
        sysmem_freehandle(h);
        return nullptr;
    }
    *held = h;
    // The pointer leads into the handle's block, so it is good only until the caller frees *held.
    return reinterpret_cast<atom *>(*h);
}

object *evaluate(atom *atoms, long n, short argc, atom *argv, bool tables) {
    long **table = nullptr;
    long count = 0;
    if (tables && atombuf_gethandle(n, atoms, &table, &count, gensym("table")) == 0) {
        // No table is made from a handle here: the table objects do that.
        sysmem_freehandle(reinterpret_cast<t_handle>(table));
        return nullptr;
    }
    return aeval(n, atoms, argc, argv, nullptr);
}

// Steps shared by the loaders once the version is accepted.
object *load_from(t_toolfile *file, const char *name, short argc, atom *argv, bool convert) {
    // From here on the file belongs to this function, and both ways out free its data and then the
    // file.
    g_read.file = file;
    g_read.binary = 1;
    g_read.failed = false;
    object *result = nullptr;
    if (!start_table()) {
        object_error(nullptr, "%s: can't read, out of memory", name);
    } else {
        long n = 0;
        t_handle held = nullptr;
        atom *atoms = read_all(name, convert, &n, &held);
        // The read state and the file are released before the atoms are evaluated, so a load
        // started during evaluation finds g_read free.
        g_read.file = nullptr;
        toolfile_freedata(file);
        toolfile_free(file);
        free_table();
        if (!atoms) return nullptr;
        // convert also serves as the tables switch: bf_fastload gets both the name conversion and
        // the table check, bf_singlefast neither. The atoms live in held, which is therefore freed
        // only afterwards.
        result = evaluate(atoms, n, argc, argv, convert);
        sysmem_freehandle(held);
        return result;
    }
    g_read.file = nullptr;
    toolfile_freedata(file);
    toolfile_free(file);
    return result;
}

}  // namespace

extern "C" {

// --- Reading ---------------------------------------------------------------------

short bf_newformat(const char *name, t_path path, short *isnew) {
    t_filehandle f = nullptr;
    short error = path_opensysfile(name, path, &f, 1);
    if (error != 0 || !f) {
        object_error(nullptr, "%s: error %d opening file", name ? name : "", error);
        return 1;
    }
    // Zeroed so that a file shorter than four bytes leaves the fourth byte 0 and is reported as
    // new.
    unsigned char bytes[4] = {};
    int64_t count = 4;
    sysfile_read(f, &count, bytes);
    sysfile_close(f);
    if (isnew) *isnew = bytes[3] != 1;
    return 0;
}

// On success the caller owns the returned file.
t_toolfile *bf_chktype(const char *name, t_path path, short *isnew) {
    t_toolfile *file = name ? toolfile_new(name, path, 0) : nullptr;
    if (!file) {
        object_error(nullptr, "%s: error %d opening file", name ? name : "", g_last_error);
        return nullptr;
    }
    unsigned char bytes[4];
    if (toolfile_fread(file, bytes, 4) != 4) {
        object_error(nullptr, "%s: error %d reading file", name, g_last_error);
        toolfile_free(file);
        return nullptr;
    }
    if (isnew) *isnew = bytes[3] != 1;
    // Back to the first byte, because bf_openfromtoolfile reads the header again itself.
    toolfile_seek(file, 0);
    return file;
}

// Always returns 1 and always frees the file, so the caller must not free it again. The contents
// are read only to choose between the two messages.
short binbuf_oldread(void *, t_toolfile *file, const char *name) {
    if (!name) name = "";
    long length = toolfile_length(file);
    t_handle h = sysmem_newhandle(length > 0 ? length : 0);
    if (!h) {
        object_error(nullptr, "%s: can't load, out of memory", name);
    } else {
        toolfile_seek(file, 0);
        if (toolfile_fread(file, *h, length) < length)
            object_error(nullptr, "%s: error reading file", name);
        else
            object_error(nullptr, "%s: can't read old format files", name);
        sysmem_freehandle(h);
    }
    toolfile_free(file);
    return 1;
}

// Returns 0 once the header is accepted and the symbol table is ready. On failure the file is left
// for the caller to free. After success, bf_closeread must follow to release the table.
short bf_openfromtoolfile(t_toolfile *file, short binary) {
    long version = 0;
    if (!file || !read_version(file, &version) || toolfile_check(file, version) != 0) return 1;
    g_read.file = file;
    g_read.binary = binary;
    g_read.failed = false;
    return start_table() ? 0 : 1;
}

short bf_readfailed(void) { return g_read.failed ? 1 : 0; }

// Drops the file pointer without freeing the file. The failed flag stays as it was until the next
// read is opened.
void bf_closeread(void) {
    free_table();
    g_read.file = nullptr;
}

// A result of 0 may be a real value or a failure. When the file ended early, bf_readfailed tells
// them apart; a wrong size is only posted.
long bf_getlong(short n) {
    long v = 0;
    if (n != 1 && n != 2 && n != 4) {
        object_error(nullptr, "bf_getlong: data size error %d", n);
        return 0;
    }
    if (!read_number(n, &v)) g_read.failed = true;
    return v;
}

symbol *bf_getsym(void) {
    char name[kMaxName + 1];
    long n = 0, c;
    // Characters past the limit are dropped but still consumed, so the file stands at the next
    // atom even after a name that was cut.
    while ((c = toolfile_getc(g_read.file)) > 0)
        if (n < kMaxName) name[n++] = static_cast<char>(c);
    if (c < 0) g_read.failed = true;  // the name runs to the end of the file
    name[n] = 0;
    return gensym(name);
}

// Reads one atom and returns 0, or returns -1 with the type ATOM_NONE. Symbols are stored once by
// name and afterwards by index, so atoms must be read in file order from the start.
short bf_getatom(atom *a) {
    if (!a) return -1;
    if (!g_read.binary) {
        bug("no text yet");
        a->type = ATOM_NONE;
        return -1;
    }
    if (!g_read.file || g_read.failed) {
        a->type = ATOM_NONE;
        return -1;
    }
    long tag = toolfile_getc(g_read.file);
    // Ending between two atoms is the normal end of a file, so failed is not set here.
    if (tag < 0) {
        a->type = ATOM_NONE;
        return -1;
    }
    // The high four bits give the kind, the low four a byte count or a small value. Tag 53 hex is
    // the integer 3 by itself; tag 12 hex followed by 2C 01 is a two-byte integer, 300.
    const short kind = static_cast<short>(tag >> 4), n = static_cast<short>(tag & 15);
    long index = 0;
    short type = ATOM_SYM;
    switch (kind) {
        case 1: {
            if (n != 1 && n != 2 && n != 4) return read_fails(a, "bad integer size %ld in binary file", n);
            long v = 0;
            if (!read_number(n, &v)) return read_fails(a, "binary file ends inside an atom (tag %ld)", tag);
            atom_setlong(a, v);
            return 0;
        }
        case 2: {
            if (n != 4) object_error(nullptr, "unknown floating-point size");
            long v = 0;
            if (!read_number(4, &v)) return read_fails(a, "binary file ends inside an atom (tag %ld)", tag);
            uint32_t bits = static_cast<uint32_t>(v);
            float f;
            // Copies the bits unchanged instead of converting the number: bytes 00 00 80 3F become
            // 1.0.
            std::memcpy(&f, &bits, sizeof f);
            atom_setfloat(a, f);
            return 0;
        }
        case 5: atom_setlong(a, n); return 0;
        case 10: a->type = ATOM_SEMI; a->value.w_long = 0; return 0;
        case 11: a->type = ATOM_COMMA; a->value.w_long = 0; return 0;
        case 12: a->type = ATOM_DOLLAR; a->value.w_long = n; return 0;
        case 3:
        // The index follows in n bytes. Kinds 7 and 9 below carry indexes 0 to 15 in the tag
        // itself.
        case 13:
            if (n != 1 && n != 2 && n != 4) return read_fails(a, "bad symbol index size %ld in binary file", n);
            if (!read_number(n, &index)) return read_fails(a, "binary file ends inside an atom (tag %ld)", tag);
            type = kind == 3 ? ATOM_SYM : ATOM_DOLLSYM;
            break;
        case 7:
        case 9:
            index = n;
            type = kind == 7 ? ATOM_SYM : ATOM_DOLLSYM;
            break;
        // Unlike read_fails, this leaves failed unset, so callers see a plain end and keep the
        // atoms read before it.
        default:
            object_error(nullptr, "bad file byte %ld", tag);
            a->type = ATOM_NONE;
            return -1;
    }
    symbol *s;
    // An index equal to count announces a new symbol whose name follows directly. In a new file,
    // 70 hex, "foo" and a zero byte define symbol 0; a later 70 hex alone means "foo" again.
    if (index == g_read.count) {
        s = bf_getsym();
        // Must come before table_add, because bf_getsym returns a symbol even for a name cut short
        // by the end of the file.
        if (g_read.failed) return read_fails(a, "binary file ends inside a symbol name (index %ld)", index);
        if (!table_add(s)) return read_fails(a, "binary file: out of memory for symbol %ld", index);
    } else if (index >= 0 && index < g_read.count) {
        s = table_entries()[index];
    } else {
        // An index the file never gave: the file is damaged.
        return read_fails(a, "bad symbol index %ld in binary file", index);
    }
    a->type = type;
    a->value.w_sym = s;
    return 0;
}

// --- Writing ---------------------------------------------------------------------

short bf_opentowrite(const char *name, t_path path, short binary) {
    if (!name || !name[0] || std::strlen(name) >= kMaxPath) {
        object_error(nullptr, "%s: error %d creating file", name ? name : "", g_last_error);
        return 1;
    }
    // An earlier write that never reached bs_quit is dropped. It existed only in memory, so its
    // target file is unaffected.
    if (g_write.file) toolfile_free(g_write.file);
    free_hash();
    g_write = {};
    std::strcpy(g_write.name, name);
    g_write.path = path;
    g_write.binary = binary;
    g_write.writing = true;
    g_write.file = qor::files::toolfile_newmemory();
    g_write.hash = reinterpret_cast<hash_entry **>(sysmem_newptrclear(kHashChains * sizeof(hash_entry *)));
    if (!g_write.file || !g_write.hash) {
        object_error(nullptr, "%s: error %d creating file", name, g_last_error);
        if (g_write.file) toolfile_free(g_write.file);
        free_hash();
        g_write = {};
        return 1;
    }
    if (binary) {
        const unsigned char version[4] = {kVersion, 0, 0, 0};
        toolfile_fwrite(g_write.file, version, 4);
    } else {
        bug("bf_opentowrite");
    }
    return 0;
}

// Picks the shortest form read_number can restore. With kind 1 and shortkind 5, in hex: 7 gives
// 57, 200 gives 11 C8, 300 gives 12 2C 01, -1 gives 12 FF FF and 70000 gives 14 70 11 01 00.
void bf_putint32(short kind, short shortkind, long v) {
    const int32_t value = static_cast<int32_t>(v);
    if (value >= 0 && value <= 15) {
        put_byte(shortkind * 16 + value);
    } else if (value >= 16 && value <= 255) {
        // One byte is read back unsigned, so negative values need at least the two-byte form.
        put_byte(kind * 16 + 1);
        put_byte(value);
    } else if (value >= INT16_MIN && value <= INT16_MAX) {
        put_byte(kind * 16 + 2);
        put_byte(value & 0xff);
        put_byte((value >> 8) & 0xff);
    } else {
        put_byte(kind * 16 + 4);
        for (int shift = 0; shift < 32; shift += 8) put_byte((static_cast<uint32_t>(value) >> shift) & 0xff);
    }
}

void bf_putatom(atom *a) {
    if (!a || !g_write.file) return;
    if (!g_write.binary) {
        bug("no text yet");
        return;
    }
    switch (a->type) {
        case ATOM_LONG:
            if (a->value.w_long >= (t_atom_long{1} << 31))
                warn("bf_putatom: atom contains value too big for binbuf!");
            bf_putint32(1, 5, static_cast<long>(static_cast<int32_t>(a->value.w_long)));
            return;
        case ATOM_FLOAT: {
            // The file holds 32-bit floats, so a wider value loses precision here. The tag 24 hex
            // below means kind 2 with four bytes.
            const float f = static_cast<float>(a->value.w_float);
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            put_byte(0x24);
            for (int shift = 0; shift < 32; shift += 8) put_byte((bits >> shift) & 0xff);
            return;
        }
        case ATOM_SYM:
        case ATOM_DOLLSYM: {
            symbol *s = a->value.w_sym;
            if (!s) {
                bug("bf_putatom");
                return;
            }
            bool fresh = false;
            const long index = symbol_index(s, &fresh);
            if (index < 0) {
                // The entry could not be made: the save fails instead.
                g_write.out_of_memory = true;
                return;
            }
            if (a->type == ATOM_SYM)
                bf_putint32(3, 7, index);
            else
                bf_putint32(13, 9, index);
            // The name must come right after its index, since the reader looks for it there. The
            // extra 1 writes the terminating zero that ends the name.
            if (fresh) toolfile_fwrite(g_write.file, s->name, static_cast<long>(std::strlen(s->name)) + 1);
            return;
        }
        case ATOM_SEMI: put_byte(0xA0); return;
        case ATOM_COMMA: put_byte(0xB0); return;
        // Only the low four bits fit beside the kind, so $3 is written as C3 hex.
        case ATOM_DOLLAR: put_byte(0xC0 + (a->value.w_long & 15)); return;
        default: bug("bf_putatom");
    }
}

// Gives the error to hand to bs_quit: -4 for a lost symbol entry, -1 when no write is open,
// otherwise the stream's own error.
long bf_writeerror(void) {
    if (g_write.out_of_memory) return -4;
    return g_write.file ? toolfile_error(g_write.file) : -1;
}

// Ends the write. Only with error 0 are the gathered bytes saved under the name given to
// bf_opentowrite; a nonzero error skips the save but still frees everything. Returns the final
// error.
short bs_quit(short error) {
    free_hash();
    if (error == 0 && g_write.out_of_memory) error = -4;
    if (error == 0 && g_write.writing && g_write.file) {
        // The bytes leave the stream as a handle, which has to be freed separately from the file.
        t_handle h = qor::files::toolfile_takememory(g_write.file);
        if (!h) {
            error = -4;
        } else {
            error = static_cast<short>(qor::files::path_savefile(g_write.path, g_write.name, *h,
                                                                 static_cast<std::size_t>(sysmem_handlesize(h))));
            sysmem_freehandle(h);
        }
    }
    // Kept outside g_write, which is reset below, so that callers can still report it.
    g_last_error = error;
    if (g_write.file) toolfile_free(g_write.file);
    g_write = {};
    return error;
}

// --- Loading ---------------------------------------------------------------------

object *bf_fastload(const char *name, t_path path, short binary, short argc, atom *argv) {
    if (!name) return nullptr;
    t_toolfile *file = toolfile_new(name, path, 0);
    if (!file) {
        object_error(nullptr, "%s: can't open, error %d", name, g_last_error);
        return nullptr;
    }
    long version = 0;
    if (toolfile_burp(file) != 0 || !read_version(file, &version) || toolfile_check(file, version) != 0) {
        toolfile_freedata(file);
        toolfile_free(file);
        object_error(nullptr, "%s: can't open, bad header.", name);
        return nullptr;
    }
    (void)binary;
    return load_from(file, name, argc, argv, true);
}

// Takes over h: once past the null check it is released on failure as well, either with the file
// or directly when no file could be made.
object *bf_singlefast(char **h, long size, short argc, atom *argv) {
    if (!h) return nullptr;
    t_toolfile *file = toolfile_fromhandle(h, size);
    long version = 0;
    if (!file || !read_version(file, &version) || toolfile_check(file, version) != 0) {
        if (file) {
            toolfile_freedata(file);
            toolfile_free(file);
        } else {
            sysmem_freehandle(h);
        }
        return nullptr;
    }
    return load_from(file, "binary data", argc, argv, false);
}

// --- Binbuf files ------------------------------------------------------------------

short binbuf_read(t_binbuf *b, const char *name, t_path path, short binary) {
    if (!b || !name) return 1;
    // The old contents go first, so a failed read does not bring them back.
    binbuf_clear(b);
    if (binary) {
        short isnew = 1;
        t_toolfile *file = bf_chktype(name, path, &isnew);
        if (!file) return 1;
        if (!isnew) {
            // binbuf_oldread has freed the file, so there is nothing left to free here.
            binbuf_oldread(nullptr, file, name);
            return 1;
        }
        if (bf_openfromtoolfile(file, 1) != 0) {
            object_error(nullptr, "%s: bad magic number", name);
            toolfile_free(file);
            return -1;
        }
        sysmem_resizehandle(b->b_data, 4096);
        short result = 0;
        atom a;
        while (bf_getatom(&a) == 0) {
            if (binbuf_insq(b, 1, &a, 1, 1) != 0) {
                result = 1;
                break;
            }
        }
        // Asked only when the insertions succeeded, because the loop ends the same way for a
        // finished and a damaged file.
        if (result == 0 && bf_readfailed()) {
            object_error(nullptr, "%s: bad binary file", name);
            result = -1;
        }
        bf_closeread();
        toolfile_free(file);
        // Atoms inserted before the error are removed, so a failed binary read leaves the binbuf
        // empty.
        if (result) binbuf_clear(b);
        return result;
    }
    t_filehandle f = nullptr;
    long error = path_opensysfile(name, path, &f, 1);
    t_handle h = nullptr;
    if (error == 0) {
        error = sysfile_readtohandle(f, &h);
        sysfile_close(f);
    }
    if (error != 0) {
        object_error(nullptr, "%s: can't load, error %ld", name, error);
        // A failed read may still have produced a handle.
        if (h) sysmem_freehandle(h);
        return -1;
    }
    short result = 0;
    if (binbuf_text(b, h, sysmem_handlesize(h)) != 0) {
        object_error(nullptr, "%s: can't load, out of memory", name);
        result = -1;
    }
    sysmem_freehandle(h);
    return result;
}

short binbuf_writefiletype(t_binbuf *b, const char *name, t_path path, short binary) {
    if (!b || !name) return 1;
    if (binary) {
        if (bf_opentowrite(name, path, 1) != 0) return 1;
        long tp = 0, vp = 0;
        atom a;
        while (binbuf_getatom(b, &tp, &vp, &a) == 0) bf_putatom(&a);
        // bs_quit is called even after a write error, because it frees the write state. The error
        // passed in keeps it from replacing the old file.
        if (bs_quit(static_cast<short>(bf_writeerror())) != 0) {
            object_error(nullptr, "%s: error %d writing file", name, g_last_error);
            return 1;
        }
        return 0;
    }
    // Starts empty, and binbuf_totext puts the text into it. It is freed here whether or not the
    // save works.
    t_handle h = sysmem_newhandle(0);
    long len = 0;
    if (!h || binbuf_totext(b, h, &len) != 0) {
        object_error(nullptr, "%s: out of memory before writing file", name);
        if (h) sysmem_freehandle(h);
        return 1;
    }
    long error = qor::files::path_savetext(path, name, h, TEXT_LB_NATIVE);
    sysmem_freehandle(h);
    if (error != 0) {
        object_error(nullptr, "%s: error %ld creating file", name, error);
        return 1;
    }
    return 0;
}

short binbuf_write(t_binbuf *b, const char *name, t_path path, short binary) {
    return binbuf_writefiletype(b, name, path, binary);
}

}  // extern "C"
