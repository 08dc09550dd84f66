// Tool files: buffered byte streams over a file or a handle's memory.
#include "qor/qor_toolfile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "files/kinds/toolfile_memory.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

qorclass *g_toolfile_class = nullptr;

unsigned char *handle_start(t_toolfile *x) { return reinterpret_cast<unsigned char *>(*x->handle); }

// Writes out the bytes between the buffer's start and the position: to the
// end of the handle, or to the file. False (error -1) when that fails.
bool flush(t_toolfile *x) {
    long count = static_cast<long>(x->position - x->buffer);
    x->position = x->buffer;
    if (count <= 0) return true;
    if (x->handle) {
        if (sysmem_ptrandhand(x->buffer, x->handle, count) == 0) return true;
    } else if (x->file) {
        int64_t written = count;
        if (sysfile_write(x->file, &written, x->buffer) == 0 && written == count) return true;
    }
    x->error = -1;
    return false;
}

// Refills the buffer from the file; false at the end.
bool refill(t_toolfile *x) {
    if (x->handle || x->read_failed || !x->file || x->writing) {
        x->eof = 1;
        return false;
    }
    int64_t count = TOOLFILE_BUFSIZE;
    if (sysfile_read(x->file, &count, x->buffer) != 0) x->read_failed = 1;
    if (count <= 0) {
        x->eof = 1;
        return false;
    }
    x->position = x->buffer;
    x->data_end = x->buffer + count;
    return true;
}

void toolfile_release(t_toolfile *x) {
    if (x->writing) {
        flush(x);
        if (x->handle) {
            sysmem_freehandle(x->handle);
            x->handle = nullptr;
        } else if (x->file) {
            sysfile_close(x->file);
        }
    } else if (x->handle) {
        sysmem_lockhandle(x->handle, x->saved_lock);
    } else if (x->file && !x->nofile) {
        sysfile_close(x->file);
    }
    x->file = nullptr;
}

t_toolfile *make() {
    toolfile_initclass();
    auto *x = g_toolfile_class ? static_cast<t_toolfile *>(object_alloc(g_toolfile_class)) : nullptr;
    if (!x) return nullptr;
    x->position = x->data_end = x->buffer;
    x->buffer_end = x->buffer + TOOLFILE_BUFSIZE;
    return x;
}

}  // namespace

namespace qor::files {

t_toolfile *toolfile_newmemory() {
    t_handle h = sysmem_newhandle(0);
    if (!h) return nullptr;
    t_toolfile *x = make();
    if (!x) {
        sysmem_freehandle(h);
        return nullptr;
    }
    x->handle = h;
    x->writing = 1;
    x->nofile = 1;
    return x;
}

t_handle toolfile_takememory(t_toolfile *x) {
    if (!x || !x->writing || !x->handle) return nullptr;
    if (!flush(x)) return nullptr;
    t_handle h = x->handle;
    x->handle = nullptr;
    return h;
}

}  // namespace qor::files

extern "C" {

void toolfile_initclass(void) {
    static std::once_flag once;
    std::call_once(once, [] {
        using qor::kernel::as_method;
        qorclass *c = class_new("toolfile", nullptr, as_method(toolfile_release), sizeof(t_toolfile), nullptr, 0, 0);
        if (!c) return;
        class_addmethod(c, as_method(toolfile_getc), "getc", ARG_DIRECT, 0);
        class_addmethod(c, as_method(toolfile_fread), "fread", ARG_DIRECT, 0);
        class_addmethod(c, as_method(toolfile_putc), "putc", ARG_DIRECT, 0);
        class_addmethod(c, as_method(toolfile_fwrite), "fwrite", ARG_DIRECT, 0);
        class_addmethod(c, as_method(toolfile_seek), "seek", ARG_DIRECT, 0);
        class_addmethod(c, as_method(toolfile_length), "length", ARG_DIRECT, 0);
        class_addmethod(c, as_method(toolfile_error), "error", ARG_DIRECT, 0);
        class_addmethod(c, as_method(toolfile_burp), "burp", ARG_DIRECT, 0);
        class_addmethod(c, as_method(toolfile_freedata), "freedata", ARG_DIRECT, 0);
        class_addmethod(c, as_method(toolfile_check), "check", ARG_DIRECT, 0);
        if (class_register(gensym("box"), c) == 0)
            g_toolfile_class = c;
        else
            class_free(c);
    });
}

t_toolfile *toolfile_new(const char *name, t_path path, t_fourcc type) {
    t_filehandle file = nullptr;
    if (type) {
        if (path_createsysfile(name, path, type, &file) != 0) return nullptr;
        if (sysfile_seteof(file, 0) != 0) {
            sysfile_close(file);
            return nullptr;
        }
    } else if (path_opensysfile(name, path, &file, 1) != 0) {
        return nullptr;
    }
    t_toolfile *x = make();
    if (!x) {
        sysfile_close(file);
        return nullptr;
    }
    x->file = file;
    x->writing = type ? 1 : 0;
    x->path = path;
    return x;
}

t_toolfile *toolfile_fromhandle(t_handle h, long length) {
    if (!h || length < 0) return nullptr;
    t_toolfile *x = make();
    if (!x) return nullptr;
    length = std::min(length, sysmem_handlesize(h));
    x->handle = h;
    x->saved_lock = static_cast<short>(sysmem_lockhandle(h, 1));
    x->position = handle_start(x);
    x->data_end = x->position + length;
    x->nofile = 1;
    return x;
}

long toolfile_getc(t_toolfile *x) {
    if (!x || x->eof) return -1;
    if (x->position >= x->data_end && !refill(x)) return -1;
    return *x->position++;
}

long toolfile_fread(t_toolfile *x, void *dst, long count) {
    if (!x || !dst || count <= 0) return 0;
    auto *out = static_cast<unsigned char *>(dst);
    long done = 0;
    while (done < count && !x->eof) {
        if (x->position >= x->data_end && !refill(x)) break;
        long n = std::min<long>(count - done, x->data_end - x->position);
        std::memcpy(out + done, x->position, static_cast<size_t>(n));
        x->position += n;
        done += n;
    }
    return done;
}

long toolfile_putc(t_toolfile *x, long c) {
    if (!x) return -1;
    if (x->position >= x->buffer_end && !flush(x)) return -1;
    *x->position++ = static_cast<unsigned char>(c);
    return 0;
}

long toolfile_fwrite(t_toolfile *x, const void *src, long count) {
    if (!x || !src || count <= 0) return count;
    const auto *in = static_cast<const unsigned char *>(src);
    long done = 0;
    while (done < count) {
        if (x->position >= x->buffer_end && !flush(x)) break;
        long n = std::min<long>(count - done, x->buffer_end - x->position);
        std::memcpy(x->position, in + done, static_cast<size_t>(n));
        x->position += n;
        done += n;
    }
    return done;
}

void toolfile_seek(t_toolfile *x, long offset) {
    if (!x) return;
    if (x->writing) flush(x);
    if (offset < 0) offset = 0;
    if (x->handle && !x->writing) {
        // Within the bytes the stream reads.
        unsigned char *start = handle_start(x);
        x->position = start + std::min<long>(offset, x->data_end - start);
    } else if (x->file) {
        sysfile_setpos(x->file, SYSFILE_FROMSTART, offset);
        if (!x->writing) x->position = x->data_end = x->buffer;
    }
    x->eof = 0;
    x->read_failed = 0;
}

long toolfile_length(t_toolfile *x) {
    if (!x) return 0;
    if (x->handle) return sysmem_handlesize(x->handle);
    int64_t size = 0;
    if (x->file) sysfile_geteof(x->file, &size);
    return static_cast<long>(size);
}

long toolfile_error(t_toolfile *x) { return x ? x->error : -1; }

long toolfile_burp(t_toolfile *x) {
    if (!x || x->writing || x->handle || !x->file) return -1;
    // What the buffer still holds comes first, then the rest of the file.
    long buffered = static_cast<long>(x->data_end - x->position);
    int64_t position = 0, size = 0;
    if (sysfile_getpos(x->file, &position) != 0 || sysfile_geteof(x->file, &size) != 0) return -1;
    int64_t rest = std::max<int64_t>(0, size - position);
    if (buffered + rest > LONG_MAX) return -1;
    t_handle h = sysmem_newhandle(static_cast<long>(buffered + rest));
    if (!h) return -1;
    std::memcpy(*h, x->position, static_cast<size_t>(buffered));
    int64_t count = rest;
    if (rest && (sysfile_read(x->file, &count, *h + buffered) != 0 || count != rest)) {
        sysmem_freehandle(h);
        return -1;
    }
    if (!x->nofile) sysfile_close(x->file);
    x->file = nullptr;
    x->handle = h;
    x->saved_lock = static_cast<short>(sysmem_lockhandle(h, 1));
    x->position = handle_start(x);
    x->data_end = x->position + buffered + rest;
    x->nofile = 1;
    x->error = 0;
    x->eof = 0;
    return 0;
}

void toolfile_freedata(t_toolfile *x) {
    if (!x || !x->handle) return;
    sysmem_lockhandle(x->handle, 0);
    sysmem_freehandle(x->handle);
    x->handle = nullptr;
    x->position = x->data_end = x->buffer;
}

long toolfile_check(t_toolfile *x, long version) {
    if (x) x->version = version;
    return version == 2 || version == 3 ? 0 : 1;
}

void toolfile_free(t_toolfile *x) {
    if (x) object_free(x);
}

}  // extern "C"
