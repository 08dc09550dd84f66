// The audio controls of a toolbar: the power button of the view's audio, the
// meter of the audio CPU load or of a video world's frame rate, and the
// output gain slider with its level meters. The audio and video engines are
// outside; these reach them only through objects found or made by name.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "editor/frame/frame_services.h"
#include "editor/frame/toolbar/audio_controls.h"
#include "kernel/model/object_model.h"
#include "qor/qor_boxcreation.h"

namespace qor::editor::frame {

using qor::kernel::as_method;

namespace {

symbol *audsym(const char *s) { return gensym(s); }

juce::Colour colour_named(const char *name) { return toolbar_theme_colour(name); }

// The mixer owner of the view, found (and attached when asked) by the caller.
object *mixer_owner_of(object *view) {
    auto find = frame_calls().mixer_owner;
    return view && find ? find(view) : nullptr;
}

// The binding is looked up on each call and not kept, so no attachment to the object is needed. An
// unbound symbol, or one bound to something that is not an object, gives null, and the callers
// treat that as having no audio load to show.
object *dsp_object() {
    symbol *dsp = audsym("dsp");
    return static_cast<object *>(dsp->binding) && qor::kernel::is_object(static_cast<object *>(dsp->binding)) ? static_cast<object *>(dsp->binding) : nullptr;
}

// Either of two sources makes the audio local: the top patcher above the view's patcher has
// "isolateaudio" set, or the owner has a nonzero "exclusivepatcher". The second is still asked
// when there is no view or no patcher, so a null view alone does not mean false.
bool view_isolates_audio(object *view, object *owner) {
    if (view) {
        object *patcher = object_attr_getobj(view, audsym("patcher"));
        object *top = patcher ? jpatcher_get_toppatcher(patcher) : nullptr;
        if (top && object_attr_getlong(top, audsym("isolateaudio"))) return true;
    }
    return owner && object_attr_getlong(owner, audsym("exclusivepatcher")) != 0;
}

// The result of the message is used as a truth value: anything but null means started. A missing
// owner or view counts as stopped.
bool owner_started(object *owner, object *view) {
    return owner && view && object_method(owner, audsym("ispatcherviewstarted"), view) != nullptr;
}

}  // namespace

// --- Audio power ----------------------------------------------------------------------------------------

struct t_toolbaraudiopower {
    t_toolbarcontrol c;
    // Null until ToolbarAudioPowerComponent::owner() finds one. It is held here and not in the
    // component, so that audiopower_notify can clear it and audiopower_free can detach it.
    object *owner;
};

class ToolbarAudioPowerComponent : public ToolbarControlComponent {
public:
    ToolbarAudioPowerComponent(t_toolbaraudiopower *x)
        : ToolbarControlComponent(x->c.item, &x->c.ob, x->c.control), x_(x) {
        icon_ = createDrawableForIcon(audsym("audiopower.svg"));
    }
    // The owner of the active view, found and attached once.
    object *owner() {
        // Only a successful search is remembered. While there is no owner, each call, including
        // those made from paint, searches again, and the same path finds a new owner after
        // audiopower_notify has cleared a freed one.
        if (!x_->owner) {
            x_->owner = mixer_owner_of(activeView());
            if (x_->owner) object_attach_byptr_register(&x_->c.ob, x_->owner, audsym("nobox"));
        }
        return x_->owner;
    }
    bool getAudioState() {
        object *view = activeView();
        object *o = owner();
        return o && view && owner_started(o, view);
    }
    bool isLocal() { return view_isolates_audio(activeView(), owner()); }
    // These three empty overrides keep the base class from handling moves, drags and releases; a
    // click is complete once the button goes down.
    void mouseMove(const juce::MouseEvent &) override {}
    void mouseDrag(const juce::MouseEvent &) override {}
    void mouseUp(const juce::MouseEvent &) override {}
    void mouseDown(const juce::MouseEvent &e) override {
        if (e.mods.isRightButtonDown() || e.mods.isCtrlDown() || e.mods.isAltDown() || !isEnabled()) return;
        // The state is read before the message goes out, and its opposite is sent: a started view
        // sends 0, a stopped one 1. Nothing is stored here, so the next paint asks the owner
        // again.
        const bool on = getAudioState();
        if (object *o = owner()) object_method_long(o, audsym("audiopower"), on ? 0 : 1, nullptr);
        repaint();
    }
    void paint(juce::Graphics &g) override {
        const bool active = windowActive();
        juce::Colour fg;
        if (!isEnabled()) {
            fg = colour_named(active ? "toolbar_disabled_active" : "toolbar_disabled_inactive");
        } else if (getAudioState()) {
            fg = colour_named(isLocal() ? "local_audiocolor" : "audiocolor");
        } else {
            // Only the second colour, the one for "off", is wanted; this one just fills the first
            // argument.
            juce::Colour on;
            getEnabledColors(on, fg);
        }
        const juce::Colour bg = colour_named(active ? "toolbar_background_active" : "toolbar_background_inactive");
        foreground = fg;
        if (icon_) paint_toolbar_icon(g, *icon_, fg, bg, icon_area(*this));
    }
    juce::Colour foreground;  // the last painted

private:
    t_toolbaraudiopower *x_;
    std::unique_ptr<juce::Drawable> icon_;
};

namespace {

// Set by toolbaraudiopower_initclass, which must run before the first audiopower_new, since
// instances are allocated from it.
qorclass *g_audiopower_class = nullptr;

void *audiopower_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_toolbaraudiopower *>(object_alloc(g_audiopower_class));
    if (!x) return nullptr;
    toolbarcontrol_init(&x->c, argc, argv);
    x->owner = nullptr;
    // Only a toolbar with this id gets the hidden dac~ box in its patcher. The item and the
    // patcher may both be missing, and then no box is made.
    if (x->c.item && x->c.item->toolbar.toolbarId == audsym("preferenceswindow_group")) {
        if (object *patcher = toolbarcontrol_patcher(&x->c))
            newobject_sprintf(patcher, "@qorclass newobj @text dac~ @hidden 1");
    }
    return x;
}

void audiopower_free(t_toolbaraudiopower *x) {
    if (x->owner) object_detach_byptr(&x->c.ob, x->owner);
}

void audiopower_createcomponent(t_toolbaraudiopower *x, juce::Component **out) {
    x->c.component = new ToolbarAudioPowerComponent(x);
    if (out) *out = x->c.component;
}

void audiopower_notify(t_toolbaraudiopower *x, symbol *, symbol *msg, void *sender, void *data) {
    if (!x->owner || sender != x->owner) return;
    if (msg == audsym("free")) {
        // Detaching and clearing go together: a null owner stops audiopower_free from detaching it
        // a second time and lets owner() search again.
        object_detach_byptr(&x->c.ob, x->owner);
        x->owner = nullptr;
    } else if (msg == audsym("attr_modified") && data &&
               static_cast<symbol *>(object_method(data, audsym("getname"))) == audsym("started")) {
        // Of all the owner's attributes only "started" changes what the button shows, so other
        // changes cost no repaint. This also covers audio switched from somewhere other than this
        // button.
        if (x->c.component) x->c.component->repaint();
    }
}

}  // namespace

void toolbaraudiopower_initclass() {
    qorclass *c = class_new("toolbaraudiopower", as_method(audiopower_new), as_method(audiopower_free),
                            sizeof(t_toolbaraudiopower), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(audiopower_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(audiopower_createcomponent), "createcomponent", ARG_DIRECT, 0);
    class_register(audsym("nobox"), c);
    g_audiopower_class = c;
}

// --- CPU and frame-rate meter ---------------------------------------------------------------------------

class ToolbarCPUMeterComponent : public ToolbarControlComponent {
public:
    ToolbarCPUMeterComponent(t_toolbarcpumeter *x)
        : ToolbarControlComponent(x->c.item, &x->c.ob, x->c.control), x_(x) {}
    void mouseDown(const juce::MouseEvent &e) override {
        if (e.mods.isRightButtonDown() || e.mods.isCtrlDown() || e.mods.isAltDown()) return;
        // The click goes as a message to the object, where cpumeter_mousedown changes mode and
        // current. It has to come before the repaint, which reads both.
        object_method(&x_->c.ob, audsym("mousedown"));
        repaint();
        dialValueChanged();
    }
    void paint(juce::Graphics &g) override {
        const juce::String text = cpumeter_text(x_);
        if (text.isEmpty()) return;
        juce::Colour on, off;
        getEnabledColors(on, off);
        juce::Colour colour = off;
        object *dsp = dsp_object();
        // In CPU mode the load is greyed while the dsp object reports that it is off. A frame rate
        // keeps the normal colour whatever the audio state.
        if (x_->mode == 0 && dsp && !object_attr_getchar(dsp, audsym("attr_dspstate")))
            colour = colour_named(windowActive() ? "toolbar_disabled_active" : "toolbar_disabled_inactive");
        g.setColour(colour);
        g.setFont(juce::Font(11.0f));
        g.drawText(text, getLocalBounds(), juce::Justification::centred, true);
    }

private:
    t_toolbarcpumeter *x_;
};

// The text depends on mode: 1 gives the frame rate of the current world, anything else the CPU
// load. Empty text means there is nothing to measure, and paint then draws nothing.
juce::String cpumeter_text(t_toolbarcpumeter *x) {
    char text[64] = {};
    if (x->mode == 1) {
        if (!x->current) return {};
        // Adding 0.5 before the cut rounds to the nearest whole number: 59.7 becomes 60 and shows
        // "60 fps", while 99.6 becomes 100 and shows "100", as three digits drop the unit.
        const long fps = static_cast<long>(object_attr_getfloat(x->current, audsym("running_fps")) + 0.5);
        std::snprintf(text, sizeof text, fps >= 100 ? "%ld" : "%ld fps", fps);
        return text;
    }
    object *dsp = dsp_object();
    if (!dsp) return {};
    // The load is cut, not rounded, so 12.9 shows as "12%".
    std::snprintf(text, sizeof text, "%ld%%", static_cast<long>(object_attr_getfloat(dsp, audsym("attr_cpu"))));
    return text;
}

namespace {

qorclass *g_cpumeter_class = nullptr;

// The tick leaves the component alone: it only sets the qelem, whose function cpumeter_qfn does
// the repaint, and then arms the clock again, since each delay fires once.
void cpumeter_tick(t_toolbarcpumeter *x) {
    qelem_set(x->qelem);
    clock_fdelay(x->clock, 1000);
}

void cpumeter_qfn(t_toolbarcpumeter *x) {
    ++x->repaints;
    if (x->c.component) x->c.component->repaint();
}

void *cpumeter_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_toolbarcpumeter *>(object_alloc(g_cpumeter_class));
    if (!x) return nullptr;
    toolbarcontrol_init(&x->c, argc, argv);
    x->clock = clock_new(x, as_method(cpumeter_tick));
    x->qelem = qelem_new(x, as_method(cpumeter_qfn));
    x->mode = 0;
    x->worlds = new std::vector<object *>;
    x->current = nullptr;
    x->view = nullptr;
    x->repaints = 0;
    return x;
}

void cpumeter_free(t_toolbarcpumeter *x) {
    for (object *w : *x->worlds) object_detach_byptr(&x->c.ob, w);
    delete x->worlds;
    if (x->view) object_detach_byptr(&x->c.ob, x->view);
    // The clock is stopped and freed before the qelem, because a tick would set the qelem and arm
    // the clock again.
    clock_unset(x->clock);
    object_free(x->clock);
    qelem_free(x->qelem);
}

// A null object leaves the name null, which matches neither class, so a box without an object is
// simply not a world.
bool is_world(object *o) {
    symbol *name = o ? object_classname(o) : nullptr;
    return name == audsym("brz.world") || name == audsym("brz.pworld");
}

// Lists and attaches the worlds of the view's patcher not yet listed.
bool find_worlds(t_toolbarcpumeter *x) {
    object *patcher = toolbarcontrol_patcher(&x->c);
    if (!patcher) return false;
    bool added = false;
    for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
        object *o = jbox_get_object(b);
        // Worlds already listed are skipped, so each is attached once and has one entry to remove
        // when it is freed. New ones go to the end, which keeps the order that clicks step
        // through.
        if (!is_world(o) || std::find(x->worlds->begin(), x->worlds->end(), o) != x->worlds->end()) continue;
        x->worlds->push_back(o);
        object_attach_byptr_register(&x->c.ob, o, audsym("box"));
        added = true;
    }
    // True means that something was added in this call, not merely that worlds exist. Callers rely
    // on it to take front() without checking for an empty list.
    return added;
}

void cpumeter_createcomponent(t_toolbarcpumeter *x, juce::Component **out) {
    x->c.component = new ToolbarCPUMeterComponent(x);
    x->view = toolbarcontrol_view(&x->c);
    if (x->view) object_attach_byptr_register(&x->c.ob, x->view, audsym("nobox"));
    // A patcher that already holds a world starts the meter on its frame rate; otherwise it stays
    // on the CPU load set in cpumeter_new.
    if (find_worlds(x)) {
        x->mode = 1;
        x->current = x->worlds->front();
    }
    // Starts the chain of ticks at once; from here on cpumeter_tick keeps it going.
    clock_delay(x->clock, 0);
    if (out) *out = x->c.component;
}

void cpumeter_notify(t_toolbarcpumeter *x, symbol *, symbol *msg, void *sender, void *) {
    auto *from = static_cast<object *>(sender);
    if (msg == audsym("free")) {
        auto it = std::find(x->worlds->begin(), x->worlds->end(), from);
        // A sender that is not a listed world can still be the view. Clearing the pointer then
        // keeps cpumeter_free from detaching a view that is gone.
        if (it == x->worlds->end()) {
            if (from == x->view) x->view = nullptr;
            return;
        }
        object_detach_byptr(&x->c.ob, from);
        x->worlds->erase(it);
        // If the world on display goes, the first one left takes its place, and with none left the
        // meter falls back to CPU load. Freeing another world leaves the display as it is.
        if (x->current == from) {
            x->current = x->worlds->empty() ? nullptr : x->worlds->front();
            if (!x->current) x->mode = 0;
        }
        if (x->c.component) x->c.component->repaint();
    } else if (msg == audsym("endtransaction") && from == x->view) {
        // The search comes first in the condition so that new worlds are listed and attached even
        // when the display does not change. The meter switches by itself only from CPU load, and
        // only when the view has no mixer owner.
        if (find_worlds(x) && x->mode == 0 && !mixer_owner_of(x->view)) {
            x->current = x->worlds->front();
            x->mode = 1;
            if (x->c.component) x->c.component->repaint();
        }
    }
}

// Clicks go round in a ring: with worlds A and B the order is CPU, A, B, CPU. A current world not
// found in the list also leads back to CPU, and without worlds a click changes nothing.
void cpumeter_mousedown(t_toolbarcpumeter *x) {
    if (x->mode == 1) {
        auto it = std::find(x->worlds->begin(), x->worlds->end(), x->current);
        if (it != x->worlds->end()) ++it;
        if (it == x->worlds->end()) {
            x->current = nullptr;
            x->mode = 0;
        } else {
            x->current = *it;
        }
    } else if (!x->worlds->empty()) {
        x->current = x->worlds->front();
        x->mode = 1;
    }
}

object *cpumeter_getcurrentworld(t_toolbarcpumeter *x) { return x->current; }

const char *cpumeter_getcaptioninfo(t_toolbarcpumeter *x) {
    // The buffer is shared by all meters and overwritten by the next call, so the returned text
    // has to be used or copied before then.
    static char caption[256];
    if (x->mode == 1) {
        symbol *name = x->current ? object_attr_getsym(x->current, audsym("name")) : nullptr;
        sprintf_tr(caption, sizeof caption, "%s FPS Meter, Click for Audio CPU",
                   name && *name->name ? name->name : "brz.world");
    } else {
        std::snprintf(caption, sizeof caption, "%s",
                      str_tr(x->worlds->empty() ? "Audio CPU Meter" : "Audio CPU Meter, Click for FPS"));
    }
    return caption;
}

}  // namespace

void toolbarcpumeter_initclass() {
    qorclass *c = class_new("toolbarcpumeter", as_method(cpumeter_new), as_method(cpumeter_free),
                            sizeof(t_toolbarcpumeter), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(cpumeter_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cpumeter_createcomponent), "createcomponent", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cpumeter_getcaptioninfo), "getcaptioninfo", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cpumeter_getcurrentworld), "getcurrentworld", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cpumeter_mousedown), "mousedown", ARG_DIRECT, 0);
    // The attribute works on the field directly, so mode can become 1 while current is still null.
    // That is why cpumeter_text and cpumeter_getcaptioninfo check current even in that mode.
    class_addattr(c, attr_offset_new("mode", audsym("char"), 0, nullptr, nullptr, offsetof(t_toolbarcpumeter, mode)));
    class_register(audsym("nobox"), c);
    g_cpumeter_class = c;
}

// --- Gain slider and meters -----------------------------------------------------------------------------

int ToolbarMeterSliderComponent::valueForGain(double gain) {
    // Zero has no place on the curve's useful range, and a negative gain has no real fractional
    // power. Gain 1 gives 100 whatever the exponent, since 1 to any power stays 1.
    if (gain <= 0) return 0;
    // The tiny lift keeps a value that went to a gain and back (127 to √10)
    // from dropping by one through rounding.
    return static_cast<int>(100.0 * std::pow(gain, 1.0 / kGainMidiPower) + 1e-9);
}

// The inverse of valueForGain, with 100 as unity: 100 gives gain 1, 0 gives silence, and values
// above 100 amplify.
double ToolbarMeterSliderComponent::gainForValue(int v) { return std::pow(v / 100.0, kGainMidiPower); }

// Puts a peak on the same scale as the slider, so that 0 dB gives 100, level with unity gain.
// Anything above 0 dB gets 4 more, which takes it clear of the unity line even for a tiny excess.
// The result stays within 0 to 127.
int ToolbarMeterSliderComponent::levelForDecibels(double d) {
    const double linear = std::pow(10.0, d / 20.0);
    const double raw = 100.0 * std::pow(linear, 1.0 / kGainMidiPower) + (d > 0 ? 4.0 : 0.0) + 1e-9;
    const int level = static_cast<int>(raw);
    if (raw < 1) return 0;
    return std::min(level, 127);
}

ToolbarMeterSliderComponent::ToolbarMeterSliderComponent(t_toolbarmeterslider *x)
    : ToolbarControlComponent(x->c.item, &x->c.ob, x->c.control), x_(x) {}

// Stopped first, so that no tick reaches members that are about to be destroyed.
ToolbarMeterSliderComponent::~ToolbarMeterSliderComponent() { stopTimer(); }

void ToolbarMeterSliderComponent::enablementChanged() {
    if (isEnabled()) {
        // Setup has to come first, as it may create the gain control that the next line reads.
        // Without one the slider shows 0.
        meterslider_setup(x_);
        setValue(valueForGain(x_->gaincontrol ? object_attr_getfloat(x_->gaincontrol, gensym("gain")) : 0));
        // In milliseconds, so the meters are read about 30 times a second.
        startTimer(33);
    }
    repaint();
}

void ToolbarMeterSliderComponent::mouseDown(const juce::MouseEvent &e) { drag(e); }
void ToolbarMeterSliderComponent::mouseDrag(const juce::MouseEvent &e) { drag(e); }
void ToolbarMeterSliderComponent::mouseUp(const juce::MouseEvent &e) { drag(e); }

// Press, drag and release all come here, so a plain click moves the slider too. The value is set
// even without a gain control, but then no gain is sent.
void ToolbarMeterSliderComponent::drag(const juce::MouseEvent &e) {
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown() || !isEnabled()) return;
    setValue(valueForY(e.y, getHeight(), e.getNumberOfClicks() > 1 || e.mods.isAltDown()));
    if (x_->gaincontrol) object_attr_setfloat(x_->gaincontrol, gensym("gain"), gainForValue(value));
}

// Maps a mouse position to 0 to 127, with 8 pixels left free at each end for the knob. With height
// 100 the span is 84: y 8 or less gives 127, y 92 or more gives 0, and y 50 gives 42/84 of 127,
// cut to 63. A reset gives 100, which is unity gain.
int ToolbarMeterSliderComponent::valueForY(int y, int height, bool reset) {
    if (reset) return 100;
    const int span = height - 16;
    if (span <= 0) return 0;
    const int clipped = (y < 8 ? 0 : std::min(y, height - 8) - 8);
    return std::clamp(static_cast<int>(static_cast<double>(span - clipped) / span * 127), 0, 127);
}

void ToolbarMeterSliderComponent::timerCallback() {
    if (!x_->meter) return;
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof(x_->meter, gensym("peakvalue"), &ac, &av) != QOR_ERR_NONE) {
        if (av) sysmem_freeptr(av);
        return;
    }
    // At most 16 channels are read, and at least two meters are shown: 0 or 1 values give two
    // meters, 6 give six.
    const long n = std::min<long>(ac, 16);
    const int channels = n < 3 ? 2 : static_cast<int>(n);
    // Updated before the loop, because getMeterBounds lays the meters out by channelCount. A new
    // count moves them all, hence the full repaint.
    if (channels != channelCount) {
        channelCount = channels;
        repaint();
    }
    // A tick repaints once, the meters whose lit segments changed together;
    // a level that moved within a segment shows nothing new.
    const int h = getHeight() / 4 * 4;
    juce::Rectangle<int> dirty;
    for (int i = 0; i < 16; ++i) {
        // Channels without a value count as -200 dB, so a meter whose channel has gone falls back
        // instead of keeping its last level.
        const double d = i < n ? atom_getfloat(av + i) : -200.0;
        const int level = levelForDecibels(d);
        if (level == levels[i]) continue;
        if (i < channelCount && litSegments(level, h) != litSegments(levels[i], h))
            dirty = dirty.isEmpty() ? getMeterBounds(i) : dirty.getUnion(getMeterBounds(i));
        // Stored even when no segment changed, so that slow moves add up against the newest level
        // and paint finds the current one.
        levels[i] = level;
    }
    if (!dirty.isEmpty()) {
        ++meterRepaints;
        meterRepaintArea += dirty.getWidth() * dirty.getHeight();
        repaint(dirty);
    }
    if (av) sysmem_freeptr(av);
}

int ToolbarMeterSliderComponent::litSegments(int level, int h) {
    if (h < 4) return 0;
    // Segment k (from the top) is lit when its top 4k lies at or below the
    // level's line.
    const int line = h - static_cast<int>(level * h / 127);
    const int first = line <= 0 ? 0 : (line + 3) / 4;
    return std::max(0, h / 4 - first);
}

juce::Rectangle<int> ToolbarMeterSliderComponent::getMeterBounds(int i) const {
    const int w = getWidth(), h = getHeight() / 4 * 4;
    const int c = channelCount;
    // Two channels get fixed bars 7 wide around the middle: at width 40 they start at 11 and 22,
    // leaving 4 pixels between them.
    if (c == 2) {
        const int x = static_cast<int>(i == 0 ? w / 2.0 - 9 : w / 2.0 + 2);
        return {x, 0, 7, h};
    }
    // Otherwise each channel gets an equal pitch, half of it bar, and the whole row is centred.
    // Width 80 with 8 channels gives pitch 10, bars of 5 and an offset of 2. A bar is at least 1
    // pixel wide.
    const int p = w / c;
    const int f = std::max(1, static_cast<int>(p * 0.5));
    const int o = (w - ((c - 1) * p + f)) / 2;
    return {i * p + o, 0, f, h};
}

bool ToolbarMeterSliderComponent::getAudioState() const {
    object *view = activeView();
    return x_->owner && view && owner_started(x_->owner, view);
}

bool ToolbarMeterSliderComponent::isLocal() const { return view_isolates_audio(activeView(), x_->owner); }

void ToolbarMeterSliderComponent::paint(juce::Graphics &g) {
    const bool active = windowActive();
    const juce::Colour trough = colour_named(active ? "toolbar_disabled_active" : "toolbar_disabled_inactive");
    const juce::Colour back = colour_named(active ? "toolbar_background_active" : "toolbar_background_inactive");
    for (int i = 0; i < channelCount; ++i) {
        g.setColour(trough);
        g.fillRect(getMeterBounds(i));
    }
    juce::Colour a = colour_named(isLocal() ? "local_audiocolor" : "audiocolor");
    juce::Colour u = a.brighter(0.65f);
    // Being disabled wins over being stopped: disabled meters turn grey, while those of a stopped
    // view keep their hue and fade towards the trough colour.
    if (!isEnabled()) {
        a = a.withSaturation(0).darker(0.4f);
        u = u.withSaturation(0).darker(0.4f);
    } else if (!getAudioState()) {
        a = a.overlaidWith(trough.withAlpha(0.65f));
        u = u.overlaidWith(trough.withAlpha(0.65f));
    }
    for (int i = 0; i < channelCount; ++i) drawMeter(g, i, getMeterBounds(i), a, u, back);
    // Without a mixer owner there is no output gain to show, so the knob is left out and only the
    // meters appear.
    if (!x_->owner) return;
    const int h = getHeight();
    // The reverse of valueForY: at height 100 value 127 lands on y 8 and value 0 on y 92, so the
    // knob stays under the mouse that dragged it.
    const int y = static_cast<int>((h - 16) / 127.0 * (127 - value) + 8);
    const int x = static_cast<int>(getWidth() * 0.5);
    juce::Colour on, off;
    getEnabledColors(on, off);
    g.setColour(juce::Colours::black.withAlpha(0.2f));
    g.fillEllipse(static_cast<float>(x - 3), static_cast<float>(y - 3), 10, 10);
    g.setColour(off);
    g.fillEllipse(static_cast<float>(x - 5), static_cast<float>(y - 5), 10, 10);
}

void ToolbarMeterSliderComponent::drawMeter(juce::Graphics &g, int i, juce::Rectangle<int> r, juce::Colour a,
                                            juce::Colour u, juce::Colour back) {
    const int h = r.getHeight();
    if (h < 4) return;
    // The y of level 100, where 0 dB lies. Segments starting below it are parted by a 1-pixel line
    // and drawn in a; those at or above it are solid and drawn in u. With height 128 it is about
    // 27.2, so segments 0 to 6 are the bright ones.
    const double unity = r.getBottom() - h * 100.0 / 127.0;
    // Uses the same count as timerCallback, so the repaint test there and the drawing here agree
    // on which segments are lit.
    const int firstLit = h / 4 - litSegments(levels[i], h);
    for (int k = 0; k < h / 4; ++k) {
        const int y = r.getY() + 4 * k;
        const bool separated = y > unity;
        if (separated) {
            g.setColour(back);
            g.fillRect(r.getX(), y, r.getWidth(), 1);
        }
        if (k >= firstLit) {
            g.setColour(y <= unity ? u : a);
            g.fillRect(r.getX(), y + (separated ? 1 : 0), r.getWidth(), separated ? 3 : 4);
        }
    }
}

// Can be called again and again: each part is made only if it is still missing. The owner, the
// gain control and the meter are tried once each, success or not, while the global object is tried
// again on every call until it exists.
void meterslider_setup(t_toolbarmeterslider *x) {
    if (!x->ownerlooked) {
        x->ownerlooked = 1;
        x->owner = mixer_owner_of(toolbarcontrol_view(&x->c));
    }
    if (!x->owner) return;
    symbol *unique = object_attr_getsym(x->owner, gensym("uniquename"));
    // Keeps unique->name readable below when the owner reports no name.
    if (!unique) unique = gensym("");
    if (!x->global) x->global = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("mixer_global"), 0, nullptr));
    if (!x->global) return;
    if (!x->gaincontrol && !x->gaintried) {
        x->gaintried = 1;
        char name[512];
        std::snprintf(name, sizeof name, "%s.OutputGain", unique->name);
        atom arg;
        atom_setsym(&arg, gensym(name));
        x->gaincontrol = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("mixer_gaincontrol"), 1, &arg));
        if (x->gaincontrol) {
            atom a[5];
            atom_setsym(a, unique);
            atom_setsym(a + 1, gensym("audiooutput"));
            atom_setsym(a + 2, gensym("Output"));
            atom_setsym(a + 3, gensym("gaincontrol"));
            atom_setsym(a + 4, gensym(name));
            // Tells the global object which gain control belongs to the owner's output, by the
            // same name the control was created with. The attachment that follows is what brings
            // gain changes to meterslider_notify.
            object_method_typed(x->global, gensym("patcher"), 5, a, nullptr);
            object_attach_byptr_register(&x->c.ob, x->gaincontrol, gensym("nobox"));
        }
    }
    if (!x->meter && !x->metertried) {
        x->metertried = 1;
        x->meter = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("mixer_audiometer"), 0, nullptr));
        if (x->meter) {
            atom a[3];
            atom_setsym(a, unique);
            atom_setsym(a + 1, gensym("audiooutput"));
            atom_setsym(a + 2, gensym("Output"));
            object_method_typed(x->meter, gensym("patcher"), 3, a, nullptr);
        }
    }
}

namespace {

qorclass *g_meterslider_class = nullptr;

void *meterslider_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_toolbarmeterslider *>(object_alloc(g_meterslider_class));
    if (!x) return nullptr;
    toolbarcontrol_init(&x->c, argc, argv);
    // The free function and the setup both read null as "not made", so all four pointers and the
    // three flags must start out cleared.
    x->owner = x->global = x->gaincontrol = x->meter = nullptr;
    x->ownerlooked = x->gaintried = x->metertried = 0;
    return x;
}

void meterslider_free(t_toolbarmeterslider *x) {
    if (x->gaincontrol) {
        // Detached while it still exists, then freed. The three objects were made in
        // meterslider_setup and are freed here; the owner was only looked up, so it is left alone.
        object_detach_byptr(&x->c.ob, x->gaincontrol);
        object_free(x->gaincontrol);
    }
    if (x->meter) object_free(x->meter);
    if (x->global) object_free(x->global);
}

void meterslider_createcomponent(t_toolbarmeterslider *x, juce::Component **out) {
    auto *c = new ToolbarMeterSliderComponent(x);
    x->c.component = c;
    // Called by hand because the new component has had no change of state yet. If it is enabled,
    // this runs the setup, takes over the current gain and starts the timer.
    c->enablementChanged();
    if (out) *out = c;
}

void meterslider_notify(t_toolbarmeterslider *x, symbol *, symbol *msg, void *sender, void *data) {
    // Only the gain control's own attribute changes matter here; they keep the slider in step when
    // the gain is set elsewhere.
    if (msg != gensym("attr_modified") || !data || sender != x->gaincontrol) return;
    if (static_cast<symbol *>(object_method(data, gensym("getname"))) != gensym("gain")) return;
    meterslider_setup(x);
    const double gain = x->gaincontrol ? object_attr_getfloat(x->gaincontrol, gensym("gain")) : 0;
    // Only the slider's value is set, not the gain, so a notification does not send the gain back
    // to its source. Before a component exists the cast gives null and nothing happens.
    if (auto *c = dynamic_cast<ToolbarMeterSliderComponent *>(x->c.component))
        c->setValue(ToolbarMeterSliderComponent::valueForGain(gain));
}

}  // namespace

void toolbarmeterslider_initclass() {
    qorclass *c = class_new("toolbarmeterslider", as_method(meterslider_new), as_method(meterslider_free),
                            sizeof(t_toolbarmeterslider), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(meterslider_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(meterslider_createcomponent), "createcomponent", ARG_DIRECT, 0);
    class_register(gensym("nobox"), c);
    // meterslider_new allocates from this class, so this function has to run before the first
    // slider is created.
    g_meterslider_class = c;
}

}  // namespace qor::editor::frame
