// The colour-picking window, showing the program's colour selector with the
// shared swatches. Colours the program sets go into the selector
// without a notification and under the guard, so they never come back to
// the receiver as "colorchanged"; only the selector's own change messages,
// which the user's edits send, are delivered. Toolkit colours are sRGB
// already, so a picked colour always converts (there is no "unable to get
// as sRGB" case on this desktop).
#include "desktop/panels/colour_panel.h"

#include "desktop/panels/colour_selector.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

#include "kernel/messaging/symbol_by_text.h"
#include "platform/desktop_components.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_panels.h"

using qor::kernel::as_method;

namespace {

using qor::desktop::ColourSelectorWithSwatches;
using qor::desktop::JColourSelector;

// All the selector's parts; the opacity slider is added when asked for.
constexpr int kAllParts = JColourSelector::showColourAtTop | JColourSelector::showSliders |
                          JColourSelector::showColourspace | JColourSelector::showButtons;

class colour_panel;

// The target: the receiver, kept from the first init to the end of the
// process, and the guard that is set while the panel's colour is changed
// here and while a change is delivered.
struct colour_panel_target {
    object *receiver = nullptr;
    bool within_change = false;
    colour_panel *window = nullptr;
};
colour_panel_target *s_target = nullptr;

class colour_panel final : public juce::DocumentWindow, private juce::ChangeListener, public juce::DeletedAtShutdown {
public:
    colour_panel() : juce::DocumentWindow("Colors", juce::Colours::lightgrey, juce::DocumentWindow::closeButton, true) {
        setUsingNativeTitleBar(true);
        setResizable(true, false);
        setAlwaysOnTop(true);  // floats above the other windows
        makeSelector(false);
        centreWithSize(300, 420);
    }
    ~colour_panel() override {
        if (s_target && s_target->window == this) s_target->window = nullptr;
        if (selector_) selector_->removeChangeListener(this);
        clearContentComponent();
    }

    JColourSelector *selector() const { return selector_.get(); }

    void showAlpha(bool flag) {
        if (flag != alpha_) makeSelector(flag);
    }

    void closeButtonPressed() override {
        if (s_target && s_target->receiver) object_method(s_target->receiver, S("panelclosing"));
        setVisible(false);
    }

private:
    void makeSelector(bool alpha) {
        const juce::Colour keep = selector_ ? selector_->currentColour() : juce::Colours::white;
        if (selector_) selector_->removeChangeListener(this);
        clearContentComponent();
        selector_ = std::make_unique<ColourSelectorWithSwatches>(kAllParts | (alpha ? JColourSelector::showAlpha : 0),
                                                                 4, 7);
        selector_->setEmbedded(true);  // the window frames it
        selector_->setCurrentColour(keep, true);
        selector_->addChangeListener(this);
        alpha_ = alpha;
        setContentNonOwned(selector_.get(), true);
    }

    // The user changed the colour.
    void changeListenerCallback(juce::ChangeBroadcaster *) override {
        if (!s_target || s_target->within_change || !s_target->receiver || !selector_) return;
        const juce::Colour c = selector_->currentDisplayColour();
        t_jrgba rgba{c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha()};
        s_target->within_change = true;
        object_method(s_target->receiver, S("colorchanged"), &rgba);
        s_target->within_change = false;
    }

    std::unique_ptr<JColourSelector> selector_;
    bool alpha_ = false;
};

// Sets the selector's colour from the program. A user change still waiting
// to be delivered goes out first, with the colour the user picked.
void set_colour(const t_jrgba &c) {
    JColourSelector *sel = s_target->window->selector();
    sel->dispatchPendingMessages();
    s_target->within_change = true;
    sel->setCurrentColour(qor::desktop::toolkit_colour(c), true);
    s_target->within_change = false;
}

}  // namespace

namespace qor::desktop {

juce::DocumentWindow *colour_panel_window() { return s_target ? s_target->window : nullptr; }
qor::desktop::JColourSelector *colour_panel_selector() { return s_target && s_target->window ? s_target->window->selector() : nullptr; }
void colour_panel_close() {
    if (s_target && s_target->window) s_target->window->closeButtonPressed();
}
void colour_panel_open() {
    if (!s_target) s_target = new colour_panel_target;  // kept for the life of the process
    t_jrgba colour{1, 1, 1, 1};
    if (JColourSelector *sel = colour_panel_selector()) {
        const juce::Colour c = sel->currentColour();
        colour = {c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha()};
    }
    // The program's colour panel object takes the picks (to the selection)
    // when the editor is there; without it the window only shows.
    using show_fn = void (*)(const t_jrgba *);
    if (auto show = qor::kernel::bound_function<show_fn>("colorpanel_show_unowned")) {
        show(&colour);
        return;
    }
    cocoa_utils_colorpanel_show(&colour, 1);
}

}  // namespace qor::desktop

extern "C" {

void cocoa_utils_colorpanel_init(object *receiver) {
    if (!s_target) s_target = new colour_panel_target;  // kept for the life of the process
    s_target->receiver = receiver;
}

void cocoa_utils_colorpanel_show(const t_jrgba *color, char showalpha) {
    if (!s_target || !color || !qor::platform::ensure_toolkit()) return;
    if (!s_target->window) s_target->window = new colour_panel;
    s_target->window->showAlpha(showalpha != 0);
    set_colour(*color);
    s_target->window->setVisible(true);
    s_target->window->toFront(true);
}

void cocoa_utils_colorpanel_setcolor(const t_jrgba *color) {
    if (!s_target || s_target->within_change || !color || !s_target->window) return;
    set_colour(*color);
}

}  // extern "C"
