// Posts made while the program starts, before the console exists: they are
// kept, appear in the console in their order once it exists, and reach the
// log only then; posts racing the console's creation all arrive, each
// thread's in order. Each test starts the program in a child of its own,
// since a process starts it once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "test_support.h"

namespace {

constexpr const char *kChild = "QOR_CONSOLE_STARTUP_CHILD";

object *console() { return static_cast<object *>(gensym("__qorwindow__")->binding); }

std::vector<std::string> stored_texts() {
    long n = 0;
    object_method(console(), gensym("getsize"), &n);
    std::vector<std::string> texts;
    for (long i = 0; i < n; ++i) {
        const char *text = nullptr;
        object_method(console(), gensym("getdata"), reinterpret_cast<void *>(i), nullptr, nullptr, nullptr, nullptr,
                      &text, nullptr);
        texts.emplace_back(text ? text : "");
    }
    return texts;
}

// Runs the test in a child with a home of its own; true in the child.
bool in_child(const char *test) {
    if (std::getenv(kChild)) return true;
    const std::string home = qor::test::scratch_folder(test);
    const auto r = qor::test::run_program("/proc/self/exe",
                                          {std::string("--gtest_filter=ConsoleStartup.") + test, "--log", "info"},
                                          {std::string(kChild) + "=1", "HOME=" + home, "XDG_DATA_HOME=" + home + "/data"},
                                          300);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    return false;
}

void start_kernel() { qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME); }

// Makes the console (with the rest of the start-up) and lets it take what
// was posted.
void make_console() {
    qor_startup();
    qorapplication_init();
    qor::test::serve_posts();
}

size_t index_of(const std::vector<std::string> &texts, const std::string &text) {
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == text) return i;
    ADD_FAILURE() << "no row \"" << text << "\"";
    return texts.size();
}

TEST(ConsoleStartup, PostsBeforeTheConsoleAppearInOrderAndReachTheLogOnlyThen) {
    if (!in_child("PostsBeforeTheConsoleAppearInOrderAndReachTheLogOnlyThen")) return;
    start_kernel();
    ASSERT_EQ(console(), nullptr);
    object_poststring(nullptr, POST_PLAIN, 7, "early one");
    std::thread([] { object_poststring(nullptr, POST_ERROR, 7, "early two from a worker"); }).join();
    object_poststring(nullptr, POST_PLAIN, 6, "early three");
    object_poststring(nullptr, POST_PLAIN, 7, "completed");

    const char *const logged[] = {"early one", "early two from a worker", "early three", "completed"};
    ASSERT_TRUE(qor::test::log_caught_up());
    for (const char *text : logged) EXPECT_EQ(qor::test::log_count(text), 0) << text;

    make_console();
    ASSERT_NE(console(), nullptr);
    const std::vector<std::string> texts = stored_texts();
    const size_t one = index_of(texts, "early one"), two = index_of(texts, "early two from a worker"),
                 three = index_of(texts, "early three completed");
    EXPECT_LT(one, two);
    EXPECT_LT(two, three);

    ASSERT_TRUE(qor::test::log_caught_up());
    for (const char *text : logged) EXPECT_EQ(qor::test::log_count(text), 1) << text;
    qor_shutdown();
}

// Threads post numbered rows, slowly, from before the console is made until
// after: none is lost, none is dropped, each thread's arrive in order.
TEST(ConsoleStartup, PostsRacingTheConsolesCreationAllArriveInOrder) {
    if (!in_child("PostsRacingTheConsolesCreationAllArriveInOrder")) return;
    start_kernel();
    constexpr int kThreads = 4;
    constexpr long kBeforeAtMost = 2000, kAfter = 500;  // the start-up keeps 10,000 at most
    std::atomic<bool> made{false};
    std::vector<long> posted(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &made, &posted] {
            long i = 0;
            const auto post = [t, &i] {
                const std::string text = "race " + std::to_string(t) + " " + std::to_string(i++);
                object_poststring(nullptr, t % 2 ? POST_WARNING : POST_PLAIN, 7, text.c_str());
            };
            while (!made.load()) {
                if (i < kBeforeAtMost) post();
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            for (long n = 0; n < kAfter; ++n) post();
            posted[static_cast<size_t>(t)] = i;
        });
    make_console();
    made.store(true);
    for (std::thread &th : threads) th.join();

    long total = 0;
    for (long n : posted) total += n;
    std::vector<std::string> texts;
    for (int round = 0; round < 500; ++round) {
        qor::test::serve_posts();
        texts = stored_texts();
        long races = 0;
        for (const std::string &text : texts) races += text.rfind("race ", 0) == 0;
        if (races >= total) break;
    }
    std::vector<long> next(kThreads, 0);
    for (const std::string &text : texts) {
        EXPECT_EQ(text.find("were dropped"), std::string::npos) << text;
        int t = -1;
        long n = -1;
        if (std::sscanf(text.c_str(), "race %d %ld", &t, &n) != 2) continue;
        ASSERT_TRUE(t >= 0 && t < kThreads) << text;
        ASSERT_EQ(n, next[static_cast<size_t>(t)]++) << "thread " << t;
    }
    EXPECT_EQ(next, posted);
    qor_shutdown();
}

}  // namespace
