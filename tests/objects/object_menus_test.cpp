// The object menus and double-clicks of send, receive, value and the MIDI
// objects: partner boxes made through the first view, the port items of the
// MIDI objects, and, on a display of the test's own with a real pointer, the
// popups of a value's name and of a MIDI object's ports. The program runs as
// the editor (a value's double-click lists boxes only there).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "box_harness.h"
#include "display_session.h"
#include "midi_ports.h"
#include "qor/qor.h"
#include "qor/qor_boxcreation.h"
#include "qor/qor_jpatcher.h"
#include "qor/qor_popupmenu.h"
#include "ui_standins.h"

namespace {

using namespace qor::test;

const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

// The menu items an object offers.
std::vector<std::string> menu_of(object *x) {
    long count = -1;
    symbol **items = nullptr;
    object_method(x, gensym("objectspecific_enumerate"), &count, &items);
    std::vector<std::string> out;
    for (long i = 0; i < count; ++i) out.emplace_back(items[i]->name);
    if (items) sysmem_freeptr(items);
    return out;
}

void choose(object *x, long position) {
    object_method(x, gensym("objectspecific_itemchosen"), ui::arg(position));
}

// A view that records the boxes inserted into it, and what it was asked to
// show ("vis", and "tinge" with the objects to mark).
struct insert_view {
    object ob;
    std::vector<std::string> *inserted;
    std::vector<object *> *tinged;
    long shown;
};

void insert_view_vis(insert_view *v) { ++v->shown; }
void insert_view_tinge(insert_view *v, long count, atom *argv, atom *, long, long) {
    for (long i = 0; i < count; ++i) v->tinged->push_back(atom_getobj(argv + i));
}

// The view's direct method takes the point as its two coordinates.
void insert_view_insertobj(insert_view *v, long count, atom *argv, double x, double y) {
    long size = 0;
    char *text = nullptr;
    atom_gettext(count, argv, &size, &text, 0);
    char at[64];
    std::snprintf(at, sizeof at, "%g %g: ", x, y);
    v->inserted->push_back(at + std::string(text ? text : ""));
    if (text) sysmem_freeptr(text);
}

qorclass *insert_view_class() {
    static qorclass *c = [] {
        auto M = [](auto f) { return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f)); };
        qorclass *k = class_new("ui.insertview", nullptr, nullptr, sizeof(insert_view), nullptr, 0);
        class_addmethod(k, M(insert_view_insertobj), "insertobj", ARG_DIRECT, 0);
        class_addmethod(k, M(insert_view_vis), "vis", ARG_DIRECT, 0);
        class_addmethod(k, M(insert_view_tinge), "tinge", ARG_DIRECT, 0);
        for (const char *note : {"patchernotify", "boxnotify", "linenotify"})
            class_addmethod(k, M(+[](insert_view *) {}), note, ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

struct patcher_with_view {
    object *p = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    insert_view *view = static_cast<insert_view *>(object_alloc(insert_view_class()));
    std::vector<std::string> inserted;
    std::vector<object *> tinged;
    patcher_with_view() {
        ui::install_ui_standins();
        view->inserted = &inserted;
        view->tinged = &tinged;
        view->shown = 0;
        jpatcher_linkview(p, &view->ob);
    }
    ~patcher_with_view() {
        jpatcher_unlinkview(p, &view->ob);
        object_free(view);
        object_free(p);
    }
    object *make(const std::string &text, int x = 30, int y = 40) {
        auto *box = reinterpret_cast<t_jbox *>(newobject_sprintf(
            p, "@qorclass newobj @text \"%s\" @patching_position %d %d", text.c_str(), x, y));
        return box ? jbox_getobject(box) : nullptr;
    }
};

TEST(PartnerBoxes, SendAndReceiveOfferAndMakeTheirPartners) {
    patcher_with_view pv;
    object *s = pv.make("send foo");
    object *r = pv.make("receive bar", 100, 200);
    object *unnamed = pv.make("receive");
    ASSERT_TRUE(s && r && unnamed);
    EXPECT_EQ(menu_of(s), (std::vector<std::string>{"Create receive foo"}));
    EXPECT_EQ(menu_of(r), (std::vector<std::string>{"Create send bar"}));
    EXPECT_TRUE(menu_of(unnamed).empty());
    choose(s, 0);
    choose(r, 0);
    EXPECT_EQ(pv.inserted, (std::vector<std::string>{"55 65: newobj @text \"receive foo\"",
                                                     "125 225: newobj @text \"send bar\""}));
}

TEST(PartnerBoxes, NameTooLongForTheBoxTextOffersNothing) {
    patcher_with_view pv;
    for (size_t length : {506u, 507u, 600u}) {
        // "send <name>" is built for a receive: 5 characters and the name in 512 bytes.
        object *s = pv.make("receive " + std::string(length, 'n'));
        ASSERT_NE(s, nullptr);
        const bool fits = length <= 506;
        EXPECT_EQ(menu_of(s).size(), fits ? 1u : 0u) << length;
        choose(s, 0);
        EXPECT_EQ(pv.inserted.size(), fits ? 1u : 0u) << length;
        pv.inserted.clear();
    }
}

// --- MIDI ----------------------------------------------------------------------------------

TEST(MidiMenus, InputBoundToAPortShowsItTickedAndAllDevicesUnbindsIt) {
    midi_ports ports;
    ports.in("keys", 1, 'a');
    ports.in("pads", 2, 'b');
    test_box x("notein", "pads");
    ASSERT_NE(x.x, nullptr);
    EXPECT_EQ(menu_of(x.x),
              (std::vector<std::string>{"-", "None", "-", "All Devices by Channel", "-", "keys", "!pads"}));
    choose(x.x, 3);
    EXPECT_STREQ(object_attr_getsym(x.x, gensym("name"))->name, "all");
    EXPECT_EQ(menu_of(x.x)[3], "!All Devices by Channel");
    choose(x.x, 5);
    EXPECT_STREQ(object_attr_getsym(x.x, gensym("name"))->name, "keys");
    choose(x.x, 1);
    EXPECT_STREQ(object_attr_getsym(x.x, gensym("name"))->name, "none");
    EXPECT_EQ(menu_of(x.x)[1], "!None");
}

TEST(MidiMenus, RawOutputHasNoAllDevicesItemAndItsPortsStartAtThree) {
    midi_ports ports;
    ports.out("synth", 1, 'a');
    ports.out("drums", 2, 'b');
    test_box x("midiout", "synth");
    ASSERT_NE(x.x, nullptr);
    const std::vector<std::string> items = menu_of(x.x);
    EXPECT_EQ(items, (std::vector<std::string>{"-", "None", "-", "!synth", "drums"}));
    choose(x.x, 4);
    EXPECT_STREQ(object_attr_getsym(x.x, gensym("name"))->name, "drums");
}

// A patcher hosted as a plug-in: its interface object answers no port.
struct plug_interface {
    object ob;
    t_atom_long plugcontext;
};

qorclass *plug_interface_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("ui.pluginterface", nullptr, nullptr, sizeof(plug_interface), nullptr, 0);
        class_addattr(k, attr_offset_new("plugcontext", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(plug_interface, plugcontext)));
        for (const char *m : {"announcemidiin", "announcemidiout", "midiinport", "midioutport"})
            class_addmethod(k, reinterpret_cast<method>(+[](plug_interface *) -> void * { return nullptr; }), m,
                            ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST(MidiMenus, ObjectInAHostedPatcherShowsNoItems) {
    midi_ports ports;
    ports.in("keys", 1, 'a');
    patcher_with_view pv;
    auto *plug = static_cast<plug_interface *>(object_alloc(plug_interface_class()));
    plug->plugcontext = 1;
    object_obex_store(pv.p, gensym("##pluginterface##"), &plug->ob);  // the patcher owns it
    object *x = pv.make("notein");
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(menu_of(x).empty());
}

// --- Popups on a display ---------------------------------------------------------------------

constexpr const char *kDisplayChild = "QOR_OBJECT_MENUS_DISPLAY_CHILD";

// What the menus' hover callback heard, in order.
struct hover_record {
    std::mutex lock;
    std::vector<std::string> texts;
};
hover_record &hovered() {
    static hover_record r;
    return r;
}
void hover(void *, const char *text, long, char, char, char) {
    std::lock_guard<std::mutex> g(hovered().lock);
    if (hovered().texts.empty() || hovered().texts.back() != text) hovered().texts.emplace_back(text);
}
std::vector<std::string> hovered_texts() {
    std::lock_guard<std::mutex> g(hovered().lock);
    return hovered().texts;
}

// A person at the pointer: waits for the menu's window (one that was not
// there before: the toolkit may leave a window of that name behind while it
// starts up) and for it to stop changing size and place (it is laid out after
// it first shows), points at each of its rows from the top, waiting each time
// until the hover callback has heard the row (on a loaded machine the menu
// may take its time), then clicks the row chosen once it is heard as the one
// under the pointer. A menu still open afterwards is dismissed by a click
// beside it. False when no menu came, or when it closed before its row was
// chosen.
bool choose_row(long rows, long chosen, const std::vector<std::string> &before) {
    std::string id;
    const auto fresh = [&] {
        for (const std::string &w : windows_named("^menu$"))
            if (std::find(before.begin(), before.end(), w) == before.end()) id = w;
        return !id.empty();
    };
    if (!wait_until(fresh, 10000)) return false;
    const auto closed = [&] {
        const std::vector<std::string> open = windows_named("^menu$");
        return std::find(open.begin(), open.end(), id) == open.end();
    };
    std::string shell = x_tool("xdotool getwindowgeometry --shell " + id);
    wait_until(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            const std::string now = x_tool("xdotool getwindowgeometry --shell " + id);
            const bool settled = now == shell;
            shell = now;
            return settled;
        },
        5000);
    if (closed()) return false;
    auto value = [&](const char *key) {
        const size_t at = shell.find(std::string(key) + "=");
        return at == std::string::npos ? 0 : std::atoi(shell.c_str() + at + std::strlen(key) + 1);
    };
    const int x = value("X"), y = value("Y"), w = value("WIDTH"), h = value("HEIGHT");
    auto row_at = [&](long k) {
        return std::to_string(x + w / 2) + " " + std::to_string(y + static_cast<int>((k + 0.5) * h / rows));
    };
    // The toolkit ignores a release that comes right after the menu opened.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    for (long k = 0; k < rows; ++k) {
        x_tool("xdotool mousemove " + row_at(k));
        if (!wait_until([&] { return static_cast<long>(hovered_texts().size()) > k; }, 3000) && closed())
            return false;
    }
    x_tool("xdotool mousemove " + row_at(chosen));
    wait_until(
        [&] {
            const std::vector<std::string> heard = hovered_texts();
            return static_cast<long>(heard.size()) > chosen && heard.back() == heard[chosen];
        },
        3000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    x_tool("xdotool click 1");
    if (!wait_until([] { return windows_named("^menu$").empty(); }, 3000))
        x_tool("xdotool mousemove 1 1 click 1");
    return true;
}

// The program's own loop runs all the while and hears what the window
// manager says of its windows (placed, raised, focused) as it comes. A test
// process runs the toolkit's loop only inside a popup's, so what was said
// since the window opened arrives there, with two effects on a menu: the
// toolkit takes a window with a title bar that moves or restacks while a menu
// is up for the user dragging that window by its title, and closes the menu;
// and it closes a menu while it has not heard its window get the focus (the
// window may have had it before the toolkit listened). So the focus goes to
// the window through the root window, as when the user clicks into it from
// elsewhere, and popups hear it all out, one after another, until one stays
// open for the person to close it (with Escape, or a click beside it).
void hear_out_window_events(const std::string &window) {
    constexpr auto kQuiet = std::chrono::milliseconds(700);
    const std::string root = x_tool("xdotool search --maxdepth 0 '' 2>/dev/null");
    t_jpopupmenu *menu = jpopupmenu_create();
    jpopupmenu_additem(menu, 1, "settle", nullptr, 0, 0, nullptr);
    for (int round = 0; round < 10; ++round) {
        x_tool("xdotool windowfocus " + root.substr(0, root.find('\n')) + " windowfocus " + window);
        std::atomic<bool> closed{false};
        std::thread person([&] {
            std::this_thread::sleep_for(kQuiet);
            for (int i = 0; !closed.load(); ++i) {
                x_tool(i % 2 ? "xdotool mousemove 1 1 click 1" : "xdotool key Escape");
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        });
        const auto opened = std::chrono::steady_clock::now();
        jpopupmenu_popup(menu, t_pt{600, 500}, 0);
        const bool stayed = std::chrono::steady_clock::now() - opened >= kQuiet;
        closed.store(true);
        person.join();
        if (stayed) break;
    }
    jpopupmenu_destroy(menu);
}

// Double-clicks the box with a person at the pointer choosing a row, as
// above. On a loaded machine the toolkit now and then closes a menu at once
// (it has not yet heard its window get the focus): the window's events are
// then heard out again and the person double-clicks again, a few times at
// most. False when no menu stayed open.
bool double_click_choosing(const std::string &window, object *box, long rows, long chosen) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) hear_out_window_events(window);
        {
            std::lock_guard<std::mutex> g(hovered().lock);
            hovered().texts.clear();
        }
        bool menu = false;
        std::thread person([&, before = windows_named("^menu$")] { menu = choose_row(rows, chosen, before); });
        object_method(box, gensym("dblclick"));
        person.join();
        if (menu) return true;
    }
    return false;
}

class DisplayedMenus : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv(kDisplayChild)) {
            // The user double-clicks in a window of the program, which has the focus: a menu
            // opened while another program is in front closes at once.
            window_ = std::make_unique<program_window>("patcher window", 20, 20);
            ASSERT_FALSE(window_->id.empty());
            window_->focus();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            hear_out_window_events(window_->id);
            jpopupmenu_setitemcallback(hover, nullptr);
            std::lock_guard<std::mutex> g(hovered().lock);
            hovered().texts.clear();
            return;
        }
        // Under the sanitizers the toolkit, in about half the runs, closes every popup at its
        // first look at the focus though the window holds the X focus: not understood yet.
        if (under_sanitizer()) GTEST_SKIP() << "popups close at once under the sanitizers";
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        display_session display;
        if (!display.ready()) GTEST_SKIP() << "no Xvfb with openbox";
        const run_result r =
            display.display_child(std::string(info->test_suite_name()) + "." + info->name(), kDisplayChild);
        // Fatal: a failed child must not let the body run here, without a display.
        ASSERT_EQ(r.exit_code, 0) << r.out;
        ASSERT_THAT(r.out, ::testing::HasSubstr("[  PASSED  ] 1 test")) << r.out;
        GTEST_SKIP() << "ran on a display in a child";
    }
    void TearDown() override {
        if (std::getenv(kDisplayChild)) jpopupmenu_setitemcallback(nullptr, nullptr);
        window_.reset();
    }
    std::unique_ptr<program_window> window_;
};

// Double-clicking a value lists every send, receive and value box of its
// name in every patcher with its patcher's title; the chosen one's box is
// shown in its patcher.
TEST_F(DisplayedMenus, AValuesDoubleClickListsTheNamesBoxesAndShowsTheChosenOne) {
    patcher_with_view one, two;
    object *s = one.make("send x");
    one.make("value y");
    object *r = two.make("receive x");
    object *v = two.make("value x");
    ASSERT_TRUE(s && r && v);
    ASSERT_TRUE(double_click_choosing(window_->id, v, 3, 2)) << "no menu came";
    // In the order of the patchers and their boxes, each patcher untitled here.
    EXPECT_THAT(hovered_texts(), ::testing::ElementsAre("send x ()", "value x ()", "receive x ()"));
    // The third row, the receive, is shown in its patcher.
    EXPECT_THAT(two.tinged, ::testing::ElementsAre(r));
    EXPECT_EQ(two.view->shown, 1);
    EXPECT_TRUE(one.tinged.empty());
}

// A MIDI object's double-click offers its ports and binds the one chosen.
TEST_F(DisplayedMenus, AMidiObjectsDoubleClickBindsThePortChosen) {
    midi_ports ports;
    ports.in("keys", 1, 'a');
    ports.in("pads", 2, 'b');
    test_box x("ctlin", "keys");
    ASSERT_NE(x.x, nullptr);
    ASSERT_TRUE(double_click_choosing(window_->id, x.x, 4, 3)) << "no menu came";
    EXPECT_THAT(hovered_texts(),
                ::testing::ElementsAre("None", "All Devices by Channel", "keys", "pads"));
    EXPECT_STREQ(object_attr_getsym(x.x, gensym("name"))->name, "pads");
}

}  // namespace
