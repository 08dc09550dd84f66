// The application's receiver: the one object bound to the symbol "qor", to
// which preference files, patchers and the rest of the system send the
// application's own messages. Other modules add their messages and
// attributes to its class through class-registration hooks filed under "qor",
// which run before the class is registered.
#include "app/qor_receiver.h"

#include "files/standard_folders.h"
#include "formats/dictionary.h"
#include "kernel/model/obex.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using qor::kernel::as_method;
using qor::kernel::is_object;

struct t_qor {
    object ob;
};

qorclass *g_qor_class = nullptr;
t_qor *g_qor = nullptr;

void *qor_new() { return g_qor_class ? object_alloc(g_qor_class) : nullptr; }

// Path caching is always on: "enablepathcache" is kept for old files.
void qor_enablepathcache(t_qor *, symbol *, long, atom *) {}

// Answers 1 as an "int" message to the object bound to the name.
void qor_getenablepathcache(t_qor *, symbol *name) {
    if (!name || !is_object(name->binding)) return;
    atom one;
    atom_setlong(&one, 1);
    typedmess(static_cast<object *>(name->binding), gensym("int"), 1, &one);
}

void qor_formats(t_qor *) { fileformat_printlist(); }

void qor_objectfile(t_qor *, symbol *classname, symbol *filename, symbol *helpname, symbol *helptab) {
    nametab_add(classname, filename, helpname, helptab);
}
void qor_oblist(t_qor *x, symbol *category, symbol *classname, symbol *) {
    finder_symaddclass(&x->ob, category, classname);
}
void qor_findertest(t_qor *) { finder_test(); }
void qor_dumpkinds(t_qor *) { filekind_dump(); }

// Kernel messages: dictionary counts, the event context's serial and in-use
// flag, and the debug flag that turns on extra diagnostic posts.
void qor_dictinstances(t_qor *) { dictionary_postinstances(); }
void qor_setcontext(t_qor *x, long n) { utils_setcontext(x, n); }
void qor_usecontext(t_qor *, long flag) { utils_usecontext(flag != 0 ? 1 : 0); }
void qor_debug(t_qor *, long on) { qor::kernel::kernel_debug_set(on != 0); }

}  // namespace

extern "C" {

void qor_initclass(void) {
    if (g_qor_class) return;
    qorclass *c = class_new("qor", as_method(qor_new), nullptr, sizeof(t_qor), nullptr, ARG_DIRECT, 0);
    if (!c) return;
    // The search path and its preferences.
    class_addmethod(c, as_method(path_setsearchpath), "setsearchpath", ARG_ATOMS, 0);
    class_addmethod(c, as_method(path_setsearchpath), "setsearchpath_nonrecursive", ARG_ATOMS, 0);
    class_addmethod(c, as_method(path_sethelppath), "sethelppath", ARG_DEFSYM, 0);
    class_addmethod(c, as_method(path_setactionpath), "setactionpath", ARG_ATOMS, 0);
    class_addmethod(c, as_method(path_sendapppath), "sendapppath", ARG_SYM, 0);
    class_addmethod(c, as_method(path_dumppathcache), "dumppathcache", ARG_ATOMS, 0);
    class_addmethod(c, as_method(path_test), "pathtest", ARG_DEFSYM, ARG_DEFLONG, 0);
    class_addmethod(c, as_method(qor_enablepathcache), "enablepathcache", ARG_ATOMS, 0);
    class_addmethod(c, as_method(qor_getenablepathcache), "getenablepathcache", ARG_SYM, 0);
    // File formats, kinds and watching.
    class_addmethod(c, as_method(fileformat_message), "fileformat", ARG_ATOMS, 0);
    class_addmethod(c, as_method(fileformat_definesniffer), "definesniffer", ARG_ATOMS, 0);
    class_addmethod(c, as_method(qor_formats), "formats", 0);
    class_addmethod(c, as_method(filekind_define), "definekind", ARG_ATOMS, 0);
    class_addmethod(c, as_method(qor_dumpkinds), "dumpkinds", 0);
    class_addmethod(c, as_method(filewatcher_dump), "filewatcher_dump", ARG_ATOMS, 0);
    // The name tables and the class finder.
    class_addmethod(c, as_method(qor_objectfile), "objectfile", ARG_SYM, ARG_SYM, ARG_DEFSYM, ARG_DEFSYM, 0);
    class_addmethod(c, as_method(nametab_defineclassnamehelpcategory), "classnamehelpcategory", ARG_SYM, ARG_SYM, 0);
    class_addmethod(c, as_method(nametab_definetexthelpcategory), "texthelpcategory", ARG_SYM, ARG_SYM, 0);
    class_addmethod(c, as_method(nametab_definetaghelpcategory), "taghelpcategory", ARG_SYM, ARG_SYM, 0);
    class_addmethod(c, as_method(nametab_definegeneralhelpcategory), "generalhelpcategory", ARG_SYM, ARG_SYM, 0);
    class_addmethod(c, as_method(nametab_definehelpnameforcategory), "categoryhelp", ARG_SYM, ARG_SYM, ARG_SYM, 0);
    class_addmethod(c, as_method(qor_oblist), "oblist", ARG_SYM, ARG_SYM, ARG_DEFSYM, 0);
    class_addmethod(c, as_method(qor_findertest), "findertest", 0);
    // Kernel state.
    class_addmethod(c, as_method(qor_dictinstances), "dict:instances", 0);
    class_addmethod(c, as_method(qor_setcontext), "setcontext", ARG_LONG, 0);
    class_addmethod(c, as_method(qor_usecontext), "usecontext", ARG_LONG, 0);
    class_addmethod(c, as_method(qor_debug), "debug", ARG_LONG, 0);
    run_class_registration(c);
    class_register(gensym("nobox"), c);
    g_qor_class = c;
}

void m_obj_init(void) {
    if (g_qor) return;
    qor_initclass();
    g_qor = static_cast<t_qor *>(qor_new());
    if (!g_qor) {
        object_error(nullptr, "the application receiver could not be made");
        return;
    }
    gensym("qor")->binding = g_qor;
    object_register(gensym("nobox"), symbol_unique(), g_qor);
}

object *qor_receiver(void) { return reinterpret_cast<object *>(g_qor); }

}  // extern "C"
