// One of the four toolbars of a patcher window frame, its items (made from a
// toolbar definition of the interface file), its pin and progress strip, and
// the mouse rules that slide an unpinned toolbar in and out.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_menus.h"

namespace qor::editor::frame {

class PatcherFrameComponent;
class PatcherToolbarComponent;

// An item id of the definition's entry: "-" −1, " " −2, "--" −3, ":" −100,
// else its 1-based index.
long toolbar_item_id(symbol *entry, long index);

class PatcherToolbarItemFactory : public juce::ToolbarItemFactory {
public:
    PatcherToolbarItemFactory(PatcherToolbarComponent &t, symbol *id, int position);
    void getAllToolbarItemIds(juce::Array<int> &ids) override;
    void getDefaultItemSet(juce::Array<int> &ids) override;
    juce::ToolbarItemComponent *createItem(int itemId) override;
    // Refreshes each item's enabled and on/off state for the active view.
    void updateToolbar();

    class Spacer : public juce::ToolbarItemComponent {
    public:
        Spacer() : juce::ToolbarItemComponent(-100, {}, false) {}
        bool getToolbarItemSizes(int thickness, bool, int &preferred, int &minimum, int &maximum) override;
        void paintButtonArea(juce::Graphics &, int, int, bool, bool) override {}
        void contentAreaChanged(const juce::Rectangle<int> &) override {}
    };

    PatcherToolbarComponent &toolbar;
    t_jtoolbar *definition = nullptr;  // resolved for the position, or none
    std::vector<t_jtoolbaritem *> items;
};

class PatcherToolbarItemComponent : public juce::ToolbarItemComponent, private juce::Timer {
public:
    PatcherToolbarItemComponent(PatcherToolbarComponent &t, int id, t_jtoolbaritem *entry);
    ~PatcherToolbarItemComponent() override;

    bool getToolbarItemSizes(int thickness, bool vertical, int &preferred, int &minimum, int &maximum) override;
    void paintButtonArea(juce::Graphics &g, int width, int height, bool over, bool down) override;
    void contentAreaChanged(const juce::Rectangle<int> &) override {}
    void clicked() override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void visibilityChanged() override;
    void enablementChanged() override;
    void resized() override;
    juce::String getTooltip() override { return {}; }

    // A caption shows this long after the mouse came onto the item, at once
    // when it left another item of the toolbar less than a poll ago; a shown
    // caption checks every poll whether the mouse is still on the item or
    // on the caption (milliseconds).
    static constexpr int kCaptionDelayMs = 500, kCaptionPollMs = 250;
    // The caption text: text, " - " view info, and the inserted class.
    juce::String getCaption() const;
    void showCaption();
    void hideCaption();
    bool captionShowing() const { return caption_ != nullptr; }
    juce::Component *captionComponent() const { return caption_.get(); }
    juce::String captionText() const;
    // Refreshes a shown caption after a control changed its value.
    void dialValueChanged();
    // A shown caption's text again: the view's caption owner's answer, else
    // getCaption(); an empty text hides it.
    void updateCaption(object *view);
    // The id the caption menu is built for: the command's, else the entry's.
    symbol *captionMenuId() const;
    // The extra caption-menu entries of a control ("-" first: disabled).
    juce::StringArray getCaptionMenuEntries() const;
    // Whether the id has documentation topics.
    bool hasDocumentationTopics() const;
    // Whether a click on the caption opens a menu (control entries or
    // documentation topics): its text then turns orange and underlined
    // under the pointer.
    bool hasCaptionMenu() const { return !getCaptionMenuEntries().isEmpty() || hasDocumentationTopics(); }
    // Opens the caption menu above the caption: the control's entries under
    // a header with the caption, then the documentation topics under
    // "Documentation Topics". An entry chosen goes to the control object as
    // "captionmenu", a topic opens.
    void showCaptionMenu();
    void captionMenuChosen(int index);
    // Whether the pointer is over the shown caption.
    bool captionHovered() const;
    // Runs the shown caption's check at once: it goes unless the pointer is
    // on the item or the caption, or its menu is open.
    void checkCaption();
    // Set by a control while its caption must stay (a drag that changes it).
    bool keepCaption = false;
    // The icon square, centred in the item (or in w × h when given).
    juce::Rectangle<float> getContentCenterArea(int w = 0, int h = 0) const;
    // How many icons were drawn from a freshly recoloured copy (for the
    // repaint figures).
    static long recolourings();
    // The picture that follows the mouse when a command is dragged out of
    // the toolbar: the item painted at 24 × 24 on a dark square, 90 % opaque.
    juce::Image dragImage();

    t_jtoolbaritem *const toolbarItem;
    PatcherToolbarComponent &toolbar;
    t_jcommand *command = nullptr;
    std::unique_ptr<juce::Drawable> icon, downIcon;
    bool hideCaptionOnClick = false;
    bool pressArmed = false, pressFired = false, menuShowing = false;
    float iconSize = 16.0f;
    std::unique_ptr<juce::Component> controlComponent;
    t_jcontrol *control = nullptr;
    object *controlObject = nullptr;
    std::unique_ptr<juce::GlowEffect> glow;
    double pressTime = 0;

private:
    void timerCallback() override;
    void paintNameInButtonArea(juce::Graphics &g, int width, int height, juce::Colour colour);
    void drawIcon(juce::Graphics &g, const juce::Drawable &d, juce::Colour fg, juce::Colour bg, bool glowing,
                  juce::Colour glowColour, int width, int height);
    void popupMenu();
    // A press of a menu item held for its menu that has not opened it yet.
    bool pressPending() const { return pressArmed && !pressFired; }

    struct recoloured {
        const juce::Drawable *from = nullptr;
        juce::Colour fg, bg;
        std::unique_ptr<juce::Drawable> drawable;
    } recoloured_;
    // The caption's text for the view: its caption owner's answer, else
    // getCaption().
    juce::String captionFor(object *view) const;

    std::unique_ptr<juce::Component> caption_;
    int captionDelay_ = 0;
    bool captionMenuOpen_ = false;
};

// The drawable of an icon found on the search path ("interfaces" first), or
// null after logging why.
std::unique_ptr<juce::Drawable> createDrawableForIcon(symbol *name);

class ToolbarProgressComponent : public juce::Component {
public:
    explicit ToolbarProgressComponent(PatcherToolbarComponent &t) : toolbar(t) { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics &g) override;
    void resized() override;
    // Each repaints and answers true when the value changed (a value that
    // is not a number always counts as changed).
    bool setProgress(double p);
    bool setColourName(symbol *name);
    float progress = 0;
    symbol *colourName = gensym("toolbar_active_unique");
    PatcherToolbarComponent &toolbar;
};

class PatcherToolbarPinComponent : public juce::Component {
public:
    explicit PatcherToolbarPinComponent(PatcherToolbarComponent &t) : toolbar(t) {}
    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    PatcherToolbarComponent &toolbar;
    bool over = false;
};

// Watches the mouse over the frame: a pointer that nears an unpinned
// toolbar's edge shows it after 150 ms; one that leaves hides it after 400.
class PatcherToolbarPatcherComponentMouseListener : public juce::MouseListener,
                                                    public juce::ComponentListener,
                                                    public juce::Timer {
public:
    explicit PatcherToolbarPatcherComponentMouseListener(PatcherToolbarComponent &t) : toolbar(t) {}
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
    void timerCallback() override;
    // The rule for one pointer position (the event's button state given).
    void arm(juce::Point<int> screen, bool leftButtonDown);
    PatcherToolbarComponent &toolbar;
    bool showPending = false;
};

class PatcherToolbarEditorMouseListener : public juce::MouseListener {
public:
    explicit PatcherToolbarEditorMouseListener(PatcherToolbarComponent &t) : toolbar(t) {}
    void mouseDown(const juce::MouseEvent &e) override;
    PatcherToolbarComponent &toolbar;
};

class PatcherToolbarComponent : public juce::Toolbar {
public:
    enum Position { bottom = 0, top = 1, left = 2, right = 3 };
    static constexpr int thickness = 34;

    PatcherToolbarComponent(PatcherFrameComponent &f, Position p);
    ~PatcherToolbarComponent() override;

    void mouseDown(const juce::MouseEvent &) override {}
    void paint(juce::Graphics &g) override;
    void resized() override;
    void moved() override;
    // The length the items are laid out in: the toolbar's extent along its
    // items less 16 (8 free at either end).
    int getLength() const { return (isVertical() ? getHeight() : getWidth()) - 16; }

    void init();
    bool getPatcherToolbarPinnedAttribute() const;
    void setPinned(bool on);  // the pin change of one toolbar
    void setAllToolbarsPinned(bool on);
    juce::Rectangle<int> getBoundsForDynamicLayout() const;
    void showDynamicToolbar(bool animate);
    void hideDynamicToolbar();
    bool isScreenPositionInActivationArea(juce::Point<int> screen) const;
    bool isWindowActive() const;
    void addProgressBar();
    void updateTimer();
    void positionPin();
    int findMidpointSpaceBetweenIcons() const;
    bool isAnimating() const;
    bool hasItems() const { return getNumItems() > 0; }
    void showEditMenu(juce::Point<int> screen, PatcherToolbarItemComponent *item);
    // The item lists of the edit menu (ids of the definition's entries).
    void getItemsToAdd(std::vector<t_jtoolbaritem *> *eligible, std::vector<t_jtoolbaritem *> *hiddenItems,
                       std::vector<t_jtoolbaritem *> *shown) const;
    void resetToDefault();

    PatcherFrameComponent &frame;
    symbol *toolbarId;
    const Position position;
    std::unique_ptr<PatcherToolbarItemFactory> factory;
    int activationMargin = 4;
    bool pinned = true;
    bool shown = true;
    bool heldOpen = false;
    bool barOpen = false;  // the left browser bar is open beside this toolbar
    std::unique_ptr<PatcherToolbarPatcherComponentMouseListener> patcherMouseListener;
    bool windowWasActive = false;
    std::unique_ptr<PatcherToolbarPinComponent> pin;
    bool mouseInside = false;
    std::unique_ptr<PatcherToolbarEditorMouseListener> editorMouseListener;
    juce::int64 lastItemExitTime = 0;
    std::unique_ptr<ToolbarProgressComponent> progressBar;

private:
    void layoutItems();
    void animateTo(juce::Rectangle<int> bounds);
};

}  // namespace qor::editor::frame
