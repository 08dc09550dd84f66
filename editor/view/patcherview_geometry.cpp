// Where a view is: its rectangles on screen and in its window, the part of
// the canvas it shows and how far it is zoomed, the pixel scale, the aspect
// command, the toolbar item bounds, the view under a screen point and the
// pop-up menus shown over it.
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "editor/view/patcherview.h"
#include "kernel/model/object_model.h"

namespace qor::editor {

using qor::kernel::as_method;

namespace {

constexpr long kZoomTable[] = {10, 25, 50, 75, 100, 125, 150, 200, 300, 400, 800};

bool rect_from_atoms(long ac, atom *av, t_rect *r) {
    if (ac < 4 || !av) return false;
    *r = t_rect{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    return true;
}

t_qor_err rect_answer(long *ac, atom **av, const t_rect &r) {
    char alloc = 0;
    if (atom_alloc_array(4, ac, av, &alloc)) return -1;
    atom_setfloat(*av, r.x);
    atom_setfloat(*av + 1, r.y);
    atom_setfloat(*av + 2, r.width);
    atom_setfloat(*av + 3, r.height);
    return 0;
}

// The owner's "setrect" or "setwindowrect" when it handles the request.
bool owner_takes_rect(patcherview *x, const char *selector, t_rect *r) {
    method m = x->owner ? zgetfn(x->owner, gensym(selector)) : nullptr;
    return m && qor::kernel::fn_cast<long (*)(object *, object *, t_rect *)>(m)(x->owner, &x->ob, r) != 0;
}

// The window's component: the frame, else the canvas.
juce::Component *window_component(patcherview *x) {
    return x->patcherframe ? static_cast<juce::Component *>(x->patcherframe) : x->canvas;
}

int clamped_int(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// The canvas area the viewport's content covers, in canvas units.
t_rect viewspan_of(patcherview *x) {
    PatcherComponent *c = x->canvas;
    if (!c || !c->viewport || !c->viewport->getViewedComponent()) return t_rect{};
    juce::Component *viewed = c->viewport->getViewedComponent();
    juce::Component *transformed = c->zoomController->getContent();
    const juce::Rectangle<int> local = viewed->getLocalBounds();
    const juce::Point<double> a = transformed->getLocalPoint(viewed, local.getTopLeft()).toDouble();
    const juce::Point<double> b = transformed->getLocalPoint(viewed, local.getBottomRight()).toDouble();
    const juce::Point<double> ca = c->zoomController->contentToCanvas(a);
    const juce::Point<double> cb = c->zoomController->contentToCanvas(b);
    return t_rect{ca.x, ca.y, cb.x - ca.x, cb.y - ca.y};
}

// --- Messages -----------------------------------------------------------------------------------------

// Rectangle of the toolbar item showing a command: cleared first; the frame's
// toolbars answer once the frame exists.
void toolbar_bounds(patcherview *x, symbol *, t_rect *r, long *) {
    if (r) *r = t_rect{};
    if (!x) return;
}
void toolbar_bounds_nobar(patcherview *x, symbol *command, t_rect *r) { toolbar_bounds(x, command, r, nullptr); }

void canvas_toolbar_bounds(patcherview *x, symbol *command, t_rect *r, long *bar) {
    toolbar_bounds(x, command, r, bar);
    if (!x || !r || !x->canvas || (r->width == 0 && r->height == 0)) return;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    x->canvas->screenToCanvas(static_cast<long>(r->x), static_cast<long>(r->y), &x0, &y0);
    x->canvas->screenToCanvas(static_cast<long>(r->x + r->width), static_cast<long>(r->y + r->height), &x1, &y1);
    *r = t_rect{x0, y0, x1 - x0, y1 - y0};
}
void canvas_toolbar_bounds_nobar(patcherview *x, symbol *command, t_rect *r) {
    canvas_toolbar_bounds(x, command, r, nullptr);
}

// A pop-up menu over the view, at a screen point, owned by its window.
long view_popupmenu(patcherview *x, t_jmenu *menu, long px, long py) {
    if (!x || !menu) return 0;
    object *window = &x->ob;
    if (x->holder) {
        window = static_cast<object *>(object_method(x->holder, gensym("getwind")));
        if (!window) return 0;
    }
    return jmenu_popup(menu, window, px, py, nullptr);
}

}  // namespace

// --- Attributes ---------------------------------------------------------------------------------------

juce::Component *patcherview_measured_component(patcherview *x) {
    if (x->patcherframe)
        if (auto tabs = patcherframe_table().tabs_component)
            if (juce::Component *shown = tabs(x->patcherframe)) return shown;
    return x->canvas;
}

t_qor_err patcherview_rect_set(patcherview *x, object *, long ac, atom *av) {
    t_rect r{};
    if (!rect_from_atoms(ac, av, &r)) return -1;
    if (owner_takes_rect(x, "setrect", &r)) return 0;
    if (!x->holder) return -1;
    // A closed window moved or sized is found there when it is shown again.
    if (juce::Component *c = patcherview_measured_component(x); c && !c->isShowing() && x->hashiddenrect)
        x->hiddenrect = r;
    // With a frame the holder is given the frame around these canvas bounds.
    if (x->patcherframe)
        if (auto around = patcherframe_table().bounds_for_canvas) around(x->patcherframe, &r);
    object_method(x->holder, gensym("setrect"), &r);
    return 0;
}

t_qor_err patcherview_windowrect_set(patcherview *x, object *, long ac, atom *av) {
    t_rect r{};
    if (!x || !rect_from_atoms(ac, av, &r)) return -1;
    if (owner_takes_rect(x, "setwindowrect", &r)) return 0;
    if (x->holder) object_method(x->holder, gensym("willsetwindowrect"));
    juce::Component *c = window_component(x);
    if (juce::ComponentPeer *peer = c ? c->getPeer() : nullptr) {
        // Whole pixels that cover the rectangle.
        const int left = clamped_int(std::floor(r.x)), top = clamped_int(std::floor(r.y));
        const double right = std::ceil(r.x + r.width), bottom = std::ceil(r.y + r.height);
        // Clamped so that the right and bottom edges are integers too.
        const int width = std::min(clamped_int(right - left), INT_MAX - std::max(left, 0));
        const int height = std::min(clamped_int(bottom - top), INT_MAX - std::max(top, 0));
        const juce::Rectangle<int> bounds(left, top, std::max(width, 0), std::max(height, 0));
        peer->setBounds(bounds, false);
    } else if (x->holder) {
        object_method(x->holder, gensym("setrect"), &r);
    }
    if (x->holder) object_method(x->holder, gensym("didsetwindowrect"));
    return 0;
}

t_qor_err patcherview_viewspan_get(patcherview *x, object *, long *ac, atom **av) {
    if (!x->canvas) return -1;
    return rect_answer(ac, av, viewspan_of(x));
}

t_qor_err patcherview_visiblecanvasrect_get(patcherview *x, object *, long *ac, atom **av) {
    if (!x->canvas) return -1;
    const juce::Rectangle<double> v = x->canvas->getVisibleCanvasRect();
    return rect_answer(ac, av, t_rect{v.getX(), v.getY(), v.getWidth(), v.getHeight()});
}

// Zooms so that the rectangle fits, leaving room for the scroll bars it will
// need, then scrolls to its top-left corner.
t_qor_err patcherview_visiblecanvasrect_set(patcherview *x, object *, long ac, atom *av) {
    t_rect r{};
    if (!rect_from_atoms(ac, av, &r)) return -1;
    PatcherComponent *c = x->canvas;
    if (!c || !c->viewport) return -1;
    if (!(r.width > 0) || !(r.height > 0) || !std::isfinite(r.width) || !std::isfinite(r.height)) return -1;
    const t_rect s = viewspan_of(x);
    const double t = c->viewport->getScrollBarThickness();
    const double W = c->viewport->getWidth(), H = c->viewport->getHeight();
    double usableW = W, usableH = H;
    if (x->enablehscroll && (r.x > s.x || s.x + s.width > r.x + r.width)) usableH = H - t;
    if (x->enablevscroll && (r.y > s.y || s.y + s.height > r.y + r.height)) usableW = W - t;
    const double z1 = std::min(usableW / r.width, usableH / r.height);
    const double z0 = std::min(W / r.width, H / r.height);
    // A rectangle that would fit at zoom 1 but for the scroll bars is shown
    // at 1, not at a factor a little below it.
    const double zoom = z1 >= 1 ? z1 : (z0 >= 1 ? 1.0 : z1);
    if (zoom > 0) c->ZoomTo(zoom);
    c->scrollViewportTo({r.x, r.y}, false);
    return 0;
}

t_qor_err patcherview_pixelscalefactor_get(patcherview *x, object *, long *ac, atom **av) {
    double scale = 1;
    if (PatcherComponent *c = x->canvas) {
        double device = 1;
        if (juce::ComponentPeer *peer = c->getPeer())
            device = peer->getPlatformScaleFactor();
        else if (const juce::Displays::Display *d =
                     juce::Desktop::getInstance().getDisplays().getDisplayForPoint(c->getScreenPosition()))
            device = d->scale;
        scale = device * c->zoomController->getZoomFactor() * c->getDesktopScaleFactor();
    }
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -1;
    atom_setfloat(*av, scale);
    return 0;
}

// --- Functions ----------------------------------------------------------------------------------------

void patcherview_aspect(patcherview *x, symbol *aspect) {
    if (!x || !aspect || aspect == x->aspectcmd) return;
    x->aspectcmd = aspect;
    long first = 0, second = 0;
    if (aspect == gensym("aspect_none")) {
        x->aspectwidth = x->aspectheight = 0;
        return;
    }
    if (aspect == gensym("aspect_square")) {
        first = second = 1;
    } else {
        int a = 0, b = 0;
        std::sscanf(aspect->name, "aspect_%d:%d", &a, &b);
        first = a;
        second = b;
    }
    x->aspectwidth = first;
    x->aspectheight = second;
    object *window = &x->ob;
    if (x->holder) {
        window = static_cast<object *>(object_method(x->holder, gensym("getwind")));
        if (!window) return;
    }
    // A ratio that is not two positive numbers sizes nothing.
    if (first <= 0 || second <= 0) return;
    double size[2] = {0, 0};
    if (object_attr_getdouble_array(window, gensym("size"), 2, size) < 2) return;
    const double height = size[1];
    double wanted[2] = {height * static_cast<double>(first) / static_cast<double>(second), height};
    object_attr_setdouble_array(window, gensym("size"), 2, wanted);
}

void patcherview_register_geometry(qorclass *c) {
    auto direct = [c](const char *name, method m) { class_addmethod(c, m, name, ARG_DIRECT, 0); };
    direct("gettoolbaritemscreenboundsandbar", as_method(toolbar_bounds));
    direct("gettoolbaritemscreenbounds", as_method(toolbar_bounds_nobar));
    direct("gettoolbaritemcanvasboundsandbar", as_method(canvas_toolbar_bounds));
    direct("gettoolbaritemcanvasbounds", as_method(canvas_toolbar_bounds_nobar));
    direct("popupmenu", as_method(view_popupmenu));
}

}  // namespace qor::editor

using namespace qor::editor;

extern "C" {

void patcherview_get_zoomtable(object *, long *count, const long **table) {
    if (count) *count = static_cast<long>(std::size(kZoomTable));
    if (table) *table = kZoomTable;
}

object *patcherview_findpatcherview(int x, int y) {
    // Without a running toolkit there is no view on screen.
    if (!juce::MessageManager::getInstanceWithoutCreating()) return nullptr;
    juce::Component *c = juce::Desktop::getInstance().findComponentAt(juce::Point<int>(x, y));
    for (; c; c = c->getParentComponent())
        if (auto *canvas = dynamic_cast<PatcherComponent *>(c)) return canvas->view;
    return nullptr;
}

}  // extern "C"
