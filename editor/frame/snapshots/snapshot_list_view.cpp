// The snapshot list view box "snapshotlistview": one section, "Snapshots",
// of a row per snapshot and a last row "New...". A row shows whether it is
// the current snapshot, whether it is embedded or in a file, and its name;
// the parts of a row restore, toggle embedding or select, a double click
// renames in place and dragging a row moves the snapshot.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "app/widgets/look_and_feel.h"
#include "app/widgets/widget_services.h"
#include "editor/frame/frame_services.h"
#include "editor/frame/snapshots/snapshot_views.h"
#include "editor/frame/toolbar/patcher_toolbar.h"
#include "kernel/model/object_model.h"
#include "qor/qor_drag.h"

using qor::kernel::as_method;

namespace qor::editor::frame {

namespace {

// Null until snapshotlistview_initclass has registered the class; it is both the guard against a
// second registration and the class listview_new builds from.
qorclass *g_listview_class = nullptr;

juce::Colour colour(const char *name) { return app::theme_colour(name); }

// The section's one identity.
symbol *section_symbol() { return snapsym("Snapshots"); }

// The owner's command, then a repaint.
void to_owner(t_snapshotlistview *x, const char *command) {
    // The owner acts first so that the repaint shows the result. Without an owner the command is
    // dropped and the list is still repainted.
    if (x->owner) object_method(x->owner, snapsym(command));
    if (x->component)
        if (snapshotlistviewComponent *c = x->component->getComponent()) c->repaint();
}

// The two colour names are theme colours that replace the pure white and pure black of the
// drawing; divisor sets the icon's side as a fraction of the row height.
struct icon_spec {
    const char *file, *white, *black;
    double divisor;
};
// The index carries the meaning getSectionItem relies on: 0 the current snapshot, 1 any other
// snapshot, 2 the current one while "snapshotvalid" is 0, 3 and 4 embedded on even and odd rows, 5
// and 6 not embedded on even and odd rows. The white of 3 to 6 is the stripe colour
// getSectionItemBackgroundColour gives such a row, so a change to the stripes belongs here too.
const icon_spec kIcons[7] = {
    {"cp_triangle_fill.svg", "qorwindow_posttext", "qorwindow_posttext", 2.25},
    {"cp_triangle_fill.svg", "toolbar_disabled_inactive", "toolbar_disabled_inactive", 2.25},
    {"cp_triangle_fill.svg", "toolbar_enabled_modified", "toolbar_enabled_modified", 2.25},
    {"filledcircle.svg", "refbar_stripe2", "qorwindow_posttext", 3.0},
    {"filledcircle.svg", "inspector_background", "qorwindow_posttext", 3.0},
    {"circle.svg", "refbar_stripe2", "qorwindow_posttext", 3.0},
    {"circle.svg", "inspector_background", "qorwindow_posttext", 3.0},
};

}  // namespace

// --- The in-place editor ------------------------------------------------------------------------

SnapshotLabel::SnapshotLabel(t_snapshotlistview *x, SnapshotListBoxModel &m) : box(x), model_(m) {
    // Clicks must not open the editor; parentHierarchyChanged opens it once the label has been
    // placed in the list.
    setEditable(false, false, false);
}

// The editor opens as soon as the label has a parent. The call also comes when an ancestor moves
// to another parent, hence the test for an editor already open. The colours follow showEditor
// because they are set on the open text editor as well as on the label.
void SnapshotLabel::parentHierarchyChanged() {
    if (!getParentComponent() || isBeingEdited()) return;
    showEditor();
    model_.updateLabelColors();
}

// Places the label itself inside its parent, whatever bounds the parent gives it. With a parent at
// x 0, 200 wide and 20 high and an inset of 54, the label gets x 54, y 2, width 144, height 16.
void SnapshotLabel::resized() {
    juce::Component *parent = getParentComponent();
    if (!parent) return;
    const juce::Rectangle<int> want(parent->getX() + inset, 2, parent->getWidth() - inset - 2, parent->getHeight() - 4);
    // setBounds calls resized again; the comparison ends that recursion on the second pass.
    if (getBounds() != want) setBounds(want);
}

// Saves the typed text while the editor can still be read, since refreshComponentForSectionRow
// needs it for the rename after the editor has gone. The model is told only while the label has a
// parent: when the model itself takes the label out it removes it first, and so is not called
// back.
void SnapshotLabel::editorAboutToBeHidden(juce::TextEditor *editor) {
    juce::Label::editorAboutToBeHidden(editor);
    closed = true;
    closingText = editor ? editor->getText() : getText();
    if (getParentComponent()) model_.labelClosed();
}

// --- The model ----------------------------------------------------------------------------------

SnapshotListBoxModel::SnapshotListBoxModel(t_snapshotlistview *x) : box(x) { createIcons(); }

SnapshotListBoxModel::~SnapshotListBoxModel() = default;

void *SnapshotListBoxModel::getSectionAtIndex(int) { return section_symbol(); }

// One row more than there are snapshots, for "New...": with 3 snapshots there are 4 rows, and row
// 3 is "New...". Without a client the section is empty and has no such row either.
int SnapshotListBoxModel::getNumRowsForSection(void *) {
    return box->refobject ? static_cast<int>(snapshot_count(box->refobject)) + 1 : 0;
}

juce::String SnapshotListBoxModel::getSectionHeaderName(void *) {
    return juce::String::fromUTF8(section_symbol()->name);
}

juce::Font SnapshotListBoxModel::getSectionItemFont(void *, int) {
    return app::system_font(13.0f, juce::Font::italic);
}

// Runs at construction and again when the linked colours change, because the theme colours are
// baked into the images. An icon whose drawing can't be made stays a null image, which is why
// getSectionItem tests isValid.
void SnapshotListBoxModel::createIcons() {
    for (size_t i = 0; i < icons.size(); ++i) {
        icons[i] = juce::Image();
        std::unique_ptr<juce::Drawable> d = createDrawableForIcon(snapsym(kIcons[i].file));
        if (!d) continue;
        d->replaceColour(juce::Colours::black, colour(kIcons[i].black));
        d->replaceColour(juce::Colours::white, colour(kIcons[i].white));
        const int side = getRowHeight();
        juce::Image image(juce::Image::ARGB, side, side, true);
        juce::Graphics g(image);
        // With a row height of 24 and a divisor of 2.25 the side is floor(10.67) = 10 and the
        // offset floor(12 - 5) = 7; the icon is then drawn at x 7, y 3, as the top is raised by 4
        // pixels.
        const int s = static_cast<int>(std::floor(side / kIcons[i].divisor));
        const int at = static_cast<int>(std::floor(side / 2.0 - s / 2.0));
        d->drawWithin(g, juce::Rectangle<float>(static_cast<float>(at), static_cast<float>(at - 4),
                                                static_cast<float>(s), static_cast<float>(s)),
                      juce::RectanglePlacement::centred, 1.0f);
        icons[i] = image;
    }
}

// An open text editor has colours of its own, so changing the label's is not enough to recolour an
// edit in progress; both are set here.
void SnapshotListBoxModel::updateLabelColors() {
    SnapshotLabel *l = label.getComponent();
    if (!l) return;
    l->setColour(juce::Label::backgroundColourId, colour("inspector_texteditor_background"));
    l->setColour(juce::Label::textColourId, colour("qorwindow_posttext"));
    l->setColour(juce::Label::textWhenEditingColourId, colour("qorwindow_posttext"));
    if (juce::TextEditor *e = l->getCurrentTextEditor()) {
        e->setColour(juce::TextEditor::backgroundColourId, colour("inspector_texteditor_background"));
        e->setColour(juce::TextEditor::textColourId, colour("qorwindow_posttext"));
        e->setColour(juce::TextEditor::highlightedTextColourId, colour("qorwindow_posttext"));
        e->setColour(juce::TextEditor::highlightColourId, colour("inspector_selection"));
    }
}

// Clears every output first, as the early returns leave them as they are. A snapshot's name goes
// into detail and text stays empty; the "New..." row is the reverse and has no icons.
void SnapshotListBoxModel::getSectionItem(void *, int row, juce::Image &icon, juce::Image *secondIcon,
                                          juce::String &text, juce::String &detail) {
    icon = juce::Image();
    if (secondIcon) *secondIcon = juce::Image();
    text.clear();
    detail.clear();
    object *client = box->refobject;
    if (!client) return;
    const long n = snapshot_count(client);
    if (row >= n) {
        text = juce::String::fromUTF8(str_tr("New..."));
        return;
    }
    detail = juce::String::fromUTF8(snapshot_name(client, row)->name);
    if (row == snapshot_current(client) && icons[0].isValid()) {
        // A current snapshot that is no longer valid gets icon 2, or icon 0 if 2 could not be
        // made.
        const bool valid = object_attr_getlong(client, snapsym("snapshotvalid")) != 0;
        icon = valid || !icons[2].isValid() ? icons[0] : icons[2];
    } else if (row != snapshot_current(client)) {
        icon = icons[1];
    }
    // The store icon is shown only if all four variants exist, so rows can't differ in having one.
    // An embedded snapshot on row 3 takes icon 4, one not embedded on row 2 takes icon 5.
    if (secondIcon && icons[3].isValid() && icons[4].isValid() && icons[5].isValid() && icons[6].isValid()) {
        const bool odd = (row % 2) != 0;
        *secondIcon = snapshot_embedded(client, row) ? icons[odd ? 4 : 3] : icons[odd ? 6 : 5];
    }
}

juce::Colour SnapshotListBoxModel::getSectionHeaderBackgroundColour(void *, bool) {
    return colour("inspector_background");
}
juce::Colour SnapshotListBoxModel::getSectionHeaderTextColour(void *, bool) { return colour("qorwindow_posttext"); }
juce::Colour SnapshotListBoxModel::getSectionItemTextColour(void *, int, bool) {
    return colour("qorwindow_posttext");
}

// The selected row's colour drops to half its opacity while the box lacks focus; listview_focus
// repaints the list for this reason.
juce::Colour SnapshotListBoxModel::getSectionItemBackgroundColour(void *, int row, bool selected) {
    if (selected) {
        const juce::Colour c = colour("inspector_selectedrow");
        return box->focused ? c : c.withMultipliedAlpha(0.5f);
    }
    return colour(row % 2 == 0 ? "refbar_stripe2" : "inspector_background");
}

// Paints through the application's look, taken from the list when it has that type. Otherwise one
// fallback look is made on first use and kept for later rows.
bool SnapshotListBoxModel::paintSectionRowItem(void *section, int row, juce::Graphics &g, int width, int height,
                                               bool selected) {
    juce::Image marker, store;
    juce::String text, detail;
    getSectionItem(section, row, marker, &store, text, detail);
    const juce::Font font = getSectionItemFont(section, row);
    app::QorLookAndFeel *look = nullptr;
    if (list) look = dynamic_cast<app::QorLookAndFeel *>(&list->listBox.getLookAndFeel());
    if (!look) {
        if (!fallbackLook_) fallbackLook_ = std::make_unique<app::QorLookAndFeel>();
        look = fallbackLook_.get();
    }
    g.setColour(getSectionItemBackgroundColour(section, row, selected));
    look->paintRowItem(g, width, height, selected, true, font, marker, &store, text, detail, false);
    const t_atom_long insertion = box->insertionindex;
    if (insertion >= 0) {
        g.setColour(juce::Colour(70, 130, 180));
        if (insertion == row && row != box->draggedrow) g.fillRect(0, 0, width, 2);
        const int rows = getNumRowsForSection(section);
        if (row == rows - 1 && insertion == rows) g.fillRect(0, height - 2, width, 2);
    }
    return true;
}

bool SnapshotListBoxModel::paintSectionHeader(void *, juce::Graphics &g, int width, int height, bool) {
    g.fillAll(colour("inspector_header_background"));
    g.setColour(colour("inspector_headerline"));
    g.fillRect(0, 0, width, 1);
    g.setColour(colour("qorwindow_posttext"));
    g.setFont(app::system_font(15.0f, juce::Font::bold));
    g.drawText(getSectionHeaderName(nullptr), 26, 0, width - 26, height, juce::Justification::centredLeft, true);
    return true;
}

// The horizontal position picks the action: up to 41 restores, 42 to 53 toggles embedding, and
// beyond that the click selects or opens the menu. A click on "New..." adds a snapshot wherever it
// lands. The two left zones are tested before the popup modifier, so the menu opens only to the
// right of them.
void SnapshotListBoxModel::sectionItemClicked(void *, int row, const juce::MouseEvent &e) {
    object *client = box->refobject;
    object *b = &box->box.b_ob;
    const long n = snapshot_count(client);
    if (row >= n) {
        object_method(b, snapsym("addsnapshot"));
        return;
    }
    if (e.x <= 41) {
        object_method(b, snapsym("doubleclicked"));
        return;
    }
    if (e.x <= 53) {
        if (client) snapshot_send(client, "setembedsnapshot", {row, snapshot_embedded(client, row) ? 0 : 1});
        return;
    }
    if (!e.mods.isPopupMenu()) {
        // Goes through the attribute, not the field, because its setter refreshes the list: an
        // open editor is then closed and its name stored.
        object_attr_setlong(b, snapsym("rowtoedit"), -1);
        selectedRowsChangedInSection(nullptr, row);
        return;
    }
    t_jpopupmenu *menu = jpopupmenu_create();
    const char *texts[7] = {"Restore Snapshot", "Snapshot", "Add Snapshot",
                            snapshot_embedded(client, row) ? "Unembed Snapshot" : "Embed Snapshot",
                            "Rename Snapshot", "Delete Snapshot", "Show in Finder"};
    // Item ids start at 1, and a result outside 1 to 7 does nothing below.
    for (long i = 0; i < 7; ++i) jpopupmenu_additem(menu, i + 1, str_tr(texts[i]), nullptr, 0, 0, nullptr);
    const juce::Point<int> at = e.getScreenPosition();
    const int chosen = frame_calls().popup_centred(menu, t_pt{static_cast<double>(at.x), static_cast<double>(at.y)}, 0);
    jpopupmenu_destroy(menu);
    // In the order of the first six menu texts: item 4, which embeds or unembeds, has id 4 and
    // sends kChoices[3], "toggleembedsnapshot". An item added or moved in one array must be
    // matched in the other.
    static const char *const kChoices[6] = {"doubleclicked",         "snapshotselected",      "addsnapshot",
                                            "toggleembedsnapshot",   "renameselectedsnapshot", "deleteselectedsnapshot"};
    if (chosen >= 1 && chosen <= 6) {
        object_method(b, snapsym(kChoices[chosen - 1]));
    } else if (chosen == 7 && client) {
        symbol *name = nullptr;
        t_path folder = 0;
        // A null result together with a name filled in means there is a file to show. The row is
        // widened to pointer size because the untyped call passes its arguments that way.
        if (object_method(client, snapsym("getfileinfo"), reinterpret_cast<void *>(static_cast<intptr_t>(row)), &name,
                          &folder) == nullptr &&
            name) {
            if (object *w = static_cast<object *>(object_new(snapsym("nobox"), snapsym("workspace")))) {
                object_method(w, snapsym("revealinfinder"), reinterpret_cast<void *>(static_cast<intptr_t>(folder)), name);
                object_free(w);
            }
        }
    }
}

// A double click on "New..." is ignored here, as sectionItemClicked has already added a snapshot
// for it.
void SnapshotListBoxModel::sectionItemDoubleClicked(void *, int row, const juce::MouseEvent &) {
    if (row < snapshot_count(box->refobject)) object_method(&box->box.b_ob, snapsym("renameselectedsnapshot"));
}

// Selecting "New..." leaves lastselectedrow at its previous value, while -1 for no selection is
// stored. The owner is asked to refresh its commands in either case.
void SnapshotListBoxModel::selectedRowsChangedInSection(void *, int row) {
    if (!(box->refobject && row >= snapshot_count(box->refobject))) box->lastselectedrow = row;
    if (box->owner) object_method(box->owner, snapsym("refreshcommands"));
}

void SnapshotListBoxModel::deleteKeyPressed(void *, int row) {
    if (row >= 0 && row < snapshot_count(box->refobject)) object_method(&box->box.b_ob, snapsym("deleteselectedsnapshot"));
}

// Return on "New..." adds a snapshot; on another row it sends the same message as a click in the
// restore zone.
void SnapshotListBoxModel::returnKeyPressed(void *, int row) {
    const bool onNew = row >= snapshot_count(box->refobject);
    object_method(&box->box.b_ob, snapsym(onNew ? "addsnapshot" : "doubleclicked"));
}

// Ends the edit in a roundabout way: setting rowtoedit to -1 refreshes the list, which calls
// refreshComponentForSectionRow, and that stores the name and removes the label. Once detached is
// set the box is being freed and must not be sent anything.
void SnapshotListBoxModel::labelClosed() {
    if (!detached) object_attr_setlong(&box->box.b_ob, snapsym("rowtoedit"), -1);
}

// Opens, keeps or closes the rename editor for a row. By the list box's contract the component
// passed in belongs to this method: it is either returned again or disposed of here. A label that
// is no longer wanted has its name stored first, then a new one is made if this row is the one to
// edit.
juce::Component *SnapshotListBoxModel::refreshComponentForSectionRow(void *, int row, bool selected,
                                                                     juce::Component *existing) {
    object *client = box->refobject;
    SnapshotLabel *current = label.getComponent();
    if (existing && existing == current) {
        // Still editing this row: the editor stays.
        if (box->rowtoedit >= 0 && box->rowtoedit == row && editedRow == row && selected) return existing;
        // The name comes from the closing text if the editor has already closed, from the open
        // editor if the edit is cut short, and otherwise from the label.
        juce::TextEditor *editor = current->getCurrentTextEditor();
        const juce::String name =
            current->closed ? current->closingText : editor ? editor->getText() : current->getText();
        current->closed = true;
        // The rename goes to editedRow, the row the editor was opened on, not to row: the list may
        // hand a component over to a different row when it scrolls or changes.
        if (editedRow >= 0 && client) {
            snapshot_gesture gesture(client);
            snapshot_send(client, "setsnapshotname", {editedRow}, snapsym(name.toRawUTF8()));
        }
        // Clears the edit so that its name is not stored a second time.
        editedRow = -1;
        // The label leaves its parent before its editor is hidden; in the opposite order
        // editorAboutToBeHidden would call labelClosed and start another refresh from inside this
        // one. The editor's contents can be discarded, as the name has been taken above.
        if (juce::Component *parent = current->getParentComponent()) parent->removeChildComponent(current);
        if (editor) current->hideEditor(true);
        // The label may be inside its own call (closing its editor): it goes later.
        retired.reset(current);
        label = nullptr;
        existing = nullptr;
    } else if (existing) {
        delete existing;
        existing = nullptr;
    }
    // "New..." has no name to edit, so it gets no component.
    if (!client || row >= snapshot_count(client)) return nullptr;
    // Setting rowtoedit alone opens nothing: the row must be selected too.
    if (box->rowtoedit >= 0 && box->rowtoedit == row && selected) {
        auto *l = new SnapshotLabel(box, *this);
        l->setFont(getSectionItemFont(nullptr, row));
        // The text must be in place before the label is returned, since the editor opens when the
        // list adds the label to a row. No notification is sent, as nothing has been renamed yet.
        l->setText(juce::String::fromUTF8(snapshot_name(client, row)->name), juce::dontSendNotification);
        // Begins the editor just past 53, the end of the embedding zone in sectionItemClicked, so
        // both icons stay visible.
        l->inset = 54;
        editedRow = row;
        label = l;
        return l;
    }
    return nullptr;
}

// Marks the first real snapshot among the dragged rows. With 3 snapshots, dragging rows 2 and 3
// gives draggedrow 2, while dragging "New..." alone leaves it at -1, and mouseDrag and mouseUp
// then move nothing.
juce::String SnapshotListBoxModel::getSectionDragSourceDescription(void *, const juce::SparseSet<int> &rows) {
    box->draggedrow = -1;
    const long n = snapshot_count(box->refobject);
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i] >= 0 && rows[i] < n) {
            box->draggedrow = rows[i];
            break;
        }
    // The program's one drag, carrying this box.
    t_jdrag *drag = jdrag_new();
    if (drag) jdrag_addsource(drag, &box->box.b_ob);
    const char *text = drag ? jdrag_tostring(drag) : nullptr;
    return text ? juce::String(text) : juce::String();
}

// --- The list -----------------------------------------------------------------------------------

SnapshotListBox::SnapshotListBox(SnapshotListBoxModel *m) : HierarchicalListBox("Snapshots", m), model_(m) {
    // The model needs the list for its look; the destructor clears the pointer again so that the
    // model, which lives longer, isn't left with a stale one.
    m->list = this;
}

SnapshotListBox::~SnapshotListBox() { model_->list = nullptr; }

// The list box counts the section header as row 0, so section rows are one lower: list row 1 is
// snapshot 0. Both the header and no selection give -1.
int SnapshotListBox::selectedSectionRow() const {
    const int row = listBox.getSelectedRow(0);
    return row < 1 ? -1 : row - 1;
}

// Stops at the last snapshot so that stepping down doesn't reach "New...".
void SnapshotListBox::selectNext() {
    const long n = snapshot_count(model_->box->refobject);
    if (n > 0 && selectedSectionRow() == n - 1) return;
    HierarchicalListBox::selectNext();
}

void SnapshotListBox::selectPrevious() { HierarchicalListBox::selectPrevious(); }

// Moves a selection on "New..." back to the last snapshot. With 3 snapshots "New..." is section
// row 3; selecting list row 3 gives section row 2, and the next pass of the loop ends there. With
// no snapshots the selection is cleared. The model is told even if nothing moved, which brings
// lastselectedrow and the owner's commands up to date.
void SnapshotListBox::fixSelection() {
    object *client = model_->box->refobject;
    for (;;) {
        const int r = selectedSectionRow();
        if (!client || r < 0 || r < snapshot_count(client)) break;
        const long n = snapshot_count(client);
        if (n == 0) {
            listBox.deselectAllRows();
            break;
        }
        listBox.selectRow(static_cast<int>(n));
    }
    model_->selectedRowsChangedInSection(model_->getSectionAtIndex(0), selectedSectionRow());
}

// --- The component ------------------------------------------------------------------------------

snapshotlistviewComponent::snapshotlistviewComponent(t_snapshotlistview *x) : box(x), model(x), list(&model) {
    list.listBox.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.listBox.setOutlineThickness(0);
    addAndMakeVisible(list.listBox);
    // Listening to nested children too is what brings drags that start on a row to mouseDrag and
    // mouseUp.
    list.listBox.addMouseListener(this, true);
}

snapshotlistviewComponent::~snapshotlistviewComponent() {
    list.listBox.removeMouseListener(this);
    // The rows delete the editor they show; the list goes before the model.
    list.listBox.setModel(nullptr);
}

void snapshotlistviewComponent::resized() { list.listBox.setBounds(getLocalBounds()); }

// The row count is updated before the selection is fixed, since the selection is checked against
// the present snapshots. A null box means the box has been freed while the component lives on.
void snapshotlistviewComponent::refresh() {
    if (!box) return;
    list.listBox.updateContent();
    list.fixSelection();
    repaint();
    list.listBox.repaint();
}

// The list's insertion index counts the header, hence the 1 taken off: index 3 becomes 2, before
// snapshot 2. A negative result means no drop position, so no mark is drawn and mouseUp moves
// nothing.
void snapshotlistviewComponent::mouseDrag(const juce::MouseEvent &e) {
    if (!box || box->draggedrow < 0) return;
    const juce::Point<int> p = e.getEventRelativeTo(&list.listBox).getPosition();
    box->insertionindex = list.listBox.getInsertionIndexForPosition(p.x, p.y) - 1;
    list.listBox.repaint();
}

void snapshotlistviewComponent::mouseUp(const juce::MouseEvent &) {
    if (!box) return;
    // Both values are copied and then cleared before the move is sent, so a repaint in the
    // meantime no longer shows the mark. After a plain click draggedrow is normally -1 and just
    // the selection is fixed, which takes a click on "New..." back to a snapshot.
    const t_atom_long d = box->draggedrow;
    const t_atom_long insertion = box->insertionindex;
    box->draggedrow = -1;
    box->insertionindex = -1;
    object *client = box->refobject;
    if (client && d >= 0 && insertion >= 0) {
        t_atom_long t = insertion;
        if (t >= d) t = t - 1;
        const long n = snapshot_count(client);
        // The drop may lie beyond the snapshots, after "New...": with 3 snapshots, dragging row 0
        // to insertion 4 gives 3 after the step above and is held to 2, the last snapshot.
        t = std::max<t_atom_long>(0, std::min<t_atom_long>(t, n - 1));
        {
            snapshot_gesture gesture(client);
            snapshot_send(client, "movesnapshot", {d, t});
        }
        list.listBox.updateContent();
    }
    list.fixSelection();
    list.listBox.repaint();
}

// --- The box ------------------------------------------------------------------------------------

namespace {

// Null in two cases: the box has no holder, or the holder's component has been deleted along with
// its view. Callers have to test for it.
snapshotlistviewComponent *list_component(t_snapshotlistview *x) {
    return x->component ? x->component->getComponent() : nullptr;
}

void refresh(t_snapshotlistview *x) {
    if (snapshotlistviewComponent *c = list_component(x)) c->refresh();
}

// The starting value -1 means "no row" in each of the four row fields.
void *listview_new(symbol *, long argc, atom *argv) {
    auto *x = snapshot_box_new<t_snapshotlistview>(g_listview_class, argc, argv, [](t_snapshotlistview *v) {
        v->fontname = snapsym("");
        v->refobject = nullptr;
        v->owner = nullptr;
        v->rowtoedit = v->draggedrow = v->insertionindex = v->lastselectedrow = -1;
    });
    if (!x) return nullptr;
    // The three colours share the one attribute "dummycolor", whose setter reapplies the label
    // colours and rebuilds the icons.
    for (const char *name : {"inspector_texteditor_background", "qorwindow_posttext", "inspector_selection"})
        jcolor_linkcolor(&x->box.b_ob, snapsym(name), snapsym("dummycolor"));
    return x;
}

// The component can outlive the box, so its ways back are cut first: the list loses its model,
// detached silences labelClosed, and a null box makes refresh, mouseDrag and mouseUp return at
// once. What is deleted here is the holder, not the component. The box's own part is freed last.
void listview_free(t_snapshotlistview *x) {
    if (snapshotlistviewComponent *c = list_component(x)) {
        // The view owns the component; it must no longer reach the box.
        c->list.listBox.setModel(nullptr);
        c->model.detached = true;
        c->box = nullptr;
    }
    delete x->component;
    x->component = nullptr;
    jbox_free(&x->box);
}

void listview_newpatcherview(t_snapshotlistview *x, object *view) {
    if (!view) return;
    auto *c = new snapshotlistviewComponent(x);
    c->setVisible(true);
    // The untyped call can't convert pointers, so the cast to the base component is made here. The
    // holder is set afterwards, and refresh then fills the list.
    object_method(view, snapsym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    *x->component = c;
    c->refresh();
}

void listview_nothing(t_snapshotlistview *, object *) {}

t_qor_err listview_notify(t_snapshotlistview *x, symbol *s, symbol *msg, void *sender, void *data) {
    return jbox_notify(&x->box, s, msg, sender, data);
}

// The list is repainted as well as the box, because the colour of the selected row depends on
// focused.
void listview_focus(t_snapshotlistview *x, char on) {
    x->focused = on;
    jbox_redraw(&x->box);
    if (snapshotlistviewComponent *c = list_component(x)) c->list.listBox.repaint();
}
void listview_focusgained(t_snapshotlistview *x) { listview_focus(x, 1); }
void listview_focuslost(t_snapshotlistview *x) { listview_focus(x, 0); }

// Anything but an object clears the reference, which empties the list; a call without arguments
// changes nothing. The pointer is stored without taking ownership.
t_qor_err refobject_set(t_snapshotlistview *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return QOR_ERR_NONE;
    x->refobject = atom_gettype(av) == ATOM_OBJ ? atom_getobj(av) : nullptr;
    refresh(x);
    return QOR_ERR_NONE;
}

// The refresh does the work: with row 2 selected, setting 2 opens the editor there, and setting -1
// closes it and stores the name.
t_qor_err rowtoedit_set(t_snapshotlistview *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return QOR_ERR_NONE;
    x->rowtoedit = atom_getlong(av);
    refresh(x);
    return QOR_ERR_NONE;
}

t_qor_err selected_get(t_snapshotlistview *x, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return QOR_ERR_OUT_OF_MEM;
    snapshotlistviewComponent *c = list_component(x);
    atom_setlong(*av, c ? c->list.selectedSectionRow() : -1);
    return QOR_ERR_NONE;
}

// Adds 1 for the section header, so snapshot 2 is list row 3; a negative value deselects. A value
// equal to the snapshot count lands on "New..." and fixSelection brings it back. Before a view
// exists the call has no effect.
t_qor_err selected_set(t_snapshotlistview *x, object *, long ac, atom *av) {
    snapshotlistviewComponent *c = list_component(x);
    if (ac < 1 || !av || !c) return QOR_ERR_NONE;
    const t_atom_long v = atom_getlong(av);
    if (v < 0)
        c->list.listBox.deselectAllRows();
    else
        c->list.listBox.selectRow(static_cast<int>(v + 1));
    c->list.fixSelection();
    c->repaint();
    return QOR_ERR_NONE;
}

// Takes up to four values and leaves the rest as they were. The numbers are not used for drawing
// here; the call serves as the signal to read the theme colours again.
t_qor_err dummycolor_set(t_snapshotlistview *x, object *, long ac, atom *av) {
    for (long i = 0; i < ac && i < 4 && av; ++i) x->dummycolor[i] = atom_getfloat(av + i);
    if (snapshotlistviewComponent *c = list_component(x)) {
        c->model.updateLabelColors();
        c->model.createIcons();
        c->list.listBox.repaint();
    }
    return QOR_ERR_NONE;
}

// The commands the box forwards to its owner.
struct forwarded {
    const char *message, *command;
};
// The position of an entry is the template argument of forward in snapshotlistview_initclass, so a
// new entry also needs a class_addmethod line there. Four of the messages reach the owner under
// another name.
const forwarded kForwarded[] = {
    {"doubleclicked", "doubleclicked"},
    {"deleteselectedsnapshot", "deleteselectedsnapshot"},
    {"snapshotselected", "snapshotwindowsnapshot"},
    {"addsnapshot", "snapshotwindowaddsnapshot"},
    {"renameselectedsnapshot", "snapshotwindoweditsnapshot"},
    {"toggleembedsnapshot", "snapshotwindowtoggleembedsnapshot"},
};

// A handler receives just the box and not the message that called it, so the table index is fixed
// at compile time, one function for each entry.
template <size_t I>
void forward(t_snapshotlistview *x) {
    to_owner(x, kForwarded[I].command);
}

}  // namespace

// Later calls return at once. If class_new fails the global stays null, so a later call tries
// again.
void snapshotlistview_initclass() {
    if (g_listview_class) return;
    qorclass *c = class_new("snapshotlistview", as_method(listview_new), as_method(listview_free),
                            sizeof(t_snapshotlistview), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(listview_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(listview_nothing), "patcherview_vis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(listview_nothing), "patcherview_invis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(listview_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(listview_nothing), "freepatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(listview_focusgained), "focusgained", 0);
    class_addmethod(c, as_method(listview_focuslost), "focuslost", 0);
    class_addmethod(c, as_method(forward<0>), kForwarded[0].message, 0);
    class_addmethod(c, as_method(forward<1>), kForwarded[1].message, 0);
    class_addmethod(c, as_method(forward<2>), kForwarded[2].message, 0);
    class_addmethod(c, as_method(forward<3>), kForwarded[3].message, 0);
    class_addmethod(c, as_method(forward<4>), kForwarded[4].message, 0);
    class_addmethod(c, as_method(forward<5>), kForwarded[5].message, 0);
    class_addattr(c, attr_offset_new("fontname", snapsym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_snapshotlistview, fontname)));
    class_addattr(c, attr_offset_new("scrollpos", snapsym("float64"), 0, nullptr, nullptr,
                                     offsetof(t_snapshotlistview, scrollpos)));
    class_addattr(c, attr_offset_new("refobject", snapsym("object"), 0, nullptr, as_method(refobject_set),
                                     offsetof(t_snapshotlistview, refobject)));
    class_addattr(c, attr_offset_new("owner", snapsym("object"), 0, nullptr, nullptr, offsetof(t_snapshotlistview, owner)));
    class_addattr(c, attr_offset_new("rowtoedit", snapsym("long"), 0, nullptr, as_method(rowtoedit_set),
                                     offsetof(t_snapshotlistview, rowtoedit)));
    // Has no setter, so writing this attribute stores the row without refreshing the list; the
    // same goes for insertionindex and lastselectedrow.
    class_addattr(c, attr_offset_new("draggedrow", snapsym("long"), 0, nullptr, nullptr,
                                     offsetof(t_snapshotlistview, draggedrow)));
    class_addattr(c, attr_offset_new("insertionindex", snapsym("long"), 0, nullptr, nullptr,
                                     offsetof(t_snapshotlistview, insertionindex)));
    class_addattr(c, attr_offset_new("lastselectedrow", snapsym("long"), 0, nullptr, nullptr,
                                     offsetof(t_snapshotlistview, lastselectedrow)));
    class_addattr(c, attr_offset_array_new("dummycolor", snapsym("float64"), 4, 0, nullptr, as_method(dummycolor_set), 0,
                                           offsetof(t_snapshotlistview, dummycolor)));
    class_addattr(c, attr_offset_new("focused", snapsym("char"), 0, nullptr, nullptr, offsetof(t_snapshotlistview, focused)));
    // Has no field in the box: the getter reads the list's selection and the setter changes it, so
    // the two can't drift apart.
    class_addattr(c, attribute_new("selectedsnapshot", snapsym("long"), 0, as_method(selected_get), as_method(selected_set)));
    class_attr_addattr_parse(c, "patching_rect", "default", snapsym("float64"), 0, "0 0 100 100");
    class_register(snapsym("box"), c);
    g_listview_class = c;
}

}  // namespace qor::editor::frame
