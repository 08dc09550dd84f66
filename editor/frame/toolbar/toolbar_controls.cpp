// The protocol shared by the toolbar controls: their common fields, the base
// component that follows the item's enablement and caption, and the one-line
// menu.
#include "editor/frame/toolbar/toolbar_controls.h"

#include <algorithm>

#include "app/widgets/widget_services.h"
#include "editor/frame/frame_services.h"
#include "editor/frame/patcher_frame.h"
#include "qor/qor_popupmenu.h"

namespace qor::editor::frame {

// The arguments arrive as two atoms, the toolbar item first and the control definition second,
// which is the order the item's constructor packs them in. A missing atom leaves its field null,
// and the helpers below that start from the item test for that.
void toolbarcontrol_init(t_toolbarcontrol *x, long argc, atom *argv) {
    // The item travels as an untyped pointer, so it goes back through void * to the class it was
    // stored from.
    x->item = argc > 0 ? static_cast<PatcherToolbarItemComponent *>(static_cast<void *>(atom_getobj(argv))) : nullptr;
    x->control = argc > 1 ? reinterpret_cast<t_jcontrol *>(atom_getobj(argv + 1)) : nullptr;
    x->component = nullptr;
}

object *toolbarcontrol_view(const t_toolbarcontrol *x) {
    // The view is looked up on each call, so the answer follows the frame when another view
    // becomes active. A null control or a control without an item yields null.
    return x && x->item ? x->item->toolbar.frame.getActivePatcherview() : nullptr;
}

object *toolbarcontrol_patcher(const t_toolbarcontrol *x) {
    object *view = toolbarcontrol_view(x);
    return view ? object_attr_getobj(view, gensym("patcher")) : nullptr;
}

bool toolbarcontrol_window_active(const t_toolbarcontrol *x) {
    return x && x->item && x->item->toolbar.isWindowActive();
}

juce::Colour toolbar_theme_colour(const char *name) { return qor::app::theme_colour(name); }

juce::Rectangle<float> icon_area(const ToolbarControlComponent &c) {
    // The item computes the square from the control's size, not its own, so the result can be used
    // directly in the control's paint coordinates.
    return c.item ? c.item->getContentCenterArea(c.getWidth(), c.getHeight())
                  : juce::Rectangle<float>(0, 0, static_cast<float>(c.getWidth()), static_cast<float>(c.getHeight()));
}

void paint_toolbar_icon(juce::Graphics &g, const juce::Drawable &icon, juce::Colour fg, juce::Colour bg,
                        juce::Rectangle<float> area) {
    // The recolouring works on a copy because it replaces colours for good, and the caller's icon
    // must keep its black and white for the next theme or state.
    auto copy = icon.createCopy();
    // Through a colour no icon uses, so that a foreground of white survives.
    const juce::Colour marker(0x01fe02fd);
    // The order matters. With a white foreground and a grey background, black goes to the marker,
    // white to grey, then the marker to white; going from black straight to white would let the
    // next step turn the foreground grey as well.
    copy->replaceColour(juce::Colours::black, marker);
    copy->replaceColour(juce::Colours::white, bg);
    copy->replaceColour(marker, fg);
    copy->drawWithin(g, area, juce::RectanglePlacement::centred, 1.0f);
}

// --- Base component -----------------------------------------------------------------------------------

void ToolbarControlComponent::mouseEnter(const juce::MouseEvent &e) {
    // The control covers the item, so the item would miss the pointer. Passing the event on, in
    // the item's coordinates, keeps its caption working over a control.
    if (item) item->mouseEnter(e.getEventRelativeTo(item));
}

void ToolbarControlComponent::mouseExit(const juce::MouseEvent &e) {
    if (item) item->mouseExit(e.getEventRelativeTo(item));
}

void ToolbarControlComponent::setValue(int v) {
    // Clamping comes before the comparison, so out of range input that lands on the current value
    // asks for no repaint: with 127 stored, setValue(200) does nothing.
    v = std::clamp(v, 0, 127);
    if (v == value) return;
    value = v;
    ++valueRepaints;
    repaint();
}

bool ToolbarControlComponent::windowActive() const { return item && item->toolbar.isWindowActive(); }

bool ToolbarControlComponent::inTopToolbar() const {
    return item && item->toolbar.position == PatcherToolbarComponent::top;
}

object *ToolbarControlComponent::activeView() const {
    return item ? item->toolbar.frame.getActivePatcherview() : nullptr;
}

void ToolbarControlComponent::getEnabledColors(juce::Colour &on, juce::Colour &off) const {
    // Both conditions must hold for two distinct shades. Otherwise on and off get the same colour,
    // so a control draws alike whatever its value.
    if (windowActive() && isEnabled()) {
        on = toolbar_theme_colour("toolbar_enabled_on");
        off = toolbar_theme_colour("toolbar_enabled_off");
    } else {
        on = off = toolbar_theme_colour("toolbar_disabled_inactive");
    }
}

void ToolbarControlComponent::dialValueChanged() {
    // The item passes this on to updateCaption, which changes a caption bubble that is already
    // showing.
    if (item) item->dialValueChanged();
}

// --- Menu ---------------------------------------------------------------------------------------------

std::string BasicMenu::shownText() const {
    // An index of -1, or one past the end after the entries have shrunk, falls back to the plain
    // text.
    if (selectedIndex >= 0 && selectedIndex < static_cast<long long>(entries.size()))
        return entries[static_cast<size_t>(selectedIndex)].name;
    return text;
}

void BasicMenu::paintMenu(juce::Graphics &g, juce::Colour colour) {
    if (!owner) return;
    const juce::Font font(13.0f, juce::Font::bold);
    g.setFont(font);
    g.setColour(colour);
    const juce::String shown = juce::String::fromUTF8(shownText().c_str());
    const int w = owner->getWidth(), h = owner->getHeight();
    g.drawText(shown, textMargin, 0, w - 12, h, juce::Justification::centredLeft, useEllipses);
    // mouseDownMenu uses this height to place the popup over the text line; until the first paint
    // it is the 32 set in the header.
    rowHeight = font.getHeight();
    const float textWidth = std::min(font.getStringWidthFloat(shown), static_cast<float>(w - 12));
    // In style 1 the triangle follows the text, otherwise it sits 8 pixels from the right edge.
    // With width 100, margin 8 and text 40 wide, x is 56 in style 1 and 92 in the others.
    const float x = style == 1 ? static_cast<float>(textMargin) + textWidth + 8 : static_cast<float>(w) - 8;
    // This is the y of the triangle's lower tip. For height 30 and a 13 point font it is 9.1 + (15
    // - 6.5) = 17.6, with the flat top 5 pixels higher.
    const float ty = font.getHeight() * 0.7f + (static_cast<float>(h) * 0.5f - font.getHeight() * 0.5f);
    juce::Path triangle;
    triangle.addTriangle(x, ty, x - 3, ty - 5, x + 3, ty - 5);
    g.fillPath(triangle);
}

void BasicMenu::mouseDownMenu(const juce::MouseEvent &e, bool below) {
    if (!owner || e.mods.isRightButtonDown() || e.mods.isCtrlDown()) return;
    object *window = view ? static_cast<object *>(object_method(view, gensym("getwind"))) : nullptr;
    object *assoc = window ? static_cast<object *>(object_method(window, gensym("getassoc"))) : nullptr;
    t_jpopupmenu *menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    t_jrgba header{};
    jcolor_getcolor(gensym("patcher_circle_fill"), &header, nullptr);
    jpopupmenu_setheadercolor(menu, header);
    // Separators and headers use up an index too, so an item's id is its position in entries plus
    // one. In the list header, "50%", separator, "100%" the last has id 4 and becomes
    // selectedIndex 3.
    for (size_t i = 0; i < entries.size(); ++i) {
        const MenuItem &m = entries[i];
        if (m.separator)
            jpopupmenu_addseparator(menu);
        else if (m.header)
            jpopupmenu_addheader(menu, m.name.c_str());
        else
            jpopupmenu_additem(menu, static_cast<long>(i) + 1, m.name.c_str(), nullptr,
                               static_cast<long long>(i) == selectedIndex, m.disabled, nullptr);
    }
    const auto screen = owner->getScreenBounds();
    int chosen = 0;
    if (below) {
        // The rectangle covers one text row at mid height, not the whole control. A control at
        // (200, 100) sized 150 by 30 with rowHeight 13 gives x 210, y 108.5, width 140, height 13.
        const t_rect r{static_cast<double>(screen.getX() + 10),
                       screen.getY() + screen.getHeight() / 2.0 - rowHeight / 2.0,
                       static_cast<double>(screen.getWidth() - 10), static_cast<double>(rowHeight)};
        chosen = frame_calls().popup_below(menu, r, 0);
    } else {
        const t_rect r{static_cast<double>(screen.getX()), static_cast<double>(screen.getY()),
                       static_cast<double>(screen.getWidth()), static_cast<double>(screen.getHeight())};
        chosen = frame_calls().popup_above(menu, r, 0);
    }
    jpopupmenu_destroy(menu);
    // Zero means that the menu was dismissed, and then the selection stays and itemSelected is not
    // called.
    if (chosen < 1 || static_cast<size_t>(chosen) > entries.size()) return;
    if (controlObject && assoc) object_attach_byptr(controlObject, assoc);
    // The index is stored before itemSelected runs, so an override can read the new choice from
    // it.
    selectedIndex = chosen - 1;
    itemSelected();
    owner->repaint();
}

ToolbarMenuComponent::ToolbarMenuComponent(PatcherToolbarItemComponent *i, object *o, t_jcontrol *c)
    : ToolbarControlComponent(i, o, c) {
    owner = this;
    // Both base classes have a controlObject, so the menu's one has to be named in full.
    BasicMenu::controlObject = o;
    view = activeView();
}

void ToolbarMenuComponent::paint(juce::Graphics &g) {
    juce::Colour on, off;
    getEnabledColors(on, off);
    paintMenu(g, off);
}

void ToolbarMenuComponent::mouseDown(const juce::MouseEvent &e) {
    // The item is told that the pointer left before the popup opens, so that its caption does not
    // stay up beside the menu.
    ToolbarControlComponent::mouseExit(e);
    if (isEnabled()) mouseDownMenu(e, inTopToolbar());
}

}  // namespace qor::editor::frame

namespace qor::editor::frame {

long patcherview_setsearchbartext(object *view, const char *text) {
    // The attribute's pointer is read as a juce::Component first, and the dynamic_cast then
    // confirms that it is a patcher frame.
    void *f = view ? static_cast<void *>(object_attr_getobj(view, gensym("patcherframe"))) : nullptr;
    auto *frame = f ? dynamic_cast<PatcherFrameComponent *>(static_cast<juce::Component *>(f)) : nullptr;
    if (!frame) return 0;
    for (int p = 0; p < 4; ++p) {
        auto *t = frame->toolbar(p);
        for (int i = 0; t && i < t->getNumItems(); ++i) {
            auto *item = dynamic_cast<PatcherToolbarItemComponent *>(t->getItemComponent(i));
            if (!item || !item->toolbarItem || item->toolbarItem->name != gensym("sidebarsearchbar")) continue;
            // The search ends at the first item of that name: if its control is missing or of
            // another class the result is 0, and later toolbars are not tried.
            if (!item->controlObject || object_classname(item->controlObject) != gensym("toolbarsearchbar")) return 0;
            object_method(item->controlObject, gensym("setsearchtext"), const_cast<char *>(text));
            return 1;
        }
    }
    return 0;
}

}  // namespace qor::editor::frame
