// "menubar": a box with which a patcher run as a standalone application puts
// a menu bar of its own in place of the application's. The patcher writes a
// small script ("#X" lines from "about" to "end") with an About text, items
// for the File and Edit menus and extra menus with their items; 1 installs a
// bar built from the interface definition's "menubar" entry with these items
// added, 0 puts the application's bar back. A chosen item's number goes out
// of the outlet of its menu.
//
// Built items are commands with the target "menubar": one receiver object is
// bound to that name and hands every choice to the installed object.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/interface/interface_state.h"
#include "app/receiver/receiver.h"
#include "formats/text_editor.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using namespace qor::app::ui;
using qor::kernel::as_method;

// Script messages fill a list of items for each menu, and installing turns those lists into
// commands and menu items, noting each id made in a map from id to menu and item index. A choice
// comes back through the one receiver, which passes it to the installed object, where the map
// finds the item and its number goes out. At most one object is installed at a time, held in
// g_installed, while the application's bar waits in g_remembered. An edited script is run by
// uninstalling, emptying the lists, evaluating its lines as messages and installing again.
constexpr long kMaxMenus = 64;
// Menu numbers are 1-based. 1 is the application menu, 2 to 4 are these, and the script's extra
// menus start at 5.
constexpr long kFileMenu = 2, kEditMenu = 3, kWindowMenu = 4;

// An item is known by its index in its menu's list, so lists only grow at the end or are emptied
// whole. Taking one out of the middle would shift the indexes that `chosen` holds.
struct mb_item {
    long menu;  // 1-based menu number
    t_atom_long number;
    symbol *text;
    char shortcut;
    bool enabled;
    bool temporary;  // added with "append": not saved
    bool pending;    // temporary, added while not installed: built once at the next installation
};

// `built` holds the commands made for this menu, which drop_built frees. `menuid` is kept for the
// object's whole life, so a menu freed by teardown can be made again under the same id.
struct mb_menu {
    std::vector<mb_item> *items;
    symbol *name;
    bool inuse;
    void *outlet;
    std::vector<t_jcommand *> *built;
    symbol *menuid;
    symbol *title;
};

// All kMaxMenus slots have their lists, but only the first `count` (4 to 64) have an outlet and
// can be used by the script. `open`, `newnum` and `saveas` are 0 when the script gives no number.
struct t_menubar {
    object ob;
    symbol *about;
    t_atom_long open;
    t_atom_long newnum;
    t_atom_long saveas;
    t_atom_long closeitem;
    mb_menu menus[kMaxMenus];
    long count;
    // Both the item's id and its command's id lead here. It stores an index, not a pointer,
    // because a growing item list may move its items.
    std::unordered_map<t_atom_long, std::pair<long, size_t>> *chosen;  // id -> menu, item index
    t_atom_long flags;
    t_jmenubar *bar;
    char installed;
    char editing;
    // Set by "about" and cleared by "end". In between, the script's item and title lines are
    // accepted.
    char reading;
    char freeing;
    object *patcher;
    object *editor;     // the script's text editor while it is open
    std::string *shown; // the text it was given
};

qorclass *g_class = nullptr;
object *g_receiver = nullptr;
t_menubar *g_installed = nullptr;
// The bar to put back. It is set while one of these objects is installed and null again after the
// uninstall.
t_jm_bar *g_remembered = nullptr;

// The number is not checked here: a caller must hold it within 1 to kMaxMenus.
mb_menu &menu_at(t_menubar *x, long n) { return x->menus[n - 1]; }

// The words after the numbers as one text; for an item, "(" first makes it
// disabled and "/" and a printable character last give its shortcut. A
// menu's title is taken as it is ("I/O" stays "I/O").
mb_item parse_item(long menu, t_atom_long number, long argc, atom *argv, bool as_item = true) {
    mb_item item{menu, number, S(""), 0, true, false, false};
    std::string text;
    if (argc > 0) {
        long size = 0;
        char *joined = nullptr;
        // The call allocates the joined text, so it is copied and released at once.
        if (atom_gettext(argc, argv, &size, &joined, ATOMTEXT_NOQUOTES) == 0 && joined) {
            text = joined;
            sysmem_freeptr(joined);
        }
    }
    if (!as_item) {
        item.text = gensym(text.c_str());
        return item;
    }
    // The "(" goes before the shortcut is looked for, so "(Save/S" gives a disabled item "Save"
    // with the shortcut S.
    if (!text.empty() && text[0] == '(') {
        item.enabled = false;
        text.erase(0, 1);
    }
    // At least one character must remain before the slash: "/S" stays plain text, while "A/S"
    // becomes "A" with S. The cast is needed because isprint is undefined for negative char
    // values.
    if (text.size() > 2 && text[text.size() - 2] == '/' && std::isprint(static_cast<unsigned char>(text.back()))) {
        item.shortcut = text.back();
        text.resize(text.size() - 2);
    }
    item.text = gensym(text.c_str());
    return item;
}

// The reverse of parse_item: a disabled "Save" with the shortcut S is written "(Save/S", so a
// saved script reads back as the same item.
std::string written_text(const mb_item &item) {
    std::string t = item.enabled ? "" : "(";
    t += item.text->name;
    if (item.shortcut) t += std::string("/") + item.shortcut;
    return t;
}

// Builds one item into a menu: a command of its own, chosen through the receiver.
void build_item(t_menubar *x, t_jmenu *menu, long n, size_t index, bool add_to_menu) {
    mb_item &item = (*menu_at(x, n).items)[index];
    const std::string shortcut = item.shortcut ? std::string(1, item.shortcut) : std::string();
    // A fresh unique name keeps two items with the same text from replacing each other in the
    // command table. The target "menubar" is the name the receiver is bound to.
    t_jcommand *c = jcommand_new(symbol_unique(), item.text, S("menubar"), nullptr, nullptr, nullptr, nullptr,
                                 item.shortcut ? gensym(shortcut.c_str()) : nullptr, 0, 0, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    if (!c) return;
    // Recorded before the early returns below, so drop_built frees the command even when no menu
    // item was made for it.
    menu_at(x, n).built->push_back(c);
    if (!add_to_menu || !menu) return;
    t_jmenuitem *made = jmenu_add(menu, c);
    if (!made) return;
    if (!item.enabled) jmenuitem_enable(made, 0);
    (*x->chosen)[made->id] = {n, index};
    (*x->chosen)[c->id] = {n, index};
}

// Takes the items out of the menu before freeing the command they run, so no item is left pointing
// at a freed command. `chosen` is left alone: build and teardown clear it themselves.
void drop_built(t_menubar *x, long n) {
    mb_menu &m = menu_at(x, n);
    t_jmenu *menu = is_empty(m.menuid) ? nullptr : jmenu_lookup(m.menuid);
    for (t_jcommand *c : *m.built) {
        if (menu) jmenu_clearcommands(menu, c);
        jcommand_free(c);
    }
    m.built->clear();
}

// Visits submenus too, but stops sixteen levels below the starting menu, so a menu that leads back
// to itself cannot recurse forever.
void define_shortcuts(t_jmenu *menu, int depth = 0) {
    if (!menu || depth > 16) return;
    for (long i = 0; i < jmenu_getitemcount(menu); ++i) {
        t_jmenuitem *item = jmenu_getitem(menu, i);
        if (!item) continue;
        if (item->kind == JMENUITEM_COMMAND) jmenuitem_setshortcut(item);
        if (item->kind == JMENUITEM_SUBMENU) define_shortcuts(item->submenu, depth + 1);
    }
}

// Saved items are built at every installation. An "append" item made while uninstalled is built at
// the next one, which clears `pending`, and skipped after that. Skipped items stay in the list, so
// the index given to build_item still matches.
void add_items(t_menubar *x, long n, t_jmenu *menu) {
    drop_built(x, n);
    define_shortcuts(menu);
    std::vector<mb_item> &items = *menu_at(x, n).items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].pending)
            items[i].pending = false;
        else if (items[i].temporary)
            continue;
        build_item(x, menu, n, i, true);
    }
}

// Runs inside do_install, after a new bar was set. It remakes the object's own bar from the
// interface definition, then adds the script's items to the File and Edit menus, and then the
// extra menus.
void build(t_menubar *x) {
    if (t_jcommand *about = jcommand_lookup(S("customabout"))) {
        about->label = x->about;
        jmenu_command_settext(S("customabout"), x->about->name);
    }
    object *entry = nullptr;
    t_dictionary *interface = jmenu_interface_getdictionary();
    // The entry is cast to a dictionary below, so its class is checked first. Without a usable
    // entry an earlier bar is kept.
    if (interface && dictionary_getdictionary(interface, S("menubar"), &entry) == 0 && entry &&
        object_classname(entry) == S("dictionary")) {
        if (x->bar) jmenubar_free(x->bar);
        x->bar = jmenubar_fromdictionary(reinterpret_cast<t_dictionary *>(entry), symbol_unique(), S("menus_menubar"));
    }
    // Ids from the previous build no longer count. This must come before add_items, which fills
    // the map again.
    x->chosen->clear();
    if (t_jmenu *file = jmenu_lookup(S("customfilemenu"))) {
        jmenu_command_enable(S("close"), x->closeitem == 1);
        add_items(x, kFileMenu, file);
    }
    if (t_jmenu *edit = jmenu_lookup(S("customeditmenu"))) add_items(x, kEditMenu, edit);
    // Extra menus are added in the order of their numbers, before the Window and Help menus.
    // Numbers without a "menutitle" are passed over.
    for (long n = 5; n <= x->count; ++n) {
        mb_menu &m = menu_at(x, n);
        if (!m.inuse) continue;
        t_jmenu *menu = jmenu_lookup(m.menuid);
        add_items(x, n, menu);
        if (menu && x->bar) jmenubar_addmenu(x->bar, menu, 0);
    }
    if (x->bar)
        for (const char *id : {"windowmenu", "customhelpmenu"})
            if (t_jmenu *menu = jmenu_lookup(S(id))) {
                define_shortcuts(menu);
                jmenubar_addmenu(x->bar, menu, 0);
                if (menu->id == S("windowmenu") && !qor::app::console_in_window_menu())
                    if (t_jcommand *console = jcommand_lookup(S("qorwindow"))) jmenu_clearcommands(menu, console);
            }
}

// Has the form of a deferred method; the extra arguments are unused. It does nothing when this
// object is installed already or another one is.
void do_install(t_menubar *x, symbol *, short, atom *) {
    if (x->installed) return;
    if (g_installed && g_installed != x) return;
    // Taken only when nothing is remembered yet, so one of these objects' own bars cannot take the
    // place of the application's.
    if (!g_remembered) g_remembered = sysmenu_getbar();
    sysmenu_setbar(jm_bar_new());
    build(x);
    S("closetarget")->binding = x;
    sysmenu_setbar(sysmenu_getbar());
    x->installed = 1;
    // Set last: until here the receiver finds no installed object and drops choices, so none
    // reaches a half-built map.
    g_installed = x;
}

// The built commands are not freed here. They stay until the next build or teardown replaces or
// drops them.
void do_uninstall(t_menubar *x, symbol *, short, atom *) {
    if (!x->installed) return;
    // Cleared before the bars are swapped, so a choice arriving meanwhile is dropped by the
    // receiver.
    if (g_installed == x) g_installed = nullptr;
    x->installed = 0;
    if (S("closetarget")->binding == x) S("closetarget")->binding = nullptr;
    if (g_remembered) {
        // The object's own bar is fetched while it is still the current one, and destroyed only
        // after the remembered bar has taken its place.
        t_jm_bar *own = sysmenu_getbar();
        sysmenu_setbar(g_remembered);
        if (own != g_remembered) sysmenu_destroybar(own);
        sysmenu_setbar(g_remembered);
        g_remembered = nullptr;
    }
}

// Empties every menu in use. The four standard menus stay in use with empty lists, while extra
// ones are freed and need a new "menutitle". drop_built comes first because it still looks the
// menu up by its id.
void teardown(t_menubar *x) {
    for (long n = 1; n <= x->count; ++n) {
        mb_menu &m = menu_at(x, n);
        if (!m.inuse) continue;
        drop_built(x, n);
        m.items->clear();
        if (n >= 5) {
            if (t_jmenu *menu = jmenu_lookup(m.menuid)) jmenu_free(menu);
            m.inuse = false;
            m.name = nullptr;
            m.title = nullptr;
        }
    }
    x->chosen->clear();
}

// --- The object --------------------------------------------------------------------------

void *menubar_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_menubar *>(object_alloc(g_class));
    if (!x) return nullptr;
    t_atom_long count = argc > 0 && argv && atom_gettype(argv) == ATOM_LONG ? atom_getlong(argv) : 4;
    // Held within 4 to 64: 0 or 3 gives 4, 10 stays 10 and 100 gives 64.
    x->count = count < 5 ? 4 : (count > kMaxMenus ? kMaxMenus : static_cast<long>(count));
    x->flags = argc > 1 && argv && atom_gettype(argv + 1) == ATOM_LONG ? atom_getlong(argv + 1) : 0;
    x->about = S("About Qor");
    x->closeitem = 1;
    x->chosen = new std::unordered_map<t_atom_long, std::pair<long, size_t>>;
    x->shown = new std::string;
    static const char *const kTitles[] = {"Application", "File", "Edit", "Window"};
    // Slots beyond `count` get their lists too, as menubar_free deletes those of all slots.
    for (long n = 1; n <= kMaxMenus; ++n) {
        mb_menu &m = menu_at(x, n);
        m.items = new std::vector<mb_item>;
        m.built = new std::vector<t_jcommand *>;
        m.inuse = n <= 4;
        // File and Edit use the ids of the interface definition's menus. Other menus get unique
        // ids, so two objects do not share a menu.
        m.menuid = n == kFileMenu ? S("customfilemenu") : n == kEditMenu ? S("customeditmenu") : symbol_unique();
        if (n <= 4) m.title = S(kTitles[n - 1]);
    }
    // Made from the last menu to the first, so that menu 1 gets the leftmost outlet, the order
    // menubar_assist counts on.
    for (long n = x->count; n >= 1; --n) menu_at(x, n).outlet = intout(x);
    x->patcher = static_cast<object *>(S("#P")->binding);
    // The script's lines that follow the creation line reach the new object.
    S("#X")->binding = x;
    return x;
}

void menubar_free(t_menubar *x) {
    // The window layer frees the editor with its window; closing it now
    // must not run its text.
    x->freeing = 1;
    if (object *editor = x->editor) {
        x->editor = nullptr;
        object_method(editor, S("wclose"));
    }
    // Called directly, not deferred: it must be finished before the lists and commands below are
    // freed.
    if (x->installed) do_uninstall(x, nullptr, 0, nullptr);
    teardown(x);
    if (S("#X")->binding == x) S("#X")->binding = nullptr;
    if (S("closetarget")->binding == x) S("closetarget")->binding = nullptr;
    if (x->bar) jmenubar_free(x->bar);
    for (long n = 1; n <= kMaxMenus; ++n) {
        delete menu_at(x, n).items;
        delete menu_at(x, n).built;
    }
    delete x->chosen;
    delete x->shown;
}

// Deferred because the menus belong to the main thread and swapping bars inside a running message
// is not wanted there.
void menubar_int(t_menubar *x, t_atom_long n) {
    if (n)
        defer(x, as_method(do_install), nullptr, 0, nullptr);
    else
        defer(x, as_method(do_uninstall), nullptr, 0, nullptr);
}

bool script_check(t_menubar *x, symbol *s) {
    if (x->reading) return true;
    object_error(&x->ob, "%s: not reading a script", s->name);
    return false;
}

void bad_arguments(t_menubar *x, symbol *s) { object_error(&x->ob, "%s: bad or missing arguments", s->name); }

// Opens the script: `reading` is set even when the words give no text, in which case the old About
// text stays. The text reaches the menu at the next build.
void menubar_about(t_menubar *x, symbol *s, long argc, atom *argv) {
    if (argc < 1 || !argv) return bad_arguments(x, s);
    long size = 0;
    char *text = nullptr;
    if (atom_gettext(argc, argv, &size, &text, ATOMTEXT_NOQUOTES) == 0 && text) {
        x->about = gensym(text);
        sysmem_freeptr(text);
    }
    x->reading = 1;
}

// A number other than 0 makes the Open choice send that number from the File outlet. With 0 the
// application's own open runs and no line is saved. "newitem" and "saveas" follow the same rule.
void menubar_open(t_menubar *x, t_atom_long n) { x->open = n; }
void menubar_newitem(t_menubar *x, t_atom_long n) { x->newnum = n; }
void menubar_saveas(t_menubar *x, t_atom_long n) { x->saveas = n; }

void menubar_closeitem(t_menubar *x, symbol *, long argc, atom *argv) {
    // "closeitem" alone or with a number other than 0 gives 1, which leaves Close enabled.
    // "closeitem 0" gives -1, which disables it.
    x->closeitem = argc < 1 || !argv || atom_getlong(argv) != 0 ? 1 : -1;
}

void menubar_fileedit(t_menubar *x, symbol *s, long argc, atom *argv) {
    if (!script_check(x, s)) return;
    if (argc < 2 || !argv || atom_gettype(argv) != ATOM_LONG) return bad_arguments(x, s);
    const long n = s == S("file") ? kFileMenu : kEditMenu;
    // "file 3 Save/S" adds number 3, text "Save", shortcut S. It shows at the next installation.
    menu_at(x, n).items->push_back(parse_item(n, atom_getlong(argv), argc - 1, argv + 1));
}

void menubar_menutitle(t_menubar *x, symbol *s, long argc, atom *argv) {
    if (!script_check(x, s)) return;
    if (argc < 2 || !argv || atom_gettype(argv) != ATOM_LONG) return bad_arguments(x, s);
    const long n = static_cast<long>(atom_getlong(argv));
    if (n < 5) return object_error(&x->ob, "menutitle: index must be >= 5 (was %ld)", n);
    if (n > x->count) return object_error(&x->ob, "menutitle: index must be <= %ld (was %ld)", x->count, n);
    mb_menu &m = menu_at(x, n);
    const mb_item title = parse_item(n, 0, argc - 1, argv + 1, false);
    m.name = title.text;
    m.title = title.text;
    m.inuse = true;
    // Made once for each id: a second "menutitle" with the same number finds the menu and makes no
    // other.
    if (!jmenu_lookup(m.menuid))
        jmenu_new(m.menuid, m.title, S(""), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, nullptr);
}

// The menu number of "item", "append" and "appendpermanent"; false when the
// arguments are refused. A number out of range is said by the caller.
bool item_menu(t_menubar *x, symbol *s, long argc, atom *argv, long &n) {
    if (argc < 3 || !argv || (atom_gettype(argv) != ATOM_LONG && atom_gettype(argv + 1) != ATOM_LONG)) {
        bad_arguments(x, s);
        return false;
    }
    n = static_cast<long>(atom_getlong(argv));
    return true;
}

void menubar_item(t_menubar *x, symbol *s, long argc, atom *argv) {
    if (!script_check(x, s)) return;
    long n = 0;
    if (!item_menu(x, s, argc, argv, n)) return;
    if (n < 5 || n > x->count) return object_error(&x->ob, "item: %ld illegal as item number", n);
    if (!menu_at(x, n).inuse)
        return object_error(&x->ob, "item: menu %ld not initialized with menutitle message", n);
    // The first two words are the menu and the number to send, the rest is the text: "item 5 12
    // Run/R" sends 12 from the outlet of menu 5.
    menu_at(x, n).items->push_back(parse_item(n, atom_getlong(argv + 1), argc - 2, argv + 2));
}

// Needs no open script, so items can be added at any time once the menu has a title.
// "appendpermanent" items are saved and built at every installation.
void menubar_append(t_menubar *x, symbol *s, long argc, atom *argv) {
    long n = 0;
    if (!item_menu(x, s, argc, argv, n)) return;
    if (n < 5 || n > x->count) return object_error(&x->ob, "append: %d illegal as item number", static_cast<int>(n));
    if (!menu_at(x, n).inuse) return object_error(&x->ob, "append: menu %d not initialized", static_cast<int>(n));
    mb_item item = parse_item(n, atom_getlong(argv + 1), argc - 2, argv + 2);
    item.temporary = s == S("append");
    item.pending = item.temporary && !x->installed;
    std::vector<mb_item> &items = *menu_at(x, n).items;
    items.push_back(item);
    if (item.pending) return;
    // While installed, the item appears in the menu at once. A permanent item added while
    // uninstalled gets only a command here; the next installation drops that and builds it again
    // with its menu item.
    build_item(x, x->installed ? jmenu_lookup(menu_at(x, n).menuid) : nullptr, n, items.size() - 1, x->installed);
    if (x->installed) jm_update();
}

// The arguments are menu, position and state. A menu number with no id here, or with no menu
// behind it, is ignored without an error.
void menubar_setitem(t_menubar *x, symbol *s, long argc, atom *argv) {
    if (argc < 3 || !argv) return;
    const long n = static_cast<long>(atom_getlong(argv));
    symbol *id = nullptr;
    if (n == 1)
        id = S("customfile");
    else if (n == 2)
        id = S("customedit");
    else if (n >= 5 && n <= x->count)
        id = menu_at(x, n).menuid;
    t_jmenu *menu = id ? jmenu_lookup(id) : nullptr;
    if (!menu) return;
    const long position = static_cast<long>(atom_getlong(argv + 1)), state = static_cast<long>(atom_getlong(argv + 2));
    if (s == S("checkitem"))
        jmenu_checkitem(menu, position, state);
    else
        jmenu_enableitem(menu, position, state);
    if (x->installed) jm_update();
}

void menubar_stop(t_menubar *x) { do_uninstall(x, nullptr, 0, nullptr); }

void menubar_markitem(t_menubar *x, symbol *, long, atom *) { object_error(&x->ob, "markitem no longer supported"); }

void menubar_end(t_menubar *x) {
    x->reading = 0;
    // Released only when still bound to this object, since another may have taken the name
    // meanwhile.
    if (S("#X")->binding == x) S("#X")->binding = nullptr;
}

// A line of the script: the words given, then the text's words.
void insert_words(t_binbuf *b, std::vector<atom> words, const std::string &text) {
    size_t at = 0;
    while (at < text.size()) {
        // The last word has no space after it: find then gives npos, which min cuts to the text's
        // length. Runs of spaces give empty words, which are skipped.
        const size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) {
            const std::string word = text.substr(at, end - at);
            atom a;
            // A number only when it reads back as the same word ("007" stays text).
            const bool digits = word.find_first_not_of("0123456789") == std::string::npos && word.size() < 18;
            // At most 17 digits get here, so stoll cannot overflow.
            const long long number = digits ? std::stoll(word) : 0;
            if (digits && std::to_string(number) == word)
                atom_setlong(&a, number);
            else
                atom_setsym(&a, gensym(word.c_str()));
            words.push_back(a);
        }
        at = end + 1;
    }
    binbuf_insert(b, nullptr, static_cast<short>(words.size()), words.data());
}

atom sym(const char *s) {
    atom a;
    atom_setsym(&a, S(s));
    return a;
}
atom num(t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    return a;
}

// The script, one message a line; the creation line only when saving.
void write_script(t_menubar *x, t_binbuf *b, bool creation) {
    if (creation) insert_words(b, {sym("#N"), sym("menubar"), num(x->count), num(x->flags)}, "");
    insert_words(b, {sym("#X"), sym("about")}, x->about->name);
    if (x->open) insert_words(b, {sym("#X"), sym("open"), num(x->open)}, "");
    if (x->newnum) insert_words(b, {sym("#X"), sym("newitem"), num(x->newnum)}, "");
    if (x->saveas) insert_words(b, {sym("#X"), sym("saveas"), num(x->saveas)}, "");
    // Written without an argument for 1 and with 0 otherwise, the two forms menubar_closeitem
    // turns back into 1 and -1.
    if (x->closeitem == 1)
        insert_words(b, {sym("#X"), sym("closeitem")}, "");
    else
        insert_words(b, {sym("#X"), sym("closeitem"), num(0)}, "");
    for (long n : {kFileMenu, kEditMenu})
        for (const mb_item &item : *menu_at(x, n).items)
            if (!item.temporary)
                insert_words(b, {sym("#X"), sym(n == kFileMenu ? "file" : "edit"), num(item.number)},
                             written_text(item));
    for (long n = 5; n <= x->count; ++n) {
        const mb_menu &m = menu_at(x, n);
        if (!m.inuse) continue;
        insert_words(b, {sym("#X"), sym("menutitle"), num(n)}, m.name ? m.name->name : "");
        for (const mb_item &item : *m.items)
            if (!item.temporary)
                insert_words(b, {sym("#X"), sym("item"), num(n), num(item.number)}, written_text(item));
    }
    insert_words(b, {sym("#X"), sym("end")}, "");
}

void menubar_save(t_menubar *x, t_binbuf *b) {
    if (b) write_script(x, b, true);
}

// --- Editing the script ------------------------------------------------------------------

// The script without its creation line, as text.
std::string script_text(t_menubar *x) {
    t_binbuf *b = binbuf_new();
    write_script(x, b, false);
    t_handle text = sysmem_newhandle(0);
    long length = 0;
    binbuf_totext(b, text, &length);
    std::string out = *text && length > 0 ? std::string(*text, static_cast<size_t>(length)) : std::string();
    sysmem_freehandle(text);
    freeobject(reinterpret_cast<object *>(b));
    return out;
}

// Runs an edited script in place of the old one: the menus go back to
// their defaults first, and an installed bar is put back with the new items.
// A text that cannot be read leaves the old script as it was.
void run_script(t_menubar *x, const std::string &script) {
    t_binbuf *b = binbuf_new();
    if (!b) return;
    // binbuf_text takes the address of a pointer to writable text, so it gets a zero-ended copy
    // instead of the const string.
    std::vector<char> words(script.begin(), script.end());
    words.push_back(0);
    char *text = words.data();
    if (binbuf_text(b, &text, static_cast<long>(script.size())) != 0) {
        object_error(&x->ob, "could not read the edited script");
        freeobject(reinterpret_cast<object *>(b));
        return;
    }
    // Read first, because do_uninstall clears the flag that decides whether to install again at
    // the end.
    const bool installed = x->installed != 0;
    if (installed) do_uninstall(x, nullptr, 0, nullptr);
    teardown(x);
    // The script leaves out numbers that are 0, so old values must go first. Deleting the "open"
    // line, for instance, brings back the standard Open.
    x->about = S("About Qor");
    x->open = x->newnum = x->saveas = 0;
    x->closeitem = 1;
    // The lines are sent to whatever "#X" is bound to, so this object takes the name for the
    // evaluation and then gives it back. If it held the name already, the name is released.
    void *previous = S("#X")->binding;
    S("#X")->binding = x;
    binbuf_eval(b, 0, nullptr, nullptr);
    // Cleared here as well, in case the edited text has no "end" line.
    x->reading = 0;
    S("#X")->binding = previous == x ? nullptr : previous;
    freeobject(reinterpret_cast<object *>(b));
    if (installed) do_install(x, nullptr, 0, nullptr);
}

void menubar_dblclick(t_menubar *x) {
    if (x->editor) {
        object_attr_setchar(x->editor, S("visible"), 1);
        return;
    }
    x->editor = qor::formats::text_editor_new(&x->ob);
    if (!x->editor) return;  // no editor in this program
    *x->shown = script_text(x);
    object_attr_setsym(x->editor, S("title"), S("menubar script"));
    object_attr_setchar(x->editor, S("scratch"), 1);
    // The text lives in `shown`, which the object owns, so the pointer outlasts this call.
    // menubar_edclose compares against the same string.
    object_method(x->editor, S("settext"), x->shown->c_str(), S("utf-8"));
    object_method(x->editor, S("openwindow"));
}

// The window closed: a changed text becomes the script.
void menubar_edclose(t_menubar *x, char **text, long size) {
    x->editor = nullptr;  // the window layer frees the editor with its window
    if (x->freeing || !text || !*text) return;
    // A positive size limits the search for the ending zero. Otherwise the text is read up to its
    // zero.
    const std::string now(*text, size > 0 ? strnlen(*text, static_cast<size_t>(size)) : std::strlen(*text));
    if (now == *x->shown) return;
    // The script is saved with the patcher, so a changed text leaves the patcher with something to
    // save.
    if (x->patcher) jpatcher_set_dirty(x->patcher, 1);
    run_script(x, now);
}

void menubar_assist(t_menubar *x, void *, long m, long a, char *s) {
    if (!s) return;
    if (m == 1) {
        std::snprintf(s, 512, "1 Enables Menus, 0 Disables Menus");
        return;
    }
    const long n = a + 1;
    // Outlets count from 0 and menus from 1, so outlet 1 is "File". The range is checked before
    // the slot is read; a menu without a title is described by its number.
    symbol *title = n >= 1 && n <= x->count ? menu_at(x, n).title : nullptr;
    if (title && title->name[0])
        std::snprintf(s, 512, "%s Menu Item Index Chosen", title->name);
    else
        std::snprintf(s, 512, "Menu %ld Item Index Chosen", n);
}

long menubar_enableclose(t_menubar *x) { return x->closeitem == 1 ? 1 : 0; }

// The quiet lookup comes first, so a null object or one without the method is passed over.
void send_to(object *o, const char *selector) {
    if (o && typedmess_lookup_quiet(o, S(selector), 1)) object_method_typed(o, S(selector), 0, nullptr, nullptr);
}

// Gives null without a target window or when the window has no directly callable "getassoc";
// send_to accepts that null.
object *target_assoc() {
    object *window = jmenu_gettargetwind();
    if (!window || !answers_directly(window, S("getassoc"))) return nullptr;
    return static_cast<object *>(object_method(window, S("getassoc")));
}

void menubar_notify(t_menubar *x, symbol *s, t_atom_long value) {
    void *file = menu_at(x, kFileMenu).outlet;
    if (s == S("itemchosen")) {
        // An id from an earlier build, or one of no item here, is not in the map and sends
        // nothing.
        auto it = x->chosen->find(value);
        if (it == x->chosen->end()) return;
        mb_menu &m = menu_at(x, it->second.first);
        if (m.inuse && it->second.second < m.items->size())
            outlet_int(m.outlet, (*m.items)[it->second.second].number);
    } else if (s == S("customabout")) {
        outlet_int(menu_at(x, 1).outlet, 1);
    } else if (s == S("customnew")) {
        if (x->newnum)
            outlet_int(file, x->newnum);
        else
            send_to(bound_object(S("qor")), "newjpatcher");
    } else if (s == S("customopen")) {
        if (x->open)
            outlet_int(file, x->open);
        else
            send_to(bound_object(S("qor")), "jopen");
    } else if (s == S("customsaveas")) {
        if (x->saveas)
            outlet_int(file, x->saveas);
        else
            send_to(target_assoc(), "windsaveas");
    } else if (s == S("customsave")) {
        // Save sends one less than Save As: with "saveas 10", Save As sends 10 and Save sends 9.
        if (x->saveas)
            outlet_int(file, x->saveas - 1);
        else
            send_to(target_assoc(), "windsave");
    } else if (s == S("backtoqor")) {
        // Put off until the choice has been handled, because uninstalling destroys the bar the
        // choice came from.
        defer_low(x, as_method(do_uninstall), nullptr, 0, nullptr);
    } else if (s == S("windowmenuindex")) {
        outlet_int(menu_at(x, kWindowMenu).outlet, value);
    }
}

// --- The receiver ------------------------------------------------------------------------

void receiver_anything(object *, symbol *s, long argc, atom *argv) {
    // Every object's items share this receiver, so the installed object is the one that gets the
    // choice.
    t_menubar *x = g_installed;
    if (!x) return;
    const t_atom_long first = argc > 0 && argv ? atom_getlong(argv) : 0;
    for (const char *named : {"customabout", "customnew", "customopen", "customclose", "customsaveas", "customsave",
                              "backtoqor"})
        if (s == S(named)) return menubar_notify(x, s, 0);
    if (s == S("windowmenuindex")) return menubar_notify(x, s, first);
    // Other messages count as a chosen item with the id as first argument; the message's own name
    // is not looked at.
    if (argc > 0) menubar_notify(x, S("itemchosen"), first);
}

}  // namespace

extern "C" void menubar_initclass(void) {
    // The class pointer doubles as the mark that this has run, so a second call registers nothing
    // again.
    if (g_class) return;
    ensure_classes();
    qorclass *c = class_new("menubar", as_method(menubar_new), as_method(menubar_free), sizeof(t_menubar), nullptr,
                            ARG_ATOMS, 0);
    class_addmethod(c, as_method(menubar_int), "int", ARG_LONG, 0);
    for (const char *s : {"about", "apple"}) class_addmethod(c, as_method(menubar_about), s, ARG_ATOMS, 0);
    class_addmethod(c, as_method(menubar_open), "open", ARG_LONG, 0);
    class_addmethod(c, as_method(menubar_newitem), "newitem", ARG_LONG, 0);
    class_addmethod(c, as_method(menubar_saveas), "saveas", ARG_LONG, 0);
    class_addmethod(c, as_method(menubar_closeitem), "closeitem", ARG_ATOMS, 0);
    for (const char *s : {"file", "edit"}) class_addmethod(c, as_method(menubar_fileedit), s, ARG_ATOMS, 0);
    class_addmethod(c, as_method(menubar_menutitle), "menutitle", ARG_ATOMS, 0);
    class_addmethod(c, as_method(menubar_item), "item", ARG_ATOMS, 0);
    for (const char *s : {"append", "appendpermanent"})
        class_addmethod(c, as_method(menubar_append), s, ARG_ATOMS, 0);
    for (const char *s : {"checkitem", "enableitem"})
        class_addmethod(c, as_method(menubar_setitem), s, ARG_ATOMS, 0);
    class_addmethod(c, as_method(menubar_markitem), "markitem", ARG_ATOMS, 0);
    class_addmethod(c, as_method(menubar_end), "end", 0);
    class_addmethod(c, as_method(menubar_save), "save", ARG_DIRECT, 0);
    class_addmethod(c, as_method(menubar_dblclick), "dblclick", ARG_DIRECT, 0);
    class_addmethod(c, as_method(menubar_edclose), "edclose", ARG_DIRECT, 0);
    class_addmethod(c, as_method(menubar_stop), "stop", 0);
    class_addmethod(c, as_method(menubar_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(menubar_enableclose), "enableclose", ARG_DIRECT, 0);
    class_register(S("box"), c);
    g_class = c;

    qorclass *r = class_new("mbreceiver", nullptr, nullptr, sizeof(object), nullptr, 0);
    class_addmethod(r, as_method(receiver_anything), "anything", ARG_ATOMS, 0);
    class_register(S("nobox"), r);
    g_receiver = static_cast<object *>(object_alloc(r));
    object_register_unique(S("nobox"), S("mbreceiver"), g_receiver);
    // Items built with the target "menubar" find the receiver through this name. It is bound once,
    // whether or not an object is installed.
    S("menubar")->binding = g_receiver;
}
