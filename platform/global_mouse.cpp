// Objects that follow the mouse anywhere on the screen. One poller, made at
// the first registration and gone with the last, samples the pointer every
// 20 ms and calls every listener when the pointer moved, a modifier changed
// or the wheel turned (the wheel's movement summed since the last call).
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/desktop.h"
#include "platform/desktop_components.h"
#include "platform/x11_desktop.h"
#include "qor/qor_desktop.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_symbols.h"

namespace {

// The toolkit's real-time flags read only the mouse buttons afresh (its keys
// are those of its last key event, stale once the keys change in another
// program's window); the keys come from the layer's own key state.
int realtime_modifiers() {
    using Mods = juce::ModifierKeys;
    using qor::platform::x11::key;
    int flags = Mods::getCurrentModifiersRealtime().getRawFlags() & Mods::allMouseButtonModifiers;
    if (qor::platform::x11::key_held(key::shift)) flags |= Mods::shiftModifier;
    if (qor::platform::x11::key_held(key::control)) flags |= Mods::ctrlModifier;
    if (qor::platform::x11::key_held(key::alt)) flags |= Mods::altModifier;
    return flags;
}

// The wheel events of every component of the program, summed between polls.
struct wheel_state final : juce::MouseListener {
    std::mutex lock;
    bool changed = false;
    float x = 0, y = 0;
    bool smooth = false, inertial = false;

    void mouseWheelMove(const juce::MouseEvent &, const juce::MouseWheelDetails &wheel) override {
        std::lock_guard<std::mutex> guard(lock);
        x += wheel.deltaX;
        y += wheel.deltaY;
        smooth = wheel.isSmooth;
        inertial = wheel.isInertial;
        changed = true;
    }
};

class global_mouse final : public juce::Timer {
public:
    global_mouse() { juce::Desktop::getInstance().addGlobalMouseListener(&wheel_); }
    ~global_mouse() override {
        stopTimer();
        juce::Desktop::getInstance().removeGlobalMouseListener(&wheel_);
    }

    void add(object *x) {
        if (std::find(listeners_.begin(), listeners_.end(), x) != listeners_.end()) return;
        listeners_.push_back(x);
        poll();
    }
    // Whether any listener is left.
    bool remove(object *x) {
        listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), x), listeners_.end());
        return !listeners_.empty();
    }

    void timerCallback() override {
        const auto position = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
        const int modifiers = realtime_modifiers();
        bool changed = false;
        {
            std::lock_guard<std::mutex> guard(wheel_.lock);
            changed = wheel_.changed;
            wheel_.changed = false;
        }
        if (!changed && position == last_position_ && modifiers == last_modifiers_) return;
        poll();
    }

private:
    // A listener may remove the last listener while it is called: the poller
    // then ends once the pass is over.
    void poll() {
        if (listeners_.empty()) return;
        polling_ = true;
        last_position_ = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
        startTimer(20);
        last_modifiers_ = realtime_modifiers();
        float dx = 0, dy = 0;
        bool smooth = false, inertial = false;
        {
            std::lock_guard<std::mutex> guard(wheel_.lock);
            dx = wheel_.x;
            dy = wheel_.y;
            smooth = wheel_.smooth;
            inertial = wheel_.inertial;
        }
        each([&](object *x) {
            if (method m = zgetfn(x, gensym("mousewheelmove")))
                qor::platform::method_as<void (*)(object *, long, long, double, double)>(m)(x, smooth, inertial, dx, dy);
        });
        {
            std::lock_guard<std::mutex> guard(wheel_.lock);
            wheel_.x = wheel_.y = 0;
            wheel_.smooth = wheel_.inertial = false;
        }
        const long modifiers = qor_modifiers_from_juce_modifier_keys(last_modifiers_, 0);
        const bool drag = (last_modifiers_ & juce::ModifierKeys::allMouseButtonModifiers) != 0;
        symbol *selector = gensym(drag ? "mousedrag" : "mousemove");
        const double px = last_position_.x, py = last_position_.y;
        each([&](object *x) {
            if (method m = zgetfn(x, selector))
                qor::platform::method_as<void (*)(object *, object *, double, double, long)>(m)(x, nullptr, px, py, modifiers);
        });
        polling_ = false;
        if (ended_) delete this;
    }

    // Calls fn on each listener still registered when its turn comes.
    template <typename F>
    void each(F &&fn) {
        const std::vector<object *> snapshot = listeners_;
        for (object *x : snapshot)
            if (std::find(listeners_.begin(), listeners_.end(), x) != listeners_.end()) fn(x);
    }

public:
    bool polling_ = false, ended_ = false;

private:
    std::vector<object *> listeners_;
    juce::Point<float> last_position_{-1, -1};
    int last_modifiers_ = 0;
    wheel_state wheel_;
};

global_mouse *s_globalmouse_instance = nullptr;

}  // namespace

extern "C" {

void globalmouse_addlistener(object *x) {
    if (!x || !qor::platform::ensure_toolkit()) return;
    if (!s_globalmouse_instance) s_globalmouse_instance = new global_mouse;
    s_globalmouse_instance->add(x);
}

void globalmouse_removelistener(object *x) {
    if (!s_globalmouse_instance) return;
    if (!s_globalmouse_instance->remove(x)) {
        global_mouse *ending = s_globalmouse_instance;
        s_globalmouse_instance = nullptr;
        if (ending->polling_)
            ending->ended_ = true;
        else
            delete ending;
    }
}

}  // extern "C"
