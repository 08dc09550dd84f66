// The platform menu model: menus and items as "_jm" objects, the bars as
// toolkit menu-bar models (menu_model.h), the key presses of command ids and
// popups shown by the toolkit. Main thread only.
#include <algorithm>
#include <cstddef>
#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "app/interface/menu_model.h"
#include "app/widgets/highlighted_row.h"
#include "app/widgets/look_and_feel.h"
#include "app/widgets/widget_services.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "platform/desktop.h"
#include "platform/toolkit_text.h"
#include "qor/qor.h"
#include "qor/qor_clue.h"
#include "qor/qor_menus.h"

namespace qor::app {

namespace {

// Stores menus as trees of t_jm objects, where a menu has an item list and an entry has none, and
// builds toolkit menus from them each time they are to be shown. New menus and key presses go to
// the current bar model, while the installed one is what the program shows; both pointers live in
// model(), with the flags for updating and open menus. Shortcuts must be defined and commands
// registered before a window's keys are attached. A bar choice or key press ends in
// interface_process, whereas jm_popup returns the chosen id to its caller.
constexpr long kFunctionKeyBase = 63235;  // the key code of F1, less one
// Lies above Shift 1, Alt 2 and Ctrl 4. Callers' modifiers are masked to those three bits, so this
// one is set by jm_setshortcut itself.
constexpr long kCommandModifier = 8;

struct bar_reaper;

// The state behind the jm_ functions. Bars enter and leave it in their constructor and destructor,
// so its pointers do not outlive them.
struct model_state {
    qorclass *jm_class = nullptr;
    bar_reaper *reaper = nullptr;
    std::set<QorMenuModel *> bars;
    // Where jm_insertmenu and jm_setshortcut put things. It is made on demand and may differ from
    // the installed bar until jm_setbar is called.
    QorMenuModel *current = nullptr;    // s_jm_current
    QorMenuModel *installed = nullptr;  // the main menu bar
    // True while the application's "updatemenu" runs; jm_update does nothing then, so changing
    // items there does not start another rebuild.
    bool updating = false;              // s_jm_updating
    // Supplies ids for entries without a command, because the toolkit reserves 0 for "nothing
    // chosen".
    int bogus_id = first_bogus_id;      // s_jm_bogusid
    // When set, it takes the place of the toolkit's popup display.
    t_jm_popuphandler popup = nullptr;
    int highlighted = 0;  // the item whose clue shows, while a menu of ours is open
    bool menus_open = false;
    long modal_windows = 0;
    long option_down = 0;
};

// Never freed, since bars deleted during the toolkit's shutdown still reach for it in their
// destructor.
model_state &model() {
    static model_state &s = *new model_state;
    return s;
}

// Made after the desktop, so deleted before it at the toolkit's shutdown.
void delete_bars() {
    // A copy is walked because each bar's destructor erases itself from the real set.
    const std::set<QorMenuModel *> bars = model().bars;
    for (QorMenuModel *bar : bars) delete bar;
}

struct bar_reaper : juce::DeletedAtShutdown {
    ~bar_reaper() override {
        model().reaper = nullptr;
        delete_bars();
    }
};

// Without a message loop (a program run without a display, or after the
// toolkit has shut down) nobody could hear a change: it is not announced.
bool can_announce() { return juce::MessageManager::getInstanceWithoutCreating() != nullptr; }

void announce_install() {
    // Synchronous, so the listeners have run by the time this returns and can already read the new
    // installed bar.
    if (can_announce()) menu_bar_installs().sendSynchronousChangeMessage();
}

// While a menu of ours shows, a highlighted item shows its command's clue;
// closing the menu clears it.
void show_clue(int id) {
    model().highlighted = id;
    jmenu_showcmdclue(id);
}

// The look of our menus, the bars' and the popups': the program's look, whose
// painting of a highlighted row shows that item's clue while a menu is open.
class clue_look final : public QorLookAndFeel {
public:
    void drawPopupMenuItemWithOptions(juce::Graphics &g, const juce::Rectangle<int> &area, bool isHighlighted,
                                      const juce::PopupMenu::Item &item,
                                      const juce::PopupMenu::Options &options) override {
        // A painted row can occur outside an open menu, so the clue also depends on menus_open.
        // The row is drawn in either case.
        if (row.painted(item.itemID, isHighlighted) && model().menus_open) show_clue(item.itemID);
        QorLookAndFeel::drawPopupMenuItemWithOptions(g, area, isHighlighted, item, options);
    }
    highlighted_row row;
};

// Made on first use and never freed: a bar's menu may still show it when the
// toolkit shuts down.
clue_look &menu_look() {
    static clue_look *look = new clue_look;
    return *look;
}

juce::PopupMenu with_clues(juce::PopupMenu menu) {
    menu.setLookAndFeel(&menu_look());
    return menu;
}

void menus_open(bool open) {
    model().menus_open = open;
    if (open) {
        // Forgets the row highlighted last time and takes up theme changes before anything is
        // painted.
        menu_look().row.reset();
        menu_look().updateThemeColors();
        return;
    }
    model().highlighted = 0;
    jclue_clear(0, 0);
}

// Whether a menu command is being processed (its event context is open).
bool command_in_process() {
    for (t_eventcontext *c = eventcontext_get(); c; c = c->previous)
        if (c->kind == EVENTCONTEXT_CLASS_UI && c->variant == EVENTCONTEXT_VARIANT_COMMAND) return true;
    return false;
}

// Never returns null. A model made here puts itself in the set of bars through its constructor.
QorMenuModel *current_model() {
    if (!model().current) model().current = new _jm_bar;
    return model().current;
}

// Positions count from 1: in a menu of 3, positions 1 to 3 are valid while 0 and 4 give null. The
// functions built on this ignore a bad position or answer 0 or null, so callers need no check of
// their own.
t_jm *item_at(t_jm *menu, long position) {
    if (!menu || !menu->items || position < 1 || position > static_cast<long>(menu->items->size())) return nullptr;
    return (*menu->items)[static_cast<size_t>(position - 1)];
}

// Callers' buffers hold 512 bytes.
void copy_text(symbol *from, char *to) {
    if (!to) return;
    const char *text = from && from->name ? from->name : "";
    // A 600-byte text is cut to 511 bytes, and the terminator fills the last place in the buffer.
    // A null symbol gives an empty text.
    const size_t n = std::min<size_t>(std::strlen(text), 511);
    std::memcpy(to, text, n);
    to[n] = 0;
}

juce::String text_of(t_jm *x) { return qor::platform::toolkit_string(x && x->text ? x->text->name : ""); }

// Lets the application bring the menu's item states up to date.
void send_updatemenu(t_jm *menu) {
    auto *qor = static_cast<object *>(S("qor")->binding);
    if (!qor || !qor::kernel::is_object(qor)) return;
    // The handler receives a raw menu pointer, so it is called just when it is declared to take
    // its arguments directly.
    if (t_messlist *e = object_mess(qor, S("updatemenu")); e && e->argtypes[0] == ARG_DIRECT) {
        // The old value is put back instead of false, so a nested update does not end the outer
        // one early.
        const bool was = model().updating;
        model().updating = true;
        object_method(qor, S("updatemenu"), menu);
        model().updating = was;
    }
}

// Makes an entry. jm_new turns one into a menu by adding an item list, and that list is how the
// rest of the code tells the two apart.
t_jm *new_jm(const char *text) {
    if (!model().jm_class) jm_initclass();
    auto *x = static_cast<t_jm *>(object_alloc(model().jm_class));
    if (!x) return nullptr;
    x->text = gensym(text ? text : "");
    x->enabled = 1;
    return x;
}

// The item does not own its submenu. It attaches to it to be told when it is freed, and must
// detach from the old one first, or it would go on hearing from a menu it no longer holds.
void set_submenu(t_jm *item, t_jm *submenu) {
    if (item->submenu == submenu) return;
    if (item->submenu) object_detach_byptr(item, item->submenu);
    item->submenu = submenu;
    if (submenu) object_attach_byptr_register(item, submenu, S("_jm"));
}

// Serves menus and entries alike. A submenu is detached and left alive, whereas the entries in the
// item list are owned and freed.
void jm_free(t_jm *x) {
    if (x->submenu) object_detach_byptr(x, x->submenu);
    x->submenu = nullptr;
    if (x->items) {
        // Every bar drops the menu before its entries are freed, so no model can build from a
        // half-emptied menu.
        for (QorMenuModel *bar : model().bars) bar->forget(x);
        for (t_jm *item : *x->items) object_free(item);
        delete x->items;
        x->items = nullptr;
    }
}

void jm_notify(t_jm *x, symbol *, symbol *message, void *sender, void *) {
    // Reacts when the freed object is the submenu still held. Without this the entry would keep a
    // dead pointer and jm_jucemenu would follow it.
    if (message == S("free") && sender && sender == x->submenu) x->submenu = nullptr;
}

}  // namespace

// --- The bar -------------------------------------------------------------------

QorMenuModel::QorMenuModel() { model().bars.insert(this); }

// The installed pointer is cleared before the announcement, so listeners already find no bar. The
// model stops watching its command manager before that manager is destroyed along with it.
QorMenuModel::~QorMenuModel() {
    model().bars.erase(this);
    if (model().installed == this) {
        model().installed = nullptr;
        announce_install();
    }
    if (model().current == this) model().current = nullptr;
    if (commands_) setApplicationCommandManagerToWatch(nullptr);
}

// Made on first need and null while the toolkit cannot show anything, so callers have to test the
// result.
juce::ApplicationCommandManager *QorMenuModel::manager() {
    if (!commands_ && toolkit_can_show()) {
        // The desktop must exist before the reaper: the toolkit deletes such objects in reverse
        // order, and the bars have to go first.
        juce::Desktop::getInstance();
        if (!model().reaper) model().reaper = new bar_reaper;
        commands_ = std::make_unique<juce::ApplicationCommandManager>();
        // Makes this model the one asked for command details and told to perform them.
        commands_->setFirstCommandTarget(this);
        setApplicationCommandManagerToWatch(commands_.get());
    }
    return commands_.get();
}

// Adds each id once, so it can run again over the same menus. An entry with a command id counts as
// a command and its submenu is not entered.
void QorMenuModel::collect(t_jm *menu) {
    if (!menu || !menu->items) return;
    for (t_jm *item : *menu->items) {
        if (item->cmdid) {
            const auto id = static_cast<juce::CommandID>(item->cmdid);
            if (std::find(command_ids_.begin(), command_ids_.end(), id) == command_ids_.end())
                command_ids_.push_back(id);
        } else if (item->submenu) {
            collect(item->submenu);
        }
    }
}

// A command item the toolkit does not know is left out of its menu: an
// item given its id after its menu joined the bar is registered first.
bool QorMenuModel::knowsCommand(long id) {
    juce::ApplicationCommandManager *m = commandManager();
    if (!m) return false;
    if (!m->getCommandForID(static_cast<juce::CommandID>(id))) registerCommands();
    return m->getCommandForID(static_cast<juce::CommandID>(id)) != nullptr;
}

// A menu titled "<apple>" becomes the application menu, takes no place in the table, and replaces
// an earlier one. False means the table is full, which jm_insertmenu reports.
bool QorMenuModel::insert(t_jm *menu) {
    if (std::strcmp(menu->text->name, "<apple>") == 0) {
        appmenu_ = menu;
    } else {
        // The table has room for max_bar_menus menus; one more is refused.
        if (count_ >= max_bar_menus) return false;
        menus_[static_cast<size_t>(count_++)] = menu;
    }
    collect(menu);
    if (can_announce()) menuItemsChanged();
    return true;
}

void QorMenuModel::forget(t_jm *menu) {
    // Closes the gap and keeps the order. With menus A, B, C, forgetting B leaves A, C and a null,
    // and the count drops from 3 to 2.
    auto end = std::remove(menus_.begin(), menus_.begin() + count_, menu);
    const int left = static_cast<int>(end - menus_.begin());
    std::fill(end, menus_.begin() + count_, nullptr);
    // Has to be worked out before count_ and appmenu_ change, as it compares against their old
    // values.
    const bool changed = left != count_ || appmenu_ == menu;
    count_ = left;
    if (appmenu_ == menu) appmenu_ = nullptr;
    if (current_item == menu) current_item = nullptr;
    if (changed && can_announce()) menuItemsChanged();
}

// The first definition of an id wins; later calls for it change nothing.
void QorMenuModel::defineKeyPress(long id, long code, long modifiers) {
    if (keypresses_.count(id)) return;
    // The bits are translated one by one, so 9 (8 and 1) becomes Command with Shift.
    int mods = 0;
    if (modifiers & 1) mods |= juce::ModifierKeys::shiftModifier;
    if (modifiers & 2) mods |= juce::ModifierKeys::altModifier;
    if (modifiers & 4) mods |= juce::ModifierKeys::ctrlModifier;
    if (modifiers & kCommandModifier) mods |= juce::ModifierKeys::commandModifier;
    // Function keys are numbered upward from the base: 63236 gives F1Key + 0 and 63237 gives F1Key
    // + 1, up to 35 keys. Other codes pass unchanged.
    const int toolkit_code = code > kFunctionKeyBase && code <= kFunctionKeyBase + 35
                                 ? juce::KeyPress::F1Key + static_cast<int>(code - kFunctionKeyBase - 1)
                                 : static_cast<int>(code);
    // A function key has no text character, so it gets 0.
    const auto character = static_cast<juce::juce_wchar>(code > kFunctionKeyBase ? 0 : code);
    // The caller's own code and modifiers are stored beside the toolkit's key press, so keyPressOf
    // can give back what was defined.
    keypresses_.emplace(id, key{code, modifiers, juce::KeyPress(toolkit_code, juce::ModifierKeys(mods), character)});
}

// On false the two results are left untouched.
bool QorMenuModel::keyPressOf(long id, long &code, long &modifiers) const {
    auto it = keypresses_.find(id);
    if (it == keypresses_.end()) return false;
    code = it->second.code;
    modifiers = it->second.modifiers;
    return true;
}

void QorMenuModel::registerCommands() {
    // Items added to a menu after it joined the bar are taken in too.
    if (appmenu_) collect(appmenu_);
    for (int i = 0; i < count_; ++i) collect(menus_[static_cast<size_t>(i)]);
    // The manager answers by calling getAllCommands and getCommandInfo on this model, so the ids
    // have to be collected first.
    if (auto *m = manager()) m->registerAllCommandsForTarget(this);
}

void QorMenuModel::commandsChanged() {
    ++rebuilds_;
    // The model watches its manager, so a change told to the manager comes back as a rebuild of
    // the bar. Without a manager the bar is told directly.
    if (commands_) commands_->commandStatusChanged();
    else if (can_announce())
        menuItemsChanged();
}

void QorMenuModel::getAllCommands(juce::Array<juce::CommandID> &commands) {
    for (juce::CommandID id : command_ids_) commands.add(id);
}

// The names given here are fixed fillers; the visible text is the label that jm_jucemenu passes
// along.
void QorMenuModel::getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo &info) {
    info.setInfo("a command", "useful", "action", 0);
    // The info may be a copy that already holds the key press from registration, so it is not
    // added twice.
    if (auto it = keypresses_.find(id); it != keypresses_.end() && !info.defaultKeypresses.contains(it->second.press))
        info.addDefaultKeypress(it->second.press.getKeyCode(), it->second.press.getModifiers());
    // Enabled and ticked come from the item being built at that moment. Outside jm_jucemenu there
    // is none, and the command counts as active and unticked.
    info.setActive(!current_item || current_item->enabled);
    info.setTicked(current_item && current_item->check);
}

// The test for a filled application menu must match the one in getMenuForIndex, or names and menus
// would be out of step by one.
juce::StringArray QorMenuModel::getMenuBarNames() {
    juce::StringArray names;
    if (appmenu_ && appmenu_->items && !appmenu_->items->empty()) names.add(application_menu_name());
    for (int i = 0; i < count_; ++i) names.add(text_of(menus_[static_cast<size_t>(i)]));
    return names;
}

// With a filled application menu, index 0 is that menu and index 1 becomes 0, the first menu in
// the table. Without it the index is used as it comes.
juce::PopupMenu QorMenuModel::getMenuForIndex(int index, const juce::String &) {
    if (appmenu_ && appmenu_->items && !appmenu_->items->empty()) {
        if (index == 0) return with_clues(jm_jucemenu(appmenu_, this, false));
        --index;
    }
    t_jm *menu = menuAt(index);
    if (!menu) return {};
    // Comes before building, because the built menu copies each item's text, state and tick.
    send_updatemenu(menu);
    return with_clues(jm_jucemenu(menu, this, false));
}

void QorMenuModel::menuItemSelected(int id, int) { interface_process(id, interface_gettopwindow()); }

// Commands from key presses run here. A menu choice also arrives but is reported as done without
// running, since menuItemSelected handles it and it would otherwise run twice.
bool QorMenuModel::perform(const InvocationInfo &info) {
    if (info.invocationMethod != InvocationInfo::fromKeyPress) return true;
    object *window = interface_gettopwindow();
    t_jmenuitem *item = jmenuitem_fromid(info.commandID);
    t_jcommand *command = item ? item->command : nullptr;
    // A disabled command swallows its key press: true is returned and nothing runs. An id without
    // an item is passed on without this check.
    if (command) {
        object *assoc = nullptr;
        if (window && zgetfn(window, S("getassoc"))) assoc = static_cast<object *>(object_method(window, S("getassoc")));
        // A receiver that does not answer "updatecommand" (-1) runs it.
        if (jcommand_getenable(command, assoc) == 0) return true;
    }
    interface_process(info.commandID, window);
    return true;
}

// Call it after registerCommands, as ids the manager does not know are passed over. Mappings
// already present are not added again, so several windows can be attached.
void QorMenuModel::attachShortcuts(juce::Component *window) {
    juce::ApplicationCommandManager *m = manager();
    if (!m || !window) return;
    // The presses without their text character: with Ctrl held the toolkit
    // reports a control character, which would never match.
    juce::KeyPressMappingSet *keys = m->getKeyMappings();
    for (const auto &[id, k] : keypresses_) {
        const auto command = static_cast<juce::CommandID>(id);
        if (!m->getCommandForID(command)) continue;
        const juce::KeyPress press(k.press.getKeyCode(), k.press.getModifiers(), 0);
        if (!keys->containsMapping(command, press)) keys->addKeyPress(command, press);
    }
    window->addKeyListener(keys);
}

void QorMenuModel::detachShortcuts(juce::Component *window) {
    // Tests commands_ directly, so that detaching does not create a manager.
    if (commands_ && window) window->removeKeyListener(commands_->getKeyMappings());
}

void QorMenuModel::menuBarActivated(bool active) { menus_open(active); }

void QorMenuModel::handleAsyncUpdate() {
    // Opened around the toolkit's own rebuild, so code called from within it can tell why it runs.
    // Each begin needs its end.
    eventcontext_begin(EVENTCONTEXT_CLASS_UI, menu_rebuild_variant, 0, nullptr);
    juce::MenuBarModel::handleAsyncUpdate();
    eventcontext_end();
}

// --- Building toolkit menus -----------------------------------------------------------

juce::PopupMenu jm_jucemenu(t_jm *menu, QorMenuModel *bar, bool popup) {
    juce::PopupMenu out;
    if (!menu || !menu->items) return out;
    for (t_jm *item : *menu->items) {
        const juce::String label = text_of(item);
        if (item->submenu) {
            out.addSubMenu(label, jm_jucemenu(item->submenu, bar, popup), item->enabled != 0,
                           std::unique_ptr<juce::Drawable>(), item->check != 0);
        } else if (item->separator) {
            out.addSeparator();
        } else if (item->header) {
            out.addSectionHeader(label);
        } else if (bar && !popup && bar->hasKeyPress(item->cmdid) && bar->commandManager() &&
                   bar->knowsCommand(item->cmdid)) {
            // Adding the command item makes the toolkit call getCommandInfo, which reads the state
            // from here. It is cleared again at once so later queries do not see this item.
            bar->current_item = item;
            out.addCommandItem(bar->commandManager(), static_cast<juce::CommandID>(item->cmdid), label);
            bar->current_item = nullptr;
        } else {
            // The counter keeps running from one build to the next, so two entries without a
            // command do not share an id.
            const int id = item->cmdid ? static_cast<int>(item->cmdid) : model().bogus_id++;
            out.addItem(id, label, item->enabled != 0, item->check != 0);
        }
    }
    return out;
}

// Rebuilds a menu for popup display. Titles are cut at "<end>" in any letter case, so
// "Open<end>extra" shows as "Open", and section headers become disabled items. Submenus are
// converted the same way.
juce::PopupMenu popup_conversion(const juce::PopupMenu &menu) {
    juce::PopupMenu out;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const juce::PopupMenu::Item &item = it.getItem();
        const int end = item.text.indexOfIgnoreCase("<end>");
        const juce::String title = end >= 0 ? item.text.substring(0, end) : item.text;
        if (item.isSeparator) {
            out.addSeparator();
        } else if (item.isSectionHeader) {
            out.addItem(juce::PopupMenu::Item(title).setEnabled(false));
        } else if (item.subMenu) {
            juce::PopupMenu::Item holder(title);
            holder.itemID = item.itemID;
            holder.isEnabled = item.isEnabled;
            holder.subMenu = std::make_unique<juce::PopupMenu>(popup_conversion(*item.subMenu));
            out.addItem(std::move(holder));
        } else {
            out.addItem(juce::PopupMenu::Item(title).setID(item.itemID).setEnabled(item.isEnabled).setTicked(
                item.isTicked));
        }
    }
    return out;
}

QorMenuModel *installed_menu_model() { return model().installed; }

int highlighted_item() { return model().highlighted; }

juce::ChangeBroadcaster &menu_bar_installs() {
    static juce::ChangeBroadcaster b;
    return b;
}

juce::String application_menu_name() {
    if (auto *app = juce::JUCEApplicationBase::getInstance()) return app->getApplicationName();
    return "Qor";
}

}  // namespace qor::app

using qor::app::model;
using qor::app::QorMenuModel;

extern "C" {

// Can be called repeatedly; new_jm calls it when the class is still missing.
void jm_initclass(void) {
    if (model().jm_class) return;
    qorclass *c = class_new("_jm", nullptr, qor::kernel::as_method(qor::app::jm_free), sizeof(t_jm), nullptr, 0);
    class_obexoffset_set(c, static_cast<long>(offsetof(t_jm, extension)));
    // Needed by set_submenu, whose attachment reports the freeing of a submenu through this
    // method.
    class_addmethod(c, qor::kernel::as_method(qor::app::jm_notify), "notify", ARG_DIRECT, 0);
    class_register(gensym("nobox"), c);
    model().jm_class = c;
}

// The first argument is not used. Asking for the current model makes sure a bar exists from the
// first menu on.
t_jm *jm_new(long, const char *title) {
    qor::app::current_model();
    t_jm *menu = qor::app::new_jm(title);
    if (menu) menu->items = new std::vector<t_jm *>;
    return menu;
}

void jm_delete(t_jm *menu) {
    if (menu) object_free(menu);
}

// Does nothing for null or for an entry without an item list. The position of the new item is read
// afterwards with jm_itemcount.
void jm_appenditem(t_jm *menu, const char *text) {
    if (!menu || !menu->items) return;
    qor::app::current_model();
    if (t_jm *item = qor::app::new_jm(text)) menu->items->push_back(item);
}

void jm_appendseparator(t_jm *menu) {
    if (!menu || !menu->items) return;
    if (t_jm *item = qor::app::new_jm("")) {
        item->separator = 1;
        menu->items->push_back(item);
    }
}

long jm_itemcount(t_jm *menu) { return menu && menu->items ? static_cast<long>(menu->items->size()) : 0; }

void jm_settext(t_jm *menu, long position, const char *text) {
    if (t_jm *e = qor::app::item_at(menu, position)) e->text = gensym(text ? text : "");
}

void jm_gettext(t_jm *menu, long position, char *text) {
    if (t_jm *e = qor::app::item_at(menu, position)) qor::app::copy_text(e->text, text);
}

void jm_gettitle(t_jm *menu, char *text) {
    if (menu) qor::app::copy_text(menu->text, text);
}

// Entries after the deleted one move down: removing 2 of 3 turns the old 3 into 2, so callers have
// to correct the positions they hold.
void jm_deleteitem(t_jm *menu, long position) {
    if (t_jm *e = qor::app::item_at(menu, position)) {
        menu->items->erase(menu->items->begin() + (position - 1));
        object_free(e);
    }
}

void jm_deleteallitems(t_jm *menu) {
    if (!menu || !menu->items) return;
    std::vector<t_jm *> items;
    // The menu is already empty while its entries are being freed, so nobody meets a freed entry
    // through it.
    items.swap(*menu->items);
    for (t_jm *e : items) object_free(e);
}

void jm_assignsubmenu(t_jm *menu, long position, t_jm *submenu) {
    if (t_jm *e = qor::app::item_at(menu, position)) qor::app::set_submenu(e, submenu);
}

void jm_setitem(t_jm *menu, long position, long enabled) {
    if (t_jm *e = qor::app::item_at(menu, position)) e->enabled = enabled != 0;
}

void jm_checkitem(t_jm *menu, long position, long checked) {
    if (t_jm *e = qor::app::item_at(menu, position)) e->check = checked != 0;
}

void jm_setheader(t_jm *menu, long position, long header) {
    if (t_jm *e = qor::app::item_at(menu, position)) e->header = header != 0;
}

// Gives the same answer twice, as result and through the pointer, which may be null. A missing
// entry counts as unchecked.
long jm_getcheck(t_jm *menu, long position, long *checked) {
    t_jm *e = qor::app::item_at(menu, position);
    const long state = e && e->check ? 1 : 0;
    if (checked) *checked = state;
    return state;
}

void jm_setcmdid(t_jm *menu, long position, long id) {
    if (t_jm *e = qor::app::item_at(menu, position)) e->cmdid = id;
}

long jm_getid(t_jm *x) { return x ? x->cmdid : 0; }

void jm_setreference(t_jm *menu, void *reference) {
    if (menu) menu->reference = reference;
}

void *jm_getreference(t_jm *menu) { return menu ? menu->reference : nullptr; }

// Kind 1 is a key with Command, kind 2 a function key, and any other kind the key alone, with
// letters in lower case. Key 'S' of kind 1 with modifiers 1 gives code 115 and modifiers 9;
// function 1 of kind 2 gives 63236. The menu argument is unused: the key press belongs to the
// current bar.
void jm_setshortcut(t_jm *, long id, long kind, long key, long modifiers, long function, long glyph) {
    long code = 0, mods = modifiers & 7;
    if (kind == 1 && key == 9 && glyph == 23) {
        // "del": the Delete key itself, with no Command.
        code = juce::KeyPress::deleteKey;
    } else if (kind == 1) {
        code = std::tolower(static_cast<unsigned char>(key));
        mods |= qor::app::kCommandModifier;
    } else if (kind == 2) {
        code = qor::app::kFunctionKeyBase + function;
    } else {
        code = std::isalpha(static_cast<unsigned char>(key)) ? std::tolower(static_cast<unsigned char>(key)) : key;
    }
    qor::app::current_model()->defineKeyPress(id, code, mods);
}

long jm_gethelp(void) { return -1; }
void jm_copyitems(void) {}

// The installed bar comes first; with none, the current one is returned and created if necessary,
// so the result is never null.
t_jm_bar *jm_getbar(void) {
    return static_cast<t_jm_bar *>(model().installed ? model().installed : qor::app::current_model());
}

// Null takes the current bar down if it is installed, but leaves it current, so menus inserted
// later still go there.
void jm_setbar(t_jm_bar *bar) {
    QorMenuModel *current = model().current;
    if (current && current != bar && model().installed == current) model().installed = nullptr;
    if (bar) {
        // The commands are registered before listeners hear of the bar, so its shortcuts are known
        // when they attach them.
        bar->registerCommands();
        model().installed = bar;
        model().current = bar;
    }
    // Installing a bar from inside a menu command is allowed, but worth a word.
    if (qor::app::command_in_process()) post("inprocess!");
    qor::app::announce_install();
}

t_jm_bar *jm_bar_new(void) { return new _jm_bar; }

// The destructor takes the bar out of the shared state and announces it if it was installed; null
// is ignored.
void jm_destroybar(t_jm_bar *bar) { delete bar; }

// Every bar goes, the installed one and those windows made.
void jm_shutdown(void) { qor::app::delete_bars(); }

void jm_insertmenu(t_jm *menu, long position) {
    // A position of -1 keeps the menu off the bar. Any other value has the same effect: menus line
    // up in the order of the calls, not by number.
    if (!menu || !menu->items || position == -1) return;
    if (!qor::app::current_model()->insert(menu))
        error("jm_insertmenu: a menu bar holds at most %d menus, \"%s\" left out", qor::app::max_bar_menus,
              menu->text->name);
}

long jm_popup(t_jm *menu, void *, long, long, long item) {
    if (!menu) return 0;
    QorMenuModel *bar = qor::app::current_model();
    // Must precede both ways of showing, so a handler sees the same current states as the toolkit
    // menu.
    qor::app::send_updatemenu(menu);
    if (model().popup) return model().popup(menu, item);
    if (!qor::app::toolkit_can_show()) return 0;
    bar->registerCommands();
    juce::PopupMenu shown =
        qor::app::with_clues(qor::app::popup_conversion(qor::app::jm_jucemenu(menu, nullptr, true)));
    qor::app::menus_open(true);
    // Waits until the menu closes. The two calls around it make sure that clues appear just during
    // this time and are cleared afterwards.
    const int chosen = shown.showMenu(juce::PopupMenu::Options().withMousePosition());
    qor::app::menus_open(false);
    return chosen;
}

void jm_update(void) {
    // Skipped while "updatemenu" runs, since the menu is about to be built from the new states
    // anyway.
    if (model().updating || !model().current) return;
    model().current->commandsChanged();
}

long jm_isenabled(t_jm *menu, long position) {
    t_jm *e = qor::app::item_at(menu, position);
    return e && e->enabled ? 1 : 0;
}
long jm_isseparator(t_jm *menu, long position) {
    t_jm *e = qor::app::item_at(menu, position);
    return e && e->separator ? 1 : 0;
}
long jm_isheader(t_jm *menu, long position) {
    t_jm *e = qor::app::item_at(menu, position);
    return e && e->header ? 1 : 0;
}
long jm_getcmdid(t_jm *menu, long position) {
    t_jm *e = qor::app::item_at(menu, position);
    return e ? e->cmdid : 0;
}
t_jm *jm_getsubmenu(t_jm *menu, long position) {
    t_jm *e = qor::app::item_at(menu, position);
    return e ? e->submenu : nullptr;
}

// Looks in the current bar before the installed one, the reverse of jm_getbar, because that is
// where key presses are defined. It gives the codes as defined, not the toolkit's, and both
// pointers may be null.
long jm_getkeypress(long id, long *keycode, long *modifiers) {
    long code = 0, mods = 0;
    QorMenuModel *bar = model().current ? model().current : model().installed;
    if (!bar || !bar->keyPressOf(id, code, mods)) return 0;
    if (keycode) *keycode = code;
    if (modifiers) *modifiers = mods;
    return 1;
}

long jm_bar_menucount(t_jm_bar *bar) { return bar ? bar->menuCount() : 0; }
t_jm *jm_bar_getmenu(t_jm_bar *bar, long index) {
    // Bar indexes count from 0, unlike item positions, and the application menu is reached
    // separately through jm_bar_getappmenu.
    return bar && index >= 0 && index < bar->menuCount() ? bar->menuAt(static_cast<int>(index)) : nullptr;
}
t_jm *jm_bar_getappmenu(t_jm_bar *bar) { return bar ? bar->applicationMenu() : nullptr; }
long jm_bar_isinstalled(t_jm_bar *bar) { return bar && model().installed == bar ? 1 : 0; }

// Null brings back the toolkit's own popup.
void jm_setpopuphandler(t_jm_popuphandler handler) { model().popup = handler; }

// Depends on the count last given to jwind_setmodalwindowcount; zero or less means none.
// update_item uses it to grey submenus.
long jwind_anymodalwindowsactive(void) { return model().modal_windows > 0 ? 1 : 0; }
void jwind_setmodalwindowcount(long count) { model().modal_windows = count; }
// True when either the flag set through jm_setoptionheld or the platform reports the key as down.
long jm_optionheld(void) { return model().option_down || cocoa_utils_optiondown() ? 1 : 0; }
void jm_setoptionheld(long held) { model().option_down = held; }
// There is no Windows menu here.
void cocoa_utils_updatewindowsmenu(void) {}

}  // extern "C"
