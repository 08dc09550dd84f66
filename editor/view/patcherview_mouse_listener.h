// An object that follows the mouse over a view's canvas: each toolkit mouse
// event reaches it as a direct message with the view, the canvas point and
// the program's modifier bits.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "qor/qor_types.h"

namespace qor::editor {

struct patcherview;

class PatcherviewMouseListener final : public juce::MouseListener {
public:
    PatcherviewMouseListener(patcherview *view, object *target);
    ~PatcherviewMouseListener() override;

    object *getTarget() const { return target_; }

    void mouseMove(const juce::MouseEvent &e) override { send("mousemove", e); }
    void mouseEnter(const juce::MouseEvent &e) override { send("mouseenter", e); }
    void mouseExit(const juce::MouseEvent &e) override { send("mouseleave", e); }
    void mouseDown(const juce::MouseEvent &e) override { send("mousedown", e); }
    void mouseDrag(const juce::MouseEvent &e) override { send("mousedrag", e); }
    void mouseUp(const juce::MouseEvent &e) override { send("mouseup", e); }
    void mouseDoubleClick(const juce::MouseEvent &e) override { send("mousedoubleclick", e); }
    void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) override;

private:
    void send(const char *selector, const juce::MouseEvent &e);
    patcherview *view_;
    object *target_;
};

}  // namespace qor::editor

extern "C" {
// -1 for a null view, object or canvas; otherwise the object follows the mouse
// over the canvas; 0.
long patcherview_addmouselistener(object *view, object *target);
// -1 for a null view or object, a view without listeners or an object that
// does not listen; otherwise its listener goes; 0.
long patcherview_removemouselistener(object *view, object *target);
}
