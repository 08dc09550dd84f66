// The code editor component: colours, keys, paste, automatic indentation,
// token detection and the listeners told at paint time.
#include "editor/text/code_editor.h"

#include <algorithm>
#include <cstring>

#include "app/widgets/widget_services.h"
#include "formats/compression.h"
#include "platform/toolkit_text.h"

namespace qor::editor {

namespace {

// The colour the toolkit's code editor gives the highlight as well.
constexpr int kCodeEditorSecondHighlightId = 0x1004506;

bool code_word_char(juce::juce_wchar c) { return juce::CharacterFunctions::isLetterOrDigit(c) || c == '_'; }
bool code_letter_or_underscore(juce::juce_wchar c) { return juce::CharacterFunctions::isLetter(c) || c == '_'; }

// The line's text without its line break.
juce::String code_line_text(const juce::CodeDocument::Position &p) {
    // With the break left in, the length tests and the walk to the line's end would count its
    // characters too.
    return p.getLineText().trimCharactersAtEnd("\r\n");
}

}  // namespace

JedCodeEditorComponent::JedCodeEditorComponent(juce::CodeDocument &document, juce::CodeTokeniser *tokeniser)
    : juce::CodeEditorComponent(document, tokeniser), tokeniser_(tokeniser) {
    // The desktop's default look and feel: none of its own.
    setTabSize(4, preferences_getlong("usespacesforjed") != 0);
    updateColors();
}

JedCodeEditorComponent::~JedCodeEditorComponent() = default;

// Null and a listener already present are ignored, so one removal is enough to undo any number of
// additions.
void JedCodeEditorComponent::addJedListener(JedListener *l) {
    if (l && std::find(jedListeners_.begin(), jedListeners_.end(), l) == jedListeners_.end()) jedListeners_.push_back(l);
}

void JedCodeEditorComponent::removeJedListener(JedListener *l) {
    jedListeners_.erase(std::remove(jedListeners_.begin(), jedListeners_.end(), l), jedListeners_.end());
}

// Walks a copy, since a listener may add or remove others during its call. Each is looked up in
// the live list just before its turn: if the first removes and deletes the second, the second is
// skipped and its dangling pointer is never followed. One added meanwhile waits for the next
// round.
template <typename Call>
void JedCodeEditorComponent::callJedListeners(Call call) {
    const std::vector<JedListener *> listeners = jedListeners_;
    for (JedListener *l : listeners)
        if (std::find(jedListeners_.begin(), jedListeners_.end(), l) != jedListeners_.end()) call(*l);
}

void JedCodeEditorComponent::updateColors() {
    using qor::app::theme_colour;
    const juce::Colour text = theme_colour("jed_defaulttext");
    const juce::Colour hilite = theme_colour("jed_hilite");
    setColour(backgroundColourId, theme_colour("jed_background"));
    setColour(defaultTextColourId, text);
    setColour(lineNumberBackgroundId, theme_colour("toolbar_background_active"));
    setColour(lineNumberTextId, theme_colour("jed_linenumber_text"));
    setColour(highlightColourId, hilite);
    setColour(kCodeEditorSecondHighlightId, hilite);
    // The caret finds its colour up the parents: the editor's is the text's.
    setColour(juce::CaretComponent::caretColourId, text);
    // Token colours come from the tokeniser, not from the theme; without a tokeniser there are
    // none to set.
    if (tokeniser_) setColourScheme(tokeniser_->getDefaultColourScheme());
}

bool JedCodeEditorComponent::keyPressed(const juce::KeyPress &key) {
    const juce::ModifierKeys mods = key.getModifiers();
    const int code = key.getKeyCode();
    // Shift and alt must be up, so other shortcuts on the same key pass through to the toolkit.
    // The key code may come in either case.
    const bool command_v = mods.isCommandDown() && !mods.isShiftDown() && !mods.isAltDown() &&
                           (code == 'v' || code == 'V');
    const bool shift_insert = code == juce::KeyPress::insertKey && mods.isShiftDown() && !mods.isCommandDown();
    // Caught before the base class, which would paste by itself. A served object gets "paste" with
    // this editor as its argument and decides what to do; without one the editor pastes directly.
    if (command_v || shift_insert) {
        if (served_) {
            atom a;
            atom_setobj(&a, this);
            object_method_typed(served_, gensym("paste"), 1, &a, nullptr);
        } else {
            handlePaste();
        }
        return true;
    }
    // Command-return asks the listeners to evaluate and must not reach the base class, where it
    // could be taken as an ordinary return.
    if (code == juce::KeyPress::returnKey && mods.isCommandDown()) {
        callJedListeners([this](JedListener &l) { l.evaluate(*this); });
        return true;
    }
    const bool used = juce::CodeEditorComponent::keyPressed(key);
    // The base class handles escape first; the served object hears of it whether or not the key
    // was used, and the result remains the base's.
    if (code == juce::KeyPress::escapeKey && served_) object_method(served_, gensym("finddoneclicked"));
    return used;
}

// The change message is delivered later, and several caret moves before then are joined into one.
void JedCodeEditorComponent::caretPositionMoved() {
    juce::CodeEditorComponent::caretPositionMoved();
    sendChangeMessage();
}

// Reads the clipboard through the kernel's clipboard object. Text recognised as compressed JSON is
// inflated first; if that fails, the text is pasted as it came.
void JedCodeEditorComponent::handlePaste() {
    object *clip = static_cast<object *>(object_new(gensym("nobox"), gensym("clipboard")));
    if (!clip) return;
    t_handle h = sysmem_newhandle(0);
    if (h) {
        object_method(clip, gensym("getdata"), h, reinterpret_cast<void *>(1));
        // The handle's bytes need an ending zero before strlen may read them.
        sysmem_nullterminatehandle(h);
        const char *text = *h ? *h : "";
        const long length = static_cast<long>(std::strlen(text));
        juce::String pasted;
        t_handle inflated = nullptr;
        if (compression_istextcompressedjson(text, length)) {
            inflated = sysmem_newhandle(0);
            if (inflated && compression_decompressjson(text, length, inflated) == 0 && *inflated)
                pasted = qor::platform::toolkit_string(*inflated);
            else
                pasted = qor::platform::toolkit_string(text);
        } else {
            pasted = qor::platform::toolkit_string(text);
        }
        // Nothing to paste leaves a selection in place.
        if (pasted.isNotEmpty()) insertTextAtCaret(pasted);
        // pasted holds its own copy of the characters, so both handles can go; the clipboard
        // object is freed on every path that made it.
        if (inflated) sysmem_freehandle(inflated);
        sysmem_freehandle(h);
    }
    object_free(clip);
}

bool JedCodeEditorComponent::pasteFromClipboard() {
    handlePaste();
    return true;
}

// Starts a new undo step, so undoing the return leaves the typing before it alone.
void JedCodeEditorComponent::handleReturnKey() {
    getDocument().newTransaction();
    insertNewLine(getDocument().getNewLineCharacters());
}

void JedCodeEditorComponent::insertNewLine(const juce::String &newLine) {
    // Without a tokeniser the text is treated as plain, and new lines are not indented.
    if (!tokeniser_) {
        insertTextAtCaret(newLine);
        return;
    }
    const juce::CodeDocument::Position caret = getCaretPos();
    const juce::String line = code_line_text(caret);
    // For "foo();" n is 6: a return at index 3 only breaks the line, while one at index 5, before
    // the semicolon, goes on to the indentation.
    const int n = line.length();
    // Breaking a line well inside it does not indent; just before its last
    // character it still does.
    if (!whitespaceUntilEnd() && caret.getIndexInLine() < n - 1) {
        insertTextAtCaret(newLine);
        return;
    }
    // Counts the leading white space and adds one tab for each opening brace anywhere in the line;
    // closing braces take nothing away. A tab, two spaces and "if (a) {" give tabs = 2 and spaces
    // = 2.
    int tabs = 0, spaces = 0;
    bool leading = true;
    for (auto p = line.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        if (leading) {
            if (c == '\t')
                ++tabs;
            else if (c == ' ')
                ++spaces;
            else
                leading = false;
        }
        if (c == '{') ++tabs;
    }
    // With a tab size of 4 that example becomes two tabs and two spaces, or 2 + 2 * 4 = 10 spaces
    // when spaces replace tabs. The size divides below, so it must not be 0.
    const int p = getTabSize();
    juce::String indent;
    if (!areSpacesInsertedForTabs())
        indent = juce::String::repeatedString("\t", tabs + spaces / p) + juce::String::repeatedString(" ", spaces % p);
    else
        indent = juce::String::repeatedString(" ", spaces + tabs * p);
    // The break moves the caret to the new line, where the indentation follows. It had to be
    // worked out first, from the line the caret was on.
    insertTextAtCaret(newLine);
    if (indent.isNotEmpty()) insertTextAtCaret(indent);
}

// True also for an empty line and for a caret at the end, where no character is left to object.
bool JedCodeEditorComponent::whitespaceUntilEnd() const {
    const juce::CodeDocument::Position caret = getCaretPos();
    const juce::String line = code_line_text(caret);
    // Walked once: indexing a string counts its characters from the start.
    auto p = line.getCharPointer();
    for (int i = caret.getIndexInLine(); i > 0 && !p.isEmpty(); --i) ++p;
    for (; !p.isEmpty(); ++p)
        if (!juce::CharacterFunctions::isWhitespace(*p)) return false;
    return true;
}

// On entry end marks the place to look at; on return both positions enclose the token. They are
// equal if no token touches that place.
void JedCodeEditorComponent::detectToken(juce::CodeDocument::Position &start,
                                         juce::CodeDocument::Position &end) const {
    // The line's characters one by one: a string's length and its indexing
    // count from the start each time, which on a line of a million
    // characters made a double click take hours.
    const juce::String text = code_line_text(end);
    const juce::CharPointer_UTF32 line = text.toUTF32();
    const int length = static_cast<int>(line.length());
    const int lineStart = end.getPosition() - end.getIndexInLine();
    bool wordMet = false;
    // The index is held within the text, as the position may lie beyond the line once its break is
    // cut off.
    int e = juce::jlimit(0, length, end.getIndexInLine());
    // Dots belong to the token until a letter or underscore has been met. A click on the 3 of
    // "3.14;" therefore runs to the semicolon and takes the whole number, while in "foo.bar" the
    // scan from "foo" stops at the dot.
    for (; e < length; ++e) {
        const juce::juce_wchar c = line[e];
        if (code_word_char(c)) {
            wordMet = wordMet || code_letter_or_underscore(c);
        } else if (c != '.' || wordMet) {
            break;
        }
    }
    // The backward scan starts from the end just found, not from the click, and keeps wordMet.
    // From "bar" in "foo.bar" it stops after the dot, leaving "bar".
    int s = e;
    for (; s > 0; --s) {
        const juce::juce_wchar c = line[s - 1];
        if (code_word_char(c)) {
            wordMet = wordMet || code_letter_or_underscore(c);
        } else if (c != '.' || wordMet) {
            break;
        }
    }
    start.setPosition(lineStart + s);
    end.setPosition(lineStart + e);
}

void JedCodeEditorComponent::mouseDoubleClick(const juce::MouseEvent &e) {
    // A third click goes to the toolkit, which selects the line.
    if (e.getNumberOfClicks() > 2) {
        juce::CodeEditorComponent::mouseDoubleClick(e);
        return;
    }
    juce::CodeDocument::Position start = getPositionAt(e.x, e.y), end = start;
    detectToken(start, end);
    selectRegion(start, end);
}

// Scrolling and font changes are noticed here by comparing with the last paint. The new value is
// stored before the listeners are called, so a paint they cause does not report the same change
// again.
void JedCodeEditorComponent::paint(juce::Graphics &g) {
    if (getFirstLineOnScreen() != firstLineAtPaint_) {
        firstLineAtPaint_ = getFirstLineOnScreen();
        callJedListeners([this](JedListener &l) { l.codeEditorFirstLineChanged(*this); });
    }
    if (getFont() != fontAtPaint_) {
        fontAtPaint_ = getFont();
        callJedListeners([this](JedListener &l) { l.codeEditorFontChanged(*this); });
    }
    juce::CodeEditorComponent::paint(g);
}

// Replaces each tab by the spaces up to its next tab stop, so the length of the result is the
// number of columns on screen.
juce::String convertTabs(const juce::String &text, int tabSize) {
    // Prevents a division by zero in the remainder below.
    if (tabSize <= 0) tabSize = 1;
    juce::String out;
    out.preallocateBytes(static_cast<size_t>(text.getNumBytesAsUTF8()) + 16);
    int column = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        if (c == '\t') {
            // With a tab size of 4, a tab at column 2 becomes two spaces and one at column 4
            // becomes four.
            const int n = tabSize - column % tabSize;
            out << juce::String::repeatedString(" ", n);
            column += n;
        } else {
            out << juce::String::charToString(c);
            ++column;
        }
    }
    return out;
}

}  // namespace qor::editor
