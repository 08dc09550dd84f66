// The calendar stream: a box listing the documents worked on lately under
// one header per date range ("today", "yesterday", "2daysago" ... "7daysago",
// "last2weeks", "last30days"); a double click opens a document.
//
// The rows come from a data model ("calendarstream_datamodel") that reads the
// application's calendar, the object bound to "##calhack##", and rebuilds
// its lists whenever the calendar says "modified".
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "qor/qor.h"

namespace qor::content {

// A dated event of the calendar, as the calendar hands it out (its own).
struct calendar_event {
    t_atom_long time;  // seconds
    t_string *path;    // full path of the file
    t_string *title;
    symbol *format;  // file format
    symbol *kind;    // file kind name
};

// The calendar's questions; the calendar puts its own (until then nothing
// is in any range).
struct calendar_services {
    long (*numitemsinrange)(object *calendar, symbol *range);
    // Writes the n-th event of the range, or nothing when n is outside it.
    void (*getnthiteminrange)(object *calendar, symbol *range, long n, calendar_event **event);
    // Opens a document the way the recent-files menu does.
    void (*open)(const char *name, t_path path, t_fourcc type);
};
calendar_services &calendar_access();
calendar_services default_calendar_services();

// The ranges in their order.
constexpr int kCalendarRanges = 11;
symbol *calendar_range(int index);

// The item-row height of every calendar stream (24 at start).
double &calendarstream_rowheight();

// One event as the stream keeps it.
struct calendar_entry {
    t_atom_long time;
    std::string path;
    std::string title;
    symbol *format;
    symbol *kind;
};

class CalendarStreamComponent;

class CalendarStreamHeaderItem : public juce::TreeViewItem {
public:
    CalendarStreamHeaderItem(CalendarStreamComponent *owner, symbol *range) : owner_(owner), range_(range) {
        setLinesDrawnForSubItems(false);
    }
    bool mightContainSubItems() override { return true; }
    void itemOpennessChanged(bool) override {}
    int getItemWidth() const override { return -1; }
    int getItemHeight() const override { return 24; }
    void paintItem(juce::Graphics &, int width, int height) override;
    void paintOpenCloseButton(juce::Graphics &, const juce::Rectangle<float> &area, juce::Colour background,
                              bool isMouseOver) override;
    void itemClicked(const juce::MouseEvent &) override;
    void itemSelectionChanged(bool selected) override;
    symbol *range() const { return range_; }

private:
    CalendarStreamComponent *owner_;
    symbol *range_;
};

class CalendarItem : public juce::TreeViewItem {
public:
    CalendarItem(CalendarStreamComponent *owner, symbol *range, long index)
        : owner_(owner), range_(range), index_(index) {}
    bool mightContainSubItems() override { return false; }
    int getItemWidth() const override { return -1; }
    int getItemHeight() const override;
    void paintItem(juce::Graphics &, int width, int height) override;
    void itemClicked(const juce::MouseEvent &) override;
    void itemDoubleClicked(const juce::MouseEvent &) override;
    void itemSelectionChanged(bool selected) override;
    juce::String getTooltip() override;
    juce::var getDragSourceDescription() override;
    symbol *range() const { return range_; }
    long index() const { return index_; }

private:
    void fillBackground(juce::Graphics &, bool selected, bool odd, int width, int height);
    CalendarStreamComponent *owner_;
    symbol *range_;
    long index_;
};

class CalendarStreamComponent : public juce::Component {
public:
    CalendarStreamComponent(object *box, object *view, object *model);
    ~CalendarStreamComponent() override;
    void paint(juce::Graphics &) override {}
    void resized() override;
    void showTreeView();
    void regenerateTree();
    CalendarStreamHeaderItem *root() { return root_.get(); }
    juce::TreeView *tree() { return tree_.get(); }
    object *box() const { return box_; }
    object *model() const { return model_; }
    // The box went, and its data model with it.
    void forgetBox() { box_ = model_ = nullptr; }

private:
    std::unique_ptr<CalendarStreamHeaderItem> root_;
    std::unique_ptr<juce::TreeView> tree_;
    object *box_;
    object *view_;
    object *model_;
};

// For tests: the component of the box's last view, and its model's list of
// a range.
CalendarStreamComponent *calendarstream_component(object *box);
const std::vector<calendar_entry> *calendarstream_entries(object *box, symbol *range);

}  // namespace qor::content

extern "C" {
// Registers "calendarstream" in "box" and its data model in "nobox".
void calendarstream_initclass(void);
}
