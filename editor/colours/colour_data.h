// What the colour boxes of the picker ("sw2" plane, "sw3" preview, "sw4"
// variations, "sw5" palette grid) pass to each other and to their listener.
//
// A colour description ("colorinfo") is 11 atoms: the base colour (four
// floats), the colour shown (four floats), the name of the variation
// transform, the variation index and the variation amount.
//
// The grid and the variations notify "colorchosen" and "coloredited" with a
// `t_colour_data` record: a head of 64 bytes that describes where the colour
// came from, then the colour as four float atoms (red, green, blue, alpha).
// Senders fill it with colour_data_make and readers take the colour with
// colour_data_colour; nobody counts bytes.
#pragma once

#include <cstddef>

#include "qor/qor.h"

namespace qor::editor::colours {

constexpr long kColourInfoAtoms = 11;

struct colour_info {
    t_jrgba base{0, 0, 0, 1};
    t_jrgba shown{0, 0, 0, 1};
    symbol *transform = nullptr;
    t_atom_long index = 0;
    double amount = 0;
};

struct t_colour_data {
    // The head: the colour as doubles, the box that sends it, the palette
    // cell it came from (-1 for none) and the variation it is.
    t_jrgba colour;
    object *sender;
    t_atom_long cell;
    t_atom_long variation;
    double amount;
    // The colour as atoms: red, green, blue, alpha.
    atom rgba[4];
};
static_assert(offsetof(t_colour_data, rgba) == 64, "the colour atoms follow a 64-byte head");

inline t_colour_data colour_data_make(object *sender, const t_jrgba &c, t_atom_long cell = -1,
                                      t_atom_long variation = 0, double amount = 0) {
    t_colour_data d{c, sender, cell, variation, amount, {}};
    atom_setfloat(d.rgba, c.red);
    atom_setfloat(d.rgba + 1, c.green);
    atom_setfloat(d.rgba + 2, c.blue);
    atom_setfloat(d.rgba + 3, c.alpha);
    return d;
}

inline t_jrgba colour_data_colour(const void *data) {
    if (!data) return t_jrgba{0, 0, 0, 1};
    const auto *d = static_cast<const t_colour_data *>(data);
    return t_jrgba{atom_getfloat(d->rgba), atom_getfloat(d->rgba + 1), atom_getfloat(d->rgba + 2),
                   atom_getfloat(d->rgba + 3)};
}

// Reads a description; false when it has fewer than four numbers. The shown
// colour defaults to the base, the transform to "mix with black".
inline bool colour_info_read(long argc, const atom *argv, colour_info *out) {
    if (!out || !argv || argc < 4) return false;
    auto number = [&](long i) {
        return i < argc && (atom_gettype(argv + i) == ATOM_FLOAT || atom_gettype(argv + i) == ATOM_LONG);
    };
    for (long i = 0; i < 4; ++i)
        if (!number(i)) return false;
    auto colour_at = [&](long i) {
        return t_jrgba{atom_getfloat(argv + i), atom_getfloat(argv + i + 1), atom_getfloat(argv + i + 2),
                       atom_getfloat(argv + i + 3)};
    };
    out->base = colour_at(0);
    out->shown = number(4) && number(5) && number(6) && number(7) ? colour_at(4) : out->base;
    out->transform = argc > 8 && atom_gettype(argv + 8) == ATOM_SYM ? atom_getsym(argv + 8) : gensym("mix with black");
    out->index = number(9) ? atom_getlong(argv + 9) : 0;
    out->amount = number(10) ? atom_getfloat(argv + 10) : 0;
    return true;
}

inline void colour_info_write(const colour_info &c, atom out[kColourInfoAtoms]) {
    const double v[8] = {c.base.red,  c.base.green,  c.base.blue,  c.base.alpha,
                         c.shown.red, c.shown.green, c.shown.blue, c.shown.alpha};
    for (int i = 0; i < 8; ++i) atom_setfloat(out + i, v[i]);
    atom_setsym(out + 8, c.transform ? c.transform : gensym("mix with black"));
    atom_setlong(out + 9, c.index);
    atom_setfloat(out + 10, c.amount);
}

// A plain colour as a description: the colour twice, "mix with black", 0, 0.
inline colour_info colour_info_of(const t_jrgba &c) {
    colour_info info;
    info.base = info.shown = c;
    info.transform = gensym("mix with black");
    return info;
}

}  // namespace qor::editor::colours
