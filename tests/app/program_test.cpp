// The qor program as a user runs it from a shell: its command line, what it
// writes to the terminal and the log, and how it ends (the patch quitting,
// a signal, nothing to open, a usage error). Each case starts the program in
// a scratch home and folder of its own.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

extern char **environ;

namespace {

using qor::test::read_file;
using qor::test::scratch_folder;

// How long the program may take to quit after a signal: a second, longer
// under the sanitizers, which slow every step down.
#if defined(__SANITIZE_ADDRESS__) || defined(QOR_SANITIZE_THREAD)
constexpr double kQuitWithinMs = 5000;
#else
constexpr double kQuitWithinMs = 1000;
#endif

double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One run of the program, started in a folder of its own with a home of its
// own; its standard output and standard error are kept apart.
class qor_run {
public:
    qor_run(const std::string &name, const std::vector<std::string> &args) : folder_(scratch_folder(name)) {
        home_ = folder_ + "/home";
        std::filesystem::create_directories(home_);
        args_ = args;
    }
    ~qor_run() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {out_fd_, err_fd_})
            if (fd >= 0) ::close(fd);
    }

    const std::string &folder() const { return folder_; }
    void write(const std::string &name, const std::string &text) const {
        std::ofstream(folder_ + "/" + name, std::ios::trunc) << text;
    }

    void start() {
        int out[2], err[2];
        ASSERT_EQ(::pipe(out), 0);
        ASSERT_EQ(::pipe(err), 0);
        std::vector<std::string> env_text = {"HOME=" + home_, "XDG_DATA_HOME=" + home_ + "/data"};
        std::vector<char *> env;
        for (std::string &e : env_text) env.push_back(e.data());
        for (char **e = environ; *e; ++e)
            if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0) env.push_back(*e);
        env.push_back(nullptr);
        const std::string program = qor::test::qor_program();
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (std::string &a : args_) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            // What the test program ignores or blocks is not passed on.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGPIPE, SIG_DFL);
            if (::chdir(folder_.c_str()) != 0) ::_exit(126);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
            ::execve(program.c_str(), argv.data(), env.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_fd_ = out[0];
        err_fd_ = err[0];
        for (int fd : {out_fd_, err_fd_}) ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }

    // Reads what the program writes until it has written the text to its
    // standard output (or standard error); false after timeout_ms.
    bool wait_for_output(const std::string &text, bool error = false, double timeout_ms = 20000) {
        const std::string &written = error ? err_ : out_;
        const double end = now_ms() + timeout_ms;
        while (written.find(text) == std::string::npos) {
            if (now_ms() > end) return false;
            read_some(50);
        }
        return true;
    }

    // Its reader goes away: the program's writes there fail from now on.
    void close_output() {
        ::close(out_fd_);
        out_fd_ = -1;
    }

    void signal(int sig) {
        signalled_at_ = now_ms();
        ::kill(pid_, sig);
    }

    // The exit status once the program has ended (128 + the signal that ended
    // it); -1 when it has not ended after timeout_ms (it is then killed).
    int finish(double timeout_ms = 30000) {
        const double end = now_ms() + timeout_ms;
        int status = 0;
        for (;;) {
            read_some(5);
            if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
            if (now_ms() > end) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                pid_ = -1;
                return -1;
            }
        }
        ended_at_ = now_ms();
        pid_ = -1;
        while (read_some(0)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Starts the program and waits for its end.
    int run() {
        start();
        return finish();
    }

    double ms_from_signal_to_end() const { return ended_at_ - signalled_at_; }
    const std::string &out() const { return out_; }
    const std::string &err() const { return err_; }
    std::string log() const { return read_file(home_ + "/data/Hollowmere/Qor 9/Logs/qor.log"); }
    std::string both() const { return "standard output:\n" + out_ + "\nstandard error:\n" + err_; }

private:
    // False when there was nothing to read within ms.
    bool read_some(int ms) {
        pollfd fds[2];
        nfds_t n = 0;
        for (int fd : {out_fd_, err_fd_})
            if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
        if (n == 0 || ::poll(fds, n, ms) <= 0) return false;
        bool got = false;
        char buf[4096];
        for (nfds_t i = 0; i < n; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
            if (r <= 0) continue;
            (fds[i].fd == out_fd_ ? out_ : err_).append(buf, static_cast<size_t>(r));
            got = true;
        }
        return got;
    }

    std::string folder_, home_;
    std::vector<std::string> args_;
    pid_t pid_ = -1;
    int out_fd_ = -1, err_fd_ = -1;
    std::string out_, err_;
    double signalled_at_ = 0, ended_at_ = 0;
};

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The last line of the log.
std::string last_line(const std::string &log) {
    if (log.size() < 2) return log;
    const size_t start = log.rfind('\n', log.size() - 2);
    return log.substr(start == std::string::npos ? 0 : start + 1);
}

// --- Patches -------------------------------------------------------------------------------

std::string box(const char *id, const char *text) {
    return std::string(R"({"box": {"id": ")") + id + R"(", "qorclass": "newobj", "text": ")" + text +
           R"(", "patching_rect": [0, 0, 80, 22]}})";
}
std::string line(const char *from, const char *to) {
    return std::string(R"({"patchline": {"source": [")") + from + R"(", 0], "destination": [")" + to + R"(", 0]}})";
}
std::string patcher(const std::vector<std::string> &boxes, const std::vector<std::string> &lines) {
    std::string text = R"({"patcher": {"fileversion": 1, "boxes": [)";
    for (size_t i = 0; i < boxes.size(); ++i) text += (i ? ", " : "") + boxes[i];
    text += R"(], "lines": [)";
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? ", " : "") + lines[i];
    return text + "]}}";
}

// 5 + 3 printed as "out: 8", then the patch asks the application to quit.
const std::string kAddAndQuit = patcher(
    {box("lb", "loadbang"), box("five", "int 5"), box("add", "+ 3"), box("print", "print out"),
     box("lb2", "loadbang"), box("one", "int 1"), box("quit", "if $i1 then send qor quit")},
    {line("lb", "five"), line("five", "add"), line("add", "print"), line("lb2", "one"), line("one", "quit")});

// Says it is ready and runs until it is told to stop.
const std::string kReady = patcher({box("lb", "loadbang"), box("print", "print ready")}, {line("lb", "print")});

// --- Usage -----------------------------------------------------------------------------------

TEST(Program, WithNothingToOpenPrintsItsUsage) {
    for (const std::vector<std::string> &args : {std::vector<std::string>{}, {"--nogui", "--safemode"}}) {
        qor_run r("usage", args);
        EXPECT_EQ(r.run(), 2) << r.both();
        // (A debug build's toolkit writes its banner first.)
        EXPECT_TRUE(std::regex_search(r.err(), std::regex("(^|\n)usage: qor "))) << r.both();
        EXPECT_EQ(r.out(), "");
        EXPECT_EQ(r.log(), "") << "nothing started";
    }
}

// --- The command line ------------------------------------------------------------------------

// Files that cannot be opened are reported on standard error and in the log,
// each naming the file, and the others are still tried; with nothing opened
// the program shuts down with 1. A deep link or "--qtx" ends the command
// line; switches of three characters or more are skipped; "--" is a file.
TEST(Program, CommandLineArgumentsAreTakenInOrder) {
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::vector<std::string> reported;      // on standard error
        std::vector<std::string> not_reported;
    };
    const Case cases[] = {
        {"a missing file", {"nosuch.qorpat"}, {"error: Qor: unable to open nosuch.qorpat\n"}, {}},
        {"the level after --log", {"--log", "off"}, {"error: Qor: unable to open off\n"}, {"--log"}},
        {"two dashes", {"--"}, {"error: Qor: unable to open --\n"}, {}},
        {"long switches", {"--nogui", "--whatever", "gone.qorpat"}, {"unable to open gone.qorpat"},
         {"--nogui", "--whatever"}},
        {"blanks and quotes", {" \"two words.qorpat\" "}, {"unable to open two words.qorpat\n"}, {}},
        {"a process serial number", {"-psn_0_1234", "gone.qorpat"}, {"unable to open gone.qorpat"}, {"psn"}},
        {"a deep link first", {"yorvqor://docs/intro", "gone.qorpat"}, {"yorvqor://docs/intro"}, {"gone.qorpat"}},
        {"--qtx first", {"--qtx", "gone.qorpat"}, {}, {"gone.qorpat"}},
        {"bad JSON, then text describing no patcher",
         {"bad.qorpat", "words.txt"},
         {"error parsing patcher file bad.qorpat", "line=2, char=", "error: Qor: unable to open words.txt\n"},
         {}},
    };
    for (const Case &c : cases) {
        qor_run r("command-line", c.args);
        r.write("bad.qorpat", "{\"patcher\": {\"boxes\": [\n");
        r.write("words.txt", "some words, no patcher\n");
        EXPECT_EQ(r.run(), 1) << c.what << "\n" << r.both();
        for (const std::string &part : c.reported) EXPECT_TRUE(contains(r.err(), part)) << c.what << "\n" << r.both();
        for (const std::string &part : c.not_reported)
            EXPECT_FALSE(contains(r.err(), part)) << c.what << "\n" << r.both();
        EXPECT_EQ(r.out(), "") << c.what;
    }
}

// "Qor: unable to open" is in the log too, at the error level.
TEST(Program, AFileThatCannotBeOpenedIsAnErrorInTheLog) {
    qor_run r("log-error", {"--log", "info", "nosuch.qorpat"});
    EXPECT_EQ(r.run(), 1) << r.both();
    EXPECT_TRUE(std::regex_search(r.log(), std::regex(R"(error\] \[\d+\] Qor: unable to open nosuch\.qorpat\n)")))
        << r.log();
}

// --- Running a patch ---------------------------------------------------------------------------

// A patch named relative to the folder the program was started in computes,
// prints to standard output, and quits through the receiver: the quit road
// and the shut-down follow, and the status is 0. (The program's own folder is
// its working folder by then.) A file before it that does not load is
// reported and changes nothing else.
TEST(Program, APatchPrintsItsResultAndQuits) {
    qor_run r("add", {"bad.qorpat", "add.qorpat"});
    r.write("bad.qorpat", "{\"patcher\": \"no\"}");
    r.write("add.qorpat", kAddAndQuit);
    EXPECT_EQ(r.run(), 0) << r.both();
    EXPECT_EQ(r.out(), "out: 8\n") << r.both();
    EXPECT_TRUE(contains(r.err(), "bad.qorpat")) << "a file that does not load does not stop the others";
    // The log holds the row's text at the level of a plain row.
    const std::string log = r.log();
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(info\] \[\d+\] 8\n)"))) << log;
}

// The example that the run script runs when it is given nothing to run.
TEST(Program, TheExamplePatchGreetsComputesAndQuits) {
    qor_run r("example", {std::string(QOR_TEST_SOURCE_DIR) + "/../examples/hello.qorpat"});
    EXPECT_EQ(r.run(), 0) << r.both();
    EXPECT_EQ(r.out(), "greeting: Hello from Qor\nanswer: 42\n") << r.both();
}

// A patch that keeps running is ended by each of the three signals: the
// quit road and the shut-down run and the status is 0, within a second. What
// it prints reaches a pipe as it is printed, while it runs. ("--log" writes
// the log to standard output as well.)
TEST(Program, ARunningPatchQuitsOnASignal) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        qor_run r("signal", {"--log", "trace", "ready.qorpat"});
        r.write("ready.qorpat", kReady);
        r.start();
        ASSERT_TRUE(r.wait_for_output("ready: bang\n")) << strsignal(sig) << "\n" << r.both();
        r.signal(sig);
        EXPECT_EQ(r.finish(), 0) << strsignal(sig) << "\n" << r.both();
        EXPECT_LT(r.ms_from_signal_to_end(), kQuitWithinMs) << strsignal(sig);
        EXPECT_TRUE(contains(last_line(r.log()), "Qor is quitting")) << strsignal(sig) << "\n" << r.log();
    }
}

// The accessory process has nothing to open and runs until it is told to
// quit; the level after "--log" is still taken for a file.
TEST(Program, TheAccessoryProcessRunsUntilItIsToldToQuit) {
    qor_run r("accessory", {"--sms", "--log", "info"});
    r.start();
    ASSERT_TRUE(r.wait_for_output("error: Qor: unable to open info\n", true)) << r.both();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

// A reader of standard output that goes away does not end the program: it
// stops writing there and still quits cleanly.
TEST(Program, AClosedStandardOutputIsLeftAlone) {
    qor_run r("closed", {"ready.qorpat"});
    r.write("ready.qorpat", kReady);
    r.start();
    r.close_output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
    EXPECT_FALSE(contains(r.err(), "Sanitizer")) << r.both();
}

// The same patch named twice is opened once; the second is brought forward.
TEST(Program, APatchNamedTwiceIsOpenedOnce) {
    qor_run r("twice", {"ready.qorpat", "./ready.qorpat"});
    r.write("ready.qorpat", kReady);
    r.start();
    ASSERT_TRUE(r.wait_for_output("ready: bang\n")) << r.both();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
    EXPECT_EQ(r.out(), "ready: bang\n") << r.both();
}

}  // namespace
