// The colour picker's boxes "sw2" (plane), "sw3" (preview), "sw4"
// (variations) and "sw5" (palette grid); see colour_boxes.h.
#include "editor/colours/colour_boxes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "editor/boxes/interface_boxes.h"
#include "editor/boxes/kept_entries.h"
#include "editor/colours/colour_data.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::editor::colours {

namespace {

symbol *S(const char *s) { return gensym(s); }

// The description means something only while filled is set; clearing a cell leaves the old one
// behind.
struct grid_cell {
    bool filled = false;
    colour_info info;
};

// The values index g_classes, so their order must match the array of classes in
// colourboxes_initclass.
enum class kind : char { plane, preview, variations, grid };

// One record for the four classes; each reads the fields of its kind.
struct t_swbox {
    // Must stay the first member: make_outlets casts the t_jbox pointer it gets straight to
    // t_swbox.
    t_jbox box;
    void *outlets[2];
    t_dictionary *kept;
    kind what;
    // Variations are computed from its base colour, while painting the preview and the cells uses
    // its shown colour.
    colour_info info;  // the colour shown
    // Set by sending_scope and tested by swbox_colorinfo and grid_opacity, so that a patch cord
    // loop ends here.
    char sending;      // what comes back while it sends is not taken
    char dragging;
    // "sw2": where the colour was picked (u, v), while marked.
    double brightness;
    // Fractions of the width and height, 0 to 1, so the mark keeps its place when the box is
    // resized.
    double marku, markv;
    char marked;
    // "sw3"
    double linewidth;
    // "sw4"
    t_atom_long count;
    double vmin, vmax;
    symbol *transform;
    // Counted from 0, with -1 for none, whereas the index in a colour_info counts the variations
    // from 1.
    t_atom_long selected;
    // "sw5"
    t_atom_long rows, columns;
    // Allocated for the grid only and null in the other kinds, so code must check the kind before
    // using it. It may hold fewer cells than rows times columns after those attributes change.
    std::vector<grid_cell> *cells;
    char readonly;
    // Index of the chosen cell, row by row from the top left, or -1 for none.
    t_atom_long chosen;
};

// Null until colourboxes_initclass has made all four; until then swbox_new gives null.
qorclass *g_classes[4] = {};

// Values that are not finite give 0, infinity included, since std::clamp would let a NaN through.
double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

// The hue wraps at whole numbers: 0.25 becomes 1.5, which is sector 1 with f 0.5 and gives (0.5,
// 1, 0). The remainder by 6 catches a tiny negative hue whose wrapped value rounds up to exactly
// 1; it comes out as red.
t_jrgba hue_colour(double h) {
    h = (h - std::floor(h)) * 6.0;
    const int sector = static_cast<int>(h) % 6;
    const double f = h - std::floor(h);
    switch (sector) {
    case 0: return {1, f, 0, 1};
    case 1: return {1 - f, 1, 0, 1};
    case 2: return {0, 1, f, 1};
    case 3: return {0, 1 - f, 1, 1};
    case 4: return {f, 0, 1, 1};
    default: return {1, 0, 1 - f, 1};
    }
}

// The opacity is always that of a; the alpha of b plays no part.
t_jrgba mix(const t_jrgba &a, const t_jrgba &b, double t) {
    return {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t, a.blue + (b.blue - a.blue) * t,
            a.alpha};
}

// --- Making and freeing ---------------------------------------------------------------------------

void make_outlets(t_jbox *b, t_dictionary *) {
    auto *x = reinterpret_cast<t_swbox *>(b);
    x->outlets[1] = outlet_new(x, nullptr);
    x->outlets[0] = outlet_new(x, nullptr);
}

// The four makers differ only in the kind they pass. Every field gets its default before
// kept_box_start, which is handed the box together with make_outlets and must not meet unset
// values.
void *swbox_new(kind what, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    qorclass *c = g_classes[static_cast<int>(what)];
    if (!d || !c) return nullptr;
    auto *x = static_cast<t_swbox *>(object_alloc(c));
    if (!x) return nullptr;
    x->outlets[0] = x->outlets[1] = nullptr;
    x->kept = nullptr;
    x->what = what;
    x->info = colour_info_of({0.5, 0.5, 0.5, 1});
    x->sending = x->dragging = 0;
    x->brightness = 0.9;
    x->marku = x->markv = 0;
    x->marked = 0;
    x->linewidth = 1;
    x->count = 5;
    x->vmin = 0;
    x->vmax = 0.6;
    x->transform = S(kColourTransforms[0]);
    x->selected = -1;
    x->rows = 3;
    x->columns = 10;
    x->cells = what == kind::grid ? new std::vector<grid_cell> : nullptr;
    x->readonly = 0;
    x->chosen = -1;
    if (!kept_box_start(&x->box, &x->kept, JBOX_NODRAWBOX | JBOX_DRAWFIRSTIN, argc, argv, d, make_outlets)) return nullptr;
    return x;
}

void *plane_new(symbol *, long argc, atom *argv) { return swbox_new(kind::plane, argc, argv); }
void *preview_new(symbol *, long argc, atom *argv) { return swbox_new(kind::preview, argc, argv); }
void *variations_new(symbol *, long argc, atom *argv) { return swbox_new(kind::variations, argc, argv); }
void *grid_new(symbol *, long argc, atom *argv) { return swbox_new(kind::grid, argc, argv); }

// The cells go last, after the box has been taken down; for the other kinds the pointer is null
// and delete does nothing.
void swbox_free(t_swbox *x) {
    kept_box_free(&x->box, x->kept);
    delete x->cells;
}

// --- Painting ---------------------------------------------------------------------------------------

void fill(t_jgraphics *g, const t_jrgba &c, double x, double y, double w, double h) {
    jgraphics_set_source_jrgba(g, &c);
    jgraphics_rectangle(g, x, y, w, h);
    jgraphics_fill(g);
}

// A colour over a chequer, so that its opacity shows.
void swatch(t_jgraphics *g, const t_jrgba &c, double x, double y, double w, double h) {
    if (c.alpha < 1) {
        fill(g, {1, 1, 1, 1}, x, y, w, h);
        const double step = 4;
        const t_jrgba dark{0.78, 0.78, 0.78, 1};
        jgraphics_set_source_jrgba(g, &dark);
        // Rows start alternately at 0 and 4 and then advance by 8, which gives the chequer. The
        // squares at the right and bottom are cut to fit: at width 198 the square at 196 is 2
        // wide. They gather in one path that is filled once.
        for (double yy = 0; yy < h; yy += step)
            for (double xx = std::fmod(yy / step, 2.0) < 1 ? 0 : step; xx < w; xx += 2 * step)
                jgraphics_rectangle(g, x + xx, y + yy, std::min(step, w - xx), std::min(step, h - yy));
        jgraphics_fill(g);
    }
    fill(g, c, x, y, w, h);
}

// A stroke lies half on each side of its path, so the path is inset by half the width. With width
// 2 and w 40 it runs from 1 to 39 and the line covers 0 to 40, staying inside the rectangle.
void frame(t_jgraphics *g, const t_jrgba &c, double x, double y, double w, double h, double width) {
    jgraphics_set_source_jrgba(g, &c);
    jgraphics_set_line_width(g, width);
    jgraphics_rectangle(g, x + width / 2, y + width / 2, w - width, h - width);
    jgraphics_stroke(g);
}

// Paints in two layers what colour_plane_at computes for a single point, so the two must change
// together: hues from left to right, then white fading out down to the middle and black fading in
// below it.
void paint_plane(t_swbox *x, t_jgraphics *g, const t_rect &r) {
    t_jpattern *hues = jgraphics_pattern_create_linear(0, 0, r.width, 0);
    // Between sixths of the circle each channel of hue_colour runs straight, so seven stops are
    // enough for the whole gradient; the last one wraps round to red.
    for (int i = 0; i <= 6; ++i) {
        const t_jrgba c = hue_colour(i / 6.0);
        jgraphics_pattern_add_color_stop_rgba(hues, i / 6.0, c.red, c.green, c.blue, 1);
    }
    jgraphics_set_source(g, hues);
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
    jgraphics_pattern_destroy(hues);
    t_jpattern *shade = jgraphics_pattern_create_linear(0, 0, 0, r.height);
    jgraphics_pattern_add_color_stop_rgba(shade, 0, 1, 1, 1, 1);
    jgraphics_pattern_add_color_stop_rgba(shade, 0.5, 1, 1, 1, 0);
    // A second stop at the same place switches from clear white to clear black. Without it the
    // lower half would start from white and look greyish.
    jgraphics_pattern_add_color_stop_rgba(shade, 0.5, 0, 0, 0, 0);
    jgraphics_pattern_add_color_stop_rgba(shade, 1, 0, 0, 0, clamp01(x->brightness));
    jgraphics_set_source(g, shade);
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
    jgraphics_pattern_destroy(shade);
    if (x->marked) {
        const double mx = x->marku * r.width, my = x->markv * r.height;
        // The ring is black over the pale upper part and white further down, to stand out from the
        // colour under it.
        const t_jrgba ring = x->markv < 0.4 ? t_jrgba{0, 0, 0, 1} : t_jrgba{1, 1, 1, 1};
        jgraphics_set_source_jrgba(g, &ring);
        jgraphics_set_line_width(g, 1);
        jgraphics_ellipse(g, mx - 3, my - 3, 6, 6);
        jgraphics_stroke(g);
    }
}

void paint_preview(t_swbox *x, t_jgraphics *g, const t_rect &r) {
    swatch(g, x->info.shown, 0, 0, r.width, r.height);
    if (x->linewidth > 0) frame(g, {0.55, 0.55, 0.55, 1}, 0, 0, r.width, r.height, x->linewidth);
}

// The attribute may hold any number; painting, clicking and incoming messages all take the count
// from here, so they agree on it.
long variation_count(const t_swbox *x) { return static_cast<long>(std::clamp<t_atom_long>(x->count, 1, 64)); }

// Spreads the amounts evenly with both ends included: the defaults, 5 from 0 to 0.6, give 0, 0.15,
// 0.3, 0.45 and 0.6. A single variation takes vmin, which also avoids dividing by zero.
double variation_amount(const t_swbox *x, long i) {
    const long n = variation_count(x);
    return n > 1 ? x->vmin + (x->vmax - x->vmin) * static_cast<double>(i) / static_cast<double>(n - 1) : x->vmin;
}

void paint_variations(t_swbox *x, t_jgraphics *g, const t_rect &r) {
    const long n = variation_count(x);
    // The gaps lie only between the swatches: 198 wide with 5 of them gives (198 - 8) / 5 = 38, so
    // they start at 0, 40, 80, 120 and 160. variations_click repeats this formula and must stay in
    // step.
    const double gap = 2, w = (r.width - gap * static_cast<double>(n - 1)) / static_cast<double>(n);
    for (long i = 0; i < n; ++i) {
        const double left = static_cast<double>(i) * (w + gap);
        swatch(g, colour_transformed(x->info.base, x->transform, variation_amount(x, i)), left, 0, w, r.height);
        if (i == x->selected) frame(g, {0.15, 0.15, 0.15, 1}, left, 0, w, r.height, 2);
    }
}

long grid_cells(const t_swbox *x) {
    // At most 64 by 64, 4096 cells, whatever the attributes say.
    return static_cast<long>(std::clamp<t_atom_long>(x->rows, 1, 64) * std::clamp<t_atom_long>(x->columns, 1, 64));
}

// The cell under a point, -1 for none.
long grid_hit(const t_swbox *x, const t_rect &r, t_pt pt) {
    // In a 198 by 58 box with 3 rows and 10 columns a cell is 19.8 by about 19.3, so point (45,
    // 25) is in column 2, row 1 and gives cell 12.
    const auto rows = std::clamp<t_atom_long>(x->rows, 1, 64), columns = std::clamp<t_atom_long>(x->columns, 1, 64);
    if (pt.x < 0 || pt.y < 0 || pt.x >= r.width || pt.y >= r.height) return -1;
    const auto column = static_cast<t_atom_long>(pt.x / (r.width / static_cast<double>(columns)));
    const auto row = static_cast<t_atom_long>(pt.y / (r.height / static_cast<double>(rows)));
    // The minimum keeps a point just inside the far edge in the last cell should the division
    // round up.
    return static_cast<long>(std::min(row, rows - 1) * columns + std::min(column, columns - 1));
}

void paint_grid(t_swbox *x, t_jgraphics *g, const t_rect &r) {
    const auto rows = std::clamp<t_atom_long>(x->rows, 1, 64), columns = std::clamp<t_atom_long>(x->columns, 1, 64);
    const double w = r.width / static_cast<double>(columns), h = r.height / static_cast<double>(rows);
    for (t_atom_long row = 0; row < rows; ++row) {
        for (t_atom_long column = 0; column < columns; ++column) {
            const auto i = static_cast<size_t>(row * columns + column);
            const double left = static_cast<double>(column) * w + 1, top = static_cast<double>(row) * h + 1;
            // Cells beyond the end of the vector are drawn as empty ones; painting does not grow
            // it.
            if (i < x->cells->size() && (*x->cells)[i].filled)
                swatch(g, (*x->cells)[i].info.shown, left, top, w - 2, h - 2);
            else
                frame(g, {0.6, 0.6, 0.6, 0.6}, left, top, w - 2, h - 2, 1);
            // The swatch is inset by 1, so this frame takes the full cell around it.
            if (static_cast<t_atom_long>(i) == x->chosen) frame(g, {0.15, 0.15, 0.15, 1}, left - 1, top - 1, w, h, 2);
        }
    }
}

void swbox_paint(t_swbox *x, object *view) {
    t_rect r{};
    t_jgraphics *g = interface_box_paint_start(&x->box, view, nullptr, &r);
    if (!g || r.width <= 0 || r.height <= 0) return;
    switch (x->what) {
    case kind::plane: paint_plane(x, g, r); break;
    case kind::preview: paint_preview(x, g, r); break;
    case kind::variations: paint_variations(x, g, r); break;
    case kind::grid: paint_grid(x, g, r); break;
    }
}

// --- Sending --------------------------------------------------------------------------------------

void send_info(t_swbox *x, int outlet, const colour_info &info) {
    atom a[kColourInfoAtoms];
    colour_info_write(info, a);
    if (x->outlets[outlet]) outlet_anything(x->outlets[outlet], S("colorinfo"), kColourInfoAtoms, a);
}

void tell(t_swbox *x, const char *what, const colour_info &info, t_atom_long cell) {
    // The data lives on this stack frame and is valid only during the notification; a receiver
    // must copy what it wants to keep.
    t_colour_data data = colour_data_make(&x->box.b_ob, info.shown, cell, info.index, info.amount);
    object_notify(x, S(what), &data);
}

// Clears the flag on every way out of the block. It is a flag and not a count, so two scopes on
// one box must not nest: the inner one would clear it too early.
struct sending_scope {
    t_swbox *x;
    explicit sending_scope(t_swbox *b) : x(b) { x->sending = 1; }
    ~sending_scope() { x->sending = 0; }
};

// --- Messages -------------------------------------------------------------------------------------

void swbox_colorinfo(t_swbox *x, symbol *, long argc, atom *argv) {
    if (x->sending) return;
    // Read into a local first, so a malformed message leaves the shown colour alone.
    colour_info info;
    if (!colour_info_read(argc, argv, &info)) {
        object_error(&x->box.b_ob, "colorinfo: %ld atoms, at least four numbers expected", argc);
        return;
    }
    x->info = info;
    jbox_redraw(&x->box);
    sending_scope busy(x);
    switch (x->what) {
    case kind::plane:
        // A colour from outside has no picked point, so the mark goes. The plane does not pass the
        // colour on.
        x->marked = 0;
        break;
    case kind::preview:
        send_info(x, 0, info);
        break;
    case kind::variations:
        // A swatch is marked only when the colour was made with this box's transform and its index
        // is in range: index 3 selects swatch 2. Symbols are compared by pointer.
        x->selected = info.transform == x->transform && info.index > 0 && info.index <= variation_count(x)
                          ? info.index - 1
                          : -1;
        send_info(x, 1, info);
        break;
    case kind::grid:
        // The new colour belongs to no cell, so observers are told of an edit with cell -1.
        x->chosen = -1;
        tell(x, "coloredited", info, -1);
        break;
    }
}

// The grid's opacity, in percent.
void grid_opacity(t_swbox *x, double percent) {
    if (x->what != kind::grid || x->sending) return;
    // 50 gives 0.5, and values outside 0 to 100 are held at the ends.
    const double alpha = clamp01(percent / 100.0);
    // Only the current colour changes. The chosen cell keeps its stored opacity, and the
    // notification carries its index.
    x->info.base.alpha = x->info.shown.alpha = alpha;
    jbox_redraw(&x->box);
    sending_scope busy(x);
    tell(x, "coloredited", x->info, x->chosen);
}
void swbox_float(t_swbox *x, double f) { grid_opacity(x, f); }
void swbox_int(t_swbox *x, t_atom_long n) { grid_opacity(x, static_cast<double>(n)); }

// A palette: "usercolors" cells holding "colorinfo", or "colors" (four
// numbers a colour) and "count"; "readonly" keeps the grid from storing.
void grid_palette(t_swbox *x, symbol *, long argc, atom *argv) {
    if (x->what != kind::grid) return;
    t_dictionary *d = argc >= 1 && argv && atom_gettype(argv) == ATOM_OBJ
                          ? reinterpret_cast<t_dictionary *>(atom_getobj(argv))
                          : nullptr;
    if (!d || object_classname(d) != S("dictionary")) {
        object_error(&x->box.b_ob, "palette: a palette dictionary expected");
        return;
    }
    // The old cells go only once the argument has proved to be a dictionary, so a wrong message
    // keeps the palette, while a dictionary without colours empties the grid. Entries beyond the
    // grid's size are dropped.
    x->cells->assign(static_cast<size_t>(grid_cells(x)), grid_cell{});
    t_atom_long readonly = 0;
    dictionary_getlong(d, S("readonly"), &readonly);
    x->readonly = readonly ? 1 : 0;
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, S("usercolors"), &ac, &av) == 0 && av) {
        for (long i = 0; i < ac && i < static_cast<long>(x->cells->size()); ++i) {
            // A skipped entry leaves its cell empty, and later entries keep their own positions.
            if (atom_gettype(av + i) != ATOM_OBJ) continue;
            auto *cell = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
            long n = 0;
            atom *info = nullptr;
            grid_cell &c = (*x->cells)[static_cast<size_t>(i)];
            if (cell && object_classname(cell) == S("dictionary") &&
                dictionary_getatoms(cell, S("colorinfo"), &n, &info) == 0)
                c.filled = colour_info_read(n, info, &c.info);
        }
    } else if (dictionary_getatoms(d, S("colors"), &ac, &av) == 0 && av) {
        t_atom_long count = ac / 4;
        dictionary_getlong(d, S("count"), &count);
        // The stated count can lower the number of colours but not raise it past the atoms there
        // are: 10 atoms hold 2 whole colours, so a count of 5 becomes 2 and no read goes past the
        // array.
        count = std::clamp<t_atom_long>(count, 0, ac / 4);
        for (long i = 0; i < count && i < static_cast<long>(x->cells->size()); ++i) {
            grid_cell &c = (*x->cells)[static_cast<size_t>(i)];
            c.filled = colour_info_read(4, av + 4 * i, &c.info);
            if (c.filled) c.info = colour_info_of(c.info.base);
        }
    }
    // The old index would now point at a different colour.
    x->chosen = -1;
    jbox_redraw(&x->box);
}

// A new array of the cell's description, none for an empty cell.
void grid_getcolorinfo(t_swbox *x, void *cell, long *ac, atom **av) {
    if (!ac || !av) return;
    *ac = 0;
    *av = nullptr;
    if (x->what != kind::grid) return;
    // The cell number travels in the pointer argument itself, in the same form as the
    // "colorstored" notification sends it.
    const auto i = static_cast<long>(reinterpret_cast<std::intptr_t>(cell));
    if (i < 0 || i >= static_cast<long>(x->cells->size()) || !(*x->cells)[static_cast<size_t>(i)].filled) return;
    // The array passes to the caller, who has to release it.
    auto *out = reinterpret_cast<atom *>(sysmem_newptr(kColourInfoAtoms * static_cast<long>(sizeof(atom))));
    if (!out) return;
    colour_info_write((*x->cells)[static_cast<size_t>(i)].info, out);
    *ac = kColourInfoAtoms;
    *av = out;
}

void variations_gettransforms(t_swbox *x, long *count, symbol ***names) {
    if (!count || !names) return;
    *count = 0;
    *names = nullptr;
    if (x->what != kind::variations) return;
    const long n = static_cast<long>(std::size(kColourTransforms));
    // The caller takes over the array but not the symbols in it, which are shared.
    auto *out = reinterpret_cast<symbol **>(sysmem_newptr(n * static_cast<long>(sizeof(symbol *))));
    if (!out) return;
    for (long i = 0; i < n; ++i) out[i] = S(kColourTransforms[i]);
    *count = n;
    *names = out;
}

// --- The mouse ------------------------------------------------------------------------------------

void plane_pick(t_swbox *x, const t_rect &r, t_pt pt) {
    // A drag that leaves the box goes on picking along its edge: x 250 in a box 198 wide gives 1.
    x->marku = clamp01(pt.x / r.width);
    x->markv = clamp01(pt.y / r.height);
    x->marked = 1;
    t_jrgba c = colour_plane_at(x->marku, x->markv, x->brightness);
    // Points of the plane are opaque, so the opacity in use is carried over, as is the transform
    // below.
    c.alpha = x->info.base.alpha;
    colour_info info = colour_info_of(c);
    info.transform = x->info.transform;
    // The new colour is stored before it is sent, so whatever asks the box during the send finds
    // the current state.
    x->info = info;
    jbox_redraw(&x->box);
    sending_scope busy(x);
    send_info(x, 0, info);
}

void variations_click(t_swbox *x, const t_rect &r, t_pt pt) {
    const long n = variation_count(x);
    const double gap = 2, w = (r.width - gap * static_cast<double>(n - 1)) / static_cast<double>(n);
    if (pt.x < 0 || pt.x >= r.width || w <= 0) return;
    // A gap counts with the swatch to its left. With swatches 38 wide, x 85 gives 85 / 40, so i is
    // 2, the index sent is 3 and the default amount is 0.3.
    const long i = std::min(n - 1, static_cast<long>(pt.x / (w + gap)));
    x->selected = i;
    // Works on a copy: the box keeps its own colour, so the next click varies the same base and
    // changes do not pile up.
    colour_info info = x->info;
    info.transform = x->transform;
    info.index = i + 1;
    info.amount = variation_amount(x, i);
    info.shown = colour_transformed(x->info.base, x->transform, info.amount);
    jbox_redraw(&x->box);
    sending_scope busy(x);
    if (x->outlets[0]) outlet_float(x->outlets[0], info.amount);
    send_info(x, 1, info);
    tell(x, "coloredited", info, -1);
}

void grid_click(t_swbox *x, const t_rect &r, t_pt pt, long modifiers) {
    const long i = grid_hit(x, r, pt);
    if (i < 0) return;
    // Rows or columns may have grown since the cells were made. This must come before the
    // reference to the cell is taken, as resizing can move the cells.
    if (x->cells->size() < static_cast<size_t>(grid_cells(x))) x->cells->resize(static_cast<size_t>(grid_cells(x)));
    grid_cell &cell = (*x->cells)[static_cast<size_t>(i)];
    // Bit 8 clears and wins over storing; bit 2 stores over a filled cell; an empty cell stores
    // without either. What remains, a plain click on a filled cell, chooses its colour.
    const bool clear = (modifiers & 8) != 0, store = !clear && ((modifiers & 2) != 0 || !cell.filled);
    if (clear || store) {
        // Refused clicks end without a redraw or a notification, but choosing still works in a
        // read-only grid.
        if (x->readonly || (clear && !cell.filled)) return;
        cell.filled = store;
        if (store) cell.info = x->info;
        x->chosen = store ? i : -1;
        jbox_redraw(&x->box);
        sending_scope busy(x);
        // Sent for storing and for clearing alike. An observer can tell them apart through
        // grid_getcolorinfo, which gives no array for an emptied cell.
        object_notify(x, S("colorstored"), reinterpret_cast<void *>(static_cast<std::intptr_t>(i)));
        return;
    }
    x->chosen = i;
    x->info = cell.info;
    jbox_redraw(&x->box);
    sending_scope busy(x);
    atom percent;
    // Whole percent, cut and not rounded: 0.756 gives 75.
    atom_setlong(&percent, static_cast<t_atom_long>(std::trunc(cell.info.shown.alpha * 100.0)));
    if (x->outlets[1]) outlet_anything(x->outlets[1], S("set"), 1, &percent);
    send_info(x, 0, cell.info);
    tell(x, "colorchosen", cell.info, i);
}

long swbox_mousedown(t_swbox *x, object *view, t_pt pt, long modifiers) {
    t_rect r{};
    jbox_get_rect_for_view(&x->box, view, &r);
    // plane_pick divides by both sides, so an empty rectangle must not get there.
    if (r.width <= 0 || r.height <= 0) return 1;
    switch (x->what) {
    case kind::plane:
        // Observers get "drag_start" before the first colour of the drag and "drag_end" after the
        // last, so they can treat what comes between as one change.
        x->dragging = 1;
        object_notify(x, S("drag_start"), nullptr);
        plane_pick(x, r, pt);
        break;
    case kind::preview: break;
    case kind::variations: variations_click(x, r, pt); break;
    case kind::grid: grid_click(x, r, pt, modifiers); break;
    }
    return 1;
}

long swbox_mousedrag(t_swbox *x, object *view, t_pt pt, long) {
    // Only a drag that began with a press on this plane picks colours.
    if (x->what != kind::plane || !x->dragging) return 1;
    t_rect r{};
    jbox_get_rect_for_view(&x->box, view, &r);
    if (r.width > 0 && r.height > 0) plane_pick(x, r, pt);
    return 1;
}

long swbox_mouseup(t_swbox *x, object *, t_pt, long) {
    if (x->what == kind::plane && x->dragging) {
        x->dragging = 0;
        object_notify(x, S("drag_end"), nullptr);
    }
    return 1;
}

void swbox_jsave(t_swbox *x, t_dictionary *d) { kept_entries_append(x->kept, d); }

t_qor_err swbox_notify(t_swbox *x, symbol *s, symbol *msg, void *sender, void *data) {
    // The attributes are plain fields, so a changed count or brightness shows only through this
    // redraw. Every message still goes on to the box's own handler.
    if (msg == S("attr_modified") && sender == x) jbox_redraw(&x->box);
    return jbox_notify(&x->box, s, msg, sender, data);
}

// All four classes share these handlers, which branch on the kind; methods and attributes of a
// single kind are added in colourboxes_initclass.
qorclass *make_class(const char *name, method maker) {
    qorclass *c = class_new(name, maker, as_method(swbox_free), sizeof(t_swbox), nullptr, ARG_ATOMS, 0);
    if (!c) return nullptr;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(swbox_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(swbox_mousedown), "mousedown", ARG_DIRECT, 0);
    class_addmethod(c, as_method(swbox_mousedrag), "mousedrag", ARG_DIRECT, 0);
    class_addmethod(c, as_method(swbox_mouseup), "mouseup", ARG_DIRECT, 0);
    class_addmethod(c, as_method(swbox_colorinfo), "colorinfo", ARG_ATOMS, 0);
    class_addmethod(c, as_method(swbox_jsave), "jsave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(swbox_notify), "notify", ARG_DIRECT, 0);
    return c;
}

// The value is reached by its byte offset, so the type name must fit the field: "float64" for a
// double, "long" for t_atom_long. No range is set here, which is why the readers clamp.
void number_attr(qorclass *c, const char *name, const char *type, long offset) {
    class_addattr(c, attr_offset_new(name, S(type), 0, nullptr, nullptr, offset));
    class_attr_addattr_parse(c, name, "save", S("long"), 0, "1");
}

}  // namespace

// Red (1, 0, 0) desaturated by 0.5 has grey 0.3 and becomes (0.65, 0.15, 0.15). The opacity stays
// as it was.
t_jrgba colour_transformed(const t_jrgba &c, symbol *transform, double amount) {
    const double a = clamp01(amount);
    if (transform == S("mix with white")) return mix(c, {1, 1, 1, c.alpha}, a);
    if (transform == S("mix with grey")) return mix(c, {0.5, 0.5, 0.5, c.alpha}, a);
    if (transform == S("desaturate")) {
        const double grey = 0.3 * c.red + 0.59 * c.green + 0.11 * c.blue;
        return mix(c, {grey, grey, grey, c.alpha}, a);
    }
    return mix(c, {0, 0, 0, c.alpha}, a);  // "mix with black" and anything unknown
}

t_jrgba colour_plane_at(double u, double v, double brightness) {
    // The factor stops just short of a full turn, so the right edge stays in the last sector
    // instead of wrapping back to the first.
    const t_jrgba hue = hue_colour(clamp01(u) * (5.999 / 6.0));
    v = clamp01(v);
    if (v <= 0.5) return mix({1, 1, 1, 1}, hue, v / 0.5);
    // From the middle down the hue darkens by at most the brightness value: v 0.75 with 0.9 mixes
    // in 0.45 black, so red becomes (0.55, 0, 0).
    return mix(hue, {0, 0, 0, 1}, (v - 0.5) / 0.5 * clamp01(brightness));
}

void colourboxes_initclass() {
    // The first entry doubles as the mark that the work is done. It is set only after all four
    // classes were made, so a failed attempt registers none of them.
    if (g_classes[0]) return;
    qorclass *plane = make_class("sw2", as_method(plane_new));
    qorclass *preview = make_class("sw3", as_method(preview_new));
    qorclass *variations = make_class("sw4", as_method(variations_new));
    qorclass *grid = make_class("sw5", as_method(grid_new));
    if (!plane || !preview || !variations || !grid) return;
    number_attr(plane, "brightness", "float64", offsetof(t_swbox, brightness));
    number_attr(preview, "linewidth", "float64", offsetof(t_swbox, linewidth));
    number_attr(variations, "count", "long", offsetof(t_swbox, count));
    number_attr(variations, "max", "float64", offsetof(t_swbox, vmax));
    number_attr(variations, "min", "float64", offsetof(t_swbox, vmin));
    number_attr(variations, "transform", "symbol", offsetof(t_swbox, transform));
    class_addmethod(variations, as_method(variations_gettransforms), "gettransforms", ARG_DIRECT, 0);
    number_attr(grid, "rows", "long", offsetof(t_swbox, rows));
    number_attr(grid, "columns", "long", offsetof(t_swbox, columns));
    class_addmethod(grid, as_method(grid_palette), "palette", ARG_ATOMS, 0);
    class_addmethod(grid, as_method(swbox_float), "float", ARG_FLOAT, 0);
    class_addmethod(grid, as_method(swbox_int), "int", ARG_LONG, 0);
    class_addmethod(grid, as_method(grid_getcolorinfo), "getcolorinfo", ARG_DIRECT, 0);
    const char *const rects[4] = {"0. 0. 198. 32.", "0. 0. 198. 54.", "0. 0. 198. 30.", "0. 0. 198. 58."};
    // In the order of the enum kind, because swbox_new looks its class up by that number; the
    // rectangles above follow the same order.
    qorclass *const all[4] = {plane, preview, variations, grid};
    for (int i = 0; i < 4; ++i) {
        class_attr_addattr_parse(all[i], "patching_rect", "default", S("float64"), 0, rects[i]);
        class_register(S("box"), all[i]);
        g_classes[i] = all[i];
    }
}

}  // namespace qor::editor::colours
