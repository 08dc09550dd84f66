// The legacy 16-colour box palette, editable and kept in "qorboxcolors.txt",
// and the fixed legacy palette read by index.
#include <cstring>

#include "files/paths/standard_folders.h"
#include "patcher/boxes/box_palette.h"
#include "patcher/model/patcher_records.h"

namespace {

constexpr t_boxcolor16 kBuiltIn[16] = {
    {0xaaaa, 0xaaaa, 0xaaaa}, {0xcccc, 0x9c28, 0x6147}, {0xffff, 0xbd6f, 0x9c28}, {0xcccc, 0x8ccc, 0x8ccc},
    {0xffff, 0x9c28, 0x9c28}, {0xffff, 0xe3d6, 0x170a}, {0x28f5, 0xcccc, 0x8ccc}, {0x4a3d, 0x9c28, 0x6147},
    {0x6147, 0x9c28, 0x9c28}, {0x9c28, 0xb332, 0xffff}, {0xc28e, 0xb5c1, 0xcf5b}, {0x9999, 0x9999, 0xffff},
    {0x6666, 0x6666, 0xcccc}, {0x9999, 0x6666, 0x9999}, {0xffff, 0x5c28, 0xae13}, {0xffff, 0x8a3c, 0xd709}};

// Entries beyond these are refused.
constexpr t_boxcolor16 kLegacy[] = {{0xffff, 0xffff, 0xffff}, {0x0000, 0x0000, 0x0000}, {0xce00, 0x9c00, 0x6300},
                                    {0xffff, 0x6666, 0x3333}, {0x2900, 0xcc00, 0x8d00}, {0x0000, 0xbbbb, 0x0000}};
constexpr short kLegacyCount = sizeof kLegacy / sizeof kLegacy[0];

constexpr const char *kFileName = "qorboxcolors.txt";

// Main thread only, as the receiver and the start-up that edit it.
t_boxcolor16 g_boxcolors[16] = {};
bool g_boxcolors_set = false;

t_boxcolor16 *boxcolors() {
    if (!g_boxcolors_set) {
        std::memcpy(g_boxcolors, kBuiltIn, sizeof g_boxcolors);
        g_boxcolors_set = true;
    }
    return g_boxcolors;
}

// The byte a cord or box coloured by index shows for one entry's component.
// Entry 0 shows white there, whatever the palette's first entry holds.
unsigned index_byte(int entry, int component) {
    if (entry == 0) return 255;
    const t_boxcolor16 &c = boxcolors()[entry];
    const unsigned short v = component == 0 ? c.red : component == 1 ? c.green : c.blue;
    return v >> 8;
}

bool is_byte(const atom *a) {
    if (a->type != ATOM_LONG && a->type != ATOM_FLOAT) return false;
    const double v = atom_getfloat(a);
    return v >= 0 && v <= 255;
}

}  // namespace

extern "C" {

void set_jrgba_from_boxcolor_index(short index, t_jrgba *color) {
    if (!color) return;
    const int entry = (index >= 1 && index <= 16) ? index - 1 : 0;
    color->red = index_byte(entry, 0) / 255.0;
    color->green = index_byte(entry, 1) / 255.0;
    color->blue = index_byte(entry, 2) / 255.0;
    color->alpha = 1.0;
}

short get_boxcolor_index_from_jrgba(t_jrgba *c) {
    if (!c) return -1;
    // A component far outside 0..1 (or not a number) is in no entry, and
    // its 16-bit value would not be representable: refuse it first.
    const auto representable = [](double component) {
        const double scaled = component * 65535.0 + 0.5;
        return scaled > -1.0 && scaled < 65536.0;
    };
    if (!representable(c->red) || !representable(c->green) || !representable(c->blue)) return -1;
    auto to16 = [](double component) { return static_cast<unsigned>(component * 65535.0 + 0.5); };
    const unsigned r = to16(c->red), g = to16(c->green), b = to16(c->blue);
    for (short i = 0; i < 16; ++i)
        if (index_byte(i, 0) * 257u == r && index_byte(i, 1) * 257u == g && index_byte(i, 2) * 257u == b) return i;
    return -1;
}

void box_getcolor(void *, short index, t_boxcolor16 *color) {
    object_bug(nullptr, "box_getcolor: we need a simple way to do this.");
    if (!color || index < 0 || index >= 16) return;
    *color = boxcolors()[index];
}

void palette_getcolor(void *, short index, t_boxcolor16 *color) {
    if (!color || index < 0 || index >= kLegacyCount) return;
    *color = kLegacy[index];
}

short boxcolor_rgb2index(const t_boxcolor16 *color) {
    if (!color) return -1;
    const t_boxcolor16 *p = boxcolors();
    for (short i = 0; i < 16; ++i)
        if (p[i].red == color->red && p[i].green == color->green && p[i].blue == color->blue) return i;
    return -1;
}

void boxcolor_setcolor(short index, const t_boxcolor16 *color, long save) {
    if (!color || index < 1 || index > 15) return;
    boxcolors()[index] = *color;
    if (save) boxcolor_saveprefs();
}

void boxcolor_saveprefs(void) {
    t_path settings = 0;
    if (preferences_path(nullptr, 1, &settings) != 0 || !settings) return;
    t_binbuf *b = textpreferences_open();
    if (!b) return;
    symbol *boxcolor = gensym("boxcolor");
    const t_boxcolor16 *p = boxcolors();
    for (int i = 0; i < 16; ++i)
        textpreferences_add(b, "slllll", boxcolor, i, p[i].red >> 8, p[i].green >> 8, p[i].blue >> 8, 0);
    textpreferences_close(b, kFileName, settings);
}

void boxcolor_init(void) {
    boxcolors();
    textpreferences_allow("qor", "boxcolor");
    textpreferences_read(kFileName, 0, 0);
}

}  // extern "C"

namespace qor::patcher {

void boxcolor_message(long argc, const atom *argv) {
    if (argc < 4 || !argv) return;
    const t_atom_long index = atom_getlong(argv);
    if (index < 1 || index > 15) return;
    for (int k = 1; k <= 3; ++k)
        if (!is_byte(argv + k)) {
            object_error(nullptr, "boxcolor: components are 0 to 255");
            return;
        }
    const auto scaled = [&](int k) { return static_cast<unsigned short>(atom_getlong(argv + k) * 256); };
    const t_boxcolor16 c{scaled(1), scaled(2), scaled(3)};
    boxcolor_setcolor(static_cast<short>(index), &c, argc > 4 ? atom_getlong(argv + 4) : 0);
}

void getboxcolor_message(long argc, const atom *argv) {
    if (argc < 2 || !argv || argv[1].type != ATOM_SYM) return;
    const t_atom_long index = atom_getlong(argv);
    if (index < 0 || index > 15) return;
    auto *to = static_cast<object *>(argv[1].value.w_sym->binding);
    if (!to || object_isnogood(to)) return;
    const t_boxcolor16 &c = boxcolors()[index];
    atom out[3];
    atom_setlong(out, c.red >> 8);
    atom_setlong(out + 1, c.green >> 8);
    atom_setlong(out + 2, c.blue >> 8);
    object_method_typed(to, gensym("list"), 3, out, nullptr);
}

void boxcolor_reset(void) {
    std::memcpy(boxcolors(), kBuiltIn, sizeof kBuiltIn);
}

}  // namespace qor::patcher
