// Posting functions hand their text, kind and flags to the installed console.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qor/qor.h"
#include "qor/qor_app.h"
#include "recording_tables.h"
#include "test_support.h"

namespace {

using qor::test::recorded_calls;
using qor::test::repr_args;

// Puts a recording table in place of the console for the length of one test.
class Posting : public ::testing::Test {
protected:
    void SetUp() override {
        qorcore_set_interface(&table_);
        recorded_calls().clear();
    }
    // Runs before table_ is destroyed, so the interface is reset while the table still exists.
    void TearDown() override { qorcore_set_interface(nullptr); }

    // The one post recorded, as "object, kind, flags, text".
    std::string only_post() {
        // An EXPECT, since ASSERT can't be used in a function that returns a value. The test
        // therefore goes on after a wrong count, and the next line must handle an empty record.
        EXPECT_EQ(recorded_calls().size(), 1u);
        return recorded_calls().empty() ? "" : recorded_calls().back().args;
    }

    qor::test::recording_qorcore_interface table_;
};

TEST_F(Posting, KindsObjectsAndFlags) {
    // A made-up address, there only to be compared; nothing may read through it.
    object *x = reinterpret_cast<object *>(0x1234);
    struct Case {
        std::function<void()> call;
        object *obj;
        long kind;
        std::string text;
    } cases[] = {
        {[] { post("plain %d", 1); }, nullptr, 0, "plain 1"},
        {[] { warn("careful %s", "now"); }, nullptr, 2, "careful now"},
        {[] { bug("broken %.1f", 2.5); }, nullptr, 3, "broken 2.5"},
        {[x] { object_post(x, "from %s", "object"); }, x, 0, "from object"},
        {[x] { object_warn(x, "warned"); }, x, 2, "warned"},
        {[x] { object_error(x, "failed: %ld", 7L); }, x, 1, "failed: 7"},
        {[] { poststring("100% literal %s"); }, nullptr, 0, "100% literal %s"},
    };
    // The last row shows that poststring takes no format: its percent signs arrive unchanged.
    for (const auto &c : cases) {
        // only_post expects exactly one call, so the previous row's post has to go first.
        recorded_calls().clear();
        c.call();
        EXPECT_EQ(only_post(), repr_args(c.obj, c.kind, 7L, c.text));
    }
}

TEST_F(Posting, LongTextIsCutTo2047Characters) {
    // The text goes in through "%s", so the limit is tested on the formatted result, not on the
    // format string.
    std::string big(5000, 'w');
    post("%s", big.c_str());
    EXPECT_EQ(only_post(), repr_args(static_cast<object *>(nullptr), 0L, 7L, big.substr(0, 2047)));
}

TEST_F(Posting, CpostNeverReachesTheConsole) {
    cpost("only for the log %d", 3);
    EXPECT_TRUE(recorded_calls().empty());
}

// cpost writes to the log (the memory layer reports refused frees with it);
// with QOR_LOGGING=disabled it writes nothing, for the life of the process.
TEST(Cpost, DisabledByEnvironment) {
    // The test runs its own program again, and this variable marks the child. Without the branch
    // each child would start further children.
    if (getenv("QOR_POSTING_CHILD")) {
        qor_early_startup(6);
        cpost("cpost-marker-%d", 42);
        alignas(16) char foreign[32] = {};
        // Aligned to 16, with 16 bytes of the array on either side.
        sysmem_freeptr(foreign + 16);  // not a block of ours: refused, in the log
        qor_core_deinit();
        return;
    }
    for (const char *setting : {"disabled", "enabled"}) {
        // A folder for each setting keeps one run's log from being taken for the other's.
        std::string home = qor::test::scratch_folder(std::string("cpost-") + setting);
        auto r = qor::test::run_program(
            "/proc/self/exe", {"--gtest_filter=Cpost.DisabledByEnvironment", "--log", "info"},
            {"QOR_POSTING_CHILD=1", std::string("QOR_LOGGING=") + setting, "HOME=" + home,
             "XDG_DATA_HOME=" + home + "/data"});
        ASSERT_EQ(r.exit_code, 0) << r.out;
        std::string log = qor::test::read_file(home + "/data/Hollowmere/Qor 9/Logs/posting_test.log");
        bool logged = log.find("cpost-marker-42") != std::string::npos;
        EXPECT_EQ(logged, std::string(setting) != "disabled") << setting << "\n" << log;
        bool refused = log.find("sysmem_freeptr: trying to free bad ptr 0x") != std::string::npos;
        // Both lines must appear or be missing together.
        EXPECT_EQ(refused, logged) << log;
    }
}

}  // namespace
