// The name tables: which file defines each class name, the help names and
// tabs, the help categories of boxes, and the class finder's categories.
// Filled by the application receiver's messages at start-up; nothing is ever
// removed but by replacement.
#include <strings.h>

#include <cstring>

#include "kernel/system/externals.h"
#include "kernel/model/finder_category.h"
#include "kernel/foundation/utilities.h"
#include "qor/qor_atomarray.h"
#include "qor/qor_atoms.h"
#include "qor/qor_attr.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_object.h"
#include "qor/qor_core.h"
#include "qor/qor_external.h"
#include "qor/qor_filetypes.h"
#include "qor/qor_atomtext.h"
#include "qor/qor_hashtab.h"
#include "qor/qor_linklist.h"
#include "qor/qor_memory.h"
#include "qor/qor_nametab.h"
#include "qor/qor_symbols.h"

namespace {

using qor::kernel::fourcc;

// Keeps the lookups from class names to files and help, and from categories to help entries and
// classes. nametab_add makes an object_entry, which the list of its file owns while g_objects only
// points at the newest one per class name. Queries by class go through entry_of; queries by file
// strip the suffix with base_name_of and then use list_of. Box help takes two steps, from a key to
// its categories and from each category to paired files and items. The finder keeps its own sorted
// lists. Tables are made when first needed, and symbols are compared by pointer.
struct object_entry {
    symbol *objname;
    symbol *filename;
    symbol *helpname;
    symbol *helptab;
    char startup;
};

constexpr long kNameSlots = 59;
constexpr long kCategorySlots = 9;
constexpr long kHelpFiles = 16;
constexpr size_t kFileNameChars = 512;
constexpr size_t kHelpNameChars = 256;

t_hashtab *g_objects = nullptr;  // class name -> its current entry (not owned)
t_hashtab *g_files = nullptr;    // file name -> list of the file's entries
t_hashtab *g_helpnames = nullptr;  // help name -> {count, up to 16 file names}

t_hashtab *g_classname_categories = nullptr;
t_hashtab *g_text_categories = nullptr;
t_hashtab *g_tag_categories = nullptr;
t_hashtab *g_generalhelp_categories = nullptr;
t_hashtab *g_category_files = nullptr;
t_hashtab *g_category_items = nullptr;

t_linklist *g_finder = nullptr;  // category records in order of their names

using finder_category = t_finder_category;

// Each table is tested by itself, so a call after a failed allocation makes just the tables that
// are still missing.
bool tables_made() {
    if (g_objects && g_files && g_helpnames) return true;
    if (!g_objects) g_objects = hashtab_new(kNameSlots);
    if (!g_files) g_files = hashtab_new(kNameSlots);
    if (!g_helpnames) g_helpnames = hashtab_new(kNameSlots);
    return g_objects && g_files && g_helpnames;
}

t_linklist *list_of(symbol *file) {
    object *list = nullptr;
    if (!g_files || !file || hashtab_lookup(g_files, file, &list) != 0) return nullptr;
    return reinterpret_cast<t_linklist *>(list);
}

object_entry *entry_of(symbol *classname) {
    object *e = nullptr;
    if (!g_objects || !classname || hashtab_lookup(g_objects, classname, &e) != 0) return nullptr;
    return reinterpret_cast<object_entry *>(e);
}

object_entry *new_entry(symbol *n, symbol *f, symbol *h, symbol *t) {
    auto *e = reinterpret_cast<object_entry *>(sysmem_newptrclear(sizeof(object_entry)));
    if (!e) return nullptr;
    *e = {n, f, h, t, 0};
    return e;
}

// The file name without one suffix of the kinds of files that define classes.
symbol *base_name_of(const char *filename) {
    static const t_fourcc types[] = {fourcc("????"), fourcc("iLaF"),
                                     fourcc("qorb"), fourcc("TEXT"),
                                     fourcc("iLaX"), fourcc("qb64"),
                                     fourcc("ELFI"), fourcc("ELFX"),
                                     fourcc("ELFA")};
    char base[kFileNameChars];
    strncpy_zero(base, filename ? filename : "", sizeof base);
    fileformat_stripsuffixnosub(base, types, sizeof types / sizeof types[0], 0);
    return gensym(base);
}

// Takes the global by reference so that the first definition creates it. The result may be null,
// which nametab_appendsym ignores.
t_hashtab *category_table(t_hashtab *&table) {
    if (!table) table = hashtab_new(kCategorySlots);
    return table;
}

void append_entries(t_hashtab *table, symbol *key, t_linklist *out) {
    object *o = nullptr;
    if (!table || !out || hashtab_lookup(table, key, &o) != 0 || !o) return;
    long ac = 0;
    atom *av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray *>(o), &ac, &av);
    for (long i = 0; i < ac; ++i) linklist_append(out, atom_getsym(av + i));
}

// Where a name goes among names in order ignoring case: after equal ones.
template <class NameOf>
long sorted_position(t_linklist *list, symbol *name, NameOf name_of) {
    long n = static_cast<long>(linklist_getsize(list));
    long i = 0;
    while (i < n && strcasecmp(name_of(linklist_getindex(list, i))->name, name->name) <= 0) ++i;
    return i;
}

// The lists stay read-only between inserts, so every change has to come through here. The caller
// works out the index beforehand, while the list is still unchanged.
void insert_readonly(t_linklist *list, void *item, long index) {
    linklist_readonly(list, 0);
    linklist_insertindex(list, item, index);
    linklist_readonly(list, 1);
}

t_linklist *new_readonly_list() {
    t_linklist *l = linklist_new();
    if (!l) return nullptr;
    // The items are symbols or category records, and this flag keeps the list from freeing them.
    linklist_flags(l, OWNFLAG_DATA);
    linklist_readonly(l, 1);
    return l;
}

// Matches the exact symbol, although the list is ordered ignoring case: "Audio" and "audio" would
// be two categories next to each other.
finder_category *finder_find(symbol *category) {
    if (!g_finder) return nullptr;
    long n = static_cast<long>(linklist_getsize(g_finder));
    for (long i = 0; i < n; ++i) {
        auto *c = static_cast<finder_category *>(linklist_getindex(g_finder, i));
        if (c && c->name == category) return c;
    }
    return nullptr;
}

}  // namespace

namespace qor::kernel {

// Hands out the live list, not a copy; its entries belong to the list and may be freed when a
// class is defined again.
t_linklist *nametab_filelist(symbol *file) { return list_of(file); }
symbol *nametab_entry_name(void *entry) { return entry ? static_cast<object_entry *>(entry)->objname : nullptr; }

}  // namespace qor::kernel

extern "C" {

// Null names or files are ignored. Defining a class again under the same file replaces its entry
// in place. Under another file it gets a new entry there, and the old one stays in the first
// file's list.
void nametab_add(symbol *n, symbol *f, symbol *h, symbol *t) {
    if (!n || !f) return;
    symbol *empty = gensym("");
    if (!h) h = empty;
    if (!t) t = empty;
    if (!tables_made()) return;
    // Has to be asked before the store below, after which the name would be found in every case.
    const bool known = entry_of(n) != nullptr;
    // Without a help name the class uses its file's name, but h itself stays empty so that this
    // default is not indexed as a help name further down.
    object_entry *e = new_entry(n, f, h == empty ? f : h, t);
    if (!e) return;
    qor::kernel::class_search_changed();  // the class is now looked for under this file's name
    // g_objects does not own the entry. It is pointed at the new one before the replacement below
    // frees the old one, so it is not left with a freed pointer.
    hashtab_storeflags(g_objects, n, reinterpret_cast<object *>(e), OWNFLAG_DATA);
    t_linklist *list = list_of(f);
    if (!list) {
        list = linklist_new();
        if (!list) return;
        linklist_flags(list, OWNFLAG_MEMORY);
        hashtab_store(g_files, f, reinterpret_cast<object *>(list));
    }
    // A file that defines classes of other names is itself one of its names,
    // listed first (once).
    if (n != f && e->helpname == f && linklist_getsize(list) > 0) {
        // For file f defining a, b and c in turn, the list goes from [a] to [f, a, b] to [f, a, b,
        // c]. The first class adds no self entry because the list is still empty, and the third
        // finds f in front already. The self entry is not put into g_objects, so it answers
        // queries by file only.
        auto *first = static_cast<object_entry *>(linklist_getindex(list, 0));
        if (first && first->objname != f)
            if (object_entry *self = new_entry(f, f, f, empty)) linklist_insertindex(list, self, 0);
    }
    bool placed = false;
    if (known) {
        long count = static_cast<long>(linklist_getsize(list));
        for (long i = 0; i < count && !placed; ++i) {
            auto *old = static_cast<object_entry *>(linklist_getindex(list, i));
            if (old && old->objname == n) {
                linklist_replaceindex(list, i, e);  // frees the old entry
                placed = true;
            }
        }
    }
    if (!placed) linklist_append(list, e);
    if (h == empty) return;
    object *block = nullptr;
    if (hashtab_lookup(g_helpnames, h, &block) != 0 || !block) {
        // One block of 17 pointer-sized slots: slot 0 holds the count as an integer and slots 1 to
        // 16 the file names. Clearing it makes the count start at 0.
        block = reinterpret_cast<object *>(sysmem_newptrclear((kHelpFiles + 1) * sizeof(void *)));
        if (!block) return;
        hashtab_storeflags(g_helpnames, h, block, OWNFLAG_MEMORY);
    }
    auto *files = reinterpret_cast<symbol **>(block);
    // This is a copy of the count, not a reference, so it must be written back to slot 0 after a
    // file is added. The first file goes to files[1] and leaves 1 in files[0].
    auto count = reinterpret_cast<intptr_t &>(files[0]);
    for (intptr_t i = 1; i <= count; ++i)
        if (files[i] == f) return;
    if (count == kHelpFiles) return;  // the block is full: the first sixteen files stay
    files[++count] = f;
    files[0] = reinterpret_cast<symbol *>(count);
}

// The buffer must have room for 512 characters. An unknown class is answered with its own name and
// 0, so the caller can still try a file of that name.
long nametab_filename(char *out, symbol *classname) {
    if (!out || !classname) return 0;
    object_entry *e = entry_of(classname);
    if (!e) {
        strncpy_zero(out, classname->name, kFileNameChars);
        return 0;
    }
    if (e->filename && e->filename->name[0]) strncpy_zero(out, e->filename->name, kFileNameChars);
    return 1;
}

// The buffer must have room for 256 characters. An unknown class gives an empty string and 0.
long nametab_helpname(char *out, symbol *classname) {
    if (!out) return 0;
    object_entry *e = entry_of(classname);
    if (!e || !e->helpname) {
        out[0] = 0;
        return 0;
    }
    strncpy_zero(out, e->helpname->name, kHelpNameChars);
    return 1;
}

// Null means the class is unknown; a known class without a tab gives the empty symbol.
symbol *nametab_helptab(symbol *classname) {
    object_entry *e = entry_of(classname);
    return e ? e->helptab : nullptr;
}

// The base name is set even when no list is found, and the callers below fall back on it.
t_linklist *nametab_oblist(const char *filename, symbol **base) {
    if (!filename) return nullptr;
    symbol *b = base_name_of(filename);
    if (base) *base = b;
    return list_of(b);
}

// The extra one counts the file's base name, which nametab_objectname_index gives at the index
// just past the list. A file with three entries counts 4, and a file not in the table counts 1.
long nametab_objectcount(const char *filename) {
    t_linklist *list = nametab_oblist(filename, nullptr);
    return list ? static_cast<long>(linklist_getsize(list)) + 1 : 1;
}

// With three entries, indexes 0 to 2 give their class names, index 3 gives the base name and still
// returns 1. Any other index also sets the base name but returns 0.
long nametab_objectname_index(const char *filename, long index, symbol **name) {
    symbol *base = nullptr;
    t_linklist *list = nametab_oblist(filename, &base);
    long size = list ? static_cast<long>(linklist_getsize(list)) : 0;
    if (index >= 0 && index < size) {
        if (name) *name = static_cast<object_entry *>(linklist_getindex(list, index))->objname;
        return 1;
    }
    if (name) *name = base;
    return index == size ? 1 : 0;
}

// The return value tells a listed name (1) from the base name used as a guess (0).
long nametab_objectname(const char *filename, symbol **name) {
    symbol *base = nullptr;
    t_linklist *list = nametab_oblist(filename, &base);
    if (list && linklist_getsize(list) > 0) {
        if (name) *name = static_cast<object_entry *>(linklist_getindex(list, 0))->objname;
        return 1;
    }
    if (name) *name = base;
    return 0;
}

// The result is the table's own block, so the caller must not free it. Slot 0 is the count, not a
// name, and the names start at slot 1.
symbol **nametab_filenames_for_helpname(symbol *helpname) {
    object *block = nullptr;
    if (!g_helpnames || !helpname || hashtab_lookup(g_helpnames, helpname, &block) != 0) return nullptr;
    return reinterpret_cast<symbol **>(block);
}

// Texts shorter than two characters, or an empty table, return without touching count or matches,
// so the caller should set both beforehand. The comparison heeds case.
void nametab_getmatches(const char *text, long *count, symbol ***matches, long mode) {
    if (!text || std::strlen(text) < 2 || !g_objects || hashtab_getsize(g_objects) == 0) return;
    long n = 0;
    symbol **keys = nullptr;
    if (hashtab_getkeys(g_objects, &n, &keys) != 0) return;
    long found = 0;
    for (long i = 0; i < n; ++i) {
        const char *name = keys[i]->name;
        const char *at = std::strstr(name, text);
        // Mode 1 wants the text at the start, mode 0 anywhere, and other modes only after the
        // start. The first occurrence decides: "ab" in "abab" is at the start, so the last kind
        // does not match it.
        bool match = mode == 1 ? at == name : mode == 0 ? at != nullptr : (at && at > name);
        // Matches are packed into the front of the key array itself; found never passes i, so no
        // unread key is overwritten.
        if (match) keys[found++] = keys[i];
    }
    if (count) *count = found;
    if (found == 0) {
        sysmem_freeptr(keys);
        if (matches) *matches = nullptr;
        return;
    }
    // The array goes to the caller, who frees it with sysmem_freeptr.
    if (matches) *matches = keys;
    else sysmem_freeptr(keys);
}

void nametab_makealias(symbol **name) {
    if (!name || !*name || !(*name)->name[0]) return;
    // A name that already belongs to a loaded box class, whatever its case, needs no alias.
    if (!class_getifloaded_casefree(gensym("box"), *name)) qor::kernel::install_add_alias(*name);
}

// Each key holds an atom array of symbols in the order they were added, and repeated values are
// kept. The first value makes the array, which the table then owns because it is stored with flags
// 0.
void nametab_appendsym(t_hashtab *table, symbol *key, symbol *value) {
    if (!table || !key) return;
    atom a;
    atom_setsym(&a, value);
    object *o = nullptr;
    if (hashtab_lookup(table, key, &o) == 0 && o) {
        atomarray_appendatom(reinterpret_cast<t_atomarray *>(o), &a);
        return;
    }
    if (t_atomarray *array = atomarray_new(1, &a)) hashtab_storeflags(table, key, reinterpret_cast<object *>(array), 0);
}

void nametab_defineclassnamehelpcategory(object *, symbol *classname, symbol *category) {
    nametab_appendsym(category_table(g_classname_categories), classname, category);
}

void nametab_definetexthelpcategory(object *, symbol *text, symbol *category) {
    nametab_appendsym(category_table(g_text_categories), text, category);
}

void nametab_definetaghelpcategory(object *, symbol *tag, symbol *category) {
    nametab_appendsym(category_table(g_tag_categories), tag, category);
}

void nametab_definegeneralhelpcategory(object *, symbol *helpname, symbol *category) {
    nametab_appendsym(category_table(g_generalhelp_categories), helpname, category);
}

// The two tables run in parallel: the file and the item of one call sit at the same index under
// the category. Adding to just one of them would pair later files with wrong items.
void nametab_definehelpnameforcategory(object *, symbol *category, symbol *helpfile, symbol *item) {
    nametab_appendsym(category_table(g_category_files), category, helpfile);
    nametab_appendsym(category_table(g_category_items), category, item);
}

void nametab_entriesforcategory(symbol *category, t_linklist *files, t_linklist *items) {
    append_entries(g_category_files, category, files);
    append_entries(g_category_items, category, items);
}

// Gathers the pairs for every category that the box's class name, help name, text or tag leads to,
// without removing duplicates. The caller frees both arrays with sysmem_freeptr. When nothing is
// found, count is 0 and files and items are left as they were.
void nametab_generalhelpforbox(object *box, long *count, symbol ***files, symbol ***items) {
    if (count) *count = 0;
    if (!box) return;
    t_linklist *found_files = linklist_new();
    t_linklist *found_items = linklist_new();
    if (!found_files || !found_items) {
        if (found_files) freeobject(reinterpret_cast<object *>(found_files));
        if (found_items) freeobject(reinterpret_cast<object *>(found_items));
        return;
    }
    // The lists only borrow symbols, so freeing them at the end leaves the symbols alone.
    linklist_flags(found_files, OWNFLAG_DATA);
    linklist_flags(found_items, OWNFLAG_DATA);
    // The entries of every category the table lists for the key.
    auto collect = [&](t_hashtab *table, symbol *key) {
        object *o = nullptr;
        if (!table || !key || hashtab_lookup(table, key, &o) != 0 || !o) return;
        long ac = 0;
        atom *av = nullptr;
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(o), &ac, &av);
        for (long i = 0; i < ac; ++i) nametab_entriesforcategory(atom_getsym(av + i), found_files, found_items);
    };
    object *held = qorcore_jbox_get_object(box);
    // A box that holds an object is looked up by that object's class, any other box by its own.
    object *o = held ? held : box;
    collect(g_classname_categories, object_classname(o));
    if (g_generalhelp_categories && held) {
        symbol *name = nullptr;
        // The held object is given the address to fill; name stays null if it sets nothing, and
        // the step is then skipped.
        object_method(held, gensym("generalhelpname"), &name);
        if (name) collect(g_generalhelp_categories, name);
    }
    if (g_text_categories && object_classname(box) == gensym("newobj")) {
        if (object *field = object_attr_getobj(box, gensym("textfield"))) {
            char *text = nullptr;
            long size = 0;
            object_method(field, gensym("gettextptr"), &text, &size);
            if (text) {
                char word[1024];
                strncpy_zero(word, text, sizeof word);
                // Cuts the text after its first word, so "metro 500" is looked up as "metro".
                // Without a space, strcspn gives the full length and the 0 lands on the existing
                // terminator.
                word[std::strcspn(word, " \t\r\n")] = 0;
                collect(g_text_categories, gensym(word));
            }
        }
    }
    if (g_tag_categories && held && object_classname(held) == gensym("jpatcher")) {
        long ac = 0;
        atom *av = nullptr;
        if (object_attr_getvalueof(held, gensym("tags"), &ac, &av) == 0 && ac > 0) {
            // Only the first tag counts, even when the patcher has several.
            symbol *tag = atom_getsym(av);
            if (tag && tag->name[0]) collect(g_tag_categories, tag);
        }
        // Freed outside the test above, so that an array returned with no atoms is released as
        // well.
        if (av) sysmem_freeptr(av);
    }
    // One size serves both lists, which holds because the category tables are filled in pairs.
    long n = static_cast<long>(linklist_getsize(found_files));
    auto array_of = [n](t_linklist *list, symbol ***out) {
        if (!out) return;
        auto *a = reinterpret_cast<symbol **>(sysmem_newptr(static_cast<long>(n * sizeof(symbol *))));
        if (!a) return;
        for (long i = 0; i < n; ++i) a[i] = static_cast<symbol *>(linklist_getindex(list, i));
        *out = a;
    };
    if (n > 0) {
        array_of(found_files, files);
        array_of(found_items, items);
    }
    freeobject(reinterpret_cast<object *>(found_files));
    freeobject(reinterpret_cast<object *>(found_items));
    if (count) *count = n;
}

// Returns 0 in every case, so the result does not tell whether the class was added. Adding the
// same class twice lists it twice.
long finder_symaddclass(object *, symbol *category, symbol *classname) {
    if (!category || !classname) return 0;
    if (!g_finder && !(g_finder = new_readonly_list())) return 0;
    finder_category *c = finder_find(category);
    if (!c) {
        c = reinterpret_cast<finder_category *>(sysmem_newptrclear(sizeof(finder_category)));
        if (!c) return 0;
        // The record needs its name and its class list before it goes into the finder, because
        // later searches and sorting read them from there.
        c->name = category;
        c->classes = new_readonly_list();
        if (!c->classes) {
            sysmem_freeptr(c);
            return 0;
        }
        insert_readonly(g_finder, c, sorted_position(g_finder, category, [](void *item) {
                            return static_cast<finder_category *>(item)->name;
                        }));
    }
    insert_readonly(c->classes, classname,
                    sorted_position(c->classes, classname, [](void *item) { return static_cast<symbol *>(item); }));
    return 0;
}

// The caller gets its own copy of the array, in sorted order, and frees it with sysmem_freeptr.
// For an unknown category, count is 0 and classes is not written.
void finder_getclasses(symbol *category, long *count, symbol ***classes) {
    if (count) *count = 0;
    finder_category *c = finder_find(category);
    if (!c || !count || !classes) return;
    long n = static_cast<long>(linklist_getsize(c->classes));
    if (n == 0) return;
    auto *out = reinterpret_cast<symbol **>(sysmem_newptr(static_cast<long>(n * sizeof(symbol *))));
    if (!out) return;
    for (long i = 0; i < n; ++i) out[i] = static_cast<symbol *>(linklist_getindex(c->classes, i));
    *classes = out;
    *count = n;
}

// Posts each category followed by its classes, in the stored order, which makes the sorting easy
// to check by eye.
void finder_test(void) {
    if (!g_finder) return;
    long n = static_cast<long>(linklist_getsize(g_finder));
    for (long i = 0; i < n; ++i) {
        auto *c = static_cast<finder_category *>(linklist_getindex(g_finder, i));
        object_post(nullptr, "cat: %s", c->name->name);
        long k = static_cast<long>(linklist_getsize(c->classes));
        for (long j = 0; j < k; ++j) object_post(nullptr, " %s", static_cast<symbol *>(linklist_getindex(c->classes, j))->name);
    }
}

}  // extern "C"
