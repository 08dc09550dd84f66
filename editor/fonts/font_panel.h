// The font panel object ("fontpanel"): it connects the font choosers with
// what the user is editing (the selected boxes of a patcher view, or a font
// client window), tells the chooser the targets' font, applies a chosen font
// to all targets (one undoable "changefont" step for boxes) and keeps the
// recent and favourite fonts.
#pragma once

#include <vector>

#include "qor/qor.h"

namespace qor::editor::fonts {

// Mixed flags: 1 the targets' names differ, 2 their faces, 4 their sizes.
struct target_font_info {
    symbol *name = nullptr;
    long face = 0;
    double size = 0;
    long fixedwidthonly = 0;
    t_jrgba colour{0, 0, 0, 1};
    long mixed = 0;
};

void fontpanel_initclass();
object *fontpanel_getinstance();
// The panel's targets, in order.
std::vector<object *> fontpanel_targets();
object *fontpanel_view();
// Chooses the view: a patcher view or a font client window (others are
// refused); with update, its "fonttarget" list becomes the targets.
void fontpanel_setview(object *view, bool update);
// The recent fonts (with the flag, a copy holding only fixed-width ones).
t_dictionary *fontpanel_getrecent(long fixedwidthonly);
void fontpanel_addrecent(symbol *name);
// The names of the recent (with the flag, only fixed-width) and favourite
// fonts, sorted by name, as the font menus list them.
std::vector<symbol *> fontpanel_recent_names(bool fixedwidthonly);
std::vector<symbol *> fontpanel_favorite_names();
// Sets the attribute on the targets; whether anything changed.
bool fontpanel_setattr(symbol *name, long argc, atom *argv);
// Nothing when there are no targets (answer false).
bool fontpanel_gettargetfontinfo(target_font_info *info);
// Gives a visible chooser the targets' font (making the panel, which from
// then on follows the active window).
void fontpanel_refresh_chooser();
// The name when the font is fixed width, else the default fixed-width one.
symbol *fontpanel_enforce_fixedwidth(symbol *name);
// Writes the font lists that changed to the Settings folder; 0 or the
// writer's error.
long fontpanel_write_lists();
// Forgets the panel's lists and state (tests).
void fontpanel_reset();

// Font client windows.
void fontpanel_clientwindow_initclass(qorclass *c);
void fontpanel_clientwindow_setfontinfo(object *window, symbol *name, long face, double size);
void fontpanel_clientwindow_getfontinfo(object *window, symbol **name, double *size, long *face);

}  // namespace qor::editor::fonts
