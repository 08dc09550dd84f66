/*
 * Runs child programs and captures what they print, hands out folders for test files, and searches
 * the logs under the data home. A child's run is one polling loop that alternates between draining
 * its pipe and asking whether it has exited, until a deadline. Scratch folders are entered in a
 * mutex-guarded list as they are made, and one later call empties that list and deletes them. The
 * log helpers build on each other: waiting for the log means writing a unique marker and counting
 * it until it turns up.
 */
#include "test_support.h"

#include "qor/qor_logging.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace qor::test {

namespace {

// What a child that ran past its timeout was doing: the program it runs (the
// test program itself when it never reached exec) and the kernel's wait
// channel and system call, so that a hang seen once can be told apart.
std::string stuck_where(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid) + "/";
    auto first_line = [&](const std::string &name) {
        std::ifstream in(proc + name);
        std::string line;
        // The kernel separates the arguments in cmdline with zero bytes, so stopping at the first
        // one yields the program's path alone.
        std::getline(in, line, name == "cmdline" ? '\0' : '\n');
        return line;
    };
    return "running " + first_line("cmdline") + ", waiting in " + first_line("wchan") + ", system call " +
           first_line("syscall");
}

}  // namespace

run_result run_program(const std::string &program, const std::vector<std::string> &args,
                       const std::vector<std::string> &env, int timeout_s) {
    run_result r;
    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls are made, since another thread of
    // this process may hold the allocator's lock at the fork (the child of a
    // sanitized program then hangs in its first allocation).
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_text(env.begin(), env.end());
    for (char **e = environ; *e; ++e) {
        const char *eq = std::strchr(*e, '=');
        // The length includes the "=", so only whole names match: for "HOME=/root" it is 5, and a
        // given "HOME=/tmp/x" replaces it while "HOMEDIR=/x" does not.
        const std::size_t name = eq ? static_cast<std::size_t>(eq - *e) + 1 : std::strlen(*e);
        bool replaced = false;
        for (const auto &given : env) replaced = replaced || given.compare(0, name, *e, name) == 0;
        if (!replaced) env_text.emplace_back(*e);
    }
    std::vector<char *> envp;
    // These pointers reach into env_text, so they are taken only once it has stopped growing; a
    // later reallocation would leave them dangling.
    for (std::string &e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    int pipefd[2];
    if (pipe(pipefd) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test program that died
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        close(pipefd[1]);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, which would otherwise run or be flushed twice.
        _exit(127);
    }
    close(pipefd[1]);
    // Reads must not block, or a silent child would keep the loop from reaching waitpid and the
    // deadline check.
    fcntl(pipefd[0], F_SETFL, O_NONBLOCK);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    char buf[4096];
    int status = 0;
    bool done = false;
    while (!done) {
        ssize_t n;
        while ((n = read(pipefd[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            done = true;
        } else if (std::chrono::steady_clock::now() > deadline) {
            // Read before the kill: once the child is reaped its /proc entry is gone.
            const std::string where = stuck_where(pid);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            r.out += "\n[killed after timeout; " + where + "]\n";
            done = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Picks up what the child wrote between the last read and its exit.
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    // A death by signal is reported as shells do: SIGABRT (6) gives 134, and the SIGKILL (9) of a
    // timeout gives 137.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string qor_program() { return QOR_PROGRAM_PATH; }

std::string test_externals_dir() { return std::string(QOR_TEST_BINARY_DIR) + "/externals/bundles"; }

bool under_sanitizer() {
    // Each sanitizer's runtime defines its initialisation entry in the
    // program; an uninstrumented process has neither.
    static const bool sanitized =
        dlsym(RTLD_DEFAULT, "__asan_init") != nullptr || dlsym(RTLD_DEFAULT, "__tsan_init") != nullptr;
    return sanitized;
}

// Under a sanitizer only the indices 0, 3, 6 and so on are taken, unless QOR_SWEEP_ALL is set.
bool sweep_takes(size_t i) {
    static const bool all = !under_sanitizer() || std::getenv("QOR_SWEEP_ALL") != nullptr;
    return all || i % 3 == 0;
}

namespace {
std::mutex g_scratch_lock;
std::vector<std::string> &scratch_folders() {
    static std::vector<std::string> made;
    return made;
}
}  // namespace

std::string scratch_folder(const std::string &name) {
    namespace fs = std::filesystem;
    fs::path p = fs::path(QOR_TEST_BINARY_DIR) / "scratch" / (name + "-" + std::to_string(getpid()));
    // Process ids recur, so a folder left by an earlier process may bear this name. Asking twice
    // for one name in a process also empties it.
    fs::remove_all(p);
    fs::create_directories(p);
    std::lock_guard<std::mutex> g(g_scratch_lock);
    scratch_folders().push_back(p.string());
    return p.string();
}

void remove_scratch_folders() {
    std::vector<std::string> made;
    {
        std::lock_guard<std::mutex> g(g_scratch_lock);
        // Taking the list under the lock lets the slow deletion run without it.
        made.swap(scratch_folders());
    }
    for (const std::string &folder : made) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

// Has no process id in its name, is not emptied and is not listed for removal, so its contents
// outlast the run.
std::string artefact_folder(const std::string &name) {
    namespace fs = std::filesystem;
    fs::path p = fs::path(QOR_TEST_BINARY_DIR) / "artefacts" / name;
    fs::create_directories(p);
    return p.string();
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string shipped_interface_definition() {
    return read_file(std::string(QOR_TEST_SOURCE_DIR) + "/../resources/interfaces/qorinterface.json");
}

int log_count(const std::string &text) {
    const char *home = std::getenv("XDG_DATA_HOME");
    if (!home) return 0;
    int n = 0;
    std::error_code ec;
    for (const auto &e : std::filesystem::recursive_directory_iterator(home, ec)) {
        if (e.path().extension() != ".log") continue;
        std::ifstream in(e.path());
        std::stringstream all;
        all << in.rdbuf();
        const std::string body = all.str();
        // Advancing by one character counts overlapping matches too: "aa" occurs twice in "aaa".
        for (size_t at = body.find(text); at != std::string::npos; at = body.find(text, at + 1)) ++n;
    }
    return n;
}

bool log_caught_up() {
    static int serial = 0;
    const std::string marker = "log marker " + std::to_string(getpid()) + "-" + std::to_string(++serial);
    qorlogger_log(nullptr, QORLOG_LEVEL_ERROR, "%s", marker.c_str());
    // Waits about two seconds at least (200 pauses of 10 ms) before giving up.
    for (int i = 0; i < 200; ++i) {
        if (log_count(marker) > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace qor::test
