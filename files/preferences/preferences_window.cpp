// The Preferences window is the inspector shown on the application receiver:
// the receiver answers the inspector's questions and the window's toolbar
// commands with the methods here.
#include <cstring>
#include <initializer_list>

#include "files/preferences/preferences.h"
#include "files/paths/standard_folders.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::files {
namespace {

// Answers the questions an inspector asks of the application receiver and runs the commands of its
// toolbar. preferences_window_setup ties each function here to the message name that reaches it.
// The queries write through pointers, or set attributes on the inspector they are given, and skip
// whatever pointer is null. The commands return 0 even when they give up early, so the result
// doesn't tell a caller whether anything opened.
t_qor_err inspector_rect(object *, t_rect *rect) {
    if (rect) *rect = t_rect{40, 40, 640, 500};
    return 0;
}

t_qor_err inspector_customize(object *, object *inspector) {
    if (inspector) {
        object_attr_setfloat(inspector, gensym("name_width"), 256.0);
        object_attr_setlong(inspector, gensym("cluelookupattr"), 1);
    }
    // Runs even when no inspector was passed, so it stays outside the null test.
    audiopreferences_setoptions();
    return 0;
}

t_qor_err inspector_title(object *, symbol **title) {
    if (title) *title = gensym_tr("Preferences");
    return 0;
}

t_qor_err inspector_clueclass(object *, symbol **classname) {
    if (classname) *classname = gensym("qor");
    return 0;
}

t_qor_err inspector_fontattr(object *, symbol **name, symbol **size, symbol **face) {
    // Each pointer is tested by itself, so a caller may ask for just one of the three. The answers
    // are symbols such as default_fontname, not a font or a size.
    if (name) *name = gensym("default_fontname");
    if (size) *size = gensym("default_fontsize");
    if (face) *face = gensym("default_fontface");
    return 0;
}

t_qor_err inspector_toolbarid(object *, symbol **id) {
    if (id) *id = gensym("preferenceswindow_group");
    return 0;
}

t_qor_err inspector_getcommontabname(object *, symbol **name) {
    if (name) *name = gensym_tr("Patching");
    return 0;
}

t_qor_err inspector_layout(object *, object *inspector) {
    if (inspector) {
        object_attr_setlong(inspector, gensym("tabposition"), 1);
        object_attr_setfloat(inspector, gensym("tabwidth"), 130.0);
    }
    return 0;
}

t_qor_err command_enable(object *, symbol *command, long *enabled) {
    long on = 0;
    // Compares by text, and on stays 1 after a match: "audiosetup" matches on the third pass and
    // the fourth can't clear it. A null command matches nothing and gives 0.
    for (const char *c : {"showprefsfolder", "openiomappings", "audiosetup", "audiopowerenabler"})
        on = on || (command && std::strcmp(command->name, c) == 0);
    if (enabled) *enabled = on;
    return 0;
}

t_qor_err showprefsfolder(object *, symbol *, long, atom *, atom *) {
    t_path settings = 0;
    if (preferences_path(nullptr, 1, &settings) != 0) return 0;
    auto *workspace = static_cast<object *>(object_new(gensym("nobox"), gensym("workspace")));
    if (!workspace) return 0;
    // The folder id travels by value in a pointer-sized argument; it is a number and must not be
    // dereferenced.
    object_method(workspace, gensym("revealinfinder"), reinterpret_cast<void *>(static_cast<t_ptr_int>(settings)),
                  const_cast<char *>(""));
    object_free(workspace);
    return 0;
}

t_qor_err openiomappings(object *, symbol *, long, atom *, atom *) {
    char name[QOR_PATH_CHARS] = "IO Mappings.qorpat";
    t_path path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0) return 0;
    // A window that already shows the patcher is brought forward instead.
    if (object *p = static_cast<object *>(fileload_unique(name, path, type, 1))) object_method(p, gensym("vis"));
    return 0;
}

t_qor_err audiosetup(object *, symbol *, long, atom *, atom *) {
    void *d = gensym("dsp")->binding;
    // A symbol's binding is an untyped pointer, so it is checked to be an object before a message
    // goes to it.
    if (!d || !qor::kernel::is_object(d)) return 0;
    atom setup;
    atom_setsym(&setup, gensym("setup"));
    object_method_typed(d, gensym("driver"), 1, &setup, nullptr);
    return 0;
}

}  // namespace

void preferences_window_setup(qorclass *c) {
    // The last name and the ARG_ constant must agree with the function's signature: ARG_ATOMSRET
    // goes with the commands, which take a symbol, a count and two atom pointers, and ARG_DIRECT
    // with the typed parameters of the others.
    class_addmethod(c, qor::kernel::as_method(inspector_rect), "inspector_rect", ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(inspector_customize), "inspector_customize", ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(inspector_title), "inspector_title", ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(inspector_clueclass), "inspector_clueclass", ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(inspector_fontattr), "inspector_fontattr", ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(inspector_toolbarid), "inspector_toolbarid", ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(command_enable), "command_enable", ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(showprefsfolder), "showprefsfolder", ARG_ATOMSRET, 0);
    class_addmethod(c, qor::kernel::as_method(openiomappings), "openiomappings", ARG_ATOMSRET, 0);
    class_addmethod(c, qor::kernel::as_method(audiosetup), "audiosetup", ARG_ATOMSRET, 0);
    class_addmethod(c, qor::kernel::as_method(inspector_getcommontabname), "inspector_getcommontabname", ARG_DIRECT,
                    0);
    class_addmethod(c, qor::kernel::as_method(inspector_layout), "inspector_layout", ARG_DIRECT, 0);
}

}  // namespace qor::files

extern "C" long prefeditors_filter(const char *filename) {
    // The && binds tighter than the ?:, so a null filename gives 0 without reaching strstr. The
    // text may stand anywhere in the name.
    return filename && std::strstr(filename, "Audio Status") ? -1 : 0;
}
