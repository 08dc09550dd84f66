// The entry points through which a host sequencer runs the program inside
// its own process: the life cycle starts once, with overdrive on, the host's
// idle calls serve the queue, and it ends once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "qor/qor.h"
#include "qor/qor_app.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

int g_served = 0;

void count_served(void *, symbol *, short, atom *) { ++g_served; }

int count_of(const std::string &text, const std::string &part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The first file of that name (or extension) in the home, or empty.
std::string found_in(const std::string &home, const std::string &name) {
    for (const auto &entry : fs::recursive_directory_iterator(home))
        if (entry.path().filename() == name || entry.path().extension() == name) return entry.path().string();
    return {};
}

TEST(Hosted, TheLifeCycleStartsOnceAndEndsOnce) {
    const std::string home = qor::test::scratch_folder("hosted");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);

    // Without the hosted flag nothing starts.
    qtx_init(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    EXPECT_EQ(qor_target_flags_get(), 0);

    const long flags = QOR_TARGET_HOSTED | QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME;
    qtx_init(flags);
    ASSERT_EQ(qor_target_flags_get(), flags);
    auto *receiver = static_cast<object *>(gensym("qor")->binding);
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(object_attr_getlong(receiver, gensym("overdrive")), 1);
    void *application = gensym("qorapplication")->binding;
    EXPECT_NE(application, nullptr);
    qtx_init(flags);  // a second start is ignored
    EXPECT_EQ(gensym("qor")->binding, receiver);
    EXPECT_EQ(gensym("qorapplication")->binding, application);

    // Each idle call serves the queue once: at most its throttle of calls.
    qtx_idle();  // what the start-up queued
    for (int i = 0; i < 150; ++i) defer_low(nullptr, reinterpret_cast<method>(count_served), nullptr, 0, nullptr);
    EXPECT_EQ(g_served, 0);
    qtx_guiidle();
    EXPECT_EQ(g_served, 0);
    qtx_idle();
    EXPECT_EQ(g_served, 100);
    qtx_idle();
    EXPECT_EQ(g_served, 150);

    // The first exit shuts down and saves the preferences; a second does nothing.
    qtx_exit();
    const std::string preferences = found_in(home, "qorpreferences.qorpref");
    ASSERT_FALSE(preferences.empty());
    fs::remove(preferences);
    qtx_exit();
    EXPECT_EQ(found_in(home, "qorpreferences.qorpref"), "");
    const std::string log = qor::test::read_file(found_in(home, ".log"));
    EXPECT_EQ(count_of(log, "] -> path_copyexamples()"), 1) << log;
}

}  // namespace
