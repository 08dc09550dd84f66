// Commands, menus and the platform menu model: the system menu calls, the
// shortcut parser, what running a command sends, the state machinery, how
// menus number and clear their items, the interface definition reader and
// the enumerated items.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "folder_fixture.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_menus.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;

namespace {

// The tests compare symbols with ==, which works because gensym returns the same pointer for the
// same text.
symbol *Y(const char *s) { return gensym(s); }

// A target that records what it is sent as "selector|arg|arg" and answers
// "updatecommand" with a settable value.
struct menu_target {
    // The object header has to stay the first member: a menu_target is handed around as a plain
    // object, for instance through &x->ob or a symbol's binding.
    object ob;
    // Held by pointer because object_alloc only reserves sizeof(menu_target) bytes and runs no C++
    // constructor. bound_target creates the vector after allocation and target_free deletes it.
    std::vector<std::string> *log;
    // What "updatecommand" answers: 1 enables the item, 0 disables it and -1 leaves its enabled
    // flag as it was.
    long answer;
};

// Catches the messages for which the class has no method of its own. Longs are written in decimal
// and symbols by name, and other atom types become "?", so a message test_toggle with the argument
// 1 is logged as "test_toggle|1".
void target_anything(menu_target *x, symbol *s, long argc, atom *argv) {
    std::string entry = s->name;
    for (long i = 0; i < argc; ++i) {
        if (atom_gettype(argv + i) == ATOM_LONG) entry += "|" + std::to_string(atom_getlong(argv + i));
        else if (atom_gettype(argv + i) == ATOM_SYM) entry += "|" + std::string(atom_getsym(argv + i)->name);
        else entry += "|?";
    }
    x->log->push_back(entry);
}
// Leaves the log alone, so updating a menu adds no entries between the messages a test compares.
long target_updatecommand(menu_target *x, symbol *, long *) { return x->answer; }
// An enumeration target's fill: noted, nothing added.
void target_fill(menu_target *x, t_jmenu *, t_jcommand *) { x->log->push_back("fillme"); }
// Runs when object_free destroys the target, so the log must not be read after its bound_target
// has gone.
void target_free(menu_target *x) { delete x->log; }

// The class is built and registered on the first call only; the static local hands the same class
// to later tests.
qorclass *target_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_menu_target", nullptr, as_method(target_free), sizeof(menu_target), nullptr, 0);
        // ARG_ATOMS delivers the selector with an atom list, as target_anything expects. The two
        // ARG_DIRECT methods below take their arguments unpacked, so each function's signature
        // must fit the convention it is registered with.
        class_addmethod(k, as_method(target_anything), "anything", ARG_ATOMS, 0);
        class_addmethod(k, as_method(target_updatecommand), "updatecommand", ARG_DIRECT, 0);
        class_addmethod(k, as_method(target_fill), "fillme", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A target bound to a name for the test's duration.
class bound_target {
public:
    // previous_ is read through name_, so name_ must stay declared before previous_: members are
    // initialised in the order of their declaration. Saving the old binding lets a test take over
    // a name already in use, such as "qor", and hand it back.
    explicit bound_target(const char *name, long answer = -1) : name_(Y(name)), previous_(name_->binding) {
        x = static_cast<menu_target *>(object_alloc(target_class()));
        x->log = new std::vector<std::string>;
        x->answer = answer;
        name_->binding = x;
    }
    // The old binding goes back before the object is freed, so the name does not point at freed
    // memory at any moment. Targets in one scope are destroyed in reverse order, which also
    // unwinds two bindings of the same name correctly.
    ~bound_target() {
        name_->binding = previous_;
        object_free(x);
    }
    std::vector<std::string> &log() { return *x->log; }
    menu_target *x;

private:
    symbol *name_;
    void *previous_;
};

// Builds a command from the few fields the tests vary and leaves the rest null or 0. The order
// differs from jcommand_new: here the enumeration message comes before its target, there the
// target comes first. An optional name left out is passed as null, not as the empty symbol.
t_jcommand *command(const char *message, const char *label, const char *target, t_atom_long flags = 0,
                    const char *invmsg = nullptr, const char *invlabel = nullptr, const char *enummsg = nullptr,
                    const char *enumtarget = nullptr) {
    return jcommand_new(Y(message), Y(label), target ? Y(target) : nullptr, enumtarget ? Y(enumtarget) : nullptr,
                        enummsg ? Y(enummsg) : nullptr, invmsg ? Y(invmsg) : nullptr, invlabel ? Y(invlabel) : nullptr,
                        nullptr, flags, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}

// Uses the id as the label too. The names may be commands, submenus or "-" for a separator, and an
// empty list makes a menu without items for a test to fill itself.
t_jmenu *menu(const char *id, std::vector<const char *> names) {
    std::vector<atom> atoms(names.size());
    for (size_t i = 0; i < names.size(); ++i) atom_setsym(&atoms[i], Y(names[i]));
    return jmenu_new(Y(id), Y(id), Y(""), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
                     static_cast<long>(atoms.size()), atoms.data());
}

// The buffer starts as "unchanged", so a call that writes nothing shows up in a failed comparison
// instead of reading as an empty text.
std::string text_at(t_jm *m, long position) {
    char buf[512] = "unchanged";
    jm_gettext(m, position, buf);
    return buf;
}

// The platform menu as "text" entries, "---" for separators.
std::vector<std::string> shown(t_jm *m) {
    std::vector<std::string> out;
    // Platform positions count from 1 up to and including the item count, whereas jmenu_getitem
    // counts from 0.
    for (long i = 1; i <= jm_itemcount(m); ++i) out.push_back(jm_isseparator(m, i) ? "---" : text_at(m, i));
    return out;
}

}  // namespace

// --- System menu calls and shortcuts ---------------------------------------------------------

TEST(SystemMenus, AppendedTextsShortcutsAndTheBar) {
    t_jm *m = sysmenu_new(0, "Texts");
    // Pairs of appended and resulting text. An empty text becomes one space and "-x" gains a
    // leading space, while a lone "-" keeps its text. None of them turns into a separator, and the
    // slash in "Open/O" stays in the text.
    const std::pair<const char *, const char *> kTexts[] = {
        {"", " "}, {"-x", " -x"}, {"-", "-"}, {"Open/O", "Open/O"}, {"1/2", "1/2"}, {"Plain", "Plain"}};
    for (const auto &[in, out] : kTexts) {
        sysmenu_appenditem(m, in);
        EXPECT_EQ(text_at(m, sysmenu_itemcount(m)), out) << "'" << in << "'";
        EXPECT_FALSE(jm_isseparator(m, sysmenu_itemcount(m))) << in;
    }
    // One position past the end: the buffer must keep its earlier contents, not be emptied.
    char buf[32] = "untouched";
    sysmenu_gettext(m, sysmenu_itemcount(m) + 1, buf);
    EXPECT_STREQ(buf, "untouched");
    EXPECT_EQ(sysmenu_gethelp(), -1);

    long key = 0, mods = 0;
    // The fourth argument is the kind of shortcut, numbered as in t_jshortcut. Kind 0 defines no
    // key press, so looking up the id gives 0.
    sysmenu_setshortcut(m, 9001, 1, 0, 'K', 1, 0, 0);
    EXPECT_EQ(jm_getkeypress(9001, &key, &mods), 0);
    // Kind 1 is a character key. 'K' comes back as 'k', and the modifiers come back with bit 8
    // added to the 1 passed in, which makes 9.
    sysmenu_setshortcut(m, 9002, 1, 1, 'K', 1, 0, 0);
    ASSERT_EQ(jm_getkeypress(9002, &key, &mods), 1);
    EXPECT_EQ(key, 'k');
    EXPECT_EQ(mods, 1 | 8);
    // Kind 2 is a function key. The key code is 63235 plus the function number, here 63235 + 5 =
    // 63240; the 16 passed as the key does not show in it. Unlike a character key, it gets no
    // extra modifier bit, so 4 stays 4.
    sysmenu_setshortcut(m, 9003, 1, 2, 16, 4, 5, 0);
    ASSERT_EQ(jm_getkeypress(9003, &key, &mods), 1);
    EXPECT_EQ(key, 63235 + 5);
    EXPECT_EQ(mods, 4);
    // A key press once defined for an id is kept.
    sysmenu_setshortcut(m, 9002, 1, 1, 'J', 0, 0, 0);
    jm_getkeypress(9002, &key, &mods);
    EXPECT_EQ(key, 'k');

    t_jm_bar *bar = sysmenu_getbar();
    const long before = jm_bar_menucount(bar);
    // Inserting with -1 leaves the bar's count alone, while 0 adds the menu at the end. Bar
    // indexes start at 0, so the new menu sits at index before.
    sysmenu_insert(m, -1);
    EXPECT_EQ(jm_bar_menucount(bar), before);
    sysmenu_insert(m, 0);
    EXPECT_EQ(jm_bar_menucount(bar), before + 1);
    EXPECT_EQ(jm_bar_getmenu(bar, before), m);
    // The bar is shared by the whole process, so its application menu is remembered here and put
    // back on the last line of the test.
    t_jm *shipped_apple = jm_bar_getappmenu(bar);
    // The title "<apple>" sends a menu to the application slot. It replaces the menu there and is
    // not counted among the bar's menus.
    t_jm *apple = sysmenu_new(0, "<apple>");
    sysmenu_insert(apple, 0);
    EXPECT_EQ(jm_bar_menucount(bar), before + 1);
    EXPECT_EQ(jm_bar_getappmenu(bar), apple);
    sysmenu_dispose(m);
    sysmenu_dispose(apple);
    EXPECT_EQ(jm_bar_menucount(bar), before);
    EXPECT_EQ(jm_bar_getappmenu(bar), nullptr) << "a freed menu leaves the bar";
    if (shipped_apple) sysmenu_insert(shipped_apple, 0);
}

TEST(SystemMenus, ABarRefusesItsHundredAndFirstMenu) {
    t_jm_bar *bar = sysmenu_getbar();
    const long before = jm_bar_menucount(bar);
    std::vector<t_jm *> menus;
    // The loop includes 100, so it makes one menu more than fits. With 3 menus already in the bar
    // it creates 98, "Menu 3" to "Menu 100"; the first 97 fill indexes 3 to 99 and the last is
    // refused.
    for (long i = before; i <= 100; ++i) {
        menus.push_back(sysmenu_new(0, ("Menu " + std::to_string(i)).c_str()));
        sysmenu_insert(menus.back(), 0);
    }
    EXPECT_EQ(jm_bar_menucount(bar), 100);
    // The last vector entry is the refused menu, so the one before it must hold the bar's last
    // index.
    EXPECT_EQ(jm_bar_getmenu(bar, 99), menus[menus.size() - 2]);
    ASSERT_TRUE(qor::test::log_caught_up());
    EXPECT_GE(qor::test::log_count("a menu bar holds at most 100 menus, \"Menu 100\" left out"), 1);
    // The refused menu is disposed of as well: it is not in the bar, but the test still owns it.
    for (t_jm *m : menus) sysmenu_dispose(m);
    EXPECT_EQ(jm_bar_menucount(bar), before);
}

TEST(Shortcuts, ParsedFromTheirText) {
    struct row {
        // The text to parse, followed by the fields expected from it. Kind 0 means the text is no
        // shortcut, 1 a character or named key, 2 a function key.
        const char *text;
        // Modifiers are bits: shift is 1, alt or opt 2, ctrl 4. "shift ctrl F12" gives 1 + 4 = 5,
        // and "alt opt K" gives 2, since both words set the same bit.
        short kind, function, modifiers, extra;
        t_atom_long key;
    };
    // A lone "F" is the character key, and it takes a valid number after it to make a function
    // key: "F5" gives function 5, while "Fx" and "F0" are rejected. "del" is a named key, with 23
    // in extra and 9 as its key.
    const row kRows[] = {
        {"shift F5", 2, 5, 1, 0, 16}, {"F", 1, 0, 0, 0, 'F'},      {"Fx", 0, 0, 0, 0, 0},
        {"F0", 0, 0, 0, 0, 0},        {"ctrl del", 1, 0, 4, 23, 9}, {"del", 1, 0, 0, 23, 9},
        {"alt opt K", 1, 0, 2, 0, 'K'}, {"shift ctrl F12", 2, 12, 5, 0, 16}, {"", 0, 0, 0, 0, 0},
    };
    for (const row &r : kRows) {
        t_jshortcut s;
        jmenu_parseshortcut(Y(r.text), &s);
        EXPECT_EQ(s.kind, r.kind) << r.text;
        EXPECT_EQ(s.function, r.function) << r.text;
        EXPECT_EQ(s.modifiers, r.modifiers) << r.text;
        EXPECT_EQ(s.extra, r.extra) << r.text;
        // For a rejected text only the other fields are checked; the key given in those rows is a
        // filler.
        if (r.kind) { EXPECT_EQ(s.key, r.key) << r.text; }
    }
}

// --- Running commands ------------------------------------------------------------------------

TEST(RunningCommands, TogglesOrdinaryAndEnumeratedCommandsSendTheirMessages) {
    bound_target target("test_run_target");
    // The receiver hears "optionsdirty": a stand-in takes its name meanwhile.
    bound_target qor("qor");
    // Flag 0x1 makes the command a toggle. 0x2 on top of it, as in the next command, keeps
    // "optionsdirty" from being sent.
    t_jcommand *toggle = command("test_toggle", "Toggle", "test_run_target", 0x1);
    t_jcommand *quiet = command("test_quiet_toggle", "Quiet", "test_run_target", 0x3);
    t_jcommand *plain = command("test_showhide", "Show", "test_run_target", 0, "test_hide", "Hide");
    t_jmenu *m = menu("test_run_menu", {"test_toggle", "test_quiet_toggle", "test_showhide"});
    ASSERT_EQ(jmenu_getitemcount(m), 3);
    t_jmenuitem *toggled = jmenu_getitem(m, 0), *quieted = jmenu_getitem(m, 1), *shown_item = jmenu_getitem(m, 2);

    // A toggle sends the value it would switch to, not its present state: the state is 0, so 1
    // goes out.
    EXPECT_EQ(jmenu_process(toggled->id, nullptr), 0);
    EXPECT_EQ(target.log(), (std::vector<std::string>{"test_toggle|1"}));
    EXPECT_EQ(qor.log(), (std::vector<std::string>{"optionsdirty"}));
    // With the state at 1 the same item now sends 0.
    jmenu_command_setstate(Y("test_toggle"), 1);
    jmenu_process(toggled->id, nullptr);
    EXPECT_EQ(target.log().back(), "test_toggle|0");
    jmenu_process(quieted->id, nullptr);
    EXPECT_EQ(target.log().back(), "test_quiet_toggle|1");
    // Both entries come from the two runs of test_toggle; the quiet toggle added none.
    EXPECT_EQ(qor.log().size(), 2u);
    // Without an item a toggle sends nothing.
    target.log().clear();
    EXPECT_EQ(jmenuitem_process(toggle, nullptr, 0, nullptr), 0);
    EXPECT_TRUE(target.log().empty());

    // An ordinary command sends its message with the id of the item that was chosen. Once
    // inverted, it sends its inverse message with the same id.
    jmenu_process(shown_item->id, nullptr);
    EXPECT_EQ(target.log().back(), "test_showhide|" + std::to_string(shown_item->id));
    jmenu_command_invert(Y("test_showhide"), 1);
    jmenu_process(shown_item->id, nullptr);
    EXPECT_EQ(target.log().back(), "test_hide|" + std::to_string(shown_item->id));

    // An enumeration message makes this an enumerated command. Nothing is bound to "test_nobody",
    // so no target fills the menu and the entry below is added by hand.
    t_jcommand *listed = command("test_listed", "Listed", "test_run_target", 0, nullptr, nullptr, "fill", "test_nobody");
    t_jmenuitem *entry = nullptr;
    const t_atom_long id = jmenu_addenum2(m, listed, "Entry", &entry);
    ASSERT_NE(entry, nullptr);
    // The value travels as the last argument. An enumerated item sends its text, its id and its
    // value, here "test_listed|Entry|", the id, then "|7".
    entry->value = 7;
    jmenu_process(id, nullptr);
    EXPECT_EQ(target.log().back(), "test_listed|Entry|" + std::to_string(id) + "|7");

    // An id nobody owns, and the id of a freed item until it is handed out again.
    EXPECT_EQ(jmenu_process(987654, nullptr), -1);
    // The id is copied first because jmenu_clearcommands frees the item, after which shown_item
    // must not be read.
    const t_atom_long freed = shown_item->id;
    jmenu_clearcommands(m, plain);
    EXPECT_EQ(jmenu_process(freed, nullptr), -1);
    (void)quiet;
    jmenu_free(m);
}

// --- Command state ---------------------------------------------------------------------------

TEST(CommandState, InhibitIdsDuplicatesAttributesAndEnabling) {
    console heard;
    core_table_scope scope{&heard};
    t_jcommand *first = command("test_state", "State", "test_state_target");
    t_jmenu *m = menu("test_state_menu", {"test_state"});
    t_jmenuitem *item = jmenu_getitem(m, 0);

    // While updates are inhibited, setting a state fails with -1 and the state stays 0. The
    // inhibition is not tied to a menu or command, so it has to be lifted again before the test
    // goes on.
    jmenu_inhibitupdates(1);
    EXPECT_EQ(jmenu_command_setstate(Y("test_state"), 1), -1);
    jmenu_inhibitupdates(0);
    EXPECT_EQ(first->state, 0);
    EXPECT_EQ(jmenu_command_setstate(Y("test_state"), 1), 0);
    // Setting the command's state also puts the check mark on the platform item made from it.
    EXPECT_EQ(jm_getcheck(m->platform, item->position, nullptr), 1);
    EXPECT_EQ(jmenu_command_setstate(Y("test_no_such_command"), 1), -1);

    // An id already in use stays with its command.
    jmenu_command_setid(Y("test_state"), item->id + 100000);
    t_jcommand *other = command("test_state_other", "Other", "qor");
    jmenu_command_setid(Y("test_state_other"), item->id + 100000);
    EXPECT_EQ(other->id, 0);
    EXPECT_EQ(first->id, item->id + 100000);

    ASSERT_TRUE(log_caught_up());
    // The log may already hold this line, so the test compares the counts before and after instead
    // of expecting a fixed number.
    const int before = log_count("jcommand_new: duplicate command for test_state\n");
    t_jcommand *second = command("test_state", "State again", "test_state_target");
    ASSERT_TRUE(log_caught_up());
    EXPECT_EQ(log_count("jcommand_new: duplicate command for test_state\n"), before + 1);
    // The newer command takes over the name. Menus built from here on, such as test_update_menu,
    // get second and not first.
    EXPECT_EQ(jcommand_lookup(Y("test_state")), second);

    // A "number" attribute keeps the check mark on the item that reads as its value.
    t_dictionary *spec = dictionary_new();
    dictionary_appendsym(spec, Y("name"), Y("size"));
    dictionary_appendsym(spec, Y("type"), Y("number"));
    atom attr;
    atom_setobj(&attr, spec);
    t_jcommand *sized = jcommand_new(Y("test_size"), Y("Size"), Y("test_state_target"), nullptr, nullptr, nullptr,
                                     nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, 1, &attr);
    // The description is needed only while the command is created; the attribute goes on working
    // below after it is freed.
    object_free(spec);
    t_jmenu *sizes = menu("test_size_menu", {});
    // The texts stand at positions 1, 2 and 3. Setting size to 2 checks position 2, and setting it
    // to 5 moves the mark to position 3, because the value is matched against the text and not the
    // position.
    for (const char *t : {"1", "2", "5"}) jmenu_addenum(sizes, sized, t);
    object_attr_setlong(sized, Y("size"), 2);
    EXPECT_EQ(jm_getcheck(sizes->platform, 2, nullptr), 1);
    object_attr_setlong(sized, Y("size"), 5);
    EXPECT_EQ(jm_getcheck(sizes->platform, 2, nullptr), 0);
    EXPECT_EQ(jm_getcheck(sizes->platform, 3, nullptr), 1);
    EXPECT_EQ(object_attr_getlong(sized, Y("size")), 5);

    // Receivers decide; -1 keeps the flag; a modal window disables every item.
    bound_target target("test_state_target", 0);
    t_jmenu *updated = menu("test_update_menu", {"test_state"});
    t_jmenuitem *u = jmenu_getitem(updated, 0);
    // The update asks the command's target through "updatecommand". The answer 0 reaches both the
    // item's enabled flag and the platform item.
    jmenu_update(updated, nullptr);
    EXPECT_EQ(u->enabled, 0);
    EXPECT_EQ(jm_isenabled(updated->platform, u->position), 0);
    target.x->answer = 1;
    jmenu_update(updated, nullptr);
    EXPECT_EQ(jm_isenabled(updated->platform, u->position), 1);
    target.x->answer = -1;
    // Clears the flag by hand while the last real answer was 1, so a flag of 0 after the update
    // shows that -1 left it alone.
    jmenuitem_enable(u, 0);
    jmenu_update(updated, nullptr);
    EXPECT_EQ(u->enabled, 0);
    target.x->answer = 1;
    // The item's flag and the platform item part ways here: the flag still records the target's
    // answer of 1, while the platform item is shown disabled. The count is global and must return
    // to 0, followed by an update, before the item can be chosen again.
    jwind_setmodalwindowcount(1);
    jmenu_update(updated, nullptr);
    EXPECT_EQ(u->enabled, 1);
    EXPECT_EQ(jm_isenabled(updated->platform, u->position), 0);
    jwind_setmodalwindowcount(0);
    jmenu_update(updated, nullptr);
    EXPECT_EQ(jm_isenabled(updated->platform, u->position), 1);
    EXPECT_EQ(jmenu_command_enable(Y("test_no_such_command"), 1), -1);
    for (t_jmenu *x : {m, sizes, updated}) jmenu_free(x);
}

// --- Menus -----------------------------------------------------------------------------------

TEST(Menus, SeparatorsPositionsDefaultsAndChecks) {
    command("test_m_a", "Alpha", "qor");
    // Flag 0x10 makes the item appear with a check mark as soon as it is added to a menu.
    command("test_m_b", "Beta", "qor", 0x10);
    command("test_m_c", "Gamma", "qor");
    t_jmenu *m = menu("test_layout", {"-", "test_m_a", "-"});
    EXPECT_EQ(shown(m->platform), (std::vector<std::string>{"---", "Alpha", "---"}));
    // Separators take up positions too: item index 1 is the second entry and so has position 2.
    EXPECT_EQ(jmenu_getitem(m, 1)->position, 2);
    // The default is the first real command, not the separator before it, and adding Beta later
    // does not change it.
    EXPECT_EQ(m->defaultcommand, Y("test_m_a"));
    t_jmenuitem *b = jmenu_add(m, jcommand_lookup(Y("test_m_b")));
    EXPECT_EQ(m->defaultcommand, Y("test_m_a"));
    EXPECT_EQ(jm_getcheck(m->platform, b->position, nullptr), 1);

    t_jmenu *three = menu("test_three", {"test_m_a", "test_m_b", "test_m_c"});
    // Removing the middle item closes the gap: Gamma moves from position 3 to 2, both in its item
    // record and in the platform menu.
    jmenu_clearcommands(three, jcommand_lookup(Y("test_m_b")));
    ASSERT_EQ(jmenu_getitemcount(three), 2);
    EXPECT_EQ(jmenu_getitem(three, 0)->position, 1);
    EXPECT_EQ(jmenu_getitem(three, 1)->position, 2);
    EXPECT_EQ(shown(three->platform), (std::vector<std::string>{"Alpha", "Gamma"}));

    // An entry whose text begins with "-" shows as a separator.
    t_jcommand *listed = command("test_m_list", "List", "qor", 0, nullptr, nullptr, "fill", "test_nobody");
    jmenu_addenum(three, listed, "-");
    EXPECT_TRUE(jm_isseparator(three->platform, 3));
    jmenu_free(m);
    jmenu_free(three);
}

// --- The interface definition file ------------------------------------------------------------

class InterfaceFile : public folder_test {};

TEST_F(InterfaceFile, VariantsReferencesTargetsAndFailures) {
    console heard;
    core_table_scope scope{&heard};
    // Good entries are mixed with ones to be passed over: the bare 7 among the commands, the 3 in
    // a command list and the group without an id must not make the read fail. The order of the
    // menus matters as well: test_if_mac names test_if_sub before it is defined, test_if_parent
    // after.
    write("ui.json", R"({"interface": {
        "commands": [
            {"message": "test_if_a", "label": "A", "label_mac": "A mac"},
            {"message": "test_if_b", "label_mac": "B mac", "target": "owner", "shortcut": "shift F3"},
            {"message": "test_if_c", "label": "C", "shortcut": ","},
            7
        ],
        "menus": [
            {"id": "test_if_runtime", "label": "R", "commands": ["test_if_a"], "commands_runtime": ["test_if_b"]},
            {"id": "test_if_mac", "label": "M", "commands_mac": ["test_if_c", "-", 3, "test_if_sub"]},
            {"id": "test_if_sub", "label": "Sub", "commands": ["test_if_a"]},
            {"id": "test_if_parent", "label": "P", "commands": ["test_if_sub", "test_if_nothing"]}
        ],
        "commandgroups": [{"id": "test_if_group", "commands": ["test_if_a", "test_if_c"]}, {"commands": ["x"]}]
    }})");
    ASSERT_EQ(jmenu_interface_fromfile("ui.json", folder_), 0);
    t_jcommand *a = jcommand_lookup(Y("test_if_a")), *b = jcommand_lookup(Y("test_if_b"));
    ASSERT_TRUE(a && b);
    // A plain label wins over label_mac, which is used only when there is no plain one, as for
    // test_if_b.
    EXPECT_EQ(a->label, Y("A"));
    EXPECT_EQ(b->label, Y("B mac"));
    // A command that names no target gets "qor".
    EXPECT_EQ(a->target, Y("qor"));
    EXPECT_EQ(b->target, Y("owner"));
    EXPECT_EQ(b->shortcut.kind, 2);
    // A comma reads as the separator atom; as a shortcut it is the key.
    t_jcommand *c = jcommand_lookup(Y("test_if_c"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->shortcut.kind, 1);
    EXPECT_EQ(c->shortcut.key, ',');
    // The menu has both lists, and commands_runtime replaces commands instead of adding to it.
    EXPECT_EQ(shown(jmenu_lookup(Y("test_if_runtime"))->platform), (std::vector<std::string>{"B mac"}));
    // The 3 is skipped, and test_if_sub is dropped because menus are resolved in file order and it
    // does not exist yet. The same name resolves in test_if_parent, which comes later.
    EXPECT_EQ(shown(jmenu_lookup(Y("test_if_mac"))->platform), (std::vector<std::string>{"C", "---"}));
    EXPECT_TRUE(heard.heard("jmenu: test_if_sub: reference to undefined command or submenu"));
    EXPECT_TRUE(heard.heard("jmenu: test_if_nothing: reference to undefined command or submenu"));
    t_jmenu *parent = jmenu_lookup(Y("test_if_parent"));
    // The unknown name leaves no empty item behind, so only the submenu counts.
    ASSERT_EQ(jmenu_getitemcount(parent), 1);
    EXPECT_EQ(jmenu_getitem(parent, 0)->kind, JMENUITEM_SUBMENU);
    // The submenu is attached as the very platform menu of test_if_sub, not as a copy.
    EXPECT_EQ(jm_getsubmenu(parent->platform, 1), jmenu_lookup(Y("test_if_sub"))->platform);
    EXPECT_EQ(jcommandgroup_contains(Y("test_if_group"), Y("test_if_c")), 1);
    EXPECT_EQ(jcommandgroup_contains(Y("test_if_group"), Y("test_if_b")), 0);
    ASSERT_NE(jmenu_interface_getdictionary(), nullptr);

    // Reading again replaces every record and logs each command once more.
    ASSERT_TRUE(log_caught_up());
    const int before = log_count("jcommand_new: duplicate command for test_if_c\n");
    ASSERT_EQ(jmenu_interface_fromfile("ui.json", folder_), 0);
    ASSERT_TRUE(log_caught_up());
    EXPECT_EQ(log_count("jcommand_new: duplicate command for test_if_c\n"), before + 1);
    // After a second read the lookup returns a new record, so command pointers must be fetched
    // again and not kept across a read.
    EXPECT_NE(jcommand_lookup(Y("test_if_a")), a);

    // A missing or malformed file is an error. A readable file without an interface, be it a
    // picture or JSON with other contents, returns 0 like a successful read.
    EXPECT_EQ(jmenu_interface_fromfile("missing.json", folder_), -1);
    write("broken.json", R"({"interface": {"commands": [ )");
    EXPECT_NE(jmenu_interface_fromfile("broken.json", folder_), 0);
    // The length of 20 is given because the data contains zero bytes; without it the string would
    // end after the first 8.
    write("picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01", 20));
    EXPECT_EQ(jmenu_interface_fromfile("picture.png", folder_), 0);
    write("nointerface.json", R"({"other": {}})");
    EXPECT_EQ(jmenu_interface_fromfile("nointerface.json", folder_), 0);
}

TEST(ShippedInterface, IsReadAtStartUpWithThePlatformIdsOfTheApplicationMenu) {
    const std::pair<const char *, const char *> kFixed[] = {{"quit", "quit"}, {"about", "abou"}, {"preferences", "pref"}};
    for (const auto &[message, code] : kFixed) {
        t_jcommand *c = jcommand_lookup(Y(message));
        ASSERT_NE(c, nullptr) << message;
        // Packs the four letters into one number with the first letter in the highest byte: "quit"
        // becomes 0x71756974.
        const t_atom_long id = (t_atom_long(code[0]) << 24) | (code[1] << 16) | (code[2] << 8) | code[3];
        EXPECT_EQ(c->id, id) << message;
    }
    jmenu_startup();
    t_jm_bar *bar = sysmenu_getbar();
    EXPECT_EQ(jm_bar_isinstalled(bar), 1);
    ASSERT_NE(jm_bar_getappmenu(bar), nullptr);
    char title[512] = "";
    jm_gettitle(jm_bar_getappmenu(bar), title);
    EXPECT_STREQ(title, "<apple>");
    // Looked up on the object really bound to "qor", which must have its own methods for these
    // messages.
    for (const char *name : {"updatecommand", "updatemenu", "listwindows"})
        EXPECT_NE(zgetfn(static_cast<object *>(gensym("qor")->binding), Y(name)), nullptr) << name;
}

// The Format menu opens the font and colour panels: its items send their
// commands to the receiver, which answers them (and "hidefontpanel"); the
// format palette's item goes to the front window's view.
TEST(ShippedInterface, TheFormatMenuSendsThePanelCommandsToTheReceiver) {
    t_jmenu *format = jmenu_lookup(Y("formatmenu"));
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(shown(format->platform),
              (std::vector<std::string>{"Show Fonts", "Show Colors", "---", "Format Palette"}));
    t_jcommand *palette = jcommand_lookup(Y("formatpalette"));
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->target, Y("owner"));
    for (const char *name : {"showfontpanel", "hidefontpanel", "showcolorpanel"})
        EXPECT_NE(zgetfn(static_cast<object *>(gensym("qor")->binding), Y(name)), nullptr) << name;
    // Bound only now because the loop above has to inspect the real receiver. From here on the
    // panel commands are merely logged, so no panel opens during the test.
    bound_target qor("qor");
    for (const char *name : {"showfontpanel", "showcolorpanel"}) {
        t_jcommand *c = jcommand_lookup(Y(name));
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->target, Y("qor")) << name;
        // No menu item is involved, so the command's own id is passed in, and it comes back as the
        // message's argument.
        EXPECT_EQ(jmenu_command_process(c, c->id, nullptr), 0) << name;
        ASSERT_FALSE(qor.log().empty()) << name;
        EXPECT_EQ(qor.log().back(), std::string(name) + "|" + std::to_string(c->id));
    }
}

// Help > Open Reference is the receiver's command: its enabler asks the
// active window "reference_enable", which a patcher window answers for its
// view (enabled, and relabelled after the selected box), while the view's
// own command tables hold no "reference" and so answer it disabled.
struct reference_window {
    object ob;
    // Counts the calls of "reference_enable", which proves that the window was really asked.
    long asked;
};
// Answers 0, so an enabled result in the test cannot have come from this method.
long reference_window_updatecommand(reference_window *, symbol *, long *) { return 0; }
long reference_window_reference_enable(reference_window *x, t_jcommand *) {
    ++x->asked;
    return 1;
}

TEST(ShippedInterface, OpenReferenceIsEnabledByTheReceiverForTheActiveWindow) {
    static qorclass *k = [] {
        qorclass *c = class_new("test_reference_window", nullptr, nullptr, sizeof(reference_window), nullptr, 0);
        class_addmethod(c, as_method(reference_window_updatecommand), "updatecommand", ARG_DIRECT, 0);
        class_addmethod(c, as_method(reference_window_reference_enable), "reference_enable", ARG_DIRECT, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    t_jcommand *reference = jcommand_lookup(Y("reference"));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->target, Y("qor"));
    auto *receiver = static_cast<object *>(gensym("qor")->binding);
    ASSERT_NE(receiver, nullptr);
    auto *window = static_cast<reference_window *>(object_alloc(k));
    window->asked = 0;
    // The receiver looks for the window through this attribute, so it must be set before the
    // enable state is asked for.
    ASSERT_EQ(object_attr_setobj(receiver, Y("activewindow"), &window->ob), 0);
    // The menu bar asks with the window's view as the owner target.
    EXPECT_NE(jcommand_getenable(reference, &window->ob), 0);
    EXPECT_EQ(window->asked, 1);
    // Clearing the attribute tests the case without a window, in which the command stays enabled,
    // and also keeps the receiver from pointing at the window once it is freed below.
    object_attr_setobj(receiver, Y("activewindow"), nullptr);
    EXPECT_NE(jcommand_getenable(reference, &window->ob), 0) << "without an active window";
    object_free(&window->ob);
}

// --- Enumerated items ------------------------------------------------------------------------

class Enumerations : public folder_test {};

TEST_F(Enumerations, StandinsFoldersSymbolListsAndRebuilds) {
    // No object is bound to "test_en_nobody", so nothing can fill the menu, and it shows a single
    // "standin" item marked by bit 1 of enumerated.
    t_jcommand *unbound = command("test_en_unbound", "Unbound", "qor", 0, nullptr, nullptr, "fill", "test_en_nobody");
    t_jmenu *m = menu("test_en_menu", {"test_en_unbound"});
    EXPECT_EQ(shown(m->platform), (std::vector<std::string>{"standin"}));
    EXPECT_EQ(jmenu_getitem(m, 0)->enumerated & 1, 1);

    // Folders: hidden names never, "..." appended, suffixes stripped, empty subfolders left out.
    write("alpha.tzdv", "{}");
    write(".hidden.tzdv", "{}");
    write("notes.txt", "x");
    std::filesystem::create_directories(path("empty"));
    std::filesystem::create_directories(path("inner"));
    std::filesystem::create_directories(path(".secret"));
    write("empty/other.txt", "x");
    write("inner/beta.tzdv", "{}");
    write(".secret/gamma.tzdv", "{}");
    t_jmenu *files = menu("test_en_files", {});
    t_hashtab *table = hashtab_new(0);
    // 0x4 is what appends the "...": the symbolic link test below passes only 0x1 | 0x2 and gets
    // "alpha". notes.txt is filtered out, and the folder "empty" disappears because its only file
    // is filtered out too.
    jmenu_enumerate_path(files, unbound, folder_, 0x1 | 0x2 | 0x4, nullptr, 0x08, table, nullptr);
    EXPECT_EQ(shown(files->platform), (std::vector<std::string>{"alpha...", "inner"}));
    t_jm *inner = jm_getsubmenu(files->platform, 2);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(shown(inner), (std::vector<std::string>{"beta..."}));
    char name[QOR_FILENAME_CHARS] = "";
    t_path where = 0;
    t_fourcc type = 0;
    // The table leads from an item's id back to its file. It gives the full name, "alpha.tzdv",
    // although the menu shows "alpha...", along with the folder it lies in.
    ASSERT_EQ(jmenu_enumerate_getfile(table, jmenu_getitem(files, 0)->id, &type, name, &where, nullptr), 0);
    EXPECT_STREQ(name, "alpha.tzdv");
    EXPECT_EQ(where, folder_);
    EXPECT_EQ(jmenu_enumerate_getfilebyname(table, Y("alpha.tzdv"), &type, name, &where, nullptr), 0);
    EXPECT_EQ(jmenu_enumerate_getfilebyname(table, Y("nothing"), &type, name, &where, nullptr), -1);
    EXPECT_NE(jmenu_enumerate_getfile(table, 999999, &type, name, &where, nullptr), 0);
    object_free(table);

    // Symbol lists: "-" is a separator with id 0.
    t_jmenu *symbols = menu("test_en_symbols", {});
    symbol *list[] = {Y("a"), Y("-"), Y("b")};
    // Filled with -1 so that the 0 expected for the separator must have been written by the call.
    t_atom_long ids[3] = {-1, -1, -1};
    jmenu_enumerate_symbolarray(symbols, unbound, 3, list, ids);
    EXPECT_EQ(shown(symbols->platform), (std::vector<std::string>{"a", "---", "b"}));
    EXPECT_EQ(ids[0], jmenu_getitem(symbols, 0)->id);
    EXPECT_EQ(ids[1], 0);
    EXPECT_EQ(ids[2], jmenu_getitem(symbols, 2)->id);

    // A rebuild for a target binds "owner" to it meanwhile.
    bound_target owner_before("owner");
    bound_target window_owner("test_en_window_owner");
    t_jcommand *owned = command("test_en_owned", "Owned", "owner", 0, nullptr, nullptr, "fillme", "owner");
    t_jmenu *om = menu("test_en_owned_menu", {"test_en_owned"});
    // Building the menu already asks the current "owner" to fill it once, so this count is 1
    // before any rebuild.
    EXPECT_EQ(owner_before.log().size(), 1u);
    jmenu_command_invalidate(Y("test_en_owned"), om, &window_owner.x->ob);
    // The rebuild went to the window's target, and afterwards "owner" is bound to the earlier
    // object again.
    EXPECT_EQ(window_owner.log().size(), 1u);
    EXPECT_EQ(gensym("owner")->binding, owner_before.x);
    (void)owned;
    for (t_jmenu *x : {m, files, symbols, om}) jmenu_free(x);
}


// A folder reached again through a symbolic link inside it (a user's
// snippets or templates folder may hold one) is not listed again below
// itself: the walk of two such links would otherwise go 2^32 folders deep.
TEST_F(Enumerations, AFolderLinkedInsideItselfIsNotWalkedAgain) {
    t_jcommand *cmd = command("test_en_loops", "Loops", "qor", 0, nullptr, nullptr, "fill", "test_en_nobody");
    std::filesystem::create_directories(path("tree/inner"));
    write("tree/alpha.tzdv", "{}");
    write("tree/inner/beta.tzdv", "{}");
    // A relative link is resolved from the folder that holds it, so ".." inside tree/inner leads
    // back to tree.
    std::filesystem::create_directory_symlink("..", path("tree/inner/up"));
    t_path tree = 0;
    char leaf[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(path("tree").c_str(), &tree, leaf), 0);
    t_jmenu *files = menu("test_en_loop_files", {});
    // No table is passed this time; the lookup from item to file is optional.
    jmenu_enumerate_path(files, cmd, tree, 0x1 | 0x2, nullptr, 0x08, nullptr, nullptr);
    ASSERT_EQ(shown(files->platform), (std::vector<std::string>{"alpha", "inner"}));
    t_jm *inner = jm_getsubmenu(files->platform, 2);
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(shown(inner), (std::vector<std::string>{"beta"}));

    // Two links: each level would double the walk.
    std::filesystem::create_directory_symlink(".", path("tree/self"));
    std::filesystem::create_directory_symlink("..", path("tree/inner/up2"));
    // The same menu is filled again. The result has two entries, not four, so a new enumeration
    // replaces the earlier items.
    jmenu_enumerate_path(files, cmd, tree, 0x1 | 0x2, nullptr, 0x08, nullptr, nullptr);
    EXPECT_EQ(shown(files->platform), (std::vector<std::string>{"alpha", "inner"}));
    jmenu_free(files);
}
namespace {
struct requester {
    object ob;
    object *window;
};
// The only method of the class, and so the popup's only way to reach the requester's window.
object *requester_getwind(requester *x) { return x->window; }
qorclass *requester_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_menu_requester", nullptr, nullptr, sizeof(requester), nullptr, 0);
        class_addmethod(k, as_method(requester_getwind), "getwind", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}
// Popup handlers take the place of the user. They get the platform menu and return the command id
// of the chosen item, or 0 when the menu is dismissed.
long choose_last(t_jm *m, long) { return jm_getcmdid(m, jm_itemcount(m)); }
long choose_second(t_jm *m, long) { return jm_getcmdid(m, 2); }
// The handler is a plain function without user data, so what it saw is passed to the test through
// this global.
std::vector<std::string> g_popup_shown;
long dismiss(t_jm *m, long) {
    g_popup_shown = shown(m);
    // Positions start at 1 and vector indexes at 0, hence i - 1.
    for (long i = 1; i <= jm_itemcount(m); ++i) g_popup_shown[static_cast<size_t>(i - 1)] += jm_isenabled(m, i) ? "" : " (off)";
    return 0;
}
}  // namespace

TEST(ProxyPopup, ShowsTheSymbolsAndKeepsAnyCommandOfTheSameName) {
    auto *r = static_cast<requester *>(object_alloc(requester_class()));
    // A leading "(" disables the entry and is not shown: "(second" appears as "second" and cannot
    // be chosen.
    symbol *words[] = {Y("first"), Y("(second"), Y("-"), Y("last")};
    EXPECT_EQ(jmenu_proxy_popup(4, words, &r->ob, 0, 0), -1);  // no window
    bound_target window("test_proxy_window");
    r->window = &window.x->ob;
    // Takes the name "invoke" beforehand, so that the last lookup can show that running popups did
    // not displace it.
    t_jcommand *mine = command("invoke", "Mine", "qor");
    jm_setpopuphandler(dismiss);
    EXPECT_EQ(jmenu_proxy_popup(4, words, &r->ob, 10, 10), -1);
    EXPECT_EQ(g_popup_shown, (std::vector<std::string>{"first", "second (off)", "---", "last"}));
    jm_setpopuphandler(choose_last);
    // The result is the index in the words array, counted from 0 and including the separator:
    // "last" is 3.
    EXPECT_EQ(jmenu_proxy_popup(4, words, &r->ob, 10, 10), 3);
    jm_setpopuphandler(choose_second);
    // The handler does return the id of the second item, but that item is disabled, so the result
    // is -1 as for a dismissed menu.
    EXPECT_EQ(jmenu_proxy_popup(4, words, &r->ob, 10, 10), -1);
    // The handler is global, so it is reset before later tests open a popup.
    jm_setpopuphandler(nullptr);
    EXPECT_EQ(jcommand_lookup(Y("invoke")), mine);
    object_free(r);
}
