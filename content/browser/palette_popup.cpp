// The object palette popup: see palette_popup.h.
#include "content/browser/palette_popup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::content {

namespace palette_detail {

symbol *psym(const char *s) { return gensym(s); }

}  // namespace palette_detail

// --- The popup -----------------------------------------------------------------------------------

namespace palette_detail {

// The boxes of one open palette, by category: titles[c], clicks[c] and icons[c] belong together.
// clicks is empty when there is a single category. Titles and clicks may hold null where a box
// could not be made, which keeps the indexes in step. The patcher owns the boxes; these are
// borrowed pointers.
struct popup_state {
    std::vector<object *> titles;
    std::vector<object *> clicks;
    std::vector<int> title_x, title_w;
    std::vector<std::vector<object *>> icons;
};

// The box must stay first, since the jbox functions take the struct by that address. The pointers
// from patcher to s live as long as one open palette and are cleared together by forget_patcher;
// palette, owner_view and command outlast it.
struct t_palettepopup {
    t_jbox box;
    object *patcher;
    object *window;
    object *object_title;
    object *object_description;
    object *rule;
    object *underline;
    popup_state *s;
    palette_grid grid;
    // Borrowed, from popup_setup. If it is null, insertion_view looks for another.
    object *owner_view;
    t_dictionary *palette;  // owned
    long category_count;
    // Index of the category shown; -1 until build_patcher has run for the first time.
    long current;
    long widest;
    symbol *command;
    // A queue element made on first use, so that the patcher is freed outside the notification
    // that asks for it.
    void *deferred_free;
    symbol *palettename;  // a registered dictionary to take the palette from
};

struct t_webtest {
    t_jbox box;
};

// Null until registration, and the constructors answer null as long as it is.
qorclass *g_popup_class = nullptr;
qorclass *g_webtest_class = nullptr;
// The category last chosen in any popup; 0 counts as none.
long g_last_category = 0;

// Null boxes are accepted, because newobject_sprintf may fail and the layout code passes its
// results on unchecked.
void set_rect(object *box, double x, double y, double w, double h) {
    if (!box) return;
    const double r[4] = {x, y, w, h};
    object_attr_setdouble_array(box, psym("patching_rect"), 4, r);
}

void set_text(object *box, symbol *text) {
    if (!box) return;
    atom a;
    atom_setsym(&a, text);
    object_method_typed(box, psym("set"), 1, &a, nullptr);
}

// A colour the theme cannot give becomes opaque black, so out is filled in either case.
void theme_rgba(const char *name, t_jrgba *out) {
    t_jrgba off{};
    if (jcolor_getcolor(psym(name), out, &off) != 0) *out = t_jrgba{0, 0, 0, 1};
}

const char *translated(const char *text) { return str_tr(text); }

// Counts the icons that were really made, not the class names in the palette, so a class whose box
// failed leaves no hole in the grid.
std::vector<int> counts_of(t_palettepopup *x) {
    std::vector<int> counts;
    if (x->s)
        for (const auto &list : x->s->icons) counts.push_back(static_cast<int>(list.size()));
    return counts;
}

// Size 11.6 and bold, as in the "@fontsize 11.6" and "@fontface bold" of the title boxes. If one
// changes, the other must follow, or the measured widths are wrong.
juce::Font title_font() {
    symbol *name = systemfontsym();
    return juce::Font(name && name->name[0] ? juce::String::fromUTF8(name->name) : juce::Font::getDefaultSansSerifFontName(),
                      11.6f, juce::Font::bold);
}

// Pixels added to a text's width to get the width of its comment box, both sides together.
constexpr int kCommentMargins = 24;

// The width of a text as a bold comment in the system font draws it: the
// comment measures with the drawing layer's fonts, whose face for a family
// the system lacks need not be the toolkit's.
int comment_text_width(const std::string &text) {
    symbol *name = systemfontsym();
    t_jfont *font = jfont_create(name && name->name[0] ? name->name : "Arial", 0, 1, 11.6);
    // Without a drawing-layer font the toolkit's measure is used, which is close but may come from
    // another face.
    if (!font) return static_cast<int>(title_font().getStringWidthFloat(juce::String::fromUTF8(text.c_str())));
    double w = 0, h = 0;
    jfont_text_measure(font, text.c_str(), &w, &h);
    jfont_destroy(font);
    // Rounded up, since a box a fraction of a pixel too narrow would wrap the text.
    return static_cast<int>(std::ceil(w));
}

// Places the category titles. Several are spread over the width at the top; a single one stands at
// the rule below the icons. The positions are kept in title_x and title_w for the underline.
void layout_titles(t_palettepopup *x, int rule_y) {
    popup_state *s = x->s;
    const auto n = static_cast<long>(s->titles.size());
    if (n == 0) return;
    const juce::Font font = title_font();
    std::vector<int> widths;
    double total = 0;
    std::vector<palette_category> cats = palette_categories_of(x->palette);
    for (long i = 0; i < n; ++i) {
        const char *name = i < static_cast<long>(cats.size()) ? translated(cats[static_cast<size_t>(i)].name.c_str()) : "";
        const int w = static_cast<int>(font.getStringWidthFloat(juce::String::fromUTF8(name)));
        widths.push_back(w);
        total += w + 6;
    }
    const bool several = n >= 2;
    // Shares the free width out between the titles. With widths 40, 50 and 60 in a window of 240,
    // total is 168 and the gap is (224 - 168) / 2 + 3 = 31. The titles start at 8, 82 and 166, and
    // the last ends at 229.
    const double gap = several ? (x->grid.width - 16 - total) / static_cast<double>(n - 1) + 3 : 3;
    const double y = several ? 5 : rule_y;
    double left = 8;
    s->title_x.assign(static_cast<size_t>(n), 0);
    s->title_w.assign(static_cast<size_t>(n), 0);
    for (long i = 0; i < n; ++i) {
        const auto k = static_cast<size_t>(i);
        const int w = widths[k] + 3;
        // The comment box keeps a margin on both sides of its text: without
        // room for it the title would wrap.
        set_rect(s->titles[k], left, y, w + kCommentMargins, 30);
        // The click area has the bare width of the title. With the margins added it would reach
        // over the next title and take its clicks.
        if (several && k < s->clicks.size()) set_rect(s->clicks[k], left, y, w, 30);
        set_text(s->titles[k], psym(k < cats.size() ? translated(cats[k].name.c_str()) : ""));
        s->title_x[k] = static_cast<int>(left);
        s->title_w[k] = w;
        left += w + gap;
    }
}

// Puts everything in its place for the current category. Titles can be left out when just the
// category changes: the grid's width comes from the widest category, so they stay where they are.
void layout(t_palettepopup *x, bool with_titles) {
    popup_state *s = x->s;
    if (!s) return;
    x->grid = palette_grid_for(counts_of(x), static_cast<int>(x->current));
    const palette_grid &g = x->grid;
    // On the first call there is no window yet; createwindow then takes the size from x->grid.
    if (x->window) {
        t_rect r{};
        if (patcherview_get_rect(x->window, &r) == 0) {
            r.width = g.width;
            r.height = g.height;
            patcherview_set_rect(x->window, &r);
        }
    }
    // Icons of the other categories are not touched. They stay out of sight from their creation or
    // from move_out_of_sight.
    const size_t shown = s->icons.size() == 1 ? 0 : static_cast<size_t>(std::max<long>(0, x->current));
    if (shown < s->icons.size()) {
        const auto &icons = s->icons[shown];
        for (size_t k = 0; k < icons.size(); ++k) {
            int ix = 0, iy = 0;
            palette_icon_origin(g, static_cast<int>(k), ix, iy);
            set_rect(icons[k], ix, iy, 24, 24);
        }
    }
    const int rule_y = palette_rule_y(g);
    set_rect(x->rule, 0, rule_y, g.width, x->window ? g.height : 1);
    set_rect(x->object_title, 8, rule_y, 100, 0);
    set_rect(x->object_description, 108, rule_y, g.width - 108, 0);
    if (with_titles) layout_titles(x, rule_y);
    // Needs title_x, so layout_titles must have run at least once since the state was made. The
    // underline is what marks the chosen category.
    if (g.several && x->current >= 0 && static_cast<size_t>(x->current) < s->title_x.size()) {
        const auto c = static_cast<size_t>(x->current);
        set_rect(x->underline, s->title_x[c] + 2, 25, s->title_w[c], 3);
    }
}

object *make(object *patcher, const std::string &text) {
    // The text goes in as an argument to "%s", so a percent sign in a class or font name is not
    // read as a format.
    return patcher ? newobject_sprintf(patcher, "%s", text.c_str()) : nullptr;
}

// Makes the popup a client of the box, so that the mouse messages of an icon arrive in
// popup_notify.
void listen(t_palettepopup *x, object *o) {
    if (o) object_attach_byptr_register(x, o, psym("box"));
}

// Tells an icon to draw one colour of its picture as a theme colour. The message takes eight
// numbers: red, green, blue and alpha of the old colour, then of the new.
void remap(object *icon, const char *message, const t_jrgba &from, const char *to_name) {
    t_jrgba to{};
    theme_rgba(to_name, &to);
    atom a[8];
    const double v[8] = {from.red, from.green, from.blue, from.alpha, to.red, to.green, to.blue, to.alpha};
    for (int i = 0; i < 8; ++i) atom_setfloat(a + i, v[i]);
    object_method_typed(icon, psym(message), 8, a, nullptr);
}

// Quotes a name for the box text, so that one with blanks stays a single word. Quotes and
// backslashes inside get a backslash: a"b becomes "a\"b".
std::string quoted(const char *text) {
    std::string out = "\"";
    for (const char *p = text; *p; ++p) {
        if (*p == '"' || *p == '\\') out += '\\';
        out += *p;
    }
    return out + "\"";
}

// Must be called before x->current changes, since it parks the icons of the category that is
// current at the time. A current of -1 or one beyond the list does nothing.
void move_out_of_sight(t_palettepopup *x) {
    popup_state *s = x->s;
    if (!s || x->current < 0 || static_cast<size_t>(x->current) >= s->icons.size()) return;
    for (object *icon : s->icons[static_cast<size_t>(x->current)]) set_rect(icon, -100, -100, 10, 10);
}

// Makes the palette's patcher and its boxes, but places none of them: they start at -100, -100
// until layout runs. If the patcher cannot be made, x->patcher stays null and createwindow gives
// up.
void build_patcher(t_palettepopup *x) {
    object *p = static_cast<object *>(object_new_typed(psym("nobox"), psym("jpatcher"), 0, nullptr));
    if (!p) return;
    x->patcher = p;
    const double defrect[4] = {200, 200, 600, 400};
    object_attr_setdouble_array(p, psym("defrect"), 4, defrect);
    jpatcher_set_title(p, psym(translated("Palette")));
    object_attr_setlong(p, psym("presentation"), 0);
    object_attr_setlong(p, psym("toolbarvisible"), 0);
    object_attr_setlong(p, psym("noedit"), 1);
    object_attr_setlong(p, psym("locked"), 1);
    object_attr_setlong(p, psym("enablehscroll"), 0);
    object_attr_setlong(p, psym("enablevscroll"), 0);
    // With this the popup learns in popup_notify when the patcher is freed by someone else, and
    // can drop its pointers.
    object_attach_byptr_register(x, p, psym("nobox"));
    jcolor_linkcolor(p, psym("formatpalette_background"), psym("locked_bgcolor"));

    const std::string font = quoted(systemfontsym()->name);
    x->object_title = make(p, "@qorclass comment @patching_rect -100 -100 1 1 @fontsize 11.6 @fontname " + font +
                                  " @fontface bold @text \"\"");
    x->object_description =
        make(p, "@qorclass comment @patching_rect -100 -100 1 1 @fontsize 11.6 @fontname " + font + " @text \"\"");
    for (object *o : {x->object_title, x->object_description})
        if (o) jcolor_linkcolor(o, psym("qorwindow_posttext"), psym("textcolor"));
    x->rule = make(p, "@qorclass tarv.line @patching_rect -100 -100 1 1");
    x->underline = make(p, "@qorclass tarv.line @patching_rect -100 -100 1 1 @border 2");
    for (object *o : {x->rule, x->underline})
        if (o) jcolor_linkcolor(o, psym("toolbar_disabled_active"), psym("linecolor"));

    popup_state *s = x->s;
    const std::vector<palette_category> cats = palette_categories_of(x->palette);
    x->category_count = static_cast<long>(cats.size());
    x->current = 0;
    x->widest = 0;
    // One list for each category, even if it stays empty, so that the index of a list is the index
    // of its category.
    s->icons.assign(cats.size(), {});
    for (size_t c = 0; c < cats.size(); ++c) {
        for (const std::string &cls : cats[c].classes) {
            char text[1024];
            // A longer text is cut to fit the buffer and not written past it.
            std::snprintf(text, sizeof text,
                          "@qorclass svgcolor @patching_rect -100 -100 1 1 @filename %s.svg @dataname %s @dataindex %ld",
                          quoted(cls.c_str()).c_str(), quoted(cls.c_str()).c_str(), static_cast<long>(c));
            object *icon = make(p, text);
            if (!icon) continue;
            // The pictures are taken to be black on white: white becomes the palette's background,
            // black the colour of an enabled button, with another colour under the mouse.
            remap(icon, "remap_global", t_jrgba{1, 1, 1, 1}, "formatpalette_background");
            remap(icon, "remap_off", t_jrgba{0, 0, 0, 1}, "toolbar_enabled_off");
            remap(icon, "remap_mouseover", t_jrgba{0, 0, 0, 1}, "toolbar_active_unique");
            listen(x, icon);
            s->icons[c].push_back(icon);
        }
        x->widest = std::max<long>(x->widest, static_cast<long>(s->icons[c].size()));
    }
    t_jrgba off{};
    theme_rgba("toolbar_enabled_off", &off);
    for (size_t c = 0; c < cats.size(); ++c) {
        // Switching needs at least two categories. The click box is added even if it is null,
        // because popup_clickscreen_mousedown takes the position in clicks as the category.
        if (cats.size() >= 2) {
            object *click = make(p, "@qorclass clickscreen @patching_rect -100 -100 1 1");
            // The popup is the listener, so a press on this area reaches
            // popup_clickscreen_mousedown.
            if (click) object_attr_setobj(click, psym("listener"), &x->box.b_ob);
            s->clicks.push_back(click);
        }
        char colour[128];
        std::snprintf(colour, sizeof colour, "%.2f %.2f %.2f %.2f", off.red, off.green, off.blue, off.alpha);
        s->titles.push_back(make(p, "@qorclass comment @patching_rect -100 -100 1 1 @fontsize 11.6 @fontname " +
                                        font + " @fontface bold @text \"\" @textcolor " + colour));
    }
}

// Opens the palette: with a command as a popup held by the toolbar, without one as an ordinary
// window of the patcher.
void createwindow(t_palettepopup *x, symbol *command) {
    // forget_patcher deletes the state with the old patcher, so each opening begins with a fresh
    // one.
    if (!x->s) x->s = new popup_state();
    build_patcher(x);
    if (!x->patcher) return;
    // The layout comes before the window, because the patcher's default rectangle is taken from
    // the grid it computes.
    layout(x, true);
    const double defrect[4] = {0, 0, static_cast<double>(x->grid.width), static_cast<double>(x->grid.height)};
    object_attr_setdouble_array(x->patcher, psym("defrect"), 4, defrect);
    if (command && command != psym("")) {
        x->command = command;
        // Goes back to the category last chosen. The choice may come from another popup with more
        // categories: a stored 4 is ignored by a palette of three.
        if (x->category_count >= 2 && g_last_category != 0 && g_last_category != x->current &&
            g_last_category < x->category_count) {
            // The order matters: first the icons of the old category are parked, then current
            // changes, then the new ones are placed.
            move_out_of_sight(x);
            x->current = g_last_category;
            layout(x, false);
        } else {
            layout(x, true);
        }
        t_dictionary *options = dictionary_new();
        dictionary_appendlong(options, psym("autodismiss"), 1);
        dictionary_appendlong(options, psym("followownerview"), 1);
        dictionary_appendfloat(options, psym("borderthickness"), 1.0);
        atom border[4];
        for (int i = 0; i < 3; ++i) atom_setfloat(border + i, 0.85);
        atom_setfloat(border + 3, 1.0);
        dictionary_appendatoms(options, psym("bordercolor"), 4, border);
        dictionary_appendfloat(options, psym("bordercornersize"), 8.0);
        dictionary_appendlong(options, psym("candragbackground"), 0);
        dictionary_appendlong(options, psym("toolbaroffset"), 3);
        dictionary_appendlong(options, psym("positioninsidetoolbar"), 1);
        dictionary_appendlong(options, psym("animationtime"), 150);
        dictionary_appendlong(options, psym("animationgrowpos"), 1);
        dictionary_appendsym(options, psym("toolbarcmd"), command);
        // Added as a reference, since the view is not the dictionary's own and must survive the
        // freeing of the options below.
        if (x->owner_view) dictionary_appendobject_flags(options, psym("ownerview"), x->owner_view, DICTIONARY_FLAG_REFERENCE);
        atom args[3];
        atom_setobj(args, x->patcher);
        atom_setsym(args + 1, psym("jpopupholder"));
        atom_setobj(args + 2, options);
        x->window = static_cast<object *>(object_new_typed(psym("nobox"), psym("patcherview"), 3, args));
        object_free(reinterpret_cast<object *>(options));
        if (x->window) {
            object_attr_setobj(x->window, psym("owner"), &x->box.b_ob);
            object_method(x->window, psym("vis"));
        }
        for (object *t : x->s->titles)
            if (t) object_attr_setlong(t, psym("hidden"), 0);
        for (object *c : x->s->clicks)
            if (c) object_attr_setlong(c, psym("hidden"), 0);
    } else {
        layout(x, true);
        // An ordinary window is made by showing the patcher, so its view can be asked for only
        // after this.
        object_method(x->patcher, psym("vis"));
        x->window = jpatcher_get_firstview(x->patcher);
    }
    // Needed for popup_notify to hear when the window's "visible" changes.
    if (x->window) object_attach_byptr_register(x, x->window, psym("nobox"));
}

// Clears every pointer into the patcher without freeing a box; they go with the patcher.
// Afterwards is_icon answers false and layout does nothing, so late messages do no harm.
void forget_patcher(t_palettepopup *x) {
    x->patcher = nullptr;
    x->window = nullptr;
    x->object_title = x->object_description = x->rule = x->underline = nullptr;
    delete x->s;
    x->s = nullptr;
}

void free_patcher(t_palettepopup *x) {
    object *p = x->patcher;
    if (!p) return;
    // The popup detaches and forgets before it frees. Otherwise the patcher's "free" message would
    // come back to popup_notify in the middle of this. p keeps the pointer that forget_patcher
    // clears.
    if (x->window) object_detach_byptr(x, x->window);
    object_detach_byptr(x, p);
    forget_patcher(x);
    object_free(p);
}

void deferred_free(t_palettepopup *x) { free_patcher(x); }

// Compares pointers without reading the sender, so it can be asked about a sender of any kind.
bool is_icon(t_palettepopup *x, void *sender) {
    if (!x->s) return false;
    for (const auto &list : x->s->icons)
        if (std::find(list.begin(), list.end(), static_cast<object *>(sender)) != list.end()) return true;
    return false;
}

// Sets the toolbar command back to its off state and has the owner view update it. x->command
// itself is kept, because popup_notify still uses it after the call.
void release_command(t_palettepopup *x) {
    if (!x->command) return;
    jmenu_command_setstate(x->command, 0);
    if (x->owner_view) object_method(x->owner_view, psym("commandupdate"));
}

// A popup in a patcher takes its palette from the dictionary its "palette"
// attribute names.
void take_defaults(t_palettepopup *x) {
    // A palette from popup_setup or from an earlier opening is kept; the named dictionary is read
    // just when there is none.
    if (!x->palette && x->palettename && x->palettename != psym("")) {
        if (t_dictionary *d = dictobj_findregistered_retain(x->palettename)) {
            // The registered dictionary is shared, so a copy is made and the retained one released
            // at once.
            x->palette = dictionary_new();
            dictionary_copyunique(x->palette, d);
            dictobj_release(d);
        }
    }
}

// The view icons insert into: the one given, else the first view of the
// popup box's own patcher, looked up when needed (views come and go).
object *insertion_view(t_palettepopup *x) {
    if (x->owner_view) return x->owner_view;
    object *patcher = jbox_get_patcher(&x->box);
    return patcher ? jpatcher_get_firstview(patcher) : nullptr;
}

// Sorts messages by sender: an icon, the patcher, the window; anything else goes to the box's own
// handler. The icon test comes first and looks in x->s, which is gone once the patcher is.
t_qor_err popup_notify(t_palettepopup *x, symbol *s, symbol *msg, void *sender, void *data) {
    if (sender && is_icon(x, sender)) {
        auto *icon = static_cast<object *>(sender);
        symbol *dataname = object_attr_getsym(icon, psym("dataname"));
        if (msg == psym("mouseenter")) {
            // A single category's title and the name of the icon under the mouse stand at the same
            // place, so the title is hidden to keep them from overlapping.
            if (x->category_count == 1 && !x->s->titles.empty() && x->s->titles[0])
                object_attr_setlong(x->s->titles[0], psym("hidden"), 1);
            // The class name is the part of dataname before the first blank: "metro 500" gives
            // "metro". At most 256 characters are copied into 257 zeroed ones, so the text stays
            // terminated; without a dataname it is empty.
            char classname[257] = {};
            if (dataname) {
                const char *blank = std::strchr(dataname->name, ' ');
                const size_t len = std::min<size_t>(blank ? static_cast<size_t>(blank - dataname->name)
                                                          : std::strlen(dataname->name),
                                                    256);
                std::memcpy(classname, dataname->name, len);
            }
            symbol *key = interface_lookupinsertobj(psym(classname));
            const std::string title = palette_object_title(classname, key ? key->name : nullptr);
            set_text(x->object_title, psym(title.c_str()));
            symbol *digest = nullptr;
            if (t_dictionary *info = qorcore_object_refpage_get_class_info_fromclassname(psym(classname)))
                dictionary_getsym(info, psym("digest"), &digest);
            set_text(x->object_description, digest ? digest : psym(""));
            // The name keeps its 100 pixels unless its text (with the key)
            // needs more: the comment would wrap it and hide the key. The
            // description starts after it.
            const int rule_y = palette_rule_y(x->grid);
            // A title measured at 90 pixels needs 90 + 3 + 24 = 117, so in a window of 496 the
            // description starts at 125 and is 371 wide. In a narrow window its width stops at 0.
            const int title_w = std::max(100, comment_text_width(title) + 3 + kCommentMargins);
            set_rect(x->object_title, 8, rule_y, title_w, 0);
            set_rect(x->object_description, 8 + title_w, rule_y, std::max(0, x->grid.width - 8 - title_w), 0);
        } else if (msg == psym("mouseleave")) {
            set_text(x->object_title, psym(""));
            set_text(x->object_description, psym(""));
        } else if (msg == psym("mouseup")) {
            // The whole dataname is sent, with what follows the class name, and not the shortened
            // name shown on hover. Without a view the click does nothing.
            object *view = insertion_view(x);
            if (view && dataname) {
                atom a;
                atom_setsym(&a, dataname);
                object_method(view, psym("insertincenter"), 1L, &a);
            }
        }
        return 0;
    }
    // The patcher is going away by other hands: the popup detaches and drops its pointers but must
    // not free it again.
    if (sender && sender == x->patcher && msg == psym("free")) {
        object_detach_byptr(x, x->patcher);
        if (x->window) object_detach_byptr(x, x->window);
        forget_patcher(x);
        if (x->command) {
            release_command(x);
            x->command = nullptr;
        }
        return 0;
    }
    if (sender && sender == x->window && msg == psym("attr_modified")) {
        symbol *attr = data ? static_cast<symbol *>(object_method(data, psym("getname"))) : nullptr;
        // A palette opened from a command is thrown away once it is hidden. One opened by double
        // click has no such rule and can be shown again.
        if (attr == psym("visible") && x->command && object_attr_getlong(x->window, psym("visible")) == 0) {
            release_command(x);
            popchecker_hide(x->command);
            // The message comes from a window of the very patcher to be freed, so the freeing
            // waits in the queue until this call has returned. The element is made once and used
            // again.
            if (!x->deferred_free) x->deferred_free = qelem_new(x, as_method(deferred_free));
            if (x->deferred_free) qelem_set(x->deferred_free);
        }
        return 0;
    }
    return jbox_notify(&x->box, s, msg, sender, data);
}

void popup_clickscreen_mousedown(t_palettepopup *x, object *click, object *, t_pt, long) {
    popup_state *s = x->s;
    if (!s) return;
    auto it = std::find(s->clicks.begin(), s->clicks.end(), click);
    if (it == s->clicks.end()) return;
    const long chosen = static_cast<long>(it - s->clicks.begin());
    // A press on the title already shown changes nothing, so the icons do not have to be laid out
    // again.
    if (chosen == x->current) return;
    move_out_of_sight(x);
    x->current = chosen;
    // Remembered for the next popup, whichever box opens it. Choosing category 0 stores "none",
    // which comes to the same, as a palette opens on 0 anyway.
    g_last_category = chosen;
    layout(x, false);
}

// A first double click builds the palette; later ones show the window that is already there.
void popup_dblclick(t_palettepopup *x) {
    take_defaults(x);
    if (!x->window)
        createwindow(x, nullptr);
    else
        object_method(x->window, psym("vis"));
}

// A double click on the box in a patcher view opens the palette as well.
void popup_mousedoubleclick(t_palettepopup *x, object *, t_pt, long) { popup_dblclick(x); }

// The palette dictionary and the view icons insert into (the box holds a
// copy of the dictionary); with a command, the palette pops up at once.
void popup_setup(t_palettepopup *x, object *view, t_dictionary *palette) {
    x->owner_view = view;
    // The old copy is freed first, and a null palette leaves the box without one. An open window
    // keeps its icons; the new palette counts from the next createwindow.
    if (x->palette) object_free(x->palette);
    x->palette = nullptr;
    if (palette) {
        x->palette = dictionary_new();
        dictionary_copyunique(x->palette, palette);
    }
}

void popup_popup(t_palettepopup *x, symbol *command) {
    // One window at a time: while one exists the command is ignored.
    if (x->window) return;
    createwindow(x, command);
}

void *popup_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!g_popup_class) return nullptr;
    auto *x = static_cast<t_palettepopup *>(object_alloc(g_popup_class));
    if (!x) return nullptr;
    // Set before anything else can look at it; 0 would already mean the first category.
    x->current = -1;
    if (jbox_new(&x->box, 0, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    // The saved attributes, "palette" among them, are read before the box is declared ready.
    if (d) attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

void popup_free(t_palettepopup *x) {
    // A pending request to free the patcher goes with the box.
    if (x->deferred_free) qelem_free(x->deferred_free);
    x->deferred_free = nullptr;
    free_patcher(x);
    // free_patcher returns early if there is no patcher, and then a state left by a failed
    // createwindow is still here. After a normal run the pointer is null and the delete does
    // nothing.
    delete x->s;
    x->s = nullptr;
    if (x->palette) object_free(x->palette);
    jbox_free(&x->box);
}

void *webtest_new(symbol *, long argc, atom *argv) {
    if (!g_webtest_class) return nullptr;
    auto *x = static_cast<t_webtest *>(object_alloc(g_webtest_class));
    if (!x) return nullptr;
    if (jbox_new(&x->box, 0, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    jbox_ready(&x->box);
    return x;
}

void webtest_free(t_webtest *x) { jbox_free(&x->box); }

// Answers every notification with 0 and passes nothing on to jbox_notify, unlike the popup.
t_qor_err webtest_notify(t_webtest *, symbol *, symbol *, void *, void *) { return 0; }

void register_classes() {
    // A second call does nothing, so the classes are not registered twice.
    if (g_popup_class) return;
    qorclass *c = class_new("palettepopup", as_method(popup_new), as_method(popup_free), sizeof(t_palettepopup),
                            nullptr, ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(popup_dblclick), "dblclick", ARG_DIRECT, 0);
    class_addmethod(c, as_method(popup_mousedoubleclick), "mousedoubleclick", ARG_DIRECT, 0);
    class_addmethod(c, as_method(popup_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(popup_clickscreen_mousedown), "clickscreen_mousedown", ARG_DIRECT, 0);
    class_addmethod(c, as_method(popup_setup), "setup", ARG_DIRECT, 0);
    class_addmethod(c, as_method(popup_popup), "popup", ARG_DIRECT, 0);
    // The attribute stores a name, in palettename, and not the dictionary itself; take_defaults
    // looks the name up when the palette is opened.
    class_addattr(c, attr_offset_new("palette", psym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_palettepopup, palettename)));
    class_register(psym("box"), c);
    g_popup_class = c;

    qorclass *w = class_new("webtest", as_method(webtest_new), as_method(webtest_free), sizeof(t_webtest), nullptr,
                            ARG_ATOMS, 0);
    // If this class cannot be made, palettepopup stays registered and webtest_new answers null.
    if (!w) return;
    w->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(w, 0);
    class_addmethod(w, as_method(webtest_notify), "notify", ARG_DIRECT, 0);
    class_register(psym("box"), w);
    g_webtest_class = w;
}

}  // namespace palette_detail

}  // namespace qor::content

extern "C" void palettepopup_initclass(void) { qor::content::palette_detail::register_classes(); }

// The times a command's popup hid are of no use to anyone: nothing reads them.
extern "C" void popchecker_hide(symbol *) {}
