// File handles over memory and OS files: reading, writing, positioning,
// windows, the text reader and writer, the copier and closing.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "file_size_limit.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "folder_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using qor::test::posts_of;

namespace {

// A memory handle holding the text.
t_handle handle_of(const std::string &text) {
    // The caller owns the handle. An empty text gives a handle of size 0, and the copy is skipped.
    t_handle h = sysmem_newhandle(static_cast<long>(text.size()));
    if (!text.empty()) std::memcpy(*h, text.data(), text.size());
    return h;
}

// The length comes from the handle's size, so zero bytes in the data, including a terminator, show
// up in comparisons.
std::string text_of(t_handle h) { return std::string(*h, static_cast<std::size_t>(sysmem_handlesize(h))); }

// A scratch folder with its path id, and files written into it.
class SysFile : public qor::test::folder_test {
protected:
    // The default permission 1 is for reading; the tests that write to the file pass 3. After a
    // failed open the result stays null.
    t_filehandle open(const std::string &name, short permission = 1) const {
        t_filehandle f = nullptr;
        EXPECT_EQ(path_opensysfile(name.c_str(), folder_, &f, permission), 0);
        return f;
    }
    // The text the reader makes of the bytes with the flags.
    std::string read_text(const std::string &bytes, long flags, long *result = nullptr) {
        write("in.txt", bytes);
        t_filehandle f = open("in.txt");
        // The handle starts empty, so the reader has to size it. What comes back shows its exact
        // final size.
        t_handle h = sysmem_newhandle(0);
        long r = sysfile_readtextfile(f, h, 0, flags);
        if (result) *result = r;
        std::string out = text_of(h);
        sysmem_freehandle(h);
        sysfile_close(f);
        return out;
    }

};

TEST(SysFileMemory, ReadingStopsAtTheEndOfTheData) {
    t_handle h = handle_of("0123456789");
    t_filehandle f = nullptr;
    ASSERT_EQ(sysfile_openhandle(h, 0, &f), 0);
    ASSERT_EQ(sysfile_setpos(f, SYSFILE_FROMSTART, 6), 0);
    char buf[16];
    // The count goes in as the bytes wanted and comes back as the bytes moved. From position 6 of
    // 10 only 4 are left, and that short read still succeeds.
    int64_t count = 10;
    EXPECT_EQ(sysfile_read(f, &count, buf), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(buf, 4), "6789");
    count = 10;
    // At the end of memory a read succeeds with a count of 0. The same read on an OS file returns
    // SYSFILE_ERR_EOF, as the window test below shows.
    EXPECT_EQ(sysfile_read(f, &count, buf), 0);
    EXPECT_EQ(count, 0);
    // Writing without the write flag is refused.
    count = 1;
    EXPECT_EQ(sysfile_write(f, &count, "x"), -1);
    EXPECT_EQ(sysfile_close(f), 0);
    // The caller's handle stays the caller's.
    EXPECT_EQ(text_of(h), "0123456789");
    sysmem_freehandle(h);
}

// A read or write that is refused moves no byte, and its count says so.
TEST(SysFileMemory, ARefusedTransferCountsNoBytes) {
    t_handle h = handle_of("0123456789");
    t_filehandle readonly = nullptr, growing = nullptr;
    ASSERT_EQ(sysfile_openhandle(h, 0, &readonly), 0);
    t_handle big = sysmem_newhandle(8);
    ASSERT_EQ(sysfile_openhandle(big, SYSFILE_WRITE | SYSFILE_GROW, &growing), 0);
    static char source[16] = "abcdef";
    // Each case starts with a non-zero count, so a call that fails without resetting it is
    // noticed.
    struct refusal {
        const char *what;
        bool write;
        t_filehandle f;
        void *buffer;
        int64_t count;
    } cases[] = {
        {"a read into no buffer", false, readonly, nullptr, 5},
        {"a write from no buffer", true, growing, nullptr, 5},
        {"a write without the write flag", true, readonly, source, 3},
    };
    for (const refusal &c : cases) {
        // The call writes to its count, so it gets a copy and the case stays unchanged.
        int64_t count = c.count;
        const long r = c.write ? sysfile_write(c.f, &count, c.buffer) : sysfile_read(c.f, &count, c.buffer);
        EXPECT_EQ(r, -1) << c.what;
        EXPECT_EQ(count, 0) << c.what;
    }
    EXPECT_EQ(text_of(h), "0123456789");
    EXPECT_EQ(sysfile_close(readonly), 0);
    EXPECT_EQ(sysfile_close(growing), 0);
    sysmem_freehandle(h);
    sysmem_freehandle(big);
}

TEST(SysFileMemory, PositioningIsClampedToTheData) {
    struct step {
        long mode;
        int64_t from;  // the position before the move
        int64_t offset;
        int64_t expected;
    };
    // Targets outside 0 to 100 are pulled to the nearer end: 50 bytes in, an offset of -3 from the
    // start gives 0. SYSFILE_ATMARK ignores the offset, and so does the unknown mode 9; both still
    // return 0. The two extreme offsets would overflow if simply added to the position: 5 +
    // INT64_MAX does not fit in 64 bits, so the limits must be checked without that sum.
    const step steps[] = {
        {SYSFILE_FROMLEOF, 0, 5, 100},   {SYSFILE_FROMLEOF, 0, -30, 70},    {SYSFILE_FROMLEOF, 0, -500, 0},
        {SYSFILE_FROMSTART, 50, -3, 0},  {SYSFILE_FROMSTART, 0, 400, 100},  {SYSFILE_FROMMARK, 5, -10, 0},
        {SYSFILE_FROMMARK, 5, 20, 25},   {SYSFILE_FROMMARK, 90, 20, 100},   {SYSFILE_FROMMARK, 100, -20, 100},
        {SYSFILE_ATMARK, 40, 7, 40},     {9, 40, 7, 40},
        {SYSFILE_FROMMARK, 5, INT64_MIN, 0},                                {SYSFILE_FROMMARK, 5, INT64_MAX, 100},
    };
    std::string hundred(100, 'x');
    t_filehandle f = nullptr;
    ASSERT_EQ(sysfile_openptrsize(hundred.data(), 100, 0, &f), 0);
    for (const step &s : steps) {
        ASSERT_EQ(sysfile_setpos(f, SYSFILE_FROMSTART, s.from), 0);
        EXPECT_EQ(sysfile_setpos(f, s.mode, s.offset), 0);
        // Starting from -1 shows that the call really stored a position, since 0 is among the
        // expected values.
        int64_t pos = -1;
        EXPECT_EQ(sysfile_getpos(f, &pos), 0);
        EXPECT_EQ(pos, s.expected) << "mode " << s.mode << " from " << s.from << " offset " << s.offset;
    }
    sysfile_close(f);
    EXPECT_EQ(hundred, std::string(100, 'x'));  // the caller's block is never freed or changed
}

TEST(SysFileMemory, GrowingMemoryDoublesAndIsCutAtClose) {
    t_handle h = handle_of(std::string(16, 'a'));
    t_filehandle f = nullptr;
    ASSERT_EQ(sysfile_openhandle(h, SYSFILE_WRITE | SYSFILE_GROW | SYSFILE_KEEP, &f), 0);
    // Offset 0 from the end puts the position after the last of the 16 bytes, so the write
    // appends.
    ASSERT_EQ(sysfile_setpos(f, SYSFILE_FROMLEOF, 0), 0);
    int64_t count = 10;
    EXPECT_EQ(sysfile_write(f, &count, "0123456789"), 0);
    EXPECT_EQ(count, 10);
    // The data ends at 16 + 10 = 26, while the handle was given twice that, 52 bytes. The file's
    // length and the size of its memory must not be confused.
    EXPECT_EQ(f->length, 26);
    EXPECT_EQ(sysmem_handlesize(h), 52);
    sysfile_close(f);
    EXPECT_EQ(sysmem_handlesize(h), 52);  // kept whole with SYSFILE_KEEP

    ASSERT_EQ(sysfile_openhandle(h, SYSFILE_WRITE | SYSFILE_GROW, &f), 0);
    // This time SYSFILE_KEEP is missing, so the close cuts the 52-byte handle to the end set here.
    ASSERT_EQ(sysfile_seteof(f, 26), 0);
    sysfile_close(f);
    EXPECT_EQ(text_of(h), std::string(16, 'a') + "0123456789");

    // Without growing, a write is cut at the end of the data.
    ASSERT_EQ(sysfile_openhandle(h, SYSFILE_WRITE, &f), 0);
    ASSERT_EQ(sysfile_setpos(f, SYSFILE_FROMLEOF, -2), 0);
    count = 5;
    // The position is 24 of 26, so only "AB" fits. The write still returns 0, and the caller
    // learns of the cut from the count alone.
    EXPECT_EQ(sysfile_write(f, &count, "ABCDE"), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(sysfile_seteof(f, 27), -1);  // larger than the memory
    sysfile_close(f);
    EXPECT_EQ(text_of(h).substr(24), "AB");
    sysmem_freehandle(h);
}

TEST(SysFileMemory, AWindowStaysInsideTheMemory) {
    t_handle h = handle_of("....window....");
    t_filehandle f = nullptr;
    ASSERT_EQ(sysfile_openhandle(h, 0, &f), 0);
    // The memory is 14 bytes long. A window that starts or ends beyond it is refused rather than
    // shortened, and the file can still be given a valid window afterwards.
    EXPECT_EQ(sysfile_subfile(f, 10, 100), -1);  // would reach past the memory
    EXPECT_EQ(sysfile_subfile(f, 100, 0), -1);
    ASSERT_EQ(sysfile_subfile(f, 4, 6), 0);
    char buf[32];
    int64_t count = 32;
    EXPECT_EQ(sysfile_read(f, &count, buf), 0);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(count)), "window");
    sysfile_close(f);
    sysmem_freehandle(h);
}

TEST(SysFileMemory, ABlockCannotGrowAndOwnershipFollowsTheFlags) {
    char block[8] = "abcdefg";
    // The pointer starts out as a non-null dummy, so the check below proves that a failed open
    // clears it.
    t_filehandle f = reinterpret_cast<t_filehandle>(1);
    // Growing may move the memory. A handle can follow that, but the caller's plain pointer
    // cannot.
    EXPECT_EQ(sysfile_openptrsize(block, 8, SYSFILE_WRITE | SYSFILE_GROW, &f), -1);
    EXPECT_EQ(f, nullptr);
    // A handle given over with SYSFILE_FREE_HANDLE is freed by the close
    // (the sanitizer build would report it otherwise).
    ASSERT_EQ(sysfile_openhandle(handle_of("abc"), SYSFILE_FREE_HANDLE, &f), 0);
    EXPECT_EQ(sysfile_close(f), 0);
}

TEST_F(SysFile, AWindowReadsOnlyItsPart) {
    write("coll", "....window bytes....");
    t_filehandle f = open("coll");
    ASSERT_NE(f, nullptr);
    // Offset 4 and length 12 cover "window bytes" and leave out the dots on both sides. From here
    // on the end of file is 12.
    ASSERT_EQ(sysfile_subfile(f, 4, 12), 0);
    int64_t eof = 0;
    EXPECT_EQ(sysfile_geteof(f, &eof), 0);
    EXPECT_EQ(eof, 12);
    char buf[32];
    int64_t count = 32;
    EXPECT_EQ(sysfile_read(f, &count, buf), 0);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(count)), "window bytes");
    count = 4;
    // Unlike memory, an OS file reports its end as an error code, with the count set to 0.
    EXPECT_EQ(sysfile_read(f, &count, buf), SYSFILE_ERR_EOF);
    EXPECT_EQ(count, 0);
    // Positions are the window's; mode 3 clamps to its start.
    ASSERT_EQ(sysfile_setpos(f, SYSFILE_FROMSTART, 5), 0);
    // From 5, a move of -10 would reach the dots before the window, so it stops at 0, the window's
    // own start.
    EXPECT_EQ(sysfile_setpos(f, SYSFILE_FROMMARK, -10), 0);
    int64_t pos = -1;
    EXPECT_EQ(sysfile_getpos(f, &pos), 0);
    EXPECT_EQ(pos, 0);
    // Five back from the window's end is position 7, where "bytes" starts. A move counted from the
    // file's end would give other text.
    EXPECT_EQ(sysfile_setpos(f, SYSFILE_FROMLEOF, -5), 0);
    count = 32;
    EXPECT_EQ(sysfile_read(f, &count, buf), 0);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(count)), "bytes");
    // A window of an OS file is never written.
    count = 1;
    EXPECT_EQ(sysfile_write(f, &count, "x"), -1);
    EXPECT_EQ(sysfile_close(f), 0);
}

TEST_F(SysFile, LineEndsAreConvertedOnReading) {
    // The sample has one break of each kind, so a conversion that misses one of them, or doubles
    // the CR LF pair, shows up.
    const std::string mixed = "a\r\nb\rc\nd";
    struct text_case {
        long flags;
        std::string expected;
    };
    // With no line-end flag the breaks stay mixed. TEXT_NULL_TERMINATE works with or without a
    // conversion, and its zero byte counts in the handle's size.
    const text_case cases[] = {
        {TEXT_LB_NATIVE, "a\nb\nc\nd"},
        {TEXT_LB_PC, "a\r\nb\r\nc\r\nd"},
        {TEXT_LB_MAC, "a\rb\rc\rd"},
        {TEXT_LB_MAC | TEXT_LB_PC, "a\rb\rc\rd"},  // the lowest bit wins
        {0, mixed},
        {TEXT_LB_UNIX | TEXT_NULL_TERMINATE, std::string("a\nb\nc\nd") + '\0'},
        {TEXT_NULL_TERMINATE, mixed + '\0'},
    };
    for (const text_case &c : cases) EXPECT_EQ(read_text(mixed, c.flags), c.expected) << "flags " << c.flags;
    // A carriage return that ends one 4096-byte block and the line feed that
    // starts the next are one break.
    std::string across = std::string(4095, 'x') + "\r\ny";
    EXPECT_EQ(read_text(across, TEXT_LB_PC), std::string(4095, 'x') + "\r\ny");
    EXPECT_EQ(read_text(across, TEXT_LB_NATIVE), std::string(4095, 'x') + "\ny");
    // Two-byte line ends grow the handle past the file's size.
    std::string lines;
    // The file has 6000 bytes and the result 9000, so a handle sized from the file alone would be
    // too small.
    for (int i = 0; i < 3000; ++i) lines += "l\n";
    std::string expected;
    for (int i = 0; i < 3000; ++i) expected += "l\r\n";
    EXPECT_EQ(read_text(lines, TEXT_LB_PC), expected);
}

TEST_F(SysFile, EncodingsAreReadAsUtf8) {
    long result = -1;
    EXPECT_EQ(read_text("\xEF\xBB\xBFhello", TEXT_LB_NATIVE, &result), "hello");
    EXPECT_EQ(result, 0);
    // UTF-16 with a byte-order mark, in either byte order.
    EXPECT_EQ(read_text(std::string("\xFF\xFEh\0i\0\xE9\0", 8), TEXT_LB_NATIVE, &result), "hi\xC3\xA9");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(read_text(std::string("\xFE\xFF\0h\0i\0\xE9", 8), TEXT_LB_NATIVE, &result), "hi\xC3\xA9");
    EXPECT_EQ(result, 0);
    // The file's bytes as they are.
    EXPECT_EQ(read_text("\xEF\xBB\xBFhi", TEXT_ENCODING_USE_FILE, &result), "\xEF\xBB\xBFhi");
    // Bytes that hold no text are no text.
    read_text(std::string("\x01\0\0\0\x02\0\0\0\x03\0\0\0", 12), 0, &result);
    EXPECT_EQ(result, -1);
}

TEST_F(SysFile, WritingTextConvertsLineEndsAndEndsTheFile) {
    // The old text is longer than the new one, so without cutting the file at the end of the write
    // its tail would remain.
    write("out.txt", "a much longer old text that must go");
    t_filehandle f = open("out.txt", 3);
    // The zero byte at the end of the handle is a terminator and does not reach the file.
    t_handle text = handle_of(std::string("x\ny", 3) + '\0');
    EXPECT_EQ(sysfile_writetextfile(f, text, TEXT_LB_PC), 0);
    sysfile_close(f);
    EXPECT_EQ(qor::test::read_file(path("out.txt")), "x\r\ny");
    // Flags 0: the bytes unchanged.
    f = open("out.txt", 3);
    // The handle now has exactly six bytes and no terminator, and all six are written.
    sysmem_resizehandle(text, 6);
    std::memcpy(*text, "1\r\n2\r", 6);
    EXPECT_EQ(sysfile_writetextfile(f, text, 0), 0);
    sysfile_close(f);
    EXPECT_EQ(qor::test::read_file(path("out.txt")), "1\r\n2\r");
    // A long text crosses the staging buffer.
    std::string lines, expected;
    // 8000 bytes go in and 6000 come out, so the text shrinks while it passes through the buffer
    // in several parts.
    for (int i = 0; i < 2000; ++i) lines += "ab\r\n", expected += "ab\n";
    sysmem_freehandle(text);
    text = handle_of(lines);
    f = open("out.txt", 3);
    EXPECT_EQ(sysfile_writetextfile(f, text, TEXT_LB_NATIVE), 0);
    sysfile_close(f);
    EXPECT_EQ(qor::test::read_file(path("out.txt")), expected);
    sysmem_freehandle(text);
}

TEST_F(SysFile, WholeFileReadersAndReadtohandle) {
    write("t.txt", "one\r\ntwo");
    t_filehandle f = open("t.txt");
    char *block = nullptr;
    EXPECT_EQ(sysfile_readtoptr(f, &block), 0);
    ASSERT_NE(block, nullptr);
    // The length is given explicitly, so the check does not rely on a terminator after the block's
    // text.
    EXPECT_EQ(std::string(block, 8), "one\r\ntwo");
    sysmem_freeptr(block);
    // The first read left the position at the end, so the file must be rewound before it is read
    // again.
    sysfile_setpos(f, SYSFILE_FROMSTART, 0);
    t_handle h = nullptr;
    EXPECT_EQ(sysfile_readtohandle(f, &h), 0);
    EXPECT_EQ(text_of(h), "one\r\ntwo");
    sysmem_freehandle(h);
    sysfile_close(f);

    int64_t size = 0;
    h = nullptr;
    // This reader takes a name and opens the file itself. It also converts line ends: the 8 bytes
    // become 7, while the readers above return the file's bytes unchanged.
    EXPECT_EQ(readtohandle("t.txt", folder_, &h, &size), 0);
    EXPECT_EQ(text_of(h), "one\ntwo");
    EXPECT_EQ(size, 7);
    sysmem_freehandle(h);
    // A file that cannot be opened gives 1, not -1, and an error is posted with its name.
    std::string posted = posts_of([&] { EXPECT_EQ(readtohandle("missing.txt", folder_, &h, &size), 1); });
    EXPECT_EQ(posted, "error: missing.txt: can't open\n");
}

TEST_F(SysFile, SpoolcopyCopiesAndEndsTheDestination) {
    std::string source(10000, 's');
    // The destination starts twice as long as the source, so it matches only if the copy also
    // moves its end down to 10000.
    write("dst", std::string(20000, 'd'));
    t_filehandle from = nullptr;
    ASSERT_EQ(sysfile_openptrsize(source.data(), 10000, 0, &from), 0);
    t_filehandle to = open("dst", 3);
    EXPECT_EQ(sysfile_spoolcopy(from, to, 0), 0);
    sysfile_close(to);
    sysfile_close(from);
    EXPECT_EQ(qor::test::read_file(path("dst")), source);
}

TEST_F(SysFile, SpoolcopyReportsTheErrorItMet) {
    write("src", std::string(10000, 's'));
    // Memory that may not be written: every write fails.
    t_handle h = sysmem_newhandle(0);
    t_filehandle to = nullptr;
    ASSERT_EQ(sysfile_openhandle(h, 0, &to), 0);
    t_filehandle from = open("src");
    EXPECT_EQ(sysfile_spoolcopy(from, to, 0), -1);
    sysfile_close(to);
    sysmem_freehandle(h);
    // A file that cannot grow past 4096 bytes fails half way with its error.
    sysfile_setpos(from, SYSFILE_FROMSTART, 0);
    write("dst", "");
    t_filehandle file = open("dst", 3);
    ASSERT_NE(file, nullptr);
    long result = 0;
    {
        // The limit object lives only in this block and covers just the copy, not the closing of
        // the files or the other tests.
        qor::test::file_size_limit limit(4096);
        ASSERT_TRUE(limit.ok());
        result = sysfile_spoolcopy(from, file, 0);
    }
    // An OS error comes back as the negated errno value, not as the plain -1 of the memory case.
    EXPECT_EQ(result, -EFBIG);
    sysfile_close(file);
    sysfile_close(from);
}

// An owner that counts the "fclose" messages it receives.
struct owner {
    // The object header must come first, since the object system and this test use the same
    // address as both an object and an owner.
    object ob;
    long closes;
};

void owner_fclose(owner *x) { ++x->closes; }

TEST_F(SysFile, CloseSendsFcloseToTheOwner) {
    // The static initializer runs once per process, so repeating the test does not register the
    // class a second time.
    static qorclass *c = [] {
        qorclass *k = class_new("sysfile_test_owner", nullptr, nullptr, sizeof(owner), nullptr, 0);
        class_addmethod(k, qor::test::as_method(owner_fclose), "fclose", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    // Nothing here sets the counter, so the expected 1 relies on the object's memory starting out
    // as zeros.
    auto *o = static_cast<owner *>(object_alloc(c));
    write("o", "x");
    t_filehandle f = open("o");
    // The owner has to be set before the close, which is what sends the message. Closing does not
    // free the owner, so the test does that itself.
    sysfile_setobject(f, &o->ob);
    EXPECT_EQ(sysfile_close(f), 0);
    EXPECT_EQ(o->closes, 1);
    object_free(o);
}

}  // namespace
