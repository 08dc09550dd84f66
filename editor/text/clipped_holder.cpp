// The path-clipped holder and its substitute peer: see clipped_holder.h.
#include "editor/text/clipped_holder.h"

#include <algorithm>

#include "app/widgets/widget_services.h"

namespace qor::editor {

// --- The holder -------------------------------------------------------------------------------

juce::ComponentPeer *PeerHolderComp::createNewPeer(int, void *) { return new ClippedToPathPeer(*this, owner_); }

// The content's unused wheel turns climb to the holder, which has no parent on the desktop, so
// they would end here. They go to the owner's parent, not to the owner: the owner's own
// mouseWheelMove hands the turn back to the peer, and it would circle.
void PeerHolderComp::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) {
    if (juce::Component *parent = owner_.getParentComponent())
        parent->mouseWheelMove(e.getEventRelativeTo(parent), wheel);
}

// --- The peer ----------------------------------------------------------------------------------

ClippedToPathPeer::ClippedToPathPeer(juce::Component &holder, ClippedToPathComponent &owner)
    : juce::ComponentPeer(holder, 0), owner_(owner) {}

juce::Rectangle<int> ClippedToPathPeer::getBounds() const {
    return {owner_.getScreenX(), owner_.getScreenY(), owner_.getWidth(), owner_.getHeight()};
}

juce::Point<float> ClippedToPathPeer::localToGlobal(juce::Point<float> p) { return owner_.localPointToGlobal(p); }

// A null source means screen coordinates. The holder has the owner's size, so a point local to the
// owner is also one local to the peer.
juce::Point<float> ClippedToPathPeer::globalToLocal(juce::Point<float> p) {
    return owner_.getLocalPoint(nullptr, p);
}

// The owner's hitTest includes the path, so a point inside the rectangle but outside the path does
// not belong to this peer.
bool ClippedToPathPeer::contains(juce::Point<int> p, bool) const { return owner_.hitTest(p.x, p.y); }

bool ClippedToPathPeer::isFocused() const { return owner_.hasKeyboardFocus(true); }

// Only a real window can take the focus, so the request goes to the peer of the window the owner
// lies in; outside a window nothing happens.
void ClippedToPathPeer::grabFocus() {
    if (juce::ComponentPeer *own = owner_.getPeer()) own->grabFocus();
}

// There is no window to invalidate. The area is marked on the owner, in the same coordinates, and
// the owner's next paint draws the holder anew.
void ClippedToPathPeer::repaint(const juce::Rectangle<int> &area) { owner_.repaint(area); }

juce::StringArray ClippedToPathPeer::getAvailableRenderingEngines() {
    if (juce::ComponentPeer *own = owner_.getPeer()) return own->getAvailableRenderingEngines();
    return {};
}

void ClippedToPathPeer::textInputRequired(juce::Point<int>, juce::TextInputTarget &) {
    if (juce::ComponentPeer *own = owner_.getPeer()) own->refreshTextInputTarget();
}

// --- The clipped component -----------------------------------------------------------------

ClippedToPathComponent::ClippedToPathComponent() : holder_(std::make_unique<PeerHolderComp>(*this)) {
    holder_->setVisible(true);
    // This calls createNewPeer, which supplies the substitute peer.
    holder_->addToDesktop(0);
    // Borrowed: the holder owns its peer, so this pointer is good only while the holder stays on
    // the desktop.
    peer_ = holder_->getPeer();
    resized();
}

ClippedToPathComponent::~ClippedToPathComponent() {
    if (content_ && content_->getParentComponent() == holder_.get()) holder_->removeChildComponent(content_);
    content_ = nullptr;
    peer_ = nullptr;
    holder_.reset();
}

void ClippedToPathComponent::setContentComponent(juce::Component *content) {
    // The old content is looked at here, so a content about to be deleted must first be taken out
    // with setContentComponent(nullptr). One that has moved to another parent is left there.
    if (content_ && content_->getParentComponent() == holder_.get()) holder_->removeChildComponent(content_);
    content_ = content;
    if (content_) holder_->addAndMakeVisible(content_);
    resized();
}

void ClippedToPathComponent::setClippingPath(const juce::Path &path) {
    path_ = path;
    repaint();
}

bool ClippedToPathComponent::isComponentContentComponentOrHolderComponent(const juce::Component *c) const {
    return c && (c == content_ || c == holder_.get());
}

bool ClippedToPathComponent::hitTest(int x, int y) {
    // An empty path contains no point, so the component gets no mouse events until a path is set.
    return juce::Component::hitTest(x, y) && path_.contains(static_cast<float>(x), static_cast<float>(y));
}

void ClippedToPathComponent::resized() {
    holder_->setSize(getWidth(), getHeight());
    if (content_) content_->setBounds(0, 0, getWidth(), getHeight());
}

void ClippedToPathComponent::paint(juce::Graphics &g) {
    const int w = holder_->getWidth(), h = holder_->getHeight();
    if (w == 0 || h == 0) return;
    const juce::Rectangle<int> clip = g.getClipBounds();
    // The image starts at the component's origin and reaches at least to the clip's far edges. A
    // 200 by 100 holder with a clip ending at 203, 50 gets a 203 by 100 image, cleared to
    // transparent.
    juce::Image image(juce::Image::ARGB, std::max(w, clip.getRight()), std::max(h, clip.getBottom()), true);
    {
        juce::Graphics ig(image);
        ig.reduceClipRegion(clip);
        holder_->paintEntireComponent(ig, false);
    }
    // The identity transform keeps each image pixel at its own place in the component.
    g.setFillType(juce::FillType(image, juce::AffineTransform()));
    g.fillPath(path_);
    g.setColour(app::theme_colour("formatpalette_background"));
    // Drawn after the fill: the rim lies 2.5 pixels to each side of the path and covers the fill's
    // edge.
    g.strokePath(path_, juce::PathStrokeType(5.0f));
}

// The toolkit's mouse-up event still names the released button in its modifiers; passed on
// unchanged, the content would believe the button was down.
void ClippedToPathComponent::mouseUp(const juce::MouseEvent &e) {
    // The release reaches the peer as buttons let go.
    forward(e, e.mods.withoutMouseButtons());
}

// The peer tells presses, drags and releases apart by how the buttons in mods change from call to
// call, so one route serves all the mouse callbacks.
void ClippedToPathComponent::forward(const juce::MouseEvent &e, juce::ModifierKeys mods) {
    if (!peer_) return;
    peer_->handleMouseEvent(e.source.getType(), e.position, mods, e.pressure, e.orientation,
                            e.eventTime.toMilliseconds(), {}, 0);
}

void ClippedToPathComponent::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) {
    if (peer_)
        peer_->handleMouseWheel(e.source.getType(), e.position, e.eventTime.toMilliseconds(), wheel, 0);
    else
        juce::Component::mouseWheelMove(e, wheel);
}

}  // namespace qor::editor
