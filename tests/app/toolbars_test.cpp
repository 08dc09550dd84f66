// Toolbars, toolbar groups, toolbar items and controls: items found by name,
// their names, labels and status, clicks, and the records of the interface
// definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "folder_fixture.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_menus.h"
#include "test_support.h"

using namespace qor::test;

namespace {

// gensym gives the same symbol for the same spelling, so the tests below compare names as pointers
// rather than as text.
symbol *Y(const char *s) { return gensym(s); }

// A receiver that logs what it is sent and answers "updatecommand".
struct tb_target {
    // The object header must stay the first member: the pointer from object_alloc is used as a
    // tb_target and is also what the symbol's binding holds.
    object ob;
    // Held by pointer because object_alloc hands back plain memory of the registered size and runs
    // no C++ constructor. bound_target creates the vector and tb_free deletes it.
    std::vector<std::string> *log;
    long answer;
};

// Builds one log entry per message: the message name, then each argument after a bar. A message
// test_tb_run with the long 12 is logged as "test_tb_run|12"; an argument that is not a long
// becomes "|?", and without arguments the name stands alone.
void tb_anything(tb_target *x, symbol *s, long argc, atom *argv) {
    std::string entry = s->name;
    for (long i = 0; i < argc; ++i)
        entry += atom_gettype(argv + i) == ATOM_LONG ? "|" + std::to_string(atom_getlong(argv + i)) : "|?";
    x->log->push_back(entry);
}
// Returns whatever the test last stored in answer and ignores the output pointer, so a test can
// change the reply between two status calls without building a new receiver.
long tb_updatecommand(tb_target *x, symbol *, long *) { return x->answer; }
// Logs the call so that a test can see the enumeration was asked for, then rebuilds it. Clearing
// first keeps repeated calls from piling up copies of "entry".
void tb_fill(tb_target *x, t_jmenu *m, t_jcommand *c) {
    x->log->push_back("fill");
    jmenu_clearenums(m, c);
    jmenu_addenum(m, c, "entry");
}
void tb_free(tb_target *x) { delete x->log; }

// The lambda initialises a function-local static, so the class is built and registered on the
// first call and every later call returns that same pointer.
qorclass *tb_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_tb_target", nullptr, as_method(tb_free), sizeof(tb_target), nullptr, 0);
        // ARG_ATOMS delivers the selector with a counted atom list, which is what lets one method
        // log messages of any shape. The two methods after it are ARG_DIRECT and receive their C
        // arguments as declared.
        class_addmethod(k, as_method(tb_anything), "anything", ARG_ATOMS, 0);
        class_addmethod(k, as_method(tb_updatecommand), "updatecommand", ARG_DIRECT, 0);
        class_addmethod(k, as_method(tb_fill), "fill", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Binds a fresh receiver to a symbol for the length of a scope, so that commands whose target is
// that name reach it. The receiver belongs to this guard, and a test reads its log or changes its
// answer through it.
class bound_target {
public:
    explicit bound_target(const char *name, long answer = -1) : name_(Y(name)), previous_(name_->binding) {
        x = static_cast<tb_target *>(object_alloc(tb_class()));
        x->log = new std::vector<std::string>;
        x->answer = answer;
        name_->binding = x;
    }
    ~bound_target() {
        // The old binding goes back before the object is freed, so the symbol never points at a
        // freed receiver.
        name_->binding = previous_;
        object_free(x);
    }
    std::vector<std::string> &log() { return *x->log; }
    tb_target *x;

private:
    // Must be declared before previous_: members are initialised in declaration order, and
    // previous_ is read from name_->binding.
    symbol *name_;
    void *previous_;
};

// The helper takes the enumeration message before its target, while jcommand_new is passed the
// target first; keep the swap in mind when adding arguments.
t_jcommand *command(const char *message, const char *label, const char *target, const char *enummsg = nullptr,
                    const char *enumtarget = nullptr) {
    return jcommand_new(Y(message), Y(label), Y(target), enumtarget ? Y(enumtarget) : nullptr,
                        enummsg ? Y(enummsg) : nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}

// Turns the command names into a list of symbol atoms for jmenu_new; an empty list gives a count
// of 0. A null defaultcommand is passed on as null, meaning no default, not as the empty symbol.
t_jmenu *menu(const char *id, const char *label, const char *defaultcommand, t_atom_long flags,
              std::vector<const char *> names) {
    std::vector<atom> atoms(names.size());
    for (size_t i = 0; i < names.size(); ++i) atom_setsym(&atoms[i], Y(names[i]));
    return jmenu_new(Y(id), Y(label), Y(""), nullptr, nullptr, nullptr, nullptr,
                     defaultcommand ? Y(defaultcommand) : nullptr, 0, flags, static_cast<long>(atoms.size()),
                     atoms.data());
}

// A null label or enabler is passed on as null rather than as the empty symbol, so a control can
// be made with no enabler at all.
t_jcontrol *control(const char *id, const char *label, const char *enabler) {
    return jcontrol_new(Y(id), label ? Y(label) : nullptr, Y("test_tb_widget"), nullptr, nullptr, 100, 0, 0, 1, 100,
                        enabler ? Y(enabler) : nullptr, nullptr, 0, nullptr, nullptr);
}

// The local starts as null, so a getter that left its output untouched would fail the comparison
// with an expected symbol. label_of works the same way.
symbol *name_of(t_jtoolbaritem *item) {
    symbol *s = nullptr;
    jtoolbaritem_getname(item, &s);
    return s;
}

symbol *label_of(t_jtoolbaritem *item) {
    symbol *s = nullptr;
    jtoolbaritem_getlabel(item, &s);
    return s;
}

// Counts the popups shown, choosing nothing.
int g_popups = 0;
long count_popup(t_jm *, long) {
    ++g_popups;
    return 0;
}

}  // namespace

TEST(ToolbarItems, FindACommandAMenuOrAControlByName) {
    command("test_tb_both", "Both command", "qor");
    menu("test_tb_both", "Both menu", nullptr, 0, {});
    command("test_tb_default", "Default", "qor");
    menu("test_tb_menu", "The menu", "test_tb_default", 0, {"test_tb_default"});
    menu("test_tb_nodefault", "", "test_tb_missing", 0, {});
    control("test_tb_control", "Control", nullptr);

    struct row {
        const char *name;
        bool command, menu, control;
        const char *getname, *label;
    };
    // With a command and a menu of one name, the command wins and the menu stays null. A menu item
    // takes its name from the default command but its label from the menu: test_tb_menu answers
    // "test_tb_default" and "The menu". If that default does not exist, the name is still reported
    // while the command is null. Names that match nothing still make an item, with their own name
    // and an empty label.
    const row kRows[] = {
        {"test_tb_both", true, false, false, "test_tb_both", "Both command"},
        {"test_tb_menu", true, true, false, "test_tb_default", "The menu"},
        {"test_tb_nodefault", false, true, false, "test_tb_missing", ""},
        {"test_tb_control", false, false, true, "test_tb_control", "Control"},
        {"test_tb_unknown", false, false, false, "test_tb_unknown", ""},
        {"-", false, false, false, "-", ""},
    };
    for (const row &r : kRows) {
        t_jtoolbaritem *item = jtoolbaritem_new(Y(r.name));
        ASSERT_NE(item, nullptr) << r.name;
        EXPECT_EQ(item->command != nullptr, r.command) << r.name;
        EXPECT_EQ(item->menu != nullptr, r.menu) << r.name;
        EXPECT_EQ(item->control != nullptr, r.control) << r.name;
        EXPECT_EQ(name_of(item), Y(r.getname)) << r.name;
        EXPECT_EQ(label_of(item), Y(r.label)) << r.name;
        EXPECT_EQ(object_attr_getsym(item, Y("dragrole")), Y("object")) << r.name;
        EXPECT_NE(zgetfn(&item->ob, Y("getlabel")), nullptr);
        object_free(item);
    }
}

TEST(ToolbarItems, StatusAsksTheCommandsReceiverAndAControlLooksItsEnablerUpUntilFound) {
    bound_target receiver("test_tb_receiver", 0);
    t_jcommand *c = command("test_tb_status", "Status", "test_tb_receiver");
    c->state = 1;
    t_jtoolbaritem *item = jtoolbaritem_new(Y("test_tb_status"));
    // 7 is a marker that the calls below are not expected to write, so a changed value proves the
    // output was set and an unchanged one proves it was left alone.
    long state = 7, enabled = 7;
    EXPECT_EQ(jtoolbaritem_getstatus(item, nullptr, &state, &enabled), 0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(enabled, 0);
    // Any answer other than 0 and -1 should come out as plain 1, which 5 shows. The state pointer
    // is null here, so a caller may ask for one output only.
    receiver.x->answer = 5;
    jtoolbaritem_getstatus(item, nullptr, nullptr, &enabled);
    EXPECT_EQ(enabled, 1);
    // An answer of -1 leaves the output alone; so does an "owner" command without a target.
    receiver.x->answer = -1;
    enabled = 7;
    jtoolbaritem_getstatus(item, nullptr, &state, &enabled);
    EXPECT_EQ(enabled, 7);
    object_free(item);

    bound_target owner("test_tb_owner_name", 0);
    // The target "owner" stands for the object handed to the status call, not for a bound symbol.
    // The receiver passed below answers 0, so enabled drops from 7 to 0.
    command("test_tb_ownercmd", "Owner", "owner");
    t_jtoolbaritem *owned = jtoolbaritem_new(Y("test_tb_ownercmd"));
    enabled = 7;
    jtoolbaritem_getstatus(owned, &owner.x->ob, nullptr, &enabled);
    EXPECT_EQ(enabled, 0);
    object_free(owned);

    // The enabler is not a command yet: both outputs stay, and the lookup is tried again.
    control("test_tb_enabled_control", "C", "test_tb_later");
    t_jtoolbaritem *widget = jtoolbaritem_new(Y("test_tb_enabled_control"));
    state = 7;
    enabled = 7;
    EXPECT_EQ(jtoolbaritem_getstatus(widget, nullptr, &state, &enabled), 0);
    EXPECT_EQ(state, 7);
    EXPECT_EQ(enabled, 7);
    EXPECT_EQ(widget->control->enablercommand, nullptr);
    // The enabler's command appears only after the item exists. The next status call must find it,
    // take state 1 and the receiver's answer 1 from it, and keep the pointer in enablercommand.
    t_jcommand *later = command("test_tb_later", "Later", "test_tb_receiver");
    later->state = 1;
    receiver.x->answer = 1;
    jtoolbaritem_getstatus(widget, nullptr, &state, &enabled);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(widget->control->enablercommand, later);
    object_free(widget);
}

TEST(ToolbarItems, ClicksRunTheCommandOrPopTheMenuUp) {
    bound_target receiver("test_tb_clicks", 1);
    t_jcommand *run = command("test_tb_run", "Run", "test_tb_clicks");
    t_jmenu *holder = menu("test_tb_holder", "Holder", nullptr, 0, {"test_tb_run"});
    t_jtoolbaritem *item = jtoolbaritem_new(Y("test_tb_run"));
    jtoolbaritem_processclick(item, nullptr, nullptr, 0, 0, 0);
    // The command's message arrives with the command's id as its single argument, and the whole
    // log is compared, so a second delivery would fail too.
    EXPECT_EQ(receiver.log(), (std::vector<std::string>{"test_tb_run|" + std::to_string(run->id)}));
    object_free(item);

    // A menu whose default command is no command: a plain click does nothing.
    receiver.log().clear();
    menu("test_tb_lost_default", "Lost", "test_tb_nowhere", 0, {"test_tb_run"});
    t_jtoolbaritem *lost = jtoolbaritem_new(Y("test_tb_lost_default"));
    jtoolbaritem_processclick(lost, nullptr, nullptr, 0, 0, 0);
    EXPECT_TRUE(receiver.log().empty());
    object_free(lost);

    // Popups: the enumerations are rebuilt first; a menu with flag 0x8 is not shown.
    command("test_tb_listed", "Listed", "test_tb_clicks", "fill", "test_tb_clicks");
    jm_setpopuphandler(count_popup);
    for (t_atom_long flags : {t_atom_long(0), t_atom_long(JMENU_FLAG_NOPOPUP)}) {
        const std::string id = "test_tb_popup_" + std::to_string(flags);
        menu(id.c_str(), "Popup", "test_tb_run", flags, {"test_tb_listed"});
        t_jtoolbaritem *popup = jtoolbaritem_new(Y(id.c_str()));
        // The log and the popup count start afresh for each flag value, so the second pass cannot
        // succeed on what the first one left behind.
        receiver.log().clear();
        g_popups = 0;
        // The fourth argument is 1 here and 0 in the plain clicks above; it asks for the popup, so
        // the menu's default command test_tb_run must not be sent even when the popup is
        // suppressed.
        jtoolbaritem_processclick(popup, nullptr, &receiver.x->ob, 1, 10, 20);
        EXPECT_GE(std::count(receiver.log().begin(), receiver.log().end(), "fill"), 1) << flags;
        EXPECT_EQ(g_popups, flags ? 0 : 1) << flags;
        EXPECT_EQ(std::count(receiver.log().begin(), receiver.log().end(), "test_tb_run|" + std::to_string(run->id)),
                  0)
            << flags;
        object_free(popup);
    }
    // The handler is global, so it is cleared here to keep popups in later tests from reaching
    // count_popup.
    jm_setpopuphandler(nullptr);
    jmenu_free(holder);
}

TEST(Toolbars, AppendInsertAndVisitInOrder) {
    command("test_tb_one", "One", "qor");
    command("test_tb_two", "Two", "qor");
    atom names[2];
    atom_setsym(names, Y("test_tb_one"));
    atom_setlong(names + 1, 3);
    t_jtoolbar *bar = jtoolbar_new(Y("test_tb_bar"), 2, names);
    EXPECT_EQ(jtoolbar_lookup(Y("test_tb_bar")), bar);
    EXPECT_EQ(jtoolbar_appendcommand(bar, Y("test_tb_two")), 0);
    EXPECT_EQ(jtoolbar_insertcommand(bar, Y("-"), 1), 0);
    std::vector<std::string> seen;
    // The lambda captures nothing, so it converts to a plain function pointer; the vector travels
    // through the void pointer instead.
    jtoolbar_funall(
        bar, [](t_jtoolbaritem *item, void *arg) { static_cast<std::vector<std::string> *>(arg)->push_back(item->name->name); },
        &seen);
    // The bar starts as test_tb_one and the long 3, and appending adds test_tb_two at index 2.
    // Inserting "-" at index 1 then pushes the last two along. The long 3 names no command, so its
    // item has the empty name.
    EXPECT_EQ(seen, (std::vector<std::string>{"test_tb_one", "-", "", "test_tb_two"}));
    // A later toolbar of the same id replaces it in the table.
    t_jtoolbar *again = jtoolbar_new(Y("test_tb_bar"), 0, nullptr);
    EXPECT_EQ(jtoolbar_lookup(Y("test_tb_bar")), again);
    // Freeing the replaced toolbar must not remove the newer one's entry under the same id; only
    // freeing the current holder empties it.
    jtoolbar_free(bar);
    EXPECT_EQ(jtoolbar_lookup(Y("test_tb_bar")), again);
    jtoolbar_free(again);
    EXPECT_EQ(jtoolbar_lookup(Y("test_tb_bar")), nullptr);
}

class ToolbarRecords : public folder_test {};

TEST_F(ToolbarRecords, ReadFromTheInterfaceDefinitionWithTheirDefaultsAndSkips) {
    // Records that lack an id, a class name or commands sit among complete ones, so one load
    // covers both the defaults and the skips.
    write("tb.json", R"({"interface": {
        "commands": [{"message": "test_tbr_cmd", "label": "Cmd"}],
        "controls": [
            {"id": "test_tbr_control", "classname": "test_tbr_widget", "label": "Wide", "length": 240, "max": 10.5,
             "enabler": "test_tbr_cmd"},
            {"classname": "test_tbr_noid"},
            {"id": "test_tbr_noclass"}
        ],
        "toolbars": [
            {"id": "test_tbr_bar", "commands": ["test_tbr_cmd", "test_tbr_control", "-"], "flags": 6},
            {"id": "test_tbr_mac", "commands_mac": ["test_tbr_cmd"]},
            {"id": "test_tbr_empty", "commands": []},
            {"id": "test_tbr_none"}
        ],
        "toolbargroups": [
            {"id": "test_tbr_group", "toptoolbar": "test_tbr_bar"},
            {"toolbar": "test_tbr_bar"}
        ]
    }})");
    // The result is 0 although some records are incomplete: those are passed over and do not make
    // the load fail.
    ASSERT_EQ(jmenu_interface_fromfile("tb.json", folder_), 0);

    t_jcontrol *c = jcontrol_lookup(Y("test_tbr_control"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->classname, Y("test_tbr_widget"));
    // The record gives no update message, target or extra, so these three checks and the
    // minlength, initial and min below them see defaults, while length, max and enabler come from
    // the JSON.
    EXPECT_EQ(c->updatemessage, Y("update"));
    EXPECT_EQ(c->target, Y("owner"));
    EXPECT_EQ(c->extra, Y(""));
    EXPECT_EQ(c->length, 240);
    EXPECT_EQ(c->minlength, 100);
    EXPECT_DOUBLE_EQ(c->initial, 0);
    EXPECT_DOUBLE_EQ(c->min, 0);
    EXPECT_DOUBLE_EQ(c->max, 10.5);
    EXPECT_EQ(c->enabler, Y("test_tbr_cmd"));
    EXPECT_EQ(jcontrol_lookup(Y("test_tbr_noclass")), nullptr);

    t_jtoolbar *bar = jtoolbar_lookup(Y("test_tbr_bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->flags, 6);
    ASSERT_EQ(jtoolbar_getitemcount(bar), 3);
    EXPECT_NE(jtoolbar_getitem(bar, 0)->command, nullptr);
    // The item must hold the very control found in the table, not a second one with equal fields,
    // and it takes its label from there.
    EXPECT_EQ(jtoolbar_getitem(bar, 1)->control, c);
    EXPECT_EQ(label_of(jtoolbar_getitem(bar, 1)), Y("Wide"));
    ASSERT_NE(jtoolbar_lookup(Y("test_tbr_mac")), nullptr);
    EXPECT_EQ(jtoolbar_lookup(Y("test_tbr_mac"))->flags, 0);
    // An empty command list and a missing one are treated alike: neither leaves a toolbar in the
    // table.
    EXPECT_EQ(jtoolbar_lookup(Y("test_tbr_empty")), nullptr);
    EXPECT_EQ(jtoolbar_lookup(Y("test_tbr_none")), nullptr);

    // A group with only a top toolbar dresses no other edge; a plain toolbar name is the bottom one.
    ASSERT_NE(jtoolbargroup_lookup(Y("test_tbr_group")), nullptr);
    EXPECT_EQ(jtoolbar_foredge(Y("test_tbr_group"), JTOOLBAR_EDGE_TOP), bar);
    for (long edge : {JTOOLBAR_EDGE_BOTTOM, JTOOLBAR_EDGE_LEFT, JTOOLBAR_EDGE_RIGHT})
        EXPECT_EQ(jtoolbar_foredge(Y("test_tbr_group"), edge), nullptr) << edge;
    EXPECT_EQ(jtoolbar_foredge(Y("test_tbr_bar"), JTOOLBAR_EDGE_BOTTOM), bar);
    EXPECT_EQ(jtoolbar_foredge(Y("test_tbr_bar"), JTOOLBAR_EDGE_TOP), nullptr);
}
