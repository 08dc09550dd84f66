// The colour conversion the desktop layer hands the toolkit: see
// colour_panel.h.
#include "desktop/panels/colour_panel.h"

namespace qor::desktop {

juce::Colour toolkit_colour(const t_jrgba &c) {
    auto byte = [](double v) {
        v = v > 0 ? (v < 1 ? v : 1) : 0;  // NaN too goes to 0
        return static_cast<juce::uint8>(static_cast<int>(v * 255.0 + 0.5));
    };
    return juce::Colour(byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha));
}

}  // namespace qor::desktop
