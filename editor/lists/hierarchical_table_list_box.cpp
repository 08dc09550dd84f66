/*
 * Shows a sectioned model as a table by making the table its own toolkit model: flat row callbacks
 * are mapped to a section and a row and passed to the section model. Header rows are drawn and
 * clicked through a component placed in the first visible column and stretched over the table, so
 * the cell callbacks skip them. A listener on the viewport works out which cell the pointer is in,
 * and the table passes those events to the model and to the enclosing patcher box. Model calls may
 * rebuild rows and delete components while an event is still being handled, so handlers copy what
 * they need before calling out.
 */
#include "editor/lists/hierarchical_table_list_box.h"

#include <algorithm>
#include <optional>
#include <cstdio>

#include "app/widgets/widget_services.h"
#include "editor/boxes/box_component.h"
#include "editor/lists/hierarchical_list_box.h"
#include "qor/qor.h"

namespace lists = qor::editor::lists;

// --- Model defaults ------------------------------------------------------------------------------

bool HierarchicalTableListBoxModel::sectionShowsMoreOrLess(void *section) {
    const int d = getSectionDefaultShowingItemCount(section);
    // A limit of 0 means all rows are shown, and a section that fits its limit needs no switch.
    return d != 0 && d < getNumRowsForSection(section);
}

juce::String HierarchicalTableListBoxModel::getSectionHeaderShowMoreText(void *section) {
    const int d = getSectionDefaultShowingItemCount(section);
    char text[64];
    if (sectionShowsAll(section)) {
        std::snprintf(text, sizeof text, "Show First %d Results", d);
    } else {
        const int n = getNumRowsForSection(section);
        // With 50 rows and a limit of 20 this reads "Show 30 More"; with no limit, or a limit not
        // exceeded, the number is 0.
        std::snprintf(text, sizeof text, "Show %d More", (d != 0 && d < n) ? n - d : 0);
    }
    return juce::String::fromUTF8(text);
}

// --- Column header -------------------------------------------------------------------------------

void HierarchicalTableHeaderComponent::addMenuItems(juce::PopupMenu &menu, int columnIdClicked) {
    if (owner && owner->isAutoSizeMenuOptionShown()) {
        // A column id of 0 means the click hit no column, so the item is shown but disabled.
        menu.addItem(autoSizeThisColumn, TRANS("Auto-size this column"), columnIdClicked != 0);
        menu.addItem(autoSizeAllColumns, TRANS("Auto-size all columns"), getNumColumns(true) > 0);
        menu.addSeparator();
    }
    // The toolkit's own items come last, below the separator.
    juce::TableHeaderComponent::addMenuItems(menu, columnIdClicked);
}

void HierarchicalTableHeaderComponent::reactToMenuItem(int menuReturnId, int columnIdClicked) {
    if (menuReturnId == autoSizeThisColumn && owner) {
        owner->autoSizeColumn(columnIdClicked);
    } else if (menuReturnId == autoSizeAllColumns && owner) {
        owner->autoSizeAllColumns();
        // Sizing each column to its content can leave the total wider or narrower than the view,
        // so the columns are then scaled together to fill it.
        resizeAllColumnsToFit(owner->getVisibleContentWidth());
    } else {
        // Also reached for the two auto-size ids when there is no owner.
        juce::TableHeaderComponent::reactToMenuItem(menuReturnId, columnIdClicked);
    }
}

// --- Section header component ------------------------------------------------------------------

HTLBSectionHeaderComponent::HTLBSectionHeaderComponent(int r, HierarchicalTableListBox *o,
                                                       HierarchicalTableListBoxModel *m, void *s, bool sel)
    : row(r), owner(o), model(m), section(s), selected(sel) {}

void HTLBSectionHeaderComponent::resized() {
    // setSize below calls resized again, and the flag makes that nested call return at once.
    if (resizing || !owner) return;
    resizing = true;
    // The toolkit sizes the component to the first column's cell; it is widened to the table so
    // that the header spans all columns.
    setSize(owner->getWidth(), getHeight());
    resizing = false;
}

void HTLBSectionHeaderComponent::paint(juce::Graphics &g) {
    if (!model) return;
    const int width = getWidth(), height = getHeight();
    // This flag drives the background and the outline; the text colour below is asked for with the
    // plain selection state.
    const bool sel = selected && model->sectionHeaderIsSelectable(section);
    if (model->sectionHeaderDrawsGradient(section)) {
        g.setGradientFill(juce::ColourGradient(model->getSectionItemBackgroundColour(section, 1, false).brighter(0.1f),
                                               0.0f, 0.0f,
                                               model->getSectionItemBackgroundColour(section, 2, false).darker(0.1f),
                                               0.0f, static_cast<float>(height), false));
        g.fillAll();
    } else {
        g.fillAll(model->getSectionHeaderBackgroundColour(section, sel));
    }
    // The flags are cleared first, so a model that leaves them alone gets no outline.
    bool top = false, bottom = false;
    model->getSectionHeaderOutline(top, bottom);
    if (top || bottom) {
        g.setColour(model->getSectionHeaderOutlineColour(section, sel));
        if (top) g.fillRect(0, 0, width, 1);
        if (bottom) g.fillRect(0, height - 1, width, 1);
    }
    const float cy = static_cast<float>(height) / 2.0f;
    juce::Path triangle;
    const bool open = model->isSectionOpen(section);
    if (open)
        triangle.addTriangle(9.0f, cy - 4.0f, 13.5f, cy + 4.0f, 18.0f, cy - 4.0f);
    else
        triangle.addTriangle(10.0f, cy - 4.5f, 17.0f, cy, 10.0f, cy + 4.5f);
    g.setColour(model->getSectionHeaderTextColour(section, selected));
    g.fillPath(triangle);

    g.setFont(qor::app::named_font(nullptr, 15.0f, juce::Font::bold));
    int x = 26;
    const juce::Image icon = model->getSectionHeaderIcon(section);
    if (icon.isValid()) {
        g.drawImage(icon, juce::Rectangle<float>(26.0f, 2.0f, static_cast<float>(height - 4),
                                                 static_cast<float>(height - 4)));
        // The icon is a square of height - 4 starting at 26, so it ends at height + 22 and the
        // title follows 10 later. At a height of 24 the icon spans 26 to 46 and the title starts
        // at 56.
        x = height + 32;
    }
    if (x < width)
        g.drawText(model->getSectionHeaderName(section), x, 0, width - x, height - 1,
                   juce::Justification::centredLeft, true);
    if (open && model->sectionShowsMoreOrLess(section)) {
        const juce::String more = model->getSectionHeaderShowMoreText(section);
        // Kept as a member because mouseDown tests clicks against it. In a header 400 wide, a text
        // of 100 starts at 295.
        moreOrLessStartX = width - 5 - g.getCurrentFont().getStringWidth(more);
        g.drawText(more, moreOrLessStartX, 0, width - moreOrLessStartX, height, juce::Justification::centredLeft,
                   false);
    }
}

// A model may refresh the list as soon as a section changes, which deletes
// this component: what follows the change uses copies of the members.
void HTLBSectionHeaderComponent::toggleOpen() {
    // The model is used without a check, so callers must have made sure there is one, as both
    // mouse handlers do.
    auto *m = model;
    void *s = section;
    m->sectionSetOpen(s, !m->isSectionOpen(s));
    m->sectionOpeningChanged(s);
}

void HTLBSectionHeaderComponent::mouseDown(const juce::MouseEvent &e) {
    if (!model || !owner) return;
    auto *box = owner;
    auto *m = model;
    void *s = section;
    if (e.x > 17) {
        // Right of the triangle only the switch text reacts; a press elsewhere returns without a
        // refresh.
        if (!(m->sectionShowsMoreOrLess(s) && e.x > moreOrLessStartX)) return;
        m->sectionSetShowsAll(s, !m->sectionShowsAll(s));
        m->sectionShowsAllChanged(s);
    } else {
        toggleOpen();
    }
    // The refresh deletes this component: only the box is touched from here.
    box->updateContent();
    box->repaint();
}

void HTLBSectionHeaderComponent::mouseDoubleClick(const juce::MouseEvent &) {
    if (!model || !owner) return;
    auto *box = owner;
    // Toggles wherever on the header the pointer is, not just over the triangle.
    toggleOpen();
    box->updateContent();
    box->repaint();
}

// --- Pointer tracking over cells ---------------------------------------------------------------

// Hears the pointer over the table's rows (the toolkit's rows report no cells)
// and tells the table which cell it entered, moved in and left.
class HierarchicalTableListBox::CellTracker final : public juce::MouseListener {
public:
    explicit CellTracker(HierarchicalTableListBox &o) : owner(o) {}

    void mouseEnter(const juce::MouseEvent &e) override { track(e); }
    void mouseMove(const juce::MouseEvent &e) override {
        // Tracking comes first, so the model hears that a cell was entered before it hears of a
        // move in it.
        track(e);
        if (row >= 0 && column != 0) owner.mouseMovedInCell(row, column, e);
    }
    void mouseDrag(const juce::MouseEvent &e) override { track(e); }
    void mouseExit(const juce::MouseEvent &e) override {
        // An exit from one component of the table into another is a move.
        const auto where = e.getEventRelativeTo(&owner).getPosition();
        auto *viewport = owner.getViewport();
        if (viewport && viewport->getBounds().contains(where)) {
            track(e);
            return;
        }
        leave(e);
    }

    void leave(const juce::MouseEvent &e) {
        // The exit is reported with the old cell before the fields are reset, and only if an enter
        // was reported for it.
        if (row >= 0 && column != 0) owner.mouseExitedCell(row, column, e);
        row = -1;
        column = 0;
    }

private:
    void track(const juce::MouseEvent &e) {
        auto *viewport = owner.getViewport();
        const auto inBox = e.getEventRelativeTo(&owner).getPosition();
        int r = -1, c = 0;
        // Outside the viewport, for instance over the column header, the cell stays at "none",
        // which ends the current cell below.
        if (viewport && viewport->getBounds().contains(inBox) &&
            viewport->getViewedComponent() != nullptr) {
            r = owner.getRowContainingPosition(inBox.x, inBox.y);
            const auto inHeader = owner.getHeader().getLocalPoint(&owner, inBox);
            c = owner.columnIdAtHeaderX(inHeader.x);
            // getNumRows asks the model afresh, so a row the model has dropped since the toolkit
            // last updated its own count is treated as no row.
            if (r < 0 || r >= owner.getNumRows()) r = -1;
        }
        // Movement inside one cell stops here, so enter and exit are sent only when the cell
        // changes.
        if (r == row && c == column) return;
        // The old cell is left before the new one is stored, which keeps exits ahead of enters.
        leave(e);
        row = r;
        column = c;
        if (row >= 0 && column != 0) owner.mouseEnteredCell(row, column, e);
    }

    HierarchicalTableListBox &owner;
    // Row -1 or column 0 stands for no cell; the toolkit's column ids are greater than 0, so 0 is
    // free for this.
    int row = -1;
    int column = 0;
};

// --- The table ---------------------------------------------------------------------------------

HierarchicalTableListBox::HierarchicalTableListBox(const juce::String &name, HierarchicalTableListBoxModel *m)
    : juce::TableListBox(name, nullptr), hmodel(m) {
    // The base is built with no model and gets this one only now, because its callbacks read
    // hmodel, which is not set until the base has been constructed.
    setModel(this);
    if (hmodel) setRowHeight(hmodel->getRowHeight());
    setHeader(std::make_unique<HierarchicalTableHeaderComponent>(this));
    tracker = std::make_unique<CellTracker>(*this);
    // The true asks for events of nested children as well; without it the rows and cells inside
    // the viewport would go unheard.
    if (auto *viewport = getViewport()) viewport->addMouseListener(tracker.get(), true);
}

HierarchicalTableListBox::~HierarchicalTableListBox() {
    // The viewport belongs to the base class and outlives the tracker, a member, so the listener
    // has to be removed here.
    if (auto *viewport = getViewport()) viewport->removeMouseListener(tracker.get());
    // The base would otherwise still hold this object as its model while it is being destroyed.
    setModel(nullptr);
}

void HierarchicalTableListBox::rowToSectionAndRow(int row, void *&section, int &rowInSection, bool &isHeader) const {
    section = nullptr;
    isHeader = false;
    if (hmodel) lists::sectioned_row_to_section(*hmodel, row, section, rowInSection, isHeader);
}

void HierarchicalTableListBox::sectionAndRowToRow(void *section, int rowInSection, int &row) const {
    row = 0;
    if (!hmodel) return;
    int base = 0;
    const int sections = hmodel->getNumSections();
    for (int i = 0; i < sections; ++i) {
        void *s = hmodel->getSectionAtIndex(i);
        if (s == section) {
            const int h = hmodel->isSectionHeaderVisible(s) ? 1 : 0;
            // Differs from the plain list: a closed section gives -1 for each of its rows, its
            // header included. For an open one starting at flat row 4 with a header, row 2 is 4 +
            // 1 + 2 = 7.
            row = hmodel->isSectionOpen(s) ? base + h + rowInSection : -1;
            return;
        }
        base += lists::section_span(*hmodel, s);
    }
}

namespace {

int flat_row(const HierarchicalTableListBox &box, void *section, int row) {
    // The result is -1 for a closed section, and 0 when the section is unknown or there is no
    // model.
    int flat = 0;
    box.sectionAndRowToRow(section, row, flat);
    return flat;
}

}  // namespace

juce::Component *HierarchicalTableListBox::getSectionCellComponent(void *section, int columnId, int row) const {
    return getCellComponent(columnId, flat_row(*this, section, row));
}

juce::Rectangle<int> HierarchicalTableListBox::getSectionCellPosition(void *section, int columnId, int row,
                                                                      bool relativeToTopLeft) const {
    return getCellPosition(columnId, flat_row(*this, section, row), relativeToTopLeft);
}

juce::Component *HierarchicalTableListBox::getSectionRowComponent(void *section, int row) const {
    return getComponentForRowNumber(flat_row(*this, section, row));
}

void HierarchicalTableListBox::scrollToEnsureSectionRowIsOnscreen(void *section, int row) {
    scrollToEnsureRowIsOnscreen(flat_row(*this, section, row));
}

void HierarchicalTableListBox::selectRowInSection(void *section, int row, bool dontScroll, bool deselectOthersFirst) {
    const int flat = flat_row(*this, section, row);
    // Rows of a closed section have no flat row, so the request is dropped and the selection stays
    // as it was.
    if (flat >= 0) selectRow(flat, dontScroll, deselectOthersFirst);
}

void HierarchicalTableListBox::flipRowSelectionInSection(void *section, int row) {
    const int flat = flat_row(*this, section, row);
    if (flat >= 0) flipRowSelection(flat);
}

bool HierarchicalTableListBox::isRowSelectedInSection(void *section, int row) const {
    const int flat = flat_row(*this, section, row);
    return flat >= 0 && isRowSelected(flat);
}

const juce::SparseSet<int> &HierarchicalTableListBox::transformRows(const juce::SparseSet<int> &rows,
                                                                    void *&section) {
    section = nullptr;
    // Copied first: the rows may be this box's own result set.
    const juce::SparseSet<int> in = rows;
    transformed.clear();
    if (hmodel) lists::sectioned_transform_rows(*hmodel, in, section, transformed);
    return transformed;
}

void HierarchicalTableListBox::getSelectedRowsAndSection(juce::SparseSet<int> &rows, void *&section) {
    // The rows come back relative to the section of the last selected range, and a range that
    // begins on a header begins at -1.
    const auto &result = transformRows(getSelectedRows(), section);
    // The caller may have passed the table's own result set, which is already filled.
    if (&rows != &result) rows = result;
}

int HierarchicalTableListBox::getNumRows() { return hmodel ? lists::sectioned_row_count(*hmodel) : 0; }

void HierarchicalTableListBox::paintRowBackground(juce::Graphics &g, int row, int width, int height, bool selected) {
    const auto [section, r, header] = lists::locate_row(hmodel, row);
    // Headers are left out because their component paints over the full width.
    if (section && !header) hmodel->paintSectionRowBackground(g, section, r, width, height, selected);
}

void HierarchicalTableListBox::paintCell(juce::Graphics &g, int row, int columnId, int width, int height,
                                         bool selected) {
    const auto [section, r, header] = lists::locate_row(hmodel, row);
    if (section && !header) hmodel->paintSectionCell(g, section, r, columnId, width, height, selected);
}

juce::Component *HierarchicalTableListBox::refreshComponentForCell(int row, int columnId, bool selected,
                                                                   juce::Component *existing) {
    const auto [section, r, header] = lists::locate_row(hmodel, row);
    if (!section || !hmodel) {
        // The toolkit hands over ownership of the existing component, so each path must return it,
        // delete it or pass it on.
        delete existing;
        return nullptr;
    }
    if (header) {
        delete existing;
        // One component serves the whole header row, so only the first visible column gets one. It
        // is made anew at each refresh, since it keeps the row, section and selection it was built
        // with.
        if (getHeader().getIndexOfColumnId(columnId, true) != 0) return nullptr;
        return new HTLBSectionHeaderComponent(row, this, hmodel, section, selected);
    }
    // The toolkit reuses row components, so a cell that last showed a header can now be an item.
    // The header component is removed here so that the model is only handed components of its own.
    if (dynamic_cast<HTLBSectionHeaderComponent *>(existing) != nullptr) {
        delete existing;
        existing = nullptr;
    }
    return hmodel->refreshComponentForSectionCell(section, r, columnId, selected, existing);
}

void HierarchicalTableListBox::cellClicked(int row, int columnId, const juce::MouseEvent &e) {
    const auto [section, r, header] = lists::locate_row(hmodel, row);
    // Clicks on a header are handled by its component's mouse handlers instead.
    if (section && !header) hmodel->sectionCellClicked(section, r, columnId, e);
}

void HierarchicalTableListBox::cellDoubleClicked(int row, int columnId, const juce::MouseEvent &e) {
    const auto [section, r, header] = lists::locate_row(hmodel, row);
    if (section && !header) hmodel->sectionCellDoubleClicked(section, r, columnId, e);
}

void HierarchicalTableListBox::sortOrderChanged(int columnId, bool forwards) {
    if (hmodel) hmodel->sortOrderChanged(columnId, forwards);
}

int HierarchicalTableListBox::getColumnAutoSizeWidth(int columnId) {
    int widest = 0;
    if (!hmodel) return 0;
    const int sections = hmodel->getNumSections();
    for (int i = 0; i < sections; ++i)
        widest = std::max(widest, hmodel->getColumnAutoSizeWidthForSection(hmodel->getSectionAtIndex(i), columnId));
    // Closed sections count too, so opening one later does not call for a wider column. A result
    // of 0 makes the toolkit leave the column's width alone.
    return widest;
}

juce::String HierarchicalTableListBox::getCellTooltip(int row, int columnId) {
    const auto [section, r, header] = lists::locate_row(hmodel, row);
    if (section && !header) return hmodel->getSectionCellTooltip(section, r, columnId);
    // Headers and the empty area share the model's background tooltip.
    return getTooltip();
}

juce::String HierarchicalTableListBox::getTooltip() { return hmodel ? hmodel->getBackgroundTooltip() : juce::String(); }

void HierarchicalTableListBox::selectedRowsChanged(int lastRowSelected) {
    const auto [section, r, header] = lists::locate_row(hmodel, lastRowSelected);
    // A row of -1 maps to no section, so clearing the selection ends in allRowsUnselected below;
    // so does selecting a header.
    if (!hmodel) return;
    if (section && !header)
        hmodel->selectedRowsChangedInSection(section, r);
    else
        hmodel->allRowsUnselected();
}

void HierarchicalTableListBox::deleteKeyPressed(int lastRowSelected) {
    const auto [section, r, header] = lists::locate_row(hmodel, lastRowSelected);
    if (!hmodel) return;
    // A selected header counts as a section here and arrives with row -1. With nothing selected
    // the model gets the key itself.
    if (section)
        hmodel->deleteKeyPressedInSection(section, r);
    else
        hmodel->keyPressedWhenNothingSelected(juce::KeyPress(juce::KeyPress::deleteKey));
}

void HierarchicalTableListBox::returnKeyPressed(int lastRowSelected) {
    const auto [section, r, header] = lists::locate_row(hmodel, lastRowSelected);
    // With nothing selected the key is dropped, unlike delete; a header is passed on with row -1.
    if (section && hmodel) hmodel->returnKeyPressedInSection(section, r);
}

void HierarchicalTableListBox::backgroundClicked(const juce::MouseEvent &e) {
    if (hmodel) hmodel->backgroundClicked(e);
}

void HierarchicalTableListBox::paintBackground(juce::Graphics &g, int x, int y, int width, int height) {
    if (hmodel) hmodel->paintBackground(g, x, y, width, height);
}

bool HierarchicalTableListBox::ignoreAllKeyPresses() { return hmodel && hmodel->ignoreAllKeyPresses(); }

bool HierarchicalTableListBox::keyPressed(const juce::KeyPress &key) {
    // The toolkit has first claim on the key, and otherKeyPressed sees only what it leaves unused.
    if (juce::TableListBox::keyPressed(key)) return true;
    return otherKeyPressed(key, getLastRowSelected());
}

bool HierarchicalTableListBox::otherKeyPressed(const juce::KeyPress &key, int lastRowSelected) {
    if (!hmodel) return false;
    const auto [section, r, header] = lists::locate_row(hmodel, lastRowSelected);
    // This comes before the arrow keys, so with nothing selected up and down also go to the model
    // and do not start a walk.
    if (!section) return hmodel->keyPressedWhenNothingSelected(key);
    if (key.getKeyCode() == juce::KeyPress::upKey) {
        selectPrevious();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::downKey) {
        selectNext();
        return true;
    }
    return hmodel->otherKeyPressedInSection(key, section, r);
}

void HierarchicalTableListBox::selectNext() { walk(true); }
void HierarchicalTableListBox::selectPrevious() { walk(false); }

void HierarchicalTableListBox::walk(bool forward) {
    // The walk skips headers that cannot be selected; the model's two flags decide whether it
    // wraps, stops or clears the selection at the ends.
    if (hmodel) lists::sectioned_walk(*hmodel, *this, forward, hmodel->selectionIsCircular, hmodel->topIsSelectable);
}

juce::var HierarchicalTableListBox::getDragSourceDescription(const juce::SparseSet<int> &rows) {
    void *section = nullptr;
    // A copy, because the model could call transformRows again while it answers and replace the
    // shared set.
    const juce::SparseSet<int> copy = transformRows(rows, section);
    return hmodel ? juce::var(hmodel->getSectionDragSourceDescription(section, copy)) : juce::var();
}

int HierarchicalTableListBox::columnIdAtHeaderX(int x) const {
    auto &header = getHeader();
    int right = 0;
    const int count = header.getNumColumns(true);
    for (int i = 0; i < count; ++i) {
        const int id = header.getColumnIdOfIndex(i, true);
        right += header.getColumnWidth(id);
        // The first right edge beyond x wins: with widths of 100 and 50, x 99 is in the first
        // column, 100 in the second, and 150 in none. A negative x passes the test at the first
        // column and is turned into 0 here.
        if (x < right) return x >= 0 ? id : 0;
    }
    return 0;
}

juce::Component *HierarchicalTableListBox::boxAbove() const {
    // Takes the nearest ancestor marked as a box; a component without the property yields an empty
    // value, which reads as false.
    for (auto *p = getParentComponent(); p; p = p->getParentComponent())
        if (static_cast<bool>(p->getProperties()[qor::editor::BoxComponent::PROP_BOXCOMPONENT])) return p;
    return nullptr;
}

void HierarchicalTableListBox::forwardToBox(const juce::MouseEvent &e, bool enter) {
    if (juce::Component *p = boxAbove()) {
        // The box expects positions in its own coordinates, not in those of the component the
        // event came from.
        const auto relative = e.getEventRelativeTo(p);
        if (enter)
            p->mouseEnter(relative);
        else
            p->mouseExit(relative);
    }
}

// The model may refresh the rows it hears the pointer over, deleting the
// cell's component the event is of (and the table with its box, when the
// change rebuilds the view): the box's event is made before the model hears
// it, and reaches the box only while the box is there.
void HierarchicalTableListBox::cellPointer(int row, int columnId, const juce::MouseEvent &e, bool enter) {
    // The pointer turns null if the box is deleted during the model call below, which the check
    // after it relies on.
    juce::Component::SafePointer<juce::Component> box(boxAbove());
    std::optional<juce::MouseEvent> relative;
    if (box) relative.emplace(e.getEventRelativeTo(box));
    const auto [section, r, header] = lists::locate_row(hmodel, row);
    // Entering a header row is told to the box alone; leaving one is told to neither the box nor
    // the model.
    if (header && !enter) return;
    if (!header && hmodel) {
        if (enter)
            hmodel->mouseEnteredSectionCell(section, r, columnId, e);
        else
            hmodel->mouseExitedSectionCell(section, r, columnId, e);
    }
    // From here on only locals are read, not members of the table.
    if (box == nullptr || !relative) return;
    if (enter)
        box->mouseEnter(*relative);
    else
        box->mouseExit(*relative);
}

void HierarchicalTableListBox::mouseEnteredCell(int row, int columnId, const juce::MouseEvent &e) {
    cellPointer(row, columnId, e, true);
}

void HierarchicalTableListBox::mouseExitedCell(int row, int columnId, const juce::MouseEvent &e) {
    cellPointer(row, columnId, e, false);
}

void HierarchicalTableListBox::mouseMovedInCell(int row, int columnId, const juce::MouseEvent &e) {
    const auto [section, r, header] = lists::locate_row(hmodel, row);
    // Moves go to the model alone; the box gets just enters and exits.
    if (section && !header && hmodel) hmodel->mouseMovedInSectionCell(section, r, columnId, e);
}

void HierarchicalTableListBox::mouseEnter(const juce::MouseEvent &e) {
    // This covers the pointer entering the table component itself; entering its cells comes
    // through the tracker and cellPointer.
    forwardToBox(e, true);
    juce::TableListBox::mouseEnter(e);
}

void HierarchicalTableListBox::mouseExit(const juce::MouseEvent &e) {
    forwardToBox(e, false);
    juce::TableListBox::mouseExit(e);
}
