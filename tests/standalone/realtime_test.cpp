// Real-time scheduling of a thread and its report in the log. Each case runs
// on a thread of its own, which ends with its scheduling.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "qor/qor.h"
#include "test_support.h"

namespace {

// Whether this process may ask for deadline scheduling: it needs CAP_SYS_NICE
// and may run on every processor.
bool may_use_realtime() {
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) != sysconf(_SC_NPROCESSORS_ONLN))
        return false;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("CapEff:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> 23) & 1;
    }
    return false;
}

class Realtime : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = qor::test::scratch_folder("realtime");
        qorlog_init(folder_.c_str(), QORLOG_MODE_SYNC, 0);
        sink_ = qorlogger_sink_createfilesink("rt.log", 1 << 20, 2);
        logger_ = qorlogger_new("rt", 1, &sink_);
        ASSERT_NE(logger_, nullptr);
        qorlogger_setpattern(logger_, "%l|%v");
        qorlogger_setflushlevel(logger_, QORLOG_LEVEL_TRACE);
        ASSERT_EQ(qorlog_addlogger(logger_), 0);  // the default logger
    }
    void TearDown() override {
        qorlogger_release(logger_);
        qorlogger_sink_release(sink_);
        qorlog_shutdown();
    }

    // Runs f on a new thread and gives what the log gained meanwhile.
    std::string logged_by(const std::function<void()> &f) {
        std::string before = qor::test::read_file(folder_ + "/rt.log");
        std::thread(f).join();
        return qor::test::read_file(folder_ + "/rt.log").substr(before.size());
    }

    std::string folder_;
    t_qorlogsink *sink_ = nullptr;
    t_qorlogger *logger_ = nullptr;
};

constexpr const char *kNoConstraint =
    "info|rt: thread policy set to period=0.00 computation=0.00 constraint=0.00 preemptible=true\n";

TEST_F(Realtime, ConstraintIsSetAndReportedInMilliseconds) {
    t_qor_err result = 1;
    std::string log = logged_by([&] {
        result = mach_set_realtime(1000000, 500000, 1000000);
        mach_dump_realtime_constraints("rt");
    });
    if (!may_use_realtime()) {
        // Refused: reported as such, and the thread keeps its scheduling.
        EXPECT_EQ(result, -1);
        EXPECT_EQ(log, kNoConstraint);
        return;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(log, "info|rt: thread policy set to period=1.00 computation=0.50 constraint=1.00 preemptible=false\n");
}

TEST_F(Realtime, RefusedConstraintsLeaveTheThreadAsItWas) {
    struct Case {
        const char *why;
        uint64_t period, computation, constraint;
    } cases[] = {
        {"more computation than constraint", 1000000, 2000000, 1000000},
        {"a constraint past the period", 1000000, 500000, 2000000},
        {"no computation", 1000000, 0, 1000000},
        // 5 s is too long for 32-bit ticks; wrapped round it would be 0.705 s.
        {"a period beyond 32-bit ticks", 5000000000, 500000, 1000000},
        {"a constraint beyond 32-bit ticks", 5000000000, 500000, 4294967296},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        t_qor_err result = 1;
        std::string log = logged_by([&] {
            result = mach_set_realtime(c.period, c.computation, c.constraint);
            mach_dump_realtime_constraints("rt");
        });
        EXPECT_EQ(result, -1);
        EXPECT_EQ(log, kNoConstraint);
    }
}

TEST_F(Realtime, ReportOfAnOrdinaryThread) {
    EXPECT_EQ(logged_by([] { mach_dump_realtime_constraints("rt"); }), kNoConstraint);
    EXPECT_EQ(logged_by([] { mach_dump_realtime_constraints(nullptr); }),
              "info|: thread policy set to period=0.00 computation=0.00 constraint=0.00 preemptible=true\n");
}

}  // namespace
