// The qor program: starts the system as the runtime application (the editor
// with "--edit"), opens the files named on its command line and runs them, serving the main-thread
// pumps, until the quit road ends the loop (a patch sends "quit" to the
// receiver "qor", or the process gets SIGINT, SIGTERM or SIGHUP); then it
// shuts down. With a display it is a toolkit application whose message loop
// serves the pumps; with "--nogui" or no display ($DISPLAY empty) the main
// thread serves them itself.
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_scheduler.h"

namespace {

// --- The command line ---------------------------------------------------------------

enum class argument_kind { skipped, link, host, file };

// Surrounding white space and one level of quotes removed.
std::string trimmed(const std::string &text) {
    const char *space = " \t\r\n";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    std::string t = text.substr(first, text.find_last_not_of(space) - first + 1);
    const bool quoted = t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front();
    if (quoted) t = t.substr(1, t.size() - 2);
    return t;
}

bool is_process_serial_number(const std::string &text) {
    long a = 0, b = 0;
    int end = 0;
    return std::sscanf(text.c_str(), "-psn_%ld_%ld%n", &a, &b, &end) == 2 && static_cast<size_t>(end) == text.size();
}

// A deep link or "--qtx" ends the command line; switches of three or more
// characters ("--sms", "--log", "--nogui", "--safemode", "--edit") are skipped, and
// everything else ("--" too, and the level after "--log") names a file.
argument_kind kind_of(const std::string &text) {
    if (text.rfind("yorvqor://", 0) == 0) return argument_kind::link;
    if (text == "--qtx") return argument_kind::host;
    if (text == "--build_fallback_db" || is_process_serial_number(text)) return argument_kind::skipped;
    if (text.size() >= 3 && text.rfind("--", 0) == 0) return argument_kind::skipped;
    return argument_kind::file;
}

bool has_argument(const std::vector<std::string> &args, const char *which) {
    for (const std::string &a : args)
        if (a == which) return true;
    return false;
}

// Whether the command line asks for anything to open.
bool asks_to_open(const std::vector<std::string> &args) {
    for (const std::string &a : args)
        if (kind_of(trimmed(a)) != argument_kind::skipped) return true;
    return false;
}

// The folder the program was started in: relative file names are taken from
// it, although the working folder is the program's own by then.
std::string current_folder() {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

void enter_program_folder() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return;
    std::string exe(buf, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return;
    if (::chdir(slash == 0 ? "/" : exe.substr(0, slash).c_str()) != 0) return;
}

void open_file(const std::string &text, const std::string &launch) {
    const std::string full = text.empty() || text[0] == '/' || launch.empty() ? text : launch + "/" + text;
    char name[QOR_PATH_CHARS] = {};
    t_path path = 0;
    // A folder gives no file name: there is nothing to open in it.
    if (full.size() >= QOR_PATH_CHARS || path_frompathname(full.c_str(), &path, name) != 0 || !name[0]) {
        object_error(nullptr, "Qor: unable to open %s", text.c_str());
        return;
    }
    dropload(name, path);
}

void process_command_line(const std::vector<std::string> &args, const std::string &launch) {
    for (const std::string &a : args) {
        const std::string text = trimmed(a);
        switch (kind_of(text)) {
            case argument_kind::link:
                // Deep links are followed by the documentation, which is not written yet.
                object_warn(nullptr, "Qor: cannot follow %s yet", text.c_str());
                return;
            case argument_kind::host: qor_settarvstartup(1); return;
            case argument_kind::skipped: break;
            case argument_kind::file: open_file(text, launch); break;
        }
    }
}

long count_toplevel(object *patcher, void *count) {
    if (!jpatcher_get_parentpatcher(patcher)) ++*static_cast<long *>(count);
    return 0;
}

long open_patchers() {
    long count = 0;
    patcher_eachdo(count_toplevel, &count);
    return count;
}

std::string joined(const std::vector<std::string> &args) {
    std::string text;
    for (const std::string &a : args) text += (text.empty() ? "" : " ") + a;
    return text;
}

char *new_block_copy(const std::string &text) {
    auto *block = static_cast<char *>(sysmem_newptr(static_cast<long>(text.size() + 1)));
    if (block) std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

// --- Signals --------------------------------------------------------------------------
// SIGINT, SIGTERM and SIGHUP are blocked before any other thread starts, so
// that only the watcher thread takes them, outside any signal handler. The
// first asks for the quit road; from then on the watcher lets them through
// with their default action, so that a second one ends a hung program at
// once.

class signal_watcher {
public:
    explicit signal_watcher(const sigset_t &signals) : signals_(signals) {}

    void start() {
        signal_fd_ = ::signalfd(-1, &signals_, SFD_CLOEXEC);
        stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
        if (signal_fd_ < 0 || stop_fd_ < 0) {
            // Without a watcher the signals keep their default action.
            pthread_sigmask(SIG_UNBLOCK, &signals_, nullptr);
            return;
        }
        quit_ = gensym("quit");
        qor_ = gensym("qor");
        thread_ = std::thread([this] { watch(); });
    }

    // From now on a signal only lets the next one through: the program is
    // quitting already.
    void quitting() {
        std::lock_guard<std::mutex> hold(lock_);
        quitting_ = true;
    }

    ~signal_watcher() {
        if (thread_.joinable()) {
            const uint64_t one = 1;
            while (::write(stop_fd_, &one, sizeof one) < 0 && errno == EINTR) {
            }
            thread_.join();
        }
        if (signal_fd_ >= 0) ::close(signal_fd_);
        if (stop_fd_ >= 0) ::close(stop_fd_);
    }

private:
    void watch() {
        pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {signal_fd_, POLLIN, 0}};
        int watching = 2;
        for (;;) {
            if (::poll(fds, static_cast<nfds_t>(watching), -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[0].revents) return;
            if (watching < 2 || !fds[1].revents) continue;
            signalfd_siginfo info{};
            if (::read(signal_fd_, &info, sizeof info) != sizeof info) continue;
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (!quitting_) {
                    qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "Qor: quitting on signal %u", info.ssi_signo);
                    if (auto *receiver = static_cast<object *>(qor_->binding))
                        object_method_typed(receiver, quit_, 0, nullptr, nullptr);
                }
            }
            pthread_sigmask(SIG_UNBLOCK, &signals_, nullptr);
            watching = 1;
        }
    }

    sigset_t signals_;
    int signal_fd_ = -1, stop_fd_ = -1;
    symbol *quit_ = nullptr, *qor_ = nullptr;
    std::mutex lock_;
    bool quitting_ = false;
    std::thread thread_;
};

// With a display the program is a toolkit application; the application
// object calls back here once it is running (signals are taken from then
// on, and the command line is opened), for each command line handed over
// later, and when it shuts down.
struct toolkit_road {
    signal_watcher watcher;
    std::string launch;

    static void started(void *arg) { static_cast<toolkit_road *>(arg)->watcher.start(); }
    static void arguments(void *arg, int argc, const char **argv) {
        process_command_line(std::vector<std::string>(argv, argv + argc), static_cast<toolkit_road *>(arg)->launch);
    }
    static void stopping(void *arg) { static_cast<toolkit_road *>(arg)->watcher.quitting(); }
};

bool wants_display(const std::vector<std::string> &args) {
    const char *display = std::getenv("DISPLAY");
    return display && *display && !has_argument(args, "--nogui");
}

constexpr const char *kUsage = "usage: qor [--edit] [--log LEVEL] [--safemode] [--nogui] [--help] FILE...\n";

}  // namespace

int main(int argc, char **argv) {
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, s);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A reader that goes away is noticed by the writes to it, which then stop.
    std::signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string> args(argv + 1, argv + argc);
    if (has_argument(args, "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const bool accessory = has_argument(args, "--sms");
    // "--edit" makes the program the editor: patchers open unlocked and can
    // be changed and saved.
    const bool editor = has_argument(args, "--edit");
    if (wants_display(args)) {
        // The application object takes the working folder, the target flags
        // and the whole start-up; the road runs until the quit road ends it.
        toolkit_road road{signal_watcher(signals), current_folder()};
        if (has_argument(args, "--safemode")) qor_safemode_set(1);
        console_setstdout(1);
        const t_qorapp_hooks hooks{toolkit_road::started, toolkit_road::arguments, toolkit_road::stopping, &road};
        return qorapplication_main(argc, const_cast<const char **>(argv), &hooks);
    }
    if (!accessory && !asks_to_open(args)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The editor asked for where it cannot show: the patchers still run, and
    // the user hears why no window comes.
    if (editor && !has_argument(args, "--nogui"))
        std::fputs("qor: no display (DISPLAY is not set): the patchers run without their windows\n", stderr);
    const std::string launch = current_folder();
    enter_program_folder();
    // "--safemode" stands in for the modifier keys held at launch, which a
    // program started from a terminal or a script cannot be given.
    if (has_argument(args, "--safemode")) qor_safemode_set(1);
    // Here the program runs without its interface: asked to ("--nogui"), it
    // keeps off a display it has; without one there is none to keep off.
    qor_nogui_set(1);
    console_setstdout(1);
    qor_early_startup(accessory ? QOR_TARGET_ACCESSORY | QOR_TARGET_ANY_RUNTIME | QOR_TARGET_RUNTIME
                      : editor  ? QOR_TARGET_EDITOR
                                : QOR_TARGET_ANY_RUNTIME | QOR_TARGET_RUNTIME);

    g_qorapp_commandline = new_block_copy(joined(args));
    if (qor_startup() != 0) {
        qor_shutdown();
        return 1;
    }
    qorapplication_init();
    signal_watcher watcher(signals);
    watcher.start();
    process_command_line(args, launch);
    // The accessory process serves the program that started it; any other
    // stops when it has nothing to run.
    const bool running = accessory || open_patchers() > 0;
    if (running) qorapplication_pumps_run(0);
    watcher.quitting();
    qor_shutdown();
    return running ? 0 : 1;
}
