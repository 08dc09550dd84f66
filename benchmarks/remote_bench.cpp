// A method call on an object of another process (connect, request,
// response, disconnect) beside the floor under it: one connect and one line
// each way over a Unix-domain socket to a thread that answers at once. The
// other process is the accessory program ("qor --sms") built beside this one.
#include <benchmark/benchmark.h>
#include <limits.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "qor/qor.h"

namespace {

double now_us() {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string program_folder() {
    char path[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::filesystem::path(std::string(path, static_cast<std::size_t>(n))).parent_path().string() : ".";
}

// The accessory program in a home of its own, without a display.
pid_t start_accessory() {
    const std::string qor = program_folder() + "/../qor";
    const std::string home = std::filesystem::temp_directory_path().string() + "/qor-remote-bench-" +
                             std::to_string(::getpid());
    std::filesystem::create_directories(home);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::unsetenv("DISPLAY");
        ::execl(qor.c_str(), qor.c_str(), "--sms", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// The floor's server: answers each connection's line with a line.
class echo_server {
public:
    echo_server() : path_("/tmp/qor-remote-bench-floor-" + std::to_string(::getpid())) {
        ::unlink(path_.c_str());
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
        ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(fd_, 128);
        thread_ = std::thread([this] {
            for (;;) {
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                char line[256];
                std::size_t got = 0;
                while (got < sizeof line) {
                    const ssize_t r = ::read(c, line + got, sizeof line - got);
                    if (r <= 0) break;
                    got += static_cast<std::size_t>(r);
                    if (std::memchr(line, '\n', got)) break;
                }
                static const char answer[] = "remote message object_method_typed_response 0 0\r\n";
                ::write(c, answer, sizeof answer - 1);
                ::close(c);
            }
        });
    }
    ~echo_server() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
        ::unlink(path_.c_str());
    }
    // One connect, one line each way.
    void round_trip() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
        ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        static const char request[] = "remote message object_method_typed 1 \"debugipc\" 0\r\n";
        ::write(fd, request, sizeof request - 1);
        char answer[256];
        std::size_t got = 0;
        while (got < sizeof answer) {
            const ssize_t r = ::read(fd, answer + got, sizeof answer - got);
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        ::close(fd);
    }

private:
    std::string path_;
    int fd_ = -1;
    std::thread thread_;
};

using qor::bench::percentile;

// Round after round, a remote call and a floor trip in turns; medians and
// 99th percentiles of each, and the median's ratio. Arg 0 calls from the
// main thread, 1 from another thread, 2 from another thread with 3 ms
// between rounds. Beyond the floor's two wake-ups (the thread that takes the
// connection, then the client) a call costs one more: the server's main
// thread, which runs the request.
void BM_RemoteMethodRoundTrip(benchmark::State &state) {
    const pid_t pid = start_accessory();
    echo_server floor;
    object *receiver = nullptr;
    for (int i = 0; i < 500 && !receiver; ++i) {
        receiver = remote_object_get(qorserver_getremoteurl(pid), gensym("qor"), 0, nullptr);
        if (!receiver) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!receiver) {
        state.SkipWithError("the accessory did not answer");
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return;
    }
    const int kRounds = state.range(0) == 2 ? 1000 : 3000;
    const int kWarmUp = kRounds / 3;
    std::vector<double> remote, plain;
    remote.reserve(kRounds);
    plain.reserve(kRounds);
    long failures = 0;
    // Warm-up rounds first, not kept: both processes have just started, and
    // what their start-up left running would weigh on the first rounds.
    auto rounds = [&] {
        for (int i = -kWarmUp; i < kRounds; ++i) {
            if (i == 0) {
                remote.clear();
                plain.clear();
            }
            atom off;
            atom_setlong(&off, 0);
            atom rv{};
            double t = now_us();
            if (remote_object_method_typed(receiver, gensym("debugipc"), 1, &off, &rv, 0, nullptr) != 0) ++failures;
            remote.push_back(now_us() - t);
            t = now_us();
            floor.round_trip();
            plain.push_back(now_us() - t);
            if (state.range(0) == 2) std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    };
    for (auto _ : state) {
        remote.clear();
        plain.clear();
        if (state.range(0) == 0) {
            rounds();
        } else {
            std::thread t(rounds);
            t.join();
        }
    }
    remote_object_method_typed(receiver, gensym("quit"), 0, nullptr, nullptr, 0, nullptr);
    object_method(receiver, gensym("detach"));
    object_free(receiver);
    ::waitpid(pid, nullptr, 0);
    state.counters["remote_median_us"] = percentile(remote, 0.5);
    state.counters["remote_p99_us"] = percentile(remote, 0.99);
    state.counters["floor_median_us"] = percentile(plain, 0.5);
    state.counters["floor_p99_us"] = percentile(plain, 0.99);
    state.counters["median_ratio"] = percentile(remote, 0.5) / percentile(plain, 0.5);
    state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_RemoteMethodRoundTrip)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
