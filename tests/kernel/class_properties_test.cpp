// External bundles' information and properties, the version check of the
// externals shipped with the application, the fetch of reference information
// for new box classes in the editor, and the order of finder categories.
#include <dlfcn.h>
#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kernel/system/bundle_info.h"
#include "folder_fixture.h"
#include "kernel/model/finder_category.h"
#include "quiet_core_table.h"
#include "qor/qor.h"
#include "test_support.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using qor::test::console;
using qor::test::core_table_scope;

namespace {

using properties = std::vector<std::pair<std::string, std::string>>;

// The library this program runs with: a shared object of this machine.
std::string core_library() {
    // dladdr finds the loaded object that contains the address of gensym. The function returns an
    // empty string when there is none.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&gensym), &info) || !info.dli_fname) return {};
    // The path becomes the target of a link in another folder, where a relative one would lead
    // elsewhere, so it is made absolute.
    return fs::canonical(info.dli_fname).string();
}

// The first bytes of a 64-bit ELF shared object for another processor.
std::string foreign_elf() {
    // All other header fields stay zero. Class and byte order are the usual 64-bit little-endian
    // ones, which leaves the processor as the field chosen to differ.
    Elf64_Ehdr h{};
    std::memcpy(h.e_ident, ELFMAG, SELFMAG);
    h.e_ident[EI_CLASS] = ELFCLASS64;
    h.e_ident[EI_DATA] = ELFDATA2LSB;
    h.e_type = ET_DYN;
#if defined(__x86_64__)
    // Any processor but the one this test is built for will do: x86-64 builds name AArch64, and
    // all others name x86-64.
    h.e_machine = EM_AARCH64;
#else
    h.e_machine = EM_X86_64;
#endif
    // The header contains zero bytes, so its size is given and not found from the text.
    return std::string(reinterpret_cast<const char *>(&h), sizeof h);
}

// Selects what bundle() puts beside the information: nothing, a link to the library this program
// already runs with, or a bare header for another processor.
enum class library { none, native, foreign };

// Tests build bundles in the fixture's folder with bundle(), then call the kernel with the file
// name and folder_, or with the full path that bundle() returns.
class Bundles : public qor::test::folder_test {
protected:
    // Makes NAME.qbo with the information text (none when null) and its library.
    std::string bundle(const std::string &name, const char *info, library lib = library::none) {
        const std::string folder = path(name + ".qbo");
        fs::create_directories(folder);
        if (info) std::ofstream(folder + "/Info.json", std::ios::binary) << info;
        // The library carries the bundle's own name. Creating a link throws if one is already
        // there, so a bundle with a native library can be made once per folder.
        if (lib == library::native) fs::create_symlink(core_library(), folder + "/" + name + ".so");
        if (lib == library::foreign) std::ofstream(folder + "/" + name + ".so", std::ios::binary) << foreign_elf();
        return folder;
    }
    // Information for an external that is held to the application's version: it is the "yes" that
    // brings the comparison about. An empty version leaves out the whole member with its comma, so
    // the text stays valid JSON.
    static std::string shipped(const std::string &version) {
        std::string v = version.empty() ? "" : "\"version\": \"" + version + "\", ";
        return "{" + v + "\"YorvObjectProperties\": {\"yorvfactoryexternal\": \"yes\"}}";
    }
    // Goes through the lookup that remembers what it read. The result is a symbol, which tests
    // compare by pointer, or null when the key is absent.
    symbol *property(const std::string &file, const char *key) {
        return classfilename_getproperty_forfile(gensym(file.c_str()), folder_, gensym(key));
    }
};

// --- Reading the information -----------------------------------------------------------------

TEST_F(Bundles, InformationIsReadFromTheBundleFolder) {
    // has_properties tells an empty object, true, from one that is missing or not an object,
    // false. Properties keep the order of the file, and values that are not text are dropped
    // without an error. Broken JSON yields nothing at all, not even the version that came before
    // the break.
    struct row {
        const char *name;
        const char *info;  // null: no Info.json
        std::string version;
        properties props;
        bool has_properties;
        const char *error;  // part of the error posted, or null
    };
    // More than 1 MiB of digits, enough to be refused for its size. It is declared before the rows
    // because one of them keeps a pointer into it.
    const std::string big = "{\"version\": \"" + std::string(1024 * 1024 + 1, '9') + "\"}";
    const row rows[] = {
        {"whole",
         R"({"version": "9.1.2", "YorvObjectProperties": {"yorvfactoryexternal": "yes", "b": "two words", "a": "é"}})",
         "9.1.2",
         {{"yorvfactoryexternal", "yes"}, {"b", "two words"}, {"a", "é"}},
         true,
         nullptr},
        {"noinfo", nullptr, "", {}, false, nullptr},
        {"noprops", R"({"version": "1.0.0"})", "1.0.0", {}, false, nullptr},
        {"emptyprops", R"({"YorvObjectProperties": {}})", "", {}, true, nullptr},
        {"nontext", R"({"version": 912, "YorvObjectProperties": {"n": 1, "t": "yes", "d": {"x": "y"}, "l": ["z"]}})",
         "", {{"t", "yes"}}, true, nullptr},
        {"propsnotobject", R"({"YorvObjectProperties": "yes"})", "", {}, false, nullptr},
        {"broken", R"({"version": "9.1.2", "YorvObjectProperties": {)", "", {}, false, "bad bundle information"},
        {"array", R"(["9.1.2"])", "", {}, false, "not a JSON object"},
        {"huge", big.c_str(), "", {}, false, "larger than"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Receives the posts of this row alone. It is declared before the scope that refers to it,
        // and so is destroyed after it.
        console posts;
        core_table_scope scope(&posts);
        qor::kernel::bundle_info info;
        // Left over on purpose: rows without a version expect an empty one, so the read has to
        // clear what the structure held.
        info.version = "stale";
        // True means only that the folder opened. Rows with missing, broken or oversized
        // information return it too and differ in the contents and the post.
        ASSERT_TRUE(qor::kernel::bundle_info_read(bundle(r.name, r.info), info));
        EXPECT_EQ(info.version, r.version);
        EXPECT_EQ(info.properties, r.props);
        EXPECT_EQ(info.has_properties, r.has_properties);
        if (r.error) {
            // Fatal, because the checks after it index the first post.
            ASSERT_EQ(posts.posts().size(), 1u);
            EXPECT_EQ(posts.posts()[0].kind, POST_ERROR);
            EXPECT_THAT(posts.posts()[0].text, HasSubstr(r.error));
            EXPECT_THAT(posts.posts()[0].text, HasSubstr("Info.json"));
        } else {
            EXPECT_TRUE(posts.lines().empty());
        }
    }
}

TEST_F(Bundles, OnlyAFolderOpensAsABundle) {
    write("plain.qbo", "not a folder");
    qor::kernel::bundle_info info;
    EXPECT_FALSE(qor::kernel::bundle_info_read(path("plain.qbo"), info));
    EXPECT_FALSE(qor::kernel::bundle_info_read(path("missing.qbo"), info));
    EXPECT_FALSE(qor::kernel::bundle_info_read("", info));
    // A closing slash is accepted, and so is a bundle without any information.
    EXPECT_TRUE(qor::kernel::bundle_info_read(bundle("slash", nullptr) + "/", info));
}

// --- Properties ------------------------------------------------------------------------------

TEST_F(Bundles, PropertiesAreReadOncePerFileName) {
    const std::string folder = bundle("cached", R"({"YorvObjectProperties": {"colour": "red"}})");
    EXPECT_EQ(property("cached.qbo", "colour"), gensym("red"));
    EXPECT_EQ(property("cached.qbo", "size"), nullptr);
    // Changes the file behind the first answer. The next lookup must still return red, which shows
    // that the file is not read again.
    std::ofstream(folder + "/Info.json", std::ios::trunc) << R"({"YorvObjectProperties": {"colour": "blue"}})";
    EXPECT_EQ(property("cached.qbo", "colour"), gensym("red"));

    // A file that isn't there is remembered as having no properties.
    EXPECT_EQ(property("late.qbo", "colour"), nullptr);
    bundle("late", R"({"YorvObjectProperties": {"colour": "green"}})");
    // The bundle exists by now, but the earlier miss was remembered, so the answer stays null.
    EXPECT_EQ(property("late.qbo", "colour"), nullptr);
}

TEST_F(Bundles, LongKeysAndValuesAreCutWithoutSplittingACharacter) {
    // Longer than the 255 bytes that are kept, so the table must hold the entry under the
    // shortened key.
    const std::string key(300, 'k');
    // é takes bytes 510 and 511, counting from 0. A cut after 511 bytes would keep its first half,
    // so the whole character goes and 510 bytes remain.
    const std::string value = std::string(510, 'v') + "é" + "tail";  // é would straddle byte 511
    bundle("long", ("{\"YorvObjectProperties\": {\"" + key + "\": \"" + value + "\"}}").c_str());
    t_hashtab *table = hashtab_new(0);
    // Reads straight into a table of the test's own, which allows the shortened key to be looked
    // up there.
    ASSERT_EQ(classfilename_doreadproperties("long.qbo", folder_, table), 0);
    symbol *read = nullptr;
    EXPECT_EQ(hashtab_lookupsym(table, gensym(key.substr(0, 255).c_str()), &read), 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(read->name), std::string(510, 'v'));
    hashtab_chuck(table);
}

// A bundle that cannot be found, or a folder of 0, gives -1. A bundle without information is a
// successful read that adds nothing, so a caller can tell the two apart.
TEST_F(Bundles, ReadingNeedsAFolderAndABundle) {
    t_hashtab *table = hashtab_new(0);
    EXPECT_EQ(classfilename_doreadproperties("missing.qbo", folder_, table), -1);
    EXPECT_EQ(classfilename_doreadproperties("missing.qbo", 0, table), -1);
    bundle("bare", nullptr);
    EXPECT_EQ(classfilename_doreadproperties("bare.qbo", folder_, table), 0);
    EXPECT_EQ(hashtab_getsize(table), 0);
    hashtab_chuck(table);
}

TEST_F(Bundles, AClassFindsItsFileAlongTheSearchPath) {
    bundle("propclass", R"({"YorvObjectProperties": {"yorvexcludefromcollectives": "yes"}})");
    path_addpath(folder_, 0, 0);
    // The search path and this setting belong to the whole program, so the old value is kept and
    // both are put back at the end. The checks in between are not fatal, so a failed one does not
    // skip the restoring.
    const long slow = path_getslowbutcompletesearching();
    path_setslowbutcompletesearching(1);
    qorclass *c = class_new("propclass", nullptr, nullptr, sizeof(object), nullptr, 0);
    c->filename = gensym("propclass");  // as the loader records it: no suffix
    // No folder is given here: the file is found from the class's recorded name, and the next line
    // gets the same answer from that name alone.
    EXPECT_EQ(class_getproperty(c, gensym("yorvexcludefromcollectives")), gensym("yes"));
    EXPECT_EQ(classfilename_getproperty(gensym("propclass"), gensym("yorvexcludefromcollectives")), gensym("yes"));
    EXPECT_EQ(class_getproperty(nullptr, gensym("yorvexcludefromcollectives")), nullptr);
    path_setslowbutcompletesearching(slow);
    path_removepath(folder_);
    class_free(c);
}

// --- The version check -----------------------------------------------------------------------

TEST(Version, TheApplicationIsVersionNineOneTwo) {
    // Each part of the version takes one hexadecimal digit: 9, 1 and 2 make 0x912.
    EXPECT_EQ(qorversion(), 0x912);
    EXPECT_THAT(qor_version_text(), HasSubstr("Version 9.1.2 "));
}

TEST_F(Bundles, AShippedExternalMustHaveTheApplicationsVersion) {
    // The result is -1 for older, 0 for equal and 1 for newer. report decides only whether the two
    // lines are posted; the "quiet" row returns -1 all the same.
    struct row {
        const char *name;
        const char *version;
        long report;
        long result;
        std::vector<std::string> posts;
    };
    const std::string tail = ") than was shipped with Qor 9.1.2.";
    const std::string check = "Please verify your installation and your search paths.";
    // Missing parts count as zero, so "9.1" is 9.1.0 and no version is 0.0.0. Comparing part by
    // part matters for 9.0.18: adding it up in hexadecimal digits gives 0x900 + 0x12 = 0x912, the
    // same as 9.1.2, yet it must come out as older.
    const row rows[] = {
        {"same", "9.1.2", 1, 0, {}},
        {"older", "9.1.1", 1, -1, {"You are using an older version of 'Shown' (9.1.1" + tail, check}},
        {"newer", "9.2.0", 1, 1, {"You are using a newer version of 'Shown' (9.2.0" + tail, check}},
        {"none", "", 1, -1, {"You are using an older version of 'Shown' (0.0.0" + tail, check}},
        {"short", "9.1", 1, -1, {"You are using an older version of 'Shown' (9.1.0" + tail, check}},
        {"quiet", "9.1.1", 0, -1, {}},
        // Parts beyond one digit are compared as numbers: 9.1.18 is no 9.1.2.
        {"wide", "9.1.18", 1, 1, {"You are using a newer version of 'Shown' (9.1.18" + tail, check}},
        {"wideminor", "9.0.18", 0, -1, {}},
        {"text", "nine", 0, -1, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        bundle(r.name, shipped(r.version).c_str());
        console posts;
        core_table_scope scope(&posts);
        EXPECT_EQ(classfilename_verify_version((std::string(r.name) + ".qbo").c_str(), folder_, "Shown", r.report),
                  r.result);
        // Compares the complete list, so rows with no expected posts also fail on an unexpected
        // one.
        EXPECT_EQ(posts.lines(), r.posts);
        for (const console::post &p : posts.posts()) EXPECT_EQ(p.kind, POST_BUG) << p.text;
    }
}

TEST_F(Bundles, AnyOtherExternalMustHoldALibraryThisProgramCanLoad) {
    console posts;
    core_table_scope scope(&posts);
    // With "no" the version is not compared: 1.0.0 passes as long as the library loads.
    const char *other = R"({"version": "1.0.0", "YorvObjectProperties": {"yorvfactoryexternal": "no"}})";
    bundle("otherok", other, library::native);
    bundle("otherforeign", other, library::foreign);
    bundle("othernolib", nullptr);
    EXPECT_EQ(classfilename_verify_version("otherok.qbo", folder_, "otherok", 1), 0);
    EXPECT_EQ(classfilename_verify_version("otherforeign.qbo", folder_, "otherforeign", 1), -1);
    EXPECT_EQ(classfilename_verify_version("othernolib.qbo", folder_, "othernolib", 1), -1);
    // Nothing to check: no folder, or nothing there that opens as a bundle.
    EXPECT_EQ(classfilename_verify_version("otherforeign.qbo", 0, "otherforeign", 1), 0);
    EXPECT_EQ(classfilename_verify_version("absent.qbo", folder_, "absent", 1), 0);
    // Every call above asked for a report, yet the two refusals post nothing; the result is their
    // only sign.
    EXPECT_TRUE(posts.lines().empty());
}

// --- Reference information for new box classes -----------------------------------------------

constexpr const char *kChildMarker = "QOR_CLASS_PROPERTIES_CHILD";

// Records the classes the reference pages are asked about.
class reference_pages : public console {
public:
    // Notes the name and returns null, so the asker gets no information. A null class is noted as
    // an empty string.
    t_dictionary *object_refpage_get_class_info_fromclassname(symbol *classname) override {
        asked.push_back(classname ? classname->name : "");
        return nullptr;
    }
    std::vector<std::string> asked;
};

// Registers under "box", the kind the editor asks about. The class stays registered afterwards, so
// each call uses a name of its own.
qorclass *register_box_class(const char *name) {
    qorclass *c = class_new(name, nullptr, nullptr, sizeof(object), nullptr, 0);
    class_register(gensym("box"), c);
    return c;
}

TEST(ReferencePages, TheEditorAsksAboutEachNewBoxClassFromTheMainQueue) {
    // The test runs twice. The parent starts this same program again with the marker set and the
    // target changed to the editor; the marker sends that child into this branch.
    if (std::getenv(kChildMarker)) {  // the child, as the editor
        ASSERT_EQ(qor_core_is_qor_target_editor(), 1);
        reference_pages pages;
        core_table_scope scope(&pages);
        for (int i = 0; i < 20; ++i) sched_dequeue();  // the classes of start-up
        // Drops the names that start-up brought in, so that the exact list below holds the new
        // classes alone.
        pages.asked.clear();
        t_atom_long throttle = 0;
        // The former throttle comes back in the second argument and is restored once the classes
        // have been asked about.
        sched_setqueuethrottle(2, &throttle);
        for (const char *name : {"crl_a", "crl_b", "crl_c", "crl_d", "crl_e"}) register_box_class(name);
        // Registered under another kind than "box", so its name is not in the list expected below.
        qorclass *nobox = class_new("crl_nobox", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_register(gensym("nobox"), nobox);
        EXPECT_TRUE(pages.asked.empty());  // nothing before the queue runs
        // Stops when all five names are in, or after 20 passes, so a request that does not come
        // ends as a failed check and not as a hang.
        for (int i = 0; i < 20 && pages.asked.size() < 5; ++i) sched_dequeue();
        sched_setqueuethrottle(throttle, nullptr);
        EXPECT_THAT(pages.asked, ElementsAre("crl_a", "crl_b", "crl_c", "crl_d", "crl_e"));
        // A class made through an install record is asked about too.
        pages.asked.clear();
        t_messlist *legacy = nullptr;
        // Setup, new and install form one sequence and must run in this order. The loop after them
        // stops at the first pass that brings a name.
        c_setup(nullptr, gensym("crl_legacy"), 0, gensym("crl_legacy"));
        c_new(gensym("crl_legacy"), nullptr, sizeof(object), 0, 0);
        c_install(&legacy);
        for (int i = 0; i < 20 && pages.asked.empty(); ++i) sched_dequeue();
        EXPECT_THAT(pages.asked, ::testing::Contains("crl_legacy"));
        // Keeps the child from reaching the code below, which would start a child of its own.
        return;
    }
    // This path leads to the running program on Linux. The filter repeats the name of this test
    // and has to change with it.
    auto r = qor::test::run_program("/proc/self/exe",
                                    {"--gtest_filter=ReferencePages.TheEditorAsksAboutEachNewBoxClassFromTheMainQueue"},
                                    {"QOR_TEST_TARGET_FLAGS=1", std::string(kChildMarker) + "=1"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // Exit code 0 is not enough: a filter that matches no test gives it too. The count shows that
    // the child really ran one.
    EXPECT_THAT(r.out, HasSubstr("[  PASSED  ] 1 test")) << r.out;
}

TEST(ReferencePages, OtherTargetsDoNotAsk) {
    reference_pages pages;
    core_table_scope scope(&pages);
    register_box_class("crl_runtime");
    // Gives a request that was queued by mistake time to arrive before the list is checked.
    for (int i = 0; i < 5; ++i) sched_dequeue();
    EXPECT_TRUE(pages.asked.empty());
}

// --- Finder categories -------------------------------------------------------------------------

TEST(FinderCategories, NamesSortWithoutRegardToCase) {
    // before is 1 only if a sorts strictly ahead of b, so names that differ just in case give 0
    // both ways. "Zed" against "zebra" gives 0 because d follows b; by plain byte order the
    // capital Z would have come first.
    struct row {
        const char *a, *b;
        t_atom_long before;
    };
    for (const row &r : {row{"Audio", "basic", 1}, row{"basic", "Audio", 0}, row{"MIDI", "midi", 0},
                         row{"midi", "MIDI", 0}, row{"", "a", 1}, row{"Zed", "zebra", 0}}) {
        t_finder_category a{nullptr, gensym(r.a)}, b{nullptr, gensym(r.b)};
        EXPECT_EQ(finder_catcompare_cb(&a, &b), r.before) << r.a << " / " << r.b;
    }
    t_linklist *list = linklist_new();
    // The items are elements of a local array, so the list must not release them or treat them as
    // objects.
    linklist_flags(list, OWNFLAG_DATA);
    t_finder_category c[] = {{nullptr, gensym("utilities")}, {nullptr, gensym("Audio")}, {nullptr, gensym("midi")}};
    for (auto &x : c) linklist_insert_sorted(list, &x, finder_catcompare_cb);
    // Inserted as utilities, Audio, midi, they must stand as Audio, midi, utilities. The addresses
    // are compared, which shows that the list holds the items themselves.
    EXPECT_EQ(linklist_getindex(list, 0), &c[1]);
    EXPECT_EQ(linklist_getindex(list, 1), &c[2]);
    EXPECT_EQ(linklist_getindex(list, 2), &c[0]);
    linklist_chuck(list);
}

}  // namespace
