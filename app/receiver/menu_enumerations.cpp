// The receiver's side of the computed menus: the colour swatches, the font
// list, the recent lists, the preference editors, templates, examples,
// extras, snippets and tutorials, and the commands that open what their
// items name. An entry's id is valid until its menu is enumerated again.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/packages.h"
#include "app/receiver/receiver.h"
#include "files/paths/standard_folders.h"
#include "kernel/foundation/utilities.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_core.h"
#include "qor/qor_jpatcher.h"
#include "qor/qor_jpatcher_tree.h"
#include "qor/qor_menus.h"

namespace {

using qor::app::doc_mark;
using qor::app::receiver_addmethod;
using qor::kernel::as_method;

// The snippet kinds, in the order of their tables.
constexpr const char *kSnippetKinds[] = {"box", "dsp.tresk", "brz.tresk", "velk"};
constexpr int kSnippetKindCount = 4;

// One record for the whole program: the list commands fill its tables while building a menu, and
// the open commands look their ids or names up in them later. A table is null until its menu has
// first been listed, so opening depends on an earlier listing.
struct enumeration_state {
    // Set before the search for the folder starts, as are the two flags like it below. A search
    // that fails is therefore not repeated: the folder stays 0 and its menu is not filled for the
    // rest of the run.
    bool editors_looked_up = false;
    t_path editors_folder = 0;
    t_hashtab *editors = nullptr;
    std::vector<t_path> template_folders;
    t_hashtab *templates = nullptr;
    t_jcommand *templates_command = nullptr;
    bool examples_looked_up = false;
    t_path examples_folder = 0;
    t_hashtab *examples = nullptr;
    bool extras_looked_up = false;
    t_path extras_folder = 0;
    t_hashtab *extras = nullptr;
    t_hashtab *package_extras = nullptr;
    // Indexed by kind, in the order of kSnippetKinds. Each kind has its own table, so listing one
    // kind leaves the ids of the other three valid.
    t_hashtab *snippets[kSnippetKindCount] = {};
    t_hashtab *tutorials = nullptr;  // tutorial name to the name of its home patcher
    // These have no flag beside them. Zero means not found so far, and each listing tries again
    // until a folder turns up.
    t_path colors_interfaces = 0, colors_saved = 0;
    t_hashtab *colorfiles = nullptr;
};

// Made at the first call and never deleted, so no destructor runs at exit and the tables can still
// be reached while the rest of the program shuts down.
enumeration_state &state() {
    static auto &s = *new enumeration_state;
    return s;
}

// A new id-to-file table in place of the old one, whose file records go
// with it.
t_hashtab *renew(t_hashtab *&table) {
    // The pointer comes in by reference, so the field in the state is replaced together with the
    // table and does not go on pointing at the freed one. Call this once per listing: a second
    // call halfway would drop the ids just handed out.
    if (table) freeobject(reinterpret_cast<object *>(table));
    table = hashtab_new(0);
    return table;
}

// Read by the commands that open an example or an extra by id, which do nothing when this flag is
// set.
bool hosted() { return (qor_target_flags_get() & QOR_TARGET_HOSTED) != 0; }

// The id is the second atom, not the first: the atoms (5, 12) give 12, while a lone (12) gives 0.
t_atom_long id_arg(long argc, atom *argv) { return argc > 1 && argv ? atom_getlong(argv + 1) : 0; }
// The name is the first atom and has to be a symbol. A number or an empty message gives null,
// which the callers take as nothing to do.
symbol *name_arg(long argc, atom *argv) {
    return argc > 0 && argv && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : nullptr;
}

// Shows what was opened; a patcher takes "vis" only as a direct call, so
// the message goes in whichever form the object answers.
void send_vis(object *x) {
    // Null is accepted, so a caller can hand over the result of a load without checking it first.
    if (x && zgetfn(x, S("vis"))) object_method(x, S("vis"));
}

// Finds the part anywhere in the name, with exact case, and not just at the end: "a.qorpat" and
// "a.qorpat.old" both contain ".qorpat". A null name contains nothing.
bool contains(const char *name, const char *part) { return name && std::strstr(name, part) != nullptr; }

// The swatch menu draws its 17 entries itself.
void qor_listcolors(object *, t_jmenu *menu, t_jcommand *command) {
    if (!menu || !command) return;
    for (int i = 0; i < 17; ++i) jmenu_addenum(menu, command, "");
}

void qor_listfonts(object *, t_jmenu *, t_jcommand *) {}

// Answers 1 for what is left out.
long colorfiles_filter(t_fourcc, const char *name, t_path) { return contains(name, ".qorcolors") ? 0 : 1; }

// The colour set files: the program's "interfaces" folder, then the ones the
// user saved ("customized-interfaces" in the Settings folder).
void qor_listcolorfiles(object *, t_jmenu *menu, t_jcommand *command) {
    enumeration_state &st = state();
    if (!st.colors_interfaces) path_sysnameinpath("interfaces", &st.colors_interfaces);
    if (!st.colors_saved) {
        // The settings folder is needed only to find the one below it. If it cannot be had,
        // colors_saved stays 0 and the next listing asks again.
        t_path settings = 0;
        if (preferences_path(nullptr, 0, &settings) == 0)
            preferences_subpath("customized-interfaces", settings, 0, &st.colors_saved);
    }
    // Renewed ahead of the menu check, so a call without a menu still voids the ids of the last
    // listing. Both folders below then write to this one table, and an id leads to its file
    // whichever folder it came from.
    t_hashtab *table = renew(st.colorfiles);
    if (!menu || !command) return;
    if (st.colors_interfaces)
        jmenu_enumerate_path(menu, command, st.colors_interfaces, JMENU_ENUM_STRIPSUFFIX, colorfiles_filter, 0, table,
                             nullptr);
    if (st.colors_saved)
        jmenu_enumerate_path(menu, command, st.colors_saved, JMENU_ENUM_KEEP | JMENU_ENUM_STRIPSUFFIX,
                             colorfiles_filter, 0, table, nullptr);
}

// Serves three selectors but is not told which one was sent. Only the menu and the command go on,
// so the choice of recent list has to follow from them.
void qor_listrecent(object *, t_jmenu *menu, t_jcommand *command) { recent_enumerate(menu, command); }

// Passes its own selector on, since "openrecent", "openrecentproject" and "openrecenthelpfile" all
// arrive here and the id alone does not say which list is meant.
void qor_openrecent(object *, symbol *s, long argc, atom *argv) { recent_fromcmd(s, id_arg(argc, argv)); }

void qor_recentbyname(object *, symbol *s, long argc, atom *argv) {
    if (symbol *name = name_arg(argc, argv)) recent_fromname(s, name);
}

// Fits the name-only test of the preference editors to the signature a menu filter must have; type
// and folder play no part in the choice.
long editors_filter(t_fourcc, const char *name, t_path) { return prefeditors_filter(name); }

void qor_listeditors(object *, t_jmenu *menu, t_jcommand *command) {
    enumeration_state &st = state();
    if (!st.editors_looked_up) {
        st.editors_looked_up = true;
        t_path folder = 0;
        if (path_sysnameinpath("preference-editors", &folder) == 0) st.editors_folder = folder;
    }
    // Leaves before the table is renewed, so a call without a menu or a folder keeps the ids of
    // the last listing valid.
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
    // Zero means the id was found and that name and path are filled in. On any other result
    // nothing is loaded, so the starting values are not used.
    if (jmenu_enumerate_getfile(state().editors, id, &type, name, &path, nullptr) == 0)
        send_vis(fileload_unique(name, path, 0, 1));
}

// --- Templates ----------------------------------------------------------------------------

void qor_listtemplates(object *, t_jmenu *menu, t_jcommand *command) {
    enumeration_state &st = state();
    // Looked up anew at each listing, with no flag, so a change in the set of folders shows the
    // next time the menu is built.
    st.template_folders = qor::app::packages_createsubpathlist_ext("templates", 1);
    if (!st.template_folders.empty() && menu && command) {
        // Only the command that sends "template" renews the table. Any other command lists the
        // same files without a table, which keeps the ids of the "template" menu valid.
        t_hashtab *table = command->message == S("template") ? renew(st.templates) : nullptr;
        long flags = JMENU_ENUM_SUBFOLDERS | JMENU_ENUM_STRIPSUFFIX;
        for (t_path folder : st.template_folders) {
            jmenu_enumerate_path(menu, command, folder, flags, nullptr, 1, table, nullptr);
            // The first folder is listed without this flag and replaces the old items; the later
            // ones must keep what is there. With folders A, B and C, only A starts afresh, and
            // without the flag C alone would remain.
            flags |= JMENU_ENUM_KEEP;
            // Listing runs again and again for the same command, so a folder is watched only if it
            // is not watched yet.
            if (!jcommand_iswatchingpath(command, folder)) jcommand_watchpath(command, folder, nullptr);
        }
    }
    st.templates_command = command;
}

// What a chosen template should make is not settled: its file is found and
// left alone.
bool editor_target() { return (qor_target_flags_get() & (QOR_TARGET_EDITOR | QOR_TARGET_EDITOR_NODB)) != 0; }

void qor_template(object *, symbol *, long argc, atom *argv) {
    if (!editor_target()) return;
    char name[QOR_PATH_CHARS] = "";
    t_path path = 0;
    jmenu_enumerate_getfile(state().templates, id_arg(argc, argv), nullptr, name, &path, nullptr);
}

void qor_templatebyname(object *, symbol *, long argc, atom *argv) {
    symbol *name = name_arg(argc, argv);
    if (!editor_target() || !name) return;
    char found[QOR_PATH_CHARS] = "";
    t_path path = 0;
    jmenu_enumerate_getfilebyname(state().templates, name, nullptr, found, &path, nullptr);
}

// --- Examples -----------------------------------------------------------------------------

// Leaves out the folders named "lib" and every file that is not a patcher
// or a help file.
long examples_filter(t_fourcc type, const char *name, t_path) {
    // Non-zero leaves an entry out, so this is 1 for a folder named exactly "lib" and 0 for other
    // folders, which are then searched in turn.
    if (type == qor::kernel::fourcc("fold")) return name && !std::strcmp(name, "lib");
    // Keeps a file that matches any of the three endings: "demo.qorhelp" gives 0 and is listed,
    // "readme.txt" gives 1 and is left out.
    return !(contains(name, ".qorpat") || contains(name, ".qorhelp") || contains(name, ".tzdv"));
}

void qor_listexamples(object *, t_jmenu *menu, t_jcommand *command) {
    enumeration_state &st = state();
    if (!st.examples_looked_up) {
        st.examples_looked_up = true;
        st.examples_folder = path_examplesfolder();
    }
    if (!st.examples_folder || !menu || !command) return;
    jmenu_clearenums(menu, command);
    // The same filter fills both filter arguments; it tells folders from files itself by the
    // "fold" type.
    jmenu_enumerate_path_ext(menu, command, st.examples_folder, JMENU_ENUM_SUBFOLDERS | JMENU_ENUM_STRIPSUFFIX,
                             examples_filter, examples_filter, 1, renew(st.examples), 0, nullptr);
}

void load_example(const char *name, t_path path) {
    // Whatever the file turns out to be, only a patcher is brought on screen.
    object *made = fileload(name, path);
    if (made && jpatcher_is_patcher(made)) send_vis(made);
}

// The extra atom pointer belongs to the ARG_ATOMSRET registration; the handlers registered with
// ARG_ATOMS do not have it. Nothing is written to it here.
void qor_example(object *, symbol *, long argc, atom *argv, atom *) {
    char name[QOR_PATH_CHARS] = "";
    t_path path = 0;
    if (!hosted() && jmenu_enumerate_getfile(state().examples, id_arg(argc, argv), nullptr, name, &path, nullptr) == 0)
        load_example(name, path);
}

void qor_examplebyname(object *, symbol *, long argc, atom *argv) {
    char found[QOR_PATH_CHARS] = "";
    t_path path = 0;
    symbol *name = name_arg(argc, argv);
    // Searches the table filled by the last qor_listexamples, so a name is found only among the
    // files that menu listed.
    if (name && jmenu_enumerate_getfilebyname(state().examples, name, nullptr, found, &path, nullptr) == 0)
        load_example(found, path);
}

// --- Extras -------------------------------------------------------------------------------

long extras_filter(t_fourcc, const char *name, t_path) { return !contains(name, ".qorpat"); }

// Opens an extra once and keeps it out of the Window menu.
void extras_openfile(const char *name, t_path path) {
    object *opened = fileload_unique(name, path, 0, 1);
    if (!opened) return;
    send_vis(opened);
    // "listwindow" is set on the view and not on the patcher, so anything that is not a patcher,
    // or has no view, is left as it is.
    if (jpatcher_is_patcher(opened))
        if (object *view = jpatcher_get_firstview(opened)) object_attr_setlong(view, S("listwindow"), 0);
}

void qor_listextras(object *, t_jmenu *menu, t_jcommand *command) {
    enumeration_state &st = state();
    if (!st.extras_looked_up) {
        st.extras_looked_up = true;
        // Only the first folder of this list is used, and only if it is not 0; otherwise the
        // search path is asked for "extras". The packages' folders are listed by
        // qor_listextras_packages.
        const std::vector<t_path> own = qor::app::packages_createsubpathlist_ext("extras", 1);
        t_path folder = 0;
        if (!own.empty() && own.front())
            st.extras_folder = own.front();
        else if (path_sysnameinpath("extras", &folder) == 0)
            st.extras_folder = folder;
    }
    if (!st.extras_folder || !menu || !command) return;
    jmenu_enumerate_path(menu, command, st.extras_folder, JMENU_ENUM_SUBFOLDERS | JMENU_ENUM_STRIPSUFFIX,
                         extras_filter, 1, renew(st.extras), nullptr);
}

// The packages' extras follow those of the application; there is no package
// rebuild to announce a change yet, so the folders are looked up each time.
void qor_listextras_packages(object *, t_jmenu *menu, t_jcommand *command) {
    if (!menu || !command) return;
    // Cleared here because the loop may not run at all: with no package folders, the old items
    // would otherwise stay in the menu while their table is already gone.
    jmenu_clearenums(menu, command);
    // Renewed once, before the loop, so the items of all the packages share one table and
    // qor_extrapackage needs to search only that.
    t_hashtab *table = renew(state().package_extras);
    long flags = JMENU_ENUM_SUBFOLDERS | JMENU_ENUM_STRIPSUFFIX;
    for (t_path folder : qor::app::packages_createsubpathlist_ext("extras", 0)) {
        jmenu_enumerate_path(menu, command, folder, flags, extras_filter, 1, table, nullptr);
        flags |= JMENU_ENUM_KEEP;
    }
}

// Shared by the two extras commands. Ids have a meaning only within one table, so the caller must
// pass the table of the menu the id came from.
void open_extra_from(t_hashtab *table, long argc, atom *argv) {
    char name[QOR_PATH_CHARS] = "";
    t_path path = 0;
    if (!hosted() && jmenu_enumerate_getfile(table, id_arg(argc, argv), nullptr, name, &path, nullptr) == 0)
        extras_openfile(name, path);
}

void qor_extra(object *, symbol *, long argc, atom *argv, atom *) { open_extra_from(state().extras, argc, argv); }

void qor_extrapackage(object *, symbol *, long argc, atom *argv, atom *) {
    open_extra_from(state().package_extras, argc, argv);
}

void qor_extrabyname(object *, symbol *, long argc, atom *argv) {
    symbol *name = name_arg(argc, argv);
    if (!name) return;
    char found[QOR_PATH_CHARS] = "";
    t_path path = 0;
    // The application's extras are searched first and the first match ends the search, so a
    // package's extra with the same name is not reached this way.
    for (t_hashtab *table : {state().extras, state().package_extras})
        if (jmenu_enumerate_getfilebyname(table, name, nullptr, found, &path, nullptr) == 0) {
            extras_openfile(found, path);
            return;
        }
}

// --- Snippets -----------------------------------------------------------------------------

// The snippet type of a snippet file: "type" of the "snippetinfo" of its
// "patcher"; the empty symbol when there is none or the file cannot be read.
symbol *snippet_type(const char *name, t_path path) {
    symbol *type = S("");
    t_dictionary *file = nullptr;
    // The default answer goes back when the read fails, so one unreadable file does not stop the
    // listing of the others.
    if (dictionary_read(name, path, &file) != 0 || !file) return type;
    object *patcher = nullptr, *info = nullptr;
    symbol *found = nullptr;
    // Each step runs only if the one before it succeeded, so a level that is absent ends the chain
    // and leaves the default type in place.
    if (dictionary_getdictionary(file, S("patcher"), &patcher) == 0 && patcher &&
        dictionary_getdictionary(reinterpret_cast<t_dictionary *>(patcher), S("snippetinfo"), &info) == 0 && info &&
        dictionary_getsym(reinterpret_cast<t_dictionary *>(info), S("type"), &found) == 0 && found)
        type = found;
    // The inner dictionaries belong to the file's dictionary and are not freed on their own. This
    // has to come after the last read from them.
    freeobject(reinterpret_cast<object *>(file));
    return type;
}

// Keeps a file that the kind lists: a snippet of the kind's type, or a file
// that is of the kind itself. Non-zero leaves the file out.
long snippet_keeps(int kind, t_fourcc type, const char *name, t_path path) {
    // Same order as kSnippetKinds, since one kind number indexes both. For kind 1, a ".qorsnip"
    // file of type "treskaudio" is kept and one of type "velk" is left out.
    static const char *const kSnippetTypes[] = {"", "treskaudio", "treskbrizel", "velk"};
    bool own = false;
    switch (kind) {
        case 0: own = contains(name, ".qorpat"); break;
        case 1: own = type == qor::kernel::fourcc("tDSP"); break;
        case 2: own = type == qor::kernel::fourcc("tBRZ"); break;
        default: own = contains(name, ".velkpat"); break;
    }
    // Decided from the name and file type alone. Only ".qorsnip" files get as far as being opened
    // and parsed, which keeps listing a large folder cheap.
    if (own) return 0;
    if (!contains(name, ".qorsnip")) return 1;
    // Compares pointers, not text. This works because the same text always gives the same symbol.
    return snippet_type(name, path) != S(kSnippetTypes[kind]);
}

// A menu filter receives no argument that could carry the kind, so each kind has a small function
// of its own that supplies it.
long box_snippets(t_fourcc type, const char *name, t_path path) { return snippet_keeps(0, type, name, path); }
long dsp_snippets(t_fourcc type, const char *name, t_path path) { return snippet_keeps(1, type, name, path); }
long brz_snippets(t_fourcc type, const char *name, t_path path) { return snippet_keeps(2, type, name, path); }
long velk_snippets(t_fourcc type, const char *name, t_path path) { return snippet_keeps(3, type, name, path); }
// The position is the kind number, so the order must match kSnippetKinds.
constexpr t_jmenu_filter_fn kSnippetFilters[] = {box_snippets, dsp_snippets, brz_snippets, velk_snippets};

// The group a snippet folder is listed under, named by the folder it lies in.
std::string snippet_group(t_path folder, t_path *parent) {
    char name[QOR_PATH_CHARS] = "";
    *parent = 0;
    // The folder's own name is fetched but not used; what counts is the parent, which also goes
    // back to the caller to become part of the menu's id.
    if (path_getname(folder, name, parent) != 0) return "";
    // The user's own snippets folder lies directly in the user folder, so it gets a readable label
    // instead of that folder's name on disk. The support folder is treated alike below.
    if (*parent && *parent == path_userqorfolder()) return "User Snippets";
    if (*parent && *parent == path_getsupportpath()) return "Yorv";
    char group[QOR_PATH_CHARS] = "";
    // For a package the group is the name of its folder: "foo/snippets" and "foo/clippings" both
    // give "foo".
    if (path_getname(*parent, group, nullptr) != 0) return "";
    return group;
}

void list_snippets(int kind, t_jmenu *menu, t_jcommand *command) {
    // During startup the listing is put off altogether, before the table is renewed or any package
    // folder looked up.
    if (interface_qor_is_in_startup() || !menu || !command) return;
    t_hashtab *table = renew(state().snippets[kind]);
    // The order here is the order in which groups are first added to the menu: the "clippings"
    // folders, then the user's snippets, then the packages' "snippets".
    std::vector<t_path> folders = qor::app::packages_createsubpathlist_ext("clippings", 1);
    t_path user = 0;
    if (t_path mine = path_userqorfolder(); mine && path_getpath(mine, "snippets", &user) == 0 && user)
        folders.push_back(user);
    for (t_path p : qor::app::packages_createsubpathlist_ext("snippets", 0)) folders.push_back(p);
    // A package's "clippings" and "snippets" share its group: a group made
    // before loses its old items once, then gathers those of every folder.
    std::vector<t_jmenu *> emptied;
    for (t_path folder : folders) {
        t_path parent = 0;
        const std::string group = snippet_group(folder, &parent);
        if (group.empty()) continue;
        char id[1024];
        // Group "foo", kind "box" and parent 12 give "enumeratepath_foo_box_12". The kind keeps
        // the four menus apart, and the parent's number separates two folders of the same name in
        // different places.
        std::snprintf(id, sizeof id, "enumeratepath_%s_%s_%d", group.c_str(), kSnippetKinds[kind],
                      static_cast<int>(parent));
        // Submenus are found again by id, so a later listing refills the one made earlier instead
        // of adding a second with the same label.
        t_jmenu *sub = jmenu_lookup(S(id));
        if (!sub) {
            sub = jmenu_new(S(id), S(group.c_str()), S(""), nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                            JMENU_FLAG_NOUPDATE, 0, nullptr);
            if (!sub) continue;
            jmenu_addsubmenu(menu, sub, command);
            // A new submenu counts as emptied too; otherwise a second folder of the same group
            // would clear the items the first has just added.
            emptied.push_back(sub);
        } else if (std::find(emptied.begin(), emptied.end(), sub) == emptied.end()) {
            jmenu_clearenums(sub, command);
            emptied.push_back(sub);
        }
        // The keep flag is always set here because the clearing was done above, once per group.
        // All groups write to the one table of this kind.
        jmenu_enumerate_path(sub, command, folder,
                             JMENU_ENUM_SUBFOLDERS | JMENU_ENUM_STRIPSUFFIX | JMENU_ENUM_KEEP, kSnippetFilters[kind],
                             0, table, kSnippetKinds[kind]);
    }
}

// The list message says nothing about the kind, so each selector has its own function; the number
// is the index into kSnippetKinds.
void qor_listclippings_box(object *, t_jmenu *menu, t_jcommand *command) { list_snippets(0, menu, command); }
void qor_listclippings_dsp(object *, t_jmenu *menu, t_jcommand *command) { list_snippets(1, menu, command); }
void qor_listclippings_brz(object *, t_jmenu *menu, t_jcommand *command) { list_snippets(2, menu, command); }
void qor_listclippings_velk(object *, t_jmenu *menu, t_jcommand *command) { list_snippets(3, menu, command); }

// --- Tutorials ----------------------------------------------------------------------------

void qor_listtutorials(object *, t_jmenu *menu, t_jcommand *command) {
    enumeration_state &st = state();
    // Made once and not renewed as the id tables are: a tutorial is opened by its name, so there
    // are no ids here to expire.
    if (!st.tutorials) st.tutorials = hashtab_new(5);
    if (!menu || !command) return;
    // Cleared before the package information is fetched, so the menu ends up empty if there is
    // none.
    jmenu_clearenums(menu, command);
    t_dictionary *info = qor::app::packages_cloneinfo();
    if (!info) return;
    long count = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(info, &count, &keys);
    for (long i = 0; i < count; ++i) {
        object *entry = nullptr, *extra = nullptr;
        if (dictionary_getdictionary(info, keys[i], &entry) != 0 || !entry) continue;
        auto *package = reinterpret_cast<t_dictionary *>(entry);
        t_atom_long documentation = 0;
        // A package counts as a tutorial only if it has a "package_extra" with a readable,
        // non-zero "isDocumentation". The tests run in this order because each needs the result of
        // the one before.
        if (dictionary_getdictionary(package, S("package_extra"), &extra) != 0 || !extra ||
            dictionary_getlong(reinterpret_cast<t_dictionary *>(extra), S("isDocumentation"), &documentation) != 0 ||
            !documentation)
            continue;
        // The package's key serves as the name to begin with, so the read of "name" on the next
        // line can go unchecked.
        symbol *name = keys[i], *home = nullptr;
        dictionary_getsym(package, S("name"), &name);
        // A package without a home patcher gets no item, since there would be nothing to open when
        // it is chosen.
        if (dictionary_getsym(package, S("homepatcher"), &home) != 0 || !home || !home->name[0]) continue;
        jmenu_addenum(menu, command, name->name);
        // Stored under the very symbol whose text labels the item, so the chosen label is also the
        // key that qor_opentutorial looks up.
        hashtab_storesym(st.tutorials, name, home);
    }
    // Must come before the dictionary is freed, because releasing the keys takes the dictionary as
    // an argument.
    if (keys) dictionary_freekeys(info, count, keys);
    // The information is a clone made for this call, so it has to be released here; the early exit
    // above has nothing to free.
    freeobject(reinterpret_cast<object *>(info));
}

void qor_opentutorial(object *, symbol *, long argc, atom *argv) {
    symbol *name = name_arg(argc, argv), *home = nullptr;
    // Nothing happens until the tutorials have been listed once, as the table does not exist
    // before. The home patcher is then loaded by its name alone, without a folder.
    if (name && state().tutorials && hashtab_lookupsym(state().tutorials, name, &home) == 0 && home)
        nameload_unique(home->name, 0, nullptr, 1, 1);
}

}  // namespace

namespace qor::app {

void enumeration_commands_add(qorclass *c) {
    const doc_mark none = doc_mark::unmarked;
    // The cast hides each handler's real signature, so the type code must match it: ARG_DIRECT
    // handlers take the menu and command pointers, ARG_ATOMS ones a selector with count and atoms,
    // and ARG_ATOMSRET ones a further atom pointer. A wrong code would compile and then pass the
    // wrong arguments.
    receiver_addmethod(c, none, as_method(qor_listcolors), "listcolors", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_listfonts), "listfonts", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_listcolorfiles), "listcolorfiles", ARG_DIRECT);
    for (const char *s : {"listrecent", "listrecentprojects", "listrecenthelpfiles"})
        receiver_addmethod(c, none, as_method(qor_listrecent), s, ARG_DIRECT);
    for (const char *s : {"openrecent", "openrecentproject", "openrecenthelpfile"})
        receiver_addmethod(c, none, as_method(qor_openrecent), s, ARG_ATOMS);
    for (const char *s : {"recentbyname", "recentprojectbyname"})
        receiver_addmethod(c, none, as_method(qor_recentbyname), s, ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_listeditors), "listeditors", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_editor), "editor", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_listtemplates), "listtemplates", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_template), "template", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_templatebyname), "templatebyname", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_listexamples), "listexamples", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_example), "example", ARG_ATOMSRET);
    receiver_addmethod(c, none, as_method(qor_examplebyname), "examplebyname", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_listextras), "listextras", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_listextras_packages), "listextras_packages", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_extra), "extra", ARG_ATOMSRET);
    receiver_addmethod(c, none, as_method(qor_extrapackage), "extrapackage", ARG_ATOMSRET);
    receiver_addmethod(c, none, as_method(qor_extrabyname), "extrabyname", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_listclippings_box), "listclippings_box", ARG_DIRECT);
    // The part after "listclippings_" is the kind's text in kSnippetKinds, dot included, and not
    // the shorter name of the function.
    receiver_addmethod(c, none, as_method(qor_listclippings_dsp), "listclippings_dsp.tresk", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_listclippings_brz), "listclippings_brz.tresk", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_listclippings_velk), "listclippings_velk", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_listtutorials), "listtutorials", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_opentutorial), "opentutorial", ARG_ATOMS);
}

}  // namespace qor::app
