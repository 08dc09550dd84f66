// Drags over a patcher: the actions it offers for what is dragged, its name
// space and its lock, and what the chosen action makes (boxes with their
// texts and places, pastes, colours), each an undoable edit.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "corpus_replay.h"
#include "fuzz/drop_action_checks.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_dictobj.h"
#include "qor/qor_drag.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;

namespace {

// The editor: a patcher can be unlocked.
const int kEditorTarget = [] {
    // Set while statics are initialised, so the flag is in the environment before any test body
    // runs. The last argument, 1, replaces a value already there.
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }

// --- A view that records what the drop asks of it -----------------------------------------------------

struct drop_view {
    // Must stay the first member: the fixture keeps only a pointer to ob and casts it back to
    // drop_view, which holds only while both share one address.
    object ob;
    object *patcher;
    char locked;
    char gridsnap;
    double rect[4];
    // Held by pointer because object_alloc's memory is merely cast to this type and no C++
    // constructor runs. SetUp makes the vector and dv_free deletes it.
    std::vector<std::string> *heard;
};

// Like the other handlers here, it only notes the request as one line of text and does nothing to
// the box. Tests compare the whole list, so both the wording and the order of requests count.
void dv_begineditbox(drop_view *v, object *) { v->heard->push_back("begineditbox"); }
void dv_insertboxtext(drop_view *v, object *, symbol *text) { v->heard->push_back(std::string("insertboxtext ") + text->name); }
void dv_dragactive(drop_view *v, long on) { v->heard->push_back("dragactive " + std::to_string(on)); }
void dv_caret(drop_view *v, long at) { v->heard->push_back("caret " + std::to_string(at)); }
void dv_region(drop_view *v, long from, long to) {
    v->heard->push_back("highlight " + std::to_string(from) + " " + std::to_string(to));
}
// Given to class_new as the free function, so object_free(view) in TearDown also releases the
// record.
void dv_free(drop_view *v) { delete v->heard; }

qorclass *drop_view_class() {
    // The static runs the registration once per process, however many tests allocate a view.
    static qorclass *c = [] {
        qorclass *k = class_new("test_patcherdropview", nullptr, as_method(dv_free), sizeof(drop_view), nullptr, 0);
        // The struct fields are exposed as named attributes at their offsets, so code that knows a
        // view only as an object can reach them. The decision table sets the lock that way,
        // through "locked".
        class_addattr(k, attr_offset_new("patcher", S("object"), 0, nullptr, nullptr, offsetof(drop_view, patcher)));
        class_addattr(k, attr_offset_new("locked", S("char"), 0, nullptr, nullptr, offsetof(drop_view, locked)));
        class_addattr(k, attr_offset_new("gridsnap", S("char"), 0, nullptr, nullptr, offsetof(drop_view, gridsnap)));
        class_addattr(k, attr_offset_array_new("rect", S("float64"), 4, 0, nullptr, nullptr, 0, offsetof(drop_view, rect)));
        class_addmethod(k, as_method(dv_begineditbox), "begineditbox", ARG_DIRECT, 0);
        class_addmethod(k, as_method(dv_insertboxtext), "insertboxtext", ARG_DIRECT, 0);
        class_addmethod(k, as_method(dv_dragactive), "dragactive", ARG_DIRECT, 0);
        class_addmethod(k, as_method(dv_caret), "seteditboxcaretposition", ARG_DIRECT, 0);
        class_addmethod(k, as_method(dv_region), "seteditboxhighlightedregion", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// --- Dragged things ------------------------------------------------------------------------------------

// An attribute or message from the inspector or the reference: a name and a
// role, with a format when asked for one.
struct dragged {
    // First for the same reason as in drop_view: add_item hands &d->ob to the drag as the item
    // itself.
    object ob;
    symbol *dragrole;
    symbol *name;
    t_jrgba color;
    symbol *label;
};
void dragged_getname(dragged *x, symbol **name) {
    if (name) *name = x->name;
}
// As an attribute answers: into the atoms given when there is room, else
// into atoms of its own.
long dragged_getformat(dragged *, long *count, atom **av) {
    // A failed allocation returns before anything is written through av; on success the two atoms
    // are filled in place.
    if (atom_alloc_array(2, count, av, nullptr) != 0) return -4;
    atom_setsym(*av, S("$1"));
    atom_setsym(*av + 1, S("$2"));
    return 0;
}

// The first call registers both classes whichever one is asked for, since both statics are
// initialised on the way to the return. Later calls only pick one.
qorclass *dragged_class(bool format) {
    auto make = [](const char *name, bool with_format) {
        qorclass *k = class_new(name, nullptr, nullptr, sizeof(dragged), nullptr, 0);
        class_addattr(k, attr_offset_new("dragrole", S("symbol"), 0, nullptr, nullptr, offsetof(dragged, dragrole)));
        class_addattr(k, attr_offset_array_new("color", S("float64"), 4, 0, nullptr, nullptr, 0, offsetof(dragged, color)));
        class_addattr(k, attr_offset_new("label", S("symbol"), 0, nullptr, nullptr, offsetof(dragged, label)));
        class_addmethod(k, as_method(dragged_getname), "getname", ARG_DIRECT, 0);
        // The one difference between the two classes. An attribute item that answers getformat is
        // offered three actions and one that doesn't is offered two.
        if (with_format) class_addmethod(k, as_method(dragged_getformat), "getformat", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    };
    static qorclass *plain = make("test_patcherdropitem", false);
    static qorclass *formatted = make("test_patcherdropitem_format", true);
    return format ? formatted : plain;
}

// Each test gets a new patcher, controller, recording view and drag. The usual path is to add
// files or items to the drag, call accepts() to have the patcher fill in its actions, or drop() to
// run one as well, then read the result through boxes(), saved(), rect() and heard().
class PatcherDrops : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        jdrag_initclass();
        patcher = make_patcher();
        controller = jpatcher_get_controller(patcher);
        auto *v = static_cast<drop_view *>(object_alloc(drop_view_class()));
        v->patcher = patcher;
        // Needed before the patcher sends the view anything, because the handlers push into this
        // vector without a null check.
        v->heard = new std::vector<std::string>;
        // A width of 400 and a height of 300. The insertion test depends on them: its first box is
        // expected at 200, 150, half of each.
        v->rect[2] = 400;
        v->rect[3] = 300;
        view = &v->ob;
        drag = jdrag_new();
        // The menu function is set without naming a drag, so it outlasts the test that set it.
        // Clearing it here and in TearDown keeps one test's choice from answering another test's
        // menu.
        jdrag_setmenufn(nullptr);
    }
    void TearDown() override {
        jdrag_new();  // lets go of the items
        jdrag_setmenufn(nullptr);
        // These must go after the jdrag_new() above, or the old drag would still refer to freed
        // items.
        for (dragged *d : items) object_free(d);
        object_free(view);
        object_free(patcher);
    }

    // Returns a reference, so a test can clear the record between two drops on the same view.
    std::vector<std::string> &heard() { return *reinterpret_cast<drop_view *>(view)->heard; }

    // Builds a filedrag object from a key, a name and a role, in that order. The drag is given
    // ownership, so the object is not put in items and TearDown does not free it.
    void add_file(const std::string &name, const char *role) {
        atom a[3];
        atom_setsym(a, S("testkey"));
        atom_setsym(a + 1, S(name.c_str()));
        atom_setsym(a + 2, S(role));
        jdrag_addowned(drag, static_cast<object *>(object_new_typed(S("nobox"), S("filedrag"), 3, a)));
    }
    // The item is added as a source and stays the fixture's to free, through items. The returned
    // pointer lets a test set further fields, such as the colour, before dropping.
    dragged *add_item(const char *name, const char *role, bool format = false) {
        auto *d = static_cast<dragged *>(object_alloc(dragged_class(format)));
        d->name = S(name);
        d->dragrole = S(role);
        items.push_back(d);
        jdrag_addsource(drag, &d->ob);
        return d;
    }
    // Reduces the pointer-sized answer to 1 or 0 so tests can compare it as a number. The call
    // also has an effect: it adds the offered actions to the drag, which methods() and
    // description() then read.
    long accepts() { return object_method(patcher, S("acceptsdrag"), drag, view) ? 1 : 0; }
    // The selectors in the order offered, with an empty string for an action without one. The
    // order matters, because a menu answer picks an action by its place.
    std::vector<std::string> methods() {
        std::vector<std::string> out;
        for (long i = 0; i < jdrag_actioncount(drag); ++i) {
            symbol *sel = nullptr;
            jdrag_getaction(drag, i, nullptr, &sel, nullptr, nullptr, nullptr);
            out.push_back(sel ? sel->name : "");
        }
        return out;
    }
    // Gives an empty string when no description is written, so a wrong index shows up as a failed
    // comparison and not as a null pointer.
    std::string description(long i) {
        const char *d = nullptr;
        jdrag_getaction(drag, i, &d, nullptr, nullptr, nullptr, nullptr);
        return d ? d : "";
    }
    void drop(long x = 100, long y = 50) {
        // Actions left by an earlier accepts() are dropped first, so the list holds only what the
        // call below adds.
        jdrag_clearactions(drag);
        // A failure here returns from drop() alone; the calling test goes on and then finds its
        // boxes missing.
        ASSERT_TRUE(accepts());
        object_method(patcher, S("dragdrop"), drag, view, nullptr, x, y);
    }
    // The boxes, oldest first.
    std::vector<t_jbox *> boxes() {
        std::vector<t_jbox *> out;
        for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
            out.push_back(reinterpret_cast<t_jbox *>(b));
        return out;
    }
    // What a box saves under a key (its class, its text).
    std::string saved(t_jbox *b, const char *key) {
        // Has the controller copy this one box into a dictionary and reads boxes, first entry,
        // box, key. Tests thus check the saved form of a box. A step that finds nothing leaves the
        // result empty, so a missing key and an empty text look the same.
        atom a;
        atom_setobj(&a, b);
        t_dictionary *d = nullptr;
        jpatchercontroller_copytodictionary(controller, 1, &a, &d);
        std::string value;
        object *arr = nullptr;
        if (d && dictionary_getatomarray(d, S("boxes"), &arr) == 0 && arr) {
            long ac = 0;
            atom *av = nullptr;
            atomarray_getatoms(reinterpret_cast<t_atomarray *>(arr), &ac, &av);
            object *entry = ac > 0 ? atom_getobj(av) : nullptr;
            object *box = nullptr;
            if (entry && dictionary_getdictionary(reinterpret_cast<t_dictionary *>(entry), S("box"), &box) == 0) {
                const char *s = nullptr;
                // The value may be stored as a string or as a symbol, so both are tried, string
                // first. Either is copied into value before the dictionary is freed.
                if (dictionary_getstring(reinterpret_cast<t_dictionary *>(box), S(key), &s) == 0 && s) value = s;
                else if (symbol *sym = nullptr; dictionary_getsym(reinterpret_cast<t_dictionary *>(box), S(key), &sym) == 0 && sym)
                    value = sym->name;
            }
        }
        if (d) object_free(d);
        return value;
    }
    t_rect rect(t_jbox *b) {
        t_rect r{};
        jbox_get_patching_rect(b, &r);
        return r;
    }

    object *patcher = nullptr;
    object *controller = nullptr;
    object *view = nullptr;
    t_jdrag *drag = nullptr;
    // Only what add_item made; file items belong to their drag.
    std::vector<dragged *> items;
};

// --- Decisions -------------------------------------------------------------------------------------

TEST_F(PatcherDrops, AudioFilesOfferTheFourAudioActionsNamedByTheFirstFile) {
    for (const char *f : {"a.wav", "b.wav", "c.wav"}) add_file(f, "audiofile");
    ASSERT_TRUE(accepts());
    EXPECT_EQ(methods(), (std::vector<std::string>{"drag_audiofile_sound", "drag_audiofile_sfplay",
                                                   "drag_audiofile_buffer", "drag_file_message"}));
    // Three files were added, but the description names just a.wav, the first.
    EXPECT_EQ(description(0), "Create a playlist~ object with a.wav");
    EXPECT_EQ(description(3), "Create a message box with 'open a.wav'");
}

TEST_F(PatcherDrops, DecisionsByRoleNameSpaceAndLock) {
    struct row {
        const char *what;
        std::vector<std::pair<std::string, std::string>> files;  // name, role
        const char *space;
        char locked;
        std::vector<std::string> offered;
    };
    // An empty last column means the drag must be refused; otherwise it lists every selector
    // expected, in order.
    const row rows[] = {
        {"mixed roles match neither", {{"a.wav", "audiofile"}, {"b.png", "imagefile"}}, "box", 0, {}},
        {"locked refuses files", {{"a.wav", "audiofile"}}, "box", 1, {}},
        {"locked takes a module", {{"m", "module"}}, "box", 1, {"drag_module"}},
        {"locked takes a patcher module", {{"m", "patchermodule"}}, "box", 1, {"drag_patchermodule"}},
        {"patcher file",
         {{"x.qorpat", "patcher"}},
         "box",
         0,
         {"drag_patcher_abstraction", "drag_patcher_subpatcher", "drag_patcher_insert", "drag_patcher_bpatcher",
          "drag_patcher_open"}},
        {"a URL is never taken", {{"http://x", "url"}}, "box", 0, {}},
        {"a plain file is read", {{"notes", "file"}}, "box", 0, {"drag_file_message"}},
        {"audio in a patch compiler", {{"a.wav", "audiofile"}}, "velk", 0, {"drag_velk_audiofile_buffer"}},
        {"audio in a signal compiler", {{"a.wav", "audiofile"}}, "dsp.tresk", 0, {}},
        {"its own files there", {{"a.tresk", "treskdsp"}}, "dsp.tresk", 0, {"drag_treskdsp"}},
    };
    for (const row &r : rows) {
        // Each row starts from an empty drag and sets both the name space and the view's lock, so
        // nothing carries over from the row before.
        jdrag_new();
        drag = jdrag_new();
        for (const auto &[name, role] : r.files) add_file(name, role.c_str());
        object_attr_setsym(patcher, S("classnamespace"), S(r.space));
        object_attr_setlong(view, S("locked"), r.locked);
        EXPECT_EQ(accepts(), r.offered.empty() ? 0 : 1) << r.what;
        EXPECT_EQ(methods(), r.offered) << r.what;
    }
}

TEST_F(PatcherDrops, AttributesOfferThreeActionsWithAFormatElseTwo) {
    add_item("size", "attribute", true);
    ASSERT_TRUE(accepts());
    EXPECT_EQ(methods().size(), 3u);
    // A new drag, so the three actions of the first item are not counted with those of the second.
    jdrag_new();
    drag = jdrag_new();
    add_item("size", "attribute", false);
    ASSERT_TRUE(accepts());
    EXPECT_EQ(methods(), (std::vector<std::string>{"drag_attr_attrui", "drag_attr_noargs"}));
}

TEST_F(PatcherDrops, AnObjectIsTakenInAnotherNameSpaceOnlyWhenItsClassIsThere) {
    object_attr_setsym(patcher, S("classnamespace"), S("dsp.tresk"));
    qorclass *k = class_new("pdt.only_here", nullptr, nullptr, sizeof(object), nullptr, 0);
    class_register(S("dsp.tresk"), k);
    // The class is registered as pdt.only_here, while the item's text also holds an argument, 3.
    // Acceptance therefore shows that the class is looked up without its arguments.
    add_item("pdt.only_here 3", "object");
    EXPECT_TRUE(accepts());
    jdrag_new();
    drag = jdrag_new();
    add_item("pdt.nowhere 3", "object");
    EXPECT_FALSE(accepts());
}

TEST_F(PatcherDrops, CouldAcceptAnswersNoForAnUnlockedPatcher) {
    add_file("a.wav", "audiofile");
    jpatcher_set_locked(patcher, 0);
    ASSERT_EQ(jpatcher_get_locked(patcher), 0);
    EXPECT_EQ(object_method(patcher, S("couldacceptdrag"), drag), nullptr) << "the real drop answers";
    EXPECT_EQ(jpatcher_get_locked(patcher), 0);
    EXPECT_EQ(jdrag_actioncount(drag), 0);
}

TEST_F(PatcherDrops, CouldAcceptAsksALockedPatcherAndLeavesItLocked) {
    add_file("a.wav", "audiofile");
    // This is the patcher's own lock. The decision table sets the locked attribute of the view
    // instead, and there a locked view refuses the same kind of file.
    jpatcher_set_locked(patcher, 1);
    EXPECT_NE(object_method(patcher, S("couldacceptdrag"), drag), nullptr);
    EXPECT_EQ(jpatcher_get_locked(patcher), 1);
    EXPECT_EQ(jdrag_actioncount(drag), 0) << "a question adds no actions";
}

TEST_F(PatcherDrops, EnterExitAndDropTellTheViewWhetherTheDragIsActive) {
    add_file("a.wav", "audiofile");
    ASSERT_TRUE(accepts());
    object_method(patcher, S("dragenter"), drag, view, nullptr, 0L, 0L);
    object_method(patcher, S("dragexit"), drag, view, nullptr);
    EXPECT_EQ(heard(), (std::vector<std::string>{"dragactive 1", "dragactive 0"}));
}

// --- Actions ---------------------------------------------------------------------------------------

TEST_F(PatcherDrops, ThreeAudioFilesMakeOnePlaylistWithAllOfThem) {
    for (const char *f : {"a.wav", "b.wav", "my song.wav"}) add_file(f, "audiofile");
    drop();
    const auto made = boxes();
    ASSERT_EQ(made.size(), 1u);
    // Only the name with a space is quoted; without the quotes it would read as two sources.
    EXPECT_EQ(saved(made[0], "text"), "playlist~ @autochan 1 @sources a.wav b.wav \"my song.wav\"");
    EXPECT_EQ(rect(made[0]).x, 100);
    EXPECT_EQ(rect(made[0]).y, 50);
    EXPECT_EQ(jpatchercontroller_undo(controller), 0);
    EXPECT_TRUE(boxes().empty()) << "one undoable step";
}

// Menu answers count from 1, so 2 picks the second action: for audio files that is
// drag_audiofile_sfplay, at index 1 in methods().
long choose_second(long, const char *const *, const unsigned int *const *, long, long) { return 2; }

TEST_F(PatcherDrops, TheMenuChoiceRunsOncePerFileCascaded) {
    for (const char *f : {"a.wav", "b.wav", "c.wav"}) add_file(f, "audiofile");
    jdrag_setmenufn(choose_second);
    // Without a forced menu the first action runs, as in the playlist test above, and would make
    // one box for all three files.
    jdrag_setforcemenu(drag, 1);
    drop(40, 40);
    const auto made = boxes();
    ASSERT_EQ(made.size(), 3u);
    // Each file's box is 25 units further right and down than the last: 40, 65, then 90.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rect(made[i]).x, 40 + 25.0 * static_cast<double>(i));
        EXPECT_EQ(rect(made[i]).y, 40 + 25.0 * static_cast<double>(i));
    }
    EXPECT_EQ(saved(made[0], "text"), "sfplay~ 2 @audiofile a.wav");
}

TEST_F(PatcherDrops, PatchCompilerBuffersNameTheFilesAndAddAMultibuffer) {
    object_attr_setsym(patcher, S("classnamespace"), S("velk"));
    add_file("drums 1.wav", "audiofile");
    drop();
    auto made = boxes();
    ASSERT_EQ(made.size(), 1u);
    // The buffer's name is b_ and the file name with the space and the dot turned into
    // underscores, while @file keeps the real name in quotes.
    EXPECT_EQ(saved(made[0], "text"), "buffer~ b_drums_1_wav @file \"drums 1.wav\" @channels 1");
    // Empties the patcher again, so the count after the next drop covers that drop alone.
    jpatchercontroller_undo(controller);
    jdrag_new();
    drag = jdrag_new();
    add_file("/sounds/kick.wav", "audiofile");
    add_file("snare%s.wav", "audiofile");
    drop();
    made = boxes();
    // Two buffers and, made last, the multibuffer that lists them. The folder /sounds/ is left out
    // of the buffer's name but kept in @file, and the percent sign in snare%s.wav becomes an
    // underscore.
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(saved(made[0], "text"), "buffer~ b_kick_wav @file /sounds/kick.wav @channels 1");
    EXPECT_EQ(saved(made[2], "text"), "multibuffer~ change_me @buffers b_kick_wav b_snare_s_wav ");
}

// The arguments a box's text holds, as symbols (other atoms as "#").
std::vector<std::string> arguments_of(const std::string &text) {
    long ac = 0;
    atom *av = nullptr;
    atom_setparse(&ac, &av, text.c_str());
    std::vector<std::string> out;
    // Starts at 1 to skip the class name. A number becomes "#", so "@autochan 1" reads back as
    // "@autochan", "#".
    for (long i = 1; i < ac; ++i) out.push_back(atom_gettype(av + i) == ATOM_SYM ? atom_getsym(av + i)->name : "#");
    if (av) sysmem_freeptr(av);
    return out;
}

TEST_F(PatcherDrops, AnOddFileNameStaysOneArgumentOfTheBoxMade) {
    // Each name holds characters that box text could treat specially: a dollar argument, a
    // backslash, quotes, an apostrophe with an accented letter, a space with a semicolon. The
    // saved text is parsed back and compared with the name, so the test doesn't fix how the
    // escaping is written.
    for (const char *name : {"$1.txt", "x\\y.txt", "say \"hi\" now.txt", "it's é.txt", "/tmp/a b;c.txt"}) {
        SCOPED_TRACE(name);
        jdrag_new();
        drag = jdrag_new();
        add_file(name, "textfile");
        drop();
        const auto made = boxes();
        ASSERT_EQ(made.size(), 1u);
        const std::string text = saved(made[0], "text");
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix.
        EXPECT_EQ(text.rfind("text ", 0), 0u) << text;
        EXPECT_EQ(arguments_of(text), std::vector<std::string>{name}) << text;
        jpatchercontroller_undo(controller);
    }
    // A playlist of all of them: one argument per file after its sources.
    jdrag_new();
    drag = jdrag_new();
    for (const char *f : {"$2.wav", "say \"hi\".wav"}) add_file(f, "audiofile");
    drop();
    const auto made = boxes();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(arguments_of(saved(made[0], "text")),
              (std::vector<std::string>{"@autochan", "#", "@sources", "$2.wav", "say \"hi\".wav"}));
}

TEST_F(PatcherDrops, MessagesMakeTheBoxTheirTypeNeeds) {
    struct row {
        const char *name;
        const char *qorclass;
        const char *text;
    };
    const row rows[] = {{"int", "number", ""}, {"float", "flonum", ""}, {"bang", "button", ""},
                        {"list", "message", "$1 $2"}, {"stop", "message", "stop"}};
    for (const row &r : rows) {
        jdrag_new();
        drag = jdrag_new();
        // These items are made without getformat, so the "$1 $2" expected for list does not come
        // from dragged_getformat.
        add_item(r.name, "message");
        drop();
        const auto made = boxes();
        ASSERT_EQ(made.size(), 1u) << r.name;
        EXPECT_EQ(saved(made[0], "qorclass"), r.qorclass) << r.name;
        EXPECT_EQ(saved(made[0], "text"), r.text) << r.name;
        jpatchercontroller_undo(controller);
    }
}

TEST_F(PatcherDrops, ObjectsFromTheBrowserOpenForTypingOrHaveTheirNameTypedIn) {
    add_item("comment", "object");
    drop();
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_EQ(heard(), (std::vector<std::string>{"begineditbox", "dragactive 0"}));
    // The view and its record last for the whole test, so the first drop's requests would
    // otherwise be compared with the second's.
    heard().clear();
    jdrag_new();
    drag = jdrag_new();
    add_item("print hello", "object");
    drop();
    const auto made = boxes();
    ASSERT_EQ(made.size(), 2u);
    // The patcher leaves the text to the view, and this view only records insertboxtext, so the
    // saved text stays empty. The first box was not undone, which is why there are two.
    EXPECT_EQ(saved(made[1], "text"), "");
    EXPECT_EQ(heard(), (std::vector<std::string>{"insertboxtext print hello", "dragactive 0"}));
}

TEST_F(PatcherDrops, TheEditingColourChangesOnlyThatColourAsOneEdit) {
    t_jrgba before{}, locked_before{};
    jpatcher_get_editing_bgcolor(patcher, &before);
    jpatcher_get_locked_bgcolor(patcher, &locked_before);
    dragged *c = add_item("c", "color");
    c->color = {0.25, 0.5, 0.75, 1};
    jdrag_setmenufn(choose_second);
    // With choose_second this runs the second action offered, the one that sets the editing
    // colour.
    jdrag_setforcemenu(drag, 1);
    drop();
    t_jrgba now{}, locked_now{};
    jpatcher_get_editing_bgcolor(patcher, &now);
    jpatcher_get_locked_bgcolor(patcher, &locked_now);
    EXPECT_DOUBLE_EQ(now.green, 0.5);
    // The locked colour is compared with its value from before the drop, which shows that the edit
    // left it alone.
    EXPECT_DOUBLE_EQ(locked_now.green, locked_before.green);
    EXPECT_EQ(jpatchercontroller_undo(controller), 0);
    jpatcher_get_editing_bgcolor(patcher, &now);
    EXPECT_DOUBLE_EQ(now.green, before.green);
}

TEST_F(PatcherDrops, AnUnknownDictionaryIsReported) {
    // Declared before the scope that points to it, so it is destroyed after that scope ends.
    console heard_on_console;
    core_table_scope scope{&heard_on_console};
    add_item("nosuchdict", "patcherdictionary");
    drop();
    EXPECT_TRUE(heard_on_console.heard("no dict for nosuchdict"));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(PatcherDrops, TwoPatcherFilesArePastedFifteenApartAsUndoableEdits) {
    const std::string folder = qor::test::scratch_folder("patcher_drops");
    const std::string one = folder + "/one.qorpat", two = folder + "/two.qorpat";
    for (const std::string &f : {one, two}) {
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // on disk before the drop reads it.
        std::ofstream(f) << R"({"patcher": {"boxes": [{"box": {"qorclass": "newobj", "text": "pt.pass",)"
                         << R"( "patching_rect": [0.0, 0.0, 60.0, 22.0]}}], "lines": []}})";
    }
    add_file(one, "patcher");
    add_file(two, "patcher");
    // Answer 3 is drag_patcher_insert, third in the list the decision table gives for patcher
    // files. The plus sign turns the lambda into a plain function pointer.
    jdrag_setmenufn(+[](long, const char *const *, const unsigned int *const *, long, long) -> long { return 3; });
    jdrag_setforcemenu(drag, 1);
    drop(100, 100);
    const auto made = boxes();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(rect(made[1]).x - rect(made[0]).x, 15);
    EXPECT_EQ(rect(made[1]).y - rect(made[0]).y, 15);
    EXPECT_EQ(jpatchercontroller_undo(controller), 0);
    // One undo removes one of the two boxes, so each file's paste is an edit of its own, unlike
    // the playlist made in a single step.
    EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(PatcherDrops, RepeatedInsertionsStepTwentyFourUnits) {
    std::vector<t_rect> at;
    for (int n = 0; n < 3; ++n) {
        jdrag_new();
        drag = jdrag_new();
        add_item("bang", "message");
        // No position is passed, so the patcher chooses one: 200, 224, 248 across and 150, 174,
        // 198 down. Each round uses a new drag, so the step is not kept in the drag.
        object_method(patcher, S("insertdrag"), drag, view);
    }
    const auto made = boxes();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(rect(made[0]).x, 200);
    EXPECT_EQ(rect(made[0]).y, 150);
    EXPECT_EQ(rect(made[2]).x, 248);
    EXPECT_EQ(rect(made[2]).y, 198);
}

TEST_F(PatcherDrops, NamesWithFormatsAndGreatLengthStayWithinTheirRoom) {
    // These would be taken as conversions if the name were ever used as a format string; the
    // description must show them unchanged.
    const std::string percent = "%n%s%x.wav";
    add_file(percent, "audiofile");
    ASSERT_TRUE(accepts());
    EXPECT_EQ(description(0), "Create a playlist~ object with " + percent);
    jdrag_new();
    drag = jdrag_new();
    // Ten thousand characters of two-byte letters: cut whole.
    std::string longname;
    for (int i = 0; i < 5000; ++i) longname += "\xC3\xA9";
    add_file(longname, "audiofile");
    ASSERT_TRUE(accepts());
    const std::string d = description(0);
    EXPECT_LT(d.size(), 2048u);
    // Each letter is two bytes, so an even number of bytes after the fixed words means that the
    // cut did not split a letter.
    EXPECT_EQ((d.size() - std::string("Create a playlist~ object with ").size()) % 2, 0u);
}

TEST_F(PatcherDrops, EveryCorpusDropHolds) {
    qor::test::replay_corpus("dropaction", qor::fuzz::drop_action_check);
}

}  // namespace
