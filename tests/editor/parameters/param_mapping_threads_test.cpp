// Mappings across threads: controller events through the MIDI input hook on
// a scheduler thread while the main thread creates, deletes, renames and
// re-ranges mappings, learns, sends key events and saves the set; learning
// on the scheduler thread changes at once and records its undo step on the
// main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "editor/parameters/mapping/parameter_map.h"
#include "kernel/model/object_model.h"
#include "midi_ports.h"
#include "param_hub_support.h"
#include "qor/qor_controller.h"

using namespace hubtest;
using qor::kernel::bound_function;

namespace {

symbol *S(const char *s) { return gensym(s); }

using dict_fn = long (*)(object *, t_dictionary *);
using append_fn = long (*)(object *, t_dictionary *);
using ismapped_fn = long (*)(object *, symbol *, symbol *);
using enabled_fn = long (*)(object *, symbol *, long);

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

}  // namespace
