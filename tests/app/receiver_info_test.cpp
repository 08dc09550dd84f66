// The receiver's documentation, web, appearance, environment and
// diagnostics commands, the About window and the machine's facts: what each
// family opens, sets, posts and answers, and the addresses that must never
// reach the desktop's opener.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/interface/about_window.h"
#include "app/shell/workspace.h"
#include "atom_builders.h"
#include "comment_standin.h"
#include "displaced_class.h"
#include "folder_fixture.h"
#include "message_recorder.h"
#include "patcher_standins.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_panels.h"
#include "qor/qor_sysinfo.h"
#include "quiet_core_table.h"
#include "standin_recorder.h"

using namespace qor::test;

namespace {

object *receiver() { return static_cast<object *>(gensym("qor")->binding); }

// A reference to the recorder's own list, not a copy: clearing it here forgets the requests noted
// so far.
std::vector<std::string> &g_standins = standin_recorder::asked();

// The web box: keeps the address it is given.
struct web_box {
    t_jbox box;
    symbol *url;
};
// Declared ahead because the two need each other: web_class registers web_new as the constructor,
// and web_new asks web_class for the class.
void *web_new(symbol *, long argc, atom *argv);
qorclass *web_class() {
    static qorclass *c = [] {
        // The program's stand-in browser box gives way to this recording one.
        qor::test::displace_class("box", "jweb");
        // The plus sign turns the captureless lambda into a plain function pointer, which is what
        // as_method is given for the constructor too.
        qorclass *k = class_new("jweb", as_method(web_new), as_method(+[](t_jbox *b) { jbox_free(b); }),
                                sizeof(web_box), nullptr, ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, 0);
        // The address is stored straight into the field at this offset, so a test can read what
        // openweb set without any browser.
        class_addattr(k, attr_offset_new("url", gensym("symbol"), 0, nullptr, nullptr, offsetof(web_box, url)));
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}
// Points to the newest web box and is not cleared when that box is freed. A test therefore sets it
// to null before sending and reads it before freeing the patcher.
web_box *g_last_web = nullptr;
void *web_new(symbol *, long argc, atom *argv) {
    t_jbox *b = self_box_new(web_class(), 0, argc, argv);
    g_last_web = reinterpret_cast<web_box *>(b);
    return b;
}

class ReceiverInfo : public folder_test {
protected:
    static void SetUpTestSuite() {
        // These run once for the suite, so that the recording box is in place before the first
        // message can create a web box.
        install_comment_standin();
        web_class();
    }
    void SetUp() override {
        // Has to come first, because folder_ is used below as the default path.
        folder_test::SetUp();
        // The previous test's core table scope put the application's tables
        // back, the text-field table among them.
        install_patcher_standins();
        saved_default_ = path_getdefault();
        path_setdefault(folder_, 0);
        g_standins.clear();
        reply_ = static_cast<message_recorder *>(object_alloc(message_recorder_class()));
        // object_alloc runs no constructor here that would fill these fields, so they are set by
        // hand before the name is bound and messages can arrive. The recorder writes into the
        // fixture's own vector, which must therefore outlive it.
        reply_->log = &replies_;
        reply_->tag = nullptr;
        gensym("ri_reply")->binding = reply_;
    }
    void TearDown() override {
        close_orphan_views();
        // The name is unbound before the object is freed, so it never leads to a dead object.
        gensym("ri_reply")->binding = nullptr;
        object_free(reply_);
        path_setdefault(saved_default_, 0);
    }
    // The arguments are taken by value so that typedmess gets a writable array that lives until
    // the posts have been served.
    void send(const char *selector, std::vector<atom> args) {
        typedmess(receiver(), gensym(selector), static_cast<short>(args.size()), args.data());
        serve_posts();
    }
    // A recording "xdg-open" first on $PATH for the scope of the call; the
    // opener writes each argument on a line of its own and exits with code.
    std::string with_opener(const std::function<void()> &call, int code = 0) {
        const std::string bin = path("bin"), log = path("opened.txt");
        std::filesystem::create_directories(bin);
        // The quoted "$@" keeps each argument whole, and each gets its own line. An address that
        // had been split at a space would therefore show up as two lines instead of one.
        write("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + "'; done\nexit " +
                                  std::to_string(code) + "\n");
        std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        // A log left by an earlier call in the same test would be taken for this one's, and a
        // refused address could then not be told from an opened one.
        std::filesystem::remove(log);
        const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The folder goes in front of the old value instead of replacing it, so other commands are
        // still found during the call.
        setenv("PATH", (bin + ":" + saved).c_str(), 1);
        call();
        setenv("PATH", saved.c_str(), 1);
        // Read as soon as call returns, so the opener must have finished by then. Its exit code
        // could not be reported otherwise either.
        return read_file(log);
    }

    // Declared before scope, which keeps its address. Members are destroyed in reverse order, so
    // the table scope ends while the console still exists.
    console heard;
    core_table_scope scope{&heard};
    standin_recorder standins;
    t_path saved_default_ = 0;
    message_recorder *reply_ = nullptr;
    std::vector<std::string> replies_;
};

// --- Documentation ----------------------------------------------------------------------

TEST_F(ReceiverInfo, DocumentationCommandsAskForTheAddressesOfTheirPages) {
    // These two files are what the bare names in the table resolve to. For nowhere.txt there is no
    // file, so that row expects no request at all.
    write("thing.qorref.xml", "<qorobject/>");
    write("guide.txt", "x");
    int docs = 1;
    // What the pointer leads to is of no matter to this test, only that the name is bound. It
    // points to a local, so it must be unbound before the test returns.
    gensym("##lumerane_docs##")->binding = &docs;
    struct row {
        const char *selector;
        std::vector<atom> args;
        std::vector<std::string> asked;
    };
    // A noted request reads as the address, a style and a 0 or 1, split by bars. The 1 appears for
    // opendoc and openunibrowser. A reference file loses its ending, so thing.qorref.xml becomes
    // qorobject/thing, and a third argument x is added to it as #x.
    const row rows[] = {
        {"showdoc", {S("/userguide/patching")}, {"unibrowser #/userguide/patching||0"}},
        {"showdoc", {S("nowhere.txt")}, {}},
        {"showdoc", {S("thing.qorref.xml"), L(0), S("x")}, {"unibrowser #qorobject/thing#x||0"}},
        {"opendoc", {S("thing.qorref.xml")}, {"unibrowser #qorobject/thing||1"}},
        {"showdoc", {S("guide.txt")}, {"unibrowser #documentation/guide.txt||0"}},
        {"docintro", {}, {"unibrowser ||0"}},
        {"docnew", {}, {"unibrowser #documentation/docnew.qorvig.xml||0"}},
        {"qorindex", {}, {"unibrowser #documentation/qorindex.qortut.xml||0"}},
        {"showuserguide", {S("basics")}, {"unibrowser #/userguide/basics||0"}},
        {"openunibrowser", {}, {"unibrowser ||1"}},
        {"onlinedocsbrowser", {S("#/x")}, {"unibrowser #/x|odoc|0"}},
        {"documentation", {}, {"unibrowser_section_getlasturl userguide", "unibrowser #/userguide||0"}},
    };
    // Until the documentation window exists, the console says so for each page asked.
    for (const row &r : rows) {
        g_standins.clear();
        heard.clear();
        send(r.selector, r.args);
        EXPECT_EQ(g_standins, r.asked) << r.selector;
        // One line is expected however many requests were noted: the documentation row asks two
        // things, the last address and then the page, but opens only one page.
        const std::vector<std::string> said = r.asked.empty() ? std::vector<std::string>{}
                                                              : std::vector<std::string>{
                                                                    "the documentation window is not available in this version"};
        EXPECT_EQ(heard.lines(), said) << r.selector;
    }
    // Found, but no documentation application to show it.
    gensym("##lumerane_docs##")->binding = nullptr;
    g_standins.clear();
    // The same file was shown in the loop above, so the missing binding alone makes the difference
    // here.
    send("showdoc", {S("thing.qorref.xml")});
    EXPECT_TRUE(g_standins.empty());
    send("showdoc", {});
    EXPECT_TRUE(heard.heard("qor showdoc needs URL/filename and optional style arg"));
}

TEST_F(ReceiverInfo, HelpAndWebCommandsPostWhatIsMissing) {
    struct row {
        const char *selector;
        std::vector<atom> args;
        std::vector<std::string> posted;
    };
    // Each posted text is only a part of its line, but the number and order of the lines must
    // match. The htmlref row, for one, expects exactly three.
    const row rows[] = {
        {"htmlref",
         {S("ri_noclass")},
         {"Qor could not locate ri_noclass.qorref.xml", "Please make sure that the xml object ",
          "reference is in the Qor search path."}},
        {"openweb", {}, {"qor showweb needs URL/filename"}},
        {"deeplink", {}, {"deeplink: missing arguments"}},
        {"deeplink", {L(3)}, {"deeplink: missing arguments"}},
        {"openhelp", {S("metro"), S("old")}, {"no help file found for metro"}},
    };
    for (const row &r : rows) {
        heard.clear();
        send(r.selector, r.args);
        std::vector<std::string> got;
        for (const std::string &l : heard.lines()) got.push_back(l);
        // An assertion, because the loop below uses the same index for both lists.
        ASSERT_EQ(got.size(), r.posted.size()) << r.selector;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NE(got[i].find(r.posted[i]), std::string::npos) << got[i];
    }
    g_standins.clear();
    heard.clear();
    send("openhelp", {S("metro")});
    send("deeplink", {S("yorvqor://open?x=1")});
    EXPECT_EQ(g_standins, (std::vector<std::string>{"route_deeplink yorvqor://open?x=1"}));
    EXPECT_TRUE(heard.heard("no help file found for metro"));
    // A class whose reference is there is shown by its full path name.
    write("ri_known.qorref.xml", "<qorobject/>");
    int docs = 1;
    gensym("##lumerane_docs##")->binding = &docs;
    g_standins.clear();
    send("htmlref", {S("ri_known")});
    gensym("##lumerane_docs##")->binding = nullptr;
    EXPECT_EQ(g_standins, std::vector<std::string>{"unibrowser #qorobject/ri_known||0"});
}

TEST_F(ReceiverInfo, LaunchbrowserHandsOnlyWebAndMailAddressesToTheOpenerAsOneArgument) {
    const std::string marker = path("pwned");
    // Quotes, a command substitution and backticks would all be worked on by a shell: the marker
    // file would appear, or the text would change. Given to the opener directly as one argument,
    // the address arrives letter for letter.
    const std::string tricky = "https://example.com/?q=\"$(touch " + marker + ")\"&x=`id`";
    struct row {
        std::string url;
        std::string opened;  // what the opener got, one line per argument
        bool refused;
    };
    // The scheme is matched without regard to case, as HTTP shows, and a space does not split an
    // address. The refused rows have another scheme or none; -e would look like an option to the
    // opener.
    const row rows[] = {
        {"https://example.com/a b", "https://example.com/a b\n", false},
        {tricky, tricky + "\n", false},
        {"HTTP://example.com", "HTTP://example.com\n", false},
        {"mailto:help@example.com", "mailto:help@example.com\n", false},
        {"file:///etc/passwd", "", true},
        {"javascript:alert(1)", "", true},
        {"-e", "", true},
        {"ftp://example.com", "", true},
    };
    for (const row &r : rows) {
        heard.clear();
        const std::string opened = with_opener([&] { send("launchbrowser", {S(r.url)}); });
        EXPECT_EQ(opened, r.opened) << r.url;
        // A refusal is posted with the code -1, without the opener having run. When the opener
        // itself fails, its exit code takes that place, as with the 3 below.
        EXPECT_EQ(heard.heard("Qor could not launch URL. err = -1"), r.refused) << r.url;
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
    // The opener's failure is reported with its code.
    heard.clear();
    with_opener([&] { send("launch_browser", {S("https://example.com")}); }, 3);
    EXPECT_TRUE(heard.heard("Qor could not launch URL. err = 3"));
    // An address showdoc cannot find goes to the browser.
    EXPECT_EQ(with_opener([&] { send("showdoc", {S("https://example.com/doc")}); }), "https://example.com/doc\n");
}

TEST_F(ReceiverInfo, OpenwebSetsTheAddressAsAnAttributeSoItsWordsStayInside) {
    // If the address were pasted into the text of a new box, the quote would end it early and the
    // rest would be read as attributes, setting a title and hiding the box. The checks look for
    // exactly those two effects.
    const std::string url = "https://example.com/\"x\" @title Evil @hidden 1";
    g_last_web = nullptr;
    send("openweb", {S(url)});
    ASSERT_NE(g_last_web, nullptr);
    auto *web = reinterpret_cast<object *>(g_last_web);
    object *p = jbox_get_patcher(&g_last_web->box);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(object_attr_getlong(p, gensym("locked")), 1);
    EXPECT_NE(object_attr_getsym(p, gensym("title")), gensym("Evil"));
    EXPECT_EQ(object_attr_getsym(web, gensym("url")), gensym(url.c_str()));
    EXPECT_EQ(object_attr_getlong(web, gensym("hidden")), 0);
    object_free(p);
}

TEST_F(ReceiverInfo, TheTourStaysAwayAfterACrashUnlessForced) {
    auto *ws = reinterpret_cast<t_qorworkspace *>(interface_qorworkspace_getglobal());
    ASSERT_NE(ws, nullptr);
    // Switched on first, so that in the second round only the crash flag can keep the tour away.
    object_attr_setlong(receiver(), gensym("startuptour"), 1);
    send("startuptour", {});
    EXPECT_EQ(g_standins, std::vector<std::string>{"qor_showtour qor_startuptour.qortour"});
    ws->prior_launch_crashed = true;
    g_standins.clear();
    // Log lines are written apart from the console, so the log is brought up to date before it is
    // counted.
    ASSERT_TRUE(log_caught_up());
    send("startuptour", {});
    EXPECT_TRUE(g_standins.empty());
    EXPECT_EQ(object_attr_getlong(receiver(), gensym("startuptour")), 0);
    ASSERT_TRUE(log_caught_up());
    EXPECT_GE(log_count("Qor startup tour inhibited due to prior crash"), 1);
    // The crash flag is still set and the attribute is now 0, yet the forced message shows the
    // tour: it looks at neither.
    send("forcestartuptour", {});
    EXPECT_EQ(g_standins, std::vector<std::string>{"qor_showtour qor_startuptour.qortour"});
    // This is the global workspace, so the flag and the attribute are put back for the tests that
    // follow.
    ws->prior_launch_crashed = false;
    object_attr_setlong(receiver(), gensym("startuptour"), 1);
}

// The clue bar of an active window hears what jargon writes.
struct bar {
    object ob;
    std::vector<std::string> *heard;
    char active;
};
void bar_writeinfo(bar *x, long, object *, const char *head, const char *text) {
    x->heard->push_back(std::string(head) + " | " + text);
}
void bar_clearinfo(bar *x, long, long) { x->heard->push_back("clear"); }
// Answers with the bar itself, so that one object can be both the active window and the clue bar
// reached through it.
object *bar_getassoc(bar *x) { return &x->ob; }
qorclass *bar_class() {
    // Built and registered once. The names given here are how the bar is reached, since the
    // receiver knows it only as an object in its activewindow attribute.
    static qorclass *c = [] {
        qorclass *k = class_new("ri.bar", nullptr, nullptr, sizeof(bar), nullptr, 0);
        class_addattr(k, attr_offset_new("active", gensym("char"), 0, nullptr, nullptr, offsetof(bar, active)));
        class_addmethod(k, as_method(bar_writeinfo), "writeinfo", ARG_DIRECT, 0);
        class_addmethod(k, as_method(bar_clearinfo), "clearinfo", ARG_DIRECT, 0);
        class_addmethod(k, as_method(bar_getassoc), "getassoc", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST_F(ReceiverInfo, JargonShowsDefinedTermsAndLeavesTheClueAloneOtherwise) {
    std::vector<std::string> clues;
    auto *b = static_cast<bar *>(object_alloc(bar_class()));
    b->heard = &clues;
    b->active = 1;
    std::vector<atom> w = {O(b)};
    object_attr_setvalueof(receiver(), gensym("activewindow"), 1, w.data());
    // The atoms after the term are joined with spaces, which gives "a message 1". Of the jargon
    // messages that follow only two are heard: the first and the clear. An unknown term and a
    // missing one leave the bar alone, and after killjargon the term is unknown too.
    send("definejargon", {S("ri_bang"), S("a"), S("message"), L(1)});
    send("jargon", {S("ri_bang")});
    send("jargon", {S("ri_undefined")});
    send("jargon", {});
    send("jargon", {S("clear")});
    send("killjargon", {});
    send("jargon", {S("ri_bang")});
    EXPECT_EQ(clues, (std::vector<std::string>{"ri_bang | a message 1", "clear"}));
    // The receiver must let go of the bar before it is freed, or its activewindow would be a dead
    // object.
    std::vector<atom> none = {O(nullptr)};
    object_attr_setvalueof(receiver(), gensym("activewindow"), 1, none.data());
    object_free(b);
}

// --- Appearance -------------------------------------------------------------------------

TEST_F(ReceiverInfo, StoredValuesKeepTheirRules) {
    // The limit lies between these two widths: after 100 the answer is 600, while 101 is kept as
    // sent.
    send("setdefaultpatcherwidth", {L(100)});
    send("getdefaultpatcherwidth", {S("ri_reply")});
    send("setdefaultpatcherwidth", {L(101)});
    send("getdefaultpatcherwidth", {S("ri_reply")});
    // The number sent is 65586, whose low 16 bits are 50. The answer is 400 and not 65586, so a
    // height that is only large before it is cut does not get through.
    send("setdefaultpatcherheight", {L(65536 + 50)});  // 50 as a 16-bit number
    send("getdefaultpatcherheight", {S("ri_reply")});
    // A switch is kept as on or off, so the 7 is answered as 1.
    send("autoboxedit_patching", {L(7)});
    send("getautoboxedit", {S("ri_reply")});
    send("getselecttextonclick_patching", {S("ri_reply")});
    send("getimportfontscale", {S("ri_reply")});
    EXPECT_EQ(replies_, (std::vector<std::string>{"int|600", "int|101", "int|400", "int|1", "int|0", "float|1"}));
    send("autoboxedit_patching", {L(0)});
    // Only a change is announced.
    send("buffercordstoimage", {L(1)});
    send("buffercordstoimage", {L(5)});
    send("buffercordstoimage", {L(0)});
    EXPECT_EQ(heard.count("buffer cords to image set, reload patcher to take effect"), 2);
}

// The repaint switches reach the drawing layer, which says it no longer
// has them.
TEST_F(ReceiverInfo, RepaintSwitchesReachTheDrawingLayer) {
    for (const char *which : {"debugrepaints", "coalescerepaintrectangles", "triggerrepaintsfrommainthread"}) {
        send(which, {L(1)});
        EXPECT_EQ(heard.count(std::string(which) + " message is no longer supported!"), 1) << which;
    }
}

// Favourite fonts: the ones saved before come first, a name is added once,
// the empty name never, and they are written back at shut-down.
TEST_F(ReceiverInfo, FavouriteFontsAreAddedOnceAndKept) {
    // The settings folder is named after the running executable, so the path is worked out from
    // /proc/self/exe. XDG_DATA_HOME must be set, since a string cannot be made from a null
    // pointer.
    const std::string settings = std::string(std::getenv("XDG_DATA_HOME")) + "/Hollowmere/" +
                                 std::filesystem::read_symlink("/proc/self/exe").filename().string() + "/Settings";
    std::filesystem::create_directories(settings);
    // Has to be written before the first favoritefont message. Old Face standing ahead of Lato
    // below shows that the saved list was read before the new name was added.
    std::ofstream(settings + "/favoritefonts.qorfonts", std::ios::trunc) << R"({"Old Face": ""})";
    send("favoritefont", {S("Lato")});
    send("favoritefont", {S("Lato")});
    send("favoritefont", {S("")});
    auto names = [](t_dictionary *d) {
        long n = 0;
        symbol **keys = nullptr;
        dictionary_getkeys_ordered(d, &n, &keys);
        std::vector<std::string> out;
        for (long i = 0; i < n; ++i) out.emplace_back(keys[i]->name);
        // The key array is handed out by the call above and has to be given back with the same
        // count; with no keys it may still be null.
        if (keys) dictionary_freekeys(d, n, keys);
        return out;
    };
    EXPECT_EQ(names(fontpanel_getfavorites()), (std::vector<std::string>{"Old Face", "Lato"}));
    fontpanel_shutdown();
    // Read back only after the shut-down, because that is the step that writes the list.
    t_dictionary *written = dictionary_fromjson(read_file(settings + "/favoritefonts.qorfonts").c_str());
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(names(written), (std::vector<std::string>{"Old Face", "Lato"}));
    object_free(written);
}

TEST_F(ReceiverInfo, BoxColorsAnswerOnlyTheirIndexes) {
    // One index far below the range, one just below and one just above. A refused index gets no
    // reply at all, so the recorder stays empty.
    for (t_atom_long index : {-100000L, -1L, 16L}) send("getboxcolor", {L(index), S("ri_reply")});
    EXPECT_TRUE(replies_.empty());
    send("getboxcolor", {L(0), S("ri_reply")});
    send("getboxcolor", {L(15), S("ri_reply")});
    // Two changes that must do nothing: index 0 is in range but keeps its colour, and 16 is past
    // the end and must not spill into 15. The replies for 0 and 15 are therefore compared with
    // those taken before.
    send("boxcolor", {L(0), L(255), L(1), L(1), L(0)});
    send("boxcolor", {L(16), L(255), L(1), L(1), L(0)});
    send("getboxcolor", {L(0), S("ri_reply")});
    send("getboxcolor", {L(15), S("ri_reply")});
    ASSERT_EQ(replies_.size(), 4u);
    EXPECT_EQ(replies_[0].rfind("list|", 0), 0u);
    EXPECT_EQ(replies_[2], replies_[0]);
    EXPECT_EQ(replies_[3], replies_[1]);
    // An index between the ends can be set. The reply carries the three colour components and
    // leaves out the last argument.
    send("boxcolor", {L(3), L(1), L(2), L(3), L(0)});
    send("getboxcolor", {L(3), S("ri_reply")});
    EXPECT_EQ(replies_.back(), "list|1|2|3");
}

TEST_F(ReceiverInfo, SetcolorNeedsANameAndFourComponents) {
    // None of these components equals one sent below, so even a partly applied change would show.
    const t_jrgba before{0.1, 0.1, 0.1, 1};
    t_jrgba after{};
    jcolor_new(gensym("ri_text"), &before, nullptr, JCOLOR_FLAG_NO_OFFCOLOR, nullptr, nullptr, nullptr);
    send("setcolor", {S("ri_text"), F(0.25), F(0.5), F(0.75)});
    ASSERT_EQ(jcolor_getcolor(gensym("ri_text"), &after, nullptr), 0);
    // With only three components the message is refused as a whole: red is not 0.25 although that
    // value was given.
    EXPECT_EQ(after.red, before.red);
    send("setcolor", {S("ri_text"), F(0.25), F(0.5), F(0.75), F(1)});
    jcolor_getcolor(gensym("ri_text"), &after, nullptr);
    EXPECT_EQ(after.red, 0.25);
    EXPECT_EQ(after.blue, 0.75);

    // What is refused says why on the console, and the colour stays.
    struct refused {
        std::vector<atom> args;
        const char *said;
    };
    // In order: a component missing, a number where the name should be, a word among the numbers,
    // and a name that is not registered.
    const refused rows[] = {
        {{S("ri_text"), F(0.25), F(0.5), F(0.75)}, "setcolor: needs a theme colour name and four numbers"},
        {{F(1), F(0.25), F(0.5), F(0.75), F(1)}, "setcolor: needs a theme colour name and four numbers"},
        {{S("ri_text"), F(0), F(0), F(0), S("one")}, "setcolor ri_text: a colour is four numbers"},
        {{S("ri_no_such_colour"), F(0), F(0), F(0), F(1)}, "setcolor: no theme colour named ri_no_such_colour"},
    };
    for (const refused &r : rows) {
        heard.clear();
        send("setcolor", r.args);
        EXPECT_EQ(heard.count(r.said), 1) << r.said;
        // Read anew after each row. The expected 0.25 and 1 come from the one accepted message
        // above, not from the starting colour.
        jcolor_getcolor(gensym("ri_text"), &after, nullptr);
        EXPECT_EQ(after.red, 0.25) << r.said;
        EXPECT_EQ(after.alpha, 1) << r.said;
    }
    // Refusing the unknown name must not register it along the way.
    EXPECT_EQ(jcolor_lookup(gensym("ri_no_such_colour")), nullptr);
}

TEST_F(ReceiverInfo, EngineChoicesAndReplies) {
    // The name gl3 is another word for glcore and is stored as that, while gl2 is kept as it is.
    // Both the attribute and its reply use the stored name.
    send("glengine", {S("gl3")});
    EXPECT_EQ(object_attr_getsym(receiver(), gensym("gfxengine")), gensym("glcore"));
    send("getgfxengine", {S("ri_reply")});
    send("gfxengine", {S("gl2")});
    send("getgfxengine", {S("ri_reply")});
    EXPECT_EQ(replies_, (std::vector<std::string>{"glcore", "gl2"}));
    EXPECT_EQ(preferences_getsym("gfxengine"), gensym("gl2"));
    // Reads the list of allowed values from the attribute's own enumvals. The atoms come in memory
    // that the caller has to free.
    auto choices = [&] {
        long ac = 0;
        atom *av = nullptr;
        std::vector<std::string> out;
        object_attr_attr_getvalueof(receiver(), gensym("gfxengine"), gensym("enumvals"), &ac, &av);
        for (long i = 0; i < ac; ++i) out.push_back(atom_getsym(av + i)->name);
        if (av) sysmem_freeptr(av);
        return out;
    };
    const std::vector<std::string> before = choices();
    ASSERT_FALSE(before.empty());
    // None of these three adds anything: the first name is already in the list, the second is
    // meant for another platform, and the third message has no name.
    send("installglengine", {S(before[0])});
    send("installglengine", {S("ri_engine"), S("win")});
    send("installglengine", {});
    EXPECT_EQ(choices(), before);
    send("installglengine", {S("ri_engine"), S("mac")});
    std::vector<std::string> added = before;
    // The new engine goes to the end, so the choices that were there keep their places.
    added.push_back("ri_engine");
    EXPECT_EQ(choices(), added);
}

TEST_F(ReceiverInfo, LoadthemeLooksInThePackagesAfterTheApplication) {
    // One enabled package, in the test's folder, with the theme.
    const std::string themes = path("ri_pkg/interfaces/themes");
    std::filesystem::create_directories(themes);
    write("ri_pkg/interfaces/themes/ri_dark.qortheme",
          "{\"colors\": [{\"id\": \"ri_theme_bg\", \"oncolor\": [0.25, 0.5, 0.75, 1.0]}]}");
    const t_jrgba grey{0.1, 0.1, 0.1, 1};
    // Registered with a grey first, so that the 0.25, 0.5 and 0.75 read below can only come from
    // the theme file.
    jcolor_new(gensym("ri_theme_bg"), &grey, nullptr, JCOLOR_FLAG_NO_OFFCOLOR, nullptr, nullptr, nullptr);
    char leaf[QOR_PATH_CHARS];
    t_path vol = 0;
    // Turns the folder into the path number that the package entry carries as vol; the package's
    // themes are looked for below it.
    ASSERT_EQ(path_frompathname(path("ri_pkg").c_str(), &vol, leaf), 0);
    t_dictionary *table = dictionary_new();
    t_dictionary *package = dictionary_new();
    dictionary_appendsym(package, gensym("name"), gensym("ri_pkg"));
    dictionary_appendlong(package, gensym("vol"), vol);
    dictionary_appendlong(package, gensym("enable"), 1);
    dictionary_appenddictionary(table, gensym("ri_pkg"), reinterpret_cast<object *>(package));
    // The real table is kept and bound again before the test's own table is freed, so the name
    // never leads to freed memory.
    void *previous = gensym("##qor_packages##")->binding;
    gensym("##qor_packages##")->binding = table;
    send("loadtheme", {S("ri_dark.qortheme")});
    // The package's theme was loaded: its colour is the one in force.
    t_jrgba loaded{};
    ASSERT_EQ(jcolor_getcolor(gensym("ri_theme_bg"), &loaded, nullptr), 0);
    EXPECT_DOUBLE_EQ(loaded.red, 0.25);
    EXPECT_DOUBLE_EQ(loaded.green, 0.5);
    EXPECT_DOUBLE_EQ(loaded.blue, 0.75);
    EXPECT_FALSE(heard.heard("loadtheme"));
    // Back to grey, so that the next load, which finds nothing, can be seen to leave the colour at
    // 0.1.
    jcolor_setcolor(gensym("ri_theme_bg"), &grey, nullptr);
    // A name no themes folder holds is said, not passed over in silence.
    send("loadtheme", {S("ri_missing.qortheme")});
    jcolor_getcolor(gensym("ri_theme_bg"), &loaded, nullptr);
    EXPECT_DOUBLE_EQ(loaded.red, 0.1);
    EXPECT_EQ(heard.count("loadtheme: no theme named ri_missing.qortheme in the themes folders"), 1);
    // One that is found but cannot be read is named once, by the reader.
    write("ri_pkg/interfaces/themes/ri_broken.qortheme", "{\"colors\": [");
    // Cleared because the message about the missing theme also holds the word loadtheme, and the
    // check below wants that word absent.
    heard.clear();
    send("loadtheme", {S("ri_broken.qortheme")});
    EXPECT_EQ(heard.count("error reading theme ri_broken.qortheme"), 1);
    EXPECT_FALSE(heard.heard("loadtheme"));
    // The support information lists the packages of the moment.
    send("getsupportinfo", {S("ri_reply")});
    auto *d = static_cast<t_dictionary *>(gensym("#qor:supportinfo")->binding);
    ASSERT_NE(d, nullptr);
    object *listed = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, gensym("packages"), &listed), 0);
    EXPECT_TRUE(dictionary_hasentry(reinterpret_cast<t_dictionary *>(listed), gensym("ri_pkg")));
    gensym("##qor_packages##")->binding = previous;
    object_free(table);
}

TEST_F(ReceiverInfo, SavethemeAndSavesyntaxcolorsWriteTheFileNamed) {
    const t_jrgba c{0.2, 0.4, 0.6, 1};
    jcolor_new(gensym("ri_saved_colour"), &c, nullptr, JCOLOR_FLAG_NO_OFFCOLOR, nullptr, nullptr, nullptr);
    const std::string theme = path("ri_saved.qortheme"), syntax = path("ri_saved.qorstx");
    send("savetheme", {S(theme)});
    send("savesyntaxcolors", {S(syntax)});
    t_dictionary *saved = nullptr;
    char leaf[QOR_PATH_CHARS];
    t_path folder = 0;
    // Splits the full path into a folder number and a leaf name, the two parts dictionary_read
    // takes.
    ASSERT_EQ(path_frompathname(theme.c_str(), &folder, leaf), 0);
    ASSERT_EQ(dictionary_read(leaf, folder, &saved), 0);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(saved, gensym("colors"), &ac, &av), 0);
    bool found = false;
    // The colors entry is a list of dictionaries, one for each colour. Atoms that hold no
    // dictionary are passed over, and the entry is known by its id.
    for (long i = 0; i < ac; ++i) {
        t_dictionary *entry = object_dictionaryarg(1, av + i);
        symbol *id = nullptr;
        if (entry && dictionary_getsym(entry, gensym("id"), &id) == 0 && id == gensym("ri_saved_colour")) found = true;
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(dictionary_hasentry(saved, gensym("styledefaults")));
    object_free(saved);
    EXPECT_TRUE(std::filesystem::is_regular_file(syntax));

    // Taken from a front window that there is not, a set is not written,
    // and that is said.
    const std::string fromwindow = path("ri_window.qorstx");
    heard.clear();
    // The second argument asks for the colours of the front patcher window. No file may be left
    // behind when there is none, not even an empty one.
    send("savesyntaxcolors", {S(fromwindow), L(1)});
    EXPECT_FALSE(std::filesystem::exists(fromwindow));
    EXPECT_EQ(heard.count("savesyntaxcolors: no patcher window in front to take the syntax colours from"), 1);
}

// --- Environment ------------------------------------------------------------------------

TEST_F(ReceiverInfo, PlatformAndTargetQueries) {
    // Both messages pass on the rest only when their condition holds: system when the platform is
    // the named one, runtime when its number fits. Of the six messages three are answered, as the
    // windows and 0 rows are dropped and ri_nobody is bound to nothing.
    send("system", {S("macintosh"), S("getruntime"), S("ri_reply")});
    send("system", {S("windows"), S("getruntime"), S("ri_reply")});
    send("runtime", {L(1), S("getsystem"), S("ri_reply")});
    send("runtime", {L(0), S("getsystem"), S("ri_reply")});
    send("getarch", {S("ri_reply")});
    send("getruntime", {S("ri_nobody")});
    EXPECT_EQ(replies_, (std::vector<std::string>{"int|1", "macintosh", "x64"}));
    const long flags = qor_target_flags_get();
    // These methods answer with a number in the returned pointer, so they are called directly
    // instead of through send, which throws the result away.
    auto direct = [](const char *s) { return reinterpret_cast<t_ptr_int>(object_method(receiver(), gensym(s))); };
    EXPECT_EQ(direct("gettargetflags"), flags);
    // The editor and qtx answers are the target flags cut down to certain bits, not plain yes or
    // no: with the flags at 0x29 they would be 0x21 and 0x08.
    EXPECT_EQ(direct("gettargeteditor"), flags & 0x21);
    EXPECT_EQ(direct("gettargetqtx"), flags & 0x08);
    EXPECT_EQ(direct("vstscan_getprogress"), -1);
    EXPECT_STREQ(static_cast<const char *>(object_method(receiver(), gensym("getpattr_separator"))), "::");
    symbol *postname = nullptr;
    EXPECT_EQ(object_method(receiver(), gensym("postname"), &postname), gensym("qor"));
    EXPECT_EQ(postname, gensym("qor")) << "the console reads the out-value";
    send("setpbs", {S("development")});
    EXPECT_EQ(object_method(receiver(), gensym("getpbs")), gensym("development"));
    // An unknown name does not leave the earlier choice in place: after development was accepted,
    // staging brings the answer to production.
    send("setpbs", {S("staging")});
    EXPECT_EQ(object_method(receiver(), gensym("getpbs")), gensym("production"));
}

long scan_at_37(long) { return 37; }
const char *scan_message(long) { return "Scanning Pad.vst3"; }

// The plug-in scan's progress comes from the functions the plug-in host binds
// to two names; an object a patch bound to them (a receive) is no function
// and answers as if no scan ran (it was called as code and crashed).
TEST_F(ReceiverInfo, PluginScanProgressComesOnlyFromTheHostsFunctions) {
    symbol *percent = gensym("##setplugpath_vstscan_percent##"), *message = gensym("##setplugpath_vstscan_progressmsg##");
    // Both names must be free at the start, because the test unbinds them at its end instead of
    // restoring an earlier binding.
    ASSERT_EQ(percent->binding, nullptr);
    ASSERT_EQ(message->binding, nullptr);
    auto progress = [] { return reinterpret_cast<t_ptr_int>(object_method(receiver(), gensym("vstscan_getprogress"))); };
    auto tooltip = [] { return static_cast<const char *>(object_method(receiver(), gensym("vstscan_gettooltip"))); };
    // The receiver serves as an object bound to the names by mistake. It must be told from a
    // function without being called.
    percent->binding = receiver();
    message->binding = receiver();
    EXPECT_EQ(progress(), -1);
    EXPECT_EQ(tooltip(), nullptr);
    // The functions are bound as bare pointers, the same way an object would be, so the binding
    // itself carries nothing that says which it is.
    percent->binding = reinterpret_cast<void *>(&scan_at_37);
    message->binding = reinterpret_cast<void *>(&scan_message);
    EXPECT_EQ(progress(), 37);
    EXPECT_STREQ(tooltip(), "Scanning Pad.vst3");
    percent->binding = message->binding = nullptr;
}

TEST_F(ReceiverInfo, FileformatAndOptionsFromStartupScripts) {
    send("fileformat", {S(".ri83"), S("Ri83"), L(1)});
    t_fileformat *format = fileformat_typelist_findtype("song.ri83", nullptr);
    ASSERT_NE(format, nullptr) << "not registered";
    // The type packs the four letters of Ri83 into one number, the first letter highest: R is
    // 0x52, i is 0x69, 8 is 0x38 and 3 is 0x33.
    EXPECT_EQ(format->type, 0x52693833u);
    EXPECT_EQ(format->flags, 1);
    EXPECT_EQ(format->description, gensym(""));
    const long was = g_collective_exclusive;
    // The option and the variable are opposites: not searching for missing files sets the
    // exclusive variable to 1, and searching sets it to 0.
    send("setoption", {S("searchformissingfiles"), L(0)});
    EXPECT_EQ(g_collective_exclusive, 1);
    send("setoption", {S("searchformissingfiles"), L(1)});
    EXPECT_EQ(g_collective_exclusive, 0);
    g_collective_exclusive = was;
}

TEST_F(ReceiverInfo, SettranslationKnowsEnglishAndRefusesTheRest) {
    send("settranslation", {S("Klingon (tlh)")});
    EXPECT_TRUE(heard.heard("Klingon (tlh): no such translation"));
    // The preferences folder of this program.
    const std::string folder = std::string(std::getenv("XDG_DATA_HOME")) + "/Hollowmere/" +
                               std::filesystem::read_symlink("/proc/self/exe").filename().string() + "/Settings";
    std::filesystem::create_directories(folder);
    char leaf[QOR_PATH_CHARS];
    t_path settings = 0;
    ASSERT_EQ(path_frompathname(folder.c_str(), &settings, leaf), 0);
    for (const char *english : {"English (en)", "en", ""}) {
        // Each pass starts without the file, so the one read below must have been written by this
        // pass.
        path_deletefile("translation2.qorpref", settings);
        heard.clear();
        send("settranslation", {S(english)});
        EXPECT_TRUE(heard.lines().empty()) << english;
        t_dictionary *d = nullptr;
        ASSERT_EQ(dictionary_read("translation2.qorpref", settings, &d), 0) << english;
        symbol *current = nullptr;
        dictionary_getsym(d, gensym("current_translation"), &current);
        ASSERT_NE(current, nullptr);
        const std::string name = current->name;
        // The language may be stored as the bare code or as a full name with the code in brackets,
        // so both are accepted.
        EXPECT_TRUE(name == "en" || name.find("(en)") != std::string::npos) << name;
        object_free(d);
    }
}

// A named object whose method answers with a pointer.
void *answer(object *, symbol *, long argc, atom *) { return reinterpret_cast<void *>(static_cast<t_ptr_int>(40 + argc)); }

TEST_F(ReceiverInfo, RelaysReachNamedObjects) {
    static qorclass *k = [] {
        qorclass *c = class_new("ri.answer", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_addmethod(c, as_method(answer), "ask", ARG_ATOMS, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    auto *x = static_cast<object *>(object_alloc(k));
    gensym("ri_named")->binding = x;
    std::vector<atom> args = {S("ri_named"), S("ask"), L(1), L(2)};
    // The method answers 40 plus its argument count. Four atoms are sent, the name and the
    // selector are used up on the way and two remain, which gives 42.
    EXPECT_EQ(typedmess(receiver(), gensym("sendtonamed"), 4, args.data()), reinterpret_cast<void *>(42));
    std::vector<atom> nobody = {S("ri_nobody"), S("ask")};
    EXPECT_EQ(typedmess(receiver(), gensym("sendtonamed"), 2, nobody.data()), nullptr);
    gensym("ri_named")->binding = nullptr;
    object_free(x);
    // The reply carries the attribute's name in front of its value, so one object can take the
    // answers for several attributes.
    send("sendattr", {S("eventinterval"), S("ri_reply")});
    ASSERT_EQ(replies_.size(), 1u);
    EXPECT_EQ(replies_[0], "eventinterval|" + std::to_string(object_attr_getlong(receiver(), gensym("eventinterval"))));
}

// --- Diagnostics ------------------------------------------------------------------------

TEST_F(ReceiverInfo, VersionsPropertiesAndChecks) {
    send("getversion", {S("ri_reply")});
    // The version is packed in hexadecimal: 9.1.2 is 0x912, which is 9 * 256 + 18 = 2322.
    EXPECT_EQ(replies_, std::vector<std::string>{"int|2322"});
    send("printversion", {});
    EXPECT_EQ(heard.count("9.1.2"), 1);
    heard.clear();
    // Called directly, not through send, so the posts have to be served by hand before the console
    // is read. Version 9 is the program's own and gives no warning; 10 is newer and gives five
    // lines.
    object_method(receiver(), gensym("checkpatcherversion"), reinterpret_cast<void *>(9), nullptr, nullptr);
    serve_posts();
    EXPECT_TRUE(heard.lines().empty());
    object_method(receiver(), gensym("checkpatcherversion"), reinterpret_cast<void *>(10), nullptr, nullptr);
    serve_posts();
    EXPECT_EQ(heard.lines().size(), 5u);
    EXPECT_TRUE(heard.heard("created with Qor 10 in an older"));
    heard.clear();
    // An unknown class and an unknown property of a known class are both passed over in silence.
    send("printproperty", {S("ri_noclass"), S("x")});
    send("printproperty", {S("newobj"), S("ri_noproperty")});
    EXPECT_TRUE(heard.lines().empty());
    // The second argument is an integer and is converted, which is why it is printed as 2.000000.
    send("test2floats", {F(1.5), L(2)});
    send("test5floats", {F(1), F(2), F(3), F(4), F(5)});
    EXPECT_TRUE(heard.heard("f1=1.500000, f2=2.000000"));
    EXPECT_TRUE(heard.heard("f1=1.000000, f2=2.000000, f3=3.000000, f4=4.000000, f5=5.000000"));
    heard.clear();
    send("paths", {});
    for (const char *heading : {"-- startup paths:", "-- search paths:", "-- help paths:", "-- action paths:",
                                "-- current default paths:"})
        EXPECT_TRUE(heard.heard(heading)) << heading;
    heard.clear();
    // Each of these posts one line and returns; the test could not go on if they ended or stopped
    // the process.
    send("crash", {});
    send("debugbreak", {});
    EXPECT_EQ(heard.lines().size(), 2u);
}

TEST_F(ReceiverInfo, SupportInformationKeepsItsNameAndDescribesThisMachine) {
    send("getsupportinfo", {S("ri_reply")});
    send("getsupportinfo", {S("ri_reply")});
    ASSERT_EQ(replies_.size(), 2u);
    // Asking twice must give the same dictionary name, so whoever keeps the name can go on using
    // it after the information is built again.
    EXPECT_EQ(replies_[0], replies_[1]);
    EXPECT_EQ(replies_[0].rfind("dictionary|", 0), 0u);
    auto *d = static_cast<t_dictionary *>(gensym("#qor:supportinfo")->binding);
    ASSERT_NE(d, nullptr);
    const char *arch = nullptr, *platform = nullptr, *os = nullptr;
    dictionary_getstring(d, gensym("arch"), &arch);
    dictionary_getstring(d, gensym("platform"), &platform);
    dictionary_getstring(d, gensym("osversion"), &os);
    EXPECT_STREQ(arch, "x64");
    EXPECT_STREQ(platform, "mac");
    ASSERT_NE(os, nullptr);
    EXPECT_STREQ(os, sysinfo_getosversionstring());
    EXPECT_TRUE(dictionary_hasentry(d, gensym("packages")));
    // Copied to the clipboard: see the program's tests on a display.
}

TEST_F(ReceiverInfo, PreferencesSavedOverAndOverStayWhole) {
    // Each change saves the preferences through a dictionary of them.
    for (long i = 0; i < 4; ++i) {
        // The value goes 0, 1, 0, 1, so each round after the first is a real change and not a
        // repeat.
        object_attr_setlong(receiver(), gensym("startuptour"), i % 2);
        serve_posts();
        preferences_updatesupportinfo();
    }
    object_attr_setlong(receiver(), gensym("startuptour"), 1);
    // A fault in any of the saves would be posted, so an empty console is the sign that all went
    // through.
    EXPECT_TRUE(heard.lines().empty());
}

TEST_F(ReceiverInfo, MembenchRunsOnTheCallersThreadAndTheSchedulers) {
    if (under_sanitizer()) GTEST_SKIP() << "its large blocks take minutes under the sanitizers";
    // Without overdrive the scheduler's clocks run on the main thread while it
    // polls: the second round set names that.
    object_attr_setlong(receiver(), gensym("overdrive"), 0);
    const char *last = "entering 3. > getbytes iteration in main thread (isinpoll)";
    // The log may already hold this line from earlier, so the loop below waits for one more than
    // were there.
    const int before = log_count(last);
    send("membench", {});
    // The time limit ends the wait if the line never comes; the checks after the loop then tell
    // which lines are missing.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        // Nothing else drives the scheduler or the posts in this test, so the later rounds only
        // happen because the loop does both by hand.
        sched_poll(0);
        serve_posts();
        ASSERT_TRUE(log_caught_up());
        if (log_count(last) > before) break;
    }
    for (const char *line : {"membench: overdrive is off", "entering getbytes iteration in main thread",
                             "entering 1. > getbytes iteration in main thread",
                             "entering 2. > getbytes iteration in main thread",
                             "entering 3. > getbytes iteration in main thread",
                             "entering getbytes iteration in main thread (isinpoll)", last,
                             "size < SYSMEM_MAX_GETBYTES", "size > SYSMEM_MAX_GETBYTES"})
        EXPECT_GE(log_count(line), 1) << line;
}

// --- About and the machine --------------------------------------------------------------

TEST_F(ReceiverInfo, TheAboutWindowIsCentredAndBuiltAnewAfterItCloses) {
    send("about", {});
    auto *about = static_cast<t_sysabout *>(object_findregistered(gensym("nobox"), gensym("sysabout")));
    ASSERT_NE(about, nullptr);
    // Kept to tell a reused window from a new one in the steps below.
    object *first = about->patcher;
    ASSERT_NE(first, nullptr);
    // Centred on the user area of the first display (1920 x 1080 at the
    // origin without a display server).
    t_rect area{};
    jmonitor_getdisplayrect(1, 0, &area);
    double rect[4] = {};
    object_attr_getdouble_array(first, gensym("defrect"), 4, rect);
    // On that display the corner is 1920 / 2 - 246 = 714 and 1080 / 2 - 222 = 318, where 246 and
    // 222 are half the window's 492 by 444. On another display only the general form below is
    // checked.
    if (area.x == 0 && area.y == 0 && area.width == 1920 && area.height == 1080) {
        EXPECT_EQ(rect[0], 714);
        EXPECT_EQ(rect[1], 318);
    }
    EXPECT_EQ(rect[0], area.x + area.width / 2 - 246);
    EXPECT_EQ(rect[1], area.y + area.height / 2 - 222);
    EXPECT_EQ(rect[2], 492);
    EXPECT_EQ(rect[3], 444);
    EXPECT_EQ(object_attr_getlong(first, gensym("locked")), 1);
    // Each link holds its label inside a link to the action its click runs.
    for (const auto &[box, text] : {std::pair{about->legal, R"(<a href="legal">Legal Information</a>)"},
                                    std::pair{about->support,
                                              R"(<a href="support">Copy Support Information to Clipboard</a>)"}}) {
        object *link = box ? jbox_get_object(box) : nullptr;
        ASSERT_NE(link, nullptr) << text;
        symbol *held = object_attr_getsym(link, gensym("text"));
        EXPECT_STREQ(held ? held->name : "", text);
    }
    // While the window is open, a second message must reuse both the object and its patcher
    // instead of building another.
    send("about", {});
    EXPECT_EQ(object_findregistered(gensym("nobox"), gensym("sysabout")), about);
    EXPECT_EQ(about->patcher, first);
    ASSERT_NE(about->copied, nullptr);
    EXPECT_EQ(box_text(reinterpret_cast<t_jbox *>(about->copied)), "Support information copied!");
    EXPECT_EQ(object_attr_getlong(about->copied, gensym("hidden")), 1);
    // The support link shows the comment (and copies the information).
    object_method(about, gensym("linkaction"), gensym("support"));
    EXPECT_EQ(object_attr_getlong(about->copied, gensym("hidden")), 0);
    // Closed: the next About builds a fresh patcher with the comment hidden.
    object_free(first);
    EXPECT_EQ(about->patcher, nullptr);
    send("about", {});
    // The new patcher is not compared with first: it may be given the freed one's memory and so
    // have the same address.
    ASSERT_NE(about->patcher, nullptr);
    EXPECT_EQ(object_attr_getlong(about->copied, gensym("hidden")), 1);
}

TEST_F(ReceiverInfo, SystemInformationComesFromThisMachine) {
    EXPECT_STREQ(sysinfo_getarchitecture(), "x64");
    EXPECT_EQ(sysinfo_gestalt_get_pid(), static_cast<long>(getpid()));
    // Counts the processors that are online, which can be fewer than those configured, so the same
    // figure has to be asked of the system here.
    EXPECT_EQ(sysinfo_gestalt_get_processorcount(), sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_GT(sysinfo_gestalt_get_physicalmemory(), 0);
    EXPECT_EQ(qor_debug_is_debugger_attached(), 0);
}

}  // namespace
