// A toolkit component as a drop target: drags started inside the program
// (whose description is the drag object's text form), files dragged in from
// the desktop and text dragged in from other programs all become the one
// drag object, and every stage of the gesture goes to the receiver (a
// patcher, a box, a data view) as a message, with the reference (the view)
// as its second argument:
//   "acceptsdrag" (drag, reference): non-zero accepts, having added actions;
//   "couldacceptdrag" (drag, reference): asked after a refusal, non-zero keeps
//     the component interested (and the hover timer running);
//   "dragenter" (drag, reference, source, x, y);
//   "dragmove" (drag, reference, source, x, y, pointer to a refresh flag): a
//     receiver that sets the flag is asked "acceptsdrag" again at once;
//   "dragexit" (drag, reference, source);
//   "dragdrop" (drag, reference, source, x, y): the receiver runs
//     jdrag_process_drop; "dragfail" (drag, reference) when no action was
//     offered.
// While a drag rests over a target that has no action yet, "dragmove" is
// sent every 500 ms at the pointer.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "qor/qor.h"
#include "qor/qor_drag.h"

namespace qor::desktop {

class DragRecipient : public juce::DragAndDropTarget,
                      public juce::FileDragAndDropTarget,
                      public juce::TextDragAndDropTarget,
                      private juce::Timer {
public:
    explicit DragRecipient(juce::Component *recipient = nullptr) : recipient_(recipient) {}
    ~DragRecipient() override;
    DragRecipient(const DragRecipient &) = delete;
    DragRecipient &operator=(const DragRecipient &) = delete;

    bool isInterestedInDragSource(const SourceDetails &details) override;
    void itemDragEnter(const SourceDetails &details) override;
    void itemDragMove(const SourceDetails &details) override;
    void itemDragExit(const SourceDetails &details) override;
    void itemDropped(const SourceDetails &details) override;

    virtual object *getDragReceiver() = 0;
    virtual object *getDragReference() = 0;

    bool isInterestedInFileDrag(const juce::StringArray &files) override;
    void fileDragEnter(const juce::StringArray &files, int x, int y) override;
    void fileDragMove(const juce::StringArray &files, int x, int y) override;
    void fileDragExit(const juce::StringArray &files) override;
    void filesDropped(const juce::StringArray &files, int x, int y) override;

    bool isInterestedInTextDrag(const juce::String &text) override;
    void textDragEnter(const juce::String &text, int x, int y) override;
    void textDragMove(const juce::String &text, int x, int y) override;
    void textDragExit(const juce::String &text) override;
    void textDropped(const juce::String &text, int x, int y) override;

    void setRecipientComponent(juce::Component *c) { recipient_ = c; }
    // The drag a description names, or null (also without a receiver).
    t_jdrag *getDrag(const juce::String &description);
    // The key of the drag made for a list of files: the MD5 of the paths
    // joined, as hexadecimal text.
    static symbol *fileDragKey(const juce::StringArray &files);

protected:
    void timerCallback() override;

private:
    bool fetch();
    t_jdrag *resolve(const SourceDetails &details);
    t_jdrag *fileDrag(const juce::StringArray &files);
    long ask(const char *selector, t_jdrag *drag);
    void sendMove(t_jdrag *drag, juce::Component *source, int x, int y);
    void shortenNames(t_jdrag *drag);
    juce::Point<int> toScreen(int x, int y) const;
    SourceDetails textDetails(const juce::String &text, int x, int y);

    object *receiver_ = nullptr;
    object *reference_ = nullptr;
    juce::Component *recipient_ = nullptr;
    t_jdrag *hoverDrag_ = nullptr;
    juce::WeakReference<juce::Component> hoverSource_;
};

}  // namespace qor::desktop
