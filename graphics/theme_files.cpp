// Theme files, syntax colour set files and the interface colour file: the
// lists collected at start-up, loading a file into the theme colours and the
// global style's defaults, writing the current colours back out, and the
// three colour preferences of the application object.
//
// Theme files are often downloaded: a file over 16 MB or with more than
// 65,536 colours is refused before anything changes, and entries of the wrong
// kind are passed over while the good ones apply.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/preferences.h"
#include "files/standard_folders.h"
#include "graphics/theme_internal.h"
#include "kernel/foundation/utilities.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_colors.h"
#include "qor/qor_patcherutils.h"
#include "qor/qor_preferences.h"
#include "qor/qor_styles.h"
#include "qor/qor_themefiles.h"

namespace {

using qor::kernel::as_method;
using qor::files::attr_get_fn;
using qor::files::preferences_answer;
using qor::files::preferences_receiver;
using qor::files::preferences_set_attrattr;
using qor::files::preferences_set_attrattr_long;

// The size test uses a strict greater-than, so a file of exactly 16,777,216 bytes still loads.
constexpr t_ptr_size kThemeFileLimit = 16u * 1024u * 1024u;
constexpr long kThemeColourLimit = 65536;
constexpr const char *kThemeDefault = "Theme Default";
constexpr const char *kCategory = "\"Color and Theme\"";

// Null until jcolor_initthemes sets it, and get_colortheme answers "default" meanwhile. Loading a
// theme file does not change it; the preference's setter does.
symbol *s_jcolor_curtheme = nullptr;
symbol *s_jcolor_cursyntaxcolorset = nullptr;  // null: the theme's own
// True from queue_refresh until jcolor_refreshall has run. The loader also reads it, to decide
// whether a file's style defaults apply.
bool s_wants_refreshall = false;
// Kept within 0 to 2, the positions of Off, On and Persist in the preference's menu.
char s_followtarvtheme = 0;

// The syntax colours a theme without its own takes from these theme colours.
struct syntax_default {
    const char *key, *theme_colour;
};
// Serves both directions: loading fills missing keys from the theme colours named here, and
// writing a syntax colour set walks the same keys.
constexpr syntax_default kSyntaxDefaults[] = {
    {"syntax_objectcolor", "jed_expr_corefunction"},
    {"syntax_attributecolor", "jed_expr_keyword"},
    {"syntax_objargcolor", "jed_defaulttext"},
    {"syntax_attrargcolor", "jed_js_string"},
};

// gensym gives one symbol per text, so callers can compare the result by pointer.
symbol *theme_default() { return gensym(kThemeDefault); }

object *receiver() { return preferences_receiver(); }

// Guards the attribute writes made by the loader and at start-up, where the receiver may be null
// or lack the attribute.
bool has_attr(object *x, const char *name) { return x && object_attr_get(x, gensym(name)); }

void refresh_task(object *, symbol *, long, atom *) { jcolor_refreshall(); }

// One redraw of every window, queued once however often it is asked for.
void queue_refresh() {
    if (s_wants_refreshall) return;
    s_wants_refreshall = true;
    defer_low(nullptr, as_method(refresh_task), nullptr, 0, nullptr);
}

void colour_into(t_dictionary *d, const char *key, const t_jrgba &c) {
    atom av[4];
    atom_setfloat(av, c.red);
    atom_setfloat(av + 1, c.green);
    atom_setfloat(av + 2, c.blue);
    atom_setfloat(av + 3, c.alpha);
    dictionary_appendatoms(d, gensym(key), 4, av);
}

// A colour entry worth giving to the colour-entry reader: a dictionary with
// a symbol id whose colours, where present, begin with 3 or 4 numbers (the
// reader ignores what follows the fourth).
bool good_entry(const atom &a) {
    // The class is checked before the cast below, since an array in a file can hold objects of
    // other kinds or plain numbers.
    if (a.type != ATOM_OBJ || !a.value.w_obj || !object_classname_compare(a.value.w_obj, gensym("dictionary")))
        return false;
    auto *d = reinterpret_cast<t_dictionary *>(a.value.w_obj);
    symbol *id = nullptr;
    if (dictionary_getsym(d, gensym("id"), &id) != 0 || !id || !*id->name) return false;
    for (const char *key : {"oncolor", "offcolor"}) {
        // A missing colour is no fault, because themes are written without "offcolor" for colours
        // flagged as having none.
        if (!dictionary_hasentry(d, gensym(key))) continue;
        long ac = 0;
        atom *av = nullptr;
        // Five numbers are judged by their first four, so extra values don't reject an entry; two
        // numbers do, as a colour needs 3 or 4.
        if (dictionary_getatoms(d, gensym(key), &ac, &av) != 0 ||
            !qor::graphics::colour_numbers(std::min(ac, 4L), av))
            return false;
    }
    return true;
}

// When the size can't be read the answer is false, so a missing file goes on to dictionary_read
// and is reported there.
bool refused_for_size(const char *name, t_path path) {
    t_ptr_size size = 0;
    return path_getfilesize(name, path, &size) == 0 && size > kThemeFileLimit;
}

// --- The preferences ------------------------------------------------------------------

t_qor_err get_colortheme(object *, object *, long *ac, atom **av) {
    // The answer atom must be obtained before it is written; an error from that step goes back to
    // the caller unchanged.
    if (t_qor_err r = preferences_answer(1, ac, av)) return r;
    atom_setsym(*av, s_jcolor_curtheme ? s_jcolor_curtheme : gensym("default"));
    return 0;
}

// Records the name only: no file is read and no redraw is queued here. A value that isn't a symbol
// is ignored and still answers 0.
t_qor_err set_colortheme(object *, object *, long ac, atom *av) {
    if (ac > 0 && av && atom_gettype(av) == ATOM_SYM) s_jcolor_curtheme = atom_getsym(av);
    return 0;
}

t_qor_err get_syntaxcolorset(object *, object *, long *ac, atom **av) {
    if (t_qor_err r = preferences_answer(1, ac, av)) return r;
    atom_setsym(*av, s_jcolor_cursyntaxcolorset ? s_jcolor_cursyntaxcolorset : theme_default());
    return 0;
}

// Choosing "Theme Default" goes back to the current theme's own syntax colours by reading its file
// again; another name is just recorded. Null stands for the theme's own, so the visible name is
// never stored by this setter.
t_qor_err set_syntaxcolorset(object *, object *, long ac, atom *av) {
    if (ac < 1 || !av || atom_gettype(av) != ATOM_SYM) return 0;
    symbol *value = atom_getsym(av);
    if (value == theme_default()) {
        t_path path = 0;
        symbol *file = nullptr;
        // With JCOLOR_THEME_NOCOLORS the loader takes only the style defaults and skips writing
        // the syntaxcolorset attribute. Without that flag the write would come back into this
        // setter and load again.
        if (s_jcolor_curtheme && qor::graphics::theme_list_find(false, s_jcolor_curtheme, &path, &file) && file)
            jcolor_loadtheme(file->name, path, JCOLOR_THEME_FULL | JCOLOR_THEME_NOCOLORS);
        s_jcolor_cursyntaxcolorset = nullptr;
        // Queued after the load on purpose: a redraw already pending when the loader starts makes
        // it skip the style defaults, which are what this load is for.
        queue_refresh();
    } else if (value != s_jcolor_cursyntaxcolorset) {
        s_jcolor_cursyntaxcolorset = value;
    }
    return 0;
}

t_qor_err get_followtarvtheme(object *, object *, long *ac, atom **av) {
    if (t_qor_err r = preferences_answer(1, ac, av)) return r;
    atom_setlong(*av, s_followtarvtheme);
    return 0;
}

void load_followed_theme() {
    t_path prefs = 0;
    // A path of 0 counts as no folder, and then nothing is loaded.
    if (preferences_path(nullptr, 0, &prefs) != 0 || !prefs) return;
    jcolor_loadtheme("followtarvtheme.qortheme", prefs, JCOLOR_THEME_FULL);
    // The refresh message goes out only if the receiver has a method for it.
    if (object *qor = receiver(); qor && zgetfn(qor, gensym("refresh"))) object_method(qor, gensym("refresh"));
}

t_qor_err set_followtarvtheme(object *, object *, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    // Clamping comes before the narrowing to char, so 256 becomes 2 instead of wrapping to 0, and
    // -1 becomes 0.
    s_followtarvtheme = static_cast<char>(std::clamp<t_atom_long>(atom_getlong(av), 0, 2));
    // Only 2 reads the followed theme at once; 0 and 1 are just stored.
    if (s_followtarvtheme >= 2) load_followed_theme();
    return 0;
}

// The enumeration of a preference, asked for when shown (the lists are
// complete only after start-up).
// A list text as the answer atoms; the text is freed.
t_qor_err enum_of(char *text, long *ac, atom **av) {
    // Takes ownership of the text. Parses it into a temporary atom array, copies that into an
    // array allocated for the caller, and frees the temporary one. A null or empty list answers 0
    // and leaves the caller's count and pointer untouched.
    long n = 0;
    atom *parsed = nullptr;
    if (text) {
        atom_setparse(&n, &parsed, text);
        sysmem_freeptr(text);
    }
    char alloc = 0;
    t_qor_err r = n > 0 ? static_cast<t_qor_err>(atom_alloc_array(n, ac, av, &alloc)) : 0;
    if (r == 0 && n > 0) {
        std::copy(parsed, parsed + n, *av);
        *ac = n;
    }
    // Reached after a failed allocation too, so the parsed atoms don't leak.
    if (parsed) sysmem_freeptr(parsed);
    return r;
}

t_qor_err get_theme_enum(object *, object *, long *ac, atom **av) {
    char *text = nullptr;
    jcolor_theme_getenumstring(&text);
    return enum_of(text, ac, av);
}

t_qor_err get_syntax_enum(object *, object *, long *ac, atom **av) {
    char *text = nullptr;
    jcolor_syntaxcolorset_getenumstring(&text);
    // No text means no sets are listed. The menu still needs one choice, so the theme's own is
    // answered alone.
    if (!text) {
        // Only the theme's own colours to choose.
        if (t_qor_err r = preferences_answer(1, ac, av)) return r;
        atom_setsym(*av, theme_default());
        return 0;
    }
    return enum_of(text, ac, av);
}

// Attaches the choices as a getter rather than fixed values, so each request builds the list anew
// and includes files added later.
void add_enum(object *attr, attr_get_fn get) {
    if (!attr) return;
    if (object *aa = attribute_new("enumvals", gensym("atom"), 0, qor::files::as_attr_method(get), nullptr))
        object_addattr(attr, aa);
}

void define_preferences() {
    object *theme = preferences_define("colortheme", "symbol", "Color Theme", "enum", kCategory, 0,
                                       qor::files::as_attr_method(get_colortheme),
                                       qor::files::as_attr_method(set_colortheme), 0);
    add_enum(theme, get_theme_enum);
    if (theme) preferences_set_attrattr_long(theme, "basic", 1);
    object *syntax = preferences_define("syntaxcolorset", "symbol", "Syntax Color Theme", "enum", kCategory, 0,
                                        qor::files::as_attr_method(get_syntaxcolorset),
                                        qor::files::as_attr_method(set_syntaxcolorset), 0);
    add_enum(syntax, get_syntax_enum);
    if (syntax) preferences_set_attrattr_long(syntax, "basic", 1);
    // Stored as an index, so the order of the items below is the meaning of the value. Changing
    // them also means changing the clamp in set_followtarvtheme and the tests for 2 there and at
    // start-up.
    object *follow = preferences_define("followtarvtheme", "char", "Follow Tarv Theme", "enumindex", kCategory, 0,
                                        qor::files::as_attr_method(get_followtarvtheme),
                                        qor::files::as_attr_method(set_followtarvtheme), 0);
    if (follow) {
        atom items[3];
        atom_setsym(items, gensym("Off"));
        atom_setsym(items + 1, gensym("On"));
        atom_setsym(items + 2, gensym("Persist"));
        preferences_set_attrattr(follow, "enumvals", "atom", 3, items);
    }
}

// --- Collecting -----------------------------------------------------------------------

void collect_folder(t_path folder) {
    void *walk = path_openfolder(folder);
    if (!walk) return;
    char name[QOR_FILENAME_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(walk, &type, name, 0)) {
        if (type == qor::kernel::fourcc("fold")) continue;
        const bool theme = std::strstr(name, ".qortheme") != nullptr;
        if (!theme && !std::strstr(name, ".qorstx")) continue;
        // The listed name: the file name without its (last) extension.
        std::string listed = name;
        // "dark.blue.qortheme" is listed as "dark.blue". A name whose only dot comes first keeps
        // its whole text, so the listed name is never cut to nothing.
        if (const std::size_t dot = listed.rfind('.'); dot != std::string::npos && dot > 0) listed.resize(dot);
        if (theme)
            jcolor_theme_add(gensym(listed.c_str()), folder, gensym(name));
        else
            jcolor_syntaxcolorset_add(gensym(listed.c_str()), folder, gensym(name));
    }
    // Every path out of the loop passes here, so the folder opened above is closed once.
    path_closefolder(walk);
}

}  // namespace

extern "C" {

// Does the work for themes and the interface file, which differ in the last argument, handed on to
// jcolor_fromdictionary. Colours come first, then the syntax set choice, then the style defaults.
// Passed-over entries don't count as failure: the answer is still 0.
long jcolor_loadtheme_impl(const char *filename, t_path path, long flags, char interface) {
    if (!filename) return -1;
    // Whether a redraw was queued before this load: the colours and the syntax
    // colour set read below may queue one of their own, which must not keep
    // this file's style defaults out.
    const bool pending = s_wants_refreshall;
    if (refused_for_size(filename, path)) {
        object_error(nullptr, "error reading theme %s", filename);
        return -1;
    }
    t_dictionary *d = nullptr;
    long result = dictionary_read(filename, path, &d);
    if (!d) {
        object_error(nullptr, "error reading theme %s", filename);
        // A reader that gives no dictionary yet reports 0 still yields -1, so callers never
        // mistake this for success.
        return result ? result : -1;
    }
    long ac = 0;
    atom *av = nullptr;
    const bool colours = !(flags & JCOLOR_THEME_NOCOLORS) && dictionary_entryisatomarray(d, gensym("colors")) &&
                         dictionary_getatoms(d, gensym("colors"), &ac, &av) == 0 && av;
    // Counted before the first entry is applied, so a refused theme leaves the colour table as it
    // was. Exactly 65,536 entries pass.
    if (colours && ac > kThemeColourLimit) {
        object_error(nullptr, "error reading theme %s", filename);
        object_error(nullptr, "a theme holds at most %ld colors", kThemeColourLimit);
        object_free(d);
        return -1;
    }
    if (colours)
        for (long i = 0; i < ac; ++i)
            if (good_entry(av[i]))
                jcolor_fromdictionary(reinterpret_cast<t_dictionary *>(av[i].value.w_obj), interface ? 1 : 0);
    if (flags & JCOLOR_THEME_FULL) {
        if (!(flags & JCOLOR_THEME_NOCOLORS)) {
            symbol *set = nullptr;
            // A missing, empty or unreadable name means the theme's own syntax colours, which also
            // replaces a set chosen under the previous theme.
            if (dictionary_getsym(d, gensym("defaultsyntaxcolorset"), &set) != 0 || !set || !*set->name)
                set = theme_default();
            // Written through the attribute so that set_syntaxcolorset runs. For "Theme Default"
            // that setter may load the listed theme's style defaults and queue a redraw; the value
            // of pending taken at the start keeps that redraw from blocking the step below.
            if (object *qor = receiver(); has_attr(qor, "syntaxcolorset")) object_attr_setsym(qor, gensym("syntaxcolorset"), set);
        }
        object *defaults = nullptr;
        if (!pending && dictionary_getdictionary(d, gensym("styledefaults"), &defaults) == 0 && defaults &&
            object_classname_compare(defaults, gensym("dictionary"))) {
            auto *sd = reinterpret_cast<t_dictionary *>(defaults);
            // Must follow the colour loop, because the missing syntax colours are copied from the
            // theme colours just loaded. It must also precede the next call, which hands the
            // completed dictionary to the global style.
            jcolor_assignthemedefaultstosyntaxcolors(sd);
            style_defaultcolors_fromdictionary(sd);
        }
    }
    object_free(d);
    return 0;
}

long jcolor_loadtheme(const char *filename, t_path path, long flags) {
    return jcolor_loadtheme_impl(filename, path, flags, 0);
}

long jcolor_interface_fromfile(const char *filename, t_path path) {
    return jcolor_loadtheme_impl(filename, path, JCOLOR_THEME_FULL, 1);
}

// Adds to the caller's dictionary in place. A key already there wins, whatever its value, and a
// theme colour that can't be found leaves its key missing.
void jcolor_assignthemedefaultstosyntaxcolors(t_dictionary *styledefaults) {
    if (!styledefaults) return;
    for (const syntax_default &s : kSyntaxDefaults) {
        if (dictionary_hasentry(styledefaults, gensym(s.key))) continue;
        t_jrgba c{};
        if (jcolor_getcolor(gensym(s.theme_colour), &c, nullptr) == 0) colour_into(styledefaults, s.key, c);
    }
}

// Builds a dictionary in the form the loader reads. The caller owns it and frees it with
// object_free; null means there are no colours to write.
t_dictionary *jcolor_create_current_theme_dictionary(long flags) {
    long n = 0;
    symbol **ids = nullptr;
    jcolor_getnames(&n, &ids);
    if (n <= 0 || !ids) {
        if (ids) sysmem_freeptr(ids);
        return nullptr;
    }
    // Copied so the name array can be freed at once. The symbols it pointed to stay valid.
    std::vector<symbol *> sorted(ids, ids + n);
    sysmem_freeptr(ids);
    // Sorting by name makes the file's order independent of the table's. strcmp compares bytes, so
    // capitals come before small letters.
    std::sort(sorted.begin(), sorted.end(), [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
    std::vector<atom> entries;
    for (symbol *id : sorted) {
        const t_jcolor *c = jcolor_lookup(id);
        if (!c) continue;
        if ((flags & JCOLOR_THEME_NOQORCOLORS) && c->category && std::strstr(c->category, "Qor Theme Colors"))
            continue;
        t_dictionary *entry = dictionary_new();
        dictionary_appendsym(entry, gensym("id"), id);
        colour_into(entry, "oncolor", c->oncolor);
        if (!(c->flags & JCOLOR_FLAG_NO_OFFCOLOR)) colour_into(entry, "offcolor", c->offcolor);
        if (c->category && *c->category) dictionary_appendsym(entry, gensym("category"), gensym(c->category));
        if (c->label && *c->label) dictionary_appendsym(entry, gensym("label"), gensym(c->label));
        atom a;
        atom_setobj(&a, reinterpret_cast<object *>(entry));
        entries.push_back(a);
    }
    t_dictionary *d = dictionary_new();
    dictionary_appendatoms(d, gensym("colors"), static_cast<long>(entries.size()), entries.data());
    if (flags & JCOLOR_THEME_FULL) {
        t_dictionary *defaults = dictionary_new();
        style_defaultcolors_appendtodictionary(defaults);
        dictionary_appenddictionary(d, gensym("styledefaults"), reinterpret_cast<object *>(defaults));
        // The theme's own colours are written as no key at all, which the loader reads back as
        // "Theme Default".
        if (s_jcolor_cursyntaxcolorset)
            dictionary_appendsym(d, gensym("defaultsyntaxcolorset"), s_jcolor_cursyntaxcolorset);
    }
    return d;
}

// Answers -1 when there is nothing to write, otherwise the writer's own result; the dictionary is
// freed either way.
long jcolor_savetheme(const char *filename, t_path path, long flags) {
    t_dictionary *d = jcolor_create_current_theme_dictionary(flags);
    if (!d) return -1;
    // The writer puts the text beside the file and renames it over the old one.
    const long result = dictionary_write(d, filename, path);
    object_free(d);
    return result;
}

// Collects the syntax colours from the global style, or from the patcher in the active window when
// fromwindow is nonzero. The result holds only "styledefaults" and belongs to the caller.
t_dictionary *jcolor_create_syntaxcolorset_dictionary(long fromwindow) {
    object *source = style_getglobal();
    bool global = true;
    if (fromwindow) {
        object *qor = receiver();
        object *window = qor ? object_attr_getobj(qor, gensym("activewindow")) : nullptr;
        // Each link from window to patcher may be missing. Any gap leaves source null and the
        // function answers null, without falling back to the global style.
        object *assoc = window && zgetfn(window, gensym("getassoc")) ? static_cast<object *>(object_method(window, gensym("getassoc"))) : nullptr;
        source = assoc ? object_attr_getobj(assoc, gensym("patcher")) : nullptr;
        global = false;
    }
    if (!source) return nullptr;
    t_dictionary *defaults = dictionary_new();
    for (const syntax_default &s : kSyntaxDefaults) {
        long ac = 0;
        atom *av = nullptr;
        symbol *key = gensym(s.key);
        const long err = global ? style_getvalueof(source, key, key, gensym("default"), &ac, &av, nullptr)
                                : static_cast<long>(object_attr_getvalueof(source, key, &ac, &av));
        // A colour needs all four components here. With three values the key is left out, and on
        // loading it would be filled from the theme colour.
        if (err == 0 && ac >= 4 && av) {
            atom out[4];
            for (long i = 0; i < 4; ++i) atom_setfloat(out + i, atom_getfloat(av + i));
            dictionary_appendatoms(defaults, key, 4, out);
        }
        // Freed even when the values were unusable, since each pass asks for a new array.
        if (av) sysmem_freeptr(av);
    }
    t_dictionary *d = dictionary_new();
    dictionary_appenddictionary(d, gensym("styledefaults"), reinterpret_cast<object *>(defaults));
    return d;
}

long jcolor_savesyntaxcolorset(const char *filename, t_path path, long fromwindow) {
    t_dictionary *d = jcolor_create_syntaxcolorset_dictionary(fromwindow);
    if (!d) return -1;
    const long result = dictionary_write(d, filename, path);
    object_free(d);
    return result;
}

void jcolor_refreshall(void) {
    patcher_eachdo(
        [](object *p, void *) -> long {
            jpatcher_redraw(p);
            return 0;
        },
        nullptr);
    // Cleared after the walk over the patchers; from here on queue_refresh can queue another
    // redraw.
    s_wants_refreshall = false;
}

long jcolor_refreshpending(void) { return s_wants_refreshall ? 1 : 0; }

symbol *jcolor_getcurrenttheme(void) { return s_jcolor_curtheme; }

// Null means the theme's own colours, where the preference's getter answers "Theme Default"
// instead. Callers must handle both.
symbol *jcolor_getcurrentsyntaxcolorset(void) { return s_jcolor_cursyntaxcolorset; }

// Lists the files first, then loads the default theme, then defines the preferences, and only then
// applies stored values, since those are written through the attributes.
void jcolor_initthemes(t_path interfaces) {
    themecolor_initclass();
    t_path themes = 0;
    if (interfaces && path_getpath(interfaces, "themes", &themes) == 0 && themes) collect_folder(themes);
    // Theme folders of packages come next, once packages list their folders.
    s_jcolor_curtheme = gensym("default");
    // Loaded by its file name from the themes folder, not through the list; without that folder
    // the step is skipped.
    if (themes) jcolor_loadtheme("default.qortheme", themes, JCOLOR_THEME_FULL);
    define_preferences();
    atom stored{};
    if (preferences_getatomforkey("syntaxcolorset", &stored) == 0 && atom_gettype(&stored) == ATOM_SYM) {
        symbol *set = atom_getsym(&stored);
        symbol *current = s_jcolor_cursyntaxcolorset ? s_jcolor_cursyntaxcolorset : theme_default();
        // Skipping an equal value avoids reading the theme file again when "Theme Default" is
        // stored and no set is chosen.
        if (set != current)
            if (object *qor = receiver(); has_attr(qor, "syntaxcolorset")) object_attr_setsym(qor, gensym("syntaxcolorset"), set);
    }
    // Comes after the stored syntax set because a followed theme is loaded in full and so makes
    // its own choice of set. A stored 7 passes this test and the setter clamps it to 2.
    if (preferences_getatomforkey("followtarvtheme", &stored) == 0 && atom_getlong(&stored) > 1)
        if (object *qor = receiver(); has_attr(qor, "followtarvtheme"))
            object_attr_setlong(qor, gensym("followtarvtheme"), atom_getlong(&stored));
    // A value of 1 follows the host's theme, which only a launch by the host has.
    queue_refresh();
}

}  // extern "C"
