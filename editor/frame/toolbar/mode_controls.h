// Toolbar controls that act on the patcher in view: the debug menu (message
// tracing and illustration mode, stepping a paused trace), the miniature
// calendar, the "Autosave Snapshot" check box of the view's owner and the
// view-mode menu (patching, presentation or a named layout).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "app/widgets/small_widgets.h"
#include "editor/frame/toolbar/toolbar_controls.h"

namespace qor::editor::frame {

struct t_toolbardebug {
    t_toolbarcontrol c;
    object *view;
    object *patcher;  // attached
};

struct t_toolbarcalendar {
    t_toolbarcontrol c;
};

struct t_toolbarautosavesnapshot {
    t_toolbarcontrol c;
    object *view;   // attached
    object *owner;  // attached, or none
};

struct t_toolbarpatcherviewmode {
    t_toolbarcontrol c;
    object *view;  // attached
};

// The alpha of the icon at each of the 16 steps of the illustration pulse.
extern const float s_toolbardebug_illuscycle[16];

class ToolbarDebugMenuComponent : public ToolbarMenuComponent, public juce::Timer {
public:
    explicit ToolbarDebugMenuComponent(t_toolbardebug *x);
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    void itemSelected() override;
    void timerCallback() override;
    // The menu for the patcher's tracing, with the debugger's state read.
    void buildMenu(long tracing);
    void buildMenu(long tracing, bool inTraceLoop, bool illustrationPaused, bool eventsPending);
    // Follows the patcher's "tracing": the pulse runs while it is 2.
    void tracingChanged(long tracing);
    void paintIcon(juce::Graphics &g, juce::Colour fg, juce::Colour bg);
    long tracing() const;

    std::unique_ptr<juce::Drawable> icon;
    float pulseAlpha = 1.0f;
    int pulseStep = 0;
    int menuMode = 0;  // 0 mode choice, 1 debugging, 2 illustration
    juce::Colour lastForeground;

private:
    t_toolbardebug *x_;
};

// One day of the miniature month: its cell and whether it is today.
struct calendar_cell {
    juce::Rectangle<int> area;
    bool today;
};
// The cells of a month whose first day falls in weekday column `first`
// (0..6, Sunday first) with `days` days, for a calendar that starts its week
// on `firstWeekday` (1 Sunday ... 7 Saturday), in a component of w by h.
std::vector<calendar_cell> calendar_cells(int first, int days, int today, long firstWeekday, int w, int h);
// The weekday column (0 Sunday) of the first day of the month and the
// number of its days.
void calendar_month(int year, int month, int *firstColumn, int *days);

class ToolbarCalendarComponent : public ToolbarControlComponent {
public:
    explicit ToolbarCalendarComponent(t_toolbarcalendar *x);
    void mouseMove(const juce::MouseEvent &) override {}
    void mouseDrag(const juce::MouseEvent &) override {}
    void mouseUp(const juce::MouseEvent &) override {}
    void mouseDown(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    // What the last paint drew.
    std::vector<calendar_cell> lastCells;
    juce::Colour lastColour, lastTodayColour;

private:
    t_toolbarcalendar *x_;
};

class ToolbarAutosavesnapshotComponent : public ToolbarControlComponent, public juce::Button::Listener {
public:
    explicit ToolbarAutosavesnapshotComponent(t_toolbarautosavesnapshot *x);
    ~ToolbarAutosavesnapshotComponent() override;
    void resized() override;
    void buttonClicked(juce::Button *b) override;
    qor::app::CheckBoxToggleButton checkBox;

private:
    t_toolbarautosavesnapshot *x_;
};

class ToolbarPatcherviewModeMenuComponent : public ToolbarMenuComponent {
public:
    explicit ToolbarPatcherviewModeMenuComponent(t_toolbarpatcherviewmode *x);
    void mouseDown(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    void itemSelected() override;
    void buildMenu(long count, symbol **names);

    std::unique_ptr<juce::Drawable> layoutIcon, presentationIcon;
    long layoutCount = 0;
    bool lastLit = false;

private:
    t_toolbarpatcherviewmode *x_;
};

void toolbardebug_initclass();
void toolbarcalendar_initclass();
void toolbarautosavesnapshot_initclass();
void toolbarpatcherviewmode_initclass();

}  // namespace qor::editor::frame
