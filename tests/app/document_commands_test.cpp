// The receiver's document commands: files opened and closed under a name,
// one copy kept under a front name, the image export's arguments, files
// revealed through the desktop's opener, and the commands that only reach
// later layers' stand-ins.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "folder_fixture.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "standin_recorder.h"

using namespace qor::test;

namespace {

// Looks the receiver up through the symbol "qor" at each call and keeps no pointer. Every command
// in these tests reaches the object bound there at that moment.
object *receiver() { return static_cast<object *>(gensym("qor")->binding); }

// A reference, not a copy: SetUp clears the recorder's own list through it, so a test reads just
// the requests made since then.
std::vector<std::string> &g_standins = standin_recorder::asked();

// A view that notes what it is asked to export.
std::vector<std::string> g_exports;
// Writes one text line per call, so a test can compare all arguments at once. A null rectangle
// prints as four -1 and an all-zero one as four 0, which keeps "no rectangle passed" apart from
// "an empty rectangle passed". %g drops trailing zeros: 2.5, 30, 40 print as "2.5 30 40".
void export_view_doexportimage(object *, symbol *file, t_ptr_int dpi, t_rect *r) {
    char line[256];
    std::snprintf(line, sizeof line, "%s %ld %g %g %g %g", file ? file->name : "(none)", static_cast<long>(dpi),
                  r ? r->x : -1, r ? r->y : -1, r ? r->width : -1, r ? r->height : -1);
    g_exports.push_back(line);
}
// The class is made and registered once, on the first call, because the static's initialiser runs
// only then. Each call returns a new object that the caller has to unlink and free.
object *export_view() {
    static qorclass *c = [] {
        qorclass *k = class_new("dc.exportview", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(export_view_doexportimage)), "doexportimage", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<object *>(object_alloc(c));
}

const std::string kPatcher = R"({"patcher": {"boxes": []}})";

class DocumentCommands : public folder_test {
protected:
    void SetUp() override {
        folder_test::SetUp();
        saved_default_ = path_getdefault();
        // Makes the test's folder the default, so that a command given a bare file name, with no
        // folder argument, still finds the file. The old default has to be read first, for
        // TearDown.
        path_setdefault(folder_, 0);
        g_standins.clear();
    }
    void TearDown() override {
        path_setdefault(saved_default_, 0);
    }
    // Serves the posts before returning, so a test can look at the console right after a send. The
    // arguments are taken by value, which gives typedmess a writable array that lives until the
    // call is over.
    void send(const char *selector, std::vector<atom> args) {
        typedmess(receiver(), gensym(selector), static_cast<short>(args.size()), args.data());
        serve_posts();
    }
    // The cast is unchecked: whatever is bound comes back as an object pointer, even a dictionary.
    // Compare the result with a known pointer or null before relying on its kind.
    object *bound(const char *name) { return static_cast<object *>(gensym(name)->binding); }

    console heard;
    // Takes the address of the console, so it must stay declared after it: members are built in
    // order and destroyed in reverse, and the console outlives the scope.
    core_table_scope scope{&heard};
    standin_recorder standins;
    t_path saved_default_ = 0;
};

TEST_F(DocumentCommands, OpenfileBindsTheNameToTheLoadedPatcherAndClosefileLetsItGo) {
    write("song.qorpat", kPatcher);
    send("openfile", {S("doc78a"), S("song.qorpat"), L(folder_)});
    object *p = bound("doc78a");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(object_classname(p), gensym("jpatcher"));
    // The second open must be refused and leave the first patcher bound, hence the pointer
    // comparison below.
    send("openfile", {S("doc78a"), S("song.qorpat"), L(folder_)});
    EXPECT_TRUE(heard.heard("openfile: doc78a: symbol in use"));
    EXPECT_EQ(bound("doc78a"), p);
    send("openfile", {S("doc78b"), S("absent.qorpat")});
    EXPECT_TRUE(heard.heard("openfile: absent.qorpat: file not found"));
    EXPECT_EQ(bound("doc78b"), nullptr);

    send("closefile", {S("doc78a")});
    EXPECT_EQ(bound("doc78a"), nullptr);
    // Freed at low priority: a later "openfile" of the name loads anew.
    send("openfile", {S("doc78a"), S("song.qorpat"), L(folder_)});
    ASSERT_NE(bound("doc78a"), nullptr);
    send("closefile", {S("doc78a")});
}

TEST_F(DocumentCommands, ANameIsUnboundWhenItsDocumentIsFreedAnotherWay) {
    write("closed.qorpat", kPatcher);
    send("openfile", {S("doc78c"), S("closed.qorpat"), L(folder_)});
    object *p = bound("doc78c");
    ASSERT_NE(p, nullptr);
    // No "closefile" is involved here, so freeing the patcher must itself clear the name.
    // Otherwise the symbol would keep a pointer to freed memory, and the "closefile" below would
    // find it.
    object_free(p);  // as when its window is closed
    EXPECT_EQ(bound("doc78c"), nullptr);
    send("closefile", {S("doc78c")});
    EXPECT_TRUE(heard.heard("closefile: no patcher associated with doc78c"));
}

TEST_F(DocumentCommands, ClosefileOfSomethingElseThanAPatcherUnbindsNothing) {
    t_dictionary *d = dictionary_new();
    gensym("doc78d")->binding = d;
    send("closefile", {S("doc78d")});
    EXPECT_TRUE(heard.heard("closefile: no patcher associated with doc78d"));
    EXPECT_EQ(bound("doc78d"), reinterpret_cast<object *>(d));
    // Cleared by hand before the free, since the test made this binding itself and the symbol
    // lives on.
    gensym("doc78d")->binding = nullptr;
    object_free(d);
}

TEST_F(DocumentCommands, AProjectFoundAlongTheSearchPathLoadsAsADropAndLeavesTheNameUnbound) {
    write("tour.qorproj", "{}");
    t_fileinfo info{};
    path_fileinfo("tour.qorproj", folder_, &info);
    info.type = 0x6d50726a;  // mPrj
    ASSERT_EQ(path_setfileinfo("tour.qorproj", folder_, &info), 0);
    send("openfile", {S("doc78e"), S("tour.qorproj")});
    EXPECT_EQ(bound("doc78e"), nullptr);
    EXPECT_FALSE(heard.heard("file not found"));
}

TEST_F(DocumentCommands, OpenfilefrontKeepsOneCopyUntilItIsFreed) {
    write("front.qorpat", kPatcher);
    send("openfilefront", {S("doc78f"), S("front.qorpat")});
    // The window is looked up by file and folder because "openfilefront" leaves the name unbound,
    // as the next check shows.
    object *first = loader_findtoplevelwindow("front.qorpat", folder_);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(bound("doc78f"), nullptr);  // free for "openfile" again
    EXPECT_EQ(object_attr_getsym(first, gensym("openfrontname")), gensym("doc78f"));
    // Shown, not loaded: with the file gone a load would fail aloud.
    std::filesystem::remove(path("front.qorpat"));
    send("openfilefront", {S("doc78f"), S("front.qorpat")});
    EXPECT_TRUE(heard.lines().empty());
    object_free(first);
    // With the kept copy freed the command has to load again, and the file is gone. The miss is
    // posted under "openfile", not under the name of the command sent.
    send("openfilefront", {S("doc78f"), S("front.qorpat")});
    EXPECT_TRUE(heard.heard("openfile: front.qorpat: file not found"));
    write("front.qorpat", kPatcher);
    send("openfilefront", {S("doc78f"), S("front.qorpat")});
    object *again = loader_findtoplevelwindow("front.qorpat", folder_);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(object_attr_getsym(again, gensym("openfrontname")), gensym("doc78f"));
    // Boxes that are not there show nothing; a name never opened neither.
    send("tinge", {S("doc78f"), S("nosuchbox"), S("another")});
    send("showtinge", {S("neveropened"), S("box")});
    // The console is not cleared in this test, so the one line is the "file not found" from above;
    // the two commands just sent added nothing.
    EXPECT_TRUE(heard.lines().size() == 1u);
    object_free(again);
}

TEST_F(DocumentCommands, ExportimageNamesWhatIsMissing) {
    write("view.qorpat", kPatcher);
    send("openfile", {S("doc78g"), S("view.qorpat"), L(folder_)});
    ASSERT_NE(bound("doc78g"), nullptr);
    // Opened, the patcher shows in a view (one without a canvas here, where
    // there is no display); the last row asks about a patcher with none.
    ASSERT_NE(jpatcher_get_firstview(bound("doc78g")), nullptr);
    while (object *v = jpatcher_get_firstview(bound("doc78g"))) object_free(v);
    struct row {
        std::vector<atom> args;
        const char *posted;
    };
    const row rows[] = {
        {{}, "exportimage: missing arguments\n"},
        {{S("doc78nobody")}, "exportimage: no patcher associated with doc78nobody"},
        {{S("doc78g"), S("out.png"), L(3)}, "exportimage: no patcherview for patcher"},
    };
    for (const row &r : rows) {
        heard.clear();
        send("exportimage", r.args);
        ASSERT_EQ(heard.lines().size(), 1u) << r.posted;
        EXPECT_NE(heard.lines()[0].find(r.posted), std::string::npos) << heard.lines()[0];
    }
    EXPECT_TRUE(g_standins.empty()) << ::testing::PrintToString(g_standins);
    // A view that cannot export says so.
    t_dictionary *dumb = dictionary_new();
    jpatcher_linkview(bound("doc78g"), reinterpret_cast<object *>(dumb));
    heard.clear();
    send("exportimage", {S("doc78g"), S("out.png")});
    EXPECT_TRUE(heard.heard("exportimage: the patcher's view cannot export images"));
    // Unlinked before it is freed, so the patcher is not left with a view that no longer exists.
    jpatcher_unlinkview(bound("doc78g"), reinterpret_cast<object *>(dumb));
    object_free(dumb);
    // With a view: the file, the resolution (the flags word) and the rectangle as given.
    object *view = export_view();
    jpatcher_linkview(bound("doc78g"), view);
    struct exported {
        std::vector<atom> args;
        const char *asked;
    };
    // Arguments left out arrive as zeros. In the last row a number stands where the file name
    // would be: it is taken as the resolution and the file stays null, giving "(none) 5 0 0 0 0".
    const exported asks[] = {
        {{S("doc78g")}, "(none) 0 0 0 0 0"},
        {{S("doc78g"), S("out.png")}, "out.png 0 0 0 0 0"},
        {{S("doc78g"), S("out.png"), L(3)}, "out.png 3 0 0 0 0"},
        {{S("doc78g"), S("out.png"), L(3), L(1), F(2.5), L(30), L(40)}, "out.png 3 1 2.5 30 40"},
        {{S("doc78g"), L(5)}, "(none) 5 0 0 0 0"},
    };
    for (const exported &e : asks) {
        g_exports.clear();
        send("exportimage", e.args);
        EXPECT_EQ(g_exports, std::vector<std::string>{e.asked});
    }
    jpatcher_unlinkview(bound("doc78g"), view);
    object_free(view);
    send("closefile", {S("doc78g")});
}

TEST_F(DocumentCommands, RevealOpensTheFilesFolderWithTheDesktopOpener) {
    // A recording opener first on the search path of programs.
    const std::string bin = path("bin"), log = path("opened.txt");
    std::filesystem::create_directories(bin);
    // The script appends each argument on a line of its own, so a folder name split at its space
    // would show up as two lines in the log.
    write("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + "'; done\n");
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    // Copied into a string, because the setenv below may invalidate the pointer getenv returned.
    const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + saved_path).c_str(), 1);
    std::filesystem::create_directories(path("with space"));
    write("with space/notes.txt", "x");
    t_path spaced = 0;
    char leaf[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(path("with space").c_str(), &spaced, leaf), 0);
    path_setdefault(spaced, 0);
    send("reveal", {S("notes.txt")});
    send("reveal", {S("nofile78.txt")});
    setenv("PATH", saved_path.c_str(), 1);
    // An exact match: the opener ran with the folder as its one argument, and the missing file did
    // not start it.
    EXPECT_EQ(read_file(log), path("with space") + "\n");
    EXPECT_TRUE(heard.heard("Could not locate file at path nofile78.txt"));
}

// A new text takes the next untitled name, as a new patcher does.
TEST_F(DocumentCommands, NewtextTakesTheNextUntitledName) {
    const std::string before = jwind_nextuntitled()->name;
    send("newtext", {});
    const std::string after = jwind_nextuntitled()->name;
    const int n = std::atoi(before.c_str() + std::string("Untitled").size());
    // Asking for a name uses it up. If before is "Untitled3", the text takes Untitled4 and the
    // next request gives "Untitled5", which is n + 2.
    EXPECT_EQ(after, "Untitled" + std::to_string(n + 2)) << "the text took Untitled" << n + 1;
}

TEST_F(DocumentCommands, CommandsOfLaterLayersReachTheirStandIns) {
    // Without the editor's single-object windows the preferences are a stand-in.
    symbol *windows = gensym("singleinspector_new");
    void *was = windows->binding;
    windows->binding = nullptr;
    send("newtable", {});
    EXPECT_TRUE(heard.heard("qor_newtable: no longer supported"));
    send("preferences", {S("Audio"), S("samplerate")});
    send("savesingletonspref", {});
    send("about", {});
    send("midisetup", {});
    for (const char *legacy : {"newpatcher", "install", "showdebugger", "setqorwindowsize", "optionsdirty"})
        send(legacy, {});
    EXPECT_EQ(g_standins, (std::vector<std::string>{"singleinspector qor tab Audio selectrow samplerate",
                                                    "singleinspector qor tab Files and Folders selectrow savesingletons",
                                                    "sysmidi_setup"}));
    // What the user asked for is not done, and the console says so.
    for (const char *what : {"the preferences window", "the MIDI set-up"})
        EXPECT_TRUE(heard.heard(std::string(what) + " is not available in this version")) << what;
    windows->binding = was;
}

int g_shown = 0;
void count_show() { ++g_shown; }

TEST_F(DocumentCommands, ShowwatchpointsCallsTheFunctionTheEditorPublishes) {
    symbol *name = gensym("tapcontroller_show");
    void *was = name->binding;
    name->binding = nullptr;
    send("showwatchpoints", {});  // without the editor nothing opens
    name->binding = reinterpret_cast<void *>(&count_show);
    // Reset after the send without a binding, so the count covers only calls made through the
    // published function.
    g_shown = 0;
    send("showwatchpoints", {});
    EXPECT_EQ(g_shown, 1);
    send("showwiretaps", {});
    EXPECT_EQ(g_shown, 1) << "the older name does nothing";
    name->binding = was;
}

}  // namespace
