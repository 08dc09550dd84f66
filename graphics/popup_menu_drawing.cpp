// The drawing layer's side of the popup menus: see popup_menu_drawing.h.
#include "graphics/popup_menu_drawing.h"

#include "desktop/popups/popup_menu.h"
#include "graphics/jgraphics_internal.h"
#include "graphics/svg_images.h"

namespace qor::graphics {

namespace {

// A null surface gives a null image; otherwise the image shares the surface's pixels.
juce::Image surface_image(t_jsurface *surface) { return surface ? surface->image : juce::Image(); }

// The caller owns the copy, so it may outlive or alter it without touching the original. Null when
// there is no drawable.
std::unique_ptr<juce::Drawable> svg_copy(t_jsvg *svg) {
    juce::Drawable *drawable = svg_drawable(svg);
    return drawable ? drawable->createCopy() : nullptr;
}

}  // namespace

// Calling it again stores the same three functions.
void install_popup_drawing() {
    desktop::popup_drawing &services = desktop::popup_drawing_services();
    services.font = toolkit_font;
    services.image = surface_image;
    services.svg = svg_copy;
}

}  // namespace qor::graphics
