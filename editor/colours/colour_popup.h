// The colour picker popup ("colorpopup") and the colour palettes it shows.
//
// The palettes are one list for the whole program, built once when the
// popup class is registered: the three user palettes kept in the simple
// preferences under "userpalettes", the palettes found in the packages'
// "palettes" folders, the three palettes of the host colours and "Style
// Colors". A palette is a dictionary: a cell palette holds "usercolors", 30
// cell dictionaries each empty or holding "colorinfo"; a colour-list palette
// holds "colors" (4 floats each) and "count". Both may hold "label" and
// "readonly".
//
// The popup is a small locked patcher of boxes shown under its owner (a
// colour well), with a colour plane, a palette grid, variations, opacity,
// hex and clipboard menus, the gradient controls and the theme colours.
#pragma once

#include <string>
#include <vector>

#include "qor/qor.h"

namespace qor::editor::colours {

// --- Palettes ------------------------------------------------------------------------------------

constexpr long kPaletteCells = 30;

struct palette_services {
    // The packages' "palettes" folders (none until packages exist).
    std::vector<t_path> (*package_folders)() = nullptr;
};
palette_services &palette_outside();

// Builds the list again from the preferences, the folders and the built-in
// palettes (the class registration calls it once; the current palette is
// unset again).
void colorpopup_initpalettes();
void colorpopup_freepalettes();
long palette_count();
t_dictionary *palette_at(long index);
// The current palette: -1 until the first popup sets it to 0.
long palette_current();
void palette_setcurrent(long index);
// "label", else "filename", else the empty symbol.
symbol *palette_displayname(t_dictionary *palette);
bool palette_readonly(t_dictionary *palette);
// The display names of every palette, in order: *names is a new array (the
// caller frees it with sysmem_freeptr), none for an empty list.
void colorpopup_getpalettenames(long *count, symbol ***names);
// Adds "label" and 30 empty cells.
void colorpopup_initpalette(t_dictionary *palette, symbol *name);
// Writes the colour into the cell as a stored colour (the colour twice,
// "mix with black", 0 and 0.0); an index past the cells does nothing.
void colorpopup_store(t_dictionary *palette, long cell, const t_jrgba &colour);
// Sets (ac > 0) or clears the cell's colorinfo in the current palette; false
// when it is read-only or there is no such cell.
bool palette_storecell(long cell, long ac, const atom *av);
// The user palette dictionary ({"palettes": [...]}), and its saving into
// the simple preferences.
t_dictionary *palette_userdictionary();
void palette_saveuserpalettes();

// Palette files. A palette read from a file keeps only what is sound: cells
// are dictionaries, at most 30 (missing ones are empty), a colorinfo whose
// colours are not finite numbers is dropped. Null when the file cannot be
// read or has no "usercolors".
t_dictionary *palette_readfile(const char *filename, t_path path);
// The text as a palette (the same checks), for the fuzz target.
t_dictionary *palette_fromtext(const char *text, long length);
// Writes a copy of the palette labelled with the file name without its
// extension. Refuses (-1) names that are not safe as file names.
long palette_export(t_dictionary *palette, const char *filename, t_path path);
// Reads the file and appends it to the list: 0, or -1 when it is no palette.
long palette_import(const char *filename, t_path path);
// The dialogs of the palette menu.
void colorpopup_exportpalette();
void colorpopup_importpalette();
// Reads every ".qorpat" and ".qorpalette" file of the folder into the list.
void colorpopup_readpalettesfromfolder(t_path path);
void colorpopup_readpalette(const char *filename, t_path path);

// --- The popup's pure parts ----------------------------------------------------------------------

constexpr long kPopupCaption = 0x01, kPopupFill = 0x08, kPopupDynamic = 0x10, kPopupDynamicGradient = 0x20;
constexpr double kPopupWidth = 204;

double colorpopup_height(long flags);
// The window's rectangle for an owner rectangle (screen coordinates), the
// gap and the usable area of the owner's display.
t_rect colorpopup_place(const t_rect &owner, long gap, long flags, const t_rect &display);
// Clipboard text as a colour: three or four numbers (clamped to 0..1, alpha
// 1 when three), or six hexadecimal digits with an optional "#". Anything
// else answers false and leaves the colour as it was.
bool colorpopup_parsecolour(const char *text, t_jrgba *colour);
// The opacity readout in whole percent (truncated).
long colorpopup_percent(double alpha);

struct menu_item {
    long id = 0;  // 0: a separator
    std::string text;
    bool checked = false;
    bool disabled = false;
};
using menu_items = std::vector<menu_item>;

// The menus open through this (a test answers for the user): the item
// chosen, 0 for none. The rectangle is on the screen.
struct popup_services {
    long (*choose)(const menu_items &items, const t_rect &below, long visible_id) = nullptr;
};
popup_services &popup_outside();

menu_items colorpopup_hexmenu(const t_jrgba &colour, bool paste_enabled);

// The popup's record: its patcher and view, its owner, its boxes (null when
// not made), the colours it edits and its modes and guards.
struct t_colorpopup {
    object ob;
    object *patcher;
    object *view;
    object *owner;
    object *ownerview;
    object *colorbutton, *plane, *preview, *variationlabel, *variationclick, *variations, *opacitylabel,
        *opacityslider, *opacityvalue, *grid, *nextlabel, *previouslabel, *nextclick, *previousclick, *palettelabel,
        *paletteclick, *hexlabel, *hexclick, *modelabel, *modeclick, *colour1button, *colour2button,
        *gradientbutton, *gradienteditor, *anglelabel, *blendlabel, *modetab, *dynamicline, *dynamicpalette,
        *namelabel, *nameclick, *categorylabel, *categoryclick;
    t_jrgba colour, colour1, colour2;
    char filltype;
    char dynamicmode;
    unsigned char editing;
    char fillflag, captionflag;
    char updating;
    char palettesmodified;
    long gap;
    char fillguard;
    char dynamicflag;
    char tabguard;
    symbol *dynamictabname;
    symbol *dynamicname;
    char dynamicgradient;
    char namehover;
    t_rect placed;  // the window's rectangle on the screen
    void *closer;   // frees the popup once the event that closed it is over
};

void colorpopup_initclass();
// The popup shown now, or null.
object *colorpopup_shown();

}  // namespace qor::editor::colours
