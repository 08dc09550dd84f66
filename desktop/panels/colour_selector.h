// The program's colour selector: a colour display at the top, a
// saturation/brightness field with a hue strip beside it, red, green, blue
// and alpha sliders whose numbers show as 0-255, 0-1 or hexadecimal, a row
// of mode and swatch buttons and a grid of swatches. Listeners hear every
// change through the change broadcaster and read currentDisplayColour().
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "app/widgets/look_and_feel.h"

namespace qor::desktop {

// Builds a colour picker from small child components that each keep a reference to the one
// JColourSelector that owns them. The selector holds the state: a colour, its hue, saturation and
// brightness as separate floats, and the number mode. The field and the hue strip work on such
// floats by reference, while sliders and buttons report through listener interfaces the selector
// inherits privately. Swatch storage is left to virtual methods, so a subclass decides where the
// swatch colours live.
class JColourSelector;

class JColourComponentSlider final : public juce::Slider {
public:
    explicit JColourComponentSlider(JColourSelector &owner, const juce::String &name);
    // The two conversions are a pair: a format written here must also be understood by
    // getValueFromText(), which reads what the user types.
    juce::String getTextFromValue(double value) override;
    double getValueFromText(const juce::String &text) override;

private:
    JColourSelector &owner_;
};

class JColourSpaceMarker final : public juce::Component {
public:
    // Lets clicks and drags on the marker fall through to the field under it; otherwise the marker
    // would swallow a drag that starts on it.
    JColourSpaceMarker() { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics &g) override;
};

class JColourSpaceView final : public juce::Component {
public:
    // The floats are bound as references, not copied, so they must outlive this view and a
    // temporary cannot be passed.
    JColourSpaceView(JColourSelector &owner, float &h, float &s, float &v, int edge);
    void paint(juce::Graphics &g) override;
    // A press counts as a drag that has not moved yet, so a single click already picks a colour.
    void mouseDown(const juce::MouseEvent &e) override { mouseDrag(e); }
    void mouseDrag(const juce::MouseEvent &e) override;
    void resized() override;
    void updateIfNeeded();

private:
    JColourSelector &owner_;
    float &h_, &s_, &v_;
    float lastHue_ = 0;
    JColourSpaceMarker marker_;
    int edge_;
};

class JHueSelectorMarker final : public juce::Component {
public:
    JHueSelectorMarker() { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics &g) override;
};

class JHueSelectorComp final : public juce::Component {
public:
    JHueSelectorComp(JColourSelector &owner, float &h, float &s, float &v, int edge);
    void paint(juce::Graphics &g) override;
    // As in the colour field, a press goes through the drag code, so one click on the strip is
    // enough.
    void mouseDown(const juce::MouseEvent &e) override { mouseDrag(e); }
    void mouseDrag(const juce::MouseEvent &e) override;
    void resized() override;

private:
    JColourSelector &owner_;
    float &h_, &s_, &v_;
    JHueSelectorMarker marker_;
    int edge_;
};

class ColourTextButton final : public juce::TextButton {
public:
    class ColourTextButtonLookAndFeel final : public qor::app::QorLookAndFeel {
    public:
        juce::Font getTextButtonFont(juce::TextButton &, int buttonHeight) override;
    };
    ColourTextButton(const juce::String &text, int id);
    ~ColourTextButton() override;
    int identifier() const { return id_; }

private:
    int id_;
    // JUCE does not take ownership of a look-and-feel handed to a component, hence the owning
    // pointer. As a member it is destroyed before the TextButton base.
    std::unique_ptr<ColourTextButtonLookAndFeel> look_;
};

class ColourDisplayComp final : public juce::Component {
public:
    explicit ColourDisplayComp(JColourSelector &owner) : owner_(owner) {}
    void paint(juce::Graphics &g) override;
    void mouseDrag(const juce::MouseEvent &e) override;

private:
    JColourSelector &owner_;
};

class SwatchComponent final : public juce::Component {
public:
    SwatchComponent(JColourSelector &owner, int index) : owner_(owner), index_(index) {}
    void paint(juce::Graphics &g) override;
    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    void mouseDown(const juce::MouseEvent &) override;
    int index() const { return index_; }

private:
    JColourSelector &owner_;
    int index_;
    bool hover_ = false;
};

class JColourSelector : public juce::Component,
                        public juce::ChangeBroadcaster,
                        private juce::Slider::Listener,
                        private juce::Button::Listener {
public:
    // Single bits, to be joined with |: alpha, top colour and sliders together are 1 + 2 + 4 = 7,
    // and all five give 31.
    enum Flags { showAlpha = 1, showColourAtTop = 2, showSliders = 4, showColourspace = 8, showButtons = 16 };
    enum Mode { mode255 = 1, mode01 = 2, modeHex = 3 };
    // Ids start at 1 because button() reads buttons_[id - 1]: buttonSave is 6 and uses slot 5, the
    // last. A new id needs a larger array and a wider range check there.
    enum ButtonId { button255 = 1, button01, buttonHex, buttonStore, buttonLoad, buttonSave };

    JColourSelector(int flags, int edgeGap, int fieldEdge);
    ~JColourSelector() override;

    // While the JColourSelector constructor runs, a call to this resolves to the base version and
    // gives 0, even when a subclass with swatches is being built.
    virtual int getNumSwatches() const { return 0; }
    // The base answers black and drops what is stored, so a subclass that reports swatches has to
    // override these two as well.
    virtual juce::Colour getSwatchColour(int) const { return juce::Colours::black; }
    virtual void setSwatchColour(int, const juce::Colour &) {}

    // Returned with its stored alpha, whether or not an alpha slider is shown.
    juce::Colour currentColour() const { return colour_; }
    // The current colour, made opaque unless the alpha slider is shown.
    juce::Colour currentDisplayColour() const;
    // Sets the colour from outside: nothing when it is the colour shown;
    // with silent set, the update that follows sends no change message.
    void setCurrentColour(juce::Colour c, bool silent = false);
    void update();

    int flags() const { return flags_; }
    int displayMode() const { return mode_; }
    bool storeMode() const { return storeMode_; }
    void setEmbedded(bool flag) { embedded_ = flag; }
    bool embedded() const { return embedded_; }

    // The parts (null when their feature is off), for the host and tests.
    JColourComponentSlider *slider(int i) const { return i >= 0 && i < 4 ? sliders_[i].get() : nullptr; }
    ColourTextButton *button(int id) const { return id >= 1 && id <= 6 ? buttons_[id - 1].get() : nullptr; }
    JColourSpaceView *field() const { return field_.get(); }
    JHueSelectorComp *hueStrip() const { return hue_.get(); }
    ColourDisplayComp *display() const { return display_.get(); }
    // The selector keeps ownership of the parts these accessors return, so callers must not delete
    // them.
    SwatchComponent *swatch(int i) const { return i >= 0 && i < swatches_.size() ? swatches_[i] : nullptr; }
    int numSwatchComponents() const { return swatches_.size(); }

    void paint(juce::Graphics &g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &) override {}

    // The display mode every new selector starts in (2 at first).
    static int &sharedDisplayMode();

private:
    // Gives these three access to private members such as setHsv() and swatchPressed(). The
    // sliders, buttons and colour display are not friends and have the public interface only.
    friend class JColourSpaceView;
    friend class JHueSelectorComp;
    friend class SwatchComponent;

    void setHsv(float h, float s, float v);
    void swatchPressed(int index);
    void sliderValueChanged(juce::Slider *) override;
    void buttonClicked(juce::Button *) override;
    void buttonStateChanged(juce::Button *) override {}
    void recomputeHsv();

    juce::Colour colour_ = juce::Colours::white;
    // These match the white above: no saturation at full brightness. The three are kept beside the
    // colour because a grey has no hue that could be read back from its red, green and blue.
    float h_ = 0, s_ = 0, v_ = 1;
    std::unique_ptr<JColourComponentSlider> sliders_[4];
    std::unique_ptr<ColourTextButton> buttons_[6];
    // Declared after h_, s_ and v_, so the field and hue strip are destroyed before the floats
    // they may refer to.
    std::unique_ptr<JColourSpaceView> field_;
    std::unique_ptr<JHueSelectorComp> hue_;
    std::unique_ptr<ColourDisplayComp> display_;
    juce::OwnedArray<SwatchComponent> swatches_;
    juce::Point<int> downPosition_;
    int flags_;
    int topSpace_ = 0;
    int edge_;
    int mode_;
    bool storeMode_ = false;
    bool embedded_ = false;
    bool silent_ = false;
};

// The selector with the application's 56 shared swatches.
class ColourSelectorWithSwatches final : public JColourSelector {
public:
    ColourSelectorWithSwatches(int flags, int edgeGap, int fieldEdge);
    int getNumSwatches() const override;
    juce::Colour getSwatchColour(int index) const override;
    void setSwatchColour(int index, const juce::Colour &colour) override;
};

}  // namespace qor::desktop
