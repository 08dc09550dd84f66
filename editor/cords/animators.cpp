// The patcher animator and the cords' animations: see cord_animation.h.
#include <juce_events/juce_events.h>

#include <cmath>
#include <vector>

#include "editor/cords/cord_animation.h"
#include "editor/cords/cord_geometry.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::editor {

namespace {

using qor::kernel::as_method;

// The per-tick call of a client: "animate" (client, data, done, progress).
using animate_fn = void (*)(object *client, void *data, long done, double progress);

struct animator_task {
    double start;     // ms
    object *client;
    void *data;
    double duration;  // ms
    bool removed;     // dropped while a tick ran: taken out when it ends
};

class JPatcherAnimatorTimer;

struct t_jpatcheranimator {
    object ob;
    object *patcher;
    JPatcherAnimatorTimer *timer;
    std::vector<animator_task> *tasks;
    double now;     // ms, the time of the current tick
    double pinned;  // ms, where "settime" stopped the clock; negative: the steady clock runs
    long ticking;   // ticks running (a client's callback may reach the animator)
    char running;   // between "jpatcheranimator_begin" and "jpatcheranimator_end"
};

class JPatcherAnimatorTimer final : public juce::Timer {
public:
    explicit JPatcherAnimatorTimer(t_jpatcheranimator *owner) : owner_(owner) {}
    void timerCallback() override { jpatcheranimator_tick(&owner_->ob); }

private:
    t_jpatcheranimator *owner_;
};

constexpr int kTicksPerSecond = 50;

symbol *animate_sym() {
    static symbol *const s = gensym("animate");
    return s;
}


void animator_free(t_jpatcheranimator *x) {
    delete x->timer;
    x->timer = nullptr;
    delete x->tasks;
    x->tasks = nullptr;
}

double clock_of(const t_jpatcheranimator *x) { return x->pinned >= 0 ? x->pinned : steadyclock_gettime(); }

void animator_settime(t_jpatcheranimator *x, double ms) { x->pinned = ms >= 0 ? ms : -1.0; }
void animator_tick_message(t_jpatcheranimator *x) { jpatcheranimator_tick(&x->ob); }

qorclass *animator_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("jpatcheranimator", nullptr, as_method(animator_free), sizeof(t_jpatcheranimator),
                                nullptr, 0);
        class_addmethod(k, as_method(animator_settime), "settime", ARG_DIRECT, 0);
        class_addmethod(k, as_method(animator_tick_message), "tick", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

t_jpatcheranimator *as_animator(object *x) {
    return x && object_classname(x) == gensym("jpatcheranimator") ? reinterpret_cast<t_jpatcheranimator *>(x)
                                                                  : nullptr;
}

symbol *animator_key() {
    static symbol *const s = gensym("##patcheranimator##");
    return s;
}

long live_tasks(const t_jpatcheranimator *x) {
    long n = 0;
    for (const animator_task &t : *x->tasks) n += t.removed ? 0 : 1;
    return n;
}

void take_out_removed(t_jpatcheranimator *x) {
    std::erase_if(*x->tasks, [](const animator_task &t) { return t.removed; });
}

// The animator the patcher has, without making one.
t_jpatcheranimator *existing_animator(object *patcher) {
    object *found = nullptr;
    if (!patcher || object_obex_lookup(patcher, animator_key(), &found) != 0) return nullptr;
    return as_animator(found);
}

// --- The cord's messages -------------------------------------------------------------------------

void free_record(t_jpatchline *l) {
    if (!l->view || !l->view->animation) return;
    sysmem_freeptr(l->view->animation);
    l->view->animation = nullptr;
}

// "animate" (record, done, progress): a tick of the cord's animation.
void cord_animate(t_jpatchline *l, void *data, long done, double progress) {
    auto *record = static_cast<t_jpatchline_animation *>(data);
    if (!record || !l->view || l->view->animation != record) return;
    record->progress = progress;
    if (done) {
        const bool fadeout = record->fadeout != 0;
        free_record(l);
        if (fadeout) {
            object_free(&l->ob);
            return;
        }
    }
    jpatchline_notifychanged(l);
}

void cord_cancelanimations(t_jpatchline *l) { jpatchline_cancelanimations(l); }

// A new record for the cord in place of any it had, with its task of the
// duration; null without memory.
t_jpatchline_animation *start_animation(t_jpatchline *l, double duration) {
    jpatchline_cancelanimations(l);
    t_jpatchline_view *v = jpatchline_view(l);
    object *animator = jpatcheranimator_get(l->patcher);
    if (!v || !animator) return nullptr;
    auto *record = reinterpret_cast<t_jpatchline_animation *>(sysmem_newptrclear(sizeof(t_jpatchline_animation)));
    if (!record) return nullptr;
    v->animation = record;
    jpatcheranimator_addtask(animator, &l->ob, record, duration);
    return record;
}

// --- The patch-cord animator: switching "Curved Patch Cords" bends every cord ------------------

long redraw_lines(object *patcher, void *) {
    jpatcher_updatelines(patcher);
    return 0;
}

class JPatchlineAnimator final : public juce::Timer {
public:
    JPatchlineAnimator() : repaint_(qelem_new(nullptr, as_method(repaint_all))) {}
    ~JPatchlineAnimator() override {
        stopTimer();
        qelem_free(repaint_);
    }

    // Starts bending or straightening all cords over the duration (ms).
    void start(double duration) {
        start_ = steadyclock_gettime();
        duration_ = duration;
        progress_ = 0;
        step(start_);
    }
    void timerCallback() override {
        stopTimer();
        step(steadyclock_gettime());
    }
    bool running(double *progress) const {
        if (!(start_ > 0 && progress_ >= 0 && progress_ <= 1)) return false;
        if (progress) *progress = progress_;
        return true;
    }

private:
    void step(double now) {
        const double elapsed = now - start_;
        if (elapsed >= 0 && elapsed <= duration_ && duration_ > 0) {
            progress_ = elapsed / duration_;
            startTimerHz(kTicksPerSecond);
        } else {
            progress_ = 1;
            start_ = 0;
        }
        qelem_set(repaint_);
    }
    // Every cord of every patcher is drawn anew.
    static void repaint_all(void *) { patcher_eachdo(redraw_lines, nullptr); }

    void *repaint_;
    double start_ = 0;
    double duration_ = 0;
    double progress_ = 1;
};

bool g_curved = false;

JPatchlineAnimator *&patchline_animator() {
    static JPatchlineAnimator *a = nullptr;
    return a;
}

t_qor_err curved_get(object *, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    atom_setlong(*av, g_curved ? 1 : 0);
    return 0;
}

t_qor_err curved_set(object *, object *, long ac, atom *av) {
    const bool on = ac > 0 && av && atom_getlong(av) != 0;
    const bool changed = on != g_curved;
    g_curved = on;
    JPatchlineAnimator *&animator = patchline_animator();
    if (!animator) animator = new JPatchlineAnimator;
    if (!changed) return 0;  // the same value again (a preferences file read, say) moves nothing
    const t_eventcontext *context = eventcontext_get();
    if (context && context->kind == EVENTCONTEXT_CLASS_STARTUP) return 0;  // as the preferences are read
    // Shift held: slowly, to watch it.
    const bool shift = (jkeyboard_getcurrentmodifiers() & 2) != 0;
    animator->start(shift ? 2500.0 : on ? 1000.0 : 500.0);
    return 0;
}

void register_animation(qorclass *c) {
    class_addmethod(c, as_method(cord_animate), "animate", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_cancelanimations), "cancelanimations", ARG_DIRECT, 0);
    preferences_define("patchline_curved", "long", "Curved Patch Cords", "onoff", "Patching", 0, as_method(curved_get),
                       as_method(curved_set), 0);
}

const bool g_animation_hook_filed = [] {
    register_class_registration_hook("jpatchline", register_animation);
    // The cords' paths follow the animations.
    qor::cords::cord_motion &motion = qor::cords::cord_motion_source();
    motion.curved = jpatchline_curved;
    motion.all_cords = jpatchlineanimator_running;
    motion.cord = [](t_jpatchline *l, qor::cords::cord_animation *out) {
        const t_jpatchline_animation *a = jpatchline_animation(l);
        if (a) *out = *a;
        return a != nullptr;
    };
    return true;
}();

}  // namespace

// --- The patcher animator ------------------------------------------------------------------------

}  // namespace qor::editor

using namespace qor::editor;

extern "C" {

object *jpatcheranimator_get(object *patcher) {
    if (!patcher || object_classname(patcher) != gensym("jpatcher")) return nullptr;
    if (t_jpatcheranimator *x = existing_animator(patcher)) return &x->ob;
    auto *x = static_cast<t_jpatcheranimator *>(object_alloc(animator_class()));
    if (!x) return nullptr;
    x->patcher = patcher;
    x->pinned = -1.0;
    x->tasks = new std::vector<animator_task>;
    x->timer = new JPatcherAnimatorTimer(x);
    if (object_obex_store(patcher, animator_key(), &x->ob) != 0) {
        object_free(&x->ob);
        return nullptr;
    }
    return &x->ob;
}

long jpatcheranimator_addtask(object *animator, object *client, void *data, double duration) {
    t_jpatcheranimator *x = as_animator(animator);
    if (!x || !client) return -1;
    x->tasks->push_back(animator_task{clock_of(x), client, data, duration, false});
    if (live_tasks(x) == 1) x->timer->startTimerHz(kTicksPerSecond);
    // Once per run: tasks dropped between ticks leave the run open until the next tick.
    if (!x->running) {
        x->running = 1;
        jpatcher_patchernotify(x->patcher, gensym("jpatcheranimator_begin"));
    }
    return 0;
}

}  // extern "C"

namespace qor::editor {

void jpatcheranimator_removeclient(object *animator, object *client) {
    t_jpatcheranimator *x = as_animator(animator);
    if (!x) return;
    for (animator_task &t : *x->tasks)
        if (t.client == client) t.removed = true;
    if (!x->ticking) take_out_removed(x);
}

void jpatcheranimator_tick(object *animator) {
    t_jpatcheranimator *x = as_animator(animator);
    if (!x) return;
    x->timer->stopTimer();
    x->now = clock_of(x);
    ++x->ticking;
    // By index: a callback may add tasks (the vector grows) or drop some
    // (they are only marked); a dropped task's client is never read again.
    for (size_t i = 0; i < x->tasks->size(); ++i) {
        if ((*x->tasks)[i].removed) continue;
        const animator_task t = (*x->tasks)[i];
        auto fn = qor::kernel::fn_cast<animate_fn>(zgetfn(t.client, animate_sym()));
        if (!fn) {
            (*x->tasks)[i].removed = true;
            continue;
        }
        const double elapsed = x->now - t.start;
        const bool done = !(elapsed >= 0 && elapsed < t.duration);
        const double progress = done ? 1.0 : elapsed / t.duration;
        if (done) (*x->tasks)[i].removed = true;
        fn(t.client, t.data, done ? 1 : 0, progress);
    }
    if (--x->ticking == 0) take_out_removed(x);
    if (live_tasks(x) > 0) {
        x->timer->startTimerHz(kTicksPerSecond);
    } else if (x->running) {
        x->running = 0;
        jpatcher_patchernotify(x->patcher, gensym("jpatcheranimator_end"));
    }
}

// --- The cords' animations -----------------------------------------------------------------------

t_jpatchline_animation *jpatchline_animation(t_jpatchline *l) {
    return l && l->view ? static_cast<t_jpatchline_animation *>(l->view->animation) : nullptr;
}

void jpatchline_cancelanimations(t_jpatchline *l) {
    if (!l) return;
    if (jpatchline_animation(l)) {
        if (t_jpatcheranimator *x = existing_animator(l->patcher)) jpatcheranimator_removeclient(&x->ob, &l->ob);
        free_record(l);
    }
}


bool jpatchline_curved() { return g_curved; }

bool jpatchlineanimator_running(double *progress) {
    JPatchlineAnimator *animator = patchline_animator();
    return animator && animator->running(progress);
}

void jpatchline_free_animated(t_jpatchline *l, double duration) {
    if (!l) return;
    // No time to fade: the cord goes at once.
    t_jpatchline_animation *record = duration > 0 ? start_animation(l, duration) : nullptr;
    if (!record) {
        object_free(&l->ob);
        return;
    }
    // The free end is the cord's end when its source is there, else its start.
    double x = 0, y = 0;
    if (l->box1) {
        jpatchline_getendpoint(l, &x, &y);
        jpatchline_removesegment(l, -1);
        record->endanimates = 1;
    } else {
        jpatchline_getstartpoint(l, &x, &y);
        jpatchline_removesegment(l, 0);
        record->startanimates = 1;
    }
    record->oldx = x;
    record->oldy = y;
    record->split = 1.0;
    record->fadeout = 1;
}

void jpatchline_wiggle(t_jpatchline *l, double wiggletime, bool start_moved, bool end_moved, double oldx,
                       double oldy) {
    if (!l || !(wiggletime > 0)) return;
    t_jpatchline_animation *record = start_animation(l, wiggletime);
    if (!record) return;
    record->oldx = oldx;
    record->oldy = oldy;
    double x = oldx, y = oldy;
    if (end_moved) {
        record->endanimates = 1;
        jpatchline_getendpoint(l, &x, &y);
    } else if (start_moved) {
        record->startanimates = 1;
        jpatchline_getstartpoint(l, &x, &y);
    }
    // A move of more than 10 units is shown first; a shorter one only wiggles.
    const double dx = x - oldx, dy = y - oldy;
    record->split = (start_moved || end_moved) && dx * dx + dy * dy > 100.0 ? 0.25 : 0.0;
}

}  // namespace qor::editor
