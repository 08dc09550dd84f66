// The patcher view's toolkit set-up: the logger that takes the toolkit's
// lines into the program's log, the event-context callback through which
// every toolkit event opens a kernel event context of the user interface,
// with the kind of event as its variant and the window peer as its object;
// the program-wide look-and-feel and the tooltip window; and the support
// folder's fonts. The set-up holds the toolkit's user-interface part (a
// counted start: whoever started it first keeps it standing) until the
// shut-down lets it go. Without the toolkit's message loop (the program run
// without a display) only the logger, the font name and the fonts are set
// up. Also the receiver's two toolkit messages: the limit of deferred paint
// rectangles of the toolkit's windows and its typeface font fallback.
#include "editor/patcherview_toolkit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "app/shell/qor_application.h"
#include "app/widgets/look_and_feel.h"
#include "files/paths/standard_folders.h"
#include "kernel/model/object_model.h"
#include "patcher/editing/editor_services.h"
#include "qor/qor.h"
#include "qor/qor_eventcontext.h"

namespace qor::editor {

long event_context_variant(int kind) {
    static constexpr long variants[] = {EVENTCONTEXT_VARIANT_MOUSE, EVENTCONTEXT_VARIANT_KEYBOARD,
                                        EVENTCONTEXT_VARIANT_COMMAND, EVENTCONTEXT_VARIANT_PAINT,
                                        EVENTCONTEXT_VARIANT_WINDOW};
    return kind >= 0 && kind <= 4 ? variants[kind] : long{EVENTCONTEXT_VARIANT_NONE};
}

namespace {

class PatcherviewEventContextCallback final : public juce::EventContextCallback {
public:
    void *eventContextBegin(juce::EventContextType kind, void *data) override {
        void *param = data ? peer_event_context_param(data) : nullptr;
        return eventcontext_begin(EVENTCONTEXT_CLASS_UI, event_context_variant(static_cast<int>(kind)), 0,
                                  param ? param : data);
    }
    void eventContextEnd(void *) override { eventcontext_end_checked(); }
};

// Held from the set-up to the shut-down, and emptied at process exit.
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> g_toolkit;
std::unique_ptr<PatcherviewEventContextCallback> g_callback;
std::unique_ptr<qor::app::QorLookAndFeel> g_look;
std::unique_ptr<juce::TooltipWindow> g_tooltips;

}  // namespace

namespace {
// Kept by the peer's address alone: an event's data is not always a peer, so
// it is looked up here and never taken for one.
std::mutex g_params_lock;
std::unordered_map<const void *, void *> &event_context_params() {
    static std::unordered_map<const void *, void *> params;
    return params;
}
}  // namespace

void set_peer_event_context_param(juce::ComponentPeer *peer, void *param) {
    if (!peer) return;
    const std::lock_guard<std::mutex> hold(g_params_lock);
    if (param)
        event_context_params()[peer] = param;
    else
        event_context_params().erase(peer);
}

void *peer_event_context_param(const void *peer) {
    if (!peer) return nullptr;
    const std::lock_guard<std::mutex> hold(g_params_lock);
    auto &params = event_context_params();
    const auto found = params.find(peer);
    return found == params.end() ? nullptr : found->second;
}

QorJuceLogger::~QorJuceLogger() {
    if (juce::Logger::getCurrentLogger() == this) juce::Logger::setCurrentLogger(nullptr);
}

void QorJuceLogger::logMessage(const juce::String &message) {
    qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "%s", message.toRawUTF8());
}

QorJuceLogger &QorJuceLogger::createAndMakeCurrent() {
    // Made once, by whichever thread comes first; kept until the process ends.
    static QorJuceLogger logger;
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold(lock);
    if (juce::Logger::getCurrentLogger() != &logger) juce::Logger::setCurrentLogger(&logger);
    return logger;
}

void patcherview_initjuce() {
    QorJuceLogger::createAndMakeCurrent();
    juce::MessageManager *mm = juce::MessageManager::getInstanceWithoutCreating();
    const bool ui = mm && mm->isThisTheMessageThread();
    // A second start makes each piece anew before the old one goes: the hold
    // on the toolkit (so that it never stops in between), and below the
    // look-and-feel, the callback and the tooltip window.
    if (ui) g_toolkit = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    // The drawing API notes the platform's default sans-serif font.
    char fontname[256] = {0};
    jfont_copy_juce_platform_fontname(fontname, sizeof fontname);
    if (ui) {
        auto look = std::make_unique<qor::app::QorLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel(look.get());
        g_look = std::move(look);
    }
    // The support folder's fonts serve drawing with or without a display.
    t_path fonts = 0;
    if (t_path support = path_getsupportpath(); support && path_getpath(support, "fonts", &fonts) == 0 && fonts)
        qor::app::QorApplication::iterateFontsFolder(fonts);
    if (!ui) return;
    auto callback = std::make_unique<PatcherviewEventContextCallback>();
    mm->setEventContextCallback(callback.get());
    g_callback = std::move(callback);
    g_tooltips = std::make_unique<QorTooltipWindow>(700);
}

void patcherview_uninitjuce() {
    g_tooltips.reset();
    if (auto *mm = juce::MessageManager::getInstanceWithoutCreating())
        if (mm->getEventContextCallback() == g_callback.get()) mm->setEventContextCallback(nullptr);
    g_callback.reset();
    jgraphics_shutdown();
    sysmenu_shutdown();
    if (g_look) juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    g_look.reset();
    g_toolkit.reset();
}

QorTooltipWindow::QorTooltipWindow(int defaultDelay)
    : juce::TooltipWindow(nullptr, defaultDelay), defaultDelay_(defaultDelay), delay_(defaultDelay) {}

juce::String QorTooltipWindow::getTipFor(juce::Component &c) {
    client_ = &c;
    auto *hooks = dynamic_cast<TooltipHooks *>(&c);
    const int delay = hooks ? hooks->getDelayBeforeTipAppears() : 0;
    delay_ = delay > 0 ? delay : defaultDelay_;
    setMillisecondsBeforeTipAppears(delay_);
    tip_ = juce::TooltipWindow::getTipFor(c);
    return tip_;
}

// The toolkit has just placed the tip from its look-and-feel.
void QorTooltipWindow::letClientPlaceTip() {
    auto *hooks = dynamic_cast<TooltipHooks *>(client_.getComponent());
    if (placing_ || !hooks || tip_.isEmpty() || getBounds() == placed_) return;
    const juce::Point<int> pointer = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    juce::Rectangle<int> area;
    if (auto *parent = getParentComponent())
        area = parent->getLocalBounds();
    else if (const auto *display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(pointer))
        area = display->userArea;
    juce::Rectangle<int> bounds = getBounds();
    hooks->updateTooltipBounds(tip_, pointer, area, bounds);
    placed_ = bounds;
    if (bounds == getBounds()) return;
    placing_ = true;
    setBounds(bounds);
    placing_ = false;
}

juce::EventContextCallback *installed_event_context_callback() { return g_callback.get(); }
juce::TooltipWindow *installed_tooltip_window() { return g_tooltips.get(); }
juce::LookAndFeel *installed_look_and_feel() { return g_look.get(); }

}  // namespace qor::editor

extern "C" {

void qor_set_maxdeferredpaintrects(long n) {
    post("%ld paint rectangles will be deferred", n);
    const long limit = std::clamp(n, 0L, static_cast<long>(std::numeric_limits<int>::max()));
    juce::Desktop::setMaxNumDeferredPaintRects(static_cast<int>(limit));
}

void qor_set_enablefontfallback(long on) { juce::Typeface::setFallbackEnabled(on != 0); }

}  // extern "C"

namespace qor::editor {

namespace {

void receiver_maxdeferredpaintrects(object *, t_atom_long n) { qor_set_maxdeferredpaintrects(static_cast<long>(n)); }
void receiver_enablefontfallback(object *, t_atom_long on) { qor_set_enablefontfallback(static_cast<long>(on)); }

// The application receiver's messages that tune the toolkit.
void receiver_hook(qorclass *c) {
    class_addmethod(c, qor::kernel::as_method(receiver_maxdeferredpaintrects), "setmaxdeferredpaintrects", ARG_LONG,
                    0);
    class_addmethod(c, qor::kernel::as_method(receiver_enablefontfallback), "enablefontfallback", ARG_LONG, 0);
}

const bool g_receiver_hooked = [] {
    register_class_registration_hook("qor", receiver_hook);
    return true;
}();

}  // namespace

namespace {
const bool g_filed = [] {
    qor::patcher::view_toolkit toolkit = qor::patcher::view_toolkit_get();
    toolkit.initjuce = patcherview_initjuce;
    toolkit.uninitjuce = patcherview_uninitjuce;
    qor::patcher::view_toolkit_set(toolkit);
    return true;
}();
}  // namespace

}  // namespace qor::editor
