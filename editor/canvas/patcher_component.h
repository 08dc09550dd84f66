// The canvas of one patcher view: a viewport over the content component,
// whose six layers hold the box components, the cord components and the
// editing overlays. Box and cord geometry is in canvas units, mapped to
// content pixels by the zoom controller.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "app/widgets/widget_services.h"
#include "editor/canvas/selected_component_set.h"
#include "editor/canvas/zoom_controller.h"
#include "qor/qor_types.h"

namespace qor::editor {

class PatcherViewport;
class PatcherContentComponent;

enum PatcherComponentSelection { SelectionBoxes = 1, SelectionLines = 2 };

// A light screen over the canvas that takes every click and follows its size.
class PatcherComponentDisableScreen final : public juce::Component, private juce::ComponentListener {
public:
    PatcherComponentDisableScreen(juce::Component *canvas, juce::Colour colour);
    ~PatcherComponentDisableScreen() override;
    void paint(juce::Graphics &g) override { g.fillAll(colour_); }
    void setColour(juce::Colour c) {
        colour_ = c;
        repaint();
    }

private:
    void componentMovedOrResized(juce::Component &c, bool, bool) override { setBounds(c.getLocalBounds()); }
    juce::Component *canvas_;
    juce::Colour colour_;
};

class PatcherComponent final : public juce::Component,
                               public juce::DragAndDropContainer,
                               public juce::TooltipClient,
                               public juce::ChangeListener,
                               public qor::app::BoxComponentTable {
public:
    static int s_boxfadetime;
    static int s_scrollanimatetime;
    static long s_boxsnapmargin;
    static juce::Colour s_box_selectioncolor, s_box_activeselectioncolor;
    // The largest canvas extent, in canvas units, that the bounds take in:
    // rectangles read from files may hold anything.
    static constexpr double kMaxCanvasExtent = 1.0e6;

    PatcherComponent(object *patcher, object *view);
    ~PatcherComponent() override;

    // --- The parts -------------------------------------------------------------------------------
    object *patcher;
    object *view;
    object *controller = nullptr;
    bool cordsVisibleWhenUnlocked = true;
    bool cordsBehindBoxesWhenUnlocked = false;
    std::unique_ptr<ZoomController> zoomController;
    std::unique_ptr<PatcherViewport> viewport;
    std::unique_ptr<PatcherContentComponent> contentComponent;
    std::unique_ptr<juce::Component> foregroundLayer, backgroundLayer, cordLayer, hideWhenDraggingLayer, toolsLayer,
        patchingToolsLayer;
    std::unordered_map<object *, juce::Component *> boxComponentMap;
    SelectedComponentSet selectedBoxes{this};
    SelectedComponentSet selectedCords{this};
    juce::Component *groupIndividualSelection = nullptr;
    juce::WeakReference<juce::Component> currentEditBox;

    bool marqueeActive = false;
    juce::Rectangle<int> marqueeRect;
    juce::Point<float> mouseDownPosition, lastMousePosition;
    double lastAutoScrollTime = 0;
    bool mouseIsDown = false;
    bool isMovingBoxes = false;
    bool dragActive = false;
    bool renderingSnapshot = false;
    void *boundsQelem = nullptr;
    bool animatingPatcher = false, boundsUpdatePending = false;
    std::unique_ptr<PatcherComponentDisableScreen> disableScreen, freezeScreen;
    bool dragScrolling = false;
    juce::Point<int> dragScrollTotal;
    double lastMagnifyZoom = 1.0, lastMagnifyTime = 0;

    // The components of the boxes and cords, made for the patcher's content.
    std::vector<std::unique_ptr<juce::Component>> boxComponents, cordComponents;
    // Cord object to its component (a PatchlineComponent).
    std::unordered_map<object *, juce::Component *> cordComponentMap;

    // --- The mouse -----------------------------------------------------------------------------------
    // The cord end handle under the mouse or held (a PatchlineHandleComponent).
    juce::Component::SafePointer<juce::Component> handleUnderMouse;
    // Pending cords re-route existing ones.
    bool reroutingCords = false;
    bool lockedAtMouseDown = false;
    juce::Component::SafePointer<juce::Component> pressedComponent;
    juce::MouseInputSource::InputSourceType mouseSourceType = juce::MouseInputSource::InputSourceType::mouse;
    int mouseSourceIndex = -1;
    // The part under the mouse: its component, hit kind and inlet, outlet or segment index.
    juce::Component::SafePointer<juce::Component> nearComponent;
    int nearPart = 0, nearIndex = 0;
    void updateMouseNearParameters(int part, juce::Component *component, int index);
    // Starts a click on the canvas or on the component pressed.
    void beginMouseDown(const juce::MouseEvent &e, juce::Component *pressed);
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    // Makes a component for each box and cord of the patcher.
    void addContentComponents();

    juce::Component *getHideWhenDraggingLayer() const { return hideWhenDraggingLayer.get(); }
    juce::Component *getToolsLayer() const { return toolsLayer.get(); }
    juce::Component *getPatchingToolsLayer() const { return patchingToolsLayer.get(); }
    bool getLocked() const;
    bool getPresentation() const;
    juce::Component *boxComponentFromBox(object *box) const;
    juce::Component *getBoxComponent(object *box) override { return boxComponentFromBox(box); }
    // The box being text-edited in the outermost canvas, or null.
    juce::Component *getCurrentEditBox() const;
    void deselectAll(int which);
    void freeCachedImages();
    void updateVisibilityOfContent(bool animate, bool fade);
    void grabKeyboardFocus();

    // --- Bounds, zoom, scrolling and coordinates ----------------------------------------------------
    void resized() override;
    void doUpdateBounds(bool force, bool keepScroll);
    static void updateBoundsForPatcherComponent(PatcherComponent *canvas);
    void scrollViewportTo(juce::Point<double> canvasPoint, bool animate);
    void scrollViewportToShow(juce::Rectangle<double> rect, bool animate);
    void scrollSelectedObjectsIntoView(bool animate);
    void ZoomTo(double factor, juce::Point<double> canvasPoint);
    void ZoomTo(double factor);
    void mouseMagnify(const juce::MouseEvent &e, float scale) override;
    void handleDragScroll(const juce::MouseEvent &e);
    void handleDragAutoScroll(const juce::MouseEvent &e);
    // One auto-scroll step for a point in viewport pixels at the time now
    // (ms of the steady clock): what handleDragAutoScroll does.
    void dragAutoScrollStep(juce::Point<int> inViewport, double now);

    juce::Point<double> componentPositionToCanvas(const juce::Component *c, juce::Point<float> p) const;
    void screenToCanvas(long sx, long sy, double *cx, double *cy) const;
    void canvasToScreen(double cx, double cy, long *sx, long *sy) const;
    void quantizeCanvasPositionForCurrentZoomFactor(juce::Point<double> &p) const;
    // The visible area in canvas units.
    juce::Rectangle<double> getVisibleCanvasRect() const;
    // Pulls the view position back inside the content when the viewport clamps.
    void applyClamp();

    // --- Toolkit overrides -------------------------------------------------------------------------
    void mouseDoubleClick(const juce::MouseEvent &) override {}
    void visibilityChanged() override;
    void parentHierarchyChanged() override { visibilityChanged(); }
    void paint(juce::Graphics &) override {}
    void paintOverChildren(juce::Graphics &) override {}
    void focusGained(FocusChangeType) override;
    void focusLost(FocusChangeType) override {}
    void focusOfChildComponentChanged(FocusChangeType) override {}
    void changeListenerCallback(juce::ChangeBroadcaster *source) override;
    juce::String getTooltip() override { return {}; }

    // What the content component hands on.
    bool keyPressedFromContentComponent(const juce::KeyPress &) { return false; }
    void keyStateChangedFromContentComponent(bool) {}

    // The box snap margin preference.
    static t_qor_err getboxsnapmargin(object *x, object *attr, long *ac, atom **av);
    static t_qor_err setboxsnapmargin(object *x, object *attr, long ac, atom *av);

private:
    void setViewPosition(juce::Point<int> p);
};

// Nearest whole pixel (halves to even), with what is not a number as 0 and
// the value kept within the toolkit's coordinate range.
int to_pixel(double v);

}  // namespace qor::editor
