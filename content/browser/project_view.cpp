// The project view box, its component, tree and rows: see project_view.h.
#include "content/browser/project_view.h"

#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "app/widgets/widget_services.h"
#include "content/browser/contained_box.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::content {

namespace project_detail {

symbol *pvsym(const char *s) { return gensym(s); }

// The box comes first so that the object pointer and the t_projectview pointer can be cast into
// each other. The root and component pointers are borrowed: pv_free only clears them. The model is
// attached to, not owned, and its pointer is cleared when the model is freed.
struct t_projectview {
    t_jbox box;
    ProjectCategoryHeaderItem *root;
    ProjectViewComponent *component;
    object *model;
    symbol *dragrole;
    symbol *name;
    object *view;
    symbol *filtertext;
};

qorclass *g_class = nullptr;
qorclass *g_watcher_class = nullptr;

// Listens to a view's model and tells the view when the model goes.
struct t_watcher {
    object ob;
    ProjectViewComponent *component;
    // Null once the model has been freed, which tells the component's destructor not to detach
    // from it.
    object *model;
};

// The optional model messages: nothing is sent to a model without the method.
bool answers(object *model, const char *message) { return model && zgetfn(model, pvsym(message)); }

using contained_box::ask;

// The model's items of a category: 0 and a new array, or non-zero.
long items_of(object *model, const char *message, void *category, long &count, atom *&atoms) {
    // Both outputs are reset first, so a model without the method leaves no stale array or count
    // with the caller.
    count = 0;
    atoms = nullptr;
    if (!answers(model, message)) return -1;
    const long err = reinterpret_cast<long>(object_method(model, pvsym(message), category, &count, &atoms));
    // An empty list is reported as a failure too: error 0 with count 0 returns -1. After a 0 the
    // caller can therefore read the first atom unchecked and has to free the array; after anything
    // else there is nothing to free.
    if (err != 0 || count <= 0 || !atoms) {
        if (atoms) sysmem_freeptr(atoms);
        atoms = nullptr;
        count = 0;
        return err != 0 ? err : -1;
    }
    return 0;
}

// Stands in for the whole category when a header is dragged or is asked about a drop. Null when
// the category is empty or its first atom is not a symbol.
symbol *first_item(object *model, void *category) {
    long count = 0;
    atom *atoms = nullptr;
    if (items_of(model, "getitemsforcategory", category, count, atoms) != 0) return nullptr;
    symbol *first = atom_gettype(atoms) == ATOM_SYM ? atom_getsym(atoms) : nullptr;
    sysmem_freeptr(atoms);
    return first;
}

// One symbol atom per dropped path, in the application's text form.
atom *file_atoms(const juce::StringArray &files) {
    // Room for at least one atom, so an empty file list does not ask for a block of size 0. The
    // caller frees the array with sysmem_freeptr.
    auto *atoms = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(sizeof(atom)) * std::max(1, files.size())));
    for (int i = 0; i < files.size(); ++i) {
        std::string path = files[i].toStdString();
        char *conformed = nullptr;
        long size = 0;
        if (qorstring_conform(path.data(), static_cast<long>(path.size()), &conformed, &size) && conformed) {
            atom_setsym(atoms + i, pvsym(conformed));
            sysmem_freeptr(conformed);
        } else {
            // When the path cannot be conformed it is passed on as it came, so the array has a
            // symbol for each file and the count sent along with it stays right.
            atom_setsym(atoms + i, pvsym(path.c_str()));
        }
    }
    return atoms;
}

// The drag of a row: the model says whether it may start, and what it is.
juce::var start_drag(ProjectViewComponent *owner, void *category, symbol *item) {
    object *box = owner ? owner->box() : nullptr;
    object *model = owner ? owner->model() : nullptr;
    if (!box || !category) return {};
    symbol *name = nullptr, *role = nullptr;
    // An empty var makes the JUCE tree view start no drag, so a model that refuses, or does not
    // answer, simply leaves the row where it is.
    if (!ask(model, "getdragdescription", category, item, &name, &role)) return {};
    return contained_box::row_drag(box, name, role);
}

// Screen coordinates of a click on a row.
juce::Point<int> screen_point(const juce::MouseEvent &e) { return e.getScreenPosition(); }

t_qor_err watcher_notify(t_watcher *x, symbol *, symbol *msg, void *sender, void *) {
    // The sender is checked as well as the message, so the end of some other object is ignored.
    if (msg == pvsym("free") && sender == x->model) {
        // The pointer is cleared before the component is told, so that nothing done in response
        // can detach from an object that is already going.
        x->model = nullptr;
        if (x->component) x->component->forgetModel();
    }
    return 0;
}

qorclass *watcher_class() {
    // The class is made the first time a component needs a watcher. It has no constructor or
    // destructor of its own: the component fills in the fields after object_alloc and detaches
    // before freeing.
    if (!g_watcher_class) {
        qorclass *c = class_new("projectview_modelwatch", nullptr, nullptr, sizeof(t_watcher), nullptr, 0, 0);
        class_addmethod(c, as_method(watcher_notify), "notify", ARG_DIRECT, 0);
        class_register(pvsym("nobox"), c);
        g_watcher_class = c;
    }
    return g_watcher_class;
}

}  // namespace project_detail

using contained_box::ask;
using project_detail::pvsym;

double &projectview_rowheight() {
    // Returned by reference and shared: the "size" message gets this function as its template
    // argument, so one value sets the height of file rows in all project views.
    static double height = 24;
    return height;
}

project_menu_fn &projectview_menu() {
    // Returned by reference so that another function can be put in place of the native popup.
    // ProjectItem::itemClicked calls whatever is stored here.
    static project_menu_fn popup = jmenu_proxy_popup;
    return popup;
}

// The kind is not looked at, so all kinds get the same page. The half-pixel offsets put the
// one-pixel outline on pixel centres: at x 26, y 4 the page runs from 28.5, 4.5 to 39.5, 19.5.
void paint_kind_icon(juce::Graphics &g, symbol *, int x, int y) {
    // A page with a folded corner.
    const float l = x + 2.5f, t = y + 0.5f, r = x + 13.5f, b = y + 15.5f, fold = 4.0f;
    juce::Path page;
    page.startNewSubPath(l, t);
    page.lineTo(r - fold, t);
    page.lineTo(r, t + fold);
    page.lineTo(r, b);
    page.lineTo(l, b);
    page.closeSubPath();
    g.setColour(juce::Colours::white);
    g.fillPath(page);
    g.setColour(juce::Colour(0xff808080));
    g.strokePath(page, juce::PathStrokeType(1.0f));
    // The outline only cuts the corner off; these two lines draw the flap that is folded over.
    g.drawLine(r - fold, t, r - fold, t + fold, 1.0f);
    g.drawLine(r - fold, t + fold, r, t + fold, 1.0f);
}

// --- Header rows ------------------------------------------------------------------------------------

ProjectCategoryHeaderItem::ProjectCategoryHeaderItem(ProjectViewComponent *owner, void *category, bool root)
    : owner_(owner), category_(category), root_(root) {
    setDrawsInLeftMargin(false);
    setLinesDrawnForSubItems(false);
}

// Used for both the row and its disclosure button, which are painted separately, so that the two
// areas join without a visible edge. The one-pixel line on top separates the header from the row
// above.
void ProjectCategoryHeaderItem::fillBackground(juce::Graphics &g, int width, int height) {
    if (width == 0 || height == 0) return;
    g.setColour(app::theme_colour("inspector_header_background"));
    g.fillRect(0, 0, width, height);
    g.setColour(app::theme_colour("inspector_headerline"));
    g.fillRect(0, 0, width, 1);
}

void ProjectCategoryHeaderItem::paintItem(juce::Graphics &g, int width, int height) {
    if (width == 0 || height == 0) return;
    fillBackground(g, width, height);
    // The root has no category and therefore no title.
    if (!category_) return;
    const char *title = nullptr;
    ask(owner_->model(), "getcategoryheadername", category_, &title);
    if (!title || !*title) return;
    g.setColour(app::theme_colour("qorwindow_posttext"));
    g.setFont(app::system_font(15.0f, juce::Font::bold));
    g.drawText(juce::String::fromUTF8(title), 29, 0, width - 29, height - 1, juce::Justification::centredLeft, true);
}

void ProjectCategoryHeaderItem::paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area,
                                                     juce::Colour, bool) {
    // Rounded up so that a fractional area is filled right to its edge.
    const int w = static_cast<int>(std::ceil(area.getWidth())), h = static_cast<int>(std::ceil(area.getHeight()));
    fillBackground(g, w, h);
    const float c = area.getHeight() / 2;
    juce::Path p;
    // An open header points down, a closed one to the right. In a row 24 high, c is 12 and the
    // open triangle spans x 9 to 18 and y 8 to 16.
    if (isOpen())
        p.addTriangle(9, c - 4, 13.5f, c + 4, 18, c - 4);
    else
        p.addTriangle(10, c - 4.5f, 17, c, 10, c + 4.5f);
    g.setColour(juce::Colours::white);
    g.fillPath(p);
    // The model learns of opening and closing here, as part of drawing, not in itemClicked.
    // regenerateTree asks for the state back with "getcategorydisclosed", which is how a header
    // stays open or closed across a rebuild.
    ask(owner_->model(), "setcategorydisclosed", category_, static_cast<long>(isOpen() ? 1 : 0));
}

void ProjectCategoryHeaderItem::itemClicked(const juce::MouseEvent &e) {
    if (e.mods.isPopupMenu()) {
        // The menu belongs to the patcher view, so without a view, or when no such menu is found,
        // a right click does nothing. It never reaches the model as a click.
        object *view = owner_->view();
        t_jmenu *menu = jmenu_lookup(pvsym("addprojectitem"));
        if (view && menu) {
            const juce::Point<int> at = project_detail::screen_point(e);
            object_method(view, pvsym("popupmenu"), menu, static_cast<long>(at.x), static_cast<long>(at.y));
        }
        return;
    }
    // The left 24 pixels hold the triangle, so a click there toggles the header. The model hears
    // of the click in either case.
    if (e.position.x <= 24) setOpen(!isOpen());
    if (category_) ask(owner_->model(), "headeritemclicked", category_);
}

void ProjectCategoryHeaderItem::itemSelectionChanged(bool selected) {
    // Only gaining the selection is reported; a header that loses it sends nothing.
    if (selected) ask(owner_->model(), "headeritemselected", category_);
}

juce::var ProjectCategoryHeaderItem::getDragSourceDescription() {
    if (!category_) return {};
    return project_detail::start_drag(owner_, category_, project_detail::first_item(owner_->model(), category_));
}

symbol *ProjectCategoryHeaderItem::itemAt(int index) {
    // A drop after the last row gives an index equal to the number of rows, and so null: with 3
    // rows, indices 0 to 2 name a row and 3 does not.
    if (index < 0 || index >= getNumSubItems()) return nullptr;
    auto *row = dynamic_cast<ProjectItem *>(getSubItem(index));
    return row ? row->item() : nullptr;
}

bool ProjectCategoryHeaderItem::isInterestedInFileDrag(const juce::StringArray &files) {
    // The root takes any files without asking, so they can be dropped where there is no category
    // yet, such as in an empty view.
    if (root_) return true;
    object *model = owner_->model();
    if (!project_detail::answers(model, "candropfiles")) return false;
    atom *atoms = project_detail::file_atoms(files);
    // Asked while the drag is still hovering, before an insertion index is known, so the
    // category's first item stands for the place.
    const long ok = ask(model, "candropfiles", category_, project_detail::first_item(model, category_),
                        static_cast<long>(files.size()), atoms);
    sysmem_freeptr(atoms);
    return ok != 0;
}

void ProjectCategoryHeaderItem::filesDropped(const juce::StringArray &files, int insertIndex) {
    object *model = owner_->model();
    if (!project_detail::answers(model, "dropfiles")) return;
    atom *atoms = project_detail::file_atoms(files);
    // A drop on the root names neither category nor item and leaves the placing to the model.
    void *category = root_ ? nullptr : category_;
    symbol *item = root_ ? nullptr : itemAt(insertIndex);
    const long changed = ask(model, "dropfiles", category, item, static_cast<long>(files.size()), atoms);
    sysmem_freeptr(atoms);
    // The rebuild deletes all headers, this one included unless it is the root, so it has to be
    // the last thing done here.
    if (changed) owner_->regenerateTree();
}

bool ProjectCategoryHeaderItem::isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails &details) {
    // Unlike files, a dragged item is refused by the root: it has to land in a category.
    if (root_) return false;
    t_jdrag *drag = jdrag_fromstring(details.description.toString().toRawUTF8());
    if (!drag) return false;
    object *model = owner_->model();
    return ask(model, "item_acceptsdrag", category_, project_detail::first_item(model, category_), drag) != 0;
}

void ProjectCategoryHeaderItem::itemDropped(const juce::DragAndDropTarget::SourceDetails &details, int insertIndex) {
    if (root_) return;
    t_jdrag *drag = jdrag_fromstring(details.description.toString().toRawUTF8());
    if (!drag) return;
    // As in filesDropped, the rebuild deletes this header, and no member may be used after it.
    if (ask(owner_->model(), "item_dragdrop", category_, itemAt(insertIndex), drag)) owner_->regenerateTree();
}

// --- File rows ----------------------------------------------------------------------------------------

ProjectItem::ProjectItem(ProjectViewComponent *owner, void *category, symbol *item)
    : owner_(owner), category_(category), item_(item) {
    setDrawsInLeftMargin(false);
}

// Rounded to whole pixels, halves away from zero: a height of 23.5 gives rows of 24.
int ProjectItem::getItemHeight() const { return static_cast<int>(std::lround(projectview_rowheight())); }

void ProjectItem::fillBackground(juce::Graphics &g, bool selected, bool odd, int width, int height) {
    juce::Colour c;
    if (selected) {
        c = app::theme_colour("inspector_selectedrow");
        juce::TreeView *tree = getOwnerView();
        // A selected row is drawn at half strength while neither the tree nor a child of it has
        // the keyboard focus. The tree is null for a row that is not in one.
        if (tree && !tree->hasKeyboardFocus(true)) c = c.withMultipliedAlpha(0.5f);
    } else {
        c = app::theme_colour(odd ? "refbar_stripe2" : "inspector_background");
    }
    g.setColour(c);
    g.fillRect(0, 0, width, height);
}

void ProjectItem::paintItem(juce::Graphics &g, int width, int height) {
    object *model = owner_->model();
    const bool viewmode = model && object_attr_getchar(model, pvsym("viewmode")) != 0;
    const char *name = nullptr;
    symbol *kind = nullptr;
    long flags = 0;
    // The outputs start as null and 0, so a model that does not know the item leaves the name null
    // and the row is not painted.
    ask(model, "getitemincategory", category_, item_, &name, &kind, &flags);
    if (!name) return;
    // Reads at most 2048 bytes of the name.
    const juce::String text = juce::String::fromUTF8(name, static_cast<int>(strnlen(name, 2048)));
    // The stripe follows the row's position in the whole tree, so it changes when rows above open
    // or close.
    fillBackground(g, isSelected(), (getRowNumberInTree() & 1) != 0, width, height);
    const project_row_style s = project_row_style_for(flags, viewmode);
    if (s.outline) {
        g.setColour(juce::Colour(0xff8b0000));
        g.drawRect(0, 0, width, height, 2);
    }
    paint_kind_icon(g, kind ? kind : pvsym("file"), s.iconX, 4);
    g.setColour(app::theme_colour(s.colour).withMultipliedAlpha(s.alpha));
    int style = juce::Font::plain;
    if (s.bold) style |= juce::Font::bold;
    if (s.italic) style |= juce::Font::italic;
    g.setFont(app::system_font(13.0f, style));
    // The text gets what is left to the right of its start and is shortened with an ellipsis: a
    // plain sub-row 300 wide starts at 58 and has 242.
    g.drawText(text, s.textX, 0, width - s.textX, height, juce::Justification::centredLeft, true);
}

void ProjectItem::paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area, juce::Colour, bool) {
    object *model = owner_->model();
    // There is a triangle only outside view mode and only for rows with sub-rows; otherwise the
    // area is left untouched and no state is sent.
    if ((model && object_attr_getchar(model, pvsym("viewmode")) != 0) || getNumSubItems() == 0) return;
    const int w = static_cast<int>(std::ceil(area.getWidth())), h = static_cast<int>(std::ceil(area.getHeight()));
    fillBackground(g, isSelected(), (getRowNumberInTree() & 1) != 0, w, h);
    const float c = area.getHeight() / 2;
    juce::Path p;
    if (isOpen())
        p.addTriangle(10.5f, c - 2, 13.5f, c + 2, 16.5f, c - 2);
    else
        p.addTriangle(11, c - 2.5f, 16, c, 11, c + 2.5f);
    g.setColour(juce::Colours::white);
    g.strokePath(p, juce::PathStrokeType(1.0f));
    // As with headers, the open state reaches the model while drawing, and regenerateTree reads it
    // back through "getitemdisclosed".
    ask(model, "setitemdisclosed", category_, item_, static_cast<long>(isOpen() ? 1 : 0));
}

void ProjectItem::itemClicked(const juce::MouseEvent &e) {
    // The colour of the selected row depends on the keyboard focus, which a click can move, so the
    // whole tree is redrawn and not just this row.
    if (juce::TreeView *tree = getOwnerView()) tree->repaint();
    if (e.mods.isPopupMenu()) {
        object *model = owner_->model();
        long count = 0;
        symbol **items = nullptr;
        ask(model, "getcontextualmenu", category_, item_, &count, &items);
        // The array of entries is this method's to free, also when there is nothing to show or no
        // view to show it in.
        if (count <= 0 || !items || !owner_->view()) {
            if (items) sysmem_freeptr(items);
            return;
        }
        const juce::Point<int> at = project_detail::screen_point(e);
        long chosen = -1;
        // Copied to locals so that the answer is sent for the row that was clicked, whatever
        // happens while the menu is open.
        void *category = category_;
        symbol *item = item_;
        {
            // The menu may outlive the model, this row and even the view.
            ProjectViewComponent::MenuScope scope(owner_);
            chosen = projectview_menu()(count, items, owner_->view(), at.x, at.y);
            sysmem_freeptr(items);
            // With the component gone, this row and owner_ are gone too, so nothing but locals may
            // be touched.
            if (!scope.owner) return;
        }
        // The row still exists here: a rebuild asked for during the menu was put off by the scope
        // and runs only after control is back in the message loop. The model is fetched again
        // because it may have gone in the meantime.
        if (chosen != -1) ask(owner_->model(), "contextualmenuresult", category, item, chosen);
        return;
    }
    if (e.position.x <= 24) setOpen(!isOpen());
    ask(owner_->model(), "categoryitemclicked", category_, item_, 0L);
}

void ProjectItem::itemDoubleClicked(const juce::MouseEvent &) {
    ask(owner_->model(), "categoryitemdoubleclicked", category_, item_);
}

void ProjectItem::itemSelectionChanged(bool selected) {
    // Losing the selection is reported as a null category and item. The casts give those nulls the
    // pointer types that the message's arguments have in the other case.
    if (selected)
        ask(owner_->model(), "categoryitemselected", category_, item_);
    else
        ask(owner_->model(), "categoryitemselected", static_cast<void *>(nullptr), static_cast<symbol *>(nullptr));
}

juce::String ProjectItem::getTooltip() {
    // Stays null when the model gives no path, and the empty string then shows no tooltip.
    const char *path = nullptr;
    ask(owner_->model(), "getitempathname", category_, item_, &path);
    return path ? juce::String::fromUTF8(path) : juce::String();
}

juce::var ProjectItem::getDragSourceDescription() { return project_detail::start_drag(owner_, category_, item_); }

// --- The tree view and the component ----------------------------------------------------------------

ProjectViewTreeView::ProjectViewTreeView(ProjectViewComponent *owner) : juce::TreeView(juce::String()), owner_(owner) {
    // No indent by the tree: sub-rows are set in by the icon and text positions that
    // project_row_style_for chooses.
    setIndentSize(0);
    setDefaultOpenness(true);
    // One selected row at most, which is why selectedFile and pv_deselect look only at selected
    // item 0.
    setMultiSelectEnabled(false);
    setColour(juce::TreeView::dragAndDropIndicatorColourId, app::theme_colour("inspector_selectedrow"));
    setColour(juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
    // The viewport covers the tree: its clicks are the tree's.
    getViewport()->addMouseListener(this, true);
}

// The viewport belongs to the base class, which is destroyed after this body, so it still exists
// here.
ProjectViewTreeView::~ProjectViewTreeView() { getViewport()->removeMouseListener(this); }

void ProjectViewTreeView::mouseDown(const juce::MouseEvent &e) {
    // Only a click on the tree itself, below or beside its rows: the rows
    // take their own.
    if (juce::Component *rows = getViewport()->getViewedComponent();
        rows && (e.originalComponent == rows || rows->isParentOf(e.originalComponent)))
        return;
    if (!e.mods.isPopupMenu() || !owner_->view()) return;
    if (t_jmenu *menu = jmenu_lookup(pvsym("addprojectitem"))) {
        const juce::Point<int> at = e.getScreenPosition();
        object_method(owner_->view(), pvsym("popupmenu"), menu, static_cast<long>(at.x), static_cast<long>(at.y));
    }
}

ProjectViewComponent::ProjectViewComponent(object *box, object *view, object *model)
    : box_(box), view_(view), model_(model) {
    contained_box::live<ProjectViewComponent>().push_back(this);
    setWantsKeyboardFocus(true);
    // A component is no kernel object and cannot be notified, so a small watcher object is
    // attached to the model in its place.
    if (model_) {
        auto *w = static_cast<project_detail::t_watcher *>(object_alloc(project_detail::watcher_class()));
        if (w) {
            w->component = this;
            w->model = model_;
            // The watcher is kept only if it could be attached (0); otherwise it is freed here and
            // the component runs without one.
            if (object_attach_byptr_register(w, model_, pvsym("nobox")) == 0) {
                watcher_ = &w->ob;
            } else {
                object_free(w);
            }
        }
    }
    // The order matters: showTreeView hands the root to the new tree, and regenerateTree returns
    // at once while there is no tree.
    root_ = std::make_unique<ProjectCategoryHeaderItem>(this, nullptr, true);
    showTreeView();
    regenerateTree();
}

ProjectViewComponent::~ProjectViewComponent() {
    // Comes first so that no postponed rebuild can run on a component that is being taken apart.
    cancelPendingUpdate();
    contained_box::component_gone<project_detail::t_projectview>(this, box_);
    if (watcher_) {
        auto *w = reinterpret_cast<project_detail::t_watcher *>(watcher_);
        // A model that went first has already cleared this pointer through watcher_notify, so only
        // a living one is detached from.
        if (w->model) object_detach_byptr(w, w->model);
        object_free(w);
    }
    // A juce::TreeView does not own its root item; letting go of it here keeps the tree from
    // reaching a root that is destroyed before it.
    if (tree_) tree_->setRootItem(nullptr);
}

// A count and not a flag, so that a menu opened while another is still up keeps rebuilds waiting
// until both have closed.
ProjectViewComponent::MenuScope::MenuScope(ProjectViewComponent *c) : owner(c) { ++c->menus_; }

ProjectViewComponent::MenuScope::~MenuScope() {
    if (!owner) return;
    // The rebuild is posted and not done here: this runs inside itemClicked of a row that the
    // rebuild would delete.
    if (--owner->menus_ == 0 && owner->pending_) {
        owner->pending_ = false;
        owner->triggerAsyncUpdate();
    }
}

void ProjectViewComponent::showTreeView() {
    if (!tree_) {
        tree_ = std::make_unique<ProjectViewTreeView>(this);
        tree_->setRootItem(root_.get());
        // The root only groups the headers and is never drawn as a row.
        tree_->setRootItemVisible(false);
        addChildComponent(*tree_);
        // The component may have got its size before the tree existed, so the tree takes on the
        // bounds now.
        resized();
    }
    tree_->setVisible(true);
}

void ProjectViewComponent::resized() {
    if (tree_) tree_->setBounds(getLocalBounds());
}

// Null also when a header is selected, since the cast accepts file rows only.
ProjectItem *ProjectViewComponent::selectedFile() const {
    if (!tree_) return nullptr;
    return dynamic_cast<ProjectItem *>(tree_->getSelectedItem(0));
}

namespace {

// Into name order; rows whose names compare equal keep their arrival order.
void sort_rows(std::vector<ProjectItem *> &rows, bool ascending) {
    std::stable_sort(rows.begin(), rows.end(), [ascending](ProjectItem *a, ProjectItem *b) {
        // Both directions use a strict comparison, so equal names are "not before" each other
        // either way, which stable_sort needs. The items must not be null.
        const int c = project_compare_names(a->item()->name, b->item()->name);
        return ascending ? c < 0 : c > 0;
    });
}

// A direct method of the model, looked up once for a whole rebuild.
template <typename F>
F model_method(object *model, const char *message) {
    // Null without a model or when it has no such method, so callers test the result. F has to
    // match the method's real signature: the call goes straight through the pointer, with no
    // conversion of arguments.
    return model ? qor::kernel::fn_cast<F>(zgetfn(model, pvsym(message))) : nullptr;
}

// Set before the row is in the tree, where the tree's default would hide it.
juce::TreeViewItem::Openness pv_openness(bool open) {
    return open ? juce::TreeViewItem::Openness::opennessOpen : juce::TreeViewItem::Openness::opennessClosed;
}

// The layout is shared with the model, which allocates each record and passes it as an object
// atom; regenerateTree copies it and frees it.
struct implicit_record {
    void *category;
    symbol *item;
};

}  // namespace

// Throws away all rows and builds them again from the model: a header for each category, its items
// below, and outside view mode the implicit items below those. The filter, the sort mode and the
// disclosed states are applied on the way, and the model keeps the selection over the gap.
void ProjectViewComponent::regenerateTree() {
    if (!tree_) return;
    // An open menu has a row's itemClicked on the stack, and clearing the tree would delete that
    // row. MenuScope's destructor catches up when the last menu closes.
    if (menus_ > 0) {
        pending_ = true;
        return;
    }
    object *model = model_;
    const char *filterText = "";
    // The component can outlive its box, which is then forgotten; it goes on unfiltered.
    if (box_) {
        auto *x = reinterpret_cast<project_detail::t_projectview *>(box_);
        if (x->filtertext) filterText = x->filtertext->name;
    }
    bool hadSelection = false;
    // Has to come before the rows are cleared, as the selection is known only through the selected
    // row.
    if (ProjectItem *selected = selectedFile()) {
        ask(model, "regenerate_cacheselection", selected->category(), selected->item());
        hadSelection = true;
    }
    root_->clearSubItems();
    const std::string filter = project_filter_form(filterText);
    const bool viewmode = model && object_attr_getchar(model, pvsym("viewmode")) != 0;
    const long categories = ask(model, "getnumcategories");
    using disclosed_fn = long (*)(object *, void *, symbol *);
    using implicit_fn = long (*)(object *, void *, symbol *, long *, atom **);
    const auto disclosed = model_method<disclosed_fn>(model, "getitemdisclosed");
    const auto implicit = model_method<implicit_fn>(model, "getimplicititemsforcategoryitem");
    const long sortmode = model ? static_cast<long>(object_attr_getlong(model, pvsym("sortmode"))) : 0;
    for (long index = 0; index < categories; ++index) {
        void *category = reinterpret_cast<void *>(ask(model, "getcategoryreference", index));
        long count = 0;
        atom *items = nullptr;
        // View mode shows a flat list of all items. Otherwise only the explicit ones become rows
        // here, and the implicit ones are added as their children. A category without items gets
        // no header.
        if (project_detail::items_of(model, viewmode ? "getitemsforcategory" : "getexplicititemsforcategory", category,
                                     count, items) != 0)
            continue;
        auto header = std::make_unique<ProjectCategoryHeaderItem>(this, category, false);
        header->setOpenness(pv_openness(ask(model, "getcategorydisclosed", category) != 0));
        std::vector<ProjectItem *> rows;
        for (long i = 0; i < count; ++i) {
            if (atom_gettype(items + i) != ATOM_SYM) continue;
            symbol *item = atom_getsym(items + i);
            // A file row of this view mode that the filter leaves out is not made.
            if (viewmode && !project_name_passes(item->name, filter)) continue;
            // Owned here until it is kept, so a row that the filter rejects further down is
            // deleted along with its children.
            auto row = std::make_unique<ProjectItem>(this, category, item);
            // Without the model's method all rows start closed.
            row->setOpenness(pv_openness(disclosed && disclosed(model, category, item) != 0));
            bool keep = true;
            if (!viewmode) {
                long n = 0;
                atom *records = nullptr;
                if (implicit && implicit(model, category, item, &n, &records) == 0 && n > 0 && records) {
                    std::vector<ProjectItem *> pending;
                    void *previous = nullptr;
                    bool first = true;
                    // Sorts and adds one run of neighbouring records of the same category. Records
                    // of categories A, A, B, A make three runs, each in name order by itself; the
                    // runs keep the model's order.
                    auto flush = [&] {
                        sort_rows(pending, true);
                        for (ProjectItem *p : pending) row->addSubItem(p);
                        pending.clear();
                    };
                    for (long k = 0; k < n; ++k) {
                        auto *record = atom_gettype(records + k) == ATOM_OBJ
                                           ? reinterpret_cast<implicit_record *>(atom_getobj(records + k))
                                           : nullptr;
                        if (!record) continue;
                        const implicit_record r = *record;
                        // Freed as soon as it is copied, before the filter can skip it, so
                        // rejected records do not leak.
                        sysmem_freeptr(record);
                        if (!r.item || !project_name_passes(r.item->name, filter)) continue;
                        // The first record must not count as a change of category, and previous
                        // alone cannot tell, since a record's category could be null as well.
                        if (!first && r.category != previous) flush();
                        first = false;
                        previous = r.category;
                        pending.push_back(new ProjectItem(this, r.category, r.item));
                    }
                    // The last run has no change of category after it and is added here.
                    flush();
                }
                // The model hands the array over with the records.
                if (records) sysmem_freeptr(records);
                // Under a filter an item stays for its own name or for any child that passed: with
                // "osc", an item "main" stays if it holds "osc1" and goes if it holds nothing that
                // matches.
                if (!filter.empty() && row->getNumSubItems() == 0) keep = project_name_passes(item->name, filter);
            }
            if (keep) rows.push_back(row.release());
        }
        // 0 keeps the model's order, 1 sorts ascending and any other value descending.
        if (sortmode != 0) sort_rows(rows, sortmode == 1);
        // The rows hold the symbols and not the atoms, so the array can go before the rows are
        // added.
        sysmem_freeptr(items);
        for (ProjectItem *row : rows) header->addSubItem(row);
        // A header left without rows is deleted here, so a filter that nothing matches empties the
        // tree and paint draws its plus sign.
        if (header->getNumSubItems() > 0) root_->addSubItem(header.release());
    }
    // Asked for only now, when the new rows are in the tree and can be found and selected.
    if (hadSelection) ask(model, "regenerate_restoreselection");
    root_->treeHasChanged();
    // The plus sign is drawn by this component and not by the tree, so it needs a repaint of its
    // own.
    repaint();
}

void ProjectViewComponent::restoreSelection(void *category, symbol *item) {
    for (int i = 0; i < root_->getNumSubItems(); ++i) {
        auto *header = dynamic_cast<ProjectCategoryHeaderItem *>(root_->getSubItem(i));
        if (!header || header->category() != category) continue;
        for (int k = 0; k < header->getNumSubItems(); ++k) {
            auto *row = dynamic_cast<ProjectItem *>(header->getSubItem(k));
            if (row && row->item() == item) {
                // Deselects any other row and notifies, so the model gets "categoryitemselected"
                // as after a click. Nothing is selected if the filter has left the item out.
                row->setSelected(true, true, juce::sendNotification);
                return;
            }
        }
    }
}

void ProjectViewComponent::paint(juce::Graphics &g) {
    // The large plus sign shows only while there are no headers. It is visible through the tree on
    // top because the tree's background is transparent.
    if (root_->getNumSubItems() > 0 || getHeight() < 21) return;
    g.setColour(app::theme_colour("toolbar_enabled_off"));
    g.setFont(app::system_font(96.0f, juce::Font::bold));
    g.drawText("+", 4, 0, getWidth() - 4, getHeight(), juce::Justification::centred, false);
}

bool ProjectViewComponent::keyPressed(const juce::KeyPress &key) {
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey || code == 63272 || code == 127) {
        if (ProjectItem *row = selectedFile()) {
            // Both are copied first because the messages that follow may lead to a rebuild that
            // deletes the row. The row is deselected before the model is asked to delete, so the
            // model does not still hold the item as selected.
            void *category = row->category();
            symbol *item = row->item();
            row->setSelected(false, true, juce::sendNotification);
            ask(model_, "deleteitem", category, item);
        }
    }
    return false;
}

// --- The box ------------------------------------------------------------------------------------------

namespace project_detail {

ProjectViewComponent *component_of(t_projectview *x) { return x->component; }

t_qor_err model_set(t_projectview *x, void *, long argc, atom *argv) {
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_OBJ) return -1;
    object *model = atom_getobj(argv);
    // Only a live object that speaks the project's protocol (its own direct
    // method, not a catch-all).
    if (model) {
        if (object_isnogood(model)) return -1;
        t_messlist *entry = object_mess(model, pvsym("getnumcategories"));
        if (!entry || !entry->fun || entry->argtypes[0] != ARG_DIRECT) return -1;
    }
    // Setting the same model again keeps the existing attachment.
    if (model == x->model) return 0;
    if (x->model) object_detach_byptr(x, x->model);
    // Cleared before attaching, so a failed attachment leaves the box without a model and not with
    // a detached one.
    x->model = nullptr;
    if (model && object_attach_byptr_register(x, model, pvsym("nobox")) == 0) x->model = model;
    // Setting no model succeeds; a model that could not be attached gives -1.
    return x->model || !model ? 0 : -1;
}

t_qor_err filtertext_set(t_projectview *x, void *, long argc, atom *argv) {
    // Anything but a symbol clears the filter.
    symbol *text = argc > 0 && argv && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : pvsym("");
    // Equal texts share one symbol, so comparing pointers is enough to avoid a needless rebuild.
    if (text == x->filtertext) return 0;
    x->filtertext = text;
    if (x->component) x->component->regenerateTree();
    return 0;
}

void *pv_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!g_class || !d) return nullptr;
    auto *x = static_cast<t_projectview *>(object_alloc(g_class));
    if (!x) return nullptr;
    // All fields are set before jbox_new can fail, because object_free then leads to pv_free,
    // which reads them.
    x->root = nullptr;
    x->component = nullptr;
    x->model = nullptr;
    x->view = nullptr;
    x->dragrole = x->name = x->filtertext = pvsym("");
    if (jbox_new(&x->box, 0, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    attr_dictionary_process(x, d);
    // Set again after the dictionary's attributes, so a new box starts without a filter whatever
    // the dictionary held.
    x->name = x->dragrole = x->filtertext = pvsym("");
    jbox_ready(&x->box);
    return x;
}

void pv_free(t_projectview *x) {
    if (x->view) object_detach_byptr(x, x->view);
    if (x->model) object_detach_byptr(x, x->model);
    x->view = x->model = nullptr;
    // Views keep their components; they forget this box.
    contained_box::forget_box<ProjectViewComponent>(&x->box.b_ob);
    x->component = nullptr;
    x->root = nullptr;
    jbox_free(&x->box);
}

t_qor_err pv_notify(t_projectview *x, symbol *s, symbol *msg, void *sender, void *data) {
    // Clears only the box's own pointer; each component hears of the model's end through its
    // watcher. The message then goes on to the shared handling.
    if (msg == pvsym("free") && sender == x->model) x->model = nullptr;
    return contained_box::notify(x, s, msg, sender, data);
}

void pv_newpatcherview(t_projectview *x, object *view) {
    if (!view) return;
    // Each patcher view gets a new component, which takes the model the box has at this moment.
    contained_box::hand_over(x, view, new ProjectViewComponent(&x->box.b_ob, view, x->model));
}

// With no file row selected it returns null and leaves both outputs as they were, so the caller
// should test the result first. Either output may be null.
symbol *pv_getselection(t_projectview *x, void **category, symbol **item) {
    ProjectItem *row = x->component ? x->component->selectedFile() : nullptr;
    if (!row) return nullptr;
    if (category) *category = row->category();
    if (item) *item = row->item();
    return row->item();
}

void pv_restoreselection(t_projectview *x, void *category, symbol *item) {
    if (!category || !item || item == pvsym("") || !x->component) return;
    x->component->restoreSelection(category, item);
}

void pv_deselect(t_projectview *x) {
    if (!x->component || !x->component->tree()) return;
    // Takes whatever is selected, so unlike pv_getselection it also works on a header.
    if (juce::TreeViewItem *row = x->component->tree()->getSelectedItem(0))
        row->setSelected(false, true, juce::sendNotification);
}

void register_class() {
    if (g_class) return;
    qorclass *c = class_new("projectview", as_method(pv_new), as_method(pv_free), sizeof(t_projectview), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    // Has the box created from a dictionary, which pv_new insists on.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(pv_notify), "notify", ARG_DIRECT, 0);
    contained_box::add_view_messages<t_projectview>(c);
    contained_box::add_name_messages<t_projectview>(c);
    class_addmethod(c, as_method(pv_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(contained_box::size<t_projectview, projectview_rowheight>), "size", ARG_FLOAT, 0);
    class_addmethod(c, as_method(contained_box::refresh<t_projectview>), "refresh", 0);
    class_addmethod(c, as_method(pv_getselection), "getselection", ARG_DIRECT, 0);
    class_addmethod(c, as_method(pv_restoreselection), "restoreselection", ARG_DIRECT, 0);
    class_addmethod(c, as_method(pv_deselect), "deselect", ARG_DIRECT, 0);
    // Has its own setter so that the model is checked and attached to; a plain write to the field
    // would skip both.
    class_addattr(c, attr_offset_new("model", pvsym("object"), 0, nullptr, as_method(model_set),
                                     offsetof(t_projectview, model)));
    class_attr_addattr_parse(c, "model", "invisible", pvsym("long"), 0, "1");
    class_addattr(c, attr_offset_new("filtertext", pvsym("symbol"), 0, nullptr, as_method(filtertext_set),
                                     offsetof(t_projectview, filtertext)));
    class_addattr(c, attr_offset_new("dragrole", pvsym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_projectview, dragrole)));
    class_attr_addattr_parse(c, "patching_rect", "default", pvsym("float64"), 0, "0. 0. 200. 200.");
    class_register(pvsym("box"), c);
    g_class = c;
}

}  // namespace project_detail

ProjectViewComponent *projectview_component(object *box) {
    // The cast is not checked: the caller must pass a "projectview" box or null.
    return box ? project_detail::component_of(reinterpret_cast<project_detail::t_projectview *>(box)) : nullptr;
}

}  // namespace qor::content

extern "C" void projectview_initclass(void) { qor::content::project_detail::register_class(); }
