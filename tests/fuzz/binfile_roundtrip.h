// The legacy binary message file round trip, shared by the fuzz target and
// the corpus replay test.
//
// The input is the file's bytes. What must hold:
//   - reading arbitrary bytes from memory never crashes and never reads past
//     them; it either refuses the file or yields atoms (A);
//   - binbuf_read of the same bytes as a file agrees: it succeeds exactly when
//     the memory read did, with the same atoms;
//   - A written with binbuf_write as a binary file and read back gives A
//     again, atom for atom (the reader yields only 32-bit integers and
//     single-precision floats, which the writer keeps exactly).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "binbuf_roundtrip.h"
#include "qor/qor.h"

namespace qor::fuzz {

namespace binfile_detail {

using binbuf_detail::atoms_of;

inline bool same(const std::vector<atom> &a, const std::vector<atom> &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].type != b[i].type) return false;
        if (a[i].type == ATOM_SEMI || a[i].type == ATOM_COMMA) continue;
        if (std::memcmp(&a[i].value, &b[i].value, sizeof a[i].value) != 0) return false;
    }
    return true;
}

// The atoms of the bytes read from memory; false when the file is refused.
inline bool read_memory(const std::uint8_t *data, std::size_t size, t_binbuf *into) {
    binbuf_clear(into);
    t_handle h = sysmem_newhandle(static_cast<long>(size));
    if (!h) return false;
    if (size) std::memcpy(*h, data, size);
    t_toolfile *file = toolfile_fromhandle(h, static_cast<long>(size));
    bool ok = file && bf_openfromtoolfile(file, 1) == 0;
    if (ok) {
        atom a;
        while (bf_getatom(&a) == 0) binbuf_insq(into, 1, &a, 1, 1);
        ok = !bf_readfailed();
        bf_closeread();
    }
    if (file) toolfile_free(file);
    sysmem_freehandle(h);
    return ok;
}

struct binbufs {
    t_binbuf *a = binbuf_new(), *b = binbuf_new(), *c = binbuf_new();
    ~binbufs() {
        object_free(a);
        object_free(b);
        object_free(c);
    }
};

}  // namespace binfile_detail

// Empty when everything holds, else what went wrong. folder is a writable
// folder's full path name and path its path id (the files "in.bin" and
// "out.bin" are made there).
inline std::string binfile_roundtrip(const std::uint8_t *data, std::size_t size, const std::string &folder,
                                     t_path path) {
    using namespace binfile_detail;
    binbufs keep;
    if (!keep.a || !keep.b || !keep.c) return "no binbuf";
    const bool read = read_memory(data, size, keep.a);
    const std::vector<atom> A = atoms_of(keep.a);

    const std::string in = folder + "/in.bin";
    std::FILE *f = std::fopen(in.c_str(), "wb");
    if (!f) return "cannot write " + in;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    const short from_file = binbuf_read(keep.b, "in.bin", path, 1);
    // A file shorter than its version word is refused by either reader, but an
    // old-format file can only be told from the file.
    const bool old_format = size >= 4 && data[3] == 1;
    if (old_format) return from_file == 0 ? "an old-format file was read" : "";
    if ((from_file == 0) != read)
        return std::string("binbuf_read ") + (from_file == 0 ? "read" : "refused") + " what memory " +
               (read ? "read" : "refused");
    if (!read) return binbuf_countatoms(keep.b) == 0 ? "" : "a refused file left atoms";
    if (!same(A, atoms_of(keep.b))) return "binbuf_read read other atoms";

    if (binbuf_write(keep.a, "out.bin", path, 1) != 0) return "binbuf_write failed";
    if (binbuf_read(keep.c, "out.bin", path, 1) != 0) return "what was written does not read";
    if (!same(A, atoms_of(keep.c))) return "the atoms written read back otherwise";
    return {};
}

}  // namespace qor::fuzz
