// The left browser bar of a patcher window: its panel, its divider, and its
// opening and closing with the frame's browser controller.
#include <algorithm>

#include "app/widgets/widget_services.h"
#include "editor/frame/patcher_frame.h"
#include "editor/frame/toolbar/patcher_toolbar.h"

namespace qor::editor::frame {

namespace {

// The bar is never narrower than this.
constexpr int kSmallestBar = 100;

}  // namespace

void BarDividerComponent::paint(juce::Graphics &g) { g.fillAll(qor::app::theme_colour("toolbar_disabled_active")); }

// Stores the width and the screen position at the press. Each drag step passes its whole distance
// from here, not from the step before, so steps cut off at the smallest width do not add up. With
// no bar open, the remembered width stands in.
void BarDividerComponent::mouseDown(const juce::MouseEvent &e) {
    startWidth_ = frame_.browserBar ? frame_.browserBar->getWidth() : frame_.browserBarWidth;
    startScreenX_ = e.getScreenPosition().x;
}

// Measured on the screen: the divider moves with the bar it sizes.
void BarDividerComponent::mouseDrag(const juce::MouseEvent &e) {
    frame_.setBrowserBarWidth(widthForDrag(e.getScreenPosition().x - startScreenX_));
}

// Made on first use for the view active at that moment, then kept; later messages therefore carry
// the current view themselves. If creation fails the pointer stays null and the next call tries
// again.
object *PatcherFrameComponent::getBrowserController() {
    if (!browserController) {
        atom a;
        atom_setobj(&a, getActivePatcherview());
        browserController =
            static_cast<object *>(object_new_typed(gensym("nobox"), gensym("patcherbrowsercontroller"), 1, &a));
    }
    return browserController;
}

// Only asks a controller that exists and never makes one. While the bar is closed the answer is
// null, whatever the controller remembers.
symbol *PatcherFrameComponent::getActiveBrowserCommand() {
    if (!browserBar || !browserController) return nullptr;
    auto *s = static_cast<symbol *>(object_method(browserController, gensym("getactivecommand"), nullptr));
    return s && s != gensym("") ? s : nullptr;
}

void PatcherFrameComponent::setBrowserBarWidth(int width) {
    if (!browserBar) return;
    // The limit comes before the comparison, so dragging on below it (60, then 40, both taken as
    // 100) causes no further layout.
    width = std::max(kSmallestBar, width);
    if (width == browserBar->getWidth()) return;
    browserBar->setSize(width, browserBar->getHeight());
    setBarVisible(browserContainer.get(), browserBar.get(), true);
}

void PatcherFrameComponent::setBrowserBarVisible(bool visible) {
    if (!browserContainer) return;
    if (visible) {
        // Closing the bar does not destroy the divider, so later openings reuse it.
        if (!browserDivider) {
            auto divider = std::make_unique<BarDividerComponent>(*this, kSmallestBar);
            divider->setSize(3, 0);
            focusContainer->addAndMakeVisible(*divider);
            divider->toFront(false);
            browserDivider = std::move(divider);
        }
        if (!browserBar) {
            browserBar = std::make_unique<BarComponent>("browser");
            browserBar->setSize(browserBarWidth, std::max(0, browserContainer->getHeight()));
            browserContainer->setBar(browserBar.get());
        }
        // The controller shows the browser of its command in the bar; the
        // category may ask for more room.
        int width = browserBarWidth;
        if (object *controller = getBrowserController())
            object_method(controller, gensym("browserbaropened"), getActivePatcherview(), &width);
        if (!browserBar) return;  // the command closed the bar again
        // With 250 remembered and 320 asked for, the bar becomes 320 wide; a request for 80 gives
        // 100. browserBarWidth itself changes only on closing.
        if (width != browserBarWidth) {
            browserBar->setSize(std::max(kSmallestBar, width), browserBar->getHeight());
            browserContainer->setBar(nullptr);
            browserContainer->setBar(browserBar.get());
        }
        browserBar->setVisible(true);
        setBarVisible(browserContainer.get(), browserBar.get(), true);
        if (leftToolbar) {
            leftToolbar->barOpen = true;
            if (leftToolbar->pin) leftToolbar->pin->setVisible(false);
        }
        // Slide in from the left edge.
        const juce::Rectangle<int> to = browserContainer->getBounds();
        browserContainer->setBounds(to.translated(-to.getWidth(), 0));
        juce::Desktop::getInstance().getAnimator().animateComponent(browserContainer.get(), to, 1.0f, barSlideMs,
                                                                    false, 1.0, 1.0);
        lastBrowserBarSlideMs = barSlideMs;
        return;
    }
    if (!browserBar) return;
    // Remembered before the bar goes, so that the next opening starts at the width it had.
    browserBarWidth = browserBar->getWidth();
    // The container only borrows the bar, so it lets go before reset() destroys it. The controller
    // is told in between, while the bar still exists.
    browserContainer->setBar(nullptr);
    if (object *controller = getBrowserController())
        object_method(controller, gensym("browserbarclosed"), getActivePatcherview());
    browserBar.reset();
    if (leftToolbar) {
        leftToolbar->barOpen = false;
        if (leftToolbar->pin) leftToolbar->pin->setVisible(true);
    }
    // An opening slide may still be running and would go on moving the container. Passing false
    // leaves it where it is instead of jumping to the end of the slide.
    juce::Desktop::getInstance().getAnimator().cancelAnimation(browserContainer.get(), false);
    setBarVisible(browserContainer.get(), nullptr, false);
    lastBrowserBarSlideMs = barSlideMs;
}

}  // namespace qor::editor::frame
