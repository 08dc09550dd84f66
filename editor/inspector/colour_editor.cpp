// The colour set editor ("coloreditor"): one object whose attributes are
// the interface (theme) colours, their off colours and the global style's
// default colours, shown in a single-object inspector window; the whole set
// is saved as a ".qorcolors" file and loaded again.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "editor/inspector/controller.h"
#include "editor/inspector/inspector.h"
#include "files/paths/standard_folders.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_colors.h"
#include "qor/qor_dialogs.h"
#include "qor/qor_jdialog.h"
#include "qor/qor_menus.h"
#include "qor/qor_styles.h"

namespace qor::editor::inspector {

using qor::kernel::as_method;

namespace {

// Both stay null until coloreditor_get is first called; after that the one class and the one
// editor object are reused.
qorclass *g_class = nullptr;
object *g_editor = nullptr;
// Zero means not found yet, so a failed lookup is tried again on the next call.
t_path g_savefolder = 0, g_interfaces = 0;

// Every attribute in order, and what it stands for.
enum class kind { on, off, style };
// A style entry has no theme colour, so its colour is null and must not be passed to
// jcolor_lookup. An on and an off entry of the same theme colour share one value here and differ
// in name and kind.
struct entry {
    symbol *name;
    kind k;
    symbol *colour;  // the theme colour of an on or off entry
};
// The vector is allocated once and never destroyed, so it remains usable while other statics are
// torn down at exit. Positions in it are stored in index(), so entries may be appended but not
// removed or reordered.
std::vector<entry> &entries() {
    static auto *v = new std::vector<entry>;
    return *v;
}
std::unordered_map<symbol *, size_t> &index() {
    static auto *m = new std::unordered_map<symbol *, size_t>;
    return *m;
}

// Labels and categories may hold spaces, and the quotes keep such a text together as one value
// when it is parsed. Quotes and backslashes inside are escaped: a"b becomes "a\"b". A null text
// gives an empty pair of quotes.
std::string quoted(const char *text) {
    std::string out = "\"";
    for (const char *p = text ? text : ""; *p; ++p) {
        if (*p == '"' || *p == '\\') out += '\\';
        out += *p;
    }
    return out + "\"";
}

symbol *attr_name(object *attr) { return attr ? static_cast<symbol *>(object_method(attr, S("getname"))) : nullptr; }

// Reuses the caller's array if it has room for four atoms and otherwise replaces it with a new
// one, which the caller then owns. A caller passing *ac = 2 has its array freed, so it must come
// from the sysmem allocator.
t_qor_err answer_rgba(long *ac, atom **av, const t_jrgba &c) {
    if (!ac || !av) return -1;
    if (*ac < 4 || !*av) {
        if (*av) sysmem_freeptr(*av);
        *av = reinterpret_cast<atom *>(sysmem_newptr(4 * static_cast<long>(sizeof(atom))));
        if (!*av) return -1;
    }
    atom_setfloat(*av, c.red), atom_setfloat(*av + 1, c.green), atom_setfloat(*av + 2, c.blue);
    atom_setfloat(*av + 3, c.alpha);
    *ac = 4;
    return 0;
}

t_jrgba rgba_of(long ac, atom *av) {
    t_jrgba c{0, 0, 0, 1};
    if (ac >= 3) c = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), ac >= 4 ? atom_getfloat(av + 3) : 1};
    return c;
}

// The pointer leads into the vector and is good only until the next entry is appended. make_class
// is the one place that appends.
const entry *find(symbol *name) {
    auto it = index().find(name);
    return it == index().end() ? nullptr : &entries()[it->second];
}

// One getter serves every attribute, and the attribute's name tells which colour is wanted.
// Nothing is stored in the editor object: theme colours are read from the colour table and style
// colours from the style defaults at each call.
t_qor_err colour_get(object *, object *attr, long *ac, atom **av) {
    const entry *e = find(attr_name(attr));
    if (!e) return -1;
    if (e->k == kind::style) {
        t_dictionary *d = dictionary_new();
        style_defaultcolors_appendtodictionary(d);
        long n = 0;
        atom *v = nullptr;
        t_jrgba c{0, 0, 0, 1};
        // The numbers are copied out before d is freed, since v belongs to the dictionary. A style
        // colour that is missing there reads as opaque black.
        if (dictionary_getatoms(d, e->name, &n, &v) == 0 && n >= 3) c = rgba_of(n, v);
        object_free(d);
        return answer_rgba(ac, av, c);
    }
    t_jrgba on{0, 0, 0, 1}, off{0, 0, 0, 1};
    if (jcolor_getcolor(e->colour, &on, &off) != 0) return -1;
    return answer_rgba(ac, av, e->k == kind::on ? on : off);
}

// The counterpart of colour_get, and the route by which both an edit in the inspector and a loaded
// file reach the colours. Fewer than three atoms are refused; without an alpha the colour becomes
// opaque.
t_qor_err colour_set(object *, object *attr, long ac, atom *av) {
    const entry *e = find(attr_name(attr));
    if (!e || ac < 3 || !av) return -1;
    const t_jrgba c = rgba_of(ac, av);
    if (e->k == kind::style) {
        atom v[4];
        atom_setfloat(v, c.red), atom_setfloat(v + 1, c.green), atom_setfloat(v + 2, c.blue), atom_setfloat(v + 3, c.alpha);
        style_setdefaultvalue(e->name, 4, v);
        return 0;
    }
    // Looked up for on colours too, so that an unknown colour is refused before anything is
    // changed.
    t_jcolor *record = jcolor_lookup(e->colour);
    if (!record) return -1;
    if (e->k == kind::on) {
        // Through the table, so that everything showing the colour follows.
        jcolor_setcolor(e->colour, &c, nullptr);
    } else {
        // An off colour changes quietly.
        record->offcolor = c;
    }
    return 0;
}

// The offset is 0 and both accessors are given, because the value lives outside the object. The
// attribute's name must already be the key used in index(), or the accessors cannot find its
// entry.
void add_colour_attr(qorclass *c, symbol *name, const std::string &label, const char *category, const t_jrgba &def) {
    class_addattr(c, attr_offset_new(name->name, S("atom"), 0, as_method(colour_get), as_method(colour_set), 0));
    class_attr_addattr_parse(c, name->name, "style", S("symbol"), 0, "rgba");
    class_attr_addattr_parse(c, name->name, "label", S("symbol"), 0, quoted(label.c_str()).c_str());
    if (category && *category) class_attr_addattr_parse(c, name->name, "category", S("symbol"), 0, quoted(category).c_str());
    char text[128];
    // The default goes through text and so keeps four decimals: a red of 1/3 is recorded as
    // 0.3333.
    std::snprintf(text, sizeof text, "%.4f %.4f %.4f %.4f", def.red, def.green, def.blue, def.alpha);
    class_attr_addattr_parse(c, name->name, "default", S("atom"), 0, text);
}

// --- Files ----------------------------------------------------------------------------------------

t_path save_folder() {
    // Remembered only once the subfolder has been obtained. On failure the result is 0, which
    // callers take as no folder.
    if (g_savefolder) return g_savefolder;
    t_path settings = 0;
    if (preferences_path(nullptr, 1, &settings) != 0) return 0;
    t_path sub = 0;
    if (preferences_subpath("customized-interfaces", settings, 1, &sub) == 0) g_savefolder = sub;
    return g_savefolder;
}

t_path interfaces_folder() {
    if (!g_interfaces) path_sysnameinpath("interfaces", &g_interfaces);
    return g_interfaces;
}

// A colour set name the file system takes as it is: no separators, no
// leading dot, no control characters.
bool name_is_filesafe(const char *name) {
    if (!name || !*name || name[0] == '.') return false;
    // The cast matters where char is signed: the bytes of accented letters in UTF-8 are 0x80 or
    // above and would otherwise be negative and be refused as control characters.
    for (const char *p = name; *p; ++p)
        if (*p == '/' || *p == '\\' || static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f) return false;
    return true;
}

std::string with_suffix(const char *name) {
    std::string file = name ? name : "";
    const std::string suffix = ".qorcolors";
    // The length is tested first because the subtraction would wrap around for a shorter name.
    // "dark" becomes "dark.qorcolors", and a name that already ends so is kept. The comparison is
    // case-sensitive.
    if (file.size() < suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
        file += suffix;
    return file;
}

// Reads every entry through its attribute, so the file holds the colours in use at this moment,
// under the attribute names that ce_loadcolorfile looks for. An attribute that cannot be read is
// left out. The caller frees the dictionary.
t_dictionary *set_todictionary(object *x) {
    t_dictionary *d = dictionary_new();
    for (const entry &e : entries()) {
        long ac = 0;
        atom *av = nullptr;
        if (object_attr_getvalueof(x, e.name, &ac, &av) == 0 && ac > 0) dictionary_appendatoms(d, e.name, ac, av);
        if (av) sysmem_freeptr(av);
    }
    return d;
}

// Writes beside the file and renames over it, so that a failed write leaves
// the old set whole.
long write_set(object *x, t_path folder, const char *name) {
    const std::string file = with_suffix(name);
    // A set called "dark" is first written as ".~dark.qorcolors". Names given to savecolors cannot
    // begin with a dot, so no saved set can collide with a temporary file.
    const std::string temp = ".~" + file;
    t_dictionary *d = set_todictionary(x);
    const long err = dictionary_write(d, temp.c_str(), folder);
    object_free(d);
    char tempname[QOR_PATH_CHARS];
    if (err != 0 || path_toabsolutesystempath(folder, temp.c_str(), tempname) != 0) {
        object_error(x, "could not save the colour set %s", file.c_str());
        return -1;
    }
    std::error_code ec;
    // The target is built from the temporary file's own folder, so the rename stays within one
    // directory.
    const std::filesystem::path target = std::filesystem::path(tempname).parent_path() / file;
    std::filesystem::rename(tempname, target, ec);
    if (ec) {
        // The removal reuses ec, but its outcome is not looked at: the save has failed either way
        // and is reported as such.
        std::filesystem::remove(tempname, ec);
        object_error(x, "could not save the colour set %s", file.c_str());
        return -1;
    }
    return 0;
}

// Takes the name from a non-empty symbol argument, or else asks for it. The answer in rv is 0 on
// every path, so it does not tell whether the save worked.
long ce_savecolors(object *x, symbol *, long argc, atom *argv, atom *rv) {
    if (rv) atom_setlong(rv, 0);
    const t_path folder = save_folder();
    if (!folder) return 0;
    char path[QOR_PATH_CHARS] = {0};
    if (path_toabsolutesystempath(folder, "", path) == 0) cpost("path is %s\n", path);
    std::string name;
    if (argc > 0 && atom_gettype(argv) == ATOM_SYM && atom_getsym(argv)->name[0]) {
        name = atom_getsym(argv)->name;
    } else {
        char *text = nullptr;
        jdialog_showtext(str_tr("Color Filename"), "untitled", 0, &text);
        // No text means that the prompt gave no name, and the save ends without a message.
        if (!text) return 0;
        // The text stays the prompt's own until its next confirmed prompt.
        name = text;
    }
    if (!name_is_filesafe(name.c_str())) {
        wind_advise(nullptr, "%s", str_tr("A colour set name cannot hold a slash, a backslash, control characters "
                                          "or begin with a dot."));
        return 0;
    }
    // Only a completed save touches the load command, whose choice of files may now have changed.
    if (write_set(x, folder, name.c_str()) == 0) jmenu_command_invalidate(S("loadcolorfile"), nullptr, nullptr);
    return 0;
}

long ce_loadcolorfile(object *x, symbol *, long argc, atom *argv, atom *rv) {
    if (rv) atom_setlong(rv, 0);
    symbol *name = argc > 0 && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : nullptr;
    if (!name || !name->name[0]) return 0;
    const std::string file = with_suffix(name->name);
    t_dictionary *d = nullptr;
    // The "interfaces" folder is tried first, then the folder for saved sets, so if both hold the
    // same name the first one is loaded. A dictionary left by a failed read is freed before the
    // second try.
    if (t_path p = interfaces_folder(); !p || dictionary_read(file.c_str(), p, &d) != 0 || !d) {
        if (d) object_free(d);
        d = nullptr;
        if (t_path s = save_folder(); !s || dictionary_read(file.c_str(), s, &d) != 0) d = nullptr;
    }
    if (!d) {
        object_error(x, "could not read the colour set %s", file.c_str());
        return 0;
    }
    long count = 0;
    symbol **keys = nullptr;
    dictionary_getkeys(d, &count, &keys);
    for (long i = 0; i < count; ++i) {
        // Keys that match no entry are skipped, so a file may hold other data. Colours the file
        // does not mention keep their present value.
        if (!find(keys[i])) continue;
        long ac = 0;
        atom *av = nullptr;
        if (dictionary_getatoms(d, keys[i], &ac, &av) != 0 || ac < 3) continue;
        // A colour is numbers: a name read as a component would be a zero
        // there, for every window that shows the colour.
        if (!std::all_of(av, av + std::min(ac, 4L), [](const atom &a) {
                return atom_gettype(&a) == ATOM_LONG || atom_gettype(&a) == ATOM_FLOAT;
            })) {
            object_error(x, "colour set %s: %s is not a colour", file.c_str(), keys[i]->name);
            continue;
        }
        // The setter gets a copy, so the atoms held by the dictionary stay as they were read while
        // its keys are still being walked.
        std::vector<atom> copy(av, av + ac);
        object_attr_setvalueof(x, keys[i], ac, copy.data());
    }
    if (keys) dictionary_freekeys(d, count, keys);
    object_free(d);
    return 0;
}

void ce_inspector_title(object *, symbol **title) {
    if (title) *title = gensym_tr("Interface Colors");
}
void ce_inspector_customize(object *, object *inspector) {
    if (inspector) object_attr_setfloat(inspector, S("name_width"), 260);
}
void ce_inspector_toolbarid(object *, symbol **id) {
    if (id) *id = S("coloreditorwindow");
}
void ce_command_enable(object *, symbol *command, long *enabled) {
    // Answers for every command: the two handled here are enabled, and all others are set to 0.
    if (enabled) *enabled = command == S("savecolors") || command == S("loadcolorfile");
}

}  // namespace

namespace {

// The class is made on first use, from the colours known then.
void make_class() {
    if (g_class) return;
    qorclass *c = class_new("coloreditor", nullptr, nullptr, sizeof(object), nullptr, 0);
    if (!c) return;
    long count = 0;
    symbol **ids = nullptr;
    jcolor_getnames(&count, &ids);
    for (long i = 0; i < count; ++i) {
        t_jcolor *record = jcolor_lookup(ids[i]);
        // A colour id listed twice gets one attribute only.
        if (!record || index().count(ids[i])) continue;
        const std::string label = record->label && *record->label ? str_tr(record->label) : std::string(ids[i]->name);
        const std::string category = record->category && *record->category ? str_tr(record->category) : "";
        // The position is taken before the entry is appended, so it is the index the new entry
        // will have. The two lines must stay in this order; the same holds for the off and style
        // entries below.
        index()[ids[i]] = entries().size();
        entries().push_back({ids[i], kind::on, ids[i]});
        add_colour_attr(c, ids[i], label, category.c_str(), record->oncolor);
        if (!(record->flags & JCOLOR_FLAG_NO_OFFCOLOR)) {
            // A colour with the id "x" also gets the attribute "x_off", whose entry points back to
            // "x" because both are kept in the same colour record.
            symbol *off = S((std::string(ids[i]->name) + "_off").c_str());
            char text[512];
            // The suffix is added before translation, so the whole text, such as "Text (off)", is
            // what gets looked up.
            std::snprintf(text, sizeof text, "%s (off)", record->label && *record->label ? record->label : ids[i]->name);
            index()[off] = entries().size();
            entries().push_back({off, kind::off, ids[i]});
            add_colour_attr(c, off, str_tr(text), category.c_str(), record->offcolor);
        }
    }
    if (ids) sysmem_freeptr(ids);
    t_dictionary *d = dictionary_new();
    style_defaultcolors_appendtodictionary(d);
    long keycount = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &keycount, &keys);
    for (long i = 0; i < keycount; ++i) {
        // A style colour whose name is already taken by a theme colour is left out, so that name
        // keeps its first meaning. Names containing "bgfillcolor_" are left out as well.
        if (std::strstr(keys[i]->name, "bgfillcolor_") || index().count(keys[i])) continue;
        long ac = 0;
        atom *av = nullptr;
        t_jrgba def{0, 0, 0, 1};
        if (dictionary_getatoms(d, keys[i], &ac, &av) == 0 && ac >= 3) def = rgba_of(ac, av);
        index()[keys[i]] = entries().size();
        entries().push_back({keys[i], kind::style, nullptr});
        add_colour_attr(c, keys[i], str_tr(keys[i]->name), str_tr("Style"), def);
    }
    // The key list is handed back while its dictionary still exists.
    if (keys) dictionary_freekeys(d, keycount, keys);
    object_free(d);

    class_addmethod(c, as_method(ce_inspector_title), "inspector_title", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ce_inspector_customize), "inspector_customize", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ce_inspector_toolbarid), "inspector_toolbarid", ARG_DIRECT, 0);
    class_addmethod(c, as_method(ce_command_enable), "command_enable", ARG_DIRECT, 0);
    // The two file commands take a list of atoms and a result atom, so they are registered with
    // ARG_ATOMSRET, unlike the four above, whose arguments are passed directly.
    class_addmethod(c, as_method(ce_savecolors), "savecolors", ARG_ATOMSRET, 0);
    class_addmethod(c, as_method(ce_loadcolorfile), "loadcolorfile", ARG_ATOMSRET, 0);
    if (class_register(S("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    g_class = c;
}

}  // namespace

// Publishes the address of coloreditor_get on a symbol, so that it can be reached by name. Neither
// the class nor the editor is made at this point.
void coloreditor_initclass_internal() { S("coloreditor_get")->binding = reinterpret_cast<void *>(&coloreditor_get); }

// Makes the class and the object on the first call and returns the same object afterwards. It
// returns null if either cannot be made, so callers must check.
object *coloreditor_get() {
    make_class();
    if (!g_class) return nullptr;
    if (!g_editor) {
        g_editor = static_cast<object *>(object_alloc(g_class));
        if (!g_editor) return nullptr;
        // The editor is both registered under its name and bound to the symbol, so it can be found
        // either way.
        object_register(S("nobox"), S("__coloreditor__"), g_editor);
        S("__coloreditor__")->binding = g_editor;
    }
    return g_editor;
}

}  // namespace qor::editor::inspector
