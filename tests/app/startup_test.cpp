// Start-up as the program does it: the target flags, the published symbols and
// the logged steps.
#include <locale.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/foundation/premade_symbols.h"
#include "kernel/foundation/translation.h"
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

// Text is UTF-8 whatever the user's settings: the American English locale
// when it is installed, else the C library's own UTF-8 locale; LANG is gone.
TEST(Startup, TheLocaleIsUtf8) {
    EXPECT_EQ(std::getenv("LANG"), nullptr);
    locale_t american = newlocale(LC_ALL_MASK, "en_US.UTF-8", nullptr);
    const char *expected = american ? "en_US.UTF-8" : "C.UTF-8";
    if (american) freelocale(american);
    const char *current = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(current, nullptr);
    EXPECT_STREQ(current, expected);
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
    for (const char *name : {"#N", "object_reference", "symobject", "graph", "linklist", "hashtab", "hashtab_entry",
                             "quickmap", "multinode", "multiedge", "multigraph_scheduler"})
        EXPECT_NE(class_findbyname(gensym("nobox"), gensym(name), nullptr), nullptr) << name;
    EXPECT_NE(class_findbyname(gensym("box"), gensym("eventreporter"), nullptr), nullptr);
    // Connection nodes are made by the outlets alone, never by name.
    for (const char *name_space : {"nobox", "box"})
        EXPECT_EQ(class_findbyname(gensym(name_space), gensym("dll"), nullptr), nullptr) << name_space;
    // The one "#N" object is bound to its name.
    auto *qnew = static_cast<object *>(gensym("#N")->binding);
    ASSERT_NE(qnew, nullptr);
    EXPECT_EQ(object_classname(qnew), gensym("#N"));
}

// Installs a translation map for one scope.
struct Translations {
    t_hashtab *map = hashtab_new(0);
    explicit Translations(std::initializer_list<std::pair<const char *, const char *>> entries) {
        for (const auto &[text, translated] : entries) hashtab_storesym(map, gensym(text), gensym(translated));
        translation_core_map(map);
    }
    ~Translations() {
        translation_core_map(nullptr);
        freeobject(reinterpret_cast<object *>(map));
    }
};

// The patcher layer's "All" menu item: the translated word, a space and a
// small down-pointing triangle, in 32 bytes.
TEST(Startup, ThePatcherInterfaceRegistersTheWindowClass) {
    qorclass *c = class_findbyname(gensym("nobox"), gensym("jwind"), nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(class_fastmess(c, gensym("window")), nullptr) << "the window words of old patcher files";
}

// A step that a layer above the patcher files (the value popup's class)
// runs in its place: its class answers the popup's messages.
TEST(Startup, ThePatcherInterfaceRunsTheStepsTheEditorFiles) {
    qorclass *c = class_findbyname(gensym("nobox"), gensym("valuepopup"), nullptr);
    ASSERT_NE(c, nullptr);
    for (const char *m : {"notify", "gettext"}) EXPECT_NE(class_method(c, gensym(m)), nullptr) << m;
}

// The patcher interface's own step registers the ".json" suffix, so that a
// patcher saved under that name opens (it was left to a stand-in that did
// nothing: "unable to open").
TEST(Startup, ThePatcherInterfaceRegistersTheJsonSuffix) {
    t_fourcc type = 0;
    fileformat_type("song.json", &type);
    char text[5] = {};
    fileformat_typetostring(type, text);
    EXPECT_STREQ(text, "JSON");
}

// The inlet and outlet boxes are box classes; "indexmap" is made only
// directly and registered in no name space; a second start of the patcher
// interface registers nothing again.
TEST(Startup, ThePatcherInterfaceRegistersTheInletOutletBoxesButNotIndexmap) {
    qorclass *in = class_findbyname(gensym("box"), gensym("inlet"), nullptr);
    qorclass *out = class_findbyname(gensym("box"), gensym("outlet"), nullptr);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    for (const char *space : {"box", "nobox"})
        EXPECT_EQ(class_findbyname(gensym(space), gensym("indexmap"), nullptr), nullptr) << space;
    jpatcher_api_init();
    EXPECT_EQ(class_findbyname(gensym("box"), gensym("inlet"), nullptr), in);
    EXPECT_EQ(class_findbyname(gensym("box"), gensym("outlet"), nullptr), out);
}

TEST(StartupTexts, AllIsFollowedByATriangle) {
    const std::string triangle = " \xE2\x96\xBE";
    qor::kernel::jpatcher_kernel_syms_init();
    ASSERT_NE(qor::kernel::ps_All, nullptr);
    EXPECT_EQ(std::string(qor::kernel::ps_All->name), "All" + triangle);
    struct Case {
        const char *translation;
        std::string expected;
    };
    const std::string a26(26, 'a');
    const Case cases[] = {
        {"Tout", "Tout" + triangle},
        {"\xC3\x9C" "berall", "\xC3\x9C" "berall" + triangle},
        // 27 bytes fit; a character that would cross the limit is left out whole.
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaa", a26 + "a" + triangle},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaa\xC3\xA9", a26 + triangle},
    };
    for (const Case &c : cases) {
        Translations tr{{"All", c.translation}};
        qor::kernel::jpatcher_kernel_syms_init();
        EXPECT_EQ(std::string(qor::kernel::ps_All->name), c.expected) << c.translation;
    }
    qor::kernel::jpatcher_kernel_syms_init();
    EXPECT_EQ(std::string(qor::kernel::ps_All->name), "All" + triangle);
}

TEST(StartupTexts, ToolkitStringsOfTranslatedTexts) {
    EXPECT_EQ(String_tr("Close"), juce::String("Close"));
    Translations tr{{"Open", "\xC3\x96" "ffnen"}};
    const juce::String open = String_tr("Open");
    EXPECT_EQ(open.length(), 6);  // read as UTF-8: six characters, not seven bytes
    EXPECT_EQ(open, juce::String(juce::CharPointer_UTF8("\xC3\x96" "ffnen")));
    EXPECT_EQ(String_tr("Close"), juce::String("Close"));
    EXPECT_EQ(String_tr(""), juce::String());
}

// The program's own start-up, with its log in a scratch home. With nothing
// to open ("--log" is followed by its level, which the command line takes for
// a file that is not there) the program starts, reports the file and shuts
// down with the status 1.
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

constexpr int kNothingOpened = 1;

// The kernel's logged steps, in their order.
const std::vector<std::string> kKernelSteps = {
    "path_getappfileref", "utils_init", "defer_init", "obex_init", "weakptr_initclass", "qnew_init",
    "globalsymbol_initclass", "charset_init", "jsonreader_initclass", "jsonwriter_initclass", "inletoutlet_init",
    "msg_stack_init", "fileformat_init", "path_init", "eventcontext_startup", "sched_init", "syscrypto_init",
    "itm_initclass", "sysmidi_initclass", "jmidifile_initclass", "proxy_initclass", "sched_start",
    "eventreporter_init", "jpatcher_kernel_syms_init"};

// The application's logged steps, in their order: the early start-up's,
// then the start-up sequence's. A step with an argument is named with it.
const std::vector<std::string> kApplicationSteps = {
    "eventcontext_begin", "parameter_init", "obfile_init", "sketch_image_init", "object_refpage_init",
    "xmltree_init", "param_hub_window_initclass", "param_banks_window_initclass", "parameter_map_window_initclass",
    "project_init", "filepreferences_initclass", "remoteqorpathsync_initclass", "get_qorversion",
    "translation_init", "m_obj_init", "preferences_defaults", "global_eventnotifier_init", "preferences_preload",
    "path_initprefs", "translation_initpaths", "simpleprefs_init",
    // qor_startup
    "path_copyexamples", "path_tempfolder", "xpcoll_init", "fontinfo_init", "fontmap_init", "qorpcre_init",
    "sched_ui_init", "fileutils_init", "boxcolor_init", "qordb_listener_init", "jpatcher_kernel_syms_init",
    "qor_patcher_init", "jpatcher_api_init", "filldemo_initclass", "preferences_startup", "onecopy_init",
    "bitwrap_init", "internals_initclass", "startup_load(init)", "startup_load_from_packages(init)",
    "sysmidi_ui_initclass", "sysmidi_createinstance", "sysmidi_initdrivers", "path_buildcache",
    "packages_startup", "ad_load_vyx", "cweb_initclass", "startup_load(extensions)", "qordb_startup",
    "sysmenu_init", "interface_init", "startup_load_from_packages(extensions)", "snippet_init", "defaults_startup",
    "prototype_init5", "qordb_new", "qorupdatechecker_init", "avauthchecker_init",
    "translation_getpreferredlanguage", "eventcontext_end", "path_setdefault"};

// The patcher interface classes, one step each, in their fixed order.
const std::vector<std::string> kPatcherInterfaceSteps = {
        "jboxview_init", "jpatcher_syms_init", "mgraphics_initclass", "jgraphics_init", "patcherview_initjuce",
        "patcherview_initclass", "jwind_initclass", "jpatchline_initclass", "jpatchercontroller_initclass",
        "undomanager_initclass", "jsoundfile_initclass", "localize_init", "jnewobj_initclass", "fakeobject_init",
        "textfield_initclass", "jinlet_initclass", "joutlet_initclass", "clipboard_initclass",
        "qorwindow_initclass", "jglbox_initclass", "qd_initclass", "jbpatcher_initclass", "jclue_initclass",
        "jpopupholder_initclass", "jgraphics_tester_initclass", "jdatatest_initclass", "indexmap_initclass",
        "jdataview_initclass", "jdatatree_initclass", "jinspector_initclass", "jdrag_initclass",
        "wiretap_initclass", "unibrowser_initclass", "unibrowser_search_initclass",
        "unibrowser_communicator_initclass", "refbarwindow_initclass", "snapshotwindow_initclass",
        "ced_web_editor_initclass", "cedproxy_initclass", "jed_initclass", "drawercontroller_initclass",
        "jpreset_initclass", "boxlayer_initclass", "tarvwind_initclass", "dependencylist_initclass",
        "dependency_initclass", "objdata_init", "querykind_initclass", "querylist_initclass", "refbar_initclass",
        "obc_initclass", "projectview_initclass", "jpluginwrapper_initclass", "jaudiowrapper_initclass",
        "jipcwrapper_initclass", "colorpanel_initclass", "markup_initclass", "dictionaryview_initclass",
        "helpover_initclass", "draglist_initclass", "toolbarmeterslider_initclass",
        "toolbarvelkstatus_initclass", "toolbarsearchbar_initclass", "toolbartitle_initclass",
        "viewzoommenu_initclass", "patcherbrowser_initclass", "toolbartransport_initclass",
        "toolbarcpumeter_initclass", "toolbarquickrecord_initclass", "toolbarcalendar_initclass",
        "browsermodel_initclass", "results_initclass", "browserbarholder_initclass",
        "browsercategories_initclass", "playcircle_initclass", "photogrid2_initclass", "colorwell_initclass",
        "favoritesave_initclass", "projectsave_initclass", "svgcolor_initclass", "palettepopup_initclass",
        "collection_initclass", "lesson_initclass", "lessonwindow_initclass", "lessonbrowser_initclass",
        "closebutton_initclass", "calendargrid_initclass", "calendar_init", "calendarstream_initclass",
        "coloreditor_initclass", "colorpopup_initclass", "objectsearch_initclass",
        "objectcollection_initclass", "caption_initclass", "rectbar_initclass",
        "toolbarautosavesnapshot_initclass", "toolbarsnapshotmenu_initclass", "toolbaraudiopower_initclass",
        "toolbardebug_initclass", "jpatcher_registerfileformats", "jboxgroup_initclass", "tourguide_initclass",
        "jmidifile_initclass", "chooser_initclass", "toolbarpatcherviewmode_initclass", "valuepopup_initclass",
        "topbarextension_initclass", "sidebarextension_initclass", "metalayer_initclass"};

// The logged steps as a tree: each step with the steps logged between its
// two arrows. A step may log lines of its own there too (the timer thread
// reports its real-time request while "sched_start" runs).
struct step_node {
    std::string name;
    std::vector<step_node> inner;
};

std::string step_name(const std::smatch &m) { return m[2].length() ? m[1].str() + "(" + m[2].str() + ")" : m[1].str(); }

// The top-level steps of the log; fails the test on an arrow that does not
// pair up with the innermost open one.
std::vector<step_node> steps_of(const std::string &log) {
    static const std::regex in_re(R"(\] -> (\w+)\(([\w-]*)\)$)");
    static const std::regex out_re(R"(\] <- (\w+)\(([\w-]*)\): [0-9]+\.[0-9]{3}$)");
    step_node root;
    std::vector<step_node *> open{&root};
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        start = end + 1;
        std::smatch m;
        if (std::regex_search(line, m, in_re)) {
            open.back()->inner.push_back({step_name(m), {}});
            open.push_back(&open.back()->inner.back());
        } else if (std::regex_search(line, m, out_re)) {
            EXPECT_GT(open.size(), 1u) << "closed without opening: " << line;
            if (open.size() < 2) continue;
            EXPECT_EQ(open.back()->name, step_name(m)) << line;
            open.pop_back();
        } else {
            EXPECT_EQ(line.find("] <- "), std::string::npos) << line;
            EXPECT_EQ(line.find("] -> "), std::string::npos) << line;
        }
    }
    EXPECT_EQ(open.size(), 1u) << "left open: " << open.back()->name;
    return root.inner;
}

std::vector<std::string> names_of(const std::vector<step_node> &steps) {
    std::vector<std::string> v;
    for (const step_node &s : steps) v.push_back(s.name);
    return v;
}

const step_node *find_step(const std::vector<step_node> &steps, const std::string &name) {
    for (const step_node &s : steps)
        if (s.name == name) return &s;
    return nullptr;
}

TEST(Startup, LogsEachStepBetweenArrows) {
    ProgramRun r = run_qor("steps", {"--log", "info"});
    ASSERT_EQ(r.result.exit_code, kNothingOpened) << r.result.out;
    const size_t starting = r.log.find("Qor is starting: Version ");
    ASSERT_NE(starting, std::string::npos) << r.log;
    EXPECT_LT(starting, r.log.find("] -> ")) << r.log;
    // The kernel's own steps, then the application's, which run the patcher
    // layer's steps inside theirs; each exactly once.
    const std::vector<step_node> steps = steps_of(r.log);
    std::vector<std::string> expected = kKernelSteps;
    expected.insert(expected.end(), kApplicationSteps.begin(), kApplicationSteps.end());
    EXPECT_EQ(names_of(steps), expected);
    struct Nested {
        const char *step;
        std::vector<std::string> inner;
    };
    const Nested nested[] = {
        {"qor_patcher_init", {"style_initclass", "jpatcher_initclass", "parameter_map_init"}},
        {"jpatcher_api_init", kPatcherInterfaceSteps},
        // The built-in interface classes in their order; those not written
        // yet are empty steps in their place.
        {"internals_initclass",
         {"jbogus_initclass", "jcolor_initclass", "jcolorlistener_initclass", "loadbang_initclass", "pvar_initclass",
          "thispatcher_initclass", "menubar_initclass", "loadbang_initclass", "follow_initclass", "key_initclass",
          "keyup_initclass", "patchertabimpl_initclass", "paraminfo_initclass",
          "midicommon_ui_initclass(bendin)", "midicommon_ui_initclass(bendout)", "midicommon_ui_initclass(ctlin)",
          "midicommon_ui_initclass(ctlout)", "midicommon_ui_initclass(midiin)", "midicommon_ui_initclass(xmidiin)",
          "midicommon_ui_initclass(notein)", "midicommon_ui_initclass(noteout)", "midicommon_ui_initclass(midiout)",
          "midicommon_ui_initclass(pgmin)", "midicommon_ui_initclass(pgmout)", "midicommon_ui_initclass(polyin)",
          "midicommon_ui_initclass(polyout)", "midicommon_ui_initclass(rtin)", "midicommon_ui_initclass(sysexin)",
          "midicommon_ui_initclass(touchin)", "midicommon_ui_initclass(touchout)",
          "pcontrol_initclass", "toolfile_initclass", "send_ui_initclass", "receive_ui_initclass",
          "through_ui_initclass"}},
        {"parameter_init", {}},
        {"xmltree_init", {}},
    };
    for (const Nested &n : nested) {
        const step_node *step = find_step(steps, n.step);
        ASSERT_NE(step, nullptr) << n.step;
        EXPECT_EQ(names_of(step->inner), n.inner) << n.step;
    }
    EXPECT_EQ(r.log.find("safemode"), std::string::npos) << r.log;
    // The machine's facts, logged before the sequence.
    struct utsname u {};
    ASSERT_EQ(uname(&u), 0);
    for (const std::string &line :
         {std::string("Running on ") + u.sysname + " " + u.release + " " + u.machine,
          "Processor count: " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)), std::string("System memory: "),
          std::string("Process name: ")})
        EXPECT_NE(r.log.find(line), std::string::npos) << line;
}

// The whole sequence is bracketed at trace level, from after the early
// start-up to after its last step.
TEST(Startup, TheSequenceIsBracketedAtTraceLevel) {
    ProgramRun r = run_qor("trace-sequence", {"--log", "trace"});
    ASSERT_EQ(r.result.exit_code, kNothingOpened) << r.result.out;
    static const std::regex begin_re(R"(trace\] \[\d+\] -> qor_startup\n)");
    static const std::regex end_re(R"(trace\] \[\d+\] <- qor_startup: [0-9]+\.[0-9]{3}\n)");
    std::smatch begin, end;
    ASSERT_TRUE(std::regex_search(r.log, begin, begin_re)) << r.log;
    ASSERT_TRUE(std::regex_search(r.log, end, end_re)) << r.log;
    const auto at = [&](const char *text) { return r.log.find(text); };
    EXPECT_LT(at("<- simpleprefs_init()"), static_cast<size_t>(begin.position(0)));
    EXPECT_LT(static_cast<size_t>(begin.position(0)), at("-> path_copyexamples()"));
    EXPECT_LT(at("<- path_setdefault()"), static_cast<size_t>(end.position(0)));
    EXPECT_LT(static_cast<size_t>(end.position(0)), at("Qor: unable to open info"));
}

// The second phase of the start-up runs from the low-priority queue, once,
// when the main thread first serves it: in an editor target it loads the
// "qor-startup" folder. Checked in a child started as the editor, which logs
// a mark before it serves the queue.
TEST(Startup, PhaseTwoRunsOnceFromTheQueue) {
    const std::string home = scratch_folder("phase2");
    const qor::test::run_result r =
        run_program("/proc/self/exe", {"--gtest_filter=PhaseTwoChild.*", "--log", "info"},
                    {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data", "QOR_TEST_KEEP_HOME=1",
                     "QOR_TEST_TARGET_FLAGS=0x21", "QOR_PHASE_TWO_CHILD=1"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    ASSERT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    const std::string log = read_file(home + "/data/Hollowmere/Qor 9/Logs/startup_test.log");
    const size_t mark = log.find("child: serving the queue");
    const size_t phase2 = log.find("] -> startup_load(qor-startup)");
    ASSERT_NE(mark, std::string::npos) << log;
    ASSERT_NE(phase2, std::string::npos) << log;
    EXPECT_LT(mark, phase2);
    EXPECT_EQ(log.find("] -> startup_load(qor-startup)", phase2 + 1), std::string::npos) << log;
}

TEST(PhaseTwoChild, ServeTheQueue) {
    if (!std::getenv("QOR_PHASE_TWO_CHILD")) GTEST_SKIP() << "runs in a child started by PhaseTwoRunsOnceFromTheQueue";
    qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "child: serving the queue");
    qorapplication_pumps_run(100);
    qorapplication_pumps_run(50);
}

// The start-up's messages are written by their callers; the logging thread
// starts on the main thread a moment after the start-up, and the messages
// other threads log across that moment all reach the file, each thread's in
// order. Checked in a child whose writers log while it serves its queue.
TEST(Startup, TheLoggingThreadTakesOverWithoutLosingAMessage) {
    const std::string home = scratch_folder("logging-thread");
    const qor::test::run_result r =
        run_program("/proc/self/exe", {"--gtest_filter=LoggingThreadChild.*"},
                    {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data", "QOR_TEST_KEEP_HOME=1",
                     "QOR_LOGGING_THREAD_CHILD=1"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    ASSERT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    const std::string log = read_file(home + "/data/Hollowmere/Qor 9/Logs/startup_test.log");
    std::vector<long> next(3, 0);
    std::vector<long> total(3, -1);
    for (std::size_t at = 0; (at = log.find("] writer ", at)) != std::string::npos;) {
        at += std::strlen("] writer ");
        const int writer = log[at] - '0';
        ASSERT_TRUE(writer >= 0 && writer < 3) << log.substr(at, 40);
        const std::size_t end = log.find('\n', at);
        const std::string rest = log.substr(at + 1, end - at - 1);
        if (rest.rfind(" wrote ", 0) == 0) {
            total[writer] = std::stol(rest.substr(7));
        } else {
            ASSERT_EQ(rest, " message " + std::to_string(next[writer])) << "writer " << writer;
            ++next[writer];
        }
    }
    for (int w = 0; w < 3; ++w) EXPECT_EQ(total[w], next[w]) << "writer " << w;
}

TEST(LoggingThreadChild, WritersLogWhileTheQueueIsServed) {
    if (!std::getenv("QOR_LOGGING_THREAD_CHILD"))
        GTEST_SKIP() << "runs in a child started by TheLoggingThreadTakesOverWithoutLosingAMessage";
    auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    constexpr int kWriters = 3;
    std::atomic<bool> started{false};
    std::atomic<long> written[kWriters] = {};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([w, &started, &written] {
            long i = 0;
            for (long after = 0; after < 2000; after += started.load() ? 1 : 0, ++i) {
                qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "writer %d message %ld", w, i);
                written[w].store(i + 1);
                if (!started.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "writer %d wrote %ld", w, i);
        });
    for (auto &n : written)
        while (n.load() < 100) std::this_thread::yield();
    const auto before = threads();
    for (int turn = 0; turn < 50 && threads() == before; ++turn) qorapplication_pumps_run(100);
    EXPECT_EQ(threads(), before + 1);  // the logging thread
    started = true;
    for (std::thread &t : writers) t.join();
}

// Safe mode is reported before the patcher layer's first step.
TEST(Startup, SafeModeIsLoggedBeforeTheParameterStep) {
    ProgramRun r = run_qor("safe", {"--safemode", "--log", "info"});
    ASSERT_EQ(r.result.exit_code, kNothingOpened) << r.result.out;
    const size_t starting = r.log.find("] Qor is starting up in safe mode!");
    const size_t enabled = r.log.find("] Qor: safemode enabled");
    const size_t step = r.log.find("] -> parameter_init()");
    ASSERT_NE(starting, std::string::npos) << r.log;
    ASSERT_NE(enabled, std::string::npos) << r.log;
    ASSERT_NE(step, std::string::npos) << r.log;
    EXPECT_LT(starting, enabled);
    EXPECT_LT(enabled, step);
    EXPECT_EQ(r.log.find("safemode enabled", enabled + std::strlen("] Qor: safemode enabled")), std::string::npos)
        << r.log;
}

TEST(Startup, SanitizerOptionsAreLoggedBeforeTheSteps) {
    ProgramRun r = run_qor("trace", {"--log", "trace"});
    ASSERT_EQ(r.result.exit_code, kNothingOpened) << r.result.out;
    size_t options = r.log.find("asan default options: detect_container_overflow=0");
    ASSERT_NE(options, std::string::npos) << r.log;
    EXPECT_LT(options, r.log.find("-> path_getappfileref()")) << r.log;
}

// The quit is the last thing logged, once the timer thread has ended.
TEST(Startup, QuittingIsLoggedLast) {
    ProgramRun r = run_qor("quit", {"--log", "trace"});
    ASSERT_EQ(r.result.exit_code, kNothingOpened) << r.result.out;
    ASSERT_FALSE(r.log.empty());
    std::string last = r.log.substr(r.log.rfind('\n', r.log.size() - 2) + 1);
    EXPECT_NE(last.find("trace] "), std::string::npos) << last;
    EXPECT_NE(last.find("Qor is quitting"), std::string::npos) << r.log;
}

// Each start and quit ends cleanly and at once, also when the start finds
// what the quit before left in the home: no hang, no failure, nothing left
// behind that the leak checker reports when the program is built with it.
TEST(Startup, StartsAndQuitsRepeatedly) {
    const std::string home = scratch_folder("again");
    for (int i = 0; i < 5; ++i) {
        qor::test::run_result r = run_program(qor::test::qor_program(), {"missing.qorpat"},
                                              {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data"}, 20);
        ASSERT_EQ(r.exit_code, kNothingOpened) << "run " << i << ": " << r.out;
        EXPECT_EQ(r.out.find("Sanitizer"), std::string::npos) << "run " << i << ": " << r.out;
    }
}

TEST(Startup, LogOffMakesNoLog) {
    ProgramRun r = run_qor("off", {"--log", "off"});
    ASSERT_EQ(r.result.exit_code, kNothingOpened) << r.result.out;
    EXPECT_TRUE(r.log.empty()) << r.log;
}

}  // namespace
