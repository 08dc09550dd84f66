// The Parameters window of a patcher's hub: its table's columns and saved
// layout, the cells' texts, values, menus and enabling, edits as undoable
// steps, the rows in step with the hub, the search, the commands on the
// owner, the title built from any patcher name, and the layout file's checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dataview_recorder.h"
#include "displaced_class.h"
#include "editor/parameters/hub/param_banks.h"
#include "folder_fixture.h"
#include "editor/parameters/window/param_window.h"
#include "editor/parameters/window/table_window.h"
#include "param_hub_support.h"
#include "probe_objects.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_controller.h"
#include "qor/qor_dataview.h"

using namespace hubtest;
using namespace qor::parameters;

namespace {

// Symbols with equal text are one and the same pointer, so tests may compare symbols directly, as
// the font test does.
symbol *S(const char *s) { return gensym(s); }
using strings = std::vector<std::string>;

// The function-local static is built on the first call and shared afterwards, so the settings
// folder the window asks for and the path the tests check come from one string.
const std::string &settings_root() {
    static const std::string root = qor::test::scratch_folder("param-window-settings");
    return root;
}
// This must name the same file that the window writes through param_window_settings_folder below:
// both start from settings_root() and the name is the window's own constant.
std::string settings_file() { return settings_root() + "/" + kLayoutFileName; }

}  // namespace

// The window's settings folder is a scratch folder of the test's own.
t_path qor::parameters::param_window_settings_folder(bool) {
    // The call splits a full path into a path id and a file name. The id alone is returned, and a
    // failed lookup gives 0 instead of a half-filled id.
    char name[QOR_PATH_CHARS];
    t_path path = 0;
    return path_frompathname(settings_root().c_str(), &path, name) == 0 ? path : 0;
}

namespace {

// An owner whose value is a stored dictionary, as "pattrstorage" keeps its slots.
struct t_storage {
    object ob;
    // Null stands for an owner without slots. A test that swaps the dictionary frees the old one
    // itself; storage_free releases whatever is still held when the owner goes.
    t_dictionary *stored;
};

void *storage_new(symbol *s, long, atom *) {
    // The class is looked up under the name the object is being made by, in the "box" namespace.
    // Without such a class the function returns null and allocates nothing.
    qorclass *c = class_findbyname(S("box"), s, nullptr);
    auto *x = c ? static_cast<t_storage *>(object_alloc(c)) : nullptr;
    // Cleared at once, so that an owner freed before any test stores a dictionary has nothing to
    // release.
    if (x) x->stored = nullptr;
    return x;
}
void storage_free(t_storage *x) {
    if (x->stored) object_free(x->stored);
}
// Answers with one atom that holds the stored dictionary's own pointer, not a copy, so the caller
// must not free it. The pointer is passed on even when it is null, which is the case the cell
// shows as "empty".
long storage_getvalueof(t_storage *x, long *ac, atom **av) {
    char alloc = 0;
    atom_alloc(ac, av, &alloc);
    atom_setobj(*av, reinterpret_cast<object *>(x->stored));
    *ac = 1;
    return 0;
}
// Accepts any value and keeps nothing, so the stored dictionary changes through the test alone.
long storage_setvalueof(t_storage *, long, atom *) { return 0; }

void storage_class() {
    // The same name is registered in "box" a few lines down, so the place is cleared before the
    // new class is made.
    qor::test::displace_class("box", "pattrstorage");
    qorclass *c = class_new("pattrstorage", qor::kernel::as_method(storage_new), qor::kernel::as_method(storage_free),
                            sizeof(t_storage), nullptr, ARG_ATOMS, 0);
    // ARG_DIRECT makes the kernel pass the count and atom pointers straight through, which is the
    // signature storage_getvalueof is written for.
    class_addmethod(c, qor::kernel::as_method(storage_getvalueof), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(storage_setvalueof), "setvalueof", ARG_DIRECT, 0);
    class_register(S("box"), c);
}

// Builds the nesting a storage owner's value has: "pattrstorage" holds "slots", which holds one
// entry per slot. slots(3) gives the keys "1", "2" and "3". The two inner dictionaries belong to
// the outer one once appended, so the caller frees just the returned one.
t_dictionary *slots(int n) {
    t_dictionary *d = dictionary_new();
    t_dictionary *storage = dictionary_new();
    t_dictionary *s = dictionary_new();
    for (int i = 1; i <= n; ++i) dictionary_appendlong(s, S(std::to_string(i).c_str()), i);
    dictionary_appenddictionary(storage, S("slots"), reinterpret_cast<object *>(s));
    dictionary_appenddictionary(d, S("pattrstorage"), reinterpret_cast<object *>(storage));
    return d;
}

// Each test gets a fresh patcher with a float, an int and an enum parameter, and the hub that
// lists them. The window is not opened in SetUp: tests that need a name, a flag or a class in
// place beforehand set it first and then call open().
class ParamWindow : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, but TearDown still runs, which is why
    // TearDown checks its pointers.
    void SetUp() override {
        qor::test::install_patcher_standins();
        owner_class();
        // Both traces of an earlier window go: the file on disk and the layout the code remembers
        // in memory. With either left, a column hidden by one test would stay hidden in the next.
        std::filesystem::remove(settings_file());
        param_hub_window_forget_layout();
        patcher = qor::test::make_patcher();
        object_attr_setsym(patcher, S("name"), S("synth"));
        cutoff = add_parameter(patcher, {"Cutoff", type_float, 1});
        // The third field is the order and the last two are the range here, so Gain's order is 2
        // and its range cell reads "0 10".
        gain = add_parameter(patcher, {"Gain", type_int, 2, 0, 0, 10});
        mode = add_parameter(patcher, {"Mode", type_enum, 3, 0, 0, 1, {"up", "down"}});
        hub = hub_of(patcher);
        ASSERT_NE(hub, nullptr);
    }
    void TearDown() override {
        // The dataview lives with the window, so its pointer is used only while the hub still has
        // one. Tests that close the window themselves detach the view first. Detaching must come
        // before the patcher is freed, as the view is a member of this fixture.
        if (dv && hub && hub->parameters_window) qor::editor::dataview::jdataview_detachview(dv, &view);
        if (patcher) object_free(patcher);
        qor::test::close_orphan_views();
        // Runs what is still queued, so that no deferred work of this test is carried into the
        // next.
        sched_dequeue();
    }

    // Opens the window through the hub and refreshes the pointers to its parts. It can be called
    // again after the window's patcher was freed, since nothing is kept from the first round. It
    // returns void because the ASSERT macros need that.
    void open() {
        ASSERT_EQ(param_hub_show_window(hub), 0);
        window = reinterpret_cast<t_param_hub_window *>(hub->parameters_window);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->table, nullptr);
        table = window->table;
        dv = table->dv;
        ASSERT_NE(dv, nullptr);
        // Attached last, so the recorder hears the messages sent after the table was first filled
        // by the opening.
        qor::editor::dataview::jdataview_attachview(dv, &view);
    }

    // A row of the table is identified by this companion object and not by the owner, so the cell
    // helpers below convert before they call.
    static t_param_object *param(object *owner) { return companion(owner); }

    // Calls a table method by its name, the way the dataview does for its cells. Nothing checks
    // the arguments against the method's signature, so each call must pass the exact types: that
    // is the reason for the void pointer casts and for literals such as 512L.
    template <typename R, typename... A>
    R client(const char *msg, A... args) {
        method m = zgetfn(&table->box.b_ob, S(msg));
        return qor::kernel::fn_cast<R (*)(void *, A...)>(m)(table, args...);
    }

    std::string text(const char *col, object *owner) {
        // Zeroed first, so a method that writes nothing reads as an empty text and not as leftover
        // bytes.
        char buf[512] = {};
        client<void>("getcelltext", S(col), static_cast<void *>(param(owner)), buf, 512L);
        return buf;
    }
    bool editable(const char *col, object *owner) { return editable(col, param(owner)); }
    // Takes the parameter itself, for a row whose owner is already gone and can no longer be asked
    // for its companion.
    bool editable(const char *col, t_param_object *p) {
        return client<long>("getcelleditable", S(col), static_cast<void *>(p)) != 0;
    }
    // Gives a cell's value as one line of text. The count goes in as the room in the array and
    // comes back as the number of atoms filled, so an enum range of the items 0 and 1 reads "0 1".
    // Floats go through std::to_string and so carry six decimals.
    std::string value(const char *col, object *owner) {
        long n = 8;
        atom a[8];
        client<void>("getcellvalue", S(col), static_cast<void *>(param(owner)), &n, a);
        std::string out;
        for (long i = 0; i < n; ++i) {
            if (i) out += ' ';
            if (a[i].type == ATOM_SYM) out += atom_getsym(a + i)->name;
            else if (a[i].type == ATOM_LONG) out += std::to_string(atom_getlong(a + i));
            else out += std::to_string(atom_getfloat(a + i));
        }
        return out;
    }
    // Edits a cell through the column's own setter, whose name is the column's without its prefix:
    // "parameter_type" calls "type_setvalue", while a name without the prefix, such as "tool", is
    // kept whole. The vector is taken by value because the method wants a pointer to atoms it may
    // write to.
    void set(const char *col, object *owner, std::vector<atom> a) {
        const std::string stem = std::string(col).substr(std::string(col).rfind("parameter_") == 0 ? 10 : 0);
        client<void>((stem + "_setvalue").c_str(), S(col), static_cast<void *>(param(owner)),
                     static_cast<long>(a.size()), a.data());
    }
    // Returns the menu's item texts and, when asked, a string with one digit per item in the same
    // order: "10001" means that just the first and the last of five items can be picked.
    strings menu(const char *col, object *owner, std::string *enabled = nullptr) {
        long n = 32;
        atom items[32];
        // The method allocates this array of flags and the caller frees it. It may stay null, and
        // then the digit string comes back empty.
        char *on = nullptr;
        long ticked = -1;
        client<void>("getcellmenu", S(col), static_cast<void *>(param(owner)), &n, items, &on, &ticked);
        strings out;
        for (long i = 0; i < n; ++i) out.emplace_back(atom_getsym(items + i)->name);
        if (enabled) {
            enabled->clear();
            for (long i = 0; i < n && on; ++i) *enabled += on[i] ? '1' : '0';
        }
        if (on) sysmem_freeptr(on);
        return out;
    }
    // Gives the long names of the first section's rows in the order of the table. The array of row
    // pointers is the caller's to free, while the parameters it points to stay the hub's.
    strings rows() {
        t_atom_long n = 0;
        strings out;
        void **all = jdataview_section_getallrows(dv, jdataview_getnthsection(dv, 0), &n);
        for (t_atom_long i = 0; i < n; ++i) out.emplace_back(static_cast<t_param_object *>(all[i])->longname->name);
        if (all) sysmem_freeptr(all);
        return out;
    }

    object *patcher = nullptr;
    // These are the owners of the parameters, freed together with the patcher. They are not the
    // boxes: a test that needs the box looks it up.
    object *cutoff = nullptr, *gain = nullptr, *mode = nullptr;
    t_param_hub *hub = nullptr;
    // The three pointers below are null until open() and are stale once the window's patcher is
    // freed, until open() is called again.
    t_param_hub_window *window = nullptr;
    t_param_hub_windata *table = nullptr;
    t_jdataview *dv = nullptr;
    // Records the messages of the dataview by name in its "heard" list, which tests clear just
    // before the step they watch.
    qor::test::dv::recording_view view;
};

// The three makers L, F and Y differ in the type of the atom, not just its value: F(2) stays a
// float atom, so the number a setter receives has the type that the test chose.
atom L(long v) {
    atom a;
    atom_setlong(&a, v);
    return a;
}
atom F(double v) {
    atom a;
    atom_setfloat(&a, v);
    return a;
}
atom Y(const char *s) {
    atom a;
    atom_setsym(&a, S(s));
    return a;
}

TEST_F(ParamWindow, TableHasItsColumnsInOrderAndOneRowPerParameter) {
    open();
    ASSERT_EQ(jdataview_getnumcolumns(dv), 23);
    // The window's own list is the reference for the order, so a column added to the window also
    // needs the count of 23 raised here.
    const auto &names = param_window_column_names();
    strings hidden;
    for (t_atom_long i = 0; i < 23; ++i) {
        t_jcolumn *c = jdataview_getnthcolumn(dv, i);
        EXPECT_EQ(std::string(jcolumn_getname(c)->name), names[static_cast<size_t>(i)]);
        // Skips the ten characters of "parameter_", so "parameter_units" is listed as "units".
        // "tool", the column without the prefix, is visible and must stay so for this cut to be
        // right.
        if (!jcolumn_getvisible(c)) hidden.emplace_back(jcolumn_getname(c)->name + 10);
    }
    EXPECT_EQ(hidden, (strings{"linknames", "scriptname", "modmode", "modrange", "units", "exponent", "steps",
                               "speedlim", "defer", "annotation_name", "info", "tarvval"}));
    EXPECT_EQ(rows(), (strings{"Cutoff", "Gain", "Mode"}));
    // Rows follow the hub: a new parameter comes; one whose box is deleted
    // stays as a placeholder, its row disabled.
    object *extra = add_parameter(patcher, {"Extra", type_float, 4});
    EXPECT_EQ(rows(), (strings{"Cutoff", "Gain", "Mode", "Extra"}));
    // Fetched while the owner still exists, because the checks after the deletion have just this
    // pointer to go by.
    t_param_object *p = param(extra);
    object *extra_box = nullptr;
    // The "#B" entry of the owner's obex is its box. Deleting the box, not the owner, is what a
    // user does in a patcher.
    ASSERT_EQ(object_obex_lookup(extra, S("#B"), &extra_box), 0);
    view.heard.clear();
    object_free(extra_box);
    EXPECT_EQ(rows(), (strings{"Cutoff", "Gain", "Mode", "Extra"}));
    EXPECT_NE(p->bogus, 0);
    // The row is not taken out and put back: the table announces a change in whether the row is
    // enabled, and the row's place stays.
    EXPECT_NE(std::find(view.heard.begin(), view.heard.end(), "rowenabled"), view.heard.end());
    EXPECT_FALSE(editable("parameter_range", p));
}

// The windows' tab bars take the interface font's whole name, which holds a
// blank ("Lato Regular"), not its first word.
TEST_F(ParamWindow, TabsTakeTheInterfaceFontsWholeName) {
    // The test needs a registered tab class to make a tab box; where there is none it is skipped
    // and not failed.
    if (!class_findbyname(S("box"), S("tab"), nullptr)) GTEST_SKIP() << "no tab box class";
    symbol *font = interface_preferences_getsystemfontname();
    ASSERT_NE(font, nullptr);
    object *tab = qor::parameters::table_window_tabs(patcher, 300, "One Two", "tabs", "the tabs");
    ASSERT_NE(tab, nullptr);
    // Compares symbol pointers, so a font name cut at the blank, "Lato" instead of "Lato Regular",
    // would fail.
    EXPECT_EQ(object_attr_getsym(tab, S("fontname")), font);
}

TEST_F(ParamWindow, ValueChangesRedrawValueColumnsWithoutRebuildingRows) {
    open();
    view.heard.clear();
    // The hub's news is sent by hand, so no value really changes and whatever the view hears comes
    // from the notification alone.
    object_notify(hub, S("param_valuechanged"), nullptr);
    // The window answers from the queue, so the checks would see nothing without running it first.
    sched_dequeue();
    // Any of these four would mean that rows were thrown away and made again, which a mere change
    // of value must not cause.
    for (const char *rebuilt : {"numrowschanged", "clear", "rowsadded", "rowsdeleted"})
        EXPECT_EQ(std::find(view.heard.begin(), view.heard.end(), rebuilt), view.heard.end()) << rebuilt;
    EXPECT_FALSE(view.heard.empty()) << "the value columns are redrawn";
    EXPECT_EQ(rows(), (strings{"Cutoff", "Gain", "Mode"}));
}

TEST_F(ParamWindow, CellTextsFollowTypeMenusAndPrecision) {
    open();
    // Six decimals in full, so that the short form "0.12" and the long form "0.123456" are both
    // exact and differ.
    double v = 0.123456;
    // The range is set before the value, so the value lies inside it when it arrives.
    object_attr_setvalueof(param(cutoff), S("parameter_range"), 2, std::vector<atom>{F(0), F(1)}.data());
    object_attr_setfloat(cutoff, S("valueof"), v);
    atom val = F(v);
    object_attr_setvalueof(param(cutoff), S("parameter_qorval"), 1, &val);
    struct row {
        const char *col;
        object **owner;
        const char *shown;
    } cases[] = {{"parameter_type", &cutoff, "Float"},     {"parameter_type", &mode, "Enum"},
                 {"parameter_longname", &gain, "Gain"},    {"parameter_invisible", &gain, "Automated and Stored"},
                 {"parameter_range", &gain, "0 10"},      {"parameter_order", &mode, "3"},
                 {"tool", &cutoff, ""}};
    for (const auto &c : cases) EXPECT_EQ(text(c.col, *c.owner), c.shown) << c.col;
    // The attribute holds a number and the cell shows that style's menu text.
    object_attr_setlong(param(gain), S("parameter_unitstyle"), unit_decibel);
    EXPECT_EQ(text("parameter_unitstyle", gain), "Loudness (dB)");
    // The value with two decimals, then with six.
    EXPECT_EQ(text("parameter_qorval", cutoff), "0.12");
    // Set directly in the table, which shows that the texts are made from this flag at each call.
    // The command that toggles it has its own test.
    table->floatprecision = 1;
    EXPECT_EQ(text("parameter_qorval", cutoff), "0.123456");
    // Menu columns give their text as the value; a numeric column with nothing gives 0.
    EXPECT_EQ(value("parameter_type", mode), "Enum");
}

TEST_F(ParamWindow, BlobOfAStorageOwnerCountsItsSlots) {
    // The class has to be registered before the box is made, since the box looks its object up by
    // name.
    storage_class();
    t_jbox *box = qor::test::make_newobj(patcher, "pattrstorage");
    ASSERT_NE(box, nullptr);
    object *owner = jbox_get_object(&box->b_ob);
    auto *store = reinterpret_cast<t_storage *>(owner);
    store->stored = slots(3);
    // Enabling is what gives the owner its companion parameter, which the next line reads.
    object_attr_setlong(owner, S("parameter_enable"), 1);
    t_param_object *p = companion(owner);
    ASSERT_NE(p, nullptr);
    object_attr_setlong(p, S("parameter_type"), type_blob);
    object_attr_setsym(p, S("parameter_longname"), S("Store"));
    // Registered after the type and the name are set, so the hub's list takes the parameter in as
    // a blob named "Store".
    param_hub_register_parameter(p);
    open();
    EXPECT_EQ(text("parameter_qorval", owner), "3 entries");
    EXPECT_EQ(value("parameter_qorval", owner), "3 entries");
    EXPECT_EQ(text("parameter_type", owner), "Blob");
    EXPECT_EQ(text("parameter_range", owner), "") << "a blob shows no range";
    // The owner does not free a dictionary that is replaced, so the test does. Nothing may ask for
    // the cell between the free and the new assignment.
    object_free(store->stored);
    store->stored = slots(1);
    // One slot checks the singular: "1 entry", not "1 entries".
    EXPECT_EQ(text("parameter_qorval", owner), "1 entry");
    object_free(store->stored);
    // Left null, which is both the case tested next and the reason that storage_free has nothing
    // to release at the end.
    store->stored = nullptr;
    EXPECT_EQ(text("parameter_qorval", owner), "empty");
}

TEST_F(ParamWindow, MenusEnableWhatTheParameterAllows) {
    open();
    std::string on;
    // The digits below follow the menu's order: Float, Int, Enum, Blob, File. With 3 just the
    // fourth can be picked, with 1 the first three, and with 0 there is no menu at all.
    object_attr_setlong(param(cutoff), S("parameter_type_enable"), 3);
    EXPECT_EQ(menu("parameter_type", cutoff, &on), (strings{"Float", "Int", "Enum", "Blob", "File"}));
    EXPECT_EQ(on, "00010") << "Int is refused, Blob is offered";
    object_attr_setlong(param(cutoff), S("parameter_type_enable"), 1);
    menu("parameter_type", cutoff, &on);
    EXPECT_EQ(on, "11100");
    object_attr_setlong(param(cutoff), S("parameter_type_enable"), 0);
    EXPECT_TRUE(menu("parameter_type", cutoff).empty());
    // Five modes are offered to both kinds of parameter; the int one has the three in the middle
    // switched off, the float one has none.
    menu("parameter_modmode", gain, &on);
    EXPECT_EQ(on, "10001") << "an int parameter: None and Absolute";
    menu("parameter_modmode", cutoff, &on);
    EXPECT_EQ(on, "11111");
    menu("parameter_invisible", cutoff, &on);
    EXPECT_EQ(on, "111");
    EXPECT_EQ(menu("tool", cutoff, &on),
              (strings{"Reveal in Patcher", "-", "Set to Initial Value", "Update Initial Value"}));
    // Read in order: Reveal is on, the dash is a separator and so off, setting to an initial value
    // is off because none is stored, and updating it is on.
    EXPECT_EQ(on, "1001") << "no initial value to set";
}

TEST_F(ParamWindow, EachEditIsOneUndoableStep) {
    open();
    // The patcher's controller keeps the undo history, so the window's edits are undone together
    // with those made in the patcher.
    object *c = jpatcher_get_controller(patcher);
    ASSERT_NE(c, nullptr);
    // Each entry gives the column, the atoms typed in and the text afterwards. The odd cases are
    // the unknown style, which falls back to "Native (Type)", the order 7.8, which loses its
    // fraction and becomes 7, and whole floats, which show a trailing point as in "-1. 2.".
    struct edit {
        const char *col;
        std::vector<atom> given;
        const char *after;
    } edits[] = {{"parameter_shortname", {Y("Cut")}, "Cut"},
                 {"parameter_unitstyle", {Y("Pan")}, "Pan"},
                 {"parameter_unitstyle", {Y("no such style")}, "Native (Type)"},
                 {"parameter_invisible", {Y("Hidden")}, "Hidden"},
                 {"parameter_order", {F(7.8)}, "7"},
                 {"parameter_range", {F(-1), F(2)}, "-1. 2."}};
    for (auto &e : edits) {
        // Each round ends with an undo, so every edit starts from the parameter as SetUp made it,
        // and the entries do not depend on their order.
        const std::string before = text(e.col, cutoff);
        // A word is taken as a word: nothing is said of it as a number.
        EXPECT_EQ(qor::test::posts_of([&] { set(e.col, cutoff, e.given); }), "") << e.col;
        EXPECT_EQ(text(e.col, cutoff), e.after) << e.col;
        // The name on top of the history shows that the edit itself made the step; the single undo
        // that follows then has to bring the old text back entirely.
        EXPECT_STREQ(jpatchercontroller_topundoname(c), "Change Parameter") << e.col;
        ASSERT_EQ(jpatchercontroller_undo(c), 0) << e.col;
        EXPECT_EQ(text(e.col, cutoff), before) << e.col << " undone";
    }
}

// Every cell's text of a parameter, column by column.
std::string all_texts(const std::function<std::string(const char *)> &text_of) {
    std::string out;
    // The column's name goes in with its text, as in "parameter_type=Float; ", so a failed
    // comparison shows which column differs.
    for (const char *col : param_window_column_names()) out += std::string(col) + "=" + text_of(col) + "; ";
    return out;
}

// A new type brings its own enum list, unit style, visibility and a value in
// the new range: undone, the parameter is as it was in every column, and
// redone as the change left it.
TEST_F(ParamWindow, UndoingATypeChangeGivesBackWhatTheTypeBrought) {
    open();
    object *c = jpatcher_get_controller(patcher);
    // A style and a value other than the starting ones, so that an undo which merely restored
    // defaults would be noticed.
    object_attr_setlong(param(cutoff), S("parameter_unitstyle"), 3);
    object_attr_setfloat(cutoff, S("valueof"), 0.25);
    struct change {
        object *owner;
        const char *type;
    } changes[] = {{cutoff, "Enum"}, {gain, "Blob"}, {mode, "Float"}};
    for (const change &ch : changes) {
        SCOPED_TRACE(ch.type);
        // The columns, and the enum list no column shows for a number.
        auto texts = [&] {
            // With a count of 0 and a null pointer the attribute call allocates the atoms itself,
            // so they are freed here. The number of items is all that is kept.
            long n = 0;
            atom *items = nullptr;
            object_attr_getvalueof(param(ch.owner), S("parameter_enum"), &n, &items);
            if (items) sysmem_freeptr(items);
            return all_texts([&](const char *col) { return text(col, ch.owner); }) + "enum items " + std::to_string(n);
        };
        const std::string before = texts();
        set("parameter_type", ch.owner, {Y(ch.type)});
        const std::string after = texts();
        // Without this guard a type change that did nothing would pass, since undo and redo would
        // then both compare equal texts.
        ASSERT_NE(after, before);
        ASSERT_EQ(jpatchercontroller_undo(c), 0);
        EXPECT_EQ(texts(), before) << "undone";
        // The change stays redone at the end of the round. The next round works on another
        // parameter, so it is not disturbed.
        ASSERT_EQ(jpatchercontroller_redo(c), 0);
        EXPECT_EQ(texts(), after) << "redone";
    }
}

// A parameter's value in its three forms, to the last bit: the linear value,
// the owner's own (real) value and the normalized one.
std::string exact_value(object *owner) {
    double normalized = 0;
    // The normalized form is asked of the owner, the linear one of its companion, and the real one
    // is read straight from the owner's field, so an undo that restores just one of the places is
    // caught.
    object_parameter_value_get(owner, 0, 0, &normalized);
    // Room to spare: a double at 17 digits takes at most 24 characters, so three of them and the
    // 25 characters of labels need 98 bytes with the closing zero.
    char text[160];
    // Seventeen significant digits identify a double exactly, so equal texts mean equal values
    // down to the last bit.
    std::snprintf(text, sizeof text, "linear %.17g real %.17g normalized %.17g",
                  object_attr_getfloat(companion(owner), S("parameter_tarvval")), reinterpret_cast<t_owner *>(owner)->value,
                  normalized);
    return text;
}

// A float far above the two items an enum starts with: the new type brings
// the value into them, on the owner too, and undoing gives the float back.
TEST_F(ParamWindow, AFloatTurnedEnumTakesAValueAmongItsItems) {
    open();
    object *c = jpatcher_get_controller(patcher);
    // The same steps run with a straight and with a curved mapping, because an exponent other than
    // 1 makes the linear and the real value take different ways back.
    for (double exponent : {1.0, 2.0}) {
        SCOPED_TRACE(exponent);
        t_param_object *p = param(cutoff);
        // Range, exponent and value are set in this order, so that 440 is placed in the final
        // range.
        object_attr_setvalueof(p, S("parameter_range"), 2, std::vector<atom>{F(20), F(20000)}.data());
        object_attr_setfloat(p, S("parameter_exponent"), exponent);
        object_attr_setfloat(cutoff, S("valueof"), 440);
        const std::string before = exact_value(cutoff);
        set("parameter_type", cutoff, {Y("Enum")});
        ASSERT_EQ(p->type, type_enum);
        // The new enum starts with two items, numbered 0 and 1, so the highest value it can hold
        // is 1. The old 440 lies far above and is brought down to that.
        EXPECT_EQ(value("parameter_range", cutoff), "0 1");
        EXPECT_EQ(reinterpret_cast<t_owner *>(cutoff)->value, 1) << "the owner holds the last item";
        EXPECT_EQ(object_attr_getfloat(p, S("parameter_tarvval")), 1);
        EXPECT_EQ(object_attr_getfloat(p, S("parameter_automation_value")), 1) << "the value a host is told of";
        const std::string after = exact_value(cutoff);
        ASSERT_EQ(jpatchercontroller_undo(c), 0);
        EXPECT_EQ(p->type, type_float);
        EXPECT_EQ(exact_value(cutoff), before) << "undone";
        ASSERT_EQ(jpatchercontroller_redo(c), 0);
        EXPECT_EQ(exact_value(cutoff), after) << "redone";
        // Undone once more, so the second round begins with a float again and not with the enum
        // that the redo left.
        ASSERT_EQ(jpatchercontroller_undo(c), 0);
    }
}

// Edits of a parameter with an exponent, one after another as a user makes
// them, each undone and redone: the value comes back to the last bit in each
// of its forms, as it was before the edit and then after it.
TEST_F(ParamWindow, UndoAndRedoGiveBackTheExactValueUnderAnExponent) {
    open();
    object *c = jpatcher_get_controller(patcher);
    t_param_object *p = param(cutoff);
    object_attr_setvalueof(p, S("parameter_range"), 2, std::vector<atom>{F(20), F(20000)}.data());
    object_attr_setfloat(p, S("parameter_exponent"), 2);
    object_attr_setfloat(cutoff, S("valueof"), 440);
    // Unlike the single edits tested above, these build on each other: each round ends with a
    // redo, so the next edit starts from what the previous one left. By the fifth edit the range
    // is 0 to 9000, and the last value is set on a parameter that has become an int.
    struct edit {
        const char *col;
        std::vector<atom> given;
    } edits[] = {{"parameter_tarvval", {F(5000)}},  {"parameter_qorval", {F(1234.5)}},
                 {"parameter_exponent", {F(3)}},    {"parameter_tarvval", {F(777.7)}},
                 {"parameter_range", {F(0), F(9000)}}, {"parameter_exponent", {F(1)}},
                 {"parameter_tarvval", {F(0)}},     {"parameter_exponent", {F(0.5)}},
                 {"parameter_qorval", {F(4321)}},   {"parameter_steps", {L(7)}},
                 {"parameter_type", {Y("Int")}},    {"parameter_tarvval", {F(3)}}};
    for (const edit &e : edits) {
        SCOPED_TRACE(e.col);
        const std::string before = exact_value(cutoff);
        set(e.col, cutoff, e.given);
        const std::string after = exact_value(cutoff);
        ASSERT_EQ(jpatchercontroller_undo(c), 0);
        // One undo has to restore the exact stored numbers. Computing the value back through the
        // exponent could differ in the last digits, and this comparison would show it.
        EXPECT_EQ(exact_value(cutoff), before) << "undone";
        ASSERT_EQ(jpatchercontroller_redo(c), 0);
        EXPECT_EQ(exact_value(cutoff), after) << "redone";
    }
}

// "nan" or "1e309" typed into a cell is refused with a word on the console:
// the parameter keeps what it had and no step is made.
TEST_F(ParamWindow, ANumberThatIsNoneIsRefused) {
    open();
    object *c = jpatcher_get_controller(patcher);
    // HUGE_VAL is the infinity that a text such as "1e309" turns into, being too large for a
    // double.
    for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        // The range case pairs a good 1 with the bad number: the edit is refused as a whole, and
        // the 1 is not taken alone.
        struct edit {
            const char *col;
            std::vector<atom> given;
        } edits[] = {{"parameter_qorval", {F(v)}},
                     {"parameter_range", {F(1), F(v)}},
                     {"parameter_order", {F(v)}},
                     {"parameter_initial", {F(v)}}};
        for (const edit &e : edits) {
            SCOPED_TRACE(std::string(e.col) + " " + std::to_string(v));
            const std::string before = all_texts([&](const char *name) { return text(name, gain); });
            // Compared before and after, since a refused edit must leave no empty step that the
            // user would have to undo.
            const long undoable = jpatchercontroller_canundo(c);
            // Captures what is posted to the console while the edit runs, so the refusal is tied
            // to this edit and not to an earlier one.
            const std::string posted = qor::test::posts_of([&] { set(e.col, gain, e.given); });
            EXPECT_NE(posted.find("not a finite number"), std::string::npos) << posted;
            EXPECT_EQ(all_texts([&](const char *name) { return text(name, gain); }), before);
            EXPECT_EQ(jpatchercontroller_canundo(c), undoable);
        }
    }
    // An enum's items are words, and one that reads as a number that is
    // none is an item like another.
    const std::string posted = qor::test::posts_of([&] { set("parameter_range", mode, {Y("-inf"), Y("0"), Y("inf")}); });
    EXPECT_EQ(posted.find("not a finite number"), std::string::npos) << posted;
    // The items are kept as the words given, in their order.
    EXPECT_EQ(text("parameter_range", mode), "-inf 0 inf");
}

TEST_F(ParamWindow, UnsavableOwnerDisablesEveryCell) {
    // Written straight into the patcher's record before the window opens, so the table has to read
    // the state at opening and is told of no change.
    reinterpret_cast<qor::patcher::t_jpatcher *>(patcher)->cansave = 0;
    open();
    EXPECT_EQ(table->disabled, 1);
    // Columns of each kind are listed, numbers, menus, texts and the tool menu, since each may
    // decide on its own whether it can be edited.
    static const char *const cells[] = {
        "parameter_type",     "parameter_initial_enable", "parameter_initial",         "parameter_range",
        "parameter_unitstyle", "parameter_units",         "parameter_exponent",        "parameter_steps",
        "parameter_modmode",  "parameter_modrange",       "parameter_tarvval",         "parameter_speedlim",
        "parameter_defer",    "parameter_linknames",      "parameter_invisible",       "parameter_qorval",
        "parameter_annotation_name", "parameter_info",    "parameter_longname",        "tool"};
    t_jrgba grey{}, got{};
    jcolor_getcolor(S("inspector_disabled_text"), &grey, nullptr);
    for (object *owner : {cutoff, gain, mode})
        for (const char *col : cells) {
            EXPECT_FALSE(editable(col, owner)) << col;
            // Reset before each call: the grey left by the previous cell would otherwise pass for
            // this one's answer.
            got = t_jrgba{0, 0, 0, 0};
            client<void>("getcelltextcolor", S(col), static_cast<void *>(param(owner)), &got);
            EXPECT_EQ(got.red, grey.red) << col;
        }
    // A refused edit changes nothing.
    set("parameter_shortname", cutoff, {Y("Nope")});
    EXPECT_EQ(text("parameter_shortname", cutoff), "Cutoff");
    // Nothing was edited before either, so the history must still be empty after the refused edit.
    EXPECT_EQ(jpatchercontroller_canundo(jpatcher_get_controller(patcher)), 0);
    // Saving again enables them.
    object_attr_setlong(&table->box.b_ob, S("disabled"), 0);
    EXPECT_TRUE(editable("parameter_range", cutoff));
}

// A cell's text colour, asked at each paint and kept between the hub's news,
// follows what can be edited: a parameter made a blob greys its range cell
// and made a float again does not; a value set in between leaves the kept
// answers as they are; an owner that cannot save greys every row.
TEST_F(ParamWindow, TextColoursFollowWhatCanBeEdited) {
    open();
    t_jrgba grey{};
    jcolor_getcolor(S("inspector_disabled_text"), &grey, nullptr);
    auto greyed = [&](const char *col, object *owner) {
        // Starts from a colour unlike the grey, so a method that leaves the colour alone counts as
        // not greyed.
        t_jrgba got{0.125, 0.25, 0.375, 1};
        client<void>("getcelltextcolor", S(col), static_cast<void *>(param(owner)), &got);
        return got.red == grey.red && got.green == grey.green && got.blue == grey.blue;
    };
    // The kept answers are dropped when the hub's news is handled, and that may wait in the queue,
    // so the queue is run before any colour is asked for.
    auto settle = [] { sched_dequeue(); };
    // The steps build on one another, and the three flags give the expected grey for Cutoff's
    // range, Gain's range and Cutoff's name. Gain serves as the control: making Cutoff a blob must
    // leave it alone.
    struct step {
        const char *what;
        std::function<void()> change;
        bool cutoff_range, gain_range, cutoff_name;
    } steps[] = {
        {"opened", [] {}, false, false, false},
        {"made a blob", [&] { object_attr_setlong(param(cutoff), S("parameter_type"), type_blob); }, true, false,
         false},
        {"a value set", [&] { object_attr_setfloat(gain, S("valueof"), 3); }, true, false, false},
        {"a float again", [&] { object_attr_setlong(param(cutoff), S("parameter_type"), type_float); }, false,
         false, false},
        {"cannot save", [&] { object_attr_setlong(patcher, S("cansave"), 0); }, true, true, true},
        {"can save", [&] { object_attr_setlong(patcher, S("cansave"), 1); }, false, false, false},
    };
    for (const step &s : steps) {
        s.change();
        settle();
        EXPECT_EQ(greyed("parameter_range", cutoff), s.cutoff_range) << s.what;
        EXPECT_EQ(greyed("parameter_range", gain), s.gain_range) << s.what;
        EXPECT_EQ(greyed("parameter_longname", cutoff), s.cutoff_name) << s.what;
    }
}

TEST_F(ParamWindow, SearchKeepsLongAndShortNameMatches) {
    // Mode's long name lacks the text searched for, so its row can be found by the short name
    // alone.
    object_attr_setsym(param(mode), S("parameter_shortname"), S("Cutter"));
    open();
    object_method(&window->ob, S("performsearch"), S("Cut"));
    EXPECT_EQ(rows(), (strings{"Cutoff", "Mode"}));
    object_method(&window->ob, S("performsearch"), S("cut"));
    EXPECT_TRUE(rows().empty()) << "case counts";
    object_method(&window->ob, S("performsearch"), S("zzz"));
    EXPECT_TRUE(rows().empty());
    // An empty text is how a search is cleared, and it brings every row back in the hub's order.
    object_method(&window->ob, S("performsearch"), S(""));
    EXPECT_EQ(rows(), (strings{"Cutoff", "Gain", "Mode"}));
}

// The search reads the names as last told by the hub: renames (with a window
// open or not), a parameter added and a new order all reach the next search.
TEST_F(ParamWindow, SearchFollowsRenamesAndTheHubsList) {
    open();
    auto search = [&](const char *text) {
        object_method(&window->ob, S("performsearch"), S(text));
        return rows();
    };
    EXPECT_EQ(search("Cut"), (strings{"Cutoff"}));
    // The window stays open and no new list is gathered: the search has to learn of the new name
    // from the rename itself.
    object_attr_setsym(param(gain), S("parameter_longname"), S("Cutter"));
    EXPECT_EQ(search("Cut"), (strings{"Cutoff", "Cutter"}));
    object_attr_setsym(param(mode), S("parameter_shortname"), S("Cuts"));
    EXPECT_EQ(search("Cut"), (strings{"Cutoff", "Cutter", "Mode"}));
    // A text across the end of a long name and the start of a short name is in neither.
    EXPECT_TRUE(search("deCu").empty());
    object *added = add_parameter(patcher, {"Cutaway", type_float, 4});
    ASSERT_NE(added, nullptr);
    // Brings the hub's list up to date with the new parameter before it is searched for.
    param_hub_gatherandswap(hub);
    EXPECT_EQ(search("Cut"), (strings{"Cutoff", "Cutter", "Mode", "Cutaway"}));
    // Order 0 comes before Cutoff's 1, so the added parameter moves from the last row to the
    // first, in filtered and full lists alike.
    object_attr_setlong(param(added), S("parameter_order"), 0);
    EXPECT_EQ(search("Cut"), (strings{"Cutaway", "Cutoff", "Cutter", "Mode"}));
    EXPECT_EQ(search(""), (strings{"Cutaway", "Cutoff", "Cutter", "Mode"}));
    // Renamed while no window is open: the next window's search finds the new name.
    qor::editor::dataview::jdataview_detachview(dv, &view);
    // Freeing the window's patcher closes the window. The view was detached just before, because
    // the dataview goes with it.
    object_free(window->patcher);
    object_attr_setsym(param(added), S("parameter_longname"), S("Faraway"));
    open();
    EXPECT_EQ(search("Far"), (strings{"Faraway"}));
}

TEST_F(ParamWindow, PrecisionCommandTogglesAndReachesTheHub) {
    open();
    atom rv;
    // The command flips the flag, and table and hub must agree after each call: the hub's copy
    // outlives the table.
    object_handlecommand(&window->ob, S("floatprecision"), 0, nullptr, &rv);
    EXPECT_EQ(table->floatprecision, 1);
    EXPECT_EQ(hub->floatprecision, 1);
    object_handlecommand(&window->ob, S("floatprecision"), 0, nullptr, &rv);
    EXPECT_EQ(table->floatprecision, 0);
    EXPECT_EQ(hub->floatprecision, 0);
    EXPECT_EQ(object_commandenabled(&window->ob, S("snapshotpatcher")), 1) << "a top-level patcher holds its hub";
    EXPECT_EQ(object_commandenabled(&window->ob, S("backtodefault")), 1);
}

// What the patcher was told by the window's snapshot commands, and whether
// it says a snapshot can be restored.
std::vector<std::string> g_patcher_heard;
// What the replaced "restoreenabled" method answers; a test sets it and then asks whether the
// command is enabled.
long g_can_restore = 0;
void *heard_snapshot(object *) {
    g_patcher_heard.push_back("snapshot");
    return nullptr;
}
void *heard_restore(object *) {
    g_patcher_heard.push_back("restore");
    return nullptr;
}
// A method called this way returns a pointer-sized value, so the number travels in the pointer and
// is not an address.
void *answer_restoreenabled(object *) { return reinterpret_cast<void *>(g_can_restore); }

TEST_F(ParamWindow, SnapshotCommandsReachThePatcher) {
    qorclass *c = class_findbyname(S("nobox"), S("jpatcher"), nullptr);
    ASSERT_NE(c, nullptr);
    // The patcher's own, put back at the end with their argument types.
    const char *names[] = {"snapshot", "restore", "restoreenabled"};
    // These have to match the names above one by one. A method put back with another argument type
    // would be called with the wrong arguments.
    const long types[] = {ARG_ATOMS, ARG_ATOMS, ARG_DIRECT};
    method saved[3];
    for (int i = 0; i < 3; ++i) saved[i] = zgetfn(patcher, S(names[i]));
    // The replacement works on the class, so it holds for every patcher, the window's own
    // included, until the loop at the end puts the old methods back.
    class_replacemethod(c, qor::kernel::as_method(heard_snapshot), "snapshot", ARG_DIRECT, 0);
    class_replacemethod(c, qor::kernel::as_method(heard_restore), "restore", ARG_DIRECT, 0);
    class_replacemethod(c, qor::kernel::as_method(answer_restoreenabled), "restoreenabled", ARG_DIRECT, 0);
    g_patcher_heard.clear();
    open();
    atom rv;
    g_can_restore = 0;
    // The command's state is asked of the patcher at each call, so changing the answer is enough
    // and the window need not be opened again.
    EXPECT_EQ(object_commandenabled(&window->ob, S("restorepatchersnapshot")), 0);
    g_can_restore = 1;
    EXPECT_EQ(object_commandenabled(&window->ob, S("restorepatchersnapshot")), 1);
    object_handlecommand(&window->ob, S("snapshotpatcher"), 0, nullptr, &rv);
    object_handlecommand(&window->ob, S("restorepatchersnapshot"), 0, nullptr, &rv);
    EXPECT_EQ(g_patcher_heard, (strings{"snapshot", "restore"}));
    // A method that was not found at the start was saved as null and is not put back.
    for (int i = 0; i < 3; ++i)
        if (saved[i]) class_replacemethod(c, saved[i], names[i], types[i], 0);
}

TEST_F(ParamWindow, TitleIsOneValueWhateverTheNameHolds) {
    // The name looks like attribute arguments. If the title were built by parsing text, "@hidden
    // 1" would hide the window and "@rect 0 0 1 1" would shrink it to a width of 1.
    object_attr_setsym(patcher, S("name"), S("x @hidden 1 @rect 0 0 1 1"));
    open();
    symbol *title = object_attr_getsym(window->patcher, S("title"));
    ASSERT_NE(title, nullptr);
    // (The patcher keeps a title with spaces as quoted text.)
    EXPECT_NE(std::string(title->name).find("Parameter Objects in"), std::string::npos) << title->name;
    EXPECT_NE(std::string(title->name).find("x @hidden 1 @rect 0 0 1 1"), std::string::npos) << title->name;
    t_rect r{};
    jpatcher_get_defrect(window->patcher, &r);
    EXPECT_EQ(r.width, 1050) << "the name set no rectangle";
    EXPECT_EQ(object_attr_getlong(window->patcher, S("hidden")), 0);
}

TEST_F(ParamWindow, FirstWindowOpensAtItsDefaultPlace) {
    open();
    t_rect r{};
    // SetUp removed the file and the remembered layout, so these four numbers are the built-in
    // defaults.
    ASSERT_EQ(jpatcher_get_defrect(window->patcher, &r), 0);
    EXPECT_EQ(r.x, 50);
    EXPECT_EQ(r.y, 100);
    EXPECT_EQ(r.width, 1050);
    EXPECT_EQ(r.height, 300);
}

TEST_F(ParamWindow, LayoutKeepsVisibleColumnsAndNoSortWhenUnsorted) {
    open();
    // One column shown by default is hidden and one hidden by default is shown, so the saved list
    // can be neither the default set nor the full set.
    jdataview_colname_setvisible(dv, S("parameter_shortname"), 0);
    jdataview_colname_setvisible(dv, S("parameter_info"), 1);
    const double rect[4] = {10, 20, 800, 400};
    t_dictionary *d = param_window_layout_dictionary(rect, dv);
    ASSERT_NE(d, nullptr);
    object *state = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, S("state"), &state), 0);
    auto *st = reinterpret_cast<t_dictionary *>(state);
    // The table was not sorted, so both sort entries must be absent, not present with an empty
    // value.
    EXPECT_FALSE(dictionary_hasentry(st, S("sortcolumn")));
    EXPECT_FALSE(dictionary_hasentry(st, S("sortdirection")));
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(st, S("columns"), &ac, &av), 0);
    strings names;
    // Each column is a dictionary of its own in the array; its place there is its place in the
    // table.
    for (long i = 0; i < ac; ++i) {
        symbol *n = nullptr;
        dictionary_getsym(reinterpret_cast<t_dictionary *>(atom_getobj(av + i)), S("name"), &n);
        names.emplace_back(n->name);
    }
    // Eleven names: of the 23 columns 12 start hidden, one more is hidden above and one is shown
    // again.
    EXPECT_EQ(names, (strings{"tool", "parameter_order", "parameter_longname", "parameter_type", "parameter_range",
                              "parameter_invisible", "parameter_unitstyle", "parameter_info",
                              "parameter_initial_enable", "parameter_initial", "parameter_qorval"}));
    // Written and read back, the columns come in the saved order.
    char text[4096] = {};
    t_handle h = nullptr;
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_writedictionary(w, d);
    jsonwriter_getoutput(w, &h);
    // Copied out while the writer still exists; the text is then parsed from this buffer.
    std::snprintf(text, sizeof text, "%s", *h);
    object_free(w);
    object_free(d);
    window_layout back;
    ASSERT_TRUE(param_window_parse_layout(text, std::strlen(text), back));
    ASSERT_EQ(back.columns.size(), names.size());
    // Index 7 is the column that was switched on, so its place in the table has survived the trip
    // through text.
    EXPECT_EQ(back.columns[7].name, "parameter_info");
    EXPECT_EQ(back.rect[2], 800);
}

// The windows' classes are set up at start-up, before the first patcher
// with parameters makes the hub's class: the hub still opens them by its
// messages.
TEST_F(ParamWindow, TheHubOpensItsWindowsByItsMessages) {
    // The hub's banks are asked for before their window is opened, as the tests of that window do
    // too.
    ASSERT_NE(param_banks_getbanks(hub), nullptr);
    for (const char *message : {"show_window", "showbankswindow"}) {
        SCOPED_TRACE(message);
        EXPECT_NE(zgetfn(&hub->ob, S(message)), nullptr);
        object_method(&hub->ob, S(message));
    }
    EXPECT_NE(hub->parameters_window, nullptr);
    EXPECT_NE(hub->banks_window, nullptr);
    // TearDown looks after the parameters window, not this one, so it is closed here by freeing
    // its patcher.
    if (auto *banks = reinterpret_cast<t_param_banks_window *>(hub->banks_window)) object_free(banks->patcher);
}

TEST_F(ParamWindow, ClosingSavesTheLayoutAndTheNextWindowUsesIt) {
    open();
    jdataview_colname_setvisible(dv, S("parameter_range"), 0);
    qor::editor::dataview::jdataview_detachview(dv, &view);
    view.header.clear();
    // Closing is what writes the file: the hidden column is not saved when it is hidden.
    object_free(window->patcher);
    EXPECT_EQ(hub->parameters_window, nullptr);
    ASSERT_TRUE(std::filesystem::exists(settings_file()));
    open();
    EXPECT_FALSE(jdataview_colname_getvisible(dv, S("parameter_range")));
    // A second column is checked, so that a layout read back with nothing visible would not pass.
    EXPECT_TRUE(jdataview_colname_getvisible(dv, S("parameter_longname")));
}

// --- The banks window ---------------------------------------------------------------------------

class BanksWindow : public ParamWindow {
protected:
    // Does for the banks window what open() does for the other one, and a test calls it once the
    // hub's banks exist.
    void show() {
        ASSERT_EQ(param_banks_show_window(hub), 0);
        banks = reinterpret_cast<t_param_banks_window *>(hub->banks_window);
        ASSERT_NE(banks, nullptr);
        ASSERT_NE(banks->table, nullptr);
        bdv = banks->table->dv;
        qor::editor::dataview::jdataview_attachview(bdv, &bview);
    }
    void TearDown() override {
        // The recorder is a member of this class and must let go before the base TearDown frees
        // the patcher. A window already closed by the test has left the hub's pointer null, so its
        // old dataview is not touched.
        if (banks && hub->banks_window) qor::editor::dataview::jdataview_detachview(bdv, &bview);
        ParamWindow::TearDown();
    }
    // Gives the bank in the i-th row, or null when there are fewer rows. Tests ask again after
    // each edit, because an edit may renew the rows and leave an old pointer behind.
    t_param_bank *row(long i) {
        t_atom_long n = 0;
        void **all = jdataview_section_getallrows(bdv, jdataview_getnthsection(bdv, 0), &n);
        t_param_bank *b = i < n ? static_cast<t_param_bank *>(all[i]) : nullptr;
        if (all) sysmem_freeptr(all);
        return b;
    }
    // The counterpart of client() for the banks table, with the same duty to pass exactly the
    // types the method expects.
    template <typename R, typename... A>
    R bank_client(const char *msg, A... args) {
        method m = zgetfn(&banks->table->box.b_ob, S(msg));
        return qor::kernel::fn_cast<R (*)(void *, A...)>(m)(banks->table, args...);
    }
    t_param_banks_window *banks = nullptr;
    t_jdataview *bdv = nullptr;
    qor::test::dv::recording_view bview;
};

TEST_F(BanksWindow, UnnamedBankShowsItsNumberButGivesItsIndex) {
    ASSERT_NE(param_banks_getbanks(hub), nullptr);
    show();
    t_param_bank *first = row(0);
    ASSERT_NE(first, nullptr);
    // Makes the bank unnamed whatever name it was created with. The text then counts from 1 for
    // the reader, "Bank 1", while the value gives the index from 0 as the word "0".
    first->name = nullptr;
    char text[64] = {};
    bank_client<void>("getcelltext", S("bankname"), static_cast<void *>(first), text, 64L);
    EXPECT_STREQ(text, "Bank 1");
    long n = 1;
    atom a;
    bank_client<void>("getcellvalue", S("bankname"), static_cast<void *>(first), &n, &a);
    EXPECT_EQ(atom_gettype(&a), ATOM_SYM);
    EXPECT_STREQ(atom_getsym(&a)->name, "0");
    // A column that the table does not know gets a fixed text, and the buffer no longer holds
    // "Bank 1" from the call before.
    bank_client<void>("getcelltext", S("nosuchcolumn"), static_cast<void *>(first), text, 64L);
    EXPECT_STREQ(text, "INVALID");
}

TEST_F(BanksWindow, SlotMenuOffersParametersAndDashesClearASlot) {
    ASSERT_NE(param_banks_getbanks(hub), nullptr);
    show();
    t_param_bank *first = row(0);
    ASSERT_NE(first, nullptr);
    long count = 32;
    atom items[32];
    char *on = nullptr;
    long ticked = -1;
    // The menu is built from the hub's list, so the list is gathered first.
    param_hub_gatherandswap(hub);
    bank_client<void>("getcellmenu", S("param1"), static_cast<void *>(first), &count, items, &on, &ticked);
    if (on) sysmem_freeptr(on);
    // The dashes and the three parameters of the fixture make four items: Gain, second in the hub,
    // therefore stands at index 2.
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(atom_getsym(items)->name, "--");
    EXPECT_STREQ(atom_getsym(items + 2)->name, "Gain");
    // Assign, then clear with "--".
    atom pick;
    atom_setsym(&pick, S("Gain"));
    bank_client<void>("banks_setvalue", S("param1"), static_cast<void *>(first), 1L, &pick);
    first = row(0);
    ASSERT_NE(first, nullptr);
    // The column "param1" counts from 1 and the array of slots from 0.
    EXPECT_STREQ(first->parameters[0]->name, "Gain");
    atom dashes;
    atom_setsym(&dashes, S("--"));
    bank_client<void>("banks_setvalue", S("param1"), static_cast<void *>(first), 1L, &dashes);
    first = row(0);
    // An empty slot is stored as a single dash, although the menu item that clears it has two.
    EXPECT_STREQ(first->parameters[0]->name, "-");
}

TEST_F(BanksWindow, DeletingTheOnlyBankLeavesAnEmptyTableAndClosingKeepsTheTab) {
    ASSERT_NE(param_banks_getbanks(hub), nullptr);
    show();
    while (jdataview_getnumrows(bdv) > 1) object_method(&banks->ob, S("deletebank"), reinterpret_cast<void *>(1));
    ASSERT_EQ(jdataview_getnumrows(bdv), 1);
    // The number given is the bank's index. The loop above deletes index 1 until one bank is left,
    // and this call removes that last one.
    object_method(&banks->ob, S("deletebank"), reinterpret_cast<void *>(0));
    EXPECT_EQ(jdataview_getnumrows(bdv), 0);
    EXPECT_EQ(banks->mode, 0) << "a device without buttons shows encoders";
    qor::editor::dataview::jdataview_detachview(bdv, &bview);
    object_free(banks->patcher);
    EXPECT_EQ(hub->banks_window, nullptr);
    double rect[4];
    // Starts at a number that is no tab, so a call that fails to write it would be noticed.
    long tab = -1;
    param_banks_window_remembered(rect, &tab);
    EXPECT_EQ(tab, 0);
}

TEST_F(BanksWindow, TitleIsOneValueWhateverTheNameHolds) {
    object_attr_setsym(patcher, S("name"), S("x @hidden 1 @rect 0 0 1 1"));
    ASSERT_NE(param_banks_getbanks(hub), nullptr);
    show();
    symbol *title = object_attr_getsym(banks->patcher, S("title"));
    EXPECT_NE(std::string(title->name).find("Parameter Banks in"), std::string::npos);
    t_rect r{};
    jpatcher_get_defrect(banks->patcher, &r);
    // The default width, which shows that the "@rect" inside the name was taken as part of the
    // title.
    EXPECT_EQ(r.width, 1050);
    EXPECT_EQ(object_attr_getlong(banks->patcher, S("hidden")), 0);
}

// The layout file comes from outside: every case reads without harm.
TEST(ParamWindowLayout, FileContentsAreChecked) {
    // "parsed" tells whether the text was accepted at all; the other fields tell what was kept of
    // it. A bad entry does not spoil the rest: a refused width leaves its column with 0, and a
    // rectangle too short or too small is dropped while the file still parses.
    struct file_case {
        const char *what;
        // A std::string with its length, not a C string, because one case holds a zero byte: 22
        // characters of valid text, the zero and "junk" make 27.
        std::string text;
        bool parsed;
        size_t columns;
        long first_width;
        bool has_rect;
    } cases[] = {
        {"good", R"({"rect":[1,2,600,300],"state":{"columns":[{"name":"parameter_longname","width":120}]}})", true, 1,
         120, true},
        {"unknown column", R"({"state":{"columns":[{"name":"bogus","width":50},{"name":"tool","width":21}]}})", true,
         1, 21, false},
        {"width too small", R"({"state":{"columns":[{"name":"parameter_type","width":3}]}})", true, 1, 0, false},
        {"width too large", R"({"state":{"columns":[{"name":"parameter_type","width":5000}]}})", true, 1, 0, false},
        {"width as text", R"({"state":{"columns":[{"name":"parameter_type","width":"wide"}]}})", true, 1, 0, false},
        {"columns not dictionaries", R"({"state":{"columns":[1,"two",[3]]}})", true, 0, 0, false},
        {"columns a word", R"({"state":{"columns":"all"}})", true, 0, 0, false},
        {"only unknown columns", R"({"state":{"columns":[{"name":"bogus","width":50}]}})", true, 0, 0, false},
        {"some entries not dictionaries", R"({"state":{"columns":[7,{"name":"parameter_type","width":60}]}})", true,
         1, 60, false},
        {"short rect", R"({"rect":[1,2,3]})", true, 0, 0, false},
        {"tiny rect", R"({"rect":[1,2,3,4]})", true, 0, 0, false},
        {"not json", "{{{", false, 0, 0, false},
        {"empty", "", false, 0, 0, false},
        {"zero byte", std::string("{\"rect\":[1,2,600,300]}\0junk", 27), false, 0, 0, false},
        {"too large", std::string(kLayoutFileLimit + 1, ' '), false, 0, 0, false},
    };
    for (const auto &c : cases) {
        // New for each case, so nothing kept from one text can pass for the result of the next.
        window_layout out;
        EXPECT_EQ(param_window_parse_layout(c.text.data(), c.text.size(), out), c.parsed) << c.what;
        EXPECT_EQ(out.columns.size(), c.columns) << c.what;
        // A state without a column of the window's would hide them all.
        EXPECT_EQ(out.has_state, c.columns > 0) << c.what;
        if (!out.columns.empty()) EXPECT_EQ(out.columns[0].width, c.first_width) << c.what;
        // The rectangle and the columns are judged apart, so either may be there without the
        // other.
        EXPECT_EQ(out.has_rect, c.has_rect) << c.what;
    }
}

// The file is read again at each opening: a change of any kind (the same
// length, refused, gone) is what the next one gets.
TEST(ParamWindowLayout, EachReadGivesTheFileAsItIsNow) {
    // Truncates and rewrites the file in one statement; the temporary stream closes at its end, so
    // the text is on disk before the next read.
    auto write = [](const std::string &text) {
        std::ofstream(settings_file(), std::ios::binary | std::ios::trunc) << text;
    };
    // The void return type lets the ASSERTs be used inside the lambda, and the text names the step
    // that failed.
    auto first_width = [](long expected, const char *what) {
        window_layout out;
        ASSERT_TRUE(param_window_read_layout(out)) << what;
        ASSERT_EQ(out.columns.size(), 1u) << what;
        EXPECT_EQ(out.columns[0].width, expected) << what;
    };
    // A format for snprintf: the widths 120 and 130 have equally many digits, so the two files
    // differ in content and not in size.
    const char *text = R"({"state":{"columns":[{"name":"parameter_type","width":%d}]}})";
    char buf[128];
    std::snprintf(buf, sizeof buf, text, 120);
    write(buf);
    first_width(120, "first read");
    first_width(120, "read again");
    std::snprintf(buf, sizeof buf, text, 130);
    write(buf);
    first_width(130, "rewritten with the same length");
    write("{{{");
    window_layout out;
    EXPECT_FALSE(param_window_read_layout(out)) << "refused";
    // The buffer still holds the text with 130, so a refused file must not keep a later good one
    // from being read.
    write(buf);
    first_width(130, "good again");
    std::filesystem::remove(settings_file());
    EXPECT_FALSE(param_window_read_layout(out)) << "gone";
    // The same layout object went through both failed reads, and neither may leave a column in it.
    EXPECT_TRUE(out.columns.empty());
}

TEST(ParamWindowLayout, RectangleFromALargerScreenComesBackOnADisplay) {
    // The four numbers are x, y, width and height, and the function changes them in place. The
    // size is checked along with the place, since moving alone cannot fit a rectangle larger than
    // the display.
    double r[4] = {5000, 4000, 3000, 2000};
    param_window_place_on_display(r);
    t_rect area{};
    jmonitor_getdisplayrect(1, 0, &area);
    if (area.width <= 0) GTEST_SKIP() << "no display known";
    EXPECT_LE(r[2], area.width);
    EXPECT_LE(r[3], area.height);
    EXPECT_GE(r[0], area.x);
    // The right and the bottom edge have to be inside as well, so the size must be cut before the
    // position is worked out from it.
    EXPECT_LE(r[0] + r[2], area.x + area.width);
    EXPECT_LE(r[1] + r[3], area.y + area.height);
}

}  // namespace
