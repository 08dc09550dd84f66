// The patcher view's toolkit set-up: the event-context callback through
// which every toolkit event opens a kernel event context of the user
// interface, with the kind of event as its variant and the window peer as
// its object; the program-wide look-and-feel and the tooltip window; and the
// support folder's fonts. Without the toolkit's message loop (the program
// run without a display) only the fonts are set up.
#include "editor/patcherview_toolkit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "app/shell/qor_application.h"
#include "app/widgets/look_and_feel.h"
#include "files/paths/standard_folders.h"
#include "patcher/editing/editor_services.h"
#include "qor/qor.h"
#include "qor/qor_eventcontext.h"

namespace qor::editor {

long event_context_variant(int kind) {
    static constexpr long variants[] = {EVENTCONTEXT_VARIANT_MOUSE, EVENTCONTEXT_VARIANT_KEYBOARD,
                                        EVENTCONTEXT_VARIANT_COMMAND, EVENTCONTEXT_VARIANT_PAINT,
                                        EVENTCONTEXT_VARIANT_WINDOW};
    return kind >= 0 && kind <= 4 ? variants[kind] : long{EVENTCONTEXT_VARIANT_NONE};
}

namespace {

class PatcherviewEventContextCallback final : public juce::EventContextCallback {
public:
    void *eventContextBegin(juce::EventContextType kind, void *data) override {
        return eventcontext_begin(EVENTCONTEXT_CLASS_UI, event_context_variant(static_cast<int>(kind)), 0, data);
    }
    void eventContextEnd(void *) override { eventcontext_end_checked(); }
};

// Held from the set-up to the shut-down, and emptied at process exit.
std::unique_ptr<PatcherviewEventContextCallback> g_callback;
std::unique_ptr<qor::app::QorLookAndFeel> g_look;
std::unique_ptr<juce::TooltipWindow> g_tooltips;

}  // namespace

void patcherview_initjuce() {
    // The support folder's fonts serve drawing with or without a display.
    t_path fonts = 0;
    if (t_path support = path_getsupportpath(); support && path_getpath(support, "fonts", &fonts) == 0 && fonts)
        qor::app::QorApplication::iterateFontsFolder(fonts);
    juce::MessageManager *mm = juce::MessageManager::getInstanceWithoutCreating();
    if (!mm || !mm->isThisTheMessageThread()) return;
    if (!g_callback) g_callback = std::make_unique<PatcherviewEventContextCallback>();
    mm->setEventContextCallback(g_callback.get());
    g_tooltips.reset();
    auto look = std::make_unique<qor::app::QorLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel(look.get());
    g_look = std::move(look);
    g_tooltips = std::make_unique<juce::TooltipWindow>(nullptr, 700);
}

void patcherview_uninitjuce() {
    if (auto *mm = juce::MessageManager::getInstanceWithoutCreating())
        if (mm->getEventContextCallback() == g_callback.get()) mm->setEventContextCallback(nullptr);
    g_callback.reset();
    g_tooltips.reset();
    if (g_look) juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    g_look.reset();
}

namespace {
const bool g_filed = [] {
    qor::patcher::view_toolkit_set({patcherview_initjuce, patcherview_uninitjuce});
    return true;
}();
}  // namespace

}  // namespace qor::editor
