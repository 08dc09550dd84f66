// What the browsing boxes' copy in their test takes from layers it does not
// copy: the playlist's rows get no drawing context (so owners paint nothing
// in them), and modifier keys pass as the toolkit's flags.
#include <juce_gui_basics/juce_gui_basics.h>

#include "qor/qor.h"

namespace qor::graphics {
t_jgraphics *jgraphics_create_internal(juce::Graphics &, const juce::AffineTransform &, double, double) {
    return nullptr;
}
}  // namespace qor::graphics

extern "C" long qor_modifiers_from_juce_modifier_keys(int flags, long) { return flags; }
