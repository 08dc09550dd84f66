// The toolkit's main-thread pumps: see toolkit_pumps.h.
#include "app/shell/toolkit_pumps.h"

#include "app/pending_services.h"
#include "app/shell/shell.h"
#include "qor/qor.h"
#include "qor/qor_scheduler.h"

namespace qor::app {

// Coalesces requests for a run and carries each one out on the message thread. timing_ decides
// under its lock whether a request needs scheduling, start then arms the timer or posts a message,
// and both callbacks end in run. There handleEvent is bracketed by begin_run and end_run, so a
// request made during a run is scheduled when that run ends.
void MainThreadEventHandler::triggerEvent() {
    std::lock_guard<std::mutex> hold(timing_.lock);
    double wait = 0;
    if (timing_.trigger(steadyclock_gettime(), wait)) start(wait);
}

void MainThreadEventHandler::setInterval(double ms) { timing_.set_interval(ms); }

double MainThreadEventHandler::getInterval() const { return timing_.get_interval(); }

void MainThreadEventHandler::start(double wait) {
    // The cast drops the fraction, so a wait of 7.9 arms a 7 ms timer.
    if (wait > 0)
        startTimer(static_cast<int>(wait));
    else
        postMessage(new juce::Message());
}

void MainThreadEventHandler::timerCallback() {
    // A toolkit timer repeats until stopped. Stopping it after run() would also cancel a timer
    // that the end of that run had just started.
    stopTimer();
    run();
}

void MainThreadEventHandler::handleMessage(const juce::Message &) { run(); }

void MainThreadEventHandler::run() {
    const juce::MessageManager::ScopedEventContext context(juce::EventContextType::message);
    {
        // The lock is released before handleEvent, which may call triggerEvent; the mutex is not
        // recursive.
        std::lock_guard<std::mutex> hold(timing_.lock);
        timing_.begin_run();
    }
    // Whatever way handleEvent leaves, the next run is scheduled when one
    // was asked for meanwhile.
    struct end_of_run {
        MainThreadEventHandler &h;
        ~end_of_run() {
            std::lock_guard<std::mutex> hold(h.timing_.lock);
            double wait = 0;
            if (h.timing_.end_run(steadyclock_gettime(), wait)) h.start(wait);
        }
    } end{*this};
    handleEvent();
}

void QueueHandler::handleEvent() {
    if (!first_run_done_) {
        jmenu_startup();
        fontpanel_refresh();
        first_run_done_ = true;
    }
    sched_dequeue();
}

void SysqueueHandler::handleEvent() { sysqelem_dequeue(); }

void SchedPollHandler::handleEvent() { poll_scheduler(); }

}  // namespace qor::app

namespace qor::app {

bool run_nested_loop(const std::function<bool()> &ended) {
    juce::MessageManager *mm = juce::MessageManager::getInstance();
    for (;;) {
        mm->runDispatchLoopUntil(10);
        // Tested before ended(), so a stop wins when both hold.
        if (mm->hasStopMessageBeenSent()) return false;
        juce::Timer::callPendingTimersSynchronously();
        if (ended()) return true;
    }
}

}  // namespace qor::app
