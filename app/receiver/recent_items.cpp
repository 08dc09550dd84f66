// The recent patchers, projects and help files behind the "recent" menus.
// Nothing is ever recorded in them: the menus stay empty and list requests
// send nothing. Opening a file by its kind (for the calendar and the
// documentation pages) works fully.
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/receiver/receiver.h"
#include "app/receiver/standins.h"
#include "kernel/foundation/utilities.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_menus.h"

namespace {

using qor::app::doc_mark;
using qor::app::receiver_addmethod;
using qor::kernel::as_method;
using qor::kernel::fourcc;

// Keeps three lists in one shared state, with a table that maps each menu or list message to one
// of them. recent_enumerate fills that table on its first call; until then list_of finds nothing,
// so recent_getlist answers 0. The two send commands bypass the table and walk the patcher and
// project lists directly. recent_openfile uses none of this state: it picks an opener from the
// type code first, then from the name.
struct recent_entry {
    symbol *name;
    t_path path;
    t_atom_long id;
    symbol *fullpath;
};

using recent_list = std::vector<recent_entry>;

// The table's values point at the three lists in this same object, so a copied or moved state
// would still refer to the old one.
struct recent_state {
    recent_list patchers, projects, helpfiles;
    std::unordered_map<symbol *, recent_list *> table;
    bool initialised = false;
};

// Created on first use and never deleted, so references to it and the pointers in its table stay
// valid until the process ends.
recent_state &recent() {
    static auto &s = *new recent_state;
    return s;
}

// Works the path out on the first request and caches it in the entry, hence the non-const
// reference. The entry's name must not be null.
symbol *full_path(recent_entry &e) {
    if (!e.fullpath) {
        char text[QOR_PATH_CHARS] = "";
        path_toabsolutesystempath(e.path, e.name->name, text);
        e.fullpath = gensym(text);
    }
    return e.fullpath;
}

// The lists are read from the preferences on the first enumeration. Only the
// receiver's own "recentfile" and "recentproject" lines of that file run;
// the reader reports any other line.
void initialise() {
    if (recent_state &s = recent(); !s.initialised) {
        // Keys are symbols compared by pointer, and several share a list: "openrecent" and
        // "listrecent" both lead to the patchers.
        for (const char *m : {"openrecent", "listrecent", "recentbyname"}) s.table[S(m)] = &s.patchers;
        for (const char *m : {"openrecentproject", "listrecentprojects", "recentprojectbyname"})
            s.table[S(m)] = &s.projects;
        for (const char *m : {"openrecenthelpfile", "listrecenthelpfiles"}) s.table[S(m)] = &s.helpfiles;
        textpreferences_allow("qor", "recentfile");
        textpreferences_allow("qor", "recentproject");
        textpreferences_read("recentitems.txt", 0, 0);
        // Set after the read returns, so recent_initializing still answers 1 while the read is
        // under way.
        s.initialised = true;
    }
}

// A null message and an unknown one both give nullptr. The result points into the shared state, so
// callers must not free it.
recent_list *list_of(symbol *message) {
    auto it = message ? recent().table.find(message) : recent().table.end();
    return it == recent().table.end() ? nullptr : it->second;
}

// Recording is switched off: the type and the path name are read and dropped.
void qor_recentfile(object *, symbol *, long argc, atom *argv) {
    // Both arguments must be symbols, the type first and the path name second; anything else is
    // ignored without a message.
    if (argc < 2 || !argv || atom_gettype(argv) != ATOM_SYM || atom_gettype(argv + 1) != ATOM_SYM) return;
    char name[QOR_FILENAME_CHARS] = "";
    t_path path = 0;
    path_frompathname(atom_getsym(argv + 1)->name, &path, name);
}

void send_list(recent_list &list, symbol *to) {
    object *receiver = to && to->binding && qor::kernel::is_object(to->binding) ? static_cast<object *>(to->binding)
                                                                                : nullptr;
    if (!receiver) return;
    // The full path is itself the message name, sent without arguments, one message per entry in
    // list order.
    for (recent_entry &e : list) object_method_typed(receiver, full_path(e), 0, nullptr, nullptr);
}

void qor_sendrecentlist(object *, symbol *to) { send_list(recent().patchers, to); }
void qor_sendrecentprojectlist(object *, symbol *to) { send_list(recent().projects, to); }

}  // namespace

namespace qor::app {

void recent_commands_add(qorclass *c) {
    const doc_mark none = doc_mark::unmarked;
    receiver_addmethod(c, none, as_method(qor_recentfile), "recentfile", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_recentfile), "recentproject", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_sendrecentlist), "sendrecentlist", ARG_SYM);
    receiver_addmethod(c, none, as_method(qor_sendrecentprojectlist), "sendrecentprojectlist", ARG_SYM);
}

}  // namespace qor::app

extern "C" {

// Recording is switched off, as for the receiver's "recentfile".
void *recent_add(const char *, t_path, t_fourcc, short) { return nullptr; }

// The count is zeroed before any test, so a caller that passes one can rely on it even when 0 is
// returned; the atoms pointer is left alone if there is no list or it is empty. On success the
// caller owns the new block: three entries would give three symbol atoms, a count of 3 and a
// return of 3.
long recent_getlist(symbol *message, long *count, atom **atoms) {
    if (count) *count = 0;
    recent_list *list = list_of(message);
    if (!list || list->empty() || !count || !atoms) return 0;
    const long n = static_cast<long>(list->size());
    *atoms = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(sizeof(atom) * n)));
    if (!*atoms) return 0;
    for (long i = 0; i < n; ++i) atom_setsym(*atoms + i, full_path((*list)[i]));
    *count = n;
    return n;
}

void recent_enumerate(t_jmenu *menu, t_jcommand *command) {
    // Must come before the lookup, since the table is empty until this has run.
    initialise();
    recent_list *list = command ? list_of(command->message) : nullptr;
    if (!list || !menu) return;
    // Earlier items are cleared first, so opening the menu again does not double them.
    jmenu_clearenums(menu, command);
    for (recent_entry &e : *list) e.id = jmenu_addenum(menu, command, e.name->name);
}

void recent_fromcmd(symbol *message, t_atom_long id) {
    if (recent_list *list = list_of(message))
        for (recent_entry &e : *list)
            if (e.id == id) return;
}

void recent_fromname(symbol *message, symbol *name) {
    if (recent_list *list = list_of(message))
        for (recent_entry &e : *list)
            if (e.name == name) return;
}

void recent_openfile(const char *name, t_path path, t_fourcc type) {
    if (!name || type == 0) return;
    if (type == fourcc("mLsn")) {
        qor::app::unavailable("lessons", "lesson_open", "%s", name);
    } else if (type == fourcc("mPrj")) {
        qor::app::unavailable("projects", "project_load", "%s", name);
    } else if (type == fourcc("mZip")) {
        qor::app::unavailable("projects", "project_unpack", "%s", name);
    } else if (type == fourcc("qorc") || type == fourcc("qb@c")) {
        // Type codes win over the name: "a.qorlesson" with type "qorc" is opened here and never
        // reaches the name test below.
        xpcoll_open(name, path, type, 1, 0, nullptr);
    } else if (std::strstr(name, ".qorlesson")) {
        qor::app::unavailable("lessons", "lesson_open", "%s", name);
    } else if (object *loaded = fileload(name, path)) {
        if (typedmess_lookup_quiet(loaded, S("vis"), 1)) object_method_typed(loaded, S("vis"), 0, nullptr, nullptr);
    }
}

long recent_initializing(void) { return recent().initialised ? 0 : 1; }

void recent_save(void) {}

}  // extern "C"
