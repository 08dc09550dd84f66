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

}  // namespace
