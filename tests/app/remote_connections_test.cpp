// Byte streams between processes as externals create them by name: the
// socket connection over TCP and local sockets, the named-pipe connection,
// the private socket folder, the bounds on what a peer may send; and the
// remote-object protocol's messages on a byte stream.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/remote/remote_message.h"
#include "platform/stream_socket.h"
#include "atom_builders.h"
#include "corpus_replay.h"
#include "fuzz/remote_message_checks.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using qor::test::F;
using qor::test::L;
using qor::test::O;
using qor::test::S;

// --- A handler that keeps the connections it is handed -------------------------------------------

struct t_keeper {
    object ob;
};

std::mutex g_lock;
std::condition_variable g_cond;
std::deque<object *> g_handed;

void keeper_handleconnection(t_keeper *, object *connection) {
    {
        std::lock_guard<std::mutex> l(g_lock);
        g_handed.push_back(connection);
    }
    g_cond.notify_all();
}

object *keeper() {
    static qorclass *c = [] {
        qorclass *k = class_new("remote_test_keeper", nullptr, nullptr, sizeof(t_keeper), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(keeper_handleconnection)), "handleconnection", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    static object *x = static_cast<object *>(object_alloc(c));
    return x;
}

object *next_handed(std::chrono::milliseconds within = 3000ms) {
    std::unique_lock<std::mutex> l(g_lock);
    if (!g_cond.wait_for(l, within, [] { return !g_handed.empty(); })) return nullptr;
    object *c = g_handed.front();
    g_handed.pop_front();
    return c;
}

long call(object *x, const char *selector, void *a = nullptr, void *b = nullptr) {
    return reinterpret_cast<long>(object_method(x, gensym(selector), a, b));
}

// "startlistening" takes an atom list and answers a number.
long startlistening(object *x, std::vector<atom> atoms) {
    method m = object_getmethod(x, gensym("startlistening"));
    using fn = long (*)(object *, symbol *, long, atom *);
    return reinterpret_cast<fn>(reinterpret_cast<void (*)()>(m))(x, gensym("startlistening"), static_cast<long>(atoms.size()), atoms.data());
}

std::string readline(object *connection, long *result) {
    char *text = nullptr;
    long length = 0;
    *result = call(connection, "readline", &text, &length);
    std::string line = text ? std::string(text, static_cast<std::size_t>(length)) : std::string();
    if (text) sysmem_freeptr(text);
    return line;
}

object *new_connection(const char *classname) {
    return static_cast<object *>(object_new(gensym("nobox"), gensym(classname)));
}

std::string folder() { return "/tmp/com.hollowmere." + std::to_string(::geteuid()); }

std::string unique_name(const char *what) {
    return std::string("remote-test-") + what + "-" + std::to_string(::getpid());
}

int raw_local_client(const std::string &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// --- Sockets ------------------------------------------------------------------------------------

// A listener under a name in the per-user folder hands each client over as a
// connection of its own, which reads the client's line without its line end.
TEST(RemoteSockets, ALocalListenerHandsOverEachClientsLine) {
    object *listener = new_connection("tcpconnection");
    ASSERT_TRUE(listener);
    const std::string name = unique_name("listen");
    EXPECT_EQ(startlistening(listener, {S(name.c_str()), O(keeper())}), 0);
    struct stat st;
    ASSERT_EQ(::lstat(folder().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the socket folder is the user's alone";
    ASSERT_EQ(::lstat((folder() + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the socket is the user's alone";

    for (const char *sent : {"abc\r\n", "x\n"}) {
        const int fd = raw_local_client(folder() + "/" + name);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, sent, std::strlen(sent)), static_cast<ssize_t>(std::strlen(sent)));
        object *accepted = next_handed();
        ASSERT_TRUE(accepted) << sent;
        long result = -2;
        const std::string line = readline(accepted, &result);
        EXPECT_EQ(result, 0) << sent;
        EXPECT_EQ(line, std::string(sent).substr(0, std::string(sent).find_first_of("\r\n")));
        EXPECT_EQ(call(accepted, "isconnected"), 1);
        ::close(fd);
        object_free(accepted);
    }
    EXPECT_EQ(call(listener, "stoplistening"), 0);
    object_free(listener);
    EXPECT_NE(::lstat((folder() + "/" + name).c_str(), &st), 0) << "the socket goes with its listener";
}

TEST(RemoteSockets, StartListeningWithOneAtomFails) {
    for (const char *classname : {"tcpconnection", "namedpipeconnection"}) {
        object *x = new_connection(classname);
        ASSERT_TRUE(x) << classname;
        EXPECT_EQ(startlistening(x, {S("only")}), -1) << classname;
        EXPECT_EQ(call(x, "isconnected"), 0) << classname;
        object_free(x);
    }
}

// Connecting: "scheme://host:port" goes over TCP (the scheme ignored); a
// bare name is a local socket in the per-user folder, or with wantsprefix 0
// the name itself as a path. A name with no server fails at once.
TEST(RemoteSockets, ConnectTakesTcpAddressesAndLocalNames) {
    // A TCP listener of the test's own on the loopback address.
    const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(tcp, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    socklen_t size = sizeof addr;
    ::getsockname(tcp, reinterpret_cast<sockaddr *>(&addr), &size);
    ASSERT_EQ(::listen(tcp, 4), 0);
    const int port = ntohs(addr.sin_port);

    object *local = new_connection("tcpconnection");
    const std::string name = unique_name("connect");
    ASSERT_EQ(startlistening(local, {S(name.c_str()), O(keeper())}), 0);

    struct Case {
        std::string address;
        long wantsprefix;
        long expected;
    };
    const Case cases[] = {
        {"scheme://127.0.0.1:" + std::to_string(port), 1, 0},
        {"127.0.0.1:" + std::to_string(port), 1, 0},
        {name, 1, 0},
        {folder() + "/" + name, 0, 0},
        {name, 0, -1},  // not a path that exists
        {unique_name("nobody"), 1, -1},
        {"", 1, -1},
    };
    for (const Case &c : cases) {
        object *x = new_connection("tcpconnection");
        atom a = L(c.wantsprefix);
        object_attr_setvalueof(x, gensym("wantsprefix"), 1, &a);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(call(x, "connect", gensym(c.address.c_str())), c.expected) << c.address;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms) << c.address;
        EXPECT_EQ(call(x, "isconnected"), c.expected == 0 ? 1 : 0) << c.address;
        object_free(x);
        if (c.expected == 0 && c.address.find(':') == std::string::npos) {
            object *accepted = next_handed();
            EXPECT_TRUE(accepted) << c.address;
            if (accepted) object_free(accepted);
        }
    }
    object_free(local);
    ::close(tcp);
}

// What a peer sends is bounded: a line longer than 64 KiB fails the read
// instead of growing; a connection with a time limit stops waiting for a
// peer that sends nothing.
TEST(RemoteSockets, LongLinesAndSilentPeersEndTheRead) {
    object *listener = new_connection("tcpconnection");
    const std::string name = unique_name("bounds");
    ASSERT_EQ(startlistening(listener, {S(name.c_str()), O(keeper())}), 0);

    const int fd = raw_local_client(folder() + "/" + name);
    ASSERT_GE(fd, 0);
    std::thread writer([fd] {
        const std::string chunk(4096, 'a');
        for (int i = 0; i < 20; ++i)
            if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) break;
    });
    object *accepted = next_handed();
    ASSERT_TRUE(accepted);
    long result = 0;
    readline(accepted, &result);
    EXPECT_EQ(result, -1) << "a line of 80 KiB";
    object_free(accepted);
    writer.join();
    ::close(fd);

    const int quiet = raw_local_client(folder() + "/" + name);
    accepted = next_handed();
    ASSERT_TRUE(accepted);
    atom limit = L(100);
    object_attr_setvalueof(accepted, gensym("timeout"), 1, &limit);
    const auto start = std::chrono::steady_clock::now();
    readline(accepted, &result);
    EXPECT_EQ(result, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    object_free(accepted);
    ::close(quiet);
    object_free(listener);
}

// A peer that stops reading holds a write no longer than the connection's
// time limit: the server writes its responses on the main thread.
TEST(RemoteSockets, APeerThatStopsReadingEndsTheWrite) {
    object *listener = new_connection("tcpconnection");
    const std::string name = unique_name("stalled");
    ASSERT_EQ(startlistening(listener, {S(name.c_str()), O(keeper())}), 0);
    int fd = raw_local_client(folder() + "/" + name);
    ASSERT_GE(fd, 0);
    object *accepted = next_handed();
    ASSERT_TRUE(accepted);
    atom limit = L(100);
    object_attr_setvalueof(accepted, gensym("timeout"), 1, &limit);

    // Far more than the socket buffers hold.
    const std::string bytes(8 << 20, 'x');
    auto written = std::async(std::launch::async, [&] {
        return call(accepted, "write", const_cast<char *>(bytes.data()),
                    reinterpret_cast<void *>(static_cast<long>(bytes.size())));
    });
    const bool ended = written.wait_for(3s) == std::future_status::ready;
    if (!ended) {
        // Lets a write that hangs go, so that the test fails rather than hangs.
        ::close(fd);
        fd = -1;
    }
    EXPECT_TRUE(ended) << "the write waited for a peer that does not read";
    EXPECT_EQ(written.get(), -1);
    object_free(accepted);
    if (fd >= 0) ::close(fd);
    object_free(listener);
}

// --- Stopping a listener while clients come and go ---------------------------------------------

// A handler that answers each client's line on the thread it is handed the
// connection on, once its gate is open.
struct echo_state {
    std::mutex lock;
    std::condition_variable cond;
    bool open = true;
    int holding = 0;  // connections waiting at the gate
    int served = 0;   // lines answered
};
echo_state g_echo;

void echo_handleconnection(t_keeper *, object *connection) {
    long result = -1;
    const std::string line = readline(connection, &result);
    {
        std::unique_lock<std::mutex> l(g_echo.lock);
        ++g_echo.holding;
        g_echo.cond.notify_all();
        g_echo.cond.wait(l, [] { return g_echo.open; });
        --g_echo.holding;
    }
    const std::string answer = line + "\n";
    const bool answered =
        result == 0 && call(connection, "write", const_cast<char *>(answer.data()),
                            reinterpret_cast<void *>(static_cast<long>(answer.size()))) ==
                           static_cast<long>(answer.size());
    object_free(connection);
    std::lock_guard<std::mutex> l(g_echo.lock);
    if (answered) ++g_echo.served;
    g_echo.cond.notify_all();
}

object *echo() {
    static qorclass *c = [] {
        qorclass *k = class_new("remote_test_echo", nullptr, nullptr, sizeof(t_keeper), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(echo_handleconnection), "handleconnection", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    static object *x = static_cast<object *>(object_alloc(c));
    return x;
}

void open_echo_gate(bool open) {
    {
        std::lock_guard<std::mutex> l(g_echo.lock);
        g_echo.open = open;
    }
    g_echo.cond.notify_all();
}

int echo_served() {
    std::lock_guard<std::mutex> l(g_echo.lock);
    return g_echo.served;
}

// A client's line and the answer: the answer line; "refused" when the
// connect fails; empty when the connection ends without an answer.
std::string echo_client(const std::string &path, const std::string &line) {
    const int fd = raw_local_client(path);
    if (fd < 0) return "refused";
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const std::string sent = line + "\n";
    std::string answer;
    if (::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(sent.size())) {
        char c;
        while (::recv(fd, &c, 1, 0) == 1 && c != '\n') answer += c;
    }
    ::close(fd);
    return answer;
}

// The ids of this process's threads named tcp_listener.
std::set<std::string> listening_threads() {
    std::set<std::string> ids;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "tcp_listener") ids.insert(task.path().filename().string());
    }
    return ids;
}

// The listener's threads end with the stop: none is left beyond those there
// before (a thread may take a moment to exit after it has left).
bool no_listening_threads_beyond(const std::set<std::string> &before) {
    const auto left = [&before] {
        for (const std::string &id : listening_threads())
            if (!before.count(id)) return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (left() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    return !left();
}

// Clients already taken over when the listener stops are served to their
// end: the stop returns without waiting for them, no new client gets in,
// and a listener stopped this way listens again.
TEST(RemoteSockets, StoppingKeepsTheClientsInFlight) {
    const std::set<std::string> before = listening_threads();
    object *listener = new_connection("tcpconnection");
    const std::string name = unique_name("inflight");
    const std::string path = folder() + "/" + name;
    ASSERT_EQ(startlistening(listener, {S(name.c_str()), O(echo())}), 0);
    const int served = echo_served();
    open_echo_gate(false);
    constexpr int kClients = 4;
    std::string answers[kClients];
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] { answers[i] = echo_client(path, "line " + std::to_string(i)); });
    {
        std::unique_lock<std::mutex> l(g_echo.lock);
        EXPECT_TRUE(g_echo.cond.wait_for(l, 10s, [] { return g_echo.holding == kClients; }))
            << "every client is taken over at once, none waits behind another";
    }
    auto stopped = std::async(std::launch::async, [listener] { return call(listener, "stoplistening"); });
    EXPECT_EQ(stopped.wait_for(10s), std::future_status::ready) << "the stop does not wait for clients taken over";
    EXPECT_EQ(echo_client(path, "late"), "refused");
    open_echo_gate(true);
    for (std::thread &t : clients) t.join();
    for (int i = 0; i < kClients; ++i) EXPECT_EQ(answers[i], "line " + std::to_string(i));
    {
        // A handler counts its answer a moment after its client has read it.
        std::unique_lock<std::mutex> l(g_echo.lock);
        EXPECT_TRUE(g_echo.cond.wait_for(l, 10s, [&] { return g_echo.served - served == kClients; }));
    }
    EXPECT_EQ(stopped.get(), 0);
    EXPECT_TRUE(no_listening_threads_beyond(before));

    ASSERT_EQ(startlistening(listener, {S(name.c_str()), O(echo())}), 0);
    EXPECT_EQ(echo_client(path, "again"), "again");
    {
        // Counted before the next test takes its own count.
        std::unique_lock<std::mutex> l(g_echo.lock);
        EXPECT_TRUE(g_echo.cond.wait_for(l, 10s, [&] { return g_echo.served - served == kClients + 1; }));
    }
    EXPECT_EQ(call(listener, "stoplistening"), 0);
    object_free(listener);
    EXPECT_TRUE(no_listening_threads_beyond(before));
}

// Stops that come at any point of the accepting, with clients connecting
// all the while, then the listener freed at once: every client is answered
// rightly, refused, or dropped unanswered from the queue, each answer has its
// served connection and each served connection its answer, and no thread is
// left behind. Under the sanitizers this also catches a thread touching the
// freed listener.
TEST(RemoteSockets, StopsAmidConnectingClientsLoseNoTakenClient) {
    const std::set<std::string> before = listening_threads();
    for (const int answers_before_stop : {0, 1, 5, 20}) {
        object *listener = new_connection("tcpconnection");
        const std::string name = unique_name("amid");
        const std::string path = folder() + "/" + name;
        ASSERT_EQ(startlistening(listener, {S(name.c_str()), O(echo())}), 0);
        const int served = echo_served();
        std::atomic<bool> done{false};
        std::atomic<int> answered{0}, wrong{0};
        std::vector<std::thread> clients;
        for (int i = 0; i < 4; ++i)
            clients.emplace_back([&, i] {
                for (int n = 0; !done.load(); ++n) {
                    const std::string line = std::to_string(i) + "." + std::to_string(n);
                    const std::string answer = echo_client(path, line);
                    if (answer == line)
                        ++answered;
                    else if (!answer.empty() && answer != "refused")
                        ++wrong;
                }
            });
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (answered.load() < answers_before_stop && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_EQ(call(listener, "stoplistening"), 0);
        object_free(listener);
        done = true;
        for (std::thread &t : clients) t.join();
        // A handler counts its answer a moment after its client has read it.
        std::unique_lock<std::mutex> l(g_echo.lock);
        EXPECT_TRUE(g_echo.cond.wait_for(l, 10s, [&] { return g_echo.served - served == answered.load(); }))
            << answers_before_stop << ": " << g_echo.served - served << " served, " << answered.load() << " answered";
        EXPECT_EQ(wrong.load(), 0) << answers_before_stop;
    }
    EXPECT_TRUE(no_listening_threads_beyond(before));
}

// A socket folder that is not private (a link, open to others, not a
// folder) is not served from; a missing one is made with mode 0700. (Checked
// on folders of the test's own: the per-user folder is shared with every
// other process of the user.)
TEST(RemoteSockets, AFolderThatIsNotPrivateIsRefused) {
    const std::string base = qor::test::scratch_folder("remote-folders");
    const std::string elsewhere = base + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    struct Case {
        const char *what;
        std::function<void(const std::string &)> make;
        bool ready;
    };
    const Case cases[] = {
        {"missing", [](const std::string &) {}, true},
        {"private", [](const std::string &f) { ::mkdir(f.c_str(), 0700); }, true},
        {"a link", [&](const std::string &f) { std::filesystem::create_directory_symlink(elsewhere, f); }, false},
        {"a folder others can enter", [](const std::string &f) { ::mkdir(f.c_str(), 0755); ::chmod(f.c_str(), 0755); },
         false},
        {"a file", [](const std::string &f) { std::ofstream(f) << "x"; }, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string f = base + "/folder" + std::to_string(n++);
        c.make(f);
        EXPECT_EQ(qor::platform::private_folder_ready(f), c.ready) << c.what;
        struct stat st;
        if (c.ready) {
            ASSERT_EQ(::lstat(f.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;
        }
    }
}

// --- Named pipes --------------------------------------------------------------------------------

// A client of a listening pipe, connected once the listener has made it.
object *pipe_client(const std::string &name) {
    object *client = new_connection("namedpipeconnection");
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (call(client, "connect", gensym(name.c_str())) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    return client;
}

TEST(RemotePipes, AClientsLineReachesTheHandler) {
    object *listener = new_connection("namedpipeconnection");
    const std::string name = unique_name("pipe");
    ASSERT_EQ(startlistening(listener, {S(name.c_str()), O(keeper())}), 0);
    object *client = pipe_client(name);
    ASSERT_EQ(call(client, "isconnected"), 1);
    struct stat st;
    ASSERT_EQ(::lstat(("/tmp/" + name + "_in").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(call(client, "write", const_cast<char *>("AB\n"), reinterpret_cast<void *>(3)), 3);
    object *accepted = next_handed();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(namedpipeconnection_isconnected(accepted), 1);
    long result = -2;
    EXPECT_EQ(readline(accepted, &result), "AB");
    EXPECT_EQ(result, 0);
    object_free(accepted);
    object_free(client);
    EXPECT_EQ(call(listener, "stoplistening"), 0);
    object_free(listener);
}

// A fresh client's first byte is the peek byte, read alone with size 1.
TEST(RemotePipes, TheFirstByteIsReadAlone) {
    object *listener = new_connection("namedpipeconnection");
    const std::string name = unique_name("peek");
    ASSERT_EQ(startlistening(listener, {S(name.c_str()), O(keeper())}), 0);
    object *client = pipe_client(name);
    ASSERT_EQ(call(client, "isconnected"), 1);
    EXPECT_EQ(call(client, "write", const_cast<char *>("xyz"), reinterpret_cast<void *>(3)), 3);
    object *accepted = next_handed();
    ASSERT_TRUE(accepted);
    char byte[4] = {};
    EXPECT_EQ(call(accepted, "read", byte, reinterpret_cast<void *>(1)), 1);
    EXPECT_EQ(byte[0], 'x');
    // The rest follows; read, so that nothing is left in the pipe for the
    // listener to take for a next client's first byte.
    EXPECT_EQ(call(accepted, "read", byte + 1, reinterpret_cast<void *>(2)), 2);
    EXPECT_EQ(std::string(byte, 3), "xyz");
    object_free(accepted);
    object_free(client);
    object_free(listener);
}

// Closing an accepted connection wakes its reads with a byte of the
// toolkit's own, and a client still holding the pipe keeps that byte in it:
// the listener takes it for no new client, and the next real one is served.
TEST(RemotePipes, AClosedConnectionLeavesNoClientBehind) {
    object *listener = new_connection("namedpipeconnection");
    const std::string name = unique_name("after");
    ASSERT_EQ(startlistening(listener, {S(name.c_str()), O(keeper())}), 0);
    for (const char *line : {"one", "two"}) {
        object *client = pipe_client(name);
        ASSERT_EQ(call(client, "isconnected"), 1) << line;
        const std::string sent = std::string(line) + "\n";
        EXPECT_EQ(call(client, "write", const_cast<char *>(sent.c_str()), reinterpret_cast<void *>(sent.size())),
                  static_cast<long>(sent.size()));
        object *accepted = next_handed();
        ASSERT_TRUE(accepted) << line;
        long result = -2;
        EXPECT_EQ(readline(accepted, &result), line);
        object_free(accepted);  // while the client still holds the pipe
        EXPECT_EQ(next_handed(300ms), nullptr) << "a client made of what " << line << "'s connection left";
        object_free(client);
    }
    EXPECT_EQ(call(listener, "stoplistening"), 0);
    object_free(listener);
}

TEST(RemotePipes, StoppingWithNoClientEndsTheThread) {
    object *listener = new_connection("namedpipeconnection");
    ASSERT_EQ(startlistening(listener, {S(unique_name("idle").c_str()), O(keeper())}), 0);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(call(listener, "stoplistening"), 0);
    EXPECT_EQ(next_handed(50ms), nullptr) << "no connection was made";
    object_free(listener);
}

// The thin wrapper: explicit time limits, and a zero byte ends a line too.
TEST(RemotePipes, TheWrapperReadsLinesWithATimeLimit) {
    object *server = new_connection("namedpipewrapper"), *client = new_connection("namedpipewrapper");
    const std::string name = unique_name("wrapper");
    ASSERT_EQ(call(server, "createnewpipe", gensym(name.c_str())), 0);
    EXPECT_EQ(call(server, "isopen"), 1);
    ASSERT_EQ(call(client, "openexisting", gensym(name.c_str())), 0);
    using write_fn = long (*)(object *, const char *, long, long);
    auto write = reinterpret_cast<write_fn>(object_getmethod(client, gensym("write")));
    EXPECT_EQ(write(client, "hi\0there\n", 9, 100), 9);
    using readline_fn = long (*)(object *, char **, long *, long);
    auto readline_with = reinterpret_cast<readline_fn>(object_getmethod(server, gensym("readline")));
    for (const char *expected : {"hi", "there"}) {
        char *text = nullptr;
        long length = 0;
        EXPECT_EQ(readline_with(server, &text, &length, 100), 0) << expected;
        EXPECT_STREQ(text, expected);
        sysmem_freeptr(text);
    }
    using read_fn = long (*)(object *, char *, long, long);
    auto read = reinterpret_cast<read_fn>(object_getmethod(server, gensym("read")));
    EXPECT_EQ(read(server, nullptr, 4, 10), -1);
    EXPECT_EQ(call(server, "close"), 0);
    EXPECT_EQ(call(server, "isopen"), 0);
    object_free(client);
    object_free(server);
}

// --- The wire format ----------------------------------------------------------------------------

using qor::app::remote::format_message;
using qor::app::remote::memory_source;
using qor::app::remote::message;
using qor::app::remote::read_message;

std::string wire(const char *selector, std::vector<atom> atoms, long flags, const std::string &content) {
    std::string header, text;
    EXPECT_TRUE(format_message(gensym(selector), static_cast<long>(atoms.size()), atoms.data(), flags,
                               static_cast<long>(content.size()), content.empty() ? nullptr : content.data(), header,
                               text));
    std::string bytes = header + text + "\r\n";
    if (!content.empty()) bytes += content + "\r\n";
    return bytes;
}

TEST(RemoteWire, RequestsAreWrittenAsOneHeaderLineAndTheContent) {
    EXPECT_EQ(wire("object_get", {S("qor")}, 0, ""), "remote message object_get \"qor\"\r\n");
    EXPECT_EQ(wire("object_method_typed", {L(3), S("set"), L(4)}, 1, "data"),
              "remote flags 1 content-length 4 message object_method_typed 3 \"set\" 4\r\ndata\r\n");
    EXPECT_EQ(wire("object_free", {}, 0, ""), "remote message object_free\r\n");
    std::string header, text;
    EXPECT_FALSE(format_message(gensym(std::string(2100, 's').c_str()), 0, nullptr, 0, 0, nullptr, header, text))
        << "a header that does not fit its buffer is not sent";
    // The line would end inside the symbol, or lose the carriage return: the
    // peer would take another value for it.
    for (const char *broken : {"two\nlines", "carriage\rreturn", "\n"}) {
        atom a[2] = {L(3), S(broken)};
        EXPECT_FALSE(format_message(gensym("object_method_typed"), 2, a, 0, 0, nullptr, header, text))
            << "a symbol with a line break is not sent";
        EXPECT_TRUE(header.empty() && text.empty());
    }
}

TEST(RemoteWire, TheReaderTakesWhatTheWriterWrote) {
    const std::string bytes = wire("object_method_typed", {L(3), S("two words"), F(0.5)}, 1, std::string("a\0b", 3));
    memory_source source(bytes.data(), bytes.size());
    message m;
    ASSERT_EQ(read_message(source, m), 0);
    EXPECT_STREQ(m.selector->name, "object_method_typed");
    ASSERT_EQ(m.argc, 3);
    EXPECT_EQ(atom_getlong(m.argv), 3);
    EXPECT_STREQ(atom_getsym(m.argv + 1)->name, "two words");
    EXPECT_EQ(m.flags, 1);
    ASSERT_EQ(m.content_length, 3);
    EXPECT_EQ(std::string(m.content, 3), std::string("a\0b", 3));
}

TEST(RemoteWire, BadMessagesAreRefused) {
    struct Case {
        const char *what;
        std::string bytes;
        long result;
    };
    const Case cases[] = {
        {"empty lines first", "\r\n\n  remote message x 1\n", 0},
        {"no remote", "message x\n", -1},
        {"no message", "remote flags 1 x\n", -1},
        {"no line at all", "", -1},
        {"short content", "remote content-length 10 message x\nabc", -1},
        {"negative content", "remote content-length -5 message x\n", -1},
        {"content beyond the bound", "remote content-length 100000000 message x\n", -1},
        {"a line beyond the bound", "remote message x " + std::string(70000, 'a') + "\n", -1},
        {"a line with no end", "remote message x", -1},
    };
    for (const Case &c : cases) {
        memory_source source(c.bytes.data(), c.bytes.size());
        message m;
        EXPECT_EQ(read_message(source, m), c.result) << c.what;
        if (c.result != 0) EXPECT_EQ(m.selector, nullptr) << c.what;
    }
}

TEST(RemoteWire, FuzzCorpusReplays) { qor::test::replay_corpus("remotemessage", qor::fuzz::remote_message_check); }

}  // namespace
