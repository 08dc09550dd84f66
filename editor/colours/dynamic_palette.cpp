// Theme colours by category: see dynamic_palette.h.
#include "editor/colours/dynamic_palette.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

#include "editor/colours/colour_tools.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::editor::colours {

namespace {

// Keeps the theme's labelled colours in tables by category and serves them two ways: as a popup
// menu of label names, and as a box that draws one category as a grid of cells. The tables are
// filled once, when the first box is made, and the boxes share them, each holding a borrowed
// pointer to its current category's names. Clicks and messages pass through one selection routine,
// which may switch the category; painting and hit testing share a layout that is recomputed only
// after it is marked dirty. The label menu rebuilds its groups on each call, so building it and
// decoding a choice must use the same essential flag.
symbol *empty() { return gensym(""); }

// Reads a two-level dictionary, category to labels, into plain vectors in the dictionary's own key
// order. A null dictionary gives no groups, and a key whose value is not a dictionary is skipped.
label_groups groups_of(t_dictionary *d) {
    label_groups groups;
    if (!d) return groups;
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    for (long i = 0; i < n; ++i) {
        object *sub = nullptr;
        if (dictionary_getdictionary(d, keys[i], &sub) != 0 || !sub) continue;
        long m = 0;
        symbol **labels = nullptr;
        dictionary_getkeys_ordered(reinterpret_cast<t_dictionary *>(sub), &m, &labels);
        // The labels are copied out before the key array is freed. With no labels the pointer may
        // stay null, and the range is then simply empty.
        std::vector<symbol *> list(labels, labels + m);
        if (labels) dictionary_freekeys(reinterpret_cast<t_dictionary *>(sub), m, labels);
        groups.emplace_back(keys[i], std::move(list));
    }
    if (keys) dictionary_freekeys(d, n, keys);
    return groups;
}

// Halves go away from zero, so 2.5 becomes 3; the layout depends on this for its column count and
// cell size.
long round_half_away(double v) { return static_cast<long>(std::lround(v)); }

// --- The process-wide tables of the palette box -----------------------------------------------

struct tables {
    bool built = false;
    std::vector<symbol *> categories;
    // How many entries at the front of categories came from the essential list; the menu's
    // separator goes after them.
    long essential_count = 0;
    t_jpopupmenu *menu = nullptr;
    // Boxes keep raw pointers into these vectors, so they must not change once organizelabels has
    // run.
    std::map<symbol *, std::vector<symbol *>> colours;  // category -> colour names
    // A colour listed under several categories maps to the first one added, since emplace does not
    // replace an entry.
    std::map<symbol *, symbol *> category_of;           // colour name -> category
};

// A function-local static, so the tables come into being at first use rather than at program
// start.
tables &the_tables() {
    static tables t;
    return t;
}

// Fills the tables once per process. Essential categories come first and the rest follow: with A,
// B essential and A, C, B, D in the full list, the order is A, B, C, D and essential_count is 2. A
// category found in both lists keeps the labels of the essential one.
void organizelabels() {
    tables &t = the_tables();
    if (t.built) return;
    t.built = true;
    const label_groups essential = categorised_labels(1), all = categorised_labels(0);
    auto add = [&t](symbol *category, const std::vector<symbol *> &labels) {
        t.categories.push_back(category);
        std::vector<symbol *> &names = t.colours[category];
        for (symbol *label : labels) {
            symbol *name = dynamiccolor_humanname_to_colorname(label);
            // A label with no colour name stands in for itself, so the name lists hold no null
            // from a failed lookup.
            if (!name) name = label;
            names.push_back(name);
            t.category_of.emplace(name, category);
        }
    };
    for (const auto &[category, labels] : essential) add(category, labels);
    t.essential_count = static_cast<long>(t.categories.size());
    for (const auto &[category, labels] : all)
        if (std::find(t.categories.begin(), t.categories.end(), category) == t.categories.end()) add(category, labels);
}

// The categories' menu, made when it is first asked for: a menu takes the
// desktop's look, which a palette made without a display (in a patch run
// headless) must not reach for.
t_jpopupmenu *category_menu() {
    tables &t = the_tables();
    // Before the tables are built this answers null and makes nothing, so an empty menu is never
    // cached.
    if (t.menu || !t.built) return t.menu;
    if (!(t.menu = jpopupmenu_create())) return nullptr;
    jpopupmenu_setstandardstyle(t.menu, 1, 0, 0);
    for (size_t i = 0; i < t.categories.size(); ++i) {
        // Item ids are one higher than the category's index, which leaves id 0 out of use.
        jpopupmenu_additem(t.menu, static_cast<long>(i + 1), t.categories[i]->name, nullptr, 0, 0, nullptr);
        // The separator appears only if further categories follow the essential ones.
        if (static_cast<long>(i + 1) == t.essential_count && i + 1 < t.categories.size()) jpopupmenu_addseparator(t.menu);
    }
    return t.menu;
}

// --- The box ---------------------------------------------------------------------------------------

struct t_dynamicpalette {
    t_jbox box;
    // The last computed layout, valid only while layoutdirty is 0; read it through layout_of.
    double cellwidth, cellheight, vgap, hgap, rows, columns;
    long count;
    // Borrowed from the shared tables and count entries long; the box must not free it.
    symbol **colours;
    // After construction, no selection is the empty symbol, not null; hovered follows the same
    // rule.
    symbol *selected;
    symbol *category;
    char layoutdirty;
    symbol *hovered;
    // The object asked which theme colour is bound at present; null when the box stands alone.
    object *popup;
    t_jrgba background;
};

qorclass *g_class = nullptr;

// Points the box at another category's names without copying them. An unknown category leaves the
// box as it was. The number of colours may differ, so the layout has to be computed again.
void show_category(t_dynamicpalette *x, symbol *category) {
    tables &t = the_tables();
    auto it = t.colours.find(category);
    if (it == t.colours.end()) return;
    x->category = category;
    x->count = static_cast<long>(it->second.size());
    x->colours = it->second.data();
    x->layoutdirty = 1;
}

// A null or empty name falls back to the first category, while a name that is set but unknown
// gives null; callers must be ready for both.
symbol *category_for(symbol *name) {
    tables &t = the_tables();
    if (!name || name == empty()) return t.categories.empty() ? nullptr : t.categories.front();
    auto it = t.category_of.find(name);
    return it == t.category_of.end() ? nullptr : it->second;
}

// Takes the selection from the popup's bound colour, but only if that colour belongs to the
// category on show; otherwise nothing is selected. It runs on every paint, so it notifies only
// when the candidate differs from the present selection.
void updateselection(t_dynamicpalette *x) {
    // Without a popup there is no owner whose theme colour to follow.
    if (!x->popup) return;
    symbol *bound = static_cast<symbol *>(object_method(x->popup, gensym("hasdynamiccolor")));
    if (!bound) {
        x->selected = empty();
        return;
    }
    symbol *candidate = category_for(bound) == x->category ? bound : empty();
    if (candidate != x->selected) {
        x->selected = candidate;
        object_notify(x, gensym("selected"), nullptr);
    }
}

// Setter of the category attribute. A missing or non-symbol argument, or the category already
// shown, returns early with no redraw, which also spares needless work when select sets it.
t_qor_err category_set(t_dynamicpalette *x, object *, long argc, atom *argv) {
    symbol *c = argc > 0 && argv && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : nullptr;
    if (!c || c == x->category) return 0;
    show_category(x, c);
    updateselection(x);
    jbox_redraw(&x->box);
    return 0;
}

// Shared end of the click and the set message. It sends no "selected" notice itself, so a set from
// outside stays silent while dp_setindex announces the choice.
void select(t_dynamicpalette *x, symbol *name) {
    x->selected = name ? name : empty();
    if (x->selected != empty()) {
        symbol *c = category_for(x->selected);
        // Goes through the attribute rather than show_category, so category_set runs and the
        // change is handled like one from outside. With a popup attached, that path also reads the
        // bound colour again.
        if (c && c != x->category) object_attr_setsym(x, gensym("category"), c);
    }
    jbox_redraw(&x->box);
}

// An index outside 0..count-1 is ignored; this is what filters out the -1 or the too large index
// the hit test can give.
void dp_setindex(t_dynamicpalette *x, long index) {
    if (index < 0 || index >= x->count) return;
    select(x, x->colours[index]);
    object_notify(x, gensym("selected"), nullptr);
}

void dp_set(t_dynamicpalette *x, symbol *name) { select(x, name); }

// Chooses a category by its zero-based index in the shared order, not by its menu item id, which
// is one higher.
void dp_int(t_dynamicpalette *x, long index) {
    tables &t = the_tables();
    if (index < 0 || index >= static_cast<long>(t.categories.size())) {
        object_bug(&x->box.b_ob, "bad dynamic category index %ld", index);
        return;
    }
    object_attr_setsym(x, gensym("category"), t.categories[static_cast<size_t>(index)]);
}

// Computes the layout only when something marked it dirty, so repeated paints and pointer moves
// reuse the stored numbers.
void ensure_layout(t_dynamicpalette *x) {
    if (!x->layoutdirty) return;
    t_rect r{};
    object_attr_get_rect(&x->box.b_ob, gensym("patching_rect"), &r);
    const palette_layout l = dynamicpalette_layout(r.width, r.height, x->count);
    x->cellwidth = l.cellwidth, x->cellheight = l.cellheight, x->vgap = l.vgap, x->hgap = l.hgap, x->rows = l.rows,
    x->columns = l.columns;
    x->layoutdirty = 0;
}

palette_layout layout_of(t_dynamicpalette *x) {
    ensure_layout(x);
    return palette_layout{x->cellwidth, x->cellheight, x->vgap, x->hgap, x->rows, x->columns};
}

// Draws plain cells first, then the selected one, then the hovered one, because the selected
// cell's frame reaches over its neighbours and would be partly covered if drawn in order.
void dp_paint(t_dynamicpalette *x, object *view) {
    updateselection(x);
    t_jgraphics *g = patcherview_get_jgraphics(view);
    const palette_layout l = layout_of(x);
    if (!g || l.rows <= 0 || l.columns <= 0) return;
    const long cols = static_cast<long>(l.columns);
    // Cells run row by row with a gap before each. With 3 columns, 40 pixel cells and 4 pixel
    // gaps, cell 5 is column 2 of row 1, at x = 2 * 44 + 4 = 92 and y = 44 + 4 = 48.
    auto cell = [&](long k) {
        return t_rect{static_cast<double>(k % cols) * (l.cellwidth + l.hgap) + l.hgap,
                      static_cast<double>(k / cols) * (l.cellheight + l.vgap) + l.vgap, l.cellwidth, l.cellheight};
    };
    long selected = -1, hovered = -1;
    for (long k = 0; k < x->count; ++k) {
        // Tested before the hover, so a cell that is both is drawn as selected only.
        if (x->colours[k] == x->selected) {
            selected = k;
            continue;
        }
        if (x->colours[k] == x->hovered) {
            hovered = k;
            continue;
        }
        const t_jrgba c = dynamiccolor_rgba_from_colorname(x->colours[k]);
        const t_rect r = cell(k);
        jgraphics_set_source_jrgba(g, &c);
        jgraphics_rectangle(g, r.x, r.y, r.width, r.height);
        jgraphics_fill(g);
    }
    if (selected >= 0) {
        const t_rect r = cell(selected);
        const t_jrgba c = dynamiccolor_rgba_from_colorname(x->colours[selected]), white{1, 1, 1, 1};
        // A patch of background 6 pixels wider on each side clears the surroundings, then the
        // colour grows by 2 pixels and gets a white outline.
        jgraphics_set_source_jrgba(g, &x->background);
        jgraphics_rectangle(g, r.x - 6, r.y - 6, r.width + 12, r.height + 12);
        jgraphics_fill(g);
        jgraphics_set_source_jrgba(g, &c);
        jgraphics_rectangle(g, r.x - 2, r.y - 2, r.width + 4, r.height + 4);
        jgraphics_fill(g);
        jgraphics_set_source_jrgba(g, &white);
        jgraphics_set_line_width(g, 2);
        jgraphics_rectangle(g, r.x - 2, r.y - 2, r.width + 4, r.height + 4);
        jgraphics_stroke(g);
    }
    if (hovered >= 0) {
        const t_rect r = cell(hovered);
        const t_jrgba c = dynamiccolor_rgba_from_colorname(x->colours[hovered]);
        jgraphics_set_source_jrgba(g, &c);
        // Drawn one pixel smaller on each side, which sets the hovered cell apart from the plain
        // ones.
        jgraphics_rectangle(g, r.x + 1, r.y + 1, r.width - 2, r.height - 2);
        jgraphics_fill(g);
    }
}

void dp_mousedown(t_dynamicpalette *x, object *, t_pt pt, long) {
    dp_setindex(x, dynamicpalette_hit(layout_of(x), pt.x, pt.y));
}

void dp_mousemove(t_dynamicpalette *x, object *, t_pt pt, long) {
    const long k = dynamicpalette_hit(layout_of(x), pt.x, pt.y);
    // Past the last colour the previous hover stays, and moving within one cell causes neither a
    // notice nor a redraw.
    if (k < 0 || k >= x->count || x->colours[k] == x->hovered) return;
    x->hovered = x->colours[k];
    object_notify(x, gensym("mousemove"), nullptr);
    jbox_redraw(&x->box);
}

// Writes the current category's zero-based index, or -1 if it is not in the table. The menu is the
// shared one kept in the tables, so a caller must not destroy it.
t_jpopupmenu *dp_getcategorymenu(t_dynamicpalette *x, long *index) {
    tables &t = the_tables();
    if (index) {
        auto it = std::find(t.categories.begin(), t.categories.end(), x->category);
        *index = it == t.categories.end() ? -1 : static_cast<long>(it - t.categories.begin());
    }
    return category_menu();
}

// Builds a new menu on each call and keeps no pointer to it, unlike the category menu. Fewer than
// two colours offer no choice and give null. Item ids are k + 1, while *index is the zero-based k
// of the checked colour, or -1.
t_jpopupmenu *dp_getnamemenu(t_dynamicpalette *x, long *index) {
    if (index) *index = -1;
    if (x->count < 2) return nullptr;
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu) return nullptr;
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    jpopupmenu_addheader(menu, x->category ? x->category->name : "");
    for (long k = 0; k < x->count; ++k) {
        symbol *label = dynamiccolor_colorname_to_humanname(x->colours[k]);
        t_jsurface *icon = dynamiccolor_makecoloricon(dynamiccolor_rgba_from_colorname(x->colours[k]));
        const bool checked = x->colours[k] == x->selected;
        jpopupmenu_additem(menu, k + 1, label ? label->name : x->colours[k]->name, nullptr, checked, 0, icon);
        // The icon belongs to this function, so it is released once the item has been added.
        if (icon) jgraphics_surface_destroy(icon);
        if (checked && index) *index = k;
    }
    return menu;
}

// A non-zero flag asks for the selection, zero for the hovered colour. Each output is optional and
// receives the empty symbol rather than null when there is nothing to report.
void dp_getselected(t_dynamicpalette *x, long selected, symbol **category, symbol **name, symbol **label) {
    symbol *which = selected ? x->selected : x->hovered;
    if (category) *category = x->category ? x->category : empty();
    if (name) *name = which ? which : empty();
    if (label) {
        symbol *h = which && which != empty() ? dynamiccolor_colorname_to_humanname(which) : nullptr;
        *label = h ? h : empty();
    }
}

symbol *dp_categoryforcolor(t_dynamicpalette *, symbol *name) { return category_for(name); }

t_qor_err dp_notify(t_dynamicpalette *x, symbol *s, symbol *msg, void *sender, void *data) {
    // Any change of the box's own attributes may be a new size, so the layout is marked dirty
    // without looking at which one it was.
    if (msg == gensym("attr_modified") && sender == x) x->layoutdirty = 1;
    return jbox_notify(&x->box, s, msg, sender, data);
}

void *dp_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_class) return nullptr;
    // Must come before show_category below, which finds nothing in unbuilt tables.
    organizelabels();
    auto *x = static_cast<t_dynamicpalette *>(object_alloc(g_class));
    if (!x) return nullptr;
    // Clears only the part after the t_jbox, leaving the header that object_alloc set up
    // untouched.
    std::memset(reinterpret_cast<char *>(x) + sizeof(t_jbox), 0, sizeof(t_dynamicpalette) - sizeof(t_jbox));
    if (jbox_new(&x->box, 0x10047, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    t_jrgba off{};
    // If the theme has no such colour, the background is opaque white.
    if (jcolor_getcolor(gensym("formatpalette_background"), &x->background, &off) != 0) x->background = {1, 1, 1, 1};
    x->selected = x->hovered = empty();
    if (!the_tables().categories.empty()) show_category(x, the_tables().categories.front());
    x->layoutdirty = 1;
    // Runs after the first category is set as the default, so a category stored in the dictionary
    // replaces it.
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

void dp_free(t_dynamicpalette *x) { jbox_free(&x->box); }

}  // namespace

// The groups hold symbols and not parts of the dictionary, so it can be freed at once. Empty
// categories are dropped here, before any numbering, so that the menu and its decoder count the
// same headers.
label_groups categorised_labels(long essential) {
    t_dictionary *d = jcolor_get_categorized_labels(essential);
    label_groups groups = groups_of(d);
    if (d) object_free(d);
    std::erase_if(groups, [](const auto &g) { return g.second.empty(); });
    return groups;
}

// With groups of 3 and 2 labels, the first group's ids are 1 to 3 and the second's are 5 and 6, as
// 4 goes to the second header. A category past the end gives -1; the label index is not checked.
long menu_id_for(const label_groups &groups, size_t c, size_t i) {
    long n = 0;
    for (size_t k = 0; k < groups.size() && k <= c; ++k) {
        n += 1;  // the header
        if (k == c) return n + static_cast<long>(i);
        n += static_cast<long>(groups[k].second.size());
    }
    return -1;
}

// Inverse of menu_id_for. With groups of 3 and 2 labels, id 5 passes the first group, s becomes 4
// and the index is 5 - 4 - 1 = 0, the second group's first label. Id 4 gives index -1, a header,
// and so null; id 7 runs off the end.
symbol *label_for_menu_id(const label_groups &groups, long id) {
    if (id <= 0) return nullptr;
    long s = 0;
    for (const auto &[category, labels] : groups) {
        const long c = static_cast<long>(labels.size());
        if (c >= id - s) {
            const long index = id - s - 1;
            return index >= 0 ? labels[static_cast<size_t>(index)] : nullptr;
        }
        s += c + 1;
    }
    return nullptr;
}

// Starts from a nearly square grid and adds columns until n cells fit. For 10 colours in 204 by
// 104, the usable area is 200 by 100: 3 columns give 67 pixel cells and 1 row, 4 give 50 and 2
// rows, and 5 give 40 and 2 rows, which fits. Less the 4 pixel gaps, the cells are 36 by 36.
palette_layout dynamicpalette_layout(double width, double height, long n) {
    palette_layout l;
    const double w = width - 4, h = height - 4;
    if (n <= 0 || w <= 0) return l;
    double columns = static_cast<double>(round_half_away(std::sqrt(static_cast<double>(n))));
    double cell = 0, rows = 0;
    auto compute = [&] {
        cell = static_cast<double>(round_half_away(w / columns));
        rows = cell > 0 ? std::trunc(h / cell) : 0;
    };
    compute();
    // The bound on columns ends the search when the box is too low for even one row; rows may then
    // be 0, and dp_paint draws nothing.
    while (static_cast<double>(n) > columns * rows && columns < static_cast<double>(n) + 1 && cell > 0) {
        columns += 1;
        compute();
    }
    l.columns = columns;
    l.rows = rows;
    l.hgap = columns > 1 ? 4 : 0;
    l.vgap = rows > 1 ? 4 : 0;
    l.cellwidth = cell - l.hgap;
    l.cellheight = cell - l.vgap;
    return l;
}

// With 5 columns and a pitch of 40, the point (130, 50) is column 3 of row 1, cell 8. The maximum
// keeps points in the left margin in column 0. An unusable layout gives -1, and callers check the
// upper end.
long dynamicpalette_hit(const palette_layout &l, double x, double y) {
    if (l.columns <= 0 || l.cellwidth + l.hgap <= 0 || l.cellheight + l.vgap <= 0) return -1;
    const double column = std::max(0.0, std::trunc((x - 4) / (l.cellwidth + l.hgap)));
    const double row = std::max(0.0, std::trunc(y / (l.cellheight + l.vgap)));
    return static_cast<long>(row * l.columns + column);
}

t_jsurface *dynamiccolor_makecoloricon(t_jrgba colour) {
    const long side = static_cast<long>(std::lround(24 * jgraphics_getglobalzoomfactor()));
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, side, side);
    if (!s) return nullptr;
    t_jgraphics *g = jgraphics_create(s);
    // Without a drawing context the surface is still returned, undrawn, and the caller still has
    // to destroy it.
    if (!g) return s;
    const double d = static_cast<double>(side);
    if (colour.alpha >= 1) {
        jgraphics_set_source_jrgba(g, &colour);
        jgraphics_rectangle(g, 0, 0, d, d);
        jgraphics_fill(g);
    } else {
        // Two triangles share the diagonal from top right to bottom left: the first ignores the
        // alpha, the second keeps it, so both the hue and the translucency can be seen.
        t_jrgba opaque = colour;
        opaque.alpha = 1;
        jgraphics_set_source_jrgba(g, &opaque);
        jgraphics_move_to(g, 0, 0);
        jgraphics_line_to(g, d, 0);
        jgraphics_line_to(g, 0, d);
        jgraphics_close_path(g);
        jgraphics_fill(g);
        jgraphics_set_source_jrgba(g, &colour);
        jgraphics_move_to(g, d, 0);
        jgraphics_line_to(g, d, d);
        jgraphics_line_to(g, 0, d);
        jgraphics_close_path(g);
        jgraphics_fill(g);
    }
    jgraphics_destroy(g);
    return s;
}

// Until this has run, dp_new finds no class and returns null; further calls do nothing.
void dynamicpalette_initclass() {
    if (g_class) return;
    qorclass *c = class_new("dynamicpalette", as_method(dp_new), as_method(dp_free), sizeof(t_dynamicpalette), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(dp_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dp_mousedown), "mousedown", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dp_mousemove), "mousemove", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dp_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(dp_set), "set", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dp_setindex), "setindex", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dp_getcategorymenu), "getcategorymenu", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dp_getnamemenu), "getnamemenu", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dp_getselected), "getselected", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dp_categoryforcolor), "categoryforcolor", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dp_notify), "notify", ARG_DIRECT, 0);
    class_addattr(c, attr_offset_new("category", gensym("symbol"), 0, nullptr, as_method(category_set),
                                     offsetof(t_dynamicpalette, category)));
    // Has no setter, so a new popup is merely stored and takes effect at the next updateselection,
    // for instance on painting.
    class_addattr(c, attr_offset_new("popup", gensym("object"), 0, nullptr, nullptr, offsetof(t_dynamicpalette, popup)));
    class_register(gensym("box"), c);
    g_class = c;
}

}  // namespace qor::editor::colours

using namespace qor::editor::colours;
using qor::editor::colours::dynamiccolor_makecoloricon;

extern "C" {

// The outputs are set to "nothing checked" before any early return. current is compared with
// colour names, not with the labels shown. idbits is merged into the item ids only: with 0x1000,
// id 5 is added as 0x1005 but reported as 5 in checkedid, so the bits must not overlap the ids.
t_jpopupmenu *dynamiccolor_getmenu(object *context, symbol *current, int idbits, long *checkedid, long *checkedflag,
                                   long essential) {
    if (checkedid) *checkedid = -1;
    if (checkedflag) *checkedflag = 0;
    if (!context) return nullptr;
    const label_groups groups = categorised_labels(essential);
    if (groups.empty()) return nullptr;
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu) return nullptr;
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    for (size_t c = 0; c < groups.size(); ++c) {
        jpopupmenu_addheader(menu, groups[c].first->name);
        for (size_t i = 0; i < groups[c].second.size(); ++i) {
            symbol *label = groups[c].second[i];
            symbol *name = dynamiccolor_humanname_to_colorname(label);
            const long id = menu_id_for(groups, c, i);
            const bool checked = name && current && name == current;
            t_jsurface *icon = dynamiccolor_makecoloricon(dynamiccolor_rgba_from_colorname(name ? name : label));
            jpopupmenu_additem(menu, id | idbits, label->name, nullptr, checked ? 1 : 0, 0, icon);
            if (icon) jgraphics_surface_destroy(icon);
            if (checked) {
                if (checkedid) *checkedid = id;
                if (checkedflag) *checkedflag = 1;
            }
        }
    }
    return menu;
}

// Expects the id without the idbits and the same essential value the menu was built with, or the
// numbering differs. A header, an unknown id or one below 1 leaves the empty symbol.
void dynamiccolor_handlemenu(void *, long id, symbol **label, long essential) {
    if (!label) return;
    *label = gensym("");
    if (id <= 0) return;
    if (symbol *l = label_for_menu_id(categorised_labels(essential), id)) *label = l;
}

}  // extern "C"
