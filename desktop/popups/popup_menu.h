// Popup menus (qor_popupmenu.h): a menu record is a toolkit popup menu fused
// with a look-and-feel of its own (font, colours, least row width, style),
// the menus it owns, the process-wide hover callback, and where a menu opens.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "app/widgets/highlighted_row.h"
#include "app/widgets/look_and_feel.h"
#include "qor/qor_popupmenu.h"

namespace qor::desktop {

// What the menus take from the drawing layer above: the toolkit font of a
// drawing font, the image of a surface and a copy of an SVG image's drawing.
// The drawing layer fills it when it starts; unset, a menu keeps its own
// font and shows no icons.
struct popup_drawing {
    bool (*font)(t_jfont *font, juce::Font &out) = nullptr;
    juce::Image (*image)(t_jsurface *surface) = nullptr;
    std::unique_ptr<juce::Drawable> (*svg)(t_jsvg *svg) = nullptr;
};
popup_drawing &popup_drawing_services();

// A menu's own look: the program's look with its own font and least row
// width. Painting a highlighted row tells the hover callback.
class JPopupMenuLookAndFeel : public app::QorLookAndFeel {
public:
    JPopupMenuLookAndFeel();

    juce::Font font;
    int minimumItemWidth = 0;

    juce::Font getPopupMenuFont() override { return font; }
    void getIdealPopupMenuItemSize(const juce::String &text, bool isSeparator, int standardHeight, int &idealWidth,
                                   int &idealHeight) override;
    void drawPopupMenuItemWithOptions(juce::Graphics &, const juce::Rectangle<int> &area, bool isHighlighted,
                                      const juce::PopupMenu::Item &item,
                                      const juce::PopupMenu::Options &options) override;
};

// The one hover callback, told each time an item becomes the highlighted one
// of an open menu (by mouse or keys); losing the highlight tells nothing.
class JPopupMenuCallback {
public:
    virtual ~JPopupMenuCallback() = default;
    // Made on first use, never freed.
    static JPopupMenuCallback &instance();

    virtual void mouseOverMenuItem(const juce::String &text, int id, bool enabled, bool ticked, bool separator,
                                   juce::Component *itemComponent);
    // A row painted highlighted or not; calls mouseOverMenuItem once per
    // change of the highlighted id.
    void rowPainted(const juce::PopupMenu::Item &item, bool highlighted);
    // A popup opens: nothing is highlighted yet.
    void popupOpens() { highlighted_.reset(); }

    t_jpopupmenu_itemcallback function = nullptr;
    void *data = nullptr;

private:
    app::highlighted_row highlighted_;
};

// A toolkit popup menu coloured from the theme, for lists and tables.
class DarkStylePopupMenu : public juce::PopupMenu {
public:
    explicit DarkStylePopupMenu(double fontSize = 0, const t_jrgba *headerColour = nullptr);
    DarkStylePopupMenu &operator=(const juce::PopupMenu &other);

    JPopupMenuLookAndFeel &look() { return *look_; }

private:
    std::unique_ptr<JPopupMenuLookAndFeel> look_;
};

enum class popup_direction { down, up, centred };

// Where a menu of the size opens for the target rectangle in the usable
// area: its left edge at the target's left; down below the target unless the
// room below is the smaller and the menu needs at least that room less 5
// pixels (then above it); up the other way round; centred with its middle at
// the target's top.
juce::Rectangle<int> place_menu(juce::Rectangle<int> target, popup_direction direction, juce::Point<int> size,
                                juce::Rectangle<int> area);

// The size the menu will have when shown (one column).
juce::Point<int> measure_menu(const juce::PopupMenu &menu, juce::LookAndFeel &look);

}  // namespace qor::desktop

struct _jpopupmenu : juce::PopupMenu {
    _jpopupmenu();
    ~_jpopupmenu();
    _jpopupmenu(const _jpopupmenu &) = delete;
    _jpopupmenu &operator=(const _jpopupmenu &) = delete;

    qor::desktop::JPopupMenuLookAndFeel look;
    std::vector<_jpopupmenu *> owned;
};
