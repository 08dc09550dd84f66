// The text editor object ("jed"): its attributes and rectangles, the syntax
// of file names, the owner's questions, text in any encoding, errors,
// commands, window places, files (opening, saving, failed saves) and the
// external-editor road. The object drives a recording editor implementation
// (recording_editor.h); the class is the test's own copy of the sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "corpus_replay.h"
#include "displaced_class.h"
#include "editor/text/jed.h"
#include "file_size_limit.h"
#include "fuzz/jed_text_checks.h"
#include "jed_services_standin.h"
#include "message_recorder.h"
#include "nobox_names.h"
#include "quiet_core_table.h"
#include "recording_editor.h"
#include "test_support.h"

namespace {

using qor::test::as_method;
using qor::test::editor_recording;
namespace fs = std::filesystem;

// Symbols are interned, so equal names give one pointer; that is why the tests can compare an
// attribute or field with S("...") directly.
symbol *S(const char *s) { return gensym(s); }

// --- An owner that answers the owner protocol and records what it heard -------------------

struct owner_record {
    // One line for each recorded message, in order of arrival. "getsyntax" and "okclose" leave no
    // line, so a comparison of the whole log does not see them.
    std::vector<std::string> log;
    symbol *syntax = nullptr;       // the answer to "getsyntax"
    bool has_rect = false;          // answers "getrect" with rect
    bool takes_rect = false;        // answers "setrect"
    // Sent only while has_rect is set. "setrect" never writes here, so the owner goes on answering
    // these numbers after it has accepted others.
    double rect[4] = {10, 20, 300, 200};
    // Returned as it stands; 0 refuses the save.
    long cansave = 1;               // "edcansave"
    // Values from 0 up are written over the editor's answer, so even 0 can be forced; -1 leaves
    // that answer alone.
    short okclose_answer = -1;      // "okclose" changes the answer when not -1
    bool handles_copy = false;      // takes the command "copy" itself
};

// The object header has to come first: new_owner hands out its address as an object, and the
// handlers take the same address back as a test_owner. The record is borrowed, and it is usually a
// local of the test body, while a kept owner lives on until TearDown. So an editor with such an
// owner must be freed inside the body, because its last message still writes to the record.
struct test_owner {
    object ob;
    owner_record *r;
};

// The owner classes a test made, freed after its objects.
std::vector<qorclass *> &owner_classes() {
    // The list outlives a single test, so TearDown has to empty it after freeing the classes;
    // otherwise the next test would free them again.
    static std::vector<qorclass *> made;
    return made;
}

// Makes a new class at each call and puts it on the list for TearDown. Nothing here registers it
// under its name, and instances come from object_alloc, so the constructor that returns null is
// not what makes them. A handler's parameter list must match what the sender passes, since nothing
// checks it at the call.
qorclass *owner_class(const char *name) {
    qorclass *c = class_new(name, as_method(+[]() -> void * { return nullptr; }), nullptr,
                            sizeof(test_owner), nullptr, 0);
    // The unary plus at each use turns a lambda without captures into a plain function pointer,
    // which is the form a method table can hold. This is also why the handlers reach their state
    // through the object's record instead of capturing it.
    auto add = [c](auto fn, const char *sel) { class_addmethod(c, as_method(fn), sel, ARG_DIRECT, 0); };
    add(+[](test_owner *o, char **text, t_ptr_int length, object *) {
        // Text and length are both noted: "kept text" gives "edclose kept text 9". An empty text
        // leaves two spaces, as in "edclose  0", and a null one reads "(null)", so the two cases
        // can be told apart.
        o->r->log.push_back("edclose " + std::string(text && *text ? *text : "(null)") + " " + std::to_string(length));
    }, "edclose");
    add(+[](test_owner *o, symbol **out, object *) -> void * {
        // A null syntax is written out as well, and the editor takes that for no answer.
        if (out) *out = o->r->syntax;
        return nullptr;
    }, "getsyntax");
    add(+[](test_owner *o, object *, double *r) -> long {
        o->r->log.push_back("getrect");
        // The four numbers are filled in only together with the answer 1; otherwise the caller's
        // array stays as it was.
        if (o->r->has_rect) std::memcpy(r, o->r->rect, sizeof o->r->rect);
        return o->r->has_rect ? 1 : 0;
    }, "getrect");
    add(+[](test_owner *o, object *, double *r) -> long {
        // Only the first number is noted, cut to an integer. The return value alone tells the
        // editor whether the owner took the rectangle.
        o->r->log.push_back("setrect " + std::to_string(int(r[0])));
        return o->r->takes_rect ? 1 : 0;
    }, "setrect");
    add(+[](test_owner *o, char **, long, const char *name, long) -> long {
        // Noted before answering, so a refused save leaves its line too.
        o->r->log.push_back(std::string("edcansave ") + name);
        return o->r->cansave;
    }, "edcansave");
    add(+[](test_owner *o, const char *name, t_ptr_int) { o->r->log.push_back(std::string("eddidsave ") + name); },
        "eddidsave");
    add(+[](test_owner *o, const char *, short *answer) {
        if (o->r->okclose_answer >= 0) *answer = o->r->okclose_answer;
    }, "okclose");
    // Registered apart from the others because this command is typed: its result travels back in
    // the atom rv, not as a return value. Writing 1 there claims the command; leaving rv alone
    // declines it. The line is logged in both cases, so the log shows that the owner was asked,
    // not that it accepted.
    class_addmethod(c, as_method(+[](test_owner *o, symbol *, long, atom *, atom *rv) -> void * {
                        if (o->r->handles_copy && rv) atom_setlong(rv, 1);
                        o->r->log.push_back("copy");
                        return nullptr;
                    }),
                    "copy", ARG_ATOMSRET, 0);
    owner_classes().push_back(c);
    return c;
}

object *new_owner(qorclass *c, owner_record *r) {
    auto *o = static_cast<test_owner *>(object_alloc(c));
    // Must be set before the object hears its first message, since the handlers follow this
    // pointer without a check.
    o->r = r;
    return &o->ob;
}

// --- The fixture ----------------------------------------------------------------------------

class Jed : public ::testing::Test {
protected:
    void SetUp() override {
        // The static runs this once per process, however many tests use the fixture: the name has
        // to be released before the copy's class can take it, and the class then stays for all
        // later tests.
        static const bool filed = [] {
            qor::test::release_nobox_name("jed");  // the library's class gives way to the copy's
            qor::editor::jed_initclass();
            return true;
        }();
        ASSERT_TRUE(filed && qor::editor::jed_class());
        rec = &qor::test::install_recording_editor();
        // This record outlives a test, so it is emptied here; otherwise answers and counts of an
        // earlier test would carry over.
        services = &qor::test::jed_services_record();
        *services = {};
        // Preferences also outlast a test. With both at 0 a test starts with the built-in editor
        // and has to ask for the others itself.
        preferences_setlong("usewebeditor", 0);
        preferences_setlong("useexternaleditor", 0);
        folder = qor::test::scratch_folder("jed");
        char leaf[QOR_FILENAME_CHARS] = {};
        // The folder's number goes to path, which the file tests pass along with a bare file name.
        // The leaf buffer is required by the call and not used afterwards.
        ASSERT_EQ(path_frompathname(folder.c_str(), &path, leaf), 0);
    }
    void TearDown() override {
        // Objects go before their classes, because freeing an object still needs its class. The
        // console and the core table scope are members, so they are still in place while this
        // runs.
        for (object *o : made) object_free(o);
        for (qorclass *c : owner_classes()) class_free(c);
        owner_classes().clear();
    }

    // A "jed" made as its owners make it (flags 1: hidden).
    t_jed *make(object *owner = nullptr, long flags = 1) {
        // The arguments travel as pointers, so the flags are first widened to pointer size. The
        // result is not put on the list of kept objects: the caller frees it, as many tests check
        // what happens at that very moment.
        return static_cast<t_jed *>(object_new_imp(S("nobox"), S("jed"), owner,
                                                   reinterpret_cast<void *>(static_cast<t_ptr_int>(flags)), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr));
    }
    std::string text_of(t_jed *x) {
        // "gettext" hands over a block that the caller must free. Starting from null makes an
        // editor that gives nothing read as an empty string.
        char *t = nullptr;
        object_method(x, S("gettext"), &t);
        std::string s = t ? t : "";
        if (t) sysmem_freeptr(t);
        return s;
    }
    std::vector<double> rect_of(t_jed *x, const char *attr = "rect") {
        // Zeros to start with, so a read that fills nothing gives 0 0 0 0, which differs from the
        // default 0 0 640 480.
        double r[4] = {};
        object_attr_getdouble_array(x, S(attr), 4, r);
        return {r[0], r[1], r[2], r[3]};
    }
    void write(const std::string &name, const std::string &bytes) {
        // Binary mode and a std::string keep zero bytes and line ends as given. The stream is a
        // temporary, so the file is closed and complete when the statement ends.
        std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
    }
    long settext(t_jed *x, const char *text, long length, const char *encoding) {
        // A length of 0 means the text is measured up to its terminator, and a null encoding
        // leaves the editor to find it out. The result is an error number carried in a pointer: 0
        // for success, -1 when there is no editor.
        return reinterpret_cast<t_ptr_int>(object_method(x, S("settextwithlength"), text,
                                                         reinterpret_cast<void *>(static_cast<t_ptr_int>(length)),
                                                         encoding ? S(encoding) : nullptr));
    }
    object *keep(object *o) {
        // For objects that should live until TearDown, which also runs after a failed assertion.
        // An object kept here must not be freed in the test body as well.
        made.push_back(o);
        return o;
    }

    editor_recording *rec = nullptr;
    qor::test::jed_services *services = nullptr;
    qor::test::console heard;
    // Declared after the console it points to, so it is built after it and goes away before it.
    qor::test::core_table_scope scope{&heard};
    std::string folder;
    t_path path = 0;
    std::vector<object *> made;
};

// --- Class and attributes -----------------------------------------------------------------

TEST_F(Jed, WithoutOwnerItKeepsItsOwnRectangleAndStartsInTheMonospacedFont) {
    t_jed *x = make();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(rect_of(x), (std::vector<double>{0, 0, 640, 480}));
    EXPECT_EQ(rect_of(x, "windowrect"), (std::vector<double>{0, 0, 640, 480}));
    // Exactly one "setfont" comes from making the object. The two digits at the end stand for the
    // face: 00 here, and 10 once fontface is 1.
    ASSERT_EQ(rec->lines("setfont").size(), 1u);
    EXPECT_EQ(rec->lines("setfont")[0], std::string("setfont ") + jfont_get_default_fixedwidth_name() + " 12 00");
    // The starting font is also written to the preferences, not just handed to the editor.
    EXPECT_EQ(preferences_getsym("jed_fontname"), S(jfont_get_default_fixedwidth_name()));
    long n = 0;
    atom *size = nullptr;
    // Gives a newly allocated list of atoms, which is freed below.
    ASSERT_EQ(preferences_getatoms("jed_fontsize", &n, &size), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(atom_getfloat(size), 12.);
    sysmem_freeptr(size);
    // Hidden when made with flag 1; shown (with "vis") otherwise.
    EXPECT_FALSE(rec->heard("vis"));
    EXPECT_EQ(object_attr_getchar(x, S("visible")), 0);
    t_jed *shown = make(nullptr, 0);
    EXPECT_TRUE(rec->heard("vis"));
    // The attribute is one char wide. Where char is signed, 255 would come back as -1, so it is
    // compared as unsigned.
    EXPECT_EQ(static_cast<unsigned char>(object_attr_getchar(shown, S("visible"))), 255);
    object_free(shown);
    object_free(x);
}

// The font panel offers the editor fixed-width fonts only, reads its font
// from the attributes it sets, and the editor takes the panel's choice when
// told "fontinfochanged".
TEST_F(Jed, TheFontPanelsChoiceReachesTheEditor) {
    t_jed *x = make();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_attr_getlong(x, S("fontpanel_isfixedwidth")), 1);
    EXPECT_EQ(object_attr_getsym(x, S("fontname")), S(jfont_get_default_fixedwidth_name()));
    EXPECT_DOUBLE_EQ(object_attr_getfloat(x, S("fontsize")), 12);
    object_attr_setsym(x, S("fontname"), S("Courier"));
    object_attr_setfloat(x, S("fontsize"), 16);
    object_attr_setlong(x, S("fontface"), 1);
    object_method(x, S("fontinfochanged"));
    // The first line dates from the making and the second from "fontinfochanged". The three
    // attribute changes in between sent nothing by themselves.
    ASSERT_EQ(rec->lines("setfont").size(), 2u);
    EXPECT_EQ(rec->lines("setfont")[1], "setfont Courier 16 10");
    object_attr_setsym(x, S("fontname"), S(jfont_get_default_fixedwidth_name()));
    object_attr_setfloat(x, S("fontsize"), 12);
    object_attr_setlong(x, S("fontface"), 0);
    object_method(x, S("fontinfochanged"));
}

TEST_F(Jed, MadeFromAtomsItHasNoOwnerUnlessGivenOne) {
    auto *x = static_cast<t_jed *>(object_new_typed(S("nobox"), S("jed"), 0, nullptr));
    ASSERT_NE(x, nullptr);
    // An empty list of atoms must still give a working editor, only without an owner.
    EXPECT_EQ(x->owner, nullptr);
    EXPECT_NE(x->editor, nullptr);
    object_free(x);
    owner_record o;
    object *owner = keep(new_owner(owner_class("jed_typed_owner"), &o));
    atom a[2];
    // The atoms keep the order of the untyped call: owner first, then the flags, where 1 means
    // hidden.
    atom_setobj(a, owner);
    atom_setlong(a + 1, 1);
    x = static_cast<t_jed *>(object_new_typed(S("nobox"), S("jed"), 2, a));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->owner, owner);
    object_free(x);
}

TEST_F(Jed, TitleReadsAsTheFileNameAndListwindowShowsNothing) {
    t_jed *x = make();
    object_attr_setsym(x, S("filename"), S("notes.txt"));
    EXPECT_EQ(object_attr_getsym(x, S("title")), S("notes.txt"));
    // A title of its own takes over from the file name, which stood in only while no title was
    // set.
    object_attr_setsym(x, S("title"), S("My Notes"));
    EXPECT_EQ(object_attr_getsym(x, S("title")), S("My Notes"));
    // Emptied so that the checks below see only what "listwindow" causes.
    rec->log.clear();
    object_attr_setchar(x, S("listwindow"), 1);
    // The attribute changes to 1 although no window was shown or hidden; a window made visible
    // reads 255 instead.
    EXPECT_EQ(object_attr_getchar(x, S("visible")), 1);
    EXPECT_FALSE(rec->heard("vis"));
    EXPECT_FALSE(rec->heard("invis"));
    object_free(x);
}

TEST_F(Jed, RectangleSettersNeedFourValuesAndFollowOwnerThenEditor) {
    // Without an editor the rectangle is stored.
    rec->make_window = false;
    t_jed *x = make();
    atom three[3];
    // The values are 5, 10 and 15, none of which occur in the default rectangle, so even a partial
    // copy would show in the check below.
    for (int i = 0; i < 3; ++i) atom_setfloat(three + i, 5. * (i + 1));
    for (const char *attr : {"rect", "windowrect"}) {
        // The result must be an error and the rectangle must stay whole: three values may not
        // overwrite the first three of four.
        EXPECT_NE(object_attr_setvalueof(x, S(attr), 3, three), 0) << attr;
        EXPECT_EQ(rect_of(x), (std::vector<double>{0, 0, 640, 480})) << attr;
    }
    // The editor takes a rectangle the owner does not: it is not stored.
    const double r[4] = {1, 2, 300, 400};
    object_attr_setdouble_array(x, S("rect"), 4, r);
    EXPECT_TRUE(rec->heard("setrect 1 2 300 400"));
    // Reads the field, not the attribute, because the attribute may be answered by the editor or
    // the owner. Here the two differ: the field has the default, the attribute has 1 2 300 400.
    EXPECT_EQ(std::vector<double>(x->rect, x->rect + 4), (std::vector<double>{0, 0, 640, 480}));
    EXPECT_EQ(rect_of(x), (std::vector<double>{1, 2, 300, 400}));  // now the editor answers
    object_free(x);

    // An owner that answers comes first, and what it takes is stored too.
    owner_record o;
    o.has_rect = o.takes_rect = true;
    object *owner = keep(new_owner(owner_class("jed_rect_owner"), &o));
    x = make(owner);
    EXPECT_EQ(rect_of(x), (std::vector<double>{10, 20, 300, 200}));
    object_attr_setdouble_array(x, S("rect"), 4, r);
    // The owner accepted 1 2 300 400 but its record still answers 10 20 300 200, so only the field
    // can show what was stored.
    EXPECT_EQ(std::vector<double>(x->rect, x->rect + 4), (std::vector<double>{1, 2, 300, 400}));
    object_free(x);
}

TEST_F(Jed, AnOwnerOfTheSlabClassIsNeverAskedForItsRectangle) {
    owner_record o;
    o.has_rect = true;
    // An ordinary test owner; its class name alone makes the difference. It would answer 10 20 300
    // 200 if asked, so the default rectangle below shows that it was not.
    object *slab = keep(new_owner(owner_class("brz.gl.slab"), &o));
    t_jed *x = make(slab);
    EXPECT_EQ(rect_of(x), (std::vector<double>{0, 0, 640, 480}));
    EXPECT_EQ(std::count(o.log.begin(), o.log.end(), "getrect"), 0);
    object_free(x);
}

// --- Syntax ------------------------------------------------------------------------------------

TEST_F(Jed, SyntaxComesFromTheFileNameUnlessTheOwnerAnswers) {
    // Some endings are folded into one syntax (".cp" into ".cpp", ".mjs" into ".js"). Only the
    // last ending counts, so "archive.tar.bzp" gives ".bzp". A name without an ending, or with one
    // that has no syntax, gives the empty symbol.
    const std::pair<const char *, const char *> cases[] = {
        {"a.cp", ".cpp"}, {"a.cpp", ".cpp"}, {"x.mjs", ".js"}, {"x.js", ".js"}, {"f.lua", ".lua"},
        {"d.json", ".json"}, {"t.coll", ".coll"}, {"README", ""}, {"notes.txt", ""}, {"archive.tar.bzp", ".bzp"},
        {"", ""},
    };
    t_jed *x = make();
    for (const auto &[name, syntax] : cases) {
        // One object serves for the whole table, so each row also shows that nothing of the
        // previous name's syntax lingers.
        object_attr_setsym(x, S("filename"), S(name));
        EXPECT_EQ(object_attr_getsym(x, S("syntax")), S(syntax)) << name;
    }
    object_free(x);
    owner_record o;
    o.syntax = S(".json");
    object *owner = keep(new_owner(owner_class("jed_syntax_owner"), &o));
    x = make(owner);
    object_attr_setsym(x, S("filename"), S("code.js"));
    EXPECT_EQ(object_attr_getsym(x, S("syntax")), S(".json"));
    o.syntax = nullptr;  // no answer: the file name's
    // Neither the name nor the object was touched since the last read, so the owner must be asked
    // anew at each read.
    EXPECT_EQ(object_attr_getsym(x, S("syntax")), S(".js"));
    object_free(x);
}

// --- Owner questions -----------------------------------------------------------------------------

TEST_F(Jed, DefaultsForTheSaveDialogWithoutOwner) {
    t_jed *x = make();
    // The answers come back through the two pointers, and the method's own result is null. The
    // list of types is allocated for the caller, who frees it.
    short count = 0;
    t_fourcc *types = nullptr;
    EXPECT_EQ(object_method(x, S("gettypelist"), &count, &types), nullptr);
    ASSERT_EQ(count, 1);
    ASSERT_NE(types, nullptr);
    // The first letter sits in the highest byte, which makes the code 0x54455854.
    EXPECT_EQ(types[0], t_fourcc(('T' << 24) | ('E' << 16) | ('X' << 8) | 'T'));
    sysmem_freeptr(types);
    char ext[16] = {};
    object_method(x, S("getdefext"), ext);
    EXPECT_STREQ(ext, ".txt");
    object_free(x);
}

TEST_F(Jed, OkcloseAnswersForScratchAndLetsTheOwnerChangeIt) {
    t_jed *x = make();
    // Starts at -1 so that the 0 expected next can only have been written by the method.
    short answer = -1;
    object_method(x, S("okclose"), const_cast<char *>(""), &answer);
    EXPECT_EQ(answer, 0);
    object_attr_setchar(x, S("scratch"), 1);
    object_method(x, S("okclose"), const_cast<char *>(""), &answer);
    // Marking the text as scratch changes the answer from 0 to 3.
    EXPECT_EQ(answer, 3);
    object_free(x);
    owner_record o;
    o.okclose_answer = 4;
    object *owner = keep(new_owner(owner_class("jed_okclose_owner"), &o));
    x = make(owner);
    object_method(x, S("okclose"), const_cast<char *>(""), &answer);
    // The owner's 4 has to be what remains, so nothing may write the answer after the owner has
    // been asked.
    EXPECT_EQ(answer, 4);
    object_free(x);
}

TEST_F(Jed, ErrorsAreKeptAndReplayedAfterTheEditorIsRebuilt) {
    t_jed *x = make();
    atom a;
    // An empty list or a first atom without object changes nothing.
    object_method_typed(x, S("seterror"), 0, nullptr, nullptr);
    // An atom that holds a number where the error's dictionary is expected; it must be ignored,
    // not followed as a pointer.
    atom_setlong(&a, 3);
    object_method_typed(x, S("seterror"), 1, &a, nullptr);
    EXPECT_TRUE(rec->lines("addannotation").empty());
    EXPECT_EQ(linklist_getsize(x->errors), 0);

    t_dictionary *d = dictionary_new();
    dictionary_appendstring(d, S("msg"), "missing semicolon");
    dictionary_appendlong(d, S("line"), 2);
    atom_setobj(&a, d);
    object_method_typed(x, S("seterror"), 1, &a, nullptr);
    object_free(d);  // the editor keeps a copy
    EXPECT_EQ(rec->count("addannotation missing semicolon"), 1);
    // The dictionary passed in is already freed at this point, so the repeated annotation can only
    // come from the stored copy.
    qor::editor::jed_reconstruct(x);
    EXPECT_EQ(rec->count("addannotation missing semicolon"), 2);

    object_method_typed(x, S("clearerrors"), 0, nullptr, nullptr);
    EXPECT_TRUE(rec->heard("clearerrors"));
    // Emptied so that the annotations counted earlier do not hide the result. The
    // "reconstructeditor" line then proves that a rebuild took place, which gives the missing
    // annotations their meaning.
    rec->log.clear();
    qor::editor::jed_reconstruct(x);
    EXPECT_TRUE(rec->heard("reconstructeditor"));
    EXPECT_TRUE(rec->lines("addannotation").empty());
    object_free(x);
}

// A browser box class under "jweb": one that shows pages, or the stand-in
// that cannot (it answers "isstub"). Each is made once and put in the name
// space directly, so that no class of the test is ever left unregistered
// and unreachable.
qorclass *browser_box_class(bool stub) {
    auto make = [](bool with_stub) {
        qorclass *k = class_new("jweb", nullptr, nullptr, sizeof(t_jbox), nullptr, 0, 0);
        if (with_stub) class_addmethod(k, as_method(+[](object *) -> long { return 1; }), "isstub", ARG_DIRECT, 0);
        return k;
    };
    // Both classes are made at the first call, whichever is wanted, and the statics keep them
    // reachable while neither is filed.
    static qorclass *const stub_class = make(true), *const page_class = make(false);
    return stub ? stub_class : page_class;
}

void file_browser_box(bool stub) {
    // The real class is moved out of the way once only. Later calls just replace the entry, so a
    // test can switch between the two boxes as often as it likes.
    static const bool displaced = [] {
        qor::test::displace_class("box", "jweb");
        return true;
    }();
    (void)displaced;
    hashtab_storeflags(class_namespace_fromsym(S("box")), S("jweb"), reinterpret_cast<object *>(browser_box_class(stub)),
                       0);
}

TEST_F(Jed, TheWebEditorServesOnlyWhileTheBrowserBoxShowsPages) {
    preferences_setlong("usewebeditor", 1);
    // Hides the fixture's console of the same name. The inner scope sends messages here, and it
    // ends before they are counted.
    qor::test::console heard;
    {
        qor::test::core_table_scope scope(&heard);
        for (bool stub : {true, true, false}) {
            file_browser_box(stub);
            t_jed *x = make();
            EXPECT_EQ(object_classname(x->editor), S(stub ? "jed_juce_editor" : "ced_web_editor")) << stub;
            object_free(x);
        }
    }
    // Told once in the program's life however many windows fall back (the
    // tests before this one never ask for the web editor).
    EXPECT_EQ(heard.count("The web editor is not available: text windows use the built-in editor"), 1);
    hashtab_chuckkey(class_namespace_fromsym(S("box")), S("jweb"));
    t_jed *x = make();
    EXPECT_EQ(object_classname(x->editor), S("jed_juce_editor")) << "no browser box at all";
    object_free(x);
    file_browser_box(true);
    preferences_setlong("usewebeditor", 0);
}

TEST_F(Jed, CommandsReachTheEditorAndTheWebEditorReportsItsResult) {
    // Without a box that shows pages the second round would fall back to the built-in editor, and
    // the class check below would fail.
    file_browser_box(false);
    struct row {
        // The command as it reaches the object and the name under which the editor hears it; they
        // differ for "clr", which arrives as "clear".
        const char *command, *sent;
        long web_result;
    };
    const row rows[] = {{"undo", "undo", 1}, {"copy", "copy", 0}, {"paste", "paste", 0}, {"clr", "clear", 0},
                        {"find", "find", 1}, {"windsaveas", "windsaveas", 1}};
    for (long web : {0L, 1L}) {
        preferences_setlong("usewebeditor", web);
        t_jed *x = make();
        ASSERT_EQ(object_classname(x->editor), S(web ? "ced_web_editor" : "jed_juce_editor"));
        for (const row &r : rows) {
            rec->log.clear();
            atom result;
            // 7 is none of the expected results, so an atom that was never written cannot pass for
            // a reported 0 or 1.
            atom_setlong(&result, 7);
            object_method_typed(x, S(r.command), 0, nullptr, &result);
            EXPECT_TRUE(rec->heard(r.sent)) << r.command;
            // Only the web editor's result is checked; for the built-in one it is enough that the
            // command arrives.
            if (web) {
                EXPECT_EQ(atom_getlong(&result), r.web_result) << r.command;
            }
        }
        object_free(x);
    }
    qor::test::displace_class("box", "jweb");
}

TEST_F(Jed, AnOwnerThatHandlesACommandTakesItFromTheEditor) {
    owner_record o;
    o.handles_copy = true;
    object *owner = keep(new_owner(owner_class("jed_command_owner"), &o));
    t_jed *x = make(owner);
    atom result;
    atom_setlong(&result, 0);
    object_method_typed(x, S("copy"), 0, nullptr, &result);
    EXPECT_EQ(std::count(o.log.begin(), o.log.end(), "copy"), 1);
    EXPECT_FALSE(rec->heard("copy"));
    EXPECT_EQ(atom_getlong(&result), 1);
    o.handles_copy = false;  // declines: the editor copies
    // The atom still holds the 1 of the first round, so only the recorder can tell who did the
    // copying.
    object_method_typed(x, S("copy"), 0, nullptr, &result);
    EXPECT_TRUE(rec->heard("copy"));
    object_free(x);
}

TEST_F(Jed, TheOwnerGetsTheTextWhenTheEditorGoesAway) {
    owner_record o;
    object *owner = keep(new_owner(owner_class("jed_close_owner"), &o));
    t_jed *x = make(owner);
    object_method(x, S("settext"), const_cast<char *>("kept text"), S("utf-8"));
    object_free(x);
    // The whole log is compared, so this also shows that the owner was not asked for a rectangle
    // or about saving on the way.
    EXPECT_EQ(o.log, (std::vector<std::string>{"edclose kept text 9"}));
    // Without an editor the owner still hears that it is gone.
    o.log.clear();
    x = make(owner);
    object_free(x->editor);
    // Cleared because the editor is already freed; freeing the object would otherwise reach for it
    // again.
    x->editor = nullptr;
    object_free(x);
    EXPECT_EQ(o.log, (std::vector<std::string>{"edclose  0"}));
}

// --- Text ---------------------------------------------------------------------------------------------

TEST_F(Jed, TextIsConvertedAndMeasuredBeforeTheEditorSeesIt) {
    t_jed *x = make();
    // The length counts: 5 of the 11 bytes are taken.
    EXPECT_EQ(settext(x, "hello world", 5, "utf-8"), 0);
    EXPECT_EQ(text_of(x), "hello");
    // Mac Roman bytes (0x8A is a-umlaut) arrive as UTF-8.
    EXPECT_EQ(settext(x, "B\x8Ar", 0, "macroman"), 0);
    // The single byte 0x8A becomes the two bytes C3 A4, so three bytes go in and four come out.
    EXPECT_EQ(text_of(x), "B\xC3\xA4r");
    // Without encoding, text that is not UTF-8 is read as Mac Roman.
    EXPECT_EQ(settext(x, "\x8A", 0, nullptr), 0);
    // 0x8A cannot begin a character in UTF-8, which is what sends this text down the Mac Roman
    // road.
    EXPECT_EQ(text_of(x), "\xC3\xA4");
    object_free(x);
}

TEST_F(Jed, UndisplayableTextIsRefusedNamingTheOwnerAndTheOldTextStays) {
    owner_record o;
    object *owner = keep(new_owner(owner_class("jed_text_owner"), &o));
    t_jed *x = make(owner);
    ASSERT_EQ(settext(x, "before", 0, "utf-8"), 0);
    heard.clear();
    // Holds zero bytes in the middle, so the calls must pass the length 6. With 0 the text would
    // be measured as just "ab" and accepted.
    const char binary[] = "ab\0\0cd";
    EXPECT_NE(settext(x, binary, 6, "utf-8"), 0);
    EXPECT_NE(settext(x, binary, 6, "macroman"), 0);
    // 0xC3 announces a second byte between 0x80 and 0xBF, and 0x28 is not one. Since UTF-8 was
    // named, there is no second try as Mac Roman, unlike with a null encoding.
    EXPECT_NE(settext(x, "\xC3\x28 broken", 0, "utf-8"), 0);
    EXPECT_EQ(text_of(x), "before");
    ASSERT_FALSE(heard.posts().empty());
    EXPECT_EQ(heard.posts()[0].text, "invalid text data, could not display in editor window");
    // The message is posted in the owner's name, not the editor's.
    EXPECT_EQ(heard.posts()[0].source, owner);
    object_free(x);
    o.log.clear();
}

TEST_F(Jed, ForwardersWithoutEditorAnswerMinusOne) {
    t_jed *x = make();
    object_free(x->editor);
    x->editor = nullptr;
    char *t = nullptr;
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(x, S("gettext"), &t)), -1);
    EXPECT_EQ(settext(x, "text", 0, "utf-8"), -1);
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(x, S("inserttext"), const_cast<char *>("x"), S("utf-8"))), -1);
    // These two have no result to check; they only have to return when there is no editor behind
    // them.
    object_method(x, S("vis"));
    object_method(x, S("selectline"), reinterpret_cast<void *>(3));
    object_free(x);
}

TEST_F(Jed, WindowPlacesAreRememberedUnderTheTitleOnly) {
    // Titled: closing remembers the place; a new window of that title takes it.
    t_jed *x = make();
    object_attr_setsym(x, S("title"), S("Placed"));
    const double r[4] = {40, 50, 500, 300};
    object_attr_setdouble_array(x, S("rect"), 4, r);
    object_method(x, S("close"));
    // The closed object is not used or freed again; the pointer is simply replaced. Emptying the
    // log leaves only the new window's lines for the check.
    rec->log.clear();
    x = make();
    object_attr_setsym(x, S("title"), S("Placed"));
    // At its making the window had no title to look a place up by, so the rectangle can only be
    // restored once the title is set.
    EXPECT_TRUE(rec->heard("setrect 40 50 500 300"));
    object_free(x);

    // Neither title nor file name: nothing saved, nothing restored.
    x = make();
    object_attr_setdouble_array(x, S("rect"), 4, r);
    object_method(x, S("close"));
    rec->log.clear();
    x = make();
    object_attr_setsym(x, S("title"), S(""));
    object_method(x, S("vis"));
    // Making, setting an empty title and showing the window each had the chance to restore a
    // place, and none may do so.
    EXPECT_TRUE(rec->lines("setrect").empty());
    object_free(x);
}

TEST_F(Jed, TheTextCorpusHolds) { qor::test::replay_corpus("jedtext", qor::fuzz::jed_text_roundtrip); }

// --- Files ----------------------------------------------------------------------------------------------

TEST_F(Jed, OpeningAFileShowsItsTextDecodedAndNamesTheWindow) {
    write("menu.txt", "Cr\x8Fme br\x9El\x8E");  // Mac Roman, not UTF-8
    write("app.mjs", "export const x = 1;\n");
    auto *x = reinterpret_cast<t_jed *>(qor::editor::jed_openfile("menu.txt", path));
    ASSERT_NE(x, nullptr);
    keep(&x->ob);
    // 0x8F, 0x9E and 0x8E each become two bytes, so the 11 bytes of the file read as 14.
    EXPECT_EQ(text_of(x), "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9");
    EXPECT_EQ(object_attr_getsym(x, S("title")), S("menu.txt"));
    EXPECT_EQ(x->path, path);
    EXPECT_TRUE(rec->heard("vis"));
    auto *js = reinterpret_cast<t_jed *>(qor::editor::jed_openfile("app.mjs", path));
    ASSERT_NE(js, nullptr);
    keep(&js->ob);
    // The ending ".mjs" is folded into ".js" on this road as well.
    EXPECT_EQ(js->syntax, S(".js"));
    EXPECT_TRUE(rec->heard("reconstructeditor"));
}

TEST_F(Jed, AnUnreadableFileMakesNoWindow) {
    rec->log.clear();
    EXPECT_EQ(qor::editor::jed_openfile("missing.txt", path), nullptr);
    EXPECT_TRUE(heard.heard("missing.txt: can't open, error"));
    // The file is read before an editor is made, so a failure to open it leaves no "new" in the
    // log, only the message.
    EXPECT_FALSE(rec->heard("new"));
}

TEST_F(Jed, AFileWithAZeroByteOpensNoWindowAndStaysWhole) {
    // The editor would show only the bytes before the zero, and the first
    // save would cut the file there.
    const struct {
        const char *name;
        // Built with explicit lengths, since a plain literal would end at its first zero. The rows
        // put the zero inside plain text, after a byte that needs the Mac Roman road, and at the
        // very end, where it is easily taken for a terminator.
        std::string bytes;
    } cases[] = {
        {"zero.txt", std::string("abc\0def ghi\n", 12)},
        {"zero-roman.txt", std::string("caf\x8E\0rest\n", 10)},
        {"zero-end.txt", std::string("tail\0", 5)},
    };
    for (const auto &c : cases) {
        write(c.name, c.bytes);
        heard.clear();
        rec->log.clear();
        EXPECT_EQ(qor::editor::jed_openfile(c.name, path), nullptr) << c.name;
        EXPECT_TRUE(heard.heard("invalid text data, could not display in editor window")) << c.name;
        EXPECT_TRUE(rec->heard("free")) << c.name;  // the window made for it is gone again
        // Compares every byte, including those after the zero, so neither opening nor freeing the
        // window may write the file.
        EXPECT_EQ(qor::test::read_file(folder + "/" + c.name), c.bytes) << c.name;
    }
    // An empty file still opens, empty.
    write("empty.txt", "");
    auto *x = reinterpret_cast<t_jed *>(qor::editor::jed_openfile("empty.txt", path));
    ASSERT_NE(x, nullptr);
    keep(&x->ob);
    // No text at all is different from text that was refused: the window exists and shows nothing.
    EXPECT_EQ(text_of(x), "");
}

TEST_F(Jed, ALegacyBinaryPatcherOpensUnderItsNameOnlyWhenItCouldBeText) {
    t_binbuf *b = binbuf_new();
    char *text = const_cast<char *>("#N vpatcher 10 10 200 200;");
    // The call wants a handle, a pointer to a pointer, so the address of the local serves as one.
    char **h = &text;
    binbuf_text(b, h, -1);
    ASSERT_EQ(binbuf_writefiletype(b, "old.txt", path, 1), 0);
    ASSERT_EQ(binbuf_writefiletype(b, "old.qbb", path, 1), 0);
    object_free(b);
    // The file under ".txt" carries the legacy type as its mark.
    const t_fourcc legacy = ('q' << 24) | ('o' << 16) | ('r' << 8) | 'b';
    t_fileinfo info{};
    ASSERT_EQ(path_fileinfo("old.txt", path, &info), 0);
    // Only the type is changed in the information just read; the rest goes back as it was.
    info.type = legacy;
    ASSERT_EQ(path_setfileinfo("old.txt", path, &info), 0);
    for (const char *name : {"old.txt", "old.qbb"}) {
        t_fourcc type = 0;
        path_getqorfiletype(name, path, &type);
        // Both files must count as legacy patchers before they are opened. Otherwise the different
        // outcomes below could stem from the type and not from the name.
        ASSERT_EQ(type, legacy) << name;
    }

    auto *named = reinterpret_cast<t_jed *>(qor::editor::jed_openfile("old.txt", path));
    ASSERT_NE(named, nullptr);
    keep(&named->ob);
    EXPECT_EQ(object_attr_getsym(named, S("title")), S("old.txt"));
    EXPECT_EQ(named->filename, S("old.txt"));
    // The content is shown converted to readable text, not as the binary form on disk.
    EXPECT_NE(text_of(named).find("vpatcher"), std::string::npos);

    auto *untitled = reinterpret_cast<t_jed *>(qor::editor::jed_openfile("old.qbb", path));
    ASSERT_NE(untitled, nullptr);
    keep(&untitled->ob);
    // rfind with position 0 matches only at the start, so whatever may follow "Untitled" is left
    // open.
    EXPECT_EQ(std::string(object_attr_getsym(untitled, S("title"))->name).rfind("Untitled", 0), 0u);
    EXPECT_EQ(untitled->filename, S(""));
    // With no name and no folder, nothing in the window points back to "old.qbb".
    EXPECT_EQ(untitled->path, 0);
}

TEST_F(Jed, ABinbufOpensUntitledAndIsFreedWithTheWindowMade) {
    t_binbuf *b = binbuf_new();
    atom a[2];
    atom_setsym(a, S("hello"));
    atom_setlong(a + 1, 3);
    binbuf_insert(b, nullptr, 2, a);
    object *x = qor::editor::jed_binbuf(b);  // takes the binbuf
    ASSERT_NE(x, nullptr);
    keep(x);
    // The atoms are written out with a space between them: the symbol hello and the number 3
    // become "hello 3".
    EXPECT_NE(text_of(reinterpret_cast<t_jed *>(x)).find("hello 3"), std::string::npos);
    EXPECT_EQ(object_attr_getsym(x, S("title")), S(""));
}

TEST_F(Jed, SavingRenamesTheWindowAndFollowsTheSyntaxOfTheName) {
    owner_record o;
    object *owner = keep(new_owner(owner_class("jed_save_owner"), &o));
    t_jed *x = make(owner);
    object_method(x, S("settext"), const_cast<char *>("let a = 1;"), S("utf-8"));
    // Set so that the save has something to clear; otherwise neither the value 0 nor the
    // notification below would prove anything.
    object_attr_setchar(x, S("dirty"), 1);
    // Brings the field in line with a text that has no name yet. Saving as "x.js" then changes the
    // syntax, which is what calls for a rebuilt editor.
    x->syntax = qor::editor::jed_getsyntax(x);
    rec->log.clear();
    // The window's title loses its edited mark when it hears "dirty" change.
    std::vector<std::string> notes;
    auto *listener = static_cast<qor::test::note_listener *>(object_alloc(qor::test::note_listener_class()));
    listener->notes = &notes;
    keep(&listener->ob);
    object_attach_byptr(listener, x);
    ASSERT_EQ(qor::editor::jed_saveto(x, "x.js", path), 0);
    // The listener is freed only in TearDown, after the local list it writes to is gone, so it
    // must stop listening before the test ends.
    object_detach_byptr(listener, x);
    // Clearing the mark has to be announced; a plain write to the field would give the right value
    // but no notification.
    EXPECT_NE(std::find(notes.begin(), notes.end(), "attr_modified dirty"), notes.end());
    EXPECT_EQ(qor::test::read_file(folder + "/x.js"), "let a = 1;");
    EXPECT_EQ(x->filename, S("x.js"));
    EXPECT_EQ(object_attr_getsym(x, S("title")), S("x.js"));
    EXPECT_EQ(object_attr_getchar(x, S("dirty")), 0);
    EXPECT_EQ(x->syntax, S(".js"));
    EXPECT_TRUE(rec->heard("setsavepoint"));
    EXPECT_TRUE(rec->heard("reconstructeditor"));
    EXPECT_NE(std::find(o.log.begin(), o.log.end(), "eddidsave x.js"), o.log.end());
    // Emptied so that the next "reconstructeditor" belongs to the second save, where the syntax
    // goes from ".js" back to none.
    rec->log.clear();
    ASSERT_EQ(qor::editor::jed_saveto(x, "x.txt", path), 0);
    EXPECT_EQ(x->syntax, S(""));
    EXPECT_TRUE(rec->heard("reconstructeditor"));
    // The window's save road sends "saveto" in the patcher's form: no
    // object, the name, the folder and its flags.
    const auto folder_arg = reinterpret_cast<void *>(static_cast<t_ptr_int>(path));
    EXPECT_EQ(object_method(x, S("saveto"), nullptr, const_cast<char *>("y.js"), folder_arg, nullptr), nullptr);
    EXPECT_EQ(qor::test::read_file(folder + "/y.js"), "let a = 1;");
    EXPECT_EQ(x->filename, S("y.js"));
    // The same message in its short form, the name first and then the folder. Both forms must end
    // in the same save, and null is the error number 0 here.
    EXPECT_EQ(object_method(x, S("saveto"), const_cast<char *>("z.txt"), folder_arg), nullptr);
    EXPECT_EQ(x->filename, S("z.txt"));
    object_free(x);
}

TEST_F(Jed, AFailedSaveReturnsTheErrorKeepsTheNameAndTheOldFile) {
    t_jed *x = make();
    object_method(x, S("settext"), const_cast<char *>("first"), S("utf-8"));
    ASSERT_EQ(qor::editor::jed_saveto(x, "keep.txt", path), 0);
    // 65536 bytes against a limit of 4096, so the save fails after writing has begun and not when
    // the file is made.
    const std::string big(64 * 1024, 'x');
    object_method(x, S("settext"), const_cast<char *>(big.c_str()), S("utf-8"));
    object_attr_setchar(x, S("dirty"), 1);
    heard.clear();
    {
        // The write fails half way through.
        qor::test::file_size_limit limit(4096);
        ASSERT_TRUE(limit.ok());
        EXPECT_NE(qor::editor::jed_saveto(x, "keep.txt", path), 0);
    }
    EXPECT_TRUE(heard.heard("keep.txt: error"));
    // The old content survives a write that broke off, so the new text may not go straight into
    // the existing file.
    EXPECT_EQ(qor::test::read_file(folder + "/keep.txt"), "first");
    EXPECT_EQ(object_attr_getchar(x, S("dirty")), 1);
    // The temporary file that a save works on carries ".saving" in its name, and a failed save has
    // to remove it.
    for (const auto &entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".saving"), std::string::npos) << entry.path();

    // A file that cannot be made (in a folder that is not there) keeps the old name too.
    fs::create_directories(folder + "/gone");
    // The number must be fetched while the folder exists. Removing the folder afterwards leaves a
    // valid number that leads nowhere.
    t_path gone = 0;
    char leaf[QOR_FILENAME_CHARS] = {};
    ASSERT_EQ(path_frompathname((folder + "/gone").c_str(), &gone, leaf), 0);
    fs::remove_all(folder + "/gone");
    EXPECT_NE(qor::editor::jed_saveto(x, "other.txt", gone), 0);
    // Name and folder still belong to the last save that worked, and the text still counts as
    // edited.
    EXPECT_EQ(x->filename, S("keep.txt"));
    EXPECT_EQ(x->path, path);
    EXPECT_EQ(object_attr_getchar(x, S("dirty")), 1);
    object_free(x);
}

TEST_F(Jed, SavingOverAFileKeepsItsPermissionsAndLeavesAReadOnlyOneAlone) {
    write("run.sh", "#!/bin/sh\n");
    // 0750 gives execute permission and shuts out others, which a newly made file would not
    // normally have, so a replacement that lost the old permissions would show.
    fs::permissions(folder + "/run.sh", fs::perms(0750));
    t_jed *x = make();
    object_method(x, S("settext"), const_cast<char *>("#!/bin/sh\necho hi\n"), S("utf-8"));
    ASSERT_EQ(qor::editor::jed_saveto(x, "run.sh", path), 0);
    EXPECT_EQ(qor::test::read_file(folder + "/run.sh"), "#!/bin/sh\necho hi\n");
    EXPECT_EQ(fs::status(folder + "/run.sh").permissions(), fs::perms(0750));
    // A new file gets the usual permissions of a new file.
    ASSERT_EQ(qor::editor::jed_saveto(x, "new.sh", path), 0);
    // Only the owner's right to write is checked, because the other bits depend on the umask of
    // whoever runs the test.
    EXPECT_NE(fs::status(folder + "/new.sh").permissions() & fs::perms::owner_write, fs::perms::none);

    // Only someone who may not write it sees the refusal (the superuser may).
    write("locked.txt", "locked");
    fs::permissions(folder + "/locked.txt", fs::perms(0444));
    // The saves above cleared the mark; it is set again to show that a refused save leaves it.
    object_attr_setchar(x, S("dirty"), 1);
    heard.clear();
    if (::access((folder + "/locked.txt").c_str(), W_OK) != 0) {
        EXPECT_NE(qor::editor::jed_saveto(x, "locked.txt", path), 0);
        EXPECT_TRUE(heard.heard("locked.txt: error"));
        EXPECT_EQ(qor::test::read_file(folder + "/locked.txt"), "locked");
        EXPECT_EQ(object_attr_getchar(x, S("dirty")), 1);
    } else {
        EXPECT_EQ(qor::editor::jed_saveto(x, "locked.txt", path), 0);
        // Even when the write is allowed, the file has to come out of it read-only as before.
        EXPECT_EQ(fs::status(folder + "/locked.txt").permissions(), fs::perms(0444));
    }
    fs::permissions(folder + "/locked.txt", fs::perms(0644));
    object_free(x);
}

TEST_F(Jed, AnOwnerThatRefusesTheSaveKeepsTheFileUnwritten) {
    owner_record o;
    o.cansave = 0;
    object *owner = keep(new_owner(owner_class("jed_refusing_owner"), &o));
    t_jed *x = make(owner);
    object_method(x, S("settext"), const_cast<char *>("nope"), S("utf-8"));
    EXPECT_NE(qor::editor::jed_saveto(x, "refused.txt", path), 0);
    // The owner is asked before any file is made, so a refusal leaves not even an empty one.
    EXPECT_FALSE(fs::exists(folder + "/refused.txt"));
    EXPECT_EQ(x->filename, S(""));
    object_free(x);
}

// --- The external editor ----------------------------------------------------------------------------

class ExternalEditor : public Jed {
protected:
    void SetUp() override {
        // Has to come first: the base switches the external editor off and empties the services
        // record, which would undo both settings below.
        Jed::SetUp();
        preferences_setlong("useexternaleditor", 1);
        prefs = qor::test::scratch_folder("jedprefs");
        char leaf[QOR_FILENAME_CHARS] = {};
        // Points the preferences folder to a scratch folder, so the remembered answer is read from
        // and written to a file of the test's own.
        ASSERT_EQ(path_frompathname(prefs.c_str(), &services->preferences, leaf), 0);
    }
    void TearDown() override {
        // The preference outlives the test, so it is switched off again for whatever runs next.
        preferences_setlong("useexternaleditor", 0);
        Jed::TearDown();
    }
    std::string answers() { return qor::test::read_file(prefs + "/qorexttextprefs.json"); }
    std::string prefs;
};

TEST_F(ExternalEditor, ANamedFileOpensExternallyUnlessItWasDeleted) {
    write("ext.txt", "text");
    t_jed *x = make();
    // This message gives name and folder together; setting the attribute alone would leave out the
    // folder.
    object_method(x, S("filename"), const_cast<char *>("ext.txt"), reinterpret_cast<void *>(t_ptr_int(path)));
    fs::remove(folder + "/ext.txt");
    rec->log.clear();
    object_method(x, S("openwindow"));
    EXPECT_TRUE(rec->log.empty());  // nothing at all: no window, no external editor
    write("ext.txt", "text");
    object_method(x, S("openwindow"));  // frees the object
    EXPECT_TRUE(rec->heard("window openexternaleditor"));
    EXPECT_TRUE(rec->heard("free"));
    // A text that already has a file is never a reason to ask.
    EXPECT_EQ(services->asked, 0);
}

TEST_F(ExternalEditor, TheRememberedAnswerIsUsedWithoutAsking) {
    struct row {
        const char *file;  // the answer file's content, null for none
        bool asks;
    };
    // Only a usable number saves the question: 2 is taken, while 3, another key, broken content
    // and no file at all each lead to asking. The answer given is 2 as well, so the window is
    // shown in every row.
    const row rows[] = {{"{\"defaultresponse\": 2}", false}, {"{\"defaultresponse\": 3}", true},
                        {"{\"other\": 2}", true}, {"not json", true}, {nullptr, true}};
    for (const row &r : rows) {
        fs::remove(prefs + "/qorexttextprefs.json");
        if (r.file) std::ofstream(prefs + "/qorexttextprefs.json") << r.file;
        services->asked = 0;
        services->answer = 2;
        rec->log.clear();
        t_jed *x = make();
        object_method(x, S("openwindow"));
        EXPECT_EQ(services->asked, r.asks ? 1 : 0) << (r.file ? r.file : "(none)");
        EXPECT_TRUE(rec->heard("vis")) << (r.file ? r.file : "(none)");
        object_free(x);
    }
}

TEST_F(ExternalEditor, OnlyATickedYesOrNoIsRemembered) {
    struct row {
        long answer;
        char tick;
        const char *remembered;  // the answer file afterwards, null for none
        bool freed;
    };
    // An answer of 0 frees the object and is not stored even when ticked. An answer of 2 keeps the
    // window, and it is stored only with the tick.
    const row rows[] = {{0, 1, nullptr, true}, {2, 0, nullptr, false}, {2, 1, "2", false}};
    for (const row &r : rows) {
        fs::remove(prefs + "/qorexttextprefs.json");
        services->answer = r.answer;
        services->tick = r.tick;
        rec->log.clear();
        t_jed *x = make();
        object_method(x, S("openwindow"));
        if (r.remembered) {
            t_dictionary *d = nullptr;
            // Reads the file back as a dictionary, so it must be well formed and not merely
            // contain the number.
            ASSERT_EQ(dictionary_read("qorexttextprefs.json", services->preferences, &d), 0);
            t_atom_long v = 0;
            EXPECT_EQ(dictionary_getlong(d, S("defaultresponse"), &v), 0);
            EXPECT_EQ(std::to_string(v), r.remembered);
            object_free(d);
        } else {
            EXPECT_FALSE(fs::exists(prefs + "/qorexttextprefs.json")) << r.answer << " tick " << int(r.tick);
        }
        EXPECT_EQ(rec->heard("free"), r.freed) << r.answer;
        // When the answer was 0 the object is already gone, and freeing it here would be a second
        // time.
        if (!r.freed) object_free(x);
    }
}

TEST_F(ExternalEditor, YesSavesThenOpensTheSavedFileExternally) {
    services->answer = 1;
    // Plays the save-as dialog: this name and folder are what the user would have chosen, and an
    // empty name means the dialog was cancelled.
    rec->saveas_name = "saved.txt";
    rec->saveas_path = path;
    t_jed *x = make();
    object_method(x, S("settext"), const_cast<char *>("body"), S("utf-8"));
    object_method(x, S("openwindow"));
    // The text must be on disk before the external editor opens, since that editor reads the file
    // and the window is freed.
    EXPECT_EQ(qor::test::read_file(folder + "/saved.txt"), "body");
    EXPECT_TRUE(rec->heard("window openexternaleditor"));
    EXPECT_TRUE(rec->heard("free"));

    // The save-as dialog cancelled: the text is shown in the built-in window.
    rec->saveas_name.clear();
    rec->log.clear();
    x = make();
    object_method(x, S("openwindow"));
    EXPECT_TRUE(rec->heard("windsaveas"));
    EXPECT_TRUE(rec->heard("vis"));
    EXPECT_FALSE(rec->heard("free"));
    object_free(x);
}

TEST_F(ExternalEditor, TheCommandsGoToTheWindowHolder) {
    t_jed *x = make();
    object_method(x, S("filename"), const_cast<char *>("a.txt"), reinterpret_cast<void *>(t_ptr_int(path)));
    // Checked after a file name was given, as the command needs a file to show.
    EXPECT_EQ(object_commandenabled(&x->ob, S("showinfinder")), 1);
    atom result;
    object_method_typed(x, S("showinfinder"), 0, nullptr, &result);
    EXPECT_TRUE(rec->heard("window showinfinder"));
    object_method_typed(x, S("openexternaleditor"), 0, nullptr, &result);  // frees the object
    EXPECT_TRUE(rec->heard("window openexternaleditor"));
    EXPECT_TRUE(rec->heard("free"));
}

// The external editor shows the file on disk and the window goes: edits
// not yet saved were lost with it.
TEST_F(ExternalEditor, UnsavedEditsAreSavedBeforeTheFileOpensExternallyOrTheWindowStays) {
    for (const bool saves : {true, false}) {
        // Written anew in each round, because the first one leaves "edited" in the file.
        write("ext.txt", "old");
        rec->log.clear();
        // Decides whether the recorder carries out the "windsave" it hears or only notes it, like
        // a save that the user calls off.
        rec->windsave_saves = saves;
        t_jed *x = make();
        object_method(x, S("filename"), const_cast<char *>("ext.txt"), reinterpret_cast<void *>(t_ptr_int(path)));
        object_method(x, S("settext"), const_cast<char *>("edited"), S("utf-8"));
        object_attr_setchar(x, S("dirty"), 1);  // as the editor says after a key
        atom result;
        object_method_typed(x, S("openexternaleditor"), 0, nullptr, &result);
        EXPECT_TRUE(rec->heard("windsave")) << saves;
        // In the first round the file must hold the edits by the time it is opened externally; in
        // the second it keeps the old text and nothing is opened.
        EXPECT_EQ(qor::test::read_file(folder + "/ext.txt"), saves ? "edited" : "old");
        EXPECT_EQ(rec->heard("window openexternaleditor"), saves);
        EXPECT_EQ(rec->heard("free"), saves) << "a save that did not happen keeps the window";
        if (!saves) {
            // Only this round may still touch the object: after a save that worked it has been
            // freed.
            EXPECT_EQ(text_of(x), "edited");
            object_free(x);
        }
    }
}

}  // namespace
