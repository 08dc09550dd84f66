// The list widgets beside the toolkit's own lists, on a virtual display of the
// program's own, pinned to one processor:
//  - the variable-height list (rows of 1 to 5 lines) beside a toolkit ListBox
//    of fixed-height rows with the same row count, at 1,000, 10,000 and
//    100,000 rows: a scroll from top to bottom in 100 steps, each step
//    painted into an image (median per step); a jump to the last row (End);
//    selecting to the end with Shift-End; updateContent after appending
//    1,000 rows;
//  - the sectioned table with 100 sections of 1,000 rows beside a toolkit
//    TableListBox of 100,000 rows: the same scroll in 100 painted steps.
// Medians over the rounds.
//
//   list_widgets_compare [rounds] [--cpu N]
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "child_process.h"
#include "editor/lists/hierarchical_table_list_box.h"
#include "editor/lists/irregular_list_box.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "virtual_display.h"

#undef KeyPress
#undef KeyRelease

namespace {

// Monotonic time, so a change of the system clock during a run can't distort a span; callers use
// only the difference of two readings.
double now_ms() { return qor::bench::clock_ms(CLOCK_MONOTONIC); }

// Takes its vector by value, so the sort leaves the caller's samples in their order. For an even
// count it returns the upper of the two middle values: of 4 samples, the third smallest. No
// samples give 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Shared by both list models, so a painted row costs the same drawing on either side. The text box
// is at most 22 pixels high: a taller row keeps its number in the top 22 pixels and only its
// background fill grows.
void paint_rows(juce::Graphics &g, int row, int width, int height, bool selected) {
    g.fillAll(selected ? juce::Colours::lightblue : (row % 2 ? juce::Colours::white : juce::Colours::whitesmoke));
    g.setColour(juce::Colours::black);
    g.drawText(juce::String(row), 4, 0, width - 8, std::min(height, 22), juce::Justification::centredLeft);
}

// The length of `lines` is the row count, so pushing entries adds rows; the list has to be told
// with updateContent afterwards.
struct LinesModel final : juce::IrregularListBoxModel {
    std::vector<int> lines;
    int getNumRows() override { return static_cast<int>(lines.size()); }
    int getLinesForRow(int row) override {
        // A row outside the vector counts as one line instead of reading past its end.
        return row >= 0 && row < getNumRows() ? lines[static_cast<size_t>(row)] : 1;
    }
    void paintListBoxItem(int row, juce::Graphics &g, int w, int h, bool selected) override {
        if (row >= 0) paint_rows(g, row, w, h, selected);
    }
};

// The row count is the whole model, so appending rows is a single addition and the append figure
// holds almost no model cost.
struct FixedModel final : juce::ListBoxModel {
    int rows = 0;
    int getNumRows() override { return rows; }
    void paintListBoxItem(int row, juce::Graphics &g, int w, int h, bool selected) override {
        paint_rows(g, row, w, h, selected);
    }
};

struct PlainTableModel final : juce::TableListBoxModel {
    int rows = 0;
    int getNumRows() override { return rows; }
    void paintRowBackground(juce::Graphics &g, int row, int, int, bool selected) override {
        g.fillAll(selected ? juce::Colours::lightblue : (row % 2 ? juce::Colours::white : juce::Colours::whitesmoke));
    }
    // `column` is the column id given in add_columns, 1 to 4, not a position from 0. The largest
    // product, 99,999 * 4, fits easily in an int.
    void paintCell(juce::Graphics &g, int row, int column, int w, int h, bool) override {
        g.setColour(juce::Colours::black);
        g.drawText(juce::String(row * column), 2, 0, w - 4, h, juce::Justification::centredLeft);
    }
};

// Each section is open and shows all its items, so the full row count takes part in the scroll.
// The section pointers point into `sections`: resizing that vector while a table uses the model
// would leave them dangling.
struct Sectioned final : HierarchicalTableListBoxModel {
    std::vector<int> sections;  // their row counts; the pointers are their addresses
    int getNumSections() override { return static_cast<int>(sections.size()); }
    // The index isn't checked, so it must lie between 0 and getNumSections() - 1.
    void *getSectionAtIndex(int i) override { return &sections[static_cast<size_t>(i)]; }
    bool isSectionOpen(void *) override { return true; }
    void sectionSetOpen(void *, bool) override {}
    bool sectionShowsAll(void *) override { return true; }
    bool isSectionHeaderVisible(void *) override { return true; }
    bool sectionHeaderDrawsGradient(void *) override { return false; }
    // The pointer is the one handed out by getSectionAtIndex, so casting it back to int gives that
    // section's row count.
    int getNumRowsForSection(void *s) override { return *static_cast<int *>(s); }
    juce::String getSectionHeaderName(void *) override { return "section"; }
    int getSectionDefaultShowingItemCount(void *) override { return 0; }
    juce::Image getSectionHeaderIcon(void *) override { return {}; }
    juce::Font getSectionHeaderFont(void *) override { return juce::Font(15.0f); }
    void paintSectionCell(juce::Graphics &g, void *, int row, int column, int w, int h, bool) override {
        g.setColour(juce::Colours::black);
        g.drawText(juce::String(row * column), 2, 0, w - 4, h, juce::Justification::centredLeft);
    }
    void paintSectionRowBackground(juce::Graphics &g, void *, int row, int, int, bool selected) override {
        g.fillAll(selected ? juce::Colours::lightblue : (row % 2 ? juce::Colours::white : juce::Colours::whitesmoke));
    }
    // Takes ownership of the component passed in, deletes it (null is harmless) and returns none,
    // so cells show only what the paint methods draw, as in the plain table.
    juce::Component *refreshComponentForSectionCell(void *, int, int, bool, juce::Component *existing) override {
        delete existing;
        return nullptr;
    }
    void sectionCellClicked(void *, int, int, const juce::MouseEvent &) override {}
    void sectionCellDoubleClicked(void *, int, int, const juce::MouseEvent &) override {}
    void backgroundClicked(const juce::MouseEvent &) override {}
    void sortOrderChanged(int, bool) override {}
    juce::String getSectionCellTooltip(void *, int, int) override { return {}; }
    juce::String getBackgroundTooltip() override { return {}; }
    juce::String getSectionDragSourceDescription(void *, const juce::SparseSet<int> &) override { return {}; }
    void mouseEnteredSectionCell(void *, int, int, const juce::MouseEvent &) override {}
    void mouseExitedSectionCell(void *, int, int, const juce::MouseEvent &) override {}
    void mouseMovedInSectionCell(void *, int, int, const juce::MouseEvent &) override {}
    void paintBackground(juce::Graphics &, int, int, int, int) override {}
    void returnKeyPressedInSection(void *, int) override {}
    void deleteKeyPressedInSection(void *, int) override {}
    bool otherKeyPressedInSection(const juce::KeyPress &, void *, int) override { return false; }
    bool keyPressedWhenNothingSelected(const juce::KeyPress &) override { return false; }
    bool ignoreAllKeyPresses() override { return false; }
    juce::Colour getSectionHeaderBackgroundColour(void *, bool) override { return juce::Colours::lightgrey; }
    juce::Colour getSectionHeaderTextColour(void *, bool) override { return juce::Colours::darkgrey; }
    juce::Colour getSectionItemBackgroundColour(void *, int, bool) override { return juce::Colours::white; }
    void getSectionHeaderOutline(bool &, bool &) override {}
    juce::Colour getSectionHeaderOutlineColour(void *, bool) override { return juce::Colours::black; }
    void selectedRowsChangedInSection(void *, int) override {}
    void allRowsUnselected() override {}
    int getColumnAutoSizeWidthForSection(void *, int) override { return 80; }
};

// The median time of one step of a scroll from top to bottom in 100 steps,
// each step painted into an image.
double scroll_steps(juce::Component &list, juce::Viewport &viewport) {
    // The distance the view can travel, 0 when the content fits. For 1,000 rows of 22 pixels in a
    // 600-pixel view it is 22,000 - 600 = 21,400, or 214 pixels a step. `range * i` below is int
    // arithmetic, so content may be about 21 million pixels high before it overflows.
    const int range = std::max(0, viewport.getViewedComponent()->getHeight() - viewport.getViewHeight());
    std::vector<double> steps;
    // One image serves all the steps and is made before the clock starts, so its allocation isn't
    // part of any sample.
    juce::Image image(juce::Image::ARGB, list.getWidth(), list.getHeight(), true);
    // Both ends are included, which gives 101 samples; the first paints at position 0, where the
    // view may not have to move.
    for (int i = 0; i <= 100; ++i) {
        const double start = now_ms();
        // Multiplying before dividing keeps the rounding from adding up, and step 100 lands
        // exactly on `range`.
        viewport.setViewPosition(0, range * i / 100);
        juce::Graphics g(image);
        // Paints the list and its children at once, inside the timed span; waiting for a repaint
        // would need the message loop, which doesn't run here.
        list.paintEntireComponent(g, false);
        steps.push_back(now_ms() - start);
    }
    return median(steps);
}

// The ids start at 1 because the toolkit doesn't accept 0 as a column id. Four columns of 100
// pixels add up to the 400-pixel width both tables are given.
void add_columns(juce::TableHeaderComponent &header) {
    for (int id = 1; id <= 4; ++id) header.addColumn("column " + juce::String(id), id, 100);
}

// All in milliseconds; `scroll` is already a median over the steps, the other three are single
// timings.
struct figures {
    double scroll = 0, end = 0, shiftEnd = 0, append = 0;
};

// The four figures of one list: its scroll, End and Shift-End from row 0, and
// updateContent after `append` added 1,000 rows to its model.
template <typename Box>
figures measure(Box &box, const std::function<void()> &append) {
    // Without multiple selection Shift-End would select just one row, and the shiftEnd figure
    // would measure the same work as End.
    box.setMultipleSelectionEnabled(true);
    box.setBounds(0, 0, 400, 600);
    box.updateContent();
    figures f;
    f.scroll = scroll_steps(box, *box.getViewport());
    // Done before the clock starts, so the End timing begins with row 0 selected and leaves out
    // the way back from the bottom, where the scroll ended.
    box.selectRow(0);
    double start = now_ms();
    // The handler is called directly: the time covers its work on selection and position, without
    // event delivery or a paint into the image.
    box.keyPressed(juce::KeyPress(juce::KeyPress::endKey));
    f.end = now_ms() - start;
    // End has moved the selection to the last row; it must start at row 0 again, or Shift-End
    // would have no range to extend over.
    box.selectRow(0);
    start = now_ms();
    box.keyPressed(juce::KeyPress(juce::KeyPress::endKey, juce::ModifierKeys::shiftModifier, 0));
    f.shiftEnd = now_ms() - start;
    // The model grows outside the timed span, so only the list's own reaction is measured. The
    // selection made by Shift-End is still in place at this point.
    append();
    start = now_ms();
    box.updateContent();
    f.append = now_ms() - start;
    return f;
}

figures irregular(int rows) {
    LinesModel model;
    // Spreads the heights evenly without random numbers: rows 0 to 4 get 1, 3, 5, 2 and 4 lines,
    // then the pattern repeats, an average of 3 lines a row.
    for (int i = 0; i < rows; ++i) model.lines.push_back(1 + (i * 7) % 5);
    // The box keeps a pointer to the model, so the model is declared first and destroyed last. The
    // same order holds in the other functions that build a list or table.
    juce::IrregularListBox box("list", &model);
    return measure(box, [&model] {
        for (int i = 0; i < 1000; ++i) model.lines.push_back(1 + i % 5);
    });
}

figures fixed(int rows) {
    FixedModel model;
    model.rows = rows;
    juce::ListBox box("list", &model);
    // The same 22 pixels as the text limit in paint_rows, so a fixed row's text box fills its
    // height.
    box.setRowHeight(22);
    return measure(box, [&model] { model.rows += 1000; });
}

// Builds a new table on each call, so no scroll position or cached row carries over between
// rounds; only the scroll is timed, not the construction.
double plain_table() {
    PlainTableModel model;
    model.rows = 100000;
    juce::TableListBox table("table", &model);
    add_columns(table.getHeader());
    table.setBounds(0, 0, 400, 600);
    table.updateContent();
    return scroll_steps(table, *table.getViewport());
}

double sectioned_table() {
    Sectioned model;
    // Filled before the table exists and not resized afterwards, which keeps the section addresses
    // valid. 100 * 1,000 matches the plain table's 100,000 rows; the visible section headers come
    // on top of that.
    model.sections.assign(100, 1000);
    HierarchicalTableListBox table("table", &model);
    add_columns(table.getHeader());
    table.setBounds(0, 0, 400, 600);
    table.updateContent();
    return scroll_steps(table, *table.getViewport());
}

}  // namespace

int main(int argc, char **argv) {
    struct {
        int count = 5;
        int cpu = -1;
    } options;
    // Any argument other than `--cpu` with a value is read as the round count; text that isn't a
    // number, or a count below 1, becomes 1.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cpu") == 0 && i + 1 < argc)
            options.cpu = std::atoi(argv[++i]);
        else
            options.count = std::max(1, std::atoi(argv[i]));
    }
    // Has to outlive the toolkit, which connects to this display.
    qor::test::virtual_display display("1280x1024x24");
    if (display.name().empty()) {
        std::fprintf(stderr, "no virtual display\n");
        return 1;
    }
    // Must be set before the toolkit starts, since it reads DISPLAY when it connects. The final 1
    // replaces the user's own display.
    setenv("DISPLAY", display.name().c_str(), 1);
    qor::bench::run_on_cpu(qor::bench::chosen_cpu(options.cpu));
    // The final 0 keeps a value already in the environment, so logging can still be turned on from
    // outside.
    setenv("QOR_LOGGING", "disabled", 0);
    qor_early_startup(QOR_TARGET_EDITOR);
    qor_startup();
    std::optional<juce::ScopedJuceInitialiser_GUI> toolkit;
    toolkit.emplace();

    std::printf("%-10s %-16s %12s %12s %12s %12s\n", "rows", "list", "scroll step", "End", "Shift-End",
                "append 1000");
    for (int rows : {1000, 10000, 100000}) {
        std::vector<figures> ours, theirs;
        // The two lists take turns within each round, so a slow drift of the machine affects both
        // about equally.
        for (int r = 0; r < options.count; ++r) {
            ours.push_back(irregular(rows));
            theirs.push_back(fixed(rows));
        }
        // Each column gets its own median, so the four numbers on one printed line may come from
        // different rounds.
        auto show = [rows](const char *name, const std::vector<figures> &v) {
            std::vector<double> a, b, c, d;
            for (const figures &f : v) {
                a.push_back(f.scroll);
                b.push_back(f.end);
                c.push_back(f.shiftEnd);
                d.push_back(f.append);
            }
            std::printf("%-10d %-16s %9.3f ms %9.3f ms %9.3f ms %9.3f ms\n", rows, name, median(a), median(b),
                        median(c), median(d));
        };
        show("variable-height", ours);
        show("fixed ListBox", theirs);
    }
    std::vector<double> plain, sectioned;
    for (int r = 0; r < options.count; ++r) {
        plain.push_back(plain_table());
        sectioned.push_back(sectioned_table());
    }
    std::printf("\n100,000 table rows, scroll step: TableListBox %.3f ms, sectioned (100 x 1,000) %.3f ms\n",
                median(plain), median(sectioned));
    // Shuts the toolkit down here, while the display it is connected to still exists.
    toolkit.reset();
    return 0;
}
