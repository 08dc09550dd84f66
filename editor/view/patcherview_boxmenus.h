// The view's box menus (prototypes, transforms, help, context items,
// parents) and its off-screen renderings (images of regions and boxes, the
// PNG and PDF export).
#pragma once

#include <string>
#include <vector>

#include "editor/view/patcherview.h"

namespace qor::editor {

// --- Box menus (patcherview_boxmenus.cpp) ---
// How many context items a box may give.
constexpr long kContextItemCapacity = 256;
// The object whose context items were listed last.
object *patcherview_context_target();
// Asks the box (else its object) for its context items through
// "contextmenu" (count address, item array, capacity); the count is kept
// within the capacity. Answers the object that gave them (the box when none).
object *patcherview_collect_context_items(object *box, std::vector<symbol *> *texts = nullptr);

// Saving a box's look as a prototype: the name offered (the box's prototype
// name, or "untitled"), whether a typed name can name a file in the
// prototype folder, and the region pictured (the square at the box's
// top-left, or its span grown by 10).
void *patcherview_saveboxprototype(patcherview *x, object *box);
std::string patcherview_prototype_offered_name(object *box);
bool patcherview_prototype_name_ok(const char *name);
t_rect patcherview_prototype_picture_rect(patcherview *x, object *box);
struct patcherview_prototype_calls {
    // Asks for the name (the dialog when null); false when cancelled.
    bool (*ask_name)(const std::string &offered, std::string *name) = nullptr;
};
patcherview_prototype_calls &patcherview_prototypes();

// The patcher's parents, top-level first: text, levels below the direct
// parent's (the direct parent 0) and whether it can be shown.
struct patcherview_parent {
    object *patcher;
    std::string text;
    long level;
    bool enabled;
};
std::vector<patcherview_parent> patcherview_parents(object *patcher);
std::string patcherview_parent_text(object *patcher);

void patcherview_register_boxmenus(qorclass *c, bool editorTarget);

// --- Images and export (patcherview_export.cpp) ---
// The zoom an export resolution renders at: dpi / 72, at least 1.
double patcherview_export_zoom(long dpi);
// A region of the canvas (canvas units) at the zoom, as a new surface.
t_jsurface *patcherview_dogetimage_ex(patcherview *x, t_rect *rect, bool onlySelection, bool suppressFades,
                                      double zoom);
t_jsurface *patcherview_dogetimage_ex(patcherview *x, t_rect *rect, double zoom);
// The box at four times its size; null when this view does not show it.
t_jsurface *patcherview_getboximage(patcherview *x, object *box, t_rect *rect);
t_jsurface *patcherview_getexportimagesurface_ex(patcherview *x, long dpi, long count, atom *boxes,
                                                bool onlySelection, bool suppressFades, t_rect rect);
void patcherview_renderpdf(patcherview *x, t_rect rect, const char *filename, t_path path);
// Writes the view (or the rect) as PNG at the dpi or as a one-page PDF;
// without a file name the save dialog asks.
void patcherview_doexportimage(patcherview *x, symbol *filename, long dpi, t_rect rect);
struct patcherview_export_calls {
    // The save dialog (the desktop's when null): nonzero when cancelled.
    short (*save_dialog)(char *name, t_path *path, t_fourcc *type) = nullptr;
};
patcherview_export_calls &patcherview_exports();
void patcherview_register_export(qorclass *c);

}  // namespace qor::editor
