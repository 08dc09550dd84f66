// The colour-picking window: a floating, non-modal window with the program's
// colour selector and the shared swatches, serving one receiver at a time.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "qor/qor_types.h"

namespace qor::desktop {

class JColourSelector;

// A colour record as the toolkit's colour: each component clamped to 0..1,
// times 255, rounded.
juce::Colour toolkit_colour(const t_jrgba &c);

// The panel's window and selector, null before the first show.
juce::DocumentWindow *colour_panel_window();
JColourSelector *colour_panel_selector();
// Closes the panel as its close button does.
void colour_panel_close();
// Shows the panel in front, with its opacity slider, keeping the receiver
// and the colour it has (white the first time): the interface's command.
void colour_panel_open();

}  // namespace qor::desktop
