// The receiver's document, window and file commands: new documents and the
// settings windows, files opened and closed under a name ("openfile",
// "closefile"), one copy kept under a front name ("openfilefront") whose
// boxes "tinge" and "showtinge" show, the image export of a named patcher's
// view, and files revealed in the desktop's file manager.
//
// A name bound by "openfile" is unbound when its document goes, whatever
// frees it: the receiver listens to every document it binds or keeps.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/console/debug_output.h"
#include "app/console/qorwindow.h"
#include "app/interface/about_window.h"
#include "app/receiver/receiver.h"
#include "app/receiver/standins.h"
#include "files/preferences/filepreferences.h"
#include "files/paths/standard_folders.h"
#include "kernel/foundation/utilities.h"
#include "kernel/model/object_model.h"
#include "platform/processes.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_controller.h"
#include "qor/qor_defaults.h"
#include "qor/qor_dialogs.h"
#include "qor/qor_window_list.h"
#include "qor/qor_workspace.h"

// The text editor's open dialog (editor/text/jed_files.cpp).
namespace qor::editor {
void jed_open();
}  // namespace qor::editor

namespace {

using qor::app::doc_mark;
using qor::app::receiver_addmethod;
using qor::app::unavailable;
using qor::kernel::as_method;
using qor::kernel::fourcc;
using qor::kernel::is_object;

constexpr long kMostShown = 256;

// Names bound by "openfile", and the documents kept by "openfilefront".
std::map<symbol *, object *> g_named;
std::map<symbol *, object *> g_fronts;

symbol *sym_or_empty(long argc, atom *argv, long i) {
    return i < argc && atom_gettype(argv + i) == ATOM_SYM ? atom_getsym(argv + i) : gensym("");
}

bool editor_target() { return (qor_target_flags_get() & 0x21) != 0; }

bool is_patcher(void *x) { return x && is_object(x) && object_classname(x) == gensym("jpatcher"); }

object *bound_object(symbol *name) {
    void *b = name ? name->binding : nullptr;
    return b && is_object(b) ? static_cast<object *>(b) : nullptr;
}

// The receiver hears "free" from the document.
void listen_to(object *receiver, object *x) {
    if (object_attach_byptr(receiver, x) == 0) return;
    object_register(gensym("nobox"), symbol_unique(), x);
    object_attach_byptr(receiver, x);
}

// The object made from the file, bound to the name; null when the name was
// taken, the file missing or the file of a kind opened as a drop.
object *open_named(object *receiver, symbol *name, symbol *file, t_path path) {
    if (name->binding) {
        object_error(receiver, "openfile: %s: symbol in use", name->name);
        return nullptr;
    }
    char filename[QOR_PATH_CHARS];
    std::snprintf(filename, sizeof filename, "%s", file->name);
    if (!path) {
        const t_fourcc types[] = {fourcc("qorb"), fourcc("TEXT"), fourcc("JSON"), fourcc("mPrj"),
                                  fourcc("mZip"), fourcc("mLsn"), fourcc("mPak")};
        t_fourcc type = 0;
        if (locatefile_extended(filename, &path, &type, types, 7) != 0) {
            object_error(receiver, "openfile: %s: file not found", filename);
            return nullptr;
        }
        if (type == fourcc("mLsn") || type == fourcc("mPak") || type == fourcc("mZip") || type == fourcc("mPrj")) {
            dropload(filename, path);
            return nullptr;
        }
    }
    object *x = fileload(filename, path);
    if (!x) return nullptr;
    object_method(x, gensym("front"));
    name->binding = x;
    return x;
}

// The deferred part of "openfile": name, file and path as atoms.
void openfile_now(object *receiver, symbol *, short argc, atom *argv) {
    if (argc < 2) return;
    symbol *name = atom_getsym(argv);
    if (object *x = open_named(receiver, name, atom_getsym(argv + 1), argc > 2 ? atom_getlong(argv + 2) : 0)) {
        g_named[name] = x;
        listen_to(receiver, x);
    }
}

void qor_openfile(object *x, symbol *name, symbol *file, long path) {
    if (!name || !file) return;
    atom av[3];
    atom_setsym(av, name);
    atom_setsym(av + 1, file);
    atom_setlong(av + 2, path);
    defer(x, as_method(openfile_now), nullptr, 3, av);
}

void qor_openfilefront(object *receiver, symbol *name, symbol *file, long path) {
    if (!name || !file) return;
    auto found = g_fronts.find(name);
    if (found != g_fronts.end()) {
        object_method(found->second, gensym("vis"));
        return;
    }
    atom av[3];
    atom_setsym(av, name);
    atom_setsym(av + 1, file);
    atom_setlong(av + 2, path);
    // Bound to the name only while it is recorded here.
    void *was = name->binding;
    defer(receiver, as_method(+[](object *r, symbol *, short argc, atom *argv) {
              if (argc >= 3) open_named(r, atom_getsym(argv), atom_getsym(argv + 1), atom_getlong(argv + 2));
          }),
          nullptr, 3, av);
    object *x = bound_object(name);
    if (!x || x == was) return;
    g_fronts[name] = x;
    object_addattr_parse(x, "openfrontname", gensym("symbol"), ATTR_SET_OPAQUE_USER, name->name);
    listen_to(receiver, x);
    name->binding = nullptr;
}

void free_now(object *x, symbol *, short, atom *) { object_free(x); }

void qor_closefile(object *receiver, symbol *name) {
    object *x = bound_object(name);
    if (!is_patcher(x)) {
        object_error(receiver, "closefile: no patcher associated with %s", name ? name->name : "");
        return;
    }
    object_method(x, gensym("clean"));
    object_detach_byptr(receiver, x);
    g_named.erase(name);
    name->binding = nullptr;
    defer_low(x, as_method(free_now), nullptr, 0, nullptr);
}

t_qor_err qor_notify(object *receiver, symbol *, symbol *msg, void *sender, void *) {
    if (msg != gensym("free") || !sender) return 0;
    for (auto it = g_fronts.begin(); it != g_fronts.end();) {
        if (it->second == sender) {
            object_detach_byptr(receiver, sender);
            it = g_fronts.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = g_named.begin(); it != g_named.end();) {
        if (it->second == sender) {
            if (it->first->binding == sender) it->first->binding = nullptr;
            object_detach_byptr(receiver, sender);
            it = g_named.erase(it);
        } else {
            ++it;
        }
    }
    return 0;
}

// "tinge" shows the boxes only where the window is open; "showtinge" opens it.
void show_named_boxes(symbol *s, long argc, atom *argv) {
    if (argc < 2 || atom_gettype(argv) != ATOM_SYM) return;
    auto found = g_fronts.find(atom_getsym(argv));
    if (found == g_fronts.end()) return;
    std::vector<object *> boxes;
    for (long i = 1; i < argc && static_cast<long>(boxes.size()) < kMostShown; ++i) {
        if (atom_gettype(argv + i) != ATOM_SYM) continue;
        if (auto *box = static_cast<object *>(object_method(found->second, gensym("getnamedbox"), atom_getsym(argv + i))))
            boxes.push_back(box);
    }
    if (boxes.empty()) return;
    if (s == gensym("tinge") && !object_reveal(boxes[0], 0)) return;
    object_show(static_cast<long>(boxes.size()), boxes.data(), nullptr);
}

void qor_tinge(object *, symbol *s, long argc, atom *argv) { show_named_boxes(s, argc, argv); }

void qor_exportimage(object *receiver, symbol *, long argc, atom *argv) {
    if (argc < 1) {
        object_error(receiver, "exportimage: missing arguments\n");
        return;
    }
    symbol *name = sym_or_empty(argc, argv, 0);
    object *p = bound_object(name);
    if (!is_patcher(p)) {
        object_error(receiver, "exportimage: no patcher associated with %s", name->name);
        return;
    }
    object *view = jpatcher_get_firstview(p);
    if (!view) {
        object_error(receiver, "exportimage: no patcherview for patcher");
        return;
    }
    const char *file = nullptr;
    long flags = 0;
    t_rect rect{0, 0, 0, 0};
    long i = 1;
    if (i < argc && atom_gettype(argv + i) == ATOM_SYM) file = atom_getsym(argv + i++)->name;
    if (argc > 2 || !file) {
        if (i < argc && atom_gettype(argv + i) == ATOM_LONG) flags = static_cast<long>(atom_getlong(argv + i++));
        if (argc - i >= 4)
            rect = {atom_getfloat(argv + i), atom_getfloat(argv + i + 1), atom_getfloat(argv + i + 2),
                    atom_getfloat(argv + i + 3)};
    }
    // The view writes the file: the flags word is the resolution (0: the
    // preference), the rectangle the region (empty: everything).
    if (!zgetfn(view, gensym("doexportimage"))) {
        object_error(receiver, "exportimage: the patcher's view cannot export images");
        return;
    }
    object_method(view, gensym("doexportimage"), file ? gensym(file) : nullptr,
                  reinterpret_cast<void *>(static_cast<t_ptr_int>(flags)), &rect);
}

// --- The file manager ---------------------------------------------------------------------

qorclass *g_workspace_class = nullptr;

// Opens the folder in the desktop's file manager through the desktop's
// opener, with the folder as its one argument and no shell between.
void workspace_revealinfinder(object *, t_ptr_int folder, const char *) {
    char absolute[QOR_PATH_CHARS] = {};
    if (path_toabsolutesystempath(static_cast<t_path>(folder), "", absolute) != 0) return;
    qor::platform::desktop_open(absolute);
}

// Opens the file with the application of that name, found along $PATH and
// started directly with the file as its one argument.
void workspace_open(object *, t_ptr_int folder, const char *name, symbol *application) {
    char absolute[QOR_PATH_CHARS] = {};
    if (!application || !*application->name || !name || !*name ||
        path_toabsolutesystempath(static_cast<t_path>(folder), name, absolute) != 0)
        return;
    const std::string program = qor::platform::program_in_path(application->name);
    if (program.empty()) {
        error("%s: no such application", application->name);
        return;
    }
    const long child = qor::platform::process_spawn(program, {application->name, absolute});
    if (child < 0)
        error("%s: could not be started", application->name);
    else
        qor::platform::process_reap_when_ended(child);
}

void workspace_initclass() {
    if (g_workspace_class || class_findbyname(gensym("nobox"), gensym("workspace"), nullptr)) return;
    qorclass *c = class_new("workspace", as_method(+[]() -> void * {
                                return g_workspace_class ? object_alloc(g_workspace_class) : nullptr;
                            }),
                            nullptr, sizeof(object), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(workspace_revealinfinder), "revealinfinder", ARG_DIRECT, 0);
    class_addmethod(c, as_method(workspace_open), "open", ARG_DIRECT, 0);
    class_register(gensym("nobox"), c);
    g_workspace_class = c;
}

// Made on first use: until then a "workspace" class of another's (a test's
// stand-in) may take the name.
void ask_workspace(symbol *message, t_path folder, const char *name, symbol *application) {
    workspace_initclass();
    auto *workspace = static_cast<object *>(object_new_imp(gensym("nobox"), gensym("workspace"), nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!workspace) return;
    object_method(workspace, message, reinterpret_cast<void *>(static_cast<t_ptr_int>(folder)),
                  const_cast<char *>(name), application);
    object_free(workspace);
}

void reveal_in_file_manager(t_path folder, const char *name) {
    ask_workspace(gensym("revealinfinder"), folder, name, nullptr);
}

}  // namespace

extern "C" {

void workspace_revealfile(t_path folder, const char *name) { reveal_in_file_manager(folder, name); }

void workspace_openfile(t_path folder, const char *name, symbol *application) {
    ask_workspace(gensym("open"), folder, name, application);
}

}  // extern "C"

namespace {

void qor_reveal(object *receiver, symbol *file) {
    const char *given = file ? file->name : "";
    char name[QOR_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s", given);
    t_path path = 0, folder = 0;
    t_fourcc type = 0;
    char absolute[QOR_PATH_CHARS] = {}, leaf[QOR_PATH_CHARS] = {};
    if (!*name || locatefile_extended(name, &path, &type, nullptr, 0) != 0 ||
        path_toabsolutesystempath(path, name, absolute) != 0 || path_frompathname(absolute, &folder, leaf) != 0) {
        object_warn(receiver, "Could not locate file at path %s", given);
        return;
    }
    reveal_in_file_manager(folder, leaf);
}

void qor_reveal_resources(object *, symbol *, long, atom *) {
    const t_path support = path_getsupportpath();
    char absolute[QOR_PATH_CHARS] = {};
    if (!support || path_toabsolutesystempath(support, "", absolute) != 0) return;
    std::string full = absolute;
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    const std::size_t slash = full.rfind('/');
    if (slash == std::string::npos || slash + 1 >= full.size()) return;
    const std::string leaf = full.substr(slash + 1);
    const std::string parent = slash == 0 ? "/" : full.substr(0, slash);
    t_path parent_path = 0;
    char ignored[QOR_PATH_CHARS] = {};
    if (path_frompathname(parent.c_str(), &parent_path, ignored) != 0 || !parent_path) return;
    reveal_in_file_manager(parent_path, leaf.c_str());
}

// --- New documents and the settings windows -------------------------------------------------

void qor_newjpatcher(object *, symbol *, long, atom *) {
    if (!editor_target()) return;
    t_eventcontext *was = eventcontext_set(nullptr);
    jpatcher_newdefault();
    eventcontext_set(was);
}
void qor_newproj(object *, symbol *, long, atom *) {
    if (editor_target()) unavailable("projects", "project_newfrommenu");
}
// A new empty text window of no object's, shown at once.
void qor_newtext(object *, symbol *, long, atom *) {
    t_eventcontext *was = eventcontext_set(nullptr);
    // Titled with the next untitled name, as a new patcher is.
    if (auto *text = static_cast<object *>(object_new_imp(gensym("nobox"), gensym("jed"), nullptr, nullptr, nullptr,
                                                          nullptr, nullptr, nullptr, nullptr, nullptr)))
        object_attr_setsym(text, gensym("title"), jwind_nextuntitled());
    eventcontext_set(was);
}
void qor_newfromclipboard(object *, symbol *, long, atom *) {
    if (!editor_target()) return;
    object *clipboard = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("clipboard"), 0, nullptr));
    if (!clipboard) {
        unavailable("making patchers from the clipboard", "clipboard", "newfrom");
        return;
    }
    t_eventcontext *was = eventcontext_set(nullptr);
    object_method(clipboard, gensym("newfrom"));
    eventcontext_set(was);
    object_free(clipboard);
}
void qor_newtable(object *receiver, symbol *, long, atom *) {
    object_bug(receiver, "qor_newtable: no longer supported");
}
void qor_nothing(object *, symbol *, long, atom *) {}
void qor_nothing_bare(object *) {}

// The watchpoints window lives in the editor, which publishes its opening
// under "tapcontroller_show"; without it (no display) nothing opens. The
// window is made on the main thread.
void qor_showwatchpoints(object *receiver, symbol *, long, atom *) {
    defer(receiver, as_method(+[](object *, symbol *, short, atom *) {
              using show_fn = void (*)(void);
              if (auto fn = qor::kernel::bound_function<show_fn>("tapcontroller_show")) fn();
          }),
          nullptr, 0, nullptr);
}
void qor_about(object *receiver, symbol *, long, atom *) {
    defer(receiver, as_method(+[](object *, symbol *, short, atom *) { sysabout_show(); }), nullptr, 0, nullptr);
}
void qor_openastext(object *, symbol *, long, atom *) {
    t_eventcontext *was = eventcontext_set(nullptr);
    qor::editor::jed_open();
    eventcontext_set(was);
}
// The single-object inspector window of an object, made by the editor's
// inspector under "singleinspector_new"; null without it.
object *single_inspector(object *client) {
    using open_fn = object *(*)(object *);
    auto open = qor::kernel::bound_function<open_fn>("singleinspector_new");
    return open && client ? open(client) : nullptr;
}
void qor_preferences(object *receiver, symbol *, long argc, atom *argv) {
    if (object *window = single_inspector(receiver)) {
        if (argc > 0 && atom_gettype(argv) == ATOM_SYM) object_method(window, gensym("tab"), atom_getsym(argv));
        if (argc > 1 && atom_gettype(argv + 1) == ATOM_SYM)
            object_method(window, gensym("selectrow"), atom_getsym(argv + 1));
        return;
    }
    std::string detail;
    if (argc > 0) detail += std::string("tab ") + sym_or_empty(argc, argv, 0)->name;
    if (argc > 1) detail += std::string(" selectrow ") + sym_or_empty(argc, argv, 1)->name;
    unavailable("the preferences window", "singleinspector", "qor%s%s", detail.empty() ? "" : " ", detail.c_str());
}
void send_preferences(object *receiver, const char *tab, const char *row) {
    atom av[2];
    atom_setsym(av, gensym(tab));
    if (row) atom_setsym(av + 1, gensym(row));
    typedmess(receiver, gensym("preferences"), row ? 2 : 1, av);
}
void qor_savesingletonspref(object *receiver) { send_preferences(receiver, "Files and Folders", "savesingletons"); }
void qor_dspstatus(object *receiver, symbol *, long, atom *) {
    defer(receiver, as_method(+[](object *r, symbol *, short, atom *) { send_preferences(r, "Audio", nullptr); }),
          nullptr, 0, nullptr);
}
// The object whose inspector "defaults", "debugpanel" or "editcolors" opens;
// null when it cannot be made.
object *inspected_by(symbol *s) {
    if (s == gensym("defaults")) return defaults_getinstance();
    if (s == gensym("debugpanel")) {
        // The bound debug object, or a new one bound in its place.
        auto *bound = static_cast<object *>(gensym("qordebug")->binding);
        return is_object(bound) ? bound : qordebug_new();
    }
    using editor_fn = object *(*)();
    auto colours = qor::kernel::bound_function<editor_fn>("coloreditor_get");
    return colours ? colours() : nullptr;
}
void qor_inspect(object *, symbol *s, long, atom *) {
    if (!editor_target()) return;
    object *inspected = inspected_by(s);
    if (inspected && single_inspector(inspected)) return;
    unavailable("the inspector", "singleinspector", "%s", s->name);
}
// The Inspector window on the active patcher window's selection.
void qor_inspector(object *receiver, symbol *, long, atom *) {
    if (!editor_target()) return;
    using open_fn = object *(*)(object *, long, long);
    auto open = qor::kernel::bound_function<open_fn>("inspectorcontroller_open");
    if (!open) {
        unavailable("the inspector", "inspectorcontroller", "%s", "window");
        return;
    }
    object *window = object_attr_getobj(receiver, gensym("activewindow"));
    object *view = window && zgetfn(window, gensym("getassoc"))
                       ? static_cast<object *>(object_method(window, gensym("getassoc")))
                       : nullptr;
    if (view && object_classname(view) != gensym("patcherview")) view = nullptr;
    open(view, 0, 0);
}
// The one File Preferences window of the application's search path: the
// application's own controller, which the search-path preferences tell of
// every change.
void qor_show_filepreferences(object *, symbol *, long, atom *) { qor_filepreferences(); }
void qor_midisetup(object *, symbol *, long, atom *) { unavailable("the MIDI set-up", "sysmidi_setup"); }
void qor_clearqorwindow(object *) {
    if (auto *w = qor::app::console_global()) object_method(w, gensym("clear"));
}

}  // namespace

namespace qor::app {

void reveal_in_file_manager(t_path folder, const char *name) { ::reveal_in_file_manager(folder, name); }

void document_commands_add(qorclass *c) {
    const doc_mark none = doc_mark::unmarked;
    receiver_addmethod(c, none, as_method(qor_newjpatcher), "newjpatcher", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_newproj), "newproj", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_newtext), "newtext", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_newtext), "runtime_newtext", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_newfromclipboard), "newfromclipboard", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_newtable), "newtable", ARG_ATOMS);
    for (const char *legacy : {"newpatcher", "newtimeline", "install", "newfilebrowser", "packagebrowser",
                               "showdebugger", "showwiretaps", "showmatrixprobe",
                               "setqorwindowsize", "setfinderwindowsize", "setcollwindowsize", "setfloatqorwindow",
                               "getfloatqorwindow"})
        receiver_addmethod(c, none, as_method(qor_nothing), legacy, ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_showwatchpoints), "showwatchpoints", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_about), "about", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_openastext), "openastext", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_nothing_bare), "optionsdirty");
    receiver_addmethod(c, none, as_method(qor_preferences), "preferences", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_savesingletonspref), "savesingletonspref");
    receiver_addmethod(c, none, as_method(qor_dspstatus), "dspstatus", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_show_filepreferences), "filepreferences", ARG_ATOMS);
    for (const char *inspector : {"defaults", "debugpanel", "editcolors"})
        receiver_addmethod(c, none, as_method(qor_inspect), inspector, ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_inspector), "inspector", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_midisetup), "midisetup", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_clearqorwindow), "clearqorwindow");
    receiver_addmethod(c, none, as_method(qor_openfile), "openfile", ARG_SYM, ARG_SYM, ARG_DEFLONG);
    receiver_addmethod(c, none, as_method(qor_openfilefront), "openfilefront", ARG_SYM, ARG_SYM, ARG_DEFLONG);
    receiver_addmethod(c, none, as_method(qor_closefile), "closefile", ARG_SYM);
    receiver_addmethod(c, none, as_method(qor_tinge), "tinge", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_tinge), "showtinge", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_notify), "notify", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_exportimage), "exportimage", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_reveal), "reveal", ARG_SYM);
    receiver_addmethod(c, none, as_method(qor_reveal_resources), "reveal_resources", ARG_ATOMS);
}

}  // namespace qor::app
