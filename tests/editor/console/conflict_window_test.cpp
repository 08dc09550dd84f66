// The conflict window of a patcher carrying a collective: one row per entry
// whose disk copy differs, the versions' texts, the action column's text,
// colour, style, value and menu, choosing an action, listing the conflicts,
// refreshing the rows, the window's place kept with its patcher, and a
// window whose viewer box cannot be made.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "box_harness.h"
#include "displaced_class.h"
#include "editor/console/conflict_window.h"
#include "folder_fixture.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_collectives.h"
#include "qor/qor_dataview.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;
using qor::editor::console::t_rceditor;
using qor::editor::console::t_rcviewer;

namespace {

symbol *Y(const char *s) { return gensym(s); }
// Packs four characters with the first in the highest byte, so "TEXT" gives 0x54455854. The
// parameter accepts only arrays of five, four characters and the closing zero, so a literal of
// another length does not compile. The unsigned casts keep a character above 127 from spreading
// its sign into the higher bytes.
constexpr t_fourcc code(const char (&c)[5]) {
    return (t_fourcc(static_cast<unsigned char>(c[0])) << 24) | (t_fourcc(static_cast<unsigned char>(c[1])) << 16) |
           (t_fourcc(static_cast<unsigned char>(c[2])) << 8) | t_fourcc(static_cast<unsigned char>(c[3]));
}

constexpr uint32_t kOld = 3000000000u;   // seconds since 1904
// Given to both copies of c.txt, whose sizes still differ, to make a conflict with equal dates.
constexpr uint32_t kSame = 3100000000u;

// Expected dates are computed when the test runs instead of written out, since a relative format
// may word the same moment differently on another day.
std::string date_text(uint64_t seconds) {
    t_datetime d{};
    systime_secondstodate(seconds, &d);
    char text[256] = {};
    sysdateformat_formatdatetime(&d, SYSDATEFORMAT_RELATIVE, 0, text, sizeof text);
    return text;
}

struct file_spec {
    const char *name;
    t_fourcc type;
    size_t size;    // in the collective
    uint32_t date;  // in the collective
};

// Tests build a collective with `collective()`, hand it to a patcher with `owner_with()`, send
// that patcher "resolveconflicts" and fetch the editor with `editor_of()`. The remaining helpers
// send the viewer box or the editor the messages that a data view or a menu command would.
class ConflictWindow : public folder_test {
protected:
    void SetUp() override {
        folder_test::SetUp();
        install_patcher_standins();
        path_addpath(folder_, 0, 0);
    }
    void TearDown() override {
        // Patchers go first and take the collectives they carry with them. The second loop then
        // releases only those that were never handed over.
        for (object *p : owners) object_free(p);
        for (t_xpcoll *c : collectives) xpcoll_dereference(c);
        // The views of the conflict windows' patchers close with them, as
        // the window layer closes them.
        qor::test::close_orphan_views();
        path_removepath(folder_);
        path_freecache();
    }
    // A collective (kept outside the search path) holding the entries, opened
    // and checked against the disk copies.
    t_xpcoll *collective(const std::string &name, const std::vector<file_spec> &files) {
        const std::string where = scratch_folder(name + "-coll");
        t_path folder = 0;
        char ignored[QOR_PATH_CHARS];
        // ASSERT macros return without a value and cannot be used in a function that returns a
        // pointer. Failures are recorded with EXPECT instead, and a collective that did not open
        // comes back as null for the caller to check.
        EXPECT_EQ(path_frompathname(where.c_str(), &folder, ignored), 0);
        t_xpcoll *w = nullptr;
        EXPECT_EQ(xpcoll_beginwrite((name + ".qbc").c_str(), folder, &w), 0);
        for (const file_spec &f : files) {
            t_handle h = sysmem_newhandleclear(static_cast<long>(f.size));
            xpcoll_addhandle(w, h, f.name, f.type, 0, 0, 0, f.date);
            sysmem_freehandle(h);
        }
        EXPECT_EQ(xpcoll_endwrite(w), 0);
        t_xpcoll *x = xpcoll_open((name + ".qbc").c_str(), folder, 0, 0, 0, nullptr);
        EXPECT_NE(x, nullptr);
        if (!x) return nullptr;
        // Listed at once, so TearDown releases it even if the test stops before a patcher takes
        // it.
        collectives.push_back(x);
        path_freecache();
        xpcoll_initmerge(x, 0);
        return x;
    }
    // Moves the duty of release from `collectives` to the patcher; leaving `x` in the list would
    // release it twice. The caller may go on using `x` for as long as the patcher lives.
    object *owner_with(t_xpcoll *x) {
        object *p = make_patcher();
        owners.push_back(p);
        object_attr_setobj(p, Y("collective"), reinterpret_cast<object *>(x));
        // The patcher holds the collective now, as a loaded one does, and
        // lets it go when it is freed.
        collectives.erase(std::remove(collectives.begin(), collectives.end(), x), collectives.end());
        return p;
    }
    // Looks the editor up afresh on each call and gives null when the patcher keeps none. Tests
    // rely on that to see that the editor has gone, and must call again after a window is
    // reopened.
    static t_rceditor *editor_of(object *p) {
        object *e = nullptr;
        return object_obex_lookup(p, Y("resolveconflicts_editor"), &e) == 0 ? reinterpret_cast<t_rceditor *>(e)
                                                                               : nullptr;
    }
    static std::string cell(t_rcviewer *v, const char *col, long row) {
        // The length passed in the message has to match this array. Zeroing it makes an unanswered
        // message read as an empty string.
        char text[2048] = {};
        object_method(&v->box.b_ob, Y("getcelltext"), Y(col), reinterpret_cast<void *>(row), text,
                      reinterpret_cast<void *>(2048));
        return text;
    }
    static long value(t_rcviewer *v, long row) {
        atom a[2];
        // `n` carries the room available in and the number of atoms out. Anything but exactly one
        // atom gives -1, which is no valid action; an unanswered message leaves `n` at 2 and so
        // gives -1 too.
        long n = 2;
        object_method(&v->box.b_ob, Y("getcellvalue"), Y("action"), reinterpret_cast<void *>(row), &n, a);
        return n == 1 ? static_cast<long>(atom_getlong(a)) : -1;
    }
    // Returns the menu's words in order and checks that each item is enabled. `n` goes in as the
    // room for 8 items and comes back as their number.
    static std::vector<std::string> menu(t_rcviewer *v, long row) {
        atom items[8];
        long n = 8;
        char *on = nullptr;
        long ticked = -1;
        object_method(&v->box.b_ob, Y("getcellmenu"), Y("action"), reinterpret_cast<void *>(row), &n, items, &on,
                      &ticked);
        std::vector<std::string> out;
        for (long i = 0; i < n; ++i) {
            out.emplace_back(atom_getsym(items + i)->name);
            // A null flag array counts as every item being enabled.
            EXPECT_EQ(on ? on[i] : 1, 1);
        }
        // The flags are allocated while the message is answered, and the caller has to free them.
        if (on) sysmem_freeptr(on);
        return out;
    }
    // `index` follows the order of the menu: 0 for no action, 1 for the device version, 2 for the
    // disk version.
    static void choose(t_rcviewer *v, long row, long index) {
        atom a;
        atom_setlong(&a, index);
        object_method(&v->box.b_ob, Y("action_setvalue"), Y("action"), reinterpret_cast<void *>(row),
                      reinterpret_cast<void *>(1), &a);
    }
    // Goes to the editor object, not to the viewer box that the cell helpers address.
    static long command(t_rceditor *e, const char *name) {
        atom rv;
        atom_setlong(&rv, 0);
        return object_method_typed(&e->ob, Y(name), 0, nullptr, &rv);
    }
    // The date is set after writing, because writing the file gives it the current time. A date of
    // 0 leaves that time in place.
    void disk(const char *name, size_t size, uint32_t date = 0) {
        write(name, std::string(size, 'd'));
        if (date) path_setfilemoddate(name, folder_, date);
    }

    std::vector<object *> owners;
    // Holds only the collectives that no patcher carries yet.
    std::vector<t_xpcoll *> collectives;
    console heard;
    // Declared after `heard` because it takes its address: members are built in this order and
    // destroyed in reverse, so the console outlives the scope that uses it.
    core_table_scope scope{&heard};
};

TEST_F(ConflictWindow, RowsShowEachConflictWithItsVersionsAndAction) {
    disk("a.txt", 100);
    disk("b.txt", 100);
    disk("c.txt", 100, kSame);
    disk("same.txt", 10);
    // same.txt is stored with the size and modification date its disk copy really has, so the
    // merge check finds nothing to report for it.
    uint64_t samedate = 0;
    {
        t_ptr_uint d = 0;
        path_getfilemoddate("same.txt", folder_, &d);
        samedate = d;
    }
    // 1536 bytes must read "1 KB", and 2097151, one byte short of 2 MB, must read "1 MB", which
    // shows that sizes are cut down and not rounded. same.txt stands second so that row 2 has to
    // be b.txt: rows count the conflicts, not the entries.
    t_xpcoll *x = collective("rows", {{"a.txt", code("TEXT"), 1536, kOld},
                                      {"same.txt", code("TEXT"), 10, static_cast<uint32_t>(samedate)},
                                      {"b.txt", code("TEXT"), 2097151, kOld},
                                      {"c.txt", code("TEXT"), 7, kSame}});
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(xpcoll_numconflicts(x), 3) << "same.txt matches its disk copy";
    object *owner = owner_with(x);
    object_method(owner, Y("resolveconflicts"));
    t_rceditor *e = editor_of(owner);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->viewer, nullptr);
    t_rcviewer *v = e->viewer;
    EXPECT_EQ(jdataview_getnumrows(v->dv), 3);
    EXPECT_EQ(object_attr_getlong(e->patcher, Y("locked")), 1);

    EXPECT_EQ(cell(v, "name", 1), "a.txt");
    EXPECT_EQ(cell(v, "name", 2), "b.txt");
    EXPECT_EQ(cell(v, "name", 3), "c.txt");
    EXPECT_EQ(cell(v, "device", 1), date_text(kOld) + " - 1 KB");
    EXPECT_EQ(cell(v, "device", 2), date_text(kOld) + " - 1 MB");
    EXPECT_EQ(cell(v, "device", 3), date_text(kSame) + " - 7 bytes");
    EXPECT_EQ(cell(v, "disk", 3), date_text(kSame) + " - 100 bytes");

    // Actions: the merge check chose the device version; set one of each.
    choose(v, 1, 0);
    choose(v, 3, 2);
    const std::string device = "\u2190 Use Device Version", diskv = "Use Disk Version \u2192";
    const struct {
        long row;
        std::string text;
        long value;
        bool red;
    } rows[] = {{1, "Choose...", 0, true}, {2, device, 1, false}, {3, diskv, 2, false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(cell(v, "action", r.row), r.text);
        EXPECT_EQ(value(v, r.row), r.value);
        // Starts as opaque black, and the style below as 0, so a row that needs no emphasis passes
        // whether the viewer writes these values or leaves them alone.
        t_jrgba colour{0, 0, 0, 1};
        object_method(&v->box.b_ob, Y("getcelltextcolor"), Y("action"), reinterpret_cast<void *>(r.row), &colour);
        long style = 0, second = 0;
        object_method(&v->box.b_ob, Y("getcelltextstyle"), Y("action"), reinterpret_cast<void *>(r.row), &style,
                      &second);
        if (r.red) {
            EXPECT_EQ(colour.red, 1);
            EXPECT_EQ(colour.green, 0);
            EXPECT_EQ(style, 1);
        } else {
            EXPECT_EQ(colour.red, 0);
            EXPECT_EQ(style, 0);
        }
    }
    // "No Action" keeps "Choose..."; the menu's words follow the dates.
    choose(v, 1, 0);
    EXPECT_EQ(cell(v, "action", 1), "Choose...");
    // The disk copy of a.txt has just been written and is newer than `kOld`. For c.txt neither
    // date is newer, so both choices say "(Older)".
    EXPECT_EQ(menu(v, 1), (std::vector<std::string>{"No Action", "\u2190 Use (Older) Device Version",
                                                    "Use (Newer) Disk Version \u2192"}));
    EXPECT_EQ(menu(v, 3), (std::vector<std::string>{"No Action", "\u2190 Use (Older) Device Version",
                                                    "Use (Older) Disk Version \u2192"}))
        << "equal dates";
    choose(v, 1, 1);
    EXPECT_EQ(cell(v, "action", 1), device);
    choose(v, 1, 2);
    EXPECT_EQ(cell(v, "action", 1), diskv);

    // Listing: one line per conflict.
    heard.clear();
    command(e, "listconflicts");
    const std::vector<std::string> lines = heard.lines();
    ASSERT_EQ(lines.size(), 3u);
    // The disk part is taken from the cell because the date of a.txt is the moment the test wrote
    // it.
    EXPECT_EQ(lines[0], "conflict 1: a.txt: device (" + date_text(kOld) + " - 1 KB), disk (" + cell(v, "disk", 1) + ")");

    // The last one's disk copy goes: the refresh takes its row away.
    std::filesystem::remove(path("c.txt"));
    // The order matters: the cached lookup of the removed file is dropped, the conflicts are
    // worked out again, and only then are the rows refreshed from them. The patcher still holds
    // `x`, so the pointer remains good.
    path_freecache();
    xpcoll_initmerge(x, 0);
    command(e, "refreshconflicts");
    EXPECT_EQ(jdataview_getnumrows(v->dv), 2);
    // c.txt was the last row, so the rows before it keep their numbers.
    EXPECT_EQ(cell(v, "name", 2), "b.txt");

    // Showing again keeps the one editor.
    object_method(owner, Y("resolveconflicts"));
    EXPECT_EQ(editor_of(owner), e);
}

// Two ways of not conflicting are covered: same.txt equals its disk copy in size and date, and
// elsewhere.txt has no disk copy at all. The window still opens, with no rows and nothing to list.
TEST_F(ConflictWindow, ACollectiveWithoutConflictsOpensAnEmptyTable) {
    disk("same.txt", 10);
    t_ptr_uint d = 0;
    path_getfilemoddate("same.txt", folder_, &d);
    t_xpcoll *x = collective("none", {{"same.txt", code("TEXT"), 10, static_cast<uint32_t>(d)},
                                      {"elsewhere.txt", code("TEXT"), 10, kOld}});
    ASSERT_NE(x, nullptr);
    object *owner = owner_with(x);
    object_method(owner, Y("resolveconflicts"));
    t_rceditor *e = editor_of(owner);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->viewer, nullptr);
    EXPECT_EQ(jdataview_getnumrows(e->viewer->dv), 0);
    heard.clear();
    command(e, "listconflicts");
    EXPECT_TRUE(heard.lines().empty());
}

TEST_F(ConflictWindow, AnExternalBundleShowsItsDateAlone) {
    // The disk copy is a folder bearing the entry's name, with one file inside it.
    std::filesystem::create_directories(path("rc.bundle.qbo"));
    write("rc.bundle.qbo/Info.json", "{}");
    t_xpcoll *x = collective("bundle", {{"rc.bundle.qbo", code("iLaX"), 3000, kOld}});
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(xpcoll_numconflicts(x), 1);
    object *owner = owner_with(x);
    object_method(owner, Y("resolveconflicts"));
    t_rceditor *e = editor_of(owner);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->viewer, nullptr);
    // The entry holds 3000 bytes, yet no size follows the date as it would for a plain file.
    EXPECT_EQ(cell(e->viewer, "device", 1), date_text(kOld));
}

TEST_F(ConflictWindow, ReopeningUsesTheRectangleItHadWhenClosed) {
    t_xpcoll *x = collective("rect", {});
    ASSERT_NE(x, nullptr);
    object *owner = owner_with(x);
    object_method(owner, Y("resolveconflicts"));
    t_rceditor *e = editor_of(owner);
    ASSERT_NE(e, nullptr);
    t_rect r{};
    ASSERT_EQ(jpatcher_get_defrect(e->patcher, &r), 0);
    // With nothing remembered yet, the window opens at its default place, 200, 100, with a size of
    // 660 by 380.
    EXPECT_EQ(r.x, 200);
    EXPECT_EQ(r.y, 100);
    EXPECT_EQ(r.width, 660);
    EXPECT_EQ(r.height, 380);
    object *view = jpatcher_get_firstview(e->patcher);
    ASSERT_NE(view, nullptr);
    atom moved[4];
    atom_setfloat(moved, 40);
    atom_setfloat(moved + 1, 50);
    atom_setfloat(moved + 2, 500);
    atom_setfloat(moved + 3, 300);
    // The rectangle is changed on the view, as moving the window would do, and not on the patcher.
    // Closing has to pick it up from there for the next opening.
    object_attr_setvalueof(view, Y("rect"), 4, moved);
    // Frees the window's own patcher, not the one that carries the collective. The editor goes
    // with it, so `e` must not be used again until it is fetched anew; `owner` survives and opens
    // the second window.
    object_free(e->patcher);
    EXPECT_EQ(editor_of(owner), nullptr) << "the editor went with its window";
    object_method(owner, Y("resolveconflicts"));
    e = editor_of(owner);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(jpatcher_get_defrect(e->patcher, &r), 0);
    EXPECT_EQ(r.x, 40);
    EXPECT_EQ(r.y, 50);
    EXPECT_EQ(r.width, 500);
    EXPECT_EQ(r.height, 300);
}

TEST_F(ConflictWindow, WithoutTheViewerClassTheWindowOpensEmpty) {
    t_xpcoll *x = collective("noviewer", {});
    ASSERT_NE(x, nullptr);
    object *owner = owner_with(x);
    object_method(owner, Y("resolveconflicts"));  // the classes are made
    // The kept editor has to go first, since a patcher that still has one shows it again instead
    // of making a new viewer box.
    object_free(editor_of(owner));
    // The class pointer is fetched before the class is displaced, because the lookup by name is
    // what displacing takes away and the pointer is needed to register it again.
    qorclass *viewer = class_findbyname(Y("box"), Y("rcviewer"), nullptr);
    ASSERT_NE(viewer, nullptr);
    displace_class("box", "rcviewer");
    heard.clear();
    object_method(owner, Y("resolveconflicts"));
    // The editor must exist even without its viewer: a missing box leaves `viewer` null and prints
    // an error, but does not stop the window from opening.
    t_rceditor *e = editor_of(owner);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->viewer, nullptr);
    EXPECT_NE(error_texts(heard), std::vector<std::string>{});
    bool said = false;
    // Other errors may be printed as well, so it is enough that one of them contains this text.
    for (const std::string &t : error_texts(heard)) said = said || t.find("could not make rcviewer") != std::string::npos;
    EXPECT_TRUE(said);
    // Class registration outlasts a single test, so the viewer class is put back for those that
    // run later in the same process.
    class_register(Y("box"), viewer);
}

}  // namespace
