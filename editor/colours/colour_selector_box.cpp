// The "colorselector" box: a full colour selector with swatches inside a
// patcher view. Its "color" follows the selector both ways; with a panel
// given by "setpanel", every colour the box takes is passed on to that
// panel's "colorchanged".
#include <cstddef>

#include "desktop/panels/colour_selector.h"
#include "editor/colours/colour_tools.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::editor::colours {

namespace {

// Both a "list" message and a change in the on-screen selector write the "color" attribute, so
// they share one path. The attribute's setter stores the four channels and pushes them to the
// selector if a view has made one. The box's own attr_modified notification then hands the colour
// to the panel. The colour lives in the box, so it outlasts any one view: each new view builds a
// selector and fills it from the stored value.
struct t_colorselector;

class ColorSelectorListener final : public juce::ChangeListener {
public:
    explicit ColorSelectorListener(t_colorselector *box) : box_(box) {}
    void changeListenerCallback(juce::ChangeBroadcaster *source) override;

private:
    t_colorselector *box_;
};

// The t_jbox has to stay first, because the same pointer is used as a plain object and as a box.
struct t_colorselector {
    t_jbox box;
    // Null while no view has supplied a selector; colours are still stored then, just not shown.
    qor::desktop::ColourSelectorWithSwatches *selector;
    ColorSelectorListener *listener;
    t_jrgba color;
    object *panel;
};

// Null until registration succeeds; it also marks the class as registered and gates
// colorselector_new.
qorclass *g_selector_class = nullptr;

void push_to_selector(t_colorselector *x) {
    if (x->selector) x->selector->setCurrentColour(toolkit(x->color), true);
}

// juce::Colour keeps 8 bits per channel, so values arrive in steps of 1/255: a channel of 128 is
// reported as about 0.502.
void ColorSelectorListener::changeListenerCallback(juce::ChangeBroadcaster *source) {
    auto *selector = dynamic_cast<qor::desktop::ColourSelectorWithSwatches *>(source);
    if (!selector) return;
    const juce::Colour c = selector->currentDisplayColour();
    atom av[4];
    atom_setfloat(av + 0, c.getFloatRed());
    atom_setfloat(av + 1, c.getFloatGreen());
    atom_setfloat(av + 2, c.getFloatBlue());
    atom_setfloat(av + 3, c.getFloatAlpha());
    object_attr_setvalueof(box_, S("color"), 4, av);
}

// Reads four atoms unchecked, so callers must have tested argc first.
void store(t_colorselector *x, long argc, atom *argv) {
    x->color = {atom_getfloat(argv + 0), atom_getfloat(argv + 1), atom_getfloat(argv + 2), atom_getfloat(argv + 3)};
    push_to_selector(x);
}

t_qor_err colour_get(t_colorselector *x, object *, long *argc, atom **argv) {
    char alloc = 0;
    if (atom_alloc_array(4, argc, argv, &alloc) != 0) return -1;
    *argc = 4;
    atom_setfloat(*argv + 0, x->color.red);
    atom_setfloat(*argv + 1, x->color.green);
    atom_setfloat(*argv + 2, x->color.blue);
    atom_setfloat(*argv + 3, x->color.alpha);
    return 0;
}

// With fewer than four atoms the old colour stays and no error is reported.
t_qor_err colour_set(t_colorselector *x, object *, long argc, atom *argv) {
    if (argc < 4 || !argv) return 0;
    store(x, argc, argv);
    return 0;
}

// Goes through the attribute rather than calling store, since the panel is reached from the
// attribute's notification. Atoms after the fourth are ignored.
void colorselector_list(t_colorselector *x, symbol *, long argc, atom *argv) {
    if (argc < 4) return;
    object_attr_setvalueof(x, S("color"), 4, argv);
}

void colorselector_setpanel(t_colorselector *x, object *panel) { x->panel = panel; }

void colorselector_newpatcherview(t_colorselector *x, object *view) {
    if (!view) return;
    auto *selector = new qor::desktop::ColourSelectorWithSwatches(31, 4, 7);
    selector->setEmbedded(true);
    selector->setVisible(true);
    object_method(view, S("setcontainedcomponent"), x, static_cast<juce::Component *>(selector));
    // The broadcaster holds a bare pointer to its listener, so the old one is detached before it
    // is deleted.
    if (x->selector && x->listener) x->selector->removeChangeListener(x->listener);
    delete x->listener;
    x->listener = new ColorSelectorListener(x);
    x->selector = selector;
    push_to_selector(x);
    // Attached after the push, so that filling in the stored colour is not reported back as a
    // user's change.
    selector->addChangeListener(x->listener);
}

// Forgets the selector without deleting it, so colorselector_free will not delete it either. The
// listener object remains until the next view or the box's end.
void colorselector_freepatcherview(t_colorselector *x, object *) {
    if (x->selector && x->listener) x->selector->removeChangeListener(x->listener);
    x->selector = nullptr;
}

void colorselector_viewnothing(t_colorselector *, object *) {}

t_qor_err colorselector_notify(t_colorselector *x, symbol *s, symbol *msg, void *sender, void *data) {
    if (msg == S("attr_modified") && sender == x) {
        symbol *name = static_cast<symbol *>(object_method(data, S("getname")));
        if (name == S("color")) {
            // The panel gets the address of the box's own field, not a copy.
            if (x->panel) object_method(x->panel, S("colorchanged"), &x->color);
            return 0;
        }
    }
    return jbox_notify(&x->box, s, msg, sender, data);
}

void *colorselector_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_selector_class) return nullptr;
    auto *x = static_cast<t_colorselector *>(object_alloc(g_selector_class));
    if (!x) return nullptr;
    // These are set before jbox_new because, on failure, object_free leads to colorselector_free,
    // which tests both pointers.
    x->selector = nullptr;
    x->listener = nullptr;
    x->color = {0, 0, 0, 0};
    x->panel = nullptr;
    if (jbox_new(&x->box, 67, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    // A saved "color" may reach the setter here, before any view exists; push_to_selector's null
    // test covers that.
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

void colorselector_free(t_colorselector *x) {
    jbox_free(&x->box);
    // Only a selector that freepatcherview has not already cleared is deleted here.
    if (x->selector) {
        if (x->listener) x->selector->removeChangeListener(x->listener);
        delete x->selector;
        x->selector = nullptr;
    }
    delete x->listener;
    x->listener = nullptr;
}

}  // namespace

void colorselector_register() {
    if (g_selector_class) return;
    qorclass *c = class_new("colorselector", as_method(colorselector_new), as_method(colorselector_free),
                            sizeof(t_colorselector), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    // colorselector_new depends on a dictionary argument and returns null without one.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(colorselector_list), "list", ARG_ATOMS, 0);
    class_addmethod(c, as_method(colorselector_setpanel), "setpanel", ARG_OBJ, 0);
    class_addmethod(c, as_method(colorselector_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(colorselector_freepatcherview), "freepatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(colorselector_viewnothing), "patcherview_vis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(colorselector_viewnothing), "patcherview_invis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(colorselector_notify), "notify", ARG_DIRECT, 0);
    class_addattr(c, attr_offset_array_new("color", S("float64"), 4, 0, as_method(colour_get), as_method(colour_set),
                                           0, offsetof(t_colorselector, color)));
    class_attr_addattr_parse(c, "color", "paint", S("long"), 0, "1");
    class_register(S("box"), c);
    // Set last, so a failed class_new leaves it null and a later call can try again.
    g_selector_class = c;
}

}  // namespace qor::editor::colours
