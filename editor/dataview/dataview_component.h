// The on-screen view of a data view in one patcher view: a sectioned table
// whose header mirrors the data view's columns, which follows every model
// notification, paints rows and cells from the client's answers, reports
// clicks, keys and hovering, and places cell components (check box, slider,
// menu) in the cells that ask for one. Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "editor/dataview/dataview.h"
#include "editor/dataview/kept_text.h"
#include "editor/lists/hierarchical_table_list_box.h"

class DataViewComponent;
namespace qor::app {
class CheckBoxToggleButton;
class MyBubbleMessageComponent;
}

// The base of every cell component: its cell, its row and the relay of the
// pointer entering and leaving it (children included) to the view.
class DataTableComponent : public juce::Component {
public:
    DataTableComponent(DataViewComponent *owner, long options, symbol *extra);
    ~DataTableComponent() override;

    virtual void initialize() {}
    virtual void setState() = 0;
    virtual void notifyClicked(const juce::ModifierKeys &mods);
    virtual void notifyDrag() {}
    virtual void notifyContextualClicked();
    virtual bool returnKeyPressed() { return false; }
    virtual void setRowRef(void *r) { row = r; }
    virtual void *getRowRef() const { return row; }
    virtual void changeValue(const juce::String &) {}
    virtual void edit() {}
    virtual bool isEditing() const { return false; }
    virtual bool shouldNotPaint() const { return false; }
    virtual void ownerClosing(bool) {}

    void paint(juce::Graphics &) override;
    void resized() override {}
    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;

    void setCell(void *s, int r, int c) {
        section = s;
        rowIndex = r;
        columnId = c;
    }
    symbol *columnName() const;

    DataViewComponent *owner;
    void *section = nullptr;
    int rowIndex = -1;
    int columnId = -1;
    void *row = nullptr;
    long options;
    juce::uint32 created;
    symbol *extra;

private:
    class Relay;
    std::unique_ptr<Relay> relay;
};

// What the client answered for a text or menu cell its row paints: the text,
// its colour and style, and its indent.
struct cell_answers {
    juce::String text;
    juce::Colour colour;
    int style = 0;
    double indent = 0;
    bool ticked = false;  // a check box's value
};

class InfoButtonComponent;
class DataViewClickScreenComponent;
class TableHeaderCaptionTracker;

class DataViewComponent : public juce::Component,
                          public HierarchicalTableListBoxModel,
                          private juce::AsyncUpdater,
                          public juce::ComponentListener,
                          public juce::TableHeaderComponent::Listener,
                          public qor::editor::dataview::view_of_dataview {
public:
    explicit DataViewComponent(t_jdataview *dv);
    ~DataViewComponent() override;

    // Attaches to the patcher view (or to none, in a window of its own).
    void patchervis(object *pv);
    void patcherinvis();
    void addClickScreen(object *target);
    void removeClickScreen();

    // view_of_dataview
    void handle(t_jdataview *dv, symbol *what, void *arg) override;
    object *patcherview() const override { return pv; }
    std::vector<void *> selected_rows() const override;
    void select_row(void *row, bool deselect_others) override;
    void select_none() override;
    std::vector<void *> display_rows(t_jdv_section *s) const override;
    bool shows_row(t_jdv_section *s, t_atom_long index) const override;
    std::vector<void *> shown_rows() const override;
    // The list's rows (flat, section headers counted) that are in sight.
    juce::Range<int> onScreenRows() const;
    std::vector<t_jcolumn *> header_columns() const override;
    long header_width(t_jcolumn *col) const override;
    long sort_column_id() const override;
    bool scroll_values(bool horizontal, double *values4) const override;
    void set_scroll_values(bool horizontal, double start, double size) override;
    void set_scroll_visible(bool vertical, bool horizontal) override;
    void scroll_to_section(t_jdv_section *s) override;
    void scroll_to_cell(const t_celldesc &d) override;
    void released() override;
    void hold_refresh(bool hold) override;
    void obscuring() override;
    void repaint() override { juce::Component::repaint(); }
    bool cell_text_selected(bool check_focus_only) const override;
    void cell_text(cell_text_action action) override;

    // Model answers about sections.
    int getNumSections() override;
    void *getSectionAtIndex(int index) override;
    bool isSectionOpen(void *section) override;
    void sectionSetOpen(void *section, bool open) override;
    bool sectionShowsAll(void *) override { return true; }
    bool isSectionHeaderVisible(void *section) override;
    bool sectionHeaderDrawsGradient(void *) override;
    int getNumRowsForSection(void *section) override;
    juce::String getSectionHeaderName(void *section) override;
    int getSectionDefaultShowingItemCount(void *) override { return 0; }
    juce::Image getSectionHeaderIcon(void *) override { return {}; }
    juce::Font getSectionHeaderFont(void *) override;
    juce::Colour getSectionHeaderBackgroundColour(void *, bool) override;
    juce::Colour getSectionHeaderTextColour(void *, bool) override;
    juce::Colour getSectionItemBackgroundColour(void *section, int row, bool selected) override;
    void getSectionHeaderOutline(bool &top, bool &bottom) override;
    juce::Colour getSectionHeaderOutlineColour(void *, bool) override;
    int getRowHeight() override { return juce::roundToInt(rowHeight); }

    // Painting.
    void paint(juce::Graphics &) override;
    void paintOverChildren(juce::Graphics &) override;
    void paintSectionRowBackground(juce::Graphics &, void *section, int row, int width, int height,
                                   bool selected) override;
    void paintSectionCell(juce::Graphics &, void *section, int row, int columnId, int width, int height,
                          bool selected) override;
    // A cell as the client paints it or as its text: what a cell of no
    // component kind shows, and a cell component that paints its column's
    // own way.
    void paintClientCell(juce::Graphics &, void *section, int row, int columnId, int width, int height,
                         bool selected);
    void paintBackground(juce::Graphics &, int x, int y, int width, int height) override;
    // A cell's text; a cell component passes its kept layout, which is
    // laid out again only when the text or its place changes.
    void drawTextInCell(juce::Graphics &, juce::Colour colour, const juce::String &text, long style,
                        long justification, double x, double width, double height, bool infoShown,
                        KeptTextLayout *kept = nullptr);
    float getSectionCellTextWidth(void *section, int row, int columnId);
    juce::Rectangle<int> getSectionCellInfoButtonRect(void *section, int row, int columnId, int width, int height);

    // Input.
    juce::Component *refreshComponentForSectionCell(void *section, int row, int columnId, bool selected,
                                                    juce::Component *existing) override;
    void sectionCellClicked(void *section, int row, int columnId, const juce::MouseEvent &) override;
    void sectionCellDoubleClicked(void *section, int row, int columnId, const juce::MouseEvent &) override;
    void backgroundClicked(const juce::MouseEvent &) override;
    void sortOrderChanged(int columnId, bool forwards) override;
    juce::String getSectionCellTooltip(void *section, int row, int columnId) override;
    juce::String getBackgroundTooltip() override;
    juce::String getSectionDragSourceDescription(void *section, const juce::SparseSet<int> &rows) override;
    void mouseEnteredSectionCell(void *section, int row, int columnId, const juce::MouseEvent &) override;
    void mouseExitedSectionCell(void *section, int row, int columnId, const juce::MouseEvent &) override;
    void mouseMovedInSectionCell(void *section, int row, int columnId, const juce::MouseEvent &) override;
    void returnKeyPressedInSection(void *section, int row) override;
    void deleteKeyPressedInSection(void *, int) override {}
    bool otherKeyPressedInSection(const juce::KeyPress &, void *section, int row) override;
    bool keyPressedWhenNothingSelected(const juce::KeyPress &) override;
    bool ignoreAllKeyPresses() override { return ignoreKeys; }
    void selectedRowsChangedInSection(void *section, int row) override;
    void allRowsUnselected() override;
    int getColumnAutoSizeWidthForSection(void *section, int columnId) override;

    // The component of a text or menu cell, made for it when it has none
    // (such cells are painted by the row until one is needed): kept while
    // it is in use, and, when untilDone, given back once its editor or menu
    // is closed, else kept for as long as the row is. Null when the row
    // cannot be brought into the list or the cell has no component kind.
    DataTableComponent *liveCell(void *section, int row, int columnId, bool untilDone = false);
    // A cell component's editor or menu is closed.
    void cellDone(DataTableComponent *cell);

    // From the cell components.
    void notifySectionCellClicked(void *section, int row, int columnId, const juce::ModifierKeys &mods);
    void notifySectionCellContextualClicked(void *section, int row, int columnId);
    void setSectionCellValues(void *section, int row, int columnId, long argc, atom *argv);
    void makeActive();

    // Toolkit listeners.
    void resized() override;
    void componentMovedOrResized(juce::Component &, bool moved, bool resized) override;
    void componentVisibilityChanged(juce::Component &) override;
    void fitColumnsToWidth();
    void focusGained(FocusChangeType) override;
    void focusLost(FocusChangeType) override;
    void tableColumnsChanged(juce::TableHeaderComponent *) override;
    void tableColumnsResized(juce::TableHeaderComponent *) override;
    void tableSortOrderChanged(juce::TableHeaderComponent *) override {}

    HierarchicalTableListBox *getList() const { return list.get(); }
    t_jdataview *getDataView() const { return dv; }
    const juce::Font &getFont() const { return font; }
    int getFontStyle() const { return fontStyle; }
    int getVisibleIndexOfColumn(t_jcolumn *col) const;
    int getColumnIdOfIndex(int index, bool visibleOnly) const;
    InfoButtonComponent *getInfoButton() const { return infoButton.get(); }
    DataViewClickScreenComponent *getClickScreen() const { return clickScreen.get(); }
    TableHeaderCaptionTracker *getCaptionTracker() const { return captionTracker.get(); }
    void deleteInfoButton();

    object *box = nullptr;  // the box whose view this is, for its sizing
    bool freeWanted = false;
    bool popupShowing = false;
    bool sizeIsLineHeight = true;
    DataTableComponent *colourCell = nullptr;
    void *editedSection = nullptr;
    int editedColumn = -1, editedRow = -1;

private:
    void addColumn(t_jcolumn *col);
    int determineColumnFlags(t_jcolumn *col) const;
    void buildFont();
    void refresh();
    int refreshHeld = 0;
    bool refreshWanted = false;
    // Makes, keeps or replaces a cell's component. The list owns what it
    // hands in only when it asks (owned); a refresh of our own never deletes
    // or replaces it, and leaves that to the list's next update.
    juce::Component *updateCellComponent(void *section, int row, int columnId, juce::Component *existing, bool owned);
    void refreshCell(void *section, int row, int columnId);
    void sortColumn(int id, bool forwards);
    void resort();
    void applyBoxSizing(double width, double height);
    int parityOf(void *section, int row) const;
    t_rect cellRect(void *section, int row, int columnId) const;
    DataTableComponent *newCustomComponent(long kind, long options, symbol *extra);
    void handleAsyncUpdate() override;
    // Whether a text or menu cell keeps a component: in use, under the
    // pointer, or asked for.
    bool wantsLive(DataTableComponent *cell, void *row, int columnId) const;
    bool cellHasComponentKind(void *section, int row, int columnId);
    // Whether a cell of this kind and options is painted by its row when it
    // needs no component: text and menu cells, and check boxes where no
    // cell separator is drawn (a cell component draws that in the colour
    // its row last drew with).
    bool paintedByRow(long kind, long options) const;
    std::unique_ptr<qor::app::CheckBoxToggleButton> checkPainter;  // the check boxes the rows paint
    void enableCell(void *section, int row, int columnId, bool enabled);
    // What the row paints of a text or menu cell without a component: its
    // kind and options as last answered, and its text's layout. Kept per
    // place in the list (a few screens of rows by a few dozen columns).
    struct painted_cell {
        void *row = nullptr;
        int columnId = -1;
        long kind = -1, options = 0;
        int enabled = -1;  // as the view was told since (-1: as the client answers)
        std::unique_ptr<KeptTextLayout> text;  // made at its first paint
        cell_answers answers;
        unsigned readAt = 0;  // the row paint that read the answers (0: none)
    };
    painted_cell &paintedCell(void *section, int row, int columnId, void *rowRef);
    // The kind and options of a cell the row paints, asked once; false when
    // the data view went while its client answered.
    bool knowKind(painted_cell &cell, t_jcolumn *col, void *rowRef);
    // Reads the answers of the cells painted before any of them is drawn:
    // in a paint of the view, those of every row in the area, a column at a
    // time, at the first row's paint; a row painted on its own, its own.
    // Asking and drawing then take turns once a paint (or a row), not once a
    // cell, and each keeps its code in the processor's cache while it runs.
    void readRowCells(juce::Graphics &, void *section, int row);
    void readPaintedCells();
    void readCell(void *section, int row, void *rowRef, int columnId, t_jcolumn *col);
    void fillRowBackground(juce::Graphics &, void *section, int row, int width, int height, bool selected);
    unsigned rowPaints = 0;  // the mark of the answers read for the paint under way
    // A new mark (never 0, which means none): answers read before it are not drawn.
    void nextPaintMark() {
        if (++rowPaints == 0) rowPaints = 1;
    }
    bool painting = false;   // inside a paint of the view (its children's included)
    bool paintRead = false;  // that paint's cells are read
    juce::Rectangle<int> paintArea;  // its area
    std::vector<painted_cell> paintedCells;
    void *hoverRow = nullptr;  // the cell under the pointer, which gets a component
    int hoverColumn = -1;
    bool keepLive = false;  // an update that gives no component back
    void takeHover(void *section, int row, int columnId, void *rowRef);

    struct pin {
        void *row;
        int columnId;
        bool untilDone;
    };
    std::vector<pin> pinned;  // cells asked for through liveCell
    void typeAhead(const juce::KeyPress &key);

    t_jdataview *dv;
    object *pv = nullptr;
    std::unique_ptr<HierarchicalTableListBox> list;
    juce::Font font;
    int fontStyle = 0;  // the font's style flags (read from its face's name)
    double rowHeight = 18;
    float fontSize = 14;
    symbol *fontName = nullptr;
    juce::Component *patcherComponent = nullptr;
    int hoveredRow = -1, hoveredColumn = -1;
    void *hoveredSection = nullptr;
    t_typeahead typeahead{};
    bool ignoreKeys = false;
    std::unique_ptr<InfoButtonComponent> infoButton;
    std::unique_ptr<DataViewClickScreenComponent> clickScreen;
    std::unique_ptr<TableHeaderCaptionTracker> captionTracker;

    JUCE_DECLARE_NON_COPYABLE(DataViewComponent)
};

// The "i" badge over a cell of a column that shows one; its bubble shows the
// cell's clue while the pointer is on it.
class InfoButtonComponent : public juce::Component, public juce::Timer {
public:
    InfoButtonComponent(DataViewComponent *owner, juce::Rectangle<int> screen, juce::Colour text, juce::Colour row);
    ~InfoButtonComponent() override;
    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    void mouseUp(const juce::MouseEvent &) override {}
    void paint(juce::Graphics &) override;
    void timerCallback() override;
    void showBubble();

    DataViewComponent *owner;
    juce::Colour rowColour, textColour;
    void *section = nullptr;
    int rowIndex = -1, columnId = -1;
    std::unique_ptr<qor::app::MyBubbleMessageComponent> bubble;
    bool over = false;
};

// A transparent layer over the whole view that catches a click while a
// colour popup is open and tells its target.
class DataViewClickScreenComponent : public juce::Component {
public:
    DataViewClickScreenComponent(DataViewComponent *owner, object *target);
    ~DataViewClickScreenComponent() override;
    void mouseDown(const juce::MouseEvent &) override;

    DataViewComponent *owner;
    object *target;
};

class TableHeaderCaptionComponent : public juce::Component {
public:
    explicit TableHeaderCaptionComponent(const juce::String &t) : text(t) {}
    void paint(juce::Graphics &) override;
    juce::String text;
};

// Shows the client's full header text above a column whose label differs.
class TableHeaderCaptionTracker : public juce::MouseListener, public juce::ComponentListener {
public:
    explicit TableHeaderCaptionTracker(DataViewComponent *owner) : owner(owner) {}
    ~TableHeaderCaptionTracker() override;
    void mouseMove(const juce::MouseEvent &) override;
    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    void componentBeingDeleted(juce::Component &) override { dropCaption(); }
    void showCaption();
    juce::Rectangle<int> determineCaptionPosition(const juce::String &text) const;
    void dropCaption();

    DataViewComponent *owner;
    int columnId = 0;
    std::unique_ptr<TableHeaderCaptionComponent> caption;

private:
    int columnAt(const juce::MouseEvent &) const;
};

// The cell components of this layer.
class CheckBoxCustomComponent;
class SliderCustomComponent;
class MenuCustomComponent;

// Installs the maker the data view calls to show itself in a patcher view.
void dataview_component_install();
