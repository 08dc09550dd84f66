// The view's services around the window's frame: the sidebar-tab rule that
// the sidebar commands' enablers share, the reference item's text, and the
// drawings and captions over toolbar icons.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>

#include "editor/view/patcherview.h"

namespace qor::editor {

// Whether a sidebar command is enabled: 0 for a window without a frame or
// drawer ("hasgrow" 0); with testSelection, whether a box is selected. When
// the drawer shows the tab, "shown" is set and the answer is 1. With
// setCheck the command's tick follows; requireEditable asks for an editable
// patcher in a window ("jwind") of its own.
long patcherview_sidebartab_enable(patcherview *x, symbol *command, symbol *tab, bool testSelection, long *shown,
                                   bool setCheck, bool requireEditable);
// A sidebar command on the window's root view: closes the drawer when it
// shows the tab, else shows the tab through the drawer controller's function
// of that name (given the extension's name when there is one).
void patcherview_togglesidebartab(patcherview *x, symbol *tab, const char *controllerFunction, symbol *extension);

// The label of the reference item for the selection: "Open <name> <base>",
// "<base> for Selected Object", or the base text; changed is false when the
// label stays as it was (no single box selected and none being edited).
std::string patcherview_referenceitem_text(patcherview *x, symbol *command, const char *base, bool *changed);
long patcherview_referenceitem_enable(patcherview *x, symbol *command, const char *base);
// A box's help and reference names in the patcher's name space (empty when
// it has none).
void patcherview_box_helpnames(object *box, object *patcher, std::string *help, std::string *ref);

// The drawing over a toolbar icon of the command (badge or progress bar),
// and the progress bar itself (percent 0 to 100; no colour name: the blue
// track and cyan bar).
void patcherview_paintovericon(patcherview *x, symbol *command, long draw, long unused, juce::Graphics *g, long width,
                               long height);
void patcherview_drawprogress(patcherview *x, symbol *command, juce::Graphics &g, int width, int height,
                              double percent, symbol *colourName);
// The caption an icon shows instead of its own ("%ld%% Complete", "New
// Messages"); null when it keeps its own. The caller frees it.
char *patcherview_toolbarcaption(patcherview *x, symbol *command);

// What the view asks of its window's frame about the drawer and the bottom
// toolbar, filled in by the toolbar's source: the width of the open drawer
// (0 when closed), the progress (0 to 1) and its colour's name.
struct patcherframe_bar_calls {
    long (*drawer_width)(void *frame) = nullptr;
    void (*set_progress)(void *frame, double fraction) = nullptr;
    void (*set_progress_colour)(void *frame, symbol *name) = nullptr;
};
patcherframe_bar_calls &patcherframe_bars();

void patcherview_register_sidebar(qorclass *c);

}  // namespace qor::editor
