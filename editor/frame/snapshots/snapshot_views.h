// The user interface of a snapshot client's list: the "toolbarsnapshotmenu"
// box (a popup of the snapshots over a box of the patcher's own), the
// "snapshotlistview" box (a sectioned list with click zones, in-place rename
// and drag reorder) and the "snapshotwindow" (a side panel or window holding
// one list view, following the patcher window's current tab). They talk to
// the client only through its snapshot messages. Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <type_traits>

#include "editor/frame/toolbar/toolbar_controls.h"
#include "editor/lists/hierarchical_list_box.h"
#include "qor/qor.h"

namespace qor::app {
class QorLookAndFeel;
}

namespace qor::editor::frame {

// The interned symbol of a text.
inline symbol *snapsym(const char *s) { return gensym(s); }

// --- The client's questions ---------------------------------------------------------------------

long snapshot_count(object *client);
long snapshot_current(object *client);
symbol *snapshot_name(object *client, long index);
bool snapshot_embedded(object *client, long index);
// Sends a client message of integers (and one symbol after them, when given).
void snapshot_send(object *client, const char *selector, std::initializer_list<t_atom_long> numbers,
                   symbol *name = nullptr);

// A snapshot gesture: while it lasts, the client's list records its edits as
// one undoable change.
class snapshot_gesture {
public:
    explicit snapshot_gesture(object *client);
    ~snapshot_gesture();
    snapshot_gesture(const snapshot_gesture &) = delete;
    snapshot_gesture &operator=(const snapshot_gesture &) = delete;
};

// Makes a box of one of the snapshot box classes from its dictionary
// argument (none: no box): the holder of its component, its own fields by
// init, then the box (flags 67) with the dictionary's attributes applied.
template <class T>
T *snapshot_box_new(qorclass *c, long argc, atom *argv, void (*init)(T *)) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !c) return nullptr;
    auto *x = static_cast<T *>(object_alloc(c));
    if (!x) return nullptr;
    x->component = new std::remove_reference_t<decltype(*x->component)>();
    init(x);
    if (jbox_new(&x->box, 67, argc, argv) != 0) {
        delete x->component;
        x->component = nullptr;
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

// --- The snapshot menu --------------------------------------------------------------------------

class ToolbarSnapshotMenuComponent;

struct t_toolbarsnapshotmenu {
    t_jbox box;
    juce::Component::SafePointer<ToolbarSnapshotMenuComponent> *component;  // owned holder; the view owns the component
    object *view;                                                           // attached
    char visible;
    object *snapshotobject;  // attached
};

// The value of the menu's "New..." entry.
constexpr double kSnapshotMenuNew = -99;
// The most snapshots the menu lists.
constexpr long kSnapshotMenuMax = 10000;

class ToolbarSnapshotMenuComponent : public juce::Component, public BasicMenu {
public:
    ToolbarSnapshotMenuComponent(t_toolbarsnapshotmenu *x, object *view);
    void mouseDown(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &) override {}
    void itemSelected() override;

    t_toolbarsnapshotmenu *box;
};

// Fills the box's menu from its snapshot object.
void toolbarsnapshotmenu_fill(t_toolbarsnapshotmenu *x);

// --- The snapshot list view ---------------------------------------------------------------------

class snapshotlistviewComponent;

struct t_snapshotlistview {
    t_jbox box;
    juce::Component::SafePointer<snapshotlistviewComponent> *component;  // owned holder
    symbol *fontname;
    double scrollpos;
    object *refobject;
    object *owner;
    t_atom_long rowtoedit, draggedrow, insertionindex, lastselectedrow;
    double dummycolor[4];
    char focused;
};

class SnapshotListBoxModel;

class SnapshotLabel : public juce::Label {
public:
    SnapshotLabel(t_snapshotlistview *x, SnapshotListBoxModel &m);
    void parentHierarchyChanged() override;
    void resized() override;
    // The editor's text as it closes: typed (Return, focus lost) or put
    // back (Escape).
    void editorAboutToBeHidden(juce::TextEditor *editor) override;

    t_snapshotlistview *box;
    int inset = 54;
    bool closed = false;
    juce::String closingText;

private:
    SnapshotListBoxModel &model_;
};

class SnapshotListBox;

class SnapshotListBoxModel : public HierarchicalListBoxModel {
public:
    explicit SnapshotListBoxModel(t_snapshotlistview *x);
    ~SnapshotListBoxModel() override;

    int getNumSections() override { return 1; }
    void *getSectionAtIndex(int) override;
    bool sectionHeaderIsSelectable(void *) override { return false; }
    bool isSectionOpen(void *) override { return true; }
    void sectionSetOpen(void *, bool) override {}
    bool sectionShowsAll(void *) override { return true; }
    bool isSectionHeaderVisible(void *) override { return true; }
    int getNumRowsForSection(void *) override;
    juce::String getSectionHeaderName(void *) override;
    int getSectionDefaultShowingItemCount(void *) override { return 30; }
    bool getSectionHeaderShowItemCount(void *) override { return false; }
    void getSectionItem(void *section, int row, juce::Image &icon, juce::Image *secondIcon, juce::String &text,
                        juce::String &detail) override;
    juce::Font getSectionItemFont(void *, int) override;
    void sectionItemClicked(void *, int row, const juce::MouseEvent &e) override;
    void sectionItemDoubleClicked(void *, int row, const juce::MouseEvent &e) override;
    void selectedRowsChangedInSection(void *, int row) override;
    bool paintSectionRowItem(void *, int row, juce::Graphics &g, int width, int height, bool selected) override;
    bool paintSectionHeader(void *, juce::Graphics &g, int width, int height, bool selected) override;
    juce::Component *refreshComponentForSectionRow(void *, int row, bool selected, juce::Component *existing) override;
    juce::Colour getSectionHeaderBackgroundColour(void *, bool) override;
    juce::Colour getSectionHeaderTextColour(void *, bool) override;
    juce::Colour getSectionItemTextColour(void *, int, bool) override;
    juce::Colour getSectionItemBackgroundColour(void *, int row, bool selected) override;
    int getRowHeight() override { return 24; }
    void deleteKeyPressed(void *, int row) override;
    void returnKeyPressed(void *, int row) override;
    bool getSelectionIsCircular() override { return false; }
    bool getTopIsSelectable() override { return false; }
    juce::String getSectionDragSourceDescription(void *, const juce::SparseSet<int> &rows) override;

    // The seven markers, made again after colour changes.
    void createIcons();
    // The in-place editor's colours from the theme.
    void updateLabelColors();
    // The label's edit is over: the list takes it back at its next refresh.
    void labelClosed();

    t_snapshotlistview *box;
    SnapshotListBox *list = nullptr;
    int editedRow = -1;
    bool detached = false;  // the box is gone
    std::array<juce::Image, 7> icons;
    // The editor while a row shows it (that row owns it), and one that
    // closed and waits to be deleted (it may still be inside its own call).
    juce::Component::SafePointer<SnapshotLabel> label;
    std::unique_ptr<SnapshotLabel> retired;

private:
    std::unique_ptr<app::QorLookAndFeel> fallbackLook_;
};

class SnapshotListBox : public HierarchicalListBox {
public:
    SnapshotListBox(SnapshotListBoxModel *m);
    ~SnapshotListBox() override;
    HierarchicalListBoxModel *getModel() const override { return model_; }
    void selectNext() override;
    void selectPrevious() override;
    // A selection on "New..." moves to the last snapshot (or goes when
    // there is none); the model hears the resulting row.
    void fixSelection();
    // The section row of the selection, -1 for none.
    int selectedSectionRow() const;

private:
    SnapshotListBoxModel *model_;
};

class snapshotlistviewComponent : public juce::Component {
public:
    explicit snapshotlistviewComponent(t_snapshotlistview *x);
    ~snapshotlistviewComponent() override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void resized() override;
    // Content updated, selection fixed, repainted.
    void refresh();

    t_snapshotlistview *box;
    SnapshotListBoxModel model;
    SnapshotListBox list;
};

// --- The snapshot window ------------------------------------------------------------------------

struct t_snapshotwindow {
    object ob;
    object *patcher;       // owned
    object *view;          // the view of the own patcher
    object *listview;      // the list view's box object
    object *hostview;      // or none
    object *hostwindow;
    object *followedview;  // attached
    object *application;   // attached
    object *snapshotobject;  // attached
    char dragging;
};

// The process-wide switch of the command "sidebarpatchersnapshots".
bool &snapshotwindow_showpatchersnapshots();

void toolbarsnapshotmenu_initclass();
void snapshotlistview_initclass();
void snapshotwindow_initclass();

}  // namespace qor::editor::frame
