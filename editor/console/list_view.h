// The console's row list: a model that keeps the rows of a console object
// that pass the filters, measures each row once and works out how many text
// lines it takes at the current width, and the component that draws the rows
// (badge, age, device and post name in bold, wrapped text) in a variable-
// height list box. Colours and actions are asked of the owner (the viewer
// box) through its direct-call methods "background", "textcolor",
// "name_textcolor", "selectionchanged", "contextmenu", "rowdoubleclicked" and
// "tinge" and its attributes "bgcolor", "selectionbg" and "focused".
// Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "editor/lists/irregular_list_box.h"
#include "qor/qor.h"
#include "qor/qor_console.h"

struct t_qorwindow;
struct real_pcre;
typedef struct real_pcre pcre;

namespace qor::editor::console {

// The width of everything before a row's text, and of the text.
struct PRCache {
    float titleWidth = 0;
    int32_t textWidth = 0;
};

// The age of a row, given in minutes: "< 30 s", "< 1 min", "1 min",
// "N mins" up to 5 minutes, ">5 mins" beyond.
juce::String row_age_text(double minutes);

class EventViewerModel {
public:
    virtual ~EventViewerModel() = default;
    virtual int getNumRows() = 0;
    virtual int getCachedNumRows() = 0;
    virtual void getDataForRow(int row, juce::String &device, juce::String &postname, juce::String &text) = 0;
    virtual t_atom_long getBadgeForRow(int row) = 0;
    virtual int getLinesForRow(int row) = 0;
    virtual juce::Colour getBackgroundRowColor(int row) = 0;
    virtual juce::Colour getSelectedBackgroundRowColor(int row) = 0;
    virtual juce::Colour getBackgroundColor() = 0;
    virtual juce::Colour getTextRowColor(int row) = 0;
    virtual juce::Colour getObjectTextColor(int row, bool hovered) = 0;
    virtual void updateData() = 0;
    virtual const juce::Font &getFont() = 0;
    virtual void setFont(const juce::Font &font) = 0;
    virtual void setDestinationWidth(int width) = 0;
    virtual void selectionChanged() = 0;
    virtual void rowClicked(int row, const juce::MouseEvent &e) = 0;
    virtual void rowDoubleClicked(int row) = 0;
    virtual void mouseIsOverRow(int row) = 0;
    virtual void openFiles(const juce::StringArray &paths) = 0;
    virtual bool getShowTimes() = 0;
    virtual float getTimeStampWidth() = 0;
    virtual juce::String getTimeStampForRow(int row) = 0;
    virtual void recalculateLastRow() = 0;
};

class QorWindowEventViewerModel final : public EventViewerModel {
public:
    QorWindowEventViewerModel(t_qorwindow *console, object *owner, const juce::Font &font);
    ~QorWindowEventViewerModel() override;

    int getNumRows() override;
    int getCachedNumRows() override { return cachedRowCount; }
    void getDataForRow(int row, juce::String &device, juce::String &postname, juce::String &text) override;
    t_atom_long getBadgeForRow(int row) override;
    int getLinesForRow(int row) override;
    juce::Colour getBackgroundRowColor(int row) override;
    juce::Colour getSelectedBackgroundRowColor(int row) override;
    juce::Colour getBackgroundColor() override;
    juce::Colour getTextRowColor(int row) override;
    juce::Colour getObjectTextColor(int row, bool hovered) override;
    void updateData() override;
    const juce::Font &getFont() override { return font; }
    void setFont(const juce::Font &font) override;
    void setDestinationWidth(int width) override;
    void selectionChanged() override;
    void rowClicked(int row, const juce::MouseEvent &e) override;
    void rowDoubleClicked(int row) override;
    void mouseIsOverRow(int row) override;
    void openFiles(const juce::StringArray &paths) override;
    bool getShowTimes() override { return showTimes; }
    float getTimeStampWidth() override { return timeStampWidth; }
    juce::String getTimeStampForRow(int row) override;
    void recalculateLastRow() override;

    // Filters and the visible list.
    void setTextFilter(const char *text);
    // -1 every type, else the one type shown; whether it changed.
    bool setTypeFilter(int type);
    int getTypeFilter() const noexcept { return typeFilter; }
    bool performFilter(const t_postrow *row) const;
    void add(t_postrow *row);
    // The measures of rows the console no longer stores leave.
    void forgetRowsNotIn(const t_qorwindow *console);
    // Whether times are shown; the line counts follow when it changes.
    void setShowTimes(bool show);
    // The visible row at the index, null out of range.
    t_postrow *rowAt(int index) const;
    const std::vector<t_postrow *> &visibleRows() const noexcept { return visible; }
    t_qorwindow *getConsole() const noexcept { return console; }
    object *getOwner() const noexcept { return owner; }
    bool hasRegularExpression() const noexcept { return regex != nullptr; }

    std::vector<object *> patcherList, classList, objectList, deviceList;
    object *currentPatcher = nullptr;
    // Store rows already considered.
    size_t seenCount = 0;

    // Rows measured so far (each measure of a row counts once).
    long measurements() const noexcept { return measureCount; }
    // The width a row's line counts are worked out for.
    int getDestinationWidth() const noexcept { return destinationWidth; }

private:
    PRCache measure(const t_postrow *row);
    int calculateRowLines(const t_postrow *row, const PRCache &m) const;
    void checkForRegularExpression();
    void releaseRegularExpression();
    void recomputeAllLines();
    juce::Colour ownerColour(const char *message, int row);

    t_qorwindow *console;
    object *owner;
    std::vector<t_postrow *> visible;
    std::vector<int> lineCounts;
    std::unordered_map<const t_postrow *, PRCache> rowMeasures;
    std::unordered_map<symbol *, float> nameWidths;
    juce::Font font;
    juce::Font boldFont;
    bool fixedWidth = false;
    float characterWidth = 0;
    juce::String textFilter;
    std::string lowerFilter;  // the text filter in ASCII lower case, as UTF-8
    int typeFilter = -1;
    int cachedRowCount = 0;
    int destinationWidth = 500;
    pcre *regex = nullptr;     // the compiled pattern while the filter is "/.../"
    void *regexExtra = nullptr;  // its study
    bool showTimes = false;
    float timeStampWidth = 0;
    long measureCount = 0;
};

class EventViewerComponent final : public juce::Component,
                                   public juce::IrregularListBoxModel,
                                   public juce::FileDragAndDropTarget,
                                   private juce::Timer {
public:
    explicit EventViewerComponent(QorWindowEventViewerModel *model);
    ~EventViewerComponent() override;

    juce::IrregularListBox &getListBox() noexcept { return *list; }
    QorWindowEventViewerModel *getModel() const noexcept { return model; }
    // The viewer box is going: the component stops asking the model.
    void forgetModel() noexcept { model = nullptr; }
    void forgetRowUnderMouse() noexcept { mouseRow = -1; }
    // After the list's content changed: the rows' line counts follow the
    // width the list shows them in, which a vertical scroll bar coming or
    // going changes.
    void followVisibleRowWidth();

    void resized() override;

    int getNumRows() override;
    int getLinesForRow(int row) override;
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool selected) override;
    void paintBackground(juce::Graphics &g, int x, int y, int width, int height) override;
    void listBoxItemClicked(int row, const juce::MouseEvent &e) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent &e) override;
    void listBoxItemMouseMoved(int row, const juce::MouseEvent &e) override;
    void selectedRowsChanged(int lastSelectedRow) override;

    bool isInterestedInFileDrag(const juce::StringArray &) override { return true; }
    void filesDropped(const juce::StringArray &files, int x, int y) override;

private:
    void timerCallback() override;

    QorWindowEventViewerModel *model;
    std::unique_ptr<juce::IrregularListBox> list;
    int mouseRow = -1;
    juce::Point<int> mousePosition;
};

}  // namespace qor::editor::console
