// The cord view's part of a patch cord: completing a connection. A cord
// that knows both of its ends (or that a box completes, at its free end) is
// plugged in, unless it already is, lacks an end, or names an inlet its
// destination does not have; completed by the user, it wiggles for the
// "wiggletime". The messages are added to the cord class when it registers.
#include "editor/cords/cord_animation.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using qor::kernel::as_method;

// "completeconnection" (box or none, number): a given box becomes the
// cord's free end, its source when that is missing (the number is then the
// outlet), else its destination (the number is the inlet); the trail point
// standing for that end goes. The result is that of plugging in, or -1 when
// the cord is not plugged in (the caller then deletes it). With a positive
// wiggle time (ms) the plugged-in cord wiggles that long, its new end first
// travelling from where the trail left it; with none it stops animating.
long jpatchline_completeconnection_animated(t_jpatchline *l, t_jbox *box, long number, double wiggletime) {
    if (l->connected) {
        object_error(nullptr, "jpatchline_completeconnection: connection already completed.");
        return -1;
    }
    bool start_moved = false, end_moved = false;
    double oldx = 0, oldy = 0;
    // The patcher finds a box's cords by the ends they were listed with: a
    // listed cord that gains an end is listed again, or freeing that box
    // would leave the cord behind.
    const bool relist = box && l->linked && l->patcher;
    if (relist) jpatcher_unlinkline(l->patcher, l);
    if (box) {
        if (!l->box1) {
            jpatchline_getstartpoint(l, &oldx, &oldy);
            start_moved = true;
            jpatchline_removesegment(l, 0);
            l->box1 = box;
            l->outletnum = number;
        } else {
            jpatchline_getendpoint(l, &oldx, &oldy);
            end_moved = true;
            jpatchline_removesegment(l, -1);
            l->box2 = box;
            l->inletnum = number;
        }
    }
    if (relist) jpatcher_linkline(l->patcher, l);
    if (!l->box1 || !l->box2) {
        object_error(nullptr, "jpatchline_completeeconnection: not enough information.");
        return -1;
    }
    const bool inlet_exists = l->inletnum >= 0 && l->inletnum < jbox_numinlets(l->box2);
    if (!inlet_exists && !jbox_get_bogus(l->box2)) {
        object_error(&l->box2->b_ob, "%s", str_tr("patchcord inlet out of range: deleting patchcord"));
        return -1;
    }
    const long result = jpatchline_plugin(l);
    if (result == 0 && wiggletime > 0)
        qor::editor::jpatchline_wiggle(l, wiggletime, start_moved, end_moved, oldx, oldy);
    else
        qor::editor::jpatchline_cancelanimations(l);
    return result;
}

// Completed by the user (inside an interface event) the cord wiggles for the
// "wiggletime"; completed otherwise (a patcher loading, a script) it does not.
long jpatchline_completeconnection(t_jpatchline *l, t_jbox *box, long number) {
    const t_eventcontext *context = eventcontext_get();
    const bool by_user = context && context->kind == EVENTCONTEXT_CLASS_UI;
    const double wiggletime = by_user ? static_cast<double>(preferences_getlong("wiggletime")) : 0.0;
    return jpatchline_completeconnection_animated(l, box, number, wiggletime);
}

void jpatchline_register_gui(qorclass *c) {
    class_addmethod(c, as_method(jpatchline_completeconnection), "completeconnection", ARG_OBJ, ARG_LONG, 0);
}

const bool g_hook_filed = [] {
    register_class_registration_hook("jpatchline", jpatchline_register_gui);
    return true;
}();

}  // namespace
