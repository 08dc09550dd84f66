// Overlays on the desktop: borderless transparent windows outside any
// patcher window that an object draws into with the drawing API. Painting,
// hit tests and mouse events go to the owner's methods; showing and hiding
// fade over the owner's times; timers call the owner (or a target) back.
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

#include "graphics/desktop_overlay.h"
#include "graphics/jgraphics_internal.h"
#include "kernel/model/object_model.h"
#include "platform/desktop.h"
#include "platform/desktop_components.h"
#include "qor/qor_desktop.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_symbols.h"

// Handle types for callers: the pointers behind them are a desktop_ui_component and a
// desktop_ui_timer, which overlay_of and timer_of cast back.
struct _jdesktopui;
struct _jdesktopui_timer;

namespace {

using qor::platform::int_rounded;

juce::Rectangle<int> rounded(const t_rect *r) {
    return {int_rounded(r->x), int_rounded(r->y), int_rounded(r->width), int_rounded(r->height)};
}

class desktop_ui_timer;

// The component is its own fade timer. A fade is held as an end time and a direction, and the
// opacity is worked out from the time left at every step, so late timer calls do not stretch the
// fade.
class desktop_ui_component final : public juce::Component, public juce::Timer {
public:
    desktop_ui_component(object *owner, long flags) : owner_(owner), flags_(flags) {
        // Not opaque, so that what the owner leaves unpainted shows the desktop. The window is on
        // the desktop from here on but stays hidden until show().
        setOpaque(false);
        addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    }
    ~desktop_ui_component() override { stopTimer(); }

    object *owner() const { return owner_; }
    t_jgraphics *graphics() const { return graphics_; }
    float opacity() const { return opacity_; }
    std::vector<desktop_ui_timer *> &timers() { return timers_; }

    void set_fade_times(int in, int out) {
        fade_in_ = in;
        fade_out_ = out;
    }

    void show() {
        if (fade_in_ <= 0) {
            setVisible(true);
            return;
        }
        fading_in_ = true;
        int time = fade_in_;
        if (!isVisible()) {
            opacity_ = 0;
            setVisible(true);
        } else {
            if (opacity_ == 1.0f) return;
            repaint();
            // A fade interrupted half way goes on from where it is. At opacity 0.25 with a fade-in
            // of 400 ms, 300 ms are left, and the first step computes 1 - 300/400 = 0.25 again, so
            // there is no jump.
            if (opacity_ > 0.0f && opacity_ < 1.0f) time = static_cast<int>(fade_in_ * (1.0f - opacity_));
        }
        fade_end_ = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(time);
        startTimer(33);
    }

    void hide() {
        if (fade_out_ <= 0) {
            setVisible(false);
            return;
        }
        // The window stays visible while it fades; the last step in timerCallback hides it.
        fading_in_ = false;
        fade_end_ = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(fade_out_);
        startTimer(33);
        repaint();
    }

    // One fade step (every 33 ms).
    void timerCallback() override {
        const juce::uint32 now = juce::Time::getMillisecondCounter();
        // Both times are unsigned, so subtracting after the end would wrap to a huge number; past
        // the end, the time left is 0.
        const float remaining = fade_end_ > now ? static_cast<float>(fade_end_ - now) : 0.0f;
        if (fading_in_) {
            // With 125 ms left of 500 the opacity is 1 - 125/500 = 0.75. The fade time can be
            // changed to 0 while a fade runs, so it is tested before dividing; the fade then ends
            // at once.
            opacity_ = fade_in_ > 0 ? 1.0f - remaining / static_cast<float>(fade_in_) : 1.0f;
            if (opacity_ >= 1.0f) {
                opacity_ = 1.0f;
                repaint();
                stopTimer();
                return;
            }
        } else {
            // The same in reverse: 100 ms left of 400 gives 0.25.
            opacity_ = fade_out_ > 0 ? remaining / static_cast<float>(fade_out_) : 0.0f;
            if (opacity_ <= 0.0f) {
                opacity_ = 0.0f;
                setVisible(false);
                stopTimer();
                return;
            }
        }
        repaint();
    }

    void paint(juce::Graphics &g) override {
        // The context wraps the toolkit's, which is good for this one paint call, so the owner
        // must not keep it. It is held in graphics_ so that jdesktopui_get_jgraphics can hand it
        // out during the owner's method.
        graphics_ = qor::graphics::jgraphics_create_internal(g, juce::AffineTransform(), getWidth(), getHeight());
        if (method m = zgetfn(owner_, gensym("paint"))) {
            // The opacity applies to everything the owner draws: a colour
            // the owner sets would replace an opacity set on the context.
            const bool layer = opacity_ < 1.0f;
            if (layer) g.beginTransparencyLayer(opacity_);
            // The owner receives the overlay as its second argument, the same pointer as the
            // public handle, and can pass it to the jdesktopui functions. The cast fixes the
            // signature that the owner's method must have.
            qor::kernel::fn_cast<void (*)(object *, void *)>(m)(owner_, this);
            if (layer) g.endTransparencyLayer();
        }
        jgraphics_destroy(graphics_);
        // Back to null, so that a request for the context outside painting gets nothing instead of
        // a freed one.
        graphics_ = nullptr;
    }

    bool hitTest(int x, int y) override {
        // An owner with the method decides alone which points belong to the overlay, for example
        // to let clicks through its empty parts; without it the toolkit's own test applies.
        if (method m = zgetfn(owner_, gensym("hittest")))
            return qor::kernel::fn_cast<long (*)(object *, void *, long, long)>(m)(owner_, this, x, y) != 0;
        return juce::Component::hitTest(x, y);
    }

    void mouseMove(const juce::MouseEvent &e) override { mouse("mousemove", e); }
    void mouseEnter(const juce::MouseEvent &e) override { mouse("mouseenter", e); }
    void mouseExit(const juce::MouseEvent &e) override { mouse("mouseleave", e); }
    void mouseDown(const juce::MouseEvent &e) override { mouse("mousedown", e); }
    void mouseDrag(const juce::MouseEvent &e) override { mouse("mousedrag", e); }
    void mouseUp(const juce::MouseEvent &e) override { mouse("mouseup", e); }
    void mouseDoubleClick(const juce::MouseEvent &e) override { mouse("mousedoubleclick", e); }
    void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) override {
        if (method m = zgetfn(owner_, gensym("mousewheel")))
            qor::kernel::fn_cast<void (*)(object *, void *, double, double, long, double, double)>(m)(
                owner_, this, e.position.x, e.position.y, modifiers(e), wheel.deltaX, wheel.deltaY);
    }

private:
    static long modifiers(const juce::MouseEvent &e) {
        return qor_modifiers_from_juce_modifier_keys(e.mods.getRawFlags(), 0);
    }
    // Looks the method up by name at each event and drops the event when the owner has none.
    // Positions are relative to the overlay's top left corner.
    void mouse(const char *name, const juce::MouseEvent &e) {
        if (method m = zgetfn(owner_, gensym(name)))
            qor::kernel::fn_cast<void (*)(object *, void *, double, double, long)>(m)(owner_, this, e.position.x,
                                                                                 e.position.y, modifiers(e));
    }

    object *owner_;
    long flags_;  // kept, not used
    int fade_in_ = 0, fade_out_ = 0;
    t_jgraphics *graphics_ = nullptr;
    float opacity_ = 1.0f;
    bool fading_in_ = false;
    juce::uint32 fade_end_ = 0;
    std::vector<desktop_ui_timer *> timers_;
};

// Serves two kinds of timer: those made for an overlay, which call its owner, and those from
// object_timer_new, which have a target and no overlay.
class desktop_ui_timer final : public juce::Timer {
public:
    desktop_ui_timer(desktop_ui_component *overlay, object *target, symbol *name, void *arg)
        : overlay_(overlay), target_(target), name_(name), arg_(arg) {}
    ~desktop_ui_timer() override { stopTimer(); }
    void timerCallback() override {
        // A target takes precedence over the overlay's owner. A timer whose overlay is gone and
        // that has no target may go on ticking but calls nobody.
        object *to = target_ ? target_ : (overlay_ ? overlay_->owner() : nullptr);
        if (to) object_method(to, name_, overlay_, this, arg_);
    }
    desktop_ui_component *overlay() const { return overlay_; }
    void forget_overlay() { overlay_ = nullptr; }

private:
    desktop_ui_component *overlay_;
    object *target_;
    symbol *name_;
    void *arg_;
};

// A plain cast with no adjustment, so a handle must come from a desktop_ui_component pointer and
// not from one to its Component or Timer base, whose address may differ.
desktop_ui_component *overlay_of(t_jdesktopui *x) { return reinterpret_cast<desktop_ui_component *>(x); }
desktop_ui_timer *timer_of(t_jdesktopui_timer *t) { return reinterpret_cast<desktop_ui_timer *>(t); }

// Takes the timer off its overlay's list.
void unlist(desktop_ui_timer *t) {
    // Without this the overlay would still list a deleted timer, and jdesktopui_destroy would
    // write to it. A timer without an overlay is on no list.
    if (desktop_ui_component *o = t->overlay()) {
        auto &list = o->timers();
        list.erase(std::remove(list.begin(), list.end(), t), list.end());
    }
}

}  // namespace

namespace qor::graphics {

// The caller owns the timer and ends it with jdesktopui_destroytimer; it does not run until
// jdesktopui_starttimer.
t_jdesktopui_timer *object_timer_new(object *target, symbol *name, void *arg) {
    if (!target || !name) return nullptr;
    return reinterpret_cast<t_jdesktopui_timer *>(new desktop_ui_timer(nullptr, target, name, arg));
}

}  // namespace qor::graphics

extern "C" {

t_jdesktopui *jdesktopui_new(object *owner, long flags, t_rect *rect) {
    // The toolkit must be running before a component can be made; if it cannot be started, the
    // caller gets null.
    if (!qor::platform::ensure_toolkit()) return nullptr;
    auto *overlay = new desktop_ui_component(owner, flags);
    if (rect) overlay->setBounds(rounded(rect));
    return reinterpret_cast<t_jdesktopui *>(overlay);
}

void jdesktopui_destroy(t_jdesktopui *x) {
    if (!x) return;
    // Timers left behind must not reach a freed overlay.
    for (desktop_ui_timer *t : overlay_of(x)->timers()) t->forget_overlay();
    // The timers themselves are not deleted: their handles stay with whoever made them, who still
    // has to destroy them.
    delete overlay_of(x);
}

void jdesktopui_setvisible(t_jdesktopui *x, long visible) {
    if (!x) return;
    if (visible)
        overlay_of(x)->show();
    else
        overlay_of(x)->hide();
}

void jdesktopui_setalwaysontop(t_jdesktopui *x, long flag) {
    if (x) overlay_of(x)->setAlwaysOnTop(flag != 0);
}

void jdesktopui_setrect(t_jdesktopui *x, t_rect *rect) {
    if (x && rect) overlay_of(x)->setBounds(rounded(rect));
}

void jdesktopui_getrect(t_jdesktopui *x, t_rect *rect) {
    if (!rect) return;
    // Without an overlay the rectangle is zeroed, so the caller does not read old values.
    if (!x) {
        *rect = t_rect{0, 0, 0, 0};
        return;
    }
    const auto b = overlay_of(x)->getBounds();
    *rect = t_rect{static_cast<double>(b.getX()), static_cast<double>(b.getY()), static_cast<double>(b.getWidth()),
                   static_cast<double>(b.getHeight())};
}

void jdesktopui_setposition(t_jdesktopui *x, double left, double top) {
    if (x) overlay_of(x)->setTopLeftPosition(int_rounded(left), int_rounded(top));
}

// Times are in milliseconds; 0 or less means that showing or hiding happens at once.
void jdesktopui_setfadetimes(t_jdesktopui *x, int fade_in, int fade_out) {
    if (x) overlay_of(x)->set_fade_times(fade_in, fade_out);
}

t_jgraphics *jdesktopui_get_jgraphics(t_jdesktopui *x) { return x ? overlay_of(x)->graphics() : nullptr; }

double jdesktopui_getopacity(t_jdesktopui *x) { return x ? overlay_of(x)->opacity() : 0.0; }

void jdesktopui_redraw(t_jdesktopui *x) {
    if (x) overlay_of(x)->repaint();
}

void jdesktopui_redrawrect(t_jdesktopui *x, t_rect *rect) {
    if (x && rect) overlay_of(x)->repaint(rounded(rect));
}

// The timer is made stopped, with no target, so its calls go to the overlay's owner under the
// given name.
t_jdesktopui_timer *jdesktopui_createtimer(t_jdesktopui *x, symbol *name, void *arg) {
    if (!x || !name) return nullptr;
    auto *t = new desktop_ui_timer(overlay_of(x), nullptr, name, arg);
    overlay_of(x)->timers().push_back(t);
    return reinterpret_cast<t_jdesktopui_timer *>(t);
}

void jdesktopui_starttimer(t_jdesktopui_timer *t, int interval) {
    // Intervals below 1 ms are raised to 1; calling this again on a running timer sets the new
    // interval.
    if (t) timer_of(t)->startTimer(std::max(1, interval));
}

// With free set, the handle is gone after this call; otherwise the timer can be started again.
void jdesktopui_stoptimer(t_jdesktopui_timer *t, long free) {
    if (!t) return;
    timer_of(t)->stopTimer();
    if (free) jdesktopui_destroytimer(t);
}

void jdesktopui_destroytimer(t_jdesktopui_timer *t) {
    if (!t) return;
    // Comes before the delete because it reads the overlay from the timer.
    unlist(timer_of(t));
    delete timer_of(t);
}

}  // extern "C"
