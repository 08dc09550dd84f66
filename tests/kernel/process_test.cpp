// Other processes: programs started with arguments split from a text (and
// never through a shell), the questions asked about processes, reaping and
// killing, and watchers that call back from their own thread when a process
// ends. Every child started here is reaped before its test ends.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "qor/qor.h"
#include "quiet_core_table.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The helper's path as the kernel gives executables: links resolved.
const std::string kHelper = [] {
    std::error_code ec;
    const fs::path p = fs::canonical(QOR_PROCESS_HELPER, ec);
    return ec ? std::string(QOR_PROCESS_HELPER) : p.string();
}();

// Polls until the child has ended and been reaped (at most 5 s); its raw wait
// status, or -1 when it did not end in time (it is killed then).
long reap(t_atom_long pid) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        t_atom_long status = -1;
        if (sysprocess_isrunning_with_returnvalue(pid, &status) == 0) return static_cast<long>(status);
        std::this_thread::sleep_for(5ms);
    }
    sysprocess_kill(pid);
    waitpid(static_cast<pid_t>(pid), nullptr, 0);
    return -1;
}

// The child's state letter from /proc ('Z' once it has ended unreaped).
char state_of(t_atom_long pid) {
    std::string stat = qor::test::read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

bool wait_for_zombie(t_atom_long pid) {
    for (int i = 0; i < 1000; ++i) {
        if (state_of(pid) == 'Z') return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

std::vector<std::string> split_nul(const std::string &bytes) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == 0) {
            out.emplace_back(bytes, start, i - start);
            start = i + 1;
        }
    return out;
}

class Processes : public ::testing::Test {
protected:
    std::string dir = qor::test::scratch_folder("processes");
    std::string out = dir + "/args out";  // a space: the name is passed quoted

    // Starts the program with the output file and the argument text, waits for
    // it to end and gives the arguments it was handed (its own path first).
    std::vector<std::string> arguments_of(const std::string &program, const std::string &text) {
        fs::remove(out);
        const t_atom_long pid = sysprocess_launch(program.c_str(), ("\"" + out + "\" " + text).c_str());
        EXPECT_GT(pid, 0);
        if (pid <= 0) return {};
        EXPECT_EQ(reap(pid), 0);
        return split_nul(qor::test::read_file(out));
    }
    std::vector<std::string> expected(const std::vector<std::string> &args, const std::string &program = kHelper) {
        std::vector<std::string> v{program, out};
        v.insert(v.end(), args.begin(), args.end());
        return v;
    }
};

TEST_F(Processes, OwnIdRunsAndIdsOfNoProcessDoNot) {
    EXPECT_EQ(sysprocess_getcurrentid(), static_cast<t_atom_long>(getpid()));
    EXPECT_EQ(sysprocess_isrunning(sysprocess_getcurrentid()), 1);
    // No pid reaches INT_MAX; 0 and -1 would name groups; a wide id is not cut
    // down to a small one.
    for (t_atom_long pid : {t_atom_long{INT_MAX}, t_atom_long{0}, t_atom_long{-1}, (1L << 32) + 1})
        EXPECT_EQ(sysprocess_isrunning(pid), 0) << pid;
}

TEST_F(Processes, ArgumentTextIsSplitIntoSeparateArguments) {
    struct split_case {
        const char *text;
        std::vector<std::string> args;
    };
    const split_case cases[] = {
        {"--sms --log info", {"--sms", "--log", "info"}},
        {"   a    b  ", {"a", "b"}},
        {"--name \"my file\" x", {"--name", "my file", "x"}},
        {"a\\ b c", {"a b", "c"}},
        {"lost\"quoted part\"after", {"quoted part", "after"}},
        {"\"\" x", {"x"}},
        {"\"kept \\ as it is\"", {"kept \\ as it is"}},
        {"back\\slash \\\"not a quote\\\"", {"back\\slash", "\\\"not", "a", "quote\\\""}},
        {"\"unclosed runs to the end", {"unclosed runs to the end"}},
        {"", {}},
    };
    for (const split_case &c : cases) EXPECT_EQ(arguments_of(kHelper, c.text), expected(c.args)) << c.text;
}

TEST_F(Processes, ShellTextArrivesAsPlainArgumentsAndRunsNothing) {
    const std::string text = "; touch " + dir + "/a && touch " + dir + "/b | touch " + dir + "/c $(touch " + dir +
                             "/d) `touch " + dir + "/e` > " + dir + "/f";
    EXPECT_EQ(arguments_of(kHelper, text),
              expected({";", "touch", dir + "/a", "&&", "touch", dir + "/b", "|", "touch", dir + "/c", "$(touch",
                        dir + "/d)", "`touch", dir + "/e`", ">", dir + "/f"}));
    for (const char *name : {"a", "b", "c", "d", "e", "f"}) EXPECT_FALSE(fs::exists(dir + "/" + name)) << name;
}

TEST_F(Processes, AtMostSixtyTwoArgumentsArePassed) {
    qor::test::console console;
    qor::test::core_table_scope scope(&console);
    std::string text;
    std::vector<std::string> first;
    for (int i = 0; i < 70; ++i) {
        text += " " + std::to_string(i);
        if (i < 61) first.push_back(std::to_string(i));  // the output file is the 62nd
    }
    EXPECT_EQ(arguments_of(kHelper, text), expected(first));
    EXPECT_TRUE(console.heard("sysprocess_launch: too many arguments, skipping"));
}

TEST_F(Processes, PathsWithoutAnExecutable) {
    const std::string plain = dir + "/plain.txt";
    std::ofstream(plain) << "not a program";
    EXPECT_EQ(sysprocess_launch(nullptr, "x"), 0);
    EXPECT_EQ(sysprocess_launch("", "x"), 0);
    EXPECT_EQ(sysprocess_launch((dir + "/missing").c_str(), "x"), 0);
    EXPECT_EQ(sysprocess_launch(plain.c_str(), "x"), -1);  // there, but not something to run
    EXPECT_EQ(sysprocess_launch(dir.c_str(), "x"), -1);    // a folder that is no bundle
}

TEST_F(Processes, ExecutablePathsOfFilesAndBundles) {
    const std::string link = dir + "/link";
    fs::create_symlink(kHelper, link);
    auto make_bundle = [&](const std::string &name, const std::string &executable_key) {
        const std::string bundle = dir + "/" + name;
        fs::create_directories(bundle + "/Contents/MacOS");
        std::ofstream(bundle + "/Contents/Info.plist")
            << "<plist><dict><key>CFBundleExecutable</key>\n<string>" << executable_key << "</string></dict></plist>";
        return bundle;
    };
    const std::string tool = make_bundle("Tool.app", "tool");
    fs::copy_file(kHelper, tool + "/Contents/MacOS/tool");
    // A name that would climb out of the bundle is not taken.
    const std::string escaping = make_bundle("Escape.app", "../../../link");

    struct path_case {
        std::string path;
        long result;
        std::string out;
    };
    const path_case cases[] = {
        {kHelper, 0, kHelper},
        {link, 0, kHelper},
        {dir + "/./sub/../link", 0, kHelper},
        {"Startup:" + kHelper, 0, kHelper},
        {dir + "/missing", 0, ""},
        {"", 0, ""},
        {tool, 1, tool + "/Contents/MacOS/tool"},
        {escaping, 1, escaping + "/Contents/MacOS/Escape"},
    };
    fs::create_directories(dir + "/sub");
    for (const path_case &c : cases) {
        char text[SYSPROCESS_PATH_CHARS] = "stale";
        EXPECT_EQ(sysprocess_execpath(c.path.c_str(), text), c.result) << c.path;
        EXPECT_EQ(std::string(text), c.out) << c.path;
    }
    EXPECT_EQ(sysprocess_execpath(kHelper.c_str(), nullptr), 0);

    // Starting the bundle runs its executable.
    EXPECT_EQ(arguments_of(tool, "x"), expected({"x"}, tool + "/Contents/MacOS/tool"));
}

TEST_F(Processes, EndedChildrenGiveTheirStatusOnce) {
    struct status_case {
        const char *program;
        int exit_code;
    };
    for (const status_case &c : {status_case{"/bin/true", 0}, status_case{"/bin/false", 1}}) {
        const t_atom_long pid = sysprocess_launch(c.program, "");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(wait_for_zombie(pid));
        // Ids of no single process neither reap it nor kill anything: the
        // status is still there to be taken.
        EXPECT_EQ(sysprocess_isrunning(-1), 0);
        EXPECT_EQ(sysprocess_isrunning(0), 0);
        EXPECT_EQ(sysprocess_kill((1L << 32) + pid), -1);
        t_atom_long status = -1;
        EXPECT_EQ(sysprocess_isrunning_with_returnvalue(pid, &status), 0);
        ASSERT_TRUE(WIFEXITED(static_cast<int>(status))) << c.program;
        EXPECT_EQ(WEXITSTATUS(static_cast<int>(status)), c.exit_code) << c.program;
        EXPECT_EQ(sysprocess_isrunning(pid), 0);  // reaped: gone
    }
}

TEST_F(Processes, KilledChildEnds) {
    const t_atom_long pid = sysprocess_launch(kHelper.c_str(), "sleep 5000");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(sysprocess_isrunning(pid), 1);
    const long killed = sysprocess_kill(pid);
    EXPECT_TRUE(killed == 0 || killed == -1);
    if (killed == -1) {  // it took a moment to die: reaped here
        const long status = reap(pid);
        EXPECT_TRUE(WIFSIGNALED(static_cast<int>(status)) && WTERMSIG(static_cast<int>(status)) == SIGKILL);
    }
    EXPECT_EQ(sysprocess_isrunning(pid), 0);
}

TEST_F(Processes, PathWordSizeAndIdOfARunningProgram) {
    const t_atom_long self = sysprocess_getcurrentid();
    char *path = reinterpret_cast<char *>(1);
    ASSERT_EQ(sysprocess_getpath(self, &path), 0);
    EXPECT_EQ(std::string(path), fs::read_symlink("/proc/self/exe").string());
    sysmem_freeptr(path);
    EXPECT_EQ(sysprocess_getpath(self, nullptr), -1);
    path = reinterpret_cast<char *>(1);
    EXPECT_EQ(sysprocess_getpath(INT_MAX, &path), -1);
    EXPECT_EQ(path, nullptr);

    EXPECT_EQ(sysprocess_fitsarch(self), SYSPROCESS_ARCH_ABI64);
    EXPECT_EQ(sysprocess_fitsarch(INT_MAX), 0);

    // A copy of its own, so that no other process runs the same file.
    const std::string copy = dir + "/only-here";
    fs::copy_file(kHelper, copy);
    EXPECT_EQ(sysprocess_getid(copy.c_str()), 0);
    const t_atom_long pid = sysprocess_launch(copy.c_str(), "sleep 5000");
    ASSERT_GT(pid, 0);
    // The new process runs the copy once it has replaced itself.
    t_atom_long found = 0;
    for (int i = 0; i < 1000 && !found; ++i) {
        found = sysprocess_getid(copy.c_str());
        if (!found) std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(found, pid);
    sysprocess_kill(pid);
    reap(pid);
    EXPECT_EQ(sysprocess_getid(copy.c_str()), 0);
}

// --- Watchers ---------------------------------------------------------------------------------

struct watch_record {
    std::mutex lock;
    std::condition_variable changed;
    int calls = 0;
    std::thread::id thread;
    std::atomic<t_sysprocesswatcher *> free_me{nullptr};  // freed by the callback when set

    bool wait_for_call(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, limit, [&] { return calls > 0; });
    }
    int count() {
        std::lock_guard<std::mutex> g(lock);
        return calls;
    }
};

void on_end(void *data) {
    auto *r = static_cast<watch_record *>(data);
    std::lock_guard<std::mutex> g(r->lock);
    ++r->calls;
    r->thread = std::this_thread::get_id();
    r->changed.notify_all();
}

void on_end_free_watcher(void *data) {
    auto *r = static_cast<watch_record *>(data);
    t_sysprocesswatcher *w = nullptr;
    while (!(w = r->free_me.load())) std::this_thread::yield();
    object_free(w);
    on_end(data);
}

TEST_F(Processes, WatcherCallsBackFromItsThreadWhenTheChildEnds) {
    const t_atom_long pid = sysprocess_launch(kHelper.c_str(), "sleep 200");
    ASSERT_GT(pid, 0);
    watch_record record;
    t_sysprocesswatcher *w = sysprocesswatcher_new(pid, on_end, &record);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(object_classname(w), gensym("sysprocesswatcher"));
    EXPECT_EQ(object_attr_getlong(w, gensym("pid")), pid);
    ASSERT_TRUE(record.wait_for_call(5s));
    EXPECT_NE(record.thread, std::this_thread::get_id());
    EXPECT_EQ(sysprocess_isrunning(pid), 0);  // the watcher reaped it
    object_free(w);
    EXPECT_EQ(record.count(), 1);
}

TEST_F(Processes, WatcherOfAnEndedProcessCallsBackAtOnce) {
    const t_atom_long pid = sysprocess_launch("/bin/true", "");
    ASSERT_GT(pid, 0);
    ASSERT_EQ(reap(pid), 0);
    watch_record record;
    t_sysprocesswatcher *w = sysprocesswatcher_new(pid, on_end, &record);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(record.wait_for_call(1s));
    object_free(w);
    EXPECT_EQ(record.count(), 1);
}

TEST_F(Processes, WatcherFreedBeforeTheEndNeverCallsBack) {
    const t_atom_long pid = sysprocess_launch(kHelper.c_str(), "sleep 150");
    ASSERT_GT(pid, 0);
    watch_record record;
    t_sysprocesswatcher *w = sysprocesswatcher_new(pid, on_end, &record);
    ASSERT_NE(w, nullptr);
    object_free(w);  // returns once the thread has ended
    EXPECT_EQ(reap(pid), 0);
    EXPECT_EQ(record.count(), 0);
}

TEST_F(Processes, CallbackMayFreeItsOwnWatcher) {
    const t_atom_long pid = sysprocess_launch(kHelper.c_str(), "sleep 50");
    ASSERT_GT(pid, 0);
    watch_record record;
    t_sysprocesswatcher *w = sysprocesswatcher_new(pid, on_end_free_watcher, &record);
    ASSERT_NE(w, nullptr);
    record.free_me.store(w);
    EXPECT_TRUE(record.wait_for_call(5s));
    EXPECT_EQ(record.count(), 1);
}

}  // namespace
