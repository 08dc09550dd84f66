// The program-wide look-and-feel: see look_and_feel.h.
#include "app/widgets/look_and_feel.h"

#include <algorithm>
#include <cmath>

#include "app/widgets/small_widgets.h"
#include "app/widgets/widget_services.h"
#include "platform/toolkit_text.h"
#include "qor/qor.h"
#include "qor/qor_eventcontext.h"
#include "qor/qor_jfont.h"

namespace qor::app {

namespace {

constexpr float kPi = juce::MathConstants<float>::pi;

// The colour is looked up by name on each call and not kept here, so painters that use it ask for
// the theme's current value every time they draw.
juce::Colour posttext() { return theme_colour("qorwindow_posttext"); }

// Bars on the left or right stack their tabs downwards, which changes the tab length, the text
// alignment and the lines that get drawn.
bool is_vertical(juce::TabbedButtonBar::Orientation o) {
    return o == juce::TabbedButtonBar::TabsAtLeft || o == juce::TabbedButtonBar::TabsAtRight;
}

// Used for drawing tab text. getTabButtonBestWidth measures with a font of its own, so a change of
// size here leaves the tab widths as they are.
juce::Font tab_font() { return system_font(12.6f, juce::Font::bold); }

void line(juce::Graphics &g, float x0, float y0, float x1, float y1) { g.drawLine(x0, y0, x1, y1, 1.0f); }

}  // namespace

// Traces the outline clockwise from the top left: top edge, right edge, bottom edge, left edge.
// The flags come in a different order from the drawing, with bottomLeft before bottomRight. The
// radius is not clamped, so callers must keep twice the radius within both width and height or the
// corners run into each other.
void createRoundedPath(juce::Path &path, float x, float y, float width, float height, float radius, bool topLeft,
                       bool topRight, bool bottomLeft, bool bottomRight) {
    const float d = 2 * radius, r = x + width, b = y + height;
    if (topLeft) {
        // Starting one radius below the corner puts the pen exactly where the arc begins, so no
        // stray line leads into it.
        path.startNewSubPath(x, y + radius);
        // JUCE measures arc angles clockwise from twelve o'clock, so 3*pi/2 to 2*pi runs from the
        // left side to the top. The final false continues the current sub-path; true would break
        // the outline into pieces that could not be filled or closed as one shape.
        path.addArc(x, y, d, d, 3 * kPi / 2, 2 * kPi, false);
    } else {
        path.startNewSubPath(x, y);
    }
    if (topRight) {
        path.lineTo(r - radius, y);
        path.addArc(r - d, y, d, d, 0, kPi / 2, false);
    } else {
        path.lineTo(r, y);
    }
    if (bottomRight) {
        path.lineTo(r, b - radius);
        path.addArc(r - d, b - d, d, d, kPi / 2, kPi, false);
    } else {
        path.lineTo(r, b);
    }
    if (bottomLeft) {
        path.lineTo(x + radius, b);
        path.addArc(x, b - d, d, d, kPi, 3 * kPi / 2, false);
    } else {
        path.lineTo(x, b);
    }
    // Closing draws the left edge, from the end of the bottom-left corner back to the starting
    // point.
    path.closeSubPath();
}

QorLookAndFeel::QorLookAndFeel() {
    // A fallback for construction during startup, when updateThemeColors returns without setting
    // anything. Outside startup the theme's value replaces it a few lines further on.
    setColour(menuBackgroundColourId, juce::Colour(198, 198, 198).withAlpha(0.95f));
    setColour(juce::PopupMenu::headerTextColourId, juce::Colour(128, 128, 128));
    // Fully transparent, because drawPopupMenuBackground paints with menuBackgroundColourId
    // instead and the area outside its rounded corners has to stay see-through.
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0x00000000));
    updateThemeColors();
    // Row height as a multiple of the font height when the menu sets no standard height: a font 14
    // high gives rows of 21.
    menuItemHeightScale = 1.5;
    // Zero means that the left gutter is as wide as the row is high; any other value is used as a
    // width in pixels.
    menuLeftBorder = 0;
    // Style 2 means a square, bordered menu with no window shadow and no ticks. Any other value
    // gives the rounded look.
    menuStyle = 1;
}

QorLookAndFeel::~QorLookAndFeel() = default;

// Copies the theme's menu colours into this object, so it has to be called again after a theme
// change for menus to follow. During startup it does nothing, and an object built then keeps its
// fallback colours until a later call.
void QorLookAndFeel::updateThemeColors() {
    if (eventcontext_insideclass(EVENTCONTEXT_CLASS_STARTUP)) return;
    setColour(menuBackgroundColourId, theme_colour("menu_background"));
    setColour(juce::PopupMenu::textColourId, theme_colour("menu_text"));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, theme_colour("menu_highlighted_background"));
    setColour(juce::PopupMenu::highlightedTextColourId, theme_colour("menu_highlighted_text"));
}

// Gives null when the current default look-and-feel is of another class, so callers have to check
// the result.
QorLookAndFeel *QorLookAndFeel::getDefault() {
    return dynamic_cast<QorLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel());
}

// --- Scroll bars -----------------------------------------------------------------

void QorLookAndFeel::drawScrollbarButton(juce::Graphics &, juce::ScrollBar &, int, int, int, bool, bool, bool) {}

// Draws the thumb and no track. A bar that carries the fading property gets a slimmer, outlined
// thumb in theme colours; other bars get a plain grey one.
void QorLookAndFeel::drawScrollbar(juce::Graphics &g, juce::ScrollBar &bar, int x, int y, int, int,
                                   bool isVertical, int thumbStart, int thumbSize, bool isMouseOver,
                                   bool isMouseDown) {
    const bool fades = static_cast<bool>(bar.getProperties().getWithDefault(scrollbarFadesProperty, false));
    const float inset = fades ? 2.0f : 4.0f, thickness = fades ? 7.0f : 8.0f;
    if (thumbSize <= 0) return;
    // thumbStart and thumbSize run along the scrolling direction, while the inset applies across
    // it. Four pixels are left free at both ends: a thumb of 30 starting at 10 is drawn from 14
    // with a length of 22.
    const juce::Rectangle<float> thumb =
        isVertical ? juce::Rectangle<float>(x + inset, thumbStart + 4.0f, thickness, thumbSize - 8.0f)
                   : juce::Rectangle<float>(thumbStart + 4.0f, y + inset, thumbSize - 8.0f, thickness);
    const bool hot = isMouseOver || isMouseDown;
    if (fades) {
        g.setColour(theme_colour(hot ? "scrollbar_fading_mouseover" : "scrollbar_fading_nonmouseover"));
        g.fillRoundedRectangle(thumb, 4.0f);
        g.setColour(juce::Colours::white.withAlpha(0.92f));
        g.drawRoundedRectangle(thumb, 4.0f, 0.4f);
    } else if (bar.getRangeLimit().getLength() > bar.getCurrentRangeSize()) {
        // A bar that does not fade shows its thumb only while the whole range is longer than the
        // visible part, so content that fits leaves the bar empty.
        g.setColour(hot ? juce::Colour(125, 125, 125) : juce::Colour(193, 193, 193));
        g.fillRoundedRectangle(thumb, 4.0f);
    }
}

// Maps the requested family to the one that is really used, then lets the base class load it.
// Results are kept in faces_ under the requested name, so the font lookup runs once for a name and
// not on every text draw.
juce::Typeface::Ptr QorLookAndFeel::getTypefaceForFont(const juce::Font &font) {
    if (font.getTypefaceName() == "Sans Serif") {
        // This font is built afresh from name, height and style flags; other attributes of the
        // original are not carried over.
        juce::Font f(juce::Font::getDefaultSansSerifFontName(), font.getHeight(), font.getStyleFlags());
        return LookAndFeel_V1::getTypefaceForFont(f);
    }
    const juce::String name = font.getTypefaceName();
    // Names that begin with '<' are JUCE's own placeholders, such as the one for the default
    // sans-serif face. The base class resolves them itself, so they must not go through the font
    // lookup.
    if (name.isEmpty() || name.startsWithChar('<')) return LookAndFeel_V1::getTypefaceForFont(font);
    // The family the program's drawn text gets for the name (a face that is
    // not installed becomes fontconfig's best match). Finding it asks the
    // toolkit for a typeface of that family, which comes back here: that
    // inner question takes the family as it is named.
    static thread_local bool resolving = false;
    auto found = faces_.find(name);
    if (found == faces_.end()) {
        // The inner call leaves before anything is stored, so faces_ receives just the outer
        // call's final answer. Without this exit the two lookups would call each other without
        // end.
        if (resolving) return LookAndFeel_V1::getTypefaceForFont(font);
        symbol *family = nullptr;
        resolving = true;
        jfont_normalizefontname(gensym(name.toRawUTF8()), &family, nullptr);
        resolving = false;
        // When the lookup yields no family, the name is stored as its own answer. The unchanged
        // name then takes the short way out below, and the failed lookup is not repeated.
        found = faces_.emplace(name, family && *family->name ? qor::platform::toolkit_string(family->name) : name).first;
    }
    if (found->second == name) return LookAndFeel_V1::getTypefaceForFont(font);
    // Working on a copy keeps height and style as requested; only the family name changes.
    juce::Font f(font);
    f.setTypefaceName(found->second);
    return LookAndFeel_V1::getTypefaceForFont(f);
}

// --- Buttons -----------------------------------------------------------------

void QorLookAndFeel::drawButtonBackground(juce::Graphics &g, juce::Button &button, const juce::Colour &,
                                          bool isMouseOver, bool) {
    // Under the mouse the stroke is 2 pixels wide instead of 1. Moving the outline in by another
    // half pixel keeps its outer edge in place: 0.5 less half of 1, and 1.0 less half of 2, both
    // give 0.
    const float o = isMouseOver ? 0.5f : 0.0f;
    const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    const float x = 0.5f + o, y = 2.5f + o;
    // On a side joined to a neighbour the width is not reduced, so without hover the right edge
    // falls half a pixel beyond the button. There it coincides with the left edge of a neighbour
    // that starts where this button ends, and the two do not show a double line.
    const float w = button.getWidth() - 2 * o - (right ? 0.0f : 1.0f);
    const float h = button.getHeight() - 2 * (2.5f + o);
    juce::Path outline;
    // Joined sides get square corners, so a row of connected buttons reads as one pill. A button
    // 25 high has h = 20 and a radius of 8.6 without hover; the two corners on a side take 17.2 of
    // the 20.
    createRoundedPath(outline, x, y, w, h, 0.43f * h, !left, !right, !left, !right);
    juce::Colour colour = posttext();
    if (!button.isEnabled()) {
        colour = colour.withAlpha(0.5f);
    } else {
        auto *window = button.findParentComponentOfClass<juce::TopLevelWindow>();
        // An enabled button is dimmed slightly when its window is not the active one, and also
        // when it sits in no top-level window.
        if (!(window && window->isActiveWindow())) colour = colour.withAlpha(0.85f);
    }
    g.setColour(colour);
    g.strokePath(outline, juce::PathStrokeType(isMouseOver ? 2.0f : 1.0f));
}

void QorLookAndFeel::drawButtonText(juce::Graphics &g, juce::TextButton &button, bool isMouseOver,
                                    bool isButtonDown) {
    juce::Colour colour = posttext();
    if (isMouseOver && button.isEnabled()) colour = colour.brighter(0.1f);
    // The base class reads the text colour from the button itself, so it is written there on each
    // paint. Text colours assigned to a button elsewhere are therefore overwritten. Both ids get
    // the same value, so the toggle state does not alter the text.
    button.setColour(juce::TextButton::textColourOffId, colour);
    button.setColour(juce::TextButton::textColourOnId, colour);
    LookAndFeel_V2::drawButtonText(g, button, isMouseOver, isButtonDown);
}

void QorLookAndFeel::drawToggleButton(juce::Graphics &g, juce::ToggleButton &button, bool isMouseOver,
                                      bool isButtonDown) {
    // The text size follows the button height up to a limit of 15, reached at a height of 20. A
    // button 16 high gets text of 12 and a box of 13.2.
    const float size = std::min(0.75f * button.getHeight(), 15.0f);
    const float tick = 1.1f * size;
    drawTickBox(g, button, 4.0f, (button.getHeight() - tick) / 2, tick, tick, button.getToggleState(),
                button.isEnabled(), isMouseOver, isButtonDown);
    g.setColour(button.findColour(juce::ToggleButton::textColourId));
    g.setFont(size);
    // Must come after setColour, which would replace the opacity again. The box was drawn before
    // this and is not dimmed, since drawTickBox ignores the enabled flag.
    if (!button.isEnabled()) g.setOpacity(0.5f);
    const int t = juce::roundToInt(tick);
    juce::Rectangle<int> area = button.getLocalBounds().withTrimmedLeft(t + 10);
    // Keeps the width from going negative on narrow buttons: the floor of 2 less the margin of 2
    // gives 0. A button 100 wide with a box of 13 leaves 75 for the text.
    area.setWidth(std::max(button.getWidth() - t - 10, 2) - 2);
    g.drawFittedText(button.getButtonText(), area, juce::Justification::centredLeft, 10, 1.0f);
}

void QorLookAndFeel::drawTickBox(juce::Graphics &g, juce::Component &component, float x, float y, float w,
                                 float h, bool ticked, bool, bool, bool) {
    // The outline uses this id whether or not the button is enabled; tickColourId is for the tick
    // alone.
    g.setColour(component.findColour(juce::ToggleButton::tickDisabledColourId));
    g.drawRoundedRectangle(x, y, w, h, 4.0f, 1.0f);
    if (!ticked) return;
    const juce::Path tick = getTickShape(0.75f);
    g.setColour(component.findColour(juce::ToggleButton::tickColourId));
    // The tick is stretched to this area without keeping its proportions. The clamps give an empty
    // area, not a negative one, for boxes narrower than 8 or lower than 10.
    const juce::Rectangle<float> into(x + 4, y + 5, std::max(w - 8, 0.0f), std::max(h - 10, 0.0f));
    g.fillPath(tick, tick.getTransformToScaleToFit(into, false));
}

// The caller takes ownership of the new caret, as JUCE expects of this factory method.
juce::CaretComponent *QorLookAndFeel::createCaretComponent(juce::Component *owner) {
    return new QorCaretComponent(owner);
}

// --- Popup menus ---------------------------------------------------------------

juce::Font QorLookAndFeel::getPopupMenuFont() { return system_font(14.0f, juce::Font::bold); }

int QorLookAndFeel::getMenuWindowFlags() {
    // Without a semi-transparent window the rounded corners and the translucent background could
    // not show what lies behind the menu.
    int flags = juce::ComponentPeer::windowIsSemiTransparent;
    if (menuStyle != 2) flags |= juce::ComponentPeer::windowHasDropShadow;
    return flags;
}

void QorLookAndFeel::drawPopupMenuBackground(juce::Graphics &g, int width, int height) {
    g.setColour(findColour(menuBackgroundColourId));
    if (menuStyle == 2) {
        g.fillRect(0, 0, width, height);
        g.setColour(findColour(juce::PopupMenu::textColourId));
        g.drawRect(0, 0, width, height, 1);
    } else {
        g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 3.0f);
    }
}

void QorLookAndFeel::getIdealPopupMenuItemSize(const juce::String &text, bool isSeparator, int standardHeight,
                                               int &idealWidth, int &idealHeight) {
    // A separator takes half the standard row height, so 18 gives 9, or 10 when no standard height
    // is set.
    if (isSeparator) {
        idealWidth = 50;
        idealHeight = standardHeight > 0 ? standardHeight / 2 : 10;
        return;
    }
    juce::Font font = getPopupMenuFont();
    if (standardHeight > 0) {
        // With a fixed row height the font may take up at most two thirds of it: rows of 18 limit
        // the font to 12. Without one, the row grows from the font instead.
        if (font.getHeight() > standardHeight / 1.5f) font.setHeight(standardHeight / 1.5f);
        idealHeight = standardHeight;
    } else {
        idealHeight = static_cast<int>(std::nearbyint(font.getHeight() * menuItemHeightScale));
    }
    // The same gutter rule is applied in drawPopupMenuItem, with the row's real height. Change
    // both together, or the text will be drawn with other margins than the width allowed for.
    const int gutter = menuLeftBorder != 0 ? menuLeftBorder : idealHeight;
    idealWidth = font.getStringWidth(text) + 2 * gutter;
}

void QorLookAndFeel::drawPopupMenuItem(juce::Graphics &g, const juce::Rectangle<int> &area, bool isSeparator,
                                       bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                       const juce::String &text, const juce::String &shortcutText,
                                       const juce::Drawable *icon, const juce::Colour *textColour) {
    // Only the size of the area is used. Drawing assumes that the origin of the graphics context
    // is already the row's top left corner.
    const int w = area.getWidth(), h = area.getHeight();
    const float m = h / 2.0f;
    if (isSeparator) {
        // A faint dark line with a light one directly below gives an engraved groove. The cast to
        // uint8 picks the overload that takes alpha from 0 to 255; the float one expects 0 to 1.
        g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x33)));
        line(g, 5.5f, m, w - 5.5f, m);
        g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x66)));
        line(g, 5.5f, m + 1, w - 5.5f, m + 1);
        return;
    }
    juce::Colour colour = textColour ? *textColour : findColour(juce::PopupMenu::textColourId);
    if (isHighlighted) {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect(1, 1, w - 2, h - 2);
        // The highlight colour wins even over a text colour that the item brought with it.
        colour = findColour(juce::PopupMenu::highlightedTextColourId);
    }
    g.setColour(colour);
    // setColour resets the opacity, so this has to follow it. It then holds for the text, tick,
    // shortcut and submenu arrow.
    if (!isActive) g.setOpacity(0.3f);
    juce::Font font = getPopupMenuFont();
    if (font.getHeight() > h / 1.3f) font.setHeight(h / 1.3f);
    g.setFont(font);
    const int gutter = menuLeftBorder != 0 ? menuLeftBorder : h;
    if (icon) {
        // The icon belongs to the caller and is const, so the recolouring is done on a private
        // copy.
        std::unique_ptr<juce::Drawable> copy = icon->createCopy();
        // The icon draws with its own fills and not with the context's colour, so the dimming of
        // an inactive item has to be part of the fill colour.
        const juce::Colour single = isActive ? colour : colour.withAlpha(0.3f);
        // Every colour of the icon becomes the single text colour.
        std::function<void(juce::Component &)> recolour = [&](juce::Component &c) {
            if (auto *shape = dynamic_cast<juce::DrawableShape *>(&c)) {
                shape->setFill(juce::FillType(single));
                // An invisible stroke is left alone; giving it the text colour would add an
                // outline that the icon does not have.
                if (!shape->getStrokeFill().isInvisible()) shape->setStrokeFill(juce::FillType(single));
            }
            // A composite drawable holds its parts as child components, so the walk goes down
            // through nested groups. The function calls itself by name, which is why it is held in
            // a std::function.
            for (juce::Component *child : c.getChildren()) recolour(*child);
        };
        recolour(*copy);
        const float x0 = menuStyle == 2 ? static_cast<float>(gutter) : 2.0f;
        // Large icons shrink to fit the square, while small ones keep their size and are centred
        // in it.
        copy->drawWithin(g, juce::Rectangle<float>(x0, 2.0f, h - 4.0f, h - 4.0f),
                         juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    } else if (isTicked && menuStyle != 2) {
        const juce::Path tick = getTickShape(1.0f);
        const float ascent = font.getAscent();
        // The tick is as tall as the font's ascent, centred on the row and kept in proportion
        // inside the gutter. An item with an icon shows no tick, since the icon takes that place.
        g.fillPath(tick, tick.getTransformToScaleToFit(
                             juce::Rectangle<float>(2.0f, m - ascent / 2, gutter - 4.0f, ascent), true));
    }
    g.drawFittedText(text, gutter, 0, w - gutter - 4, h, juce::Justification::centredLeft, 1);
    if (shortcutText.isNotEmpty()) {
        juce::Font small = font;
        // The shortcut is set smaller and narrower than the item text and ends 8 pixels from the
        // right edge.
        small.setHeight(font.getHeight() * 0.75f);
        small.setHorizontalScale(0.95f);
        g.setFont(small);
        g.drawText(shortcutText, gutter, 0, w - gutter - 8, h, juce::Justification::centredRight, true);
    }
    if (hasSubMenu) {
        // The arrow is sized from the unreduced menu font and placed by row height: on a row 200
        // wide and 20 high its flat side stands at 188, pointing right.
        const float a = 0.6f * getPopupMenuFont().getAscent(), xa = w - 0.6f * h;
        juce::Path arrow;
        arrow.addTriangle(xa, m - a / 2, xa, m + a / 2, xa + 0.6f * a, m);
        g.fillPath(arrow);
    }
}

// --- Slider text boxes, tooltips, windows ------------------------------------------

juce::Label *QorLookAndFeel::createSliderTextBox(juce::Slider &slider) {
    auto *label = new juce::Label("n", {});
    label->setJustificationType(juce::Justification::centred);
    // In the bar style the value is written over the slider's bar, so the label's background is
    // transparent to keep the bar visible. The editor gets a background at 70 percent so that
    // typed text stays readable.
    const bool bar = slider.getSliderStyle() == juce::Slider::LinearBar;
    const juce::Colour text = slider.findColour(juce::Slider::textBoxTextColourId);
    const juce::Colour background = slider.findColour(juce::Slider::textBoxBackgroundColourId);
    const juce::Colour outline = slider.findColour(juce::Slider::textBoxOutlineColourId);
    label->setColour(juce::Label::textColourId, text);
    label->setColour(juce::Label::backgroundColourId, bar ? juce::Colours::transparentBlack : background);
    label->setColour(juce::Label::outlineColourId, outline);
    // The TextEditor ids are set on the label because it passes them to the editor it opens when
    // the value is edited.
    label->setColour(juce::TextEditor::textColourId, text);
    label->setColour(juce::TextEditor::backgroundColourId, background.withAlpha(bar ? 0.7f : 1.0f));
    label->setColour(juce::TextEditor::outlineColourId, outline);
    label->setFont(ui_font("Arial", 14.0f, juce::Font::plain));
    return label;
}

juce::Font QorLookAndFeel::getTooltipFont() { return system_font(13.0f, juce::Font::plain); }

void QorLookAndFeel::drawTooltip(juce::Graphics &g, const juce::String &text, int width, int height) {
    g.fillAll(findColour(juce::TooltipWindow::backgroundColourId));
    g.setColour(findColour(juce::TooltipWindow::outlineColourId));
    g.drawRect(0, 0, width, height, 1);
    g.setColour(findColour(juce::TooltipWindow::textColourId));
    g.setFont(getTooltipFont());
    g.drawFittedText(text, 4, 0, width - 8, height, juce::Justification::centred, 10);
}

void QorLookAndFeel::drawResizableWindowBorder(juce::Graphics &g, int width, int height,
                                               const juce::BorderSize<int> &border, juce::ResizableWindow &) {
    const float t = static_cast<float>(border.getTop());
    g.setColour(juce::Colour(85, 85, 85));
    // A stroke is centred on its outline, so the rectangle is moved in by half the thickness. With
    // t = 4 and a width of 300 it runs from 2 to 298, and the stroke covers 0 to 300. The top
    // border's size serves for the four sides.
    g.drawRoundedRectangle(t / 2, t / 2, width - t, height - t, 15.0f, t);
}

// --- Tabs ------------------------------------------------------------------------

juce::String QorLookAndFeel::tabText(const juce::String &text, const juce::Font &font, float &indent) {
    // Leading '%' characters are indent marks and not part of the label: "%%Main" becomes "Main"
    // with an indent of two widths of "M". A '%' further along stays in the text. indent is reset
    // first, so the caller's earlier value does not matter.
    juce::String s = text;
    indent = 0;
    while (s.startsWithChar('%')) {
        s = s.substring(1);
        indent += font.getStringWidthFloat("M");
    }
    return s;
}

int QorLookAndFeel::getTabButtonBestWidth(juce::TabBarButton &button, int tabDepth) {
    // For bars at the side this value is the tab's length down the bar, so the text width plays no
    // part.
    if (is_vertical(button.getTabbedButtonBar().getOrientation())) return 26;
    const juce::String text = button.getButtonText().trim();
    const juce::Font font = ui_font("Lucida Grande", 13.6f, juce::Font::bold);
    // The text is measured with any leading '%' marks still in it, although drawing replaces them
    // by an indent.
    int width = font.getStringWidth(text) + 2 * getTabButtonOverlap(tabDepth) + 30;
    // Text of two or more characters gets at least 60 pixels; a single character or an empty name
    // may be narrower.
    if (text.length() >= 2) width = std::max(width, 60);
    return width;
}

// A plain rectangle over the whole button. fillTabButtonShape places its lines from the bounds of
// this path, so a different shape would move them too.
void QorLookAndFeel::createTabButtonShape(juce::TabBarButton &button, juce::Path &path, bool, bool) {
    path.addRectangle(button.getLocalBounds().toFloat());
}

void QorLookAndFeel::fillTabButtonShape(juce::TabBarButton &button, juce::Graphics &g, const juce::Path &path,
                                        bool, bool) {
    const bool front = button.isFrontTab();
    g.setColour(theme_colour(front ? "patcher_active_tab" : "patcher_inactive_tab"));
    g.fillPath(path);
    const juce::Rectangle<float> r = path.getBounds();
    if (!is_vertical(button.getTabbedButtonBar().getOrientation())) {
        g.setColour(theme_colour("patcher_tab_top_line"));
        g.fillRect(r.getX(), r.getY() + 1, r.getWidth(), 1.0f);
        // Inactive tabs get a divider at their right edge, 3 pixels short at top and bottom: in a
        // tab 24 high it runs from 3 to 21.
        if (!front) g.fillRect(r.getRight() - 1, r.getY() + 3, 1.0f, r.getHeight() - 6);
    }
    g.setColour(theme_colour("patcher_tab_bottom_line"));
    g.fillRect(r.getX(), r.getBottom() - 1, r.getWidth(), 1.0f);
}

void QorLookAndFeel::drawTabButtonText(juce::TabBarButton &button, juce::Graphics &g, bool isMouseOver,
                                       bool isMouseDown) {
    juce::Font font = tab_font();
    // The underline shows keyboard focus; false leaves out focus held by a child component.
    font.setUnderline(button.hasKeyboardFocus(false));
    juce::Rectangle<float> area = button.getLocalBounds().toFloat();
    juce::Justification justification = juce::Justification::centred;
    if (is_vertical(button.getTabbedButtonBar().getOrientation())) {
        area = area.withTrimmedLeft(10);
        justification = juce::Justification::centredLeft;
    }
    float indent = 0;
    const juce::String text = tabText(button.getButtonText(), font, indent);
    // Trimming the left side moves left-aligned text by the full indent, but centred text by half
    // of it.
    area = area.withTrimmedLeft(indent);
    juce::Colour colour;
    if (button.isFrontTab()) {
        colour = theme_colour("patcher_tab_text_active");
    } else {
        colour = theme_colour("patcher_tab_text_inactive");
        // Hovering increases the contrast with the tab's background: text at least as bright as
        // the background gets brighter, darker text gets darker. The front tab does not react.
        if (isMouseOver || isMouseDown)
            colour = colour.getPerceivedBrightness() >= theme_colour("patcher_inactive_tab").getPerceivedBrightness()
                         ? colour.brighter(0.37f)
                         : colour.darker(0.37f);
    }
    g.setColour(colour);
    g.setFont(font);
    // One line of text is allowed for every 12 pixels of height, so 30 gives two, and low tabs
    // still get one.
    const int lines = std::max(1, button.getHeight() / 12);
    g.drawFittedText(text, area.getSmallestIntegerContainer(), justification, lines);
}

void QorLookAndFeel::drawTabButton(juce::TabBarButton &button, juce::Graphics &g, bool isMouseOver,
                                   bool isMouseDown) {
    // The fill has to come before the text, which would otherwise be painted over.
    juce::Path shape;
    createTabButtonShape(button, shape, isMouseOver, isMouseDown);
    fillTabButtonShape(button, g, shape, isMouseOver, isMouseDown);
    drawTabButtonText(button, g, isMouseOver, isMouseDown);
}

// --- Table headers and toolbars ---------------------------------------------------------

void QorLookAndFeel::drawTableHeaderBackground(juce::Graphics &g, juce::TableHeaderComponent &header) {
    const int h = header.getHeight();
    g.fillAll(theme_colour("toolbar_background_active"));
    g.setColour(juce::Colours::white.withAlpha(0.2f));
    g.fillRect(0, h - 1, header.getWidth(), 1);
    int x = 0;
    // Passing true counts visible columns only, and the index lookup must use the same setting to
    // match. Columns of 80 and 50 put dividers at 79 and 129, the last pixel of each.
    for (int i = 0; i < header.getNumColumns(true); ++i) {
        x += header.getColumnWidth(header.getColumnIdOfIndex(i, true));
        g.fillRect(x - 1, 0, 1, h - 1);
    }
}

void QorLookAndFeel::drawTableHeaderColumn(juce::Graphics &g, juce::TableHeaderComponent &, const juce::String &name,
                                           int, int width, int height, bool, bool isMouseDown, int flags) {
    if (isMouseDown) g.fillAll(theme_colour("toolbar_background_active"));
    float usable = width - 6.0f;
    const bool forwards = (flags & juce::TableHeaderComponent::sortedForwards) != 0;
    const bool backwards = (flags & juce::TableHeaderComponent::sortedBackwards) != 0;
    if (forwards || backwards) {
        // In a column 100 wide and 20 high, usable starts at 94, side is 6 and left is 86.5. The
        // text then ends at 86, before the triangle.
        const float side = 0.3f * height, left = usable - 1.25f * side;
        // y grows downwards, so an apex at 0.4 of the height over a base at 0.6 points up for a
        // forward sort; the backward sort swaps them.
        const float apex = (forwards ? 0.4f : 0.6f) * height, base = (forwards ? 0.6f : 0.4f) * height;
        juce::Path triangle;
        triangle.addTriangle(left, base, left + side, base, left + side / 2, apex);
        g.setColour(theme_colour("toolbar_enabled_on"));
        g.fillPath(triangle);
        usable = left;
    }
    // This comes after the triangle, so a column without a name still shows its sort direction.
    if (name.isEmpty()) return;
    g.setColour(posttext());
    g.setFont(system_font(14.0f, juce::Font::bold));
    g.drawFittedText(name, 8, 0, static_cast<int>(usable) - 8, height, juce::Justification::centredLeft, 1);
}

void QorLookAndFeel::paintToolbarBackground(juce::Graphics &g, int width, int height, juce::Toolbar &toolbar) {
    paintBarBackground(g, width, height, toolbar.isVertical(), true);
}

// --- Shared painters ----------------------------------------------------------------

void QorLookAndFeel::paintBarBackground(juce::Graphics &g, int width, int height, bool isVertical, bool) {
    g.setColour(theme_colour("patcher_inactive_tab"));
    g.fillRect(0, 0, width, height);
    g.setColour(theme_colour("patcher_tab_top_line"));
    if (isVertical) {
        g.fillRect(0, 0, 1, height);
        g.fillRect(0, height, width, 1);
    } else {
        // Same offsets and theme colours as in fillTabButtonShape, so the lines of horizontal tabs
        // continue across the empty part of the bar.
        g.fillRect(0, 1, width, 1);
        g.setColour(theme_colour("patcher_tab_bottom_line"));
        g.fillRect(0, height - 1, width, 1);
    }
}

void QorLookAndFeel::paintRowItem(juce::Graphics &g, int width, int height, bool, bool, const juce::Font &font,
                                  const juce::Image &icon, const juce::Image *secondIcon, const juce::String &text,
                                  const juce::String &detail, bool dashSeparator) {
    // Fills with whatever colour the context holds, so the caller must set the row's background
    // colour before calling.
    g.fillRect(0, 0, width, height);
    g.setColour(posttext());
    // Text starts at 36 even without a first icon, which keeps rows aligned. A second icon takes
    // that place and pushes the text to 54.
    int x = 36;
    if (icon.isValid()) g.drawImageAt(icon, 18, 4);
    if (secondIcon && secondIcon->isValid()) {
        g.drawImageAt(*secondIcon, 36, 4);
        x = 54;
    }
    if (x >= width) return;
    const juce::Font bold = font.boldened();
    g.setFont(bold);
    g.drawText(text, x, 0, width - x, height, juce::Justification::centredLeft, true);
    // The detail follows directly after the bold title, so the title must be measured with the
    // bold font. A title 60 wide starting at 36 puts it at 96; when the title reaches the right
    // edge the detail is dropped.
    const int end = x + bold.getStringWidth(text);
    if (detail.isNotEmpty() && end < width) {
        g.setFont(font);
        g.drawText((dashSeparator ? " - " : " ") + detail, end, 0, width - end, height,
                   juce::Justification::centredLeft, true);
    }
}

void QorLookAndFeel::fillHeaderBackground(juce::Graphics &g, int width, int height, bool emphasised,
                                          bool bottomLine) {
    juce::Colour top(236, 237, 250), bottom(189, 192, 212), half(225, 228, 243), after(219, 221, 239),
        edge(153, 153, 153);
    // The loop goes through pointers so that the five local colours themselves are darkened.
    if (emphasised)
        for (juce::Colour *c : {&top, &bottom, &half, &after, &edge}) *c = c->darker(0.4f);
    juce::ColourGradient gradient(top, 0.0f, 0.0f, bottom, 0.0f, height - 1.0f, false);
    // Two stops this close together make a visible step at the middle of the height, with a smooth
    // blend above and below it.
    gradient.addColour(0.5, half);
    gradient.addColour(0.51, after);
    g.setGradientFill(gradient);
    g.fillRect(0, 0, width, height);
    g.setColour(edge);
    g.fillRect(0, 0, width, 1);
    if (bottomLine) g.fillRect(0, height - 1, width, 1);
}

void QorLookAndFeel::paintSectionHeader(juce::Graphics &g, int width, int height, bool emphasised,
                                        const juce::String &title, bool hasDisclosure, bool isOpen,
                                        const juce::Font &font, const juce::String &detail, bool bottomLine) {
    fillHeaderBackground(g, width, height, emphasised, bottomLine);
    const juce::Colour fore = theme_colour(emphasised ? "toolbar_enabled_off" : "toolbar_disabled_active");
    int x = 4;
    if (hasDisclosure) {
        // The triangle reaches at most to x = 18, so the title moves from 4 to 23 to clear it.
        drawDisclosureTriangle(g, fore, width, height, isOpen, false);
        x = 23;
    }
    g.setColour(fore);
    g.setFont(font);
    g.drawText(title, x, 0, width - x, height, juce::Justification::centredLeft, true);
    if (isOpen && detail.isNotEmpty()) {
        const int start = width - font.getStringWidth(detail) - 5;
        // The detail is shown only when it clears the title. At a width of 200, a detail 50 wide
        // starts at 145: a title 100 wide from 23 ends at 123 and leaves room, one of 130 ends at
        // 153 and the detail is left out.
        if (start > x + font.getStringWidth(title))
            g.drawText(detail, start, 0, width - start, height, juce::Justification::centredLeft, false);
    }
}

void QorLookAndFeel::drawDisclosureTriangle(juce::Graphics &g, juce::Colour colour, int, int height, bool isOpen,
                                            bool) {
    const float m = height / 2.0f;
    juce::Path p;
    // Open points down and closed points right. The horizontal positions are fixed, and just the
    // vertical centre depends on the height, so paintSectionHeader's title offset relies on these
    // numbers.
    if (isOpen)
        p.addTriangle(9.0f, m - 4, 13.5f, m + 4, 18.0f, m - 4);
    else
        p.addTriangle(10.0f, m - 4.5f, 17.0f, m, 10.0f, m + 4.5f);
    g.setColour(colour);
    g.fillPath(p);
}

}  // namespace qor::app
