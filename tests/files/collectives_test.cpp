// Collectives: the container written and read back (layout, padding, fields
// in any order, damaged sizes), collectives as volumes that the file
// operations reach, extraction into the temporary folder with names that
// must stay inside it, the zip object refusing what is no archive or a damaged
// one, loading the patchers of a collective, references and
// the late free, external bundles, and merging into a project folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <fstream>
#include <string>
#include <vector>

#include "collective_bytes.h"
#include "collective_console.h"
#include "corpus_replay.h"
#include "file_size_limit.h"
#include "fuzz/collective_checks.h"
#include "file_types.h"
#include "folder_fixture.h"
#include "heap_bytes.h"
#include "probe_objects.h"
#include "project_standins.h"
#include "qor/qor.h"
#include "qor/qor_collectives.h"
#include "quiet_core_table.h"
#include "window_standins.h"

using namespace qor::test;
namespace b = qor::test::bytes;
namespace fs = std::filesystem;

namespace {


// The handle belongs to the caller, and each test here frees it with sysmem_freehandle once the
// data is handed on. An empty string gives a handle of size 0 and skips the copy, so nothing is
// written through its pointer.
t_handle handle_of(const std::string &bytes) {
    t_handle h = sysmem_newhandle(static_cast<long>(bytes.size()));
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// Shared ground for the tests that write a collective into a scratch folder and read it back. Most
// of them go through write_collective, open, contents and close. Tests that need a resource entry,
// an entry taken from a file or a failing write call the writer's functions directly.
class Collectives : public folder_test {
protected:
    // The base class comes first because it prepares the scratch folder that the helpers below use
    // as folder_.
    void SetUp() override {
        folder_test::SetUp();
        xpcoll_init();
    }
    // Tracing is switched off here so that a test which turned it on does not pass it to the next
    // one. The count catches a missing close, and also a test that an ASSERT ended before it
    // reached its close.
    void TearDown() override {
        xpcoll_setdebug(0);
        EXPECT_EQ(xpcoll_count(), 0) << "every collective of the test was closed";
    }
    // Writes a collective with the writer.
    void write_collective(const std::string &name, const std::vector<b::entry> &entries) {
        t_xpcoll *x = nullptr;
        // An ASSERT in a helper leaves the helper, not the test that called it. A test whose write
        // failed therefore runs on and fails again at its own open or read.
        ASSERT_EQ(xpcoll_beginwrite(name.c_str(), folder_, &x), 0);
        for (const b::entry &e : entries) {
            t_handle h = handle_of(e.data);
            // The four characters of the type are read as one big-endian number, the form the
            // writer takes. The two zeros are the resource type and id: an entry written with a
            // resource type is not found by name, so tests that want one call xpcoll_addhandle
            // themselves. EXPECT rather than ASSERT lets the handle be freed and the writer be
            // ended after a failure.
            EXPECT_NE(xpcoll_addhandle(x, h, e.name.c_str(), b::read_be32(e.type, 0), 0, 0, e.flags, e.date), nullptr);
            sysmem_freehandle(h);
        }
        ASSERT_EQ(xpcoll_endwrite(x), 0);
    }
    // Opens and holds the collective: an entry file opened and closed
    // would otherwise free a collective that nothing holds.
    t_xpcoll *open(const std::string &name, long load = 0) {
        // With load 0 the directory is read but no patcher is loaded. The result is null when the
        // header or the directory cannot be read, and then no reference is taken.
        t_xpcoll *x = xpcoll_open(name.c_str(), folder_, code("qb@c"), load, 0, nullptr);
        if (x) xpcoll_reference(x);
        return x;
    }
    // Lets go of it: freed, as nothing else holds it.
    static void close(t_xpcoll *x) {
        // Null is accepted, so a test may close whatever open gave it.
        if (x) xpcoll_dereference(x);
    }
    // A collective's volume is used wherever a path is expected. Its number is positive, counted
    // from 10, while a folder on disk such as the temporary one has a negative number.
    static t_path vol(t_xpcoll *x) { return xpcoll_getvol(reinterpret_cast<object *>(x)); }
    // The whole file of that name in the volume, or "<none>".
    static std::string contents(const char *name, t_path path) {
        t_filehandle f = nullptr;
        if (path_opensysfile(name, path, &f, 1) != 0 || !f) return "<none>";
        int64_t size = 0;
        sysfile_geteof(f, &size);
        std::string out(static_cast<size_t>(size), '\0');
        int64_t n = size;
        sysfile_read(f, &n, out.data());
        sysfile_close(f);
        return out;
    }

    // Declared before scope, which takes its address: the console is thus built first and
    // destroyed last, and the core table never points at a console that is gone.
    collective_console heard;
    core_table_scope scope{&heard};
};

// --- The container --------------------------------------------------------------------

TEST_F(Collectives, AnEmptyCollectiveIsAHeaderAndAnEmptyDirectory) {
    write_collective("empty.qbf", {});
    const std::string file = read_file(path("empty.qbf"));
    // 24 bytes are the 16 of the header chunk (tag, size, and an offset in two 32-bit halves) and
    // the 8 of a directory chunk without entries. A chunk's size counts its own 8 bytes of tag and
    // size, which is why the empty directory says 8 and not 0.
    ASSERT_EQ(file.size(), 24u);
    EXPECT_EQ(file.substr(0, 8), "qb@c" + b::be32(16));
    EXPECT_EQ(file.substr(8, 8), b::be32(0) + b::be32(16)) << "the directory's offset";
    EXPECT_EQ(file.substr(16), "dlst" + b::be32(8));
    // The name is built from the collective's name and the process id. A finished write must leave
    // no such part file beside the collective.
    EXPECT_FALSE(fs::exists(path(".empty.qbf." + std::to_string(getpid()) + ".part")));
}

// The test walks the raw bytes itself instead of opening the collective, so a mistake shared by
// the writer and the reader would still show.
TEST_F(Collectives, NamesArePaddedToAMultipleOfFourAndFieldsComeInTheirOrder) {
    write_collective("names.qbf", {{"a.txt", "x"}, {"abcd", "yz", "JSON", 0x11, 3000000000u}});
    const std::string file = read_file(path("names.qbf"));
    std::vector<uint32_t> fnam_sizes;
    std::vector<std::string> order;
    // The entries hold 1 and 2 bytes, so the directory starts at 16 + 3 = 19: entry data is
    // neither padded nor aligned.
    const size_t dir = 16 + 3;
    ASSERT_EQ(file.substr(dir, 4), "dlst");
    for (size_t at = dir + 8; at < file.size();) {
        ASSERT_EQ(file.substr(at, 4), "dire");
        // The size of a "dire" chunk includes its own header, so adding it to the chunk's start
        // gives the start of the next one. The fields inside are stepped over in the same way,
        // starting 8 bytes in.
        const size_t end = at + b::read_be32(file, at + 4);
        std::string fields;
        for (size_t f = at + 8; f < end; f += b::read_be32(file, f + 4)) {
            fields += file.substr(f, 4) + " ";
            if (file.substr(f, 4) == "fnam") fnam_sizes.push_back(b::read_be32(file, f + 4));
        }
        order.push_back(fields);
        at = end;
    }
    // "a.txt" with its closing zero takes 6 bytes and is padded to 8; with the 8 bytes of chunk
    // header that makes 16. "abcd" is already four long, but its zero makes it 5, so it needs
    // padding to 8 as well.
    EXPECT_EQ(fnam_sizes, (std::vector<uint32_t>{16, 16}));
    // Both entries carry the same seven fields, though only the second was given a type, flags and
    // a date.
    EXPECT_EQ(order, (std::vector<std::string>{"type fnam sz32 of32 vers flag mdat ",
                                                "type fnam sz32 of32 vers flag mdat "}));
}

TEST_F(Collectives, WrittenEntriesReadBackThroughTheVolume) {
    write("source.txt", "from a file");
    t_xpcoll *w = nullptr;
    ASSERT_EQ(xpcoll_beginwrite("back.qbf", folder_, &w), 0);
    t_handle h = handle_of("{\"patcher\": {}}");
    xpcoll_addhandle(w, h, "Main.qorpat", code("JSON"), 0, 0, 0x11, 3000000000u);
    // A resource type and an id make this a resource entry, in contrast to the zeros of the
    // entries around it.
    xpcoll_addhandle(w, h, "icon", code("PICT"), code("PICT"), 128, 0, 0);
    xpcoll_addhandle(w, h, "bundle.qbo", code("xcfm"), 0, 0, 0, 0);
    sysmem_freehandle(h);
    t_filehandle src = nullptr;
    ASSERT_EQ(path_opensysfile("source.txt", folder_, &src, 1), 0);
    // The data comes from an open file instead of a handle. The file stays the test's to close,
    // which it does before the collective is ended.
    EXPECT_NE(xpcoll_addfilehandle(w, "copied.txt", src, code("TEXT"), 0, 0x08), nullptr);
    sysfile_close(src);
    ASSERT_EQ(xpcoll_endwrite(w), 0);

    t_xpcoll *x = open("back.qbf");
    ASSERT_NE(x, nullptr);
    // The case differs from "Main.qorpat" as written, so this also covers the lookup without
    // regard to case.
    EXPECT_EQ(contents("main.QORPAT", vol(x)), "{\"patcher\": {}}");
    EXPECT_EQ(contents("copied.txt", vol(x)), "from a file");
    EXPECT_EQ(xpcoll_getentryflags(x, gensym("Main.qorpat")), 0x11);
    EXPECT_EQ(xpcoll_getentryflags(x, gensym("icon")), 0) << "a resource entry is never found by name";
    t_fourcc type = 0;
    ASSERT_EQ(xpcoll_gettype("bundle.qbo", vol(x), nullptr, 0, &type), 0);
    EXPECT_EQ(type, code("iLaF")) << "xcfm reads back as iLaF";
    close(x);
}

TEST_F(Collectives, FieldsInAnyOrderAndUnknownFieldsReadTheSameAndBytesAfterTheDirectoryAreIgnored) {
    const std::vector<b::entry> entries{{"one.txt", "first"}, {"two.txt", "second!"}};
    // The second entry's fields reversed, with a field of an unknown type between.
    const std::string reversed = b::int_field("mdat", 0) + b::int_field("flag", 0) + b::chunk("zzzz", "??") +
                                 b::int_field("of32", 16 + 5) + b::int_field("sz32", 7) +
                                 b::string_field("fnam", "two.txt") + b::int_field("type", code("TEXT"));
    // The reversed fields place the second entry at 16 + 5 = 21, behind the header and the 5 bytes
    // of "first", with the 7 bytes of "second!". The reader must go by each field's tag, step over
    // "zzzz" by its size and stop at the end the directory states, or the trailing bytes would be
    // taken for another entry.
    write("odd.qbf", b::collective(entries, {b::entry_fields(entries[0], 16), reversed}, "trailing bytes"));
    t_xpcoll *x = open("odd.qbf");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(contents("one.txt", vol(x)), "first");
    EXPECT_EQ(contents("two.txt", vol(x)), "second!");
    close(x);
}

TEST_F(Collectives, TheDebugTraceFollowsTheRead) {
    write_collective("traced.qbf", {{"t.txt", "x", "TEXT", 0x08}});
    // Tracing has to be on before the open, since that is when the directory is read.
    xpcoll_setdebug(1);
    t_xpcoll *x = open("traced.qbf");
    ASSERT_NE(x, nullptr);
    close(x);
    // 17 is the 16-byte header plus the single byte of "x". The entry's own offset in the lines
    // below is therefore 16.
    EXPECT_TRUE(heard.heard("(traced.qbf) reading directory: starts at offset 17"));
    for (const char *line : {"--- chunk type dire:", "  filetype: TEXT", "  filename: t.txt", "  size: 1",
                             "  offset: 16", "  item flags: 8", "  file mod date is zero", "-------"})
        EXPECT_TRUE(heard.heard(line)) << line;
    EXPECT_TRUE(heard.heard("---- end of directory for"));
    EXPECT_FALSE(heard.heard("  version:")) << "a zero version is not traced";
}

// Two kinds of damage are told apart. When the header or the directory as a whole cannot be used,
// the open fails with an error; when just a part inside the directory is wrong, that part is
// skipped and the collective still opens, without the entry.
TEST_F(Collectives, DamagedFilesFailWithAnErrorAndNothingIsReadPastTheirParts) {
    const b::entry one{"one.txt", "data"};
    const std::string head = "qb@c" + b::be32(16);
    // Each row damages one thing. Sub-chunks of size 0 and 4 are smaller than their own 8-byte
    // header, and a reader that trusted the 0 would never move on. Size 400 reaches beyond the
    // parent chunk. The name "one." fills its chunk and leaves no room for the closing zero.
    // Offset 0xFFFFFF00 with size 4 does not wrap in 32 bits but lies far past the end of the
    // file.
    struct {
        const char *what;
        std::string file;
        bool opens;  // the directory reads (damaged parts are skipped)
    } cases[] = {
        {"a directory offset past the end", head + b::be32(0) + b::be32(4096) + "dlst" + b::be32(8), false},
        {"a directory that is no dlst", head + b::be32(0) + b::be32(16) + "list" + b::be32(8), false},
        {"a directory larger than the file", head + b::be32(0) + b::be32(16) + "dlst" + b::be32(0x7FFFFFF0), false},
        {"a header chunk too short", "qb@c" + b::be32(12) + b::be32(16), false},
        {"a file that ends in the header", "qb@c", false},
        {"a sub-chunk of size 0", b::collective({one}, {b::int_field("type", code("TEXT")) + "fnam" + b::be32(0)}), true},
        {"a sub-chunk of size 4", b::collective({one}, {"fnam" + b::be32(4) + "xxxxxxxx"}), true},
        {"a sub-chunk past its parent", b::collective({one}, {"fnam" + b::be32(400) + "one.txt"}), true},
        {"a name without its zero", b::collective({one}, {b::chunk("fnam", "one.")}), true},
        {"an entry past the end", b::collective({one}, {b::string_field("fnam", "one.txt") + b::int_field("sz32", 4) +
                                                        b::int_field("of32", 0xFFFFFF00)}),
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write("damaged.qbf", c.file);
        t_xpcoll *x = open("damaged.qbf");
        // Compared with the row's own expectation, so a file that opens although it should fail is
        // caught as well as the reverse.
        EXPECT_EQ(x != nullptr, c.opens);
        if (!x) {
            EXPECT_TRUE(heard.heard("damaged.qbf: error -1 making directory"));
            continue;
        }
        // The volume exists but has no usable entry of that name, so the lookup must answer
        // nothing instead of bytes from elsewhere in the file.
        EXPECT_EQ(contents("one.txt", vol(x)), "<none>") << "the damaged entry gives nothing";
        close(x);
    }
}

TEST_F(Collectives, AFailedWriteLeavesNoFileAndAnErrorAndMoreThan4GiBIsRefused) {
    write("big.bin", "");
    // 0x100000000 is 4 GiB, one more than a 32-bit size field can hold. Extending an empty file
    // with truncate gives it that length without writing the bytes, so the test stays quick and
    // takes hardly any disk space.
    ASSERT_EQ(truncate(path("big.bin").c_str(), 0x100000000ll), 0);  // sparse
    t_xpcoll *x = nullptr;
    ASSERT_EQ(xpcoll_beginwrite("toolarge.qbf", folder_, &x), 0);
    t_filehandle src = nullptr;
    ASSERT_EQ(path_opensysfile("big.bin", folder_, &src, 1), 0);
    EXPECT_EQ(xpcoll_addfilehandle(x, "big.bin", src, code("TEXT"), 0, 0), nullptr);
    sysfile_close(src);
    // The refusal came from xpcoll_addfilehandle, yet the end of the write must report it too: the
    // writer keeps its failure, and a caller that checks nothing but the last call still learns of
    // it.
    EXPECT_NE(xpcoll_endwrite(x), 0);
    EXPECT_TRUE(heard.heard("toolarge.qbf: a collective holds at most 4 GiB"));
    EXPECT_FALSE(fs::exists(path("toolarge.qbf")));

    // A write failing half way: the file-size limit cuts the entry's data.
    write_collective("kept.qbf", {{"old.txt", "the old collective"}});
    const std::string before = read_file(path("kept.qbf"));
    long err = 0;
    {
        // The limit lasts for this block only. It is lifted before the checks below read files
        // back. 10000 bytes of data cannot fit under 4096, so the write breaks off inside the
        // entry.
        file_size_limit limit(4096);
        ASSERT_TRUE(limit.ok());
        ASSERT_EQ(xpcoll_beginwrite("kept.qbf", folder_, &x), 0);
        t_handle h = handle_of(std::string(10000, 'x'));
        EXPECT_EQ(xpcoll_addhandle(x, h, "large.txt", code("TEXT"), 0, 0, 0, 0), nullptr);
        sysmem_freehandle(h);
        // The result is kept in a variable declared outside the block, so that it can be checked
        // once the limit is gone.
        err = xpcoll_endwrite(x);
    }
    EXPECT_NE(err, 0);
    EXPECT_TRUE(heard.heard("kept.qbf: error"));
    // The old file can survive only if the new one is written somewhere else and takes the name
    // after everything has succeeded.
    EXPECT_EQ(read_file(path("kept.qbf")), before) << "the collective of that name is untouched";
    // Looks at the whole scratch folder, so a part file left by either of the two failed writes
    // would be found.
    for (const auto &item : fs::directory_iterator(root_))
        EXPECT_EQ(item.path().filename().string().find(".part"), std::string::npos) << item.path();
}

TEST_F(Collectives, TheTemporaryRootIsTestedWithAProbeThatDoesNotStay) {
    char unused[QOR_PATH_CHARS], native[QOR_PATH_CHARS];
    t_path temp = 0;
    // Only the folder is wanted here; the file name that comes with it is ignored.
    ASSERT_EQ(path_tempfilename("tmp", unused, &temp), 0);
    ASSERT_EQ(path_toabsolutesystempath(temp, "qbt", native), 0);
    const std::string probe = std::string(native) + "/oobo";
    // The fixture's SetUp has already run xpcoll_init once, so its probe must be gone by now.
    EXPECT_FALSE(fs::exists(probe));
    // The stream is a temporary and closes at the end of the statement, so the leftover file is
    // complete on disk before the next call. xpcoll_init must cope with a probe that already
    // exists and remove it.
    std::ofstream(probe) << '\0';  // left by a run that ended before removing it
    xpcoll_init();
    // The second call finds no leftover and must behave the same: no probe stays, the folder
    // remains, and nothing is said on the console.
    xpcoll_init();
    EXPECT_FALSE(fs::exists(probe));
    EXPECT_TRUE(fs::is_directory(native));
    // front() is evaluated only when the check fails, that is when there is at least one line, so
    // it never runs on an empty list.
    EXPECT_TRUE(heard.lines().empty()) << heard.lines().front();
}

// --- Volumes and names ----------------------------------------------------------------

TEST_F(Collectives, VolumesAreNumberedFromTenAndNamesAreFoundWithoutRegardToCase) {
    write_collective("first.qbf", {{"patch.QORPAT", "{}", "JSON"}});
    t_xpcoll *first = nullptr;
    {
        t_xpcoll *w = nullptr;
        // Written by hand because write_collective cannot make a resource entry.
        ASSERT_EQ(xpcoll_beginwrite("second.qbf", folder_, &w), 0);
        t_handle h = handle_of("resource");
        xpcoll_addhandle(w, h, "hidden.txt", code("TEXT"), code("STR "), 7, 0, 0);
        sysmem_freehandle(h);
        ASSERT_EQ(xpcoll_endwrite(w), 0);
    }
    first = open("first.qbf");
    t_xpcoll *second = open("second.qbf");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The numbers follow the order of opening and start at 10 because no other collective is open,
    // which the fixture checks at the end of each test.
    EXPECT_EQ(vol(first), 10);
    EXPECT_EQ(vol(second), 11);
    EXPECT_EQ(xpcoll_fromvolid(11), reinterpret_cast<object *>(second));
    char name[QOR_PATH_CHARS];
    ASSERT_EQ(xpcoll_voltoname(10, name), 0);
    EXPECT_STREQ(name, "first.qbf");

    t_path found = 0;
    t_fourcc type = 0;
    // Volume 0 searches the open collectives instead of a single one. A null type list with count
    // 0 accepts any type.
    EXPECT_EQ(xpcoll_filesearch("Patch.qorpat", 0, &found, &type, nullptr, 0, nullptr), 0);
    EXPECT_EQ(found, 10);
    EXPECT_EQ(type, code("JSON"));
    const t_fourcc text = code("TEXT");
    // The entry exists but is JSON, and the list of one type asks for TEXT. A failed search is
    // negative here, while a positive answer marks a low-priority entry.
    EXPECT_LT(xpcoll_filesearch("Patch.qorpat", 10, &found, &type, &text, 1, nullptr), 0) << "not of a wanted type";
    EXPECT_EQ(contents("Patch.qorpat", 10), "{}");
    // A resource entry is never found by name, though its name matches.
    EXPECT_LT(xpcoll_filesearch("hidden.txt", 11, &found, &type, nullptr, 0, nullptr), 0);
    EXPECT_EQ(contents("hidden.txt", 11), "<none>");
    EXPECT_EQ(xpcoll_getnamedentry(reinterpret_cast<object *>(second), gensym("hidden.txt")), nullptr);
    close(first);
    close(second);
    // Once its collective is freed, the number must lead to nothing and not to the old pointer.
    EXPECT_EQ(xpcoll_fromvolid(10), nullptr);
}

TEST_F(Collectives, AnExtractedFileWinsOverItsEntryAndUnsafeNamesStayInside) {
    // Flag 0x08 marks entries that are extracted to disk. One name is plain, one climbs out with
    // "..", one is an absolute path and one holds a byte that cannot occur in UTF-8; only the
    // first may become a file.
    write_collective("extract.qbf", {{"notes.txt", "extracted", "TEXT", 0x08},
                                     {"../escape.txt", "outside", "TEXT", 0x08},
                                     {"/tmp/absolute-collective-test.txt", "outside", "TEXT", 0x08},
                                     {"not\xffutf8.txt", "misread", "TEXT", 0x08}});
    t_xpcoll *x = open("extract.qbf");
    ASSERT_NE(x, nullptr);
    // The temporary folder belongs to this one collective. It is removed when the collective is
    // freed.
    const t_path temp = xpcoll_gettemppath_forinstance(reinterpret_cast<object *>(x));
    ASSERT_LT(temp, 0) << "a folder on disk";
    char native[QOR_PATH_CHARS];
    ASSERT_EQ(path_toabsolutesystempath(temp, "notes.txt", native), 0);
    EXPECT_EQ(read_file(native), "extracted");
    // The temporary copy wins: edited on disk, the search and the opener answer it.
    std::ofstream(native, std::ios::trunc) << "edited";
    t_path found = 0;
    t_fourcc type = 0;
    // The answer is the folder's path and not the volume's, even though the search was limited to
    // the volume and the name differs in case.
    ASSERT_EQ(xpcoll_filesearch("NOTES.txt", vol(x), &found, &type, nullptr, 0, nullptr), 0);
    EXPECT_EQ(found, temp);
    EXPECT_EQ(contents("notes.txt", vol(x)), "edited");
    EXPECT_TRUE(heard.heard("'../escape.txt' refused: the name leads outside its folder"));
    EXPECT_TRUE(heard.heard("'/tmp/absolute-collective-test.txt' refused"));
    EXPECT_TRUE(heard.heard("utf8.txt' refused")) << "a name that is not UTF-8";
    // The parent of the extracted file is the temporary folder, and the parent of that is where
    // "../escape.txt" would have landed.
    EXPECT_FALSE(fs::exists(fs::path(native).parent_path().parent_path() / "escape.txt"));
    EXPECT_FALSE(fs::exists("/tmp/absolute-collective-test.txt"));
    // Worked out before the close, because afterwards the collective can no longer be asked.
    const std::string tempfolder = fs::path(native).parent_path().string();
    close(x);
    EXPECT_FALSE(fs::exists(tempfolder)) << "the temporary folder goes with the collective";
}

// The patcher a collective load would be building: a "vol" and a "filename".
struct loading_patcher {
    // The object must stay the first member: object_alloc returns the start of the struct, and the
    // tests pass the same address on as an object.
    object ob;
    t_atom_long vol;
    symbol *filename;
};

// The class is made and registered once, by the static's initializer, and later calls return the
// same pointer. The attributes read straight from the struct by offset, so the hook can ask for
// "vol" and "filename" as it would ask a real patcher.
qorclass *loading_patcher_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test.loadingpatcher", nullptr, nullptr, sizeof(loading_patcher), nullptr, 0);
        class_addattr(k, attr_offset_new("vol", gensym("long"), 0, nullptr, nullptr, offsetof(loading_patcher, vol)));
        class_addattr(k, attr_offset_new("filename", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(loading_patcher, filename)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// The hook answers 0 when it found the file in the collective and 1 when it leaves the search to
// others. It knows which collective to look in from the patcher in the current event context, so
// the test sets that context by hand instead of loading a real patcher.
TEST_F(Collectives, TheLoadHookLeavesLowPriorityEntriesToTheSearchPath) {
    // Flag 0x20 makes low.qorpat a low-priority entry; inside.qorpat has no such flag and must be
    // answered.
    write_collective("hook.qbf", {{"inside.qorpat", "{}", "JSON"}, {"low.qorpat", "{}", "JSON", 0x20}});
    t_xpcoll *x = open("hook.qbf");
    ASSERT_NE(x, nullptr);
    auto *p = static_cast<loading_patcher *>(object_alloc(loading_patcher_class()));
    p->vol = vol(x);
    p->filename = gensym("top.qorpat");
    const t_fourcc json = code("JSON");
    char name[QOR_PATH_CHARS];
    t_path found = 0;
    t_fourcc type = 0;
    // The name is copied anew for each call because the hook may write to it, as it does below
    // when it adds an extension. strcpy returns its target, so the copy can stand in the argument
    // list.
    EXPECT_EQ(event_locatefile_collectiveload(std::strcpy(name, "inside.qorpat"), &found, &type, nullptr, 0), 1)
        << "no load: no answer";
    eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, EVENTCONTEXT_VARIANT_CONSTRUCTION, 0, p);
    EXPECT_EQ(event_locatefile_collectiveload(std::strcpy(name, "inside.qorpat"), &found, &type, nullptr, 0), 0);
    EXPECT_EQ(found, vol(x));
    EXPECT_EQ(event_locatefile_collectiveload(std::strcpy(name, "inside"), &found, &type, &json, 1), 0);
    EXPECT_STREQ(name, "inside.qorpat") << "the extension found is added";
    // The entry is in the volume but is left to the search path, first under its full name and
    // then without the extension.
    EXPECT_EQ(event_locatefile_collectiveload(std::strcpy(name, "low.qorpat"), &found, &type, nullptr, 0), 1);
    EXPECT_EQ(event_locatefile_collectiveload(std::strcpy(name, "low"), &found, &type, &json, 1), 1);
    eventcontext_end();
    char low = 0;
    // The plain search does find the entry. It answers 1 instead of 0 and sets the flag, so a
    // caller can prefer a file from elsewhere and still knows the volume to fall back on.
    EXPECT_EQ(xpcoll_filesearch("low.qorpat", 0, &found, &type, nullptr, 0, &low), 1);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(found, vol(x));
    // A patcher without a volume is made outside collectives; while a
    // collective loads it is a wrong trigger.
    p->vol = 0;
    eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, EVENTCONTEXT_VARIANT_CONSTRUCTION, 0, p);
    EXPECT_EQ(event_locatefile_collectiveload(std::strcpy(name, "inside.qorpat"), &found, &type, nullptr, 0), 1);
    // Up to here no collective has been loading, so a patcher without a volume is ordinary and
    // nothing may be said about it.
    EXPECT_TRUE(heard.lines().empty());
    // Used as the client callback, so it runs from within xpcoll_load. That is the moment at which
    // a question from a patcher without a volume counts as a wrong trigger. The loaded patcher is
    // handed to the client, which therefore frees it.
    struct volfree_loader {
        static void loaded(object *p, t_xpcoll *, object *made) {
            char n[QOR_PATH_CHARS];
            t_path f = 0;
            t_fourcc t = 0;
            event_locatefile_collectiveload(std::strcpy(n, "inside.qorpat"), &f, &t, nullptr, 0);
            if (made) object_free(made);
            (void)p;
        }
    };
    write_collective("trigger.qbf", {{"top.qorpat", R"({"patcher": {}})", "JSON", 0x11}});
    t_xpcoll *loading = open("trigger.qbf");
    ASSERT_NE(loading, nullptr);
    xpcoll_setclientcallback(loading, &p->ob, as_method(volfree_loader::loaded));
    // The context begun above, with its patcher of volume 0, is still current during this load,
    // and the callback's question is judged against it.
    xpcoll_load(loading, 0, nullptr);
    eventcontext_end();
    EXPECT_TRUE(heard.heard("bad trigger of collective load for patcher top.qorpat"));
    close(loading);
    // Freed after the context has ended, so the context never refers to a patcher that is gone.
    object_free(p);
    close(x);
}

// --- Loading and references -----------------------------------------------------------

const char *const kMain = R"({"patcher": {"boxes": [{"box": {"qorclass": "newobj", "id": "obj-1", "text": "cabs"}}]}})";
// The smallest patcher the tests load: no boxes and no lines. It serves as the abstraction here
// and as the main patcher in the next test.
const char *const kAbstraction = R"({"patcher": {"boxes": [], "lines": []}})";

// A plain struct, not an object. It is passed as the client pointer under a cast, and
// record_loaded takes it back as what it is.
struct loaded_record {
    std::vector<object *> made;
};

void record_loaded(loaded_record *r, t_xpcoll *, object *made) { r->made.push_back(made); }

TEST_F(Collectives, OpeningLoadsTheMainPatcherWhoseAbstractionsAreFoundInside) {
    // The entry with flags 0x11 is the one that gets loaded. The other has no flags and comes in
    // only because the box with the text "cabs" asks for it.
    write_collective("load.qbf", {{"top.qorpat", kMain, "JSON", 0x11}, {"cabs.qorpat", kAbstraction, "JSON"}});
    loaded_record record;
    t_xpcoll *x = open("load.qbf");
    ASSERT_NE(x, nullptr);
    xpcoll_setclientcallback(x, reinterpret_cast<object *>(&record), as_method(record_loaded));
    xpcoll_load(x, 0, nullptr);
    // The callback must come once, for the main patcher; the abstraction inside it is not
    // announced separately.
    ASSERT_EQ(record.made.size(), 1u);
    object *top = record.made[0];
    ASSERT_NE(top, nullptr);
    object *box = jpatcher_get_firstobject(top);
    ASSERT_NE(box, nullptr);
    // The box exists whether or not its text could be resolved, so the class of the object inside
    // is what shows that "cabs" led to cabs.qorpat.
    object *inner = jbox_get_object(box);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(object_classname(inner), gensym("jpatcher")) << "the abstraction came from the collective";
    EXPECT_FALSE(heard.heard("No such object"));
    // The client received the patcher and has to free it. This comes before the close, so the
    // collective outlives what was loaded from it.
    object_free(top);
    close(x);
}

TEST_F(Collectives, ALoadedPatcherHoldsItsCollectiveUntilItIsFreed) {
    write_collective("held.qbf", {{"top.qorpat", kAbstraction, "JSON", 0x11}});
    // The fixture's open is bypassed on purpose: it would take a reference of its own, and then
    // the patcher would not be the last holder. Load 1 makes the open load the main patcher as
    // well.
    t_xpcoll *x = xpcoll_open("held.qbf", folder_, code("qb@c"), 1, 0, nullptr);
    ASSERT_NE(x, nullptr);
    // Kept because x must not be used after the patcher is freed; from then on only the number can
    // be asked about.
    const t_path v = vol(x);
    // Loaded without a client: the patcher got "frontcoll" and holds the collective.
    ASSERT_EQ(xpcoll_fromvolid(v), reinterpret_cast<object *>(x));
    object *patcher = loader_findtoplevelwindow("top.qorpat", v);
    ASSERT_NE(patcher, nullptr);
    EXPECT_EQ(object_attr_getobj(patcher, gensym("collective")), reinterpret_cast<object *>(x));
    // An entry file opened and closed meanwhile leaves it open.
    t_filehandle f = nullptr;
    ASSERT_EQ(path_opensysfile("top.qorpat", v, &f, 1), 0);
    // Closing drops the reference the open took. The patcher's reference remains, so the count
    // does not reach zero here.
    sysfile_close(f);
    EXPECT_NE(xpcoll_fromvolid(v), nullptr);
    object_free(patcher);
    EXPECT_EQ(xpcoll_fromvolid(v), nullptr) << "freed with its last holder";
}

TEST_F(Collectives, OneMadeFromMemoryIsFreedAMinuteAfterItsLastReference) {
    t_handle h = handle_of("from memory");
    t_xpcoll *x = xpcoll_fromnameddata(h, 1, "memo.txt");
    // The handle is freed before the data is read back, so the collective cannot depend on the
    // caller's handle staying alive.
    sysmem_freehandle(h);
    ASSERT_NE(x, nullptr);
    // Without a handle the call only looks up an existing collective, here under a name in
    // different case.
    EXPECT_EQ(xpcoll_fromnameddata(nullptr, 0, "MEMO.txt"), x) << "found by the name it holds";
    const t_path v = vol(x);
    // A scheduler driven by hand lets the test step through the minute without waiting. It is
    // stored in the collective with OWNFLAG_KEEP, which leaves its freeing to the test's last
    // line.
    void *s = scheduler_new(nullptr, nullptr, nullptr);
    scheduler_is_run_by_pluginterface(s);
    // The collective's clock runs on this scheduler.
    object_obex_storeflags(reinterpret_cast<object *>(x), gensym("#S"), static_cast<object *>(s), OWNFLAG_KEEP);
    EXPECT_EQ(contents("memo.txt", v), "from memory");  // a reference taken and dropped
    // The clock was started at time 0 by the read above and is due at 60000 ms; 59990 is just
    // short of it.
    scheduler_run(s, 59990);
    // Serves work that was posted rather than done at once, so the check that follows sees the
    // settled state.
    serve_posts();
    EXPECT_EQ(xpcoll_fromvolid(v), reinterpret_cast<object *>(x)) << "still there before the minute is up";
    // A new reference stops the clock; its release starts it again.
    xpcoll_reference(x);
    // 70000 is past the first deadline of 60000. The collective lives on because the new reference
    // stopped that clock.
    scheduler_run(s, 70000);
    serve_posts();
    EXPECT_NE(xpcoll_fromvolid(v), nullptr);
    // Released at 70000, so the new deadline is 130000. The two runs below stop 10 ms before it
    // and 10 ms after it.
    xpcoll_dereference(x);
    scheduler_run(s, 129990);
    serve_posts();
    EXPECT_NE(xpcoll_fromvolid(v), nullptr);
    scheduler_run(s, 130010);
    serve_posts();
    EXPECT_EQ(xpcoll_fromvolid(v), nullptr);
    object_free(s);
}

// --- External bundles -----------------------------------------------------------------

TEST_F(Collectives, ABundleIsWrittenInItsLinuxFormAndLoadsOnlyWhenTheUserAgrees) {
    // The bundle's parts are separate entries whose names begin with the bundle's name. The last
    // one climbs two levels: from Resources through thing.qbo into the output folder itself.
    write_collective("bundle.qbf", {{"thing.qbo", "", "iLaX"},
                                    {"thing/executable", "ELF-ish"},
                                    {"thing/plist", "{\"name\": \"thing\"}"},
                                    {"thing/resfile/help.txt", "help"},
                                    {"thing/resfile/../../escape.txt", "outside"}});
    t_xpcoll *x = open("bundle.qbf");
    ASSERT_NE(x, nullptr);
    const std::string out = scratch_folder("bundle-out");
    char unused[QOR_PATH_CHARS];
    t_path folder = 0;
    ASSERT_EQ(path_frompathname(out.c_str(), &folder, unused), 0);
    // The result reports the refused entry, but the other parts are still written, as the three
    // reads below show.
    EXPECT_NE(xpcoll_writemachoextern(x, "thing.qbo", folder, 0), 0) << "a resource file that leads outside";
    EXPECT_EQ(read_file(out + "/thing.qbo/thing.so"), "ELF-ish");
    EXPECT_EQ(read_file(out + "/thing.qbo/Info.json"), "{\"name\": \"thing\"}");
    EXPECT_EQ(read_file(out + "/thing.qbo/Resources/help.txt"), "help");
    EXPECT_FALSE(fs::exists(out + "/escape.txt"));
    // Catches a writer that drops just one of the two steps upward and so stays inside the output
    // folder but leaves Resources.
    EXPECT_FALSE(fs::exists(out + "/thing.qbo/escape.txt"));

    standin_alerts dialog;
    // The answer is set before the first question, because xpcoll_extload asks during the call.
    dialog.answer = 0;  // the user says no
    EXPECT_EQ(xpcoll_extload("Thing.qbo", gensym("thing"), vol(x)), -1);
    // The refusal is remembered, also for the name in another case: the second call fails without
    // a second dialog.
    EXPECT_EQ(xpcoll_extload("thing.qbo", gensym("thing"), vol(x)), -1);
    EXPECT_EQ(dialog.shown.size(), 1u) << "asked once per collective";
    EXPECT_TRUE(heard.heard("bundle.qbf: external thing.qbo in the collective was not loaded"));
    close(x);
}

// --- Zipped folders -------------------------------------------------------------------

uint32_t crc32_of(const std::string &s) {
    // The CRC-32 that zip archives use, worked out bit by bit. It starts with all bits set and is
    // inverted at the end. In the inner loop, 0u - (c & 1u) is all ones when the lowest bit is set
    // and zero otherwise, so the constant is mixed in exactly when a one is shifted out.
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : s) {
        c ^= ch;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// The low byte comes first. The braces build a string of exactly two characters, so a zero byte is
// kept: 20 becomes 0x14 followed by 0x00.
std::string le16(uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }

// A zip archive of stored members.
std::string zip_of(const std::vector<std::pair<std::string, std::string>> &members) {
    // Both parts grow together, the local headers with their data in one string and the directory
    // records in the other. They are joined at the end, with an end record that gives the
    // directory's size and start.
    std::string local, central;
    for (const auto &[name, data] : members) {
        // Taken before the member is appended, so it points at the member's own local header. For
        // "a.txt" with 4 bytes it is 0, and for the next member 30 + 5 + 4 = 39.
        const uint32_t offset = static_cast<uint32_t>(local.size());
        // These fields are the same in the local header and in the directory record. Method 0
        // means stored, so the compressed size and the full size are equal.
        const std::string common = le16(20) + le16(0) + le16(0) + le16(0) + le16(0) + b::le32(crc32_of(data)) +
                                   b::le32(static_cast<uint32_t>(data.size())) +
                                   b::le32(static_cast<uint32_t>(data.size())) +
                                   le16(static_cast<uint16_t>(name.size())) + le16(0);
        local += b::le32(0x04034b50) + common + name + data;
        central += b::le32(0x02014b50) + le16(20) + common + le16(0) + le16(0) + le16(0) + b::le32(0) +
                   b::le32(offset) + name;
    }
    // Without members this leaves the end record alone: 22 bytes that form a valid empty archive.
    return local + central + b::le32(0x06054b50) + le16(0) + le16(0) + le16(static_cast<uint16_t>(members.size())) +
           le16(static_cast<uint16_t>(members.size())) + b::le32(static_cast<uint32_t>(central.size())) +
           b::le32(static_cast<uint32_t>(local.size())) + le16(0);
}

TEST_F(Collectives, ZippedFoldersAreUnpackedIntoTheTemporaryFolderAndAnArchiveLeadingOutsideIsRefused) {
    // Entries of type "fold" carry a whole archive as their data. The good and the bad one stand
    // in the same collective, so the test also shows that refusing one does not stop the other.
    write_collective("zips.qbf", {{"media/zipfolder", zip_of({{"media/a.txt", "in a"}, {"media/sub/b.txt", "in b"}}),
                                   "fold"},
                                  {"evil/zipfolder", zip_of({{"../../zip-escape.txt", "outside"}}), "fold"}});
    t_xpcoll *x = open("zips.qbf");
    ASSERT_NE(x, nullptr);
    const t_path v = vol(x);
    // The member was packed as media/a.txt but is asked for by its bare name; the temporary
    // folder's subfolders are part of the search.
    EXPECT_EQ(contents("a.txt", v), "in a");
    EXPECT_EQ(contents("b.txt", v), "in b") << "the temporary folder's subfolders are searched";
    const t_path temp = xpcoll_gettemppath_forinstance(reinterpret_cast<object *>(x));
    char native[QOR_PATH_CHARS];
    ASSERT_EQ(path_toabsolutesystempath(temp, "media", native), 0);
    EXPECT_FALSE(fs::exists(fs::path(native).parent_path().parent_path() / "zip-escape.txt"));
    EXPECT_TRUE(heard.heard("would be written outside the folder"));
    close(x);
}

// The zip object answers null when it unpacked the archive, else itself after
// saying why. A file that is no archive, or whose directory is damaged, is
// refused before anything is written.
TEST_F(Collectives, TheZipObjectRefusesAFileThatIsNoArchiveAndADamagedOne) {
    const std::string two = zip_of({{"a.txt", "in a"}, {"b.txt", "in b"}});
    // Finds the two directory records by their signature. The second search starts 4 bytes further
    // on so that it does not find the first record again.
    const size_t first = two.find("PK\x01\x02"), second = two.find("PK\x01\x02", first + 4);
    // The second member's directory record gone, the end record still counting two.
    std::string lost = two;
    // Removes everything from the second record up to the 22 bytes of the end record, which stays
    // and goes on counting two members.
    lost.erase(second, two.size() - 22 - second);
    // The first member's size in the directory says 100 bytes, its data holds 4.
    std::string short_data = two;
    // The full size stands 24 bytes into a directory record. Changing it there leaves the local
    // header, the compressed size and the data as they were.
    short_data.replace(first + 24, 4, b::le32(100));
    // "cut" loses its last 30 bytes, which is the whole 22-byte end record and the last 8 of the
    // directory, so nothing marks it as an archive any more. In "short" the directory can be read,
    // and the wrong size comes out during unpacking; that is why whole is false there.
    const struct {
        const char *name;
        std::string bytes;
        const char *said;  // null: unpacked
        bool whole;        // refused before anything was written
    } cases[] = {
        {"page", "<html><body>Not Found</body></html>", "not a zip archive", true},
        {"cut", two.substr(0, two.size() - 30), "not a zip archive", true},
        {"lost", lost, "the archive is damaged: 1 of its 2 members can be read", true},
        {"short", short_data, "member a.txt is damaged: 4 of its 100 bytes were unpacked", false},
        {"empty", zip_of({}), nullptr, false},
        {"whole", two, nullptr, false},
    };
    // One object serves all the rows, so a refused archive must not spoil the ones after it.
    object *z = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("qorzlib"), 0, nullptr));
    ASSERT_NE(z, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = path(std::string(c.name) + ".zip"), folder = path(c.name);
        // The temporary stream is closed at the end of the statement, so the archive is complete
        // on disk when unzip opens it.
        std::ofstream(archive, std::ios::binary) << c.bytes;
        const void *answer = object_method(z, gensym("unzip"), archive.c_str(), folder.c_str());
        if (!c.said) {
            EXPECT_EQ(answer, nullptr);
            // Holds for the empty archive too: the target folder is made even when there is
            // nothing to put in it.
            EXPECT_TRUE(fs::is_directory(folder));
            continue;
        }
        EXPECT_EQ(answer, z) << "a refused archive is no success";
        EXPECT_TRUE(heard.heard("unzip " + archive + ": " + c.said));
        if (c.whole) {
            EXPECT_FALSE(fs::exists(folder)) << "nothing unpacked";
        }
    }
    // Inside this test the stream b hides the namespace alias b from here on.
    std::ifstream b(path("whole/b.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(b), {}), "in b");
    object_free(z);
}

// A folder that already holds a link to elsewhere: a member on the link's
// way is refused before anything is written, and nothing out there is
// replaced or deleted.
TEST_F(Collectives, TheZipObjectWritesAndDeletesNothingThroughALinkInTheFolder) {
    const std::string outside = path("outside"), folder = path("linked");
    // The sub folder exists already, so ln/sub/new.txt could be created through the link without
    // making any folder first.
    fs::create_directories(outside + "/sub");
    std::ofstream(outside + "/victim.txt") << "kept";
    fs::create_directories(folder);
    fs::create_directory_symlink(outside, folder + "/ln");
    // Three ways through the link: replacing an existing file, adding a file to an existing
    // folder, and making a folder, which the trailing slash stands for.
    const struct {
        const char *member;
        const char *said;
    } cases[] = {
        {"ln/victim.txt", "would be written through the link ln"},
        {"ln/sub/new.txt", "would be written through the link ln"},
        {"ln/made/", "would be written through the link ln"},
    };
    object *z = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("qorzlib"), 0, nullptr));
    ASSERT_NE(z, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.member);
        const std::string archive = path("linked.zip");
        // The harmless first.txt stands ahead of the bad member. If it is missing afterwards, the
        // whole archive was checked before the first write.
        std::ofstream(archive, std::ios::binary | std::ios::trunc) << zip_of({{"first.txt", "x"}, {c.member, "new"}});
        EXPECT_EQ(object_method(z, gensym("unzip"), archive.c_str(), folder.c_str()), z);
        EXPECT_TRUE(heard.heard(std::string("member ") + c.member + " " + c.said));
        EXPECT_EQ(read_file(outside + "/victim.txt"), "kept");
        EXPECT_FALSE(fs::exists(outside + "/sub/new.txt"));
        EXPECT_FALSE(fs::exists(outside + "/made"));
        EXPECT_FALSE(fs::exists(folder + "/first.txt")) << "refused before anything was written";
    }
    // A link that is itself replaced by a member is no way out: the link goes.
    const std::string archive = path("over.zip");
    // Here the link is the member's own target and not a step on the way to it, so the member
    // takes its place. The victim's unchanged text shows that the write did not follow the link.
    std::ofstream(archive, std::ios::binary) << zip_of({{"ln", "plain"}});
    EXPECT_EQ(object_method(z, gensym("unzip"), archive.c_str(), folder.c_str()), nullptr);
    EXPECT_EQ(read_file(folder + "/ln"), "plain");
    EXPECT_EQ(read_file(outside + "/victim.txt"), "kept");
    object_free(z);
}

// --- Merging --------------------------------------------------------------------------

class CollectiveMerge : public Collectives {
protected:
    // The base SetUp has to run first, since the project folder is made inside its scratch folder.
    // The project folder is also made the default path, so the files that disk_file puts there can
    // be compared with the entries.
    void SetUp() override {
        Collectives::SetUp();
        project_folder = root_ + "/project";
        fs::create_directories(project_folder);
        char unused[QOR_PATH_CHARS];
        ASSERT_EQ(path_frompathname(project_folder.c_str(), &project_path, unused), 0);
        path_setdefault(project_path, 0);
    }
    // The project is freed before the base class counts the collectives still open, and the
    // console's pointer to it is cleared so that it does not outlast the project. Tests that made
    // no project leave it null.
    void TearDown() override {
        if (project) object_free(project);
        heard.project = nullptr;
        Collectives::TearDown();
    }
    // A file in the project folder with the given contents and date (1904-based).
    void disk_file(const std::string &name, const std::string &text, uint32_t date) {
        // The date is set after the temporary stream has closed, because writing would move it to
        // the present again.
        std::ofstream(project_folder + "/" + name, std::ios::binary | std::ios::trunc) << text;
        path_setfilemoddate(name.c_str(), project_path, date);
    }
    // Looks the entry up by name, so it gives null for a name the collective does not hold and for
    // a resource entry.
    t_xpcentry *entry(t_xpcoll *x, const char *name) {
        return static_cast<t_xpcentry *>(xpcoll_getnamedentry(reinterpret_cast<object *>(x), gensym(name)));
    }

    std::string project_folder;
    t_path project_path = 0;
    standin_project *project = nullptr;
};

// Larger than the greatest signed 32-bit number, 2147483647, so a date handled as signed anywhere
// on the way would compare wrongly.
constexpr uint32_t kDate = 3900000000u;  // a date in 2027

TEST_F(CollectiveMerge, TheCheckComparesDateAndSizeAndTheMergeWritesOrBacksUp) {
    // One entry for each outcome: the main patcher, an identical file, a file of equal date but
    // other size, one that is missing on disk, and one that differs in date and size.
    write_collective("merge.qbf", {{"main.qorpat", "{}", "JSON", 0x11, kDate},
                                   {"same.txt", "same", "TEXT", 0, kDate},
                                   {"changed.txt", "collective copy", "TEXT", 0, kDate},
                                   {"new.txt", "brand new", "TEXT", 0, kDate},
                                   {"kept.txt", "collective kept", "TEXT", 0, kDate}});
    disk_file("same.txt", "same", kDate);
    disk_file("changed.txt", "disk copy, longer", kDate);
    disk_file("kept.txt", "disk kept", kDate + 10);
    t_xpcoll *x = open("merge.qbf");
    ASSERT_NE(x, nullptr);
    // Compares each entry with its file on disk and gives it an action. In these tests 0 stands
    // for undecided, 1 for nothing to do, 2 for writing the entry and 3 for keeping the disk file.
    EXPECT_EQ(xpcoll_initmerge(x, 0), 0);
    EXPECT_EQ(xpcentry_mergeaction(entry(x, "main.qorpat")), 1) << "the main entry is left out";
    EXPECT_EQ(xpcentry_mergeaction(entry(x, "same.txt")), 1) << "same date and size";
    EXPECT_EQ(xpcentry_mergeaction(entry(x, "changed.txt")), 2);
    EXPECT_EQ(xpcentry_isconflict(entry(x, "changed.txt")), 1) << "a changed size is a conflict";
    EXPECT_EQ(xpcentry_mergeaction(entry(x, "new.txt")), 2);
    // The two are changed.txt and kept.txt; new.txt has no file on disk to conflict with. None
    // counts as unresolved, because the check has already chosen an action for both.
    EXPECT_EQ(xpcoll_numconflicts(x), 2);
    EXPECT_EQ(xpcoll_numunresolvedconflicts(x), 0);
    // Overrides the action chosen by the check, as a user would who prefers the file on disk.
    xpcentry_setmergeaction(entry(x, "kept.txt"), 3);
    EXPECT_EQ(xpcoll_nummergeactionusedisk(x), 1);

    ASSERT_EQ(xpcoll_merge(x, nullptr, folder_, "project", 0), 0);
    EXPECT_EQ(read_file(project_folder + "/changed.txt"), "collective copy");
    EXPECT_EQ(read_file(project_folder + "/new.txt"), "brand new");
    EXPECT_EQ(read_file(project_folder + "/kept.txt"), "disk kept");
    EXPECT_TRUE(heard.heard("file written to " + project_folder + "/new.txt"));
    EXPECT_TRUE(heard.heard("backing up file: kept.txt"));
    // Whichever side loses is saved: the collective's copy for kept.txt and the disk copy for
    // changed.txt. Both go into one dated folder for the whole merge.
    std::vector<std::string> discarded;
    for (const auto &d : fs::directory_iterator(project_folder + "/discarded")) {
        discarded.push_back(d.path().filename().string());
        EXPECT_EQ(read_file(d.path().string() + "/kept.txt"), "collective kept");
        EXPECT_EQ(read_file(d.path().string() + "/changed.txt"), "disk copy, longer") << "the disk copy is saved";
    }
    ASSERT_EQ(discarded.size(), 1u);
    // The name holds the time of the merge, so only its form can be checked. regex_match demands
    // that the whole name fits, not just a part of it.
    EXPECT_TRUE(std::regex_match(discarded[0], std::regex(R"(discarded_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d)")))
        << discarded[0];
    close(x);
}

TEST_F(CollectiveMerge, AMergeFolderOrEntryLeadingOutsideIsRefused) {
    write_collective("outside.qbf", {{"../../merge-escape.txt", "outside", "TEXT", 0, kDate}});
    t_xpcoll *x = open("outside.qbf");
    ASSERT_NE(x, nullptr);
    xpcoll_initmerge(x, 0);
    // The refusal is told on the console and not by the result, which is 0 here as well.
    EXPECT_EQ(xpcoll_merge(x, nullptr, folder_, "../elsewhere", 0), 0);
    EXPECT_TRUE(heard.heard("merge folder '../elsewhere' refused"));
    xpcoll_merge(x, nullptr, folder_, "project", 0);
    EXPECT_TRUE(heard.heard("merged file '../../merge-escape.txt' refused"));
    // Two levels up from the project folder is the parent of the scratch root, where the entry
    // would have landed.
    EXPECT_FALSE(fs::exists(fs::path(root_).parent_path() / "merge-escape.txt"));
    close(x);
}

TEST_F(CollectiveMerge, UnfreezingWithAnUnresolvedConflictChangesNoFile) {
    write_collective("device.qbf", {{"main.qorpat", "{}", "JSON", 0x11, kDate},
                                    {"conflict.txt", "collective", "TEXT", 0, kDate},
                                    {"fresh.txt", "fresh", "TEXT", 0, kDate}});
    disk_file("conflict.txt", "disk version", kDate);
    project = standin_project_new(project_path);
    t_xpcoll *x = open("device.qbf");
    ASSERT_NE(x, nullptr);
    xpcoll_initmerge(x, 0);
    // Has to follow xpcoll_initmerge, which assigns an action itself; 0 puts the entry back to
    // undecided.
    xpcentry_setmergeaction(entry(x, "conflict.txt"), 0);
    EXPECT_EQ(xpcoll_unfreezedevice(x, nullptr, reinterpret_cast<object *>(project)), -1);
    EXPECT_TRUE(heard.heard("has new unresolved conflicts and cannot be unfrozen"));
    EXPECT_EQ(read_file(project_folder + "/conflict.txt"), "disk version");
    // fresh.txt has no conflict of its own. Its absence shows that unresolved conflicts are looked
    // for before any file is written.
    EXPECT_FALSE(fs::exists(project_folder + "/fresh.txt"));

    // Resolved, the unfreeze writes into the project folder.
    xpcentry_setmergeaction(entry(x, "conflict.txt"), 2);
    // Put in place before the unfreeze so that any question it asked would be recorded, which the
    // last check needs.
    standin_alerts dialog;
    dialog.answer = 0;
    EXPECT_EQ(xpcoll_unfreezedevice(x, nullptr, reinterpret_cast<object *>(project)), 0);
    EXPECT_EQ(read_file(project_folder + "/fresh.txt"), "fresh");
    EXPECT_EQ(read_file(project_folder + "/conflict.txt"), "collective");
    EXPECT_TRUE(heard.heard("unfreeze complete"));
    // The project is told when unfreezing begins and again when it ends. The closing call must be
    // the last one, or the project would go on believing that it is being unfrozen.
    EXPECT_EQ(project->calls->front(), "setunfreezing|1");
    EXPECT_EQ(project->calls->back(), "setunfreezing|0");
    EXPECT_TRUE(dialog.shown.empty()) << "no development path: nothing asked";
    close(x);
}

// --- Reading again and again ----------------------------------------------------------

TEST_F(Collectives, ReadingOneCollectiveAThousandTimesKeepsNothing) {
    write_collective("again.qbf", {{"patch.qorpat", "{}", "JSON", 0x10}, {"notes.txt", "kept", "TEXT"}});
    // An ASSERT inside the lambda leaves that one round and not the test, so the loop would go on
    // after a failure.
    auto read = [&] {
        t_xpcoll *x = open("again.qbf");
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(contents("notes.txt", vol(x)), "kept");
        close(x);
    };
    // Symbols, classes and caches made on first use would otherwise count as growth; the figures
    // are taken only after these rounds.
    for (int i = 0; i < 20; ++i) read();  // what is made once, on first use, is made
    const long symbols = symtab_total();
    const std::size_t bytes = heap_bytes();
    for (int i = 0; i < 1000; ++i) read();
    // Exact equality is possible because each round uses the same names. The heap gets a margin
    // instead: 32 KiB over 1,000 rounds is about 32 bytes a round, so a larger block kept each
    // time is noticed.
    EXPECT_EQ(symtab_total(), symbols);
    // A kept symbol or path would add at least 1,000 times its size.
    EXPECT_LT(static_cast<long>(heap_bytes() - bytes), 32 * 1024);
}

// --- The fuzz corpora ------------------------------------------------------------------

TEST_F(Collectives, TheFuzzCorporaReadWithoutHarm) {
    // Each corpus goes through its own check. The fixture's TearDown adds one more: a collective
    // that a corpus file left open would show in the count.
    replay_corpus("collective", qor::fuzz::collective_check);
    replay_corpus("devicefile", qor::fuzz::device_check);
}

}  // namespace
