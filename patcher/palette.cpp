// The legacy 16-colour box palette.
#include "patcher/patcher_records.h"

namespace {

// Turns a one-based palette index into an opaque colour with parts from 0 to 1.
constexpr unsigned char kPalette[16][3] = {
    {255, 255, 255}, {204, 156, 97},  {255, 189, 156}, {204, 140, 140}, {255, 156, 156}, {255, 227, 23},
    {40, 204, 140},  {74, 156, 97},   {97, 156, 156},  {156, 179, 255}, {194, 181, 207}, {153, 153, 255},
    {102, 102, 204}, {153, 102, 153}, {255, 92, 174},  {255, 138, 215}};

}  // namespace

extern "C" void set_jrgba_from_boxcolor_index(short index, t_jrgba *color) {
    if (!color) return;
    // Index 1 reads entry 0 and 16 reads entry 15; others, such as 0 or 17, fall back to entry 0,
    // white.
    const int entry = (index >= 1 && index <= 16) ? index - 1 : 0;
    // The floating divisor keeps the fraction: 204 gives 0.8.
    color->red = kPalette[entry][0] / 255.0;
    color->green = kPalette[entry][1] / 255.0;
    color->blue = kPalette[entry][2] / 255.0;
    color->alpha = 1.0;
}
