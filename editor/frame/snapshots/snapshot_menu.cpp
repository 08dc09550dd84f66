// The snapshot menu box "toolbarsnapshotmenu" and what the snapshot boxes
// share: the client's questions and the snapshot gesture.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "editor/frame/snapshots/snapshot_views.h"

#include "app/widgets/widget_services.h"
#include "kernel/model/object_model.h"
#include "qor/qor_eventcontext.h"

using qor::kernel::as_method;

namespace qor::editor::frame {

namespace {

// Shows a client's snapshots as a popup menu and turns the user's choice into a message back to
// that client. toolbarsnapshotmenu_fill reads the client's list into the component's entries; a
// click goes from itemSelected by message to menu_itemselected, which restores a snapshot or adds
// one. Between the two, menu_notify refills the menu when the client reports a changed list, and
// drops the client or the view when it is freed. The component belongs to the patcher view, so the
// box reaches it through a holder that turns null with it. The questions and the gesture at the
// top also serve the snapshot window.
long as_long(void *v) { return static_cast<long>(reinterpret_cast<intptr_t>(v)); }

}  // namespace

// --- The client's questions ---------------------------------------------------------------------

long snapshot_count(object *client) {
    // zgetfn is asked first, so a client without the method counts as having no snapshots.
    return client && zgetfn(client, snapsym("getnumsnapshots")) ? as_long(object_method(client, snapsym("getnumsnapshots"))) : 0;
}

long snapshot_current(object *client) {
    // The fallback is -1 because 0 is a real index, the first snapshot.
    return client && zgetfn(client, snapsym("getcurrentsnapshot")) ? as_long(object_method(client, snapsym("getcurrentsnapshot")))
                                                              : -1;
}

symbol *snapshot_name(object *client, long index) {
    symbol *s = client && zgetfn(client, snapsym("getsnapshotname"))
                    ? static_cast<symbol *>(object_method(client, snapsym("getsnapshotname"), reinterpret_cast<void *>(
                                                                                             static_cast<intptr_t>(index))))
                    : nullptr;
    // Not null on any path, so callers may read ->name unchecked.
    return s ? s : snapsym("");
}

bool snapshot_embedded(object *client, long index) {
    // The answer comes back in a pointer-sized result, where anything but null means yes.
    return client && zgetfn(client, snapsym("getembedsnapshot")) &&
           object_method(client, snapsym("getembedsnapshot"), reinterpret_cast<void *>(static_cast<intptr_t>(index))) !=
               nullptr;
}

// The numbers go first and the name last: {3} with a name becomes two atoms, an integer 3 and then
// the symbol. A null name adds no atom, and a null client makes the call do nothing.
void snapshot_send(object *client, const char *selector, std::initializer_list<t_atom_long> numbers, symbol *name) {
    if (!client) return;
    std::vector<atom> av;
    for (t_atom_long n : numbers) {
        atom a;
        atom_setlong(&a, n);
        av.push_back(a);
    }
    if (name) {
        atom a;
        atom_setsym(&a, name);
        av.push_back(a);
    }
    object_method_typed(client, snapsym(selector), static_cast<long>(av.size()), av.data(), nullptr);
}

// The begin and end calls are tied to a scope, so an early return still closes the gesture. Keep
// the object in a named variable: a temporary would end before the edits are sent.
snapshot_gesture::snapshot_gesture(object *client) { eventcontext_begin(EVENTCONTEXT_CLASS_UI, 772, 0, client); }

snapshot_gesture::~snapshot_gesture() { eventcontext_end(); }

// --- The component ------------------------------------------------------------------------------

ToolbarSnapshotMenuComponent::ToolbarSnapshotMenuComponent(t_toolbarsnapshotmenu *x, object *v) : box(x) {
    owner = this;
    controlObject = nullptr;
    view = v;
    // -1 stands for no entry, which itemSelected turns away.
    selectedIndex = -1;
    text.clear();
    style = 2;
    textMargin = 1;
    useEllipses = true;
    rowHeight = qor::app::system_font(13.0f, juce::Font::bold).getHeight();
    // The component takes the clicks itself and its children get none.
    setInterceptsMouseClicks(true, false);
}

void ToolbarSnapshotMenuComponent::mouseDown(const juce::MouseEvent &e) { mouseDownMenu(e, true); }

void ToolbarSnapshotMenuComponent::itemSelected() {
    // Nothing chosen is no choice: it must not restore snapshot 0.
    if (!box || selectedIndex < 0 || selectedIndex >= static_cast<long long>(entries.size())) return;
    // The entry's value is sent, not its position: with three snapshots "New..." sits at position
    // 3 but carries -99.
    const double v = entries[static_cast<size_t>(selectedIndex)].value;
    object_method_long(&box->box.b_ob, snapsym("itemselected"), static_cast<t_atom_long>(v), nullptr);
}

// --- The box ------------------------------------------------------------------------------------

namespace {

// Set once the class is registered; it also keeps toolbarsnapshotmenu_initclass from running
// twice.
qorclass *g_menu_class = nullptr;

ToolbarSnapshotMenuComponent *menu_component(t_toolbarsnapshotmenu *x) {
    // Null in two cases: the holder is gone, or the view has already deleted the component.
    return x->component ? x->component->getComponent() : nullptr;
}

void *menu_new(symbol *, long argc, atom *argv) {
    // These fields are set before the dictionary's attributes are applied. The setter of
    // "snapshotobject" detaches whatever the field holds, so it must find null there.
    return snapshot_box_new<t_toolbarsnapshotmenu>(g_menu_class, argc, argv, [](t_toolbarsnapshotmenu *x) {
        x->view = nullptr;
        x->snapshotobject = nullptr;
        x->visible = 1;
    });
}

void menu_free(t_toolbarsnapshotmenu *x) {
    if (x->view) object_detach_byptr(x, x->view);
    x->view = nullptr;
    if (x->snapshotobject) object_detach_byptr(x, x->snapshotobject);
    x->snapshotobject = nullptr;
    // The component can outlive the box because the view owns it. With its back pointer cleared, a
    // late itemSelected returns at once.
    if (ToolbarSnapshotMenuComponent *c = menu_component(x)) c->box = nullptr;
    // Deletes the holder only, not the component it points to.
    delete x->component;
    x->component = nullptr;
    jbox_free(&x->box);
}

void menu_newpatcherview(t_toolbarsnapshotmenu *x, object *view) {
    if (!view) return;
    auto *c = new ToolbarSnapshotMenuComponent(x, view);
    c->setAlwaysOnTop(true);
    c->setVisible(true);
    object_method(view, snapsym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    *x->component = c;
    toolbarsnapshotmenu_fill(x);
}

void menu_vis(t_toolbarsnapshotmenu *x, object *view) {
    // A repeated notice for the same view is ignored, so the box attaches to it once.
    if (!view || x->view == view) return;
    if (x->view) object_detach_byptr(x, x->view);
    object_attach_byptr_register(x, view, snapsym("nobox"));
    x->view = view;
}

void menu_invis(t_toolbarsnapshotmenu *x, object *view) {
    // A null view lets go of whichever view is attached; a notice about some other view changes
    // nothing.
    if (!x->view || (view && view != x->view)) return;
    object_detach_byptr(x, x->view);
    x->view = nullptr;
}

void menu_nothing(t_toolbarsnapshotmenu *, object *) {}

void check_current(t_toolbarsnapshotmenu *x) {
    ToolbarSnapshotMenuComponent *c = menu_component(x);
    if (!c || !x->snapshotobject) return;
    const long current = snapshot_current(x->snapshotobject);
    // Starts from no selection, so a current snapshot of -1, or one past the listed ones, leaves
    // the menu without a choice. The repaint below then runs in either case, unlike the one in
    // toolbarsnapshotmenu_fill.
    c->selectedIndex = -1;
    for (size_t i = 0; i < c->entries.size(); ++i)
        if (c->entries[i].value == static_cast<double>(current) && current >= 0) {
            c->selectedIndex = static_cast<long long>(i);
            break;
        }
    c->repaint();
}

t_qor_err menu_notify(t_toolbarsnapshotmenu *x, symbol *s, symbol *msg, void *sender, void *data) {
    if (sender && sender == x->snapshotobject) {
        // The list is rebuilt only while a component exists and its view is attached.
        if (msg == snapsym("snapshotlistchanged") && menu_component(x) && x->view) {
            toolbarsnapshotmenu_fill(x);
            check_current(x);
        } else if (msg == snapsym("free")) {
            x->snapshotobject = nullptr;
        }
    } else if (sender && sender == x->view && msg == snapsym("free")) {
        object_detach_byptr(x, x->view);
        x->view = nullptr;
    }
    return jbox_notify(&x->box, s, msg, sender, data);
}

void menu_itemselected(t_toolbarsnapshotmenu *x, t_atom_long v) {
    object *client = x->snapshotobject;
    if (!client) return;
    if (v == static_cast<t_atom_long>(kSnapshotMenuNew)) {
        const long current = snapshot_current(client);
        auto *name = static_cast<symbol *>(
            object_method(client, snapsym("proposename"), reinterpret_cast<void *>(static_cast<intptr_t>(current))));
        // The count is the index just past the last snapshot, so the new one goes to the end: with
        // 4 snapshots the message carries 4. Name and count are read before the gesture opens.
        const long n = snapshot_count(client);
        snapshot_gesture gesture(client);
        snapshot_send(client, "addsnapshot", {n}, name ? name : snapsym(""));
        return;
    }
    // Only a listed snapshot is restored.
    if (v >= 0 && v < kSnapshotMenuMax) snapshot_send(client, "restore", {v});
}

t_qor_err menu_visible_set(t_toolbarsnapshotmenu *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return QOR_ERR_NONE;
    x->visible = atom_getlong(av) != 0 ? 1 : 0;
    // Without a component or an attached view the value is only stored.
    if (ToolbarSnapshotMenuComponent *c = menu_component(x); c && x->view) c->setVisible(x->visible != 0);
    return QOR_ERR_NONE;
}

t_qor_err menu_snapshotobject_set(t_toolbarsnapshotmenu *x, object *, long ac, atom *av) {
    // Anything but an object atom, or no atom at all, clears the client.
    object *client = ac > 0 && av && atom_gettype(av) == ATOM_OBJ ? atom_getobj(av) : nullptr;
    // The old client is let go before the field changes; otherwise its later notices would still
    // reach this box but match no sender in menu_notify.
    if (x->snapshotobject) object_detach_byptr(x, x->snapshotobject);
    x->snapshotobject = client;
    if (client) {
        object_attach_byptr_register(x, client, snapsym("nobox"));
        toolbarsnapshotmenu_fill(x);
    }
    return QOR_ERR_NONE;
}

}  // namespace

void toolbarsnapshotmenu_fill(t_toolbarsnapshotmenu *x) {
    object *client = x->snapshotobject;
    if (!client) return;
    // Sent before the count is read, and also when there is no component yet, so the list below
    // reflects what the client did in answer.
    object_method(client, snapsym("updatefilesnapshots"));
    ToolbarSnapshotMenuComponent *c = menu_component(x);
    if (!c) return;
    c->entries.clear();
    c->selectedIndex = -1;
    // A client with 12000 snapshots gets entries 0 to 9999, the same range menu_itemselected
    // accepts.
    const long n = std::min(snapshot_count(client), kSnapshotMenuMax);
    const long current = snapshot_current(client);
    for (long i = 0; i < n; ++i) {
        c->addMenuItem(snapshot_name(client, i)->name, static_cast<double>(i));
        // With three snapshots and current 1, the entries carry 0, 1, 2 and -99 and selectedIndex
        // is 1.
        if (i == current && c->selectedIndex < 0) c->selectedIndex = i;
    }
    if (c->selectedIndex >= 0) c->repaint();
    // Added after the loop, so that positions 0 to n-1 equal the snapshot indexes; an empty list
    // still offers this entry.
    c->addMenuItem(gensym_tr("New...")->name, kSnapshotMenuNew);
}

void toolbarsnapshotmenu_initclass() {
    if (g_menu_class) return;
    qorclass *c = class_new("toolbarsnapshotmenu", as_method(menu_new), as_method(menu_free),
                            sizeof(t_toolbarsnapshotmenu), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(menu_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(menu_vis), "patcherview_vis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(menu_invis), "patcherview_invis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(menu_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(menu_nothing), "freepatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(menu_itemselected), "itemselected", ARG_LONG, 0);
    // A setter is given besides the offset because a change must also reach the component.
    class_addattr(c, attr_offset_new("visible", snapsym("char"), 0, nullptr, as_method(menu_visible_set),
                                     offsetof(t_toolbarsnapshotmenu, visible)));
    class_addattr(c, attr_offset_new("snapshotobject", snapsym("object"), 0, nullptr, as_method(menu_snapshotobject_set),
                                     offsetof(t_toolbarsnapshotmenu, snapshotobject)));
    class_attr_addattr_parse(c, "patching_rect", "default", snapsym("float64"), 0, "0. 0. 200. 200.");
    class_register(snapsym("box"), c);
    g_menu_class = c;
}

}  // namespace qor::editor::frame
