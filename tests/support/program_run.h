// Runs the qor program as a user runs it from a shell, in a scratch home and
// folder of its own, and reads what it writes; the patches the program
// tests run.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

extern char **environ;

namespace qor::test {

// How long the program may take to quit after a signal: a second, longer
// under the sanitizers, which slow every step down.
inline double quit_within_ms() { return under_sanitizer() ? 5000 : 1000; }

inline double now_ms() {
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
        program_ = qor::test::qor_program();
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
    pid_t pid() const { return pid_; }
    void write(const std::string &name, const std::string &text) const {
        std::ofstream(folder_ + "/" + name, std::ios::trunc) << text;
    }
    // Another program file to start (a copy of the program elsewhere).
    void set_program(const std::string &path) { program_ = path; }
    // A variable set (or, with an empty value, emptied) in the program's environment.
    void set_env(const std::string &name, const std::string &value) {
        for (auto &e : env_)
            if (e.first == name) {
                e.second = value;
                return;
            }
        env_.emplace_back(name, value);
    }

    void start() {
        int out[2], err[2];
        ASSERT_EQ(::pipe(out), 0);
        ASSERT_EQ(::pipe(err), 0);
        // Without a display unless the test gives one: the headless road.
        std::vector<std::pair<std::string, std::string>> set = {
            {"HOME", home_}, {"XDG_DATA_HOME", home_ + "/data"}, {"DISPLAY", ""}};
        for (const auto &[name, value] : env_) {
            bool found = false;
            for (auto &e : set)
                if (e.first == name) e.second = value, found = true;
            if (!found) set.emplace_back(name, value);
        }
        std::vector<std::string> env_text;
        for (const auto &[name, value] : set) env_text.push_back(name + "=" + value);
        std::vector<char *> env;
        for (std::string &e : env_text) env.push_back(e.data());
        for (char **e = environ; *e; ++e) {
            bool replaced = false;
            for (const auto &[name, value] : set)
                replaced = replaced || (std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=');
            if (!replaced) env.push_back(*e);
        }
        env.push_back(nullptr);
        const std::string program = program_;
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
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test program that died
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
    const std::string &home() const { return home_; }
    const std::string &out() const { return out_; }
    const std::string &err() const { return err_; }
    std::string log(const std::string &file = "qor.log") const {
        return read_file(home_ + "/data/Hollowmere/Qor 9/Logs/" + file);
    }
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

    std::string folder_, home_, program_;
    std::vector<std::string> args_;
    std::vector<std::pair<std::string, std::string>> env_;
    pid_t pid_ = -1;
    int out_fd_ = -1, err_fd_ = -1;
    std::string out_, err_;
    double signalled_at_ = 0, ended_at_ = 0;
};

inline bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The last line of the log.
inline std::string last_line(const std::string &log) {
    if (log.size() < 2) return log;
    const size_t start = log.rfind('\n', log.size() - 2);
    return log.substr(start == std::string::npos ? 0 : start + 1);
}

// --- Patches -------------------------------------------------------------------------------

inline std::string box(const char *id, const char *text) {
    return std::string(R"({"box": {"id": ")") + id + R"(", "qorclass": "newobj", "text": ")" + text +
           R"(", "patching_rect": [0, 0, 80, 22]}})";
}
inline std::string line(const char *from, const char *to) {
    return std::string(R"({"patchline": {"source": [")") + from + R"(", 0], "destination": [")" + to + R"(", 0]}})";
}
inline std::string patcher(const std::vector<std::string> &boxes, const std::vector<std::string> &lines) {
    std::string text = R"({"patcher": {"fileversion": 1, "boxes": [)";
    for (size_t i = 0; i < boxes.size(); ++i) text += (i ? ", " : "") + boxes[i];
    text += R"(], "lines": [)";
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? ", " : "") + lines[i];
    return text + "]}}";
}

// 5 + 3 printed as "out: 8", then the patch asks the application to quit.
inline const std::string kAddAndQuit = patcher(
    {box("lb", "loadbang"), box("five", "int 5"), box("add", "+ 3"), box("print", "print out"),
     box("lb2", "loadbang"), box("one", "int 1"), box("quit", "if $i1 then send qor quit")},
    {line("lb", "five"), line("five", "add"), line("add", "print"), line("lb2", "one"), line("one", "quit")});

// Says it is ready and runs until it is told to stop.
inline const std::string kReady = patcher({box("lb", "loadbang"), box("print", "print ready")}, {line("lb", "print")});

}  // namespace qor::test
