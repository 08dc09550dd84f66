// The top-level window a window holder owns: it shows the owner's content
// component without owning it and turns the owner's document state (title,
// edited mark, background) into the native window's. Window kinds
// (floating, plain border, HUD) and the opacity belong to the native window,
// so changing them re-creates it; re-creation can be held back so that a
// batch of changes re-creates it once.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

#include "desktop/windows/window_holder.h"

namespace qor::desktop {

class top_level_window;

// The bounds constrainer of a window: with a patcher frame as the owner's
// content, the size limits apply to the frame's canvas, the frame is left
// alone while it animates the window, and an owner with
// "constrain_aspect" may keep its aspect ratio; without one, the toolkit's.
class PatcherBoundsConstrainer : public juce::ComponentBoundsConstrainer {
public:
    PatcherBoundsConstrainer(top_level_window &window, object *owner);
    void checkBounds(juce::Rectangle<int> &bounds, const juce::Rectangle<int> &previous,
                     const juce::Rectangle<int> &limits, bool top, bool left, bool bottom, bool right) override;
    void forgetOwner() { owner_ = nullptr; }
    juce::Component *frame() const { return frame_.getComponent(); }

private:
    top_level_window &window_;
    juce::Component::SafePointer<juce::Component> frame_;
    object *owner_;
};

class top_level_window final : public juce::DocumentWindow,
                               public juce::FileDragAndDropTarget,
                               public juce::TextDragAndDropTarget,
                               private juce::AsyncUpdater,
                               private juce::ChangeListener,
                               private juce::Timer {
public:
    top_level_window(window_holder *holder, object *owner);
    ~top_level_window() override;

    void makeVisible();
    void makeInvisible();
    void updateComponent();
    void updateTitle();
    void updateDirty();
    void updateBackgroundColor();
    juce::Colour getOwnerBackgroundColor() const;

    void setFloating(bool flag);
    void setPlainBorder(bool flag);
    void setHud(bool flag);
    void setButtons(bool zoom, bool close, bool minimise);
    bool hasZoom() const { return has_zoom_; }
    bool hasClose() const { return has_close_; }
    bool hasMinimize() const { return has_minimise_; }
    void setRecreateDisabled(bool flag);

    bool isFullScreenOrKiosk() const;
    void setReallyFullScreen(bool flag);
    void setTopmost(bool flag);
    bool isMaximised() const;
    void setMaximised(bool flag);

    void moveIfOffDisplay();
    // Window bounds for a content rectangle in screen coordinates.
    juce::Rectangle<int> getBoundsForContentComponentBounds(double x, double y, double w, double h) const;
    // The content rectangle in screen coordinates.
    juce::Rectangle<int> contentScreenBounds() const;
    // Moves the window where this program wants it (a window being placed
    // by its manager goes there once the manager is done).
    void placeAt(const juce::Rectangle<int> &bounds);

    bool wantsMenu() const;
    void updateUserWantsMenu();
    // Shows the installed menu bar inside the window when the window wants
    // a menu, else none; the content keeps its place on the screen.
    void updateMenuBar();
    juce::MenuBarModel *menuBarModel() const { return menu_model_; }

    window_holder *holder() const { return holder_; }
    // Forgets the owner (it is being freed).
    void forgetOwner() {
        owner_ = nullptr;
        constrainer_.forgetOwner();
    }
    // The cascade position held (0 to 5), or 127.
    int cascadeSlot() const { return cascade_slot_; }
    // How many times the native window was re-created.
    int recreations() const { return recreations_; }
    // The title bar's colour; none for the system's. The title bar belongs
    // to the window manager, so the colour is only kept here.
    std::optional<juce::Colour> titleBarColour() const { return title_bar_colour_; }

    int getDesktopWindowStyleFlags() const override;
    // Hides the toolkit's own, which knows nothing of the window kinds.
    void recreateDesktopWindow();
    void closeButtonPressed() override;
    void activeWindowStatusChanged() override;
    void broughtToFront() override;
    void moved() override;
    void lookAndFeelChanged() override;
    // The owner's background colour behind the content.
    void paint(juce::Graphics &g) override { g.fillAll(getBackgroundColour()); }
    juce::BorderSize<int> getBorderThickness() override { return {}; }

    // Files or text dragged in from another program that nothing inside the
    // window takes end here and are dropped on the floor. The toolkit asks
    // the component under the pointer again only when the pointer comes to
    // another one, and forgets it only when a drag ends over a target: a drag
    // that found none would leave the next one over the same component
    // unasked, and so refused, whatever it carries.
    bool isInterestedInFileDrag(const juce::StringArray &) override { return true; }
    void filesDropped(const juce::StringArray &, int, int) override {}
    bool isInterestedInTextDrag(const juce::String &) override { return true; }
    void textDropped(const juce::String &, int, int) override {}

private:
    void handleAsyncUpdate() override { updateBackgroundColor(); }
    void changeListenerCallback(juce::ChangeBroadcaster *) override { updateMenuBar(); }
    void releaseCascadeSlot();
    // A window manager places a native window when it is first shown: it
    // puts the frame where the window was asked to be (so the content lands
    // lower by the frame's title bar) or picks a place of its own. Until the
    // frame is known the window keeps the place it was asked for, puts
    // itself back there once it is, and the manager's moves on the way are
    // not the user's.
    void beginPlacement();
    void timerCallback() override;
    void endPlacement();
    void applyNativeKind();
    void activate(bool becoming_active);
    void applyLook();
    void updateTitleBarColour(const juce::Colour &background);

    window_holder *holder_;
    object *owner_;
    PatcherBoundsConstrainer constrainer_;
    int cascade_slot_ = 127;
    std::optional<juce::Point<int>> placement_;  // where a window being placed was asked to be
    int placement_ticks_ = 0, settled_ticks_ = 0;
    bool dirty_shown_ = false;
    bool floating_ = false, plain_border_ = false, hud_ = false, really_full_screen_ = false;
    bool has_zoom_ = true, has_close_ = true, has_minimise_ = true;
    bool recreate_pending_ = false, recreate_disabled_ = false;
    int saved_title_bar_height_ = 0;
    int recreations_ = 0;
    bool native_opaque_ = true;  // the opacity the native window was made with
    juce::MenuBarModel *menu_model_ = nullptr;  // the bar shown
    // Whether the active window was full screen when this one was made or
    // re-created: then the title bar keeps the system's colour.
    bool active_window_was_full_screen_ = false;
    std::optional<juce::Colour> title_bar_colour_;
    std::unique_ptr<juce::LookAndFeel_V4> hud_look_;  // the dark look of a HUD window
};

}  // namespace qor::desktop
