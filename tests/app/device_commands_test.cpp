// The receiver's device-file and collective commands: "maketzdv" with its
// argument forms, "dumpxpcolls" switching the collective reader's trace, and
// "checkpatcherversion" warning about newer major versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "collective_bytes.h"
#include "folder_fixture.h"
#include "qor/qor.h"
#include "qor/qor_collectives.h"
#include "qor/qor_dialogs.h"
#include "qor/qor_network.h"
#include "quiet_core_table.h"

using namespace qor::test;
namespace b = qor::test::bytes;

namespace {

// Sends messages to the object bound to the symbol "qor" and checks what they leave behind: files
// in the test's folder, patchers in memory, lines on a recording console. Dialogs, alerts and URL
// requests are answered by callbacks, which have to be installed before the message goes out
// because the command asks while it runs. Several tests change state that belongs to the whole
// process, such as the default path, the environment, the answerers and a symbol's binding, and
// put it back before they end so that later tests start alike.
object *receiver() { return static_cast<object *>(gensym("qor")->binding); }

// Each test gets its own console and core table, so the lines heard in one test can't satisfy or
// spoil a check in another.
class DeviceCommands : public folder_test {
protected:
    // Takes the arguments by value: the test tables are const, while data() here yields a mutable
    // pointer to a copy. An empty vector gives a count of 0, the form that makes a command open
    // its dialog.
    void send(const char *selector, std::vector<atom> args) {
        typedmess(receiver(), gensym(selector), static_cast<short>(args.size()), args.data());
    }
    console heard;
    // Declared after the console because it keeps a pointer to it; members are destroyed in
    // reverse order, so the scope ends while the console still exists.
    core_table_scope scope{&heard};
};

const std::string kPatcher = R"({"patcher": {"boxes": []}})";

// Compares whole files byte for byte, so a chunk too many, a missing one or a changed order fails
// as surely as wrong content.
TEST_F(DeviceCommands, MaketzdvWritesTheDeviceBesideThePatcher) {
    write("lead.qorpat", kPatcher);
    send("maketzdv", {S("m"), S("lead.qorpat"), L(folder_), S("Bass")});
    // The explicit length 5 keeps the terminating zero inside the "anno" chunk; a string built
    // from the literal alone would stop before it and the comparison would fail.
    EXPECT_EQ(read_file(path("lead.tzdv")),
              b::block("ampf", "mmmm") + b::block("anno", std::string("Bass\0", 5)) + b::block("ptch", kPatcher));
    // Two arguments: the kind and a file found along the search path.
    const t_path saved = path_getdefault();
    // This form of the message names no folder, so the default path has to lead to the test's
    // folder for the bare file name to be found.
    path_setdefault(folder_, 0);
    write("pad.qorpat", kPatcher);
    send("maketzdv", {S("instrument"), S("pad.qorpat")});
    EXPECT_EQ(read_file(path("pad.tzdv")), b::block("ampf", "iiii") + b::block("ptch", kPatcher));
    // A first argument that is no kind is the file; the kind stays audio.
    write("keys.qorpat", kPatcher);
    // The expected bytes hold no "anno" chunk, so the second argument leaves no trace in the
    // device.
    send("maketzdv", {S("keys.qorpat"), S("ignored")});
    EXPECT_EQ(read_file(path("keys.tzdv")), b::block("ampf", "aaaa") + b::block("ptch", kPatcher));
    path_setdefault(saved, 0);
    // Without a file the dialog asks; cancelled, nothing is written.
    send("maketzdv", {S("m")});
    // The console is not cleared in this test, so this covers the earlier commands too: none of
    // them posted a line.
    EXPECT_TRUE(heard.lines().empty());
}

// Checks the chunk layout by kind and annotation, and the device's name when the patcher's name
// has two dots.
TEST_F(DeviceCommands, MaketzdvLaysOutItsChunks) {
    write("synth.v2.qorpat", kPatcher);
    const std::string n = std::to_string(kPatcher.size());
    struct row {
        std::vector<atom> args;
        std::string expected;
    };
    // An unknown kind gives the same "aaaa" as audio, and a long kind name has a four-character
    // code of its own. The "anno" chunk appears just in the row that has a fourth argument,
    // between the other two chunks.
    const row rows[] = {
        {{S("midi"), S("synth.v2.qorpat"), L(folder_)}, b::block("ampf", "mmmm") + b::block("ptch", kPatcher)},
        {{S("midi"), S("synth.v2.qorpat"), L(folder_), S("abc")},
         b::block("ampf", "mmmm") + b::block("anno", std::string("abc\0", 4)) + b::block("ptch", kPatcher)},
        {{S("unknownkind"), S("synth.v2.qorpat"), L(folder_)}, b::block("ampf", "aaaa") + b::block("ptch", kPatcher)},
        {{S("notealgorithm_transformation"), S("synth.v2.qorpat"), L(folder_)},
         b::block("ampf", "natt") + b::block("ptch", kPatcher)},
    };
    for (const row &r : rows) {
        // The rows write the same device one after another, so each has to replace the file whole.
        // The third result is 12 bytes shorter than the second; a tail left over from the second
        // would show.
        send("maketzdv", r.args);
        EXPECT_EQ(read_file(path("synth.v2.tzdv")), r.expected);
    }
    // Each chunk costs 8 bytes before its content: 8 + 4 for "ampf" and 8 for the head of "ptch"
    // make 20. With the 26 bytes of this patcher the file has 46.
    EXPECT_EQ(rows[0].expected.size(), 20 + kPatcher.size());
    // The annotation adds 8 + 4 bytes, "abc" with its zero, which brings the file to 58.
    EXPECT_EQ(rows[1].expected.size(), rows[0].expected.size() + 12);
    // Just the last suffix is replaced: "synth.v2.qorpat" becomes "synth.v2.tzdv", not
    // "synth.tzdv".
    EXPECT_FALSE(std::filesystem::exists(path("synth.tzdv")));
}

// The top-level patchers, to find what a command made.
std::vector<object *> top_patchers() {
    std::vector<object *> found;
    // The callback is a plain function pointer, so the lambda captures nothing and the vector
    // reaches it through the void pointer.
    patcher_eachdo(
        +[](object *p, void *arg) -> long {
            // A patcher inside another one has a parent and is passed over.
            if (!jpatcher_get_parentpatcher(p)) static_cast<std::vector<object *> *>(arg)->push_back(p);
            return 0;
        },
        &found);
    return found;
}

// Finds the new patcher by comparing the top-level patchers before and after, since the message
// itself hands back no object.
TEST_F(DeviceCommands, OpentzdvMakesThePatcherInsideTheDevice) {
    const std::string patcher = R"({"patcher": {"boxes": [{"box": {"maxclass": "comment", "text": "inside"}}]}})";
    write("inside.qorpat", patcher);
    send("maketzdv", {S("audio"), S("inside.qorpat"), L(folder_)});
    const std::vector<object *> before = top_patchers();
    const t_path saved = path_getdefault();
    path_setdefault(folder_, 0);
    send("opentzdv", {S("inside.tzdv")});
    // A missing device must make no patcher; the count of exactly one below covers this message
    // together with the one before.
    send("opentzdv", {S("missing.tzdv")});
    path_setdefault(saved, 0);
    std::vector<object *> made;
    for (object *p : top_patchers())
        if (std::find(before.begin(), before.end(), p) == before.end()) made.push_back(p);
    ASSERT_EQ(made.size(), 1u);
    // Freed before the last check, which compares counts: with this patcher still alive the total
    // would be one above the count taken at the start.
    object_free(made[0]);
    // Without a name the dialog asks; cancelled, nothing is made.
    send("opentzdv", {});
    EXPECT_EQ(top_patchers().size(), before.size());
}

// The user's desktop is the folder given while the scope lasts.
struct desktop_scope {
    explicit desktop_scope(const std::string &folder) {
        // The value is copied at once, because the setenv that follows may invalidate the pointer
        // getenv returned.
        if (const char *now = std::getenv("XDG_DESKTOP_DIR")) was = now;
        setenv("XDG_DESKTOP_DIR", folder.c_str(), 1);
    }
    ~desktop_scope() {
        if (was)
            setenv("XDG_DESKTOP_DIR", was->c_str(), 1);
        else
            unsetenv("XDG_DESKTOP_DIR");
    }
    // Empty when the variable was not set at all, which differs from set to an empty text; the
    // destructor then removes the variable instead of setting it.
    std::optional<std::string> was;
};

// Every folder dialog chooses the folder given while the scope lasts.
struct folder_chosen {
    // Keeps the address of the caller's variable, not its value, so that variable must outlive
    // this object.
    explicit folder_chosen(t_path &folder) {
        jdialog_setanswerer(
            +[](t_panel_request *r, void *arg) -> short {
                *r->path = *static_cast<t_path *>(arg);
                return 0;
            },
            &folder);
    }
    // Removes the answerer before the variable it points to goes out of scope, provided the
    // variable was declared first, as the tests here do.
    ~folder_chosen() { jdialog_setanswerer(nullptr, nullptr); }
};

// A desktop of the test's own, a source tree of patchers and other files.
TEST_F(DeviceCommands, QorpatToQorsnipMirrorsTheTreeIntoANewFolderEachTime) {
    // The desktop lies beside the source tree, not in it, so the output is never part of the input
    // in this test.
    const std::string desktop = path("desktop");
    std::filesystem::create_directories(desktop);
    desktop_scope on_desktop(desktop);
    std::filesystem::create_directories(path("tree/sub"));
    write("tree/a.qorpat", kPatcher);
    write("tree/readme.txt", "not a patcher");
    write("tree/sub/b.qorpat", kPatcher);
    t_path tree = 0;
    char leaf[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(path("tree").c_str(), &tree, leaf), 0);
    folder_chosen chosen(tree);
    send("qorpat_to_qorsnip", {});
    // The second run finds "Converted Snippets" taken and writes into "Converted Snippets 1"; the
    // first result stays as it was.
    send("qorpat_to_qorsnip", {});
    for (const char *folder : {"Converted Snippets", "Converted Snippets 1"}) {
        const std::string made = desktop + "/" + folder;
        SCOPED_TRACE(made);
        EXPECT_TRUE(std::filesystem::exists(made + "/a.qorsnip"));
        EXPECT_TRUE(std::filesystem::exists(made + "/sub/b.qorsnip"));
        EXPECT_FALSE(std::filesystem::exists(made + "/readme.txt"));
        // The text file must be neither copied nor converted under a new suffix.
        EXPECT_FALSE(std::filesystem::exists(made + "/readme.qorsnip"));
    }
    EXPECT_FALSE(std::filesystem::exists(desktop + "/Converted Snippets 2"));
}

// The folder chosen may hold the desktop, where the converted files go, and
// links back to itself: the conversion never walks into what it writes nor
// into a folder it is already inside.
TEST_F(DeviceCommands, QorpatToQorsnipNeverWalksIntoItsOwnOutputOrRoundALink) {
    const std::string desktop = path("desktop");
    std::filesystem::create_directories(desktop + "/sub");
    desktop_scope on_desktop(desktop);
    write("desktop/a.qorpat", kPatcher);
    write("desktop/sub/b.qorpat", kPatcher);
    // A relative link resolves from the folder that holds it, so "desktop/sub/up" leads back to
    // "desktop". Following it would go round through sub/up/sub/up without end.
    std::filesystem::create_directory_symlink("..", desktop + "/sub/up");
    t_path source = 0;
    char leaf[QOR_PATH_CHARS];
    // The source is the desktop itself, so the output folder appears inside the tree being walked.
    ASSERT_EQ(path_frompathname(desktop.c_str(), &source, leaf), 0);
    folder_chosen chosen(source);
    send("qorpat_to_qorsnip", {});
    const std::string made = desktop + "/Converted Snippets";
    EXPECT_TRUE(std::filesystem::exists(made + "/a.qorsnip"));
    EXPECT_TRUE(std::filesystem::exists(made + "/sub/b.qorsnip"));
    EXPECT_FALSE(std::filesystem::exists(made + "/Converted Snippets"));
    EXPECT_FALSE(std::filesystem::exists(made + "/sub/up"));
}

// These are globals because the callbacks below capture nothing, and the one for unpacking has no
// context argument to carry a pointer. Requests and unpackings share this one list, which also
// shows their order.
std::vector<std::string> g_recorded;
long g_status = 0;
// The number the alert's answerer returns: 3 declines the unpacking and 1 agrees to it.
short g_answer = 3;
std::string g_request_url;

// Runs refused addresses, failed answers and finished downloads first with a user who declines,
// then one download with a user who agrees. The network is not used: the callback makes up the
// reply.
TEST_F(DeviceCommands, OpenprojecturlFetchesOverHttpsIntoTheTemporaryFolderAndUnpacksOnlyWhatArrivedWhole) {
    // The symbol's binding holds a function pointer here, called with a service name and a detail;
    // the test sets it back to null at the end.
    gensym("##qor_standin##")->binding = reinterpret_cast<void *>(
        +[](const char *service, const char *detail) { g_recorded.push_back(std::string(service) + " " + detail); });
    // The URL request class answers through its recording seam.
    qorurl_initclass();
    qorurl_setanswerer(+[](t_dictionary *request, void *) -> t_dictionary * {
        // Both start as empty text, so a key missing from the request still leaves a string that
        // can be recorded.
        const char *url = "", *out = "";
        dictionary_getstring(request, gensym("url"), &url);
        dictionary_getstring(request, gensym("filename_out"), &out);
        g_request_url = url;
        g_recorded.push_back(std::string("qorurl set_dictionary ") + url + " " + out);
        // Each request gets a new dictionary, handed over to the caller; the callback keeps no
        // pointer to it.
        t_dictionary *reply = dictionary_new();
        dictionary_appendlong(reply, gensym("status"), g_status);
        dictionary_appendstring(reply, gensym("body"), "");
        dictionary_appendlong(reply, gensym("content_length_download"), 120);
        return reply;
    }, nullptr);
    struct row {
        std::vector<atom> args;
        long status;
        const char *posted;  // or null
        bool requested;
    };
    g_answer = 3;  // the user declines
    wind_advise_setanswerer(+[](const t_alert_request *, void *) -> short { return g_answer; }, nullptr);
    // The first three addresses are refused before a request is made: no scheme, http, and a path
    // ending in "..". The last row's three atoms are joined with slashes into one address. Status
    // 304 posts nothing, unlike 404.
    const row rows[] = {
        {{S("ftp.example.com/x.qorzip")}, 200, "openprojecturl: malformed URL", false},
        {{S("http://example.com/x.qorzip")}, 200, "openprojecturl: only https", false},
        {{S("https://example.com/../../x.qorzip/..")}, 200, "openprojecturl: no file name", false},
        {{S("https://example.com/get/x.qorzip")}, 404, "url: status reponse 404", true},
        {{S("https://example.com/get/x.qorzip")}, 304, nullptr, true},
        {{S("https://example.com"), S("projects"), S("y.qorzip")}, 200, nullptr, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.posted ? r.posted : "quiet");
        heard.clear();
        // Cleared for each row, so the last row's record is what remains after the loop for the
        // checks there.
        g_recorded.clear();
        g_status = r.status;
        send("openprojecturl", r.args);
        if (r.posted) {
            EXPECT_TRUE(heard.heard(r.posted));
        } else {
            EXPECT_TRUE(heard.lines().empty());
        }
        EXPECT_EQ(!g_recorded.empty(), r.requested);
        // Nothing is unpacked unless the user agrees.
        for (const std::string &s : g_recorded) EXPECT_EQ(s.rfind("project_unpack", 0), std::string::npos) << s;
    }
    // Exactly one record means the request was made and the declined unpacking was not.
    ASSERT_EQ(g_recorded.size(), 1u);
    EXPECT_EQ(g_request_url, "https://example.com/projects/y.qorzip");
    EXPECT_NE(g_recorded[0].find("/y.qorzip"), std::string::npos);
    // Confirmed by the user, a whole download is unpacked.
    g_answer = 1;
    g_recorded.clear();
    g_status = 200;
    send("openprojecturl", {S("https://example.com/get/z.qorzip")});
    wind_advise_setanswerer(nullptr, nullptr);
    // Two records in this order: the request, then the unpacking, which is given the bare file
    // name. The assertion guards the index below.
    ASSERT_EQ(g_recorded.size(), 2u);
    EXPECT_EQ(g_recorded[1], "project_unpack z.qorzip");
    gensym("##qor_standin##")->binding = nullptr;
    qorurl_setanswerer(nullptr, nullptr);
}

// Opens the same collective with the trace on and then off.
TEST_F(DeviceCommands, DumpxpcollsSwitchesTheReadersTrace) {
    write("traced.qbf", b::collective({{"a.txt", "x"}}));
    // The four characters are packed with the first in the highest byte.
    const t_fourcc type = ('q' << 24) | ('b' << 16) | ('@' << 8) | 'c';
    // On comes before off, so the second pass shows that the switch really goes back, and the
    // trace is left off for later tests.
    for (long on : {1, 0}) {
        heard.clear();
        send("dumpxpcolls", {L(on)});
        t_xpcoll *x = xpcoll_open("traced.qbf", folder_, type, 0, 0, nullptr);
        ASSERT_NE(x, nullptr);
        xpcoll_reference(x);
        xpcoll_dereference(x);
        EXPECT_EQ(heard.heard("reading directory: starts at offset 17"), on == 1) << on;
        EXPECT_EQ(heard.heard("  filename: a.txt"), on == 1) << on;
    }
}

TEST_F(DeviceCommands, CheckpatcherversionWarnsAboutANewerMajorVersionAndAlwaysAnswersZero) {
    // The method is fetched and called directly because the test needs its return value and passes
    // plain longs rather than atoms.
    method check = zgetfn(receiver(), gensym("checkpatcherversion"));
    ASSERT_NE(check, nullptr);
    // A function pointer may be cast to another type and back but must be called with its real
    // signature, so this parameter list has to follow the method's.
    auto ask = reinterpret_cast<long (*)(object *, long, long, long)>(reinterpret_cast<void (*)()>(check));
    // The running version is 9.1.2, as the warning says, so 9.5.0 is newer in its minor number
    // alone and stays silent.
    EXPECT_EQ(ask(receiver(), 9, 5, 0), 0);
    EXPECT_TRUE(heard.lines().empty());
    // The major number 10 is above 9, so the warning is posted, yet the answer is still 0.
    EXPECT_EQ(ask(receiver(), 10, 0, 1), 0);
    const std::vector<std::string> lines = heard.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "You are opening a patcher or device created with Qor 10 in an older");
    EXPECT_EQ(lines[1], "version of the software (9.1.2). It's possible that everything");
    EXPECT_EQ(lines[4].rfind("is available from ", 0), 0u);
}

}  // namespace
