// The context menu of a box in a locked view: nothing to offer shows
// nothing; the rows of the items ("---" a separator, ids counting on across
// it); the parameter items before the object's own; the choice performed by
// the parameter service or handed back to the object; and item counts that
// claim more than the 256 entries of the arrays cut to them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/boxes/box_context_menu.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "ui_box_class.h"

using namespace qor::test;
using qor::editor::box_menu_entries;
using qor::editor::box_menu_table;
using qor::editor::jbox_boxcontextmenu;
using qor::editor::kBoxMenuRoom;

namespace {

// The menus are played by the test and need no display. Without DISPLAY the
// toolkit would try ":0", where a display test running beside this one may
// have its server, which then goes away under it: keep this program off any.
const bool g_no_display = [] {
    setenv("DISPLAY", ":65535", 1);
    return true;
}();

// A count answered as it is, whatever was written.
constexpr long kAsWritten = -1000000;

// A box with its own menu items ("locked_contextmenu") and the
// "parameter_enable" attribute.
struct menu_box {
    t_jbox box;
    char parameter_enable;
};

// What the object offers and what it heard.
struct own_items {
    std::vector<std::string> items;  // written while there is room
    long claim = kAsWritten;         // the count it answers
    std::vector<long> rooms;         // the room it was told, per call
    std::vector<long> chosen;        // the ids handed back
};
own_items &own() {
    static own_items o;
    return o;
}

void menu_box_items(object *, long *count, symbol **items, long room) {
    own_items &o = own();
    if (*count != 0) {
        o.chosen.push_back(*count);
        return;
    }
    o.rooms.push_back(room);
    long written = 0;
    for (const std::string &s : o.items)
        if (written < room) items[written++] = gensym(s.c_str());
    *count = o.claim != kAsWritten ? o.claim : written;
}

void *menu_box_new(symbol *, long argc, atom *argv);
qorclass *menu_box_class() {
    static qorclass *c = register_ui_box_class("cm.box", as_method(menu_box_new), sizeof(menu_box), 0, [](qorclass *k) {
        class_addattr(k, attr_offset_new("parameter_enable", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(menu_box, parameter_enable)));
        class_addmethod(k, as_method(menu_box_items), "locked_contextmenu", ARG_DIRECT, 0);
    });
    return c;
}
void *menu_box_new(symbol *, long argc, atom *argv) { return self_box_new(menu_box_class(), 0, argc, argv); }

void *plain_box_new(symbol *, long argc, atom *argv);
qorclass *plain_box_class() {
    static qorclass *c = register_ui_box_class("cm.plain", as_method(plain_box_new), sizeof(t_jbox));
    return c;
}
void *plain_box_new(symbol *, long argc, atom *argv) { return self_box_new(plain_box_class(), 0, argc, argv); }

// The parameter service and the popup as the test plays them.
struct played {
    std::vector<std::string> params;
    long claim = kAsWritten;
    long shows = 0;
    t_jpopupmenu_options options = 0;
    long choose = 0;
    std::vector<long> actions;
};
played &play() {
    static played p;
    return p;
}
long params_of(object *, long *count, symbol **items, symbol **, char *checks) {
    long n = 0;
    for (const std::string &s : play().params) {
        if (n >= kBoxMenuRoom) break;
        items[n] = gensym(s.c_str());
        checks[n] = n == 0;
        ++n;
    }
    *count = play().claim != kAsWritten ? play().claim : n;
    return 0;
}
long popup_of(t_jpopupmenu *, object *, object *, t_jpopupmenu_options options) {
    ++play().shows;
    play().options = options;
    return play().choose;
}

class BoxContextMenu : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        menu_box_class();
        plain_box_class();
        own() = own_items{};
        play() = played{};
        box_menu_table().getcontextmenuitems = params_of;
        box_menu_table().contextaction = [](object *, long item) { play().actions.push_back(item); };
        box_menu_table().popup = popup_of;
        patcher = make_patcher();
        view = make_view(patcher);
        box = make_box_from_json(patcher, "cm.box", "{\"patching_rect\": [10, 10, 50, 20]}");
        ASSERT_NE(box, nullptr);
    }
    void TearDown() override {
        box_menu_table() = {};
        object_free(view);
        object_free(patcher);
    }
    void enable_parameters() { reinterpret_cast<menu_box *>(box)->parameter_enable = 1; }
    object *patcher = nullptr;
    object *view = nullptr;
    t_jbox *box = nullptr;
};

TEST_F(BoxContextMenu, NothingToOfferShowsNothing) {
    t_jbox *plain = make_box_from_json(patcher, "cm.plain", "{\"patching_rect\": [10, 40, 50, 20]}");
    ASSERT_NE(plain, nullptr);
    play().params = {"Undo"};  // not asked: the box is not parameter-enabled
    EXPECT_EQ(jbox_boxcontextmenu(plain, view), 0);
    EXPECT_EQ(jbox_boxcontextmenu(box, view), 0);  // its method adds nothing
    EXPECT_EQ(play().shows, 0);
    // Every box class answers "boxcontextmenu".
    EXPECT_NE(zgetfn(&plain->b_ob, gensym("boxcontextmenu")), nullptr);
}

TEST_F(BoxContextMenu, SeparatorsTakeAnIdAndTheCountGoesOn) {
    symbol *items[] = {gensym("Alpha"), gensym("---"), gensym("Beta"), nullptr};
    symbol *keys[] = {nullptr, nullptr, gensym("b"), nullptr};
    const char checks[] = {1, 0, 0, 0};
    const auto rows = box_menu_entries(4, items, keys, checks);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_TRUE(rows[0].checked);
    EXPECT_TRUE(rows[1].separator);
    EXPECT_EQ(rows[2].id, 3);
    EXPECT_EQ(rows[2].text, "Beta");
    EXPECT_EQ(rows[2].shortcut, "b");
    EXPECT_FALSE(rows[2].separator);
    EXPECT_EQ(rows[3].text, "");  // an empty entry shows empty

    own().items = {"Alpha", "---", "Beta"};
    play().choose = 3;
    EXPECT_EQ(jbox_boxcontextmenu(box, view), 3);
    EXPECT_EQ(play().shows, 1);
    EXPECT_EQ(own().chosen, std::vector<long>{3});
    EXPECT_EQ(play().options & 0xff, jpopupmenu_default_options() & 0xff);
    // Dismissed: nothing performed.
    play().choose = 0;
    EXPECT_EQ(jbox_boxcontextmenu(box, view), 3);
    EXPECT_EQ(own().chosen.size(), 1u);
}

TEST_F(BoxContextMenu, ParameterItemsComeFirstAndAreTheirServicesToPerform) {
    enable_parameters();
    play().params = {"Undo Value", "Redo Value"};
    own().items = {"Mine"};
    play().choose = 2;
    EXPECT_EQ(jbox_boxcontextmenu(box, view), 3);
    EXPECT_EQ(play().actions, std::vector<long>{1});
    EXPECT_TRUE(own().chosen.empty());
    EXPECT_EQ(play().options & 0xff, 1u);
    EXPECT_EQ(own().rooms, std::vector<long>{kBoxMenuRoom - 2});
    play().choose = 3;
    EXPECT_EQ(jbox_boxcontextmenu(box, view), 3);
    EXPECT_EQ(own().chosen, std::vector<long>{3});
    EXPECT_EQ(play().actions.size(), 1u);
}

TEST_F(BoxContextMenu, CountsBeyondTheArraysAreCutToThem) {
    enable_parameters();
    // The object is told the room left and claims more than it.
    play().params.assign(250, "Param");
    own().items.assign(10, "Mine");
    own().claim = 40;
    EXPECT_EQ(jbox_boxcontextmenu(box, view), kBoxMenuRoom);
    EXPECT_EQ(own().rooms, std::vector<long>{6});
    // The service claims more than the arrays hold: no room is left for
    // the object, which is not asked.
    own().rooms.clear();
    play().claim = 300;
    EXPECT_EQ(jbox_boxcontextmenu(box, view), kBoxMenuRoom);
    EXPECT_TRUE(own().rooms.empty());
    // Negative counts offer nothing.
    play().claim = -5;
    play().params.clear();
    own().claim = -3;
    EXPECT_EQ(jbox_boxcontextmenu(box, view), 0);
}

}  // namespace
