// "rectbar": a thin bar of named rectangles, each with a small state that
// picks its colour (0 is not drawn). It follows the pointer over its rects,
// reports the rect under it and clicks on it to its listeners, and can flip
// a clicked rect's state. The format palette marks values that override
// their style with it. "stripey": a flat background with diagonal stripes
// and an optional highlight rectangle.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "editor/boxes/interface_boxes.h"
#include "editor/boxes/kept_entries.h"
#include "graphics/visible_area.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::editor {

namespace {

symbol *rb_sym(const char *s) { return gensym(s); }

// Sizes the colour array, the attribute name table in rectbar_initclass and the clamp in
// rectbar_paint, which must agree.
constexpr int kColours = 8;

// The box must come first. All that follows it is cleared bytewise in rectbar_new and no
// constructor runs, so new members have to be plain data for which zero bytes are a valid start.
struct t_rectbar {
    t_jbox box;
    t_jrgba colours[kColours];  // "bgcolor", "color" … "color6", "playcolor"
    rect_set rects;
    object *caption;
    // Borrowed: rectbar_free releases the caption but leaves this object alone. When set, it is
    // asked for the state that picks each drawn rect's colour.
    object *statesupplier;
    t_atom_long id;
    // Index into rects of the one under the pointer, or -1 for none. Whatever shortens the list
    // has to keep it below the count.
    t_atom_long mouseover;
    // These are registered as "char" attributes, so their type and the registration must change
    // together.
    char expand, toggle, playbutton, showcaption;
    t_atom_long normalheight;
    double gradient;
    t_dictionary *kept;
};

// Laid out like t_rectbar: the box first, then plain data that is cleared bytewise.
struct t_stripey {
    t_jbox box;
    t_jrgba bgcolor, color, hilitecolor;
    double thickness, hilitethickness;
    double hiliterect[4];
    t_dictionary *kept;
};

qorclass *g_rectbar_class = nullptr;
qorclass *g_stripey_class = nullptr;

// The target is written only when the lookup succeeds, so an unknown theme colour leaves the
// caller's default in place.
void rb_theme_colour(const char *name, t_jrgba *out) {
    t_jrgba on{0, 0, 0, 1};
    if (jcolor_getcolor(rb_sym(name), &on, nullptr) == 0) *out = on;
}

void *rectbar_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_rectbar_class) return nullptr;
    auto *x = static_cast<t_rectbar *>(object_alloc(g_rectbar_class));
    if (!x) return nullptr;
    // Clears only what lies behind the t_jbox, whose contents object_alloc has set up. It must
    // precede the defaults below, and it makes caption null, which rectbar_free relies on if the
    // object goes before a caption exists.
    std::memset(reinterpret_cast<char *>(x) + sizeof(t_jbox), 0, sizeof(t_rectbar) - sizeof(t_jbox));
    // Zero would mean that the pointer is over the first rect.
    x->mouseover = -1;
    x->normalheight = 5;
    x->expand = 1;
    x->toggle = 1;
    x->showcaption = 1;
    for (auto &c : x->colours) c = t_jrgba{0, 0, 0, 1};
    // Theme colours come before kept_box_start so that colours in the box's dictionary override
    // them.
    rb_theme_colour("formatpalette_background", &x->colours[0]);
    rb_theme_colour("formatpalette_inherited", &x->colours[1]);
    if (!kept_box_start(&x->box, &x->kept, 67, argc, argv, d)) return nullptr;
    // Made only after the box has started, so the failure path above has no caption to release.
    x->caption = static_cast<object *>(object_new(rb_sym("nobox"), rb_sym("caption")));
    return x;
}

void rectbar_free(t_rectbar *x) {
    kept_box_free(&x->box, x->kept);
    if (x->caption) object_free(x->caption);
    x->caption = nullptr;
}

void rectbar_hidecaption(t_rectbar *x) {
    if (x->caption) object_method(x->caption, rb_sym("hide"));
}

// The index must be valid; rectbar_track checks that. The caption is placed beside the rect in
// view coordinates: with the box at x = 100 and a rect from 20 to 50, it gets x = 120 and width
// 30, with the full height of the box.
void rectbar_showcaption(t_rectbar *x, object *view, long i) {
    rectbar_hidecaption(x);
    if (!x->caption || !view) return;
    t_rect box{};
    jbox_get_rect_for_view(&x->box, view, &box);
    const t_rect r{box.x + x->rects.starts[i], box.y, x->rects.ends[i] - x->rects.starts[i], box.height};
    symbol *text = gensym_tr("Set to Default Value");
    interface_caption_show(x->caption, view, r, text->name, nullptr, nullptr, 0, 1, 0);
}

// Returns 1 when the rect under the pointer has changed and 0 when it has not, in which case
// nothing is notified or redrawn. A null notification updates the hover without telling listeners.
// The previous index goes into the hit test because an expanded rect stays hit below the normal
// height.
long rectbar_track(t_rectbar *x, symbol *notification, object *view, t_pt pt) {
    const long i = x->rects.hit(pt.x, pt.y, x->expand != 0, static_cast<double>(x->normalheight),
                                static_cast<long>(x->mouseover));
    if (i == x->mouseover) return 0;
    // Stored before the notification, so a listener that reads "mouseover" gets the new index.
    x->mouseover = i;
    if (notification) object_notify(x, notification, view);
    jbox_redraw(&x->box);
    // A rect in state 0 gets no caption, as there is nothing to set back to its default.
    if (i >= 0 && x->showcaption && x->rects.states[i]) rectbar_showcaption(x, view, i);
    else rectbar_hidecaption(x);
    return 1;
}

// Takes a name, a start, an end and optionally a state. Leaving the state out means 0, even for a
// rect that exists already; pass -1 to move a rect and keep its state. Shorter lists, or ones that
// do not begin with a symbol, are ignored.
void rectbar_addrect(t_rectbar *x, symbol *, long argc, atom *argv) {
    if (argc < 3 || atom_gettype(argv) != ATOM_SYM) return;
    const long state = argc > 3 ? static_cast<long>(atom_getlong(argv + 3)) : 0;
    x->rects.add(atom_getsym(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2), state);
    jbox_redraw(&x->box);
}

void rectbar_removerect(t_rectbar *x, symbol *name) {
    if (x->rects.remove(name)) {
        // With three rects and the pointer on index 2, a removal leaves a count of 2, so the index
        // would point past the end and is reset.
        if (x->mouseover >= x->rects.count) x->mouseover = -1;
        jbox_redraw(&x->box);
    }
}

void rectbar_set(t_rectbar *x, symbol *name, t_atom_long state) {
    const long i = x->rects.find(name);
    if (i < 0) return;
    // States are stored in one byte: 256 becomes 0, and -1 becomes 255, which paints with the last
    // colour.
    x->rects.states[i] = static_cast<unsigned char>(state);
    jbox_redraw(&x->box);
}

// Lowering the count is enough, since painting stops there. The hover index has to go with it, and
// listeners are not told.
void rectbar_clear(t_rectbar *x) {
    x->rects.count = 0;
    x->mouseover = -1;
    jbox_redraw(&x->box);
}

// Answers through the pointer. An unknown name gives 0, just like a rect in state 0, and the value
// is the stored state, not the one from the state supplier.
void rectbar_getvalue(t_rectbar *x, symbol *name, t_atom_long *out) {
    if (!out) return;
    const long i = x->rects.find(name);
    *out = i < 0 ? 0 : x->rects.states[i];
}

void rectbar_paint(t_rectbar *x, object *view) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return;
    t_rect r{};
    jbox_get_rect_for_view(&x->box, view, &r);
    const double nh = static_cast<double>(x->normalheight);
    // A nonzero gradient runs from a brighter background colour at the top to the plain one at the
    // normal height; zero gives a flat fill.
    if (x->gradient != 0) {
        t_jrgba top{};
        jgraphics_jrgba_brighter(&top, &x->colours[0], x->gradient);
        t_jpattern *p = jgraphics_pattern_create_linear(0, 0, 0, nh);
        jgraphics_pattern_add_color_stop_rgba(p, 0, top.red, top.green, top.blue, top.alpha);
        jgraphics_pattern_add_color_stop_rgba(p, 1, x->colours[0].red, x->colours[0].green, x->colours[0].blue,
                                              x->colours[0].alpha);
        jgraphics_set_source(g, p);
        jgraphics_pattern_destroy(p);
    } else {
        jgraphics_set_source_jrgba(g, &x->colours[0]);
    }
    // The background covers only the normal height. The rest of the box stays unpainted, leaving
    // room for a hovered rect to grow into.
    jgraphics_rectangle(g, 0, 0, r.width, nh);
    jgraphics_fill(g);
    for (long i = 0; i < x->rects.count; ++i) {
        const bool over = i == x->mouseover;
        double height = nh;
        // The hovered rect fills the full height of the box and is drawn even in state 0, so that
        // it can be seen and clicked. Without expand it follows the rule for the others: state 0
        // is skipped.
        if (over && x->expand) height = r.height;
        else if (!x->rects.states[i]) continue;
        t_atom_long state = x->rects.states[i];
        // The supplier's answer replaces the stored state for the choice of colour only; whether
        // the rect is drawn was settled above from the stored one. The answer is the number itself
        // carried in the pointer result, not an address to read.
        if (x->statesupplier)
            state = reinterpret_cast<t_atom_long>(object_method(x->statesupplier, rb_sym("getstate"),
                                                                reinterpret_cast<void *>(x->id),
                                                                reinterpret_cast<void *>(static_cast<t_atom_long>(i))));
        // The state picks one of the eight colours; anything outside them
        // takes the nearest.
        t_jrgba c = x->colours[std::clamp<t_atom_long>(state, 0, kColours - 1)];
        // c is a copy, so brightening it leaves the box's colour attribute unchanged.
        if (over) jgraphics_jrgba_brighter(&c, &c, 0.25);
        const double start = x->rects.starts[i], width = x->rects.ends[i] - start;
        jgraphics_set_source_jrgba(g, &c);
        jgraphics_rectangle(g, start, 0, width, height);
        jgraphics_fill(g);
        // A triangle pointing right, placed by fractions of the rect. For a start of 20, a width
        // of 10 and a height of 6, its corners are (23, 1.2), (27, 3) and (23, 4.8). Its colour is
        // also the one for states of 7 and above.
        if (over && x->playbutton) {
            jgraphics_set_source_jrgba(g, &x->colours[7]);
            jgraphics_move_to(g, start + 0.3 * width, 0.2 * height);
            jgraphics_line_to(g, start + 0.7 * width, 0.5 * height);
            jgraphics_line_to(g, start + 0.3 * width, 0.8 * height);
            jgraphics_close_path(g);
            jgraphics_fill(g);
        }
    }
}

// A press hides the caption even when the pointer has not left its rect. The tracking redraws only
// on a change, so the redraw is done here otherwise.
void rectbar_mousedown(t_rectbar *x, object *view, t_pt pt, long) {
    rectbar_hidecaption(x);
    if (!rectbar_track(x, rb_sym("rectbar_track"), view, pt)) jbox_redraw(&x->box);
}

// Serves "mouseenter" as well as "mousemove", so a rect is picked up as soon as the pointer comes
// in.
void rectbar_mousemove(t_rectbar *x, object *view, t_pt pt, long) { rectbar_track(x, rb_sym("rectbar_track"), view, pt); }

void rectbar_mouseleave(t_rectbar *x, object *view, t_pt, long) {
    // With no rect under the pointer there is nothing to undo, and listeners are spared a needless
    // notification.
    if (x->mouseover < 0) return;
    x->mouseover = -1;
    object_notify(x, rb_sym("rectbar_track"), view);
    rectbar_hidecaption(x);
    jbox_redraw(&x->box);
}

void rectbar_mouseup(t_rectbar *x, object *view, t_pt pt, long) {
    // Tracks once more without notifying, so the click goes to the rect under the release, not the
    // one that was pressed. A release outside the rects leaves -1 and no click is reported.
    rectbar_track(x, nullptr, view, pt);
    const long i = static_cast<long>(x->mouseover);
    if (i >= 0) {
        // The click is reported before the flip and the change after it, so listeners see the old
        // state in the first and the new one in the second. The first carries the view, the second
        // the rect's name.
        object_notify(x, rb_sym("rectbar_click"), view);
        if (x->toggle) {
            // State 3 goes to 0, and the next click gives 1, not 3 again.
            x->rects.states[i] = rect_set::toggled(x->rects.states[i]);
            object_notify(x, rb_sym("rectbar_modified"), x->rects.names[i]);
        }
    }
    jbox_redraw(&x->box);
}

t_qor_err rectbar_notify(t_rectbar *x, symbol *s, symbol *msg, void *sender, void *data) {
    return jbox_notify(&x->box, s, msg, sender, data);
}

// --- Stripes ---------------------------------------------------------------------------------

void *stripey_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_stripey_class) return nullptr;
    auto *x = static_cast<t_stripey *>(object_alloc(g_stripey_class));
    if (!x) return nullptr;
    // Zeroes all fields behind the box, which leaves hiliterect empty: a new box shows no
    // highlight unless its dictionary sets one.
    std::memset(reinterpret_cast<char *>(x) + sizeof(t_jbox), 0, sizeof(t_stripey) - sizeof(t_jbox));
    // Set ahead of kept_box_start, whose attribute processing may replace them.
    x->thickness = 5;
    x->hilitethickness = 3;
    x->bgcolor = x->color = x->hilitecolor = t_jrgba{0, 0, 0, 1};
    return kept_box_start(&x->box, &x->kept, 67, argc, argv, d) ? x : nullptr;
}

void stripey_free(t_stripey *x) { kept_box_free(&x->box, x->kept); }

void stripey_paint(t_stripey *x, object *view) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return;
    t_rect r{};
    jbox_get_rect_for_view(&x->box, view, &r);
    jgraphics_set_source_jrgba(g, &x->bgcolor);
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
    jgraphics_set_source_jrgba(g, &x->color);
    jgraphics_set_line_width(g, x->thickness);
    // Only the stripes that cross what the clip lets through are stroked: a
    // box as large as the canvas has tens of thousands of them, each as long.
    double from = -HUGE_VAL, to = HUGE_VAL;
    t_rect seen{};
    if (qor::graphics::jgraphics_visible_user_rect(g, &seen)) {
        // A stripe runs from (sx, 0) to (sx - height, height), so x + y equals sx all along it.
        // The visible area is therefore a range of x + y, widened by twice the thickness for the
        // stroke's width. With an area at 100, 50 of 200 by 100 and thickness 5, stripes from 140
        // to 460 are kept. Without a visible area the infinite limits keep them all.
        from = seen.x + seen.y - 2 * x->thickness;
        to = seen.x + seen.width + seen.y + seen.height + 2 * x->thickness;
    }
    for (double sx : stripey_line_starts(r.width, x->thickness)) {
        if (sx < from || sx > to) continue;
        jgraphics_move_to(g, sx, 0);
        jgraphics_line_to(g, sx - r.height, r.height);
    }
    // The stripes are gathered into one path and stroked in a single call.
    jgraphics_stroke(g);
    // hiliterect holds x, y, width and height in the box's own coordinates; a zero width or height
    // turns the highlight off. Only its outline is drawn, over the stripes.
    if (x->hiliterect[2] != 0 && x->hiliterect[3] != 0) {
        jgraphics_set_source_jrgba(g, &x->hilitecolor);
        jgraphics_set_line_width(g, x->hilitethickness);
        jgraphics_rectangle(g, x->hiliterect[0], x->hiliterect[1], x->hiliterect[2], x->hiliterect[3]);
        jgraphics_stroke(g);
    }
}

t_qor_err stripey_notify(t_stripey *x, symbol *s, symbol *msg, void *sender, void *data) {
    return jbox_notify(&x->box, s, msg, sender, data);
}

}  // namespace

}  // namespace qor::editor

using namespace qor::editor;

// May be called more than once: rectbar_initclass calls it too, and the global makes later calls
// return at once.
extern "C" void stripey_initclass(void) {
    if (g_stripey_class) return;
    qorclass *c = class_new("stripey", as_method(stripey_new), as_method(stripey_free), sizeof(t_stripey), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(stripey_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(stripey_notify), "notify", ARG_DIRECT, 0);
    interface_box_colour_attr(c, "bgcolor", offsetof(t_stripey, bgcolor), "Background Color");
    interface_box_colour_attr(c, "color", offsetof(t_stripey, color), "Stripe Color");
    interface_box_colour_attr(c, "hilitecolor", offsetof(t_stripey, hilitecolor), "Highlight Color");
    class_addattr(c, attr_offset_new("thickness", rb_sym("float64"), 0, nullptr, nullptr, offsetof(t_stripey, thickness)));
    class_addattr(c, attr_offset_new("hilitethickness", rb_sym("float64"), 0, nullptr, nullptr,
                                     offsetof(t_stripey, hilitethickness)));
    class_addattr(c, attr_offset_array_new("hiliterect", rb_sym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(t_stripey, hiliterect)));
    class_attr_addattr_parse(c, "hiliterect", "paint", rb_sym("long"), 0, "1");
    class_attr_addattr_parse(c, "patching_rect", "default", rb_sym("float64"), 0, "0. 0. 100. 100.");
    // The global is set only if registration succeeds, so after a failure stripey_new keeps
    // returning null.
    if (class_register(rb_sym("box"), c) == 0) g_stripey_class = c;
}

extern "C" void rectbar_initclass(void) {
    if (g_rectbar_class) return;
    qorclass *c = class_new("rectbar", as_method(rectbar_new), as_method(rectbar_free), sizeof(t_rectbar), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(rectbar_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(rectbar_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(rectbar_addrect), "addrect", ARG_ATOMS, 0);
    class_addmethod(c, as_method(rectbar_removerect), "removerect", ARG_SYM, 0);
    // The argument types listed here have to match the handler's parameters. "getvalue" below is
    // direct because it takes a pointer to write its answer to.
    class_addmethod(c, as_method(rectbar_set), "set", ARG_SYM, ARG_LONG, 0);
    class_addmethod(c, as_method(rectbar_clear), "clear", 0);
    class_addmethod(c, as_method(rectbar_getvalue), "getvalue", ARG_DIRECT, 0);
    class_addmethod(c, as_method(rectbar_mousedown), "mousedown", ARG_DIRECT, 0);
    class_addmethod(c, as_method(rectbar_mouseup), "mouseup", ARG_DIRECT, 0);
    class_addmethod(c, as_method(rectbar_mousemove), "mouseenter", ARG_DIRECT, 0);
    class_addmethod(c, as_method(rectbar_mousemove), "mousemove", ARG_DIRECT, 0);
    class_addmethod(c, as_method(rectbar_mouseleave), "mouseleave", ARG_DIRECT, 0);
    // The order is the state's index: state 1 paints with "color", state 2 with "color2", and
    // index 7, "playcolor", also colours the triangle.
    static const char *names[kColours] = {"bgcolor", "color",  "color2", "color3",
                                          "color4",  "color5", "color6", "playcolor"};
    // Each attribute points at its own element of the array; k = 2 lies two whole colours behind
    // the start.
    for (int k = 0; k < kColours; ++k)
        interface_box_colour_attr(c, names[k], static_cast<long>(offsetof(t_rectbar, colours) + k * sizeof(t_jrgba)),
                                  names[k]);
    class_addattr(c, attr_offset_new("statesupplier", rb_sym("object"), 0, nullptr, nullptr,
                                     offsetof(t_rectbar, statesupplier)));
    class_addattr(c, attr_offset_new("id", rb_sym("long"), 0, nullptr, nullptr, offsetof(t_rectbar, id)));
    // Listeners are handed only the view when the hover changes or a click comes; this attribute
    // tells them which rect it was.
    class_addattr(c, attr_offset_new("mouseover", rb_sym("long"), 0, nullptr, nullptr, offsetof(t_rectbar, mouseover)));
    class_addattr(c, attr_offset_new("expand", rb_sym("char"), 0, nullptr, nullptr, offsetof(t_rectbar, expand)));
    class_addattr(c, attr_offset_new("toggle", rb_sym("char"), 0, nullptr, nullptr, offsetof(t_rectbar, toggle)));
    class_addattr(c, attr_offset_new("playbutton", rb_sym("char"), 0, nullptr, nullptr, offsetof(t_rectbar, playbutton)));
    class_addattr(c, attr_offset_new("showcaption", rb_sym("char"), 0, nullptr, nullptr, offsetof(t_rectbar, showcaption)));
    class_addattr(c, attr_offset_new("normalheight", rb_sym("long"), 0, nullptr, nullptr,
                                     offsetof(t_rectbar, normalheight)));
    class_addattr(c, attr_offset_new("gradient", rb_sym("float64"), 0, nullptr, nullptr, offsetof(t_rectbar, gradient)));
    // One unit higher than the default normalheight of 5, so a hovered rect visibly grows.
    class_attr_addattr_parse(c, "patching_rect", "default", rb_sym("float64"), 0, "0. 0. 100. 6.");
    if (class_register(rb_sym("box"), c) == 0) g_rectbar_class = c;
    // Registering the bar brings "stripey" along, so start-up needs no separate step for it.
    stripey_initclass();
}
