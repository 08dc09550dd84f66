// A component that shows another (its content) cut to a path, with a rim
// along the path. The content lives in a hidden holder put on the desktop
// with a substitute window peer whose place, coordinates, focus and hit
// testing are this component's: the component paints the holder into an
// image, fills the path with it and hands its mouse events to the peer, so
// the content behaves as a whole window seen through the path. The
// magnifier shows a second patcher view through it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qor::editor {

class ClippedToPathComponent;

// The content's holder: on the desktop, with a ClippedToPathPeer.
class PeerHolderComp : public juce::Component {
public:
    explicit PeerHolderComp(ClippedToPathComponent &owner) : owner_(owner) {}
    juce::ComponentPeer *createNewPeer(int styleFlags, void *nativeWindowToAttachTo) override;
    void mouseWheelMove(const juce::MouseEvent &, const juce::MouseWheelDetails &) override;

private:
    ClippedToPathComponent &owner_;
};

// A window peer without a window: everything it is asked refers to the
// ClippedToPathComponent it serves.
class ClippedToPathPeer : public juce::ComponentPeer {
public:
    ClippedToPathPeer(juce::Component &holder, ClippedToPathComponent &owner);

    void *getNativeHandle() const override { return nullptr; }
    void setVisible(bool) override {}
    void setTitle(const juce::String &) override {}
    void setBounds(const juce::Rectangle<int> &, bool) override {}
    juce::Rectangle<int> getBounds() const override;
    juce::Point<float> localToGlobal(juce::Point<float>) override;
    juce::Point<float> globalToLocal(juce::Point<float>) override;
    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;
    void setMinimised(bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon(const juce::Image &) override {}
    bool contains(juce::Point<int>, bool) const override;
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop(bool) override { return true; }
    void toFront(bool) override {}
    void toBehind(juce::ComponentPeer *) override {}
    bool isFocused() const override;
    void grabFocus() override;
    void repaint(const juce::Rectangle<int> &) override;
    void performAnyPendingRepaintsNow() override {}
    void setAlpha(float) override {}
    juce::StringArray getAvailableRenderingEngines() override;
    void textInputRequired(juce::Point<int>, juce::TextInputTarget &) override;

private:
    ClippedToPathComponent &owner_;
};

class ClippedToPathComponent : public juce::Component {
public:
    ClippedToPathComponent();
    ~ClippedToPathComponent() override;

    // The content (not owned; null for none).
    void setContentComponent(juce::Component *);
    juce::Component *getContentComponent() const { return content_; }
    void setClippingPath(const juce::Path &);
    const juce::Path &getClippingPath() const { return path_; }
    bool isComponentContentComponentOrHolderComponent(const juce::Component *) const;
    juce::Component *getHolderComponent() const { return holder_.get(); }
    juce::ComponentPeer *getSubstitutePeer() const { return peer_; }

    bool hitTest(int x, int y) override;
    void resized() override;
    void paint(juce::Graphics &) override;

    void mouseMove(const juce::MouseEvent &e) override { forward(e); }
    void mouseEnter(const juce::MouseEvent &e) override { forward(e); }
    void mouseExit(const juce::MouseEvent &e) override { forward(e); }
    void mouseDown(const juce::MouseEvent &e) override { forward(e); }
    void mouseDrag(const juce::MouseEvent &e) override { forward(e); }
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseWheelMove(const juce::MouseEvent &, const juce::MouseWheelDetails &) override;

private:
    void forward(const juce::MouseEvent &, juce::ModifierKeys mods);
    void forward(const juce::MouseEvent &e) { forward(e, e.mods); }

    std::unique_ptr<PeerHolderComp> holder_;
    juce::Component *content_ = nullptr;
    juce::Path path_;
    juce::ComponentPeer *peer_ = nullptr;
};

}  // namespace qor::editor
