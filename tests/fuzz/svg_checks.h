// What must hold for any bytes read as SVG text: no crash and no runaway
// work; an image that comes back can be measured, drawn fitted (both ways)
// and under a transform into a small surface, and recoloured. Returns ""
// when all holds, else what failed.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "qor/qor.h"
#include "qor/qor_jdrawing.h"

namespace qor::fuzz {

inline std::string svg_check(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    t_jsvg *svg = jsvg_create_from_xmlstring(text.c_str());
    if (!svg) return "";
    std::string failure;
    double w = 0, h = 0;
    jsvg_get_size(svg, &w, &h);
    if (!std::isfinite(w) || !std::isfinite(h) || w < 0 || h < 0) failure = "size not finite or negative";
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 16, 16);
    t_jgraphics *g = jgraphics_create(s);
    jgraphics_draw_jsvg(g, svg, t_rect{0, 0, 16, 16}, 0, 1);
    jgraphics_draw_jsvg(g, svg, t_rect{2, 2, 12, 8}, 2, 0.5);
    jgraphics_scale(g, 0.25, 0.25);
    jsvg_render(svg, g);
    const t_jrgba red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    t_jsvg_remap *map = jsvg_remap_create(svg);
    jsvg_remap_addcolor(map, &red, &blue);
    jsvg_remap_addsinglecolor(map, &blue);
    t_jsvg *copy = nullptr;
    jsvg_remap_perform(map, &copy);
    jgraphics_draw_jsvg(g, copy, t_rect{0, 0, 16, 16}, 0, 1);
    jsvg_destroy(copy);
    jsvg_remap_destroy(map);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(s);
    jsvg_destroy(svg);
    return failure;
}

}  // namespace qor::fuzz
