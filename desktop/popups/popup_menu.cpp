// Popup menus: see popup_menu.h and qor_popupmenu.h.
//
// The toolkit's popup menu is wrapped, not changed: the hover callback comes
// from painting the highlighted row, and the placements (centred, above, left
// of a point, and the flip with its 5-pixel margin) are worked out here from
// the menu's measured size and handed to the toolkit as a target rectangle
// that leaves it one choice.
#include "desktop/popups/popup_menu.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "desktop/panels/colour_panel.h"
#include "platform/desktop_components.h"
#include "platform/toolkit_text.h"
#include "qor/qor.h"
#include "qor/qor_accessors.h"
#include "qor/qor_colors.h"
#include "qor/qor_jpatcher_tree.h"
#include "qor/qor_popupmenu_jmenu.h"

namespace qor::desktop {

namespace {

// The sizes used when a caller passes 0 as the font size.
constexpr double kStyle1Size = 10.5;
constexpr double kStyle2Size = 9.5;

// The font of a drawing font made with the given face; false when the
// drawing layer is not there.
bool drawing_font(const char *family, long weight, double size, juce::Font &out) {
    // The converter is a service that may be unset, so it is looked up on each call; without it
    // the callers keep the font they already have.
    auto convert = popup_drawing_services().font;
    if (!convert) return false;
    t_jfont *f = jfont_create(family, 0, weight, size);
    if (!f) return false;
    // The result is held in a variable so that the drawing font is destroyed whether or not the
    // conversion worked.
    const bool ok = convert(f, out);
    jfont_destroy(f);
    return ok;
}

// Falls back to Arial when there is no system font symbol or its name is empty.
const char *interface_font_name() {
    symbol *s = systemfontsym();
    return s && s->name[0] ? s->name : "Arial";
}

bool style1_font(double size, juce::Font &out) {
    return drawing_font(interface_font_name(), 1, size != 0 ? size : kStyle1Size, out);
}

// A carriage return becomes a space so that a title stays on one row: "Save\rAs" shows as "Save
// As".
juce::String menu_text(const char *text) {
    return qor::platform::toolkit_string(text).replaceCharacter('\r', ' ');
}

}  // namespace

// One instance shared by all callers and built on first use, so it can be filled in from other
// code regardless of the order in which statics are initialised.
popup_drawing &popup_drawing_services() {
    static popup_drawing services;
    return services;
}

// --- The look of one menu ----------------------------------------------------------

JPopupMenuLookAndFeel::JPopupMenuLookAndFeel() : font(QorLookAndFeel::getPopupMenuFont()) {}

void JPopupMenuLookAndFeel::getIdealPopupMenuItemSize(const juce::String &text, bool isSeparator, int standardHeight,
                                                      int &idealWidth, int &idealHeight) {
    // The base measures first, then the width is raised to the minimum if that is larger. With a
    // minimum of 120 a row of 90 becomes 120 and a row of 150 stays 150; a minimum of 0 has no
    // effect.
    QorLookAndFeel::getIdealPopupMenuItemSize(text, isSeparator, standardHeight, idealWidth, idealHeight);
    if (minimumItemWidth != 0 && minimumItemWidth > idealWidth) idealWidth = minimumItemWidth;
}

void JPopupMenuLookAndFeel::drawPopupMenuItemWithOptions(juce::Graphics &g, const juce::Rectangle<int> &area,
                                                         bool isHighlighted, const juce::PopupMenu::Item &item,
                                                         const juce::PopupMenu::Options &options) {
    // Painting is the only source of the hover callback, so this call has to stay in the override.
    // Rows that are not highlighted are passed on as well, since the tracker takes both states.
    JPopupMenuCallback::instance().rowPainted(item, isHighlighted);
    QorLookAndFeel::drawPopupMenuItemWithOptions(g, area, isHighlighted, item, options);
}

// --- The hover callback ------------------------------------------------------------

JPopupMenuCallback &JPopupMenuCallback::instance() {
    // Allocated once and never deleted, so no destructor runs at exit and code that paints or
    // tears down menus late can still reach it.
    static JPopupMenuCallback *one = new JPopupMenuCallback;
    return *one;
}

// The text pointer belongs to the string passed in, so a callback that wants to keep the text has
// to copy it. With no function set the hover goes unreported.
void JPopupMenuCallback::mouseOverMenuItem(const juce::String &text, int id, bool enabled, bool ticked,
                                           bool separator, juce::Component *) {
    if (function)
        function(data, text.toRawUTF8(), id, static_cast<char>(enabled), static_cast<char>(ticked),
                 static_cast<char>(separator));
}

void JPopupMenuCallback::rowPainted(const juce::PopupMenu::Item &item, bool highlighted) {
    // Painting can happen many times for one row; highlighted_ decides from the item's id and
    // state whether this one is reported.
    if (highlighted_.painted(item.itemID, highlighted))
        mouseOverMenuItem(item.text, item.itemID, item.isEnabled, item.isTicked, item.isSeparator,
                          item.customComponent.get());
}

// --- The theme-coloured menu -------------------------------------------------------

DarkStylePopupMenu::DarkStylePopupMenu(double fontSize, const t_jrgba *headerColour)
    : look_(std::make_unique<JPopupMenuLookAndFeel>()) {
    // Starts from the colour the look has now, so a theme name that writes nothing leaves that
    // colour in place.
    auto theme = [&](const char *name, int id) {
        uint32_t packed = look_->findColour(id).getARGB();
        jcolor_getjucecolor(gensym(name), &packed);
        look_->setColour(id, juce::Colour(packed));
    };
    // Has to come before the theme lookup of the same id, for which this transparent colour is the
    // fallback.
    look_->setColour(app::QorLookAndFeel::menuBackgroundColourId, juce::Colour(0x00000000));
    theme("menu_background", app::QorLookAndFeel::menuBackgroundColourId);
    theme("menu_text", juce::PopupMenu::textColourId);
    // A colour given by the caller takes precedence over the theme's header colour.
    if (headerColour)
        look_->setColour(juce::PopupMenu::headerTextColourId, toolkit_colour(*headerColour));
    else
        theme("menu_headertext", juce::PopupMenu::headerTextColourId);
    theme("menu_highlighted_background", juce::PopupMenu::highlightedBackgroundColourId);
    theme("menu_highlighted_text", juce::PopupMenu::highlightedTextColourId);
    juce::Font font;
    // If the drawing layer cannot supply the font, the look keeps the popup font it was
    // constructed with.
    if (style1_font(fontSize, font)) look_->font = font;
    setLookAndFeel(look_.get());
}

// The base assignment takes over the other menu's look along with its items, so this menu's own
// look is set again afterwards. Without that, the theme colours would be lost on every assignment.
DarkStylePopupMenu &DarkStylePopupMenu::operator=(const juce::PopupMenu &other) {
    if (&other == this) return *this;
    juce::PopupMenu::operator=(other);
    setLookAndFeel(look_.get());
    return *this;
}

// --- Placement -----------------------------------------------------------------------

juce::Rectangle<int> place_menu(juce::Rectangle<int> target, popup_direction direction, juce::Point<int> size,
                                juce::Rectangle<int> area) {
    // The room on each side runs from the target's edge to the edge of the usable area; it can be
    // negative when the target reaches outside it.
    const int h = size.y;
    const int below = area.getBottom() - target.getBottom(), above = target.getY() - area.getY();
    int top = target.getBottom();
    switch (direction) {
        case popup_direction::down:
            // Flips above only if the menu comes within 5 of filling the room below and there is
            // more room above. In an area from 0 to 1000 with a target from 900 to 920, 80 is left
            // below: a menu 200 high goes to 700, one 70 high stays at 920. If both sides are too
            // small, the larger one wins.
            top = (below < above && h >= below - 5) ? target.getY() - h : target.getBottom();
            break;
        case popup_direction::up:
            // The mirror of the case above. With a target from 30 to 50 there is 30 above, so a
            // menu 26 high already flips and opens at 50, since 26 is not below 30 - 5.
            top = (above < below && h >= above - 5) ? target.getBottom() : target.getY() - h;
            break;
        case popup_direction::centred:
            // Centred on the target's top edge, not on its middle. The result may lie above the
            // usable area; show_menu limits it.
            top = target.getY() - h / 2;
            break;
    }
    // The left edge is the target's and is not limited to the area here.
    return {target.getX(), top, size.x, h};
}

juce::Point<int> measure_menu(const juce::PopupMenu &menu, juce::LookAndFeel &look) {
    // As the toolkit lays out one column: each row's ideal size (a section
    // header half as high again and a quarter wider), rows at most 600 high,
    // and the border around them.
    const juce::PopupMenu::Options options;
    // The standard item height serves as the smallest width; the height is summed from 0, so an
    // empty menu measures only its border.
    int width = options.getStandardItemHeight(), height = 0;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const juce::PopupMenu::Item &item = it.getItem();
        // Sizes that hold if the look or a custom component leaves them unset.
        int w = 80, h = 16;
        if (item.isSectionHeader) {
            look.getIdealPopupMenuItemSizeWithOptions(item.text, false, -1, w, h, options);
            // A header with an ideal size of 100 by 20 counts as 125 by 30.
            h += h / 2;
            w += w / 4;
        } else if (item.customComponent) {
            // Custom items report their own size; the look is not asked.
            item.customComponent->getIdealSize(w, h);
        } else {
            // The shortcut is measured together with the title and three spaces between them, so
            // the width leaves room for both.
            const juce::String text = item.shortcutKeyDescription.isNotEmpty()
                                          ? item.text + "   " + item.shortcutKeyDescription
                                          : item.text;
            look.getIdealPopupMenuItemSizeWithOptions(text, item.isSeparator, options.getStandardItemHeight(), w, h,
                                                      options);
        }
        width = std::max(width, w);
        // Each row adds at least 1 and at most 600, so a row reporting a height of 0 still counts
        // as 1.
        height += juce::jlimit(1, 600, h);
    }
    // The border counts on both sides: rows of 100 by 60 with a border of 4 give 108 by 68.
    const int border = look.getPopupMenuBorderSizeWithOptions(options);
    return {width + 2 * border, height + 2 * border};
}

}  // namespace qor::desktop

using qor::desktop::JPopupMenuCallback;
using qor::desktop::menu_text;
using qor::desktop::popup_direction;

// The look is a member of the menu and the toolkit does not take ownership of it, so the menu has
// to stay alive for as long as it is shown.
_jpopupmenu::_jpopupmenu() { setLookAndFeel(&look); }

// Deletes the submenus handed over through jpopupmenu_addsubmenu_owned, and through their own
// destructors the ones nested in them. The caller must not destroy such a submenu separately.
_jpopupmenu::~_jpopupmenu() {
    for (_jpopupmenu *m : owned) delete m;
}

namespace {

// The usable area of the display holding the point.
juce::Rectangle<int> usable_area(juce::Point<int> at) {
    // Falls back to the primary display when none is found for the point, and to an empty
    // rectangle when there is no display at all.
    const juce::Displays &displays = juce::Desktop::getInstance().getDisplays();
    if (const juce::Displays::Display *d = displays.getDisplayForPoint(at)) return d->userArea;
    if (const juce::Displays::Display *d = displays.getPrimaryDisplay()) return d->userArea;
    return {};
}

// Rounds each value to the nearest whole number instead of cutting it off: 10.6 becomes 11, and
// -0.5 becomes -1.
juce::Rectangle<int> rounded_rect(const t_rect &r) {
    return {static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
            static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height))};
}

// Shows the menu placed for the target and answers the chosen id (0 when
// dismissed). The toolkit is given a target that leaves it one choice: a
// strip from the top of the usable area down to where the menu's top goes,
// so it opens below the strip (it still keeps the menu a few pixels inside
// the display).
//
// A zoom other than 1 draws the menu at that scale: the toolkit scales a menu
// with the component it is shown for, so it is shown for a component of that
// scale that is nowhere on screen, and placed by its scaled size.
int show_menu(t_jpopupmenu *menu, juce::Rectangle<int> target, popup_direction direction, int defitem,
              bool highlightDefault, float zoom = 1.0f) {
    // A program that is not the toolkit's application (a host's) sets the toolkit up here.
    if (!menu || !qor::platform::ensure_toolkit() || !juce::MessageManager::getInstanceWithoutCreating()) return 0;
    // The centre of the target decides the display, so a target that spans two displays opens its
    // menu on the one holding its middle.
    const juce::Rectangle<int> area = usable_area(target.getCentre());
    juce::Point<int> size = qor::desktop::measure_menu(*menu, menu->look);
    // A zoom of 0 or less is treated like 1, so it cannot collapse the menu's size.
    const bool zoomed = zoom > 0 && zoom != 1.0f;
    // Scaled sizes are cut to whole units: a width of 101 at 1.5 gives 151.
    if (zoomed) size = {static_cast<int>(size.x * zoom), static_cast<int>(size.y * zoom)};
    const juce::Rectangle<int> placed = qor::desktop::place_menu(target, direction, size, area);
    // Keeps the strip's height from going negative. With an area starting at 25, a menu 300 high
    // centred on y 100 would start at -50; it is moved to 25 and the strip gets a height of 0.
    const int top = std::max(placed.getY(), area.getY());
    // Declared outside the branch because the options keep a pointer to it, which has to stay
    // valid until showMenu returns.
    juce::Component scaled;
    juce::PopupMenu::Options options;
    if (zoomed) {
        scaled.setTransform(juce::AffineTransform::scale(zoom));
        options = options.withTargetComponent(&scaled);
    }
    // Has to follow withTargetComponent, which sets the target area to that component's own
    // bounds; in the other order the strip would be overwritten.
    options = options.withTargetScreenArea({placed.getX(), area.getY(), 1, top - area.getY()})
                  .withPreferredPopupDirection(juce::PopupMenu::Options::PopupDirection::downwards);
    // An id of 0 or less means no default item, which includes the -1 from
    // jpopupmenu_default_options. Otherwise the item is scrolled into view, and highlighted only
    // when the caller asks.
    if (defitem > 0) {
        options = options.withItemThatMustBeVisible(defitem);
        if (highlightDefault) options = options.withInitiallySelectedItem(defitem);
    }
    // Has to come before showMenu, which returns only once the menu has closed, after the rows
    // have been painted and their hovers reported.
    JPopupMenuCallback::instance().popupOpens();
    return menu->showMenu(options);
}

// The box's rectangle in the view with its top-left corner on the screen;
// false when the box or the view cannot say.
bool box_on_screen(object *box, object *view, t_rect &out) {
    // Only the corner is converted to the screen; the width and height stay in the view's units,
    // so a caller that honours the zoom scales them itself. Both calls answer 0 for success, and
    // out is written only when both have succeeded.
    t_rect r{};
    if (!box || jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(box), view, &r) != 0) return false;
    long sx = 0, sy = 0;
    if (patcherview_canvas_to_screen(view, r.x, r.y, &sx, &sy) != 0) return false;
    out = t_rect{static_cast<double>(sx), static_cast<double>(sy), r.width, r.height};
    return true;
}

// The toolkit stores a copy of the submenu, so items added to it after this call do not appear.
// The copy still refers to the submenu's look, which is why the submenu should live as long as the
// menu.
void add_submenu(t_jpopupmenu *menu, const char *title, t_jpopupmenu *submenu, long disabled) {
    if (!menu || !submenu) return;
    menu->addSubMenu(menu_text(title), *submenu, disabled == 0);
}

void apply_colours(t_jpopupmenu *menu, const t_jrgba &text, const t_jrgba &bg, const t_jrgba &htext,
                   const t_jrgba &hbg) {
    using qor::desktop::toolkit_colour;
    const std::pair<const t_jrgba *, int> colours[] = {
        {&text, juce::PopupMenu::textColourId},
        {&bg, qor::app::QorLookAndFeel::menuBackgroundColourId},
        {&htext, juce::PopupMenu::highlightedTextColourId},
        {&hbg, juce::PopupMenu::highlightedBackgroundColourId},
    };
    // An alpha of 0 means not given and leaves the look's colour alone, so this path cannot make a
    // colour fully transparent.
    for (const auto &[c, id] : colours)
        if (c->alpha != 0) menu->look.setColour(id, toolkit_colour(*c));
}

// The colours of a menu being built from an interface menu: the items' text
// colour (alpha 0: none) and the section headers' (null: none).
t_jrgba s_jpopupmenu_ctextcolor{0, 0, 0, 0};
// Points at the caller's colour and is valid only during a build; jpopupmenu_makefromjmenu_idbased
// clears it afterwards.
const t_jrgba *s_jpopupmenu_cheadercolor = nullptr;

// Declared ahead because this function and add_jmenu_item call each other for nested menus.
t_jpopupmenu *build_from_jmenu(t_jmenu *from, bool idbased);

// One item of an interface menu, read from the platform menu that shows it.
void add_jmenu_item(t_jmenuitem *item, t_jpopupmenu *menu, bool idbased) {
    if (!item || !menu) return;
    t_jm *platform = item->menu ? item->menu->platform : nullptr;
    const long position = item->position;
    // Without a platform menu there is no text or state to read, so such an item also becomes a
    // separator.
    if (item->kind == JMENUITEM_SEPARATOR || !platform || jm_isseparator(platform, position)) {
        menu->addSeparator();
        return;
    }
    char text[512] = "";
    sysmenu_gettext(platform, position, text);
    long checked = 0;
    sysmenu_getcheck(platform, position, &checked);
    // Headers are recognised before submenus and plain items, and take neither an id nor a check
    // mark.
    if (jm_isheader(platform, position)) {
        jpopupmenu_addheader(menu, text);
        return;
    }
    // An item marked as a submenu but without one falls through and is added as a plain item. The
    // nested menu is built with the same kind of ids and handed over, so destroying the outer menu
    // frees it.
    if (item->kind == JMENUITEM_SUBMENU && item->submenu) {
        jpopupmenu_addsubmenu_owned(menu, text, build_from_jmenu(item->submenu, idbased), item->enabled ? 0 : 1);
        return;
    }
    // This is the number the popup functions answer when the item is chosen: the item's own id, or
    // its position.
    const long id = idbased ? static_cast<long>(item->id) : position;
    // A null colour lets the item use the look's text colour.
    const t_jrgba *colour = s_jpopupmenu_ctextcolor.alpha != 0 ? &s_jpopupmenu_ctextcolor : nullptr;
    jpopupmenu_additem(menu, id, text, colour, checked, item->enabled ? 0 : 1, nullptr);
}

t_jpopupmenu *build_from_jmenu(t_jmenu *from, bool idbased) {
    t_jpopupmenu *menu = jpopupmenu_create();
    // Applied at every level, because each nested menu has a look of its own.
    if (s_jpopupmenu_cheadercolor) jpopupmenu_setheadercolor(menu, *s_jpopupmenu_cheadercolor);
    const long n = jmenu_getitemcount(from);
    for (long i = 0; i < n; ++i) add_jmenu_item(jmenu_getitem(from, i), menu, idbased);
    return menu;
}

t_jrgba theme_rgba(const char *name) {
    t_jrgba c{0, 0, 0, 0};  // an unknown name leaves the menu's colour as it is
    jcolor_getcolor(gensym(name), &c, nullptr);
    return c;
}

}  // namespace

// --- The exported interface --------------------------------------------------------

t_jpopupmenu *jpopupmenu_create(void) { return new _jpopupmenu; }

// Also frees the submenus the menu owns. A null menu is fine, since deleting null does nothing.
void jpopupmenu_destroy(t_jpopupmenu *menu) { delete menu; }

void jpopupmenu_clear(t_jpopupmenu *menu) {
    if (menu) menu->clear();
}

void jpopupmenu_additem(t_jpopupmenu *menu, long id, const char *text, const t_jrgba *textcolor, long ticked,
                        long disabled, t_jsurface *icon) {
    jpopupmenu_additemwithshortcut(menu, id, text, textcolor, ticked, disabled, icon, nullptr, nullptr);
}

void jpopupmenu_additemwithshortcut(t_jpopupmenu *menu, long id, const char *text, const t_jrgba *textcolor,
                                    long ticked, long disabled, t_jsurface *icon, t_jsvg *svgicon,
                                    const char *shortcut) {
    if (!menu) return;
    juce::PopupMenu::Item item(menu_text(text));
    // Avoid an id of 0: the popup functions also answer 0 when the menu is dismissed, so the
    // choice could not be told apart.
    item.itemID = static_cast<int>(id);
    if (textcolor) item.colour = qor::desktop::toolkit_colour(*textcolor);
    const qor::desktop::popup_drawing &drawing = qor::desktop::popup_drawing_services();
    // A surface takes precedence over an SVG icon even when it yields no valid image. Without the
    // matching drawing service the item simply has no icon.
    if (icon) {
        // A surface decides alone: an empty one means no icon.
        const juce::Image image = drawing.image ? drawing.image(icon) : juce::Image();
        if (image.isValid()) {
            auto drawable = std::make_unique<juce::DrawableImage>();
            drawable->setImage(image);
            item.image = std::move(drawable);
        }
    } else if (svgicon && drawing.svg) {
        item.image = drawing.svg(svgicon);
    }
    item.isEnabled = disabled == 0;
    item.isTicked = ticked != 0;
    item.isSectionHeader = false;
    // Only the last character of the text counts: "Ctrl+K" gives K with the platform's command
    // modifier. The cast through unsigned char keeps bytes above 127 from turning negative. The
    // result is a description shown in the row; no key is bound here.
    if (shortcut && *shortcut) {
        const auto key = static_cast<juce::juce_wchar>(static_cast<unsigned char>(shortcut[std::strlen(shortcut) - 1]));
        const juce::KeyPress press(static_cast<int>(key), juce::ModifierKeys::commandModifier, key);
        item.shortcutKeyDescription = "shortcut: " + press.getTextDescription();
    }
    menu->addItem(std::move(item));
}

void jpopupmenu_addsubmenu(t_jpopupmenu *menu, const char *title, t_jpopupmenu *submenu, long disabled) {
    add_submenu(menu, title, submenu, disabled);
}

void jpopupmenu_addsubmenu_owned(t_jpopupmenu *menu, const char *title, t_jpopupmenu *submenu, long disabled) {
    // A menu that owned itself would delete itself again from its own destructor, so that case is
    // refused.
    if (!menu || !submenu || submenu == menu) return;
    add_submenu(menu, title, submenu, disabled);
    // The same submenu may be added under several titles, but it is recorded once so that the
    // destructor does not delete it twice.
    if (std::find(menu->owned.begin(), menu->owned.end(), submenu) == menu->owned.end())
        menu->owned.push_back(submenu);
}

void jpopupmenu_addseparator(t_jpopupmenu *menu) {
    if (menu) menu->addSeparator();
}

void jpopupmenu_addseperator(t_jpopupmenu *menu) { jpopupmenu_addseparator(menu); }

void jpopupmenu_addheader(t_jpopupmenu *menu, const char *text) {
    if (menu) menu->addSectionHeader(menu_text(text));
}

// The owner object supplies the component that draws the row. The menu takes ownership of it
// through the unique_ptr, so the owner has to create a new one for each call and must not free it.
// If it supplies none, no item is added.
void jpopupmenu_addownerdrawitem(t_jpopupmenu *menu, long id, object *owner) {
    if (!menu || !owner) return;
    juce::PopupMenu::CustomComponent *component = nullptr;
    char ignored = 0;
    object_method(owner, gensym("createitemcomponent"), menu, &component, &ignored);
    if (!component) return;
    const char *title = nullptr;
    // The title is the item's text, not what is drawn; the fallback is used when the owner gives
    // none.
    object_method(owner, gensym("gettitle"), &title);
    menu->addCustomItem(static_cast<int>(id), std::unique_ptr<juce::PopupMenu::CustomComponent>(component), nullptr,
                        qor::platform::toolkit_string(title ? title : "ugh"));
}

// The colours travel in file-level variables, because the recursive build reads them at each level
// instead of passing them along. A null text colour becomes alpha 0, meaning none.
t_jpopupmenu *jpopupmenu_makefromjmenu_idbased(t_jmenu *menu, const t_jrgba *textcolor, const t_jrgba *headercolor) {
    s_jpopupmenu_ctextcolor = textcolor ? *textcolor : t_jrgba{0, 0, 0, 0};
    s_jpopupmenu_cheadercolor = headercolor;
    t_jpopupmenu *built = build_from_jmenu(menu, true);
    // The pointer refers to the caller's memory, so it is dropped before returning and later
    // builds cannot read it.
    s_jpopupmenu_cheadercolor = nullptr;
    return built;
}

void jpopupmenu_addjmenuitem(t_jmenuitem *item, t_jpopupmenu *menu) { add_jmenu_item(item, menu, false); }

void jpopupmenu_addjmenuitem_idbased(t_jmenuitem *item, t_jpopupmenu *menu) { add_jmenu_item(item, menu, true); }

void jpopupmenu_setstandardstyle(t_jpopupmenu *menu, long style, int inset, double fontsize) {
    if (!menu) return;
    // An unknown style is reported and the menu stays as it was.
    if (style != 1 && style != 2) {
        warn("no menu style %ld defined", style);
        return;
    }
    juce::Font font;
    if (style == 1) {
        // The font and the colours are independent: the theme colours are applied even if the font
        // is unavailable. Names the theme does not know come back with alpha 0 and are skipped.
        // Style 2 changes only the font.
        if (qor::desktop::style1_font(fontsize, font)) menu->look.font = font;
        apply_colours(menu, theme_rgba("menu_text"), theme_rgba("menu_background"), theme_rgba("menu_highlighted_text"),
                      theme_rgba("menu_highlighted_background"));
    } else if (qor::desktop::drawing_font("", 0, fontsize != 0 ? fontsize : qor::desktop::kStyle2Size, font)) {
        // The compact style's face: the platform's medium sans-serif.
        menu->look.font = font;
    }
    // Recorded even if no font could be made; jpopupmenu_popup_nearbox reads it to highlight the
    // default item for style 2.
    menu->look.menuStyle = static_cast<int>(style);
    // An inset of 0 leaves the row height and the left border alone; any other value also makes
    // the rows 1.4 times as high.
    if (inset != 0) {
        menu->look.menuItemHeightScale = 1.4;
        menu->look.menuLeftBorder = inset;
    }
}

void jpopupmenu_setcolors(t_jpopupmenu *menu, t_jrgba text, t_jrgba bg, t_jrgba highlightedtext,
                          t_jrgba highlightedbg) {
    if (menu) apply_colours(menu, text, bg, highlightedtext, highlightedbg);
}

void jpopupmenu_setheadercolor(t_jpopupmenu *menu, t_jrgba hc) {
    // Unlike the colours set through apply_colours, a header colour with alpha 0 is applied as it
    // is.
    if (menu) menu->look.setColour(juce::PopupMenu::headerTextColourId, qor::desktop::toolkit_colour(hc));
}

// The look receives a converted toolkit font and not the handle, and the old font stays if the
// conversion is unavailable or fails.
void jpopupmenu_setfont(t_jpopupmenu *menu, t_jfont *font) {
    auto convert = qor::desktop::popup_drawing_services().font;
    juce::Font f;
    if (menu && font && convert && convert(font, f)) menu->look.font = f;
}

void jpopupmenu_setfixedwidth(t_jpopupmenu *menu, int width) {
    if (menu) menu->look.minimumItemWidth = width;
}

// Answers the height cut to a whole number, so 12.8 gives 12, and 0 when no font or typeface is
// available.
int jpopupmenu_standardstyle_fontheight(double fontsize) {
    juce::Font font;
    if (!qor::desktop::style1_font(fontsize, font) || !font.getTypefacePtr()) return 0;
    return static_cast<int>(font.getHeight());
}

// One callback serves all menus: setting it replaces the previous one, and a null function turns
// the reports off. The data pointer has to stay valid for as long as the callback is set.
void jpopupmenu_setitemcallback(t_jpopupmenu_itemcallback fn, void *data) {
    JPopupMenuCallback &callback = JPopupMenuCallback::instance();
    callback.function = fn;
    callback.data = data;
}

// The point becomes a 1 by 1 target, so at y 200 the menu opens at 201, or flips above 200 when
// there is too little room below.
int jpopupmenu_popup(t_jpopupmenu *menu, t_pt screen, int defitemid) {
    return show_menu(menu, rounded_rect(t_rect{screen.x, screen.y, 1, 1}), popup_direction::down, defitemid, false);
}

int jpopupmenu_popup_centered(t_jpopupmenu *menu, t_pt screen, int defitemid) {
    return show_menu(menu, rounded_rect(t_rect{screen.x, screen.y, 1, 1}), popup_direction::centred, defitemid,
                     false);
}

int jpopupmenu_popup_belowrect(t_jpopupmenu *menu, t_rect rect, int defitemid) {
    return show_menu(menu, rounded_rect(rect), popup_direction::down, defitemid, false);
}

int jpopupmenu_popup_aboverect(t_jpopupmenu *menu, t_rect rect, int defitemid) {
    // The target reaches the bottom of the usable area, so there is never
    // room below it and the menu opens above y.
    const juce::Rectangle<int> area =
        usable_area({static_cast<int>(rect.x), static_cast<int>(rect.y)});
    // With an area from 0 to 1000 and y at 400, the target runs from 400 to 1000. That leaves 0
    // below and 400 above, so a menu 150 high opens at 250. The height of the rectangle passed in
    // plays no part.
    const t_rect target{rect.x, rect.y, rect.width, area.getBottom() - rect.y};
    return show_menu(menu, rounded_rect(target), popup_direction::down, defitemid, false);
}

int jpopupmenu_popup_nearbox(t_jpopupmenu *menu, object *box, object *view, int defitemid) {
    t_rect r{};
    if (!menu || !box_on_screen(box, view, r)) return 0;
    const juce::Rectangle<int> target(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                                      static_cast<int>(r.height));
    return show_menu(menu, target, popup_direction::down, defitemid, menu->look.menuStyle == 2);
}

int jpopupmenu_popup_nearbox_with_options(t_jpopupmenu *menu, object *box, object *view,
                                          t_jpopupmenu_options options) {
    t_rect r{};
    if (!menu || !box_on_screen(box, view, r)) return 0;
    // The low 32 bits hold the flags and the high 32 bits the default item as a signed number. A
    // high half of 5 selects item 5, and one with all bits set reads as -1, meaning none.
    const auto flags = static_cast<uint32_t>(options & 0xffffffffu);
    const auto defitem = static_cast<int32_t>(static_cast<uint32_t>(options >> 32));
    int width = static_cast<int>(r.width), height = static_cast<int>(r.height);
    double zoom = 1;
    // The zoom applies only when the flag asks for it and the view reports a positive factor. It
    // scales both the target, so a box 80 wide at 1.5 gives 120, and the menu itself through
    // show_menu.
    if (view && (flags & JPOPUPMENU_OPTIONS_ZOOM)) {
        const double z = patcherview_get_zoomfactor(view);
        if (z > 0) {
            zoom = z;
            width = static_cast<int>(width * zoom);
            height = static_cast<int>(height * zoom);
        }
    }
    const juce::Rectangle<int> target(static_cast<int>(r.x), static_cast<int>(r.y), width, height);
    return show_menu(menu, target, popup_direction::down, defitem, menu->look.menuStyle == 2,
                     static_cast<float>(zoom));
}

int jpopupmenu_popup_abovebox(t_jpopupmenu *menu, object *box, object *view, int offset, int defitemid) {
    t_rect r{};
    if (!menu || !box || jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(box), view, &r) != 0) return 0;
    long sx = 0, sy = 0;
    // The offset is added before the conversion, so it counts in the view's coordinates and not in
    // screen units.
    if (patcherview_canvas_to_screen(view, r.x + offset, r.y, &sx, &sy) != 0) return 0;
    return jpopupmenu_popup_aboverect(menu, t_rect{static_cast<double>(sx), static_cast<double>(sy), 1, 1},
                                      defitemid);
}

int jpopupmenu_popup_leftofpt(t_jpopupmenu *menu, t_pt screen, int defitemid, int tight) {
    if (!menu) return 0;
    // Applied before measuring, so that the size used for the placement is that of the tight
    // layout. The settings stay on the menu afterwards.
    if (tight) {
        menu->look.menuItemHeightScale = 1.3;
        menu->look.menuLeftBorder = 5;
    }
    const juce::Point<int> size = qor::desktop::measure_menu(*menu, menu->look);
    const int w = size.x, h = size.y;
    // For a menu of 120 by 90 at the point (500, 300), the strip starts at (380, 240) and ends at
    // 255. The menu then covers 255 to 345, centred on 300, with its right edge at 500.
    const auto x = static_cast<int>(screen.x), y = static_cast<int>(screen.y);
    // Below a strip 15 high whose bottom is the menu's top.
    return show_menu(menu, {x - w, y - h / 2 - 15, w / 2, 15}, popup_direction::down, defitemid, false);
}

void jpopupmenu_closeall(void) {
    // Without a message manager no menu can be open, and asking this way does not create one.
    if (juce::MessageManager::getInstanceWithoutCreating()) juce::PopupMenu::dismissAllActiveMenus();
}

t_jpopupmenu_options jpopupmenu_default_options(void) {
    // Puts -1 in the high half, meaning no default item, and leaves all flags in the low half
    // clear.
    return static_cast<t_jpopupmenu_options>(static_cast<uint32_t>(-1)) << 32;
}

// The cast to the base class comes before the conversion to void pointer because the two addresses
// may differ, so the caller has to cast back to juce::PopupMenu. The menu keeps ownership.
void *jpopupmenu_getjucemenu(t_jpopupmenu *menu) { return static_cast<juce::PopupMenu *>(menu); }

// The caller owns the copy and deletes it. It holds the items but still refers to the look inside
// the original menu, so that menu should outlive any use of the copy.
void *jpopupmenu_copyjucemenu(t_jpopupmenu *menu) {
    return menu ? new juce::PopupMenu(static_cast<const juce::PopupMenu &>(*menu)) : nullptr;
}

void jpopupmenu_getdrawinfo(t_jpopupmenu *menu, const char *text, int *width, int *height, t_jfont **) {
    // A null menu measures 0 by 0, and each result pointer may be null on its own.
    int w = 0, h = 0;
    if (menu) menu->look.getIdealPopupMenuItemSize(qor::platform::toolkit_string(text), false, -1, w, h);
    if (width) *width = w;
    if (height) *height = h;
}

void jpopupmenu_paintitem(t_jpopupmenu *menu, void *graphics, int x, int y, int width, int height, const char *text,
                          char highlighted, char ticked) {
    if (!menu || !graphics) return;
    auto &g = *static_cast<juce::Graphics *>(graphics);
    // Restores the origin when the function returns, so the caller's graphics context comes back
    // as it was.
    juce::Graphics::ScopedSaveState state(g);
    // Moves the origin to the row's corner, so the look can draw in a rectangle that starts at 0,
    // 0.
    g.setOrigin(x, y);
    menu->look.drawPopupMenuItem(g, {0, 0, width, height}, false, true, highlighted != 0, ticked != 0, false,
                                 qor::platform::toolkit_string(text), {}, nullptr, nullptr);
}
