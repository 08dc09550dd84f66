// What must hold for any bytes handed to the image readers, as encoded bytes
// and as Base64 text: no crash, and an image that comes back is within the
// size limits, can be drawn into and reads back at its size after a PNG
// round trip. Returns "" when all holds, else what failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qor/qor.h"
#include "qor/qor_jgraphics.h"

namespace qor::fuzz {

inline std::string check_image_surface(t_jsurface *s, const char *what) {
    if (!s) return "";
    std::string failure;
    const long w = jgraphics_image_surface_get_width(s), h = jgraphics_image_surface_get_height(s);
    if (w < 1 || h < 1 || w > JGRAPHICS_MAX_IMAGE_SIDE || h > JGRAPHICS_MAX_IMAGE_SIDE ||
        w * h > JGRAPHICS_MAX_IMAGE_PIXELS)
        failure = std::string(what) + ": image of " + std::to_string(w) + " x " + std::to_string(h);
    if (failure.empty()) {
        t_jrgba c{};
        jgraphics_image_surface_get_pixel(s, w - 1, h - 1, &c);
        t_jgraphics *g = jgraphics_create(s);
        jgraphics_set_source_rgba(g, 1, 0, 0, 0.5);
        jgraphics_rectangle(g, 0, 0, 1, 1);
        jgraphics_fill(g);
        jgraphics_destroy(g);
    }
    // Small images only: the encoder's time would otherwise be the run's.
    if (failure.empty() && w * h <= 256 * 256) {
        void *png = nullptr;
        long size = 0;
        jgraphics_write_image_surface_to_filedata(s, JGRAPHICS_FILEFORMAT_PNG, &png, &size);
        t_jsurface *back = png ? jgraphics_image_surface_create_from_filedata(png, static_cast<unsigned long>(size))
                               : nullptr;
        if (!back || jgraphics_image_surface_get_width(back) != w || jgraphics_image_surface_get_height(back) != h)
            failure = std::string(what) + ": the PNG written does not read back at its size";
        jgraphics_surface_destroy(back);
        sysmem_freeptr(png);
    }
    jgraphics_surface_destroy(s);
    return failure;
}

inline std::string image_check(const std::uint8_t *data, std::size_t size) {
    std::string failure = check_image_surface(
        jgraphics_image_surface_create_from_filedata(data, static_cast<unsigned long>(size)), "file data");
    if (!failure.empty()) return failure;
    return check_image_surface(jgraphics_image_surface_create_from_base64(reinterpret_cast<const char *>(data),
                                                                          static_cast<unsigned long>(size)),
                               "Base64");
}

}  // namespace qor::fuzz
