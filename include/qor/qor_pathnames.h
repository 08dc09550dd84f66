/* Path names as text.
 *
 * The system's own absolute form is the volume name, ":/" and the folders
 * separated by "/" ("Startup:/Users/a"); named volumes stand for well-known
 * folders ("Desktop:/x", "~/x", "Yorv:/help"); the native form is the
 * platform's ("/Users/a"). '/', ':' and the backslash all count as
 * separators wherever a path name is read. Path texts are UTF-8 of at most
 * 2047 characters in buffers of QOR_PATH_CHARS bytes; longer texts are cut.
 * File names (single components) are at most 511 characters. */
#ifndef QOR_PATHNAMES_H
#define QOR_PATHNAMES_H

#include "qor_export.h"

QOR_BEGIN_C

enum {
    QOR_PATH_CHARS = 2048,    /* a path name buffer */
    QOR_FILENAME_CHARS = 512  /* a file name buffer */
};

/* Styles: the separators and prefixes that path_nameconform writes. */
enum {
    QOR_PATHSTYLE_DEFAULT = 0,   /* as QOR_PATHSTYLE_SLASH */
    QOR_PATHSTYLE_NATIVE = 1,    /* as QOR_PATHSTYLE_SLASH, see QOR_PATHTYPE_NATIVE_KEEP */
    QOR_PATHSTYLE_COLON = 2,     /* "Volume:folder:file", root "^:", relative ":" */
    QOR_PATHSTYLE_SLASH = 3,     /* "Volume:/folder/file", root "/", relative "./" */
    QOR_PATHSTYLE_BACKSLASH = 4  /* "Volume:\folder\file", root "\", relative ".\" */
};

/* Types: the form of path_nameconform's result. */
enum {
    QOR_PATHTYPE_ASWRITTEN = 0,   /* only the style's separators and prefixes applied */
    QOR_PATHTYPE_ABSOLUTE = 1,    /* "Volume:/folder/file" */
    QOR_PATHTYPE_RELATIVE = 2,    /* "./folder/file" from the application's folder */
    QOR_PATHTYPE_NATIVE = 3,      /* "/folder/file" */
    QOR_PATHTYPE_SUPPORT = 4,     /* "Yorv:/..." */
    QOR_PATHTYPE_NATIVE_KEEP = 5, /* as NATIVE; with style NATIVE a text beginning with "/" is kept */
    QOR_PATHTYPE_DESKTOP = 6,     /* "Desktop:/..." */
    QOR_PATHTYPE_HOME = 7,        /* "~/..." */
    QOR_PATHTYPE_TEMP = 8,        /* "Tempfolder:/..." */
    QOR_PATHTYPE_USERQOR = 9,     /* "Userqor:/..." */
    QOR_PATHTYPE_DATABASE = 10,   /* the object database's stored form */
    QOR_PATHTYPE_PLUGIN = 11,     /* "Yorv_AU:/name", "Yorv_VST3:/name", "Yorv_VST:/name" */
    QOR_PATHTYPE_PACKAGE = 12,    /* "Package:/package/..." */
    QOR_PATHTYPE_PROJECT = 13,    /* "Project:/..." */
    QOR_PATHTYPE_PATCHER = 14,    /* "Patcher:/..." */
    QOR_PATHTYPE_MAKERSUPPORT = 15 /* "Support:/..." */
};

/* Converts a path name in any form into the given style and type (dst holds
 * QOR_PATH_CHARS bytes and may be src itself). 0, or -1 when the path cannot
 * take that form; dst is then empty. */
QOR_API short path_nameconform(const char *src, char *dst, long style, long type);

/* The part after the last separator (a separator in the first position does
 * not count) into name (QOR_FILENAME_CHARS bytes); a text without separators
 * is copied whole. */
QOR_API void path_namefrompathname(const char *pathname, char *name);
/* Appends the style's separator (a backslash for 4, ':' for 2, '/' otherwise)
 * unless the text already ends with a separator. */
QOR_API void path_finalseparator(char *text, long style);
/* 1 when the name is a path rather than a file name, else 0. *fullpath (may
 * be null) is 1 for a name that begins with a separator or a relative prefix
 * or holds ':' or a backslash, 0 for one whose only separators are '/'. */
QOR_API short path_namehasseparators(const char *name, short *fullpath);
/* 1 for a relative name: *kind (may be null) is 1 for ":x", 2 for "./x" and
 * ".\x"; else 0 with *kind 0. */
QOR_API short path_nameisrelative(const char *name, short *kind);

/* Splits at the last separator before the final character: the folder part
 * (QOR_PATH_CHARS bytes) and the last name (QOR_FILENAME_CHARS bytes) without
 * a trailing separator. Without a separator the last name is empty and the
 * folder part is the whole text. */
QOR_API void path_splitnames(const char *pathname, char *folder, char *name);
/* The last component without a trailing separator (QOR_FILENAME_CHARS bytes). */
QOR_API void path_lastname(const char *pathname, char *name);
/* 2 colon style, 3 slash style, 4 backslash style, -1 none found. */
QOR_API short path_getstyle(const char *pathname);
/* The separator character the path name uses, or 0. */
QOR_API char path_getseparator(const char *pathname);
/* Removes "." and resolves ".." components in place; ".." never climbs above
 * the first component. */
QOR_API void path_normalize(char *pathname, char separator);
/* Escapes the separators of a plug-in name: '/' as "&#47;", ':' as "&#58;",
 * a backslash as "&#92;" (out holds QOR_PATH_CHARS bytes). */
QOR_API void path_sanitizeplugname(const char *name, char *out);
/* Undoes the escapes of the form "&#<decimal>;". */
QOR_API void path_desanitizeplugname(const char *text, char *out);
/* 1 when the text starts with the prefix, ignoring case; *length (may be
 * null) is then the prefix's length, plus 1 when a separator follows it in
 * the text, and 0 otherwise. */
QOR_API short path_startswith_case(const char *text, const char *prefix, long *length);
/* The "Package:/<package>/..." form of an absolute path name inside a
 * package's folder (out holds QOR_PATH_CHARS bytes): 0, or -1 when it lies in
 * no package. */
QOR_API short path_nameconform_topackagepath(const char *pathname, char *out);

QOR_END_C

#endif
