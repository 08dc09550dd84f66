/*
 * Checks the sysmem_ memory layer, first plain blocks and then handles, which are pointers to a
 * resizable block. The tests look at sizes, at bytes kept or zeroed by a resize, and at how null,
 * zero-length and foreign arguments are answered. The handle tests build their input with
 * handle_with and read it back with contents, which compares by length so that zero bytes count.
 * The tests share no state, and blocks are given back inside the test that made them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qor/qor.h"

namespace {

// Takes the length from the handle and not from a terminator, so embedded and trailing zero bytes
// appear in the string. The handle must not be null.
std::string contents(t_handle h) { return std::string(*h, static_cast<size_t>(sysmem_handlesize(h))); }

// The caller owns the handle and frees it with sysmem_freehandle. Empty input makes a handle of
// size 0 and skips the copy.
t_handle handle_with(const std::string &bytes) {
    t_handle h = sysmem_newhandle(static_cast<long>(bytes.size()));
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

TEST(MemoryBlocks, SizesAndResizing) {
    EXPECT_EQ(sysmem_newptr(0), nullptr);
    EXPECT_EQ(sysmem_ptrsize(nullptr), 0u);

    char *p = sysmem_newptr(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(sysmem_ptrsize(p), 100u);
    for (int i = 0; i < 100; ++i) p[i] = static_cast<char>(i);
    // The block may move, so the result replaces p. Shrinking from 100 to 40 must keep the first
    // 40 bytes.
    p = sysmem_resizeptr(p, 40);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(sysmem_ptrsize(p), 40u);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(p[i], static_cast<char>(i));
    // Resizing to zero returns null, and p is not touched again after this call.
    EXPECT_EQ(sysmem_resizeptr(p, 0), nullptr);

    // Resizing null acts as a fresh allocation.
    char *q = sysmem_resizeptr(nullptr, 16);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(sysmem_ptrsize(q), 16u);
    sysmem_freeptr(q);
    sysmem_freeptr(nullptr);
}

TEST(MemoryBlocks, ClearingVariantsZeroWhatIsNew) {
    char *p = sysmem_newptrclear(32);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(p[i], 0);
    sysmem_freeptr(p);

    p = sysmem_newptr(8);
    // The non-zero fill tells old bytes from new: after growing from 8 to 24, the first 8 still
    // hold 0x5A and the 16 added ones are zero.
    std::memset(p, 0x5A, 8);
    p = sysmem_resizeptrclear(p, 24);
    ASSERT_EQ(sysmem_ptrsize(p), 24u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], 0x5A) << i;
    for (int i = 8; i < 24; ++i) EXPECT_EQ(p[i], 0) << i;
    sysmem_freeptr(p);

    p = sysmem_resizeptrclear(nullptr, 12);
    for (int i = 0; i < 12; ++i) ASSERT_EQ(p[i], 0);
    sysmem_freeptr(p);
}

TEST(MemoryBlocks, ForeignPointersAreRefusedNotFreed) {
    // A buffer that did not come from this layer: the word before the pointer
    // is no check word, so freeing and resizing leave it alone.
    alignas(16) char buffer[64] = {};
    // Offset 16 keeps the word before the pointer inside the buffer, so the check reads memory the
    // test owns.
    char *foreign = buffer + 16;
    sysmem_freeptr(foreign);
    EXPECT_EQ(sysmem_resizeptr(foreign, 8), nullptr);

    // A block whose check word was overwritten is refused too.
    char *p = sysmem_newptr(16);
    uint64_t saved;
    // The check word sits in the 8 bytes before the block. It is saved here so that it can be
    // restored after the refused free.
    std::memcpy(&saved, p - 8, 8);
    std::memset(p - 8, 0, 8);
    sysmem_freeptr(p);
    std::memcpy(p - 8, &saved, 8);  // mend it so the block can go back
    sysmem_freeptr(p);
}

TEST(MemoryBlocks, CopyHandlesOverlap) {
    char s[] = "abcdefgh";
    // The source comes first, then the destination. "abcd" lands on "cdef" and gives "ababcdgh"; a
    // plain forward byte copy would reread its own output and give "abababgh".
    sysmem_copyptr(s, s + 2, 4);
    EXPECT_STREQ(s, "ababcdgh");
}

TEST(Handles, SizeLockAndResize) {
    t_handle h = sysmem_newhandle(10);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(sysmem_handlesize(h), 10);
    // The call returns the state before the change: 0 when the handle was unlocked and 128 when it
    // was locked.
    EXPECT_EQ(sysmem_lockhandle(h, 1), 0);
    EXPECT_EQ(sysmem_lockhandle(h, 0), 128);
    EXPECT_EQ(sysmem_lockhandle(h, 0), 0);
    // A locked handle still resizes, and stays locked.
    sysmem_lockhandle(h, 1);
    EXPECT_EQ(sysmem_resizehandle(h, 5000), 0);
    EXPECT_EQ(sysmem_handlesize(h), 5000);
    EXPECT_EQ(sysmem_lockhandle(h, 0), 128);
    sysmem_freehandle(h);

    t_handle z = sysmem_newhandleclear(64);
    for (int i = 0; i < 64; ++i) ASSERT_EQ((*z)[i], 0);
    sysmem_freehandle(z);
}

TEST(Handles, AppendAndInsertBytes) {
    t_handle h = handle_with("cd");
    // Appending turns "cd" into "cdef", and inserting in front then gives "abcdef". Both return 0
    // on success and -1 when refused.
    EXPECT_EQ(sysmem_ptrandhand(const_cast<char *>("ef"), h, 2), 0);
    EXPECT_EQ(sysmem_ptrbeforehand(const_cast<char *>("ab"), h, 2), 0);
    EXPECT_EQ(contents(h), "abcdef");
    // Zero lengths and null arguments change nothing.
    EXPECT_EQ(sysmem_ptrandhand(const_cast<char *>("x"), h, 0), -1);
    EXPECT_EQ(sysmem_ptrandhand(nullptr, h, 1), -1);
    EXPECT_EQ(sysmem_ptrbeforehand(const_cast<char *>("x"), nullptr, 1), -1);
    EXPECT_EQ(contents(h), "abcdef");
    EXPECT_EQ(sysmem_lockhandle(h, 0), 0);  // left unlocked
    sysmem_freehandle(h);
}

TEST(Handles, TextAppendingKeepsOneTerminator) {
    struct Case {
        std::string start;
        std::vector<const char *> appends;
        std::string result;
    } cases[] = {
        {"", {"ab", "cd"}, std::string("abcd\0", 5)},
        {"", {""}, std::string("\0", 1)},
        {std::string("a\0", 2), {"x"}, std::string("ax\0", 3)},
        {"ab", {"c"}, std::string("abc\0", 4)},
    };
    // An existing final zero is overwritten by the next text, so two appends to an empty handle
    // give the 5 bytes of "abcd" and one terminator. A start without a terminator, such as "ab",
    // loses nothing.
    for (const auto &c : cases) {
        t_handle h = handle_with(c.start);
        for (const char *t : c.appends) ASSERT_EQ(sysmem_appendtextptrtohand(t, h), 0);
        EXPECT_EQ(contents(h), c.result);
        sysmem_freehandle(h);
    }
    EXPECT_EQ(sysmem_appendtextptrtohand(nullptr, nullptr), -1);
}

TEST(Handles, NullTermination) {
    struct Case {
        std::string start, result;
    } cases[] = {
        {"ab", std::string("ab\0", 3)},
        {std::string("a\0", 2), std::string("a\0", 2)},
        {"", std::string("\0", 1)},
    };
    // A zero is added when the last byte is not already one: "ab" grows to 3 bytes, while "a" with
    // its terminator stays at 2.
    for (const auto &c : cases) {
        t_handle h = handle_with(c.start);
        EXPECT_EQ(sysmem_nullterminatehandle(h), 0);
        EXPECT_EQ(contents(h), c.result);
        sysmem_freehandle(h);
    }
    EXPECT_EQ(sysmem_nullterminatehandle(nullptr), -1);
}

}  // namespace
