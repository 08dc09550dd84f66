// In the window of a patch compiled by the code-export product: the
// compiler's status (a spinning icon while it works, a warning or an error
// icon, and the description) and the menu of remote targets to synchronise
// to; in every window, the menu of zoom steps.
#include "editor/frame/toolbar/export_controls.h"

#include <cmath>
#include <cstdio>

#include "app/qor_receiver.h"
#include "editor/frame/frame_services.h"
#include "kernel/model/object_model.h"
#include "qor/qor_accessors.h"
#include "qor/qor_dictionary.h"
#include "qor/qor_linklist.h"

namespace qor::editor::frame {

using qor::kernel::as_method;

namespace {

symbol *vsym(const char *s) { return gensym(s); }

qorclass *g_status_class = nullptr, *g_target_class = nullptr, *g_zoom_class = nullptr;

// The view's owner when it is a "velkpatcher".
object *exporter_of(object *view) {
    object *owner = view ? object_attr_getobj(view, vsym("owner")) : nullptr;
    return owner && object_classname(owner) == vsym("velkpatcher") ? owner : nullptr;
}

symbol *changed_attribute(void *data) {
    return data ? static_cast<symbol *>(object_method(data, vsym("getname"))) : nullptr;
}

// --- Status object --------------------------------------------------------------------------------------

long status_getstatus(t_toolbarvelkstatus *x) {
    return x->exporter ? static_cast<long>(object_attr_getlong(x->exporter, vsym("compilestatus"))) : 0;
}

symbol *status_getdesc(t_toolbarvelkstatus *x) {
    symbol *s = x->exporter ? object_attr_getsym(x->exporter, vsym("statusdesc")) : nullptr;
    return s ? s : vsym("");
}

void status_onclick(t_toolbarvelkstatus *x) {
    if (x->exporter) object_method(x->exporter, vsym("velkstatus"));
}

void status_qfn(t_toolbarvelkstatus *x) {
    if (auto *c = dynamic_cast<ToolbarVELKStatusComponent *>(x->c.component)) {
        c->angle = x->phase * juce::MathConstants<double>::halfPi;
        c->repaint();
    }
}

void status_spin(t_toolbarvelkstatus *x) {
    qelem_set(x->qelem);
    if (status_getstatus(x) == 1) {
        clock_fdelay(x->spin, 500);
        x->phase = (x->phase + 1) % 4;
    }
}

void status_setexporter(t_toolbarvelkstatus *x, object *exporter) {
    if (exporter == x->exporter) return;
    if (x->exporter) object_detach_byptr(x, x->exporter);
    x->exporter = exporter;
    if (exporter) object_attach_byptr_register(x, exporter, vsym("nobox"));
}

void *status_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_toolbarvelkstatus *>(object_alloc(g_status_class));
    if (!x) return nullptr;
    toolbarcontrol_init(&x->c, argc, argv);
    x->qelem = qelem_new(x, as_method(status_qfn));
    x->spin = clock_new(x, as_method(status_spin));
    x->exporter = nullptr;
    x->phase = 0;
    x->view = toolbarcontrol_view(&x->c);
    if (x->view) {
        object_attach_byptr_register(x, x->view, vsym("nobox"));
        status_setexporter(x, exporter_of(x->view));
    }
    return x;
}

void status_free(t_toolbarvelkstatus *x) {
    if (x->view) object_detach_byptr(x, x->view);
    if (x->exporter) object_detach_byptr(x, x->exporter);
    clock_unset(x->spin);
    object_free(x->spin);
    qelem_free(x->qelem);
}

void status_notify(t_toolbarvelkstatus *x, symbol *, symbol *msg, void *sender, void *data) {
    if (msg == vsym("free")) {
        if (sender == x->exporter) status_setexporter(x, nullptr);
        if (sender == x->view) x->view = nullptr;
        return;
    }
    if (msg != vsym("attr_modified")) return;
    symbol *name = changed_attribute(data);
    if (sender == x->view && name == vsym("owner")) {
        if (object *e = exporter_of(x->view)) status_setexporter(x, e);
    } else if (sender == x->exporter && (name == vsym("compilestatus") || name == vsym("error"))) {
        qelem_set(x->qelem);
        if (name == vsym("compilestatus")) {
            if (status_getstatus(x) == 1) {
                x->phase = 0;
                clock_delay(x->spin, 0);
            } else {
                clock_unset(x->spin);
            }
        }
    }
}

void status_createcomponent(t_toolbarvelkstatus *x, juce::Component **out) {
    x->c.component = new ToolbarVELKStatusComponent(x);
    if (out) *out = x->c.component;
}

void status_getstatus_out(t_toolbarvelkstatus *x, long *out) { *out = status_getstatus(x); }
void status_getdesc_out(t_toolbarvelkstatus *x, symbol **out) { *out = status_getdesc(x); }

}  // namespace

ToolbarVELKStatusComponent::ToolbarVELKStatusComponent(t_toolbarvelkstatus *x)
    : ToolbarControlComponent(x->c.item, &x->c.ob, x->c.control), x_(x) {
    working = createDrawableForIcon(vsym("velk_status_working.svg"));
    warning = createDrawableForIcon(vsym("velk_status_warning.svg"));
    error = createDrawableForIcon(vsym("velk_status_error.svg"));
}

void ToolbarVELKStatusComponent::mouseDown(const juce::MouseEvent &e) {
    if (e.mods.isAltDown()) return;
    status_onclick(x_);
    repaint();
}

void ToolbarVELKStatusComponent::paint(juce::Graphics &g) {
    const bool active = windowActive();
    const juce::Colour c0 = toolbar_theme_colour(active ? "toolbar_disabled_active" : "toolbar_disabled_inactive");
    juce::Colour c1, c2;
    getEnabledColors(c1, c2);
    const long s = status_getstatus(x_);
    symbol *desc = status_getdesc(x_);
    const juce::Drawable *icon = s == 1 ? working.get() : s == 2 ? warning.get() : s == 3 ? error.get() : nullptr;
    iconArea = {};
    descX = -1;
    const float h = static_cast<float>(getHeight());
    if (s >= 1 && s <= 3) {
        const float e = s == 1 ? 12.0f : 15.0f;
        iconArea = {9.5f - e / 2, h / 2 - e / 2, e, e};
    }
    if (icon) {
        std::unique_ptr<juce::Drawable> remapped;
        if (!active) {
            remapped = icon->createCopy();
            // Every colour of the copy becomes c0.
            for (auto colour : {juce::Colours::black, juce::Colours::white}) remapped->replaceColour(colour, c0);
            icon = remapped.get();
        }
        if (s == 1) {
            const auto placement = juce::RectanglePlacement(juce::RectanglePlacement::centred)
                                       .getTransformToFit(icon->getDrawableBounds(), iconArea);
            icon->draw(g, 1.0f,
                       placement.followedBy(juce::AffineTransform::rotation(
                           static_cast<float>(angle), iconArea.getCentreX(), iconArea.getCentreY())));
        } else {
            icon->drawWithin(g, iconArea, juce::RectanglePlacement::centred, 1.0f);
        }
    }
    if (desc && *desc->name) {
        descX = 25;
        g.setColour(c2);
        g.setFont(juce::Font("Lato", 11.0f, juce::Font::plain));
        g.drawText(juce::String::fromUTF8(desc->name), 25, 0, getWidth() - 25, getHeight(),
                   juce::Justification::centredLeft, true);
    }
}

void toolbarvelkstatus_initclass() {
    qorclass *c = class_new("toolbarvelkstatus", as_method(status_new), as_method(status_free),
                            sizeof(t_toolbarvelkstatus), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(status_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(status_createcomponent), "createcomponent", ARG_DIRECT, 0);
    class_addmethod(c, as_method(status_getstatus_out), "getstatus", ARG_DIRECT, 0);
    class_addmethod(c, as_method(status_getdesc_out), "getdesc", ARG_DIRECT, 0);
    class_addmethod(c, as_method(status_onclick), "onclick", ARG_DIRECT, 0);
    class_register(vsym("nobox"), c);
    g_status_class = c;
}

// --- Export-target menu ---------------------------------------------------------------------------------

namespace {

object *view_owner(object *view) { return view ? object_attr_getobj(view, vsym("owner")) : nullptr; }

void target_menulist(t_velktargetmenu *x, t_linklist **out) {
    if (!x->remotes) {
        object *owner = view_owner(x->view);
        if (owner && zgetfn(owner, vsym("remotemenu"))) object_method(owner, vsym("remotemenu"), &x->remotes);
    }
    *out = x->remotes;
}

void target_synced_index(t_velktargetmenu *x, atom *a) {
    atom_setlong(a, -1);
    object *owner = view_owner(x->view);
    if (owner && zgetfn(owner, vsym("synced_remote_index"))) object_method(owner, vsym("synced_remote_index"), a);
}

void target_setitem(t_velktargetmenu *x, long n) {
    auto *c = dynamic_cast<ToolbarVELKTargetMenuComponent *>(x->c.component);
    const long leading = c ? c->leading : 0;
    if (n < leading || !x->remotes) return;
    auto *entry = static_cast<t_dictionary *>(linklist_getindex(x->remotes, n - leading));
    symbol *id = nullptr;
    if (!entry || dictionary_getsym(entry, vsym("id"), &id) != QOR_ERR_NONE || !id) return;
    object *owner = view_owner(x->view);
    if (!owner) return;
    atom a[2];
    atom_setlong(a, n - leading);
    atom_setsym(a + 1, id);
    object_method_typed(owner, vsym("velkremote"), 2, a, nullptr);
}

void target_setexporter(t_velktargetmenu *x) {
    object *e = exporter_of(x->view);
    if (e == x->exporter) return;
    if (x->exporter) object_detach_byptr(x, x->exporter);
    x->exporter = e;
    if (e) object_attach_byptr_register(x, e, vsym("nobox"));
}

void drop_remotes(t_velktargetmenu *x) {
    if (x->remotes) object_free(x->remotes);
    x->remotes = nullptr;
}

void *target_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_velktargetmenu *>(object_alloc(g_target_class));
    if (!x) return nullptr;
    toolbarcontrol_init(&x->c, argc, argv);
    x->remotes = nullptr;
    x->exporter = nullptr;
    x->view = toolbarcontrol_view(&x->c);
    if (x->view) object_attach_byptr_register(x, x->view, vsym("nobox"));
    target_setexporter(x);
    if (object *qor = qor::app::bound_receiver()) object_attach_byptr_register(x, qor, vsym("nobox"));
    return x;
}

void target_free(t_velktargetmenu *x) {
    if (x->view) object_detach_byptr(x, x->view);
    if (x->exporter) object_detach_byptr(x, x->exporter);
    if (object *qor = qor::app::bound_receiver()) object_detach_byptr(x, qor);
    drop_remotes(x);
}

void target_createcomponent(t_velktargetmenu *x, juce::Component **out) {
    x->c.component = new ToolbarVELKTargetMenuComponent(x);
    if (out) *out = x->c.component;
}

void target_notify(t_velktargetmenu *x, symbol *, symbol *msg, void *sender, void *data) {
    auto *c = dynamic_cast<ToolbarVELKTargetMenuComponent *>(x->c.component);
    if (msg == vsym("free")) {
        if (sender == x->exporter) x->exporter = nullptr;
        if (sender == x->view) x->view = nullptr;
        return;
    }
    if (msg == vsym("remotelist")) {
        drop_remotes(x);
        if (c) {
            c->entries.clear();
            c->selectedIndex = -1;
            c->initialize();
        }
        return;
    }
    if (msg != vsym("attr_modified")) return;
    symbol *name = changed_attribute(data);
    if (name == vsym("remotetarget")) {
        atom a;
        target_synced_index(x, &a);
        if (c && atom_getlong(&a) >= 0) {
            c->selectedIndex = atom_getlong(&a) + c->leading;
            c->repaint();
        }
    } else if (name == vsym("owner") && sender == x->view) {
        target_setexporter(x);
    } else if (name == vsym("activewindow") && sender == qor::app::bound_receiver() &&
               object_attr_getobj(sender, vsym("activewindow"))) {
        object *active = toolbarcontrol_view(&x->c);
        if (active && active != x->view) {
            if (x->view) object_detach_byptr(x, x->view);
            x->view = active;
            object_attach_byptr_register(x, x->view, vsym("nobox"));
            target_setexporter(x);
        }
    }
}

}  // namespace

ToolbarVELKTargetMenuComponent::ToolbarVELKTargetMenuComponent(t_velktargetmenu *x)
    : ToolbarMenuComponent(x->c.item, &x->c.ob, x->c.control), x_(x) {}

void ToolbarVELKTargetMenuComponent::initialize() {
    t_linklist *list = nullptr;
    target_menulist(x_, &list);
    if (!list) return;
    entries.clear();
    const long n = static_cast<long>(linklist_getsize(list));
    if (n == 0) {
        addMenuItem(str_tr("No Remotes to Sync"), 0);
        selectedIndex = 0;
        leading = 1;
        repaint();
        return;
    }
    atom a;
    target_synced_index(x_, &a);
    const long r = static_cast<long>(atom_getlong(&a));
    leading = 0;
    if (r < 0) {
        addMenuItem(str_tr("Sync to Remote"), 0);
        leading = 1;
    }
    for (long i = 0; i < n; ++i) {
        auto *entry = static_cast<t_dictionary *>(linklist_getindex(list, i));
        symbol *id = nullptr, *label = nullptr;
        if (!entry || dictionary_getsym(entry, vsym("id"), &id) != QOR_ERR_NONE || !id) continue;
        if (id == vsym("###separator###")) {
            addSeparator();
            continue;
        }
        if (dictionary_getsym(entry, vsym("label"), &label) != QOR_ERR_NONE || !label) continue;
        addMenuItem(label->name, static_cast<double>(i + leading));
    }
    selectedIndex = r < 0 ? 0 : r + leading;
    repaint();
}

void ToolbarVELKTargetMenuComponent::paint(juce::Graphics &g) {
    if (entries.empty()) initialize();
    ToolbarMenuComponent::paint(g);
}

void ToolbarVELKTargetMenuComponent::itemSelected() { object_method(ToolbarControlComponent::controlObject, vsym("setitem"), reinterpret_cast<void *>(static_cast<t_ptr_int>(selectedIndex))); }

// --- Zoom menu ------------------------------------------------------------------------------------------

namespace {

double view_zoom(object *view) { return view ? object_attr_getfloat(view, vsym("zoomfactor")) : 1.0; }

void *zoom_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_viewzoommenu *>(object_alloc(g_zoom_class));
    if (!x) return nullptr;
    toolbarcontrol_init(&x->c, argc, argv);
    x->view = toolbarcontrol_view(&x->c);
    if (x->view) object_attach_byptr_register(x, x->view, vsym("nobox"));
    x->zoom = view_zoom(x->view);
    if (object *qor = qor::app::bound_receiver()) object_attach_byptr_register(x, qor, vsym("nobox"));
    return x;
}

void zoom_free(t_viewzoommenu *x) {
    if (x->view) object_detach_byptr(x, x->view);
    if (object *qor = qor::app::bound_receiver()) object_detach_byptr(x, qor);
}

void zoom_createcomponent(t_viewzoommenu *x, juce::Component **out) {
    auto *c = new ToolbarViewZoomMenuComponent(x);
    x->c.component = c;
    c->setZoomFactor(x->zoom);
    if (out) *out = c;
}

void zoom_notify(t_viewzoommenu *x, symbol *, symbol *msg, void *sender, void *data) {
    auto *c = dynamic_cast<ToolbarViewZoomMenuComponent *>(x->c.component);
    if (msg == vsym("free") && sender == x->view) {
        x->view = nullptr;
        return;
    }
    if (msg != vsym("attr_modified")) return;
    symbol *name = changed_attribute(data);
    if (name == vsym("zoomfactor") && sender == x->view) {
        x->zoom = view_zoom(x->view);
        if (c) c->setZoomFactor(x->zoom);
    } else if (name == vsym("activewindow") && sender == qor::app::bound_receiver() &&
               object_attr_getobj(sender, vsym("activewindow")) && c && c->isShowing()) {
        object *active = toolbarcontrol_view(&x->c);
        if (active && active != x->view) {
            if (x->view) object_detach_byptr(x, x->view);
            x->view = active;
            object_attach_byptr_register(x, x->view, vsym("nobox"));
            x->zoom = view_zoom(x->view);
            c->setZoomFactor(x->zoom);
        }
    }
}

}  // namespace

ToolbarViewZoomMenuComponent::ToolbarViewZoomMenuComponent(t_viewzoommenu *x)
    : ToolbarMenuComponent(x->c.item, &x->c.ob, x->c.control), x_(x) {
    long count = 0;
    const long *table = nullptr;
    patcherview_get_zoomtable(view, &count, &table);
    for (long i = 0; i < count && table; ++i) {
        char label[32];
        std::snprintf(label, sizeof label, "%ld%%", table[i]);
        addMenuItem(label, table[i] / 100.0);
        if (table[i] == 100) selectedIndex = i;
    }
}

void ToolbarViewZoomMenuComponent::setZoomFactor(double z) {
    selectedIndex = -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].value == z) {
            selectedIndex = static_cast<long long>(i);
            break;
        }
    if (selectedIndex < 0) {
        char label[32];
        std::snprintf(label, sizeof label, "%ld%%", std::lround(z * 100));
        text = label;
    }
    repaint();
}

void ToolbarViewZoomMenuComponent::itemSelected() {
    if (selectedIndex < 0 || selectedIndex >= static_cast<long long>(entries.size())) return;
    object *active = activeView();
    object *window = active ? static_cast<object *>(object_method(active, vsym("getwind"))) : nullptr;
    object *assoc = window ? static_cast<object *>(object_method(window, vsym("getassoc"))) : nullptr;
    if (assoc && frame_calls().set_zoomfactor)
        frame_calls().set_zoomfactor(assoc, entries[static_cast<size_t>(selectedIndex)].value);
}

void viewzoommenu_initclass() {
    qorclass *c = class_new("viewzoommenu", as_method(zoom_new), as_method(zoom_free), sizeof(t_viewzoommenu),
                            nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(zoom_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(zoom_createcomponent), "createcomponent", ARG_DIRECT, 0);
    class_register(vsym("nobox"), c);
    g_zoom_class = c;

    qorclass *t = class_new("velktargetmenu", as_method(target_new), as_method(target_free),
                            sizeof(t_velktargetmenu), nullptr, ARG_ATOMS, 0);
    class_addmethod(t, as_method(target_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(t, as_method(target_createcomponent), "createcomponent", ARG_DIRECT, 0);
    class_addmethod(t, as_method(target_menulist), "menulist", ARG_DIRECT, 0);
    class_addmethod(t, as_method(target_synced_index), "synced_remote_index", ARG_DIRECT, 0);
    class_addmethod(t, as_method(target_setitem), "setitem", ARG_DIRECT, 0);
    class_register(vsym("nobox"), t);
    g_target_class = t;
}

}  // namespace qor::editor::frame
