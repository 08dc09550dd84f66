/*
 * Composes the text of a box's value bubble and keeps the bubble showing it. A popup object
 * attaches itself to its box, so that the box's notifications reach vp_notify, which does no more
 * than set a queue element. That element later runs vp_update, which gets the text from
 * valuepopup_text and hands it to the bubble if the bubble still exists. The "gettext" message
 * draws on the same function, so it gives the same string. valuepopup_initclass has to register
 * the class before a popup can be made; the static initializer at the end hands it to the
 * interface start-up.
 */
#include "editor/boxes/value_popup.h"

#include <cstring>

#include "app/widgets/bubbles.h"
#include "kernel/model/object_model.h"
#include "patcher/editing/editor_services.h"
#include "qor/qor.h"

namespace qor::editor {

namespace {

using qor::kernel::as_method;
using qor::kernel::fn_cast;

// ob has to stay the first member: valuepopup_updates casts an object pointer straight to this
// struct.
struct t_valuepopup {
    object ob;
    t_jbox *box;
    object *object_;
    // The bubble belongs to the box component; it may go first.
    juce::Component::SafePointer<qor::app::MyBubbleMessageComponent> *bubble;
    void *update;
    long updates;
};

qorclass *g_valuepopup_class = nullptr;

struct valuepopup_symbols {
    symbol *modified = gensym("modified");
    symbol *tostring = gensym("tostring");
    symbol *valuepopuplabel = gensym("valuepopuplabel");
    symbol *longname = gensym("_parameter_longname");
    symbol *shortname = gensym("_parameter_shortname");
};
const valuepopup_symbols &popup_syms() {
    static const valuepopup_symbols s;
    return s;
}

// The label "valuepopuplabel" chooses; null for none (the empty symbol too).
const char *popup_label(t_jbox *box, object *o) {
    const valuepopup_symbols &s = popup_syms();
    symbol *label = nullptr;
    switch (object_attr_getlong(&box->b_ob, s.valuepopuplabel)) {
    case 1: label = jbox_get_hint(box); break;
    case 2: label = jbox_get_varname(box); break;
    case 3: label = o ? object_attr_getsym(o, s.longname) : nullptr; break;
    case 4: label = o ? object_attr_getsym(o, s.shortname) : nullptr; break;
    default: break;
    }
    // Without the test for an empty name, an empty label would put a lone space before the value.
    return label && label->name && *label->name ? label->name : nullptr;
}

// Label "Gain" and value "0.5" give "Gain 0.5"; without a label the result is "0.5".
std::string popup_joined(const char *label, const char *value) {
    return label ? std::string(label) + " " + value : std::string(value);
}

void vp_update(t_valuepopup *x) {
    // Counted before the text is composed, so a run that finds no text or no bubble counts too.
    ++x->updates;
    const std::optional<std::string> text = valuepopup_text(x->box);
    // With nothing to show, the bubble keeps the text it had.
    if (!text) return;
    if (auto *bubble = x->bubble->getComponent()) bubble->setText(juce::String::fromUTF8(text->c_str()));
}

void *vp_new(t_jbox *box, qor::app::MyBubbleMessageComponent *bubble) {
    if (!box) return nullptr;
    auto *x = static_cast<t_valuepopup *>(object_alloc(g_valuepopup_class));
    if (!x) return nullptr;
    x->box = box;
    x->object_ = jbox_get_object(&box->b_ob);
    // The struct's memory comes from object_alloc, which runs no C++ constructors, so the
    // SafePointer is made on the heap and vp_free deletes it.
    x->bubble = new juce::Component::SafePointer<qor::app::MyBubbleMessageComponent>(bubble);
    x->update = qelem_new(x, as_method(vp_update));
    x->updates = 0;
    // Attached last, because from here on the box's notifications can reach vp_notify, which reads
    // the fields set above.
    object_attach_byptr(x, box);
    return x;
}

void vp_free(t_valuepopup *x) {
    // Detached first, so that no notification can set the queue element once it is freed.
    object_detach_byptr(x, x->box);
    if (x->update) qelem_free(x->update);
    delete x->bubble;
}

t_qor_err vp_notify(t_valuepopup *x, symbol *, symbol *msg, void *, void *) {
    // Any number of changes before the update runs make one update.
    if (msg == popup_syms().modified && x->update) qelem_set(x->update);
    return 0;
}

// The caller owns the memory put in *out; it is null when there is no text or the allocation
// fails. The extra byte carries the final zero, so "64" is copied as three bytes.
void vp_gettext(t_valuepopup *x, char **out) {
    if (!out) return;
    *out = nullptr;
    const std::optional<std::string> text = valuepopup_text(x->box);
    if (!text) return;
    *out = static_cast<char *>(sysmem_newptr(static_cast<long>(text->size() + 1)));
    if (*out) std::memcpy(*out, text->c_str(), text->size() + 1);
}

}  // namespace

std::optional<std::string> valuepopup_text(t_jbox *box) {
    if (!box) return std::nullopt;
    object *o = jbox_get_object(&box->b_ob);
    if (!o) return std::nullopt;
    const char *label = popup_label(box, o);
    if (method m = zgetfn(o, popup_syms().tostring)) {
        // The object writes its own text; an empty one shows nothing (its
        // value is not used instead).
        constexpr long kSize = 4096;
        char buffer[kSize] = {};
        fn_cast<void (*)(object *, char *, long)>(m)(o, buffer, kSize);
        // A method that fills the whole buffer still leaves a terminated string, of at most 4095
        // bytes.
        buffer[kSize - 1] = 0;
        if (!*buffer) return std::nullopt;
        return popup_joined(label, buffer);
    }
    long ac = 0;
    atom *av = nullptr;
    if (object_getvalueof(o, &ac, &av) != 0 || ac <= 0 || !av) {
        // Atoms may have been handed over even though the call failed or counted none, so they are
        // freed on this path as well.
        if (av) sysmem_freeptr(av);
        return std::nullopt;
    }
    char *text = nullptr;
    long size = 0;
    const long err = atom_gettext(ac, av, &size, &text, 0x80);
    // The text is a separate block by now, so the atoms go before the result is tested and both
    // outcomes release them.
    sysmem_freeptr(av);
    if (err != 0 || !text) return std::nullopt;
    std::string result = popup_joined(label, text);
    sysmem_freeptr(text);
    return result;
}

long valuepopup_updates(object *popup) {
    // The class is compared before the cast, since the caller may pass an object of some other
    // class.
    if (!popup || !g_valuepopup_class || object_class(popup) != g_valuepopup_class) return -1;
    return reinterpret_cast<t_valuepopup *>(popup)->updates;
}

void valuepopup_initclass() {
    if (g_valuepopup_class) return;
    gensym("tostring");
    gensym("valuepopuplabel");
    qorclass *c = class_new("valuepopup", as_method(vp_new), as_method(vp_free), sizeof(t_valuepopup), nullptr,
                            ARG_DIRECT, 0);
    class_addmethod(c, as_method(vp_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(vp_gettext), "gettext", ARG_DIRECT, 0);
    class_register(gensym("nobox"), c);
    g_valuepopup_class = c;
}

}  // namespace qor::editor

namespace {
// The patcher interface start-up registers the class in its place.
const bool g_valuepopup_filed = [] {
    qor::patcher::interface_step_set("valuepopup_initclass", qor::editor::valuepopup_initclass);
    return true;
}();
}  // namespace
