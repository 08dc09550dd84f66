// The "dict" box: bound to a name, it works on the dictionary registered
// under that name (every box of the same name shares it), answers questions
// on keys and key paths, reads and writes JSON (or YAML) files and watches
// the file it used, keeps its data in the patcher when asked, trades entries
// with a "coll", and passes its dictionary on as "dictionary <name>".
#include "formats/dict_box.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "formats/dictionary.h"
#include "formats/dictobj.h"
#include "kernel/foundation/text_fit.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::formats {
namespace {

// Both class pointers stay null until dictobj_initclass has run, and go back to null when a class
// can't be registered; dictobj_new then makes no object.
qorclass *g_dict = nullptr;
qorclass *g_dictwrap = nullptr;

// Packs four characters with the first in the highest byte: "JSON" gives 0x4A534F4E. The array
// reference takes exactly four characters and a terminator, so a literal of another length does
// not compile. The step through unsigned char keeps a negative char from spreading its sign bits.
constexpr t_fourcc code(const char (&c)[5]) {
    return (static_cast<t_fourcc>(static_cast<unsigned char>(c[0])) << 24) |
           (static_cast<t_fourcc>(static_cast<unsigned char>(c[1])) << 16) |
           (static_cast<t_fourcc>(static_cast<unsigned char>(c[2])) << 8) |
           static_cast<t_fourcc>(static_cast<unsigned char>(c[3]));
}
// A type of 0 stands beside these as "not chosen yet"; dictobj_enforce_filesuffix fills it in from
// the file name.
constexpr t_fourcc type_json = code("JSON");
constexpr t_fourcc type_yaml = code("YAML");
// Offered in the save dialog. dictobj_enforce_filesuffix leaves a name of this type as it is, and
// the export then takes dictionary_write, as for JSON.
constexpr t_fourcc type_dict = code("DICT");

// Size of the message buffer dictobj_get hands to dictionary_getatoms_direct. The size itself is
// not passed along, so making this smaller needs a look at how much that call may write.
constexpr long error_room = 2048;

// The members are filled by position in dsyms, so a new name must be put at the same place in both
// lists. A trailing underscore avoids the keywords export and char and the type symbol.
struct dict_symbols {
    symbol *dictionary, *dictwrap, *name, *embed, *legacy, *quiet, *read, *readany, *readagain, *readabspath,
        *import_, *write, *export_, *unknown, *empty, *data, *saved_attrs, *pound_D, *coll, *store, *box, *nobox,
        *symbol_, *char_, *modified;
};

const dict_symbols &dsyms() {
    // Built at the first call instead of at program start; the language guarantees that this
    // happens once even if two threads arrive together. The rest of the file compares these
    // symbols by pointer, which is why each name goes through gensym.
    static const dict_symbols s{gensym("dictionary"),
                                gensym("dictwrap"),
                                gensym("name"),
                                gensym("embed"),
                                gensym("legacy"),
                                gensym("quiet"),
                                gensym("read"),
                                gensym("readany"),
                                gensym("readagain"),
                                gensym("readabspath"),
                                gensym("import"),
                                gensym("write"),
                                gensym("export"),
                                gensym("<unknown>"),
                                gensym(""),
                                gensym("data"),
                                gensym("saved_object_attributes"),
                                gensym("#D"),
                                gensym("coll"),
                                gensym("store"),
                                gensym("box"),
                                gensym("nobox"),
                                gensym("symbol"),
                                gensym("char"),
                                gensym("modified")};
    return s;
}

// Sets the key-path layer's silence for a scope.
class silence {
public:
    // The silence setting is not tied to an object, so the previous value is kept and put back.
    // Scopes can therefore nest: 1 outside and 0 inside ends at 1 again after the inner scope.
    explicit silence(long on) : saved_(dictobj_silent_get()) { dictobj_silent_set(on); }
    ~silence() { dictobj_silent_set(saved_); }
    // A copy would restore the saved value a second time, possibly after another scope had changed
    // it.
    silence(const silence &) = delete;
    silence &operator=(const silence &) = delete;

private:
    long saved_;
};

// Accepts a null atom and refuses a null symbol, so after a true result the caller may read
// w_sym->name without further checks.
bool is_symbol(const atom *a) { return a && a->type == ATOM_SYM && a->value.w_sym; }

// The class name is compared as a symbol pointer. A null object gives false, so a true result also
// means that w_obj can be used.
bool of_class(const atom &a, const char *cls) {
    return a.type == ATOM_OBJ && a.value.w_obj && object_classname(a.value.w_obj) == gensym(cls);
}

// The key text of the first atom, for messages.
const char *key_text(const atom *a) {
    // An atom that has no key form gives an empty text, so the messages can print the result with
    // %s.
    symbol *k = dictobj_atom_to_key(a);
    return k ? k->name : "";
}

// Resolves a key path in the object's dictionary, silenced by "quiet".
bool resolve(t_dictobj *x, const atom *key, bool create, t_dictionary **d2, symbol **final_key, long *index) {
    // On success d2 is the dictionary that holds the last segment, final_key the name of that
    // segment and index the number written after it: "list[2]" gives the key list and index 2. The
    // caller does not own d2.
    if (!x->dictionary) return false;
    // Covers just the parse. The scope ends on return, so messages the callers post themselves
    // need their own test of quiet.
    silence s(x->quiet);
    if (dictobj_key_parse(&x->ob, x->dictionary, key, create, d2, final_key, index) != 0) return false;
    // With a single value for "no index", callers can test index >= 0 for an element and treat the
    // rest as the whole entry.
    if (index && *index < 0) *index = -1;  // an index written below 0 counts as none
    return true;
}

// unresolved means the path itself could not be followed, missing that it could but no value was
// read there. dict_getsize answers -1 for the first and 0 for the second, while dict_gettype fails
// on both.
enum class lookup { unresolved, missing, found };

// The atoms of the value under a key path (read converting when asked) and
// the index written on its last segment (-1 for none).
lookup key_value(t_dictobj *x, const atom *key, long convert, long *index, long *ac, atom **av) {
    // The callers read the atoms without freeing them, unlike the ones dictobj_get receives, which
    // it must free. A nonzero convert can change the stored entry, so it is not a plain read.
    t_dictionary *d2 = nullptr;
    symbol *k = nullptr;
    *index = -1;
    if (!resolve(x, key, false, &d2, &k, index)) return lookup::unresolved;
    return dictionary_getatoms_ext(d2, k, convert, ac, av) == 0 ? lookup::found : lookup::missing;
}

// Frees the objects of converted atoms that were never stored.
void free_converted(long n, atom *av, long given, const atom *src) {
    // An object that also appears among the source atoms came from the sender and stays the
    // sender's; the others were made by the conversion and would leak if a failed store left them
    // behind. The comparison is by pointer, each result against each of the given atoms.
    for (long i = 0; i < n; ++i) {
        if (av[i].type != ATOM_OBJ || !av[i].value.w_obj) continue;
        bool foreign = false;
        for (long j = 0; j < given; ++j)
            if (src[j].type == ATOM_OBJ && src[j].value.w_obj == av[i].value.w_obj) foreign = true;
        if (!foreign) object_free(av[i].value.w_obj);
    }
}

// These are the classes that hold plain values. store_single uses the answer to choose between an
// owned entry and a mere reference.
bool is_value_object(object *o) {
    symbol *cls = object_classname(o);
    return cls == gensym("dictionary") || cls == gensym("atomarray") || cls == gensym("string");
}

// Stores one converted atom under the key, as an entry of its own type. A
// dictionary, array or string made by the conversion belongs to the entry;
// any other object stays its owner's.
bool store_single(t_dictionary *d, symbol *key, const atom &a) {
    // False means nothing was stored: the append failed, the object was null or the atom type has
    // no entry form.
    switch (a.type) {
        case ATOM_LONG: return dictionary_appendlong(d, key, a.value.w_long) == 0;
        case ATOM_FLOAT: return dictionary_appendfloat(d, key, a.value.w_float) == 0;
        case ATOM_SYM: return dictionary_appendsym(d, key, a.value.w_sym) == 0;
        case ATOM_OBJ:
            if (!a.value.w_obj) return false;
            // Marking some other object as owned would let the dictionary free it while its real
            // owner still uses it; marking a converted value as a reference would leave nobody to
            // free it.
            return dictionary_appendobject_flags(d, key, a.value.w_obj,
                                                 is_value_object(a.value.w_obj) ? DICTIONARY_FLAG_OWNED
                                                                                : DICTIONARY_FLAG_REFERENCE) == 0;
        default: return false;
    }
}

// dict_set frees the converted value for both failures, but reports an error and returns -1 just
// for out_of_range.
enum class element_result { stored, missing, out_of_range };

// Replaces element index of the value under key with a.
element_result set_element(t_dictionary *d, symbol *key, long index, const atom &a) {
    // An entry held as an atom array is changed in place. Any other entry counts as one value at
    // index 0: with k holding 3, index 0 and the value 5 make k hold 5, while index 1 is out of
    // range.
    object *arr = nullptr;
    if (dictionary_getatomarray(d, key, &arr) == 0 && arr) {
        auto *array = reinterpret_cast<t_atomarray *>(arr);
        // The old atom is read first for two reasons: a failing read shows that the index is
        // outside the array, and the old object must still be known once its slot has been
        // overwritten.
        atom old{};
        if (atomarray_getindex(array, index, &old) != 0) return element_result::out_of_range;
        // atomarray_setindex takes a pointer to a non-const atom, so it gets a local copy.
        atom value = a;
        if (atomarray_setindex(array, index, &value) != 0) return element_result::out_of_range;
        // Freed after the replacement, so the array does not point at a freed object in between.
        // Without the free-children flag the array does not own its objects, and the old one is
        // left alone.
        if (old.type == ATOM_OBJ && old.value.w_obj && (atomarray_getflags(array) & ATOMARRAY_FLAG_FREECHILDREN))
            object_free(old.value.w_obj);
        return element_result::stored;
    }
    if (!dictionary_hasentry(d, key)) return element_result::missing;
    // A single value is an array of one.
    if (index != 0) return element_result::out_of_range;
    return store_single(d, key, a) ? element_result::stored : element_result::out_of_range;
}

// --- Files --------------------------------------------------------------------------------------

void notify_file(t_dictobj *x, symbol *selector, symbol *name, long status) {
    // A dictwrap has no outlets, so file results are dropped for it. Otherwise the last outlet
    // gets the selector, the file name and 1 or 0, for example "read notes.json 1".
    if (is_dictwrap(x) || !x->outlet[4]) return;
    atom av[2];
    atom_setsym(av, name ? name : dsyms().unknown);
    atom_setlong(av + 1, status);
    outlet_anything(x->outlet[4], selector, 2, av);
}

// The three fields describe one file and are cleared together. A null abspath is what
// dict_writeagain, dictobj_readagain and dict_filechanged take as "no file used yet".
void clear_cache(t_dictobj *x) {
    x->abspath = nullptr;
    x->path = 0;
    x->filename = nullptr;
}

// Names read with these selectors are taken as written. Without this, re-reading a file called
// "notes.txt" would look for "notes.txt.json", because dictobj_enforce_filesuffix adds a suffix to
// endings it does not know.
bool reads_without_suffix(symbol *s) {
    const dict_symbols &ds = dsyms();
    return s == ds.readany || s == ds.readagain || s == ds.readabspath;
}

// These three have the shape the defer calls expect: object, symbol, short count, atoms. They go
// on to the work itself on the main thread.
void deferred_import(t_dictobj *x, symbol *s, short argc, atom *argv) { dictobj_doimport(&x->ob, s, argc, argv); }
void deferred_export(t_dictobj *x, symbol *s, short argc, atom *argv) { dictobj_doexport(&x->ob, s, argc, argv); }
void deferred_writeagain(t_dictobj *x, symbol *, short, atom *) { dict_writeagain(x); }

struct watched_file {
    char name[QOR_FILENAME_CHARS];
    t_path path;
};

// --- Construction -------------------------------------------------------------------------------

// The legacy output default of a box being made: on while a patcher is
// loaded or a command runs, unless the box's saved attributes say otherwise.
char legacy_default() {
    const dict_symbols &s = dsyms();
    auto *boxdict = static_cast<object *>(s.pound_D->binding);
    // The symbol may be bound to nothing, or to something that is not a dictionary; either way the
    // default is off.
    if (!boxdict || object_isnogood(boxdict) || object_classname(boxdict) != s.dictionary) return 0;
    if (!is_loading_patcher_or_in_ui_command()) return 0;
    auto *d = reinterpret_cast<t_dictionary *>(boxdict);
    object *saved = nullptr;
    // A legacy value saved with the box decides, whether it is 0 or 1. If none was saved, the
    // result is 1, the mode for boxes that never stored a choice.
    if (dictionary_getdictionary(d, s.saved_attrs, &saved) == 0 && saved) {
        atom a;
        if (dictionary_getatom(reinterpret_cast<t_dictionary *>(saved), s.legacy, &a) == 0)
            return atom_getlong(&a) != 0 ? 1 : 0;
    }
    return 1;
}

// The box dictionary of the box being made, or null.
t_dictionary *box_dictionary() {
    // The result is borrowed: the caller copies from it and must not free it. The class test
    // matters because the binding is a bare pointer that is cast here.
    const dict_symbols &s = dsyms();
    auto *boxdict = static_cast<object *>(s.pound_D->binding);
    if (!boxdict || object_isnogood(boxdict) || object_classname(boxdict) != s.dictionary) return nullptr;
    return reinterpret_cast<t_dictionary *>(boxdict);
}

// The leading arguments: a name, a file to read and a dictionary to copy.
struct leading_args {
    // A set source means the first argument was a dictionary object, and name is then the name it
    // is registered under, if it has one. dictobj_new shares a named source by binding to the same
    // name and copies an unnamed one.
    symbol *name = nullptr;
    symbol *file = nullptr;
    t_dictionary *source = nullptr;
};

leading_args read_leading(long offset, const atom *argv) {
    leading_args l;
    // offset counts the arguments before the first attribute: "foo data.json @embed 1" has an
    // offset of 2. With none, argv may be null and must not be read.
    if (offset < 1) return l;
    const atom &first = argv[0];
    if (is_symbol(&first)) {
        l.name = first.value.w_sym;
    } else if (of_class(first, "string")) {
        l.name = dictobj_atom_to_key(&first);
    } else if (of_class(first, "dictionary")) {
        l.source = reinterpret_cast<t_dictionary *>(first.value.w_obj);
        l.name = dictobj_namefromptr(l.source);
        // Nothing after a dictionary object is read as a file name.
        return l;
    } else {
        // A first argument of any other kind, such as a number, gives no name and no file; the box
        // then gets a generated name.
        return l;
    }
    // The second argument counts as a file just when the first one was a name.
    if (offset >= 2 && is_symbol(argv + 1)) l.file = argv[1].value.w_sym;
    return l;
}

// The "read" selector lets a missing suffix be added, so "foo" is looked up as "foo.json". Off the
// main thread the read is queued, and the data arrives after this returns.
void read_named_file(t_dictobj *x, symbol *file) {
    atom a;
    atom_setsym(&a, file);
    dict_import(x, dsyms().read, 1, &a, false);
}

// Constructs both classes; the class name tells them apart. The order matters: the fields are
// cleared, outlets and inlet are made, attributes are applied, a name is bound if no attribute did
// so, then saved data or a copied dictionary goes in, and a named file is read last so that its
// contents win.
void *dictobj_new(symbol *classname, long argc, atom *argv) {
    const dict_symbols &s = dsyms();
    const bool wrap = classname == s.dictwrap;
    qorclass *c = wrap ? g_dictwrap : g_dict;
    if (!c) return nullptr;
    if (argc < 0 || !argv) argc = 0;
    const long offset = attr_args_offset(static_cast<short>(argc), argv);
    auto *x = static_cast<t_dictobj *>(object_alloc(c));
    if (!x) return nullptr;
    symbol *unique = symbol_unique();
    // Object memory must be in a known state before the attributes run: dictobj_setname looks at
    // name and dictionary and releases the old dictionary, and dictobj_free tests these pointers
    // if construction is given up.
    x->embed = x->legacy_from_args = x->embed_from_args = 0;
    x->name = nullptr;
    x->dictionary = nullptr;
    x->editor = nullptr;
    x->watcher = nullptr;
    clear_cache(x);
    // For a dictwrap they stay null, which is what the sending code checks.
    for (void *&o : x->outlet) o = nullptr;
    x->proxy = nullptr;
    if (!wrap) {
        // Outlets are made from the rightmost to the leftmost, so outlet[0] ends up as the left
        // one and the indexes match the texts in dictobj_assist.
        for (int i = 4; i >= 1; --i) x->outlet[i] = outlet_new(x, nullptr);
        x->outlet[0] = outlet_new(x, "dictionary");
        // The second inlet. dictobj_dictionary asks which inlet a message came through and sends
        // on for the first one alone.
        x->proxy = proxy_new(x, 1, &x->inletnum);
        // Set before the attributes are processed, so a legacy value typed in the box replaces
        // this default.
        x->legacy = legacy_default();
    } else {
        x->legacy = 0;
    }
    const leading_args lead = read_leading(offset, argv);

    // While this is 1, the embed and legacy setters record that their value came from the typed
    // arguments. dictobj_dict relies on that record when the box is retyped.
    x->in_args = 1;
    // Enabled before the arguments are applied and disabled again afterwards if the typed text
    // itself turned embed on.
    if (!wrap) object_attr_setdisabled(x, s.embed, 0);
    x->quiet = 0;
    attr_args_process(x, static_cast<short>(argc), argv);
    x->in_args = 0;
    if (!wrap && x->embed && x->embed_from_args) object_attr_setdisabled(x, s.embed, 1);

    // A name given as an attribute has already been bound at this point and wins over the leading
    // argument; the generated name comes last.
    if (!x->name) object_attr_setsym(x, s.name, lead.name ? lead.name : unique);
    // Nothing below can work without a dictionary. The half-made object goes through dictobj_free,
    // which accepts fields that are still null.
    if (!x->dictionary) {  // the name could not be bound
        freeobject(&x->ob);
        return nullptr;
    }
    // For a dictwrap, what follows the name is parsed as the contents, provided that no attributes
    // were typed: offset equals argc just in that case.
    if (wrap && argc >= 2 && offset == argc) dict_parse(x, argc - 1, argv + 1);

    // An unnamed source can't be shared through the registry, so its entries are copied. A named
    // one needs no copy, as the box is already bound to that dictionary.
    if (lead.source && !lead.name) {
        dictionary_clone_to_existing(lead.source, x->dictionary, 0);
        dict_changed(x);
    } else if (!lead.source && !wrap) {
        // The counterpart of dictobj_appendtodictionary: entries saved under "data" in the box
        // dictionary come back here. They go into the dictionary registered under the name, so
        // other boxes of that name see them too.
        object *data = nullptr;
        t_dictionary *boxdict = box_dictionary();
        if (boxdict && dictionary_getdictionary(boxdict, s.data, &data) == 0 && data)
            dictionary_clone_to_existing(reinterpret_cast<t_dictionary *>(data), x->dictionary, 0);
    }
    if (lead.file) read_named_file(x, lead.file);
    return x;
}

void dictobj_free(t_dictobj *x) {
    // The watcher goes first, so it can't report a file change to an object that is being taken
    // apart. Each field is tested because dictobj_new may give up before it is filled.
    if (x->watcher) object_free(x->watcher);
    x->watcher = nullptr;
    if (x->name) dictobj_instances_unbind(&x->ob, x->name);
    if (x->proxy) proxy_delete(x->proxy);
    x->proxy = nullptr;
    // Released instead of freed, since other boxes bound to the same name may still hold the
    // dictionary.
    if (x->dictionary) dictobj_release(x->dictionary);
    x->dictionary = nullptr;
    if (x->editor) object_free(x->editor);
    x->editor = nullptr;
}

// --- Attributes ---------------------------------------------------------------------------------

t_qor_err dictobj_setname(t_dictobj *x, object *, long argc, atom *argv) {
    // A missing argument, a non-symbol and an empty name all lead to a newly generated name.
    // dictobj_dict passes the empty symbol on purpose to get this effect.
    symbol *name = argc > 0 && is_symbol(argv) && argv[0].value.w_sym->name[0] ? argv[0].value.w_sym : nullptr;
    if (!name) name = symbol_unique();
    // Binding again to the current name would have no effect but extra bind and release traffic.
    if (name == x->name && x->dictionary) return 0;
    // The lookup takes a reference, which this object keeps until it is renamed or freed. If the
    // name is not yet registered, an empty dictionary is made and registered for it.
    t_dictionary *d = dictobj_findregistered_retain(name);
    if (!d) {
        t_dictionary *made = dictionary_new();
        symbol *n = name;
        d = made ? dictobj_register(made, &n) : nullptr;
        if (!d) {
            // The object keeps its old name and dictionary on failure. During construction there
            // are none, and dictobj_new recognises the failure by the null dictionary.
            object_error(&x->ob, "could not bind to dictionary named %s", name->name);
            return -1;
        }
    }
    // The fields are switched before the old name is unbound, and the old dictionary is released
    // last, because that may drop its final reference and x must no longer point to it.
    symbol *old_name = x->name;
    t_dictionary *old = x->dictionary;
    x->dictionary = d;
    x->name = name;
    if (old_name) dictobj_instances_unbind(&x->ob, old_name);
    dictobj_instances_bind(&x->ob, name);
    if (old) dictobj_release(old);
    return 0;
}

t_qor_err dictobj_setattr_embed(t_dictobj *x, object *, long argc, atom *argv) {
    // Stored as 0 or 1 whatever number was given; no argument means 0. The second step notes
    // whether the value was typed as a box argument.
    x->embed = argc > 0 && atom_getlong(argv) != 0 ? 1 : 0;
    if (x->in_args) x->embed_from_args = 1;
    return 0;
}

t_qor_err dictobj_setattr_legacy(t_dictobj *x, object *, long argc, atom *argv) {
    // Works like the embed setter, with its own record of having been typed.
    x->legacy = argc > 0 && atom_getlong(argv) != 0 ? 1 : 0;
    if (x->in_args) x->legacy_from_args = 1;
    return 0;
}

// --- Messages of the box ------------------------------------------------------------------------

void dictobj_bang(t_dictobj *x) { dict_send(x); }

void dictobj_clear(t_dictobj *x) { dict_clear(x); }

void dictobj_clone(t_dictobj *x, symbol *name) { dict_clone_from(x, name, true); }

void dictobj_dictionary(t_dictobj *x, symbol *name) {
    // The left inlet copies and sends the name on; the right one just copies. The inlet belongs to
    // the message in progress, so it is read before other code runs.
    const long inlet = proxy_getinlet(&x->ob);
    // Called without its own notification, since dict_changed follows below and watchers would
    // otherwise hear of one message twice.
    dict_clone_from(x, name, false);
    if (inlet == 0) dict_send(x);
    dict_changed(x);
}

void dictobj_getsize(t_dictobj *x, symbol *key) {
    atom k;
    atom_setsym(&k, key);
    const long size = dict_getsize(x, &k);
    // A path that can't be followed gives no output, but a missing key at a valid path gives 0,
    // and that 0 is sent.
    if (size < 0) return;
    atom a;
    atom_setlong(&a, size);
    outlet_anything(x->outlet[1], key, 1, &a);
}

void dictobj_gettype(t_dictobj *x, symbol *key) {
    atom k;
    atom_setsym(&k, key);
    symbol *type = nullptr;
    // Unlike the size query, a missing key gives no output here, and neither does an entry without
    // atoms.
    if (dict_gettype(x, &k, &type) != 0) return;
    atom a;
    atom_setsym(&a, type);
    outlet_anything(x->outlet[1], key, 1, &a);
}

void dictobj_get(t_dictobj *x, symbol *, long argc, atom *argv) {
    if (argc < 1 || !x->dictionary) return;
    symbol *key = dictobj_atom_to_key(argv);
    if (!key) return;
    // Starts empty, so a nonempty text after the call means the reader had a message of its own,
    // which is posted instead of the general one.
    char error[error_room] = "";
    long ac = 0;
    atom *av = nullptr;
    long r;
    {
        // Held in a block of its own so that the silence ends before the result is handled. Any
        // atoms returned belong to this method.
        silence s(x->quiet);
        r = dictionary_getatoms_direct(x->dictionary, key, &ac, &av, error, x->legacy, 1);
    }
    if (r != 0) {
        if (!x->quiet) {
            if (error[0])
                object_error(&x->ob, "%s", error);
            else
                object_error(&x->ob, "could not retrieve key %s", key->name);
        }
        return;
    }
    // A value held as an atom array goes out as its atoms.
    if (ac == 1 && of_class(av[0], "atomarray")) {
        // The single atom is swapped for a copy of the array's contents; the first buffer is freed
        // before av points to the new one.
        long n = 0;
        atom *atoms = nullptr;
        atomarray_copyatoms(reinterpret_cast<t_atomarray *>(av[0].value.w_obj), &n, &atoms);
        sysmem_freeptr(av);
        ac = n;
        av = atoms;
    }
    atom zero;
    atom_setlong(&zero, 0);
    // An empty value still produces output: "get list" on an empty array sends "list 0", so a
    // patch waiting for an answer gets one.
    if (ac == 0)
        dictobj_outlet_atoms_prefix_ext(x->outlet[1], key, 1, &zero, x->legacy);
    else
        dictobj_outlet_atoms_prefix_ext(x->outlet[1], key, ac, av, x->legacy);
    // av is null when an expanded array had nothing to copy.
    if (av) sysmem_freeptr(av);
}

// These adapt the message signature to the shared operations, which a dictwrap can use as well.
// "set" and "replace" differ solely in the create flag that dict_set passes to the key-path
// parser.
void dictobj_set(t_dictobj *x, symbol *, long argc, atom *argv) { dict_set(x, argc, argv, false); }
void dictobj_replace(t_dictobj *x, symbol *, long argc, atom *argv) { dict_set(x, argc, argv, true); }
void dictobj_append(t_dictobj *x, symbol *, long argc, atom *argv) { dict_append(x, argc, argv); }
void dictobj_parse(t_dictobj *x, symbol *, long argc, atom *argv) { dict_parse(x, argc, argv); }
void dictobj_setparse(t_dictobj *x, symbol *, long argc, atom *argv) { dict_setparse(x, argc, argv); }
void dictobj_remove(t_dictobj *x, symbol *, long argc, atom *argv) { dict_remove(x, argc, argv); }

void dictobj_contains(t_dictobj *x, symbol *, long argc, atom *argv) {
    if (argc < 1) return;
    // A missing key is an answer too: 0 is sent. Just a message without a key sends nothing.
    outlet_int(x->outlet[2], dict_contains(x, argv));
}

void send_symbols(void *outlet, long count, symbol **syms) {
    // An empty list sends nothing. The symbols are copied into a temporary array object that is
    // freed after the output, while syms stays with the caller, who frees it in the way that suits
    // its source.
    if (count <= 0) return;
    std::vector<atom> av(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) atom_setsym(&av[static_cast<std::size_t>(i)], syms[i]);
    t_atomarray *arr = atomarray_new(count, av.data());
    if (!arr) return;
    outlet_atomarray(outlet, arr);
    object_free(arr);
}

void dictobj_getkeys(t_dictobj *x, long sorted) {
    long n = 0;
    symbol **keys = nullptr;
    if (dict_getkeys(x, sorted != 0, &n, &keys) != 0) return;
    send_symbols(x->outlet[2], n, keys);
    // Keys come from the dictionary and go back through dictionary_freekeys, whereas the names in
    // dictobj_getnames are a plain memory block.
    dictionary_freekeys(x->dictionary, n, keys);
}

void dictobj_getnames(t_dictobj *x, long unique_too) {
    long n = 0;
    symbol **names = nullptr;
    // With a zero argument, generated names are left out of the list.
    if (dict_getnames(unique_too != 0, &n, &names) != 0) return;
    send_symbols(x->outlet[3], n, names);
    if (names) sysmem_freeptr(names);
}

// "read", "readany" and "import" all arrive here. The selector is passed on because it decides how
// the suffix is handled and which word announces the result.
void dictobj_import(t_dictobj *x, symbol *s, long argc, atom *argv) { dict_import(x, s, argc, argv); }
void dictobj_export(t_dictobj *x, symbol *s, long argc, atom *argv) { dict_export(x, s, argc, argv); }
void dictobj_writeagain(t_dictobj *x) { dict_writeagain(x); }

void dictobj_readagain(t_dictobj *x) {
    const dict_symbols &s = dsyms();
    // With a remembered file its full path is read as it stands, and the single argument makes
    // dictobj_doimport start a fresh watcher. Without one, the empty argument list opens the file
    // dialog.
    if (x->abspath) {
        atom a;
        atom_setsym(&a, x->abspath);
        dict_import(x, s.readagain, 1, &a, false);
    } else {
        dict_import(x, s.read, 0, nullptr, false);
    }
}

void dictobj_filechanged(t_dictobj *x, const char *name, t_path path) { dict_filechanged(x, name, path); }
void dictobj_pull_from_coll(t_dictobj *x, symbol *name) { dict_pull_from_coll(x, name); }
void dictobj_push_to_coll(t_dictobj *x, symbol *name) { dict_push_to_coll(x, name); }

// Retyping the box: new arguments for the same object.
void dictobj_dict(t_dictobj *x, symbol *, long argc, atom *argv) {
    const dict_symbols &s = dsyms();
    if (argc < 0 || !argv) argc = 0;
    const long offset = attr_args_offset(static_cast<short>(argc), argv);
    symbol *name = offset >= 1 && is_symbol(argv) ? argv[0].value.w_sym : nullptr;
    symbol *file = name && offset >= 2 && is_symbol(argv + 1) ? argv[1].value.w_sym : nullptr;
    // The records are kept and cleared so that old and new text can be compared. If "foo @embed 1"
    // is retyped as "foo", embed was typed before and is not now, so it goes back to 0; a value
    // set by other means is left as it is.
    const char had_legacy = x->legacy_from_args, had_embed = x->embed_from_args;
    x->in_args = 1;
    x->legacy_from_args = x->embed_from_args = 0;
    // Typed embed may have disabled the attribute earlier, so it is enabled again before the new
    // arguments are applied.
    object_attr_setdisabled(x, s.embed, 0);
    x->quiet = 0;
    // Besides applying the attributes, this returns their names. The list shows whether a name was
    // given as an attribute, and it is freed below.
    t_atomarray *given = attr_args_process_getnames(x, static_cast<short>(argc), argv);
    x->in_args = 0;
    if (had_legacy && !x->legacy_from_args) x->legacy = 0;
    if (had_embed && !x->embed_from_args) x->embed = 0;
    if (x->embed && x->embed_from_args) object_attr_setdisabled(x, s.embed, 1);
    bool name_given = false;
    if (given) {
        long n = 0;
        atom *names = nullptr;
        atomarray_getatoms(given, &n, &names);
        for (long i = 0; i < n; ++i) name_given = name_given || atom_getsym(names + i) == s.name;
        object_free(given);
    }
    // A leading name wins. With no name in the new text, a box that had a chosen name gets a
    // generated one: "foo" retyped as nothing stops sharing foo. A box whose name was generated
    // keeps it, and with it its contents.
    if (name)
        object_attr_setsym(x, s.name, name);
    else if (!name_given && !symbol_is_unique(x->name))
        object_attr_setsym(x, s.name, s.empty);
    if (file) read_named_file(x, file);
}

// --- Direct calls -------------------------------------------------------------------------------

void dictobj_fileusage(t_dictobj *x, t_binbuf *collector) {
    // clear_cache leaves path at 0, so an object with no remembered file adds nothing to the
    // collector.
    if (x->path < 0 && x->filename && x->filename->name[0])
        fileusage_addfile(collector, 0, x->filename->name, x->path);
}

void dictobj_appendtodictionary(t_dictobj *x, t_dictionary *boxdict) {
    if (!x->embed || !boxdict || !x->dictionary) return;
    // The box dictionary gets a clone, since it is freed on its own schedule and must not take the
    // shared dictionary with it. Once appended, the clone belongs to the box dictionary; if that
    // fails it is freed here.
    t_dictionary *copy = dictionary_clone(x->dictionary);
    if (copy && dictionary_appenddictionary(boxdict, dsyms().data, reinterpret_cast<object *>(copy)) != 0)
        object_free(copy);
}

t_qor_err dictobj_getvalueof(t_dictobj *x, long *argc, atom **argv) {
    char alloc = 0;
    // The receiver gets the live dictionary and not a copy, so it must not free the object in the
    // atom.
    if (!argc || !argv || atom_alloc(argc, argv, &alloc) != 0) return -1;
    atom_setobj(*argv, x->dictionary);
    return 0;
}

t_qor_err dictobj_setvalueof(t_dictobj *x, long argc, atom *argv) {
    if (argc < 1 || !argv || !x->dictionary) return 0;
    const atom &a = argv[0];
    if (of_class(a, "dictionary")) {
        // The value may be the very dictionary dictobj_getvalueof handed out; copying it onto
        // itself is skipped, but the send below still takes place.
        if (a.value.w_obj != reinterpret_cast<object *>(x->dictionary))
            dictionary_clone_to_existing(reinterpret_cast<t_dictionary *>(a.value.w_obj), x->dictionary, 0);
    } else if (argc == 1 && (is_symbol(&a) || of_class(a, "string"))) {
        object *o = nullptr;
        // A single symbol or string is read as dictionary text. The parser takes a writable atom,
        // so it works on a copy.
        atom one = a;
        if (dictobj_objectfromatoms_extended(&o, nullptr, 1, &one) != 0 || !o) return 0;
        // The text may describe something other than a dictionary. The parsed object is freed in
        // both cases, and a wrong kind leaves the contents and the outlet untouched.
        const bool dict = object_classname(o) == dsyms().dictionary;
        if (dict) dictionary_clone_to_existing(reinterpret_cast<t_dictionary *>(o), x->dictionary, 0);
        object_free(o);
        if (!dict) return 0;
    } else {
        return 0;
    }
    dict_send(x);
    return 0;
}

t_qor_err dictobj_gettext(t_dictobj *x, char **text) {
    if (!text) return -1;
    *text = x->dictionary ? dictionary_object_stringify(x->dictionary, 0) : nullptr;
    return 0;
}

t_qor_err dictobj_settext(t_dictobj *x, const char *text) {
    atom a;
    atom_setsym(&a, gensym(text ? text : ""));
    // A text that does not parse leaves the old contents in place, because dict_parse copies into
    // the dictionary after a successful parse. The caller gets 0 regardless and the failure shows
    // on the console.
    if (dict_parse(x, 1, &a) != 0) object_error(&x->ob, "Error parsing dictionary. Dictionary contents not updated.");
    return 0;
}

void dictobj_assist(t_dictobj *, void *, long m, long a, char *s) {
    if (!s) return;
    // The array order follows the inlet numbers, and the outlet texts below follow the indexes of
    // x->outlet.
    static const char *const inlets[] = {"dictionary input clones and sends, bang sends",
                                         "dictionary input clones but does not send"};
    static const char *const outlets[] = {"dictionary", "value for an invidual key in response to the 'get' message",
                                          "list of keys in response to 'getkeys' message",
                                          "list of dictionaries in response to 'getnames' message",
                                          "file operation success/failure notifications"};
    const char *text = "";
    if (m == 1 && a >= 0 && a < 2) text = inlets[a];
    if (m == 2 && a >= 0 && a < 5) text = outlets[a];
    // An index outside the tables gives an empty text. The buffer behind s must hold 256 bytes.
    strncpy_zero(s, text, 256);
}

void dictobj_inletinfo(t_dictobj *x, void *b, long index, char *cold) { stdinletinfo(&x->ob, b, index, cold); }

long dictobj_atomex_constructor(t_dictobj *) { return 1; }

// --- Class set-up -------------------------------------------------------------------------------

void add_text_attr(qorclass *c, const char *attr, const char *key, const char *text) {
    // The text is translated and passed as a single symbol atom, so a label with spaces such as
    // "Save Data With Patcher" stays one value.
    atom a;
    atom_setsym(&a, gensym_tr(text));
    class_attr_addattr_atoms(c, attr, key, dsyms().symbol_, 0, 1, &a);
}

void add_method_attr(qorclass *c, const char *selector, const char *key, const char *value) {
    // The attribute hangs on the method's own object, so the method must have been added first; a
    // selector that is not there is skipped silently.
    object *mo = class_getmethod_object(c, gensym(selector));
    if (!mo) return;
    if (object *a = attribute_new_parse(key, dsyms().symbol_, 0, value)) object_addattr(mo, a);
}

// What both classes have in common. The offsets refer to t_dictobj, the structure both use as
// their instance.
void add_shared_methods(qorclass *c) {
    class_addmethod(c, as_method(dictobj_filechanged), "filechanged", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dictobj_atomex_constructor), "atomex_constructor", ARG_DIRECT, 0);
    const dict_symbols &s = dsyms();
    // The setter makes a change of name rebind the object. Writing the field directly would leave
    // it attached to the old dictionary.
    class_addattr(c, attr_offset_new("name", s.symbol_, 0, nullptr, as_method(dictobj_setname),
                                     offsetof(t_dictobj, name)));
    // No setter is needed: quiet is read afresh whenever a message is handled.
    class_addattr(c, attr_offset_new("quiet", s.char_, 0, nullptr, nullptr, offsetof(t_dictobj, quiet)));
}

qorclass *make_dict_class() {
    qorclass *c = class_new("dict", as_method(dictobj_new), as_method(dictobj_free), sizeof(t_dictobj), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return nullptr;
    const struct {
        method fn;
        const char *name;
        short type;
    } methods[] = {
        {as_method(dictobj_bang), "bang", ARG_NONE},
        {as_method(dictobj_clear), "clear", ARG_NONE},
        {as_method(dictobj_clone), "clone", ARG_SYM},
        {as_method(dictobj_dictionary), "dictionary", ARG_SYM},
        {as_method(dictobj_getsize), "getsize", ARG_SYM},
        {as_method(dictobj_gettype), "gettype", ARG_SYM},
        {as_method(dictobj_get), "get", ARG_ATOMS},
        {as_method(dictobj_set), "set", ARG_ATOMS},
        {as_method(dictobj_replace), "replace", ARG_ATOMS},
        {as_method(dictobj_append), "append", ARG_ATOMS},
        {as_method(dictobj_parse), "parse", ARG_ATOMS},
        {as_method(dictobj_setparse), "setparse", ARG_ATOMS},
        {as_method(dictobj_remove), "remove", ARG_ATOMS},
        {as_method(dictobj_contains), "contains", ARG_ATOMS},
        {as_method(dictobj_getkeys), "getkeys", ARG_DEFLONG},
        {as_method(dictobj_getnames), "getnames", ARG_DEFLONG},
        {as_method(dictobj_import), "read", ARG_ATOMS},
        {as_method(dictobj_import), "readany", ARG_ATOMS},
        {as_method(dictobj_import), "import", ARG_ATOMS},
        {as_method(dictobj_export), "write", ARG_ATOMS},
        {as_method(dictobj_export), "export", ARG_ATOMS},
        {as_method(dictobj_writeagain), "writeagain", ARG_NONE},
        {as_method(dictobj_readagain), "readagain", ARG_NONE},
        {as_method(dictobj_pull_from_coll), "pull_from_coll", ARG_SYM},
        {as_method(dictobj_push_to_coll), "push_to_coll", ARG_SYM},
        {as_method(dictobj_dict), "dict", ARG_ATOMS},
        {as_method(dictobj_fileusage), "fileusage", ARG_DIRECT},
        {as_method(dictobj_appendtodictionary), "appendtodictionary", ARG_DIRECT},
        {as_method(dictobj_assist), "assist", ARG_DIRECT},
        {as_method(dictobj_inletinfo), "inletinfo", ARG_DIRECT},
        {as_method(dictobj_getvalueof), "getvalueof", ARG_DIRECT},
        {as_method(dictobj_setvalueof), "setvalueof", ARG_DIRECT},
        {as_method(dictobj_gettext), "gettext", ARG_DIRECT},
        {as_method(dictobj_settext), "settext", ARG_DIRECT},
    };
    // The argument types passed to class_addmethod end with 0, so a method without arguments
    // passes the end mark alone.
    for (const auto &m : methods)
        if (m.type == ARG_NONE)
            class_addmethod(c, m.fn, m.name, 0);
        else
            class_addmethod(c, m.fn, m.name, m.type, 0);
    // This adds the name and quiet attributes, which must exist before the display settings
    // further down are attached to them.
    add_shared_methods(c);
    for (const char *sel : {"gettype", "parse", "readany", "setparse"}) add_method_attr(c, sel, "introduced", "7.0.0");
    add_method_attr(c, "dict", "undocumented", "1");

    const dict_symbols &s = dsyms();
    class_attr_addattr_parse(c, "name", "category", s.symbol_, 0, "Dictionary");
    add_text_attr(c, "name", "label", "Name");
    class_attr_addattr_parse(c, "name", "basic", s.symbol_, 0, "1");

    // The setter is what records a typed value while arguments are processed; without it
    // dictobj_new and dictobj_dict could not tell typed text from other settings.
    class_addattr(c, attr_offset_new("embed", s.char_, 0, nullptr, as_method(dictobj_setattr_embed),
                                     offsetof(t_dictobj, embed)));
    class_attr_addattr_parse(c, "embed", "category", s.symbol_, 0, "Storage");
    add_text_attr(c, "embed", "label", "Save Data With Patcher");
    class_attr_addattr_parse(c, "embed", "style", s.symbol_, 0, "onoff");
    class_attr_addattr_parse(c, "embed", "basic", s.symbol_, 0, "1");
    class_attr_addattr_parse(c, "embed", "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "embed", "default", s.char_, 0, "0");

    add_text_attr(c, "quiet", "label", "Quiet");
    class_attr_addattr_parse(c, "quiet", "style", s.symbol_, 0, "onoff");
    class_attr_addattr_parse(c, "quiet", "basic", s.symbol_, 0, "1");
    class_attr_addattr_parse(c, "quiet", "default", s.char_, 0, "0");
    class_attr_addattr_parse(c, "quiet", "introduced", s.symbol_, 0, "7.0.0");

    // No fixed default is attached, in contrast to embed and quiet, because legacy_default picks
    // the starting value for each new box.
    class_addattr(c, attr_offset_new("legacy", s.char_, 0, nullptr, as_method(dictobj_setattr_legacy),
                                     offsetof(t_dictobj, legacy)));
    class_attr_addattr_parse(c, "legacy", "style", s.symbol_, 0, "onoff");
    add_text_attr(c, "legacy", "label", "Legacy Output Mode for Arrays");
    class_attr_addattr_parse(c, "legacy", "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "legacy", "introduced", s.symbol_, 0, "8.6.0");

    // Its values may carry object atoms.
    c->flags |= 0x1000;
    return c;
}

qorclass *make_dictwrap_class() {
    // Uses the same constructor, destructor and instance size as the box, but has no embed or
    // legacy attribute and gets its messages from dictwrap_addmethods. Shared code must allow for
    // its null outlets.
    qorclass *c = class_new("dictwrap", as_method(dictobj_new), as_method(dictobj_free), sizeof(t_dictobj), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return nullptr;
    add_shared_methods(c);
    dictwrap_addmethods(c);
    c->flags |= 0x1000;
    class_setnoinlet(c);
    return c;
}

}  // namespace

// --- Shared operations ----------------------------------------------------------------------------

qorclass *dict_class() { return g_dict; }
qorclass *dictwrap_class() { return g_dictwrap; }
// False for all objects while the class is not registered. The const_cast is there because
// object_class takes a non-const pointer.
bool is_dictwrap(const t_dictobj *x) { return g_dictwrap && object_class(const_cast<t_dictobj *>(x)) == g_dictwrap; }

// Without d, the object's own dictionary is reported as the changed one.
void dict_changed(t_dictobj *x, t_dictionary *d) { dictobj_modify(&x->ob, d ? d : x->dictionary); }

void dict_send(t_dictobj *x) {
    // What goes out is the name and not the contents; the receiver finds the dictionary through
    // the registry. A dictwrap may call this too, and nothing happens.
    if (is_dictwrap(x) || !x->outlet[0] || !x->name) return;
    atom a;
    atom_setsym(&a, x->name);
    outlet_anything(x->outlet[0], dsyms().dictionary, 1, &a);
}

void dict_clear(t_dictobj *x) {
    if (!x->dictionary) return;
    dictionary_clear(x->dictionary);
    dict_changed(x);
}

long dict_clone_from(t_dictobj *x, symbol *name, bool broadcast) {
    if (!name || !x->dictionary) return -1;
    // Catches the common mistake with a warning. The later pointer test covers the same dictionary
    // reached under another name and refuses quietly.
    if (name == x->name) {
        object_warn(&x->ob, "cannot clone dictionary '%s' to itself.", name->name);
        return -1;
    }
    // Holding a reference keeps the source alive while it is copied, even if its last box goes
    // away meanwhile; it is released whether or not the copy worked.
    t_dictionary *src = dictobj_findregistered_retain(name);
    if (!src) return -1;
    const long r = src == x->dictionary ? -1 : dictionary_clone_to_existing(src, x->dictionary, 0);
    dictobj_release(src);
    if (r == 0 && broadcast) dict_changed(x);
    return r;
}

// The first atom is the key path and the rest are values. "k" alone stores an empty symbol, "k 1"
// one typed entry, "k 1 2" an array, and "k[1] 5" replaces one element. On any path that fails to
// resolve nothing is changed or announced.
long dict_set(t_dictobj *x, long argc, atom *argv, bool create) {
    if (argc < 1 || !argv || !x->dictionary) return -1;
    t_dictionary *d2 = nullptr;
    symbol *key = nullptr;
    long index = -1;
    if (!resolve(x, argv, create, &d2, &key, &index)) return -1;
    // An element takes exactly one value, so the key and the value make two atoms.
    if (index >= 0 && argc != 2) {
        object_error(&x->ob, "wrong number of values for setting array member %s", key_text(argv));
        return -1;
    }
    if (argc == 1) {
        dictionary_appendsym(d2, key, dsyms().empty);
        dict_changed(x);
        return 0;
    }
    const long given = argc - 1;
    // Sized by the atoms given: this relies on the conversion not producing more atoms than it
    // reads. It may produce fewer, which is why n and not given decides the cases below.
    std::vector<atom> values(static_cast<std::size_t>(given));
    const long n = dictobj_convertatoms2(given, argv + 1, values.data());
    if (index >= 0) {
        const element_result r = set_element(d2, key, index, values[0]);
        // A stored object now belongs to the array; one that was not stored has no owner and is
        // freed here.
        if (r != element_result::stored) free_converted(n, values.data(), given, argv + 1);
        if (r == element_result::out_of_range) {
            // quiet hides the message, but the caller still sees -1.
            if (!x->quiet) object_error(&x->ob, "index out of range for key %s", key_text(argv));
            return -1;
        }
    } else if (n > 1) {
        dictionary_appendatoms(d2, key, n, values.data());
    } else if (n == 1 && !store_single(d2, key, values[0])) {
        object_error(&x->ob, "can't set key with this data type");
    }
    dict_changed(x);
    return 0;
}

long dict_append(t_dictobj *x, long argc, atom *argv) {
    if (argc < 1 || !argv || !x->dictionary) return -1;
    t_dictionary *d2 = nullptr;
    symbol *key = nullptr;
    long index = -1;  // read and ignored: "append list[2] 5" appends to list
    // Passes create as true, in contrast to a plain "set".
    if (!resolve(x, argv, true, &d2, &key, &index)) return -1;
    long oldc = 0;
    atom *oldv = nullptr;
    // An entry that exists but holds no atoms is treated like a missing one: the values are stored
    // by dict_set and not appended.
    if (dictionary_getatoms_ext(d2, key, 0, &oldc, &oldv) != 0 || oldc == 0) {
        std::vector<atom> args(argv, argv + argc);
        atom_setsym(args.data(), key);
        return dict_set(x, argc, args.data(), false);
    }
    const long given = argc - 1;
    // Has at least one slot even when no values follow the key; n is then 0 and nothing is added.
    std::vector<atom> values(static_cast<std::size_t>(given > 0 ? given : 1));
    const long n = given > 0 ? dictobj_convertatoms2(given, argv + 1, values.data()) : 0;
    object *arr = nullptr;
    // An existing array grows in place, so its elements stay where they are.
    if (dictionary_getatomarray(d2, key, &arr) == 0 && arr) {
        atomarray_appendatoms(reinterpret_cast<t_atomarray *>(arr), n, values.data());
    } else {
        // A single value turns into an array: with k holding 1, appending 2 3 gives oldc 1 and n
        // 2, and k becomes 1 2 3. The new atoms start at m, the number the conversion really gave,
        // so no gap is left.
        std::vector<atom> all(static_cast<std::size_t>(oldc + n));
        const long m = dictobj_convertatoms2(oldc, oldv, all.data());
        for (long i = 0; i < n; ++i) all[static_cast<std::size_t>(m + i)] = values[static_cast<std::size_t>(i)];
        dictionary_appendatoms(d2, key, m + n, all.data());
    }
    dict_changed(x);
    return 0;
}

long dict_parse(t_dictobj *x, long argc, atom *argv) {
    if (!x->dictionary) return -1;
    // Parsing goes into a temporary dictionary, so bad text leaves the current contents as they
    // were. The entries are then copied into the existing dictionary, which keeps the object that
    // other boxes share.
    t_dictionary *parsed = nullptr;
    if (dictobj_dictionaryfromatoms_extended(&parsed, nullptr, argc, argv) != 0 || !parsed) return -1;
    dictionary_clone_to_existing(parsed, x->dictionary, 0);
    object_free(parsed);
    dict_changed(x);
    return 0;
}

long dict_setparse(t_dictobj *x, long argc, atom *argv) {
    // At least a key and one atom of text are needed.
    if (argc < 2 || !argv || !x->dictionary) return -1;
    object *o = nullptr;
    // Everything after the key is parsed as one object and then handed to dict_set as a single
    // value, so it can also replace one element, as in "k[1]".
    if (dictobj_objectfromatoms_extended(&o, nullptr, argc - 1, argv + 1) != 0 || !o) return -1;
    atom args[2] = {argv[0], {}};
    atom_setobj(args + 1, o);
    const long r = dict_set(x, 2, args, false);  // stores a clone
    object_free(o);
    return r;
}

long dict_remove(t_dictobj *x, long argc, atom *argv) {
    if (argc < 1 || !argv || !x->dictionary) return -1;
    t_dictionary *d2 = nullptr;
    symbol *key = nullptr;
    long index = -1;
    if (!resolve(x, argv, false, &d2, &key, &index)) return -1;
    // The index goes along, so an index on the last segment concerns that element, while -1 means
    // the whole entry.
    const bool removed = dictionary_deleteentry_ex(d2, key, index) == 0;
    if (!removed) object_error(&x->ob, "failed to remove key named '%s'", key_text(argv));
    // With quiet on, a failed removal is announced as a change too; the return value still tells
    // success from failure.
    if (removed || x->quiet) dict_changed(x);
    return removed ? 0 : -1;
}

long dict_contains(t_dictobj *x, const atom *key) {
    if (!x->dictionary) return 0;
    t_dictionary *d2 = nullptr;
    symbol *k = nullptr;
    // A question about a key should not post errors when the answer is no, so the silence is on
    // whatever quiet says.
    silence s(1);
    // The index of the last segment is not asked for: the answer concerns the entry and not one of
    // its elements.
    if (dictobj_key_parse(&x->ob, x->dictionary, key, 0, &d2, &k, nullptr) != 0) return 0;
    atom a;
    return dictionary_getatom(d2, k, &a) == 0 ? 1 : 0;
}

long dict_getsize(t_dictobj *x, const atom *key) {
    long index = -1, ac = 0;
    atom *av = nullptr;
    const lookup found = key_value(x, key, 0, &index, &ac, &av);
    // Examples: an entry holding 1 2 3 has size 3, a number at an index has size 0, and a
    // dictionary with four entries at an index has size 4.
    if (found != lookup::found) return found == lookup::unresolved ? -1 : 0;
    if (index < 0) return ac;
    // Only a dictionary at the index has a size of its own.
    if (index >= ac || !of_class(av[index], "dictionary")) return 0;
    return static_cast<long>(dictionary_getentrycount(reinterpret_cast<t_dictionary *>(av[index].value.w_obj)));
}

long dict_gettype(t_dictobj *x, const atom *key, symbol **type) {
    long index = -1, ac = 0;
    atom *av = nullptr;
    // Read converting: a string value becomes a symbol for good.
    if (key_value(x, key, 1, &index, &ac, &av) != lookup::found || ac == 0) return -1;
    // With an index the element's type is given. Without one, several atoms are an "array", while
    // a single atom gives its own type, even if it is the sole element of an array.
    if (index >= 0) {
        if (index >= ac) return -1;
        *type = dictobj_atomtotype(av + index);
    } else {
        *type = ac == 1 ? dictobj_atomtotype(av) : gensym("array");
    }
    return 0;
}

long dict_getkeys(t_dictobj *x, bool sorted, long *count, symbol ***keys) {
    *count = 0;
    *keys = nullptr;
    if (!x->dictionary || dictionary_getkeys_ordered(x->dictionary, count, keys) != 0) return -1;
    // An empty dictionary counts as a failure, and the list is freed here. After 0 the caller has
    // at least one key and must free the list with dictionary_freekeys.
    if (*count == 0) {
        dictionary_freekeys(x->dictionary, 0, *keys);
        *keys = nullptr;
        return -1;
    }
    if (sorted) symbolarray_sort(*count, *keys);
    return 0;
}

long dict_getnames(bool unique_too, long *count, symbol ***names) {
    *count = 0;
    *names = nullptr;
    long n = 0;
    symbol **all = nullptr;
    // The registry hands over a block that is returned to the caller after filtering, to be freed
    // with sysmem_freeptr.
    if (object_register_getnames(dsyms().dictionary, &n, &all) != 0 || !all) return -1;
    // Filtering works in the same block: kept never passes i, so no name is overwritten before it
    // has been read. With four names of which one is generated, three move to the front and the
    // count is 3.
    long kept = 0;
    for (long i = 0; i < n; ++i)
        if (unique_too || !symbol_is_unique(all[i])) all[kept++] = all[i];
    if (kept == 0) {
        sysmem_freeptr(all);
        return -1;
    }
    symbolarray_sort(kept, all);
    *count = kept;
    *names = all;
    return 0;
}

void dict_import(t_dictobj *x, symbol *s, long argc, atom *argv, bool low) {
    // On the main thread the file is read before this returns. Elsewhere the call is queued, so
    // the dictionary still has its old contents on return; low chooses the low-priority queue.
    if (systhread_ismainthread())
        dictobj_doimport(&x->ob, s, argc, argv);
    else if (low)
        defer_low(x, as_method(deferred_import), s, static_cast<short>(argc), argv);
    else
        defer(x, as_method(deferred_import), s, static_cast<short>(argc), argv);
}

void dict_export(t_dictobj *x, symbol *s, long argc, atom *argv) {
    // Off the main thread an export goes to the low-priority queue without a choice, unlike an
    // import.
    if (systhread_ismainthread())
        dictobj_doexport(&x->ob, s, argc, argv);
    else
        defer_low(x, as_method(deferred_export), s, static_cast<short>(argc), argv);
}

void dict_writeagain(t_dictobj *x) {
    // The queued call comes back to this same method on the main thread and then passes this test.
    if (!systhread_ismainthread()) {
        defer(x, as_method(deferred_writeagain), nullptr, 0, nullptr);
        return;
    }
    // The remembered file is written again by its full path; with none, the empty argument list
    // leads to the save dialog.
    if (x->abspath) {
        atom a;
        atom_setsym(&a, x->abspath);
        dictobj_doexport(&x->ob, dsyms().write, 1, &a);
    } else {
        dictobj_doexport(&x->ob, dsyms().write, 0, nullptr);
    }
}

void dict_filechanged(t_dictobj *x, const char *name, t_path path) {
    // Without a remembered path it is rebuilt from what the watcher reported. If that fails there
    // is nothing to read, and after success abspath is set, so the atom below has a symbol.
    if (!x->abspath) {
        t_path p = path;
        if (!name || dictobj_cache_filepath(&x->ob, &p, name) != 0) {
            clear_cache(x);
            return;
        }
    }
    atom av[2];
    atom_setsym(av, x->abspath);
    atom_setlong(av + 1, 1);  // the watcher stays as it is
    // Two arguments are the signal to dictobj_doimport not to replace the watcher that is
    // reporting at this moment, and the selector keeps the path free of an added suffix.
    dict_import(x, dsyms().readabspath, 2, av, false);
}

// A "coll" is found by its name: the object bound to the symbol, answering
// "name" with that symbol. Its entries are walked with the direct call
// "coll_walk" (object, function, argument), which calls function (argument,
// atom count, key flags (1 integer key, 2 symbol key), integer key, symbol
// key, atoms) for each entry in order.
using coll_entry_fn = void (*)(void *arg, long count, long keyflags, t_atom_long ikey, symbol *skey, atom *atoms);

static object *find_coll(t_dictobj *x, symbol *name) {
    // A null name fails without a message; the other failures say why. The result is borrowed from
    // the symbol's binding.
    if (!name) return nullptr;
    auto *o = static_cast<object *>(name->binding);
    if (!o) {
        object_error(&x->ob, "%s is not an object reference", name->name);
        return nullptr;
    }
    // The binding could be some other kind of object, so it must answer to the same name before it
    // is used.
    if (object_isnogood(o) || object_attr_getsym(o, dsyms().name) != name) {
        object_error(&x->ob, "%s is not a valid coll reference", name->name);
        return nullptr;
    }
    return o;
}

static void pull_entry(void *arg, long count, long keyflags, t_atom_long ikey, symbol *skey, atom *atoms) {
    auto *d = static_cast<t_dictionary *>(arg);
    symbol *key = nullptr;
    // A symbol key wins if both flags are set. An integer key becomes text, so 7 is stored under
    // "7", and an entry with neither is skipped.
    if (keyflags & 2) {
        key = skey;
    } else if (keyflags & 1) {
        key = gensym(std::to_string(static_cast<long long>(ikey)).c_str());
    }
    if (!key) return;
    // The old entry goes first, so an entry of the "coll" without atoms leaves no stale value
    // under its key.
    dictionary_deleteentry(d, key);
    if (count == 1)
        store_single(d, key, atoms[0]);
    else if (count > 1)
        dictionary_appendatoms(d, key, count, atoms);
}

// The name travels in the symbol slot of the queued call, so no atoms are needed.
static void deferred_pull(t_dictobj *x, symbol *name, short, atom *) { dict_pull_from_coll(x, name); }
static void deferred_push(t_dictobj *x, symbol *name, short, atom *) { dict_push_to_coll(x, name); }

void dict_pull_from_coll(t_dictobj *x, symbol *name) {
    if (!systhread_ismainthread()) {
        defer(x, as_method(deferred_pull), name, 0, nullptr);
        return;
    }
    object *coll = find_coll(x, name);
    if (!coll || !x->dictionary) return;
    // Keys the "coll" does not mention stay in the dictionary, as the walk replaces entries one at
    // a time. An object without the call contributes nothing.
    if (zgetfn(coll, gensym("coll_walk"))) {
        // The typed constant makes the compiler check pull_entry against the expected signature
        // before the cast to void pointer hides it.
        const coll_entry_fn fn = pull_entry;
        object_method(coll, gensym("coll_walk"), reinterpret_cast<void *>(fn), x->dictionary);
    }
    dict_changed(x);
}

void dict_push_to_coll(t_dictobj *x, symbol *name) {
    if (!systhread_ismainthread()) {
        defer(x, as_method(deferred_push), name, 0, nullptr);
        return;
    }
    const dict_symbols &s = dsyms();
    // find_coll serves as a check here; its result is not used, as the messages go to a temporary
    // object.
    if (!find_coll(x, name) || !x->dictionary) return;
    atom args[2];
    atom_setsym(args, name);
    atom_setlong(args + 1, 1);
    // A temporary "coll" made with the same name receives the "store" messages and is freed at the
    // end.
    auto *temp = static_cast<object *>(object_new_typed(s.box, s.coll, 2, args));
    if (!temp) return;
    // The keys and atoms read below are the dictionary's own, so the lock is held until the last
    // of them has been used. There must be no return between here and the unlock.
    dictionary_transaction_lock(x->dictionary);
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(x->dictionary, &n, &keys);
    for (long i = 0; i < n; ++i) {
        long ac = 0;
        atom *av = nullptr;
        // An entry without atoms is not sent.
        if (dictionary_getatoms(x->dictionary, keys[i], &ac, &av) != 0 || ac == 0) continue;
        // Each message is the key and then the atoms: an entry a holding 1 2 becomes "store a 1
        // 2". A nested dictionary can't travel as an object and becomes the word "dictionary" with
        // its registered name, or the word alone if it has none.
        std::vector<atom> msg;
        msg.push_back({});
        atom_setsym(&msg.back(), keys[i]);
        for (long j = 0; j < ac; ++j) {
            if (of_class(av[j], "dictionary")) {
                // The atom is added first and then reached through back(), since growing the
                // vector may move it and spoil earlier pointers.
                msg.push_back({});
                atom_setsym(&msg.back(), s.dictionary);
                symbol *dname = dictobj_namefromptr(av[j].value.w_obj);
                if (dname && dname->name[0]) {
                    msg.push_back({});
                    atom_setsym(&msg.back(), dname);
                }
            } else {
                msg.push_back(av[j]);
            }
        }
        object_method_typed(temp, s.store, static_cast<long>(msg.size()), msg.data(), nullptr);
    }
    dictionary_freekeys(x->dictionary, n, keys);
    dictionary_transaction_unlock(x->dictionary);
    object_free(temp);
}

}  // namespace qor::formats

using namespace qor::formats;

extern "C" {

// Makes name and type agree. "x" with type 0 becomes "x.json" and JSON, "x.yml" with type 0 keeps
// its name and becomes YAML, and "x.json" with YAML becomes "x.json.yaml". The test is
// case-sensitive, so "x.JSON" gets a second suffix.
void dictobj_enforce_filesuffix(char *name, long size, t_fourcc *type) {
    if (!name || size <= 0 || !type) return;
    const char *dot = std::strrchr(name, '.');
    const std::string suffix = dot ? dot + 1 : "";
    if (suffix == "json") {
        if (*type == type_yaml)
            strncat_zero(name, ".yaml", size);
        else if (*type == 0)
            *type = type_json;
    } else if (suffix == "yaml" || suffix == "yml") {
        if (*type == type_json)
            strncat_zero(name, ".json", size);
        else if (*type == 0)
            *type = type_yaml;
    } else if (*type == type_json) {
        strncat_zero(name, ".json", size);
    } else if (*type == type_yaml) {
        strncat_zero(name, ".yaml", size);
    } else if (*type == 0) {
        *type = type_json;
        strncat_zero(name, ".json", size);
    }
}

short dictobj_cache_filepath(object *o, t_path *path, const char *name) {
    auto *x = reinterpret_cast<t_dictobj *>(o);
    if (!x || !path || !name) return -1;
    char abs[QOR_PATH_CHARS] = "";
    // A name that can't be turned into a full path clears the whole cache, so the "again" messages
    // don't go on using an earlier file.
    const short err = path_toabsolutesystempath(*path, name, abs);
    if (err != 0) {
        clear_cache(x);
        *path = 0;
        return err;
    }
    x->abspath = gensym(abs);
    // A path of 0 can mean that name carried its own folder. The folder is then looked up from the
    // full path and given back to the caller too; if that fails it stays 0.
    if (*path == 0) {
        char file[QOR_FILENAME_CHARS] = "";
        t_path found = 0;
        if (path_frompathname(abs, &found, file) == 0) *path = found;
    }
    x->path = *path;
    x->filename = gensym(name);
    return 0;
}

void dictobj_watch_begin(object *o, t_path path, const char *name) {
    auto *x = reinterpret_cast<t_dictobj *>(o);
    if (!x) return;
    // An object has at most one watcher, so the previous one is freed before the new one is made.
    // If none can be made the field is null, and the file is simply not watched.
    if (x->watcher) object_free(x->watcher);
    x->watcher = filewatcher_new(&x->ob, path, name);
    if (x->watcher) filewatcher_start(x->watcher);
}

long dictobj_doimport(object *o, symbol *s, long argc, atom *argv) {
    auto *x = reinterpret_cast<t_dictobj *>(o);
    if (!x) return -1;
    const dict_symbols &ds = dsyms();
    // The reading variants are announced as "read"; other selectors, such as "import", keep their
    // own word.
    symbol *selector = !s || reads_without_suffix(s) ? ds.read : s;
    symbol *used = ds.unknown;
    char name[QOR_PATH_CHARS] = "";
    t_path path = 0;
    t_fourcc type = 0;
    if (argc > 0 && argv && is_symbol(argv)) {
        const char *given = argv[0].value.w_sym->name;
        qor::kernel::copy_cut(name, given, std::strlen(given), sizeof name - 1);
        if (!s || !reads_without_suffix(s)) dictobj_enforce_filesuffix(name, sizeof name, &type);
        // locatefile_extended writes the type it finds into the same variable, so the type taken
        // from the suffix is kept and a YAML suffix wins afterwards. For selectors that skip the
        // suffix step, the located type decides.
        const t_fourcc wanted = type;
        if (locatefile_extended(name, &path, &type, nullptr, 0) != 0) {
            object_error(&x->ob, "file not found: %s", name);
            notify_file(x, selector, gensym(name), 0);
            return -1;
        }
        if (wanted == type_yaml) type = type_yaml;
    } else if (interface_open_dialog(name, &path, &type, nullptr, 0) != 0) {
        // A dialog that gives no file is reported as "<unknown>" with status 0.
        notify_file(x, selector, used, 0);
        return -1;
    }
    used = gensym(name);
    t_dictionary *read = nullptr;
    const long err = type == type_yaml ? dictionary_read_yaml(name, path, &read) : dictionary_read(name, path, &read);
    long status = 0;
    if (err != 0 || !read) {
        object_error(&x->ob, "cannot read dictionary: %ld", err);
        // A read may leave an object behind and still report an error; it has no other owner.
        if (read) object_free(read);
    } else {
        // The entries are copied into the existing dictionary instead of replacing the pointer,
        // because other boxes of the same name hold that very object.
        if (x->dictionary) dictionary_clone_to_existing(read, x->dictionary, 0);
        object_free(read);
        dict_changed(x);
        // dictobj_cache_filepath may change the path it is given, so it gets a copy and the
        // watcher is started with the path that was read.
        t_path cached = path;
        dictobj_cache_filepath(&x->ob, &cached, name);
        // dict_filechanged passes a second argument to keep the current watcher; a call with a
        // file name alone, or from the dialog, starts a new one.
        if (argc <= 1) dictobj_watch_begin(&x->ob, path, name);
        status = 1;
    }
    notify_file(x, selector, used, status);
    // A failure without an error code still gives a nonzero result.
    return status ? 0 : (err ? err : -1);
}

long dictobj_doexport(object *o, symbol *s, long argc, atom *argv) {
    auto *x = reinterpret_cast<t_dictobj *>(o);
    if (!x) return -1;
    const dict_symbols &ds = dsyms();
    symbol *selector = s ? s : ds.write;
    char name[QOR_PATH_CHARS] = "";
    t_path path = 0;
    t_fourcc type = 0;
    // An empty name counts as no name and opens the dialog.
    if (argc > 0 && argv && is_symbol(argv) && argv[0].value.w_sym->name[0]) {
        const char *given = argv[0].value.w_sym->name;
        char file[QOR_PATH_CHARS] = "";
        // A file that is still to be made is named by its folder and name.
        if (path_frompotentialpathname(given, &path, file) == 0 && file[0]) {
            // Cut to the length of a file name, as the folder is already held by path.
            qor::kernel::copy_cut(name, file, std::strlen(file), QOR_FILENAME_CHARS - 1);
        } else {
            // If the text can't be split into folder and name it is used whole, with no folder.
            path = 0;
            qor::kernel::copy_cut(name, given, std::strlen(given), sizeof name - 1);
        }
    } else {
        const t_fourcc types[] = {type_dict, type_json, type_yaml};
        interface_saveas_promptset("Export as file...");
        const short r = interface_saveasdialog_extended(name, &path, &type, types, 3);
        if (r != 0) {
            // A dialog that ends without a file is announced as failed, and the remembered file is
            // left in place.
            notify_file(x, selector, ds.unknown, 0);
            return r;
        }
    }
    // Done after both ways of getting a name, so that the suffix and the writer chosen below
    // agree.
    dictobj_enforce_filesuffix(name, QOR_FILENAME_CHARS, &type);
    const long err = type == type_yaml ? dictionary_write_yaml(x->dictionary, name, path)
                                       : dictionary_write(x->dictionary, name, path);
    // The old file is forgotten even if the write failed; "writeagain" then asks for a file
    // instead of overwriting the earlier one.
    clear_cache(x);
    long status = 0;
    if (err == 0) {
        t_path cached = path;
        // Watching starts after a successful write and uses the folder found while caching, which
        // may differ from path when that was 0.
        if (dictobj_cache_filepath(&x->ob, &cached, name) == 0) dictobj_watch_begin(&x->ob, cached, name);
        status = 1;
    }
    notify_file(x, selector, gensym(name), status);
    return err;
}

void dictobj_initclass(void) {
    static std::once_flag once;
    // Repeated calls, also from several threads, set the classes up once. The two are handled
    // separately, so a failure of one does not stop the other.
    std::call_once(once, [] {
        qorclass *c = make_dict_class();
        qorclass *w = make_dictwrap_class();
        if (c) {
            // The pointer is set before registration and taken back if that fails, so it can't be
            // left pointing at a freed class.
            g_dict = c;
            run_class_registration(c);
            if (class_register(dsyms().box, c) != 0) {
                class_free(c);
                g_dict = nullptr;
            }
        }
        if (w) {
            g_dictwrap = w;
            // Registered apart from the boxes, under "nobox".
            if (class_register(dsyms().nobox, w) != 0) {
                class_free(w);
                g_dictwrap = nullptr;
            }
        }
    });
}

}  // extern "C"
