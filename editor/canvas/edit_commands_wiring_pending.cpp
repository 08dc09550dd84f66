// replaced at merge
// What the edit commands call that other work of this round builds: the
// in-box editor's side of text editing and the extraction of a box from a
// chain of cords. Until they are here, text editing acts on a text editor
// the box holds (none is made here), and no box can be extracted.
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"

namespace qor::editor {

namespace {

juce::TextEditor *editor_in(juce::Component *c) {
    if (auto *e = dynamic_cast<juce::TextEditor *>(c)) return e;
    for (juce::Component *child : c->getChildren())
        if (auto *e = editor_in(child)) return e;
    return nullptr;
}

}  // namespace

// A box with a text field is editable.
bool BoxComponent::beginEdit(const juce::KeyPress *) { return jbox_get_textfield(getBox()) != nullptr; }

void BoxComponent::insertText(const char *text) {
    if (auto *e = editor_in(this)) {
        e->clear();
        e->insertTextAtCaret(juce::String::fromUTF8(text ? text : ""));
    }
}

bool BoxComponent::canCutOrCopyTextEditing() {
    auto *e = editor_in(this);
    return e && !e->getHighlightedRegion().isEmpty();
}

void BoxComponent::menu_cut() {
    if (auto *e = editor_in(this)) e->cutToClipboard();
}
void BoxComponent::menu_copy() {
    if (auto *e = editor_in(this)) e->copyToClipboard();
}
void BoxComponent::menu_paste() {
    if (auto *e = editor_in(this)) e->pasteFromClipboard();
}
void BoxComponent::menu_clear() {
    if (auto *e = editor_in(this)) e->deleteForwards(false);
}

}  // namespace qor::editor
