// Callout bubbles: see bubbles.h.
#include "app/widgets/bubbles.h"

#include <algorithm>
#include <cmath>

#include "app/widgets/widget_services.h"

namespace qor::app {

namespace {

constexpr int kArrowLength = 6;

int opposite(int side) { return (side + 2) % 4; }

}  // namespace

// --- The bubble ----------------------------------------------------------------------

MyBubbleComponent::MyBubbleComponent() {
    setAlwaysOnTop(true);
    setInterceptsMouseClicks(false, false);
    outline_ = getLookAndFeel().findColour(juce::TooltipWindow::textColourId).withAlpha(0.4f);
}

MyBubbleComponent::~MyBubbleComponent() = default;

void MyBubbleComponent::setMargins(int horizontal, int vertical, int extraHeight) {
    marginX_ = horizontal;
    marginY_ = vertical;
    extraHeight_ = extraHeight;
}

void MyBubbleComponent::setColours(juce::Colour top, juce::Colour bottom, juce::Colour outline) {
    top_ = top;
    bottom_ = bottom;
    outline_ = outline;
    customColours_ = true;
}

juce::Point<int> MyBubbleComponent::bodySize() {
    int cw = 0, ch = 0;
    getContentSize(cw, ch);
    int w = cw + marginX_;
    if (minimumWidth_ != 0) w = std::max(w, minimumWidth_);
    return {w, ch + marginY_};
}

void MyBubbleComponent::setPosition(juce::Rectangle<int> target) {
    tipX_ = tipY_ = -1;
    targetArea_ = target;
    showDot_ = false;
    const juce::Point<int> size = bodySize();
    const int w = size.x, h = size.y, H = h + extraHeight_;
    const juce::Rectangle<int> area = widgets().display_user_area(target.getCentre());
    const int left = target.getX() - area.getX(), right = area.getRight() - target.getRight();
    const int up = target.getY() - area.getY(), down = area.getBottom() - target.getBottom();
    int side = preferredSide_;
    if (side < 0 || side > 3) {
        if (left > right && left > up && left > down)
            side = MyBubbleComponent::left;
        else if (right > up && right > down)
            side = MyBubbleComponent::right;
        else if (up > down)
            side = above;
        else
            side = below;
    }
    const juce::Point<int> c = target.getCentre();
    const int g = targetDistance_;
    auto place = [&](int s, juce::Point<int> &tip, juce::Rectangle<int> &body) {
        switch (s) {
        case below:
            tip = {c.x, target.getBottom() + g};
            body = {c.x - w / 2, target.getBottom() + g + kArrowLength, w, h};
            break;
        case MyBubbleComponent::right:
            tip = {target.getRight() + g, c.y};
            body = {target.getRight() + g + kArrowLength, c.y - H / 2, w, h};
            break;
        case above:
            tip = {c.x, target.getY() - g};
            body = {c.x - w / 2, target.getY() - g - kArrowLength - H, w, h};
            break;
        default:
            tip = {target.getX() - g, c.y};
            body = {target.getX() - g - kArrowLength - w, c.y - H / 2, w, h};
            break;
        }
    };
    juce::Point<int> tip;
    juce::Rectangle<int> body;
    place(side, tip, body);
    if (!area.contains(body)) {
        side = opposite(side);
        place(side, tip, body);
    }
    placedSide_ = side;
    updatePathAndBounds(tip, body);
}

void MyBubbleComponent::setPosition(int px, int py, juce::Rectangle<int> area) {
    tipX_ = px;
    tipY_ = py;
    targetArea_ = area;
    const juce::Point<int> size = bodySize();
    const int w = size.x, h = size.y;
    const juce::Rectangle<int> user = widgets().display_user_area({px, py});
    juce::Point<int> tip;
    juce::Rectangle<int> body(0, 0, w, h);
    if (aboveOrBelowOnly_) {
        body.setX(area.getCentreX() - w / 2);
        if (area.getBottom() + h + 8 > user.getBottom()) {
            body.setY(area.getY() - h - 8);
            tip = {px, area.getY()};
        } else {
            body.setY(area.getBottom() + 8);
            tip = {px, py};
        }
    } else {
        if ((area.getCentreY() > py && area.getY() - h - 8 > user.getY()) || py + h + 8 > user.getBottom()) {
            body.setY(area.getY() - h - 8);
            tip.y = py - 5;
        } else {
            body.setY(area.getBottom() + 8);
            tip.y = py + 5;
        }
        const bool goLeft = area.getCentreX() > px && user.getX() + w + 15 < px && horizontalPreference_ != 1;
        if (!goLeft && px + w + 15 <= user.getRight() && horizontalPreference_ != -1) {
            body.setX(px + 15);
            tip.x = px + 5;
        } else {
            body.setX(px - w - 15);
            tip.x = px - 5;
        }
    }
    updatePathAndBounds(tip, body);
}

void MyBubbleComponent::updatePathAndBounds(juce::Point<int> tip, juce::Rectangle<int> body) {
    contentArea_ = body;
    shape_.clear();
    dotPath_.clear();
    if (showDot_ && dotRadius_ != 0)
        dotPath_.addEllipse(tip.x - dotRadius_, tip.y - dotRadius_, 2 * dotRadius_, 2 * dotRadius_);
    if (showArrow_) {
        const juce::Rectangle<float> b =
            body.toFloat().withHeight(static_cast<float>(std::max(0, body.getHeight() + extraHeight_)));
        const juce::Rectangle<float> square(static_cast<float>(tip.x), static_cast<float>(tip.y), 1.0f, 1.0f);
        const juce::Rectangle<float> maximum = body.isEmpty() ? square : body.toFloat().getUnion(square);
        shape_.addBubble(b, maximum, tip.toFloat(), round_, 6.0f);
    } else {
        shape_.addRoundedRectangle(body.toFloat(), round_);
    }
    juce::Rectangle<int> bounds = shape_.getBounds().getSmallestIntegerContainer();
    if (showDot_) bounds = bounds.getUnion(dotPath_.getBounds().getSmallestIntegerContainer());
    const int p = juce::roundToInt(innerBorder_);
    const juce::AffineTransform shift =
        juce::AffineTransform::translation(static_cast<float>(p - bounds.getX()), static_cast<float>(p - bounds.getY()));
    shape_.applyTransform(shift);
    dotPath_.applyTransform(shift);
    contentArea_.translate(p - bounds.getX(), p - bounds.getY());
    const juce::Rectangle<int> grown = bounds.expanded(p);
    setBounds(grown.getX(), grown.getY(), std::max(0, grown.getWidth()), std::max(0, grown.getHeight()));
    repaint();
}

void MyBubbleComponent::paint(juce::Graphics &g) {
    if (!drawsBubble_) return;
    if (customColours_) {
        const juce::Rectangle<float> r = shape_.getBounds();
        g.setGradientFill(juce::ColourGradient(top_, 0, r.getY(), bottom_, 0, r.getBottom(), false));
    } else {
        g.setColour(theme_colour("toolbar_background_active"));
    }
    g.fillPath(shape_);
    g.setColour(outline_);
    g.strokePath(shape_, juce::PathStrokeType(1.33f));
    juce::Graphics::ScopedSaveState state(g);
    g.setOrigin(contentArea_.getPosition());
    g.reduceClipRegion(0, 0, contentArea_.getWidth(), contentArea_.getHeight() + extraHeight_);
    paintContent(g, contentArea_.getWidth(), contentArea_.getHeight());
}

// --- Content bubbles ---------------------------------------------------------------------

MyBubbleContentComponent::MyBubbleContentComponent() = default;

MyBubbleContentComponent::~MyBubbleContentComponent() {
    stopTimer();
    detach();
}

void MyBubbleContentComponent::appear() {
    if (!isOnDesktop() && !getParentComponent())
        addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    juce::ComponentAnimator &animator = juce::Desktop::getInstance().getAnimator();
    animator.cancelAnimation(this, false);
    if (fadeIn_ > 0 && !isVisible())
        animator.fadeIn(this, fadeIn_);
    else
        setVisible(true);
    setAlpha(1.0f);
}

void MyBubbleContentComponent::detach() {
    if (target_) target_->removeComponentListener(this);
    target_ = nullptr;
}

bool MyBubbleContentComponent::showContentAt(juce::Component *target) {
    if (target && target == target_) {
        appear();
        stopTimer();
        if (displayTime_ > 0) startTimer(displayTime_);
        return false;
    }
    const bool hadTarget = target_ != nullptr;
    detach();
    if (!target) return false;
    setPosition(target->getScreenBounds());
    target_ = target;
    target->addComponentListener(this);
    if (!widgets().in_front()) return false;
    if (!isOnDesktop() && !getParentComponent())
        addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    // Shown only where the target's window is uncovered at its four corners.
    bool intercepts = false, children = false;
    getInterceptsMouseClicks(intercepts, children);
    setInterceptsMouseClicks(false, false);
    const juce::Rectangle<int> r = target->getScreenBounds();
    bool anySelf = false, allOwn = true;
    for (juce::Point<int> corner : {r.getTopLeft(), juce::Point<int>(r.getRight() - 1, r.getY()),
                                    juce::Point<int>(r.getX(), r.getBottom() - 1),
                                    juce::Point<int>(r.getRight() - 1, r.getBottom() - 1)}) {
        juce::Component *found = juce::Desktop::getInstance().findComponentAt(corner);
        if (found == this) anySelf = true;
        if (!found || found->getTopLevelComponent() != target->getTopLevelComponent()) allOwn = false;
    }
    setInterceptsMouseClicks(intercepts, children);
    if (!((hadTarget && anySelf) || allOwn)) return false;
    appear();
    if (displayTime_ > 0 && !mouseInside_) startTimer(displayTime_);
    return true;
}

void MyBubbleContentComponent::fadeOutAndDelete() {
    stopTimer();
    detach();
    if (fadeOut_ > 0 && isShowing()) juce::Desktop::getInstance().getAnimator().fadeOut(this, fadeOut_);
    delete this;
}

void MyBubbleContentComponent::mouseEnter(const juce::MouseEvent &) {
    mouseInside_ = true;
    stopTimer();
}

void MyBubbleContentComponent::mouseExit(const juce::MouseEvent &) {
    mouseInside_ = false;
    if (displayTime_ > 0) startTimer(displayTime_);
}

void MyBubbleContentComponent::timerCallback() { fadeOutAndDelete(); }

void MyBubbleContentComponent::componentMovedOrResized(juce::Component &c, bool, bool) {
    if (&c == target_) setPosition(target_->getScreenBounds());
}

void MyBubbleContentComponent::componentBeingDeleted(juce::Component &c) {
    if (&c != target_) return;
    detach();
    delete this;
}

void MyBubbleContentComponent::componentVisibilityChanged(juce::Component &c) {
    if (&c != target_ || c.isVisible()) return;
    detach();
    delete this;
}

void MyBubbleContentComponent::componentParentHierarchyChanged(juce::Component &c) {
    if (&c != target_ || c.isShowing()) return;
    detach();
    delete this;
}

// --- The activity dot ---------------------------------------------------------------------

void ActivityIndicator::paint(juce::Graphics &g, int, int height) {
    const juce::Rectangle<float> circle(4.0f, height / 2 - 3.5f, 9.0f, 9.0f);
    if (ring_) {
        g.setColour(on_);
        g.fillEllipse(circle);
        g.setColour(off_);
        g.drawEllipse(circle, 2.5f);
    } else {
        g.setColour(active_ ? on_ : off_);
        g.fillEllipse(circle);
    }
}

void ActivityIndicator::trigger() {
    active_ = 1;
    if (owner_) owner_->repaint();
    startTimer(175);
}

void ActivityIndicator::timerCallback() {
    active_ = 0;
    if (owner_) owner_->repaint();
}

// --- Message bubbles --------------------------------------------------------------------

MyBubbleMessageComponent::MyBubbleMessageComponent()
    : font(system_font(13.0f, juce::Font::bold)), textColour(theme_colour("qorwindow_posttext")) {}

MyBubbleMessageComponent::~MyBubbleMessageComponent() = default;

void MyBubbleMessageComponent::updateTextLayout(const juce::String &text) {
    text_ = text.replace("\n", " ");
    measured_ = font.getStringWidth(text_);
    wrapped_ = measured_ > maximumLineWidth;
    layout_ = juce::TextLayout();
    if (!wrapped_) return;
    juce::AttributedString attributed(text);
    attributed.setFont(font);
    attributed.setColour(textColour);
    attributed.setJustification(juce::Justification::centredLeft);
    layout_.createLayoutWithBalancedLineLengths(attributed, static_cast<float>(maximumLineWidth));
}

void MyBubbleMessageComponent::getContentSize(int &width, int &height) {
    if (wrapped_) {
        width = static_cast<int>(std::ceil(layout_.getWidth()));
        height = static_cast<int>(std::ceil(layout_.getHeight()));
    } else {
        width = measured_;
        height = static_cast<int>(std::ceil(font.getHeight()));
    }
    width += indicator_ ? 19 : 8;
}

void MyBubbleMessageComponent::paintContent(juce::Graphics &g, int width, int height) {
    int start = 8;
    if (indicator_) {
        indicator_->paint(g, width, height);
        start = 19;
    }
    if (wrapped_) {
        layout_.draw(g, juce::Rectangle<float>(static_cast<float>(start), 0, static_cast<float>(width - start),
                                               static_cast<float>(height)));
    } else {
        g.setFont(font);
        g.setColour(textColour);
        g.drawText(text_, start, 0, width - start, height, juce::Justification::centredLeft, true);
    }
    paintExtraContent(g);
}

void MyBubbleMessageComponent::triggerIndicator() {
    if (indicator_) indicator_->trigger();
}

void MyBubbleMessageComponent::showAt(int x, int y, juce::Rectangle<int> area, const juce::String &text) {
    updateTextLayout(text);
    setPosition(x, y, area);
    appear();
    triggerIndicator();
}

void MyBubbleMessageComponent::showAt(juce::Rectangle<int> area, const juce::String &text) {
    updateTextLayout(text);
    setPosition(area);
    appear();
    triggerIndicator();
}

bool MyBubbleMessageComponent::showAt(juce::Component *target, const juce::String &text) {
    updateTextLayout(text);
    return showContentAt(target);
}

void MyBubbleMessageComponent::setText(const juce::String &text) {
    updateTextLayout(text);
    if (tipX_ >= 0)
        setPosition(tipX_, tipY_, targetArea_);
    else
        setPosition(targetArea_);
    appear();
    toFront(false);
    triggerIndicator();
}

}  // namespace qor::app
