// Kernel-internal view of the object model: validity of objects, the class
// behind an object, the kernel's class and registration tables, the qnew
// object and the pre-made method entries used by dispatch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qor/qor_class.h"
#include "qor/qor_symbols.h"
#include "qor/qor_threads.h"
#include "qor/qor_types.h"

namespace qor::kernel {

// Functions of every signature are kept as `method` and called through their
// own type; the detour through a plain function type says that on purpose.
template <typename F>
inline method as_method(F *f) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}
template <typename F>
inline F fn_cast(method m) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(m));
}

// object_alloc with extra bytes after the instance, left as they are, for a
// class that keeps variable-sized data of its own right behind its fields.
void *object_alloc_extra(qorclass *c, long extra);

// When the calling thread is constructing an instance of a subclass of c
// (class_super_construct), that subclass, and the thread's value is cleared:
// the superclass's constructor then gets an instance of the subclass. Null
// otherwise.
qorclass *construction_take(qorclass *c);

// Copies every byte of src's instance into copy, a fresh instance of the same
// class c, keeping copy's own extension: its first inlet and outlet are
// cleared and the extension pointer at the class's offset stays copy's.
void copy_instance_bytes(qorclass *c, object *copy, const object *src);

// Adds a clone of each attribute in the table (name -> attribute object) to
// copy; clone_instance_attributes does so with src's instance attributes.
void clone_attribute_table(t_hashtab *table, object *copy);
void clone_instance_attributes(object *src, object *copy);

// While an external is being installed (between c_setup and c_install): true,
// with the name of its file and the path identifier of its folder.
bool external_being_installed(symbol **filename, short *path);

// A pointer is an object when it carries the magic word. What a name is
// bound to may be no object at all (a function, a number): a small number
// is never read, and the word is read as bytes, so that a function's
// address (aligned to no word) is read soundly. The test costs what the null
// test it replaces did: the send path asks it of every untyped delivery.
inline bool is_object(const void *p) {
    auto a = reinterpret_cast<uintptr_t>(p);
    if (a < 0x10000) return false;
    t_ptr_int magic;
    __builtin_memcpy(&magic, reinterpret_cast<const char *>(p) + offsetof(object, magic), sizeof magic);
    return magic == static_cast<t_ptr_int>(QOR_MAGIC);
}

// A value that may be plain data (a number stored in a table) is an object
// only when it is also aligned as one.
inline bool could_be_object(const void *p) {
    return (reinterpret_cast<uintptr_t>(p) % alignof(void *)) == 0 && is_object(p);
}

// A service a later subsystem installs by binding a function to a symbol's
// name: the function, or null while none is bound. An object a patch bound to
// that name (a receive, a value) is not one.
template <typename F>
F bound_function(const char *name) {
    void *bound = gensym(name)->binding;
    return !bound || could_be_object(bound) ? nullptr : reinterpret_cast<F>(bound);
}

// The class that a method list's first entry names, when that entry is a
// class entry; null otherwise.
inline qorclass *class_of_entry(const t_messlist &head) {
    uint64_t tag;
    __builtin_memcpy(&tag, head.argtypes, sizeof tag);
    if (tag != QOR_CLASS_ENTRY_TAG) return nullptr;
    return reinterpret_cast<qorclass *>(head.selector);
}

// The class entry that precedes an object's method pointer, when the method
// list carries one; null otherwise. The object must be valid.
inline qorclass *class_of_valid(const object *x) {
    auto *entry = static_cast<const t_messlist *>(x->messlist);
    return entry ? class_of_entry(entry[-1]) : nullptr;
}

// A registered class whose method list has this many entries (class entry
// and end marker included) is searched through its method table; a smaller
// one, or one not registered yet, by scanning its list.
constexpr t_atom_long kMethodTableFrom = 21;
inline bool class_searches_table(const qorclass *c) { return c->methodtable && c->entrycount >= kMethodTableFrom; }

// The function behind a selector for a valid object x of class c (null for a
// list without a class entry), as zgetfn finds it, without checking x again;
// null when none. Not for "free".
method class_function(object *x, qorclass *c, symbol *selector);

// Raised whenever a method is added to or replaced in any class: what is
// worked out once from a class's methods is worked out again after it.
t_atom_long class_methods_epoch();

// Posts "object_class_internal: bad object %x" for p (no object named).
void post_bad_object(const void *p);

// The class of a valid object, or null after posting the bad-object message.
qorclass *checked_class_of(const void *p);

// Start-up flags of obex_init: set on entry, and when every step succeeded.
bool obex_initialised();
bool obex_complete();
// Adds to the target flags (qor_target_flags_get); the start-up sequence sets them first.
void target_flags_add(int flags);

// The class name-space table (name space -> class table), made by obex_init.
t_hashtab *class_namespace_table();
bool class_namespace_table_make();

// The registered-object tables and their recursive mutex, made by obex_init.
t_systhread_mutex registration_mutex();
// Take and give the registry's mutex: every holder goes through these, so that
// notifications may announce their walks without it (registry_announce_begin:
// true while no thread holds it, until registry_announce_end).
void registry_acquire();
void registry_release();
bool registry_announce_begin();
void registry_announce_end();
t_hashtab *registered_namespace_table();
t_hashtab *registered_pointer_map();
bool registration_tables_make();

// The one instance of "#N", through which constructors with typed arguments
// are called; and the object the last such constructor returned.
object *qnew_object();
void qnew_init();
object *newest_object();
void set_newest_object(object *x);
// Where the newest object is held, for code that reads it by address.
void *newest_object_address();

// The pre-made method entries of dispatch.
t_messlist *nonmethod_entry();
t_messlist *free_entry();
t_messlist *attr_getdump_entry();
t_messlist *attr_setvalueof_entry();
void premade_entries_init();

// Symbols the object model uses on its paths, interned once.
struct model_symbols {
    symbol *box, *nobox, *empty, *free, *willfree, *notify, *classname, *sendbox, *methods, *namespace_,
        *filevolume, *object_clone, *pound_N, *pound_P, *pound_B, *pound_D, *pound_X, *fresh_B, *getvalueof,
        *setvalueof, *getvalueof_ext, *setvalueof_ext, *parameter_enable, *typedwrapper, *adornments, *jpatcher,
        *firstname, *newobj;
};
const model_symbols &syms();

// Kernel classes made at start-up.
void symobject_initclass();
qorclass *linklist_class();
qorclass *hashtab_class();
qorclass *hashtab_entry_class();

}  // namespace qor::kernel
