// Mappings across threads: controller events through the MIDI input hook on
// a scheduler thread while the main thread creates, deletes, renames and
// re-ranges mappings, learns, sends key events and saves the set; learning
// on the scheduler thread changes at once and records its undo step on the
// main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "editor/parameters/mapping/parameter_map.h"
#include "fuzz/qormap_roundtrip.h"
#include "kernel/model/object_model.h"
#include "midi_ports.h"
#include "param_hub_support.h"
#include "qor/qor_controller.h"
#include "race.h"

using namespace hubtest;
using qor::kernel::bound_function;

namespace {

symbol *S(const char *s) { return gensym(s); }

using dict_fn = long (*)(object *, t_dictionary *);
using append_fn = long (*)(object *, t_dictionary *);
using ismapped_fn = long (*)(object *, symbol *, symbol *);
using enabled_fn = long (*)(object *, symbol *, long);
using midievent_fn = void (*)(t_midi_eventnotification *);
using count_fn = long (*)(object *, symbol *);

object *g_focus = nullptr;
void *view_focus(object *) { return g_focus; }

class MappingThreads : public ::testing::Test {
protected:
    void SetUp() override {
        qor::test::install_patcher_standins();
        static const bool methods = [] {
            class_addmethod(qor::test::patcher_standin::view_class(), qor::kernel::as_method(view_focus),
                            "getlearningfocusbox", ARG_DIRECT, 0);
            return true;
        }();
        (void)methods;
        patcher = qor::test::make_patcher();
        view = qor::test::make_view(patcher);
        scheduler = scheduler_new(nullptr, nullptr, nullptr);
        scheduler_is_run_by_pluginterface(scheduler);
        object_obex_storeflags(patcher, gensym("#S"), static_cast<object *>(scheduler), OWNFLAG_DATA);
    }
    void TearDown() override {
        g_focus = nullptr;
        object_free(view);
        object_free(patcher);
        for (int i = 0; i < 8; ++i) sched_dequeue();
        object_free(static_cast<object *>(scheduler));
    }
    long map(const std::string &json) {
        t_dictionary *d = dictionary_fromjson(json.c_str());
        const long r = bound_function<dict_fn>("parameter_map_docreate_direct")(patcher, d);
        object_free(d);
        return r;
    }
    object *patcher = nullptr;
    object *view = nullptr;
    void *scheduler = nullptr;
};

TEST_F(MappingThreads, ControllerEventsOnTheSchedulerThreadWhileTheMainThreadEdits) {
    qor::test::midi_ports ports;
    t_midiportinfo *in = ports.in("keys", 1);
    t_midiportinfo *out = ports.out("surface", 2);
    out->mapping = 1;
    std::vector<object *> owners;
    for (int i = 0; i < 8; ++i) owners.push_back(add_parameter(patcher, {"m" + std::to_string(i), 0, 0, 0, 0, 127}));
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(map(R"({"srctype":"midi","srcname":")" + std::to_string(i) + R"(.ctrl.0.chan.midi","dstname":"m)" +
                      std::to_string(i) + R"(","min":0.0,"max":127.0,"pickup":)" + std::to_string(i % 3) + "}"),
                  0);
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::thread midi([&] {
        scheduler_set(scheduler);
        for (long i = 0; !stop.load() || i < 2000; ++i) {
            const unsigned char bytes[] = {0xB0, static_cast<unsigned char>(i % 10), static_cast<unsigned char>(i % 128)};
            sched_midipacket_scheduler_impl(&in->parse, bytes, 3, scheduler, 1, 0);
            if (i % 64 == 0) scheduler_run(scheduler, static_cast<double>(i));
            sent.fetch_add(1);
        }
    });
    for (int round = 0; round < 60; ++round) {
        const int k = round % 8;
        // Re-range, rename there and back, remove and make again, save.
        atom r[2];
        atom_setfloat(r, 0);
        atom_setfloat(r + 1, round % 2 ? 100 : 127);
        object_attr_setvalueof(companion(owners[k]), S("parameter_range"), 2, r);
        object_attr_setsym(companion(owners[k]), S("parameter_longname"), S("renamed"));
        object_attr_setsym(companion(owners[k]), S("parameter_longname"), S(("m" + std::to_string(k)).c_str()));
        t_dictionary *d = dictionary_fromjson(
            (R"({"srctype":"midi","srcname":"x","dstname":"m)" + std::to_string(k) + "\"}").c_str());
        bound_function<dict_fn>("parameter_map_dodelete_direct")(patcher, d);
        object_free(d);
        map(R"({"srctype":"midi","srcname":")" + std::to_string(k) + R"(.ctrl.0.chan.midi","dstname":"m)" +
            std::to_string(k) + R"(","min":0.0,"max":127.0})");
        t_dictionary *saved = dictionary_new();
        bound_function<append_fn>("parameter_map_appendtodictionary")(patcher, saved);
        object_free(saved);
        // Key events on the main thread meanwhile.
        t_atom_long ev[4] = {'q', 81, 0, 0};
        object_notify(static_cast<object *>(S("##eventnotifier##")->binding), S("key"), ev);
        sched_dequeue();
    }
    // Learning from the scheduler thread: controller 9 for the focused m0.
    g_focus = nullptr;
    object_obex_lookup(owners[0], S("#B"), &g_focus);
    bound_function<enabled_fn>("parameter_map_mappingenabled")(patcher, S("midi"), 1);
    const long before = sent.load();
    while (sent.load() < before + 200) std::this_thread::yield();
    bound_function<enabled_fn>("parameter_map_mappingenabled")(patcher, S("midi"), 0);
    stop.store(true);
    midi.join();
    for (int i = 0; i < 8; ++i) sched_dequeue();
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(bound_function<ismapped_fn>("parameter_map_ismapped")(patcher, S("midi"),
                                                                             S(("m" + std::to_string(i)).c_str())))
            << i;
    EXPECT_EQ(bound_function<ismapped_fn>("parameter_map_ismapped")(patcher, S("midi"), S("renamed")), 0);
    // The learned change was recorded on the main thread: undo reaches it.
    object *controller = jpatcher_get_controller(patcher);
    ASSERT_NE(controller, nullptr);
    EXPECT_NE(jpatchercontroller_canundo(controller), 0);
}

// A box whose value, set on the thread that applies a controller event,
// changes its own parameter once: what it does is the test's.
std::function<void(t_param_object *)> g_on_value;

long selfchanger_setvalueof(t_owner *x, long ac, atom *av) {
    owner_setvalueof(x, ac, av);
    if (auto act = std::exchange(g_on_value, nullptr)) act(companion(&x->ob));
    return 0;
}

const char *selfchanger_class() {
    if (!class_findbyname(gensym("box"), gensym("mapping.selfchanger"), nullptr)) {
        qorclass *c = class_new("mapping.selfchanger", as_method(owner_new), as_method(owner_free), sizeof(t_owner),
                                nullptr, ARG_ATOMS, 0);
        class_addmethod(c, as_method(owner_getvalueof), "getvalueof", ARG_DIRECT, 0);
        class_addmethod(c, as_method(selfchanger_setvalueof), "setvalueof", ARG_DIRECT, 0);
        class_register(gensym("box"), c);
    }
    return "mapping.selfchanger";
}

std::string saved_of(object *patcher) {
    t_dictionary *d = dictionary_new();
    bound_function<append_fn>("parameter_map_appendtodictionary")(patcher, d);
    std::string out = qor::fuzz::qormap_json(d);
    object_free(d);
    return out;
}

// A mapped value that renames, re-ranges or removes its own parameter while
// its event is applied on the scheduler's thread: the engine holds itself
// for reading then, so the change waits for the event instead of waiting
// for that lock for ever; once the event is through the mappings follow.
TEST_F(MappingThreads, AMappedValueMayRenameRerangeOrRemoveItsOwnParameter) {
    const struct {
        const char *what;
        std::function<void(t_param_object *)> act;
        const char *name;  // the parameter's name after it
        bool mapped;
        const char *saved;  // a text the saved mappings hold, or null
    } cases[] = {
        {"re-range",
         [](t_param_object *p) {
             atom r[2];
             atom_setfloat(r, 10);
             atom_setfloat(r + 1, 50);
             object_attr_setvalueof(p, S("parameter_range"), 2, r);
         },
         "self", true, "50."},
        {"rename", [](t_param_object *p) { object_attr_setsym(p, S("parameter_longname"), S("other")); }, "other",
         true, "other"},
        {"remove", [](t_param_object *p) { object_attr_setlong(p, S("parameter_bogus"), 1); }, "self", false,
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        object *owner = add_parameter(patcher, {"self", 0, 0, 0, 0, 127}, selfchanger_class());
        ASSERT_NE(owner, nullptr);
        ASSERT_EQ(map(R"({"srctype":"midi","srcname":"5.ctrl.0.chan.midi","dstname":"self","min":0.0,"max":127.0})"),
                  0);
        g_on_value = c.act;
        qor::test::run_unless_stuck(1, std::chrono::seconds(20), c.what, [](int) {
            t_midi_eventnotification e{3, 5, 100, 0, nullptr, 0};
            bound_function<midievent_fn>("parameter_map_global_midievent")(&e);
        });
        EXPECT_EQ(g_on_value, nullptr) << "the value reached its box";
        auto *x = reinterpret_cast<t_owner *>(owner);
        ASSERT_FALSE(x->main->empty());
        EXPECT_FALSE(x->main->back()) << "set on the event's thread";
        EXPECT_EQ(bound_function<ismapped_fn>("parameter_map_ismapped")(patcher, S("midi"), S(c.name)) != 0, c.mapped);
        if (c.saved) {
            EXPECT_NE(saved_of(patcher).find(c.saved), std::string::npos) << saved_of(patcher);
        }
        object *box = nullptr;
        object_obex_lookup(owner, S("#B"), &box);
        jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox *>(box));
        for (int i = 0; i < 4; ++i) sched_dequeue();
        EXPECT_EQ(bound_function<count_fn>("parameter_map_mapcount_forsource")(patcher, S("midi")), 0);
    }
}

// Learning on the scheduler's thread records its undo step on the main
// thread later; a patcher (and with it its engine) freed before that drops
// the recording whole.
TEST_F(MappingThreads, AFreedPatcherDropsTheLearningItsEngineStillHadToRecord) {
    for (int round = 0; round < 3; ++round) {
        object *patcher = qor::test::make_patcher();
        object *view = qor::test::make_view(patcher);
        object *owner = add_parameter(patcher, {"learned", 0, 0, 0, 0, 127});
        ASSERT_NE(owner, nullptr);
        g_focus = nullptr;
        object_obex_lookup(owner, S("#B"), &g_focus);
        ASSERT_EQ(bound_function<enabled_fn>("parameter_map_mappingenabled")(patcher, S("midi"), 1), 0);
        std::thread scheduler_thread([] {
            t_midi_eventnotification e{3, 9, 64, 0, nullptr, 0};
            bound_function<midievent_fn>("parameter_map_global_midievent")(&e);
        });
        scheduler_thread.join();
        EXPECT_EQ(bound_function<ismapped_fn>("parameter_map_ismapped")(patcher, S("midi"), S("learned")), 1);
        g_focus = nullptr;
        object_free(view);
        object_free(patcher);
        // The recording was queued for the main thread: it finds nothing.
        for (int i = 0; i < 8; ++i) sched_dequeue();
    }
}

}  // namespace
