// A patcher and its file: the dirty flag, the file behind a copy, the
// document's extension, help names of subpatcher boxes, reacting to the file
// changing on disk, the file list of a patch, and (in the editor) saving
// from a patch and collecting the files a patch uses into a folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "box_harness.h"
#include "comment_standin.h"
#include "file_tool_standins.h"
#include "folder_fixture.h"
#include "patcher_standins.h"
#include "patcher_tree_fixtures.h"
#include "qor/qor.h"
#include "quiet_core_table.h"

namespace fs = std::filesystem;
using namespace qor::test;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

// Sends file messages to a patcher and checks the result in its attributes, the console, a list of
// recorded calls and the files on disk. The fixture replaces the controller's revert method with
// one that only records, so a reload can be seen without being carried out. Saving and some
// reloads wait in the low-priority queue, so those tests run the queue before they check. The
// editor tests need other target flags, so one test starts this same program again as a child with
// them set, and in the parent run they skip.
constexpr const char *kEditorChild = "QOR_FILES_EDITOR_CHILD";
// An empty patcher, enough for a file to be opened or found where its content does not matter.
constexpr const char *kDocument = "{\"patcher\": {\"boxes\": [], \"lines\": []}}";

// What the edit controller and holders heard.
std::vector<std::string> g_heard;
// The second argument is a number carried in a pointer, not an address, so a dirty document is
// recorded as "reverttosaved 1".
void controller_reverttosaved(object *, void *dirty) {
    g_heard.push_back("reverttosaved " + std::to_string(reinterpret_cast<intptr_t>(dirty)));
}
// Records whether the holder was asked about its own first subpatcher and whether a box came
// along. With both, the entry reads "pupdate mine from box".
void holder_pupdate(holder_object *x, object *holder, object *patcher) {
    g_heard.push_back(std::string("pupdate ") + (patcher == (*x->subs)[0] ? "mine" : "other") +
                      (holder ? " from box" : ""));
}

// "pt.reloader": holds one subpatcher and reloads it when asked.
qorclass *reloader_class() {
    static qorclass *c = [] {
        // The constructor calls reloader_class() from inside that function's own initializer. This
        // is sound because it runs only when a box is made, after the initializer has finished;
        // calling it during the initialization would not be.
        qorclass *k = tree_fixture::holder_class(
            "pt.reloader", as_method(+[](symbol *, long, atom *) -> void * { return tree_fixture::holder_new(reloader_class(), 1); }));
        // Recording takes the place of reloading, so the subpatcher stays as it is and the test
        // can compare what was asked.
        class_replacemethod(k, as_method(holder_pupdate), "pupdate", ARG_DIRECT, 0);
        return k;
    }();
    return c;
}

// Classes loaded from a file: plain, and one with a 64-bit signal method.
void *dsp64(object *) { return nullptr; }
// A class made by an earlier test is found again and reused, so the signal argument counts only
// the first time a name is used.
qorclass *external_class(const char *name, t_path folder, bool signal) {
    qorclass *c = class_findbyname(gensym("box"), gensym(name), nullptr);
    if (!c) {
        // The constructor looks its class up by the name it is given, because a lambda turned into
        // a plain function pointer cannot capture the class.
        c = class_new(name, as_method(+[](symbol *s, long, atom *) -> void * {
                          return object_alloc(class_findbyname(gensym("box"), s, nullptr));
                      }),
                      nullptr, sizeof(object), nullptr, ARG_ATOMS, 0);
        if (signal) class_addmethod(c, as_method(dsp64), "dsp64", ARG_DIRECT, 0);
        class_register(gensym("box"), c);
    }
    // Set on every call, also for a class that already existed, so that it belongs to the folder
    // the current test uses.
    class_setpath(c, folder);
    return c;
}

void set_file(object *p, const char *name, t_path folder) {
    object_method(p, gensym("filename"), const_cast<char *>(name), reinterpret_cast<void *>(intptr_t{folder}));
}

class Files : public folder_test {
protected:
    void SetUp() override {
        folder_test::SetUp();
        install_patcher_tree_fixtures();
        install_text_window();
        reloader_class();
        qorclass *controller = class_findbyname(gensym("nobox"), gensym("jpatchercontroller"), nullptr);
        // The change is made on the shared class, so it applies to controllers in all patchers of
        // this process.
        class_replacemethod(controller, as_method(controller_reverttosaved), "reverttosaved", ARG_DIRECT, 0);
        // The list is global and would otherwise still hold entries from the test before.
        g_heard.clear();
        p = make_patcher();
    }
    void TearDown() override {
        if (p) object_free(p);
        close_text_windows();
        // Comes after the patcher is freed, as that is what can leave a view without one.
        close_orphan_views();
        gensym("#P")->binding = nullptr;
    }
    object *p = nullptr;
    console heard;
    // Must stay below the console it points to, so that it is destroyed first.
    core_table_scope scope{&heard};
};

TEST_F(Files, DirtyCleanAndTheExtension) {
    object_method(p, gensym("dirty"));
    EXPECT_EQ(object_attr_getchar(p, gensym("dirty")), 1);
    object_method(p, gensym("clean"));
    EXPECT_EQ(object_attr_getchar(p, gensym("dirty")), 0);
    // The extension has 7 characters and needs an eighth for the terminator. Size 8 just fits,
    // while 7 and 1 give an empty text and not a shortened one.
    for (long size : {8L, 64L, 7L, 1L}) {
        // Starting with other text shows that the method writes the empty result itself.
        char out[64] = "junk";
        object_method(p, gensym("extension"), out, reinterpret_cast<void *>(size));
        EXPECT_STREQ(out, size >= 8 ? ".qorpat" : "") << "size " << size;
    }
}

TEST_F(Files, ACopyKeepsItsFileNameEmptyAndOpensTheOriginal) {
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(p, gensym("openoriginal"))), -1) << "no file at all";
    write("song.qorpat", kDocument);
    // Set before the file name is given, so that the name arrives at a patcher already known to be
    // a copy.
    jpatcher_setcopyflag(p, 1);
    set_file(p, "song.qorpat", folder_);
    EXPECT_EQ(object_attr_getsym(p, gensym("filename")), gensym(""));
    EXPECT_EQ(object_attr_getsym(p, gensym("name")), gensym("song"));

    const size_t before = patcher_standins().views.size();
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(p, gensym("openoriginal"))), 0);
    ASSERT_EQ(patcher_standins().views.size(), before + 1) << "the file came up in a window of its own";
    // The message returns only a status, so the opened patcher is reached through the newest view.
    object *opened = reinterpret_cast<standin_patcherview *>(patcher_standins().views.back())->patcher;
    EXPECT_NE(opened, p);
    EXPECT_EQ(object_attr_getsym(opened, gensym("filename")), gensym("song.qorpat"));
    // The fixture frees only p, so the patcher opened here is freed by hand.
    object_free(opened);
}

TEST_F(Files, HelpNamesOfSubpatcherBoxesFallBackToPatcher) {
    set_file(p, "song.qorpat", folder_);
    char out[512] = "";
    object_method(p, gensym("helpname"), out);
    EXPECT_STREQ(out, "song") << "a patcher in no box: its name";
    for (const char *text : {"p nohelpforthis", "pt.reloader"}) {
        t_jbox *b = make_newobj(p, text);
        ASSERT_NE(b, nullptr) << text;
        // For "p" the box's object is the patcher itself; for "pt.reloader" the patcher sits
        // inside the object and has to be fetched from it.
        object *sub = jpatcher_is_patcher(jbox_getobject(b)) ? jbox_getobject(b) : sub_of(b);
        object_method(sub, gensym("helpname"), out);
        EXPECT_STREQ(out, "patcher") << text << ": an object box without a help file";
    }
    // It answers into the caller's text and so is no message: one sent as a
    // message (from a patch, say) is refused, not written through nothing.
    EXPECT_NE(object_method_typed(p, gensym("helpname"), 0, nullptr, nullptr), 0);
    // Asks again in the direct way, to show that the refused message left the method working.
    char again[512] = "";
    object_method(p, gensym("helpname"), again);
    EXPECT_STREQ(again, "song");
}

TEST_F(Files, AChangedFileRevertsADocumentOrReloadsAnAbstraction) {
    set_file(p, "song.qorpat", folder_);
    // Makes the revert carry a 1, which is the case where the user is told how to get unsaved
    // changes back.
    object_attr_setchar(p, gensym("dirty"), 1);
    object_method(p, gensym("filechanged"));
    EXPECT_TRUE(heard.heard("song.qorpat: unsaved changes can be restored by using Undo Revert"));
    EXPECT_THAT(g_heard, Contains("reverttosaved 1"));

    g_heard.clear();
    t_jbox *holder = make_newobj(p, "pt.reloader");
    ASSERT_NE(holder, nullptr);
    object *sub = sub_of(holder);
    object_method(sub, gensym("filechanged"));
    EXPECT_THAT(g_heard, ::testing::ElementsAre("pupdate mine from box")) << "the holder reloads it, nothing reverts";
}

// An abstraction in an object box whose file changed: the box is made again
// from the new file, with its arguments (the patcher's own "pupdate" asks
// the box, which must not hand it back to the patcher).
TEST_F(Files, AnAbstractionWhoseFileChangedIsMadeAgainFromIt) {
    // The "#1" in the text stands for the box's first argument, so "+ #1" opened as "pt_abs 5"
    // becomes "+ 5".
    const auto abstraction = [](const char *text) {
        return std::string(R"({"patcher": {"boxes": [{"box": {"id": "obj-1", "qorclass": "newobj", "text": ")") +
               text + R"(", "patching_rect": [20.0, 20.0, 50.0, 22.0]}}], "lines": []}})";
    };
    write("pt_abs.qorpat", abstraction("+ #1"));
    // The object box names no folder, so the abstraction is found only if its folder is on the
    // search path.
    path_addpath(folder_, 0, 0);
    set_file(p, "song.qorpat", folder_);
    // Walks from the patcher down on each call, because the reload makes the box again and
    // pointers kept from before may no longer be valid.
    const auto inner_text = [&]() -> std::string {
        auto *b = reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(p));
        object *sub = b ? jbox_getobject(b) : nullptr;
        if (!jpatcher_is_patcher(sub)) return "no abstraction";
        auto *inner = reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(sub));
        return inner ? box_text(inner) : "empty";
    };
    ASSERT_NE(make_newobj(p, "pt_abs 5"), nullptr);
    ASSERT_EQ(inner_text(), "+ 5");

    write("pt_abs.qorpat", abstraction("* #1"));
    // The queue is not run afterwards, so the box has to be made again by the time this message
    // returns.
    object_method(jbox_getobject(reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(p))), gensym("filechanged"));
    // The search path is shared by the whole process, so it is put back before the final check,
    // which may fail.
    path_removepath(folder_);
    path_freecache();
    EXPECT_EQ(inner_text(), "* 5");
}

// A patcher whose file moved to another folder of the search path takes the
// file's new folder and reloads it; one whose file stayed keeps its folder
// and reloads nothing.
TEST_F(Files, UpdatingPathsFollowsAFileThatMovedAlongTheSearchPath) {
    std::filesystem::create_directories(path("new"));
    write("new/moved.qorpat", kDocument);
    write("stayed.qorpat", kDocument);
    t_path moved_to = 0;
    char name[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(path("new").c_str(), &moved_to, name), 0);
    path_addpath(moved_to, 0, 0);
    path_addpath(folder_, 0, 0);
    // The file exists only in "new", so the patcher starts with a folder that no longer has it.
    set_file(p, "moved.qorpat", folder_);  // where it was
    object *kept = make_patcher();
    set_file(kept, "stayed.qorpat", folder_);
    // Drops anything recorded so far, since the checks below compare the whole list.
    g_heard.clear();
    object_method(p, gensym("updatepathids"));
    object_method(kept, gensym("updatepathids"));
    // Both folders leave the search path before the queue runs, so the reload has to work from the
    // folder already stored in the patcher.
    path_removepath(moved_to);
    path_removepath(folder_);
    path_freecache();
    const std::string moved_path = object_attr_getsym(p, gensym("filepath"))->name;
    const std::string kept_path = object_attr_getsym(kept, gensym("filepath"))->name;
    EXPECT_NE(moved_path.find("/new/moved.qorpat"), std::string::npos) << moved_path;
    // Both folders are on the search path, so this shows that a file still in place keeps its
    // folder.
    EXPECT_EQ(kept_path.find("/new/"), std::string::npos) << kept_path;
    EXPECT_NE(kept_path.find("/stayed.qorpat"), std::string::npos) << kept_path;
    EXPECT_TRUE(g_heard.empty()) << "the reload runs from the low-priority queue";
    for (int i = 0; i < 4; ++i) sched_dequeue();
    // The 0 says that the patcher was not dirty, unlike the revert of a changed document in the
    // earlier test.
    EXPECT_THAT(g_heard, ::testing::ElementsAre("reverttosaved 0")) << "only the moved one reloads";
    object_free(kept);
}

TEST_F(Files, TheFileListPutsAbstractionsFirstAndAlignsThePaths) {
    // The two classes differ only in the signal method, and that decides whether the list says
    // "Qor Object" or "Vyx64 Object".
    external_class("pt.ext", folder_, false);
    external_class("pt.extsig", folder_, true);
    object_method(p, gensym("setname"), gensym("song"));
    // The repeats are deliberate: "pt.ext" appears twice here but must take one line in the list.
    for (const char *text : {"pt.ext", "pt.extsig", "pt.ext", "pt.reloader", "pt.reloader", "pt.reloader"})
        ASSERT_NE(make_newobj(p, text), nullptr);
    // Three holders: two of the same file, one of another.
    std::vector<object *> subs;
    long n = 0;
    atom *boxes = nullptr;
    jpatcher_getboxes(p, &n, &boxes);
    for (long i = 0; i < n; ++i) {
        auto *b = reinterpret_cast<t_jbox *>(atom_getobj(boxes + i));
        if (object_classname(jbox_getobject(b)) == gensym("pt.reloader")) subs.push_back(sub_of(b));
    }
    // The array of boxes belongs to the caller and is released here; the subpatchers gathered from
    // it stay with their holders.
    sysmem_freeptr(boxes);
    ASSERT_EQ(subs.size(), 3u);
    // Given in the order zeta, alpha, zeta, so the expected text shows both sorting and the
    // removal of duplicates.
    set_file(subs[0], "zeta.qorpat", folder_);
    set_file(subs[1], "alpha.qorpat", folder_);
    set_file(subs[2], "zeta.qorpat", folder_);

    object_method(p, gensym("listfiles"));
    ASSERT_EQ(text_windows().size(), 1u);
    text_window *w = as_text_window(text_windows().front());
    EXPECT_EQ(w->title, gensym("File List (song)"));
    EXPECT_EQ(w->dirty, 0);
    char folder[QOR_PATH_CHARS];
    ASSERT_EQ(path_topathname(folder_, "", folder), 0);
    // The longest name, "pt.extsig.qbo", is 13 long: paths start at 32.
    auto line = [&](const std::string &head) { return head + std::string(32 - head.size(), ' ') + folder + "\n"; };
    // The kind takes 15 columns. "Abstraction    alpha.qorpat" is 15 + 12 = 27 long and gets 5
    // spaces; the longest line is 15 + 13 = 28 and gets 4.
    EXPECT_EQ(*w->text, "Externals and subpatcher files for song:\n" + line("Abstraction    alpha.qorpat") +
                            line("Abstraction    zeta.qorpat") + line("Qor Object     pt.ext.qbo") +
                            line("Vyx64 Object   pt.extsig.qbo"));
    EXPECT_THAT(*w->encodings, HasSubstr("utf-8\n"));
}

// --- In the editor -------------------------------------------------------------------------------

TEST(FilesInTheEditor, Run) {
    // On Linux this path is the running program itself. The filter picks the editor tests and the
    // variable keeps them from skipping.
    auto r = run_program("/proc/self/exe", {"--gtest_filter=EditorFiles.*"},
                         {"QOR_TEST_TARGET_FLAGS=1", std::string(kEditorChild) + "=1"}, 120);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // A run that skips its tests, or finds none, also exits with 0, so the number passed is
    // checked too. It must be raised when an editor test is added.
    EXPECT_NE(r.out.find("[  PASSED  ] 3 tests"), std::string::npos) << r.out;
}

// Reports files the way an object may: any name, raw.
std::vector<std::pair<std::string, t_path>> g_reports;
void report_files(object *, t_binbuf *collector) {
    // Each report becomes one five-atom message, with the name and folder put in unchanged, so
    // that "../escape.txt" reaches the collecting code as it is.
    for (const auto &[name, path] : g_reports) {
        atom a[5];
        atom_setsym(a, gensym("#CX"));
        atom_setsym(a + 1, gensym("addfile"));
        atom_setlong(a + 2, 0);
        atom_setsym(a + 3, gensym(name.c_str()));
        atom_setlong(a + 4, path);
        binbuf_insert(collector, nullptr, 5, a);
    }
}
qorclass *reporter_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.reporter", as_method(+[](symbol *, long, atom *) -> void * {
                                    return object_alloc(reporter_class());
                                }),
                                nullptr, sizeof(object), nullptr, ARG_ATOMS, 0);
        class_addmethod(k, as_method(report_files), "fileusage", ARG_DIRECT, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

class EditorFiles : public Files {
protected:
    void SetUp() override {
        // Skipping comes before the base setup, so in the parent run no patcher or fixture is
        // made.
        if (!std::getenv(kEditorChild)) GTEST_SKIP() << "runs as a child of the editor test";
        Files::SetUp();
    }
    void TearDown() override {
        // TearDown runs even for a skipped test, so it needs the same condition, or it would tidy
        // up what was never set up.
        if (std::getenv(kEditorChild)) Files::TearDown();
    }
    t_path folder_named(const std::string &name) {
        // Created first, so that there is a real folder to get an id for.
        fs::create_directories(path(name));
        t_path id = 0;
        char file[QOR_PATH_CHARS];
        EXPECT_EQ(path_frompathname(path(name).c_str(), &id, file), 0);
        return id;
    }
};

TEST_F(EditorFiles, WriteSavesAfterTheMessageAndOnlyWithAFile) {
    object_method(p, gensym("write"));
    for (int i = 0; i < 3; ++i) sched_dequeue();
    EXPECT_TRUE(fs::is_empty(root_)) << "no view and no file: nothing is written";

    set_file(p, "song.qorpat", folder_);
    object_method(p, gensym("write"));
    // The save is only queued by the message; the file must appear after the queue has run and not
    // before.
    EXPECT_FALSE(fs::exists(path("song.qorpat"))) << "not while the message runs";
    for (int i = 0; i < 3; ++i) sched_dequeue();
    EXPECT_THAT(read_file(path("song.qorpat")), HasSubstr("\"patcher\""));
}

// A view that cannot save through a window (the editor without a display)
// leaves the saving to the patcher's file.
TEST_F(EditorFiles, WriteWithAViewThatCannotSaveThroughAWindowSavesTheFile) {
    object *view = make_view(p);
    ASSERT_NE(view, nullptr);
    // Guards the premise of the test: if the view could save through a window, the fallback to the
    // file would not be reached.
    ASSERT_EQ(zgetfn(view, gensym("rawwindsave")), nullptr);
    set_file(p, "viewed.qorpat", folder_);
    object_method(p, gensym("write"));
    for (int i = 0; i < 3; ++i) sched_dequeue();
    EXPECT_THAT(read_file(path("viewed.qorpat")), HasSubstr("\"patcher\""));
    // Freed here, while the patcher it shows still exists, since the fixture frees that patcher
    // later.
    object_free(view);
}

TEST_F(EditorFiles, CollectCopiesUnderBaseNamesAndNeverLeavesTheFolder) {
    reporter_class();
    // "src/inner" lies below "src", so "../escape.txt" seen from there is the real file
    // src/escape.txt and not simply a missing one.
    const t_path source = folder_named("src"), inner = folder_named("src/inner"), other = folder_named("other");
    const t_path destination = folder_named("dest");
    write("src/abs.qorpat", kDocument);
    // The two files called data.txt differ in content, so the copy shows which of them was taken.
    write("src/data.txt", "first");
    write("other/data.txt", "second");
    write("src/escape.txt", "escape");
    write("src/pt.ext.qbo", "binary");
    external_class("pt.ext", source, false);
    // Covers a plain file, a name that climbs out of its folder, a clash from another folder, an
    // exact repeat, a placeholder and a file that does not exist.
    g_reports = {{"data.txt", source},       {"../escape.txt", inner}, {"data.txt", other},
                 {"data.txt", source},       {"<none>", source},       {"missing.txt", source}};

    t_jbox *holder = make_newobj(p, "pt.reloader");
    ASSERT_NE(holder, nullptr);
    // The subpatcher gets a file but p does not, which is why the console later reports one
    // patcher it could not collect.
    set_file(sub_of(holder), "abs.qorpat", source);
    ASSERT_NE(make_newobj(p, "pt.ext"), nullptr);
    ASSERT_NE(make_newobj(p, "pt.reporter"), nullptr);

    folder_dialog dialog(destination);
    {
        folder_dialog_scope dialog_scope(&dialog);
        object_method(p, gensym("collectfiles"));
    }
    qorcore_set_interface(&heard);
    EXPECT_EQ(dialog.asked, 1);
    std::vector<std::string> collected;
    for (const auto &e : fs::directory_iterator(path("dest"))) collected.push_back(e.path().filename().string());
    // Compared without order, because a directory listing promises none.
    EXPECT_THAT(collected, ::testing::UnorderedElementsAre("abs.qorpat", "pt.ext.qbo", "data.txt"));
    EXPECT_EQ(read_file(path("dest/data.txt")), "first") << "a file copied in this run is not overwritten";
    // Joining the reported name to the destination would give dest/../escape.txt, which is this
    // very path.
    EXPECT_FALSE(fs::exists(path("escape.txt"))) << "nothing lands outside the chosen folder";
    EXPECT_TRUE(heard.heard("Could not collect a patcher (it might be unsaved)")) << "the unsaved top patcher";
    EXPECT_TRUE(heard.heard("../escape.txt"));
    EXPECT_TRUE(heard.heard("data.txt was collected already"));
    EXPECT_EQ(heard.count("can't open missing.txt to include"), 1);
    EXPECT_FALSE(heard.heard("<none>"));
    ASSERT_FALSE(heard.lines().empty());
    // The run goes on past the clash and the missing file, and the closing line still comes last.
    EXPECT_EQ(heard.lines().back(), "Collect Externals and Subpatchers complete");
}

}  // namespace
