/* Small utilities: version texts, tolerant float comparison and counted
   (length-prefixed) strings. Every function may be called from any thread. */
#ifndef QOR_UTILS_H
#define QOR_UTILS_H

#include "qor_types.h"

QOR_BEGIN_C

/* 1 when a and b count as equal: exactly equal for a tolerance of 0,
   otherwise closer than the tolerance times the larger magnitude (times the
   smallest normal double when either is 0 or both are subnormal). NaN never
   equals anything. */
QOR_API long fuzzy_floatcmp(double a, double b, double tolerance);

/* Compares two version texts "major[.minor[.patch[.build]]][-prerelease][+metadata]":
   1 when b is the newer, -1 when a is the newer, 0 when they are equal or
   either does not parse. */
QOR_API long versioncmp(const char *a, const char *b);
/* 1 when the text parses as a version, else 0. */
QOR_API long versioncanparse(const char *s);

/* Counted strings: a length byte followed by that many bytes, no NUL. */
/* Copies the counted string src into dst as a NUL-terminated text (dst holds
   at least src[0] + 1 bytes). */
QOR_API void ptoccpy(char *dst, const unsigned char *src);
/* Writes src as a counted string into dst: its length (at most 255) and that
   many bytes (dst holds at least 256 bytes for a long text). */
QOR_API void ctopcpy(unsigned char *dst, const char *src);
/* Copies the counted string src (length byte and bytes) to dst. Note the
   order: source first. */
QOR_API void pstrcpy(const unsigned char *src, unsigned char *dst);

/* The MD5 digest of length bytes as 32 lower-case hexadecimal characters in
   a new block (*hash, freed with sysmem_freeptr). 0, or -1 for null bytes, a
   length below 1 or a null hash. */
QOR_API long md5_hash(const char *bytes, long length, char **hash);

/* text with every occurrence of find replaced by replacement, in a new
   zero-filled block (null without text or memory). Texts are UTF-8; with
   ignorecase, characters match under Unicode simple case folding, whatever
   the locale. An empty find changes nothing. */
QOR_API char *stringutils_substitute(const char *text, const char *find, const char *replacement, long ignorecase);

/* Capturing what the process writes to standard output (which 0) or
   standard error (which 1) into a temporary ".out" file. The stream goes
   through a pipe whose reader copies every byte both to the stream's own
   destination and to the file, so nothing any thread writes meanwhile is
   lost; the capture holds what every thread wrote. redirect_open gives null
   (and logs why) when it cannot capture. redirect_close ends the capture and
   always frees the record; with text non-null it hands over the captured
   bytes as a handle ending with a 0 (freed with sysmem_freehandle).
   redirect_close_and_post posts each non-empty captured line: kind 1 as a
   warning, 0 as an error (after a space), any other plainly. */
typedef struct _redirect t_redirect;
QOR_API t_redirect *redirect_open(int which);
QOR_API void redirect_close(t_redirect *r, char ***text);
QOR_API void redirect_close_and_post(t_redirect *r, object *x, long kind);

QOR_END_C

#endif
