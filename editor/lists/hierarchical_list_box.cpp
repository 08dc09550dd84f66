/*
 * Presents a model's sections as one flat toolkit list and turns the toolkit's row callbacks into
 * calls about a section and a row in it. The callbacks map their flat row through locate, which
 * asks the model afresh, so no row map is kept that could go stale. The model may take over the
 * drawing of a row or a click on a header before the defaults here run. A change to what is open
 * or shown has to be followed by updateContent and repaint on the list box, because the number of
 * flat rows changes with it.
 */
#include "editor/lists/hierarchical_list_box.h"

#include "app/widgets/widget_services.h"
#include "qor/qor.h"

namespace {

juce::Font interface_font(float size, int style) { return qor::app::named_font(nullptr, size, style); }

}  // namespace

// --- Model defaults ------------------------------------------------------------------------------

bool HierarchicalListBoxModel::sectionShowsMoreOrLess(void *section) {
    // A default count of 0 means no limit, so no switch. With a limit of 20, a section of 20 rows
    // has no switch and one of 21 has.
    const int d = getSectionDefaultShowingItemCount(section);
    return d != 0 && getNumRowsForSection(section) > d;
}

juce::String HierarchicalListBoxModel::getSectionHeaderShowMoreText(void *section) {
    return juce::String::fromUTF8(str_tr(sectionShowsAll(section) ? "Show Less" : "Show More"));
}

juce::Font HierarchicalListBoxModel::getSectionHeaderFont(void *) { return interface_font(13.0f, juce::Font::bold); }

juce::Font HierarchicalListBoxModel::getSectionItemFont(void *, int) { return interface_font(13.0f, juce::Font::plain); }

void HierarchicalListBoxModel::getSectionItem(void *, int, juce::Image &icon, juce::Image *, juce::String &text,
                                              juce::String &detail) {
    // The second icon is left alone: it is a pointer that paintListBoxItem passes as null, so an
    // override must check it before writing.
    icon = juce::Image();
    text.clear();
    detail.clear();
}

juce::Colour HierarchicalListBoxModel::getSectionItemBackgroundColour(void *, int row, bool selected) {
    if (selected) return juce::Colour(173, 216, 230);
    // The row counts within its section, so the stripes start again with the grey one below each
    // header.
    return (row % 2 != 0) ? juce::Colours::white : juce::Colour(245, 245, 245);
}

void HierarchicalListBoxModel::drawDisclosureTriangle(void *section, juce::Graphics &g, int, int height, bool open,
                                                      bool selected, bool) {
    // With a height of 20 the centre is 10: open gives a triangle pointing down from y 6 to 14,
    // closed one pointing right from y 5.5 to 14.5.
    const float cy = static_cast<float>(height) / 2.0f;
    juce::Path p;
    if (open)
        p.addTriangle(9.0f, cy - 4.0f, 13.5f, cy + 4.0f, 18.0f, cy - 4.0f);
    else
        p.addTriangle(10.0f, cy - 4.5f, 17.0f, cy, 10.0f, cy + 4.5f);
    g.setColour(getSectionHeaderTextColour(section, selected));
    g.fillPath(p);
}

void HierarchicalListBoxModel::drawMoreOrLess(void *section, juce::Graphics &g, int width, int height) {
    const juce::String text = getSectionHeaderShowMoreText(section);
    // Measured in the font already set on the graphics context, which paintListBoxItem also uses
    // to decide whether the text fits. A text 60 wide in a row of 200 starts at 135 and ends 5
    // short of the edge.
    const int w = g.getCurrentFont().getStringWidth(text);
    g.drawText(text, width - 5 - w, 0, w + 5, height, juce::Justification::centredLeft, true);
}

// --- The box -------------------------------------------------------------------------------------

HierarchicalListBox::HierarchicalListBox(const juce::String &name, HierarchicalListBoxModel *m)
    : listBox(name, this), model(m) {
    if (model) listBox.setRowHeight(model->getRowHeight());
}

// The list box holds this object as its model, so it is detached before the members are destroyed.
HierarchicalListBox::~HierarchicalListBox() { listBox.setModel(nullptr); }

void HierarchicalListBox::rowToSectionAndRow(int row, void *&section, int &rowInSection, bool &isHeader) const {
    // rowInSection is not reset here: when no section holds the row it keeps the caller's value.
    section = nullptr;
    isHeader = false;
    if (auto *m = getModel()) qor::editor::lists::sectioned_row_to_section(*m, row, section, rowInSection, isHeader);
}

void HierarchicalListBox::sectionAndRowToRow(void *section, int rowInSection, int &row) const {
    row = 0;
    auto *m = getModel();
    if (!m) return;
    int base = 0;
    const int sections = m->getNumSections();
    for (int i = 0; i < sections; ++i) {
        void *s = m->getSectionAtIndex(i);
        const int h = m->isSectionHeaderVisible(s) ? 1 : 0;
        if (s == section) {
            // A rowInSection of -1 gives the header's own row. If the first section has a header
            // and 3 shown rows, row 2 of a second one with a header is 4 + 1 + 2 = 7. An unknown
            // section leaves row at 0, and neither the range nor the open state is checked.
            row = base + h + rowInSection;
            return;
        }
        base += qor::editor::lists::section_span(*m, s);
    }
}

int HierarchicalListBox::getNumRows() {
    auto *m = getModel();
    return m ? qor::editor::lists::sectioned_row_count(*m) : 0;
}

void HierarchicalListBox::paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool selected) {
    auto *m = getModel();
    if (!m) return;
    const auto [section, r, header] = locate(row);
    // The toolkit may ask to paint rows past the last one to fill the view; those have no section
    // and stay blank.
    if (!section) return;
    if (header) {
        if (m->paintSectionHeader(section, g, width, height, selected)) return;
        // Only a selectable header gets the selected background, while the text and triangle
        // colours are asked for with the plain selection state.
        g.fillAll(m->getSectionHeaderBackgroundColour(section, selected && m->sectionHeaderIsSelectable(section)));
        const bool open = m->isSectionOpen(section);
        m->drawDisclosureTriangle(section, g, width, height, open, selected, false);
        g.setFont(m->getSectionHeaderFont(section));
        g.setColour(m->getSectionHeaderTextColour(section, selected));
        juce::String title = m->getSectionHeaderName(section);
        if (m->getSectionHeaderShowItemCount(section))
            title << " (" << m->getNumRowsForSection(section) << ")";
        g.drawText(title, 26, 0, width - 26, height, juce::Justification::centredLeft, true);
        if (open && m->sectionShowsMoreOrLess(section)) {
            const juce::Font font = g.getCurrentFont();
            const int moreWidth = font.getStringWidth(m->getSectionHeaderShowMoreText(section));
            // The switch is dropped rather than drawn over the title: in a row of 200 with a title
            // of 100 it must be narrower than 74.
            if (moreWidth < width - 26 - font.getStringWidth(title)) m->drawMoreOrLess(section, g, width, height);
        }
        return;
    }
    if (m->paintSectionRowItem(section, r, g, width, height, selected)) return;
    g.fillAll(m->getSectionItemBackgroundColour(section, r, selected));
    const juce::Font font = m->getSectionItemFont(section, r);
    g.setColour(m->getSectionItemTextColour(section, r, selected));
    juce::Image icon;
    juce::String text, detail;
    m->getSectionItem(section, r, icon, nullptr, text, detail);
    if (icon.isValid()) g.drawImageAt(icon, 16, 4);
    const juce::Font bold = font.boldened();
    g.setFont(bold);
    g.drawText(text, 36, 0, width - 36, height, juce::Justification::centredLeft, true);
    if (detail.isNotEmpty()) {
        // The detail follows the text directly, so the offset is measured in the bold font the
        // text was drawn with; the leading space makes the gap.
        const int x = 36 + bold.getStringWidth(text);
        g.setFont(font);
        g.drawText(" " + detail, x, 0, width - x, height, juce::Justification::centredLeft, true);
    }
}

juce::Component *HierarchicalListBox::refreshComponentForRow(int row, bool selected, juce::Component *existing) {
    const auto [section, r, header] = locate(row);
    auto *m = getModel();
    // Ownership of the existing component passes to the model, which must return it or delete it,
    // as its default does.
    if (section && !header && m) return m->refreshComponentForSectionRow(section, r, selected, existing);
    // Headers and unmapped rows show no component of the model's.
    delete existing;
    return nullptr;
}

void HierarchicalListBox::listBoxItemClicked(int row, const juce::MouseEvent &e) {
    const auto [section, r, header] = locate(row);
    auto *m = getModel();
    if (!section || !m) return;
    if (!header) {
        m->sectionItemClicked(section, r, e);
        return;
    }
    if (m->sectionHeaderClicked(section, e)) return;
    // The left 18 pixels work the triangle; when the section has a switch, the whole rest of the
    // header works it. Other clicks change nothing and skip the refresh.
    if (e.x <= 17) {
        toggleOpen(*m, section);
    } else if (m->sectionShowsMoreOrLess(section)) {
        m->sectionSetShowsAll(section, !m->sectionShowsAll(section));
        m->sectionShowingAllChanged(section);
    } else {
        return;
    }
    listBox.updateContent();
    listBox.repaint();
}

void HierarchicalListBox::listBoxItemDoubleClicked(int row, const juce::MouseEvent &e) {
    const auto [section, r, header] = locate(row);
    auto *m = getModel();
    if (!section || !m) return;
    if (!header) {
        m->sectionItemDoubleClicked(section, r, e);
        return;
    }
    toggleOpen(*m, section);
    listBox.updateContent();
    listBox.repaint();
}

void HierarchicalListBox::toggleOpen(HierarchicalListBoxModel &m, void *section) {
    // The state is set before the notice, so a model that reads it in sectionOpeningChanged sees
    // the new value.
    m.sectionSetOpen(section, !m.isSectionOpen(section));
    m.sectionOpeningChanged(section);
}

qor::editor::lists::section_row HierarchicalListBox::locate(int row) const {
    return qor::editor::lists::locate_row(getModel(), row);
}

void HierarchicalListBox::setHeaderOpen(void *section, bool open) {
    if (auto *m = getModel()) {
        // The model is notified even when the section already was in the requested state.
        m->sectionSetOpen(section, open);
        m->sectionOpeningChanged(section);
    }
    listBox.updateContent();
    listBox.repaint();
}

void HierarchicalListBox::selectedRowsChanged(int lastSelectedRow) {
    const auto [section, r, header] = locate(lastSelectedRow);
    // An empty selection arrives as row -1, which maps to no section, so the model is not told. A
    // section found implies a model, hence no check.
    if (section && !header) getModel()->selectedRowsChangedInSection(section, r);
}

void HierarchicalListBox::deleteKeyPressed(int lastSelectedRow) {
    const auto [section, r, header] = locate(lastSelectedRow);
    // Unlike a selection change, this reaches the model for headers too, with row -1, and with a
    // null section and row 0 when nothing is selected.
    if (auto *m = getModel()) m->deleteKeyPressed(section, r);
}

void HierarchicalListBox::returnKeyPressed(int lastSelectedRow) {
    const auto [section, r, header] = locate(lastSelectedRow);
    if (auto *m = getModel()) m->returnKeyPressed(section, r);
}

bool HierarchicalListBox::otherKeyPressed(const juce::KeyPress &key, int lastSelectedRow) {
    if (key.getKeyCode() == juce::KeyPress::upKey) {
        selectPrevious();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::downKey) {
        selectNext();
        return true;
    }
    auto *m = getModel();
    // The model gets the flat row here, not a section and a row in it.
    return m && m->otherKeyPressed(key, lastSelectedRow);
}

void HierarchicalListBox::selectNext() { walk(true); }
void HierarchicalListBox::selectPrevious() { walk(false); }

void HierarchicalListBox::walk(bool forward) {
    if (auto *m = getModel())
        qor::editor::lists::sectioned_walk(*m, listBox, forward, m->getSelectionIsCircular(), m->getTopIsSelectable());
}

void HierarchicalListBox::scrollToSectionHeader(void *section) {
    const int total = getNumRows();
    const int visible = listBox.getNumRowsOnScreen();
    if (total - visible <= 0) {
        listBox.setVerticalPosition(0.0);
        return;
    }
    auto *m = getModel();
    const int h = (m && m->isSectionHeaderVisible(section)) ? 1 : 0;
    int row = 0;
    // Passing -h cancels the header row that sectionAndRowToRow adds, which gives the section's
    // first flat row with or without a header.
    sectionAndRowToRow(section, -h, row);
    // The toolkit takes a share of the scrollable range: row 20 of 50 with 10 visible is 20 / 40 =
    // 0.5, which puts that row at the top.
    listBox.setVerticalPosition(static_cast<double>(row) / static_cast<double>(total - visible));
}

const juce::SparseSet<int> &HierarchicalListBox::transformRows(const juce::SparseSet<int> &rows, void *&section) {
    section = nullptr;
    transformed.clear();
    if (auto *m = getModel()) qor::editor::lists::sectioned_transform_rows(*m, rows, section, transformed);
    return transformed;
}

juce::var HierarchicalListBox::getDragSourceDescription(const juce::SparseSet<int> &rows) {
    void *section = nullptr;
    // Copied because transformRows returns this box's own set, which the model would overwrite by
    // calling it again while it builds the description.
    const juce::SparseSet<int> copy = transformRows(rows, section);
    auto *m = getModel();
    return m ? juce::var(m->getSectionDragSourceDescription(section, copy)) : juce::var();
}
