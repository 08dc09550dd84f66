// The text window on an Xvfb of the test's own: the "jed_juce_editor" class
// made for a stand-in of the object it serves (which answers as a "jed"
// does: it forwards the find bar's notifications and "selectline" to the
// editor, keeps "dirty" and gives the error status), its frame shown in a
// window of the test's and driven by mouse and key events given to the
// window's peer as the X event loop gives them: the frame's layout, line
// selection, finding with wrap-around, clearing beside the clipboard, the
// save point and "dirty", the status line's error link, the tokeniser by
// syntax, the messages of an editor without frame, the change reports'
// process-wide flag, and the served object freeing the editor while the find
// bar or the status line is telling it something.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/widgets/look_and_feel.h"
#include "editor/text/jed_window.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "nobox_names.h"
#include "event_window.h"
#include "qor/qor.h"
#include "test_support.h"
#include "theme_colour.h"

namespace qor::test {
// The toolkit counts as started unless a test says otherwise.
extern bool g_toolkit_started;
}  // namespace qor::test

namespace {

using namespace qor::editor;
using qor::kernel::as_method;
using qor::test::gui_session;

gui_session &session() { return qor::test::shared_gui_session("1280x800x24"); }

symbol *S(const char *s) { return gensym(s); }
void *P(long v) { return reinterpret_cast<void *>(static_cast<t_ptr_int>(v)); }

using qor::test::define_colour;

void define_theme() {
    for (const char *name : {"toolbar_searchbar_background", "jed_background", "toolbar_background_active"})
        define_colour(name, juce::Colour(245, 245, 240));
    for (const char *name : {"toolbar_searchbar_text", "jed_defaulttext", "jed_linenumber_text", "qorwindow_posttext",
                             "toolbar_enabled_off", "toolbar_searchbar_emptytext"})
        define_colour(name, juce::Colour(20, 20, 30));
    for (const char *name : {"toolbar_searchbar_hilite", "jed_hilite", "standardappletexthilite"})
        define_colour(name, juce::Colour(180, 200, 255));
}

// --- The served object: a "jed" as far as the editor sees one ----------------------------------

struct t_served {
    object ob;
    char dirty;
    symbol *syntax;
    object *editor;        // the jed_juce_editor it forwards to
    const char *status;    // its error status, or null
    int syncviews;         // reports heard
    int throw_on_report;   // the next reports throw
    JedTextEditor *other;  // a report types into this one's document
    bool free_on_notice;   // a find notification or "selectline" frees the editor
    std::vector<std::string> *heard;
};

void note(t_served *x, const std::string &what) {
    if (x->heard) x->heard->push_back(what);
}

void served_syncviews(t_served *x, JedTextEditor *) {
    ++x->syncviews;
    if (x->throw_on_report > 0) {
        --x->throw_on_report;
        throw std::runtime_error("report failed");
    }
    if (x->other) x->other->document().insertText(0, "y");
}

void served_geterrorstatus(t_served *x, const char **out) {
    if (out) *out = x->status;
}

void free_editor(t_served *x) {
    object *e = x->editor;
    x->editor = nullptr;
    if (e) object_free(e);
}

void served_selectline(t_served *x, t_ptr_int line) {
    note(x, "selectline " + std::to_string(line));
    if (x->free_on_notice) return free_editor(x);
    if (x->editor) object_method(x->editor, S("selectline"), P(line));
}

template <const char *Notice, const char *Sent>
void served_forward(t_served *x) {
    note(x, Notice);
    if (x->free_on_notice) return free_editor(x);
    if (x->editor) object_method(x->editor, gensym(Sent));
}

constexpr char kNext[] = "findnextclicked", kPrev[] = "findprevclicked", kDone[] = "finddoneclicked",
               kReturn[] = "findreturnkeypressed", kFindNext[] = "findnext", kFindPrev[] = "findprev",
               kFindDone[] = "finddone";

void served_ignore(t_served *) {}

// The window's save road asks the object it serves first.
long served_rawsave(t_served *x, long *handled) {
    note(x, "rawsave");
    if (handled) *handled = 1;
    return 0;
}

// An owner that saves for the editor: 0 says it did.
long served_windsave(t_served *x, object *) {
    note(x, "windsave");
    return 0;
}

qorclass *served_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("jedwin_test_served", nullptr, nullptr, sizeof(t_served), nullptr, 0, 0);
        class_addattr(k, attr_offset_new("dirty", S("char"), 0, nullptr, nullptr, offsetof(t_served, dirty)));
        class_addattr(k, attr_offset_new("syntax", S("symbol"), 0, nullptr, nullptr, offsetof(t_served, syntax)));
        class_addmethod(k, as_method(served_syncviews), "syncviews", ARG_DIRECT, 0);
        class_addmethod(k, as_method(served_geterrorstatus), "geterrorstatus", ARG_DIRECT, 0);
        class_addmethod(k, as_method(served_selectline), "selectline", ARG_DIRECT, 0);
        class_addmethod(k, as_method(served_forward<kNext, kFindNext>), kNext, ARG_DIRECT, 0);
        class_addmethod(k, as_method(served_forward<kReturn, kFindNext>), kReturn, ARG_DIRECT, 0);
        class_addmethod(k, as_method(served_forward<kPrev, kFindPrev>), kPrev, ARG_DIRECT, 0);
        class_addmethod(k, as_method(served_forward<kDone, kFindDone>), kDone, ARG_DIRECT, 0);
        class_addmethod(k, as_method(served_ignore), "findtextchanged", ARG_DIRECT, 0);
        class_addmethod(k, as_method(served_rawsave), "rawsave", ARG_DIRECT, 0);
        class_addmethod(k, as_method(served_windsave), "windsave", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// A plain "syncviews"-less object: reports only "dirty".
qorclass *quiet_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("jedwin_test_quiet", nullptr, nullptr, sizeof(t_served), nullptr, 0, 0);
        class_addattr(k, attr_offset_new("dirty", S("char"), 0, nullptr, nullptr, offsetof(t_served, dirty)));
        class_addattr(k, attr_offset_new("syntax", S("symbol"), 0, nullptr, nullptr, offsetof(t_served, syntax)));
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

t_served *new_served(qorclass *c, const char *syntax = "") {
    auto *x = static_cast<t_served *>(object_alloc(c));
    x->dirty = 0;
    x->syntax = S(syntax);
    x->editor = nullptr;
    x->status = nullptr;
    x->syncviews = 0;
    x->throw_on_report = 0;
    x->other = nullptr;
    x->free_on_notice = false;
    x->heard = nullptr;
    return x;
}

// --- Windows and events ------------------------------------------------------------------------

using Window = qor::test::event_window;

void settle() { gui_session::dispatch_for(40); }

// --- The fixture -------------------------------------------------------------------------------

class JedWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        static const bool filed = [] {
            qor::test::release_nobox_name("jed_juce_editor");  // the library's class gives way to the copy's
            jed_juce_editor_initclass();
            return class_findbyname(S("nobox"), S("jed_juce_editor"), nullptr) != nullptr;
        }();
        ASSERT_TRUE(filed);
        define_theme();
        qor::test::g_toolkit_started = true;
        look_ = std::make_unique<qor::app::QorLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel(look_.get());
        heard_.clear();
    }
    void TearDown() override {
        if (window_ && frame_) window_->removeChildComponent(frame_);
        window_.reset();
        for (t_served *s : served_) {
            free_editor(s);
            object_free(s);
        }
        served_.clear();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        look_.reset();
        qor::test::g_toolkit_started = true;
    }

    // An editor serving a new stand-in, its frame shown in a window w x h.
    t_served *open(const char *syntax = "", int w = 600, int h = 400, object *owner = nullptr) {
        t_served *s = new_served(served_class(), syntax);
        s->heard = &heard_;
        served_.push_back(s);
        s->editor = static_cast<object *>(object_new_imp(S("nobox"), S("jed_juce_editor"), s, owner, nullptr,
                                                         nullptr, nullptr, nullptr, nullptr, nullptr));
        if (!s->editor) return s;
        juce::Component *frame = nullptr;
        object_method(s->editor, S("getcomponent"), &frame);
        frame_ = dynamic_cast<JedFrameComponent *>(frame);
        if (!frame_) return s;
        window_ = std::make_unique<Window>(juce::Rectangle<int>(50, 50, w, h));
        frame_->setBounds(0, 0, w, h);
        window_->addAndMakeVisible(frame_);
        settle();
        return s;
    }
    void send(t_served *s, const char *message) { object_method(s->editor, S(message)); }
    void settext(t_served *s, const char *text) { object_method(s->editor, S("settext"), text); }
    long ask(t_served *s, const char *message) {
        return static_cast<long>(reinterpret_cast<t_ptr_int>(object_method(s->editor, S(message))));
    }
    std::string text(t_served *s) {
        char *t = nullptr;
        object_method(s->editor, S("gettext"), &t);
        std::string out = t ? t : "(none)";
        if (t) sysmem_freeptr(t);
        return out;
    }
    JedCodeEditorComponent &code() { return frame_->textEditor()->codeEditor(); }
    juce::Range<int> selection() { return code().getHighlightedRegion(); }
    void focus_code() {
        ASSERT_TRUE(window_->focus());
        code().grabKeyboardFocus();
        ASSERT_TRUE(gui_session::dispatch_until([this] { return code().hasKeyboardFocus(false); }));
    }

    std::unique_ptr<qor::app::QorLookAndFeel> look_;
    std::unique_ptr<Window> window_;
    JedFrameComponent *frame_ = nullptr;
    std::vector<t_served *> served_;
    std::vector<std::string> heard_;
};

// --- Layout --------------------------------------------------------------------------------------

// The find bar takes the top 26 while shown, else nothing; the editor the
// middle; the status line the bottom 20. "find" shows the bar, "finddone"
// hides it.
TEST_F(JedWindow, TheFrameStacksFindBarEditorAndStatusLine) {
    t_served *s = open();
    ASSERT_NE(frame_, nullptr);
    struct Case {
        int w, h;
        bool find;
    } cases[] = {{600, 400, false}, {600, 400, true}, {300, 120, true}, {800, 60, false}};
    for (const Case &c : cases) {
        send(s, c.find ? "find" : "finddone");
        frame_->setSize(c.w, c.h);
        const int b = c.find ? 26 : 0;
        EXPECT_EQ(frame_->findBar()->isVisible(), c.find);
        EXPECT_EQ(frame_->findBar()->getBounds(), juce::Rectangle<int>(0, 0, c.w, b)) << c.w << "x" << c.h;
        EXPECT_EQ(frame_->textEditor()->annotations().getBounds(), juce::Rectangle<int>(0, b, c.w, c.h - b - 20));
        EXPECT_EQ(frame_->statusLine()->getBounds(), juce::Rectangle<int>(0, c.h - 20, c.w, 20));
    }
}

// The editor divides by its line height: a size that rounds to no pixel
// (a preference of 0.3) or is no number still gives lines to lay out.
TEST_F(JedWindow, AFontSizeTooSmallOrNoNumberStillGivesLinesOfAPixelOrMore) {
    t_served *s = open();
    ASSERT_NE(frame_, nullptr);
    settext(s, "one\ntwo\nthree");
    for (const double size : {0.3, 0.0, -5.0, std::nan(""), 1e9, 14.0}) {
        t_jfont *font = jfont_create("DejaVu Sans Mono", 0, 0, size);
        object_method(s->editor, S("setfont"), font);
        jfont_destroy(font);
        frame_->setSize(500, 300);
        frame_->setSize(600, 400);
        EXPECT_GE(code().getLineHeight(), 1) << size;
        EXPECT_GE(code().getNumLinesOnScreen(), 1) << size;
        EXPECT_EQ(text(s), "one\ntwo\nthree") << size;
    }
    EXPECT_GT(code().getLineHeight(), 10) << "a readable size is kept";
}

// --- Selecting lines and finding -----------------------------------------------------------------

TEST_F(JedWindow, SelectLineTakesTheLineUpToItsThousandthCharacter) {
    t_served *s = open();
    const std::string long_line(1500, 'x');
    settext(s, ("first\nsecond line\n" + long_line + "\nlast").c_str());
    const int third = 6 + 12;
    struct Case {
        long line;
        juce::Range<int> selected;
    } cases[] = {{0, {0, 5}}, {1, {0, 5}}, {2, {6, 17}}, {3, {third, third + 1000}}};
    for (const Case &c : cases) {
        object_method(s->editor, S("selectline"), P(c.line));
        EXPECT_EQ(selection(), c.selected) << c.line;
    }
}

// Next from the last hit wraps to the first, Prev from the first to the
// last; case is ignored. The bar's buttons and its Return reach the editor
// through the served object.
TEST_F(JedWindow, FindingWrapsAroundBothWays) {
    t_served *s = open();
    settext(s, "foo bar Foo baz fOO");
    send(s, "find");
    settle();
    frame_->findBar()->setFindText("foo");
    std::vector<int> starts;
    for (int i = 0; i < 4; ++i) {
        window_->click(frame_->findBar()->getNextButton());
        starts.push_back(selection().getStart());
        EXPECT_EQ(selection().getLength(), 3);
    }
    EXPECT_EQ(starts, (std::vector<int>{0, 8, 16, 0}));
    starts.clear();
    for (int i = 0; i < 3; ++i) {
        window_->click(frame_->findBar()->getPrevButton());
        starts.push_back(selection().getStart());
    }
    EXPECT_EQ(starts, (std::vector<int>{16, 8, 0}));
    // Nothing found: the selection stays.
    frame_->findBar()->setFindText("zzz");
    send(s, "findnext");
    EXPECT_EQ(selection(), juce::Range<int>(0, 3));
    EXPECT_EQ(heard_.front(), "findnextclicked");
}

// --- Editing, the clipboard and the save point ---------------------------------------------------

TEST_F(JedWindow, ClearRemovesTheSelectionAndLeavesTheClipboard) {
    t_served *s = open();
    settext(s, "keep this text");
    juce::SystemClipboard::copyTextToClipboard("on the clipboard");
    EXPECT_EQ(ask(s, "copy_enable"), 0);
    send(s, "clear");  // nothing selected: nothing goes
    EXPECT_EQ(text(s), "keep this text");
    code().selectRegion(juce::CodeDocument::Position(code().getDocument(), 4),
                        juce::CodeDocument::Position(code().getDocument(), 9));
    EXPECT_EQ(ask(s, "copy_enable"), 1);
    send(s, "clear");
    EXPECT_EQ(text(s), "keep text");
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "on the clipboard");
    EXPECT_EQ(s->dirty, 1);
    send(s, "selectall");
    EXPECT_EQ(selection(), juce::Range<int>(0, 9));
}

// After "settext" the text is clean and nothing can be undone; typing makes
// the served object dirty and undoing back to the save point clean again;
// "setsavepoint" moves the point.
TEST_F(JedWindow, TheSavePointDecidesDirty) {
    t_served *s = open();
    s->dirty = 1;
    settext(s, "abc");
    EXPECT_EQ(s->dirty, 0);
    EXPECT_EQ(ask(s, "undo_enable"), 0);
    EXPECT_EQ(ask(s, "redo_enable"), 0);
    focus_code();
    window_->type("xy");
    settle();
    EXPECT_EQ(text(s), "xyabc");
    EXPECT_EQ(s->dirty, 1);
    EXPECT_EQ(ask(s, "undo_enable"), 1);
    send(s, "undo");
    EXPECT_EQ(text(s), "abc");
    EXPECT_EQ(s->dirty, 0);
    EXPECT_EQ(ask(s, "redo_enable"), 1);
    send(s, "redo");
    EXPECT_EQ(s->dirty, 1);
    send(s, "setsavepoint");
    window_->type("z");
    settle();
    EXPECT_EQ(s->dirty, 1);
    send(s, "undo");
    EXPECT_EQ(s->dirty, 0);
    // Inserted text goes in at the caret; "normalize" leaves only LF.
    object_method(s->editor, S("inserttext"), "A\r\nB\rC");
    send(s, "normalize");
    EXPECT_EQ(text(s).find('\r'), std::string::npos);
    EXPECT_NE(text(s).find("A\nB\nC"), std::string::npos);
}

// Save goes to the owner when it saves for the editor ("windsave" answering
// 0); an owner without that method leaves the save to the window, which
// asks the served object. (An owner without it was once taken to have saved.)
TEST_F(JedWindow, SaveIsTheOwnersOnlyWhenTheOwnerSaves) {
    t_served *saver = new_served(served_class());
    t_served *plain = new_served(quiet_class());
    std::vector<std::string> saver_heard;
    saver->heard = &saver_heard;
    struct row {
        object *owner;
        std::vector<std::string> served, owner_heard;
    } rows[] = {
        {&plain->ob, {"rawsave"}, {}},
        {&saver->ob, {}, {"windsave"}},
    };
    for (const row &r : rows) {
        heard_.clear();
        saver_heard.clear();
        t_served *s = open("", 600, 400, r.owner);
        send(s, "windsave");
        EXPECT_EQ(heard_, r.served) << object_classname(r.owner)->name;
        EXPECT_EQ(saver_heard, r.owner_heard) << object_classname(r.owner)->name;
    }
    served_.push_back(saver);
    served_.push_back(plain);
}

// --- The status line ---------------------------------------------------------------------------

// An error status names its line after "line": the pointer over it becomes
// a pointing hand and a click selects that line. Without "line" neither.
TEST_F(JedWindow, TheStatusLinesErrorTextLinksToItsLine) {
    t_served *s = open();
    std::string many;
    for (int i = 1; i <= 20; ++i) many += "line number " + std::to_string(i) + "\n";
    settext(s, many.c_str());
    const juce::MouseCursor hand(juce::MouseCursor::PointingHandCursor);
    struct Case {
        const char *status;
        bool link;
        const char *heard;
    } cases[] = {{"Error: something went wrong", false, nullptr},
                 {"Error at line 12: missing brace", true, "selectline 12"},
                 {"LINE 3 is odd", true, "selectline 3"}};
    for (const Case &c : cases) {
        s->status = c.status;
        heard_.clear();
        code().moveCaretTo(juce::CodeDocument::Position(code().getDocument(), 0), false);
        JedLineComponent &line = *frame_->statusLine();
        const juce::Point<int> at(line.getWidth() - 30, 10);
        window_->pointer(line, at, {});
        EXPECT_EQ(line.overErrorStatus(), c.link) << c.status;
        EXPECT_EQ(line.getMouseCursor() == hand, c.link) << c.status;
        window_->click(line, at);
        if (c.heard) {
            EXPECT_EQ(heard_, std::vector<std::string>{c.heard}) << c.status;
            const int n = line.lineInStatus(c.status);
            EXPECT_EQ(code().getCaretPos().getLineNumber(), n - 1) << c.status;
        } else {
            EXPECT_TRUE(heard_.empty()) << c.status;
            EXPECT_EQ(selection().getLength(), 0);
        }
    }
    // Left of the status text the pointer is no link.
    s->status = "Error at line 12";
    window_->pointer(*frame_->statusLine(), {5, 10}, {});
    EXPECT_FALSE(frame_->statusLine()->overErrorStatus());

    // A picture of the window with its find bar and an error status.
    send(s, "find");
    frame_->findBar()->setFindText("number");
    send(s, "findnext");
    window_->pointer(*frame_->statusLine(), {frame_->statusLine()->getWidth() - 30, 10}, {});
    settle();
    const juce::Image picture = window_->createComponentSnapshot(window_->getLocalBounds());
    juce::File file(juce::String(qor::test::artefact_folder("jed_window")) + "/window.png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    EXPECT_TRUE(out.openedOk() && png.writeImageToStream(picture, out));
}

// The left text follows the line under the pointer in the editor and the
// caret's line after a click.
TEST_F(JedWindow, TheStatusLineFollowsThePointerAndTheCaret) {
    t_served *s = open();
    settext(s, "one\ntwo\nthree\nfour");
    JedLineComponent &line = *frame_->statusLine();
    EXPECT_EQ(line.insertionLine(), 0);
    const int h = code().getLineHeight();
    const juce::Point<int> third(80, h * 2 + h / 2);
    window_->pointer(code(), third, {});
    EXPECT_EQ(line.mouseLine(), 2);
    window_->click(code(), third);
    EXPECT_EQ(line.insertionLine(), 2);
    EXPECT_EQ(line.mouseLine(), -1);  // the pointer left for far away
    // Finding and selecting a line move the caret too.
    send(s, "find");
    settle();
    frame_->findBar()->setFindText("four");
    window_->click(frame_->findBar()->getNextButton());
    settle();
    EXPECT_EQ(line.insertionLine(), 3);
    object_method(s->editor, S("selectline"), P(2));
    settle();
    EXPECT_EQ(line.insertionLine(), 1);
}

// --- Syntax ------------------------------------------------------------------------------------------

// A syntax out of the table gives plain text: no tokeniser and no indenting
// after a brace; ".js" gives both. "reconstructeditor" follows a new syntax.
TEST_F(JedWindow, TheSyntaxPicksTheTokeniser) {
    struct Case {
        const char *syntax;
        bool coloured;
    } cases[] = {{".js", true}, {".mjs", false}, {".cpp", true}, {".lua", true}, {".json", true},
                 {".coll", true}, {".treskexpr", true}, {".bzs", true}, {"", false}, {".txt", false}};
    for (const Case &c : cases)
        EXPECT_EQ(JedTextEditor::createTokeniserFromType(S(c.syntax)) != nullptr, c.coloured) << c.syntax;

    t_served *s = open(".weird");
    EXPECT_EQ(code().tokeniser(), nullptr);
    settext(s, "f() {");
    focus_code();
    code().moveCaretToEnd(false);
    window_->key(juce::KeyPress(juce::KeyPress::returnKey));
    settle();
    EXPECT_EQ(text(s), "f() {\n");
    s->syntax = S(".js");
    send(s, "reconstructeditor");
    ASSERT_NE(code().tokeniser(), nullptr);
    settext(s, "f() {");
    focus_code();
    code().moveCaretToEnd(false);
    window_->key(juce::KeyPress(juce::KeyPress::returnKey));
    settle();
    EXPECT_GT(text(s).size(), std::string("f() {\n").size());
}

// --- Without a frame -------------------------------------------------------------------------------

// Made where the toolkit cannot start, the editor has no window and no
// frame: every message does nothing and answers nothing.
TEST_F(JedWindow, AnEditorWithoutFrameIgnoresEveryMessage) {
    qor::test::g_toolkit_started = false;
    t_served *s = new_served(served_class());
    served_.push_back(s);
    s->editor = static_cast<object *>(object_new_imp(S("nobox"), S("jed_juce_editor"), s, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(s->editor, nullptr);
    EXPECT_EQ(object_attr_getobj(s->editor, S("wind")), nullptr);
    for (const char *m : {"vis", "invis", "normalize", "clearerrors", "reconstructeditor", "updatecolors",
                          "errorstatuschanged", "wclose", "setsavepoint", "windsave", "windsaveas", "updatetitle",
                          "find", "findnext", "findprev", "finddone", "cut", "copy", "paste", "clear", "selectall",
                          "undo", "redo"})
        send(s, m);
    settext(s, "lost");
    object_method(s->editor, S("selectline"), P(3));
    double r[4] = {1, 2, 3, 4};
    EXPECT_EQ(ask(s, "undo_enable"), 0);
    EXPECT_EQ(ask(s, "copy_enable"), 0);
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(s->editor, S("getrect"), r)), 0);
    EXPECT_EQ(text(s), "(none)");
    juce::Component *frame = reinterpret_cast<juce::Component *>(1);
    object_method(s->editor, S("getcomponent"), &frame);
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(s->dirty, 0);
}

// --- Change reports --------------------------------------------------------------------------------

// One flag for the process: a report that changes another editor's text
// starts no second report (the other is still marked dirty), and a report
// that throws lets the flag go, so the next change reports again.
TEST_F(JedWindow, ChangeReportsNeverNestAndAFailedOneLetsTheFlagGo) {
    t_served *a = new_served(served_class());
    t_served *b = new_served(served_class());
    t_served *quiet = new_served(quiet_class());
    served_ = {a, b, quiet};
    {
        JedTextEditor one(&a->ob), two(&b->ob), three(&quiet->ob);
        a->other = &two;
        one.document().insertText(0, "x");
        EXPECT_EQ(a->syncviews, 1);
        EXPECT_EQ(b->syncviews, 0);
        EXPECT_EQ(b->dirty, 1);
        EXPECT_EQ(two.document().getAllContent(), "y");
        EXPECT_FALSE(JedTextEditor::reportRunning());
        a->other = nullptr;

        b->throw_on_report = 1;
        EXPECT_THROW(two.document().insertText(0, "z"), std::runtime_error);
        EXPECT_FALSE(JedTextEditor::reportRunning());
        two.document().insertText(0, "w");
        EXPECT_EQ(b->syncviews, 2);
        one.document().insertText(0, "v");
        EXPECT_EQ(a->syncviews, 2);

        // Without "syncviews" only "dirty" changes; back at the save point
        // nothing is reported.
        three.document().insertText(0, "q");
        EXPECT_EQ(quiet->dirty, 1);
        three.setText("fresh", true);
        EXPECT_EQ(quiet->dirty, 0);
        one.setText("fresh", true);
        const int before = a->syncviews;
        one.document().insertText(0, "1");
        one.document().undo();
        EXPECT_EQ(a->syncviews, before + 1);
        EXPECT_EQ(a->dirty, 0);
    }
}

// --- Freed while it speaks -------------------------------------------------------------------------

// The served object frees the editor (and so the frame, the find bar and the
// status line) while the find bar's button, the find field's Return or the
// status line's click is telling it: the components use nothing of
// themselves afterwards (AddressSanitizer watches).
TEST_F(JedWindow, FreedWhileTheFindBarOrTheStatusLineSpeaks) {
    enum class road { next_button, done_button, return_key, status_click };
    for (road r : {road::next_button, road::done_button, road::return_key, road::status_click}) {
        t_served *s = open();
        ASSERT_NE(frame_, nullptr);
        settext(s, "alpha\nbeta\ngamma");
        s->status = "Error at line 2";
        send(s, "find");
        settle();
        frame_->findBar()->setFindText("beta");
        s->free_on_notice = true;
        heard_.clear();
        JedFrameComponent *frame = frame_;
        frame_ = nullptr;  // gone with the editor
        switch (r) {
            case road::next_button: window_->click(frame->findBar()->getNextButton()); break;
            case road::done_button: window_->click(frame->findBar()->getDoneButton()); break;
            case road::return_key: {
                ASSERT_TRUE(window_->focus());
                frame->findBar()->activateFind(true);
                ASSERT_TRUE(gui_session::dispatch_until(
                    [frame] { return frame->findBar()->getSearchField().getEditor().hasKeyboardFocus(false); }));
                window_->key(juce::KeyPress(juce::KeyPress::returnKey));
                break;
            }
            case road::status_click: {
                JedLineComponent &line = *frame->statusLine();
                const juce::Point<int> at(line.getWidth() - 30, 10);
                window_->pointer(line, at, {});
                window_->click(line, at);
                break;
            }
        }
        settle();
        EXPECT_EQ(s->editor, nullptr) << static_cast<int>(r);
        EXPECT_EQ(heard_.size(), 1u) << static_cast<int>(r);
        EXPECT_EQ(window_->getNumChildComponents(), 0) << static_cast<int>(r);
        window_.reset();
    }
}

}  // namespace
