// Start-up as the program does it: the target flags, the published symbols and
// the logged steps.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "qor/qor.h"
#include "test_support.h"

namespace {

using qor::test::read_file;
using qor::test::run_program;
using qor::test::scratch_folder;

TEST(Startup, RuntimeTargetFlags) {
    EXPECT_EQ(qor_target_flags_get(), 6);
    EXPECT_EQ(qor_core_is_qor_target_editor(), 0);
    EXPECT_EQ(qor_core_is_qor_target_qtx(), 0);
}

TEST(Startup, TargetTestsArePublishedBySymbol) {
    using test_fn = long (*)();
    auto editor = reinterpret_cast<test_fn>(gensym("##is_qor_target_editor##")->binding);
    auto qtx = reinterpret_cast<test_fn>(gensym("##is_qor_target_qtx##")->binding);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(qtx, nullptr);
    EXPECT_EQ(editor(), 0);
    EXPECT_EQ(qtx(), 0);
}

// Other deliverables find the Base64 functions by name, and the kernel's own
// classes made at start-up by theirs.
TEST(Startup, Base64IsPublishedBySymbol) {
    using encode_fn = long (*)(const void *, int, char **, int *);
    auto encode = reinterpret_cast<encode_fn>(gensym("##b64_encode_nonl##")->binding);
    ASSERT_NE(encode, nullptr);
    for (const char *name : {"##b64_encode##", "##b64_unencode##", "##b64_unencode_nonl##"})
        EXPECT_NE(gensym(name)->binding, nullptr) << name;
    char *text = nullptr;
    int length = 0;
    ASSERT_EQ(encode("abc", 3, &text, &length), 0);
    EXPECT_STREQ(text, "YWJj");
    sysmem_freeptr(text);
}

TEST(Startup, KernelClassesAreRegistered) {
    for (const char *name : {"quickmap", "graph", "multinode", "multiedge", "multigraph_scheduler"})
        EXPECT_NE(class_findbyname(gensym("nobox"), gensym(name), nullptr), nullptr) << name;
}

// The program's own start-up, with its log in a scratch home.
struct ProgramRun {
    qor::test::run_result result;
    std::string log;
};

ProgramRun run_qor(const std::string &name, const std::vector<std::string> &args) {
    std::string home = scratch_folder(name);
    ProgramRun r;
    r.result = run_program(qor::test::qor_program(), args,
                           {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data"});
    r.log = read_file(home + "/data/Hollowmere/Qor 9/Logs/qor.log");
    return r;
}

TEST(Startup, LogsEachStepBetweenArrows) {
    ProgramRun r = run_qor("steps", {"--log", "info"});
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
    EXPECT_NE(r.log.find("Qor is starting: Version "), std::string::npos) << r.log;
    // Every step that is logged has its pair, in order, the first being
    // path_getappfileref; the kernel's last is jpatcher_kernel_syms_init,
    // then the application's own follow.
    // A step may log lines of its own between its two arrows (the timer
    // thread reports its real-time request while "sched_start" runs).
    std::regex pair_re(R"(\] -> (\w+)\(\)\n(?:[^\n]*\n)*?[^\n]*\] <- \1\(\): [0-9]+\.[0-9]{3})");
    std::vector<std::string> steps;
    for (auto it = std::sregex_iterator(r.log.begin(), r.log.end(), pair_re); it != std::sregex_iterator(); ++it)
        steps.push_back((*it)[1]);
    ASSERT_FALSE(steps.empty()) << r.log;
    EXPECT_EQ(steps.front(), "path_getappfileref");
    const std::vector<std::string> tail = {"jpatcher_kernel_syms_init", "filepreferences_initclass", "m_obj_init",
                                           "preferences_defaults",      "preferences_preload",       "path_initprefs",
                                           "simpleprefs_init",          "preferences_startup"};
    ASSERT_GE(steps.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(steps.end() - static_cast<long>(tail.size()), steps.end()), tail);
    for (const char *step : {"utils_init", "obex_init", "qnew_init", "path_init", "eventcontext_startup", "sched_init",
                             "syscrypto_init", "itm_initclass", "sched_start"})
        EXPECT_NE(std::find(steps.begin(), steps.end(), step), steps.end()) << step;
    // The message stacks come right after the inlets and outlets, the event
    // reporter right after the timer thread has started.
    auto at = [&](const char *step) { return std::find(steps.begin(), steps.end(), step) - steps.begin(); };
    EXPECT_EQ(at("msg_stack_init"), at("inletoutlet_init") + 1);
    EXPECT_EQ(at("eventreporter_init"), at("sched_start") + 1);
    size_t arrows_in = 0, arrows_out = 0;
    for (size_t p = 0; (p = r.log.find("] -> ", p)) != std::string::npos; ++p) ++arrows_in;
    for (size_t p = 0; (p = r.log.find("] <- ", p)) != std::string::npos; ++p) ++arrows_out;
    EXPECT_EQ(arrows_in, steps.size());
    EXPECT_EQ(arrows_out, steps.size());
}

TEST(Startup, SanitizerOptionsAreLoggedBeforeTheSteps) {
    ProgramRun r = run_qor("trace", {"--log", "trace"});
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
    size_t options = r.log.find("asan default options: detect_container_overflow=0");
    ASSERT_NE(options, std::string::npos) << r.log;
    EXPECT_LT(options, r.log.find("-> path_getappfileref()")) << r.log;
}

TEST(Startup, LogOffMakesNoLog) {
    ProgramRun r = run_qor("off", {"--log", "off"});
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
    EXPECT_TRUE(r.log.empty()) << r.log;
}

}  // namespace
