// The object menus and double-clicks of send, receive, value and the MIDI
// objects: partner boxes made through the first view, the name's boxes
// listed in a popup, and the port items of the MIDI objects. The program
// runs as the editor (a value's double-click lists boxes only there).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "box_harness.h"
#include "midi_ports.h"
#include "qor/qor.h"
#include "qor/qor_boxcreation.h"
#include "qor/qor_jpatcher.h"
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

// A view that records the boxes inserted into it.
struct insert_view {
    object ob;
    std::vector<std::string> *inserted;
};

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
        qorclass *k = class_new("ui.insertview", nullptr, nullptr, sizeof(insert_view), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(insert_view_insertobj), "insertobj", ARG_DIRECT, 0);
        for (const char *note : {"patchernotify", "boxnotify", "linenotify"})
            class_addmethod(k, reinterpret_cast<method>(+[](insert_view *) {}), note, ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

struct patcher_with_view {
    object *p = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    insert_view *view = static_cast<insert_view *>(object_alloc(insert_view_class()));
    std::vector<std::string> inserted;
    patcher_with_view() {
        ui::install_ui_standins();
        view->inserted = &inserted;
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

TEST(NameListing, ValueDoubleClickListsTheNamesBoxesInEveryPatcher) {
    patcher_with_view one, two;
    one.make("send x");
    one.make("value y");
    two.make("receive x");
    object *v = two.make("value x");
    ASSERT_NE(v, nullptr);
    ui::popups().answer = 0;
    const long shown = ui::popups().shown;
    object_method(v, gensym("dblclick"));
    EXPECT_EQ(ui::popups().shown, shown + 1);
    // In the order of the patchers and their boxes, with each patcher's title (untitled here).
    EXPECT_EQ(ui::popups().items, (std::vector<std::string>{"1:send x ()", "2:value x ()", "3:receive x ()"}));

    // A value alone lists itself.
    object *lone = one.make("value nobody");
    object_method(lone, gensym("dblclick"));
    EXPECT_EQ(ui::popups().items.size(), 1u);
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

TEST(MidiMenus, DoubleClickBindsThePortChosenInThePopup) {
    midi_ports ports;
    ports.in("keys", 1, 'a');
    ports.in("pads", 2, 'b');
    test_box x("ctlin", "keys");
    ui::install_ui_standins();
    ui::popups().answer = 0;
    object_method(x.x, gensym("dblclick"));
    EXPECT_EQ(ui::popups().items, (std::vector<std::string>{"1:None", "2:All Devices by Channel", "3:!keys", "4:pads"}));
    EXPECT_STREQ(object_attr_getsym(x.x, gensym("name"))->name, "keys") << "nothing chosen";
    struct {
        t_atom_long answer;
        const char *name;
    } cases[] = {{4, "pads"}, {2, "all"}, {1, "none"}, {0, "none"}};
    for (const auto &k : cases) {
        ui::popups().answer = k.answer;
        object_method(x.x, gensym("dblclick"));
        EXPECT_STREQ(object_attr_getsym(x.x, gensym("name"))->name, k.name) << k.answer;
    }
    EXPECT_EQ(ui::popups().items, (std::vector<std::string>{"1:!None", "2:All Devices by Channel", "3:keys", "4:pads"}));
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

TEST(MidiMenus, ObjectInAHostedPatcherShowsNoItemsAndIgnoresDoubleClicks) {
    midi_ports ports;
    ports.in("keys", 1, 'a');
    patcher_with_view pv;
    auto *plug = static_cast<plug_interface *>(object_alloc(plug_interface_class()));
    plug->plugcontext = 1;
    object_obex_store(pv.p, gensym("##pluginterface##"), &plug->ob);  // the patcher owns it
    object *x = pv.make("notein");
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(menu_of(x).empty());
    const long shown = ui::popups().shown;
    object_method(x, gensym("dblclick"));
    EXPECT_EQ(ui::popups().shown, shown);
}

}  // namespace
