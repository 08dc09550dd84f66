// The signal probe and the event probe of the cord under the mouse.
#include "editor/cords/probe_bubbles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/widgets/widget_services.h"
#include "editor/cords/cord_badges.h"
#include "editor/cords/cord_component.h"
#include "graphics/jgraphics_internal.h"
#include "qor/qor.h"

namespace qor::editor {

namespace {

// Shows what the cord under the mouse carries, in bubbles that float on the desktop. One listener
// handles signal cords: its bubble paints channels through hooks found by symbol name, is
// repainted by a timer, and takes paging keys by listening on another component. The other handles
// message cords, opening a text bubble after a delay and updating it as messages arrive. In both,
// enter() records the probed cord, and exit() ends the probe, closes the bubble and forgets the
// cord. freeingLine() goes through exit() when the probed cord is about to be freed.
constexpr int kFadeTime = 250;
constexpr int kRepaintInterval = 100;
// On the desktop, the bubbles take neither the mouse nor the keys.
constexpr int kBubbleWindowStyle = juce::ComponentPeer::windowIsTemporary |
                                   juce::ComponentPeer::windowIgnoresMouseClicks |
                                   juce::ComponentPeer::windowIgnoresKeyPresses;

bool probing_on() { return preferences_getlong("probeenable") != 0; }
bool event_probing_on() { return preferences_getlong("eventprobing") != 0; }

// An 8 by 8 square centred on the mouse, for the bubble to point at: a mouse at (100, 50) gives
// (96, 46, 8, 8).
juce::Rectangle<int> around_mouse() {
    const juce::Point<int> m = juce::Desktop::getMousePosition();
    return {m.x - 4, m.y - 4, 8, 8};
}

void style(qor::app::MyBubbleContentComponent *b, int minimumWidth) {
    b->setFadeTimes(kFadeTime, kFadeTime);
    b->setRound(6.0);
    b->setMargins(7, 7, 0);
    b->setMinimumWidth(minimumWidth);
}

juce::Colour to_colour(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// Opaque black is the starting value, so it is also the result if the lookup writes nothing.
t_jrgba theme_rgba(const char *name) {
    t_jrgba c{0, 0, 0, 1};
    t_jrgba off{0, 0, 0, 1};
    jcolor_getcolor(gensym(name), &c, &off);
    return c;
}

}  // namespace

// --- The signal layer's hooks ----------------------------------------------------------------------

const t_visualizer_hook *visualizer_hook(const char *name, uint32_t kind) {
    // Anything may be bound to a name (an object registered under it among
    // others): only a record that says what it is gets used, never called
    // blindly.
    const void *bound = name ? gensym(name)->binding : nullptr;
    if (!bound) return nullptr;
    // The magic number must be the first eight bytes of a hook record. It is copied out before any
    // cast, so a binding of some other type is never read as a t_visualizer_hook.
    uint64_t magic = 0;
    std::memcpy(&magic, bound, sizeof magic);
    if (magic != QOR_VISUALIZER_HOOK_MAGIC) return nullptr;
    const auto *hook = static_cast<const t_visualizer_hook *>(bound);
    // The kind tells callers which member of `hook` they may use, so a record bound under the
    // wrong name is refused like an outdated one.
    if (hook->version != QOR_VISUALIZER_HOOK_VERSION || hook->kind != kind) return nullptr;
    return hook;
}

// --- The signal bubble -----------------------------------------------------------------------------

int SignalBubbleComponent::m_visualizer = -1;

SignalBubbleComponent::SignalBubbleComponent() : font(qor::app::system_font(10.0f, 0)) {
    lineHeight = static_cast<int>(std::ceil(font.getHeight() + 2.0f));
    if (const t_visualizer_hook *list = visualizer_hook("__visualizers_list__", QOR_VISUALIZER_LIST))
        visualizerCount = static_cast<int>(std::max(0L, list->hook.count));
    // m_visualizer is shared by all signal bubbles and -1 means not loaded yet. The preference is
    // therefore read by the first bubble, and later ones keep the visualizer chosen with the keys.
    // A failed lookup falls back to 0.
    if (m_visualizer == -1) {
        t_atom_long index = 0;
        if (t_dictionary *prefs = simpleprefs_dictionary())
            if (dictionary_getlong(prefs, gensym("visualizer_index"), &index) != 0) index = 0;
        m_visualizer = static_cast<int>(index);
    }
}

SignalBubbleComponent::~SignalBubbleComponent() = default;

// Adds the window only once, so it may be called again to move a bubble that is already on the
// desktop.
void SignalBubbleComponent::open(juce::Point<int> at) {
    if (!isOnDesktop()) addToDesktop(kBubbleWindowStyle);
    setPosition(at.x, at.y, {at.x - 4, at.y - 4, 8, 8});
    appear();
}

// The last page may be short: with 10 channels, 4 visible and firstChannel 8, only 2 are shown.
// The outer max keeps the count from going negative.
int SignalBubbleComponent::shownChannels() const {
    return std::max(0, std::min(visibleChannels, channelCount - firstChannel));
}

// Tells the signal layer which channels and which visualizer are on screen, so it has to be called
// again after anything changes m_visualizer, firstChannel or the channel counts.
void SignalBubbleComponent::activateShown() const {
    if (const t_visualizer_hook *h = visualizer_hook("visualizers_activate", QOR_VISUALIZER_ACTIVATE))
        if (h->hook.activate) h->hook.activate(0, m_visualizer, firstChannel, shownChannels());
}

// Empty when everything fits on one page. Otherwise channels are counted from 1: 10 channels, 4
// visible and firstChannel 4 read "5 - 8 of 10".
juce::String SignalBubbleComponent::getPagingText() const {
    if (visibleChannels >= channelCount) return {};
    char text[128];
    sprintf_tr(text, sizeof text, "%d - %d of %d", firstChannel + 1, firstChannel + shownChannels(), channelCount);
    return juce::String::fromUTF8(text);
}

juce::String SignalBubbleComponent::getVisualizerText() const {
    auto name_of = [](int index) {
        // Starts zeroed so that an absent hook gives an empty name; the last byte is set to zero
        // again after the call in case the hook filled the whole buffer.
        char buffer[512] = {0};
        if (const t_visualizer_hook *h = visualizer_hook("visualizers_getname", QOR_VISUALIZER_GETNAME))
            if (h->hook.getname) h->hook.getname(0, index, buffer, sizeof buffer);
        buffer[sizeof buffer - 1] = 0;
        return juce::String::fromUTF8(buffer);
    };
    juce::String text = name_of(m_visualizer);
    // With two or more visualizers, the name the down key would bring follows in brackets. The
    // modulo wraps as that key does: of 3, index 2 announces index 0.
    if (visualizerCount >= 2)
        text << " (" << juce::String::charToString(static_cast<juce::juce_wchar>(0x2193)) << " "
             << name_of((m_visualizer + 1) % visualizerCount) << ")";
    return text;
}

// One row for each visible channel, two more for paging when not all fit, and one for the
// visualizer's name. With rows of 12 and 4 of 10 channels visible, that is 48 + 24 + 12 = 84.
// paintContent() draws the same rows, so the two must change together.
void SignalBubbleComponent::getContentSize(int &width, int &height) {
    width = contentWidth;
    height = lineHeight * visibleChannels;
    if (visibleChannels < channelCount) height += 2 * lineHeight;
    height += lineHeight;
}

void SignalBubbleComponent::paintContent(juce::Graphics &g, int, int) {
    // Without a paint hook the bubble stays empty, text rows included.
    const t_visualizer_hook *paint = visualizer_hook("visualizers_paintchannels", QOR_VISUALIZER_PAINTCHANNELS);
    if (!paint || !paint->hook.paintchannels) return;
    const t_jrgba signal = theme_rgba("audiocolor");
    const t_jrgba text = theme_rgba("qorwindow_posttext");
    const juce::Colour textColour = to_colour(text);
    PatcherComponent::s_assistance_textcolor = textColour;
    int width = 0, height = 0;
    getContentSize(width, height);
    if (t_jgraphics *context = qor::graphics::jgraphics_create_internal(g, {}, width, height)) {
        paint->hook.paintchannels(context, firstChannel, shownChannels(), &signal, &text, width, height, lineHeight,
                                  m_visualizer);
        jgraphics_destroy(context);
    }
    g.setFont(font);
    // Text is placed by its baseline, so the first row below the channels starts one font height
    // down. With a font 10 high and rows of 12, 4 channels put the baselines at 58, 70 and 82,
    // inside the height of 84.
    float baseline = static_cast<float>(lineHeight * visibleChannels) + font.getAscent() + font.getDescent();
    if (visibleChannels < channelCount) {
        g.setColour(textColour);
        g.drawSingleLineText(getPagingText(), 0, juce::roundToInt(baseline));
        baseline += static_cast<float>(lineHeight);
        g.setColour(textColour.withMultipliedAlpha(0.8f));
        g.drawSingleLineText(juce::String::fromUTF8(str_tr("Press Space for More")), 0, juce::roundToInt(baseline));
        baseline += static_cast<float>(lineHeight);
    }
    g.setColour(textColour.withMultipliedAlpha(0.8f));
    g.drawSingleLineText(getVisualizerText(), 0, juce::roundToInt(baseline));
}

// Returns false for keys it has no use for, so that they go on to the component it listens on.
// Every key it does take repaints the bubble and tells the signal layer, even when there is only
// one page.
bool SignalBubbleComponent::keyPressed(const juce::KeyPress &key) {
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::spaceKey || code == juce::KeyPress::rightKey) {
        if (channelCount > visibleChannels) {
            // Paging forward goes past the short last page to the start: 10 channels, 4 at a time,
            // give 0, 4, 8 and then 0.
            firstChannel += visibleChannels;
            if (firstChannel >= channelCount) firstChannel = 0;
        }
    } else if (code == juce::KeyPress::leftKey) {
        if (channelCount > visibleChannels) {
            // Paging back from the start lands on a full last page instead of the short one: with
            // 10 channels and 4 visible, 0 goes to 6, then 2, then 6 again.
            firstChannel -= visibleChannels;
            if (firstChannel < 0) firstChannel = channelCount - visibleChannels;
        }
    } else if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey) {
        if (code == juce::KeyPress::upKey) {
            // `old` is the index before the step, so moving up from 0 wraps to the last
            // visualizer.
            const int old = m_visualizer--;
            if (visualizerCount > 0 && old <= 0) m_visualizer = visualizerCount - 1;
        } else if (++m_visualizer >= visualizerCount && visualizerCount > 0) {
            m_visualizer = 0;
        }
        // Stored under the key the constructor reads, so the choice outlives the bubble.
        if (t_dictionary *prefs = simpleprefs_dictionary())
            dictionary_appendlong(prefs, gensym("visualizer_index"), m_visualizer);
    } else {
        return false;
    }
    repaint();
    activateShown();
    return true;
}

bool SignalBubbleComponent::keyPressed(const juce::KeyPress &key, juce::Component *) { return keyPressed(key); }

// --- The signal probe ------------------------------------------------------------------------------

SignalProbePatcherComponentListener::~SignalProbePatcherComponentListener() {
    stopTimer();
    closeBubble();
    keyTarget = nullptr;
}

void SignalProbePatcherComponentListener::closeBubble() {
    // The bubble and the key target may each be gone already, hence the null checks. The key
    // listener comes off before the fade starts, because the bubble deletes itself afterwards and
    // must not be left registered.
    SignalBubbleComponent *b = signalBubble.getComponent();
    signalBubble = nullptr;
    if (!b) return;
    if (juce::Component *target = keyTarget.get()) target->removeKeyListener(b);
    keyTarget = nullptr;
    b->fadeOutAndDelete();
}

void SignalProbePatcherComponentListener::enter() {
    auto *cord = dynamic_cast<PatchlineComponent *>(canvas->nearComponent);
    if (!cord || !cord->getObject()) return;
    t_jpatchline *l = cord->getLine();
    // Multichannel cords in a locked patcher get a temporary badge whether or not probing is on,
    // so this comes before the preference is checked.
    if (canvas->getLocked() && cord_carries_multichannel_signal(l)) {
        if (!cord->getTemporaryBadge())
            cord->showTemporaryBadge();
        else if (!cord->getMouseIsOver())
            cord->deleteTemporaryBadge();
    }
    if (cord_carries_signal(l)) {
        if (!probing_on()) return;
        long count = 0;
        // "startprobe" answers a signal cord with its number of channels; the message cord below
        // gets an index from the same message. No channels means no bubble.
        object_method(cord->getObject(), gensym("startprobe"), &count);
        if (count <= 0) return;
        probedCord = cord;
        closeBubble();
        auto *b = new SignalBubbleComponent();
        // The cap of 1048576 makes the count fit an int and keeps the paging sums far from
        // overflow.
        b->channelCount = static_cast<int>(std::min<long>(count, 1 << 20));
        b->visibleChannels = std::min(b->channelCount, SignalBubbleComponent::kMaxVisibleChannels);
        b->firstChannel = 0;
        // Needs the three channel fields set above, and runs before open() so the signal layer
        // knows the channels by the time the bubble appears.
        b->activateShown();
        style(b, 90);
        signalBubble = b;
        b->open(juce::Desktop::getMousePosition());
        // The bubble's window ignores key presses, so it listens on whatever has the focus, or on
        // the canvas when nothing has. The target is remembered so that closeBubble() removes the
        // listener from the same component, even if the focus has moved since.
        juce::Component *focused = juce::Component::getCurrentlyFocusedComponent();
        juce::Component *target = focused ? focused : canvas;
        target->addKeyListener(b);
        keyTarget = target;
        startTimer(kRepaintInterval);
        return;
    }
    // A message cord: the event probe shows it; the probe only asks.
    messageProbe = true;
    closeBubble();
    long index = -1;
    object_method(cord->getObject(), gensym("startprobe"), &index);
    // The index keeps its starting value of -1 when the cord has nothing to probe.
    if (index == -1) return;
    long n = 0;
    atom *values = nullptr;
    object_method(cord->getObject(), gensym("getprobevalue"), reinterpret_cast<void *>(index), &n, &values);
    // Only the number of values matters here; the array belongs to the caller and is freed unread.
    if (values) sysmem_freeptr(values);
    if (n > 0) probedCord = cord;
}

void SignalProbePatcherComponentListener::timerCallback() {
    if (!probing_on()) return;
    if (SignalBubbleComponent *b = signalBubble.getComponent()) b->repaint();
}

// Everything sent to the probed cord has to go out before probedCord is cleared at the end.
// "exitprobe" is sent only when probing is off, and its reply says whether the cord needs
// repainting.
void SignalProbePatcherComponentListener::exit() {
    stopTimer();
    if (!probing_on() && probedCord) {
        char redraw = 0;
        object_method(probedCord->getObject(), gensym("exitprobe"), &redraw);
        if (redraw) probedCord->repaint();
    }
    if (signalBubble.getComponent() || messageProbe) {
        if (probedCord) object_method(probedCord->getObject(), gensym("endprobe"));
        closeBubble();
    }
    // Looks at the component near the mouse now, which need not be the cord that was probed.
    if (auto *now = dynamic_cast<PatchlineComponent *>(canvas->nearComponent)) {
        if (canvas->getLocked() && cord_carries_multichannel_signal(now->getLine())) {
            if (now->getMouseIsOver() && !now->getTemporaryBadge())
                now->showTemporaryBadge();
            else if (!now->getMouseIsOver())
                now->deleteTemporaryBadge();
        }
    }
    probedCord = nullptr;
}

void SignalProbePatcherComponentListener::freeingLine(PatcherComponent *, juce::Component *cord) {
    if (!cord || cord != probedCord) return;
    // The cord still exists at this point, which exit() needs in order to send it its last
    // messages.
    exit();
    probedCord = nullptr;
}

// --- The event probe -------------------------------------------------------------------------------

EventProbePatcherComponentListener::~EventProbePatcherComponentListener() {
    stopTimer();
    closeBubble();
}

void EventProbePatcherComponentListener::closeBubble() {
    qor::app::MyBubbleMessageComponent *b = bubble.getComponent();
    bubble = nullptr;
    if (b) b->fadeOutAndDelete();
}

void EventProbePatcherComponentListener::enter() {
    if (!event_probing_on()) return;
    auto *cord = dynamic_cast<PatchlineComponent *>(canvas->nearComponent);
    if (!cord || !cord->getObject()) return;
    if (classNamespace != gensym("box")) return;
    t_jpatchline *l = cord->getLine();
    // Signal cords belong to the other listener, and matrix cords get no text bubble.
    if (cord_carries_signal(l) || cord_outlet_type(l) == gensym("brz_matrix")) return;
    // Still on the same cord with no exit() in between: the bubble is shown again at once, without
    // the delay.
    if (cord == probedCord) {
        timerCallback();
        return;
    }
    probedCord = cord;
    startTimer(kDelay);
}

void EventProbePatcherComponentListener::timerCallback() {
    if (!probedCord || !probedCord->getObject()) return;
    // The timer is used as a one-shot delay; left running, it would replace the bubble at every
    // interval.
    stopTimer();
    const std::string text = PatchlineComponent::getProbeValues(probedCord);
    object_method(probedCord->getObject(), gensym("eventprobe_start"));
    closeBubble();
    auto *b = new qor::app::MyBubbleMessageComponent();
    style(b, 20);
    b->addToDesktop(kBubbleWindowStyle);
    bubble = b;
    anchor = around_mouse();
    // The text is the patch's message: shown and posted as it stands.
    b->showAt(anchor, juce::String::fromUTF8(text.c_str()));
    postWithAlt(text);
}

// Rewrites the open bubble in place, leaving it where it is. Messages on other cords, or with no
// bubble open, are ignored, and an empty text leaves the previous one showing.
void EventProbePatcherComponentListener::lineWatchpointGotMessage(PatcherComponent *, juce::Component *cord) {
    qor::app::MyBubbleMessageComponent *b = bubble.getComponent();
    if (!b || !cord || cord != probedCord) return;
    const std::string text = PatchlineComponent::getProbeValues(probedCord);
    if (text.empty()) return;
    b->setText(juce::String::fromUTF8(text.c_str()));
    postWithAlt(text);
}

// With Alt held, the text also goes to the console as coming from the box at the cord's source, or
// from the jbox itself when it has no object.
void EventProbePatcherComponentListener::postWithAlt(const std::string &text) const {
    if (!juce::ModifierKeys::currentModifiers.isAltDown() || !probedCord) return;
    t_jbox *source = jpatchline_get_box1(probedCord->getLine());
    if (!source) return;
    object *from = jbox_getobject(source);
    // Passing the text through "%s" keeps percent signs in a message from being read as formats.
    object_post(from ? from : &source->b_ob, "%s", text.c_str());
}

// "eventprobe_stop" goes to any cord that was entered, even when the mouse left before the delay
// ran out and "eventprobe_start" was never sent.
void EventProbePatcherComponentListener::exit() {
    stopTimer();
    if (probedCord) object_method(probedCord->getObject(), gensym("eventprobe_stop"));
    closeBubble();
    probedCord = nullptr;
}

void EventProbePatcherComponentListener::freeingLine(PatcherComponent *, juce::Component *cord) {
    if (!cord || cord != probedCord) return;
    exit();
    probedCord = nullptr;
}

}  // namespace qor::editor
