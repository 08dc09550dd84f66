// The view's side of parameter mapping: the commands that switch MIDI and
// key mapping on and off (menus, toolbar buttons), make the selected box or
// the box under the context menu mappable, show the Mappings tab and delete
// a mapping; the engine's report of the mode, and the learning-focus box.
// The mapping engine and the parameter services are reached by the
// bindings of their names; without them nothing is mappable.
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/boxes/box_component.h"
#include "editor/canvas/mapping_overlay.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "editor/view/patcherview.h"
#include "editor/view/patcherview_sidebar.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_eventcontext.h"
#include "qor/qor_menus.h"

namespace qor::editor {

namespace {

using qor::kernel::as_method;
using qor::kernel::bound_function;

symbol *mp_sym(const char *s) { return gensym(s); }

using mappable_fn = long (*)(object *patcher, object *box, long flag);
using enablestate_fn = long (*)(object *patcher, object *box);
using paramname_fn = symbol *(*)(object *patcher, object *box);
using mappingenabled_fn = void (*)(object *patcher, symbol *kind, long on);
using ismapping_fn = long (*)(object *patcher, symbol **kind);
using ismapped_fn = long (*)(object *patcher, symbol *kind, symbol *name);
using deletemap_fn = void (*)(object *patcher, symbol *kind, symbol *name);

bool mp_mappable(patcherview *x, object *box) {
    auto mappable = bound_function<mappable_fn>("parameter_api_objectismappable");
    return box && mappable && mappable(x->patcher, box, 1) != 0;
}

long mp_enablestate(patcherview *x, object *box) {
    auto state = bound_function<enablestate_fn>("parameter_api_getparameterenablestate");
    return state && box ? state(x->patcher, box) : 0;
}

void mp_switch(patcherview *x, symbol *kind, long on) {
    if (auto enabled = bound_function<mappingenabled_fn>("parameter_map_mappingenabled")) enabled(x->patcher, kind, on);
}

// The one selected box, or null.
object *mp_single_selection(patcherview *x) {
    if (!x->canvas || x->canvas->selectedBoxes.getNumSelected() != 1) return nullptr;
    return x->canvas->selectedBoxes.getSelectedItem(0)->getObject();
}

void mp_repaint_overlay(patcherview *x) {
    if (x->canvas && x->canvas->viewport)
        if (juce::Component *overlay = x->canvas->viewport->getMappingOverlay()) overlay->repaint();
}

// Makes the box a parameter (or not) in one undoable step, switches the
// mode of that kind on and makes the box the learning focus.
void mp_enablemapping_impl(patcherview *x, symbol *kind, object *box, bool on) {
    if (!mp_mappable(x, box)) return;
    object *o = jbox_get_object(box);
    if (!o) return;
    if ((object_attr_getlong(o, mp_sym("parameter_enable")) != 0) != on) {
        if (object *controller = jpatcher_get_controller(x->patcher)) {
            eventcontext_begin(16, 4096, 0, x->patcher);
            atom v;
            atom_setlong(&v, on ? 1 : 0);
            object *boxes[1] = {box};
            jpatchercontroller_setpatcherview(controller, &x->ob);
            jpatchercontroller_setattr(controller, 1, boxes, mp_sym("parameter_enable"), 1, 1, &v);
            jpatchercontroller_setpatcherview(controller, nullptr);
            eventcontext_end_checked();
        }
    }
    if (on) {
        mp_switch(x, kind, 1);
        if (x->canvas && x->ismappingenabled) x->canvas->setLearningFocusBox(x->canvas->boxComponentFromBox(box), true);
    } else if (x->canvas && x->ismappingenabled) {
        x->canvas->setLearningFocusBox(nullptr, false);
        mp_repaint_overlay(x);
    }
}

// --- Commands and their enablers -------------------------------------------------------------------

void *mp_enablemapping(patcherview *x, symbol *s, long, atom *, atom *) {
    if (!x->canvas) return nullptr;
    if (object *box = mp_single_selection(x))
        mp_enablemapping_impl(x, mp_sym(s == mp_sym("enablekeymapping") ? "key" : "midi"), box, true);
    return nullptr;
}

long mp_enablemapping_enable(patcherview *x, symbol *) {
    object *box = x->canvas ? mp_single_selection(x) : nullptr;
    return box && mp_mappable(x, box) ? 1 : 0;
}

void *mp_fromtoolbar(patcherview *x, symbol *s, long, atom *, atom *) {
    if (s == mp_sym("midimap"))
        mp_switch(x, mp_sym("midi"), (x->ismappingenabled & 1) ? 0 : 1);
    else if (s == mp_sym("keymap"))
        mp_switch(x, mp_sym("key"), (x->ismappingenabled & 2) ? 0 : 1);
    return nullptr;
}

long mp_fromtoolbar_enable(patcherview *x, symbol *s) {
    const long bit = s == mp_sym("midimap") ? 1 : 2;
    jmenu_command_setstate(s, (x->ismappingenabled & bit) ? 1 : 0);
    return 1;
}

// The context box and the current kind while the patcher maps, when the
// box is mappable.
object *mp_context(patcherview *x, symbol **kind) {
    if (!x->canvas || !x->mapping_ctx_box) return nullptr;
    auto ismapping = bound_function<ismapping_fn>("parameter_map_ismapping");
    *kind = nullptr;
    if (!ismapping || !ismapping(x->patcher, kind)) return nullptr;
    return mp_mappable(x, x->mapping_ctx_box) ? x->mapping_ctx_box : nullptr;
}

long mp_ctx_enable(patcherview *x, symbol *s) {
    symbol *kind = nullptr;
    object *box = mp_context(x, &kind);
    if (!box) return 0;
    const long state = mp_enablestate(x, box);
    jmenu_command_settext(s, state == 3 ? "Disable for Mapping" : "Enable for Mapping");
    return state == 2 || state == 3 ? 1 : 0;
}

void *mp_ctx(patcherview *x, symbol *, long, atom *, atom *) {
    symbol *kind = nullptr;
    if (object *box = mp_context(x, &kind)) mp_enablemapping_impl(x, kind, box, mp_enablestate(x, box) != 3);
    return nullptr;
}

long mp_delete_enable(patcherview *x, symbol *) {
    symbol *kind = nullptr;
    object *box = mp_context(x, &kind);
    auto name = bound_function<paramname_fn>("parameter_api_getparamname");
    auto ismapped = bound_function<ismapped_fn>("parameter_map_ismapped");
    if (!box || !name || !ismapped) return 0;
    return ismapped(x->patcher, kind, name(x->patcher, box)) ? 1 : 0;
}

void *mp_delete(patcherview *x, symbol *, long, atom *, atom *) {
    auto ismapping = bound_function<ismapping_fn>("parameter_map_ismapping");
    auto name = bound_function<paramname_fn>("parameter_api_getparamname");
    auto del = bound_function<deletemap_fn>("parameter_map_deletemap_forsource");
    symbol *kind = nullptr;
    if (!x->mapping_ctx_box || !ismapping || !name || !del || !ismapping(x->patcher, &kind)) return nullptr;
    del(x->patcher, kind, name(x->patcher, x->mapping_ctx_box));
    return nullptr;
}

// The Mappings tab of the window's sidebar (the command reaches the root view).
void *mp_showmappings(patcherview *x, symbol *, long, atom *, atom *) {
    patcherview_togglesidebartab(x, gensym_tr("Mappings"), "drawercontroller_mappings", nullptr);
    return nullptr;
}

// Only a patcher with a parameter hub has mappings to show; then the
// sidebar's rule, with the tick while the tab shows.
long mp_showmappings_enable(patcherview *x, symbol *s) {
    if (!x->patcher) return 0;
    object *holder = jpatcher_get_hubholder_ext(x->patcher, 0);
    object *hub = nullptr;
    if (!holder || object_obex_lookup(holder, mp_sym("_parameter_hub"), &hub) != 0 || !hub) return 0;
    return patcherview_sidebartab_enable(x, s, gensym_tr("Mappings"), false, nullptr, true, false);
}

// --- The engine's report and the learning focus ------------------------------------------------------

long mp_mappingenabled(patcherview *x, long on, symbol *kind, double *colour) {
    x->ismappingenabled = 0;
    if (!x->canvas) return 0;
    // The overlay over the canvas shows while a mode is on.
    if (x->canvas->viewport)
        if (auto *overlay = dynamic_cast<ParameterMappingOverlay *>(x->canvas->viewport->getMappingOverlay()))
            overlay->enableMapping(on != 0, kind, colour);
    x->ismappingenabled = on && kind == mp_sym("midi") ? 1 : on && kind == mp_sym("key") ? 2 : 0;
    jmenu_command_setstate(mp_sym("midimap"), on && kind == mp_sym("midi") ? 1 : 0);
    jmenu_command_setstate(mp_sym("keymap"), on && kind == mp_sym("key") ? 1 : 0);
    patcherview_commandupdate(x);
    return 0;
}

object *mp_getlearningfocusbox(patcherview *x) {
    if (!x->canvas || !x->ismappingenabled) return nullptr;
    auto *c = dynamic_cast<BoxComponent *>(x->canvas->learningFocusBox.get());
    return c ? &c->getBox()->b_ob : nullptr;
}

void mp_setlearningfocusbox(patcherview *x, object *box) {
    if (!x->canvas || !x->ismappingenabled) return;
    if (box) {
        x->canvas->setLearningFocusBox(x->canvas->boxComponentFromBox(box), true);
    } else {
        x->canvas->setLearningFocusBox(nullptr, false);
        mp_repaint_overlay(x);
    }
}

// The box a mapping context menu was opened on, for its commands.
void mp_setmappingctxbox(patcherview *x, object *box) { x->mapping_ctx_box = box; }

void mp_repaintlearningfocusbox(patcherview *x) {
    if (!x->canvas || !x->ismappingenabled) return;
    if (!dynamic_cast<BoxComponent *>(x->canvas->learningFocusBox.get())) x->canvas->learningFocusBox = nullptr;
    mp_repaint_overlay(x);
}

}  // namespace

void patcherview_register_mapping(qorclass *c) {
    struct row {
        const char *selector;
        method command, enabler;
    };
    const row rows[] = {
        {"showmappings", as_method(mp_showmappings), as_method(mp_showmappings_enable)},
        {"enablemidimapping", as_method(mp_enablemapping), as_method(mp_enablemapping_enable)},
        {"enablekeymapping", as_method(mp_enablemapping), as_method(mp_enablemapping_enable)},
        {"midimap", as_method(mp_fromtoolbar), as_method(mp_fromtoolbar_enable)},
        {"keymap", as_method(mp_fromtoolbar), as_method(mp_fromtoolbar_enable)},
        {"enableformapping", as_method(mp_ctx), as_method(mp_ctx_enable)},
        {"deletemapping", as_method(mp_delete), as_method(mp_delete_enable)},
    };
    for (const row &r : rows) class_addcommand(c, r.command, r.enabler, as_method(patcherview_command), r.selector);
    class_addmethod(c, as_method(mp_mappingenabled), "mappingenabled", ARG_DIRECT, 0);
    class_addmethod(c, as_method(mp_getlearningfocusbox), "getlearningfocusbox", ARG_DIRECT, 0);
    class_addmethod(c, as_method(mp_setlearningfocusbox), "setlearningfocusbox", ARG_DIRECT, 0);
    class_addmethod(c, as_method(mp_repaintlearningfocusbox), "repaintlearningfocusbox", ARG_DIRECT, 0);
    class_addmethod(c, as_method(mp_setmappingctxbox), "setmappingctxbox", ARG_DIRECT, 0);
}

}  // namespace qor::editor
