// The format palette object: a small locked patcher of controls (colour
// wells, the style label, font name, size and face, justification icons, the
// inheritance bar) shown in a patcher window's top bar. It follows the
// selection of the window's active view (or the patcher itself) and writes
// every change through the targets' edit controller.
#pragma once

#include <vector>

#include "editor/colours/format_palette.h"
#include "qor/qor.h"

namespace qor::editor::colours {

struct palette_well {
    object *box = nullptr;
    bool fill = false;
};

struct t_formatpalette {
    object ob;
    object *palettepatcher;
    object *paletteview;
    t_objectlist *targets;
    object *followedview;
    object *ownerpatcher;
    std::vector<symbol *> *colornames;
    object *stylelabel, *stylebutton;
    object *fontnamelabel, *fontnamebutton;
    object *fontsizelabel, *fontsizebutton;
    object *boldlabel, *italiclabel, *facebutton;
    object *justifybuttons[3];
    object *closebox;
    object *stripes;
    object *openrenamer;
    object *inheritbar;
    object *patcherstylebutton;
    object *hovercaption;
    t_atom_long colorleft, fontleft, colorspacing, mappedcount, colorcount, visiblecount;
    symbol *deletedstyle;
    std::vector<palette_well> *coloreditors;
    object *colorseparator;
    std::vector<object *> *menuitems;
    char settingmapped, intransaction, ownerdragging, patchertarget, stylemode, targetfreed;
    double dummycolor[4];
    char windowactive;
    t_atom_long rebuilds;  // how many times the controls were built (for tests and benchmarks)
    // Attributes of the targets changed since the controls last showed them:
    // shown once, from the main loop (a change to 1,000 boxes is one
    // refresh, not one per box).
    std::vector<symbol *> *changedattrs;
    void *changedqueue;
    symbol *pendingmark;  // the mark a colour well's write changed
};

// The style renamer's popup (one per opening).
struct t_renamer {
    object ob;
    object *titlelabel;
    object *nameentry;
    object *ownerpalette;
    object *renamerpatcher;
    object *renamerview;
    symbol *oldname;
    symbol *typedname;
    char closing;
};

// Whether the patcher-level format shows when nothing is selected (shared by
// every palette, not saved).
extern char g_formatpalette_showpatcherstyle;

// Registers "formatpalette", "renamer" and "deleteableitem" (once). Binds
// the palette's entry points by name for callers outside the library
// ("formatpalette_ofview", "formatpalette_stylemenu_choose",
// "formatpalette_fontsizemenu_choose", "formatpalette_openrenamer",
// "formatpalette_removestyle",
// "formatpalette_refresh" and the shared flag "formatpalette_showpatcherstyle").
void formatpalette_initclass();
// The palette view for a patcher view (made visible); its "getcomponent"
// gives the component to show, "close" hides and frees the palette.
object *formatpalette_createview(object *ownerview);
// The palette whose view this is, or null.
t_formatpalette *formatpalette_ofview(object *paletteview);

// Choosing the targets again (creation, selection changes, a freed target).
void formatpalette_refresh(t_formatpalette *x);
// Re-places the controls after the view changed size.
void formatpalette_resized(t_formatpalette *x);
// A style menu choice (the menu's item id), as the label's click makes it.
void formatpalette_stylemenu_choose(t_formatpalette *x, long id);
// A style's delete mark in the style menu: a target using it drops it, then
// the style goes from the library or from the palette's patcher.
void formatpalette_removestyle(t_formatpalette *x, symbol *name, bool library);
// A font name menu choice (id), with the recent and favourite fonts the menu
// showed.
void formatpalette_fontnamemenu_choose(t_formatpalette *x, long id, const std::vector<symbol *> &recent,
                                       const std::vector<symbol *> &favorites);
// A font size menu choice (id).
void formatpalette_fontsizemenu_choose(t_formatpalette *x, long id);
// Registers "renamer" (once).
void formatpalette_renamer_initclass();
// Opens the style renamer: rename 1 renames the style, 0 names a new one.
void formatpalette_openrenamer(t_formatpalette *x, bool rename);

}  // namespace qor::editor::colours
