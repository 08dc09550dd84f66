// The component of one box on a canvas: until the box classes draw their own
// looks, every box shows as a plain box with its text and its inlets and
// outlets.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

#include "editor/canvas/selected_component_set.h"
#include "qor/qor.h"

namespace qor::app {
class MyBubbleMessageComponent;
}

namespace qor::editor {

class PatcherComponent;
class BoxComponentMouseListener;

class BoxComponent final : public SelectableComponent {
public:
    BoxComponent(ZoomController &controller, object *view, t_jbox *box);
    object *getView() const { return view_; }

    t_jbox *getBox() const { return box_; }
    object *getObject() const override { return &box_->b_ob; }
    symbol *getType() const override { return gensym("box"); }
    bool isBox() const override { return true; }
    // How far the component reaches beyond the box's rectangle on each side,
    // in canvas units: the plain box draws inside its rectangle.
    static constexpr double getMargin() { return 0.0; }
    // The box's presentation rectangle in a presentation view, else its patching one.
    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override;
    void paint(juce::Graphics &g) override;

    // What follows a change of the box: its place, its presentation state,
    // its looks. Until the box classes draw themselves, a change of looks
    // repaints the plain box.
    void notify_rect() { updateComponentBounds(); }
    void notify_presentation();
    void notify_presentation_rect() { updateComponentBounds(); }
    void notify_canhilite(bool locked) { canhilite_ = locked; }
    void notify_textchanged() { repaint(); }
    void notify_textcolor() { repaint(); }
    void notify_textmargins() { repaint(); }
    void notify_readonly() {}
    void notify_wordwrap() { repaint(); }
    void notify_useellipsis() { repaint(); }
    void notify_autoscroll() {}
    void notify_wantsreturn() {}
    void notify_wantstab() {}
    void notify_editonclick() {}
    void notify_pendingoutletcalls() { repaint(); }
    void invalidateFrame() { repaint(); }
    void repaintCanvasInset(double inset);
    void showAnnotation() {}
    void clearAnnotation() {}
    void endEdit() {}

    // The text a plain box shows.
    static std::string boxText(t_jbox *box);

private:
    void paintPlain(juce::Graphics &g);
    object *view_;
    t_jbox *box_;
    bool canhilite_ = false;

public:
    // --- Mouse, wheel, keys and the value popup (box_component_mouse.cpp) ---------------------------
    // Events become the object's messages when the canvas lets them through;
    // any handler may see the box deleted by its object and then stops.
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;
    void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) override;
    void mouseExit(const juce::MouseEvent &e) override;
    bool hitTest(int x, int y) override;
    bool keyPressed(const juce::KeyPress &key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void focusGained(FocusChangeType) override {}
    void focusLost(FocusChangeType cause) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;

    // Sends a mouse message (after the source filter); the method's answer.
    long sendMouseMessage(const juce::MouseEvent &e, symbol *selector);
    void sendMouseWheelMessage(const juce::MouseEvent &e, double dx, double dy);
    // The position in canvas units from the box's top-left corner in the view,
    // the modifier bits and, when asked, the multitouch record.
    void getMouseEventDetails(const juce::MouseEvent &e, object *view, t_pt *position, long *modifiers,
                              t_mouseevent *ext) const;
    void beginMouseDown(const juce::MouseEvent &e);
    void endMouseDown(const juce::MouseEvent &e);
    // Lets the object's "keyfilter" change a key before the text editor
    // handles it; whether the editor should.
    bool keyPressedFilter(juce::KeyPress &key);
    bool boxWantsDoubleClick() const;
    bool help(bool) { return false; }
    void handleFocusGained(FocusChangeType cause);
    void handleFocusLost();
    // The bubble with the object's value, while the pointer is over a locked box.
    void showValuePopup();
    void hideValuePopup();
    bool getHoverHighlight() const { return hoverHighlight; }
    object *getValuePopup() const { return valuePopup.get(); }
    qor::app::MyBubbleMessageComponent *getValuePopupBubble() const;
    // The keys that went down on some box and are not up yet.
    static std::vector<juce::KeyPress> s_current_box_keys_down;

private:
    PatcherComponent *mouseCanvas() const;
    bool isPressedSource(const juce::MouseEvent &e) const;
    struct ObjectFree {
        void operator()(object *o) const { object_free(o); }
    };
    struct ListenerDelete {
        void operator()(BoxComponentMouseListener *l) const;
    };
    // Ends what the component leaves open when it goes: its gesture, the
    // value bubble. Declared last, so gone first.
    struct MouseTeardown {
        BoxComponent &owner;
        ~MouseTeardown();
    };
    std::vector<std::pair<int, int>> pressedSources;
    bool gestureOpen = false;
    juce::Point<int> lastDragPosition;
    juce::Component::SafePointer<juce::Component> useComponent;
    juce::MouseCursor savedCursor;
    bool hoverHighlight = false;
    bool focusSent = false;
    juce::Component::SafePointer<juce::Component> valuePopupBubble;
    std::unique_ptr<object, ObjectFree> valuePopup;
    BoxComponentMouseListener *makeMouseListener();
    std::unique_ptr<BoxComponentMouseListener, ListenerDelete> mouseListener{makeMouseListener()};
    MouseTeardown mouseTeardown{*this};
    // --- end of mouse, wheel, keys and the value popup -----------------------------------------------
};

}  // namespace qor::editor
