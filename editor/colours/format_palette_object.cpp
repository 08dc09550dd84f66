// The format palette object: its patcher of controls, the targets it follows
// (the selected boxes, the selected cords, the box being edited or the
// patcher), filling the controls from the targets and writing them back,
// the inheritance marks, its menus' choices and the window's activation.
#include "editor/colours/format_palette_object.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "editor/boxes/interface_boxes.h"
#include "editor/colours/colour_tools.h"
#include "editor/colours/deletable_item.h"
#include "editor/colours/tool_patcher.h"
#include "editor/fonts/font_panel.h"
#include "editor/inspector/inspector.h"
#include "graphics/style_menus.h"
#include "kernel/model/object_model.h"
#include "qor/qor_colors.h"
#include "qor/qor_popupmenu.h"

using qor::kernel::as_method;

namespace qor::editor::colours {

// Shared by the palettes of this module, not kept per object. While it is 0 and the target is the
// patcher itself, formatpalette_refresh keeps the target but builds no controls. A click on the
// patcher style button flips it, and formatpalette_initclass publishes its address through a
// symbol binding.
char g_formatpalette_showpatcherstyle = 0;

namespace {

// Null until formatpalette_initclass has registered the class. fp_new returns null while it is
// unset, and formatpalette_initclass uses it to make repeated calls harmless.
qorclass *fpo_g_palette_class = nullptr;

// --- Boxes -----------------------------------------------------------------------------------

void fpo_delete_box(t_formatpalette *x, object *&box) {
    if (!box) return;
    object_detach_byptr(x, box);
    if (x->palettepatcher) object_method(x->palettepatcher, S("deleteobj"), box);
    box = nullptr;
}

// The numbers are left, top, width and height in patching coordinates. A null box is accepted, so
// callers can place optional controls without testing for them first.
void fpo_place(object *box, double l, double t, double w, double h) {
    if (!box) return;
    t_rect r{l, t, w, h};
    jbox_set_patching_rect(reinterpret_cast<t_jbox *>(box), &r);
}

void fpo_hide(object *box, bool hidden) {
    if (box) jbox_set_hidden(reinterpret_cast<t_jbox *>(box), hidden ? 1 : 0);
}

// A missing box answers 0, because the rect starts zeroed.
double fpo_box_x(object *box) {
    t_rect r{};
    if (box) jbox_get_patching_rect(reinterpret_cast<t_jbox *>(box), &r);
    return r.x;
}

void fpo_send_int(object *box, long v) {
    if (!box) return;
    atom a;
    atom_setlong(&a, v);
    object_method_typed(box, S("int"), 1, &a, nullptr);
}

// With a positive width the message carries three atoms: the text, the room in pixels and the menu
// arrow. Without one it carries the text alone, which is what the size label's plain "set" uses.
void fpo_send_text(object *label, const char *message, const std::string &text, double width = 0) {
    if (!label) return;
    atom a[3];
    atom_setsym(a, S(text.c_str()));
    long n = 1;
    if (width > 0) {
        atom_setfloat(a + 1, width);
        atom_setsym(a + 2, S(kMenuArrow));
        n = 3;
    }
    object_method_typed(label, S(message), n, a, nullptr);
}

// Both colours start as opaque black, so an unknown theme name that leaves them untouched still
// gives a visible text. The "on" colour is the one applied; the other is just a place for the
// second result.
void fpo_set_textcolour(object *box, const char *theme, const char *attr = "textcolor") {
    if (!box) return;
    t_jrgba on{0, 0, 0, 1}, off{0, 0, 0, 1};
    jcolor_getcolor(S(theme), &on, &off);
    object_attr_setjrgba(box, S(attr), &on);
}

// The message carries eight floats: opaque black in the first four and the theme colour in the
// last four. These are plain values rather than a colour link, so they have to be sent again when
// the theme changes.
void fpo_send_remap(object *box, const char *table, const char *theme) {
    if (!box) return;
    t_jrgba c{0, 0, 0, 1}, off{};
    jcolor_getcolor(S(theme), &c, &off);
    atom a[8];
    atom_setfloat(a, 0), atom_setfloat(a + 1, 0), atom_setfloat(a + 2, 0), atom_setfloat(a + 3, 1);
    atom_setfloat(a + 4, c.red), atom_setfloat(a + 5, c.green), atom_setfloat(a + 6, c.blue),
        atom_setfloat(a + 7, c.alpha);
    object_method_typed(box, S(table), 8, a, nullptr);
}

// --- The inheritance bar ---------------------------------------------------------------------

void fpo_bar_addrect(t_formatpalette *x, symbol *name, double start, double end) {
    if (!x->inheritbar || !name) return;
    atom a[4];
    atom_setsym(a, name);
    atom_setfloat(a + 1, start);
    atom_setfloat(a + 2, end);
    atom_setlong(a + 3, -1);
    object_method_typed(x->inheritbar, S("addrect"), 4, a, nullptr);
}

void fpo_bar_removerect(t_formatpalette *x, symbol *name) {
    if (!x->inheritbar || !name) return;
    atom a;
    atom_setsym(&a, name);
    object_method_typed(x->inheritbar, S("removerect"), 1, &a, nullptr);
}

// The mark of a value: 1 while it overrides the target's style.
void fpo_set_mark(t_formatpalette *x, symbol *name, bool mapped) {
    if (!x->inheritbar || !x->targets || !name) return;
    atom a[2];
    atom_setsym(a, name);
    atom_setlong(a + 1, formatpalette_overrides(x->targets, name, mapped) ? 1 : 0);
    object_method_typed(x->inheritbar, S("set"), 2, a, nullptr);
}

bool fpo_is_colourname(t_formatpalette *x, symbol *name) {
    return std::find(x->colornames->begin(), x->colornames->end(), name) != x->colornames->end();
}

// --- Reading the targets ---------------------------------------------------------------------

object *fpo_first_with(t_formatpalette *x, const char *attr) {
    return x->targets ? objectlist_firstwithattr(x->targets, S(attr), fp_readonly_flag()) : nullptr;
}

// The preview or label of a colour name: what every target agrees on, else
// the palette patcher's own, else the fallback.
symbol *fpo_colour_attrattr(t_formatpalette *x, symbol *name, const char *which, symbol *fallback) {
    t_objectlist *with = nullptr;
    // Both the list and the atoms made from it belong to this function, so they are released
    // before the first return that follows them.
    objectlist_allwithmappedattr(x->targets, name, fp_readonly_flag(), &with);
    long n = 0;
    atom *objs = nullptr;
    if (with) objectlist_toatoms(with, &n, &objs);
    symbol *agreed = nullptr;
    bool differ = false;
    for (long i = 0; i < n; ++i) {
        object *o = atom_getobj(objs + i);
        symbol *own = o ? object_attr_attrname_forstylemap(o, name) : nullptr;
        symbol *v = own ? object_attr_attr_getsym(o, own, S(which)) : nullptr;
        if (i == 0) agreed = v;
        else if (v != agreed) differ = true;
    }
    if (objs) sysmem_freeptr(objs);
    if (with) object_free(with);
    if (n == 0) return fallback;
    if (!differ) return agreed ? agreed : fallback;
    symbol *own = x->palettepatcher ? object_attr_attr_getsym(x->palettepatcher, name, S(which)) : nullptr;
    return own && *own->name ? own : fallback;
}

// --- Filling the controls --------------------------------------------------------------------

void fpo_assign_colour(t_formatpalette *x, size_t i) {
    if (i >= x->colornames->size() || i >= x->coloreditors->size()) return;
    symbol *name = (*x->colornames)[i];
    const palette_well &w = (*x->coloreditors)[i];
    if (!w.box) return;
    symbol *attr = nullptr;
    object *o = fp_first_holder(x->targets, name, true, &attr);
    if (!o) return;
    if (w.fill) {
        t_fillspec spec{};
        object_attr_getfillspec(o, attr, &spec);
        object_method(w.box, S("set"), &spec, reinterpret_cast<void *>(1), reinterpret_cast<void *>(1));
    } else if (object_attr_dynamiccolor_supported(o, attr) && object_attr_dynamiccolor_geton(o, attr)) {
        symbol *dyn = object_attr_dynamiccolor_getname(o, attr);
        const t_jrgba c = dynamiccolor_rgba_from_colorname(dyn);
        atom a[6];
        atom_setfloat(a, c.red), atom_setfloat(a + 1, c.green), atom_setfloat(a + 2, c.blue),
            atom_setfloat(a + 3, c.alpha);
        atom_setsym(a + 4, dyn ? dyn : S(""));
        atom_setlong(a + 5, 1);
        object_method_typed(w.box, S("dynamiccolor"), 6, a, nullptr);
    } else {
        long ac = 0;
        atom *av = nullptr;
        // Three components are enough. A value of 0.2 0.4 0.6 becomes 0.2 0.4 0.6 1.0, because
        // index 3 lies beyond the count and falls back to an opaque alpha.
        if (object_attr_getvalueof(o, attr, &ac, &av) == 0 && ac >= 3) {
            atom four[4];
            for (int k = 0; k < 4; ++k)
                atom_setfloat(four + k, k < ac ? atom_getfloat(av + k) : 1.0);
            object_attr_setvalueof(w.box, S("color"), 4, four);
        }
        // Released outside the test, so a value that was too short is freed as well.
        if (av) sysmem_freeptr(av);
    }
    object_attr_setlong(w.box, S("disabled"), object_attr_getdisabled(o, attr) ? 1 : 0);
    // The mapped colours come first in the list and they alone get a mark, unless none is mapped,
    // when every colour gets one. With mappedcount 4 and six colours, indices 0 to 3 are marked
    // and 4 and 5 are not.
    if (static_cast<long>(i) < x->mappedcount || x->mappedcount == 0) fpo_set_mark(x, name, true);
}

void fpo_assign_colours(t_formatpalette *x) {
    for (size_t i = 0; i < x->colornames->size(); ++i) fpo_assign_colour(x, i);
}

// Reads the style from the first target that has one. A name that no longer resolves counts as not
// found and as fully inherited, so the label text is chosen by formatpalette_styletext from those
// two flags and not from the bare name.
void fpo_assign_style(t_formatpalette *x) {
    if (!x->stylelabel) return;
    object *first = fpo_first_with(x, "style");
    symbol *name = first ? object_attr_getsym(first, S("style")) : nullptr;
    const bool found = name && *name->name && style_lookup(first, name) != nullptr;
    // The test of found comes first for a reason: found can be true only with a non-null first, so
    // the second half does not run on a missing target.
    const bool allinherited = !found || object_attr_allinherited(first) != 0;
    fpo_send_text(x->stylelabel, "setwithtruncation", formatpalette_styletext(name, found, allinherited), 132);
    fpo_set_textcolour(x->stylelabel, x->windowactive ? "toolbar_enabled_off" : "toolbar_disabled_inactive");
}

void fpo_assign_fontname(t_formatpalette *x) {
    if (!x->fontnamelabel) return;
    object *first = fpo_first_with(x, "fontname");
    symbol *font = first ? object_attr_getsym(first, S("fontname")) : nullptr;
    fpo_send_text(x->fontnamelabel, "setwithtruncation", font ? font->name : "", 112);
    fpo_set_mark(x, S("fontname"), false);
}

// Without a target that has a font size, 0 goes to formatpalette_sizetext, which then decides what
// the label reads.
void fpo_assign_fontsize(t_formatpalette *x) {
    if (!x->fontsizelabel) return;
    object *first = fpo_first_with(x, "fontsize");
    fpo_send_text(x->fontsizelabel, "set", formatpalette_sizetext(first ? object_attr_getfloat(first, S("fontsize")) : 0));
    fpo_set_mark(x, S("fontsize"), false);
}

// The face is a bit field: 1 lights the B and 2 lights the I, so 3 lights both and 0 neither. An
// inactive window overrides this and gives both labels the inactive colour, which makes the result
// depend on windowactive being up to date.
void fpo_assign_fontface(t_formatpalette *x) {
    if (!x->boldlabel && !x->italiclabel) return;
    object *first = fpo_first_with(x, "fontface");
    const long face = first ? object_attr_getlong(first, S("fontface")) : 0;
    const char *inactive = "toolbar_disabled_inactive";
    fpo_set_textcolour(x->boldlabel, !x->windowactive ? inactive : (face & 1) ? "toolbar_enabled_on" : "toolbar_enabled_off");
    fpo_set_textcolour(x->italiclabel,
                   !x->windowactive ? inactive : (face & 2) ? "toolbar_enabled_on" : "toolbar_enabled_off");
    fpo_set_mark(x, S("fontface"), false);
}

// The value is the index of the button to switch on: 1 sends 0, 1, 0 to the three buttons. With no
// target holding the attribute it is -1, which matches no button and switches all three off.
void fpo_assign_justification(t_formatpalette *x) {
    if (!x->justifybuttons[0]) return;
    object *first = fpo_first_with(x, "textjustification");
    const long j = first ? object_attr_getlong(first, S("textjustification")) : -1;
    for (long k = 0; k < 3; ++k) fpo_send_int(x->justifybuttons[k], j == k ? 1 : 0);
    fpo_set_mark(x, S("textjustification"), false);
}

// Maps the name of a changed attribute to the controls that show it. A style can supply any of the
// values on display, so a change of style fills everything again.
void fpo_assign_attribute(t_formatpalette *x, symbol *name) {
    if (name == S("fontsize")) return fpo_assign_fontsize(x);
    if (name == S("fontface")) return fpo_assign_fontface(x);
    if (name == S("fontname")) return fpo_assign_fontname(x);
    if (name == S("textjustification")) return fpo_assign_justification(x);
    if (name == S("style")) {
        fpo_assign_style(x);
        fpo_assign_fontname(x);
        fpo_assign_fontsize(x);
        fpo_assign_fontface(x);
        fpo_assign_justification(x);
        fpo_assign_colours(x);
        return;
    }
    // A target's attribute may feed a colour listed under its style map name. In style mode an
    // unlisted name is therefore translated through the first target that has it before it is
    // dismissed. A hit refills the whole row of wells rather than one.
    bool listed = fpo_is_colourname(x, name);
    if (!listed && x->stylemode) {
        if (object *styled = objectlist_firstwithstyleattr(x->targets, name)) {
            symbol *m = object_attr_stylemapname(styled, name);
            listed = m && fpo_is_colourname(x, m);
        }
    }
    if (listed) fpo_assign_colours(x);
}

// The font panel edits what the palette edits.
void fpo_give_fonttarget(t_formatpalette *x) {
    if (!x->targets || !objectlist_count(x->targets)) return;
    object *panel = qor::editor::fonts::fontpanel_getinstance();
    if (!panel) return;
    long n = 0;
    atom *objs = nullptr;
    objectlist_toatoms(x->targets, &n, &objs);
    if (n > 0) object_method(panel, S("set"), reinterpret_cast<void *>(n), objs, x->followedview);
    if (objs) sysmem_freeptr(objs);
}

// --- Colours of the controls -----------------------------------------------------------------

void fpo_patcherstyle_colours(t_formatpalette *x) {
    fpo_send_remap(x->patcherstylebutton, "remap_on", "toolbar_enabled_on");
    fpo_send_remap(x->patcherstylebutton, "remap_off", "toolbar_enabled_off");
}

// The buttons get their colours twice over: first as plain remap values, then as links to theme
// colours. The links come last and give the on state a colour of its own, which the remaps do not.
void fpo_justification_colours(t_formatpalette *x) {
    for (object *b : x->justifybuttons) {
        if (!b) continue;
        atom a[8];
        // Opaque black followed by four zeros: index 3, the alpha of the first colour, is the one
        // entry set to 1.
        for (int k = 0; k < 8; ++k) atom_setfloat(a + k, k == 3 ? 1.0 : 0.0);
        object_method_typed(b, S("remap_global"), 8, a, nullptr);
        fpo_send_remap(b, "remap_off", "toolbar_enabled_off");
        fpo_send_remap(b, "remap_on", "toolbar_enabled_off");
        jcolor_linkcolor(b, S("toolbar_enabled_off"), S("off_remap"));
        jcolor_linkcolor(b, S("toolbar_active_unique"), S("on_remap"));
    }
}

}  // namespace

// The active and the inactive look.
void formatpalette_activebackground(t_formatpalette *x, bool active) {
    const char *bg = active ? "formatpalette_background" : "toolbar_background_inactive";
    const char *text = active ? "toolbar_enabled_off" : "toolbar_disabled_inactive";
    if (x->palettepatcher) jcolor_linkcolor(x->palettepatcher, S(bg), S("locked_bgcolor"));
    if (x->inheritbar) jcolor_linkcolor(x->inheritbar, S(bg), S("bgcolor"));
    if (x->stripes) {
        jcolor_linkcolor(x->stripes, S(bg), S("bgcolor"));
        jcolor_linkcolor(x->stripes, S(bg), S("color"));
    }
    for (palette_well &w : *x->coloreditors) {
        if (!w.box) continue;
        jcolor_linkcolor(w.box, S(bg), S("bgcolor"));
        object_attr_setlong(w.box, S("enable"), active ? 1 : 0);
    }
    for (object *b : {x->stylelabel, x->fontnamelabel, x->fontsizelabel, x->boldlabel, x->italiclabel})
        if (b) jcolor_linkcolor(b, S(text), S("textcolor"));
    for (object *b : x->justifybuttons) {
        if (!b) continue;
        jcolor_linkcolor(b, S(text), S("off_remap"));
        jcolor_linkcolor(b, S(active ? "toolbar_active_unique" : "toolbar_disabled_inactive"), S("on_remap"));
    }
    if (x->patcherstylebutton) {
        jcolor_linkcolor(x->patcherstylebutton, S(active ? "toolbar_enabled_on" : "toolbar_disabled_inactive"),
                         S("on_remap"));
        jcolor_linkcolor(x->patcherstylebutton, S(text), S("off_remap"));
    }
    if (x->closebox) {
        jcolor_linkcolor(x->closebox, S(text), S("bgcolor"));
        jcolor_linkcolor(x->closebox, S(active ? "toolbar_background_active" : "toolbar_background_inactive"),
                         S("color"));
    }
    x->windowactive = active ? 1 : 0;
    fpo_assign_fontface(x);
}

namespace {

// --- Layout ----------------------------------------------------------------------------------

double fpo_view_width(t_formatpalette *x) {
    t_rect r{};
    if (x->paletteview) patcherview_get_rect(x->paletteview, &r);
    return r.width;
}

// Falls back to 30, the height the palette view is created with, when there is no view or it
// reports no height.
double fpo_view_height(t_formatpalette *x) {
    t_rect r{};
    if (x->paletteview) patcherview_get_rect(x->paletteview, &r);
    return r.height > 0 ? r.height : 30;
}

// Tells which text groups the targets need, as a set of bits. Layout and resizing both derive it
// here and hand it to formatpalette_fontplaces, so the groups keep to one arrangement between a
// rebuild and a resize.
long fpo_font_bits(t_formatpalette *x) {
    long bits = 0;
    const long ro = fp_readonly_flag();
    if (objectlist_anyhasattr(x->targets, S("fontname"), ro)) bits |= kHasFontName;
    if (objectlist_anyhasattr(x->targets, S("fontsize"), ro)) bits |= kHasFontSize;
    if (objectlist_anyhasattr(x->targets, S("fontface"), ro)) bits |= kHasFontFace;
    if (objectlist_anyhasattr(x->targets, S("textjustification"), ro)) bits |= kHasJustification;
    return bits;
}

// A label under a click area: it lets the clicks through, whichever of the
// two the view shows in front.
object *fpo_make_label(t_formatpalette *x, double l, double w, long face = 1, const char *text = nullptr) {
    object *b = nullptr;
    if (text)
        b = tool_box(x->palettepatcher,
                     "@qorclass comment @patching_rect %.2f %.2f %.2f %.2f @fontname %s @fontface %ld @fontsize %.2f "
                     "@ignoreclick 1 @text %s",
                     l, 7.0, w, 20.0, systemfontname(), face, 12.0, text);
    else
        b = tool_box(x->palettepatcher,
                     "@qorclass comment @patching_rect %.2f %.2f %.2f %.2f @fontname %s @fontsize %.2f @fontface 1 "
                     "@ignoreclick 1",
                     l, 7.0, w, 20.0, systemfontname(), 12.0);
    if (b) jcolor_linkcolor(b, S("qorwindow_posttext"), S("textcolor"));
    return b;
}

// Lies over a label and names the palette as its listener, so that the press arrives in
// fp_mousedown. The rect should match that of the label, since menus open below the area.
object *fpo_make_clickarea(t_formatpalette *x, double l, double w) {
    object *b = tool_box(x->palettepatcher, "@qorclass clickscreen @patching_rect %.2f %.2f %.2f %.2f", l, 7.0, w, 20.0);
    if (b) object_attr_setobj(b, S("listener"), &x->ob);
    return b;
}

// Needs fontleft, colorleft, colorcount and mappedcount to be current. The previous spacing goes
// in as an argument and is then replaced by the result, together with the number of wells that
// fit.
void fpo_compute_spacing(t_formatpalette *x) {
    const colour_spacing s =
        formatpalette_colorspacing(x->fontleft, x->colorleft, x->colorcount, x->mappedcount, x->colorspacing);
    x->visiblecount = s.visible;
    x->colorspacing = s.spacing;
}

// Puts the wells in a row from colorleft, one step apart, with the separator taking a slot between
// mapped and unmapped colours. With colorleft 100, spacing 5, two mapped colours and four visible
// ones, the wells stand at 100 and 125, the separator at 150 and the other wells at 175 and 200.
void fpo_place_wells(t_formatpalette *x, bool marks) {
    double t = static_cast<double>(x->colorleft);
    const double step = static_cast<double>(x->colorspacing + 20);
    for (long i = 0; i < x->colorcount; ++i) {
        if (i > 0 && i == x->mappedcount && x->colorseparator) {
            fpo_place(x->colorseparator, t, 7, 20, 20);
            // The separator earns its slot when at least one unmapped colour is visible. Otherwise
            // it would close the row with nothing behind it, so it is hidden and t does not
            // advance.
            const bool slot = x->mappedcount < x->visiblecount;
            fpo_hide(x->colorseparator, !slot);
            if (slot) t += step;
        }
        const palette_well &w = (*x->coloreditors)[static_cast<size_t>(i)];
        const bool hidden = i >= x->visiblecount;
        fpo_place(w.box, t, 7, 20, 20);
        fpo_hide(w.box, hidden);
        // The marks follow the wells: a hidden well loses its rect in the bar, while a shown one
        // gets a rect at its new place and its state set again.
        if (marks && x->stylemode && (i < x->mappedcount || x->mappedcount == 0)) {
            symbol *name = (*x->colornames)[static_cast<size_t>(i)];
            if (hidden) {
                fpo_bar_removerect(x, name);
            } else {
                fpo_bar_addrect(x, name, t, t + 20);
                fpo_set_mark(x, name, true);
            }
        }
        t += step;
    }
}

// Builds the controls for the current targets. The order matters: the bar comes first because the
// groups add rects to it, then style mode and the left edge of the colours, then the text groups,
// which fix fontleft. The spacing of the wells can be computed once these limits are known. Values
// are filled in afterwards by the fpo_assign functions.
void fpo_layout(t_formatpalette *x, bool patchertarget) {
    const double W = fpo_view_width(x);
    x->inheritbar = tool_box(x->palettepatcher, "@qorclass rectbar @patching_rect %.2f %.2f %.2f %.2f @gradient 0 @expand 0", 0.0, 0.0,
                             W, 4.0);
    if (x->inheritbar) {
        jcolor_linkcolor(x->inheritbar, S("formatpalette_inherited_background"), S("bgcolor"));
        jcolor_linkcolor(x->inheritbar, S("formatpalette_inherited_on"), S("color"));
        jcolor_linkcolor(x->inheritbar, S("formatpalette_background"), S("bgcolor"));
        object_attach_byptr_register(x, x->inheritbar, S("box"));
    }
    x->stylemode = objectlist_anyhasstyle(x->targets) ? 1 : 0;
    x->colorleft = formatpalette_colorleft(patchertarget, x->stylemode);
    if (x->stylemode) {
        // With the patcher as target the label starts at 28 instead of 8, leaving room for the
        // patcher style button, which covers 8 to 23. The style menu in fp_mousedown uses the same
        // two positions.
        const double x0 = patchertarget ? 28 : 8;
        x->stylelabel = fpo_make_label(x, x0, 140);
        x->stylebutton = fpo_make_clickarea(x, x0, 140);
    }
    const long bits = fpo_font_bits(x);
    const font_places p = formatpalette_fontplaces(W, bits);
    x->fontleft = p.fontleft;
    if (bits & kHasFontName) {
        x->fontnamelabel = fpo_make_label(x, p.name, 120);
        x->fontnamebutton = fpo_make_clickarea(x, p.name, 120);
        // The mark runs from 1 to 118 within a group 120 wide, leaving a gap to its neighbour.
        // formatpalette_resized repeats these widths, so the two places must be changed together.
        if (x->stylemode) fpo_bar_addrect(x, S("fontname"), p.name + 1, p.name + 118);
    }
    if (bits & kHasFontSize) {
        x->fontsizelabel = fpo_make_label(x, p.size, 50);
        x->fontsizebutton = fpo_make_clickarea(x, p.size, 50);
        if (x->stylemode) fpo_bar_addrect(x, S("fontsize"), p.size + 1, p.size + 48);
    }
    if (bits & kHasFontFace) {
        x->boldlabel = fpo_make_label(x, p.face, 20, 1, "B");
        x->italiclabel = fpo_make_label(x, p.face + 20, 20, 2, "I");
        // One click area covers both letters. Which of them was meant is decided from the
        // horizontal position of the click in formatpalette_toggleface.
        x->facebutton = fpo_make_clickarea(x, p.face, 50);
        if (x->stylemode) fpo_bar_addrect(x, S("fontface"), p.face + 1, p.face + 48);
    }
    if (bits & kHasJustification) {
        const char *files[3] = {"leftjustify.svg", "centerjustify.svg", "rightjustify.svg"};
        // The index of a button is the justification value it writes, so the order of the files
        // must stay left, centre, right. These buttons need no click area: the palette attaches to
        // them and gets their "mousedown" in fp_notify.
        for (int k = 0; k < 3; ++k) {
            x->justifybuttons[k] =
                tool_box(x->palettepatcher, "@qorclass svgcolor @patching_rect %.2f %.2f %.2f %.2f @filename %s @draggable 0",
                         static_cast<double>(p.justify + 20 * k), 10.0, 20.0, 14.0, files[k]);
            if (x->justifybuttons[k]) object_attach_byptr_register(x, x->justifybuttons[k], S("box"));
        }
        if (x->stylemode) fpo_bar_addrect(x, S("textjustification"), p.justify + 1, p.justify + 58);
        fpo_justification_colours(x);
    }
    fpo_compute_spacing(x);
    // Sized before the loop with empty entries, so the vector runs parallel to colornames even
    // when a well cannot be made. The null box of such an entry is skipped elsewhere.
    x->coloreditors->assign(static_cast<size_t>(x->colorcount), palette_well{});
    t_jrgba bg{0.35, 0.35, 0.35, 1}, off{};
    jcolor_getcolor(S("formatpalette_background"), &bg, &off);
    double t = static_cast<double>(x->colorleft);
    const double step = static_cast<double>(x->colorspacing + 20);
    for (long i = 0; i < x->colorcount; ++i) {
        symbol *name = (*x->colornames)[static_cast<size_t>(i)];
        // The same slot rule as in fpo_place_wells. The separator is created even when it starts
        // hidden, because a wider palette may need it later without a rebuild.
        if (i > 0 && i == x->mappedcount) {
            x->colorseparator =
                tool_box(x->palettepatcher, "@qorclass tarv.line @patching_rect %.2f %.2f %.2f %.2f @justification 1", t, 7.0, 20.0, 20.0);
            if (x->colorseparator) jcolor_linkcolor(x->colorseparator, S("toolbar_disabled_active"), S("linecolor"));
            if (x->mappedcount < x->visiblecount) t += step;
            else fpo_hide(x->colorseparator, true);
        }
        // The first holder decides what kind of well is made: whether it edits a fill or a plain
        // colour, and whether it offers dynamic colours. The kind is stored with the box and later
        // picks the way of reading and writing.
        symbol *attr = nullptr;
        object *holder = fp_first_holder(x->targets, name, true, &attr);
        const bool fill = holder && object_attr_getfill(holder, attr);
        // Targets that disagree get a neutral preview or label from the palette patcher, and at
        // the very end "default" or the colour's own name.
        symbol *preview = fpo_colour_attrattr(x, name, "preview", S("default"));
        symbol *label = fpo_colour_attrattr(x, name, "label", name);
        object *well = tool_box(x->palettepatcher,
            "@qorclass colorwell @patching_rect %.2f %.2f %.2f %.2f @colorattrname %s @stylemapname %s @bgcolor %.2f %.2f "
            "%.2f %.2f @preview %s @captiontext %s @draggable 1 @dragrole color @isfillattr %ld @hidden %d",
            t, 7.0, 20.0, 20.0, attr->name, name->name, bg.red, bg.green, bg.blue, bg.alpha, preview->name,
            tool_quoted(label->name).c_str(), fill ? 1L : 0L, i >= x->visiblecount ? 1 : 0);
        if (well) {
            jcolor_linkcolor(well, S("formatpalette_background"), S("bgcolor"));
            object_attr_setobj(well, S("captionview"), x->followedview);
            if (holder && object_attr_dynamiccolor_supported(holder, attr))
                object_method(well, S("enabledynamiccolor"), object_attr_dynamiccolor_getname(holder, attr),
                              reinterpret_cast<void *>(object_attr_dynamiccolor_geton(holder, attr)));
            object_attach_byptr_register(x, well, S("box"));
        }
        (*x->coloreditors)[static_cast<size_t>(i)] = palette_well{well, fill};
        // Outside style mode a colour still gets a rect if its attribute names a default attribute
        // to inherit from. The limit to mapped colours applies here too.
        const bool marked = x->stylemode || (holder && object_attr_attr_getsym(holder, attr, S("defaultattr")));
        if (marked && (i < x->mappedcount || x->mappedcount == 0)) fpo_bar_addrect(x, name, t, t + 20);
        t += step;
    }
}

// Sized from the patcher's default rect, or from the view and 30 if that is empty. This is a first
// size, which formatpalette_resized fits to the view at the end of a rebuild.
void fpo_stripes_layout(t_formatpalette *x) {
    t_rect r{};
    if (x->palettepatcher) object_attr_get_rect(x->palettepatcher, S("defrect"), &r);
    x->stripes = tool_box(x->palettepatcher, "@qorclass stripey @patching_rect 0 0 %.2f %.2f @thickness 7", r.width > 0 ? r.width : fpo_view_width(x),
                          r.height > 0 ? r.height : 30.0);
    if (!x->stripes) return;
    jcolor_linkcolor(x->stripes, S("formatpalette_background"), S("bgcolor"));
    jcolor_linkcolor(x->stripes, S("formatpalette_background"), S("color"));
    jcolor_linkcolor(x->stripes, S("toolbar_enabled_off"), S("hilitecolor"));
    // Behind every control.
    object_method(x->stripes, S("sendtoback"));
}

// Removes what fpo_layout and fpo_stripes_layout built and resets the counts. The close box and
// the patcher style button are not in the list: they are made once with the patcher and live
// through each rebuild.
void fpo_free_controls(t_formatpalette *x) {
    for (palette_well &w : *x->coloreditors) fpo_delete_box(x, w.box);
    x->coloreditors->clear();
    x->colornames->clear();
    x->colorcount = x->mappedcount = x->visiblecount = 0;
    for (object **b : {&x->colorseparator, &x->stylelabel, &x->stylebutton, &x->fontnamelabel, &x->fontnamebutton,
                       &x->fontsizelabel, &x->fontsizebutton, &x->boldlabel, &x->italiclabel, &x->facebutton,
                       &x->justifybuttons[0], &x->justifybuttons[1], &x->justifybuttons[2], &x->stripes,
                       &x->inheritbar})
        fpo_delete_box(x, *b);
}

// The palette detaches from each target before the list goes, otherwise it would keep getting
// notifications from objects it no longer edits. Targets themselves are not freed here, just the
// list and the temporary atoms.
void fpo_drop_targets(t_formatpalette *x) {
    if (!x->targets) return;
    long n = 0;
    atom *objs = nullptr;
    objectlist_toatoms(x->targets, &n, &objs);
    for (long i = 0; i < n; ++i)
        if (object *o = atom_getobj(objs + i)) object_detach_byptr(x, o);
    if (objs) sysmem_freeptr(objs);
    object_free(x->targets);
    x->targets = nullptr;
}

// Copies the atoms that hold a non-null object and drops anything else, so callers can test for a
// selection with empty(). A missing view or a failed read gives an empty vector. The view's own
// array is freed after the copy.
std::vector<atom> fpo_view_objects(object *view, const char *attr) {
    std::vector<atom> out;
    long ac = 0;
    atom *av = nullptr;
    if (view && object_attr_getvalueof(view, S(attr), &ac, &av) == 0)
        for (long i = 0; i < ac; ++i)
            if (atom_gettype(av + i) == ATOM_OBJ && atom_getobj(av + i)) out.push_back(av[i]);
    if (av) sysmem_freeptr(av);
    return out;
}

}  // namespace

// --- Choosing the targets ----------------------------------------------------------------------

void formatpalette_refresh(t_formatpalette *x) {
    std::vector<atom> chosen;
    bool patcher = false;
    if (x->followedview) {
        chosen = fpo_view_objects(x->followedview, "selectedboxes");
        // When the refresh comes from the freeing of a target, the cords are passed over this one
        // time and the flag is cleared, so the next refresh considers them again.
        if (chosen.empty() && !x->targetfreed) chosen = fpo_view_objects(x->followedview, "selectedlines");
        x->targetfreed = 0;
        if (chosen.empty()) {
            object *edited = object_attr_getobj(x->followedview, S("editbox"));
            if (edited) {
                chosen.resize(1);
                atom_setobj(chosen.data(), edited);
            }
        }
        if (chosen.empty() && x->ownerpatcher) {
            chosen.resize(1);
            atom_setobj(chosen.data(), x->ownerpatcher);
            patcher = true;
        }
    }
    fpo_hide(x->patcherstylebutton, !patcher);
    fpo_send_int(x->patcherstylebutton, g_formatpalette_showpatcherstyle);
    // An unchanged selection keeps its controls, which avoids a rebuild on repeated notifications.
    // The patcher is excluded on purpose: its controls depend on the shared flag as well, so after
    // a toggle the same target needs a different result.
    if (!patcher && !chosen.empty() && x->targets &&
        objectlist_matchatomlist(x->targets, static_cast<long>(chosen.size()), chosen.data()))
        return;
    fpo_free_controls(x);
    fpo_drop_targets(x);
    // Names still waiting belonged to the old targets. If the queue element fires after this,
    // fpo_show_changes finds the list empty and returns.
    x->changedattrs->clear();
    if (chosen.empty()) return;
    std::vector<object *> objs;
    for (const atom &a : chosen) objs.push_back(atom_getobj(&a));
    x->targets = objectlist_new(static_cast<long>(objs.size()), objs.data());
    // The patcher and patch cords are registered in the "nobox" name space, other targets in
    // "box", so the attachment has to ask for the matching one.
    for (object *o : objs)
        object_attach_byptr_register(x, o, patcher || object_classname(o) == S("jpatchline") ? S("nobox") : S("box"));
    if (!patcher || g_formatpalette_showpatcherstyle) {
        // The names and counts must be in place before fpo_layout, which makes one well per name.
        // The fill functions follow the layout because they skip controls that do not exist yet.
        const palette_colours c = formatpalette_getcolors(x->targets);
        *x->colornames = c.names;
        x->colorcount = static_cast<long>(c.names.size());
        x->mappedcount = c.mappedcount;
        fpo_layout(x, patcher);
        fpo_stripes_layout(x);
        fpo_assign_colours(x);
        fpo_assign_style(x);
        fpo_assign_fontname(x);
        fpo_assign_fontsize(x);
        fpo_assign_fontface(x);
        fpo_assign_justification(x);
        fpo_give_fonttarget(x);
        ++x->rebuilds;
        // fpo_layout links the controls to the colours of an active window, so just the inactive
        // case needs a correction.
        if (!x->windowactive) formatpalette_activebackground(x, false);
        // Set before the call below, since formatpalette_resized shows or hides the patcher style
        // button according to it.
        x->patchertarget = patcher ? 1 : 0;
        formatpalette_resized(x);
    }
    x->patchertarget = patcher ? 1 : 0;
}

// Fits the existing controls to the width of the view without creating or deleting boxes. A group
// with no room is hidden and returns if the palette widens. It runs at the end of a rebuild and
// whenever the view's rect changes.
void formatpalette_resized(t_formatpalette *x) {
    const double W = fpo_view_width(x);
    fpo_place(x->closebox, W - 19, 10, 13, 13);
    fpo_place(x->stripes, 0, 0, W, fpo_view_height(x));
    fpo_place(x->inheritbar, 0, 0, W, 4);
    if (x->stylemode && x->stylelabel) {
        // The style group goes when the colours would begin to the right of the close box, which
        // means the palette is too narrow to hold it.
        const bool hidden = x->colorleft > fpo_box_x(x->closebox);
        fpo_hide(x->stylelabel, hidden);
        fpo_hide(x->stylebutton, hidden);
    }
    const long bits = x->targets ? fpo_font_bits(x) : 0;
    const font_places p = formatpalette_fontplaces(W, bits);
    // A hidden group gives its room back to the colours: the colour area
    // ends where the leftmost group still shown begins.
    x->fontleft = static_cast<long>(W - 19 - 10);
    // The last pair that passes sets the limit, so the order from justification to name matters.
    // With colorleft 160 and places 500, 450, 400 and 150, the name fails the test and fontleft
    // becomes 400.
    for (const auto &[present, at] : {std::pair<bool, long>{(bits & kHasJustification) != 0, p.justify},
                                      {(bits & kHasFontFace) != 0, p.face},
                                      {(bits & kHasFontSize) != 0, p.size},
                                      {(bits & kHasFontName) != 0, p.name}})
        if (present && at > x->colorleft) x->fontleft = at;
    // Moves one group, or hides it, by the same test that set fontleft above, so the groups and
    // the colour area agree. Each box has its own offset from the group's start and keeps its top,
    // width and height. In style mode the mark in the bar moves or goes with the group.
    auto group = [&](long at, std::initializer_list<std::pair<object *, double>> boxes, double w, symbol *rect,
                     double rw) {
        const bool shown = at > x->colorleft;
        for (const auto &[b, dx] : boxes) {
            if (!b) continue;
            fpo_hide(b, !shown);
            if (shown) {
                t_rect r{};
                jbox_get_patching_rect(reinterpret_cast<t_jbox *>(b), &r);
                fpo_place(b, at + dx, r.y, r.width, r.height);
            }
        }
        (void)w;
        if (!x->stylemode || !rect) return;
        if (shown && objectlist_anyhasattr(x->targets, rect, fp_readonly_flag())) {
            fpo_bar_addrect(x, rect, at + 1, at + rw);
            fpo_set_mark(x, rect, false);
        } else {
            fpo_bar_removerect(x, rect);
        }
    };
    if (x->fontnamelabel) group(p.name, {{x->fontnamelabel, 0}, {x->fontnamebutton, 0}}, 120, S("fontname"), 118);
    if (x->fontsizelabel) group(p.size, {{x->fontsizelabel, 0}, {x->fontsizebutton, 0}}, 50, S("fontsize"), 48);
    if (x->boldlabel)
        group(p.face, {{x->boldlabel, 0}, {x->italiclabel, 20}, {x->facebutton, 0}}, 50, S("fontface"), 48);
    if (x->justifybuttons[0])
        group(p.justify, {{x->justifybuttons[0], 0}, {x->justifybuttons[1], 20}, {x->justifybuttons[2], 40}}, 60,
              S("textjustification"), 58);
    // The row of wells is placed again just when the number that fits or their spacing has
    // changed. That is enough because colorleft is fixed by the layout and does not move with the
    // width.
    const long visible = x->visiblecount, spacing = x->colorspacing;
    fpo_compute_spacing(x);
    if (x->colorcount > 0 && (visible != x->visiblecount || spacing != x->colorspacing)) fpo_place_wells(x, true);
    fpo_hide(x->patcherstylebutton, !x->patchertarget);
    fpo_send_int(x->patcherstylebutton, g_formatpalette_showpatcherstyle);
}

// --- Writing -----------------------------------------------------------------------------------

namespace {

// The common path for values the user sets in the palette. The targets announce their change while
// formatpalette_setvalue runs, and for a colour fp_notify leaves the name in pendingmark, which is
// picked up and cleared after the call.
void fpo_write_value(t_formatpalette *x, symbol *name, bool mapped, long ac, atom *av) {
    formatpalette_setvalue(x->targets, x->palettepatcher, x->patchertarget, x->intransaction, name, mapped, ac, av);
    // A colour well's write marks its colour once, whatever number of
    // targets it changed.
    if (symbol *mark = std::exchange(x->pendingmark, nullptr)) {
        fpo_set_mark(x, mark, true);
        fpo_assign_style(x);
    }
}

// The attributes the targets changed, shown once.
void fpo_show_changes(t_formatpalette *x) {
    std::vector<symbol *> changed;
    // Swapped into a local vector first, so a name added while the controls are being filled waits
    // for the next run instead of disturbing this loop.
    changed.swap(*x->changedattrs);
    if (changed.empty() || !x->targets) return;
    bool colours = false;
    for (symbol *name : changed) {
        // Every colour is filled at most once for the lot.
        const bool colour = name != S("fontsize") && name != S("fontface") && name != S("fontname") &&
                            name != S("textjustification") && name != S("style");
        if (colour && colours) continue;
        fpo_assign_attribute(x, name);
        // A colour that is neither listed nor seen in style mode may have filled nothing, so it
        // does not stop a later colour from doing so.
        if (colour) colours = colours || fpo_is_colourname(x, name) || x->stylemode;
    }
    fpo_assign_style(x);
}

// A null name is written as the empty symbol, the same value the menu's choice of no style uses.
void fpo_write_style(t_formatpalette *x, symbol *name) {
    atom a;
    atom_setsym(&a, name ? name : S(""));
    fpo_write_value(x, S("style"), false, 1, &a);
    fpo_assign_style(x);
}

// The result points into the vector and holds until a refresh clears or reassigns it, so use it at
// once and do not store it.
palette_well *fpo_well_of(t_formatpalette *x, object *box) {
    for (palette_well &w : *x->coloreditors)
        if (w.box == box) return &w;
    return nullptr;
}

// Writes a new colour or fill from a well to the targets. The style map name is preferred, and the
// attribute name serves when there is none.
void fpo_well_changed(t_formatpalette *x, object *well, const palette_well &w, void *data) {
    symbol *attr = object_attr_getsym(well, S("colorattrname"));
    symbol *name = object_attr_getsym(well, S("stylemapname"));
    if (!name || !*name->name) name = attr;
    if (!name) return;
    // While this is set, fp_notify takes the targets' changes for the palette's own and records
    // one mark instead of queueing a refill. It has to be cleared on each way out, or later
    // outside changes would not show.
    x->settingmapped = 1;
    if (w.fill && data) {
        // The fill travels as a single object atom holding a dictionary. The dictionary belongs to
        // this function and is freed once the write has returned.
        t_dictionary *d = dictionary_new();
        fillspec_setdictionary(static_cast<t_fillspec *>(data), d);
        atom a;
        atom_setobj(&a, reinterpret_cast<object *>(d));
        fpo_write_value(x, name, true, 1, &a);
        object_free(d);
    } else {
        long ac = 0;
        atom *av = nullptr;
        // A well has to deliver all four components here, and exactly four are passed on. With
        // fewer, nothing is written.
        if (object_attr_getvalueof(well, S("color"), &ac, &av) == 0 && ac >= 4) fpo_write_value(x, name, true, 4, av);
        if (av) sysmem_freeptr(av);
    }
    x->settingmapped = 0;
}

void fpo_well_dynamic(t_formatpalette *x, object *well, symbol *dyn) {
    symbol *name = object_attr_getsym(well, S("stylemapname"));
    if (!name || !*name->name) name = object_attr_getsym(well, S("colorattrname"));
    if (!name || !dyn) return;
    const t_jrgba c = dynamiccolor_rgba_from_colorname(dyn);
    atom a[6];
    atom_setfloat(a, c.red), atom_setfloat(a + 1, c.green), atom_setfloat(a + 2, c.blue), atom_setfloat(a + 3, c.alpha);
    atom_setsym(a + 4, dyn);
    atom_setlong(a + 5, 1);
    x->settingmapped = 1;
    fpo_write_value(x, name, true, 6, a);
    x->settingmapped = 0;
}

// Runs when a mark in the bar was clicked. The bar's new value decides the direction: 0 asks the
// targets to inherit the value again, anything else does not. Then the control and the style label
// are read afresh from the targets.
void fpo_give_back(t_formatpalette *x, symbol *name) {
    if (!x->inheritbar || !name) return;
    t_atom_long state = 0;
    object_method(x->inheritbar, S("getvalue"), name, &state);
    const bool mapped = fpo_is_colourname(x, name);
    formatpalette_setinherited(x->targets, x->palettepatcher, x->patchertarget, name, mapped, state == 0);
    fpo_assign_attribute(x, name);
    fpo_assign_style(x);
}

// Deferred so that the message to the view does not run inside the close box's own "mousedown"
// notification. The callback receives the view and touches nothing of the palette.
void fpo_close_later(t_formatpalette *x) {
    if (x->followedview)
        defer_low(x->followedview,
                  as_method(+[](object *view, symbol *, short, atom *) {
                      object_method_typed(view, S("formatpalette"), 0, nullptr, nullptr);
                  }),
                  nullptr, 0, nullptr);
}

void fpo_show_caption(t_formatpalette *x) {
    if (!x->hovercaption || !x->paletteview || !x->patcherstylebutton) return;
    object_method(x->hovercaption, S("hide"));
    t_rect r{};
    jbox_get_patching_rect(reinterpret_cast<t_jbox *>(x->patcherstylebutton), &r);
    // The text names what a click would do, so it is the opposite of the current state: "Hide"
    // while the flag is set.
    const char *text = g_formatpalette_showpatcherstyle ? "Hide Patcher-Level Format" : "Show Patcher-Level Format";
    interface_caption_show(x->hovercaption, x->paletteview, r, str_tr(text), nullptr, nullptr, 1, 0, 0);
}

void fpo_hide_caption(t_formatpalette *x) {
    if (x->hovercaption) object_method(x->hovercaption, S("hide"));
}

// The old view is detached before the new one is stored, so selection changes come from one view
// at a time. The refresh then reads the new view's selection.
void fpo_switch_view(t_formatpalette *x, object *view) {
    if (x->followedview) object_detach_byptr(x, x->followedview);
    x->followedview = view;
    if (view) object_attach_byptr_register(x, view, S("nobox"));
    formatpalette_refresh(x);
}

// Called when the application's active window changes. If the palette's window is active but now
// shows another patcher view, the palette follows that view. A view that the drawer reports as its
// active one is not followed.
void fpo_window_activation(t_formatpalette *x, object *active) {
    if (!x->followedview) return;
    object *wind = static_cast<object *>(object_method(x->followedview, S("getwind")));
    if (wind && active == wind) {
        object *assoc = static_cast<object *>(object_method(wind, S("getassoc")));
        object *drawer = object_attr_getobj(x->followedview, S("drawercontroller"));
        if (assoc && assoc != x->followedview && object_classname(assoc) == S("patcherview") &&
            (!drawer || object_attr_getobj(drawer, S("activeview")) != assoc))
            fpo_switch_view(x, assoc);
    }
    const bool now = wind && active == wind;
    // Acts on a change of state alone, which avoids relinking the colours each time some other
    // window comes to the front.
    if (now != (x->windowactive != 0)) formatpalette_activebackground(x, now);
}

// --- Messages ----------------------------------------------------------------------------------

t_qor_err fp_notify(t_formatpalette *x, symbol *, symbol *msg, void *sender, void *data) {
    auto *from = static_cast<object *>(sender);
    if (msg == S("free")) {
        // The boxes go with their patcher, so their pointers are cleared before the palette frees
        // itself; fp_free would otherwise try to delete them again. Nothing of x may be used after
        // object_free, hence the immediate return.
        if (from == x->palettepatcher) {
            x->palettepatcher = nullptr;
            x->paletteview = nullptr;
            for (palette_well &w : *x->coloreditors) w.box = nullptr;
            for (object **b : {&x->colorseparator, &x->stylelabel, &x->stylebutton, &x->fontnamelabel,
                               &x->fontnamebutton, &x->fontsizelabel, &x->fontsizebutton, &x->boldlabel,
                               &x->italiclabel, &x->facebutton, &x->justifybuttons[0], &x->justifybuttons[1],
                               &x->justifybuttons[2], &x->stripes, &x->inheritbar, &x->closebox,
                               &x->patcherstylebutton})
                *b = nullptr;
            object_free(&x->ob);
            return 0;
        }
        // The view and its patcher are given up together when either goes. A later refresh then
        // finds no view and chooses no targets.
        if (from && (from == x->followedview || from == x->ownerpatcher)) {
            if (x->followedview) object_detach_byptr(x, x->followedview);
            if (x->ownerpatcher && x->ownerpatcher != from) object_detach_byptr(x, x->ownerpatcher);
            x->followedview = nullptr;
            x->ownerpatcher = nullptr;
            return 0;
        }
        if (from && from == x->hovercaption) {
            x->hovercaption = nullptr;
            return 0;
        }
        if (from && from == x->paletteview) {
            x->paletteview = nullptr;
            return 0;
        }
        if (from && x->targets && objectlist_contains(x->targets, from)) {
            // Taken out of the list before the refresh, so that fpo_drop_targets does not go back
            // to the freed object to detach from it. The flag makes that refresh pass over
            // selected cords.
            objectlist_remove(x->targets, from);
            x->targetfreed = 1;
            formatpalette_refresh(x);
        }
        return 0;
    }
    if (msg == S("attr_modified")) {
        symbol *name = data ? static_cast<symbol *>(object_method(data, S("getname"))) : nullptr;
        if (!name) return 0;
        // The palette's own view matters for its size alone; a new rect leads to a new arrangement
        // of the controls.
        if (from == x->paletteview) {
            if (name == S("rect")) formatpalette_resized(x);
            return 0;
        }
        // The application object is reached through the binding of its symbol. It tells which
        // window is active, and that drives the active or inactive look.
        if (from == static_cast<object *>(S("qor")->binding) && name == S("activewindow")) {
            fpo_window_activation(x, object_attr_getobj(from, S("activewindow")));
            return 0;
        }
        if (from && from == x->followedview) {
            // The selection may change many times during a drag, so these changes are ignored
            // until "enddrag", which makes up for them with one refresh.
            if ((name == S("selectedboxes") || name == S("selectedlines") || name == S("editbox")) && !x->ownerdragging)
                formatpalette_refresh(x);
            return 0;
        }
        // Moving or resizing a target alters nothing the palette shows, so the two rect attributes
        // are left out.
        if (from && x->targets && objectlist_contains(x->targets, from) && name != S("patching_rect") &&
            name != S("presentation_rect")) {
            if (x->settingmapped) {
                symbol *mark = name;
                // The bar knows a colour by its style map name, so the target's attribute name is
                // translated when the mapped name is one of the wells. Several changed targets
                // overwrite the same field, leaving one mark to set.
                if (x->stylemode)
                    if (symbol *m = object_attr_stylemapname(from, name); m && fpo_is_colourname(x, m)) mark = m;
                x->pendingmark = mark;
            } else {
                // A name waits in the list once, however many targets report it, and the queue
                // element gathers the reports into one run of fpo_show_changes. Text attributes
                // written by the palette come this way too, since they do not set settingmapped.
                if (std::find(x->changedattrs->begin(), x->changedattrs->end(), name) == x->changedattrs->end())
                    x->changedattrs->push_back(name);
                if (x->changedqueue) qelem_set(x->changedqueue);
            }
        }
        return 0;
    }
    if (from && from == x->followedview) {
        if (msg == S("startdrag")) x->ownerdragging = 1;
        if (msg == S("enddrag")) {
            x->ownerdragging = 0;
            formatpalette_refresh(x);
        }
        return 0;
    }
    if (msg == S("mousedown")) {
        if (from && from == x->closebox) {
            fpo_close_later(x);
        } else if (from && from == x->patcherstylebutton) {
            g_formatpalette_showpatcherstyle = !g_formatpalette_showpatcherstyle;
            fpo_hide_caption(x);
            fpo_hide(x->patcherstylebutton, false);
            fpo_send_int(x->patcherstylebutton, g_formatpalette_showpatcherstyle);
            // With the patcher as target formatpalette_refresh does not take its early return, so
            // this builds or removes the controls according to the new flag.
            formatpalette_refresh(x);
        } else {
            for (long k = 0; k < 3; ++k)
                if (from && from == x->justifybuttons[k]) {
                    atom a;
                    atom_setlong(&a, k);
                    fpo_write_value(x, S("textjustification"), false, 1, &a);
                }
        }
        return 0;
    }
    if (palette_well *w = from ? fpo_well_of(x, from) : nullptr) {
        if (msg == S("colorchange")) {
            fpo_well_changed(x, from, *w, data);
        } else if (msg == S("colorchange_dynamic")) {
            fpo_well_dynamic(x, from, static_cast<symbol *>(data));
        } else if (msg == S("colorwell_begintransaction")) {
            // Between begin and end the flag tells formatpalette_setvalue that a transaction is
            // already open. The writes made while a colour is being dragged in the well thus
            // belong to one undo step.
            x->intransaction = 1;
            if (object *c = formatpalette_controller(x->targets, x->palettepatcher, x->patchertarget))
                jpatchercontroller_begintransaction_localized(c, S("attrchange"));
        } else if (msg == S("colorwell_endtransaction")) {
            x->intransaction = 0;
            if (object *c = formatpalette_controller(x->targets, x->palettepatcher, x->patchertarget))
                jpatchercontroller_endtransaction(c);
        }
        return 0;
    }
    if (msg == S("rectbar_modified") && from && from == x->inheritbar) {
        fpo_give_back(x, static_cast<symbol *>(data));
        return 0;
    }
    if (msg == S("attr_setdisabled") && data) {
        symbol *name = static_cast<symbol *>(object_method(data, S("getname")));
        // The sender reports its own attribute name, so the comparison is with the well's
        // attribute name and not its style map name.
        for (palette_well &w : *x->coloreditors)
            if (w.box && object_attr_getsym(w.box, S("colorattrname")) == name)
                object_attr_setlong(w.box, S("disabled"), from ? object_attr_getdisabled(from, name) : 0);
    }
    return 0;
}

// The click areas: menus and the face toggles. They call with the point
// itself (box coordinates of the area), not a pointer to it.
void fp_mousedown(t_formatpalette *x, object *area, object *view, t_pt pt, long modifiers) {
    if (!area || !x->targets) return;
    auto popup_below = [&](t_jpopupmenu *menu, object *box) -> long {
        t_rect r{};
        jbox_get_patching_rect(reinterpret_cast<t_jbox *>(box), &r);
        long sx = 0, sy = 0;
        // Menus want screen positions, so the area's corner is converted from the canvas of the
        // view that was clicked, or of the palette's view if none was given.
        patcherview_canvas_to_screen(view ? view : x->paletteview, r.x, r.y, &sx, &sy);
        return jpopupmenu_popup_belowrect(menu, t_rect{static_cast<double>(sx), static_cast<double>(sy), r.width, r.height}, 0);
    };
    // Turns the rows into a menu. Rows go to the menu held in into, which points to the submenu
    // between its begin and end rows and then back to the main menu. A submenu's title is kept
    // until its end row attaches it, so this handles one level of nesting.
    auto build = [&](const palette_menu &rows) {
        t_jpopupmenu *menu = jpopupmenu_create();
        jpopupmenu_setstandardstyle(menu, 1, 0, 0);
        t_jpopupmenu *into = menu;
        std::string subtitle;
        for (const palette_menu_row &r : rows) {
            switch (r.kind) {
            case palette_menu_row::separator: jpopupmenu_addseparator(into); break;
            case palette_menu_row::header: jpopupmenu_addheader(into, r.text.c_str()); break;
            case palette_menu_row::submenu_begin:
                into = jpopupmenu_create();
                jpopupmenu_setstandardstyle(into, 1, 0, 0);
                subtitle = r.text;
                break;
            case palette_menu_row::submenu_end:
                jpopupmenu_addsubmenu_owned(menu, subtitle.c_str(), into, 0);
                into = menu;
                break;
            case palette_menu_row::deletable:
                if (t_deleteableitem *item = deleteableitem_new(&x->ob, r.text.c_str(), r.id, r.checked, r.data)) {
                    // The palette keeps the drawn items itself, because they have to exist as long
                    // as the menu is open and be freed after it.
                    x->menuitems->push_back(&item->ob);
                    jpopupmenu_addownerdrawitem(into, r.id, &item->ob);
                }
                break;
            default:
                jpopupmenu_additem(into, r.id, r.text.c_str(), nullptr, r.checked, r.disabled, nullptr);
            }
        }
        return menu;
    };
    auto free_items = [x] {
        for (object *o : *x->menuitems) object_free(o);
        x->menuitems->clear();
    };
    if (area == x->stylebutton) {
        const palette_menu rows = formatpalette_stylemenu(x->targets, (modifiers & 8) != 0);
        if (rows.empty()) return;
        // Clears items left over and forgets an earlier deletion before the menu opens, so that
        // what is found afterwards belongs to this popup.
        free_items();
        x->deletedstyle = nullptr;
        t_jpopupmenu *menu = build(rows);
        long sx = 0, sy = 0;
        patcherview_canvas_to_screen(view ? view : x->paletteview, x->patchertarget ? 28 : 8, 7, &sx, &sy);
        const long id =
            jpopupmenu_popup_belowrect(menu, t_rect{static_cast<double>(sx), static_cast<double>(sy), 140, 20}, 0);
        // The menu goes before the items it draws.
        jpopupmenu_destroy(menu);
        free_items();
        // fp_itemdeleted may have stored a name while the menu was open. The popup's id then does
        // not select a style; it just tells which table the style is in, with 3000 and above
        // meaning the library.
        if (x->deletedstyle) {
            symbol *gone = std::exchange(x->deletedstyle, nullptr);
            formatpalette_removestyle(x, gone, id >= 3000);
            return;
        }
        formatpalette_stylemenu_choose(x, id);
    } else if (area == x->fontnamebutton) {
        object *first = fpo_first_with(x, "fontname");
        // Both lists are taken once and given to the menu and to the choice, because the ids are
        // positions in them. A second reading could return another order.
        const std::vector<symbol *> recent = qor::editor::fonts::fontpanel_recent_names(
            first && object_attr_getlong(first, S("fontpanel_isfixedwidth")));
        const std::vector<symbol *> favorites = qor::editor::fonts::fontpanel_favorite_names();
        const palette_menu rows = formatpalette_fontnamemenu(x->targets, recent, favorites);
        if (rows.empty()) return;
        t_jpopupmenu *menu = build(rows);
        const long id = popup_below(menu, area);
        jpopupmenu_destroy(menu);
        formatpalette_fontnamemenu_choose(x, id, recent, favorites);
    } else if (area == x->fontsizebutton) {
        const palette_menu rows = formatpalette_fontsizemenu(x->targets);
        if (rows.empty()) return;
        t_jpopupmenu *menu = build(rows);
        const long id = popup_below(menu, area);
        jpopupmenu_destroy(menu);
        formatpalette_fontsizemenu_choose(x, id);
    } else if (area == x->facebutton) {
        object *first = fpo_first_with(x, "fontface");
        if (!first) return;
        atom a;
        // The new face is worked out from the first target's bits and the click position, then
        // written to the targets as a whole value, so a mixed selection ends up alike.
        atom_setlong(&a, formatpalette_toggleface(object_attr_getlong(first, S("fontface")), pt.x));
        fpo_write_value(x, S("fontface"), false, 1, &a);
    }
}

void fp_mouseup(t_formatpalette *, object *, object *, t_pt, long) {}

// Each result is optional, and the atoms are filled in just when both the count and the array are
// asked for. The array is allocated by objectlist_toatoms and is the caller's to free.
void fp_getfonttarget(t_formatpalette *x, long *count, atom **objs, object **view) {
    if (count) *count = 0;
    if (objs) *objs = nullptr;
    if (x->targets && count && objs) objectlist_toatoms(x->targets, count, objs);
    if (view) *view = x->followedview;
}

t_atom_long fp_istarget(t_formatpalette *x, object *o) {
    return x->targets && o && objectlist_contains(x->targets, o) ? 1 : 0;
}

// The targets hold their style by name, so formatpalette_renamestyle brings them up to date, and
// the label is redrawn if it reports a change.
void fp_stylerenamed(t_formatpalette *x, symbol *name) {
    if (!name || !*name->name) return;
    if (formatpalette_renamestyle(x->targets, name)) fpo_assign_style(x);
}

void fp_boxmouseenter(t_formatpalette *x, object *box, object *) {
    if (box && box == x->patcherstylebutton) fpo_show_caption(x);
}

void fp_boxmouseleave(t_formatpalette *x, object *box, object *) {
    if (box && box == x->patcherstylebutton) fpo_hide_caption(x);
}

// Arrives while the style menu is still open, so it just stores the name. fp_mousedown removes the
// style once the menu has closed.
void fp_itemdeleted(t_formatpalette *x, long, symbol *, symbol *style) { x->deletedstyle = style; }

// Exists for its side effect. fp_new links this attribute to a theme colour, so a new colour there
// calls this setter, which sends the patcher style button its remaps again. The button may still
// be missing, and fpo_send_remap allows for that.
t_qor_err fp_dummycolor_set(t_formatpalette *x, object *, long ac, atom *av) {
    for (long k = 0; k < 4 && k < ac; ++k) x->dummycolor[k] = atom_getfloat(av + k);
    fpo_patcherstyle_colours(x);
    return 0;
}

void *fp_new() {
    if (!fpo_g_palette_class) return nullptr;
    auto *x = static_cast<t_formatpalette *>(object_alloc(fpo_g_palette_class));
    if (!x) return nullptr;
    // Clears everything behind the object header, which object_alloc has already set up. It has to
    // come before the assignments below, and the rest of the code relies on unset pointers being
    // null.
    std::memset(reinterpret_cast<char *>(x) + sizeof(object), 0, sizeof(t_formatpalette) - sizeof(object));
    x->colornames = new std::vector<symbol *>;
    x->coloreditors = new std::vector<palette_well>;
    x->menuitems = new std::vector<object *>;
    x->changedattrs = new std::vector<symbol *>;
    // Setting the element repeatedly before it runs leads to one call, which is how many changes
    // to the targets become one redraw.
    x->changedqueue = qelem_new(x, as_method(+[](t_formatpalette *p) { fpo_show_changes(p); }));
    // A new palette counts as active, so its first controls keep the colours the layout gave them
    // until a window change says otherwise.
    x->windowactive = 1;
    object_register(S("nobox"), symbol_unique(), x);
    x->hovercaption = static_cast<object *>(object_new(S("nobox"), S("caption")));
    if (x->hovercaption) object_attach_byptr_register(x, x->hovercaption, S("nobox"));
    jcolor_linkcolor(&x->ob, S("toolbar_enabled_on"), S("dummycolor"));
    return x;
}

// Also runs for a palette that was only partly built, so each member is tested before use. The
// controls go while their patcher still exists, and the vectors go near the end because the steps
// before them read them.
void fp_free(t_formatpalette *x) {
    jcolor_linkcolor(&x->ob, S("toolbar_enabled_on"), nullptr);
    if (x->openrenamer) {
        object_free(x->openrenamer);
        x->openrenamer = nullptr;
    }
    fpo_free_controls(x);
    if (x->followedview) object_detach_byptr(x, x->followedview);
    if (x->ownerpatcher) object_detach_byptr(x, x->ownerpatcher);
    x->followedview = nullptr;
    x->ownerpatcher = nullptr;
    fpo_drop_targets(x);
    if (x->hovercaption) {
        object_detach_byptr(x, x->hovercaption);
        object_free(x->hovercaption);
        x->hovercaption = nullptr;
    }
    for (object *o : *x->menuitems) object_free(o);
    if (object *p = x->palettepatcher) {
        // Cleared and detached before it is freed, so the patcher's "free" does not come back to
        // fp_notify and start a second free of this object.
        x->palettepatcher = nullptr;
        object_detach_byptr(x, p);
        object_free(p);
    }
    if (object *qor = static_cast<object *>(S("qor")->binding)) object_detach_byptr(x, qor);
    // Freed before the list of changed names, which a pending call would still read.
    if (x->changedqueue) qelem_free(x->changedqueue);
    x->changedqueue = nullptr;
    delete x->colornames;
    delete x->coloreditors;
    delete x->menuitems;
    delete x->changedattrs;
    object_unregister(x);
}

// --- Construction --------------------------------------------------------------------------------

void fpo_construct_patcher(t_formatpalette *x, object *ownerview) {
    t_rect r{};
    patcherview_get_rect(ownerview, &r);
    long sx = 0, sy = 0;
    patcherview_canvas_to_screen(ownerview, 0, 0, &sx, &sy);
    // The palette is inset by 3 on both sides and at least 60 wide. An owner 400 wide gives 394;
    // one 50 wide would give 44 and gets 60.
    const double width = std::max(60.0, r.width - 6);
    t_dictionary *d = dictionary_sprintf("@defrect %.6f %.6f %.6f %.6f @title %s @presentation 0 @toolbarvisible 0 @noedit 1",
                                         static_cast<double>(sx + 3), static_cast<double>(sy + 3), width, 30.0,
                                         tool_quoted(str_tr("Palette")).c_str());
    if (!d) return;
    x->palettepatcher = tool_patcher_new(d);
    object_free(d);
    if (!x->palettepatcher) return;
    object_attach_byptr_register(x, x->palettepatcher, S("nobox"));
    jcolor_linkcolor(x->palettepatcher, S("formatpalette_background"), S("locked_bgcolor"));
    jpatcher_addboxlistener(x->palettepatcher, &x->ob);
    atom args[2];
    atom_setobj(args, x->palettepatcher);
    atom_setsym(args + 1, S(""));
    x->paletteview = static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 2, args));
    if (x->paletteview) {
        // The link back from the view to its palette, which formatpalette_ofview reads.
        object_attr_setobj(x->paletteview, S("owner"), &x->ob);
        object_attach_byptr_register(x, x->paletteview, S("nobox"));
        t_rect vr{0, 0, width, 30};
        // The palette is already attached to the view, so this change can reach
        // formatpalette_resized before any control exists. The placing functions accept null boxes
        // for that case.
        object_attr_set_rect(x->paletteview, S("rect"), &vr);
    }
    if (object *qor = static_cast<object *>(S("qor")->binding)) object_attach_byptr_register(x, qor, S("nobox"));
    x->closebox = tool_box(x->palettepatcher, "@qorclass closebutton @patching_rect %.2f %.2f %.2f %.2f", width - 19, 10.0, 13.0, 13.0);
    if (x->closebox) object_attach_byptr_register(x, x->closebox, S("box"));
    x->patcherstylebutton =
        tool_box(x->palettepatcher, "@qorclass svgcolor @patching_rect %.2f %.2f %.2f %.2f @filename patcherstyle.svg @togglemode 0 @draggable 0",
                 8.0, 9.0, 15.0, 15.0);
    if (x->patcherstylebutton) {
        object_attach_byptr_register(x, x->patcherstylebutton, S("box"));
        fpo_patcherstyle_colours(x);
        fpo_send_int(x->patcherstylebutton, g_formatpalette_showpatcherstyle);
    }
}

}  // namespace

// The id encodes the choice: small numbers are commands, and the ranges from 9, 1000, 2000 and
// 3000 are positions in sorted lists of style names. With factory names c, a and b, id 1001 is
// position 1 after sorting and so picks b.
void formatpalette_stylemenu_choose(t_formatpalette *x, long id) {
    if (!x->targets || id <= 0) return;
    // Dealt with before looking for a style target, as it concerns the patcher's styles and not
    // those of the selection.
    if (id == 8) {
        if (x->ownerpatcher) style_removeunused(x->ownerpatcher, 0);
        return;
    }
    object *first = fpo_first_with(x, "style");
    if (!first) return;
    symbol *name = object_attr_getsym(first, S("style"));
    if (!name) name = S("");
    // Copies the names, frees the array and sorts by spelling, so the position does not depend on
    // the table's own order. A position outside the list gives null and the choice is dropped.
    auto nth = [](void (*get)(long *, symbol ***), long k) -> symbol * {
        long n = 0;
        symbol **names = nullptr;
        get(&n, &names);
        std::vector<symbol *> v(names, names + (names ? n : 0));
        if (names) sysmem_freeptr(names);
        std::sort(v.begin(), v.end(), [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
        return k >= 0 && k < static_cast<long>(v.size()) ? v[static_cast<size_t>(k)] : nullptr;
    };
    auto nth_of = [](object *context, long k) -> symbol * {
        long n = 0;
        symbol **names = nullptr;
        style_getnames(context, &n, &names);
        std::vector<symbol *> v(names, names + (names ? n : 0));
        if (names) sysmem_freeptr(names);
        std::sort(v.begin(), v.end(), [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
        return k >= 0 && k < static_cast<long>(v.size()) ? v[static_cast<size_t>(k)] : nullptr;
    };
    long n = 0;
    atom *objs = nullptr;
    objectlist_toatoms(x->targets, &n, &objs);
    std::vector<object *> all;
    for (long i = 0; i < n; ++i) all.push_back(atom_getobj(objs + i));
    if (objs) sysmem_freeptr(objs);
    if (id == 1) {
        // The targets' present look becomes a new style under an unused name. The label is brought
        // up to date before the renamer opens, so the user starts from the name just made.
        symbol *fresh = style_makeuniquename(first, formatpalette_ismultiselection(x->targets) ? 1 : 0);
        style_define(static_cast<long>(all.size()), all.data(), fresh);
        fpo_assign_style(x);
        formatpalette_openrenamer(x, false);
        return;
    }
    if (id == 2) style_define(static_cast<long>(all.size()), all.data(), name);
    else if (id == 3) fpo_write_style(x, name);
    else if (id == 4) return formatpalette_openrenamer(x, true);
    else if (id == 5) fpo_write_style(x, S(""));
    else if (id == 6) style_addtolibrary(x->followedview, first, name);
    else if (id >= 1000 && id < 2000) {
        if (symbol *s = nth(style_getfactorynames, id - 1000)) fpo_write_style(x, s);
    } else if (id >= 2000 && id < 3000) {
        if (symbol *s = nth(style_getfactorygreenroomnames, id - 2000)) fpo_write_style(x, s);
    } else if (id >= 3000) {
        // A null context stands for the library. The style is merged into the target's context
        // first, and the name written is the one style_merge leaves in merged, which need not be
        // the name that was picked.
        if (symbol *s = nth_of(nullptr, id - 3000)) {
            symbol *merged = s;
            style_merge(first, &merged);
            fpo_write_style(x, merged);
        }
    } else if (id >= 9 && id < 1000) {
        if (symbol *s = nth_of(first, id - 9)) fpo_write_style(x, s);
    }
    fpo_assign_style(x);
}

// Removes a style from the library or from the owner patcher. Only the first target's style is
// compared with the name before it is given up.
void formatpalette_removestyle(t_formatpalette *x, symbol *name, bool library) {
    if (!name) return;
    // A target using the style lets it go first (one undoable step).
    object *first = fpo_first_with(x, "style");
    if (first && object_attr_getsym(first, S("style")) == name) fpo_write_style(x, S(""));
    // Taken out of its table, the style is no one's: it is freed here.
    object *context = library ? nullptr : x->ownerpatcher;
    // Looked up before the removal, since the name no longer leads to the object afterwards. It is
    // freed just when a second lookup shows that the table has let go of it.
    object *removed = style_lookup(context, name);
    if (library) style_remove(nullptr, name, 1);
    else style_remove(context, name, 0);
    if (removed && style_lookup(context, name) != removed) style_free(removed);
    fpo_assign_style(x);
}

// Both vectors must be the ones the menu was built from. Id 4 picks recent[2] and id 1003 picks
// favorites[3]; an id beyond the end of its list does nothing.
void formatpalette_fontnamemenu_choose(t_formatpalette *x, long id, const std::vector<symbol *> &recent,
                                       const std::vector<symbol *> &favorites) {
    if (!x->targets || id <= 0) return;
    object *first = fpo_first_with(x, "fontname");
    if (!first) return;
    auto write_font = [x](symbol *font) {
        atom a;
        atom_setsym(&a, font);
        fpo_write_value(x, S("fontname"), false, 1, &a);
    };
    if (id == 1) {
        if (object *panel = qor::editor::fonts::fontpanel_getinstance()) {
            // The panel gets the targets before it is shown, so it does not open on an earlier
            // selection.
            fpo_give_fonttarget(x);
            object_method(panel, S("show"));
        }
    } else if (id >= 2 && id < 1000 && id - 2 < static_cast<long>(recent.size())) {
        write_font(recent[static_cast<size_t>(id - 2)]);
    } else if (id >= 1000 && id < 2000 && id - 1000 < static_cast<long>(favorites.size())) {
        write_font(favorites[static_cast<size_t>(id - 1000)]);
    } else if (id == 2000) {
        if (symbol *current = object_attr_getsym(first, S("fontname"))) fontpanel_addfavorite(current);
    }
}

// The ids count from 1, so id 3 takes the size at index 2 of the attribute's list of values. The
// list is read again here, and an id past its end writes nothing.
void formatpalette_fontsizemenu_choose(t_formatpalette *x, long id) {
    if (!x->targets || id <= 0) return;
    object *first = fpo_first_with(x, "fontsize");
    if (!first) return;
    long n = 0;
    atom *sizes = nullptr;
    qor::editor::inspector::object_attr_getenumvals(first, S("fontsize"), &n, &sizes);
    if (sizes && id - 1 < n) {
        atom a;
        atom_setfloat(&a, atom_getfloat(sizes + id - 1));
        fpo_write_value(x, S("fontsize"), false, 1, &a);
    }
    if (sizes) sysmem_freeptr(sizes);
}

// Registers the class once; later calls return at the first test. The method names are the
// messages other objects send, so they must match those senders to the letter.
void formatpalette_initclass() {
    if (fpo_g_palette_class) return;
    qorclass *c = class_new("formatpalette", as_method(fp_new), as_method(fp_free), sizeof(t_formatpalette), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(fp_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fp_mousedown), "clickscreen_mousedown", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fp_mouseup), "clickscreen_mouseup", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fp_getfonttarget), "getfonttarget", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fp_istarget), "istarget", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fp_stylerenamed), "stylerenamed", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fp_boxmouseenter), "boxmouseenter", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fp_boxmouseleave), "boxmouseleave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fp_itemdeleted), "itemdeleted", ARG_DIRECT, 0);
    object *attr = attr_offset_array_new("dummycolor", S("float64"), 4, 0, nullptr, as_method(fp_dummycolor_set),
                                         0, offsetof(t_formatpalette, dummycolor));
    class_addattr(c, attr);
    class_attr_addattr_parse(c, "dummycolor", "paint", S("long"), 0, "1");
    class_register(S("nobox"), c);
    // Stored last, so fp_new refuses to work until the registration is complete.
    fpo_g_palette_class = c;
    struct binding {
        const char *name;
        void *fn;
    };
    // Publishes these through symbol bindings, so they can be reached by name. The last entry is
    // the address of the flag and not of a function, and must be read as such.
    const binding bindings[] = {
        {"formatpalette_ofview", reinterpret_cast<void *>(&formatpalette_ofview)},
        {"formatpalette_stylemenu_choose", reinterpret_cast<void *>(&formatpalette_stylemenu_choose)},
        {"formatpalette_fontsizemenu_choose", reinterpret_cast<void *>(&formatpalette_fontsizemenu_choose)},
        {"formatpalette_openrenamer", reinterpret_cast<void *>(&formatpalette_openrenamer)},
        {"formatpalette_removestyle", reinterpret_cast<void *>(&formatpalette_removestyle)},
        {"formatpalette_refresh", reinterpret_cast<void *>(&formatpalette_refresh)},
        {"formatpalette_showpatcherstyle", &g_formatpalette_showpatcherstyle},
    };
    for (const binding &b : bindings) S(b.name)->binding = b.fn;
    deleteableitem_initclass();
    formatpalette_renamer_initclass();
}

// The class name of the owner is checked before the cast, because a patcher view may be owned by
// some other kind of object or by none. Such views give null.
t_formatpalette *formatpalette_ofview(object *paletteview) {
    if (!paletteview) return nullptr;
    object *owner = object_attr_getobj(paletteview, S("owner"));
    return owner && object_classname(owner) == S("formatpalette") ? reinterpret_cast<t_formatpalette *>(owner)
                                                                   : nullptr;
}

// Creates a palette for a view and returns the palette's own view, not the palette;
// formatpalette_ofview leads from one to the other. Null is returned when the class, the object or
// its view cannot be made.
object *formatpalette_createview(object *ownerview) {
    formatpalette_initclass();
    if (!ownerview || !fpo_g_palette_class) return nullptr;
    auto *x = static_cast<t_formatpalette *>(object_new(S("nobox"), S("formatpalette")));
    if (!x) return nullptr;
    // The view and its patcher are set before the first refresh, which reads the selection from
    // one and falls back to the other.
    x->followedview = ownerview;
    object_attach_byptr_register(x, ownerview, S("nobox"));
    x->ownerpatcher = patcherview_get_patcher(ownerview);
    if (x->ownerpatcher) object_attach_byptr_register(x, x->ownerpatcher, S("nobox"));
    fpo_construct_patcher(x, ownerview);
    if (!x->paletteview) {
        // fp_free copes with the half-built palette and detaches it from the owner view and
        // patcher.
        object_free(&x->ob);
        return nullptr;
    }
    formatpalette_refresh(x);
    // Shown last, so the view appears with its controls already in place.
    object_attr_setlong(x->paletteview, S("visible"), 1);
    return x->paletteview;
}

}  // namespace qor::editor::colours
