// The settings writer thread: texts handed over for files, the newest of
// each file written, in the order handed over; failures posted with the
// file's path; waiting for one file or for all; stopping with saves pending;
// and saves handed over from several threads while the writer drains.
//
// A gate holds the writer still while a case hands its texts over: the
// first save goes to a named pipe, and the writer's look at what the file
// holds waits in the pipe's open until the test opens the other end. The
// folder's renames, seen through inotify, tell which texts were written.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/paths/save_queue.h"
#include "folder_fixture.h"
#include "probe_objects.h"
#include "test_support.h"

using namespace qor::test;
using qor::files::queued_save;

namespace {

class SaveQueue : public folder_test {
protected:
    void SetUp() override {
        folder_test::SetUp();
        watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch_, 0);
        ASSERT_GE(inotify_add_watch(watch_, root_.c_str(), IN_MOVED_TO), 0);
    }
    void TearDown() override {
        open_gate();
        qor::files::saves_wait();
        if (watch_ >= 0) ::close(watch_);
    }

    void save(const std::string &name, const std::string &text, int mode = -1) {
        queued_save s;
        s.native = path(name);
        s.bytes = text;
        s.new_mode = mode;
        qor::files::save_later(std::move(s));
    }
    // The writer is held at the gate until open_gate.
    void close_gate() {
        ASSERT_EQ(::mkfifo(path("gate").c_str(), 0600), 0);
        gated_ = true;
        save("gate", "opened");
    }
    void open_gate() {
        if (!gated_) return;
        gated_ = false;
        const int fd = ::open(path("gate").c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
    // The names renamed into the folder since the last call, in order.
    std::vector<std::string> renamed() {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = ::read(watch_, buffer, sizeof buffer)) > 0;)
            for (char *at = buffer; at < buffer + n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(at);
                if (e->len) names.emplace_back(e->name);
                at += sizeof(inotify_event) + e->len;
            }
        return names;
    }

    int watch_ = -1;
    bool gated_ = false;
};

struct held_case {
    const char *what;
    std::map<std::string, std::string> before;              // files there first
    std::vector<std::pair<std::string, std::string>> saves;  // handed over behind the gate
    std::map<std::string, std::string> after;
    std::vector<std::string> renames;                        // the gate's own first
};

TEST_F(SaveQueue, TheNewestTextOfEachFileIsWrittenInTheOrderHandedOver) {
    const held_case cases[] = {
        {"one file, three texts: only the last is written", {}, {{"a", "1"}, {"a", "2"}, {"a", "3"}}, {{"a", "3"}},
         {"gate", "a"}},
        {"several files keep the place of their first text",
         {},
         {{"a", "a1"}, {"b", "b1"}, {"a", "a2"}, {"c", "c1"}, {"b", "b2"}},
         {{"a", "a2"}, {"b", "b2"}, {"c", "c1"}},
         {"gate", "a", "b", "c"}},
        {"a file holding the text already is left alone", {{"d", "same"}}, {{"d", "same"}, {"e", "new"}},
         {{"d", "same"}, {"e", "new"}}, {"gate", "e"}},
    };
    for (const held_case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &e : std::filesystem::directory_iterator(root_)) std::filesystem::remove_all(e.path());
        for (const auto &[name, text] : c.before) write(name, text);
        renamed();
        close_gate();
        for (const auto &[name, text] : c.saves) save(name, text);
        EXPECT_TRUE(qor::files::saves_pending());
        open_gate();
        qor::files::saves_wait();
        EXPECT_FALSE(qor::files::saves_pending());
        for (const auto &[name, text] : c.after) EXPECT_EQ(read_file(path(name)), text) << name;
        EXPECT_EQ(renamed(), c.renames);
    }
}

// Waiting for one file ends once its newest text is on disk, also when a
// text came while an older one was being written; a file with nothing
// pending waits for nothing.
TEST_F(SaveQueue, WaitingForOneFile) {
    save("a", "first");
    qor::files::saves_wait_for(path("a"));
    EXPECT_EQ(read_file(path("a")), "first");
    qor::files::saves_wait_for(path("never handed over"));
    close_gate();
    save("b", "held");
    // By now the writer has most likely taken the gate's first text: the
    // newer one then waits behind it, else it replaces it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    save("gate", "later");
    std::thread opener([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        open_gate();
    });
    qor::files::saves_wait_for(path("gate"));
    EXPECT_EQ(read_file(path("gate")), "later");
    opener.join();
    qor::files::saves_wait_for(path("b"));
    EXPECT_EQ(read_file(path("b")), "held");
}

TEST_F(SaveQueue, AFailedSaveIsPostedWithItsPathAndTheNextOneSucceeds) {
    std::filesystem::create_directories(path("taken"));  // a folder where the file goes
    save("taken", "lost");
    std::string posted = posts_of([] { qor::files::saves_wait(); });
    EXPECT_NE(posted.find("writing " + path("taken")), std::string::npos) << posted;
    EXPECT_TRUE(std::filesystem::is_directory(path("taken")));
    std::filesystem::remove(path("taken"));
    save("taken", "kept");
    posted = posts_of([] { qor::files::saves_wait(); });
    EXPECT_EQ(posted, "");
    EXPECT_EQ(read_file(path("taken")), "kept");
}

TEST_F(SaveQueue, AfterABurstTheWaitLeavesExactlyTheLastText) {
    std::string last;
    for (int i = 0; i < 500; ++i) {
        last = "{ \"count\": " + std::to_string(i) + " }";
        save("burst", last);
    }
    qor::files::saves_wait();
    EXPECT_EQ(read_file(path("burst")), last);
    // No staging file is left beside it.
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(root_)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"burst"});
}

// What the shut-down does: the saves still held are written before the
// writer ends, and a save after that starts a writer again.
TEST_F(SaveQueue, StoppingWritesWhatIsPendingAndALaterSaveStillWrites) {
    close_gate();
    save("pending", "on disk at the end");
    std::thread opener([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        open_gate();
    });
    qor::files::saves_stop();
    opener.join();
    EXPECT_EQ(read_file(path("pending")), "on disk at the end");
    save("after", "written too");
    qor::files::saves_wait();
    EXPECT_EQ(read_file(path("after")), "written too");
}

TEST_F(SaveQueue, ANewFileTakesTheModeGivenAndARewriteKeepsItsOwn) {
    const auto mode_of = [&](const std::string &name) {
        struct stat st {};
        return ::stat(path(name).c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    save("private", "history", 0600);
    write("shared", "old");
    ASSERT_EQ(::chmod(path("shared").c_str(), 0644), 0);
    save("shared", "new", 0600);
    qor::files::saves_wait();
    EXPECT_EQ(mode_of("private"), 0600u);
    EXPECT_EQ(mode_of("shared"), 0644u);
    EXPECT_EQ(read_file(path("shared")), "new");
}

// Threads hand texts over for files of their own and one they share while
// the writer drains. Once a thread's wait for its own file returns, the file
// holds the last text it handed over; at the end the shared file holds the
// last text of one of them.
TEST_F(SaveQueue, SavesFromSeveralThreadsWhileTheWriterDrains) {
    constexpr int kThreads = 4, kRounds = 200;
    std::vector<std::string> mismatches[kThreads];
    auto hand_over = [&](int t) {
        const std::string own = "own" + std::to_string(t);
        for (int i = 0; i < kRounds; ++i) {
            const std::string text = own + " " + std::to_string(i);
            save(own, text);
            save("shared", text);
            if (i % 25 == 24) {
                qor::files::saves_wait_for(path(own));
                const std::string held = read_file(path(own));
                if (held != text) mismatches[t].push_back(held + " for " + text);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < kThreads; ++t) threads.emplace_back(hand_over, t);
    hand_over(0);  // the main thread too
    for (std::thread &t : threads) t.join();
    qor::files::saves_wait();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(mismatches[t], std::vector<std::string>{}) << t;
        EXPECT_EQ(read_file(path("own" + std::to_string(t))), "own" + std::to_string(t) + " " +
                                                                  std::to_string(kRounds - 1));
    }
    const std::string shared = read_file(path("shared"));
    EXPECT_EQ(shared.substr(shared.find(' ') + 1), std::to_string(kRounds - 1)) << shared;
}

}  // namespace
