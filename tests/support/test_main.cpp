// The main of every kernel test program: the system is started exactly as
// the program starts it, once per process, with its files in a scratch home;
// the tests serve the main-thread pumps themselves (qorapplication_pumps_run).
#include <gtest/gtest.h>

#include <execinfo.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "qor/qor.h"
#include "qor/qor_app.h"
#include "test_support.h"

namespace {

class KernelEnvironment : public ::testing::Environment {
public:
    // QOR_TEST_TARGET_FLAGS starts a child of a test program as another
    // target (the editor, say) than the runtime application.
    void SetUp() override {
        const char *flags = std::getenv("QOR_TEST_TARGET_FLAGS");
        qor_early_startup(flags ? static_cast<int>(std::strtol(flags, nullptr, 0))
                                : QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
        qor_startup();
        qorapplication_init();
    }
    void TearDown() override { qor_shutdown(); }
};

// A program that aborts (a failed check, an exception nobody caught) prints
// where it was before it goes, so that a failure seen once can be traced.
void print_backtrace_and_abort(int signal_number) {
    static const char heading[] = "\n*** aborted; backtrace:\n";
    (void)!write(STDERR_FILENO, heading, sizeof heading - 1);
    void *frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

int main(int argc, char **argv) {
    // QOR_TEST_KEEP_HOME starts a child in the home its parent made for it.
    std::signal(SIGABRT, print_backtrace_and_abort);
    const bool keep = std::getenv("QOR_TEST_KEEP_HOME") != nullptr;
    std::string home = keep ? std::string() : qor::test::scratch_folder("home");
    if (!keep) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new KernelEnvironment);
    int result = RUN_ALL_TESTS();
    // Each test process has its own folders (named with its process id); a
    // child started in its parent's home leaves them to the parent's run.
    if (!keep && result == 0) qor::test::remove_scratch_folders();
    std::error_code ignored;
    if (!keep) std::filesystem::remove_all(home, ignored);
    return result;
}
