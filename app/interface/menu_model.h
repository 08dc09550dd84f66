// The platform menus as the toolkit shows them: the menus and their items
// are small objects of the nobox class "_jm"; a bar is a QorMenuModel, the
// toolkit's menu-bar model and the command target of its items. There is no
// system menu bar here: windows that want a menu show the installed bar
// inside themselves. Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_menus.h"

// One class for menus and for their items.
struct _jm {
    object ob;
    void *extension;
    std::vector<t_jm *> *items;  // a menu's items; null for an item
    symbol *text;
    char separator;
    char enabled;
    char check;
    char header;
    long cmdid;
    t_jm *submenu;  // shown under this item; the item is attached to it
    void *reference;
};

namespace qor::app {

// The most menus a bar holds.
constexpr int max_bar_menus = 100;
// The first id given to an item without a command id.
constexpr int first_bogus_id = 3000;
// The event-context variant of a menu bar's rebuild (in the interface kind).
constexpr t_atom_long menu_rebuild_variant = 257;

// A bar still alive when the toolkit shuts down is deleted with the
// toolkit's other deleted-at-shutdown objects, before the desktop its
// command manager listens to.
class QorMenuModel : public juce::MenuBarModel, public juce::ApplicationCommandTarget {
public:
    QorMenuModel();
    ~QorMenuModel() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int index, const juce::String &name) override;
    void menuItemSelected(int id, int index) override;
    // A bar's menu closing clears the clue of the item it highlighted.
    void menuBarActivated(bool active) override;
    // The toolkit's rebuild of the bar runs inside an event context of its own.
    void handleAsyncUpdate() override;

    juce::ApplicationCommandTarget *getNextCommandTarget() override { return nullptr; }
    void getAllCommands(juce::Array<juce::CommandID> &commands) override;
    void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo &info) override;
    // A chosen item runs through menuItemSelected; a key press of an item's
    // shortcut runs the item's command here, when it is enabled.
    bool perform(const InvocationInfo &info) override;
    // The window takes the items' shortcuts while it shows this bar.
    void attachShortcuts(juce::Component *window);
    void detachShortcuts(juce::Component *window);

    // Appends the menu (or takes it as the application menu) and collects
    // its command ids; false when the table is full.
    bool insert(t_jm *menu);
    // Forgets every place of a menu being freed.
    void forget(t_jm *menu);
    // The first definition of a command's key press is kept.
    void defineKeyPress(long id, long code, long modifiers);
    bool keyPressOf(long id, long &code, long &modifiers) const;
    // Registers the commands with the command manager (when there is one).
    void registerCommands();
    // The command states changed: the bar is rebuilt.
    void commandsChanged();

    int menuCount() const { return count_; }
    t_jm *menuAt(int i) const { return i >= 0 && i < count_ ? menus_[static_cast<size_t>(i)] : nullptr; }
    t_jm *applicationMenu() const { return appmenu_; }
    const std::vector<juce::CommandID> &commandIds() const { return command_ids_; }
    juce::ApplicationCommandManager *commandManager() const { return commands_.get(); }
    bool hasKeyPress(long id) const { return keypresses_.count(id) != 0; }
    // Whether the toolkit's command manager has the command, registering the
    // bar's commands again when it has not.
    bool knowsCommand(long id);
    // How many rebuilds the command changes asked for.
    long rebuildsAsked() const { return rebuilds_; }

    // The item being added as a command item, for getCommandInfo.
    t_jm *current_item = nullptr;

private:
    void collect(t_jm *menu);
    // Made only once the toolkit can show windows.
    juce::ApplicationCommandManager *manager();

    std::vector<juce::CommandID> command_ids_;
    std::array<t_jm *, max_bar_menus> menus_{};
    int count_ = 0;
    t_jm *appmenu_ = nullptr;
    struct key {
        long code, modifiers;
        juce::KeyPress press;
    };
    std::map<long, key> keypresses_;
    std::unique_ptr<juce::ApplicationCommandManager> commands_;
    long rebuilds_ = 0;
};

// The menu as a toolkit popup menu. With a bar and not as a popup, items
// with a key press are command items of the bar; other items are plain
// ones: their command id, or for an item without one a fresh id counting
// from 3000 at every build.
juce::PopupMenu jm_jucemenu(t_jm *menu, QorMenuModel *bar, bool popup);
// The toolkit menu as a popup shows it: texts cut at "<end>" (any case),
// section headers as disabled items, ids, enabled states and ticks kept.
juce::PopupMenu popup_conversion(const juce::PopupMenu &menu);
// The item whose clue a menu of ours shows (the item last highlighted), 0
// while none is open.
int highlighted_item();
// The bar installed as the main menu bar; null when none.
QorMenuModel *installed_menu_model();
// Tells its listeners, at once, that another bar was installed.
juce::ChangeBroadcaster &menu_bar_installs();
// The application's name: the title of the first menu, which holds the
// application menu's items.
juce::String application_menu_name();

}  // namespace qor::app

struct _jm_bar final : qor::app::QorMenuModel {};
