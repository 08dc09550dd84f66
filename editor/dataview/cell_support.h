// What the data view's cells share: the guards of a step that calls into the
// client (which may free the view or the cell), atoms as text, and colours as
// the toolkit's.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/dataview/dataview_component.h"
#include "qor/qor.h"
#include "qor/qor_atomtext.h"

namespace dataview_cell {

struct guards {
    juce::Component::SafePointer<DataViewComponent> view;
    juce::Component::SafePointer<juce::Component> cell;
};

inline bool view_alive(const guards &g) { return g.view != nullptr && g.view->getDataView() != nullptr; }

inline juce::String atoms_text(long ac, const atom *av) {
    char *text = nullptr;
    long size = 0;
    atom_gettext(ac, const_cast<atom *>(av), &size, &text, ATOMTEXT_NOQUOTES);
    juce::String out = juce::String::fromUTF8(text ? text : "");
    if (text) sysmem_freeptr(text);
    return out;
}

inline juce::String atom_text(const atom *a) { return atoms_text(1, a); }

inline juce::Colour cell_colour(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// The up and down arrows of a cell that opens a menu, their left edge at x,
// in the theme's text colour (main thread).
void draw_menu_arrows(juce::Graphics &g, float x, float height);

}  // namespace dataview_cell
