// The desktop layer without a display: system and process facts, the
// environment as atoms, languages, the relaunch, the toolkit's codes turned
// into the program's and back, coordinates that are no plain ints, the
// legacy cursor calls and the interface strings.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "patcher/documents/localize.h"
#include "platform/desktop.h"
#include "platform/desktop_components.h"
#include "platform/desktop_services.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "qor/qor.h"
#include "qor/qor_workspace.h"
#include "quiet_core_table.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Mods = juce::ModifierKeys;
using K = juce::KeyPress;

// Every test here runs as if no X server were reachable.
class HeadlessEnvironment : public ::testing::Environment {
public:
    // Runs once, before the first test of the whole program. unsetenv changes the environment that
    // child processes inherit, so programs started from these tests see no display either.
    void SetUp() override { unsetenv("DISPLAY"); }
};
// gtest takes ownership of the object, so it must not be deleted here. The constant exists to make
// the registration run during static initialisation, before the tests start.
const auto *const kHeadless = ::testing::AddGlobalTestEnvironment(new HeadlessEnvironment);

// Polls the condition every 10 ms in the calling thread. It is tried before the clock is read, so
// one that already holds succeeds at once, and it gets a last try after the final sleep even if
// the deadline passed meanwhile.
bool wait_for(const std::function<bool()> &done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Taken from the kernel's link rather than argv[0], so the path is absolute and does not depend on
// the working directory. read_symlink throws if the link can't be read.
std::string self_path() { return fs::read_symlink("/proc/self/exe").string(); }

// The tool is looked for beside the qor program, not beside this test program. One of the relaunch
// tests below relies on the two folders being different.
std::string relaunch_tool() { return (fs::path(qor::test::qor_program()).parent_path() / "qor-relaunch").string(); }

// --- Versions ------------------------------------------------------------------

TEST(Versions, PackAsTwoDigitDecimalFields) {
    struct row {
        long major, minor, patch, packed;
    };
    // Each part is written so that its hexadecimal digits read as the decimal number: 15 becomes
    // 0x15, not 0x0F, so 10.15.7 packs to 0x101507.
    for (const row &r : {row{10, 9, 5, 0x100905}, row{14, 2, 1, 0x140201}, row{10, 15, 7, 0x101507},
                         row{6, 1, 0, 0x060100}, row{0, 0, 0, 0}})
        EXPECT_EQ(qor::platform::pack_version(r.major, r.minor, r.patch), r.packed) << r.major << "." << r.minor;
}

TEST(Versions, ComeFromTheKernelRelease) {
    long major = -1, minor = -1, patch = -1;
    qor::platform::parse_version("6.1.0-13-amd64", major, minor, patch);
    // Folding the parts into one number checks all three at once: 6 * 10000 + 1 * 100 + 0 = 60100.
    // The "-13-amd64" after the patch number must not leak into it.
    EXPECT_EQ(major * 10000 + minor * 100 + patch, 60100);
    qor::platform::parse_version("5.15", major, minor, patch);
    // A release without a third part has patch 0, hence 5 * 10000 + 15 * 100 = 51500.
    EXPECT_EQ(major * 10000 + minor * 100 + patch, 51500);
    // The variables still hold 5 and 15 from the call before, so a sum of 0 shows that an empty
    // text resets them instead of leaving them alone.
    qor::platform::parse_version("", major, minor, patch);
    EXPECT_EQ(major + minor + patch, 0);

    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    qor::platform::parse_version(u.release, major, minor, patch);
    long a = 0, b = 0, c = 0;
    cocoa_utils_get_sysvers(&a, &b, &c);
    EXPECT_EQ(a, major);
    EXPECT_EQ(b, minor);
    EXPECT_EQ(c, patch);
    EXPECT_EQ(cocoa_utils_get_sysv(), qor::platform::pack_version(major, minor, patch));
    cocoa_utils_get_sysvers(nullptr, nullptr, nullptr);  // any of them may be left out
    EXPECT_NE(cocoa_utils_get_systemversion()->name[0], 0);
}

TEST(Process, FactsOfThisProcess) {
    EXPECT_EQ(cocoa_utils_get_pid(), static_cast<long>(getpid()));
    EXPECT_STREQ(cocoa_utils_get_processname()->name, fs::path(self_path()).filename().c_str());
    EXPECT_GE(cocoa_utils_get_processorcount(), 1);
    // The floor of 1 MiB also catches a wrong unit: 16 GB given in megabytes would be 16384, well
    // below 1048576.
    EXPECT_GT(cocoa_utils_get_physicalmemory(), 1LL << 20);
    char host[256] = {};
    // gethostname need not terminate a name it had to cut. One byte less than the zeroed buffer
    // keeps the last zero in place.
    gethostname(host, sizeof host - 1);
    EXPECT_STREQ(cocoa_utils_get_hostname()->name, host);
}

// The children of this process that have ended and wait to be reaped, by
// the name of the program they ran.
long ended_unreaped_children(const std::string &program) {
    long found = 0;
    for (long pid : qor::platform::process_ids()) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        std::getline(in, stat);
        // The program name stands in parentheses and may itself hold blanks or parentheses, so it
        // runs from the first "(" to the last ")". With "42 (a) b) Z 7" the name is "a) b", the
        // state Z and the parent 7. A process that ended since the listing gives an empty text and
        // is skipped.
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2) continue;
        // Z marks a process that has ended but whose parent has not yet collected its status. The
        // kernel keeps just the first 15 characters of the name, so a longer program name would
        // not match here.
        if (state == 'Z' && parent == static_cast<long>(getpid()) &&
            stat.substr(open + 1, close - open - 1) == program)
            ++found;
    }
    return found;
}

// A file opened with an application is left to it; once the application
// ends it must not stay in the process table as long as the program runs.
TEST(Process, AnApplicationAFileWasOpenedWithIsReapedWhenItEnds) {
    const fs::path dir = qor::test::scratch_folder("openwith");
    { std::ofstream(dir / "notes.txt") << "x"; }
    t_path folder = 0;
    char leaf[QOR_PATH_CHARS] = {};
    ASSERT_EQ(path_frompathname((dir.string() + "/").c_str(), &folder, leaf), 0);
    // If the program could not be found, nothing would be started, and the count of zero below
    // would pass without having tested anything.
    ASSERT_FALSE(qor::platform::program_in_path("true").empty());
    for (int i = 0; i < 3; ++i) workspace_openfile(folder, "notes.txt", gensym("true"));
    // The three have ended well within this time, reaped or not.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A count of zero also holds while the children are still running, which is why the pause has
    // to come before this poll and can't be replaced by it.
    EXPECT_TRUE(wait_for([] { return ended_unreaped_children("true") == 0; }, 2000))
        << ended_unreaped_children("true") << " left unreaped";
}

// --- Arguments and environment ----------------------------------------------------

constexpr const char *kArgumentsChild = "QOR_DESKTOP_ARGUMENTS_CHILD";

// In the child, started with its path alone, reports what it was given.
TEST(Arguments, ChildReportsItsArguments) {
    if (!std::getenv(kArgumentsChild)) return;  // only the child has something to report
    t_atomarray *args = cocoa_utils_get_arguments();
    ASSERT_NE(args, nullptr);
    long ac = 0;
    atom *av = nullptr;
    atomarray_getatoms(args, &ac, &av);
    // The array holds string objects, not symbols, hence the cast. The text is printed before the
    // array is freed, because the strings go with it.
    std::printf("arguments: %ld %s\n", ac, ac ? string_getptr(reinterpret_cast<t_string *>(atom_getobj(&av[0]))) : "");
    object_free(args);
}

TEST(Arguments, ProgramPathAloneGivesOneString) {
    // The test filter travels in the environment because a --gtest_filter option would itself be
    // an argument and raise the count the child reports. The filter also keeps the child from
    // running this test again and starting children of its own.
    const auto r = qor::test::run_program(self_path(), {},
                                          {std::string(kArgumentsChild) + "=1",
                                           "GTEST_FILTER=Arguments.ChildReportsItsArguments"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // The newline is part of the expected text, so a path that merely begins like this one does
    // not match.
    EXPECT_NE(r.out.find("arguments: 1 " + self_path() + "\n"), std::string::npos) << r.out;
}

TEST(Arguments, ThisProcessesArgumentsInOrder) {
    t_atomarray *args = cocoa_utils_get_arguments();
    ASSERT_NE(args, nullptr);
    long ac = 0;
    atom *av = nullptr;
    atomarray_getatoms(args, &ac, &av);
    const auto &expected = qor::platform::command_line();
    ASSERT_EQ(ac, static_cast<long>(expected.size()));
    for (long i = 0; i < ac; ++i)
        EXPECT_STREQ(string_getptr(reinterpret_cast<t_string *>(atom_getobj(&av[i]))), expected[i].c_str());
    object_free(args);  // frees its strings
}

// The atoms of one variable in a fresh copy of the environment.
std::vector<std::string> environment_atoms(const char *name) {
    std::vector<std::string> out;
    t_dictionary *d = cocoa_utils_get_environment();
    if (!d) return out;
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, gensym(name), &ac, &av) == 0)
        for (long i = 0; i < ac; ++i) {
            // The "sym:" prefix keeps a symbol apart from a number with the same digits: the
            // symbol 42 would come out as "sym:42", the number as "42".
            if (atom_gettype(&av[i]) == ATOM_SYM) {
                out.push_back(std::string("sym:") + atom_getsym(&av[i])->name);
                continue;
            }
            // Starting with a null pointer and size 0 leaves the allocation to the call, so the
            // text has to be freed here after it has been copied.
            char *text = nullptr;
            long size = 0;
            atom_gettext(1, &av[i], &size, &text, 0);
            out.emplace_back(text ? text : "");
            if (text) sysmem_freeptr(text);
        }
    object_free(d);
    return out;
}

TEST(Environment, ValuesBecomeAtoms) {
    setenv("QOR_TEST_PLAIN", "12 abc", 1);
    setenv("QOR_TEST_ONE", "single", 1);
    setenv("QOR_TEST_NUMBER", "42", 1);
    EXPECT_EQ(environment_atoms("QOR_TEST_PLAIN"), std::vector<std::string>{"sym:12 abc"})
        << "a value with a blank is one symbol";
    EXPECT_EQ(environment_atoms("QOR_TEST_ONE"), std::vector<std::string>{"sym:single"});
    EXPECT_EQ(environment_atoms("QOR_TEST_NUMBER"), std::vector<std::string>{"42"});
    for (const char *n : {"QOR_TEST_PLAIN", "QOR_TEST_ONE", "QOR_TEST_NUMBER"}) unsetenv(n);
}

TEST(Environment, LongValuesAreCutNotOverrun) {
    // Quoted already, so read word by word: at most 256 atoms.
    std::string many = "\"first\"";
    for (int i = 0; i < 1000; ++i) many += " " + std::to_string(i);
    many += " \"last\"";
    setenv("QOR_TEST_MANY", many.c_str(), 1);
    const auto atoms = environment_atoms("QOR_TEST_MANY");
    // The limit counts the leading word: "first" plus the numbers 0 to 254 make 256 atoms. The
    // last one is therefore 254, and 255 to 999 as well as "last" are cut off.
    ASSERT_EQ(atoms.size(), 256u);
    EXPECT_EQ(atoms.front(), "sym:first");
    EXPECT_EQ(atoms.back(), "254");
    // Far past the quoting buffer, with and without blanks.
    const std::string words(100000, 'w');
    std::string spaced = words;
    // Puts a blank at 5, 12, 19 and so on, which makes the value one that needs quoting, while its
    // length stays at 100000.
    for (std::size_t i = 5; i < spaced.size(); i += 7) spaced[i] = ' ';
    setenv("QOR_TEST_LONG", words.c_str(), 1);
    setenv("QOR_TEST_SPACED", spaced.c_str(), 1);
    const auto a = environment_atoms("QOR_TEST_LONG"), b = environment_atoms("QOR_TEST_SPACED");
    ASSERT_EQ(b.size(), 1u);
    // The value still arrives as a single symbol, but shortened. The test fixes upper bounds only,
    // not the exact place of the cut.
    EXPECT_LT(b[0].size(), 40000u);
    EXPECT_LE(a.size(), 256u);
    for (const char *n : {"QOR_TEST_MANY", "QOR_TEST_LONG", "QOR_TEST_SPACED"}) unsetenv(n);
}

// --- Languages ---------------------------------------------------------------------

class Languages : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears the four variables so that the language of the machine running the tests has no
        // influence. Each value is copied into a string before unsetenv, since the pointer from
        // getenv may not outlive the change.
        for (const char *v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char *value = std::getenv(v);
            saved_.emplace_back(v, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(v);
        }
    }
    void TearDown() override {
        // A variable that was set but empty is put back as empty, and one that was absent is
        // removed again. The optional exists to keep these two cases apart.
        for (const auto &[name, value] : saved_)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(Languages, LocaleValuesBecomeTags) {
    // Encoding and "@" modifier are dropped and the underscore becomes a hyphen. Of a list just
    // the first entry counts, the C locale reads as English, and a null pointer gives an empty
    // tag.
    EXPECT_EQ(qor::platform::language_tag("de_DE.UTF-8"), "de-DE");
    EXPECT_EQ(qor::platform::language_tag("sr_RS.UTF-8@latin"), "sr-RS");
    EXPECT_EQ(qor::platform::language_tag("fr:de"), "fr");
    EXPECT_EQ(qor::platform::language_tag("C.UTF-8"), "en");
    EXPECT_EQ(qor::platform::language_tag(nullptr), "");
    // The first variable that names one wins.
    setenv("LANG", "fr_FR.UTF-8", 1);
    // Each step adds a variable of higher rank and leaves the lower ones set, so a changed answer
    // proves the order: LANGUAGE before LC_MESSAGES before LANG. An empty LANGUAGE is passed over
    // and does not hide the others.
    EXPECT_EQ(qor::platform::preferred_language(), "fr-FR");
    setenv("LC_MESSAGES", "it_IT.UTF-8", 1);
    EXPECT_EQ(qor::platform::preferred_language(), "it-IT");
    setenv("LANGUAGE", "", 1);
    EXPECT_EQ(qor::platform::preferred_language(), "it-IT");
    setenv("LANGUAGE", "pt_BR:en", 1);
    EXPECT_EQ(qor::platform::preferred_language(), "pt-BR");
}

TEST_F(Languages, NamesInTheUsersLanguage) {
    setenv("LANG", "en_US.UTF-8", 1);
    char *name = nullptr;
    // The name is newly allocated on each call and belongs to the caller. This holds for an
    // unknown or null code too, where it is an empty string, so the caller can free it without a
    // special case.
    cocoa_utils_getnameforlanguagecode("de", &name);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "German");
    sysmem_freeptr(name);
    cocoa_utils_getnameforlanguagecode("qx", &name);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "") << "no name for an unknown code";
    sysmem_freeptr(name);
    cocoa_utils_getnameforlanguagecode(nullptr, &name);
    EXPECT_STREQ(name, "");
    sysmem_freeptr(name);

    setenv("LANG", "de_DE.UTF-8", 1);
    char *code = nullptr;
    // Code and name are two separate allocations, each freed below. The name is written in the
    // preferred language itself, with the region in brackets.
    cocoa_utils_getpreferredlanguage(&code, &name);
    EXPECT_STREQ(code, "de-DE");
    EXPECT_STREQ(name, "Deutsch (Deutschland)");
    sysmem_freeptr(code);
    sysmem_freeptr(name);
}

// --- Relaunch -------------------------------------------------------------------------

TEST(Relaunch, StartsTheProgramOnlyAfterTheProcessEnded) {
    const fs::path dir = qor::test::scratch_folder("relaunch");
    const fs::path marker = dir / "started", program = dir / "standin";
    {
        // The inner block closes the stream, so the whole script is on disk before anything tries
        // to run it.
        std::ofstream out(program);
        out << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    }
    fs::permissions(program, fs::perms::owner_all);
    // Stands in for the program that is about to end. Its 30 seconds are far longer than the test
    // needs, so it ends by the kill below and not by itself.
    const long waited = qor::platform::process_spawn("/bin/sleep", {"sleep", "30"});
    ASSERT_GT(waited, 0);
    ASSERT_EQ(qor::platform::relaunch(program.string(), relaunch_tool(), waited), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(marker)) << "started while the process still ran";
    qor::platform::process_kill(waited);
    int status = 0;
    // A killed child keeps its process id as a zombie until its parent collects it. This loop does
    // that, so that the id really disappears for whoever is waiting for it.
    wait_for([&] { return qor::platform::process_reap_nowait(waited, &status) != qor::platform::reap_result::running; });
    EXPECT_TRUE(wait_for([&] { return fs::exists(marker); })) << "not started after the end";
}

TEST(Relaunch, WithoutTheToolAnswersMinusOneAndRunsOn) {
    EXPECT_EQ(qor::platform::relaunch("/bin/true", "/nonexistent/qor-relaunch", getpid()), -1);
    // Beside the test program there is no relaunch tool.
    EXPECT_FALSE(fs::exists(qor::platform::relaunch_tool_path()));
    EXPECT_EQ(cocoa_utils_relaunchqor(), -1);
}

TEST(Relaunch, TheToolRefusesBadArguments) {
    // Exit code 2 stands for wrong usage: no arguments, an id that is no number, and a negative
    // one. The last matters because kill() takes a negative id as a process group.
    EXPECT_EQ(qor::test::run_program(relaunch_tool(), {}).exit_code, 2);
    EXPECT_EQ(qor::test::run_program(relaunch_tool(), {"/bin/true", "x12"}).exit_code, 2);
    EXPECT_EQ(qor::test::run_program(relaunch_tool(), {"/bin/true", "-5"}).exit_code, 2);
}

// --- Codes ------------------------------------------------------------------------------

TEST(Codes, ModifiersBothWays) {
    struct row {
        int toolkit;
        long program;
    };
    // The two sides do not map bit for bit: Control alone sets two bits (0x0005), and so does the
    // right button (0x00A0). The toolkit bits in 0x0380 have no counterpart and vanish.
    for (const row &r : {row{Mods::shiftModifier, 0x0002}, row{Mods::ctrlModifier, 0x0005},
                         row{Mods::altModifier, 0x0008}, row{Mods::leftButtonModifier, 0x0010},
                         row{Mods::rightButtonModifier, 0x00A0}, row{Mods::middleButtonModifier, 0x0040},
                         row{0x0400, 0x0100}, row{0x0800, 0x0400}, row{0x8000, 0x4000}, row{0x0380, 0}})
        EXPECT_EQ(qor_modifiers_from_juce_modifier_keys(r.toolkit, 0), r.program) << std::hex << r.toolkit;
    // The second argument adds the repeat bit 0x0200 to the 0x0002 of Shift.
    EXPECT_EQ(qor_modifiers_from_juce_modifier_keys(Mods::shiftModifier, 1), 0x0202) << "repeat";
    // One of the right button's two bits is enough on the way back, just as 0x0001 alone gives
    // Control below.
    EXPECT_EQ(juce_modifiers_from_qor_modifiers(0x0080), Mods::popupMenuClickModifier);
    EXPECT_EQ(juce_modifiers_from_qor_modifiers(0x0001), Mods::ctrlModifier);
    EXPECT_EQ(juce_modifiers_from_qor_modifiers(0x0202), Mods::shiftModifier) << "repeat is dropped";
    // Each bit is turned on its own: 0x0108 is 0x0100, which is the toolkit's 0x0400, plus 0x0008
    // for Alt.
    EXPECT_EQ(juce_modifiers_from_qor_modifiers(0x0108), Mods::altModifier | 0x0400);
}

TEST(Codes, KeyCodesBothWays) {
    struct row {
        int toolkit;
        long program;
    };
    // Letters come out in lower case and special keys as negative numbers in runs: F1 to F16 are
    // -17 to -32. F17 lies past the run and keeps the toolkit's code.
    for (const row &r : {row{'A', 'a'}, row{'a', 'a'}, row{'1', '1'}, row{K::spaceKey, -2}, row{K::insertKey, -8},
                         row{K::F1Key, -17}, row{K::F16Key, -32}, row{K::F17Key, K::F17Key},
                         row{K::numberPad0, -33}, row{K::numberPadEquals, -49}, row{K::rewindKey, -54}})
        EXPECT_EQ(qor_keycode_from_juce_keycode(r.toolkit), r.program) << r.toolkit;
    // The trip is not symmetrical: 'A' goes in as 'a' and comes back as 'a'. A negative number
    // without a key, such as -1, is returned unchanged.
    EXPECT_EQ(juce_keycode_from_qor_keycode('a'), 'a') << "letters are not upper-cased again";
    EXPECT_EQ(juce_keycode_from_qor_keycode('A'), 'A');
    EXPECT_EQ(juce_keycode_from_qor_keycode(-49), K::numberPadEquals);
    EXPECT_EQ(juce_keycode_from_qor_keycode(-12), K::rightKey);
    EXPECT_EQ(juce_keycode_from_qor_keycode(-1), -1);
}

TEST(Codes, TypedCharacters) {
    EXPECT_EQ(qor_character_from_juce_keypress('A', Mods::shiftModifier, 'A'), 'A');
    // Control turns a letter into its control character: 'C' is 67, and 67 - 64 = 3, with or
    // without Shift. In the same way '[' is 91 and gives 27. Control together with Alt leaves the
    // typed character as it is.
    EXPECT_EQ(qor_character_from_juce_keypress('c', Mods::ctrlModifier, 'c'), 3);
    EXPECT_EQ(qor_character_from_juce_keypress('C', Mods::ctrlModifier | Mods::shiftModifier, 'C'), 3);
    EXPECT_EQ(qor_character_from_juce_keypress('c', Mods::ctrlModifier | Mods::altModifier, 0xE7), 0xE7);
    EXPECT_EQ(qor_character_from_juce_keypress('[', Mods::ctrlModifier, '['), 27);
    EXPECT_EQ(qor_character_from_juce_keypress(K::upKey, 0, 0), 30);
    EXPECT_EQ(qor_character_from_juce_keypress(K::F5Key, 0, 0), 16);
    EXPECT_EQ(qor_character_from_juce_keypress(K::deleteKey, 0, 0), 127);
    // These numbers stand for keys that type no text, such as 30 for the up arrow, so they must
    // not reach the toolkit as characters.
    for (long special : {28L, 29L, 30L, 31L, 11L, 12L, 1L, 4L, 16L, 127L})
        EXPECT_EQ(juce_textcharacter_from_qor_character(special), 0u) << special;
    EXPECT_EQ(juce_textcharacter_from_qor_character('x'), static_cast<uint32_t>('x'));
}

TEST(Codes, EditCommandsHaveTheToolkitsNumbers) {
    struct row {
        const char *name;
        long id;
    };
    // Names are compared exactly: "Paste" with a capital gets 0, the same answer as for a command
    // without a toolkit number or for a null name.
    for (const row &r : {row{"paste", 4101}, row{"cut", 4099}, row{"copy", 4100}, row{"selectall", 4102},
                         row{"redo", 4105}, row{"undo", 4104}, row{"clear", 0}, row{"Paste", 0}})
        EXPECT_EQ(jmenu_jucecommandid(gensym(r.name)), r.id) << r.name;
    EXPECT_EQ(jmenu_jucecommandid(nullptr), 0);
}

// Coordinates that no int holds never reach a plain conversion.
TEST(Coordinates, OutOfRangeAndNotANumberBecomeTheSmallestInt) {
    const double nan = std::nan("");
    for (double v : {nan, 3e9, -3e9, 1e300, -1e300, HUGE_VAL, -HUGE_VAL}) {
        // Converting a double that int can't hold is undefined behaviour in C++, so the range has
        // to be checked before the conversion; NaN must fail that check too.
        EXPECT_EQ(qor::platform::int_truncated(v), INT_MIN) << v;
        EXPECT_EQ(qor::platform::int_rounded(v), INT_MIN) << v;
    }
    EXPECT_EQ(qor::platform::int_truncated(2.7), 2);
    EXPECT_EQ(qor::platform::int_truncated(-2.7), -2);
    // The fraction goes first: 2147483647.9 is above INT_MAX as a double, yet its truncated value
    // still fits.
    EXPECT_EQ(qor::platform::int_truncated(2147483647.9), INT_MAX);
    EXPECT_EQ(qor::platform::int_rounded(0.5), 1);
    // Halves go up, as with floor(v + 0.5): -0.5 gives 0 rather than -1, and 10.5 gives 11 rather
    // than the even 10.
    EXPECT_EQ(qor::platform::int_rounded(-0.5), 0);
    EXPECT_EQ(qor::platform::int_rounded(10.5), 11);
    t_rect r{};
    jmonitor_getdisplayrect_forpoint(0, t_pt{nan, 1e300}, &r);
    EXPECT_EQ(r.width, 1920) << "the nearest display";
    EXPECT_EQ(jmonitor_getdisplayscalefactor_forpoint(nan, -1e20), 1.0);
    double x = 0, y = 0;
    jmonitor_scale_pt(nan, 4e9, &x, &y);
    EXPECT_EQ(x, INT_MIN);
}

// --- Without a display -----------------------------------------------------------------

TEST(Headless, OneAssumedDisplayAndNothingHeld) {
    EXPECT_EQ(jmonitor_getnumdisplays(), 1);
    t_rect r{1, 1, 1, 1};
    jmonitor_getdisplayrect(0, 0, &r);
    // One comparison for both sides of the assumed 1920 x 1080 display.
    EXPECT_EQ(r.width * 10000 + r.height, 1920 * 10000 + 1080);
    // There is no display 5. The rectangle still holds the values of the call before, so the zero
    // sum shows that it is cleared and not just left untouched.
    jmonitor_getdisplayrect(0, 5, &r);
    EXPECT_EQ(r.x + r.y + r.width + r.height, 0);
    EXPECT_EQ(jmonitor_getdisplayscalefactor(-1), 1.0);
    EXPECT_EQ(jmonitor_getdisplayscalefactor(1), 1.0);
    // The queries share one signature, without arguments and returning a short, so they can be
    // walked as function pointers.
    for (short (*query)() : {CmdKeyDown, ShiftKeyDown, OptionKeyDown, CtrlKeyDown, AlphaLockDown, CmdPeriodDown,
                             AnyKeyDown, CurrentOptionKeysDown, IsLeftMouseButtonDown})
        EXPECT_EQ(query(), 0);
    EXPECT_EQ(IsKeyDown(56), 0);
    EXPECT_EQ(jmouse_getobject(), nullptr);
    EXPECT_EQ(systemclip_changenumber(), 0);
    // Starts at -1 so that the 0 expected below can only have been written by the call, which sets
    // the length even when it fails.
    long length = -1;
    EXPECT_EQ(systemclip_gettext(&length, nullptr), -1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(systemclip_clear(), -1);
}

TEST(LegacyCursors, PostThatTheyAreNotSupported) {
    qor::test::console heard;
    // Declared after the console it is given, so it is destroyed first and the console outlives
    // it.
    qor::test::core_table_scope scope(&heard);
    wind_setcursor(3);
    wind_setcursor(11);
    wind_setcursor(0);
    // Three calls leave one message between them; a line for each would fail here.
    ASSERT_EQ(heard.lines().size(), 1u);
    EXPECT_TRUE(heard.heard("editcursor: not supported"));
    wind_setcursor(10);
    EXPECT_TRUE(heard.heard("diaggrowcursor: not supported"));
}

TEST(PointerEvents, AccessorsReadTheirFields) {
    // Fields next to each other hold different values, so an accessor that reads its neighbour is
    // noticed: 0.4 is the last of the four numbers after the pressure.
    t_mouseevent e{3, 7, 1.5, 2.5, 0x12, 0.75, 0.1, 0.2, 0.3, 0.4, 100, 200, 1, 2, 3, 4, 0};
    EXPECT_EQ(mouseevent_gettype(&e), 3);
    EXPECT_EQ(mouseevent_getindex(&e), 7);
    EXPECT_EQ(mouseevent_getposition(&e).y, 2.5);
    EXPECT_EQ(mouseevent_getmodifiers(&e), 0x12);
    EXPECT_EQ(mouseevent_getpressure(&e), 0.75);
    EXPECT_EQ(mouseevent_gettiltY(&e), 0.4);
    EXPECT_EQ(mouseevent_getscreenposition(&e).x, 100);
    EXPECT_EQ(mouseevent_getcontactrect(&e).height, 4);
}

// --- Interface strings -------------------------------------------------------------------

class InterfaceStrings : public ::testing::Test {
protected:
    // The table is shared by the whole process. Without this, texts loaded by an earlier test
    // would answer lookups that are meant to find nothing.
    void SetUp() override { localize_free(); }
    void TearDown() override {
        localize_free();
        // Detaches a map that a test may have left installed after failing halfway, so that later
        // loads are not translated.
        translation_core_map(nullptr);
    }
    // Reads the text as "qorelements.json" in a fresh folder.
    long load(const std::string &json) {
        const std::string dir = qor::test::scratch_folder("interfaces");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before it is loaded.
        std::ofstream(dir + "/qorelements.json") << json;
        t_path path = 0;
        char name[512] = {};
        // A number of its own tells a folder that could not be resolved from a failure of the
        // loader.
        if (path_frompathname(dir.c_str(), &path, name) != 0) return -99;
        return localize_interface_fromjsonfile("qorelements.json", path);
    }
    static std::pair<long, std::string> lookup(const char *group, const char *key) {
        const char *text = nullptr;
        const long r = localize_lookupstring(gensym(group), gensym(key), &text);
        // A std::string can't be built from a null pointer, so a missing text becomes a visible
        // word that the comparison then reports.
        return {r, text ? text : "(null)"};
    }
};

// The program's own table: the undo names, the words of box moving, the
// dialog prompts and the calendar's headings read as texts, not as keys.
TEST_F(InterfaceStrings, TheShippedTableNamesEachGroupsTexts) {
    t_path path = 0;
    char name[512] = {};
    // Taken from the source tree instead of the search path, so the result does not depend on what
    // is installed.
    const std::string dir = std::string(QOR_TEST_SOURCE_DIR) + "/../resources/interfaces";
    ASSERT_EQ(path_frompathname(dir.c_str(), &path, name), 0);
    ASSERT_EQ(localize_interface_fromjsonfile("qorelements.json", path), 0);
    const struct {
        const char *group, *key, *text;
    } cases[] = {
        {"transactions", "insertobject", "Insert Object"}, {"transactions", "attrchange", "Change Attribute"},
        {"transactions", "typing", "Typing"},              {"transactions", "removelines", "Delete Patch Cords"},
        {"things", "boxes", "Boxes"},                      {"dialogs", "prototypename", "Prototype Name:"},
        {"datenames", "last30days", "Last 30 Days"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lookup(c.group, c.key), (std::pair<long, std::string>{0, c.text})) << c.group << " " << c.key;
}

// At start-up the table comes from the "interfaces" folder of the search
// path, which is no folder searched for files by name: the Edit menu read
// "Undo connect" and "Undo changefont" while it was never loaded.
TEST_F(InterfaceStrings, StartUpReadsTheTableOfTheInterfacesFolder) {
    t_path folder = 0;
    if (path_sysnameinpath("interfaces", &folder) != 0 || !path_exists(folder, "qorelements.json"))
        GTEST_SKIP() << "no interfaces folder with the table on the search path";
    // SetUp has emptied the table, so the texts found below can only come from this call.
    localize_init();
    EXPECT_EQ(lookup("transactions", "connect"), (std::pair<long, std::string>{0, "Connect"}));
    EXPECT_EQ(lookup("transactions", "changefont"), (std::pair<long, std::string>{0, "Change Font"}));
}

TEST_F(InterfaceStrings, WithoutATableTheKeyIsTheText) {
    // The result code says that nothing was found, while the text is still usable, so a caller
    // that ignores the code shows the key.
    EXPECT_EQ(lookup("transactions", "insertobject"), (std::pair<long, std::string>{-1, "insertobject"}));
}

TEST_F(InterfaceStrings, GroupsAndElementsFromTheFile) {
    // Entries of the wrong kind are mixed in on purpose: a bare number among the groups, an
    // element without a label, one without an id and a plain string. They are skipped, and the
    // load still returns 0.
    ASSERT_EQ(load(R"({"qorelements": [
        {"class": "transactions", "elements": [{"id": "insertobject", "label": "Insert Object"}]},
        7,
        {"class": "dialogs", "elements": [{"id": "save", "label": "Save?"}, {"id": "nolabel"}, {"label": "x"}, "y"]},
        {"class": "transactions", "elements": [{"id": "move", "label": "Move"}]}
    ]})"),
              0);
    EXPECT_EQ(lookup("transactions", "move"), (std::pair<long, std::string>{0, "Move"}));
    // The second list replaces the first as a whole and is not merged into it, so "insertobject"
    // is gone and its key comes back.
    EXPECT_EQ(lookup("transactions", "insertobject"), (std::pair<long, std::string>{-1, "insertobject"}))
        << "a group listed twice keeps the second list";
    EXPECT_EQ(lookup("dialogs", "save"), (std::pair<long, std::string>{0, "Save?"}));
    EXPECT_EQ(lookup("dialogs", "nolabel"), (std::pair<long, std::string>{-1, "nolabel"}));
    // The same key exists under "dialogs", which shows that a lookup stays within its own group.
    EXPECT_EQ(lookup("things", "save"), (std::pair<long, std::string>{-1, "save"}));
}

TEST_F(InterfaceStrings, LabelsPassTheTranslationMap) {
    t_hashtab *map = hashtab_new(0);
    // The values are symbols, which belong to the symbol table. The flag marks them as plain data,
    // so that freeing the map does not free them as objects.
    hashtab_flags(map, OWNFLAG_DATA);
    hashtab_storesym(map, gensym("Insert Object"), gensym("Objekt einfügen"));
    translation_core_map(map);
    ASSERT_EQ(load(R"({"qorelements": [{"class": "transactions", "elements": [
        {"id": "insertobject", "label": "Insert Object"}, {"id": "move", "label": "Move"}]}]})"),
              0);
    // The map is removed and freed before the lookups, so the translated text must have been
    // stored while loading. A map installed after the load would not change texts already in the
    // table.
    translation_core_map(nullptr);
    object_free(map);
    EXPECT_EQ(lookup("transactions", "insertobject"), (std::pair<long, std::string>{0, "Objekt einfügen"}));
    // A label without an entry in the map is kept as it stands.
    EXPECT_EQ(lookup("transactions", "move"), (std::pair<long, std::string>{0, "Move"}));
}

TEST_F(InterfaceStrings, ABrokenFileLeavesTheKeys) {
    EXPECT_NE(load("{\"qorelements\": [ {\"class\": "), 0);
    EXPECT_EQ(lookup("transactions", "insertobject").first, -1);
    // This is valid JSON whose value is no list of groups: the load succeeds but adds no texts,
    // unlike the cut-off file above, which reports an error.
    EXPECT_EQ(load(R"({"qorelements": "none"})"), 0);
    EXPECT_EQ(lookup("transactions", "insertobject").first, -1);
}

}  // namespace
