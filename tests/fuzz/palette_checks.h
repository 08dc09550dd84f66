// The palette and style files and the popup's clipboard reader over
// arbitrary bytes, shared by the fuzz target and the corpus replay in
// colour_popup_test.
//
// Each input is read three ways. What must hold:
//   - as a ".qorpalette" file: reading never crashes; a palette read has 30
//     cells, each empty or holding eleven colorinfo atoms whose eight colour
//     values are finite; exported and read back it has the same cells and
//     the label of the exported file's name;
//   - as a ".qorstyle" file: a style read is written to a file, read back
//     and written again, giving the same text, and the style read back
//     equals the first;
//   - as clipboard text: the reader either leaves the colour exactly as it
//     was or answers four values in 0..1.
// The files live in a scratch folder of the process.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "editor/colours/colour_popup.h"
#include "qor/qor.h"
#include "qor/qor_styles.h"
#include "style_roundtrip.h"

namespace qor::fuzz {

inline const std::filesystem::path &palette_scratch() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("qor_palette_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

inline t_path palette_scratch_path() {
    t_path path = 0;
    char name[QOR_FILENAME_CHARS];
    return path_frompathname(palette_scratch().c_str(), &path, name) == 0 ? path : 0;
}

inline void palette_put_file(const char *name, const std::uint8_t *data, std::size_t size) {
    std::ofstream(palette_scratch() / name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
}

// The cells as text, or a failure (starting with "!").
inline std::string palette_cells_text(t_dictionary *palette) {
    long count = 0;
    atom *cells = nullptr;
    if (dictionary_getatoms(palette, gensym("usercolors"), &count, &cells) != 0 || count != 30 || !cells)
        return "!not 30 cells";
    std::string out;
    for (long i = 0; i < count; ++i) {
        if (atom_gettype(cells + i) != ATOM_OBJ) return "!a cell is no dictionary";
        auto *cell = reinterpret_cast<t_dictionary *>(atom_getobj(cells + i));
        long ac = 0;
        atom *av = nullptr;
        if (dictionary_getatoms(cell, gensym("colorinfo"), &ac, &av) != 0 || !av) {
            out += "[]";
            continue;
        }
        if (ac != 11) return "!a colorinfo of " + std::to_string(ac) + " atoms";
        for (long k = 0; k < 8; ++k)
            if (!std::isfinite(atom_getfloat(av + k))) return "!a colour value that is not finite";
        out += "[";
        for (long k = 0; k < ac; ++k) {
            char value[64];
            if (atom_gettype(av + k) == ATOM_SYM)
                std::snprintf(value, sizeof value, "'%.40s' ", atom_getsym(av + k)->name);
            else if (atom_gettype(av + k) == ATOM_LONG)
                std::snprintf(value, sizeof value, "%lld ", static_cast<long long>(atom_getlong(av + k)));
            else
                std::snprintf(value, sizeof value, "%.17g ", atom_getfloat(av + k));
            out += value;
        }
        out += "]";
    }
    return out;
}

inline std::string palette_file_check(const std::uint8_t *data, std::size_t size, t_path folder) {
    palette_put_file("input.qorpalette", data, size);
    t_dictionary *read = qor::editor::colours::palette_readfile("input.qorpalette", folder);
    if (!read) return "";
    std::string failure;
    const std::string cells = palette_cells_text(read);
    if (!cells.empty() && cells[0] == '!') failure = "read: " + cells.substr(1);
    if (failure.empty() && qor::editor::colours::palette_export(read, "back.qorpalette", folder) != 0)
        failure = "a palette read could not be exported";
    if (failure.empty()) {
        t_dictionary *back = qor::editor::colours::palette_readfile("back.qorpalette", folder);
        symbol *label = nullptr;
        if (!back)
            failure = "the exported palette does not read back";
        else if (palette_cells_text(back) != cells)
            failure = "the cells read back differ:\n" + cells + "\n" + palette_cells_text(back);
        else if (dictionary_getsym(back, gensym("label"), &label) != 0 || label != gensym("back"))
            failure = "the exported palette is not labelled with its file name";
        if (back) object_free(back);
    }
    object_free(read);
    return failure;
}

// A style through files: read, written, read back, written again.
inline std::string style_file_text(object *style, t_path folder, const char *name, object **readback) {
    t_dictionary *d = dictionary_new();
    style_appendtodictionary(style, d);
    const long err = dictionary_write(d, name, folder);
    object_free(d);
    *readback = nullptr;
    if (err != 0) return "";
    t_dictionary *again = nullptr;
    if (dictionary_read(name, folder, &again) != 0 || !again) return "";
    *readback = style_fromdictionary(again);
    object_free(again);
    std::ifstream in(palette_scratch() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string style_file_check(const std::uint8_t *data, std::size_t size, t_path folder) {
    palette_put_file("input.qorstyle", data, size);
    t_dictionary *d = nullptr;
    if (dictionary_read("input.qorstyle", folder, &d) != 0 || !d) return "";
    object *s1 = style_fromdictionary(d);
    object_free(d);
    if (!s1) return "";
    int writes = 0;
    const std::string failure = style_written_twice(s1, [&](object *style, object **readback) {
        return style_file_text(style, folder, writes++ ? "second.qorstyle" : "first.qorstyle", readback);
    });
    style_free(s1);
    return failure;
}

inline std::string clipboard_colour_check(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const t_jrgba before{0.125, 0.25, 0.375, 0.5};
    t_jrgba c = before;
    const bool read = qor::editor::colours::colorpopup_parsecolour(text.c_str(), &c);
    if (!read) {
        if (c.red != before.red || c.green != before.green || c.blue != before.blue || c.alpha != before.alpha)
            return "text that is no colour changed the colour";
        return "";
    }
    for (double v : {c.red, c.green, c.blue, c.alpha})
        if (!(v >= 0 && v <= 1)) return "a colour value outside 0..1 from: " + text;
    return "";
}

inline std::string palette_check(const std::uint8_t *data, std::size_t size) {
    const t_path folder = palette_scratch_path();
    if (!folder) return "no scratch folder";
    std::string failure = palette_file_check(data, size, folder);
    if (failure.empty()) failure = style_file_check(data, size, folder);
    if (failure.empty()) failure = clipboard_colour_check(data, size);
    return failure;
}

}  // namespace qor::fuzz
