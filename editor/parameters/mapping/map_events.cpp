// What an engine does with a source event: in mapping mode learn the
// event's source for the focused parameter (or delete its mapping with
// Backspace); otherwise turn the event into values of the mapped
// parameters, through pickup, relative encoders, trigger modes, steps and
// the curve. And the MIDI feedback that sends mapped values back to the
// controllers.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "editor/parameters/api/parameter_api.h"
#include "editor/parameters/hub/param_hub.h"
#include "editor/parameters/mapping/parameter_map.h"
#include "kernel/model/object_model.h"
#include "objects/midi/sysmidi.h"
#include "qor/qor.h"
#include "qor/qor_core.h"
#include "qor/qor_eventcontext.h"
#include "qor/qor_parameters.h"

namespace qor::parameters::mapping {

// The feedback sender of one MIDI-mapped parameter.
struct outgoing {
    object ob;
    t_parameter_map *engine;
    void *clock;
    t_parameter_mapinfo map;
    t_midi_eventnotification event;  // status (high nibble), data 1, data 2 and channel
    long status;
};

namespace {

using qor::kernel::as_method;

qorclass *g_outgoing_class = nullptr;

// The engine a thread is dispatching an event through: a value set from
// there reaches the feedback code, which must not take the lock again.
thread_local t_parameter_map *t_dispatching = nullptr;

double clamp01(double v) {
    if (!(v > 0)) return 0;
    return v > 1 ? 1 : v;
}

// Nearest integer, halves away from zero.
double nearest(double v) { return std::round(v); }

bool get_number(object *patcher, symbol *name, bool normalized, double &out) {
    long ac = 0;
    atom *av = nullptr;
    const long r = normalized ? parameter_api_getnormalizedvalue(patcher, name, &ac, &av)
                              : parameter_api_getvalue(patcher, name, &ac, &av);
    const bool ok = r == 0 && ac >= 1 && av && (atom_gettype(av) == ATOM_FLOAT || atom_gettype(av) == ATOM_LONG);
    if (ok) out = atom_getfloat(av);
    if (av) sysmem_freeptr(av);
    return ok;
}

bool any_port_sends_feedback() {
    for (long i = 0;; ++i) {
        t_midiportinfo *p = qor::objects::midi::indextoport(i, 0);
        if (!p) return false;
        if (p->mapping && !p->deleted) return true;
    }
}

// Where a value's straight position stands on a curved mapping (the curve's
// inverse); a straight mapping, or none with an exponent of 0 or below,
// leaves it as it is.
double curve_position(double at, double scale) {
    return at > 0 && scale > 0 && std::fabs(scale - 1) > kEpsilon ? std::exp(std::log(at) / scale) : at;
}

// The pickup step: false to skip the mapping, else the position to go on with.
bool pickup_step(t_parameter_map *x, t_parameter_mapinfo *m, double in, long resolution, double &position) {
    double c = 0;
    t_parameter_info info{};
    if (!get_number(x->patcher, m->dstname, true, c) || parameter_api_getinfo(x->patcher, m->dstname, &info) != 0) {
        m->lastsrcval = in;
        m->pickuparmed = 0;
        return false;
    }
    const double a = info.min, b = info.max;
    const double lo = clamp01((m->min - a) / (b - a)), hi = clamp01((m->max - a) / (b - a));
    // On a curved mapping the parameter stands where the curve puts it:
    // else the controller would take over with a jump, and lose the
    // parameter again at once.
    const double h = curve_position(clamp01((c - lo) / (hi - lo)), m->scale);
    const double t = 2 * (hi - lo) / static_cast<double>(resolution);
    auto go = [&](double p) {
        m->lastsrcval = in;
        m->pickuparmed = 0;
        position = p;
        return true;
    };
    if (m->pickuparmed) {
        if (std::fabs(in - h) <= t) return go(in);
        if (m->pickup == 1 || m->pickup == 2) {
            m->lastsrcval = in;
            m->pickuparmed = 0;
            return false;
        }
        return go(in);
    }
    const double k = m->lastsrcval;
    if (std::fabs(k - h) <= t || std::fabs(in - h) <= t || ((k - h) < 0) != ((in - h) < 0)) return go(in);
    if (m->pickup == 1) {
        m->lastsrcval = in;
        return false;
    }
    if (m->pickup == 2) {
        if (std::fabs(in - k) <= kEpsilon) {
            m->lastsrcval = in;
            return false;
        }
        const double p = k <= in ? h + std::fabs((hi - h) * (in - k) / (hi - k)) : h - std::fabs((h - lo) * (k - in) / (k - lo));
        // A controller that last stood at (or beyond) the end it moves to
        // divides by nothing: the position stays within the mapping.
        return go(clamp01(p));
    }
    return go(in);
}

// The relative step: false to skip, else the new position.
bool relative_step(t_parameter_map *x, t_parameter_mapinfo *m, long n, double &position) {
    long k = 0;
    switch (m->relative) {
        case 1:
            if (n >= 1 && n <= 6) k = n;
            else if (n >= 122 && n <= 127) k = n - 128;
            else return false;
            break;
        case 2:
            if ((n >= 58 && n <= 63) || (n >= 65 && n <= 70)) k = n - 64;
            else return false;
            break;
        case 3:
            if ((n >= 10 && n <= 15) || (n >= 17 && n <= 22)) k = n - 16;
            else return false;
            break;
        default: return false;
    }
    double v = 0;
    if (!get_number(x->patcher, m->dstname, false, v)) return true;
    double step = static_cast<double>((std::labs(k) - 1) * 4);
    if (step == 0) step = 1;
    if (k < 0) step = -step;
    const double lo = std::fmin(m->min, m->max), hi = std::fmax(m->min, m->max), r = hi - lo;
    step *= r > 20 ? 1 : (r > 1 ? 0.1 : 0.01);
    if (!(r > 0)) {
        position = 0;
        return true;
    }
    const double cv = v <= lo ? lo : (v > hi ? hi : v);
    // The step moves the position the current value stands at, which an
    // inverted mapping counts from its maximum and a curved one takes
    // through the curve's inverse: else each step would jump to the
    // position the value would have on a straight upward mapping.
    const double at = curve_position((cv - m->min) / (m->max - m->min), m->scale);
    position = clamp01(at + step / r);
    return true;
}

void apply(t_parameter_map *x, t_parameter_map_sourceevent *e, t_parameter_mapinfo *m, double position) {
    static symbol *const midi = gensym("midi");
    eventcontext_begin(16, e->srctype == midi ? 2817 : 2818, 0, e);
    double value = 0;
    long refused = 0;
    t_parameter_map_source *src = e->source;
    if (src && src->custommap)
        refused = src->custommap(src->srcobj, m, position, &value);
    else
        value = default_mapping(m, position);
    if (refused == 0) {
        atom a;
        atom_setfloat(&a, value);
        if (parameter_api_setvalue(x->patcher, m->dstname, 1, &a) == 0 && e->srctype == midi && e->raw &&
            any_port_sends_feedback())
            feedback_after_event(x, m, e->raw);
    }
    e->handled |= 1;
    eventcontext_end_checked();
}

void learn(t_parameter_map *x, t_parameter_map_sourceevent *e, symbol *param) {
    t_parameter_mapinfo *existing = nullptr;
    engine_rdlock(x);
    if (t_parameter_mapinfo *m = lookup_dst(x, e->srctype, param)) existing = mapinfo_copy(m);
    engine_rdunlock(x);
    if (existing) {
        existing->srcname = e->srcname;
        existing->flags = e->flags;
        docreate(x, existing);
        sysmem_freeptr(existing);
        e->handled |= 1;
        return;
    }
    e->handled |= 1;
    t_parameter_info info{};
    if (!type_registered(e->srctype) || !e->srcname || !e->srcname->name[0] || !param->name[0] ||
        !parameter_api_verify_paramname(x->patcher, param) || parameter_api_getinfo(x->patcher, param, &info) != 0)
        return;
    t_parameter_mapinfo *m = mapinfo_new();
    if (!m) return;
    m->patcher = x->patcher;
    m->srctype = e->srctype;
    m->srcname = e->srcname;
    m->dstname = param;
    m->flags = e->flags;
    m->min = info.min;
    m->max = info.max;
    docreate(x, m);
    sysmem_freeptr(m);
}

void outgoing_tick(outgoing *o);

outgoing *sender_for(t_parameter_map *x, symbol *name, bool create) {
    systhread_mutex_lock(x->senders_lock);
    outgoing *o = nullptr;
    if (auto it = x->senders->find(name); it != x->senders->end()) o = it->second;
    if (!o && create && g_outgoing_class) {
        o = static_cast<outgoing *>(object_alloc(g_outgoing_class));
        if (o) {
            o->engine = x;
            // Feedback is timed by the patcher's scheduler.
            o->clock = clock_new_withscheduler(o, as_method(outgoing_tick), scheduler_fromobject(x->patcher));
            (*x->senders)[name] = o;
        }
    }
    systhread_mutex_unlock(x->senders_lock);
    return o;
}

void outgoing_free(outgoing *o) {
    if (o->clock) object_free(static_cast<object *>(o->clock));
}

void send_to_ports(long status, long channel, long d1, long d2) {
    for (long i = 0;; ++i) {
        t_midiportinfo *p = qor::objects::midi::indextoport(i, 0);
        if (!p) break;
        if (!p->mapping || p->deleted) continue;
        // A channel outside the port's sixteen would turn the status byte
        // into another message kind: such ports get nothing.
        const long diff = channel - p->offset;
        if (diff < 0 || diff > 15) continue;
        qor::objects::midi::sendbytes(p, 3, status | diff, d1 & 127, d2 & 127);
    }
}

void outgoing_tick(outgoing *o) {
    t_parameter_map *x = o->engine;
    if (!x) return;
    systhread_mutex_lock(x->senders_lock);
    const t_parameter_mapinfo map = o->map;
    const t_midi_eventnotification event = o->event;
    systhread_mutex_unlock(x->senders_lock);
    double v = 0;
    // Read under the engine's lock, as events are applied: the parameter may
    // be renamed or re-ranged on the main thread meanwhile.
    const bool locked = t_dispatching != x;
    if (locked) engine_rdlock(x);
    const bool found = get_number(x->patcher, map.dstname, true, v);
    if (locked) engine_rdunlock(x);
    if (!found) return;
    if (std::fabs(v) <= kEpsilon) v = 0;
    // The top stays the top whatever the exponent (with 0 the curve's
    // inverse would make it 0/0); an exponent of 0 or below would send
    // values past the top, which the data bytes would wrap.
    if (v != 0 && v != 1 && std::fabs(map.scale - 1) > kEpsilon) v = std::exp(std::log(v) / map.scale);
    v = clamp01(v);
    const char *n = map.srcname ? map.srcname->name : "";
    const long ch = static_cast<long>(event.channel);
    if (std::strstr(n, ".ctrl.")) {
        send_to_ports(0xB0, ch, event.data1, static_cast<long>(nearest(v * 127)));
    } else if (std::strstr(n, ".note.")) {
        send_to_ports(0x90, ch, event.data1, event.data2);
    } else if (std::strncmp(n, "bend.", 5) == 0) {
        const long w = static_cast<long>(nearest(v * 16383));
        send_to_ports(0xE0, ch, w & 127, (w >> 7) & 127);
    } else if (long c = 0; std::strstr(n, ".ctrl14.") && std::sscanf(n, "%ld.", &c) == 1) {
        const long w = static_cast<long>(nearest(v * 16383));
        send_to_ports(0xB0, ch, c, (w >> 7) & 127);
        send_to_ports(0xB0, ch, c + 32, w & 127);
    }
}

}  // namespace

bool dispatching_here(t_parameter_map *x) { return t_dispatching == x; }

double default_mapping(const t_parameter_mapinfo *m, double x) {
    if (std::fabs(x) <= kEpsilon) x = 0;
    if (m->steps > 1) {
        const double unit = 1.0 / static_cast<double>(m->steps);
        x = nearest(x / unit) * unit;
    } else if (m->steps == 1 && x > 0) {
        x = 1;
    }
    if (x != 0 && std::fabs(m->scale - 1) > kEpsilon) x = std::exp(std::log(x) * m->scale);
    return m->min + (m->max - m->min) * x;
}

long default_trigger(t_parameter_mapinfo *m, double v, double *result) {
    const bool pressed = std::fabs(v) > kEpsilon;
    double c = 0;
    auto toggle = [&]() -> long {
        if (!get_number(m->patcher, m->dstname, false, c)) return -1;
        *result = std::fabs(c - m->min) < std::fabs(c - m->max) ? m->max : m->min;
        return 0;
    };
    switch (m->trigger) {
        case 0: return pressed ? toggle() : -1;
        case 1: *result = pressed ? m->max : m->min; return 0;
        case 2: {
            if (!pressed) return -1;
            t_parameter_info info{};
            if (parameter_api_getinfo(m->patcher, m->dstname, &info) != 0 || !get_number(m->patcher, m->dstname, false, c))
                return -1;
            if (info.type == 1 || info.type == 2) {
                if (std::fabs(m->min - m->max) <= kEpsilon) *result = c;
                else if (m->min < m->max) *result = c + 1 > m->max ? m->min : c + 1;
                else *result = c - 1 < m->max ? m->min : c - 1;
                return 0;
            }
            if (info.type == 0) return toggle();
            *result = 0;
            return 0;
        }
        case 3:
            if (!pressed || !get_number(m->patcher, m->dstname, false, c)) return -1;
            *result = c;
            return 0;
        default: return -1;
    }
}

void feedback_after_event(t_parameter_map *x, t_parameter_mapinfo *m, t_midi_eventnotification *raw) {
    outgoing *o = sender_for(x, m->dstname, true);
    if (!o) return;
    systhread_mutex_lock(x->senders_lock);
    o->map = *m;
    o->event = *raw;
    systhread_mutex_unlock(x->senders_lock);
    if (o->clock) clock_fdelay(o->clock, 200);
}

void feedback_free_all(t_parameter_map *x) {
    systhread_mutex_lock(x->senders_lock);
    for (auto &[name, o] : *x->senders) object_free(&o->ob);
    x->senders->clear();
    systhread_mutex_unlock(x->senders_lock);
}

void events_init() {
    if (g_outgoing_class) return;
    qorclass *c = class_new("parameter_map_midievent_outgoing", nullptr, as_method(outgoing_free), sizeof(outgoing),
                            nullptr, 0, 0);
    class_register(gensym("nobox"), c);
    g_outgoing_class = c;
}

}  // namespace qor::parameters::mapping

using namespace qor::parameters::mapping;

extern "C" {

double parameter_map_default_mapping(t_parameter_mapinfo *m, double x) { return m ? default_mapping(m, x) : 0; }
long parameter_map_default_trigger(t_parameter_mapinfo *m, double v, double *result) {
    return m && result ? default_trigger(m, v, result) : -1;
}

void parameter_map_event(t_parameter_map *x, t_parameter_map_sourceevent *e) {
    if (!x || !e || !e->srctype || !e->srcname) return;
    if (qor_target_flags_get() & 8) return;
    if (x->patcher && object_parameter_is_in_qortilde(x->patcher)) return;
    static symbol *const deletekey = gensym("0.modifiers.-7.code.key"), *const key = gensym("key");
    // Mapping mode is switched on the main thread while events arrive on
    // the scheduler's.
    symbol *const modetype = __atomic_load_n(&x->mappingtype, __ATOMIC_ACQUIRE);
    if (__atomic_load_n(&x->mapping, __ATOMIC_ACQUIRE) && modetype) {
        const bool del = e->srctype == key && e->srcname == deletekey;
        if (del || e->srctype == modetype) {
            object *box = learning_focus_box(x);
            symbol *param = box ? parameter_api_getparamname(x->patcher, box) : nullptr;
            if (param && param->name[0]) {
                if (del) {
                    t_parameter_mapinfo *m = nullptr;
                    engine_rdlock(x);
                    if (t_parameter_mapinfo *f = lookup_dst(x, modetype, param))
                        m = mapinfo_copy(f);
                    engine_rdunlock(x);
                    if (!m) return;
                    if (dodelete(x, m, true) == 0) e->handled |= 1;
                    sysmem_freeptr(m);
                    return;
                }
                bool equal = false;
                engine_rdlock(x);
                t_parameter_mapinfo *m = lookup_dst(x, e->srctype, param);
                if (m) {
                    t_parameter_map_source *s = e->source;
                    equal = s && s->isequal ? s->isequal(s->srcobj, m->srcname, e->srcname) != 0 : m->srcname == e->srcname;
                }
                engine_rdunlock(x);
                if (!m || !equal) {
                    learn(x, e, param);
                    return;
                }
            }
        }
    }
    engine_rdlock(x);
    t_parameter_map *outer = t_dispatching;
    t_dispatching = x;
    type_store *s = nullptr;
    for (type_store &t : *x->types)
        if (t.type == e->srctype) s = &t;
    if (auto it = s ? s->sources.find(e->srcname) : decltype(s->sources.end()){}; s && it != s->sources.end()) {
        const long resolution = source_resolution(e->srctype, e->srcname);
        // A value set below may make a parameter go away; the list is walked
        // on a copy so that a change of it cannot derail the walk.
        const std::vector<t_parameter_mapinfo *> maps = it->second;
        for (t_parameter_mapinfo *m : maps) {
            if (!m->active) continue;
            const double in = e->normalized;
            double position = in;
            if (m->pickup == 0) {
                m->lastsrcval = in;
                m->pickuparmed = 0;
            } else if (!pickup_step(x, m, in, resolution, position)) {
                continue;
            }
            if ((m->flags & 2) && m->relative != 0 &&
                !relative_step(x, m, static_cast<long>(atom_getlong(&e->value)), position))
                continue;
            apply(x, e, m, position);
        }
    }
    t_dispatching = outer;
    engine_rdunlock(x);
    if (outer != x) engine_run_postponed(x);
}

void parameter_map_valueof_set(object *patcher, symbol *name) {
    static symbol *const midi = gensym("midi");
    // Every value of every parameter passes here: with no port sending
    // feedback the engine is not looked for.
    if (!name || !any_port_sends_feedback()) return;
    t_parameter_map *x = engine_of(patcher, false);
    if (!x) return;
    // A value that changes while its parameter is being changed on another
    // thread sends no feedback: that thread may be waiting for the
    // parameter this value came through.
    const bool locked = t_dispatching != x;
    if (locked && !engine_rdlock_unless_changing(x)) return;
    // The fields feedback reads; the pickup state belongs to the event path.
    t_parameter_mapinfo copy{};
    bool found = false;
    if (t_parameter_mapinfo *m = lookup_dst(x, midi, name)) {
        copy.patcher = m->patcher;
        copy.srctype = m->srctype;
        copy.srcname = m->srcname;
        copy.dstname = m->dstname;
        copy.min = m->min;
        copy.max = m->max;
        copy.scale = m->scale;
        copy.flags = m->flags;
        found = true;
    }
    if (locked) engine_rdunlock(x);
    if (!found) return;
    outgoing *o = sender_for(x, name, false);
    const bool fresh = !o;
    if (!o) o = sender_for(x, name, true);
    if (!o) return;
    systhread_mutex_lock(x->senders_lock);
    if (fresh) {
        long number = 0, channel = 0, status = 0, d1 = 0, d2 = 0;
        char kind[64];
        const char *n = copy.srcname ? copy.srcname->name : "";
        if (std::sscanf(n, "%ld.%63[^.].%ld.chan", &number, kind, &channel) == 3) {
            if (std::strcmp(kind, "ctrl") == 0) status = 0xB0, d1 = number & 127;
            else if (std::strcmp(kind, "note") == 0) status = 0x90, d1 = number & 127, d2 = 64;
            else if (std::strcmp(kind, "ctrl14") == 0) status = 0xB0, d1 = number & 127;
        } else if (std::sscanf(n, "bend.%ld.chan", &channel) == 1) {
            status = 0xE0, d2 = 64;
        }
        o->status = status;
        o->event.data1 = static_cast<unsigned char>(d1);
        o->event.data2 = static_cast<unsigned char>(d2);
        o->event.channel = channel & 15;
    }
    o->map = copy;
    systhread_mutex_unlock(x->senders_lock);
    // Inside the sender's own tick the value is the one it sends.
    for (t_eventcontext *c = eventcontext_get(); c; c = c->previous)
        if (c->kind == 4 && c->object == o) return;
    if (o->clock) clock_fdelay(o->clock, 0);
}

}  // extern "C"
