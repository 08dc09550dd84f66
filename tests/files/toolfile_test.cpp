// Tool files: 512-byte blocks over a file, streams over a handle's memory,
// the end mark, seeking, pulling a file into memory and the version check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "qor/qor.h"
#include "folder_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr t_fourcc kBinaryType = 0x716f7262;  // 'qorb'

class ToolFile : public qor::test::folder_test {
protected:
    // Everything a stream reads with toolfile_getc.
    static std::string drain(t_toolfile *x) {
        std::string out;
        for (long c; (c = toolfile_getc(x)) != -1;) out += static_cast<char>(c);
        return out;
    }

};

TEST_F(ToolFile, WritingGoesOutInWholeBlocks) {
    write("out.qorb", std::string(2000, 'o'));  // emptied when the stream is made
    t_toolfile *x = toolfile_new("out.qorb", folder_, kBinaryType);
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(object_classname(x)->name, "toolfile");
    std::string bytes;
    for (int i = 0; i < 513; ++i) bytes += static_cast<char>(i % 251);
    EXPECT_EQ(toolfile_fwrite(x, bytes.data(), 512), 512);
    EXPECT_EQ(fs::file_size(path("out.qorb")), 0u);
    EXPECT_EQ(toolfile_putc(x, static_cast<unsigned char>(bytes[512])), 0);
    EXPECT_EQ(fs::file_size(path("out.qorb")), 512u);  // one block, at once
    EXPECT_EQ(toolfile_fwrite(x, bytes.data(), 0), 0);
    EXPECT_EQ(toolfile_error(x), 0);
    toolfile_free(x);
    EXPECT_EQ(qor::test::read_file(path("out.qorb")), bytes);  // the last byte at free
}

TEST_F(ToolFile, ReadingFromAFileAndSeeking) {
    std::string bytes;
    for (int i = 0; i < 1300; ++i) bytes += static_cast<char>('a' + i % 26);
    write("in", bytes);
    EXPECT_EQ(toolfile_new("missing", folder_, 0), nullptr);
    t_toolfile *x = toolfile_new("in", folder_, 0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(toolfile_length(x), 1300);
    char buf[600];
    EXPECT_EQ(toolfile_fread(x, buf, 600), 600);
    EXPECT_EQ(std::string(buf, 600), bytes.substr(0, 600));
    EXPECT_EQ(drain(x), bytes.substr(600));
    EXPECT_EQ(toolfile_getc(x), -1);
    toolfile_seek(x, 1290);
    EXPECT_EQ(drain(x), bytes.substr(1290));
    toolfile_free(x);
}

TEST_F(ToolFile, AnEmptyFileStaysAtItsEndUntilASeek) {
    write("empty", "");
    t_toolfile *x = toolfile_new("empty", folder_, 0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(toolfile_getc(x), -1);
    write("empty", "late");  // more data does not lift the end mark
    EXPECT_EQ(toolfile_getc(x), -1);
    toolfile_seek(x, 0);
    EXPECT_EQ(drain(x), "late");
    toolfile_free(x);
}

TEST_F(ToolFile, AStreamOverAHandle) {
    t_handle h = sysmem_newhandle(100);
    for (int i = 0; i < 100; ++i) (*h)[i] = static_cast<char>('0' + i % 10);
    t_toolfile *x = toolfile_fromhandle(h, 10);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(drain(x), "0123456789");
    EXPECT_EQ(toolfile_getc(x), -1);
    EXPECT_EQ(toolfile_length(x), 100);
    toolfile_seek(x, 7);
    EXPECT_EQ(drain(x), "789");
    toolfile_seek(x, 5000);  // no further than the bytes it reads
    EXPECT_EQ(toolfile_getc(x), -1);
    toolfile_free(x);
    EXPECT_EQ(sysmem_lockhandle(h, 0), 0);  // the lock state is as it was
    sysmem_freehandle(h);
}

TEST_F(ToolFile, BurpReadsTheRestFromMemory) {
    std::string bytes;
    for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i % 256);
    write("in", bytes);
    t_toolfile *x = toolfile_new("in", folder_, 0);
    ASSERT_NE(x, nullptr);
    char buf[700];
    ASSERT_EQ(toolfile_fread(x, buf, 700), 700);
    ASSERT_EQ(toolfile_burp(x), 0);
    EXPECT_EQ(x->file, nullptr);
    ASSERT_NE(x->handle, nullptr);
    fs::remove(path("in"));  // nothing more is read from the file
    EXPECT_EQ(drain(x), bytes.substr(700));
    toolfile_freedata(x);
    EXPECT_EQ(x->handle, nullptr);
    toolfile_free(x);
}

TEST_F(ToolFile, VersionCheck) {
    t_handle h = sysmem_newhandle(4);
    t_toolfile *x = toolfile_fromhandle(h, 4);
    for (long version : {1L, 2L, 3L, 4L, 5L}) {
        EXPECT_EQ(toolfile_check(x, version), version == 2 || version == 3 ? 0 : 1) << version;
        EXPECT_EQ(x->version, version);
    }
    toolfile_free(x);
    sysmem_freehandle(h);
}

}  // namespace
