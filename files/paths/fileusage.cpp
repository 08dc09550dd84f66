// File usage reports: the messages an object appends to a collector binbuf
// when the files a patcher depends on are gathered, and the questions a
// device load asks of its loading thread's event contexts.
#include <cstring>

#include "files/paths/path_names.h"
#include "qor/qor.h"

namespace {

// Turns each usage call into one message in a collector, and answers load questions from a
// dictionary found on the calling thread. The report calls build their atoms and hand them to one
// shared function, which adds the prefix and does nothing without a collector. Objects are asked
// through their own method, and a user interface object's painter is asked as well. The load
// questions search the event contexts from the innermost outward, and the dictionary found there
// remembers which patcher asked first.
struct usage_symbols {
    symbol *cx, *addfile, *addfilename, *addpathname, *copyfolder, *makefolder, *addfolder, *fileusage, *box,
        *jspainter, *patcher;
};

const usage_symbols &usyms() {
    // Built once, on the first call. The values are matched to the fields by position, so both
    // lists must keep the same order.
    static const usage_symbols s{gensym("#CX"),        gensym("addfile"),    gensym("addfilename"),
                                 gensym("addpathname"), gensym("copyfolder"), gensym("makefolder"),
                                 gensym("addfolder"),   gensym("fileusage"),  gensym("#B"),
                                 gensym("jspainter"),   gensym("patcher")};
    return s;
}

// A null text becomes the empty symbol, so a report keeps its number of atoms.
symbol *text_symbol(const char *text) { return gensym(text ? text : ""); }

// One report: "#CX" and the selector, then the atoms.
void report(t_binbuf *collector, symbol *selector, long argc, const atom *argv) {
    if (!collector) return;
    // Room for the two leading atoms and at most three arguments. The longest report, addfile,
    // fills it: prefix, selector, flags, name and path id. A report with more arguments needs a
    // larger array and a higher limit in the loop.
    atom av[5];
    atom_setsym(av, usyms().cx);
    atom_setsym(av + 1, selector);
    for (long i = 0; i < argc && i < 3; ++i) av[i + 2] = argv[i];
    binbuf_insert(collector, nullptr, static_cast<short>(argc + 2), av);
}

// Calls the object's "fileusage" when it has one; whether it had.
bool ask(object *x, t_binbuf *collector) {
    if (!x) return false;
    // The method is looked up first so that an object without it is left alone and counts as not
    // having answered.
    method m = zgetfn(x, usyms().fileusage);
    if (!m) return false;
    object_method_imp(x, usyms().fileusage, collector, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return true;
}

// The information dictionary of the innermost device load of the kind (0:
// of either kind) on the calling thread.
t_dictionary *device_load_info(long kind) {
    // Starts at the innermost context and follows previous outward, so with nested loads the
    // nearest match wins. Contexts of other kinds, or without an object, are stepped over.
    for (t_eventcontext *c = eventcontext_get(); c; c = c->previous) {
        if (c->kind != EVENTCONTEXT_CLASS_LOADING || !c->object) continue;
        const bool device = c->variant == EVENTCONTEXT_VARIANT_QORTILDE || c->variant == EVENTCONTEXT_VARIANT_TZDV;
        if (device && (kind == 0 || c->variant == kind)) return static_cast<t_dictionary *>(c->object);
    }
    return nullptr;
}

}  // namespace

extern "C" {

void fileusage_addfile(t_binbuf *collector, long flags, const char *name, t_path path) {
    char found[QOR_PATH_CHARS] = "";
    // From here on a null name is treated as an empty one.
    const char *given = name ? name : "";
    if (path == 0) {
        qor::files::copy_cut(found, given, std::strlen(given), sizeof found - 1);
        t_path where = 0;
        t_fourcc type = 0;
        // Not found: the name as given, with no folder.
        if (locatefile_extended(found, &where, &type, nullptr, 0) != 0) {
            // The search works on this buffer and may have changed it, so the given name is copied
            // in again.
            qor::files::copy_cut(found, given, std::strlen(given), sizeof found - 1);
            where = 0;
        }
        path = where;
    } else {
        // The folder is already told by its id, so only the last part of the name goes into the
        // report.
        char last[QOR_FILENAME_CHARS] = "";
        path_lastname(given, last);
        qor::files::copy_cut(found, last, std::strlen(last), sizeof found - 1);
    }
    atom av[3];
    atom_setlong(av, flags);
    atom_setsym(av + 1, text_symbol(found));
    atom_setlong(av + 2, path);
    report(collector, usyms().addfile, 3, av);
}

// Passes the name on as given: unlike fileusage_addfile it does no search and reports no folder.
void fileusage_addfilename(t_binbuf *collector, long flags, const char *name) {
    atom av[2];
    atom_setlong(av, flags);
    atom_setsym(av + 1, text_symbol(name));
    report(collector, usyms().addfilename, 2, av);
}

void fileusage_addpathname(t_binbuf *collector, long flags, const char *pathname) {
    atom av[2];
    atom_setlong(av, flags);
    atom_setsym(av + 1, text_symbol(pathname));
    report(collector, usyms().addpathname, 2, av);
}

void fileusage_copyfolder(t_binbuf *collector, const char *foldername, long arg) {
    atom av[2];
    atom_setsym(av, text_symbol(foldername));
    atom_setlong(av + 1, arg);
    report(collector, usyms().copyfolder, 2, av);
}

void fileusage_makefolder(t_binbuf *collector, const char *foldername) {
    atom av[1];
    atom_setsym(av, text_symbol(foldername));
    report(collector, usyms().makefolder, 1, av);
}

void fileusage_addfolder(t_binbuf *collector, t_path path, long arg) {
    atom av[2];
    atom_setlong(av, path);
    atom_setlong(av + 1, arg);
    report(collector, usyms().addfolder, 2, av);
}

// Always returns 0; whether anything answered is told only through handled, which is cleared first
// and may be null.
long fileutils_fileusage(t_binbuf *collector, object *x, object *box, char *handled) {
    if (handled) *handled = 0;
    if (!x) return 0;
    bool answered = ask(x, collector);
    if (class_is_ui(object_class(x))) {
        object *b = box;
        // Without a box from the caller, the object's own is looked up, and if that fails the
        // painter is not asked.
        if (!b && (object_obex_lookup(x, usyms().box, &b) != 0)) b = nullptr;
        object *painter = nullptr;
        if (b && object_obex_lookup(b, usyms().jspainter, &painter) == 0 && painter)
            answered = ask(painter, collector) || answered;
    }
    if (handled && answered) *handled = 1;
    return 0;
}

// The first patcher to ask during a load is taken as its top patcher, and later ones are compared
// with it. If A asks first it gets 1, then B gets 0 and A gets 1 again. A null patcher clears the
// entry, so the next one to ask takes the place.
long fileutils_is_lowload_tzdvpatcher(object *patcher, long kind) {
    if (kind != EVENTCONTEXT_VARIANT_QORTILDE && kind != EVENTCONTEXT_VARIANT_TZDV) return 0;
    t_dictionary *info = device_load_info(kind);
    if (!info) return 0;
    const usage_symbols &s = usyms();
    if (!patcher) {
        dictionary_chuckentry(info, s.patcher);  // the entry never owned the patcher
        return 1;
    }
    object *top = nullptr;
    if (dictionary_getobject(info, s.patcher, &top) == 0 && top) return top == patcher ? 1 : 0;
    // Stored as a reference, so the dictionary does not own the patcher and won't free it.
    dictionary_appendobject_flags(info, s.patcher, patcher, DICTIONARY_FLAG_REFERENCE);
    return 1;
}

long fileutils_is_lowload_qortilde(object *patcher) {
    return fileutils_is_lowload_tzdvpatcher(patcher, EVENTCONTEXT_VARIANT_QORTILDE);
}

long fileutils_is_lowload_tzdv(object *patcher) {
    return fileutils_is_lowload_tzdvpatcher(patcher, EVENTCONTEXT_VARIANT_TZDV);
}

// Kind 0 accepts either device variant, and the result is null when no such load is running on
// this thread.
t_dictionary *fileutils_get_tzdv_info(void) { return device_load_info(0); }

}  // extern "C"
