// A list whose rows are grouped into sections: each section has an optional
// header row with a disclosure triangle and a title, opens and closes, and can
// be shortened to a number of rows with a "Show More" / "Show Less" switch.
// Sections are the model's own pointers, compared by identity; the box maps
// the flat rows of its toolkit list box to (section, row in section, header)
// and back, asking the model each time. Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor::editor::lists {

// The spans of a model's sections: shared by the list and the table, whose
// models answer the same questions.
template <typename Model>
int section_shown_rows(Model &m, void *section) {
    if (!m.isSectionOpen(section)) return 0;
    const int n = m.getNumRowsForSection(section);
    const int d = m.getSectionDefaultShowingItemCount(section);
    return (d != 0 && !m.sectionShowsAll(section) && d < n) ? d : n;
}

template <typename Model>
int section_span(Model &m, void *section) {
    return (m.isSectionHeaderVisible(section) ? 1 : 0) + section_shown_rows(m, section);
}

template <typename Model>
int sectioned_row_count(Model &m) {
    int total = 0;
    const int sections = m.getNumSections();
    for (int i = 0; i < sections; ++i) total += section_span(m, m.getSectionAtIndex(i));
    return total;
}

template <typename Model>
void sectioned_row_to_section(Model &m, int row, void *&section, int &rowInSection, bool &isHeader) {
    section = nullptr;
    isHeader = false;
    int base = 0;
    const int sections = m.getNumSections();
    for (int i = 0; i < sections; ++i) {
        void *s = m.getSectionAtIndex(i);
        const int h = m.isSectionHeaderVisible(s) ? 1 : 0;
        const int span = h + section_shown_rows(m, s);
        if (row >= base && row < base + span) {
            section = s;
            isHeader = (h == 1 && row == base);
            rowInSection = row - base - h;
            return;
        }
        base += span;
    }
}

// A flat row's place: its section (null when none), its row there (-1 for
// the header) and whether it is the header.
struct section_row {
    void *section = nullptr;
    int row = 0;
    bool header = false;
};

template <typename Model>
section_row locate_row(Model *m, int row) {
    section_row at;
    if (m) sectioned_row_to_section(*m, row, at.section, at.row, at.header);
    return at;
}

// Folds a set of flat rows into rows of the section of its last range.
template <typename Model>
void sectioned_transform_rows(Model &m, const juce::SparseSet<int> &rows, void *&section,
                              juce::SparseSet<int> &out) {
    out.clear();
    section = nullptr;
    for (int i = 0; i < rows.getNumRanges(); ++i) {
        const auto range = rows.getRange(i);
        int inSection = 0;
        bool header = false;
        sectioned_row_to_section(m, range.getStart(), section, inSection, header);
        out.addRange({inSection, inSection + range.getLength()});
    }
}

// One step of the selection to the next (forward) or previous selectable
// row of a sectioned list: item rows and selectable headers. At the end (or
// the top) the walk stops, wraps once when the selection is circular, or,
// when the top is selectable, clears the selection and tells the model.
template <typename Model>
void sectioned_walk(Model &m, juce::ListBox &list, bool forward, bool circular, bool topSelectable) {
    const int start = list.getSelectedRow(0);
    const int n = sectioned_row_count(m);
    if (n == 0) return;
    bool wrapped = false;
    int cur = start;
    auto selectTop = [&] {
        list.deselectAllRows();
        m.topWasSelected();
    };
    for (;;) {
        if (forward) {
            if (++cur >= n) {
                if (!circular) return;
                if (topSelectable) return selectTop();
                if (wrapped) return;
                wrapped = true;
                cur = 0;
            }
        } else if (cur < 0) {
            if (!circular) return;
            cur = n - 1;
        } else {
            bool top = cur == 0;
            if (cur == 1) {
                void *first = m.getSectionAtIndex(0);
                top = m.isSectionHeaderVisible(first) && !m.sectionHeaderIsSelectable(first);
            }
            if (top) {
                if (topSelectable) return selectTop();
                if (!circular || wrapped) return;
                wrapped = true;
                cur = n - 1;
            } else {
                --cur;
            }
        }
        void *section = nullptr;
        int r = 0;
        bool header = false;
        sectioned_row_to_section(m, cur, section, r, header);
        if (section && (!header || m.sectionHeaderIsSelectable(section))) {
            list.selectRow(cur);
            return;
        }
        if (cur == start) return;
    }
}

}  // namespace qor::editor::lists

class HierarchicalListBoxModel {
public:
    virtual ~HierarchicalListBoxModel() = default;

    virtual int getNumSections() { return 0; }
    virtual void *getSectionAtIndex(int) { return nullptr; }
    virtual bool sectionHeaderIsSelectable(void *) { return false; }
    virtual bool isSectionOpen(void *) { return false; }
    virtual void sectionSetOpen(void *, bool) {}
    virtual bool sectionShowsAll(void *) { return false; }
    virtual void sectionSetShowsAll(void *, bool) {}
    virtual bool isSectionHeaderVisible(void *) { return false; }
    virtual void topWasSelected() {}
    virtual int getNumRowsForSection(void *) { return 0; }
    virtual bool sectionShowsMoreOrLess(void *section);
    virtual juce::String getSectionHeaderName(void *) { return {}; }
    virtual int getSectionDefaultShowingItemCount(void *) { return 20; }
    virtual juce::String getSectionHeaderShowMoreText(void *section);
    virtual bool getSectionHeaderShowItemCount(void *) { return true; }
    virtual juce::Image getSectionHeaderIcon(void *) { return {}; }
    virtual juce::Font getSectionHeaderFont(void *);
    virtual void getSectionItem(void *section, int row, juce::Image &icon, juce::Image *secondIcon,
                                juce::String &text, juce::String &detail);
    virtual juce::Font getSectionItemFont(void *, int);
    virtual void sectionOpeningChanged(void *) {}
    virtual void sectionShowingAllChanged(void *) {}
    virtual void sectionItemSelected(void *, int) {}
    virtual void sectionItemClicked(void *, int, const juce::MouseEvent &) {}
    virtual void sectionItemDoubleClicked(void *, int, const juce::MouseEvent &) {}
    virtual void sectionHeaderSelected(void *) {}
    virtual bool sectionHeaderClicked(void *, const juce::MouseEvent &) { return false; }
    virtual bool sectionHeaderDoubleClicked(void *, const juce::MouseEvent &) { return false; }
    virtual void selectedRowsChangedInSection(void *, int) {}
    virtual bool paintSectionRowItem(void *, int, juce::Graphics &, int, int, bool) { return false; }
    virtual bool paintSectionHeader(void *, juce::Graphics &, int, int, bool) { return false; }
    virtual void drawDisclosureTriangle(void *section, juce::Graphics &g, int width, int height, bool open,
                                        bool selected, bool spare);
    virtual void drawMoreOrLess(void *section, juce::Graphics &g, int width, int height);
    virtual juce::Component *refreshComponentForSectionRow(void *, int, bool, juce::Component *existing) {
        delete existing;
        return nullptr;
    }
    virtual juce::Colour getSectionHeaderBackgroundColour(void *, bool) { return juce::Colour(211, 211, 211); }
    virtual juce::Colour getSectionHeaderTextColour(void *, bool) { return juce::Colour(85, 85, 85); }
    virtual juce::Colour getSectionItemTextColour(void *, int, bool) { return juce::Colours::black; }
    virtual juce::Colour getSectionItemBackgroundColour(void *, int row, bool selected);
    virtual int getRowHeight() { return 20; }
    virtual bool otherKeyPressed(const juce::KeyPress &, int) { return false; }
    virtual void deleteKeyPressed(void *, int) {}
    virtual void returnKeyPressed(void *, int) {}
    virtual bool getSelectionIsCircular() { return true; }
    virtual bool getTopIsSelectable() { return false; }
    virtual juce::String getSectionDragSourceDescription(void *, const juce::SparseSet<int> &) { return {}; }
    virtual void paintBackground(juce::Graphics &, int, int, int, int) {}
};

class HierarchicalListBox : public juce::ListBoxModel {
public:
    HierarchicalListBox(const juce::String &name, HierarchicalListBoxModel *model);
    ~HierarchicalListBox() override;

    virtual HierarchicalListBoxModel *getModel() const { return model; }
    virtual bool otherKeyPressed(const juce::KeyPress &key, int lastSelectedRow);
    virtual void selectNext();
    virtual void selectPrevious();

    void rowToSectionAndRow(int row, void *&section, int &rowInSection, bool &isHeader) const;
    void sectionAndRowToRow(void *section, int rowInSection, int &row) const;
    void setHeaderOpen(void *section, bool open);
    void scrollToSectionHeader(void *section);
    // The rows folded into the rows of one section; the set is this box's own
    // and is replaced by its next call.
    const juce::SparseSet<int> &transformRows(const juce::SparseSet<int> &rows, void *&section);

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics &, int width, int height, bool selected) override;
    juce::Component *refreshComponentForRow(int row, bool selected, juce::Component *existing) override;
    void listBoxItemClicked(int row, const juce::MouseEvent &) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent &) override;
    void selectedRowsChanged(int lastSelectedRow) override;
    void deleteKeyPressed(int lastSelectedRow) override;
    void returnKeyPressed(int lastSelectedRow) override;
    juce::var getDragSourceDescription(const juce::SparseSet<int> &rows) override;

    juce::ListBox listBox;

private:
    void walk(bool forward);
    qor::editor::lists::section_row locate(int row) const;
    void toggleOpen(HierarchicalListBoxModel &, void *section);
    HierarchicalListBoxModel *model;
    juce::SparseSet<int> transformed;

    JUCE_DECLARE_NON_COPYABLE(HierarchicalListBox)
};
