// Loading externals from bundles: classes that their entry points register,
// the old "main" entry point with the setup calls, refusals (another
// machine's library, a library that cannot be bound, a truncated library,
// no entry point, one that throws), the failures remembered until the main queue has run,
// aliases from the name tables, the class lookups by name, the capture of
// what a library prints while other threads write, the question asked before
// loading a bundle that others may have changed, and the qor program opening
// externals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "qor/qor.h"
#include "quiet_core_table.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kBundlesDir = qor::test::test_externals_dir();
const char *const kBundles = kBundlesDir.c_str();
constexpr const char *kChildMarker = "QOR_EXTERNALS_CHILD";

// Records the console and loads externals for real.
class loading_console : public qor::test::console {
public:
    long external_load(const char *filename, t_path path, symbol *classname) override {
        return ::external_load(filename, path, classname);
    }
};

t_path bundles_path() {
    t_path path = 0;
    char name[QOR_PATH_CHARS];
    return path_frompathname(kBundles, &path, name) == 0 ? path : 0;
}

t_atom_long get(void *x) {
    return reinterpret_cast<t_atom_long>(object_method(x, gensym("get"), nullptr, nullptr, nullptr, nullptr));
}

// An object of a box class made from its name with one integer argument.
void *make_with(const char *classname, t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    return object_new_typed(gensym("box"), gensym(classname), 1, &a);
}

void send_int(void *x, t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    typedmess(static_cast<object *>(x), gensym("int"), 1, &a);
}

class Externals : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = bundles_path();
        ASSERT_NE(path_, 0) << kBundles;
        path_addpath(path_, 0, 0);
        external_loadfailclear(nullptr, nullptr, 0, nullptr);
    }
    void TearDown() override {
        path_removepath(path_);
        path_freecache();
    }
    long load(const char *file, const char *classname) {
        return external_load(file, path_, gensym(classname));
    }
    t_path path_ = 0;
    loading_console console_;
    qor::test::core_table_scope scope_{&console_};
};

// A class name recorded as defined in qe_counter's file loads that file;
// the class the entry point registered is found under the file's other
// names too. (First in this file: qe_counter must not be loaded yet.)
TEST_F(Externals, NameTableNamesLoadTheirFileAndBecomeAliases) {
    if (class_getifloaded(gensym("box"), gensym("qe_counter"), nullptr)) GTEST_SKIP() << "qe_counter is loaded";
    atom args[2];
    atom_setsym(args, gensym("qe_tally"));
    atom_setsym(args + 1, gensym("qe_counter"));
    typedmess(static_cast<object *>(gensym("qor")->binding), gensym("objectfile"), 2, args);
    void *x = object_new_typed(gensym("box"), gensym("qe_tally"), 0, nullptr);
    ASSERT_NE(x, nullptr) << ::testing::PrintToString(console_.lines());
    EXPECT_EQ(object_classname(x), gensym("qe_counter"));
    qorclass *alias = class_getifloaded(gensym("box"), gensym("qe_tally"), nullptr);
    ASSERT_NE(alias, nullptr);
    EXPECT_TRUE(alias->flags & CLASS_FLAG_ALIAS);
    object_free(x);
    EXPECT_TRUE(console_.lines().empty()) << ::testing::PrintToString(console_.lines());
}

// Made by name, the missing class is loaded from the search path; the class
// then is a box class from that folder, found also ignoring case and with the
// bundle suffix, and its objects answer their methods.
TEST_F(Externals, ConstructorsByNameLoadTheMissingExternal) {
    void *typed = make_with("qe_counter", 3);
    ASSERT_NE(typed, nullptr) << ::testing::PrintToString(console_.lines());
    qorclass *c = class_findbyname(gensym("box"), gensym("qe_counter"), nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(class_getpath(c), path_);
    EXPECT_EQ(classname_isexternal(gensym("qe_counter")), 1);
    EXPECT_EQ(class_getifloaded_casefree(gensym("box"), gensym("QE_Counter")), c);
    EXPECT_EQ(class_getifloaded_casefree(gensym("box"), gensym("QE_COUNTER.qbo")), c);
    EXPECT_EQ(auxtable_checksym(gensym("Qe_Counter")), gensym("qe_counter"));

    EXPECT_EQ(get(typed), 3);
    typedmess(static_cast<object *>(typed), gensym("bang"), 0, nullptr);
    send_int(typed, 5);
    EXPECT_EQ(get(typed), 9);
    // object_new hands its arguments to the constructor as they are: the
    // class's (selector, count, atoms).
    void *plain = object_new(gensym("box"), gensym("qe_counter"), gensym("qe_counter"), 0L, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(get(plain), 0);
    short handled = 0;
    atom three;
    atom_setlong(&three, 3);
    object *found = auxtable_search(&handled, gensym("QE_COUNTER"), 1, &three);
    EXPECT_EQ(handled, 1);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(get(found), 3);
    for (void *x : {typed, plain, static_cast<void *>(found)}) object_free(x);
    EXPECT_TRUE(console_.lines().empty()) << ::testing::PrintToString(console_.lines());
}

// An external whose library exports "main" alone is run through it; its
// setup call describes the class in the install record.
TEST_F(Externals, MainWithoutExtMainLoadsThroughMain) {
    void *x = make_with("qe_mainonly", 21);
    ASSERT_NE(x, nullptr) << ::testing::PrintToString(console_.lines());
    EXPECT_EQ(get(x), 21);
    send_int(x, 4);
    EXPECT_EQ(get(x), 8);
    EXPECT_EQ(classname_isexternal(gensym("qe_mainonly")), 1);
    object_free(x);
    EXPECT_EQ(gensym("#I")->binding, nullptr);
}

// Another machine's library is refused once with a message; the same file
// fails silently until the queued call has emptied the failures, and then is
// reported again.
TEST_F(Externals, ForeignArchitectureIsReportedOncePerBurst) {
    const std::string message = "qe_foreign: could not load due to incorrect architecture";
    EXPECT_EQ(load("qe_foreign.qbo", "qe_foreign"), -1);
    EXPECT_EQ(object_new_typed(gensym("box"), gensym("qe_foreign"), 0, nullptr), nullptr);
    EXPECT_EQ(load("qe_foreign.qbo", "qe_foreign"), -1);
    EXPECT_EQ(console_.count(message), 1) << ::testing::PrintToString(console_.lines());
    sched_dequeue();  // the main queue runs the queued call
    EXPECT_EQ(load("qe_foreign.qbo", "qe_foreign"), -1);
    EXPECT_EQ(console_.count(message), 2);
    EXPECT_EQ(class_getifloaded(gensym("box"), gensym("qe_foreign"), nullptr), nullptr);
}

TEST_F(Externals, RefusalsSayWhy) {
    struct refusal {
        const char *file, *classname, *message;
    };
    const refusal cases[] = {
        {"qe_unresolved.qbo", "qe_unresolved",
         "qe_unresolved: unable to load object bundle executable: "},
        {"qe_noentry.qbo", "qe_noentry",
         "qe_noentry: unable to load extern, object has no function named 'ext_main' or 'main'"},
        // Cut short, its data lies past the end of the file: the loader
        // would fault on it rather than fail.
        {"qe_truncated.qbo", "qe_truncated", "qe_truncated.so: file too short: the library is truncated"},
        {"qe_throws.qbo", "qe_throws",
         "qe_throws: unable to load extern, its entry point threw an exception: qe_throws cannot start"},
    };
    for (const refusal &r : cases) {
        EXPECT_EQ(load(r.file, r.classname), -1) << r.file;
        EXPECT_TRUE(console_.heard(r.message)) << ::testing::PrintToString(console_.lines());
    }
    // The load that threw is over: nothing is being installed, and what its
    // entry point registered before it threw stays.
    EXPECT_EQ(gensym("#I")->binding, nullptr);
    EXPECT_NE(class_getifloaded(gensym("box"), gensym("qe_throws"), nullptr), nullptr);
    EXPECT_TRUE(console_.heard("qe_function_nobody_defines"));
    EXPECT_EQ(external_bundleload(reinterpret_cast<void *>(1), "qe_counter.qbo", "qe_counter", path_), -1);
    EXPECT_TRUE(console_.heard("can't load extern qe_counter.qbo from memory"));
}

// The pre-load checks a bundle without running it.
TEST_F(Externals, PreloadChecksWithoutLoading) {
    char *library = nullptr;
    long bad = -1;
    EXPECT_EQ(external_bundleload_preload("qe_noentry.qbo", path_, &library, &bad), 0);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(std::string(library), std::string(kBundles) + "/qe_noentry.qbo/qe_noentry.so");
    EXPECT_EQ(external_bundleload_contains_valid_architecture(library), 1);
    sysmem_freeptr(library);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(external_bundleload_preload("qe_foreign.qbo", path_, &library, &bad), -1);
    EXPECT_EQ(library, nullptr);
    EXPECT_EQ(bad, 1);
    EXPECT_NE(external_bundleload_preload("qe_absent.qbo", path_, nullptr, nullptr), 0);
    EXPECT_TRUE(console_.lines().empty()) << ::testing::PrintToString(console_.lines());
}

// Files that are no external bundle are not loaded, and nothing is said.
TEST_F(Externals, OnlyExternalBundlesLoad) {
    const std::string root = qor::test::scratch_folder("not-externals");
    fs::create_directories(root + "/plain");
    fs::create_directories(root + "/thing.component");
    fs::create_directories(root + "/empty.qbo");
    t_path folder = 0;
    char name[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(root.c_str(), &folder, name), 0);
    EXPECT_EQ(external_load("plain", folder, gensym("plain")), -1);
    EXPECT_EQ(external_load("thing.component", folder, gensym("thing")), -1);
    EXPECT_EQ(external_load("missing.qbo", folder, gensym("missing")), -1);
    EXPECT_TRUE(console_.lines().empty()) << ::testing::PrintToString(console_.lines());
    // A bundle without its library.
    EXPECT_EQ(external_load("empty.qbo", folder, gensym("empty")), -1);
    EXPECT_EQ(console_.count("empty: unable to create object bundle"), 1);
}

TEST_F(Externals, WhichNamesAreLookedForInFiles) {
    struct expectation {
        const char *space, *name;
        long check;
    };
    const expectation cases[] = {
        {"box", "patcher", 0}, {"box", "p", 0}, {"box", "qe_nothing", 1},
        {"nobox", "patcher", 1}, {"nobox", "anything", 1}, {nullptr, "p", 0},
    };
    for (const expectation &e : cases)
        EXPECT_EQ(class_should_check_externals(e.space ? gensym(e.space) : nullptr, gensym(e.name)), e.check)
            << (e.space ? e.space : "null") << " " << e.name;
    EXPECT_EQ(class_findbyname_casefree(gensym("box"), gensym("qe_nothing_here")), nullptr);
    EXPECT_EQ(class_load(gensym("qe_nothing_here"), nullptr, nullptr), -1);
}

// --- Capturing what is printed while an external loads ------------------------

// Points this process's standard output at a file until restored, so that a
// test can read what reached the stream's destination.
class stdout_to_file {
public:
    explicit stdout_to_file(const std::string &file) : file_(file) {
        fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(out, 0) << file;
        dup2(out, STDOUT_FILENO);
        close(out);
    }
    ~stdout_to_file() { restore(); }
    void restore() {
        if (saved_ < 0) return;
        fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }
    // What reached the file, once restored.
    std::string shown() {
        restore();
        return qor::test::read_file(file_);
    }

private:
    std::string file_;
    int saved_ = -1;
};

// The capture hands over what this thread and another wrote, and both still
// reach the stream's own destination.
TEST(OutputCapture, CopiesEveryThreadsWritesThrough) {
    stdout_to_file destination(qor::test::scratch_folder("capture") + "/stdout.txt");
    t_redirect *r = redirect_open(0);
    ASSERT_NE(r, nullptr);
    std::thread other([] { ASSERT_EQ(write(STDOUT_FILENO, "theirs\n", 7), 7); });
    ASSERT_EQ(write(STDOUT_FILENO, "mine\n", 5), 5);
    other.join();
    char **text = nullptr;
    redirect_close(r, &text);
    ASSERT_EQ(write(STDOUT_FILENO, "after\n", 6), 6);
    std::string shown = destination.shown();
    ASSERT_NE(text, nullptr);
    std::string captured(*text);
    sysmem_freehandle(text);
    EXPECT_NE(captured.find("mine\n"), std::string::npos) << captured;
    EXPECT_NE(captured.find("theirs\n"), std::string::npos) << captured;
    EXPECT_EQ(captured.find("after"), std::string::npos) << captured;
    for (const char *line : {"mine\n", "theirs\n", "after\n"})
        EXPECT_NE(shown.find(line), std::string::npos) << line << " in " << shown;
}

TEST(OutputCapture, PostsEachLine) {
    qor::test::console console;
    qor::test::core_table_scope scope(&console);
    t_redirect *r = redirect_open(1);
    ASSERT_NE(r, nullptr);
    fprintf(stderr, "first\r\n\nsecond");
    redirect_close_and_post(r, nullptr, 0);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{" first", " second"}));
    redirect_close(nullptr, nullptr);
    EXPECT_TRUE(console.heard("trying to close NULL redirect"));
}

// In the editor a load is captured: another thread that writes all along
// loses nothing, and the library's own line is shown too.
TEST(OutputCapture, AnotherThreadWritingWhileAnExternalLoads) {
    auto r = qor::test::run_program("/proc/self/exe", {"--gtest_filter=OutputCaptureChild.*"},
                                    {"QOR_TEST_TARGET_FLAGS=1", "QE_SLOW_LOAD=1", std::string(kChildMarker) + "=1"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

TEST(OutputCaptureChild, LoadWhileAnotherThreadWrites) {
    if (!std::getenv(kChildMarker)) GTEST_SKIP() << "runs as a child of AnotherThreadWritingWhileAnExternalLoads";
    ASSERT_EQ(qor_core_is_qor_target_editor(), 1);
    loading_console console;
    qor::test::core_table_scope scope(&console);
    stdout_to_file destination(qor::test::scratch_folder("capture-child") + "/stdout.txt");

    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        while (!stop.load()) {
            std::string line = "other " + std::to_string(written.load()) + "\n";
            if (write(STDOUT_FILENO, line.data(), line.size()) == static_cast<ssize_t>(line.size())) ++written;
            usleep(2000);
        }
    });
    usleep(20000);
    const int before = written.load();
    long result = external_load("qe_mainonly.qbo", bundles_path(), gensym("qe_mainonly"));
    const int during = written.load() - before;
    usleep(20000);
    stop = true;
    writer.join();
    std::string shown = destination.shown();
    EXPECT_EQ(result, 0) << ::testing::PrintToString(console.lines());
    // The load takes 300 ms; a writer every 2 ms leaves many lines even on a
    // busy machine where the sleeps run long.
    ASSERT_GE(during, 3) << "the writer wrote all through the slow load";
    for (int i = 0; i < written.load(); ++i)
        EXPECT_NE(shown.find("other " + std::to_string(i) + "\n"), std::string::npos) << i;
    EXPECT_NE(shown.find("qe_mainonly: library loading\n"), std::string::npos) << shown;
    EXPECT_TRUE(console.lines().empty()) << ::testing::PrintToString(console.lines());
}

// --- Bundles others may have changed --------------------------------------------------

constexpr const char *kPolicyChild = "QOR_EXTERNALS_POLICY_CHILD";

// A copy of a fixture bundle in a folder; with shared set, the group may
// write to its library. The folder's path id.
t_path bundle_copy(const std::string &folder, const char *name, bool shared) {
    const std::string bundle = folder + "/" + name + ".qbo";
    fs::create_directories(folder);
    fs::copy(kBundlesDir + "/" + name + ".qbo", bundle, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::permissions(folder, fs::perms(0755));
    fs::permissions(bundle, fs::perms(0755));
    fs::permissions(bundle + "/" + name + ".so", fs::perms(shared ? 0775 : 0755));
    t_path path = 0;
    char file[QOR_PATH_CHARS];
    return path_frompathname(folder.c_str(), &path, file) == 0 ? path : 0;
}

// Outside the runtime application a bundle that others may have changed is
// loaded only when the user agrees; without a display (or with dialogs
// suppressed) the answer is no. The user's own bundles and those of the
// support folder load without a question; a bundle changed since it loaded
// is asked about again. The runtime application asks nothing. The editor
// runs in a copy of this program beside a support folder of its own.
TEST(BundlePolicy, TheEditorAsksBeforeLoadingABundleOthersMayHaveChanged) {
    const std::string root = qor::test::scratch_folder("bundle-policy");
    const std::string app = root + "/app";
    fs::create_directories(app + "/resources");
    fs::copy_file("/proc/self/exe", app + "/externals_test");
    fs::create_directories(root + "/home");
    auto r = qor::test::run_program(app + "/externals_test", {"--gtest_filter=BundlePolicyChild.*"},
                                    {"QOR_TEST_TARGET_FLAGS=1", "HOME=" + root + "/home",
                                     "XDG_DATA_HOME=" + root + "/home/.local/share", "DISPLAY=",
                                     std::string(kPolicyChild) + "=" + root});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    // The question went to standard error, for each bundle asked about.
    const std::string question = "prompt: External may have been changed by another user";
    std::size_t asked = 0;
    for (std::size_t at = r.out.find(question); at != std::string::npos; at = r.out.find(question, at + 1)) ++asked;
    EXPECT_EQ(asked, 2u) << r.out;
    EXPECT_NE(r.out.find("Other users own or can change qe_counter.qbo."), std::string::npos) << r.out;

    // The runtime application (this program) loads such a bundle as it is.
    loading_console console;
    qor::test::core_table_scope scope(&console);
    external_loadfailclear(nullptr, nullptr, 0, nullptr);
    const t_path shared = bundle_copy(root + "/runtime", "qe_noentry", true);
    EXPECT_EQ(external_load("qe_noentry.qbo", shared, gensym("qe_noentry")), -1);
    EXPECT_TRUE(console.heard("qe_noentry: unable to load extern, object has no function named")) << ::testing::PrintToString(console.lines());
    EXPECT_FALSE(console.heard("security policy"));
}

TEST(BundlePolicyChild, AsksAboutBundlesOthersMayHaveChanged) {
    const char *root = std::getenv(kPolicyChild);
    if (!root) GTEST_SKIP() << "runs as a child of TheEditorAsksBeforeLoadingABundleOthersMayHaveChanged";
    ASSERT_EQ(qor_core_is_qor_target_editor(), 1);
    loading_console console;
    qor::test::core_table_scope scope(&console);
    const std::string here = root;
    const auto refused = [&](const char *name) {
        return console.heard(std::string(name) + ": cannot be loaded due to system security policy");
    };

    // The user's own bundle loads without a question.
    EXPECT_EQ(external_load("qe_mainonly.qbo", bundle_copy(here + "/own", "qe_mainonly", false),
                            gensym("qe_mainonly")), 0);
    EXPECT_FALSE(refused("qe_mainonly"));

    // One the group may write to is asked about; no one answers yes here.
    EXPECT_EQ(external_load("qe_counter.qbo", bundle_copy(here + "/shared", "qe_counter", true),
                            gensym("qe_counter")), -1);
    EXPECT_TRUE(refused("qe_counter")) << ::testing::PrintToString(console.lines());
    EXPECT_EQ(class_getifloaded(gensym("box"), gensym("qe_counter"), nullptr), nullptr);

    // Loading for a patcher whose externals the user accepted all at once:
    // no question.
    console.clear();
    object *patcher = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    object_obex_storeflags(patcher, gensym("##external_bundleload_approved##"), patcher, 1);
    eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, 0, 0, patcher);
    EXPECT_EQ(external_load("qe_counter.qbo", bundle_copy(here + "/accepted", "qe_counter", true),
                            gensym("qe_counter")), 0);
    eventcontext_end();
    object_free(patcher);
    EXPECT_FALSE(refused("qe_counter")) << ::testing::PrintToString(console.lines());

    // In the support folder no bundle is asked about: this one gets as far
    // as its (missing) entry point.
    console.clear();
    EXPECT_EQ(external_load("qe_noentry.qbo", bundle_copy(here + "/app/resources/externals", "qe_noentry", true),
                            gensym("qe_noentry")), -1);
    EXPECT_FALSE(refused("qe_noentry"));
    EXPECT_TRUE(console.heard("qe_noentry: unable to load extern")) << ::testing::PrintToString(console.lines());

    // Checked once as the user's own, then opened to the group: asked again.
    console.clear();
    const t_path own = bundle_copy(here + "/changed", "qe_unresolved", false);
    EXPECT_EQ(external_load("qe_unresolved.qbo", own, gensym("qe_unresolved")), -1);
    EXPECT_FALSE(refused("qe_unresolved"));
    EXPECT_TRUE(console.heard("qe_unresolved: unable to load object bundle executable"));
    external_loadfailclear(nullptr, nullptr, 0, nullptr);
    fs::permissions(here + "/changed/qe_unresolved.qbo/qe_unresolved.so", fs::perms(0775));
    EXPECT_EQ(external_load("qe_unresolved.qbo", own, gensym("qe_unresolved")), -1);
    EXPECT_TRUE(refused("qe_unresolved")) << ::testing::PrintToString(console.lines());
}

// --- The program ----------------------------------------------------------------------

// The program loads the externals named on its command line and reports
// the one it cannot load. Loading an external opens nothing to run: the
// program then quits with 1.
TEST(Program, LoadsExternalsNamedOnItsCommandLine) {
    const std::string home = qor::test::scratch_folder("program-home");
    const std::string dir = kBundles;
    auto r = qor::test::run_program(qor::test::qor_program(),
                                    {dir + "/qe_mainonly.qbo", dir + "/qe_foreign.qbo", dir + "/qe_counter.qbo"},
                                    {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data"});
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("qe_mainonly: library loading"), std::string::npos) << r.out;
    const std::string arch = "qe_foreign: could not load due to incorrect architecture";
    size_t at = r.out.find(arch);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(arch, at + 1), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("unable"), std::string::npos) << r.out;
}

}  // namespace
