// File handles over an OS file (a descriptor) or over memory, and the
// readers, writers and copier built on their byte operations.
#include "qor/qor_sysfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/file_manager.h"
#include "qor/qor.h"
#include "qor/qor_sysfile.h"

namespace {

// The line-end texts of the text reader and writer.
const char s_lb_native[] = "\n";
const char s_lb_mac[] = "\r";
const char s_lb_pc[] = "\r\n";
const char s_lb_unix[] = "\n";

constexpr int64_t kChunk = 4096;
// The most one read or write call asks the OS for.
constexpr int64_t kMaxCall = 4294967295LL;

long os_error(int error) { return qor::platform::file_error_of(error); }

bool is_memory(t_filehandle f) { return f->memory != nullptr; }
bool is_window(t_filehandle f) { return (f->flags & SYSFILE_SUBFILE) != 0; }

// The OS position of a descriptor, or -1.
int64_t os_position(t_filehandle f) { return static_cast<int64_t>(::lseek(f->refnum, 0, SEEK_CUR)); }

long os_size(t_filehandle f, int64_t &size) {
    struct stat st{};
    if (::fstat(f->refnum, &st) != 0) return os_error(errno);
    size = static_cast<int64_t>(st.st_size);
    return 0;
}

// The length of the data: a window's or the memory's, else the file's size.
long data_length(t_filehandle f, int64_t &size) {
    size = 0;
    if (is_memory(f) || is_window(f)) {
        size = f->length;
        return 0;
    }
    return os_size(f, size);
}

char *memory_bytes(t_filehandle f) {
    // A wrapped block (0x40) holds the caller's block address.
    if (f->flags & SYSFILE_EXTERNAL_PTR) return *reinterpret_cast<char **>(*f->memory);
    return *f->memory;
}

long memory_size(t_filehandle f) {
    if (f->flags & SYSFILE_EXTERNAL_PTR) return static_cast<long>(f->start + f->length);
    return sysmem_handlesize(f->memory);
}

long make_record(t_filehandle *fh, t_handle memory, long flags, int64_t length) {
    auto *f = reinterpret_cast<t_filehandle>(sysmem_newptrclear(sizeof(t_filestruct)));
    if (!f) return -1;
    f->flags = static_cast<int32_t>(flags);
    f->memory = memory;
    f->length = length;
    f->refnum = -1;
    *fh = f;
    return 0;
}

// Reads or writes at the OS position, at most kMaxCall bytes.
long os_transfer(t_filehandle f, int64_t *count, void *buffer, bool writing, bool buffered) {
    int64_t want = std::min(*count, kMaxCall);
    int64_t done = 0;
    int64_t from = buffered ? 0 : os_position(f);
    auto *bytes = static_cast<char *>(buffer);
    while (done < want) {
        ssize_t n = writing ? ::write(f->refnum, bytes + done, static_cast<size_t>(want - done))
                            : ::read(f->refnum, bytes + done, static_cast<size_t>(want - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            *count = done;
            return os_error(errno);
        }
        if (n == 0) break;
        done += n;
    }
    // Unbuffered: the OS is asked not to keep the data in its cache.
    if (!buffered && from >= 0 && done > 0) ::posix_fadvise(f->refnum, from, done, POSIX_FADV_DONTNEED);
    *count = done;
    return 0;
}

// Ends the file at its position (memory: when the handle is that large).
long end_at_position(t_filehandle f) {
    if (is_memory(f)) {
        if (memory_size(f) >= f->start + f->mark) f->length = f->mark;
        return 0;
    }
    int64_t position = os_position(f);
    if (position < 0) return os_error(errno);
    if (is_window(f)) position -= f->start;
    return ::ftruncate(f->refnum, position) == 0 ? 0 : os_error(errno);
}

// The line-end text chosen by the four line-end bits (native when none).
const char *line_end_of(long flags) {
    if (flags & TEXT_LB_NATIVE) return s_lb_native;
    if (flags & TEXT_LB_MAC) return s_lb_mac;
    if (flags & TEXT_LB_PC) return s_lb_pc;
    if (flags & TEXT_LB_UNIX) return s_lb_unix;
    return s_lb_native;
}

constexpr long kLineEndBits = TEXT_LB_NATIVE | TEXT_LB_MAC | TEXT_LB_PC | TEXT_LB_UNIX;

// Puts the handle's lock state back as it was.
void restore_lock(t_handle h, long was) { sysmem_lockhandle(h, was ? 1 : 0); }

// A refused transfer moved nothing, and says so in the count.
long refused(int64_t *count) {
    if (count) *count = 0;
    return -1;
}

}  // namespace

extern "C" {

long sysfile_openhandle(t_handle h, long flags, t_filehandle *fh) {
    if (!fh) return -1;
    *fh = nullptr;
    if (!h) return -1;
    return make_record(fh, h, flags | SYSFILE_EXTERNAL_HANDLE, sysmem_handlesize(h));
}

long sysfile_openptrsize(char *p, int64_t size, long flags, t_filehandle *fh) {
    if (!fh) return -1;
    *fh = nullptr;
    if ((flags & SYSFILE_GROW) || !p || size < 0) return -1;
    // A handle made for the block: its memory holds the block's address.
    t_handle wrapper = sysmem_newhandle(sizeof(char *));
    if (!wrapper) return -1;
    *reinterpret_cast<char **>(*wrapper) = p;
    if (make_record(fh, wrapper, flags | SYSFILE_EXTERNAL_PTR, size) != 0) {
        sysmem_freehandle(wrapper);
        return -1;
    }
    return 0;
}

void sysfile_setobject(t_filehandle f, object *owner) {
    if (f) f->owner = owner;
}

long sysfile_subfile(t_filehandle f, int64_t start, int64_t length) {
    if (!f || start < 0 || length < 0) return -1;
    // A window on memory lies inside the memory: nothing is read past it.
    if (is_memory(f) && (start > memory_size(f) || length > memory_size(f) - start)) return -1;
    f->flags |= SYSFILE_SUBFILE;
    f->start = start;
    f->length = length;
    f->mark = 0;
    if (!is_memory(f) && ::lseek(f->refnum, start, SEEK_SET) < 0) return os_error(errno);
    return 0;
}

long sysfile_read_possibly_unbuffered(t_filehandle f, int64_t *count, void *bufptr, long buffered) {
    if (!f || !count || (!bufptr && *count > 0)) return refused(count);
    if (*count < 0) *count = 0;
    if (is_memory(f)) {
        int64_t n = std::min(*count, f->length - f->mark);
        if (n < 0) n = 0;
        if (n) std::memcpy(bufptr, memory_bytes(f) + f->start + f->mark, static_cast<size_t>(n));
        f->mark += n;
        *count = n;
        return 0;
    }
    if (is_window(f)) {
        int64_t position = os_position(f);
        if (position < 0) return os_error(errno);
        int64_t end = f->start + f->length;
        if (position >= end) {
            *count = 0;
            return SYSFILE_ERR_EOF;
        }
        *count = std::min(*count, end - position);
    }
    return os_transfer(f, count, bufptr, false, buffered != 0);
}

long sysfile_read(t_filehandle f, int64_t *count, void *bufptr) {
    return sysfile_read_possibly_unbuffered(f, count, bufptr, 1);
}

long sysfile_write_possibly_unbuffered(t_filehandle f, int64_t *count, const void *bufptr, long buffered) {
    if (!f || !count || (!bufptr && *count > 0)) return refused(count);
    if (*count < 0) *count = 0;
    if (is_memory(f)) {
        if (!(f->flags & SYSFILE_WRITE)) return refused(count);
        if (*count > f->length - f->mark) {
            if (f->flags & SYSFILE_GROW) {
                int64_t length = f->mark + *count;
                if (f->start + length > sysmem_handlesize(f->memory) &&
                    sysmem_resizehandle(f->memory, static_cast<long>((f->start + length) * 2)) != 0)
                    return refused(count);
                f->length = length;
            } else {
                *count = std::max<int64_t>(0, f->length - f->mark);
            }
        }
        if (*count) std::memcpy(memory_bytes(f) + f->start + f->mark, bufptr, static_cast<size_t>(*count));
        f->mark += *count;
        return 0;
    }
    if (is_window(f)) {
        *count = 0;
        return -1;
    }
    return os_transfer(f, count, const_cast<void *>(bufptr), true, buffered != 0);
}

long sysfile_write(t_filehandle f, int64_t *count, const void *bufptr) {
    return sysfile_write_possibly_unbuffered(f, count, bufptr, 1);
}

long sysfile_getpos_64(t_filehandle f, int64_t *pos) {
    if (!f || !pos) return -1;
    if (is_memory(f)) {
        *pos = f->mark;
        return 0;
    }
    int64_t position = os_position(f);
    long result = position < 0 ? os_error(errno) : 0;
    *pos = position < 0 ? 0 : position - (is_window(f) ? f->start : 0);
    return result;
}

long sysfile_getpos(t_filehandle f, int64_t *pos) {
    if (!f || !pos) return -1;
    int64_t value = 0;
    long result = sysfile_getpos_64(f, &value);
    if (result == 0) *pos = value;
    return result;
}

long sysfile_setpos_64(t_filehandle f, long mode, int64_t offset) {
    if (!f) return -1;
    if (!is_memory(f) && !is_window(f)) {
        int whence = SEEK_SET;
        if (mode == SYSFILE_ATMARK) return 0;
        if (mode == SYSFILE_FROMLEOF) whence = SEEK_END;
        if (mode == SYSFILE_FROMMARK) whence = SEEK_CUR;
        return ::lseek(f->refnum, offset, whence) < 0 ? os_error(errno) : 0;
    }
    const int64_t start = f->start, end = f->start + f->length;
    int64_t target = 0;
    switch (mode) {
        case SYSFILE_FROMSTART:
            target = start + (offset < 0 ? 0 : std::min(offset, f->length));
            break;
        case SYSFILE_FROMLEOF:
            target = end + (offset > 0 ? 0 : std::max(offset, -f->length));
            break;
        case SYSFILE_FROMMARK: {
            int64_t current = is_memory(f) ? start + f->mark : os_position(f);
            if (current < 0) return os_error(errno);
            if (current >= end) return 0;
            // Clamped to the window, with no overflow for far offsets.
            if (offset >= end - current) target = end;
            else if (offset <= start - current) target = start;
            else target = current + offset;
            break;
        }
        default:
            return 0;
    }
    if (is_memory(f)) {
        f->mark = target - start;
        return 0;
    }
    return ::lseek(f->refnum, target, SEEK_SET) < 0 ? os_error(errno) : 0;
}

long sysfile_setpos(t_filehandle f, long mode, int64_t offset) { return sysfile_setpos_64(f, mode, offset); }

long sysfile_geteof_64(t_filehandle f, int64_t *logeof) {
    if (!f || !logeof) return -1;
    int64_t size = 0;
    long result = data_length(f, size);
    *logeof = size;
    return result;
}

long sysfile_geteof(t_filehandle f, int64_t *logeof) {
    if (!f || !logeof) return -1;
    *logeof = 0;
    int64_t size = 0;
    long result = data_length(f, size);
    if (result == 0) *logeof = size;
    return result;
}

long sysfile_seteof(t_filehandle f, int64_t logeof) {
    if (!f || logeof < 0) return -1;
    if (is_memory(f)) {
        if (memory_size(f) < f->start + logeof) return -1;
        f->length = logeof;
        if (f->mark > logeof) f->mark = logeof;
        return 0;
    }
    return ::ftruncate(f->refnum, logeof) == 0 ? 0 : os_error(errno);
}

long sysfile_readtoptr(t_filehandle f, char **ptr) {
    if (!ptr) return -1;
    *ptr = nullptr;
    int64_t size = 0;
    if (!f || data_length(f, size) != 0 || size <= 0 || size > LONG_MAX) return -1;
    char *block = sysmem_newptr(static_cast<long>(size));
    if (!block) return -1;
    int64_t count = size;
    long result = sysfile_read(f, &count, block);
    *ptr = block;
    return result;
}

long sysfile_readtohandle(t_filehandle f, t_handle *h) {
    if (!h) return -1;
    *h = nullptr;
    int64_t size = 0;
    if (!f || data_length(f, size) != 0 || size < 0 || size > LONG_MAX) return -1;
    t_handle block = sysmem_newhandle(static_cast<long>(size));
    if (!block) return -1;
    long was = sysmem_lockhandle(block, 1);
    int64_t count = size;
    long result = sysfile_read(f, &count, *block);
    restore_lock(block, was);
    *h = block;
    return result;
}

long sysfile_spoolcopy_64(t_filehandle src, t_filehandle dst, int64_t size) {
    if (!src || !dst || size < 0) return -1;
    if (size == 0)
        if (long error = data_length(src, size)) return error;
    char buffer[kChunk];
    long first_error = 0;
    while (size > 0) {
        int64_t count = std::min(size, kChunk);
        long error = sysfile_read(src, &count, buffer);
        if (error && error != SYSFILE_ERR_EOF && !first_error) first_error = error;
        if (count == 0) break;
        int64_t written = count;
        error = sysfile_write(dst, &written, buffer);
        // A write that fails or falls short is the copy's failure.
        if (!first_error && (error || written != count)) first_error = error ? error : -1;
        if (first_error) break;
        size -= count;
    }
    long ended = end_at_position(dst);
    return first_error ? first_error : ended;
}

long sysfile_spoolcopy(t_filehandle src, t_filehandle dst, int64_t size) { return sysfile_spoolcopy_64(src, dst, size); }

long sysfile_readtextfile_low(t_filehandle f, t_handle htext, int64_t maxlen, long flags) {
    if (!f || !htext) return 0;
    int64_t n = 0;
    if (data_length(f, n) != 0) n = 0;
    if (maxlen > 0 && maxlen < n) n = maxlen;
    const int64_t terminator = (flags & TEXT_NULL_TERMINATE) ? 1 : 0;
    if (n + terminator > LONG_MAX / 2) return -1;
    const long was = sysmem_lockhandle(htext, 0);
    auto fail = [&] {
        restore_lock(htext, was);
        return -1L;
    };
    if (sysmem_resizehandle(htext, static_cast<long>(n + terminator)) != 0) return fail();

    if (!(flags & kLineEndBits)) {
        sysmem_lockhandle(htext, 1);
        int64_t count = n;
        long error = sysfile_read(f, &count, *htext);
        if (error && error != SYSFILE_ERR_EOF) return fail();
        // A file that turned out shorter keeps no bytes that were not read.
        if (count < n && sysmem_resizehandle(htext, static_cast<long>(count + terminator)) != 0) return fail();
        if (terminator) (*htext)[count] = 0;
        restore_lock(htext, was);
        return 0;
    }

    const char *line_end = line_end_of(flags);
    const long line_end_size = static_cast<long>(std::strlen(line_end));
    const long slack = (line_end_size >= 2 ? 32 : 0) + terminator;
    sysmem_lockhandle(htext, 1);
    long size = sysmem_handlesize(htext);
    long written = 0;
    auto put = [&](const char *bytes, long count) {
        if (written + count > size) {
            if (sysmem_resizehandle(htext, written + count + slack) != 0) return false;
            size = sysmem_handlesize(htext);
        }
        std::memcpy(*htext + written, bytes, static_cast<size_t>(count));
        written += count;
        return true;
    };
    char buffer[kChunk];
    int64_t total = 0;
    bool after_cr = false;
    while (total < n) {
        int64_t count = std::min(kChunk, n - total);
        long error = sysfile_read(f, &count, buffer);
        if (error && error != SYSFILE_ERR_EOF) return fail();
        if (count == 0) break;
        total += count;
        // Runs of ordinary bytes are copied at once.
        int64_t run = 0;
        for (int64_t i = 0; i < count; ++i) {
            const char c = buffer[i];
            if (c != '\r' && c != '\n') {
                after_cr = false;
                continue;
            }
            if (i > run && !put(buffer + run, static_cast<long>(i - run))) return fail();
            run = i + 1;
            if (c == '\n' && after_cr) {
                after_cr = false;
                continue;
            }
            after_cr = c == '\r';
            if (!put(line_end, line_end_size)) return fail();
        }
        if (count > run && !put(buffer + run, static_cast<long>(count - run))) return fail();
    }
    if (terminator || written != size) {
        if (sysmem_resizehandle(htext, written + terminator) != 0) return fail();
        if (terminator) (*htext)[written] = 0;
    }
    restore_lock(htext, was);
    return 0;
}

long sysfile_readtextfile(t_filehandle f, t_handle htext, int64_t maxlen, long flags) {
    if (sysfile_readtextfile_low(f, htext, maxlen, flags) != 0) return -1;
    if (!f || !htext || (flags & TEXT_ENCODING_USE_FILE)) return 0;
    const long was = sysmem_lockhandle(htext, 1);
    const long terminator = (flags & TEXT_NULL_TERMINATE) ? 1 : 0;
    long size = sysmem_handlesize(htext) - terminator;
    symbol *encoding = charset_whichencoding(*htext, size, nullptr);
    long result = 0;
    const char *name = encoding ? encoding->name : "binary";
    auto drop_bom = [&](long from_size) {
        const auto *b = reinterpret_cast<const unsigned char *>(*htext);
        if (from_size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
            std::memmove(*htext, *htext + 3, static_cast<size_t>(from_size - 3 + terminator));
            sysmem_resizehandle(htext, from_size - 3 + terminator);
        }
    };
    if (std::strcmp(name, "binary") == 0) {
        result = -1;
    } else if (std::strcmp(name, "utf-8") == 0) {
        drop_bom(size);
    } else {
        // Big-endian UTF-16 goes to the converter as units in the machine's
        // order; every other encoding as bytes.
        char *from = *htext;
        long count = size;
        std::string swapped;
        if ((std::strcmp(name, "utf-16be") == 0 || std::strcmp(name, "utf-16") == 0)) {
            swapped.assign(*htext, static_cast<size_t>(size & ~1L));
            if constexpr (std::endian::native == std::endian::little)
                for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
            from = swapped.data();
            count = static_cast<long>(swapped.size() / 2);
        }
        char *converted = nullptr;
        long converted_size = 0;
        if (count <= 0 ||
            charset_convert(encoding, from, count, gensym("utf-8"), &converted, &converted_size) != 0 || !converted) {
            result = -1;
        } else {
            // charset_convert counts the zero byte it ends with.
            if (converted_size > 0 && converted[converted_size - 1] == 0) --converted_size;
            long skip = 0;
            const auto *b = reinterpret_cast<const unsigned char *>(converted);
            if (converted_size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) skip = 3;
            if (sysmem_resizehandle(htext, converted_size - skip + terminator) != 0) {
                result = -1;
            } else {
                std::memcpy(*htext, converted + skip, static_cast<size_t>(converted_size - skip));
                if (terminator) (*htext)[converted_size - skip] = 0;
            }
            sysmem_freeptr(converted);
        }
    }
    restore_lock(htext, was);
    return result;
}

long sysfile_writetextfile(t_filehandle f, t_handle htext, long flags) {
    if (!f || !htext) return 0;
    const long was = sysmem_lockhandle(htext, 1);
    long size = sysmem_handlesize(htext);
    const char *text = *htext;
    if (size > 0 && text[size - 1] == 0) --size;
    auto finish = [&](long result) {
        restore_lock(htext, was);
        if (result == 0 && end_at_position(f) != 0) result = -1;
        return result;
    };
    if (flags == 0) {
        int64_t count = size;
        if (sysfile_write(f, &count, text) != 0 || count != size) return finish(-1);
        return finish(0);
    }
    const char *line_end = line_end_of(flags);
    const size_t line_end_size = std::strlen(line_end);
    char buffer[kChunk + 2];
    size_t used = 0;
    auto flush = [&] {
        int64_t count = static_cast<int64_t>(used);
        if (sysfile_write(f, &count, buffer) != 0 || count != static_cast<int64_t>(used)) return false;
        used = 0;
        return true;
    };
    for (long i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < size && text[i + 1] == '\n') ++i;
            std::memcpy(buffer + used, line_end, line_end_size);
            used += line_end_size;
        } else {
            buffer[used++] = c;
        }
        if (used > kChunk - 1 && !flush()) return finish(-1);
    }
    if (used && !flush()) return finish(-1);
    return finish(0);
}

long sysfile_close(t_filehandle f) {
    if (!f) return -1;
    long result = 0;
    if (f->memory) {
        if (!(f->flags & SYSFILE_KEEP)) {
            if ((f->flags & SYSFILE_GROW) && !(f->flags & SYSFILE_EXTERNAL_PTR))
                sysmem_resizehandle(f->memory, static_cast<long>(f->start + f->length));
            // Without a resource manager a resource is the caller's handle.
            const bool callers = (f->flags & (SYSFILE_EXTERNAL_HANDLE | SYSFILE_RESOURCE)) &&
                                 !(f->flags & SYSFILE_FREE_HANDLE) && !(f->flags & SYSFILE_EXTERNAL_PTR);
            if (!callers) sysmem_freehandle(f->memory);
        }
        f->memory = nullptr;
    } else if (!(f->flags & (SYSFILE_RESFILE | SYSFILE_DONT_CLOSE)) && f->refnum >= 0) {
        if (::close(f->refnum) != 0) result = os_error(errno);
    }
    if (f->owner) {
        if (method m = getfn(f->owner, gensym("fclose"))) m(f->owner);
    }
    sysmem_freeptr(f);
    return result;
}

short readtohandle(const char *name, t_path volume, char ***h, int64_t *sizep) {
    t_filehandle f = nullptr;
    if (!name || !h || path_opensysfile(name, volume, &f, 1) != 0) {
        object_error(nullptr, "%s: can't open", name ? name : "");
        return 1;
    }
    int64_t size = 0;
    if (sysfile_geteof(f, &size) != 0) size = 0;
    t_handle text = size <= LONG_MAX ? sysmem_newhandle(static_cast<long>(size)) : nullptr;
    if (!text) {
        object_error(nullptr, "Not enough memory to open %s", name);
        sysfile_close(f);
        return 1;
    }
    if (sysfile_readtextfile(f, text, 0, TEXT_LB_NATIVE) != 0) {
        object_error(nullptr, "%s: read failed", name);
        sysmem_freehandle(text);
        sysfile_close(f);
        return 1;
    }
    *h = text;
    if (sizep) *sizep = sysmem_handlesize(text);
    sysfile_close(f);
    return 0;
}

t_path defvolume(void) { return path_getdefault(); }

}  // extern "C"
