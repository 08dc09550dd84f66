// The qor program: starts the system as the runtime application, serves the
// main-thread pumps until a quit is asked for, and shuts down. With no patcher
// to run, it asks to quit as soon as its queue is first served.
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_scheduler.h"

namespace {

void quit_when_idle(void *, symbol *, short, atom *) { qorapplication_pumps_quit(); }

}  // namespace

int main() {
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    defer_low(nullptr, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&quit_when_idle)), nullptr, 0, nullptr);
    qorapplication_pumps_run(0);
    sched_close();
    quittask_exec();
    qor_core_deinit();
    return 0;
}
