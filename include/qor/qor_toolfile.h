/* Tool files: a small buffered byte stream over an open file or over the
   memory of a handle, read and written one byte at a time in blocks of 512
   bytes. The legacy binary patcher format and the sequencer's file dump go
   through it. Objects of the class "toolfile" in "box". */
#ifndef QOR_TOOLFILE_H
#define QOR_TOOLFILE_H

#include <stdint.h>

#include "qor_export.h"
#include "qor_sysfile.h"
#include "qor_types.h"

QOR_BEGIN_C

#define TOOLFILE_BUFSIZE 512

typedef struct _toolfile {
    object ob;
    t_filehandle file;               /* null for a stream over a handle */
    short eof;                       /* a read found no more data: "end" until a seek */
    short writing;                   /* made for writing */
    t_path path;                     /* the file's folder */
    unsigned char *position;         /* the next byte, in the buffer or the handle's memory */
    unsigned char *data_end;         /* past the last byte to read */
    unsigned char *buffer_end;       /* past the buffer: the limit for writing */
    unsigned char buffer[TOOLFILE_BUFSIZE];
    int32_t error;                   /* 0, or -1 after a failed write */
    short read_failed;               /* a file read reported an error: no more are tried */
    t_handle handle;                 /* the memory of a handle stream, else null */
    short saved_lock;                /* the handle's lock state before the stream locked it */
    short nofile;                    /* no file to close */
    long version;                    /* the legacy format version of toolfile_check */
} t_toolfile;

/* Registers the class (once; the other functions make sure it is there). */
QOR_API void toolfile_initclass(void);
/* With a type: makes (or opens) the file for writing and empties it; with
   type 0: opens it for reading. Null when that fails. */
QOR_API t_toolfile *toolfile_new(const char *name, t_path path, t_fourcc type);
/* A reading stream over the first length bytes of the handle, locked
   meanwhile. */
QOR_API t_toolfile *toolfile_fromhandle(t_handle h, long length);
/* The next byte (0 to 255), or -1 at the end. */
QOR_API long toolfile_getc(t_toolfile *x);
/* Up to count bytes; the number copied. */
QOR_API long toolfile_fread(t_toolfile *x, void *dst, long count);
/* 0, or -1 when flushing the full buffer failed (the byte is not stored). */
QOR_API long toolfile_putc(t_toolfile *x, long c);
/* count, or the number stored before a failed flush; a count of 0 or less
   is returned as it is. */
QOR_API long toolfile_fwrite(t_toolfile *x, const void *src, long count);
/* Moves to offset bytes from the start and clears the end and read-failed
   marks; a writing stream first writes out its buffer. */
QOR_API void toolfile_seek(t_toolfile *x, long offset);
/* The handle's size, or the file's length. */
QOR_API long toolfile_length(t_toolfile *x);
QOR_API long toolfile_error(t_toolfile *x);
/* Reads the rest of the file into a new handle, closes the file and goes on
   reading from memory. 0 or -1. */
QOR_API long toolfile_burp(t_toolfile *x);
/* Unlocks and frees the stream's handle. */
QOR_API void toolfile_freedata(t_toolfile *x);
/* Records the legacy format version: 0 for 2 and 3 (read), else 1. */
QOR_API long toolfile_check(t_toolfile *x, long version);
/* Writes out what is buffered, closes the file (or gives a reading handle
   its lock state back) and frees the stream. */
QOR_API void toolfile_free(t_toolfile *x);

QOR_END_C

#endif
