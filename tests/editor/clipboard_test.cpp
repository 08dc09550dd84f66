// The patcher clipboard and the edits that use it: the kinds and object
// counts of what another program may put there, the conversions to atoms and
// dictionaries, and copy, cut, paste (stepping 15 units), duplicate and
// replace as undoable edits. The clipboard is the tests' own text (no
// display); the desktop's clipboard is the desktop tests' subject.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "atom_builders.h"
#include "clipboard_standin.h"
#include "corpus_replay.h"
#include "editor/editing/controller.h"
#include "fuzz/clipboard_roundtrip.h"
#include "patcher_standins.h"
#include "view_extras_standin.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "quiet_core_table.h"
#include "recording_editor.h"

using namespace qor::test;

namespace {

// Sends one message to a clipboard object and gives back its answer as a number. Selectors with
// fewer than three arguments get null for the rest. The answer goes through intptr_t because
// object_method returns a pointer-sized value; that way a code such as -1 or a mask such as 17 can
// be compared directly. Use it only for small numbers, since long may be narrower than a pointer.
long call(object *clip, const char *selector, void *a = nullptr, void *b = nullptr, void *c = nullptr) {
    return static_cast<long>(reinterpret_cast<intptr_t>(object_method(clip, gensym(selector), a, b, c)));
}
// Packs an integer into a pointer-sized argument, the reverse of what call() does with the answer.
// Sizes, kinds and flags go through here; real pointers are passed as they are.
void *lv(long v) { return reinterpret_cast<void *>(static_cast<intptr_t>(v)); }

// Turns the atoms a box holds back into one string, which is how the tests below recognise a box.
// A null box or one without atoms gives "", so a failed lookup shows up as a text mismatch, not a
// crash. atom_gettext hands over a buffer it allocated, which is copied and then released here.
std::string text_of(t_jbox *b) {
    if (!b || !b->b_binbuf) return "";
    long size = 0;
    char *text = nullptr;
    atom_gettext(static_cast<long>(b->b_binbuf->a_argc), b->b_binbuf->a_argv, &size, &text, 0);
    std::string s = text ? text : "";
    if (text) sysmem_freeptr(text);
    return s;
}

// Gives each test its own clipboard object over the tests' clipboard text and a console that
// records what is reported. The scopes are members rather than locals of SetUp, so they are in
// force before SetUp makes the object and stay until after TearDown has freed it.
class Clipboard : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        clip = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("clipboard"), 0, nullptr));
        ASSERT_NE(clip, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when the assertion in SetUp failed, so the object may be null here.
        if (clip) object_free(clip);
    }
    // Looks for a part of a line, not a whole one, so a test depends only on the words it names.
    // Lines stay until console_.clear(), which a loop must call if each row is to be judged alone.
    bool heard(const std::string &text) {
        for (const std::string &l : console_.lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // The order of these members matters: scope_ holds the address of console_, so console_ has to
    // be constructed before it and destroyed after it.
    clipboard_standin_scope standin_;
    console console_;
    core_table_scope scope_{&console_};
    object *clip = nullptr;
};

// --- Kinds and counts --------------------------------------------------------------------------------

TEST_F(Clipboard, KindsAndObjectCountsOfWhatOtherProgramsPutThere) {
    // kinds is a bit mask that can be read off the rows: 1 for text, 2 for legacy patcher records,
    // 4 for JSON boxes, 8 for an image, 16 for attributes. A JSON patcher is therefore 1 + 4 = 5,
    // attributes are 1 + 16 = 17, and plain text beside an image is 1 + 8 = 9.
    struct row {
        const char *what;
        std::string text;
        bool image;
        long kinds, count;
    };
    // The braces inside the quoted text belong to the string, not to the JSON structure. A count
    // that took them for structure could go wrong on the first two rows, which expect 2 and 1.
    const std::string box = "{\"box\": {\"id\": \"obj-1\", \"text\": \"a { } b\"}}";
    // In the legacy rows the count stops at 2, which stands for "several": three objects answer 2,
    // and so does copycount 5. A copycount of 1 answers 1, and connect, pop and a record cut off
    // before its semicolon add nothing.
    const row rows[] = {
        {"JSON with two boxes", "{\"boxes\": [" + box + ", " + box + "]}", false, 5, 2},
        {"JSON with one box", "{\"boxes\": [" + box + "]}", false, 5, 1},
        {"JSON with a spaced key", "{\"boxes\": [{\"box\" : {\"id\": 1}}]}", false, 5, 1},
        {"JSON whose box never closes", "{\"boxes\": [{\"box\": {\"id\": 1", false, 5, 0},
        {"attributes", "  \n {\"attributes\": {\"bgcolor\": [1, 0, 0, 1]}}", false, 17, 0},
        {"legacy: setfont and one object", "#P window setfont \"Sans Serif\" 9.;\n#P newex 10 10 50 0 metro;", false,
         3, 1},
        {"legacy: setfont and three objects",
         "#P window setfont x 9.; #P newex 1 1 5 0 a; #P newex 1 1 5 0 b; #P message 1 1 5 0 c;", false, 3, 2},
        {"legacy: connect, pop and a cut record", "#P connect 0 0 1 0; #P pop; #P con", false, 3, 0},
        {"legacy: copycount 5", "#N vpatcher 1 1 2 2; #P window clipboard copycount 5;", false, 3, 2},
        {"legacy: copycount 1", "qor v2; #P window clipboard copycount 1;", false, 3, 1},
        {"legacy: an unreadable copycount counts the records", "#P window clipboard copycount x;", false, 3, 1},
        {"plain text", "hello", false, 1, 0},
        {"plain text and an image", "hello", true, 9, 0},
        {"a byte above 0x7f ends the leading blanks", "\xa0#P newex 1 1 5 0 a;", false, 1, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clipboard_standin_put(r.text, r.image);
        EXPECT_EQ(call(clip, "datatypes"), r.kinds);
        EXPECT_EQ(call(clip, "objectcount"), r.count);
        // The whole mask goes in at once, so for a JSON patcher the question is about 5, not about
        // one bit at a time.
        EXPECT_EQ(call(clip, "hasdatatype", lv(r.kinds)), 1);
    }
    clipboard_standin_empty();
    EXPECT_EQ(call(clip, "datatypes"), 0) << "nothing there";
    // 31 is all five bits together, so an empty clipboard has to deny every kind.
    EXPECT_EQ(call(clip, "hasdatatype", lv(31)), 0);
    // The exported function returns the mask in the form of an object pointer. It is only
    // converted to a number and must not be used as an object.
    object *answer = jclipboard_datatypes();
    EXPECT_EQ(reinterpret_cast<intptr_t>(answer), 0) << "the exported query reaches the class";
    clipboard_standin_put("#P newex 1 1 5 0 a;");
    EXPECT_EQ(reinterpret_cast<intptr_t>(jclipboard_datatypes()), 3);
}

// The test clipboard counts how often its text is read. Equal counts before and after a query
// prove that the answer came from the cache, which the mask alone could not show.
TEST_F(Clipboard, KindsAndCountAreKeptUntilTheClipboardChanges) {
    clipboard_standin_put("{\"boxes\": []}");
    EXPECT_EQ(call(clip, "datatypes"), 5);
    // Taken after the first query, which has to read the text. From here on neither the repeated
    // query nor the second instance may add to it.
    const long reads = clipboard_standin().reads;
    EXPECT_EQ(call(clip, "datatypes"), 5);
    object *other = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("clipboard"), 0, nullptr));
    EXPECT_EQ(call(other, "datatypes"), 5) << "shared by every instance";
    object_free(other);
    EXPECT_EQ(clipboard_standin().reads, reads) << "answered from the cache";
    clipboard_standin_put("hello");
    EXPECT_EQ(call(clip, "datatypes"), 1);
    // What this program writes counts at once.
    const std::string attributes = "{\"attributes\": {}}";
    // setdata takes the size, then the kind, then the bytes. The mask was 1 for "hello" just
    // before, so an answer of 17 afterwards shows that the class drops its own cached answer when
    // it writes.
    EXPECT_EQ(call(clip, "setdata", lv(static_cast<long>(attributes.size())), lv(1),
                   const_cast<char *>(attributes.c_str())),
              0);
    EXPECT_EQ(call(clip, "datatypes"), 17);
}

// --- Conversions -------------------------------------------------------------------------------------

TEST_F(Clipboard, LooseLegacyRecordsAreWrappedIntoAWholePatcher) {
    // flag_in asks for loose records to be wrapped, and flag_out tells whether the text was a
    // whole patcher already. Asked with 1, a lone newex record is wrapped and answers 0, while
    // text that has its own header comes through unwrapped and answers 1. Asked with 0, the loose
    // record stays as it is.
    struct row {
        const char *text;
        short flag_in;
        short flag_out;
        const char *atoms;
    };
    const row rows[] = {
        {"#P newex 10 10 50 0 metro 4;", 1, 0,
         "qor v2;\r#N vpatcher 100 100 700 500;\r#P newex 10 10 50 0 metro 4;\r#P pop;\r"},
        {"#P newex 10 10 50 0 metro 4;", 0, 0, "#P newex 10 10 50 0 metro 4;\r"},
        {"qor v2; #N vpatcher 1 2 3 4; #P pop;", 1, 1, "qor v2;\r#N vpatcher 1 2 3 4;\r#P pop;\r"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        clipboard_standin_put(r.text);
        t_binbuf *b = binbuf_new();
        // The flag is both question and answer, so it is copied from the row afresh for each call.
        short flag = r.flag_in;
        EXPECT_EQ(call(clip, "tobinbuf", b, &flag), 0);
        EXPECT_EQ(flag, r.flag_out);
        char **h = sysmem_newhandle(0);
        long size = 0;
        binbuf_totext(b, h, &size);
        // The handle is read by the size binbuf_totext reports and not up to a zero byte, so a
        // wrong size fails here as well as wrong text. Records come out ending in a carriage
        // return, whatever separated them on the clipboard.
        EXPECT_EQ(std::string(*h, static_cast<size_t>(size)), r.atoms);
        sysmem_freehandle(h);
        object_free(b);
    }
    clipboard_standin_empty();
    t_binbuf *b = binbuf_new();
    short flag = 1;
    EXPECT_EQ(call(clip, "tobinbuf", b, &flag), -1) << "the service's error without text";
    object_free(b);
}

// In the rows that give a copy, the text runs from after "copytext" to one character before "#E".
// In the first row that character is the semicolon, and the quotes go too; in the second it is the
// line break, so "abc;" keeps its semicolon. In the fourth nothing remains and the copy is empty.
// Text without the end mark, or text that does not begin with a "#P" record, gives no copy.
TEST_F(Clipboard, CopyTextStaysWithinTheText) {
    struct row {
        const char *text;
        const char *copy;  // null: the handle is left as it was
    };
    const row rows[] = {
        {"#P window clipboard copytext \"hello world\";#E", "hello world"},
        {"#P window clipboard copytext abc;\n#E", "abc;"},
        {"#P window clipboard copytext abc", nullptr},
        {"#P window clipboard copytext ;#E", ""},
        {"#P window clipboard copytext#E", nullptr},
        {"#P window clipboard copytext", nullptr},
        {"{\"boxes\": 1} #P window clipboard copytext x ;#E", nullptr},
        {"hello window clipboard copytext x ;#E", nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        clipboard_standin_put(r.text);
        // Four bytes hold "old" and its ending zero. getcopytext answers 0 in every row, with or
        // without a copy, so the only way to tell the two apart is whether this old content is
        // still there.
        char **h = sysmem_newhandle(4);
        std::strcpy(*h, "old");
        EXPECT_EQ(call(clip, "getcopytext", h), 0);
        EXPECT_STREQ(*h, r.copy ? r.copy : "old");
        sysmem_freehandle(h);
    }
}

TEST_F(Clipboard, DictionariesGoThereAsJsonPlainOrCompressedAndComeBack) {
    // The dictionary is made once and sent twice. It has to come through the first round unchanged
    // for the second to mean anything, and it stays the test's to free.
    t_dictionary *d = dictionary_fromjson("{\"boxes\": [{\"box\": {\"id\": \"obj-1\", \"text\": \"metro 4\"}}]}");
    for (long compress : {0L, 1L}) {
        SCOPED_TRACE(compress);
        EXPECT_EQ(call(clip, "fromdictionary_compress", d, lv(compress)), 0);
        // Both sides are conditions: the key is readable in the text exactly when compression was
        // not asked for. Without this check, a compress flag that did nothing would pass the rest
        // of the round trip.
        EXPECT_EQ(clipboard_standin().text.find("\"boxes\"") != std::string::npos, compress == 0);
        EXPECT_EQ(call(clip, "datatypes"), 5);
        EXPECT_EQ(call(clip, "objectcount"), compress ? 0 : 1) << "the counter reads plain JSON only";
        // Starts null so that the assertions below show it was filled. The dictionary that comes
        // back belongs to the caller, which frees it in each round.
        t_dictionary *back = nullptr;
        ASSERT_EQ(call(clip, "todictionary", &back), 0);
        ASSERT_NE(back, nullptr);
        object *boxes = nullptr;
        long n = 0;
        atom *av = nullptr;
        EXPECT_EQ(dictionary_getatoms(back, gensym("boxes"), &n, &av), 0);
        EXPECT_EQ(n, 1);
        (void)boxes;
        object_free(back);
    }
    object_free(d);
}

// All three rows are refused, but only broken JSON is reported. The second row is well-formed JSON
// whose outermost value is an array, so there is no syntax error to tell the user about.
TEST_F(Clipboard, TextThatIsNoDictionaryIsRefusedWithAReport) {
    struct row {
        const char *text;
        bool reported;
    };
    for (const row &r : {row{"{\"boxes\": [1, 2", true}, row{"[1, 2, \"boxes\"]", false}, row{"{\"a\": ]", true}}) {
        SCOPED_TRACE(r.text);
        // Without this the report from the first row would still be on the console and the silent
        // second row would seem to have reported too.
        console_.clear();
        clipboard_standin_put(r.text);
        // A pointer value that is not null and never used, so that the check below proves
        // todictionary sets it to null on failure rather than leaving it as it was.
        t_dictionary *d = reinterpret_cast<t_dictionary *>(1);
        EXPECT_NE(call(clip, "todictionary", &d), 0);
        EXPECT_EQ(d, nullptr);
        EXPECT_EQ(heard("clipboard JSON conversion"), r.reported);
    }
    // Nesting deeper than the reader takes.
    clipboard_standin_put(std::string(100000, '[') + std::string(100000, ']'));
    // 100000 opening brackets, all properly closed: the text is valid JSON, and only its depth is
    // the reason to refuse it.
    t_dictionary *d = nullptr;
    EXPECT_NE(call(clip, "todictionary", &d), 0);
    EXPECT_EQ(d, nullptr);
}

// Another program's text is bounded, and so is the text a compressed patcher
// text inflates to.
TEST_F(Clipboard, TooLargeTextsAreRefused) {
    const long limit = qor::editing::kClipboardTextLimit;
    // The text begins with a valid newex record and exceeds the limit by the length of that
    // record. The answer 0 thus comes from the size alone, since the same record without the
    // blanks answers 3.
    clipboard_standin_put("#P newex 1 1 5 0 a;" + std::string(static_cast<size_t>(limit), ' '));
    EXPECT_EQ(call(clip, "datatypes"), 0);
    EXPECT_TRUE(heard("is too large to read"));
    t_dictionary *d = nullptr;
    EXPECT_NE(call(clip, "todictionary", &d), 0);
    EXPECT_EQ(d, nullptr);

    // The string alone is as long as the inflate limit, so with the key, quotes and braces of its
    // JSON around it the inflated text must exceed the bound.
    t_dictionary *big = dictionary_new();
    dictionary_appendstring(big, gensym("boxes"),
                            std::string(static_cast<size_t>(qor::editing::kClipboardInflateLimit), 'x').c_str());
    ASSERT_EQ(call(clip, "fromdictionary_compress", big, lv(1)), 0);
    object_free(big);
    // One repeated letter compresses very well. This check makes sure the text on the clipboard is
    // far below the limit for plain text, so the refusal that follows can only come from the bound
    // on inflating.
    ASSERT_LT(static_cast<long>(clipboard_standin().text.size()), limit / 100) << "it compressed";
    // Kinds are still answered for the compressed text; the bound is met only when the dictionary
    // is asked for.
    EXPECT_EQ(call(clip, "datatypes"), 5);
    EXPECT_NE(call(clip, "todictionary", &d), 0) << "inflating past the bound is refused";
    EXPECT_EQ(d, nullptr);
}

TEST_F(Clipboard, ImagesCannotBeSetAndDataSizesFollowTheText) {
    // Kind 8 is the image bit. The class can report an image that another program put there but
    // answers -1 when asked to store one.
    EXPECT_EQ(call(clip, "setdata", lv(3), lv(8), const_cast<char *>("abc")), -1);
    // The size given is 5 while the literal has six characters. Only "hello" may arrive, which
    // shows that the size decides and not the ending zero.
    EXPECT_EQ(call(clip, "setdata", lv(5), lv(1), const_cast<char *>("hello!")), 0);
    EXPECT_EQ(clipboard_standin().text, "hello");
    EXPECT_EQ(call(clip, "getdatasize", lv(1)), 5);
    EXPECT_EQ(call(clip, "getdatasize", lv(8)), 0) << "no image";
    // The handle starts with no room at all, so getdata has to grow it and end the text with a
    // zero for the string comparison to work.
    char **h = sysmem_newhandle(0);
    EXPECT_EQ(call(clip, "getdata", h, lv(1)), 0);
    EXPECT_STREQ(*h, "hello");
    sysmem_freehandle(h);
    EXPECT_EQ(call(clip, "clear"), 0);
}

TEST_F(Clipboard, NewFromClipboardMakesAnUntitledPatcherOfIt) {
    clipboard_standin_put(
        "{\"boxes\": [{\"box\": {\"id\": \"obj-1\", \"qorclass\": \"newobj\", \"text\": \"pt.pass 1\", "
        "\"patching_rect\": [10, 10, 60, 22]}}, {\"box\": {\"id\": \"obj-2\", \"qorclass\": \"newobj\", "
        "\"text\": \"pt.pass 2\", \"patching_rect\": [10, 60, 60, 22]}}], \"lines\": [{\"patchline\": "
        "{\"source\": [\"obj-1\", 0], \"destination\": [\"obj-2\", 0]}}]}");
    // A reference to the shared list and not a copy, so its size changes when newfrom opens a
    // window. The newest view is at the back, and that is how the test finds a patcher it was
    // never handed.
    std::vector<object *> &views = patcher_standins().views;
    const size_t before = views.size();
    call(clip, "newfrom");
    ASSERT_GT(views.size(), before);
    object *p = standin_view(views.back())->patcher;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(jpatcher_get_count(p), 2);
    // The two boxes could arrive without their cord; the patchline in the text joins them, so a
    // first line must exist.
    EXPECT_NE(jpatcher_get_firstline(p), nullptr);
    // Only the editor unlocks a patcher (the tests run as the runtime).
    EXPECT_EQ(object_attr_getlong(p, gensym("locked")), (qor_target_flags_get() & 0x01) ? 0 : 1);
    EXPECT_EQ(object_attr_getlong(p, gensym("dirty")), 1);
    symbol *name = object_attr_getsym(p, gensym("name"));
    EXPECT_TRUE(name && std::string(name->name).rfind("Untitled", 0) == 0) << (name ? name->name : "(none)");
    // newfrom leaves the new patcher open and no fixture owns it, so the test has to free it and
    // close the views it leaves behind.
    object_free(p);
    close_orphan_views();

    // Plain text goes to a new untitled text window, which pastes it.
    qor::test::editor_recording &editor = qor::test::install_recording_editor();
    clipboard_standin_put("hello");
    // Counted again after the first patcher's views were closed. The number must not change,
    // because plain text opens a text window and no patcher view.
    const size_t now = views.size();
    call(clip, "newfrom");
    EXPECT_EQ(views.size(), now);
    EXPECT_FALSE(heard("the text editor is not available in this version"));
    EXPECT_TRUE(editor.heard("paste"));
    ASSERT_NE(editor.last(), nullptr);
    symbol *title = object_attr_getsym(editor.last()->jed, gensym("title"));
    EXPECT_TRUE(title && std::string(title->name).rfind("Untitled", 0) == 0) << (title ? title->name : "(none)");
    object_free(editor.last()->jed);
}

// --- Copy, cut, paste, duplicate, replace ---------------------------------------------------------------

class CopyPaste : public Clipboard {
protected:
    // The base class goes first, since it installs what make_patcher relies on. The controller is
    // borrowed from the patcher and never freed here; a test that replaces the patcher has to
    // fetch c again.
    void SetUp() override {
        Clipboard::SetUp();
        patcher = make_patcher();
        c = jpatcher_get_controller(patcher);
        ASSERT_NE(c, nullptr);
    }
    // The patcher goes before the base class takes down the clipboard object, the reverse of the
    // order in SetUp.
    void TearDown() override {
        if (patcher) object_free(patcher);
        Clipboard::TearDown();
    }
    t_rect rect(t_jbox *b) {
        t_rect r{};
        jbox_get_rect_for_sym(&b->b_ob, gensym("patching_rect"), &r);
        return r;
    }
    long boxes() { return jpatcher_get_count(patcher); }
    // Walks the patcher's linked list of lines from the first to the null at its end; an empty
    // list gives 0.
    long cords() {
        long n = 0;
        for (auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(patcher)); l;
             l = jpatchline_get_nextline(l))
            ++n;
        return n;
    }
    t_jbox *nth(long i) { return reinterpret_cast<t_jbox *>(jpatcher_getnthobject(patcher, i)); }
    // The top-left corners of the boxes of that text, in order.
    std::vector<std::pair<double, double>> at(const std::string &text) {
        std::vector<std::pair<double, double>> out;
        for (long i = 0; i < boxes(); ++i)
            if (text_of(nth(i)) == text) out.emplace_back(rect(nth(i)).x, rect(nth(i)).y);
        // Pairs sort by x and then y. Callers therefore need not know the order of the boxes in
        // the patcher, and back() is the box farthest to the right, which after stepping pastes is
        // the newest one.
        std::sort(out.begin(), out.end());
        return out;
    }
    using corners = std::vector<std::pair<double, double>>;
    // The whole patcher as text. Comparing two of these catches differences in undo and redo that
    // counts of boxes and cords would let through.
    std::string document() { return qor::fuzz::edit_document(patcher); }
    // Looks inside the controller because the number of steps is the subject: an edit that makes
    // several boxes and cords must still add just one. Undoing takes a step off this stack, so the
    // count falls back again.
    size_t undos() { return reinterpret_cast<qor::editing::t_jpatchercontroller *>(c)->manager->undostack->size(); }

    object *patcher = nullptr;
    object *c = nullptr;
};

TEST_F(CopyPaste, RepeatedPastesStepFifteenUnitsAndEachUndoes) {
    t_jbox *a = make_newobj(patcher, "pt.pass 1", 20, 30);
    t_jbox *b = make_newobj(patcher, "pt.pass 2", 20, 90);
    connect(patcher, a, 0, b, 0);
    atom sel[2] = {O(a), O(b)};
    EXPECT_EQ(jpatchercontroller_copyboxes(c, 2, sel, 0), 0);
    EXPECT_EQ(undos(), 0u) << "copying records nothing";
    EXPECT_NE(clipboard_standin().text.find("\"boxes\""), std::string::npos);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(jpatchercontroller_paste(c), 0);
        // Each paste adds the two copied boxes and not those pasted before: after the second paste
        // there are 2 + 2 * 2 = 6.
        ASSERT_EQ(boxes(), 2 + 2 * i);
        EXPECT_EQ(cords(), 1 + i) << "the cord between them comes along";
        // The step grows with each paste from the copied position. For i = 2 the first box is
        // expected at 20 + 30 = 50 and 30 + 30 = 60.
        EXPECT_EQ(at("pt.pass 1").back(), std::make_pair(20.0 + 15 * i, 30.0 + 15 * i));
        EXPECT_EQ(at("pt.pass 2").back(), std::make_pair(20.0 + 15 * i, 90.0 + 15 * i));
    }
    EXPECT_EQ(undos(), 3u);
    // Undoes the third paste first and only then takes the document, so this is the state after
    // two pastes, with six boxes. The two undos that follow empty the patcher of pastes, and two
    // redos must arrive at exactly this text.
    const std::string two = [&] {
        jpatchercontroller_undo(c);
        return document();
    }();
    EXPECT_EQ(boxes(), 6);
    jpatchercontroller_undo(c);
    jpatchercontroller_undo(c);
    EXPECT_EQ(boxes(), 2);
    EXPECT_EQ(cords(), 1);
    jpatchercontroller_redo(c);
    jpatchercontroller_redo(c);
    EXPECT_EQ(document(), two);
}

// Near the visible area's far edge the paste offset starts again at 15, and
// the next paste steps on from there.
TEST_F(CopyPaste, PastesNearTheVisibleEdgeStartAgainAtFifteen) {
    install_view_extras();
    object *view = make_view(patcher);
    // The visible area is a square of 100 units, small enough for five pastes to reach its edge.
    extras_of(view).visible = t_rect{0, 0, 100, 100};
    jpatchercontroller_setpatcherview(c, view);
    t_jbox *a = make_newobj(patcher, "pt.pass 1", 20, 30);
    atom sel = O(a);
    ASSERT_EQ(jpatchercontroller_copyboxes(c, 1, &sel, 0), 0);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(jpatchercontroller_paste(c), 0);
    const corners got = at("pt.pass 1");
    // The box at (20, 30) is first and the five pastes follow. Their offsets are 15, 30, 45, 60
    // and then 30: the fourth lands at (80, 90), where one more step would give y = 105, outside
    // the area. The offset is set back to 15 at that point, so the fifth paste steps on to 30 and
    // lands on (50, 60) a second time.
    const corners want = {{20, 30}, {35, 45}, {50, 60}, {65, 75}, {80, 90}, {50, 60}};
    using bag = std::multiset<std::pair<double, double>>;
    // Multisets ignore the order but keep duplicates. A plain set would hide that (50, 60) has to
    // occur twice.
    EXPECT_EQ(bag(got.begin(), got.end()), bag(want.begin(), want.end()));
    // The controller and the table of extras both refer to the view, so both let go of it before
    // it is freed.
    jpatchercontroller_setpatcherview(c, nullptr);
    all_view_extras().erase(view);
    object_free(view);
}

TEST_F(CopyPaste, CutThenPastePutsTheBoxesBack) {
    t_jbox *a = make_newobj(patcher, "pt.pass 1", 40, 50);
    t_jbox *b = make_newobj(patcher, "pt.pass 2", 40, 120);
    t_jbox *keep = make_newobj(patcher, "pt.pass 3", 200, 50);
    connect(patcher, a, 0, b, 0);
    connect(patcher, b, 0, keep, 0);
    atom sel[2] = {O(a), O(b)};
    EXPECT_EQ(jpatchercontroller_cutboxes(c, 2, sel), 0);
    EXPECT_EQ(boxes(), 1);
    // Both cords go, because each has at least one end on a cut box, even the one that leads to
    // the box that stays.
    EXPECT_EQ(cords(), 0);
    EXPECT_EQ(undos(), 1u);
    EXPECT_EQ(jpatchercontroller_paste(c), 0);
    ASSERT_EQ(boxes(), 3);
    // The first paste after a cut uses no step: the places are free, so the boxes go back to where
    // they were.
    EXPECT_EQ(at("pt.pass 1"), (corners{{40, 50}}));
    EXPECT_EQ(at("pt.pass 2"), (corners{{40, 120}}));
    EXPECT_EQ(cords(), 1) << "only the cord between the cut boxes is on the clipboard";
    EXPECT_EQ(jpatchercontroller_paste(c), 0);
    EXPECT_EQ(at("pt.pass 1"), (corners{{40, 50}, {55, 65}})) << "the next paste steps again";
    // Undoing the cut brings back both cords.
    jpatchercontroller_undo(c);
    jpatchercontroller_undo(c);
    jpatchercontroller_undo(c);
    EXPECT_EQ(boxes(), 3);
    EXPECT_EQ(cords(), 2);
    // A cut of nothing says so.
    EXPECT_EQ(jpatchercontroller_cutboxes(c, 0, nullptr), -1);
}

TEST_F(CopyPaste, PastingWhatIsNoPatcherAnswersMinusOneAndRecordsNothing) {
    make_newobj(patcher, "pt.pass 1");
    // Four ways to have no patcher: nothing there, plain text, attributes without boxes, and text
    // that looks like a patcher but is broken JSON. The last is the one that can fail after a
    // paste has already begun to read.
    for (const char *text : {"", "hello", "{\"attributes\": {}}", "{\"boxes\": [oops"}) {
        SCOPED_TRACE(text);
        if (*text)
            clipboard_standin_put(text);
        else
            clipboard_standin_empty();
        EXPECT_EQ(jpatchercontroller_paste(c), -1);
        EXPECT_EQ(undos(), 0u);
        EXPECT_EQ(boxes(), 1);
        // A paste that gives up must also leave no transaction open, or later edits would be
        // gathered into it.
        EXPECT_EQ(jpatchercontroller_insidetransaction(c), 0);
    }
}

// Text from a web page cannot message the program through a paste: only
// patcher records are evaluated.
TEST_F(CopyPaste, PastedLegacyTextOnlyDescribesAPatcher) {
    symbol *target = gensym("clipboard_test_receiver");
    t_jbox *receiver = make_newobj(patcher, "pt.pass 0");
    object *was = static_cast<object *>(target->binding);
    // Binding the symbol to a live box gives the last line of the pasted text a real receiver.
    // Without it, an empty record of messages would prove nothing, as there would be nobody to get
    // them.
    target->binding = jbox_get_object(&receiver->b_ob);
    clipboard_standin_put("#P newex 10 10 60 0 pt.pass 7;\n#P newex 10 60 60 0 pt.pass 8;\n#P connect 1 0 0 0;\n"
                          "clipboard_test_receiver 99;\n");
    // The line that is refused does not stop the paste: it still answers 0 and makes both boxes,
    // which with the receiver are the three counted below.
    EXPECT_EQ(jpatchercontroller_paste(c), 0);
    // Symbols outlive the test, so the old binding is put back before any assertion can leave the
    // function early. Otherwise the symbol would go on pointing to a box that TearDown frees.
    target->binding = was;
    EXPECT_TRUE(got_by(receiver).empty()) << "the message was not sent";
    EXPECT_TRUE(heard("ignored \"clipboard_test_receiver 99\": pasted text may only describe a patcher"));
    ASSERT_EQ(boxes(), 3);
    EXPECT_EQ(undos(), 1u);
    jpatchercontroller_undo(c);
    EXPECT_EQ(boxes(), 1);
}

// A legacy "connect" counts the boxes the patcher has: a paste may join two
// boxes that were there before it, and undo takes that cord out again.
TEST_F(CopyPaste, CordsAPasteMakesBetweenOldBoxesUndo) {
    make_newobj(patcher, "pt.pass 1", 10, 10);
    make_newobj(patcher, "pt.pass 2", 10, 60);
    const std::string before = document();
    clipboard_standin_put("#P newex 10 110 60 0 pt.pass 3;\n#P connect 1 0 0 0;\n");
    EXPECT_EQ(jpatchercontroller_paste(c), 0);
    // Makes sure the record did join two boxes; without a cord, the comparison after undo would
    // not test what it is meant to.
    ASSERT_EQ(cords(), 1);
    const std::string after = document();
    EXPECT_EQ(undos(), 1u);
    jpatchercontroller_undo(c);
    // Taking out the pasted box is not enough here, as the cord has neither end on it and would
    // stay. The step has to know of the cord itself.
    EXPECT_EQ(document(), before);
    jpatchercontroller_redo(c);
    EXPECT_EQ(document(), after);
}

TEST_F(CopyPaste, DuplicateCopiesFifteenAwayInOneStep) {
    t_jbox *a = make_newobj(patcher, "pt.pass 1", 10, 10);
    t_jbox *b = make_newobj(patcher, "pt.pass 2", 10, 60);
    connect(patcher, a, 0, b, 0);
    // Plain text that could not be pasted as a patcher. If duplicating went by way of the
    // clipboard, this text would be replaced.
    clipboard_standin_put("left alone");
    atom sel[2] = {O(a), O(b)};
    EXPECT_EQ(jpatchercontroller_duplicateboxes(c, 2, sel), 0);
    ASSERT_EQ(boxes(), 4);
    EXPECT_EQ(cords(), 2);
    // 10 + 15 = 25 on both axes; the second pair goes from y = 60 to 75, so the copies keep their
    // distance from each other.
    EXPECT_EQ(at("pt.pass 1"), (corners{{10, 10}, {25, 25}}));
    EXPECT_EQ(at("pt.pass 2"), (corners{{10, 60}, {25, 75}}));
    EXPECT_EQ(clipboard_standin().text, "left alone") << "duplicating leaves the clipboard";
    EXPECT_EQ(undos(), 1u);
    jpatchercontroller_undo(c);
    EXPECT_EQ(boxes(), 2);
    EXPECT_EQ(jpatchercontroller_duplicateboxes(c, 0, nullptr), -1);
    // The single step was undone above, so 0 means that the refused duplicate did not record an
    // empty one.
    EXPECT_EQ(undos(), 0u);
}

// Redo makes a duplicate's or a paste's boxes again as they were made, and a
// dictionary a caller pastes keeps its box descriptions.
TEST_F(CopyPaste, RedoMakesTheBoxesAgainAndACallersDictionaryKeepsItsBoxes) {
    t_jbox *a = make_newobj(patcher, "pt.pass 1", 10, 10);
    t_jbox *b = make_newobj(patcher, "pt.pass 2", 10, 60);
    connect(patcher, a, 0, b, 0);
    atom sel[2] = {O(a), O(b)};
    // A duplicate is one step and the paste round makes two, which is why each undo and redo below
    // has a second one for the paste round only.
    for (const bool duplicate : {true, false}) {
        SCOPED_TRACE(duplicate ? "duplicate" : "paste");
        if (duplicate) {
            ASSERT_EQ(jpatchercontroller_duplicateboxes(c, 2, sel), 0);
        } else {
            ASSERT_EQ(jpatchercontroller_copyboxes(c, 2, sel, 0), 0);
            ASSERT_EQ(jpatchercontroller_paste(c), 0);
            ASSERT_EQ(jpatchercontroller_paste(c), 0) << "the clipboard pastes again";
        }
        const std::string made = document();
        jpatchercontroller_undo(c);
        if (!duplicate) jpatchercontroller_undo(c);
        EXPECT_EQ(boxes(), 2);
        jpatchercontroller_redo(c);
        if (!duplicate) jpatchercontroller_redo(c);
        EXPECT_EQ(document(), made);
        // Returns to the two first boxes, so the second round starts with the same patcher and the
        // atoms in sel still name boxes that are in it.
        jpatchercontroller_undo(c);
        if (!duplicate) jpatchercontroller_undo(c);
    }
    t_dictionary *d = dictionary_fromjson(
        "{\"boxes\": [{\"box\": {\"id\": \"obj-9\", \"qorclass\": \"newobj\", \"text\": \"pt.pass 7\", "
        "\"patching_rect\": [5, 5, 60, 22]}}]}");
    ASSERT_EQ(jpatchercontroller_pastefromdictionary(c, d, 0), 0);
    EXPECT_EQ(boxes(), 3);
    long n = 0;
    atom *av = nullptr;
    // The caller's dictionary is read after the paste. If the paste had taken the box description
    // out of it to build the box, the lookups for "box" and "text" would fail here.
    ASSERT_EQ(dictionary_getatoms(d, gensym("boxes"), &n, &av), 0);
    ASSERT_EQ(n, 1);
    object *box = nullptr;
    ASSERT_EQ(dictionary_getdictionary(reinterpret_cast<t_dictionary *>(atom_getobj(av)), gensym("box"), &box), 0);
    const char *text = nullptr;
    ASSERT_EQ(dictionary_getstring(reinterpret_cast<t_dictionary *>(box), gensym("text"), &text), 0);
    EXPECT_STREQ(text, "pt.pass 7");
    // Pasting leaves the dictionary with the caller. It is freed last because text still points
    // into what it holds.
    object_free(d);
}

TEST_F(CopyPaste, ReplaceUndoesToTheReplacedBoxesWithTheirCords) {
    t_jbox *a = make_newobj(patcher, "pt.pass 1", 10, 10);
    t_jbox *b = make_newobj(patcher, "pt.pass 2", 10, 60);
    t_jbox *d = make_newobj(patcher, "pt.pass 3", 10, 110);
    connect(patcher, a, 0, b, 0);
    connect(patcher, b, 0, d, 0);
    const std::string before = document();
    // The new box asks for (0, 0) but is expected at (10, 60) below: a replacement takes the place
    // of the box it replaces.
    t_dictionary *with = dictionary_fromjson(
        "{\"boxes\": [{\"box\": {\"qorclass\": \"newobj\", \"text\": \"pt.pass 9\", \"patching_rect\": [0, 0, 60, 22]}}]}");
    atom target = O(b);
    // The replacement runs inside a transaction, so the single undo below brings back the old box
    // and both of its cords together.
    jpatchercontroller_begintransaction(c, "replace");
    EXPECT_EQ(jpatchercontroller_replaceboxes(c, with, 1, &target, 0), 0);
    jpatchercontroller_endtransaction(c);
    ASSERT_EQ(boxes(), 3);
    EXPECT_EQ(at("pt.pass 9"), (corners{{10, 60}}));
    EXPECT_EQ(cords(), 2);
    const std::string after = document();
    jpatchercontroller_undo(c);
    EXPECT_EQ(document(), before);
    jpatchercontroller_redo(c);
    EXPECT_EQ(document(), after);
    // Bad arguments.
    atom none = O(nullptr);
    EXPECT_EQ(jpatchercontroller_replaceboxes(c, nullptr, 1, &target, 0), -1);
    EXPECT_EQ(jpatchercontroller_replaceboxes(c, with, 1, &none, 0), -1);
    atom lone = L(3);
    atom rv;
    EXPECT_EQ(object_method_typed(c, gensym("replace"), 1, &lone, &rv), -1) << "a lone integer";
    object_free(with);
}

TEST_F(CopyPaste, PasteReplaceTakesTheClipboardsBox) {
    t_jbox *a = make_newobj(patcher, "pt.pass 1", 10, 10);
    t_jbox *b = make_newobj(patcher, "pt.pass 2", 100, 10);
    atom sel = O(a);
    // Copies the first box so that it can take the place of the second. The copied box itself
    // stays, which is why its text appears at two places below.
    jpatchercontroller_copyboxes(c, 1, &sel, 0);
    atom target = O(b);
    atom rv;
    EXPECT_EQ(object_method_typed(c, gensym("pastereplace"), 1, &target, &rv), 0);
    ASSERT_EQ(boxes(), 2);
    EXPECT_EQ(at("pt.pass 1"), (corners{{10, 10}, {100, 10}})) << "in the replaced box's place";
    // No transaction is opened around this call, unlike for replaceboxes above: the message itself
    // makes one step of removing, making and reconnecting.
    EXPECT_EQ(undos(), 1u);
    jpatchercontroller_undo(c);
    EXPECT_EQ(at("pt.pass 2"), (corners{{100, 10}}));
}

// Several boxes copied: each replaced box becomes one box, the first of
// them, keeping its own cords; undo and redo give back either patcher.
TEST_F(CopyPaste, ReplacingBySeveralBoxesPutsTheFirstInPlaceOfEach) {
    for (const bool from_clipboard : {true, false}) {
        SCOPED_TRACE(from_clipboard ? "paste replace" : "replace");
        // Each round needs an untouched patcher. The controller belongs to the one just freed, so
        // c is fetched again before it is used.
        object_free(patcher);
        patcher = make_patcher();
        c = jpatcher_get_controller(patcher);
        t_jbox *a = make_newobj(patcher, "pt.pass 1", 20, 20);
        t_jbox *b = make_newobj(patcher, "pt.pass 2", 20, 80);
        t_jbox *t = make_newobj(patcher, "pt.pass 0", 200, 80);
        connect(patcher, a, 0, b, 0);
        // The target has one cord out, into the second inlet of b, and one in, from the second
        // outlet of a. Using inlet and outlet numbers other than 0 shows that the replacement
        // keeps the right ends and not just a connection between the same boxes.
        connect(patcher, t, 0, b, 1);
        connect(patcher, a, 1, t, 0);
        atom sel[2] = {O(a), O(b)};
        t_dictionary *copied = nullptr;
        // The same two boxes are copied into a dictionary and onto the clipboard, so both ways of
        // replacing start from the same content.
        ASSERT_EQ(jpatchercontroller_copytodictionary(c, 2, sel, &copied), 0);
        ASSERT_EQ(jpatchercontroller_copyboxes(c, 2, sel, 0), 0);
        const std::string before = document();
        atom target = O(t);
        if (from_clipboard) {
            atom rv;
            EXPECT_EQ(object_method_typed(c, gensym("pastereplace"), 1, &target, &rv), 0);
        } else {
            jpatchercontroller_begintransaction(c, "replace");
            EXPECT_EQ(jpatchercontroller_replaceboxes(c, copied, 1, &target, 0), 0);
            jpatchercontroller_endtransaction(c);
        }
        object_free(copied);
        // Two boxes were copied for one target, but the count stays at 3: the second copied box,
        // "pt.pass 2", is not added.
        EXPECT_EQ(boxes(), 3);
        EXPECT_EQ(at("pt.pass 1"), (corners{{20, 20}, {200, 80}}));
        // The target was the third box made and had the id obj-3. Finding the new box under that
        // id shows that the replacement takes over the id as well as the place.
        t_jbox *now = jpatcher_getboxfromid(patcher, gensym("obj-3"));
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(text_of(now), "pt.pass 1");
        ASSERT_EQ(cords(), 3);
        EXPECT_NE(jpatcher_getpatchline(patcher, now, 0, b, 1), nullptr) << "the cord keeps its far end";
        EXPECT_NE(jpatcher_getpatchline(patcher, a, 1, now, 0), nullptr);
        // An empty string means no difference: undo must lead back to before and redo to the
        // document as it is now.
        EXPECT_EQ(qor::fuzz::undo_redo_difference(patcher, before, document()), "");
    }
}

TEST_F(CopyPaste, PastingADictionaryTakesItsGroupAndPasteAtPlacesIt) {
    t_dictionary *d = dictionary_fromjson(
        "{\"group\": {\"boxes\": [{\"box\": {\"id\": \"obj-1\", \"qorclass\": \"newobj\", \"text\": \"pt.pass 4\", "
        "\"patching_rect\": [5, 5, 60, 22]}}]}, \"boxes\": [{\"box\": {\"qorclass\": \"newobj\", \"text\": "
        "\"pt.pass 5\", \"patching_rect\": [5, 5, 60, 22]}}]}");
    EXPECT_EQ(jpatchercontroller_pastefromdictionary(c, d, 0), 0);
    // The dictionary has boxes at two levels. Only one box may arrive, so the outer "boxes" is
    // passed over when there is a "group".
    ASSERT_EQ(boxes(), 1);
    EXPECT_EQ(text_of(nth(0)), "pt.pass 4") << "the group's boxes";
    EXPECT_EQ(rect(nth(0)).x, 5) << "no copy before: no step";
    object_free(d);
    // At a point: the clipboard's boxes offset by it.
    atom sel = O(nth(0));
    jpatchercontroller_copyboxes(c, 1, &sel, 1);
    EXPECT_EQ(jpatchercontroller_pasteat(c, 100, 200), 0);
    ASSERT_EQ(boxes(), 2);
    // The point is added to the box's own corner: 5 + 100 = 105 and 5 + 200 = 205. The box is not
    // placed at (100, 200) itself.
    EXPECT_EQ(at("pt.pass 4"), (corners{{5, 5}, {105, 205}}));
    // Both start at -1, a value the check would not accept, so the zeros below must have been
    // written by the call. Pasting at a point must not scroll the patcher.
    double ox = -1, oy = -1;
    jpatcher_getoffset(patcher, &ox, &oy);
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(oy, 0);
}

// Every value of a dictionary as it is held (texts as string objects or
// symbols, numbers with their kind), in order, without reading it through
// the getters (which turn string objects into symbols).
std::string held(const atom &a);

// Callback for dictionary_funall, with the string being built passed as arg. It appends
// "key=value;" and calls held() for the value, which calls back here for a dictionary inside, so
// nesting of any depth ends up in one string.
void held_entry(t_dictionary_entry *e, void *arg) {
    auto *out = static_cast<std::string *>(arg);
    atom v;
    dictionary_entry_getvalue(e, &v);
    *out += std::string(dictionary_entry_getkey(e)->name) + "=" + held(v) + ";";
}

// The prefix keeps the kind of a value in the result: the integer 1 gives "L1" and the float 1
// gives "F1", and a string object "a" gives "str:a" where a symbol gives "S:a". An array of a
// string and an integer reads like "[str:obj-1,L0,]". Two dictionaries that differ only in kinds
// therefore compare as different. Objects of other classes give only their class name.
std::string held(const atom &a) {
    char buf[64];
    switch (a.type) {
        case ATOM_LONG: return "L" + std::to_string(a.value.w_long);
        case ATOM_FLOAT:
            // 17 significant digits tell any two different doubles apart, so 30.1 appears as
            // 30.100000000000001. Fewer digits could hide a value that was rounded on its way
            // through the text.
            std::snprintf(buf, sizeof buf, "F%.17g", a.value.w_float);
            return buf;
        case ATOM_SYM: return std::string("S:") + a.value.w_sym->name;
        case ATOM_SEMI: return "semi";
        case ATOM_COMMA: return "comma";
        case ATOM_OBJ: break;
        default: return "type" + std::to_string(a.type);
    }
    object *o = a.value.w_obj;
    const std::string cls = o ? object_classname(o)->name : "null";
    if (cls == "string") return "str:" + std::string(string_getptr(reinterpret_cast<t_string *>(o)));
    if (cls == "dictionary") {
        std::string out = "{";
        dictionary_funall(reinterpret_cast<t_dictionary *>(o), held_entry, &out);
        return out + "}";
    }
    if (cls == "atomarray") {
        auto *arr = reinterpret_cast<t_atomarray *>(o);
        std::string out = "[";
        for (t_atom_long i = 0; i < arr->count; ++i) out += held(arr->atoms[i]) + ",";
        return out + "]";
    }
    // Reached for a null object too, which gives "null" instead of being looked into.
    return cls;
}

// This program's copy is kept while its text is on the clipboard, and a
// paste makes the copy's dictionary from it rather than from the text: what
// it makes must be what reading the same text makes, value for value.
TEST_F(CopyPaste, APasteOfOwnTextMakesWhatReadingTheTextMakes) {
    const char *const fixtures[] = {
        // Separators, placeholders, floats the writer shortens, an empty
        // array, a subpatcher, a style, a cord with midpoints.
        R"({"boxes": [
            {"box": {"qorclass": "newobj", "id": "obj-1", "text": "pt.pass 0.1 $1 -0.5", "patching_rect": [20.125, 30.1, 50.0, 22.0],
                     "hint": "a ; b , c $2", "varname": "v", "outlettype": []}},
            {"box": {"qorclass": "newobj", "id": "obj-2", "text": "pt.pass 1e+20", "patching_rect": [90.0, 30.0, 50.0, 22.0],
                     "style": "", "annotation": ";"}},
            {"box": {"qorclass": "newobj", "id": "obj-3", "text": "p inner", "patching_rect": [20.0, 90.0, 50.0, 22.0],
                     "patcher": {"fileversion": 1, "boxes": [{"box": {"qorclass": "newobj", "id": "obj-1", "text": "pt.pass #1",
                     "patching_rect": [5.0, 5.0, 40.0, 22.0]}}], "lines": []}}}],
          "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0], "midpoints": [30.5, 60.0, 95.0, 60.0]}}]})",
        // Text beyond ASCII: read from the text as before.
        R"({"boxes": [{"box": {"qorclass": "newobj", "id": "obj-1", "text": "pt.pass café", "patching_rect": [20.0, 30.0, 50.0, 22.0]}}]})",
    };
    for (const char *json : fixtures) {
        SCOPED_TRACE(json);
        // A patcher of its own for each fixture, so that boxes from one do not get into the copy
        // of the next.
        object *p = make_patcher();
        object *pc = jpatcher_get_controller(p);
        t_dictionary *doc = dictionary_fromjson(json);
        ASSERT_NE(doc, nullptr);
        jpatcher_pastefromdictionary(p, doc);
        object_free(doc);
        std::vector<atom> all;
        for (long i = 0; i < jpatcher_get_count(p); ++i) all.push_back(O(jpatcher_getnthobject(p, i)));
        // If the fixture made no boxes, everything after this would compare empty results and
        // pass.
        ASSERT_FALSE(all.empty());
        ASSERT_EQ(jpatchercontroller_copyboxes(pc, static_cast<long>(all.size()), all.data(), 0), 0);
        // Asks for the clipboard's dictionary, writes it out with held() and frees it. A failure
        // gives "none", so it shows as a difference between two readings.
        const auto read = [&] {
            t_dictionary *d = nullptr;
            EXPECT_EQ(call(clip, "todictionary", &d), 0);
            std::string out = d ? held(O(d)) : "none";
            if (d) object_free(d);
            return out;
        };
        // The first reading comes right after the copy, while the kept dictionary matches the
        // text. It is the value that the reading of the changed text is compared with.
        const std::string own = read();
        EXPECT_EQ(read(), own) << "the kept copy serves every paste";
        // Another program puts the same text with a line break after it: it
        // is read.
        clipboard_standin_put(clipboard_standin().text + "\n");
        EXPECT_EQ(read(), own);
        // A paste reads the clipboard once, for its kinds and its patcher.
        const long reads = clipboard_standin().reads;
        const long before = jpatcher_get_count(p);
        EXPECT_EQ(jpatchercontroller_paste(pc), 0);
        EXPECT_EQ(clipboard_standin().reads, reads + 1);
        // All boxes of the patcher were copied, so a complete paste doubles their number; a
        // fixture with three boxes goes to six.
        EXPECT_EQ(jpatcher_get_count(p), 2 * before);
        object_free(p);
    }
    // Other text there is what pastes.
    t_jbox *a = make_newobj(patcher, "pt.pass 1", 20, 30);
    atom sel = O(a);
    ASSERT_EQ(jpatchercontroller_copyboxes(c, 1, &sel, 0), 0);
    clipboard_standin_put(R"({"boxes": [{"box": {"qorclass": "newobj", "id": "obj-1", "text": "pt.pass 7", "patching_rect": [5.0, 5.0, 40.0, 22.0]}}]})");
    EXPECT_EQ(jpatchercontroller_paste(c), 0);
    EXPECT_EQ(at("pt.pass 7").size(), 1u);
    // The copied box is there once, as the original, and no second one was pasted from the kept
    // copy in place of the newer text.
    EXPECT_EQ(at("pt.pass 1").size(), 1u);
}

// A paste of this program's own copy makes its cords from the kept copy's
// own cord descriptions: the patcher must come out as a paste of the same
// text from another program makes it, and the kept copy must serve the next
// paste unchanged.
TEST_F(CopyPaste, CordsPastedFromTheOwnCopyAreThoseOfItsText) {
    // Each cord carries something a plain connection lacks: a colour with midpoints, the hidden
    // flag, the disabled flag. A cord rebuilt from its two ends alone would lose these and the
    // documents would differ.
    const char *const fixture = R"({"boxes": [
        {"box": {"qorclass": "newobj", "id": "obj-1", "text": "pt.pass 1", "patching_rect": [20.0, 30.0, 50.0, 22.0]}},
        {"box": {"qorclass": "newobj", "id": "obj-2", "text": "pt.pass 2", "patching_rect": [20.0, 90.0, 50.0, 22.0]}},
        {"box": {"qorclass": "newobj", "id": "obj-3", "text": "pt.pass 3", "patching_rect": [120.0, 90.0, 50.0, 22.0]}}],
      "lines": [
        {"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0], "color": [1.0, 0.0, 0.0, 1.0],
                       "midpoints": [30.5, 60.0, 30.5, 70.0]}},
        {"patchline": {"source": ["obj-1", 0], "destination": ["obj-3", 0], "hidden": 1}},
        {"patchline": {"source": ["obj-2", 0], "destination": ["obj-3", 0], "disabled": 1}}]})";
    // The documents after a paste, a second paste, an undo and a redo.
    const auto pasted = [&](bool foreign) {
        object *p = make_patcher();
        object *pc = jpatcher_get_controller(p);
        t_dictionary *doc = dictionary_fromjson(fixture);
        jpatcher_pastefromdictionary(p, doc);
        object_free(doc);
        std::vector<atom> all;
        for (long i = 0; i < jpatcher_get_count(p); ++i) all.push_back(O(jpatcher_getnthobject(p, i)));
        EXPECT_EQ(jpatchercontroller_copyboxes(pc, static_cast<long>(all.size()), all.data(), 0), 0);
        // Puts the identical text there again in the manner of another program, so the only
        // difference between the two runs is where the paste takes its cords from.
        if (foreign) clipboard_standin_put(clipboard_standin().text);
        std::vector<std::string> docs;
        EXPECT_EQ(jpatchercontroller_paste(pc), 0);
        docs.push_back(qor::fuzz::edit_document(p));
        // The second paste is where damage would show: if the first had moved or renamed cords
        // within the kept copy, this one would start from the altered ones.
        EXPECT_EQ(jpatchercontroller_paste(pc), 0);
        docs.push_back(qor::fuzz::edit_document(p));
        jpatchercontroller_undo(pc);
        docs.push_back(qor::fuzz::edit_document(p));
        jpatchercontroller_redo(pc);
        docs.push_back(qor::fuzz::edit_document(p));
        object_free(p);
        return docs;
    };
    const std::vector<std::string> own = pasted(false), read = pasted(true);
    // The loop below indexes both lists by the length of the first, so the lengths are settled
    // before it.
    ASSERT_EQ(own.size(), read.size());
    for (size_t i = 0; i < own.size(); ++i) EXPECT_EQ(own[i], read[i]) << "step " << i;
    // Two documents that had both lost the midpoints would be equal as well, so their presence is
    // checked separately.
    EXPECT_NE(own[0].find("midpoints"), std::string::npos);
}

// "pt.clipwrite": a box that, as it is made, asks for the clipboard's
// dictionary (kept in clipwrite_read) and then puts text there.
struct clipwrite_object {
    // The object header has to stay the first member, because the program handles the box through
    // a pointer to it.
    object ob;
    void *out;
};

// Declared ahead because the two functions need each other: the constructor allocates from the
// class, and the class is made with the constructor.
qorclass *clipwrite_class();
t_dictionary *clipwrite_read = nullptr;

void *clipwrite_new(symbol *, long, atom *) {
    auto *x = static_cast<clipwrite_object *>(object_alloc(clipwrite_class()));
    inlet_new(x, nullptr);
    x->out = outlet_new(x, nullptr);
    if (auto *clip = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("clipboard"), 0, nullptr))) {
        // The reading has to come before setdata, which replaces the text. While the pointer is
        // null each new box asks again: the one made from the fixture comes before the copy and
        // has no patcher to read, so it is the pasted box that fills it. Once filled it is kept,
        // and a further box does not overwrite and lose it.
        if (!clipwrite_read) call(clip, "todictionary", &clipwrite_read);
        static const char text[] = "made";
        // The size leaves out the ending zero, so four bytes are stored.
        call(clip, "setdata", lv(sizeof text - 1), lv(1), const_cast<char *>(text));
        object_free(clip);
    }
    return x;
}

qorclass *clipwrite_class() {
    // The static is set up by the first call only, so the class is made and registered once
    // however many boxes or tests ask for it.
    static qorclass *c = [] {
        qorclass *k = class_new("pt.clipwrite", as_method(clipwrite_new), nullptr,
                                sizeof(clipwrite_object), nullptr, ARG_ATOMS, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

// The cords a paste makes from the kept copy's descriptions outlive the
// copy being let go while the paste goes on (a pasted box writing to the
// clipboard as it is made, before the cords are made); a dictionary that
// anyone else asks for meanwhile holds cords of its own, as the text reads.
TEST_F(CopyPaste, TheKeptCopyOutlivesTheClipboardChangingDuringAPaste) {
    // Registers the class before the fixture names "pt.clipwrite"; the box could not be made by
    // that name otherwise.
    clipwrite_class();
    clipwrite_read = nullptr;
    t_dictionary *doc = dictionary_fromjson(R"({"boxes": [
        {"box": {"qorclass": "newobj", "id": "obj-1", "text": "pt.pass 1", "patching_rect": [20.0, 30.0, 50.0, 22.0]}},
        {"box": {"qorclass": "newobj", "id": "obj-2", "text": "pt.clipwrite", "patching_rect": [20.0, 90.0, 50.0, 22.0]}}],
      "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0], "color": [1.0, 0.0, 0.0, 1.0],
                               "midpoints": [30.5, 60.0, 30.5, 70.0]}}]})");
    ASSERT_NE(doc, nullptr);
    jpatcher_pastefromdictionary(patcher, doc);
    object_free(doc);
    ASSERT_EQ(boxes(), 2);
    ASSERT_EQ(cords(), 1);
    atom both[] = {O(nth(0)), O(nth(1))};
    ASSERT_EQ(jpatchercontroller_copyboxes(c, 2, both, 0), 0);
    // Within this one call the boxes are made first. The second of them writes "made" to the
    // clipboard, which ends the kept copy's match with the text, and only then are the cords made
    // from its descriptions. Descriptions freed along with the copy would be read after their
    // release at that point.
    EXPECT_EQ(jpatchercontroller_paste(c), 0);
    EXPECT_EQ(boxes(), 4);
    EXPECT_EQ(cords(), 2);
    // The pasted cord is the copied one, moved with its boxes.
    const std::string saved = document();
    // The pasted boxes got the ids obj-3 and obj-4, as obj-1 and obj-2 were taken, and the cord
    // has to name these while it keeps its colour.
    EXPECT_NE(saved.find(R"("source": [ "obj-3", 0 ], "destination": [ "obj-4", 0 ], "color": [ 1.0, 0.0, 0.0, 1.0 ], )"
                         R"("midpoints": [ 44.5, 75.0, 44.5, 85.0 ])"),
              std::string::npos)
        << saved;
    // Proves that the pasted box did write during the paste; without that the test would not reach
    // the case it is about.
    EXPECT_EQ(clipboard_standin().text, "made");
    ASSERT_NE(clipwrite_read, nullptr);
    long n = 0;
    atom *lines = nullptr;
    ASSERT_EQ(dictionary_getatoms_ext(clipwrite_read, gensym("lines"), 0, &n, &lines), 0);
    ASSERT_EQ(n, 1);
    // The cord in this dictionary still starts at obj-1, as the copied text says, although the
    // paste joined obj-3 and obj-4. It also holds the id as a string object, the way reading the
    // text gives it.
    EXPECT_NE(held(lines[0]).find("source=[str:obj-1,L0,]"), std::string::npos) << held(lines[0]);
    object_free(clipwrite_read);
    // Cleared after freeing because the pointer is global, and a later box of this class would
    // take it for a dictionary it had already read.
    clipwrite_read = nullptr;
}

// --- Bytes from any program --------------------------------------------------------------------------

TEST(ClipboardCorpus, ReplaysTheFuzzCorpus) {
    // This test has no fixture, so it sets up the console and the core table itself. The console
    // comes first because the scope holds its address and must be gone before it. Reports about
    // malformed corpus entries then go to it.
    console quiet;
    core_table_scope scope{&quiet};
    replay_corpus("clipboard", qor::fuzz::clipboard_roundtrip);
}

}  // namespace
