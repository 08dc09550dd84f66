// The accessory-process manager. It starts this very program with "--sms",
// which then runs as the accessory process does (below, before the tests
// would start): its server listening, until it is told to quit.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "qor/qor.h"
#include "qor/qor_app.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

std::string command_line() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (char &c : text)
        if (c == 0) c = ' ';
    return text;
}

// Started with "--sms": the accessory's life, then the process ends.
const bool g_accessory = [] {
    const std::string line = command_line();
    if (line.find(" --sms") == std::string::npos) return false;
    // An accessory that dies before its server listens.
    if (std::getenv("QOR_TEST_ACCESSORY_DIES")) std::_Exit(3);
    qor_early_startup(QOR_TARGET_ACCESSORY | QOR_TARGET_ANY_RUNTIME | QOR_TARGET_RUNTIME);
    g_qorapp_commandline = const_cast<char *>("--sms");
    qor_startup();
    qorapplication_init();
    qorapplication_pumps_run(0);
    qor_shutdown();
    std::_Exit(0);
    return true;
}();

bool ends_within(t_atom_long pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (sysprocess_isrunning(pid)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Two clients of a kind share one process; removing a client that was never
// added changes nothing; removing the last tells the accessory to quit.
TEST(RemoteAccessory, ClientsOfAKindShareOneProcess) {
    symbol *kind = gensym("remote-test-kind");
    int a = 0, b = 0, never = 0;
    const t_atom_long pid = qorprocessmanager_addclient(&a, kind);
    ASSERT_GT(pid, 0);
    EXPECT_NE(pid, static_cast<t_atom_long>(::getpid()));
    EXPECT_EQ(qorprocessmanager_addclient(&b, kind), pid) << "the second client starts nothing";
    EXPECT_EQ(qorprocessmanager_getpid(kind), pid);
    EXPECT_EQ(qorprocessmanager_getpid(gensym("remote-test-other-kind")), 0);
    EXPECT_EQ(qorprocessmanager_removeclient(&never, kind), -1);
    EXPECT_EQ(qorprocessmanager_removeclient(&a, gensym("remote-test-other-kind")), -1);
    EXPECT_EQ(qorprocessmanager_getpid(kind), pid);
    EXPECT_EQ(qorprocessmanager_removeclient(&a, kind), -1);
    EXPECT_TRUE(sysprocess_isrunning(pid));
    EXPECT_EQ(qorprocessmanager_getpid(kind), pid);
    EXPECT_EQ(qorprocessmanager_removeclient(&b, kind), -1);
    EXPECT_EQ(qorprocessmanager_getpid(kind), 0);
    EXPECT_TRUE(ends_within(pid, 10s)) << "the accessory quits with its last client";
}

// A kind whose process died is started anew, with a warning.
TEST(RemoteAccessory, ADeadAccessoryIsRelaunched) {
    symbol *kind = gensym("remote-test-relaunch");
    int a = 0, b = 0;
    const t_atom_long first = qorprocessmanager_addclient(&a, kind);
    ASSERT_GT(first, 0);
    sysprocess_kill(first);
    ASSERT_TRUE(ends_within(first, 5s));
    const t_atom_long second = qorprocessmanager_addclient(&b, kind);
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    ASSERT_TRUE(qor::test::log_caught_up());
    const std::string warning =
        "qorprocessmanager_launch: relaunching, old process (" + std::to_string(first) + ") seems to have quit";
    EXPECT_EQ(qor::test::log_count(warning), 1);
    qorprocessmanager_removeclient(&a, kind);
    qorprocessmanager_removeclient(&b, kind);
    EXPECT_TRUE(ends_within(second, 10s));
}

// An accessory that ends before its server answers does not keep the caller
// waiting: the manager notices, logs it and answers 0 (the client is still
// recorded, and the next client tries again).
TEST(RemoteAccessory, AnAccessoryThatDiesAtOnceGivesZero) {
    symbol *kind = gensym("remote-test-dies");
    int a = 0;
    setenv("QOR_TEST_ACCESSORY_DIES", "1", 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(qorprocessmanager_addclient(&a, kind), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    unsetenv("QOR_TEST_ACCESSORY_DIES");
    EXPECT_EQ(qorprocessmanager_getpid(kind), 0);
    ASSERT_TRUE(qor::test::log_caught_up());
    EXPECT_EQ(qor::test::log_count("ended before its server answered"), 1);
    EXPECT_EQ(qorprocessmanager_removeclient(&a, kind), -1);
}

}  // namespace
