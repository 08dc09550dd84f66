// The snapshot list's value read from another thread while the main thread
// takes, restores, edits and sets snapshots: the reader only ever gets whole
// copies of the cached value (made on the main thread), never a call into
// the patcher, and a stale value is made anew on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_snapshots.h"
#include "snapshot_support.h"

namespace {

// The editor, which writes snapshot files as the list is edited.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

using snaptest::A;
using snaptest::send;
using snaptest::serve_queues;

long count(object *p) { return static_cast<long>(reinterpret_cast<intptr_t>(object_method(p, gensym("getnumsnapshots")))); }

// The gain box given a number, as a patch cord gives one.
void set_gain(object *gain, double v) {
    atom a;
    atom_setfloat(&a, v);
    object_method_typed(gain, gensym("float"), 1, &a, nullptr);
}

// The gain parameter's value in a value (a snapshot dictionary); -1 without one.
double gain_in(t_dictionary *value) {
    object *payload = nullptr, *values = nullptr, *inner = nullptr;
    if (dictionary_getdictionary(value, gensym("snapshot"), &payload) != 0 || !payload) return -1;
    if (dictionary_getdictionary(reinterpret_cast<t_dictionary *>(payload), gensym("valuedictionary"), &values) != 0)
        return -1;
    if (dictionary_getdictionary(reinterpret_cast<t_dictionary *>(values), gensym("parameter_values"), &inner) != 0)
        return -1;
    double v = -1;
    dictionary_getfloat(reinterpret_cast<t_dictionary *>(inner), gensym("gain"), &v);
    return v;
}

TEST(SnapshotThreads, TheValueIsReadWholeFromAnotherThreadWhileTheMainThreadEdits) {
    qor::test::install_patcher_standins();
    object *p = snaptest::param_patcher("Threads.qorpat", {"param gain @min 0 @max 100", "param pan @min 0 @max 100"});
    ASSERT_NE(p, nullptr);
    object *gain = nullptr;
    for (object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        if (object *o = jbox_get_object(b); o && jbox_get_boxpath(reinterpret_cast<t_jbox *>(b)) == gensym("obj-1"))
            gain = o;
    ASSERT_NE(gain, nullptr);
    auto *list = static_cast<t_snapshotlist *>(object_method(p, gensym("snapshotlist")));
    ASSERT_NE(list, nullptr);

    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, broken{0};
    std::atomic<double> seen{-1};
    std::thread reader([&] {
        while (!done.load()) {
            long ac = 0;
            atom *av = nullptr;
            if (snapshotlist_getvalueof(list, &ac, &av) == 0 && ac == 1) {
                auto *value = reinterpret_cast<t_dictionary *>(atom_getobj(av));
                const double g = gain_in(value);
                if (g < 0 || g > 100) broken.fetch_add(1);
                seen.store(g);
                object_free(value);
                reads.fetch_add(1);
            }
            if (av) sysmem_freeptr(av);
        }
    });
    for (int i = 0; i < 40; ++i) {
        set_gain(gain, i);
        serve_queues();  // the value made stale by the change is made anew here
        send(p, "addsnapshot", {A(i)});
        send(p, "restore", {A(i / 2)});
        send(p, "setsnapshotname", {A(i / 2), A("renamed")});
        if (i % 5 == 4) send(p, "movesnapshot", {A(0), A(i / 2)});
        if (i % 7 == 6) send(p, "deletesnapshot", {A(1)});
        long ac = 0;
        atom *av = nullptr;
        if (snapshotlist_getvalueof(list, &ac, &av) == 0 && ac == 1) {
            snapshotlist_setvalueof(list, 1, av);  // replaces the value the reader copies
            object_free(atom_getobj(av));
        }
        if (av) sysmem_freeptr(av);
        serve_queues();
    }
    while (reads.load() < 3) std::this_thread::yield();
    // The last change is seen from the other thread once the main thread has served its queue.
    set_gain(gain, 77);
    serve_queues();
    {
        long ac = 0;
        atom *av = nullptr;
        ASSERT_EQ(snapshotlist_getvalueof(list, &ac, &av), 0);  // stale on the main thread: made at once
        ASSERT_EQ(ac, 1);
        EXPECT_EQ(gain_in(reinterpret_cast<t_dictionary *>(atom_getobj(av))), 77);
        object_free(atom_getobj(av));
        sysmem_freeptr(av);
    }
    // Made stale by a change, the value the other thread asks for is made
    // anew by the main thread when it serves its queue.
    set_gain(gain, 88);
    serve_queues();
    for (int i = 0; i < 500 && seen.load() != 88; ++i) {
        serve_queues();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(seen.load(), 88);
    done.store(true);
    reader.join();
    EXPECT_EQ(broken.load(), 0);
    EXPECT_EQ(count(p), 40 - 40 / 7);
    object_free(p);
}

}  // namespace
