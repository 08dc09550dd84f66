// Traced messages sent on another thread through watched connections while
// the main thread makes and frees watchpoints and serves its queues: each
// traced message that has run its course asks for the watchpoints' marks to
// be redrawn, which happens on the main thread, where the list of
// watchpoints changes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "probe_objects.h"
#include "qor/qor.h"

using qor::test::as_method;

namespace {

struct end_object {
    object ob;
    std::atomic<long> got;
};
void end_int(end_object *x, long) { x->got.fetch_add(1, std::memory_order_relaxed); }
qorclass *end_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("redraw_threads_end", nullptr, nullptr, sizeof(end_object), nullptr, 0);
        class_addmethod(k, as_method(end_int), "int", ARG_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

struct start_object {
    object ob;
};
qorclass *start_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("redraw_threads_start", nullptr, nullptr, sizeof(start_object), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// The program's watchpoint on the connection from the outlet, as a cord
// makes one (here without a cord or a patcher).
object *watch(void *out, object *from, object *to) {
    atom a[8];
    atom_setobj(a, out);
    atom_setobj(a + 1, from);
    atom_setobj(a + 2, to);
    atom_setobj(a + 3, to);
    atom_setobj(a + 4, nullptr);
    atom_setobj(a + 5, nullptr);
    atom_setlong(a + 6, 0);
    atom_setlong(a + 7, 1);
    return static_cast<object *>(object_new_typed(gensym("nobox"), gensym("wiretap"), 8, a));
}

void unwatch(object *w) {
    object_method(w, gensym("remove"));
    object_free(w);
}

long last_int(object *w) {
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(w, gensym("lastmessage"), &ac, &av);
    const long n = ac == 1 ? static_cast<long>(atom_getlong(av)) : -1;
    if (av) sysmem_freeptr(av);
    return n;
}

TEST(WatchpointRedrawThreads, TracedSendsOnAnotherThreadWhileTheMainThreadMakesAndFreesWatchpoints) {
    auto *from = static_cast<start_object *>(object_alloc(start_class()));
    auto *to = static_cast<end_object *>(object_alloc(end_class()));
    auto *spare = static_cast<end_object *>(object_alloc(end_class()));
    void *out = outlet_new(from, "int");
    void *side = outlet_new(from, "int");
    ASSERT_EQ(outlet_add(out, &to->ob), 0);
    ASSERT_EQ(outlet_add(side, &spare->ob), 0);
    object *kept = watch(out, &from->ob, &to->ob);
    ASSERT_NE(kept, nullptr) << "the program's watchpoint class";
    msg_debug_settraceflag(1);
    constexpr long kSends = 5000;
    std::atomic<bool> done{false};
    std::thread sender([&] {
        for (long n = 1; n <= kSends; ++n) outlet_int(out, n);
        done = true;
    });
    long rounds = 0;
    while (!done.load() || rounds == 0) {
        // Made and freed here while the sender's messages run their course.
        std::vector<object *> more;
        for (int i = 0; i < 8; ++i) more.push_back(watch(side, &from->ob, &spare->ob));
        sched_dequeue();
        for (object *w : more) unwatch(w);
        sysqelem_dequeue();
        ++rounds;
    }
    sender.join();
    sched_dequeue();
    msg_debug_settraceflag(0);
    EXPECT_EQ(to->got.load(), kSends);
    EXPECT_EQ(last_int(kept), kSends);
    unwatch(kept);
    freeobject(&from->ob);
    freeobject(&to->ob);
    freeobject(&spare->ob);
}

}  // namespace
