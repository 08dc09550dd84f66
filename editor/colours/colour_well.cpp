// The colour well box: see colour_well.h.
#include "editor/colours/colour_well.h"

#include <cstddef>
#include <cstring>

#include "editor/boxes/interface_boxes.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::editor::colours {

namespace {

// Set as the last step of colorwell_initclass, once the class is complete and registered. While it
// is null colorwell_new makes no well, and once it is set a second colorwell_initclass returns at
// once.
qorclass *g_well_class = nullptr;

// The component exists only while a view shows the well, so without one the flag is dropped. The
// "free" branch of colorwell_notify passes repaint as false.
void set_active(t_colorwell *x, bool flag, bool repaint = true) {
    if (x->component) x->component->setActive(flag, repaint);
}

// A proxy the panel left: freed once its notification is over, never inside
// it (the proxy is still on the panel's notification path then).
void free_proxy_later(t_colorproxy *proxy) {
    if (!proxy) return;
    // The proxy itself travels as the receiver of the deferred call, so the well need not outlive
    // it.
    defer_low(proxy, as_method(+[](object *p, symbol *, short, atom *) { object_free(p); }), nullptr, 0, nullptr);
}

// Lets go of the well's proxy: unless dialogs are suppressed, tracking stops
// and the shared panel lets go of it first.
void release_proxy(t_colorwell *x) {
    t_colorproxy *proxy = x->proxy;
    if (!proxy) return;
    // Forgotten first: the panel's leaving reaches the callback, which must
    // not take this proxy for one the panel left on its own.
    x->proxy = nullptr;
    // The same test guards the calls in colorwell_picker and colorwell_updatecolor that give the
    // panel to the proxy, so under suppression the well leaves the panel alone here too.
    if (!suppressed()) {
        colorpanel_stoptracking();
        colorpanel_enable(proxy, nullptr, 0);
    }
    // Freed at once, unlike in free_proxy_later: here the well starts the parting itself, and the
    // panel has already let go of the proxy.
    object_free(proxy);
}

// The panel reports to the well through this function; data is the well that ensure_proxy passed
// in. A pick is written to pickercolor and not to fill, so the well's own colour stays as it is
// until updatecolor, set or the color attribute changes it.
void colorwell_changecallback(void *data, long type, t_jrgba *c) {
    auto *x = static_cast<t_colorwell *>(data);
    if (type == kGestureBegins) object_notify(x, S("colorwell_begintransaction"), nullptr);
    if (type == kGestureEnds) object_notify(x, S("colorwell_endtransaction"), nullptr);
    if (type == kPanelLeft) {
        object_notify(x, S("colorwell_stop"), nullptr);
        set_active(x, false);
        // The proxy is inside its own notification now: forget it here, free
        // it later.
        t_colorproxy *left = x->proxy;
        x->proxy = nullptr;
        free_proxy_later(left);
        return;
    }
    // Gesture types 1 to 3 carry a colour, and c may still be null. Type 4 has returned above.
    if (c && type >= kGestureBegins && type <= kGestureEnds) {
        const double v[4] = {c->red, c->green, c->blue, c->alpha};
        object_attr_setdouble_array(x, S("pickercolor"), 4, v);
    }
}

// The proxy is made on first need. Both release_proxy and the kPanelLeft branch reset it to null,
// so a well can lose the panel and ask for it again with a new proxy.
void ensure_proxy(t_colorwell *x) {
    if (!x->proxy) x->proxy = colorproxy_new(colorwell_changecallback, x);
}

// Turns the well's rectangle in the view into screen coordinates. Only the origin is converted;
// width and height stay as the view gave them. False means there was no view or no rectangle; a
// view that cannot convert still gives true, with r in view coordinates.
bool view_rect_on_screen(t_colorwell *x, object *view, t_rect *r) {
    if (!view || jbox_get_rect_for_view(&x->box, view, r) != 0) return false;
    if (method m = object_method_direct_getmethod(view, S("canvastoscreen"))) {
        long sx = static_cast<long>(r->x), sy = static_cast<long>(r->y);  // kept by a view without the method
        using fn = t_atom_long (*)(object *, double, double, long *, long *);
        // The method takes its coordinates as real doubles, so it is called through a pointer of
        // its exact signature. A non-zero result leaves r unconverted.
        if (reinterpret_cast<fn>(reinterpret_cast<void (*)()>(m))(object_method_direct_getobject(view, S("canvastoscreen")), r->x, r->y, &sx, &sy) ==
            0) {
            r->x = static_cast<double>(sx);
            r->y = static_cast<double>(sy);
        }
    }
    return true;
}

// Works as a toggle: with a popup open it closes that one and opens none.
void colorwell_showpopup(t_colorwell *x) {
    if (x->popup) {
        object *p = x->popup;
        // Cleared before the free, so that a "free" notice from this popup no longer matches
        // x->popup in colorwell_notify and does not run popup_closed.
        x->popup = nullptr;
        object_free(p);
        return;
    }
    // The options are added as separate bits on top of 3. A well with isfillattr and
    // dynamiccolor_enable set passes 3 + 8 + 16 = 27.
    t_atom_long flags = 3;
    if (x->isfillattr) flags += 8;
    if (x->dynamiccolor_enable) flags += 16;
    if (x->dynamiccolor_fillgradient) flags += 32;
    object *popup = static_cast<object *>(object_new(S("nobox"), S("colorpopup"), x, x->popupoffset, flags));
    if (!popup) return;
    object *patcher = jbox_get_patcher(&x->box);
    object *view = patcher ? jpatcher_get_firstview(patcher) : nullptr;
    t_rect r{0, 0, 0, 0};
    // The result is not tested: without a patcher or view the popup is still shown, with a null
    // view and the all-zero rectangle.
    view_rect_on_screen(x, view, &r);
    object_method(popup, S("show"), view, x->captionview, &r);
    object_notify(x, S("popupshowing"), nullptr);
    // Stored only after the popup is shown and announced, so a client that reads the popup
    // attribute while handling "popupshowing" does not find the new popup yet.
    x->popup = popup;
    set_active(x, true);
}

// Gives the shared panel to this well, starting from c or, when c is null, from the well's own
// plain colour. The well turns active even when suppression keeps the panel away.
void colorwell_picker(t_colorwell *x, long show, t_jrgba *c) {
    ensure_proxy(x);
    if (!suppressed()) colorpanel_enable(x->proxy, c ? c : &x->fill.color, show);
    set_active(x, true);
}

// Takes a plain colour as the new value. Only fill.color changes: the gradient flag, its end
// colours, angle and proportion stay. A dynamic colour is switched off, because the component
// would otherwise go on showing the named colour.
void colorwell_updatecolor(t_colorwell *x, t_jrgba *c) {
    if (!c) return;
    x->fill.color = *c;
    x->dynamiccolor_on = 0;
    if (x->component) {
        x->component->setFill(x->fill);
        x->component->repaint();
    }
    // The fields above were written directly and not through the attributes, so the clients are
    // told here and get the whole fill along.
    object_notify(x, S("colorchange"), &x->fill);
    ensure_proxy(x);
    // With show 0 the panel takes over the new colour without being asked to open its window.
    if (!suppressed() && x->proxy) colorpanel_enable(x->proxy, c, 0);
    set_active(x, true);
}

void colorwell_updatecolor_dynamic(t_colorwell *x, symbol *name) {
    if (!name) name = S("");
    // Symbols are unique, so comparing pointers compares names. The same name passes on when the
    // dynamic colour was off, since switching it on is a change too.
    if (name == x->dynamiccolor && x->dynamiccolor_on) return;
    object_attr_setsym(x, S("dynamiccolor"), name);
    object_attr_setchar(x, S("dynamiccolor_on"), 1);
    object_notify(x, S("colorchange_dynamic"), name);
}

// Shows a whole fill, gradient included, and switches a dynamic colour off.
void colorwell_set(t_colorwell *x, t_fillspec *f, long store, long notify) {
    if (!f) return;
    x->dynamiccolor_on = 0;
    if (x->component) {
        x->component->setFill(*f);
        x->component->repaint();
    }
    // Without store the fill reaches only the component, and colorwell_get still returns the
    // earlier one. filltype repeats fill.gradient, so the two must be written together, as
    // filltype_setter also does.
    if (store) {
        x->fill = *f;
        x->filltype = f->gradient;
    }
    if (notify) object_notify(x, S("colorchanged"), nullptr);
}

void colorwell_get(t_colorwell *x, t_fillspec *f) {
    if (f) *f = x->fill;
}

void colorwell_colornotify(t_colorwell *x, symbol *s) {
    if (s) object_notify(x, s, nullptr);
}

void colorwell_showcaption(t_colorwell *x) {
    if (!x->caption || !x->captiontext || !*x->captiontext->name) return;
    t_rect box{0, 0, 0, 0}, view{0, 0, 0, 0};
    object_attr_get_rect(&x->box.b_ob, S("patching_rect"), &box);
    if (x->view) object_attr_get_rect(x->view, S("rect"), &view);
    // Below the well down to the foot of its view.
    const t_rect r{box.x, box.y, box.width, view.height - box.y};
    t_jrgba background{0, 0, 0, 0}, off{0, 0, 0, 0};
    jcolor_getcolor(S("formatpalette_background"), &background, &off);
    qor::editor::interface_caption_show(x->caption, x->view, r, x->captiontext->name, nullptr, &background, 1, 1,
                                        x->disabled);
}

void colorwell_hidecaption(t_colorwell *x) {
    if (x->caption) object_method(x->caption, S("hide"));
}

// Expects four colour components, a name and an on flag, and ignores a shorter list. For example,
// 0.2 0.4 0.6 1. accent 1 sets color to the first four, dynamiccolor to accent and dynamiccolor_on
// to 1.
void colorwell_dynamiccolor(t_colorwell *x, symbol *, long argc, atom *argv) {
    if (argc < 6 || !argv) return;
    object_attr_setvalueof(x, S("color"), 4, argv);
    object_attr_setsym(x, S("dynamiccolor"), atom_getsym(argv + 4));
    object_attr_setchar(x, S("dynamiccolor_on"), static_cast<unsigned char>(atom_getlong(argv + 5) != 0));
    if (x->popup) object_method(x->popup, S("update_dynamic"));
    // The name and the flag are plain attributes without a setter that reaches the component, so
    // the repaint is asked for here, after all three values are in place.
    if (x->component) x->component->repaint();
}

void colorwell_enabledynamiccolor(t_colorwell *x, symbol *name, long on) {
    // From the next showpopup on, this adds 16 to the popup's flags. It is set whatever on says:
    // on decides only whether the named colour is shown now.
    x->dynamiccolor_enable = 1;
    object_attr_setsym(x, S("dynamiccolor"), name ? name : S(""));
    object_attr_setchar(x, S("dynamiccolor_on"), static_cast<unsigned char>(on != 0));
}

// Only forgets the popup and does not free it, as it runs in answer to the popup's own notice.
void popup_closed(t_colorwell *x) {
    x->popup = nullptr;
    // The component opens a popup only when more than 500 has passed since this time. If the popup
    // closes at 1000 and the same click ends on the well at 1200, the difference is 200 and the
    // popup does not open again.
    x->popupclosetime = systimer_gettime();
    release_proxy(x);
}

t_qor_err colorwell_notify(t_colorwell *x, symbol *s, symbol *msg, void *sender, void *data) {
    if (msg == S("free")) {
        set_active(x, false, false);
        if (sender && sender == x->popup) {
            popup_closed(x);
            return 0;
        }
        // The view it shows in may go first (its patcher frees its views
        // before its boxes): the well forgets it.
        if (sender && sender == x->view) x->view = nullptr;
        return jbox_notify(&x->box, s, msg, sender, data);
    }
    if (msg == S("popuphiding")) {
        // The well hears its own notices too: the one it passes on below
        // comes back here and goes no further.
        static bool passing_on = false;
        if (passing_on) return 0;
        // This leaves x->popup null, so a later "free" notice from the same popup is not counted
        // as a second closing.
        popup_closed(x);
        jbox_redraw(&x->box);
        // The clients hear the popup close, whoever opened it.
        passing_on = true;
        object_notify(x, S("popuphiding"), nullptr);
        passing_on = false;
        return jbox_notify(&x->box, s, msg, sender, data);
    }
    // Attribute changes matter here only while a popup is open: a moved or scrolled view has to
    // carry the popup along. data is the changed attribute, which is asked for its name.
    if (msg == S("attr_modified") && x->popup) {
        symbol *name = data ? static_cast<symbol *>(object_method(data, S("getname"))) : nullptr;
        if ((name == S("rect") || name == S("visiblecanvasrect")) && sender &&
            object_classname(sender) == S("patcherview")) {
            t_rect r{0, 0, 0, 0};
            if (jbox_get_rect_for_view(&x->box, static_cast<object *>(sender), &r) == 0 && r.x != x->lastviewrect[0]) {
                // Stored before view_rect_on_screen overwrites r, so lastviewrect holds view
                // coordinates and the test above compares like with like.
                x->lastviewrect[0] = r.x;
                x->lastviewrect[1] = r.y;
                x->lastviewrect[2] = r.width;
                x->lastviewrect[3] = r.height;
                view_rect_on_screen(x, static_cast<object *>(sender), &r);
                object_method(x->popup, S("updateviewrect"), &r);
            }
        }
        // The popup is tested again because the calls above may have closed it. A change of the
        // well's own color is passed on to the clients as "colorchanged".
        if (x->popup && name == S("color") && sender == x) object_notify(x, S("colorchanged"), nullptr);
    }
    return jbox_notify(&x->box, s, msg, sender, data);
}

// The well follows one view at a time. Being attached is what brings the view's "rect" and "free"
// notices to colorwell_notify.
void colorwell_patcherview_vis(t_colorwell *x, object *view) {
    if (!view) return;
    if (x->view && x->view != view) object_detach_byptr(x, x->view);
    object_attach_byptr_register(x, view, S("nobox"));
    x->view = view;
}

void colorwell_patcherview_invis(t_colorwell *x, object *view) {
    if (!view) return;
    object_detach_byptr(x, view);
    if (x->view == view) x->view = nullptr;
}

// Nothing in the well deletes the component: it is handed to the view, and freepatcherview only
// drops the pointer.
void colorwell_newpatcherview(t_colorwell *x, object *view) {
    if (!view) return;
    auto *component = new ColorWellComponent(x);
    component->setFill(x->fill);
    component->setVisible(true);
    x->component = component;
    // The untyped call converts no pointers, so the cast to the base class that the receiver
    // expects must be made here.
    object_method(view, S("setcontainedcomponent"), x, static_cast<juce::Component *>(component));
}

void colorwell_freepatcherview(t_colorwell *x, object *view) {
    x->component = nullptr;
    if (view && x->view == view) {
        object_detach_byptr(x, view);
        x->view = nullptr;
    }
}

// Shared by all the colour attributes. The component paints from its own copy of the fill, so the
// stored value has to be pushed to it after each change.
t_qor_err colour_setter(t_colorwell *x, object *attr, long argc, atom *argv) {
    const t_qor_err err = jgraphics_attr_setrgba(&x->box.b_ob, attr, argc, argv);
    if (x->component) {
        x->component->setFill(x->fill);
        x->component->repaint();
    }
    return err;
}

t_qor_err filltype_setter(t_colorwell *x, object *, long argc, atom *argv) {
    if (argc < 1 || !argv) return 0;
    // Any non-zero number counts as a gradient: 5 is stored as 1.
    x->filltype = static_cast<char>(atom_getlong(argv) != 0);
    x->fill.gradient = x->filltype;
    return 0;
}

void *colorwell_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_well_class) return nullptr;
    auto *x = static_cast<t_colorwell *>(object_alloc(g_well_class));
    if (!x) return nullptr;
    // Clears the well's own fields and leaves the box part alone. It must come before jbox_new: if
    // that fails, object_free runs colorwell_free, which tests proxy, view, popup and caption for
    // null.
    std::memset(reinterpret_cast<char *>(x) + sizeof(t_jbox), 0, sizeof(t_colorwell) - sizeof(t_jbox));
    if (jbox_new(&x->box, 67, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    x->colorattrname = S("color");
    x->popupoffset = 4;
    x->preview = S("");
    x->bgcolor = {1, 1, 1, 1};
    x->fill.color = {0, 0, 0, 1};
    x->fill.color1 = {0, 0, 0, 1};
    x->fill.color2 = {1, 1, 1, 1};
    x->fill.proportion = 0.5;
    x->dragrole = S("");
    x->captiontext = S("");
    x->stylemapname = S("");
    x->enable = 1;
    x->dynamiccolor = S("");
    x->caption = static_cast<object *>(object_new(S("nobox"), S("caption")));
    // Runs after the defaults, so that saved values replace them; the other way round each default
    // would overwrite what was saved.
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

void colorwell_free(t_colorwell *x) {
    // Goes first, while the well is still whole: the panel's leaving can call back into
    // colorwell_changecallback, which notifies clients and touches the component.
    release_proxy(x);
    if (x->view) {
        object_detach_byptr(x, x->view);
        x->view = nullptr;
    }
    if (x->popup) {
        object *p = x->popup;
        x->popup = nullptr;
        object_free(p);
    }
    if (x->caption) {
        object_free(x->caption);
        x->caption = nullptr;
    }
    // The box part goes last, because the steps above can still send and receive notices through
    // it.
    jbox_free(&x->box);
}

// The four components are stored as consecutive doubles at offset. Using colour_setter makes a
// change show at once in the component.
void add_colour(qorclass *c, const char *name, long offset) {
    class_addattr(c, attr_offset_array_new(name, S("float64"), 4, 0, nullptr, as_method(colour_setter), 0, offset));
    class_attr_addattr_parse(c, name, "paint", S("long"), 0, "1");
}

// Without a setter the value goes straight into the field, and nothing else in the well reacts to
// it.
void add_plain(qorclass *c, const char *name, const char *type, long offset) {
    class_addattr(c, attr_offset_new(name, S(type), 0, nullptr, nullptr, offset));
}

}  // namespace

void colorwell_initclass() {
    if (g_well_class) return;
    qorclass *c = class_new("colorwell", as_method(colorwell_new), as_method(colorwell_free), sizeof(t_colorwell),
                            nullptr, ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    // The methods marked ARG_DIRECT take raw pointers and untyped values, so a caller must match
    // their C signatures exactly.
    class_addmethod(c, as_method(colorwell_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(colorwell_patcherview_vis), "patcherview_vis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(colorwell_patcherview_invis), "patcherview_invis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(colorwell_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(colorwell_freepatcherview), "freepatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(colorwell_showpopup), "showpopup", 0);
    class_addmethod(c, as_method(colorwell_picker), "picker", ARG_DIRECT, 0);
    class_addmethod(c, as_method(colorwell_updatecolor), "updatecolor", ARG_DIRECT, 0);
    class_addmethod(c, as_method(colorwell_updatecolor_dynamic), "updatecolor_dynamic", ARG_DIRECT, 0);
    class_addmethod(c, as_method(colorwell_set), "set", ARG_DIRECT, 0);
    class_addmethod(c, as_method(colorwell_get), "get", ARG_DIRECT, 0);
    class_addmethod(c, as_method(colorwell_colornotify), "colornotify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(colorwell_showcaption), "showcaption", 0);
    class_addmethod(c, as_method(colorwell_hidecaption), "hidecaption", 0);
    class_addmethod(c, as_method(colorwell_dynamiccolor), "dynamiccolor", ARG_ATOMS, 0);
    class_addmethod(c, as_method(colorwell_enabledynamiccolor), "enabledynamiccolor", ARG_DIRECT, 0);

    add_plain(c, "colorattrname", "symbol", offsetof(t_colorwell, colorattrname));
    // A second name for the same field: writing either attribute changes what both return.
    add_plain(c, "label", "symbol", offsetof(t_colorwell, colorattrname));
    add_plain(c, "popupoffset", "long", offsetof(t_colorwell, popupoffset));
    add_plain(c, "preview", "symbol", offsetof(t_colorwell, preview));
    add_colour(c, "bgcolor", offsetof(t_colorwell, bgcolor));
    add_colour(c, "pickercolor", offsetof(t_colorwell, pickercolor));
    class_addattr(c, attr_offset_new("filltype", S("char"), 0, nullptr, as_method(filltype_setter),
                                     offsetof(t_colorwell, filltype)));
    // The fill is a struct inside the well, so each of its members is reached by adding the two
    // offsets.
    add_plain(c, "angle", "float64", offsetof(t_colorwell, fill) + offsetof(t_fillspec, angle));
    add_plain(c, "proportion", "float64", offsetof(t_colorwell, fill) + offsetof(t_fillspec, proportion));
    add_colour(c, "color1", offsetof(t_colorwell, fill) + offsetof(t_fillspec, color1));
    add_colour(c, "color2", offsetof(t_colorwell, fill) + offsetof(t_fillspec, color2));
    add_colour(c, "color", offsetof(t_colorwell, fill) + offsetof(t_fillspec, color));
    add_plain(c, "dragrole", "symbol", offsetof(t_colorwell, dragrole));
    add_plain(c, "draggable", "char", offsetof(t_colorwell, draggable));
    add_plain(c, "isfillattr", "char", offsetof(t_colorwell, isfillattr));
    add_plain(c, "captiontext", "symbol", offsetof(t_colorwell, captiontext));
    add_plain(c, "captionview", "object", offsetof(t_colorwell, captionview));
    add_plain(c, "popup", "object", offsetof(t_colorwell, popup));
    add_plain(c, "stylemapname", "symbol", offsetof(t_colorwell, stylemapname));
    add_plain(c, "popupclosetime", "float64", offsetof(t_colorwell, popupclosetime));
    add_plain(c, "enable", "char", offsetof(t_colorwell, enable));
    add_plain(c, "dynamiccolor_enable", "char", offsetof(t_colorwell, dynamiccolor_enable));
    add_plain(c, "dynamiccolor", "symbol", offsetof(t_colorwell, dynamiccolor));
    add_plain(c, "dynamiccolor_on", "char", offsetof(t_colorwell, dynamiccolor_on));
    add_plain(c, "dynamiccolor_fillgradient", "char", offsetof(t_colorwell, dynamiccolor_fillgradient));
    add_plain(c, "disabled", "char", offsetof(t_colorwell, disabled));
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0. 0. 200. 200.");
    class_register(S("box"), c);
    g_well_class = c;
}

}  // namespace qor::editor::colours
