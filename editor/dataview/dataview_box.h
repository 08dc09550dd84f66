// A box whose view is its data view's (the viewer boxes of the console's
// windows): its record begins with the box and the data view. Each patcher
// view that shows the box gets the data view's view, the box fills its
// container from its place, and notifications go to the box.
#pragma once

#include "editor/dataview/dataview.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_jbox.h"

namespace qor::editor::dataview {

struct t_dataview_box {
    t_jbox box;
    t_jdataview *dv;
};

// Called by the data view as (box, out width, out height, autosize right,
// autosize bottom, container width, container height).
inline long dataview_box_containersizechange(t_dataview_box *x, double *width, double *height, long, long, double cw,
                                             double ch) {
    t_rect r{};
    jbox_get_patching_rect(&x->box, &r);
    if (width) *width = cw - r.x;
    if (height) *height = ch - r.y;
    return 1;
}

inline void dataview_box_newpatcherview(t_dataview_box *x, object *pv) {
    if (x->dv) jdataview_patchervis(x->dv, pv, &x->box.b_ob);
}

inline void dataview_box_freepatcherview(t_dataview_box *x, object *pv) {
    if (x->dv) jdataview_patcherinvis(x->dv, pv);
}

inline t_qor_err dataview_box_notify(t_dataview_box *x, symbol *s, symbol *msg, void *sender, void *data) {
    return jbox_notify(&x->box, s, msg, sender, data);
}

// The four methods above, on a viewer class whose record begins as
// t_dataview_box does.
inline void dataview_box_addmethods(qorclass *c) {
    class_addmethod(c, qor::kernel::as_method(dataview_box_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(dataview_box_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(dataview_box_freepatcherview), "freepatcherview", ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(dataview_box_containersizechange), "containersizechange", ARG_DIRECT,
                    0);
}

}  // namespace qor::editor::dataview
