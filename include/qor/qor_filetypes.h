/* File types: four-character codes, file type lists, the file format table
   with its suffix rules and sniffers, and file kinds.

   A four-character code holds its first character in the most significant
   byte ('TEXT' is 0x54455854); 0 means no type. A file type list names the
   files an operation accepts by code or by suffix (".qorpat"); an empty list
   accepts every file. */
#ifndef QOR_FILETYPES_H
#define QOR_FILETYPES_H

#include <stdint.h>

#include "qor_export.h"
#include "qor_types.h"

QOR_BEGIN_C

#define FILETYPELIST_CAPACITY 128
#define FILEFORMAT_SUFFIX_CHARS 64 /* a suffix holds at most 63 characters */
#define FILEFORMAT_SNIFF_BYTES 256 /* no sniffer looks at more bytes */

enum { FILETYPE_KIND_CODE = 0, FILETYPE_KIND_SUFFIX = 1 };

struct _filetype {
    unsigned char kind; /* FILETYPE_KIND_CODE or FILETYPE_KIND_SUFFIX; anything else is invalid */
    union {
        t_fourcc type;  /* for a code */
        symbol *suffix; /* for a suffix: its text with the leading dot */
    } value;
};

struct _filetypelist {
    t_filetype types[FILETYPELIST_CAPACITY];
    int64_t count; /* entries 0 to count-1 are in use */
};

/* A file type list split in two: the codes and the suffixes. */
typedef struct _types_and_suffixes {
    t_fourcc *types;
    int64_t numtypes;
    symbol **suffixes;
    int64_t numsuffixes;
} t_types_and_suffixes;

/* --- Codes --------------------------------------------------------------- */

/* The code of the text's first four characters, padded with blanks. */
QOR_API void fileformat_cstrtofiletype(const char *text, t_fourcc *type);
QOR_API void fileformat_symtofiletype(symbol *s, t_fourcc *type);
/* The code as a symbol without trailing blanks (the first character stays). */
QOR_API symbol *fileformat_filetypetosym(t_fourcc type, symbol **s);
/* The four characters and a 0 into text (at least 5 bytes); blanks stay. */
QOR_API void fileformat_typetostring(t_fourcc type, char *text);

/* --- Entries and lists --------------------------------------------------- */

QOR_API symbol *filetype_getsym(t_filetype *entry);
/* A symbol beginning with "." makes a suffix entry, any other a code. 1. */
QOR_API long filetype_setsym(t_filetype *entry, symbol *s);

/* Appends the symbol atoms (at most as many as the list still holds; the
   rest are dropped), after emptying the list when clear is set. 1, or 0 when
   a taken atom was not a symbol. */
QOR_API long filetypelist_addtypes(t_filetypelist *list, long argc, atom *argv, long clear);
QOR_API symbol *filetypelist_gettypesym(t_filetypelist *list, long index);
/* The first min(n, count) entries as symbol atoms into argv (may be null).
   1 when every entry was valid; invalid ones are written as "????". */
QOR_API long filetypelist_gettypes(t_filetypelist *list, long n, atom *argv);
/* 1 when an entry matches the file by code or by suffix (exactly as written
   in the name), with its position in *index (may be null); an empty list
   matches every file with index -1. Else 0 and -1. */
QOR_API long filetypelist_file_matches(t_filetypelist *list, const char *filename, t_fourcc type, long *index);
/* Kind 0 appends the patcher suffixes. 0; -1 for an unknown kind. */
QOR_API long filetypelist_make(long kind, t_filetypelist *list);
/* A new list of n codes (n at most 128), freed with sysmem_freeptr. */
QOR_API t_filetypelist *filetypelist_from_types(const t_fourcc *types, long n);
QOR_API long filetypelist_to_types_and_suffixes(t_filetypelist *list, t_types_and_suffixes **out);
QOR_API long filetypelist_from_types_and_suffixes(t_types_and_suffixes *record, t_filetypelist **out);
QOR_API void types_and_suffixes_setup(t_types_and_suffixes *record, long n);
QOR_API void types_and_suffixes_cleanup(t_types_and_suffixes *record);
QOR_API void types_and_suffixes_free(t_types_and_suffixes *record);

/* The name's suffix from its last "." (at most 63 characters) into suffix
   (FILEFORMAT_SUFFIX_CHARS bytes); empty when the name has no dot. */
QOR_API void fileformat_suffix(const char *filename, char *suffix);

/* The codes of the file kinds selected by flags into types (16 codes) and
   their number into *count: 0x02 externals, 0x01 patcher documents, 0x04
   collectives, 0x08 devices, 0x10 snapshots, 0x20 code-generating patchers,
   0x40 snippets. */
QOR_API void typelist_make(t_fourcc *types, long flags, short *count);
/* 1 when type is among the first count codes; a count of 0 or less accepts
   every type. */
QOR_API short typelist_included(t_fourcc type, const t_fourcc *types, short count);

/* --- The format table ---------------------------------------------------- */

typedef struct _fileformat {
    symbol *suffix;      /* with its leading dot, as registered */
    t_fourcc type;
    t_atom_long flags;   /* FILEFORMAT_FLAG_KEEPSUFFIX */
    symbol *description; /* the empty symbol when none */
    short ambiguous;     /* 1 when another entry has the same suffix (case ignored) */
} t_fileformat;

/* The suffix belongs to the name: never added in a search, kept when
   stripping unless forced. */
#define FILEFORMAT_FLAG_KEEPSUFFIX 1

/* A sniffer's test over count bytes (at most its length) of data. */
typedef long (*t_fileformat_sniffertest)(void *file, const unsigned char *data, long start, long count,
                                         t_atom_long filesize, const short *pattern);

QOR_API void fileformat_init(void);
QOR_API void fileformat_shutdown(void);
QOR_API void fileformat_add(symbol *suffix, symbol *type, t_atom_long flags, symbol *description, symbol *kind);
QOR_API void fileformat_addmulti(symbol *suffix, symbol *type, t_atom_long flags, symbol *description, long nkinds,
                                 symbol **kinds);
/* Appends a sniffer unless the type has one. The length is at most
   FILEFORMAT_SNIFF_BYTES; the pattern (length entries, -1 for any byte) is
   kept by reference. 0, or -1 when refused. */
QOR_API long fileformat_installsniffer(t_fourcc type, t_fileformat_sniffertest test, long length, const short *pattern);
/* The "definesniffer" message: type, then one pattern entry per atom. */
QOR_API long fileformat_definesniffer(void *x, symbol *s, long argc, atom *argv);
/* The "fileformat" message: suffix, type, [flags], [description], kinds... */
QOR_API long fileformat_message(void *x, symbol *s, long argc, atom *argv);
/* The "formats" message: posts every entry. */
QOR_API void fileformat_printlist(void);
QOR_API void fileformat_printentry(t_fileformat *format);

QOR_API void fileformat_divide(const char *filename, char *suffix, char *base);
QOR_API t_fileformat *fileformat_typelist_findtype(const char *filename, symbol **suffix);
QOR_API long fileformat_type(const char *filename, t_fourcc *type);
QOR_API t_fourcc fileformat_suffixtotype(symbol *suffix);
QOR_API symbol *fileformat_suffixtodesc(symbol *suffix);
QOR_API long fileformat_subok(symbol *suffix);
QOR_API long fileformat_typetosuffix(t_fourcc type, symbol **suffixes, long *count);
QOR_API long fileformat_typetosuffix_description(t_fourcc type, symbol **suffixes, symbol **descriptions, long *count);
QOR_API void fileformat_typetofirstsuffix(t_fourcc type, symbol **suffix);
QOR_API long fileformat_suffixcouldmap(const char *filename, t_fourcc type);
QOR_API long fileformat_isxml_doublesuffix(const char *filename, char *suffix);
QOR_API void fileformat_typesuffix(const char *filename, char *suffix, const t_fourcc *types, long count);
QOR_API void fileformat_stripsuffix(char *filename, const t_fourcc *types, long count);
QOR_API void fileformat_stripsuffixnosub(char *filename, const t_fourcc *types, long count, long force);
QOR_API long fileformat_filetypelist_containsfiletype(const char *filename, t_filetype *matched, t_filetypelist *list);
QOR_API long fileformat_filetype(const char *filename, t_path path, t_fourcc *type, const t_fourcc *types, long count,
                                 long sniff);
QOR_API long fileformat_filetype_foldertest(const char *filename, t_path path, t_fourcc *type, const t_fourcc *types,
                                            long count, long sniff, long foldertest);
/* 1 when the named item of the folder is a package (a folder with a
   registered package suffix); suffix (may be null) gets its extension. */
QOR_API long fileformat_ispkg(const char *filename, t_path path, char *suffix, t_fourcc *type);
/* The same question on a platform reference: 1 when the item is a package.
   extension (may be null) gets the item's extension without its dot, null
   when it has none; type (may be null) the package's type, or the type
   stored with any other item. 0 with both cleared when the item cannot be
   read. */
struct _fsref;
QOR_API long fileformat_ispackage(const struct _fsref *ref, symbol **extension, t_fourcc *type);

QOR_API long fileformat_sniff(const char *filename, t_path path, t_fourcc *type, const t_fourcc *types, long count);
QOR_API long fileformat_sniffdata(const void *data, long length, t_fourcc *type, const t_fourcc *types, long count);
QOR_API long fileformat_sniffambiguous(const char *filename, t_path path, t_fileformat *format, t_fourcc *type);

/* --- File kinds ---------------------------------------------------------- */

typedef struct _filekind t_filekind;

QOR_API void filekind_initclass(void);
QOR_API void filekind_add(symbol *kindname, symbol *suffix, symbol *type);
/* The "definekind" message: name, then @parent, @showextension, @folder. */
QOR_API long filekind_define(void *x, symbol *s, long argc, atom *argv);
/* The "dumpkinds" message: posts every suffix/type key with its kind. */
QOR_API void filekind_dump(void);
QOR_API long filekind_suffixtokindname(symbol *suffix, symbol *type, symbol **kindname);
QOR_API long filekind_getname(const char *filename, t_path path, symbol **kindname);
QOR_API long filekind_getname_tryfilenamefirst(const char *filename, t_path path, symbol **kindname);
QOR_API long filekind_getname_fromfilename(const char *filename, t_fourcc type, symbol **kindname);
QOR_API long filekind_getname_fromfilename_ext(const char *filename, t_fourcc type, symbol **kindname, long doublesuffix);
QOR_API long filekind_getobj(const char *filename, t_path path, t_filekind **kind);
QOR_API long filekind_gettypeandsuffix(const char *filename, t_path path, symbol **type, symbol **suffix);
QOR_API long filekind_resolve_folderkinds(const char *filename, t_path path, symbol **kindname);
/* The codes of the kind's pairs into a new block (*types, freed with
   sysmem_freeptr); *haspairs 1 when there is one. -1 for an unknown kind. */
QOR_API long filekind_getfiletypes(symbol *kindname, long *count, t_fourcc **types, long *haspairs);
QOR_API symbol *filekind_geticonfileforname(symbol *kindname);
QOR_API void filekind_getnames(long *count, symbol ***names);

QOR_END_C

#endif
