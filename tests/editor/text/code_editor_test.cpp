// The code editor component in a plain window on an Xvfb of the test's own:
// automatic indentation on Return (tabs or spaces, plain text, the caret
// near the line's end, one undo step), token detection and the double
// click, keys that go to the served object or the listeners, paste from the
// clipboard (empty, plain, compressed patcher text), theme colours, the
// listeners told at paint time, and error annotations (shown and hidden with
// scrolling, folded by a click on their mark, read from error
// dictionaries). Screenshots of a JavaScript text in the shipped theme and
// in a dark one are kept in the build folder's artefacts/code_editor.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "clipboard_standin.h"
#include "editor/text/code_editor.h"
#include "editor/text/tokenisers/tokenisers.h"
#include "formats/compression.h"
#include "gui_session.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

using namespace qor::editor;
using qor::test::gui_session;

// Every fixture test goes through this one accessor, so the screen size and depth are given in a
// single place and all windows of these tests open on the same shared session.
gui_session &session() { return qor::test::shared_gui_session("1024x768x24"); }

// Works whether or not the colour is known: a registered name gets the new value, an unknown one
// is registered with it. Tests can therefore set a theme colour without first loading the shipped
// file.
void set_theme_colour(const char *name, juce::Colour c) {
    const t_jrgba rgba{c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha()};
    if (jcolor_lookup(gensym(name)))
        jcolor_setcolor(gensym(name), &rgba, nullptr);
    else
        jcolor_new(gensym(name), &rgba, nullptr, JCOLOR_FLAG_NO_OFFCOLOR, nullptr, nullptr, nullptr);
}

// The shipped interface colours, as the program reads them at start-up.
void load_shipped_colours() {
    // The folder is found from the test sources and not from the working directory, so the test
    // may be started from anywhere.
    const std::string folder = std::string(QOR_TEST_SOURCE_DIR) + "/../resources/interfaces";
    t_path path = 0;
    char name[1024] = {};
    // An ASSERT in a helper returns from the helper only. The calling test is marked as failed but
    // carries on with the colours it had.
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, name), 0) << folder;
    ASSERT_EQ(jcolor_interface_fromfile("qorcolors.json", path), 0);
}

// A code editor with its annotations filling a window of the test's.
struct editor_window {
    // The document is declared before the tokeniser and the annotations because both are handed to
    // the editor by reference or raw pointer. Members are destroyed in reverse order, so these two
    // outlive the components that use them.
    juce::CodeDocument doc;
    std::unique_ptr<juce::CodeTokeniser> tokeniser;
    std::unique_ptr<JedCodeAnnotationComponent> annotations;
    std::unique_ptr<juce::Component> window;

    // Builds the window in the order the parts depend on each other: text, tokeniser, editor with
    // annotations, then the window around them. It returns once the window shows, so tests can ask
    // for character bounds or lines on screen at once.
    editor_window(const char *syntax, const juce::String &text, int width = 600, int height = 300) {
        // A JUCE document writes "\r\n" for a new line unless told otherwise. The texts the tests
        // expect after Return contain a bare "\n", so this has to be set before any key is
        // pressed.
        doc.setNewLineCharacters("\n");
        doc.replaceAllContent(text);
        tokeniser = tokeniser_for_syntax(gensym(syntax));
        annotations = std::make_unique<JedCodeAnnotationComponent>(doc, tokeniser.get());
        window = std::make_unique<juce::Component>();
        window->setBounds(40, 40, width, height);
        window->setOpaque(true);
        // Adding a child does not hand over ownership: the annotations stay owned by their own
        // member, and the window only displays them.
        window->addAndMakeVisible(*annotations);
        annotations->setBounds(0, 0, width, height);
        // A component counts as showing only when it or a parent has a native window, so without
        // this the wait below could not succeed.
        window->addToDesktop(0);
        window->setVisible(true);
        gui_session::dispatch_until([this] { return window->isShowing(); });
    }
    ~editor_window() {
        // The window goes first, which takes it off the desktop and detaches its child; only then
        // is the child deleted. No paint can reach the annotations while they are being destroyed.
        window.reset();
        annotations.reset();
    }
    JedCodeEditorComponent &editor() { return annotations->getCodeEditor(); }
    // Line and index both count from 0. The final false moves the caret without extending a
    // selection.
    void caret_at(int line, int index) { editor().moveCaretTo(juce::CodeDocument::Position(doc, line, index), false); }
    // Paints the window now (the listeners are told at paint time).
    void paint_now() {
        // Painting into an image happens within the call, with no wait for the message loop, so a
        // test can count what one single paint caused.
        juce::Image image(juce::Image::RGB, window->getWidth(), window->getHeight(), true);
        juce::Graphics g(image);
        window->paintEntireComponent(g, false);
    }
    juce::Image snapshot() { return window->createComponentSnapshot(window->getLocalBounds(), false); }
};

class CodeEditor : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, but TearDown still runs, so it may
        // rely only on things that exist without a screen.
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        // Zero means tabs. Setting it before each test and again after it keeps a test that
        // switched to spaces from changing the outcome of the next one.
        preferences_setlong("usespacesforjed", 0);
    }
    void TearDown() override { preferences_setlong("usespacesforjed", 0); }
};

// --- Automatic indentation ------------------------------------------------------------------

TEST_F(CodeEditor, ReturnIndentsAsTheCaretsLineAndOneStepPerOpeningBrace) {
    struct indent_case {
        const char *syntax;
        bool spaces;
        const char *line;
        int caret;  // index in the line; -1: its end
        const char *after;
    };
    // Indentation is counted in columns, with four to a step. The line "\tif (x) {" is indented by
    // 4 columns and its brace adds 4, making 8: two tabs, or eight spaces when spaces are
    // preferred. In the .json case 2 + 4 gives six spaces.
    const indent_case cases[] = {
        {".js", false, "\tif (x) {", -1, "\tif (x) {\n\t\t"},
        {".js", true, "\tif (x) {", -1, "\tif (x) {\n        "},
        {".js", false, "  word", -1, "  word\n  "},
        {".js", true, "  word", -1, "  word\n  "},
        // Five spaces with tabs of four: one tab and a space.
        {".js", false, "     x", -1, "     x\n\t "},
        {".json", true, "  \"a\": {", -1, "  \"a\": {\n      "},
        {".cpp", false, "{", -1, "{\n\t"},
        // Plain text: the new line alone.
        {".txt", false, "\tif (x) {", -1, "\tif (x) {\n"},
        // Just before the last character still indents; two before does not.
        {".js", false, "\tfoo(x);", 7, "\tfoo(x)\n\t;"},
        {".js", false, "\tfoo(x);", 6, "\tfoo(x\n);"},
        // Only white space after the caret: indents, the white space follows.
        {".js", false, "\tx;   ", 3, "\tx;\n\t   "},
    };
    for (const indent_case &c : cases) {
        // The preference is set before the editor is built, so the case holds whether the editor
        // reads it when created or when the key arrives.
        preferences_setlong("usespacesforjed", c.spaces ? 1 : 0);
        editor_window w(c.syntax, c.line);
        EXPECT_EQ(w.editor().getTabSize(), 4);
        // A caret of -1 becomes the length of the line. For the cases with a fixed caret,
        // "\tfoo(x);" has 8 characters: index 7 stands before the semicolon, index 6 before the
        // closing parenthesis.
        w.caret_at(0, c.caret < 0 ? static_cast<int>(std::strlen(c.line)) : c.caret);
        // The key is given straight to the editor, so the test needs no keyboard focus. True means
        // the editor used the key.
        EXPECT_TRUE(w.editor().keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
        EXPECT_EQ(w.doc.getAllContent(), juce::String(c.after))
            << c.syntax << (c.spaces ? " spaces " : " tabs ") << "line \"" << c.line << "\" caret " << c.caret;
    }
}

// Return opens a transaction of its own: undo takes back the new line and
// its indentation, not what was typed before.
TEST_F(CodeEditor, ReturnIsUndoneAloneWithItsIndentation) {
    editor_window w(".js", "\tif (x) {");
    // The line has nine characters, the tab included, so index 9 is its end, just after the brace.
    w.caret_at(0, 9);
    w.editor().keyPressed(juce::KeyPress('y', {}, 'y'));
    w.editor().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    // The brace is no longer the last character once "y" is typed, yet it still adds a step: one
    // tab from the line and one for the brace.
    EXPECT_EQ(w.doc.getAllContent(), "\tif (x) {y\n\t\t");
    w.doc.undo();
    EXPECT_EQ(w.doc.getAllContent(), "\tif (x) {y");
}

// A plain TEST without the fixture, since the conversion works on text alone and can run where
// there is no screen.
TEST(CodeEditorText, ConvertTabsPadsToTheNextStop) {
    struct tab_case {
        const char *text;
        int size;
        const char *converted;
    };
    // A tab fills up to the next multiple of the size and always gives at least one space. In
    // "ab\tc" it starts at column 2 and adds two; in "abcd\te" it starts on a stop and adds a full
    // four; in "a\t\tb" with size 2 the tabs add one and two. A size of 0 gives a single space.
    for (const tab_case &c : {tab_case{"\tx", 4, "    x"}, tab_case{"ab\tc", 4, "ab  c"}, tab_case{"abcd\te", 4, "abcd    e"},
                              tab_case{"a\t\tb", 2, "a   b"}, tab_case{"none", 4, "none"}, tab_case{"\t", 0, " "}})
        EXPECT_EQ(convertTabs(c.text, c.size), juce::String(c.converted)) << c.text << " / " << c.size;
}

// --- Token detection ---------------------------------------------------------------------------

TEST_F(CodeEditor, TokenDetectionKeepsNumbersWholeAndStopsAtTheDotsOfNames) {
    struct token_case {
        const char *text;
        int index;
        const char *token;
    };
    // A dot between digits belongs to the number even when the index is on the dot itself, as in
    // "1.5.3" at 5. A dot between names ends the token, so index 5 of "foo.bar()" gives "bar"
    // alone. An underscore and digits inside a name stay part of it.
    const token_case cases[] = {
        {"a = 1.5;", 4, "1.5"},   {"a = 1.5;", 6, "1.5"},       {"v = 1.5.3", 5, "1.5.3"},
        {"foo.bar()", 5, "bar"},  {"foo.bar()", 1, "foo"},      {"x.y.z", 2, "y"},
        {"obj._p + 1", 5, "_p"},  {"  value_2  ", 3, "value_2"}, {"n = 10", 5, "10"},
    };
    for (const token_case &c : cases) {
        editor_window w(".js", c.text);
        // Both positions start on the same character, and detectToken moves them apart to the two
        // ends of the token. The end is exclusive, which is what getTextBetween expects.
        juce::CodeDocument::Position start(w.doc, 0, c.index), end = start;
        w.editor().detectToken(start, end);
        EXPECT_EQ(w.doc.getTextBetween(start, end), juce::String(c.token)) << c.text << " at " << c.index;
    }
}

// A minified file is one line: a token in it is found by walking the line
// once (counting its characters at each step took minutes), and Return
// looks at what follows the caret once too.
TEST_F(CodeEditor, ALongLineIsWalkedOnceByTokenDetectionAndReturn) {
    constexpr int kLong = 200000;
    const juce::String word = juce::String::repeatedString("a", kLong);
    {
        editor_window w(".js", "x = " + word + ";");
        // The clock starts once the window is built, so only the token search is measured and not
        // the layout of the long line.
        const auto began = std::chrono::steady_clock::now();
        // Starting in the middle makes the search cover 100000 characters in each direction. "x =
        // " takes four characters, so the token has to begin at 4 and end at 200004, before the
        // semicolon.
        juce::CodeDocument::Position start(w.doc, 0, 4 + kLong / 2), end = start;
        w.editor().detectToken(start, end);
        EXPECT_EQ(start.getPosition(), 4);
        EXPECT_EQ(end.getPosition(), 4 + kLong);
        // Five seconds is a coarse limit: far more than one walk along the line needs, even on a
        // slow machine, but well below what a repeated count from the line's start would take.
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    }
    {
        // Everything after the caret is white space, so Return has to look at all 200000 spaces
        // before it can tell that nothing else follows.
        editor_window w(".js", "x" + juce::String::repeatedString(" ", kLong));
        w.caret_at(0, 1);
        const auto began = std::chrono::steady_clock::now();
        EXPECT_TRUE(w.editor().keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
        EXPECT_EQ(w.doc.getNumLines(), 2);
        // The line had no indentation, so none is added; the spaces that stood after the caret
        // move to the second line and "x" is left alone on the first.
        EXPECT_EQ(w.doc.getLine(0), "x\n");
    }
}

// A minified JSON file: one line of a hundred thousand tokens is coloured
// walking the line once (each token counted the line from its start, and
// the file kept the program busy for minutes), and drawn from the tokens
// in view (each drawn token was compared with all before it).
TEST_F(CodeEditor, ALongLineOfManyTokensIsLaidOutAtOnce) {
    constexpr int kItems = 60000;
    juce::String line = "[";
    // Gives 60000 strings and 59999 commas, which with the two brackets makes 120001 tokens on
    // 240001 characters.
    for (int i = 0; i < kItems; ++i) line << (i ? "," : "") << "\"v\"";
    line << "]";
    // Here the clock starts before the window is built, because opening the file is the step being
    // measured: construction, layout and the first paint together.
    const auto began = std::chrono::steady_clock::now();
    editor_window w(".json", line + "\nnext");
    w.paint_now();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5)) << "opened";
    // Scrolled to the line's end, a paint draws the tokens in view only.
    w.editor().moveCaretTo(juce::CodeDocument::Position(w.doc, 0, line.length()), false);
    // Moving the caret and then scrolling to it brings the far end of the line into view, so the
    // next paint has to skip nearly all of the line's tokens.
    w.editor().scrollToKeepCaretOnScreen();
    const auto scrolled = std::chrono::steady_clock::now();
    w.paint_now();
    EXPECT_LT(std::chrono::steady_clock::now() - scrolled, std::chrono::seconds(5)) << "painted at the end";
    // getLine includes the line break, hence one character more than the text that was put in. The
    // second line of the document exists so that there is such a break.
    EXPECT_EQ(w.doc.getLine(0).length(), line.length() + 1);
}

TEST_F(CodeEditor, ADoubleClickSelectsTheDetectedToken) {
    editor_window w(".js", "total = price.amount * 1.25;");
    // Index 25 is the "2" after the decimal point, so the click has to find the whole number from
    // its second part. Asking the editor for the bounds keeps the test independent of font and
    // gutter width.
    const juce::Rectangle<int> at = w.editor().getCharacterBounds(juce::CodeDocument::Position(w.doc, 0, 25));
    const juce::Point<float> p = at.getCentre().toFloat();
    const juce::Time now = juce::Time::getCurrentTime();
    // The event is made by hand with a click count of 2 and passed directly to the handler, so no
    // real pointer or double-click timing is involved.
    const juce::MouseEvent twice(juce::Desktop::getInstance().getMainMouseSource(), p, {},
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &w.editor(), &w.editor(), now, p, now, 2,
                                 false);
    w.editor().mouseDoubleClick(twice);
    EXPECT_EQ(w.editor().getTextInRange(w.editor().getHighlightedRegion()), "1.25");
    // Index 16 is the "o" of "amount". The expected selection leaves out "price", as the dot
    // between names ends the token.
    const juce::Rectangle<int> name = w.editor().getCharacterBounds(juce::CodeDocument::Position(w.doc, 0, 16));
    const juce::MouseEvent onName = twice.withNewPosition(name.getCentre().toFloat());
    w.editor().mouseDoubleClick(onName);
    EXPECT_EQ(w.editor().getTextInRange(w.editor().getHighlightedRegion()), "amount");
}

// --- Keys and the served object ----------------------------------------------------------------

struct served_object {
    object ob;
    std::vector<std::string> *log;
    void *expected_editor;
};

// Logs whether the message carried exactly one argument, an object atom holding the editor that
// sent it. Anything else is logged as "paste|?", so a wrong argument shows up in the comparison of
// the log instead of going unnoticed.
void served_paste(served_object *x, symbol *, long argc, atom *argv) {
    const bool mine = argc == 1 && atom_gettype(argv) == ATOM_OBJ && atom_getobj(argv) == x->expected_editor;
    x->log->push_back(mine ? "paste|editor" : "paste|?");
}
void served_finddone(served_object *x) { x->log->push_back("finddoneclicked"); }

qorclass *served_class() {
    // The static initialiser runs once, so the class is registered a single time however many
    // tests ask for it.
    static qorclass *c = [] {
        qorclass *k = class_new("tk_served", nullptr, nullptr, sizeof(served_object), nullptr, 0);
        class_addmethod(k, qor::test::as_method(served_paste), "paste", ARG_ATOMS, 0);
        class_addmethod(k, qor::test::as_method(served_finddone), "finddoneclicked", 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Counts calls instead of storing them, so a test can tell one notification from two. It serves as
// both kinds of listener, and each has to be added and removed on its own.
struct recording_listener : JedCodeEditorComponent::JedListener, juce::ChangeListener {
    int evaluated = 0, firstLine = 0, font = 0, changes = 0;
    void evaluate(JedCodeEditorComponent &) override { ++evaluated; }
    void codeEditorFirstLineChanged(JedCodeEditorComponent &) override { ++firstLine; }
    void codeEditorFontChanged(JedCodeEditorComponent &) override { ++font; }
    void changeListenerCallback(juce::ChangeBroadcaster *) override { ++changes; }
};

TEST_F(CodeEditor, PasteAndEscapeGoToTheServedObjectAndCommandReturnToTheListeners) {
    editor_window w(".js", "abc");
    std::vector<std::string> log;
    auto *x = static_cast<served_object *>(object_alloc(served_class()));
    x->log = &log;
    x->expected_editor = &w.editor();
    // From here on the editor hands paste to the object and does not insert the text itself.
    // Served_paste only writes to the log, which is why the document still reads "abc" further
    // down.
    w.editor().setServedObject(&x->ob);
    recording_listener l;
    w.editor().addJedListener(&l);
    w.editor().addJedListener(&l);  // once only
    w.editor().addChangeListener(&l);
    w.caret_at(0, 3);

    // Command-V and Shift-Insert have to take the same path, so the log is expected to hold the
    // same entry twice.
    EXPECT_TRUE(w.editor().keyPressed(juce::KeyPress('v', juce::ModifierKeys::commandModifier, 'v')));
    EXPECT_TRUE(w.editor().keyPressed(juce::KeyPress(juce::KeyPress::insertKey, juce::ModifierKeys::shiftModifier, 0)));
    w.editor().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(log, (std::vector<std::string>{"paste|editor", "paste|editor", "finddoneclicked"}));

    EXPECT_TRUE(w.editor().keyPressed(juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0)));
    // One call, although the listener was added twice, shows that a second addition of the same
    // listener is ignored.
    EXPECT_EQ(l.evaluated, 1);
    EXPECT_EQ(w.doc.getAllContent(), "abc");  // nothing typed

    // A key that moves the caret is broadcast (the status line listens).
    w.editor().keyPressed(juce::KeyPress(juce::KeyPress::leftKey));
    // The broadcast arrives through the message loop, so the loop has to run before the count can
    // be checked.
    gui_session::dispatch_until([&] { return l.changes > 0; }, 1000);
    EXPECT_EQ(l.changes, 1);
    w.editor().removeJedListener(&l);
    w.editor().removeChangeListener(&l);
    // The editor has to let go of the object before it is freed, or it would keep a pointer to
    // released memory. The log is a local declared earlier, so it is still there when the object
    // goes.
    w.editor().setServedObject(nullptr);
    object_free(&x->ob);
}

TEST_F(CodeEditor, ThePaintTellsTheListenersOfScrollingAndFontChanges) {
    juce::String text;
    for (int i = 0; i < 200; ++i) text << "line " << i << "\n";
    editor_window w(".js", text);
    recording_listener l;
    w.editor().addJedListener(&l);
    w.paint_now();
    // The first paint may itself report a line and a font, so the counts after it are the base for
    // comparison. The second paint changes nothing and must add nothing.
    const int firstLine = l.firstLine, font = l.font;
    w.paint_now();
    EXPECT_EQ(l.firstLine, firstLine);
    EXPECT_EQ(l.font, font);
    w.editor().scrollToLine(40);
    w.paint_now();
    EXPECT_EQ(l.firstLine, firstLine + 1);
    w.editor().setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 19.0f, juce::Font::plain));
    w.paint_now();
    EXPECT_EQ(l.font, font + 1);
    w.editor().removeJedListener(&l);
}

// --- Paste ---------------------------------------------------------------------------------------

TEST_F(CodeEditor, PasteInsertsTheClipboardTextInflatingCompressedPatcherText) {
    // Lives for the whole test, so every handlePaste below reads what clipboard_standin_put stored
    // last. Nothing has been put yet at the first paste, which makes that the empty case.
    qor::test::clipboard_standin_scope clipboard;
    editor_window w(".js", "ab");

    // Empty: nothing changes, a selection stays.
    w.editor().setHighlightedRegion({0, 1});
    w.editor().handlePaste();
    EXPECT_EQ(w.doc.getAllContent(), "ab");
    EXPECT_EQ(w.editor().getHighlightedRegion(), juce::Range<int>(0, 1));

    qor::test::clipboard_standin_put("xy");
    w.caret_at(0, 2);
    w.editor().handlePaste();
    EXPECT_EQ(w.doc.getAllContent(), "abxy");

    // Compressed patcher text arrives inflated.
    const std::string json = R"({"patcher": {"boxes": []}})";
    // The handle starts empty and the compressor fills it. A handle points to a pointer, so *h is
    // the text itself, and it must be handed to the clipboard before the handle is freed.
    t_handle h = sysmem_newhandle(0);
    ASSERT_EQ(compression_compressjson(json.c_str(), static_cast<long>(json.size()), h), 0);
    qor::test::clipboard_standin_put(*h);
    sysmem_freehandle(h);
    // Emptying the document first makes the whole content the pasted text, so nothing left from
    // the step before can hide an error.
    w.doc.replaceAllContent("");
    w.editor().handlePaste();
    EXPECT_EQ(w.doc.getAllContent(), juce::String(json));

    // Compressed text that does not inflate is pasted as it is.
    const std::string broken = "<pre><code>\n----------begin_qor5_patcher----------\n12.AAAA\n";
    qor::test::clipboard_standin_put(broken);
    w.doc.replaceAllContent("");
    w.editor().handlePaste();
    EXPECT_EQ(w.doc.getAllContent(), juce::String(broken));

    // Without a served object Command-V pastes at once.
    qor::test::clipboard_standin_put("!");
    w.doc.replaceAllContent("");
    w.editor().keyPressed(juce::KeyPress('v', juce::ModifierKeys::commandModifier, 'v'));
    EXPECT_EQ(w.doc.getAllContent(), "!");
}

// --- Colours ---------------------------------------------------------------------------------------

TEST_F(CodeEditor, ColoursComeFromTheThemeWhenUpdated) {
    // The colours are set before the editor is built, so the first group of checks covers what it
    // picks up on its own, with no call to updateColors.
    set_theme_colour("jed_background", juce::Colour(10, 20, 30));
    set_theme_colour("jed_defaulttext", juce::Colour(200, 210, 220));
    set_theme_colour("jed_hilite", juce::Colour(50, 60, 70));
    set_theme_colour("jed_linenumber_text", juce::Colour(90, 91, 92));
    set_theme_colour("toolbar_background_active", juce::Colour(80, 81, 82));
    set_theme_colour("jed_js_keyword", juce::Colour(1, 2, 3));
    editor_window w(".js", "var x;");
    JedCodeEditorComponent &e = w.editor();
    EXPECT_EQ(e.findColour(juce::CodeEditorComponent::backgroundColourId), juce::Colour(10, 20, 30));
    EXPECT_EQ(e.findColour(juce::CodeEditorComponent::defaultTextColourId), juce::Colour(200, 210, 220));
    // The caret has no theme colour of its own here; it takes that of the default text.
    EXPECT_EQ(e.findColour(juce::CaretComponent::caretColourId), juce::Colour(200, 210, 220));
    EXPECT_EQ(e.findColour(juce::CodeEditorComponent::highlightColourId), juce::Colour(50, 60, 70));
    EXPECT_EQ(e.findColour(0x1004506), juce::Colour(50, 60, 70));
    EXPECT_EQ(e.findColour(juce::CodeEditorComponent::lineNumberTextId), juce::Colour(90, 91, 92));
    EXPECT_EQ(e.findColour(juce::CodeEditorComponent::lineNumberBackgroundId), juce::Colour(80, 81, 82));
    // The scheme is indexed by the tokeniser's token type, so its entries have to stay in the
    // order of those types or a token would be drawn in another's colour.
    EXPECT_EQ(e.getColourScheme().types[JSCodeTokeniser::tokenType_keyword].colour, juce::Colour(1, 2, 3));

    // Changes two colours after the editor exists, one of the component and one of the scheme,
    // because updateColors has to refresh both.
    set_theme_colour("jed_background", juce::Colour(11, 21, 31));
    set_theme_colour("jed_js_keyword", juce::Colour(4, 5, 6));
    e.updateColors();
    EXPECT_EQ(e.findColour(juce::CodeEditorComponent::backgroundColourId), juce::Colour(11, 21, 31));
    EXPECT_EQ(e.getColourScheme().types[JSCodeTokeniser::tokenType_keyword].colour, juce::Colour(4, 5, 6));
}

// --- Annotations --------------------------------------------------------------------------------

juce::String numbered_lines(int n) {
    juce::String text;
    for (int i = 1; i <= n; ++i) text << "\tvalue_" << i << " = " << i << ";\n";
    return text;
}

TEST_F(CodeEditor, AnAnnotationShowsWhileItsLineIsOnScreen) {
    editor_window w(".js", numbered_lines(100));
    JedCodeAnnotation *a = w.annotations->addAnnotation(JedCodeAnnotation::error, "bad value", 1, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(w.editor().getFirstLineOnScreen(), 0);
    EXPECT_TRUE(a->mark().isVisible());
    EXPECT_TRUE(a->strip().isVisible());
    EXPECT_FALSE(a->lineButton().isVisible());
    const int lineHeight = w.editor().getLineHeight();
    // The mark is a square as high as a text line, 4 pixels in from the left. The strip starts at
    // the same height and runs to the editor's right edge.
    EXPECT_EQ(a->mark().getBounds(), juce::Rectangle<int>(4, 0, lineHeight, lineHeight));
    EXPECT_EQ(a->strip().getY(), 0);
    EXPECT_EQ(a->strip().getRight(), w.editor().getWidth());

    // Scrolled out by the editor's own scrolling: hidden at the next paint.
    w.editor().scrollToLine(1);
    // Nothing calls update here: the test only runs the message loop, so the annotation has to
    // follow from the repaint that scrolling causes.
    EXPECT_TRUE(gui_session::dispatch_until([&] { return !a->mark().isVisible(); }));
    EXPECT_FALSE(a->strip().isVisible());
    w.editor().scrollToLine(0);
    EXPECT_TRUE(gui_session::dispatch_until([&] { return a->mark().isVisible(); }));

    // Shown while first < line <= min(first + lines on screen + 1, lines of the document).
    const int onScreen = w.editor().getNumLinesOnScreen();
    struct place_case {
        int first, line;
        bool shown;
    };
    const place_case places[] = {
        {0, 2, true},  {10, 10, false}, {10, 11, true}, {10, 10 + onScreen + 1, true}, {10, 10 + onScreen + 2, false},
        {0, 500, false},
    };
    for (const place_case &p : places) {
        JedCodeAnnotation *b = w.annotations->addAnnotation(JedCodeAnnotation::warning, "w", p.line, 0);
        w.editor().scrollToLine(p.first);
        // Calling update directly places the annotation without waiting for a paint, so each case
        // is checked at once.
        b->update();
        EXPECT_EQ(b->mark().isVisible(), p.shown) << "first " << p.first << " line " << p.line;
        EXPECT_EQ(b->strip().isVisible(), p.shown) << "first " << p.first << " line " << p.line;
        if (p.shown) {
            EXPECT_EQ(b->mark().getY(), (p.line - 1 - p.first) * lineHeight) << "line " << p.line;
        }
    }
    w.annotations->clearAnnotations();
    EXPECT_EQ(w.annotations->numAnnotations(), 0);
    // The one child left is the code editor, so clearing also has to remove the marks and strips
    // and not merely empty the list.
    EXPECT_EQ(w.annotations->getNumChildComponents(), 1);
}

// Whether the image holds any ink (a pixel not fully transparent).
bool has_ink(const juce::Image &image) {
    // Works only on an image with an alpha channel that was cleared when created; in an RGB image
    // every pixel counts as opaque.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > 0) return true;
    return false;
}

TEST_F(CodeEditor, AClickOnTheMarkFoldsTheMessageAndASecondShowsIt) {
    editor_window w(".js", numbered_lines(5));
    JedCodeAnnotation *a = w.annotations->addAnnotation(JedCodeAnnotation::error, "unexpected token", 2, 3);
    JedCodeAnnotationLineComponent &strip = a->strip();
    // Paints the strip alone on a transparent image, so any ink found comes from the strip and not
    // from the editor underneath.
    auto strip_image = [&] {
        juce::Image image(juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true);
        juce::Graphics g(image);
        strip.paintEntireComponent(g, false);
        return image;
    };
    EXPECT_TRUE(a->mark().expanded);
    EXPECT_TRUE(has_ink(strip_image()));
    // One event serves for both clicks, as the test calls mouseUp itself and the mark only has to
    // switch between its two states.
    const juce::MouseEvent click = juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {5, 5}, {},
                                                    juce::MouseInputSource::defaultPressure,
                                                    juce::MouseInputSource::defaultOrientation,
                                                    juce::MouseInputSource::defaultRotation,
                                                    juce::MouseInputSource::defaultTiltX,
                                                    juce::MouseInputSource::defaultTiltY, &a->mark(), &a->mark(),
                                                    juce::Time::getCurrentTime(), {5, 5},
                                                    juce::Time::getCurrentTime(), 1, false);
    a->mark().mouseUp(click);
    EXPECT_FALSE(a->mark().expanded);
    // Folding is judged by what the strip draws: it must leave its whole area transparent, not
    // just change the flag.
    EXPECT_FALSE(has_ink(strip_image()));
    a->mark().mouseUp(click);
    EXPECT_TRUE(a->mark().expanded);
    EXPECT_TRUE(has_ink(strip_image()));
    // The strip leaves clicks to the editor under it.
    bool self = true, children = true;
    // The call overwrites both flags. They start as true so that the check below cannot pass on a
    // value left from the initialisation.
    strip.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
}

TEST_F(CodeEditor, ErrorDictionariesBecomeAnnotations) {
    editor_window w(".js", numbered_lines(10));
    // One dictionary and the annotation expected from it. The mark for an absent number is -2
    // because -1 is itself a result: the column reported when the dictionary has none.
    struct dict_case {
        const char *type;  // null: none
        long line, col;    // -2: none
        const char *msg;   // null: none
        const char *description;
        int wanted_type;
        int wanted_line, wanted_col;
        const char *wanted_message;
        bool describes;
    };
    // Covers what stands in for absent or odd entries: an unknown type such as "syntax" or no type
    // becomes an error, no line becomes 1, no column -1 and no message an empty text. An empty
    // description counts as none.
    const dict_case cases[] = {
        {"warning", 3, 5, "unused", nullptr, JedCodeAnnotation::warning, 3, 5, "unused", false},
        {"error", 4, -2, "bad", "", JedCodeAnnotation::error, 4, -1, "bad", false},
        {"syntax", -2, -2, nullptr, nullptr, JedCodeAnnotation::error, 1, -1, "", false},
        {nullptr, 2, 1, "oops", "a longer story", JedCodeAnnotation::error, 2, 1, "oops", true},
    };
    for (const dict_case &c : cases) {
        t_dictionary *d = dictionary_new();
        // An absent entry is left out altogether, so the reader meets a missing key and not an
        // empty value.
        if (c.type) dictionary_appendsym(d, gensym("type"), gensym(c.type));
        if (c.line != -2) dictionary_appendlong(d, gensym("line"), c.line);
        if (c.col != -2) dictionary_appendlong(d, gensym("col"), c.col);
        if (c.msg) dictionary_appendstring(d, gensym("msg"), c.msg);
        if (c.description) dictionary_appendstring(d, gensym("description"), c.description);
        JedCodeAnnotation *a = annotation_component_add_annotation_to_editor(w.annotations.get(), d);
        // The dictionary is freed before the annotation is examined, so the annotation must have
        // its own copy of the message and the description.
        object_free(d);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->type(), c.wanted_type) << c.wanted_message;
        EXPECT_EQ(a->line(), c.wanted_line) << c.wanted_message;
        EXPECT_EQ(a->column(), c.wanted_col) << c.wanted_message;
        EXPECT_EQ(a->message(), juce::String(c.wanted_message));
        EXPECT_EQ(a->showsDescription(), c.describes) << c.wanted_message;
    }
    EXPECT_EQ(w.annotations->numAnnotations(), 4);
    // Without a dictionary no annotation is made and null is returned.
    EXPECT_EQ(annotation_component_add_annotation_to_editor(w.annotations.get(), nullptr), nullptr);
}

// --- Screenshots -----------------------------------------------------------------------------

const char *const kEveryTokenType =
    "// Every kind of token\n"
    "function tick(count) {\n"
    "\tlet total = 0x1F + 1.5e3 - count;\n"
    "\tpost(\"total\", total, 'done');\n"
    "\tcorefn(total); objfn;\n"
    "\treturn $bad ? [total] : null;\n"
    "}\n";

void keep(const juce::Image &image, const std::string &name) {
    juce::File file(juce::String(qor::test::artefact_folder("code_editor")) + "/" + name);
    // A JUCE file stream writes at the end of an existing file, so a picture kept from an earlier
    // run has to be deleted first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    ASSERT_TRUE(out.openedOk() && png.writeImageToStream(image, out)) << name;
}

// The pixels of the colour in the image.
int pixels_of(const juce::Image &image, juce::Colour c) {
    // Setting the alpha to 1 on both sides compares red, green and blue only. The match is exact,
    // so pixels blended at the edges of letters are not counted.
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) n += image.getPixelAt(x, y).withAlpha(1.0f) == c.withAlpha(1.0f);
    return n;
}

TEST_F(CodeEditor, TheColoursOfEveryTokenTypeFollowTheTheme) {
    // Other tests change some of the same theme colours, so the shipped ones are loaded again
    // here; otherwise the result would depend on the order of the tests.
    load_shipped_colours();
    // Both words occur in the text. They are added before the editor is built, so its first
    // colouring already knows them.
    syntax_addtoken(gensym(".js"), "corefn", 0);
    syntax_addtoken(gensym(".js"), "objfn", 1);
    editor_window w(".js", kEveryTokenType, 520, 200);
    w.editor().setLineNumbersShown(true);
    w.editor().setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::plain));
    w.annotations->addAnnotation(JedCodeAnnotation::error, "'$' is not allowed here", 6, 8);
    w.paint_now();
    const juce::Image light = w.snapshot();
    keep(light, "js_default_theme.png");

    // A dark theme, loaded as the user would.
    const std::string folder = qor::test::scratch_folder("code_editor_theme");
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the theme is loaded.
    std::ofstream(folder + "/night.qortheme") << R"({"colors": [
        {"id": "jed_background", "oncolor": [0.1, 0.11, 0.13, 1.0]},
        {"id": "jed_defaulttext", "oncolor": [0.85, 0.85, 0.85, 1.0]},
        {"id": "jed_js_comment", "oncolor": [0.45, 0.5, 0.45, 1.0]},
        {"id": "jed_js_keyword", "oncolor": [1.0, 0.45, 0.7, 1.0]},
        {"id": "jed_js_identifier", "oncolor": [0.85, 0.85, 0.85, 1.0]},
        {"id": "jed_js_integer", "oncolor": [0.7, 0.55, 1.0, 1.0]},
        {"id": "jed_js_float", "oncolor": [0.6, 0.45, 0.95, 1.0]},
        {"id": "jed_js_string", "oncolor": [0.9, 0.85, 0.4, 1.0]},
        {"id": "jed_js_operator", "oncolor": [1.0, 0.3, 0.3, 1.0]},
        {"id": "jed_js_bracket", "oncolor": [0.8, 0.8, 0.8, 1.0]},
        {"id": "jed_js_punctuation", "oncolor": [0.7, 0.7, 0.7, 1.0]},
        {"id": "jed_js_error", "oncolor": [1.0, 0.2, 0.1, 1.0]},
        {"id": "jed_js_corefunction", "oncolor": [0.4, 0.85, 0.95, 1.0]},
        {"id": "jed_js_qorfunction", "oncolor": [0.65, 0.9, 0.3, 1.0]},
        {"id": "jed_linenumber_text", "oncolor": [0.55, 0.55, 0.55, 1.0]},
        {"id": "toolbar_background_active", "oncolor": [0.2, 0.2, 0.22, 1.0]}
    ]})";
    t_path path = 0;
    char name[1024] = {};
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, name), 0);
    ASSERT_EQ(jcolor_loadtheme("night.qortheme", path, 0), 0);
    // The open editor is told to read the colours again, so both pictures come from the same
    // window and text and differ by theme alone.
    w.editor().updateColors();
    w.paint_now();
    const juce::Image dark = w.snapshot();
    keep(dark, "js_night_theme.png");

    // Each theme's background fills most of its own picture and none of the other's.
    const juce::Colour lightBackground(255, 255, 255), darkBackground(25, 28, 33);
    const int area = light.getWidth() * light.getHeight();
    // A third of the area is a low bar that leaves room for the text, the line numbers and the
    // annotation.
    EXPECT_GT(pixels_of(light, lightBackground), area / 3);
    EXPECT_EQ(pixels_of(light, darkBackground), 0);
    EXPECT_GT(pixels_of(dark, darkBackground), area / 3);
    // The dark keyword colour is drawn only in the dark picture.
    const juce::Colour darkKeyword(255, 114, 178);
    EXPECT_EQ(pixels_of(light, darkKeyword), 0);
    // One pixel in the full keyword colour is enough, as the number of unblended pixels depends on
    // the font of the machine.
    EXPECT_GT(pixels_of(dark, darkKeyword), 0);
    // Back to the shipped colours for the other tests.
    load_shipped_colours();
}

}  // namespace
