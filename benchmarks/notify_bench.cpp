// The kernel's notification: object_notify of an object with an extension
// and no clients (the common case on the message path), of one with one
// client, and of a registered object with 1,000 clients whose notify method
// only counts (the walk itself is what is timed), each client an object of
// its own spread over the heap as a patcher's dependents are.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using qor::kernel::as_method;

struct counter {
    object ob;
    long heard;
    char rest[200];  // about the size of a box's object: clients are not packed together
};

long counter_notify(counter *x, symbol *, symbol *, void *, void *) {
    ++x->heard;
    return 0;
}

void counter_free(counter *) {}

qorclass *counter_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("notifybench.counter", nullptr, as_method(counter_free), sizeof(counter), nullptr, 0);
        class_addmethod(k, as_method(counter_notify), "notify", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

counter *make_counter() { return static_cast<counter *>(object_alloc(counter_class())); }

// A server with `count` clients attached, each made between other blocks so
// that neighbours in the client list are not neighbours in memory.
struct served {
    counter *server = make_counter();
    std::vector<counter *> clients;
    std::vector<void *> spacers;
    explicit served(int count) {
        object_obex_autostimulate_set(server, 0);  // an extension, as every notifying object has
        if (count == 0) return;
        object_register(gensym("nobox"), gensym(("notifybench_" + std::to_string(count)).c_str()), server);
        symbol *ns = nullptr, *name = nullptr;
        object_findregisteredbyptr(&ns, &name, server);
        for (int i = 0; i < count; ++i) {
            clients.push_back(make_counter());
            spacers.push_back(sysmem_newptr(300));
            object_attach(ns, name, clients.back());
        }
    }
    ~served() {
        for (counter *c : clients) object_free(c);
        for (void *p : spacers) sysmem_freeptr(p);
        object_free(server);
    }
};

void notify_with(benchmark::State &state, int count) {
    served s(count);
    symbol *message = gensym("modified");
    for (auto _ : state) object_notify(s.server, message, nullptr);
    state.SetItemsProcessed(state.iterations() * (count ? count : 1));
}

void BM_NotifyNoClients(benchmark::State &state) { notify_with(state, 0); }
void BM_NotifyOneClient(benchmark::State &state) { notify_with(state, 1); }
void BM_NotifyThousandClients(benchmark::State &state) { notify_with(state, 1000); }

}  // namespace

BENCHMARK(BM_NotifyNoClients);
BENCHMARK(BM_NotifyOneClient);
BENCHMARK(BM_NotifyThousandClients);
