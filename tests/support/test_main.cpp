// The main of every kernel test program: the system is started exactly as
// the program starts it, once per process, with its files in a scratch home;
// the tests serve the main-thread pumps themselves (qorapplication_pumps_run).
#include <gtest/gtest.h>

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

}  // namespace

int main(int argc, char **argv) {
    // QOR_TEST_KEEP_HOME starts a child in the home its parent made for it.
    const bool keep = std::getenv("QOR_TEST_KEEP_HOME") != nullptr;
    std::string home = keep ? std::string() : qor::test::scratch_folder("home");
    if (!keep) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new KernelEnvironment);
    int result = RUN_ALL_TESTS();
    std::error_code ignored;
    if (!keep) std::filesystem::remove_all(home, ignored);  // each test process has its own
    return result;
}
