// Popup menus on an Xvfb of the test's own: what items carry (text, icons,
// shortcuts, owner-made rows), owned submenus, the styles and their colours,
// where a menu opens (the rules as a table, then real menus measured on the
// screen), and menus driven as a person would, with the X server's pointer
// and keys (xdotool): Escape answers 0, a click answers the item; the hover
// callback hears each item the arrow keys (given to the menu) reach once.
// A style menu row with a delete mark reports a click on the mark, not on its
// text. Every shown menu has a watchdog that dismisses it. The screenshots are kept in
// build/tests/artefacts/popup_menu/ for people to look at.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "desktop/popups/popup_menu.h"
#include "editor/colours/deletable_item.h"
#include "graphics/jgraphics_internal.h"
#include "graphics/popup_menu_drawing.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_popupmenu.h"
#include "qor/qor_popupmenu_jmenu.h"
#include "test_support.h"
#include "toolkit_display.h"

// Xlib names a key event so; the toolkit names its key class so.
#undef KeyPress

// What the drawing layer's copy asks of the rest of the program, which
// this test does not hold: no fill colours, no preference folders.
extern "C" {
void fillspec_getfillcolor_atposition(void *, double, t_jrgba *) {}
short preferences_path(const char *, short, t_path *) { return -1; }
t_path path_userqorfolder(void) { return 0; }
t_path path_systemqorfolder(void) { return 0; }
}

namespace {

using qor::desktop::popup_direction;
using qor::test::run;
using qor::test::xdotool;

const char *kSquareSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
    "<rect x=\"2\" y=\"2\" width=\"12\" height=\"12\" fill=\"#ff0000\"/></svg>";

std::vector<juce::PopupMenu::Item> items_of(t_jpopupmenu *menu) {
    std::vector<juce::PopupMenu::Item> out;
    for (juce::PopupMenu::MenuItemIterator it(*static_cast<juce::PopupMenu *>(jpopupmenu_getjucemenu(menu)));
         it.next();)
        out.push_back(it.getItem());
    return out;
}

// The menu windows on the screen, in the order they opened.
std::vector<juce::Component *> menu_windows() {
    std::vector<juce::Component *> out;
    juce::Desktop &desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (juce::Component *c = desktop.getComponent(i); c->getName() == "menu" && c->isShowing()) out.push_back(c);
    return out;
}

// Calls step() every 20 ms while a popup's modal loop runs, until it
// answers true; after 15 s dismisses every menu (the watchdog).
class popup_driver : private juce::Timer {
public:
    explicit popup_driver(std::function<bool()> step) : step_(std::move(step)) { startTimer(20); }
    ~popup_driver() override { stopTimer(); }
    bool timed_out = false;

private:
    void timerCallback() override {
        // The watchdog stays on after the steps: a key that went astray
        // must not leave the menu open.
        if (std::chrono::steady_clock::now() - start_ > std::chrono::seconds(15)) {
            if (!menu_windows().empty()) {
                timed_out = true;
                juce::PopupMenu::dismissAllActiveMenus();
            }
            return;
        }
        if (!done_ && step_()) done_ = true;
    }
    std::function<bool()> step_;
    bool done_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// What the hover callback heard.
struct hover_log {
    std::vector<long> ids;
    std::vector<std::string> texts;
};
void hovered(void *data, const char *text, long id, char, char, char) {
    auto *log = static_cast<hover_log *>(data);
    log->ids.push_back(id);
    log->texts.emplace_back(text);
}

// The first menu window once it has been open for 300 ms (the toolkit
// ignores a release sooner), else null.
juce::Component *settled_menu(std::chrono::steady_clock::time_point &seen) {
    const auto windows = menu_windows();
    if (windows.empty()) return nullptr;
    const auto now = std::chrono::steady_clock::now();
    if (seen == std::chrono::steady_clock::time_point{}) seen = now;
    return now - seen > std::chrono::milliseconds(300) ? windows.front() : nullptr;
}

// Points at a spot of a menu, and again a pixel aside each second while
// asked to: a pointer already resting there (a test before this one left it)
// moves nothing, and the menu hears nothing.
struct pointer_mover {
    int moves = 0;
    std::chrono::steady_clock::time_point last{};
    void point(juce::Point<int> at) {
        const auto now = std::chrono::steady_clock::now();
        if (moves > 0 && now - last < std::chrono::seconds(1)) return;
        run(xdotool("mousemove " + std::to_string(at.x + moves++ % 2) + " " + std::to_string(at.y)));
        last = now;
    }
};

// Shows with show(), records the first menu window's screen bounds and
// dismisses it with Escape (the keys reach the menu through the focused
// window of the program, as a person's do); the popup's answer.
int show_and_escape(const std::function<int()> &show, juce::Rectangle<int> &bounds, bool &timed_out) {
    std::chrono::steady_clock::time_point seen{}, sent{};
    popup_driver driver([&] {
        juce::Component *menu = settled_menu(seen);
        if (!menu) return false;
        const auto now = std::chrono::steady_clock::now();
        if (sent == std::chrono::steady_clock::time_point{}) bounds = menu->getScreenBounds();
        // Again after a second, should the key have gone astray.
        if (now - sent > std::chrono::seconds(1)) {
            run(xdotool("key Escape"));
            sent = now;
        }
        return false;
    });
    const int result = show();
    timed_out = driver.timed_out;
    return result;
}

t_jpopupmenu *three_items() {
    t_jpopupmenu *menu = jpopupmenu_create();
    jpopupmenu_additem(menu, 1, "One", nullptr, 0, 0, nullptr);
    jpopupmenu_additem(menu, 2, "Two", nullptr, 0, 0, nullptr);
    jpopupmenu_additem(menu, 3, "Three", nullptr, 0, 0, nullptr);
    return menu;
}

// An owner of an owner-drawn row: makes a component or none, names it or not.
struct row_owner {
    object ob;
    bool make;
    const char *title;
};
struct owner_row final : juce::PopupMenu::CustomComponent {
    void getIdealSize(int &w, int &h) override {
        w = 120;
        h = 20;
    }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::orange); }
};
void owner_create(row_owner *x, t_jpopupmenu *, juce::PopupMenu::CustomComponent **out, char *) {
    *out = x->make ? new owner_row : nullptr;
}
void owner_title(row_owner *x, const char **out) { *out = x->title; }
object *new_owner(bool make, const char *title) {
    static qorclass *c = [] {
        qorclass *k = class_new("test_menurowowner", nullptr, nullptr, sizeof(row_owner), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(owner_create), "createitemcomponent", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(owner_title), "gettitle", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<row_owner *>(object_alloc(c));
    x->make = make;
    x->title = title;
    return &x->ob;
}

// A box at a rectangle of its patcher.
struct rect_box {
    object ob;
    double rect[4];
};
object *new_rect_box(double x, double y, double w, double h) {
    static qorclass *c = [] {
        qorclass *k = class_new("test_menubox", nullptr, nullptr, sizeof(rect_box), nullptr, 0);
        class_addattr(k, attr_offset_array_new("patching_rect", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(rect_box, rect)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *b = static_cast<rect_box *>(object_alloc(c));
    b->rect[0] = x;
    b->rect[1] = y;
    b->rect[2] = w;
    b->rect[3] = h;
    return &b->ob;
}

// A patcher view that puts its canvas at a place on the screen.
struct screen_view {
    object ob;
    long ox, oy;
    double zoomfactor;
};
t_atom_long view_to_screen(screen_view *v, double cx, double cy, long *sx, long *sy) {
    *sx = v->ox + static_cast<long>(cx);
    *sy = v->oy + static_cast<long>(cy);
    return 0;
}
object *new_screen_view(long ox, long oy) {
    static qorclass *c = [] {
        qorclass *k = class_new("test_menuview", nullptr, nullptr, sizeof(screen_view), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(view_to_screen), "canvastoscreen", ARG_DIRECT, 0);
        class_addattr(k, attr_offset_new("zoomfactor", gensym("float64"), 0, nullptr, nullptr,
                                         offsetof(screen_view, zoomfactor)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *v = static_cast<screen_view *>(object_alloc(c));
    v->ox = ox;
    v->oy = oy;
    v->zoomfactor = 1.0;
    return &v->ob;
}

void save_png(const juce::Image &image, const std::string &name) {
    juce::File out(juce::String(qor::test::artefact_folder("popup_menu")) + "/" + name);
    out.deleteFile();
    juce::FileOutputStream stream(out);
    juce::PNGImageFormat().writeImageToStream(image, stream);
}

class PopupMenus : public qor::test::toolkit_display_test {
protected:
    static void SetUpTestSuite() {
        start_on_program_display();
        // As the drawing layer does when the program starts.
        qor::graphics::install_popup_drawing();
    }
    // The toolkit dismisses a popup at once while none of the program's
    // windows has the focus: a window of the program's takes it, as the
    // window a menu is opened from has it.
    void SetUp() override {
        toolkit_display_test::SetUp();
        if (IsSkipped()) return;
        focus_.setWantsKeyboardFocus(true);
        focus_.setBounds(700, 600, 200, 100);
        focus_.addToDesktop(0);
        focus_.setVisible(true);
        ASSERT_TRUE(dispatch_until([&] { return focus_.isShowing() && focus_.getPeer(); }));
        // Asked again until the server has mapped the window and says so.
        auto asked = std::chrono::steady_clock::time_point{};
        ASSERT_TRUE(dispatch_until(
            [&] {
                if (juce::Process::isForegroundProcess() && focus_.getPeer()->isFocused()) return true;
                if (std::chrono::steady_clock::now() - asked > std::chrono::milliseconds(200)) {
                    // Through the root window, so the toolkit sees the focus come in.
                    run(xdotool("windowfocus " + std::to_string(DefaultRootWindow(atoms_))));
                    run(xdotool("windowfocus " + window_id(focus_)));
                    asked = std::chrono::steady_clock::now();
                }
                return false;
            },
            10000));
    }
    void TearDown() override {
        jpopupmenu_setitemcallback(nullptr, nullptr);
        juce::PopupMenu::dismissAllActiveMenus();
        focus_.removeFromDesktop();
    }
    juce::Component focus_;
};

// --- Items ------------------------------------------------------------------------------

TEST_F(PopupMenus, ItemsCarryTheirTextIconsAndShortcuts) {
    t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 8, 8);
    t_jsurface *empty = new _jsurface;  // a surface without pixels
    t_jsvg *svg = jsvg_create_from_xmlstring(kSquareSvg);
    ASSERT_NE(svg, nullptr);
    const t_jrgba red{1, 0, 0, 1};

    t_jpopupmenu *menu = jpopupmenu_create();
    jpopupmenu_additem(menu, 1, "two\rlines\r", &red, 1, 0, nullptr);
    jpopupmenu_additemwithshortcut(menu, 2, "surface and svg", nullptr, 0, 1, surface, svg, nullptr);
    jpopupmenu_additemwithshortcut(menu, 3, "empty surface and svg", nullptr, 0, 0, empty, svg, nullptr);
    jpopupmenu_additemwithshortcut(menu, 4, "svg", nullptr, 0, 0, nullptr, svg, nullptr);
    jpopupmenu_additemwithshortcut(menu, 5, "copy", nullptr, 0, 0, nullptr, nullptr, "Cmd+c");
    const auto items = items_of(menu);
    ASSERT_EQ(items.size(), 5u);

    EXPECT_EQ(items[0].text, "two lines ");
    EXPECT_EQ(items[0].colour, juce::Colour(255, 0, 0));
    EXPECT_TRUE(items[0].isTicked);
    EXPECT_TRUE(items[0].isEnabled);
    EXPECT_FALSE(items[1].isEnabled);
    // The surface wins and is the image; an empty surface means no icon,
    // whatever the SVG; the SVG alone gives its drawing, not an image.
    EXPECT_NE(dynamic_cast<juce::DrawableImage *>(items[1].image.get()), nullptr);
    EXPECT_EQ(items[2].image, nullptr);
    ASSERT_NE(items[3].image, nullptr);
    EXPECT_EQ(dynamic_cast<juce::DrawableImage *>(items[3].image.get()), nullptr);
    // The last character with this desktop's command key (Ctrl).
    const juce::KeyPress ctrl_c('c', juce::ModifierKeys::commandModifier, 'c');
    EXPECT_EQ(items[4].shortcutKeyDescription, "shortcut: " + ctrl_c.getTextDescription());
    EXPECT_TRUE(items[4].shortcutKeyDescription.startsWithIgnoreCase("shortcut: ctrl"))
        << items[4].shortcutKeyDescription;

    jpopupmenu_destroy(menu);
    jsvg_destroy(svg);
    jgraphics_surface_destroy(surface);
    jgraphics_surface_destroy(empty);
}

TEST_F(PopupMenus, OwnerDrawnRowsAndHeaders) {
    t_jpopupmenu *menu = jpopupmenu_create();
    object *none = new_owner(false, "never");
    object *untitled = new_owner(true, nullptr);
    object *titled = new_owner(true, "Mine");
    jpopupmenu_addownerdrawitem(menu, 7, none);
    EXPECT_TRUE(items_of(menu).empty());
    jpopupmenu_addownerdrawitem(menu, 8, untitled);
    jpopupmenu_addownerdrawitem(menu, 9, titled);
    jpopupmenu_addseparator(menu);
    jpopupmenu_addheader(menu, "Head\rer");
    jpopupmenu_addseperator(menu);
    const auto items = items_of(menu);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].itemID, 8);
    EXPECT_EQ(items[0].text, "ugh");
    EXPECT_NE(items[0].customComponent, nullptr);
    EXPECT_EQ(items[1].text, "Mine");
    EXPECT_TRUE(items[2].isSeparator && items[4].isSeparator);
    EXPECT_TRUE(items[3].isSectionHeader);
    EXPECT_EQ(items[3].text, "Head er");
    jpopupmenu_destroy(menu);
    for (object *o : {none, untitled, titled}) object_free(o);
}

TEST_F(PopupMenus, OwnedSubmenusDieWithTheirMenuNotWithClear) {
    t_jpopupmenu *menu = jpopupmenu_create();
    t_jpopupmenu *a = three_items(), *b = three_items(), *borrowed = three_items();
    juce::WeakReference<juce::LookAndFeel> look_a(&a->look), look_b(&b->look), look_borrowed(&borrowed->look);
    jpopupmenu_addsubmenu_owned(menu, "A", a, 0);
    jpopupmenu_addsubmenu_owned(menu, "B", b, 1);
    jpopupmenu_addsubmenu(menu, "C", borrowed, 0);
    auto items = items_of(menu);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_NE(items[0].subMenu, nullptr);
    EXPECT_FALSE(items[1].isEnabled);

    jpopupmenu_clear(menu);
    EXPECT_TRUE(items_of(menu).empty());
    EXPECT_NE(look_a.get(), nullptr);
    EXPECT_NE(look_b.get(), nullptr);

    jpopupmenu_destroy(menu);
    EXPECT_EQ(look_a.get(), nullptr);
    EXPECT_EQ(look_b.get(), nullptr);
    EXPECT_NE(look_borrowed.get(), nullptr);  // the caller's
    jpopupmenu_destroy(borrowed);
    jpopupmenu_destroy(nullptr);
}

// --- Built from an interface menu ------------------------------------------------------

t_jcommand *menu_command(const char *message, const char *label) {
    return jcommand_new(gensym(message), gensym(label), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}

t_jmenu *interface_menu(const char *id, std::vector<const char *> names) {
    std::vector<atom> atoms(names.size());
    for (size_t i = 0; i < names.size(); ++i) atom_setsym(&atoms[i], gensym(names[i]));
    return jmenu_new(gensym(id), gensym(id), gensym(""), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
                     static_cast<long>(atoms.size()), atoms.data());
}

TEST_F(PopupMenus, BuiltFromAnInterfaceMenuItemByItem) {
    for (auto [message, label] : {std::pair{"test_pm_head", "Section"}, {"test_pm_cut", "Cut"},
                                  {"test_pm_tick", "Ticked"}, {"test_pm_off", "Off"}, {"test_pm_inner", "Inner"}})
        menu_command(message, label);
    t_jmenu *sub = interface_menu("test_pm_sub", {"test_pm_inner"});
    t_jmenu *m = interface_menu("test_pm_menu",
                                {"test_pm_head", "test_pm_cut", "-", "test_pm_tick", "test_pm_off", "test_pm_sub"});
    ASSERT_EQ(jmenu_getitemcount(m), 6);
    t_jmenuitem *head = jmenu_getitem(m, 0), *cut = jmenu_getitem(m, 1), *tick = jmenu_getitem(m, 3),
                *off = jmenu_getitem(m, 4), *subitem = jmenu_getitem(m, 5);
    jm_setheader(m->platform, head->position, 1);
    jm_checkitem(m->platform, tick->position, 1);
    jmenuitem_enable(off, 0);
    jmenuitem_enable(subitem, 0);
    // What the menu bar shows now is what the popup shows.
    jm_settext(m->platform, cut->position, "Cut Now");

    const t_jrgba blue{0, 0, 1, 1}, green{0, 1, 0, 1};
    t_jpopupmenu *menu = jpopupmenu_makefromjmenu_idbased(m, &blue, &green);
    const auto items = items_of(menu);
    ASSERT_EQ(items.size(), 6u);
    EXPECT_TRUE(items[0].isSectionHeader);
    EXPECT_EQ(items[0].text, "Section");
    EXPECT_EQ(menu->look.findColour(juce::PopupMenu::headerTextColourId), juce::Colour(0, 255, 0));
    EXPECT_EQ(items[1].text, "Cut Now");
    EXPECT_EQ(items[1].itemID, cut->id);
    EXPECT_EQ(items[1].colour, juce::Colour(0, 0, 255));
    EXPECT_TRUE(items[1].isEnabled);
    EXPECT_FALSE(items[1].isTicked);
    EXPECT_TRUE(items[2].isSeparator);
    EXPECT_TRUE(items[3].isTicked);
    EXPECT_EQ(items[3].itemID, tick->id);
    EXPECT_FALSE(items[4].isEnabled);
    // The submenu: disabled like its item, its items answering their ids.
    ASSERT_NE(items[5].subMenu, nullptr);
    EXPECT_FALSE(items[5].isEnabled);
    juce::PopupMenu::MenuItemIterator inner(*items[5].subMenu);
    ASSERT_TRUE(inner.next());
    EXPECT_EQ(inner.getItem().text, "Inner");
    EXPECT_EQ(inner.getItem().itemID, jmenu_getitem(sub, 0)->id);
    EXPECT_EQ(inner.getItem().colour, juce::Colour(0, 0, 255));
    jpopupmenu_destroy(menu);

    // Without colours the items keep the menu's own; item by item, by
    // position or by id.
    menu = jpopupmenu_makefromjmenu_idbased(m, nullptr, nullptr);
    EXPECT_EQ(items_of(menu)[1].colour, juce::Colour());
    jpopupmenu_clear(menu);
    jpopupmenu_addjmenuitem(cut, menu);
    jpopupmenu_addjmenuitem_idbased(cut, menu);
    jpopupmenu_addjmenuitem(jmenu_getitem(m, 2), menu);
    const auto one_by_one = items_of(menu);
    ASSERT_EQ(one_by_one.size(), 3u);
    EXPECT_EQ(one_by_one[0].itemID, cut->position);
    EXPECT_EQ(one_by_one[1].itemID, cut->id);
    EXPECT_TRUE(one_by_one[2].isSeparator);
    jpopupmenu_destroy(menu);

    // An empty interface menu, or none, gives an empty popup.
    menu = jpopupmenu_makefromjmenu_idbased(nullptr, &blue, nullptr);
    EXPECT_TRUE(items_of(menu).empty());
    jpopupmenu_destroy(menu);
    jmenu_free(m);
    jmenu_free(sub);
}

// --- Styles ------------------------------------------------------------------------------

TEST_F(PopupMenus, StylesColoursFontsAndWidths) {
    t_jpopupmenu *menu = three_items();
    auto &look = menu->look;
    const juce::Font before = look.font;
    ASSERT_TRUE(qor::test::log_caught_up());
    const int warned = qor::test::log_count("no menu style 3 defined");
    jpopupmenu_setstandardstyle(menu, 3, 7, 20);
    ASSERT_TRUE(qor::test::log_caught_up());
    EXPECT_EQ(qor::test::log_count("no menu style 3 defined"), warned + 1);
    EXPECT_EQ(look.font, before);
    EXPECT_EQ(look.menuStyle, 1);
    EXPECT_EQ(look.menuLeftBorder, 0);

    // Colours of alpha 0 change nothing; others replace.
    const int ids[] = {juce::PopupMenu::textColourId, qor::app::QorLookAndFeel::menuBackgroundColourId,
                       juce::PopupMenu::highlightedTextColourId, juce::PopupMenu::highlightedBackgroundColourId};
    std::vector<juce::Colour> colours;
    for (int id : ids) colours.push_back(look.findColour(id));
    jpopupmenu_setcolors(menu, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 1, 1, 0});
    for (size_t i = 0; i < colours.size(); ++i) EXPECT_EQ(look.findColour(ids[i]), colours[i]) << i;
    jpopupmenu_setcolors(menu, {1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0.5}, {1, 1, 1, 0});
    EXPECT_EQ(look.findColour(ids[0]), juce::Colour(255, 0, 0));
    EXPECT_EQ(look.findColour(ids[1]), colours[1]);
    EXPECT_EQ(look.findColour(ids[2]), juce::Colour(0, 0, 255).withAlpha(static_cast<juce::uint8>(128)));
    jpopupmenu_setheadercolor(menu, {0, 0.5, 0, 1});
    EXPECT_EQ(look.findColour(juce::PopupMenu::headerTextColourId), juce::Colour(0, 128, 0));

    // Style 1: the bold interface font at 10.5 by default; an inset sets
    // the row factor too.
    EXPECT_GT(jpopupmenu_standardstyle_fontheight(0), 0);
    EXPECT_EQ(jpopupmenu_standardstyle_fontheight(0), jpopupmenu_standardstyle_fontheight(10.5));
    EXPECT_LT(jpopupmenu_standardstyle_fontheight(10.5), jpopupmenu_standardstyle_fontheight(30));
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    EXPECT_TRUE(look.font.isBold());
    EXPECT_EQ(static_cast<int>(look.font.getHeight()), jpopupmenu_standardstyle_fontheight(0));
    EXPECT_EQ(look.menuItemHeightScale, 1.5);
    jpopupmenu_setstandardstyle(menu, 2, 6, 0);
    EXPECT_EQ(look.menuStyle, 2);
    EXPECT_FALSE(look.font.isBold());
    EXPECT_EQ(look.menuItemHeightScale, 1.4);
    EXPECT_EQ(look.menuLeftBorder, 6);

    // A fixed width widens every row.
    int w = 0, h = 0;
    jpopupmenu_getdrawinfo(menu, "Three", &w, &h, nullptr);
    EXPECT_LT(w, 300);
    EXPECT_GT(h, 0);
    jpopupmenu_setfixedwidth(menu, 300);
    jpopupmenu_getdrawinfo(menu, "Three", &w, &h, nullptr);
    EXPECT_EQ(w, 300);
    const juce::Point<int> size = qor::desktop::measure_menu(*menu, look);
    EXPECT_EQ(size.x, 300 + 2 * look.getPopupMenuBorderSize());

    const t_jpopupmenu_options options = jpopupmenu_default_options();
    EXPECT_EQ(options & 0xffffffffu, 0u);
    EXPECT_EQ(static_cast<int32_t>(options >> 32), -1);
    jpopupmenu_destroy(menu);
}

TEST_F(PopupMenus, TheThemeColouredMenuOfListsAndTables) {
    // No theme colour is known to this copy: the background falls back to
    // transparent, the header takes the colour given.
    const t_jrgba red{1, 0, 0, 1};
    qor::desktop::DarkStylePopupMenu menu(12, &red);
    auto &look = menu.look();
    EXPECT_EQ(look.findColour(juce::PopupMenu::headerTextColourId), juce::Colour(255, 0, 0));
    EXPECT_EQ(look.findColour(qor::app::QorLookAndFeel::menuBackgroundColourId), juce::Colour(0x00000000));
    EXPECT_TRUE(look.font.isBold());
    EXPECT_EQ(static_cast<int>(look.font.getHeight()), jpopupmenu_standardstyle_fontheight(12));

    juce::PopupMenu other;
    other.addItem(5, "Five");
    other.addItem(6, "Six");
    menu = other;
    menu = static_cast<juce::PopupMenu &>(menu);  // itself: nothing changes
    EXPECT_EQ(menu.getNumItems(), 2);
    // Measured with its own look: its font, not the toolkit's.
    const juce::Point<int> own = qor::desktop::measure_menu(menu, look);
    look.font = look.font.withHeight(look.font.getHeight() * 2);
    EXPECT_GT(qor::desktop::measure_menu(menu, look).y, own.y);
}

// --- Placement ---------------------------------------------------------------------------

TEST(PopupPlacement, RulesOfTheDirections) {
    const juce::Rectangle<int> area(0, 0, 1000, 800);
    struct {
        const char *what;
        juce::Rectangle<int> target;
        popup_direction direction;
        int height;
        int top;
    } cases[] = {
        {"down, room below", {100, 100, 50, 20}, popup_direction::down, 200, 120},
        {"down, below the smaller and too small", {100, 700, 50, 20}, popup_direction::down, 76, 624},
        {"down, below the smaller but room with 5 to spare", {100, 700, 50, 20}, popup_direction::down, 74, 720},
        {"down, below the larger", {100, 300, 50, 20}, popup_direction::down, 600, 320},
        {"up, room above", {100, 500, 50, 20}, popup_direction::up, 200, 300},
        {"up, above the smaller and too small", {100, 60, 50, 20}, popup_direction::up, 56, 80},
        {"up, above the smaller but room with 5 to spare", {100, 60, 50, 20}, popup_direction::up, 54, 6},
        {"centred", {100, 400, 1, 1}, popup_direction::centred, 101, 350},
    };
    for (const auto &c : cases) {
        const juce::Rectangle<int> r = qor::desktop::place_menu(c.target, c.direction, {90, c.height}, area);
        EXPECT_EQ(r.getY(), c.top) << c.what;
        EXPECT_EQ(r.getX(), c.target.getX()) << c.what;
        EXPECT_EQ(r.getHeight(), c.height) << c.what;
    }
}

TEST_F(PopupMenus, MenusOpenWhereTheyAreAsked) {
    t_jpopupmenu *menu = three_items();
    jpopupmenu_addheader(menu, "Some header");
    const juce::Rectangle<int> area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const juce::Point<int> size = qor::desktop::measure_menu(*menu, menu->look);
    const int w = size.x, h = size.y;

    struct {
        const char *what;
        std::function<int()> show;
        std::function<void(juce::Rectangle<int>)> check;
    } cases[] = {
        {"below a point",
         [&] { return jpopupmenu_popup(menu, {300.4, 200.6}, 0); },
         [&](juce::Rectangle<int> r) {
             EXPECT_EQ(r.getPosition(), juce::Point<int>(300, 202));
         }},
        {"below a point near the bottom flips up",
         [&] { return jpopupmenu_popup(menu, {300, area.getBottom() - 30.0}, 0); },
         [&](juce::Rectangle<int> r) { EXPECT_EQ(r.getBottom(), area.getBottom() - 30); }},
        {"centred on a point",
         [&] { return jpopupmenu_popup_centered(menu, {400, 400}, 0); },
         [&](juce::Rectangle<int> r) {
             EXPECT_EQ(r.getY(), 400 - h / 2);
             EXPECT_EQ(r.getX(), 400);
         }},
        {"above a rectangle near the bottom",
         [&] { return jpopupmenu_popup_aboverect(menu, {500, area.getBottom() - 40.0, 60, 20}, 0); },
         [&](juce::Rectangle<int> r) { EXPECT_LE(r.getBottom(), area.getBottom() - 40); }},
        {"above a rectangle high up still opens above it",
         [&] { return jpopupmenu_popup_aboverect(menu, {500, 300, 60, 20}, 0); },
         [&](juce::Rectangle<int> r) { EXPECT_EQ(r.getBottom(), 300); }},
        {"below a rectangle",
         [&] { return jpopupmenu_popup_belowrect(menu, {120, 100, 80, 30}, 0); },
         [&](juce::Rectangle<int> r) { EXPECT_EQ(r.getPosition(), juce::Point<int>(120, 130)); }},
    };
    for (const auto &c : cases) {
        juce::Rectangle<int> bounds;
        bool timed_out = false;
        EXPECT_EQ(show_and_escape(c.show, bounds, timed_out), 0) << c.what;
        EXPECT_FALSE(timed_out) << c.what;
        EXPECT_EQ(bounds.getWidth(), w) << c.what << " (measured before showing)";
        EXPECT_EQ(bounds.getHeight(), h) << c.what << " (measured before showing)";
        c.check(bounds);
    }
    jpopupmenu_destroy(menu);
}

TEST_F(PopupMenus, LeftOfAPointTight) {
    t_jpopupmenu *menu = three_items();
    juce::Rectangle<int> bounds;
    bool timed_out = false;
    EXPECT_EQ(show_and_escape([&] { return jpopupmenu_popup_leftofpt(menu, {600, 400}, 0, 1); }, bounds, timed_out),
              0);
    EXPECT_FALSE(timed_out);
    // Measured with the tight rows it keeps.
    EXPECT_EQ(menu->look.menuItemHeightScale, 1.3);
    EXPECT_EQ(menu->look.menuLeftBorder, 5);
    const juce::Point<int> size = qor::desktop::measure_menu(*menu, menu->look);
    EXPECT_EQ(bounds.getRight(), 600);
    EXPECT_EQ(bounds.getY(), 400 - size.y / 2);
    jpopupmenu_destroy(menu);
}

TEST_F(PopupMenus, CompactStyleNearABoxOpensOnItsDefaultItem) {
    object *box = new_rect_box(40, 50, 60, 22);
    object *view = new_screen_view(100, 120);
    t_jpopupmenu *menu = three_items();
    jpopupmenu_setstandardstyle(menu, 2, 0, 0);
    hover_log log;
    jpopupmenu_setitemcallback(hovered, &log);
    juce::Rectangle<int> bounds;
    bool timed_out = false;
    EXPECT_EQ(show_and_escape([&] { return jpopupmenu_popup_nearbox(menu, box, view, 2); }, bounds,
                              timed_out),
              0);
    EXPECT_FALSE(timed_out);
    // Below the box: its top-left corner on the screen, its height 22.
    EXPECT_EQ(bounds.getPosition(), juce::Point<int>(140, 170 + 22));
    ASSERT_FALSE(log.ids.empty());
    EXPECT_EQ(log.ids.front(), 2);

    // Without the compact style the default item is only kept visible.
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    log = {};
    EXPECT_EQ(show_and_escape([&] { return jpopupmenu_popup_nearbox(menu, box, view, 2); }, bounds,
                              timed_out),
              0);
    EXPECT_TRUE(log.ids.empty());
    jpopupmenu_destroy(menu);
    object_free(view);
    object_free(box);
}

// A view zoomed to 2 opens the menu below the zoomed box, drawn twice as
// large, when asked to; without the flag the zoom is 1.
TEST_F(PopupMenus, NearABoxTheViewsZoomScalesTheMenuWhenAsked) {
    object *box = new_rect_box(40, 50, 60, 22);
    object *view = new_screen_view(100, 120);
    reinterpret_cast<screen_view *>(view)->zoomfactor = 2.0;
    t_jpopupmenu *menu = three_items();
    juce::Rectangle<int> plain, zoomed, unasked;
    bool timed_out = false;
    const t_jpopupmenu_options zoom = static_cast<t_jpopupmenu_options>(JPOPUPMENU_OPTIONS_ZOOM) |
                                      (static_cast<t_jpopupmenu_options>(static_cast<uint32_t>(-1)) << 32);
    EXPECT_EQ(show_and_escape([&] { return jpopupmenu_popup_nearbox(menu, box, view, 0); }, plain, timed_out), 0);
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(show_and_escape([&] { return jpopupmenu_popup_nearbox_with_options(menu, box, view, zoom); }, zoomed,
                              timed_out),
              0);
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(show_and_escape(
                  [&] {
                      return jpopupmenu_popup_nearbox_with_options(menu, box, view, jpopupmenu_default_options());
                  },
                  unasked, timed_out),
              0);
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(plain.getPosition(), juce::Point<int>(140, 170 + 22));
    EXPECT_EQ(unasked, plain);
    // Below the box at its zoomed height, every side twice as long.
    EXPECT_EQ(zoomed.getPosition(), juce::Point<int>(140, 170 + 44));
    EXPECT_NEAR(zoomed.getWidth(), 2 * plain.getWidth(), 2);
    EXPECT_NEAR(zoomed.getHeight(), 2 * plain.getHeight(), 2);
    jpopupmenu_destroy(menu);
    object_free(view);
    object_free(box);
}

// --- Driven as a person would ---------------------------------------------------------------

TEST_F(PopupMenus, EscapeAnswersZeroAClickAnswersTheItem) {
    t_jpopupmenu *menu = three_items();
    juce::Rectangle<int> bounds;
    bool timed_out = false;
    EXPECT_EQ(show_and_escape([&] { return jpopupmenu_popup(menu, {200, 200}, 0); }, bounds, timed_out), 0);
    EXPECT_FALSE(timed_out);

    // Point at item 2, wait until it is highlighted, click.
    hover_log log;
    jpopupmenu_setitemcallback(hovered, &log);
    std::chrono::steady_clock::time_point seen{};
    pointer_mover pointer;
    popup_driver driver([&] {
        juce::Component *window = settled_menu(seen);
        if (!window) return false;
        if (log.ids.empty() || log.ids.back() != 2) {
            pointer.point(window->getChildComponent(1)->getScreenBounds().getCentre());
            return false;
        }
        run(xdotool("click 1"));
        return true;
    });
    EXPECT_EQ(jpopupmenu_popup(menu, {200, 200}, 0), 2);
    EXPECT_FALSE(driver.timed_out);
    ASSERT_FALSE(log.texts.empty());
    EXPECT_EQ(log.texts.back(), "Two");
    jpopupmenu_destroy(menu);
}

TEST_F(PopupMenus, ArrowKeysTellTheHoverCallbackOncePerItem) {
    t_jpopupmenu *menu = jpopupmenu_create();
    jpopupmenu_addheader(menu, "Pick one");
    jpopupmenu_additem(menu, 1, "One", nullptr, 0, 0, nullptr);
    jpopupmenu_addseparator(menu);
    jpopupmenu_additem(menu, 2, "Two", nullptr, 1, 0, nullptr);
    jpopupmenu_additem(menu, 3, "Three", nullptr, 0, 0, nullptr);
    hover_log log;
    jpopupmenu_setitemcallback(hovered, &log);
    std::chrono::steady_clock::time_point seen{}, last_key{};
    size_t pressed = 0;
    popup_driver driver([&] {
        juce::Component *window = settled_menu(seen);
        if (!window) return false;
        // The pointer rests away from the menu, so only the keys highlight.
        if (pressed == 0) run(xdotool("mousemove 5 5"));
        if (log.ids.size() < pressed) return false;  // the last key not yet heard
        if (pressed == 3) {
            // Let repaints pass: no more calls for the same item.
            if (std::chrono::steady_clock::now() - last_key < std::chrono::milliseconds(300)) return false;
            window->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
            return true;
        }
        window->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
        last_key = std::chrono::steady_clock::now();
        ++pressed;
        return false;
    });
    EXPECT_EQ(jpopupmenu_popup(menu, {300, 300}, 0), 0);
    EXPECT_FALSE(driver.timed_out);
    EXPECT_EQ(log.ids, (std::vector<long>{1, 2, 3}));
    jpopupmenu_destroy(menu);
}

TEST_F(PopupMenus, TheLooksOfAFullMenuAndOfTheCompactStyle) {
    t_jsvg *svg = jsvg_create_from_xmlstring(kSquareSvg);
    t_jpopupmenu *menu = jpopupmenu_create();
    // The theme's colours live in the library's copy: these stand in.
    const t_jrgba text{0.1, 0.1, 0.1, 1}, bg{0.93, 0.93, 0.93, 1}, htext{1, 1, 1, 1}, hbg{0.2, 0.4, 0.8, 1};
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    jpopupmenu_setcolors(menu, text, bg, htext, hbg);
    jpopupmenu_addheader(menu, "Edit");
    jpopupmenu_additemwithshortcut(menu, 1, "Copy", nullptr, 0, 0, nullptr, nullptr, "c");
    jpopupmenu_additem(menu, 2, "Ticked", nullptr, 1, 0, nullptr);
    jpopupmenu_additemwithshortcut(menu, 3, "With an icon", nullptr, 0, 0, nullptr, svg, nullptr);
    jpopupmenu_additem(menu, 4, "Disabled", nullptr, 0, 1, nullptr);
    jpopupmenu_addseparator(menu);
    jpopupmenu_addheader(menu, "More");
    t_jpopupmenu *sub = three_items();
    jpopupmenu_setstandardstyle(sub, 1, 0, 0);
    jpopupmenu_setcolors(sub, text, bg, htext, hbg);
    jpopupmenu_addsubmenu_owned(menu, "Submenu", sub, 0);

    // Open the submenu with the pointer, then take both windows.
    std::chrono::steady_clock::time_point seen{};
    pointer_mover pointer;
    juce::Image main_shot, sub_shot;
    popup_driver driver([&] {
        juce::Component *window = settled_menu(seen);
        if (!window) return false;
        const auto windows = menu_windows();
        if (windows.size() < 2) {
            juce::Component *row = window->getChildComponent(window->getNumChildComponents() - 1);
            pointer.point(row->getScreenBounds().getCentre());
            return false;
        }
        main_shot = windows[0]->createComponentSnapshot(windows[0]->getLocalBounds());
        sub_shot = windows[1]->createComponentSnapshot(windows[1]->getLocalBounds());
        jpopupmenu_closeall();
        return true;
    });
    EXPECT_EQ(jpopupmenu_popup(menu, {100, 100}, 0), 0);
    EXPECT_FALSE(driver.timed_out);
    ASSERT_TRUE(main_shot.isValid() && sub_shot.isValid());
    juce::Image both(juce::Image::ARGB, main_shot.getWidth() + sub_shot.getWidth() + 10,
                     std::max(main_shot.getHeight(), sub_shot.getHeight()), true);
    {
        juce::Graphics g(both);
        g.drawImageAt(main_shot, 0, 0);
        g.drawImageAt(sub_shot, main_shot.getWidth() + 10, 0);
    }
    save_png(both, "menu_with_submenu.png");

    // The compact style: square corners, a one-pixel outline in the text
    // colour, no shadow, no tick marks.
    t_jpopupmenu *compact = jpopupmenu_create();
    jpopupmenu_setstandardstyle(compact, 2, 0, 0);
    jpopupmenu_setcolors(compact, {0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0.8, 1});
    jpopupmenu_additem(compact, 1, "Ticked", nullptr, 1, 0, nullptr);
    jpopupmenu_additem(compact, 2, "Plain", nullptr, 0, 0, nullptr);
    seen = {};
    juce::Image shot;
    int style_flags = -1;
    popup_driver compact_driver([&] {
        juce::Component *window = settled_menu(seen);
        if (!window) return false;
        shot = window->createComponentSnapshot(window->getLocalBounds());
        style_flags = window->getPeer()->getStyleFlags();
        run(xdotool("key Escape"));
        return true;
    });
    EXPECT_EQ(jpopupmenu_popup(compact, {500, 100}, 0), 0);
    EXPECT_FALSE(compact_driver.timed_out);
    ASSERT_TRUE(shot.isValid());
    save_png(shot, "compact_style.png");
    EXPECT_EQ(style_flags & juce::ComponentPeer::windowHasDropShadow, 0);
    const int W = shot.getWidth(), H = shot.getHeight();
    const juce::Colour black(0, 0, 0), white(255, 255, 255);
    for (juce::Point<int> p : {juce::Point<int>(0, 0), {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}, {W / 2, 0}, {0, H / 2}})
        EXPECT_EQ(shot.getPixelAt(p.x, p.y), black) << p.toString();
    for (juce::Point<int> p : {juce::Point<int>(1, 1), {W - 2, 1}, {1, H - 2}, {W - 2, H - 2}})
        EXPECT_EQ(shot.getPixelAt(p.x, p.y), white) << p.toString();
    // Where a tick would go in the first row, only background.
    const juce::Rectangle<int> first = juce::Rectangle<int>(1, 1, W - 2, H / 2 - 1);
    for (int x = 2; x < first.getHeight() - 2; ++x)
        for (int y = 3; y < first.getHeight() - 2; ++y) ASSERT_EQ(shot.getPixelAt(x, y), white) << x << "," << y;
    jpopupmenu_destroy(compact);
    jpopupmenu_destroy(menu);
    jsvg_destroy(svg);
}

TEST_F(PopupMenus, CloseAllDismissesAnOpenMenu) {
    t_jpopupmenu *menu = three_items();
    std::chrono::steady_clock::time_point seen{};
    popup_driver driver([&] {
        if (!settled_menu(seen)) return false;
        jpopupmenu_closeall();
        return true;
    });
    EXPECT_EQ(jpopupmenu_popup(menu, {250, 250}, 1), 0);
    EXPECT_FALSE(driver.timed_out);
    jpopupmenu_destroy(menu);
}

// --- The style menu's rows with a delete mark ---------------------------------------------

// An owner of deletable rows: what "itemdeleted" told it.
struct deletion_log {
    object ob;
    std::vector<long> ids;
    std::vector<std::string> titles;
};
void deletion_heard(deletion_log *x, void *id, const char *title, void *) {
    x->ids.push_back(static_cast<long>(reinterpret_cast<t_atom_long>(id)));
    x->titles.emplace_back(title ? title : "");
}
deletion_log *new_deletion_log() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_deletionlog", nullptr, nullptr, sizeof(deletion_log), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(deletion_heard), "itemdeleted", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<deletion_log *>(object_alloc(c));
    new (&x->ids) std::vector<long>();
    new (&x->titles) std::vector<std::string>();
    return x;
}

// The deletable row in an open menu window, or null.
qor::editor::colours::DeleteableItemComponent *deletable_row(juce::Component *window) {
    if (!window) return nullptr;
    if (auto *row = dynamic_cast<qor::editor::colours::DeleteableItemComponent *>(window)) return row;
    for (juce::Component *child : window->getChildren())
        if (auto *row = deletable_row(child)) return row;
    return nullptr;
}

TEST_F(PopupMenus, ADeletableRowReportsAClickOnItsMarkOnceAndOnlyThere) {
    using qor::editor::colours::deleteableitem_new;
    using qor::editor::colours::t_deleteableitem;
    struct row {
        const char *what;
        bool onMark;
    };
    for (const row &r : {row{"on the mark", true}, row{"on the text", false}}) {
        SCOPED_TRACE(r.what);
        deletion_log *log = new_deletion_log();
        t_deleteableitem *item = deleteableitem_new(&log->ob, "mystyle", 10, 1, nullptr);
        ASSERT_NE(item, nullptr);
        t_jpopupmenu *menu = jpopupmenu_create();
        jpopupmenu_additem(menu, 1, "Define New Style", nullptr, 0, 0, nullptr);
        jpopupmenu_addownerdrawitem(menu, 10, &item->ob);
        jpopupmenu_additem(menu, 2, "Remove Unused Styles", nullptr, 0, 0, nullptr);

        std::chrono::steady_clock::time_point seen{};
        pointer_mover toText, toMark;
        bool markLit = false, rowLitOverMark = false, markLitOverText = false;
        // The pointer goes to the text first (it may rest on the mark from
        // before), then for the mark case on to the mark; each spot is
        // taken once the server's pointer is there and the row has heard it.
        auto at = [](juce::Point<int> p) {
            return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().toInt().getDistanceFrom(p) <= 1;
        };
        bool onText = false;
        popup_driver driver([&] {
            auto *dr = deletable_row(settled_menu(seen));
            if (!dr) return false;
            const juce::Rectangle<int> b = dr->getScreenBounds();
            const qor::editor::colours::delete_mark m = qor::editor::colours::delete_mark_of(b.getWidth(), b.getHeight());
            const juce::Point<int> mark{b.getX() + (m.x0 + m.x1) / 2, b.getY() + (m.y0 + m.y1) / 2};
            const juce::Point<int> text{b.getX() + 20, b.getCentreY()};
            if (!onText) {
                if (!at(text) || !dr->isItemHighlighted()) {
                    toText.point(text);
                    return false;
                }
                onText = true;
                markLitOverText = dr->overDelete();
            }
            if (r.onMark) {
                if (!at(mark) || !dr->overDelete()) {
                    toMark.point(mark);
                    return false;
                }
                markLit = true;
                rowLitOverMark = dr->isItemHighlighted();
            }
            run(xdotool("click 1"));
            return true;
        });
        EXPECT_EQ(jpopupmenu_popup(menu, {200, 200}, 0), 10) << "either click closes with the item's id";
        EXPECT_FALSE(driver.timed_out);
        if (r.onMark) {
            EXPECT_TRUE(markLit);
            EXPECT_TRUE(rowLitOverMark) << "the mark lights without taking the row's highlight away";
            EXPECT_EQ(log->ids, std::vector<long>{10});
            EXPECT_EQ(log->titles, std::vector<std::string>{"mystyle"});
        } else {
            EXPECT_FALSE(markLitOverText);
            EXPECT_TRUE(log->ids.empty()) << "a click on the text deletes nothing";
        }
        jpopupmenu_destroy(menu);
        object_free(&item->ob);
        log->ids.~vector();
        log->titles.~vector();
        object_free(&log->ob);
    }
}

}  // namespace
