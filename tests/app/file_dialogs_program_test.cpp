// The Open and Save As dialogs of "qor --edit" as a user meets them, on an
// Xvfb of the test's own under openbox, driven with xdotool: the name is
// typed as soon as the save dialog shows and takes the patcher suffix,
// Escape in it cancels, a name that exists is replaced only when the user
// agrees, and a typed path is chosen by one Return.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "managed_program_windows.h"
#include "test_support.h"

namespace {

using namespace qor::test;

class FileDialogs : public ManagedProgramWindows {
protected:
    // "doc.qorpat", unlocked, in its window once it printed "ready: bang"
    // (empty when it did not, or no window came).
    std::string open_doc(qor_run &r) {
        std::string patch = patcher({box("lb", "loadbang"), box("print", "print ready")}, {line("lb", "print")});
        patch.insert(patch.find('{', 1) + 1, R"("locked": 0, "rect": [60.0, 80.0, 400.0, 300.0], )");
        r.write("doc.qorpat", patch);
        r.start();
        if (!r.wait_for_output("ready: bang")) return {};
        return window_named("^doc");
    }
    // Ctrl-Shift-S in the window; the dialog once shown (empty when none came).
    std::string save_as(const std::string &window) {
        key(window, "ctrl+shift+s");
        return window_named("^Save As$");
    }
    void type(const std::string &text) { on("xdotool type --delay 30 '" + text + "'"); }
};

TEST_F(FileDialogs, ANameTypedAtOnceIsSavedUnderItWithThePatcherSuffix) {
    qor_run r = on_display("file-dialogs-typed", {"--edit", "doc.qorpat"});
    const std::string window = open_doc(r);
    ASSERT_FALSE(window.empty()) << r.both();
    std::string dialog = save_as(window);
    ASSERT_FALSE(dialog.empty()) << r.both();

    // Escape in the name field cancels: nothing is written.
    type("cancelled");
    key(dialog, "Escape");
    EXPECT_TRUE(eventually([&] { return on("xdotool search --onlyvisible --name '^Save As$'").empty(); })) << r.both();
    EXPECT_FALSE(std::filesystem::exists(r.folder() + "/cancelled.qorpat"));

    // The proposed name is selected: typing replaces it. A name without a
    // suffix of the dialog's kinds takes the patcher suffix; one of them is
    // kept.
    const struct {
        const char *typed, *saved, *title;
    } cases[] = {
        {"renamed", "renamed.qorpat", "renamed"},
        {"song v1.2", "song v1.2.qorpat", "song v1.2"},
        {"guide.qorhelp", "guide.qorhelp", "guide"},
    };
    for (const auto &c : cases) {
        dialog = save_as(window);
        ASSERT_FALSE(dialog.empty()) << c.typed << "\n" << r.both();
        type(c.typed);
        key(dialog, "Return");
        const std::string saved = r.folder() + "/" + c.saved;
        EXPECT_TRUE(eventually([&] { return count_of(read_file(saved), "\"box\": {") == 2; })) << c.typed;
        EXPECT_TRUE(eventually([&] { return title(window).rfind(c.title, 0) == 0; })) << title(window);
        if (std::strcmp(c.typed, c.saved) != 0)
            EXPECT_FALSE(std::filesystem::exists(r.folder() + "/" + c.typed)) << "no file without the suffix";
    }
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(20000), 0) << r.both();
}

// A name whose file exists asks before replacing it: Cancel leaves the file
// alone and the dialog open for another name; Replace writes over it.
TEST_F(FileDialogs, AnExistingNameIsReplacedOnlyWhenTheUserAgrees) {
    qor_run r = on_display("file-dialogs-replace", {"--edit", "doc.qorpat"});
    const std::string kept = R"({"patcher": {"boxes": [], "lines": []}})";
    r.write("other.qorpat", kept);
    const std::string other = r.folder() + "/other.qorpat";
    const std::string window = open_doc(r);
    ASSERT_FALSE(window.empty()) << r.both();
    const std::string dialog = save_as(window);
    ASSERT_FALSE(dialog.empty()) << r.both();

    type("other");
    key(dialog, "Return");
    std::string question = window_named("already exists");
    ASSERT_FALSE(question.empty()) << r.both();
    EXPECT_EQ(title(question), "\u201cother.qorpat\u201d already exists. Do you want to replace it?");
    key(question, "Escape");
    EXPECT_TRUE(eventually([&] { return on("xdotool search --onlyvisible --name 'already exists'").empty(); }));
    EXPECT_EQ(read_file(other), kept);
    ASSERT_FALSE(window_named("^Save As$").empty()) << "the dialog stays for another name";
    EXPECT_TRUE(title(window).rfind("doc", 0) == 0) << title(window);

    key(dialog, "Return");
    question = window_named("already exists");
    ASSERT_FALSE(question.empty()) << r.both();
    key(question, "Return");
    EXPECT_TRUE(eventually([&] { return count_of(read_file(other), "\"box\": {") == 2; })) << read_file(other);
    EXPECT_TRUE(eventually([&] { return title(window).rfind("other", 0) == 0; })) << title(window);
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(20000), 0) << r.both();
}

// A path typed into the name field and one Return: the Open dialog opens
// the file, the Save As dialog saves into the typed folder (the browser
// alone only went to the folder and waited for another Return).
TEST_F(FileDialogs, ATypedPathIsChosenByOneReturn) {
    qor_run r = on_display("file-dialogs-path", {"--edit", "doc.qorpat"});
    std::filesystem::create_directories(r.folder() + "/other folder");
    r.write("other folder/second.qorpat", R"({"patcher": {"rect": [500.0, 80.0, 300.0, 200.0], "boxes": [], "lines": []}})");
    const std::string window = open_doc(r);
    ASSERT_FALSE(window.empty()) << r.both();

    key(window, "ctrl+o");
    const std::string open = window_named("^Open$");
    ASSERT_FALSE(open.empty()) << r.both();
    // The name field is at the foot of the list, above the package box and
    // the buttons.
    on("xdotool mousemove --window " + open + " " + std::to_string(geometry(open, "WIDTH") / 2) + " " +
       std::to_string(geometry(open, "HEIGHT") - 90) + " click 1");
    type(r.folder() + "/other folder/second.qorpat");
    key(open, "Return");
    EXPECT_FALSE(window_named("^second").empty()) << r.both();

    const std::string dialog = save_as(window);
    ASSERT_FALSE(dialog.empty()) << r.both();
    type(r.folder() + "/other folder/copy");
    key(dialog, "Return");
    const std::string saved = r.folder() + "/other folder/copy.qorpat";
    EXPECT_TRUE(eventually([&] { return count_of(read_file(saved), "\"box\": {") == 2; })) << r.both();
    EXPECT_TRUE(eventually([&] { return title(window).rfind("copy", 0) == 0; })) << title(window);
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(20000), 0) << r.both();
}

}  // namespace
