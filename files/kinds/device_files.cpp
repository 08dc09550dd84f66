// Device files: the chain of typed blocks (type, 32-bit little-endian
// length, payload), read by type with every length checked against what is
// left of the file; the device kinds; and the writer behind "maketzdv".
#include <cstdio>
#include <cstring>
#include <string>

#include "files/kinds/collectives_internal.h"
#include "kernel/foundation/utilities.h"
#include "kernel/model/object_model.h"
#include "qor/qor_console.h"
#include "qor/qor_core.h"
#include "qor/qor_dictionary.h"
#include "qor/qor_fileusage.h"
#include "qor/qor_json.h"
#include "qor/qor_memory.h"
#include "qor/qor_object.h"
#include "qor/qor_path.h"
#include "qor/qor_symbols.h"
#include "qor/qor_sysfile.h"

namespace {

using namespace qor::files::collectives;

using qor::kernel::fourcc;

// Reads and writes device files, and turns their patcher block into a dictionary. Reading passes
// one open file twice through loader_loadtzdv_nextblock_oftype: first for "ampf", whose payload is
// the device kind, then for "ptch", whose payload is parsed as JSON. A kind listed here is also
// left under "tzdvtype" in the dictionary from fileutils_get_tzdv_info. The block search only
// moves forward, so order matters, and tzdv_write lays the blocks out as "ampf", an optional
// "anno" and "ptch".
constexpr t_fourcc kKinds[] = {fourcc("aaaa"), fourcc("mmmm"), fourcc("iiii"), fourcc("nagg"), fourcc("natt")};

uint32_t le32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Shifting fixes the byte order whatever the host's own is: 258 is written as 02 01 00 00, which
// le32 reads back as 2 + (1 << 8).
void put_le32(std::string &out, uint32_t v) {
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
    out.append(b, 4);
}

// Codes go high byte first, unlike lengths, so "ptch" stands in the file as those four letters in
// reading order.
void put_code(std::string &out, t_fourcc c) {
    const char b[4] = {static_cast<char>(c >> 24), static_cast<char>(c >> 16), static_cast<char>(c >> 8),
                       static_cast<char>(c)};
    out.append(b, 4);
}

// The match is exact and case counts: "midi" gives "mmmm", while "MIDI", an unknown word or null
// gives "aaaa".
t_fourcc kind_code(const char *kind) {
    const std::string k = kind ? kind : "";
    if (k == "audio" || k == "a") return fourcc("aaaa");
    if (k == "midi" || k == "m") return fourcc("mmmm");
    if (k == "instrument" || k == "i") return fourcc("iiii");
    if (k == "notealgorithm_generator") return fourcc("nagg");
    if (k == "notealgorithm_transformation") return fourcc("natt");
    return fourcc("aaaa");
}

bool is_kind(t_fourcc c) {
    for (t_fourcc k : kKinds)
        if (k == c) return true;
    return false;
}

}  // namespace

extern "C" {

// On entry *type is the wanted code, or 0 for the next block of whatever type; on success it holds
// the code found. The search starts at the file's current position and stops just after the
// returned block. The end of the file, a damaged block and a failed read all give -1, with *type
// unchanged.
short loader_loadtzdv_nextblock_oftype(t_filehandle fh, t_fourcc *type, uint32_t *length, t_handle *data) {
    if (data) *data = nullptr;
    if (!fh || !type) return -1;
    const t_fourcc wanted = *type;
    for (;;) {
        unsigned char head[8];
        int64_t n = 8;
        if (sysfile_read(fh, &n, head) != 0 || n != 8) return -1;
        const t_fourcc found = (static_cast<t_fourcc>(head[0]) << 24) | (static_cast<t_fourcc>(head[1]) << 16) |
                               (static_cast<t_fourcc>(head[2]) << 8) | static_cast<t_fourcc>(head[3]);
        const uint32_t size = le32(head + 4);
        // The position is taken after the header, so eof - pos is the room for the payload: with a
        // header at 0 in a 20-byte file, pos is 8 and a length up to 12 is accepted.
        int64_t pos = 0, eof = 0;
        if (sysfile_getpos(fh, &pos) != 0 || sysfile_geteof(fh, &eof) != 0) return -1;
        // A payload longer than the rest of the file is a damaged block:
        // nothing is allocated for it.
        if (static_cast<int64_t>(size) > eof - pos) return -1;
        if (wanted && found != wanted) {
            // The length was checked above, so the skip stays inside the file, and each round
            // consumes at least the 8 header bytes, which ends the loop.
            if (sysfile_setpos(fh, SYSFILE_FROMSTART, pos + size) != 0) return -1;
            continue;
        }
        t_handle h = sysmem_newhandle(static_cast<long>(size));
        if (!h) return -1;
        n = size;
        if (size > 0 && (sysfile_read(fh, &n, *h) != 0 || n != static_cast<int64_t>(size))) {
            sysmem_freehandle(h);
            return -1;
        }
        *type = found;
        if (length) *length = size;
        // The caller owns the handle and frees it; a block of length 0 also yields one.
        if (data) *data = h;
        else sysmem_freehandle(h);
        return 0;
    }
}

short loader_loadtzdv_tohandle(const char *name, t_path path, t_handle *data) {
    if (data) *data = nullptr;
    if (!name || !data) return -1;
    t_filehandle fh = nullptr;
    if (path_opensysfile(name, path, &fh, 1) != 0 || !fh) return -1;
    t_fourcc type = fourcc("ampf");
    t_handle kind = nullptr;
    uint32_t length = 0;
    if (loader_loadtzdv_nextblock_oftype(fh, &type, &length, &kind) == 0) {
        if (length >= 4) {
            const auto *p = reinterpret_cast<const unsigned char *>(*kind);
            const t_fourcc k = (static_cast<t_fourcc>(p[0]) << 24) | (static_cast<t_fourcc>(p[1]) << 16) |
                               (static_cast<t_fourcc>(p[2]) << 8) | static_cast<t_fourcc>(p[3]);
            if (t_dictionary *info = fileutils_get_tzdv_info(); info && is_kind(k)) {
                dictionary_deleteentry(info, gensym("tzdvtype"));
                dictionary_appendlong(info, gensym("tzdvtype"), static_cast<t_atom_long>(k));
            }
        }
        sysmem_freehandle(kind);
    } else {
        // Without an "ampf" block the search has run to the end or to a damaged block, so the
        // patcher search starts again from the top. When the block was found, the search goes on
        // behind it, and a "ptch" before it is not seen.
        sysfile_setpos(fh, SYSFILE_FROMSTART, 0);
    }
    type = fourcc("ptch");
    const short r = loader_loadtzdv_nextblock_oftype(fh, &type, &length, data);
    sysfile_close(fh);
    return r;
}

short loader_getpatcherdictionary_fromtzdv(const char *name, t_path path, t_dictionary **d) {
    if (!d) return -1;
    *d = nullptr;
    t_handle payload = nullptr;
    if (loader_loadtzdv_tohandle(name, path, &payload) != 0 || !payload) return -1;
    const long length = sysmem_handlesize(payload);
    t_jsonreader *reader = jsonreader_new();
    atom parsed;
    // Preset to a null object, so that document is null if no reader could be made.
    atom_setobj(&parsed, nullptr);
    const long err = reader ? jsonreader_parse_len(reader, *payload, length, &parsed) : -1;
    auto *document = atom_gettype(&parsed) == ATOM_OBJ ? static_cast<object *>(atom_getobj(&parsed)) : nullptr;
    short result = 0;
    if (err != 0 || !document || !object_classname_compare(document, gensym("dictionary"))) {
        object_error(nullptr, str_tr("error parsing patcher file %s"), name);
        char why[512] = {0};
        if (reader && err != 0) {
            jsonreader_errorstring(reader, *payload, why);
            object_error(nullptr, "%s", why);
        }
        // Valid JSON that makes some other object than a dictionary ends here: nobody receives it,
        // so it is freed.
        if (document) object_free(document);
        result = -1;
    } else {
        *d = reinterpret_cast<t_dictionary *>(document);
    }
    if (reader) object_free(reinterpret_cast<object *>(reader));
    sysmem_freehandle(payload);
    return result;
}

// The index counts from 1 in the order of kKinds: 1 gives "aaaa", 5 gives "natt", and 0 or 6 gives
// 0. Reordering the table changes these numbers.
t_fourcc tzdvtype_to_fourcharcode(long index) { return index >= 1 && index <= 5 ? kKinds[index - 1] : 0; }

long is_processing_tzdv_type(t_fourcc c) {
    return c == fourcc("aaaa") || c == fourcc("mmmm") || c == fourcc("iiii") ? 1 : 0;
}

short tarv_major_version(long *major) {
    if (major) *major = 0;
    void *bound = gensym("##TarvVersionString##")->binding;
    // Only a symbol bound to the name holds the host's version.
    if (!bound || qor::kernel::is_object(bound)) return -1;
    long v = 0;
    // At most two digits are read, so "9.1" gives 9 and "123" gives 12; text that does not begin
    // with a number gives -1 and leaves *major at 0.
    if (std::sscanf(static_cast<symbol *>(bound)->name, "%2ld", &v) != 1) return -1;
    if (major) *major = v;
    return 0;
}

long tzdv_write(const char *kind, const char *name, t_path path, const char *browsertext) {
    if (!name || !name[0]) return -1;
    t_filehandle source = nullptr;
    if (path_opensysfile(name, path, &source, 1) != 0 || !source) return -1;
    int64_t size = 0;
    sysfile_geteof(source, &size);
    // A longer patcher does not fit the 32-bit length of its block.
    if (size > 0xFFFFFFFFll - 64) {
        sysfile_close(source);
        object_error(nullptr, "%s: too large for a device file", name);
        return -1;
    }
    std::string out;
    put_code(out, fourcc("ampf"));
    put_le32(out, 4);
    put_code(out, kind_code(kind));
    if (browsertext) {
        const size_t n = std::strlen(browsertext);
        put_code(out, fourcc("anno"));
        // The terminating zero is part of the payload and of its length: "abc" is stored as 4
        // bytes.
        put_le32(out, static_cast<uint32_t>(n + 1));
        out.append(browsertext, n + 1);
    }
    put_code(out, fourcc("ptch"));
    put_le32(out, static_cast<uint32_t>(size));
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(size));
    int64_t n = size;
    // An empty source is accepted and gives a "ptch" block of length 0; otherwise a short read
    // stops before the output is touched.
    const bool read = size == 0 || (sysfile_read(source, &n, out.data() + at) == 0 && n == size);
    // Closed before writing, since a source that already ends in .tzdv is itself the target.
    sysfile_close(source);
    if (!read) return -1;
    std::string output = name;
    const size_t slash = output.rfind('/');
    const size_t dot = output.rfind('.');
    // Only a dot after the last slash starts an extension: "synth.x" becomes "synth.tzdv", but
    // "a.b/synth" becomes "a.b/synth.tzdv".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) output.resize(dot);
    output += ".tzdv";
    const std::string folder = native_of(path);
    std::string target;
    if (folder.empty() || !confined_path(folder, output, "device file", target)) {
        object_error(nullptr, "Could not open %s for writing", output.c_str());
        return -1;
    }
    // Through a temporary file renamed over the old one: a failed write
    // leaves the old device file as it was and no partial one.
    if (!write_file_atomically(target, out, 0)) {
        object_error(nullptr, "Could not open %s for writing", output.c_str());
        return -1;
    }
    return 0;
}

}  // extern "C"
