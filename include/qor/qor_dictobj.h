/* Dictionaries, atom arrays and string objects passed between objects by
   name. A sender registers the value in its name space ("dictionary",
   "array" or "string") under a name (a new unique one when it has none),
   holds a reference across the send of the two-atom message <name space>
   <name>, and unregisters it afterwards; a receiver finds the value by name
   with a held reference and releases it when done. */
#ifndef QOR_DICTOBJ_H
#define QOR_DICTOBJ_H

#include "qor_string.h"
#include "qor_types.h"

QOR_BEGIN_C

/* Registers the value under *name, or under a new unique name written back
   to *name when *name is null or empty. Answers the object registered under
   the name, which the caller uses from then on: when the name is taken by a
   value of the same kind the given one is freed and the registered one comes
   back with one more reference; when it is taken by another kind the given
   one is freed and null comes back. */
QOR_API t_dictionary *dictobj_register(t_dictionary *d, symbol **name);
QOR_API long dictobj_unregister(t_dictionary *d);
/* The name under which the object is registered (in any name space), or null. */
QOR_API symbol *dictobj_namefromptr(void *x);
/* The dictionary registered under the name with one more reference, or null. */
QOR_API t_dictionary *dictobj_findregistered_retain(symbol *name);
QOR_API long dictobj_release(t_dictionary *d);

/* A clone of the dictionary registered under the name (the caller owns it),
   or null when none is. */
QOR_API t_dictionary *dictobj_findregistered_clone(symbol *name);
/* Tells "modified" to d (the dict object's own dictionary when d is null) and
   to the object's own dictionary when that is another one, then to every
   dict object bound to the object's name; with the object's "embed"
   attribute on, their patchers are marked dirty. */
QOR_API void dictobj_modify(object *x, t_dictionary *d);

/* --- Key paths ------------------------------------------------------------

   "a::b::c" names c in the dictionary under b in the dictionary under a; a
   segment may end with an index ("list[2]::x", "list[0x1f]"). There is no
   escape: "::" always separates. */

/* The key text of an atom: a symbol, an integer's decimal text, a string
   object's text; null for anything else. */
QOR_API symbol *dictobj_atom_to_key(const atom *a);
/* Resolves the key path in d to the dictionary that holds its last segment
   (*d2) and that segment (*key). With create, missing dictionaries on the
   way are made; otherwise a missing one is reported on x's behalf (unless
   dictobj_silent is set). With index given (callers preset it to -1), a
   last segment "name[i]" gives the key name and the index i (decimal, "0x"
   hexadecimal or leading-zero octal); without it the brackets stay in the
   key. 0, or -1 with the outputs untouched. */
QOR_API long dictobj_key_parse(object *x, t_dictionary *d, const atom *akey, long create, t_dictionary **d2,
                               symbol **key, long *index);
/* While set (non-zero), dictobj_key_parse reports nothing. Callers save the
   old value, set it, call and put the old value back. */
QOR_API long dictobj_silent_get(void);
QOR_API void dictobj_silent_set(long on);

/* --- Values that travel as text --------------------------------------------- */

/* Makes one atom safe to travel as text: a dictionary, atom array or string
   object becomes the symbol "obj:<space>:<name>" of its registration. With
   flags 1 an unregistered one is registered under a new unique name and
   the receiver is given a reference of its own (released with
   dictobj_atom_release); otherwise an unregistered one becomes
   "<class>_object". Any other object becomes "<other-object>" (result 1).
   Other atoms stay as they are. 0, or 1 as said. */
QOR_API long dictobj_atom_safety_flags(atom *a, long flags);
QOR_API long dictobj_atom_safety(atom *a);
/* Drops the reference an atom holding a dictionary or an atom array carries. */
QOR_API void dictobj_atom_release(atom *a);
/* Copies ac atoms into dst (which may be src) in the form a dictionary
   stores: dictionaries, atom arrays and strings (also when named by an
   "obj:<space>:<name>" symbol) become clones that the holder of dst owns;
   the script-side wrappers give clones of what they wrap. convertatoms2 also
   turns the pairs "dictionary <name>", "array <name>" and "string <name>" of
   registered values into clones. The number of atoms written. */
QOR_API long dictobj_convertatoms(long ac, atom *src, void *unused, atom *dst);
QOR_API long dictobj_convertatoms2(long ac, atom *src, atom *dst);
/* The type name of an atom: "null", "int", "float", "symbol", an object's
   class name ("array" for an atom array); the empty symbol otherwise. */
QOR_API symbol *dictobj_atomtotype(const atom *a);

/* Sends a value: one dictionary, atom array or string object as "dictionary",
   "array" or "string" followed by the name it is registered under (a new
   unique one, kept, when it has none); several atoms led by an object as one
   new registered atom array ("obj:array:<name>", the receiver's to release),
   or with legacy set each made safe (dictobj_atom_safety_flags with 1); other
   values as outlet_atoms_prefix sends them. A non-empty prefix is the
   selector. */
QOR_API void dictobj_outlet_atoms(void *outlet, long ac, atom *av);
QOR_API void dictobj_outlet_atoms_prefix(void *outlet, symbol *prefix, long ac, atom *av);
QOR_API void dictobj_outlet_atoms_prefix_ext(void *outlet, symbol *prefix, long ac, atom *av, long legacy);

/* --- Loose text ----------------------------------------------------------------

   Loose text writes a dictionary the way a message does: "name : Alice age :
   42 tags : red green", "key:value", with braces for nested dictionaries. A
   key is the word before a ":"; its value is every word up to the next key. */

/* The JSON text of loose text, in a new block (freed with sysmem_freeptr)
   and its length. With validate, text without a key is refused (-1). A
   text nested more deeply than JSON_MAX_DEPTH braces is refused (-1). */
QOR_API long dictobj_jsonfromstring_validate(long *len, char **json, const char *text, long validate);
QOR_API long dictobj_jsonfromstring(long *len, char **json, const char *text);
/* Replaces *d (freeing what it held) with the dictionary of the text: loose
   text, or JSON when isjson is set. A text that does not parse writes its
   report into errstr (4,096 bytes) when given, else posts it; -1. -2 for a
   null d. */
QOR_API long dictobj_dictionaryfromstring(t_dictionary **d, const char *text, long isjson, char *errstr);
/* An object from a message's atoms: a quoted text gives a string object, JSON
   (also compressed) a dictionary or an atom array, anything else is read as
   loose text (a new empty dictionary when it does not read). 0, or -1. */
QOR_API long dictobj_objectfromatoms_extended(object **o, void *unused, long ac, atom *av);
/* The same, keeping only a dictionary: 0 with one, else -1 and null. */
QOR_API long dictobj_dictionaryfromatoms_extended(t_dictionary **d, void *unused, long ac, atom *av);
QOR_API long dictobj_dictionaryfromatoms(t_dictionary **d, long ac, atom *av);
/* The loose atom form of a dictionary ("key : value ... key : { ... }"),
   into the caller's block when *ac and *av are both set (its size telling
   its room), else into a new block; the block (grown as needed) is handed
   back, freed by the caller with sysmem_freeptr. 0, or -1 when empty. */
QOR_API long dictobj_dictionarytoatoms(t_dictionary *d, long *ac, atom **av);
/* 1 when the candidate has every key of the template with matching values
   (the symbol "*" in the template matching anything, a nested template
   dictionary checked the same way, symbols and string objects by their
   text), else 0. */
QOR_API long dictobj_validate(t_dictionary *templ, t_dictionary *candidate);

QOR_API t_atomarray *arrayobj_register(t_atomarray *a, symbol **name);
QOR_API long arrayobj_unregister(t_atomarray *a);
QOR_API symbol *arrayobj_namefromptr(t_atomarray *a);
QOR_API t_atomarray *arrayobj_findregistered_retain(symbol *name);
QOR_API long arrayobj_release(t_atomarray *a);
/* The atoms of the array registered under the name, in a new block that the
   caller frees with sysmem_freeptr: a string element becomes the symbol of
   its text, a dictionary or array element the "obj:<space>:<name>" symbol of
   a registered clone, any other object "<other-object>". *found (may be
   null) tells whether the name was registered; -1 when it was not, else 0. */
QOR_API long arrayobj_toatomlist(symbol *name, long *argc, atom **argv, char *found);

QOR_API t_string *stringobj_register(t_string *s, symbol **name);
QOR_API long stringobj_unregister(t_string *s);
QOR_API symbol *stringobj_namefromptr(t_string *s);
QOR_API t_string *stringobj_findregistered_retain(symbol *name);
QOR_API long stringobj_release(t_string *s);
/* One symbol atom holding the text of the string registered under the name
   (the empty symbol when it has none), in a new block; *found and the result
   as arrayobj_toatomlist. */
QOR_API long stringobj_toatomlist(symbol *name, long *argc, atom **argv, char *found);

/* --- The dict object ----------------------------------------------------------

   "dict" (in "box") binds a name: every dict object of the same name works on
   the dictionary registered under it. "dictwrap" (in "nobox") is the same
   object for scripts, without inlets or outlets, answering in return atoms. */

/* Makes and registers both classes; once. */
QOR_API void dictobj_initclass(void);
/* The file work of "read" (also "readany", "readagain", "import") and of
   "write" (also "export"), on the calling thread: 0, or an error code. The
   object's notification outlet tells <selector> <file name> <1 or 0>. */
QOR_API long dictobj_doimport(object *x, symbol *s, long argc, atom *argv);
QOR_API long dictobj_doexport(object *x, symbol *s, long argc, atom *argv);
/* The suffix rules of the dictionary files, on the name in a buffer of size
   bytes and the type ('JSON', 'YAML' or 0 for none yet): ".json" and
   ".yaml"/".yml" set the type when there is none, a name whose suffix
   disagrees with the type gets the type's suffix appended, any other name
   gets ".json" (and type 'JSON') unless another type is set. */
QOR_API void dictobj_enforce_filesuffix(char *name, long size, t_fourcc *type);
/* Remembers the object's file (its absolute path, folder and name); a path
   of 0 is looked up from the absolute path and written back. The conversion's
   error code; on failure nothing is remembered and *path becomes 0. */
QOR_API short dictobj_cache_filepath(object *x, t_path *path, const char *name);
/* Watches the file from now on in place of any earlier one. */
QOR_API void dictobj_watch_begin(object *x, t_path path, const char *name);
/* A script's result for the atoms: several (or none) as a new atom array; one
   dictionary as a new "dictwrap" holding a clone; one atom array as a new
   plain one, or as an "arraywrap" holding a clone when an object comes first
   among its objects (a string only with pedantic set); one string as a new
   string, or with pedantic a "stringwrap" holding a clone; anything else as
   it is. A wrapper that cannot be made leaves *rv as it was. 0. */
QOR_API long dictwrap_atoms_rval(long argc, atom *argv, long pedantic, atom *rv);
/* Adds the editor's methods ("edit", "dblclick", "okclose", ...) and the
   "Convert to Codebox" transform to the class. */
QOR_API void dictobj_register_editor(qorclass *c);
/* Opens the dictionary in the text editor window (the same one when open). */
QOR_API void dictobj_dblclick(object *x);

QOR_END_C

#endif
