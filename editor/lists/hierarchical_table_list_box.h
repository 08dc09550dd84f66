// The table counterpart of the sectioned list: a toolkit table whose rows are
// grouped into sections with header rows that open, close and shorten, a
// column header with auto-size entries in its menu, and section header
// components that span the whole width from the first visible column. The
// table is its own toolkit table model; its rows also report the pointer
// entering, moving in and leaving each cell. Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class HierarchicalTableListBox;

// Sections are opaque pointers: getSectionAtIndex hands one out and the calls about a section take
// it back. Rows here count within a section, while the toolkit's rows also count headers, so the
// two must not be mixed.
class HierarchicalTableListBoxModel {
public:
    virtual ~HierarchicalTableListBoxModel() = default;

    bool selectionIsCircular = true;
    bool topIsSelectable = false;

    virtual int getNumSections() = 0;
    virtual void *getSectionAtIndex(int index) = 0;
    virtual bool sectionHeaderIsSelectable(void *) { return false; }
    virtual bool isSectionOpen(void *section) = 0;
    // Open or closed is the model's state, as the table has no member for it: keep the value given
    // here and return it from isSectionOpen.
    virtual void sectionSetOpen(void *section, bool open) = 0;
    virtual bool sectionShowsAll(void *section) = 0;
    // Does nothing by default, although sectionShowsAll must be implemented. A model whose
    // sections switch between a short and a full list has to override this too, or the new value
    // is lost.
    virtual void sectionSetShowsAll(void *, bool) {}
    virtual bool isSectionHeaderVisible(void *section) = 0;
    virtual void topWasSelected() {}
    virtual bool sectionHeaderDrawsGradient(void *section) = 0;
    virtual int getNumRowsForSection(void *section) = 0;
    virtual bool sectionShowsMoreOrLess(void *section);
    virtual juce::String getSectionHeaderName(void *section) = 0;
    virtual int getSectionDefaultShowingItemCount(void *section) = 0;
    virtual juce::String getSectionHeaderShowMoreText(void *section);
    virtual juce::Image getSectionHeaderIcon(void *section) = 0;
    virtual juce::Font getSectionHeaderFont(void *section) = 0;
    virtual void paintSectionCell(juce::Graphics &, void *section, int row, int columnId, int width, int height,
                                  bool selected) = 0;
    virtual void paintSectionRowBackground(juce::Graphics &, void *section, int row, int width, int height,
                                           bool selected) = 0;
    virtual juce::Component *refreshComponentForSectionCell(void *section, int row, int columnId, bool selected,
                                                            juce::Component *existing) = 0;
    virtual void sectionOpeningChanged(void *) {}
    virtual void sectionShowsAllChanged(void *) {}
    virtual void sectionHeaderSelected(void *) {}
    virtual bool sectionHeaderClicked(void *, const juce::MouseEvent &) { return false; }
    virtual bool sectionHeaderDoubleClicked(void *, const juce::MouseEvent &) { return false; }
    virtual void sectionCellClicked(void *section, int row, int columnId, const juce::MouseEvent &) = 0;
    virtual void sectionCellDoubleClicked(void *section, int row, int columnId, const juce::MouseEvent &) = 0;
    virtual void backgroundClicked(const juce::MouseEvent &) = 0;
    virtual void sortOrderChanged(int columnId, bool forwards) = 0;
    virtual juce::String getSectionCellTooltip(void *section, int row, int columnId) = 0;
    virtual juce::String getBackgroundTooltip() = 0;
    virtual juce::String getSectionDragSourceDescription(void *section, const juce::SparseSet<int> &rows) = 0;
    virtual void mouseEnteredSectionCell(void *section, int row, int columnId, const juce::MouseEvent &) = 0;
    virtual void mouseExitedSectionCell(void *section, int row, int columnId, const juce::MouseEvent &) = 0;
    virtual void mouseMovedInSectionCell(void *section, int row, int columnId, const juce::MouseEvent &) = 0;
    virtual void paintBackground(juce::Graphics &, int x, int y, int width, int height) = 0;
    virtual void returnKeyPressedInSection(void *section, int row) = 0;
    virtual void deleteKeyPressedInSection(void *section, int row) = 0;
    virtual bool otherKeyPressedInSection(const juce::KeyPress &, void *section, int row) = 0;
    virtual bool keyPressedWhenNothingSelected(const juce::KeyPress &) = 0;
    virtual bool ignoreAllKeyPresses() = 0;
    virtual juce::Colour getSectionHeaderBackgroundColour(void *section, bool selected) = 0;
    virtual juce::Colour getSectionHeaderTextColour(void *section, bool selected) = 0;
    virtual juce::Colour getSectionItemTextColour(void *, int, bool) { return juce::Colours::black; }
    virtual juce::Colour getSectionItemBackgroundColour(void *section, int row, bool selected) = 0;
    // Answers through the two references and gets no section, so unlike the colour the edges
    // cannot depend on the section.
    virtual void getSectionHeaderOutline(bool &top, bool &bottom) = 0;
    virtual juce::Colour getSectionHeaderOutlineColour(void *section, bool selected) = 0;
    virtual int getRowHeight() { return 20; }
    virtual void selectedRowsChangedInSection(void *section, int row) = 0;
    virtual void allRowsUnselected() = 0;
    virtual int getColumnAutoSizeWidthForSection(void *section, int columnId) = 0;
};

// addMenuItems adds the entries and reactToMenuItem receives the chosen id, so both must agree on
// the two ids below. Other ids have to reach the base class, or the toolkit's own column entries
// stop working.
class HierarchicalTableHeaderComponent : public juce::TableHeaderComponent {
public:
    // The toolkit uses column ids as the menu ids of its show and hide entries, so no column may
    // have either of these numbers.
    static constexpr int autoSizeThisColumn = 260269891;
    static constexpr int autoSizeAllColumns = 260269892;

    explicit HierarchicalTableHeaderComponent(HierarchicalTableListBox *owner) : owner(owner) {}
    void addMenuItems(juce::PopupMenu &, int columnIdClicked) override;
    void reactToMenuItem(int menuReturnId, int columnIdClicked) override;
    void mouseEnter(const juce::MouseEvent &e) override { juce::TableHeaderComponent::mouseEnter(e); }
    void mouseExit(const juce::MouseEvent &e) override { juce::TableHeaderComponent::mouseExit(e); }

private:
    HierarchicalTableListBox *owner;
};

// Row, section and selected state are fixed at construction and have no setters, so a header that
// no longer matches its row has to be replaced, not updated.
class HTLBSectionHeaderComponent : public juce::Component {
public:
    HTLBSectionHeaderComponent(int row, HierarchicalTableListBox *owner, HierarchicalTableListBoxModel *model,
                               void *section, bool selected);
    void resized() override;
    void paint(juce::Graphics &) override;
    void mouseDown(const juce::MouseEvent &) override;
    void mouseDoubleClick(const juce::MouseEvent &) override;

    int getRow() const noexcept { return row; }
    void *getSection() const noexcept { return section; }
    int getMoreOrLessStartX() const noexcept { return moreOrLessStartX; }

private:
    void toggleOpen();
    int row;
    HierarchicalTableListBox *owner;
    HierarchicalTableListBoxModel *model;
    void *section;
    bool selected;
    bool resizing = false;
    int moreOrLessStartX = 0;
};

// As its own toolkit model, the table receives callbacks with plain row numbers, while hmodel
// expects a section and a row in it. rowToSectionAndRow and sectionAndRowToRow convert between the
// two.
class HierarchicalTableListBox : public juce::TableListBox, public juce::TableListBoxModel {
public:
    HierarchicalTableListBox(const juce::String &name, HierarchicalTableListBoxModel *model);
    ~HierarchicalTableListBox() override;

    HierarchicalTableListBoxModel *getTableModel() const noexcept { return hmodel; }

    // Check isHeader before treating the result as an item. In the other direction 0 is also an
    // ordinary row number, so that result alone does not reveal an unknown section.
    void rowToSectionAndRow(int row, void *&section, int &rowInSection, bool &isHeader) const;
    // -1 for a row of a closed section, 0 when the section is not found.
    void sectionAndRowToRow(void *section, int rowInSection, int &row) const;

    // columnId comes before row here and in getSectionCellPosition, while the model's cell calls
    // take row first. Both are ints, so the compiler does not notice a swap.
    juce::Component *getSectionCellComponent(void *section, int columnId, int row) const;
    juce::Rectangle<int> getSectionCellPosition(void *section, int columnId, int row, bool relativeToTopLeft) const;
    juce::Component *getSectionRowComponent(void *section, int row) const;
    void scrollToEnsureSectionRowIsOnscreen(void *section, int row);
    void selectRowInSection(void *section, int row, bool dontScroll, bool deselectOthersFirst);
    void flipRowSelectionInSection(void *section, int row);
    bool isRowSelectedInSection(void *section, int row) const;
    void reportRowInSection(void *, int) {}
    // Only one section pointer comes back, so the set can speak for the rows of one section. The
    // result is a reference: copy it if it must survive later calls.
    const juce::SparseSet<int> &transformRows(const juce::SparseSet<int> &rows, void *&section);
    void getSelectedRowsAndSection(juce::SparseSet<int> &rows, void *&section);

    void selectNext();
    void selectPrevious();

    // Toolkit overrides.
    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    bool keyPressed(const juce::KeyPress &) override;
    // The toolkit keeps the last count until updateContent is called, so opening, closing or
    // shortening a section needs that call, or the list goes on working with the old count.
    int getNumRows() override;
    // The row is a toolkit row, headers included, and -1 when nothing is selected, so test it
    // before converting.
    void selectedRowsChanged(int lastRowSelected) override;
    void deleteKeyPressed(int lastRowSelected) override;
    void returnKeyPressed(int lastRowSelected) override;
    void backgroundClicked(const juce::MouseEvent &) override;
    void paintRowBackground(juce::Graphics &, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics &, int row, int columnId, int width, int height, bool selected) override;
    // existing may be null. The toolkit owns what is returned: hand existing back, or delete it
    // before returning another component or null, or it leaks.
    juce::Component *refreshComponentForCell(int row, int columnId, bool selected, juce::Component *existing) override;
    void cellClicked(int row, int columnId, const juce::MouseEvent &) override;
    void cellDoubleClicked(int row, int columnId, const juce::MouseEvent &) override;
    void sortOrderChanged(int columnId, bool forwards) override;
    // One width has to serve the whole column, though the model answers per section. The toolkit
    // leaves the column alone when the result is 0.
    int getColumnAutoSizeWidth(int columnId) override;
    juce::String getCellTooltip(int row, int columnId) override;
    // This and the other virtuals without override are additions the toolkit does not know, so it
    // never calls them by itself.
    virtual bool otherKeyPressed(const juce::KeyPress &, int lastRowSelected);
    virtual bool ignoreAllKeyPresses();
    virtual void mouseEnteredCell(int row, int columnId, const juce::MouseEvent &);
    virtual void mouseExitedCell(int row, int columnId, const juce::MouseEvent &);
    virtual void mouseMovedInCell(int row, int columnId, const juce::MouseEvent &);
    virtual void paintBackground(juce::Graphics &, int x, int y, int width, int height);
    // A void value or an empty string keeps the toolkit from starting a drag.
    juce::var getDragSourceDescription(const juce::SparseSet<int> &rows) override;
    juce::String getTooltip() override;

    // The visible column under an x of the header, 0 when none.
    int columnIdAtHeaderX(int x) const;

private:
    class CellTracker;
    void walk(bool forward);
    void forwardToBox(const juce::MouseEvent &, bool enter);
    // The box component the table is inside, or null.
    juce::Component *boxAbove() const;
    void cellPointer(int row, int columnId, const juce::MouseEvent &, bool enter);

    HierarchicalTableListBoxModel *hmodel;
    juce::SparseSet<int> transformed;
    // CellTracker is only declared in this header, and destroying the pointer needs the full type.
    // The destructor therefore has to be defined where that type is complete, not inline here.
    std::unique_ptr<CellTracker> tracker;

    JUCE_DECLARE_NON_COPYABLE(HierarchicalTableListBox)
};
