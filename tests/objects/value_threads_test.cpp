// Array values across threads: a value edited on one thread while another
// sends it by name into a box, one box's atom cache borrowed by two threads
// at once, and an array.* box computing while its inputs change.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "box_harness.h"
#include "qor/qor.h"
#include "race.h"

namespace {

using qor::test::race;

// One thread rewrites the source while the other sends its name to the box and then checks the
// box's own array. The sender does both steps itself, so each check follows a finished send.
TEST(ValueThreads, AValueEditedWhileItIsSentByNameArrivesWhole) {
    symbol *name = gensym("threads_edited_value");
    t_atomarray *source = arrayobj_register(atomarray_newflags(0, nullptr, 3), &name);
    ASSERT_NE(source, nullptr);
    auto *box = static_cast<object *>(object_new_typed(gensym("box"), gensym("array"), 0, nullptr));
    ASSERT_NE(box, nullptr);
    symbol *copy_name = object_attr_getsym(box, gensym("name"));
    // This takes a reference of its own on the box's array, which the release before freeobject
    // gives back.
    t_atomarray *copy = arrayobj_findregistered_retain(copy_name);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    race(2, [&](int i) {
        if (i == 0) {
            // Every state of the value is k atoms that all hold k; growing and
            // shrinking moves the atoms to new storage.
            std::vector<atom> list;
            for (int round = 0; round < 3000; ++round) {
                // The length jumps instead of creeping: rounds 0, 1, 8 and 9 give 1, 38, 297 and
                // 34. As 37 and 300 share no factor, 300 rounds in a row visit each length from 1
                // to 300 once.
                const long k = 1 + (round * 37) % 300;
                list.assign(static_cast<size_t>(k), atom{});
                for (atom &a : list) atom_setlong(&a, k);
                atomarray_setatoms(source, k, list.data());
                if (round % 7 == 0) atomarray_shrink(source);
            }
            done = true;
            return;
        }
        atom a;
        atom_setsym(&a, name);
        while (!done) {
            object_method_typed(box, gensym("array"), 1, &a, nullptr);
            // The read lock keeps count and atoms in step for the whole scan.
            atomarray_rdlock(copy);
            // The count doubles as the expected value: 38 atoms must all hold 38, so a mix of two
            // states shows up. An empty copy, possible before the first edit, counts as whole.
            const long n = static_cast<long>(copy->count);
            for (long j = 0; j < n; ++j)
                if (copy->atoms[j].type != ATOM_LONG || copy->atoms[j].value.w_long != n) {
                    ++torn;
                    break;
                }
            atomarray_rdunlock(copy);
        }
    });
    EXPECT_EQ(torn.load(), 0);
    arrayobj_release(copy);
    freeobject(box);
    arrayobj_release(source);
}

TEST(ValueThreads, TwoThreadsBorrowingOneAtomCacheNeverShareAList) {
    auto *box = static_cast<object *>(object_new_typed(gensym("box"), gensym("array"), 0, nullptr));
    ASSERT_NE(box, nullptr);
    symbol *key = gensym("atomcache_setatoms");
    std::atomic<int> clashes{0};
    race(2, [&](int i) {
        for (int round = 0; round < 20000; ++round) {
            // The threads ask for different lengths as they go: in round 63 thread 0 wants 64
            // atoms and thread 1 wants 127.
            const long n = 1 + (round % 64) * (i + 1);
            atom *list = arrayobj_acquireatomcache_ext(box, n, key);
            if (!list) {
                ++clashes;
                continue;
            }
            // Each thread fills the list with its own index and reads it back before releasing it,
            // so a list lent to both at once would show the other's number.
            for (long j = 0; j < n; ++j) atom_setlong(list + j, i);
            for (long j = 0; j < n; ++j)
                if (list[j].value.w_long != i) {
                    ++clashes;
                    break;
                }
            arrayobj_releaseatomcache_ext(box, list, key);
        }
    });
    EXPECT_EQ(clashes.load(), 0);
    // Lists sent into the box from both threads at once go through the same cache.
    race(2, [&](int i) {
        // The lengths differ, 10 against 11, so the size left at the end shows that one complete
        // list won, whichever thread came last.
        std::vector<atom> list(static_cast<size_t>(10 + i));
        for (atom &a : list) atom_setlong(&a, i);
        for (int round = 0; round < 2000; ++round)
            object_method_typed(box, gensym("list"), static_cast<long>(list.size()), list.data(), nullptr);
    });
    const long size = static_cast<long>(object_attr_getlong(box, gensym("size")));
    EXPECT_TRUE(size == 10 || size == 11) << size;
    freeobject(box);
}

TEST(ValueThreads, AnArrayBoxComputesWholeResultsWhileItsInputsChange) {
    symbol *name = gensym("threads_concat_source");
    t_atomarray *source = arrayobj_register(atomarray_newflags(0, nullptr, 3), &name);
    auto *box = static_cast<object *>(object_new_typed(gensym("box"), gensym("array.concat"), 0, nullptr));
    ASSERT_NE(box, nullptr);
    // This reference is not released here, so result is read only while the box is alive.
    t_atomarray *result = arrayobj_outlet_value(box, 0, nullptr);
    auto *right = static_cast<object *>(inlet_nth(box, 1));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    // Every left input is k atoms that hold k, every right input m atoms
    // that hold -m: a result is such a run followed by such a run.
    auto whole = [](const atom *av, long n) {
        // k is the length of the leading positive run. For 3 3 3 -2 -2 it is 3, which matches the
        // first atom, and the two atoms left must hold -2. For 3 3 -2 -2 it is 2 and the result is
        // refused.
        long k = 0;
        while (k < n && av[k].type == ATOM_LONG && av[k].value.w_long > 0) ++k;
        // With k at 0 there is no left part to check, as before the source has been filled. An
        // empty result passes too.
        if (k > 0 && av[0].value.w_long != k) return false;
        for (long j = k; j < n; ++j)
            if (av[j].type != ATOM_LONG || av[j].value.w_long != -(n - k)) return false;
        return true;
    };
    race(3, [&](int i) {
        std::vector<atom> list;
        if (i == 0) {
            for (int round = 0; round < 3000; ++round) {
                const long k = 1 + (round * 37) % 300;
                list.assign(static_cast<size_t>(k), atom{});
                for (atom &a : list) atom_setlong(&a, k);
                atomarray_setatoms(source, k, list.data());
            }
            done = true;
        } else if (i == 1) {
            atom a;
            atom_setsym(&a, name);
            while (!done) {
                object_method_typed(box, gensym("array"), 1, &a, nullptr);
                atomarray_rdlock(result);
                // Either input may be older than the other, so the check accepts any pair of
                // lengths and objects only to a run that disagrees with its own length.
                if (!whole(result->atoms, static_cast<long>(result->count))) ++torn;
                atomarray_rdunlock(result);
            }
        } else {
            // The right inputs have 1 to 50 atoms and keep coming until the writer is done.
            for (long round = 0; !done; ++round) {
                const long m = 1 + round % 50;
                list.assign(static_cast<size_t>(m), atom{});
                for (atom &a : list) atom_setlong(&a, -m);
                object_method_typed(right, gensym("list"), m, list.data(), nullptr);
            }
        }
    });
    EXPECT_EQ(torn.load(), 0);
    freeobject(box);
    arrayobj_release(source);
}

}  // namespace
