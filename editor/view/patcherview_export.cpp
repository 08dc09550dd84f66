// Rendering a view off screen: a region of the canvas, one box, or the
// export to a PNG file at a resolution (or a PDF file). Every rendering puts
// the zoom and the scroll position back as they were.
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "editor/canvas/zoom_controller.h"
#include "editor/view/patcherview.h"
#include "editor/view/patcherview_boxmenus.h"
#include "graphics/jgraphics_internal.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_dialogs.h"
#include "qor/qor_path.h"
#include "qor/qor_preferences.h"

namespace qor::editor {

using qor::kernel::as_method;

namespace {

symbol *S(const char *s) { return gensym(s); }

// Packs four characters into one integer, the first in the highest byte, so "PNG " becomes
// 0x504E4720. The array parameter of five makes a literal of any other length fail to compile, and
// the casts through unsigned char keep a negative char from spreading its sign into the higher
// bytes.
constexpr t_fourcc fourcc(const char (&c)[5]) {
    return (t_fourcc(static_cast<unsigned char>(c[0])) << 24) | (t_fourcc(static_cast<unsigned char>(c[1])) << 16) |
           (t_fourcc(static_cast<unsigned char>(c[2])) << 8) | t_fourcc(static_cast<unsigned char>(c[3]));
}
constexpr t_fourcc kPNG = fourcc("PNG ");
constexpr t_fourcc kPDF = fourcc("PDF ");

// Keeps the zoom factor and the scroll position, and puts both back.
class ScopedZoomFactor {
public:
    // The canvas is borrowed, must not be null and must outlive this object. A canvas without a
    // viewport is accepted and has no scroll position to keep.
    explicit ScopedZoomFactor(PatcherComponent *c) : canvas_(c) {
        zoom_ = c->zoomController->getZoomFactor();
        if (c->viewport) position_ = c->viewport->getViewPosition();
    }
    // Runs on every way out of a rendering, early returns included. The scroll position goes back
    // after the zoom, so any scrolling that ZoomTo causes is overwritten.
    ~ScopedZoomFactor() {
        if (canvas_->zoomController->getZoomFactor() != zoom_) canvas_->ZoomTo(zoom_);
        if (canvas_->viewport) canvas_->viewport->setViewPosition(position_);
    }
    void zoom(double factor) {
        if (canvas_->zoomController->getZoomFactor() != factor) canvas_->ZoomTo(factor);
    }

private:
    PatcherComponent *canvas_;
    double zoom_ = 1;
    juce::Point<int> position_;
};

// Turns an invalid or empty image into nullptr, which callers take as "no picture". A surface that
// is returned belongs to the caller, who releases it with jgraphics_surface_destroy.
t_jsurface *surface_of(const juce::Image &image) {
    return image.isValid() && image.getWidth() > 0 && image.getHeight() > 0
               ? jgraphics_image_surface_create_from_juce_image(image)
               : nullptr;
}

// Zero or a negative dpi means the "export_dpi" preference.
long preferred_dpi(long dpi) { return dpi > 0 ? dpi : static_cast<long>(preferences_getlong("export_dpi")); }

// Falls back to PNG when there is no preferences dictionary, no stored entry, or an entry that is
// neither of the two known types.
t_fourcc stored_type() {
    t_dictionary *prefs = simpleprefs_dictionary();
    t_atom_long v = 0;
    if (!prefs || dictionary_getlong(prefs, S("exportimagefiletype"), &v) != 0 || (v != kPNG && v != kPDF)) return kPNG;
    return static_cast<t_fourcc>(v);
}

void store_type(t_fourcc type) {
    if (t_dictionary *prefs = simpleprefs_dictionary()) dictionary_appendlong(prefs, S("exportimagefiletype"), type);
}

bool selection_exists(patcherview *x) { return x->canvas && x->canvas->selectedBoxes.getNumSelected() > 0; }

// One table for the whole program, built at the first call and handed out by reference, so a
// save_dialog set through patcherview_exports is the one the export asks.
patcherview_export_calls &export_calls() {
    static patcherview_export_calls calls;
    return calls;
}

}  // namespace

patcherview_export_calls &patcherview_exports() { return export_calls(); }

// The division is between integers, so the zoom is a whole factor and at least 1: 300 dpi gives 4,
// 150 gives 2, and 40 gives 0, which is raised to 1.
double patcherview_export_zoom(long dpi) { return static_cast<double>(std::max<long>(1, dpi / 72)); }

t_jsurface *patcherview_dogetimage_ex(patcherview *x, t_rect *rect, bool onlySelection, bool suppressFades, double zoom) {
    if (!x->canvas || !rect) return nullptr;
    PatcherComponent *canvas = x->canvas;
    ScopedZoomFactor keep(canvas);
    keep.zoom(zoom > 0 ? zoom : 1);
    const juce::Image image = canvas->createPatcherSnapshot({rect->x, rect->y, rect->width, rect->height},
                                                            onlySelection, suppressFades, nullptr, 0);
    return surface_of(image);
}

t_jsurface *patcherview_dogetimage_ex(patcherview *x, t_rect *rect, double zoom) {
    return patcherview_dogetimage_ex(x, rect, false, false, zoom);
}

// Draws the box at zoom 4 and returns a surface the caller owns, or nullptr. The size comes from
// rect, while its x and y are not used, since the snapshot is taken in the component's own
// coordinates.
t_jsurface *patcherview_getboximage(patcherview *x, object *box, t_rect *rect) {
    if (!x->canvas || !box || !rect) return nullptr;
    PatcherComponent *canvas = x->canvas;
    ScopedZoomFactor keep(canvas);
    keep.zoom(4);
    juce::Component *component = canvas->boxComponentFromBox(box);
    // Leaving here is possible without restoring the selection because it has not been touched
    // yet; the zoom goes back through keep.
    if (!component) return nullptr;
    const double m = BoxComponent::getMargin();
    long n = 0;
    atom *selected = nullptr;
    if (!x->ismappingenabled) canvas->getSelectedBoxes(&n, &selected);
    // The snapshot is taken with nothing selected; the list read above is put back afterwards and
    // its array freed only then.
    canvas->selectedBoxes.clear();
    // Whole pixels of four times the box; a box too large for an image has
    // no picture.
    const double w = std::floor(4 * rect->width), h = std::floor(4 * rect->height);
    juce::Image image;
    // The canvas is already zoomed, so the snapshot's own scale stays 1. A box of 100.3 by 20
    // gives 401 by 80 pixels, starting four margins in to leave out the component's border. A
    // refused size leaves the image invalid, and the result is nullptr.
    if (w >= 1 && h >= 1 && qor::graphics::picture_size_allowed(&x->ob, w, h))
        image = component->createComponentSnapshot(
            {static_cast<int>(4 * m), static_cast<int>(4 * m), static_cast<int>(w), static_cast<int>(h)}, false, 1.0f);
    canvas->setSelectedBoxes(n, selected);
    if (selected) sysmem_freeptr(selected);
    return surface_of(image);
}

t_jsurface *patcherview_getexportimagesurface_ex(patcherview *x, long dpi, long count, atom *boxes, bool onlySelection,
                                                bool suppressFades, t_rect rect) {
    dpi = preferred_dpi(dpi);
    // Only an empty rect is worked out from boxes; with a usable one, count and boxes are ignored.
    if (rect.width <= 0 || rect.height <= 0) {
        long n = 0;
        atom *av = nullptr;
        bool owned = false;
        if (count > 0 && boxes) {
            n = count;
            av = boxes;
            // The given boxes need not be the selected ones, so the region is drawn whole. The
            // array stays the caller's, whereas the one from the attribute is freed below.
            onlySelection = false;
        } else if (object_attr_getvalueof(&x->ob, S("selectedboxes"), &n, &av) == 0) {
            owned = true;
        }
        if (n > 0 && av) {
            t_rect span{};
            jpatcher_boxspan(x->patcher, &x->ob, n, av, &span);
            // Leaves 10 units on each side: a span at 100, 50 of 200 by 80 becomes 90, 40 of 220
            // by 100.
            rect = {span.x - 10, span.y - 10, span.width + 20, span.height + 20};
        }
        if (owned && av) sysmem_freeptr(av);
    }
    return patcherview_dogetimage_ex(x, &rect, onlySelection, suppressFades, patcherview_export_zoom(dpi));
}

void patcherview_renderpdf(patcherview *x, t_rect rect, const char *filename, t_path path) {
    if (!x->canvas) return;
    ScopedZoomFactor keep(x->canvas);
    keep.zoom(1);
    x->canvas->createPatcherSnapshot({rect.x, rect.y, rect.width, rect.height}, selection_exists(x), x->locked != 0,
                                     filename, static_cast<short>(path));
}

void patcherview_doexportimage(patcherview *x, symbol *filename, long dpi, t_rect rect) {
    dpi = preferred_dpi(dpi);
    if (!x->patcher || !jpatcher_get_firstobject(x->patcher)) {
        object_post(&x->ob, "export image: nothing to do since patcher is empty");
        return;
    }
    t_fourcc type = stored_type();
    dialog_setkey(fourcc("expi"));
    // An empty name further down means there is nothing to write, which is how a cancelled dialog
    // skips the export.
    char name[QOR_FILENAME_CHARS] = "";
    t_path path = 0;
    if (filename && *filename->name) {
        char given[513];
        std::snprintf(given, sizeof given, "%s", filename->name);
        if (path_frompotentialpathname(given, &path, name) != 0) {
            object_error(&x->ob, "%s: error saving file", given);
            store_type(type);
            return;
        }
        const size_t len = std::strlen(name);
        // An extension in either case overrides the stored type, and any other name keeps it. The
        // length test requires at least one character before the extension.
        if (len > 4 && !strcasecmp(name + len - 4, ".pdf")) type = kPDF;
        else if (len > 4 && !strcasecmp(name + len - 4, ".png")) type = kPNG;
    } else {
        symbol *pname = object_attr_getsym(x->patcher, S("name"));
        std::snprintf(name, sizeof name, "%s%s", pname && *pname->name ? pname->name : "Untitled",
                      type == kPDF ? ".pdf" : ".png");
        if (symbol *file = jpatcher_get_filepath(x->patcher); file && *file->name) {
            char leaf[QOR_FILENAME_CHARS];
            // Only the path is kept from the patcher's file; leaf is dropped, so the proposed name
            // stays the one built above.
            path_frompotentialpathname(file->name, &path, leaf);
        }
        const t_fourcc types[2] = {kPNG, kPDF};
        short cancelled = 0;
        // Either dialog gets pointers to name, path and type, so the user's choices replace the
        // proposals.
        if (auto ask = export_calls().save_dialog)
            cancelled = ask(name, &path, &type);
        else
            cancelled = saveasdialog_extended(name, &path, &type, types, 2);
        if (cancelled) name[0] = 0;
    }
    if (name[0]) {
        if (type == kPDF) {
            patcherview_renderpdf(x, rect, name, path);
        } else if (type == kPNG) {
            t_jsurface *s =
                patcherview_getexportimagesurface_ex(x, dpi, 0, nullptr, selection_exists(x), x->locked != 0, rect);
            // A missing surface and a failed write are reported alike.
            if (!s || jgraphics_image_surface_writepng(s, name, path, dpi) != 0)
                object_error(&x->ob, "%s: error saving file", name);
            if (s) jgraphics_surface_destroy(s);
        }
    }
    store_type(type);
}

namespace {

t_jsurface *getimage(patcherview *x, t_rect *rect) { return patcherview_dogetimage_ex(x, rect, false, false, 1); }

t_jsurface *getzoomedimage(patcherview *x, t_rect *rect, double *zoom) {
    return patcherview_dogetimage_ex(x, rect, false, false, zoom && *zoom > 0 ? *zoom : 1);
}

void doexportimage(patcherview *x, symbol *filename, long dpi, t_rect *rect) {
    // A null rect becomes an empty one, which for a PNG means the area around the selected boxes.
    patcherview_doexportimage(x, filename, dpi, rect ? *rect : t_rect{0, 0, 0, 0});
}

}  // namespace

void patcherview_register_export(qorclass *c) {
    auto direct = [c](const char *name, method m) { class_addmethod(c, m, name, ARG_DIRECT, 0); };
    direct("getimage", as_method(getimage));
    direct("getzoomedimage", as_method(getzoomedimage));
    direct("getboximage", as_method(patcherview_getboximage));
    direct("doexportimage", as_method(doexportimage));
}

}  // namespace qor::editor
