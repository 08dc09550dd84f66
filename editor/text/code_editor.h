// The code editor the text editor windows and the code boxes show: the
// toolkit's code editor with automatic indentation, token detection, the
// clipboard's patcher formats, keys that go to the object it serves and
// theme colours; and around it the annotation component, which marks the
// lines of errors with a "!" in the gutter and the message beside the line.
//
// The toolkit's editor has no overridable new-line or token-detection
// operations: Return reaches insertNewLine through handleReturnKey, which
// opens the undo transaction first, and a double click selects what
// detectToken finds.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <vector>

#include "qor/qor.h"

namespace qor::editor {

class JedCodeEditorComponent : public juce::CodeEditorComponent, public juce::ChangeBroadcaster {
public:
    // Told of the first visible line or the font changing (seen at a
    // paint) and of Command-Return.
    class JedListener {
    public:
        virtual ~JedListener() = default;
        virtual void evaluate(JedCodeEditorComponent &) {}
        virtual void codeEditorFirstLineChanged(JedCodeEditorComponent &) {}
        virtual void codeEditorFontChanged(JedCodeEditorComponent &) {}
    };

    // The tokeniser (null for plain text) stays its owner's and must outlive
    // the editor.
    JedCodeEditorComponent(juce::CodeDocument &document, juce::CodeTokeniser *tokeniser);
    ~JedCodeEditorComponent() override;

    // The object served: it receives "paste" and "finddoneclicked".
    void setServedObject(object *x) { served_ = x; }
    object *servedObject() const { return served_; }
    juce::CodeTokeniser *tokeniser() const { return tokeniser_; }

    // A listener is registered once however often it is added.
    void addJedListener(JedListener *l);
    void removeJedListener(JedListener *l);

    // The theme's colours, and the tokeniser's scheme made of them.
    void updateColors();
    bool keyPressed(const juce::KeyPress &key) override;
    // The clipboard's text at the caret; a compressed patcher text is
    // inflated first (kept as it is when it does not inflate).
    void handlePaste();
    // Return: the new line, then the indentation of the caret's line (one
    // more step for each opening brace on it). Plain text gets the new line
    // alone; so does a break well inside a line.
    virtual void insertNewLine(const juce::String &newLine);
    // Whether everything from the caret to its line's end is white space.
    bool whitespaceUntilEnd() const;
    // Widens start and end to the token around them: a name without its
    // dots, or a number with its decimal point.
    virtual void detectToken(juce::CodeDocument::Position &start, juce::CodeDocument::Position &end) const;
    void paint(juce::Graphics &g) override;
    // Input-method underlining is not shown.
    void setTemporaryUnderlining(const juce::Array<juce::Range<int>> &) override {}

    void handleReturnKey() override;
    bool pasteFromClipboard() override;
    // Tells the change listeners (the status line) whenever the caret moves:
    // by keys, clicks, finding or selecting a line.
    void caretPositionMoved() override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;

private:
    object *served_ = nullptr;
    juce::CodeTokeniser *tokeniser_ = nullptr;
    // Each is told in the order of registration; one that a listener removes
    // meanwhile is not told.
    template <typename Call>
    void callJedListeners(Call call);
    std::vector<JedListener *> jedListeners_;
    juce::Font fontAtPaint_;
    int firstLineAtPaint_ = -1;
};

// The text with each tab replaced by spaces up to the next multiple of the
// tab size.
juce::String convertTabs(const juce::String &text, int tabSize);

class JedCodeAnnotationComponent;

// The "!" in the gutter; a click folds the message away and back.
class JedCodeAnnotationButtonComponent : public juce::Component {
public:
    explicit JedCodeAnnotationButtonComponent(JedCodeEditorComponent &editor) : editor_(editor) {}
    bool expanded = true;
    std::function<void()> onToggle;
    void paint(juce::Graphics &g) override;
    void mouseUp(const juce::MouseEvent &e) override;

private:
    JedCodeEditorComponent &editor_;
};

class JedCodeAnnotation;

// The message strip over the annotated line; clicks go to the editor under it.
class JedCodeAnnotationLineComponent : public juce::Component {
public:
    explicit JedCodeAnnotationLineComponent(JedCodeAnnotation &annotation);
    void paint(juce::Graphics &g) override;

private:
    JedCodeAnnotation &annotation_;
};

// A second round button that is added but never shown.
class JedCodeAnnotationLineButtonComponent : public juce::Component {
public:
    bool expanded = false;
};

class JedCodeAnnotation : public JedCodeEditorComponent::JedListener {
public:
    enum Type { error = 0, warning = 1 };
    // line from 1; column from 0 (-1: none given).
    JedCodeAnnotation(JedCodeAnnotationComponent &owner, int type, const juce::String &message, int line, int column);
    ~JedCodeAnnotation() override;

    // Shows the mark and the strip beside the line while it is on screen,
    // hides them otherwise.
    void update();
    void setDescription(const juce::String &description);
    void codeEditorFirstLineChanged(JedCodeEditorComponent &) override { update(); }
    void codeEditorFontChanged(JedCodeEditorComponent &) override { update(); }

    int type() const { return type_; }
    const juce::String &message() const { return message_; }
    const juce::String &description() const { return description_; }
    bool showsDescription() const { return showDescription_; }
    int line() const { return line_; }
    int column() const { return column_; }
    JedCodeAnnotationButtonComponent &mark() { return *mark_; }
    JedCodeAnnotationLineComponent &strip() { return *strip_; }
    JedCodeAnnotationLineButtonComponent &lineButton() { return *lineButton_; }
    JedCodeAnnotationComponent &owner() { return owner_; }

private:
    JedCodeAnnotationComponent &owner_;
    std::unique_ptr<JedCodeAnnotationButtonComponent> mark_;
    std::unique_ptr<JedCodeAnnotationLineComponent> strip_;
    std::unique_ptr<JedCodeAnnotationLineButtonComponent> lineButton_;
    int type_;
    juce::String message_;
    juce::String description_;
    bool showDescription_ = false;
    int line_;
    int column_;
};

class JedCodeAnnotationComponent : public juce::Component, public JedCodeEditorComponent::JedListener {
public:
    JedCodeAnnotationComponent(juce::CodeDocument &document, juce::CodeTokeniser *tokeniser);
    ~JedCodeAnnotationComponent() override;

    JedCodeEditorComponent &getCodeEditor() { return *editor_; }
    JedCodeAnnotation *addAnnotation(int type, const juce::String &message, int line, int column);
    // "clearerrors": every annotation goes.
    void clearAnnotations();
    int numAnnotations() const { return annotations_.size(); }
    JedCodeAnnotation *annotation(int index) const { return annotations_[index]; }

    void resized() override;
    void codeEditorFontChanged(JedCodeEditorComponent &) override;

private:
    std::unique_ptr<JedCodeEditorComponent> editor_;
    juce::OwnedArray<JedCodeAnnotation> annotations_;
};

// Adds the annotation an error dictionary describes: "type" ("warning", or
// any other: an error), "line" (from 1, default 1), "col" (default -1),
// "msg" and "description" (texts; a missing "msg" gives an empty message).
JedCodeAnnotation *annotation_component_add_annotation_to_editor(JedCodeAnnotationComponent *component,
                                                                 t_dictionary *error);

// The command manager of the application's current menu set, which code
// editors take for their shortcuts; none while the set is rebuilt.
juce::ApplicationCommandManager *code_editor_command_manager();

}  // namespace qor::editor
