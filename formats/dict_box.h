// The "dict" box and its script-side twin "dictwrap": the instance they
// share and the operations the box, its editor and the wrapper have in
// common.
#pragma once

#include "kernel/model/dispatch.h"

#include "qor/qor.h"

struct t_dictobj {
    object ob;
    void *outlet[5];  // dictionary, value, keys, names, file notifications; none for "dictwrap"
    void *proxy;      // makes inlet 1; none for "dictwrap"
    long inletnum;
    symbol *name;
    t_dictionary *dictionary;  // registered under name; one reference is this object's
    object *editor;            // the "jed" editing the dictionary, or null
    char embed;
    char quiet;
    symbol *abspath;  // the file last read or written, or null
    t_path path;
    symbol *filename;
    t_filewatcher *watcher;
    char legacy;
    char legacy_from_args, embed_from_args, in_args;
};

namespace qor::formats {


// The two classes, made by dictobj_initclass.
qorclass *dict_class();
qorclass *dictwrap_class();
bool is_dictwrap(const t_dictobj *x);

// The broadcast after a change of the object's dictionary (or of d).
void dict_changed(t_dictobj *x, t_dictionary *d = nullptr);
// Sends "dictionary <name>" out of the dictionary outlet.
void dict_send(t_dictobj *x);

// The key operations, shared by the box and the wrapper. Each returns 0, or
// -1 when nothing was done.
long dict_set(t_dictobj *x, long argc, atom *argv, bool create);
long dict_append(t_dictobj *x, long argc, atom *argv);
long dict_parse(t_dictobj *x, long argc, atom *argv);
long dict_setparse(t_dictobj *x, long argc, atom *argv);
long dict_remove(t_dictobj *x, long argc, atom *argv);
long dict_contains(t_dictobj *x, const atom *key);
long dict_clone_from(t_dictobj *x, symbol *name, bool broadcast);
void dict_clear(t_dictobj *x);
// The size of the key's value (the entry count of the dictionary at an
// index); -1 when the key path does not resolve.
long dict_getsize(t_dictobj *x, const atom *key);
// The type name of the key's value into *type; -1 when it has none.
long dict_gettype(t_dictobj *x, const atom *key, symbol **type);
// Every name of the "dictionary" name space, sorted, unique-looking ones
// only when asked; a new block freed with sysmem_freeptr (null when none).
long dict_getnames(bool unique_too, long *count, symbol ***names);
// The dictionary's keys in entry order, or sorted; freed with
// dictionary_freekeys.
long dict_getkeys(t_dictobj *x, bool sorted, long *count, symbol ***keys);

// The file messages: run at once on the main thread, else deferred (behind
// earlier work when low).
void dict_import(t_dictobj *x, symbol *s, long argc, atom *argv, bool low = true);
void dict_export(t_dictobj *x, symbol *s, long argc, atom *argv);
void dict_writeagain(t_dictobj *x);
void dict_filechanged(t_dictobj *x, const char *name, t_path path);
void dict_pull_from_coll(t_dictobj *x, symbol *name);
void dict_push_to_coll(t_dictobj *x, symbol *name);

// Adds the wrapper's methods to its class (formats/dict_wrapper.cpp).
void dictwrap_addmethods(qorclass *c);

}  // namespace qor::formats
