// The colour palettes of the picker popup: see colour_popup.h.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/colours/colour_popup.h"
#include "kernel/foundation/utilities.h"
#include "kernel/model/object_model.h"
#include "editor/colours/colour_tools.h"
#include "qor/qor_parameters.h"
#include "qor/qor_styles.h"

namespace qor::editor::colours {

namespace {

// The picker's palettes and which one is in use. "list" and "owned" run in parallel, so an entry
// must be added to both or removed from both. "user" is the dictionary that holds the user
// palettes, and the list merely borrows those. "current" is -1 while none is chosen, which
// palette_at turns into null.
struct palette_state {
    std::vector<t_dictionary *> list;  // owned, except the user palettes (the user dictionary's)
    std::vector<bool> owned;
    t_dictionary *user = nullptr;
    long current = -1;
};

// Never destroyed: the palettes it holds are freed at quit, and a process
// that ends without quitting keeps them to the end rather than losing the
// only pointers to them.
palette_state &state() {
    static auto *s = new palette_state;
    return *s;
}

symbol *K(const char *s) { return gensym(s); }

constexpr t_fourcc kPaletteType = qor::kernel::fourcc("qbPL");

// Integers pass at once, since they have no infinity or NaN; symbols and objects fail.
bool finite_number(const atom &a) {
    const short t = atom_gettype(&a);
    if (t == ATOM_LONG) return true;
    return t == ATOM_FLOAT && std::isfinite(atom_getfloat(&a));
}

// An object atom can hold an object of another class, so the class name is checked before the
// cast. Anything else gives null.
t_dictionary *as_dictionary(const atom &a) {
    if (atom_gettype(&a) != ATOM_OBJ) return nullptr;
    object *o = atom_getobj(&a);
    return o && object_classname(o) == K("dictionary") ? reinterpret_cast<t_dictionary *>(o) : nullptr;
}

// Pushes to both vectors so their indices stay in step. Pass false for "owned" when something else
// frees the palette, as with those inside the user dictionary.
void append(t_dictionary *palette, bool owned) {
    state().list.push_back(palette);
    state().owned.push_back(owned);
}

// Needs room for 11 atoms. The colour goes in twice, as base and as shown: opaque red becomes 1 0
// 0 1 1 0 0 1 "mix with black" 0 0.0.
void colourinfo_atoms(const t_jrgba &c, atom *av) {
    const double v[4] = {c.red, c.green, c.blue, c.alpha};
    for (int i = 0; i < 4; ++i) {
        atom_setfloat(av + i, v[i]);
        atom_setfloat(av + 4 + i, v[i]);
    }
    atom_setsym(av + 8, K("mix with black"));
    atom_setlong(av + 9, 0);
    atom_setfloat(av + 10, 0.0);
}

// The cells of a cell palette, or none.
bool cells_of(t_dictionary *palette, long *count, atom **cells) {
    *count = 0;
    *cells = nullptr;
    // Palettes that keep a flat "colors" list have no "usercolors", so this is false for them and
    // the store functions leave them alone.
    return palette && dictionary_getatoms(palette, K("usercolors"), count, cells) == 0 && *cells;
}

// A cell as read from outside: a dictionary holding a colorinfo whose eight
// colour values are finite numbers, or an empty cell.
t_dictionary *sound_cell(const atom *a) {
    // The result is a fresh dictionary the caller owns; nothing in it is shared with the input. An
    // empty cell is a dictionary without "colorinfo", not a null.
    t_dictionary *cell = dictionary_new();
    t_dictionary *from = a ? as_dictionary(*a) : nullptr;
    long ac = 0;
    atom *av = nullptr;
    if (!from || dictionary_getatoms(from, K("colorinfo"), &ac, &av) != 0 || !av || ac < 8) return cell;
    // All eight values are checked before anything is written, so a cell ends up either whole or
    // empty, never half filled.
    for (long i = 0; i < 8; ++i)
        if (!finite_number(av[i])) return cell;
    std::vector<atom> info(11);
    for (long i = 0; i < 8; ++i) atom_setfloat(&info[static_cast<size_t>(i)], atom_getfloat(av + i));
    // The last three atoms are treated more leniently than the colours: a missing or mistyped one
    // takes its default and the cell survives. Eight plain floats thus become a full description
    // ending in "mix with black" 0 0.0.
    atom_setsym(&info[8], ac > 8 && atom_gettype(av + 8) == ATOM_SYM ? atom_getsym(av + 8) : K("mix with black"));
    atom_setlong(&info[9], ac > 9 && finite_number(av[9]) ? atom_getlong(av + 9) : 0);
    atom_setfloat(&info[10], ac > 10 && finite_number(av[10]) ? atom_getfloat(av + 10) : 0.0);
    dictionary_appendatoms(cell, K("colorinfo"), 11, info.data());
    return cell;
}

// A palette read from outside, keeping its sound parts: a symbol label and
// 30 cells. Null without "usercolors".
t_dictionary *sound_palette(t_dictionary *d) {
    // Builds a new palette and leaves "d" with the caller, who still has to free it. Just the
    // label and the cells are carried over, so a "readonly" entry in the file is dropped and the
    // palette can be edited.
    long count = 0;
    atom *cells = nullptr;
    if (!d || !dictionary_hasentry(d, K("usercolors")) ||
        dictionary_getatoms(d, K("usercolors"), &count, &cells) != 0)
        return nullptr;
    t_dictionary *p = dictionary_new();
    symbol *label = nullptr;
    if (dictionary_getsym(d, K("label"), &label) == 0 && label) dictionary_appendsym(p, K("label"), label);
    // The cell count is made to fit: with 12 cells in the file, 18 empty ones are added; with 40,
    // the last 10 are ignored.
    atom out[kPaletteCells];
    for (long i = 0; i < kPaletteCells; ++i)
        atom_setobj(out + i, reinterpret_cast<object *>(sound_cell(i < count && cells ? cells + i : nullptr)));
    dictionary_appendatoms(p, K("usercolors"), kPaletteCells, out);
    return p;
}

bool has_text(const char *name, const char *part) { return name && std::strstr(name, part) != nullptr; }

// Cuts at the last dot only, so "warm.tones.qorpalette" gives "warm.tones". A dot in first place
// is kept, because cutting there would leave no name.
std::string without_extension(const char *filename) {
    std::string s = filename ? filename : "";
    const size_t dot = s.rfind('.');
    if (dot != std::string::npos && dot > 0) s.erase(dot);
    return s;
}

// Fills a new user dictionary with "user palette 1" to "user palette 3". Once appended under
// "palettes" they belong to that dictionary.
void make_user_palettes(t_dictionary *user) {
    atom list[3];
    for (long i = 0; i < 3; ++i) {
        t_dictionary *p = dictionary_new();
        char name[32];
        std::snprintf(name, sizeof name, "user palette %ld", i + 1);
        colorpopup_initpalette(p, K(name));
        atom_setobj(list + i, reinterpret_cast<object *>(p));
    }
    dictionary_appendatoms(user, K("palettes"), 3, list);
}

// Needs state().user, so colorpopup_inituserpalettes has to run first. The entries are listed as
// not owned because freeing the user dictionary frees them too.
void colorpopup_adduserpalettes() {
    long count = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(state().user, K("palettes"), &count, &av) != 0 || !av) return;
    for (long i = 0; i < count; ++i)
        if (t_dictionary *p = as_dictionary(av[i])) append(p, false);
}

void colorpopup_inituserpalettes() {
    palette_state &s = state();
    object *stored = nullptr;
    t_dictionary *prefs = simpleprefs_dictionary();
    // Works on a clone, so edits to the user palettes reach the preferences only through
    // palette_saveuserpalettes.
    if (prefs && dictionary_getdictionary(prefs, K("userpalettes"), &stored) == 0 && stored &&
        object_classname(stored) == K("dictionary"))
        s.user = dictionary_clone(reinterpret_cast<t_dictionary *>(stored));
    // Nothing usable was stored, so a new set is made. This also means a user dictionary that is
    // already set would be kept, which is why the palettes are freed before this runs.
    if (!s.user) {
        s.user = dictionary_new();
        make_user_palettes(s.user);
    }
}

// Copies the colour attributes of a style or object into the palette's cells, in attribute order,
// until the cells or the attributes run out.
void colorpopup_setstylecolors(object *source, t_dictionary *palette) {
    if (!source || !palette) return;
    const bool global = source == style_getglobal();
    long n = 0;
    symbol **names = nullptr;
    if (object_attr_getnames(source, &n, &names) != QOR_ERR_NONE || !names) return;
    long cell = 0;
    for (long i = 0; i < n && cell < kPaletteCells; ++i) {
        // The global style is filtered by each attribute's own "style" being "rgba"; any other
        // source is asked which of its attributes take part in styles.
        if (global) {
            if (object_attr_attr_getsym(source, names[i], K("style")) != K("rgba")) continue;
        } else if (!object_attr_isstyleattr(source, names[i])) {
            continue;
        }
        t_jrgba c{0, 0, 0, 0};
        if (object_attr_getjrgba(source, names[i], &c) != QOR_ERR_NONE) continue;
        // The cell number moves on only after a colour was read, so skipped attributes leave no
        // gaps.
        colorpopup_store(palette, cell++, c);
    }
    sysmem_freeptr(names);
}

void colorpopup_createdefaultpalettes() {
    const long n = tarv_default_color_count();
    // Splits the default colours into pages of kPaletteCells. With 70 colours there are three
    // pages, numbered from 0, and the last holds 10 colours followed by 20 transparent ones.
    for (long i = 0; i <= n / kPaletteCells; ++i) {
        t_dictionary *p = dictionary_new();
        char label[48];
        std::snprintf(label, sizeof label, "Tarv Colors %ld", i);
        dictionary_appendsym(p, K("label"), K(label));
        dictionary_appendlong(p, K("count"), kPaletteCells);
        // These palettes are flat: four floats for each colour in one list, with no cell
        // dictionaries. Colour 45 lands on page 1 as k = 15, in atoms 60 to 63.
        std::vector<atom> colours(4 * kPaletteCells);
        for (long k = 0; k < kPaletteCells; ++k) {
            const long index = i * kPaletteCells + k;
            const t_jrgba c = index < n ? tarv_default_color_rgba(static_cast<int>(index)) : t_jrgba{0, 0, 0, 0};
            atom_setfloat(&colours[static_cast<size_t>(4 * k)], c.red);
            atom_setfloat(&colours[static_cast<size_t>(4 * k + 1)], c.green);
            atom_setfloat(&colours[static_cast<size_t>(4 * k + 2)], c.blue);
            atom_setfloat(&colours[static_cast<size_t>(4 * k + 3)], c.alpha);
        }
        dictionary_appendatoms(p, K("colors"), 4 * kPaletteCells, colours.data());
        dictionary_appendlong(p, K("readonly"), 1);
        append(p, true);
    }
    // The style palette has cells, unlike the pages above. It can be marked read-only before it is
    // filled because colorpopup_store does not look at that flag.
    t_dictionary *style = dictionary_new();
    colorpopup_initpalette(style, K("Style Colors"));
    dictionary_appendlong(style, K("readonly"), 1);
    colorpopup_setstylecolors(style_getglobal(), style);
    append(style, true);
}

}  // namespace

// The hooks the surrounding program fills in. "package_folders" has to be set before
// colorpopup_initpalettes runs for package palettes to be listed.
palette_services &palette_outside() {
    static palette_services s;
    return s;
}

// Frees the owned palettes one by one and the user palettes through their dictionary; freeing
// those from the list as well would free them twice. Everything is reset, so it can run again.
// Pointers obtained from palette_at or palette_userdictionary are dead afterwards.
void colorpopup_freepalettes() {
    palette_state &s = state();
    for (size_t i = 0; i < s.list.size(); ++i)
        if (s.owned[i]) object_free(s.list[i]);
    s.list.clear();
    s.owned.clear();
    if (s.user) object_free(s.user);
    s.user = nullptr;
    s.current = -1;
}

void colorpopup_initpalettes() {
    // The palettes are let go when the program quits, while the kernel that
    // frees them still stands.
    static const bool freed_at_quit = [] {
        // Sits in the initialiser of a function static, so the quit task is installed once however
        // often the palettes are set up again.
        quittask_install(qor::kernel::as_method(+[](void *) { colorpopup_freepalettes(); }), nullptr);
        return true;
    }();
    (void)freed_at_quit;
    // The order matters: the old state goes first so that the user palettes are loaded anew, then
    // the user palettes take the first indices, followed by the package palettes and the defaults.
    // Afterwards no palette is current.
    colorpopup_freepalettes();
    colorpopup_inituserpalettes();
    colorpopup_adduserpalettes();
    if (palette_outside().package_folders)
        for (t_path folder : palette_outside().package_folders())
            if (folder) colorpopup_readpalettesfromfolder(folder);
    colorpopup_createdefaultpalettes();
}

long palette_count() { return static_cast<long>(state().list.size()); }

// An index out of range gives null, including the -1 of "no current palette", so callers can pass
// palette_current() straight in and test the result.
t_dictionary *palette_at(long index) {
    return index >= 0 && index < palette_count() ? state().list[static_cast<size_t>(index)] : nullptr;
}

long palette_current() { return state().current; }

// An index out of range is ignored and the earlier choice stays.
void palette_setcurrent(long index) {
    if (index >= 0 && index < palette_count()) state().current = index;
}

// Tries the label, then the file name, and ends with the empty symbol, so the result is never
// null.
symbol *palette_displayname(t_dictionary *palette) {
    symbol *s = nullptr;
    if (palette && dictionary_getsym(palette, K("label"), &s) == 0 && s) return s;
    if (palette && dictionary_getsym(palette, K("filename"), &s) == 0 && s) return s;
    return K("");
}

// A palette without the entry can be written. Null also gives false, so callers test for null
// separately.
bool palette_readonly(t_dictionary *palette) {
    t_atom_long r = 0;
    return palette && dictionary_getlong(palette, K("readonly"), &r) == 0 && r;
}

void colorpopup_getpalettenames(long *count, symbol ***names) {
    if (!count || !names) return;
    *count = palette_count();
    *names = nullptr;
    // With no palettes the names stay null and there is nothing to free; otherwise the caller
    // frees the array with sysmem_freeptr.
    if (!*count) return;
    *names = reinterpret_cast<symbol **>(sysmem_newptr(static_cast<long>(sizeof(symbol *)) * *count));
    // The names keep the list's order, so a position in this array is also the index for
    // palette_at.
    for (long i = 0; i < *count; ++i) (*names)[i] = palette_displayname(palette_at(i));
}

// Gives each cell a dictionary of its own, since storing a colour later changes that dictionary in
// place and a shared one would change several cells.
void colorpopup_initpalette(t_dictionary *palette, symbol *name) {
    if (!palette) return;
    dictionary_appendsym(palette, K("label"), name ? name : K(""));
    atom cells[kPaletteCells];
    for (long i = 0; i < kPaletteCells; ++i) atom_setobj(cells + i, reinterpret_cast<object *>(dictionary_new()));
    dictionary_appendatoms(palette, K("usercolors"), kPaletteCells, cells);
}

// Writes a plain colour without regard to "readonly", which lets the read-only style palette be
// filled. A cell out of range or a palette without cells is left as it is. Edits by the user go
// through palette_storecell.
void colorpopup_store(t_dictionary *palette, long cell, const t_jrgba &colour) {
    long count = 0;
    atom *cells = nullptr;
    if (cell < 0 || !cells_of(palette, &count, &cells) || cell >= count) return;
    t_dictionary *d = as_dictionary(cells[cell]);
    if (!d) return;
    atom info[11];
    colourinfo_atoms(colour, info);
    dictionary_appendatoms(d, K("colorinfo"), 11, info);
}

// Stores a description in the current palette, or clears the cell when there are no atoms. False
// means nothing was touched: no current palette, a read-only or flat one, or a cell out of range.
// The change stays in memory until palette_saveuserpalettes.
bool palette_storecell(long cell, long ac, const atom *av) {
    t_dictionary *palette = palette_at(palette_current());
    long count = 0;
    atom *cells = nullptr;
    if (!palette || palette_readonly(palette) || cell < 0 || !cells_of(palette, &count, &cells) || cell >= count)
        return false;
    t_dictionary *d = as_dictionary(cells[cell]);
    if (!d) return false;
    if (ac > 0 && av)
        dictionary_appendatoms(d, K("colorinfo"), ac, av);
    else
        dictionary_deleteentry(d, K("colorinfo"));
    return true;
}

t_dictionary *palette_userdictionary() { return state().user; }

void palette_saveuserpalettes() {
    t_dictionary *prefs = simpleprefs_dictionary();
    if (!prefs || !state().user) return;
    // The old entry is replaced by a clone, so the preferences and the picker each own a
    // dictionary and can free it independently.
    dictionary_deleteentry(prefs, K("userpalettes"));
    dictionary_appenddictionary(prefs, K("userpalettes"), reinterpret_cast<object *>(dictionary_clone(state().user)));
}

t_dictionary *palette_readfile(const char *filename, t_path path) {
    t_dictionary *d = nullptr;
    if (!filename || dictionary_read(filename, path, &d) != 0 || !d) return nullptr;
    // sound_palette copies what it keeps, so the parsed file can be freed at once. The caller owns
    // the result.
    t_dictionary *p = sound_palette(d);
    object_free(d);
    return p;
}

t_dictionary *palette_fromtext(const char *text, long length) {
    if (!text || length <= 0) return nullptr;
    // The text comes with a length and need not end in a zero, which the parser's plain string
    // argument requires, hence the copy.
    const std::string copy(text, static_cast<size_t>(length));
    t_dictionary *d = dictionary_fromjson(copy.c_str());
    if (!d) return nullptr;
    t_dictionary *p = sound_palette(d);
    object_free(d);
    return p;
}

long palette_export(t_dictionary *palette, const char *filename, t_path path) {
    // Refuses names that could not serve as a file, and those starting with a dot, before anything
    // is written.
    if (!palette || !filename || !style_name_isfilesafe(K(filename)) || filename[0] == '.') return -1;
    // The label is changed on a clone, so the listed palette keeps its own. Saved as
    // "warm.qorpalette", the file carries the label "warm", which is the name shown after
    // importing it.
    t_dictionary *copy = dictionary_clone(palette);
    if (!copy) return -1;
    dictionary_deleteentry(copy, K("label"));
    dictionary_appendsym(copy, K("label"), K(without_extension(filename).c_str()));
    // The writer replaces the file only once the whole text is out.
    const long err = dictionary_write(copy, filename, path);
    object_free(copy);
    return err;
}

long palette_import(const char *filename, t_path path) {
    t_dictionary *p = palette_readfile(filename, path);
    if (!p) return -1;
    // The list takes ownership. The new palette goes to the end, so existing indices and the
    // current choice stay valid.
    append(p, true);
    return 0;
}

void colorpopup_exportpalette() {
    t_dictionary *palette = palette_at(palette_current());
    if (!palette || palette_readonly(palette) || suppressed()) return;
    char name[QOR_FILENAME_CHARS] = "untitled";
    t_path path = 0;
    t_fourcc type = kPaletteType;
    const t_fourcc types[] = {kPaletteType};
    // A nonzero result means no file was chosen, so this ends quietly.
    if (saveasdialog_extended(name, &path, &type, types, 1) != 0) return;
    if (palette_export(palette, name, path) == -1)
        error("colour palette: \"%s\" cannot name a file", name);
}

void colorpopup_importpalette() {
    if (suppressed()) return;
    char name[QOR_FILENAME_CHARS] = "";
    t_path path = 0;
    t_fourcc type = 0;
    const t_fourcc types[] = {kPaletteType};
    if (open_dialog(name, &path, &type, types, 1) != 0) return;
    // The result is not used: a file that holds no palette leaves the list as it was.
    palette_import(name, path);
}

// Reads a palette drawn as a patcher: each box's "bgcolor" is a colour, in box order, and the text
// of the box named "label" is the palette's label. The result is flat and read-only.
void colorpopup_readpalette(const char *filename, t_path path) {
    t_dictionary *doc = nullptr;
    if (!filename || dictionary_read(filename, path, &doc) != 0 || !doc) return;
    object *patcher = nullptr;
    long nboxes = 0;
    atom *boxes = nullptr;
    if (dictionary_getdictionary(doc, K("patcher"), &patcher) == 0 && patcher)
        dictionary_getatoms(reinterpret_cast<t_dictionary *>(patcher), K("boxes"), &nboxes, &boxes);
    t_dictionary *p = dictionary_new();
    std::vector<atom> colours;
    for (long i = 0; boxes && i < nboxes; ++i) {
        t_dictionary *entry = as_dictionary(boxes[i]);
        object *inner = nullptr;
        // A saved box is {"box": {...}}; a bare box dictionary is taken too.
        if (entry && dictionary_getdictionary(entry, K("box"), &inner) == 0 && inner)
            entry = reinterpret_cast<t_dictionary *>(inner);
        if (!entry) continue;
        long ac = 0;
        atom *av = nullptr;
        if (dictionary_getatoms(entry, K("bgcolor"), &ac, &av) == 0 && av && ac >= 4) {
            bool sound = true;
            for (long k = 0; k < 4; ++k) sound = sound && finite_number(av[k]);
            // One bad number drops the whole colour, because the list is read in groups of four
            // and a partial group would shift all that follow.
            if (!sound) continue;
            for (long k = 0; k < 4; ++k) {
                atom a;
                atom_setfloat(&a, atom_getfloat(av + k));
                colours.push_back(a);
            }
            // A box that gave a colour is not considered as the label.
            continue;
        }
        symbol *varname = nullptr;
        // The first label box wins; later ones are passed over.
        if (dictionary_getsym(entry, K("varname"), &varname) == 0 && varname == K("label") &&
            !dictionary_hasentry(p, K("label"))) {
            symbol *text = nullptr;
            // A label box without text gets a unique symbol, so the palette still has a name to
            // show.
            if (dictionary_getsym(entry, K("text"), &text) != 0 || !text) text = symbol_unique();
            dictionary_appendsym(p, K("label"), text);
        }
    }
    dictionary_appendatoms(p, K("colors"), static_cast<long>(colours.size()), colours.data());
    // Counts colours, not atoms: 12 atoms make 3.
    dictionary_appendlong(p, K("count"), static_cast<t_atom_long>(colours.size() / 4));
    dictionary_appendsym(p, K("filename"), K(filename));
    dictionary_appendlong(p, K("readonly"), 1);
    append(p, true);
    // Freed last, because the boxes and their atoms were read in place from this document.
    object_free(doc);
}

void colorpopup_readpalettesfromfolder(t_path path) {
    void *folder = path_openfolder(path);
    if (!folder) return;
    char name[QOR_FILENAME_CHARS];
    t_fourcc type = 0;
    // Both kinds of file become palettes: ".qorpat" patchers turn into read-only flat ones,
    // ".qorpalette" files into editable ones with cells. A file that cannot be read adds nothing
    // and the loop goes on.
    while (path_foldernextfile(folder, &type, name, 0)) {
        if (has_text(name, ".qorpat"))
            colorpopup_readpalette(name, path);
        else if (has_text(name, ".qorpalette"))
            palette_import(name, path);
    }
    path_closefolder(folder);
}

}  // namespace qor::editor::colours
