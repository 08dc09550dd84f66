// The main-thread pumps when the toolkit runs the main loop: each is a
// toolkit timer plus a message listener. A request from any thread is
// coalesced under the pump's lock and either starts the timer for the rest
// of the pump's interval or, when 1 ms or less remains, posts a message at
// once; either way the pump runs on the message thread, inside an event
// context of kind "message".
#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <mutex>

#include "app/shell/event_pump.h"

namespace qor::app {

class MainThreadEventHandler : public juce::Timer, public juce::MessageListener {
public:
    explicit MainThreadEventHandler(double interval_ms) : timing_(interval_ms) {}
    ~MainThreadEventHandler() override = default;

    void timerCallback() override;
    void handleMessage(const juce::Message &) override;
    virtual void handleEvent() = 0;

    // Asks for a run; any thread.
    void triggerEvent();
    // Takes effect at the next scheduling; any thread.
    void setInterval(double ms);
    double getInterval() const;

private:
    void run();
    // Starts the timer or posts the message for a run the wait from now.
    void start(double wait);

    pump_timing timing_;
};

// The scheduler queue; its first run also sets up the menus and the font panel.
class QueueHandler final : public MainThreadEventHandler {
public:
    using MainThreadEventHandler::MainThreadEventHandler;
    void handleEvent() override;

private:
    bool first_run_done_ = false;
};

// The system queue.
class SysqueueHandler final : public MainThreadEventHandler {
public:
    using MainThreadEventHandler::MainThreadEventHandler;
    void handleEvent() override;
};

// The scheduler poll: nothing to do in overdrive (clocks run on the timer
// thread) or while the message debugger holds a message.
class SchedPollHandler final : public MainThreadEventHandler {
public:
    using MainThreadEventHandler::MainThreadEventHandler;
    void handleEvent() override;
};

// A nested main loop on the toolkit: messages in slices of 10 ms, then the
// timers that are due, until ended() answers true or the toolkit's loop is to
// end (then it returns false).
bool run_nested_loop(const std::function<bool()> &ended);

}  // namespace qor::app
