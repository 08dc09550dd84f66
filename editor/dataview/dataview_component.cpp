/*
 * Shows a data view as a sectioned table: the data view's named notifications arrive in handle(),
 * which turns them into work on the list and its header, and the list calls back here for
 * sections, rows, colours, cells and components. Cells of the text, menu and check box kinds are
 * mostly drawn by their rows from the client's answers, and updateCellComponent makes a real
 * component when the pointer, an edit or a request needs one. Hover state, the pinned cells and
 * the store of painted cells decide between the two and carry what is known of a cell from one to
 * the other. Nothing works before patchervis has built the list, and after released() the data
 * view pointer is null. A call into the client can end in released(), which is why dv is tested
 * again after such calls, and makeActive goes before many of them so that the data view knows
 * which view is asking.
 */
#include "editor/dataview/dataview_component.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "app/widgets/bubbles.h"
#include "app/widgets/widget_services.h"
#include "editor/dataview/colour_cell.h"
#include "editor/dataview/dataview_cells.h"
#include "editor/dataview/dataview_records.h"
#include "editor/dataview/text_cell.h"
#include "graphics/jgraphics_internal.h"

// The test programs' own copies of the data view come without the drawing
// layer; there a custom paint finds no context to draw with.
namespace qor::graphics {
// Being weak, the function has a null address in a program that does not define it.
// paintClientCell tests that address before it calls, so the declaration must stay weak for such
// programs to link.
t_jgraphics *jgraphics_create_internal(juce::Graphics &g, const juce::AffineTransform &base, double width,
                                       double height) __attribute__((weak));
}
#include "kernel/messaging/symbol_by_text.h"
#include "qor/qor_colors.h"
#include "qor/qor_drag.h"

using namespace qor::editor::dataview;

namespace {

juce::Colour dv_colour(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// The colour starts as opaque black, which is what the caller gets if the lookup leaves it
// untouched.
juce::Colour dv_theme(const char *name) {
    t_jrgba c{0, 0, 0, 1};
    jcolor_getcolor(gensym(name), &c, nullptr);
    return dv_colour(c);
}

juce::Font dv_system_font(float height, int style) { return qor::app::named_font(nullptr, height, style); }

// The list carries sections as untyped pointers. They are the ones getSectionAtIndex handed to it,
// so the cast back is valid for whatever section the list passes in.
t_jdv_section *sec(void *s) { return static_cast<t_jdv_section *>(s); }

// A component its row could paint, which is given back when not needed.
bool paintable(juce::Component *c) {
    auto *cell = dynamic_cast<DataTableComponent *>(c);
    if (!cell) return false;
    if (dynamic_cast<MenuCustomComponent *>(cell)) return true;
    if (dynamic_cast<LabelCustomComponent *>(cell)) return text_cell_paintable(cell->options);
    t_jdataview *dv = cell->owner ? cell->owner->getDataView() : nullptr;
    // A check box qualifies only while no cell separators are drawn. paintedByRow holds the same
    // rule for kind 1, and the two have to agree: one says what may be given back, the other what
    // is not made in the first place.
    return dynamic_cast<CheckBoxCustomComponent *>(cell) && dv && !jdataview_getpaintcellseparator(dv);
}

// A column moved in the model takes its place in the header: before the
// first column shown after it in the model's order, or last. The header
// places by position among its shown columns, which hidden ones do not
// count in.
void move_header_column(juce::TableHeaderComponent &header, const std::vector<t_jcolumn *> &model, t_jcolumn *col) {
    // Example: the header shows A B C D and the model now reads B C A D. The first shown column
    // after A is D, two shown columns other than A stand before it (B and C), and moving A to
    // position 2 gives B C A D.
    const int id = static_cast<int>(jcolumn_getid(col));
    const int current = header.getIndexOfColumnId(id, false);
    // A column the header does not have yet has no place to change; addColumn puts it in later.
    if (current < 0) return;
    const auto shown = [&header](int cid) { return header.getIndexOfColumnId(cid, false) >= 0 && header.isColumnVisible(cid); };
    // Zero stands for no anchor, since the header's column ids are never zero. It remains when the
    // column is last in the model or when only hidden columns follow it.
    int anchor = 0;
    auto it = std::find(model.begin(), model.end(), col);
    if (it != model.end())
        for (++it; it != model.end() && !anchor; ++it)
            if (shown(static_cast<int>(jcolumn_getid(*it)))) anchor = static_cast<int>(jcolumn_getid(*it));
    // The shown columns ahead of the anchor, the moved one left out.
    int ahead = 0;
    // Without an anchor the loop runs to the end, so ahead becomes the number of shown columns
    // other than the moved one, which places it last.
    for (int i = 0, n = header.getNumColumns(false); i < n; ++i) {
        const int cid = header.getColumnIdOfIndex(i, false);
        if (cid == anchor) break;
        if (cid != id && header.isColumnVisible(cid)) ++ahead;
    }
    // A hidden column moved toward its anchor lands after the shown column
    // it is moved to: that is the last one ahead of the anchor.
    if (!header.isColumnVisible(id) && anchor && current < header.getIndexOfColumnId(anchor, false)) {
        // Nothing shown stands before the anchor, so there is no shown column to land after, and
        // the hidden one stays where it is.
        if (ahead == 0) return;
        // With A hidden in the header order A B C D and the model at B C A D, ahead is 2, which as
        // a shown position would name D and put A behind it. One less names C, and A lands just
        // after C.
        --ahead;
    }
    // The header tells its listeners of the new order by itself, which brings tableColumnsChanged.
    header.moveColumn(id, ahead);
}

}  // namespace

// --- Cell component base -------------------------------------------------------------------

class DataTableComponent::Relay final : public juce::MouseListener {
public:
    explicit Relay(DataTableComponent &c) : cell(c) {}
    // The events may come from a child inside the cell, with that child's coordinates. They are
    // converted first, because the position is passed on to the client as a position in the cell.
    void mouseEnter(const juce::MouseEvent &e) override { cell.mouseEnter(e.getEventRelativeTo(&cell)); }
    void mouseExit(const juce::MouseEvent &e) override { cell.mouseExit(e.getEventRelativeTo(&cell)); }
    DataTableComponent &cell;
};

// A null extra is stored as the empty symbol. updateCellComponent makes the same substitution
// before it compares, so a cell made without an extra can be matched by pointer with a later
// answer that has none.
DataTableComponent::DataTableComponent(DataViewComponent *o, long opts, symbol *x)
    : owner(o), options(opts), created(juce::Time::getApproximateMillisecondCounter()), extra(x ? x : gensym("")) {
    relay = std::make_unique<Relay>(*this);
    // The second argument asks for the events of nested children too. Without it, a label or box
    // that fills the cell would hide the pointer's coming and going from the view.
    addMouseListener(relay.get(), true);
}

// The relay is a member, so it still exists here and is destroyed after this body; it has to be
// off the listener list by then.
DataTableComponent::~DataTableComponent() { removeMouseListener(relay.get()); }

// Null when the view is gone or has been let go by its data view, so callers must be ready for a
// cell without a column name.
symbol *DataTableComponent::columnName() const {
    return owner && owner->getDataView() ? jdataview_id2colname(owner->getDataView(), columnId) : nullptr;
}

void DataTableComponent::notifyClicked(const juce::ModifierKeys &mods) {
    if (owner) owner->notifySectionCellClicked(section, rowIndex, columnId, mods);
}

void DataTableComponent::notifyContextualClicked() {
    if (owner) owner->notifySectionCellContextualClicked(section, rowIndex, columnId);
}

void DataTableComponent::paint(juce::Graphics &g) {
    if (owner && owner->getDataView() && jdataview_getpaintcellseparator(owner->getDataView()))
        g.fillRect(0, getHeight() - 1, getWidth(), 1);
}

// The pointer over a cell child reaches the relay; over the cell itself too,
// so the enter and exit of the cell are the relay's alone.
void DataTableComponent::mouseEnter(const juce::MouseEvent &e) {
    if (owner) owner->mouseEnteredSectionCell(section, rowIndex, columnId, e);
}

void DataTableComponent::mouseExit(const juce::MouseEvent &e) {
    if (owner) owner->mouseExitedSectionCell(section, rowIndex, columnId, e);
}

// --- The view ---------------------------------------------------------------------------------

DataViewComponent::DataViewComponent(t_jdataview *d) : dv(d) {
    selectionIsCircular = false;
    topIsSelectable = false;
    fontName = systemfontsym();
    // Focus belongs to the list inside, which patchervis makes focusable. The view hears of the
    // change through focusGained and focusLost.
    setWantsKeyboardFocus(false);
}

DataViewComponent::~DataViewComponent() {
    // An update left pending would call handleAsyncUpdate on a view that is being taken apart.
    cancelPendingUpdate();
    if (dv) {
        // The pointer is copied first, so that the argument stays good even if dv is cleared by
        // released() in the course of the detach.
        t_jdataview *d = dv;
        jdataview_detachview(d, this);
    }
    // The order counts from here on: patcherinvis takes this view and the caption tracker off the
    // header while both the tracker and the list exist. The list goes last, since its cell
    // components and the helpers above refer to it or to this view.
    patcherinvis();
    captionTracker.reset();
    clickScreen.reset();
    infoButton.reset();
    list.reset();
}

void DataViewComponent::buildFont() {
    // fontSize is a line height at first. After "usecharheight" it is read as a point height, and
    // the font changes the next time it is built.
    font = qor::app::named_font(fontName, fontSize, juce::Font::plain);
    if (!sizeIsLineHeight) font = font.withPointHeight(fontSize);
    // Kept beside the font as the flags the built font really has, which depend on the font that
    // the name led to.
    fontStyle = font.getStyleFlags();
    checkPainter.reset();  // made again in the new font
}

// Builds the list and everything attached to it. Until this has run, handle() returns at once and
// most other methods do nothing, as they test list first. The font is built before the list, so
// that the first rows it asks about can be measured and drawn.
void DataViewComponent::patchervis(object *view) {
    pv = view;
    // A data view set to use the system font overrides whatever name was given earlier.
    if (dv && jdataview_getusesystemfont(dv)) fontName = systemfontsym();
    buildFont();
    list = std::make_unique<HierarchicalTableListBox>(juce::String(), this);
    addAndMakeVisible(list.get());
    list->setWantsKeyboardFocus(true);
    // A click must not move the focus by itself; sectionCellClicked takes it for the list
    // explicitly when a cell was clicked.
    list->setMouseClickGrabsKeyboardFocus(false);
    list->setRowHeight(juce::roundToInt(rowHeight));
    if (dv) list->getHeader().setSize(list->getHeader().getWidth(), juce::roundToInt(jdataview_getcolumnheaderheight(dv)));
    list->setHeaderHeight(dv ? juce::roundToInt(jdataview_getcolumnheaderheight(dv)) : 22);
    list->getHeader().addListener(this);
    // With an auto-sized right column the columns are kept as wide as the visible area, so a
    // horizontal scroll bar would have nothing to scroll and is left out.
    list->getViewport()->setScrollBarsShown(true, !(dv && jdataview_getautosizerightcolumn(dv)), false, false);
    if (dv && jdataview_getautosizerightcolumn(dv)) list->getHeader().setStretchToFitActive(true);
    // The toolkit fits the columns to the width only when the list is
    // resized: a vertical scroll bar that comes or goes with the rows would
    // leave them a bar's width too wide (the right column under the bar) or
    // too narrow (a strip at the right where no row paints).
    list->getVerticalScrollBar().addComponentListener(this);
    list->setOutlineThickness(dv ? static_cast<int>(jdataview_getborderthickness(dv)) : 0);
    // Fully transparent, so that the background this view paints, with its empty stripes under the
    // last row, shows through the list.
    list->setColour(juce::ListBox::backgroundColourId, juce::Colours::black.withAlpha(0.0f));
    if (pv && zgetfn(pv, S("patchercomponent"))) {
        // The view answers through its out-argument; what it returns is the
        // canvas seen as its box-component table, not as a component.
        juce::Component *canvas = nullptr;
        object_method(pv, S("patchercomponent"), &canvas);
        patcherComponent = canvas;
        // From now on a change of the patcher's size reaches componentMovedOrResized. patcherinvis
        // has to take the listener off again before this view goes.
        if (patcherComponent) patcherComponent->addComponentListener(this);
    }
    if (dv) jdataview_setcontext(dv, jdataview_getcontext(dv));
    captionTracker = std::make_unique<TableHeaderCaptionTracker>(this);
    // Nested children are included, as the pointer may be over a child of the header; the tracker
    // converts such positions itself.
    list->getHeader().addMouseListener(captionTracker.get(), true);
    // Bounds given to the view before the list existed had no effect, because resized() returns
    // without a list. This call applies them now.
    resized();
}

// Takes the view off the patcher and the header but leaves the list in place. Each step is
// guarded, so it can run more than once, as it does when the destructor follows an earlier call.
void DataViewComponent::patcherinvis() {
    if (patcherComponent) {
        patcherComponent->removeComponentListener(this);
        patcherComponent = nullptr;
    }
    if (list) {
        list->getHeader().removeListener(this);
        if (captionTracker) list->getHeader().removeMouseListener(captionTracker.get());
    }
    if (colourCell) {
        // The pointer is cleared right after the colour cell has been told, so a second closing
        // cannot reach it again.
        colourCell->ownerClosing(true);
        colourCell = nullptr;
    }
}

// Tells the colour cell as patcherinvis does, but with false, as the view itself stays.
void DataViewComponent::obscuring() {
    if (colourCell) {
        colourCell->ownerClosing(false);
        colourCell = nullptr;
    }
}

// With dv null, getNumSections answers 0, so the list's update finds no rows, and components it
// hands in to updateCellComponent are deleted there. The info button goes first because it asks
// the data view for its clue text.
void DataViewComponent::released() {
    // The data view is gone or lets this view go: nothing more is asked of it.
    dv = nullptr;
    infoButton.reset();
    if (list) list->updateContent();
}

void DataViewComponent::applyBoxSizing(double width, double height) {
    if (!dv) return;
    // The current size is both the input and the default: containersize may change one of the
    // values and leave the other, and the size is set only when it answers nonzero.
    double w = getWidth(), h = getHeight();
    if (jdataview_containersize(dv, box, &w, &h, width, height))
        setSize(juce::roundToInt(w), juce::roundToInt(h));
}

void DataViewComponent::componentMovedOrResized(juce::Component &c, bool, bool wasResized) {
    // Moves are ignored, and so are other components this view listens to, such as the vertical
    // scroll bar.
    if (wasResized && &c == patcherComponent) applyBoxSizing(c.getWidth(), c.getHeight());
}

// Fitted once the list has finished laying itself out.
void DataViewComponent::componentVisibilityChanged(juce::Component &c) {
    if (!list || &c != &list->getVerticalScrollBar()) return;
    // The safe pointer covers the time until the message runs: the view may have been deleted by
    // then, and the call then does nothing.
    juce::MessageManager::callAsync([self = juce::Component::SafePointer<DataViewComponent>(this)] {
        if (self) self->fitColumnsToWidth();
    });
}

// Example: the columns fill 300 pixels and a scroll bar 12 pixels wide appears. The visible width
// is now 288, and the columns are fitted to that so the right one does not end under the bar.
void DataViewComponent::fitColumnsToWidth() {
    if (!list || !dv || !jdataview_getautosizerightcolumn(dv)) return;
    auto &header = list->getHeader();
    const int width = list->getVisibleContentWidth();
    // Stops here when nothing has to change, so that fitting does not set off another round of
    // header notifications.
    if (header.getTotalWidth() == width) return;
    header.resizeAllColumnsToFit(width);
    // The list's content width has to follow the new total, or the rows would keep the width they
    // had before.
    list->setMinimumContentWidth(header.getTotalWidth());
}

// The list makes a row component for each row its height can show, rows
// without data included: a box given a height past any screen (a patcher
// file asking for a thousand million) would have it make tens of millions.
constexpr int kMostListHeight = 16384;

void DataViewComponent::resized() {
    if (!list) return;
    const int inset = dv ? static_cast<int>(jdataview_getinset(dv)) : 0;
    const juce::Rectangle<int> area = getLocalBounds().reduced(inset);
    // With rows 16 pixels high the cap allows for 1024 rows' worth of components, whatever height
    // the box asks for.
    list->setBounds(area.withHeight(std::min(area.getHeight(), kMostListHeight)));
}

// One data view may have several views. This marks the one from which the client calls that follow
// are made, so it goes directly before them.
void DataViewComponent::makeActive() {
    if (dv) jdataview_setactivecomponent(dv, this);
}

void DataViewComponent::focusGained(FocusChangeType) {
    // A data view that takes no keyboard focus is not told of focus changes at all; focusLost
    // keeps the same rule, so the two messages stay paired.
    if (dv && jdataview_getkeyfocusable(dv)) {
        makeActive();
        jdataview_focusgained(dv, pv);
    }
}

void DataViewComponent::focusLost(FocusChangeType) {
    if (dv && jdataview_getkeyfocusable(dv)) {
        makeActive();
        jdataview_focuslost(dv, pv);
    }
}

void DataViewComponent::addClickScreen(object *target) {
    // Assigning replaces a screen that is already there, so a view has at most one, and its
    // destructor takes the old one off the view.
    clickScreen = std::make_unique<DataViewClickScreenComponent>(this, target);
    clickScreen->setBounds(getLocalBounds());
    addAndMakeVisible(clickScreen.get());
    // The screen has to lie above the list, or the list would take the clicks meant for the
    // target.
    clickScreen->setAlwaysOnTop(true);
    clickScreen->toFront(false);
}

void DataViewComponent::removeClickScreen() { clickScreen.reset(); }

// --- Columns ----------------------------------------------------------------------------

int DataViewComponent::determineColumnFlags(t_jcolumn *col) const {
    int flags = 0;
    if (jcolumn_getvisible(col)) flags |= juce::TableHeaderComponent::visible;
    // A column with equal limits, say 80 and 80, has no range to be dragged in and gets no resize
    // handle.
    if (jcolumn_getminwidth(col) < jcolumn_getmaxwidth(col)) flags |= juce::TableHeaderComponent::resizable;
    if (jcolumn_getdraggable(col)) flags |= juce::TableHeaderComponent::draggable;
    if (jcolumn_gethideable(col)) flags |= juce::TableHeaderComponent::appearsOnColumnMenu;
    if (jcolumn_getsortable(col)) flags |= juce::TableHeaderComponent::sortable;
    // An initial sort direction is given only to a column that can be sorted, as the flag would
    // otherwise mark a header that does not react to clicks.
    if (jcolumn_getinitiallysorted(col) && jcolumn_getsortable(col))
        flags |= juce::TableHeaderComponent::sortedForwards;
    return flags;
}

void DataViewComponent::addColumn(t_jcolumn *col) {
    if (!list || !col) return;
    auto &header = list->getHeader();
    const int id = static_cast<int>(jcolumn_getid(col));
    // Adding is harmless when repeated: "update" offers each of the model's columns, and those the
    // header already has are skipped.
    if (header.getIndexOfColumnId(id, false) >= 0) return;
    // An index of -1 means at the end. It is also what the lookup gives when the column to insert
    // before is not in the header yet, so that case falls back to appending.
    int at = -1;
    if (symbol *before = jcolumn_getinsertbefore(col)) {
        if (t_jcolumn *b = jdataview_getnamedcolumn(dv, before)) at = header.getIndexOfColumnId(jcolumn_getid(b), false);
    }
    symbol *label = jcolumn_getlabel(col);
    // A column without a label gets an empty header text; the id from the model is what ties the
    // header column to it from here on.
    header.addColumn(juce::String::fromUTF8(label && label->name ? label->name : ""), id,
                     static_cast<int>(jcolumn_getwidth(col)), static_cast<int>(jcolumn_getminwidth(col)),
                     static_cast<int>(jcolumn_getmaxwidth(col)), determineColumnFlags(col), at);
}

// The position among the shown columns, or -1 for a hidden column, a null one, or a view without a
// list.
int DataViewComponent::getVisibleIndexOfColumn(t_jcolumn *col) const {
    return list && col ? list->getHeader().getIndexOfColumnId(static_cast<int>(jcolumn_getid(col)), true) : -1;
}

// Zero, which is no valid column id, stands for an index out of range or a view without a list.
int DataViewComponent::getColumnIdOfIndex(int index, bool visibleOnly) const {
    return list ? list->getHeader().getColumnIdOfIndex(index, visibleOnly) : 0;
}

// Brings the model in line after the header changed, for instance when the user hid a column from
// its menu. Header ids without a model column are passed over.
void DataViewComponent::tableColumnsChanged(juce::TableHeaderComponent *header) {
    if (!dv || !header) return;
    const int n = header->getNumColumns(false);
    for (int i = 0; i < n; ++i) {
        const int id = header->getColumnIdOfIndex(i, false);
        t_jcolumn *col = jdataview_id2column(dv, id);
        if (!col) continue;
        makeActive();
        jcolumn_setvisible(col, header->isColumnVisible(id));
        // Setting the visibility can reach the client, which may let the data view go; the
        // remaining columns must not be looked up then.
        if (!dv) return;
    }
}

void DataViewComponent::tableColumnsResized(juce::TableHeaderComponent *header) {
    if (!dv || !header) return;
    const int n = header->getNumColumns(false);
    for (int i = 0; i < n; ++i) {
        const int id = header->getColumnIdOfIndex(i, false);
        if (t_jcolumn *col = jdataview_id2column(dv, id)) {
            // Silently: the width is the header's; nothing else follows it.
            if (header->isColumnVisible(id)) col->width = header->getColumnWidth(id);
        }
    }
}

// --- Sorting ----------------------------------------------------------------------------

void DataViewComponent::sortColumn(int id, bool forwards) {
    if (!list) return;
    auto &header = list->getHeader();
    // The header ignores a request for the column and direction it already has. Asking it to sort
    // again covers that case, so data that changed under an unchanged sort setting is still put in
    // order.
    if (header.getSortColumnId() == id && header.isSortedForwards() == forwards)
        header.reSortTable();
    else
        header.setSortColumnId(id, forwards);
}

// No sorting is done here: the header is asked, and the work happens in sortOrderChanged when the
// header calls back. A sort column of 0 means that none is set, and then nothing happens.
void DataViewComponent::resort() {
    if (!list) return;
    auto &header = list->getHeader();
    if (header.getSortColumnId() != 0) header.reSortTable();
}

long DataViewComponent::sort_column_id() const { return list ? list->getHeader().getSortColumnId() : 0; }

// The header's sort, whether from a click or from sortColumn, ends here. The model is reordered
// first and the list updated after it, so that the rows are asked for in the new order.
void DataViewComponent::sortOrderChanged(int columnId, bool forwards) {
    if (!dv) return;
    makeActive();
    jdataview_sort(dv, jdataview_id2colname(dv, columnId), forwards ? 1 : 0);
    if (list) list->updateContent();
    repaint();
}

// --- Notifications ----------------------------------------------------------------------

void DataViewComponent::refresh() {
    // While refreshes are held, any number of them leave just one mark behind, and hold_refresh
    // makes up for them at the end.
    if (refreshHeld > 0) {
        refreshWanted = true;
        return;
    }
    if (list) list->updateContent();
}

// Holds nest. After two holds and three refreshes, the first release brings the count to 1 and
// does nothing, and the second brings it to 0 and runs one refresh for all three.
void DataViewComponent::hold_refresh(bool hold) {
    if (hold) {
        ++refreshHeld;
        return;
    }
    // A release without a hold finds the count at 0 and is ignored, so the count cannot go below
    // zero.
    if (refreshHeld > 0 && --refreshHeld == 0 && refreshWanted) {
        refreshWanted = false;
        refresh();
    }
}

void DataViewComponent::refreshCell(void *section, int row, int columnId) {
    if (!list || !dv) return;
    // A cell painted by its row has the list's stand-in, and shows the new
    // state once repainted.
    auto *existing = dynamic_cast<DataTableComponent *>(list->getSectionCellComponent(section, columnId, row));
    if (!existing) return;
    // The last argument says that the list still owns the component. It may then not be deleted or
    // replaced there; the list is asked to update instead and hands it over itself.
    updateCellComponent(section, row, columnId, existing, false);
}

// A cell of a row the list shows is enabled or disabled: its component, or
// what its row paints and the component it may get.
void DataViewComponent::enableCell(void *section, int row, int columnId, bool enabled) {
    // Rows the list has no component for are left out: nothing of them is on the screen to change.
    if (!list->getSectionRowComponent(section, row)) return;
    if (auto *c = dynamic_cast<DataTableComponent *>(list->getSectionCellComponent(section, columnId, row)))
        c->setEnabled(enabled);
    // Kept with the painted cell for two readers: paintSectionCell draws the cell with this state,
    // and updateCellComponent gives it to a component made for the cell later.
    paintedCell(section, row, columnId, jdataview_id2row(dv, sec(section), row)).enabled = enabled ? 1 : 0;
}

// The one entry for the data view's notifications. Each name is matched in turn, the list and
// header are changed to fit, and the notification is then passed on. Without a list nothing is
// done and nothing is passed on.
void DataViewComponent::handle(t_jdataview *d, symbol *what, void *arg) {
    if (!d || !what || !list) return;
    const char *w = what->name;
    auto is = [w](const char *name) { return std::strcmp(w, name) == 0; };
    // The argument is one pointer with several readings: a column, a cell description, a row or
    // another view. The name decides which applies, so a branch may use only the reading that
    // belongs to its name.
    auto *col = static_cast<t_jcolumn *>(arg);
    auto *desc = static_cast<t_celldesc *>(arg);
    auto &header = list->getHeader();
    bool notify = true;

    if (is("update")) {
        for (t_atom_long i = 0, n = jdataview_getnumcolumns(d); i < n; ++i) addColumn(jdataview_getnthcolumn(d, i));
        refresh();
    } else if (is("insetchanged")) {
        resized();
        refresh();
    } else if (is("numrowschanged")) {
        refresh();
        repaint();
    } else if (is("columnadded")) {
        addColumn(col);
        refresh();
    } else if (is("columnadded_hidden")) {
        // Unlike "columnadded", this does not refresh the list, as a hidden column changes nothing
        // that is shown.
        addColumn(col);
    } else if (is("columndeleted")) {
        if (col) header.removeColumn(static_cast<int>(jcolumn_getid(col)));
        refresh();
    } else if (is("columnmoved")) {
        // The model's columns are already in their new order at this point; the header is made to
        // follow them.
        if (col) move_header_column(header, st(d).columns, col);
        refresh();
    } else if (is("columnnamechanged")) {
        if (col) {
            symbol *label = jcolumn_getlabel(col);
            header.setColumnName(static_cast<int>(jcolumn_getid(col)),
                                 juce::String::fromUTF8(label && label->name ? label->name : ""));
        }
        refresh();
    } else if (is("rowheightchanged")) {
        rowHeight = static_cast<double>(jdataview_getheight(d));
        list->setRowHeight(juce::roundToInt(rowHeight));
        refresh();
    } else if (is("columnwidthchanged")) {
        if (col) header.setColumnWidth(static_cast<int>(jcolumn_getid(col)), static_cast<int>(jcolumn_getwidth(col)));
        refresh();
    } else if (is("columnminmaxchanged")) {
        if (col) {
            // Removed first, because addColumn leaves a column that the header already has as it
            // is, and the new limits would not be taken.
            header.removeColumn(static_cast<int>(jcolumn_getid(col)));
            addColumn(col);
        }
    } else if (is("draggablechanged") || is("sortablechanged") || is("hideablechanged")) {
        if (col) {
            const int id = static_cast<int>(jcolumn_getid(col));
            // The header has no setter for the flags: the column is made again
            // in its place with the new ones.
            const int at = header.getIndexOfColumnId(id, false);
            // Width and name are read before the column is removed. The width comes from the
            // header, so one the user dragged to survives the change.
            const int width = header.getColumnWidth(id);
            const juce::String name = header.getColumnName(id);
            header.removeColumn(id);
            header.addColumn(name, id, width, static_cast<int>(jcolumn_getminwidth(col)),
                             static_cast<int>(jcolumn_getmaxwidth(col)), determineColumnFlags(col), at);
        }
    } else if (is("visibilitychanged")) {
        if (col) header.setColumnVisible(static_cast<int>(jcolumn_getid(col)), jcolumn_getvisible(col) != 0);
        refresh();
    } else if (is("fontnamechanged") || is("fontsizechanged")) {
        if (is("fontnamechanged")) {
            // A null name keeps the font in use instead of replacing it.
            if (symbol *name = jdataview_getfontname(d)) fontName = name;
        } else {
            fontSize = static_cast<float>(jdataview_getfontsize(d));
        }
        buildFont();
        refresh();
    } else if (is("canselectchanged")) {
        list->setMultipleSelectionEnabled(jdataview_getcanselectmultiple(d) != 0);
    } else if (is("showrow")) {
        t_jdv_section *s = nullptr;
        t_atom_long index = 0;
        // Here the argument is the row itself, which has to be found in its section first. A row
        // that is in no section scrolls nothing.
        if (locate_row(d, arg, &s, &index)) list->scrollToEnsureSectionRowIsOnscreen(s, static_cast<int>(index));
    } else if (is("selectcell")) {
        // A description with a section selects that row and drops the others; a notification
        // without one clears the selection, which is how an empty selection is announced.
        if (desc && desc->section)
            list->selectRowInSection(desc->section, static_cast<int>(desc->row), false, true);
        else
            list->deselectAllRows();
    } else if (is("appendselectcell")) {
        if (desc && desc->section) list->selectRowInSection(desc->section, static_cast<int>(desc->row), true, false);
    } else if (is("syncselected")) {
        auto *other = static_cast<view_of_dataview *>(arg);
        if (other && other != this) {
            // Copied before the selection here is touched. The rows are carried over as row
            // pointers and not as indexes, since each is located again in this view's data view
            // below.
            const std::vector<void *> rows = other->selected_rows();
            // An empty selection has to be copied too; the loop below would leave the old one
            // standing.
            if (rows.empty()) list->deselectAllRows();
            bool first = true;
            for (void *r : rows) {
                t_jdv_section *s = nullptr;
                t_atom_long index = 0;
                if (!locate_row(d, r, &s, &index)) continue;
                // The first row found replaces the selection and the following ones add to it.
                // With rows R and S the calls pass true and then false, which leaves both
                // selected.
                list->selectRowInSection(s, static_cast<int>(index), true, first);
                // Cleared only once a row was located, so a leading row that cannot be found does
                // not use up the replacing call.
                first = false;
            }
        }
    } else if (is("1cellchanged")) {
        if (!desc || !list->getSectionCellComponent(desc->section, static_cast<int>(desc->column),
                                                      static_cast<int>(desc->row)))
            return;
        refreshCell(desc->section, static_cast<int>(desc->row), static_cast<int>(desc->column));
        // refreshCell does nothing for a cell drawn by its row, so the repaint is what brings the
        // new value to the screen there.
        list->repaint(list->getSectionCellPosition(desc->section, static_cast<int>(desc->column),
                                                   static_cast<int>(desc->row), true));
    } else if (is("columnchanged")) {
        if (!desc || !desc->section) return;
        const int id = static_cast<int>(desc->column);
        // A hidden column, or an id that cannot belong to one, has no cells on screen; the branch
        // ends without passing the notification on.
        if (id <= 0 || !header.isColumnVisible(id)) return;
        // Only rows on screen have components; the others are painted from
        // the client's answers when they come into sight.
        juce::Rectangle<int> refreshed, strip;
        const int n = std::min<int>(static_cast<int>(jdataview_section_getnumrows(d, desc->section)), list->getNumRows());
        const juce::Range<int> shown = onScreenRows();
        // The walk goes over the list's flat rows in sight, which can belong to several sections
        // and include section headers. Each is translated back and kept only if it is a data row
        // of the changed section.
        for (int flat = shown.getStart(); flat < shown.getEnd(); ++flat) {
            void *s = nullptr;
            int r = -1;
            bool isHeader = false;
            list->rowToSectionAndRow(flat, s, r, isHeader);
            if (isHeader || s != desc->section || r < 0 || r >= n) continue;
            const juce::Rectangle<int> cell = list->getSectionCellPosition(desc->section, id, r, true);
            // The strip grows over the column's cells in sight, whether or not they have
            // components, so that one repaint covers them.
            strip = strip.isEmpty() ? cell : strip.getUnion(cell);
            if (!dynamic_cast<DataTableComponent *>(list->getSectionCellComponent(desc->section, id, r))) continue;
            refreshCell(desc->section, r, id);
            refreshed = refreshed.isEmpty() ? cell : refreshed.getUnion(cell);
        }
        // Cells painted by the view show the new texts once repainted; a
        // cell component repaints what of it changed.
        if (!strip.isEmpty()) list->repaint(strip);
    } else if (is("rowchanged") || is("cellschanged") || is("rowcolorchanged")) {
        refresh();
        list->repaint();
    } else if (is("sortcolumn")) {
        // Direction 1 is forwards and any other value backwards.
        if (col) sortColumn(static_cast<int>(jcolumn_getid(col)), jcolumn_getsortdirection(col) == 1);
        refresh();
    } else if (is("resort")) {
        resort();
        refresh();
    } else if (is("init")) {
        resort();
        refresh();
        repaint();
    } else if (is("rowenabled")) {
        if (desc && desc->section) {
            auto &hdr = list->getHeader();
            // Enabling works cell by cell, so a row is enabled by going through its shown columns.
            for (int i = 0, n = hdr.getNumColumns(true); i < n; ++i)
                enableCell(desc->section, static_cast<int>(desc->row), hdr.getColumnIdOfIndex(i, true),
                           desc->extra != 0);
            // Cells drawn by the row have no component that would repaint on its own, so the row
            // is repainted whole.
            if (auto *rowComponent = list->getSectionRowComponent(desc->section, static_cast<int>(desc->row)))
                rowComponent->repaint();
        }
    } else if (is("cellenabled")) {
        if (desc && desc->section)
            enableCell(desc->section, static_cast<int>(desc->row), static_cast<int>(desc->column), desc->extra != 0);
        repaint();
    } else if (is("editcell")) {
        if (desc && desc->section) {
            list->selectRowInSection(desc->section, static_cast<int>(desc->row), false, true);
            // Scrolled into sight before the cell is asked for: liveCell gives nothing for a row
            // without a row component.
            list->scrollToEnsureSectionRowIsOnscreen(desc->section, static_cast<int>(desc->row));
            if (auto *c = liveCell(desc->section, static_cast<int>(desc->row), static_cast<int>(desc->column), true))
                c->edit();
        }
    } else if (is("keyfocuschanged")) {
        const bool focusable = jdataview_getkeyfocusable(d) != 0;
        list->setWantsKeyboardFocus(focusable);
        // The list's focus and the handling of keys are switched together, so a view that cannot
        // have the focus does not act on keys either.
        ignoreKeys = !focusable;
    } else if (is("borderchanged")) {
        // A new thickness lays the rows out again; the one they have needs not.
        const int thickness = static_cast<int>(jdataview_getborderthickness(d));
        if (thickness != list->getOutlineThickness()) list->setOutlineThickness(thickness);
        t_jrgba c{};
        // The outline colour is set only if the data view has one to give; otherwise the list
        // keeps its own.
        if (jdataview_getbordercolor(d, &c)) list->setColour(juce::ListBox::outlineColourId, dv_colour(c));
    } else if (is("wantfree")) {
        freeWanted = true;
    } else if (is("showallcolumns")) {
        for (t_atom_long i = 0, n = jdataview_getnumcolumns(d); i < n; ++i) {
            t_jcolumn *c = jdataview_getnthcolumn(d, i);
            if (c && !jcolumn_getvisible(c)) {
                // The model's field is written before the header is changed, so both already agree
                // when the header reports the change to tableColumnsChanged.
                c->hidden = 0;
                header.setColumnVisible(static_cast<int>(jcolumn_getid(c)), true);
            }
        }
    } else if (is("usecharheight")) {
        sizeIsLineHeight = false;
    } else if (is("columnheaderheightchanged")) {
        list->setHeaderHeight(juce::roundToInt(jdataview_getcolumnheaderheight(d)));
        resized();
        refresh();
    } else if (is("cancopychanged") || is("canpastechanged")) {
    } else {
        // An unknown name is reported but still passed on below, so objects that do understand it
        // get to see it.
        object_error(&d->ob, "DataViewComponent::handleNotification: unknown notification [%s]", w);
    }
    // Passed on after the view has done its part, so whoever listens finds the list and header
    // already changed. Branches that returned earlier do not get here.
    if (notify) object_notify(d, what, arg);
}

// --- The model's questions ---------------------------------------------------------------

int DataViewComponent::getNumSections() { return dv ? static_cast<int>(jdataview_numsections(dv)) : 0; }
// After released() these questions are still asked and get empty answers: no sections, no rows,
// closed, hidden. The list can then be updated or destroyed without touching the data view.
void *DataViewComponent::getSectionAtIndex(int i) { return dv ? jdataview_getnthsection(dv, i) : nullptr; }
bool DataViewComponent::isSectionOpen(void *s) { return dv && jdataview_section_isopen(dv, sec(s)); }
void DataViewComponent::sectionSetOpen(void *s, bool open) {
    if (dv) jdataview_section_setopen(dv, sec(s), open ? 1 : 0);
}
bool DataViewComponent::isSectionHeaderVisible(void *s) { return dv && jdataview_section_headervisible(dv, sec(s)); }
// The header is drawn flat only when the data view asks for a solid colour; without a data view
// there is no gradient either.
bool DataViewComponent::sectionHeaderDrawsGradient(void *) { return dv && !jdataview_getheadersolidcolor(dv); }
int DataViewComponent::getNumRowsForSection(void *s) {
    return dv ? static_cast<int>(jdataview_section_getnumrows(dv, sec(s))) : 0;
}
juce::String DataViewComponent::getSectionHeaderName(void *s) {
    symbol *name = dv ? jdataview_section_getname(dv, sec(s)) : nullptr;
    return juce::String::fromUTF8(name && name->name ? name->name : "");
}
juce::Font DataViewComponent::getSectionHeaderFont(void *) { return dv_system_font(15.0f, juce::Font::plain); }
juce::Colour DataViewComponent::getSectionHeaderBackgroundColour(void *, bool) {
    // The colours come straight from the data view's state. Without one, plain greys and black
    // stand in, as the list may still paint once before it is updated.
    return dv ? dv_colour(st(dv).headerbgcolor) : juce::Colours::lightgrey;
}
juce::Colour DataViewComponent::getSectionHeaderTextColour(void *, bool) {
    return dv ? dv_colour(st(dv).headertextcolor) : juce::Colours::black;
}
juce::Colour DataViewComponent::getSectionHeaderOutlineColour(void *, bool) {
    return dv ? dv_colour(st(dv).headerlinecolor) : juce::Colours::grey;
}
void DataViewComponent::getSectionHeaderOutline(bool &top, bool &bottom) {
    top = dv && st(dv).drawheadertopline;
    bottom = dv && st(dv).drawheaderbottomline;
}

// Counts by the list's flat row number, with section headers included, so the stripes alternate
// down the whole list and do not start again in each section. Flat row 7 gives 1, flat row 8 gives
// 0.
int DataViewComponent::parityOf(void *section, int row) const {
    int flat = 0;
    if (list) list->sectionAndRowToRow(section, row, flat);
    return flat % 2;
}

juce::Colour DataViewComponent::getSectionItemBackgroundColour(void *section, int row, bool) {
    t_jrgba c{1, 1, 1, 1};
    // The row is passed as null, which leaves only the parity to choose the colour; white stands
    // if the data view writes none.
    if (dv) jdataview_getrowcolor(dv, nullptr, parityOf(section, row), &c);
    return dv_colour(c);
}

// The rectangle is relative to the list, not to the row or the screen. Without a list it is empty.
t_rect DataViewComponent::cellRect(void *section, int row, int columnId) const {
    if (!list) return {0, 0, 0, 0};
    const auto r = list->getSectionCellPosition(section, columnId, row, true);
    return {static_cast<double>(r.getX()), static_cast<double>(r.getY()), static_cast<double>(r.getWidth()),
            static_cast<double>(r.getHeight())};
}

// --- Painting ----------------------------------------------------------------------------

void DataViewComponent::paintSectionRowBackground(juce::Graphics &g, void *section, int row, int width, int height,
                                                  bool selected) {
    fillRowBackground(g, section, row, width, height, selected);
    // The answers are gathered after the background and before the list paints the cells.
    // paintSectionCell then finds them under the current paint mark and need not ask in the middle
    // of drawing.
    readRowCells(g, section, row);
}

void DataViewComponent::fillRowBackground(juce::Graphics &g, void *section, int row, int width, int height,
                                          bool selected) {
    if (!dv) return;
    long t = 0, b = 0;
    jdataview_getrowinset(dv, &t, &b);
    // The insets take their share from the fill. In a row 20 pixels high with insets of 1 and 1
    // the fill is 18 pixels starting at 1, and the white lines go to pixel rows 0 and 19.
    const int fillH = height - static_cast<int>(t) - static_cast<int>(b);
    const long parity = parityOf(section, row);
    void *r = jdataview_id2row(dv, sec(section), row);
    auto lines = [&](int x, int w) {
        g.setColour(juce::Colours::white);
        if (t > 0) g.fillRect(x, 0, w, 1);
        if (b > 0) g.fillRect(x, height - 1, w, 1);
    };
    // When the client has its own selection colours, a selected row takes the ordinary way below,
    // where colours are asked for cell by cell or row by row.
    if (selected && !jdataview_getcustomselectcolor(dv)) {
        t_jrgba sc{};
        jdataview_getselectcolor(dv, &sc);
        juce::Colour c = dv_colour(sc);
        // Half strength shows that the view or anything inside it lacks the keyboard focus. For
        // that reason sectionCellClicked repaints after it has taken the focus.
        if (!hasKeyboardFocus(true)) c = c.withMultipliedAlpha(0.5f);
        if (jdataview_getusegradient(dv))
            g.setGradientFill(juce::ColourGradient(c.brighter(0.5f), 0, 0, c, 0, static_cast<float>(height), false));
        else
            g.setColour(c);
        g.fillRect(0, static_cast<int>(t), width, fillH);
        return;
    }
    // The cells are filled here in the row's background, one stretch per shown column, with x
    // adding up the widths in header order.
    if (jdataview_colorbycell(dv)) {
        auto &header = list->getHeader();
        int x = 0;
        for (int i = 0, n = header.getNumColumns(true); i < n; ++i) {
            const int id = header.getColumnIdOfIndex(i, true);
            const int w = header.getColumnWidth(id);
            t_jrgba c{1, 1, 1, 1};
            jdataview_getcellcolor(dv, jdataview_id2colname(dv, id), r, selected ? 1 : parity, &c);
            g.setColour(dv_colour(c));
            g.fillRect(x, static_cast<int>(t), w, fillH);
            lines(x, w);
            x += w;
        }
        // The space to the right of the last column belongs to no cell and gets the row's own
        // colour, so that no unpainted strip is left.
        if (x < width) {
            t_jrgba c{1, 1, 1, 1};
            jdataview_getrowcolor(dv, r, parity, &c);
            g.setColour(dv_colour(c));
            g.fillRect(x, static_cast<int>(t), width - x, fillH);
            lines(x, width - x);
        }
        return;
    }
    if (jdataview_getusegradient(dv)) {
        t_jrgba c0{}, c1{};
        // Both stripe colours are used in one fill, from the even colour at the top to the odd one
        // at the bottom, so with a gradient the rows look alike and do not alternate.
        jdataview_getrowcolor(dv, nullptr, 0, &c0);
        jdataview_getrowcolor(dv, nullptr, 1, &c1);
        g.setGradientFill(juce::ColourGradient(dv_colour(c0), 0, 0, dv_colour(c1), 0, static_cast<float>(height), false));
    } else {
        t_jrgba c{1, 1, 1, 1};
        jdataview_getrowcolor(dv, r, parity, &c);
        g.setColour(dv_colour(c));
    }
    g.fillRect(0, static_cast<int>(t), width, fillH);
    lines(0, width);
}

void DataViewComponent::drawTextInCell(juce::Graphics &g, juce::Colour colour, const juce::String &text, long style,
                                       long justification, double x, double width, double height, bool infoShown,
                                       KeptTextLayout *kept) {
    juce::Font f = font;
    // A style of 0 leaves the view's font with the flags it was built with; it does not force a
    // plain face.
    if (style) f.setStyleFlags(static_cast<int>(style));
    g.setColour(colour);
    g.setFont(f);
    const double r = 0.5 * height + 7;
    const int h = juce::roundToInt(height);
    const auto draw = [&](int left, int w, juce::Justification j) {
        // With a kept layout the text is laid out through the cell's own store, which outlives
        // this paint; without one it is drawn directly.
        if (kept)
            kept->drawText(g, text, left, 0, w, h, j, true);
        else
            g.drawText(text, left, 0, w, h, j, true);
    };
    if (justification == 2) {
        const int right = juce::roundToInt(width);
        const int w = juce::roundToInt(width - r);
        draw(right - w, w, juce::Justification::centredRight);
    } else {
        // The button's room is half the height plus 7, and 4 pixels are the margin. With height
        // 20, width 100 and x at 0, the text starts at 4 and is 96 wide, or 79 while the info
        // button is shown.
        const int w = juce::roundToInt(width - (infoShown ? r : 0)) - 4;
        draw(juce::roundToInt(x) + 4, w, juce::Justification::centredLeft);
    }
}

DataViewComponent::painted_cell &DataViewComponent::paintedCell(void *section, int row, int columnId, void *rowRef) {
    // A place per row for each column (columns made together have numbers
    // in a run): a table of more columns than places shares none of them,
    // which would take turns at one place and forget what it kept.
    constexpr size_t rows = 64;
    // The number of places per row doubles from 32 until the header's columns fit, hidden ones
    // included: 40 columns give 64 places.
    size_t columns = 32;
    const size_t count = list ? static_cast<size_t>(list->getHeader().getNumColumns(false)) : 0;
    while (columns < count) columns *= 2;
    if (paintedCells.size() != rows * columns) {
        std::vector<painted_cell> kept(rows * columns);
        // The old number of places per row, needed below to find out which row an old index
        // belonged to. The store is empty at first; the loop then has no passes, so nothing is
        // divided by this zero.
        const size_t was = paintedCells.size() / rows;
        // Entries keep their row and get a new place in it. With 32 places, index 70 is row 2,
        // place 6; if it holds column 38, it goes to 2 * 64 + 38 = 166 once there are 64 places.
        for (size_t i = 0; i < paintedCells.size(); ++i)
            if (paintedCells[i].row)
                kept[(i / was) * columns + static_cast<size_t>(paintedCells[i].columnId) % columns] =
                    std::move(paintedCells[i]);
        // The store is replaced as a whole, so a reference from an earlier call does not survive a
        // change in the number of places.
        paintedCells = std::move(kept);
    }
    int flat = 0;
    // The flat row is reduced to one of 64 slots. Rows 64 apart share a slot, which is harmless as
    // long as fewer rows than that are in use at once, and the check below notices the change.
    if (list) list->sectionAndRowToRow(section, row, flat);
    painted_cell &cell =
        paintedCells[(static_cast<size_t>(std::max(flat, 0)) % rows) * columns + static_cast<size_t>(columnId) % columns];
    // The place was held by another row or column, so what was known is dropped: the kind is
    // unknown, the enabled state untold, and no answers are read. The row is compared by its
    // pointer, so a different row that moves to this position is noticed.
    if (cell.row != rowRef || cell.columnId != columnId) {
        cell.row = rowRef;
        cell.columnId = columnId;
        cell.kind = -1;
        cell.enabled = -1;
        cell.readAt = 0;
    }
    return cell;
}

// Finds out once what kind of component the cell has and remembers it with the painted cell. False
// means that the data view went away while its client answered; the caller must then use neither
// the column nor the data view.
bool DataViewComponent::knowKind(painted_cell &cell, t_jcolumn *col, void *r) {
    // -1 is the mark for not yet known; 0 is a real answer and means a cell without a component.
    if (cell.kind >= 0) return true;
    symbol *extra = nullptr;
    cell.options = 0;
    // Columns that choose per row have to ask the client; for the others the column's own setting
    // holds for all rows, with options left at 0.
    cell.kind = jcolumn_getrowcomponentmsg(col) ? jdataview_getcellcomponent(dv, jcolumn_getname(col), r, &cell.options, &extra)
                                                : jcolumn_getcomponent(col);
    return dv != nullptr;
}

// A text or menu cell the row paints, not a client's own paint nor one with
// a component: its answers read for the paint under way.
void DataViewComponent::readCell(void *section, int row, void *r, int id, t_jcolumn *col) {
    if (!col || jcolumn_getcustompaint(col) || (!jcolumn_getrowcomponentmsg(col) && jcolumn_getcomponent(col) == 0) ||
        wantsLive(nullptr, r, id))
        return;
    // Reached only by cells that the row will draw itself. Those that want a component, under the
    // pointer or pinned, were sent back above, as their component reads its own state.
    painted_cell &cell = paintedCell(section, row, id, r);
    if (!knowKind(cell, col, r)) return;
    if (cell.kind == 2 && text_cell_paintable(cell.options))
        read_text_cell(dv, jcolumn_getname(col), r, cell.answers);
    else if (cell.kind == 1 && paintedByRow(1, cell.options))
        cell.answers.ticked = read_check_cell(dv, jcolumn_getname(col), r);
    else if (cell.kind == 5 && !(cell.options & 0x4))
        read_menu_cell(dv, jcolumn_getname(col), r, cell.options, nullptr, cell.answers);
    else
        return;
    // The mark of the paint under way is what makes the answers count as read. It is left out if
    // the data view went away during the question.
    if (dv) cell.readAt = rowPaints;
}

// Two cases: inside a paint of the whole view the first row reads for all visible rows and the
// later ones do nothing; a row painted outside such a paint reads just its own cells.
void DataViewComponent::readRowCells(juce::Graphics &g, void *section, int row) {
    if (!dv || !list) return;
    if (painting) {
        if (!paintRead) {
            // Set before the reading starts, so that a row painted from within it cannot begin it
            // again.
            paintRead = true;
            readPaintedCells();
        }
        return;
    }
    // A new mark makes answers from earlier paints out of date, without going through the store to
    // clear them.
    nextPaintMark();
    // The cells the row paints in this area, as the list picks them: the
    // visible columns the clip reaches, but those with a component.
    void *r = jdataview_id2row(dv, sec(section), row);
    const juce::Rectangle<int> clip = g.getClipBounds();
    auto &header = list->getHeader();
    for (int i = 0, n = header.getNumColumns(true); i < n && dv; ++i) {
        // The header's column positions serve as row coordinates here, since cells lie under their
        // header column.
        const juce::Rectangle<int> at = header.getColumnPosition(i);
        // Columns run from left to right, so the first that begins past the painted area ends the
        // search; one that lies wholly before it is merely skipped.
        if (at.getX() >= clip.getRight()) break;
        if (at.getRight() <= clip.getX()) continue;
        const int id = header.getColumnIdOfIndex(i, true);
        readCell(section, row, r, id, jdataview_id2column(dv, id));
    }
}

// Asks for the whole paint at once, one column after the other and in each column down the rows,
// instead of row by row as the cells are drawn.
void DataViewComponent::readPaintedCells() {
    // The rows in sight that the paint reaches, each with the part of it
    // painted (in its own coordinates, which are the header's): no more
    // than the store of painted cells has rows.
    struct painted_row {
        void *section;
        int row;
        void *ref;
        juce::Rectangle<int> clip;
    };
    std::vector<painted_row> rows;
    const juce::Range<int> shown = onScreenRows();
    // More than 64 rows would share slots in the store, and a later row would push out answers
    // that were not drawn yet. Rows beyond that are asked for when their cells are painted.
    for (int flat = shown.getStart(); flat < shown.getEnd() && rows.size() < 64; ++flat) {
        juce::Component *rowComponent = list->getComponentForRowNumber(flat);
        if (!rowComponent) continue;
        // The painted area is brought into the row's coordinates and cut to the row. Rows it does
        // not touch are left out, so a small repaint asks few questions.
        const juce::Rectangle<int> clip =
            rowComponent->getLocalArea(this, paintArea).getIntersection(rowComponent->getLocalBounds());
        if (clip.isEmpty()) continue;
        void *s = nullptr;
        int r = -1;
        bool isHeader = false;
        list->rowToSectionAndRow(flat, s, r, isHeader);
        if (isHeader || !s || r < 0) continue;
        // The row's pointer is looked up once here and used for all the columns below.
        rows.push_back({s, r, jdataview_id2row(dv, sec(s), r), clip});
    }
    if (rows.empty()) return;
    nextPaintMark();
    auto &header = list->getHeader();
    for (int i = 0, n = header.getNumColumns(true); i < n && dv; ++i) {
        const juce::Rectangle<int> at = header.getColumnPosition(i);
        const int id = header.getColumnIdOfIndex(i, true);
        t_jcolumn *col = jdataview_id2column(dv, id);
        for (const painted_row &p : rows) {
            // Each question may end with the data view gone, so this is tested before each cell
            // and not just once per column.
            if (!dv) return;
            if (at.getX() < p.clip.getRight() && at.getRight() > p.clip.getX()) readCell(p.section, p.row, p.ref, id, col);
        }
    }
}

void DataViewComponent::paintSectionCell(juce::Graphics &g, void *section, int row, int columnId, int width,
                                         int height, bool selected) {
    if (!dv) return;
    t_jcolumn *col = jdataview_id2column(dv, columnId);
    if (!col) return;
    // The same test as in readCell: a client's own paint, or a column that has no component kind
    // and does not choose per row, is drawn from the client's text or by the client.
    if (jcolumn_getcustompaint(col) || (!jcolumn_getrowcomponentmsg(col) && jcolumn_getcomponent(col) == 0)) {
        paintClientCell(g, section, row, columnId, width, height, selected);
        return;
    }
    // A text or menu cell without its component, painted as the component
    // paints it.
    void *r = jdataview_id2row(dv, sec(section), row);
    painted_cell &cell = paintedCell(section, row, columnId, r);
    if (!knowKind(cell, col, r)) return;
    // Kind 0 can also be a single row's answer in a column that chooses per row; such a cell is
    // drawn as plain text like any other.
    if (cell.kind == 0) {
        paintClientCell(g, section, row, columnId, width, height, selected);
        return;
    }
    // The layout is made on the first paint and stays with the place in the store, to be used
    // again by later paints.
    if (!cell.text) cell.text = std::make_unique<KeptTextLayout>();
    // Its answers as this row's paint read them, else asked now.
    const bool read = cell.readAt == rowPaints;
    // Answers serve one drawing. If the cell is drawn again under the same mark, the client is
    // asked again instead of an old value being shown.
    cell.readAt = 0;
    // What the view was told by "cellenabled" or "rowenabled" wins; until then option 0x1000
    // decides, which newCustomComponent reads as starting disabled.
    const bool enabled = cell.enabled >= 0 ? cell.enabled != 0 : !(cell.options & 0x1000);
    if (cell.kind == 2 && text_cell_paintable(cell.options)) {
        if (!read) read_text_cell(dv, jcolumn_getname(col), r, cell.answers);
        draw_text_cell(g, *this, cell.answers, width, height, *cell.text);
    } else if (cell.kind == 1 && paintedByRow(1, cell.options)) {
        if (!read) cell.answers.ticked = read_check_cell(dv, jcolumn_getname(col), r);
        // One painter serves all the check box cells that rows draw. It is made when first needed,
        // and buildFont drops it so that it comes back in the new font.
        if (!checkPainter) {
            checkPainter = std::make_unique<qor::app::CheckBoxToggleButton>("");
            CheckBoxCustomComponent::prepare(*checkPainter, font);
        }
        // A component is disabled also when the view is.
        draw_check_cell(g, *checkPainter, cell.answers.ticked, enabled && isEnabled(), width, height);
    } else if (cell.kind == 5 && (cell.options & 0x4)) {
        // This menu cell is drawn by the client, so its answers were not read ahead and the call
        // takes the row and section with it.
        paint_menu_cell(g, *this, section, row, columnId, r, cell.options, enabled, width, height, *cell.text);
    } else if (cell.kind == 5) {
        if (!read) read_menu_cell(dv, jcolumn_getname(col), r, cell.options, nullptr, cell.answers);
        draw_menu_cell(g, *this, columnId, enabled, width, height, cell.answers, *cell.text);
    }
}

void DataViewComponent::paintClientCell(juce::Graphics &g, void *section, int row, int columnId, int width,
                                        int height, bool selected) {
    // Tested again because this can be reached after questions to the client, when the data view
    // may already be gone.
    if (!dv) return;
    t_jcolumn *col = jdataview_id2column(dv, columnId);
    if (!col) return;
    void *r = jdataview_id2row(dv, sec(section), row);
    symbol *name = jcolumn_getname(col);
    if (symbol *paint = jcolumn_getcustompaint(col)) {
        // The client draws with the patcher view's drawing context, which is
        // this cell's for the call; without a patcher view there is none.
        if (pv) {
            t_jgraphics *context = &qor::graphics::jgraphics_create_internal
                                       ? qor::graphics::jgraphics_create_internal(g, juce::AffineTransform(), width,
                                                                                   height)
                                       : nullptr;
            // The context in use is remembered and put back below, so a cell painted during
            // another drawing of the patcher view does not leave its own context behind.
            t_jgraphics *was = patcherview_get_jgraphics(pv);
            if (context) patcherview_set_jgraphics(pv, context);
            jdataview_clientpaintcell(dv, paint, pv, name, r, width, height, selected ? 1 : 0, row);
            if (context) {
                // Put back before the cell's context is destroyed, so the patcher view at no time
                // holds a destroyed one.
                patcherview_set_jgraphics(pv, was);
                jgraphics_destroy(context);
            }
        }
    } else {
        char text[2048];
        // Zero means that the client gave a text. Otherwise the cell stays empty, and neither
        // colour nor style is asked for.
        if (jdataview_getcelltext(dv, name, r, text, sizeof text) == 0) {
            t_jrgba c{0, 0, 0, 1};
            jdataview_getcelltextcolor(dv, name, r, &c);
            long style = 0, second = 0;
            jdataview_getcelltextstyle(dv, name, r, &style, &second);
            const double indent = jdataview_getcellindent(dv, name, r);
            // While the info button is on this cell, the text is drawn shorter to make room for
            // it.
            const bool info = infoButton && infoButton->section == section && infoButton->rowIndex == row &&
                              infoButton->columnId == columnId;
            // The indent moves the start and shortens the width by as much, so the right edge
            // stays. In a cell 100 wide with an indent of 10, the text starts at 14 and is 86
            // wide, ending at 100.
            drawTextInCell(g, dv_colour(c), juce::String::fromUTF8(text), style, jcolumn_getjustification(col), indent,
                           width - indent, height, info);
        }
    }
    if (jdataview_getdrawgrid(dv)) {
        // Grid line and separator come last so that they lie over whatever was drawn in the cell,
        // a client's own paint included.
        g.setColour(juce::Colours::white.withAlpha(0.2f));
        g.fillRect(width - 1, 0, 1, height);
    }
    if (jdataview_getpaintcellseparator(dv)) {
        g.setColour(juce::Colours::black.withAlpha(0.2f));
        g.fillRect(0, height - 1, width, 1);
    }
}

void DataViewComponent::paintBackground(juce::Graphics &g, int, int, int width, int height) {
    if (!dv || !list) return;
    const int n = list->getNumRows();
    const double rh = rowHeight;
    // The first pixel below the last row. Three rows of 18 under a header of 22 put it at 54 + 22
    // = 76; if that is past the view's height, the loop draws nothing.
    int y = juce::roundToInt(n * rh) + juce::roundToInt(jdataview_getcolumnheaderheight(dv));
    g.saveState();
    g.reduceClipRegion(0, 0, width, height);
    const bool gradient = jdataview_getusegradient(dv) != 0;
    if (gradient) {
        t_jrgba c0{}, c1{};
        jdataview_getrowcolor(dv, nullptr, 0, &c0);
        jdataview_getrowcolor(dv, nullptr, 1, &c1);
        g.setGradientFill(juce::ColourGradient(dv_colour(c0), 0, 0, dv_colour(c1), 0, static_cast<float>(rh), false));
    }
    // Counting goes on from the number of rows, so the empty stripes continue the alternation that
    // parityOf gives the rows: after three rows, numbered 0 to 2, the first empty stripe is odd.
    for (int k = n; y < height; ++k) {
        if (!gradient) {
            t_jrgba c{1, 1, 1, 1};
            jdataview_getrowcolor(dv, nullptr, k % 2, &c);
            g.setColour(dv_colour(c));
        }
        g.fillRect(0, y, width, juce::roundToInt(rh));
        // At least one pixel per step: with a row height of 0 the loop would otherwise never reach
        // the bottom.
        y += std::max(1, juce::roundToInt(rh));
    }
    g.restoreState();
}

void DataViewComponent::paint(juce::Graphics &g) {
    paintBackground(g, getX(), getY(), getWidth(), getHeight());
    // Its rows are painted next, then paintOverChildren.
    painting = true;
    // Lets the first row of this paint read the cells for all the visible ones; see readRowCells.
    paintRead = false;
    // Kept in this view's coordinates for readPaintedCells, which cuts it to each row.
    paintArea = g.getClipBounds();
}

void DataViewComponent::paintOverChildren(juce::Graphics &) {
    // What was read for this paint and not drawn is not drawn later.
    painting = false;
    // The new mark makes unused answers out of date. A row painted later on its own then asks the
    // client afresh.
    nextPaintMark();
    if (dv && pv && jdataview_getpaintoverchildren(dv)) jdataview_paintoverchildren(dv, pv);
}

float DataViewComponent::getSectionCellTextWidth(void *section, int row, int columnId) {
    if (!dv) return 0;
    symbol *name = jdataview_id2colname(dv, columnId);
    void *r = jdataview_id2row(dv, sec(section), row);
    char text[1024];
    jdataview_getcelltext(dv, name, r, text, sizeof text);
    long style = 0, second = 0;
    jdataview_getcelltextstyle(dv, name, r, &style, &second);
    // Measured in the same font and style as drawTextInCell uses, because the info button is
    // placed right behind the text.
    juce::Font f = font;
    if (style) f.setStyleFlags(static_cast<int>(style));
    return f.getStringWidthFloat(juce::String::fromUTF8(text));
}

juce::Rectangle<int> DataViewComponent::getSectionCellInfoButtonRect(void *section, int row, int columnId, int width,
                                                                    int height) {
    // The button is a square of half the cell's height, a fifth of the height down from the top:
    // in a cell 20 high it is 10 by 10 at y 4.
    const int s = static_cast<int>(0.5 * height);
    const int y = static_cast<int>(0.2 * height);
    t_jcolumn *col = dv ? jdataview_id2column(dv, columnId) : nullptr;
    int x;
    if (col && jcolumn_getjustification(col) == 2) {
        x = static_cast<int>(width - (0.5 * height + 7));
    } else {
        const double indent = col ? jdataview_getcellindent(dv, jcolumn_getname(col), jdataview_id2row(dv, sec(section), row)) : 0;
        // It goes 7 pixels behind the text but never past the right edge. In a cell 100 wide and
        // 20 high, a text of 40 without indent puts it at 47; a text of 95 would give 102, and the
        // limit of 86 holds.
        x = std::min(static_cast<int>(indent + static_cast<int>(getSectionCellTextWidth(section, row, columnId)) + 7),
                     static_cast<int>(width - (0.5 * height + 4)));
    }
    return {x, y, s, s};
}

// --- Selection queries -------------------------------------------------------------------

std::vector<void *> DataViewComponent::selected_rows() const {
    std::vector<void *> out;
    if (!list || !dv) return out;
    juce::SparseSet<int> rows;
    void *section = nullptr;
    // The list's query is not declared const; the cast is there for that alone, so that this
    // method can be.
    const_cast<HierarchicalTableListBox &>(*list).getSelectedRowsAndSection(rows, section);
    if (!section) return out;
    for (int i = 0; i < rows.size(); ++i)
        if (void *r = jdataview_id2row(dv, sec(section), rows[i])) out.push_back(r);
    return out;
}

// A null row asks for a default: the first row of the first section that has any. If no section
// has rows, the selection stays as it is.
void DataViewComponent::select_row(void *row, bool deselect_others) {
    if (!list || !dv) return;
    t_jdv_section *s = nullptr;
    t_atom_long index = 0;
    if (!row) {
        for (t_atom_long i = 0, n = jdataview_numsections(dv); i < n; ++i)
            if (jdataview_section_getnumrows(dv, jdataview_getnthsection(dv, i)) > 0) {
                list->selectRowInSection(jdataview_getnthsection(dv, i), 0, false, true);
                return;
            }
        return;
    }
    if (locate_row(dv, row, &s, &index)) list->selectRowInSection(s, static_cast<int>(index), false, deselect_others);
}

void DataViewComponent::select_none() {
    if (list) list->deselectAllRows();
}

// Rows in the order of the section's index map, which is the order they are displayed in, whether
// or not they are on screen.
std::vector<void *> DataViewComponent::display_rows(t_jdv_section *s) const {
    std::vector<void *> out;
    if (!s) return out;
    const t_atom_long n = indexmap_getsize(s->rows);
    out.reserve(static_cast<size_t>(n));
    for (t_atom_long i = 0; i < n; ++i) out.push_back(indexmap_datafromindex(s->rows, i));
    return out;
}

bool DataViewComponent::shows_row(t_jdv_section *s, t_atom_long index) const {
    // True for a row the list holds a component for, which may also be one just outside the
    // visible area.
    return list && s && list->getSectionRowComponent(s, static_cast<int>(index)) != nullptr;
}

std::vector<void *> DataViewComponent::shown_rows() const {
    std::vector<void *> out;
    if (!list) return out;
    // The list keeps components for a run of rows from the first in sight,
    // a few past the last.
    const int n = list->getNumRows();
    // Starts at the first row in sight and steps back over rows that still have a component, so
    // the run is found from its true beginning.
    int flat = onScreenRows().getStart();
    while (flat > 0 && list->getComponentForRowNumber(flat - 1)) --flat;
    for (; flat < n && list->getComponentForRowNumber(flat); ++flat) {
        void *s = nullptr;
        int r = -1;
        bool isHeader = false;
        list->rowToSectionAndRow(flat, s, r, isHeader);
        if (isHeader || !s || r < 0) continue;
        auto *section = static_cast<t_jdv_section *>(s);
        // The list may not have been updated since rows were removed, so its row number is checked
        // against the section before it is used.
        if (r < indexmap_getsize(section->rows)) out.push_back(indexmap_datafromindex(section->rows, r));
    }
    return out;
}

juce::Range<int> DataViewComponent::onScreenRows() const {
    if (!list) return {};
    // At least 1, as the height is divided by below.
    const int height = std::max(1, list->getRowHeight());
    const auto *viewport = list->getViewport();
    const int top = viewport->getViewPositionY();
    const int first = std::max(0, top / height);
    // Rounded outwards, so a row that is partly visible counts. With rows of 18, a view position
    // of 40 and a view height of 100, the range is from 2 up to but not including 140 / 18 + 1 =
    // 8.
    const int last = std::min(list->getNumRows(), (top + viewport->getViewHeight()) / height + 1);
    // The end is never before the start: scrolled beyond the last row, the range is empty and not
    // inverted.
    return {first, std::max(first, last)};
}

std::vector<t_jcolumn *> DataViewComponent::header_columns() const {
    std::vector<t_jcolumn *> out;
    if (!list || !dv) return out;
    auto &header = list->getHeader();
    // Goes over the header's order, hidden columns included, and turns ids back into model
    // columns; ids the model does not know are dropped.
    for (int i = 0, n = header.getNumColumns(false); i < n; ++i)
        if (t_jcolumn *c = jdataview_id2column(dv, header.getColumnIdOfIndex(i, false))) out.push_back(c);
    return out;
}

long DataViewComponent::header_width(t_jcolumn *col) const {
    if (!list || !col) return 0;
    return list->getHeader().getColumnWidth(static_cast<int>(jcolumn_getid(col)));
}

bool DataViewComponent::scroll_values(bool horizontal, double *v) const {
    if (!list) return false;
    auto &bar = horizontal ? list->getHorizontalScrollBar() : list->getVerticalScrollBar();
    const auto range = bar.getRangeLimit();
    // The caller's array needs room for four values: the start and end of the range, then the
    // position and size of the visible part.
    v[0] = range.getStart();
    v[1] = range.getEnd();
    v[2] = bar.getCurrentRangeStart();
    v[3] = bar.getCurrentRangeSize();
    return true;
}

// The size given last is not used, since it follows from the size of the view. The other direction
// keeps its present position.
void DataViewComponent::set_scroll_values(bool horizontal, double start, double) {
    if (!list) return;
    auto *viewport = list->getViewport();
    if (horizontal)
        viewport->setViewPosition(juce::roundToInt(start), viewport->getViewPositionY());
    else
        viewport->setViewPosition(viewport->getViewPositionX(), juce::roundToInt(start));
}

void DataViewComponent::set_scroll_visible(bool vertical, bool horizontal) {
    if (list) list->getViewport()->setScrollBarsShown(vertical, horizontal);
}

void DataViewComponent::scroll_to_section(t_jdv_section *s) {
    if (list && s) list->scrollToEnsureSectionRowIsOnscreen(s, 0);
}

namespace {
// The text editor of a cell being edited: the one with the keyboard focus,
// when it is inside the view.
juce::TextEditor *focused_cell_editor(const juce::Component &view) {
    // Looks from the focused component upwards and not through the cells, so it finds the editor
    // whichever cell it is in, and finds none when the focus is in another view.
    auto *focused = dynamic_cast<juce::TextEditor *>(juce::Component::getCurrentlyFocusedComponent());
    return focused && view.isParentOf(focused) ? focused : nullptr;
}
}  // namespace

bool DataViewComponent::cell_text_selected(bool check_focus_only) const {
    juce::TextEditor *editor = focused_cell_editor(*this);
    if (!editor) return false;
    // With check_focus_only an open editor is enough, which suits a paste; otherwise some text
    // must be highlighted, as for cut and copy.
    return check_focus_only || !editor->getHighlightedText().isEmpty();
}

void DataViewComponent::cell_text(cell_text_action action) {
    juce::TextEditor *editor = focused_cell_editor(*this);
    if (!editor) return;
    switch (action) {
        case cell_text_action::cut: editor->cutToClipboard(); break;
        case cell_text_action::copy: editor->copyToClipboard(); break;
        case cell_text_action::paste: editor->pasteFromClipboard(); break;
    }
}

void DataViewComponent::scroll_to_cell(const t_celldesc &d) {
    if (list && d.section) list->scrollToEnsureSectionRowIsOnscreen(d.section, static_cast<int>(d.row));
}

// --- Clicks ---------------------------------------------------------------------------------

void DataViewComponent::sectionCellClicked(void *section, int row, int columnId, const juce::MouseEvent &e) {
    if (!dv || !list) return;
    // Needed here because patchervis keeps clicks from moving the focus. The repaint after it
    // shows the selection at full strength.
    list->grabKeyboardFocus();
    repaint();
    symbol *name = jdataview_id2colname(dv, columnId);
    const bool selected = list->isRowSelectedInSection(section, row);
    // The row's pointer is taken before the client is told of the selection, as it is used again
    // for the click below.
    void *r = jdataview_id2row(dv, sec(section), row);
    makeActive();
    if (selected) jdataview_selected(dv, name, r);
    // The selection message may have ended with the data view gone, so this is tested before the
    // column is looked up.
    if (dv && jcolumn_getcellclickmsg(jdataview_id2column(dv, columnId))) {
        t_rect rect = cellRect(section, row, columnId);
        // The row is null when the click left it unselected, so the client can tell such a click
        // from one on a selected row.
        jdataview_cellclick(dv, name, selected ? r : nullptr, e.x, e.y, &rect);
    }
}

void DataViewComponent::sectionCellDoubleClicked(void *section, int row, int columnId, const juce::MouseEvent &e) {
    if (!dv) return;
    // The rectangle is taken before the client is called, as the client may change the list while
    // it handles the click.
    t_rect rect = cellRect(section, row, columnId);
    makeActive();
    jdataview_doubleclick(dv, jdataview_id2colname(dv, columnId), jdataview_id2row(dv, sec(section), row), e.x, e.y,
                          &rect);
}

void DataViewComponent::backgroundClicked(const juce::MouseEvent &) {
    if (list) list->deselectAllRows();
}

void DataViewComponent::selectedRowsChangedInSection(void *section, int row) {
    // A negative row means that there is no row to report; a cleared selection arrives through
    // allRowsUnselected.
    if (!dv || row < 0) return;
    makeActive();
    jdataview_selectedrow(dv, jdataview_id2row(dv, sec(section), row));
}

void DataViewComponent::allRowsUnselected() {
    if (!dv) return;
    makeActive();
    jdataview_unselected(dv);
}

void DataViewComponent::notifySectionCellClicked(void *section, int row, int columnId, const juce::ModifierKeys &mods) {
    if (!dv || !list) return;
    // With multiple selection, the command key flips this row, shift adds it to the rest, and a
    // plain click leaves it selected alone. Otherwise the keys are ignored and the row replaces
    // the selection.
    if (jdataview_getcanselectmultiple(dv)) {
        if (mods.isCommandDown()) {
            list->flipRowSelectionInSection(section, row);
            // The flip has just taken the row out of the selection, so the client must not be told
            // that it was selected.
            if (!list->isRowSelectedInSection(section, row)) return;
        } else {
            list->selectRowInSection(section, row, true, !mods.isShiftDown());
        }
    } else {
        list->selectRowInSection(section, row, true, true);
    }
    // Selecting the row may already have reached the client through selectedRowsChangedInSection,
    // so the data view is tested again.
    if (!dv) return;
    makeActive();
    jdataview_selected(dv, jdataview_id2colname(dv, columnId), jdataview_id2row(dv, sec(section), row));
}

void DataViewComponent::notifySectionCellContextualClicked(void *section, int row, int columnId) {
    if (!dv || !list) return;
    // The row is selected alone before the client hears of the click, so a menu that it opens
    // concerns the row the user sees selected.
    list->selectRowInSection(section, row, true, true);
    if (!dv) return;
    makeActive();
    jdataview_contextualclick(dv, jdataview_id2colname(dv, columnId), jdataview_id2row(dv, sec(section), row));
}

void DataViewComponent::setSectionCellValues(void *section, int row, int columnId, long argc, atom *argv) {
    if (!dv) return;
    jdataview_setcellvalue(dv, jdataview_id2colname(dv, columnId), jdataview_id2row(dv, sec(section), row), argc, argv);
}

juce::String DataViewComponent::getSectionCellTooltip(void *section, int row, int columnId) {
    if (!dv) return {};
    t_rect rect = cellRect(section, row, columnId);
    char text[2048];
    if (jdataview_getcelltooltip(dv, jdataview_id2colname(dv, columnId), jdataview_id2row(dv, sec(section), row), &rect,
                                 text, sizeof text) != 0)
        return {};
    return juce::String::fromUTF8(text);
}

juce::String DataViewComponent::getBackgroundTooltip() {
    char text[2048];
    if (!dv || jdataview_getbackgroundtooltip(dv, text, sizeof text) != 0) return {};
    return juce::String::fromUTF8(text);
}

// The rows' objects become the sources of a fresh drag, whose text names it
// to the drop target (a patcher, a box) that takes it.
juce::String DataViewComponent::getSectionDragSourceDescription(void *section, const juce::SparseSet<int> &rows) {
    // An empty description is also the answer when dragging is off or no rows are given.
    if (!dv || !jdataview_getdragenabled(dv) || rows.isEmpty()) return {};
    t_jdrag *drag = nullptr;
    for (int i = 0; i < rows.size(); ++i) {
        object *o = jdataview_getrowobject(dv, jdataview_id2row(dv, sec(section), rows[i]));
        if (!o) continue;
        // An object that has a "candrag" method and answers 0 to it is left out; one without the
        // method can be dragged.
        if (zgetfn(o, S("candrag")) && !object_method(o, S("candrag"))) continue;
        // Made with the first object that may be dragged. If there is none, no drag is created and
        // the description stays empty.
        if (!drag) drag = jdrag_new();
        if (drag) jdrag_addsource(drag, o);
    }
    const char *text = drag ? jdrag_tostring(drag) : nullptr;
    return text ? juce::String::fromUTF8(text) : juce::String();
}

// --- Hovering and the info button --------------------------------------------------------------

void DataViewComponent::deleteInfoButton() {
    if (!infoButton) return;
    // The repaint gives the cell's text back the width it had given up for the button.
    infoButton.reset();
    repaint();
}

void DataViewComponent::mouseEnteredSectionCell(void *section, int row, int columnId, const juce::MouseEvent &e) {
    if (!dv || !list) return;
    t_jcolumn *col = jdataview_id2column(dv, columnId);
    symbol *name = jcolumn_getname(col);
    void *r = jdataview_id2row(dv, sec(section), row);
    makeActive();
    // The client hears of the entry before a component is made or the button is prepared, and it
    // may let the data view go; hence the test further down.
    jdataview_cellenter(dv, name, r, e.x, e.y);
    hoveredRow = row;
    hoveredColumn = columnId;
    hoveredSection = section;
    takeHover(section, row, columnId, r);
    if (!dv || !list || !col || !jcolumn_getshowinfobutton(col)) return;
    auto *top = getTopLevelComponent();
    if (!top || !top->getPeer() || !top->getPeer()->isFocused()) {
        // The button appears only if this window has the focus or the program is in the
        // foreground, so that passing over a window in the background does not raise it.
        if (!juce::Process::isForegroundProcess()) return;
    }
    // Coming back to the same cell, from the button for example, keeps the button and any bubble
    // it shows.
    if (infoButton && infoButton->section == section && infoButton->rowIndex == row &&
        infoButton->columnId == columnId)
        return;
    infoButton.reset();
    t_jrgba tc{0, 0, 0, 1}, rc{1, 1, 1, 1};
    jdataview_getcelltextcolor(dv, name, r, &tc);
    jdataview_getrowcolor(dv, r, parityOf(section, row), &rc);
    const auto cell = list->getSectionCellPosition(section, columnId, row, true);
    const auto inCell = getSectionCellInfoButtonRect(section, row, columnId, cell.getWidth(), cell.getHeight());
    // From cell to list to screen coordinates, since the button becomes a window of its own. A
    // button at (47, 4) in a cell at (50, 40) of a list at (300, 200) goes to (399, 246), with the
    // offset of 2 included.
    const auto screen = inCell.translated(cell.getX(), cell.getY()) + list->getScreenPosition() + juce::Point<int>(2, 2);
    infoButton = std::make_unique<InfoButtonComponent>(this, screen, dv_colour(tc), dv_colour(rc));
    infoButton->section = section;
    infoButton->rowIndex = row;
    infoButton->columnId = columnId;
    // The button is not visible yet: its timer puts it on the desktop after 200 milliseconds, so a
    // quick pass over the cells shows none.
    infoButton->startTimer(200);
    repaint();
}

void DataViewComponent::mouseMovedInSectionCell(void *section, int row, int columnId, const juce::MouseEvent &e) {
    if (!dv) return;
    symbol *name = jdataview_id2colname(dv, columnId);
    void *r = jdataview_id2row(dv, sec(section), row);
    // A move can be the first sign of a cell. The client then gets the entry before the move, so
    // that it never sees a move in a cell it was not told of.
    if (section != hoveredSection || row != hoveredRow || columnId != hoveredColumn) {
        hoveredSection = section;
        hoveredRow = row;
        hoveredColumn = columnId;
        jdataview_cellenter(dv, name, r, e.x, e.y);
        if (!dv) return;
    }
    // The cell gets its component here too, in case the pointer's entry was not what brought it to
    // this cell.
    takeHover(section, row, columnId, r);
    if (dv) jdataview_cellmove(dv, name, r, e.x, e.y);
}

// Records the cell under the pointer as the one wantsLive keeps a component for, and has the list
// make it. Nothing happens while a cell is edited, since the update would close its editor, nor
// when the pointer is still in the same cell.
void DataViewComponent::takeHover(void *section, int row, int columnId, void *r) {
    if (!dv || !list || editedRow >= 0 || (r == hoverRow && columnId == hoverColumn)) return;
    // The cell under the pointer gets its component at once, for the press
    // that may follow; the one it leaves is given back later, not inside
    // the pointer's events of that component.
    hoverRow = r;
    hoverColumn = columnId;
    if (dynamic_cast<DataTableComponent *>(list->getSectionCellComponent(section, columnId, row))) return;
    // A cell of no component kind is the row's either way.
    t_jcolumn *col = jdataview_id2column(dv, columnId);
    if (!col || (!jcolumn_getrowcomponentmsg(col) && jcolumn_getcomponent(col) == 0) ||
        paintedCell(section, row, columnId, r).kind == 0)
        return;
    // During this update keepLive makes updateCellComponent leave existing components alone, the
    // one whose event is running among them. The update triggered below runs with it off and gives
    // back those no longer needed.
    keepLive = true;
    list->updateContent();
    keepLive = false;
    triggerAsyncUpdate();
}

void DataViewComponent::mouseExitedSectionCell(void *section, int row, int columnId, const juce::MouseEvent &e) {
    if (!dv) return;
    void *r = jdataview_id2row(dv, sec(section), row);
    jdataview_cellexit(dv, jdataview_id2colname(dv, columnId), r, e.x, e.y);
    // The entry into the next cell may have come first, and the hover then belongs to that cell
    // already and must not be cleared.
    if (r == hoverRow && columnId == hoverColumn) {
        hoverRow = nullptr;
        hoverColumn = -1;
        // Its component, if it has one, is given back at the list's next update.
        if (list && paintable(list->getSectionCellComponent(section, columnId, row))) triggerAsyncUpdate();
    }
    hoveredRow = -1;
    hoveredColumn = -1;
    hoveredSection = nullptr;
    // The button lies over the cell as a window of its own, so moving onto it leaves the cell. It
    // is kept then, or it would vanish just as the user reaches for it.
    if (infoButton && !infoButton->getScreenBounds().contains(e.getScreenPosition())) deleteInfoButton();
}

// --- Keys -----------------------------------------------------------------------------------

void DataViewComponent::returnKeyPressedInSection(void *section, int row) {
    if (!dv || !list || !list->isRowSelectedInSection(section, row)) return;
    // A cell the row paints gets its component, for the editor or menu the
    // key opens, its row scrolled into sight first when it is out of it.
    auto live = [this, section, row](int id) -> DataTableComponent * {
        // A cell that has its component already is used as it is, without pinning or scrolling.
        if (auto *c = dynamic_cast<DataTableComponent *>(list->getSectionCellComponent(section, id, row))) return c;
        if (!cellHasComponentKind(section, row, id) || !dv || !list) return nullptr;
        list->scrollToEnsureSectionRowIsOnscreen(section, row);
        // Pinned until done: cellDone takes the pin away once the editor or menu that the key
        // opened has closed.
        return liveCell(section, row, id, true);
    };
    // Making a component asks the client, which may even close this view. The safe pointer is
    // tested before any member is used after such a call.
    juce::Component::SafePointer<DataViewComponent> self(this);
    // A column set for the return key gets it alone, and if its cell has no component the client
    // handles the key. Without such a column, the shown columns are tried in order until one takes
    // the key.
    if (t_jcolumn *col = jdataview_getreturnkeycolumn(dv)) {
        if (auto *c = live(static_cast<int>(jcolumn_getid(col)))) {
            c->returnKeyPressed();
            return;
        }
        if (self == nullptr || !dv) return;
        makeActive();
        jdataview_handlereturnkey(dv, jdataview_id2row(dv, sec(section), row));
        return;
    }
    for (int i = 0, n = list->getHeader().getNumColumns(true); i < n; ++i) {
        auto *c = live(list->getHeader().getColumnIdOfIndex(i, true));
        if (self == nullptr || !dv || !list) return;
        if (c && c->returnKeyPressed()) return;
    }
}

bool DataViewComponent::cellHasComponentKind(void *section, int row, int columnId) {
    t_jcolumn *col = dv ? jdataview_id2column(dv, columnId) : nullptr;
    if (!col) return false;
    // Answered from the column's settings or by the client, without making a component, so that
    // the caller scrolls and pins only where there will be something to show.
    if (!jcolumn_getrowcomponentmsg(col)) return jcolumn_getcomponent(col) != 0;
    long options = 0;
    symbol *extra = nullptr;
    return jdataview_getcellcomponent(dv, jcolumn_getname(col), jdataview_id2row(dv, sec(section), row), &options,
                                      &extra) != 0;
}

void DataViewComponent::typeAhead(const juce::KeyPress &key) {
    if (!dv) return;
    const juce::juce_wchar ch = key.getTextCharacter();
    // Control characters and command shortcuts are not text to search for.
    if (ch < ' ' || key.getModifiers().isCommandDown()) return;
    const juce::String one = juce::String::charToString(ch);
    bool reset = false;
    // The typed character goes into the collected text together with the time in milliseconds, and
    // what comes back is the text to look for.
    const char *text = typeahead_key(&typeahead, one.toRawUTF8(),
                                     juce::Time::getMillisecondCounterHiRes(), &reset);
    // A new search must not go on from what the data view keeps of the last one.
    if (reset) drop_typeahead(dv);
    if (!text || !*text) return;
    makeActive();
    jdataview_keynavigate(dv, text);
}

bool DataViewComponent::otherKeyPressedInSection(const juce::KeyPress &key, void *, int) {
    // Return, arrows and other keys without a printable character are refused, so that they stay
    // available to the list's own handling.
    if (key.getTextCharacter() < ' ') return false;
    typeAhead(key);
    return true;
}

bool DataViewComponent::keyPressedWhenNothingSelected(const juce::KeyPress &key) {
    if (key.getTextCharacter() < ' ') return false;
    typeAhead(key);
    return true;
}

// --- Cell components -----------------------------------------------------------------------

DataTableComponent *DataViewComponent::newCustomComponent(long kind, long options, symbol *extra) {
    // Stays null for a kind that is not in the list below; the caller passes that on as a cell
    // without a component.
    DataTableComponent *c = nullptr;
    switch (kind) {
    case 1: c = new CheckBoxCustomComponent(this, options, extra); break;
    case 2: c = new LabelCustomComponent(this, options, extra); break;
    case 3: c = new SliderCustomComponent(this, options, extra); break;
    case 4: c = new ColorCustomComponent(this, options, extra); break;
    case 5: c = new MenuCustomComponent(this, options, extra); break;
    default: break;
    }
    // Option 0x1000 is a cell that starts disabled. paintSectionCell reads the same bit for cells
    // that the row draws.
    if (c && (options & 0x1000)) c->setEnabled(false);
    return c;
}

juce::Component *DataViewComponent::refreshComponentForSectionCell(void *section, int row, int columnId, bool,
                                                                  juce::Component *existing) {
    // The list hands the component over for good here: it has to come back as the result or be
    // deleted.
    return updateCellComponent(section, row, columnId, existing, true);
}

// Decides whether a cell gets a component, and which. It asks for the kind, leaves the cell to its
// row where that will do, keeps or rebinds the existing component if it fits, and makes a new one
// otherwise. With owned false, the list still holds the component, which is then updated in place
// or left for the list to hand in.
juce::Component *DataViewComponent::updateCellComponent(void *section, int row, int columnId,
                                                        juce::Component *existing, bool owned) {
    // A component the list still holds is the list's to replace: it is asked
    // to update, and calls back with the component handed over.
    auto replaceLater = [&]() -> juce::Component * {
        // The list's update ends in refreshComponentForSectionCell, which comes here again with
        // owned true, and then the component may be deleted.
        list->updateContent();
        return nullptr;
    };
    if (!dv) {
        delete existing;
        return nullptr;
    }
    t_jcolumn *col = jdataview_id2column(dv, columnId);
    void *r = jdataview_id2row(dv, sec(section), row);
    long kind = 0, options = 0;
    symbol *extra = gensym("");
    if (col && jcolumn_getrowcomponentmsg(col))
        kind = jdataview_getcellcomponent(dv, jcolumn_getname(col), r, &options, &extra);
    else if (col)
        kind = jcolumn_getcomponent(col);
    if (!dv) {  // freed by its client while answering
        // The column and the row's pointer may no longer be valid either, so nothing but the
        // component is touched.
        if (owned) delete existing;
        return nullptr;
    }
    auto *cell = dynamic_cast<DataTableComponent *>(existing);
    if (kind == 0 || (existing && !cell)) {
        if (!owned) return replaceLater();
        delete existing;
        existing = nullptr;
        cell = nullptr;
        if (kind == 0) {
            // What was learned is kept with the painted cell, so that painting and takeHover need
            // not ask the client for the kind again.
            painted_cell &p = paintedCell(section, row, columnId, r);
            p.kind = 0;
            p.options = options;
            return nullptr;
        }
    }
    // A text, menu or check box cell is painted by its row (as its component would
    // paint it) until a component is needed: under the pointer, so that a
    // press, a double-click or a drag reaches it, in use, or asked for. A
    // component no longer needed is given back when the list hands it in.
    if (paintedByRow(kind, options) && (!existing || owned) && !(keepLive && cell) && !wantsLive(cell, r, columnId)) {
        // The component goes and the null result tells the list that the row draws this cell. Kind
        // and options are noted for that drawing. Deleting a null pointer is harmless when there
        // was no component.
        delete existing;
        painted_cell &p = paintedCell(section, row, columnId, r);
        p.kind = kind;
        p.options = options;
        return nullptr;
    }
    // An editor open in a cell is opened again in the cell made in its place,
    // but only for the row it was opened on: when another row takes the place
    // (a search or a scroll moved the rows under it), what was typed is
    // dropped rather than given to that row.
    bool editing = false;
    if (cell) {
        const bool inUse = cell->isEditing();
        // The row pointer still names the row the editor was opened on. If r differs, another row
        // has moved into this place, and the editor is not opened again.
        editing = inUse && cell->getRowRef() == r;
        // A row of another pointer, or another kind of cell, gets a new one.
        const bool sameKind = (kind == 1 && dynamic_cast<CheckBoxCustomComponent *>(cell)) ||
                              (kind == 2 && dynamic_cast<LabelCustomComponent *>(cell)) ||
                              (kind == 3 && dynamic_cast<SliderCustomComponent *>(cell)) ||
                              (kind == 4 && dynamic_cast<ColorCustomComponent *>(cell)) ||
                              (kind == 5 && dynamic_cast<MenuCustomComponent *>(cell));
        // As the list scrolls, a text, check box or menu cell made with the
        // same options serves the row that takes its place: it reads that
        // row's state below and starts enabled, as a new one would. One in
        // use (edited, pressed, or with a menu open) is made again.
        const bool rebound = cell->getRowRef() != r;
        // Sliders and colour cells, kinds 3 and 4, are made anew for another row. The others may
        // be kept if options and extra are the same and nobody is using them.
        const bool reusable = sameKind && kind != 3 && kind != 4 && cell->options == options &&
                              cell->extra == (extra ? extra : gensym("")) && !inUse && !popupShowing &&
                              !cell->isMouseButtonDown(true);
        // Example: a scroll puts row 12 where row 3 was. An idle text cell with the same options
        // stays and reads row 12 below; a slider is deleted and made again.
        if (!sameKind || (rebound && !reusable)) {
            if (!owned) return replaceLater();
            delete cell;
            cell = nullptr;
        } else if (rebound) {
            // Back to the state a new cell would have, or the row would inherit the enabled state
            // of the one that was here before.
            cell->setEnabled(!(options & 0x1000));
            cell->created = juce::Time::getApproximateMillisecondCounter();
        }
    }
    if (!cell) {
        cell = newCustomComponent(kind, options, extra);
        // A cell its row painted keeps what the view was told of it.
        const painted_cell &p = paintedCell(section, row, columnId, r);
        // A state the view was told of, 0 or 1, overrides what the options say; -1 means that it
        // was told nothing.
        if (cell && p.enabled >= 0) cell->setEnabled(p.enabled != 0);
    }
    if (!cell) return nullptr;
    // A press on the row must not take the focus away from an editor in one of its cells.
    if (auto *rowComponent = list ? list->getSectionRowComponent(section, row) : nullptr)
        rowComponent->setMouseClickGrabsKeyboardFocus(false);
    // The cell learns its place and its row before it reads its state, because setState asks the
    // client for the value of exactly that row and column.
    cell->setCell(section, row, columnId);
    cell->setRowRef(r);
    cell->setState();
    cell->initialize();
    // Comes last: the state just read is set into the label, and doing that later would close the
    // editor again.
    if (editing) cell->edit();
    return cell;
}

// Kind 5, the menu, can be drawn by its row in all cases, a text cell depending on its options,
// and a check box only without cell separators. The rule looks at the kind alone; wantsLive adds
// whether a component is needed at the moment.
bool DataViewComponent::paintedByRow(long kind, long options) const {
    return kind == 5 || (kind == 2 && text_cell_paintable(options)) ||
           (kind == 1 && dv && !jdataview_getpaintcellseparator(dv));
}

bool DataViewComponent::wantsLive(DataTableComponent *cell, void *r, int columnId) const {
    // The hovered cell is found by row pointer and column, so it stays the same cell when rows
    // move under the pointer.
    if (r == hoverRow && columnId == hoverColumn) return true;
    for (const pin &p : pinned)
        if (p.row == r && p.columnId == columnId) return true;
    // One in use stays, whichever row it now serves: the list hands it over
    // to make it again as it is (edited, pressed, dragged, or with its menu
    // open). A label knows itself when it is pressed or dragged, also when
    // the pointer has left its cell.
    if (auto *text = dynamic_cast<LabelCustomComponent *>(cell);
        text && text->label && (!text->label->released || text->label->dragging))
        return true;
    // A null cell ends here as not wanted: without hover, pin or use, nothing asks for a
    // component.
    return cell && (cell->isEditing() || cell->isMouseButtonDown(true) || popupShowing);
}

// An update while a cell is edited would set its label's text, which closes
// its editor: the cells are given back once it is closed.
void DataViewComponent::handleAsyncUpdate() {
    if (list && dv && editedRow < 0) list->updateContent();
}

// Gives the cell's component, making one if the row draws the cell. The request is kept as a pin,
// which wantsLive honours, so the component lasts when the pointer is elsewhere. The row must
// already have a component in the list; otherwise the answer is null.
DataTableComponent *DataViewComponent::liveCell(void *section, int row, int columnId, bool untilDone) {
    if (!list || !dv || !section || row < 0 || !list->getSectionRowComponent(section, row)) return nullptr;
    void *r = jdataview_id2row(dv, sec(section), row);
    bool found = false;
    for (pin &p : pinned)
        if (p.row == r && p.columnId == columnId) {
            // The longer request wins: a pin made to stay is not shortened by a later call that
            // only needs the cell until it is done.
            p.untilDone = p.untilDone && untilDone;
            found = true;
        }
    // A component the cell has already (under the pointer, say) is kept as
    // one asked for, not given back once the pointer leaves.
    auto *existing = dynamic_cast<DataTableComponent *>(list->getSectionCellComponent(section, columnId, row));
    // A component that the row could not replace stays without a pin, so none is made for it.
    if (!found && (!existing || paintable(existing))) pinned.push_back({r, columnId, untilDone});
    if (existing) return existing;
    // The list asks for its components again; updateCellComponent finds the pin and makes this
    // one.
    list->updateContent();
    auto *c = list ? dynamic_cast<DataTableComponent *>(list->getSectionCellComponent(section, columnId, row)) : nullptr;
    // No component came of it, so the pin just added goes again. It is the last in the list, and
    // one that was there before the call is left alone.
    if (!c && !found) pinned.pop_back();
    return c;
}

// Called when a cell's editor, menu or press has ended. Pins made for that time are dropped, and
// the component is given back unless another pin or the pointer still holds it.
void DataViewComponent::cellDone(DataTableComponent *cell) {
    if (!paintable(cell)) return;
    const auto before = pinned.size();
    pinned.erase(std::remove_if(pinned.begin(), pinned.end(),
                                [cell](const pin &p) {
                                    return p.untilDone && p.row == cell->getRowRef() && p.columnId == cell->columnId;
                                }),
                 pinned.end());
    // The update comes later and not here, because it may delete the very cell this call was made
    // for. Nothing is triggered if no pin went and the pointer is still on the cell.
    if (pinned.size() != before || cell->getRowRef() != hoverRow || cell->columnId != hoverColumn)
        triggerAsyncUpdate();
}

// --- Column auto-size --------------------------------------------------------------------

int DataViewComponent::getColumnAutoSizeWidthForSection(void *section, int columnId) {
    // An unknown column gets a width of 100, as does one below that has none set.
    t_jcolumn *col = dv ? jdataview_id2column(dv, columnId) : nullptr;
    if (!col) return 100;
    float zoom = 1;
    if (pv && zgetfn(pv, S("getzoom"))) {
        double z = 1;
        object_method(pv, S("getzoom"), &z);
        // A zoom of zero or less is not taken over, and the width stays as measured.
        if (z > 0) zoom = static_cast<float>(z);
    }
    int width;
    if (jcolumn_getautosize(col)) {
        const juce::String label = list ? list->getHeader().getColumnName(columnId) : juce::String();
        // The header's label sets the least width, and never less than 32, so a column without
        // rows keeps a readable heading.
        width = std::max(32, juce::roundToInt(font.getStringWidthFloat(label)));
        const int n = getNumRowsForSection(section);
        int widest = 0;
        symbol *name = jcolumn_getname(col);
        for (int i = 0; i < n; ++i) {
            void *r = jdataview_id2row(dv, sec(section), i);
            char text[2048];
            jdataview_getcelltext(dv, name, r, text, sizeof text);
            bool menu = false;
            if (jcolumn_getrowcomponentmsg(col)) {
                long options = 0;
                symbol *extra = nullptr;
                // In a column that chooses per row, menu cells need 20 pixels more than their
                // text, so the kind is asked for row by row.
                menu = jdataview_getcellcomponent(dv, name, r, &options, &extra) == 5;
            }
            if (!text[0]) continue;
            const int w = juce::roundToInt(font.getStringWidthFloat(juce::String::fromUTF8(text))) + (menu ? 20 : 0);
            widest = std::max(widest, w);
        }
        // Example: with a label of 50 and a widest menu text of 90 + 20, the width is 110 + 8 =
        // 118; at a zoom of 1.5 the result is 177.
        width = std::max(width, widest) + 8;
    } else {
        width = jcolumn_getwidth(col) ? static_cast<int>(jcolumn_getwidth(col)) : 100;
    }
    return zoom != 1 ? juce::roundToInt(width * zoom) : width;
}

// --- Info button -----------------------------------------------------------------------------

InfoButtonComponent::InfoButtonComponent(DataViewComponent *o, juce::Rectangle<int> screen, juce::Colour text,
                                         juce::Colour row)
    : owner(o), rowColour(row), textColour(text) {
    setOpaque(false);
    // These are screen coordinates. The button belongs to no parent, and becomes visible when its
    // timer puts it on the desktop.
    setBounds(screen);
}

InfoButtonComponent::~InfoButtonComponent() {
    // The timer may still be waiting if the pointer left the cell early; it must not fire for a
    // button that is gone.
    stopTimer();
    bubble.reset();
}

void InfoButtonComponent::timerCallback() {
    // Runs once: the first tick shows the button and there are no more after it.
    stopTimer();
    addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    setVisible(true);
}

void InfoButtonComponent::paint(juce::Graphics &g) {
    g.setColour(over ? textColour.darker(0.3f) : textColour);
    g.fillEllipse(getLocalBounds().toFloat());
    // The letter takes the row's colour on a disc in the text's colour, so the button looks cut
    // out of the row.
    g.setColour(rowColour);
    g.setFont(dv_system_font(11.5f, juce::Font::bold));
    g.drawText("i", 0, 1, getWidth(), getHeight() - 1, juce::Justification::centred, false);
}

void InfoButtonComponent::mouseEnter(const juce::MouseEvent &) {
    over = true;
    showBubble();
    repaint();
}

void InfoButtonComponent::mouseExit(const juce::MouseEvent &) {
    over = false;
    // The bubble lasts only while the pointer is on the button; the button itself is removed by
    // the view.
    bubble.reset();
    repaint();
}

void InfoButtonComponent::showBubble() {
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    if (!dv) return;
    // The clue is asked of the client on behalf of the view that owns the button, so that view is
    // made the active one first.
    owner->makeActive();
    char *text = nullptr;
    jdataview_getcellclue(dv, jdataview_id2colname(dv, columnId), jdataview_id2row(dv, sec(section), rowIndex), &text);
    // No clue or an empty one shows no bubble; the button stays as it is.
    if (!text || !*text) return;
    const juce::String clue = juce::String::fromUTF8(text);  // the bubble keeps its own copy
    bubble = std::make_unique<qor::app::MyBubbleMessageComponent>();
    bubble->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow |
                         juce::ComponentPeer::windowIgnoresKeyPresses);
    bubble->setAlwaysOnTop(true);
    const juce::Colour bg = dv_theme("assistance_background");
    bubble->setColour(juce::BubbleComponent::backgroundColourId, bg);
    bubble->setColour(juce::BubbleComponent::outlineColourId, bg.darker(0.15f).withAlpha(1.0f));
    bubble->textColour = dv_theme("assistance_text");
    const auto area = getScreenBounds();
    // Points at the middle of the button's lower edge and is given the button's area as well, so
    // it can be placed around it.
    bubble->showAt(area.getX() + area.getWidth() / 2, area.getBottom(), area, clue);
}

// --- Click screen ----------------------------------------------------------------------------

DataViewClickScreenComponent::DataViewClickScreenComponent(DataViewComponent *o, object *t) : owner(o), target(t) {
    // Takes clicks for itself but not for children, of which it has none, so a press anywhere over
    // the view ends in mouseDown here.
    setInterceptsMouseClicks(true, false);
}

DataViewClickScreenComponent::~DataViewClickScreenComponent() {
    if (auto *parent = getParentComponent()) parent->removeChildComponent(this);
}

void DataViewClickScreenComponent::mouseDown(const juce::MouseEvent &) {
    // The target gets just the message, without position or modifiers, and the list underneath
    // does not see the click.
    if (target) object_method(target, S("clickinscreen"));
}

// --- Header captions -------------------------------------------------------------------------

void TableHeaderCaptionComponent::paint(juce::Graphics &g) {
    g.fillAll(dv_theme("toolbar_background_active"));
    g.setColour(dv_theme("toolbar_enabled_off"));
    g.setFont(dv_system_font(12.0f, juce::Font::bold));
    // The text is inset by 7 on the left; determineCaptionPosition adds 14 to the text's width to
    // leave the same on both sides.
    g.drawText(text, 7, 0, getWidth() - 7, getHeight(), juce::Justification::centredLeft, false);
}

TableHeaderCaptionTracker::~TableHeaderCaptionTracker() { dropCaption(); }

void TableHeaderCaptionTracker::dropCaption() {
    // Taken off the desktop before it is destroyed. Calling this without a caption does nothing.
    if (caption) caption->removeFromDesktop();
    caption.reset();
}

int TableHeaderCaptionTracker::columnAt(const juce::MouseEvent &e) const {
    auto *list = owner ? owner->getList() : nullptr;
    if (!list) return 0;
    // The event may come from a child of the header, so its position is converted before the
    // column is looked up. Zero means that no column is there.
    const auto p = list->getHeader().getLocalPoint(e.eventComponent, e.getPosition());
    return list->columnIdAtHeaderX(p.x);
}

void TableHeaderCaptionTracker::mouseEnter(const juce::MouseEvent &e) {
    const int id = columnAt(e);
    // A caption already shown for this column stays; entering without one tries again, even on the
    // same column.
    if (id == columnId && caption) return;
    dropCaption();
    columnId = id;
    showCaption();
}

void TableHeaderCaptionTracker::mouseMove(const juce::MouseEvent &e) {
    const int id = columnAt(e);
    if (id == columnId) return;
    // Column 0 has no caption to drop. The new column is noted before showCaption, which works
    // from columnId.
    if (columnId != 0) dropCaption();
    columnId = id;
    showCaption();
}

void TableHeaderCaptionTracker::mouseExit(const juce::MouseEvent &e) {
    // Moving between the header and its children is no exit.
    auto *list = owner ? owner->getList() : nullptr;
    if (list && list->getHeader().getScreenBounds().contains(e.getScreenPosition())) return;
    if (columnId != 0) {
        // Cleared so that the next entry, even into the same column, starts afresh.
        columnId = 0;
        dropCaption();
    }
}

void TableHeaderCaptionTracker::showCaption() {
    t_jdataview *dv = owner ? owner->getDataView() : nullptr;
    if (columnId == 0 || !dv || !jdataview_getshowcolumnheadercaptions(dv)) return;
    const char *headline = nullptr, *text = nullptr;
    // The two texts are only lent by the data view; the one used is copied into a string right
    // after.
    jdataview_getcolumnheaderclue(dv, jdataview_id2column(dv, columnId), &headline, &text);
    if (!text) return;
    const juce::String clue = juce::String::fromUTF8(text);
    // A caption that says the same as the heading under it adds nothing and is not shown.
    if (clue == owner->getList()->getHeader().getColumnName(columnId)) return;
    dropCaption();
    caption = std::make_unique<TableHeaderCaptionComponent>(clue);
    // The position depends on columnId and on the width of the text, so the bounds are set before
    // the caption goes on the desktop, where it would otherwise appear in the wrong place first.
    caption->setBounds(determineCaptionPosition(clue));
    caption->setVisible(true);
    caption->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow |
                          juce::ComponentPeer::windowIgnoresKeyPresses);
}

juce::Rectangle<int> TableHeaderCaptionTracker::determineCaptionPosition(const juce::String &text) const {
    auto &header = owner->getList()->getHeader();
    // The index is among the shown columns, as the header's column positions are. columnId comes
    // from the pointer's place in the header, so its column is a shown one.
    const int index = header.getIndexOfColumnId(columnId, true);
    const auto column = header.getColumnPosition(index) + header.getScreenPosition();
    const float tw = dv_system_font(12.0f, juce::Font::bold).getStringWidthFloat(text);
    // Centred on the column: with its centre at 200 and a text 60 wide, x is 200 - 30 - 7 = 163,
    // and the width of 74 puts the caption's centre at 200 again. It sits directly above the
    // header.
    const int x = juce::roundToInt(column.getCentreX() - tw / 2 - 7);
    return {x, header.getScreenY() - 26, juce::roundToInt(tw + 14), 26};
}

// --- The maker the data view calls -------------------------------------------------------------

namespace {

view_of_dataview *make_view(t_jdataview *dv, object *pv, object *box) {
    auto *view = new DataViewComponent(dv);
    // Set before patchervis, which starts listening to the patcher's size: applyBoxSizing passes
    // the box on to the data view.
    view->box = box;
    view->patchervis(pv);
    if (pv && box && zgetfn(pv, S("setcontainedcomponent"))) {
        // The cast is needed because the pointer goes through an untyped message. The view has
        // more than one base, and the receiver must get the address of its component part.
        object_method(pv, S("setcontainedcomponent"), box, static_cast<juce::Component *>(view));
        view->setVisible(true);
    }
    return view;
}

}  // namespace

// Registers make_view as the function that data views call when they need a view, so it has to run
// before the first of them is shown.
void dataview_component_install() { dataview_set_view_maker(make_view); }
