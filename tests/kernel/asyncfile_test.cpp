// Asynchronous file requests: reads and writes on memory and OS files served
// by the background thread, waiting and callback requests, object-method
// requests, queue order, the full ring and termination.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qor/qor.h"
#include "folder_fixture.h"
#include "test_support.h"

namespace {

constexpr t_fourcc kType = 0x54455854;  // 'TEXT'

// Waits (at most 10 s) until the flag is set.
bool eventually(const std::atomic<bool> &flag) {
    for (int i = 0; i < 2000 && !flag.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return flag.load();
}

void mark_done(t_asyncfile_params *p) { static_cast<std::atomic<bool> *>(p->userdata)->store(true); }

// An asynchronous file over memory: a record made without a name, given a
// handle over the bytes.
struct memory_file {
    t_handle h = nullptr;
    t_asyncfile *x = nullptr;
    explicit memory_file(long size) {
        EXPECT_EQ(asyncfile_create(nullptr, 0, 1, 0, &x, 0), -1);
        h = sysmem_newhandle(size);
        for (long i = 0; i < size; ++i) (*h)[i] = static_cast<char>(i);
        sysfile_openhandle(h, 0, &x->file);
    }
    ~memory_file() {
        asyncfile_close(x);
        sysmem_freehandle(h);
    }
};

using AsyncFile = qor::test::folder_test;

TEST_F(AsyncFile, ReadsOfAMemoryFileStopAtItsEnd) {
    memory_file m(120);
    char buffer[100] = {};
    t_asyncfile_params p;
    asyncfile_params_default(&p);
    p.asyncfile = m.x;
    p.flags = ASYNCFILE_FLAGS_WAIT;
    p.requestcount = 100;
    p.position = 50;
    p.buffer = buffer;
    ASSERT_EQ(asyncfile_read(&p), 0);
    EXPECT_EQ(p.actualcount, 70);
    EXPECT_EQ(buffer[0], 50);
    EXPECT_EQ(buffer[69], 119);

    // Writing to memory is refused; the length and a shorter end of file.
    asyncfile_params_default(&p);
    p.asyncfile = m.x;
    p.flags = ASYNCFILE_FLAGS_WAIT;
    p.requestcount = 4;
    p.buffer = buffer;
    ASSERT_EQ(asyncfile_write(&p), 0);
    EXPECT_EQ(p.result, -1);
    int64_t length = 0;
    EXPECT_EQ(asyncfile_geteof(m.x, &length), 0);
    EXPECT_EQ(length, 120);
    EXPECT_EQ(asyncfile_seteof(m.x, 200), -1);  // past the memory
    EXPECT_EQ(asyncfile_seteof(m.x, 60), 0);
    EXPECT_EQ(asyncfile_geteof(m.x, &length), 0);
    EXPECT_EQ(length, 60);
}

TEST_F(AsyncFile, WritesAndReadsAnOsFileWithCallbacks) {
    t_asyncfile *x = nullptr;
    ASSERT_EQ(asyncfile_create("data.bin", folder_, 3, kType, &x, 7), 0);
    ASSERT_NE(x->file, nullptr);
    EXPECT_EQ(x->userflags, 7);
    const char text[] = "asynchronous";
    t_asyncfile_params *w = asyncfile_params_new();
    std::atomic<bool> written{false};
    w->asyncfile = x;
    w->buffer = const_cast<char *>(text);
    w->requestcount = 12;
    w->position = 4;
    w->callback = asyncfile_callback_new(mark_done);
    w->userdata = &written;
    ASSERT_EQ(asyncfile_write(w), 0);
    ASSERT_TRUE(eventually(written));
    EXPECT_EQ(w->result, 0);
    EXPECT_EQ(w->actualcount, 12);
    asyncfile_params_free(w);

    int64_t length = 0;
    EXPECT_EQ(asyncfile_geteof(x, &length), 0);
    EXPECT_EQ(length, 16);
    char back[12] = {};
    t_asyncfile_params r;
    asyncfile_params_default(&r);
    r.asyncfile = x;
    r.flags = ASYNCFILE_FLAGS_WAIT;
    r.buffer = back;
    r.requestcount = 12;
    r.position = 4;
    ASSERT_EQ(asyncfile_read(&r), 0);
    EXPECT_EQ(std::string(back, 12), "asynchronous");
    EXPECT_EQ(asyncfile_seteof(x, 8), 0);
    EXPECT_EQ(asyncfile_close(x), 0);
    EXPECT_EQ(qor::test::read_file(root_ + "/data.bin"), std::string(4, '\0') + "asyn");
}

// A callback runs on the thread; a waiting request it makes there (the end
// of file, then the close of the file it has read) is served, not left
// waiting for the thread that waits for it.
struct reader_state {
    t_asyncfile *x = nullptr;
    int64_t length = -2;
    long eof_result = -2;
    std::atomic<bool> done{false};
};

void ask_and_close(t_asyncfile_params *p) {
    auto *state = static_cast<reader_state *>(p->userdata);
    state->eof_result = asyncfile_geteof(state->x, &state->length);
    asyncfile_close(state->x);
    state->done.store(true);
}

TEST_F(AsyncFile, ACallbacksOwnWaitingRequestsAreServed) {
    t_handle h = sysmem_newhandle(40);
    reader_state state;
    EXPECT_EQ(asyncfile_create(nullptr, 0, 1, 0, &state.x, 0), -1);
    sysfile_openhandle(h, 0, &state.x->file);
    char buffer[8] = {};
    t_asyncfile_params *p = asyncfile_params_new();
    p->asyncfile = state.x;
    p->buffer = buffer;
    p->requestcount = 8;
    p->callback = asyncfile_callback_new(ask_and_close);
    p->userdata = &state;
    ASSERT_EQ(asyncfile_read(p), 0);
    ASSERT_TRUE(eventually(state.done));
    EXPECT_EQ(p->actualcount, 8);
    EXPECT_EQ(state.eof_result, 0);
    EXPECT_EQ(state.length, 40);
    // The thread serves others afterwards.
    t_asyncfile_params after;
    asyncfile_params_default(&after);
    after.flags = ASYNCFILE_FLAGS_WAIT;
    ASSERT_EQ(asyncfile_makerequest(&after), 0);
    EXPECT_EQ(after.result, -1);
    asyncfile_params_free(p);
    sysmem_freehandle(h);
}

// A close the OS reports as failed still frees the file handle: the record
// lets it go, and closing the record afterwards touches nothing freed.
TEST_F(AsyncFile, AFailedCloseStillLetsTheHandleGo) {
    t_asyncfile *x = nullptr;
    ASSERT_EQ(asyncfile_create("closed.bin", folder_, 3, kType, &x, 0), 0);
    ASSERT_NE(x->file, nullptr);
    ::close(x->file->refnum);  // the descriptor goes behind the handle's back
    t_asyncfile_params p;
    asyncfile_params_default(&p);
    p.asyncfile = x;
    p.request = ASYNCFILE_CLOSE;
    p.flags = ASYNCFILE_FLAGS_WAIT;
    ASSERT_EQ(asyncfile_makerequest(&p), 0);
    EXPECT_NE(p.result, 0);
    EXPECT_EQ(x->file, nullptr);
    EXPECT_EQ(asyncfile_close(x), 0);
}

TEST_F(AsyncFile, RecordsWithoutAFile) {
    t_asyncfile *x = nullptr;
    EXPECT_NE(asyncfile_create("missing.bin", folder_, 1, 0, &x, 0), 0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->file, nullptr);
    int64_t length = 0;
    EXPECT_EQ(asyncfile_geteof(x, &length), -1);
    EXPECT_EQ(length, -1);
    t_asyncfile_params p;
    asyncfile_params_default(&p);
    p.asyncfile = x;
    p.flags = ASYNCFILE_FLAGS_WAIT;
    ASSERT_EQ(asyncfile_read(&p), 0);
    EXPECT_EQ(p.result, -1);
    p.request = 99;  // unknown
    p.result = 0;
    ASSERT_EQ(asyncfile_makerequest(&p), 0);
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(asyncfile_makerequest(nullptr), -1);
    EXPECT_EQ(asyncfile_close(x), 0);
}

// A receiver whose method records the order of the requests it serves and
// can hold the thread until released.
struct gate {
    std::mutex lock;
    std::condition_variable cv;
    bool open = true;
    bool entered = false;
    long held = -1;  // the request (by its user data) kept back even when open
    std::vector<long> order;
};
gate g_gate;

struct taker {
    object ob;
};

void *taker_take(taker *, t_asyncfile_params *p) {
    std::unique_lock<std::mutex> g(g_gate.lock);
    g_gate.entered = true;
    g_gate.cv.notify_all();
    g_gate.cv.wait(g, [p] { return g_gate.open && g_gate.held != reinterpret_cast<long>(p->userdata); });
    g_gate.order.push_back(reinterpret_cast<long>(p->userdata));
    p->result = 5;
    return nullptr;
}

qorclass *taker_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("asyncfile_taker", nullptr, nullptr, sizeof(taker), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(taker_take)), "take", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST_F(AsyncFile, ObjectMethodsRunInQueueOrderAndAFullRingRefuses) {
    auto *t = static_cast<taker *>(object_alloc(taker_class()));
    t_asyncfile *x = nullptr;
    asyncfile_create(nullptr, 0, 1, 0, &x, 0);
    {
        std::lock_guard<std::mutex> g(g_gate.lock);
        g_gate.open = false;
        g_gate.entered = false;
        g_gate.order.clear();
    }
    // The first request holds the thread; then 4096 more fill the ring.
    std::vector<t_asyncfile_params> requests(4098);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        asyncfile_params_default(&requests[i]);
        requests[i].asyncfile = x;
        requests[i].object = &t->ob;
        requests[i].method = gensym("take");
        requests[i].userdata = reinterpret_cast<void *>(static_cast<long>(i));
    }
    ASSERT_EQ(asyncfile_object_method(&requests[0]), 0);
    {
        std::unique_lock<std::mutex> g(g_gate.lock);
        g_gate.cv.wait(g, [] { return g_gate.entered; });
    }
    long refused_at = -1;
    for (std::size_t i = 1; i < requests.size(); ++i)
        if (asyncfile_object_method(&requests[i]) != 0) {
            refused_at = static_cast<long>(i);
            break;
        }
    EXPECT_EQ(refused_at, 4097);
    {
        std::lock_guard<std::mutex> g(g_gate.lock);
        g_gate.open = true;
    }
    g_gate.cv.notify_all();
    for (int i = 0; i < 2000; ++i) {
        {
            std::lock_guard<std::mutex> g(g_gate.lock);
            if (g_gate.order.size() == 4097) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A waiting request after them all comes back when they are done.
    t_asyncfile_params tail;
    asyncfile_params_default(&tail);
    tail.object = &t->ob;
    tail.method = gensym("take");
    tail.flags = ASYNCFILE_FLAGS_WAIT;
    tail.userdata = reinterpret_cast<void *>(4097L);  // served after all the others
    ASSERT_EQ(asyncfile_object_method(&tail), 0);
    EXPECT_EQ(tail.result, 5);
    std::lock_guard<std::mutex> g(g_gate.lock);
    ASSERT_EQ(g_gate.order.size(), 4098u);
    for (long i = 0; i < 4098; ++i) ASSERT_EQ(g_gate.order[static_cast<std::size_t>(i)], i);
    asyncfile_close(x);
    freeobject(&t->ob);
}

// A waiting request that fills the ring while another is in service comes
// back only once it has been served itself, after all that came before it.
TEST_F(AsyncFile, AWaitingRequestThatFillsTheRingWaitsForItsOwnTurn) {
    auto *t = static_cast<taker *>(object_alloc(taker_class()));
    t_asyncfile *x = nullptr;
    asyncfile_create(nullptr, 0, 1, 0, &x, 0);  // starts the thread
    {
        std::lock_guard<std::mutex> g(g_gate.lock);
        g_gate.open = false;
        g_gate.entered = false;
        g_gate.held = 1;
        g_gate.order.clear();
    }
    std::vector<t_asyncfile_params> requests(4097);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        asyncfile_params_default(&requests[i]);
        requests[i].object = &t->ob;
        requests[i].method = gensym("take");
        requests[i].userdata = reinterpret_cast<void *>(static_cast<long>(i));
    }
    ASSERT_EQ(asyncfile_object_method(&requests[0]), 0);
    {
        std::unique_lock<std::mutex> g(g_gate.lock);
        g_gate.cv.wait(g, [] { return g_gate.entered; });
    }
    for (std::size_t i = 1; i < 4096; ++i) ASSERT_EQ(asyncfile_object_method(&requests[i]), 0);
    // The last of the 4096 queued waits; meanwhile the first is let go, and
    // later the second, so that the last is long in the ring.
    std::thread opener([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        {
            std::lock_guard<std::mutex> g(g_gate.lock);
            g_gate.open = true;
        }
        g_gate.cv.notify_all();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        {
            std::lock_guard<std::mutex> g(g_gate.lock);
            g_gate.held = -1;
        }
        g_gate.cv.notify_all();
    });
    t_asyncfile_params &last = requests[4096];
    last.flags = ASYNCFILE_FLAGS_WAIT;
    ASSERT_EQ(asyncfile_object_method(&last), 0);
    std::size_t served_at_return = 0;
    {
        std::lock_guard<std::mutex> g(g_gate.lock);
        served_at_return = g_gate.order.size();
    }
    opener.join();
    EXPECT_EQ(last.result, 5);
    EXPECT_EQ(served_at_return, 4097u);
    // Whatever happened, nothing is left in the ring when the test ends.
    t_asyncfile_params tail;
    asyncfile_params_default(&tail);
    tail.flags = ASYNCFILE_FLAGS_WAIT;
    ASSERT_EQ(asyncfile_makerequest(&tail), 0);
    {
        std::lock_guard<std::mutex> g(g_gate.lock);
        ASSERT_EQ(g_gate.order.size(), 4097u);
        for (long i = 0; i < 4097; ++i) EXPECT_EQ(g_gate.order[static_cast<std::size_t>(i)], i);
    }
    asyncfile_close(x);
    freeobject(&t->ob);
}

// Next to last: a terminate request queued by a caller ends the thread too,
// and what comes after it is refused rather than left waiting for ever.
TEST_F(AsyncFile, ZyATerminateRequestFromACallerEndsTheServiceForGood) {
    memory_file m(16);
    t_asyncfile_params stop;
    asyncfile_params_default(&stop);
    stop.request = ASYNCFILE_TERMINATE;
    stop.flags = ASYNCFILE_FLAGS_WAIT;
    ASSERT_EQ(asyncfile_makerequest(&stop), 0);
    sysfile_close(m.x->file);  // the thread closes nothing any more
    m.x->file = nullptr;
    static t_asyncfile_params p;  // left in the ring if it were taken
    asyncfile_params_default(&p);
    p.asyncfile = m.x;
    ASSERT_EQ(asyncfile_read(&p), -1);  // without waiting: nothing would serve it
    EXPECT_EQ(asyncfile_makerequest(&stop), -1);
    int64_t length = 0;
    EXPECT_EQ(asyncfile_geteof(m.x, &length), -1);
    EXPECT_EQ(length, -1);
}

// Last in the program: the thread does not come back.
TEST_F(AsyncFile, ZzAfterTerminationEveryRequestIsRefused) {
    memory_file m(16);
    asyncfile_terminate();
    t_asyncfile_params p;
    asyncfile_params_default(&p);
    p.asyncfile = m.x;
    EXPECT_EQ(asyncfile_read(&p), -1);
    p.request = ASYNCFILE_GETEOF;
    EXPECT_EQ(asyncfile_makerequest(&p), -1);
    int64_t length = 0;
    EXPECT_EQ(asyncfile_geteof(m.x, &length), -1);
    sysfile_close(m.x->file);  // the thread closes nothing any more
    m.x->file = nullptr;
}

}  // namespace
