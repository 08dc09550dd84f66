// Kernel-side dictionary operations that are not part of the exported interface.
#pragma once

#include "qor/qor_dictionary.h"

extern "C" {
// As dictionary_new with a slot count made odd; 59 when slots <= 0.
t_dictionary *dictionary_new_hashsize(long slots);
// A dictionary with locking off from the start (as dictionary_readonly with 1).
t_dictionary *dictionary_new_unlocked(long slots);
// Nonzero stops the entry table's notifications, for a dictionary nobody
// else can reach yet; 0 restores them.
void dictionary_setsilent(t_dictionary *d, long flag);
// dictionary_funall for a function that does not change the dictionary: the
// entries in order, under the dictionary's lock, without the list's walk
// bookkeeping.
void dictionary_walk(t_dictionary *d, t_dictionary_fn fn, void *arg);
// Hints for reading a dictionary that was written long before (its memory
// no longer in the processor's caches): they ask for memory ahead and change
// nothing. The first asks for the entries of d, whose own record was asked
// for earlier; the entries of one dictionary mostly lie side by side. The
// second, once the entries are there, asks for the objects they hold.
void dictionary_prefetch_entries(t_dictionary *d);
void dictionary_prefetch_values(t_dictionary *d);
// The dictionary an atom holds; null for an atom of another kind, no object
// or an object of another class.
t_dictionary *dictionary_of_atom(const atom *a);
// Nonzero switches the dictionary's locking off (one-thread dictionaries), 0 on.
long dictionary_readonly(t_dictionary *d, long flag);
// Reading without converting string values.
long dictionary_getatom_unchanged(t_dictionary *d, symbol *key, atom *value);
// index >= 0 on an atom array of 2 or more atoms removes just that atom.
long dictionary_deleteentry_ex(t_dictionary *d, symbol *key, long index);
long dictionary_entry_getvalues_ext(t_dictionary_entry *entry, long convert, long *ac, atom **av);
// The value of an entry as an atom array, or null when it holds something else.
t_atomarray *dictionary_entry_getatomarray(t_dictionary_entry *entry);
// The general key-path read; dictionary_get_ex is it with both flags 0.
long dictionary_getatoms_direct(t_dictionary *d, symbol *key, long *ac, atom **av, char *errstr, long convert,
                                long copy);
// dictionary_getattribute with the dictionary read when d lacks the key given
// by the caller: the class prototype, looked up once by a caller that reads
// many attributes. A null fallback reads d alone.
long dictionary_getattribute_or(t_dictionary *d, t_dictionary *fallback, symbol *key, symbol *attrname, object *x);
long dictionary_appendattribute_frozen(t_dictionary *d, symbol *key, symbol *attrname, long frozen, object *x);
void dictionary_postinstances(void);
// The dictionary's entry table (made when it has none yet), to which a
// listener attaches for "hashtab_entry_new" on every store; null when none
// can be made.
t_hashtab *dictionary_getentrytable(t_dictionary *d);
// Empties d as dictionary_clear does, leaving a table of `slots` slots (59 when slots <= 0).
long dictionary_clear_hashsize(t_dictionary *d, long slots);
long dictionary_getslotcount(t_dictionary *d);
// The key stored first, or null for an empty dictionary.
symbol *dictionary_getfirstkey(t_dictionary *d);
// The entry of key, or null. It stays valid only while the entry is neither
// deleted nor the dictionary cleared: callers that use it hold the lock
// (dictionary_transaction_lock).
t_dictionary_entry *dictionary_findentry(t_dictionary *d, symbol *key);
// The entry's ownership flags (DICTIONARY_FLAG_*); 0 for a null entry.
t_atom_long dictionary_entry_getflags(t_dictionary_entry *entry);
// The flags of the entry of key, read under the dictionary's own lock; 0 when absent.
t_atom_long dictionary_getentryflags(t_dictionary *d, symbol *key);
// Adds the copying and comparing methods to the dictionary class.
void dictionary_copy_addmethods(qorclass *c);
// Adds the text methods ("getvaluetext", "copytoclipboard") to the dictionary class.
void dictionary_text_addmethods(qorclass *c);
// Parses the zero-terminated JSON text with a reader of its own into result,
// which stays empty unless the parse succeeds. A text that does not parse is
// reported on the console under the caller's name. The reader's result.
long dictionary_parsejson(const char *text, const char *caller, atom *result);
}
