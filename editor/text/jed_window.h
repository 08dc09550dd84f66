// The built-in text window behind a "jed": the "nobox" class
// "jed_juce_editor", which answers the text editor's editor protocol (see
// jed.h) with toolkit components, and those components.
//
// JedFrameComponent is the window's content: the find bar on top (26 high
// while shown, else 0), the code editor in the middle and the status line
// (20 high) at the bottom. JedTextEditor pairs one code document with the
// annotation component that carries the code editor, picks the tokeniser
// from the served object's "syntax" and reports every change to it ("dirty",
// and "syncviews" with the reporting text editor). JedLineComponent is the
// status line: the line under the mouse, the caret's line and, at the right,
// the served object's "geterrorstatus" text; a click on an error text that
// names a "line N" sends the served object "selectline" N.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

#include "editor/text/code_editor.h"
#include "editor/text/find_bar.h"
#include "qor/qor.h"

namespace qor::editor {

class JedTextEditor : public juce::CodeDocument::Listener {
public:
    // The served object (a "jed" or a code box) must outlive the editor.
    explicit JedTextEditor(object *served);
    ~JedTextEditor() override;

    // The tokeniser for a syntax symbol (".js", ".lua", ...); null for plain
    // text, which also means no automatic indentation.
    static std::unique_ptr<juce::CodeTokeniser> createTokeniserFromType(symbol *syntax);

    // Replaces the whole text; reset also clears the undo history, sets the
    // save point and the served object's "dirty" to 0. The caret goes to the
    // start.
    void setText(const juce::String &text, bool reset);
    // CR LF and lone CR become LF.
    void normalize();

    juce::CodeDocument &document() { return document_; }
    JedCodeAnnotationComponent &annotations() { return *annotation_; }
    JedCodeEditorComponent &codeEditor() { return annotation_->getCodeEditor(); }
    juce::CodeTokeniser *tokeniser() const { return tokeniser_.get(); }
    object *served() const { return served_; }

    void codeDocumentTextInserted(const juce::String &, int) override { codeDocumentChanged(); }
    void codeDocumentTextDeleted(int, int) override { codeDocumentChanged(); }
    // "syncviews" (only while no other report runs, in the whole process)
    // when the text differs from the save point, then "dirty".
    void codeDocumentChanged();
    // Whether a change report is running now (for the tests).
    static bool reportRunning();

private:
    object *served_;
    juce::CodeDocument document_;
    // Declared before the annotation component: the editor reads it to its end.
    std::unique_ptr<juce::CodeTokeniser> tokeniser_;
    std::unique_ptr<JedCodeAnnotationComponent> annotation_;

    JUCE_DECLARE_NON_COPYABLE(JedTextEditor)
};

class JedLineComponent : public juce::Component, public juce::ChangeListener {
public:
    JedLineComponent(object *served, JedTextEditor &editor);
    ~JedLineComponent() override;

    void paint(juce::Graphics &g) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void changeListenerCallback(juce::ChangeBroadcaster *) override;

    int mouseLine() const { return mouseLine_; }
    int insertionLine() const { return insertionLine_; }
    bool overErrorStatus() const { return overError_; }
    // The served object's status text ("" when it gives none).
    juce::String errorStatus() const;
    // The left edge of the status text's region, w - s.
    int statusLeft() const;
    // The line a status text names after its first "line", -1 when none.
    static int lineInStatus(const juce::String &status);

private:
    // The code editor's mouse moves and clicks.
    struct EditorMouse final : juce::MouseListener {
        explicit EditorMouse(JedLineComponent &o) : owner(o) {}
        void mouseMove(const juce::MouseEvent &e) override;
        void mouseExit(const juce::MouseEvent &e) override;
        void mouseUp(const juce::MouseEvent &e) override;
        JedLineComponent &owner;
    };
    void refreshInsertionLine();
    void setMouseLine(int line);
    void setOverError(bool over);

    object *served_;
    JedTextEditor &editor_;
    EditorMouse editorMouse_{*this};
    int mouseLine_ = -1;
    int insertionLine_ = -1;
    bool overError_ = false;
};

class JedFrameComponent : public juce::Component {
public:
    explicit JedFrameComponent(object *served);
    ~JedFrameComponent() override;

    // Builds (or rebuilds) the text editor, the find bar and the status
    // line; the old ones go. The text is not carried over.
    void makeEditorComponents();
    void resized() override;

    JedTextEditor *textEditor() const { return textEditor_.get(); }
    FindComponent *findBar() const { return findBar_.get(); }
    JedLineComponent *statusLine() const { return statusLine_.get(); }

    // The find bar shown (and given the focus) or hidden, the frame laid out.
    void showFindBar();
    void hideFindBar();
    // Searches the find bar's text forward or backward from the selection,
    // wrapping; a hit is selected and the code editor takes the focus.
    // false when nothing is found.
    bool findNext();
    bool findPrevious();

private:
    void dropListeners();
    bool find(bool forward);

    std::unique_ptr<JedTextEditor> textEditor_;
    std::unique_ptr<FindComponent> findBar_;
    object *served_;
    std::unique_ptr<JedLineComponent> statusLine_;
};

// Selects line n (from 1; 0 is the first line) up to its 1000th character
// and scrolls the caret into view.
void jed_select_line(JedCodeEditorComponent &editor, long line);

}  // namespace qor::editor

// Registers "jed_juce_editor" in "nobox" (once; later calls do nothing).
void jed_juce_editor_initclass();
