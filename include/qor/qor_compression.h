/* Compressed JSON text.

   A JSON text (normally a patcher) travels as plain text in a compressed,
   armoured form: the text is compressed as a zlib stream (level 9) and the
   stream is written as its byte count in decimal digits, a ".", and six bits
   a character from the alphabet
   ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+".
   The headless form is that text alone on one line; the framed form (made by
   the editor's clipboard) adds marker lines around it.

   Handles are the kernel's relocatable blocks (sysmem_newhandle); the
   functions resize them to fit and leave them zero-terminated. */
#ifndef QOR_COMPRESSION_H
#define QOR_COMPRESSION_H

#include "qor_types.h"

QOR_BEGIN_C

/* Writes the headless compressed form of the first length bytes of text into
   the handle. 0; -2 for a null handle, a negative length or a null text with
   a positive length; -1 when the handle cannot grow. */
QOR_API t_qor_err compression_compressjson_headless(const char *text, long length, t_handle h);

/* Decodes a headless compressed form read from the first length bytes of
   text (up to a zero byte; characters outside the alphabet are skipped) and
   writes the decompressed text into the handle. 0 when the text held a whole
   zlib stream; -1 otherwise, with the handle holding what could be
   decompressed (possibly nothing), zero-terminated. A decompressed text
   larger than 256 MB is refused with an error on the console and leaves the
   handle empty. -2 for a null handle or a null text. */
QOR_API t_qor_err compression_decompressjson_headless(const char *text, long length, t_handle h);

QOR_END_C

#endif
