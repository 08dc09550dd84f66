// The canvas of one patcher view: a viewport over the content component,
// whose six layers hold the box components, the cord components and the
// editing overlays. Box and cord geometry is in canvas units, mapped to
// content pixels by the zoom controller.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/widgets/widget_services.h"
#include "desktop/dragdrop/drop_recipient.h"
#include "editor/canvas/selected_component_set.h"
#include "editor/canvas/selection_info.h"
#include "qor/qor_menus.h"
#include "editor/canvas/zoom_controller.h"
#include "editor/canvas/tint_overlay.h"
#include "editor/canvas/zoom_animation.h"
#include "editor/patcherview_toolkit.h"
#include "qor/qor_jbox.h"
#include "qor/qor_types.h"

namespace qor::editor {

// Told the colour of a canvas's selection (null when nothing is selected)
// whenever the selection changes: the shared colour panel follows it.
extern void (*selection_colour_listener)(const t_jrgba *colour);

class PatcherViewport;
class PatcherContentComponent;
class PatcherComponent;

class BoxComponent;
class PatchlineComponent;
class BoxSizingComponent;
class BoxScalingComponent;
class BoxGroupComponent;

// The part of a box or cord under a point.
enum HitTestResult {
    HitNothing = 0,
    HitBox = 1,
    HitInlet = 2,
    HitOutlet = 3,
    HitGrowBox = 4,
    HitLine = 5,        // a cord in an unlocked view
    HitLineLocked = 6,  // a cord in a locked view
    HitBoxEdit = 7,
};

// --- Moving and sizing boxes: the handle or edge a size drags ------------------------------------
// The left-side modes are 0, 6 and 7, the right-side 2, 3 and 4, the top 0,
// 1 and 2, the bottom 4, 5 and 6; 8 is the scaling tool's move area.
enum SizingMode {
    sizingTopLeft = 0,
    sizingTop = 1,
    sizingTopRight = 2,
    sizingRight = 3,
    sizingBottomRight = 4,
    sizingBottom = 5,
    sizingBottomLeft = 6,
    sizingLeft = 7,
    sizingMove = 8,
    sizingNone = 9,
};

// What a canvas tells those that follow it (hover feedback, overlays, the
// view's helpers). Every call has an empty default; listeners are called
// from the last added to the first. The part under the mouse is the canvas's
// nearComponent, nearPart and nearIndex, read during the call.
class PatcherComponentListener {
public:
    virtual ~PatcherComponentListener() = default;
    virtual void mouseEnterOutletArea(PatcherComponent *) {}
    virtual void mouseExitOutletArea(PatcherComponent *) {}
    virtual void mouseEnterInletArea(PatcherComponent *) {}
    virtual void mouseExitInletArea(PatcherComponent *) {}
    // A cord starts to be connected by mouse; it is given up or finished.
    virtual void mouseConnectBegin(PatcherComponent *) {}
    virtual void mouseConnectEnd(PatcherComponent *) {}
    virtual void mouseEnterBox(BoxComponent *) {}
    virtual void mouseExitBox(BoxComponent *) {}
    virtual void mouseMoveOverBox(PatcherComponent *) {}
    virtual void mouseDownOverBox(PatcherComponent *) {}
    virtual void mouseDragOnBox(PatcherComponent *) {}
    // A press on a box was released.
    virtual void mouseUpOverBox(PatcherComponent *) {}
    // A cord under the mouse in an unlocked view.
    virtual void mouseEnterLine(PatcherComponent *) {}
    virtual void mouseMoveOverLine(PatcherComponent *) {}
    virtual void mouseDownOverLine(PatcherComponent *) {}
    virtual void mouseUpOverLine(PatcherComponent *) {}
    virtual void mouseExitLine(PatcherComponent *) {}
    // A cord under the mouse in a locked view.
    virtual void mouseEnterLineLocked(PatcherComponent *) {}
    virtual void mouseExitLineLocked(PatcherComponent *) {}
    // Moving and sizing boxes (by mouse or, for moves, by keys).
    virtual void moveBoxBegin(PatcherComponent *, bool /*byMouse*/) {}
    virtual void movedBox(PatcherComponent *) {}
    virtual void moveBoxEnd(PatcherComponent *) {}
    virtual void sizeBoxBegin(PatcherComponent *, bool /*byMouse*/) {}
    virtual void sizedBox(PatcherComponent *) {}
    virtual void sizeBoxEnd(PatcherComponent *) {}
    // A cord's component is about to go.
    virtual void freeingLine(PatcherComponent *, juce::Component *) {}
    // A drag of the window rectangle's right or bottom edge.
    virtual void sizeOpenRectBegin(PatcherComponent *) {}
    virtual void sizedOpenRect(PatcherComponent *) {}
    virtual void sizeOpenRectEnd(PatcherComponent *) {}
    // A cord's watchpoint saw a message; the component is null when the cord has none.
    virtual void lineWatchpointGotMessage(PatcherComponent *, juce::Component *) {}
};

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
                               public qor::desktop::DragRecipient,
                               public juce::DragAndDropContainer,
                               public juce::TooltipClient,
                               public juce::ChangeListener,
                               public qor::app::BoxComponentTable,
                               public TooltipHooks {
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
    std::unordered_map<object *, juce::Component *> cordComponentMap;
    SelectedComponentSet selectedBoxes{this};
    SelectedComponentSet selectedCords{this};
    juce::Component *groupIndividualSelection = nullptr;
    juce::WeakReference<juce::Component> currentEditBox;

    bool marqueeActive = false;
    juce::Rectangle<int> marqueeRect;
    juce::Point<float> mouseDownPosition, lastMousePosition;
    // The press on a box: its component, the pressing mouse source (its type
    // and index, -1 when none) and the modifiers held at the press.
    juce::WeakReference<juce::Component> pressedComponent;
    juce::MouseInputSource::InputSourceType mouseSourceType = juce::MouseInputSource::InputSourceType::mouse;
    int mouseSourceIndex = -1;
    juce::ModifierKeys pressModifiers;
    // The component near the mouse, the part of it (a hit-test result) and
    // the inlet or outlet index.
    juce::Component *nearComponent = nullptr;
    int nearPart = 0;
    long nearIndex = 0;
    // Cords being drawn by the user, boxes being moved or sized.
    std::vector<object *> pendingCords;
    std::vector<juce::Component *> movingBoxes;
    juce::Component *inspectorButton = nullptr;
    juce::Component *inspectorButtonOwner = nullptr;
    // The cords hilited for one inlet or outlet of a box.
    std::vector<object *> hilitedLines;
    std::vector<PatcherComponentListener *> listeners;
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

    // --- The mouse -----------------------------------------------------------------------------------
    // The cord end handle under the mouse or held (a PatchlineHandleComponent).
    juce::Component::SafePointer<juce::Component> handleUnderMouse;
    // Pending cords re-route existing ones.
    bool reroutingCords = false;
    bool lockedAtMouseDown = false;
    // Starts a click on the canvas or on the component pressed.
    void beginMouseDown(const juce::MouseEvent &e, juce::Component *pressed);
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    // Makes a component for each box and cord of the patcher.
    void addContentComponents();

    // --- The canvas mouse: presses on the empty canvas and on cords, hover ---------------------
    // What was pressed (a HitTestResult), the part pressed before it, and the
    // inlet, outlet or sizing index of the press.
    int pressPart = HitNothing, previousPressPart = HitNothing;
    long pressIndex = 0;
    // Canvas positions of the last recorded mouse events, newest first (at most 10).
    std::vector<juce::Point<float>> mouseHistory;
    bool cordFinishedThisClick = false;
    // Toggled by context clicks: the drag after one does nothing.
    bool suppressDrag = false;
    // The Shift press added its cord to the selection (the release keeps it).
    bool cordAddedByClick = false;
    bool dragInProgress = false;
    // A segment of a cord dragged by the mouse.
    juce::Component::SafePointer<juce::Component> segmentDragCord;
    long segmentDragIndex = 0;
    bool firstSegmentMoveStep = false;
    // A drag of the window rectangle's right or bottom edge (a device patcher
    // sizes its "devicewidth"), and the rectangle at the press.
    bool sizingOpenRectWidth = false, sizingOpenRectHeight = false, sizingDeviceWidth = false;
    t_rect openRectAtPress{};
    // A transaction of the controller opened by a press, ended at the release.
    bool transactionOpen = false;
    // The box in unlocked interaction, the box the parameter mapping shows,
    // the box under the mouse.
    juce::WeakReference<juce::Component> currentUseBox, learningFocusBox, hoverBox;
    // The delete button shown on a cord in a locked view with "lockededit":
    // at most one per canvas.
    juce::Component::SafePointer<juce::Component> cordDeleter;
    // The hover listeners the canvas makes and owns (also in `listeners`).
    std::vector<std::unique_ptr<PatcherComponentListener>> ownListeners;
    void makeOwnListeners();
    void freeOwnListeners();

    void mouseMove(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void addMousePositionToHistory(const juce::MouseEvent &e);
    // The cord component under the mouse, or null; its segment goes to *segment.
    juce::Component *getPatchLineForMouseEvent(const juce::MouseEvent &e, int *segment);
    void handleClickOnPatchline(const juce::MouseEvent &e, juce::Component *cord, int segment);
    void handleDragPatchline(const juce::MouseEvent &e);
    // Whether the window rectangle's width and height can be dragged at the
    // event, and whether the patcher is a device (its height fixed).
    struct OpenRectSizing {
        bool width = false, height = false, device = false;
    };
    OpenRectSizing canSizeOpenRect(const juce::MouseEvent &e) const;
    // The patcher's "lockededit".
    bool getLockedLineEdit() const;
    void lockedLineEditMouseMove(const juce::MouseEvent &e);
    void setCurrentUseBox(juce::Component *box);
    void setLearningFocusBox(juce::Component *box, bool reveal);
    void freeInspectorButtonIfSafe();
    // A new object box at a double click.
    void showObjectPalette(const juce::MouseEvent &e);
    // The connecting of cords takes the canvas's mouse events while cords
    // are pending (and the drag of a held cord end); each answers whether it
    // took the event. After a release it took, the canvas ends the click.
    bool connectingMouseDown(const juce::MouseEvent &e);
    bool connectingMouseDrag(const juce::MouseEvent &e);
    bool connectingMouseMove(const juce::MouseEvent &e);
    bool connectingMouseUp(const juce::MouseEvent &e);

    // --- Reactions to the model's notifications ---------------------------------------------------
    void boxnotify_newobject(object *box);
    void boxnotify_free(object *box);
    void boxnotify_zorder(object *box);
    void boxnotify_hidden(object *box);
    void boxnotify_presentation(object *box);
    void boxnotify_presentation_rect(object *box);
    void boxnotify_canhilite(object *box);
    void boxnotify_ignoreclick(object *box);
    void boxnotify_redraw(object *box);
    void boxnotify_redrawcontents(object *box) { boxnotify_redraw(box); }
    void boxnotify_color(object *box);
    void boxnotify_opaque(object *box);
    void boxnotify_useimagebuffer(object *box);
    void boxnotify_textchanged(object *box);
    void boxnotify_textcolor(object *box);
    void boxnotify_textmargins(object *box);
    void boxnotify_readonly(object *box);
    void boxnotify_wordwrap(object *box);
    void boxnotify_useellipsis(object *box);
    void boxnotify_autoscroll(object *box);
    void boxnotify_wantsreturn(object *box);
    void boxnotify_wantstab(object *box);
    void boxnotify_editonclick(object *box);
    void boxnotify_pendingoutletcalls(object *box);
    void boxnotify_inletoutlet(object *box);
    void boxnotify_annotation(object *box);
    void boxnotify_showannotation(object *box);
    void boxnotify_clearannotation(object *box);
    void boxnotify_grabfocus(object *box);
    void boxnotify_varname(object *box);
    void linenotify_newobject(object *cord);
    void linenotify_hidden(object *cord);
    void linenotify_free(object *cord);
    void linenotify_linechanged(object *cord);
    void linenotify_addwiretap(object *cord);
    void linenotify_removewiretap(object *cord) { linenotify_addwiretap(cord); }
    void linenotify_pulsate(object *cord);
    void linenotify_watchpoint_gotmessage(object *cord);
    void patchernotify_bglocked();
    // After a change of the view's lock or presentation state.
    void patcherviewnotify_internal(bool animate, bool fade);
    void patcherviewnotify_enablescrollbars();
    void notifyBoxComponentIsAboutToDie(juce::Component *component, object *box);
    void setHilitedLines(long count, atom *cords, bool on);
    void hiliteConnectedLines(juce::Component *box, int index, bool outlet);
    // Sets the bounds-update task.
    void scheduleBoundsUpdate();
    juce::Component *cordComponentFromCord(object *cord) const;
    void addListener(PatcherComponentListener *l);
    void removeListener(PatcherComponentListener *l);
    // The release of a press on a box; whether the view is locked or the
    // release belonged to the box's object.
    bool boxMouseUp(const juce::MouseEvent &e, juce::Component *box);
    // Reports the part under the mouse: the listeners hear that the mouse
    // left the stored part and entered the new one (nothing when equal).
    void updateMouseNearParameters(int part, juce::Component *component, long index);
    void lookAndFeelChanged() override;
    static juce::Colour s_assistance_bgcolor, s_assistance_textcolor;

    juce::Component *getHideWhenDraggingLayer() const { return hideWhenDraggingLayer.get(); }
    juce::Component *getToolsLayer() const { return toolsLayer.get(); }
    // A parameter-connection overlay whose box component went: it stays,
    // faded, until a box shows or hides one again.
    std::unique_ptr<juce::Component> strayParamConnection;
    juce::Component *getPatchingToolsLayer() const { return patchingToolsLayer.get(); }
    bool getLocked() const;
    bool getPresentation() const;
    juce::Component *boxComponentFromBox(object *box) const;
    juce::Component *getBoxComponent(object *box) override { return boxComponentFromBox(box); }
    // The box being text-edited in the outermost canvas, or null.
    juce::Component *getCurrentEditBox() const;
    // The outermost canvas among this one and the canvases holding it.
    PatcherComponent *getOutermostCanvas() const;
    void deselectAll(int which);
    void freeCachedImages();
    void updateVisibilityOfContent(bool animate, bool fade);
    // Its parts (content_visibility.cpp): the fade time, the boxes shown in
    // the view's mode, the cords faded in or out.
    int contentFadeTime(bool animate, bool fade) const;
    void updateBoxVisibility(int fadeTime);
    void updateCordVisibility(int fadeTime);
    void grabKeyboardFocus();

    // --- Connecting cords by mouse (connecting.cpp) ---------------------------------------------
    // A cord is drawn from an outlet (or back from an inlet): the pending
    // cords are real cords of the patcher with one end free, which follows
    // the mouse; the inlet (outlet) it would connect to is the near part.
    // Dragging a selected cord's end handle re-routes the selected cords
    // that share that end (with Alt, copies of them).
    bool connectingFromOutlet = true;
    // Clicks add corners; only a click on a target (or a Command release) ends.
    bool segmentedConnecting = false;
    // A Shift release connected and started the next cord from the same place.
    bool restartedConnecting = false;
    // Re-routing moves the cords (else it duplicates them).
    bool reroutingMovesCords = false;
    // The box and inlet (outlet) index at the dragged end of the held cord.
    t_jbox *reroutedEndBox = nullptr;
    long reroutedEndIndex = 0;
    // The spacing by which re-routed cords fan out from the mouse.
    double fanSpacing = 0;
    // A pending cord from outlet (fromOutlet) or to inlet `index` of the box,
    // its free end at the mouse; null when the cord cannot be made.
    object *startConnecting(t_jbox *box, long index, bool fromOutlet);
    // Moves the free ends to a point in content pixels and finds the target.
    void updatePendingLinesEndpoint(juce::Point<float> contentPosition);
    // Finds the inlet (outlet) the pending cords would connect to from a
    // canvas point and makes it the near part.
    void updateHighlightedInletOrOutlet(juce::Point<double> canvasPoint);
    // Adds a corner at the free end of the cord (the first pending one when
    // null), at a point in content pixels.
    void insertPendingLineEndpoint(object *cord, juce::Point<float> contentPosition);
    // Connects the pending cords to the near inlet (outlet); Shift starts the
    // next cord from the same place.
    void finishPendingLine(const juce::MouseEvent &e);
    // Frees the pending cords (faded unless immediate) and ends the gesture.
    void abandonPendingLine(bool immediate);
    // Starts re-routing the selected cords by the held end handle.
    void handleDragConnection(const juce::MouseEvent &e);
    // Calls each listener, the last added first; a listener may remove itself.
    template <typename F>
    void tellListeners(F f) {
        const std::vector<PatcherComponentListener *> copy = listeners;
        for (auto it = copy.rbegin(); it != copy.rend(); ++it) f(*it);
    }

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

    // --- Boxes that show patcher views -------------------------------------------------------------
    // Whether a box's contained view (its "subview") would show a patcher
    // that this canvas or a canvas around it shows, inside a nested canvas:
    // such a box gets no component, or patchers that show each other would
    // nest without end.
    bool wouldShowAnEnclosingPatcher(object *subview) const;
    static object *containedViewOf(object *box);

    // --- Selection, marquee and snapshots ------------------------------------------------------------
    // The component properties that mark a selected item and one that was
    // selected when a marquee started.
    static constexpr const char *PROP_SELECTED = "selected";
    static constexpr const char *PROP_SELECTED_AT_DRAG_START = "selected_at_drag_start";
    // The selections as object atoms (the caller frees them); -1 with count 0
    // and no atoms while the view maps parameters.
    long getSelectedBoxes(long *count, atom **atoms, long leading = 0, long trailing = 0) const;
    long getSelectedLines(long *count, atom **atoms) const;
    // Replace a selection by the boxes or cords the atoms name, in their
    // order; atoms without a component are skipped. In presentation only
    // presentation boxes are taken and the cord selection stays as it is.
    void setSelectedBoxes(long count, atom *atoms);
    void setSelectedLines(long count, atom *atoms);
    // Add to a selection (the same rules).
    void addBoxesToSelection(long count, atom *boxes);
    void addLinesToSelection(long count, atom *cords);
    // Marquee selection over a rectangle in content pixels: boxes (and
    // cords) under it; with toggle, inverted against the selection at the
    // start of the drag. Nothing in a locked view.
    void selectWithin(bool selectBoxes, bool selectCords, juce::Rectangle<int> rect, bool toggle);
    // Whether a box's rectangle in content pixels, less its margin band (in
    // canvas units, times the zoom), overlaps the marquee.
    static bool boxIntersectsMarquee(juce::Rectangle<float> bounds, double margin, double zoom,
                                     juce::Rectangle<int> marquee);
    // Whether unselected boxes act as in a locked view (for this box).
    bool getAutoLockUnselected(juce::Component *box) const;
    // Selecting a box of a box group selects its group; false when the box
    // is in none.
    bool handleBoxGroup(juce::Component *box, juce::Array<SelectableComponent *> *list);
    // One step of a marquee drag from the press position to the event's.
    void marqueeStep(const juce::MouseEvent &e);
    void repaintDragRect(juce::Rectangle<int> r);
    void mouseDrag(const juce::MouseEvent &e) override;
    // The content (or an area of canvas units, or the selection grown by 10)
    // as an image; the selection and what shows are as before afterwards.
    // A PDF file name writes that instead and answers an empty image.
    juce::Image createPatcherSnapshot(juce::Rectangle<double> area, bool selectedOnly, bool withoutFade,
                                      const char *pdfName, short path);

    // --- What reaches a box's object (box_gates.cpp) -------------------------------------------------
    // Each gate answers whether the box component hands the event on to the
    // box's object; the editor takes the rest (selecting for now; moving,
    // sizing and connecting come with the editing of the canvas). Hit parts
    // are those of the box hit test; the press also records the press.
    bool boxActsLocked(juce::Component *box) const;
    bool boxMouseEnter(const juce::MouseEvent &e, juce::Component *box);
    bool boxMouseMove(const juce::MouseEvent &e, juce::Component *box);
    bool boxMouseDown(const juce::MouseEvent &e, juce::Component *box, long part, long index, bool allowEditOnClick,
                      bool objectTookPress);
    bool boxMouseDrag(const juce::MouseEvent &e, juce::Component *box);
    bool boxMouseDoubleClick(const juce::MouseEvent &e, juce::Component *box);
    bool boxMouseExit(const juce::MouseEvent &e, juce::Component *box);
    bool mouseWheelMoveOverBox(const juce::MouseEvent &e, juce::Component *box);
    bool boxKeyPressed(const juce::KeyPress &key, juce::Component *box);
    bool boxFocusGained(juce::Component::FocusChangeType cause, juce::Component *box);
    // Sends "key" or "keyup" to an object between the view's "keymessage_begin"
    // and "keymessage_end"; whether the object used the key.
    bool sendKeyMessageToObject(object *receiver, const juce::KeyPress &key, symbol *selector);
    // The box taking operating clicks in an unlocked view (set by setCurrentUseBox).
    juce::Component *getCurrentUseBox() const { return currentUseBox.get(); }

    // --- Edit commands and selection services (edit_commands.cpp) --------------------------------
    // The view's clipboard commands end here. Each does nothing while the
    // view maps parameters; while a box's text is edited it goes to that box,
    // and a focused box object that keeps the focus takes it as "bcut",
    // "bcopy", "bpaste" or "bclear".
    void menu_cut();
    void menu_copy(bool compressed);
    void menu_paste(bool atMouse);
    void menu_clear();
    // Duplicates the selected boxes; while the copies stay selected and are
    // moved as a whole, the next duplicate repeats that displacement.
    void menu_dup();
    // Removes the selected boxes and cords: one "delete" step when both are
    // selected; Shift with one box that sits in a chain is one "extract" step.
    void deleteSelection();
    // Starts editing the box's text (inserting text when given); ends the
    // edit and answers this canvas's component of the box edited (found
    // again when the edit replaced the box), or null.
    void beginEditBox(object *box, const char *text);
    juce::Component *endEditBox();
    // The box component whose text is edited on the outermost canvas.
    void setCurrentEditBox(BoxComponent *box);
    void menu_selectioninfo(_pvselinfo *info);
    void menu_listprototypes(t_jmenu *menu, t_jcommand *command);
    void menu_listtransforms(t_jmenu *menu, t_jcommand *command);
    void menu_listgeneralhelp(t_jmenu *menu, t_jcommand *command);
    void menu_listboxcontextitems(t_jmenu *menu, t_jcommand *command);
    void menu_reference();
    // The first selected cord's colour, else the first selected box's.
    bool getColorOfSelection(t_jrgba *colour);
    // Called by the selection sets for every item selected or deselected.
    void notifySelectionChanged(symbol *kind);
    void updateSelectedBoxesForView();
    // The box component (of this canvas) that has the keyboard focus or holds
    // it, and takes the edit commands itself: in a locked view any, in an
    // unlocked one only a box whose object keeps the focus while unlocked.
    BoxComponent *focusedCommandBox() const;
    // x, y, width and height of the boxes duplicated last; all 0 when forgotten.
    double lastDuplicateSpan[4] = {0, 0, 0, 0};
    // The text editor of the box being edited (undo, redo and select all of
    // its text), or null.
    juce::TextEditor *editBoxTextEditor() const;

    // --- Sizing handles, the scaling tool and group frames (editor/boxes/box_sizing.cpp) ----------
    // The handles of the selected boxes, and the scaling tool when one is on.
    std::vector<std::unique_ptr<BoxSizingComponent>> boxSizingComponents;
    // Makes a handle for the box with the sizing mode its press starts,
    // placed at a handle position (HandlePositions).
    BoxSizingComponent *createBoxSizingComponent(BoxComponent *box, int sizingMode, int position);
    // Frees the handles of the box's component.
    void freeBoxSizingComponentsForBoxComponent(juce::Component *box);
    // The handles of each box's component (by the component they were made
    // for), so that freeing one box's handles does not walk every other
    // box's: a selection of thousands of boxes is moved in one pass. Handles
    // whose box component went without freeing them are counted, and swept
    // at the next free.
    std::unordered_map<const juce::Component *, std::vector<BoxSizingComponent *>> boxSizingByBox;
    int orphanedBoxSizing = 0;
    // The frames of the patcher's box groups in this view, by group
    // (editor/boxes/box_group_component.cpp).
    std::map<object *, std::unique_ptr<BoxGroupComponent>> groupFrames;
    // Brings the frames up to date with the patcher's groups: one for each
    // group whose boxes span an area, shown in an unlocked view, selected
    // while one of its boxes is. Given a group that has a frame, only that
    // frame.
    void updateGroupFrames(object *changed = nullptr);
    // Only the frames' selected state, after the box selection changed.
    void updateGroupFrameSelection();
    BoxGroupComponent *groupFrameFor(object *group) const;
    // --- end of sizing handles, the scaling tool and group frames ------------------------------------

    // --- Presses on boxes, moving and sizing them (box_gates.cpp, box_moving.cpp) -------------------
    // Where a box was when a move or size began, and its font size when a
    // size began scaling it (doubles in the component's properties, only
    // between the begin and the commit).
    static constexpr const char *PROP_START_X = "start_x";
    static constexpr const char *PROP_START_Y = "start_y";
    static constexpr const char *PROP_START_WIDTH = "start_width";
    static constexpr const char *PROP_START_HEIGHT = "start_height";
    static constexpr const char *PROP_START_FONTSIZE = "start_fontsize";
    bool firstMoveStep = false;
    bool isSizingBoxes = false;
    SizingMode sizingMode = sizingNone;
    // The press on a box: begin editing its text at the release; the press
    // added the box to the selection; the dragged boxes are fresh Alt-drag
    // copies (and Alt toggles nothing until it is let go).
    bool editOnMouseUp = false;
    bool boxAddedAtPress = false;
    bool duplicateOnDrag = false;
    // A cord starts at the press on an outlet (never waiting for the first drag).
    bool connectOnDragPending = false;
    static constexpr bool connectOnPress = true;
    // The group scaling tool (scale or spacing mode), at most one.
    std::unique_ptr<juce::Component> boxScalingComponent;

    // The gestures: each recomputes the boxes from where they began and the
    // total offset in canvas units; one transaction of the controller spans
    // the gesture, closed by the commit (finishMoveOrSizeObjects).
    void beginMoveSelectedBoxes(bool byMouse);
    void beginMoveBoxes(long count, atom *boxes, const char *verb, bool byMouse);
    void moveBoxes(double dx, double dy);
    void endMoveBoxes(bool cancel);
    void beginSizeSelectedBoxes(bool byMouse, SizingMode mode);
    void beginSizeBoxes(long count, atom *boxes, bool byMouse, SizingMode mode);
    void sizeBoxes(double dx, double dy);
    void finishMoveOrSizeObjects(bool cancel);
    // The boxes a gesture moves or sizes, each with where it starts.
    void collectMovingBoxes(long count, atom *boxes);
    // Ends a size in progress: the listeners hear it, the handles show again
    // and the boxes are committed.
    void endSizeBoxes();
    // Keeps the start rectangle's aspect ratio for the edges a mode drags.
    static void constrainAspectRatio(SizingMode mode, double &left, double &top, double &right, double &bottom,
                                     const t_rect &start);
    // Shows the group scaling tool in the mode (0 scale, 1 spacing) over the
    // selected boxes, or takes it away when it shows in that mode.
    void handle_scale_menu(long mode);
    bool isScaleActive() const;
    bool isScaleSpaceActive() const;
    // The rectangle a move or size touches: "presentation_rect" in presentation.
    symbol *rectKindForView() const;
    // A new rectangle on whole pixels at the zoom (and whole units with the
    // patcher's "integercoordinates"); the size too when asked.
    void quantizeRectForCurrentZoomFactor(t_rect &r, bool size) const;

    // The box selected alone for editing inside its group.
    juce::Component *getGroupIndividualSelection() const { return groupIndividualSelection; }
    // The end of a box press's release: what every recorded press ends with.
    void endBoxPress();
    // Shows the inspector button at the box (whether it was made now), and
    // the box's circular object menu at its left edge.
    bool showInspectorButtonFor(BoxComponent *box);
    void showCircleMenuFor(BoxComponent *box);

    // A group scaling tool (BoxScalingComponent) over the selected boxes in
    // the mode (editor/boxes/box_sizing.cpp).
    std::unique_ptr<juce::Component> createBoxScalingComponent(long mode);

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

    // --- Keys (canvas_keys.cpp) ----------------------------------------------------------------------
    // The keys of a patcher window come through the content component: the
    // editing keys of an unlocked view (nudging, navigating boxes and cords,
    // deleting, typing into a box), single-key commands, parameter-mapping
    // navigation, the view's key delegate and the key objects' key-down and
    // key-up. Whether the key was used.
    bool keyPressedFromContentComponent(const juce::KeyPress &key);
    // The same with what the toolkit's press does not tell: whether it is an
    // automatic repeat, and the platform's own key code (-1: none).
    bool keyPressedFromContentComponent(const juce::KeyPress &key, bool isRepeat, long platformKeyCode);
    // Sends the key objects (and the key delegate) a key-up for each key
    // recorded as down that is no longer held; false.
    bool keyStateChangedFromContentComponent(bool isKeyDown);
    // A key that went down through a canvas and has not been seen going up.
    struct RecordedKey {
        juce::KeyPress key;
        bool repeat = false;
        long platformKeyCode = -1;
        double lastSeen = 0;  // ms, when it was pressed or last repeated
    };
    // Shared by every canvas, oldest first.
    static std::vector<RecordedKey> s_current_keys_down;
    // How long after a press of a key still recorded as down another press of
    // it counts as the automatic repeat (ms); later ones as a new press whose
    // release was missed.
    static double s_key_repeat_window;
    // A (view, box) pair of the parameter boxes of mapping mode.
    struct SortBoxesInfo {
        object *view = nullptr;
        object *box = nullptr;
    };
    // Top edge first, then left edge, of the boxes' rectangles in the view:
    // negative, 0 or positive.
    static int sortBoxes(const SortBoxesInfo *a, const SortBoxesInfo *b);
    static bool getSortedBox(const SortBoxesInfo *entry, object *box);
    // Whether the key being handled is an automatic repeat (its modifier
    // bits carry the repeat flag).
    bool keyIsRepeat = false;
    // A single-key command of the interface for the key; whether one ran.
    bool runKeyCommand(const juce::KeyPress &key);
    // --- end of keys ---------------------------------------------------------------------------------


    // --- Drag-over feedback, cord insertion and extraction, drops, tooltips -------------------------
    // While boxes move or are sized, the boxes whose objects answer
    // "testdragoverfeedback" and would accept a moved box it overlaps (or
    // that a moved box would accept) carry a badge, found in the patching
    // tools layer by the ID "%p_dofbadge" of its box object. A pass runs
    // with false after each step and with true at the end of a gesture.
    void updateDragoverFeedback(bool clear);
    void addDragoverFeedbackBadge(BoxComponent *box, object *target);
    juce::Component *findDragoverFeedbackBadge(object *box) const;
    void deleteDragoverFeedbackBadge(object *box);
    void deleteAllDragoverFeedbackBadges();
    // The cord under a single box dragged with Shift, which the release
    // inserts the box into (a PatchlineComponent), and the segment hit.
    juce::Component::SafePointer<juce::Component> dragOverCord;
    long dragOverCordSegment = 0;
    // After each step of a box drag: finds the cord to insert into.
    void handleDragBoxOverLineHitTest();
    void clearDragBoxOverLineState();
    // At the release: replaces the target cord by two through the box.
    void handleDragBoxOverLineMouseUp();
    // The box component when exactly one box is selected, else null.
    BoxComponent *singleSelectedBoxComponent() const;

    // The canvas as a drop target: drags become boxes through the patcher
    // (the drag receiver), placed in canvas units and snapped to the boxes
    // or to the grid as the view's settings and the modifiers say.
    object *getDragReceiver() override { return patcher; }
    object *getDragReference() override { return view; }
    void itemDragEnter(const SourceDetails &details) override;
    void itemDragMove(const SourceDetails &details) override;
    void itemDragExit(const SourceDetails &details) override;
    void itemDropped(const SourceDetails &details) override;
    // Files dragged over the canvas go to the view's owner when it takes
    // them (the view's "isinterestedinfiledrag"), else to the patcher.
    bool isInterestedInFileDrag(const juce::StringArray &files) override;
    void fileDragEnter(const juce::StringArray &files, int x, int y) override;
    void fileDragMove(const juce::StringArray &files, int x, int y) override;
    void fileDragExit(const juce::StringArray &files) override;
    void filesDropped(const juce::StringArray &files, int x, int y) override;
    bool ownerTakesFileDrag = false;
    // Snaps an item's top-left position in the canvas's pixels (guides show
    // what it snapped to); colour drags and locked views stay as they are.
    void itemSnapDragPosition(const SourceDetails &details, juce::Point<int> &position);
    // The pointer's offset within the drag image of a drag made here (0, 0
    // without an image).
    static juce::Point<int> dragImageOffset(const SourceDetails &details);
    // Grid and object snapping after the modifiers: Command and Alt turn
    // snapping off; with both settings off, Alt snaps to the grid and Command
    // to boxes. Alt held since before it last counted does nothing.
    void getEffectiveSnapSettings(bool &grid, bool &objects);
    bool ignoreAltUntilReleased = false;
    // The alignment guides of a drag over the canvas, in the tools layer.
    std::unique_ptr<ZoomableComponent> horizontalGuide, verticalGuide;
    void deleteAlignmentGuides();
    // Tooltips: in a locked view, the box under the mouse with a hint.
    BoxComponent *getTooltipClientForHintObjectUnderMouse();
    juce::String getTooltip() override;
    int getDelayBeforeTipAppears() override;
    void updateTooltipBounds(const juce::String &tip, juce::Point<int> pointer, juce::Rectangle<int> parentArea,
                             juce::Rectangle<int> &bounds) override;
    // Made by the badge and guide classes of the canvas's adornments.
    static std::unique_ptr<ZoomableComponent> newDragoverFeedbackBadge(BoxComponent *box, object *target,
                                                                       float size);
    std::unique_ptr<ZoomableComponent> newAlignmentGuide(double x1, double y1, double x2, double y2);

    // The box snap margin preference.
    static t_qor_err getboxsnapmargin(object *x, object *attr, long *ac, atom **av);
    static t_qor_err setboxsnapmargin(object *x, object *attr, long ac, atom *av);

    // --- Tints, the palette target, offsets and the zoom-and-pan animation (tints.cpp) --------------
    // The tints over boxes and areas, in creation order; the palette's drop
    // target marker (a PaletteTargetComponent); the animated zoom and pan.
    std::vector<std::unique_ptr<TingeComponent>> tinges;
    std::unique_ptr<ZoomableComponent> paletteTarget;
    std::unique_ptr<PatcherZoomAndPanAnimator> zoomAndPanAnimator;
    // A tint over the rectangle (canvas units) grown by 4 on every side,
    // scrolled into view first when asked and both scroll bars are enabled;
    // it fades by itself after 2500 ms (hilite) or 1000 ms unless kept. A new
    // unkept tint over the same area as an unkept one still showing takes its
    // place. The tint when kept, else null.
    TingeComponent *tinge(const t_rect *rect, bool hilite, bool scroll, bool animateScroll, bool keep);
    // A tint over a box (HitBox, HitBoxEdit) or its inlet or outlet `index`
    // (HitInlet, HitOutlet); null for other parts or no box.
    TingeComponent *structuredTinge(HitTestResult part, object *box, long index, bool keep);
    // Fades a kept tint (fadeTime > 0) or deletes it at once; a tint the
    // canvas does not hold is only logged.
    void fadeTingeAndDelete(void *tint, long fadeTime);
    // Takes the tint out of the list and deletes it; false when not there.
    bool removeTinge(TingeComponent *tint);
    TingeComponent *findTinge(const void *tint) const;
    // The palette target at (x, y), pulsing; deleting it.
    void showTarget(int x, int y);
    void hideTarget();
    // Scrolls so that the canvas point (-x, -y) is at the top-left, keeping
    // the area from there on in the view's "minimumviewspan"; the view is no
    // longer pulled back inside its content after a scroll (an offset may
    // show space left of or above the boxes).
    void updateOffset(double x, double y);
    // Whether the box's parameter has a mapping of the kind ("midi", "key")
    // in the patcher; false without the parameter services.
    bool isBoxMapped(BoxComponent *box, symbol *kind) const;
    // Zooms and scrolls over durationMs (see PatcherZoomAndPanAnimator).
    void animateZoomAndPan(juce::Point<double> point, double fractionX, double fractionY, double zoom,
                           int durationMs);
    // The canvas's own tints, marker and animation go (before its layers).
    void freeTintsAndAnimations();
    // The patcher of the canvas whose content component this is, or null.
    static object *patcherFromContentComponent(juce::Component *c);
    // --- end of tints ----------------------------------------------------------------------------------

private:
    void setViewPosition(juce::Point<int> p);
};

// Whether a box sits in a chain of cords (only into its first inlet and out of
// its first outlet, each source able to feed each destination), and taking it
// out of the chain: each source is joined to each destination.
bool canBoxBeExtracted(object *patcher, object *box);
void extractBox(object *patcher, object *box);

// Whether the event comes from the mouse source of the type and index.
inline bool same_source(const juce::MouseEvent &e, juce::MouseInputSource::InputSourceType type, int index) {
    return e.source.getType() == type && e.source.getIndex() == index;
}

// Nearest whole pixel (halves to even), with what is not a number as 0 and
// the value kept within the toolkit's coordinate range.
int to_pixel(double v);
// A rectangle's edge as a whole pixel (as to_pixel), held where the distance
// from one far edge to the other still fits an int.
inline int to_edge_pixel(double v) { return std::clamp(to_pixel(v), -(1 << 29), 1 << 29); }

}  // namespace qor::editor
