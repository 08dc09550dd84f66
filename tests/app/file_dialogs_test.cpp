// The file dialogs' front door: the folder each key remembers (in memory and
// across a restart through "qordialogpaths.txt"), the one-shot and lasting
// settings the panels receive, the types a save dialog offers and reports,
// the test suppression, and documents opened once.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "folder_fixture.h"
#include "qor/qor.h"
#include "qor/qor_dialogs.h"
#include "quiet_core_table.h"

using namespace qor::test;

namespace {

// Packs four characters into one code with the first in the high byte, so "TEXT" gives 0x54455854.
// The array length of 5 admits four-character literals plus their terminator, so a shorter key is
// padded with spaces, as in "TX  ". The casts through unsigned char stop a character above 127
// from spreading its sign bit over the others.
constexpr t_fourcc code(const char (&s)[5]) {
    return (static_cast<t_fourcc>(static_cast<unsigned char>(s[0])) << 24) |
           (static_cast<t_fourcc>(static_cast<unsigned char>(s[1])) << 16) |
           (static_cast<t_fourcc>(static_cast<unsigned char>(s[2])) << 8) |
           static_cast<t_fourcc>(static_cast<unsigned char>(s[3]));
}

object *receiver() { return static_cast<object *>(gensym("qor")->binding); }

// What a panel was asked, and how the user answers the next ones.
struct asked {
    long kind;
    // 0 when the panel was given no folder to start in.
    t_path initial;
    short autoextension;
    t_fourcc preselected;  // 0 for none
    std::vector<t_fourcc> offered;
};
// A result of 0 confirms the panel and 1 cancels it. A type of 0 leaves the type the panel came
// with as it was.
struct reply {
    short result;
    t_path folder;
    std::string name;
    t_fourcc type;
};

// Stands in for the user: the dialog functions call answer() instead of showing a panel. It
// records the request in asked_ and plays back the next entry of replies_, so a test queues its
// replies before it opens the dialogs.
class FileDialogs : public folder_test {
protected:
    void SetUp() override {
        folder_test::SetUp();
        jdialog_setanswerer(&answer, this);
        // The key and the suppression live outside the fixture, so both are reset here in case an
        // earlier test left them set.
        dialog_setkey(0);
        typedmess(receiver(), gensym("testing_dialogsuppress"), 0, nullptr);
    }
    void TearDown() override {
        // The answerer holds a pointer to this fixture, so it has to be removed before the fixture
        // is destroyed.
        jdialog_setanswerer(nullptr, nullptr);
        saveas_autoextension(1);
    }

    static short answer(t_panel_request *r, void *arg) {
        auto *self = static_cast<FileDialogs *>(arg);
        asked a{r->kind, r->initial, r->autoextension, 0, {}};
        // Read before the reply is applied, because the same field carries the user's choice back
        // further down.
        if (r->type && r->type->kind == FILETYPE_KIND_CODE) a.preselected = r->type->value.type;
        if (r->list)
            for (int64_t i = 0; i < r->list->count; ++i) a.offered.push_back(r->list->types[i].value.type);
        self->asked_.push_back(a);
        // With no reply queued the panel counts as cancelled, with folder 0. Tests that look just
        // at what was asked rely on this.
        reply next = self->replies_.empty() ? reply{1, 0, "", 0} : self->replies_.front();
        if (!self->replies_.empty()) self->replies_.pop_front();
        // The folder is written on a cancel too, which is how a cancelled dialog can change the
        // folder remembered under its key.
        if (r->path) *r->path = next.folder;
        if (r->name) std::snprintf(r->name, QOR_FILENAME_CHARS, "%s", next.name.c_str());
        if (r->type && next.type) {
            r->type->kind = FILETYPE_KIND_CODE;
            r->type->value.type = next.type;
        }
        return next.result;
    }

    // Sets the key anew for the call, since an open dialog uses it up. Returns 0 when a file was
    // chosen and 1 on a cancel.
    short open_with_key(t_fourcc key) {
        dialog_setkey(key);
        char name[QOR_PATH_CHARS] = {};
        t_path path = 0;
        t_fourcc type = 0;
        return open_dialog(name, &path, &type, nullptr, 0);
    }
    t_path subfolder(const std::string &name) {
        std::filesystem::create_directories(path(name));
        t_path p = 0;
        char leaf[QOR_PATH_CHARS];
        EXPECT_EQ(path_frompathname(path(name).c_str(), &p, leaf), 0);
        return p;
    }
    // The remembered-folders file, wherever the preferences folder is.
    static std::string prefs_file() {
        // Searches the whole home folder, so the tests don't depend on where the preferences are
        // kept. The result is empty when there is no such file.
        for (const auto &e : std::filesystem::recursive_directory_iterator(std::getenv("HOME")))
            if (e.path().filename() == "qordialogpaths.txt") return e.path().string();
        return {};
    }

    std::deque<reply> replies_;
    std::vector<asked> asked_;
};

TEST_F(FileDialogs, AKeyRemembersItsFolderInMemoryAndAcrossARestart) {
    const t_path a = subfolder("a"), b = subfolder("b");
    replies_ = {{0, a, "x.qorpat", 0}, {1, b, "", 0}};
    EXPECT_EQ(open_with_key(code("TX  ")), 0);
    EXPECT_EQ(open_with_key(code("canc")), 1);  // cancelled in b: kept in memory only
    // Both cancels hand back folder 0, so after these two dialogs neither key has its folder any
    // more. The panels still record a and b, because the starting folder is read before the reply.
    replies_ = {{1, 0, "", 0}, {1, 0, "", 0}};
    open_with_key(code("TX  "));
    open_with_key(code("canc"));
    ASSERT_EQ(asked_.size(), 4u);
    EXPECT_EQ(asked_[0].initial, 0);
    EXPECT_EQ(asked_[2].initial, a);
    EXPECT_EQ(asked_[3].initial, b);

    // The last open of "TX  " was cancelled; confirm it again, then save.
    replies_ = {{0, a, "x.qorpat", 0}};
    open_with_key(code("TX  "));
    fileutils_saveprefs();
    const std::string file = prefs_file();
    ASSERT_FALSE(file.empty());
    const std::string text = read_file(file);
    char a_name[QOR_PATH_CHARS] = {};
    ASSERT_EQ(path_topathname(a, "", a_name), 0);
    // The key is written without its padding: "TX  " appears as "TX" followed by the one space
    // that separates it from the path.
    EXPECT_NE(text.find(std::string("qor setdialogpath TX ") + a_name), std::string::npos) << text;
    EXPECT_EQ(text.find("canc"), std::string::npos) << text;

    // A restart reads the file back: only its "setdialogpath" lines run.
    std::ofstream(file, std::ios::app) << "qor quit;\nmax setdialogpath abc " << a_name << ";\n";
    console heard;
    {
        core_table_scope scope{&heard};
        fileutils_init();
    }
    EXPECT_TRUE(heard.heard("qor quit")) << "the refused line is reported";
    EXPECT_TRUE(heard.heard("max setdialogpath"));
    // Indexes into asked_ start again at 0 from here.
    asked_.clear();
    open_with_key(code("TX  "));
    open_with_key(code("canc"));
    EXPECT_EQ(asked_[0].initial, a);
    EXPECT_EQ(asked_[1].initial, 0);
}

TEST_F(FileDialogs, SetdialogpathTakesTheFirstFourCharactersOfItsKey) {
    const t_path c = subfolder("c");
    char c_name[QOR_PATH_CHARS] = {};
    ASSERT_EQ(path_topathname(c, "", c_name), 0);
    std::vector<atom> args{S("longkey"), S(c_name)};
    typedmess(receiver(), gensym("setdialogpath"), 2, args.data());
    open_with_key(code("long"));
    // "lo  " is a key of its own and not a prefix that matches "long", so it has no folder.
    open_with_key(code("lo  "));
    EXPECT_EQ(asked_[0].initial, c);
    EXPECT_EQ(asked_[1].initial, 0);
}

TEST_F(FileDialogs, SuppressedDialogsAnswerAtOnceAndRememberNothing) {
    const t_path d = subfolder("d");
    // This confirming reply is bait: if a suppressed dialog reached the answerer, folder d would
    // be remembered under "supp".
    replies_ = {{0, d, "x", 0}};
    std::vector<atom> one{L(1)};
    typedmess(receiver(), gensym("testing_dialogsuppress"), 1, one.data());
    char name[QOR_PATH_CHARS] = "n";
    t_path path = 0;
    short binary = 1;
    t_fourcc type = 0;
    EXPECT_EQ(open_with_key(code("supp")), 1);
    EXPECT_EQ(saveas_dialog(name, &path, &binary), 1);
    EXPECT_EQ(saveasdialog_extended(name, &path, &type, nullptr, 0), 1);
    EXPECT_EQ(getfolder(&path), 1);
    EXPECT_TRUE(asked_.empty());
    typedmess(receiver(), gensym("testing_dialogsuppress"), 0, nullptr);
    // The bait is still queued, so it is dropped here, or the next dialog would take it.
    replies_.clear();
    open_with_key(code("supp"));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].initial, 0);
}

TEST_F(FileDialogs, GetfolderLeavesTheKeyForTheNextOpenDialogAndRemembersUnderFold) {
    const t_path e = subfolder("e"), f = subfolder("f");
    replies_ = {{0, e, "", 0}, {0, f, "y.qorpat", 0}, {1, 0, "", 0}};
    dialog_setkey(code("keyg"));
    t_path chosen = 0;
    EXPECT_EQ(getfolder(&chosen), 0);
    EXPECT_EQ(chosen, e);
    char name[QOR_PATH_CHARS] = {};
    t_path path = 0;
    t_fourcc type = 0;
    open_dialog(name, &path, &type, nullptr, 0);  // uses and clears "keyg"
    EXPECT_EQ(getfolder(&chosen), 1);              // starts where the last folder was chosen
    ASSERT_EQ(asked_.size(), 3u);
    EXPECT_EQ(asked_[0].kind, PANEL_FOLDER);
    // The open dialog starts at 0 although e was just chosen, so getfolder did not store its
    // folder under "keyg".
    EXPECT_EQ(asked_[1].initial, 0);
    EXPECT_EQ(asked_[2].initial, e);
    replies_ = {{1, 0, "", 0}};
    open_with_key(code("keyg"));
    EXPECT_EQ(asked_[3].initial, f);
    // A one-shot folder wins over the key, once.
    opendialog_pathset(e);
    replies_ = {{1, 0, "", 0}, {1, 0, "", 0}};
    open_with_key(code("keyg"));
    open_with_key(code("keyg"));
    EXPECT_EQ(asked_[4].initial, e);
    EXPECT_EQ(asked_[5].initial, 0);  // the cancelled dialog left 0 under the key
}

TEST_F(FileDialogs, SaveDialogsOfferTheirTypesAndKeepTheAutomaticExtensionSetting) {
    char name[QOR_PATH_CHARS] = "song";
    t_path path = 0;
    // The value goes in as the preselection and comes back as the choice. Here 1 preselects
    // "qorb", and the "TEXT" reply turns it into 0, which makes the second dialog preselect
    // "TEXT". The "qorb" reply then gives 2.
    short binary = 1;
    replies_ = {{0, folder_, "song", code("TEXT")}, {0, folder_, "song", code("qorb")}, {1, 0, "", 0}};
    EXPECT_EQ(saveas_dialog(name, &path, &binary), 0);
    EXPECT_EQ(binary, 0);
    EXPECT_EQ(saveas_dialog(name, &path, &binary), 0);
    EXPECT_EQ(binary, 2);
    EXPECT_EQ(saveas_dialog(name, &path, nullptr), 1);
    ASSERT_EQ(asked_.size(), 3u);
    EXPECT_EQ(asked_[0].preselected, code("qorb"));
    EXPECT_EQ(asked_[0].offered, (std::vector<t_fourcc>{code("TEXT"), code("qorb")}));
    EXPECT_EQ(asked_[1].preselected, code("TEXT"));
    // Without a place to report the binary choice, the dialog offers text alone.
    EXPECT_EQ(asked_[2].offered, std::vector<t_fourcc>{code("TEXT")});

    saveas_autoextension(0);
    saveas_setselectedtype(code("JSON"));
    saveasdialog_pathset(folder_, 1);
    t_fourcc type = 0;
    const t_fourcc types[] = {code("JSON"), code("TEXT")};
    // No replies are left, so this dialog and the two after it are cancelled. The selected type
    // and the folder are spent by the first, while the extension setting stays at 0 until it is
    // set back.
    saveasdialog_extended(name, &path, &type, types, 2);
    saveasdialog_extended(name, &path, &type, nullptr, 0);
    saveas_autoextension(1);
    saveasdialog_extended(name, &path, &type, nullptr, 0);
    ASSERT_EQ(asked_.size(), 6u);
    EXPECT_EQ(asked_[3].autoextension, 0);
    EXPECT_EQ(asked_[3].preselected, code("JSON"));
    EXPECT_EQ(asked_[3].initial, folder_);
    EXPECT_EQ(asked_[4].autoextension, 0);
    EXPECT_EQ(asked_[4].initial, 0);                                  // one-shot
    EXPECT_EQ(asked_[4].offered, std::vector<t_fourcc>{code("TEXT")});  // an empty list offers text
    EXPECT_EQ(asked_[4].preselected, code("TEXT"));
    EXPECT_EQ(asked_[5].autoextension, 1);
}

TEST_F(FileDialogs, OnecopyFileloadBringsForwardTheDocumentAlreadyOpen) {
    write("one.qorpat", R"({"patcher": {"boxes": []}})");
    object *first = onecopy_fileload("one.qorpat", folder_);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(onecopy_fileload("one.qorpat", folder_), first);
    // Both loads returned the same object, so it is freed once.
    object_free(first);
    EXPECT_EQ(onecopy_fileload("missing.qorpat", folder_), nullptr);
}

}  // namespace
