// The find bar at the top of a text window and of a patcher window: a search
// field, the buttons Select All (optional), Prev, Next and Done, and two
// clickable result labels. It searches nothing itself: it tells its find
// master of every user action by message, and the master reads the text and
// flags back and writes the result texts.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/text/close_button.h"
#include "editor/text/search_field.h"
#include "editor/text/underlined_button.h"
#include "qor/qor.h"

namespace qor::editor {

class FindComponent;

// A result text of the find bar; a press on it is reported to the master.
class FindComponentLabel : public juce::Label {
public:
    FindComponentLabel(FindComponent &owner, const juce::String &name);
    // Keeps the width (at least 1), takes the height, then becomes as wide
    // as the text plus the height plus 6.
    void changeWidthToFitText(int height);
    void mouseDown(const juce::MouseEvent &) override;

private:
    FindComponent &owner_;
};

class FindComponent : public juce::Component,
                      public juce::TextEditor::Listener,
                      public juce::Button::Listener,
                      public ClearableTextEditorListener,
                      private juce::FocusChangeListener {
public:
    explicit FindComponent(bool selectAllVisible);
    ~FindComponent() override;

    // The object told of the user's actions; null stops the notifications.
    // The bar does not own it and only holds it weakly: once it is freed the
    // bar tells nobody.
    void setFindMaster(object *master);
    object *getFindMaster() const;
    void setSelectAllVisible(bool);
    // true: selects the whole search text and gives the field the focus.
    void activateFind(bool);
    juce::String getFindText();
    void setFindText(const juce::String &);
    unsigned long getFindFlags() const { return findFlags_; }
    void setFindFlags(unsigned long flags) { findFlags_ = flags; }
    void setFindResult1Text(const juce::String &);
    void setFindResult2Text(const juce::String &);
    // Next, Prev and Select All; Done and the field stay enabled.
    void setFindEnablement(bool);

    ClearableTextEditor &getSearchField() { return searchField_; }
    UnderlinedButton &getSelectAllButton() { return selectAllButton_; }
    UnderlinedButton &getPrevButton() { return prevButton_; }
    UnderlinedButton &getNextButton() { return nextButton_; }
    CloseButton &getDoneButton() { return doneButton_; }
    FindComponentLabel &getResults1Label() { return results1Label_; }
    FindComponentLabel &getResults2Label() { return results2Label_; }

    void resized() override;
    void paint(juce::Graphics &) override;
    void focusOfChildComponentChanged(FocusChangeType) override;

    void textEditorTextChanged(juce::TextEditor &) override;
    void textEditorReturnKeyPressed(juce::TextEditor &) override;
    void textEditorEscapeKeyPressed(juce::TextEditor &) override;
    void buttonClicked(juce::Button *) override;

private:
    friend class FindComponentLabel;
    void labelPressed(FindComponentLabel &);
    void globalFocusChanged(juce::Component *now) override;
    void stopGuardingFocus();
    static juce::Time lastPress();
    // Sends the master the message; the bar may be gone when it returns.
    void tellMaster(const char *message);

    object *findMaster_ = nullptr;  // a weak pointer to the master, or null
    ClearableTextEditor searchField_;
    UnderlinedButton selectAllButton_;
    UnderlinedButton prevButton_;
    UnderlinedButton nextButton_;
    CloseButton doneButton_;
    FindComponentLabel results1Label_;
    FindComponentLabel results2Label_;
    unsigned long findFlags_ = 0xffff;
    bool selectAllVisible_;
    // Since activation, until the next focus change: see activateFind.
    bool guardingFocus_ = false;
    juce::Time activatedAt_, lastPressAtActivation_;

    JUCE_DECLARE_NON_COPYABLE(FindComponent)
};

}  // namespace qor::editor
