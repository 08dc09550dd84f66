// What must hold for any bytes the picture categories read as a thumbnail:
// named as a movie's cached thumbnail, as a picture file or as a vector
// picture, or handed over as a snippet's preview image, the bytes give a
// surface of a sensible size or none, and never a crash. A vector picture
// always gives its 200 by 200 surface (empty when the text is no SVG).
// Input: the file's bytes.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "content/browser/categories/grid_categories.h"
#include "content/browser/category_owner.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::fuzz {

struct grid_thumbnail_place {
    std::string root;
    t_path folder = 0;
    object *images = nullptr, *snippets = nullptr, *videos = nullptr;
};

inline t_path &grid_thumbnail_cache() {
    static t_path cache = 0;
    return cache;
}

inline grid_thumbnail_place &grid_thumbnail_fixture() {
    static grid_thumbnail_place *p = [] {
        auto *place = new grid_thumbnail_place;
        place->root = (std::filesystem::temp_directory_path() / ("gridthumbs-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(place->root);
        char name[4096] = {};
        path_frompathname(place->root.c_str(), &place->folder, name);
        grid_thumbnail_cache() = place->folder;
        gensym("qorcache_getpath")->binding = reinterpret_cast<void *>(+[]() -> t_path { return grid_thumbnail_cache(); });
        // The snippet's picture: the bytes of the file it names, decoded.
        gensym("snippet_getimage")->binding = reinterpret_cast<void *>(
            +[](const char *file, t_path path) { return jgraphics_image_surface_create_from_file(file, path); });
        if (!class_findbyname(gensym("nobox"), gensym("image_categoryowner"), nullptr)) grid_categoryowner_initclass();
        auto make = [](const char *key) {
            qor::content::categoryowner_creator creator = qor::content::categoryowner_findcreator(gensym(key));
            return creator ? creator(gensym(key), gensym("box")) : nullptr;
        };
        place->images = make("browser_images");
        place->snippets = make("browser_snippet");
        place->videos = make("browser_video");
        return place;
    }();
    return *p;
}

inline std::string grid_thumbnail_surface(object *owner, const char *file, t_path folder, bool vector) {
    using supply_fn = void (*)(object *, long, const char *, t_path, t_jsurface **, double *);
    auto supply = qor::kernel::fn_cast<supply_fn>(zgetfn(owner, gensym("supplyimage")));
    if (!supply) return "no supplyimage";
    t_jsurface *s = nullptr;
    double position = 0;
    supply(owner, 3, file, folder, &s, &position);
    if (vector && !s) return "a vector picture without its surface";
    if (!s) return "";
    const long w = jgraphics_image_surface_get_width(s), h = jgraphics_image_surface_get_height(s);
    jgraphics_surface_destroy(s);
    if (w <= 0 || h <= 0 || w > 65536 || h > 65536) return "a surface of " + std::to_string(w) + " by " + std::to_string(h);
    if (vector && (w != 200 || h != 200)) return "a vector picture not 200 by 200";
    return "";
}

inline std::string grid_thumbnail_check(const std::uint8_t *data, std::size_t size) {
    grid_thumbnail_place &p = grid_thumbnail_fixture();
    if (!p.images || !p.snippets || !p.videos) return "no owners";
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    auto write = [&](const std::string &name) {
        std::ofstream(p.root + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
        path_freecache();
    };
    for (const char *name : {"picture.png", "picture.svg"}) {
        write(name);
        const std::string failure = grid_thumbnail_surface(p.images, name, p.folder, std::string(name).ends_with(".svg"));
        if (!failure.empty()) return std::string(name) + ": " + failure;
    }
    write("preview.qorsnip");
    if (std::string failure = grid_thumbnail_surface(p.snippets, "preview.qorsnip", p.folder, false); !failure.empty())
        return "snippet: " + failure;
    // The movie's cached thumbnail: the bytes under the name the cache gives it.
    write("movie.mov");
    std::error_code err;
    const std::filesystem::path movie = std::filesystem::path(p.root) / "movie.mov";
    char full[4096] = {};
    path_toabsolutesystempath(p.folder, "movie.mov", full);
    const auto when = std::filesystem::last_write_time(movie, err);
    const std::string cached = qor::content::video_thumbnail_name(
        full, static_cast<int64_t>(std::filesystem::file_size(movie, err)),
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count());
    write(cached);
    const std::string failure = grid_thumbnail_surface(p.videos, "movie.mov", p.folder, false);
    std::filesystem::remove(std::filesystem::path(p.root) / cached, err);
    return failure.empty() ? "" : "movie thumbnail: " + failure;
}

}  // namespace qor::fuzz
