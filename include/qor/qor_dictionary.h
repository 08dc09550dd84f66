/* Dictionaries: symbol keys to atom values, kept in first-store order.

   A dictionary is an object of the class "dictionary" in "nobox". Values are
   atoms; a list of atoms is held as an atomarray, a nested dictionary as a
   dictionary object, a text as a string object. Each entry carries ownership
   flags for its value (below). Storing under a present key changes that entry
   in place, so it keeps its position. Every operation holds the dictionary's
   recursive lock unless locking was switched off (dictionary_readonly).
   Reads that convert turn a string value into a symbol in the entry itself. */
#ifndef QOR_DICTIONARY_H
#define QOR_DICTIONARY_H

#include <stdarg.h>

#include "qor_types.h"

QOR_BEGIN_C

/* Entry flags: how the dictionary treats an object value. */
enum {
    DICTIONARY_FLAG_OWNED = 0,       /* freed with object_free */
    DICTIONARY_FLAG_REFERENCE = 1,   /* someone else's object, never freed */
    DICTIONARY_FLAG_DATA = 2,        /* never freed */
    DICTIONARY_FLAG_MEMORY = 4,      /* a sysmem_newptr block, freed with sysmem_freeptr */
    DICTIONARY_FLAG_CLONE = 0x2000   /* exactly this: store a clone, which is owned */
};

typedef struct _dictionary_entry t_dictionary_entry;

/* fn(entry, arg): the function of dictionary_funall. */
typedef void (*t_dictionary_fn)(t_dictionary_entry *entry, void *arg);

/* Creation, state, locking. */
QOR_API t_dictionary *dictionary_new(void);
QOR_API void dictionary_free(t_dictionary *d);
QOR_API long dictionary_transaction_lock(t_dictionary *d);
QOR_API long dictionary_transaction_unlock(t_dictionary *d);

/* Storing. */
QOR_API long dictionary_appendatom_flags(t_dictionary *d, symbol *key, const atom *value, t_atom_long flags);
QOR_API long dictionary_appendatom(t_dictionary *d, symbol *key, const atom *value);
QOR_API long dictionary_appendlong(t_dictionary *d, symbol *key, t_atom_long value);
QOR_API long dictionary_appendfloat(t_dictionary *d, symbol *key, double value);
QOR_API long dictionary_appendsym(t_dictionary *d, symbol *key, symbol *value);
QOR_API long dictionary_appendobject(t_dictionary *d, symbol *key, object *value);
QOR_API long dictionary_appendobject_flags(t_dictionary *d, symbol *key, object *value, t_atom_long flags);
QOR_API long dictionary_appendatomarray(t_dictionary *d, symbol *key, object *value);
QOR_API long dictionary_appenddictionary(t_dictionary *d, symbol *key, object *value);
QOR_API long dictionary_appendstring(t_dictionary *d, symbol *key, const char *text);
QOR_API long dictionary_appendatoms_flags(t_dictionary *d, symbol *key, long ac, const atom *av, t_atom_long flags);
QOR_API long dictionary_appendatoms(t_dictionary *d, symbol *key, long ac, const atom *av);
/* The binbuf's atoms in order, separators included, as an atom array; -1
   (nothing stored) for an empty binbuf. */
QOR_API long dictionary_appendbinbuf(t_dictionary *d, symbol *key, t_binbuf *b);

/* Reading. Functions without _ext convert string values to symbols. */
QOR_API long dictionary_getatom(t_dictionary *d, symbol *key, atom *value);
QOR_API long dictionary_getatom_ext(t_dictionary *d, symbol *key, long convert, atom *value);
QOR_API long dictionary_getlong(t_dictionary *d, symbol *key, t_atom_long *value);
QOR_API long dictionary_getfloat(t_dictionary *d, symbol *key, double *value);
QOR_API long dictionary_getsym(t_dictionary *d, symbol *key, symbol **value);
QOR_API long dictionary_getobject(t_dictionary *d, symbol *key, object **value);
QOR_API long dictionary_getobject_ext(t_dictionary *d, symbol *key, long convert, object **value);
/* The text belongs to the value; it is never null. */
QOR_API long dictionary_getstring(t_dictionary *d, symbol *key, const char **value);
QOR_API long dictionary_getatomarray(t_dictionary *d, symbol *key, object **value);
QOR_API long dictionary_getdictionary(t_dictionary *d, symbol *key, object **value);
/* The atoms are the value's own: valid until the entry changes. */
QOR_API long dictionary_getatoms(t_dictionary *d, symbol *key, long *ac, atom **av);
QOR_API long dictionary_getatoms_ext(t_dictionary *d, symbol *key, long convert, long *ac, atom **av);
/* With *ac and *av set, fills the caller's buffer; otherwise allocates a block
   that the caller frees with sysmem_freeptr. */
QOR_API long dictionary_copyatoms(t_dictionary *d, symbol *key, long *ac, atom **av);
QOR_API long dictionary_copyatoms_ext(t_dictionary *d, symbol *key, long convert, long *ac, atom **av);

/* A key path: "a::b" reads b in the dictionary under a; a segment may carry
   an index ("list[1]", "a[0]::b"), negative counting from the end in the last
   segment. The atoms are not copied. errstr (null or at least 256 bytes)
   receives the message of a failed step. */
QOR_API long dictionary_get_ex(t_dictionary *d, symbol *key, long *ac, atom **av, char *errstr);

/* Reading with a default, used whenever the read fails. */
QOR_API long dictionary_getdeflong(t_dictionary *d, symbol *key, t_atom_long *value, t_atom_long def);
QOR_API long dictionary_getdeffloat(t_dictionary *d, symbol *key, double *value, double def);
QOR_API long dictionary_getdefsym(t_dictionary *d, symbol *key, symbol **value, symbol *def);
QOR_API long dictionary_getdefatom(t_dictionary *d, symbol *key, atom *value, const atom *def);
QOR_API long dictionary_getdefstring(t_dictionary *d, symbol *key, const char **value, const char *def);
QOR_API long dictionary_getdefatoms(t_dictionary *d, symbol *key, long *ac, atom **av, atom *def);
QOR_API long dictionary_copydefatoms(t_dictionary *d, symbol *key, long *ac, atom **av, atom *def);

/* Entry tests: 1 yes, 0 no or missing. */
QOR_API long dictionary_hasentry(t_dictionary *d, symbol *key);
QOR_API long dictionary_entryisatomarray(t_dictionary *d, symbol *key);
QOR_API long dictionary_entryisdictionary(t_dictionary *d, symbol *key);
QOR_API long dictionary_entryisstring(t_dictionary *d, symbol *key);

/* Keys, counting, walking. Key arrays are freed with dictionary_freekeys. */
QOR_API t_atom_long dictionary_getentrycount(t_dictionary *d);
QOR_API long dictionary_getkeys(t_dictionary *d, long *count, symbol ***keys);
QOR_API long dictionary_getkeys_ordered(t_dictionary *d, long *count, symbol ***keys);
QOR_API void dictionary_freekeys(t_dictionary *d, long count, symbol **keys);
QOR_API void dictionary_funall(t_dictionary *d, t_dictionary_fn fn, void *arg);

/* Deleting. chuckentry hands the value over to the caller. */
QOR_API long dictionary_deleteentry(t_dictionary *d, symbol *key);
QOR_API long dictionary_chuckentry(t_dictionary *d, symbol *key);
QOR_API long dictionary_clear(t_dictionary *d);

/* Attributes: an object's attribute value stored under key (a clone of it),
   and an attribute set from the values under key, or from the class's
   prototype dictionary when d lacks the key. */
QOR_API long dictionary_appendattribute(t_dictionary *d, symbol *key, symbol *attrname, object *x);
QOR_API long dictionary_getattribute(t_dictionary *d, symbol *key, symbol *attrname, object *x);
/* The class's prototype dictionary, made (with locking off) on first use. */
QOR_API t_dictionary *dictionary_prototypefromclass(qorclass *c);

/* Copying. Every entry is copied alike: an object held as a reference or as
   data (flags 1 or 2) stays shared, with its flags; an owned memory block
   (flags 4) is duplicated; any other object is replaced by its clone
   ("object_clone"), owned by the copy, or by a null object (with a console
   line) when it cannot be cloned; other values are copied as they are.
   Copies keep the source's entry order. */
QOR_API t_dictionary *dictionary_clone(t_dictionary *src);
/* The functions below that name both give -1 for a null dictionary or when
   src is dst, else 0. Every copy into an existing dictionary is refused (-1,
   with an error on the console) when it would leave a dictionary inside
   itself or free the source on the way: when dst contains src at any depth,
   or src holds dst (at any depth) through a shared reference. */
/* dst emptied, given src's slot count and filled with copies; the last
   argument is not used. */
QOR_API long dictionary_clone_to_existing(t_dictionary *src, t_dictionary *dst, long unused);
/* Every entry of src into dst: present keys replaced in place, new ones appended. */
QOR_API long dictionary_copy_to_existing(t_dictionary *src, t_dictionary *dst);
QOR_API long dictionary_merge_to_existing(t_dictionary *src, t_dictionary *dst);
/* Only the entries whose keys dst already has. */
QOR_API long dictionary_copy_nonunique_to_existing(t_dictionary *src, t_dictionary *dst);
/* Only the entries whose keys dst lacks (note the order: dst first); 0 when
   src is dst. */
QOR_API long dictionary_copyunique(t_dictionary *dst, t_dictionary *src);
/* Only the entries whose keys are in the null-terminated array; 0 when src
   is dst or nothing is listed. */
QOR_API long dictionary_copyentries(t_dictionary *src, t_dictionary *dst, symbol **keys);

/* Comparing: 0 equal, 1 different. Only integers, floats, symbols and objects
   compare; any other atom (a separator, a placeholder) makes lists different.
   Floats are equal within a relative 1e-6. Strings compare by text, atom
   arrays by their atoms, dictionaries by their keys (in any order) and
   values; two objects of any other class are equal. A memory block (flags 4)
   equals only a block of the same bytes. dictionary_compare
   turns string values into symbols in both dictionaries. */
QOR_API long dictionary_compare(t_dictionary *a, t_dictionary *b, long unordered);
QOR_API long dictionary_atoms_compare(long ac, const atom *av, long bc, const atom *bv, long unordered);
QOR_API long dictionary_atoms_compare_unordered(long ac, const atom *av, long bc, const atom *bv);
QOR_API long dictionary_atoms_compare_objatom(const atom *a, const atom *b, long unordered);

/* Puts arguments into the placeholders (marker and a digit, such as #1) among
   the atoms under key, in place (atom_replacearg). 1 when a value changed: the
   values before are then handed out (*prevc, *prevv, strings as symbols; free
   with sysmem_freeptr). Otherwise 0, with *prevc 0 and *prevv null. */
QOR_API long dictionary_replaceargs(t_dictionary *d, symbol *key, long argc, atom *argv, char marker,
                                    char keepunmatched, long *prevc, atom **prevv);

/* The dictionary as JSON text in a new handle that the caller owns. */
QOR_API long dictionary_serializeblob(t_dictionary *d, char ***blob);
/* Replaces the whole content with the dictionary that the zero-terminated
   JSON text holds (len is not used); any other text leaves it unchanged.
   The result is the reader's. */
QOR_API long dictionary_deserializeblob(t_dictionary *d, long len, const char *text);

/* --- Text forms ---------------------------------------------------------

   Texts handed out are new blocks (sysmem_newptr) or handles
   (sysmem_newhandle) that the caller frees. */

/* A new dictionary from a JSON text whose top-level value is an object; null
   for anything else (an array, a malformed or incomplete text, which is
   reported on the console). */
QOR_API t_dictionary *dictionary_fromjson(const char *text);
/* A new dictionary from attribute-style text: each symbol beginning with "@"
   names a key (the rest of its text) for the atoms that follow it up to the
   next such symbol; one atom is stored as it is, several as an atom array,
   none not at all. Atoms before the first key are ignored. */
QOR_API t_dictionary *dictionary_fromtext(const char *text);
/* dictionary_fromtext of the formatted text (cut to 4,095 characters). */
QOR_API t_dictionary *dictionary_sprintf(const char *fmt, ...) QOR_PRINTF(1, 2);
QOR_API t_dictionary *dictionary_vsprintf(const char *fmt, va_list args);

/* Flags of dictionary_object_stringify. */
enum {
    DICTIONARY_STRINGIFY_COMPRESSED = 1, /* the compressed headless form of the one-line text */
    DICTIONARY_STRINGIFY_ONELINE = 2     /* the one-line JSON form */
};
/* The dictionary's JSON text in a new block; null on failure. */
QOR_API char *dictionary_object_stringify(t_dictionary *d, long flags);
/* The one-line JSON text in a new block and its length (without the
   terminator). 0, or -1 for a null argument or when it cannot be made. */
QOR_API long dictionary_getvaluetext(t_dictionary *d, long *len, char **text);
/* A readable listing, one "key: values" line per entry, nested dictionaries
   below their key indented by three spaces a level. */
QOR_API long dictionary_stringify(t_dictionary *d, char **text);
/* Posts the JSON text to the console as one message. */
QOR_API void postdictionary(t_dictionary *d);
/* Posts one line per entry, to the console or (tolog nonzero) to the log;
   with recurse, nested dictionaries and atom arrays are listed below their
   entry. */
QOR_API void dictionary_dump(t_dictionary *d, long recurse, long tolog);
/* Hands the dictionary to the clipboard object ("clipboard" in "nobox");
   nothing happens when there is none. */
QOR_API void dictionary_copytoclipboard(t_dictionary *d);

/* YAML files, read and written by the "yaml" class in "nobox" when it is
   loaded; -1 with a console error when it is not. */
QOR_API long dictionary_read_yaml(const char *filename, t_path path, t_dictionary **d);
QOR_API long dictionary_write_yaml(t_dictionary *d, const char *filename, t_path path);

/* Entries. */
QOR_API t_dictionary_entry *dictionary_entry_new(void);
QOR_API void dictionary_entry_free(t_dictionary_entry *entry);
QOR_API symbol *dictionary_entry_getkey(t_dictionary_entry *entry);
QOR_API void dictionary_entry_getvalue(t_dictionary_entry *entry, atom *value);
QOR_API void dictionary_entry_getvalues(t_dictionary_entry *entry, long *ac, atom **av);

QOR_API void dictionary_initclass(void);

/* Files. dictionary_write saves the dictionary's JSON text (native line
   ends, no terminating zero) as the named file of the folder, replacing it
   whole: a failed save leaves the old file as it was. 0, or the file layer's
   error code, posted as "error %d writing %s". dictionary_read parses the
   named file into a new dictionary (*d, null on failure): 0, the file
   layer's code when it cannot be opened, -1 when it cannot be read, is
   larger than 256 MB, does not parse (written to the log) or its top-level
   value is not an object. */
QOR_API long dictionary_write(t_dictionary *d, const char *filename, t_path path);
QOR_API long dictionary_read(const char *filename, t_path path, t_dictionary **d);

QOR_END_C

#endif
