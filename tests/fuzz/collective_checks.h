// What must hold for any bytes read as a collective or as a device file:
// reading never crashes, never reads outside the bytes, and never allocates
// beyond them; whatever reads is reachable and closes cleanly. Each check
// returns "" when the input holds, else what failed.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "qor/qor.h"
#include "qor/qor_collectives.h"

namespace qor::fuzz {

constexpr t_fourcc fourcc_of(const char (&s)[5]) {
    return (static_cast<t_fourcc>(s[0]) << 24) | (static_cast<t_fourcc>(s[1]) << 16) |
           (static_cast<t_fourcc>(s[2]) << 8) | static_cast<t_fourcc>(s[3]);
}

// A file over a copy of the bytes (freed when it closes); null when none.
inline t_filehandle memory_file(const std::uint8_t *data, std::size_t size) {
    t_handle h = sysmem_newhandle(static_cast<long>(size));
    if (!h) return nullptr;
    if (size) std::memcpy(*h, data, size);
    t_filehandle fh = nullptr;
    if (sysfile_openhandle(h, SYSFILE_FREE_HANDLE, &fh) != 0 || !fh) {
        sysmem_freehandle(h);
        return nullptr;
    }
    return fh;
}

// The whole file of that name in the volume; -1 when it does not open.
inline long entry_size(const char *name, t_path vol) {
    t_filehandle f = nullptr;
    if (path_opensysfile(name, vol, &f, 1) != 0 || !f) return -1;
    int64_t size = 0;
    sysfile_geteof(f, &size);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    int64_t n = size;
    sysfile_read(f, &n, bytes.data());
    sysfile_close(f);
    return static_cast<long>(size);
}

inline std::string collective_check(const std::uint8_t *data, std::size_t size) {
    t_filehandle fh = memory_file(data, size);
    if (!fh) return "";
    const long before = xpcoll_count();
    t_xpcoll *x = xpcoll_opensysfile("fuzz.qbf", fourcc_of("qb@c"), fh, 0, 0, nullptr);
    if (!x) {
        sysfile_close(fh);
        return xpcoll_count() == before ? "" : "a collective that failed to read stayed open";
    }
    xpcoll_reference(x);
    const t_path vol = xpcoll_getvol(reinterpret_cast<object *>(x));
    std::string failure;
    const long main = entry_size("", vol);
    if (main > static_cast<long>(size)) failure = "the main entry is larger than the file";
    for (const char *name : {"a", "a.txt", "patch.qorpat", "x"})
        if (entry_size(name, vol) > static_cast<long>(size)) failure = "an entry is larger than the file";
    xpcoll_numconflicts(x);
    xpcoll_dereference(x);
    if (xpcoll_count() != before) failure = "the collective was not freed with its last reference";
    return failure;
}

inline std::string device_check(const std::uint8_t *data, std::size_t size) {
    t_filehandle fh = memory_file(data, size);
    if (!fh) return "";
    std::string failure;
    t_handle payload = nullptr, patcher = nullptr;
    for (;;) {
        t_fourcc type = 0;
        uint32_t length = 0;
        if (loader_loadtzdv_nextblock_oftype(fh, &type, &length, &payload) != 0) break;
        if (length > size || sysmem_handlesize(payload) != static_cast<long>(length))
            failure = "a block longer than the file";
        if (type == fourcc_of("ptch") && !patcher) patcher = payload;
        else sysmem_freehandle(payload);
        payload = nullptr;
    }
    sysfile_close(fh);
    if (patcher) {
        const long before = xpcoll_count();
        object *p = lowload_jpatcher_fromtzdv_data(gensym("fuzz.tzdv"), *patcher, sysmem_handlesize(patcher), nullptr);
        if (p) object_free(p);
        sysmem_freehandle(patcher);
        if (xpcoll_count() != before) failure = "a device's collective outlived its patcher";
    }
    return failure;
}

}  // namespace qor::fuzz
