/* Legacy binary message files: the compact binary form of a sequence of
   atoms. A file is the version word 2 (32-bit, little-endian) followed by the
   atoms, each a tag byte (kind in the high four bits, a small value or a size
   in the low four) and 0 to 4 data bytes; a symbol's name follows its first
   use, later uses give its index in the file's symbol table. Files whose
   fourth byte is 1 are of an older format that is recognised and refused.

   One file is read or written at a time (the state is process-wide and
   unprotected): the main thread loads and saves them. */
#ifndef QOR_BINFILE_H
#define QOR_BINFILE_H

#include "qor_binbuf.h"
#include "qor_export.h"
#include "qor_toolfile.h"
#include "qor_types.h"

QOR_BEGIN_C

/* Reads the first 4 bytes: *isnew is 0 for the old format, else 1. 0, or 1
   when the file cannot be opened. */
QOR_API short bf_newformat(const char *name, t_path path, short *isnew);
/* The same, handing out a reading file object standing at the start; null
   (after posting why) when the file cannot be opened or is shorter than 4
   bytes. */
QOR_API t_toolfile *bf_chktype(const char *name, t_path path, short *isnew);
/* Refuses an old-format file: posts why and frees the file object. Always 1. */
QOR_API short binbuf_oldread(void *x, t_toolfile *file, const char *name);
/* Reads and checks the version and makes the file current for bf_getatom
   with an empty symbol table. 0, or 1 when the version is refused. */
QOR_API short bf_openfromtoolfile(t_toolfile *file, short binary);
/* The next atom of the current file: 0, or -1 with the type 0 at the end.
   A bad tag ends the reading; a file that ends inside an atom or names a
   symbol it never gave is bad: bf_readfailed then tells so. */
QOR_API short bf_getatom(atom *a);
/* 1 when the current file was found bad (see bf_getatom), else 0. */
QOR_API short bf_readfailed(void);
/* Frees the current file's symbol table (the file object stays the
   caller's). */
QOR_API void bf_closeread(void);
/* An n-byte number of the current file (1 unsigned, 2 and 4 signed). */
QOR_API long bf_getlong(short n);
/* A NUL-ended name of the current file, interned (cut at 4095 bytes). */
QOR_API symbol *bf_getsym(void);

/* Starts writing the named file: the atoms are collected in memory and the
   file is replaced whole by bs_quit. 0, or 1 (posted) when that fails. */
QOR_API short bf_opentowrite(const char *name, t_path path, short binary);
/* Writes one atom to the file being written. */
QOR_API void bf_putatom(atom *a);
QOR_API void bf_putint32(short kind, short shortkind, long v);
/* The error code of the file being written: 0, -1 after a failed write, -4
   when memory ran out. */
QOR_API long bf_writeerror(void);
/* Ends writing: with error 0 the file is replaced by what was written (a
   failed replacement leaves the old file whole); with another error nothing
   is written. Returns the error, or the replacement's. */
QOR_API short bs_quit(short error);

/* Loads a binary file and evaluates it with the argument vector. */
QOR_API object *bf_fastload(const char *name, t_path path, short binary, short argc, atom *argv);
/* The same for size bytes of binary data in the handle h, which is freed. */
QOR_API object *bf_singlefast(char **h, long size, short argc, atom *argv);

QOR_END_C

#endif
