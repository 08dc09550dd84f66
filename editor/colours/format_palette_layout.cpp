// The format palette's geometry and the texts its controls show.
#include <cmath>
#include <cstdio>

#include "editor/colours/format_palette.h"

namespace qor::editor::colours {

const char *const kMenuArrow = "  \xE2\x96\xBE";

font_places formatpalette_fontplaces(double width, long bits) {
    font_places p;
    long b = static_cast<long>(width - 19 - 10);
    p.justify = b - 65;
    if (bits & kHasJustification) b = p.justify;
    p.face = b - 50;
    if (bits & kHasFontFace) b = p.face;
    p.size = b - 50;
    if (bits & kHasFontSize) b = p.size;
    p.name = b - 120;
    p.fontleft = (bits & kHasFontName) ? p.name : b;
    return p;
}

long formatpalette_colorleft(bool patchertarget, bool stylemode) {
    return (patchertarget ? 20 : 0) + (stylemode ? 150 : 20);
}

colour_spacing formatpalette_colorspacing(long fontleft, long colorleft, long colorcount, long mappedcount,
                                          long previous) {
    colour_spacing out;
    out.spacing = previous;
    const auto avail = static_cast<int32_t>(fontleft - colorleft - 10);
    if (avail < 20) {
        out.fits = false;
        return out;
    }
    long n = colorcount + (mappedcount ? 1 : 0);
    long s = 20;
    while (s >= 2 && n * (20 + s) > avail) --s;
    if (s < 2) {
        s = 1;
        n = avail / 21;
    }
    out.visible = mappedcount ? std::max(0L, n - 1) : n;
    out.spacing = s;
    return out;
}

std::string formatpalette_sizetext(double size) {
    char text[64];
    if (size == std::floor(size))
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(size));
    else
        std::snprintf(text, sizeof text, "%.1f", size);
    return std::string(text) + kMenuArrow;
}

std::string formatpalette_styletext(symbol *name, bool found, bool allinherited) {
    if (!name || !*name->name) return str_tr("no style");
    if (!found) {
        char text[1024];
        std::snprintf(text, sizeof text, str_tr("%s (%s)"), name->name, str_tr("missing"));
        return text;
    }
    if (!allinherited) return std::string(name->name) + "\xEF\xBC\x8B";  // a full-width plus
    return name->name;
}

long formatpalette_toggleface(long face, double x) {
    if (x < 20) return (face & 1) ? (face & 2) : (face | 1);
    return (face & 2) ? (face & 1) : (face | 2);
}

}  // namespace qor::editor::colours
