// Device files: the blocks read by type with unknown ones skipped, damaged
// files that load nothing, the device-load dictionary during the load, a
// frozen device whose patcher comes from the collective in it, the version
// question to the application, the device kinds, and the writer behind
// "maketzdv" with its replace-whole and fail-clean behaviour.
#include <gtest/gtest.h>


#include <filesystem>
#include <string>
#include <vector>

#include "collective_bytes.h"
#include "collective_console.h"
#include "file_size_limit.h"
#include "file_types.h"
#include "folder_fixture.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_collectives.h"
#include "quiet_core_table.h"

using namespace qor::test;
namespace b = qor::test::bytes;
namespace fs = std::filesystem;

namespace {


// What a box made during a device load saw of the load's dictionary.
struct seen_info {
    bool inside = false;
    std::string name;
    t_atom_long tzdvtype = 0, frozen = 0;
    // Borrowed from the load's dictionary and not released by the tests. It may be compared only
    // while the loaded patcher lives, since the collective is gone once that patcher is freed.
    object *collective = nullptr;
};

// One record shared by snoop_new, which fills it deep inside a load, and the tests, which read it
// afterwards. SetUp resets it, so a test that loads twice sees the two loads mixed.
seen_info &seen() {
    static seen_info s;
    return s;
}

struct snoop {
    object ob;
};

void *snoop_new(symbol *, long, atom *);

// The static local registers the class on the first call and hands back the same class later. It
// goes under "box" so that a box with the text "tzdvsnoop" can find it, which needs SetUp to call
// this before the first load.
qorclass *snoop_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("tzdvsnoop", as_method(snoop_new), nullptr, sizeof(snoop), nullptr, ARG_ATOMS, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

void *snoop_new(symbol *, long, atom *) {
    seen_info &s = seen();
    // Outside a device load the lookup gives null and the record keeps its reset values, so inside
    // == false means that no dictionary was there.
    if (t_dictionary *info = fileutils_get_tzdv_info()) {
        s.inside = true;
        symbol *name = nullptr;
        if (dictionary_getsym(info, gensym("name"), &name) == 0 && name) s.name = name->name;
        dictionary_getlong(info, gensym("tzdvtype"), &s.tzdvtype);
        dictionary_getlong(info, gensym("frozen"), &s.frozen);
        dictionary_getobject(info, gensym("collective"), &s.collective);
    }
    return object_alloc(snoop_class());
}

// The box runs snoop_new while the patcher is being built, the one moment at which a test can look
// at the load's dictionary from inside.
const std::string kSnooping =
    R"({"patcher": {"boxes": [{"box": {"qorclass": "newobj", "id": "obj-1", "text": "tzdvsnoop"}}]}})";
const std::string kEmpty = R"({"patcher": {"boxes": [], "lines": []}})";

// The application receiver's stand-in for the version question.
struct asked {
    object ob;
};

std::vector<std::string> &version_questions() {
    static std::vector<std::string> q;
    return q;
}

// What the receiver returns to the loader: 0 lets the load go on, 1 makes it return null. SetUp
// puts it back to 0.
long refuse_answer = 0;

// Joins the three numbers with dots, so 12, 3 and 4 are kept as "12.3.4". Each question is added
// to the list, which lets a test check how often it was asked as well as what was asked.
long asked_checkpatcherversion(asked *, long major, long minor, long revision) {
    version_questions().push_back(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision));
    return refuse_answer;
}

qorclass *asked_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test.versionreceiver", nullptr, nullptr, sizeof(asked), nullptr, 0);
        class_addmethod(k, as_method(asked_checkpatcherversion), "checkpatcherversion", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class DeviceFiles : public folder_test {
protected:
    void SetUp() override {
        folder_test::SetUp();
        snoop_class();
        seen() = seen_info{};
        version_questions().clear();
        refuse_answer = 0;
        receiver = object_alloc(asked_class());
        // The symbol is shared by the whole process, so its earlier binding is kept here and put
        // back in TearDown.
        was_bound = gensym("qor")->binding;
        gensym("qor")->binding = receiver;
    }
    void TearDown() override {
        // The binding goes back before the receiver is freed, so that the symbol does not point at
        // a dead object, not even while the patchers below are freed.
        gensym("qor")->binding = was_bound;
        object_free(receiver);
        for (object *p : made) object_free(p);
    }
    // Gives the patcher or null. A patcher is also noted in made, which owns it until TearDown; a
    // test that frees one itself has to take it off that list first.
    object *load(const std::string &name) {
        object *p = lowload_type(name.c_str(), folder_, code("tzdv"), 0, nullptr, 0);
        if (p) made.push_back(p);
        return p;
    }

    // Must stay declared before scope, which holds its address: members are destroyed in reverse
    // order, so the console outlives the scope that points to it.
    collective_console heard;
    core_table_scope scope{&heard};
    void *receiver = nullptr;
    void *was_bound = nullptr;
    std::vector<object *> made;
};

TEST_F(DeviceFiles, BlocksAreFoundByTypeAndTheLoadTellsItsNameAndKind) {
    // The "meta" block stands between the kind and the patcher, so the loader reaches "ptch" only
    // by stepping over it by its length.
    write("bass.tzdv", b::block("ampf", "mmmm") + b::block("meta", "not used here") + b::block("ptch", kSnooping));
    object *p = load("bass.tzdv");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(object_classname_compare(p, gensym("jpatcher")));
    EXPECT_TRUE(seen().inside);
    EXPECT_EQ(seen().name, "bass.tzdv");
    EXPECT_EQ(seen().tzdvtype, static_cast<t_atom_long>(code("mmmm")));
    EXPECT_EQ(seen().frozen, 0);
    EXPECT_EQ(fileutils_get_tzdv_info(), nullptr) << "the load's dictionary lives as long as the load";
    EXPECT_TRUE(heard.lines().empty());
}

TEST_F(DeviceFiles, DamagedFilesLoadNothing) {
    const struct {
        const char *what;
        std::string file;
    } cases[] = {
        {"ends inside a length field", b::block("ampf", "aaaa") + "ptch" + std::string("\x10\x00", 2)},
        {"a payload shorter than its length", b::block("ampf", "aaaa") + "ptch" + b::le32(400) + kEmpty},
        {"a length beyond any file", b::block("ampf", "aaaa") + "ptch" + b::le32(0xFFFFFFF0u) + kEmpty},
        {"no patcher block", b::block("ampf", "aaaa") + b::block("anno", "text")},
        {"no blocks at all", ""},
    };
    // Each file goes through both ways in, the patcher load and the raw handle load. With kEmpty
    // at 39 bytes, the length 400 points far past the end. The length 0xFFFFFFF0 starts counting
    // at offset 20, and a sum kept in 32 bits would wrap round to 4 and look as if it were inside
    // the file.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write("broken.tzdv", c.file);
        EXPECT_EQ(load("broken.tzdv"), nullptr);
        t_handle h = nullptr;
        EXPECT_EQ(loader_loadtzdv_tohandle("broken.tzdv", folder_, &h), -1);
        EXPECT_EQ(h, nullptr);
    }
    EXPECT_TRUE(heard.lines().empty()) << "without a message";
}

// Unlike a damaged block structure, which fails silently, sound blocks around bad JSON produce a
// message naming the file.
TEST_F(DeviceFiles, APatcherBlockThatIsNoJsonIsReported) {
    write("bad.tzdv", b::block("ampf", "aaaa") + b::block("ptch", "{\"patcher\": [ nonsense"));
    EXPECT_EQ(load("bad.tzdv"), nullptr);
    EXPECT_TRUE(heard.heard("error parsing patcher file bad.tzdv"));
    t_dictionary *d = nullptr;
    EXPECT_EQ(loader_getpatcherdictionary_fromtzdv("bad.tzdv", folder_, &d), -1);
    EXPECT_EQ(d, nullptr);
    write("good.tzdv", b::block("ampf", "aaaa") + b::block("ptch", kEmpty));
    ASSERT_EQ(loader_getpatcherdictionary_fromtzdv("good.tzdv", folder_, &d), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dictionary_hasentry(d, gensym("patcher")), 1);
    // The dictionary belongs to the caller after a successful read, so it is freed here and not
    // through made.
    object_free(d);
}

TEST_F(DeviceFiles, AFrozenDeviceLoadsTheMainFileOfItsCollective) {
    const std::string inner = R"({"patcher": {"appversion": {"major": 9}, "boxes": [
        {"box": {"qorclass": "newobj", "id": "obj-1", "text": "tzdvsnoop"}},
        {"box": {"qorclass": "newobj", "id": "obj-2", "text": "frozenabs"}}]}})";
    const std::string collective =
        b::collective({{"device.qorpat", inner, "JSON", 0x11}, {"frozenabs.qorpat", kEmpty, "JSON"}});
    // Only this one file is written to the folder. The name "frozenabs" can therefore be resolved
    // from the collective alone.
    write("frozen.tzdv", b::block("ampf", "iiii") + b::block("ptch", collective));
    // Compared as a difference, because collectives opened elsewhere in the process may already be
    // counted.
    const long before = xpcoll_count();
    object *p = load("frozen.tzdv");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(seen().frozen, 1);
    EXPECT_NE(seen().collective, nullptr);
    EXPECT_EQ(object_attr_getobj(p, gensym("collective")), seen().collective);
    // The main patcher gives only major 9, and the rest is filled in. The list has one entry
    // because the abstraction carries no "appversion" and raises no question of its own.
    EXPECT_EQ(version_questions(), (std::vector<std::string>{"9.1.8"})) << "missing parts are 1 and 8";
    bool found = false;
    // The patcher has exactly two boxes, so the first and the last cover both, whichever order
    // they are kept in.
    for (object *box : {jpatcher_get_firstobject(p), jpatcher_get_lastobject(p)}) {
        object *o = box ? jbox_get_object(box) : nullptr;
        found |= o && object_classname_compare(o, gensym("jpatcher"));
    }
    EXPECT_TRUE(found) << "the abstraction was found inside the collective";
    EXPECT_FALSE(heard.heard("No such object"));
    // Takes the patcher off the list before it is freed by hand; otherwise TearDown would free it
    // a second time.
    made.clear();
    object_free(p);
    EXPECT_EQ(xpcoll_count(), before) << "the collective goes with its patcher";
}

// The same file is refused and then accepted, and the question is recorded both times, so an
// earlier refusal is not remembered for the file.
TEST_F(DeviceFiles, TheApplicationIsAskedAboutTheVersionAndMayRefuse) {
    write("new.tzdv", b::block("ampf", "aaaa") +
                          b::block("ptch", R"({"patcher": {"appversion": {"major": 12, "minor": 3, "revision": 4}}})"));
    refuse_answer = 1;
    EXPECT_EQ(load("new.tzdv"), nullptr);
    refuse_answer = 0;
    EXPECT_NE(load("new.tzdv"), nullptr);
    EXPECT_EQ(version_questions(), (std::vector<std::string>{"12.3.4", "12.3.4"}));
}

TEST_F(DeviceFiles, KindsAndTheHostVersion) {
    const t_fourcc codes[] = {code("aaaa"), code("mmmm"), code("iiii"), code("nagg"), code("natt")};
    // Kinds count from 1 while the array counts from 0, so kind 4 is codes[3], "nagg". Numbers on
    // either side of 1 to 5 give 0.
    for (long i = 1; i <= 5; ++i) EXPECT_EQ(tzdvtype_to_fourcharcode(i), codes[i - 1]) << i;
    EXPECT_EQ(tzdvtype_to_fourcharcode(0), 0u);
    EXPECT_EQ(tzdvtype_to_fourcharcode(6), 0u);
    EXPECT_EQ(tzdvtype_to_fourcharcode(4), code("nagg"));
    EXPECT_EQ(is_processing_tzdv_type(code("nagg")), 0);
    EXPECT_EQ(is_processing_tzdv_type(code("iiii")), 1);
    long major = 7;
    EXPECT_EQ(tarv_major_version(&major), -1) << "unbound";
    symbol *key = gensym("##TarvVersionString##");
    // The version is a symbol bound to another symbol, whose name is the text; "12.0.1" yields 12.
    key->binding = gensym("12.0.1");
    EXPECT_EQ(tarv_major_version(&major), 0);
    EXPECT_EQ(major, 12);
    // Symbols outlive the test, so a binding left here would reach later tests. The checks above
    // are EXPECT and not ASSERT, so this line is reached even when they fail.
    key->binding = nullptr;
}

// --- Writing ----------------------------------------------------------------------------

TEST_F(DeviceFiles, TheWriterPacksKindTextAndPatcherReplacingTheLastSuffix) {
    write("bass.qorpat", kEmpty);
    ASSERT_EQ(tzdv_write("m", "bass.qorpat", folder_, "Bass"), 0);
    const std::string file = read_file(path("bass.tzdv"));
    EXPECT_EQ(file, b::block("ampf", "mmmm") + b::block("anno", std::string("Bass\0", 5)) + b::block("ptch", kEmpty));
    // Three block headers of 8 bytes and the 4-byte kind make 28; then come the 4 letters of
    // "Bass", its closing zero and the patcher text.
    EXPECT_EQ(file.size(), 28 + 4 + 1 + kEmpty.size());

    const struct {
        const char *kind, *code;
    } kinds[] = {{"notealgorithm_generator", "nagg"}, {"notealgorithm_transformation", "natt"}, {"instrument", "iiii"},
                 {"audio", "aaaa"}, {"unknown", "aaaa"}, {"", "aaaa"}};
    write("synth.v2.qorpat", kEmpty);
    for (const auto &k : kinds) {
        // A null annotation leaves the "anno" block out altogether. Only the last suffix is
        // exchanged, so "synth.v2" keeps its inner dot, and a kind that is not known falls back to
        // "aaaa".
        ASSERT_EQ(tzdv_write(k.kind, "synth.v2.qorpat", folder_, nullptr), 0) << k.kind;
        EXPECT_EQ(read_file(path("synth.v2.tzdv")), b::block("ampf", k.code) + b::block("ptch", kEmpty)) << k.kind;
    }
    // A longer old file is replaced whole, with nothing of it left at the end.
    write("bass.tzdv", std::string(5000, 'z'));
    // The new file is 12 + 8 + 39 = 59 bytes. Written over the old one in place, it would leave
    // 4941 bytes of 'z' behind.
    ASSERT_EQ(tzdv_write("m", "bass.qorpat", folder_, nullptr), 0);
    EXPECT_EQ(read_file(path("bass.tzdv")), b::block("ampf", "mmmm") + b::block("ptch", kEmpty));
    // What the writer writes, the loader reads.
    EXPECT_NE(load("bass.tzdv"), nullptr);
}

TEST_F(DeviceFiles, AWriteFailingHalfWayLeavesTheOldFileAndNoOther) {
    // The padding alone is 20000 bytes, well over the 8192 allowed below, so the write starts but
    // cannot finish. Both files are written before the limit is set.
    write("big.qorpat", R"({"patcher": {"padding": ")" + std::string(20000, 'p') + "\"}}");
    write("big.tzdv", "the old device");
    long r = 0;
    {
        // The limit lasts only for this inner block, which is why r is declared outside it and
        // checked after it.
        file_size_limit limit(8192);
        ASSERT_TRUE(limit.ok());
        r = tzdv_write("a", "big.qorpat", folder_, nullptr);
    }
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(heard.heard("Could not open big.tzdv for writing"));
    EXPECT_EQ(read_file(path("big.tzdv")), "the old device");
    for (const auto &item : fs::directory_iterator(root_))
        EXPECT_EQ(item.path().filename().string().find(".part"), std::string::npos) << item.path();
}

}  // namespace
