/* File handles: one record through which an open OS file, or a block of
   memory, is read and written with the same calls; whole-file readers, the
   text reader and writer with their line-end and encoding conversions, and
   the file copier. Opening by folder and name belongs to the path layer
   (path_opensysfile, path_createsysfile in qor_path.h).

   Results: 0 for success, -1 for the kernel's own failures, otherwise the
   file layer's error code: the negated system error number, -5000 for
   access denied, -39 for reading at or past the end of a window. */
#ifndef QOR_SYSFILE_H
#define QOR_SYSFILE_H

#include <stdint.h>

#include "qor_export.h"
#include "qor_types.h"

QOR_BEGIN_C

/* The file handle record. */
struct _filestruct {
    int32_t refnum;     /* the OS file's descriptor; meaningful only when memory is null */
    int32_t flags;      /* SYSFILE_* bits below */
    int64_t start;      /* where the data begins: a window's start, or the offset in memory */
    int64_t length;     /* the window's length, or the number of valid bytes in memory */
    int64_t mark;       /* the position relative to start; memory only (OS files keep their own) */
    t_handle memory;    /* the memory read and written; null for OS files */
    object *owner;      /* sent "fclose" when the handle is closed; null by default */
};

enum {
    SYSFILE_SUBFILE = 0x001,        /* a window [start, start + length) of the file; never written */
    SYSFILE_RESOURCE = 0x004,       /* the memory is a legacy resource */
    SYSFILE_RESFILE = 0x008,        /* the OS file is a legacy resource file */
    SYSFILE_DONT_CLOSE = 0x010,     /* closing leaves the OS file open */
    SYSFILE_EXTERNAL_HANDLE = 0x020,/* the memory handle is the caller's */
    SYSFILE_EXTERNAL_PTR = 0x040,   /* the memory wraps a caller's block */
    SYSFILE_WRITE = 0x080,          /* the memory may be written */
    SYSFILE_GROW = 0x100,           /* the memory grows past its end; cut to length at close */
    SYSFILE_FREE_HANDLE = 0x200,    /* closing frees the caller's handle */
    SYSFILE_KEEP = 0x400            /* closing leaves the memory alone */
};

/* Text conversion flags of the text reader and writer. */
enum {
    TEXT_LB_NATIVE = 0x1,           /* line feed on this platform */
    TEXT_LB_MAC = 0x2,              /* carriage return */
    TEXT_LB_PC = 0x4,               /* carriage return and line feed */
    TEXT_LB_UNIX = 0x8,             /* line feed */
    TEXT_ENCODING_USE_FILE = 0x100, /* keep the file's bytes: no encoding detection or conversion */
    TEXT_NULL_TERMINATE = 0x200     /* a zero byte after the text read */
};

/* Positioning modes. */
enum { SYSFILE_ATMARK = 0, SYSFILE_FROMSTART = 1, SYSFILE_FROMLEOF = 2, SYSFILE_FROMMARK = 3 };

/* The error of reading at or past the end of a window. */
#define SYSFILE_ERR_EOF (-39)

/* A handle over the whole memory handle (flags + SYSFILE_EXTERNAL_HANDLE). */
QOR_API long sysfile_openhandle(t_handle h, long flags, t_filehandle *fh);
/* A handle over a caller's block, which must outlive it; the grow flag is
   refused (-1, null handle). */
QOR_API long sysfile_openptrsize(char *p, int64_t size, long flags, t_filehandle *fh);
QOR_API void sysfile_setobject(t_filehandle f, object *owner);
/* Makes the handle a window on its data; position at the window's start. */
QOR_API long sysfile_subfile(t_filehandle f, int64_t start, int64_t length);

/* *count bytes in, the number done out. */
QOR_API long sysfile_read(t_filehandle f, int64_t *count, void *bufptr);
QOR_API long sysfile_read_possibly_unbuffered(t_filehandle f, int64_t *count, void *bufptr, long buffered);
QOR_API long sysfile_write(t_filehandle f, int64_t *count, const void *bufptr);
QOR_API long sysfile_write_possibly_unbuffered(t_filehandle f, int64_t *count, const void *bufptr, long buffered);

QOR_API long sysfile_getpos(t_filehandle f, int64_t *pos);
QOR_API long sysfile_getpos_64(t_filehandle f, int64_t *pos);
QOR_API long sysfile_setpos(t_filehandle f, long mode, int64_t offset);
QOR_API long sysfile_setpos_64(t_filehandle f, long mode, int64_t offset);
QOR_API long sysfile_geteof(t_filehandle f, int64_t *logeof);
QOR_API long sysfile_geteof_64(t_filehandle f, int64_t *logeof);
QOR_API long sysfile_seteof(t_filehandle f, int64_t logeof);

/* The rest of the data from the position into a new block or handle. */
QOR_API long sysfile_readtoptr(t_filehandle f, char **ptr);
QOR_API long sysfile_readtohandle(t_filehandle f, t_handle *h);
/* Copies count bytes (0: all of the source) and ends the destination at its
   position. The first read or write error met is the result. */
QOR_API long sysfile_spoolcopy(t_filehandle src, t_filehandle dst, int64_t size);
QOR_API long sysfile_spoolcopy_64(t_filehandle src, t_filehandle dst, int64_t size);

/* Reads text into the handle converting line ends (and, but for
   TEXT_ENCODING_USE_FILE, the encoding into UTF-8); maxlen 0: no limit. 0 or -1. */
QOR_API long sysfile_readtextfile(t_filehandle f, t_handle htext, int64_t maxlen, long flags);
QOR_API long sysfile_readtextfile_low(t_filehandle f, t_handle htext, int64_t maxlen, long flags);
/* Writes the handle's text (less one trailing zero byte) converting line
   ends when flags is not 0, then ends the file there. 0 or -1. */
QOR_API long sysfile_writetextfile(t_filehandle f, t_handle htext, long flags);

/* Closes the OS file or releases the memory as the flags say, sends
   "fclose" to the owner and frees the record. */
QOR_API long sysfile_close(t_filehandle f);

/* Reads a whole text file (native line ends, UTF-8) into a new handle. 0, or
   1 after posting why not. */
QOR_API short readtohandle(const char *name, t_path volume, char ***h, int64_t *sizep);
/* The default path id. */
QOR_API t_path defvolume(void);

QOR_END_C

#endif
