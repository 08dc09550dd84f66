// Commands: the table by message, the ids by which the platform menu
// reports a choice, enabling, checking and relabelling their items, running
// them, their typed attributes, folder watching and command groups.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "app/interface/interface_state.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::app::ui {

using qor::kernel::as_method;
using qor::kernel::is_object;

// Commands and menus live for the whole process: the tables that hold
// them are never destroyed, not even at exit.
tables &ui() {
    // Made on the first call, so it can be used during the start-up of other files whatever their
    // order.
    static tables &t = *new tables;
    return t;
}

namespace {

qorclass *g_command_class = nullptr;
qorclass *g_group_class = nullptr;
qorclass *g_watcher_class = nullptr;

// The object header must come first: the groups table holds plain object pointers, which are cast
// back to this type.
struct t_jcommandgroup {
    object ob;
    symbol *id;
    // Owned, deleted by group_free. Order and duplicates are kept as given.
    std::vector<symbol *> *names;
};

// One watched folder of a command. It is held in the command's watchers list and freed by
// command_free, so its command pointer does not outlive the command.
struct t_pathwatcher {
    object ob;
    t_jcommand *command;
    t_path path;
    void *data;
    t_filewatcher *watcher;
};

// The typed attributes whose set filter keeps the check marks in step.
enum class attr_kind { name, number, index };
struct typed_attribute {
    attr_kind kind;
    symbol *name;
};
// The set filter receives only the attribute object; this map gives it the kind of comparison and
// the attribute's name.
std::unordered_map<object *, typed_attribute> &typed_attributes() {
    static auto &a = *new std::unordered_map<object *, typed_attribute>;
    return a;
}

// Deletes the command's lists of menus but not the menus in them. The watchers are freed here
// because they point back to the command.
void command_free(t_jcommand *x) {
    delete &menus_of(x);
    delete enummenus_of(x);
    if (auto *watchers = static_cast<std::vector<t_pathwatcher *> *>(x->watchers)) {
        for (t_pathwatcher *w : *watchers) object_free(w);
        delete watchers;
    }
    if (x->topics) object_free(x->topics);
    // Searched by value, not by message: after a duplicate jcommand_new the entry under this
    // message belongs to the newer command and must stay.
    for (auto it = ui().commands.begin(); it != ui().commands.end(); ++it)
        if (it->second == x) {
            ui().commands.erase(it);
            break;
        }
    std::erase_if(ui().command_ids, [x](const auto &entry) { return entry.second == x; });
    std::erase(ui().replaced, x);
}

void group_free(t_jcommandgroup *g) { delete g->names; }

void watcher_free(t_pathwatcher *w) {
    if (w->watcher) object_free(w->watcher);
}

// The folder changed: the command's enumeration is made again.
void watcher_filechanged(t_pathwatcher *w, symbol *, t_path) {
    // Enumerations are left alone while updates are inhibited.
    if (ui().inhibit || !w->command) return;
    // Looked up again by message, so that when the watching command has been replaced, the check
    // for enumeration is made on its replacement.
    t_jcommand *c = jcommand_lookup(w->command->message);
    if (!c || !is_enumerated(c)) return;
    jmenu_command_invalidate(c->message, nullptr, nullptr);
}

// Tells whether an item stands for the attribute's value: by its whole text, by the number its
// text begins with, or by its place in the menu.
bool matches(t_jmenuitem *item, t_jmenu *menu, attr_kind kind, const atom &value) {
    switch (kind) {
        case attr_kind::name: {
            symbol *s = atom_gettype(&value) == ATOM_SYM ? atom_getsym(&value) : nullptr;
            return !is_empty(s) && item_text(item) == s->name;
        }
        case attr_kind::number: {
            const std::string text = item_text(item);
            char *end = nullptr;
            // Only the leading number counts: "12 pt" matches 12. A text with no number is told
            // apart from 0 by end not having moved.
            const long n = std::strtol(text.c_str(), &end, 10);
            return end != text.c_str() && n == atom_getlong(&value);
        }
        case attr_kind::index: {
            item_list &items = items_of(menu);
            // The place is counted from 0 over all the menu's items, whatever their kind: in a
            // menu of A, B, C the value 1 matches B.
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i] == item) return static_cast<t_atom_long>(i) == atom_getlong(&value);
            return false;
        }
    }
    return false;
}

void check_matching(t_jcommand *c, attr_kind kind, const atom &value, long state) {
    // A copy, so that adding the enumerated menus does not alter the command's own list; add_once
    // keeps a menu found in both from being visited twice.
    menu_list all = menus_of(c);
    if (menu_list *enums = enummenus_of(c))
        for (t_jmenu *m : *enums) add_once(all, m);
    for (t_jmenu *m : all)
        for (t_jmenuitem *item : items_of(m))
            if (item->kind == JMENUITEM_COMMAND && item->command == c && matches(item, m, kind, value))
                jm_checkitem(m->platform, item->position, state);
}

// Relies on running while the attribute still holds its old value: that value's items are
// unchecked first, then the new value's are checked. Going from 10 to 12 clears "10" and marks
// "12"; setting 12 again clears and marks the same item, so it ends checked.
t_qor_err attribute_filter(t_jcommand *x, object *attr, long ac, atom *av) {
    auto it = typed_attributes().find(attr);
    if (it == typed_attributes().end()) return 0;
    const typed_attribute typed = it->second;
    long oldc = 0;
    atom *oldv = nullptr;
    if (object_attr_getvalueof(x, typed.name, &oldc, &oldv) == 0 && oldc > 0) check_matching(x, typed.kind, oldv[0], 0);
    // The value was returned in memory that this method must free, even when it holds no atoms.
    if (oldv) sysmem_freeptr(oldv);
    if (ac > 0 && av) check_matching(x, typed.kind, av[0], 1);
    return 0;
}

// Makes one attribute from a record with a "name" and a "type". A record without a name is
// skipped; a type other than the three gives a plain attribute that leaves check marks alone.
void add_attribute(t_jcommand *x, t_dictionary *record) {
    symbol *name = nullptr, *type = nullptr;
    dictionary_getsym(record, gensym("name"), &name);
    dictionary_getsym(record, gensym("type"), &type);
    if (is_empty(name)) return;
    object *attr = attribute_new_long(name->name, gensym("atom"), 0, 0);
    if (!attr) return;
    if (type == gensym("name") || type == gensym("number") || type == gensym("index")) {
        const attr_kind kind = type == gensym("name")     ? attr_kind::name
                               : type == gensym("number") ? attr_kind::number
                                                          : attr_kind::index;
        // Entered before the filter is installed, since a filter that finds no entry does nothing.
        typed_attributes()[attr] = {kind, name};
        attr_addfilterset_proc(attr, as_method(attribute_filter));
    }
    object_addattr(x, attr);
}

// Collects the items before calling fn, so fn may change ui().items without upsetting the walk. It
// must not free an item still waiting in the list.
void for_each_item_of(t_jcommand *c, void (*fn)(t_jmenuitem *, void *), void *arg) {
    std::vector<t_jmenuitem *> found;
    for (const auto &[id, item] : ui().items)
        if (item->command == c) found.push_back(item);
    for (t_jmenuitem *item : found) fn(item, arg);
}

void set_item_text(t_jmenuitem *item, const char *text) {
    if (!item->menu) return;
    jm_settext(item->menu->platform, item->position, text ? text : "");
    item->relabelled = 1;
}

}  // namespace

// Called by each constructor here before it allocates; the command class pointer alone marks the
// work as done.
void ensure_classes() {
    if (g_command_class) return;
    qorclass *c = class_new("command", nullptr, as_method(command_free), sizeof(t_jcommand), nullptr, 0);
    // Commands get attributes of their own through object_addattr, so the class is told where the
    // obex field lies.
    class_obexoffset_set(c, offsetof(t_jcommand, obex));
    class_register(gensym("nobox"), c);
    g_command_class = c;
    qorclass *g = class_new("jcommandgroup", nullptr, as_method(group_free), sizeof(t_jcommandgroup), nullptr, 0);
    class_register(gensym("nobox"), g);
    g_group_class = g;
    qorclass *w = class_new("jmenu_pathwatcher", nullptr, as_method(watcher_free), sizeof(t_pathwatcher), nullptr, 0);
    // The types must match the handler's parameters after the object: a symbol, then the path
    // passed as a long.
    class_addmethod(w, as_method(watcher_filechanged), "filechanged", ARG_SYM, ARG_LONG, 0);
    class_register(gensym("nobox"), w);
    g_watcher_class = w;
    menu_classes_init();
}

void add_once(menu_list &list, t_jmenu *menu) {
    if (menu && std::find(list.begin(), list.end(), menu) == list.end()) list.push_back(menu);
}

// Null when the name is null, has no binding, or is bound to something that is not an object.
object *bound_object(symbol *name) {
    void *b = name ? name->binding : nullptr;
    return b && is_object(b) ? static_cast<object *>(b) : nullptr;
}

// True only for a method registered as ARG_DIRECT. Callers then pass raw pointers through
// object_method, which a method with typed arguments would not take.
bool answers_directly(object *x, symbol *selector) {
    if (!x || !selector || !is_object(x)) return false;
    t_messlist *entry = object_mess(x, selector);
    return entry && entry->fun && entry->argtypes[0] == ARG_DIRECT;
}

// An "owner" command goes to the given target if there is one; otherwise the target's name is
// looked up as a bound object. jmenuitem_process finds its receiver by other rules, starting from
// the window.
object *command_receiver(t_jcommand *c, object *target) {
    if (c->target == gensym("owner") && target) return target;
    return bound_object(c->target);
}

// Returns -1 when the receiver has no direct "updatecommand", otherwise its own answer. The
// receiver also writes through the second pointer, so it needs a real variable, though the value
// is not used.
long ask_updatecommand(object *receiver, t_jcommand *c) {
    if (!answers_directly(receiver, gensym("updatecommand"))) return -1;
    t_atom_long extra = 0;
    return static_cast<long>(reinterpret_cast<t_ptr_int>(
        object_method(receiver, gensym("updatecommand"), c->message, &extra)));
}

// A standard id comes first, then the longest waiting freed id, then a new one. With no standard
// id, free ids 7 and 9 and last_id 20, three calls give 7, 9 and 21.
t_atom_long take_id(t_jcommand *c) {
    if (const long standard = jmenu_jucecommandid(c->message)) return standard;
    if (!ui().free_ids.empty()) {
        const t_atom_long id = ui().free_ids.front();
        ui().free_ids.erase(ui().free_ids.begin());
        return id;
    }
    return ++ui().last_id;
}

// An open modal window greys the item without touching item->enabled, so a later call restores the
// right state.
void refresh_platform_item(t_jmenuitem *item) {
    if (!item->menu) return;
    jm_setitem(item->menu->platform, item->position, item->enabled && !jwind_anymodalwindowsactive() ? 1 : 0);
}

// Reads the label as the menu shows it now, including a text set by jmenu_command_settext. Empty
// when there is no item or it is in no menu.
std::string item_text(t_jmenuitem *item) {
    if (!item || !item->menu) return {};
    char text[512] = "";
    jm_gettext(item->menu->platform, item->position, text);
    return text;
}

// Gives null for atoms that are no name, which jcommandgroup_new leaves out.
symbol *name_of(const atom &a) {
    if (atom_gettype(&a) == ATOM_SYM) return atom_getsym(&a);
    // A "," or ";" is read as its separator atom (the Preferences shortcut).
    if (atom_gettype(&a) == ATOM_COMMA) return gensym(",");
    if (atom_gettype(&a) == ATOM_SEMI) return gensym(";");
    if (atom_gettype(&a) == ATOM_OBJ && atom_getobj(&a) && object_classname(atom_getobj(&a)) == gensym("string"))
        return gensym(string_getptr(reinterpret_cast<t_string *>(atom_getobj(&a))));
    return nullptr;
}

}  // namespace qor::app::ui

using namespace qor::app::ui;

extern "C" {

void jmenu_parseshortcut(symbol *text, t_jshortcut *out) {
    if (!out) return;
    *out = t_jshortcut{};
    // The words are searched for anywhere in the text, in lower case only, so their order and
    // separators do not matter. The bits add up: shift and ctrl give 1 + 4 = 5.
    const char *t = text && text->name ? text->name : "";
    short mods = 0;
    if (std::strstr(t, "shift")) mods |= 1;
    if (std::strstr(t, "alt") || std::strstr(t, "opt")) mods |= 2;
    if (std::strstr(t, "ctrl")) mods |= 4;
    // A capital F with a number after it is a function key: "alt-F5" gives kind 2, function 5,
    // modifiers 2. A lone "F" is too short for this and is taken as a character below.
    const char *f = std::strchr(t, 'F');
    if (f && std::strlen(f) >= 2) {
        char *end = nullptr;
        const long n = std::strtol(f + 1, &end, 10);
        if (end != f + 1 && n != 0) {
            out->kind = 2;
            out->key = 16;
            out->function = static_cast<short>(n);
        }
    } else if (*t) {
        out->kind = 1;
        if (std::strstr(t, "del")) {
            out->key = 9;
            out->extra = 23;
        } else {
            // The last byte is the key: "ctrl-s" gives 's'. The cast keeps bytes above 127 from
            // becoming negative.
            out->key = static_cast<unsigned char>(t[std::strlen(t) - 1]);
        }
    }
    out->modifiers = mods;
}

void jcommand_setshortcut(t_jcommand *x, const char *text) {
    if (!x) return;
    if (!text || !*text)
        x->shortcut = t_jshortcut{};
    else
        jmenu_parseshortcut(gensym(text), &x->shortcut);
}

// Only a null message is refused outright; label, target and most of the texts get defaults, so
// later code can read their names without a test. The icons, captions and enumtarget may stay
// null. The topics are cloned, so the caller keeps its own array.
t_jcommand *jcommand_new(symbol *message, symbol *label, symbol *target, symbol *enumtarget, symbol *enummsg,
                         symbol *invmsg, symbol *invlabel, symbol *shortcut, t_atom_long flags, t_atom_long navkey,
                         symbol *icon, symbol *downicon, symbol *caption, symbol *downcaption, symbol *cluename,
                         symbol *color, t_atomarray *topics, long attrcount, atom *attrs) {
    if (!message) return nullptr;
    ensure_classes();
    auto *x = static_cast<t_jcommand *>(object_alloc(g_command_class));
    if (!x) return nullptr;
    symbol *empty = gensym("");
    x->message = message;
    x->label = label ? label : empty;
    x->target = target ? target : gensym("qor");
    x->enumtarget = enumtarget;
    x->enummsg = enummsg ? enummsg : empty;
    x->invmsg = invmsg ? invmsg : empty;
    x->invlabel = invlabel ? invlabel : empty;
    x->icon = icon;
    x->downicon = downicon;
    x->caption = caption;
    x->downcaption = downcaption;
    x->cluename = cluename ? cluename : empty;
    x->color = color ? color : empty;
    x->flags = flags;
    x->navkey = navkey;
    jcommand_setshortcut(x, shortcut ? shortcut->name : "");
    // The starting state is bit 4 of the flags: flags of 16 give 1, flags of 15 give 0.
    x->state = (flags >> 4) & 1;
    for (long i = 0; i < attrcount && attrs; ++i)
        if (atom_gettype(attrs + i) == ATOM_OBJ && atom_getobj(attrs + i) &&
            object_classname(atom_getobj(attrs + i)) == gensym("dictionary"))
            add_attribute(x, reinterpret_cast<t_dictionary *>(atom_getobj(attrs + i)));
    x->menus = new menu_list;
    // Null for a command that is not enumerated, so users of this list must test it. Asked only
    // after the fields above are filled.
    x->enummenus = is_enumerated(x) ? new menu_list : nullptr;
    x->topics = topics ? atomarray_clone(topics) : nullptr;
    // The older command is not freed, since menu items may still point to it. It moves to the
    // replaced list, and lookups by message find the new one from here on.
    if (auto old = ui().commands.find(message); old != ui().commands.end()) {
        cpost("jcommand_new: duplicate command for %s\n", message->name);
        ui().replaced.push_back(old->second);
    }
    ui().commands[message] = x;
    return x;
}

void jcommand_free(t_jcommand *x) {
    if (x) object_free(x);
}

t_jcommand *jcommand_lookup(symbol *message) {
    auto it = ui().commands.find(message);
    return it == ui().commands.end() ? nullptr : it->second;
}

// The first command to take an id keeps it: a call with an id in use, or with an unknown message,
// changes nothing.
void jmenu_command_setid(symbol *message, t_atom_long id) {
    t_jcommand *c = jcommand_lookup(message);
    if (!c || ui().command_ids.count(id)) return;
    c->id = id;
    ui().command_ids[id] = c;
}

long jcommand_enable(t_jcommand *x, long enabled) {
    if (!x) return -1;
    // The callback has room for one pointer, so the flag travels inside it as an integer of
    // pointer width and is turned back in the lambda.
    for_each_item_of(
        x,
        [](t_jmenuitem *item, void *arg) { jmenuitem_enable(item, static_cast<long>(reinterpret_cast<t_ptr_int>(arg))); },
        reinterpret_cast<void *>(static_cast<t_ptr_int>(enabled)));
    return 0;
}

long jmenu_command_enable(symbol *message, long enabled) {
    t_jcommand *c = jcommand_lookup(message);
    return c ? jcommand_enable(c, enabled) : -1;
}

void jmenu_command_enableall_fortarget(symbol *target, long enabled) {
    // Walks the live table, unlike for_each_item_of, so jmenuitem_enable must not add or remove
    // entries in it.
    for (const auto &[id, item] : ui().items)
        if (item->command && item->command->target == target) jmenuitem_enable(item, enabled);
}

long jmenu_command_setstate(symbol *message, t_atom_long state) {
    if (ui().inhibit) return -1;
    t_jcommand *c = jcommand_lookup(message);
    if (!c) return -1;
    // The menus are asked to update only for a real change in a command that is in some menu. The
    // check marks below are set in either case.
    if (state != c->state && !menus_of(c).empty()) sysmenu_update();
    c->state = state;
    for (const auto &[id, item] : ui().items)
        if (item->command == c && item->menu) jm_checkitem(item->menu->platform, item->position, state);
    return 0;
}

long jmenu_command_getstate(symbol *message, t_atom_long *state) {
    t_jcommand *c = jcommand_lookup(message);
    if (!c) return -1;
    if (state) *state = c->state;
    return 0;
}

long jmenu_command_settext(symbol *message, const char *text) {
    t_jcommand *c = jcommand_lookup(message);
    if (!c) return -1;
    // The cast only fits the text through the callback's pointer; set_item_text does not write to
    // it.
    for_each_item_of(
        c, [](t_jmenuitem *item, void *arg) { set_item_text(item, static_cast<const char *>(arg)); },
        const_cast<char *>(text ? text : ""));
    return 0;
}

// The label set here also decides what the item does: jmenuitem_process sends invmsg while the
// text equals invlabel.
long jmenu_command_invert(symbol *message, long inverted) {
    t_jcommand *c = jcommand_lookup(message);
    if (!c) return -1;
    return jmenu_command_settext(message, (inverted ? c->invlabel : c->label)->name);
}

long jcommand_getenable(t_jcommand *x, object *owner) {
    return x ? ask_updatecommand(command_receiver(x, owner), x) : -1;
}

// While set, watcher_filechanged does nothing and jmenu_command_setstate returns -1.
void jmenu_inhibitupdates(long flag) { ui().inhibit = flag != 0; }
// Not null only while jmenuitem_process is sending a command that has a window, so a handler must
// ask during its own call.
object *jmenu_gettargetwind(void) { return ui().target_window; }
// Lets go of the window only if it is the current target, so another window's closing does not
// disturb a running command.
void jmenu_cleartargetwind(object *window) {
    if (ui().target_window == window) ui().target_window = nullptr;
}
void jmenu_showcmdclue(long) {}

// Finds the receiver and sends it the command in one of three forms: a toggle, a plain message or
// an enumerated choice. Returns -1, with nothing sent, when there is no command or no receiver.
long jmenuitem_process(t_jcommand *command, t_jmenuitem *item, t_atom_long id, object *window) {
    if (!command) return -1;
    const std::string text = item && item->menu ? item_text(item) : std::string();
    object *receiver = nullptr;
    if (command->target == gensym("window"))
        receiver = window;
    else if (command->target == gensym("owner") && window)
        receiver = answers_directly(window, gensym("getassoc"))
                       ? static_cast<object *>(object_method(window, gensym("getassoc")))
                       : nullptr;
    else
        receiver = bound_object(command->target);
    if (!receiver) return -1;
    ui().target_window = window;
    atom args[3];
    // Commands registered as class commands answer through a returned atom.
    atom answer;
    if (command->flags & JCOMMAND_FLAG_TOGGLE) {
        if (item) {
            long checked = 0;
            if (item->menu) jm_getcheck(item->menu->platform, item->position, &checked);
            // Sends the state wanted, the opposite of the mark now shown: a checked item sends 0.
            // The mark itself is not changed here. Without an item nothing is sent, as there is no
            // mark to go by.
            atom_setlong(args, checked ? 0 : 1);
            object_method_typed(receiver, command->message, 1, args, &answer);
            if (!(command->flags & JCOMMAND_FLAG_NOOPTIONSDIRTY))
                if (object *qor = bound_object(gensym("qor")))
                    object_method_typed(qor, gensym("optionsdirty"), 0, nullptr, nullptr);
        }
    } else if (!is_enumerated(command)) {
        symbol *selector = command->message;
        // With label "Show" and invlabel "Hide", an item now reading "Hide" sends invmsg. Without
        // an invmsg or an item the command's own message is sent.
        if (!is_empty(command->invmsg) && item && text == command->invlabel->name) selector = command->invmsg;
        atom_setlong(args, id);
        object_method_typed(receiver, selector, 1, args, &answer);
    } else {
        // An enumerated choice is told by its text, then the id and the item's value; without an
        // item these are the empty symbol, the id and 0.
        atom_setsym(args, gensym(text.c_str()));
        atom_setlong(args + 1, id);
        atom_setlong(args + 2, item ? item->value : 0);
        object_method_typed(receiver, command->message, 3, args, &answer);
    }
    ui().target_window = nullptr;
    return 0;
}

long jmenu_command_process(t_jcommand *command, t_atom_long id, object *window) {
    // The item may be null for an id that is in no menu; jmenuitem_process allows for that.
    return jmenuitem_process(command, jmenuitem_fromid(id), id, window);
}

// Adds a watcher at each call, even for a path already watched; jcommand_iswatchingpath tells
// beforehand.
void jcommand_watchpath(t_jcommand *x, t_path path, void *data) {
    if (!x) return;
    ensure_classes();
    auto *w = static_cast<t_pathwatcher *>(object_alloc(g_watcher_class));
    if (!w) return;
    w->command = x;
    w->path = path;
    w->data = data;
    // Changes are reported to the new object itself, whose "filechanged" method is
    // watcher_filechanged.
    w->watcher = filewatcher_new(&w->ob, path, nullptr);
    if (w->watcher) filewatcher_start(w->watcher);
    if (!x->watchers) x->watchers = new std::vector<t_pathwatcher *>;
    static_cast<std::vector<t_pathwatcher *> *>(x->watchers)->push_back(w);
}

long jcommand_iswatchingpath(t_jcommand *x, t_path path) {
    if (!x || !x->watchers) return 0;
    for (t_pathwatcher *w : *static_cast<std::vector<t_pathwatcher *> *>(x->watchers))
        if (w->path == path) return 1;
    return 0;
}

// Makes the group and files it under id. The table keeps one group for each id, so an earlier one
// is freed and its names are not carried over.
object *jcommandgroup_new(symbol *id, long count, atom *atoms) {
    if (!id) return nullptr;
    ensure_classes();
    auto *g = static_cast<t_jcommandgroup *>(object_alloc(g_group_class));
    if (!g) return nullptr;
    g->id = id;
    g->names = new std::vector<symbol *>;
    for (long i = 0; i < count && atoms; ++i)
        if (symbol *s = name_of(atoms[i])) g->names->push_back(s);
    auto it = ui().groups.find(id);
    if (it != ui().groups.end()) object_free(it->second);
    ui().groups[id] = &g->ob;
    return &g->ob;
}

void jcommandgroup_fromdictionary(t_dictionary *d) {
    symbol *id = nullptr;
    if (!d || dictionary_getsym(d, gensym("id"), &id) != 0 || !id) return;
    long ac = 0;
    atom *av = nullptr;
    object *list = nullptr;
    // Without "commands" the count stays 0, and the id gets an empty group, again in place of an
    // earlier one.
    if (dictionary_getatomarray(d, gensym("commands"), &list) == 0 && list)
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(list), &ac, &av);
    jcommandgroup_new(id, ac, av);
}

long jcommandgroup_contains(symbol *id, symbol *message) {
    auto it = ui().groups.find(id);
    if (it == ui().groups.end()) return 0;
    auto *g = reinterpret_cast<t_jcommandgroup *>(it->second);
    // Symbols are compared by pointer, so the message must be the same symbol as the one stored.
    return std::find(g->names->begin(), g->names->end(), message) != g->names->end() ? 1 : 0;
}

// Does not make a missing group. A name added twice is kept twice, which changes nothing for
// jcommandgroup_contains.
void jcommandgroup_append(symbol *id, symbol *message) {
    auto it = ui().groups.find(id);
    if (it == ui().groups.end() || !message) return;
    reinterpret_cast<t_jcommandgroup *>(it->second)->names->push_back(message);
}

}  // extern "C"
