/* JSON text: the writer that turns dictionaries, atom arrays and atoms into
   JSON, and the reader that turns JSON back into atoms.

   The writer (class "jsonwriter" in "nobox") appends to an output text
   handle. Its attributes: "format" (1, the default: one entry per line with
   indentation; 0: one line), "indentspaces" (4 by default, 0 for one tab per
   level, at most 511) and "spacebeforecolon" (0 by default: ": ", else " : ").
   The usual use: jsonwriter_new, jsonwriter_writedictionary,
   jsonwriter_getoutput, jsonwriter_detachoutput with 1, free the writer, and
   own the handle (sysmem_freehandle).

   The reader (class "jsonreader" in "nobox") turns an object into a
   dictionary, an array into an atomarray, a string into a string object (the
   texts ";" and "," and "$1" .. "$9" into their special atoms), true and false
   into the integers 1 and 0 and null into the empty atom. The top-level value
   must be an object or an array. The dictionaries it makes have locking off
   and belong to the caller. A failed parse frees everything it built and
   leaves a report for jsonreader_errorstring. */
#ifndef QOR_JSON_H
#define QOR_JSON_H

#include "qor_types.h"

QOR_BEGIN_C

typedef struct _jsonwriter t_jsonwriter;
typedef struct _jsonreader t_jsonreader;

/* Deepest nesting of objects and arrays the reader accepts. */
#define JSON_MAX_DEPTH 512

/* The writer. */
QOR_API void jsonwriter_initclass(void);
QOR_API t_jsonwriter *jsonwriter_new(void);
QOR_API void jsonwriter_free(t_jsonwriter *x);
QOR_API long jsonwriter_writedictionary(t_jsonwriter *x, t_dictionary *d);
QOR_API long jsonwriter_writeatomarray(t_jsonwriter *x, t_atomarray *a);
QOR_API long jsonwriter_writeatom(t_jsonwriter *x, const atom *a);
/* The text written so far, zero-terminated; the handle stays the writer's
   unless it was detached. */
QOR_API long jsonwriter_getoutput(t_jsonwriter *x, t_handle *out);
/* A non-zero flag hands the output handle to the caller. */
QOR_API long jsonwriter_detachoutput(t_jsonwriter *x, long flag);
/* Empties the output and restores the default attributes. */
QOR_API long jsonwriter_reset(t_jsonwriter *x);

/* The reader. The result atom is set only by a successful parse. */
QOR_API void jsonreader_initclass(void);
QOR_API t_jsonreader *jsonreader_new(void);
QOR_API void jsonreader_free(t_jsonreader *x);
/* 0, or -1 for a null argument, a syntax error, incomplete text or nesting
   deeper than JSON_MAX_DEPTH. */
QOR_API long jsonreader_parse(t_jsonreader *x, const char *text, atom *result);
QOR_API long jsonreader_parse_len(t_jsonreader *x, const char *text, t_atom_long len, atom *result);
/* The report of the last parse, for the text that was parsed, into a buffer
   of 256 bytes: "error: none" after a success. */
QOR_API long jsonreader_errorstring(t_jsonreader *x, const char *text, char *buf);
/* The message for the state in which the last parse failed. */
QOR_API void jsonreader_statestring(t_jsonreader *x, char *buf, long size);

/* The text just past the object that begins text, or null. */
QOR_API const char *json_skipobject(const char *text);

QOR_END_C

#endif
