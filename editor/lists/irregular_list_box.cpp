#include "editor/lists/irregular_list_box.h"

#include <algorithm>
#include <limits>

namespace juce {

// --- Row components ------------------------------------------------------------------------------

class IrregularListBox::RowComponent final : public Component, public TooltipClient {
public:
    explicit RowComponent(IrregularListBox &o) : owner(o) {}

    void update(int newRow, bool nowSelected) {
        if (row != newRow || selected != nowSelected) {
            repaint();
            row = newRow;
            selected = nowSelected;
        }
        if (auto *m = owner.model) {
            setMouseCursor(m->getMouseCursorForRow(row));
            Component *existing = custom.release();
            Component *fresh = m->refreshComponentForRow(row, nowSelected, existing);
            if (fresh != existing) delete existing;
            custom.reset(fresh);
            if (custom) {
                addAndMakeVisible(custom.get());
                custom->setBounds(getLocalBounds());
            }
        }
    }

    void paint(Graphics &g) override {
        if (auto *m = owner.model) m->paintListBoxItem(row, g, getWidth(), getHeight(), selected);
    }
    void resized() override {
        if (custom) custom->setBounds(getLocalBounds());
    }

    void mouseDown(const MouseEvent &e) override;
    void mouseUp(const MouseEvent &e) override {
        if (!isEnabled() || !selectRowOnMouseUp || isDragging || isDraggingToScroll) return;
        owner.selectRowsBasedOnModifierKeys(row, e.mods, true);
        if (auto *m = owner.model) m->listBoxItemClicked(row, e);
    }
    void mouseDoubleClick(const MouseEvent &e) override {
        if (auto *m = owner.model; m && isEnabled()) m->listBoxItemDoubleClicked(row, e);
    }
    void mouseMove(const MouseEvent &e) override {
        if (auto *m = owner.model; m && isEnabled()) m->listBoxItemMouseMoved(row, e);
    }
    void mouseExit(const MouseEvent &e) override {
        if (auto *m = owner.model; m && isEnabled()) m->listBoxItemMouseMoved(-1, e);
    }
    void mouseDrag(const MouseEvent &e) override;

    String getTooltip() override { return owner.model ? owner.model->getTooltipForRow(row) : String(); }

    IrregularListBox &owner;
    std::unique_ptr<Component> custom;
    int row = -1;
    bool selected = false;
    bool isDragging = false, isDraggingToScroll = false, selectRowOnMouseUp = false;
};

// --- The viewport -------------------------------------------------------------------------------

class IrregularListBox::ListViewport final : public Viewport {
public:
    explicit ListViewport(IrregularListBox &o) : owner(o) {
        setWantsKeyboardFocus(false);
        auto *content = new Component();
        content->setWantsKeyboardFocus(false);
        setViewedComponent(content);
    }

    RowComponent *componentForRow(int row) const noexcept {
        if (rows.empty()) return nullptr;
        auto *c = rows[static_cast<size_t>(((row % (int)rows.size()) + (int)rows.size()) % (int)rows.size())].get();
        return c->row == row ? c : nullptr;
    }

    void visibleAreaChanged(const Rectangle<int> &) override {
        updateVisibleArea(true);
        if (auto *m = owner.model) m->listWasScrolled();
    }

    void updateVisibleArea(bool makeSureItUpdatesContent) {
        hasUpdated = false;
        auto &content = *getViewedComponent();
        const int height = owner.getContentHeight();
        int y = content.getY();
        if (y + height < getMaximumVisibleHeight() && height > getMaximumVisibleHeight())
            y = getMaximumVisibleHeight() - height;
        content.setBounds(content.getX(), y, getMaximumVisibleWidth(), height);
        if (makeSureItUpdatesContent && !hasUpdated) updateContents();
    }

    void updateContents() {
        hasUpdated = true;
        const int y = getViewPositionY();
        const int w = getViewedComponent()->getWidth();
        const int lh = owner.lineHeight;
        firstIndex = owner.firstRowWithBottomAtLeast(y);
        firstWholeIndex = owner.firstRowWithBottomAtLeast(y + lh - 1);
        lastWholeIndex = owner.firstRowWithBottomAtLeast(y + getMaximumVisibleHeight() - 1);
        const size_t count = static_cast<size_t>(std::max(1, lastWholeIndex - firstIndex + 1));
        while (rows.size() > count) rows.pop_back();
        while (rows.size() < count) {
            rows.push_back(std::make_unique<RowComponent>(owner));
            getViewedComponent()->addAndMakeVisible(rows.back().get());
        }
        for (int row = firstIndex; row <= std::max(firstIndex, lastWholeIndex); ++row) {
            const int n = static_cast<int>(rows.size());
            auto &c = *rows[static_cast<size_t>(((row % n) + n) % n)];
            c.setBounds(0, owner.getRowTop(row), w, owner.getRowHeight(row));
            c.update(row, owner.isRowSelected(row));
        }
        repaint();
    }

    void selectRow(int row, bool dontScroll, int lastSelected, int totalRows, bool isMouseClick) {
        hasUpdated = false;
        const int x = getViewPositionX();
        if (!dontScroll && row <= firstWholeIndex) {
            if (!(isMouseClick && row == firstWholeIndex && owner.getRowHeight(row) > 1))
                setViewPosition(x, owner.getRowTop(row));
        } else if (!dontScroll && row >= lastWholeIndex) {
            const int rowsOnScreen = lastWholeIndex - firstWholeIndex;
            if (row >= lastSelected + rowsOnScreen && rowsOnScreen < totalRows - 1 && !isMouseClick) {
                const int target = row < 0 ? 0 : std::min(row, std::max(0, totalRows - rowsOnScreen));
                setViewPosition(x, owner.getRowTop(target));
            } else if (!(isMouseClick && row == lastWholeIndex && owner.getRowHeight(row) > 1)) {
                const int bottom = owner.getRowTop(row) + owner.getRowHeight(row);
                setViewPosition(x, std::max(0, bottom - getMaximumVisibleHeight()));
            }
        }
        if (!hasUpdated) updateContents();
    }

    void scrollToEnsureRowIsOnscreen(int row) {
        if (row < firstWholeIndex) {
            setViewPosition(getViewPositionX(), owner.getRowTop(row));
        } else if (row >= lastWholeIndex) {
            const int bottom = owner.getRowTop(row) + owner.getRowHeight(row);
            setViewPosition(getViewPositionX(), std::max(0, bottom - getMaximumVisibleHeight()));
        }
    }

    void paint(Graphics &g) override {
        if (isOpaque()) g.fillAll(owner.findColour(ListBox::backgroundColourId));
        if (auto *m = owner.model) m->paintBackground(g, 0, 0, owner.getWidth(), owner.getHeight());
    }

    bool keyPressed(const KeyPress &key) override {
        const auto mods = key.getModifiers();
        const bool plain = mods.isAnyModifierKeyDown() == false ||
                           (owner.multipleSelection && mods.withoutFlags(ModifierKeys::shiftModifier) ==
                                                           ModifierKeys());
        const int code = key.getKeyCode();
        const bool scrollKey = code == KeyPress::upKey || code == KeyPress::downKey || code == KeyPress::leftKey ||
                               code == KeyPress::rightKey || code == KeyPress::pageUpKey ||
                               code == KeyPress::pageDownKey || code == KeyPress::homeKey ||
                               code == KeyPress::endKey;
        if (scrollKey && plain) return Component::keyPressed(key);  // up to the box
        return Viewport::keyPressed(key);
    }

    IrregularListBox &owner;
    std::vector<std::unique_ptr<RowComponent>> rows;
    int firstIndex = 0, firstWholeIndex = 0, lastWholeIndex = 0;
    bool hasUpdated = false;
};

void IrregularListBox::RowComponent::mouseDown(const MouseEvent &e) {
    isDragging = isDraggingToScroll = selectRowOnMouseUp = false;
    if (!isEnabled()) return;
    const bool scrollsOnDrag = owner.viewport->getScrollOnDragMode() == Viewport::ScrollOnDragMode::all &&
                               (owner.viewport->canScrollVertically() || owner.viewport->canScrollHorizontally());
    if (!selected && !scrollsOnDrag) {
        owner.selectRowsBasedOnModifierKeys(row, e.mods, false);
        if (auto *m = owner.model) m->listBoxItemClicked(row, e);
    } else {
        selectRowOnMouseUp = true;
    }
}

void IrregularListBox::RowComponent::mouseDrag(const MouseEvent &e) {
    if (!isEnabled() || !owner.model || !e.mouseWasDraggedSinceMouseDown() || isDragging) return;
    const SparseSet<int> rows = owner.getSelectedRows();
    if (rows.size() > 0) {
        const var description = owner.model->getDragSourceDescription(rows);
        if (!(description.isVoid() || (description.isString() && description.toString().isEmpty()))) {
            isDragging = true;
            owner.startDragAndDrop(e, rows, description, true);
        }
    }
    isDraggingToScroll = owner.viewport->isCurrentlyScrollingOnDrag();
}

// --- The box ------------------------------------------------------------------------------------

IrregularListBox::IrregularListBox(const String &name, IrregularListBoxModel *m) : Component(name), model(m) {
    lineTops.assign(1, 0);
    viewport = std::make_unique<ListViewport>(*this);
    addAndMakeVisible(viewport.get());
    setWantsKeyboardFocus(true);
    updateOpacity();
    repaint();
}

IrregularListBox::~IrregularListBox() { viewport.reset(); }

void IrregularListBox::updateOpacity() {
    setOpaque(findColour(ListBox::backgroundColourId).isOpaque());
    viewport->setOpaque(isOpaque());
    repaint();
}

void IrregularListBox::colourChanged() { updateOpacity(); }
void IrregularListBox::parentHierarchyChanged() { updateOpacity(); }

void IrregularListBox::resized() {
    viewport->setBoundsRelative(0.0f, 0.0f, 1.0f, 1.0f);
    viewport->setSingleStepSizes(20, lineHeight);
    viewport->updateVisibleArea(false);
}

void IrregularListBox::visibilityChanged() { viewport->updateVisibleArea(true); }

void IrregularListBox::paint(Graphics &) {
    if (!hasDoneInitialUpdate) updateContent();
}

Viewport *IrregularListBox::getViewport() const noexcept { return viewport.get(); }

Component *IrregularListBox::getComponentForRowNumber(int row) const noexcept {
    return viewport->componentForRow(row);
}

void IrregularListBox::readGeometry(int firstChanged) {
    // The tops above the first changed row still stand (lineTops holds one
    // more entry than the rows it was last read for).
    const int known = static_cast<int>(lineTops.size()) - 1;
    const int kept = known <= 0 ? 0 : std::min({std::max(firstChanged, 0), totalItems, known});
    lineTops.resize(static_cast<size_t>(totalItems) + 1);
    lineTops[0] = 0;
    for (int r = kept; r < totalItems; ++r) {
        // Heights never go below nothing, so the tops stay ordered for searching.
        const int lines = model ? std::max(0, model->getLinesForRow(r)) : 1;
        lineTops[static_cast<size_t>(r) + 1] = lineTops[static_cast<size_t>(r)] + lines;
    }
}

int IrregularListBox::getRowTop(int row) const noexcept {
    if (row <= 0) return 0;
    return lineTops[static_cast<size_t>(std::min(row, totalItems))] * lineHeight;
}

int IrregularListBox::getRowHeight(int row) const noexcept {
    if (row < 0 || row >= totalItems) return 0;
    return (lineTops[static_cast<size_t>(row) + 1] - lineTops[static_cast<size_t>(row)]) * lineHeight;
}

int IrregularListBox::getContentHeight() const noexcept { return lineTops.back() * lineHeight; }

int IrregularListBox::firstRowWithBottomAtLeast(int y) const noexcept {
    // Row r's bottom is lineTops[r + 1] * lineHeight.
    const auto begin = lineTops.begin() + 1;
    const auto it = std::lower_bound(begin, lineTops.end(), y, [this](int lines, int want) {
        return static_cast<long long>(lines) * lineHeight < want;
    });
    if (it == lineTops.end()) return totalItems - 1;
    return static_cast<int>(it - begin);
}

int IrregularListBox::getRowContainingContentY(int y) const noexcept {
    if (y < 0 || y >= getContentHeight()) return -1;
    const auto it = std::upper_bound(lineTops.begin(), lineTops.end(), y, [this](int want, int lines) {
        return want < static_cast<long long>(lines) * lineHeight;
    });
    return static_cast<int>(it - lineTops.begin()) - 1;
}

void IrregularListBox::updateContent() { updateContentFrom(0); }

void IrregularListBox::updateContentFrom(int firstChanged) {
    hasDoneInitialUpdate = true;
    totalItems = model ? std::max(0, model->getNumRows()) : 0;
    readGeometry(firstChanged);
    bool selectionChanged = false;
    if (selected.size() > 0 && selected[selected.size() - 1] >= totalItems) {
        selected.removeRange({totalItems, std::numeric_limits<int>::max() - 1});
        lastRowSelected = selected.size() > 0 ? selected[0] : -1;
        selectionChanged = true;
    }
    viewport->updateVisibleArea(isVisible());
    viewport->resized();
    if (selectionChanged && model) model->selectedRowsChanged(lastRowSelected);
}

void IrregularListBox::setLineHeight(int height) {
    lineHeight = height < 2 ? 1 : height;
    viewport->setSingleStepSizes(20, lineHeight);
    updateContent();
}

void IrregularListBox::selectRow(int row, bool dontScroll, bool deselectOthersFirst) {
    selectRowInternal(row, dontScroll, deselectOthersFirst, false);
}

void IrregularListBox::selectRowInternal(int row, bool dontScroll, bool deselectOthersFirst, bool isMouseClick) {
    if (!multipleSelection) deselectOthersFirst = true;
    if (isRowSelected(row) && !(deselectOthersFirst && selected.size() > 1)) return;
    if (isPositiveAndBelow(row, totalItems)) {
        if (deselectOthersFirst) selected.clear();
        selected.addRange({row, row + 1});
        if (getHeight() == 0 || getWidth() == 0) dontScroll = true;
        viewport->selectRow(row, dontScroll, lastRowSelected, totalItems, isMouseClick);
        lastRowSelected = row;
        if (model) model->selectedRowsChanged(row);
    } else if (deselectOthersFirst) {
        deselectAllRows();
    }
}

void IrregularListBox::selectRangeOfRows(int first, int last, bool dontScroll) {
    if (multipleSelection && first != last) {
        const int top = std::max(0, totalItems - 1);
        first = jlimit(0, top, first);
        last = jlimit(0, top, last);
        selected.addRange({std::min(first, last), std::max(first, last) + 1});
        selected.removeRange({last, last + 1});
    }
    selectRowInternal(last, dontScroll, false, true);
}

void IrregularListBox::deselectRow(int row) {
    if (!selected.contains(row)) return;
    selected.removeRange({row, row + 1});
    if (row == lastRowSelected) lastRowSelected = selected.size() > 0 ? selected[0] : -1;
    viewport->updateContents();
    if (model) model->selectedRowsChanged(lastRowSelected);
}

void IrregularListBox::deselectAllRows() {
    if (selected.isEmpty()) return;
    selected.clear();
    lastRowSelected = -1;
    viewport->updateContents();
    if (model) model->selectedRowsChanged(-1);
}

void IrregularListBox::selectRowsBasedOnModifierKeys(int row, ModifierKeys mods, bool isMouseUpEvent) {
    if (multipleSelection && mods.isCommandDown()) {
        if (isRowSelected(row))
            deselectRow(row);
        else
            selectRowInternal(row, false, false, true);
    } else if (multipleSelection && mods.isShiftDown() && lastRowSelected >= 0) {
        selectRangeOfRows(lastRowSelected, row);
    } else if (!(mods.isPopupMenu() && isRowSelected(row))) {
        selectRowInternal(row, false, !(multipleSelection && !isMouseUpEvent && isRowSelected(row)), true);
    }
}

void IrregularListBox::scrollToEnsureRowIsOnscreen(int row) { viewport->scrollToEnsureRowIsOnscreen(row); }

void IrregularListBox::repaintRow(int row) {
    repaint(viewport->getX(), viewport->getY() + getRowTop(row) - viewport->getViewPositionY(),
            viewport->getViewedComponent()->getWidth(), getRowHeight(row));
}

int IrregularListBox::getVisibleRowWidth() const noexcept { return viewport->getViewWidth(); }

int IrregularListBox::calculateVisibleRows() const {
    if (totalItems == 0) return 1;
    const int y = viewport->getViewPositionY();
    const int height = viewport->getViewHeight();
    int count = 0, summed = 0;
    for (int row = firstRowWithBottomAtLeast(y); row >= 0 && row < totalItems && summed < height; ++row) {
        summed += getRowHeight(row);
        ++count;
    }
    return count + 1;
}

bool IrregularListBox::keyPressed(const KeyPress &key) {
    const int numVisible = calculateVisibleRows();
    const bool shifted = multipleSelection && lastRowSelected >= 0 && key.getModifiers().isShiftDown();
    const int last = lastRowSelected;
    const int L = std::max(0, last);
    const int code = key.getKeyCode();
    if (code == KeyPress::upKey) {
        if (shifted) selectRangeOfRows(last, last - 1);
        else selectRow(std::max(0, last - 1));
    } else if (code == KeyPress::downKey) {
        if (shifted) selectRangeOfRows(last, last + 1);
        else selectRow(std::min(totalItems - 1, L + 1));
    } else if (code == KeyPress::pageUpKey) {
        if (shifted) selectRangeOfRows(last, last - numVisible);
        else selectRow(std::max(0, L - numVisible));
    } else if (code == KeyPress::pageDownKey) {
        if (shifted) selectRangeOfRows(last, last + numVisible);
        else selectRow(std::min(totalItems - 1, L + numVisible));
    } else if (code == KeyPress::homeKey) {
        if (shifted) selectRangeOfRows(last, 0);
        else selectRow(0);
    } else if (code == KeyPress::endKey) {
        if (shifted) selectRangeOfRows(last, totalItems - 1);
        else selectRow(totalItems - 1);
    } else if (code == KeyPress::returnKey) {
        if (isRowSelected(lastRowSelected) && model) model->returnKeyPressed(lastRowSelected);
    } else if (code == KeyPress::deleteKey || code == KeyPress::backspaceKey) {
        if (isRowSelected(lastRowSelected) && model) model->deleteKeyPressed(lastRowSelected);
    } else if (multipleSelection && key == KeyPress('a', ModifierKeys::commandModifier, 0)) {
        selectRangeOfRows(0, std::numeric_limits<int>::max());
    } else {
        return false;
    }
    return true;
}

bool IrregularListBox::keyStateChanged(bool isKeyDown) {
    return isKeyDown && (KeyPress::isKeyCurrentlyDown(KeyPress::upKey) ||
                         KeyPress::isKeyCurrentlyDown(KeyPress::pageUpKey) ||
                         KeyPress::isKeyCurrentlyDown(KeyPress::downKey) ||
                         KeyPress::isKeyCurrentlyDown(KeyPress::pageDownKey) ||
                         KeyPress::isKeyCurrentlyDown(KeyPress::homeKey) ||
                         KeyPress::isKeyCurrentlyDown(KeyPress::endKey) ||
                         KeyPress::isKeyCurrentlyDown(KeyPress::returnKey));
}

void IrregularListBox::mouseWheelMove(const MouseEvent &e, const MouseWheelDetails &wheel) {
    bool used = false;
    if (wheel.deltaX != 0.0f && viewport->getHorizontalScrollBar().isVisible()) {
        used = true;
        viewport->getHorizontalScrollBar().mouseWheelMove(e, wheel);
    }
    if (wheel.deltaY != 0.0f && viewport->getVerticalScrollBar().isVisible()) {
        used = true;
        viewport->getVerticalScrollBar().mouseWheelMove(e, wheel);
    }
    if (!used) Component::mouseWheelMove(e, wheel);
}

void IrregularListBox::mouseUp(const MouseEvent &e) {
    if (e.mouseWasClicked() && model) model->backgroundClicked(e);
}

void IrregularListBox::mouseMove(const MouseEvent &e) {
    if (model) model->listBoxItemMouseMoved(-1, e);
}

void IrregularListBox::mouseExit(const MouseEvent &e) { mouseMove(e); }

ScaledImage IrregularListBox::createSnapshotOfRows(const SparseSet<int> &rows, int &imageX, int &imageY) {
    Rectangle<int> area;
    if (getWidth() > 0 && totalItems > 0) {
        const int first = getRowContainingContentY(viewport->getViewPositionY());
        const int visible = calculateVisibleRows();
        for (int row = std::max(0, first); first >= 0 && row <= first + visible + 1; ++row) {
            if (!rows.contains(row)) continue;
            if (auto *c = getComponentForRowNumber(row)) {
                const auto pos = getLocalPoint(c, Point<int>());
                area = area.getUnion({pos.x, pos.y, c->getWidth(), c->getHeight()});
            }
        }
    }
    area = area.getIntersection(getLocalBounds());
    imageX = area.getX();
    imageY = area.getY();
    const float scale = 1.0f;
    Image snapshot(Image::ARGB, std::max(1, area.getWidth()), std::max(1, area.getHeight()), true);
    if (!area.isEmpty()) {
        const int first = getRowContainingContentY(viewport->getViewPositionY());
        const int visible = calculateVisibleRows();
        Graphics g(snapshot);
        for (int row = std::max(0, first); first >= 0 && row <= first + visible + 1; ++row) {
            if (!rows.contains(row)) continue;
            if (auto *c = getComponentForRowNumber(row)) {
                const auto pos = getLocalPoint(c, Point<int>()) - area.getPosition();
                Graphics::ScopedSaveState state(g);
                g.setOrigin(pos);
                if (g.reduceClipRegion(c->getLocalBounds())) {
                    g.beginTransparencyLayer(0.6f);
                    c->paintEntireComponent(g, false);
                    g.endTransparencyLayer();
                }
            }
        }
    }
    return ScaledImage(snapshot, scale);
}

void IrregularListBox::startDragAndDrop(const MouseEvent &e, const SparseSet<int> &rows, const var &description,
                                        bool allowDraggingToOtherWindows) {
    auto *container = DragAndDropContainer::findParentDragContainerFor(this);
    if (!container) return;
    int x = 0, y = 0;
    const ScaledImage picture = createSnapshotOfRows(rows, x, y);
    const auto p = Point<int>(x, y) - e.getEventRelativeTo(this).position.toInt();
    container->startDragging(description, this, picture, allowDraggingToOtherWindows, &p, &e.source);
}

}  // namespace juce
