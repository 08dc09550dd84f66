// The style menu of a style cell and the user's operations on the style
// library: merging a library style into a patcher, adding a style to the
// library (with a replace prompt) and writing its changed styles, loading
// the factory and library folders at start-up; and the colour of a fill at
// a position.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "graphics/style_menus.h"
#include "graphics/styles_internal.h"
#include "kernel/foundation/utilities.h"
#include "qor/qor.h"

namespace {

using qor::graphics::as_style;
using qor::graphics::style_record;

// Builds the style menu and carries out what the user picks, and moves styles between patchers,
// the library and disk. The menu numbers its entries from sorted name lists, and style_handlemenu
// builds the same lists again to turn a number back into a name. A library style is copied into
// the patcher when picked; the opposite direction copies a style into the library, marks it dirty
// and saves it. At start-up the factory and library folders are read into their tables. Where a
// name is taken, a number is appended to it.
symbol *K(const char *s) { return gensym(s); }

// Sorts a copy and leaves the given array alone, so the callers still free the pointer they
// received. Menu numbers depend on this order being the same each time.
std::vector<symbol *> sorted(long n, symbol **names) {
    std::vector<symbol *> out(names, names + n);
    std::sort(out.begin(), out.end(), [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
    return out;
}

std::vector<symbol *> local_names(object *context) {
    object *p = style_context(context);
    // Must return here: without a patcher style_getnames would list the library, and its styles
    // would appear as local ones.
    if (!p) return {};
    long n = 0;
    symbol **names = nullptr;
    style_getnames(p, &n, &names);
    std::vector<symbol *> out = sorted(n, names);
    if (names) sysmem_freeptr(names);
    return out;
}

std::vector<symbol *> library_names() {
    long n = 0;
    symbol **names = nullptr;
    style_getnames(nullptr, &n, &names);
    std::vector<symbol *> out = sorted(n, names);
    if (names) sysmem_freeptr(names);
    return out;
}

std::vector<symbol *> factory_names() {
    long n = 0;
    symbol **names = nullptr;
    style_getfactorynames(&n, &names);
    std::vector<symbol *> out = sorted(n, names);
    if (names) sysmem_freeptr(names);
    return out;
}

// Turns an empty parent name into null, so callers have a single test for "no parent".
symbol *parent_of(object *style) {
    style_record *st = as_style(style);
    return st && st->parent && st->parent != K("") ? st->parent : nullptr;
}

// For example "warm (based on plain)", or just "warm" when there is no parent.
std::string titled(symbol *name, symbol *parent) {
    if (!parent) return name->name;
    return std::string(name->name) + " (based on " + parent->name + ")";
}

// Looks in the library table alone, unlike style_lookup, so a style found elsewhere does not make
// a library name taken.
bool in_library(symbol *name) {
    object *found = nullptr;
    return hashtab_lookup(qor::graphics::library_table(), name, &found) == 0 && found;
}

// Does not create the table; a patcher that has none has no names taken.
bool in_patcher(object *patcher, symbol *name) {
    t_hashtab *table = style_gethashtab(patcher, 0);
    object *found = nullptr;
    return table && hashtab_lookup(table, style_hash(patcher, name), &found) == 0 && found;
}

// The first "name-n" (n from 1) that the test does not take.
template <typename Taken>
symbol *numbered(symbol *name, Taken taken) {
    // The plain name itself is not tried, since callers come here when it is already in use:
    // "warm" gives "warm-1", or "warm-2" if that is taken too.
    for (long n = 1;; ++n) {
        char text[1024];
        std::snprintf(text, sizeof text, "%s-%ld", name->name, n);
        if (!taken(K(text))) return K(text);
    }
}

// Folders nested deeper than this are not walked (a link back up would
// otherwise walk for ever).
constexpr int kMaxStyleFolderDepth = 8;

// Reads the style files of a folder and its subfolders into the factory tables or the library. A
// folder that cannot be opened and a file that cannot be read are passed over, so one bad entry
// does not stop the rest.
void load_folder(t_path path, long factory, long greenroom, int depth, std::set<std::string> &visited) {
    char native[4096];
    // Guards against reading a folder twice through different routes. If its path cannot be
    // converted this test is skipped, and the depth limit alone ends the walk.
    if (path_topathname(path, "", native) == 0 && !visited.insert(native).second) return;
    void *folder = path_openfolder(path);
    if (!folder) return;
    char name[QOR_FILENAME_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(folder, &type, name, 0)) {
        if (type == qor::kernel::fourcc("fold")) {
            // The starting folder has depth 0, so folders at depth 8 are still read but their
            // subfolders are not.
            if (depth >= kMaxStyleFolderDepth) continue;
            char full[4096];
            t_path sub = 0;
            char leaf[QOR_FILENAME_CHARS];
            if (path_topathname(path, name, full) != 0 || path_frompathname(full, &sub, leaf) != 0 || !sub) continue;
            // The greenroom mark is decided afresh by each folder's own name and is not inherited
            // from the parent folder. It matters only for factory styles.
            load_folder(sub, factory, std::strcmp(name, "greenroom") == 0 ? 1 : 0, depth + 1, visited);
            continue;
        }
        if (!std::strstr(name, ".qorstyle")) continue;
        t_dictionary *d = nullptr;
        if (dictionary_read(name, path, &d) != 0 || !d) continue;
        object *style = style_fromdictionary(d);
        // Can be freed at once, because style_fromdictionary clones the nested dictionaries it
        // keeps.
        object_free(d);
        style_record *st = as_style(style);
        // The empty name is "No Style": a file naming its style so would put
        // a style no menu can tell from none into the library.
        if (!st || !st->name || !*st->name->name) {
            if (st && st->name) object_error(nullptr, "style file %s: the style has an empty name", name);
            if (style) object_free(style);
            continue;
        }
        // Factory styles go directly into one of two tables chosen by the greenroom mark; all
        // others go through style_store with no context, which means the library.
        if (factory) {
            t_hashtab *table = qor::graphics::factory_table(greenroom != 0);
            if (table) hashtab_store(table, st->name, style);
        } else {
            style_store(nullptr, st->name, style);
        }
    }
    path_closefolder(folder);
}

}  // namespace

extern "C" {

// The caller receives the menu and, through the optional pointers, the position and section of the
// checked entry. Position counts every row from 0, separators and headers included. With local
// styles present, "No Style" is row 0, the separator row 1, the header row 2 and the first local
// style row 3, in section 1.
t_jpopupmenu *style_getmenu(object *context, symbol *current, long idbits, long *checkedpos, long *checkedsection) {
    if (!context) return nullptr;
    // The values for "nothing checked": position -1, and section 0, which no real section has
    // because they count from 1.
    if (checkedpos) *checkedpos = -1;
    if (checkedsection) *checkedsection = 0;
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu) return nullptr;
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    if (!current) current = K("");
    const std::vector<symbol *> local = local_names(context), library = library_names(), factory = factory_names();
    long position = 0, sections = 0;
    bool nostyle = false;
    auto add_nostyle = [&] {
        // Each section calls this before its header, but only the first call adds the row, so "No
        // Style" always heads a menu that has any section.
        if (nostyle) return;
        nostyle = true;
        jpopupmenu_additem(menu, idbits | 1, "No Style", nullptr, current == K("") ? 1 : 0, 0, nullptr);
        if (current == K("") && checkedpos) *checkedpos = position;
        jpopupmenu_addseparator(menu);
        // Two rows were added, the item and its separator; position must follow every row or the
        // checked position reported later would be off.
        position += 2;
    };
    auto add_section = [&](const char *header, const std::vector<symbol *> &names, long base, bool checkable,
                           bool titles) {
        add_nostyle();
        jpopupmenu_addheader(menu, header);
        ++position;
        ++sections;
        for (size_t i = 0; i < names.size(); ++i) {
            // Library entries are not checkable: picking one copies it into the patcher, and from
            // then on it is checked as a local style.
            const bool checked = checkable && names[i] == current;
            const std::string text = titles ? titled(names[i], parent_of(style_lookup(nullptr, names[i]))) : names[i]->name;
            jpopupmenu_additem(menu, idbits | (base + static_cast<long>(i)), text.c_str(), nullptr, checked ? 1 : 0, 0,
                               nullptr);
            if (checked) {
                if (checkedpos) *checkedpos = position;
                if (checkedsection) *checkedsection = sections;
            }
            ++position;
        }
    };
    // The bases 2000, 4000 and 6000 must agree with the ranges in style_handlemenu, and the lists
    // must be the same sorted ones.
    if (!local.empty()) add_section("Local Styles:", local, 2000, true, true);
    if (!library.empty()) add_section("Library Styles:", library, 4000, false, true);
    if (!factory.empty()) add_section("Factory Styles:", factory, 6000, true, false);
    return menu;
}

void style_merge(object *context, symbol **name);

// Translates a menu number, without idbits, into a style name. The result stays null for a
// negative number or one past the end of its list; a number from 0 to 1999 means "No Style" and
// gives the empty name.
void style_handlemenu(object *context, long id, symbol **result) {
    if (!result) return;
    *result = nullptr;
    if (id < 0) return;
    // Tested from the highest base down, so each branch needs only its lower bound. A number of
    // 4002 fails the first test and picks the third library name.
    if (id >= 6000) {
        const std::vector<symbol *> names = factory_names();
        if (static_cast<size_t>(id - 6000) < names.size()) *result = names[static_cast<size_t>(id - 6000)];
    } else if (id >= 4000) {
        const std::vector<symbol *> names = library_names();
        if (static_cast<size_t>(id - 4000) < names.size()) {
            symbol *name = names[static_cast<size_t>(id - 4000)];
            // The merge may store the style under a numbered name, so the result is read back from
            // the variable afterwards.
            style_merge(context, &name);
            *result = name;
        }
    } else if (id >= 2000) {
        const std::vector<symbol *> names = local_names(context);
        if (static_cast<size_t>(id - 2000) < names.size()) *result = names[static_cast<size_t>(id - 2000)];
    } else {
        *result = K("");
    }
}

// The returned text lives in a static string and is valid only until the next call; a caller that
// needs it longer must copy it.
void style_menutitle(object *context, symbol *name, const char **title) {
    static std::string text;
    if (!title) return;
    text = name ? titled(name, parent_of(style_lookup(context, name))) : "";
    *title = text.c_str();
}

void style_merge(object *context, symbol **name) {
    if (!name || !*name) return;
    object *patcher = style_context(context);
    object *library = nullptr;
    // Reads the library table directly, because style_lookup with the patcher could find a style
    // of the patcher under the same name.
    hashtab_lookup(qor::graphics::library_table(), *name, &library);
    if (!patcher || !as_style(library)) return;
    object *mine = style_lookup(patcher, *name);
    if (as_style(mine)) {
        // An equal style is already at hand, so the name is used unchanged and no second copy is
        // made. Only a differing one forces a numbered name, which is passed back through name.
        if (style_equal(mine, library)) return;
        *name = numbered(*name, [patcher](symbol *n) { return in_patcher(patcher, n); });
    }
    object *made = style_new(*name);
    if (!made) return;
    style_copy(patcher, library, made);
    // style_copy brings the values across but not the parent, so the parent's name is set
    // separately.
    style_setparentname(made, style_getparentname(library));
    style_store(patcher, *name, made);
}

// Returns 0 on success and -1 for an empty or missing name, an unknown style or one that is not in
// the object's own table. The style may end up with a numbered form of newname, so its final name
// should be read from the style.
long style_rename(object *x, symbol *oldname, symbol *newname, long apply) {
    if (!oldname || !newname || newname == K("")) return -1;
    object *found = style_lookup(x, oldname);
    style_record *st = as_style(found);
    if (!st) return -1;
    object *patcher = style_context(x);
    t_hashtab *table = patcher ? style_gethashtab(patcher, 0) : qor::graphics::library_table();
    symbol *oldkey = patcher ? style_hash(patcher, oldname) : oldname;
    object *kept = nullptr;
    // Only a style of the object's own table is renamed: the factory's
    // styles are everybody's.
    if (!table || hashtab_lookup(table, oldkey, &kept) != 0 || kept != found) return -1;
    // Needs to precede the next test, which would find the style itself under its own name and
    // number it.
    if (newname == oldname) return 0;
    // Any style visible from x blocks the name, not just those of the same table, but the numbered
    // candidates are tested against the table alone.
    if (style_lookup(x, newname)) {
        newname = patcher ? numbered(newname, [patcher](symbol *n) { return in_patcher(patcher, n); })
                          : numbered(newname, [](symbol *n) { return in_library(n); });
    }
    // The key is derived from the name, so the entry has to leave under the old key and return
    // under a new one further down.
    hashtab_chuckkey(table, oldkey);
    st->name = newname;
    long n = 0;
    symbol **keys = nullptr;
    hashtab_getkeys(table, &n, &keys);
    for (long i = 0; i < n; ++i) {
        object *other = nullptr;
        if (hashtab_lookup(table, keys[i], &other) != 0) continue;
        // Styles refer to their parent by name, so those based on the renamed style would lose it
        // without this.
        if (style_record *o = as_style(other); o && o->parent == oldname) o->parent = newname;
    }
    if (keys) sysmem_freeptr(keys);
    hashtab_store(table, patcher ? style_hash(patcher, newname) : newname, found);
    if (apply) {
        object_obex_storesym(x, K("style"), newname);
        if (patcher) {
            // Every box of the patcher that used the old name follows.
            style_clearrename(patcher);
            // The pair is registered only while the boxes are switched over. Clearing before and
            // after keeps other renames from being mixed in.
            style_addrename(patcher, oldname, newname);
            for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
                object *o = jbox_get_object(b);
                for (object *one : {b, o}) {
                    if (!one || (one == o && o == b)) continue;
                    if (object_attr_get(one, K("style")) && object_attr_getsym(one, K("style")) == oldname)
                        object_attr_setsym(one, K("style"), newname);
                }
            }
            style_clearrename(patcher);
        } else if (object_attr_get(x, K("style"))) {
            object_attr_setsym(x, K("style"), newname);
        }
    }
    return 0;
}

// Writes the library styles marked dirty, each into a file of its own. One that cannot be written
// does not hold up the others.
void style_savelibrary(void) {
    const t_path folder = style_getlibrarypath();
    if (!folder) return;
    for (symbol *name : library_names()) {
        object *found = nullptr;
        hashtab_lookup(qor::graphics::library_table(), name, &found);
        style_record *st = as_style(found);
        if (!st || !st->librarydirty) continue;
        // Stricter than style_name_isfilesafe alone: a leading dot is refused too. The style keeps
        // its dirty mark and stays in the library for the session.
        if (!style_name_isfilesafe(name) || name->name[0] == '.') {
            object_error(nullptr, "style %s: not a name a file may have", name->name);
            continue;
        }
        // A temporary dictionary per style; it is freed whether or not the write succeeds.
        t_dictionary *d = dictionary_new();
        style_appendtodictionary(found, d);
        char file[1100];
        std::snprintf(file, sizeof file, "%s.qorstyle", name->name);
        // The writer replaces the file only once the whole text is out.
        if (dictionary_write(d, file, folder) == 0) st->librarydirty = 0;
        object_free(d);
    }
}

// 1 Replace, 3 New Style, 2 Cancel.
static long (*g_replace_prompt)(object *owner, symbol *name) = nullptr;

// Passing null brings back the built-in dialog. A replacement must use the same answers: 1, 2 and
// 3, with 0 treated as cancel.
void style_setreplaceprompt(long (*prompt)(object *owner, symbol *name)) { g_replace_prompt = prompt; }

// Copies the style that x sees under name into the library and saves at once. If the name is taken
// the user chooses between replacing, adding under a numbered name and leaving things as they are.
void style_addtolibrary(object *owner, object *x, symbol *name) {
    if (!name) return;
    object *source = style_lookup(x, name);
    if (!as_style(source)) return;
    symbol *final = name;
    if (in_library(name)) {
        long answer = 0;
        if (g_replace_prompt) {
            answer = g_replace_prompt(owner, name);
        } else {
            object *wind = nullptr;
            if (owner) object_method(owner, K("getwind"), &wind);
            char message[1100];
            std::snprintf(message, sizeof message, "Replace existing style '%s'?", name->name);
            answer = wind_advise_explain(wind, message, "", "Replace", "New Style", "Cancel");
        }
        if (answer == 2 || answer == 0) return;
        // "New Style" turns "warm" into "warm-1" or the next free number; with "Replace" the name
        // stays and the old entry is taken out below.
        if (answer == 3) final = numbered(name, in_library);
    }
    object *made = style_new(final);
    if (!made) return;
    // Passing x as context also gathers the values of the parent styles, which may exist only in
    // that patcher and would be out of reach from the library.
    style_copy(x, source, made);
    // Must be set before the save at the end, which skips every style without the mark.
    if (style_record *st = as_style(made)) st->librarydirty = 1;
    hashtab_chuckkey(qor::graphics::library_table(), final);
    style_store(nullptr, final, made);
    style_savelibrary();
}

void style_loadstylesfromfolder(short path, long factory, long greenroom) {
    // The set of folders seen starts empty for each call, so the same folder can be loaded again
    // on purpose later.
    std::set<std::string> visited;
    load_folder(path, factory, greenroom, 0, visited);
}

// Loads the factory styles first, then the library folder, then the preferences folder. A folder
// that is not found is skipped and the next one is still tried.
void style_restorelibrary(void) {
    char name[QOR_FILENAME_CHARS] = "styles";
    t_path found = 0;
    t_fourcc type = 0;
    // The search gives the folder that contains "styles", so the two are joined and resolved again
    // to get the path of "styles" itself.
    if (locatefile_extended(name, &found, &type, nullptr, 0) == 0 && found) {
        char full[4096], leaf[QOR_FILENAME_CHARS];
        t_path inner = 0;
        if (path_topathname(found, name, full) == 0 && path_frompathname(full, &inner, leaf) == 0 && inner)
            style_loadstylesfromfolder(static_cast<short>(inner), 1, 0);
    }
    // Packages' "styles" folders join here once packages exist.
    if (const t_path library = style_getlibrarypath()) style_loadstylesfromfolder(static_cast<short>(library), 0, 0);
    if (const t_path prefs = style_prefslibrarypath()) style_loadstylesfromfolder(static_cast<short>(prefs), 0, 0);
}

void boxstyle_register_editor(void) {
    static bool done = false;
    if (done) return;
    // Set before loading, so a call made while the styles are still being read returns at once and
    // does not start a second load.
    done = true;
    style_restorelibrary();
}

// Works like style_getfactorynames but on the greenroom table; the caller frees the array.
void style_getfactorygreenroomnames(long *count, symbol ***names) {
    if (!count || !names) return;
    *count = 0;
    *names = nullptr;
    t_hashtab *table = qor::graphics::factory_table(true);
    if (!table) return;
    long n = 0;
    symbol **keys = nullptr;
    hashtab_getkeys(table, &n, &keys);
    std::sort(keys, keys + n, [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
    *count = n;
    *names = keys;
}

// A null fill gives fully transparent black, and a plain fill gives its colour unchanged whatever
// the position. A gradient is mixed channel by channel, alpha included, between its two colours.
void fillspec_getfillcolor_atposition(void *fill, double position, t_jrgba *color) {
    if (!color) return;
    const auto *f = static_cast<const t_fillspec *>(fill);
    if (!f) {
        *color = t_jrgba{0, 0, 0, 0};
        return;
    }
    if (!f->gradient) {
        *color = f->color;
        return;
    }
    // NaN has to be caught first because clamp lets it through, and rounding it to an integer has
    // no defined result. Positions outside 0 to 1 take the nearest end colour.
    const double t = std::isnan(position) ? 0 : std::clamp(position, 0.0, 1.0);
    auto byte = [](double v) { return std::lround(std::clamp(v, 0.0, 1.0) * 255.0); };
    // Mixes in 8-bit steps, so the result is a whole number of 255ths. From 0 to 1 at position 0.5
    // the value is 127.5, rounded to 128, which gives about 0.502 and not 0.5.
    auto mix = [&](double a, double b) {
        const double from = static_cast<double>(byte(a)), to = static_cast<double>(byte(b));
        return static_cast<double>(std::lround(from + (to - from) * t)) / 255.0;
    };
    *color = t_jrgba{mix(f->color1.red, f->color2.red), mix(f->color1.green, f->color2.green),
                     mix(f->color1.blue, f->color2.blue), mix(f->color1.alpha, f->color2.alpha)};
}

}  // extern "C"
