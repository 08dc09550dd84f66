#include "editor/canvas/patcher_viewport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/canvas/adornments.h"
#include "editor/canvas/component_picture.h"
#include "editor/canvas/mapping_overlay.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "qor/qor.h"

namespace qor::editor {

// The viewport's picture, kept between frames. Repaint requests are noted
// and taken out of the valid area when the picture is next drawn; a move of
// the viewed component that covers the visible area before and after (its
// two repaint requests are then exactly that area) moves the pixels and the
// valid area with it instead, so that only the uncovered strip is drawn.
// What is painted without having been asked for through the viewport (the
// window exposed again, a snapshot, anything changed while the window was
// not showing) is drawn anew. A viewport that has not scrolled yet keeps no
// picture and draws straight into the window.
class PatcherViewport::ScrollImage final : public juce::CachedComponentImage {
public:
    explicit ScrollImage(PatcherViewport &owner) : owner_(owner) {}

    void paint(juce::Graphics &g) override {
        scale_ = g.getInternalContext().getPhysicalPixelScaleFactor();
        const juce::Rectangle<int> bounds = owner_.getLocalBounds();
        if (!scrolled_) {
            // Until the first scroll there is no picture to keep: the frame
            // is drawn straight into the window.
            pending_.clear();
            asked_.clear();
            unaccounted_ = false;
            drawn_ = static_cast<long>(bounds.getWidth()) * bounds.getHeight();
            if (auto *content = owner_.getViewedComponent()) contentAt_ = content->getPosition();
            owner_.paintEntireComponent(g, false);
            return;
        }
        const juce::Rectangle<int> imageBounds = bounds * scale_;
        // Where every pixel is opaque the picture is kept without alpha: put
        // on the window, its rows are then copied instead of blended.
        const juce::Image::PixelFormat format = owner_.paintsOpaque() ? juce::Image::RGB : juce::Image::ARGB;
        if (image_.isNull() || image_.getBounds() != imageBounds || image_.getFormat() != format) {
            image_ = juce::Image(format, std::max(1, imageBounds.getWidth()), std::max(1, imageBounds.getHeight()),
                                 true);
            valid_.clear();
        }
        applyPending();
        const juce::Rectangle<int> clip = g.getClipBounds().getIntersection(bounds);
        juce::RectangleList<int> unasked(clip);
        if (!unaccounted_) unasked.subtract(asked_);
        valid_.subtract(unasked);
        asked_.clear();
        unaccounted_ = false;
        drawn_ = 0;
        if (!valid_.containsRectangle(bounds)) {
            juce::RectangleList<int> todo(bounds);
            todo.subtract(valid_);
            for (const juce::Rectangle<int> &r : todo) drawn_ += static_cast<long>(r.getWidth()) * r.getHeight();
            paint_into_picture(owner_, image_, valid_, scale_, format == juce::Image::ARGB);
        }
        valid_ = bounds;
        if (auto *content = owner_.getViewedComponent()) contentAt_ = content->getPosition();
        draw_picture(g, owner_, image_);
    }

    bool invalidateAll() override {
        pending_.clear();
        valid_.clear();
        unaccounted_ = true;
        return true;
    }

    bool invalidate(const juce::Rectangle<int> &area) override {
        // Only the last two requests can be a move's; the rest are taken out
        // of the valid area in batches. Past a few dozen requests in one
        // frame the next paint takes its whole clip as asked for anew.
        if (pending_.size() >= 32) {
            for (std::size_t i = 0; i + 1 < pending_.size(); ++i) valid_.subtract(pending_[i]);
            pending_.erase(pending_.begin(), pending_.end() - 1);
        }
        pending_.push_back(area);
        if (asked_.getNumRectangles() >= 32)
            unaccounted_ = true;
        else if (!unaccounted_)
            asked_.add(area);
        return true;
    }

    void releaseResources() override {
        image_ = juce::Image();
        valid_.clear();
        pending_.clear();
    }

    // The viewed component is now at `at` in the holder, whose area in the
    // viewport is `holder` (empty when the component was resized).
    void contentMoved(juce::Point<int> at, juce::Rectangle<int> holder) {
        const juce::Point<int> delta = at - contentAt_;
        contentAt_ = at;
        if (!holder.isEmpty() && delta != juce::Point<int>()) scrolled_ = true;
        const std::size_t n = pending_.size();
        if (image_.isNull() || scale_ != 1.0f || holder.isEmpty() || n < 2 || pending_[n - 1] != holder ||
            pending_[n - 2] != holder)
            return;
        pending_.resize(n - 2);
        applyPending();
        // What stays in sight moves by delta; the rest of the holder is drawn anew.
        const juce::Rectangle<int> kept = holder.getIntersection(holder - delta);
        juce::RectangleList<int> inside(valid_), outside(valid_);
        inside.clipTo(kept);
        outside.subtract(holder);
        if (!kept.isEmpty())
            image_.moveImageSection(kept.getX() + delta.x, kept.getY() + delta.y, kept.getX(), kept.getY(),
                                    kept.getWidth(), kept.getHeight());
        inside.offsetAll(delta);
        valid_ = outside;
        valid_.add(inside);
    }

    long drawn() const { return drawn_; }

private:
    void applyPending() {
        for (const juce::Rectangle<int> &r : pending_) valid_.subtract(r);
        pending_.clear();
    }

    PatcherViewport &owner_;
    juce::Image image_;
    juce::RectangleList<int> valid_;          // what the picture shows as it now is
    std::vector<juce::Rectangle<int>> pending_;  // repaints asked for since the last move or paint
    juce::RectangleList<int> asked_;          // every area asked for since the last paint
    bool unaccounted_ = true;                 // too many asked for to keep: take the whole clip
    juce::Point<int> contentAt_;              // where the viewed component was when the picture showed it
    float scale_ = 1.0f;
    long drawn_ = 0;
    bool scrolled_ = false;  // a picture is kept from the first scroll on
};

PatcherViewport::PatcherViewport(PatcherComponent *canvas) : canvas_(canvas) {
    setWantsKeyboardFocus(false);
    repaint();
    overlay_ = std::make_unique<ParameterMappingOverlay>(canvas_);
    addChildComponent(overlay_.get());
    overlay_->setAlwaysOnTop(true);
    scrollImage_ = new ScrollImage(*this);
    setCachedComponentImage(scrollImage_);
    setLookAndFeel(&PatcherLookAndFeel::getInstance());
    fader_ = std::make_unique<ScrollbarFader>(*this);
    fader_->wake();
}

PatcherViewport::~PatcherViewport() {
    fader_.reset();
    setLookAndFeel(nullptr);
    setViewedComponent(nullptr, false);
    overlay_.reset();
    stopTimer();
}

bool PatcherViewport::keyPressed(const juce::KeyPress &key) {
    if (preferences_getlong("arrowkeysscrollpatcher") == 0) return false;
    return juce::Viewport::keyPressed(key);
}

juce::Colour PatcherViewport::getStripColour() const {
    t_jrgba c{1, 1, 1, 1};
    if (canvas_->getLocked())
        jpatcher_get_bgcolor(canvas_->patcher, &c);
    else
        jpatcher_get_editing_bgcolor(canvas_->patcher, &c);
    juce::Colour colour = juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                                      static_cast<float>(c.blue), static_cast<float>(c.alpha));
    if (auto *top = getTopLevelComponent(); top && top->isOpaque()) colour = colour.withAlpha(1.0f);
    return colour;
}

void PatcherViewport::paint(juce::Graphics &g) {
    if (!canvas_) return;
    // The strips beside the content where the scroll bars take room; the
    // colour, read through the patcher's styles, only when one is painted
    // (a box's repaint meets none).
    const int mw = getMaximumVisibleWidth(), mh = getMaximumVisibleHeight();
    const juce::Rectangle<int> clip = g.getClipBounds();
    const juce::Rectangle<int> right(mw, 0, getWidth() - mw, getHeight()), below(0, mh, getWidth(), getHeight() - mh);
    const bool paintRight = getWidth() > mw && right.intersects(clip), paintBelow = getHeight() > mh && below.intersects(clip);
    if (!paintRight && !paintBelow) return;
    g.setColour(getStripColour());
    if (paintRight) g.fillRect(right);
    if (paintBelow) g.fillRect(below);
}

bool PatcherViewport::paintsOpaque() const {
    const juce::Component *content = getViewedComponent();
    if (!canvas_ || !content || content != canvas_->contentComponent.get() || !content->isVisible() ||
        content->isTransformed() || content->getAlpha() < 1.0f)
        return false;
    // The holder fills the viewport but for the strips painted beside it, and
    // the content fills the holder.
    const juce::Component *holder = content->getParentComponent();
    if (!holder || !holder->isVisible() || holder->isTransformed() || holder->getAlpha() < 1.0f ||
        holder->getBoundsInParent() != juce::Rectangle<int>(getMaximumVisibleWidth(), getMaximumVisibleHeight()) ||
        !content->getBounds().contains(holder->getLocalBounds()))
        return false;
    const std::optional<juce::Colour> background = canvas_->contentComponent->getBackgroundColour();
    return background && background->isOpaque() && getStripColour().isOpaque();
}

void PatcherViewport::startAnimation(juce::Point<int> target, uint32_t end) {
    stopTimer();
    target_ = target;
    endTime_ = end;
    startTimer(kAnimationPeriod);
}

void PatcherViewport::stopAnimation() {
    stopTimer();
    endTime_ = 0;
}

void PatcherViewport::animationStep(uint32_t now) {
    const int period = getTimerInterval();
    if (period > 0) {
        const int steps = (static_cast<int>(endTime_) - static_cast<int>(now)) / period;
        if (steps > 0) {
            const juce::Point<int> pos = getViewPosition();
            const int dx = static_cast<int>(std::nearbyint(static_cast<double>(target_.x - pos.x) / steps));
            const int dy = static_cast<int>(std::nearbyint(static_cast<double>(target_.y - pos.y) / steps));
            if (dx != 0 || dy != 0) {
                setViewPosition(pos + juce::Point<int>(dx, dy));
                return;
            }
        }
    }
    setViewPosition(target_);
    stopTimer();
    endTime_ = 0;
}

void PatcherViewport::timerCallback() { animationStep(juce::Time::getMillisecondCounter()); }

void PatcherViewport::componentMovedOrResized(juce::Component &c, bool wasMoved, bool wasResized) {
    if (ScrollImage *picture = keptPicture(); picture && &c == getViewedComponent() && c.getParentComponent()) {
        if (wasMoved && !wasResized)
            picture->contentMoved(c.getPosition(), c.getParentComponent()->getBoundsInParent());
        else
            picture->contentMoved(c.getPosition(), {});
    }
    juce::Viewport::componentMovedOrResized(c, wasMoved, wasResized);
}

PatcherViewport::ScrollImage *PatcherViewport::keptPicture() const {
    return getCachedComponentImage() == scrollImage_ ? scrollImage_ : nullptr;
}

void PatcherViewport::releaseScrollImage() {
    if (ScrollImage *picture = keptPicture()) picture->releaseResources();
}

long PatcherViewport::getLastDrawnArea() const {
    const ScrollImage *picture = keptPicture();
    return picture ? picture->drawn() : -1;
}

void PatcherViewport::visibleAreaChanged(const juce::Rectangle<int> &) {
    if (overlay_) overlay_->setBounds(getLocalBounds());
    if (fader_) fader_->wake();
    if (!canvas_) return;
    if (canvas_->view) object_method(canvas_->view, gensym("visiblecanvasrectnotify"));
    if (canvas_->boundsQelem) qelem_set(canvas_->boundsQelem);
}

}  // namespace qor::editor
