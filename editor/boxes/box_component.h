// The canvas item of one box in one patcher view. It paints the box through
// its object's "paint" in canvas units, then what every box has in common:
// background, border, inlets and outlets, selection outline, presentation
// frame, drag highlight and annotation marker. Background and frame are
// cached in the box layers "#bglayer" and "#framelayer". It follows the
// box's notifications and the view's lock and presentation modes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "desktop/dragdrop/drop_recipient.h"
#include "editor/canvas/selected_component_set.h"
#include "editor/patcherview_toolkit.h"
#include "qor/qor.h"

namespace qor::app {
class MyBubbleMessageComponent;
}

namespace qor::editor {

class PatcherComponent;
class BoxComponentMouseListener;
class TextfieldComponent;
class AutoCompletionComponent;
class PendingOutletCallsComponent;
class ParamConnectionComponent;
class MyComponentMovementWatcher;

class BoxComponent : public SelectableComponent,
                     public juce::TooltipClient,
                     public qor::desktop::DragRecipient,
                     public TooltipHooks {
public:
    static constexpr const char *PROP_BOXCOMPONENT = "BoxComponent";
    // How far the component reaches beyond the box's rectangle on each side,
    // in canvas units: room for inlets, outlets, outlines and rings.
    static constexpr double kMargin = 7.0;
    static constexpr double getMargin() { return kMargin; }

    BoxComponent(PatcherComponent *canvas, t_jbox *box);
    ~BoxComponent() override;

    PatcherComponent *getCanvas() const { return canvas_; }
    object *getView() const;
    t_jbox *getBox() const { return box_; }
    object *getObject() const override { return &box_->b_ob; }
    symbol *getType() const override { return gensym("box"); }
    bool isBox() const override { return true; }
    bool canSelect() const override;
    void selectionStatusChanged(bool selected) override;

    // The box's rectangle for the view, grown by the margin.
    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override;

    // --- Painting ------------------------------------------------------------------------------------
    using ZoomableComponent::paint;
    using ZoomableComponent::paintOverChildren;
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
    void paintOverChildren(juce::Graphics &g, const juce::AffineTransform &t) override;
    // Border, inlets, outlets and presentation frame, in a context whose
    // origin is the box's top-left corner.
    virtual void paintFrame(t_jgraphics *g, const t_jboxdrawparams &params);
    virtual bool doesDisplayPatcherView() const { return false; }

    // --- Drops -----------------------------------------------------------------------------------------
    // Drops go to the box, with the view as the reference; this component
    // is the recipient.
    void itemDropped(const SourceDetails &details) override;
    object *getDragReceiver() override { return &box_->b_ob; }
    object *getDragReference() override { return getView(); }
    virtual void forgetContainedComponent() {}

    // --- Layers --------------------------------------------------------------------------------------
    // The layer of the name, made when missing and create is set; null when none.
    object *getLayer(symbol *name, bool create);
    long removeLayer(symbol *name);
    long invalidateLayer(symbol *name);
    void invalidateAllLayers();
    // Invalidates "#framelayer" and "#bglayer" of the box in this view.
    void invalidateFrame();
    // Repaints the component less (inset + margin) × zoom on every side.
    void repaintCanvasInset(double inset);
    void setBufferedToImage(bool buffered);
    bool getBufferedToImageRequest() const { return bufferedToImage_; }
    // While one lives, boxes keep their pictures when a page they lie on is
    // put away (hidden, not taken out): the boxes stay visible inside it, so
    // whatever they repaint meanwhile still reaches their pictures, and the
    // page shows again without drawing every box anew. Main thread only.
    class KeepPictures {
    public:
        KeepPictures();
        ~KeepPictures();
        KeepPictures(const KeepPictures &) = delete;
        KeepPictures &operator=(const KeepPictures &) = delete;
    };
    // The highlighted inlet (outlet false) or outlet; -1 clears.
    void setHilitedInletOutlet(int index, bool outlet);
    int getHilitedInlet() const { return hilitedInlet_; }
    int getHilitedOutlet() const { return hilitedOutlet_; }
    void setHoverHighlight(bool on);
    void setInspectorButtonShown(bool on);
    // The progress overlay over a value in 0..1 the caller keeps alive.
    void startProgress(double &progress);
    void stopProgress();
    juce::ProgressBar *getProgressBar() const { return progressBar_.get(); }

    void resized() override;
    void moved() override;
    void lookAndFeelChanged() override;

    // --- Notifications and view modes --------------------------------------------------------------
    void notify_rect() { updateComponentBounds(); }
    void notify_presentation_rect();
    // The text's settings changed: an edit in progress takes them up, the
    // box paints its text again.
    void notify_textchanged();
    void notify_textcolor() { refreshText(); }
    void notify_readonly() { refreshText(); }
    void notify_wordwrap() { refreshText(); }
    void notify_useellipsis() { refreshText(); }
    void notify_autoscroll() { refreshText(); }
    void notify_wantsreturn() { refreshText(); }
    void notify_wantstab() { refreshText(); }
    void notify_textmargins();
    void notify_editonclick();
    void notify_canhilite(bool locked);
    virtual void notify_locked(bool locked);
    void notify_presentation();
    // The badge beside the first outlet with outlet calls held back: made,
    // repainted, or deleted when none has any.
    void notify_pendingoutletcalls();
    juce::Component *getPendingOutletCallsBadge() const;
    void deletePendingOutletCallsBadge();
    // The preview of the box's parameter connection (from the patcher's
    // "knobwire"), shown or deleted.
    void visualizeParamConnect(bool show);
    juce::Component *getParamConnection() const;

    // A component the object places inside the box; with followsZoom it is
    // scaled with the view.
    void setContainedComponent(juce::Component *component, bool followsZoom);
    juce::Component *getContainedComponent() const { return contained_.get(); }
    // Tells the object of the box's moves on the screen and of its showing;
    // null when the object asks for neither.
    MyComponentMovementWatcher *getMovementWatcher() const { return movementWatcher_.get(); }

    void focusGained(FocusChangeType) override {}
    void focusOfChildComponentChanged(FocusChangeType cause) override;
    void handleFocusGained(FocusChangeType cause);
    void handleFocusLost();
    bool getFocusSent() const { return focusSent_; }

    // The annotation or the description in the window's clue bar.
    void showAnnotation();
    void clearAnnotation();
    bool getAnnotationShown() const { return annotationShown_; }
    // The clue headline for a box's annotation, and its clue kind: the
    // object's annotation name, else the box's description without a
    // scripting name, else the class name and the scripting name.
    static std::string annotationHeadline(t_jbox *box, long *kind);

    // Tooltips: this component when the box has a hint, else the hint object
    // the canvas finds under the pointer, else none.
    juce::TooltipClient *getTooltipClientUnderMouse();
    juce::String getTooltip() override;
    int getDelayBeforeTipAppears() override;
    void updateTooltipBounds(const juce::String &tip, juce::Point<int> pointer, juce::Rectangle<int> parentArea,
                             juce::Rectangle<int> &out) override;
    // Where a tip of the size goes under this component within the area.
    juce::Rectangle<int> placeTip(juce::Rectangle<int> tip, juce::Rectangle<int> parentArea) const;

    // The text a box shows.
    static std::string boxText(t_jbox *box);

private:
    // A drawing context over g in canvas units with the origin at the box's
    // top-left corner, current in the view; w and h: the box's size.
    t_jgraphics *beginContext(juce::Graphics &g, const juce::AffineTransform &t, double &w, double &h);
    void endContext(t_jgraphics *context);
    void boxSize(double &w, double &h) const;
    void paintSelection(t_jgraphics *g, double w, double h, double corner);
    // The clip of g in canvas units from the box's top-left corner.
    juce::Rectangle<double> areaBeingPainted(const juce::Graphics &g, const juce::AffineTransform &t) const;
    // Whether the inlet is cold, as its assistance tells.
    bool inletIsCold(long index);
    void paintText(t_jgraphics *g, double w, double h);
    void applyBuffering();
    void refreshText();
    bool autoLock() const;

    PatcherComponent *canvas_;
    t_jbox *box_;
    juce::WeakReference<juce::Component> contained_;
    bool containedFollowsZoom_ = true;
    bool containedInterceptsClicks_ = false, containedInterceptsChildClicks_ = false;
    bool focusSent_ = false;
    bool bufferedToImage_ = false;
    bool annotationShown_ = false;
    int hilitedInlet_ = -1, hilitedOutlet_ = -1;
    bool hoverHighlight_ = false;
    bool inspectorButtonShown_ = false;
    std::unordered_map<symbol *, object *> layers_;
    t_jrgba cachedFillColour_{};
    float cachedFillRadius_ = 0;
    float cachedFrameRadius_ = 0, cachedFrameThickness_ = 0;
    t_jrgba cachedBorderColour_{};
    std::unique_ptr<juce::ProgressBar> progressBar_;
    std::unique_ptr<PendingOutletCallsComponent> pendingOutletCallsBadge_;
    std::unique_ptr<ParamConnectionComponent> paramConnection_;
    std::unique_ptr<MyComponentMovementWatcher> movementWatcher_;
    // While the frame is drawn straight into the component: the area being
    // painted (canvas units from the box's corner); unset, all of it.
    std::optional<juce::Rectangle<double>> paintArea_;
    struct inlets_key {
        object *o = nullptr;
        qorclass *c = nullptr;
        void *first = nullptr;
        bool operator!=(const inlets_key &k) const { return o != k.o || c != k.c || first != k.first; }
    };
    std::vector<char> inletsCold_;
    inlets_key inletsColdOf_;
    t_jpath *selectionPath_ = nullptr;
    double selectionPathInset_ = 0, selectionPathCornerSize_ = 0, selectionPathWidth_ = 0, selectionPathHeight_ = 0;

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
    void focusLost(FocusChangeType cause) override;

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
    // The bubble with the object's value, while the pointer is over a locked box.
    void showValuePopup();
    void hideValuePopup();
    bool getHoverHighlight() const { return hoverHighlight_; }
    object *getValuePopup() const { return valuePopup.get(); }
    qor::app::MyBubbleMessageComponent *getValuePopupBubble() const;
    // The keys that went down on some box and are not up yet.
    static std::vector<juce::KeyPress> s_current_box_keys_down;

private:
    PatcherComponent *mouseCanvas() const;
    // A press in an unlocked view on a contained component that takes
    // clicks: the child under the pointer gets it and the rest of the
    // interaction; whether it did (and the object gets no "mousedown").
    bool pressContainedComponent(const juce::MouseEvent &e, bool unlockedInteraction);
    // The end of unlocked interaction through a child: the contained
    // component takes no clicks again, the view and the canvas hear it.
    void endUnlockedInteraction();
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
    juce::Component::SafePointer<juce::Component> valuePopupBubble;
    std::unique_ptr<object, ObjectFree> valuePopup;
    BoxComponentMouseListener *makeMouseListener();
    std::unique_ptr<BoxComponentMouseListener, ListenerDelete> mouseListener{makeMouseListener()};
    MouseTeardown mouseTeardown{*this};
    // --- end of mouse, wheel, keys and the value popup -----------------------------------------------

public:
    // --- In-box text editing (box_component_editing.cpp) ---------------------------------------------
    // The box's text is edited in place by the text field component, made
    // when the first edit begins. Each call may see the box rebuilt (and
    // this component deleted) by what the edit does.
    bool canEdit() const;
    // Begins editing, typing the initial key (unless Return); canEdit's answer.
    bool beginEdit(const juce::KeyPress *initialKey);
    // A press in a locked view on the text of a box whose text is edited on
    // a click, before any edit made the text field component that takes
    // such presses: made now, it takes this one (true).
    bool pressTextEditedOnClick(const juce::MouseEvent &e);
    void endEdit();
    bool isEditingText() const;
    void editorKeyPressed(const juce::KeyPress &key);
    void insertText(const juce::String &text);
    // A negative length reaches the end of the text.
    void setTextHighlightedRegion(int start, int length);
    void setTextCaretPosition(int position);
    void showAutocompletion();
    AutoCompletionComponent *getAutocompletion() const;
    bool canCutOrCopyTextEditing() const;
    void textfieldComponentNotifyTextChanged(const char *text);
    void textfieldComponentMouseDownOnCharacter(int index, juce::juce_wchar character, const juce::String &word);
    void menu_cut();
    void menu_copy();
    void menu_paste();
    void menu_clear();
    TextfieldComponent *getTextfieldComponent() const { return textfieldComponent_.get(); }

private:
    void makeTextfieldComponent();
    struct TextfieldDelete {
        void operator()(TextfieldComponent *t) const;
    };
    // Declared last: gone before everything else of the component.
    std::unique_ptr<TextfieldComponent, TextfieldDelete> textfieldComponent_;
    // --- end of in-box text editing ------------------------------------------------------------------
};

}  // namespace qor::editor
