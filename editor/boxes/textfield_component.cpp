/*
 * Runs the in-place editing of a box's text. While idle the component paints the text field
 * itself; for the length of an edit it owns a toolkit text editor laid over the same area.
 * beginEdit builds and fills that editor, key and mouse handling then compares it with the text
 * and selection last seen, and differences go to the component, which tells the box and the
 * completion popup. endEdit drops the editor first and reports the entered text afterwards. Calls
 * out to the box may delete the editor, the component or both, so many methods take a weak
 * reference beforehand and test it before touching a member again.
 */
#include "editor/boxes/textfield_component.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "editor/boxes/box_component.h"
#include "editor/boxes/completion_popup.h"
#include "editor/canvas/patcher_component.h"
#include "kernel/model/object_model.h"
#include "graphics/jgraphics_internal.h"
#include "graphics/popup_menu_drawing.h"
#include "qor/qor_controller.h"
#include "qor/qor_eventcontext.h"

namespace qor::editor {

namespace {

// gensym interns its strings, so equal spellings give one pointer; the class checks in keyPressed
// compare symbols with == on that ground.
symbol *S(const char *s) { return gensym(s); }


// Clamping comes before the cast because a value outside 0 to 255 would not survive the conversion
// to a byte. 1.2 becomes 1.0 and then 255; 0.5 becomes 127.5, cut to 127.
juce::Colour colour_of(const t_jrgba &c) {
    auto byte = [](double v) { return static_cast<juce::uint8>(std::clamp(v, 0.0, 1.0) * 255); };
    return juce::Colour(byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha));
}

// The by-value fallback doubles as the output buffer, so a lookup that writes nothing leaves the
// caller's colour as the result.
t_jrgba theme(const char *name, t_jrgba fallback) {
    jcolor_getcolor(S(name), &fallback, nullptr);
    return fallback;
}

// The box's direct-call message, or null.
method box_method(t_jbox *b, const char *name) { return b ? zgetfn(&b->b_ob, S(name)) : nullptr; }

// Sends the message where the view exists and has a method for the selector; other views are
// passed over silently, so callers need not check either.
void view_call(object *view, const char *selector, object *arg = nullptr) {
    if (view && zgetfn(view, S(selector))) object_method(view, S(selector), arg);
}

}  // namespace

// --- Tooltips --------------------------------------------------------------------------------------

int TooltipClientDelegating::getDelayBeforeTipAppears() {
    // A null delegate and one that is not a box both fail the cast and get the fixed delay.
    if (auto *box = dynamic_cast<BoxComponent *>(delegate_)) return box->getDelayBeforeTipAppears();
    return 1000;
}

void TooltipClientDelegating::updateTooltipBounds(const juce::String &tip, juce::Point<int> pointer,
                                                  juce::Rectangle<int> area, juce::Rectangle<int> &out) {
    // Without a box behind the tip, out stays as the caller set it.
    if (auto *box = dynamic_cast<BoxComponent *>(delegate_)) box->updateTooltipBounds(tip, pointer, area, out);
}

// --- The editor ------------------------------------------------------------------------------------

TextfieldTextEditor::TextfieldTextEditor(BoxComponent &box, TextfieldComponent &owner)
    : juce::TextEditor(juce::String(), 0), box_(box), owner_(owner) {
    // The true hands the filter to the editor, which then deletes it.
    setInputFilter(new TabReplacingInputFilter(4, "    "), true);
}

// Gives the keyboard back to the box if the editor or a child of it still holds the focus. While
// the owner is being destroyed it reports itself detached, and the box is left alone.
TextfieldTextEditor::~TextfieldTextEditor() {
    if (!owner_.isDetached() && hasKeyboardFocus(true) && box_.isShowing()) box_.grabKeyboardFocus();
}

// Takes the present text and selection as the baseline, so that what the program loaded or
// selected is not reported later as the user's change.
void TextfieldTextEditor::resetChangeCheck() {
    lastText_ = getText();
    lastSelection_ = getHighlightedRegion();
}

// Reports differences from the baseline, text before selection. The baseline is stored before each
// report, so a nested check made from inside the report finds nothing new. A typed character moves
// the selection too, but both are stored together, so it normally yields the text report alone.
void TextfieldTextEditor::checkForChanges() {
    juce::WeakReference<TextfieldTextEditor> self(this);
    const juce::Range<int> selection = getHighlightedRegion();
    const juce::String text = getText();
    if (text != lastText_) {
        lastText_ = text;
        lastSelection_ = selection;
        owner_.editorTextChanged();
        // The box, told of the new text, may have deleted this editor.
        if (!self) return;
    }
    if (selection != lastSelection_) {
        lastSelection_ = selection;
        owner_.editorSelectionChanged();
    }
}

// Replaces the text outside the key and mouse handling where differences are normally looked for,
// so the check is made here, provided the editor outlived the change.
void TextfieldTextEditor::replaceAllText(const juce::String &text) {
    juce::WeakReference<TextfieldTextEditor> self(this);
    setText(text, true);
    if (self) checkForChanges();
}

// Offers a key to its takers in order: the completion popup, the box's filter, the rules by which
// Return or Tab ends the edit, and last the toolkit. Returning true means the key is used up,
// which is also the answer once the editor has been deleted on the way.
bool TextfieldTextEditor::keyPressed(const juce::KeyPress &pressed) {
    juce::WeakReference<TextfieldTextEditor> self(this);
    AutoCompletionComponent *popup = owner_.getCompletion();
    const bool listShows = popup && popup->listBoxVisible();
    const int code = pressed.getKeyCode();
    // The space bar lets the popup accept a filled name first; the space is still typed.
    if (code == juce::KeyPress::spaceKey && pressed.getTextCharacter() == ' ' && popup && popup->isOnDesktop())
        popup->handleSpaceBar();
    // With the list showing, these keys move in or pick from the list and must not reach the text.
    // The check afterwards reports whatever the popup did to the text.
    if (listShows && (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey || code == juce::KeyPress::tabKey)) {
        popup->notifyKeyPressed(pressed);
        if (self) checkForChanges();
        return true;
    }
    // The filter works on a copy and may alter it. The key as typed stays in pressed, which is
    // read again below for the Shift test and for the report to the box. A false from the filter
    // ends the handling with the key used up.
    juce::KeyPress key = pressed;
    if (!box_.keyPressedFilter(key)) return true;
    if (!self) return true;
    object *tf = jbox_get_textfield(box_.getBox());
    bool wantsreturn = tf && textfield_get_wantsreturn(tf);
    const bool wantstab = tf && textfield_get_wantstab(tf);
    // Shift is stripped so that the toolkit sees a plain Return, and its effect becomes a flip of
    // wantsreturn. In a message box that does not want returns, Return ends the edit and
    // Shift-Return starts a new line. For newobj nothing is flipped; there Shift gets its meaning
    // after the edit has ended.
    if (key.getKeyCode() == juce::KeyPress::returnKey && key.getModifiers().isShiftDown()) {
        key = juce::KeyPress(juce::KeyPress::returnKey, key.getModifiers().withoutFlags(juce::ModifierKeys::shiftModifier),
                             key.getTextCharacter());
        if (object_classname(&box_.getBox()->b_ob) != S("newobj")) wantsreturn = !wantsreturn;
    }
    const bool isReturn = key.getKeyCode() == juce::KeyPress::returnKey;
    const bool isTab = key.getKeyCode() == juce::KeyPress::tabKey;
    if ((isReturn && !wantsreturn) || (isTab && !wantstab)) {
        // What is needed after endEdit is copied out of the members first, since neither box_ nor
        // this editor may be touched once it has run. The canvas is followed through a SafePointer
        // for the same reason.
        BoxComponent &box = box_;
        PatcherComponent *canvas = box.getCanvas();
        symbol *cls = object_classname(&box.getBox()->b_ob);
        const bool unlocked = !canvas->getLocked();
        if ((cls == S("newobj") || cls == S("message") || cls == S("comment")) && unlocked) {
            object *patcher = canvas->patcher;
            // The moniker names the object independently of its address, so the box can be found
            // again if ending the edit replaced it. This function owns the dictionary and frees
            // it.
            t_dictionary *moniker = jpatcher_monikerforobject(patcher, &box.getBox()->b_ob);
            const bool shift = pressed.getModifiers().isShiftDown();
            juce::Component::SafePointer<PatcherComponent> safeCanvas(canvas);
            box.endEdit();  // may rebuild the box: this editor and the component are gone
            if (moniker && isReturn && safeCanvas) {
                object *found = jpatcher_objectformoniker(patcher, reinterpret_cast<object *>(moniker));
                object_free(moniker);
                // Cleared so that the free further down does not release it a second time.
                moniker = nullptr;
                if (found)
                    if (auto *c = dynamic_cast<SelectableComponent *>(safeCanvas->boxComponentFromBox(found)))
                        safeCanvas->selectedBoxes.selectOnly(c);
                // With the preference on and outside presentation, Shift-Return in a newobj box
                // goes on to the canvas as Shift-N. The flag comes from the key as typed, since
                // Shift was already stripped from the copy. The canvas is tested again because the
                // selection was changed in between.
                if (safeCanvas && preferences_getchar("patchingmechanics") && !safeCanvas->getPresentation() &&
                    cls == S("newobj") && shift) {
                    safeCanvas->keyPressed(juce::KeyPress('N', juce::ModifierKeys::shiftModifier, 'N'));
                    return true;
                }
            }
            // Still set here when Tab ended the edit or the canvas went away with it.
            if (moniker) object_free(moniker);
            if (safeCanvas) {
                // The canvas takes the focus from a component inside it. Focus that has gone
                // elsewhere, to another window for instance, is not pulled back.
                juce::Component *focused = juce::Component::getCurrentlyFocusedComponent();
                if (focused && focused != safeCanvas.getComponent() && safeCanvas->isParentOf(focused))
                    safeCanvas->grabKeyboardFocus();
            }
        } else {
            box.endEdit();
        }
        return true;
    }
    // Ctrl and a letter that the keyboard also spells as a control
    // character (Ctrl-I as a tab) is a command for the window, not text.
    const juce::juce_wchar typed = key.getTextCharacter();
    // With the character set to 0 the toolkit has nothing to insert, while the key code still
    // serves for shortcuts. Ctrl-B, spelled as character 2, loses its character; a plain Return,
    // character 13 without Ctrl, keeps it. The Tab key itself is exempt.
    if (typed != 0 && typed < ' ' && (key.getModifiers().isCtrlDown() || key.getModifiers().isCommandDown()) && !isTab)
        key = juce::KeyPress(key.getKeyCode(), key.getModifiers(), 0);
    bool result = false;
    {
        // A depth above zero tells insertTextAtCaret that the toolkit's key handling is on the
        // stack: it then inserts directly and leaves the change report to the check below.
        ++keyDepth;
        result = juce::TextEditor::keyPressed(key);
        if (!self) return true;
        --keyDepth;
    }
    checkForChanges();
    if (!self) return true;
    // The box hears of the key after the text change has been reported, so it works from current
    // text. Tab is left out; the popup gets it above while its list shows.
    if (pressed.getKeyCode() != juce::KeyPress::tabKey) box_.editorKeyPressed(pressed);
    return result;
}

// Receives typed characters, pastes and insertions made by code. Text of two or more characters
// may be laid in by rebuilding the whole content in colour; otherwise the font and colour at the
// caret are set first and the toolkit inserts.
void TextfieldTextEditor::insertTextAtCaret(const juce::String &text) {
    juce::WeakReference<TextfieldTextEditor> self(this);
    t_eventcontext *ctx = eventcontext_get();
    // Text that arrives in a keyboard context without a key on the stack is replayed through
    // keyPressed, so the filter, the popup and the Return and Tab rules apply to it. keyPressed
    // raises keyDepth, so the insertion it causes takes the path below instead of coming back
    // here.
    if (ctx && ctx->variant == EVENTCONTEXT_VARIANT_KEYBOARD && keyDepth == 0) {
        // Typed rather than inserted: each character as a key.
        for (int i = 0; i < text.length() && self; ++i) {
            const juce::juce_wchar c = text[i];
            // The code is the upper-case letter while the character keeps its case: "ab" is
            // replayed as code A with character a, then code B with character b.
            int code = static_cast<int>(juce::CharacterFunctions::toUpperCase(c));
            if (c == '\t') code = juce::KeyPress::tabKey;
            else if (c == '\n' || c == '\r') code = juce::KeyPress::returnKey;
            else if (c == ' ') code = juce::KeyPress::spaceKey;
            keyPressed(juce::KeyPress(code, juce::ModifierKeys(), c));
        }
        return;
    }
    // Inside the toolkit's own key handling (a typed character, a paste by
    // key) the change is reported once that handling has returned: the box
    // told of it may delete this editor, and the toolkit still writes to it
    // after inserting.
    const bool withinKey = keyDepth > 0;
    ++keyDepth;
    // A false result means that nothing was inserted and the ordinary insertion must follow.
    bool done = text.length() >= 2 && insertTextWithAttributes(text);
    if (!self) return;
    if (!done) {
        setAttributesBeforeInsert(text);
        juce::TextEditor::insertTextAtCaret(text);
    }
    if (!self) return;
    --keyDepth;
    if (!withinKey) checkForChanges();
}

namespace {

// Asked at every key typed into a box.
symbol *colorizetext_symbol() {
    // The static looks the symbol up on the first call and keeps the pointer.
    static symbol *const s = gensym("colorizetext");
    return s;
}

method colorizer_of(t_jbox *b) { return b ? zgetfn(&b->b_ob, colorizetext_symbol()) : nullptr; }

// The preference and the box's method are asked for at each call, so a changed preference shows at
// the next insertion or repaint.
bool colouring(t_jbox *b) { return preferences_getlong("syntaxcoloring") != 0 && colorizer_of(b); }

// Null when the box has no colouriser. A result belongs to the caller, who reads the attributed
// string out of it before jstring_destroy.
t_jstring *colourise(t_jbox *b, const juce::String &text) {
    method m = colorizer_of(b);
    if (!m) return nullptr;
    return qor::kernel::fn_cast<t_jstring *(*)(t_jbox *, const char *)>(m)(b, text.toRawUTF8());
}

// The box's colouring of the one run holding a character, where it has one:
// given the text and the character's index, the run alone, or null when no
// run holds the index.
method run_colourer_of(t_jbox *b) {
    static symbol *const name = gensym("colorizetextrun");
    return b ? zgetfn(&b->b_ob, name) : nullptr;
}

}  // namespace

// Handles an insertion with the caret at the very start by colouring the whole resulting text and
// loading it anew. With "abc", characters 0 to 2 selected and "xy" inserted, the text coloured is
// "xyc". Once runs are made it returns true, and the caller must not insert again.
bool TextfieldTextEditor::insertTextWithAttributes(const juce::String &text) {
    if (attributedInsertDepth > 0 || getCaretPosition() != 0 || !colouring(box_.getBox())) return false;
    const juce::Range<int> sel = getHighlightedRegion();
    const juce::String all = getText();
    const juce::String would = all.substring(0, sel.getStart()) + text + all.substring(sel.getEnd());
    t_jstring *runs = colourise(box_.getBox(), would);
    if (!runs) return false;
    if (const juce::AttributedString *a = qor::graphics::jstring_attributed(runs)) setTextUsingAttributes(*a);
    jstring_destroy(runs);
    return true;
}

// Font and colour set on the editor apply to what is inserted next, so the text is emptied and
// built up run by run at the end. clear() also empties the undo history. A string without
// attributes leaves the editor empty.
void TextfieldTextEditor::setTextUsingAttributes(const juce::AttributedString &a) {
    juce::WeakReference<TextfieldTextEditor> self(this);
    clear();
    if (auto *popup = owner_.getCompletion()) popup->notifyAttributeCount(a.getNumAttributes());
    for (int i = 0; i < a.getNumAttributes() && self; ++i) {
        const auto &run = a.getAttribute(i);
        juce::Font f = run.font;
        f.setHeight(owner_.fontHeightFor(f.getHeight()));
        setFont(f);
        setColour(juce::TextEditor::textColourId, run.colour);
        moveCaretToEnd();
        // While the depth is above zero both attribute helpers return at once, so this run keeps
        // the font and colour just set.
        ++attributedInsertDepth;
        juce::TextEditor::insertTextAtCaret(a.getText().substring(run.range.getStart(), run.range.getEnd()));
        --attributedInsertDepth;
    }
}

// Colours the text as it will read after the insertion and makes the run at the caret's index the
// editor's current font and colour. Typing c after "ab" colours "abc" and looks at index 2, where
// the new character will stand.
void TextfieldTextEditor::setAttributesBeforeInsert(const juce::String &text) {
    if (attributedInsertDepth > 0 || !colouring(box_.getBox())) return;
    const juce::Range<int> sel = getHighlightedRegion();
    const juce::String all = getText();
    const juce::String would = all.substring(0, sel.getStart()) + text + all.substring(sel.getEnd());
    const int caret = getCaretPosition();
    // Only the run at the caret matters here: where the box colours that run
    // alone, the others are not made.
    const method runColourer = run_colourer_of(box_.getBox());
    t_jstring *runs = runColourer ? qor::kernel::fn_cast<t_jstring *(*)(t_jbox *, const char *, long)>(runColourer)(
                                        box_.getBox(), would.toRawUTF8(), caret)
                                  : colourise(box_.getBox(), would);
    if (!runs) return;
    if (const juce::AttributedString *a = qor::graphics::jstring_attributed(runs)) {
        for (int i = 0; i < a->getNumAttributes(); ++i) {
            const auto &run = a->getAttribute(i);
            // Both ends count as inside. With runs 0 to 4 and 4 to 8 and the caret at 4, the first
            // one wins and the loop stops. A run made on its own is taken without looking at its
            // range.
            if (runColourer || (run.range.getStart() <= caret && caret <= run.range.getEnd())) {
                juce::Font f = run.font;
                f.setHeight(owner_.fontHeightFor(f.getHeight()));
                // The font of the run typed into is mostly the one the
                // editor already has; setting it again only places the
                // caret again (a move and a repaint of it), which the
                // insertion does anyway.
                if (f != getFont()) setFont(f);
                setColour(juce::TextEditor::textColourId, run.colour);
                break;
            }
        }
    }
    jstring_destroy(runs);
}

// Keeps the answer for paintOverChildren, so that painting needs no colour lookups for it. It must
// be worked out again whenever a colour or the look and feel changes.
void TextfieldTextEditor::updateOutlineShows() {
    outlineShows_ = !findColour(juce::TextEditor::outlineColourId).isTransparent() ||
                    !findColour(juce::TextEditor::focusedOutlineColourId).isTransparent() ||
                    !findColour(juce::TextEditor::shadowColourId).isTransparent();
}

// The toolkit comes here from setColour too, so the colours set in applyColours refresh the flag
// by themselves.
void TextfieldTextEditor::colourChanged() {
    juce::TextEditor::colourChanged();
    updateOutlineShows();
}

void TextfieldTextEditor::lookAndFeelChanged() {
    juce::TextEditor::lookAndFeelChanged();
    updateOutlineShows();
}

// Draws the selected characters of a syntax-coloured text once more in their own colours, over the
// highlight. Without a selection or without colouring it adds nothing to the toolkit's drawing.
void TextfieldTextEditor::paintOverChildren(juce::Graphics &g) {
    // What the toolkit draws over the text is the text shown while empty and
    // the outline; the outline's colours are transparent here (see
    // applyColours), and drawing it changes no pixel.
    if (outlineShows_ || getTextToShowWhenEmpty().isNotEmpty()) juce::TextEditor::paintOverChildren(g);
    const juce::Range<int> sel = getHighlightedRegion();
    if (sel.isEmpty() || !colouring(box_.getBox())) return;
    const juce::String text = getText();
    // The runs are kept with the text they were made for, so repaints of unchanged text, as when a
    // selection is dragged, do not colour it again. A failed colouring is remembered too, as an
    // empty set of runs.
    if (text != runsText_) {
        runsText_ = text;
        runs_ = juce::AttributedString();
        if (t_jstring *runs = colourise(box_.getBox(), text)) {
            if (const juce::AttributedString *a = qor::graphics::jstring_attributed(runs)) runs_ = *a;
            jstring_destroy(runs);
        }
    }
    // Without runs for this text, the editor's own colour and font.
    const bool haveRuns = runs_.getText() == text && runs_.getNumAttributes() > 0;
    // The toolkit drew the selected glyphs in a transparent colour (see
    // applyColours); each is drawn again where the editor placed it.
    juce::Graphics::ScopedSaveState state(g);
    // Keeps characters that are scrolled partly out of view from being drawn over the border.
    g.reduceClipRegion(getLocalBounds().reduced(getBorder().getLeft(), getBorder().getTop()));
    // The run index moves only forward as i rises, so the runs are walked once. With runs 0 to 3
    // and 3 to 7, character 3 is past the first run's end and takes the second. Characters beyond
    // the last run use that last run.
    int run = 0;
    for (int i = sel.getStart(); i < sel.getEnd() && i < text.length(); ++i) {
        const juce::juce_wchar c = text[i];
        if (juce::CharacterFunctions::isWhitespace(c)) continue;
        juce::Font f = getFont();
        juce::Colour colour = findColour(juce::TextEditor::textColourId);
        if (haveRuns) {
            while (run < runs_.getNumAttributes() - 1 && runs_.getAttribute(run).range.getEnd() <= i) ++run;
            const auto &attribute = runs_.getAttribute(run);
            f = attribute.font;
            f.setHeight(owner_.fontHeightFor(f.getHeight()));
            colour = attribute.colour;
        }
        const juce::Rectangle<int> at = getTextBounds({i, i + 1}).getBounds();
        if (at.isEmpty()) continue;
        g.setColour(colour);
        g.setFont(f);
        juce::GlyphArrangement glyph;
        // The text call wants a baseline, not a top edge: with the character's bottom at 20 and a
        // descent of 4 it lies at 16.
        glyph.addLineOfText(f, juce::String::charToString(c), static_cast<float>(at.getX()),
                            static_cast<float>(at.getBottom()) - f.getDescent());
        glyph.draw(g);
    }
}

// Widens right from the index to the word's end, then left to its start. In "foo bar" index 5
// gives "bar", and index 3, the space, gives "foo" because the character before it belongs to a
// word. An index between two non-word characters gives an empty string.
juce::String TextfieldTextEditor::getWordAtIndex(int index) const {
    const juce::String text = getText();
    auto word = [](juce::juce_wchar c) { return juce::CharacterFunctions::isLetterOrDigit(c); };
    int end = std::clamp(index, 0, text.length());
    while (end < text.length() && word(text[end])) ++end;
    int start = end;
    while (start > 0 && word(text[start - 1])) --start;
    return text.substring(start, end);
}

// The toolkit places the caret first; the move is reported, and then the box learns what was hit.
// Each of these steps may delete the editor, hence the repeated tests.
void TextfieldTextEditor::mouseDown(const juce::MouseEvent &e) {
    juce::WeakReference<TextfieldTextEditor> self(this);
    juce::TextEditor::mouseDown(e);
    if (!self) return;
    checkForChanges();
    if (!self) return;
    const juce::String text = getText();
    if (text.isNotEmpty()) {
        const int caret = getCaretPosition();
        // The caret may stand one past the last character; then the last one is reported. In "abc"
        // a caret at 3 reads index 2, the c.
        const juce::juce_wchar c = text[std::min(caret, text.length() - 1)];
        box_.textfieldComponentMouseDownOnCharacter(caret, c, getWordAtIndex(caret));
    }
}

// Reports the selection as it grows during the drag, not just when the button is released.
void TextfieldTextEditor::mouseDrag(const juce::MouseEvent &e) {
    juce::WeakReference<TextfieldTextEditor> self(this);
    juce::TextEditor::mouseDrag(e);
    if (self) checkForChanges();
}

void TextfieldTextEditor::mouseUp(const juce::MouseEvent &e) {
    juce::WeakReference<TextfieldTextEditor> self(this);
    juce::TextEditor::mouseUp(e);
    if (self) checkForChanges();
}

void TextfieldTextEditor::mouseEnter(const juce::MouseEvent &e) {
    juce::TextEditor::mouseEnter(e);
    box_.showAnnotation();
}

void TextfieldTextEditor::mouseExit(const juce::MouseEvent &e) {
    juce::TextEditor::mouseExit(e);
    box_.clearAnnotation();
}

// --- The component ---------------------------------------------------------------------------------

TextfieldComponent::TextfieldComponent(BoxComponent &box)
    : ZoomableComponent(*box.getCanvas()->zoomController), box_(box) {
    setTooltipDelegate(&box);
    // Null for a box without a text field, which is why later uses test it.
    textfield_ = jbox_get_textfield(box.getBox());
    // Needs textfield_ to be set already, since an edit-on-click text changes the answer.
    updateMouseInterception();
    setMouseCursor(juce::MouseCursor::IBeamCursor);
}

TextfieldComponent::~TextfieldComponent() {
    // Set before anything is released: the editor's destructor and the focus callback read it to
    // keep from calling into the box.
    detached_ = true;
    // An edit that did not end lets go of its view: the text field would
    // name a view that is gone.
    if (editor_ && textfield_ && object_attr_getobj(textfield_, S("editview")) == box_.getView())
        object_method(textfield_, S("seteditview"), nullptr);
    // The popup was built with a raw pointer to the editor and so has to go first.
    completion_.reset();
    if (editor_) editor_->removeListener(this);
    editor_.reset();
}

// Turns a size in points into the editor's height: 12 at a zoom of 2 and a font scale of 1 gives
// 24. The box font and the syntax runs both pass through here, which keeps their sizes in step.
float TextfieldComponent::fontHeightFor(double size) const {
    const double zoom = box_.getCanvas()->zoomController->getZoomFactor();
    return static_cast<float>(zoom * size * jgraphics_getfontscale());
}

// Covers the component and its children together. The lock state is read at the time of the call,
// so this has to run again after the lock, or the presence of the editor, changes.
void TextfieldComponent::updateMouseInterception() {
    // While editing, and in a locked view for a text edited on a click;
    // otherwise the box takes the clicks.
    const bool on = editor_ != nullptr ||
                    (textfield_ && textfield_get_editonclick(textfield_) && box_.getCanvas()->getLocked());
    setInterceptsMouseClicks(on, on);
}

// Starts an edit, or refocuses the one already running. key is the keystroke that opened it, or
// null. A Return opens the edit without being typed; another key is replayed into the editor and
// replaces the text when the field selects all on edit.
void TextfieldComponent::beginEdit(const juce::KeyPress *key) {
    if (editor_) {
        editor_->grabKeyboardFocus();
        return;
    }
    const bool selectAll = textfield_ && textfield_get_selectallonedit(textfield_);
    createEditor();
    if (!editor_) return;
    if (selectAll) editor_->setHighlightedRegion({0, editor_->getTotalNumChars()});
    // Taken after the selecting, so that the opening selection does not count as a change at the
    // first event.
    editor_->resetChangeCheck();
    updateMouseInterception();
    if (editor_->isShowing()) editor_->grabKeyboardFocus();
    // Cleared before the opening key is replayed, because that key may already set it.
    textChanged_ = false;
    object *view = box_.getView();
    juce::WeakReference<TextfieldComponent> self(this);
    if (key && key->getKeyCode() != juce::KeyPress::returnKey) {
        editor_->keyPressed(*key);
        // The opening key may have ended the edit or removed the component.
        if (!self || !editor_) return;
    }
    if (textfield_) object_method(textfield_, S("seteditview"), view);
    PatcherComponent *outer = box_.getCanvas() ? box_.getCanvas()->getOutermostCanvas() : nullptr;
    // The outermost canvas keeps one current edit box. An edit running in another box is ended
    // first, which can run code that deletes this component; after that this box is recorded.
    if (auto *other = dynamic_cast<BoxComponent *>(outer->currentEditBox.get()); other && other != &box_) {
        other->endEdit();
        if (!self) return;
    }
    outer->currentEditBox = &box_;
}

// Builds a fresh editor and fills it. Settings, font and colours come before the text, because
// plain text is inserted in the font current at that moment.
void TextfieldComponent::createEditor() {
    textChanged_ = false;
    if (editor_) editor_->removeListener(this);
    // An earlier popup points at the editor that is about to be replaced.
    completion_.reset();
    editor_ = std::make_unique<TextfieldTextEditor>(box_, *this);
    editor_->setIndents(0, 0);
    editor_->setBorder({0, 0, 0, 0});
    addAndMakeVisible(editor_.get());
    editor_->addListener(this);
    editor_->onSelectionChange = [this] { editorSelectionChanged(); };
    // While set, editorTextChanged returns at once, so loading the text neither marks the edit as
    // changed nor notifies the box.
    initialising_ = true;
    applySettings();
    editor_->setBounds(getLocalBounds());
    applyFontAndColours();
    loadText(box_.getView());
    initialising_ = false;
}

// Copies the text field's settings to the editor; without a text field, word wrap is on and the
// text starts at the top left.
void TextfieldComponent::applySettings() {
    if (!editor_) return;
    TextfieldTextEditor &e = *editor_;
    e.setPopupMenuEnabled(false);
    e.setReadOnly(textfield_ && textfield_get_readonly(textfield_));
    e.setMultiLine(true, textfield_ ? textfield_get_wordwrap(textfield_) != 0 : true);
    // While the popup is visible at the time of this call, Return starts no line and goes to
    // textEditorReturnKeyPressed instead.
    e.setReturnKeyStartsNewLine(!(completion_ && completion_->isVisible()));
    // Whether Tab may be typed at all is decided earlier, in keyPressed; one that gets through is
    // meant as text.
    e.setTabKeyUsedAsCharacter(true);
    e.setScrollbarsShown(false);
    e.setScrollToShowCursor(textfield_ && textfield_get_autoscroll(textfield_));
    e.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0x00ffffff));
    // Bits 2 and 4 choose right or centre, with left otherwise; bits 16 and 32 choose bottom or
    // centre, with top otherwise. 36 is 4 + 32, centred both ways. Where both bits of a pair are
    // set, the first one tested wins.
    const long j = textfield_ ? textfield_get_justification(textfield_) : 1;
    juce::Justification h = (j & 2) ? juce::Justification::right
                            : (j & 4) ? juce::Justification::horizontallyCentred
                                      : juce::Justification::left;
    juce::Justification v = (j & 16) ? juce::Justification::bottom
                            : (j & 32) ? juce::Justification::verticallyCentred
                                       : juce::Justification::top;
    e.setJustification(juce::Justification(h.getFlags() | v.getFlags()));
}

// Sets the editor's colours from the box and the theme. The selected-text colour and
// paintOverChildren go by the same colouring test and must agree: if just one saw colouring,
// selected text would vanish or be drawn twice.
void TextfieldComponent::applyColours() {
    if (!editor_) return;
    t_jbox *b = box_.getBox();
    t_jrgba text{0, 0, 0, 1};
    if (method m = box_method(b, "gettextdisplaycolor"))
        qor::kernel::fn_cast<void (*)(t_jbox *, t_jrgba *)>(m)(b, &text);
    else
        object_attr_getcolor(&b->b_ob, S("textcolor"), &text);
    // The caret takes the text's colour unless the box supplies another.
    t_jrgba caret = text;
    if (method m = box_method(b, "getcaretcolor")) qor::kernel::fn_cast<void (*)(t_jbox *, t_jrgba *)>(m)(b, &caret);
    char paintsOwn = 0;
    if (method m = box_method(b, "willpainttext")) qor::kernel::fn_cast<void (*)(t_jbox *, char *)>(m)(b, &paintsOwn);
    TextfieldTextEditor &e = *editor_;
    const juce::Colour tc = colour_of(text);
    e.setColour(juce::TextEditor::textColourId, tc);
    e.setColour(juce::CaretComponent::caretColourId, colour_of(caret));
    // Selected text keeps its colours: a one-coloured text by giving the
    // toolkit its colour for selected text, a syntax-coloured one by the
    // editor drawing the selected runs itself over the toolkit's invisible ones.
    e.setColour(juce::TextEditor::highlightedTextColourId, colouring(b) ? juce::Colours::transparentBlack : tc);
    // The theme entry follows the text's brightness: white text, at 1, uses patcher_box_selection,
    // and black, at 0, uses text_editingcolor. A box that paints its own text uses jed_hilite. The
    // value here stands in when the lookup writes nothing.
    t_jrgba hilite{0.6, 0.75, 1, 1};
    if (paintsOwn)
        hilite = theme("jed_hilite", hilite);
    else
        hilite = theme(tc.getBrightness() > 0.6f ? "patcher_box_selection" : "text_editingcolor", hilite);
    e.setColour(juce::TextEditor::highlightColourId, colour_of(hilite));
    e.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00ffffff));
    e.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    e.setColour(juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
}

// Applies the box's font at the current zoom to the existing text and to what is typed next, then
// puts caret and selection back.
void TextfieldComponent::applyFontAndColours() {
    if (!editor_) return;
    TextfieldTextEditor &e = *editor_;
    const int caret = e.getCaretPosition();
    const juce::Range<int> sel = e.getHighlightedRegion();
    t_jbox *b = box_.getBox();
    symbol *name = jbox_get_fontname(b);
    const long face = object_attr_getlong(&b->b_ob, S("fontface"));
    // Face 1 is bold, 2 italic and 3 both; other values leave the text plain.
    const bool bold = face == 1 || face == 3, italic = face == 2 || face == 3;
    // The box's font as the drawing layer makes it for the box's text (the
    // family its name resolves to, its size in points), at the view's zoom:
    // what is typed into an empty text looks as it will once the edit ends.
    juce::Font font;
    if (t_jfont *drawn = jfont_create(name && name->name[0] ? name->name : "", italic ? 1 : 0, bold ? 1 : 0,
                                      jbox_get_fontsize(b))) {
        qor::graphics::toolkit_font(drawn, font);
        jfont_destroy(drawn);
    }
    font.setHeight(fontHeightFor(font.getHeight()));
    e.setFont(font);
    // Has to come before applyFontToAllText, which gives the existing text the editor's current
    // text colour along with the font.
    applyColours();
    e.applyFontToAllText(font, false);
    // Moving the caret drops the selection, so the saved region is set again after each move.
    e.setCaretPosition(caret);
    if (!sel.isEmpty()) e.setHighlightedRegion(sel);
    e.setCaretPosition(sel.isEmpty() ? caret : e.getCaretPosition());
    if (!sel.isEmpty()) e.setHighlightedRegion(sel);
    view_call(box_.getView(), "commandupdate");
}

// Brings the editor to the text the field holds for the view, treating a null pointer as empty
// text. Equal text returns early, which leaves caret, selection and undo history alone. After a
// load the baseline is reset, so the new text does not pass for typing.
void TextfieldComponent::loadText(object *view) {
    if (!editor_ || !textfield_) return;
    const char *text = static_cast<const char *>(object_method(textfield_, S("getptr_forview"), view));
    const juce::String t = juce::String(juce::CharPointer_UTF8(text ? text : ""));
    if (t == editor_->getText()) return;
    t_jbox *b = box_.getBox();
    if (colouring(b)) {
        if (t_jstring *runs = colourise(b, t)) {
            if (const juce::AttributedString *a = qor::graphics::jstring_attributed(runs))
                editor_->setTextUsingAttributes(*a);
            jstring_destroy(runs);
            editor_->resetChangeCheck();
            return;
        }
    }
    editor_->setText(t, false);
    editor_->resetChangeCheck();
}

// Brings a running edit into line with the box's changed attributes or text. Without an editor
// there is nothing to do, as paint reads the text field afresh.
void TextfieldComponent::somethingChanged() {
    if (!editor_) return;
    applySettings();
    editor_->setBounds(getLocalBounds());
    applyFontAndColours();
    loadText(nullptr);
}

void TextfieldComponent::resized() {
    if (!editor_) return;
    editor_->setBounds(getLocalBounds());
    // The font height depends on the zoom, and a change of zoom resizes this component.
    applyFontAndColours();
}

// Makes no popup itself, so it has no effect until a key has come through editorKeyPressed.
void TextfieldComponent::showAutocompletion() {
    if (completion_) completion_->tryToComplete(false);
}

// Builds the popup at the first key reported, and once per editor. A box without a completion
// provider gets none. The bottom margin is cut to a whole number.
void TextfieldComponent::makeCompletion() {
    if (completion_ || !editor_) return;
    object *provider = jbox_get_autocompletion(box_.getBox());
    if (!provider) return;
    double l = 0, t = 0, r = 0, bottom = 0;
    if (textfield_) textfield_get_textmargins(textfield_, &l, &t, &r, &bottom);
    completion_ = std::make_unique<AutoCompletionComponent>(&box_, editor_.get(), provider, static_cast<int>(bottom));
}

void TextfieldComponent::editorKeyPressed(const juce::KeyPress &key) {
    makeCompletion();
    if (completion_) completion_->notifyKeyPressed(key);
}

void TextfieldComponent::editorMouseDown() {
    if (completion_) completion_->notifyMouseDown();
}

bool TextfieldComponent::canCutOrCopy() const { return editor_ && !editor_->getHighlightedRegion().isEmpty(); }

juce::Rectangle<double> TextfieldComponent::getTargetBoundsCanvasRelative() const {
    if (!box_.getParentComponent() || !textfield_) return {};
    // The box component's rectangle reaches a margin beyond the box.
    const juce::Rectangle<double> r = box_.getTargetBoundsCanvasRelative();
    const double m = BoxComponent::getMargin();
    double l = 0, t = 0, right = 0, b = 0;
    textfield_get_textmargins(textfield_, &l, &t, &right, &b);
    // Lets the text reach 3 units into a right margin of at least 3: a margin of 6 counts as 3,
    // while 2 stays 2.
    if (right >= 3) right -= 3;
    // With the box component at x 10 and 120 wide, a margin of 5, a left text margin of 3 and a
    // right one reduced to 3, the text starts at 18 and is 104 wide.
    return {r.getX() + m + l, r.getY() + m + t, r.getWidth() - 2 * m - l - right, r.getHeight() - 2 * m - t - b};
}

// Paints the idle text through the text field's own paint method. During an edit it returns at
// once, otherwise the text would show twice.
void TextfieldComponent::paint(juce::Graphics &g, const juce::AffineTransform &t) {
    if (editor_ || !textfield_ || !object_attr_getlong(textfield_, S("visible"))) return;
    object *view = box_.getView();
    const juce::Rectangle<double> r = getTargetBoundsCanvasRelative();
    t_jgraphics *context = qor::graphics::jgraphics_create_internal(g, t, static_cast<float>(r.getWidth()),
                                                                    static_cast<float>(r.getHeight()));
    if (!context) return;
    // The text field draws into whatever context the view holds, so this component's context is
    // lent to the view for the call. The earlier one is put back before the lent one is destroyed,
    // leaving the view no dangling pointer.
    t_jgraphics *before = patcherview_get_jgraphics(view);
    patcherview_set_jgraphics(view, context);
    object_method(textfield_, S("paint"), view);
    patcherview_set_jgraphics(view, before);
    jgraphics_destroy(context);
}

// Passes a change made in the editor on to the patcher controller, the box and the popup, in that
// order.
void TextfieldComponent::editorTextChanged() {
    if (initialising_ || !editor_) return;
    juce::WeakReference<TextfieldComponent> self(this);
    // Typing hides the pointer until it moves. The blank cursor is kept for
    // the edit, so that a key typed while it is hidden already asks nothing
    // of the display (hiding it anew made a cursor image on the server).
    if (!blankCursor_) blankCursor_ = std::make_unique<juce::MouseCursor>(juce::MouseCursor::NoCursor);
    juce::Desktop::getInstance().getMainMouseSource().showMouseCursor(*blankCursor_);
    // Runs at the first change of an edit only, since textChanged_ is set right after; endEdit
    // makes the matching entertext call.
    if (!textChanged_ && editWhenUnlocked_) {
        object *patcher = box_.getCanvas()->patcher;
        if (object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr) {
            atom a;
            atom_setobj(&a, &box_.getBox()->b_ob);
            jpatchercontroller_beginentertext(controller, &a);
        }
    }
    // Set before the box is told, because the box may end the edit from inside that call and
    // endEdit decides by this flag.
    textChanged_ = true;
    const juce::String text = editor_->getText();
    box_.textfieldComponentNotifyTextChanged(text.toRawUTF8());
    // The box's "settext" may have deleted the box, its component and this.
    if (!self || !editor_) return;
    if (completion_) completion_->notifyTextChanged();
}

void TextfieldComponent::editorSelectionChanged() { view_call(box_.getView(), "commandupdate"); }

void TextfieldComponent::textEditorReturnKeyPressed(juce::TextEditor &) {
    if (!detached_) box_.endEdit();
}

void TextfieldComponent::textEditorFocusLost(juce::TextEditor &) {
    // Focus moving to the completion popup (which takes none) or within the
    // box does not end the edit.
    if (detached_ || !editor_) return;
    // Focus that has gone to no component at all gives null here and ends the edit too.
    juce::Component *focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused && (focused == editor_.get() || editor_->isParentOf(focused))) return;
    box_.endEdit();
}

// Takes the editor down before the text is entered. Nothing has to be read from the editor,
// because each change went to the box as it was made. The editor may be the caller, so it must not
// use itself afterwards.
void TextfieldComponent::endEdit() {
    juce::WeakReference<TextfieldComponent> self(this);
    completion_.reset();
    if (editor_) {
        editor_->removeListener(this);
        editor_.reset();
    }
    PatcherComponent *canvas = box_.getCanvas();
    PatcherComponent *outer = canvas ? canvas->getOutermostCanvas() : nullptr;
    // Cleared only if it still names this box; another box may have begun its edit in the
    // meantime.
    if (outer->currentEditBox.get() == &box_) outer->currentEditBox = nullptr;
    if (textfield_) object_method(textfield_, S("seteditview"), nullptr);
    updateMouseInterception();
    repaint();
    t_jbox *b = box_.getBox();
    // Read out of box_ beforehand, because entering the text may delete the box component and this
    // one; the last call goes through this local.
    object *view = box_.getView();
    // An edit without changes leaves the controller out and calls just the box's entertext method,
    // if it has one.
    if (!textChanged_) {
        if (method m = box_method(b, "entertext")) qor::kernel::fn_cast<void (*)(t_jbox *)>(m)(b);
        return;
    }
    textChanged_ = false;
    // Worked out before the text is entered, while the members it reads and the Alt key are as
    // they were when the edit ended.
    const bool fixwidth = automaticWidth();
    if (editWhenUnlocked_) {
        object *patcher = canvas->patcher;
        if (object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr) {
            atom a;
            atom_setobj(&a, &b->b_ob);
            // The controller is given the view for the length of the entertext call and is
            // released from it afterwards.
            jpatchercontroller_setpatcherview(controller, view);
            jpatchercontroller_entertext(controller, &a, fixwidth ? 1 : 0, nullptr);
            jpatchercontroller_setpatcherview(controller, nullptr);
        }
    } else if (method m = box_method(b, "enter")) {
        // The box's enter method runs between the two view messages, so the view can tell what
        // happens on account of this entry.
        view_call(view, "keymessage_begin", &b->b_ob);
        qor::kernel::fn_cast<void (*)(t_jbox *)>(m)(b);
        view_call(view, "keymessage_end", &b->b_ob);
    }
    view_call(view, "updatefind");
    (void)self;
}

// A locked view never fits the width, whatever the preference or Alt say. Otherwise, with the
// preference off and Alt held the answer is true; with preference and field both on, Alt makes it
// false.
bool TextfieldComponent::automaticWidth() const {
    if (box_.getCanvas()->getLocked()) return false;
    bool on = preferences_getlong("autofixwidth") != 0 && textfield_ && textfield_get_autofixwidth(textfield_);
    // Option held as the edit ends inverts it.
    if (juce::ModifierKeys::currentModifiers.isAltDown()) on = !on;
    return on;
}

// Without an editor a click opens an edit if the text field allows it. During an edit the event is
// handed to the editor in the editor's own coordinates.
void TextfieldComponent::mouseDown(const juce::MouseEvent &e) {
    if (!editor_) {
        if (textfield_ && textfield_get_editonclick(textfield_)) {
            beginEdit(nullptr);
            // Remembered for mouseUp, which has to tell the click that opened the edit from later
            // ones.
            clickStartedEdit_ = true;
        }
        return;
    }
    juce::WeakReference<TextfieldComponent> self(this);
    editor_->mouseDown(e.getEventRelativeTo(editor_.get()));
    if (self && completion_) completion_->notifyMouseDown();
}

void TextfieldComponent::mouseDrag(const juce::MouseEvent &e) {
    if (editor_) editor_->mouseDrag(e.getEventRelativeTo(editor_.get()));
}

void TextfieldComponent::mouseUp(const juce::MouseEvent &e) {
    juce::WeakReference<TextfieldComponent> self(this);
    if (editor_) editor_->mouseUp(e.getEventRelativeTo(editor_.get()));
    if (!self) return;
    // Selects everything again after the opening click, since the mouse handling passed on to the
    // editor can disturb the selection made in beginEdit. A drag does not count as a click and
    // keeps the range it marked.
    if (editor_ && clickStartedEdit_ && textfield_ && textfield_get_selectallonedit(textfield_) &&
        e.mouseWasClicked()) {
        editor_->moveCaretToEnd();
        editor_->setHighlightedRegion({0, editor_->getTotalNumChars()});
    }
    // From the next click on, the caret goes where the user points.
    clickStartedEdit_ = false;
}

void TextfieldComponent::mouseEnter(const juce::MouseEvent &) { box_.showAnnotation(); }
void TextfieldComponent::mouseExit(const juce::MouseEvent &) { box_.clearAnnotation(); }

}  // namespace qor::editor
