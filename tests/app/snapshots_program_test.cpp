// Snapshots tried as a new user would, headless: a patch of three parameter
// boxes takes two snapshots and is saved by the editor; opened again by
// the qor program, it restores its current snapshot when it loads and
// snapshot 1 when asked, and prints the values.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "test_support.h"

namespace {

using namespace qor::test;

std::string cord(const char *from, int outlet, const char *to) {
    return std::string(R"({"patchline": {"source": [")") + from + R"(", )" + std::to_string(outlet) +
           R"(], "destination": [")" + to + R"(", 0]}})";
}

// The user's patch: three parameters, each set through a receive and
// printed when it changes, and its patcher told what to do through one.
std::string trio() {
    std::vector<std::string> boxes = {box("a", "param a @min 0 @max 127"), box("b", "param b @min 0 @max 127"),
                                      box("c", "param c @min 0 @max 127"), box("ra", "receive trio.a"),
                                      box("rb", "receive trio.b"),          box("rc", "receive trio.c"),
                                      box("pa", "print a"),                 box("pb", "print b"),
                                      box("pc", "print c"),                 box("cmd", "receive trio.cmd"),
                                      box("this", "thispatcher"),           box("show", "receive trio.show"),
                                      box("each", "t b b b")};
    std::vector<std::string> lines = {line("ra", "a"), line("rb", "b"), line("rc", "c"), line("a", "pa"),
                                      line("b", "pb"), line("c", "pc"), line("cmd", "this"), line("show", "each"),
                                      cord("each", 2, "a"), cord("each", 1, "b"), cord("each", 0, "c")};
    return patcher(boxes, lines);
}

// A patch that runs its steps in order (a trigger fires right to left) when it loads.
std::string steps(const std::vector<std::string> &sends) {
    std::string outlets;
    for (size_t i = 0; i < sends.size(); ++i) outlets += " b";
    std::vector<std::string> boxes = {box("lb", "loadbang"), box("t", ("t" + outlets).c_str())};
    std::vector<std::string> lines = {line("lb", "t")};
    for (size_t i = 0; i < sends.size(); ++i) {
        const std::string id = "s" + std::to_string(i);
        boxes.push_back(box(id.c_str(), ("if 1 then send " + sends[i]).c_str()));
        lines.push_back(cord("t", static_cast<int>(sends.size() - 1 - i), id.c_str()));
    }
    return patcher(boxes, lines);
}

TEST(SnapshotsProgram, TwoSnapshotsTakenSavedReopenedAndRestored) {
    // The editor takes the snapshots and saves the patch.
    qor_run first("snapshots-take", {"--edit", "Trio.qorpat", "take.qorpat"});
    first.write("Trio.qorpat", trio());
    first.write("take.qorpat", steps({"trio.a 10", "trio.b 20", "trio.c 30", "trio.cmd snapshot", "trio.a 40",
                                      "trio.b 50", "trio.c 60", "trio.cmd addsnapshot", "trio.cmd write"}));
    const std::string file = first.folder() + "/Trio.qorpat";
    first.start();
    bool saved = false;
    for (int i = 0; i < 400 && !saved; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        saved = contains(text, "\"snapshotlist\"");
    }
    first.signal(SIGTERM);
    first.finish();
    ASSERT_TRUE(saved) << first.both();

    // Opened again, by a user who only runs it, with the same home (the snapshot files are there).
    qor_run second("snapshots-restore", {file, "show.qorpat"});
    second.set_env("HOME", first.home());
    second.set_env("XDG_DATA_HOME", first.home() + "/data");
    second.write("show.qorpat", steps({"trio.cmd restore 0", "trio.show bang", "qor quit"}));
    EXPECT_EQ(second.run(), 0) << second.both();
    const std::string out = second.out();
    // The current snapshot (the second) when the patch loads, then snapshot 1 restored, then shown.
    const size_t loaded = out.find("a: 40");
    const size_t restored = out.find("a: 10", loaded == std::string::npos ? 0 : loaded);
    EXPECT_NE(loaded, std::string::npos) << out;
    ASSERT_NE(restored, std::string::npos) << out;
    const std::string tail = out.substr(restored);
    for (const char *value : {"b: 20", "c: 30"}) EXPECT_TRUE(contains(tail, value)) << out;
    EXPECT_FALSE(contains(tail, "a: 40")) << out;
}

}  // namespace
