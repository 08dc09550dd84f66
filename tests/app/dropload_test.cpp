// Files handed to the application: opened by their type, a patcher once
// however often it is handed over, and the Open dialog of the receiver's
// "open" and "jopen", which has no dialog to show yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_app.h"
#include "quiet_core_table.h"
#include "test_support.h"

namespace {

std::vector<object *> toplevel_patchers() {
    std::vector<object *> found;
    patcher_eachdo(
        [](object *p, void *arg) -> long {
            if (!jpatcher_get_parentpatcher(p)) static_cast<std::vector<object *> *>(arg)->push_back(p);
            return 0;
        },
        &found);
    return found;
}

class Dropload : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = qor::test::scratch_folder(std::string("dropload-") +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        char name[QOR_PATH_CHARS];
        ASSERT_EQ(path_frompathname(folder_.c_str(), &path_, name), 0);
        before_ = toplevel_patchers();
    }
    void TearDown() override {
        for (object *p : toplevel_patchers())
            if (std::find(before_.begin(), before_.end(), p) == before_.end()) object_free(p);
    }
    void write(const std::string &name, const std::string &text) {
        std::ofstream(folder_ + "/" + name, std::ios::trunc) << text;
    }
    std::vector<object *> opened() {
        std::vector<object *> now = toplevel_patchers(), added;
        for (object *p : now)
            if (std::find(before_.begin(), before_.end(), p) == before_.end()) added.push_back(p);
        return added;
    }

    std::string folder_;
    t_path path_ = 0;
    std::vector<object *> before_;
};

// A patcher handed over twice is opened once: the second time the open one
// is brought forward.
TEST_F(Dropload, APatcherIsOpenedOnce) {
    write("empty.qorpat", R"({"patcher": {"boxes": [], "lines": []}})");
    qor::test::console console;
    qor::test::core_table_scope scope(&console);
    EXPECT_EQ(dropload("empty.qorpat", path_), 1);
    ASSERT_EQ(opened().size(), 1u) << ::testing::PrintToString(console.lines());
    object *first = opened()[0];
    EXPECT_EQ(object_attr_getsym(first, gensym("filename")), gensym("empty.qorpat"));
    EXPECT_EQ(dropload("empty.qorpat", path_), 1);
    EXPECT_EQ(opened(), std::vector<object *>{first});
    EXPECT_EQ(loader_in_dropload(), 0);
    EXPECT_TRUE(console.lines().empty()) << ::testing::PrintToString(console.lines());
}

// ".pat" names both the legacy binary and the legacy text patchers: the
// file's first bytes tell which reader opens it.
TEST_F(Dropload, ALegacyTextPatcherNamedPatOpens) {
    write("old.pat", "qor v2;\n#N vpatcher 10 59 610 459;\n#P newex 20 20 50 196617 + 1;\n#P pop;\n");
    qor::test::console console;
    qor::test::core_table_scope scope(&console);
    EXPECT_EQ(dropload("old.pat", path_), 1);
    ASSERT_EQ(opened().size(), 1u) << ::testing::PrintToString(console.lines());
    object *box = jpatcher_get_firstobject(opened()[0]);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(object_classname(jbox_get_object(box)), gensym("+"));
    EXPECT_TRUE(console.lines().empty()) << ::testing::PrintToString(console.lines());
}

// A box made while a file is drop-loaded sees the drop load under way.
struct dl_probe {
    object ob;
};
long g_in_dropload = -1;

void *dl_probe_new(symbol *, long, atom *);

qorclass *dl_probe_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("dl.probe", reinterpret_cast<method>(dl_probe_new), nullptr, sizeof(dl_probe),
                                nullptr, ARG_ATOMS, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

void *dl_probe_new(symbol *, long, atom *) {
    g_in_dropload = loader_in_dropload();
    return object_alloc(dl_probe_class());
}

TEST_F(Dropload, ABoxMadeDuringTheLoadSeesTheDropLoad) {
    ASSERT_NE(dl_probe_class(), nullptr);
    g_in_dropload = -1;
    write("probe.qorpat", R"({"patcher": {"boxes": [{"box": {"id": "p", "qorclass": "newobj", "text": "dl.probe",
        "patching_rect": [0, 0, 60, 22]}}], "lines": []}})");
    EXPECT_EQ(dropload("probe.qorpat", path_), 1);
    EXPECT_EQ(g_in_dropload, 1);
    EXPECT_EQ(loader_in_dropload(), 0);
    EXPECT_EQ(opened().size(), 1u);
}

// A file that opens nothing and about which the loader said nothing is
// reported, named. (Files the loader reports on are the program's tests.)
// Text that describes no patcher opens in the text editor, unless the
// program runs without its interface, where no window will show it.
TEST_F(Dropload, AFileThatOpensNothingIsReported) {
    write("words.txt", "some words, no patcher\n");
    struct Case {
        const char *file;
        bool without_interface;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"words.txt", true, {"Qor: unable to open words.txt: it describes no patcher"}},
        {"words.txt", false, {}},
        {"missing.qorpat", true, {"Qor: unable to open missing.qorpat"}},
        {"missing.qorpat", false, {"Qor: unable to open missing.qorpat"}},
    };
    for (const Case &c : cases) {
        qor_nogui_set(c.without_interface ? 1 : 0);
        qor::test::console console;
        qor::test::core_table_scope scope(&console);
        dropload(c.file, path_);
        EXPECT_EQ(console.lines(), c.heard) << c.file << (c.without_interface ? " without the interface" : "");
    }
    qor_nogui_set(0);
    EXPECT_TRUE(opened().empty());
}

// "open" and "jopen" show the Open dialog, which answers "cancelled" until
// there are dialogs: nothing opens and nothing is posted.
TEST_F(Dropload, TheOpenDialogIsCancelled) {
    auto *receiver = static_cast<object *>(gensym("qor")->binding);
    ASSERT_NE(receiver, nullptr);
    qor::test::console console;
    qor::test::core_table_scope scope(&console);
    for (const char *selector : {"open", "jopen"}) {
        EXPECT_EQ(object_method_typed(receiver, gensym(selector), 0, nullptr, nullptr), QOR_ERR_NONE) << selector;
    }
    EXPECT_TRUE(opened().empty());
    EXPECT_TRUE(console.lines().empty()) << ::testing::PrintToString(console.lines());
}

}  // namespace
