// A list box whose rows are whole numbers of lines of one common line height
// (the console's message list: a message of three lines is a row three lines
// high). It behaves like the toolkit's fixed-height ListBox: a viewport with
// one row component per row on screen, single and range selection by mouse
// and keys, a model that paints rows and hears clicks and keys, and dragging
// with a translucent picture of the rows. Row tops are kept as prefix sums
// read at each updateContent, so every geometric question is a look-up or a
// binary search. Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace juce {

class IrregularListBoxModel {
public:
    virtual ~IrregularListBoxModel() = default;

    virtual int getNumRows() = 0;
    virtual int getLinesForRow(int /*row*/) { return 1; }
    virtual void paintListBoxItem(int row, Graphics &g, int width, int height, bool selected) = 0;
    virtual Component *refreshComponentForRow(int /*row*/, bool /*selected*/, Component *existing) {
        jassert(existing == nullptr);
        ignoreUnused(existing);
        return nullptr;
    }
    virtual void listBoxItemClicked(int /*row*/, const MouseEvent &) {}
    virtual void listBoxItemDoubleClicked(int /*row*/, const MouseEvent &) {}
    // -1 when the pointer is over no row or has left one.
    virtual void listBoxItemMouseMoved(int /*row*/, const MouseEvent &) {}
    virtual void backgroundClicked(const MouseEvent &) {}
    virtual void selectedRowsChanged(int /*lastSelectedRow*/) {}
    virtual void deleteKeyPressed(int /*lastSelectedRow*/) {}
    virtual void returnKeyPressed(int /*lastSelectedRow*/) {}
    virtual void listWasScrolled() {}
    virtual var getDragSourceDescription(const SparseSet<int> & /*rows*/) { return {}; }
    virtual String getTooltipForRow(int /*row*/) { return {}; }
    virtual MouseCursor getMouseCursorForRow(int /*row*/) { return MouseCursor::NormalCursor; }
    virtual void paintBackground(Graphics &, int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
};

class IrregularListBox : public Component, public SettableTooltipClient {
public:
    IrregularListBox(const String &name, IrregularListBoxModel *model);
    ~IrregularListBox() override;

    void updateContent();
    // As updateContent, for a model whose rows above `firstChanged` keep their
    // line counts (rows appended at the end): only the rows from there on are
    // asked for theirs, so appending one row costs the same at any length.
    void updateContentFrom(int firstChanged);
    void setLineHeight(int height);
    int getLineHeight() const noexcept { return lineHeight; }
    void setMultipleSelectionEnabled(bool enabled) noexcept { multipleSelection = enabled; }

    int getNumRows() const noexcept { return totalItems; }
    SparseSet<int> getSelectedRows() const { return selected; }
    bool isRowSelected(int row) const { return selected.contains(row); }
    int getLastRowSelected() const noexcept { return isRowSelected(lastRowSelected) ? lastRowSelected : -1; }

    void selectRow(int row, bool dontScroll = false, bool deselectOthersFirst = true);
    void selectRangeOfRows(int first, int last, bool dontScroll = false);
    void selectRowsBasedOnModifierKeys(int row, ModifierKeys mods, bool isMouseUpEvent);
    void deselectRow(int row);
    void deselectAllRows();
    void scrollToEnsureRowIsOnscreen(int row);
    void repaintRow(int row);
    int getVisibleRowWidth() const noexcept;

    // Row geometry, in content coordinates.
    int getRowTop(int row) const noexcept;
    int getRowHeight(int row) const noexcept;
    int getContentHeight() const noexcept;
    // The row whose span holds content y, -1 outside all rows.
    int getRowContainingContentY(int y) const noexcept;

    Viewport *getViewport() const noexcept;
    // The component showing a row, null when the row is not on screen.
    Component *getComponentForRowNumber(int row) const noexcept;

    void startDragAndDrop(const MouseEvent &, const SparseSet<int> &rows, const var &description,
                          bool allowDraggingToOtherWindows);
    virtual ScaledImage createSnapshotOfRows(const SparseSet<int> &rows, int &x, int &y);

    IrregularListBoxModel *getModel() const noexcept { return model; }

    void paint(Graphics &) override;
    void resized() override;
    void visibilityChanged() override;
    void colourChanged() override;
    void parentHierarchyChanged() override;
    bool keyPressed(const KeyPress &) override;
    bool keyStateChanged(bool isKeyDown) override;
    void mouseWheelMove(const MouseEvent &, const MouseWheelDetails &) override;
    void mouseUp(const MouseEvent &) override;
    void mouseMove(const MouseEvent &) override;
    void mouseExit(const MouseEvent &) override;

    class ListViewport;
    class RowComponent;

private:
    friend class ListViewport;
    friend class RowComponent;

    void selectRowInternal(int row, bool dontScroll, bool deselectOthersFirst, bool isMouseClick);
    int calculateVisibleRows() const;
    // The first row whose bottom is at least y; the last row when none.
    int firstRowWithBottomAtLeast(int y) const noexcept;
    void readGeometry(int firstChanged = 0);
    void updateOpacity();

    IrregularListBoxModel *model;
    std::unique_ptr<ListViewport> viewport;
    SparseSet<int> selected;
    std::vector<int> lineTops;  // lines above row r; lineTops[totalItems] all lines
    int totalItems = 0;
    int lineHeight = 22;
    int lastRowSelected = -1;
    bool multipleSelection = false;
    bool hasDoneInitialUpdate = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(IrregularListBox)
};

}  // namespace juce
