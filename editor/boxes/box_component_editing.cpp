// A box component's side of in-box text editing: when its text may be
// edited, starting and ending the edit through its text field component,
// what the editor reports back (the text as typed, clicks on characters) and
// the clipboard commands while the text is edited.
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/boxes/box_component.h"
#include "editor/boxes/completion_popup.h"
#include "editor/boxes/textfield_component.h"
#include "editor/canvas/patcher_component.h"
#include "kernel/model/object_model.h"

namespace qor::editor {

namespace {
symbol *S(const char *s) { return gensym(s); }
}  // namespace

// Lets the field detach from its box before it is destroyed, so the detaching runs while both
// still exist. A null pointer is accepted and does nothing.
void BoxComponent::TextfieldDelete::operator()(TextfieldComponent *t) const {
    if (!t) return;
    t->detachFromBox();
    delete t;
}

// The tests run from general to special. No text field, or a patcher shown inside the box, rules
// editing out; a locked canvas then allows it outright. On an unlocked canvas either the field's
// own "editwhenunlocked" or the canvas's auto-lock decides, the latter just for an unselected box.
bool BoxComponent::canEdit() const {
    object *tf = jbox_get_textfield(box_);
    if (!tf || doesDisplayPatcherView()) return false;
    if (canvas_->getLocked()) return true;
    if (object_attr_getlong(tf, S("editwhenunlocked"))) return true;
    return !isSelected() && canvas_->getAutoLockUnselected(const_cast<BoxComponent *>(this));
}

bool BoxComponent::isEditingText() const { return textfieldComponent_ && textfieldComponent_->isEditing(); }

// False means that no edit was started. True is returned even when the box was deleted while the
// edit began, so a caller must check that the box exists before using it again.
bool BoxComponent::beginEdit(const juce::KeyPress *initialKey) {
    if (!canEdit()) return false;
    setMouseClickGrabsKeyboardFocus(false);
    setWantsKeyboardFocus(false);
    toFront(false);
    makeTextfieldComponent();
    object *tf = jbox_get_textfield(box_);
    // Set before the edit starts, so the field already knows the setting when its own beginEdit
    // runs.
    textfieldComponent_->setEditWhenUnlocked(tf && object_attr_getlong(tf, S("editwhenunlocked")) != 0);
    juce::Component::SafePointer<BoxComponent> self(this);
    textfieldComponent_->beginEdit(initialKey);
    if (!self) return true;
    repaint();
    juce::Desktop::getInstance().getMainMouseSource().hideCursor();
    return true;
}

void BoxComponent::makeTextfieldComponent() {
    // An existing field is kept, so this can be called before any step that needs one.
    if (textfieldComponent_) return;
    textfieldComponent_.reset(new TextfieldComponent(*this));
    addAndMakeVisible(textfieldComponent_.get());
    textfieldComponent_->updateComponentBounds();
}

// True means that the press went to the text field, and mouseDown then stops without sending the
// object anything. With a field already present, this declines and the press takes the usual
// route.
bool BoxComponent::pressTextEditedOnClick(const juce::MouseEvent &e) {
    if (textfieldComponent_ || doesDisplayPatcherView() || !canvas_->getLocked()) return false;
    object *tf = jbox_get_textfield(box_);
    if (!tf || !textfield_get_editonclick(tf)) return false;
    makeTextfieldComponent();
    // The event arrives in another component's coordinates and is moved into the field's. With the
    // field at (10, 4) in the box, a press at (30, 12) on the box becomes (20, 8).
    const juce::MouseEvent there = e.getEventRelativeTo(textfieldComponent_.get());
    if (!textfieldComponent_->getLocalBounds().contains(there.getPosition())) return false;
    textfieldComponent_->mouseDown(there);
    return true;
}

void BoxComponent::endEdit() {
    if (!textfieldComponent_ || doesDisplayPatcherView()) return;
    notify_canhilite(canvas_->getLocked());
    juce::Component::SafePointer<BoxComponent> self(this);
    // Canvas and box are copied to locals before the field ends its edit, a call that can delete
    // this component. The repaint and the z-order notice follow only if it survived.
    PatcherComponent *canvas = canvas_;
    t_jbox *box = box_;
    textfieldComponent_->endEdit();
    if (!self) return;
    repaint();
    canvas->boxnotify_zorder(&box->b_ob);
}

void BoxComponent::editorKeyPressed(const juce::KeyPress &key) {
    if (textfieldComponent_ && !doesDisplayPatcherView()) textfieldComponent_->editorKeyPressed(key);
}

// The order matters: the box takes the text first, then the component takes the box's bounds, and
// the field is fitted into those last. An annotation on show is shown again for the new bounds.
void BoxComponent::textfieldComponentNotifyTextChanged(const char *text) {
    juce::Component::SafePointer<BoxComponent> self(this);
    if (method m = zgetfn(&box_->b_ob, S("settext")))
        qor::kernel::fn_cast<void (*)(object *, const char *)>(m)(&box_->b_ob, text);
    if (!self) return;
    updateComponentBounds();
    if (textfieldComponent_) textfieldComponent_->updateComponentBounds();
    if (annotationShown_) showAnnotation();
}

void BoxComponent::textfieldComponentMouseDownOnCharacter(int index, juce::juce_wchar character,
                                                          const juce::String &word) {
    // The click goes to the object the box holds, and an object without the method costs no atoms
    // or symbol. The second atom is the character's code: a click on "A" sends 65.
    object *o = jbox_get_object(&box_->b_ob);
    if (!o || !zgetfn(o, S("mousedownonchar"))) return;
    atom a[3];
    atom_setlong(a, index);
    atom_setlong(a + 1, static_cast<t_atom_long>(character));
    atom_setsym(a + 2, gensym(word.toRawUTF8()));
    juce::Component::SafePointer<BoxComponent> self(this);
    object_method_typed(o, S("mousedownonchar"), 3, a, nullptr);
    // The object has run by now, so both the box and its field are checked before the editor gets
    // its own mouse down.
    if (self && textfieldComponent_) textfieldComponent_->editorMouseDown();
}

// Replaces the whole text, not just the selection, and leaves the caret behind the last character.
// Without an open editor nothing happens.
void BoxComponent::insertText(const juce::String &text) {
    TextfieldTextEditor *e = textfieldComponent_ ? textfieldComponent_->getEditor() : nullptr;
    if (!e) return;
    // Inserting can set off callbacks that remove the editor, so the last caret move depends on
    // this reference.
    juce::WeakReference<TextfieldTextEditor> alive(e);
    e->clear();
    e->setCaretPosition(0);
    e->insertTextAtCaret(text);
    if (alive) e->setCaretPosition(text.length());
}

void BoxComponent::setTextHighlightedRegion(int start, int length) {
    TextfieldTextEditor *e = textfieldComponent_ ? textfieldComponent_->getEditor() : nullptr;
    if (!e) return;
    // A negative length selects to the end of the text: start 5 and length -1 in 12 characters
    // give 5 to 12, while start 3 and length 4 give 3 to 7. The maximum below keeps the range from
    // running backwards, so start 20 in the same text gives an empty range at 20.
    const int end = length < 0 ? e->getTotalNumChars() : start + length;
    e->setHighlightedRegion({start, std::max(start, end)});
}

void BoxComponent::setTextCaretPosition(int position) {
    if (TextfieldTextEditor *e = textfieldComponent_ ? textfieldComponent_->getEditor() : nullptr)
        e->setCaretPosition(position);
}

void BoxComponent::showAutocompletion() {
    if (!textfieldComponent_ || doesDisplayPatcherView() || canvas_->getLocked()) return;
    // The completion has to be made before it can be shown.
    textfieldComponent_->makeCompletion();
    textfieldComponent_->showAutocompletion();
}

AutoCompletionComponent *BoxComponent::getAutocompletion() const {
    return textfieldComponent_ ? textfieldComponent_->getCompletion() : nullptr;
}

bool BoxComponent::canCutOrCopyTextEditing() const { return textfieldComponent_ && textfieldComponent_->canCutOrCopy(); }

void BoxComponent::menu_cut() {
    if (TextfieldTextEditor *e = textfieldComponent_ ? textfieldComponent_->getEditor() : nullptr) {
        // The cut changes the text and may take the editor with it, so the check for changes runs
        // only if it is still there.
        juce::WeakReference<TextfieldTextEditor> alive(e);
        e->copyToClipboard();
        e->cutToClipboard();
        if (alive) e->checkForChanges();
    }
}

void BoxComponent::menu_copy() {
    if (TextfieldTextEditor *e = textfieldComponent_ ? textfieldComponent_->getEditor() : nullptr) e->copyToClipboard();
}

void BoxComponent::menu_paste() {
    if (TextfieldTextEditor *e = textfieldComponent_ ? textfieldComponent_->getEditor() : nullptr) e->pasteFromClipboard();
}

void BoxComponent::menu_clear() {
    // Clearing goes in as a press of the delete key, so it takes the editor's own key handling.
    if (TextfieldTextEditor *e = textfieldComponent_ ? textfieldComponent_->getEditor() : nullptr)
        e->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey));
}

}  // namespace qor::editor
