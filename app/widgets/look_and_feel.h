// The program-wide look-and-feel: every toolkit widget without a look of its
// own (popup menus, buttons, toggles, slider text boxes, scroll bars, tab
// bars, table headers, toolbars, tooltips, window borders, carets) is drawn
// from the named theme colours, and lists, sidebars and bars share its row,
// section-header, bar and disclosure painters.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor::app {

// Appends a closed rectangle whose corners are each rounded with the radius
// or square.
void createRoundedPath(juce::Path &path, float x, float y, float width, float height, float radius, bool topLeft,
                       bool topRight, bool bottomLeft, bool bottomRight);

class QorLookAndFeel : public juce::LookAndFeel_V1 {
public:
    // The popup-menu background, a colour of the program's own.
    enum ColourIds { menuBackgroundColourId = 0x2740001 };
    // A scroll bar whose properties hold this flag set fades out (overlay
    // scroll bars): thinner, and drawn even when everything is visible.
    static constexpr const char *scrollbarFadesProperty = "qorfades";

    QorLookAndFeel();
    ~QorLookAndFeel() override;

    // Reloads the theme colours of the menus (not while the program starts).
    void updateThemeColors();

    // The look-and-feel in use when it is one of these, else null.
    static QorLookAndFeel *getDefault();

    double menuItemHeightScale = 1.5;
    int menuLeftBorder = 0;
    int menuStyle = 1;

    // Scroll bars.
    void drawScrollbarButton(juce::Graphics &, juce::ScrollBar &, int width, int height, int buttonDirection,
                             bool isScrollbarVertical, bool isMouseOver, bool isButtonDown) override;
    void drawScrollbar(juce::Graphics &, juce::ScrollBar &, int x, int y, int width, int height, bool isVertical,
                       int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    juce::ImageEffectFilter *getScrollbarEffect() override { return nullptr; }
    int getDefaultScrollbarWidth() override { return 15; }
    int getScrollbarButtonSize(juce::ScrollBar &) override { return 0; }

    juce::Typeface::Ptr getTypefaceForFont(const juce::Font &) override;
    void playAlertSound() override {}

    // Buttons.
    void drawButtonBackground(juce::Graphics &, juce::Button &, const juce::Colour &, bool isMouseOver,
                              bool isButtonDown) override;
    void drawButtonText(juce::Graphics &, juce::TextButton &, bool isMouseOver, bool isButtonDown) override;
    void drawToggleButton(juce::Graphics &, juce::ToggleButton &, bool isMouseOver, bool isButtonDown) override;
    void drawTickBox(juce::Graphics &, juce::Component &, float x, float y, float w, float h, bool ticked,
                     bool isEnabled, bool isMouseOver, bool isButtonDown) override;
    juce::CaretComponent *createCaretComponent(juce::Component *keyFocusOwner) override;

    // Popup menus.
    void drawPopupMenuBackground(juce::Graphics &, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics &, const juce::Rectangle<int> &area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String &text,
                           const juce::String &shortcutText, const juce::Drawable *icon,
                           const juce::Colour *textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String &text, bool isSeparator, int standardHeight, int &idealWidth,
                                   int &idealHeight) override;
    int getMenuWindowFlags() override;
    int getPopupMenuBorderSize() override { return 1; }

    juce::Label *createSliderTextBox(juce::Slider &) override;
    juce::Font getTooltipFont();
    void drawTooltip(juce::Graphics &, const juce::String &text, int width, int height) override;
    void drawResizableWindowBorder(juce::Graphics &, int width, int height, const juce::BorderSize<int> &border,
                                   juce::ResizableWindow &) override;

    // Tabs.
    int getTabButtonSpaceAroundImage() override { return 0; }
    int getTabButtonOverlap(int) override { return 0; }
    int getTabButtonBestWidth(juce::TabBarButton &, int tabDepth) override;
    void drawTabButton(juce::TabBarButton &, juce::Graphics &, bool isMouseOver, bool isMouseDown) override;
    void drawTabButtonText(juce::TabBarButton &, juce::Graphics &, bool isMouseOver, bool isMouseDown) override;
    void drawTabAreaBehindFrontButton(juce::TabbedButtonBar &, juce::Graphics &, int, int) override {}
    void createTabButtonShape(juce::TabBarButton &, juce::Path &, bool isMouseOver, bool isMouseDown) override;
    void fillTabButtonShape(juce::TabBarButton &, juce::Graphics &, const juce::Path &, bool isMouseOver,
                            bool isMouseDown) override;

    // Table headers and toolbars.
    void drawTableHeaderBackground(juce::Graphics &, juce::TableHeaderComponent &) override;
    void drawTableHeaderColumn(juce::Graphics &, juce::TableHeaderComponent &, const juce::String &name, int id,
                               int width, int height, bool isMouseOver, bool isMouseDown, int flags) override;
    void paintToolbarBackground(juce::Graphics &, int width, int height, juce::Toolbar &) override;
    void paintToolbarButtonBackground(juce::Graphics &, int, int, bool, bool, juce::ToolbarItemComponent &) override {}

    // Shared painters of lists, sidebars and bars.
    void paintBarBackground(juce::Graphics &, int width, int height, bool isVertical, bool isActive);
    void paintRowItem(juce::Graphics &, int width, int height, bool isSelected, bool isActive, const juce::Font &font,
                      const juce::Image &icon, const juce::Image *secondIcon, const juce::String &text,
                      const juce::String &detail, bool dashSeparator);
    void fillHeaderBackground(juce::Graphics &, int width, int height, bool emphasised, bool bottomLine);
    void paintSectionHeader(juce::Graphics &, int width, int height, bool emphasised, const juce::String &title,
                            bool hasDisclosure, bool isOpen, const juce::Font &font, const juce::String &detail,
                            bool bottomLine);
    void drawDisclosureTriangle(juce::Graphics &, juce::Colour colour, int width, int height, bool isOpen,
                                bool isMouseOver);

    // A tab's text without its leading "%" signs, and the indent they ask
    // for (one width of "M" in the font each).
    static juce::String tabText(const juce::String &text, const juce::Font &font, float &indent);

private:
    std::map<juce::String, juce::String> faces_;
};

}  // namespace qor::app
