// The close button and the "closebutton" box: see close_button.h.
#include "editor/text/close_button.h"

#include <cstddef>

#include "app/widgets/widget_services.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::editor {

namespace {

symbol *S(const char *s) { return gensym(s); }

// The box must stay the first field: the same pointer is used as an object, as a t_jbox and as a
// t_closebutton, and paintButton casts from the first to the last.
struct t_closebutton {
    t_jbox box;
    CloseButton *button;  // the last one made for a view; the view holds it
    t_jrgba bgcolor;
    t_jrgba color;
};

// Null until the class is registered; closebutton_new makes nothing before that.
qorclass *g_closebutton_class = nullptr;

juce::Colour colour_of(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// A colour that can't be looked up becomes fully transparent, so the part drawn with it doesn't
// show. The off colour is asked for only because the call takes one.
void theme_rgba(const char *name, t_jrgba *out) {
    t_jrgba off{};
    if (jcolor_getcolor(S(name), out, &off) != 0) *out = t_jrgba{0, 0, 0, 0};
}

}  // namespace

// --- The listener of a box's button ----------------------------------------------------------

CloseButtonBoxListener::CloseButtonBoxListener(object *box) : box_(box ? weakptr_new(box) : nullptr) {}

// This frees the weak pointer, which the listener owns, and not the box.
CloseButtonBoxListener::~CloseButtonBoxListener() {
    if (box_) object_free(box_);
}

object *CloseButtonBoxListener::box() const { return box_ ? static_cast<object *>(weakptr_get(box_)) : nullptr; }

// "click" arrives at closebutton_click, which turns it into the "mousedown" notification. A view's
// button may outlive its box; the click then does nothing.
void CloseButtonBoxListener::buttonClicked(juce::Button *) {
    if (object *b = box()) object_method(b, S("click"));
}

// --- The button ---------------------------------------------------------------------------------

CloseButton::CloseButton(const juce::String &text) : juce::Button(text) { setUp(); }

CloseButton::CloseButton(object *box)
    : juce::Button({}), boxListener_(std::make_unique<CloseButtonBoxListener>(box)) {
    setUp();
    addListener(boxListener_.get());
}

// The listener is a member and is destroyed before the juce::Button base, so it is taken off the
// base's list while both still exist.
CloseButton::~CloseButton() {
    if (boxListener_) removeListener(boxListener_.get());
}

void CloseButton::setUp() {
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    setBroughtToFrontOnMouseClick(false);
}

void CloseButton::paintButton(juce::Graphics &g, bool, bool) {
    juce::Colour circle, cross;
    object *box = boxListener_ ? boxListener_->box() : nullptr;
    // The cast holds because this constructor's box is a "closebutton" box. The colours are read
    // at each paint, so a changed attribute shows at the next one; without a living box the
    // theme's colours are used.
    if (box) {
        auto *x = reinterpret_cast<t_closebutton *>(box);
        circle = colour_of(x->bgcolor);
        cross = colour_of(x->color);
    } else {
        circle = app::theme_colour("toolbar_enabled_off");
        cross = app::theme_colour("toolbar_background_active");
    }
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    g.setColour(circle);
    g.fillEllipse(0, 0, w, h);
    // The cross's corners lie 0.3 of the width in from every side, also from
    // the top and bottom of a button wider than high.
    const float m = 0.3f * w;
    // In a button of 13 by 13 the inset is 3.9, so both strokes run between 3.9 and 9.1.
    g.setColour(cross);
    g.drawLine(m, m, w - m, h - m, 1.0f);
    g.drawLine(w - m, m, m, h - m, 1.0f);
}

// --- The box --------------------------------------------------------------------------------------

namespace {

// The box is made from a dictionary only; other arguments give null.
void *closebutton_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_closebutton_class) return nullptr;
    auto *x = static_cast<t_closebutton *>(object_alloc(g_closebutton_class));
    if (!x) return nullptr;
    x->button = nullptr;
    // The theme's colours of this moment; the box does not follow later
    // theme changes. Saved colours replace them.
    theme_rgba("toolbar_enabled_off", &x->bgcolor);
    theme_rgba("toolbar_background_active", &x->color);
    if (jbox_new(&x->box, 67, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    // Runs after the theme colours are set, which would otherwise overwrite the saved ones, and
    // before the box is declared ready.
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

void closebutton_free(t_closebutton *x) { jbox_free(&x->box); }

// Setter of both colours; attr tells which one is meant. The redraw is asked for even when the
// values were refused, and the error still goes back to the caller.
t_qor_err closebutton_setcolour(t_closebutton *x, object *attr, long argc, atom *argv) {
    const t_qor_err err = jgraphics_attr_setrgba(&x->box.b_ob, attr, argc, argv);
    jbox_redraw(&x->box);
    return err;
}

// Each view gets a button of its own, handed over through "setcontainedcomponent". The cast to
// juce::Component matters because the message passes a bare pointer with no type to convert it by.
// x->button keeps just the latest button and must not be used to delete it.
void closebutton_newpatcherview(t_closebutton *x, object *view) {
    if (!view) return;
    auto *button = new CloseButton(&x->box.b_ob);
    button->setVisible(true);
    object_method(view, S("setcontainedcomponent"), x, static_cast<juce::Component *>(button));
    x->button = button;
}

void closebutton_click(t_closebutton *x) { object_notify(x, S("mousedown"), nullptr); }

t_qor_err closebutton_notify(t_closebutton *x, symbol *s, symbol *msg, void *sender, void *data) {
    return jbox_notify(&x->box, s, msg, sender, data);
}

// Serves three view messages that need no work here, since the buttons belong to the views.
void closebutton_viewnothing(t_closebutton *, object *) {}

// Describes a t_jrgba to the attribute system as four float64 values starting at offset, so the
// field must remain four doubles in a row. The "save" mark writes the colour with the patcher,
// where closebutton_new finds it again.
void add_colour(qorclass *c, const char *name, long offset, const char *label) {
    class_addattr(c, attr_offset_array_new(name, S("float64"), 4, 0, nullptr, as_method(closebutton_setcolour), 0,
                                           offset));
    class_attr_addattr_format(c, name, "label", S("symbol"), 0, "s", S(label));
    class_attr_addattr_parse(c, name, "style", S("symbol"), 0, "rgba");
    class_attr_addattr_parse(c, name, "save", S("long"), 0, "1");
}

}  // namespace

}  // namespace qor::editor

using namespace qor::editor;

// A second call returns at once. The global is set last, after the registration, so a class that
// is only half set up is never used by closebutton_new.
extern "C" void closebutton_initclass(void) {
    if (g_closebutton_class) return;
    qorclass *c = class_new("closebutton", as_method(closebutton_new), as_method(closebutton_free),
                            sizeof(t_closebutton), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    // Pairs with object_dictionaryarg in closebutton_new, which needs the dictionary among its
    // arguments.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(closebutton_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(closebutton_viewnothing), "freepatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(closebutton_viewnothing), "patcherview_vis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(closebutton_viewnothing), "patcherview_invis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(closebutton_click), "click", 0);
    class_addmethod(c, as_method(closebutton_notify), "notify", ARG_DIRECT, 0);
    add_colour(c, "bgcolor", offsetof(t_closebutton, bgcolor), "Background Color");
    add_colour(c, "color", offsetof(t_closebutton, color), "Color");
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0. 0. 13. 13.");
    class_register(S("box"), c);
    g_closebutton_class = c;
}
