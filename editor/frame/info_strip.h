// Two small parts of a patcher window's frame. The info strip shows a
// one-line title and text about what is under the mouse (an inlet's
// assistance, a hint), filling the clue bar when it shows, otherwise as a
// pill in the top toolbar between the "edit" and "transport" items; a click
// on its title opens the object menu of the class it names. The save-by-name
// overlay is a field that opens by a toolbar button to name what is about to
// be saved, then tells how it went and fades away; its owner object gives
// the texts and hears the outcome.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "editor/text/search_field.h"
#include "qor/qor.h"

namespace qor::editor::frame {

class PatcherFrameComponent;

class PatcherFrameInfoComponent : public juce::Component, public juce::ComponentListener, public juce::Timer {
public:
    explicit PatcherFrameInfoComponent(PatcherFrameComponent &frame);
    ~PatcherFrameInfoComponent() override;

    // Shows a title and text of a kind (5 hot inlet, 6 cold inlet, 7 outlet,
    // 2 and 8 slow to hide) for the inlet or outlet index.
    void activate(long type, long index, const juce::String &title, const juce::String &text);
    // Empties or hides the strip after the kind's delay, or at once.
    void clear(long type, bool atOnce);
    void layout();
    // The object menu of the class the title names.
    void showMenu();
    // Moves the strip into a component: the clue bar (toolbar mode false)
    // or the frame (true).
    void setParent(juce::Component *parent, bool toolbarMode);

    const juce::String &getTitle() const { return title_; }
    const juce::String &getText() const { return text_; }
    juce::Component *getStripParent() const { return parent_; }
    bool isToolbarMode() const { return toolbarMode_; }
    bool isOverTitle() const { return overTitle_; }
    bool isMenuShowing() const { return menuShowing_; }
    int getTitleWidth() const { return titleWidth_; }
    int getTextWidth() const { return textWidth_; }
    // The delay before the strip hides after a clear of this kind.
    static int hideDelayMs(long type);

    void mouseMove(const juce::MouseEvent &) override;
    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    void mouseDown(const juce::MouseEvent &) override;
    void paint(juce::Graphics &) override;
    void timerCallback() override;
    void componentMovedOrResized(juce::Component &, bool, bool) override { layout(); }

private:
    void assign(const juce::String &title, const juce::String &text);
    void objectPopup(symbol *classNamespace, const juce::String &className);
    bool clueBarShown() const;
    void updateOverTitle(const juce::MouseEvent &);

    PatcherFrameComponent &frame_;
    juce::Component *parent_ = nullptr;
    juce::String title_, text_;
    int titleWidth_ = 0, textWidth_ = 0;
    bool menuShowing_ = false, toolbarMode_ = true, overTitle_ = false, moreAssistance_ = false;
    long type_ = 0, index_ = 0;
};

// The "View in Browser" link of the overlay: a link look that only tells
// its listeners.
class SaveByNameLinkButton : public juce::HyperlinkButton {
public:
    SaveByNameLinkButton() : juce::HyperlinkButton(juce::String(), juce::URL()) {}
    void clicked() override {}
};

class SaveByNameComponent : public juce::Component,
                            public juce::TextEditor::Listener,
                            public juce::Button::Listener,
                            public juce::Timer,
                            public juce::ComponentListener {
public:
    explicit SaveByNameComponent(PatcherFrameComponent &frame);
    ~SaveByNameComponent() override;

    void setOwner(object *owner);
    object *getOwner() const { return owner_; }
    // Opens the field by its toolbar button, or closes it after a save, a
    // cancel or a focus loss.
    void activate(bool open);
    void layout();
    juce::String textForPhase() const;

    ClearableTextEditor &getField() { return *field_; }
    SaveByNameLinkButton &getLink() { return *link_; }
    bool isFinished() const { return finished_; }
    bool isCancelled() const { return cancelled_; }
    bool isExpired() const { return expired_; }
    bool isFadingOut() const { return fading_; }
    long getCount() const { return count_; }

    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    void paint(juce::Graphics &) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked(juce::Button *) override;
    void textEditorEscapeKeyPressed(juce::TextEditor &) override;
    void textEditorFocusLost(juce::TextEditor &) override;
    void textEditorReturnKeyPressed(juce::TextEditor &) override;
    void textEditorTextChanged(juce::TextEditor &) override {}
    void componentMovedOrResized(juce::Component &, bool, bool) override { layout(); }

    // The fade at the end, in milliseconds.
    static constexpr int fadeMs = 400;

private:
    void fadeOut();
    void listenToFrame(bool on);

    PatcherFrameComponent &frame_;
    std::unique_ptr<ClearableTextEditor> field_;
    std::unique_ptr<SaveByNameLinkButton> link_;
    object *owner_ = nullptr;
    long count_ = 1;
    int textX_ = 18;
    bool finished_ = false, returnPressed_ = false, cancelled_ = false, expired_ = false, mouseOver_ = false,
         fading_ = false, listening_ = false;
};

}  // namespace qor::editor::frame
