// The circular box menu: the round button at a box's left edge opens a popup
// of operations for the box, built from a menu of the interface definition
// ("modifymenu", or "modifymenu_locked" in a locked view). Commands with an
// enumeration message let the view list items of its own. The chosen item is
// sent back as the command's message with (index, item text, box, values).
// The same machinery builds a box's inlet menu ("boxinletmenu").
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_menus.h"
#include "qor/qor_popupmenu.h"

namespace qor::editor {

class BoxComponent;

class PostCircularMenu {
public:
    // One row added to a popup, as the menu records it.
    struct Row {
        long id = 0;
        std::string text;
        bool disabled = false, checked = false, separator = false, header = false;
        // The nested popup of a submenu row.
        int submenu = -1;
    };
    // A popup the menu built, with its rows (submenus are popups too).
    struct Popup {
        t_jpopupmenu *menu = nullptr;
        std::string title;
        std::vector<Row> rows;
        bool owned = true;
    };
    // How a popup is shown: replaced by tests, which answer a row's id.
    struct Calls {
        int (*popup_centered)(t_jpopupmenu *menu, t_pt screen, int defitemid) = jpopupmenu_popup_centered;
        int (*popup_abovebox)(t_jpopupmenu *menu, object *box, object *view, int offset,
                              int defitemid) = jpopupmenu_popup_abovebox;
        // Given the menu while it is open (after it is built, before it pops up).
        void (*opened)(PostCircularMenu &menu) = nullptr;
    };
    static Calls &calls();

    // Opens the circular menu for the box at a screen point.
    static void show(object *box, object *view, t_pt point);
    // Opens the box's inlet menu above it.
    static void showInletMenu(object *box, object *view, long, long);
    // Whether the event lies on the sensitive strip along the box's left edge.
    static bool isPointOverButton(const BoxComponent &box, const juce::MouseEvent &e);
    // The same for a point in canvas units and the component's canvas bounds.
    static bool isCanvasPointOverButton(juce::Rectangle<double> bounds, juce::Point<double> point);
    // Paints the round button with its play arrow.
    static void paintLogoCircle(juce::Graphics &g, float inset, float diameter, bool hover, bool pressed);
    // The text of an enumerated item without its leading marks: "(" disables,
    // else "!" checks.
    static std::string parseItemText(const char *text, bool &disabled, bool &checked);

    PostCircularMenu(object *box, object *view, bool locked, t_pt point, symbol *menuName);
    ~PostCircularMenu();
    PostCircularMenu(const PostCircularMenu &) = delete;
    PostCircularMenu &operator=(const PostCircularMenu &) = delete;

    // Builds the popup; false when there is nothing to show.
    bool makePopup();
    // Pops it up and acts on the choice.
    void popup();
    // Acts on a chosen popup id (0: none).
    void choose(long result);
    // The inlet menu: builds, pops up above the box and acts on the choice.
    void inletMenu();

    t_jmenu *getMenu() const { return menu_; }
    const std::vector<Popup> &getPopups() const { return popups_; }
    object *getBox() const { return box_; }
    // The highlight callback's work, for an item of an open popup.
    void trackItem(const char *text, long id);

private:
    int newPopup(const std::string &title);
    void addRow(int popup, const Row &row, t_jsurface *icon, symbol *shortcut);
    long itemId(t_jmenuitem *item);
    void addEnumerated(int popup, t_jcommand *command, long base, bool inletMenu);
    const Row *findRow(int popup, long id, bool searchSubmenus) const;
    void deliver(t_jcommand *command, long id, const std::string &text);
    void restoreMenuEntry();

    object *box_;
    object *view_;
    bool locked_;
    t_pt point_;
    t_jmenu *menu_ = nullptr;
    std::vector<Popup> popups_;
    long nextId_ = 100;
    long trackedId_ = 0;
    t_jcommand *trackedCommand_ = nullptr;
    std::unordered_map<symbol *, object *> values_;
    std::unordered_map<long, t_jcommand *> commandsById_;
    // The popup a command's submenu rows went to.
    std::unordered_map<t_jcommand *, int> submenuOf_;
    object *previousMenuEntry_ = nullptr;
    bool hadMenuEntry_ = false, storedMenuEntry_ = false;
};

// What the canvas's box gates call: whether an event is on the box's
// button strip, the circular menu at a screen point, and the inlet menu of
// an inlet of the box.
bool circular_menu_button_at(BoxComponent *box, const juce::MouseEvent &e);
void show_circular_menu(BoxComponent *box, object *view, juce::Point<int> screen);
void show_inlet_menu(BoxComponent *box, long index);

// The view's answers to the commands of the box menus in the interface
// definition (help, front, back, cut, copy, duplicate, delete; the inlet
// list), added to the view class when it is registered.
void circular_menu_register_view_commands(qorclass *c);

}  // namespace qor::editor
