// The text window's components: see jed_window.h.
#include "editor/text/jed_window.h"

#include <algorithm>
#include <cstdio>

#include "app/widgets/widget_services.h"
#include "editor/text/tokenisers/tokenisers.h"
#include "kernel/foundation/translation.h"

namespace qor::editor {

namespace {


// One for the whole process: a "syncviews" that changes another view's
// document starts no further report.
bool g_reporting = false;

// Holds the flag for one report; it is let go however the report ends.
class report_guard {
public:
    // Make one only while the flag is down: guards do not count, so an inner one would lower the
    // flag while the outer report still runs.
    report_guard() { g_reporting = true; }
    ~report_guard() { g_reporting = false; }
    report_guard(const report_guard &) = delete;
    report_guard &operator=(const report_guard &) = delete;
};

constexpr int kFindBarHeight = 26;
constexpr int kStatusHeight = 20;
// A column far enough right for ordinary lines; JUCE limits a position to the real end of its
// line.
constexpr int kLineSelectionEnd = 1000;

}  // namespace

// --- The text editor ---------------------------------------------------------------------------

JedTextEditor::JedTextEditor(object *served)
    : served_(served),
      tokeniser_(createTokeniserFromType(served ? object_attr_getsym(served, gensym("syntax")) : nullptr)),
      annotation_(std::make_unique<JedCodeAnnotationComponent>(document_, tokeniser_.get())) {
    annotation_->getCodeEditor().setServedObject(served);
    // Typed new lines are LF, as the texts are after "normalize", until the
    // served object says otherwise ("setnewlinechars").
    document_.setNewLineCharacters("\n");
    // Listening starts last, when the annotation component and its editor exist, because a report
    // hands this whole object to the served one.
    document_.addListener(this);
}

JedTextEditor::~JedTextEditor() { document_.removeListener(this); }

// The match is exact and case-sensitive, so ".CPP" is treated as plain text. The caller owns the
// tokeniser and must keep it alive as long as the editor that uses it.
std::unique_ptr<juce::CodeTokeniser> JedTextEditor::createTokeniserFromType(symbol *syntax) {
    if (!syntax || !syntax->name) return nullptr;
    const juce::String s(syntax->name);
    if (s == ".cpp") return std::make_unique<QorCPlusPlusCodeTokeniser>();
    if (s == ".js" || s == ".bzs" || s == ".bzp" || s == ".comp") return std::make_unique<JSCodeTokeniser>();
    if (s == ".json") return std::make_unique<JSONCodeTokeniser>();
    if (s == ".coll") return std::make_unique<CollCodeTokeniser>();
    if (s == ".treskexpr") return std::make_unique<ExprCodeTokeniser>();
    if (s == ".lua") return std::make_unique<QorLuaCodeTokeniser>();
    return nullptr;
}

bool JedTextEditor::reportRunning() { return g_reporting; }

// Both the changed state and the served object are read into locals before "syncviews" goes out,
// so the "dirty" step reads no member after that call. Undoing back to the save point gives
// "dirty" 0 and sends no "syncviews".
void JedTextEditor::codeDocumentChanged() {
    const bool changed = document_.hasChangedSinceSavePoint();
    object *served = served_;
    if (!served) return;
    // A change made in another view during a report skips this block but still sets "dirty" on its
    // own served object. Without the flag, two views could keep updating each other.
    if (changed && !g_reporting && object_getmethod(served, gensym("syncviews"))) {
        report_guard guard;
        object_method(served, gensym("syncviews"), this);
    }
    object_attr_setchar(served, gensym("dirty"), changed ? 1 : 0);
}

void JedTextEditor::setText(const juce::String &text, bool reset) {
    JedCodeEditorComponent &editor = codeEditor();
    // The replacement runs the change listener, which may raise "dirty" to 1. The save point and
    // the explicit 0 must therefore come after it; setting a save point alone notifies no one.
    document_.replaceAllContent(text);
    if (reset) {
        document_.clearUndoHistory();
        document_.setSavePoint();
        if (served_) object_attr_setchar(served_, gensym("dirty"), 0);
    }
    editor.moveCaretTo(juce::CodeDocument::Position(document_, 0), false);
}

// Rebuilds the text character by character and puts it back as an ordinary edit, so the change
// listener runs and the undo history grows. Example: "a\r\nb\rc" becomes "a\nb\nc".
void JedTextEditor::normalize() {
    const juce::String text = document_.getAllContent();
    juce::String out;
    // The result is never longer than the source, since CR LF shrinks to one character and the
    // rest keep their length.
    out.preallocateBytes(text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        if (c == '\r') {
            // Skips the LF of a CR LF pair, which would otherwise give two line breaks. After a CR
            // at the very end this reads the terminator, which is no LF.
            if (*p == '\n') ++p;
            out << '\n';
        } else {
            out << juce::String::charToString(c);
        }
    }
    document_.replaceAllContent(out);
    codeEditor().moveCaretTo(juce::CodeDocument::Position(document_, 0), false);
}

void jed_select_line(JedCodeEditorComponent &editor, long line) {
    juce::CodeDocument &doc = editor.getDocument();
    // Turns the line counted from 1 into an index from 0: 3 gives 2, while 0 and negative numbers
    // give 0.
    const int index = line > 0 ? static_cast<int>(line - 1) : 0;
    editor.moveCaretTo(juce::CodeDocument::Position(doc, index, 0), false);
    // The first move drops any old selection and sets its fixed end; this one, with true,
    // stretches it to the right.
    editor.moveCaretTo(juce::CodeDocument::Position(doc, index, kLineSelectionEnd), true);
    editor.scrollToKeepCaretOnScreen();
}

// --- The status line ---------------------------------------------------------------------------

JedLineComponent::JedLineComponent(object *served, JedTextEditor &editor) : served_(served), editor_(editor) {
    JedCodeEditorComponent &code = editor_.codeEditor();
    insertionLine_ = code.getCaretPos().getLineNumber();
    // The editor's mouse events go to a separate listener, so they do not mix with those of the
    // status line itself. Both registrations are undone in the destructor.
    code.addMouseListener(&editorMouse_, false);
    code.addChangeListener(this);
}

// The editor is reached through a reference, so the status line must be destroyed while that
// editor still exists. The frame keeps to this order.
JedLineComponent::~JedLineComponent() {
    JedCodeEditorComponent &code = editor_.codeEditor();
    code.removeMouseListener(&editorMouse_);
    code.removeChangeListener(this);
}

juce::String JedLineComponent::errorStatus() const {
    if (!served_) return {};
    char *status = nullptr;
    // The served object writes a pointer to its text; it is copied and not freed here. If it
    // writes nothing the pointer stays null and the status is empty.
    object_method(served_, gensym("geterrorstatus"), &status);
    return status ? juce::String::fromUTF8(status) : juce::String();
}

namespace {
// Shared by measuring and painting, so that the clickable region fits the drawn text.
juce::Font status_font() { return app::system_font(13.0f, juce::Font::plain); }
}  // namespace

int JedLineComponent::statusLeft() const {
    const int w = getWidth();
    int s = status_font().getStringWidth(errorStatus()) + 15;
    // A text needing more than half the width gets the whole line. At width 600, a text of 185
    // makes s 200 and the left edge 400; one of 385 makes s 400, more than 300, so the edge
    // becomes 0.
    if (w / 2 < s) s = w;
    return w - s;
}

int JedLineComponent::lineInStatus(const juce::String &status) {
    const int at = status.indexOfIgnoreCase("line");
    if (at < 0) return -1;
    const juce::String rest = status.substring(at + 5);
    int line = 0;
    if (std::sscanf(rest.toRawUTF8(), "%d", &line) != 1) return -1;
    return line;
}

void JedLineComponent::paint(juce::Graphics &g) {
    const int w = getWidth(), h = getHeight();
    g.fillAll(app::theme_colour("toolbar_background_active"));
    g.setColour(app::theme_colour("jed_linenumber_text"));
    const juce::Font font = status_font();
    g.setFont(font);
    juce::String left;
    // Both lines are kept from 0 and shown from 1; -1 means there is none to show.
    if (mouseLine_ >= 0) left << String_tr("Cursor Line") << ": " << (mouseLine_ + 1) << "   ";
    if (insertionLine_ >= 0) left << String_tr("Insertion Point Line") << ": " << (insertionLine_ + 1);
    if (left.isNotEmpty())
        g.drawText(left, 10, 0, font.getStringWidth(left) + 5, h, juce::Justification::centredLeft, true);
    const juce::String status = errorStatus();
    if (status.isEmpty()) return;
    const int x = statusLeft();
    g.setFont(overError_ ? font.withStyle(juce::Font::underlined) : font);
    // Leaves 15 pixels free at the right. At width 600 with the left edge at 400 the text gets
    // 185, just its measured width; the limit of 0 covers a very narrow line.
    g.drawText(status, x, 0, std::max(0, w - 15 - x), h, juce::Justification::centredRight, true);
}

void JedLineComponent::setOverError(bool over) {
    // Mouse moves come in quick succession, so an unchanged state must not cause a repaint.
    if (over == overError_) return;
    overError_ = over;
    repaint();
}

void JedLineComponent::setMouseLine(int line) {
    if (line == mouseLine_) return;
    mouseLine_ = line;
    repaint();
}

void JedLineComponent::mouseMove(const juce::MouseEvent &e) {
    // The region is computed anew on each move, as both the error text and the width may have
    // changed since the last one.
    const bool over = errorStatus().containsIgnoreCase("line") && e.x > statusLeft();
    setOverError(over);
    setMouseCursor(over ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void JedLineComponent::mouseExit(const juce::MouseEvent &) {
    setOverError(false);
    setMouseCursor(juce::MouseCursor::NormalCursor);
    setMouseLine(-1);
}

void JedLineComponent::mouseUp(const juce::MouseEvent &) {
    // Relies on the last mouse move having set the flag, so a click outside the error text does
    // nothing.
    if (!overError_ || !served_) return;
    const int line = lineInStatus(errorStatus());
    // The served object may free this window: nothing of it is used after.
    if (line >= 0) object_method(served_, gensym("selectline"), reinterpret_cast<void *>(static_cast<t_ptr_int>(line)));
}

void JedLineComponent::refreshInsertionLine() {
    const int line = editor_.codeEditor().getCaretPos().getLineNumber();
    if (line == insertionLine_) return;
    insertionLine_ = line;
    repaint();
}

void JedLineComponent::changeListenerCallback(juce::ChangeBroadcaster *) { refreshInsertionLine(); }

void JedLineComponent::EditorMouse::mouseMove(const juce::MouseEvent &e) {
    JedCodeEditorComponent &code = owner.editor_.codeEditor();
    // The event is converted to the editor's own coordinates before the lookup, because
    // getPositionAt measures from the editor's corner.
    const juce::MouseEvent at = e.getEventRelativeTo(&code);
    owner.setMouseLine(code.getPositionAt(at.x, at.y).getLineNumber());
}

void JedLineComponent::EditorMouse::mouseExit(const juce::MouseEvent &) {
    owner.setOverError(false);
    owner.setMouseLine(-1);
}

// A click may have moved the caret, so the insertion line is read again.
void JedLineComponent::EditorMouse::mouseUp(const juce::MouseEvent &) { owner.refreshInsertionLine(); }

// --- The frame ---------------------------------------------------------------------------------

JedFrameComponent::JedFrameComponent(object *served) : served_(served) {}

JedFrameComponent::~JedFrameComponent() {
    // The listeners are dropped while the editor still exists, then the status line goes before
    // the editor it refers to. Leaving this to the members' own order would not show that
    // dependency.
    dropListeners();
    statusLine_.reset();
    findBar_.reset();
    textEditor_.reset();
}

void JedFrameComponent::dropListeners() {
    if (textEditor_) textEditor_->codeEditor().removeAllChangeListeners();
}

void JedFrameComponent::makeEditorComponents() {
    // The status line listens to the old editor: it goes first.
    dropListeners();
    statusLine_.reset();
    findBar_.reset();
    // From here the old editor is gone, and pointers taken earlier from textEditor() must be
    // fetched again.
    textEditor_ = std::make_unique<JedTextEditor>(served_);
    findBar_ = std::make_unique<FindComponent>(false);
    findBar_->setFindMaster(served_);
    addAndMakeVisible(textEditor_->annotations());
    // Added hidden; showFindBar() makes it visible.
    addChildComponent(*findBar_);
    // Needs the new text editor, so it is made last. Nothing has bounds yet: the caller must set
    // the size or call resized().
    statusLine_ = std::make_unique<JedLineComponent>(served_, *textEditor_);
    addAndMakeVisible(*statusLine_);
}

void JedFrameComponent::resized() {
    const int w = getWidth(), h = getHeight();
    int b = 0;
    // The frame can be sized before its components exist, hence the tests. At 640 by 480 with the
    // bar hidden, the editor gets height 460 and the status line starts at 460; with the bar
    // shown, the editor starts at 26 with height 434.
    if (findBar_) {
        b = findBar_->isVisible() ? kFindBarHeight : 0;
        findBar_->setBounds(0, 0, w, b);
    }
    if (textEditor_) textEditor_->annotations().setBounds(0, b, w, std::max(0, h - b - kStatusHeight));
    if (statusLine_) statusLine_->setBounds(0, h - kStatusHeight, w, kStatusHeight);
}

void JedFrameComponent::showFindBar() {
    if (!findBar_) return;
    findBar_->setVisible(true);
    // Must follow setVisible, since the layout takes the bar's height from its visibility, and the
    // size of the frame itself has not changed.
    resized();
    findBar_->activateFind(true);
}

void JedFrameComponent::hideFindBar() {
    if (!findBar_) return;
    findBar_->activateFind(false);
    findBar_->setVisible(false);
    resized();
    // Gives the keyboard back to the text once the bar is hidden.
    if (textEditor_ && textEditor_->codeEditor().isShowing()) textEditor_->codeEditor().grabKeyboardFocus();
}

namespace {

void select_hit(JedCodeEditorComponent &editor, int start, int length) {
    juce::CodeDocument &doc = editor.getDocument();
    // The hit is left selected, and this is what moves a repeated search on: the next one starts
    // from this selection's end or start.
    editor.selectRegion(juce::CodeDocument::Position(doc, start), juce::CodeDocument::Position(doc, start + length));
    editor.scrollToKeepCaretOnScreen();
    if (editor.isShowing()) editor.grabKeyboardFocus();
}

}  // namespace

bool JedFrameComponent::findNext() { return find(true); }
bool JedFrameComponent::findPrevious() { return find(false); }

// Forward: the first hit from the selection's end (or the caret), else the
// first of all. Backward: the last hit before the selection's start (or the
// caret), else the last of all. Case is ignored.
bool JedFrameComponent::find(bool forward) {
    if (!textEditor_ || !findBar_) return false;
    const juce::String what = findBar_->getFindText();
    if (what.isEmpty()) return false;
    JedCodeEditorComponent &editor = textEditor_->codeEditor();
    const juce::String text = textEditor_->document().getAllContent();
    const juce::Range<int> selection = editor.getHighlightedRegion();
    const int caret = editor.getCaretPos().getPosition();
    int hit;
    if (forward) {
        hit = text.indexOfIgnoreCase(selection.isEmpty() ? caret : selection.getEnd(), what);
        // Wraps to the beginning. In "abcabc" with "abc", hits come at 0, then 3; from 6 there is
        // none, so the search finds 0 again. A sole hit is found again each time.
        if (hit < 0) hit = text.indexOfIgnoreCase(0, what);
    } else {
        // Cutting the text at the selection's start keeps the present hit out of the first try.
        // With 3 to 6 selected in "abcabc", "abc" is sought in the first three characters and
        // found at 0; the next search has an empty text and wraps to 3.
        hit = text.substring(0, selection.isEmpty() ? caret : selection.getStart()).lastIndexOfIgnoreCase(what);
        if (hit < 0) hit = text.lastIndexOfIgnoreCase(what);
    }
    if (hit < 0) return false;
    select_hit(editor, hit, what.length());
    return true;
}

}  // namespace qor::editor
