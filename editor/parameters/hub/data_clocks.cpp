// "dataclock" and "dataqelem": a clock and a qelem that carry an owner, a
// callback and an 8-byte payload. The companion hands its speed-limited and
// deferred output on through them: the payload says how the value is to be
// delivered, and the last one given before the clock or qelem runs wins.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "editor/parameters/hub/param_hub.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

using qor::kernel::as_method;

struct t_param_dataclock {
    object ob;
    void *owner;
    param_data_callback callback;
    // Written by whichever thread asks for the delivery, read by the one that
    // runs it: kept whole in one word.
    std::atomic<uint64_t> payload;
    void *clock;  // a clock, or for a "dataqelem" a qelem
    void *scheduler;  // the one the clock was made on (null: the ordinary one)
};

namespace {

qorclass *g_dataclock_class = nullptr;
qorclass *g_dataqelem_class = nullptr;

uint64_t pack(const unsigned char *bytes, long size) {
    unsigned char word[8] = {};
    if (bytes && size > 0) std::memcpy(word, bytes, static_cast<size_t>(size < 8 ? size : 8));
    uint64_t v = 0;
    std::memcpy(&v, word, sizeof v);
    return v;
}

// Calls the callback with the owner and the payload as it stands now.
long deliver(t_param_dataclock *x) {
    if (!x->callback) return 0;
    unsigned char bytes[8];
    const uint64_t v = x->payload.load(std::memory_order_acquire);
    std::memcpy(bytes, &v, sizeof bytes);
    return x->callback(x->owner, bytes);
}

// A new data clock or qelem, whose own clock or qelem `make` gives it; null
// when either cannot be made.
template <typename Make>
t_param_dataclock *data_new(qorclass *c, void *owner, param_data_callback callback, Make make) {
    auto *x = c ? static_cast<t_param_dataclock *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    x->owner = owner;
    x->callback = callback;
    new (&x->payload) std::atomic<uint64_t>(0);
    x->clock = make(x);
    if (!x->clock) {
        object_free(x);
        return nullptr;
    }
    return x;
}

void dataclock_free(t_param_dataclock *x) {
    if (x->clock) object_free(x->clock);
    x->clock = nullptr;
    x->payload.~atomic();
}

void dataqelem_free(t_param_dataclock *x) {
    if (x->clock) qelem_free(x->clock);
    x->clock = nullptr;
    x->payload.~atomic();
}

}  // namespace

extern "C" {

void param_dataclock_cfn(t_param_dataclock *x) {
    if (x) deliver(x);
}

long param_dataqelem_qfn(t_param_dataclock *x) { return x ? deliver(x) : 0; }

// The two classes, registered once (a class already registered under the
// name is the same class).
void param_dataclocks_initclass(void) {
    if (g_dataclock_class) return;
    symbol *nobox = gensym("nobox");
    auto make = [nobox](const char *name, method freefn) {
        if (qorclass *found = class_findbyname(nobox, gensym(name), nullptr)) return found;
        qorclass *c = class_new(name, nullptr, freefn, sizeof(t_param_dataclock), nullptr, 0, 0);
        class_register(nobox, c);
        return c;
    };
    g_dataqelem_class = make("dataqelem", as_method(dataqelem_free));
    g_dataclock_class = make("dataclock", as_method(dataclock_free));
}

t_param_dataclock *param_dataclock_new(void *owner, param_data_callback callback, void *scheduler) {
    param_dataclocks_initclass();
    t_param_dataclock *made = data_new(g_dataclock_class, owner, callback, [scheduler](t_param_dataclock *x) {
        method fn = as_method(param_dataclock_cfn);
        return scheduler ? clock_new_withscheduler(x, fn, scheduler) : clock_new(x, fn);
    });
    if (made) made->scheduler = scheduler;
    return made;
}

void *param_dataclock_scheduler(t_param_dataclock *x) { return x ? x->scheduler : nullptr; }

void param_dataclock_free(t_param_dataclock *x) {
    if (x) object_free(x);
}

void param_dataclock_delay(t_param_dataclock *x, const unsigned char *payload, long size, double delay) {
    if (!x) return;
    x->payload.store(pack(payload, size), std::memory_order_release);
    clock_fdelay(x->clock, delay);
}

void param_dataclock_unset(t_param_dataclock *x) {
    if (x) clock_unset(x->clock);
}

t_param_dataclock *param_dataqelem_new(void *owner, param_data_callback callback) {
    param_dataclocks_initclass();
    return data_new(g_dataqelem_class, owner, callback,
                    [](t_param_dataclock *x) { return qelem_new(x, as_method(param_dataqelem_qfn)); });
}

void param_dataqelem_free(t_param_dataclock *x) {
    if (x) object_free(x);
}

void param_dataqelem_set(t_param_dataclock *x, const unsigned char *payload, long size) {
    if (!x) return;
    x->payload.store(pack(payload, size), std::memory_order_release);
    qelem_set(x->clock);
}

}  // extern "C"
