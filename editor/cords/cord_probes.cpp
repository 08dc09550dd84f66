// Probes, event probes and wiretaps of a patch cord. A probe asks the object
// at the cord's source for the value flowing through that outlet, by methods
// named after the outlet's message type and a suffix ("signal_probevalue");
// an event probe reads the last message the outlet cached and hears of each
// new one; a wiretap is a watchpoint on the outlet that the cord owns, saves
// and reports. The messages are added to the cord class when it registers.
#include "editor/cords/cord_probes.h"

#include <string>

#include "app/console/wiretap.h"
#include "kernel/messaging/inlet_outlet.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::editor {

namespace {

using qor::kernel::as_method;

// The probe state in the cord view's record: the flag and the dash phase.
char &probing_flag(t_jpatchline_view *v) { return v->viewbyte1; }
char &phase_byte(t_jpatchline_view *v) { return v->viewbyte2; }

constexpr long kPhases = 32;

void linenotify(t_jpatchline *l, const char *what) {
    if (l->patcher) jpatcher_linenotify(l->patcher, l, gensym(what));
}

// The method of the source that answers "<type>_<suffix>" for the first
// type on the outlet's chain that has one, with its owner and ordinal; null
// when none answers (or the cord has no source object or outlet).
method source_method(t_jpatchline *l, const char *suffix, object **owner, long *ordinal) {
    if (!l->box1 || !jbox_getobject(l->box1) || !l->outlet) return nullptr;
    for (long i = 0;; ++i) {
        object *o = jbox_getobject(l->box1);
        symbol *type = nullptr;
        long n = 0;
        if (!qor::kernel::outlet_gets2_nth(l->outlet, i, &o, &type, &n, false) || !type) return nullptr;
        const std::string name = std::string(type->name) + "_" + suffix;
        if (method m = zgetfn(o, gensym(name.c_str()))) {
            *owner = o;
            *ordinal = n;
            return m;
        }
    }
}

// --- Probes --------------------------------------------------------------------------------------

using probe_fn = long (*)(object *owner, long ordinal);
using probevalue_fn = void (*)(object *owner, long unused, long ordinal, long *err, long *count, atom **list);
using probechannels_fn = void (*)(object *owner, long ordinal, long *count);

// "startprobe" (out answer): the source's "<type>_startprobe", 0 when none.
void cord_startprobe(t_jpatchline *l, long *answer) {
    if (t_jpatchline_view *v = jpatchline_view(l)) probing_flag(v) = 1;
    object *owner = nullptr;
    long ordinal = 0;
    long result = 0;
    if (method m = source_method(l, "startprobe", &owner, &ordinal))
        result = qor::kernel::fn_cast<probe_fn>(m)(owner, ordinal);
    if (answer) *answer = result;
}

// "getprobevalue" (unused, out count, out atoms): the value the source
// reports; count 0 when it reports an error or none answers. The atoms are
// the caller's to free.
void cord_getprobevalue(t_jpatchline *l, long, long *count, atom **list) {
    if (!count || !list) return;
    *count = 0;
    *list = nullptr;
    object *owner = nullptr;
    long ordinal = 0;
    method m = source_method(l, "probevalue", &owner, &ordinal);
    if (!m) return;
    long err = -1;
    qor::kernel::fn_cast<probevalue_fn>(m)(owner, -1, ordinal, &err, count, list);
    if (err) {
        if (*list) sysmem_freeptr(*list);
        *list = nullptr;
        *count = 0;
    }
}

// "endprobe": tells the source once, when the probe is on.
void cord_endprobe(t_jpatchline *l) {
    if (!l->view || !probing_flag(l->view)) return;
    object *owner = nullptr;
    long ordinal = 0;
    if (method m = source_method(l, "endprobe", &owner, &ordinal)) qor::kernel::fn_cast<probe_fn>(m)(owner, ordinal);
    probing_flag(l->view) = 0;
}

// "showprobe" (out redraw, value): a signal cord's dashes march while the
// value is not 0; at 0 they stand, redrawn only at phase 0.
void cord_showprobe(t_jpatchline *l, char *redraw, double value) {
    if (!jpatchline_carries_signal(l)) return;
    t_jpatchline_view *v = jpatchline_view(l);
    if (!v) return;
    if (value != 0) {
        phase_byte(v) = static_cast<char>((phase_byte(v) + 1) % kPhases);
        if (redraw) *redraw = 1;
    } else if (phase_byte(v) == 0 && redraw) {
        *redraw = 1;
    }
}

// "exitprobe" (out redraw): a signal cord's dashes go back to phase 0.
void cord_exitprobe(t_jpatchline *l, char *redraw) {
    if (!jpatchline_carries_signal(l)) return;
    if (t_jpatchline_view *v = jpatchline_view(l)) phase_byte(v) = 0;
    if (redraw) *redraw = 1;
}

// "getchannels" (name; answer: the count): the source's "<type>_<name>"; a
// count of 0 is taken from its "multichanneloutputs", and one still 0 is 1.
// Without such a method the answer is the count the caller set, which a
// typed call has cleared by now: 1 then, as the caller sets.
t_qor_err cord_getchannels(t_jpatchline *l, symbol *, long ac, atom *av, atom *rv) {
    if (ac < 1 || !av || atom_gettype(av) != ATOM_SYM || !rv) return -1;
    if (atom_gettype(rv) != ATOM_LONG) atom_setlong(rv, 1);
    object *owner = nullptr;
    long ordinal = 0;
    method m = source_method(l, atom_getsym(av)->name, &owner, &ordinal);
    if (!m) return 0;
    long count = static_cast<long>(atom_getlong(rv));
    qor::kernel::fn_cast<probechannels_fn>(m)(owner, ordinal, &count);
    if (count == 0) {
        if (method outputs = zgetfn(owner, gensym("multichanneloutputs")))
            count = qor::kernel::fn_cast<probe_fn>(outputs)(owner, ordinal);
    }
    if (count == 0) count = 1;
    atom_setlong(rv, count);
    return 0;
}

// --- Event probes --------------------------------------------------------------------------------

void cord_eventprobe_start(t_jpatchline *l) {
    if (l->outlet) qor::kernel::outlet_cache_setprobe(static_cast<qor::kernel::t_outlet *>(l->outlet), &l->ob);
}

// "eventprobe_stop": no outlet tells the cord any longer (whichever outlet
// it probed, even one it was since unplugged from).
void cord_eventprobe_stop(t_jpatchline *l) { qor::kernel::outlet_cache_dropprobe(&l->ob); }

// "setdata": the outlet cached a message; any thread.
void cord_setdata(t_jpatchline *l) { linenotify(l, "watchpoint_gotmessage"); }

// "eventprobe_getdata" (out selector, out count, out atoms): the outlet's
// last message when it was sent after the cord was made, else empty (and
// 0); nonzero when the message had more atoms than the cache keeps. The
// atoms are the caller's to free.
long cord_eventprobe_getdata(t_jpatchline *l, symbol **s, long *count, atom **list) {
    if (!s || !count || !list) return 0;
    *s = nullptr;
    *count = 0;
    *list = nullptr;
    if (!l->outlet) return 0;
    symbol *selector = nullptr;
    long n = 0;
    atom *atoms = nullptr;
    t_atom_long serial = 0;
    const long truncated = outlet_cache_getdata(l->outlet, &selector, &n, &atoms, &serial);
    if (serial <= l->connectserial || !selector) {
        if (atoms) sysmem_freeptr(atoms);
        return 0;
    }
    *s = selector;
    *count = n;
    *list = atoms;
    return truncated;
}

void cord_eventprobe_cleardata(t_jpatchline *l) {
    if (l->outlet) outlet_cache_clear(l->outlet);
}

// --- Wiretaps ------------------------------------------------------------------------------------

// "addwiretap" (id, flags): updates the cord's wiretap, or makes one when
// the cord is connected at both ends.
void cord_addwiretap(t_jpatchline *l, t_atom_long id, t_atom_long flags) {
    l->wiretapflags = flags;
    l->wiretapid = id;
    if (l->wiretap) {
        wiretap_set_flags(l->wiretap, static_cast<long>(flags));
        linenotify(l, "linechanged");
        return;
    }
    if (!l->outlet || !l->box1 || !l->box2) return;
    object *w = wiretap_new(l->outlet, jbox_getobject(l->box1), jbox_getobject(l->box2), l->inlet, l->patcher, &l->ob,
                            static_cast<long>(id), static_cast<long>(flags));
    if (!w) return;
    __atomic_store_n(&l->wiretap, w, __ATOMIC_RELAXED);  // read by its notifications on sending threads
    l->wiretapid = wiretap_get_id(w);
    object_attach_byptr_register(&l->ob, w, gensym("nobox"));
    linenotify(l, "addwiretap");
}

void cord_removewiretap(t_jpatchline *l) {
    l->wiretapid = 0;
    l->wiretapflags = 0;
    object *w = l->wiretap;
    if (!w) return;
    __atomic_store_n(&l->wiretap, nullptr, __ATOMIC_RELAXED);  // read by its notifications on sending threads
    // Off the connection first: once no sending thread can be recording
    // (and notifying the cord), the cord lets go of it.
    wiretap_remove(w);
    object_detach_byptr(&l->ob, w);
    object_free(w);
    linenotify(l, "removewiretap");
}

void cord_disablewiretap(t_jpatchline *l) {
    l->wiretapflags = 0;
    if (!l->wiretap) return;
    wiretap_set_flags(l->wiretap, 0);
    linenotify(l, "linechanged");
}

void cord_appendwiretap(t_jpatchline *l, t_dictionary *d) {
    if (!l->wiretap || !d) return;
    dictionary_appendlong(d, gensym("watchpoint_id"), wiretap_get_id(l->wiretap));
    dictionary_appendlong(d, gensym("watchpoint_flags"), wiretap_get_flags(l->wiretap));
}

t_qor_err wiretap_info_get(t_jpatchline *l, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc_array(2, ac, av, &alloc) != 0) return -1;
    *ac = 2;
    atom_setlong(*av, l->wiretapid);
    atom_setlong(*av + 1, l->wiretapflags);
    return 0;
}

// (id, flags) adds or updates the wiretap, (0, 0) removes it; fewer values
// change nothing.
t_qor_err wiretap_info_set(t_jpatchline *l, object *, long ac, atom *av) {
    if (ac < 2 || !av) return 0;
    const t_atom_long id = atom_getlong(av), flags = atom_getlong(av + 1);
    if (id == 0 && flags == 0)
        cord_removewiretap(l);
    else
        cord_addwiretap(l, id, flags);
    return 0;
}

// "pulsate" (mode): the views show the cord pulsating while it is not 0.
void cord_pulsate(t_jpatchline *l, t_atom_long mode) {
    t_jpatchline_view *v = jpatchline_view(l);
    if (!v) return;
    v->pulsate = static_cast<char>(mode);
    linenotify(l, "pulsate");
}

void register_probes(qorclass *c) {
    class_addmethod(c, as_method(cord_startprobe), "startprobe", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_getprobevalue), "getprobevalue", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_endprobe), "endprobe", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_showprobe), "showprobe", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_exitprobe), "exitprobe", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_getchannels), "getchannels", ARG_ATOMSRET, 0);
    class_addmethod(c, as_method(cord_eventprobe_start), "eventprobe_start", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_eventprobe_stop), "eventprobe_stop", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_setdata), "setdata", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_eventprobe_getdata), "eventprobe_getdata", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_eventprobe_cleardata), "eventprobe_cleardata", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_addwiretap), "addwiretap", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_removewiretap), "removewiretap", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_disablewiretap), "disablewiretap", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_appendwiretap), "appendwiretap", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_pulsate), "pulsate", ARG_LONG, 0);
    class_addattr(c, attribute_new("wiretap_info", gensym("long"), 0, as_method(wiretap_info_get),
                                   as_method(wiretap_info_set)));
}

const bool g_probe_hook_filed = [] {
    register_class_registration_hook("jpatchline", register_probes);
    return true;
}();

}  // namespace

bool jpatchline_probing(t_jpatchline *l) { return l && l->view && probing_flag(l->view); }

bool jpatchline_carries_signal(t_jpatchline *l) {
    if (!l || !l->outlet) return false;
    symbol *type = outlet_gets2(l->outlet, nullptr, nullptr);
    return type && (type == gensym("signal") || type == gensym("multichannelsignal"));
}

}  // namespace qor::editor
