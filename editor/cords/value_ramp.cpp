// The value ramp ("simpline"): steps a value from a start to an end every
// 50 ms, sending each to a target, then frees itself.
#include <cmath>

#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using qor::kernel::as_method;

constexpr double kStepMs = 50.0;
constexpr double kCloseEnough = 0.001;

struct t_simpline {
    object ob;
    object *owner;
    object *target;
    symbol *selector;
    double start;
    double end;
    double current;
    double step;
    void *clock;
    char finished;
};

void simpline_free(t_simpline *x) {
    if (x->clock) object_free(x->clock);
    x->clock = nullptr;
}

qorclass *simpline_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("simpline", nullptr, as_method(simpline_free), sizeof(t_simpline), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

void simpline_release(t_simpline *x, symbol *, short, atom *) { object_free(&x->ob); }

void simpline_tick(t_simpline *x) {
    if (x->finished) return;
    atom value;
    if (x->selector == gensym("int"))
        atom_setlong(&value, static_cast<t_atom_long>(std::trunc(x->current)));
    else
        atom_setfloat(&value, x->current);
    object_method_typed(x->target, x->selector, 1, &value, nullptr);
    // An end that is not a number is never reached: the ramp stops there too.
    if (x->current == x->end || std::isnan(x->end)) {
        x->finished = 1;
        defer_low(&x->ob, as_method(simpline_release), nullptr, 0, nullptr);
        return;
    }
    const double towards = x->end > x->current ? 1.0 : -1.0;
    const double next = x->current + towards * x->step;
    const bool reached = towards > 0 ? next >= x->end : next <= x->end;
    x->current = reached || std::fabs(x->end - next) < kCloseEnough || !std::isfinite(next) ? x->end : next;
    clock_fdelay(x->clock, kStepMs);
}

}  // namespace

extern "C" object *simpline_new(object *owner, object *target, symbol *selector, double start, double end,
                                double duration) {
    if (!target || !selector) return nullptr;
    auto *x = static_cast<t_simpline *>(object_alloc(simpline_class()));
    if (!x) return nullptr;
    x->owner = owner;
    x->target = target;
    x->selector = selector;
    x->start = start;
    x->end = end;
    x->current = start;
    // A step that cannot move the value (no time, or no number) goes to the end at once.
    x->step = std::fabs(start - end) / (duration / kStepMs);
    if (!std::isfinite(x->step) || !(x->step > 0)) x->step = INFINITY;
    x->clock = clock_new_withscheduler(x, as_method(simpline_tick), scheduler_fromobject(owner ? owner : target));
    if (!x->clock) {
        object_free(&x->ob);
        return nullptr;
    }
    clock_fdelay(x->clock, 1.0);
    return &x->ob;
}
