// Toolbars, toolbar groups, toolbar items and controls: named records of the
// interface definition, the items' lookup of a command, menu or control by
// name, and what the window frame's toolbar asks an item (its name, label and
// status) and tells it (a click).
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "app/interface/interface_state.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using namespace qor::app::ui;
using qor::kernel::as_method;

using toolbar_items = std::vector<t_jtoolbaritem *>;

// These stay null until ensure_toolbar_classes has run; the toolbar one also serves as its
// "already done" mark.
qorclass *g_toolbar_class = nullptr;
qorclass *g_item_class = nullptr;
qorclass *g_group_class = nullptr;
qorclass *g_control_class = nullptr;

// Keys are symbol pointers, compared by address, so a lookup must use the same symbol the record
// was stored under. The tables hold plain pointers and free nothing themselves.
struct toolbar_tables {
    std::unordered_map<symbol *, t_jtoolbar *> toolbars;
    std::unordered_map<symbol *, t_jtoolbargroup *> groups;
    std::unordered_map<symbol *, t_jcontrol *> controls;
};

// The tables are made on first use and never destroyed, so a record freed late in the program's
// exit can still take itself out of them.
toolbar_tables &tables_() {
    static auto &t = *new toolbar_tables;
    return t;
}

// Needs a toolbar whose items list exists: jtoolbar_new makes it and toolbar_free deletes it and
// clears the pointer.
toolbar_items &items_of(t_jtoolbar *x) { return *static_cast<toolbar_items *>(x->items); }

// Storing under an existing id replaces the entry; the replaced record stays
// with whoever holds it.
template <typename T>
void store(std::unordered_map<symbol *, T *> &table, symbol *id, T *record) {
    table[id] = record;
}

// Erases the entry only while it still points to this record. If toolbar B has replaced toolbar A
// under one id, freeing A must leave B findable.
template <typename T>
void forget(std::unordered_map<symbol *, T *> &table, T *record) {
    auto it = table.find(record->id);
    if (it != table.end() && it->second == record) table.erase(it);
}

// A null id finds nothing, so callers may pass an unset symbol.
template <typename T>
T *find(std::unordered_map<symbol *, T *> &table, symbol *id) {
    auto it = id ? table.find(id) : table.end();
    return it == table.end() ? nullptr : it->second;
}

// The toolbar leaves its table first, so no lookup can return it while its items are being freed.
// It owns the items and the list that holds them.
void toolbar_free(t_jtoolbar *x) {
    forget(tables_().toolbars, x);
    if (!x->items) return;
    for (t_jtoolbaritem *item : items_of(x)) object_free(item);
    delete &items_of(x);
    x->items = nullptr;
}

void group_free(t_jtoolbargroup *x) { forget(tables_().groups, x); }

// The topics are the control's own clone, made in jcontrol_new, so they are freed with it.
void control_free(t_jcontrol *x) {
    forget(tables_().controls, x);
    if (x->topics) object_free(x->topics);
}

// An item only borrows its command, menu and control, so it has nothing to release.
void item_free_method(t_jtoolbaritem *) {}

// Each constructor in this file calls this before object_alloc, because the class pointers are
// null until then. Later calls return at once.
void ensure_toolbar_classes() {
    if (g_toolbar_class) return;
    ensure_classes();
    qorclass *t = class_new("toolbar", nullptr, as_method(toolbar_free), sizeof(t_jtoolbar), nullptr, 0);
    class_register(S("nobox"), t);
    g_toolbar_class = t;
    qorclass *i = class_new("toolbaritem", nullptr, as_method(item_free_method), sizeof(t_jtoolbaritem), nullptr, 0);
    class_addmethod(i, as_method(jtoolbaritem_getname), "getname", ARG_DIRECT, 0);
    class_addmethod(i, as_method(jtoolbaritem_getlabel), "getlabel", ARG_DIRECT, 0);
    class_addattr(i, attr_offset_new("dragrole", S("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_jtoolbaritem, dragrole)));
    class_register(S("nobox"), i);
    g_item_class = i;
    qorclass *g = class_new("toolbargroup", nullptr, as_method(group_free), sizeof(t_jtoolbargroup), nullptr, 0);
    class_register(S("nobox"), g);
    g_group_class = g;
    qorclass *c = class_new("jcontrol", nullptr, as_method(control_free), sizeof(t_jcontrol), nullptr, 0);
    class_register(S("nobox"), c);
    g_control_class = c;
}

// The command a click or a status runs: the item's, else a control's
// enabler, looked up until it is found.
t_jcommand *item_command(t_jtoolbaritem *x) {
    if (x->command) return x->command;
    t_jcontrol *c = x->control;
    if (!c) return nullptr;
    // A lookup that succeeds is kept in the control; one that fails leaves the field null and is
    // tried again next time, so the enabler may be defined after the control.
    if (!c->enablercommand && !is_empty(c->enabler)) c->enablercommand = jcommand_lookup(c->enabler);
    return c->enablercommand;
}

}  // namespace

extern "C" {

t_jtoolbaritem *jtoolbaritem_new(symbol *name) {
    ensure_toolbar_classes();
    auto *x = static_cast<t_jtoolbaritem *>(object_alloc(g_item_class));
    if (!x) return nullptr;
    x->name = name ? name : S("");
    x->dragrole = S("object");
    // The name is resolved once, in a fixed order: command, menu, control. If a command and a
    // control share a name, the command wins. A name that matches none still gives an item, with
    // no command and an empty label.
    if (t_jcommand *c = jcommand_lookup(x->name)) {
        x->command = c;
    } else if (t_jmenu *m = jmenu_lookup(x->name)) {
        x->menu = m;
        // The menu's default command becomes the item's own, so a plain click runs it while a
        // popup click opens the menu.
        if (!is_empty(m->defaultcommand)) x->command = jcommand_lookup(m->defaultcommand);
    } else {
        x->control = jcontrol_lookup(x->name);
    }
    return x;
}

t_jtoolbar *jtoolbar_new(symbol *id, long count, atom *atoms) {
    ensure_toolbar_classes();
    auto *x = static_cast<t_jtoolbar *>(object_alloc(g_toolbar_class));
    if (!x) return nullptr;
    x->id = id ? id : S("");
    x->items = new toolbar_items;
    store(tables_().toolbars, x->id, x);
    for (long i = 0; i < count && atoms; ++i) {
        // An atom that is not a symbol still makes an item, so positions in the toolbar match
        // positions in the atoms: (open, 5, save) gives three items.
        symbol *name = atom_gettype(atoms + i) == ATOM_SYM ? atom_getsym(atoms + i) : S("");
        if (t_jtoolbaritem *item = jtoolbaritem_new(name)) items_of(x).push_back(item);
    }
    return x;
}

void jtoolbar_free(t_jtoolbar *x) {
    if (x) object_free(x);
}

t_jtoolbar *jtoolbar_lookup(symbol *id) { return find(tables_().toolbars, id); }

// Answers 0 when the item was added, and -1 for a null toolbar or an item that could not be made.
long jtoolbar_appendcommand(t_jtoolbar *x, symbol *name) {
    if (!x) return -1;
    t_jtoolbaritem *item = jtoolbaritem_new(name);
    if (!item) return -1;
    items_of(x).push_back(item);
    return 0;
}

long jtoolbar_insertcommand(t_jtoolbar *x, symbol *name, long index) {
    if (!x) return -1;
    t_jtoolbaritem *item = jtoolbaritem_new(name);
    if (!item) return -1;
    toolbar_items &items = items_of(x);
    // An index outside the list means the end. With three items, 1 inserts before the second,
    // while 3, -1 and 7 all append.
    const long at = index < 0 || index > static_cast<long>(items.size()) ? static_cast<long>(items.size()) : index;
    items.insert(items.begin() + at, item);
    return 0;
}

void jtoolbar_funall(t_jtoolbar *x, t_jtoolbar_fn fn, void *arg) {
    if (!x || !fn) return;
    // Walks a copy of the list, so fn may add items to the toolbar without upsetting the loop;
    // those are not visited in this pass. The copy holds the same pointers, so fn must not free an
    // item still to come.
    const toolbar_items items = items_of(x);
    for (t_jtoolbaritem *item : items) fn(item, arg);
}

long jtoolbar_getitemcount(t_jtoolbar *x) { return x ? static_cast<long>(items_of(x).size()) : 0; }

t_jtoolbaritem *jtoolbar_getitem(t_jtoolbar *x, long index) {
    if (!x || index < 0 || index >= static_cast<long>(items_of(x).size())) return nullptr;
    return items_of(x)[index];
}

void jtoolbaritem_getname(t_jtoolbaritem *x, symbol **name) {
    if (!x || !name) return;
    *name = x->menu && !is_empty(x->menu->defaultcommand) ? x->menu->defaultcommand : x->name;
}

// An item made from a menu with a default command has both menu and command set; the menu's label
// is tried first and the command's only if the menu has none.
void jtoolbaritem_getlabel(t_jtoolbaritem *x, symbol **label) {
    if (!x || !label) return;
    if (x->menu && x->menu->label)
        *label = x->menu->label;
    else if (x->command && x->command->label)
        *label = x->command->label;
    else if (x->control && x->control->label)
        *label = x->control->label;
    else
        *label = S("");
}

// Answers 0 whether or not there is a command, and without one it leaves both outputs untouched,
// so the caller should set them beforehand.
long jtoolbaritem_getstatus(t_jtoolbaritem *x, object *target, long *state, long *enabled) {
    t_jcommand *c = x ? item_command(x) : nullptr;
    if (!c) return 0;
    if (enabled) {
        // An answer of -1 leaves *enabled as the caller set it; other values become 0 or 1. The
        // state is read after this, so it includes any change the ask made to the command.
        const long answer = ask_updatecommand(command_receiver(c, target), c);
        if (answer != -1) *enabled = answer != 0;
    }
    if (state) *state = static_cast<long>(c->state);
    return 0;
}

void jtoolbaritem_processclick(t_jtoolbaritem *x, object *window, object *target, long popup, long px, long py) {
    if (!x) return;
    // With a menu, a popup click ends here even if JMENU_FLAG_NOPOPUP keeps the menu shut, so the
    // command does not run. Without a menu it falls through to the command.
    if (popup && x->menu) {
        jmenu_invalidate(x->menu, target);
        if (!(x->menu->flags & JMENU_FLAG_NOPOPUP)) jmenu_popup(x->menu, window, px, py, x->name);
        return;
    }
    if (t_jcommand *c = x->command) jmenuitem_process(c, jmenuitem_fromid(c->id), c->id, window);
}

t_jtoolbargroup *jtoolbargroup_new(symbol *id, symbol *bottom, symbol *top, symbol *left, symbol *right) {
    if (!id) return nullptr;
    ensure_toolbar_classes();
    auto *x = static_cast<t_jtoolbargroup *>(object_alloc(g_group_class));
    if (!x) return nullptr;
    x->id = id;
    x->bottom = bottom;
    x->top = top;
    x->left = left;
    x->right = right;
    // A group is held by its table alone (callers look it up by id each
    // time), so the one this replaces goes with its place in the table.
    t_jtoolbargroup *replaced = find(tables_().groups, id);
    store(tables_().groups, id, x);
    // Freed only after the new group is stored: group_free then finds the new record under the id
    // and leaves it in place.
    if (replaced && replaced != x) object_free(replaced);
    return x;
}

t_jtoolbargroup *jtoolbargroup_lookup(symbol *id) { return find(tables_().groups, id); }

t_jtoolbar *jtoolbar_foredge(symbol *name, long edge) {
    if (!name) return nullptr;
    if (t_jtoolbargroup *g = jtoolbargroup_lookup(name)) {
        // The order gives the edge numbers their meaning: 0 bottom, 1 top, 2 left, 3 right. A name
        // that is a group is answered from the group alone, so an empty edge gives null even if a
        // toolbar has the same name.
        symbol *edges[] = {g->bottom, g->top, g->left, g->right};
        return edge >= 0 && edge < 4 && edges[edge] ? jtoolbar_lookup(edges[edge]) : nullptr;
    }
    // A plain toolbar name counts as a bottom toolbar and has nothing for the other edges.
    return edge == JTOOLBAR_EDGE_BOTTOM ? jtoolbar_lookup(name) : nullptr;
}

t_jcontrol *jcontrol_new(symbol *id, symbol *label, symbol *classname, symbol *updatemessage, symbol *target,
                         t_atom_long length, double initial, double min, double max, t_atom_long minlength,
                         symbol *enabler, symbol *color, t_atom_long flags, symbol *extra, t_atomarray *topics) {
    if (!id || !classname) return nullptr;
    ensure_toolbar_classes();
    auto *x = static_cast<t_jcontrol *>(object_alloc(g_control_class));
    if (!x) return nullptr;
    x->id = id;
    x->label = label;
    x->classname = classname;
    // Message, target, extra and enabler get defaults, so later code can use them without a null
    // test; label and color are stored as given and may be null.
    x->updatemessage = updatemessage ? updatemessage : S("update");
    x->target = target ? target : S("owner");
    x->extra = extra ? extra : S("");
    x->length = length;
    x->minlength = minlength;
    x->initial = initial;
    x->min = min;
    x->max = max;
    x->enabler = enabler ? enabler : S("");
    x->color = color;
    x->flags = flags;
    // Cloned so that the caller keeps its own array and control_free can free this one.
    x->topics = topics ? atomarray_clone(topics) : nullptr;
    store(tables_().controls, id, x);
    return x;
}

t_jcontrol *jcontrol_lookup(symbol *id) { return find(tables_().controls, id); }

}  // extern "C"
