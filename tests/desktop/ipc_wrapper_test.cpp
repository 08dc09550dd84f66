// The interprocess wrapper against a framed peer of the test's own on
// 127.0.0.1: the bytes on the wire, messages in on the main thread, the
// close when the wrapper is freed, sending with nobody listening and after a
// lost connection, and peers that announce too much or end inside a message.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_network.h"
#include "quiet_core_table.h"
#include "test_support.h"

namespace {

using namespace qor::test;
using clock_type = std::chrono::steady_clock;

symbol *S(const char *s) { return gensym(s); }

// Written low byte first, this goes over the wire as 2c 9e b4 f2.
constexpr std::uint32_t kHeader = 0xf2b49e2c;

// Shifts the bytes out instead of copying memory, so the result is little-endian on any machine:
// 10 becomes 0a 00 00 00.
std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

// The count covers the payload alone, not the eight bytes in front of it: "ping" makes 12 bytes
// with a count of 4.
std::string framed(const std::string &bytes) { return le32(kHeader) + le32(static_cast<std::uint32_t>(bytes.size())) + bytes; }

struct message_seen {
    void *wrapper;
    std::string bytes;
    long count;
    bool main_thread;
};

// The object header has to come first, because the pointer from object_alloc is used as a pointer
// to this struct.
struct t_owner {
    object ob;
    // Borrowed from the fixture, whose vector outlives the owner: TearDown frees the owner while
    // the vector still exists.
    std::vector<message_seen> *seen;
};

// Builds the string from the count, not up to a zero, so a payload with a zero inside is kept
// whole. The bytes are copied, so the record does not depend on the sender's buffer after the
// call.
void owner_handlemessage(t_owner *x, void *wrapper, const char *bytes, long count) {
    x->seen->push_back({wrapper, std::string(bytes, static_cast<size_t>(count)), count, systhread_ismainthread() != 0});
}

qorclass *owner_class() {
    // The static's initialiser runs on the first call only, so the class is registered once
    // however many tests make an owner.
    static qorclass *c = [] {
        qorclass *k = class_new("test_ipcowner", nullptr, nullptr, sizeof(t_owner), nullptr, 0);
        class_addmethod(k, as_method(owner_handlemessage), "handlemessage", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

class IpcWrapper : public ::testing::Test {
protected:
    // Tests make the wrapper by its class name, so the class has to be registered before the first
    // of them runs.
    static void SetUpTestSuite() { jipcwrapper_initclass(); }
    void SetUp() override {
        owner_ = static_cast<t_owner *>(object_alloc(owner_class()));
        owner_->seen = &seen_;
        // The callback only notes the socket and leaves it open; the tests then read and write it
        // themselves through last_fd.
        peer_ = std::make_unique<loopback_server>([this](int fd) {
            std::lock_guard<std::mutex> g(lock_);
            accepted_.push_back(fd);
            return false;
        });
    }
    // The peer stops first so that no new connection arrives. The pumps then run while the owner
    // still exists, so a message they deliver finds a live object; the owner is freed last.
    void TearDown() override {
        peer_->stop();
        qorapplication_pumps_run(20);
        object_free(owner_);
    }

    // The constructor's arguments travel as pointers, so the port is carried as a pointer's value
    // and is not an address.
    object *new_wrapper(int port) {
        return static_cast<object *>(object_new_imp(S("nobox"), S("ipcwrapper"), owner_,
                                                    reinterpret_cast<void *>(static_cast<std::intptr_t>(port)), nullptr,
                                                    nullptr, nullptr, nullptr, nullptr, nullptr));
    }
    int accepted_count() {
        std::lock_guard<std::mutex> g(lock_);
        return static_cast<int>(accepted_.size());
    }
    // Needs at least one accepted connection, since back() on an empty vector is undefined. The
    // tests wait on accepted_count first.
    int last_fd() {
        std::lock_guard<std::mutex> g(lock_);
        return accepted_.back();
    }
    // Tests the condition before pumping, so one that already holds returns at once. Waiting by
    // pumping, not sleeping, lets work queued for the main thread run; false means the time ran
    // out.
    bool pump_until(const std::function<bool()> &done, int ms = 5000) {
        const auto until = clock_type::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (clock_type::now() > until) return false;
            qorapplication_pumps_run(5);
        }
        return true;
    }
    // The peer's next message: its header value, count and bytes.
    bool read_message(int fd, std::uint32_t &header, std::uint32_t &count, std::string &bytes) {
        unsigned char h[8];
        if (!read_exactly(fd, h, 8)) return false;
        // Only the top byte needs the cast: shifted by 24 as an int, a byte of 0x80 or more, such
        // as the header's f2, would run into the sign bit.
        header = h[0] | (h[1] << 8) | (h[2] << 16) | (static_cast<std::uint32_t>(h[3]) << 24);
        count = h[4] | (h[5] << 8) | (h[6] << 16) | (static_cast<std::uint32_t>(h[7]) << 24);
        bytes.assign(count, '\0');
        return count == 0 || read_exactly(fd, bytes.data(), count);
    }
    // Whether the peer's side of the socket ends (reads 0) within the time.
    static bool sees_close(int fd, int ms = 5000) {
        pollfd q{fd, POLLIN, 0};
        // A timeout or a poll error counts as not closed.
        if (::poll(&q, 1, ms) <= 0) return false;
        char c;
        // Data still waiting makes this false and costs one byte, so messages have to be read
        // before asking for the close.
        return ::recv(fd, &c, 1, 0) == 0;
    }

    t_owner *owner_ = nullptr;
    std::vector<message_seen> seen_;
    std::unique_ptr<loopback_server> peer_;
    std::mutex lock_;
    std::vector<int> accepted_;
    console heard;
    // Declared after the console because it takes its address, and members are built in
    // declaration order.
    core_table_scope scope{&heard};
};

TEST_F(IpcWrapper, SentTextsAreFramedWithTheirZero) {
    object *w = new_wrapper(peer_->port());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pump_until([&] { return accepted_count() == 1; }));
    const int fd = last_fd();
    struct row {
        const char *text;
        std::string bytes;
    };
    // The explicit lengths keep the final zero, which a plain C string would lose: "hello" is 6
    // bytes on the wire and the empty text is 1.
    const row rows[] = {{"hello", std::string("hello\0", 6)}, {"", std::string(1, '\0')}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        object_method(w, S("sendmessage"), const_cast<char *>(r.text));
        std::uint32_t header = 0, count = 0;
        std::string bytes;
        ASSERT_TRUE(read_message(fd, header, count, bytes));
        EXPECT_EQ(header, kHeader);
        EXPECT_EQ(count, r.bytes.size());
        EXPECT_EQ(bytes, r.bytes);
    }
    EXPECT_EQ(accepted_count(), 1);
    object_free(w);
    EXPECT_TRUE(sees_close(fd));
    EXPECT_TRUE(heard.lines().empty());
}

TEST_F(IpcWrapper, MessagesInReachTheOwnerOnTheMainThread) {
    object *w = new_wrapper(peer_->port());
    ASSERT_TRUE(pump_until([&] { return accepted_count() == 1; }));
    // Two messages in one write, 12 and 11 bytes, so the wrapper has to split the stream by the
    // counts. The zero inside the second shows that the count, not a terminator, sets its length.
    write_all(last_fd(), framed("ping") + framed(std::string("a\0b", 3)));
    ASSERT_TRUE(pump_until([&] { return seen_.size() == 2; }));
    EXPECT_EQ(seen_[0].wrapper, w);
    EXPECT_EQ(seen_[0].bytes, "ping");
    EXPECT_EQ(seen_[0].count, 4);
    EXPECT_TRUE(seen_[0].main_thread);
    EXPECT_EQ(seen_[1].bytes, std::string("a\0b", 3));
    EXPECT_EQ(seen_[1].count, 3);
    object_free(w);
}

TEST_F(IpcWrapper, WithNobodyListeningSendsAreDroppedAndALostConnectionReconnects) {
    object *lonely = new_wrapper(loopback_server::refused_port());
    ASSERT_NE(lonely, nullptr);
    object_method(lonely, S("sendmessage"), const_cast<char *>("nobody"));
    object_method(lonely, S("sendmessage"), const_cast<char *>("hears"));
    EXPECT_TRUE(heard.lines().empty());
    object_free(lonely);

    object *w = new_wrapper(peer_->port());
    ASSERT_TRUE(pump_until([&] { return accepted_count() == 1; }));
    // Earlier tests may have logged the same line, so the wait below looks for one more than this.
    const int lost_before = log_count("QOR SIDE connection lost");
    peer_->close_held();
    // Sending before the loss is noticed could put the text into the dead connection.
    ASSERT_TRUE(pump_until([&] { return log_caught_up() && log_count("QOR SIDE connection lost") > lost_before; }));
    object_method(w, S("sendmessage"), const_cast<char *>("again"));
    // The old descriptor stays in the list, so the reconnection brings the count to 2 and last_fd
    // gives the new socket.
    ASSERT_TRUE(pump_until([&] { return accepted_count() == 2; }));
    std::uint32_t header = 0, count = 0;
    std::string bytes;
    ASSERT_TRUE(read_message(last_fd(), header, count, bytes));
    EXPECT_EQ(bytes, std::string("again\0", 6));
    object_free(w);
}

TEST_F(IpcWrapper, APeerAnnouncingTooMuchOrEndingInsideAMessageIsDropped) {
    struct row {
        const char *name;
        std::string sent;
        bool peer_closes;  // the peer ends the connection after sending
    };
    // One byte over the limit is 16777217, and 0xfffffff0 read as a signed count is -16. The
    // truncated row announces 10 bytes and sends 3.
    const row rows[] = {
        {"over 16 MB", le32(kHeader) + le32(16u * 1024 * 1024 + 1) + "xxxx", false},
        {"negative", le32(kHeader) + le32(0xfffffff0u), false},
        {"wrong header", le32(0x12345678) + le32(4) + "abcd", false},
        {"truncated", le32(kHeader) + le32(10) + "abc", true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        seen_.clear();
        object *w = new_wrapper(peer_->port());
        ASSERT_TRUE(pump_until([&] { return accepted_count() > 0; }));
        const int fd = last_fd();
        write_all(fd, r.sent);
        // Ends only the peer's sending direction: the wrapper meets the end of the stream with 7
        // bytes still owed.
        if (r.peer_closes)
            ::shutdown(fd, SHUT_WR);
        else
            EXPECT_TRUE(sees_close(fd));
        // The condition cannot come true, so this simply pumps for 100 ms, giving a wrongly
        // delivered message time to show up.
        pump_until([] { return false; }, 100);
        EXPECT_TRUE(seen_.empty());
        // The wrapper goes before the sockets are closed, so it is not there to react to the loss.
        // The list is then emptied, or the next row's wait would be met by this row's descriptor.
        object_free(w);
        peer_->close_held();
        std::lock_guard<std::mutex> g(lock_);
        accepted_.clear();
    }
}

TEST_F(IpcWrapper, DisconnectEndsTheConnection) {
    object *w = new_wrapper(peer_->port());
    ASSERT_TRUE(pump_until([&] { return accepted_count() == 1; }));
    const auto t0 = clock_type::now();
    object_method(w, S("disconnect"));
    EXPECT_LT(std::chrono::duration<double>(clock_type::now() - t0).count(), 3.5);
    // Checked while the wrapper still exists, so the close comes from the disconnect and not from
    // freeing it.
    EXPECT_TRUE(sees_close(last_fd()));
    object_free(w);
}

}  // namespace
