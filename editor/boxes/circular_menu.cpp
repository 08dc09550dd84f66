// The circular box menu and the inlet menu: popups built from interface
// menus, with the view filling in the items of enumerating commands, and the
// choice sent back as the command's message.
#include "editor/boxes/circular_menu.h"

#include <cmath>
#include <cstring>

#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "kernel/model/object_model.h"
#include "qor/qor_controller.h"

namespace qor::editor {

namespace {

// Packs a menu item's id and a row's index into a single popup id, so that the number a popup
// returns is enough to find the command again. For the circular menu, show() makes a
// PostCircularMenu on the stack, makePopup() fills it, popup() displays it and choose() decodes
// the result for deliver(); inletMenu() runs the same stages in one method. The rows in popups_
// mirror the native popups, and values_ keeps the view's objects until the choice has been
// delivered. While the circular menu lives it borrows the view's "menu" entry, which the
// destructor gives back. The handlers near the end are the view's side of the exchange.
symbol *cm_sym(const char *s) { return gensym(s); }

// Marks the id of an enumerated row. Item ids stay below 0x4000, so after the shift by 16 they end
// below this bit and can't collide with it.
constexpr long kCmEnumeratedBit = 0x40000000;
// The id the popup reports while no item is under the mouse.
constexpr long kCmNoItemId = 0x4734a34f;
// Bits tested in a command's flags. For an enumerating command, 0x8 gathers the rows in a submenu
// and 0x2000 has the view add items to the popup directly; 0x200 turns a command without an
// enumeration message into a header row.
constexpr t_atom_long kCmFlagSubmenu = 0x8;
constexpr t_atom_long kCmFlagHeader = 0x200;
constexpr t_atom_long kCmFlagFillsItself = 0x2000;

// Splits the packed colour into the 0 to 1 floats that the popup calls take. The value starts at
// 0, transparent black, which is what remains if the lookup writes nothing.
t_jrgba cm_theme_rgba(const char *name) {
    uint32_t argb = 0;
    jcolor_getjucecolor(cm_sym(name), &argb);
    const juce::Colour c(argb);
    return {c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha()};
}

juce::Colour cm_theme_colour(const char *name) {
    uint32_t argb = 0;
    jcolor_getjucecolor(cm_sym(name), &argb);
    return juce::Colour(argb);
}

// The receiver of a command's choice: the application receiver for "qor"
// (and when no target is named), else the view.
object *cm_command_target(t_jcommand *command, object *view) {
    // Symbols are interned by gensym, so comparing pointers compares names. A target with some
    // other name also ends at the view, and the result is null while "qor" has no binding, which
    // deliver() checks for.
    if (!command->target || command->target == cm_sym("qor") || command->target == cm_sym("")) {
        void *b = cm_sym("qor")->binding;
        return static_cast<object *>(b);
    }
    return view;
}

// The menu that installed the popup library's item callback. The destructor compares it with
// itself so that it removes the callback only when it is the one installed.
PostCircularMenu *cm_tracking = nullptr;

void cm_item_callback(void *data, const char *text, long id, char, char, char) {
    if (auto *menu = static_cast<PostCircularMenu *>(data)) menu->trackItem(text, id);
}

// Turns a null symbol or name into "", so the result can go straight to strcmp, snprintf or a
// std::string.
const char *cm_text(symbol *s) { return s && s->name ? s->name : ""; }

}  // namespace

// One set of calls shared by every menu; a function replaced here stays replaced until it is set
// back.
PostCircularMenu::Calls &PostCircularMenu::calls() {
    static Calls c;
    return c;
}

// --- The button ----------------------------------------------------------------------------------------

bool PostCircularMenu::isCanvasPointOverButton(juce::Rectangle<double> r, juce::Point<double> p) {
    // The strip is 6 units wide and loses 7 units plus a tenth of the height at both top and
    // bottom. For a box 30 high it runs from 10 to 20 below the top edge; at heights of 17.5 or
    // less no point matches.
    const double h = r.getHeight();
    if (h < 8) return false;
    return p.x >= r.getX() + 7 && p.x < r.getX() + 13 && p.y >= r.getY() + 7 + 0.1 * h &&
           p.y < r.getY() + h - 7 - 0.1 * h;
}

bool PostCircularMenu::isPointOverButton(const BoxComponent &box, const juce::MouseEvent &e) {
    PatcherComponent *canvas = box.getCanvas();
    if (!canvas) return false;
    // The event position is relative to the component that received it, so it is converted to
    // canvas units before it is compared with the box's canvas bounds.
    const juce::Point<double> p = canvas->componentPositionToCanvas(e.eventComponent, e.position);
    return isCanvasPointOverButton(box.getBoundsCanvasRelative(), p);
}

void PostCircularMenu::paintLogoCircle(juce::Graphics &g, float a, float d, bool hover, bool pressed) {
    g.setColour(cm_theme_colour("patcher_circle_fill"));
    g.fillEllipse(a, a, d, d);
    juce::Colour arrow = cm_theme_colour("patcher_circle_outline");
    if (hover || pressed) arrow = arrow.darker(0.7f);
    juce::Path p;
    // A triangle pointing right, scaled with the circle: for a = 0 and d = 20 its corners are (7,
    // 5), (15, 10) and (7, 15).
    p.addTriangle(a + 0.35f * d, a + 0.25f * d, a + 0.75f * d, a + 0.5f * d, a + 0.35f * d, a + 0.75f * d);
    g.setColour(arrow);
    g.fillPath(p);
}

std::string PostCircularMenu::parseItemText(const char *text, bool &disabled, bool &checked) {
    disabled = checked = false;
    if (!text) return {};
    // Only one leading mark is read, so "(!Cut" gives a disabled row with the text "!Cut", not a
    // disabled and checked one.
    if (text[0] == '(') {
        disabled = true;
        return text + 1;
    }
    if (text[0] == '!') {
        checked = true;
        return text + 1;
    }
    return text;
}

// --- Lifetime --------------------------------------------------------------------------------------------

PostCircularMenu::PostCircularMenu(object *box, object *view, bool locked, t_pt point, symbol *menuName)
    : box_(box), view_(view), locked_(locked), point_(point) {
    // An absent name leaves menu_ null; makePopup() then returns false and inletMenu() returns
    // without showing anything.
    menu_ = menuName ? jmenu_lookup(menuName) : nullptr;
}

PostCircularMenu::~PostCircularMenu() {
    if (cm_tracking == this) {
        jpopupmenu_setitemcallback(nullptr, nullptr);
        cm_tracking = nullptr;
    }
    // Later popups are the nested ones, so going backwards destroys a submenu before the popup it
    // hangs from.
    for (auto it = popups_.rbegin(); it != popups_.rend(); ++it)
        if (it->owned && it->menu) jpopupmenu_destroy(it->menu);
    for (auto &[name, values] : values_)
        if (values) object_free(values);
    restoreMenuEntry();
}

void PostCircularMenu::restoreMenuEntry() {
    // Does nothing unless makePopup() stored the box under "menu", so a menu that was never built
    // leaves the view's entry alone.
    if (!storedMenuEntry_ || !view_) return;
    if (hadMenuEntry_)
        object_obex_store(view_, cm_sym("menu"), previousMenuEntry_);
    else
        object_obex_chuck(view_, cm_sym("menu"));
    storedMenuEntry_ = false;
}

// --- Building ----------------------------------------------------------------------------------------------

int PostCircularMenu::newPopup(const std::string &title) {
    Popup p;
    p.menu = jpopupmenu_create();
    p.title = title;
    popups_.push_back(std::move(p));
    // Popups are referred to by index, because push_back may move the vector's elements and leave
    // a kept Popup reference dangling.
    return static_cast<int>(popups_.size()) - 1;
}

void PostCircularMenu::addRow(int popup, const Row &row, t_jsurface *icon, symbol *shortcut) {
    Popup &p = popups_[static_cast<size_t>(popup)];
    if (row.separator) {
        jpopupmenu_addseparator(p.menu);
    } else if (row.header) {
        jpopupmenu_addheader(p.menu, row.text.c_str());
    } else if (shortcut && shortcut->name && *shortcut->name) {
        jpopupmenu_additemwithshortcut(p.menu, row.id, row.text.c_str(), nullptr, row.checked, row.disabled, icon,
                                       nullptr, shortcut->name);
    } else {
        jpopupmenu_additem(p.menu, row.id, row.text.c_str(), nullptr, row.checked, row.disabled, icon);
    }
    // The row is recorded beside the native item so that findRow() can later turn a chosen id back
    // into its text, and so that callers can tell whether a popup has received anything.
    p.rows.push_back(row);
}

long PostCircularMenu::itemId(t_jmenuitem *item) {
    // Ids must leave room for the shift into the popup id's upper half.
    if (item->id <= 0 || item->id >= 0x4000) item->id = nextId_++;
    return static_cast<long>(item->id);
}

void PostCircularMenu::addEnumerated(int popup, t_jcommand *command, long base, bool inletMenu) {
    long count = 0;
    symbol **items = nullptr;
    t_jsurface **icons = nullptr;
    symbol **shortcuts = nullptr;
    object *values = nullptr;
    long keep = 0;
    // The view answers through the out parameters, which start as zero and null, so a view that
    // doesn't respond yields an empty list.
    object_method(view_, command->enummsg, command->message, box_, &count, &items, &icons, &shortcuts, &values,
                  &keep);
    int target = popup;
    // The submenu is filled first and attached after the loop, so an enumeration that yields no
    // rows leaves no empty submenu behind.
    if (!inletMenu && (command->flags & kCmFlagSubmenu)) {
        target = newPopup(cm_text(command->label));
        submenuOf_[command] = target;
    }
    // Nested submenus opened by "##pushsubmenu##".
    std::vector<std::pair<int, std::string>> stack;
    for (long i = 0; items && i < count; ++i) {
        const char *text = cm_text(items[i]);
        // Separators and push or pop marks take up an index too, as the id uses the position in
        // the view's own list. With "Cut", "-", "Paste", Paste has index 2.
        if (!std::strcmp(text, "-")) {
            Row r;
            r.separator = true;
            addRow(target, r, nullptr, nullptr);
        } else if (!std::strcmp(text, "##pushsubmenu##")) {
            std::string title;
            // When the view returns an atomarray as its values, the atom at the mark's own index
            // names the submenu. Otherwise the title stays empty.
            if (values && object_classname(values) == cm_sym("atomarray")) {
                long ac = 0;
                atom *av = nullptr;
                atomarray_getatoms(reinterpret_cast<t_atomarray *>(values), &ac, &av);
                if (i < ac && atom_gettype(av + i) == ATOM_SYM) title = cm_text(atom_getsym(av + i));
            }
            stack.emplace_back(target, title);
            target = newPopup(title);
            char colour[256];
            std::snprintf(colour, sizeof colour, "%s_header", cm_text(command->message));
            jpopupmenu_setheadercolor(popups_[static_cast<size_t>(target)].menu, cm_theme_rgba(colour));
        } else if (!std::strcmp(text, "##popsubmenu##")) {
            // A pop with nothing open is skipped, which keeps the target at the popup the
            // enumeration started with.
            if (stack.empty()) continue;
            const auto [parent, title] = stack.back();
            stack.pop_back();
            Popup &nested = popups_[static_cast<size_t>(target)];
            // A nested popup is attached only here, at its pop, and only if it has rows. An empty
            // one stays in popups_ and is destroyed with the others.
            if (!nested.rows.empty()) {
                jpopupmenu_addsubmenu(popups_[static_cast<size_t>(parent)].menu, title.c_str(), nested.menu, 0);
                Row r;
                r.text = title;
                r.submenu = target;
                popups_[static_cast<size_t>(parent)].rows.push_back(r);
            }
            target = parent;
        } else {
            Row r;
            r.text = parseItemText(text, r.disabled, r.checked);
            // The base has its low 16 bits clear and the index goes there. For item id 100 the
            // base is 0x40640000, and index 2 gives 0x40640002.
            r.id = base | i;
            addRow(target, r, icons ? icons[i] : nullptr, shortcuts ? shortcuts[i] : nullptr);
            commandsById_[r.id] = command;
        }
    }
    if (!inletMenu && (command->flags & kCmFlagSubmenu)) {
        Popup &sub = popups_[static_cast<size_t>(submenuOf_[command])];
        if (!sub.rows.empty()) {
            jpopupmenu_addsubmenu(popups_[static_cast<size_t>(popup)].menu, cm_text(command->label), sub.menu, 0);
            Row r;
            r.text = cm_text(command->label);
            r.submenu = submenuOf_[command];
            popups_[static_cast<size_t>(popup)].rows.push_back(r);
        }
    }
    // Unless the view asked to keep them, the arrays and icon surfaces are released here, after
    // the last row that reads them. The symbols in the arrays are interned and aren't freed. The
    // values object isn't covered by keep.
    if (!keep) {
        if (icons)
            for (long i = 0; i < count; ++i)
                if (icons[i]) jgraphics_surface_destroy(icons[i]);
        if (items) sysmem_freeptr(items);
        if (icons) sysmem_freeptr(icons);
        if (shortcuts) sysmem_freeptr(shortcuts);
    }
    if (values) {
        // Held until the choice is delivered, under the message by which deliver() looks it up. If
        // two commands share a message the later object replaces the earlier, which is freed
        // unless both are the same object.
        object *&slot = values_[command->message];
        if (slot && slot != values) object_free(slot);
        slot = values;
    }
}

bool PostCircularMenu::makePopup() {
    if (!menu_) return false;
    // Set before anything is built, so the destructor also removes the callback when the build
    // ends with nothing to show.
    cm_tracking = this;
    jpopupmenu_setitemcallback(cm_item_callback, this);
    // The top popup has to be the first one created: the code that shows it and the searches for
    // chosen rows start at index 0.
    const int top = newPopup({});
    jpopupmenu_setstandardstyle(popups_[0].menu, 1, 0, 0);
    jpopupmenu_setheadercolor(popups_[0].menu, cm_theme_rgba("patcher_circle_fill"));

    symbol *header = nullptr;
    object *object_of_box = box_ ? jbox_get_object(box_) : nullptr;
    // The header text comes from the box if it answers "getmenuclassname", else from the object
    // inside it. The box's class name is used when neither answers or the answer is null.
    if (box_ && zgetfn(box_, cm_sym("getmenuclassname")))
        header = static_cast<symbol *>(object_method(box_, cm_sym("getmenuclassname")));
    else if (object_of_box && zgetfn(object_of_box, cm_sym("getmenuclassname")))
        header = static_cast<symbol *>(object_method(object_of_box, cm_sym("getmenuclassname")));
    if (!header && box_) header = object_boxclassname(box_, 0);
    Row head;
    head.header = true;
    head.text = cm_text(header);
    addRow(top, head, nullptr, nullptr);

    if (view_) {
        // The view gets the box as "targetbox" and under "menu" before any command is asked
        // whether it is enabled or what it lists. The previous "menu" entry is saved first, along
        // with whether there was one, so it can be restored or removed.
        object_attr_setobj(view_, cm_sym("targetbox"), box_);
        object *previous = nullptr;
        hadMenuEntry_ = object_obex_lookup(view_, cm_sym("menu"), &previous) == 0;
        previousMenuEntry_ = previous;
        object_obex_store(view_, cm_sym("menu"), box_);
        storedMenuEntry_ = true;
    }

    long added = 0;
    const long n = jmenu_getitemcount(menu_);
    for (long i = 0; i < n; ++i) {
        t_jmenuitem *item = jmenu_getitem(menu_, i);
        if (!item) continue;
        if (item->kind == JMENUITEM_SEPARATOR) {
            Row r;
            r.separator = true;
            addRow(top, r, nullptr, nullptr);
            continue;
        }
        t_jcommand *command = item->command;
        if (!command) {
            object_post(nullptr, "item without a command index %ld\n", i);
            continue;
        }
        if (!command->enummsg || command->enummsg == cm_sym("")) {
            // A name stored under "getname" during the enable call replaces the command's label.
            // Clearing the entry first keeps a name left by the previous item from showing on this
            // one.
            if (view_) object_obex_chuck(view_, cm_sym("getname"));
            const long enabled = jcommand_getenable(command, view_);
            symbol *replacement = nullptr;
            if (view_) object_obex_lookupsym(view_, cm_sym("getname"), &replacement);
            long check = 0;
            jmenuitem_getcheck(item, &check);
            Row r;
            r.text = replacement && replacement->name && *replacement->name ? replacement->name
                                                                             : cm_text(command->label);
            // Header rows get no id and aren't counted in added, so a menu of headers alone isn't
            // shown.
            if (command->flags & kCmFlagHeader) {
                r.header = true;
                addRow(top, r, nullptr, nullptr);
                continue;
            }
            // Moves the item id into the upper half: id 100 becomes 0x640000. The enumerated bit
            // stays clear, so trackItem() sends nothing for this row.
            r.id = itemId(item) * 0x10000;
            r.checked = check != 0;
            r.disabled = enabled == 0;
            addRow(top, r, nullptr, nullptr);
            commandsById_[r.id] = command;
            // A disabled plain command doesn't count, so a menu in which every command is plain
            // and disabled isn't shown.
            if (!r.disabled) ++added;
        } else if (command->flags & kCmFlagFillsItself) {
            const long base = (itemId(item) * 0x10000) | kCmEnumeratedBit;
            // The view receives the id base and the native popup and adds its own items. They
            // aren't recorded as rows, so a choice among them is delivered with empty text, and
            // the item counts as added whatever the view did.
            object_method(view_, command->enummsg, box_, base, popups_[0].menu);
            ++added;
        } else {
            const long base = (itemId(item) * 0x10000) | kCmEnumeratedBit;
            // Comparing the number of top rows covers both layouts: rows added directly, and the
            // single row of a submenu that turned out not to be empty.
            const size_t before = popups_[0].rows.size();
            addEnumerated(top, command, base, false);
            if (popups_[0].rows.size() > before) ++added;
        }
    }
    if (!added) {
        // Clearing the list after the popups are destroyed keeps the destructor from destroying
        // them again, and makes a later popup() return at once.
        for (auto it = popups_.rbegin(); it != popups_.rend(); ++it)
            if (it->menu) jpopupmenu_destroy(it->menu);
        popups_.clear();
        return false;
    }
    return true;
}

// --- Choosing --------------------------------------------------------------------------------------------

void PostCircularMenu::trackItem(const char *text, long id) {
    // The no-item id has the enumerated bit set as well, so it must be excluded by name. An
    // enumerated row is reported with four atoms: message, box, text and index.
    if (text && *text && id != 0 && id != kCmNoItemId && (id & kCmEnumeratedBit)) {
        auto it = commandsById_.find(id);
        if (it == commandsById_.end()) return;
        const Row *row = findRow(0, id, true);
        atom a[4];
        atom_setsym(a, it->second->message);
        atom_setobj(a + 1, box_);
        // The recorded text has its "(" or "!" removed; the text from the popup is used only when
        // no row is found.
        atom_setsym(a + 2, cm_sym(row ? row->text.c_str() : text));
        atom_setlong(a + 3, id & 0xffff);
        object_method_typed(view_, cm_sym("enumitemtrack"), 4, a, nullptr);
        trackedId_ = id;
        trackedCommand_ = it->second;
    } else if ((!text || !*text || id == 0 || id == kCmNoItemId) && trackedId_) {
        atom a[2];
        atom_setsym(a, trackedCommand_->message);
        atom_setobj(a + 1, box_);
        object_method_typed(view_, cm_sym("enumitemtrack"), 2, a, nullptr);
        trackedId_ = 0;
        trackedCommand_ = nullptr;
    }
}

void PostCircularMenu::popup() {
    if (popups_.empty()) return;
    if (calls().opened) calls().opened(*this);
    // The call returns the chosen id, or 0 for none. The callback is removed before choose() runs,
    // so no highlight message can arrive while the choice is being delivered.
    const long result = calls().popup_centered ? calls().popup_centered(popups_[0].menu, point_, 0) : 0;
    jpopupmenu_setitemcallback(nullptr, nullptr);
    cm_tracking = nullptr;
    choose(result);
}

const PostCircularMenu::Row *PostCircularMenu::findRow(int popup, long id, bool searchSubmenus) const {
    if (popup < 0 || popup >= static_cast<int>(popups_.size())) return nullptr;
    for (const Row &r : popups_[static_cast<size_t>(popup)].rows) {
        // Separators, headers and submenu rows never match, since none of them stands for a
        // choice. Submenus are searched at the point where they hang, so the first match in
        // display order wins.
        if (!r.separator && !r.header && r.submenu < 0 && r.id == id) return &r;
        if (searchSubmenus && r.submenu >= 0)
            if (const Row *found = findRow(r.submenu, id, true)) return found;
    }
    return nullptr;
}

void PostCircularMenu::choose(long result) {
    // Ends a highlight that is still open before the choice goes out, so the view has dropped its
    // tracking state by the time it acts.
    if (trackedId_ && trackedCommand_) {
        atom a[2];
        atom_setsym(a, trackedCommand_->message);
        atom_setobj(a + 1, box_);
        object_method_typed(view_, cm_sym("enumitemtrack"), 2, a, nullptr);
        trackedId_ = 0;
        trackedCommand_ = nullptr;
    }
    if (result) {
        // Undoes the packing: 0x40640002 shifted right by 16 is 0x4064, and clearing 0x4000 leaves
        // 0x64, item id 100. A plain id such as 0x640000 gives the same 100.
        const long itemPart = (result >> 16) & ~0x4000L;
        t_jcommand *command = nullptr;
        t_jmenuitem *found = nullptr;
        for (long i = 0, n = menu_ ? jmenu_getitemcount(menu_) : 0; i < n; ++i) {
            t_jmenuitem *item = jmenu_getitem(menu_, i);
            if (item && item->id == itemPart && item->command) {
                found = item;
                command = item->command;
                break;
            }
        }
        if (!found) {
            object_post(nullptr, "no menu item found %ld %ld\n", itemPart, result & 0xffff);
        } else {
            const Row *row = nullptr;
            // A command with its own submenu is searched for there only; other rows are looked up
            // from the top popup down. Without a row the text is empty, but the command is still
            // delivered.
            if (command->flags & kCmFlagSubmenu) {
                auto sub = submenuOf_.find(command);
                if (sub != submenuOf_.end()) row = findRow(sub->second, result, true);
            } else {
                row = findRow(0, result, true);
            }
            deliver(command, result, row ? row->text : std::string());
        }
    }
    // Freed only after delivery, because the message carries the values object. Clearing the map
    // keeps the destructor from freeing them a second time.
    for (auto &[name, values] : values_)
        if (values) object_free(values);
    values_.clear();
}

void PostCircularMenu::deliver(t_jcommand *command, long id, const std::string &text) {
    object *values = nullptr;
    // Looked up with find so that a command without values doesn't add an entry; its fourth atom
    // then holds a null object.
    if (auto it = values_.find(command->message); it != values_.end()) values = it->second;
    atom a[4];
    // The low half is the row index: 2 for 0x40640002, and 0 for a plain command.
    atom_setlong(a, id & 0xffff);
    atom_setsym(a + 1, cm_sym(text.c_str()));
    atom_setobj(a + 2, box_);
    atom_setobj(a + 3, values);
    object *target = cm_command_target(command, view_);
    if (target) object_method_typed(target, command->message, 4, a, nullptr);
}

// --- Entry points ----------------------------------------------------------------------------------------

void PostCircularMenu::show(object *box, object *view, t_pt point) {
    if (!box || !view) return;
    const bool locked = object_attr_getlong(view, cm_sym("locked")) != 0;
    PostCircularMenu menu(box, view, locked, point, cm_sym(locked ? "modifymenu_locked" : "modifymenu"));
    // In an unlocked view, text editing in a box is ended and this box becomes the whole selection
    // before the menu is built, so the enable checks see that state. A locked view keeps its
    // selection.
    if (!locked) {
        if (zgetfn(view, cm_sym("endeditbox"))) object_method(view, cm_sym("endeditbox"));
        atom a;
        atom_setobj(&a, box);
        object_attr_setvalueof(view, cm_sym("selectedboxes"), 1, &a);
    }
    if (menu.makePopup()) menu.popup();
}

void PostCircularMenu::inletMenu() {
    if (!menu_) return;
    nextId_ = 500;
    const int top = newPopup({});
    jpopupmenu_setstandardstyle(popups_[0].menu, 1, 0, 0);
    for (long i = 0, n = jmenu_getitemcount(menu_); i < n; ++i) {
        t_jmenuitem *item = jmenu_getitem(menu_, i);
        t_jcommand *command = item ? item->command : nullptr;
        if (!command) continue;
        // Each item with a command gets a new id here, even if it had one, counting from 500. No
        // item callback is installed, so moving over this menu sends no tracking messages.
        item->id = nextId_++;
        Row head;
        head.header = true;
        head.text = cm_text(command->label);
        addRow(top, head, nullptr, nullptr);
        char colour[256];
        std::snprintf(colour, sizeof colour, "%s_header", cm_text(command->message));
        jpopupmenu_setheadercolor(popups_[0].menu, cm_theme_rgba(colour));
        if (command->enummsg && command->enummsg != cm_sym(""))
            addEnumerated(top, command, kCmEnumeratedBit | (item->id * 0x10000), true);
    }
    if (calls().opened) calls().opened(*this);
    const long result = calls().popup_abovebox ? calls().popup_abovebox(popups_[0].menu, box_, view_, 0, 0) : 0;
    if (result) {
        // The decoding is the same as in choose(): id 500 is 0x1f4, so its row with index 3 has id
        // 0x41f40003, which gives back 500.
        const long itemPart = (result >> 16) & ~0x4000L;
        for (long i = 0, n = jmenu_getitemcount(menu_); i < n; ++i) {
            t_jmenuitem *item = jmenu_getitem(menu_, i);
            if (item && item->id == itemPart && item->command) {
                // Looks at top rows only, so the text is empty for a choice made in a nested
                // submenu.
                const Row *row = findRow(0, result, false);
                deliver(item->command, result, row ? row->text : std::string());
                break;
            }
        }
    }
    for (auto &[name, values] : values_)
        if (values) object_free(values);
    values_.clear();
}

void PostCircularMenu::showInletMenu(object *box, object *view, long, long) {
    if (!box || !view) return;
    symbol *name = cm_sym("boxinletmenu");
    object *patcher = patcherview_get_patcher(view);
    // A patcher can name a menu of its own; a null or empty answer leaves "boxinletmenu" in place.
    if (patcher && zgetfn(patcher, cm_sym("inletmenuname")))
        if (auto *s = static_cast<symbol *>(object_method(patcher, cm_sym("inletmenuname"))); s && s != cm_sym(""))
            name = s;
    PostCircularMenu menu(box, view, object_attr_getlong(view, cm_sym("locked")) != 0, {0, 0}, name);
    menu.inletMenu();
}

// --- The canvas's calls ----------------------------------------------------------------------------------

bool circular_menu_button_at(BoxComponent *box, const juce::MouseEvent &e) {
    return box && PostCircularMenu::isPointOverButton(*box, e);
}

void show_circular_menu(BoxComponent *box, object *view, juce::Point<int> screen) {
    if (box)
        PostCircularMenu::show(box->getObject(), view,
                               {static_cast<double>(screen.x), static_cast<double>(screen.y)});
}

void show_inlet_menu(BoxComponent *box, long index) {
    if (box) PostCircularMenu::showInletMenu(box->getObject(), box->getView(), index, 0);
}

// --- The view's answers to the box menus' commands -------------------------------------------------------

namespace {

object *cm_chosen_box(long ac, atom *av) {
    // Matches the order deliver() sends: index, text, box, values. The box is therefore the third
    // atom, and a shorter list or another atom type gives null.
    return ac >= 3 && av && atom_gettype(av + 2) == ATOM_OBJ ? atom_getobj(av + 2) : nullptr;
}

// Runs a controller message over the chosen box as one edit.
void cm_box_edit(object *view, const char *selector, long ac, atom *av) {
    object *box = cm_chosen_box(ac, av);
    object *patcher = view ? patcherview_get_patcher(view) : nullptr;
    object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    // Without a box, patcher or controller the command is dropped silently.
    if (!box || !controller) return;
    atom a, rv;
    atom_setobj(&a, box);
    object_method_typed(controller, cm_sym(selector), 1, &a, &rv);
}

void cm_menu_help(object *view, symbol *, long ac, atom *av) {
    object *box = cm_chosen_box(ac, av);
    object *receiver = static_cast<object *>(cm_sym("qor")->binding);
    if (!box || !receiver) return;
    atom a;
    // Help is opened by the box's class name, so the receiver is given a symbol and not the box
    // itself.
    atom_setsym(&a, object_boxclassname(box, 0));
    object_method_typed(receiver, cm_sym("openhelp"), 1, &a, nullptr);
}

void cm_menu_front(object *view, symbol *, long ac, atom *av) { cm_box_edit(view, "bringtofront", ac, av); }
void cm_menu_back(object *view, symbol *, long ac, atom *av) { cm_box_edit(view, "sendtoback", ac, av); }
void cm_menu_cut(object *view, symbol *, long ac, atom *av) { cm_box_edit(view, "cut", ac, av); }
void cm_menu_copy(object *view, symbol *, long ac, atom *av) { cm_box_edit(view, "copy", ac, av); }
void cm_menu_duplicate(object *view, symbol *, long ac, atom *av) { cm_box_edit(view, "duplicate", ac, av); }

void cm_menu_delete(object *view, symbol *, long ac, atom *av) {
    object *box = cm_chosen_box(ac, av);
    object *patcher = view ? patcherview_get_patcher(view) : nullptr;
    object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    if (!box || !controller) return;
    atom a;
    atom_setobj(&a, box);
    // Deletion calls the controller function directly with a list of one object, where the
    // commands above go by selector.
    jpatchercontroller_removeobjects(controller, 1, &a);
}

// The inlet menu's list: each inlet's assistance, shown for reading only.
void cm_menu_enuminlets(object *, symbol *, object *box, long *count, symbol ***items, t_jsurface ***icons,
                     symbol ***shortcuts, object **values, long *keep) {
    // The outputs are cleared first, so each early return leaves the caller with an empty list.
    // With keep at 0, addEnumerated() frees the array allocated below.
    if (count) *count = 0;
    if (items) *items = nullptr;
    if (icons) *icons = nullptr;
    if (shortcuts) *shortcuts = nullptr;
    if (values) *values = nullptr;
    if (keep) *keep = 0;
    if (!box || !count || !items) return;
    object *o = jbox_get_object(box);
    const long n = o ? inlet_count(o) : 0;
    if (n <= 0) return;
    *items = reinterpret_cast<symbol **>(sysmem_newptrclear(n * static_cast<long>(sizeof(symbol *))));
    if (!*items) return;
    for (long i = 0; i < n; ++i) {
        char text[2048] = {0};
        char cold = 0;
        assist_getstring(reinterpret_cast<t_jbox *>(box), 1, i, text, &cold);
        text[sizeof text - 1] = 0;
        // The leading "(" makes parseItemText() disable the row. A first inlet without assistance
        // becomes "(1: inlet" and is shown as "1: inlet".
        std::string row = "(" + std::to_string(i + 1) + ": " + (*text ? text : "inlet");
        (*items)[i] = cm_sym(row.c_str());
    }
    *count = n;
}

// Accepts the message and changes nothing; the rows listed by cm_menu_enuminlets() are all
// disabled.
void cm_menu_inletinfo(object *, symbol *, long, atom *) {}

}  // namespace

void circular_menu_register_view_commands(qorclass *c) {
    using qor::kernel::as_method;
    class_addmethod(c, as_method(cm_menu_help), "boxmenu_help", ARG_ATOMS, 0);
    class_addmethod(c, as_method(cm_menu_front), "boxmenu_front", ARG_ATOMS, 0);
    class_addmethod(c, as_method(cm_menu_back), "boxmenu_back", ARG_ATOMS, 0);
    class_addmethod(c, as_method(cm_menu_cut), "boxmenu_cut", ARG_ATOMS, 0);
    class_addmethod(c, as_method(cm_menu_copy), "boxmenu_copy", ARG_ATOMS, 0);
    class_addmethod(c, as_method(cm_menu_duplicate), "boxmenu_duplicate", ARG_ATOMS, 0);
    class_addmethod(c, as_method(cm_menu_delete), "boxmenu_delete", ARG_ATOMS, 0);
    // Registered with direct arguments because addEnumerated() passes raw pointers for the
    // results. The other handlers take atoms, the form in which deliver() sends a choice.
    class_addmethod(c, as_method(cm_menu_enuminlets), "boxmenu_enuminlets", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cm_menu_inletinfo), "boxmenu_inletinfo", ARG_ATOMS, 0);
}

}  // namespace qor::editor

namespace {

// Lists of boxes outside the editor (the file browser's patcher list) open
// a box's circular menu by this name.
void circular_menu_show_bound(object *box, object *view, t_pt point) {
    qor::editor::PostCircularMenu::show(box, view, point);
}

// Runs during static initialisation and stores a plain function pointer in the symbol's binding. A
// caller has to cast it back to exactly this signature: box, view and a point by value.
const bool g_circular_menu_bound = [] {
    gensym("postcircularmenu_show")->binding = reinterpret_cast<void *>(&circular_menu_show_bound);
    return true;
}();

}  // namespace
