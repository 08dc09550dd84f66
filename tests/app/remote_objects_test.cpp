// Objects of another process through the remote-object functions: this test
// process runs a server of its own (as the accessory process does), and its
// threads, its main thread and a fake peer call it; and the accessory
// program "qor --sms" is reached from here as a second process.
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "atom_builders.h"
#include "program_run.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using qor::test::L;
using qor::test::S;

// Started as the accessory is: the server runs in this process too.
const bool g_serving = [] {
    g_qorapp_commandline = const_cast<char *>("--sms");
    return true;
}();

symbol *own_address() { return qorserver_getremoteurl(::getpid()); }

std::string socket_path(symbol *address) {
    return "/tmp/com.hollowmere." + std::to_string(::geteuid()) + "/" + address->name;
}

// Serves the main thread's pumps until done() holds or the time is up.
template <class Done>
bool pump_until(Done done, double ms = 5000) {
    const double end = steadyclock_gettime() + ms;
    while (!done()) {
        if (steadyclock_gettime() > end) return false;
        qorapplication_pumps_run(5);
    }
    return true;
}

void wait_for_server() {
    struct stat st;
    ASSERT_TRUE(pump_until([] {
        struct stat s;
        return ::lstat(socket_path(own_address()).c_str(), &s) == 0;
    })) << "the server listens once the main loop runs";
    ASSERT_EQ(::lstat(socket_path(own_address()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Runs fn on a thread of its own while the main thread serves the pumps.
template <class Fn>
void off_main(Fn fn) {
    std::atomic<bool> done{false};
    std::thread t([&] {
        fn();
        done = true;
    });
    EXPECT_TRUE(pump_until([&] { return done.load(); }, 20000));
    t.join();
}

// --- A probe object the requests reach ----------------------------------------------------------

struct t_probe {
    object ob;
};

std::mutex g_notes_lock;
std::vector<std::string> g_notes;
std::atomic<long> g_count{0};

void note(const std::string &text) {
    std::lock_guard<std::mutex> l(g_notes_lock);
    g_notes.push_back(text);
}

std::vector<std::string> notes() {
    std::lock_guard<std::mutex> l(g_notes_lock);
    return g_notes;
}

long probe_note(t_probe *, symbol *, long argc, atom *argv, atom *rv) {
    note(argc > 0 && argv[0].type == ATOM_SYM ? argv[0].value.w_sym->name : "?");
    atom_setlong(rv, ++g_count);
    return 0;
}

long probe_content(t_probe *, symbol *, long, atom *, atom *rv) {
    t_ptr_int length = 0;
    char *content = nullptr;
    if (qorserver_getcontent(&length, &content) != 0) return -1;
    atom_setsym(rv, gensym(std::string(content, static_cast<std::size_t>(length)).c_str()));
    return 0;
}

long probe_array(t_probe *, symbol *, long argc, atom *argv, atom *rv) {
    atom_setobj(rv, atomarray_new(argc, argv));
    return 0;
}

qorclass *g_probe_class = nullptr;

void *probe_new() { return object_alloc(g_probe_class); }

object *probe(const char *name) {
    static qorclass *c = [] {
        qorclass *k = class_new("remote_probe", reinterpret_cast<method>(reinterpret_cast<void (*)()>(probe_new)), nullptr, sizeof(t_probe), nullptr, 0);
        g_probe_class = k;
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(probe_note)), "note", ARG_ATOMSRET, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(probe_content)), "content", ARG_ATOMSRET, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(probe_array)), "array", ARG_ATOMSRET, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<object *>(object_alloc(c));
    gensym(name)->binding = x;
    return x;
}

// --- This process's server ----------------------------------------------------------------------

// The six requests from another thread: found and made objects, their
// methods and attributes, and their ends.
TEST(RemoteServer, AnswersTheSixRequests) {
    wait_for_server();
    {
        std::lock_guard<std::mutex> l(g_notes_lock);
        g_notes.clear();
    }
    probe("remote_probe_six");
    off_main([] {
        object *receiver = remote_object_get(own_address(), gensym("qor"), 0, nullptr);
        ASSERT_TRUE(receiver);
        long argc = 0;
        atom *argv = nullptr;
        EXPECT_EQ(remote_object_attr_getvalueof(receiver, gensym("eventinterval"), &argc, &argv, 0, nullptr), 0);
        ASSERT_EQ(argc, 1);
        EXPECT_EQ(atom_getlong(argv), 2);
        sysmem_freeptr(argv);
        object_free(receiver);

        EXPECT_EQ(remote_object_get(own_address(), gensym("remote_nothing_bound"), 0, nullptr), nullptr);
        EXPECT_EQ(remote_object_get(own_address(), gensym(""), 0, nullptr), nullptr);

        object *made = remote_object_new_typed(own_address(), gensym("nobox"), gensym("remote_probe"), 0, nullptr, 0,
                                               nullptr);
        ASSERT_TRUE(made);
        atom rv{};
        atom made_word = S("made");
        EXPECT_EQ(remote_object_method_typed(made, gensym("note"), 1, &made_word, &rv, 0, nullptr), 0);
        object_free(made);

        object *p = remote_object_get(own_address(), gensym("remote_probe_six"), 0, nullptr);
        ASSERT_TRUE(p);
        atom word = S("hello");
        EXPECT_EQ(remote_object_method_typed(p, gensym("note"), 1, &word, &rv, 0, nullptr), 0);
        EXPECT_EQ(rv.type, ATOM_LONG);
        // The content block reaches the method being served.
        char block[] = "payload";
        EXPECT_EQ(remote_object_method_typed(p, gensym("content"), 0, nullptr, &rv, 7, block), 0);
        EXPECT_EQ(atom_getsym(&rv), gensym("payload"));
        // An object result comes back as an object of its class.
        atom three[] = {L(1), L(2), L(3)};
        EXPECT_EQ(remote_object_method_typed(p, gensym("array"), 3, three, &rv, 0, nullptr), 0);
        ASSERT_EQ(rv.type, ATOM_OBJ);
        EXPECT_EQ(object_classname(rv.value.w_obj), gensym("atomarray"));
        EXPECT_EQ(atomarray_getsize(reinterpret_cast<t_atomarray *>(rv.value.w_obj)), 3);
        object_free(rv.value.w_obj);
        EXPECT_EQ(remote_object_method_typed(p, gensym("nosuchmethod"), 0, nullptr, &rv, 0, nullptr), -1);
        EXPECT_EQ(remote_object_attr_setvalueof(p, gensym("nosuchattr"), 1, &word, 0, nullptr), -1);
        object_free(p);
    });
    const std::vector<std::string> expected{"made", "hello"};
    EXPECT_EQ(notes(), expected);
}

// A class that does not exist answers -1 and id 0, after one retry; a proxy
// whose object was freed answers -1; outside a request there is no content.
TEST(RemoteServer, FailuresAnswerMinusOne) {
    wait_for_server();
    object *doomed = probe("remote_probe_doomed");
    off_main([doomed] {
        EXPECT_EQ(remote_object_new_typed(own_address(), gensym("nobox"), gensym("remote_no_such_class"), 0, nullptr,
                                          0, nullptr),
                  nullptr);
        EXPECT_EQ(remote_object_new_typed(own_address(), gensym(""), gensym("remote_probe"), 0, nullptr, 0, nullptr),
                  nullptr);
        object *p = remote_object_get(own_address(), gensym("remote_probe_doomed"), 0, nullptr);
        ASSERT_TRUE(p);
        gensym("remote_probe_doomed")->binding = nullptr;
        object_free(doomed);
        atom rv{};
        EXPECT_EQ(remote_object_method_typed(p, gensym("note"), 0, nullptr, &rv, 0, nullptr), -1);
        object_free(p);
        EXPECT_EQ(remote_object_method_typed(nullptr, gensym("note"), 0, nullptr, &rv, 0, nullptr), -1);
    });
    t_ptr_int length = 5;
    char *content = reinterpret_cast<char *>(1);
    EXPECT_EQ(qorserver_getcontent(&length, &content), -1);
    EXPECT_EQ(content, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(qorserver_getcontent(nullptr, nullptr), -1);
}

// A line break ends the protocol's line: a value that holds one would reach
// the other side cut. A request with one is not sent, and an answer with one
// fails the call at once rather than at the client's time limit.
TEST(RemoteServer, ValuesWithLineBreaksFailTheCall) {
    wait_for_server();
    {
        std::lock_guard<std::mutex> l(g_notes_lock);
        g_notes.clear();
    }
    probe("remote_probe_lines");
    off_main([] {
        object *p = remote_object_get(own_address(), gensym("remote_probe_lines"), 0, nullptr);
        ASSERT_TRUE(p);
        atom rv{};
        atom broken = S("first\nsecond");
        EXPECT_EQ(remote_object_method_typed(p, gensym("note"), 1, &broken, &rv, 0, nullptr), -1);
        char block[] = "up\ndown";
        const auto start = std::chrono::steady_clock::now();
        rv = atom{};
        EXPECT_EQ(remote_object_method_typed(p, gensym("content"), 0, nullptr, &rv, 7, block), -1);
        EXPECT_NE(rv.type, ATOM_SYM) << "no cut value is handed over";
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        object_free(p);
    });
    EXPECT_TRUE(notes().empty()) << "the method never ran with a cut value";
}

// "debugipc" on the receiver switches the trace of the traffic.
TEST(RemoteServer, TheReceiverSwitchesTheTrace) {
    wait_for_server();
    auto *receiver = static_cast<object *>(gensym("qor")->binding);
    ASSERT_TRUE(receiver);
    for (long on : {1L, 0L}) {
        atom a = L(on);
        object_method_typed(receiver, gensym("debugipc"), 1, &a, nullptr);
        off_main([] {
            object *r = remote_object_get(own_address(), gensym("qor"), 0, nullptr);
            if (r) object_free(r);
        });
    }
    ASSERT_TRUE(qor::test::log_caught_up());
    EXPECT_GE(qor::test::log_count("qorremote_sendmessage: (secondary thread) [remote message object_get"), 1);
    EXPECT_GE(qor::test::log_count("qorserver_serviceconnections: fromread=false"), 1);
    const int traced = qor::test::log_count("qorremote_sendmessage:");
    off_main([] {
        object *r = remote_object_get(own_address(), gensym("qor"), 0, nullptr);
        if (r) object_free(r);
    });
    ASSERT_TRUE(qor::test::log_caught_up());
    EXPECT_EQ(qor::test::log_count("qorremote_sendmessage:"), traced) << "off again";
}

// A server that is not there fails the request within 100 ms.
TEST(RemoteServer, AnAbsentServerFailsAtOnce) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(remote_object_get(qorserver_getremoteurl(2147483000), gensym("qor"), 0, nullptr), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_STREQ(qorserver_getremoteurl(42)->name, "qor_9.1.2_42");
}

// --- Raw clients and a fake peer ----------------------------------------------------------------

int raw_connect(const std::string &path) {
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

std::string read_line(int fd) {
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

// One request on a raw connection, and the response line.
std::string raw_request(const std::string &text) {
    const int fd = raw_connect(socket_path(own_address()));
    if (fd < 0) return "no connection";
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "not written";
    std::string line = read_line(fd);
    ::close(fd);
    return line;
}

// A request the server does not know is still answered, with an error.
TEST(RemoteServer, AnUnknownRequestIsAnsweredWithAnError) {
    wait_for_server();
    std::string answer;
    off_main([&] { answer = raw_request("remote message object_destroy_everything 1\r\n"); });
    EXPECT_EQ(answer, "remote message object_destroy_everything_response -1\r");
    off_main([&] { answer = raw_request("remote message object_free\r\n"); });
    EXPECT_EQ(answer, "remote message object_free_response -1\r");
}

// A peer that listens where a proxy points: it answers the proxy's "get",
// then holds the method call's response while it runs more of its own.
class fake_peer {
public:
    explicit fake_peer(const std::string &name) : path_(socket_path(gensym(name.c_str()))) {
        ::unlink(path_.c_str());
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && ::listen(fd_, 4) == 0;
    }
    ~fake_peer() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    bool ok() const { return ok_; }
    // Takes one request and answers it after during() has run.
    template <class During>
    std::string serve_one(const std::string &answer, During during) {
        const int c = ::accept(fd_, nullptr, nullptr);
        const std::string request = read_line(c);
        during();
        ::write(c, answer.data(), answer.size());
        char byte;
        while (::read(c, &byte, 1) > 0) {
        }
        ::close(c);
        return request;
    }

private:
    std::string path_;
    int fd_ = -1;
    bool ok_ = false;
};

// While the main thread waits for its own response it serves the requests
// that arrive meanwhile, except those flagged with bit 0: those run after
// the wait, from the service qelem.
TEST(RemoteServer, AFlaggedRequestWaitsUntilTheMainThreadsCallIsDone) {
    wait_for_server();
    probe("remote_probe_order");
    {
        std::lock_guard<std::mutex> l(g_notes_lock);
        g_notes.clear();
    }
    const std::string name = "remote-fake-peer-" + std::to_string(::getpid());
    fake_peer peer(name);
    ASSERT_TRUE(peer.ok());
    std::thread peer_thread;
    std::thread flagged_client;
    std::atomic<bool> flagged_sent{false};
    peer_thread = std::thread([&] {
        peer.serve_one("remote message object_get_response 0 7\r\n", [] {});
        peer.serve_one("remote message object_method_typed_response 0 1\r\n", [&] {
            // Meanwhile: a flagged request, which must wait, and a plain one,
            // which runs inside the main thread's wait.
            flagged_client = std::thread([&] {
                object *p = remote_object_get(own_address(), gensym("remote_probe_order"), 0, nullptr);
                atom word = S("flagged");
                atom rv{};
                flagged_sent = true;
                remote_object_method_typed_flags(p, gensym("note"), 1, &word, &rv, 1, 0, nullptr);
                object_free(p);
            });
            while (!flagged_sent) std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(30ms);
            object *p = remote_object_get(own_address(), gensym("remote_probe_order"), 0, nullptr);
            atom word = S("plain");
            atom rv{};
            remote_object_method_typed(p, gensym("note"), 1, &word, &rv, 0, nullptr);
            object_free(p);
            std::this_thread::sleep_for(30ms);
        });
    });
    object *remote = remote_object_get(gensym(name.c_str()), gensym("anything"), 0, nullptr);
    ASSERT_TRUE(remote);
    atom rv{};
    EXPECT_EQ(remote_object_method_typed(remote, gensym("work"), 0, nullptr, &rv, 0, nullptr), 0);
    note("main call returned");
    object_method(remote, gensym("detach"));
    object_free(remote);
    peer_thread.join();
    EXPECT_TRUE(pump_until([] { return notes().size() >= 3; }));
    flagged_client.join();
    const std::vector<std::string> expected{"plain", "main call returned", "flagged"};
    EXPECT_EQ(notes(), expected);
}

// Many clients at once while the main thread serves them and calls its own
// server too.
TEST(RemoteServer, ManyClientsAtOnceWhileTheMainThreadCallsOut) {
    wait_for_server();
    probe("remote_probe_many");
    constexpr int kThreads = 6, kEach = 8;
    std::atomic<int> ok{0};
    std::atomic<int> running{kThreads};
    std::vector<std::thread> clients;
    for (int t = 0; t < kThreads; ++t)
        clients.emplace_back([&] {
            object *p = remote_object_get(own_address(), gensym("remote_probe_many"), 0, nullptr);
            for (int i = 0; p && i < kEach; ++i) {
                atom word = S("many");
                atom rv{};
                if (remote_object_method_typed(p, gensym("note"), 1, &word, &rv, 0, nullptr) == 0) ++ok;
            }
            if (p) object_free(p);
            --running;
        });
    int own = 0;
    object *p = remote_object_get(own_address(), gensym("remote_probe_many"), 0, nullptr);
    ASSERT_TRUE(p);
    while (running.load() > 0) {
        atom word = S("main");
        atom rv{};
        if (remote_object_method_typed(p, gensym("note"), 1, &word, &rv, 0, nullptr) == 0) ++own;
        qorapplication_pumps_run(1);
    }
    object_free(p);
    for (std::thread &t : clients) t.join();
    EXPECT_EQ(ok.load(), kThreads * kEach);
    EXPECT_GT(own, 0);
}

// --- The accessory program ----------------------------------------------------------------------

// Polls for the accessory's receiver until its server answers.
object *receiver_of(pid_t pid) {
    object *receiver = nullptr;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!receiver && std::chrono::steady_clock::now() < end) {
        receiver = remote_object_get(qorserver_getremoteurl(pid), gensym("qor"), 0, nullptr);
        if (!receiver) std::this_thread::sleep_for(20ms);
    }
    return receiver;
}

TEST(RemoteAccessory, QorSmsServesItsReceiver) {
    qor::test::qor_run r("remote-accessory", {"--sms", "--log", "info"});  // the log on standard output
    r.start();
    ASSERT_GT(r.pid(), 0);
    object *receiver = receiver_of(r.pid());
    ASSERT_TRUE(receiver) << r.both();
    long argc = 0;
    atom *argv = nullptr;
    EXPECT_EQ(remote_object_attr_getvalueof(receiver, gensym("eventinterval"), &argc, &argv, 0, nullptr), 0);
    ASSERT_EQ(argc, 1);
    EXPECT_EQ(atom_getlong(argv), 2);
    sysmem_freeptr(argv);
    EXPECT_EQ(remote_object_new_typed(qorserver_getremoteurl(r.pid()), gensym("nobox"),
                                      gensym("remote_no_such_class"), 0, nullptr, 0, nullptr),
              nullptr);
    EXPECT_EQ(remote_object_method_typed(receiver, gensym("quit"), 0, nullptr, nullptr, 0, nullptr), 0);
    object_method(receiver, gensym("detach"));
    object_free(receiver);
    EXPECT_EQ(r.finish(), 0) << r.both();
    // The server's console: the retry made sure of the audio classes first.
    EXPECT_NE(r.out().find("] loading audio lib!\n"), std::string::npos) << r.both();
}

// The id of a process that has ended (and been reaped).
long ended_process_id() {
    pid_t pid = 0;
    char program[] = "/bin/true";
    char *argv[] = {program, nullptr};
    if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return 2147483000;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return static_cast<long>(pid);
}

// A local socket bound at path; listening or closed at once (which leaves
// its file behind, as a killed process does).
int bound_socket(const std::string &path, bool listening) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) return -1;
    if (listening) {
        ::listen(fd, 4);
        return fd;
    }
    ::close(fd);
    return -1;
}

// The socket files of servers in ended processes do not pile up: a server
// that starts removes those nobody listens on. A file that is no socket, or
// a socket something still listens on, stays.
TEST(RemoteAccessory, AStartingServerRemovesTheSocketsOfEndedProcesses) {
    const std::string stale = socket_path(qorserver_getremoteurl(ended_process_id()));
    const std::string live = socket_path(qorserver_getremoteurl(ended_process_id()));
    const std::string plain = socket_path(qorserver_getremoteurl(ended_process_id()));
    ASSERT_TRUE(pump_until([] { return std::filesystem::is_directory(socket_path(gensym(""))); }));
    bound_socket(stale, false);
    const int listening = bound_socket(live, true);
    ASSERT_GE(listening, 0);
    { std::ofstream(plain) << "not a socket"; }
    ASSERT_TRUE(std::filesystem::exists(stale));

    qor::test::qor_run r("remote-sweep", {"--sms"});
    r.start();
    ASSERT_GT(r.pid(), 0);
    object *receiver = receiver_of(r.pid());
    ASSERT_TRUE(receiver) << r.both();
    EXPECT_EQ(remote_object_method_typed(receiver, gensym("quit"), 0, nullptr, nullptr, 0, nullptr), 0);
    object_method(receiver, gensym("detach"));
    object_free(receiver);
    EXPECT_EQ(r.finish(), 0) << r.both();

    EXPECT_FALSE(std::filesystem::exists(stale)) << "the socket of an ended process is left";
    EXPECT_TRUE(std::filesystem::exists(live)) << "a socket listened on was removed";
    EXPECT_TRUE(std::filesystem::exists(plain)) << "a file that is no socket was removed";
    ::close(listening);
    ::unlink(live.c_str());
    ::unlink(plain.c_str());
    ::unlink(stale.c_str());
}

// Two accessories keep their search paths in step through path-sync objects
// that point at each other. Each adds a folder from its own main thread at
// the same time, so each calls the other while the other calls it: both
// complete, and each ends up with both folders, with their recursive flags.
TEST(RemoteAccessory, SearchPathsFollowThePeerBothWays) {
    qor::test::qor_run a("remote-sync-a", {"--sms"}), b("remote-sync-b", {"--sms"});
    a.start();
    b.start();
    object *ra = receiver_of(a.pid()), *rb = receiver_of(b.pid());
    ASSERT_TRUE(ra && rb) << a.both() << b.both();
    // A path-sync object in each, told the other's process and object.
    atom pid_b = L(b.pid()), pid_a = L(a.pid());
    object *sa = remote_object_new_typed(qorserver_getremoteurl(a.pid()), gensym("nobox"), gensym("remoteqorpathsync"),
                                         1, &pid_b, 0, nullptr);
    object *sb = remote_object_new_typed(qorserver_getremoteurl(b.pid()), gensym("nobox"), gensym("remoteqorpathsync"),
                                         1, &pid_a, 0, nullptr);
    ASSERT_TRUE(sa && sb);
    long argc = 0;
    atom *argv = nullptr;
    ASSERT_EQ(remote_object_attr_getvalueof(sa, gensym("localobjid"), &argc, &argv, 0, nullptr), 0);
    ASSERT_EQ(argc, 1);
    atom id_a = argv[0];
    sysmem_freeptr(argv);
    ASSERT_EQ(remote_object_attr_getvalueof(sb, gensym("localobjid"), &argc, &argv, 0, nullptr), 0);
    ASSERT_EQ(argc, 1);
    atom id_b = argv[0];
    sysmem_freeptr(argv);
    EXPECT_EQ(remote_object_attr_setvalueof(sa, gensym("remoteobjid"), 1, &id_b, 0, nullptr), 0);
    EXPECT_EQ(remote_object_attr_setvalueof(sb, gensym("remoteobjid"), 1, &id_a, 0, nullptr), 0);

    const std::string fa = a.folder() + "/from-a", fb = b.folder() + "/from-b";
    std::filesystem::create_directories(fa);
    std::filesystem::create_directories(fb);
    std::atomic<long> results{0};
    std::thread ta([&] {
        atom path = S(fa);
        results += remote_object_method_typed(ra, gensym("setsearchpath"), 1, &path, nullptr, 0, nullptr) == 0;
    });
    std::thread tb([&] {
        atom path = S(fb);
        results += remote_object_method_typed(rb, gensym("setsearchpath_nonrecursive"), 1, &path, nullptr, 0, nullptr) ==
                   0;
    });
    ta.join();
    tb.join();
    EXPECT_EQ(results.load(), 2);

    for (object *sync : {sa, sb}) {
        atom rv{};
        ASSERT_EQ(remote_object_method_typed(sync, gensym("getallpaths"), 0, nullptr, &rv, 0, nullptr), 0);
        ASSERT_EQ(rv.type, ATOM_OBJ);
        long n = 0;
        atom *pairs = nullptr;
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(rv.value.w_obj), &n, &pairs);
        long found = 0;
        for (long i = 0; i + 1 < n; i += 2) {
            const std::string name = atom_getsym(pairs + i)->name;
            if (name.find("/from-a") != std::string::npos) {
                found += 1;
                EXPECT_EQ(atom_getlong(pairs + i + 1), 1);
            }
            if (name.find("/from-b") != std::string::npos) {
                found += 10;
                EXPECT_EQ(atom_getlong(pairs + i + 1), 0);
            }
        }
        EXPECT_EQ(found, 11) << "each process searches both folders";
        object_free(rv.value.w_obj);
    }
    object_free(sa);
    object_free(sb);
    for (object *r : {ra, rb}) {
        remote_object_method_typed(r, gensym("quit"), 0, nullptr, nullptr, 0, nullptr);
        object_method(r, gensym("detach"));
        object_free(r);
    }
    EXPECT_EQ(a.finish(), 0) << a.both();
    EXPECT_EQ(b.finish(), 0) << b.both();
}

// The path-sync object needs the peer's process id first.
TEST(RemotePathSync, ASymbolFirstIsRefused) {
    atom wrong = S("notanumber");
    EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("remoteqorpathsync"), 1, &wrong), nullptr);
    EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("remoteqorpathsync"), 0, nullptr), nullptr);
    ASSERT_TRUE(qor::test::log_caught_up());
    EXPECT_EQ(qor::test::log_count("remoteqorpathsync: needs at least one long arg!"), 2);
    atom pid = L(::getpid());
    object *x = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("remoteqorpathsync"), 1, &pid));
    ASSERT_TRUE(x);
    symbol *local = object_attr_getsym(x, gensym("localobjid"));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->binding, x);
    object_free(x);
    EXPECT_EQ(local->binding, nullptr);
}

}  // namespace
