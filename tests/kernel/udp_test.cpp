// UDP on loopback: receivers shared per port and bound exclusively, datagrams
// sent and received whole, the sender's queue limit and settings, datagram
// buffers, and many threads sending at once.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qor/qor.h"
#include "qor/qor_udp.h"
#include "quiet_core_table.h"
#include "race.h"
#include "test_support.h"
#include "udp_capture.h"

using namespace qor::test;

namespace {

// A plain socket bound to the port with the option (0: none); true when the
// bind succeeded.
bool foreign_bind(long port, int option, int *out = nullptr) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    if (option) setsockopt(s, SOL_SOCKET, option, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool bound = bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    if (bound && out)
        *out = s;
    else
        close(s);
    return bound;
}

std::string bytes_0_to_255(std::size_t n) {
    std::string b(n, '\0');
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<char>(i % 256);
    return b;
}

t_udpdatagram *datagram_of(const std::string &bytes) {
    t_udpdatagram *d = udpdatagram_new(static_cast<long>(bytes.size()));
    udpdatagram_copyto(d, bytes.data(), static_cast<long>(bytes.size()));
    return d;
}

void no_op(object *, t_udpdatagram *) {}

}  // namespace

TEST(UdpReceiver, OnePortHasOneReceiverUntilItsLastClientLeaves) {
    udp_capture first;
    ASSERT_NE(first.receiver(), nullptr);
    ASSERT_GT(first.port(), 0);
    EXPECT_EQ(first.receiver()->running, 1);
    const long port = first.port();
    t_udpreceiver *same = udpreceiver_new(port, 1);
    EXPECT_EQ(same, first.receiver());
    // The class answers the same when made by name.
    EXPECT_EQ(object_new_imp(gensym("nobox"), gensym("udpreceiver"), reinterpret_cast<void *>(port),
                             reinterpret_cast<void *>(1L), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              first.receiver());
    int client = 0;
    object *other = reinterpret_cast<object *>(&client);
    EXPECT_EQ(udpreceiver_addclient(same, other, no_op), 2);
    EXPECT_EQ(udpreceiver_removeclient(same, other), 0);

    ASSERT_TRUE(udp_send(port, {"one"}));
    EXPECT_EQ(first.wait_for(1), std::vector<std::string>{"one"});
    {
        udp_capture gone(port);  // shares the receiver, then leaves it
    }
    // first's client is still there, so the receiver too.
    ASSERT_TRUE(udp_send(port, {"two"}));
    EXPECT_EQ(first.wait_for(2).size(), 2u);
}

TEST(UdpReceiver, TheLastClientLeavingFreesItAndThePortCanBeBoundAgain) {
    long port = 0;
    {
        udp_capture a;
        port = a.port();
        ASSERT_GT(port, 0);
    }
    // The socket was closed with the receiver: a new receiver binds the port.
    udp_capture b(port);
    ASSERT_NE(b.receiver(), nullptr);
    EXPECT_EQ(b.receiver()->running, 1);
    ASSERT_TRUE(udp_send(port, {"again"}));
    EXPECT_EQ(b.wait_for(1), std::vector<std::string>{"again"});
}

TEST(UdpReceiver, NoOtherSocketCanBindItsPort) {
    udp_capture capture;
    ASSERT_GT(capture.port(), 0);
    // Whatever reuse option the other socket asks for, the port stays ours.
    EXPECT_FALSE(foreign_bind(capture.port(), 0));
    EXPECT_FALSE(foreign_bind(capture.port(), SO_REUSEADDR));
    EXPECT_FALSE(foreign_bind(capture.port(), SO_REUSEPORT));
}

TEST(UdpReceiver, ABindThatFailsIsPostedAndTriedAgain) {
    console posts;
    core_table_scope scope(&posts);
    const long port = free_udp_port();
    int holder = -1;
    ASSERT_TRUE(foreign_bind(port, 0, &holder));
    t_udpreceiver *x = udpreceiver_new(port, 0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->running, 0);
    EXPECT_TRUE(posts.heard("binding to port " + std::to_string(port)));
    EXPECT_TRUE(posts.heard("bind to port " + std::to_string(port) + " unsuccessful."));
    EXPECT_TRUE(posts.heard("there is probably something already bound to this port."));
    EXPECT_EQ(udpreceiver_netset(x), -2);
    // Still the port's receiver; once the port is free, it binds.
    EXPECT_EQ(udpreceiver_new(port, 1), x);
    close(holder);
    EXPECT_EQ(udpreceiver_netset(x), 1);
    EXPECT_EQ(udpreceiver_netset(x), 1);  // already running
    udpreceiver_addclient(x, reinterpret_cast<object *>(&holder), no_op);
    udpreceiver_removeclient(x, reinterpret_cast<object *>(&holder));  // frees it
}

// A port beyond 16 bits is refused, never cut down to the free port below it
// (port + 65536 and port - 65536 both became port).
TEST(UdpReceiver, APortOutsideSixteenBitsIsRefusedAndBindsNothing) {
    console posts;
    core_table_scope scope(&posts);
    const long port = free_udp_port();
    ASSERT_GT(port, 0);
    for (const long asked : {port + 65536, port - 65536, port + (1L << 32)}) {
        posts.clear();
        t_udpreceiver *x = udpreceiver_new(asked, 1);
        ASSERT_NE(x, nullptr) << asked;
        EXPECT_EQ(x->running, 0) << asked;
        EXPECT_TRUE(posts.heard("unsuccessful: a port lies between 0 and 65535.")) << asked;
        EXPECT_EQ(udpreceiver_netset(x), -2) << asked;
        int holder = -1;
        EXPECT_TRUE(foreign_bind(port, 0, &holder)) << asked << " took port " << port;
        if (holder >= 0) close(holder);
        freeobject(&x->ob);
    }
}

TEST(UdpReceiver, ShuttingDownWhileWaitingEndsTheThreadWithoutADatagram) {
    udp_capture capture;
    ASSERT_NE(capture.receiver(), nullptr);
    const auto start = std::chrono::steady_clock::now();
    udpreceiver_shutdown(capture.receiver());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(capture.receiver()->thread, nullptr);
    EXPECT_EQ(capture.receiver()->running, 0);
    EXPECT_TRUE(capture.wait_for(1, std::chrono::milliseconds(50)).empty());
    // netset starts it again on the same port.
    EXPECT_EQ(udpreceiver_netset(capture.receiver()), 1);
    ASSERT_TRUE(udp_send(capture.port(), {"back"}));
    EXPECT_EQ(capture.wait_for(1), std::vector<std::string>{"back"});
}

TEST(UdpSender, DatagramsArriveWithTheSameBytesInOrder) {
    udp_capture capture;
    ASSERT_GT(capture.port(), 0);
    const std::vector<std::string> sent = {bytes_0_to_255(256), std::string(1, '\0'), bytes_0_to_255(60000), "last"};
    ASSERT_TRUE(udp_send(capture.port(), sent));
    EXPECT_EQ(capture.wait_for(sent.size()), sent);
}

TEST(UdpSender, AFullQueueDropsTheNewestAndPostsTheTotal) {
    console posts;
    core_table_scope scope(&posts);
    udp_capture capture;
    t_udpsender *sender = udpsender_new(nullptr, gensym("127.0.0.1"), capture.port());
    ASSERT_NE(sender, nullptr);
    udpsender_setmaxqueuesize(sender, 2);
    EXPECT_EQ(sender->maxqueue, 2);
    // With the thread stopped, datagrams wait: the queue takes maxqueue + 1.
    udpsender_stopthread(sender);
    EXPECT_EQ(udpsender_enqueue_dgram(sender, datagram_of("1")), 0);
    EXPECT_EQ(udpsender_enqueue_dgram(sender, datagram_of("2")), 0);
    EXPECT_EQ(udpsender_enqueue_dgram(sender, datagram_of("3")), 0);
    EXPECT_EQ(udpsender_enqueue_dgram(sender, datagram_of("4")), -1);
    EXPECT_EQ(udpsender_enqueue_dgram(sender, datagram_of("5")), -1);
    EXPECT_EQ(sender->dropped, 2);
    // Each drop posts the new total, on the main thread.
    for (int i = 0; i < 20 && !posts.heard("Total dropped packets:2"); ++i) sched_dequeue();
    EXPECT_EQ(posts.count("Dropped packet. Total dropped packets:1"), 1);
    EXPECT_EQ(posts.count("Dropped packet. Total dropped packets:2"), 1);
    // Started again, the thread sends what waited, and the count starts over.
    EXPECT_EQ(udpsender_netset(sender), 0);
    EXPECT_EQ(sender->dropped, 0);
    EXPECT_EQ(capture.wait_for(3), (std::vector<std::string>{"1", "2", "3"}));
    freeobject(&sender->ob);
}

TEST(UdpSender, SettingsAreCheckedAndKept) {
    console posts;
    core_table_scope scope(&posts);
    udp_capture capture;
    t_udpsender *sender = udpsender_new(nullptr, gensym("localhost"), 9);
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->maxqueue, 512);
    EXPECT_EQ(udpsender_getmaxpacketsize(sender), 5096);
    struct size_row {
        long asked, stored;
    };
    for (const size_row r : {size_row{100000, 65536}, size_row{65536, 65536}, size_row{100, 100}, size_row{40000, 40000}})
        EXPECT_EQ(udpsender_setmaxpacketsize(sender, r.asked), r.stored) << r.asked;
    EXPECT_EQ(reinterpret_cast<long>(object_method_imp(sender, gensym("getmaxpacketsize"), nullptr, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr, nullptr, nullptr)),
              40000);

    for (long bad : {0L, 70000L, -1L}) {
        udpsender_setport(sender, bad);
        EXPECT_EQ(sender->port, 9) << bad;
    }
    EXPECT_EQ(posts.count("port must be greater than 0 and less than 65536"), 3);
    udpsender_setmaxqueuesize(sender, 0);
    EXPECT_EQ(sender->maxqueue, 512);

    // Moved to the capture's host and port, it sends there (a large
    // datagram after the packet size changed).
    udpsender_sethost(sender, gensym("127.0.0.1"));
    udpsender_setport(sender, capture.port());
    EXPECT_EQ(sender->port, capture.port());
    const std::string big = bytes_0_to_255(40000);
    udpsender_enqueue_dgram(sender, datagram_of(big));
    EXPECT_EQ(capture.wait_for(1), std::vector<std::string>{big});
    freeobject(&sender->ob);

    // A port beyond 16 bits makes no sender, rather than one that sends to
    // the port below it.
    for (const long bad : {capture.port() + 65536, capture.port() - 65536, 0L}) {
        posts.clear();
        EXPECT_EQ(udpsender_new(nullptr, gensym("127.0.0.1"), bad), nullptr) << bad;
        EXPECT_TRUE(posts.heard("port must be greater than 0 and less than 65536")) << bad;
    }

    // A host that does not resolve makes no sender.
    EXPECT_EQ(udpsender_new(nullptr, gensym(""), 9), nullptr);
    EXPECT_TRUE(posts.heard("unable to resolve host ."));
}

TEST(UdpDatagram, LengthsStayWithinTheBuffer) {
    t_udpdatagram *d = udpdatagram_new(100);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(udpdatagram_getsize(d), 100);
    EXPECT_EQ(udpdatagram_getlen(d), 0);
    // A length past the buffer would send the bytes after it.
    udpdatagram_setlen(d, 5000);
    EXPECT_EQ(udpdatagram_getlen(d), 100);
    udpdatagram_setlen(d, -3);
    EXPECT_EQ(udpdatagram_getlen(d), 0);
    udpdatagram_setlen(d, 40);
    EXPECT_EQ(udpdatagram_getlen(d), 40);
    // Copying more than fits grows the buffer.
    const std::string b = bytes_0_to_255(300);
    udpdatagram_copyto(d, b.data(), 300);
    EXPECT_EQ(udpdatagram_getsize(d), 300);
    EXPECT_EQ(udpdatagram_getlen(d), 300);
    EXPECT_EQ(std::string(udpdatagram_getbuf(d), 300), b);
    freeobject(&d->ob);

    auto *empty = static_cast<t_udpdatagram *>(object_new_imp(gensym("nobox"), gensym("udpdatagram"), nullptr, nullptr,
                                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(udpdatagram_getbuf(empty), nullptr);
    udpdatagram_setlen(empty, 10);
    EXPECT_EQ(udpdatagram_getlen(empty), 0);
    udpdatagram_copyto(empty, "abc", 3);
    EXPECT_EQ(std::string(udpdatagram_getbuf(empty), 3), "abc");
    freeobject(&empty->ob);
}

TEST(UdpSender, ManyThreadsEnqueueWhileTheSenderSends) {
    udp_capture capture;
    t_udpsender *sender = udpsender_new(nullptr, gensym("127.0.0.1"), capture.port());
    ASSERT_NE(sender, nullptr);
    constexpr int kThreads = 4, kEach = 25;
    race(kThreads, [&](int t) {
        for (int i = 0; i < kEach; ++i)
            udpsender_enqueue_dgram(sender, datagram_of(std::to_string(t) + ":" + std::to_string(i)));
        udpsender_setmaxpacketsize(sender, 1000 + t);
    });
    ASSERT_TRUE(udp_drained(sender));
    freeobject(&sender->ob);
    // Loopback keeps every datagram of a queue this small; each thread's
    // arrive in its order.
    const std::vector<std::string> got = capture.wait_for(kThreads * kEach);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(kThreads * kEach));
    std::vector<int> next(kThreads, 0);
    for (const std::string &g : got) {
        const int t = std::stoi(g.substr(0, g.find(':')));
        EXPECT_EQ(std::stoi(g.substr(g.find(':') + 1)), next[static_cast<std::size_t>(t)]++) << g;
    }
}
