// The preferences store on the application receiver: defaults and bounds of
// the catalogue, the preferences file and its coalesced saves, values held
// for preferences defined later, the audio rows against a stand-in DSP
// object, the Preferences window's receiver side, the box text history, the
// receiver's kernel messages and the simple preferences.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "probe_objects.h"
#include "quiet_patcher_table.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_interfaces.hpp"
#include "test_support.h"
#include "window_standins.h"

using namespace qor::test;

namespace {

symbol *K(const char *s) { return gensym(s); }
object *receiver() { return static_cast<object *>(gensym("qor")->binding); }

// The Settings folder, natively and by id (made when missing).
std::string settings_folder() {
    char native[QOR_PATH_CHARS] = "";
    if (path_nameconform("Support:/Settings", native, 0, QOR_PATHTYPE_NATIVE) != 0) return "";
    std::filesystem::create_directories(native);
    return native;
}
t_path settings_id() {
    t_path path = 0;
    char name[QOR_PATH_CHARS];
    return path_frompathname(settings_folder().c_str(), &path, name) == 0 ? path : 0;
}
std::string prefs_file() { return settings_folder() + "/qorpreferences.qorpref"; }

// Runs what the main queue holds (the coalesced saves are qelems).
void serve() { sched_dequeue(); }

int g_saves = 0;
int g_reads = 0;
void count_events(long event, t_path) { (event == 2 ? g_saves : g_reads)++; }

struct PrefsTest : ::testing::Test {
    static void SetUpTestSuite() {
        static bool added = false;
        if (!added) preferences_addclient(count_events);
        added = true;
    }
    void SetUp() override {
        serve();
        g_saves = g_reads = 0;
    }
};

t_dictionary *saved_preferences() {
    t_dictionary *file = dictionary_fromjson(read_file(prefs_file()).c_str());
    if (!file) return nullptr;
    object *inner = nullptr;
    dictionary_getdictionary(file, K("preferences"), &inner);
    auto *copy = inner ? dictionary_clone(reinterpret_cast<t_dictionary *>(inner)) : nullptr;
    object_free(file);
    return copy;
}

double attr_number(const char *name) {
    long ac = 0;
    atom *av = nullptr;
    double v = -999;
    if (object_attr_getvalueof(receiver(), K(name), &ac, &av) == 0 && ac > 0) v = atom_getfloat(av);
    if (av) sysmem_freeptr(av);
    return v;
}

// --- Catalogue: defaults and bounds ---------------------------------------------------------

TEST_F(PrefsTest, FreshStartHasTheCatalogueDefaults) {
    EXPECT_EQ(preferences_getlong("export_dpi"), 72);
    EXPECT_EQ(preferences_getlong("wiggletime"), 350);
    EXPECT_EQ(preferences_getlong("oscsendudpport"), 30337);
    EXPECT_EQ(preferences_getlong("oscreceiveudpport"), 30338);
    EXPECT_EQ(preferences_getlong("oscqueryport"), 30339);
    EXPECT_EQ(object_attr_getsym(receiver(), K("oscsendudpaddr")), K("127.0.0.1"));
    EXPECT_EQ(preferences_getlong("oscprefixmode"), 1);
    EXPECT_EQ(preferences_getchar("assistance"), 1);
    EXPECT_EQ(preferences_getchar("segpatchcords"), 0);
    // The prefix row is usable only in the "Custom" mode.
    EXPECT_TRUE(object_attr_getdisabled(receiver(), K("oscprefix")));
}

TEST_F(PrefsTest, SettersApplyTheirBounds) {
    struct bound_case {
        const char *name;
        double set, reads;
    };
    const bound_case cases[] = {
        {"wiggletime", 2000, 1500},      {"oscqueryport", 70000, 65535},   {"oscsendudpport", -4, 0},
        {"seteventinterval", 0, 1},      {"seteventinterval", 500, 100},   {"setqueuethrottle", 10, 20},
        {"setpollthrottle", 3, 5},       {"setsysqelemthrottle", 50, 100}, {"refreshrate", 900, 500},
        {"refreshrate", 0.5, 1},         {"globalzoomfactor", 10, 50},     {"globalzoomfactor", 300, 200},
        {"setslop", 2, 5},               {"setmixerlatency", 1000, 250},   {"patchingmarginpercent", 120, 100},
        {"debugqueuesize", -3, 0},       {"illustrationspeed", 40, 10},    {"wheelzoomfactor", 400, 150},
    };
    for (const bound_case &c : cases) {
        atom a;
        atom_setfloat(&a, c.set);
        object_attr_setvalueof(receiver(), K(c.name), 1, &a);
        EXPECT_DOUBLE_EQ(attr_number(c.name), c.reads) << c.name << " set to " << c.set;
    }
    // Back to what the rest of the program expects.
    for (auto [name, v] : {std::pair{"seteventinterval", 2.0}, {"refreshrate", 30.0}, {"setslop", 25.0},
                           {"setpollthrottle", 40.0}, {"setqueuethrottle", 100.0}, {"setsysqelemthrottle", 200.0},
                           {"wiggletime", 350.0}, {"oscqueryport", 30339.0}, {"oscsendudpport", 30337.0}}) {
        atom a;
        atom_setfloat(&a, v);
        object_attr_setvalueof(receiver(), K(name), 1, &a);
    }
}

TEST_F(PrefsTest, AccessorRowsConvertTheirValues) {
    object *x = receiver();
    // The external editor keeps the bare name of an application bundle path.
    object_attr_setsym(x, K("externaleditor"), K("/Applications/Big Editor.app"));
    EXPECT_EQ(object_attr_getsym(x, K("externaleditor")), K("Big Editor"));
    object_attr_setsym(x, K("externaleditor"), K("vim.exe"));
    EXPECT_EQ(object_attr_getsym(x, K("externaleditor")), K("vim.exe"));
    // The prefix mode enables the prefix only for "Custom"; a symbol counts as 0.
    object_attr_setlong(x, K("oscprefixmode"), 2);
    EXPECT_FALSE(object_attr_getdisabled(x, K("oscprefix")));
    object_attr_setsym(x, K("oscprefixmode"), K("two"));
    EXPECT_EQ(preferences_getlong("oscprefixmode"), 0);
    EXPECT_TRUE(object_attr_getdisabled(x, K("oscprefix")));
    object_attr_setlong(x, K("oscprefixmode"), 1);
    // An address keeps its value unless given a symbol.
    object_attr_setlong(x, K("oscsendudpaddr"), 5);
    EXPECT_EQ(object_attr_getsym(x, K("oscsendudpaddr")), K("127.0.0.1"));
    // Log levels: "Info" (3) and "Default" (0) both mean level 2, read back as 3.
    for (long v : {3L, 0L}) {
        object_attr_setlong(x, K("loglevel"), v);
        EXPECT_EQ(preferences_getlong("loglevel"), 3) << v;
    }
    // "inscan" only shows the scanning state; a real value starts one scan.
    object_attr_setsym(x, K("vstscan"), K("inscan"));
    EXPECT_EQ(object_attr_getsym(x, K("vstscan")), gensym_tr("scanning..."));
}

std::vector<std::string> g_fullscans;
void record_fullscan(long ac, atom *av) {
    for (long i = 0; i < ac; ++i) g_fullscans.push_back(atom_getsym(av + i)->name);
}

// A full plug-in scan starts through the function the plug-in host binds to
// its name; an object a patch bound to that name (a receive) is no function
// and starts nothing (it was called as code and crashed).
TEST_F(PrefsTest, AFullPluginScanStartsOnlyThroughTheHostsFunction) {
    object *x = receiver();
    symbol *hook = K("##setplugpath_fullscan##");
    ASSERT_EQ(hook->binding, nullptr);
    object_attr_setsym(x, K("vstscan"), K(""));
    hook->binding = x;
    object_attr_setsym(x, K("vstscan"), K("full"));
    EXPECT_EQ(object_attr_getsym(x, K("vstscan")), K("full"));
    object_attr_setsym(x, K("vstscan"), K(""));
    hook->binding = reinterpret_cast<void *>(&record_fullscan);
    object_attr_setsym(x, K("vstscan"), K("full"));
    EXPECT_EQ(g_fullscans, (std::vector<std::string>{"full"}));
    object_attr_setsym(x, K("vstscan"), K("again"));  // a scan is under way: no second one
    EXPECT_EQ(g_fullscans.size(), 1u);
    hook->binding = nullptr;
    object_attr_setsym(x, K("vstscan"), K(""));
    g_fullscans.clear();
    serve();
}

TEST_F(PrefsTest, OscQueryWithoutAServerClassWarnsAndLeavesNoServer) {
    std::string posted = posts_of([] { preferences_setchar("oscqueryenable", 1); });
    EXPECT_NE(posted.find("Couldn't enable OSCQuery: port 30339 in use"), std::string::npos) << posted;
    EXPECT_EQ(gensym("###OSCQuery_httpserver###")->binding, nullptr);
    preferences_setchar("oscqueryenable", 0);
    EXPECT_TRUE(object_attr_getdisabled(receiver(), K("oscqueryport")));
}

// --- The preferences file -----------------------------------------------------------------------

TEST_F(PrefsTest, ChangesInOneEventMakeOneSaveOfTheSavedRows) {
    preferences_setlong("wiggletime", 420);
    preferences_setlong("export_dpi", 96);
    preferences_setchar("segpatchcords", 1);
    EXPECT_EQ(g_saves, 0);  // deferred
    serve();
    ASSERT_EQ(g_saves, 1);
    t_dictionary *saved = saved_preferences();
    ASSERT_NE(saved, nullptr) << read_file(prefs_file());
    t_atom_long v = 0;
    EXPECT_EQ(dictionary_getlong(saved, K("wiggletime"), &v), 0);
    EXPECT_EQ(v, 420);
    EXPECT_EQ(dictionary_getlong(saved, K("segpatchcords"), &v), 0);
    EXPECT_EQ(v, 1);
    // Rows flagged "not saved" never reach the file.
    EXPECT_FALSE(dictionary_hasentry(saved, K("vstscan")));
    EXPECT_FALSE(dictionary_hasentry(saved, K("uiautomationtesting")));
    object_free(saved);
    serve();
    EXPECT_EQ(g_saves, 1);  // nothing more to write
    preferences_setlong("wiggletime", 350);
    preferences_setlong("export_dpi", 72);
    preferences_setchar("segpatchcords", 0);
}

TEST_F(PrefsTest, UnsavedPreferencesDoNotWrite) {
    ASSERT_NE(preferences_define("test_transient", "long", "Transient", nullptr, "Test", 0, nullptr, nullptr,
                                 PREFERENCES_FLAG_DONTSAVE),
              nullptr);
    preferences_setlong("test_transient", 5);
    serve();
    EXPECT_EQ(g_saves, 0);
    EXPECT_EQ(preferences_getlong("test_transient"), 5);
}

TEST_F(PrefsTest, UnknownKeysSurviveAndReachTheirPreferenceWhenDefined) {
    std::filesystem::remove_all(prefs_file());
    std::ofstream(prefs_file()) << R"({"preferences": {"wiggletime": 512, "test_later": 7, "test_later_option": 1,)"
                                << R"( "politeautocompletion": 1}})";
    preferences_startup();
    EXPECT_EQ(g_reads, 1);
    EXPECT_EQ(preferences_getlong("wiggletime"), 512);
    atom held;
    ASSERT_EQ(preferences_getatomforkey("test_later", &held), 0);
    EXPECT_EQ(atom_getlong(&held), 7);

    ASSERT_EQ(preferences_savenow(), 0);
    t_dictionary *saved = saved_preferences();
    ASSERT_NE(saved, nullptr);
    t_atom_long v = 0;
    EXPECT_EQ(dictionary_getlong(saved, K("test_later"), &v), 0);
    EXPECT_EQ(v, 7);
    EXPECT_FALSE(dictionary_hasentry(saved, K("politeautocompletion")));  // obsolete
    object_free(saved);

    // A module defining them later receives the values; they become visible.
    object *attr = preferences_define("test_later", "long", "Later", nullptr, "Test", 0, nullptr, nullptr, 0);
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(preferences_getlong("test_later"), 7);
    EXPECT_EQ(object_attr_getlong(attr, K("invisible")), 0);
    static char later_option = 0;
    ASSERT_NE(preferences_defineoption("test_later_option", "Later Option", "Test", &later_option, nullptr, 0),
              nullptr);
    EXPECT_EQ(later_option, 1);
    preferences_setlong("wiggletime", 350);
    serve();
}

// The saved file's entry under the key, as one-line JSON.
std::string saved_entry(t_dictionary *saved, const char *key) {
    t_dictionary *one = dictionary_new();
    symbol *keys[] = {K(key), nullptr};
    dictionary_copyentries(saved, one, keys);
    long len = 0;
    char *text = nullptr;
    dictionary_getvaluetext(one, &len, &text);
    std::string out = text ? std::string(text, static_cast<size_t>(len)) : "";
    if (text) sysmem_freeptr(text);
    object_free(one);
    return out;
}

// Values no preference took (dictionaries and lists of them here) stay as
// the first file held them after a second file is read, which lets the
// first go, and are saved with the second file's values.
TEST_F(PrefsTest, ValuesOfAnEarlierFileSurviveTheNextFileAndTheSave) {
    std::filesystem::remove_all(prefs_file());
    std::ofstream(prefs_file()) << R"({"preferences": {"test_held_dict": {"a": 1, "b": [2, "three"]},)"
                                << R"( "test_held_list": [4, {"five": 5}]}})";
    preferences_startup();
    std::ofstream(prefs_file(), std::ios::trunc) << R"({"preferences": {"wiggletime": 400}})";
    preferences_startup();
    EXPECT_EQ(preferences_getlong("wiggletime"), 400);
    ASSERT_EQ(preferences_savenow(), 0);
    t_dictionary *saved = saved_preferences();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved_entry(saved, "wiggletime"), R"({ "wiggletime": 400 })");
    EXPECT_EQ(saved_entry(saved, "test_held_dict"), R"({ "test_held_dict": { "a": 1, "b": [ 2, "three" ] } })");
    EXPECT_EQ(saved_entry(saved, "test_held_list"), R"({ "test_held_list": [ 4, { "five": 5 } ] })");
    object_free(saved);
    preferences_setlong("wiggletime", 350);
    serve();
}

// A file that holds no readable preferences starts the defaults again; it is
// told on the console and moved aside, so that the next save does not put the
// defaults over what the user had.
TEST_F(PrefsTest, AFileWithoutPreferencesCountsAsNoneAndIsKeptAside) {
    const std::string aside = prefs_file() + ".unreadable";
    const char *unreadable[] = {
        R"({"settings": {"wiggletime": 100}})",            // no "preferences"
        "{ this is not json",                              // not JSON
        R"({"preferences": {"wiggletime": 400, "setsl)",    // cut short
        R"({"preferences": [1, 2]})",                      // of the wrong type
        "[1, 2, 3]",                                       // not an object
    };
    for (const char *text : unreadable) {
        SCOPED_TRACE(text);
        preferences_setlong("wiggletime", 900);
        serve();
        std::filesystem::remove_all(prefs_file());
        std::ofstream(prefs_file()) << text;
        std::string posted = posts_of([] { preferences_startup(); });
        EXPECT_EQ(preferences_getlong("wiggletime"), 350);  // the defaults again
        EXPECT_NE(posted.find("qorpreferences.qorpref could not be read"), std::string::npos) << posted;
        EXPECT_EQ(read_file(aside), text);
        ASSERT_EQ(preferences_savenow(), 0);
        EXPECT_EQ(read_file(aside), text);  // the save wrote beside it
    }
    EXPECT_EQ(g_reads, 5);
    // A missing file is no fault and says nothing.
    std::filesystem::remove_all(prefs_file());
    std::filesystem::remove_all(aside);
    EXPECT_EQ(posts_of([] { preferences_startup(); }), "");
    EXPECT_FALSE(std::filesystem::exists(aside));
    serve();
}

TEST_F(PrefsTest, AFailedSaveIsReportedAndNotAnnounced) {
    std::filesystem::remove_all(prefs_file());
    std::filesystem::create_directories(prefs_file() + "/in-the-way");  // a folder where the file goes
    long error = 0;
    std::string posted = posts_of([&] { error = preferences_savenow(); });
    EXPECT_NE(error, 0);
    EXPECT_NE(posted.find("writing qorpreferences.qorpref"), std::string::npos) << posted;
    EXPECT_EQ(g_saves, 0);
    std::filesystem::remove_all(prefs_file());
    EXPECT_EQ(preferences_savenow(), 0);
    EXPECT_EQ(g_saves, 1);
}

// Every quit saves; a file that already holds what would be written (in any
// member order) is left as it is, and a changed value is written.
TEST_F(PrefsTest, ASaveOfUnchangedPreferencesLeavesTheFileAlone) {
    std::filesystem::remove_all(prefs_file());
    ASSERT_EQ(preferences_savenow(), 0);
    const auto inode_of = [](const std::string &file) {
        struct stat st{};
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    // The same members in another order, as another run lists them.
    t_dictionary *saved = saved_preferences();
    ASSERT_NE(saved, nullptr);
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys(saved, &n, &keys);
    ASSERT_GT(n, 10);
    t_dictionary *reversed = dictionary_new();
    for (long i = n - 1; i >= 0; --i) {
        long ac = 0;
        atom *av = nullptr;
        ASSERT_EQ(dictionary_getatoms(saved, keys[i], &ac, &av), 0);
        dictionary_appendatoms_flags(reversed, keys[i], ac, av, DICTIONARY_FLAG_CLONE);  // saved goes
    }
    dictionary_freekeys(saved, n, keys);
    object_free(saved);
    t_dictionary *outer = dictionary_new();
    dictionary_appenddictionary(outer, K("preferences"), reinterpret_cast<object *>(reversed));
    ASSERT_EQ(dictionary_write(outer, "qorpreferences.qorpref", settings_id()), 0);
    object_free(outer);

    const ino_t before = inode_of(prefs_file());
    const std::string text = read_file(prefs_file());
    EXPECT_EQ(preferences_savenow(), 0);
    EXPECT_EQ(inode_of(prefs_file()), before);  // not replaced
    EXPECT_EQ(read_file(prefs_file()), text);
    EXPECT_EQ(g_saves, 2);  // clients still hear of every save

    preferences_setlong("wiggletime", 421);
    EXPECT_EQ(preferences_savenow(), 0);
    EXPECT_NE(inode_of(prefs_file()), before);
    t_dictionary *changed = saved_preferences();
    ASSERT_NE(changed, nullptr);
    t_atom_long v = 0;
    EXPECT_EQ(dictionary_getlong(changed, K("wiggletime"), &v), 0);
    EXPECT_EQ(v, 421);
    object_free(changed);
    preferences_setlong("wiggletime", 350);
    serve();
}

TEST_F(PrefsTest, TheProxyIsKeptOutOfSupportInformation) {
    object *proxy = object_attr_get(receiver(), K("qorurlproxyname"));
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(object_attr_getlong(proxy, K("excludefromsupportinfo")), 1);
    t_dictionary *support = dictionary_new();
    void *saved = gensym("#qor:supportinfo")->binding;  // the receiver's own
    gensym("#qor:supportinfo")->binding = support;
    object_attr_setsym(receiver(), K("qorurlproxyname"), K("http://user:secret@proxy:8080"));
    // Asked twice: the class's prototype, which both compare against, is
    // shared and must outlive the first (a freed one fails under ASan).
    preferences_updatesupportinfo();
    preferences_updatesupportinfo();
    object *inner = nullptr;
    ASSERT_EQ(dictionary_getdictionary(support, K("preferences"), &inner), 0);
    auto *d = reinterpret_cast<t_dictionary *>(inner);
    EXPECT_FALSE(dictionary_hasentry(d, K("qorurlproxyname")));
    EXPECT_FALSE(dictionary_hasentry(d, K("defaultprojectsfolder")));
    gensym("#qor:supportinfo")->binding = saved;
    object_free(support);
    serve();
}

TEST(PreferencesFonts, SystemFontStyles) {
    struct font_case {
        long bold, italic;
        const char *name;
    };
    for (const font_case &c : {font_case{0, 0, "Lato Regular"}, {1, 0, "Lato Heavy"}, {2, 1, "Lato Italic"},
                               {1, 1, "Lato Heavy Italic"}})
        EXPECT_EQ(preferences_getsystemfontname_style(c.bold, c.italic), K(c.name)) << c.bold << c.italic;
}

// --- Audio rows against a stand-in DSP object ----------------------------------------------------

struct standin_dsp {
    object ob;
    double cpulimit;
    t_atom_long overdrive;
    t_atom_long siai;
    std::vector<std::string> *options;  // what "optionname" answers, in order
    std::vector<std::string> *log;
};

void dsp_optioncount(standin_dsp *x, t_atom_long *n) { *n = static_cast<t_atom_long>(x->options->size()); }
void dsp_optionname(standin_dsp *x, void *index, symbol **name) {
    *name = gensym((*x->options)[static_cast<size_t>(from_arg(index))].c_str());
}
void dsp_getnamedoption(standin_dsp *x, symbol *name, t_atom_long *v) {
    x->log->push_back(std::string("get ") + name->name);
    *v = 3;
}
void dsp_setnamedoption(standin_dsp *x, symbol *name, void *v) {
    x->log->push_back(std::string("set ") + name->name + " " + std::to_string(from_arg(v)));
}
void dsp_driver(standin_dsp *x, symbol *, long argc, atom *argv) {
    x->log->push_back(std::string("driver ") + (argc > 0 ? atom_getsym(argv)->name : ""));
}
void dsp_free(standin_dsp *x) {
    delete x->options;
    delete x->log;
}

standin_dsp *make_dsp() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_dsp", nullptr, as_method(dsp_free), sizeof(standin_dsp), nullptr, 0);
        class_addattr(k, attr_offset_new("attr_cpulimit", K("float64"), 0, nullptr, nullptr,
                                         offsetof(standin_dsp, cpulimit)));
        class_addattr(k, attr_offset_new("attr_overdrive", K("long"), 0, nullptr, nullptr,
                                         offsetof(standin_dsp, overdrive)));
        class_addattr(k, attr_offset_new("attr_siai", K("long"), 0, nullptr, nullptr, offsetof(standin_dsp, siai)));
        class_addmethod(k, as_method(dsp_optioncount), "optioncount", ARG_DIRECT, 0);
        class_addmethod(k, as_method(dsp_optionname), "optionname", ARG_DIRECT, 0);
        class_addmethod(k, as_method(dsp_getnamedoption), "getnamedoption", ARG_DIRECT, 0);
        class_addmethod(k, as_method(dsp_setnamedoption), "setnamedoption", ARG_DIRECT, 0);
        class_addmethod(k, as_method(dsp_driver), "driver", ARG_ATOMS, 0);
        class_register(K("nobox"), k);
        return k;
    }();
    auto *x = static_cast<standin_dsp *>(object_alloc(c));
    x->cpulimit = 0;
    x->overdrive = x->siai = 1;
    x->options = new std::vector<std::string>;
    x->log = new std::vector<std::string>;
    return x;
}

// Binds a stand-in DSP object to "dsp" for the scope.
struct bound_dsp {
    standin_dsp *dsp = make_dsp();
    bound_dsp() { gensym("dsp")->binding = dsp; }
    ~bound_dsp() {
        gensym("dsp")->binding = nullptr;
        object_free(dsp);
    }
};

TEST_F(PrefsTest, AudioRowsWithoutADspObjectAnswerMinusOne) {
    ASSERT_EQ(gensym("dsp")->binding, nullptr);
    for (const char *row : {"dsp_driver", "dsp_samplerate", "dsp_option1", "dsp_overdrive", "dsp_cpulimit"}) {
        long ac = 0;
        atom *av = nullptr;
        EXPECT_EQ(object_attr_getvalueof(receiver(), K(row), &ac, &av), -1) << row;
        if (av) sysmem_freeptr(av);
        atom one;
        atom_setlong(&one, 1);
        EXPECT_EQ(object_attr_setvalueof(receiver(), K(row), 1, &one), -1) << row;
    }
    serve();
}

TEST_F(PrefsTest, CpuLimitIsAPercentageOfTheEnginesFraction) {
    bound_dsp d;
    struct limit_case {
        double set, stored, reads;
    };
    for (const limit_case &c : {limit_case{0.5, 0.5, 50}, {50, 0.5, 50}, {250, 1, 100}, {-3, 0, 0}}) {
        object_attr_setfloat(receiver(), K("dsp_cpulimit"), c.set);
        EXPECT_DOUBLE_EQ(d.dsp->cpulimit, c.stored) << c.set;
        EXPECT_DOUBLE_EQ(attr_number("dsp_cpulimit"), c.reads) << c.set;
    }
    serve();
}

// The window's customisation labels the option rows from the driver.
void customize() { object_method(receiver(), K("inspector_customize"), nullptr); }

TEST_F(PrefsTest, DriverOptionsLabelAndEnableTheOptionRows) {
    bound_dsp d;
    object *x = receiver();
    auto label = [x](const char *row) { return std::string(object_attr_attr_getsym(x, K(row), K("label"))->name); };
    *d.dsp->options = {"Input Device", "Output Device", "Buffer Mode"};
    customize();
    EXPECT_EQ(label("dsp_option1"), "Buffer Mode");
    EXPECT_FALSE(object_attr_getdisabled(x, K("dsp_option1")));
    EXPECT_EQ(label("dsp_option2"), "Option 2");
    EXPECT_TRUE(object_attr_getdisabled(x, K("dsp_option2")));
    EXPECT_FALSE(object_attr_getdisabled(x, K("dsp_inputdevice")));
    // The option rows talk to the engine by their label.
    object_attr_setlong(x, K("dsp_option1"), 2);
    EXPECT_EQ(d.dsp->log->back(), "set Buffer Mode 2");
    EXPECT_EQ(preferences_getlong("dsp_option1"), 3);

    // Three extra options: the first and the last are shown.
    *d.dsp->options = {"", "Alpha", "Beta", "Gamma"};
    customize();
    EXPECT_EQ(label("dsp_option1"), "Alpha");
    EXPECT_EQ(label("dsp_option2"), "Gamma");
    EXPECT_FALSE(object_attr_getdisabled(x, K("dsp_option2")));
    EXPECT_TRUE(object_attr_getdisabled(x, K("dsp_inputdevice")));

    // No extra options: both rows back to their names, disabled.
    d.dsp->options->clear();
    customize();
    EXPECT_EQ(label("dsp_option1"), "Option 1");
    EXPECT_TRUE(object_attr_getdisabled(x, K("dsp_option1")));
    serve();
}

TEST_F(PrefsTest, OverdriveOffDisablesSchedulerInAudioInterrupt) {
    bound_dsp d;
    object_attr_setlong(receiver(), K("dsp_overdrive"), 0);
    EXPECT_EQ(d.dsp->overdrive, 0);
    EXPECT_TRUE(object_attr_getdisabled(receiver(), K("dsp_siai")));
    object_attr_setlong(receiver(), K("dsp_overdrive"), 1);
    EXPECT_FALSE(object_attr_getdisabled(receiver(), K("dsp_siai")));
    serve();
}

// --- The Preferences window's receiver side -----------------------------------------------------

TEST_F(PrefsTest, InspectorQuestionsAndCommandEnabling) {
    object *x = receiver();
    t_rect r{};
    EXPECT_EQ(object_method(x, K("inspector_rect"), &r), nullptr);
    EXPECT_EQ(r.x, 40);
    EXPECT_EQ(r.y, 40);
    EXPECT_EQ(r.width, 640);
    EXPECT_EQ(r.height, 500);
    symbol *tab = nullptr;
    object_method(x, K("inspector_getcommontabname"), &tab);
    EXPECT_EQ(tab, gensym_tr("Patching"));
    const std::pair<const char *, long> commands[] = {{"showprefsfolder", 1}, {"openiomappings", 1},
                                                      {"audiosetup", 1},      {"audiopowerenabler", 1},
                                                      {"preferences", 0},     {"showprefs", 0}};
    for (auto [command, enabled] : commands) {
        long answer = -1;
        object_method(x, K("command_enable"), K(command), &answer);
        EXPECT_EQ(answer, enabled) << command;
    }
}

TEST_F(PrefsTest, WindowCommands) {
    install_window_standins();
    object *x = receiver();
    atom rv;
    windows().reveals.clear();
    object_method_typed(x, K("showprefsfolder"), 0, nullptr, &rv);
    t_path settings = settings_id();
    ASSERT_EQ(windows().reveals.size(), 1u);
    EXPECT_EQ(windows().reveals[0], std::to_string(settings) + " ");
    // No "IO Mappings.qorpat" on the search path: nothing opens, nothing is said.
    std::string posted = posts_of([&] { object_method_typed(x, K("openiomappings"), 0, nullptr, &rv); });
    EXPECT_EQ(posted, "");
    bound_dsp d;
    object_method_typed(x, K("audiosetup"), 0, nullptr, &rv);
    ASSERT_FALSE(d.dsp->log->empty());
    EXPECT_EQ(d.dsp->log->back(), "driver setup");
}

TEST(PreferenceEditors, FilterLeavesOutAudioStatus) {
    const std::pair<const char *, long> files[] = {
        {"Audio Status.qorpat", -1}, {"My Audio Status Panel.qorpat", -1}, {"audio status.qorpat", 0},
        {"MIDI Setup.qorpat", 0}};
    for (auto [name, answer] : files) EXPECT_EQ(prefeditors_filter(name), answer) << name;
}

// --- Box text history ---------------------------------------------------------------------------

TEST(BoxHistory, RestoresRanksSearchesAndSaves) {
    // The file is read once, on first use: written here before anything asks.
    const std::string native = settings_folder() + "/userhistory.qorpref";
    std::ofstream(native) << R"({"testclass": [)"
                          << R"({"kind": "object", "othertext": "o", "date": 90, "text": "cycle~"},)"
                          << R"({"kind": "object", "date": 12, "text": "metro"},)"
                          << R"({"kind": "object", "date": 3, "text": "Metronome"}]})";
    long n = -1;
    t_userhistory_entry *found = nullptr;
    userhistory_search(K("testclass"), "", &n, &found);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(found[0].text, K("cycle~"));
    EXPECT_EQ(found[0].date, 3);  // the first element is the most recent
    EXPECT_EQ(found[2].date, 1);
    EXPECT_EQ(found[1].othertext, K(""));
    sysmem_freeptr(found);

    // The same word again: one entry, at the front, with the next date.
    userhistory_add(K("testclass"), K("metro"), K("object"), K(""));
    userhistory_search(K("testclass"), "etro", &n, &found);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(found[0].text, K("metro"));
    EXPECT_EQ(found[0].date, 4);
    EXPECT_EQ(found[1].text, K("Metronome"));
    sysmem_freeptr(found);

    // Case-sensitive substring: "Metro" matches one, "METRO" none.
    userhistory_search(K("testclass"), "Metro", &n, &found);
    EXPECT_EQ(n, 1);
    if (found) sysmem_freeptr(found);
    found = nullptr;
    userhistory_search(K("testclass"), "METRO", &n, &found);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(found, nullptr);
    // A class with no history answers nothing at all.
    n = -7;
    userhistory_search(K("nosuchclass"), "a", &n, &found);
    EXPECT_EQ(n, -7);

    ASSERT_EQ(userhistory_save(), 0);
    std::string text = read_file(native);
    EXPECT_NE(text.find("\"testclass\""), std::string::npos) << text;
    EXPECT_EQ(text.find("\"othertext\" : \"\""), std::string::npos) << text;  // empty othertext not written
}

TEST(BoxHistory, KeepsTheMostRecentThousandPerClass) {
    for (int i = 0; i < 1005; ++i)
        userhistory_add(K("bigclass"), gensym(("word" + std::to_string(i)).c_str()), K("object"), nullptr);
    long n = 0;
    t_userhistory_entry *found = nullptr;
    userhistory_search(K("bigclass"), "word", &n, &found);
    ASSERT_EQ(n, 1000);
    EXPECT_EQ(found[0].text, K("word1004"));
    EXPECT_EQ(found[999].text, K("word5"));
    sysmem_freeptr(found);
}

// --- The receiver's kernel messages and the simple preferences ---------------------------------

TEST(ReceiverKernelMessages, ContextAndInstances) {
    object *x = receiver();
    atom one;
    atom_setlong(&one, 7);
    typedmess(x, K("usecontext"), 1, &one);
    EXPECT_EQ(utils_contextinuse(), 1);
    atom_setlong(&one, 0);
    typedmess(x, K("usecontext"), 1, &one);
    EXPECT_EQ(utils_contextinuse(), 0);
    atom_setlong(&one, 42);
    typedmess(x, K("setcontext"), 1, &one);
    EXPECT_EQ(utils_getcontextnumber(), 42);
    std::string posted = posts_of([&] { typedmess(x, K("dict:instances"), 0, nullptr); });
    EXPECT_NE(posted.find("instances alive"), std::string::npos) << posted;
    // With the debug flag on, registering posts what it registers.
    atom_setlong(&one, 1);
    typedmess(x, K("debug"), 1, &one);
    object *d = reinterpret_cast<object *>(dictionary_new());
    posted = posts_of([&] { object_register(K("nobox"), K("test_debug_name"), d); });
    atom_setlong(&one, 0);
    EXPECT_EQ(posts_of([&] { typedmess(x, K("debug"), 1, &one); }), "turning off debugging\n");
    EXPECT_NE(posted.find("registering"), std::string::npos) << posted;
    object_unregister(d);
    object_free(d);
}

// The simple preferences' file is written off the main thread once the
// save has run; reading it back through the library waits for that write.
t_dictionary *simple_file_read_back() {
    t_dictionary *d = nullptr;
    dictionary_read("qorsimplepreferences.json", settings_id(), &d);
    return d;
}

TEST_F(PrefsTest, SimplePreferencesWriteOncePerEvent) {
    t_dictionary *d = simpleprefs_dictionary();
    ASSERT_NE(d, nullptr);
    const std::string file = settings_folder() + "/qorsimplepreferences.json";
    std::filesystem::remove(file);
    for (int i = 0; i < 10; ++i) dictionary_appendlong(d, gensym(("key" + std::to_string(i)).c_str()), i);
    EXPECT_FALSE(std::filesystem::exists(file));
    serve();
    t_dictionary *saved = simple_file_read_back();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(dictionary_getentrycount(saved), dictionary_getentrycount(d));
    object_free(saved);
    // Storing a value it already holds leaves the file as it is.
    struct stat before{}, after{};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    dictionary_appendlong(d, gensym("key3"), 3);
    serve();
    object_free(simple_file_read_back());
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    dictionary_appendlong(d, gensym("key3"), 33);
    serve();
    saved = simple_file_read_back();
    ASSERT_NE(saved, nullptr);
    t_atom_long v = 0;
    EXPECT_EQ(dictionary_getlong(saved, gensym("key3"), &v), 0);
    EXPECT_EQ(v, 33);
    object_free(saved);
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    // The cache-size row lives there.
    object_attr_setfloat(receiver(), K("defaultcachesize"), 2.5);
    EXPECT_DOUBLE_EQ(attr_number("defaultcachesize"), 2.5);
    serve();
}

// Read back while its write waits for the disk, the file gives the newest
// text. The file is a named pipe here: the writer's look at what it holds
// stays in the pipe's open until another thread opens the other end, so
// the write is still pending when the file is read.
TEST_F(PrefsTest, SimplePreferencesReadBackWhileTheirWriteIsPendingGiveTheNewestText) {
    t_dictionary *d = simpleprefs_dictionary();
    ASSERT_NE(d, nullptr);
    const std::string file = settings_folder() + "/qorsimplepreferences.json";
    object_free(simple_file_read_back());  // no write of an earlier test still on its way
    std::filesystem::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    dictionary_appendlong(d, gensym("pending_key"), 77);
    serve();
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    });
    t_dictionary *saved = simple_file_read_back();
    opener.join();
    ASSERT_NE(saved, nullptr);
    t_atom_long v = 0;
    EXPECT_EQ(dictionary_getlong(saved, gensym("pending_key"), &v), 0);
    EXPECT_EQ(v, 77);
    object_free(saved);
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    dictionary_deleteentry(d, gensym("pending_key"));
}

// --- Patcher defaults ---------------------------------------------------------------------------

struct standin_nested {
    object ob;
    object *parent;
};

standin_nested *make_nested(object *parent) {
    static qorclass *c = [] {
        qorclass *k = class_new("test_nestedpatcher", nullptr, nullptr, sizeof(standin_nested), nullptr, 0);
        class_addattr(k, attr_offset_new("parentpatcher", K("object"), 0, nullptr, nullptr,
                                         offsetof(standin_nested, parent)));
        class_register(K("nobox"), k);
        return k;
    }();
    auto *p = static_cast<standin_nested *>(object_alloc(c));
    p->parent = parent;
    return p;
}

std::vector<long> default_of(object *patcher, const char *classname) {
    atom atoms[8];
    long n = 0;
    if (patcher_getdefault(patcher, K(classname), &n, atoms) != 0) return {-1};
    std::vector<long> out;
    for (long i = 0; i < n; ++i) out.push_back(static_cast<long>(atom_getlong(&atoms[i])));
    return out;
}

TEST(PatcherDefaults, InnermostPatcherWinsThenEverywhere) {
    standin_nested *top = make_nested(nullptr);
    standin_nested *sub = make_nested(&top->ob);
    standin_nested *subsub = make_nested(&sub->ob);
    standin_nested *other = make_nested(nullptr);
    object *everywhere = reinterpret_cast<object *>(-1);
    atom a[2];
    atom_setlong(a, 1);
    atom_setlong(a + 1, 2);
    ASSERT_EQ(patcher_setdefault(&top->ob, K("testbox"), 2, a), 0);
    atom_setlong(a, 9);
    ASSERT_EQ(patcher_setdefault(everywhere, K("testbox"), 1, a), 0);

    EXPECT_EQ(default_of(&subsub->ob, "testbox"), (std::vector<long>{1, 2}));
    EXPECT_EQ(default_of(&top->ob, "testbox"), (std::vector<long>{1, 2}));
    EXPECT_EQ(default_of(&other->ob, "testbox"), (std::vector<long>{9}));
    EXPECT_EQ(default_of(nullptr, "testbox"), (std::vector<long>{9}));
    EXPECT_EQ(default_of(&top->ob, "nosuchbox"), (std::vector<long>{-1}));

    // A subpatcher's own entry hides its parent's; storing again replaces.
    atom_setlong(a, 5);
    patcher_setdefault(&sub->ob, K("testbox"), 1, a);
    atom_setlong(a, 6);
    patcher_setdefault(&sub->ob, K("testbox"), 1, a);
    EXPECT_EQ(default_of(&subsub->ob, "testbox"), (std::vector<long>{6}));

    EXPECT_EQ(patcher_removedefault(&sub->ob, K("testbox")), 0);
    EXPECT_EQ(patcher_removedefault(&sub->ob, K("testbox")), -1);
    EXPECT_EQ(default_of(&subsub->ob, "testbox"), (std::vector<long>{1, 2}));
    patcher_removedefault(everywhere, K("testbox"));
    EXPECT_EQ(default_of(&other->ob, "testbox"), (std::vector<long>{-1}));
    patcher_removedefault(&top->ob, K("testbox"));
    for (standin_nested *p : {subsub, sub, top, other}) object_free(p);
}

// --- Skins of the object-defaults object ------------------------------------------------------

// A patcher table whose text dialog answers what the test says (null:
// cancelled). Like the real prompt it keeps the text it hands out: a caller
// freeing it fails under the address sanitizer.
struct dialog_table final : qor::test::quiet_qorpatcher_interface {
    const char *answer = nullptr;
    int asked = 0;
    std::string kept;
    long jdialog_showtext(const char *, const char *, long, char **edited) override {
        ++asked;
        *edited = nullptr;
        if (!answer) return 0;
        kept = answer;
        *edited = kept.data();
        return 1;
    }
};

struct standin_defaults {
    object ob;
    t_atom_long fontsize;
    t_atom_long hidden;
};

object *make_defaults() {
    static qorclass *c = [] {
        qorclass *k = class_new("defaults", nullptr, nullptr, sizeof(standin_defaults), nullptr, 0);
        class_addattr(k, attr_offset_new("fontsize", K("long"), 0, nullptr, nullptr,
                                         offsetof(standin_defaults, fontsize)));
        class_addattr(k, attr_offset_new("hiddencolor", K("long"), 0, nullptr, nullptr,
                                         offsetof(standin_defaults, hidden)));
        class_attr_addattr_parse(k, "hiddencolor", "invisible", K("long"), 0, "1");
        run_class_registration(k);
        class_register(K("nobox"), k);
        return k;
    }();
    return static_cast<object *>(object_alloc(c));
}

// A "default-settings" folder on the search path, natively: the same one for
// every test, since the skins' folder is looked up once.
std::string skins_folder() {
    std::string root = scratch_folder("skins");
    std::filesystem::create_directories(root + "/default-settings");
    atom path;
    atom_setsym(&path, gensym(root.c_str()));
    path_setsearchpath(nullptr, K("setsearchpath"), 1, &path);
    return root + "/default-settings";
}

TEST(Skins, SaveAndLoadRestoreEveryAttribute) {
    const std::string skins = skins_folder();

    dialog_table dialog;
    qorpatcher_set_interface(&dialog);
    object *x = make_defaults();
    object_attr_setlong(x, K("fontsize"), 14);
    object_attr_setlong(x, K("hiddencolor"), 3);
    atom rv;
    // Cancelled: nothing is written.
    object_method_typed(x, K("saveskin"), 0, nullptr, &rv);
    EXPECT_EQ(dialog.asked, 1);
    EXPECT_TRUE(std::filesystem::is_empty(skins));
    dialog.answer = "night";
    object_method_typed(x, K("saveskin"), 0, nullptr, &rv);
    register_qorcore_interface();  // the application's tables again
    ASSERT_TRUE(std::filesystem::exists(skins + "/night.qordefaults"));
    EXPECT_NE(read_file(skins + "/night.qordefaults").find("\"defaults\""), std::string::npos);

    object_attr_setlong(x, K("fontsize"), 9);
    object_attr_setlong(x, K("hiddencolor"), 0);
    atom name;
    atom_setsym(&name, K("night"));
    object_method_typed(x, K("loadskin"), 1, &name, &rv);
    EXPECT_EQ(object_attr_getlong(x, K("fontsize")), 14);
    EXPECT_EQ(object_attr_getlong(x, K("hiddencolor")), 3);
    // A missing skin changes nothing and says nothing.
    atom_setsym(&name, K("nosuchskin"));
    std::string posted = posts_of([&] { object_method_typed(x, K("loadskin"), 1, &name, &rv); });
    EXPECT_EQ(posted, "");
    EXPECT_EQ(object_attr_getlong(x, K("fontsize")), 14);
    object_free(x);
}

// A skin's value that the object has no attribute for stays with the object
// after the skin file has gone, and is saved in the next skin.
TEST(Skins, UnknownValuesOutliveTheirFile) {
    const std::string skins = skins_folder();
    std::ofstream(skins + "/held.qordefaults")
        << R"({"defaults": {"fontsize": 11, "test_skin_dict": {"k": [1, {"n": 2}]}}})";

    dialog_table dialog;
    dialog.answer = "held-again";
    qorpatcher_set_interface(&dialog);
    object *x = make_defaults();
    atom name, rv;
    atom_setsym(&name, K("held"));
    object_method_typed(x, K("loadskin"), 1, &name, &rv);
    EXPECT_EQ(object_attr_getlong(x, K("fontsize")), 11);
    object_method_typed(x, K("saveskin"), 0, nullptr, &rv);
    register_qorcore_interface();
    object_free(x);
    t_dictionary *file = dictionary_fromjson(read_file(skins + "/held-again.qordefaults").c_str());
    ASSERT_NE(file, nullptr);
    object *defaults = nullptr;
    ASSERT_EQ(dictionary_getdictionary(file, K("defaults"), &defaults), 0);
    EXPECT_EQ(saved_entry(reinterpret_cast<t_dictionary *>(defaults), "test_skin_dict"),
              R"({ "test_skin_dict": { "k": [ 1, { "n": 2 } ] } })");
    object_free(file);
}

}  // namespace
