/*
 * Shows a tree of named items in a JUCE TreeView inside a patcher box, and defines two boxes that
 * use it: one filled by calls to its "add" method, one filled from a folder on disk. An item
 * object and its row component point at each other, and deleting the component frees the item. A
 * tree object links a box to its current view and root, and the rows call the box's methods by
 * name for text, style and events. When a patcher view appears, the box makes a root item and
 * hands it to jdatatree_patchervis; when it goes, jdatatree_forgetview cuts the link. The classes
 * must be initialised first, since the constructors return null without them.
 */
#include "editor/lists/data_tree.h"

#include <cstring>
#include <set>

#include "app/widgets/widget_services.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace {

// These stay null until the init functions below have registered the classes; the matching
// constructors test them and return null.
qorclass *g_dt_item_class = nullptr;
qorclass *g_dt_tree_class = nullptr;
qorclass *g_dt_query_class = nullptr;
qorclass *g_dt_test_class = nullptr;

constexpr t_fourcc kDataTreeFolderType = 0x666f6c64;  // 'fold'

// A method of the box called by name; null when the box has none.
method dt_owner_method(object *box, const char *name) {
    return box ? my_object_getmethod(box, S(name)) : nullptr;
}

// A colour name that cannot be looked up gives black.
juce::Colour dt_theme_colour(const char *name) {
    t_jrgba on{}, off{};
    if (jcolor_getcolor(S(name), &on, &off) != 0) return juce::Colours::black;
    return juce::Colour::fromFloatRGBA(static_cast<float>(on.red), static_cast<float>(on.green),
                                       static_cast<float>(on.blue), static_cast<float>(on.alpha));
}

}  // namespace

// --- Components ----------------------------------------------------------------------------------

DataTreeComponent::DataTreeComponent(t_jdatatree *t, object *o) : juce::TreeView("datatree"), tree(t), owner(o) {
    // Indentation is off because paintItem places the text itself. The openness and root
    // visibility set here last until jdatatree_patchervis applies the tree's own flags.
    setIndentSize(0);
    setDefaultOpenness(true);
    setRootItemVisible(false);
    setMultiSelectEnabled(false);
}

DataTreeComponent::~DataTreeComponent() {
    // A newer view may have replaced this one already, so the tree's pointer is cleared only if it
    // still means this view.
    if (tree && tree->view == this) tree->view = nullptr;
    // Deleting the root item deletes every item component, and each frees its item.
    deleteRootItem();
}

DataTreeItemComponent::DataTreeItemComponent(t_jdatatreeitem *i) : item(i), name(i->name), assoc(i->assoc) {}

// Both links are cut before the item is freed, so whoever hears its "free" notification finds no
// component that is half destroyed. An item should go this way and not by object_free directly:
// its class has no free method that would clear the component's pointer.
DataTreeItemComponent::~DataTreeItemComponent() {
    if (!item) return;
    t_jdatatreeitem *gone = item;
    item = nullptr;
    gone->component = nullptr;
    object_method(gone, S("free_cb"));
}

// Null while the row is in no view, or when the view has no owner any more; dt_owner_method
// accepts that null, so the callbacks then do nothing.
object *DataTreeItemComponent::ownerBox() const {
    auto *view = dynamic_cast<DataTreeComponent *>(getOwnerView());
    return view ? view->getOwnerBox() : nullptr;
}

// The box supplies the text through a pointer; with no "getitemtext" method the row stays blank.
void DataTreeItemComponent::paintItem(juce::Graphics &g, int width, int height) {
    const char *text = "";
    if (method m = dt_owner_method(ownerBox(), "getitemtext")) m(ownerBox(), item, &text);
    g.setColour(dt_theme_colour(isSelected() ? "toolbar_active_unique" : "patcherbrowser_results_textcolor"));
    g.setFont(qor::app::named_font(nullptr, 13.0f, juce::Font::plain));
    auto *parent = getParentItem();
    const bool childOfRoot = parent != nullptr && parent == getOwnerView()->getRootItem();
    // Direct children of the root start at 22 and anything else at 30, however deep it lies, since
    // the view adds no indentation of its own.
    const int x = childOfRoot ? 22 : 30;
    g.drawText(juce::String::fromUTF8(text ? text : ""), x, 0, width - 22, height, juce::Justification::centredLeft,
               true);
}

void DataTreeItemComponent::paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area,
                                                 juce::Colour, bool) {
    const float cy = area.getHeight() / 2.0f;
    // An open row gets a triangle pointing down, a closed one a triangle pointing right. For an
    // area 20 high, cy is 10, so the open one runs from y 7 to its tip at y 13 and the closed one
    // has its tip at x 15.5, y 10.
    juce::Path p;
    if (isOpen())
        p.addTriangle(10.5f, cy - 3.0f, 13.5f, cy + 3.0f, 16.5f, cy - 3.0f);
    else
        p.addTriangle(11.0f, cy - 3.0f, 15.5f, cy, 11.0f, cy + 3.0f);
    // The button area's origin is the row's: the corners are in row coordinates.
    p.applyTransform(juce::AffineTransform::translation(0.0f, area.getY()));
    g.setColour(dt_theme_colour("patcherbrowser_results_textcolor"));
    // The triangle is outlined unless the box has "getdisclosurestyle" and answers non-zero.
    bool filled = false;
    if (method m = dt_owner_method(ownerBox(), "getdisclosurestyle"))
        filled = reinterpret_cast<t_atom_long>(m(ownerBox())) != 0;
    if (filled)
        g.fillPath(p);
    else
        g.strokePath(p, juce::PathStrokeType(1.0f));
}

// The view calls this for changes made by code as well, so "setopen" on an item reaches the box
// just like a click.
void DataTreeItemComponent::itemOpennessChanged(bool isNowOpen) {
    if (method m = dt_owner_method(ownerBox(), "onopenclose")) m(ownerBox(), item, static_cast<t_atom_long>(isNowOpen));
}

void DataTreeItemComponent::itemClicked(const juce::MouseEvent &e) {
    // The strip left of the text, up to x 21, acts as the disclosure button. The toggle comes
    // first, so the box gets "onopenclose" before "onclick", and it gets "onclick" for clicks in
    // the strip too.
    if (e.x <= 21) setOpen(!isOpen());
    if (method m = dt_owner_method(ownerBox(), "onclick"))
        m(ownerBox(), item, static_cast<t_atom_long>(e.x), static_cast<t_atom_long>(e.y));
}

void DataTreeItemComponent::itemDoubleClicked(const juce::MouseEvent &e) {
    if (method m = dt_owner_method(ownerBox(), "ondblclick"))
        m(ownerBox(), item, static_cast<t_atom_long>(e.x), static_cast<t_atom_long>(e.y));
}

// Sent for losing the selection as well, with 0; the box has to tell the two apart.
void DataTreeItemComponent::itemSelectionChanged(bool isNowSelected) {
    if (method m = dt_owner_method(ownerBox(), "onselect"))
        m(ownerBox(), item, static_cast<t_atom_long>(isNowSelected));
}

// --- Items -------------------------------------------------------------------------------------

namespace {

// Reached by the name "free_cb" from the component's destructor.
void item_free_cb(t_jdatatreeitem *x) { object_free(x); }

// Parenthood is kept in the components alone, so the answer is null for the root and for an item
// not yet added anywhere.
t_jdatatreeitem *item_getparent(t_jdatatreeitem *x) {
    if (!x->component) return nullptr;
    auto *parent = dynamic_cast<DataTreeItemComponent *>(x->component->getParentItem());
    return parent ? parent->getItem() : nullptr;
}

symbol *item_getname(t_jdatatreeitem *x) { return x->name; }
void *item_getassoc(t_jdatatreeitem *x) { return x->assoc; }

void item_setopen(t_jdatatreeitem *x, t_atom_long open) {
    if (x->component) x->component->setOpen(open != 0);
}

void item_select(t_jdatatreeitem *x) {
    if (!x->component) return;
    // Clears any other selection first and notifies, so the box hears "onselect" as if the user
    // had clicked.
    x->component->setSelected(true, true, juce::sendNotification);
    if (auto *view = x->component->getOwnerView()) view->scrollToKeepItemVisible(x->component);
}

}  // namespace

// Makes the item together with its component. The component is the caller's until it is added
// under another one or set as a view's root; after that, deleting the view deletes it and frees
// the item. A null name becomes the empty symbol.
t_jdatatreeitem *jdatatreeitem_new(symbol *name, void *assoc) {
    if (!g_dt_item_class) return nullptr;
    auto *x = static_cast<t_jdatatreeitem *>(object_alloc(g_dt_item_class));
    if (!x) return nullptr;
    x->name = name ? name : S("");
    x->assoc = assoc;
    x->component = new DataTreeItemComponent(x);
    return x;
}

// --- Trees -------------------------------------------------------------------------------------

namespace {

// Stops listening to the root and forgets it, without freeing it: the root belongs to the view's
// components.
void tree_detach_root(t_jdatatree *x) {
    if (x->root) object_detach_byptr(x, x->root);
    x->root = nullptr;
}

// The root is freed when its view goes. Clearing x->root at that moment keeps the tree from
// holding a dead pointer, and query_root depends on it.
t_qor_err tree_notify(t_jdatatree *x, symbol *, symbol *msg, void *sender, void *) {
    if (sender && sender == x->root && msg == S("free")) tree_detach_root(x);
    return QOR_ERR_NONE;
}

// A view can outlive its tree, so it is told to forget it; otherwise its destructor would read
// freed memory.
void tree_free(t_jdatatree *x) {
    tree_detach_root(x);
    if (x->view) x->view->forgetTree();
    x->view = nullptr;
}

}  // namespace

// The owner is the box that the rows will call. Both flags start at 0, which means a hidden root
// and closed items.
t_jdatatree *jdatatree_new(object *owner) {
    if (!g_dt_tree_class) return nullptr;
    auto *x = static_cast<t_jdatatree *>(object_alloc(g_dt_tree_class));
    if (!x) return nullptr;
    x->owner = owner;
    x->root = nullptr;
    x->view = nullptr;
    x->showroot = 0;
    x->defaultopen = 0;
    return x;
}

// Creates a view, hands it to the patcher view and makes it the tree's current one. The tree
// serves one view at a time, so a second call replaces the first view.
void jdatatree_patchervis(t_jdatatree *x, object *patcherview, t_jdatatreeitem *root) {
    if (!x) return;
    auto *view = new DataTreeComponent(x, x->owner);
    object_method(patcherview, S("setcontainedcomponent"), x->owner, static_cast<juce::Component *>(view));
    // The earlier view (if it is still there) no longer answers to this tree.
    if (x->view && x->view != view) x->view->forgetTree();
    x->view = view;
    // The old root is released before the new one is attached. If the same root is passed again,
    // its attachment is kept and not doubled.
    if (x->root && x->root != root) tree_detach_root(x);
    if (root && root->component) {
        view->setRootItem(root->component);
        if (x->root != root) object_attach_byptr_register(x, root, S("nobox"));
        x->root = root;
    } else {
        x->root = nullptr;
    }
    view->setRootItemVisible(x->showroot != 0);
    view->setDefaultOpenness(x->defaultopen != 0);
}

// Deletes nothing: the view removes its own items when it is destroyed, and by then it no longer
// matches x->view and leaves the tree alone.
void jdatatree_forgetview(t_jdatatree *x) {
    if (!x) return;
    tree_detach_root(x);
    x->view = nullptr;
}

// --- The tree boxes' common parts ----------------------------------------------------------------

namespace {

// The box itself, its tree and its outlet, and the box listening to its
// patcher's boxes; false when the box could not be set up.
bool tree_box_begin(object *x, t_jbox *box, t_jdatatree *&tree, void *&outlet, long argc, atom *argv) {
    // On failure nothing below has been made, so the caller has to drop the object and return
    // null.
    if (jbox_new(box, 327, argc, argv) != 0) return false;
    // May be null if the tree class is not registered; the boxes test their tree pointer before
    // using it.
    tree = jdatatree_new(&box->b_ob);
    outlet = outlet_new(x, nullptr);
    box->b_firstin = &box->b_ob;
    // Paired with the removal in tree_box_end.
    if (box->b_patcher) jpatcher_addboxlistener(box->b_patcher, &box->b_ob);
    return true;
}

// Undoes tree_box_begin; a view still showing the tree stops asking the box.
void tree_box_end(t_jbox *box, t_jdatatree *&tree) {
    if (box->b_patcher) jpatcher_removeboxlistener(box->b_patcher, &box->b_ob);
    if (tree) {
        // The view is cut off from the box before the tree is freed, because a repaint or click
        // could still arrive and call into a box that is going away.
        if (tree->view) tree->view->forgetOwner();
        object_free(tree);
    }
    tree = nullptr;
    jbox_free(box);
}

void tree_showroot(t_jdatatree *tree, t_atom_long show) {
    if (!tree) return;
    // Kept in the tree as well as applied, so that a view opened later gets the same setting.
    tree->showroot = show != 0;
    if (tree->view) tree->view->setRootItemVisible(show != 0);
}

}  // namespace

// --- The query box -----------------------------------------------------------------------------

namespace {

// The jbox comes first, so one pointer serves as box and as query object. The root is a plain copy
// that can go stale; read it through query_root.
struct t_jdtquery {
    t_jbox box;
    t_jdatatree *tree;
    t_jdatatreeitem *root;
    void *outlet;
};

void *jdtquery_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_dt_query_class) return nullptr;
    auto *x = static_cast<t_jdtquery *>(object_alloc(g_dt_query_class));
    if (!x) return nullptr;
    // Cleared before the set-up, because a failed set-up ends in object_free, whose free method
    // looks at the tree.
    x->tree = nullptr;
    x->root = nullptr;
    if (!tree_box_begin(&x->box.b_ob, &x->box, x->tree, x->outlet, argc, argv)) {
        object_free(x);
        return nullptr;
    }
    // The saved attributes are applied before jbox_ready, which comes last, once the box is
    // complete.
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

void jdtquery_free(t_jdtquery *x) { tree_box_end(&x->box, x->tree); }

// The box's root item while its view still holds it.
t_jdatatreeitem *query_root(t_jdtquery *x) {
    // When a view deletes its root, the tree clears its own pointer but x->root keeps the old
    // address. The comparison catches that: a null tree root never equals a non-null x->root, so
    // the stale pointer is not followed.
    return (x->tree && x->root && x->tree->root == x->root) ? x->root : nullptr;
}

// Each view gets a fresh root, so items added for an earlier view do not carry over. "vis" goes
// out last, when query_root already answers, so a listener can add its items at once.
void jdtquery_newpatcherview(t_jdtquery *x, object *patcherview) {
    if (!patcherview || !x->tree) return;
    x->root = jdatatreeitem_new(S("root"), S("xroot"));
    jdatatree_patchervis(x->tree, patcherview, x->root);
    object_notify(x, S("vis"), nullptr);
}

void jdtquery_freepatcherview(t_jdtquery *x, object *) {
    jdatatree_forgetview(x->tree);
    x->root = nullptr;
}

void jdtquery_showroot(t_jdtquery *x, t_atom_long show) { tree_showroot(x->tree, show); }

// The text belongs to the item's symbol; the caller must not free it.
void jdtquery_getitemtext(t_jdtquery *, t_jdatatreeitem *item, const char **text) {
    if (text) *text = (item && item->name) ? item->name->name : "";
}

// Adds under the given parent, or under the root when the parent is null or has no component.
// Returns null while no view shows the tree. The new item belongs to the tree, and equal names
// make separate items.
t_jdatatreeitem *jdtquery_add(t_jdtquery *x, t_jdatatreeitem *parent, symbol *name, void *assoc) {
    t_jdatatreeitem *root = query_root(x);
    if (!root || !root->component) return nullptr;
    DataTreeItemComponent *under = (parent && parent->component) ? parent->component : root->component;
    t_jdatatreeitem *item = jdatatreeitem_new(name, assoc);
    if (!item) return nullptr;
    under->addSubItem(item->component);
    return item;
}

// The view allows one selected row at most, so index 0 is the whole selection.
t_jdatatreeitem *selected_item(t_jdtquery *x) {
    if (!x->tree || !x->tree->view) return nullptr;
    auto *c = dynamic_cast<DataTreeItemComponent *>(x->tree->view->getSelectedItem(0));
    return c ? c->getItem() : nullptr;
}

t_jdatatreeitem *jdtquery_getselected(t_jdtquery *x) { return selected_item(x); }

void jdtquery_ensureselecteditemisvisible(t_jdtquery *x) {
    t_jdatatreeitem *item = selected_item(x);
    // A selected item can only have come from an existing view, so the tree and view need no
    // second test.
    if (item && item->component) x->tree->view->scrollToKeepItemVisible(item->component);
}

// Listeners hear about new selections only; the call with 0 for a row losing its selection is
// dropped.
void jdtquery_onselect(t_jdtquery *x, t_jdatatreeitem *item, t_atom_long selected) {
    if (selected) object_notify(x, S("selected"), item);
}

void jdtquery_onopenclose(t_jdtquery *x, t_jdatatreeitem *item, t_atom_long open) {
    object_notify(x, S(open ? "itemopened" : "itemclosed"), item);
}

// Non-zero makes paintOpenCloseButton fill the triangle.
t_atom_long jdtquery_getdisclosurestyle(t_jdtquery *) { return 1; }

// Registered as the boxes' "paint": the contained tree view does the drawing.
void dt_paint_nothing(object *, object *) {}

t_qor_err query_notify(t_jdtquery *, symbol *, symbol *, void *, void *) { return QOR_ERR_NONE; }

// --- The test box ------------------------------------------------------------------------------

struct test_record {
    short kind;  // 1 folder, 0 file
    short path;  // the folder itself for a folder, the containing folder for a file
    symbol *name;
};

// rootrecord is the box's until the root item is freed; jdatatreetest_notify then frees the record
// and clears this field.
struct t_jdatatreetest {
    t_jbox box;
    t_jdatatree *tree;
    void *outlet;
    test_record *rootrecord;
};

// Zeroed memory owned by the item that carries it as its assoc; jdatatreetest_notify frees it
// along with the item.
test_record *dt_new_record(short kind, short path, symbol *name) {
    auto *r = reinterpret_cast<test_record *>(sysmem_newptrclear(sizeof(test_record)));
    if (!r) return nullptr;
    r->kind = kind;
    r->path = path;
    r->name = name;
    return r;
}

// Walks a folder into the tree under parent. A link back up the tree or a
// very deep or large folder would otherwise never end: the walk goes no
// deeper than the bound, makes no more items than the bound and enters each
// folder once.
struct filling {
    t_jdatatreetest *box;
    std::set<short> visited;
    // Counts over the whole walk, not per folder; the root item is not included.
    int items = 0;
};

// Takes over the record: if no item can be made it is freed here, otherwise it goes when the item
// does. The attachment makes the box hear the item's "free", without which the record would stay
// allocated.
t_jdatatreeitem *attached_item(filling &f, test_record *record, DataTreeItemComponent *parent) {
    t_jdatatreeitem *item = jdatatreeitem_new(record->name, record);
    if (!item) {
        sysmem_freeptr(reinterpret_cast<char *>(record));
        return nullptr;
    }
    object_attach_byptr_register(f.box, item, S("nobox"));
    parent->addSubItem(item->component);
    ++f.items;
    return item;
}

void fill_folder(filling &f, short path, DataTreeItemComponent *parent, int depth) {
    // A folder refused here has its own row already, since the row is made before the recursive
    // call. One at the depth bound, or reached a second time through a link, is therefore listed
    // without contents.
    if (depth >= kDataTreeTestMaxDepth || !f.visited.insert(path).second) return;
    void *folder = path_openfolder(path);
    if (!folder) return;
    t_fourcc type = 0;
    char name[QOR_FILENAME_CHARS];
    // The bound is tested before the next entry is read. The count is shared, so once it is
    // reached the loops of the enclosing folders end too.
    while (f.items < kDataTreeTestMaxItems && path_foldernextfile(folder, &type, name, 0)) {
        // Skips hidden entries, and with them "." and "..", which would lead back up the tree.
        if (name[0] == '.') continue;
        if (type == kDataTreeFolderType) {
            char full[QOR_PATH_CHARS];
            t_path sub = 0;
            char file[QOR_FILENAME_CHARS];
            // The folder's name is turned into a path number by way of its full pathname; an entry
            // that cannot be resolved is skipped.
            if (path_topathname(path, name, full) != 0 || path_frompathname(full, &sub, file) != 0) continue;
            test_record *record = dt_new_record(1, static_cast<short>(sub), S(name));
            // Leaves the loop instead of returning, so that the folder is still closed below.
            if (!record) break;
            if (t_jdatatreeitem *item = attached_item(f, record, parent))
                fill_folder(f, static_cast<short>(sub), item->component, depth + 1);
        } else {
            test_record *record = dt_new_record(0, path, S(name));
            if (!record) break;
            attached_item(f, record, parent);
        }
    }
    path_closefolder(folder);
}

void *jdatatreetest_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_dt_test_class) return nullptr;
    auto *x = static_cast<t_jdatatreetest *>(object_alloc(g_dt_test_class));
    if (!x) return nullptr;
    x->tree = nullptr;
    // Cleared early for the same reason as the tree: the free method reads both if the set-up
    // fails.
    x->rootrecord = nullptr;
    if (!tree_box_begin(&x->box.b_ob, &x->box, x->tree, x->outlet, argc, argv)) {
        object_free(x);
        return nullptr;
    }
    const t_path home = path_getdefault();
    char name[QOR_FILENAME_CHARS] = "";
    path_getname(home, name, nullptr);
    // May be null when memory runs out; the view is then given a tree without a root.
    x->rootrecord = dt_new_record(1, static_cast<short>(home), S(name));
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

void jdatatreetest_free(t_jdatatreetest *x) {
    // Comes before the record is looked at, since an item freed in the meantime clears rootrecord
    // through the notification.
    tree_box_end(&x->box, x->tree);
    // A root record no item took over.
    if (x->rootrecord) sysmem_freeptr(reinterpret_cast<char *>(x->rootrecord));
    x->rootrecord = nullptr;
}

void jdatatreetest_newpatcherview(t_jdatatreetest *x, object *patcherview) {
    if (!patcherview || !x->tree) return;
    t_jdatatreeitem *root = nullptr;
    if (x->rootrecord) {
        char name[QOR_FILENAME_CHARS] = "";
        path_getname(x->rootrecord->path, name, nullptr);
        // The item now carries the root record as its assoc, while rootrecord still points to it;
        // both mean the same memory.
        root = jdatatreeitem_new(S(name), x->rootrecord);
        if (root) {
            // The box attaches to the root for its record, and jdatatree_patchervis attaches the
            // tree to it separately to learn when the root goes.
            object_attach_byptr_register(x, root, S("nobox"));
            filling f{x, {}, 0};
            // The walk runs before the items are in a view, so their components find no owner box
            // and call nothing while the tree is built.
            fill_folder(f, x->rootrecord->path, root->component, 0);
        }
    }
    jdatatree_patchervis(x->tree, patcherview, root);
}

void jdatatreetest_freepatcherview(t_jdatatreetest *x, object *) { jdatatree_forgetview(x->tree); }

void jdatatreetest_showroot(t_jdatatreetest *x, t_atom_long show) { tree_showroot(x->tree, show); }

// Frees an item's record when the item is freed; anything else goes to jbox_notify.
t_qor_err jdatatreetest_notify(t_jdatatreetest *x, symbol *s, symbol *msg, void *sender, void *data) {
    if (msg == S("free") && sender && object_classname(sender) == S("jdatatreeitem")) {
        auto *item = static_cast<t_jdatatreeitem *>(sender);
        object_detach_byptr(x, item);
        auto *record = static_cast<test_record *>(item->assoc);
        // Clearing the box's pointer before freeing keeps jdatatreetest_free from freeing the same
        // record twice.
        if (record == x->rootrecord) x->rootrecord = nullptr;
        if (record) sysmem_freeptr(reinterpret_cast<char *>(record));
        item->assoc = nullptr;
        post("jdatatreetest: free called for %s", item->name ? item->name->name : "");
        return QOR_ERR_NONE;
    }
    return jbox_notify(&x->box, s, msg, sender, data);
}

void dt_add_box_methods(qorclass *c, method newview, method freeview, method showroot) {
    class_addmethod(c, newview, "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, freeview, "freepatcherview", ARG_DIRECT, 0);
    class_addmethod(c, showroot, "showroot", ARG_LONG, 0);
    class_addmethod(c, as_method(dt_paint_nothing), "paint", ARG_DIRECT, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0. 0. 200. 200.");
}

}  // namespace

// Can be called again without effect. The class pointer is set last, so jdtquery_new works only
// once the class is registered.
extern "C" void jdtquery_initclass(void) {
    if (g_dt_query_class) return;
    qorclass *c = class_new("jdtquery", as_method(jdtquery_new), as_method(jdtquery_free), sizeof(t_jdtquery),
                            nullptr, ARG_ATOMS, 0);
    if (!c) return;
    // The constructor takes its arguments from a dictionary and returns null without one, so this
    // flag has to be set.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 8192);
    dt_add_box_methods(c, as_method(jdtquery_newpatcherview), as_method(jdtquery_freepatcherview),
                    as_method(jdtquery_showroot));
    // The rows look these methods up by name and skip those that are missing. A name changed here
    // but not in the component would raise no error; the callback would just stop. Clicks have no
    // method here, so this box ignores them.
    class_addmethod(c, as_method(jdtquery_getitemtext), "getitemtext", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jdtquery_add), "add", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jdtquery_getselected), "getselected", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jdtquery_onselect), "onselect", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jdtquery_onopenclose), "onopenclose", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jdtquery_getdisclosurestyle), "getdisclosurestyle", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jdtquery_ensureselecteditemisvisible), "ensureselecteditemisvisible", ARG_DIRECT,
                    0);
    class_addmethod(c, as_method(query_notify), "notify", ARG_DIRECT, 0);
    class_register(S("box"), c);
    g_dt_query_class = c;
}

// Each class has its own test, so a repeated call makes only those that do not exist yet.
extern "C" void jdatatree_initclass(void) {
    if (!g_dt_item_class) {
        qorclass *c = class_new("jdatatreeitem", nullptr, nullptr, sizeof(t_jdatatreeitem), nullptr, 0, 0);
        if (c) {
            // The name has to match the one DataTreeItemComponent's destructor calls, or items
            // would not be freed with their rows.
            class_addmethod(c, as_method(item_free_cb), "free_cb", ARG_DIRECT, 0);
            class_addmethod(c, as_method(item_getparent), "getparent", ARG_DIRECT, 0);
            class_addmethod(c, as_method(item_getname), "getname", ARG_DIRECT, 0);
            class_addmethod(c, as_method(item_getassoc), "getassoc", ARG_DIRECT, 0);
            class_addmethod(c, as_method(item_setopen), "setopen", ARG_DIRECT, 0);
            class_addmethod(c, as_method(item_select), "select", ARG_DIRECT, 0);
            class_register(S("nobox"), c);
            g_dt_item_class = c;
        }
    }
    if (!g_dt_tree_class) {
        qorclass *c = class_new("jdatatree", nullptr, as_method(tree_free), sizeof(t_jdatatree), nullptr, 0, 0);
        if (c) {
            // Needed for the tree to hear that its root has been freed.
            class_addmethod(c, as_method(tree_notify), "notify", ARG_DIRECT, 0);
            class_register(S("nobox"), c);
            g_dt_tree_class = c;
        }
    }
    if (!g_dt_test_class) {
        qorclass *c = class_new("jdatatreetest", as_method(jdatatreetest_new), as_method(jdatatreetest_free),
                                sizeof(t_jdatatreetest), nullptr, ARG_ATOMS, 0);
        if (c) {
            c->flags |= CLASS_FLAG_NEWDICTIONARY;
            jbox_initclass(c, 8192);
            dt_add_box_methods(c, as_method(jdatatreetest_newpatcherview), as_method(jdatatreetest_freepatcherview),
                            as_method(jdatatreetest_showroot));
            class_addmethod(c, as_method(jdatatreetest_notify), "notify", ARG_DIRECT, 0);
            class_register(S("box"), c);
            g_dt_test_class = c;
        }
    }
    jdtquery_initclass();
}
