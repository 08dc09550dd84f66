// The preferences store: preferences are attributes of the application
// receiver "qor". This file defines them, reads "qorpreferences.qorpref" at
// start-up, writes the whole file again (once per event) whenever a saved
// preference changes, feeds the support information and tells clients of
// reads and saves.
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/paths/file_ops.h"
#include "files/preferences/preferences.h"
#include "files/paths/standard_folders.h"
#include "kernel/model/attributes.h"
#include "qor/qor_sysinfo.h"
#include "kernel/model/obex.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::files {
namespace {

constexpr const char *kPrefsFile = "qorpreferences.qorpref";

// Keys of old files that no version reads any more: dropped on the next save.
constexpr const char *kObsoleteKeys[] = {"fallback_fontname", "objectpalette_bgcolor", "setmixerasyncmode",
                                         "politeautocompletion"};

// Null until preferences_setclass is called; until then preferences_class falls back to the class
// of the object bound to "qor".
qorclass *g_class = nullptr;
// The file as read at start-up and its "preferences" dictionary, kept until
// shut-down.
t_dictionary *g_filedict = nullptr;
// Points inside g_filedict and is freed with it, so the two are set and cleared together. It keeps
// the values as they were read; later changes of a preference do not reach it.
t_dictionary *g_prefsdict = nullptr;
std::vector<preferences_client> g_clients;

// What an on/off preference mirrors: its variable and its notifier.
struct option_binding {
    char *variable = nullptr;
    option_notify_fn notify = nullptr;
};
std::mutex g_options_lock;
// Keyed by the attribute object, not by its name, so attributes of the same name in different
// classes have separate variables and notifiers.
std::unordered_map<object *, option_binding> g_options;

// Returns a copy, so the lock is released before the caller writes the variable or runs the
// notifier. A notifier may therefore define or set other options without blocking on this mutex,
// which is not recursive. An unknown attribute gives a binding with both pointers null.
option_binding binding_of(object *attr) {
    std::lock_guard<std::mutex> g(g_options_lock);
    auto it = g_options.find(attr);
    return it == g_options.end() ? option_binding{} : it->second;
}

// --- The watcher: one coalesced save after the event that changed things ------

struct t_prefwatcher {
    // The object header has to stay the first member, because the result of object_alloc is cast
    // straight to this struct.
    object ob;
    void *qelem;
};

qorclass *g_watcher_class = nullptr;
t_prefwatcher *g_watcher = nullptr;

void watcher_qfn(t_prefwatcher *) {
    preferences_savenow();
    preferences_updatesupportinfo();
}

// The modified attribute itself arrives as data. Only one whose "save" attribute is set schedules
// a write, so changing an unsaved preference leaves the file alone. The write is merely queued
// here: ten changes within one event end in a single run of watcher_qfn.
void watcher_notify(t_prefwatcher *x, symbol *, symbol *msg, void *, void *data) {
    if (msg != gensym("attr_modified") || !data) return;
    auto *attr = static_cast<object *>(data);
    if (object_attr_getlong(attr, gensym("save"))) qelem_set(x->qelem);
}

void watcher_free(t_prefwatcher *x) {
    // Detaching comes first, so that no notification can arrive once the qelem is gone. A save
    // still queued is dropped with the qelem, which is why preferences_shutdown saves by itself
    // after freeing the watcher.
    if (object *r = preferences_receiver()) object_detach_byptr(x, r);
    if (x->qelem) qelem_free(x->qelem);
    x->qelem = nullptr;
}

t_prefwatcher *watcher_new() {
    if (!g_watcher_class) {
        g_watcher_class = class_new("preferences_watcher", nullptr, qor::kernel::as_method(watcher_free),
                                    sizeof(t_prefwatcher), nullptr, 0);
        class_addmethod(g_watcher_class, qor::kernel::as_method(watcher_notify), "notify", ARG_DIRECT, 0);
        class_register(gensym("nobox"), g_watcher_class);
    }
    auto *x = static_cast<t_prefwatcher *>(object_alloc(g_watcher_class));
    if (!x) return nullptr;
    // The qelem is made before the watcher is attached, because watcher_notify uses it as soon as
    // notifications can arrive.
    x->qelem = qelem_new(x, qor::kernel::as_method(watcher_qfn));
    if (object *r = preferences_receiver()) object_attach_byptr(x, r);
    return x;
}

bool saving_disabled() {
    const int flags = qor_target_flags_get();
    return (flags & QOR_TARGET_QTX) || (flags & QOR_TARGET_EDITOR_NODB);
}

void tell_clients(long event, t_path settings) {
    // Works on a copy of the list, since a client may add another one while it is being called,
    // and that could move the vector's storage under the loop. A client added this way hears of
    // the next event, not of this one. Event 1 follows the start-up read, event 2 a save.
    std::vector<preferences_client> clients = g_clients;
    for (preferences_client fn : clients) fn(event, settings);
}

// A placeholder keeps a copy of its value of its own, in its extension: a
// value read from a file may be a dictionary or an array inside the file's
// dictionary, which goes once the file has been read (or the next one is).
symbol *held_value_key() {
    static symbol *const s = gensym("preferences_heldvalue");
    return s;
}

t_qor_err placeholder_set(object *, object *attr, long ac, atom *av) {
    t_atomarray *given = atomarray_newflags(ac > 0 && av ? ac : 0, av, 0);  // shares the objects
    t_atomarray *copy = given ? atomarray_clone(given) : nullptr;           // clones them
    if (given) object_free(given);
    if (!copy) return -4;
    // From here on the copy owns its cloned objects, so replacing or freeing the held array frees
    // them too. The temporary array above was made with flags 0 and leaves the caller's objects
    // alone when it goes.
    atomarray_flags(copy, ATOMARRAY_FLAG_FREECHILDREN);
    object_obex_store(attr, held_value_key(), reinterpret_cast<object *>(copy));  // frees the copy held before
    return 0;
}

// With nothing held, it returns 0 and touches neither ac nor av, so callers must start them at 0
// and null. The atoms are copied flat: a dictionary or array among them still belongs to the held
// array, and the caller frees only the atom memory.
t_qor_err placeholder_get(object *, object *attr, long *ac, atom **av) {
    object *held = nullptr;
    long n = 0;
    atom *atoms = nullptr;
    if (object_obex_lookup(attr, held_value_key(), &held) != 0 || !held) return 0;
    atomarray_getatoms(reinterpret_cast<t_atomarray *>(held), &n, &atoms);
    if (n <= 0 || !atoms) return 0;
    if (t_qor_err r = preferences_answer(n, ac, av)) return r;
    std::memcpy(*av, atoms, static_cast<size_t>(n) * sizeof(atom));
    return 0;
}

// A hidden, saved placeholder for a value whose preference nobody defined yet.
object *placeholder(const char *name) {
    // Marking it saved is what carries an unknown key of the file through the next save, since
    // saving writes attributes and not the old dictionary. The type "atom" lets it hold whatever
    // the file has. The attribute is not attached yet: the caller adds it to a class or to an
    // object.
    object *attr = attribute_new(name, gensym("atom"), 0, as_attr_method(placeholder_get),
                                 as_attr_method(placeholder_set));
    if (!attr) return nullptr;
    preferences_set_attrattr_long(attr, "save", 1);
    preferences_set_attrattr_long(attr, "invisible", 1);
    return attr;
}

// A name the prototype lacks counts as different, and so does a different number of atoms, so in
// both cases the value is written. The prototype's atoms are borrowed from its dictionary, while
// the object's are allocated by the getter, because vv starts null, and are freed here.
bool same_as_prototype(t_dictionary *proto, symbol *name, object *x) {
    if (!proto) return false;
    long pc = 0, vc = 0;
    atom *pv = nullptr, *vv = nullptr;
    if (dictionary_getatoms(proto, name, &pc, &pv) != 0) return false;
    bool same = false;
    if (object_attr_getvalueof(x, name, &vc, &vv) == 0 && vc == pc) {
        same = true;
        for (long i = 0; i < vc && same; ++i) same = atom_equal(&pv[i], &vv[i]);
    }
    if (vv) sysmem_freeptr(vv);
    return same;
}

}  // namespace

qorclass *preferences_class() {
    if (g_class) return g_class;
    object *r = preferences_receiver();
    return r ? object_class(r) : nullptr;
}

void preferences_setclass(qorclass *c) { g_class = c; }

object *preferences_receiver() {
    void *b = gensym("qor")->binding;
    return b && qor::kernel::is_object(b) ? static_cast<object *>(b) : nullptr;
}

// On entry *ac is the room the caller has, on return the number of atoms. With n = 1, a buffer of
// 4 atoms is used as it is and *ac becomes 1; with *ac = 0 or a null *av, new cleared memory is
// returned, which the caller frees with sysmem_freeptr.
t_qor_err preferences_answer(long n, long *ac, atom **av) {
    if (!ac || !av) return -2;
    if (*ac >= n && *av) {
        *ac = n;
        return 0;
    }
    *av = static_cast<atom *>(static_cast<void *>(sysmem_newptrclear(n * static_cast<long>(sizeof(atom)))));
    *ac = *av ? n : 0;
    return *av ? 0 : -4;
}

void preferences_set_attrattr(object *attr, const char *name, const char *type, long ac, atom *av) {
    if (!attr) return;
    // An attribute attribute that exists only gets the new value; the type passed in counts just
    // when it has to be created.
    if (object_attr_get(attr, gensym(name))) {
        object_attr_setvalueof(attr, gensym(name), ac, av);
        return;
    }
    if (object *aa = attribute_new_atoms(name, gensym(type), 0, ac, av)) object_addattr(attr, aa);
}

void preferences_set_attrattr_sym(object *attr, const char *name, symbol *value) {
    atom a;
    atom_setsym(&a, value);
    preferences_set_attrattr(attr, name, "symbol", 1, &a);
}

void preferences_set_attrattr_long(object *attr, const char *name, t_atom_long value) {
    atom a;
    atom_setlong(&a, value);
    preferences_set_attrattr(attr, name, "long", 1, &a);
}

// The attribute must already belong to the class, otherwise nothing happens. Null arguments leave
// what is there, so a second definition can add a label or a notifier without wiping the category
// set by the first.
void preferences_addattrattrs(qorclass *c, const char *name, const char *label, const char *category,
                              const char *style, char *variable, method notify, long flags) {
    object *attr = c && name ? class_attr_get(c, gensym(name)) : nullptr;
    if (!attr) return;
    if (category) preferences_set_attrattr_sym(attr, "category", gensym(str_tr(category)));
    if (label) preferences_set_attrattr_sym(attr, "label", gensym(mayquote(str_tr(label))));
    if (style) preferences_set_attrattr_sym(attr, "style", gensym(style));
    if (variable || notify) {
        std::lock_guard<std::mutex> g(g_options_lock);
        // Filled in part by part: a later call with only a notifier keeps the variable bound
        // before.
        option_binding &b = g_options[attr];
        if (variable) b.variable = variable;
        if (notify) b.notify = qor::kernel::fn_cast<option_notify_fn>(notify);
    }
    if (variable) {
        atom a;
        atom_setobj(&a, variable);
        preferences_set_attrattr(attr, "optionpointer", "pointer", 1, &a);
    }
    if (notify) {
        atom a;
        atom_setobj(&a, reinterpret_cast<void *>(notify));
        preferences_set_attrattr(attr, "notifier", "pointer", 1, &a);
    }
    if (flags & PREFERENCES_FLAG_INVISIBLE)
        preferences_set_attrattr_long(attr, "invisible", 1);
    else if (object_attr_get(attr, gensym("invisible")))
        preferences_set_attrattr_long(attr, "invisible", 0);  // a placeholder, now properly defined
    if (!(flags & PREFERENCES_FLAG_DONTSAVE)) preferences_set_attrattr_long(attr, "save", 1);
    if (flags & PREFERENCES_FLAG_NOSUPPORTINFO) preferences_set_attrattr_long(attr, "excludefromsupportinfo", 1);
}

t_qor_err preferences_attr_getoption(object *, object *attr, long *ac, atom **av) {
    option_binding b = binding_of(attr);
    if (!b.variable) return 0;
    if (t_qor_err r = preferences_answer(1, ac, av)) return r;
    atom_setlong(*av, *b.variable);
    return 0;
}

// The value is cut to one char: 1 stays 1, 256 becomes 0, and 200 reaches the notifier as -56. The
// cast through signed char gives the notifier the same number on platforms where plain char is
// unsigned. The notifier runs after the variable is written, even when the value did not change.
t_qor_err preferences_attr_setoption(object *, object *attr, long ac, atom *av) {
    option_binding b = binding_of(attr);
    if (!b.variable || ac < 1 || !av) return 0;
    *b.variable = static_cast<char>(atom_getlong(av));
    if (b.notify) b.notify(attr, static_cast<long>(static_cast<signed char>(*b.variable)));
    return 0;
}

long preferences_restore(object *x, const char *filename, const char *key, t_path path, t_dictionary **file,
                         t_dictionary **sub) {
    // Cleared before any check, so a failed call leaves null pointers. On success sub lies inside
    // the file's dictionary, so a caller that wants to keep it must take file as well and free
    // only file.
    if (file) *file = nullptr;
    if (sub) *sub = nullptr;
    if (!x || !filename || !key) return -1;
    t_dictionary *d = nullptr;
    if (dictionary_read(filename, path, &d) != 0 || !d) return -1;
    object *inner = nullptr;
    if (dictionary_getdictionary(d, gensym(key), &inner) != 0 || !inner) {
        object_free(d);
        return -1;
    }
    auto *s = reinterpret_cast<t_dictionary *>(inner);
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(s, &n, &keys);
    const bool receiver = object_class(x) == preferences_class();
    for (long i = 0; i < n; ++i) {
        symbol *k = keys[i];
        bool obsolete = false;
        for (const char *o : kObsoleteKeys) obsolete = obsolete || std::strcmp(k->name, o) == 0;
        // A skipped key gets neither a placeholder nor a value, and as saving goes by attributes,
        // it is gone from the next file written.
        if (obsolete) continue;
        // For the receiver the placeholder goes into the class, where a later preferences_define
        // looks for the name and turns it into the real preference. For another object it is added
        // to that object alone, so the rest of its class stays unchanged.
        if (receiver && !class_attr_get(object_class(x), k)) {
            if (object *attr = placeholder(k->name)) class_addattr(object_class(x), attr);
        } else if (!receiver && !object_attr_get(x, k)) {
            if (object *attr = placeholder(k->name)) object_addattr(x, attr);
        }
        // Sets the value through the attribute's setter, so the attribute has to exist by now.
        // Placeholders clone what they are given, which lets the file's dictionary be freed later.
        dictionary_getattribute(s, k, k, x);
    }
    if (keys) dictionary_freekeys(s, n, keys);
    if (file) *file = d;
    if (sub) *sub = s;
    if (!file) object_free(d);
    return 0;
}

t_dictionary *preferences_savetodictionary(object *x, long filter) {
    // A null object yields an empty dictionary, not null. Filter 0 takes the saved attributes; 6
    // is 2 + 4, the saved ones that differ from the prototype and are not excluded from the
    // support information. The flag PREFERENCES_FLAG_DONTSAVE only withholds "save" and does not
    // set "dontsave", so filter 1 still includes such a preference.
    t_dictionary *d = dictionary_new();
    if (!x || !d) return d;
    long n = 0;
    symbol **names = nullptr;
    object_attr_getnames(x, &n, &names);
    // The class's own prototype: kept by the class, never freed here.
    t_dictionary *proto = (filter & 2) ? dictionary_prototypefromclass(object_class(x)) : nullptr;
    for (long i = 0; i < n; ++i) {
        symbol *name = names[i];
        object *attr = object_attr_get(x, name);
        if (!attr) continue;
        if (object_attr_getlong(attr, gensym("dontsave"))) continue;
        if (!(filter & 1)) {
            if (!object_attr_getlong(attr, gensym("save"))) continue;
            if ((filter & 4) && object_attr_getlong(attr, gensym("excludefromsupportinfo"))) continue;
        }
        if ((filter & 2) && same_as_prototype(proto, name, x)) continue;
        dictionary_appendattribute(d, name, name, x);
    }
    if (names) sysmem_freeptr(names);
    return d;
}

// The JSON text of {key: inner}; the inner dictionary is taken over.
static long text_under_key(const char *key, t_dictionary *inner, t_handle *handle) {
    t_dictionary *outer = dictionary_new();
    // From here the outer dictionary owns the inner one, and freeing the outer at the end releases
    // both, whether or not the writing worked.
    dictionary_appenddictionary(outer, gensym(key), reinterpret_cast<object *>(inner));
    t_jsonwriter *writer = jsonwriter_new();
    long r = jsonwriter_writedictionary(writer, outer);
    if (r == 0) r = jsonwriter_getoutput(writer, handle);
    // Parts the text from the writer before the writer is freed, so that the handle stays valid
    // for the caller, who frees it.
    jsonwriter_detachoutput(writer, 1);
    object_free(writer);
    object_free(outer);
    return r;
}

long preferences_savetohandle(object *x, const char *key, t_handle *handle, long filter) {
    if (handle) *handle = nullptr;
    if (!x || !key || !handle) return -1;
    return text_under_key(key, preferences_savetodictionary(x, filter), handle);
}

// A settings file that is there but could not be read (cut short, edited by
// hand, not JSON at all) would be replaced by the next save: it is told on
// the console and moved aside first, as "<name>.unreadable", so that what the
// user had can still be looked at or mended. Where the settings are never
// saved the file is only told of and stays as it is.
void preferences_set_aside_unreadable(t_path settings, const char *name) {
    if (!settings || !name || !path_exists(settings, name)) return;
    if (saving_disabled()) {
        object_error(nullptr, "%s could not be read: its settings start from their defaults", name);
        return;
    }
    const std::string aside = std::string(name) + ".unreadable";
    // An older set-aside file is removed first to free the name for the rename. If the rename
    // fails, the message leaves out the new name, because the file is still under its old one.
    if (path_exists(settings, aside.c_str())) path_deletefile(aside.c_str(), settings);
    if (path_renamefile(name, settings, aside.c_str()) == 0)
        object_error(nullptr, "%s could not be read: its settings start from their defaults, the file is kept as %s",
                     name, aside.c_str());
    else
        object_error(nullptr, "%s could not be read: its settings start from their defaults", name);
}

}  // namespace qor::files

using namespace qor::files;

namespace {

// Without always_new an attribute of that name is reused: usually a placeholder made while reading
// the file, whose value then moves over to the real setter. With always_new, or when the name is
// not there, a fresh attribute is added and no value is transferred.
object *define_on(qorclass *c, bool always_new, const char *name, const char *type, const char *label,
                  const char *style, const char *category, long attrflags, method get, method set, long flags) {
    if (!c || !name) return nullptr;
    symbol *s = gensym(name);
    object *attr = always_new ? nullptr : class_attr_get(c, s);
    if (!attr) {
        attr = attribute_new(name, gensym(type ? type : "atom"), attrflags, get, set);
        if (!attr || class_addattr(c, attr) != 0) return nullptr;
        preferences_addattrattrs(c, name, label, category, style, nullptr, nullptr, flags);
        return attr;
    }
    preferences_addattrattrs(c, name, label, category, style, nullptr, nullptr, flags);
    qor::kernel::attr_common *a = qor::kernel::own_attr(attr);
    if (set) {
        // The value held so far (from the file, say) goes to the new setter.
        if (object *x = preferences_receiver()) {
            long ac = 0;
            atom *av = nullptr;
            // Reads through the old getter, so this must happen before the getter is replaced
            // below; the new one would answer from its own storage instead of with the value from
            // the file.
            object_attr_getvalueof(x, s, &ac, &av);
            if (ac > 0 && av) qor::kernel::fn_cast<attr_set_fn>(set)(x, attr, ac, av);
            if (av) sysmem_freeptr(av);
        }
        if (a) a->setter = set;
    }
    if (get && a) a->getter = get;
    return attr;
}

object *defineoption_on(qorclass *c, bool always_new, const char *name, const char *label, const char *category,
                        char *variable, method notify, long flags) {
    if (!c || !name) return nullptr;
    method get = variable ? as_attr_method(preferences_attr_getoption) : nullptr;
    method set = variable ? as_attr_method(preferences_attr_setoption) : nullptr;
    object *attr = always_new ? nullptr : class_attr_get(c, gensym(name));
    if (!attr) {
        attr = attribute_new(name, gensym("char"), 0, get, set);
        if (!attr || class_addattr(c, attr) != 0) return nullptr;
        preferences_addattrattrs(c, name, label, category, "onoff", variable, notify, flags);
        return attr;
    }
    // Must precede the value transfer below, because preferences_attr_setoption finds the variable
    // and the notifier through the binding stored here.
    preferences_addattrattrs(c, name, label, category, "onoff", variable, notify, flags);
    qor::kernel::attr_common *a = qor::kernel::own_attr(attr);
    // A setter that is already in place means the option was bound before, so the value is not
    // replayed. Otherwise, if the file held 1, the placeholder's 1 is written to the variable and
    // the notifier called with 1 during the definition. If the file lacked the key, there is no
    // attribute yet, this branch is not reached and the variable keeps its initial value.
    if (variable && a && a->setter != set) {
        // The value held so far reaches the variable and the notifier.
        if (object *x = preferences_receiver()) {
            long ac = 0;
            atom *av = nullptr;
            object_attr_getvalueof(x, gensym(name), &ac, &av);
            if (ac > 0 && av) preferences_attr_setoption(x, attr, ac, av);
            if (av) sysmem_freeptr(av);
        }
        a->getter = get;
        a->setter = set;
    }
    return attr;
}

}  // namespace

extern "C" {

object *preferences_define(const char *name, const char *type, const char *label, const char *style,
                           const char *category, long attrflags, method get, method set, long flags) {
    return define_on(preferences_class(), false, name, type, label, style, category, attrflags, get, set, flags);
}

object *preferences_defineoption(const char *name, const char *label, const char *category, char *variable,
                                 method notify, long flags) {
    return defineoption_on(preferences_class(), false, name, label, category, variable, notify, flags);
}

object *preferences_class_define(qorclass *c, const char *name, const char *type, const char *label,
                                 const char *style, const char *category, long attrflags, method get, method set,
                                 long flags) {
    return define_on(c, true, name, type, label, style, category, attrflags, get, set, flags);
}

object *preferences_class_defineoption(qorclass *c, const char *name, const char *label, const char *category,
                                       char *variable, method notify, long flags) {
    return defineoption_on(c, true, name, label, category, variable, notify, flags);
}

t_atom_long preferences_getlong(const char *name) {
    return name ? object_attr_getlong(preferences_receiver(), gensym(name)) : 0;
}
t_qor_err preferences_setlong(const char *name, t_atom_long value) {
    return name ? object_attr_setlong(preferences_receiver(), gensym(name), value) : -1;
}
char preferences_getchar(const char *name) {
    return name ? object_attr_getchar(preferences_receiver(), gensym(name)) : 0;
}
t_qor_err preferences_setchar(const char *name, char value) {
    // The cast passes a negative char as 0 to 255: -1 goes in as 255, and an option bound to a
    // variable narrows it back to -1.
    return name ? object_attr_setchar(preferences_receiver(), gensym(name), static_cast<unsigned char>(value)) : -1;
}
t_qor_err preferences_getatoms(const char *name, long *count, atom **atoms) {
    return name ? object_attr_getvalueof(preferences_receiver(), gensym(name), count, atoms) : -1;
}
t_qor_err preferences_setatoms(const char *name, long count, atom *atoms) {
    return name ? object_attr_setvalueof(preferences_receiver(), gensym(name), count, atoms) : -1;
}

t_qor_err preferences_setsym(const char *name, symbol *value) {
    return name && value ? object_attr_setsym(preferences_receiver(), gensym(name), value) : -1;
}
symbol *preferences_getsym(const char *name) {
    symbol *value = name ? object_attr_getsym(preferences_receiver(), gensym(name)) : nullptr;
    return value ? value : gensym("");
}

// Answers from the file as read at start-up, not from the live attributes, so it also finds keys
// nobody has defined but misses later changes. It gives -1 before preferences_startup, after
// preferences_shutdown and when the file could not be restored.
long preferences_getatomforkey(const char *key, atom *value) {
    if (!g_prefsdict || !key || !value) return -1;
    return dictionary_getatom(g_prefsdict, gensym(key), value);
}

long preferences_writedictionary(t_dictionary *d, const char *filename) {
    // Reports success although nothing is written, so callers need no special case for the editor
    // that does not save.
    if (qor_target_flags_get() & QOR_TARGET_EDITOR_NODB) return 0;
    t_path settings = 0;
    if (short e = preferences_path(nullptr, 1, &settings)) return e;
    return dictionary_write(d, filename, settings);
}

long preferences_readdictionary(const char *filename, t_dictionary **d) {
    t_path settings = 0;
    if (short e = preferences_path(nullptr, 1, &settings)) return e;
    return dictionary_read(filename, settings, d);
}

void preferences_addclient(preferences_client fn) {
    if (fn) g_clients.push_back(fn);
}

void preferences_preload(void) {
    t_path settings = 0;
    if (preferences_path(nullptr, 0, &settings) != 0 || !settings) return;
    t_dictionary *d = nullptr;
    if (dictionary_read(kPrefsFile, settings, &d) != 0 || !d) return;
    object *inner = nullptr;
    if (dictionary_getdictionary(d, gensym("preferences"), &inner) == 0 && inner) {
        // The embedded browser and the colour themes read these before the
        // rest of the preferences exist; neither is part of this program yet.
        (void)inner;
    }
    object_free(d);
}

void preferences_startup(void) {
    t_path settings = 0;
    if (preferences_path(nullptr, 1, &settings) != 0 || !settings) return;
    object *x = preferences_receiver();
    if (!x) return;
    // A repeated start-up replaces the earlier file; placeholders are unaffected, as they hold
    // clones of their values.
    if (g_filedict) object_free(g_filedict);
    g_filedict = g_prefsdict = nullptr;
    // Also fails when there is simply no file yet, as on a first run; then the defaults apply and
    // there is nothing to set aside.
    if (preferences_restore(x, kPrefsFile, "preferences", settings, &g_filedict, &g_prefsdict) != 0) {
        preferences_defaults();
        qor::files::preferences_set_aside_unreadable(settings, kPrefsFile);
    }
    tell_clients(1, settings);
    // Created last, so that on the first start-up neither the values just read nor the defaults
    // count as changes and cause a save.
    if (!g_watcher) g_watcher = watcher_new();
}

// Whether the preferences file already holds these preferences with their
// values and nothing else. The members' order follows the attribute table,
// which differs from run to run; a file that differs only in order is not
// written again (every quit saves).
static bool file_holds(t_path settings, t_dictionary *now) {
    t_dictionary *file = nullptr;
    // Compares with the file on disk instead of g_filedict, which goes stale after the first save.
    // A missing or unreadable file counts as different, so it gets written.
    if (dictionary_read(kPrefsFile, settings, &file) != 0 || !file) return false;
    object *held = nullptr;
    const bool same = dictionary_getdictionary(file, gensym("preferences"), &held) == 0 && held &&
                      dictionary_compare(reinterpret_cast<t_dictionary *>(held), now, 0) == 0;
    object_free(file);
    return same;
}

// Where saving is disabled, this returns 0 without telling the clients. When the file already
// holds the same values, nothing is written but the clients are still told of a save.
long preferences_savenow(void) {
    if (saving_disabled()) return 0;
    t_path settings = 0;
    if (preferences_path(nullptr, 1, &settings) != 0 || !settings) return -1;
    object *x = preferences_receiver();
    if (!x) return -1;
    t_dictionary *now = preferences_savetodictionary(x, 0);
    long error = now ? 0 : -1;
    if (now && file_holds(settings, now)) {
        object_free(now);
    } else if (now) {
        t_handle text = nullptr;
        // Takes over the dictionary even when it fails, so only the branch above frees it.
        error = text_under_key("preferences", now, &text);
        if (error == 0 && !text) error = -1;
        if (error == 0) error = path_savetext(settings, kPrefsFile, text, TEXT_LB_NATIVE);
        if (text) sysmem_freehandle(text);
    }
    if (error) {
        object_error(nullptr, "error %d writing %s", static_cast<int>(error), kPrefsFile);
        return error;
    }
    tell_clients(2, settings);
    return 0;
}

void preferences_updatesupportinfo(void) {
    void *b = gensym("#qor:supportinfo")->binding;
    if (!b || !qor::kernel::is_object(b) || object_classname(b) != gensym("dictionary")) return;
    object *x = preferences_receiver();
    if (!x) return;
    // Filter 6 keeps the report to values that differ from the prototype and are not excluded. The
    // new dictionary is handed over to the support information, so it is not freed here.
    t_dictionary *d = preferences_savetodictionary(x, 6);
    dictionary_appenddictionary(static_cast<t_dictionary *>(b), gensym("preferences"), reinterpret_cast<object *>(d));
}

void preferences_shutdown(void) {
    // Goes before the save, so that a preference changed by a client during that save cannot queue
    // another one. The direct call then covers any save that was still pending.
    if (g_watcher) object_free(g_watcher);
    g_watcher = nullptr;
    preferences_savenow();
    if (g_filedict) object_free(g_filedict);
    g_filedict = g_prefsdict = nullptr;
}

// --- Fonts and patcher coordinates ---------------------------------------------

symbol *preferences_getdefaultfontname(void) { return gensym("Arial"); }
symbol *preferences_getsystemfontname(void) { return gensym("Lato Regular"); }

symbol *preferences_getsystemfontname_style(long bold, long italic) {
    // The combined case has to be tested first, or bold alone would catch it. Only the value 1
    // switches a style on; 2, for instance, counts as off.
    if (bold == 1 && italic == 1) return gensym("Lato Heavy Italic");
    if (bold == 1) return gensym("Lato Heavy");
    if (italic == 1) return gensym("Lato Italic");
    return gensym("Lato Regular");
}

double preferences_getdefaultfontsize(void) { return 12.0; }

long preferences_getdefaultjpatcherintegercoordinates(void) {
    // Reads the live preference on each call, so a change takes effect at once; a value other than
    // 0 is reported as 1.
    return preferences_getchar("snaptopixelbydefault") != 0 ? 1 : 0;
}

}  // extern "C"
