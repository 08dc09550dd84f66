// Event contexts: the per-thread stack, the pool of records and the start-up
// context.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qor/qor.h"
#include "test_support.h"

namespace {

// Runs fn on a fresh thread, whose stack of contexts starts empty.
void on_fresh_thread(const std::function<void()> &fn) { std::thread(fn).join(); }

// The check in this process only shows that no start-up context is open on the test's thread. The
// order of events at start-up is read from the log of a separate run of the program.
TEST(EventContext, StartUpContextIsClosedWhenStartUpEnds) {
    EXPECT_EQ(eventcontext_insideclass(EVENTCONTEXT_CLASS_STARTUP), 0);

    // Both HOME and XDG_DATA_HOME point into this folder, so the log read below comes from this
    // run and not from the user's own data folder.
    std::string home = qor::test::scratch_folder("eventcontext_log");
    // The level after "--log" is taken for a file to open: there is none, so
    // the program quits with 1 once started.
    auto run = qor::test::run_program(qor::test::qor_program(), {"--log", "info"},
                                      {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data"});
    ASSERT_EQ(run.exit_code, 1) << run.out;
    std::string log = qor::test::read_file(home + "/data/Hollowmere/Qor 9/Logs/qor.log");
    size_t step = log.find("-> eventcontext_startup()");
    ASSERT_NE(step, std::string::npos) << log;
    // The search begins at the opening line, so a closing line logged earlier would not count.
    EXPECT_NE(log.find("<- eventcontext_startup(): ", step), std::string::npos) << log;
    // Positions in the log stand for the order of the calls. If obex_init was never logged, find
    // returns npos, the largest size_t, and the comparison fails too.
    EXPECT_LT(log.find("-> obex_init()"), step) << "the pool is cleared after obex_init";
}

TEST(EventContext, BeginAndEndKeepTheStack) {
    on_fresh_thread([] {
        EXPECT_EQ(eventcontext_get(), nullptr);
        int target = 0;
        t_eventcontext *c = eventcontext_begin(EVENTCONTEXT_CLASS_UI, EVENTCONTEXT_VARIANT_MOUSE, 0, &target);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(eventcontext_get(), c);
        EXPECT_EQ(c->kind, EVENTCONTEXT_CLASS_UI);
        EXPECT_EQ(c->variant, EVENTCONTEXT_VARIANT_MOUSE);
        EXPECT_EQ(c->object, &target);
        EXPECT_EQ(c->previous, nullptr);
        t_eventcontext *inner = eventcontext_begin(EVENTCONTEXT_CLASS_QUEUE, 0, 0, nullptr);
        EXPECT_EQ(inner->previous, c);
        // Ids come from one sequence shared by all threads, so this holds only while no other
        // thread begins a context between the two calls.
        EXPECT_EQ(inner->id, c->id + 1) << "ids of successive begins increase by 1";
        eventcontext_end();
        EXPECT_EQ(eventcontext_get(), c);
        eventcontext_end_checked();
        EXPECT_EQ(eventcontext_get(), nullptr);

        eventcontext_end();  // nothing open: nothing changes
        EXPECT_EQ(eventcontext_get(), nullptr);
    });
}

TEST(EventContext, InsideClassWalksTheWholeStack) {
    on_fresh_thread([] {
        eventcontext_begin(EVENTCONTEXT_CLASS_UI, 0, 0, nullptr);
        t_eventcontext *loading = eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, EVENTCONTEXT_VARIANT_LOADBANG, 0, nullptr);
        t_eventcontext *queue = eventcontext_begin(EVENTCONTEXT_CLASS_QUEUE, 0, 0, nullptr);
        // The top is the queue context, so a match for the loading class one below and the UI
        // class at the bottom shows that the search follows previous all the way. The MIDI class
        // was never begun and gives 0.
        EXPECT_EQ(eventcontext_insideclass(EVENTCONTEXT_CLASS_LOADING), 1);
        EXPECT_EQ(eventcontext_insideclass(EVENTCONTEXT_CLASS_UI), 1);
        EXPECT_EQ(eventcontext_insideclass(EVENTCONTEXT_CLASS_MIDI), 0);

        // Hidden by set(null), back when the saved context is set again.
        t_eventcontext *saved = eventcontext_set(nullptr);
        // Set returns the context that was current before the call. The caller has to keep it,
        // since it is the only way back to the hidden stack.
        EXPECT_EQ(saved, queue);
        EXPECT_EQ(eventcontext_get(), nullptr);
        EXPECT_EQ(eventcontext_insideclass(EVENTCONTEXT_CLASS_LOADING), 0);
        EXPECT_EQ(eventcontext_set(saved), nullptr);
        EXPECT_EQ(eventcontext_insideclass(EVENTCONTEXT_CLASS_LOADING), 1);

        eventcontext_end_imp(queue);
        EXPECT_EQ(eventcontext_insideclass(EVENTCONTEXT_CLASS_LOADING), 1);
        eventcontext_end_imp(loading);
        EXPECT_EQ(eventcontext_insideclass(EVENTCONTEXT_CLASS_LOADING), 0);
        EXPECT_EQ(eventcontext_insideclass(EVENTCONTEXT_CLASS_UI), 1);
        eventcontext_end();
        EXPECT_EQ(eventcontext_get(), nullptr);
    });
}

TEST(EventContext, EndingBelowTheTopDropsWhatWasAbove) {
    on_fresh_thread([] {
        t_eventcontext *outer = eventcontext_begin(EVENTCONTEXT_CLASS_UI, 0, 0, nullptr);
        t_eventcontext *middle = eventcontext_begin(EVENTCONTEXT_CLASS_QUEUE, 0, 0, nullptr);
        t_eventcontext *top = eventcontext_begin(EVENTCONTEXT_CLASS_SCHEDULER, 0, 0, nullptr);
        // The context below middle becomes current, so top leaves the stack without having been
        // ended itself.
        eventcontext_end_imp(middle);
        EXPECT_EQ(eventcontext_get(), outer);
        // Null clears the current context but leaves outer's record claimed, which is why outer is
        // ended by pointer further down.
        eventcontext_end_imp(nullptr);
        EXPECT_EQ(eventcontext_get(), nullptr);
        // Neither of the two left over was released: give them back.
        eventcontext_end_imp(outer);
        eventcontext_end_imp(top);
        // Since top was begun on middle, which has already ended, the stack is emptied explicitly
        // instead of relying on whatever ending top left as current.
        eventcontext_set(nullptr);
    });
}

// 300 nested begins: the pool's records first, then records from the
// allocator, which go back to it as their contexts end.
TEST(EventContext, DeepNestingOverflowsThePoolAndGivesEverythingBack) {
    on_fresh_thread([] {
        std::vector<t_eventcontext *> stack;
        for (int i = 0; i < 300; ++i) {
            // The variant holds the nesting depth, which the unwinding below compares with its own
            // index.
            t_eventcontext *c = eventcontext_begin(EVENTCONTEXT_CLASS_QUEUE, i, 0, nullptr);
            ASSERT_NE(c, nullptr) << i;
            stack.push_back(c);
        }
        // Pool records are claimed (inuse 1), allocated ones are kernel blocks
        // of one record each (inuse 0).
        size_t pooled = 0;
        for (size_t i = 0; i < stack.size(); ++i) {
            if (stack[i]->inuse == 1) {
                ++pooled;
                // This holds only if pool records form an unbroken run from index 0. If index 200
                // were allocated and 201 came from the pool, pooled would be 201 where i + 1 is
                // 202.
                EXPECT_EQ(pooled, i + 1) << "the pool is used up before anything is allocated";
            } else {
                EXPECT_EQ(stack[i]->inuse, 0);
                EXPECT_EQ(sysmem_ptrsize(stack[i]), sizeof(t_eventcontext)) << i;
            }
        }
        // An upper bound rather than an exact count, as records claimed elsewhere in the process
        // would leave fewer for this thread. With 256 from the pool, 300 - 256 = 44 come from the
        // allocator.
        EXPECT_LE(pooled, 256u);
        EXPECT_GE(300 - pooled, 44u);
        // The walk finds the bottom of the stack from the top.
        EXPECT_EQ(eventcontext_insideclass(EVENTCONTEXT_CLASS_QUEUE), 1);
        // Each record is read before it is ended, because ending gives it back. The index is
        // signed so that the loop can stop below 0.
        for (int i = 299; i >= 0; --i) {
            ASSERT_EQ(eventcontext_get(), stack[i]);
            EXPECT_EQ(eventcontext_get()->variant, i);
            eventcontext_end();
        }
        EXPECT_EQ(eventcontext_get(), nullptr);

        // Every pool record was released: the same ones are claimed again.
        std::vector<t_eventcontext *> again;
        // Exactly as many begins as the pool supplied before: a record that was not released would
        // push one of them to the allocator, with inuse 0.
        for (size_t i = 0; i < pooled; ++i) again.push_back(eventcontext_begin(EVENTCONTEXT_CLASS_QUEUE, 0, 0, nullptr));
        for (size_t i = 0; i < pooled; ++i) {
            EXPECT_EQ(again[i]->inuse, 1) << i;
            // Only the first pooled entries of stack are searched, as the later ones were
            // allocator blocks that are now freed. Addresses alone are compared, and the order of
            // reuse does not matter.
            EXPECT_NE(std::find(stack.begin(), stack.begin() + static_cast<long>(pooled), again[i]),
                      stack.begin() + static_cast<long>(pooled));
        }
        for (size_t i = 0; i < pooled; ++i) eventcontext_end();
    });
}

TEST(EventContext, ThreadsNeverShareARecordAndIdsStayUnique) {
    constexpr int kThreads = 8, kRounds = 5000;
    std::atomic<int> collisions{0};
    std::atomic<bool> go{false};
    // Sized before the threads start and never resized while they run. Each thread appends only to
    // its own element, so no lock is needed.
    std::vector<std::vector<t_atom_long>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Holding every thread here until all are created makes their begins overlap as much
            // as possible.
            while (!go) {
            }
            for (int i = 0; i < kRounds; ++i) {
                // Thread number and round together mark the record's owner, so a write by another
                // thread shows up in the comparison below.
                t_eventcontext *a = eventcontext_begin(EVENTCONTEXT_CLASS_SCHEDULER, t, i, &ids[t]);
                t_eventcontext *b = eventcontext_begin(EVENTCONTEXT_CLASS_MIDI, t, i, &ids[t]);
                // The ids are copied while both contexts are still open, since an ended record may
                // be claimed by another thread at once.
                ids[t].push_back(a->id);
                ids[t].push_back(b->id);
                // Another thread that claimed the same record would have overwritten it.
                if (a->variant != t || a->info != i || b->variant != t || b->info != i || a == b)
                    collisions.fetch_add(1);
                eventcontext_end();
                eventcontext_end();
            }
            if (eventcontext_get() != nullptr) collisions.fetch_add(1);
        });
    }
    go = true;
    for (auto &th : threads) th.join();
    EXPECT_EQ(collisions.load(), 0);
    std::vector<t_atom_long> all;
    for (auto &v : ids) all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "two begins got the same id";
    // There are 8 * 5000 * 2 = 80000 ids. With no duplicates, a span equal to the count means no
    // gaps: 10 to 80009 gives 80009 - 10 + 1 = 80000. A context begun elsewhere in the process
    // meanwhile could leave a gap.
    EXPECT_EQ(all.back() - all.front() + 1, static_cast<t_atom_long>(all.size())) << "ids increase by 1";
}

}  // namespace
