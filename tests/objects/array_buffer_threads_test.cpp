// The buffer boxes while another thread resizes their buffer: the frame and
// channel counts they use are those of the samples they hold locked, so no
// write or read leaves the buffer, whatever size it has at that moment
// (AddressSanitizer and ThreadSanitizer see every sample touched).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "atom_builders.h"
#include "buffer_standin.h"
#include "string_probe.h"

namespace {

using qor::test::buffer_standin;
using qor::test::F;
using qor::test::string_probe;

TEST(ArrayBufferThreads, ResizedWhileWrittenAndRead) {
    buffer_standin buf("threads_buffer", 64, 2);
    string_probe writer("array.tobuffer", "threads_buffer @frameoffset 1 @channelstart 1");
    string_probe reader("array.frombuffer", "threads_buffer @frameoffset 1");
    ASSERT_NE(writer.x, nullptr);
    ASSERT_NE(reader.x, nullptr);
    std::vector<atom> samples(64, F(0.25));
    std::atomic<bool> stop{false};
    std::thread resizer([&] {
        t_atom_long n = 0;
        while (!stop.load()) {
            // From 0 frames and 1 channel to 64 frames and 3 channels.
            object_method(&buf.b->ob, gensym("sizeinsamps"), (n * 7) % 65, 1 + n % 3);
            ++n;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        writer.send("list", samples);
        reader.send("bang");
        writer.results();
        reader.results();
    }
    stop = true;
    resizer.join();
    EXPECT_GT(buf.b->resizes, 0);
}

// A write that needs a resize, banged on another thread, is done as a whole
// on the main thread: nothing comes out on the other thread, and the main
// thread sends the result when it serves its queue.
TEST(ArrayBufferThreads, ResizeOnAnotherThreadIsFinishedOnTheMainThread) {
    buffer_standin buf("deferred_buffer", 2, 1);
    string_probe writer("array.tobuffer", "deferred_buffer @resize 1");
    ASSERT_NE(writer.x, nullptr);
    std::thread worker([&] { writer.send("list", {F(1), F(2), F(3), F(4)}); });
    worker.join();
    EXPECT_TRUE(writer.results().empty());
    for (int i = 0; i < 16 && writer.got.empty(); ++i) sched_dequeue();
    EXPECT_EQ(writer.results(), (std::vector<std::string>{"0:1"}));
    EXPECT_EQ(buf.b->frames, 4);
    EXPECT_EQ(buf.samples(), (std::vector<float>{1, 2, 3, 4}));
}

}  // namespace
