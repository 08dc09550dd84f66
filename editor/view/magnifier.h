// The magnifier: a round, always-on-top lens that shows the patcher under
// the pointer two times enlarged. It holds a second view of that patcher
// (the floating view, without a window of its own) cut to a circle, keeps
// the floating view's visible area centred on the canvas point under the
// pointer, and keeps the lock and presentation modes and the selections of
// the two views equal. The lens is dragged by the piece between its rim and
// its corner; its settings button chooses whether it follows the pointer
// always or only with Alt held.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "qor/qor.h"

namespace qor::editor {

class ClippedToPathComponent;
class PatcherComponent;
class PatcherMagnifierComponent;

struct t_magnifier {
    object ob;
    PatcherMagnifierComponent *component;
    object *patcherview;          // the view magnified
    object *floatingpatcherview;  // the lens's own view of its patcher
};

class SettingsButtonComponentListener {
public:
    virtual ~SettingsButtonComponentListener() = default;
    virtual void settingsButtonClicked() = 0;
};

// The small triangle in the lens's corner that opens its settings.
class SettingsButtonComponent : public juce::Component {
public:
    explicit SettingsButtonComponent(SettingsButtonComponentListener *l) : listener(l) {}
    void mouseDown(const juce::MouseEvent &) override {
        if (listener) listener->settingsButtonClicked();
    }
    void paint(juce::Graphics &g) override;
    SettingsButtonComponentListener *listener;
};

class PatcherMagnifierComponent : public juce::Component, public SettingsButtonComponentListener {
public:
    enum Mode { underCursor = 1, underCursorWithAlt = 2 };
    static constexpr int kRim = 5;

    explicit PatcherMagnifierComponent(t_magnifier *owner);
    ~PatcherMagnifierComponent() override;

    void mouseMove(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &) override {}
    bool hitTest(int, int) override { return true; }
    void paint(juce::Graphics &g) override;
    void resized() override;
    void settingsButtonClicked() override;

    // Shows the lens where it was last hidden (centred on the main display
    // the first time) or hides it and stops magnifying.
    void toggle();
    // Magnifies what lies under a screen point: the patcher there becomes
    // the source when its view allows it.
    void updateWithScreenPosition(juce::Point<int> screen);
    // The deepest component under a screen point in the windows below the
    // lens, or null.
    juce::Component *findComponentAt(juce::Point<int> screen);
    void createPatcherview();
    void centerMagnifierOnPosition(juce::Point<int> screen);
    // Copies a shown attribute from one view to the other.
    void synchronizeAttr(symbol *name, bool fromSource);
    // Frees the floating view and forgets the source: the lens goes dark.
    void stopMagnifying();
    // Lets go of a floating view that is being freed elsewhere.
    void forgetFloatingView();
    // Cuts the lens's window to its circle and corner piece.
    void shapeWindow();

    Mode getMode() const { return mode_; }
    void setMode(Mode m) { mode_ = m; }
    PatcherComponent *getSourceCanvas() const { return sourceCanvas_; }
    object *getSourceView() const { return sourceView_; }
    object *getFloatingView() const { return floatingView_; }
    SettingsButtonComponent &getSettingsButton() const { return *settingsButton_; }
    ClippedToPathComponent &getContentHolder() const { return *contentHolder_; }
    const juce::Path &getLensPath() const { return lensPath_; }
    const juce::Path &getHandlePath() const { return handlePath_; }

    // The menu of the settings button; the chosen id, 0 or less when
    // dismissed (tests may answer in its place).
    static int (*popup)(t_jpopupmenu *menu, t_rect screen, int preselected);

private:
    std::vector<symbol *> synchronized_;
    t_magnifier *owner_;
    Mode mode_ = underCursor;
    std::unique_ptr<SettingsButtonComponent> settingsButton_;
    std::unique_ptr<ClippedToPathComponent> contentHolder_;
    juce::Path handlePath_, lensPath_;
    juce::Point<int> dragStart_;
    PatcherComponent *sourceCanvas_ = nullptr;
    object *sourceView_ = nullptr, *floatingView_ = nullptr;
    bool dragForbidden_ = true;
    bool menuOpen_ = false;
};

// The process's lens, made on the first toggle; null before.
t_magnifier *magnifier_instance();
// Where the lens was last hidden (0, 0 until then).
juce::Point<int> magnifier_lastposition();

}  // namespace qor::editor

extern "C" {
void magnifier_initclass(void);
void magnifier_toggle(void);
void magnifier_shutdown(void);
}
