// "projectsave": the client of the window frame's save-by-name field when a
// project is duplicated. It proposes a free copy name in the project's
// default folder, asks the project to clone itself under the name typed, and
// frees itself when the field closes.
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "content/browser/interface_helpers.h"
#include "content/browser/project_save.h"
#include "content/browser/snippet_names.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::content {

namespace projectsave_detail {

symbol *savesym(const char *s) { return gensym(s); }

// The object header comes first, so a pointer to the struct also serves as a pointer to the
// object.
struct t_projectsave {
    object ob;
    object *notify;
    symbol *command;
    object *project;
};

// Null until register_class has finished; ps_new makes nothing before that.
qorclass *g_class = nullptr;

// Gives 0 when there is no project or it has no "getdefaultpath" method.
t_path default_folder(object *project) {
    if (!project || !zgetfn(project, savesym("getdefaultpath"))) return 0;
    return static_cast<t_path>(reinterpret_cast<intptr_t>(object_method(project, savesym("getdefaultpath"))));
}

// A missing argument and one of another type both read as null, so callers may leave any of them
// out.
object *object_arg(long argc, atom *argv, long i) {
    return i < argc && atom_gettype(argv + i) == ATOM_OBJ ? atom_getobj(argv + i) : nullptr;
}

void *ps_new(symbol *, long argc, atom *argv) {
    if (!g_class) return nullptr;
    // A click that closed a field does not open another at once.
    if (favoritesave_now_ms() - projectsave_last_disappear() < 1000) return nullptr;
    auto *x = static_cast<t_projectsave *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->notify = object_arg(argc, argv, 0);
    object *frame = object_arg(argc, argv, 1);
    x->command = argc > 2 && atom_gettype(argv + 2) == ATOM_SYM ? atom_getsym(argv + 2) : savesym("");
    x->project = object_arg(argc, argv, 3);
    if (frame) favoritesave().show_save_by_name(frame, &x->ob);
    return x;
}

// The text handed out lives in one static buffer shared by all instances: it is valid until the
// next call and must not be freed.
void ps_gettext(t_projectsave *x, const char **out) {
    static char buffer[256];
    buffer[0] = 0;
    const t_path folder = default_folder(x->project);
    symbol *name = x->project ? object_attr_getsym(x->project, savesym("name")) : nullptr;
    // The callback answers true for a candidate that path_getpath finds (returns 0) in the
    // project's folder, so that another name can be tried.
    projectsave_copyname(buffer, sizeof buffer, name ? name->name : "", [folder](const char *candidate) {
        t_path found = 0;
        return path_getpath(folder, candidate, &found) == 0;
    });
    if (out) *out = buffer;
}

void ps_getcmd(t_projectsave *x, symbol **out) {
    if (out) *out = x->command;
}

void ps_getcount(t_projectsave *, long *out) {
    if (out) *out = 1;
}

void ps_nothing(t_projectsave *) {}
void ps_focuslost(t_projectsave *, const char *) {}
t_qor_err ps_notify(t_projectsave *, symbol *, symbol *, void *, void *) { return 0; }

// Without a project, or with one that has no "clone" method, the return key does nothing.
void ps_returnkey(t_projectsave *x, const char *text) {
    if (!x->project || !zgetfn(x->project, savesym("clone"))) return;
    const t_path folder = default_folder(x->project);
    // The folder is widened to pointer size because object_method passes its arguments on as
    // pointer-sized values.
    auto *copy = static_cast<object *>(
        object_method(x->project, savesym("clone"), savesym(text ? text : ""), reinterpret_cast<void *>(intptr_t{folder})));
    // The object that "clone" returns belongs to this method and goes at once, so the cloning has
    // to be complete when the call returns.
    if (copy) object_free(copy);
}

// Resets the toolbar command and tells the notify object before the last line frees x; nothing may
// use x after this call.
void ps_cleanup(t_projectsave *x) {
    if (x->command) jmenu_command_setstate(x->command, 0);
    if (x->notify) object_method(x->notify, savesym("commandupdate"));
    object_free(x);
}

const char *ps_successstring(t_projectsave *) { return str_tr("Project Duplicated!"); }
const char *ps_descriptionstring(t_projectsave *) { return str_tr("Duplicate Project"); }
// Stores the time that ps_new compares with: a field gone at 5000 blocks a new one through 5999,
// and one may open from 6000.
void ps_disappeartime(t_projectsave *, int64_t when) { projectsave_last_disappear() = when; }

void register_class() {
    // Makes repeated calls harmless. g_class is set as the last step, after all methods are in
    // place.
    if (g_class) return;
    qorclass *c = class_new("projectsave", as_method(ps_new), nullptr, sizeof(t_projectsave), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(ps_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ps_gettext), "gettext", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ps_getcmd), "getcmd", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ps_nothing), "editclicked", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ps_getcount), "getcount", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ps_focuslost), "savebynamefocuslost", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ps_returnkey), "savebynamereturnkey", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ps_cleanup), "cleanup", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ps_successstring), "savebynamesuccessstring", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ps_descriptionstring), "savebynamedescriptionstring", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ps_disappeartime), "disappeartime", ARG_DIRECT, 0);
    // Registered in "nobox" since it is a helper object and not a box for a patcher.
    class_register(savesym("nobox"), c);
    g_class = c;
}

}  // namespace projectsave_detail

int64_t &projectsave_last_disappear() {
    // One value for all instances, so a field closed by one of them also holds back the next.
    static int64_t when = 0;
    return when;
}

}  // namespace qor::content

extern "C" void projectsave_initclass(void) { qor::content::projectsave_detail::register_class(); }
