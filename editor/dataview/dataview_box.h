// A box whose view is its data view's (the viewer boxes of the console's
// windows): its record begins with the box and the data view. Each patcher
// view that shows the box gets the data view's view, the box fills its
// container from its place, and notifications go to the box.
#pragma once

#include <initializer_list>
#include <utility>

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

// A viewer box of class c made from its dictionary argument (with the box
// flags given): the box started, its first inlet its own and no data view
// yet; the caller sets its other fields and then reads the dictionary's
// attributes. Null when no dictionary is given or the box cannot be made.
template <typename T>
T *dataview_box_alloc(qorclass *c, long argc, atom *argv, long boxflags = 0) {
    if (!c || !object_dictionaryarg(argc, argv)) return nullptr;
    auto *x = static_cast<T *>(object_alloc(c));
    if (!x) return nullptr;
    if (jbox_new(&x->box, boxflags, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    x->dv = nullptr;
    return x;
}

// The viewer's data view, made and kept in its record: the viewer its
// client, growing to the container's right and bottom edges, with the
// viewer's row height and font. Null when it cannot be made.
template <typename T>
t_jdataview *dataview_box_makedataview(T *x) {
    t_jdataview *dv = jdataview_new();
    if (!dv) return nullptr;
    x->dv = dv;
    jdataview_setclient(dv, &x->box.b_ob);
    jdataview_setautosizeright(dv, 1);
    jdataview_setautosizebottom(dv, 1);
    jdataview_setheight(dv, static_cast<long>(x->rowheight));
    if (symbol *font = jbox_get_fontname(&x->box)) jdataview_setfontname(dv, font);
    if (jbox_get_fontsize(&x->box) > 0) jdataview_setfontsize(dv, jbox_get_fontsize(&x->box));
    return dv;
}

// Frees the viewer's data view, then its box.
template <typename T>
void dataview_box_free(T *x) {
    if (x->dv) object_free(x->dv);
    x->dv = nullptr;
    jbox_free(&x->box);
}

// The inspector's look on a viewer's data view: its selection, row stripes
// and header linked to the theme's colours.
inline void dataview_box_linkcolours(t_jdataview *dv) {
    static const char *const kLinks[][2] = {{"inspector_selectedrow", "selectcolor"},
                                            {"inspector_background", "rowcolor1"},
                                            {"refbar_stripe2", "rowcolor2"},
                                            {"qorwindow_posttext", "headertextcolor"},
                                            {"inspector_header_background", "headerbgcolor"},
                                            {"inspector_headerline", "headerlinecolor"}};
    for (const auto &link : kLinks) jcolor_linkcolor(reinterpret_cast<object *>(dv), gensym(link[0]), gensym(link[1]));
}

// A viewer class of that name: a box class (with the box flags given) made
// with its dictionary, the four methods above, the direct methods given and
// a place of 200 by 200 by default. The caller adds its attributes and
// registers it.
inline qorclass *dataview_box_class(const char *name, method make, method free_fn, long size,
                                    std::initializer_list<std::pair<method, const char *>> direct,
                                    long boxflags = 0) {
    qorclass *c = class_new(name, make, free_fn, size, nullptr, ARG_ATOMS, 0);
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, boxflags);
    dataview_box_addmethods(c);
    for (const auto &[fn, selector] : direct) class_addmethod(c, fn, selector, ARG_DIRECT, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 200. 200.");
    return c;
}

// A colour of the viewer's record at the offset (four float64), with its
// default when one is given; `style` shows it as a colour in an inspector.
inline void dataview_box_addcolour(qorclass *c, const char *name, long offset, const char *fallback,
                                   bool style = false) {
    symbol *f64 = gensym("float64");
    class_addattr(c, attr_offset_array_new(name, f64, 4, 0, nullptr, nullptr, 0, offset));
    if (style) class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "rgba");
    if (fallback) class_attr_addattr_parse(c, name, "default", f64, 0, fallback);
}

// The viewer's row height (a float64 of its record at the offset), with its
// default.
inline void dataview_box_addrowheight(qorclass *c, long offset, const char *fallback) {
    symbol *f64 = gensym("float64");
    class_addattr(c, attr_offset_new("rowheight", f64, 0, nullptr, nullptr, offset));
    class_attr_addattr_parse(c, "rowheight", "default", f64, 0, fallback);
}

}  // namespace qor::editor::dataview
