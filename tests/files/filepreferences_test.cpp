// The File Preferences controller: its window, rows and commands driven
// through headless stand-ins of the window classes, with a client object
// that keeps its own slots and records every "pathslot_*" message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "files/preferences/filepreferences.h"
#include "folder_fixture.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "test_support.h"
#include "window_standins.h"

using namespace qor::test;

namespace {

// Symbols are looked up by text through gensym, so tests can write commands, keys and paths as
// plain strings.
symbol *K(const char *s) { return gensym(s); }

// --- A client with slots of its own ----------------------------------------------------------------

struct slot_rec {
    std::string path, name;
    // The default 1 means the folder is used with its subfolders. The tests also use 257, which is
    // 256 + 1, for a slot that is put in collectives as well.
    long flags = 1;
    bool readonly = false;
};

// The client that the controller talks to in these tests. Its memory comes from object_alloc by
// size, so no member constructor runs: both vectors are held by pointer, made with new in
// client_and_controller and deleted in ps_free. The ob header has to stay the first member,
// because the struct is handled through a pointer to it.
struct pathslots {
    object ob;
    std::vector<slot_rec> *slots;
    std::vector<std::string> *log;
    // Borrowed text that ps_free leaves alone. Tests point it at string literals; while it is
    // null, ps_listpaths returns no handle.
    const char *listing;  // the "pathslot_listpaths" text, or none
};

// Slot numbers start at 1 and arrive packed in a pointer-sized argument. With three slots, 3 gives
// index 2, while 0 and 4 give null. The result points into the vector, so it must not be kept
// across a push_back or erase.
slot_rec *slot_of(pathslots *c, void *slot) {
    long n = from_arg(slot);
    return n >= 1 && n <= static_cast<long>(c->slots->size()) ? &(*c->slots)[static_cast<size_t>(n - 1)] : nullptr;
}

std::string sym_text(symbol *s) { return s ? s->name : "(null)"; }

long ps_getprefsize(pathslots *c) { return static_cast<long>(c->slots->size()); }
// The slot number is logged but does not place the record, which goes at the end in any case.
// Number and position agree only while the controller asks for the slot count plus one, and that
// is why the tests check the logged number.
void ps_addslot(pathslots *c, void *slot, symbol *path, void *flags, symbol *label, void *save) {
    c->log->push_back("addslot " + std::to_string(from_arg(slot)) + " " + sym_text(path) + " " +
                      std::to_string(from_arg(flags)) + " " + sym_text(label) + " " + std::to_string(from_arg(save)));
    c->slots->push_back({sym_text(path), sym_text(label), from_arg(flags), false});
}
// The message is logged before the range check, so even a request for an unknown slot can be seen
// in the log. Erasing moves later slots down: with slots 4, 5 and 6, removing 4 makes the old 5
// the new 4.
void ps_removeslot(pathslots *c, void *slot) {
    c->log->push_back("removeslot " + std::to_string(from_arg(slot)));
    if (slot_of(c, slot)) c->slots->erase(c->slots->begin() + (from_arg(slot) - 1));
}
// An unknown slot leaves *out as the caller set it; ps_getpath and ps_getflags do the same.
void ps_getname(pathslots *c, void *slot, symbol **out) {
    if (slot_rec *r = slot_of(c, slot)) *out = gensym(r->name.c_str());
}
void ps_getpath(pathslots *c, void *slot, symbol **out) {
    if (slot_rec *r = slot_of(c, slot)) *out = gensym(r->path.c_str());
}
void ps_getflags(pathslots *c, void *slot, long *out) {
    if (slot_rec *r = slot_of(c, slot)) *out = r->flags;
}
// The three setters record the message and leave the slot as it was. A test that uses them has to
// look at the log, since reading the slot back gives the old value.
void ps_setname(pathslots *c, void *slot, symbol *s) {
    c->log->push_back("setname " + std::to_string(from_arg(slot)) + " " + sym_text(s));
}
void ps_setpath(pathslots *c, void *slot, symbol *s) {
    c->log->push_back("setpath " + std::to_string(from_arg(slot)) + " " + sym_text(s));
}
void ps_setflags(pathslots *c, void *slot, void *flags) {
    c->log->push_back("setflags " + std::to_string(from_arg(slot)) + " " + std::to_string(from_arg(flags)));
}
// An unknown slot counts as writable: a null record gives 0.
long ps_isreadonly(pathslots *c, void *slot) {
    slot_rec *r = slot_of(c, slot);
    return r && r->readonly;
}
// Each call makes a fresh handle, sized to include the closing zero, and this client keeps no
// reference to it. Two files in the listing text are split by newlines inside the one string, not
// by separate handles.
t_handle ps_listpaths(pathslots *c) {
    if (!c->listing) return nullptr;
    t_handle h = sysmem_newhandle(static_cast<long>(std::strlen(c->listing) + 1));
    std::memcpy(*h, c->listing, std::strlen(c->listing) + 1);
    return h;
}
void ps_free(pathslots *c) {
    delete c->slots;
    delete c->log;
}

// The class is built and registered once, on the first call, by the initializer of a static. The
// methods are added as ARG_DIRECT, and the functions above take slot numbers and flags as void *
// that from_arg turns back into long.
qorclass *pathslots_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_pathslots", nullptr, as_method(ps_free), sizeof(pathslots), nullptr, 0);
        class_addmethod(k, as_method(ps_getprefsize), "pathslot_getprefsize", ARG_DIRECT, 0);
        class_addmethod(k, as_method(ps_addslot), "pathslot_addslot", ARG_DIRECT, 0);
        class_addmethod(k, as_method(ps_removeslot), "pathslot_removeslot", ARG_DIRECT, 0);
        class_addmethod(k, as_method(ps_getname), "pathslot_getname", ARG_DIRECT, 0);
        class_addmethod(k, as_method(ps_getpath), "pathslot_getpath", ARG_DIRECT, 0);
        class_addmethod(k, as_method(ps_getflags), "pathslot_getflags", ARG_DIRECT, 0);
        class_addmethod(k, as_method(ps_setname), "pathslot_setname", ARG_DIRECT, 0);
        class_addmethod(k, as_method(ps_setpath), "pathslot_setpath", ARG_DIRECT, 0);
        class_addmethod(k, as_method(ps_setflags), "pathslot_setflags", ARG_DIRECT, 0);
        class_addmethod(k, as_method(ps_isreadonly), "pathslot_isreadonly", ARG_DIRECT, 0);
        class_addmethod(k, as_method(ps_listpaths), "pathslot_listpaths", ARG_DIRECT, 0);
        class_register(K("nobox"), k);
        return k;
    }();
    return c;
}

// Owns the objects a test makes; frees the controller before its client.
struct client_and_controller {
    pathslots *client;
    t_filepreferences *controller;

    // The order matters: the ps_ functions use slots and log without a null check, so both vectors
    // must be in place before filepreferences_new is given the client.
    explicit client_and_controller(std::vector<slot_rec> slots) {
        client = static_cast<pathslots *>(object_alloc(pathslots_class()));
        client->slots = new std::vector<slot_rec>(std::move(slots));
        client->log = new std::vector<std::string>;
        client->listing = nullptr;
        controller = filepreferences_new(&client->ob);
    }
    ~client_and_controller() {
        object_free(controller);
        object_free(client);
    }
    object *ctl() const { return reinterpret_cast<object *>(controller); }
    std::vector<std::string> &log() const { return *client->log; }
    std::vector<slot_rec> &slots() const { return *client->slots; }
    // Passes back the handler's own result. In these tests 0 is the usual answer, and -1 comes
    // from "revealinfinder" when there is no viewer or no selection.
    long run(const char *command) const { return object_handlecommand(ctl(), K(command), 0, nullptr, nullptr); }
    long enabled(const char *command) const { return object_commandenabled(ctl(), K(command)); }
    // The controller's window: the one whose viewer it owns, else the one made last.
    standin_patcher *window() const {
        // Several controllers can have windows open at once, so the viewer's owner is what ties a
        // window to this one.
        for (standin_patcher *p : windows().patchers)
            if (p->viewer && p->viewer->owner == ctl()) return p;
        // A window whose viewer could not be made has no owner to match, and the refused-box test
        // still has to find it. With a second controller open this could be the other one's
        // window, so rely on it only when a single controller is in play.
        return windows().patchers.empty() ? nullptr : windows().patchers.back();
    }
    standin_viewer *viewer() const { return window() ? window()->viewer : nullptr; }
    // Needs a window that has been shown with its viewer, since there is no null check; select has
    // the same precondition.
    std::vector<std::string> &viewer_log() const { return *viewer()->log; }
    // Replaces the whole selection and keeps the given order, which matters because commands look
    // at the first selected row and work through the rows in turn.
    void select(std::vector<long> rows) const { *viewer()->selection = std::move(rows); }
};

// Asks through the "updatecommand" message instead of calling the enabler directly. The argument
// after the command is the place for an "answer stands" flag; it is null here, so only the
// returned value is read.
long answer_of_updatecommand(object *x, const char *command) {
    return from_arg(object_method_imp(x, K("updatecommand"), K(command), nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr));
}

// For example, slots_n(2) gives "Startup:/p1" named "n1" and "Startup:/p2" named "n2", both
// writable with flags 1.
std::vector<slot_rec> slots_n(long n) {
    std::vector<slot_rec> s;
    for (long i = 1; i <= n; ++i) s.push_back({"Startup:/p" + std::to_string(i), "n" + std::to_string(i), 1, false});
    return s;
}

// The window record is shared by all tests in the process, so SetUp puts back the parts that a
// test may change. The count patchers_made is not reset, so tests save it first and compare
// against the saved number.
class FilePreferences : public ::testing::Test {
protected:
    // The other fixtures make these same two calls, so in one run of the program both are made
    // more than once.
    static void SetUpTestSuite() {
        install_window_standins();
        filepreferences_initclass();
    }
    void SetUp() override {
        window_record &w = windows();
        w.refuse_patcher = w.refuse_box = false;
        // The first test changes this rectangle, so it has to be put back for the tests after it.
        const double rect[4] = {200., 100., 585., 380.};
        std::copy(std::begin(rect), std::end(rect), w.rect);
        w.editors.clear();
        w.reveals.clear();
    }
    void TearDown() override { close_editors(); }
};

// A missing key gives an empty vector, so a comparison with the expected numbers fails plainly.
std::vector<double> numbers(t_dictionary *d, const char *key) {
    long ac = 0;
    atom *av = nullptr;
    std::vector<double> out;
    if (dictionary_getatoms(d, K(key), &ac, &av) == 0)
        for (long i = 0; i < ac; ++i) out.push_back(atom_getfloat(av + i));
    return out;
}

std::string text_of(t_dictionary *d, const char *key) {
    symbol *s = nullptr;
    return dictionary_getsym(d, K(key), &s) == 0 && s ? s->name : "(missing)";
}

// The start value -99 keeps an unwritten result from passing as the 0 that a test may expect.
long long_of(t_dictionary *d, const char *key) {
    t_atom_long v = -99;
    dictionary_getlong(d, K(key), &v);
    return v;
}

// --- The window ----------------------------------------------------------------------------------

TEST_F(FilePreferences, FirstShowMakesTheWindowAndTheViewerFromTheirTexts) {
    // Chosen to differ from the default rectangle the window text asks for, so the test can tell
    // which of the two the viewer takes its size from.
    const double rect[4] = {30., 40., 640., 420.};
    std::copy(std::begin(rect), std::end(rect), windows().rect);
    client_and_controller t(slots_n(3));
    object_attr_setsym(t.ctl(), K("title"), K("Project Search Paths"));
    const long made = windows().patchers_made;
    filepreferences_doshow(t.controller);

    ASSERT_EQ(windows().patchers_made, made + 1);
    standin_patcher *p = t.window();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->args, nullptr);
    EXPECT_EQ(numbers(p->args, "defrect"), (std::vector<double>{200., 100., 585., 380.}));
    EXPECT_EQ(numbers(p->args, "bgcolor"), (std::vector<double>{1., 1., 1., 1.}));
    EXPECT_EQ(text_of(p->args, "title"), "Project Search Paths");  // spaces and all, one value
    EXPECT_EQ(text_of(p->args, "toolbarid"), "filepreferenceswindow");
    EXPECT_EQ(long_of(p->args, "presentation"), 0);
    EXPECT_EQ(long_of(p->args, "noedit"), 1);
    EXPECT_EQ(p->locked, 1);
    EXPECT_EQ(p->enablehscroll, 0);
    EXPECT_EQ(p->enablevscroll, 0);
    EXPECT_EQ(p->shown, 1);

    standin_viewer *v = t.viewer();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(text_of(v->made_from, "qorclass"), "fpviewer");
    // The viewer fills the window from its own origin. The last two numbers of the window's
    // rectangle are taken as width and height: 640 by 420, not 640 - 30 by 420 - 40.
    EXPECT_EQ(numbers(v->made_from, "patching_rect"), (std::vector<double>{0., 0., 640., 420.}));
    EXPECT_EQ(numbers(v->made_from, "fontsize"), (std::vector<double>{14.}));
    EXPECT_EQ(numbers(v->made_from, "rowheight"), (std::vector<double>{22.}));
    EXPECT_EQ(v->owner, t.ctl());
    EXPECT_EQ(*v->rows, (std::vector<long>{1, 2, 3}));
    // The data view has to be there before any row is added, so it must be the first entry in the
    // log.
    EXPECT_EQ(v->log->front(), "makedataview");

    auto *view = reinterpret_cast<standin_view *>(p->firstview);
    EXPECT_EQ(view->owner, t.ctl());
    // Each show asks the view to update its commands once, which is why the count is 2 after the
    // second show.
    EXPECT_EQ(view->commandupdates, 1);

    // Showing again reuses the window and redraws the rows.
    filepreferences_doshow(t.controller);
    EXPECT_EQ(windows().patchers_made, made + 1);
    EXPECT_EQ(p->shown, 2);
    EXPECT_EQ(t.viewer_log().back(), "redrawrow all");
    EXPECT_EQ(view->commandupdates, 2);
}

TEST_F(FilePreferences, ClosingTheWindowTellsTheClientsAndTheNextShowMakesANewOne) {
    client_and_controller t(slots_n(2));
    std::vector<std::string> heard;
    probe *listener = make_probe(1, &heard);
    // The listener is attached to the controller, not to the window, so it hears of the closing
    // only if the controller passes it on.
    ASSERT_EQ(object_attach_byptr_register(listener, t.ctl(), K("nobox")), 0);
    filepreferences_doshow(t.controller);
    const long made = windows().patchers_made;

    object_free(t.window());  // the user closes the window
    EXPECT_EQ(heard, (std::vector<std::string>{"wclose"}));
    EXPECT_TRUE(windows().patchers.empty());
    // Without a window the rows are not refreshed and the commands that need
    // a viewer are off.
    filepreferences_updatepaths(t.controller);
    EXPECT_EQ(t.enabled("removepath"), 0);
    EXPECT_EQ(t.run("revealinfinder"), -1);

    filepreferences_doshow(t.controller);
    EXPECT_EQ(windows().patchers_made, made + 1);
    EXPECT_EQ(*t.viewer()->rows, (std::vector<long>{1, 2}));
    // Done while both objects still exist: the listener goes next, and the controller goes when t
    // leaves scope.
    object_detach_byptr(listener, t.ctl());
    object_free(listener);
}

TEST_F(FilePreferences, FreeingTheControllerFreesItsWindow) {
    {
        // The inner scope ends the controller's life before the window list is checked.
        client_and_controller t(slots_n(1));
        filepreferences_doshow(t.controller);
        EXPECT_EQ(windows().patchers.size(), 1u);
    }
    EXPECT_TRUE(windows().patchers.empty());
}

TEST_F(FilePreferences, MissingWindowClassesLeaveNothingBehind) {
    client_and_controller t(slots_n(2));
    // With no window made, "removepath" still answers 0 but sends the client nothing. That differs
    // from "revealinfinder", which answers -1 when it has no viewer.
    windows().refuse_patcher = true;
    filepreferences_doshow(t.controller);
    EXPECT_TRUE(windows().patchers.empty());
    EXPECT_EQ(t.enabled("revealinfinder"), 0);
    EXPECT_EQ(t.run("removepath"), 0);
    EXPECT_TRUE(t.log().empty());

    windows().refuse_patcher = false;
    // Now the window is made but the viewer box is not. The window stays, and later commands have
    // to cope with a null viewer.
    windows().refuse_box = true;
    console app;
    {
        // Messages reach app only while this scope lives. The console is declared outside it so
        // that what it heard can be checked afterwards.
        core_table_scope scope(&app);
        filepreferences_doshow(t.controller);
    }
    EXPECT_TRUE(app.heard("could not make fpviewer"));
    ASSERT_NE(t.window(), nullptr);
    EXPECT_EQ(t.viewer(), nullptr);
    // "removepath" needs a selection and so a viewer, while "listpaths" depends on the client
    // having slots, and it has two.
    EXPECT_EQ(t.enabled("removepath"), 0);
    EXPECT_EQ(t.enabled("listpaths"), 1);
}

// --- Rows ----------------------------------------------------------------------------------------

TEST_F(FilePreferences, RowsFollowTheClientsSlotCount) {
    std::vector<slot_rec> slots = slots_n(7);
    // Slot 1 is read-only, so its row is expected in the list but without an "enablerow 1 1"
    // entry.
    slots[0].readonly = true;
    client_and_controller t(slots);
    filepreferences_doshow(t.controller);
    ASSERT_EQ(*t.viewer()->rows, (std::vector<long>{1, 2, 3, 4, 5, 6, 7}));
    // A read-only slot's row is added but not enabled.
    std::vector<std::string> &log = t.viewer_log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "enablerow 1 1"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "enablerow 2 1"), 1);

    // The client's slot count drops by three: the three last rows go, last first.
    t.slots().resize(4);
    log.clear();
    filepreferences_updatepaths(t.controller);
    EXPECT_EQ(log, (std::vector<std::string>{"deleterow 7", "deleterow 6", "deleterow 5"}));
    EXPECT_EQ(*t.viewer()->rows, (std::vector<long>{1, 2, 3, 4}));

    // Two new slots, the second put in collectives: its "Subfolders" cell is off.
    t.slots().push_back({"Startup:/a", "a", 1, false});
    t.slots().push_back({"Startup:/b", "b", 257, false});
    log.clear();
    filepreferences_updatepaths(t.controller);
    // The order is part of the check: each row is added, enabled and shown before its cell is set.
    // Flags 1 leave the "recursive" cell on, while 257 turns it off although the lowest bit is
    // set.
    EXPECT_EQ(log, (std::vector<std::string>{"addrow 5", "enablerow 5 1", "showrow 5", "enablecell recursive 5 1",
                                             "addrow 6", "enablerow 6 1", "showrow 6",
                                             "enablecell recursive 6 0"}));
}

TEST_F(FilePreferences, AddingARowWithoutAViewerGoesToTheViewerMadeLast) {
    client_and_controller first(slots_n(1));
    client_and_controller second(slots_n(1));
    filepreferences_doshow(first.controller);
    filepreferences_doshow(second.controller);
    // The row number is not held against a slot count: row 9 goes in although the client has a
    // single slot. The first controller's viewer must stay untouched.
    fpviewer_addrow(nullptr, 9);
    EXPECT_EQ(second.viewer()->rows->back(), 9);
    EXPECT_EQ(first.viewer()->rows->back(), 1);
}

// --- Slot changes with a client ------------------------------------------------------------------

TEST_F(FilePreferences, SlotChangesBecomeMessagesToTheClient) {
    client_and_controller t(slots_n(6));
    // Pairs a call with the one message it must send.
    struct change {
        std::function<long()> call;
        std::string sent;
    };
    object *c = &t.client->ob;
    const std::vector<change> cases = {
        {[&] { return pathslot_setname(c, 6, K("Mine")); }, "setname 6 Mine"},
        {[&] { return pathslot_setpath(c, 5, K("Startup:/x y")); }, "setpath 5 Startup:/x y"},
        {[&] { return pathslot_setflags(c, 2, 257); }, "setflags 2 257"},
        {[&] { return pathslot_setflags(c, 3, 0); }, "setflags 3 0"},
    };
    for (const change &k : cases) {
        // Cleared for every case, so the comparison below also fails if a call sends an extra
        // message.
        t.log().clear();
        EXPECT_EQ(k.call(), 0) << k.sent;
        EXPECT_EQ(t.log(), std::vector<std::string>{k.sent});
    }
    // Slot numbers start at 1.
    t.log().clear();
    // The client's setters log before they look at the slot, so an empty log shows that the bad
    // numbers were turned down before any message went out.
    EXPECT_EQ(pathslot_setname(c, 0, K("x")), -1);
    EXPECT_EQ(pathslot_setpath(c, -3, K("x")), -1);
    EXPECT_EQ(pathslot_setflags(c, 0, 1), -1);
    EXPECT_TRUE(t.log().empty());
}

// --- Commands with a client ----------------------------------------------------------------------

TEST_F(FilePreferences, AddPathAsksTheClientForSlotCountPlusOneAndShowsItsRow) {
    client_and_controller t(slots_n(3));
    EXPECT_EQ(t.enabled("addpath"), 1);
    EXPECT_EQ(t.run("addpath"), 0);  // no window yet: the message alone
    EXPECT_EQ(t.log(), std::vector<std::string>{"addslot 4 <none> 1 <none> 1"});

    filepreferences_doshow(t.controller);
    t.log().clear();
    EXPECT_EQ(t.run("addpath"), 0);
    EXPECT_EQ(t.log(), std::vector<std::string>{"addslot 5 <none> 1 <none> 1"});
    // The client really appended slot 4 in the first call, so showing the window made four rows
    // and the second command adds the fifth.
    EXPECT_EQ(*t.viewer()->rows, (std::vector<long>{1, 2, 3, 4, 5}));
}

TEST_F(FilePreferences, RemovePathRemovesTheSelectedSlotsButNeverAReadOnlyOne) {
    std::vector<slot_rec> slots = slots_n(6);
    slots[0].readonly = slots[1].readonly = true;
    client_and_controller t(slots);
    filepreferences_doshow(t.controller);

    struct selection_case {
        std::vector<long> rows;
        long enabled;
    };
    // The first selected row decides. {2, 5} is off because 2 is read-only, although 5 could go;
    // {6, 1} is on because 6 comes first. An empty selection is off.
    for (const selection_case &k : std::vector<selection_case>{
             {{}, 0}, {{1}, 0}, {{2, 5}, 0}, {{5}, 1}, {{6, 1}, 1}}) {
        t.select(k.rows);
        EXPECT_EQ(t.enabled("removepath"), k.enabled) << k.rows.size();
        EXPECT_EQ(answer_of_updatecommand(t.ctl(), "removepath"), k.enabled);
    }

    // In selection order; the read-only slot further down stays.
    t.select({6, 1, 4});
    EXPECT_EQ(t.run("removepath"), 0);
    EXPECT_EQ(t.log(), (std::vector<std::string>{"removeslot 6", "removeslot 4"}));
    EXPECT_EQ(*t.viewer()->rows, (std::vector<long>{1, 2, 3, 4}));
}

TEST_F(FilePreferences, ListPathsShowsTheClientsTextInAnEditor) {
    // A client without slots has nothing to list, so the command is off.
    client_and_controller none({});
    EXPECT_EQ(none.enabled("listpaths"), 0);

    client_and_controller t(slots_n(2));
    EXPECT_EQ(t.enabled("listpaths"), 1);
    // Being enabled depends on the slot count, not on the text, so the command can run, answer 0
    // and open nothing.
    EXPECT_EQ(t.run("listpaths"), 0);  // the client has no text: no editor
    EXPECT_TRUE(windows().editors.empty());

    t.client->listing = "Startup:/p1\nStartup:/p2\n";
    EXPECT_EQ(t.run("listpaths"), 0);
    EXPECT_EQ(windows().editors, std::vector<std::string>{"Path List|utf-8|Startup:/p1\nStartup:/p2\n"});
}

class FilePreferencesReveal : public folder_test {
protected:
    static void SetUpTestSuite() {
        install_window_standins();
        filepreferences_initclass();
    }
};

TEST_F(FilePreferencesReveal, RevealsTheFolderOfEachSelectedSlotWithAPath) {
    // This fixture does not clear the record before a test as FilePreferences does, so the test
    // clears it itself.
    windows().reveals.clear();
    std::vector<slot_rec> slots = slots_n(3);
    // One slot of each kind: a real folder, an empty slot, and a path that does not exist.
    slots[0].path = root_;
    slots[1].path = "<none>";
    slots[2].path = root_ + "/missing-folder/deeper";
    client_and_controller t(slots);
    EXPECT_EQ(t.run("revealinfinder"), -1);  // no window
    filepreferences_doshow(t.controller);
    EXPECT_EQ(t.enabled("revealinfinder"), 0);
    EXPECT_EQ(t.run("revealinfinder"), -1);  // no selection

    // The two slots that cannot be revealed come first, to show that neither stops the loop before
    // the real folder. The command is enabled although the first selected path is missing.
    t.select({3, 2, 1});
    EXPECT_EQ(t.enabled("revealinfinder"), 1);
    EXPECT_EQ(t.run("revealinfinder"), 0);
    t_path folder = 0;
    char name[QOR_PATH_CHARS] = {};
    // The expected entry is the folder id and the name, worked out by the same path call so that
    // the test does not depend on how ids are given out.
    ASSERT_EQ(path_frompathname(root_.c_str(), &folder, name), 0);
    EXPECT_EQ(windows().reveals, std::vector<std::string>{std::to_string(folder) + " " + name});
}

// --- Methods -------------------------------------------------------------------------------------

TEST_F(FilePreferences, UpdateCommandAnswersTheEnablerAndRefreshCommandsReachesTheView) {
    // No slots, so "listpaths" is a known command that is disabled. This lets the loop below tell
    // a disabled command from an unknown one.
    client_and_controller t({});
    auto update = [&](const char *command) { return answer_of_updatecommand(t.ctl(), command); };
    EXPECT_EQ(update("addpath"), 1);
    EXPECT_EQ(update("listpaths"), 0);
    EXPECT_EQ(update("nosuchcommand"), 0);
    // The window's view takes the answer only when it is told that it stands:
    // for each of the controller's commands, enabled or not, and no other.
    for (const auto &[command, stands] : std::vector<std::pair<const char *, long>>{
             {"addpath", 1}, {"removepath", 1}, {"listpaths", 1}, {"revealinfinder", 1}, {"nosuchcommand", 0}}) {
        long answered = 0;
        object_method_imp(t.ctl(), K("updatecommand"), K(command), &answered, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr);
        // For "listpaths" the returned value is 0 while the flag is 1: the answer "off" is to be
        // believed. For "nosuchcommand" both are 0.
        EXPECT_EQ(answered, stands) << command;
    }

    object_method_imp(t.ctl(), K("refreshcommands"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr);  // no window: nothing to reach
    filepreferences_doshow(t.controller);
    auto *view = reinterpret_cast<standin_view *>(t.window()->firstview);
    // Showing the window updates the commands too, so the test counts from here instead of from
    // zero.
    const long before = view->commandupdates;
    object_method_imp(t.ctl(), K("refreshcommands"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr);
    EXPECT_EQ(view->commandupdates, before + 1);
}

TEST_F(FilePreferences, TheApplicationsWindowOpensOnlyInTheEditor) {
    const long made = windows().patchers_made;
    qor_filepreferences();  // the tests run as the runtime application
    EXPECT_EQ(windows().patchers_made, made);
    filepreferences_update();  // no application controller: nothing happens
}

}  // namespace

// --- Without a client: the search-path preferences -----------------------------------------------

namespace {

// As a path this marks a slot that holds no folder. A slot that has been cleared whole also has it
// as its label.
symbol *none_sym() { return K("<none>"); }

// One slot of the search-path preferences as plain values, so that a single comparison covers
// path, label and flags. The output operator below lets a failed check print all three.
struct slot_state {
    std::string path, label;
    long flags;
    bool operator==(const slot_state &) const = default;
};

std::ostream &operator<<(std::ostream &os, const slot_state &s) {
    return os << "{" << s.path << ", " << s.label << ", " << s.flags << "}";
}

// The start values show up if a getter writes nothing: "(null)" for the symbols and -1 for the
// flags, neither of which is an expected slot value.
slot_state pref_slot(long slot) {
    symbol *path = nullptr, *label = nullptr;
    long flags = -1;
    path_getprefstring(PATHPREF_SEARCH, slot, &path);
    path_getpreflabel(PATHPREF_SEARCH, slot, &label);
    path_getprefflags(PATHPREF_SEARCH, slot, &flags);
    return {sym_text(path), sym_text(label), flags};
}

// The search path in use, as text.
std::string search_text() {
    // The live list hangs on the binding of a global symbol. Its text is copied into a string
    // before the handle is freed, and a null handle gives an empty string.
    char **text = path_tobuffer(static_cast<pathlink **>(gensym("__pathlist_search__")->binding));
    std::string out = text ? *text : "";
    if (text) sysmem_freehandle(text);
    return out;
}

// The system's name of a folder, as the slots and the search path hold it.
std::string system_name(const std::string &native) {
    // Goes from name to folder id and back, so the result has the system's own spelling whatever
    // form the test wrote. The folder has to exist when this is asked.
    t_path id = 0;
    char name[QOR_PATH_CHARS] = {}, out[QOR_PATH_CHARS] = {};
    if (path_frompathname(native.c_str(), &id, name) != 0) return "?";
    if (path_topathname(id, name, out) != 0) return "?";
    return out;
}

// A path name as the slots keep it.
std::string slot_form(const std::string &name) {
    char out[QOR_PATH_CHARS] = {};
    // If the name cannot be conformed, it is returned as given.
    return path_nameconform(name.c_str(), out, QOR_PATHSTYLE_DEFAULT, QOR_PATHTYPE_ASWRITTEN) == 0 ? out : name;
}

bool on_search_path(const std::string &native) {
    // The list has one folder per line. The newline at the end of the searched text keeps ".../a"
    // from matching the line ".../a/inner", which the tests on subfolders depend on.
    return search_text().find(system_name(native) + "\n") != std::string::npos;
}

// Slots 1 to 4 built in, then the user's folders; everything the test put on
// the search path is taken off again.
class FilePreferencesOwn : public folder_test {
protected:
    static void SetUpTestSuite() {
        install_window_standins();
        filepreferences_initclass();
    }
    void SetUp() override {
        // The base fixture comes first, since path() below needs its folder.
        folder_test::SetUp();
        windows().refuse_patcher = windows().refuse_box = false;
        // The preferences outlive a single test, so the slots are emptied both here and in
        // TearDown.
        clear_slots();
        const char *builtin[] = {"User Library", "Global Library", "Examples", "Snapshots"};
        for (long i = 0; i < 4; ++i)
            path_setprefstring(PATHPREF_SEARCH, i + 1, none_sym(), 17, K(builtin[i]), 0);
        // The "inner" folders are there to show whether a folder was put on the search path with
        // its subfolders or alone.
        for (const char *sub : {"a", "a/inner", "b", "c", "c/inner", "d"})
            std::filesystem::create_directories(path(sub));
    }
    void TearDown() override {
        for (const char *sub : {"a", "b", "c", "d"}) path_removenamed(PATHPREF_SEARCH, path(sub).c_str());
        clear_slots();
        close_editors();
    }
    static void clear_slots() {
        // The size is read once and the loop runs from the last slot to the first, so the
        // preferences may shrink during the loop without a slot being passed over.
        for (long slot = path_getprefsize(PATHPREF_SEARCH); slot >= 1; --slot)
            path_setprefstring(PATHPREF_SEARCH, slot, none_sym(), 0, none_sym(), 0);
    }
    // A user slot holding a folder, on the search path as the file would put it.
    void user_slot(long slot, const char *sub, long flags, const char *label) {
        // Fills the slot and the search path separately, so that both agree before the controller
        // is used. The lowest flag bit asks for subfolders: flags 1 with "a" also brings
        // "a/inner", flags 0 with "b" brings "b" alone.
        path_setprefstring(PATHPREF_SEARCH, slot, K(path(sub).c_str()), flags, K(label), 0);
        path_addnamed(PATHPREF_SEARCH, path(sub).c_str(), flags & 1);
    }
};

TEST_F(FilePreferencesOwn, BuiltInSlotsAreReadOnlyAndStay) {
    user_slot(5, "a", 1, "a");
    // With a null client the controller works on the search-path preferences instead of sending
    // messages.
    t_filepreferences *x = filepreferences_new(nullptr);
    auto *ctl = reinterpret_cast<object *>(x);
    filepreferences_doshow(x);
    standin_viewer *v = windows().patchers.back()->viewer;
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v->rows, (std::vector<long>{1, 2, 3, 4, 5}));
    for (long slot = 1; slot <= 5; ++slot) {
        const std::string enabled = "enablerow " + std::to_string(slot) + " 1";
        EXPECT_EQ(std::count(v->log->begin(), v->log->end(), enabled), slot == 5 ? 1 : 0) << slot;
    }
    for (long slot = 1; slot <= 4; ++slot) {
        *v->selection = {slot, 5};
        EXPECT_EQ(object_commandenabled(ctl, K("removepath")), 0) << slot;
        // Run although the enabler says no: the handler has to protect the built-in slots by
        // itself. It still works through the rest of the selection, so slot 5 goes.
        EXPECT_EQ(object_handlecommand(ctl, K("removepath"), 0, nullptr, nullptr), 0);
        EXPECT_EQ(pref_slot(slot).flags, 17) << slot;
    }
    // The user slot went with the first of those selections; the built-in ones stayed.
    EXPECT_EQ(pref_slot(1), (slot_state{"<none>", "User Library", 17}));
    EXPECT_EQ(pref_slot(4), (slot_state{"<none>", "Snapshots", 17}));
    object_free(x);
}

TEST_F(FilePreferencesOwn, RemovePathEmptiesASlotOrClearsTheLastAndTakesTheFolderOffTheSearchPath) {
    user_slot(5, "a", 1, "first");
    user_slot(6, "b", 0, "second");
    ASSERT_TRUE(on_search_path(path("a")));
    ASSERT_TRUE(on_search_path(path("a/inner")));
    ASSERT_TRUE(on_search_path(path("b")));
    t_filepreferences *x = filepreferences_new(nullptr);
    auto *ctl = reinterpret_cast<object *>(x);
    filepreferences_doshow(x);
    standin_viewer *v = windows().patchers.back()->viewer;
    ASSERT_EQ(*v->rows, (std::vector<long>{1, 2, 3, 4, 5, 6}));

    // Not the last slot: its folder goes, its name and flags stay, its row is redrawn.
    *v->selection = {5};
    EXPECT_EQ(object_commandenabled(ctl, K("removepath")), 1);
    v->log->clear();
    EXPECT_EQ(object_handlecommand(ctl, K("removepath"), 0, nullptr, nullptr), 0);
    // Emptied instead of taken out, so that slot 6 keeps its number. The label and flags stay and
    // are ready for another folder.
    EXPECT_EQ(pref_slot(5), (slot_state{"<none>", "first", 1}));
    EXPECT_FALSE(on_search_path(path("a")));
    EXPECT_FALSE(on_search_path(path("a/inner")));
    EXPECT_TRUE(on_search_path(path("b")));
    EXPECT_NE(std::find(v->log->begin(), v->log->end(), "redrawrow 5"), v->log->end());
    EXPECT_EQ(*v->rows, (std::vector<long>{1, 2, 3, 4, 5, 6}));

    // The last slot: cleared whole, its row deleted.
    *v->selection = {6};
    EXPECT_EQ(object_handlecommand(ctl, K("removepath"), 0, nullptr, nullptr), 0);
    EXPECT_EQ(pref_slot(6), (slot_state{"<none>", "<none>", 0}));
    EXPECT_FALSE(on_search_path(path("b")));
    EXPECT_EQ(*v->rows, (std::vector<long>{1, 2, 3, 4, 5}));
    // Slot 5 has no folder any more but still counts, because it keeps its label. The size
    // therefore drops from 6 to 5 and no further.
    EXPECT_EQ(path_getprefsize(PATHPREF_SEARCH), 5);
    object_free(x);
}

TEST_F(FilePreferencesOwn, AddPathStoresTheNextSlotEmptyRecursiveAndNamed) {
    user_slot(5, "a", 1, "a");
    t_filepreferences *x = filepreferences_new(nullptr);
    EXPECT_EQ(object_handlecommand(reinterpret_cast<object *>(x), K("addpath"), 0, nullptr, nullptr), 0);
    // The label is "userpath_" and the slot number. The flags 1 mean that a folder chosen later is
    // searched with its subfolders.
    EXPECT_EQ(pref_slot(6), (slot_state{"<none>", "userpath_6", 1}));
    EXPECT_EQ(path_getprefsize(PATHPREF_SEARCH), 6);
    EXPECT_EQ(object_handlecommand(reinterpret_cast<object *>(x), K("addpath"), 0, nullptr, nullptr), 0);
    // Slot 6 has no folder yet, but it counts towards the size, so the next path gets a slot of
    // its own.
    EXPECT_EQ(pref_slot(7), (slot_state{"<none>", "userpath_7", 1}));
    object_free(x);
}

// With only two built-in libraries the slots 3 and 4 stand empty: a new
// path still goes past them, to the first slot that is saved.
TEST_F(FilePreferencesOwn, AddPathPastEmptyBuiltInSlotsTakesTheFirstUserSlot) {
    clear_slots();
    path_setprefstring(PATHPREF_SEARCH, 1, none_sym(), 17, K("User Library"), 0);
    path_setprefstring(PATHPREF_SEARCH, 2, none_sym(), 17, K("Global Library"), 0);
    ASSERT_EQ(path_getprefsize(PATHPREF_SEARCH), 2);
    t_filepreferences *x = filepreferences_new(nullptr);
    EXPECT_EQ(object_handlecommand(reinterpret_cast<object *>(x), K("addpath"), 0, nullptr, nullptr), 0);
    // The size is 2, so size plus one would be 3, one of the slots kept for built-in folders. The
    // new path goes to 5 instead.
    EXPECT_EQ(pref_slot(5), (slot_state{"<none>", "userpath_5", 1}));
    EXPECT_EQ(pref_slot(3), (slot_state{"<none>", "<none>", 0}));
    // The size reaches to the last slot in use, so the empty slots 3 and 4 are counted too.
    EXPECT_EQ(path_getprefsize(PATHPREF_SEARCH), 5);
    object_free(x);
}

TEST_F(FilePreferencesOwn, SettingAPathOrFlagsMovesTheFolderOnTheSearchPath) {
    path_setprefstring(PATHPREF_SEARCH, 5, none_sym(), 1, K("mine"), 0);

    // A path into an empty slot: added with its subfolders (flags 1).
    EXPECT_EQ(pathslot_setpath(nullptr, 5, K(path("c").c_str())), 0);
    // The slot holds the conformed name, not the text passed in, so the expected value goes
    // through slot_form.
    EXPECT_EQ(pref_slot(5), (slot_state{slot_form(path("c")), "mine", 1}));
    EXPECT_TRUE(on_search_path(path("c")));
    EXPECT_TRUE(on_search_path(path("c/inner")));

    // Another path: the old folder goes, the new one comes.
    EXPECT_EQ(pathslot_setpath(nullptr, 5, K(path("a").c_str())), 0);
    EXPECT_FALSE(on_search_path(path("c")));
    EXPECT_FALSE(on_search_path(path("c/inner")));
    EXPECT_TRUE(on_search_path(path("a/inner")));

    // Flags: the folder is added again, with or without its subfolders.
    EXPECT_EQ(pathslot_setflags(nullptr, 5, 0), 0);
    EXPECT_EQ(pref_slot(5), (slot_state{slot_form(path("a")), "mine", 0}));
    EXPECT_TRUE(on_search_path(path("a")));
    EXPECT_FALSE(on_search_path(path("a/inner")));
    EXPECT_EQ(pathslot_setflags(nullptr, 5, 1), 0);
    EXPECT_TRUE(on_search_path(path("a/inner")));
    // Put in collectives without "Subfolders": searched alone, as the saved
    // search-path file ("setsearchpath_nonrecursive") has it at the next start.
    EXPECT_EQ(pathslot_setflags(nullptr, 5, 256), 0);
    EXPECT_TRUE(on_search_path(path("a")));
    EXPECT_FALSE(on_search_path(path("a/inner")));

    // The name alone: path and flags stay.
    EXPECT_EQ(pathslot_setname(nullptr, 5, K("renamed")), 0);
    EXPECT_EQ(pref_slot(5), (slot_state{slot_form(path("a")), "renamed", 256}));

    // Back to no folder: taken off the search path; an empty slot's flags change nothing.
    EXPECT_EQ(pathslot_setpath(nullptr, 5, none_sym()), 0);
    EXPECT_FALSE(on_search_path(path("a")));
    // The flags are still stored, as the last check shows, but with no folder in the slot there is
    // nothing to put on the search path.
    EXPECT_EQ(pathslot_setflags(nullptr, 5, 1), 0);
    EXPECT_FALSE(on_search_path(path("a")));
    EXPECT_EQ(pref_slot(5), (slot_state{"<none>", "renamed", 1}));
}

TEST_F(FilePreferencesOwn, ListPathsShowsTheSearchPath) {
    user_slot(5, "d", 0, "d");
    t_filepreferences *x = filepreferences_new(nullptr);
    EXPECT_EQ(object_commandenabled(reinterpret_cast<object *>(x), K("listpaths")), 1);
    EXPECT_EQ(object_handlecommand(reinterpret_cast<object *>(x), K("listpaths"), 0, nullptr, nullptr), 0);
    ASSERT_EQ(windows().editors.size(), 1u);
    // The expected text is read after the command has run, so nothing may change the search path
    // between the two.
    EXPECT_EQ(windows().editors.front(), "Path List|utf-8|" + search_text());
    EXPECT_NE(windows().editors.front().find(system_name(path("d")) + "\n"), std::string::npos);
    windows().editors.clear();
    object_free(x);
}

// The application's own window, in the editor: shown by the "File
// Preferences" command and kept up to date by the search-path preferences.
constexpr const char *kEditorChild = "QOR_FILEPREFERENCES_EDITOR_CHILD";

// Stands in for the application in the child run: when told that the search-path preferences have
// changed, it passes this on to the controller's window.
class refresh_on_change : public console {
public:
    // The leading :: is needed. Without it the name would mean this member, and the call would
    // repeat itself without end.
    void filepreferences_update() override { ::filepreferences_update(); }
};

TEST(FilePreferencesEditor, TheApplicationsWindowFollowsTheSearchPathPreferences) {
    // Starts this same test program again, limited to the child test. The environment is given to
    // the child alone, so the editor setting does not reach the other tests, which run as the
    // runtime application.
    auto r = run_program("/proc/self/exe", {"--gtest_filter=FilePreferencesEditorChild.*"},
                         {"QOR_TEST_TARGET_FLAGS=1", std::string(kEditorChild) + "=1"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // The exit code is not enough: a skipped child also ends with 0, but it does not report one
    // passed test.
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

TEST(FilePreferencesEditorChild, Run) {
    // In an ordinary run of all tests the variable is not set, and the body must not run there.
    if (!std::getenv(kEditorChild)) GTEST_SKIP() << "runs as a child of the editor test";
    install_window_standins();
    filepreferences_initclass();
    refresh_on_change app;
    // Connects app for the whole test, so preference changes made by the commands below reach
    // refresh_on_change.
    core_table_scope scope(&app);
    const long made = windows().patchers_made;
    qor_filepreferences();
    qor_filepreferences();  // one controller for the run, one window
    ASSERT_EQ(windows().patchers_made, made + 1);
    standin_patcher *p = windows().patchers.back();
    ASSERT_NE(p->viewer, nullptr);
    EXPECT_EQ(p->shown, 2);
    // qor_filepreferences returns nothing, so the viewer's owner is the way to get hold of the
    // application's controller.
    auto *ctl = p->viewer->owner;
    const long count = path_getprefsize(PATHPREF_SEARCH);
    EXPECT_EQ(static_cast<long>(p->viewer->rows->size()), count);

    // The new slot's row comes with the preferences' notification, past the
    // built-in slots (rows for those of them that stand empty come with it).
    EXPECT_EQ(object_handlecommand(ctl, K("addpath"), 0, nullptr, nullptr), 0);
    // Slots 1 to 4 are kept for built-in folders, so the new slot is never below 5. A count of 2
    // gives 5, a count of 6 gives 7. The rows run up to it without gaps.
    const long added = std::max(count, 4L) + 1;
    EXPECT_EQ(static_cast<long>(p->viewer->rows->size()), added);
    EXPECT_EQ(p->viewer->rows->back(), added);

    // Closed, the window is forgotten; the next command makes a new one.
    object_free(p);
    // Must cope with a controller that exists but has no window. From here on p is gone and must
    // not be used.
    filepreferences_update();
    qor_filepreferences();
    // One window from the first command and one from this last command; the update in between must
    // not have made any.
    EXPECT_EQ(windows().patchers_made, made + 2);
}

}  // namespace
