// The patcher view's toolkit set-up and shut-down (see the source).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor::editor {

// Takes the toolkit's log lines into the program's log (level 2, "%s").
class QorJuceLogger final : public juce::Logger {
public:
    ~QorJuceLogger() override;
    // Makes the one logger on first use (any thread) and makes it current.
    static QorJuceLogger &createAndMakeCurrent();

protected:
    void logMessage(const juce::String &message) override;
};

// The kernel event-context variant of a toolkit event kind: mouse, keys,
// command, paint and window events have their own, the others none.
long event_context_variant(int kind);

void patcherview_initjuce();
void patcherview_uninitjuce();

// What the set-up installed (null before it and after the shut-down).
juce::EventContextCallback *installed_event_context_callback();
juce::TooltipWindow *installed_tooltip_window();
juce::LookAndFeel *installed_look_and_feel();

}  // namespace qor::editor

extern "C" {
// Posts the number of paint rectangles that will be deferred and makes it the
// toolkit's limit (0 or less: none; beyond it a window's waiting rectangles
// are joined into one).
void qor_set_maxdeferredpaintrects(long n);
// Turns the toolkit's typeface font fallback on (nonzero) or off.
void qor_set_enablefontfallback(long on);
}
