// What a view answers about its boxes' components: the component itself,
// the box layers the component keeps, the component an object places in its
// box, the progress overlay, and the display scale the layers are drawn at.
#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/view/patcherview.h"
#include "kernel/model/object_model.h"

namespace qor::editor {

namespace {

// The per-box methods below all start with this lookup. It gives null when the view has no canvas,
// when box is null, and when the canvas has no BoxComponent for the box, so each caller needs just
// one test. The view x itself is dereferenced untested and must not be null.
BoxComponent *component_of(patcherview *x, object *box) {
    if (!x->canvas || !box) return nullptr;
    return dynamic_cast<BoxComponent *>(x->canvas->boxComponentFromBox(box));
}

// The box's component; also written through out when given.
juce::Component *view_boxcomponent(patcherview *x, object *box, juce::Component **out) {
    juce::Component *c = component_of(x, box);
    // The caller's variable is written on failure too, so it holds null, never a stale pointer,
    // when the box has no component.
    if (out) *out = c;
    return c;
}

object *view_getboxlayer(patcherview *x, object *box, symbol *name) {
    BoxComponent *c = component_of(x, box);
    return c ? c->getLayer(name, true) : nullptr;
}

long view_removeboxlayer(patcherview *x, object *box, symbol *name) {
    BoxComponent *c = component_of(x, box);
    // A result of -1 here means the view has no component for the box; otherwise the component's
    // own result is passed on unchanged.
    return c ? c->removeLayer(name) : -1;
}

long view_invalidateboxlayer(patcherview *x, object *box, symbol *name) {
    BoxComponent *c = component_of(x, box);
    return c ? c->invalidateLayer(name) : -1;
}

long view_invalidateallboxlayers(patcherview *x, object *box) {
    BoxComponent *c = component_of(x, box);
    if (!c) return -1;
    // The component reports no result for this call, so 0 only says that a component was found and
    // told.
    c->invalidateAllLayers();
    return 0;
}

void view_getdevicescalefactor(patcherview *x, double *scale) {
    // The scale is set to 1.0 before any other test, so a caller that passes a pointer gets a
    // usable factor even without a view or canvas.
    if (!scale) return;
    *scale = 1.0;
    if (!x || !x->canvas) return;
    // A canvas that is on screen has a peer, whose platform factor decides alone: 1.5 gives 1.5,
    // while 0 leaves 1.0 and the displays are not asked.
    if (juce::ComponentPeer *peer = x->canvas->getPeer()) {
        if (peer->getPlatformScaleFactor() > 0) *scale = peer->getPlatformScaleFactor();
        return;
    }
    // Without a peer, the display under the canvas's screen position stands in; no display there,
    // or a scale of 0, keeps 1.0.
    if (const juce::Displays::Display *d =
            juce::Desktop::getInstance().getDisplays().getDisplayForPoint(x->canvas->getScreenPosition()))
        if (d->scale > 0) *scale = d->scale;
}

void view_setcontained(patcherview *x, object *box, juce::Component *component, bool followsZoom) {
    // Without a component for the box nothing is stored and the caller is not told;
    // view_getcontainedcomponent then answers null for that box.
    if (BoxComponent *c = component_of(x, box)) c->setContainedComponent(component, followsZoom);
}
void view_setcontainedcomponent(patcherview *x, object *box, juce::Component *component) {
    view_setcontained(x, box, component, true);
}
void view_setcontainedcomponentnotransform(patcherview *x, object *box, juce::Component *component) {
    view_setcontained(x, box, component, false);
}
juce::Component *view_getcontainedcomponent(patcherview *x, object *box) {
    BoxComponent *c = component_of(x, box);
    return c ? c->getContainedComponent() : nullptr;
}

long view_startprogress(patcherview *x, object *box, double *progress) {
    BoxComponent *c = component_of(x, box);
    // The progress value arrives by address and is dereferenced in the next step, so a null
    // address is refused with the same -1 as a box without a component.
    if (!c || !progress) return -1;
    c->startProgress(*progress);
    return 0;
}

long view_stopprogress(patcherview *x, object *box) {
    BoxComponent *c = component_of(x, box);
    if (!c) return -1;
    c->stopProgress();
    return 0;
}

}  // namespace

void patcherview_register_boxes(qorclass *c) {
    using qor::kernel::as_method;
    // The functions are registered as ARG_DIRECT through as_method, which hides their signatures,
    // so the compiler cannot check callers: a changed parameter list must be changed at every
    // place that sends the message.
    class_addmethod(c, as_method(view_boxcomponent), "boxcomponent", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_getboxlayer), "getboxlayer", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_removeboxlayer), "removeboxlayer", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_invalidateboxlayer), "invalidateboxlayer", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_invalidateallboxlayers), "invalidateallboxlayers", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_getdevicescalefactor), "getdevicescalefactor", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_setcontainedcomponent), "setcontainedcomponent", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_setcontainedcomponentnotransform), "setcontainedcomponentnotransform",
                    ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_getcontainedcomponent), "getcontainedcomponent", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_startprogress), "startprogress", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_stopprogress), "stopprogress", ARG_DIRECT, 0);
}

}  // namespace qor::editor
