// The shared colour swatches and their file: see swatches.h.
#include "desktop/panels/swatches.h"

#include <algorithm>
#include <array>

#include "desktop/panels/settings_folder.h"
#include "qor/qor.h"

namespace qor::desktop {

namespace {

// The row number is the swatch index and the columns are red, green and blue; defaults() adds the
// alpha. Rows missing from the end would compile and read as black, so the table must grow
// together with kSwatchCount.
constexpr double kDefaults[kSwatchCount][3] = {
    {0, 0, 0}, {1, 1, 1}, {0.858824, 0.858824, 0.858824}, {0.827451, 0.827451, 0.827451},
    {0.694118, 0.694118, 0.694118}, {0.537255, 0.537255, 0.537255}, {0.360784, 0.360784, 0.360784},
    {0.258824, 0.258824, 0.258824},
    {0.811765, 0.372549, 0.372549}, {0.827451, 0.364706, 0.541176}, {0.592157, 0.278431, 0.486275},
    {0.87451, 0.25098, 0.717647}, {0.929412, 0.360784, 0.866667}, {0.756863, 0.329412, 0.843137},
    {0.145098, 0.07451, 0.376471}, {0.615686, 0.552941, 0.827451},
    {0.403922, 0.109804, 0.701961}, {0.321569, 0.184314, 0.454902}, {0.082353, 0.25098, 0.431373},
    {0.082353, 0.431373, 0.411765}, {0.501961, 0.717647, 0.764706}, {0.047059, 0.913725, 0.913725},
    {0.239216, 0.643137, 0.709804}, {0.678431, 0.819608, 0.819608},
    {0.533333, 0.74902, 0.533333}, {0.545098, 0.85098, 0.592157}, {0.317647, 0.709804, 0.321569},
    {0.478431, 0.709804, 0.317647}, {0.67451, 0.819608, 0.572549}, {0.764706, 0.819608, 0.572549},
    {0.835294, 0.858824, 0.541176}, {0.917647, 0.937255, 0.670588},
    {0.843137, 0.741176, 0.431373}, {0.501961, 0.360784, 0.262745}, {0.415686, 0.239216, 0.109804},
    {0.407843, 0.360784, 0.043137}, {0.470588, 0.113725, 0.545098}, {0.392157, 0.278431, 0.376471},
    {0.584314, 0.403922, 0.533333}, {0.513726, 0.435294, 0.490196},
    {0.419608, 0.435294, 0.521569}, {0.419608, 0.521569, 0.521569}, {0.372549, 0.439216, 0.352941},
    {0.141176, 0.25098, 0.109804}, {0.494118, 0.423529, 0.505882}, {0.929412, 0.584314, 1},
    {0.352941, 0.337255, 0.521569}, {0.945098, 0.913725, 0.407843},
    {1, 0.337255, 0.619608}, {0.211765, 0.066667, 0.12549}, {0.192157, 0.282353, 0.098039},
    {0.211765, 0.133333, 0.066667}, {0.96, 0.44, 0.48}, {0.28, 0.92, 0.64}, {0.827451, 0.737255, 0.835294},
    {0.741176, 0.184314, 0.756863}};

// The colours with two independent flags: dirty decides whether shut-down writes the file, inited
// whether the load was already tried.
struct palette {
    std::array<t_jrgba, kSwatchCount> colours;
    bool dirty = false;
    bool inited = false;
    palette() { defaults(); }
    // Leaves both flags alone, so a caller that wants a fresh state clears them itself, as
    // swatches_reset() does.
    void defaults() {
        for (int i = 0; i < kSwatchCount; ++i) colours[i] = {kDefaults[i][0], kDefaults[i][1], kDefaults[i][2], 1};
    }
};

// Built with the default table on the first call, so a swatch can be read before, or without, any
// load.
palette &the_palette() {
    static palette p;
    return p;
}

t_path settings_folder() { return panels_settings_folder(); }

// A number atom as a component; anything else (a symbol in a hand-edited
// file) reads as 0, and every component stays within 0..1.
double component(const atom &a) {
    double v = 0;
    if (atom_gettype(&a) == ATOM_FLOAT || atom_gettype(&a) == ATOM_LONG) v = atom_getfloat(&a);
    // Written as a negated test because every comparison with NaN is false. So -0.2 and NaN give
    // 0, while 1.7 passes here and is cut to 1 below.
    if (!(v >= 0)) return 0;  // NaN too
    return std::min(v, 1.0);
}

}  // namespace

// Overwrites the palette entry by entry and touches neither flag, so a caller that wants the
// loaded colours saved at shut-down has to call swatches_mark_dirty().
long swatches_read(const char *filename, t_path folder) {
    t_dictionary *d = nullptr;
    if (!filename || dictionary_read(filename, folder, &d) != 0 || !d) return -1;
    long count = 0;
    atom *items = nullptr;
    if (!dictionary_hasentry(d, gensym("swatches")) ||
        dictionary_getatoms(d, gensym("swatches"), &count, &items) != 0 || count <= 0) {
        object_free(d);
        return -1;
    }
    palette &p = the_palette();
    // A file with 60 entries is read up to index 55; one with 10 sets swatches 0 to 9 and leaves
    // the others as they were.
    const long n = std::min<long>(count, kSwatchCount);
    for (long i = 0; i < n; ++i) {
        // A skipped entry still uses up its index, so the entries after it keep their places in
        // the palette.
        if (atom_gettype(items + i) != ATOM_OBJ) continue;
        auto *entry = reinterpret_cast<t_dictionary *>(atom_getobj(items + i));
        if (!entry || object_classname(entry) != gensym("dictionary")) continue;
        long ac = 0;
        atom *av = nullptr;
        if (dictionary_getatoms(entry, gensym("color"), &ac, &av) != 0 || ac < 4 || !av) continue;
        // The components are copied as plain numbers, so the palette holds nothing of the
        // dictionary that is freed after the loop.
        p.colours[i] = {component(av[0]), component(av[1]), component(av[2]), component(av[3])};
    }
    object_free(d);
    return 0;
}

long swatches_write(const char *filename, t_path folder) {
    if (!filename) return -1;
    t_dictionary *d = dictionary_new();
    atom entries[kSwatchCount];
    const palette &p = the_palette();
    for (int i = 0; i < kSwatchCount; ++i) {
        t_dictionary *entry = dictionary_new();
        atom c[4];
        atom_setfloat(c + 0, p.colours[i].red);
        atom_setfloat(c + 1, p.colours[i].green);
        atom_setfloat(c + 2, p.colours[i].blue);
        atom_setfloat(c + 3, p.colours[i].alpha);
        // Red, green, blue, alpha: the order in which swatches_read() takes them back.
        dictionary_appendatoms(entry, gensym("color"), 4, c);
        atom_setobj(entries + i, reinterpret_cast<object *>(entry));
    }
    dictionary_appendatoms(d, gensym("swatches"), kSwatchCount, entries);
    // The writer replaces the file only once the whole text is out, and
    // posts its own error.
    const long err = dictionary_write(d, filename, folder);
    object_free(d);
    return err;
}

long swatches_shutdown() {
    palette &p = the_palette();
    // An unchanged palette leaves the file on disk untouched. The flag stays set after a write;
    // only swatches_reset() clears it.
    if (!p.dirty) return 0;
    const t_path folder = settings_folder();
    if (!folder) return 0;
    return swatches_write("swatches.qorswatches", folder);
}

void swatches_ensure_loaded() {
    palette &p = the_palette();
    if (p.inited) return;
    // Set before the folder is looked up, so a finder filed after this call has no effect on the
    // palette until swatches_reset().
    p.inited = true;
    if (const t_path folder = settings_folder()) {
        // The second name is tried only when the first gives no usable list. If both fail, the
        // colours stay as they are, by default the built-in table.
        if (swatches_read("swatches.qorswatches", folder) != 0) swatches_read("swatches.qorpref", folder);
    }
}

// Does not load the file itself: swatches_ensure_loaded() has to come first for the saved colours.
// An index outside 0..55 gives opaque black.
t_jrgba swatches_get(int index) {
    if (index < 0 || index >= kSwatchCount) return {0, 0, 0, 1};
    return the_palette().colours[index];
}

void swatches_set(int index, const t_jrgba &colour) {
    // A bad index changes nothing and does not mark the palette either, so it cannot cause a write
    // at shut-down.
    if (index < 0 || index >= kSwatchCount) return;
    palette &p = the_palette();
    p.colours[index] = colour;
    p.dirty = true;
}

void swatches_mark_dirty() { the_palette().dirty = true; }
bool swatches_dirty() { return the_palette().dirty; }

void swatches_reset() {
    palette &p = the_palette();
    p.defaults();
    p.dirty = false;
    // With this cleared, the next swatches_ensure_loaded() reads the Settings folder again.
    p.inited = false;
}

}  // namespace qor::desktop
