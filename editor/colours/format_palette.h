// The format palette: a strip of controls in a patcher window's bar that
// edits the look of the selection (or of the patcher): its colours, style,
// font name, size and face and text justification, with a mark beside each
// value that overrides the style.
//
// What can be decided without a window lives here: the colour list of the
// targets, the geometry of the controls, the texts they show, the menus, the
// face toggles and the write road through the patcher's edit controller.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "qor/qor.h"

namespace qor::editor::colours {

// --- The colour list -------------------------------------------------------------------------

// The colours a list of targets offers: style-mapped names first (when some
// target has a style record), then plain colour attributes, each sorted. Each
// kind holds at most kPaletteColourLimit names; more are left out.
constexpr long kPaletteColourLimit = 100;
struct palette_colours {
    std::vector<symbol *> names;  // mapped, then plain
    long mappedcount = 0;         // mapped names when both kinds are there, else 0
    bool stylemode = false;
};
palette_colours formatpalette_getcolors(t_objectlist *targets);

// The read-only flag the object lists take: 1 when the inspector shows
// read-only attributes.
long fp_readonly_flag();

// The attribute of the first target that holds the name (mapped: the first
// with an attribute mapped from the style-map name) and that target.
object *fp_first_holder(t_objectlist *targets, symbol *name, bool mapped, symbol **attr);

// --- Geometry --------------------------------------------------------------------------------

// Bits of the font attributes that some target has.
enum : long { kHasFontName = 1, kHasFontSize = 2, kHasFontFace = 4, kHasJustification = 8 };

struct font_places {
    long name = 0, size = 0, face = 0, justify = 0;  // x of each group
    long fontleft = 0;                                // where the font groups begin
};
// The font groups from the right edge of a palette W wide.
font_places formatpalette_fontplaces(double width, long bits);

// The left edge of the colour area.
long formatpalette_colorleft(bool patchertarget, bool stylemode);

struct colour_spacing {
    long visible = 0;  // colour wells shown
    long spacing = 0;  // gap between wells
    bool fits = true;  // false: less than 20 pixels, nothing shown and the gap kept
};
colour_spacing formatpalette_colorspacing(long fontleft, long colorleft, long colorcount, long mappedcount,
                                          long previous_spacing);

// --- Texts -----------------------------------------------------------------------------------

// The menu label suffix: two spaces and a small down arrow.
extern const char *const kMenuArrow;
// "12  ▾", "10.5  ▾".
std::string formatpalette_sizetext(double size);
// "no style", "name (missing)", "name＋" with local changes, or the name.
std::string formatpalette_styletext(symbol *name, bool found, bool allinherited);
// Bold (x below 20) or italic toggled in a face.
long formatpalette_toggleface(long face, double x);

// --- Menus -----------------------------------------------------------------------------------

struct palette_menu_row {
    enum kind_t { item, separator, header, submenu_begin, submenu_end, deletable } kind = item;
    long id = 0;
    std::string text;
    bool checked = false;
    bool disabled = false;
    symbol *data = nullptr;  // a deletable row's style name
};
using palette_menu = std::vector<palette_menu_row>;

// Whether the targets may define a new style.
bool formatpalette_definestyle_enable(t_objectlist *targets);
// More than one target and not all of one class.
bool formatpalette_ismultiselection(t_objectlist *targets);
// What the style menu shows, read from the first target with a style.
struct style_menu_facts {
    symbol *name = nullptr;  // its style, or the empty symbol
    bool factory = false;    // a factory (or greenroom) style's name
    bool found = false;      // the style lookup finds it
    bool allinherited = true;
    bool define = false;  // a new style may be defined
    std::vector<std::pair<symbol *, std::string>> library, local;  // names and titles, sorted
    std::vector<symbol *> factories, greenroom;                    // sorted
};
palette_menu formatpalette_stylemenu_rows(const style_menu_facts &facts, bool option);
// The style menu of the targets; empty when none has a "style" attribute.
palette_menu formatpalette_stylemenu(t_objectlist *targets, bool option);
// The font name menu of the first target with "fontname".
palette_menu formatpalette_fontnamemenu(t_objectlist *targets, const std::vector<symbol *> &recent,
                                        const std::vector<symbol *> &favorites);
// The font size menu: the enumerated sizes, the current one ticked.
palette_menu formatpalette_fontsizemenu(t_objectlist *targets);

// --- Writing ---------------------------------------------------------------------------------

// The edit controller that changes the targets (or the patcher itself).
object *formatpalette_controller(t_objectlist *targets, object *patcher, bool patchertarget);
// Sets the attribute (or with mapped the attributes mapped from a style-map
// name) on the targets through their controller, as one undoable
// transaction ("stylechange" for "style", else "attrchange") unless one is
// open already (intransaction).
void formatpalette_setvalue(t_objectlist *targets, object *patcher, bool patchertarget, bool intransaction,
                            symbol *name, bool mapped, long ac, atom *av);
// Gives a value back to its style (inherit) or takes it over.
void formatpalette_setinherited(t_objectlist *targets, object *patcher, bool patchertarget, symbol *name, bool mapped,
                                bool inherit);
// Whether the first target with the attribute overrides its style: not
// inherited and not the style's default.
bool formatpalette_overrides(t_objectlist *targets, symbol *name, bool mapped);
// Renames the first target's style and gives the others the new name; false
// when nothing was renamed.
bool formatpalette_renamestyle(t_objectlist *targets, symbol *newname);

}  // namespace qor::editor::colours
