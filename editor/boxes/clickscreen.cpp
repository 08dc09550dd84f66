// "clickscreen": a transparent area over a label. It paints nothing; its
// mouse presses, releases and crossings go straight to its "listener" as
// "clickscreen_mousedown", "clickscreen_mouseup", "clickscreen_mouseenter"
// and "clickscreen_mouseleave" with the area, the view, the point and the
// modifiers. Without a listener it does nothing.
#include <cstddef>

#include "editor/boxes/interface_boxes.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;
using qor::kernel::fn_cast;

namespace qor::editor {

namespace {

// Passes mouse events from a box on to another object, with the box itself as the first argument.
// The four mouse handlers differ only in the message name they give to forward(), which looks the
// method up on the listener at each event. clickscreen_initclass() must have run before a box can
// be created, since the constructor needs the class it stores.
symbol *S(const char *s) { return gensym(s); }

// The box comes first so that a pointer to this struct is also a pointer to its t_jbox and object
// header.
struct t_clickscreen {
    t_jbox box;
    object *listener;
};

qorclass *g_clickscreen_class = nullptr;

void *clickscreen_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    // Creation needs both the dictionary and the registered class; otherwise it returns null.
    if (!d || !g_clickscreen_class) return nullptr;
    auto *x = static_cast<t_clickscreen *>(object_alloc(g_clickscreen_class));
    if (!x) return nullptr;
    x->listener = nullptr;
    if (jbox_new(&x->box, 66, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    // Attributes such as the listener are read from the dictionary before the box is declared
    // ready.
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

// Releases the box part only; the listener isn't freed here.
void clickscreen_free(t_clickscreen *x) { jbox_free(&x->box); }

using forward_fn = void (*)(object *, object *, object *, t_pt, long);

void forward(t_clickscreen *x, const char *name, object *view, t_pt pt, long modifiers) {
    if (!x->listener) return;
    // A listener without the method is skipped. The method is called with raw arguments, so it
    // must have exactly the forward_fn signature.
    if (method m = zgetfn(x->listener, S(name)))
        fn_cast<forward_fn>(m)(x->listener, &x->box.b_ob, view, pt, modifiers);
}

long cs_mousedown(t_clickscreen *x, object *view, t_pt pt, long modifiers) {
    forward(x, "clickscreen_mousedown", view, pt, modifiers);
    return 0;
}
long cs_mouseup(t_clickscreen *x, object *view, t_pt pt, long modifiers) {
    forward(x, "clickscreen_mouseup", view, pt, modifiers);
    return 0;
}
long cs_mouseenter(t_clickscreen *x, object *view, t_pt pt, long modifiers) {
    forward(x, "clickscreen_mouseenter", view, pt, modifiers);
    return 0;
}
long cs_mouseleave(t_clickscreen *x, object *view, t_pt pt, long modifiers) {
    forward(x, "clickscreen_mouseleave", view, pt, modifiers);
    return 0;
}

t_qor_err clickscreen_notify(t_clickscreen *x, symbol *s, symbol *msg, void *sender, void *data) {
    return jbox_notify(&x->box, s, msg, sender, data);
}

}  // namespace

}  // namespace qor::editor

using namespace qor::editor;

void clickscreen_initclass(void) {
    // Makes repeated calls harmless: the class is registered once.
    if (g_clickscreen_class) return;
    qorclass *c = class_new("clickscreen", as_method(clickscreen_new), as_method(clickscreen_free),
                            sizeof(t_clickscreen), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(cs_mousedown), "mousedown", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cs_mouseup), "mouseup", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cs_mouseenter), "mouseenter", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cs_mouseleave), "mouseleave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(clickscreen_notify), "notify", ARG_DIRECT, 0);
    class_addattr(c, attr_offset_new("listener", S("object"), 0, nullptr, nullptr, offsetof(t_clickscreen, listener)));
    class_register(S("box"), c);
    // Set last, so clickscreen_new() refuses to create boxes until the class is complete.
    g_clickscreen_class = c;
}
