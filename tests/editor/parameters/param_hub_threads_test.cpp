// The parameter hub across threads: automation and modulation from four
// threads and a ticking thread while the main thread gathers, swaps and
// prunes; list values written and read on two threads; an owner that
// re-enters the value road from its own setter; a parameter freed while
// automation for it waits in the change list; questions by name from
// several threads while the name index is made again; a parameter box
// deleted while the scheduler's thread hands its owner a value.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "param_hub_support.h"
#include "qor/qor_editing.h"

using namespace hubtest;
using namespace qor::parameters;

namespace {

class ParamHubThreads : public ::testing::Test {
protected:
    void SetUp() override {
        qor::test::install_patcher_standins();
        patcher = qor::test::make_patcher();
        scheduler = scheduler_new(nullptr, nullptr, nullptr);
        scheduler_is_run_by_pluginterface(scheduler);
        object_obex_storeflags(patcher, gensym("#S"), static_cast<object *>(scheduler), OWNFLAG_DATA);
    }
    void TearDown() override {
        object_free(patcher);
        object_free(scheduler);
    }
    t_param_hub *hub() { return hub_of(patcher); }
    object *patcher = nullptr;
    void *scheduler = nullptr;
};

TEST_F(ParamHubThreads, AutomationFromFourThreadsWhileTheMainThreadGathersSwapsAndPrunes) {
    std::vector<object *> owners;
    for (int i = 0; i < 24; ++i) owners.push_back(add_parameter(patcher, {"p" + std::to_string(i), 0, 0, 0, 0, 100}));
    call<long>(hub(), "gatherandswap");
    t_param_hub *h = hub();
    std::atomic<bool> stop{false};
    // The writers and the ticker pause between their turns, as a host's
    // automation and the scheduler's clock do. Taking the hub's mutex back to
    // back, five threads kept it held nearly all the time: the main thread,
    // woken when it was given back, mostly found it taken again, and waited
    // up to seconds for each gather and swap (minutes in all when every
    // thread had a core of its own under ThreadSanitizer).
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; !stop.load(); ++i) {
                const double index = (i * 7 + t) % 30;  // some past the end
                param_hub_setautomationvalue(h, index, (i % 100), 0, (i % 3) * 5.0, 0);
                param_hub_setclipmodulationvalue(h, index, 0.1, 0, 0, 0);
                param_hub_setparammodulationvalue(h, index, 0.2, 0, 2.0, 0);
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
    std::thread ticker([&] {
        while (!stop.load()) {
            param_hub_tick(h);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    for (int round = 0; round < 200; ++round) {
        if (round % 10 == 3) {
            // A placeholder comes and goes.
            t_param_object *p = companion(owners[static_cast<size_t>(round % 24)]);
            object_attr_setlong(p, gensym("parameter_bogus"), bogus_disabled);
            param_hub_gatherandswap(h);
            object_attr_setlong(p, gensym("parameter_bogus"), bogus_alive);
        }
        call<long>(h, "logdeletions");
        param_hub_gather(h, round % 2);
        param_hub_swap(h);
        call<long>(h, "prunedeletions");
    }
    stop = true;
    for (auto &w : writers) w.join();
    ticker.join();
    param_hub_tick(h);
    t_atom_long n = 0;
    call<long>(h, "getparamcount", &n);
    EXPECT_EQ(n, 24);
}

// Two threads hand values to one speed-limited parameter, one within the
// limit (which arms its clock) and one past it (which takes the clock off):
// once they are done, a value handed over at once is the last the owner
// hears, however the scheduler runs after it.
TEST_F(ParamHubThreads, ValuesWithinAndPastTheSpeedLimitFromTwoThreadsLeaveNothingWaiting) {
    object *o = add_parameter(patcher, {"x", 0, 0, 0, 0, 100});
    call<long>(hub(), "gatherandswap");
    t_param_hub *h = hub();
    t_param_object *p = companion(o);
    p->speedlim = 5;
    auto *owner = reinterpret_cast<t_owner *>(o);
    std::vector<std::thread> writers;
    for (int t = 0; t < 2; ++t)
        writers.emplace_back([h, t] {
            for (int i = 1; i <= 2000; ++i)
                param_hub_setautomationvalue(h, 0, (i % 90) + t, i * 10.0 + (t ? 1 : 0), 0, 0);
        });
    for (auto &w : writers) w.join();
    param_hub_setautomationvalue(h, 0, 95, 1e6, 0, 0);
    ASSERT_FALSE(owner->got->empty());
    EXPECT_EQ(owner->got->back(), 95);
    const size_t heard = owner->got->size();
    scheduler_run(scheduler, 2e6);
    EXPECT_EQ(owner->got->size(), heard);
}

TEST_F(ParamHubThreads, ValueofSetOnAnotherThreadWhileTheMainThreadReadsThePendingValue) {
    object *o = add_parameter(patcher, {"recalled", 0, 0, 0, 0, 100});
    t_param_object *p = companion(o);
    std::atomic<bool> stop{false};
    // A preset recall on the scheduler's side: values from outside, and host
    // values pushed without calling the owner.
    std::thread recall([&] {
        for (int i = 0; !stop.load(); ++i) {
            object_attr_setfloat(o, gensym("valueof"), i % 100);
            t_eventcontext *c = param_begin_setting_state(p, 3, 0);
            object_attr_setfloat(o, gensym("valueof"), (i * 3) % 100);
            param_end_setting_state(c);
        }
    });
    double seen = 0;
    for (int round = 0; round < 2000; ++round) {
        // Inside a host value of its own, the main thread reads the pending value.
        t_eventcontext *c = param_begin_setting_state(p, 3, 0);
        seen = object_attr_getfloat(o, gensym("valueof"));
        param_end_setting_state(c);
        EXPECT_GE(seen, 0);
        EXPECT_LE(seen, 100);
        (void)p->applying.load();
    }
    stop = true;
    recall.join();
    EXPECT_EQ(p->applying.load(), 0);
}

TEST_F(ParamHubThreads, ListValuesWrittenAndReadOnTwoThreads) {
    object *o = add_parameter(patcher, {"list", 3});
    t_param_object *p = companion(o);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        std::vector<atom> v(8);
        for (int i = 0; !stop.load(); ++i) {
            for (atom &a : v) atom_setlong(&a, i);
            param_object_parameter_setblobval(p, 8, v.data());
        }
    });
    long seen = 0;
    for (long i = 0; (i < 20000 || seen == 0) && i < 50000000; ++i) {
        systhread_mutex_lock(p->bloblock);
        if (p->blobval) {
            long ac = 0;
            atom *av = nullptr;
            atomarray_getatoms(p->blobval, &ac, &av);
            if (ac == 8) {
                ++seen;
                EXPECT_EQ(atom_getlong(av), atom_getlong(av + 7));  // never half written
            }
        }
        systhread_mutex_unlock(p->bloblock);
    }
    stop = true;
    writer.join();
    EXPECT_GT(seen, 0);
}

// An owner whose setter sets its own value again, as a careless external
// does: the road refuses the echo, on any thread, without a deadlock.
struct reentry {
    static long setvalueof(t_owner *x, long ac, atom *av) {
        if (ac > 0 && av) {
            x->value = atom_getfloat(av);
            double n = 0, v = x->value + 1;
            EXPECT_EQ(object_parameter_value_set(&x->ob, 1, &n, &v, 1), -1);
        }
        return 0;
    }
};

TEST_F(ParamHubThreads, AReenteringOwnerAndTheApplyingCounter) {
    qorclass *c = class_findbyname(gensym("box"), gensym("phub.reentry"), nullptr);
    if (!c) {
        c = class_new("phub.reentry", as_method(owner_new), as_method(owner_free), sizeof(t_owner), nullptr, ARG_ATOMS, 0);
        class_addmethod(c, as_method(owner_getvalueof), "getvalueof", ARG_DIRECT, 0);
        class_addmethod(c, as_method(reentry::setvalueof), "setvalueof", ARG_DIRECT, 0);
        class_register(gensym("box"), c);
    }
    t_jbox *box = qor::test::make_newobj(patcher, "phub.reentry");
    ASSERT_NE(box, nullptr);
    object *o = jbox_get_object(&box->b_ob);
    object_attr_setlong(o, gensym("parameter_enable"), 1);
    t_param_object *p = companion(o);
    atom r[2];
    atom_setfloat(r, 0);
    atom_setfloat(r + 1, 1000);
    object_attr_setvalueof(p, gensym("parameter_range"), 2, r);
    object_attr_setsym(p, gensym("parameter_longname"), gensym("again"));
    param_hub_register_parameter(p);
    call<long>(hub(), "gatherandswap");
    t_param_hub *h = hub();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) param_hub_setautomationvalue(h, 0, t * 100 + i % 100, 0, 0, 0);
        });
    for (auto &t : threads) t.join();
    EXPECT_EQ(p->applying.load(), 0);
    const double v = reinterpret_cast<t_owner *>(o)->value;
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 400);
}

TEST_F(ParamHubThreads, AParameterFreedWhileQueuedIsSkipped) {
    object *keep = add_parameter(patcher, {"keep", 0, 0, 0, 0, 100});
    object *gone = add_parameter(patcher, {"gone", 0, 0, 0, 0, 100});
    call<long>(hub(), "gatherandswap");
    t_param_hub *h = hub();
    // Ramps keep both listed.
    std::thread writer([&] {
        param_hub_setautomationvalue(h, 0, 50, 0, 100, 0);
        param_hub_setautomationvalue(h, 1, 50, 0, 100, 0);
    });
    writer.join();
    EXPECT_EQ(param_hub_changelist_count(h), 2);
    t_param_object *p = companion(gone);
    object_free(p);  // its owner's parameter goes with it
    EXPECT_EQ(param_hub_changelist_count(h), 1);
    std::thread ticker([&] { param_hub_tick(h); });
    ticker.join();
    EXPECT_EQ(companion(gone), nullptr);
    (void)keep;
}

// A data qelem asked for from four threads while the main thread serves it:
// every delivery is on the main thread and carries one whole payload given.
struct qelem_record {
    std::atomic<long> deliveries{0};
    std::atomic<long> torn{0};
    std::atomic<long> off_main{0};
};
qelem_record &qelem_seen() {
    static qelem_record r;
    return r;
}
long seen_payload(void *, unsigned char *payload) {
    qelem_record &r = qelem_seen();
    ++r.deliveries;
    if (payload[0] != payload[1] || payload[1] != payload[7]) ++r.torn;
    if (!systhread_ismainthread()) ++r.off_main;
    return 0;
}

TEST_F(ParamHubThreads, ADataQelemAskedForFromFourThreadsDeliversWholePayloadsOnTheMainThread) {
    t_param_dataclock *q = param_dataqelem_new(patcher, seen_payload);
    ASSERT_NE(q, nullptr);
    std::atomic<bool> done{false};
    std::vector<std::thread> askers;
    for (int t = 0; t < 4; ++t)
        askers.emplace_back([q, t] {
            for (int i = 0; i < 500; ++i) {
                const auto k = static_cast<unsigned char>(t * 50 + i % 50);
                const unsigned char payload[8] = {k, k, k, k, k, k, k, k};
                param_dataqelem_set(q, payload, 8);
            }
        });
    std::thread joiner([&] {
        for (std::thread &a : askers) a.join();
        done = true;
    });
    while (!done) sched_dequeue();
    joiner.join();
    for (int i = 0; i < 3; ++i) sched_dequeue();
    EXPECT_GE(qelem_seen().deliveries.load(), 1);
    EXPECT_EQ(qelem_seen().torn.load(), 0);
    EXPECT_EQ(qelem_seen().off_main.load(), 0);
    param_dataqelem_free(q);
}

// The mapping engine and the host ask by name on the scheduler's thread
// while the main thread does: the name index is made and made again under
// its own lock, and every answer is the parameter of that name.
TEST_F(ParamHubThreads, QuestionsByNameFromThreeThreadsWhileTheIndexIsMadeAgain) {
    std::vector<object *> owners;
    for (int i = 0; i < 32; ++i) owners.push_back(add_parameter(patcher, {"n" + std::to_string(i), 0, i, 0, 0, 100}));
    call<long>(hub(), "gatherandswap");
    t_param_hub *h = hub();
    std::atomic<int> wrong{0};
    auto ask = [&](int rounds) {
        for (int round = 0; round < rounds; ++round)
            for (int i = 0; i < 32; ++i) {
                const std::string name = "n" + std::to_string(i);
                if (param_hub_first_named(h->current, gensym(name.c_str()), nullptr) != companion(owners[i])) ++wrong;
                if (param_hub_get_param_index(h, gensym("nobody")) != -1) ++wrong;
            }
    };
    std::thread a(ask, 50), b(ask, 50);
    for (int round = 0; round < 50; ++round) {
        param_hub_names_changed();
        ask(1);
    }
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

// An owner whose value takes a while to take, which notes whether it was
// freed while a hand-over from another thread was still inside it. Its
// count of values is on the heap, so that a hand-over that reaches it once
// it is gone writes freed memory (AddressSanitizer).
struct t_slow_owner {
    object ob;
    std::atomic<long> *taken;
    std::atomic<int> inside;
};
struct slow_record {
    std::atomic<long> freed_inside{0};
};
slow_record &slow() {
    static slow_record r;
    return r;
}
void *slow_new(symbol *s, long, atom *) {
    qorclass *c = class_findbyname(gensym("box"), s, nullptr);
    auto *x = c ? static_cast<t_slow_owner *>(object_alloc(c)) : nullptr;
    if (x) {
        x->taken = new std::atomic<long>(0);
        new (&x->inside) std::atomic<int>(0);
    }
    return x;
}
void slow_free(t_slow_owner *x) {
    if (x->inside.load() != 0) ++slow().freed_inside;
    delete x->taken;
}
long slow_getvalueof(t_slow_owner *x, long *ac, atom **av) {
    char alloc = 0;
    atom_alloc(ac, av, &alloc);
    atom_setfloat(*av, static_cast<double>(x->taken->load()));
    *ac = 1;
    return 0;
}
long slow_setvalueof(t_slow_owner *x, long ac, atom *av) {
    if (ac <= 0 || !av) return 0;
    if (systhread_ismainthread()) {
        x->taken->fetch_add(1);
        return 0;
    }
    x->inside.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
    while (std::chrono::steady_clock::now() < until) {
    }
    x->taken->fetch_add(1);
    x->inside.fetch_sub(1);
    return 0;
}
void slow_owner_class() {
    if (class_findbyname(gensym("box"), gensym("phub.slowowner"), nullptr)) return;
    qorclass *c = class_new("phub.slowowner", as_method(slow_new), as_method(slow_free), sizeof(t_slow_owner), nullptr,
                            ARG_ATOMS, 0);
    class_addmethod(c, as_method(slow_getvalueof), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(slow_setvalueof), "setvalueof", ARG_DIRECT, 0);
    class_register(gensym("box"), c);
}

// The scheduler's thread automates a parameter, by its index through the
// hub and through its companion, while the main thread deletes its box in
// the middle of a hand-over: the box goes only once the hand-over is done,
// and the placeholder it leaves takes the automation still aimed at it
// without reaching the owner.
TEST_F(ParamHubThreads, ABoxDeletedWhileTheSchedulerHandsItsOwnerAValueGoesOnceTheHandOverIsDone) {
    slow_owner_class();
    slow().freed_inside = 0;
    add_parameter(patcher, {"stays", 0, 1, 0, 0, 100});
    t_param_hub *h = hub();
    std::atomic<t_param_object *> target{nullptr};
    std::atomic<t_atom_long> target_index{-1};
    std::atomic<bool> stop{false};
    std::thread scheduler_side([&] {
        for (long n = 0; !stop.load(); ++n) {
            sched_poll(0);
            const double v = static_cast<double>(n % 90 + 1);
            if (t_param_object *p = target.load()) {
                param_hub_setautomationvalue(h, static_cast<double>(target_index.load()), v, 0, 0, 0);
                param_object_set_automation_value(p, v + 0.5);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    std::vector<t_param_object *> placeholders;
    long entered = 0;
    for (int round = 0; round < 30; ++round) {
        object *o = add_parameter(patcher, {"going" + std::to_string(round), 0, 0, 0, 0, 100}, "phub.slowowner");
        ASSERT_NE(o, nullptr);
        param_hub_gatherandswap(h);
        t_param_object *p = companion(o);
        target_index = param_object_index(p);
        target = p;
        // Taken out of the patcher, and freed (with the next run of the
        // main thread's queue) while a hand-over is inside its owner.
        object *box = nullptr;
        object_obex_lookup(o, gensym("#B"), &box);
        ASSERT_NE(box, nullptr);
        jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox *>(box));
        auto *slow_one = reinterpret_cast<t_slow_owner *>(o);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool inside = false;
        while (!(inside = slow_one->inside.load() != 0) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        if (inside) ++entered;
        sched_dequeue();
        placeholders.push_back(p);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    stop = true;
    scheduler_side.join();
    EXPECT_EQ(entered, 30) << "every box was deleted during a hand-over";
    EXPECT_EQ(slow().freed_inside.load(), 0) << "an owner was freed while a hand-over was inside it";
    for (t_param_object *p : placeholders) {
        EXPECT_EQ(p->owner, nullptr);
        EXPECT_NE(p->bogus, bogus_alive);
    }
    call<long>(h, "prunedeletions");
}

}  // namespace
