// The scheduler's user-interface hooks: the suspend and resume notices (the
// integer out of the outlet stored in "##suspend##", from the low-priority
// queue, and the console lines with debug on) and the keyboard stop test
// with its conditions. The test drives its own copy of the hooks, with the
// keyboard and the debug flag in its hands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/shell.h"
#include "message_recorder.h"
#include "qor/qor.h"
#include "qor/qor_scheduler.h"

namespace {
bool g_keys_held = false;
bool g_debug = false;
}  // namespace

// What the hooks read: Control-period held in front, and the debug flag.
extern "C" short cocoa_utils_cmdperioddown(void) { return g_keys_held ? 1 : 0; }
namespace qor::kernel {
bool kernel_debug() { return g_debug; }
}  // namespace qor::kernel

namespace {

using qor::test::recorded_outlet;

class Activation : public ::testing::Test {
protected:
    void SetUp() override {
        sched_ui_init();
        slot_ = static_cast<void **>(gensym("##suspend##")->binding);
        ASSERT_NE(slot_, nullptr);
        *slot_ = outlet_.out;
        qor_ = static_cast<object *>(gensym("qor")->binding);
        ASSERT_NE(qor_, nullptr);
    }
    void TearDown() override {
        *slot_ = nullptr;
        sched_notifyappresumed();
        sched_dequeue();
        qor::app::ignore_cmdperiod_set(false);
        object_attr_setlong(qor_, gensym("disableschedstop"), 0);
        g_keys_held = g_debug = false;
    }
    recorded_outlet outlet_;
    void **slot_ = nullptr;
    object *qor_ = nullptr;
};

// Each notice sends its integer once, from the queue; with debug on it also
// names itself on the console.
TEST_F(Activation, NoticesSendZeroThenOneFromTheQueue) {
    g_debug = true;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    sched_notifyappsuspended();
    EXPECT_TRUE(outlet_.take().empty()) << "not before the queue runs";
    sched_dequeue();
    EXPECT_EQ(outlet_.take(), std::vector<std::string>{"int|0"});
    sched_notifyappresumed();
    sched_dequeue();
    EXPECT_EQ(outlet_.take(), std::vector<std::string>{"int|1"});
    const std::string console = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("sched_notifyappsuspended"), std::string::npos) << console;
    EXPECT_NE(console.find("sched_notifyappresumed"), std::string::npos) << console;
    // With no outlet stored the notices send nothing.
    *slot_ = nullptr;
    sched_notifyappsuspended();
    sched_dequeue();
    EXPECT_TRUE(outlet_.take().empty());
}

// Control-period stops the scheduler only in front, with stopping allowed
// and no file dialog open.
TEST_F(Activation, TheKeyboardStopsTheSchedulerOnlyWhenNothingForbidsIt) {
    struct Case {
        const char *what;
        bool keys, suspended, dialog, disabled, stops;
    };
    const Case cases[] = {
        {"keys held in front", true, false, false, false, true},
        {"keys not held", false, false, false, false, false},
        {"another program in front", true, true, false, false, false},
        {"a file dialog open", true, false, true, false, false},
        {"Disable Scheduler Stopping on", true, false, false, true, false},
    };
    for (const Case &c : cases) {
        g_keys_held = c.keys;
        if (c.suspended)
            sched_notifyappsuspended();
        else
            sched_notifyappresumed();
        qor::app::ignore_cmdperiod_set(c.dialog);
        object_attr_setlong(qor_, gensym("disableschedstop"), c.disabled ? 1 : 0);
        EXPECT_EQ(sched_shouldstop() != 0, c.stops) << c.what;
    }
}

}  // namespace
