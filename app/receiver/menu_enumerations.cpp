// The receiver's side of the computed menus: the colour swatches, the font
// list, the recent lists and the preference editors, and the commands that
// open what their items name. An entry's id is valid until its menu is
// enumerated again.
#include <cstring>

#include "app/receiver/receiver.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_menus.h"

namespace {

using qor::app::doc_mark;
using qor::app::receiver_addmethod;
using qor::kernel::as_method;

symbol *S(const char *s) { return gensym(s); }

struct enumeration_state {
    bool editors_looked_up = false;
    t_path editors_folder = 0;
    t_hashtab *editors = nullptr;
};

enumeration_state &state() {
    static auto &s = *new enumeration_state;
    return s;
}

// A new id-to-file table in place of the old one.
t_hashtab *renew(t_hashtab *&table) {
    if (table) hashtab_chuck(table);
    table = hashtab_new(0);
    return table;
}

t_atom_long id_arg(long argc, atom *argv) { return argc > 1 && argv ? atom_getlong(argv + 1) : 0; }
symbol *name_arg(long argc, atom *argv) {
    return argc > 0 && argv && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : nullptr;
}

void send_vis(object *x) {
    if (x && typedmess_lookup_quiet(x, S("vis"), 1)) object_method_typed(x, S("vis"), 0, nullptr, nullptr);
}

// The swatch menu draws its 17 entries itself.
void qor_listcolors(object *, t_jmenu *menu, t_jcommand *command) {
    if (!menu || !command) return;
    for (int i = 0; i < 17; ++i) jmenu_addenum(menu, command, "");
}

void qor_listfonts(object *, t_jmenu *, t_jcommand *) {}

void qor_listrecent(object *, t_jmenu *menu, t_jcommand *command) { recent_enumerate(menu, command); }

void qor_openrecent(object *, symbol *s, long argc, atom *argv) { recent_fromcmd(s, id_arg(argc, argv)); }

void qor_recentbyname(object *, symbol *s, long argc, atom *argv) {
    if (symbol *name = name_arg(argc, argv)) recent_fromname(s, name);
}

long editors_filter(t_fourcc, const char *name, t_path) { return prefeditors_filter(name); }

void qor_listeditors(object *, t_jmenu *menu, t_jcommand *command) {
    enumeration_state &st = state();
    if (!st.editors_looked_up) {
        st.editors_looked_up = true;
        t_path folder = 0;
        if (path_sysnameinpath("preference-editors", &folder) == 0) st.editors_folder = folder;
    }
    if (!st.editors_folder || !menu || !command) return;
    jmenu_enumerate_path(menu, command, st.editors_folder, JMENU_ENUM_STRIPSUFFIX | JMENU_ENUM_ELLIPSIS,
                         editors_filter, 1, renew(st.editors), nullptr);
}

void qor_editor(object *, symbol *, long argc, atom *argv) {
    const t_atom_long id = id_arg(argc, argv);
    post("prefeditors_fromcmd cmd %lx", static_cast<unsigned long>(id));
    char name[QOR_PATH_CHARS] = "";
    t_path path = 0;
    t_fourcc type = 0;
    if (jmenu_enumerate_getfile(state().editors, id, &type, name, &path, nullptr) == 0)
        send_vis(fileload_unique(name, path, 0, 1));
}

}  // namespace

namespace qor::app {

void enumeration_commands_add(qorclass *c) {
    const doc_mark none = doc_mark::unmarked;
    receiver_addmethod(c, none, as_method(qor_listcolors), "listcolors", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_listfonts), "listfonts", ARG_DIRECT);
    for (const char *s : {"listrecent", "listrecentprojects", "listrecenthelpfiles"})
        receiver_addmethod(c, none, as_method(qor_listrecent), s, ARG_DIRECT);
    for (const char *s : {"openrecent", "openrecentproject", "openrecenthelpfile"})
        receiver_addmethod(c, none, as_method(qor_openrecent), s, ARG_ATOMS);
    for (const char *s : {"recentbyname", "recentprojectbyname"})
        receiver_addmethod(c, none, as_method(qor_recentbyname), s, ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_listeditors), "listeditors", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_editor), "editor", ARG_ATOMS);
}

}  // namespace qor::app
