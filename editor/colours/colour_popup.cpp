// The colour picker popup: see colour_popup.h. The popup is a locked
// patcher of boxes in a popup holder under its owner; each box is made by
// class name, and a box whose class is not there stays null and is left
// alone by every update.
#include "editor/colours/colour_popup.h"
#include "editor/colours/tool_patcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/colours/colour_data.h"
#include "editor/colours/colour_tools.h"
#include "editor/colours/dynamic_palette.h"
#include "editor/editing/clipboard.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;
using qor::editing::CLIP_JSON;
using qor::editing::CLIP_TEXT;

namespace qor::editor::colours {

namespace {

// The bytes are the UTF-8 form of U+25BE, a small down-pointing triangle. The two leading spaces
// set it off from the word before it, and a caller that adds a space of its own ends up with
// three.
const char *const kDownArrow = "  \xE2\x96\xBE";


// Null until colorpopup_initclass has registered the class; popup_new returns null while it is.
qorclass *g_popup_class = nullptr;
// The popup shown last. popup_show frees a different popup found here before going on, and
// popup_free clears the pointer when it frees that same popup, so no freed popup is left behind in
// it.
t_colorpopup *g_shown = nullptr;

// Opaque black is the starting value, so that is what a popup without an owner gets.
t_jrgba owner_colour(t_colorpopup *x, const char *name) {
    t_jrgba c{0, 0, 0, 1};
    if (x->owner) object_attr_getjrgba(x->owner, S(name), &c);
    return c;
}

// The colour the controls edit now, or null while the gradient itself is
// edited.
t_jrgba *current(t_colorpopup *x) {
    // A plain fill has one colour whatever editing holds. With a gradient, editing 0 and 1 pick
    // the two end colours and any other value gives null, so callers must test the result. The
    // pointer leads into x itself, not to a copy.
    if (!x->filltype) return &x->colour;
    if (x->editing == 0) return &x->colour1;
    if (x->editing == 1) return &x->colour2;
    return nullptr;
}

// --- Boxes -----------------------------------------------------------------------------------------


void hide(object *box, bool hidden) {
    if (box) jbox_set_hidden(reinterpret_cast<t_jbox *>(box), hidden ? 1 : 0);
}

// The text travels as one symbol, so a text with spaces such as "Color Fill" stays a single
// argument.
void set_text(object *label, const std::string &text) {
    if (!label) return;
    atom a;
    atom_setsym(&a, S(text.c_str()));
    object_method_typed(label, S("set"), 1, &a, nullptr);
}

void send_long(object *box, const char *msg, long v) {
    if (!box) return;
    atom a;
    atom_setlong(&a, v);
    object_method_typed(box, S(msg), 1, &a, nullptr);
}

void send_float(object *box, const char *msg, double v) {
    if (!box) return;
    atom a;
    atom_setfloat(&a, v);
    object_method_typed(box, S(msg), 1, &a, nullptr);
}

// The order is red, green, blue, alpha. The test for null also covers updatecolor, which passes
// the owner without checking it.
void set_colour_attr(object *o, const char *name, const t_jrgba &c) {
    if (!o) return;
    const double v[4] = {c.red, c.green, c.blue, c.alpha};
    object_attr_setdouble_array(o, S(name), 4, v);
}

// A non-zero result from the lookup counts as a failure and gives opaque mid grey, so callers need
// no check of their own.
void theme(const char *name, t_jrgba *c) {
    t_jrgba off{0, 0, 0, 0};
    if (jcolor_getcolor(S(name), c, &off) != 0) *c = t_jrgba{0.5, 0.5, 0.5, 1};
}

std::string percent_text(double alpha) { return std::to_string(colorpopup_percent(alpha)) + "%"; }

// The 11 atoms describing a colour for the colour boxes.
void colourinfo(t_colorpopup *x, const t_jrgba &c, atom *av) {
    const double v[4] = {c.red, c.green, c.blue, c.alpha};
    for (int i = 0; i < 4; ++i) {
        atom_setfloat(av + i, v[i]);
        // The same colour fills atoms 0 to 3 and 4 to 7: at i = 1 the green part lands in atoms 1
        // and 5.
        atom_setfloat(av + 4 + i, v[i]);
    }
    // The transform chosen in the variations box goes along with every colour sent. Without that
    // box, or when it names none, the fallback is "mix with black", the text make_boxes gives the
    // label at the start.
    symbol *transform = x->variations ? object_attr_getsym(x->variations, S("transform")) : nullptr;
    atom_setsym(av + 8, transform ? transform : S("mix with black"));
    atom_setlong(av + 9, 0);
    atom_setfloat(av + 10, 0.0);
}

void send_colourinfo(t_colorpopup *x, object *box, const t_jrgba &c) {
    if (!box) return;
    atom info[11];
    colourinfo(x, c, info);
    object_method_typed(box, S("colorinfo"), 11, info, nullptr);
}

// Recolours an svgcolor box: black to the first colour, white to the
// second when given.
void remap(object *button, const t_jrgba &black_to, const t_jrgba *white_to) {
    if (!button) return;
    object_method_typed(button, S("clear"), 0, nullptr, nullptr);
    // Each pair is eight floats, the colour to replace and then its replacement. Opaque black
    // turned to opaque red goes out as 0 0 0 1 1 0 0 1.
    auto send = [button](const t_jrgba &from, const t_jrgba &to) {
        atom a[8];
        const double v[8] = {from.red, from.green, from.blue, from.alpha, to.red, to.green, to.blue, to.alpha};
        for (int i = 0; i < 8; ++i) atom_setfloat(a + i, v[i]);
        object_method_typed(button, S("remap_off"), 8, a, nullptr);
    };
    send({0, 0, 0, 1}, black_to);
    if (white_to) send({1, 1, 1, 1}, *white_to);
}

// Hands the owner a pointer to the colour being edited, inside x and not a copy. show is 1 for a
// click on the colour button and 0 when the popup opens or a gradient end is picked. While the
// gradient itself is edited there is no such colour and nothing is sent.
void picker(t_colorpopup *x, long show) {
    t_jrgba *c = current(x);
    if (x->owner && c) object_method(x->owner, S("picker"), reinterpret_cast<void *>(show), c);
}

// --- Showing the state -----------------------------------------------------------------------------

void show_opacity(t_colorpopup *x, double alpha) {
    // Slider and label both go through colorpopup_percent, so they cannot show different numbers.
    send_long(x->opacityslider, "set", colorpopup_percent(alpha));
    set_text(x->opacityvalue, percent_text(alpha));
}

// Pushes the current colour out to the boxes without taking their answers for edits: updating is
// up during the sends, and popup_notify drops colour messages from the grid and the variations box
// while it is. Nothing happens if the flag is up already or the gradient itself is being edited.
void showeditedcolor(t_colorpopup *x) {
    t_jrgba *c = current(x);
    if (x->updating || !c) return;
    x->updating = 1;
    for (object *box : {x->plane, x->preview, x->variations}) send_colourinfo(x, box, *c);
    show_opacity(x, c->alpha);
    // Opacity goes to the grid as a percentage, so an alpha of 0.25 is sent as 25.0.
    send_float(x->grid, "float", c->alpha * 100.0);
    send_colourinfo(x, x->grid, *c);
    // Plain zero is enough here because the function returns early when the flag was already up.
    // updatecolor and update_dynamic_ui can run with it up, so they put the earlier value back
    // instead.
    x->updating = 0;
}

void updatepalette(t_colorpopup *x) {
    // Two states clear these boxes away: the Dynamic tab, whose own boxes take the space, and a
    // gradient with editing at 2, when updatesettings shows the gradient editor there. With a
    // plain fill they stay, even if editing was left at 2.
    const bool hidden = x->dynamicmode || (x->fillflag && x->filltype && x->editing == 2);
    for (object *box : {x->plane, x->preview, x->variationlabel, x->variationclick, x->variations, x->opacitylabel,
                        x->opacityslider, x->opacityvalue, x->hexlabel, x->hexclick, x->grid, x->nextlabel,
                        x->previouslabel, x->nextclick, x->previousclick, x->palettelabel, x->paletteclick,
                        x->colorbutton})
        hide(box, hidden);
    showeditedcolor(x);
}

void updatetoolbar(t_colorpopup *x) {
    // The toolbar boxes are made only for a popup with the fill flag.
    if (!x->fillflag) return;
    set_text(x->modelabel, std::string(x->filltype ? "Gradient" : "Color Fill") + " " + kDownArrow);
    const bool buttons_hidden = x->dynamicmode || !x->filltype;
    for (object *b : {x->colour1button, x->colour2button, x->gradientbutton}) hide(b, buttons_hidden);
    hide(x->modelabel, x->dynamicmode);
    hide(x->modeclick, x->dynamicmode);
    // Recolouring is left out while the three buttons are hidden. A change to gradient, or a
    // return from the Dynamic tab, comes through here again by way of refresh and catches up.
    if (!x->filltype || x->dynamicmode) return;
    t_jrgba active{}, off{}, background{};
    theme("toolbar_active_unique", &active);
    theme("toolbar_enabled_off", &off);
    theme("formatpalette_background", &background);
    // The black part of an end button shows that end's colour and the white part shows whether it
    // is selected. With editing at 0, the first button gets the active colour and the second the
    // off colour.
    remap(x->colour1button, x->colour1, x->editing == 0 ? &active : &off);
    remap(x->colour2button, x->colour2, x->editing == 1 ? &active : &off);
    // This button stands for no single colour, so its black part carries the selection and its
    // white part blends into the background.
    remap(x->gradientbutton, x->editing == 2 ? active : off, &background);
    for (object *b : {x->colour1button, x->colour2button, x->gradientbutton})
        if (b) jbox_redraw(reinterpret_cast<t_jbox *>(b));
}

void updatesettings(t_colorpopup *x) {
    if (!x->fillflag) return;
    // The gradient editor and its two readings show in one state only: outside the Dynamic tab,
    // with a gradient fill and editing at 2.
    const bool hidden = x->dynamicmode || !x->filltype || x->editing != 2;
    for (object *b : {x->gradienteditor, x->anglelabel, x->blendlabel}) hide(b, hidden);
    if (hidden || !x->owner) return;
    t_fillspec fill{};
    // The fill is read from the owner on each call, so a change that popup_notify has just written
    // back shows up in the readings.
    object_method(x->owner, S("get"), &fill);
    if (x->gradienteditor) {
        // The dictionary is only a carrier: it is built from the fill, passed inside one object
        // atom and freed here once the attribute is set.
        t_dictionary *d = dictionary_new();
        fillspec_setdictionary(&fill, d);
        atom a;
        atom_setobj(&a, d);
        object_attr_setvalueof(x->gradienteditor, S("bgcolor"), 1, &a);
        object_free(d);
    }
    char text[64];
    // The readings come from the editor box when there is one, otherwise from the owner's fill.
    // The bytes C2 B0 are the UTF-8 degree sign.
    std::snprintf(text, sizeof text, "Angle: %.1f\xC2\xB0",
                  x->gradienteditor ? object_attr_getfloat(x->gradienteditor, S("angle")) : fill.angle);
    set_text(x->anglelabel, text);
    // The proportion is a fraction, so 0.5 reads "Blend Point: 50.0%"; the doubled percent sign
    // prints a single one.
    std::snprintf(text, sizeof text, "Blend Point: %.1f%%",
                  (x->gradienteditor ? object_attr_getfloat(x->gradienteditor, S("proportion")) : fill.proportion) *
                      100.0);
    set_text(x->blendlabel, text);
}

// These boxes are made only with the dynamic flag. In other popups their pointers are still null
// from popup_new, and hide passes over them.
void show_dynamic_boxes(t_colorpopup *x) {
    for (object *b : {x->namelabel, x->categorylabel, x->dynamicline, x->dynamicpalette, x->categoryclick,
                      x->nameclick})
        hide(b, !x->dynamicmode);
}

// Run when the fill type changes, from the mode menu or on leaving the Dynamic tab. The owner is
// given the new type before the updates, because updatesettings asks it for its fill.
void refresh(t_colorpopup *x) {
    if (x->owner) object_attr_setlong(x->owner, S("filltype"), x->filltype);
    updatetoolbar(x);
    updatepalette(x);
    updatesettings(x);
    show_dynamic_boxes(x);
    if (x->owner) object_method(x->owner, S("updatecolor"), &x->colour);
}

// Shows whichever palette palette_current names, so a caller that switches palettes has to call
// palette_setcurrent first.
void setpalette(t_colorpopup *x) {
    t_dictionary *p = palette_at(palette_current());
    set_text(x->palettelabel, std::string(palette_displayname(p)->name) + kDownArrow);
    if (x->grid && p) {
        atom a;
        atom_setobj(&a, reinterpret_cast<object *>(p));
        object_method_typed(x->grid, S("palette"), 1, &a, nullptr);
    }
}

// The one road from a chosen colour to the owner.
void updatecolor(t_colorpopup *x, const t_jrgba &c) {
    if (x->variations && x->variationlabel) {
        symbol *t = object_attr_getsym(x->variations, S("transform"));
        set_text(x->variationlabel, std::string(t ? t->name : "") + " " + kDownArrow);
    }
    // Writing to the owner can bring its notifications back to this popup. With updating up,
    // popup_notify ignores "color" and "colorchanged" instead of treating the popup's own write as
    // news. The old value is kept because the flag may already be up on entry.
    const char was = x->updating;
    x->updating = 1;
    bool set = false;
    if (x->filltype) {
        // With editing at 2 there is no single colour to store: set stays false and the owner
        // hears nothing, though the opacity reading below is still refreshed.
        if (x->editing < 2) {
            t_jrgba &slot = x->editing == 0 ? x->colour1 : x->colour2;
            slot = c;
            t_jrgba active{};
            theme("toolbar_active_unique", &active);
            // The end being edited is also the selected one, so only its button needs new colours,
            // and its white part is the active colour.
            remap(x->editing == 0 ? x->colour1button : x->colour2button, c, &active);
            set_colour_attr(x->owner, x->editing == 0 ? "color1" : "color2", c);
            set = true;
        }
    } else {
        set_colour_attr(x->owner, "color", c);
        x->colour = c;
        set = true;
    }
    if (set && x->owner) object_method(x->owner, S("updatecolor"), const_cast<t_jrgba *>(&c));
    x->updating = was;
    show_opacity(x, c.alpha);
}

// --- Menus -----------------------------------------------------------------------------------------

t_rect below_label(t_colorpopup *x, object *label) {
    // The label's rectangle is taken relative to the view, and the popup's own position is added
    // to it. A label at 3, 94 in a popup placed at 500, 300 gives 503, 394. Without a label or a
    // view the result is an empty rectangle at the popup's corner.
    t_rect r{0, 0, 0, 0};
    if (label && x->view) jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(label), x->view, &r);
    r.x += x->placed.x;
    r.y += x->placed.y;
    return r;
}

long run_menu(const menu_items &items, const t_rect &below, long visible_id) {
    // A chooser installed through popup_outside stands in for the real menu. It is asked before
    // the suppressed test, so it still answers while menus are suppressed.
    if (popup_outside().choose) return popup_outside().choose(items, below, visible_id);
    if (suppressed()) return 0;
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu) return 0;
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    for (const menu_item &item : items) {
        // Id 0 marks a separator, so real entries number from 1 and a result of 0 can mean that
        // nothing was chosen.
        if (item.id == 0)
            jpopupmenu_addseparator(menu);
        else
            jpopupmenu_additem(menu, item.id, item.text.c_str(), nullptr, item.checked ? 1 : 0,
                               item.disabled ? 1 : 0, nullptr);
    }
    const long chosen = jpopupmenu_popup_belowrect(menu, below, static_cast<int>(visible_id));
    jpopupmenu_destroy(menu);
    return chosen;
}

// One clipboard object is made at first use and kept for the rest of the run. If making it fails,
// c stays null and the next call tries again, so callers must check for null.
object *clipboard() {
    static object *c = nullptr;
    if (!c) c = static_cast<object *>(object_new(S("nobox"), S("clipboard")));
    return c;
}

void setcolorfromclipboard(t_colorpopup *x) {
    object *clip = clipboard();
    if (!clip) return;
    char **h = sysmem_newhandle(0);
    if (!h) return;
    // The parser is given the colour being edited as its starting value, and c is used only if the
    // parsing succeeds.
    t_jrgba c = current(x) ? *current(x) : x->colour;
    const bool read =
        reinterpret_cast<t_atom_long>(object_method(clip, S("getdata"), h, reinterpret_cast<void *>(CLIP_TEXT))) == 0;
    // The order of the tests matters: the read must have worked and the handle must hold at least
    // one character before its text is parsed. Keeping the answer in a bool lets the handle be
    // freed on one path, whether or not a colour was found.
    const bool parsed = read && *h && **h && colorpopup_parsecolour(*h, &c);
    sysmem_freehandle(h);
    if (!parsed) return;
    updatecolor(x, c);
    // updatecolor tells the owner but does not send the colour to the plane, preview, variations
    // or grid boxes; this call does.
    showeditedcolor(x);
}

void choosehexvalue(t_colorpopup *x) {
    t_jrgba *c = current(x);
    if (!c) return;
    // The answer is a set of bits carried in the returned pointer. Paste is offered for text, but
    // not when the JSON bit is set as well. Without a clipboard object kinds is 0 and Paste is
    // disabled.
    const long kinds = reinterpret_cast<t_atom_long>(clipboard() ? object_method(clipboard(), S("datatypes")) : nullptr);
    const menu_items items = colorpopup_hexmenu(*c, (kinds & CLIP_TEXT) && !(kinds & CLIP_JSON));
    const long chosen = run_menu(items, below_label(x, x->hexlabel), 0);
    // The ids are those colorpopup_hexmenu hands out: 1 copies the hex value, 2 the floats, 3
    // pastes. Change the two functions together.
    if (chosen == 1 || chosen == 2) {
        char text[96];
        if (chosen == 1)
            std::snprintf(text, sizeof text, "%s", jgraphics_jrgba_tohexstring(c, 0));
        else
            std::snprintf(text, sizeof text, "%.3f %.3f %.3f %.3f", c->red, c->green, c->blue, c->alpha);
        // The length leaves out the closing zero byte: "1.000 0.000 0.000 1.000" goes out with a
        // length of 23.
        if (object *clip = clipboard())
            object_method(clip, S("setdata"), reinterpret_cast<void *>(static_cast<t_atom_long>(std::strlen(text))),
                          reinterpret_cast<void *>(static_cast<t_atom_long>(CLIP_TEXT)), text);
    } else if (chosen == 3) {
        setcolorfromclipboard(x);
    }
}

void choosecolormode(t_colorpopup *x) {
    const menu_items items{{1, "Color Fill", x->filltype == 0, false}, {2, "Gradient", x->filltype == 1, false}};
    const long chosen = run_menu(items, below_label(x, x->modelabel), 0);
    if (chosen < 1 || chosen > 2) return;
    // Menu ids run one ahead of the fill type: 1 stores 0 for a plain fill and 2 stores 1 for a
    // gradient. refresh then passes the type to the owner.
    x->filltype = static_cast<char>(chosen - 1);
    refresh(x);
}

void choosevariation(t_colorpopup *x) {
    if (!x->variations) return;
    long n = 0;
    symbol **names = nullptr;
    object_method(x->variations, S("gettransforms"), &n, &names);
    if (!n || !names) return;
    symbol *now = object_attr_getsym(x->variations, S("transform"));
    menu_items items;
    // The id is the index plus one. Symbols are compared by address, as in the rest of the file,
    // so the same name means the same pointer.
    for (long i = 0; i < n; ++i) items.push_back({i + 1, names[i]->name, names[i] == now, false});
    const long chosen = run_menu(items, below_label(x, x->variationlabel), 0);
    if (chosen >= 1 && chosen <= n) {
        object_attr_setsym(x->variations, S("transform"), names[chosen - 1]);
        set_text(x->variationlabel, std::string(names[chosen - 1]->name) + " " + kDownArrow);
    }
    // Only the list is freed, not the symbols it points to.
    sysmem_freeptr(names);
}

void choosepalette(t_colorpopup *x) {
    const long n = palette_count();
    menu_items items;
    for (long i = 0; i < n; ++i) items.push_back({i + 1, palette_displayname(palette_at(i))->name, i == palette_current(), false});
    items.push_back({});
    // Ids 1 to n are the palettes, n + 1 imports and n + 2 exports; with three palettes import is
    // 4 and export 5. Export is offered only when there is a current palette that is not
    // read-only, and the branch that runs it repeats the test.
    items.push_back({n + 1, "Import...", false, false});
    t_dictionary *now = palette_at(palette_current());
    if (now && !palette_readonly(now))
        items.push_back({n + 2, std::string("Export ") + palette_displayname(now)->name + "...", false, false});
    const long chosen = run_menu(items, below_label(x, x->palettelabel), 0);
    if (chosen >= 1 && chosen <= n) {
        palette_setcurrent(chosen - 1);
        setpalette(x);
    } else if (chosen == n + 1) {
        colorpopup_importpalette();
    } else if (chosen == n + 2 && now && !palette_readonly(now)) {
        colorpopup_exportpalette();
    }
}

void steppalette(t_colorpopup *x, long by) {
    const long next = palette_current() + by;
    // The arrows stop at both ends and do not wrap: with four palettes, a step on from index 3
    // gives 4 and is ignored. With no palettes every step is refused.
    if (next < 0 || next >= palette_count()) return;
    palette_setcurrent(next);
    setpalette(x);
}

// --- Messages --------------------------------------------------------------------------------------

void popup_free(t_colorpopup *x);

// The popup's own qelem, so that a popup freed meanwhile by its owner is
// never freed again.
void close_later(t_colorpopup *x) {
    // The callers are methods of x that are still running. Freeing x there would leave them, and
    // whoever sent them the message, with a dead pointer, so the free waits for the qelem.
    if (x->closer) qelem_set(x->closer);
}

void updatedynamicname(t_colorpopup *x) {
    if (!x->namelabel) return;
    atom a[3];
    // A missing or empty name shows the placeholder "Color Name".
    atom_setsym(a, x->dynamicname && *x->dynamicname->name ? x->dynamicname : S("Color Name"));
    atom_setlong(a + 1, 186);
    atom_setsym(a + 2, S(kDownArrow));
    // The arrow atom is filled in each time but counted only while the mouse is over the name:
    // three atoms then, two otherwise. The mouse enter and leave methods change namehover and call
    // this function to redraw the label.
    object_method_typed(x->namelabel, S("setwithtruncation"), x->namehover ? 3 : 2, a, nullptr);
}

void setcategorycomment(t_colorpopup *x, symbol *category) {
    // A null category leaves the label as it was.
    if (category) set_text(x->categorylabel, std::string(category->name) + " " + kDownArrow);
}

// Shows the theme colour (found from its label when the name is missing, or
// the other way round) and, with apply, binds the owner to it.
void update_dynamic_ui(t_colorpopup *x, symbol *category, symbol *name, symbol *human, bool apply) {
    // Empty symbols are turned into null first, so the two lookups below have only one kind of
    // missing value to deal with.
    if (name && !*name->name) name = nullptr;
    if (human && !*human->name) human = nullptr;
    if (!name && human) name = dynamiccolor_humanname_to_colorname(human);
    if (!human && name) human = dynamiccolor_colorname_to_humanname(name);
    // If either half cannot be found both become empty: the label falls back to its placeholder,
    // and the owner is not bound, because that needs a name that is not empty.
    if (!name || !human) name = human = S("");
    if (!category && x->dynamicpalette)
        category = static_cast<symbol *>(object_method(x->dynamicpalette, S("categoryforcolor"), name));
    setcategorycomment(x, category);
    x->dynamicname = human;
    updatedynamicname(x);
    // A mouse move over the palette stops here, since apply_selected passes apply as false for it.
    // The labels follow the mouse while the owner stays as it is.
    if (!apply) return;
    if (x->dynamicpalette) object_method(x->dynamicpalette, S("set"), name);
    const char was = x->updating;
    x->updating = 1;
    if (x->owner && *name->name) {
        // The owner first gets the plain colour that the name stands for and then the name itself,
        // with updating up so that the attribute change is not taken for an outside edit.
        set_colour_attr(x->owner, "color", dynamiccolor_rgba_from_colorname(name));
        object_method(x->owner, S("updatecolor_dynamic"), name);
    }
    x->updating = was;
}

void apply_selected(t_colorpopup *x, long selected) {
    if (!x->dynamicpalette) return;
    // All three start as null, so whatever the palette leaves unset reads as missing in
    // update_dynamic_ui. selected is 1 for a pick and 0 for a mouse move; it goes to the palette
    // and also decides whether the owner is changed.
    symbol *category = nullptr, *name = nullptr, *label = nullptr;
    object_method(x->dynamicpalette, S("getselected"), reinterpret_cast<void *>(selected), &category, &name, &label);
    update_dynamic_ui(x, category, name, label, selected != 0);
}

void showmenu_of(t_colorpopup *x, t_jpopupmenu *menu, long index, bool categories) {
    if (!menu) return;
    long chosen = 0;
    // The installed chooser gets an empty item list here, because the entries sit in the menu
    // object built by the palette.
    if (popup_outside().choose) {
        chosen = popup_outside().choose(menu_items{}, below_label(x, x->categorylabel), index + 1);
    } else if (!suppressed()) {
        chosen = jpopupmenu_popup_belowrect(menu, below_label(x, x->categorylabel), static_cast<int>(index + 1));
    }
    // The index counts from 0 and the menu ids from 1: index 2 opens the menu at item 3, and
    // choosing item 3 sends 2 back. The palette makes the change, and the category label follows
    // when it reports its "category" attribute to popup_notify.
    if (chosen > 0 && x->dynamicpalette) {
        if (categories)
            send_long(x->dynamicpalette, "int", chosen - 1);
        else
            object_method(x->dynamicpalette, S("setindex"), reinterpret_cast<void *>(static_cast<t_atom_long>(chosen - 1)));
    }
}

void update_dynamictab(t_colorpopup *x, bool on) {
    // The earlier mode tells a real exit from the Dynamic tab from a call that finds it already
    // off. Only a real exit reads the fill type again and refreshes.
    const char was = x->dynamicmode;
    x->dynamicmode = on ? 1 : 0;
    updatetoolbar(x);
    updatesettings(x);
    updatepalette(x);
    show_dynamic_boxes(x);
    if (on) {
        x->dynamicname = S("");
        symbol *name = x->owner ? object_attr_getsym(x->owner, S("dynamiccolor")) : nullptr;
        // Entering the tab shows the owner's present theme colour and binds the owner to it again.
        // An empty name is passed as null, which shows the placeholder and binds nothing.
        update_dynamic_ui(x, nullptr, name && *name->name ? name : nullptr, nullptr, true);
    } else if (was) {
        // dynamicgradient starts from the flags given to popup_new and is used up here: the first
        // return to the Fixed tab goes to a gradient, and later returns follow the owner's own
        // fill type.
        x->filltype = x->dynamicgradient ? 1 : static_cast<char>(x->owner ? object_attr_getlong(x->owner, S("filltype")) : 0);
        x->dynamicgradient = 0;
        refresh(x);
    }
    // Moving the tab by message can make it report "activetab", which would lead popup_notify
    // straight back into this function; tabguard breaks that circle.
    if (!x->tabguard && x->modetab) {
        x->tabguard = 1;
        send_long(x->modetab, "int", on ? 1 : 0);
        x->tabguard = 0;
    }
}

// Hears from the owner, the view and the boxes registered by listen. Most branches test the sender
// as well as the message, because different boxes send the same one, such as "coloredited". The
// flags updating, fillguard and tabguard filter out echoes of the popup's own writes.
t_qor_err popup_notify(t_colorpopup *x, symbol *, symbol *msg, void *sender, void *data) {
    auto *from = static_cast<object *>(sender);
    if (msg == S("attr_modified")) {
        symbol *name = data ? static_cast<symbol *>(object_method(data, S("getname"))) : nullptr;
        if (from && from == x->view && name == S("visible")) {
            // The view has been hidden, by whatever means. Both pointers must be null before the
            // delayed popup_free runs, or it would free a patcher that the window is already
            // disposing of.
            if (!object_attr_getlong(x->view, S("visible"))) {
                x->patcher = nullptr;  // the window disposes of it
                x->view = nullptr;
                close_later(x);
            }
        } else if (from && from == x->owner && name == S("pickercolor")) {
            // A colour from the owner's picker is a new choice, so unlike "color" below it goes
            // through updatecolor, which stores it in the slot being edited and writes it to the
            // owner.
            updatecolor(x, owner_colour(x, "pickercolor"));
            showeditedcolor(x);
        } else if (from && from == x->owner && name == S("color")) {
            if (x->updating) return 0;
            const t_jrgba c = owner_colour(x, "color");
            show_opacity(x, c.alpha);
            // With a gradient the edited colours are the two ends, so the owner's plain colour is
            // not stored.
            if (!x->filltype) x->colour = c;
            showeditedcolor(x);
        } else if (from && from == x->dynamicpalette && name == S("category")) {
            setcategorycomment(x, object_attr_getsym(x->dynamicpalette, S("category")));
        } else if (from && from == x->modetab && name == S("activetab")) {
            // The tab is known by its name: Dynamic switches the mode on and any other name
            // switches it off.
            if (!x->tabguard) update_dynamictab(x, object_attr_getsym(x->modetab, S("activetabname")) == x->dynamictabname);
        }
        return 0;
    }
    if (msg == S("mouseup")) {
        if (from && from == x->colorbutton) {
            picker(x, 1);
        } else if (from && (from == x->colour1button || from == x->colour2button || from == x->gradientbutton)) {
            // Set before the updates that follow, since they read it to decide what to show and
            // which button to mark.
            x->editing = from == x->colour1button ? 0 : from == x->colour2button ? 1 : 2;
            updatetoolbar(x);
            updatepalette(x);
            updatesettings(x);
            show_dynamic_boxes(x);
            if (x->editing < 2) picker(x, 0);
        }
        return 0;
    }
    if (msg == S("fill_dictionary_changed") && from && from == x->gradienteditor) {
        // Writing the fill to the owner can bring back "colorchanged", which is ignored while
        // fillguard is up, so the editor's change is not read back halfway through.
        x->fillguard = 1;
        atom *av = nullptr;
        long ac = 0;
        t_fillspec fill{};
        object_method(x->owner, S("get"), &fill);
        // The fill starts as the owner's own, and if the editor yields no object atom it goes back
        // as it was read. The atom list is freed here, but the dictionary inside it is not.
        if (object_attr_getvalueof(x->gradienteditor, S("bgcolor"), &ac, &av) == 0 && ac > 0 && av) {
            if (atom_gettype(av) == ATOM_OBJ && atom_getobj(av))
                fillspec_fromdictionary(reinterpret_cast<t_dictionary *>(atom_getobj(av)), &fill);
            sysmem_freeptr(av);
        }
        if (x->owner) {
            object_method(x->owner, S("set"), &fill, reinterpret_cast<void *>(1));
            object_method(x->owner, S("updatecolor"), &fill.color);
        }
        updatesettings(x);
        x->fillguard = 0;
        return 0;
    }
    // A drag or a press on the slider opens a transaction on the owner, and the matching end
    // message below closes it. The two branches have to stay paired.
    if (msg == S("drag_start") || msg == S("slider_mousedown")) {
        if (x->owner) object_method(x->owner, S("colornotify"), S("colorwell_begintransaction"));
        return 0;
    }
    if (msg == S("drag_end") || msg == S("slider_mouseup")) {
        if (x->owner) object_method(x->owner, S("colornotify"), S("colorwell_endtransaction"));
        return 0;
    }
    if (msg == S("colorchanged")) {
        if (x->fillguard || x->updating || !x->owner) return 0;
        // The owner changed from outside, so its type and colours are read again. The comparison
        // folds any non-zero type to 1.
        x->filltype = static_cast<char>(object_attr_getlong(x->owner, S("filltype")) != 0);
        x->colour = owner_colour(x, "color");
        if (x->fillflag) {
            x->colour1 = owner_colour(x, "color1");
            x->colour2 = owner_colour(x, "color2");
        }
        updatetoolbar(x);
        updatesettings(x);
        show_dynamic_boxes(x);
        showeditedcolor(x);
        return 0;
    }
    // Only the number beside the slider is updated here. The opacity itself goes along the patch
    // cord from slider to grid, and reaches the owner when the grid reports an edit.
    if (msg == S("modified") && from && from == x->opacityslider) {
        long ac = 0;
        atom *av = nullptr;
        if (object_getvalueof(x->opacityslider, &ac, &av) == 0 && ac > 0 && av)
            set_text(x->opacityvalue, std::to_string(atom_getlong(av)) + "%");
        if (av) sysmem_freeptr(av);
        return 0;
    }
    if ((msg == S("colorchosen") || msg == S("coloredited")) && from && from == x->grid) {
        if (x->updating || !data) return 0;
        updatecolor(x, colour_data_colour(data));
        return 0;
    }
    if (msg == S("coloredited") && from && from == x->variations && data) {
        if (x->updating) return 0;
        // A colour edited in the variations box is only shown in the preview, with updating up
        // against echoes; this branch does not touch the owner.
        const t_jrgba c = colour_data_colour(data);
        x->updating = 1;
        send_colourinfo(x, x->preview, c);
        x->updating = 0;
        return 0;
    }
    if ((msg == S("selected") || msg == S("mousemove")) && from && from == x->dynamicpalette) {
        apply_selected(x, msg == S("selected") ? 1 : 0);
        return 0;
    }
    if (msg == S("colorstored") && from && from == x->grid) {
        // The pointer carries the cell number itself, not an address.
        const long cell = static_cast<long>(reinterpret_cast<t_atom_long>(data));
        long ac = 0;
        atom *av = nullptr;
        object_method(x->grid, S("getcolorinfo"), reinterpret_cast<void *>(static_cast<t_atom_long>(cell)), &ac, &av);
        // A stored cell goes into the palette at once, but saving the user palettes waits for
        // popup_free, which looks at this flag.
        if (palette_storecell(cell, ac, av)) x->palettesmodified = 1;
        if (av) sysmem_freeptr(av);
        return 0;
    }
    return 0;
}

void clickscreen_mousedown(t_colorpopup *x, object *area, object *, t_pt, long) {
    // Click areas that were not made are null pointers, so without this test a null area would
    // match the first of them.
    if (!area) return;
    if (area == x->variationclick) choosevariation(x);
    else if (area == x->modeclick) choosecolormode(x);
    else if (area == x->paletteclick) choosepalette(x);
    else if (area == x->hexclick) choosehexvalue(x);
    else if (area == x->categoryclick && x->dynamicpalette) {
        // If the palette leaves this at -1, showmenu_of asks for item 0, which is no entry.
        long index = -1;
        auto *menu = static_cast<t_jpopupmenu *>(object_method(x->dynamicpalette, S("getcategorymenu"), &index));
        showmenu_of(x, menu, index, true);  // the palette's own menu
    } else if (area == x->nameclick && x->dynamicpalette) {
        long index = -1;
        auto *menu = static_cast<t_jpopupmenu *>(object_method(x->dynamicpalette, S("getnamemenu"), &index));
        showmenu_of(x, menu, index, false);
        // Unlike the category menu, the name menu is this function's to destroy once it has been
        // used.
        if (menu) jpopupmenu_destroy(menu);
    }
}

void clickscreen_mouseup(t_colorpopup *x, object *area, object *, t_pt, long) {
    if (area && area == x->nextclick) steppalette(x, 1);
    else if (area && area == x->previousclick) steppalette(x, -1);
}

void clickscreen_mouseenter(t_colorpopup *x, object *area, object *, t_pt, long) {
    if (!area || area != x->nameclick) return;
    x->namehover = 1;
    updatedynamicname(x);
}

void clickscreen_mouseleave(t_colorpopup *x, object *area, object *, t_pt, long) {
    if (!area || area != x->nameclick) return;
    x->namehover = 0;
    updatedynamicname(x);
}

void popup_clickinscreen(t_colorpopup *x) { close_later(x); }

void popup_update_dynamic(t_colorpopup *x) {
    if (x->updating || !x->dynamicflag) return;
    symbol *name = x->owner ? object_attr_getsym(x->owner, S("dynamiccolor")) : nullptr;
    // The Dynamic tab needs both a name and the owner's switch; a name with dynamiccolor_on off
    // leads to the Fixed tab.
    const bool on = name && *name->name && x->owner && object_attr_getlong(x->owner, S("dynamiccolor_on"));
    update_dynamictab(x, on);
}

object *popup_hasdynamiccolor(t_colorpopup *x) {
    symbol *name = x->owner ? object_attr_getsym(x->owner, S("dynamiccolor")) : nullptr;
    // The answer is the name symbol itself, cast to fit the return type, and null for no name. Use
    // it as a yes or no, or cast it back to a symbol.
    return name && *name->name ? reinterpret_cast<object *>(name) : nullptr;
}

// The usable area of the display holding the point.
t_rect display_area(double x, double y) {
    // Without a message manager, or when no display is found for the point, the answer is a square
    // two million units wide centred on zero, large enough that colorpopup_place leaves popups at
    // ordinary positions alone.
    if (juce::MessageManager::getInstanceWithoutCreating())
        if (const juce::Displays::Display *d = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(
                juce::Point<int>(static_cast<int>(x), static_cast<int>(y))))
            return t_rect{static_cast<double>(d->userArea.getX()), static_cast<double>(d->userArea.getY()),
                          static_cast<double>(d->userArea.getWidth()), static_cast<double>(d->userArea.getHeight())};
    return t_rect{-1e6, -1e6, 2e6, 2e6};
}

void popup_updateviewrect(t_colorpopup *x, t_rect *owner) {
    if (!owner) return;
    long flags = (x->captionflag ? kPopupCaption : 0) | (x->fillflag ? kPopupFill : 0) |
                 (x->dynamicflag ? kPopupDynamic : 0);
    // The new place is stored even when there is no view, because below_label adds it to a label's
    // position.
    x->placed = colorpopup_place(*owner, x->gap, flags, display_area(owner->x, owner->y));
    if (x->view) object_attr_set_rect(x->view, S("rect"), &x->placed);
}

void make_patcher(t_colorpopup *x) {
    t_jrgba bg{};
    theme("formatpalette_background", &bg);
    // x->placed must be set before this runs, since it becomes the patcher's rectangle. If the
    // dictionary or the patcher cannot be made, x->patcher stays null and popup_show makes no
    // boxes.
    t_dictionary *d = dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title Palette @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @toolbarvisible 0 "
        "@noedit 1",
        x->placed.x, x->placed.y, x->placed.width, x->placed.height, bg.red, bg.green, bg.blue, bg.alpha);
    if (!d) return;
    x->patcher = tool_patcher_new(d);
    object_free(d);
}

object *comment(t_colorpopup *x, double px, double py, double w, double h, double size, const char *extra) {
    // extra is pasted onto the end of the box description as more attributes. Texts that come from
    // the owner are set afterwards with set_text and never become part of that description.
    object *b = tool_box(x->patcher, "@qorclass comment @patching_rect %.2f %.2f %.2f %.2f @fontname \"%s\" @fontsize %.2f %s",
                         px, py, w, h, systemfontname(), size, extra);
    if (b) jcolor_linkcolor(b, S("toolbar_enabled_off"), S("textcolor"));
    return b;
}

// A click area over a label: the label lets the clicks through, whichever of
// the two the view shows in front.
object *clickscreen_over(t_colorpopup *x, object *label, double px, double py, double w, double h) {
    if (label) object_attr_setlong(label, S("ignoreclick"), 1);
    object *b = tool_box(x->patcher, "@qorclass clickscreen @patching_rect %.2f %.2f %.2f %.2f", px, py, w, h);
    // The area reports to x, through the clickscreen_ methods that colorpopup_initclass adds to
    // the class.
    if (b) object_attr_setobj(b, S("listener"), &x->ob);
    return b;
}

void listen(t_colorpopup *x, object *box) {
    if (box) object_attach_byptr_register(x, box, S("box"));
}

void connect(t_colorpopup *x, object *from, long outlet, object *to) {
    if (from && to) jpatcher_connectobj(x->patcher, reinterpret_cast<t_jbox *>(from), outlet, reinterpret_cast<t_jbox *>(to), 0, 0, 1, 1);
}

void make_boxes(t_colorpopup *x) {
    // Heights of the optional strips at the top: caption, fill toolbar and tab. Their sum y0 is
    // where the shared boxes begin; with all three it is 39 + 26 + 26 = 91, which puts the plane
    // at 95. colorpopup_height adds the same amounts, so change both together.
    const double C = x->captionflag ? 39 : 0, T = x->fillflag ? 26 : 0, D = x->dynamicflag ? 26 : 0;
    const double y0 = C + T + D;
    x->colorbutton = tool_box(x->patcher, "@qorclass svgcolor @patching_rect 7 %.2f 16 16 @filename rainbow.svg @draggable 0 @togglemode 1",
                              x->captionflag ? 16.0 : 14 + T + D);
    if (x->captionflag && x->owner) {
        symbol *caption = object_attr_getsym(x->owner, S("captiontext"));
        object *b = comment(x, 35, 2, 165, 18, 11, "@fontface 1 @textjustification 1");
        set_text(b, caption ? caption->name : "");
        symbol *mapname = object_attr_getsym(x->owner, S("stylemapname"));
        if (mapname && *mapname->name) {
            symbol *attr = object_attr_getsym(x->owner, S("colorattrname"));
            std::string text = attr ? attr->name : "";
            // The map name is added in brackets only when it differs from the attribute name, so
            // that no name appears twice.
            if (attr != mapname) text += std::string(" (") + mapname->name + ")";
            set_text(comment(x, 35, 20, 165, 18, 11, "@fontface 1 @textjustification 1"), text);
        }
    }
    // Without a caption strip the colour button stands in this row, so the plane starts at 30
    // instead of 3 and is narrower. Its right edge is at 201 either way: 3 + 198 or 30 + 171.
    x->plane = tool_box(x->patcher, "@qorclass sw2 @patching_rect %.2f %.2f %.2f 32 @brightness 0.90", x->captionflag ? 3.0 : 30.0,
                        4 + y0, x->captionflag ? 198.0 : 171.0);
    x->preview = tool_box(x->patcher, "@qorclass sw3 @patching_rect 3 %.2f 198 54 @linewidth 1", 38 + y0);
    x->variationlabel = comment(x, 3, 94 + y0, 122, 14, 12, "");
    set_text(x->variationlabel, std::string("mix with black ") + kDownArrow);
    x->variationclick = clickscreen_over(x, x->variationlabel, 3, 94 + y0, 122, 14);
    x->variations = tool_box(x->patcher, "@qorclass sw4 @patching_rect 3 %.2f 198 30 @count 5 @max 0.6 @min 0.0", 114 + y0);
    x->opacitylabel = comment(x, 3, 143 + y0, 38, 14, 12, "@text opacity");
    x->opacityslider = tool_box(x->patcher,
                                "@qorclass slider @patching_rect 50 %.2f 105 12 @thickness 25 @size 101 @knobshape 3 "
                                "@bgcolor 0 0 0 0 @knobcolor 0.6 0.6 0.6 1.",
                                148 + y0);
    // Its text set as a text: "@text 1" makes it a number, which the box is
    // warned of as a file's would be.
    x->opacityvalue = comment(x, 159, 143 + y0, 41, 14, 12, "");
    set_text(x->opacityvalue, "1");
    x->hexlabel = comment(x, 172, 92 + y0, 26, 14, 12, "");
    set_text(x->hexlabel, std::string("#") + kDownArrow);
    x->hexclick = clickscreen_over(x, x->hexlabel, 172, 92 + y0, 26, 14);
    x->grid = tool_box(x->patcher, "@qorclass sw5 @patching_rect 3 %.2f 198 58 @rows 3 @columns 10", 164 + y0);
    x->previouslabel = comment(x, 3, 224 + y0, 16, 14, 12.5, "");
    set_text(x->previouslabel, "\xE2\x96\xB2");
    x->previousclick = clickscreen_over(x, x->previouslabel, 3, 224 + y0, 16, 14);
    x->nextlabel = comment(x, 20, 224 + y0, 16, 14, 12, "");
    set_text(x->nextlabel, "\xE2\x96\xBC");
    x->nextclick = clickscreen_over(x, x->nextlabel, 20, 224 + y0, 16, 14);
    x->palettelabel = comment(x, 45, 224 + y0, 118, 14, 12, "@text menu");
    x->paletteclick = clickscreen_over(x, x->palettelabel, 45, 224 + y0, 118, 14);
    if (x->fillflag) {
        // The toolbar lies below the tab row, so its offset counts the caption and the tab but not
        // its own height: with both it is 7 + 39 + 26 = 72.
        x->modelabel = comment(x, 3, 7 + C + D, 93, 20, 11, "@fontface 1");
        x->modeclick = clickscreen_over(x, x->modelabel, 3, 7 + C + D, 93, 20);
        x->colour1button = tool_box(x->patcher, "@qorclass svgcolor @patching_rect 120 %.2f 16 16 @filename cp_rect_fill_frame.svg @draggable 0", 7 + C + D);
        x->colour2button = tool_box(x->patcher, "@qorclass svgcolor @patching_rect 154 %.2f 16 16 @filename cp_rect_fill_frame.svg @draggable 0", 7 + C + D);
        x->gradientbutton = tool_box(x->patcher, "@qorclass svgcolor @patching_rect 178 %.2f 17 17 @filename pencil.svg @draggable 0", 7 + C + D);
        // Made hidden, at the height where the palette boxes begin. updatesettings and
        // updatepalette see to it that only one of the two groups shows.
        x->gradienteditor = tool_box(x->patcher, "@qorclass filldemo @patching_rect 3 %.2f 198 198 @hidden 1 @editmode 1", 3 + y0);
        x->anglelabel = comment(x, 3, 203 + y0, 98, 14, 11, "@hidden 1");
        x->blendlabel = comment(x, 98, 203 + y0, 100, 14, 11, "@hidden 1");
    }
    if (x->dynamicflag) {
        x->modetab = tool_box(x->patcher,
                              "@qorclass tab @patching_rect 0 %.2f 204 22 @tabs Fixed Dynamic @fontsize 11.6 @fontname "
                              "\"%s\" @fontface bold @valign 1 @segmented 1 @colorselectedtext 1",
                              5 + C, systemfontname());
        if (x->modetab) {
            jcolor_linkcolor(x->modetab, S("toolbar_enabled_off"), S("tabcolor"));
            jcolor_linkcolor(x->modetab, S("inspector_tab"), S("htabcolor"));
        }
        // The boxes of this tab start right below it, over the toolbar and the palette boxes,
        // which are hidden in dynamic mode.
        x->dynamicline = tool_box(x->patcher, "@qorclass tarv.line @patching_rect 5 %.2f 194 1 @justification 1 @hidden 1", 30 + C);
        if (x->dynamicline) jcolor_linkcolor(x->dynamicline, S("toolbar_disabled_active"), S("linecolor"));
        x->categorylabel = comment(x, 5, 36 + C, 199, 26, 12, "@hidden 1");
        x->categoryclick = clickscreen_over(x, x->categorylabel, 5, 36 + C, 199, 26);
        x->namelabel = comment(x, 5, 64 + C, 194, 22, 12, "@hidden 1");
        x->nameclick = clickscreen_over(x, x->namelabel, 5, 64 + C, 194, 22);
        x->dynamicpalette = tool_box(x->patcher, "@qorclass dynamicpalette @patching_rect 0 %.2f 204 180 @hidden 1", 91 + C);
        if (x->dynamicpalette) object_attr_setobj(x->dynamicpalette, S("popup"), &x->ob);
    }
    if (x->colorbutton) {
        atom a[8];
        // Opaque black becomes mid grey, sent once as "remap_on", where remap sends "remap_off"
        // pairs for the toolbar buttons.
        const double v[8] = {0, 0, 0, 1, 0.5, 0.5, 0.5, 1};
        for (int i = 0; i < 8; ++i) atom_setfloat(a + i, v[i]);
        object_method_typed(x->colorbutton, S("remap_on"), 8, a, nullptr);
    }
    // Labels are left out because popup_notify acts on nothing from them, and click areas because
    // they report through their listener attribute.
    for (object *b : {x->colorbutton, x->plane, x->preview, x->variations, x->opacityslider, x->grid, x->colour1button,
                      x->colour2button, x->gradientbutton, x->gradienteditor, x->dynamicpalette, x->modetab})
        listen(x, b);
    // Along these cords the boxes pass colours to each other without the popup. The grid feeds
    // plane, preview and variations; the plane feeds the preview, the preview feeds the
    // variations, and the variations and the slider lead back to the grid, whose edits reach the
    // owner.
    connect(x, x->grid, 0, x->plane);
    connect(x, x->grid, 0, x->preview);
    connect(x, x->grid, 0, x->variations);
    connect(x, x->grid, 1, x->opacityslider);
    connect(x, x->plane, 0, x->preview);
    connect(x, x->preview, 0, x->variations);
    connect(x, x->variations, 1, x->grid);
    connect(x, x->opacityslider, 0, x->grid);
}

void popup_show(t_colorpopup *x, object *, object *ownerview, t_rect *owner) {
    // Freeing the other popup runs popup_free, which saves its changed palettes and tells its
    // owner before this one opens.
    if (g_shown && g_shown != x) object_free(&g_shown->ob);
    // A popup that has its patcher is already built, and a second call must not make its boxes
    // again.
    if (x->patcher) return;
    x->ownerview = ownerview;
    t_rect r = owner ? *owner : t_rect{0, 0, 0, 0};
    const long flags = (x->captionflag ? kPopupCaption : 0) | (x->fillflag ? kPopupFill : 0) |
                       (x->dynamicflag ? kPopupDynamic : 0);
    x->placed = colorpopup_place(r, x->gap, flags, display_area(r.x, r.y));
    make_patcher(x);
    if (x->patcher) {
        t_dictionary *d = dictionary_sprintf(
            "@autodismiss 0 @followownerview 1 @followedges 6 @borderthickness 0. @bordercolor 0.85 0.85 0.85 0.0 "
            "@animationtime 0 @animationgrowpos 1 @bordercornersize 0. @candragbackground 0");
        if (d && ownerview) dictionary_appendobject_flags(d, S("ownerview"), ownerview, 1);
        atom args[3];
        atom_setobj(args, x->patcher);
        atom_setsym(args + 1, S("jpopupholder"));
        atom_setobj(args + 2, reinterpret_cast<object *>(d));
        // If the options dictionary could not be made, the view is still created from the first
        // two arguments.
        x->view = static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), d ? 3 : 2, args));
        if (d) object_free(d);
        if (x->view) {
            object_attr_setobj(x->view, S("owner"), &x->ob);
            object_attr_set_rect(x->view, S("rect"), &x->placed);
        }
        make_boxes(x);
    }
    // The boxes are filled in before the view is made visible below, so the popup appears
    // complete.
    setpalette(x);
    updatetoolbar(x);
    updatepalette(x);
    updatesettings(x);
    show_dynamic_boxes(x);
    if (x->view) {
        // x has to listen to the view before it shows, because the notice that "visible" went off
        // is what later closes the popup.
        object_attach_byptr_register(x, x->view, S("nobox"));
        object_attr_setlong(x->view, S("visible"), 1);
    }
    // The owner's picker is handed a colour only if the owner has no theme colour name; with a
    // name, the tab state is set from the owner instead.
    bool send_picker = true;
    if (x->dynamicflag && x->owner) {
        symbol *name = object_attr_getsym(x->owner, S("dynamiccolor"));
        if (name && *name->name) {
            if (object_attr_getlong(x->owner, S("dynamiccolor_on")))
                update_dynamictab(x, true);
            else
                popup_update_dynamic(x);
            send_picker = false;
        } else {
            popup_update_dynamic(x);
        }
    }
    if (send_picker) picker(x, 0);
    g_shown = x;
}

void *popup_new(object *owner, t_atom_long gap, t_atom_long flags) {
    if (!g_popup_class) return nullptr;
    auto *x = static_cast<t_colorpopup *>(object_alloc(g_popup_class));
    if (!x) return nullptr;
    // Clears everything behind the object header, which object_alloc has filled in and which must
    // survive. Null box pointers and lowered flags are what the rest of the code counts on, so
    // fields with other starting values are set after this line.
    std::memset(reinterpret_cast<char *>(x) + sizeof(object), 0, sizeof(t_colorpopup) - sizeof(object));
    x->owner = owner;
    x->gap = static_cast<long>(gap);
    x->captionflag = (flags & kPopupCaption) ? 1 : 0;
    x->fillflag = (flags & kPopupFill) ? 1 : 0;
    x->dynamicflag = (flags & kPopupDynamic) ? 1 : 0;
    x->dynamicgradient = (flags & kPopupDynamicGradient) ? 1 : 0;
    x->dynamictabname = S("Dynamic");
    x->dynamicname = S("");
    if (owner) {
        x->filltype = static_cast<char>(object_attr_getlong(owner, S("filltype")) != 0);
        x->colour = owner_colour(x, "color");
        if (x->fillflag) {
            x->colour1 = owner_colour(x, "color1");
            x->colour2 = owner_colour(x, "color2");
        }
    }
    x->closer = qelem_new(x, as_method(+[](t_colorpopup *p) { object_free(&p->ob); }));
    object_register(S("nobox"), symbol_unique(), x);
    if (owner) {
        // The two are attached both ways: x hears the owner's changes in popup_notify, and the
        // owner can hear x.
        object_attach_byptr(x, owner);
        object_attach_byptr_register(owner, x, S("nobox"));
    }
    // A negative index means that no palette is current yet, so the first one is taken.
    if (palette_current() < 0) palette_setcurrent(0);
    return x;
}

void popup_free(t_colorpopup *x) {
    // The qelem goes first, so that a close still waiting cannot run on a freed popup.
    if (x->closer) qelem_free(x->closer);
    x->closer = nullptr;
    if (g_shown == x) g_shown = nullptr;
    if (x->palettesmodified) palette_saveuserpalettes();
    if (x->owner) {
        // x stops listening before the owner hears "popuphiding", so whatever the owner changes in
        // answer does not come back to a popup that is being freed.
        object_detach_byptr(x, x->owner);
        object_method(x->owner, S("notify"), S("nobox"), S("popuphiding"), x->owner, nullptr);
    }
    // Detached before the patcher is freed, since that can affect the view and its notices must
    // not reach x any more.
    if (x->view) object_detach_byptr(x, x->view);
    x->view = nullptr;
    if (x->patcher) {
        object *p = x->patcher;
        x->patcher = nullptr;
        object_free(p);
    }
    object_unregister(x);
}

}  // namespace

// One shared set, made at the first call. When its choose member is set, run_menu and showmenu_of
// ask it for an id instead of opening a menu.
popup_services &popup_outside() {
    static popup_services s;
    return s;
}

double colorpopup_height(long flags) {
    // The shared boxes take 247 and each strip adds the height make_boxes gives it. Caption and
    // fill without the tab give 247 + 39 + 26 = 312.
    return 247 + ((flags & kPopupCaption) ? 39 : 0) + ((flags & kPopupFill) ? 26 : 0) +
           ((flags & kPopupDynamic) ? 26 : 0);
}

t_rect colorpopup_place(const t_rect &owner, long gap, long flags, const t_rect &display) {
    // Starts centred below the owner, gap units under its bottom edge. An owner at x 200 with a
    // width of 100 has its centre at 250, and the popup starts half its own width to the left of
    // that.
    t_rect r{owner.x + owner.width / 2 - kPopupWidth / 2, owner.y + owner.height + static_cast<double>(gap), kPopupWidth,
             colorpopup_height(flags)};
    if (r.x < display.x) r.x = display.x;
    // A popup that reaches 30 past the right edge moves 30 to the left. This comes after the left
    // edge test, so on a display narrower than the popup the right edge wins.
    if (r.x + r.width > display.x + display.width) r.x -= r.x + r.width - (display.x + display.width);
    // With no room below, the popup goes above the owner, touching its top edge without the gap:
    // an owner at y 900 and a height of 338 give 562.
    if (r.y + r.height > display.y + display.height) r.y = owner.y - r.height;
    return r;
}

menu_items colorpopup_hexmenu(const t_jrgba &colour, bool paste_enabled) {
    char hex[64], floats[128];
    std::snprintf(hex, sizeof hex, "Copy Hex Value (%s)", jgraphics_jrgba_tohexstring(&colour, 0));
    char values[96];
    // The format is the one choosehexvalue copies with, so the menu shows exactly the text that
    // would land on the clipboard.
    std::snprintf(values, sizeof values, "%.3f %.3f %.3f %.3f", colour.red, colour.green, colour.blue, colour.alpha);
    std::snprintf(floats, sizeof floats, "Copy Float Values (%s)", values);
    // Paste stays in the menu when it is not possible and is only disabled. The empty entry is the
    // separator.
    return menu_items{{1, hex, false, false}, {2, floats, false, false}, {}, {3, "Paste", false, !paste_enabled}};
}

object *colorpopup_shown() { return g_shown ? &g_shown->ob : nullptr; }

void colorpopup_initclass() {
    if (g_popup_class) return;
    qorclass *c = class_new("colorpopup", as_method(popup_new), as_method(popup_free), sizeof(t_colorpopup), nullptr,
                            ARG_OBJ, ARG_LONG, ARG_LONG, 0);
    if (!c) return;
    // These names are the messages other objects send. ARG_DIRECT methods get their arguments as
    // passed, so each signature here has to match what the senders supply.
    class_addmethod(c, as_method(popup_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(popup_show), "show", ARG_DIRECT, 0);
    class_addmethod(c, as_method(popup_updateviewrect), "updateviewrect", ARG_DIRECT, 0);
    class_addmethod(c, as_method(popup_clickinscreen), "clickinscreen", 0);
    class_addmethod(c, as_method(popup_update_dynamic), "update_dynamic", 0);
    class_addmethod(c, as_method(popup_hasdynamiccolor), "hasdynamiccolor", ARG_DIRECT, 0);
    class_addmethod(c, as_method(clickscreen_mousedown), "clickscreen_mousedown", ARG_DIRECT, 0);
    class_addmethod(c, as_method(clickscreen_mouseup), "clickscreen_mouseup", ARG_DIRECT, 0);
    class_addmethod(c, as_method(clickscreen_mouseenter), "clickscreen_mouseenter", ARG_DIRECT, 0);
    class_addmethod(c, as_method(clickscreen_mouseleave), "clickscreen_mouseleave", ARG_DIRECT, 0);
    if (class_register(S("nobox"), c) != 0) return;
    // Set only once the registration has worked, so popup_new refuses until then and a failed
    // attempt can be made again. A later call returns at the top, so the palettes and the dynamic
    // palette class are set up from here once.
    g_popup_class = c;
    colorpopup_initpalettes();
    dynamicpalette_initclass();
}

}  // namespace qor::editor::colours
