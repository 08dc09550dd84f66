// The widgets' services and their defaults: see widget_services.h.
#include "app/widgets/widget_services.h"

#include "app/widgets/face_font.h"

#include "platform/toolkit_text.h"
#include "qor/qor.h"
#include "qor/qor_jgraphics.h"

namespace qor::app {

namespace {

// An empty rectangle comes back when the desktop lists no display at all, so callers must be ready
// for a zero size.
juce::Rectangle<int> toolkit_user_area(juce::Point<int> screen) {
    const juce::Displays &displays = juce::Desktop::getInstance().getDisplays();
    if (const juce::Displays::Display *d = displays.getDisplayForPoint(screen)) return d->userArea;
    // No display holds the point: the nearest one.
    const juce::Displays::Display *nearest = nullptr;
    double best = 0;
    for (const juce::Displays::Display &d : displays.displays) {
        // Clamping the point into the display gives 0 for a point inside and the gap to the
        // nearest edge otherwise: 30 pixels left of a display that starts at x = 0 gives 30.
        const double distance = d.totalArea.getConstrainedPoint(screen).getDistanceFrom(screen);
        // The null test lets the first display in whatever its distance, since best starts at 0;
        // the strict comparison keeps the earlier display on a tie.
        if (!nearest || distance < best) {
            nearest = &d;
            best = distance;
        }
    }
    return nearest ? nearest->userArea : juce::Rectangle<int>();
}

void toolkit_hide_cursor() { juce::Desktop::getInstance().getMainMouseSource().hideCursor(); }
void toolkit_show_cursor() { juce::Desktop::getInstance().getMainMouseSource().revealCursor(); }
bool toolkit_in_front() { return juce::Process::isForegroundProcess(); }

juce::Component *patcher_box_component(object *owner) {
    if (!owner) return nullptr;
    object *box = nullptr;
    if (object_obex_lookup(owner, gensym("#B"), &box) != 0 || !box) return nullptr;
    object *patcher = jbox_get_patcher(reinterpret_cast<t_jbox *>(box));
    object *view = patcher ? jpatcher_get_firstview(patcher) : nullptr;
    if (!view) return nullptr;
    // The answer is cast without a check, so a view must return the BoxComponentTable pointer
    // itself.
    auto *table = static_cast<BoxComponentTable *>(object_method(view, gensym("patchercomponent")));
    return table ? table->getBoxComponent(box) : nullptr;
}

}  // namespace

widget_services default_widget_services() {
    // Positional: the order must follow the members of widget_services. The two cursor functions
    // have the same type, so swapping them would still compile.
    return {toolkit_user_area, toolkit_hide_cursor, toolkit_show_cursor, toolkit_in_front, patcher_box_component};
}

widget_services &widgets() {
    // Built on the first call and shared from then on, so a replaced member stays replaced until
    // it is assigned again.
    static widget_services services = default_widget_services();
    return services;
}

juce::Colour theme_colour(const char *name) {
    uint32_t packed = 0;
    jcolor_getjucecolor(gensym(name), &packed);
    return juce::Colour(packed);
}

juce::Font ui_font(const juce::String &family, float points, int style) {
    // The 12 is a placeholder that withPointHeight replaces.
    return juce::Font(family, 12.0f, style).withPointHeight(points);
}

juce::Font system_font(float points, int style) { return named_font(systemfontsym(), 12.0f, style).withPointHeight(points); }

juce::Font named_font(symbol *name, float height, int style) {
    if (!name || !name->name[0]) name = systemfontsym();
    // Second fallback, for when the system font symbol is itself null or empty.
    if (!name || !name->name[0]) name = gensym("Arial");
    symbol *family = nullptr, *face = nullptr;
    jfont_normalizefontname(name, &family, &face);
    if (!family || !family->name[0])
        return juce::Font(juce::Font::getDefaultSansSerifFontName(), height, style);
    return face_font(qor::platform::toolkit_string(family->name),
                     qor::platform::toolkit_string(face ? face->name : ""), height, style);
}

}  // namespace qor::app
