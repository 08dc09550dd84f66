// The colour selector: see colour_selector.h.
#include "desktop/panels/colour_selector.h"

#include <algorithm>
#include <cmath>

#include "app/widgets/widget_services.h"
#include "desktop/panels/swatches.h"
#include "kernel/foundation/utilities.h"
#include "qor/qor.h"

namespace qor::desktop {

namespace {

float clip01(float v) { return std::clamp(v, 0.0f, 1.0f); }
int round_int(double v) { return static_cast<int>(std::lround(v)); }

juce::String tr(const char *text) { return juce::String::fromUTF8(str_tr(text)); }

const juce::Colour kCheckerGrey(221, 221, 221);

// The colour is blended into both checker colours beforehand: an opaque colour gives an even area,
// a transparent one lets the squares show.
void fill_checker(juce::Graphics &g, juce::Rectangle<int> area, int cell, juce::Colour over) {
    g.fillCheckerBoard(area.toFloat(), static_cast<float>(cell), static_cast<float>(cell),
                       kCheckerGrey.overlaidWith(over), juce::Colours::white.overlaidWith(over));
}

t_jrgba to_rgba(juce::Colour c) {
    return {c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha()};
}

juce::Colour from_rgba(const t_jrgba &c) {
    // Clamped before rounding, so stray values cannot wrap round in a byte: 0.5 gives 127.5 and so
    // 128, and 1.2 gives 255 like 1.0.
    auto byte = [](double v) { return static_cast<juce::uint8>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return juce::Colour(byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha));
}

}  // namespace

// --- Sliders -------------------------------------------------------------------------------------

JColourComponentSlider::JColourComponentSlider(JColourSelector &owner, const juce::String &name)
    : juce::Slider(name), owner_(owner) {
    // The value is a channel byte in every display mode; the modes change only how it is written
    // and read as text.
    setRange(0.0, 255.0, 1.0);
}

juce::String JColourComponentSlider::getTextFromValue(double value) {
    // The value 128 shows as "128", "0.50" or "80", depending on the mode.
    const int v = round_int(value);
    switch (owner_.displayMode()) {
        case JColourSelector::mode01: return juce::String::formatted("%.2f", value / 255.0);
        case JColourSelector::modeHex: return juce::String::formatted("%X", v);
        default: return juce::String(v);
    }
}

double JColourComponentSlider::getValueFromText(const juce::String &text) {
    // The reverse of getTextFromValue, with what is typed held in range. In the 0-1 mode "0.5"
    // gives 127.5, which the slider's step of 1 brings to 128.
    const juce::String t = text.trim();
    switch (owner_.displayMode()) {
        case JColourSelector::mode01: return std::clamp(t.getDoubleValue(), 0.0, 1.0) * 255.0;
        case JColourSelector::modeHex:
            // Read as 64 bits and then clamped, so that a long entry is cut to the limit and not
            // wrapped: "1FF" is 511 and becomes 255.
            return static_cast<double>(std::clamp<juce::int64>(t.getHexValue64(), 0, 255));
        default: return static_cast<double>(std::clamp<juce::int64>(t.getLargeIntValue(), 0, 255));
    }
}

// --- The colour field --------------------------------------------------------------------------

void JColourSpaceMarker::paint(juce::Graphics &g) {
    // A dark ring around a light one, so the marker shows on bright and on dark colours alike.
    g.setColour(juce::Colour::greyLevel(0.1f));
    g.drawEllipse(getLocalBounds().toFloat().reduced(1.0f), 1.0f);
    g.setColour(juce::Colour::greyLevel(0.9f));
    g.drawEllipse(getLocalBounds().toFloat().reduced(2.0f), 1.0f);
}

// h, s and v are references to the selector's own values, not copies. The view reads the current
// colour through them and must not outlive the selector.
JColourSpaceView::JColourSpaceView(JColourSelector &owner, float &h, float &s, float &v, int edge)
    : owner_(owner), h_(h), s_(s), v_(v), edge_(edge) {
    addAndMakeVisible(marker_);
    setMouseCursor(juce::MouseCursor::CrosshairCursor);
}

void JColourSpaceView::paint(juce::Graphics &g) {
    const int w = getWidth(), h = getHeight(), e = edge_;
    const float iw = static_cast<float>(w - 2 * e), ih = static_cast<float>(h - 2 * e);
    // Until it is laid out the field may be no larger than its edges; the divisions below need a
    // positive size.
    if (iw <= 0 || ih <= 0) return;
    const juce::Rectangle<int> clip = g.getClipBounds();
    // Starting on even pixels keeps a partial repaint on the same grid of 2 by 2 blocks as a full
    // one: a clip from 13 starts at 12. With an edge of 7 the first column is 6, just outside the
    // field, and clip01 turns its slightly negative saturation into 0.
    const int x0 = std::max(clip.getX(), e) & ~1, y0 = std::max(clip.getY(), e) & ~1;
    const int x1 = std::min(clip.getRight(), w - e), y1 = std::min(clip.getBottom(), h - e);
    for (int y = y0; y < y1; y += 2) {
        // Brightness falls from 1 at the top to 0 at the bottom, while saturation grows from left
        // to right.
        const float v = clip01(1.0f - static_cast<float>(y - e) / ih);
        for (int x = x0; x < x1; x += 2) {
            const float s = clip01(static_cast<float>(x - e) / iw);
            g.setColour(juce::Colour(h_, s, v, 1.0f));
            g.fillRect(x, y, 2, 2);
        }
    }
}

void JColourSpaceView::mouseDrag(const juce::MouseEvent &e) {
    const float iw = static_cast<float>(getWidth() - 2 * edge_), ih = static_cast<float>(getHeight() - 2 * edge_);
    if (iw <= 0 || ih <= 0) return;
    // Clamped, so a drag that leaves the field follows its border. With a width of 214 and an edge
    // of 7 the field is 200 wide, and x = 107 gives 0.5.
    const float s = clip01(static_cast<float>(e.x - edge_) / iw);
    const float v = clip01(1.0f - static_cast<float>(e.y - edge_) / ih);
    // A move that changes nothing, such as one further outside the field, sends no change message.
    if (s == s_ && v == v_) return;
    owner_.setHsv(h_, s, v);
}

void JColourSpaceView::updateIfNeeded() {
    // The picture depends on the hue alone, so the costly repaint is kept for a new hue;
    // saturation and brightness only move the marker.
    if (lastHue_ != h_) {
        lastHue_ = h_;
        repaint();
    }
    resized();
}

void JColourSpaceView::resized() {
    const int e = edge_;
    // The marker is two edges wide, so placing its left side at the scaled value centres it on the
    // colour's point. With width 214, edge 7 and saturation 0.5 it spans 100 to 114, with its
    // centre at 107, where mouseDrag reads 0.5.
    marker_.setBounds(round_int((getWidth() - 2 * e) * s_), round_int((1.0f - v_) * (getHeight() - 2 * e)), 2 * e,
                      2 * e);
}

// --- The hue strip -------------------------------------------------------------------------------

void JHueSelectorMarker::paint(juce::Graphics &g) {
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    juce::Path p;
    // Two triangles point inwards from the sides and leave the middle of the strip uncovered, so
    // the hue between their tips can be seen.
    p.addTriangle(1.0f, 1.0f, w * 0.3f, h * 0.5f, 1.0f, h - 1.0f);
    p.addTriangle(w - 1.0f, 1.0f, w * 0.7f, h * 0.5f, w - 1.0f, h - 1.0f);
    g.setColour(juce::Colours::white.withAlpha(0.75f));
    g.fillPath(p);
    g.setColour(juce::Colours::black.withAlpha(0.75f));
    g.strokePath(p, juce::PathStrokeType(1.2f));
}

JHueSelectorComp::JHueSelectorComp(JColourSelector &owner, float &h, float &s, float &v, int edge)
    : owner_(owner), h_(h), s_(s), v_(v), edge_(edge) {
    addAndMakeVisible(marker_);
}

void JHueSelectorComp::paint(juce::Graphics &g) {
    const int w = getWidth(), h = getHeight(), e = edge_;
    const float ih = static_cast<float>(h - 2 * e);
    if (ih <= 0) return;
    const juce::Rectangle<int> clip = g.getClipBounds();
    // Draws one row for each hue, from 0 at the top, and only the rows that need repainting.
    for (int y = std::min(clip.getBottom(), h - e) - 1; y >= std::max(clip.getY(), e); --y) {
        g.setColour(juce::Colour(clip01(static_cast<float>(y - e) / ih), 1.0f, 1.0f, 1.0f));
        g.fillRect(e, y, w - 2 * e, 1);
    }
}

void JHueSelectorComp::mouseDrag(const juce::MouseEvent &e) {
    const float ih = static_cast<float>(getHeight() - 2 * edge_);
    if (ih <= 0) return;
    const float hue = clip01(static_cast<float>(e.y - edge_) / ih);
    if (hue == h_) return;
    // Saturation and brightness go back unchanged, so a drag on the strip alters the hue alone.
    owner_.setHsv(hue, s_, v_);
}

void JHueSelectorComp::resized() {
    // Two edges high, so that its middle lies on the row of the current hue, as with the field's
    // marker.
    marker_.setBounds(0, round_int((getHeight() - 2 * edge_) * h_), getWidth(), 2 * edge_);
}

// --- Buttons ---------------------------------------------------------------------------------------

juce::Font ColourTextButton::ColourTextButtonLookAndFeel::getTextButtonFont(juce::TextButton &, int) {
    return qor::app::system_font(11.0f, juce::Font::bold);
}

ColourTextButton::ColourTextButton(const juce::String &text, int id)
    : juce::TextButton(text), id_(id), look_(std::make_unique<ColourTextButtonLookAndFeel>()) {
    // The button keeps only a pointer to the look it owns, so the destructor must clear it before
    // look_ is destroyed.
    setLookAndFeel(look_.get());
}

ColourTextButton::~ColourTextButton() { setLookAndFeel(nullptr); }

// --- The display -----------------------------------------------------------------------------------

void ColourDisplayComp::paint(juce::Graphics &g) {
    fill_checker(g, getLocalBounds(), 10, owner_.currentDisplayColour());
}

void ColourDisplayComp::mouseDrag(const juce::MouseEvent &e) {
    auto *container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    // Drag events keep coming while the mouse moves; only the first may start a drag, and only
    // inside a container that supports it.
    if (!container || container->isDragAndDropActive()) return;
    const juce::Colour c = owner_.currentDisplayColour();
    juce::Image image(juce::Image::ARGB, 16, 16, true);
    {
        // The drawing context ends with this block, before the image's pixels are changed below.
        juce::Graphics ig(image);
        ig.fillAll(c);
        ig.setColour(juce::Colours::black);
        ig.drawRect(0, 0, 16, 16, 1);
    }
    image.multiplyAllAlphas(0.9f);
    // The text is what a drop target receives. Without it there is nothing to drop, so no drag
    // starts.
    const char *text = jdrag_color_tostring(nullptr, 0, nullptr, 0, c.getFloatRed(), c.getFloatGreen(),
                                            c.getFloatBlue(), c.getFloatAlpha());
    if (!text || !*text) return;
    // The image's offset from the mouse: a press at (40, 10) gives (-40, -10), which puts the
    // image at the display's top left corner.
    const juce::Point<int> offset(-e.getMouseDownX(), -e.getMouseDownY());
    container->startDragging(juce::String::fromUTF8(text), this, juce::ScaledImage(image), true, &offset);
}

// --- Swatches --------------------------------------------------------------------------------------

void SwatchComponent::paint(juce::Graphics &g) {
    // Read afresh at each paint and never stored, so after a change to the shared swatches a
    // repaint is enough.
    const juce::Colour c = owner_.getSwatchColour(index_);
    juce::Rectangle<int> area = getLocalBounds();
    // In store mode a frame marks the swatch that a press would overwrite, and the colour shrinks
    // to make room for it.
    if (owner_.storeMode() && hover_) {
        g.setColour(juce::Colours::black);
        g.drawRect(area, 1);
        area = area.reduced(2);
    }
    fill_checker(g, area, 6, c);
    if (hover_) {
        g.setColour(c.contrasting());
        g.setFont(qor::app::system_font(10.0f, juce::Font::bold));
        // Numbers are shown from 1, so index 0 reads "1".
        g.drawSingleLineText(juce::String(index_ + 1), 3, 9);
    }
}

void SwatchComponent::mouseEnter(const juce::MouseEvent &) {
    hover_ = true;
    repaint();
}

void SwatchComponent::mouseExit(const juce::MouseEvent &) {
    hover_ = false;
    repaint();
}

void SwatchComponent::mouseDown(const juce::MouseEvent &) { owner_.swatchPressed(index_); }

// --- The selector ----------------------------------------------------------------------------------

int &JColourSelector::sharedDisplayMode() {
    // One mode for the whole process: a new selector starts in the mode picked last, while those
    // already open keep their own.
    static int mode = mode01;
    return mode;
}

JColourSelector::JColourSelector(int flags, int edgeGap, int fieldEdge)
    : flags_(flags), edge_(edgeGap), mode_(sharedDisplayMode()) {
    // The hue, saturation and brightness must match the starting colour before the field and the
    // strip, which refer to them, are made.
    recomputeHsv();
    if (flags_ & showSliders) {
        // All four sliders are made even without showAlpha, and the fourth is then only hidden.
        // sliderValueChanged can therefore read every channel without a check.
        static const char *const kNames[] = {"red", "green", "blue", "alpha"};
        for (int i = 0; i < 4; ++i) {
            sliders_[i] = std::make_unique<JColourComponentSlider>(*this, tr(kNames[i]));
            addAndMakeVisible(*sliders_[i]);
            sliders_[i]->addListener(this);
        }
        sliders_[3]->setVisible((flags_ & showAlpha) != 0);
    }
    if (flags_ & showColourspace) {
        field_ = std::make_unique<JColourSpaceView>(*this, h_, s_, v_, fieldEdge);
        hue_ = std::make_unique<JHueSelectorComp>(*this, h_, s_, v_, fieldEdge);
        addAndMakeVisible(*field_);
        addAndMakeVisible(*hue_);
    }
    if (flags_ & showButtons) {
        const juce::String texts[] = {"0-255", "0-1", "hex", tr("store"), tr("load"), tr("save")};
        for (int i = 0; i < 6; ++i) {
            // Identifiers start at 1, so a button's place in the array is its identifier less 1.
            // The display modes use the same numbers as the first three buttons, and the order of
            // the texts must keep to that.
            buttons_[i] = std::make_unique<ColourTextButton>(texts[i], i + 1);
            // The three mode buttons and "store" stay down when clicked; "load" and "save" act
            // once.
            if (i < 4) buttons_[i]->setClickingTogglesState(true);
            addAndMakeVisible(*buttons_[i]);
            buttons_[i]->addListener(this);
        }
        // Notifies on purpose: buttonClicked then runs for the starting mode just as for a click.
        if (mode_ >= mode255 && mode_ <= modeHex)
            buttons_[mode_ - 1]->setToggleState(true, juce::sendNotificationSync);
    }
    if (flags_ & showColourAtTop) {
        display_ = std::make_unique<ColourDisplayComp>(*this);
        addAndMakeVisible(*display_);
    }
    update();
}

JColourSelector::~JColourSelector() {
    // A change still waiting goes out now, while listeners can still read the colour and the parts
    // exist.
    dispatchPendingMessages();
    // The parts refer to this object and to its h_, s_ and v_, so they are destroyed before it.
    for (auto &s : sliders_) s.reset();
    for (auto &b : buttons_) b.reset();
    field_.reset();
    hue_.reset();
    display_.reset();
    swatches_.clear();
}

juce::Colour JColourSelector::currentDisplayColour() const {
    // The cast selects withAlpha's byte version, where 255 is opaque; a plain 255 would be
    // ambiguous with the float version, where 1.0 is.
    return (flags_ & showAlpha) ? colour_ : colour_.withAlpha(static_cast<juce::uint8>(255));
}

// Used only when a colour arrives as red, green and blue. A grey has no hue of its own, so this
// loses the hue set before.
void JColourSelector::recomputeHsv() { colour_.getHSB(h_, s_, v_); }

void JColourSelector::setCurrentColour(juce::Colour c, bool silent) {
    if (c == colour_) return;
    colour_ = (flags_ & showAlpha) ? c : c.withAlpha(static_cast<juce::uint8>(255));
    recomputeHsv();
    // Lasts for a single update, which reads and clears it, so the next change notifies again.
    silent_ = silent;
    update();
}

void JColourSelector::setHsv(float h, float s, float v) {
    h_ = h;
    s_ = s;
    v_ = v;
    // The three values are kept as given and not worked out again from the colour. Dragging down
    // to black therefore keeps the hue and saturation, and dragging back up returns to the same
    // colour family instead of red or grey. Opacity stays as it was.
    colour_ = juce::Colour(h, s, v, colour_.getFloatAlpha());
    update();
}

// Each change of colour ends here, so that the sliders, markers and display agree before listeners
// are told.
void JColourSelector::update() {
    if (flags_ & showSliders) {
        const juce::uint8 channels[] = {colour_.getRed(), colour_.getGreen(), colour_.getBlue(), colour_.getAlpha()};
        // The sliders report back later through sliderValueChanged. By then their values equal
        // colour_, so that call returns early and the loop ends.
        for (int i = 0; i < 4; ++i)
            if (sliders_[i]) sliders_[i]->setValue(channels[i], juce::sendNotificationAsync);
    }
    if (flags_ & showColourspace) {
        field_->updateIfNeeded();
        hue_->resized();
    }
    // Redraws only the band between the top edge and the field, where the display lies.
    if (flags_ & showColourAtTop) repaint(0, edge_, getWidth(), topSpace_ - edge_);
    if (silent_)
        silent_ = false;
    else
        sendChangeMessage();
}

void JColourSelector::sliderValueChanged(juce::Slider *) {
    if (!(flags_ & showSliders)) return;
    // Reads all four sliders whichever one moved, since together they make the colour.
    auto channel = [this](int i) { return static_cast<juce::uint8>(round_int(sliders_[i]->getValue())); };
    const juce::Colour c(channel(0), channel(1), channel(2), channel(3));
    // Also stops the echo of update's own setValue calls. Without it the hue would be recomputed
    // after each drag in the field, and lost for greys.
    if (c == colour_) return;
    colour_ = (flags_ & showAlpha) ? c : c.withAlpha(static_cast<juce::uint8>(255));
    recomputeHsv();
    // An edit by the user is always announced.
    silent_ = false;
    update();
}

void JColourSelector::buttonClicked(juce::Button *b) {
    auto *button = dynamic_cast<ColourTextButton *>(b);
    if (!button) return;
    const int id = button->identifier();
    // The click has already toggled the button, so this is the new state.
    const bool on = button->getToggleState();
    if (id == buttonSave) {
        // The buffer goes in with the proposed name and comes back with the chosen one; the file
        // is written only when the dialog returns 0.
        char name[4096] = "untitled.qorswatches";
        t_path folder = 0;
        t_fourcc type = 0;
        const t_fourcc json = qor::kernel::fourcc("JSON");
        if (saveasdialog_extended(name, &folder, &type, &json, 1) == 0) swatches_write(name, folder);
    } else if (id == buttonLoad) {
        char name[4096] = "";
        t_path folder = 0;
        t_fourcc type = 0;
        const t_fourcc json = qor::kernel::fourcc("JSON");
        if (open_dialog(name, &folder, &type, &json, 1) == 0) {
            swatches_read(name, folder);
            swatches_mark_dirty();
            update();
            repaint();
            for (auto *s : swatches_) s->repaint();
        }
    } else if (id == buttonStore) {
        // From now until it is turned off, a press on a swatch stores the colour instead of
        // picking it.
        storeMode_ = on;
        // Redraws the swatches so that no store frame is left around the one under the mouse.
        if (!on) {
            repaint();
            for (auto *s : swatches_) s->repaint();
        }
    } else if (on) {
        // The mode buttons act as a group with one down. The others are released without
        // notification, as buttonClicked would otherwise run for them and press them again in its
        // last branch.
        for (int other = button255; other <= buttonHex; ++other)
            if (other != id && buttons_[other - 1]) buttons_[other - 1]->setToggleState(false, juce::dontSendNotification);
        mode_ = id;
        sharedDisplayMode() = id;
        // The values have not changed, so the sliders must be told to write their text again in
        // the new mode.
        for (auto &s : sliders_)
            if (s && s->isVisible()) s->updateText();
    } else {
        // Clicking the active mode has just released it; pressing it again keeps exactly one mode
        // down.
        button->setToggleState(true, juce::dontSendNotification);
    }
}

void JColourSelector::swatchPressed(int index) {
    if (storeMode_) {
        // Releasing the button with a notification runs buttonClicked, which ends store mode and
        // redraws the swatches. The line after this does the same for a selector without buttons.
        if (buttons_[buttonStore - 1])
            buttons_[buttonStore - 1]->setToggleState(false, juce::sendNotificationSync);
        storeMode_ = false;
        // Stores the colour as displayed, which is opaque when the selector has no opacity.
        setSwatchColour(index, currentDisplayColour());
        if (auto *s = swatch(index)) s->repaint();
        return;
    }
    // Not silent: picking a swatch counts as the user's change and reaches the listeners.
    setCurrentColour(getSwatchColour(index), false);
}

void JColourSelector::paint(juce::Graphics &g) {
    g.fillAll(qor::app::theme_colour("toolbar_background_active"));
    if (flags_ & showSliders) {
        g.setColour(qor::app::theme_colour("qorwindow_posttext"));
        g.setFont(qor::app::system_font(11.0f, 0));
        for (auto &s : sliders_) {
            if (!s || !s->isVisible()) continue;
            // The selector draws the labels itself from the sliders' names, right-aligned and
            // ending 8 pixels before each slider.
            g.drawText(s->getName() + ":", 0, s->getY(), s->getX() - 8, s->getHeight(),
                       juce::Justification::centredRight, false);
        }
    }
    if (!embedded_) {
        g.setColour(juce::Colours::black);
        g.drawRect(getLocalBounds(), 1);
    }
}

void JColourSelector::resized() {
    const int W = getWidth(), H = getHeight(), E = edge_;
    const int N = (flags_ & showAlpha) ? 4 : 3;
    const int S = getNumSwatches();
    // Rows hold eight swatches and are rounded up: 9 swatches give (9 + 7) / 8 = 2 rows, which
    // with an edge of 4 take 22 * 2 + 8 = 52 pixels.
    const int swatchSpace = S > 0 ? 22 * ((S + 7) / 8) + 2 * E : 0;
    // Shares of the height cap the sliders and the display, so a low window leaves room for the
    // field. At a height of 420 with an edge of 4, three sliders get min(70, 126) = 70.
    const int sliderSpace = (flags_ & showSliders) ? std::min(E + 22 * N, round_int(0.3 * H)) : 0;
    const int buttonSpace = (flags_ & showButtons) ? E + 20 : 0;
    topSpace_ = (flags_ & showColourAtTop) ? std::min(2 * E + 30, round_int(0.2 * H)) : E;
    int y = topSpace_;
    if (flags_ & showColourspace) {
        // At a width of 300 this is min(50, 45) = 45. With an edge of 4 the field is then 247
        // wide, and the strip runs from 255 to 296.
        const int hueWidth = std::min(50, round_int(0.15 * W));
        field_->setBounds(E, topSpace_, W - hueWidth - E - 4,
                          H - swatchSpace - buttonSpace - sliderSpace - E - topSpace_);
        const int stripX = field_->getRight() + 4;
        hue_->setBounds(stripX, topSpace_, W - E - stripX, field_->getHeight());
        y = H - swatchSpace - buttonSpace - sliderSpace - E;
    }
    if (flags_ & showSliders) {
        // At least 4, so that a slider keeps some height after the gap of 2 is taken off.
        const int sliderHeight = std::max(4, sliderSpace / N);
        for (int i = 0; i < N; ++i) {
            sliders_[i]->setBounds(round_int(0.2 * W), y, round_int(0.72 * W), sliderHeight - 2);
            y += sliderHeight;
        }
    }
    if (flags_ & showButtons) {
        const int row = y + E;
        buttons_[0]->setBounds(2 * E, row, 47, 20);
        buttons_[1]->setBounds(2 * E + 50, row, 37, 20);
        buttons_[2]->setBounds(2 * E + 90, row, 37, 20);
        const int R = W - 2 * E;
        buttons_[3]->setBounds(R - 150, row, 47, 20);
        buttons_[4]->setBounds(R - 100, row, 47, 20);
        buttons_[5]->setBounds(R - 50, row, 47, 20);
        y += 2 * E + 20;
    }
    if (flags_ & showColourAtTop) display_->setBounds(2 * E, 2 * E, W - 4 * E, topSpace_ - 4 * E);
    if (S > 0) {
        // Made here and not in the constructor, where a virtual call would not yet reach the
        // derived class's count. They are rebuilt only when the count changes.
        if (swatches_.size() != S) {
            swatches_.clear();
            for (int i = 0; i < S; ++i) addAndMakeVisible(swatches_.add(new SwatchComponent(*this, i)));
        }
        // Leaves 8 pixels at each side: a width of 300 gives (300 - 16) / 8 = 35 per swatch, of
        // which 31 are drawn.
        const int swatchWidth = (W - 16) / 8;
        y += E;
        int x = 8;
        for (int i = 0; i < S; ++i) {
            swatches_[i]->setBounds(x + 2, y + 2, swatchWidth - 4, 18);
            // After the eighth swatch of a row, x returns to the left margin and y moves down by
            // one row.
            if ((i + 1) % 8 == 0) {
                x = 8;
                y += 22;
            } else {
                x += swatchWidth;
            }
        }
    }
}

void JColourSelector::mouseDown(const juce::MouseEvent &) { downPosition_ = getPosition(); }

void JColourSelector::mouseDrag(const juce::MouseEvent &e) {
    // A selector that stands alone is moved by dragging its background, measured from where it was
    // at the press; an embedded one stays put.
    if (!embedded_) setTopLeftPosition(downPosition_ + e.getOffsetFromDragStart());
}

// --- With swatches ---------------------------------------------------------------------------------

ColourSelectorWithSwatches::ColourSelectorWithSwatches(int flags, int edgeGap, int fieldEdge)
    : JColourSelector(flags, edgeGap, fieldEdge) {
    // A promise that paint covers the whole area, which its fillAll has to go on doing.
    setOpaque(true);
    setWantsKeyboardFocus(true);
    setBroughtToFrontOnMouseClick(true);
    setMouseClickGrabsKeyboardFocus(true);
    setName("Colour");
    // Runs resized while this class's overrides are in force, so the swatches are created here.
    setSize(300, 420);
}

int ColourSelectorWithSwatches::getNumSwatches() const {
    // The layout asks for the count before it makes any swatch, so the shared set is loaded before
    // a colour is read from it.
    swatches_ensure_loaded();
    return kSwatchCount;
}

juce::Colour ColourSelectorWithSwatches::getSwatchColour(int index) const { return from_rgba(swatches_get(index)); }

void ColourSelectorWithSwatches::setSwatchColour(int index, const juce::Colour &colour) {
    // Writes to the shared set, so other selectors show the new colour when they next repaint.
    swatches_set(index, to_rgba(colour));
}

}  // namespace qor::desktop
