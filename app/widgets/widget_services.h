// What the widgets ask of the desktop and of the patcher views: the user
// area of the display under a point, hiding and showing the pointer, whether
// the program is in front, and the box component that shows an object's box.
// Each is a settable function with a default that asks the toolkit (or, for
// the box component, the object's box, its patcher's first view and that
// view's patcher component); the desktop layer and the tests put their own.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

#include "qor/qor_types.h"

namespace qor::app {

// The patcher component's table from box objects to their components; the
// object a patcher view answers "patchercomponent" with implements it.
class BoxComponentTable {
public:
    virtual ~BoxComponentTable() = default;
    virtual juce::Component *getBoxComponent(object *box) = 0;
};

struct widget_services {
    // The user area (without system bars) of the display holding the point,
    // or of the nearest display when none holds it.
    juce::Rectangle<int> (*display_user_area)(juce::Point<int> screen);
    void (*hide_cursor)();
    void (*show_cursor)();
    bool (*in_front)();
    // The component of the owner's box in the first view of its patcher, or
    // null (not in a patcher, no view, no component).
    juce::Component *(*box_component)(object *owner);
};

// The services in use; assign members to replace them.
widget_services &widgets();
// The defaults, for putting them back.
widget_services default_widget_services();

// The toolkit can show a window here: a display, and the toolkit's message
// loop on this thread. Toolkit objects that reach the desktop are made only
// then.
inline bool toolkit_can_show() {
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    auto *mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm && mm->isThisTheMessageThread();
}

// The theme colour of the name: fully transparent black when the theme
// does not define it.
juce::Colour theme_colour(const char *name);
// A font of the given family (empty: the system font), size in points and
// style flags (juce::Font::bold and so on).
juce::Font ui_font(const juce::String &family, float points, int style);
// The interface font, size in points.
juce::Font system_font(float points, int style);
// A font of the face a name gives, as the font list names faces ("Lato
// Regular", "DejaVu Sans Bold") or by its family alone, resolved as the
// drawing layer resolves names: a family that is not installed is drawn in
// its best installed substitute. The interface font for null or an empty
// name. Height in pixels.
juce::Font named_font(symbol *name, float height, int style);

}  // namespace qor::app
