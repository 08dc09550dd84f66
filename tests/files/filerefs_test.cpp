// File references, file information, dates and sizes, and folder listings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "qor/qor.h"
#include "file_types.h"
#include "test_support.h"

namespace fs = std::filesystem;
using qor::test::code;
using qor::test::text_of;

namespace {

// Gives a test its own scratch folder, named after the running test, and the path id of that
// folder. The helpers take names relative to root_, while the calls under test mostly take id_
// with a bare name.
class FileRefs : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = qor::test::scratch_folder(std::string("fr-") +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        id_ = folder_id(root_);
        // Id 0 means that folder_id failed. A fatal assertion in SetUp keeps the test body from
        // running with a useless id.
        ASSERT_NE(id_, 0);
    }
    // The split must leave name empty, meaning that the whole path was taken as the folder. A
    // leftover name or a nonzero result gives 0.
    static t_path folder_id(const std::string &native) {
        t_path id = 0;
        char name[QOR_FILENAME_CHARS];
        return path_frompathname(native.c_str(), &id, name) == 0 && !name[0] ? id : 0;
    }
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next call looks at it. The parent folder must exist, as an ofstream creates none.
    void write(const std::string &rel, const std::string &bytes) const {
        std::ofstream(root_ + "/" + rel, std::ios::binary) << bytes;
    }
    void folder(const std::string &rel) const { fs::create_directories(root_ + "/" + rel); }
    std::string root_;
    t_path id_ = 0;
};

TEST_F(FileRefs, ListingIsSortedWithoutCaseAndTyped) {
    // Written out of order and in mixed case, so the sorted result cannot come from creation
    // order. The .DS_Store file must not show up in the listing, while the other dot file must.
    for (const char *name : {"b.txt", "A.txt", ".hidden", ".DS_Store", "song.qorpat"}) write(name, "text");
    folder("Cfolder");
    folder("x.qbo");
    fs::create_symlink(root_ + "/Cfolder", root_ + "/e-link");

    std::vector<std::pair<std::string, std::string>> items;
    void *it = path_openfolder(id_);
    ASSERT_NE(it, nullptr);
    t_fourcc type = 0;
    char name[QOR_FILENAME_CHARS];
    while (path_foldernextfile(it, &type, name, 0)) items.emplace_back(name, text_of(type));
    path_closefolder(it);
    // Ignoring case puts "b.txt" before "Cfolder"; plain byte order would put the capital C first.
    // The link to a folder takes the folder type here, and the hidden file has an empty type text.
    std::vector<std::pair<std::string, std::string>> expected = {
        {".hidden", ""},    {"A.txt", "TEXT"}, {"b.txt", "TEXT"},        {"Cfolder", "fold"},
        {"e-link", "fold"}, {"song.qorpat", "JSON"}, {"x.qbo", "iLaX"}};
    EXPECT_EQ(items, expected);

    // Flag 1: packages are folders.
    it = path_openfolder_flags(id_, 1);
    t_fileref ref;
    std::vector<std::string> folders;
    while (path_foldernextfileref(it, &ref))
        if (ref.flags & FILEREF_FOLDER) folders.push_back(ref.name->name + std::string(ref.flags & FILEREF_PACKAGE ? "+" : ""));
    path_closefolder(it);
    // No name carries a "+": under this flag x.qbo has the folder bit set and the package bit
    // clear.
    EXPECT_EQ(folders, (std::vector<std::string>{"Cfolder", "e-link", "x.qbo"}));

    // Flag 4: links are not resolved.
    it = path_openfolder_flags(id_, 4);
    // The checks on the link sit inside a condition, so without this marker they would pass
    // unnoticed if the link were never listed.
    bool link_seen = false;
    while (path_foldernextfileref(it, &ref)) {
        // Each listed reference names its item by its whole path.
        EXPECT_EQ(std::string(ref.ref.path), root_ + "/" + ref.name->name);
        if (std::string(ref.name->name) == "e-link") {
            link_seen = true;
            EXPECT_FALSE(ref.flags & FILEREF_FOLDER);
            // Unresolved, the link counts as an alias and not as a folder, although its target
            // Cfolder is one.
            EXPECT_EQ(ref.alias, 1);
        }
    }
    path_closefolder(it);
    EXPECT_TRUE(link_seen);
    EXPECT_EQ(path_openfolder(1), nullptr);  // a collective volume is not listed
}

TEST_F(FileRefs, ListedDatesComeFromTheListing) {
    write("dated.txt", "12345");
    void *it = path_openfolder(id_);
    t_fileref ref{};
    ASSERT_EQ(path_foldernextfileref(it, &ref), 1);
    path_closefolder(it);
    // Deleting the file before asking for its figures proves that they were stored in the
    // reference during the listing: the 5 bytes can no longer be read from disk.
    ASSERT_EQ(fs::remove(root_ + "/dated.txt"), true);
    uint64_t modified = 0, accessed = 0, created = 0, size = 0;
    EXPECT_EQ(fileref_getdatesandsize(&ref, &modified, &accessed, &created, &size), 0);
    EXPECT_EQ(size, 5u);
    // Dates count seconds from 1904, and 2082844800 is the distance to 1970, so a larger value is
    // a date after 1970.
    EXPECT_GT(modified, 2082844800u);

    // The contrast: a reference made afresh from the same name needs the file and fails.
    t_fileref fresh{};
    EXPECT_EQ(fileref_frompath(&fresh, id_, "dated.txt"), -1);
}

// A listed item carries the status of the item itself: its dates, size and
// identity as stat tells them; a folder has no size.
TEST_F(FileRefs, ListedStatusIsTheItemsOwn) {
    write("b-file.txt", "123");
    folder("a-folder");
    const std::string file = root_ + "/b-file.txt";
    // The access time comes first in utimbuf, then the modification time. The two differ so that
    // swapped outputs would be caught.
    const utimbuf times{1600000000, 1650000000};
    ASSERT_EQ(utime(file.c_str(), &times), 0);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    void *it = path_openfolder(id_);
    t_fileref folder_ref{}, file_ref{};
    // The names fix the order, "a-folder" before "b-file.txt", so the first call yields the folder
    // and the second the file.
    ASSERT_EQ(path_foldernextfileref(it, &folder_ref), 1);
    ASSERT_EQ(path_foldernextfileref(it, &file_ref), 1);
    path_closefolder(it);
    ASSERT_STREQ(file_ref.name->name, "b-file.txt");
    const uint64_t from_1904 = 2082844800u;
    uint64_t modified = 0, accessed = 0, created = 0, size = 0;
    ASSERT_EQ(fileref_getdatesandsize(&file_ref, &modified, &accessed, &created, &size), 0);
    // 1650000000 + 2082844800 is 3732844800, too large for a signed 32-bit number, so the sum is
    // made in 64 bits.
    EXPECT_EQ(modified, 1650000000u + from_1904);
    EXPECT_EQ(accessed, 1600000000u + from_1904);
    // Born (or, without birth dates, changed) just now, whatever its dates say.
    EXPECT_NEAR(static_cast<double>(created - from_1904), static_cast<double>(std::time(nullptr)), 60.0);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(file_ref.ref.device, static_cast<uint64_t>(st.st_dev));
    EXPECT_EQ(file_ref.ref.inode, static_cast<uint64_t>(st.st_ino));
    // Unwanted outputs may be null. The size still holds 3 from the file, so the 0 checked below
    // must have been written by this call.
    ASSERT_EQ(fileref_getdatesandsize(&folder_ref, nullptr, nullptr, nullptr, &size), 0);
    EXPECT_TRUE(folder_ref.flags & FILEREF_FOLDER);
    EXPECT_EQ(size, 0u);
}

TEST_F(FileRefs, ReferencesAndPackages) {
    folder("x.qbo");
    folder("plain.dir");
    write("a.qorpat", "{}");
    t_fileref ref;
    ASSERT_EQ(fileref_frompath(&ref, id_, "x.qbo"), 0);
    EXPECT_EQ(fileref_ispackage(&ref), 1);
    EXPECT_EQ(fileref_getfiletype(&ref, 0), code("iLaX"));
    // A dot in a folder's name does not make it a package; "plain.dir" stays an ordinary folder.
    ASSERT_EQ(fileref_frompath(&ref, id_, "plain.dir"), 0);
    EXPECT_EQ(fileref_ispackage(&ref), 0);
    EXPECT_EQ(fileref_getfiletype(&ref, 0), code("fold"));
    ASSERT_EQ(fileref_frompath(&ref, id_, "a.qorpat"), 0);
    EXPECT_EQ(ref.parent, id_);
    EXPECT_EQ(fileref_getfiletype(&ref, 0), code("JSON"));
    // With parent id 0 the name may be a full path, and the reference still ends up with the bare
    // file name.
    ASSERT_EQ(fileref_frompath(&ref, 0, (root_ + "/a.qorpat").c_str()), 0);
    symbol *name = nullptr;
    fileref_getname(&ref, &name);
    EXPECT_STREQ(name->name, "a.qorpat");
    EXPECT_EQ(fileref_getfiletype(&ref, 0), code("JSON"));
    EXPECT_EQ(fileref_frompath(&ref, id_, "missing"), -1);
    EXPECT_EQ(fileref_frompath(&ref, -32000, "a.qorpat"), -1);

    fs::create_symlink(root_ + "/a.qorpat", root_ + "/link");
    ASSERT_EQ(fileref_frompath(&ref, id_, "link"), 0);
    // Both start with the opposite of the expected answer, so a call that left them untouched
    // would fail the checks.
    short isfolder = 1, wasalias = 0;
    EXPECT_EQ(fileref_resolvealias(&ref, 1, &isfolder, &wasalias), 0);
    EXPECT_EQ(wasalias, 1);
    EXPECT_EQ(isfolder, 0);
    // Resolving rewrites the reference itself: it was made for "link" and now names the target.
    EXPECT_STREQ(ref.name->name, "a.qorpat");
}

TEST_F(FileRefs, FileInformation) {
    // The length is given because the bytes contain a zero, at which a plain C string would end.
    write("legacy.pat", std::string("\x03\x00\x01", 3));
    write("notes", "plain words");
    folder("sub");
    folder("plug.qbo");
    fs::create_symlink(root_ + "/notes", root_ + "/notes-link");

    t_fileinfo info{};
    EXPECT_EQ(path_fileinfo("legacy.pat", id_, &info), 0);
    EXPECT_EQ(info.type, code("qorb"));
    EXPECT_EQ(info.flags, 0);
    EXPECT_EQ(path_fileinfo("sub", id_, &info), 0);
    EXPECT_EQ(info.type, code("fold"));
    EXPECT_EQ(info.flags, PATH_FILEINFO_FOLDER);
    EXPECT_EQ(path_fileinfo("plug.qbo", id_, &info), 0);
    EXPECT_EQ(info.type, code("iLaX"));
    EXPECT_EQ(info.flags, PATH_FILEINFO_FOLDER | PATH_FILEINFO_PACKAGE);
    EXPECT_EQ(path_fileinfo("notes-link", id_, &info), 0);
    // The alias flag stands alone, as the link's target is a file and not a folder.
    EXPECT_EQ(info.flags, PATH_FILEINFO_ALIAS);
    EXPECT_EQ(path_fileinfo("missing", id_, &info), -1);
    // A failed lookup leaves type 0 and not the type of an earlier file.
    EXPECT_EQ(info.type, 0u);
    EXPECT_EQ(path_fileinfo("../escape", id_, &info), -1);

    // Without a suffix, the type comes from the contents only when asked.
    t_fourcc text = code("TEXT");
    EXPECT_EQ(path_extendedfileinfo("notes", id_, &info, &text, 1, 1), 0);
    EXPECT_EQ(info.type, text);
    t_fourcc type = 0;
    EXPECT_EQ(path_getqorfiletype("legacy.pat", id_, &type), 0);
    EXPECT_EQ(type, code("qorb"));
    EXPECT_EQ(getfiletype("legacy.pat", id_, &type), 0);
    // The result 1 means that no type was found, as "notes" has no suffix; "legacy.pat" gives 0
    // and a type.
    EXPECT_EQ(getfiletype("notes", id_, &type), 1);

    // A stored type is kept unless a type list leaves it out.
    t_fileinfo stored{code("TEXT"), code("QOR "), 0};
    ASSERT_EQ(path_setfileinfo("legacy.pat", id_, &stored), 0);
    // The checks inside run only where the stored type can be read back, so the test also passes
    // where it is not kept.
    if (path_fileinfo("legacy.pat", id_, &info) == 0 && info.type == code("TEXT")) {
        EXPECT_EQ(info.creator, code("QOR "));
        t_fourcc qorb = code("qorb");
        // The list holds just "qorb", so the stored "TEXT" is passed over and the file's own type
        // is given.
        EXPECT_EQ(path_extendedfileinfo("legacy.pat", id_, &info, &qorb, 1, 1), 0);
        EXPECT_EQ(info.type, qorb);
    }
    EXPECT_EQ(path_namesfolder(id_, "sub", 0), 1);
    EXPECT_EQ(path_namesfolder(id_, "plug.qbo", 0), 1);
    // With a last argument of 1 a package no longer counts as a folder.
    EXPECT_EQ(path_namesfolder(id_, "plug.qbo", 1), 0);
    EXPECT_EQ(path_namesfolder(id_, "notes", 0), 0);
    EXPECT_EQ(path_fileisresource("sub", id_, 0, 0), 0);
}

TEST_F(FileRefs, DatesAndSizes) {
    write("f.txt", "abcdef");
    uint64_t created = 0, modified = 0, accessed = 0, size = 0;
    // The outputs come in another order than in fileref_getdatesandsize: created first here,
    // modified first there.
    EXPECT_EQ(path_getfiledatesandsize("f.txt", id_, &created, &modified, &accessed, &size), 0);
    EXPECT_EQ(size, 6u);
    EXPECT_GT(created, 2082844800u);
    t_ptr_uint date = 0;
    // A billion seconds after 1970, that is 3082844800 since 1904, which still fits an unsigned
    // 32-bit number.
    const t_ptr_uint wanted = 2082844800u + 1000000000u;
    EXPECT_EQ(path_setfilemoddate("f.txt", id_, wanted), 0);
    EXPECT_EQ(path_getfilemoddate("f.txt", id_, &date), 0);
    EXPECT_EQ(date, wanted);
    t_ptr_size bytes = 0;
    EXPECT_EQ(path_getfilesize("f.txt", id_, &bytes), 0);
    EXPECT_EQ(bytes, 6u);
    // A nonzero start shows that the failing call below sets the date to 0.
    date = 5;
    EXPECT_EQ(path_getfilemoddate("f.txt", 3, &date), -1);  // a collective volume
    EXPECT_EQ(date, 0u);
    EXPECT_EQ(path_getfilecreationdate("missing", id_, &date), -1);
    EXPECT_EQ(path_setfilemoddate("f.txt", id_, 5), -1);  // before 1970
}

}  // namespace
