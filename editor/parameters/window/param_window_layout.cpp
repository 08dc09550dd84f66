// The Parameters window's layout file: reading it with its checks, building
// the dictionary that is written, and keeping a rectangle on a display.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "editor/parameters/window/param_window.h"
#include "qor/qor_desktop.h"
#include "qor/qor_dictobj.h"

namespace qor::parameters {

namespace {

symbol *K(const char *s) { return gensym(s); }

constexpr long kMinWidth = 10, kMaxWidth = 2000;

bool number(const atom &a, double &out) {
    if (a.type == ATOM_LONG || a.type == ATOM_FLOAT) {
        out = atom_getfloat(&a);
        return std::isfinite(out);
    }
    return false;
}

bool layout_is_dictionary(object *o) { return o && object_classname(o) == K("dictionary"); }

void read_rect(t_dictionary *d, window_layout &out) {
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, K("rect"), &ac, &av) != 0 || ac != 4 || !av) return;
    double r[4];
    for (int i = 0; i < 4; ++i)
        if (!number(av[i], r[i])) return;
    // A window needs room to show its table; anything absurd is not a place.
    if (r[2] < 50 || r[3] < 50 || std::fabs(r[0]) > 1e6 || std::fabs(r[1]) > 1e6 || r[2] > 1e5 || r[3] > 1e5) return;
    std::copy(r, r + 4, out.rect);
    out.has_rect = true;
}

// False for an entry that is not a column's dictionary with a name; a
// column this window does not have (or one named twice) is passed over.
bool read_column(object *o, window_layout &out) {
    if (!layout_is_dictionary(o)) return false;
    auto *c = reinterpret_cast<t_dictionary *>(o);
    symbol *name = nullptr;
    if (dictionary_getsym(c, K("name"), &name) != 0 || !name) return false;
    if (!param_window_known_column(name->name)) return true;
    for (const window_layout::column &seen : out.columns)
        if (seen.name == name->name) return true;
    window_layout::column col;
    col.name = name->name;
    atom w;
    double width = 0;
    if (dictionary_getatom(c, K("width"), &w) == 0 && number(w, width) && width >= kMinWidth && width <= kMaxWidth)
        col.width = static_cast<long>(width);
    out.columns.push_back(col);
    return true;
}

void read_state(t_dictionary *d, window_layout &out) {
    object *o = nullptr;
    if (dictionary_getdictionary(d, K("state"), &o) != 0 || !layout_is_dictionary(o)) return;
    auto *state = reinterpret_cast<t_dictionary *>(o);
    long ac = 0;
    atom *av = nullptr;
    // A state that lists no columns has no say over them: the window keeps
    // its own.
    if (dictionary_getatoms(state, K("columns"), &ac, &av) != 0 || !av || ac == 0) return;
    long malformed = 0;
    for (long i = 0; i < ac; ++i)
        if (av[i].type != ATOM_OBJ || !read_column(atom_getobj(av + i), out)) ++malformed;
    if (malformed)
        object_error(nullptr, "%s: %ld of the %ld column entries are not a column's name and width; they are left out",
                     kLayoutFileName, malformed, ac);
    // Applied, a list that names none of the window's columns would hide
    // every column but the tool's.
    if (out.columns.empty()) {
        object_error(nullptr, "%s: the columns name none of the window's columns; the window keeps its own",
                     kLayoutFileName);
        return;
    }
    out.has_state = true;
    symbol *sortcolumn = nullptr;
    atom dir;
    double direction = 0;
    if (dictionary_getsym(state, K("sortcolumn"), &sortcolumn) == 0 && sortcolumn &&
        param_window_known_column(sortcolumn->name) && dictionary_getatom(state, K("sortdirection"), &dir) == 0 &&
        number(dir, direction)) {
        out.sorted = true;
        out.sortcolumn = sortcolumn->name;
        out.sortdirection = static_cast<long>(static_cast<signed char>(std::clamp(direction, -128.0, 127.0)));
    }
}

}  // namespace

const std::vector<const char *> &param_window_column_names() {
    static const std::vector<const char *> names = {
        "tool", "parameter_order", "parameter_linknames", "parameter_longname", "parameter_scriptname",
        "parameter_shortname", "parameter_type", "parameter_range", "parameter_modmode", "parameter_modrange",
        "parameter_invisible", "parameter_unitstyle", "parameter_units", "parameter_exponent", "parameter_steps",
        "parameter_speedlim", "parameter_defer", "parameter_annotation_name", "parameter_info",
        "parameter_initial_enable", "parameter_initial", "parameter_tarvval", "parameter_qorval"};
    return names;
}

bool param_window_known_column(const std::string &name) {
    for (const char *n : param_window_column_names())
        if (name == n) return true;
    return false;
}

bool param_window_parse_layout(const char *bytes, std::size_t size, window_layout &out) {
    out = window_layout{};
    if (size > kLayoutFileLimit) {
        object_error(nullptr, "%s: %zu bytes is more than a layout file can be; it is not read", kLayoutFileName, size);
        return false;
    }
    if (!bytes || size == 0) return false;
    // The parser reads text: a zero byte inside ends it.
    std::string text(bytes, size);
    if (text.find('\0') != std::string::npos) {
        object_error(nullptr, "%s: the file is not text; it is not read", kLayoutFileName);
        return false;
    }
    t_dictionary *d = nullptr;
    char report[4096] = {};
    if (dictobj_dictionaryfromstring(&d, text.c_str(), 1, report) != 0 || !d) {
        object_error(nullptr, "%s: %s", kLayoutFileName, report[0] ? report : "not a JSON dictionary");
        if (d) object_free(d);
        return false;
    }
    read_rect(d, out);
    read_state(d, out);
    object_free(d);
    return true;
}

namespace {

// The last file read and what it gave: opening a window reads the file's
// bytes again (a few hundred) and parses them only when they differ.
struct read_layout_cache {
    std::string path, bytes;
    window_layout layout;
    bool filled = false;
};

read_layout_cache &layout_cache() {
    static read_layout_cache cache;
    return cache;
}

}  // namespace

bool param_window_read_layout(window_layout &out) {
    out = window_layout{};
    const t_path folder = param_window_settings_folder(false);
    if (!folder) return false;
    char native[QOR_PATH_CHARS] = {};
    if (path_toabsolutesystempath(folder, kLayoutFileName, native) != 0 || !native[0]) return false;
    std::ifstream in(native, std::ios::binary | std::ios::ate);
    if (!in) return false;
    // Read one byte past the limit so that a larger file is known as such.
    const std::streamoff end = in.tellg();
    const std::size_t want =
        end > 0 ? std::min<std::size_t>(static_cast<std::size_t>(end), kLayoutFileLimit) + 1 : kLayoutFileLimit + 1;
    in.seekg(0);
    std::string bytes(want, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    read_layout_cache &cache = layout_cache();
    if (cache.filled && cache.path == native && cache.bytes == bytes) {
        out = cache.layout;
        return true;
    }
    if (!param_window_parse_layout(bytes.data(), bytes.size(), out)) return false;
    cache.path = native;
    cache.bytes = std::move(bytes);
    cache.layout = out;
    cache.filled = true;
    return true;
}

void param_window_place_on_display(double rect[4]) {
    if (jmonitor_getnumdisplays() < 1) return;
    t_pt centre{rect[0] + rect[2] / 2, rect[1] + rect[3] / 2};
    t_rect area{};
    jmonitor_getdisplayrect_forpoint(1, centre, &area);
    if (area.width <= 0 || area.height <= 0) jmonitor_getdisplayrect(1, 0, &area);
    if (area.width <= 0 || area.height <= 0) return;
    rect[2] = std::min(rect[2], area.width);
    rect[3] = std::min(rect[3], area.height);
    rect[0] = std::clamp(rect[0], area.x, area.x + area.width - rect[2]);
    rect[1] = std::clamp(rect[1], area.y, area.y + area.height - rect[3]);
}

}  // namespace qor::parameters
