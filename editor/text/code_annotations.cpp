// Error annotations over the code editor: a round "!" mark in the gutter and
// a strip with the message beside the annotated line, both following the
// editor's scrolling and font.
#include <cmath>
#include <cstring>

#include "app/widgets/widget_services.h"
#include "editor/text/code_editor.h"
#include "platform/toolkit_text.h"

namespace qor::editor {

// --- The mark ----------------------------------------------------------------------

void JedCodeAnnotationButtonComponent::paint(juce::Graphics &g) {
    // The editor's own font is used, so the sign grows and shrinks with the code beside it.
    const juce::Font font = editor_.getFont();
    g.setFont(font);
    g.setColour(qor::app::theme_colour("qorwindow_errorbackground"));
    g.fillEllipse(1.0f, 1.0f, static_cast<float>(getWidth() - 2), static_cast<float>(getHeight() - 2));
    g.setColour(qor::app::theme_colour("qorwindow_errortext"));
    // Centres the sign across the mark: a width of 16 and a sign 6 wide give x = 5. Its baseline
    // lies one pixel below the font's ascent, matching the circle's inset.
    const int x = juce::roundToInt((getWidth() - font.getStringWidthFloat("!")) / 2.0f);
    g.drawSingleLineText("!", x, juce::roundToInt(font.getAscent()) + 1);
}

// The flag changes before the callback runs, because the strip reads it when it repaints.
void JedCodeAnnotationButtonComponent::mouseUp(const juce::MouseEvent &) {
    expanded = !expanded;
    if (onToggle) onToggle();
}

// --- The strip -----------------------------------------------------------------------

JedCodeAnnotationLineComponent::JedCodeAnnotationLineComponent(JedCodeAnnotation &annotation)
    : annotation_(annotation) {
    // The strip covers a line of code; clicks pass through it to the editor, so the line can still
    // be edited.
    setInterceptsMouseClicks(false, false);
}

void JedCodeAnnotationLineComponent::paint(juce::Graphics &g) {
    // A collapsed strip stays visible as a component but draws nothing, so opening it takes no
    // more than a repaint.
    if (!annotation_.mark().expanded) return;
    JedCodeEditorComponent &editor = annotation_.owner().getCodeEditor();
    const juce::Font font = editor.getFont();
    g.setFont(font);
    g.setColour(qor::app::theme_colour("qorwindow_posttext"));
    juce::CodeDocument &doc = editor.getDocument();
    // Annotation lines count from 1, the document's from 0.
    const juce::String line = doc.getLine(annotation_.line() - 1).trimCharactersAtEnd("\r\n");
    // The text begins two character columns and 4 pixels after the code. With tabs of 4 and
    // characters 8 pixels wide, a tab followed by "foo" fills 7 columns, so x = 9 * 8 + 4 = 76.
    const int x =
        juce::roundToInt((convertTabs(line, editor.getTabSize()).length() + 2) * editor.getCharWidth()) + 4;
    const int w = getWidth(), h = getHeight();
    // Code that reaches the right edge leaves no room for the text; the shading is drawn all the
    // same.
    if (x < w) {
        const juce::String &text = annotation_.showsDescription() ? annotation_.description() : annotation_.message();
        g.drawFittedText(text, x, 0, w - x, h, juce::Justification::centredRight, 1, 0.85f);
    }
    // The shading goes over the text and over the code beneath the strip, so each of its colours
    // must be translucent. It is strongest at the top, with an alpha of 204 out of 255, and falls
    // to 25 at the bottom.
    juce::ColourGradient shade(juce::Colour(255, 255, 255).withAlpha(static_cast<juce::uint8>(204)), 0.0f, 0.0f,
                               juce::Colour(46, 46, 46).withAlpha(static_cast<juce::uint8>(25)), 0.0f,
                               static_cast<float>(h), false);
    shade.addColour(0.48, juce::Colour(193, 193, 193).withAlpha(static_cast<juce::uint8>(38)));
    shade.addColour(0.52, juce::Colour(46, 46, 46).withAlpha(static_cast<juce::uint8>(25)));
    g.setGradientFill(shade);
    g.fillRect(0, 0, w, h);
    g.setColour(juce::Colour(229, 229, 229));
    g.drawHorizontalLine(0, 0.0f, static_cast<float>(w));
    g.setColour(juce::Colour(209, 209, 209));
    g.drawHorizontalLine(h - 1, 0.0f, static_cast<float>(w));
}

// --- One annotation --------------------------------------------------------------------

JedCodeAnnotation::JedCodeAnnotation(JedCodeAnnotationComponent &owner, int type, const juce::String &message,
                                     int line, int column)
    : owner_(owner),
      mark_(std::make_unique<JedCodeAnnotationButtonComponent>(owner.getCodeEditor())),
      strip_(std::make_unique<JedCodeAnnotationLineComponent>(*this)),
      lineButton_(std::make_unique<JedCodeAnnotationLineButtonComponent>()),
      type_(type),
      message_(message),
      line_(line),
      column_(column) {
    // Keeps the three parts above the editor, their sibling, even when the editor is brought to
    // the front.
    for (juce::Component *c : {static_cast<juce::Component *>(mark_.get()), static_cast<juce::Component *>(strip_.get()),
                               static_cast<juce::Component *>(lineButton_.get())})
        c->setAlwaysOnTop(true);
    // Capturing this is sound because the annotation owns the mark, which can't call back after it
    // is gone.
    mark_->onToggle = [this] { strip_->repaint(); };
    owner_.getCodeEditor().addJedListener(this);
}

// Needs a living editor, so annotations must go before the editor does. Destroying the three
// components also takes them out of their parent.
JedCodeAnnotation::~JedCodeAnnotation() {
    owner_.getCodeEditor().removeJedListener(this);
    mark_.reset();
    strip_.reset();
    lineButton_.reset();
}

// From now on the strip shows the description in place of the message. Nothing is redrawn here;
// the caller follows with update().
void JedCodeAnnotation::setDescription(const juce::String &description) {
    description_ = description;
    showDescription_ = true;
}

void JedCodeAnnotation::update() {
    JedCodeEditorComponent &editor = owner_.getCodeEditor();
    const int first = editor.getFirstLineOnScreen();
    const int onScreen = editor.getNumLinesOnScreen();
    const int lines = editor.getDocument().getNumLines();
    if (!(first < line_ && line_ <= std::min(first + onScreen + 1, lines))) {
        mark_->setVisible(false);
        strip_->setVisible(false);
        return;
    }
    mark_->setVisible(true);
    strip_->setVisible(true);
    // The bounds are relative to the editor, so its own position is added to get the coordinates
    // of the parent that holds mark and strip. The first column is measured, whatever column the
    // error names.
    const juce::Rectangle<int> ch =
        editor.getCharacterBounds(juce::CodeDocument::Position(editor.getDocument(), line_ - 1, 0));
    const int x = editor.getX() + ch.getX();
    const int y = editor.getY() + ch.getY();
    // The left edge follows sideways scrolling while the width makes up for it, keeping the right
    // edge at the editor's width.
    strip_->setBounds(x, y, editor.getWidth() - x, ch.getHeight());
    mark_->setBounds(4, y, editor.getLineHeight(), ch.getHeight());
    // Setting unchanged bounds redraws nothing, so a new text needs these calls.
    mark_->repaint();
    strip_->repaint();
}

// --- The annotation component -------------------------------------------------------------

JedCodeAnnotationComponent::JedCodeAnnotationComponent(juce::CodeDocument &document, juce::CodeTokeniser *tokeniser)
    : editor_(std::make_unique<JedCodeEditorComponent>(document, tokeniser)) {
    addAndMakeVisible(*editor_);
    editor_->setCommandManager(code_editor_command_manager());
    resized();
    editor_->addJedListener(this);
}

JedCodeAnnotationComponent::~JedCodeAnnotationComponent() {
    // The annotations unregister from the editor, which goes last.
    annotations_.clear();
    editor_->removeJedListener(this);
}

void JedCodeAnnotationComponent::resized() {
    // The editor is placed first, since each annotation measures its line from the editor's new
    // bounds.
    editor_->setBounds(getLocalBounds());
    for (JedCodeAnnotation *a : annotations_) a->update();
}

// A new font changes line heights and character widths, so every annotation is placed again.
void JedCodeAnnotationComponent::codeEditorFontChanged(JedCodeEditorComponent &) {
    resized();
    repaint();
}

// The returned annotation belongs to this component and is valid until clearAnnotations or the
// destructor. Its parts are added hidden; update() then shows mark and strip if the line is on
// screen.
JedCodeAnnotation *JedCodeAnnotationComponent::addAnnotation(int type, const juce::String &message, int line,
                                                             int column) {
    auto *a = annotations_.add(std::make_unique<JedCodeAnnotation>(*this, type, message, line, column));
    addChildComponent(a->mark());
    addChildComponent(a->strip());
    addChildComponent(a->lineButton());
    a->update();
    return a;
}

void JedCodeAnnotationComponent::clearAnnotations() { annotations_.clear(); }

JedCodeAnnotation *annotation_component_add_annotation_to_editor(JedCodeAnnotationComponent *component,
                                                                 t_dictionary *error) {
    if (!component || !error) return nullptr;
    symbol *type = gensym("");
    dictionary_getsym(error, gensym("type"), &type);
    // These values stand when the dictionary has no such entry: the first line, and -1 for no
    // known column.
    t_atom_long line = 1, column = -1;
    dictionary_getlong(error, gensym("line"), &line);
    dictionary_getlong(error, gensym("col"), &column);
    // A text entry, or a word (a one-word message may have been read as one).
    auto text_of = [error](const char *key) {
        const char *text = nullptr;
        if (dictionary_getstring(error, gensym(key), &text) == 0 && text) return qor::platform::toolkit_string(text);
        symbol *word = nullptr;
        if (dictionary_getsym(error, gensym(key), &word) == 0 && word) return qor::platform::toolkit_string(word->name);
        return juce::String();
    };
    // Any type other than "warning" counts as an error.
    const bool warning = type && std::strcmp(type->name, "warning") == 0;
    JedCodeAnnotation *a =
        component->addAnnotation(warning ? JedCodeAnnotation::warning : JedCodeAnnotation::error, text_of("msg"),
                                 static_cast<int>(line), static_cast<int>(column));
    const juce::String description = text_of("description");
    if (description.isNotEmpty()) {
        a->setDescription(description);
        // addAnnotation has already placed the strip with the message; this second update repaints
        // it with the description.
        a->update();
    }
    return a;
}

}  // namespace qor::editor
