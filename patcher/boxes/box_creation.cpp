// Putting boxes into a patcher: the "newobject" entry with its forms for
// code, the legacy box messages, the paste offset and the new-objects log.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "files/paths/standard_folders.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"

namespace qor::patcher {
object *jpatcher_vis_imp(object *p, long);
}

using namespace qor::patcher;

namespace {

// The box behind an object of the patcher, or null when the object is not one
// of its boxes. Only the pointer is compared until it is known to be a box.
t_jbox *box_of(object *p, object *o) {
    if (!o || !is_patcher(p)) return nullptr;
    auto *b = reinterpret_cast<t_jbox *>(o);
    return as_patcher(p)->boxes->contains(b) ? b : nullptr;
}

// What making boxes changes process-wide, put back when it ends: "#P" names
// the patcher that receives the boxes, the default path is the patcher's
// (else its legacy parent's, else the application's folder), and loadbangs
// wait while the boxes are made.
class creation_scope {
public:
    creation_scope(object *p, bool suspend) : suspended_(suspend), previous_(psyms().pound_P->binding), path_(path_getdefault()) {
        psyms().pound_P->binding = p;
        t_jpatcher *x = as_patcher(p);
        short path = x->vol;
        if (!path && is_patcher(x->creation_parent)) path = as_patcher(x->creation_parent)->vol;
        if (!path && !x->creation_parent) path = path_getapppath();
        if (path) path_setdefault(path, 0);
        if (suspended_) loadbang_suspend();
    }
    ~creation_scope() {
        if (suspended_) loadbang_resume();
        psyms().pound_P->binding = previous_;
        path_setdefault(path_, 0);
    }
    creation_scope(const creation_scope &) = delete;
    creation_scope &operator=(const creation_scope &) = delete;

private:
    bool suspended_;
    void *previous_;
    short path_;
};

// A new object of the patcher: its newest, logged while logging runs, and
// hidden while new boxes are to be hidden.
void note_new_object(object *p, object *o) {
    t_jpatcher *x = as_patcher(p);
    x->lastmade = o;
    if (x->newobjectlog && (x->newobjectlog->empty() || x->newobjectlog->back() != o)) x->newobjectlog->push_back(o);
    if (x->hiddenmessage) {
        if (t_jbox *b = box_of(p, o); b && !b->b_hidden) object_attr_setlong(b, psyms().hidden, 1);
    }
}

// A placeholder's rectangle: at the box's position, 100 by 20.
void append_placeholder_rect(t_dictionary *d, double x, double y) {
    atom r[4];
    atom_setfloat(r, x);
    atom_setfloat(r + 1, y);
    atom_setfloat(r + 2, 100.0);
    atom_setfloat(r + 3, 20.0);
    dictionary_appendatoms(d, psyms().patching_rect, 4, r);
}

// The "patching_rect" a placeholder needs when the box dictionary gives only a position.
void rect_from_position(t_dictionary *box) {
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_hasentry(box, psyms().patching_rect)) return;
    if (dictionary_getatoms(box, S("patching_position"), &ac, &av) != 0 || ac < 2) return;
    append_placeholder_rect(box, atom_getfloat(av), atom_getfloat(av + 1));
}

// What a dictionary-built constructor left under "replaced_args" (the
// entries as they were before their "#" arguments were replaced) replaces the
// entries of the same keys, so that the document, which later instances of
// the same file in this load are built from, keeps its "#" arguments. It is
// taken out of the box first: entries are never copied into a dictionary
// that holds their own.
void apply_replaced_args(t_dictionary *box) {
    static symbol *const key = S("replaced_args");
    object *replaced = nullptr;
    if (dictionary_getdictionary(box, key, &replaced) != 0 || !replaced) return;
    dictionary_chuckentry(box, key);
    auto *r = reinterpret_cast<t_dictionary *>(replaced);
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(r, &n, &keys);
    if (n > 0) {
        std::vector<symbol *> listed(keys, keys + n);
        listed.push_back(nullptr);
        dictionary_copyentries(r, box, listed.data());
    }
    if (keys) dictionary_freekeys(r, n, keys);
    object_free(replaced);
}

// One box from a box dictionary; -1 without a class name.
t_qor_err box_from_dictionary(object *p, t_dictionary *d, object **made) {
    const patcher_symbols &s = psyms();
    *made = nullptr;
    t_dictionary *box = d;
    object *inner = nullptr;
    if (dictionary_getdictionary(d, s.box, &inner) == 0 && inner) box = reinterpret_cast<t_dictionary *>(inner);
    symbol *classname = nullptr;
    if (dictionary_getsym(box, s.qorclass, &classname) != 0 || !classname || classname == s.empty) return -1;
    t_jpatcher *x = as_patcher(p);
    object *o = nullptr;
    if (qorclass *c = class_findbyname_casefree(x->classnamespace, classname)) {
        atom a[2];
        if (c->flags & CLASS_FLAG_NEWDICTIONARY) {
            dictionary_appendobject_flags(box, s.pound_P, p, DICTIONARY_FLAG_REFERENCE);
            atom_setobj(a, box);
            o = static_cast<object *>(object_new_typed(x->classnamespace, c->name, 1, a));
            dictionary_chuckentry(box, s.pound_P);
            apply_replaced_args(box);
        } else {
            atom_setobj(a, p);
            atom_setobj(a + 1, box);
            o = static_cast<object *>(object_new_typed(x->classnamespace, c->name, 2, a));
        }
        // A class of objects that object boxes hold ("print" named as a
        // box's "qorclass" where "newobj" belongs) makes no box of a box
        // description: what it made is no box of the patcher, so it goes,
        // and a placeholder keeps the box and says so.
        if (o && !box_of(p, o)) {
            object_free(o);
            o = nullptr;
        }
    }
    if (!o) {
        rect_from_position(box);
        o = jpatcher_makejuibogus(p, classname, box);
    }
    if (t_jbox *b = box_of(p, o)) jpatcher_offsetobject(p, b);
    *made = o;
    // Not even a placeholder: the caller hears it as a failure.
    return o ? 0 : -1;
}

// The legacy x and y of prepared atoms: after the patcher (and the
// two-byte-comment marker), or the origin of a prepared box dictionary.
void legacy_position(long ac, atom *av, double *x, double *y) {
    *x = *y = 0;
    if (ac < 1) return;
    if (t_dictionary *d = object_dictionaryarg(1, av)) {
        long n = 0;
        atom *r = nullptr;
        if (dictionary_getatoms(d, psyms().patching_rect, &n, &r) == 0 && n >= 2) {
            *x = atom_getfloat(r);
            *y = atom_getfloat(r + 1);
        }
        return;
    }
    long i = 1;
    if (i < ac && atom_gettype(av + i) == ATOM_SYM && atom_getsym(av + i) == S("twobytecomment")) ++i;
    if (i < ac) *x = atom_getfloat(av + i);
    if (i + 1 < ac) *y = atom_getfloat(av + i + 1);
}

}  // namespace

extern "C" {

t_qor_err jpatcher_newobject(object *p, symbol *, long argc, atom *argv, atom *rv) {
    if (!is_patcher(p)) return -1;
    object *made = nullptr;
    t_qor_err err = -1;
    {
        creation_scope scope(p, true);
        if (t_dictionary *d = object_dictionaryarg(argc, argv)) {
            err = box_from_dictionary(p, d, &made);
        } else if (argc >= 1 && atom_gettype(argv) == ATOM_SYM) {
            t_jpatcher *x = as_patcher(p);
            x->lastmade = nullptr;
            void *result = typedmess(p, atom_getsym(argv), static_cast<short>(argc - 1), argv + 1);
            // Most messages answer something other than an object: only a box
            // of this patcher, or what the message recorded as made, is taken.
            if (result && (result == x->lastmade || box_of(p, static_cast<object *>(result))))
                made = static_cast<object *>(result);
            err = made ? 0 : -1;
        }
        if (rv) {
            atom_setobj(rv, made);
            if (made) note_new_object(p, made);
        }
    }
    if (made) interface_jpatcher_workspace_recoveredits(made);
    return err;
}

object *newobject_fromatoms(object *p, long argc, atom *argv) {
    if (!is_patcher(p) || argc <= 0 || !argv) return nullptr;
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, psyms().qorclass, psyms().newobj);
    bool described = true;
    if (atom_gettype(argv) == ATOM_SYM && atom_getsym(argv) == psyms().newobj) {
        attr_args_dictionary(d, static_cast<short>(argc - 1), argv + 1);
        text_as_string(d);
    } else {
        long size = 0;
        char *text = nullptr;
        atom_gettext(argc, argv, &size, &text, 0);
        described = text && *text;
        if (described) dictionary_appendstring(d, psyms().text, text);
        if (text) sysmem_freeptr(text);
    }
    t_jbox *made = described ? send_newobject(p, d) : nullptr;
    object_free(d);
    return reinterpret_cast<object *>(made);
}

object *newobject_sprintf(object *p, const char *fmt, ...) {
    if (!is_patcher(p) || !fmt) return nullptr;
    va_list args;
    va_start(args, fmt);
    t_dictionary *box = dictionary_vsprintf(fmt, args);
    va_end(args);
    return reinterpret_cast<object *>(send_box_dictionary(p, box));
}

long jpatcher_newinstance_prepareargs(object *p, symbol **classname, long argc, atom *argv, long *outc,
                                      atom **outv) {
    if (!is_patcher(p) || !classname || !*classname || !outc || !outv) return -1;
    *outc = 0;
    *outv = nullptr;
    symbol *cls = *classname;
    bool twobyte = false;
    if (cls == S("user")) {
        if (argc < 1 || atom_gettype(argv) != ATOM_SYM) return -1;
        cls = atom_getsym(argv);
        ++argv;
        --argc;
        if (cls == S("com")) {
            cls = psyms().comment;
            twobyte = true;
        }
    } else if (cls == S("preset") && S("_preset")->binding) {
        return -1;
    }
    t_jpatcher *x = as_patcher(p);
    psyms().pound_P->binding = p;
    if (x->vol) path_setdefault(x->vol, 0);
    if (cls == S("vpicture")) cls = S("fpic");
    qorclass *c = class_findbyname_casefree(x->classnamespace, cls);
    const bool fromdictionary = c && (c->flags & CLASS_FLAG_NEWDICTIONARY);
    const bool objectbox = cls == psyms().newobj || cls == S("newex");
    const long count = fromdictionary && objectbox ? 1 : 1 + (twobyte ? 1 : 0) + std::max(argc, 0L);
    auto *out = reinterpret_cast<atom *>(sysmem_newptrclear(static_cast<unsigned long>(count) * sizeof(atom)));
    if (!out) return -1;
    long n = 0;
    atom_setobj(out + n++, p);
    if (!(fromdictionary && objectbox)) {
        if (twobyte) atom_setsym(out + n++, S("twobytecomment"));
        for (long i = 0; i < argc; ++i) out[n++] = argv[i];
    }
    if (fromdictionary) {
        t_dictionary *d = dictionary_new();
        dictionary_appendobject_flags(d, psyms().pound_P, p, DICTIONARY_FLAG_REFERENCE);
        if (objectbox) jnewobj_stdargs(d, cls, argc, argv);
        atom_setobj(out, d);
        cls = c->name;
    }
    *classname = cls;
    *outc = n;
    *outv = out;
    return 0;
}

object *jpatcher_newinstance(object *p, symbol *s, long argc, atom *argv) {
    if (!is_patcher(p)) return nullptr;
    void *previous = psyms().pound_P->binding;
    const short path = path_getdefault();
    symbol *cls = s;
    long ac = 0;
    atom *av = nullptr;
    object *made = nullptr;
    if (jpatcher_newinstance_prepareargs(p, &cls, argc, argv, &ac, &av) == 0) {
        t_jpatcher *x = as_patcher(p);
        made = static_cast<object *>(object_new_typed_flags(x->classnamespace, cls, ac, av, 1));
        if (!made) {
            double px = 0, py = 0;
            legacy_position(ac, av, &px, &py);
            t_dictionary *d = dictionary_new();
            append_placeholder_rect(d, px, py);
            made = jpatcher_makejuibogus(p, cls, d);
            object_free(d);
        }
        if (made) {
            if (t_jbox *b = box_of(p, made)) jpatcher_offsetobject(p, b);
            note_new_object(p, made);
        }
        if (t_dictionary *d = object_dictionaryarg(ac, av)) object_free(d);
        sysmem_freeptr(av);
    }
    psyms().pound_P->binding = previous;
    path_setdefault(path, 0);
    return made;
}

void jpatcher_offsetobject(object *p, t_jbox *b) {
    if (!is_patcher(p) || !b) return;
    const double dx = as_patcher(p)->pasteoffset[0], dy = as_patcher(p)->pasteoffset[1];
    if (dx == 0 && dy == 0) return;
    t_rect r{};
    jbox_getrect(b, psyms().patching_rect, &r);
    atom pos[2];
    atom_setfloat(pos, r.x + dx);
    atom_setfloat(pos + 1, r.y + dy);
    static symbol *const patching_position = S("patching_position"),
                         *const presentation_position = S("presentation_position");
    object_attr_setvalueof(b, patching_position, 2, pos);
    jbox_getrect(b, psyms().presentation_rect, &r);
    if (r.width != 0 && r.height != 0) {
        atom_setfloat(pos, r.x + dx);
        atom_setfloat(pos + 1, r.y + dy);
        object_attr_setvalueof(b, presentation_position, 2, pos);
    }
}

void *jpatcher_hidden(object *p, symbol *, long argc, atom *argv) {
    if (!is_patcher(p) || argc < 1 || atom_gettype(argv) != ATOM_SYM) return nullptr;
    t_jpatcher *x = as_patcher(p);
    const char previous = x->hiddenmessage;
    x->hiddenmessage = 1;
    void *result = typedmess(p, atom_getsym(argv), static_cast<short>(argc - 1), argv + 1);
    x->hiddenmessage = previous;
    return result;
}

object *jpatcher_pop(object *p, long show) {
    if (!is_patcher(p)) return nullptr;
    t_jpatcher *x = as_patcher(p);
    const patcher_symbols &s = psyms();
    object *parent = x->creation_parent;
    s.pound_P->binding = parent;
    s.pound_B->binding = x->creation_box;
    x->creation_parent = x->creation_box = nullptr;
    // Hosted in another process, or a target that never shows subpatchers.
    const bool hidden = (qor_target_flags_get() & (0x10 | 0x08)) != 0;
    if (show && !hidden && !S("inhibit_subpatcher_vis")->binding) {
        eventcontext_begin(EVENTCONTEXT_CLASS_UNKNOWN, 0, 0, p);
        jpatcher_vis_imp(p, 1);
        eventcontext_end();
    }
    x->importing = 0;
    x->legacyform = 0;
    loadbang_queueobject(p);
    if (is_patcher(parent)) as_patcher(parent)->lastmade = p;
    // The finished patcher is the newest object, whatever its boxes made: the
    // legacy object box that follows holds it, and a legacy text that ends
    // here answers it.
    qor::kernel::set_newest_object(p);
    return p;
}

long jpatcher_pastefrombinbuf(object *p, t_binbuf *b, long reuse) {
    if (!is_patcher(p) || !b) return -1;
    const patcher_symbols &s = psyms();
    t_jpatcher *x = as_patcher(p);
    const short path = path_getdefault();
    if (x->vol) path_setdefault(x->vol, 0);
    atom args[10];
    crosshatch(args);
    symbol *patcher = S("patcher"), *reused = S("#PO");
    void *previous_patcher = patcher->binding, *previous_reused = reused->binding;
    patcher->binding = p;
    s.pound_P->binding = p;
    x->legacylinecount = 0;
    if (reuse) reused->binding = p;
    // Pasted text comes from anywhere: it may describe a patcher, nothing
    // else (no message to the application or to a named receiver).
    keep_patcher_descriptions(b, "paste", "pasted text");
    legacy_evaluate(b, 10, args, false);
    s.pound_P->binding = nullptr;
    patcher->binding = previous_patcher;
    if (reuse) reused->binding = previous_reused;
    x->legacylinecount = 0;
    path_setdefault(path, 0);
    return 0;
}

long jpatcher_beginlognewobjects(object *p) {
    if (!is_patcher(p)) return -1;
    if (!as_patcher(p)->newobjectlog) as_patcher(p)->newobjectlog = new std::vector<object *>;
    return 0;
}

long jpatcher_getnewobjects(object *p, long *count, atom **av) {
    if (!is_patcher(p) || !count || !av) return -1;
    *count = 0;
    *av = nullptr;
    auto *log = as_patcher(p)->newobjectlog;
    if (!log || log->empty()) return -1;
    auto *out = reinterpret_cast<atom *>(sysmem_newptr(static_cast<unsigned long>(log->size() * sizeof(atom))));
    if (!out) return -1;
    for (size_t i = 0; i < log->size(); ++i) atom_setobj(out + i, (*log)[i]);
    *count = static_cast<long>(log->size());
    *av = out;
    return 0;
}

long jpatcher_getnewobjectssize(object *p) {
    return (is_patcher(p) && as_patcher(p)->newobjectlog) ? static_cast<long>(as_patcher(p)->newobjectlog->size()) : 0;
}

long jpatcher_endlognewobjects(object *p) {
    if (!is_patcher(p)) return -1;
    delete as_patcher(p)->newobjectlog;
    as_patcher(p)->newobjectlog = nullptr;
    return 0;
}

}  // extern "C"

namespace qor::patcher {

void text_as_string(t_dictionary *d) {
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_entryisstring(d, psyms().text) || dictionary_getatoms(d, psyms().text, &ac, &av) != 0) return;
    // One symbol is the text itself ("@text \"metro 100\""): written as an
    // atom it would come back quoted, one word naming no class.
    if (ac == 1 && atom_gettype(av) == ATOM_SYM) return;
    long size = 0;
    char *text = nullptr;
    atom_gettext(ac, av, &size, &text, 0);
    dictionary_appendstring(d, psyms().text, text ? text : "");
    if (text) sysmem_freeptr(text);
}

method box_creation_method(const char *name) {
    static const char *const legacy[] = {"button", "toggle",  "slider", "message", "newobj",
                                         "newex",  "comment", "number", "flonum",  "inlet",
                                         "outlet", "user",    "bpatcher", "vpicture", "preset"};
    for (const char *l : legacy)
        if (std::strcmp(name, l) == 0) return as_method(jpatcher_newinstance);
    if (std::strcmp(name, "newobject") == 0) return as_method(jpatcher_newobject);
    if (std::strcmp(name, "hidden") == 0) return as_method(jpatcher_hidden);
    if (std::strcmp(name, "pop") == 0) return as_method(jpatcher_pop);
    return nullptr;
}

}  // namespace qor::patcher
